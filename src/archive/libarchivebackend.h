#pragma once

// The read-only formats (tar, 7z, ISO images, CAB, LHA, cpio, ar, XAR and single compressed files) on
// libarchive. The reader is installed into the ZIP engine, so an instance's ListArchive, Extract and
// TestArchive read such an archive with the engine's properties, events, worker and busy state, and
// every command that lists, extracts or tests reaches it as it reaches a ZIP archive.
//
// Reading streams: no entry is held in memory, whatever its size. Extracting keeps the engine's rules:
// the queued names, the size, date and attribute filters and the skip options as for a ZIP archive;
// nothing is written outside UnzipToFolder (a ".." component, a path through a link, a symbolic link
// whose target leaves the folder and a hard link to a name outside are skipped with OnSkippingFile
// reason 4 and end the run with 606); pipes, sockets and devices are skipped (reason 8, 526). Sizes
// the format does not record are reported as -1 (a compressed tar's packed sizes; 7z's).

#include "archive/archivebackend.h"

namespace tarnwick {

// Installs the reader into every engine instance, from its next operation on. Once at start-up.
void installReadOnlyFormats();

// A read-only format as a back end: the engine instance reads it (installReadOnlyFormats first).
class LibArchiveBackEnd final : public ArchiveBackEnd {
public:
    LibArchiveBackEnd(ZipEngine& engine, ArchiveFormat format) : m_zip(engine), m_format(format) {}
    ArchiveFormatInfo info() const override { return formatInfo(m_format); }
    bool canTest() const override { return true; }
    int16_t list(const QString& archive) override { return m_zip.list(archive); }
    int16_t extract(const QString& archive, const QString& folder) override {
        return m_zip.extract(archive, folder);
    }
    int16_t test(const QString& archive) override { return m_zip.test(archive); }

private:
    ZipBackEnd m_zip;
    ArchiveFormat m_format;
};

} // namespace tarnwick
