#pragma once

// Reading archives that lie in several files, through one read-only view libzip reads as an ordinary
// archive; the files themselves are never written.
// - A split set in the standard format: name.z01, name.z02, ..., name.zip (the last part, the one
//   named), every header's disk number and offset relative to its part. The view is the parts joined
//   up to where the central directory starts, followed by a central directory and end records of our
//   own in which each entry's (disk, offset) is one offset into the joined bytes and every disk number
//   is 0.
// - A volume set: name.zip.001, name.zip.002, ... (opened by the first), an ordinary archive cut into
//   pieces of bytes. The view is the pieces joined.
// Every disk number and offset of the set is checked against the parts found; a part missing (or not
// a regular file: a device, a FIFO) is asked for through OnInsertDisk.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick::engine {

class EventSink;

enum class SplitKind {
    None,    // one file
    Split,   // standard split format, named by its last part
    Volumes, // a byte cut of an ordinary archive, named by its first volume
};

// What `path` is, from its end record (a disk above 0) or its name (".001" with a ".002" beside it).
SplitKind splitKindOf(const QString& path);
// The total entry count that the end record of `path` gives; 0 when none can be read.
qint64 splitArchiveEntryCount(const QString& path);

class SplitView {
public:
    SplitView() = default;
    SplitView(const SplitView&) = delete;
    SplitView& operator=(const SplitView&) = delete;
    ~SplitView();

    quint64 size() const { return m_cut + quint64(m_tail.size()); }
    // Seconds since the epoch: the named part's modification time.
    qint64 modified() const { return m_modified; }
    // Up to `length` bytes at `offset` (less only at the end of the view), or -1 when a part cannot
    // be read or is shorter than it was when the set was opened.
    qint64 readAt(quint64 offset, void* data, size_t length) const;
    // The 1-based part holding the local header of the central directory's `index`th record.
    int diskOfEntry(quint64 index) const;
    int partCount() const { return int(m_parts.size()); }

private:
    friend class SplitViewBuilder;
    struct Part {
        QString path;
        quint64 base = 0; // where the part starts in the view
        quint64 size = 0;
    };
    int partAt(quint64 offset) const;
    int descriptorOf(int part) const;

    std::vector<Part> m_parts;
    quint64 m_cut = 0;        // the parts' bytes end here in the view; m_tail follows
    std::vector<char> m_tail; // the rewritten central directory and end records
    std::vector<int> m_entryDisks;
    qint64 m_modified = 0;
    // A few parts kept open (a set may have more parts than a process may open files).
    struct Open {
        int part = -1;
        int fd = -1;
    };
    mutable std::vector<Open> m_open;
    mutable size_t m_nextSlot = 0;
};

// Gathers the parts of the set named by `path` (of the kind splitKindOf gave) and builds its view.
// `sink` null: a missing part is not asked for. Returns 0; MissingDisk when a part is missing and
// not supplied (or the operation is aborted while asking: Aborted); ArchiveDamaged when the set's
// records do not describe its parts (disk numbers or offsets beyond them, a directory that does not
// read).
int16_t openSplitView(const QString& path, SplitKind kind, EventSink* sink,
                      std::shared_ptr<const SplitView>& out);

} // namespace tarnwick::engine
