#pragma once

// Read-only random access to the archive being repaired. Never opened for writing.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tarnwick::repair {

class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile();

    // ZipResult code: Success, ArchiveNotFound (missing, or not a regular file), CannotOpenFile.
    int16_t open(const QString& path);
    uint64_t size() const { return m_size; }
    // Seconds since the epoch.
    int64_t modified() const { return m_modified; }
    // Reads up to `n` bytes at `offset`; returns the count (short only at the end of the file), or
    // -1 on a read error (ioError() is then True).
    int64_t readSome(uint64_t offset, void* buffer, size_t n);
    // Reads exactly `n` bytes; False when the file ends first or on a read error.
    bool readExact(uint64_t offset, void* buffer, size_t n);
    bool ioError() const { return m_ioError; }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    int64_t m_modified = 0;
    bool m_ioError = false;
};

} // namespace tarnwick::repair
