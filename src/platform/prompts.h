#pragma once

// The one seam through which the program asks the user anything: message boxes, file dialogs,
// the folder picker, the input box and the showing of the program's own modal dialogs.
// The real implementation uses Qt's dialogs; tests install a scripted one; without a display
// the program installs one that writes each message to standard error.

#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace tarnwick {

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class Button : unsigned {
    NoButton = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Yes = 1u << 2,
    No = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    YesToAll = 1u << 7,
    NoToAll = 1u << 8,
};
Q_DECLARE_FLAGS(Buttons, Button)

struct MessageRequest {
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    Buttons buttons = Button::Ok;
    Button defaultButton = Button::NoButton; // NoButton: the first of `buttons`
};

struct FileDialogRequest {
    enum class Mode { Open, OpenMany, Save };
    Mode mode = Mode::Open;
    QString title;
    QString filter;           // in the "Description|*.EXT|Other|*.X" form of the original dialogs
    QString defaultExtension; // without the dot, added to a typed name that has none
    QString fileName;         // proposed file name
    QString folder;           // starting folder; empty: the current folder
    bool confirmOverwrite = false;
};

struct FolderRequest {
    QString title;
    QString startFolder; // empty: the user's home folder
};

struct InputRequest {
    QString caption;
    QString prompt;
    QString text;        // initial text of the field
    bool secret = false; // mask the field (passwords); `text` is then shown as placeholder only
};

class Prompts {
public:
    virtual ~Prompts();

    // Returns the button that closed the box; Cancel (or the only button) when it was closed otherwise.
    virtual Button message(const MessageRequest& request) = 0;
    // The chosen files (one for Open and Save); nullopt when cancelled.
    virtual std::optional<QStringList> fileDialog(const FileDialogRequest& request) = 0;
    // The chosen folder's path as the picker gives it; nullopt when cancelled.
    virtual std::optional<QString> pickFolder(const FolderRequest& request) = 0;
    // The text entered; nullopt when cancelled.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
    // Shows one of the program's own dialogs modally and returns its QDialog result code.
    virtual int showModal(QDialog& dialog) = 0;

    // The four kinds of box the program uses.
    void notAllowed(const QString& text); // caption "Not Allowed", OK, no icon
    void plain(const QString& text);      // caption = application title, OK, no icon
    Button error(const QString& text, Buttons buttons = Button::Ok);       // caption "Error"
    Button information(const QString& text, Buttons buttons = Button::Ok); // caption "Information"
    // A plain box with a caption of its own ("Not found").
    void captioned(const QString& caption, const QString& text);

    // Helpers for file dialogs.
    std::optional<QString> openFile(FileDialogRequest request);
    std::optional<QString> saveFile(FileDialogRequest request);
};

// The prompts in force. Never null: the real Qt prompts until another is installed.
Prompts& prompts();
// Installs `p` (not owned) and returns the previous one; nullptr restores the default.
Prompts* setPrompts(Prompts* p);

// The caption of plain boxes: the application's title.
QString applicationTitle();

// Installs the headless prompts (each message goes to standard error, every question is answered as
// cancelled) when the program has no display to show a window on: neither DISPLAY nor WAYLAND_DISPLAY
// is set, or Qt runs on its offscreen or minimal platform. Call it once the QApplication exists.
void installPromptsForEnvironment();

} // namespace tarnwick

Q_DECLARE_OPERATORS_FOR_FLAGS(tarnwick::Buttons)
