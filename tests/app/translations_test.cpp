// The translations: every text of the sources is in translations/tarnwick_de.ts with a finished German
// translation that keeps the source's placeholders, accelerator and line breaks; and the program
// speaks the language its environment asks for (German, or English when there is no translation).

#include "../zip/ops/opstestutil.h"
#include "app/commandline.h"
#include "support/tempdir.h"
#include "zip/engine/zipengine.h"
#include "zip/ops/addfilesdialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks the German .ts file as data and then the language that running code speaks. readTs
// flattens the file into messages, which one test examines pair by pair and another compares with
// the result of a fresh lupdate run on a copy. The ProgramLanguage tests start a child process for
// each environment, built by environmentWith around a scratch home, and compare what it prints
// with fixed texts or with lookups in the compiled translation. The closing fixture installs that
// translation in the test process itself, so it has to remove it again for the tests that count on
// English here.
struct Message {
    QString context;
    QString source;
    QString translation;
    QString type; // the translation's type attribute: empty when finished
};

// Relies on the order of elements in a .ts file: the context's name precedes its messages, and
// source precedes translation. A message is stored when its translation element is reached, so one
// without that element is not collected. `error` is written only on failure, so the caller passes
// an empty string and checks it before using the list.
std::vector<Message> readTs(const QString& path, QString* error) {
    std::vector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    // atEnd() also turns true after a parse error, so a malformed file ends the loop instead of
    // hanging it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            current = Message{context, {}, {}, {}};
        else if (xml.name() == QLatin1String("source"))
            current.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be taken first: readElementText() moves the reader on to the
            // end tag, where the start tag's attributes are gone.
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            // By default readElementText() raises an error on a child element, so a translation
            // made of nested plural forms would end the reading and be reported through `error`.
            current.translation = xml.readElementText();
            messages.push_back(current);
        }
    }
    // Messages read before the error are still returned; a list that is not empty is no proof that
    // the whole file was read.
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

QString tsPath() {
    return QStringLiteral(TARNWICK_SOURCE_DIR "/translations/tarnwick_de.ts");
}

// Sorted, because a translation may change the word order: "%1 of %2" and "%2: %1" both give
// {"%1", "%2"}. Repeats are kept, so a marker used twice in the source must be used twice in the
// translation, and "%L1" does not match "%1".
QStringList placeholders(const QString& text) {
    QStringList found;
    static const QRegularExpression marker(QStringLiteral("%L?\\d+"));
    for (const QRegularExpressionMatch& m : marker.globalMatch(text))
        found.append(m.captured());
    std::sort(found.begin(), found.end());
    return found;
}

// Single "&" mark an accelerator; "&&" is a literal ampersand.
int accelerators(const QString& text) {
    // Works on a copy, since remove() changes the string in place. "Save && &Quit" loses its "&&"
    // and leaves one mark, so the result is 1.
    return int(QString(text).remove(QStringLiteral("&&")).count(QLatin1Char('&')));
}

QString describe(const Message& m) {
    return m.context + QStringLiteral(": \"") + m.source + QStringLiteral("\" -> \"") + m.translation +
           QLatin1Char('"');
}

TEST(TranslationFile, EveryTextHasAFinishedGermanTranslationOfTheSameShape) {
    QString error;
    const std::vector<Message> messages = readTs(tsPath(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // An empty list would let the loop below pass without having checked anything.
    ASSERT_FALSE(messages.empty());
    for (const Message& m : messages) {
        // Built for each message because the checks in this loop do not stop the test: one run
        // lists all faulty texts, each with its context.
        const std::string where = describe(m).toStdString();
        // Neither unfinished nor kept for a text the sources no longer have (obsolete, vanished).
        EXPECT_TRUE(m.type.isEmpty()) << m.type.toStdString() << ": " << where;
        EXPECT_FALSE(m.translation.isEmpty()) << where;
        EXPECT_EQ(placeholders(m.source), placeholders(m.translation)) << where;
        // Only the number of accelerators is compared; the German text may mark another letter.
        EXPECT_EQ(accelerators(m.source), accelerators(m.translation)) << where;
        EXPECT_EQ(m.source.count(QLatin1Char('\n')), m.translation.count(QLatin1Char('\n'))) << where;
        // Texts that are joined to others keep their blanks at either end.
        EXPECT_EQ(m.source.startsWith(QLatin1Char(' ')), m.translation.startsWith(QLatin1Char(' '))) << where;
        EXPECT_EQ(m.source.endsWith(QLatin1Char(' ')), m.translation.endsWith(QLatin1Char(' '))) << where;
    }
}

TEST(TranslationFile, HoldsEveryTextOfTheSourcesAndNoOther) {
    // lupdate over the sources, into a copy: a text the sources translate but the file lacks comes in
    // unfinished, a text the file has but the sources no longer use goes (-no-obsolete) or is marked.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString copy = scratch.filePath(QStringLiteral("tarnwick_de.ts"));
    // lupdate rewrites the file it is given, so it gets a copy and the source tree stays as it is.
    ASSERT_TRUE(QFile::copy(tsPath(), copy));
    QString error;
    const std::vector<Message> before = readTs(copy, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // The macro packs the whole argument list into one string with '|' between arguments.
    // Splitting there, not at blanks, keeps a path with blanks in one piece.
    QStringList arguments = QStringLiteral(TARNWICK_LUPDATE_ARGUMENTS).split(QLatin1Char('|'));
    arguments << QStringLiteral("-ts") << copy;
    QProcess lupdate;
    // Relative paths in the arguments are resolved from the source folder, not from wherever the
    // tests were started.
    lupdate.setWorkingDirectory(QStringLiteral(TARNWICK_SOURCE_DIR));
    lupdate.start(QStringLiteral(TARNWICK_LUPDATE), arguments);
    // Also false when lupdate could not be started at all, so a wrong tool path fails here.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    const std::vector<Message> after = readTs(copy, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // This loop and the size check below need each other. A text new in the sources shows up here
    // as unfinished, while a dropped one leaves no entry to look at and shows only in the count. A
    // reworded text can keep the count equal, one gone and one added, but then fails here.
    for (const Message& m : after)
        EXPECT_TRUE(m.type.isEmpty())
            << "not in tarnwick_de.ts as a finished text: " << describe(m).toStdString();
    EXPECT_EQ(after.size(), before.size()) << "the sources no longer have some texts of tarnwick_de.ts";
}

// ---- the program in the language of its environment ----

struct Probe {
    // Holds the values of the probe's "key=value" lines. A field stays null when its line never
    // came, which compares equal to an empty value; an empty `language` is also what an English
    // run prints, so the other fields have to prove that the probe really answered.
    QString language;
    QString configureTitle;
    QString configureTab;
    QString rarError;
    QString qtCancel;
    QString windowMenu;
    QString windowSkipped;
    QString windowAdd;
};

// Starts from the environment of the test run, so that library paths and the like still work. The
// four language variables are dropped before the wanted ones go in; otherwise a developer's own
// LC_ALL could override the LANG of a case.
QProcessEnvironment environmentWith(const QList<QPair<QString, QString>>& variables, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : variables)
        env.insert(name, value);
    // The main window reads and keeps its settings under the home folder: a scratch one.
    env.insert(QStringLiteral("HOME"), home);
    // Set as well as HOME, because an inherited XDG_CONFIG_HOME would take precedence over the
    // home folder and lead to the real settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    return env;
}

// Starts a new process for each call, since the language is chosen once, at start-up. `home` is
// declared before the process and so outlives it. Failure is reported with ADD_FAILURE because the
// fatal ASSERT macros cannot be used in a function that returns a value; the caller then gets an
// empty Probe.
Probe runProbe(const QList<QPair<QString, QString>>& variables) {
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(environmentWith(variables, home.path()));
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(TARNWICK_TRANSLATION_PROBE), {});
    Probe probe;
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "the probe did not run: " << p.readAllStandardError().toStdString();
        return probe;
    }
    // The probe writes UTF-8 whatever its locale, LANG=C included. The newline at the end yields
    // one empty line, whose key matches nothing.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first '=', so a value may contain that character itself:
        // "a=b=c" gives the key "a" and the value "b=c".
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("language"))
            probe.language = value;
        else if (key == QLatin1String("configure.title"))
            probe.configureTitle = value;
        else if (key == QLatin1String("configure.tab0"))
            probe.configureTab = value;
        else if (key == QLatin1String("rar.error12"))
            probe.rarError = value;
        else if (key == QLatin1String("qt.cancel"))
            probe.qtCancel = value;
        else if (key == QLatin1String("window.menu0"))
            probe.windowMenu = value;
        else if (key == QLatin1String("window.skipped"))
            probe.windowSkipped = value;
        else if (key == QLatin1String("window.add"))
            probe.windowAdd = value;
    }
    return probe;
}

// Looks in one fixed folder only. Where Qt's German file is not there, the German cases leave out
// the check of Qt's Cancel button instead of failing.
bool qtHasGerman() {
    return QFileInfo::exists(QStringLiteral("/usr/share/qt6/translations/qtbase_de.qm"));
}

// The cases fix the precedence LANGUAGE, LC_ALL, LC_MESSAGES, LANG: LC_ALL=C turns a German LANG
// off, while LC_MESSAGES=de_DE.UTF-8 wins over LANG=C. A country other than Germany must still end
// at plain "de".
TEST(ProgramLanguage, FollowsTheEnvironment) {
    struct Case {
        const char* what;
        QList<QPair<QString, QString>> variables;
        bool german;
    };
    const auto var = [](const char* name, const char* value) {
        return QPair<QString, QString>(QString::fromLatin1(name), QString::fromLatin1(value));
    };
    // The locales need not be installed: the language is read from the variables.
    const Case cases[] = {
        {"LANG German", {var("LANG", "de_DE.UTF-8")}, true},
        {"LANG C", {var("LANG", "C")}, false},
        {"nothing set", {}, false},
        {"a language without a translation", {var("LANG", "fr_FR.UTF-8")}, false},
        {"LC_MESSAGES German over LANG C", {var("LANG", "C"), var("LC_MESSAGES", "de_DE.UTF-8")}, true},
        {"LC_ALL C over LANG German", {var("LANG", "de_DE.UTF-8"), var("LC_ALL", "C")}, false},
        {"Austrian German", {var("LANG", "de_AT.UTF-8")}, true},
        {"LANGUAGE list with German first", {var("LANG", "en_US.UTF-8"), var("LANGUAGE", "de:en")}, true},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message; the checks below are shared by all cases and
        // would not tell them apart.
        SCOPED_TRACE(c.what);
        const Probe probe = runProbe(c.variables);
        if (c.german) {
            EXPECT_EQ(probe.language, QStringLiteral("de"));
            EXPECT_EQ(probe.configureTitle, QStringLiteral("Einstellungen"));
            EXPECT_EQ(probe.configureTab, QStringLiteral("Packen"));
            EXPECT_EQ(probe.rarError, QStringLiteral("CRC-Fehler, Daten beschädigt"));
            EXPECT_EQ(probe.windowMenu, QStringLiteral("&Datei"));
            EXPECT_EQ(probe.windowSkipped, QStringLiteral("Übersprungen: 0"));
            EXPECT_EQ(probe.windowAdd, QStringLiteral("Hinzufügen"));
            if (qtHasGerman()) {
                EXPECT_EQ(probe.qtCancel, QStringLiteral("Abbrechen"));
            }
        } else {
            // English, Qt's standard buttons included: no other language's buttons beside English texts.
            EXPECT_EQ(probe.language, QString());
            EXPECT_EQ(probe.configureTitle, QStringLiteral("Configure"));
            EXPECT_EQ(probe.configureTab, QStringLiteral("Zip"));
            EXPECT_EQ(probe.rarError, QStringLiteral("CRC error, data damaged"));
            EXPECT_EQ(probe.windowMenu, QStringLiteral("&File"));
            EXPECT_EQ(probe.windowSkipped, QStringLiteral("Skipped: 0"));
            EXPECT_EQ(probe.windowAdd, QStringLiteral("Add"));
            EXPECT_EQ(probe.qtCancel, QStringLiteral("Cancel"));
        }
    }
}

// The real program's messages before it starts in earnest: printed in the user's language.
struct Printed {
    // Stays -1 when the program did not finish in time or crashed. No case expects that value, so
    // neither can pass for a proper exit.
    int status = -1;
    QString output;
    QString errors;
};

Printed runProgram(const char* language, const QStringList& arguments) {
    QTemporaryDir home;
    QProcessEnvironment env =
        environmentWith({{QStringLiteral("LANG"), QString::fromLatin1(language)}}, home.path());
    // No display: the window's modes say so instead of starting.
    env.remove(QStringLiteral("DISPLAY"));
    // A display or platform setting inherited from the test run would let the window open, and the
    // case without arguments would then run until the timeout.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(TARNWICK_PROGRAM), arguments);
    Printed run;
    if (!p.waitForFinished(120000)) {
        // Waits again after the kill, so that the process is gone before its home folder is
        // deleted.
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromUtf8(p.readAllStandardOutput());
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Runs each command line in English and in German and pins the exit status and both output
// streams: help and version go to standard output with 0, an unknown option goes to standard error
// with 2 and the usage after it, and a window without a display gives 1.
TEST(ProgramLanguage, TheCommandLineMessagesAreInTheUsersLanguage) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/tarnwick_de.qm")));
    const QString usage = tarnwick::usageText(); // English: this process has no translation installed
    // The English text is the lookup key, so the context and the source text must match the
    // translation file exactly. A text that is not found comes back empty, which the next check
    // catches.
    const QString germanUsage = german.translate("CommandLine", usage.toUtf8().constData());
    ASSERT_FALSE(germanUsage.isEmpty());
    ASSERT_NE(germanUsage, usage);
    // Falls back to English like the program's own lookup. A lost translation would therefore
    // agree on both sides of a comparison, which is why the end of the test checks separately that
    // German texts differ.
    const auto translated = [&](const char* english) {
        const QString text = german.translate("CommandLine", english);
        return text.isEmpty() ? QString::fromUtf8(english) : text;
    };
    struct Case {
        const char* what;
        QStringList arguments;
        int status;
        QString englishOutput, englishErrors, germanOutput, germanErrors;
    };
    const QString unknown = QStringLiteral("tarnwick: unknown option %1\n");
    const QString noDisplay =
        QStringLiteral("tarnwick: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                       "only -ADD and -EXT run without one\n");
    // For the unknown option the text is looked up with its "%1" still in place and filled in
    // afterwards; with the option already inserted, the key would not be found.
    const Case cases[] = {
        {"--help", {QStringLiteral("--help")}, 0, usage, {}, germanUsage, {}},
        {"-h", {QStringLiteral("-h")}, 0, usage, {}, germanUsage, {}},
        {"--version",
         {QStringLiteral("--version")},
         0,
         QStringLiteral("Tarnwick 1.5\n"),
         {},
         QStringLiteral("Tarnwick 1.5\n"),
         {}},
        {"an unknown option",
         {QStringLiteral("--frobnicate")},
         2,
         {},
         unknown.arg(QStringLiteral("--frobnicate")) + usage,
         {},
         translated("tarnwick: unknown option %1\n").arg(QStringLiteral("--frobnicate")) + germanUsage},
        {"the window without a display",
         {},
         1,
         {},
         noDisplay,
         {},
         translated(noDisplay.toUtf8().constData())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Printed english = runProgram("C", c.arguments);
        EXPECT_EQ(english.status, c.status);
        EXPECT_EQ(english.output, c.englishOutput);
        EXPECT_EQ(english.errors, c.englishErrors);
        const Printed inGerman = runProgram("de_DE.UTF-8", c.arguments);
        EXPECT_EQ(inGerman.status, c.status);
        EXPECT_EQ(inGerman.output, c.germanOutput);
        EXPECT_EQ(inGerman.errors, c.germanErrors);
    }
    // The German texts are German indeed, not the English ones passed through.
    EXPECT_TRUE(germanUsage.startsWith(QStringLiteral("Aufruf:\n"))) << germanUsage.toStdString();
    EXPECT_NE(translated(noDisplay.toUtf8().constData()), noDisplay);
}

// ---- texts that are compared as well as shown ----

// The program's German translation, installed for one test.
class InGerman : public ::testing::Test {
protected:
    // The load is asserted before the install, and a failure here keeps the test body from
    // running, so no test of this fixture goes on in English by accident.
    void SetUp() override {
        ASSERT_TRUE(m_translator.load(QStringLiteral(":/translations/tarnwick_de.qm")));
        ASSERT_TRUE(QCoreApplication::installTranslator(&m_translator));
    }
    // Translators apply to the whole process. One left installed would turn the later usageText()
    // of another test German and break its lookups.
    void TearDown() override { QCoreApplication::removeTranslator(&m_translator); }

private:
    // installTranslator() keeps only a pointer, so the object must live as long as it is
    // installed; as a member it outlasts TearDown.
    QTranslator m_translator;
};

TEST_F(InGerman, TheAddFilesListEntersAFolderByItsTranslatedSizeText) {
    // A folder's row is known by its "Size" text, which is shown in the user's language.
    tarnwick::test::CurrentFolderGuard folderGuard;
    tarnwick::test::TempDir temp;
    temp.write(QStringLiteral("docs/inner.txt"), "inner");
    // The current folder belongs to the whole process, and the dialog lists it, so it is set
    // before FormShow.
    QDir::setCurrent(temp.path());
    tarnwick::ZipEngine engine{tarnwick::ZipEngine::Preset::X1};
    TForm2 dialog(engine);
    // Stubs for the host's callbacks: a path for the archive, two that do nothing, and one that
    // answers true.
    dialog.setHost({[] { return QStringLiteral("/somewhere/new.zip"); }, [] {}, [] { return true; },
                    [](const QString&) {}});
    dialog.FormShow();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dateien hinzufügen"));
    QTreeWidgetItem* docs = tarnwick::test::row(dialog.listview2, QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->text(1), QStringLiteral("Ordner"));

    tarnwick::test::selectOnly(dialog.listview2, {QStringLiteral("docs")});
    // Character 13 is the carriage return, what the Enter key sends. If the code compared the row
    // with the English text, "Ordner" would not be taken for a folder and the current folder
    // checked next would not change.
    dialog.ListView2KeyPress(QChar(13));
    EXPECT_EQ(QDir::currentPath(), temp.filePath(QStringLiteral("docs")));
    EXPECT_EQ(tarnwick::test::captions(dialog.listview2),
              QStringList({QStringLiteral(".."), QStringLiteral("inner.txt")}));
}

} // namespace
