#pragma once

// Deflates one large file on all cores into a single raw deflate stream: the file is cut into
// chunks, each compressed by zlib with the previous chunk's last 32 KiB as dictionary and ended on
// a byte boundary (sync flush), the last one finished, so the pieces simply follow one another.
// The CRC is combined from the chunks'. Chunks are worked on in a bounded window ahead of the
// reader, so memory does not grow with the file.

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::engine {

class ChunkedDeflater {
public:
    // `fd` stays owned by the caller and must stay open while this object lives.
    ChunkedDeflater(int fd, qint64 size, int level, std::function<bool()> aborted);
    ~ChunkedDeflater();
    ChunkedDeflater(const ChunkedDeflater&) = delete;
    ChunkedDeflater& operator=(const ChunkedDeflater&) = delete;

    // The next piece of the stream in order; `input` = plain bytes it covers. False on a read error
    // or abort; true with an empty piece at the end.
    bool next(QByteArray& piece, qint64& input);
    quint32 crc() const { return m_crc; }

private:
    struct Chunk {
        QByteArray out;
        quint32 crc = 0;
        qint64 length = 0;
        bool done = false;
        bool ok = false;
    };
    void work();
    void compress(size_t index, Chunk& chunk);

    int m_fd;
    qint64 m_size;
    int m_level;
    std::function<bool()> m_aborted;
    size_t m_count;
    size_t m_window;
    std::vector<Chunk> m_chunks; // ring of m_window slots
    std::vector<size_t> m_slotOwner;
    size_t m_nextToStart = 0;
    size_t m_nextToTake = 0;
    bool m_stopping = false;
    quint32 m_crc = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

} // namespace tarnwick::engine
