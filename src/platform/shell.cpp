/*
 * Hands files and web addresses over to desktop programs. Opening a file in the text editor is a
 * chain: xdg-mime names the default desktop file for text/plain, its Exec line is split into an
 * EditorCommand, a program that can be found is chosen, and that one is started detached. Calls
 * through shellActions() end in the same free functions until another ShellActions is installed.
 * The pointer to the installed one is the state kept between calls, and no lock guards it.
 */
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace tarnwick {

bool openWithDefaultApplication(const QString& file) {
    // fromLocalFile keeps characters such as "#" and "?" as part of the path; parsed as URL text
    // they would start a fragment or a query.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool openWebAddress(const QString& address) {
    // fromUserInput also takes an address typed without a scheme and adds one.
    return QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

namespace {
// Splits an Exec value into words: double quotes group, a backslash inside them escapes the next char.
QStringList splitExec(const QString& exec) {
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // A backslash that is the very last character has nothing to escape and is kept as it
            // is.
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            // Setting inWord here makes "" count as an empty word, which a test for empty text
            // would lose.
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}
} // namespace

std::optional<EditorCommand> editorFromDesktopExec(const QString& exec) {
    const QStringList words = splitExec(exec);
    if (words.isEmpty())
        return std::nullopt;
    EditorCommand command;
    command.program = words.first();
    // Words before the file code go to `before`, later ones to `after`: "ed --new %F --wait" gives
    // {--new} and {--wait}. Without a code all stay in `before`, so the file comes last.
    bool filePlaced = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        static const QStringList fileCodes = {"%f", "%F", "%u", "%U"};
        if (fileCodes.contains(w)) {
            filePlaced = true;
            continue;
        }
        if (w.size() == 2 && w.startsWith(QLatin1Char('%')) && w != QLatin1String("%%"))
            continue; // %i, %c, %k and the deprecated codes expand to nothing here
        QString literal = w;
        literal.replace(QLatin1String("%%"), QLatin1String("%"));
        (filePlaced ? command.after : command.before).append(literal);
    }
    return command;
}

std::optional<EditorCommand> chooseTextEditor(const QString& defaultTextExec,
                                              const ProgramLookup& findProgram) {
    if (auto fromDesktop = editorFromDesktopExec(defaultTextExec)) {
        // A program given with a path must exist there, a bare name goes through findProgram.
        // Either way an empty result falls through to the known editors.
        const QString program = fromDesktop->program.contains(QLatin1Char('/'))
                                    ? (QFile::exists(fromDesktop->program) ? fromDesktop->program : QString())
                                    : findProgram(fromDesktop->program);
        if (!program.isEmpty()) {
            fromDesktop->program = program;
            return fromDesktop;
        }
    }
    // Tried in this order; xdg-open comes last because it only passes the file on to the default
    // application.
    static const QStringList known = {"gedit",   "kate",       "mousepad",
                                      "pluma",   "xed",        "gnome-text-editor",
                                      "leafpad", "featherpad", "xdg-open"};
    for (const QString& name : known) {
        const QString program = findProgram(name);
        if (!program.isEmpty())
            return EditorCommand{program, {}, {}};
    }
    return std::nullopt;
}

namespace {
QString desktopFileExec(const QString& desktopFile) {
    QFile f(desktopFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // Other groups, such as desktop actions, can have Exec lines of their own, so only the
        // main group counts.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}
} // namespace

QString defaultTextEditorExec() {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return QString();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    // Also false when xdg-mime could not be started. After a timeout it is killed and waited for,
    // so that `query` is not destroyed while its process runs.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished();
        return QString();
    }
    const QString desktopId = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // The answer must be a bare file name, to be looked up in the application folders.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return QString();
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    return file.isEmpty() ? QString() : desktopFileExec(file);
}

bool startEditor(const EditorCommand& command, const QString& file, QString* error) {
    // True means the program was started, not that it managed to open the file.
    if (QProcess::startDetached(command.program, command.argumentsFor(file)))
        return true;
    if (error)
        *error = QCoreApplication::translate("Shell", "Cannot start %1.").arg(command.program);
    return false;
}

bool openInTextEditor(const QString& file, QString* error) {
    const auto command = chooseTextEditor(
        defaultTextEditorExec(), [](const QString& name) { return QStandardPaths::findExecutable(name); });
    if (!command) {
        if (error)
            *error = QCoreApplication::translate("Shell", "No text editor was found.");
        return false;
    }
    return startEditor(*command, file, error);
}

ShellActions::~ShellActions() = default;

namespace {
class DesktopShellActions : public ShellActions {
public:
    bool openWithDefaultApplication(const QString& file) override {
        // The qualified name is needed: unqualified, it would find this method and call itself
        // without end.
        return tarnwick::openWithDefaultApplication(file);
    }
    bool openInTextEditor(const QString& file, QString* error) override {
        return tarnwick::openInTextEditor(file, error);
    }
};

// Returns a reference to the pointer, so that setShellActions can replace it in place.
ShellActions*& installedShellActions() {
    static ShellActions* current = nullptr;
    return current;
}
} // namespace

ShellActions& shellActions() {
    static DesktopShellActions desktop;
    ShellActions* installed = installedShellActions();
    return installed ? *installed : desktop;
}

ShellActions* setShellActions(ShellActions* actions) {
    // The result is nullptr when the default was in force, so passing it back later restores the
    // earlier state in either case.
    return std::exchange(installedShellActions(), actions);
}

} // namespace tarnwick
