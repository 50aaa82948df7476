#pragma once

// The "Calculate size of archive" window: shown without being modal while its own engine instance
// runs a dry run of a compression, it shows the input counted so far, the file reported last and,
// at the end, the expected archive size, file count and ratio. Its engine's busy state is its own,
// so an estimate runs beside whatever the main window's engines do.

#include <QDialog>

#include <cstdint>
#include <memory>

class QDateTime;
class QLabel;
class QPushButton;
class QString;

namespace tarnwick {
class ZipEngine;
}

class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);
    ~TForm9() override;

    // The dialog's own engine, with the estimate's starting properties; only its file reports and its
    // completion are handled.
    std::unique_ptr<tarnwick::ZipEngine> XceedZip1;

    // The input reported so far, in whole kilobytes: each file adds its size divided by 1024 and
    // truncated. The command sets it to 0 before each estimate.
    int64_t RunningTotal = 0;

    // ---- Controls: a caption and a value on each row ---------------------------------------------
    QLabel* ThroughputCaption = nullptr; // "Throuput:"
    QLabel* ThroughputValue = nullptr;   // the running total, "<n> kB"
    QLabel* NameCaption = nullptr;       // "Name:"
    QLabel* NameValue = nullptr;         // the file reported last, without its folder
    QLabel* SizeCaption = nullptr;       // "Size:"
    QLabel* SizeValue = nullptr;         // "<n> kB [of actual file]"
    QLabel* DateCaption = nullptr;       // "Date:"
    QLabel* DateValue = nullptr;         // "<short date> [of actual file]"
    QLabel* FilesCaption = nullptr;      // "Files:"
    QLabel* FilesValue = nullptr;        // the estimate's file count
    QLabel* RatioCaption = nullptr;      // "Ratio:"
    QLabel* RatioValue = nullptr;        // "<n>%"
    QLabel* OutSizeCaption = nullptr;    // "Out size:"
    QLabel* OutSizeValue = nullptr;      // "<kb> kb [ <bytes> bytes]", or "calculation..." / "calculation"
    QPushButton* Button1 = nullptr;      // "OK"

    // True while the dialog's engine runs an operation (the low 16 bits of its busy indicator).
    bool engineBusy() const;

    // ---- Handlers --------------------------------------------------------------------------------
    void FormShow();     // from hidden to shown: rows 1 to 6 blank, "Out size:" "calculation"
    void Button1Click(); // "OK": stops a running estimate, then closes
    void FormClose();    // every close: stops a running estimate
    // One file the dry run would add: its name as it would be stored, its size, its creation time.
    void XceedZip1PreviewingFile(const QString& sFilename, int64_t lSize, const QDateTime& dtCreated);
    // The end: the file count, the expected archive size in bytes and the ratio in per cent.
    void XceedZip1ProcessCompleted(int64_t lFilesTotal, int64_t lBytesOutput, int16_t nCompressionRatio);

public slots:
    // Escape, "OK" and the window manager's close all end here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void bindEngineEvents();
};
