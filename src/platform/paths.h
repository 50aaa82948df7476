#pragma once

// Paths, names and file attributes the way the rest of the program sees them.
// Folders are joined with "/"; a root folder already ends with one, so nothing is doubled there.

#include <QByteArray>
#include <QString>

class QFileInfo;

namespace tarnwick {

// Names on disk are bytes. Most are UTF-8, but some are not (made in another locale, copied from
// another system, or unpacked from an old archive), and each of those must still be found, stored
// and written back exactly. decodeNativeName reads UTF-8 and keeps every byte that is not part of
// valid UTF-8 as one lone code unit U+DC80 + (byte - 0x80), which valid text never holds;
// encodeNativeName turns such a string back into the same bytes. Every file-system call on a name
// that came from the disk, the command line or an archive goes through this pair (QFile's own
// encodeName/decodeName replace undecodable bytes and so lose such files).
QString decodeNativeName(const QByteArray& bytes);
QByteArray encodeNativeName(const QString& name);
// True when `name` holds bytes kept by decodeNativeName, that is, it is not valid UTF-8 on disk.
bool holdsRawBytes(const QString& name);
// True when `bytes` are valid UTF-8 (what decodeNativeName decodes without keeping raw bytes).
bool isValidUtf8(const QByteArray& bytes);
// The current folder, decoded as above (QDir::currentPath loses undecodable bytes).
QString currentFolder();

// True for the root folder "/" (and spellings of it such as "//"). A folder named "/ab" is not a root.
bool isRootFolder(const QString& folder);

// folder + "/" + name, without a second separator when the folder is a root or already ends with "/".
// An empty folder gives the name alone.
QString joinPath(const QString& folder, const QString& name);

// The file name part of a path on disk: what follows the last "/".
QString fileNamePart(const QString& path);

// The file name part of an entry name inside an archive: what follows the last "/" or "\"
// (some archivers write backslashes).
QString entryNamePart(const QString& entryName);

// The extension of a path's file name part, from its last "." on, dot included ("a.tar.gz" -> ".gz");
// empty when the name has no dot. A dot in a folder name is not an extension.
QString extensionOf(const QString& path);

// ASCII letters upper-cased, everything else unchanged: how command words and extensions are compared.
QString upperAscii(const QString& text);

// True when the path's extension, upper-cased, equals `upperExtension` (for example ".ZIP").
bool hasExtension(const QString& path, const QString& upperExtension);

// The folder of the running executable, without a trailing "/". Works before a QCoreApplication exists.
// It is the folder of the file itself (/proc/self/exe), also when the program was started through a
// symbolic link to it.
QString programFolder();

// Where the installed program keeps its companion files, relative to the folder of its executable:
// P/bin/tarnwick finds them in P/lib/tarnwick.
inline constexpr char kCompanionFolder[] = "../lib/tarnwick";

// The path of the program's companion file `name` (libunrar.so, sfx32.bin, sfx16.bin): beside the
// executable in `folder` when it is there (as in the build tree, or where a user put a file of their
// own), else in kCompanionFolder below `folder` when it is there; when neither holds it, the path
// beside the executable, so that what is reported missing is the first place looked in.
QString companionFile(const QString& folder, const QString& name);
// The same below programFolder().
QString companionFile(const QString& name);

// The starting values of the self-extractor dialog, in the user's home folder: the folder a
// self-extractor offers to unpack into ("CUSTOM") and the program it is written to ("SFXARCHIVE").
// Neither ends with "/".
QString sfxDefaultFolder();
QString sfxDefaultOutput();

// True when the path's attributes can be read and it is a directory; false when it is missing.
bool IsDirectoryPath(const QString& path);

// File attribute bits, numbered as the archive formats and the original program number them.
enum FileAttributeBit : unsigned {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolume = 8,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrCompressed = 2048,
};

// The attribute bits of a file on disk: read-only when the owner may not write it, hidden when its
// name starts with ".", folder when it is a directory. System, volume, archive and compressed have no
// meaning for Linux files and are never set. 0 for a file that does not exist.
unsigned fileAttributes(const QFileInfo& info);
unsigned fileAttributes(const QString& path);

} // namespace tarnwick
