#pragma once

// Deflates one large file on all cores into a single raw deflate stream. The file is cut into
// chunks of a fixed size, each compressed on its own by libdeflate; every chunk but the last is
// then made a part of a longer stream: its final-block bit is cleared and an empty stored block
// ends it on a byte boundary (what a sync flush writes), so the pieces simply follow one another.
// Where the last block of a chunk starts is found by walking its blocks with zlib's inflate.
// The CRC is combined from the chunks'.
//
// The chunks do not depend on the number of workers, so neither do the stream's bytes. Chunks are
// worked on in a bounded window ahead of the reader, so memory does not grow with the file.

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::engine {

class ChunkedDeflater {
public:
    static constexpr qint64 kChunk = 1 << 20;

    // `fd` stays owned by the caller and must stay open while this object lives. `threads` 0: one
    // worker per core this thread may run on.
    ChunkedDeflater(int fd, qint64 size, int level, std::function<bool()> aborted, int threads = 0);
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
    void compress(size_t index, Chunk& chunk, QByteArray& in);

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
    std::condition_variable m_workToDo;
    std::condition_variable m_chunkReady;
    std::vector<std::thread> m_threads;
};

// Turns `stream`, one complete raw deflate stream, into the front part of a longer one: clears
// its final-block bit and ends it with an empty stored block. False when it is not a valid stream.
bool continueDeflateStream(QByteArray& stream);

} // namespace tarnwick::engine
