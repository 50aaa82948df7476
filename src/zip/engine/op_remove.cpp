// RemoveQueued: deletes exactly the selected entries; the rest is copied raw.

#include "zip/engine/commit.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/sfxlayout.h"

#include <QFileInfo>

namespace tarnwick::engine {

// Works on a working copy: the chosen entries are marked as deleted there, commitArchive writes
// the change, and work.finish completes it. An early return skips both of those steps.
Outcome removeQueued(const Settings& s, EventSink& sink) {
    Outcome out;
    out.result = checkArchiveAndQueue(s);
    if (out.result != ZipResult::Success)
        return out;
    // From here on no other writer of ours changes the archive until this one is done.
    ArchiveChange change;
    out.result = change.begin(s.zipFilename, sink);
    if (out.result != ZipResult::Success)
        return out;
    const QString& archive = change.path();
    if (isSplitArchive(archive)) {
        out.result = ZipResult::SplitArchive;
        return out;
    }
    {
        // Opened only to get the proper result code for an unreadable archive before a working
        // copy is made; the block ends the probe's life first.
        ZipHandle probe;
        out.result = openArchive(archive, ZIP_RDONLY, probe);
        if (out.result != ZipResult::Success)
            return out;
    }
    WorkingCopy work(archive, archivePrefixLength(archive));
    if (!work.ok()) {
        out.result = ZipResult::CannotWriteArchive;
        return out;
    }
    ChosenEntries selection;
    out.result = openSelectAnnounce(s, work.path(), 0, sink, out.totals, selection);
    if (out.result != ZipResult::Success)
        return out;
    // The handle stays owned by selection, which must outlive the commit.
    ZipHandle& za = selection.za;
    for (size_t i : selection.chosen) {
        if (sink.aborted()) {
            out.result = ZipResult::Aborted;
            return out;
        }
        const EntryInfo& e = selection.entries[i];
        sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
        // libzip only marks the entry until the archive is closed, and the other indexes don't
        // shift: after deleting index 2, entry 5 is still index 5.
        zip_delete(za.get(), e.index);
        ++out.totals.filesProcessed;
        out.totals.bytesProcessed += e.size;
        sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
        sink.globalStatus(out.totals);
    }
    out.result = commitArchive(za, sink, false, archive);
    // The working copy may be finished only after a successful commit.
    if (out.result == ZipResult::Success)
        out.result = work.finish(sink);
    // Read last, because the archive has its new size only once finish has succeeded.
    if (out.result == ZipResult::Success)
        out.totals.bytesOutput = QFileInfo(archive).size();
    return out;
}

} // namespace tarnwick::engine
