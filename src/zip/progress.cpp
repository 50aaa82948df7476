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
const char* const kPasswordSample = "Private Password";
} // namespace

void TForm1::XceedZip1GlobalStatus(int64_t lFilesTotal, int64_t lFilesProcessed, int16_t nBytesPercent,
                                   int64_t lBytesOutput, int16_t nCompressionRatio) {
    setGauge(nBytesPercent);
    setPanelText(3, QString::number(nCompressionRatio) + QStringLiteral("%"));
    setPanelText(4, QString::number(lFilesTotal) + QStringLiteral("/") + QString::number(lFilesProcessed));
    setPanelText(5, QString::number(lBytesOutput / 1024) + QStringLiteral(" Kb "));
}

void TForm1::XceedZip1FileStatus(const QString& sFilename) {
    setPanelText(6, tarnwick::entryNamePart(sFilename) + QStringLiteral(" "));
}

void TForm1::XceedZip1SkippingFile() {
    ++SkippedCount;
    setPanelText(8, QStringLiteral("Skipped: ") + QString::number(SkippedCount));
}

void TForm1::XceedZip1ProcessCompleted(tarnwick::ZipEngine* Sender, int16_t xResult) {
    if (beforeNextCompletion)
        std::exchange(beforeNextCompletion, nullptr)(xResult);
    SkippedCount = 0;
    setPanelText(8, QStringLiteral("Skipped: 0"));
    Timer1->stop();
    ElapsedSeconds = 0;
    ElapsedMinutes = 0;
    setGauge(0);
    for (int panel = 3; panel <= 7; ++panel)
        setPanelText(panel, QStringLiteral(" "));

    // A rename tells its own outcome when the call has returned: its message names the entry.
    if (Sender && Sender->BusyIndicator() == tarnwick::ZipBusy::Renaming)
        return;
    switch (xResult) {
    case tarnwick::ZipResult::Success:
    case tarnwick::ZipResult::SomeSkipped:
    case tarnwick::ZipResult::NothingNeeded:
        if (Sender && Sender->BusyIndicator() == tarnwick::ZipBusy::Compressing)
            ListCurrentArchive();
        return;
    case tarnwick::ZipResult::SplitArchive:
        prompts().notAllowed(
            QStringLiteral("You cannot try delete / add / rename / sfx operation with splitted archive!"));
        return;
    default:
        // The user who closed the window asked for the abort; the message would only hold up the end.
        if (!(m_closing && xResult == tarnwick::ZipResult::Aborted))
            prompts().plain(XceedZip1->DescribeError(0, xResult));
        if (browserViewShown())
            CurrentArchive.clear();
        return;
    }
}

void TForm1::XceedZip1InsertDisk(int32_t lDiskNumber, bool& bDiskInserted) {
    const QString text =
        lDiskNumber == 0
            ? QStringLiteral(
                  "This file is part of a multidisk zip file. Please insert the last disk of the set.")
            : QStringLiteral("Please insert disk #") + QString::number(lDiskNumber) + QStringLiteral(".");
    if (prompts().information(text, tarnwick::Button::Ok | tarnwick::Button::Cancel) == tarnwick::Button::Ok)
        bDiskInserted = true;
}

void TForm1::XceedZip1DiskNotEmpty(int32_t& xAction) {
    xAction = 1;
}

void TForm1::XceedZip1InvalidPassword(const QString&, QString& sNewPassword, bool& bRetry) {
    tarnwick::InputRequest request;
    request.caption = QStringLiteral("Type a correct password");
    request.prompt = QStringLiteral("Here:");
    // A password is never shown in the clear: the field is masked and the sample is only a placeholder.
    request.text = QString::fromLatin1(kPasswordSample);
    request.secret = true;
    const std::optional<QString> answer = prompts().input(request);
    if (answer) {
        sNewPassword = *answer;
        bRetry = true;
    } else {
        bRetry = false;
    }
}
