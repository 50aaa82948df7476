#pragma once

// Archives with bytes in front of them (self-extractors) and their layout:
//
//   [module bytes] [configuration block] [ZIP archive, every offset shifted by the two before it]
//
// The configuration block holds the texts and the default folder of the self-extractor:
//   "TWSFXCFG"                       8 bytes
//   u32 record count
//   records: u8 kind (1 message, 2 string, 3 default folder), u8 index, u32 length, UTF-8 text
//   u64 length of the module (the offset of the block)    8 bytes
//   "TWSFXEND"                       8 bytes
// All numbers little-endian. The module finds the block from the end of the prefix: the archive's
// first local header follows the 16-byte trailer. Ordinary ZIP readers read the file as a ZIP with
// a prefix, because the offsets were shifted.

#include "zip/engine/eventsink.h"

#include "platform/tempfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarnwick::engine {

// Bytes before the archive proper: 0 for a plain archive, -1 when the file is not a readable ZIP.
qint64 archivePrefixLength(const QString& path);

// Writes `prefix` followed by the archive in `archivePath` (its own prefix dropped) with every
// offset shifted, to `destination` through a temporary file. A replaced file keeps its permissions;
// `runnable` adds the execute permission wherever the file is readable (a new self-extractor is a
// program). 0, 202, 400, 602 or 603.
int16_t writePrefixedArchive(const QByteArray& prefix, const QString& archivePath, const QString& destination,
                             EventSink& sink, bool runnable = false);

// The configuration block for the given texts.
QByteArray sfxConfigBlock(qint64 moduleLength, const QStringList& messages, const QStringList& strings,
                          const QString& defaultFolder);

// A self-extractor is changed through a working copy (a hard link when possible, so the original
// stays untouched), and written back with its prefix at the end. For a plain archive the working
// copy is the archive itself.
class WorkingCopy {
public:
    WorkingCopy(const QString& archive, qint64 prefixLength);
    ~WorkingCopy();
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    bool ok() const { return m_ok; }
    const QString& path() const { return m_work; }
    // After libzip wrote the working copy: puts the prefix back in front, replacing the archive.
    int16_t finish(EventSink& sink);

private:
    QString m_archive;
    QString m_work;
    QByteArray m_prefix;
    tempfiles::TempFile m_copy; // where no hard link can be made
    bool m_ok = true;
};

} // namespace tarnwick::engine
