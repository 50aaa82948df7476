#pragma once

// The two prompt implementations the program itself uses: the real one on Qt's dialogs, and the
// headless one for a run without a display.

#include "platform/prompts.h"

namespace tarnwick {

class QtPrompts : public Prompts {
public:
    Button message(const MessageRequest& request) override;
    std::optional<QStringList> fileDialog(const FileDialogRequest& request) override;
    std::optional<QString> pickFolder(const FolderRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    int showModal(QDialog& dialog) override;
};

// Writes each message to standard error as "caption: text" instead of waiting for a user; answers
// every question as cancelled and the program's own dialogs as rejected.
class HeadlessPrompts : public Prompts {
public:
    Button message(const MessageRequest& request) override;
    std::optional<QStringList> fileDialog(const FileDialogRequest& request) override;
    std::optional<QString> pickFolder(const FolderRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    int showModal(QDialog& dialog) override;
};

// The answer of a box that was closed without a button being pressed: Cancel when the box has it,
// else No (never an approval by default), else the default button, else the first button.
Button closedAnswer(const MessageRequest& request);

// Converts the "Description|*.EXT;*.X|Other|*.*" filters of the original dialogs into Qt's name filters
// ("Description (*.EXT *.X)"). Patterns match either letter case, as they did on the original system,
// and "*.*" matches every name, with or without a dot.
QStringList qtNameFilters(const QString& filter);

// True when no window can be shown to a user (see installPromptsForEnvironment).
bool runsWithoutDisplay();

} // namespace tarnwick
