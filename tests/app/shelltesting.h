#pragma once

// Helpers for tests that drive the main window: archives made by independent tools, a main window
// started the way the program starts it, and a way to act while the main engine is busy.

#include "app/mainwindow.h"
#include "support/tempdir.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tarnwick::test {

struct PlannedEntry {
    QString name;
    int size = 0;
};

// Writes a ZIP archive with Python's zipfile: each entry holds `size` bytes; all entries carry the
// modification time 2020-05-17 14:03:22 (deflated unless `stored`). False when python3 failed.
bool makeZipWithPython(const QString& archive, const std::vector<PlannedEntry>& entries, bool stored = false);

// Writes `count` small entries "dir<k>/file<i>.txt" with Python's zipfile, quickly.
bool makeLargeZipWithPython(const QString& archive, int count);

// The text of FilesToProcess / FilesToExclude after these names were queued, in this order, with
// QueueFileExact / QueueExclusionExact.
QString exactlyQueued(const QStringList& names);

// A main window with its own registry hive and program folder inside `dir`, shown and started up
// (FormShow has run with `arguments`).
struct StartedForm {
    std::unique_ptr<TForm1> form;
    QString hivePath;
};
StartedForm startForm(const TempDir& dir, const QStringList& arguments,
                      const QString& programFolder = QString());

// A main window shown and started up without arguments (its hive is the test run's own).
std::unique_ptr<TForm1> showStartedForm(const QStringList& arguments = {});

// Waits, running the event loop, until `done` holds; false after `timeoutMs` (by default a bound far
// above what any load makes an operation here take).
bool waitFor(const std::function<bool()>& done, int timeoutMs = 120000);

// Starts an extraction of `archive` on XceedZip1 in the background and runs `whileBusy` from inside
// the first progress event of that operation, where XceedZip1 is certainly busy. Returns once the
// operation has completed; false when `whileBusy` never ran.
bool runWhileExtracting(TForm1& form, const QString& archive, const QString& target,
                        const std::function<void()>& whileBusy);

// As runWhileExtracting, but `whileBusy` runs inside the engine's wrong-password question for the
// first entry of an encrypted `archive`, where the worker waits for the answer; the form's own
// password handler answers afterwards (through the prompts in force).
bool runInsidePasswordQuestion(TForm1& form, const QString& archive, const QString& target,
                               const std::function<void()>& whileBusy);

} // namespace tarnwick::test
