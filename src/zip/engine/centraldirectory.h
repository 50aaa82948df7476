#pragma once

// The central directory read straight from the file, for what libzip keeps to itself: the general
// purpose flags and where each entry's local header is. Used for two things libzip does not do:
// - refusing archives whose entries overlap (many directory records pointing at one entry's data, a
//   zip bomb) before anything is extracted or tested;
// - reading archives that libzip would refuse whole for one entry whose name or comment is flagged
//   UTF-8 but is not what libzip accepts as UTF-8 (a control byte in it, or legacy bytes).

#include "zip/engine/repair_source.h"
#include "zip/engine/splitreader.h"

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick::engine {

// A file read at offsets, read only; or the joined view of a split set (splitreader.h).
class RawFile {
public:
    explicit RawFile(const QString& path) { m_open = m_file.open(path) == 0; }
    explicit RawFile(std::shared_ptr<const SplitView> view) : m_view(std::move(view)) {
        m_open = m_view != nullptr;
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool isOpen() const { return m_open; }
    quint64 size() const { return m_view ? m_view->size() : m_file.size(); }
    qint64 modified() const { return m_view ? m_view->modified() : m_file.modified(); }
    // Reads up to `length` bytes at `offset`: the count read (less only at the end), -1 on error.
    qint64 readAt(quint64 offset, void* data, size_t length) const {
        if (m_view)
            return m_view->readAt(offset, data, length);
        return m_open ? m_file.readSome(offset, data, length) : -1;
    }
    // Exactly `length` bytes at `offset`, or false.
    bool readExactly(quint64 offset, void* data, size_t length) const {
        if (m_view)
            return m_view->readAt(offset, data, length) == qint64(length);
        return m_open && m_file.readExact(offset, data, length);
    }

private:
    // Reading never changes what the file holds; the source only keeps its error state.
    mutable repair::SourceFile m_file;
    std::shared_ptr<const SplitView> m_view;
    bool m_open = false;
};

struct DirectoryRecord {
    quint64 recordOffset = 0; // of the central record
    quint16 flags = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    quint64 localOffset = 0;
    quint16 extraLength = 0;
    QByteArray name;
    QByteArray comment;
};

struct CentralDirectory {
    quint64 offset = 0;
    quint64 size = 0;
    std::vector<DirectoryRecord> records;
};

// A change to the bytes the archive is read through.
struct BytePatch {
    quint64 offset = 0;
    QByteArray bytes;
};

// The changes that make libzip read the entries whose UTF-8-flagged name or comment it would refuse,
// in the central record and in the local header alike: each control byte (below 32, and 127) of such
// a text becomes "_", and when the text is still not UTF-8 the flag is cleared, so that the name is
// read as an unflagged one (its bytes when made on Unix, code page 437 when made on DOS). Sorted by offset;
// empty when no entry needs one or the directory cannot be read.
std::vector<BytePatch> utf8FlagRepairs(const RawFile& file);

// 0, or ArchiveDamaged when the local headers and data of two entries overlap (sizes from the
// central directory, ZIP64 included; name and extra lengths from the local header), or when the
// central directory cannot be read as `za` (opened on the same file, or on `view` when given) read it.
int16_t checkEntryExtents(const QString& path, zip_t* za, std::shared_ptr<const SplitView> view = nullptr);

} // namespace tarnwick::engine
