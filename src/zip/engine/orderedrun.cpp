/*
 * Spreads the production of items over threads while the calling thread begins and takes them
 * strictly in order. Workers claim items in rising order through a shared counter, limited by a
 * window that moves on as items are taken. One mutex guards the stages, the counters and the stop
 * flag; it is released around the callbacks, so a slow one does not hold up the others. Two
 * condition variables carry the wake-ups: one tells workers that items came free, the other tells
 * the caller that its item is done.
 */
#include "zip/engine/orderedrun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwick::engine {

int engineWorkers() {
    // The whole string must be a number: 200 gives 64, while 0 or 8x falls through to the core
    // count.
    if (const char* forced = std::getenv("TARNWICK_ENGINE_WORKERS")) {
        char* end = nullptr;
        const long n = std::strtol(forced, &end, 10);
        if (end != forced && *end == '\0' && n >= 1)
            return int(std::min<long>(n, 64));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 16u));
}

namespace {
enum class Stage : char { Waiting, Working, Done };
}

void runOrdered(OrderedWork& w) {
    auto progress = std::make_unique<std::atomic<qint64>[]>(w.count);
    for (size_t i = 0; i < w.count; ++i)
        progress[i].store(0, std::memory_order_relaxed);
    auto isParallel = [&](size_t i) { return i < w.parallel.size() && w.parallel[i]; };
    auto notBefore = [&](size_t i) { return i < w.notBefore.size() ? w.notBefore[i] : 0; };

    // Without threads each item is produced and taken before the next begins, so window, `waiting`
    // and `drop` play no part.
    if (w.workers <= 1) {
        for (size_t i = 0; i < w.count; ++i) {
            if (w.begin && !w.begin(i))
                return;
            if (isParallel(i))
                w.produce(i, progress[i], false);
            if (!w.take(i))
                return;
        }
        return;
    }

    std::mutex mutex;
    std::condition_variable workCv, doneCv;
    std::vector<Stage> stage(w.count, Stage::Waiting);
    size_t taken = 0;     // items before this one are taken
    size_t nextClaim = 0; // the next item a worker may start
    bool stop = false;
    // With a window of 0 not even the next item could be claimed, and the caller would wait for
    // ever.
    const size_t window = std::max<size_t>(w.window, 1);

    size_t awaited = SIZE_MAX; // the item the calling thread waits for
    size_t idle = 0;           // workers waiting for an item to become free
    // With 10 taken and a window of 4, items up to 13 may start, but one whose notBefore is 12
    // still waits. Call with the mutex held.
    auto claimable = [&](size_t i) { return i < taken + window && notBefore(i) <= taken; };
    auto skipSerial = [&] {
        while (nextClaim < w.count && !isParallel(nextClaim))
            ++nextClaim;
    };
    // Idle workers are woken once a quarter of the window is free (or an item they may start is
    // needed soon), not for every item taken: one wake-up then starts many items.
    const size_t refill = std::max<size_t>(window / 4, 1);
    auto worthWaking = [&] {
        skipSerial();
        if (idle == 0 || nextClaim >= w.count || !claimable(nextClaim))
            return false;
        // With a window of 64 the refill is 16: at nextClaim 69 nobody is woken while 20 are taken
        // (85 > 84), but at 21 they are (85 <= 85). The second test catches an item that this very
        // take has set free.
        return nextClaim + refill <= taken + window || notBefore(nextClaim) == taken;
    };
    auto worker = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            skipSerial();
            if (stop || nextClaim >= w.count)
                return;
            const size_t i = nextClaim;
            if (!claimable(i)) {
                ++idle;
                workCv.wait(lock);
                --idle;
                continue;
            }
            ++nextClaim;
            stage[i] = Stage::Working;
            // Wake one more worker when there is more to do: wakes go from worker to worker instead
            // of all at once.
            skipSerial();
            if (idle > 0 && nextClaim < w.count && claimable(nextClaim))
                workCv.notify_one();
            lock.unlock();
            w.produce(i, progress[i], true);
            lock.lock();
            // Set under the mutex, so a caller that sees Done also sees all that `produce` wrote.
            stage[i] = Stage::Done;
            if (i == awaited)
                doneCv.notify_one();
        }
    };
    std::vector<std::thread> threads;
    size_t parallelItems = 0;
    for (size_t i = 0; i < w.count; ++i)
        parallelItems += isParallel(i) ? 1 : 0;
    const size_t threadCount = std::min<size_t>(size_t(w.workers), parallelItems);
    threads.reserve(threadCount);
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back(worker);

    for (size_t i = 0; i < w.count; ++i) {
        if (w.begin && !w.begin(i)) {
            std::lock_guard lock(mutex);
            taken = i; // nothing from here on is taken
            break;
        }
        if (isParallel(i)) {
            std::unique_lock lock(mutex);
            awaited = i;
            // The refill rule may have put off a wake-up; the item needed now must not wait for
            // it.
            if (stage[i] == Stage::Waiting && idle > 0)
                workCv.notify_one();
            while (stage[i] != Stage::Done) {
                if (doneCv.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout &&
                    stage[i] != Stage::Done && w.waiting) {
                    // Unlocked so that workers can finish items during the callback. A
                    // notification sent meanwhile is not lost, as the loop tests the stage again
                    // before waiting.
                    lock.unlock();
                    w.waiting(i, progress[i].load(std::memory_order_relaxed));
                    lock.lock();
                }
            }
            awaited = SIZE_MAX;
        }
        const bool go = w.take(i);
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            // Moves on even when `take` returned false: that item was handed over, so `drop` must
            // not get it too.
            taken = i + 1;
            if (!go)
                stop = true;
            wake = go && worthWaking();
        }
        if (wake)
            workCv.notify_one();
        if (!go)
            break;
    }
    {
        // Set under the mutex, so that no worker can test the old value and then fall asleep after
        // the final wake-up.
        std::lock_guard lock(mutex);
        stop = true;
    }
    workCv.notify_all();
    for (std::thread& t : threads)
        t.join();
    // The threads are joined, so no lock is needed. If `take` stops at item 4 with 5 and 6 done,
    // those two are dropped; items not started are passed over.
    if (w.drop)
        for (size_t i = taken; i < w.count; ++i)
            if (stage[i] == Stage::Done)
                w.drop(i);
}

} // namespace tarnwick::engine
