/*
 * Checks how a text editor is found and started for a file. A desktop Exec line is split into a
 * program and the arguments before and after the file's place, the chooser resolves the program
 * through a lookup function passed in, and the launcher runs it with the file as one argument.
 * Parsing and choosing need no installed editor, while the launch test runs a real shell script
 * that writes down its arguments.
 */
#include "platform/shell.h"

#include "support/tempdir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnwick;

TEST(Shell, DesktopExecLinesBecomeArgumentVectors) {
    // The file goes between before and after. %U, %F, %f and %u mark its place, and without one it
    // comes last. %i is dropped and %% becomes a plain percent sign.
    struct Case {
        const char* exec;
        const char* program;
        QStringList before, after;
    } cases[] = {
        {"gedit %U", "gedit", {}, {}},
        {"kate -b %U", "kate", {"-b"}, {}},
        {"mousepad", "mousepad", {}, {}},
        {"flatpak run --branch=stable org.gnome.TextEditor %F --new-window",
         "flatpak",
         {"run", "--branch=stable", "org.gnome.TextEditor"},
         {"--new-window"}},
        {"\"/opt/My Editor/bin/edit\" --icon %i %f", "/opt/My Editor/bin/edit", {"--icon"}, {}},
        {"sh -c \"echo \\\"x\\\"\" %u", "sh", {"-c", "echo \"x\""}, {}},
        {"edit --percent=100%% %f", "edit", {"--percent=100%"}, {}},
    };
    for (const Case& c : cases) {
        const auto command = editorFromDesktopExec(c.exec);
        // Fatal, because the lines below dereference the result.
        ASSERT_TRUE(command) << c.exec;
        EXPECT_EQ(command->program, c.program) << c.exec;
        EXPECT_EQ(command->before, c.before) << c.exec;
        EXPECT_EQ(command->after, c.after) << c.exec;
    }
    // Blanks alone name no program, so there is no command.
    EXPECT_FALSE(editorFromDesktopExec("   "));
    // The file is one argument whatever it holds; a field code in its name is not expanded.
    EXPECT_EQ(editorFromDesktopExec("kate -b %U")->argumentsFor("a b;%f\"c"),
              QStringList({"-b", "a b;%f\"c"}));
}

// In the second case pluma is listed first but mousepad wins: the order of the known editors
// decides, not that of the lookup.
TEST(Shell, EditorChoiceFollowsDesktopThenKnownEditorsThenXdgOpen) {
    auto onPath = [](QStringList present) {
        // The list is captured by value, since the returned function outlives the parameter. A
        // null string means not found.
        return [present](const QString& name) {
            return present.contains(name) ? "/usr/bin/" + name : QString();
        };
    };
    EXPECT_EQ(chooseTextEditor("kate -b %U", onPath({"kate", "gedit"}))->program, "/usr/bin/kate");
    // The desktop's choice is gone: the first known editor on PATH.
    EXPECT_EQ(chooseTextEditor("vanished %U", onPath({"pluma", "mousepad"}))->program, "/usr/bin/mousepad");
    EXPECT_EQ(chooseTextEditor("", onPath({"xdg-open"}))->program, "/usr/bin/xdg-open");
    EXPECT_FALSE(chooseTextEditor("", onPath({})));
}

TEST(Shell, EditorGetsAStrangeFileNameAsOneArgument) {
    test::TempDir tmp;
    const QString record = tmp.filePath("argv.txt");
    // The script writes to a .part file and renames it when done, so the record is complete as
    // soon as it exists.
    const QString script =
        tmp.write("editor.sh", QStringLiteral("#!/bin/sh\n"
                                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                                              "> '%1.part'\nmv '%1.part' '%1'\n")
                                   .arg(record)
                                   .toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
    const QString file = tmp.write("it's a \"file\"; rm -rf x $(y).txt", "text");
    QString error;
    ASSERT_TRUE(startEditor(EditorCommand{script, {"--new"}, {}}, file, &error)) << error.toStdString();
    // The editor runs detached: wait for its record to appear.
    QDeadlineTimer deadline(120000);
    // Checks every 20 ms and stops once the record is there; the limit of 120 seconds only matters
    // on failure.
    while (!QFileInfo::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(record));
    // The script prints one argument a line, so exactly these two lines show that the name was
    // neither split nor interpreted by a shell.
    EXPECT_EQ(QString::fromUtf8(test::readFile(record)), "--new\n" + file + "\n");
}

TEST(Shell, MissingEditorProgramIsAnError) {
    QString error;
    // Although editors run detached, a program that cannot be started is reported to the caller.
    EXPECT_FALSE(startEditor(EditorCommand{"/nonexistent/editor", {}, {}}, "/tmp/x", &error));
    EXPECT_FALSE(error.isEmpty());
}
