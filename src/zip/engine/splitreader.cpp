/*
 * Finds out whether a path names a multi-file archive and joins its files into one readable run of
 * bytes. splitKindOf judges by the end record, the name and the first bytes; openSplitView then
 * has a SplitViewBuilder gather the parts in order, since each part's base is the end of the one
 * before. For a split set the builder cuts the joined bytes at the central directory and puts a
 * rewritten directory in memory behind them; volumes keep their bytes as they are.
 * SplitView::readAt serves the finished view through a small table of open descriptors, which
 * const calls change without a lock, so reads of one view must not overlap.
 */
#include "zip/engine/splitreader.h"

#include "zip/engine/eventsink.h"
#include "zip/engine/lebytes.h"
#include "zip/engine/zipengine.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

constexpr quint32 kEndMagic = 0x06054b50;
constexpr quint32 kLocatorMagic = 0x07064b50;
constexpr quint32 kZip64EndMagic = 0x06064b50;
constexpr quint32 kCentralMagic = 0x02014b50;
// These count the fixed bytes of each record alone. The archive comment follows the 22, and name,
// extra fields and comment follow the 46.
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
// All ones in a field say that the real value stands in a ZIP64 record or field. A value equal to
// the limit therefore cannot be stored plainly either, which is why the tests against these
// constants use >=.
constexpr quint32 kAll32 = 0xffffffffu;
constexpr quint16 kAll16 = 0xffff;
// The most of a central directory read into memory (the directory of millions of entries).
constexpr quint64 kMaxDirectory = quint64(1) << 30;
constexpr size_t kOpenParts = 8;

using zipbytes::get16;
using zipbytes::get32;
using zipbytes::get64;
// Appends the low byte first and drops bits above 16: 0x12345 becomes the bytes 45 23.
void put16(std::vector<char>& out, quint64 v) {
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}
void put32(std::vector<char>& out, quint64 v) {
    put16(out, v & 0xffff);
    put16(out, (v >> 16) & 0xffff);
}
void put64(std::vector<char>& out, quint64 v) {
    put32(out, v & kAll32);
    put32(out, v >> 32);
}
// Overwrites two bytes in place, for patching a header already copied; the caller makes sure they
// exist.
void set16(char* p, quint16 v) {
    p[0] = char(v & 0xff);
    p[1] = char(v >> 8);
}
void set32(char* p, quint32 v) {
    set16(p, quint16(v & 0xffff));
    set16(p + 2, quint16(v >> 16));
}

// A part opened for reading: a regular file, followed through symbolic links; never blocks on a
// FIFO or device put in its place. -1 when there is none.
int openPart(const QString& path, quint64* size = nullptr) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Tested before opening, because merely opening a device can have an effect on it.
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // The path may name another file by the time it is opened, so the descriptor itself is tested
    // again, and the size comes from this second look.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (size)
        *size = quint64(st.st_size);
    // The descriptor now belongs to the caller, who has to close it.
    return fd;
}

// Opening is the test, so a file that exists but cannot be read counts as absent. `size` is set
// only when the result is true.
bool partExists(const QString& path, quint64& size) {
    const int fd = openPart(path, &size);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The end of a set: where its end record is and what it says.
struct EndRecords {
    quint64 endOffset = 0; // of the end record (22 bytes), in the bytes searched
    quint64 thisDisk = 0;
    quint64 directoryDisk = 0;
    quint64 entries = 0;
    quint64 directorySize = 0;
    quint64 directoryOffset = 0;
    bool zip64 = false;
    quint64 zip64Disk = 0; // where the ZIP64 end record is (from the locator)
    quint64 zip64Offset = 0;
    // Stays 0 without a locator, so it means something only when `zip64` is set.
    quint64 disks = 0; // the locator's count of disks
    QByteArray comment;
};

// The last end record in `tail` (the last bytes of a file that starts `tailStart` bytes in) whose
// comment fits, and the ZIP64 locator right before it.
bool findEnd(const QByteArray& tail, quint64 tailStart, EndRecords& out) {
    // Runs backwards, so the match nearest the end wins. With fewer than 22 bytes `at` starts
    // below 0 and nothing is found.
    for (qsizetype at = tail.size() - qsizetype(kEndSize); at >= 0; --at) {
        const char* e = tail.constData() + at;
        if (get32(e) != kEndMagic)
            continue;
        const qsizetype commentLength = get16(e + 20);
        // Skips signature bytes that merely happen to occur: in a tail of 100 bytes, a match at 70
        // with a comment length of 9 would need 70 + 22 + 9 = 101 bytes.
        if (at + qsizetype(kEndSize) + commentLength > tail.size())
            continue;
        out = EndRecords{};
        out.endOffset = tailStart + quint64(at);
        out.thisDisk = get16(e + 4);
        out.directoryDisk = get16(e + 6);
        // The total over all disks; the count for this disk alone is the field before it, at 8.
        out.entries = get16(e + 10);
        out.directorySize = get32(e + 12);
        out.directoryOffset = get32(e + 16);
        out.comment = tail.mid(at + qsizetype(kEndSize), commentLength);
        if (at >= qsizetype(kLocatorSize)) {
            const char* l = e - kLocatorSize;
            if (get32(l) == kLocatorMagic) {
                out.zip64 = true;
                out.zip64Disk = get32(l + 4);
                out.zip64Offset = get64(l + 8);
                out.disks = get32(l + 16);
            }
        }
        return true;
    }
    return false;
}

// The end records of the file at `path` (`size` bytes long), read from its last bytes; false when
// they cannot be read or none is there.
bool readEnd(const QString& path, quint64 size, EndRecords& end) {
    // Room for the longest comment, the end record and the locator before it: 65535 + 22 + 20 =
    // 65577 bytes. A shorter file is read whole.
    const quint64 tailLength = std::min<quint64>(size, 65535 + kEndSize + kLocatorSize);
    QByteArray tail(qsizetype(tailLength), '\0');
    const int fd = openPart(path);
    if (fd < 0)
        return false;
    // One call has to bring the whole tail. A file that has shrunk since `size` was taken gives
    // fewer bytes and counts as having no end record.
    const bool read =
        ::pread(fd, tail.data(), size_t(tailLength), off_t(size - tailLength)) == ssize_t(tailLength);
    ::close(fd);
    return read && findEnd(tail, size - tailLength, end);
}

// The values of a ZIP64 end record (56 bytes) replace those of the end record.
bool applyZip64End(const char* z, EndRecords& end) {
    // Tested before anything is assigned, so `end` keeps its values when the signature is wrong.
    if (get32(z) != kZip64EndMagic)
        return false;
    end.thisDisk = get32(z + 16);
    end.directoryDisk = get32(z + 20);
    end.entries = get64(z + 32);
    end.directorySize = get64(z + 40);
    end.directoryOffset = get64(z + 48);
    return true;
}

// One central directory record, its ZIP64 values filled in.
struct Record {
    // This pointer and the two views below point into the directory's buffer, so they hold only
    // while that buffer lives unchanged; `otherExtra` is a copy.
    const char* fixed = nullptr; // the 46 bytes
    QByteArrayView name;
    QByteArrayView comment;
    std::vector<char> otherExtra; // the extra fields but the ZIP64 one
    quint64 size = 0;
    quint64 compressedSize = 0;
    quint64 disk = 0;
    quint64 offset = 0;
};

// Calls `each` with every record of the directory `cd`; false when a record does not read (or `each`
// refuses it).
template <typename Each> bool forEachRecord(const std::vector<char>& cd, Each each) {
    size_t at = 0;
    while (at < cd.size()) {
        if (cd.size() - at < kCentralSize)
            return false;
        const char* r = cd.data() + at;
        if (get32(r) != kCentralMagic)
            return false;
        const size_t nameLength = get16(r + 28);
        const size_t extraLength = get16(r + 30);
        const size_t commentLength = get16(r + 32);
        // Compares against the bytes left instead of adding to `at`. The test above made sure that
        // at least 46 remain, so the subtraction cannot wrap.
        if (cd.size() - at - kCentralSize < nameLength + extraLength + commentLength)
            return false;
        Record rec;
        rec.fixed = r;
        rec.name = QByteArrayView(r + kCentralSize, qsizetype(nameLength));
        const char* extra = r + kCentralSize + nameLength;
        rec.comment = QByteArrayView(extra + extraLength, qsizetype(commentLength));
        rec.compressedSize = get32(r + 20);
        rec.size = get32(r + 24);
        rec.disk = get16(r + 34);
        rec.offset = get32(r + 42);
        // Noted before the values are replaced: the ZIP64 field holds only those values whose
        // fixed field is all ones, so these flags decide how its bytes are read.
        const bool wantSize = rec.size == kAll32;
        const bool wantCompressed = rec.compressedSize == kAll32;
        const bool wantOffset = rec.offset == kAll32;
        const bool wantDisk = rec.disk == kAll16;
        bool found = false;
        size_t e = 0;
        while (e < extraLength) {
            // Too short for an id and a length; the leftover bytes are kept unread.
            if (extraLength - e < 4) {
                rec.otherExtra.insert(rec.otherExtra.end(), extra + e, extra + extraLength);
                break;
            }
            const quint16 id = get16(extra + e);
            const size_t length = get16(extra + e + 2);
            if (extraLength - e - 4 < length) {
                // Kept as it is: libzip judges a malformed field.
                rec.otherExtra.insert(rec.otherExtra.end(), extra + e, extra + extraLength);
                break;
            }
            // Only the first field with id 1 is decoded; a further one is kept along with the
            // other fields.
            if (id == 1 && !found) {
                found = true;
                const char* p = extra + e + 4;
                size_t left = length;
                // Takes the next value from the field if it is wanted, else leaves the position
                // alone. With size and offset wanted and 16 bytes there, the first 8 are the size
                // and the next 8 the offset, while the compressed size keeps its 32-bit value. The
                // calls below must keep this order.
                auto take = [&](bool want, quint64& value, size_t width) {
                    if (!want)
                        return true;
                    if (left < width)
                        return false;
                    value = width == 8 ? get64(p) : get32(p);
                    p += width;
                    left -= width;
                    return true;
                };
                if (!take(wantSize, rec.size, 8) || !take(wantCompressed, rec.compressedSize, 8) ||
                    !take(wantOffset, rec.offset, 8) || !take(wantDisk, rec.disk, 4))
                    return false;
            } else {
                rec.otherExtra.insert(rec.otherExtra.end(), extra + e, extra + e + 4 + length);
            }
            e += 4 + length;
        }
        // All ones without a ZIP64 field leave the real value unknown, so the record is refused.
        if ((wantSize || wantCompressed || wantOffset || wantDisk) && !found)
            return false;
        if (!each(rec))
            return false;
        at += kCentralSize + nameLength + extraLength + commentLength;
    }
    return true;
}

// "name.zip" -> "name.z01"; the letter case of the extension's "z" follows the named part's.
QString splitPartName(const QString& last, quint64 disk, bool upper) {
    QString stem = last;
    const qsizetype dot = last.lastIndexOf(u'.');
    // A dot in a folder's name is not an extension: "a.b/name" keeps its whole length and gives
    // "a.b/name.z01".
    if (dot > 0 && dot > last.lastIndexOf(u'/'))
        stem = last.left(dot);
    // Two digits are the least, not the most: disk 7 gives ".z07" and disk 123 gives ".z123".
    return stem + (upper ? QStringLiteral(".Z") : QStringLiteral(".z")) +
           QStringLiteral("%1").arg(disk, 2, 10, QLatin1Char('0'));
}

// "name.zip.001" -> "name.zip." and 3 digits; false for another name.
bool volumeStem(const QString& path, QString& stem, int& digits) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // Refuses a path without a dot and one with nothing between the last slash and the dot, such
    // as "dir/.001".
    if (dot <= path.lastIndexOf(u'/') + 1)
        return false;
    const QString number = path.mid(dot + 1);
    if (number.size() < 3 || number.toULongLong() != 1)
        return false;
    // The conversion above ignores surrounding spaces, so "  1" would pass it. isDigit in turn
    // accepts digits of other scripts, hence the upper limit.
    for (QChar c : number)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    stem = path.left(dot + 1);
    digits = int(number.size());
    return true;
}

// Pads to the width of the first volume's number, so "name.zip.0001" leads to "name.zip.0002". A
// longer number is not shortened: 1000 at three digits is "1000".
QString volumeName(const QString& stem, int digits, quint64 number) {
    return stem + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

// Gives exactly `length` bytes or an empty array, so a file shorter than that compares unequal to
// a signature.
QByteArray fileHead(const QString& path, int length) {
    QByteArray head(length, '\0');
    const int fd = openPart(path);
    if (fd < 0)
        return {};
    const ssize_t n = ::pread(fd, head.data(), size_t(length), 0);
    ::close(fd);
    return n == length ? head : QByteArray();
}

} // namespace

// Reads the 16-bit count of the end record and does not follow the locator, so the result is at
// most 65535.
qint64 splitArchiveEntryCount(const QString& path) {
    quint64 size = 0;
    const int fd = openPart(path, &size);
    if (fd < 0)
        return 0;
    ::close(fd);
    EndRecords end;
    return readEnd(path, size, end) ? qint64(end.entries) : 0;
}

SplitKind splitKindOf(const QString& path) {
    quint64 lastSize = 0;
    const int fd = openPart(path, &lastSize);
    if (fd < 0)
        return SplitKind::None;
    ::close(fd);
    EndRecords end;
    const bool hasEnd = readEnd(path, lastSize, end);
    // A first volume: an archive's start, and the rest beside it (or its end record missing).
    QString stem;
    int digits = 0;
    quint64 size = 0;
    // "a.zip.001" with an end record of its own and no "a.zip.002" is not taken as a volume here
    // and goes on to the disk number test. Without an end record it passes even when the second
    // volume is absent, so that the builder can ask for it.
    if (volumeStem(path, stem, digits) && (!hasEnd || partExists(volumeName(stem, digits, 2), size))) {
        const QByteArray head = fileHead(path, 4);
        if (head == QByteArray("PK\x03\x04", 4))
            return SplitKind::Volumes;
    }
    if (!hasEnd)
        return SplitKind::None;
    // 0xffff only points to the ZIP64 values, so it proves nothing by itself; the locator's count
    // of disks decides then.
    const bool split = (end.thisDisk > 0 && end.thisDisk != kAll16) ||
                       (end.directoryDisk > 0 && end.directoryDisk != kAll16) || (end.zip64 && end.disks > 1);
    return split ? SplitKind::Split : SplitKind::None;
}

SplitView::~SplitView() {
    for (const Open& o : m_open)
        if (o.fd >= 0)
            ::close(o.fd);
}

// The last part whose base is not beyond `offset`. With bases 0, 100 and 250, offset 99 gives 0
// and 100 gives 1. An empty part shares its base with the next one and is passed over. An offset
// past the end gives the last part, and -1 comes back only when there are no parts.
int SplitView::partAt(quint64 offset) const {
    auto it = std::upper_bound(m_parts.begin(), m_parts.end(), offset,
                               [](quint64 at, const Part& p) { return at < p.base; });
    return int(it - m_parts.begin()) - 1;
}

// The descriptor stays the view's own: callers must not close it, nor keep it past the next call,
// which may close it to make room.
int SplitView::descriptorOf(int part) const {
    for (const Open& o : m_open)
        if (o.part == part)
            return o.fd;
    const int fd = openPart(m_parts[size_t(part)].path);
    if (fd < 0)
        return -1;
    if (m_open.size() < kOpenParts) {
        m_open.push_back({part, fd});
    } else {
        // Slots are replaced in turn, however recently they were used: the ninth part takes slot
        // 0, the tenth slot 1. The new file is already open here, so a failed open leaves the
        // table as it was.
        Open& slot = m_open[m_nextSlot];
        m_nextSlot = (m_nextSlot + 1) % kOpenParts;
        ::close(slot.fd);
        slot = {part, fd};
    }
    return fd;
}

qint64 SplitView::readAt(quint64 offset, void* data, size_t length) const {
    auto* out = static_cast<char*>(data);
    size_t done = 0;
    while (done < length && offset + done < m_cut) {
        const quint64 at = offset + done;
        const int index = partAt(at);
        if (index < 0)
            return -1;
        const Part& p = m_parts[size_t(index)];
        // A part may reach beyond the cut, and its bytes from there on must stay hidden. With a
        // part at 100 of 50 bytes and the cut at 120, a read of 40 at 110 takes 10 from the part
        // and the rest from the tail.
        const quint64 partEnd = std::min(p.base + p.size, m_cut);
        const size_t want = size_t(std::min<quint64>(length - done, partEnd - at));
        const int fd = descriptorOf(index);
        if (fd < 0)
            return -1;
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(fd, out + done + got, want - got, off_t(at - p.base + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1; // the part is shorter than it was
            got += size_t(n);
        }
        done += want;
    }
    // Also reached by a read that began in the parts. For volumes the tail is empty, so such a
    // read simply ends short.
    if (done < length && offset + done >= m_cut) {
        const quint64 inTail = offset + done - m_cut;
        if (inTail < m_tail.size()) {
            const size_t n = size_t(std::min<quint64>(length - done, m_tail.size() - inTail));
            std::memcpy(out + done, m_tail.data() + inTail, n);
            done += n;
        }
    }
    return qint64(done);
}

// Part 1 is the answer when no disk is recorded, as after volumes() could not read the directory.
int SplitView::diskOfEntry(quint64 index) const {
    return index < m_entryDisks.size() ? m_entryDisks[size_t(index)] : 1;
}

// Good for one run of split() or volumes(): both append to the same `m_view` and then share it
// through `out`, so a second run would alter a view already given away.
class SplitViewBuilder {
public:
    SplitViewBuilder(const QString& path, EventSink* sink) : m_path(path), m_sink(sink) {}

    int16_t split(std::shared_ptr<const SplitView>& out);
    int16_t volumes(std::shared_ptr<const SplitView>& out);

private:
    // Waits for `path` to be there as disk `disk` (1-based) asks: 0 and its size, or the code.
    int16_t require(const QString& path, const QString& alternative, int disk, QString& found, quint64& size);
    void addPart(const QString& path, quint64 size) {
        const quint64 base =
            m_view->m_parts.empty() ? 0 : m_view->m_parts.back().base + m_view->m_parts.back().size;
        m_view->m_parts.push_back({path, base, size});
        // The cut moves along with each part, so readAt can already reach all the bytes gathered
        // so far.
        m_view->m_cut = base + size;
    }
    bool readExactly(quint64 offset, void* data, size_t length) {
        return m_view->readAt(offset, data, length) == qint64(length);
    }
    bool readDirectory(quint64 offset, quint64 size, std::vector<char>& cd) {
        // The size comes from the archive, so it is limited before memory is set aside for it.
        if (size > kMaxDirectory)
            return false;
        cd.resize(size_t(size));
        return readExactly(offset, cd.data(), cd.size());
    }

    QString m_path;
    EventSink* m_sink;
    std::shared_ptr<SplitView> m_view = std::make_shared<SplitView>();
};

int16_t SplitViewBuilder::require(const QString& path, const QString& alternative, int disk, QString& found,
                                  quint64& size) {
    for (;;) {
        if (partExists(path, size)) {
            found = path;
            return ZipResult::Success;
        }
        if (!alternative.isEmpty() && partExists(alternative, size)) {
            found = alternative;
            return ZipResult::Success;
        }
        if (m_sink && m_sink->aborted())
            return ZipResult::Aborted;
        // A true answer is not taken as proof: both names are tried again, and the question is
        // repeated until a file is there or the answer is no.
        if (!m_sink || !m_sink->insertDisk(disk))
            return ZipResult::MissingDisk;
    }
}

// The parts have to be gathered first, since every offset in the records is turned into a joined
// one through their bases. The view keeps its full length until the new tail is complete, because
// the old records are read through it.
int16_t SplitViewBuilder::split(std::shared_ptr<const SplitView>& out) {
    quint64 lastSize = 0;
    QString lastPath;
    // The named part itself: 0 asks for "the last disk".
    if (const int16_t r = require(m_path, QString(), 0, lastPath, lastSize))
        return r;
    EndRecords end;
    if (!readEnd(m_path, lastSize, end))
        return ZipResult::ArchiveDamaged;
    // Disks count from 0 and the end record lies on the last one, so a number of 2 means three
    // parts.
    quint64 disks = end.zip64 ? end.disks : end.thisDisk + 1;
    if (!end.zip64 && end.thisDisk == kAll16)
        return ZipResult::ArchiveDamaged;
    if (disks == 0)
        return ZipResult::ArchiveDamaged;
    const bool upper = m_path.endsWith(QStringLiteral(".ZIP"));
    // Leaves out the last part, which is the named file itself: three disks ask for ".z01" and
    // ".z02" only.
    for (quint64 disk = 0; disk + 1 < disks; ++disk) {
        QString found;
        quint64 size = 0;
        if (const int16_t r =
                require(splitPartName(m_path, disk + 1, upper), splitPartName(m_path, disk + 1, !upper),
                        int(std::min<quint64>(disk + 1, 0x7fffffff)), found, size))
            return r;
        addPart(found, size);
    }
    addPart(m_path, lastSize);
    const std::vector<SplitView::Part>& parts = m_view->m_parts;
    const quint64 lastBase = parts.back().base;
    quint64 endsAt = lastBase + end.endOffset; // where the end records start
    if (end.zip64) {
        // The disk number comes from the archive and serves as an index, so it is checked first.
        if (end.zip64Disk >= disks || end.zip64Offset > parts[size_t(end.zip64Disk)].size)
            return ZipResult::ArchiveDamaged;
        const quint64 at = parts[size_t(end.zip64Disk)].base + end.zip64Offset;
        char z[kZip64EndSize];
        // applyZip64End replaces the directory's disk, offset and size in `end`, so this has to
        // come before the checks below that use them.
        if (at > endsAt || !readExactly(at, z, sizeof z) || !applyZip64End(z, end))
            return ZipResult::ArchiveDamaged;
        endsAt = at;
    }
    if (end.directoryDisk >= disks || end.directoryOffset > parts[size_t(end.directoryDisk)].size)
        return ZipResult::ArchiveDamaged;
    const quint64 cdStart = parts[size_t(end.directoryDisk)].base + end.directoryOffset;
    // The directory must end before the end records. The first test keeps the subtraction from
    // wrapping: with 900 and 1000, at most 100 bytes are allowed.
    if (cdStart > endsAt || end.directorySize > endsAt - cdStart)
        return ZipResult::ArchiveDamaged;
    std::vector<char> cd;
    if (!readDirectory(cdStart, end.directorySize, cd))
        return ZipResult::ArchiveDamaged;

    // The directory again, each entry's place now one offset into the joined parts.
    std::vector<char> tailOut;
    tailOut.reserve(cd.size() + 256);
    quint64 count = 0;
    const bool read = forEachRecord(cd, [&](const Record& r) {
        if (r.disk >= disks || r.offset >= parts[size_t(r.disk)].size)
            return false;
        const quint64 local = parts[size_t(r.disk)].base + r.offset;
        // A local header must lie before the cut, because from there on the view shows the new
        // tail instead of the parts.
        if (local >= cdStart)
            return false;
        // The ZIP64 field is built anew. Sizes go in where the copied header still has all ones;
        // the offset goes in only if the joined one needs it. An entry may gain the field this
        // way: base 0xfffffff0 plus offset 0x20 is 0x100000010, too large for 32 bits.
        std::vector<char> zip64;
        if (get32(r.fixed + 24) == kAll32)
            put64(zip64, r.size);
        if (get32(r.fixed + 20) == kAll32)
            put64(zip64, r.compressedSize);
        if (local >= kAll32)
            put64(zip64, local);
        const size_t extraLength = r.otherExtra.size() + (zip64.empty() ? 0 : 4 + zip64.size());
        // The header states this length in 16 bits, so a longer extra area cannot be written.
        if (extraLength > 0xffff)
            return false;
        // An index, not a pointer, since each insert may move the buffer.
        const size_t at = tailOut.size();
        tailOut.insert(tailOut.end(), r.fixed, r.fixed + kCentralSize);
        set16(tailOut.data() + at + 30, quint16(extraLength));
        set16(tailOut.data() + at + 34, 0);
        set32(tailOut.data() + at + 42, local >= kAll32 ? kAll32 : quint32(local));
        tailOut.insert(tailOut.end(), r.name.begin(), r.name.end());
        if (!zip64.empty()) {
            put16(tailOut, 1);
            put16(tailOut, zip64.size());
            tailOut.insert(tailOut.end(), zip64.begin(), zip64.end());
        }
        tailOut.insert(tailOut.end(), r.otherExtra.begin(), r.otherExtra.end());
        tailOut.insert(tailOut.end(), r.comment.begin(), r.comment.end());
        // Added in step with the records written, so an index into the new directory finds its
        // disk here.
        m_view->m_entryDisks.push_back(int(r.disk + 1));
        ++count;
        return true;
    });
    // Without ZIP64 the stated count has only 16 bits, so it is compared modulo 65536: 70000
    // records match a stated 4464. A ZIP64 count must match exactly.
    if (!read || (count != end.entries && (end.zip64 || count % 0x10000 != end.entries)))
        return ZipResult::ArchiveDamaged;

    const quint64 cdSize = tailOut.size();
    const quint64 zip64EndAt = cdStart + cdSize;
    if (count >= kAll16 || cdSize >= kAll32 || cdStart >= kAll32) {
        put32(tailOut, kZip64EndMagic);
        // The size field leaves out the signature and itself, 4 + 8 bytes, and so holds 44.
        put64(tailOut, kZip64EndSize - 12);
        put16(tailOut, 45);
        put16(tailOut, 45);
        put32(tailOut, 0);
        put32(tailOut, 0);
        // Entries on this disk and in total, the same number because the view is a single disk.
        put64(tailOut, count);
        put64(tailOut, count);
        put64(tailOut, cdSize);
        put64(tailOut, cdStart);
        put32(tailOut, kLocatorMagic);
        put32(tailOut, 0);
        put64(tailOut, zip64EndAt);
        put32(tailOut, 1);
    }
    put32(tailOut, kEndMagic);
    put16(tailOut, 0);
    put16(tailOut, 0);
    // Capping yields all ones exactly when the value reaches its limit, and in that case the ZIP64
    // records were written above.
    put16(tailOut, std::min<quint64>(count, kAll16));
    put16(tailOut, std::min<quint64>(count, kAll16));
    put32(tailOut, std::min<quint64>(cdSize, kAll32));
    put32(tailOut, std::min<quint64>(cdStart, kAll32));
    put16(tailOut, quint64(end.comment.size()));
    tailOut.insert(tailOut.end(), end.comment.begin(), end.comment.end());
    // Set last: reads past the cut would now meet the new tail rather than the original records.
    m_view->m_cut = cdStart;
    m_view->m_tail = std::move(tailOut);
    QFileInfo info(m_path);
    m_view->m_modified = info.lastModified().toSecsSinceEpoch();
    out = m_view;
    return ZipResult::Success;
}

// Volumes found stay in the view between rounds, and the next number follows from how many there
// are: with two volumes and no end record, 3 is asked for. When that file is still not there, the
// same number is asked for again.
int16_t SplitViewBuilder::volumes(std::shared_ptr<const SplitView>& out) {
    QString stem;
    int digits = 0;
    if (!volumeStem(m_path, stem, digits))
        return ZipResult::ArchiveDamaged;
    EndRecords end;
    for (;;) {
        // Every volume there is, in order.
        for (;;) {
            quint64 size = 0;
            const QString next = volumeName(stem, digits, m_view->m_parts.size() + 1);
            if (!partExists(next, size))
                break;
            addPart(next, size);
        }
        const quint64 total = m_view->m_cut;
        const quint64 tailLength = std::min<quint64>(total, 65535 + kEndSize + kLocatorSize);
        QByteArray tail(qsizetype(tailLength), '\0');
        // Read through the joined bytes, so an end record cut across two volumes is found too.
        if (!readExactly(total - tailLength, tail.data(), size_t(tailLength)))
            return ZipResult::ArchiveDamaged;
        // The last volume holds the end record: without one, volumes are missing at the end.
        if (findEnd(tail, total - tailLength, end))
            break;
        const quint64 wanted = m_view->m_parts.size() + 1;
        if (m_sink && m_sink->aborted())
            return ZipResult::Aborted;
        if (!m_sink || wanted > 0x7fffffff || !m_sink->insertDisk(int(wanted)))
            return ZipResult::MissingDisk;
    }
    // The volume of each entry's local header, for the listing; libzip judges the rest.
    bool known = true;
    // A failure from here on does not fail the opening; it only leaves the list of entry disks
    // empty.
    if (end.zip64) {
        char z[kZip64EndSize];
        known = end.zip64Offset <= end.endOffset && readExactly(end.zip64Offset, z, sizeof z) &&
                applyZip64End(z, end);
    }
    std::vector<char> cd;
    if (known && end.directoryOffset <= end.endOffset &&
        readDirectory(end.directoryOffset, std::min(end.directorySize, end.endOffset - end.directoryOffset),
                      cd)) {
        // Filled aside and moved over only when the whole directory reads, so a partial list never
        // reaches the view.
        std::vector<int> disks;
        if (forEachRecord(cd, [&](const Record& r) {
                disks.push_back(m_view->partAt(r.offset) + 1);
                return true;
            }))
            m_view->m_entryDisks = std::move(disks);
    }
    QFileInfo info(m_path);
    m_view->m_modified = info.lastModified().toSecsSinceEpoch();
    out = m_view;
    return ZipResult::Success;
}

int16_t openSplitView(const QString& path, SplitKind kind, EventSink* sink,
                      std::shared_ptr<const SplitView>& out) {
    // `out` stays null on failure, since the builder sets it only at success; a half-built view
    // goes with the builder, and its destructor closes the descriptors.
    out.reset();
    SplitViewBuilder builder(path, sink);
    switch (kind) {
    case SplitKind::Split:
        return builder.split(out);
    case SplitKind::Volumes:
        return builder.volumes(out);
    case SplitKind::None:
        break;
    }
    return ZipResult::InternalError;
}

} // namespace tarnwick::engine
