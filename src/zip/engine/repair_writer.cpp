/*
 * Builds the headers and end records of a new ZIP archive as byte strings, and writes output
 * through a buffered temporary file. The header functions touch no file: each turns an EntryRecord
 * or plain numbers into bytes, and they share the tests for ZIP64 sizes, data descriptor and flags
 * so that both headers of an entry agree. OutputFile needs open() first and commit() last; between
 * them it counts buffered bytes in its position. The first error sticks and makes each later
 * write, rollback, read back or commit fail.
 */
#include "zip/engine/repair_writer.h"

#include "zip/engine/zipengine.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::repair {

namespace {

constexpr uint32_t Max32 = 0xffffffffu;
constexpr qsizetype BufferSize = 1024 * 1024;

// The permissions a newly created file gets (0666 less the umask), read without changing the umask.
mode_t newFileMode() {
    // Used as it stands when the status file cannot be opened or has no readable mask. The mask is
    // parsed as octal: "0027" gives 0666 & ~027 = 0640.
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint v = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(v);
            }
        }
    }
    return 0666 & ~mask;
}

// The limit itself counts as too large, because 0xffffffff in a 32-bit field means that the real
// value is in the ZIP64 block.
bool needsZip64Sizes(const EntryRecord& r) {
    return r.size >= Max32 || r.compressedSize >= Max32;
}

// The caller must pass the values in the order size, compressed size, offset, since the block has
// nothing that tells them apart. Two values give a length field of 16 and a block of 20 bytes.
QByteArray zip64Block(const std::vector<uint64_t>& values) {
    QByteArray b;
    if (values.empty())
        return b;
    put16(b, ExtraZip64);
    put16(b, uint16_t(values.size() * 8));
    for (uint64_t v : values)
        put64(b, v);
    return b;
}

// Only the low byte is the version, raised to at least 45 for ZIP64; the high byte is kept. So
// 0x0314 (version 20) becomes 0x032d, while version 51 stays 51.
uint16_t versionNeeded(const EntryRecord& r, bool zip64) {
    return zip64 ? std::max<uint16_t>(r.versionNeeded & 0xff, 45) | (r.versionNeeded & 0xff00)
                 : r.versionNeeded;
}

bool utf8ForEveryReader(const QByteArray& text) {
    // libzip has a rule of its own (control bytes fail, overlong forms pass); other readers decode
    // strictly (Python's zipfile refuses the whole archive on an overlong form or a surrogate).
    return libzipAcceptsUtf8(text) && QByteArrayView(text).isValidUtf8();
}

uint16_t writtenFlags(const EntryRecord& r) {
    // Dropping the descriptor bit is right only because localHeader() writes the real CRC and
    // sizes under the same condition.
    uint16_t flags = keepsDescriptor(r) ? r.flags : uint16_t(r.flags & ~FlagDescriptor);
    // A name or comment flagged UTF-8 that a reader does not take as such (damaged, or a careless
    // tool) makes it refuse the whole archive; without the flag the bytes are kept and read in the
    // old code page. Both headers get the same flags.
    if ((flags & FlagUtf8) && !(utf8ForEveryReader(r.name) && utf8ForEveryReader(r.comment)))
        flags &= uint16_t(~FlagUtf8);
    return flags;
}

// The extra fields kept, then the ZIP64 block: whole blocks only, and the ZIP64 block always (a
// reader refuses a header whose last block runs past the field's length).
QByteArray writtenExtra(const QByteArray& extra, const QByteArray& zip64) {
    // An old ZIP64 block is taken out first, so the header never has two. A new block of 20 bytes
    // leaves 65515 of the 65535 for the kept fields.
    return extraFitting(extraWithoutZip64(extra), 0xffff - zip64.size()) + zip64;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

int16_t OutputFile::open(const QString& destination) {
    const std::string target = tempfiles::resolveLinks(QFile::encodeName(destination).toStdString());
    std::string leaf;
    const int dirFd = tempfiles::openFolderOf(target, leaf);
    // Readable by the owner alone while it is being written; commit() sets the final permissions.
    const bool created = dirFd >= 0 && m_file.create(dirFd, leaf, 0600);
    if (dirFd >= 0)
        ::close(dirFd);
    if (!created) {
        m_error = ZipResult::CannotWriteFile;
        return m_error;
    }
    // Borrowed from m_file, which closes it; here it is only reset to -1.
    m_fd = m_file.fd();
    m_buffer.reserve(BufferSize);
    return ZipResult::Success;
}

// Keeps the first error, as later ones are often just its consequences.
void OutputFile::fail(int err) {
    if (!m_error)
        m_error = (err == ENOSPC || err == EDQUOT) ? ZipResult::DiskFull : ZipResult::CannotWriteFile;
}

bool OutputFile::flush() {
    const char* p = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        left -= n;
    }
    m_buffer.clear();
    return true;
}

bool OutputFile::write(const void* data, size_t n) {
    if (m_fd < 0 || m_error)
        return false;
    // Counted before the bytes reach the file, so position() is the offset of the next byte to be
    // written even while data is still buffered.
    m_position += n;
    // Older bytes must go out first to keep the order: with 1000000 bytes buffered, another 100000
    // would pass 1048576, so the buffer is flushed and then refilled.
    if (m_buffer.size() + qsizetype(n) > BufferSize && !flush())
        return false;
    // Large blocks are written straight from the caller's memory without a copy. The buffer is
    // empty here: anything in it plus a block of this size would have exceeded the limit and been
    // flushed above.
    if (qsizetype(n) >= BufferSize) {
        m_buffer = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(n));
        const bool ok = flush();
        // Lets go of the caller's memory on failure too, when flush() has not cleared the buffer.
        m_buffer = QByteArray();
        m_buffer.reserve(BufferSize);
        return ok;
    }
    m_buffer.append(static_cast<const char*>(data), qsizetype(n));
    return true;
}

bool OutputFile::rollback(uint64_t position) {
    // Buffered bytes are written first so that the truncation covers them as well; otherwise they
    // would land in the file afterwards.
    if (m_fd < 0 || m_error || !flush())
        return false;
    // Truncating does not move the file position. Without the seek the next write would leave a
    // gap of zeros after `position`.
    if (::ftruncate(m_fd, off_t(position)) != 0 || ::lseek(m_fd, off_t(position), SEEK_SET) < 0) {
        fail(errno);
        return false;
    }
    m_position = position;
    return true;
}

bool OutputFile::readBack(const std::function<void(int fd)>& reader) {
    if (m_fd < 0 || m_error || !flush())
        return false;
    reader(m_fd);
    // Duplicated descriptors share one file position, so the reader may have moved ours even
    // through a copy.
    if (::lseek(m_fd, off_t(m_position), SEEK_SET) < 0) {
        fail(errno);
        return false;
    }
    return true;
}

int16_t OutputFile::commit() {
    if (m_fd < 0 || m_error || !flush())
        return m_error ? m_error : ZipResult::CannotWriteFile;
    // The permissions are set before the rename, so the destination never appears with the private
    // 0600.
    if (::fchmod(m_fd, newFileMode()) != 0 || !m_file.commit(tempfiles::TempFile::Replace::Anything)) {
        fail(errno);
        return m_error;
    }
    m_file.close();
    m_fd = -1;
    return ZipResult::Success;
}

void OutputFile::discard() {
    m_file.discard();
    m_fd = -1;
}

// AES entries carry their own password check value, so they do not depend on the flag.
bool keepsDescriptor(const EntryRecord& r) {
    return (r.flags & FlagDescriptor) && (r.flags & FlagEncrypted) && r.method != MethodAes;
}

QByteArray localHeader(const EntryRecord& r) {
    const bool zip64 = needsZip64Sizes(r);
    const bool descriptor = keepsDescriptor(r);
    // Both sizes go in even if only one is large: 5 GiB packed to 1 MiB marks both 32-bit fields
    // and stores both values here. With a descriptor they are zeros, as the real ones follow the
    // data.
    const QByteArray extra = writtenExtra(
        r.localExtra,
        zip64 ? zip64Block({descriptor ? 0 : r.size, descriptor ? 0 : r.compressedSize}) : QByteArray());
    QByteArray h;
    put32(h, LocalSig);
    put16(h, versionNeeded(r, zip64));
    put16(h, writtenFlags(r));
    put16(h, r.method);
    put16(h, r.time);
    put16(h, r.date);
    put32(h, descriptor ? 0 : r.crc);
    put32(h, zip64 ? Max32 : descriptor ? 0 : uint32_t(r.compressedSize));
    put32(h, zip64 ? Max32 : descriptor ? 0 : uint32_t(r.size));
    put16(h, uint16_t(r.name.size()));
    put16(h, uint16_t(extra.size()));
    h += r.name;
    h += extra;
    return h;
}

// Uses the same size test as localHeader(), because a reader learns the width of the sizes from
// the ZIP64 block there: 24 bytes with it, 16 without.
QByteArray dataDescriptor(const EntryRecord& r) {
    QByteArray d;
    put32(d, DescriptorSig);
    put32(d, r.crc);
    if (needsZip64Sizes(r)) {
        put64(d, r.compressedSize);
        put64(d, r.size);
    } else {
        put32(d, uint32_t(r.compressedSize));
        put32(d, uint32_t(r.size));
    }
    return d;
}

QByteArray centralHeader(const EntryRecord& r, uint64_t offset) {
    // Unlike the local header, this one lists only the values that do not fit, in this fixed
    // order. Size 100, compressed size 80 and offset 5 GiB give one value, a block of 12 bytes.
    std::vector<uint64_t> wide;
    if (r.size >= Max32)
        wide.push_back(r.size);
    if (r.compressedSize >= Max32)
        wide.push_back(r.compressedSize);
    if (offset >= Max32)
        wide.push_back(offset);
    // An entry not taken from a central directory has no central extra fields, so its local ones
    // stand in.
    const QByteArray extra = writtenExtra(r.fromCentral ? r.centralExtra : r.localExtra, zip64Block(wide));
    QByteArray h;
    put32(h, CentralSig);
    put16(h, r.versionMadeBy);
    put16(h, versionNeeded(r, !wide.empty()));
    put16(h, writtenFlags(r));
    put16(h, r.method);
    put16(h, r.time);
    put16(h, r.date);
    put32(h, r.crc);
    put32(h, uint32_t(std::min<uint64_t>(r.compressedSize, Max32)));
    put32(h, uint32_t(std::min<uint64_t>(r.size, Max32)));
    put16(h, uint16_t(r.name.size()));
    put16(h, uint16_t(extra.size()));
    put16(h, uint16_t(r.comment.size()));
    put16(h, 0); // disk
    put16(h, r.internalAttributes);
    put32(h, r.externalAttributes);
    put32(h, uint32_t(std::min<uint64_t>(offset, Max32)));
    h += r.name;
    h += extra;
    h += r.comment;
    return h;
}

QByteArray endRecords(uint64_t entries, uint64_t cdOffset, uint64_t cdSize, const QByteArray& comment) {
    QByteArray out;
    // 0xffff and 0xffffffff are themselves the markers for "see ZIP64", so exactly 65535 entries
    // already need the ZIP64 records.
    const bool zip64 = entries >= 0xffff || cdOffset >= Max32 || cdSize >= Max32;
    if (zip64) {
        // Holds only if these records are written directly after the directory.
        const uint64_t zip64End = cdOffset + cdSize;
        put32(out, Zip64EndSig);
        // The size field leaves out the signature and itself, 12 bytes together.
        put64(out, Zip64EndSize - 12);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries);
        put64(out, entries);
        put64(out, cdSize);
        put64(out, cdOffset);
        put32(out, Zip64LocatorSig);
        put32(out, 0);
        put64(out, zip64End);
        put32(out, 1);
    }
    put32(out, EndSig);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(std::min<uint64_t>(entries, 0xffff)));
    put16(out, uint16_t(std::min<uint64_t>(entries, 0xffff)));
    put32(out, uint32_t(std::min<uint64_t>(cdSize, Max32)));
    put32(out, uint32_t(std::min<uint64_t>(cdOffset, Max32)));
    // Cut before its length is written, so that the 16-bit length always matches the bytes that
    // follow.
    const QByteArray c = comment.left(0xffff);
    put16(out, uint16_t(c.size()));
    out += c;
    return out;
}

} // namespace tarnwick::repair
