#pragma once

// What the desktop shell does for the program: open a file with its default application, open a
// file in the text editor, open a web address. Programs are started with an argument vector, never
// through a shell, so a file name with blanks, quotes or ";" is always one argument. The commands
// hand files on through shellActions(), the one seam tests replace to record what would be opened.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarnwick {

// Opens the file with the desktop's default application for it. False when nothing could be started.
bool openWithDefaultApplication(const QString& file);

// Opens a web address in the desktop's browser.
bool openWebAddress(const QString& address);

// A program and the arguments that go around the file name: `before` + file + `after`.
struct EditorCommand {
    QString program;
    QStringList before;
    QStringList after;
    // The argument vector that opens `file`; the file name is one argument, never re-split.
    QStringList argumentsFor(const QString& file) const { return before + QStringList{file} + after; }
};

// Splits a desktop file's "Exec" line into an editor command: quoting as desktop entries define it,
// the file's place taken from %f, %F, %u or %U (or the end when there is none), other field codes
// dropped. nullopt for an empty line.
std::optional<EditorCommand> editorFromDesktopExec(const QString& exec);

// Finds a program on PATH; empty when there is none. Injectable so the choice can be tested.
using ProgramLookup = std::function<QString(const QString& name)>;

// The editor to use: the default application for text/plain when its desktop file's Exec line is
// given and its program exists, else the first known editor found on PATH, else xdg-open.
std::optional<EditorCommand> chooseTextEditor(const QString& defaultTextExec,
                                              const ProgramLookup& findProgram);

// The Exec line of the desktop's default application for text/plain (via xdg-mime); empty when none.
QString defaultTextEditorExec();

// Starts `command` detached on `file`. False with `error` when it could not be started.
bool startEditor(const EditorCommand& command, const QString& file, QString* error = nullptr);

// Opens the file in the desktop's text editor.
bool openInTextEditor(const QString& file, QString* error = nullptr);

// How the commands hand a file to another program. The default calls the functions above.
class ShellActions {
public:
    virtual ~ShellActions();
    // Runs or opens the file with the desktop's default action for it.
    virtual bool openWithDefaultApplication(const QString& file) = 0;
    // Opens the file in the desktop's text editor.
    virtual bool openInTextEditor(const QString& file, QString* error = nullptr) = 0;
};

// The shell actions in force. Never null: the desktop's until another is installed.
ShellActions& shellActions();
// Installs `actions` (not owned) and returns the previous one; nullptr restores the default.
ShellActions* setShellActions(ShellActions* actions);

} // namespace tarnwick
