#pragma once

// Reading the data of an entry that is neither encrypted nor compressed by anything but deflate,
// straight from the archive's descriptor with pread, so that many threads read one archive at once.
// Data that fits in a few megabytes is read whole and inflated with libdeflate in one call; larger
// data streams through zlib in blocks. Anything unusual (a local header that does not agree, a CRC
// or size that does not check out) is reported as such and left to the libzip path, which tells the
// user what is wrong exactly as it always has.

#include "zip/engine/archive.h"
#include "zip/engine/entrylocations.h"

#include <functional>

namespace tarnwick::engine {

class EntryDataReader {
public:
    // `fd` reads the archive (`fileSize` bytes); `aborted` is asked between blocks.
    EntryDataReader(int fd, quint64 fileSize, std::function<bool()> aborted)
        : m_fd(fd), m_fileSize(fileSize), m_aborted(std::move(aborted)) {}

    // True for entries this reader reads (stored or deflated, not encrypted, no link).
    static bool handles(const EntryInfo& e);

    // Reads the local header of the entry at `loc`; false when it is not one, or its data would run
    // past the end of the file. `localExtra` gets its extra fields.
    bool openLocal(const EntryLocation& loc, const EntryInfo& e, QByteArray& localExtra);

    enum class Result { Ok, Unusual, Aborted, WriteFailed };
    // The data of the entry opened last, checked against its size and CRC, handed to `out` in order
    // (false from `out` stops with WriteFailed); `progress` gets the bytes so far after each block.
    Result read(const EntryInfo& e, const std::function<bool(const char* data, size_t n)>& out,
                const std::function<void(qint64 done)>& progress);

private:
    int m_fd;
    quint64 m_fileSize;
    std::function<bool()> m_aborted;
    quint64 m_dataOffset = 0;
    size_t m_prefetched = 0; // bytes of data already in the input buffer, from m_dataStart
    size_t m_dataStart = 0;
    bool m_whole = false;
};

} // namespace tarnwick::engine
