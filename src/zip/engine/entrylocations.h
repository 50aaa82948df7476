#pragma once

// Where each entry's local header is, read straight from the central directory of a one-file archive,
// so that worker threads can read entries with pread on one descriptor while libzip's handle stays
// with the thread that opened it.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace tarnwick::engine {

struct EntryLocation {
    quint64 localOffset = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    QByteArray centralExtra; // the central record's extra fields, as stored
};

// The records of the central directory of the archive open as `fd` (`fileSize` bytes), in directory
// order (libzip's entry indexes), when there are exactly `expectedEntries` of them and the directory
// ends right before its end record; empty otherwise.
std::vector<EntryLocation> readEntryLocations(int fd, quint64 fileSize, quint64 expectedEntries);

// Reads up to `length` bytes at `offset` (retrying short reads and interruptions): the count read.
qint64 preadFully(int fd, void* data, size_t length, quint64 offset);

} // namespace tarnwick::engine
