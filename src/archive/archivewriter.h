#pragma once

// Writes a new archive in a format other than ZIP, whole and in one go: a tar archive compressed with
// gzip, xz or zstd (pax format), or a 7z archive, with libarchive's writer.
//
// The archive is written under a temporary name of ours in the target's folder and renamed into
// place only when it is complete: after a failure or an abort nothing is left, and a file that had
// the target's name stays as it was. Data is read and written in fixed-size pieces, so memory does
// not grow with the size of a file (the 7z writer of libarchive keeps its compressed stream in a
// temporary file of its own until the end).
//
// Names are stored as given, relative, "/" between folders. Tar stores a name that is not valid
// UTF-8 as its bytes (a pax header marks it binary); 7z stores names as Unicode only, so there each
// byte that is not part of valid UTF-8 becomes the Latin-1 character of that value. Links are stored
// as links, with their target; file modes, owners and times are kept.
//
// Results are the ZIP engine's codes (ZipResult), the program's one vocabulary of outcomes.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

enum class WriteFormat {
    TarGzip, // .tar.gz, .tgz
    TarXz,   // .tar.xz, .txz
    TarZstd, // .tar.zst, .tzst
    SevenZip // .7z
};

// The format a new archive's name asks for, in any letter case; nothing for a ZIP or any other name.
std::optional<WriteFormat> writeFormatOfName(const QString& path);

// "tar.gz", "tar.xz", "tar.zst", "7z".
QString writeFormatName(WriteFormat format);

// The format's own level for the program's compression level 0 (store) .. 8 (best), spread over the
// format's range: gzip 1-9, xz 0-9, zstd 1-19, 7z 0-9 (0 stores the data as it is).
int formatLevel(WriteFormat format, int compressionLevel);

struct WriteItem {
    enum class Kind { File, Folder, Symlink };
    Kind kind = Kind::File;
    QByteArray path; // on disk, as bytes
    QByteArray name; // in the archive, as bytes; "/" between folders (a folder's may end with one)
};

struct WriteCallbacks {
    // Polled between items and between pieces of data; true ends the write with Aborted.
    std::function<bool()> aborted;
    std::function<void(size_t item)> started;
    // `bytesDone` of the item's data so far; `bytesOutput` of the archive written so far.
    std::function<void(size_t item, int64_t bytesDone, int64_t bytesOutput)> progress;
    std::function<void(size_t item)> finished;
    // The item could not be opened or looked at: it is not in the archive, the rest goes on.
    // `reason` is a SkipReason, `result` the code the run ends with because of it.
    std::function<void(size_t item, int32_t reason, int16_t result)> leftOut;
};

class ArchiveWriter {
public:
    // `compressionLevel` is the program's 0..8 (see formatLevel).
    ArchiveWriter(WriteFormat format, int compressionLevel);

    // Writes `items`, in order, as the archive `target` (a symbolic link there is followed and
    // stays). Success, Aborted, CannotReadFile (a file could not be read once its entry was begun:
    // the archive would be wrong), DiskFull, CannotWriteArchive (an old file of that name is kept)
    // or CannotWriteNewArchive.
    int16_t write(const QString& target, const std::vector<WriteItem>& items,
                  const WriteCallbacks& callbacks);

    // What went wrong in the last write, in words (for diagnostics; empty after success).
    QString errorText() const { return m_error; }

private:
    WriteFormat m_format;
    int m_level;
    QString m_error;
};

} // namespace tarnwick
