/*
 * Worker threads claim chunk indexes in ascending order, read and compress outside the lock, and
 * put each result into a ring slot. The next method hands the slots out in file order and thereby
 * paces the workers. One mutex guards the counters and the ring, and one condition variable
 * carries both signals: a chunk is finished, or a slot is free again.
 */
#include "zip/engine/chunkdeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tarnwick::engine {

namespace {
constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kDictionary = 32 * 1024;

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

ChunkedDeflater::ChunkedDeflater(int fd, qint64 size, int level, std::function<bool()> aborted)
    : m_fd(fd), m_size(size), m_level(level), m_aborted(std::move(aborted)) {
    // An empty file still gets one chunk, because the last chunk is what finishes the stream.
    // 1048576 bytes make 1 chunk, 1048577 make 2.
    m_count = size_t(std::max<qint64>(1, (size + kChunk - 1) / kChunk));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min<size_t>(cores, m_count);
    m_window = threads + 2;
    m_chunks.resize(m_window);
    m_slotOwner.assign(m_window, size_t(-1));
    m_crc = quint32(crc32(0, nullptr, 0));
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

ChunkedDeflater::~ChunkedDeflater() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    for (std::thread& t : m_threads)
        t.join();
}

void ChunkedDeflater::compress(size_t index, Chunk& chunk) {
    const qint64 offset = qint64(index) * kChunk;
    const qint64 length = std::min(kChunk, m_size - offset);
    const qint64 dictionary = std::min(kDictionary, offset);
    QByteArray in(qsizetype(dictionary + length), '\0');
    chunk.ok = false;
    if (m_aborted && m_aborted())
        return;
    if (!readAt(m_fd, offset - dictionary, in.data(), dictionary + length))
        return;
    z_stream z{};
    // Negative window bits select raw deflate without header or trailer; otherwise the pieces
    // could not be joined.
    if (deflateInit2(&z, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    if (dictionary > 0)
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(in.constData()), uInt(dictionary));
    const bool last = index + 1 == m_count;
    chunk.out.resize(qsizetype(deflateBound(&z, uLong(length)) + 16));
    z.next_in = reinterpret_cast<Bytef*>(in.data() + dictionary);
    z.avail_in = uInt(length);
    z.next_out = reinterpret_cast<Bytef*>(chunk.out.data());
    z.avail_out = uInt(chunk.out.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // The last chunk must reach the end of the stream, the others must have consumed all their
    // input. If not, ok stays false and next fails on reaching this chunk.
    const bool good = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
    chunk.out.resize(qsizetype(chunk.out.size() - qsizetype(z.avail_out)));
    deflateEnd(&z);
    if (!good)
        return;
    chunk.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(in.constData() + dictionary), uInt(length)));
    chunk.length = length;
    chunk.ok = true;
}

void ChunkedDeflater::work() {
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] {
                // Keeps two unfinished or untaken chunks from sharing a slot. With a window of 6
                // and nothing taken, chunks 0 to 5 may start; chunk 6 maps to slot 0 and waits
                // until chunk 0 has been taken.
                return m_stopping || (m_nextToStart < m_count && m_nextToStart < m_nextToTake + m_window);
            });
            if (m_stopping)
                return;
            index = m_nextToStart++;
            m_slotOwner[index % m_window] = index;
        }
        Chunk chunk;
        compress(index, chunk);
        chunk.done = true;
        std::lock_guard lock(m_mutex);
        m_chunks[index % m_window] = std::move(chunk);
        m_changed.notify_all();
    }
}

bool ChunkedDeflater::next(QByteArray& piece, qint64& input) {
    piece.clear();
    input = 0;
    // Read without the lock, since m_nextToTake changes only in this method; so calls must come
    // from one thread at a time.
    if (m_nextToTake >= m_count)
        return true;
    std::unique_lock lock(m_mutex);
    Chunk& slot = m_chunks[m_nextToTake % m_window];
    m_changed.wait(lock, [&] {
        return m_stopping || (m_slotOwner[m_nextToTake % m_window] == m_nextToTake && slot.done);
    });
    // A failed chunk is not skipped: m_nextToTake stays where it is, so later calls fail too.
    if (m_stopping || !slot.ok)
        return false;
    piece = std::move(slot.out);
    input = slot.length;
    // Combining depends on order and on the plain length of the chunk added, so it happens here
    // and not in the workers.
    m_crc = quint32(crc32_combine(m_crc, slot.crc, z_off_t(slot.length)));
    slot = Chunk{};
    ++m_nextToTake;
    m_changed.notify_all();
    return true;
}

} // namespace tarnwick::engine
