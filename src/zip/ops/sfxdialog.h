#pragma once

// The "SFX Extractor " dialog: turns the open archive into a self-extracting program. Its quick mode
// (on by default) uses fixed texts and the 32-bit module; its custom mode lets the user choose the
// module and edit the self-extractor's title, messages and default folder. "OK" sets these on the
// window's changing engine and starts the conversion; the engine's completion reports the outcome.
// The modules, "sfx32.bin" and "sfx16.bin", are companion files of the program (beside it, or where
// the installed program keeps them); both must be there.

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarnwick {
class CommandHost;
}

class TForm7 : public QDialog {
    Q_OBJECT
public:
    // `host` is the main window; it must outlive the dialog.
    explicit TForm7(tarnwick::CommandHost& host, QWidget* parent = nullptr);
    ~TForm7() override;

    // ---- Controls -------------------------------------------------------------------------------
    QCheckBox* CheckBox1 = nullptr; // "Create quick self-extracting ZIP file"
    QLabel* Label1 = nullptr;       // "Type of self-extracting file:"
    QComboBox* ComboBox1 = nullptr; // "16 bit Self-extracing" (0), "32 bit Self-extracing" (1)
    QGroupBox* GroupBox1 = nullptr; // "Strings and messagess"
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr; // "Self-extracting zip file's title:"
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // "Introduction message:"
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Memo2 = nullptr; // "Success message:"
    QLabel* Label5 = nullptr;
    QLineEdit* Edit2 = nullptr; // "Unzip to directory:"
    QLabel* Label6 = nullptr;
    QLineEdit* Edit3 = nullptr;     // "Output Archive:"
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button2 = nullptr; // "Cancel"
    // Never shown: the texts of the quick mode.
    QPlainTextEdit* Memo3 = nullptr; // introduction message
    QLineEdit* Edit4 = nullptr;      // title
    QLineEdit* Edit5 = nullptr;      // default unzip folder

    // ---- Handlers -------------------------------------------------------------------------------
    void FormShow();       // the quick mode's title; every other control keeps its last state
    void CheckBox1Click(); // the mode: custom controls flipped, "32 bit Self-extracing" chosen
    void Button1Click();   // "OK": the engine prepared and the conversion started, then closed
    void Button2Click();   // "Cancel": closed, nothing set

public slots:
    // Escape and the window manager's close do nothing: only the two buttons close the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    // The controls of the custom mode, enabled exactly when the box is unchecked.
    QList<QWidget*> customControls() const;

    tarnwick::CommandHost& m_host;
};
