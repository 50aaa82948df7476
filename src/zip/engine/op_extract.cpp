// Extract: writes the selected entries below UnzipToFolder and nowhere else. Each file becomes
// visible under its name, replacing any old file, only when its data checked out (extractedfile.h).
//
// Entries are worked on by several threads at once (orderedrun.h): a worker reads, inflates, checks
// and writes a file not yet visible, and gives a complete file its name when that name is free;
// this thread takes the results in entry order, raises the events and replaces the files already
// there, so the files, events and results are those of one entry after the other. When the run
// stops early, the files of the entries not taken go again. Entries that may meet one another on
// disk (the same name, or a file where another entry needs a folder) never run at the same time;
// links, encrypted entries and anything unusual are done here, in turn, through libzip. Folder
// entries get their stored times at the end, deepest first, once nothing more is written into them.

#include "platform/paths.h"
#include "zip/engine/centraldirectory.h"
#include "zip/engine/confine.h"
#include "zip/engine/entrydata.h"
#include "zip/engine/entryfilter.h"
#include "zip/engine/entrylocations.h"
#include "zip/engine/extractedfile.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/orderedrun.h"
#include "zip/engine/passwords.h"

#include "platform/tempfiles.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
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

// A folder below the target, open for as long as a file waits to be linked into it.
struct FolderHandle {
    int fd = -1;
    explicit FolderHandle(int d) : fd(d) {}
    ~FolderHandle() {
        if (fd >= 0)
            ::close(fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};
using FolderRef = std::shared_ptr<FolderHandle>;

// A folder entry's stored times, set when the run ends.
struct FolderTimes {
    QStringList parts;
    qint64 modified = 0;
    qint64 accessed = kNoTime;
};

// A full disk (diskFull) stops the run: the entries after the one that met it are not started.
struct Run : ExtractionFailure {
    const Settings& s;
    EventSink& sink;
    TargetFolder& target;
    EntryOpener& opener;
    Totals totals;
    qint64 skippedByFlags = 0;
    bool aborted = false;
    // The folder of the previous file, still open: entries of one folder mostly come together.
    QStringList cachedParts;
    Fd cachedFolder;
    // Temporary files that killed runs left are cleared from each folder written into, once.
    struct timespec started = tempfiles::runStartNow();
    std::mutex clearedMutex;
    std::set<std::pair<dev_t, ino_t>> cleared;
    std::vector<FolderTimes> folderTimes;
    // Safe from any thread.
    void clearStale(int folderFd) {
        struct stat st {};
        if (::fstat(folderFd, &st) != 0)
            return;
        {
            std::lock_guard lock(clearedMutex);
            if (!cleared.insert({st.st_dev, st.st_ino}).second)
                return;
        }
        tempfiles::removeStale(folderFd, started);
    }
    void keepFolderTimes(const QStringList& parts, const EntryInfo& e) {
        folderTimes.push_back({parts, e.modified, e.accessed});
    }
};

// Temporary names of ours (platform/tempfiles.h), so that what a killed run leaves is known as such.
QByteArray tempName(const QString& name) {
    return QByteArray::fromStdString(tempfiles::tempName(encodeNativeName(name).toStdString()));
}

mode_t fileMode(const Settings& s, const EntryInfo& e) {
    return extractedFileMode(s, e.hasUnixMode, e.unixMode, e.attributes);
}

void setTimes(int fd, qint64 modified, qint64 accessed) {
    struct timespec times[2];
    times[0].tv_sec = accessed != kNoTime ? accessed : modified;
    times[0].tv_nsec = 0;
    times[1].tv_sec = modified;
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

// Streams the entry's data into a new file in `folderFd`; it becomes `name` when complete.
Written writeFile(Run& run, EntryStream& zf, const EntryInfo& e, int folderFd, const QByteArray& name) {
    ExtractedFile out;
    if (!out.create(folderFd, name.toStdString())) {
        run.sink.failedOn(e.name, errno);
        run.failWriting(errno);
        return Written::Failed;
    }
    static thread_local std::vector<char> buffer(1 << 18);
    // With traditional encryption a wrong password can pass the check byte: its data errors are
    // taken as a wrong password first.
    auto damaged = [&](bool dataError) {
        out.discard();
        return e.encryption == ZIP_EM_TRAD_PKWARE && dataError ? Written::RetryPassword : Written::Damaged;
    };
    qint64 done = 0;
    for (;;) {
        if (run.sink.aborted()) {
            out.discard();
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
        if (!out.write(buffer.data(), size_t(n))) {
            const int error = errno;
            run.sink.failedOn(e.name, error);
            out.discard();
            run.failWriting(error);
            return Written::Failed;
        }
        done += n;
        run.totals.bytesProcessed += n;
        run.totals.bytesOutput += n;
        run.sink.globalStatusThrottled(run.totals);
    }
    ::fchmod(out.fd(), fileMode(run.s, e));
    setTimes(out.fd(), e.modified, e.accessed);
    if (!out.commit()) {
        run.sink.failedOn(e.name, errno);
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

void skipEntry(Run& run, const EntryInfo& e, int reason, int16_t code) {
    run.sink.skippingFile(e.name, reason);
    ++run.totals.filesSkipped;
    run.totals.bytesSkipped += e.size;
    if (code)
        run.fail(code);
}

// One entry, through libzip, after its OnFileStatus.
void extractRest(Run& run, const EntryInfo& e) {
    auto skip = [&](int reason, int16_t code) { skipEntry(run, e, reason, code); };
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
        run.keepFolderTimes(parts, e);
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
        const Written written = writeFile(run, *zf, e, folder.fd, name);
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

// ---- Entries worked on by the workers ----

// What a worker did with an entry. Only the plain outcomes are done there; anything else (a name
// refused, a folder that cannot be made, damaged data, a write that failed) is left to
// extractRest, in turn, so that it is reported exactly as it always was.
struct Produced {
    enum class Kind : char { None, Fallback, FolderNothing, FolderDone, SkippedByOption, Ready, Aborted };
    Kind kind = Kind::None;
    qint64 modified = 0;
    qint64 accessed = kNoTime;
    FolderRef folder;
    ExtractedFile file;
    // The folders below the target this entry's worker made (they were missing), deepest last.
    std::vector<QStringList> madeFolders;
};

// The key under which two entries could meet on disk: a hash of the components they write to,
// case-folded (a file system may not tell case apart), built one component after the other. Two
// places that share a key by chance only run one after the other, which costs time, never a file.
size_t diskKey(size_t above, const QString& component) {
    return qHashMulti(0, above, component.toCaseFolded());
}

// For each chosen entry, the first entry it may run together with: a link entry stands alone, and
// an entry that writes where an earlier one of its group writes, or needs a folder where that one
// writes a file (or the other way round), starts a new group.
std::vector<size_t> groupStarts(const Settings& s, const std::vector<EntryInfo>& entries,
                                const std::vector<size_t>& chosen) {
    std::vector<size_t> starts(chosen.size(), 0);
    QSet<size_t> files, folders;
    size_t groupStart = 0;
    // The keys of the folders above the previous entry, outermost first: entries of one folder
    // mostly come one after the other, and their folders need to be checked once per group.
    QStringList parent;
    bool haveParent = false;
    std::vector<size_t> above;
    bool aboveChecked = false;
    auto newGroup = [&](size_t k) {
        groupStart = k;
        files.clear();
        folders.clear();
        aboveChecked = false;
    };
    for (size_t k = 0; k < chosen.size(); ++k) {
        const EntryInfo& e = entries[chosen[k]];
        QStringList parts;
        if (e.isSymlink && !e.isFolder) {
            newGroup(k);
            starts[k] = k;
            newGroup(k + 1);
            continue;
        }
        if (!entryComponents(e.name, parts) || parts.isEmpty() || (e.isFolder && !s.preservePaths)) {
            starts[k] = groupStart;
            continue;
        }
        if (!e.isFolder && !s.preservePaths)
            parts = QStringList{parts.last()};
        const QString leaf = parts.takeLast();
        if (!haveParent || parts != parent) {
            above.clear();
            for (const QString& part : std::as_const(parts))
                above.push_back(diskKey(above.empty() ? 0 : above.back(), part));
            parent = std::move(parts);
            haveParent = true;
            aboveChecked = false;
        }
        const size_t own = diskKey(above.empty() ? 0 : above.back(), leaf);
        bool meets = files.contains(own) || (!e.isFolder && folders.contains(own));
        // Since the check, the group only gained places one level deeper than these folders.
        if (!aboveChecked)
            for (size_t a : above)
                meets = meets || files.contains(a);
        if (meets)
            newGroup(k);
        starts[k] = groupStart;
        (e.isFolder ? folders : files).insert(own);
        if (!aboveChecked) {
            for (size_t a : above)
                folders.insert(a);
            aboveChecked = true;
        }
    }
    return starts;
}

// How many entries may wait, finished, for their turn: each holds an open file.
size_t windowFor(int workers) {
    size_t window = size_t(workers) * 32;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const size_t spare = limit.rlim_cur > 128 ? size_t(limit.rlim_cur - 128) / 2 : 8;
        window = std::min(window, spare);
    }
    return std::clamp<size_t>(window, 4, 1024);
}

class ParallelExtract {
public:
    ParallelExtract(Run& run, const ChosenEntries& archive, const std::vector<EntryLocation>& locations,
                    int archiveFd, quint64 archiveSize)
        : m_run(run), m_archive(archive), m_locations(locations), m_fd(archiveFd), m_size(archiveSize),
          m_produced(archive.chosen.size()) {}

    bool eligible(const EntryInfo& e) const {
        if (m_locations.empty() || e.index >= m_locations.size())
            return false;
        const EntryLocation& loc = m_locations[e.index];
        if (loc.crc != e.crc || loc.size != quint64(e.size) ||
            loc.compressedSize != quint64(e.compressedSize))
            return false;
        return e.isFolder || EntryDataReader::handles(e);
    }

    void produce(size_t k, std::atomic<qint64>& progress, bool onWorker) {
        const EntryInfo& e = m_archive.entries[m_archive.chosen[k]];
        Produced& p = m_produced[k];
        p.kind = work(e, p, progress, onWorker);
        if (p.kind != Produced::Kind::Ready) {
            p.file.discard();
            p.folder.reset();
        }
    }

    bool begin(size_t k) {
        if (m_run.sink.aborted()) {
            m_run.aborted = true;
            return false;
        }
        const EntryInfo& e = m_archive.entries[m_archive.chosen[k]];
        m_run.sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
        m_before = m_run.totals;
        return true;
    }

    void waiting(size_t, qint64 progress) {
        Totals t = m_before;
        t.bytesProcessed += progress;
        t.bytesOutput += progress;
        m_run.sink.globalStatusThrottled(t);
    }

    bool take(size_t k) {
        const EntryInfo& e = m_archive.entries[m_archive.chosen[k]];
        Produced& p = m_produced[k];
        Totals& totals = m_run.totals;
        switch (p.kind) {
        case Produced::Kind::None:
        case Produced::Kind::Fallback: {
            EntryInfo full = e;
            readEntry(m_archive.za.get(), full.index, full, true); // access times from the local header
            extractRest(m_run, full);
            break;
        }
        case Produced::Kind::FolderNothing:
            ++totals.filesProcessed;
            break;
        case Produced::Kind::FolderDone: {
            QStringList parts;
            entryComponents(e.name, parts);
            ++totals.filesProcessed;
            m_run.folderTimes.push_back({parts, p.modified, p.accessed});
            m_run.sink.fileStatus(e.name, 0, 0, 0, true);
            break;
        }
        case Produced::Kind::SkippedByOption:
            skipEntry(m_run, e, SkipReason::SkipOption, 0);
            ++m_run.skippedByFlags;
            break;
        case Produced::Kind::Ready:
            if (m_run.sink.aborted()) {
                m_run.aborted = true;
                break;
            }
            totals.bytesProcessed += e.size;
            totals.bytesOutput += e.size;
            if (!p.file.commit()) {
                m_run.fail(ZipResult::CannotWriteFile);
                m_run.sink.skippingFile(e.name, SkipReason::Unreadable);
                ++totals.filesSkipped;
                break;
            }
            ++totals.filesProcessed;
            m_run.sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            m_run.sink.globalStatus(totals);
            break;
        case Produced::Kind::Aborted:
            m_run.aborted = true;
            break;
        }
        p.madeFolders.clear();
        drop(k);
        return !(m_run.aborted || m_run.diskFull);
    }

    // An entry not taken (the run stopped before it): its file goes, and so do the folders its
    // worker made, unless an entry that was taken needs them.
    void drop(size_t k) {
        Produced& p = m_produced[k];
        p.file.discard();
        p.folder.reset();
        for (QStringList& made : p.madeFolders)
            m_unneeded.push_back(std::move(made));
        p.madeFolders.clear();
    }

    void removeUnneededFolders(size_t taken) {
        if (m_unneeded.empty())
            return;
        m_folders.clear();
        std::set<QStringList> needed;
        for (size_t k = 0; k < taken && k < m_archive.chosen.size(); ++k) {
            const EntryInfo& e = m_archive.entries[m_archive.chosen[k]];
            QStringList parts;
            if (!entryComponents(e.name, parts) || !m_run.s.preservePaths)
                continue;
            if (!e.isFolder && !parts.isEmpty())
                parts.removeLast();
            for (qsizetype n = 1; n <= parts.size(); ++n)
                needed.insert(parts.mid(0, n));
        }
        std::sort(m_unneeded.begin(), m_unneeded.end(),
                  [](const QStringList& a, const QStringList& b) { return a.size() > b.size(); });
        for (const QStringList& folder : m_unneeded) {
            if (needed.count(folder))
                continue;
            int parent = -1;
            if (m_run.target.openFolder(folder.mid(0, folder.size() - 1), false, parent) !=
                TargetFolder::Walk::Ok)
                continue;
            ::unlinkat(parent, encodeNativeName(folder.last()).constData(), AT_REMOVEDIR); // only when empty
            ::close(parent);
        }
        m_unneeded.clear();
    }

private:
    Produced::Kind work(const EntryInfo& e, Produced& p, std::atomic<qint64>& progress, bool onWorker) {
        using Kind = Produced::Kind;
        const Settings& s = m_run.s;
        QStringList parts;
        if (!entryComponents(e.name, parts))
            return Kind::Fallback;
        if (e.isFolder) {
            if (!s.preservePaths || parts.isEmpty())
                return Kind::FolderNothing;
            int fd = -1;
            if (!makeFolder(parts, p, fd))
                return Kind::Fallback;
            ::close(fd);
            EntryInfo full = e;
            if (!localTimes(e, full))
                return Kind::Fallback;
            p.modified = full.modified;
            p.accessed = full.accessed;
            return Kind::FolderDone;
        }
        if (parts.isEmpty())
            return Kind::Fallback;
        const QString leaf = parts.takeLast();
        if (!s.preservePaths)
            parts.clear();
        const QByteArray name = encodeNativeName(leaf);
        p.folder = folderFor(parts, p);
        if (!p.folder)
            return Kind::Fallback;
        EntryInfo full = e;
        EntryDataReader reader(m_fd, m_size, [this] { return m_run.sink.aborted(); });
        QByteArray localExtra;
        if (!reader.openLocal(m_locations[e.index], e, localExtra) || !mergeTimes(e, localExtra, full))
            return Kind::Fallback;
        if (skippedByOptions(s, p.folder->fd, name, full))
            return Kind::SkippedByOption;
        struct stat existing {};
        if (::fstatat(p.folder->fd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(existing.st_mode))
            return Kind::Fallback;
        if (!p.file.create(p.folder->fd, name.toStdString()))
            return Kind::Fallback;
        const EntryDataReader::Result read = reader.read(
            full, [&](const char* data, size_t n) { return p.file.write(data, n); },
            [&](qint64 done) {
                progress.store(done, std::memory_order_relaxed);
                if (!onWorker)
                    waiting(0, done);
            });
        if (read == EntryDataReader::Result::Aborted)
            return Kind::Aborted;
        if (read != EntryDataReader::Result::Ok)
            return Kind::Fallback;
        ::fchmod(p.file.fd(), fileMode(s, full));
        setTimes(p.file.fd(), full.modified, full.accessed);
        // A complete file whose name is free gets it here, so that links into many folders go on at
        // once; the file of an entry the run does not take goes again (drop). A name that is taken
        // is replaced in turn, when the entry is taken.
        p.file.linkIfFree();
        return Kind::Ready;
    }

    // `full` gets the times readEntry finds when it also reads the local header.
    bool mergeTimes(const EntryInfo& e, const QByteArray& localExtra, EntryInfo& full) const {
        EntryTimes times;
        bool readable = true;
        if (readEntryTimes(m_locations[e.index].centralExtra, localExtra, times, readable)) {
            full.modified = times.modified;
            full.accessed = times.accessed;
            full.created = times.created;
        }
        return readable;
    }

    bool localTimes(const EntryInfo& e, EntryInfo& full) {
        EntryDataReader reader(m_fd, m_size, [] { return false; });
        QByteArray localExtra;
        return reader.openLocal(m_locations[e.index], e, localExtra) && mergeTimes(e, localExtra, full);
    }

    // The folder `parts` below the target, kept open for the entries that follow: the entries of one
    // folder come together but go to different workers, and every walk to a folder costs the whole
    // process's descriptor table a lock per step.
    FolderRef folderFor(const QStringList& parts, Produced& p) {
        const QString key = parts.join(u'/');
        {
            std::lock_guard lock(m_cacheMutex);
            const auto it = m_folders.constFind(key);
            if (it != m_folders.cend())
                return *it;
        }
        int fd = -1;
        if (!makeFolder(parts, p, fd))
            return nullptr;
        auto folder = std::make_shared<FolderHandle>(fd);
        m_run.clearStale(fd);
        std::lock_guard lock(m_cacheMutex);
        if (m_folders.size() >= kCachedFolders)
            m_folders.clear(); // the entries still writing keep theirs open
        const auto it = m_folders.constFind(key);
        if (it != m_folders.cend())
            return *it; // another worker opened it meanwhile
        m_folders.insert(key, folder);
        return folder;
    }

    // Opens the folder `parts`, making what is missing; what it made is noted in `p`, so that it can
    // go again when the entry is not taken.
    bool makeFolder(const QStringList& parts, Produced& p, int& fd) {
        if (m_run.target.openFolder(parts, false, fd) == TargetFolder::Walk::Ok)
            return true;
        qsizetype present = 0;
        while (present < parts.size()) {
            int probe = -1;
            if (m_run.target.openFolder(parts.mid(0, present + 1), false, probe) != TargetFolder::Walk::Ok)
                break;
            ::close(probe);
            ++present;
        }
        if (m_run.target.openFolder(parts, true, fd) != TargetFolder::Walk::Ok)
            return false;
        for (qsizetype n = present + 1; n <= parts.size(); ++n)
            p.madeFolders.push_back(parts.mid(0, n));
        return true;
    }

    Run& m_run;
    const ChosenEntries& m_archive;
    const std::vector<EntryLocation>& m_locations;
    int m_fd;
    quint64 m_size;
    std::vector<Produced> m_produced;
    std::vector<QStringList> m_unneeded;
    Totals m_before;
    // Open folders the workers share; a few dozen cover the entries in the window.
    static constexpr qsizetype kCachedFolders = 64;
    std::mutex m_cacheMutex;
    QHash<QString, FolderRef> m_folders;
};

// Folder entries get their stored times once nothing more is written into them, deepest first.
void restoreFolderTimes(Run& run) {
    std::stable_sort(
        run.folderTimes.begin(), run.folderTimes.end(),
        [](const FolderTimes& a, const FolderTimes& b) { return a.parts.size() > b.parts.size(); });
    for (const FolderTimes& f : run.folderTimes) {
        int fd = -1;
        if (run.target.openFolder(f.parts, false, fd) != TargetFolder::Walk::Ok)
            continue;
        setTimes(fd, f.modified, f.accessed);
        ::close(fd);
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
    const std::vector<size_t>& chosen = archive.chosen;
    EntryOpener opener(za, s.password, sink);
    Run run{{}, s, sink, target, opener, out.totals, 0, false, {}, {}};

    // The workers read the archive itself; a split set is read through libzip alone.
    Fd archiveFd;
    std::vector<EntryLocation> locations;
    quint64 archiveSize = 0;
    const int workers = std::min<int>(engineWorkers(), int(std::max<size_t>(chosen.size(), 1)));
    if (!splitViewOf(archive.za)) {
        archiveFd.fd = ::open(encodeNativeName(s.zipFilename).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (archiveFd.fd >= 0 && ::fstat(archiveFd.fd, &st) == 0 && S_ISREG(st.st_mode)) {
            archiveSize = quint64(st.st_size);
            locations = readEntryLocations(archiveFd.fd, archiveSize, quint64(zip_get_num_entries(za, 0)));
        }
    }

    ParallelExtract parallel(run, archive, locations, archiveFd.fd, archiveSize);
    OrderedWork work;
    work.count = chosen.size();
    work.workers = workers;
    work.window = windowFor(workers);
    work.parallel.resize(chosen.size());
    for (size_t k = 0; k < chosen.size(); ++k)
        work.parallel[k] = parallel.eligible(archive.entries[chosen[k]]) ? 1 : 0;
    work.notBefore = groupStarts(s, archive.entries, chosen);
    work.produce = [&](size_t k, std::atomic<qint64>& progress, bool onWorker) {
        parallel.produce(k, progress, onWorker);
    };
    work.begin = [&](size_t k) { return parallel.begin(k); };
    work.waiting = [&](size_t k, qint64 progress) { parallel.waiting(k, progress); };
    size_t taken = 0;
    work.take = [&](size_t k) {
        taken = k + 1;
        return parallel.take(k);
    };
    work.drop = [&](size_t k) { parallel.drop(k); };
    runOrdered(work);
    parallel.removeUnneededFolders(taken);
    restoreFolderTimes(run);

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
