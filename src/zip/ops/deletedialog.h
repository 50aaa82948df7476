#pragma once

// The "Delete files" dialog: asks before the entries queued by the delete command are removed from
// the open archive, removes them in the foreground and lists the archive again. Its caller has
// prepared the main engine (archive name and the queued names).

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace tarnwick {
class ZipEngine;
}

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // What the dialog needs of the main window. Unset hooks run the removal directly and list nothing.
    struct Host {
        // Runs an engine call in the foreground the way the window runs every such call.
        std::function<int16_t(const std::function<int16_t()>&)> runInForeground;
        // Empties the archive view and lists CurrentArchive into it again with the listing instance.
        std::function<void()> listArchiveAgain;
    };

    // `engine` is the main window's XceedZip1; it must outlive the dialog.
    explicit TForm3(tarnwick::ZipEngine& engine, QWidget* parent = nullptr);
    ~TForm3() override;

    void setHost(Host host);

    // ---- Controls -------------------------------------------------------------------------------
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;       // "Delete selected files ?" / "Deleting files..."
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button2 = nullptr; // "Abort"

    // True while the removal and the listing run (label "Deleting files...", buttons hidden).
    bool working() const { return m_working; }

    // ---- Handlers -------------------------------------------------------------------------------
    void FormShow();     // back to the asking look
    void Button1Click(); // "OK": remove, list again, close
    void Button2Click(); // "Abort": close, nothing removed

public slots:
    // Escape and the window manager's close do nothing: only the two buttons close the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void showWorkingLook();

    tarnwick::ZipEngine& m_engine;
    Host m_host;
    bool m_working = false;
};
