/*
 * Builds the estimate window and turns its engine's reports into label texts. The constructor
 * creates the engine, then the controls, then hooks two engine callbacks to the handlers that fill
 * the value labels. Each preview report overwrites the name, size and date and adds to the running
 * total; the completion fills in the file count, ratio and output size. Showing the hidden window
 * resets the labels, while closing it asks a busy engine to abort.
 */
#include "zip/ops/estimatedialog.h"

#include "platform/guarded.h"
#include "platform/paths.h"
#include "zip/engine/zipengine.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

using namespace tarnwick;

namespace {

// The colour of the result values: red 0, green 64, blue 128.
const QColor kResultColour(0, 64, 128);

// Row n starts at 6 + n * 16, so the seventh row (n = 6) starts at 102 and ends at 117, just above
// the button at 119. Another row would need the button moved and the window made taller.
constexpr int kRowTop = 6;
constexpr int kRowStep = 16;
constexpr int kRowHeight = 15;

} // namespace

TForm9::TForm9(QWidget* parent) : QDialog(parent), XceedZip1(ZipEngine::createEstimate()) {
    buildControls();
    bindEngineEvents();
}

// Defined here because the header only forward-declares ZipEngine, and the unique_ptr needs the
// complete type to delete it.
TForm9::~TForm9() = default;

void TForm9::buildControls() {
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(tr("Calculate size of archive"));
    // A fixed dialog without border icons: "OK" is the way to close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    setFixedSize(297, 148);

    int row = 0;
    // The labels are taken by reference to pointer, so each call fills in the dialog's own
    // members; the order of the calls is the order of the rows.
    auto addRow = [this, &row](const QString& caption, QLabel*& captionLabel, QLabel*& valueLabel,
                               bool result) {
        const int top = kRowTop + row * kRowStep;
        captionLabel = new QLabel(caption, this);
        captionLabel->setGeometry(8, top, 62, kRowHeight);
        valueLabel = new QLabel(QStringLiteral(" "), this);
        valueLabel->setGeometry(74, top, 215, kRowHeight);
        if (result) {
            QPalette palette = valueLabel->palette();
            palette.setColor(QPalette::WindowText, kResultColour);
            valueLabel->setPalette(palette);
        }
        ++row;
    };
    addRow(tr("Throuput:"), ThroughputCaption, ThroughputValue, false);
    addRow(tr("Name:"), NameCaption, NameValue, false);
    addRow(tr("Size:"), SizeCaption, SizeValue, false);
    addRow(tr("Date:"), DateCaption, DateValue, false);
    addRow(tr("Files:"), FilesCaption, FilesValue, true);
    addRow(tr("Ratio:"), RatioCaption, RatioValue, true);
    addRow(tr("Out size:"), OutSizeCaption, OutSizeValue, true);

    Button1 = new QPushButton(tr("OK"), this);
    Button1->setGeometry(111, 119, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });
}

void TForm9::bindEngineEvents() {
    XceedZip1->OnPreviewingFile = [this](const QString& sFilename, const QString&, int64_t lSize, int32_t,
                                         const QDateTime&, const QDateTime&, const QDateTime& dtCreated, bool,
                                         int32_t) {
        runGuarded([&] { XceedZip1PreviewingFile(sFilename, lSize, dtCreated); });
    };
    XceedZip1->OnProcessCompleted = [this](int64_t lFilesTotal, int64_t, int64_t, int64_t, int64_t, int64_t,
                                           int64_t lBytesOutput, int16_t nCompressionRatio, int16_t) {
        // The result code is not looked at: the values show what the engine delivered.
        runGuarded([&] { XceedZip1ProcessCompleted(lFilesTotal, lBytesOutput, nCompressionRatio); });
    };
}

// Higher bits do not count: 0x10000 alone reads as idle, 0x10001 as busy.
bool TForm9::engineBusy() const {
    return (XceedZip1->BusyIndicator() & 0xFFFF) != 0;
}

void TForm9::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, such as a restore after minimizing; it must
    // neither move the window nor blank the values.
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), frameGeometry().size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        runGuarded([this] { FormShow(); });
    }
    QDialog::showEvent(event);
}

// RunningTotal is left alone here. A text put in the output size before the window is shown gets
// replaced.
void TForm9::FormShow() {
    for (QLabel* value : {ThroughputValue, NameValue, SizeValue, DateValue, FilesValue, RatioValue})
        value->setText(QStringLiteral(" "));
    OutSizeValue->setText(tr("calculation"));
}

void TForm9::Button1Click() {
    if (engineBusy())
        XceedZip1->Abort = true;
    // close() reaches done() through QDialog's close handling, so FormClose tests the engine once
    // more.
    close();
}

void TForm9::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TForm9::FormClose() {
    if (engineBusy())
        XceedZip1->Abort = true;
}

void TForm9::XceedZip1PreviewingFile(const QString& sFilename, int64_t lSize, const QDateTime& dtCreated) {
    // Truncated per file, so the total can fall short: three files of 1,500 bytes add 1 kB each
    // and show 3 kB, though 4,500 bytes hold 4 whole kB.
    const int64_t kilobytes = lSize / 1024;
    NameValue->setText(fileNamePart(sFilename));
    SizeValue->setText(QString::number(kilobytes) + tr(" kB [of actual file]"));
    DateValue->setText(QLocale::system().toString(dtCreated.date(), QLocale::ShortFormat) +
                       tr(" [of actual file]"));
    RunningTotal += kilobytes;
    ThroughputValue->setText(QString::number(RunningTotal) + tr(" kB"));
}

void TForm9::XceedZip1ProcessCompleted(int64_t lFilesTotal, int64_t lBytesOutput, int16_t nCompressionRatio) {
    // For 2,500 bytes this reads "2 kb [ 2500 bytes]".
    OutSizeValue->setText(QString::number(lBytesOutput / 1024) + tr(" kb [ ") +
                          QString::number(lBytesOutput) + tr(" bytes]"));
    FilesValue->setText(QString::number(lFilesTotal));
    RatioValue->setText(QString::number(nCompressionRatio) + QStringLiteral("%"));
}
