#include "zip/engine/deflatepool.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sched.h>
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

namespace {

// Compresses into this thread's scratch buffer, then copies the result out at its exact size, so a
// result waiting for the writer holds no more than its bytes. 0 on failure.
size_t compressInto(const QByteArray& in, int level, QByteArray& out, qsizetype limit) {
    libdeflate_compressor* c = compressorFor(level);
    if (!c)
        return 0;
    thread_local std::vector<char> scratch;
    const size_t bound = libdeflate_deflate_compress_bound(c, size_t(in.size()));
    if (scratch.size() < bound)
        scratch.resize(bound);
    const size_t n = libdeflate_deflate_compress(c, in.constData(), size_t(in.size()), scratch.data(), bound);
    if (n == 0 || qsizetype(n) >= limit) {
        out.clear();
        if (scratch.size() > (4u << 20))
            std::vector<char>().swap(scratch); // a large file's buffer is not kept for small ones
        return 0;
    }
    out = QByteArray(scratch.data(), qsizetype(n));
    if (scratch.size() > (4u << 20))
        std::vector<char>().swap(scratch);
    return n;
}

} // namespace

bool deflateWhole(const QByteArray& in, int level, QByteArray& out) {
    return compressInto(in, level, out, in.size()) > 0;
}

bool deflateStream(const QByteArray& in, int level, QByteArray& out) {
    return compressInto(in, level, out, std::numeric_limits<qsizetype>::max()) > 0;
}

int compressWorkers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

qint64 poolBudget(int workers) {
    // Files read ahead and their results: 3 MiB a worker and 8 MiB besides, so that even one worker
    // has a file of the whole-file size in hand while the writer takes the one before.
    return qint64(std::max(workers, 1)) * (3 << 20) + (8 << 20);
}

DeflatePool::DeflatePool(std::vector<Job> jobs, int level, std::function<bool()> aborted, qint64 budget,
                         int threads)
    : m_jobs(std::move(jobs)), m_results(m_jobs.size()), m_ready(m_jobs.size(), 0), m_level(level),
      m_aborted(std::move(aborted)), m_budget(budget) {
    if (m_jobs.empty())
        return;
    const int workers = threads > 0 ? threads : compressWorkers();
    if (m_budget < 0)
        m_budget = poolBudget(workers);
    const size_t count = std::min<size_t>(size_t(workers), m_jobs.size());
    for (size_t i = 0; i < count; ++i)
        m_threads.emplace_back([this] { work(); });
}

DeflatePool::~DeflatePool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_workToDo.notify_all();
        m_resultReady.notify_all();
    }
    for (std::thread& t : m_threads)
        t.join();
}

DeflatePool::Result DeflatePool::run(const Job& job) {
    Result r;
    const int fd = ::open(job.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return r;
    struct timespec before = job.modified;
    qint64 sizeBefore = job.size;
    if (before.tv_sec == -1) {
        struct stat st {};
        ::fstat(fd, &st);
        before = st.st_mtim;
        sizeBefore = st.st_size;
    }
    QByteArray plain;
    // One byte more than expected shows a file that grew; it is stored as read.
    const qint64 expected = std::max<qint64>(job.size, 0);
    plain.resize(qsizetype(expected + 1));
    qint64 have = 0;
    for (;;) {
        if (m_aborted && m_aborted()) {
            ::close(fd);
            return r;
        }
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
        // A regular file that gave exactly the expected bytes and one less than asked for has
        // ended; the size check after reading catches one that grew meanwhile.
        if (have == expected && plain.size() == expected + 1)
            break;
    }
    struct stat after {};
    ::fstat(fd, &after);
    ::close(fd);
    r.changed = have != job.size || after.st_size != sizeBefore || after.st_mtim.tv_sec != before.tv_sec ||
                after.st_mtim.tv_nsec != before.tv_nsec;
    plain.resize(qsizetype(have));
    r.ok = true;
    r.size = have;
    r.crc = libdeflate_crc32(0, plain.constData(), size_t(have));
    if (deflateWhole(plain, m_level, r.data)) {
        r.deflated = true;
    } else {
        r.data = std::move(plain);
    }
    return r;
}

namespace {
// A worker takes up to this many consecutive files at once, fewer when they add up to more than
// kBatchBytes: enough to make the lock rare next to the work, few enough that the writer, which
// takes them in order, never waits long behind one worker's share.
constexpr size_t kBatchFiles = 16;
constexpr qint64 kBatchBytes = 256 * 1024;
} // namespace

bool DeflatePool::mayStart(qint64 reserve) const {
    if (m_next >= m_jobs.size())
        return false;
    return m_next <= m_wanted || m_held + cost(m_jobs[m_next]) + reserve <= m_budget;
}

void DeflatePool::wakeWorker() {
    // A worker held back by the budget is woken once a batch's worth is free again, not for every
    // file the writer takes; the file the writer waits for may always start.
    if (m_idle > 0 && mayStart(std::min<qint64>(m_budget / 4, kBatchBytes + kBatchFiles * cost(Job{}))))
        m_workToDo.notify_one();
}

void DeflatePool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_stopping && m_next < m_jobs.size() && !mayStart(0)) {
            ++m_idle;
            m_workToDo.wait(lock);
            --m_idle;
        }
        if (m_stopping || m_next >= m_jobs.size())
            return;
        const size_t first = m_next;
        qint64 bytes = 0;
        do {
            m_held += cost(m_jobs[m_next]);
            bytes += m_jobs[m_next].size;
            ++m_next;
        } while (m_next - first < kBatchFiles && mayStart(0) && bytes + m_jobs[m_next].size <= kBatchBytes);
        const size_t last = m_next;
        wakeWorker(); // more may start: the next idle worker takes the following batch
        lock.unlock();
        for (size_t i = first; i < last; ++i) {
            Result r = run(m_jobs[i]);
            lock.lock();
            m_results[i] = std::move(r);
            m_ready[i] = 1;
            if (m_writerWaits == i)
                m_resultReady.notify_one();
            lock.unlock();
        }
        lock.lock();
    }
}

DeflatePool::Result DeflatePool::take(size_t index) {
    std::unique_lock lock(m_mutex);
    m_wanted = std::max(m_wanted, index);
    wakeWorker();
    while (m_ready[index] == 0 && !m_stopping) {
        m_writerWaits = index;
        m_resultReady.wait(lock);
    }
    m_writerWaits = SIZE_MAX;
    Result r = std::move(m_results[index]);
    m_results[index] = Result{};
    m_held -= cost(m_jobs[index]);
    m_wanted = index + 1;
    wakeWorker();
    return r;
}

} // namespace tarnwick::engine
