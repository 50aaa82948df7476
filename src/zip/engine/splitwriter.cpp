#include "zip/engine/splitwriter.h"

#include "platform/drives.h"
#include "platform/tempfiles.h"
#include "zip/engine/lebytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

constexpr quint32 kSplitSignature = 0x08074b50; // also the data descriptor's
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr int kMaxDisks = 0xffff; // disk numbers 0..65534 fit the 16-bit fields

using zipbytes::get16;
using zipbytes::get32;
using zipbytes::get64;
void put16(unsigned char* p, quint64 v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, quint64 v) {
    put16(p, v & 0xffff);
    put16(p + 2, (v >> 16) & 0xffff);
}
void put64(unsigned char* p, quint64 v) {
    put32(p, v & 0xffffffffu);
    put32(p + 4, v >> 32);
}

// Reads exactly `n` bytes at `at`; false on a short read.
bool readAt(int fd, qint64 at, void* into, qint64 n) {
    auto* out = static_cast<char*>(into);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, size_t(n), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        at += got;
        n -= got;
    }
    return true;
}

bool writeAll(int fd, const char* data, qint64 n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, size_t(n));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        data += put;
        n -= put;
    }
    return true;
}

int16_t writeFailure() {
    return errno == ENOSPC || errno == EDQUOT ? ZipResult::DiskFull : ZipResult::CannotWriteArchive;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A byte range of the archive that must not be cut: a header with what belongs to it.
struct Record {
    qint64 start = 0;
    qint64 length = 0;
};

// Where a field of the central directory (held in memory from `tailStart` on) gets a position.
struct CentralFix {
    qint64 recordAt = 0;    // the central header, in the archive
    qint64 localAt = 0;     // the local header it points to, in the archive
    qint64 offsetField = 0; // index into the tail of the 32- or 64-bit offset field
    bool offset64 = false;
};

// The archive read for cutting: its records in order and the tail from the central directory on,
// which is rewritten.
struct Layout {
    qint64 size = 0;
    std::vector<Record> records;
    std::vector<CentralFix> central;
    qint64 tailStart = 0; // the central directory's offset
    QByteArray tail;      // the bytes from tailStart to the end
    qint64 endAt = 0;     // the end record
    qint64 zip64EndAt = -1;
    qint64 locatorAt = -1;
    qint64 endBlockAt = 0; // the first of the end records
};

int16_t readLayout(int fd, qint64 size, Layout& l) {
    constexpr int16_t bad = ZipResult::ArchiveDamaged;
    l.size = size;
    // The end record: the last signature whose comment reaches the end of the file, else the last.
    const qint64 scan = std::min<qint64>(size, 22 + 0xffff);
    QByteArray back(int(scan), '\0');
    if (scan < 22 || !readAt(fd, size - scan, back.data(), scan))
        return bad;
    const auto* b = reinterpret_cast<const unsigned char*>(back.constData());
    qint64 found = -1;
    for (qint64 i = scan - 22; i >= 0; --i) {
        if (get32(b + i) != kEndSignature)
            continue;
        if (found < 0)
            found = i;
        if (i + 22 + get16(b + i + 20) == scan) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return bad;
    l.endAt = size - scan + found;
    const unsigned char* end = b + found;
    if (get16(end + 4) != 0 || get16(end + 6) != 0)
        return bad; // split already
    quint64 entries = get16(end + 10);
    quint64 cdSize = get32(end + 12);
    quint64 cdOffset = get32(end + 16);
    l.endBlockAt = l.endAt;
    if (l.endAt >= 20) {
        unsigned char loc[20];
        if (!readAt(fd, l.endAt - 20, loc, 20))
            return bad;
        if (get32(loc) == kZip64LocatorSignature) {
            const quint64 at = get64(loc + 8);
            unsigned char rec[56];
            if (get32(loc + 4) != 0 || at > quint64(l.endAt - 20) || quint64(l.endAt - 20) - at < 56 ||
                !readAt(fd, qint64(at), rec, 56) || get32(rec) != kZip64EndSignature)
                return bad;
            l.locatorAt = l.endAt - 20;
            l.zip64EndAt = qint64(at);
            l.endBlockAt = l.zip64EndAt;
            entries = get64(rec + 32);
            cdSize = get64(rec + 40);
            cdOffset = get64(rec + 48);
        }
    }
    if (cdOffset > quint64(l.endBlockAt) || cdSize > quint64(l.endBlockAt) - cdOffset)
        return bad;
    l.tailStart = qint64(cdOffset);
    const qint64 tailLength = size - l.tailStart;
    if (tailLength > qint64(std::numeric_limits<int>::max()) - 1)
        return ZipResult::CannotWriteArchive;
    l.tail.resize(int(tailLength));
    if (!readAt(fd, l.tailStart, l.tail.data(), tailLength))
        return bad;
    auto* t = reinterpret_cast<unsigned char*>(l.tail.data());

    // The central headers, and through them the local headers and data descriptors.
    std::vector<Record> local;
    qint64 at = 0;
    for (quint64 i = 0; i < entries; ++i) {
        if (at + 46 > qint64(cdSize) || get32(t + at) != kCentralSignature)
            return bad;
        const unsigned char* c = t + at;
        const qint64 length = 46 + get16(c + 28) + get16(c + 30) + get16(c + 32);
        if (at + length > qint64(cdSize))
            return bad;
        CentralFix fix;
        fix.recordAt = l.tailStart + at;
        fix.offsetField = at + 42;
        quint64 compressed = get32(c + 20);
        quint64 localAt = get32(c + 42);
        // The ZIP64 extra field holds, in order, the sizes and offset whose fields are all ones.
        const bool bigSize = get32(c + 24) == 0xffffffffu, bigCompressed = compressed == 0xffffffffu,
                   bigOffset = localAt == 0xffffffffu;
        if (bigSize || bigCompressed || bigOffset) {
            qint64 x = at + 46 + get16(c + 28);
            const qint64 xEnd = x + get16(c + 30);
            bool seen = false;
            while (x + 4 <= xEnd) {
                const quint16 id = get16(t + x), len = get16(t + x + 2);
                if (x + 4 + len > xEnd)
                    break;
                if (id == 0x0001) {
                    qint64 f = x + 4;
                    const qint64 fEnd = f + len;
                    if (bigSize)
                        f += 8;
                    if (bigCompressed) {
                        if (f + 8 > fEnd)
                            return bad;
                        compressed = get64(t + f);
                        f += 8;
                    }
                    if (bigOffset) {
                        if (f + 8 > fEnd)
                            return bad;
                        localAt = get64(t + f);
                        fix.offsetField = f;
                        fix.offset64 = true;
                    }
                    seen = f <= fEnd;
                    break;
                }
                x += 4 + len;
            }
            if (!seen && (bigCompressed || bigOffset))
                return bad;
        }
        if (get16(c + 34) != 0 || localAt + 30 > cdOffset)
            return bad;
        fix.localAt = qint64(localAt);
        unsigned char h[30];
        if (!readAt(fd, fix.localAt, h, 30) || get32(h) != kLocalSignature)
            return bad;
        const qint64 headerLength = 30 + get16(h + 26) + get16(h + 28);
        qint64 dataEnd = fix.localAt + headerLength + qint64(compressed);
        if (quint64(dataEnd) > cdOffset)
            return bad;
        local.push_back({fix.localAt, headerLength});
        if (get16(h + 6) & 0x0008) {
            // A data descriptor: with or without its signature, 64-bit sizes when the entry has them.
            const bool zip64 = get32(h + 18) == 0xffffffffu || get32(h + 22) == 0xffffffffu;
            qint64 length = zip64 ? 20 : 12;
            unsigned char sig[4];
            if (quint64(dataEnd) + 4 <= cdOffset && readAt(fd, dataEnd, sig, 4) &&
                get32(sig) == kSplitSignature)
                length += 4;
            if (quint64(dataEnd + length) > cdOffset)
                return bad;
            local.push_back({dataEnd, length});
        }
        l.records.push_back({fix.recordAt, length});
        l.central.push_back(fix);
        at += length;
    }
    std::sort(local.begin(), local.end(), [](const Record& a, const Record& b) { return a.start < b.start; });
    for (size_t i = 1; i < local.size(); ++i)
        if (local[i - 1].start + local[i - 1].length > local[i].start)
            return bad;
    l.records.insert(l.records.begin(), local.begin(), local.end());
    l.records.push_back({l.endBlockAt, size - l.endBlockAt});
    return ZipResult::Success;
}

// Where each segment starts, in the archive: cuts[d] is the first byte of disk d (cuts[0] = 0).
// False when a record is longer than a segment.
bool planCuts(const Layout& l, qint64 partSize, std::vector<qint64>& cuts) {
    cuts.assign(1, 0);
    qint64 used = 4; // the split signature
    qint64 pos = 0;
    for (const Record& r : l.records) {
        // File data up to the record may be cut anywhere.
        while (pos < r.start) {
            if (used == partSize) {
                cuts.push_back(pos);
                used = 0;
            }
            const qint64 take = std::min(partSize - used, r.start - pos);
            used += take;
            pos += take;
        }
        if (r.length > partSize)
            return false;
        if (used + r.length > partSize) {
            cuts.push_back(r.start);
            used = 0;
        }
        used += r.length;
        pos = r.start + r.length;
    }
    return true;
}

struct Place {
    qint64 disk = 0;
    qint64 offset = 0;
};

Place placeOf(const std::vector<qint64>& cuts, qint64 at) {
    const auto it = std::upper_bound(cuts.begin(), cuts.end(), at);
    const qint64 disk = qint64(it - cuts.begin()) - 1;
    return {disk, at - cuts[size_t(disk)] + (disk == 0 ? 4 : 0)};
}

// Rewrites disk numbers and offsets in the tail for the cut positions; false when a value does not
// fit its field.
bool rewrite(Layout& l, const std::vector<qint64>& cuts) {
    auto* t = reinterpret_cast<unsigned char*>(l.tail.data());
    const qint64 last = qint64(cuts.size()) - 1;
    for (const CentralFix& fix : l.central) {
        const Place p = placeOf(cuts, fix.localAt);
        unsigned char* c = t + (fix.recordAt - l.tailStart);
        put16(c + 34, quint64(p.disk));
        if (fix.offset64)
            put64(t + fix.offsetField, quint64(p.offset));
        else
            put32(t + fix.offsetField, quint64(p.offset));
    }
    // The central directory starts at its first header, or, when empty, where the end records are.
    const Place cd = placeOf(cuts, l.central.empty() ? l.endBlockAt : l.tailStart);
    qint64 onLast = 0;
    for (const CentralFix& fix : l.central)
        if (placeOf(cuts, fix.recordAt).disk == last)
            ++onLast;
    unsigned char* end = t + (l.endAt - l.tailStart);
    const bool zip64 = l.zip64EndAt >= 0;
    auto small16 = [&](unsigned char* p, qint64 v) {
        if (v >= 0xffff && !zip64)
            return false;
        put16(p, quint64(std::min<qint64>(v, 0xffff)));
        return true;
    };
    if (!small16(end + 4, last) || !small16(end + 6, cd.disk) || !small16(end + 8, onLast))
        return false;
    if (get32(end + 16) != 0xffffffffu) {
        if (cd.offset >= 0xffffffffLL && !zip64)
            return false;
        put32(end + 16, quint64(std::min<qint64>(cd.offset, 0xffffffffLL)));
    }
    if (zip64) {
        unsigned char* rec = t + (l.zip64EndAt - l.tailStart);
        put32(rec + 16, quint64(last));
        put32(rec + 20, quint64(cd.disk));
        put64(rec + 24, quint64(onLast));
        put64(rec + 48, quint64(cd.offset));
        unsigned char* loc = t + (l.locatorAt - l.tailStart);
        const Place recordPlace = placeOf(cuts, l.zip64EndAt);
        put32(loc + 4, quint64(recordPlace.disk));
        put64(loc + 8, quint64(recordPlace.offset));
        put32(loc + 16, quint64(last + 1));
    }
    return true;
}

// Copies the archive's bytes [from, to) (the rewritten tail from memory) to `out`.
int16_t copyRange(int in, const Layout& l, qint64 from, qint64 to, int out,
                  const std::function<bool()>& aborted, std::vector<char>& buffer) {
    while (from < to) {
        if (aborted && aborted())
            return ZipResult::Aborted;
        if (from >= l.tailStart) {
            if (!writeAll(out, l.tail.constData() + (from - l.tailStart), to - from))
                return writeFailure();
            return ZipResult::Success;
        }
        const qint64 n = std::min<qint64>({qint64(buffer.size()), to - from, l.tailStart - from});
        if (!readAt(in, from, buffer.data(), n))
            return ZipResult::CannotWriteArchive;
        if (!writeAll(out, buffer.data(), n))
            return writeFailure();
        from += n;
    }
    return ZipResult::Success;
}

// Where the part that starts at `from` ends when it has room for `room` bytes of the archive, no
// record being cut (the rule of planCuts, one part at a time); `from` when not even the next record
// fits.
qint64 partEnd(const Layout& l, qint64 from, qint64 room) {
    if (room <= 0)
        return from;
    qint64 used = 0;
    qint64 pos = from;
    auto it = std::partition_point(l.records.begin(), l.records.end(),
                                   [from](const Record& r) { return r.start < from; });
    for (; it != l.records.end(); ++it) {
        if (it->start > pos) {
            const qint64 take = std::min(room - used, it->start - pos);
            used += take;
            pos += take;
            if (pos < it->start)
                return pos; // full within file data
        }
        if (used + it->length > room)
            return it->start;
        used += it->length;
        pos = it->start + it->length;
    }
    return pos;
}

// Room the file system keeps for its own records (folder entries, allocation tables) when a part
// is made as large as a medium's free space.
constexpr qint64 kFileSystemReserve = 64 * 1024;

// The nearest folder of `folder` that exists (a medium's folder may not exist yet).
QString existingFolder(QString folder) {
    while (!QFileInfo(folder).isDir() && folder.size() > 1)
        folder = QFileInfo(folder).path();
    return folder;
}

std::mutex probeMutex;
MediaProbe& currentProbe() {
    static MediaProbe probe = systemMediaProbe();
    return probe;
}

// True when the folder holds anything but the file system's own lost+found and temporary files or
// locks of ours.
bool holdsFiles(const QString& folder) {
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return std::any_of(entries.begin(), entries.end(), [](const QString& e) {
        return e != QLatin1String("lost+found") && !tempfiles::isOurName(QFile::encodeName(e).toStdString());
    });
}

// A part written onto a medium: found again by its path only while it is still that file.
struct WrittenPart {
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
};

void removeReachable(const std::vector<WrittenPart>& parts) {
    for (const WrittenPart& p : parts) {
        struct stat now {};
        if (::lstat(p.path.constData(), &now) == 0 && now.st_dev == p.device && now.st_ino == p.inode)
            ::unlink(p.path.constData());
    }
}

// Writes the archive's bytes [from, to) as the file `path` (the split signature first for disk 0),
// synced and renamed into place; records it in `written`.
int16_t writePart(int in, const Layout& l, qint64 from, qint64 to, bool first, const QString& path,
                  mode_t mode, EventSink& sink, std::vector<char>& buffer,
                  std::vector<WrittenPart>& written) {
    const std::string native = QFile::encodeName(path).toStdString();
    std::string leaf;
    Fd folder;
    folder.fd = tempfiles::openFolderOf(native, leaf); // afresh: the medium may be another one now
    if (folder.fd < 0)
        return ZipResult::CannotWriteArchive;
    tempfiles::TempFile part;
    if (!part.create(folder.fd, leaf, mode))
        return writeFailure();
    if (first) {
        unsigned char sig[4];
        put32(sig, kSplitSignature);
        if (!writeAll(part.fd(), reinterpret_cast<const char*>(sig), 4))
            return writeFailure();
    }
    const int16_t copied = copyRange(
        in, l, from, to, part.fd(), [&sink] { return sink.aborted(); }, buffer);
    if (copied != ZipResult::Success)
        return copied;
    if (!part.commit(tempfiles::TempFile::Replace::Anything))
        return writeFailure();
    struct stat st {};
    if (::fstat(part.fd(), &st) == 0)
        written.push_back({QFile::encodeName(path), st.st_dev, st.st_ino});
    part.close();
    return ZipResult::Success;
}

} // namespace

MediaProbe systemMediaProbe() {
    MediaProbe p;
    p.removable = [](const QString& folder) {
        const QString path = QFileInfo(existingFolder(folder)).canonicalFilePath();
        if (path.isEmpty())
            return false;
        qsizetype best = -1;
        bool removable = false;
        for (const Drive& d : drives()) {
            const QString& m = d.mountPoint;
            const bool under = m == QLatin1String("/") || path == m || path.startsWith(m + QLatin1Char('/'));
            if (under && m.size() > best) {
                best = m.size();
                removable = d.type == DriveType::Removable;
            }
        }
        return removable;
    };
    p.freeBytes = [](const QString& folder) -> qint64 {
        struct statvfs v {};
        if (::statvfs(QFile::encodeName(existingFolder(folder)).constData(), &v) != 0)
            return -1;
        return std::max<qint64>(0, qint64(v.f_bavail) * qint64(v.f_frsize) - kFileSystemReserve);
    };
    return p;
}

void setMediaProbe(MediaProbe probe) {
    const std::lock_guard<std::mutex> lock(probeMutex);
    currentProbe() = probe.removable && probe.freeBytes ? std::move(probe) : systemMediaProbe();
}

MediaProbe mediaProbe() {
    const std::lock_guard<std::mutex> lock(probeMutex);
    return currentProbe();
}

bool spanOntoMediaWanted(const Settings& s, const QString& path) {
    const bool policy = s.spanMultipleDisks == SpanPolicy::WhenRemovable ||
                        (s.spanMultipleDisks == SpanPolicy::Always && s.splitSize == 0);
    return policy && mediaProbe().removable(QFileInfo(path).absolutePath());
}

int16_t spanOntoMedia(const Settings& s, const QString& built, const QString& target, EventSink& sink,
                      qint64& bytesOutput) {
    const MediaProbe probe = mediaProbe();
    const QString folder = QFileInfo(target).absolutePath();
    Fd in;
    in.fd = ::open(QFile::encodeName(built).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        return ZipResult::CannotWriteArchive;
    const qint64 size = qint64(st.st_size);
    const mode_t mode = st.st_mode & 07777;
    bytesOutput = size;
    auto roomOf = [&](qint64 freeBytes) {
        if (freeBytes < 0)
            freeBytes = std::numeric_limits<qint64>::max(); // not known: as much as there is
        return s.splitSize > 0 ? std::min<qint64>(freeBytes, s.splitSize) : freeBytes;
    };
    std::vector<char> buffer(1 << 20);
    std::vector<WrittenPart> written;
    qint64 room = roomOf(probe.freeBytes(folder));
    if (size <= room) {
        // It fits the medium: one plain archive, as on a fixed drive.
        Layout whole;
        whole.size = size;
        whole.tailStart = size;
        return writePart(in.fd, whole, 0, size, false, target, mode, sink, buffer, written);
    }

    Layout l;
    const int16_t read = readLayout(in.fd, size, l);
    if (read != ZipResult::Success)
        return read;
    auto fail = [&](int16_t code) {
        removeReachable(written);
        return code;
    };
    std::vector<qint64> cuts;
    qint64 from = 0;
    qint64 total = 0;
    for (int disk = 0;; ++disk) {
        qint64 end = disk == 0 ? partEnd(l, from, room - 4) : from;
        if (disk == 0 && end == from)
            return ZipResult::DiskFull; // not even the first header fits the medium
        while (disk > 0 && end == from) {
            // The next medium: asked for until one is given that takes the next part.
            if (sink.aborted())
                return fail(ZipResult::Aborted);
            if (!sink.insertDisk(disk + 1))
                return fail(ZipResult::MissingDisk);
            if (holdsFiles(folder)) {
                const int action = sink.diskNotEmpty(disk + 1);
                if (action == 2)
                    continue;
                if (action != 1 && action != 3)
                    return fail(ZipResult::MissingDisk);
            }
            QDir().mkpath(folder);
            end = partEnd(l, from, roomOf(probe.freeBytes(folder)));
        }
        cuts.push_back(from);
        if (cuts.size() > size_t(kMaxDisks) || !rewrite(l, cuts))
            return fail(ZipResult::CannotWriteArchive);
        const bool last = end >= l.size;
        const QString path = segmentPath(target, disk, last ? disk + 1 : disk + 2);
        const int16_t put = writePart(in.fd, l, from, end, disk == 0, path, mode, sink, buffer, written);
        if (put != ZipResult::Success)
            return fail(put);
        total += end - from + (disk == 0 ? 4 : 0);
        if (last)
            break;
        from = end;
    }
    bytesOutput = total;
    return ZipResult::Success;
}

bool splitWanted(const Settings& s, const QString& /*path*/) {
    // Policies 1 with SplitSize 0 and 2 cut at the media's free space instead (spanOntoMedia).
    return s.spanMultipleDisks == SpanPolicy::Always && s.splitSize > 0;
}

QString segmentPath(const QString& archive, int disk, int disks) {
    if (disk == disks - 1)
        return archive;
    const int slash = int(archive.lastIndexOf(QLatin1Char('/')));
    const int dot = int(archive.lastIndexOf(QLatin1Char('.')));
    const QString base = dot > slash + 1 ? archive.left(dot) : archive;
    return base + QStringLiteral(".z%1").arg(disk + 1, 2, 10, QLatin1Char('0'));
}

int16_t cutArchive(const QString& path, qint64 partSize, const std::function<bool()>& aborted,
                   qint64& bytesOutput, const std::function<bool(int disk)>& failPart) {
    const std::string native = QFile::encodeName(path).toStdString();
    Fd in;
    in.fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        return ZipResult::CannotWriteArchive;
    bytesOutput = qint64(st.st_size);
    if (qint64(st.st_size) <= partSize)
        return ZipResult::Success; // one segment: a plain archive

    Layout l;
    const int16_t read = readLayout(in.fd, qint64(st.st_size), l);
    if (read != ZipResult::Success)
        return read;
    std::vector<qint64> cuts;
    if (!planCuts(l, partSize, cuts) || cuts.size() > size_t(kMaxDisks) || !rewrite(l, cuts))
        return ZipResult::CannotWriteArchive;
    const int disks = int(cuts.size());

    std::string leaf;
    Fd folder;
    folder.fd = tempfiles::openFolderOf(native, leaf);
    if (folder.fd < 0)
        return ZipResult::CannotWriteArchive;
    std::vector<std::unique_ptr<tempfiles::TempFile>> parts;
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (int d = 0; d < disks; ++d) {
        const std::string name =
            QFile::encodeName(QFileInfo(segmentPath(path, d, disks)).fileName()).toStdString();
        auto part = std::make_unique<tempfiles::TempFile>();
        if (!part->create(folder.fd, name, st.st_mode & 07777))
            return writeFailure();
        const int out = part->fd();
        parts.push_back(std::move(part));
        if (failPart && failPart(d)) {
            errno = EIO;
            return writeFailure();
        }
        if (d == 0) {
            unsigned char sig[4];
            put32(sig, kSplitSignature);
            if (!writeAll(out, reinterpret_cast<const char*>(sig), 4))
                return writeFailure();
            total += 4;
        }
        const qint64 to = d + 1 < disks ? cuts[size_t(d) + 1] : l.size;
        const int16_t copied = copyRange(in.fd, l, cuts[size_t(d)], to, out, aborted, buffer);
        if (copied != ZipResult::Success)
            return copied;
        total += to - cuts[size_t(d)];
    }
    if (aborted && aborted())
        return ZipResult::Aborted;
    // All complete: the segments go into place, the last one over the whole archive.
    for (int d = 0; d + 1 < disks; ++d) {
        if (!parts[size_t(d)]->commit(tempfiles::TempFile::Replace::Anything)) {
            const int16_t failure = writeFailure();
            for (int e = 0; e < d; ++e)
                ::unlinkat(folder.fd,
                           QFile::encodeName(QFileInfo(segmentPath(path, e, disks)).fileName()).constData(),
                           0);
            return failure;
        }
    }
    if (!parts.back()->commit(tempfiles::TempFile::Replace::SameFile, &st)) {
        const int16_t failure = parts.back()->conflict() ? ZipResult::ChangedMeanwhile : writeFailure();
        for (int e = 0; e + 1 < disks; ++e)
            ::unlinkat(folder.fd,
                       QFile::encodeName(QFileInfo(segmentPath(path, e, disks)).fileName()).constData(), 0);
        return failure;
    }
    bytesOutput = total;
    return ZipResult::Success;
}

int16_t splitArchive(const Settings& s, const QString& path, EventSink& sink, qint64& bytesOutput) {
    return cutArchive(
        path, s.splitSize, [&sink] { return sink.aborted(); }, bytesOutput);
}

} // namespace tarnwick::engine
