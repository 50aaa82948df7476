#pragma once

// Extra fields the engine writes and reads: Info-ZIP extended timestamp (0x5455), NTFS times
// (0x000A) and the Info-ZIP Unix owner (0x7875).

#include <QDateTime>

#include <zip.h>

#include <sys/stat.h>

#include <limits>

namespace tarnwick::engine {

// Seconds since the epoch; kNoTime when absent.
inline constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
struct EntryTimes {
    qint64 modified = kNoTime;
    qint64 accessed = kNoTime;
    qint64 created = kNoTime;
};

// Times from 0x000A, else 0x5455; false when the entry has neither.
bool readEntryTimes(zip_t* za, zip_uint64_t index, zip_flags_t where, EntryTimes& times);
// The same from a central record's own fields (the first of each id; null when absent), read exactly
// as readEntryTimes reads them through libzip with ZIP_FL_CENTRAL.
bool readCentralTimes(const zip_uint8_t* ntfs, zip_uint16_t ntfsLength, const zip_uint8_t* extendedTime,
                      zip_uint16_t extendedTimeLength, EntryTimes& times);

// The same from the extra fields as stored (central record, local header), for readers that do not go
// through libzip; `readable` is false when a block runs past its end (libzip refuses such an entry).
bool readEntryTimes(const QByteArray& centralExtra, const QByteArray& localExtra, EntryTimes& times,
                    bool& readable);

// Writes the fields selected by the ExtraHeaders bits for a file described by `st`.
void writeExtraFields(zip_t* za, zip_uint64_t index, int extraHeaders, const struct stat& st);

// A name whose last component starts with "." counts as hidden.
bool fileNameHidden(const QString& name);

} // namespace tarnwick::engine
