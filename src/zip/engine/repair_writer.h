#pragma once

// Writing the repaired archive: a temporary file of ours beside the destination, synced and renamed
// onto it only when complete (platform/tempfiles.h), and the headers of the new archive.

#include "zip/engine/repair_format.h"

#include "platform/tempfiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tarnwick::repair {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile();

    // Creates the temporary file; ZipResult::Success or CannotWriteFile.
    int16_t open(const QString& destination);
    bool write(const void* data, size_t n);
    bool write(const QByteArray& data) { return write(data.constData(), size_t(data.size())); }
    uint64_t position() const { return m_position; }
    // Forgets everything written after `position` (an entry that failed its check).
    bool rollback(uint64_t position);
    // Writes out what is buffered and calls `reader` with a descriptor of the file, to read back what
    // was written (the file position is put back afterwards). False on a write error.
    bool readBack(const std::function<void(int fd)>& reader);
    // Writes out, syncs and renames onto the destination; ZipResult code.
    int16_t commit();
    // CannotWriteFile, or DiskFull when the file system ran out of space.
    int16_t errorCode() const { return m_error; }

private:
    bool flush();
    void fail(int err);
    void discard();

    tempfiles::TempFile m_file;
    int m_fd = -1; // m_file's, while open
    QByteArray m_buffer;
    uint64_t m_position = 0;
    int16_t m_error = 0;
};

// Whether an entry keeps its data descriptor: traditionally encrypted data whose password check byte
// was made from the time (as the descriptor flag demands) must keep the flag, or readers would check
// the password against the CRC and reject it.
bool keepsDescriptor(const EntryRecord& r);

QByteArray localHeader(const EntryRecord& r);
QByteArray dataDescriptor(const EntryRecord& r);
// `offset` is the entry's local header in the new archive.
QByteArray centralHeader(const EntryRecord& r, uint64_t offset);
// ZIP64 end record and locator when needed, then the end record.
QByteArray endRecords(uint64_t entries, uint64_t cdOffset, uint64_t cdSize, const QByteArray& comment);

} // namespace tarnwick::repair
