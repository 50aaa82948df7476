#pragma once

// The "UnZip" dialog: the target folder and the filters of an extraction. Its caller has prepared
// the engine (unzip settings and the entries to extract); "&UnZip" supplies the rest and starts it.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tarnwick {
class ZipEngine;
}

class TForm6 : public QDialog {
    Q_OBJECT
public:
    // What the dialog needs of the main window, which owns the shared state. Unset hooks act as an
    // empty archive name and no status bar.
    struct Host {
        std::function<QString()> currentArchive;             // CurrentArchive
        std::function<void(const QString&)> setActivityText; // status panel 6
    };

    // `engine` is the main window's XceedZip1; it must outlive the dialog.
    explicit TForm6(tarnwick::ZipEngine& engine, QWidget* parent = nullptr);
    ~TForm6() override;

    void setHost(Host host);

    // ---- Controls -------------------------------------------------------------------------------
    QLineEdit* Edit2 = nullptr;               // "UnZip to path:"
    QToolButton* SpeedButton2 = nullptr;      // the folder picker, hint "Change Drive"
    QLineEdit* Edit3 = nullptr;               // "Min size of files" (kB)
    QLineEdit* Edit4 = nullptr;               // "Max size of files" (kB)
    QDateTimeEdit* DateTimePicker1 = nullptr; // "Minimal Date"
    QDateTimeEdit* DateTimePicker2 = nullptr; // "Maximum Date"
    QCheckBox* chkUSkipIfExisting = nullptr;
    QCheckBox* chkUSkipIfNotExisting = nullptr;
    QCheckBox* chkUSkipIfOlderVersion = nullptr;
    QCheckBox* chkUSkipIfOlderDate = nullptr;
    QPushButton* Button2 = nullptr; // "&Abort"
    QPushButton* Button1 = nullptr; // "&UnZip"

    // ---- Handlers -------------------------------------------------------------------------------
    void FormShow();          // the path field shows the current folder; nothing else is reset
    void Button1Click();      // "&UnZip"
    void Button2Click();      // "&Abort"
    void SpeedButton2Click(); // picks the target folder

public slots:
    void reject() override; // Escape acts as "&Abort"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void startExtraction();

    tarnwick::ZipEngine& m_engine;
    Host m_host;
};
