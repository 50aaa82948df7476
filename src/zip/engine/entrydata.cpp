/*
 * Pulls one entry's data out of the archive with positioned reads and checks it against the size
 * and CRC in its EntryInfo. openLocal must succeed before read, for the same entry and on the same
 * thread: it sets the data offset and, for small entries, leaves the compressed bytes in a buffer
 * that belongs to the thread, not to the reader. read then either checks everything before one
 * output call, or streams blocks that reach the output before the final check. A streamed entry
 * can therefore end as Unusual after part of it was delivered.
 */
#include "zip/engine/entrydata.h"

#include "zip/engine/lebytes.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <vector>

namespace tarnwick::engine {

namespace {
constexpr quint32 kLocalMagic = 0x04034b50;
constexpr size_t kLocalSize = 30;
// Room for the name and extra fields of nearly every local header in the first read.
constexpr size_t kHeaderRoom = 1024;
// Data read whole: at most this much compressed and this much uncompressed (about 6 MB a thread).
constexpr quint64 kWholeCompressed = quint64(2) << 20;
constexpr quint64 kWholeSize = quint64(4) << 20;
// Streaming blocks.
constexpr size_t kStreamIn = size_t(256) << 10;
constexpr size_t kStreamOut = size_t(1) << 20;

struct Buffers {
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
};
// Shared by every reader on the thread, so another openLocal or read in between overwrites bytes
// prefetched for an entry that has not been read yet.
Buffers& buffers() {
    thread_local Buffers b;
    return b;
}

struct DecompressorCloser {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
libdeflate_decompressor* decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorCloser> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

// Never shrinks, so the vector's size says nothing about how many bytes are valid. Growing may
// move the storage: take data() pointers afterwards.
void grow(std::vector<unsigned char>& v, size_t size) {
    if (v.size() < size)
        v.resize(size);
}
} // namespace

bool EntryDataReader::handles(const EntryInfo& e) {
    return e.encryption == ZIP_EM_NONE && !e.isSymlink &&
           (e.method == ZIP_CM_STORE || e.method == ZIP_CM_DEFLATE);
}

bool EntryDataReader::openLocal(const EntryLocation& loc, const EntryInfo& e, QByteArray& localExtra) {
    if (loc.localOffset >= m_fileSize || m_fileSize - loc.localOffset < kLocalSize)
        return false;
    // Both limits must hold: 1 MB of compressed data that inflates to 5 MB is streamed.
    m_whole = quint64(e.compressedSize) <= kWholeCompressed && quint64(e.size) <= kWholeSize;
    Buffers& b = buffers();
    // One read usually covers header and data. For 10000 compressed bytes it asks for 30 + 1024 +
    // 10000 = 11054; with 48 bytes of name and extra fields the header takes 78, leaving 10976
    // prefetched, which is enough.
    const quint64 want = std::min<quint64>(
        m_fileSize - loc.localOffset, kLocalSize + kHeaderRoom + (m_whole ? quint64(e.compressedSize) : 0));
    grow(b.in, size_t(want));
    const qint64 got = preadFully(m_fd, b.in.data(), size_t(want), loc.localOffset);
    if (got < qint64(kLocalSize) || zipbytes::get32(b.in.data()) != kLocalMagic)
        return false;
    const size_t nameLength = zipbytes::get16(b.in.data() + 26);
    const size_t extraLength = zipbytes::get16(b.in.data() + 28);
    const size_t headerSize = kLocalSize + nameLength + extraLength;
    m_dataOffset = loc.localOffset + headerSize;
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (m_dataOffset > m_fileSize || quint64(e.compressedSize) > m_fileSize - m_dataOffset)
        return false;
    if (size_t(got) >= headerSize) {
        localExtra = QByteArray(reinterpret_cast<const char*>(b.in.data()) + kLocalSize + nameLength,
                                qsizetype(extraLength));
        m_dataStart = headerSize;
        m_prefetched = size_t(got) - headerSize;
    } else {
        // The name and extra fields outran the first read, so the extra fields are fetched
        // separately. Zero prefetched bytes makes read fetch the data from m_dataOffset.
        localExtra = QByteArray(qsizetype(extraLength), '\0');
        if (preadFully(m_fd, localExtra.data(), extraLength, loc.localOffset + kLocalSize + nameLength) !=
            qint64(extraLength))
            return false;
        m_dataStart = 0;
        m_prefetched = 0;
    }
    return true;
}

EntryDataReader::Result EntryDataReader::read(const EntryInfo& e,
                                              const std::function<bool(const char*, size_t)>& out,
                                              const std::function<void(qint64)>& progress) {
    if (m_aborted())
        return Result::Aborted;
    Buffers& b = buffers();
    const size_t compressed = size_t(e.compressedSize);
    const size_t size = size_t(e.size);
    if (e.method == ZIP_CM_STORE && e.compressedSize != e.size)
        return Result::Unusual;
    if (m_whole) {
        // The compressed bytes, mostly read with the header already.
        const unsigned char* in = nullptr;
        if (m_prefetched >= compressed) {
            in = b.in.data() + m_dataStart;
        } else {
            // A partial prefetch is dropped and the data read again from its start, which keeps it
            // in one piece for libdeflate.
            grow(b.in, compressed);
            if (preadFully(m_fd, b.in.data(), compressed, m_dataOffset) != qint64(compressed))
                return Result::Unusual;
            in = b.in.data();
        }
        const unsigned char* data = in;
        if (e.method == ZIP_CM_DEFLATE) {
            // At least one byte, so that an empty entry still has a real output pointer.
            grow(b.out, std::max<size_t>(size, 1));
            size_t produced = 0;
            // The output limit is the declared size, so longer data fails here; shorter data
            // succeeds and is caught by comparing `produced`.
            if (libdeflate_deflate_decompress(decompressor(), in, compressed, b.out.data(), size,
                                              &produced) != LIBDEFLATE_SUCCESS ||
                produced != size)
                return Result::Unusual;
            data = b.out.data();
        }
        if (quint32(libdeflate_crc32(0, data, size)) != e.crc)
            return Result::Unusual;
        // An empty entry makes no output call but still reports progress of 0.
        if (size > 0 && !out(reinterpret_cast<const char*>(data), size))
            return Result::WriteFailed;
        progress(qint64(size));
        return Result::Ok;
    }

    // Streaming starts over at m_dataOffset and overwrites whatever openLocal left in the buffer.
    grow(b.in, kStreamIn);
    quint64 readAt = m_dataOffset;
    quint64 left = quint64(compressed);
    quint64 done = 0;
    quint32 crc = 0;
    if (e.method == ZIP_CM_STORE) {
        while (left > 0) {
            if (m_aborted())
                return Result::Aborted;
            const size_t n = size_t(std::min<quint64>(left, kStreamIn));
            if (preadFully(m_fd, b.in.data(), n, readAt) != qint64(n))
                return Result::Unusual;
            crc = quint32(libdeflate_crc32(crc, b.in.data(), n));
            if (!out(reinterpret_cast<const char*>(b.in.data()), n))
                return Result::WriteFailed;
            readAt += n;
            left -= n;
            done += n;
            progress(qint64(done));
        }
        return crc == e.crc ? Result::Ok : Result::Unusual;
    }
    grow(b.out, kStreamOut);
    z_stream z{};
    // Negative window bits select raw deflate, as zip entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return Result::Unusual;
    // Frees the inflate state on every return below.
    struct Ender {
        z_stream& z;
        ~Ender() { inflateEnd(&z); }
    } ender{z};
    bool ended = false;
    while (!ended) {
        if (m_aborted())
            return Result::Aborted;
        // Refill only once inflate has used up its input: next_in points into this same buffer, so
        // an earlier read would overwrite unread bytes.
        if (z.avail_in == 0) {
            if (left == 0)
                return Result::Unusual; // the data ends inside the deflate stream
            const size_t n = size_t(std::min<quint64>(left, kStreamIn));
            if (preadFully(m_fd, b.in.data(), n, readAt) != qint64(n))
                return Result::Unusual;
            readAt += n;
            left -= n;
            z.next_in = b.in.data();
            z.avail_in = uInt(n);
        }
        z.next_out = b.out.data();
        z.avail_out = uInt(kStreamOut);
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            ended = true;
        else if (rc != Z_OK)
            return Result::Unusual;
        // `done` never exceeds `size`, so the subtraction below cannot wrap. With a size of
        // 1500000 and a full first block of 1048576, the next may bring at most 451424.
        const size_t produced = kStreamOut - z.avail_out;
        // Never more than the declared size is written (an entry that inflates far beyond it is a bomb).
        if (produced > quint64(size) - done)
            return Result::Unusual;
        crc = quint32(libdeflate_crc32(crc, b.out.data(), produced));
        if (produced > 0 && !out(reinterpret_cast<const char*>(b.out.data()), produced))
            return Result::WriteFailed;
        done += produced;
        progress(qint64(done));
    }
    return done == quint64(size) && crc == e.crc ? Result::Ok : Result::Unusual;
}

} // namespace tarnwick::engine
