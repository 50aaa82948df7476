/*
 * Turns the engine's numeric result for a rename into a translated sentence, in two steps.
 * entryRenameOutcome folds the many result codes into fewer statuses and adds the engine's own
 * text where the status alone would say too little; entryRenameFailure then words the status, with
 * that text in brackets. Both work from their arguments alone and leave the archive untouched, so
 * they are called after the engine has finished.
 */
#include "zip/ops/entryrename.h"

#include "zip/engine/zipengine.h"
#include "zip/ops/renamerules.h"

#include <QCoreApplication>

namespace tarnwick {

namespace {

using Status = EntryRenameOutcome::Status;

// The engine's text of `code` as a reason inside a sentence: "the disk is full".
QString reasonOf(int16_t code) {
    QString text = ZipEngine::describeResult(code);
    // The text ends up in brackets in the middle of a sentence, so one closing full stop goes and
    // the first letter is lowered: "Disk full." becomes "disk full".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // An empty text has no first character to change; it stays empty, and entryRenameFailure then
    // omits the brackets.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

EntryRenameOutcome entryRenameOutcome(int16_t result) {
    switch (result) {
    case ZipResult::Success:
        return {Status::Renamed, {}};
    case ZipResult::ArchiveNotFound:
        return {Status::ArchiveMissing, {}};
    // Both codes share one status, so the detail is what still tells them apart.
    case ZipResult::NotAZip:
    case ZipResult::ArchiveDamaged:
        return {Status::NotReadable, reasonOf(result)};
    case ZipResult::SplitArchive:
    case ZipResult::MissingDisk:
        return {Status::SplitArchive, {}};
    case ZipResult::DataInFront:
        return {Status::HasPrefix, {}};
    case ZipResult::NoMatch:
        return {Status::EntryMissing, {}};
    case ZipResult::FolderEntry:
        return {Status::IsFolder, {}};
    case ZipResult::NameTaken:
        return {Status::NameTaken, {}};
    case ZipResult::ArchiveInUse:
    case ZipResult::Busy:
        return {Status::Busy, {}};
    case ZipResult::ChangedMeanwhile:
        return {Status::ChangedMeanwhile, {}};
    case ZipResult::Aborted:
        return {Status::Aborted, {}};
    // No detail here: the sentence for WriteFailed already says that the archive could not be
    // written.
    case ZipResult::CannotWriteArchive:
        return {Status::WriteFailed, {}};
    // A code without its own case counts as a failure, even SomeSkipped and NothingNeeded, which
    // archive creation accepts as success. The engine's text keeps the cause visible.
    default:
        return {Status::WriteFailed, reasonOf(result)};
    }
}

QString entryRenameFailure(const EntryRenameOutcome& result, const QString& entryName,
                           const QString& newEntryName) {
    // The reason brings its own leading space, so "read%1." gives "read (disk full)." with a
    // detail and plain "read." without one.
    const QString quoted = QLatin1Char('"') + entryName + QLatin1Char('"');
    const QString reason =
        result.detail.isEmpty() ? QString() : QStringLiteral(" (") + result.detail + QLatin1Char(')');
    switch (result.status) {
    case Status::ArchiveMissing:
        return QCoreApplication::translate("Rename", "The archive was not found. Nothing was renamed.");
    case Status::NotReadable:
        return QCoreApplication::translate("Rename", "The archive cannot be read%1. Nothing was renamed.")
            .arg(reason);
    case Status::SplitArchive:
        return QCoreApplication::translate(
            "Rename", "You cannot try delete / add / rename / sfx operation with splitted archive!");
    case Status::HasPrefix:
        return QCoreApplication::translate(
            "Rename", "This archive has a program or other data in front of it; files inside it "
                      "cannot be renamed. Nothing was changed.");
    case Status::EntryMissing:
        return QCoreApplication::translate("Rename", "%1 is no longer in the archive. Nothing was renamed.")
            .arg(quoted);
    case Status::IsFolder:
        return QCoreApplication::translate("Rename", "%1 is a folder; only files can be renamed.")
            .arg(quoted);
    // The one status that concerns the new name instead of the existing entry.
    case Status::NameTaken:
        return nameTakenRefusal(newEntryName);
    case Status::Busy:
        return QCoreApplication::translate(
            "Rename", "Another program is writing this archive right now. Nothing was renamed; try "
                      "again when it has finished.");
    case Status::ChangedMeanwhile:
        return QCoreApplication::translate(
            "Rename", "Another program wrote the archive at the same time. Nothing was renamed.");
    case Status::Aborted:
        return QCoreApplication::translate("Rename", "The rename was stopped. Nothing was renamed.");
    case Status::WriteFailed:
        // Passing both values to one arg() call fills them in a single pass, so a "%2" inside the
        // reason is not taken for a placeholder.
        return QCoreApplication::translate(
                   "Rename", "The archive could not be written%1. It is unchanged: %2 keeps its name.")
            .arg(reason, quoted);
    case Status::Renamed:
        break;
    }
    // An empty string means that there is no failure to report.
    return {};
}

} // namespace tarnwick
