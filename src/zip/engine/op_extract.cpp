// Extract: writes the selected entries below UnzipToFolder and nowhere else. Each file is written
// under a temporary name and renamed over any old file only when its data checked out.

#include "platform/paths.h"
#include "zip/engine/centraldirectory.h"
#include "zip/engine/confine.h"
#include "zip/engine/entryfilter.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/passwords.h"

#include "platform/tempfiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarnwick::engine {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Run {
    const Settings& s;
    EventSink& sink;
    TargetFolder& target;
    EntryOpener& opener;
    Totals totals;
    int16_t error = 0;
    qint64 skippedByFlags = 0;
    bool aborted = false;
    // The disk is full: the run stops, the entries after this one are not started.
    bool diskFull = false;
    // The folder of the previous file, still open: entries of one folder mostly come together.
    QStringList cachedParts;
    Fd cachedFolder;
    // Temporary files that killed runs left are cleared from each folder written into, once.
    struct timespec started = tempfiles::runStartNow();
    std::set<std::pair<dev_t, ino_t>> cleared;
    void fail(int16_t code) {
        if (error == 0)
            error = code;
    }
    // A file could not be created or written: a full disk stops the run.
    void failWriting(int errorNumber) {
        if (errorNumber == ENOSPC || errorNumber == EDQUOT) {
            diskFull = true;
            fail(ZipResult::DiskFull);
        } else {
            fail(ZipResult::CannotWriteFile);
        }
    }
    void clearStale(int folderFd) {
        struct stat st {};
        if (::fstat(folderFd, &st) == 0 && cleared.insert({st.st_dev, st.st_ino}).second)
            tempfiles::removeStale(folderFd, started);
    }
};

// Temporary names of ours (platform/tempfiles.h), so that what a killed run leaves is known as such.
QByteArray tempName(const QString& name) {
    return QByteArray::fromStdString(tempfiles::tempName(encodeNativeName(name).toStdString()));
}

// A new file under a temporary name of ours, locked while it is written.
int createTempFile(int folderFd, const QString& name, QByteArray& temp) {
    std::string created;
    const int fd = tempfiles::createLocked(folderFd, encodeNativeName(name).toStdString(), 0600, created);
    temp = QByteArray::fromStdString(created);
    return fd;
}

// The process's umask, read once (reading it means setting it).
mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

mode_t fileMode(const Settings& s, const EntryInfo& e) {
    mode_t mode = 0666;
    if (e.hasUnixMode) {
        if (s.extraHeaders & ExtraHeader::Security)
            mode = e.unixMode & 0777; // never setuid, setgid or sticky
        else if (e.unixMode & S_IXUSR)
            mode = 0777;
    }
    if (e.attributes & FileAttribute::ReadOnly)
        mode &= ~mode_t(0222);
    if (!(s.extraHeaders & ExtraHeader::Security))
        mode &= ~processUmask();
    return mode;
}

void setTimes(int fd, const EntryInfo& e) {
    struct timespec times[2];
    times[0].tv_sec = e.accessed != kNoTime ? e.accessed : e.modified;
    times[0].tv_nsec = 0;
    times[1].tv_sec = e.modified;
    times[1].tv_nsec = 0;
    ::futimens(fd, times);
}

// Skip options against the file already at the output place.
bool skippedByOptions(const Settings& s, int folderFd, const QByteArray& name, const EntryInfo& e) {
    if (!s.anySkipFlag())
        return false;
    struct stat st {};
    const bool exists = ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (s.skipIfExisting && exists)
        return true;
    if (s.skipIfNotExisting && !exists)
        return true;
    if ((s.skipIfOlderDate || s.skipIfOlderVersion) && exists && e.modified + 2 < st.st_mtim.tv_sec)
        return true;
    return false;
}

enum class Written { Ok, Skipped, Damaged, RetryPassword, Failed, Aborted };

// Streams the entry's data into a new file in `folderFd`; renames it to `name` when complete.
Written writeFile(Run& run, EntryStream& zf, const EntryInfo& e, int folderFd, const QByteArray& name,
                  const QString& shownName) {
    QByteArray temp;
    Fd out;
    out.fd = createTempFile(folderFd, shownName, temp);
    if (out.fd < 0) {
        run.sink.failedOn(e.name, errno);
        run.failWriting(errno);
        return Written::Failed;
    }
    auto discard = [&] { ::unlinkat(folderFd, temp.constData(), 0); };
    static thread_local std::vector<char> buffer(1 << 18);
    // With traditional encryption a wrong password can pass the check byte: its data errors are
    // taken as a wrong password first.
    auto damaged = [&](bool dataError) {
        discard();
        return e.encryption == ZIP_EM_TRAD_PKWARE && dataError ? Written::RetryPassword : Written::Damaged;
    };
    qint64 done = 0;
    for (;;) {
        if (run.sink.aborted()) {
            discard();
            return Written::Aborted;
        }
        const zip_int64_t n = zf.read(buffer.data(), buffer.size());
        if (n < 0) {
            const int error = zf.error();
            return damaged(error == ZIP_ER_CRC || error == ZIP_ER_ZLIB || error == ZIP_ER_COMPRESSED_DATA);
        }
        // Data that does not end at the declared size is damaged: nothing past that size is written
        // (an entry that inflates far beyond it is a zip bomb).
        if (n == 0) {
            if (done != e.size)
                return damaged(true);
            break;
        }
        if (n > e.size - done)
            return damaged(true);
        qint64 written = 0;
        while (written < n) {
            const ssize_t w = ::write(out.fd, buffer.data() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                const int error = errno;
                run.sink.failedOn(e.name, error);
                discard();
                run.failWriting(error);
                return Written::Failed;
            }
            written += w;
        }
        done += n;
        run.totals.bytesProcessed += n;
        run.totals.bytesOutput += n;
        run.sink.globalStatusThrottled(run.totals);
    }
    ::fchmod(out.fd, fileMode(run.s, e));
    setTimes(out.fd, e);
    if (::renameat(folderFd, temp.constData(), folderFd, name.constData()) != 0) {
        run.sink.failedOn(e.name, errno);
        discard();
        run.fail(ZipResult::CannotWriteFile);
        return Written::Failed;
    }
    return Written::Ok;
}

// Reads a link entry's target (small) into `target`.
bool readAll(EntryStream& zf, QByteArray& target) {
    char buffer[4096];
    for (;;) {
        const zip_int64_t n = zf.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        target.append(buffer, qsizetype(n));
        if (target.size() > 65536)
            return false;
    }
}

void extractOne(Run& run, const EntryInfo& e) {
    auto skip = [&](int reason, int16_t code) {
        run.sink.skippingFile(e.name, reason);
        ++run.totals.filesSkipped;
        run.totals.bytesSkipped += e.size;
        if (code)
            run.fail(code);
    };
    // Opens (making them) the folders below the target; when it cannot, the entry is skipped.
    auto openFolder = [&](const QStringList& folders, int& fd) {
        const TargetFolder::Walk walk = run.target.openFolder(folders, true, fd);
        if (walk == TargetFolder::Walk::Refused) {
            skip(SkipReason::RefusedName, ZipResult::OutsideTarget);
            return false;
        }
        if (walk == TargetFolder::Walk::NotAFolder) {
            skip(SkipReason::Unreadable, ZipResult::FileInTheWay);
            return false;
        }
        if (walk == TargetFolder::Walk::Failed) {
            run.sink.failedOn(e.name, errno);
            skip(SkipReason::Unreadable, ZipResult::CannotWriteFile);
            return false;
        }
        return true;
    };
    run.sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
    QStringList parts;
    if (!entryComponents(e.name, parts)) {
        skip(SkipReason::RefusedName, ZipResult::OutsideTarget);
        return;
    }
    if (e.isFolder) {
        if (!run.s.preservePaths || parts.isEmpty()) {
            ++run.totals.filesProcessed;
            return;
        }
        int fd = -1;
        if (!openFolder(parts, fd))
            return;
        ::close(fd);
        ++run.totals.filesProcessed;
        run.sink.fileStatus(e.name, 0, 0, 0, true);
        return;
    }
    if (parts.isEmpty()) {
        skip(SkipReason::RefusedName, ZipResult::OutsideTarget);
        return;
    }
    const QString leaf = parts.takeLast();
    if (!run.s.preservePaths)
        parts.clear();
    // A name kept as raw bytes is written as those bytes.
    const QByteArray name = encodeNativeName(leaf);
    if (run.cachedFolder.fd < 0 || run.cachedParts != parts) {
        // The descriptor came from a safe walk, so it stays inside the target even if a name on
        // the way changes later.
        int fd = -1;
        if (!openFolder(parts, fd))
            return;
        if (run.cachedFolder.fd >= 0)
            ::close(run.cachedFolder.fd);
        run.cachedFolder.fd = fd;
        run.cachedParts = parts;
        run.clearStale(fd);
    }
    struct FolderRef {
        int fd;
    } folder{run.cachedFolder.fd};
    if (skippedByOptions(run.s, folder.fd, name, e)) {
        skip(SkipReason::SkipOption, 0);
        ++run.skippedByFlags;
        return;
    }
    struct stat existing {};
    if (::fstatat(folder.fd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(existing.st_mode)) {
        run.sink.failedOn(e.name, EISDIR);
        skip(SkipReason::Unreadable, ZipResult::CannotWriteFile);
        return;
    }
    for (;;) {
        int16_t opened = 0;
        std::unique_ptr<EntryStream> zf = run.opener.open(e, opened);
        if (!zf) {
            if (opened == ZipResult::Aborted) {
                run.aborted = true;
                return;
            }
            skip(opened == ZipResult::BadPassword         ? SkipReason::NoPassword
                 : opened == ZipResult::UnsupportedMethod ? SkipReason::Unsupported
                                                          : SkipReason::Unreadable,
                 opened);
            return;
        }
        if (e.isSymlink) {
            QByteArray target;
            const bool ok = readAll(*zf, target);
            zf.reset();
            if (!ok) {
                skip(SkipReason::Unreadable, ZipResult::EntryDamaged);
                return;
            }
            // Only links that stay inside the target, checked on exactly the bytes the link gets and
            // against what is on disk now, are made; writes never go through them.
            if (!run.target.linkStaysInside(parts, target)) {
                skip(SkipReason::RefusedName, ZipResult::OutsideTarget);
                return;
            }
            const QByteArray temp = tempName(leaf);
            if (::symlinkat(target.constData(), folder.fd, temp.constData()) != 0 ||
                ::renameat(folder.fd, temp.constData(), folder.fd, name.constData()) != 0) {
                run.sink.failedOn(e.name, errno);
                ::unlinkat(folder.fd, temp.constData(), 0);
                skip(SkipReason::Unreadable, ZipResult::CannotWriteFile);
                return;
            }
            ++run.totals.filesProcessed;
            run.sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            return;
        }
        const qint64 before = run.totals.bytesProcessed;
        const Written written = writeFile(run, *zf, e, folder.fd, name, leaf);
        zf.reset();
        switch (written) {
        case Written::Ok:
            ++run.totals.filesProcessed;
            run.sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            run.sink.globalStatus(run.totals);
            return;
        case Written::RetryPassword:
            run.totals.bytesProcessed = before;
            run.totals.bytesOutput -= 0;
            run.opener.rejectLast();
            continue;
        case Written::Damaged:
            skip(SkipReason::Unreadable, ZipResult::EntryDamaged);
            return;
        case Written::Aborted:
            run.aborted = true;
            return;
        case Written::Failed:
        case Written::Skipped:
            run.sink.skippingFile(e.name, SkipReason::Unreadable);
            ++run.totals.filesSkipped;
            return;
        }
    }
}

} // namespace

Outcome extractFiles(const Settings& s, EventSink& sink) {
    Outcome out;
    out.result = checkArchiveAndQueue(s);
    if (out.result != ZipResult::Success)
        return out;
    TargetFolder target;
    if (!target.open(s.unzipToFolder)) {
        out.result = ZipResult::BadTargetFolder;
        return out;
    }
    ChosenEntries archive;
    out.result = openSelectAnnounce(
        s, s.zipFilename, ZIP_RDONLY, sink, out.totals, archive,
        [&](zip_t* za) { return checkEntryExtents(s.zipFilename, za, splitViewOf(archive.za)); },
        [&](const EntryInfo& e) { return entryPassesFilters(s, e); });
    if (out.result != ZipResult::Success)
        return out;
    zip_t* za = archive.za.get();
    const std::vector<EntryInfo>& entries = archive.entries;
    const std::vector<size_t>& chosen = archive.chosen;
    EntryOpener opener(za, s.password, sink);
    Run run{s, sink, target, opener, out.totals, 0, 0, false, false, {}, {}};
    for (size_t i : chosen) {
        if (sink.aborted())
            run.aborted = true;
        if (run.aborted || run.diskFull)
            break;
        EntryInfo full = entries[i];
        readEntry(za, full.index, full, true); // access times from the local header
        extractOne(run, full);
    }
    out.totals = run.totals;
    if (run.aborted)
        out.result = ZipResult::Aborted;
    else if (run.error)
        out.result = run.error;
    else if (run.skippedByFlags > 0 && run.skippedByFlags == qint64(chosen.size()))
        out.result = ZipResult::NothingNeeded;
    else if (run.totals.filesSkipped > 0)
        out.result = ZipResult::SomeSkipped;
    else
        out.result = ZipResult::Success;
    sink.globalStatus(run.totals);
    return out;
}

} // namespace tarnwick::engine
