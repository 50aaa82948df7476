#pragma once

// libarchive, loaded the first time a format of its is needed rather than with the program: a ZIP
// or RAR run, and every start of the program, then does without its library and the codecs it
// brings (about a tenth of a headless run's start-up).
//
// Code that reads or writes through libarchive includes this header instead of <archive.h> and
// calls each function through LA(name)(arguments...); libarchiveAvailable() says first whether the
// library is there. The types and constants are libarchive's own.

#include <archive.h>
#include <archive_entry.h>

namespace tarnwick {

// True once the library is loaded; false when it cannot be (then no format of it is offered).
bool libarchiveAvailable();

namespace lazyarchive {
// The library's function `name` (loading the library first); stops the program when there is none,
// which only happens to code that did not ask libarchiveAvailable().
void* symbol(const char* name);
} // namespace lazyarchive

} // namespace tarnwick

// The libarchive function `name`, typed as <archive.h> declares it, looked up once per place.
#define LA(name)                                                                                             \
    (*[] {                                                                                                   \
        static auto* const function =                                                                        \
            reinterpret_cast<decltype(&::name)>(::tarnwick::lazyarchive::symbol(#name));                     \
        return function;                                                                                     \
    }())
