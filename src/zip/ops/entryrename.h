#pragma once

// The outcome of renaming one entry of a ZIP archive in place (the engine's RenameEntry), as the
// rename command tells it. Only the entry's name changes: its data is copied as it is stored, so
// content, size, date, attributes and encryption stay exactly as they were and no password is
// needed. The changed archive is written to a temporary file beside it and renamed over it only when
// complete: on any failure the archive is left exactly as it was. While another writer of ours
// changes the archive, the rename is refused.

#include <QString>

#include <cstdint>

namespace tarnwick {

struct EntryRenameOutcome {
    enum class Status {
        Renamed,
        ArchiveMissing,   // the archive file is gone
        NotReadable,      // not a ZIP archive, or damaged
        SplitArchive,     // split over several disks: cannot be changed in place
        HasPrefix,        // bytes in front of the archive (a self-extractor): not changed here
        EntryMissing,     // no entry of the old name (the archive changed since it was listed)
        IsFolder,         // the entry is a folder
        NameTaken,        // the new name is used already
        WriteFailed,      // the changed archive could not be written; the old one is unchanged
        Busy,             // another writer holds the archive's lock
        ChangedMeanwhile, // another program replaced the archive while it was written
        Aborted,          // stopped (the window was closed meanwhile); the old archive is unchanged
    };
    Status status = Status::Renamed;
    QString detail; // the reason, for NotReadable and WriteFailed
};

// What a result code of RenameEntry means for the command: the one place where the engine's codes
// become the command's outcomes.
EntryRenameOutcome entryRenameOutcome(int16_t result);

// The text of the message box for an outcome other than Renamed.
QString entryRenameFailure(const EntryRenameOutcome& outcome, const QString& entryName,
                           const QString& newEntryName);

} // namespace tarnwick
