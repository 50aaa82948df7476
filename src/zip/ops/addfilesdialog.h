#pragma once

// The "Add files" dialog: picks files and folders of the process's current folder and prepares the
// main engine instance for a compression. Starting the compression is the caller's job.

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace tarnwick {
class ZipEngine;
}

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // What the dialog needs of the main window, which owns the shared state. Unset hooks act as an
    // empty archive name, a hidden browser view and no status bar.
    struct Host {
        std::function<QString()> currentArchive;             // CurrentArchive
        std::function<void()> clearCurrentArchive;           // CurrentArchive = ""
        std::function<bool()> browserVisible;                // the main window's browser view is shown
        std::function<void(const QString&)> setActivityText; // status panel 6
    };

    // Values of AddFilesResult.
    static constexpr int Confirmed = 111;
    static constexpr int Cancelled = 0;

    // Indexes of the row pictures, shared with the main window's lists.
    enum RowIcon {
        IconFile = 0,
        IconFolder = 2,
        IconNetwork = 3,
        IconFixed = 4,
        IconCdRom = 5,
        IconRemovable = 6
    };
    // The item data role that holds a row's icon index (column 0).
    static constexpr int IconIndexRole = Qt::UserRole + 1;

    // `engine` is the main window's XceedZip1; it must outlive the dialog.
    explicit TForm2(tarnwick::ZipEngine& engine, QWidget* parent = nullptr);
    ~TForm2() override;

    void setHost(Host host);

    // ---- Hand-over and state --------------------------------------------------------------------
    int AddFilesResult = Cancelled; // 111 after a completed "&Add", 0 after "&Cancel"
    bool AddListShowsDrives = false;
    // The compression level "Compression Methode" names: the list runs from the highest level down.
    int16_t chosenCompressionLevel() const;

    // ---- Controls -------------------------------------------------------------------------------
    QLabel* Label1 = nullptr;            // the current folder
    QToolButton* SpeedButton1 = nullptr; // "Change Drive"
    QTreeWidget* listview2 = nullptr;
    QLineEdit* Edit1 = nullptr;                      // "Mask"
    QComboBox* ComboBox1 = nullptr;                  // "Compression Methode"
    QLineEdit* Edit3 = nullptr;                      // "Minimal size of file" (kB)
    QLineEdit* Edit4 = nullptr;                      // "Maximal size of file" (kB)
    QDateTimeEdit* DateTimePicker1 = nullptr;        // "Minimal Date file"
    QDateTimeEdit* DateTimePicker2 = nullptr;        // "Maximum Date file"
    QLineEdit* Edit7 = nullptr;                      // "Password for archive"
    QCheckBox* CheckBox3 = nullptr;                  // "Hidden files"
    QCheckBox* CheckBox7 = nullptr;                  // "Compressed"
    QCheckBox* CheckBox6 = nullptr;                  // "System files"
    QCheckBox* CheckBox4 = nullptr;                  // "Folders"
    QCheckBox* CheckBox2 = nullptr;                  // "Read only"
    QCheckBox* CheckBox5 = nullptr;                  // "Volume label"
    QGroupBox* RadioGroup3 = nullptr;                // "Action"
    std::array<QRadioButton*, 3> RadioGroup3Items{}; // "&Add + replace", "Add &new files", "Update &files "
    QCheckBox* CheckBox1 = nullptr;                  // "Custom split "
    QLineEdit* Edit2 = nullptr;                      // split size (kB)
    QLabel* Label3 = nullptr;                        // "kBytes"
    QPushButton* Button3 = nullptr;                  // "&Add" (the caller may re-caption it)
    QPushButton* Button4 = nullptr;                  // "&Cancel"

    // The checked item of "Action" (0..2); setting it checks that item.
    int RadioGroup3ItemIndex() const;
    void setRadioGroup3ItemIndex(int index);

    // ---- Handlers -------------------------------------------------------------------------------
    void FormShow(); // fills the folder list; also run on every navigation step
    void ListView2KeyPress(QChar key);
    void ListView2DblClick();
    void SpeedButton1Click();
    void CheckBox1Click();
    void Button3Click();
    void Button4Click();

public slots:
    void reject() override; // Escape acts as "&Cancel"

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildControls();
    void confirm();
    void enterSelectedRow();
    void selectFirstRow();
    QString currentArchive() const;
    void setActivityText(const QString& text) const;

    tarnwick::ZipEngine& m_engine;
    Host m_host;
};
