#pragma once

// Compresses small files on all cores ahead of the archive writer. libzip writes entries one after
// another at zip_close and pulls each entry's data from its source; the pool has read and deflated
// the next files by then (libdeflate, whole file in memory), so the writer only copies the result
// raw. Work runs in the writer's order, within a memory budget: a worker starts a file only while
// the bytes held stay below the budget, or when it is the very file the writer waits for.
//
// Each result lands in the slot of its job, so the archive's bytes do not depend on how many
// workers there are or which finishes first. Workers take a few small files at a time and sleep on
// their own condition, apart from the writer's: a finished file wakes the writer only when it is
// the one the writer waits for, and a taken file wakes one idle worker only when it lets one start.

#include <QByteArray>

#include <ctime>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::engine {

class DeflatePool {
public:
    struct Job {
        QByteArray path;
        qint64 size = 0;
        // The modification time the file was listed with; the file counts as changed when it has
        // another one after reading. tv_sec -1: not known, the time before reading is taken instead.
        struct timespec modified = {-1, 0};
    };
    struct Result {
        bool ok = false;       // false: the file could not be read (or the run was aborted)
        bool deflated = false; // false: `data` holds the plain bytes (deflating did not shrink them)
        QByteArray data;
        qint64 size = 0; // plain size as read
        quint32 crc = 0;
        bool changed = false; // the file changed while it was read (it is kept as read)
    };

    // `jobs` in the order the writer will take them. `aborted` is polled while reading. `threads` 0:
    // compressWorkers(). `budget` -1: poolBudget() for that many workers.
    DeflatePool(std::vector<Job> jobs, int level, std::function<bool()> aborted, qint64 budget = -1,
                int threads = 0);
    ~DeflatePool();
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    // Waits for job `index` and hands its result over (its memory leaves the pool's budget).
    Result take(size_t index);

private:
    void work();
    Result run(const Job& job);
    // Whether job `m_next` may start now with `reserve` bytes of the budget to spare (under the lock).
    bool mayStart(qint64 reserve) const;
    // Wakes one idle worker if one may start (under the lock).
    void wakeWorker();
    // Bytes a job holds while waiting: its data plus what each buffer costs besides.
    static qint64 cost(const Job& job) { return job.size + 16 * 1024; }

    std::vector<Job> m_jobs;
    std::vector<Result> m_results;
    std::vector<char> m_ready;
    int m_level;
    std::function<bool()> m_aborted;
    qint64 m_budget;
    qint64 m_held = 0;
    size_t m_next = 0;               // next job to start
    size_t m_wanted = 0;             // the job the writer waits for (or will take next)
    size_t m_writerWaits = SIZE_MAX; // the job the writer sleeps on, SIZE_MAX: it does not sleep
    int m_idle = 0;                  // workers asleep on m_workToDo
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_workToDo;
    std::condition_variable m_resultReady;
    std::vector<std::thread> m_threads;
};

// Deflates `in` at `level` into `out` with libdeflate; false when the result is not smaller.
bool deflateWhole(const QByteArray& in, int level, QByteArray& out);
// Deflates `in` at `level` into `out` as one complete raw deflate stream, whatever its size; false
// only when no compressor could be had.
bool deflateStream(const QByteArray& in, int level, QByteArray& out);

// The number of workers to compress with: the cores the calling thread may run on (a process
// started under taskset gets as many as it was given).
int compressWorkers();
// The small-file pool's memory budget for `workers` workers.
qint64 poolBudget(int workers);

} // namespace tarnwick::engine
