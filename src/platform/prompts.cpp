/*
 * Routes each question to the user through one installed Prompts object, Qt dialogs by default or
 * a version that only writes to standard error. The convenience calls of the base class fill in a
 * request and pass it to the virtual message or fileDialog, so an implementation supplies just the
 * virtual ones. prompts and setPrompts share a single static pointer, in which null stands for the
 * Qt prompts. Both implementations take their answer for an unanswered box from closedAnswer, so a
 * box dismissed on screen and one never shown give the same result.
 */
#include "platform/prompts.h"

#include "platform/qtprompts.h"
#include "platform/version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace tarnwick {

// ---- the box kinds and helpers every implementation shares ----

Prompts::~Prompts() = default;

void Prompts::notAllowed(const QString& text) {
    // The braces fill MessageRequest by position (caption, text, icon, buttons), here and in the
    // calls below, so its fields can't be reordered freely. The default button stays NoButton.
    message({QCoreApplication::translate("Prompts", "Not Allowed"), text, MessageIcon::None, Button::Ok});
}

void Prompts::plain(const QString& text) {
    message({applicationTitle(), text, MessageIcon::None, Button::Ok});
}

Button Prompts::error(const QString& text, Buttons buttons) {
    return message({QCoreApplication::translate("Prompts", "Error"), text, MessageIcon::Error, buttons});
}

Button Prompts::information(const QString& text, Buttons buttons) {
    return message(
        {QCoreApplication::translate("Prompts", "Information"), text, MessageIcon::Information, buttons});
}

void Prompts::captioned(const QString& caption, const QString& text) {
    message({caption, text, MessageIcon::None, Button::Ok});
}

std::optional<QString> Prompts::openFile(FileDialogRequest request) {
    // The request is a copy, so whatever mode the caller set is overwritten without touching the
    // caller's object. One file at most is wanted, hence the first of the list below.
    request.mode = FileDialogRequest::Mode::Open;
    const auto files = fileDialog(request);
    if (!files || files->isEmpty())
        return std::nullopt;
    return files->first();
}

std::optional<QString> Prompts::saveFile(FileDialogRequest request) {
    request.mode = FileDialogRequest::Mode::Save;
    const auto files = fileDialog(request);
    if (!files || files->isEmpty())
        return std::nullopt;
    return files->first();
}

QString applicationTitle() {
    return QString::fromLatin1(kApplicationTitle);
}

namespace {
QtPrompts& qtPromptsInstance() {
    // Built on first use and kept until the program ends, so a pointer to it that setPrompts has
    // handed out stays valid.
    static QtPrompts instance;
    return instance;
}
HeadlessPrompts& headlessPromptsInstance() {
    static HeadlessPrompts instance;
    return instance;
}
// Returns a reference to the pointer itself, so setPrompts can assign through it.
Prompts*& installed() {
    static Prompts* current = nullptr;
    return current;
}
} // namespace

Prompts& prompts() {
    Prompts* p = installed();
    return p ? *p : qtPromptsInstance();
}

Prompts* setPrompts(Prompts* p) {
    // Goes through prompts() rather than the raw pointer, so the result is never null: with
    // nothing installed it is the Qt object, and passing it back to setPrompts later restores the
    // same behaviour.
    Prompts* previous = &prompts();
    installed() = p;
    return previous;
}

bool runsWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    // The platform name means something only once a QGuiApplication exists. Before that, or with a
    // plain QCoreApplication, the two environment variables alone decide.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    }
    return false;
}

void installPromptsForEnvironment() {
    if (runsWithoutDisplay())
        setPrompts(&headlessPromptsInstance());
}

Button closedAnswer(const MessageRequest& request) {
    // The order matters: a Yes/No box gives No even when Yes is its default button, because the
    // default is looked at only after Cancel and No.
    if (request.buttons & Button::Cancel)
        return Button::Cancel;
    if (request.buttons & Button::No)
        return Button::No;
    if (request.defaultButton != Button::NoButton && (request.buttons & request.defaultButton))
        return request.defaultButton;
    // Tries the bits from the lowest up, so "first" means the order of the enum: Abort, Retry and
    // Ignore without a default give Abort. An empty set falls through to Ok.
    for (unsigned bit = 1; bit <= unsigned(Button::NoToAll); bit <<= 1)
        if (request.buttons & Button(bit))
            return Button(bit);
    return Button::Ok;
}

QStringList qtNameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs of description and patterns; a last description without patterns is
    // ignored, and an empty filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& raw : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = raw.trimmed();
            if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
                patterns.append(QStringLiteral("*"));
                continue;
            }
            QString either;
            for (QChar c : pattern) {
                // Letters with two cases become a bracket class, so "*.zip" turns into
                // "*.[zZ][iI][pP]"; digits, dots and wildcards pass unchanged.
                if (c.isLetter() && c.toLower() != c.toUpper())
                    either += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
                else
                    either += c;
            }
            patterns.append(either);
        }
        if (!patterns.isEmpty())
            result.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                          QLatin1Char(')'));
    }
    return result;
}

// ---- the real prompts ----

namespace {
struct ButtonPair {
    Button ours;
    QMessageBox::StandardButton qt;
};
// Maps in both directions: from our flags to Qt's when the box is built, and from the pressed Qt
// button back to ours. A button missing here would neither be shown nor be reported.
constexpr ButtonPair kButtons[] = {
    {Button::Ok, QMessageBox::Ok},           {Button::Cancel, QMessageBox::Cancel},
    {Button::Yes, QMessageBox::Yes},         {Button::No, QMessageBox::No},
    {Button::Abort, QMessageBox::Abort},     {Button::Retry, QMessageBox::Retry},
    {Button::Ignore, QMessageBox::Ignore},   {Button::YesToAll, QMessageBox::YesToAll},
    {Button::NoToAll, QMessageBox::NoToAll},
};

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QWidget* dialogParent() {
    return QApplication::activeWindow();
}
} // namespace

Button QtPrompts::message(const MessageRequest& request) {
    QMessageBox box(qtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    dialogParent());
    QMessageBox::StandardButtons qtButtons;
    for (const ButtonPair& b : kButtons)
        if (request.buttons & b.ours)
            qtButtons |= b.qt;
    // An empty set would leave the box without a button of its own choosing; Ok matches what
    // closedAnswer returns for the same request.
    if (!qtButtons)
        qtButtons = QMessageBox::Ok;
    box.setStandardButtons(qtButtons);
    // A default that is not among the shown buttons is passed over.
    for (const ButtonPair& b : kButtons)
        if (request.defaultButton == b.ours && (request.buttons & b.ours))
            box.setDefaultButton(b.qt);
    // Esc and the window's close control are tied to the button that closedAnswer names. button()
    // finds it only after setStandardButtons has created it, and gives null when the box lacks it.
    const Button closed = closedAnswer(request);
    for (const ButtonPair& b : kButtons)
        if (b.ours == closed)
            if (QAbstractButton* escape = box.button(b.qt))
                box.setEscapeButton(escape);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const ButtonPair& b : kButtons)
        if (b.qt == pressed)
            return b.ours;
    // Reached when no button of the table was pressed, for example when the box ended without a
    // clicked button.
    return closed;
}

std::optional<QStringList> QtPrompts::fileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(dialogParent(), request.title,
                       request.folder.isEmpty() ? QDir::currentPath() : request.folder);
    // Keeps the bracket patterns made by qtNameFilters out of the filter list the user sees.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(request.defaultExtension);
    switch (request.mode) {
    case FileDialogRequest::Mode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileDialogRequest::Mode::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileDialogRequest::Mode::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt's option is the negative one, so confirmOverwrite is inverted: with its default of
        // false, Qt does not ask before an existing file is chosen.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        break;
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtPrompts::pickFolder(const FolderRequest& request) {
    const QString start = request.startFolder.isEmpty() ? QDir::homePath() : request.startFolder;
    const QString folder =
        QFileDialog::getExistingDirectory(dialogParent(), request.title, start, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtPrompts::input(const InputRequest& request) {
    QInputDialog dialog(dialogParent());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(request.caption);
    dialog.setLabelText(request.prompt);
    if (request.secret) {
        // Masking hides the characters but not their number, so the initial text is not put in the
        // field. It goes into the placeholder of the line edit, which is looked up by type because
        // QInputDialog has no call for it.
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setTextValue(QString());
        if (QLineEdit* field = dialog.findChild<QLineEdit*>())
            field->setPlaceholderText(request.text);
    } else {
        dialog.setTextValue(request.text);
    }
    // Cancelling and accepting an empty field differ: the first gives nullopt, the second an empty
    // string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

int QtPrompts::showModal(QDialog& dialog) {
    return dialog.exec();
}

// ---- without a display ----

Button HeadlessPrompts::message(const MessageRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.toLocal8Bit().constData(),
                 request.text.toLocal8Bit().constData());
    // Flushed at once so that the message appears before whatever the program does next.
    std::fflush(stderr);
    return closedAnswer(request);
}

std::optional<QStringList> HeadlessPrompts::fileDialog(const FileDialogRequest&) {
    return std::nullopt;
}
std::optional<QString> HeadlessPrompts::pickFolder(const FolderRequest&) {
    return std::nullopt;
}
std::optional<QString> HeadlessPrompts::input(const InputRequest&) {
    return std::nullopt;
}
// The dialog is never run, so code that waits for a user can't block here; the caller sees the
// same code as after a cancel.
int HeadlessPrompts::showModal(QDialog&) {
    return QDialog::Rejected;
}

} // namespace tarnwick
