/*
 * Turns the engine's rename result into the words the user reads, in two steps. The numeric code
 * first becomes a status, with the engine's own explanation attached where the status alone says
 * too little; status and entry names then become one message. Both steps are pure functions
 * without shared state, so the outcome can be examined in between.
 */
#include "zip/ops/entryrename.h"

#include "zip/engine/zipengine.h"
#include "zip/ops/renamerules.h"

namespace tarnwick {

namespace {

using Status = EntryRenameOutcome::Status;

// The engine's text of `code` as a reason inside a sentence: "the disk is full".
QString reasonOf(int16_t code) {
    QString text = ZipEngine::describeResult(code);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // An empty text has no first character to change, so it is passed on empty and the message
    // then shows no brackets.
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
    // Two codes share this status and therefore one sentence; the attached reason is what still
    // tells them apart for the user.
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
    // No reason is attached here: the message for this status already says that the archive could
    // not be written.
    case ZipResult::CannotWriteArchive:
        return {Status::WriteFailed, {}};
    // Every code not listed above ends here as a write failure, and the engine's text is then the
    // only trace of what happened. A new engine code that means something else needs its own case.
    default:
        return {Status::WriteFailed, reasonOf(result)};
    }
}

QString entryRenameFailure(const EntryRenameOutcome& result, const QString& entryName,
                           const QString& newEntryName) {
    const QString quoted = QLatin1Char('"') + entryName + QLatin1Char('"');
    // Brings its own leading space and brackets, so the sentences below read correctly with or
    // without it: "could not be written (the disk is full). It is unchanged" or "could not be
    // written. It is unchanged".
    const QString reason =
        result.detail.isEmpty() ? QString() : QStringLiteral(" (") + result.detail + QLatin1Char(')');
    switch (result.status) {
    case Status::ArchiveMissing:
        return QStringLiteral("The archive was not found. Nothing was renamed.");
    case Status::NotReadable:
        return QStringLiteral("The archive cannot be read") + reason +
               QStringLiteral(". Nothing was renamed.");
    case Status::SplitArchive:
        return QStringLiteral("You cannot try delete / add / rename / sfx operation with splitted archive!");
    case Status::HasPrefix:
        return QStringLiteral("This archive has a program or other data in front of it; files inside it "
                              "cannot be renamed. Nothing was changed.");
    case Status::EntryMissing:
        return quoted + QStringLiteral(" is no longer in the archive. Nothing was renamed.");
    case Status::IsFolder:
        return quoted + QStringLiteral(" is a folder; only files can be renamed.");
    case Status::NameTaken:
        return nameTakenRefusal(newEntryName);
    case Status::Busy:
        return QStringLiteral("Another program is writing this archive right now. Nothing was renamed; try "
                              "again when it has finished.");
    case Status::ChangedMeanwhile:
        return QStringLiteral("Another program wrote the archive at the same time. Nothing was renamed.");
    case Status::Aborted:
        return QStringLiteral("The rename was stopped. Nothing was renamed.");
    case Status::WriteFailed:
        return QStringLiteral("The archive could not be written") + reason +
               QStringLiteral(". It is unchanged: ") + quoted + QStringLiteral(" keeps its name.");
    // Success has no message and falls through to the empty string. The switch has no default, so
    // compilers that check enum switches can report a status added without a text.
    case Status::Renamed:
        break;
    }
    return {};
}

} // namespace tarnwick
