#include "archive/libarchivebackend.h"

#include "archive/archiveformat.h"
#include "archive/lazyarchive.h"
#include "archive/libarchiveread.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "zip/engine/otherformats.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarnwick {

using engine::EventSink;
using engine::Outcome;
using engine::Settings;
using engine::TargetFolder;
using engine::Totals;

namespace {

constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
// Bytes asked of the file at a time.
constexpr size_t kReadBlock = 1 << 17;
// A header that libarchive asks to retry is retried this often before the archive counts as damaged.
constexpr int kRetries = 8;

struct ArchiveFree {
    void operator()(archive* a) const { LA(archive_read_free)(a); }
};
using Reader = std::unique_ptr<archive, ArchiveFree>;

struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset(int to = -1) {
        if (fd >= 0)
            ::close(fd);
        fd = to;
    }
};

// What an operation knows of one entry from its header.
struct Entry {
    QString name; // "/" separators, folders end with "/"
    qint64 size = 0;
    qint64 packed = -1; // -1: the format does not record it
    qint64 modified = kNoTime;
    qint64 modifiedNanos = 0;
    qint64 accessed = kNoTime;
    qint64 created = kNoTime;
    int attributes = 0;
    quint32 permissions = 0644;
    enum class Kind { File, Folder, Symlink, Hardlink, Special } kind = Kind::File;
    QByteArray linkTarget; // a symbolic link's exact bytes
    QString hardlinkName;  // a hard link's earlier entry
    bool encrypted = false;
};

bool isFolderName(const QString& name) {
    return name.endsWith(QLatin1Char('/'));
}

// The archive's own name without the compression's ending: the name of its one entry.
QString singleStreamName(const QString& archivePath) {
    const QString file = fileNamePart(archivePath);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString ending = upperAscii(file.mid(dot));
        static const char* const kEndings[] = {".GZ", ".BZ2", ".XZ", ".ZST", ".LZ4", ".LZ", ".LZMA", ".Z"};
        for (const char* known : kEndings) {
            if (ending == QLatin1String(known))
                return file.left(dot);
        }
        static const char* const kTarEndings[] = {".TGZ", ".TAZ", ".TBZ",  ".TBZ2",
                                                  ".TB2", ".TXZ", ".TZST", ".TLZ"};
        for (const char* known : kTarEndings) {
            if (ending == QLatin1String(known))
                return file.left(dot) + QStringLiteral(".tar");
        }
    }
    // Never the archive's own name: extracted beside it, it would take its place.
    return file + QStringLiteral(".out");
}

// The entry's name as bytes on disk would be: stored bytes that are UTF-8 as they are; names the
// format stores in another encoding (7z, Joliet, CAB) as libarchive converts them; other stored
// bytes kept as bytes (platform/paths.h), so they are written back under the same bytes.
// The conversion libarchive makes is asked for only when the stored bytes are not UTF-8: it goes
// through wide characters, and most names need none.
template <typename Utf8> QString nameOf(const char* raw, Utf8 utf8) {
    if (raw) {
        const QByteArray bytes = QByteArray::fromRawData(raw, qsizetype(std::strlen(raw)));
        if (isValidUtf8(bytes))
            return QString::fromUtf8(bytes);
    }
    if (const char* converted = utf8())
        return QString::fromUtf8(converted);
    if (raw)
        return decodeNativeName(QByteArray(raw));
    return QString();
}

int attributesOf(const Entry& e) {
    int attributes = 0;
    if (e.kind == Entry::Kind::Folder)
        attributes |= FileAttribute::Folder;
    if (!(e.permissions & S_IWUSR))
        attributes |= FileAttribute::ReadOnly;
    // Hidden: the last part of the name, trailing "/" aside, begins with a dot.
    qsizetype end = e.name.size();
    while (end > 0 && e.name[end - 1] == QLatin1Char('/'))
        --end;
    const qsizetype start = end > 0 ? e.name.lastIndexOf(QLatin1Char('/'), end - 1) + 1 : 0;
    if (start < end && e.name[start] == QLatin1Char('.'))
        attributes |= FileAttribute::Hidden;
    return attributes;
}

// One open archive, read entry by entry from the start.
class Stream {
public:
    // 0, or ArchiveNotFound / CannotOpenFile / ArchiveDamaged.
    int16_t open(const QString& path) {
        m_path = path;
        QFileInfo info(path);
        if (!info.exists())
            return ZipResult::ArchiveNotFound;
        m_fileSize = info.size();
        m_a.reset(LA(archive_read_new)());
        if (!m_a)
            return ZipResult::InternalError;
        configureLibarchiveReader(m_a.get());
        const QByteArray native = encodeNativeName(path);
        if (LA(archive_read_open_filename)(m_a.get(), native.constData(), kReadBlock) != ARCHIVE_OK)
            return LA(archive_errno)(m_a.get()) == ENOENT ? ZipResult::ArchiveNotFound
                                                          : ZipResult::CannotOpenFile;
        return ZipResult::Success;
    }

    archive* get() const { return m_a.get(); }
    qint64 fileSize() const { return m_fileSize; }
    // Bytes of the file read so far.
    qint64 position() const { return qint64(LA(archive_filter_bytes)(m_a.get(), -1)); }

    // The next entry: 1 read, 0 the end, else the result code the archive ends with.
    int next(Entry& e) {
        archive_entry* ae = nullptr;
        int r = ARCHIVE_RETRY;
        for (int tries = 0; r == ARCHIVE_RETRY && tries < kRetries; ++tries)
            r = LA(archive_read_next_header)(m_a.get(), &ae);
        if (r == ARCHIVE_EOF)
            return 0;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return failure();
        read(ae, e);
        ++m_count;
        return 1;
    }

    // The code of the archive's failure.
    int16_t failure() const {
        const char* text = LA(archive_error_string)(m_a.get());
        const QByteArray why = text ? QByteArray(text).toLower() : QByteArray();
        if (why.contains("encrypt"))
            return m_count == 0 ? ZipResult::EncryptedList : ZipResult::UnsupportedMethod;
        if (why.contains("unsupported") || why.contains("not supported"))
            return ZipResult::UnsupportedMethod;
        return ZipResult::ArchiveDamaged;
    }

    bool singleStream() const { return LA(archive_format)(m_a.get()) == ARCHIVE_FORMAT_RAW; }

private:
    void read(archive_entry* ae, Entry& e) {
        e = Entry{};
        const int format = LA(archive_format)(m_a.get()) & ARCHIVE_FORMAT_BASE_MASK;
        if (format == ARCHIVE_FORMAT_RAW) {
            e.name = singleStreamName(m_path);
        } else {
            e.name =
                nameOf(LA(archive_entry_pathname)(ae), [ae] { return LA(archive_entry_pathname_utf8)(ae); });
        }
        switch (LA(archive_entry_filetype)(ae)) {
        case AE_IFDIR:
            e.kind = Entry::Kind::Folder;
            break;
        case AE_IFLNK:
            e.kind = Entry::Kind::Symlink;
            if (const char* target = LA(archive_entry_symlink)(ae))
                e.linkTarget = QByteArray(target);
            break;
        case AE_IFREG:
        case 0:
            e.kind = Entry::Kind::File;
            break;
        default:
            e.kind = Entry::Kind::Special;
            break;
        }
        if (format != ARCHIVE_FORMAT_RAW) {
            if (const char* link = LA(archive_entry_hardlink)(ae)) {
                e.kind = Entry::Kind::Hardlink;
                e.hardlinkName = nameOf(link, [ae] { return LA(archive_entry_hardlink_utf8)(ae); });
            }
        }
        if (e.kind == Entry::Kind::Folder && !isFolderName(e.name))
            e.name += QLatin1Char('/');
        e.size =
            LA(archive_entry_size_is_set)(ae) && e.kind == Entry::Kind::File ? LA(archive_entry_size)(ae) : 0;
        // Formats that store entries as they are: the packed size is the size.
        const bool stored = LA(archive_filter_code)(m_a.get(), 0) == ARCHIVE_FILTER_NONE &&
                            (format == ARCHIVE_FORMAT_TAR || format == ARCHIVE_FORMAT_CPIO ||
                             format == ARCHIVE_FORMAT_AR || format == ARCHIVE_FORMAT_ISO9660);
        e.packed = stored ? e.size : -1;
        if (e.kind != Entry::Kind::File)
            e.packed = stored || e.kind == Entry::Kind::Folder ? 0 : -1;
        if (LA(archive_entry_mtime_is_set)(ae)) {
            e.modified = LA(archive_entry_mtime)(ae);
            e.modifiedNanos = LA(archive_entry_mtime_nsec)(ae);
        }
        if (LA(archive_entry_atime_is_set)(ae))
            e.accessed = LA(archive_entry_atime)(ae);
        if (LA(archive_entry_birthtime_is_set)(ae))
            e.created = LA(archive_entry_birthtime)(ae);
        e.permissions = LA(archive_entry_perm)(ae);
        if (format == ARCHIVE_FORMAT_RAW)
            e.permissions = 0644;
        e.encrypted = LA(archive_entry_is_encrypted)(ae);
        e.attributes = attributesOf(e);
    }

    QString m_path;
    qint64 m_fileSize = 0;
    qint64 m_count = 0;
    Reader m_a;
};

enum class Data { Ok, Damaged, Unsupported, Aborted, WriteFailed };

Data dataFailure(archive* a) {
    const char* text = LA(archive_error_string)(a);
    const QByteArray why = text ? QByteArray(text).toLower() : QByteArray();
    if (why.contains("unsupported") || why.contains("not supported") || why.contains("encrypt"))
        return Data::Unsupported;
    return Data::Damaged;
}

// Reads the current entry's data through, handing each block to `block(offset, data, size)`, which
// returns false to stop (a write failed). `done` counts the bytes read.
template <typename Block> Data readData(archive* a, EventSink& sink, qint64& done, Block block) {
    for (;;) {
        if (sink.aborted())
            return Data::Aborted;
        const void* buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = LA(archive_read_data_block)(a, &buffer, &size, &offset);
        if (r == ARCHIVE_EOF)
            return Data::Ok;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return dataFailure(a);
        if (size == 0)
            continue;
        if (!block(qint64(offset), static_cast<const char*>(buffer), size))
            return Data::WriteFailed;
        done += qint64(size);
    }
}

QDateTime localTime(qint64 secs) {
    return secs == kNoTime ? QDateTime() : QDateTime::fromSecsSinceEpoch(secs);
}

// The listing's times in local time. Qt looks at the system's zone file again for each value in
// local time, which would be most of a long listing's cost; the C library's conversion, with the
// zone read once per listing, gives the same wall-clock time and offset for each instant, and the
// value carries that offset.
class LocalTimes {
public:
    LocalTimes() { ::tzset(); }
    QDateTime at(qint64 secs) const {
        if (secs == kNoTime)
            return QDateTime();
        const time_t t = time_t(secs);
        struct tm local {};
        if (qint64(t) != secs || !::localtime_r(&t, &local))
            return localTime(secs);
        return QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, int(local.tm_gmtoff));
    }
};

bool passesFilters(const Settings& s, const Entry& e) {
    return passesEntryFilters(s, e.attributes, e.kind == Entry::Kind::Folder, e.size, e.modified,
                              e.modified != kNoTime);
}

bool selectsEverything(const Settings& s) {
    return s.filesToExclude.isEmpty() && s.filesToProcess.size() == 1 &&
           s.filesToProcess.first() == QLatin1String("*");
}

// Which entries the queued names choose, by their place in the archive; empty when every one is.
// Choosing needs every name first (a name without folder part means the entry of exactly that
// name when there is one), so the headers are read once before the data.
int16_t chooseEntries(const Settings& s, EventSink& sink, std::vector<bool>& chosen) {
    chosen.clear();
    if (selectsEverything(s))
        return ZipResult::Success;
    Stream stream;
    int16_t opened = stream.open(s.zipFilename);
    if (opened != ZipResult::Success)
        return opened;
    QStringList names;
    Entry e;
    for (;;) {
        if (sink.aborted())
            return ZipResult::Aborted;
        const int r = stream.next(e);
        if (r == 0)
            break;
        if (r != 1)
            return int16_t(r);
        names.append(e.name);
    }
    chosen = engine::ArchiveMatcher(names).select(s.filesToProcess, s.filesToExclude, s.processSubfolders);
    if (std::find(chosen.begin(), chosen.end(), true) == chosen.end())
        return ZipResult::NoMatch;
    return ZipResult::Success;
}

// ---- Progress -----------------------------------------------------------------------------------

// The totals of a run that learns its entries as it reads them: the bytes in all are estimated from
// how far into the file the reading is, so that the gauge moves as the file is read.
void estimateTotal(Totals& totals, const Stream& stream) {
    const qint64 at = stream.position();
    const qint64 seen = totals.bytesProcessed + totals.bytesSkipped;
    if (at > 0 && stream.fileSize() > 0)
        totals.bytesTotal = qMax(seen, qint64(double(seen) * double(stream.fileSize()) / double(at)));
    else
        totals.bytesTotal = seen;
}

// ---- Listing ------------------------------------------------------------------------------------

Outcome listEntries(const Settings& s, EventSink& sink) {
    Outcome out;
    const LocalTimes times;
    Stream stream;
    out.result = stream.open(s.zipFilename);
    if (out.result != ZipResult::Success)
        return out;
    Entry e;
    for (;;) {
        if (sink.aborted()) {
            out.result = ZipResult::Aborted;
            return out;
        }
        const int r = stream.next(e);
        if (r == 0)
            break;
        if (r != 1) {
            out.result = int16_t(r);
            break;
        }
        if (stream.singleStream()) {
            // One compressed file records no size: it is read through to learn it.
            qint64 size = 0;
            const Data data =
                readData(stream.get(), sink, size, [](qint64, const char*, size_t) { return true; });
            if (data == Data::Aborted) {
                out.result = ZipResult::Aborted;
                return out;
            }
            if (data != Data::Ok)
                out.result = ZipResult::ArchiveDamaged;
            e.size = size;
            e.packed = stream.fileSize();
        }
        engine::ListedEntry row;
        row.name = e.name;
        row.size = e.size;
        row.compressedSize = e.packed;
        row.attributes = e.attributes;
        row.encrypted = e.encrypted;
        row.modified = times.at(e.modified);
        row.accessed =
            e.accessed == kNoTime || e.accessed == e.modified ? row.modified : times.at(e.accessed);
        row.created = e.created == kNoTime || e.created == e.modified ? row.modified : times.at(e.created);
        row.disk = 1;
        sink.listingFile(row);
        ++out.totals.filesTotal;
        ++out.totals.filesProcessed;
        out.totals.bytesTotal += e.size;
        out.totals.bytesProcessed += e.size;
        if (e.packed > 0)
            out.totals.bytesOutput += e.packed;
        if (out.result != ZipResult::Success)
            break;
    }
    return out;
}

// ---- Extracting ---------------------------------------------------------------------------------

// As the engine sets a ZIP entry's mode (the formats read here always give one).
mode_t fileMode(const Settings& s, const Entry& e) {
    return extractedFileMode(s, true, e.permissions, e.attributes);
}

class Extraction : public engine::ExtractionFailure {
public:
    Extraction(const Settings& s, EventSink& sink, TargetFolder& target, Stream& stream)
        : m_s(s), m_sink(sink), m_target(target), m_stream(stream) {}

    Totals totals;
    bool aborted = false;
    qint64 skippedByFlags = 0;
    qint64 considered = 0;

    void extractOne(const Entry& e);

private:
    void skip(const Entry& e, int reason, int16_t code) {
        m_sink.skippingFile(e.name, reason);
        ++totals.filesSkipped;
        totals.bytesSkipped += e.size;
        if (code)
            fail(code);
    }
    void done(const Entry& e, qint64 size) {
        ++totals.filesProcessed;
        m_sink.fileStatus(e.name, size, e.packed, size, true);
    }
    bool openFolder(const Entry& e, const QStringList& folders, bool create, int& fd);
    // The folder of `parts` below the target, kept open for the entries after it.
    bool useFolder(const Entry& e, const QStringList& parts);
    bool skippedByOptions(const QByteArray& name, const Entry& e) const;
    void writeFile(const Entry& e, const QByteArray& name, const QString& shownName);
    void makeSymlink(const Entry& e, const QStringList& parts, const QByteArray& name, const QString& leaf);
    void makeHardlink(const Entry& e, const QByteArray& name, const QString& leaf);

    const Settings& m_s;
    EventSink& m_sink;
    TargetFolder& m_target;
    Stream& m_stream;
    QStringList m_cachedParts;
    Fd m_cachedFolder;
    struct timespec m_started = tempfiles::runStartNow();
    std::set<std::pair<dev_t, ino_t>> m_cleared;
};

bool Extraction::openFolder(const Entry& e, const QStringList& folders, bool create, int& fd) {
    switch (m_target.openFolder(folders, create, fd)) {
    case TargetFolder::Walk::Ok:
        return true;
    case TargetFolder::Walk::Refused:
        skip(e, SkipReason::RefusedName, ZipResult::OutsideTarget);
        return false;
    case TargetFolder::Walk::NotAFolder:
        skip(e, SkipReason::Unreadable, ZipResult::FileInTheWay);
        return false;
    case TargetFolder::Walk::Failed:
        break;
    }
    skip(e, SkipReason::Unreadable, ZipResult::CannotWriteFile);
    return false;
}

bool Extraction::useFolder(const Entry& e, const QStringList& parts) {
    if (m_cachedFolder.fd >= 0 && m_cachedParts == parts)
        return true;
    int fd = -1;
    if (!openFolder(e, parts, true, fd))
        return false;
    m_cachedFolder.reset(fd);
    m_cachedParts = parts;
    // What killed runs of ours left in this folder goes, once per run.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && m_cleared.insert({st.st_dev, st.st_ino}).second)
        tempfiles::removeStale(fd, m_started);
    return true;
}

bool Extraction::skippedByOptions(const QByteArray& name, const Entry& e) const {
    if (!m_s.anySkipFlag())
        return false;
    struct stat st {};
    const bool exists = ::fstatat(m_cachedFolder.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (m_s.skipIfExisting && exists)
        return true;
    if (m_s.skipIfNotExisting && !exists)
        return true;
    if ((m_s.skipIfOlderDate || m_s.skipIfOlderVersion) && exists && e.modified != kNoTime &&
        e.modified + 2 < st.st_mtim.tv_sec)
        return true;
    return false;
}

void Extraction::writeFile(const Entry& e, const QByteArray& name, const QString& shownName) {
    const int folder = m_cachedFolder.fd;
    std::string created;
    Fd out;
    out.fd = tempfiles::createLocked(folder, encodeNativeName(shownName).toStdString(), 0600, created);
    if (out.fd < 0) {
        const int why = errno;
        skip(e, SkipReason::Unreadable, 0);
        failWriting(why);
        return;
    }
    auto discard = [&] { ::unlinkat(folder, created.c_str(), 0); };
    qint64 end = 0;
    int writeError = 0;
    qint64 read = 0;
    const Data data =
        readData(m_stream.get(), m_sink, read, [&](qint64 offset, const char* bytes, size_t size) {
            // Blocks come in order; a gap before one is a hole of a sparse file.
            qint64 written = 0;
            while (written < qint64(size)) {
                const ssize_t w = ::pwrite(out.fd, bytes + written, size - size_t(written), offset + written);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    writeError = errno;
                    return false;
                }
                written += w;
            }
            end = qMax(end, offset + qint64(size));
            totals.bytesProcessed += qint64(size);
            totals.bytesOutput += qint64(size);
            estimateTotal(totals, m_stream);
            m_sink.globalStatusThrottled(totals);
            return true;
        });
    switch (data) {
    case Data::Ok:
        break;
    case Data::Aborted:
        discard();
        aborted = true;
        return;
    case Data::WriteFailed:
        discard();
        skip(e, SkipReason::Unreadable, 0);
        failWriting(writeError);
        return;
    case Data::Unsupported:
        discard();
        skip(e, SkipReason::Unsupported, ZipResult::UnsupportedMethod);
        return;
    case Data::Damaged:
        discard();
        skip(e, SkipReason::Unreadable, ZipResult::EntryDamaged);
        return;
    }
    // A sparse file's last hole, and a size the header gave beyond the data (the new file is as long
    // as what was written otherwise).
    const qint64 size = qMax(end, e.size);
    if (size > end && ::ftruncate(out.fd, size) != 0) {
        const int why = errno;
        discard();
        skip(e, SkipReason::Unreadable, 0);
        failWriting(why);
        return;
    }
    ::fchmod(out.fd, fileMode(m_s, e));
    if (e.modified != kNoTime) {
        struct timespec times[2];
        times[0].tv_sec = e.accessed != kNoTime ? e.accessed : e.modified;
        times[0].tv_nsec = 0;
        times[1].tv_sec = e.modified;
        times[1].tv_nsec = long(e.modifiedNanos);
        ::futimens(out.fd, times);
    }
    if (::renameat(folder, created.c_str(), folder, name.constData()) != 0) {
        discard();
        skip(e, SkipReason::Unreadable, ZipResult::CannotWriteFile);
        return;
    }
    done(e, read);
}

void Extraction::makeSymlink(const Entry& e, const QStringList& parts, const QByteArray& name,
                             const QString& leaf) {
    // Only links that stay inside the target, checked on exactly the bytes the link gets and
    // against what is on disk now, are made; nothing is ever written through one.
    if (e.linkTarget.isEmpty() || !m_target.linkStaysInside(parts, e.linkTarget)) {
        skip(e, SkipReason::RefusedName, ZipResult::OutsideTarget);
        return;
    }
    const int folder = m_cachedFolder.fd;
    const std::string temp = tempfiles::tempName(encodeNativeName(leaf).toStdString());
    if (::symlinkat(e.linkTarget.constData(), folder, temp.c_str()) != 0 ||
        ::renameat(folder, temp.c_str(), folder, name.constData()) != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        skip(e, SkipReason::Unreadable, ZipResult::CannotWriteFile);
        return;
    }
    done(e, 0);
}

void Extraction::makeHardlink(const Entry& e, const QByteArray& name, const QString& leaf) {
    // The earlier entry is looked for below the target, the same safe way as any path: a hard link
    // can only join two names inside it, never reach a file outside.
    QStringList source;
    if (!engine::entryComponents(e.hardlinkName, source) || source.isEmpty()) {
        skip(e, SkipReason::RefusedName, ZipResult::OutsideTarget);
        return;
    }
    const QByteArray sourceName = encodeNativeName(source.takeLast());
    if (!m_s.preservePaths)
        source.clear();
    int sourceFolder = -1;
    if (!openFolder(e, source, false, sourceFolder))
        return;
    Fd holder;
    holder.fd = sourceFolder;
    struct stat st {};
    if (::fstatat(sourceFolder, sourceName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
        skip(e, SkipReason::Unreadable, ZipResult::CannotWriteFile);
        return;
    }
    const int folder = m_cachedFolder.fd;
    const std::string temp = tempfiles::tempName(encodeNativeName(leaf).toStdString());
    // Flags 0: a symbolic link at the source is linked as the link itself, never followed.
    if (::linkat(sourceFolder, sourceName.constData(), folder, temp.c_str(), 0) != 0 ||
        ::renameat(folder, temp.c_str(), folder, name.constData()) != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        skip(e, SkipReason::Unreadable, ZipResult::CannotWriteFile);
        return;
    }
    done(e, qint64(st.st_size));
}

void Extraction::extractOne(const Entry& e) {
    m_sink.fileStatus(e.name, e.size, e.packed, 0, false);
    QStringList parts;
    if (!engine::entryComponents(e.name, parts)) {
        skip(e, SkipReason::RefusedName, ZipResult::OutsideTarget);
        return;
    }
    if (e.kind == Entry::Kind::Folder) {
        if (!m_s.preservePaths || parts.isEmpty()) {
            ++totals.filesProcessed;
            return;
        }
        int fd = -1;
        if (!openFolder(e, parts, true, fd))
            return;
        ::close(fd);
        done(e, 0);
        return;
    }
    if (parts.isEmpty()) {
        skip(e, SkipReason::RefusedName, ZipResult::OutsideTarget);
        return;
    }
    if (e.kind == Entry::Kind::Special) {
        // Pipes, sockets and devices: nothing of theirs is made.
        skip(e, SkipReason::SpecialFile, 0);
        return;
    }
    if (e.encrypted) {
        skip(e, SkipReason::Unsupported, ZipResult::UnsupportedMethod);
        return;
    }
    const QString leaf = parts.takeLast();
    if (!m_s.preservePaths)
        parts.clear();
    if (!useFolder(e, parts))
        return;
    const QByteArray name = encodeNativeName(leaf);
    if (skippedByOptions(name, e)) {
        skip(e, SkipReason::SkipOption, 0);
        ++skippedByFlags;
        return;
    }
    struct stat existing {};
    if (::fstatat(m_cachedFolder.fd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(existing.st_mode)) {
        skip(e, SkipReason::Unreadable, ZipResult::CannotWriteFile);
        return;
    }
    switch (e.kind) {
    case Entry::Kind::Symlink:
        makeSymlink(e, parts, name, leaf);
        return;
    case Entry::Kind::Hardlink:
        makeHardlink(e, name, leaf);
        return;
    default:
        writeFile(e, name, leaf);
        m_sink.globalStatus(totals);
        return;
    }
}

Outcome extractEntries(const Settings& s, EventSink& sink) {
    Outcome out;
    out.result = engine::checkArchiveAndQueue(s);
    if (out.result != ZipResult::Success)
        return out;
    TargetFolder target;
    if (!target.open(s.unzipToFolder)) {
        out.result = ZipResult::BadTargetFolder;
        return out;
    }
    std::vector<bool> chosen;
    out.result = chooseEntries(s, sink, chosen);
    if (out.result != ZipResult::Success)
        return out;
    Stream stream;
    out.result = stream.open(s.zipFilename);
    if (out.result != ZipResult::Success)
        return out;
    sink.globalStatus(out.totals);
    Extraction run(s, sink, target, stream);
    Entry e;
    size_t index = 0;
    int16_t archiveError = 0;
    for (;; ++index) {
        if (sink.aborted())
            run.aborted = true;
        if (run.aborted || run.diskFull)
            break;
        const int r = stream.next(e);
        if (r == 0)
            break;
        if (r != 1) {
            archiveError = int16_t(r);
            break;
        }
        if (!chosen.empty() && (index >= chosen.size() || !chosen[index]))
            continue;
        if (!passesFilters(s, e))
            continue;
        ++run.totals.filesTotal;
        ++run.considered;
        run.extractOne(e);
    }
    run.totals.bytesTotal = run.totals.bytesProcessed + run.totals.bytesSkipped;
    out.totals = run.totals;
    if (run.aborted)
        out.result = ZipResult::Aborted;
    else if (archiveError)
        out.result = archiveError;
    else if (run.error)
        out.result = run.error;
    else if (run.considered == 0)
        out.result = ZipResult::NoMatch;
    else if (run.skippedByFlags > 0 && run.skippedByFlags == run.considered)
        out.result = ZipResult::NothingNeeded;
    else if (run.totals.filesSkipped > 0)
        out.result = ZipResult::SomeSkipped;
    else
        out.result = ZipResult::Success;
    sink.globalStatus(out.totals);
    return out;
}

// ---- Testing ------------------------------------------------------------------------------------

Outcome testEntries(const Settings& s, EventSink& sink) {
    Outcome out;
    out.result = engine::checkArchiveAndQueue(s);
    if (out.result != ZipResult::Success)
        return out;
    std::vector<bool> chosen;
    out.result = chooseEntries(s, sink, chosen);
    if (out.result != ZipResult::Success)
        return out;
    Stream stream;
    out.result = stream.open(s.zipFilename);
    if (out.result != ZipResult::Success)
        return out;
    sink.globalStatus(out.totals);
    Totals& totals = out.totals;
    int16_t first = 0;
    auto fail = [&](int16_t code) {
        if (first == 0)
            first = code;
    };
    Entry e;
    for (size_t index = 0;; ++index) {
        if (sink.aborted()) {
            out.result = ZipResult::Aborted;
            return out;
        }
        const int r = stream.next(e);
        if (r == 0)
            break;
        if (r != 1) {
            fail(int16_t(r));
            break;
        }
        if (!chosen.empty() && (index >= chosen.size() || !chosen[index]))
            continue;
        ++totals.filesTotal;
        sink.fileStatus(e.name, e.size, e.packed, 0, false);
        if (e.encrypted) {
            sink.skippingFile(e.name, SkipReason::Unsupported);
            ++totals.filesSkipped;
            fail(ZipResult::UnsupportedMethod);
            continue;
        }
        qint64 read = 0;
        const Data data = readData(stream.get(), sink, read, [&](qint64, const char*, size_t size) {
            totals.bytesProcessed += qint64(size);
            totals.bytesOutput += qint64(size);
            estimateTotal(totals, stream);
            sink.globalStatusThrottled(totals);
            return true;
        });
        if (data == Data::Aborted) {
            out.result = ZipResult::Aborted;
            return out;
        }
        if (data == Data::Unsupported) {
            sink.skippingFile(e.name, SkipReason::Unsupported);
            ++totals.filesSkipped;
            fail(ZipResult::UnsupportedMethod);
        } else if (data != Data::Ok ||
                   (e.kind == Entry::Kind::File && e.size > 0 && read != e.size && !stream.singleStream())) {
            fail(ZipResult::EntryDamaged);
        } else {
            ++totals.filesProcessed;
        }
        sink.fileStatus(e.name, read, e.packed, read, true);
        sink.globalStatus(totals);
    }
    totals.bytesTotal = totals.bytesProcessed;
    out.result = first;
    return out;
}

class LibArchiveReader final : public engine::OtherFormatReader {
public:
    bool takes(const QString& path) const override {
        return isReadOnlyArchive(path) && libarchiveAvailable();
    }
    Outcome list(const Settings& s, EventSink& sink) const override { return listEntries(s, sink); }
    Outcome extract(const Settings& s, EventSink& sink) const override { return extractEntries(s, sink); }
    Outcome test(const Settings& s, EventSink& sink) const override { return testEntries(s, sink); }
};

} // namespace

void installReadOnlyFormats() {
    engine::setOtherFormatReader(std::make_shared<LibArchiveReader>());
}

} // namespace tarnwick
