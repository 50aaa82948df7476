// Linked into every fuzz target, so that the same inputs take the same path through the code in every
// run, however loaded the machine: the random bytes the code under test asks the system for (the names
// of temporary files, Qt's generators) come from a fixed sequence, and the monotonic clock it measures
// intervals with (the engine's progress reports, at most one each 100 ms) advances by one microsecond
// each time a thread reads it instead of with time. Then a replay with a fixed seed gives the same answer each
// time, and a finding replays as it was found. These definitions take the place of the C library's for
// the whole process; the other clocks (libFuzzer's own timing, the time of day) stay real.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

uint64_t g_state = 0x9e3779b97f4a7c15ull;

// splitmix64
uint64_t next() {
    uint64_t z = (g_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void fill(void* buffer, size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const uint64_t v = next();
        const size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(out, &v, n);
        out += n;
        size -= n;
    }
}

} // namespace

extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned int) {
    fill(buffer, size);
    return static_cast<ssize_t>(size);
}

extern "C" int getentropy(void* buffer, size_t size) {
    if (size > 256) {
        errno = EIO;
        return -1;
    }
    fill(buffer, size);
    return 0;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
    switch (clock) {
    case CLOCK_MONOTONIC:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_MONOTONIC_COARSE:
    case CLOCK_BOOTTIME: {
        // One count per thread: libFuzzer's own timer thread reads this clock once a second of real
        // time, which would otherwise shift the code's readings by the machine's speed.
        static thread_local uint64_t microseconds = 1000000000ull;
        ++microseconds;
        now->tv_sec = static_cast<time_t>(microseconds / 1000000);
        now->tv_nsec = static_cast<long>(microseconds % 1000000 * 1000);
        return 0;
    }
    default:
        return static_cast<int>(::syscall(SYS_clock_gettime, clock, now));
    }
}
