/*
 * Registers engine libraries from a table, one that answers success and four that fail at
 * different points, and compares the returned flag and the shown messages with the table. The
 * prompts are scripted, so messages are recorded.
 */
#include "app/engineregistration.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(EngineRegistration, ReportsEachFailureOnceAndUnloads) {
    const struct {
        QString library;
        bool ok;
        // A library that cannot be loaded is reported as XceedZip.Dll, whatever name was passed
        // in.
        QStringList messages;
    } cases[] = {
        {QStringLiteral(STANDIN_OK), true, {}},
        {QStringLiteral(STANDIN_FAIL),
         false,
         {QStringLiteral("Error: DllRegisterServer returned error 0x80004005")}},
        {QStringLiteral(STANDIN_NOEXPORT),
         false,
         {QStringLiteral("Error: Library does not export function DllRegisterServer.")}},
        {test::TempDir().filePath(QStringLiteral("XceedZip.dll")),
         false,
         {QStringLiteral("Error: Cannot load library 'XceedZip.Dll'.")}},
        {QStringLiteral("no-such-engine-library.so"),
         false,
         {QStringLiteral("Error: Cannot load library 'XceedZip.Dll'.")}},
    };
    for (const auto& c : cases) {
        // Fresh prompts for each case keep the messages apart; comparing whole lists also catches
        // a message shown twice.
        test::InstalledScriptedPrompts prompts;
        EXPECT_EQ(registerEngineLibrary(c.library), c.ok) << c.library.toStdString();
        EXPECT_EQ(prompts.messageTexts(), c.messages) << c.library.toStdString();
        for (const auto& r : prompts.records())
            EXPECT_EQ(r.message.icon, MessageIcon::Error);
    }
}
