#pragma once

// Helpers of the engine tests: an event recorder, the independent checkers, and small trees.

#include "support/tempdir.h"
#include "zip/engine/zipengine.h"

#include <QStringList>

#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace tarnwick::test {

// Records every event of an engine as one line of text ("status", "file a.txt start", ...).
struct EventLog {
    QStringList lines;
    QStringList listed;   // names of OnListingFile
    QStringList skipped;  // "name:reason"
    QStringList previews; // stored names of OnPreviewingFile
    int completions = 0;
    int16_t result = -1;
    int32_t busyInCompletion = -1;
    int64_t filesTotal = -1;
    int64_t bytesTotal = -1;
    int64_t bytesOutput = -1;
    QStringList passwordAnswers; // answers given in order; "" entries mean cancel
    int passwordPrompts = 0;
    bool promptOnOwnerThread = true;
};

// Binds every event of `zip` to `log`.
void record(ZipEngine& zip, EventLog& log);

// Runs python3 with `script`; returns its exit code, output appended to `output`.
int python(const QString& script, QString* output = nullptr);

// A fresh engine preset like XceedZip1, in the foreground.
std::unique_ptr<ZipEngine> foregroundEngine();

// Compresses `mask` (absolute or relative to `base`) into `archive` with the X1 preset; returns the code.
int16_t compress(const QString& archive, const QStringList& masks, const QString& base = QString(),
                 int level = 6, bool subfolders = true);
// Extracts everything of `archive` into `folder`; returns the code.
int16_t extractAll(const QString& archive, const QString& folder, const QString& password = QString());
// Entry names in archive order, as the engine lists them.
QStringList listNames(const QString& archive);

// Recursively compares two folders (names, contents, link targets); empty when equal.
QString compareTrees(const QString& a, const QString& b);

// Deterministic, partly compressible bytes.
QByteArray sampleBytes(int size, int seed);
// Deterministic bytes that do not compress.
QByteArray noiseBytes(int size, int seed);

} // namespace tarnwick::test
