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
};

// What the program knows about a format before any archive of it is opened.
struct ArchiveFormatInfo {
    ArchiveFormat format = ArchiveFormat::None;
    QString name;                    // "ZIP", "RAR"
    bool canChange = false;          // entries can be added, removed and renamed
    bool opensInArchiveView = false; // opening lists it in the archive view; otherwise it is extracted
};

ArchiveFormatInfo formatInfo(ArchiveFormat format);

// The format an extension names, its point included, in any letter case (".zip", ".Rar"); None for
// any other extension.
ArchiveFormat formatOfExtension(const QString& extension);

// The format a file's name suggests: its extension, or for a volume of a set cut into plain pieces
// ("backup.zip.001", ".002", ...: a ZIP archive cut at fixed sizes, as 7-Zip writes them) the extension
// before the volume number.
ArchiveFormat formatOfName(const QString& path);

// What the bytes of a file say: `head` is its beginning, `tail` its end (they may overlap or be the
// same bytes for a small file), `size` its whole length. None when no signature is found.
// ZIP: a local header, an empty archive's end record or a spanned archive's marker at the start, or an
// end record near the end (an archive behind a program, as in a self-extractor). RAR 4 and RAR 5: the
// signature at the start, or further into the head behind a self-extractor's program.
ArchiveFormat formatOfContent(QByteArrayView head, QByteArrayView tail, qint64 size);

// The content's format of the file at `path`; None when it cannot be read, is empty, is a folder or
// holds no known signature.
ArchiveFormat formatOfFile(const QString& path);

// The format the program handles the file at `path` as, given the format its name suggests (`hint`):
// a name that suggests no archive is not taken for one, whatever it holds (a document that is a ZIP
// inside stays a document); otherwise the content decides, and the hint stands where the content says
// nothing (a file not yet made, an empty or unreadable file, a folder, a damaged archive).
ArchiveFormat chooseFormat(const QString& path, ArchiveFormat hint);

} // namespace tarnwick
