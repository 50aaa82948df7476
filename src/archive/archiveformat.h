#pragma once

// Which archive format a file is, told by its content, with the name as a hint where the content says
// nothing. The one place that knows the formats' signatures and their file-name extensions: the commands
// ask here instead of comparing extensions of their own.

#include <QByteArrayView>
#include <QString>

namespace tarnwick {

enum class ArchiveFormat {
    None, // not an archive the program handles
    Zip,
    Rar,
    // Read-only formats, read through libarchive: they open in the archive view.
    Tar,        // plain or compressed (gzip, bzip2, xz, zstd, lz4, lzip, lzma, compress)
    SevenZip,   // 7z
    Iso,        // ISO 9660 images with Joliet or Rock Ridge names
    Cab,        // Microsoft cabinet
    Lha,        // LHA / LZH
    Cpio,       //
    Ar,         // ar, and the Debian packages made of it
    Xar,        //
    Compressed, // one compressed file (file.txt.gz): one entry, named after the file
};

// What the program knows about a format before any archive of it is opened.
struct ArchiveFormatInfo {
    ArchiveFormat format = ArchiveFormat::None;
    QString name;                    // "ZIP", "RAR", "TAR", "7Z", ...
    bool canChange = false;          // entries can be added, removed and renamed
    bool opensInArchiveView = false; // opening lists it in the archive view; otherwise it is extracted
};

ArchiveFormatInfo formatInfo(ArchiveFormat format);

// The format an extension names, its point included, in any letter case (".zip", ".Rar"); None for
// any other extension. Only ZIP and RAR: what the name alone marks as an archive (the archive view's
// dark blue rows).
ArchiveFormat formatOfExtension(const QString& extension);

// The read-only format a file name's ending suggests (".tar.gz", ".tgz", ".7z", ".iso", ".deb",
// ".gz", ...; any letter case); None for any other name.
ArchiveFormat readOnlyFormatOfName(const QString& path);

// The format a file's name suggests: its extension, or for a volume of a set cut into plain pieces
// ("backup.zip.001", ".002", ...: a ZIP archive cut at fixed sizes, as 7-Zip writes them) the extension
// before the volume number; then the read-only formats' endings (readOnlyFormatOfName).
ArchiveFormat formatOfName(const QString& path);

// What the bytes of a file say: `head` is its beginning, `tail` its end (they may overlap or be the
// same bytes for a small file), `size` its whole length. None when no signature is found.
// ZIP: a local header, an empty archive's end record or a spanned archive's marker at the start, or an
// end record near the end (an archive behind a program, as in a self-extractor). RAR 4 and RAR 5: the
// signature at the start, or further into the head behind a self-extractor's program.
// The read-only formats: libarchive's own recognition of `head`, asked after the signatures at the
// start and before those further in (so a tar whose last member is a ZIP stays a tar). One compressed
// stream that holds none of these formats is Compressed.
ArchiveFormat formatOfContent(QByteArrayView head, QByteArrayView tail, qint64 size);

// The content's format of the file at `path`; None when it cannot be read, is empty, is a folder or
// holds no known signature. libarchive reads the file itself (a 7z archive's list is at its end).
ArchiveFormat formatOfFile(const QString& path);

// The name of the file's format as the user reads it: "ZIP", "RAR", or a read-only format with its
// compression ("TAR.GZ", "TAR", "7Z", "ISO", "GZ" for one compressed file). Empty when the file is
// none of them.
QString formatNameOfFile(const QString& path);

// True when the file at `path` is of a format the program reads but does not change (told by its
// content; false for a ZIP archive, a RAR archive, a file not yet made or any other file).
bool isReadOnlyArchive(const QString& path);

// The file patterns of every format that opens in the archive view, for a file dialog's filter:
// "*.ZIP;*.TAR;*.TAR.GZ;...".
QString archiveViewPatterns();

// The message of a command that would change such an archive, with its format's name.
QString readOnlyFormatMessage(const QString& formatName);

// The format the program handles the file at `path` as, given the format its name suggests (`hint`):
// a name that suggests no archive is not taken for one, whatever it holds (a document that is a ZIP
// inside stays a document); otherwise the content decides, and the hint stands where the content says
// nothing (a file not yet made, an empty or unreadable file, a folder, a damaged archive).
ArchiveFormat chooseFormat(const QString& path, ArchiveFormat hint);

} // namespace tarnwick
