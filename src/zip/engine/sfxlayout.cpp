/*
 * Works out where the ZIP proper starts in a file that may have bytes in front of it, and writes
 * the archive out again behind another prefix. readLayout finds the end records in the tail of the
 * file, counts back from them to the directory, and fills a Layout. shift then edits the directory
 * and end records held in that Layout, after which writePrefixedArchive writes prefix, entry data,
 * directory and tail to a temporary file and commits it. WorkingCopy keeps the prefix of such an
 * archive while a second file is changed, and finish() joins the two through the same path.
 */
#include "zip/engine/sfxlayout.h"

#include "zip/engine/zipengine.h"

#include "platform/tempfiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

// Little-endian, so it starts at the highest byte: 34 12 gives 0x1234. The uchar cast keeps bytes
// above 0x7f from being sign-extended over the rest. The caller must keep `at + bytes` inside the
// array.
quint64 rd(const QByteArray& b, qsizetype at, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}

// Overwrites in place, so the array keeps its length and positions taken earlier stay valid; bits
// above `bytes` bytes are dropped.
void wr(QByteArray& b, qsizetype at, quint64 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

void append(QByteArray& b, quint64 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// Calls `at` with the position of the 8-byte local header offset in each Zip64 extra field of the
// central entry at `p` (its stored offset is 0xffffffff). The field holds the sizes first, but only
// those that are 0xffffffff in the entry itself.
template <typename At>
void forEachZip64Offset(const QByteArray& cd, qsizetype p, int nameLen, int extraLen, At at) {
    qsizetype e = p + 46 + nameLen;
    const qsizetype end = e + extraLen;
    while (e + 4 <= end) {
        const int id = int(rd(cd, e, 2));
        const int len = int(rd(cd, e + 2, 2));
        if (id == 1) {
            qsizetype q = e + 4;
            // Offsets 24 and 20 of the entry are the uncompressed and compressed sizes. With both
            // marked, the local offset starts 16 bytes into the field's data, which must then be
            // at least 24 bytes long; a shorter field is passed over.
            if (rd(cd, p + 24, 4) == 0xffffffffu)
                q += 8;
            if (rd(cd, p + 20, 4) == 0xffffffffu)
                q += 8;
            if (q + 8 <= e + 4 + len)
                at(q);
        }
        e += 4 + len;
    }
}

// Positions count from the start of the file as it was read, and -1 means the record was not
// found. shift() changes only `cd` and `tail`, never the positions.
struct Layout {
    qint64 eocdPos = -1;
    qint64 zip64EocdPos = -1;
    qint64 zip64LocatorPos = -1;
    qint64 cdStart = 0; // actual position in the file
    qint64 cdSize = 0;
    qint64 bias = 0; // actual position - stored offset
    qint64 firstLocal = 0;
    QByteArray cd;
    QByteArray tail; // zip64 end record, locator and end record as read
    qint64 tailStart = 0;
};

bool readLayout(QFile& f, Layout& l) {
    const qint64 size = f.size();
    // The end record lies at most this far from the end: a comment of up to 65535 bytes, the
    // 22-byte record, the 20-byte locator and the 56-byte Zip64 record.
    const qint64 tailLen = std::min<qint64>(size, 65535 + 22 + 20 + 56);
    if (!f.seek(size - tailLen))
        return false;
    const QByteArray tail = f.read(tailLen);
    qsizetype at = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    while (at >= 0 && at + 22 > tail.size())
        at = tail.lastIndexOf(QByteArray("PK\x05\x06", 4), at - 1);
    if (at < 0)
        return false;
    l.eocdPos = size - tailLen + at;
    qint64 cdSize = qint64(rd(tail, at + 12, 4));
    qint64 cdOffset = qint64(rd(tail, at + 16, 4));
    qint64 endOfCd = l.eocdPos;
    if (at >= 20 && tail.mid(at - 20, 4) == QByteArray("PK\x06\x07", 4)) {
        l.zip64LocatorPos = l.eocdPos - 20;
        const qint64 stored64 = qint64(rd(tail, at - 20 + 8, 8));
        // The zip64 end record sits right before the locator.
        QByteArray rec;
        const qint64 guess = l.zip64LocatorPos - 56;
        if (guess >= 0 && f.seek(guess)) {
            rec = f.read(56);
            if (rec.size() == 56 && rec.left(4) == QByteArray("PK\x06\x06", 4)) {
                l.zip64EocdPos = guess;
                cdSize = qint64(rd(rec, 40, 8));
                cdOffset = qint64(rd(rec, 48, 8));
                // The directory ends where the Zip64 record begins, not at the ordinary end
                // record.
                endOfCd = guess;
            }
        }
        (void)stored64;
    }
    l.cdSize = cdSize;
    // Counted back from the end records instead of taken from the stored offset, which is off when
    // a prefix was added without adjusting it. With the directory really at 51000 and 50000
    // stored, the bias is 1000.
    l.cdStart = endOfCd - cdSize;
    if (l.cdStart < 0)
        return false;
    l.bias = l.cdStart - cdOffset;
    if (!f.seek(l.cdStart))
        return false;
    l.cd = f.read(cdSize);
    if (l.cd.size() != cdSize)
        return false;
    l.tailStart = endOfCd;
    if (!f.seek(endOfCd))
        return false;
    l.tail = f.read(size - endOfCd);
    // The first local header: the smallest offset of the directory.
    qint64 first = l.cdStart;
    // Directory order need not be file order, so each entry is looked at. With no entries `first`
    // stays at the directory, and everything before it counts as prefix.
    qsizetype p = 0;
    while (p + 46 <= l.cd.size() && rd(l.cd, p, 4) == 0x02014b50) {
        const int nameLen = int(rd(l.cd, p + 28, 2));
        const int extraLen = int(rd(l.cd, p + 30, 2));
        const int commentLen = int(rd(l.cd, p + 32, 2));
        qint64 offset = qint64(rd(l.cd, p + 42, 4));
        if (offset == 0xffffffffLL) {
            forEachZip64Offset(l.cd, p, nameLen, extraLen,
                               [&](qsizetype q) { offset = qint64(rd(l.cd, q, 8)); });
        }
        first = std::min(first, offset + l.bias);
        p += 46 + nameLen + extraLen + commentLen;
    }
    l.firstLocal = std::max<qint64>(first, 0);
    return true;
}

// Rewrites every offset of the directory and the end records by `delta`.
bool shift(Layout& l, qint64 delta) {
    qsizetype p = 0;
    while (p + 46 <= l.cd.size() && rd(l.cd, p, 4) == 0x02014b50) {
        const int nameLen = int(rd(l.cd, p + 28, 2));
        const int extraLen = int(rd(l.cd, p + 30, 2));
        const int commentLen = int(rd(l.cd, p + 32, 2));
        // 0xffffffff is not an offset but the mark that the real one is in the Zip64 extra field.
        const quint64 stored = rd(l.cd, p + 42, 4);
        if (stored == 0xffffffffu) {
            forEachZip64Offset(l.cd, p, nameLen, extraLen, [&](qsizetype q) {
                // Unsigned addition wraps, so a negative shift comes out right as well.
                wr(l.cd, q, rd(l.cd, q, 8) + quint64(l.bias + delta), 8);
            });
        } else {
            // Adding the bias gives the actual position, and delta moves it. With 3000 bytes in
            // front replaced by 5000, a first entry stored as 0 (bias 3000) or as 3000 (bias 0)
            // becomes 5000 either way.
            const qint64 moved = qint64(stored) + l.bias + delta;
            // An entry without the mark has only these four bytes for its offset, and 0xffffffff
            // itself is reserved, so a larger result cannot be stored.
            if (moved < 0 || moved >= 0xffffffffLL)
                return false;
            wr(l.cd, p + 42, quint64(moved), 4);
        }
        p += 46 + nameLen + extraLen + commentLen;
    }
    const qint64 newCd = l.cdStart + delta;
    // Position of the ordinary end record in the tail: 0, or 76 behind a Zip64 record and its
    // locator.
    qsizetype t = 0;
    if (l.zip64EocdPos >= 0) {
        wr(l.tail, 48, quint64(newCd), 8);
        t = 56;
        // locator: offset of the zip64 end record
        wr(l.tail, t + 8, quint64(l.zip64EocdPos + delta), 8);
        t += 20;
    }
    if (t + 22 > l.tail.size())
        return false;
    // A marked field stays as it is, since the Zip64 record carries the offset.
    if (rd(l.tail, t + 16, 4) != 0xffffffffu) {
        if (newCd >= 0xffffffffLL)
            return false;
        wr(l.tail, t + 16, quint64(newCd), 4);
    }
    return true;
}

// Copies the file at `path` into the open file `to`.
bool copyFile(const QString& path, int to) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer;
    while (!(buffer = in.read(1 << 20)).isEmpty()) {
        const char* p = buffer.constData();
        qsizetype left = buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(to, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
    }
    // An empty read ends the loop both at the end of the file and on an error; only this tells
    // them apart.
    return in.error() == QFileDevice::NoError;
}

} // namespace

qint64 archivePrefixLength(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    Layout l;
    if (!readLayout(f, l))
        return -1;
    // readLayout clamps this to 0 or more, so -1 can only mean failure.
    return l.firstLocal;
}

int16_t writePrefixedArchive(const QByteArray& prefix, const QString& archivePath, const QString& destination,
                             EventSink& sink, bool runnable) {
    QFile in(archivePath);
    if (!in.open(QIODevice::ReadOnly))
        return ZipResult::ArchiveNotFound;
    Layout l;
    if (!readLayout(in, l))
        return ZipResult::ArchiveDamaged;
    // Negative when the new prefix is shorter than the old one.
    const qint64 delta = qint64(prefix.size()) - l.firstLocal;
    if (!shift(l, delta))
        return ZipResult::ArchiveDamaged;
    // Written beside the destination under a temporary name of ours, and put in place durably.
    const std::string target = tempfiles::resolveLinks(QFile::encodeName(destination).toStdString());
    std::string leaf;
    const int dirFd = tempfiles::openFolderOf(target, leaf);
    if (dirFd < 0)
        return ZipResult::CannotWriteFile;
    // A file that is replaced keeps its permissions.
    struct stat old {};
    mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 0777) : tempfiles::newFileMode();
    // Each read bit is copied to the execute bit of the same class: 0640 becomes 0750.
    if (runnable)
        mode |= (mode & 0444) >> 2;
    tempfiles::TempFile out;
    const bool created = out.create(dirFd, leaf, mode);
    ::close(dirFd);
    if (!created)
        return errno == ENOSPC ? ZipResult::DiskFull : ZipResult::CannotWriteFile;
    // Takes the error by value, so whatever discard() does to errno cannot change the result. An
    // exhausted quota counts as a full disk.
    auto failed = [&](int error) {
        out.discard();
        return error == ENOSPC || error == EDQUOT ? ZipResult::DiskFull : ZipResult::CannotWriteFile;
    };
    auto put = [&](const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t n = ::write(out.fd(), data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno, so one is supplied for failed() to report.
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    };
    if (!put(prefix.constData(), prefix.size()))
        return failed(errno);
    if (!in.seek(l.firstLocal))
        return ZipResult::ArchiveDamaged;
    qint64 left = l.cdStart - l.firstLocal;
    QByteArray buffer;
    while (left > 0) {
        // Asked once per chunk of at most 1 MiB; after the entry data the operation is no longer
        // interrupted.
        if (sink.aborted())
            return ZipResult::Aborted;
        buffer = in.read(std::min<qint64>(left, 1 << 20));
        if (buffer.isEmpty())
            return ZipResult::ArchiveDamaged;
        if (!put(buffer.constData(), buffer.size()))
            return failed(errno);
        left -= buffer.size();
    }
    // The directory ends exactly where the tail starts, so the two together are the rest of the
    // file, archive comment included.
    if (!put(l.cd.constData(), l.cd.size()) || !put(l.tail.constData(), l.tail.size()))
        return failed(errno);
    if (!out.commit(tempfiles::TempFile::Replace::Anything))
        return failed(errno);
    return ZipResult::Success;
}

// A null text gets no record, while an empty one does; the others keep their list index. Message 1
// "Hi" is stored as 01 01, 02 00 00 00, then the two letters. The default folder is written even
// when empty, so the count is at least 1.
QByteArray sfxConfigBlock(qint64 moduleLength, const QStringList& messages, const QStringList& strings,
                          const QString& defaultFolder) {
    QByteArray block("TWSFXCFG");
    QByteArray records;
    int count = 0;
    auto record = [&](int kind, int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        append(records, quint64(kind), 1);
        append(records, quint64(index), 1);
        append(records, quint64(utf8.size()), 4);
        records += utf8;
        ++count;
    };
    for (int i = 0; i < messages.size(); ++i)
        if (!messages[i].isNull())
            record(1, i, messages[i]);
    for (int i = 0; i < strings.size(); ++i)
        if (!strings[i].isNull())
            record(2, i, strings[i]);
    record(3, 0, defaultFolder);
    // The count goes in front of the records but is known only now, which is why they are gathered
    // separately.
    append(block, quint64(count), 4);
    block += records;
    append(block, quint64(moduleLength), 8);
    block += "TWSFXEND";
    return block;
}

// With no prefix (0) or an unreadable layout (-1) the work is done on the archive itself. Callers
// must check ok() before using path().
WorkingCopy::WorkingCopy(const QString& archive, qint64 prefixLength) : m_archive(archive), m_work(archive) {
    if (prefixLength <= 0)
        return;
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly)) {
        m_ok = false;
        return;
    }
    m_prefix = f.read(prefixLength);
    f.close();
    // Beside the archive under a temporary name of ours: a hard link shares the archive's file,
    // which the change holds locked; where links cannot be made, a copy that is locked on its own,
    // so that no cleaner takes it while it is used.
    const QFileInfo info(archive);
    const std::string leaf = QFile::encodeName(info.fileName()).toStdString();
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const std::string name = tempfiles::tempName(leaf);
    m_work = folder + QFile::decodeName(QByteArray::fromStdString(name));
    if (::link(QFile::encodeName(archive).constData(), QFile::encodeName(m_work).constData()) == 0)
        return;
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_ok = dirFd >= 0 && m_copy.create(dirFd, leaf, 0600) && copyFile(archive, m_copy.fd());
    if (dirFd >= 0)
        ::close(dirFd);
    // create() chose its own name, so the path is taken from it. On failure the path falls back to
    // the archive, which keeps the destructor from removing anything.
    m_work = m_ok ? folder + QFile::decodeName(QByteArray::fromStdString(m_copy.name())) : m_archive;
}

WorkingCopy::~WorkingCopy() {
    // Without this test a plain archive would delete itself here. The working copy goes even after
    // finish(), which only reads it.
    if (m_work != m_archive)
        QFile::remove(m_work);
}

int16_t WorkingCopy::finish(EventSink& sink) {
    if (m_work == m_archive)
        return ZipResult::Success;
    // Bytes still in front of the working copy's first entry are dropped, so the prefix is not
    // doubled. Any failure, even an abort or a full disk, is reported as CannotWriteArchive.
    const int16_t result = writePrefixedArchive(m_prefix, m_work, m_archive, sink);
    return result == ZipResult::Success ? result : ZipResult::CannotWriteArchive;
}

} // namespace tarnwick::engine
