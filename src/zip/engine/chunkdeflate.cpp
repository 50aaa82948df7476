#include "zip/engine/chunkdeflate.h"

#include "zip/engine/deflatepool.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

// Reads exactly `length` bytes at `offset`; false when the file ended early or failed.
bool readAt(int fd, qint64 offset, char* data, qint64 length) {
    qint64 have = 0;
    while (have < length) {
        const ssize_t n = ::pread(fd, data + have, size_t(length - have), off_t(offset + have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += n;
    }
    return true;
}

} // namespace

bool continueDeflateStream(QByteArray& stream) {
    // inflate with Z_BLOCK stops after each block's end code; data_type then tells how many bits
    // of the last byte taken are left over (where the next block's header starts) and, with 64,
    // that the block just ended was the final one.
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    z.next_in = bytes;
    z.avail_in = uInt(stream.size());
    unsigned char scratch[32 * 1024];
    qint64 lastHeader = 0; // bit offset of the block being decoded
    qint64 end = -1;       // bit offset just past the final block's end code
    for (;;) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        const int rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break; // Z_STREAM_END before the final block was seen ending, or damaged data
        if (z.data_type & 128) {
            const qint64 at = qint64(z.total_in) * 8 - (z.data_type & 7);
            if (z.data_type & 64) {
                end = at;
                break;
            }
            lastHeader = at;
        } else if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            break; // the stream is cut short
        }
    }
    inflateEnd(&z);
    if (end < 0)
        return false;
    bytes[lastHeader / 8] &= static_cast<unsigned char>(~(1u << (lastHeader % 8)));
    const qsizetype used = qsizetype((end + 7) / 8);
    stream.resize(used);
    const int spare = int(qint64(used) * 8 - end); // unused high bits of the last byte
    bytes = reinterpret_cast<unsigned char*>(stream.data());
    if (spare > 0)
        bytes[used - 1] &= static_cast<unsigned char>((1u << (8 - spare)) - 1);
    // The empty stored block: three zero header bits right after the end code, then LEN 0 and
    // NLEN 0xffff on the next byte boundary.
    if (spare < 3)
        stream.append('\0');
    stream.append("\x00\x00\xff\xff", 4);
    return true;
}

ChunkedDeflater::ChunkedDeflater(int fd, qint64 size, int level, std::function<bool()> aborted, int threads)
    : m_fd(fd), m_size(size), m_level(level), m_aborted(std::move(aborted)) {
    m_count = size_t(std::max<qint64>(1, (size + kChunk - 1) / kChunk));
    const size_t workers =
        std::min<size_t>(threads > 0 ? size_t(threads) : size_t(compressWorkers()), m_count);
    m_window = workers + 2;
    m_chunks.resize(m_window);
    m_slotOwner.assign(m_window, size_t(-1));
    m_crc = quint32(crc32(0, nullptr, 0));
    for (size_t i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { work(); });
}

ChunkedDeflater::~ChunkedDeflater() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_workToDo.notify_all();
        m_chunkReady.notify_all();
    }
    for (std::thread& t : m_threads)
        t.join();
}

void ChunkedDeflater::compress(size_t index, Chunk& chunk, QByteArray& in) {
    const qint64 offset = qint64(index) * kChunk;
    const qint64 length = std::min(kChunk, m_size - offset);
    chunk.ok = false;
    if (m_aborted && m_aborted())
        return;
    in.resize(qsizetype(length));
    if (!readAt(m_fd, offset, in.data(), length))
        return;
    if (!deflateStream(in, m_level, chunk.out))
        return;
    if (index + 1 < m_count && !continueDeflateStream(chunk.out))
        return;
    chunk.crc = libdeflate_crc32(0, in.constData(), size_t(length));
    chunk.length = length;
    chunk.ok = true;
}

void ChunkedDeflater::work() {
    QByteArray in; // this worker's read buffer, kept from chunk to chunk
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            m_workToDo.wait(lock, [this] {
                return m_stopping || (m_nextToStart < m_count && m_nextToStart < m_nextToTake + m_window);
            });
            if (m_stopping)
                return;
            index = m_nextToStart++;
            m_slotOwner[index % m_window] = index;
        }
        Chunk chunk;
        compress(index, chunk, in);
        chunk.done = true;
        std::lock_guard lock(m_mutex);
        m_chunks[index % m_window] = std::move(chunk);
        if (index == m_nextToTake)
            m_chunkReady.notify_one();
    }
}

bool ChunkedDeflater::next(QByteArray& piece, qint64& input) {
    piece.clear();
    input = 0;
    if (m_nextToTake >= m_count)
        return true;
    std::unique_lock lock(m_mutex);
    Chunk& slot = m_chunks[m_nextToTake % m_window];
    m_chunkReady.wait(lock, [&] {
        return m_stopping || (m_slotOwner[m_nextToTake % m_window] == m_nextToTake && slot.done);
    });
    if (m_stopping || !slot.ok)
        return false;
    piece = std::move(slot.out);
    input = slot.length;
    m_crc = quint32(crc32_combine(m_crc, slot.crc, z_off_t(slot.length)));
    slot = Chunk{};
    ++m_nextToTake;
    m_workToDo.notify_one(); // one more chunk may start
    return true;
}

} // namespace tarnwick::engine
