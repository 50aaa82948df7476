#pragma once

// Many entries worked on at once, their results taken one by one in entry order.
//
// Extract and TestArchive hand the data work of the entries (reading, inflating, checking, writing a
// file not yet visible) to worker threads, and take each result on the operation's own thread in
// the order of the entries: that thread alone raises events, asks for passwords, uses libzip's handle
// and makes files visible, so what the user sees is what one entry after the other would give.

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace tarnwick::engine {

// How many threads share an operation's entries: the environment's TARNWICK_ENGINE_WORKERS when it
// holds a number from 1 (the tests set it), else the machine's cores, at most 16.
int engineWorkers();

struct OrderedWork {
    size_t count = 0;
    // Items a worker may produce; the others are left to `take` alone.
    std::vector<char> parallel;
    // An item is started only once every item before notBefore[i] was taken (empty: no such rule).
    std::vector<size_t> notBefore;
    // At most this many items ahead of the one taken next are worked on.
    size_t window = 64;
    int workers = 1;

    // Runs on a worker (or, with one worker, on the calling thread between begin and take): the work of
    // item i. `progress` is that item's byte count so far, for `waiting`.
    std::function<void(size_t i, std::atomic<qint64>& progress, bool onWorker)> produce;
    // On the calling thread, every item in order, before it is waited for; false stops.
    std::function<bool(size_t i)> begin;
    // On the calling thread, about every 100 ms while item i is still produced.
    std::function<void(size_t i, qint64 progress)> waiting;
    // On the calling thread, every item in order once produced (when parallel); false stops: no
    // further item is started and none after this one is taken.
    std::function<bool(size_t i)> take;
    // On the calling thread after the workers ended: an item produced but not taken.
    std::function<void(size_t i)> drop;
};

// Runs `work`; returns when every worker has ended.
void runOrdered(OrderedWork& work);

} // namespace tarnwick::engine
