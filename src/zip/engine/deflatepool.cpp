/*
 * Reads and deflates many small files on worker threads while the caller takes the results by
 * index. Jobs start in list order, held back by a budget on what is under way or waiting to be
 * taken; take releases a job's share and wakes the workers. The lock covers only bookkeeping, so
 * files are read and compressed in parallel.
 */
#include "zip/engine/deflatepool.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

struct CompressorCloser {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread and level: allocating one costs more than deflating a small file.
libdeflate_compressor* compressorFor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorCloser> cached[13];
    // Levels 1 to 12 index the array directly, and a level outside is clamped: 0 uses slot 1.
    auto& slot = cached[std::clamp(level, 1, 12)];
    if (!slot)
        slot.reset(libdeflate_alloc_compressor(std::clamp(level, 1, 12)));
    return slot.get();
}

} // namespace

// False also when deflating gains nothing: 100 bytes that come out as 100 are refused, and so is
// empty input. The caller then stores the plain bytes.
bool deflateWhole(const QByteArray& in, int level, QByteArray& out) {
    libdeflate_compressor* c = compressorFor(level);
    if (!c)
        return false;
    const size_t bound = libdeflate_deflate_compress_bound(c, size_t(in.size()));
    out.resize(qsizetype(bound));
    const size_t n = libdeflate_deflate_compress(c, in.constData(), size_t(in.size()), out.data(), bound);
    if (n == 0 || qsizetype(n) >= in.size()) {
        out.clear();
        return false;
    }
    out.resize(qsizetype(n));
    return true;
}

DeflatePool::DeflatePool(std::vector<Job> jobs, int level, std::function<bool()> aborted, qint64 budget)
    : m_jobs(std::move(jobs)), m_results(m_jobs.size()), m_ready(m_jobs.size(), 0), m_level(level),
      m_aborted(std::move(aborted)), m_budget(budget) {
    // Without jobs no thread is started, and the destructor has nothing to join.
    if (m_jobs.empty())
        return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min<size_t>(cores, m_jobs.size());
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

DeflatePool::~DeflatePool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    for (std::thread& t : m_threads)
        t.join();
}

DeflatePool::Result DeflatePool::run(const Job& job) {
    Result r;
    // O_NOFOLLOW refuses a link put in the file's place, and O_NONBLOCK keeps the open from
    // hanging on a named pipe.
    const int fd = ::open(job.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return r;
    struct stat before {};
    ::fstat(fd, &before);
    QByteArray plain;
    // One byte more than expected shows a file that grew; it is stored as read.
    plain.resize(qsizetype(std::max<qint64>(job.size, 0) + 1));
    qint64 have = 0;
    for (;;) {
        if (m_aborted && m_aborted()) {
            ::close(fd);
            return r;
        }
        // For a job of 100 bytes the buffer has 101. An unchanged file leaves one byte free and
        // the next read returns 0; a grown one fills it, and the buffer doubles to 202.
        if (have == plain.size())
            plain.resize(plain.size() * 2);
        const ssize_t n = ::read(fd, plain.data() + have, size_t(plain.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return r;
        }
        if (n == 0)
            break;
        have += n;
    }
    struct stat after {};
    ::fstat(fd, &after);
    ::close(fd);
    // A changed file is still a usable result: the flag is set beside ok, and size and checksum
    // describe the bytes really read.
    r.changed = have != job.size || after.st_size != before.st_size ||
                after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    plain.resize(qsizetype(have));
    r.ok = true;
    r.size = have;
    // Taken over the plain bytes, and before they may be moved into the result.
    r.crc = libdeflate_crc32(0, plain.constData(), size_t(have));
    if (deflateWhole(plain, m_level, r.data)) {
        r.deflated = true;
    } else {
        r.data = std::move(plain);
    }
    return r;
}

void DeflatePool::work() {
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] {
                if (m_stopping || m_next >= m_jobs.size())
                    return true;
                // The job the caller waits for starts whatever it costs; otherwise one larger than
                // the budget would block forever. With a budget of 100 and costs 80 and 50, job 1
                // waits until job 0 is taken.
                return m_next <= m_wanted || m_held + cost(m_jobs[m_next]) <= m_budget;
            });
            if (m_stopping || m_next >= m_jobs.size())
                return;
            index = m_next++;
            m_held += cost(m_jobs[index]);
        }
        Result r = run(m_jobs[index]);
        std::lock_guard lock(m_mutex);
        m_results[index] = std::move(r);
        m_ready[index] = 1;
        m_changed.notify_all();
    }
}

// Blocks until the job is done. Each index may be taken only once, as its cost is subtracted from
// m_held every time.
DeflatePool::Result DeflatePool::take(size_t index) {
    std::unique_lock lock(m_mutex);
    m_wanted = std::max(m_wanted, index);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_ready[index] != 0 || m_stopping; });
    Result r = std::move(m_results[index]);
    m_results[index] = Result{};
    m_held -= cost(m_jobs[index]);
    // Names the following job as wanted already, so that it can start before the caller asks for
    // it.
    m_wanted = index + 1;
    m_changed.notify_all();
    return r;
}

} // namespace tarnwick::engine
