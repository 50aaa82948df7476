/*
 * Loads libarchive once, on first use, and hands out its functions by name; the availability check
 * and the lookup both go through the same kept handle.
 */
#include "archive/lazyarchive.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifndef TARNWICK_LIBARCHIVE_SONAME
#define TARNWICK_LIBARCHIVE_SONAME "libarchive.so.13"
#endif

namespace tarnwick {

namespace {
void* library() {
    // The initialiser runs once even when several threads call, and a failed load is remembered as
    // well, so it is not tried again.
    static void* const handle = [] {
        // The name the program was built against first, then the development link.
        for (const char* name : {TARNWICK_LIBARCHIVE_SONAME, "libarchive.so"})
            if (void* h = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))
                return h;
        return static_cast<void*>(nullptr);
    }();
    return handle;
}
} // namespace

bool libarchiveAvailable() {
    return library() != nullptr;
}

namespace lazyarchive {
void* symbol(const char* name) {
    void* handle = library();
    void* function = handle ? ::dlsym(handle, name) : nullptr;
    if (!function) {
        std::fprintf(stderr, "tarnwick: libarchive is missing %s\n", name);
        std::abort();
    }
    return function;
}
} // namespace lazyarchive

} // namespace tarnwick
