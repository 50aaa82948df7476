/*
 * Judges a proposed file name in two steps and words the refusals. checkNewFileName looks at the
 * name alone, then entryNameTaken compares the full entry name with the archive's list. That list
 * may still hold the entry being renamed, so the check for an unchanged name has to come first.
 */
#include "zip/ops/renamerules.h"

#include "platform/paths.h"

#include <QCoreApplication>

namespace tarnwick {

namespace {
// The longest file name most Linux file systems accept, in bytes: a longer entry name part could be
// stored but never extracted again.
constexpr qsizetype kMaxFileNameBytes = 255;
// The name field of a ZIP header holds at most this many bytes.
constexpr qsizetype kMaxEntryNameBytes = 65535;
} // namespace

QString entryFolderPart(const QString& entryName) {
    // Without a slash lastIndexOf gives -1, so left(0) returns an empty string; "docs/a.txt" gives
    // index 4 and thus "docs/".
    return entryName.left(entryName.lastIndexOf(QLatin1Char('/')) + 1);
}

NewNameProblem checkNewFileName(const QString& oldEntryName, const QString& newFileName) {
    // Trimming serves this test only: blanks around a name that has other characters stay part of
    // it.
    if (newFileName.trimmed().isEmpty())
        return NewNameProblem::Empty;
    if (newFileName == entryNamePart(oldEntryName))
        return NewNameProblem::Unchanged;
    if (newFileName == QLatin1String(".") || newFileName == QLatin1String(".."))
        return NewNameProblem::NotAFileName;
    for (const QChar c : newFileName)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return NewNameProblem::NotAFileName;
    // Both limits count UTF-8 bytes, not characters: 128 letters "é" take 256 bytes and are too
    // long.
    if (newFileName.toUtf8().size() > kMaxFileNameBytes ||
        (entryFolderPart(oldEntryName) + newFileName).toUtf8().size() > kMaxEntryNameBytes)
        return NewNameProblem::TooLong;
    return NewNameProblem::None;
}

bool entryNameTaken(const QStringList& names, const QString& newEntryName) {
    // The added slash keeps the prefix test to whole names: for "docs/a", "docs/a/b.txt" clashes
    // but "docs/ab" does not.
    const QString asFolder = newEntryName + QLatin1Char('/');
    for (const QString& name : names)
        if (name == newEntryName || name.startsWith(asFolder))
            return true;
    return false;
}

QString newNameRefusal(NewNameProblem problem) {
    switch (problem) {
    case NewNameProblem::Empty:
        return QCoreApplication::translate("Rename", "The new name is empty. The file keeps its name.");
    case NewNameProblem::Unchanged:
        return QCoreApplication::translate("Rename",
                                           "The new name is the same as the old one. Nothing was changed.");
    case NewNameProblem::NotAFileName:
        return QCoreApplication::translate(
            "Rename", "The new name must be a file name only: it cannot contain \"/\" or \"\\\", "
                      "be \".\" or \"..\", or hold control characters. The file keeps its name.");
    case NewNameProblem::TooLong:
        return QCoreApplication::translate(
            "Rename", "The new name is too long for a file name. The file keeps its name.");
    case NewNameProblem::None:
        break;
    }
    // Reached for None, which has no refusal text.
    return {};
}

QString nameTakenRefusal(const QString& newEntryName) {
    return QCoreApplication::translate(
               "Rename",
               "The archive already holds \"%1\". Choose another name; both files stay as they are.")
        .arg(newEntryName);
}

} // namespace tarnwick
