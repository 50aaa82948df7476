/*
 * Builds ZIP archives with Python, starts main windows for the tests and runs code while a
 * window's engine is busy. The default registry file is shared by the whole process: a global
 * environment points it into a temporary folder, and startForm moves it again into the folder of
 * one test. The two busy helpers wrap an engine event handler, start a background extraction and
 * run the event loop until the engine is idle.
 */
#include "shelltesting.h"

#include "platform/registry.h"
#include "settings/configuredialog.h"
#include "zip/engine/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace tarnwick::test {

namespace {

// Every main window of these tests writes its associations into a hive of the test run, never
// into the user's configuration folder.
class PrivateHive : public ::testing::Environment {
public:
    void SetUp() override {
        m_dir = std::make_unique<TempDir>();
        RegistryHive::setDefaultFilePath(m_dir->filePath(QStringLiteral("registry.json")));
    }
    void TearDown() override {
        // The path is cleared before the folder goes, so the default never names a file in a
        // deleted folder.
        RegistryHive::setDefaultFilePath(QString());
        m_dir.reset();
    }

private:
    std::unique_ptr<TempDir> m_dir;
};
// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the object; the pointer exists only so that the call can stand at namespace scope.
[[maybe_unused]] const auto* const kPrivateHive = ::testing::AddGlobalTestEnvironment(new PrivateHive);

// The repeated text has nine bytes, so it is taken size // 9 + 1 times and cut: size 10 gives two
// copies, 18 bytes, cut to 10; size 0 gives an empty entry.
const char* kZipScript = R"(
import json, sys, zipfile
archive, stored, entries = sys.argv[1], sys.argv[2] == '1', json.loads(sys.argv[3])
method = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(archive, 'w', method) as z:
    for name, size in entries:
        info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 14, 3, 22))
        info.compress_type = method
        z.writestr(info, (b'tarnwick ' * (size // 9 + 1))[:size])
)";

const char* kLargeScript = R"(
import sys, zipfile
archive, count = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(archive, 'w', zipfile.ZIP_STORED) as z:
    for i in range(count):
        info = zipfile.ZipInfo('dir%d/file%d.txt' % (i // 1000, i), date_time=(2021, 3, 4, 5, 6, 7))
        z.writestr(info, b'x')
)";
} // namespace

bool makeZipWithPython(const QString& archive, const std::vector<PlannedEntry>& entries, bool stored) {
    QJsonArray list;
    for (const PlannedEntry& e : entries)
        list.append(QJsonArray{e.name, e.size});
    // Names and sizes travel as one JSON argument, such as [["a.txt",1000]], so the script finds
    // any number of entries in one fixed argument position.
    const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    return runProgram(QStringLiteral("python3"),
                      {QStringLiteral("-c"), QString::fromUtf8(kZipScript), archive,
                       stored ? QStringLiteral("1") : QStringLiteral("0"), json}) == 0;
}

QString exactlyQueued(const QStringList& names) {
    QStringList items;
    for (const QString& name : names)
        items << engine::exactItem(name);
    return items.join(u'\n');
}

bool makeLargeZipWithPython(const QString& archive, int count) {
    return runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kLargeScript),
                                                  archive, QString::number(count)}) == 0;
}

std::unique_ptr<TForm1> showStartedForm(const QStringList& arguments) {
    auto form = std::make_unique<TForm1>(arguments);
    form->createDialogs();
    form->show();
    waitFor([&] { return form->startupDone(); });
    return form;
}

StartedForm startForm(const TempDir& dir, const QStringList& arguments, const QString& programFolder) {
    StartedForm started;
    started.hivePath = dir.filePath(QStringLiteral("registry.json"));
    // The form is built after the hive path is set, so it starts on this hive. The path stays in
    // force when the function returns; a caller that needs the earlier one must restore it.
    RegistryHive::setDefaultFilePath(started.hivePath);
    started.form = std::make_unique<TForm1>(arguments);
    started.form->setProgramFolder(programFolder.isEmpty() ? dir.path() : programFolder);
    started.form->setProgramPath(dir.filePath(QStringLiteral("tarnwick")));
    started.form->createDialogs();
    // The settings file of this window lives in the test's folder, never beside the test program.
    started.form->Form10->setSettingsLocation(
        SettingsFileLocation(started.form->programFolder(), dir.filePath(QStringLiteral("config"))));
    started.form->show();
    waitFor([&] { return started.form->startupDone(); });
    return started;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

bool runWhileExtracting(TForm1& form, const QString& archive, const QString& target,
                        const std::function<void()>& whileBusy) {
    ZipEngine& engine = *form.XceedZip1;
    auto original = engine.OnFileStatus;
    bool ran = false;
    // The handler refers to local variables, so it must be replaced before this function returns.
    // `ran` is set before the callback, which keeps a progress event raised during the callback
    // from running it a second time.
    engine.OnFileStatus = [&](const QString& sFilename, int64_t a, int64_t b, int64_t c, int16_t d, int16_t e,
                              bool f) {
        if (original)
            original(sFilename, a, b, c, d, e, f);
        if (!ran) {
            ran = true;
            whileBusy();
        }
    };
    QDir().mkpath(target);
    engine.ZipFilename = archive;
    engine.FilesToProcess = QStringLiteral("*");
    engine.UnzipToFolder = target;
    engine.BackgroundProcessing = true;
    engine.Extract();
    waitFor([&] { return engine.BusyIndicator() == 0; });
    engine.OnFileStatus = original;
    return ran;
}

bool runInsidePasswordQuestion(TForm1& form, const QString& archive, const QString& target,
                               const std::function<void()>& whileBusy) {
    ZipEngine& engine = *form.XceedZip1;
    auto original = engine.OnInvalidPassword;
    bool ran = false;
    // The callback comes before the original handler here, the reverse of runWhileExtracting: the
    // question must still be unanswered while it runs.
    engine.OnInvalidPassword = [&](const QString& sFilename, QString& sNewPassword, bool& bRetry) {
        if (!ran) {
            ran = true;
            whileBusy();
        }
        if (original)
            original(sFilename, sNewPassword, bRetry);
    };
    QDir().mkpath(target);
    engine.ZipFilename = archive;
    engine.FilesToProcess = QStringLiteral("*");
    engine.UnzipToFolder = target;
    // Without a password in the engine, the encrypted entry leads to the question.
    engine.EncryptionPassword.clear();
    engine.BackgroundProcessing = true;
    engine.Extract();
    waitFor([&] { return engine.BusyIndicator() == 0; });
    engine.OnInvalidPassword = original;
    return ran;
}

} // namespace tarnwick::test
