#include "zip/engine/zipengine.h"

#include "zip/engine/commit.h"

#include <cstring>

namespace tarnwick {

QString ZipEngine::describeResult(int16_t code) {
    switch (code) {
    case 0:
        return QStringLiteral("The operation completed successfully.");
    case 526:
        return QStringLiteral("The operation completed; some files were skipped.");
    case 527:
        return QStringLiteral("Nothing needed doing: every file was skipped by the skip options.");
    case 999:
        return QStringLiteral("This is not possible on an archive split over several disks.");
    case 100:
        return QStringLiteral("The engine is busy with another operation.");
    case 101:
        return QStringLiteral("An engine setting has a value that is not allowed.");
    case 102:
        return QStringLiteral("No archive name was given.");
    case 200:
        return QStringLiteral("The archive was not found.");
    case 201:
        return QStringLiteral("The file is not a ZIP archive.");
    case 202:
        return QStringLiteral("The archive is damaged.");
    case 203:
        return QStringLiteral("A file in the archive is damaged (CRC or data error).");
    case 204:
        return QStringLiteral("A file uses a compression or encryption method that is not supported.");
    case 205:
        return QStringLiteral("A disk or segment of the split archive is missing.");
    case 300:
        return QStringLiteral("The password is wrong, or no password was given.");
    case 400:
        return QStringLiteral("The operation was aborted.");
    case 500:
        return QStringLiteral("Nothing to do: no files were specified.");
    case 501:
        return QStringLiteral("Nothing to do: no file matches the names and filters given.");
    case 600:
        return QStringLiteral("A file could not be opened for reading.");
    case 601:
        return QStringLiteral("A file could not be read.");
    case 602:
        return QStringLiteral("A file could not be created or written.");
    case 603:
        return QStringLiteral("The disk is full.");
    case 604:
        return QStringLiteral("The archive could not be written; the old archive is unchanged.");
    case 605:
        return QStringLiteral("The target folder is not given or does not exist.");
    case 606:
        return QStringLiteral("An entry would be written outside the target folder; it was not extracted.");
    case 607:
        return QStringLiteral("The self-extractor module is missing or cannot be read.");
    case 608:
        return QStringLiteral("The destination is the archive itself.");
    case 609:
        return QStringLiteral("Two files would be stored under the same name; the later ones were left out.");
    case 610:
        return QStringLiteral(
            "A file of that name already exists where a folder is needed; the entry was not extracted.");
    case 612:
        return QStringLiteral("Some files were left out: pipes, sockets and devices cannot be stored.");
    case 611:
        return QStringLiteral("The new archive could not be written; no archive was created.");
    case 614:
        return QStringLiteral("Another program wrote the archive at the same time; this change was not saved "
                              "and the other program's archive was kept.");
    case 620:
        return QStringLiteral("Another program is writing the archive right now; it was not changed.");
    case 621:
        return QStringLiteral("The archive has a program or other data in front of it; it cannot be changed "
                              "in place.");
    case 622:
        return QStringLiteral("The entry is a folder; only files can be renamed.");
    case 623:
        return QStringLiteral("The new name is already used in the archive; nothing was changed.");
    case 624:
        return QStringLiteral("The archive's list of files is encrypted; archives with encrypted file "
                              "names cannot be read.");
    case 700:
        return QStringLiteral("A repaired copy was written, but damaged files were left out.");
    case 900:
        return QStringLiteral("Internal error or not enough memory.");
    default:
        return QStringLiteral("Unknown error (code %1).").arg(code);
    }
}

QString ZipEngine::DescribeError(int /*reserved*/, int16_t code) const {
    return describeResult(code);
}

QString ZipEngine::describeFailure(int16_t code, const ZipFailure& failure) {
    QString text = describeResult(code);
    if (failure.isEmpty())
        return text;
    // The system's own words for the reason, in the user's language (strerror follows the locale);
    // the reentrant form, as engines on other threads may ask at the same time.
    char buffer[256];
    const QString reason = QString::fromLocal8Bit(::strerror_r(failure.systemError, buffer, sizeof buffer));
    text += u'\n';
    if (!failure.file.isEmpty())
        text += failure.file + QStringLiteral(": ");
    return text + reason;
}

bool ZipEngine::isWaitingNotice(const QString& sFilename) {
    return engine::isWaitingForArchiveText(sFilename);
}

} // namespace tarnwick
