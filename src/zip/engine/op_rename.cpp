// RenameEntry: one entry gets a new name; nothing else of the archive changes. Its data is copied as
// it is stored (still compressed, still encrypted), so content, size, date, attributes and
// encryption stay as they were and no password is needed.

#include "zip/engine/commit.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/sfxlayout.h"

#include "platform/paths.h"

#include <QFileInfo>

#include <algorithm>

namespace tarnwick::engine {

namespace {

// Used already: by an entry of exactly that name, or by a folder of that name (its folder entry or
// entries below it), so that no entry is hidden behind another.
bool nameTaken(const std::vector<EntryInfo>& entries, const QString& newEntryName) {
    const QString asFolder = newEntryName + u'/';
    for (const EntryInfo& e : entries)
        if (e.name == newEntryName || e.name.startsWith(asFolder))
            return true;
    return false;
}

// The checks before anything is written, in the order their codes are given.
int16_t checkRename(const Settings& s, const QString& entryName, const QString& newEntryName) {
    if (s.zipFilename.isEmpty())
        return ZipResult::NoArchiveName;
    if (entryName.isEmpty())
        return ZipResult::NothingQueued;
    // A file keeps being a file: an empty name or one ending in "/" would make it a folder entry.
    if (newEntryName.isEmpty() || newEntryName.endsWith(u'/'))
        return ZipResult::BadSetting;
    return ZipResult::Success;
}

} // namespace

Outcome renameEntry(const Settings& s, EventSink& sink, const QString& entryName,
                    const QString& newEntryName) {
    Outcome out;
    out.result = checkRename(s, entryName, newEntryName);
    if (out.result != ZipResult::Success)
        return out;
    // One writer at a time. The rename does not wait for another writer: it is refused at once, so
    // that it never lands on an archive that changed under the name the user chose.
    ArchiveChange change;
    if (!change.tryBegin(s.zipFilename)) {
        out.result = ZipResult::ArchiveInUse;
        return out;
    }
    const QString& archive = change.path(); // where a link leads
    if (!QFileInfo(archive).isFile()) {
        out.result = ZipResult::ArchiveNotFound;
        return out;
    }
    if (isSplitArchive(archive)) {
        out.result = ZipResult::SplitArchive;
        return out;
    }
    // libzip writes a changed archive from its first entry on, so whatever stands in front of it
    // (a self-extractor's program) would be lost.
    if (archivePrefixLength(archive) > 0) {
        out.result = ZipResult::DataInFront;
        return out;
    }
    ZipHandle za;
    std::vector<EntryInfo> entries;
    out.result = openAndReadEntries(archive, 0, za, entries);
    if (out.result == ZipResult::MissingDisk)
        out.result = ZipResult::SplitArchive;
    if (out.result != ZipResult::Success)
        return out;

    // The first entry of exactly that name, as the listing reports it.
    auto found =
        std::find_if(entries.begin(), entries.end(), [&](const EntryInfo& e) { return e.name == entryName; });
    if (found == entries.end()) {
        out.result = ZipResult::NoMatch;
        return out;
    }
    if (found->isFolder) {
        out.result = ZipResult::FolderEntry;
        return out;
    }
    if (nameTaken(entries, newEntryName)) {
        out.result = ZipResult::NameTaken;
        return out;
    }
    const EntryInfo& e = *found;
    announceEntries(entries, {size_t(found - entries.begin())}, out.totals, sink);
    sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
    // A folder part kept as raw bytes (a name that is not UTF-8) is written back as those bytes,
    // without the UTF-8 flag.
    const bool raw = holdsRawBytes(newEntryName);
    if (zip_file_rename(za.get(), e.index, encodeNativeName(newEntryName).constData(),
                        raw ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8) != 0) {
        out.result = ZipResult::CannotWriteArchive;
        return out;
    }
    ++out.totals.filesProcessed;
    out.totals.bytesProcessed += e.size;
    sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
    sink.globalStatus(out.totals);
    out.result = commitArchive(za, sink, false, archive);
    if (out.result == ZipResult::Success)
        out.totals.bytesOutput = QFileInfo(archive).size();
    return out;
}

} // namespace tarnwick::engine
