#pragma once

// Repair of a damaged ZIP archive: writes a new archive that holds every entry of the source whose
// data can still be read and verified. The entries are found through the central directory when it
// is usable, otherwise by scanning the file for local headers (data descriptors and ZIP64 included);
// a prefix of foreign bytes (a self-extractor stub, junk) is detected and the offsets corrected.
//
// What is kept and what is left out:
// - Stored and deflated entries are verified: decompressed (streaming) and their CRC-32 checked.
// - Encrypted entries cannot be verified without their password: they are copied as they are when
//   their sizes are consistent (data inside the file, local header agreeing with the directory).
// - Other methods (bzip2, LZMA, ...) cannot be verified here: they are copied unverified only when
//   the central directory was usable and agrees with the local header; found by scanning alone,
//   their extent cannot be trusted and they are left out.
// - An entry cut short (truncated) or failing its check is left out whole: a partial file in the
//   copy would read as damaged anyway, and no reader could tell it from a good one by its headers.
// Entries are copied raw (compressed bytes unchanged) with fresh headers: sizes and CRC filled in,
// no data descriptor (kept only for encrypted entries, whose password check byte depends on it),
// ZIP64 fields only when a value needs them. Names, extra fields, flags, times, attributes and the
// system that made the entry are kept (from the central directory when known, else from the local
// header: Unix when it holds a Unix extra field, else MS-DOS). The two headers of an entry agree on
// all that readers compare (flags, method, AES field, name); the UTF-8 flag stays only on a name
// and comment that every reader takes as UTF-8 (libzip included, which has a rule of its own).
//
// The copy is written to a temporary file beside the destination and renamed to it only when
// complete and opened by the engine's own reader with libzip's consistency checks; the source is
// never written.

#include "zip/engine/zipengine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tarnwick {

// One entry as the repair reports it while it works on it.
struct RepairEntryStatus {
    QString name;              // stored name, decoded (UTF-8 flag, else code page 437)
    qint64 size = 0;           // uncompressed size
    qint64 compressedSize = 0; // compressed size (as stored, encryption header included)
    qint64 bytesProcessed = 0; // compressed bytes of this entry read so far
};

struct RepairCallbacks {
    // Once the entries are found, before the first entryStarted: how many, and their uncompressed bytes.
    std::function<void(qint64 entries, qint64 bytes)> entriesLocated;
    // Before an entry is checked and copied (also for one already known to be lost).
    std::function<void(const RepairEntryStatus&)> entryStarted;
    // Inside a long entry, about every megabyte read.
    std::function<void(const RepairEntryStatus&)> entryProgress;
    // After the entry was copied (saved True) or left out (saved False).
    std::function<void(const RepairEntryStatus&, bool saved)> entryCompleted;
    // Polled between entries and inside every data loop; True stops the repair with 400.
    std::function<bool()> shouldAbort;
};

enum class RepairDropReason {
    Truncated,     // the entry's data ends before the end of the file
    DataDamaged,   // decompression failed, or the CRC or the size does not match
    HeaderDamaged, // the local header is missing or disagrees with the central directory
    Unverifiable,  // a method that cannot be checked, found without a usable central directory
};

struct RepairDroppedEntry {
    QString name;
    RepairDropReason reason = RepairDropReason::DataDamaged;
};

// A short English text for a reason ("data damaged (CRC or decompression error)", ...).
QString repairDropReasonText(RepairDropReason reason);

struct RepairResult {
    // ZipResult::Success: the copy was written and holds every entry found, intact.
    // ZipResult::RepairedWithLosses (700): the copy was written, `dropped` lists what was left out.
    // ZipResult::ArchiveDamaged (202): entries were found but none could be saved; nothing written.
    //   Also when the copy written failed the last check, that the engine's own reader opens it with
    //   libzip's consistency checks (copyCheckError says why): it is removed, never reported repaired.
    // ZipResult::NotAZip (201): neither a local header nor an end record anywhere; nothing written.
    // ZipResult::ArchiveNotFound (200): the source is missing or not a file.
    // ZipResult::CannotOpenFile (600), CannotReadFile (601): the source cannot be opened or read.
    // ZipResult::DestinationIsSource (608): refused before anything was read.
    // ZipResult::CannotWriteFile (602), DiskFull (603): the copy could not be written.
    // ZipResult::Aborted (400): stopped by shouldAbort.
    // On every code but 0 and 700 the destination is untouched and no temporary file is left.
    int16_t code = ZipResult::InternalError;
    qint64 entriesFound = 0;      // entries the central directory lists, or local headers found
    qint64 entriesSaved = 0;      // entries written to the copy
    qint64 entriesUnverified = 0; // of those, copied without a CRC check (encrypted, other methods)
    std::vector<RepairDroppedEntry> dropped; // entries left out, in the order met
    qint64 bytesSaved = 0;                   // uncompressed bytes of the saved entries
    qint64 compressedBytesSaved = 0;
    qint64 bytesWritten = 0;           // size of the repaired copy
    bool usedCentralDirectory = false; // False: the entries were found by scanning
    qint64 prefixBytes = 0;            // foreign bytes found before the archive (offset correction)
    int copyCheckError = 0;            // libzip's error code when the copy failed the check, else 0
};

// Repairs `source` into `destination` (which may exist: it is replaced only by a complete copy).
// Runs on the calling thread; the callbacks are called on it.
RepairResult repairZipArchive(const QString& source, const QString& destination,
                              const RepairCallbacks& callbacks = {});

} // namespace tarnwick
