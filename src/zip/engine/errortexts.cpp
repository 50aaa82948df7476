/*
 * Turns the engine's numeric result codes into translated sentences for the user. describeResult
 * holds the whole table of texts, and both DescribeError and describeFailure build on it, so a
 * code reads the same wherever it is shown. describeFailure adds a second line with the file and
 * the system's reason when a failure was recorded. Nothing here keeps state between calls; each
 * answer follows from the arguments and the installed translation and locale.
 */
#include "zip/engine/zipengine.h"

#include "zip/engine/commit.h"

#include <QCoreApplication>

#include <cstring>

namespace tarnwick {

// Each text goes through translate with the context "ZipEngine", where the English sentence is
// both the lookup key and the text shown when no translation is found. Rewording a sentence
// therefore detaches its existing translations until the catalogues are updated.
QString ZipEngine::describeResult(int16_t code) {
    // Every case returns at once, so the order of the cases has no effect; 999 after 527 and 612
    // before 611 do no harm.
    switch (code) {
    case 0:
        return QCoreApplication::translate("ZipEngine", "The operation completed successfully.");
    // 526 and 527 are worded as outcomes rather than errors: with 526 part of the work was done,
    // with 527 the skip options left nothing to do.
    case 526:
        return QCoreApplication::translate("ZipEngine", "The operation completed; some files were skipped.");
    case 527:
        return QCoreApplication::translate(
            "ZipEngine", "Nothing needed doing: every file was skipped by the skip options.");
    case 999:
        return QCoreApplication::translate("ZipEngine",
                                           "This is not possible on an archive split over several disks.");
    case 100:
        return QCoreApplication::translate("ZipEngine", "The engine is busy with another operation.");
    case 101:
        return QCoreApplication::translate("ZipEngine", "An engine setting has a value that is not allowed.");
    case 102:
        return QCoreApplication::translate("ZipEngine", "No archive name was given.");
    case 200:
        return QCoreApplication::translate("ZipEngine", "The archive was not found.");
    case 201:
        return QCoreApplication::translate("ZipEngine", "The file is not a ZIP archive.");
    case 202:
        return QCoreApplication::translate("ZipEngine", "The archive is damaged.");
    case 203:
        return QCoreApplication::translate("ZipEngine",
                                           "A file in the archive is damaged (CRC or data error).");
    case 204:
        return QCoreApplication::translate(
            "ZipEngine", "A file uses a compression or encryption method that is not supported.");
    case 205:
        return QCoreApplication::translate("ZipEngine", "A disk or segment of the split archive is missing.");
    case 300:
        return QCoreApplication::translate("ZipEngine", "The password is wrong, or no password was given.");
    case 400:
        return QCoreApplication::translate("ZipEngine", "The operation was aborted.");
    // 500 means that no files were named at all; 501 means that some were asked for but none
    // matched.
    case 500:
        return QCoreApplication::translate("ZipEngine", "Nothing to do: no files were specified.");
    case 501:
        return QCoreApplication::translate("ZipEngine",
                                           "Nothing to do: no file matches the names and filters given.");
    case 600:
        return QCoreApplication::translate("ZipEngine", "A file could not be opened for reading.");
    case 601:
        return QCoreApplication::translate("ZipEngine", "A file could not be read.");
    case 602:
        return QCoreApplication::translate("ZipEngine", "A file could not be created or written.");
    case 603:
        return QCoreApplication::translate("ZipEngine", "The disk is full.");
    // 604 and 611 both report an archive that could not be written. They differ in what the user
    // is left with: the old archive in the first case, no archive in the second.
    case 604:
        return QCoreApplication::translate("ZipEngine",
                                           "The archive could not be written; the old archive is unchanged.");
    case 605:
        return QCoreApplication::translate("ZipEngine", "The target folder is not given or does not exist.");
    case 606:
        return QCoreApplication::translate(
            "ZipEngine", "An entry would be written outside the target folder; it was not extracted.");
    case 607:
        return QCoreApplication::translate("ZipEngine",
                                           "The self-extractor module is missing or cannot be read.");
    case 608:
        return QCoreApplication::translate("ZipEngine", "The destination is the archive itself.");
    case 609:
        return QCoreApplication::translate(
            "ZipEngine", "Two files would be stored under the same name; the later ones were left out.");
    case 610:
        return QCoreApplication::translate(
            "ZipEngine",
            "A file of that name already exists where a folder is needed; the entry was not extracted.");
    case 612:
        return QCoreApplication::translate(
            "ZipEngine", "Some files were left out: pipes, sockets and devices cannot be stored.");
    case 611:
        return QCoreApplication::translate("ZipEngine",
                                           "The new archive could not be written; no archive was created.");
    case 614:
        // The compiler joins the adjacent literals into one sentence, and that whole sentence is
        // the translation key, including the space that ends the first half.
        return QCoreApplication::translate(
            "ZipEngine", "Another program wrote the archive at the same time; this change was not saved "
                         "and the other program's archive was kept.");
    // Unlike 614, where the other program has already written its archive, here the other one is
    // still writing.
    case 620:
        return QCoreApplication::translate(
            "ZipEngine", "Another program is writing the archive right now; it was not changed.");
    case 621:
        return QCoreApplication::translate(
            "ZipEngine", "The archive has a program or other data in front of it; it cannot be changed "
                         "in place.");
    case 622:
        return QCoreApplication::translate("ZipEngine", "The entry is a folder; only files can be renamed.");
    case 623:
        return QCoreApplication::translate(
            "ZipEngine", "The new name is already used in the archive; nothing was changed.");
    case 624:
        return QCoreApplication::translate(
            "ZipEngine", "The archive's list of files is encrypted; archives with encrypted file "
                         "names cannot be read.");
    case 700:
        return QCoreApplication::translate("ZipEngine",
                                           "A repaired copy was written, but damaged files were left out.");
    case 900:
        return QCoreApplication::translate("ZipEngine", "Internal error or not enough memory.");
    default:
        // The number is filled in after the translation, so a translated text must keep the %1. A
        // code without a case, such as 613, gives "Unknown error (code 613)."
        return QCoreApplication::translate("ZipEngine", "Unknown error (code %1).").arg(code);
    }
}

// The first argument is ignored, and the answer depends on the code alone.
QString ZipEngine::DescribeError(int /*reserved*/, int16_t code) const {
    return describeResult(code);
}

// With code 600, the file "a.txt" and ENOENT, an English locale gives "A file could not be opened
// for reading." and, on a second line, "a.txt: No such file or directory".
QString ZipEngine::describeFailure(int16_t code, const ZipFailure& failure) {
    QString text = describeResult(code);
    // EventSink::completed passes on an empty failure for results that do not come from a system
    // call; these keep their single line.
    if (failure.isEmpty())
        return text;
    // The system's own words for the reason, in the user's language (strerror follows the locale);
    // the reentrant form, as engines on other threads may ask at the same time.
    char buffer[256];
    // This form of strerror_r returns the text and may leave the buffer unused, so the returned
    // pointer has to be read, not the buffer. The QString holds its own copy, so the buffer may go
    // out of scope.
    const QString reason = QString::fromLocal8Bit(::strerror_r(failure.systemError, buffer, sizeof buffer));
    text += u'\n';
    // Without a file name the reason stands alone, as the pattern below would start with a bare
    // colon. That pattern fills both markers in one arg call, so a "%2" inside a file name is not
    // taken for a marker.
    if (failure.file.isEmpty())
        return text + reason;
    //: The second line of a failure: the file, then the system's reason.
    return text + QCoreApplication::translate("ZipEngine", "%1: %2").arg(failure.file, reason);
}

// Has no wording of its own: engine::isWaitingForArchiveText decides which texts count, so a
// change to the notice belongs there.
bool ZipEngine::isWaitingNotice(const QString& sFilename) {
    return engine::isWaitingForArchiveText(sFilename);
}

} // namespace tarnwick
