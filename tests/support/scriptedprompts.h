#pragma once

// A Prompts for tests: records every question the program asks and answers it from a plan.
// Answers are consumed in order; each must match the kind of question it answers. A question with no
// planned answer is recorded, fails the test (unless allowed) and is answered as a closed box or a cancelled
// dialog, so a test never waits on a window. A message box with only an "OK" button needs no plan: it is
// answered "OK".

#include "platform/prompts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick::test {

enum class PromptKind { Message, FileDialog, Folder, Input, Modal };

// One question as the program asked it.
struct PromptRecord {
    PromptKind kind = PromptKind::Message;
    MessageRequest message; // Message
    FileDialogRequest file; // FileDialog
    FolderRequest folder;   // Folder
    InputRequest input;     // Input
    QString dialogClass;    // Modal: the dialog's class name ("TForm6")
    QString dialogTitle;    // Modal: its window title
    bool planned = true;    // false when no planned answer was there
};

class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() = default;
    ~ScriptedPrompts() override;

    // Planned answers, in the order the questions will come.
    ScriptedPrompts& answerMessage(Button button);
    ScriptedPrompts& answerFiles(std::optional<QStringList> files);
    ScriptedPrompts& answerFile(const QString& file) { return answerFiles(QStringList{file}); }
    ScriptedPrompts& cancelFile() { return answerFiles(std::nullopt); }
    ScriptedPrompts& answerFolder(std::optional<QString> folder);
    ScriptedPrompts& answerInput(std::optional<QString> text);
    // The dialog is shown (not run modally) and acted on by `act`: it sets controls and clicks buttons,
    // and returns the dialog's result (dialog.result() after a click on "OK" or "Cancel").
    ScriptedPrompts& answerModal(std::function<int(QDialog&)> act);
    ScriptedPrompts& answerModal(int result);

    // When set, an unplanned question is only recorded (answered as cancelled) instead of failing.
    void allowUnplanned(bool allow = true) { m_allowUnplanned = allow; }

    const std::vector<PromptRecord>& records() const { return m_records; }
    // The records of one kind, in order.
    std::vector<PromptRecord> recordsOf(PromptKind kind) const;
    // "caption: text" of every message box, in order: handy for EXPECT_THAT.
    QStringList messageTexts() const;
    // Planned answers not yet used.
    size_t pendingAnswers() const { return m_plan.size(); }
    void clear();

    Button message(const MessageRequest& request) override;
    std::optional<QStringList> fileDialog(const FileDialogRequest& request) override;
    std::optional<QString> pickFolder(const FolderRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    int showModal(QDialog& dialog) override;

private:
    struct Answer {
        PromptKind kind;
        Button button = Button::NoButton;
        std::optional<QStringList> files;
        std::optional<QString> text;
        std::function<int(QDialog&)> act;
    };
    // The next answer when it is of `kind`; nullopt (and the record marked unplanned) otherwise.
    std::optional<Answer> take(PromptRecord& record);
    // take(), then the question recorded; an unplanned one fails the test unless allowed.
    std::optional<Answer> answer(PromptRecord& record);

    std::deque<Answer> m_plan;
    std::vector<PromptRecord> m_records;
    bool m_allowUnplanned = false;
};

// Installs a Prompts for the lifetime of this object and restores the previous one afterwards.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& p) : m_previous(setPrompts(&p)) {}
    ~ScopedPrompts() { setPrompts(m_previous); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* m_previous;
};

// A ScriptedPrompts that is installed while it lives.
class InstalledScriptedPrompts : public ScriptedPrompts {
public:
    InstalledScriptedPrompts() : m_scope(*this) {}

private:
    ScopedPrompts m_scope;
};

const char* promptKindName(PromptKind kind);

} // namespace tarnwick::test
