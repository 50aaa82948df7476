// Progress and completion of every operation of XceedZip1: the status panels, skipped files, the
// disk and password questions, and what a completion does.

#include "app/mainwindow.h"
#include "platform/paths.h"
#include "platform/prompts.h"

#include <QTimer>

#include <utility>

using tarnwick::prompts;

namespace {
// The field of the password box starts with this sample text, shown as a placeholder only.
const char* const kPasswordSample = QT_TRANSLATE_NOOP("TForm1", "Private Password");
} // namespace

void TForm1::XceedZip1GlobalStatus(int64_t lFilesTotal, int64_t lFilesProcessed, int16_t nBytesPercent,
                                   int64_t lBytesOutput, int16_t nCompressionRatio) {
    setGauge(nBytesPercent);
    setPanelText(StatusPanel::Ratio, QString::number(nCompressionRatio) + QStringLiteral("%"));
    setPanelText(StatusPanel::Files,
                 QString::number(lFilesTotal) + QStringLiteral("/") + QString::number(lFilesProcessed));
    setPanelText(StatusPanel::Bytes, tr("%1 Kb ").arg(lBytesOutput / 1024));
}

void TForm1::XceedZip1FileStatus(const QString& sFilename) {
    setPanelText(StatusPanel::CurrentFile, tarnwick::entryNamePart(sFilename) + QStringLiteral(" "));
}

void TForm1::throttledGlobalStatus(int64_t lFilesTotal, int64_t lFilesProcessed, int16_t nBytesPercent,
                                   int64_t lBytesOutput, int16_t nCompressionRatio) {
    m_globalStatusShown.offer([=, this] {
        XceedZip1GlobalStatus(lFilesTotal, lFilesProcessed, nBytesPercent, lBytesOutput, nCompressionRatio);
    });
}

void TForm1::throttledFileStatus(const QString& sFilename) {
    m_fileStatusShown.offer([sFilename, this] { XceedZip1FileStatus(sFilename); });
}

void TForm1::XceedZip1SkippingFile() {
    ++SkippedCount;
    setPanelText(StatusPanel::Skipped, tr("Skipped: %1").arg(SkippedCount));
}

int16_t TForm1::startWithCompletion(const std::function<int16_t()>& start,
                                    std::function<void(int16_t xResult)> then) {
    // While an operation runs, every call is refused; the running one keeps its continuation.
    std::function<void(int16_t)> running = std::exchange(m_pendingCompletion, std::move(then));
    const int16_t result = start();
    if (result == tarnwick::ZipResult::Busy)
        m_pendingCompletion = std::move(running);
    return result;
}

void TForm1::XceedZip1ProcessCompleted(tarnwick::ZipEngine*, int16_t xResult) {
    // Taken first: whatever the continuation starts brings its own.
    const std::function<void(int16_t)> then = std::exchange(m_pendingCompletion, nullptr);
    // A status still waiting for its turn would overwrite the panels put to rest here.
    m_globalStatusShown.drop();
    m_fileStatusShown.drop();
    SkippedCount = 0;
    setPanelText(StatusPanel::Skipped, tr("Skipped: 0"));
    Timer1->stop();
    ElapsedSeconds = 0;
    ElapsedMinutes = 0;
    setGauge(0);
    for (StatusPanel panel : {StatusPanel::Ratio, StatusPanel::Files, StatusPanel::Bytes,
                              StatusPanel::CurrentFile, StatusPanel::Time})
        setPanelText(panel, QStringLiteral(" "));

    if (then)
        then(xResult);
    else
        reportCompletion(xResult);
}

void TForm1::reportCompletion(int16_t xResult) {
    switch (xResult) {
    case tarnwick::ZipResult::Success:
    case tarnwick::ZipResult::SomeSkipped:
    case tarnwick::ZipResult::NothingNeeded:
        return;
    case tarnwick::ZipResult::SplitArchive:
        prompts().notAllowed(
            tr("You cannot try delete / add / rename / sfx operation with splitted archive!"));
        return;
    default:
        // The user who closed the window asked for the abort; the message would only hold up the end.
        // The engine's text, and where a file could not be opened, read or written, which file and
        // the system's reason on a second line.
        if (!(m_closing && xResult == tarnwick::ZipResult::Aborted))
            prompts().plain(XceedZip1->DescribeFailure(xResult));
        if (browserViewShown())
            CurrentArchive.clear();
        return;
    }
}

void TForm1::compressCompleted(int16_t xResult) {
    if (xResult == tarnwick::ZipResult::Success || xResult == tarnwick::ZipResult::SomeSkipped ||
        xResult == tarnwick::ZipResult::NothingNeeded)
        ListCurrentArchive();
    else
        reportCompletion(xResult);
}

void TForm1::XceedZip1InsertDisk(int32_t lDiskNumber, bool& bDiskInserted) {
    const QString text =
        lDiskNumber == 0
            ? tr("This file is part of a multidisk zip file. Please insert the last disk of the set.")
            : tr("Please insert disk #%1.").arg(lDiskNumber);
    if (prompts().information(text, tarnwick::Button::Ok | tarnwick::Button::Cancel) == tarnwick::Button::Ok)
        bDiskInserted = true;
}

void TForm1::XceedZip1DiskNotEmpty(int32_t& xAction) {
    xAction = 1;
}

void TForm1::XceedZip1InvalidPassword(const QString&, QString& sNewPassword, bool& bRetry) {
    tarnwick::InputRequest request;
    request.caption = tr("Type a correct password");
    request.prompt = tr("Here:");
    // A password is never shown in the clear: the field is masked and the sample is only a placeholder.
    request.text = tr(kPasswordSample);
    request.secret = true;
    const std::optional<QString> answer = prompts().input(request);
    if (answer) {
        sNewPassword = *answer;
        bRetry = true;
    } else {
        bRetry = false;
    }
}
