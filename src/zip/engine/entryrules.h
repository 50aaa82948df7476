#pragma once

// The rules an operation on an archive's entries is held to, whatever the archive's format: what it
// needs of the properties, which entries the size, date and attribute filters let through, the mode a
// file written for an entry gets, and how a failure ends an extraction.

#include "zip/engine/settings.h"

#include <QtGlobal>

#include <sys/types.h>

namespace tarnwick::engine {

// No ZipFilename: NoArchiveName; otherwise no FilesToProcess: NothingQueued; else 0.
int16_t checkArchiveAndQueue(const Settings& s);

// `attributes` are FileAttribute bits; `hasTime` is false for an entry its archive gives no time,
// which the date filters then let through. A folder is held to the excluded attributes only.
bool passesEntryFilters(const Settings& s, int attributes, bool folder, qint64 size, qint64 modified,
                        bool hasTime = true);

// With "Store NT Attributes" the stored Unix permissions, else the user's umask applied to an
// executable's or a plain file's mode (the executable bit of the stored mode decides); read-only in
// the attributes takes the write bits away. Never setuid, setgid or sticky.
mode_t extractedFileMode(const Settings& s, bool hasUnixMode, quint32 unixMode, int attributes);

// The first failure of an extraction, the code its run ends with. A file that cannot be created or
// written because the disk is full also stops the run (`diskFull`).
struct ExtractionFailure {
    int16_t error = 0;
    bool diskFull = false;
    void fail(int16_t code) {
        if (error == 0)
            error = code;
    }
    // `errorNumber`: the errno of the failed creation or write.
    void failWriting(int errorNumber);
};

} // namespace tarnwick::engine
