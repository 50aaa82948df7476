/*
 * Feeds planned answers to the questions the program asks and logs the questions. The answer
 * methods with a kind in their name append to a queue. The overrides fill in a record and hand it
 * to answer(), which lets take() match it with the front of the queue, then logs it and reports a
 * missing match. The override unpacks the one field its kind uses or falls back to a cancelled
 * result. The plan must be queued before the code under test asks, since nothing here waits for an
 * answer.
 */
#include "support/scriptedprompts.h"

#include "platform/qtprompts.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace tarnwick::test {

ScriptedPrompts::~ScriptedPrompts() = default;

const char* promptKindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::Message:
        return "message box";
    case PromptKind::FileDialog:
        return "file dialog";
    case PromptKind::Folder:
        return "folder picker";
    case PromptKind::Input:
        return "input box";
    case PromptKind::Modal:
        return "modal dialog";
    }
    return "?";
}

ScriptedPrompts& ScriptedPrompts::answerMessage(Button button) {
    // The values are positional, in the order kind, button, files, text, act of Answer, so a
    // change to that order has to be carried through all the pushes below.
    m_plan.push_back({PromptKind::Message, button, {}, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerFiles(std::optional<QStringList> files) {
    // An empty optional is a planned cancel. It uses up a place in the queue and does not fail the
    // test, unlike a question without a plan.
    m_plan.push_back({PromptKind::FileDialog, Button::NoButton, std::move(files), {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerFolder(std::optional<QString> folder) {
    m_plan.push_back({PromptKind::Folder, Button::NoButton, {}, std::move(folder), {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerInput(std::optional<QString> text) {
    // Folder and input answers share the text field; only the kind keeps one from being given to
    // the other.
    m_plan.push_back({PromptKind::Input, Button::NoButton, {}, std::move(text), {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerModal(std::function<int(QDialog&)> act) {
    m_plan.push_back({PromptKind::Modal, Button::NoButton, {}, {}, std::move(act)});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerModal(int result) {
    // The dialog is still shown and hidden around this function, so its show handler runs even
    // when only the result matters.
    return answerModal([result](QDialog&) { return result; });
}

std::vector<PromptRecord> ScriptedPrompts::recordsOf(PromptKind kind) const {
    std::vector<PromptRecord> out;
    for (const PromptRecord& r : m_records)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

QStringList ScriptedPrompts::messageTexts() const {
    QStringList out;
    for (const PromptRecord& r : m_records)
        if (r.kind == PromptKind::Message)
            out.append(r.message.caption + QStringLiteral(": ") + r.message.text);
    return out;
}

// Leaves the allowUnplanned setting as it is.
void ScriptedPrompts::clear() {
    m_plan.clear();
    m_records.clear();
}

// A front answer of another kind stays queued. With a file answer in front, a message box goes
// unplanned, and a file dialog asked later still gets that answer.
std::optional<ScriptedPrompts::Answer> ScriptedPrompts::take(PromptRecord& record) {
    if (!m_plan.empty() && m_plan.front().kind == record.kind) {
        Answer a = std::move(m_plan.front());
        m_plan.pop_front();
        return a;
    }
    record.planned = false;
    return std::nullopt;
}

namespace {
QString describe(const PromptRecord& r) {
    switch (r.kind) {
    case PromptKind::Message:
        return r.message.caption + QStringLiteral(": ") + r.message.text;
    case PromptKind::FileDialog:
        return r.file.title;
    case PromptKind::Folder:
        return r.folder.title;
    case PromptKind::Input:
        return r.input.caption + QStringLiteral(": ") + r.input.prompt;
    case PromptKind::Modal:
        return r.dialogClass + QStringLiteral(" \"") + r.dialogTitle + QLatin1Char('"');
    }
    return QString();
}
} // namespace

std::optional<ScriptedPrompts::Answer> ScriptedPrompts::answer(PromptRecord& record) {
    std::optional<Answer> a = take(record);
    // Recorded after take(), because the log keeps a copy and take() may have just cleared its
    // planned flag.
    m_records.push_back(record);
    // The failure is not fatal, so the code under test carries on with the fallback the override
    // returns.
    if (!a && !m_allowUnplanned)
        ADD_FAILURE() << "unplanned " << promptKindName(record.kind) << ": "
                      << describe(record).toStdString();
    return a;
}

Button ScriptedPrompts::message(const MessageRequest& request) {
    PromptRecord r;
    r.kind = PromptKind::Message;
    r.message = request;
    // A box with nothing to choose is simply acknowledged; it leaves the plan for real questions.
    if (request.buttons == Buttons(Button::Ok) || request.buttons == Buttons()) {
        m_records.push_back(r);
        return Button::Ok;
    }
    if (const auto a = answer(r))
        return a->button;
    return closedAnswer(request);
}

std::optional<QStringList> ScriptedPrompts::fileDialog(const FileDialogRequest& request) {
    PromptRecord r;
    r.kind = PromptKind::FileDialog;
    r.file = request;
    // A planned cancel and an unplanned dialog both return nullopt to the program; the planned
    // flag in the record tells them apart.
    if (const auto a = answer(r))
        return a->files;
    return std::nullopt;
}

std::optional<QString> ScriptedPrompts::pickFolder(const FolderRequest& request) {
    PromptRecord r;
    r.kind = PromptKind::Folder;
    r.folder = request;
    if (const auto a = answer(r))
        return a->text;
    return std::nullopt;
}

std::optional<QString> ScriptedPrompts::input(const InputRequest& request) {
    PromptRecord r;
    r.kind = PromptKind::Input;
    r.input = request;
    if (const auto a = answer(r))
        return a->text;
    return std::nullopt;
}

int ScriptedPrompts::showModal(QDialog& dialog) {
    PromptRecord r;
    r.kind = PromptKind::Modal;
    // The meta object gives the run-time class, but a subclass without Q_OBJECT appears under the
    // name of its nearest base that has it.
    r.dialogClass = QString::fromLatin1(dialog.metaObject()->className());
    r.dialogTitle = dialog.windowTitle();
    const auto a = answer(r);
    if (!a)
        return QDialog::Rejected;
    // The dialog is shown (not run modally) while the plan acts on it, so that its show handler runs
    // and its controls are laid out as a user would find them.
    dialog.show();
    const int result = a->act ? a->act(dialog) : QDialog::Rejected;
    dialog.hide();
    // `act` may return a value that no click has set, so it is stored to make dialog.result()
    // agree with what the caller receives.
    dialog.setResult(result);
    return result;
}

} // namespace tarnwick::test
