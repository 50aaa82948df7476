/*
 * Gives the engine tests their common tools: handlers that turn engine events into a log, short
 * calls that run one operation, a comparison of folder trees and generators of test data. record()
 * writes plain text lines and counters into an EventLog, which tests read directly and listNames()
 * uses to collect entry names. compress() and extractAll() each build a new foreground engine, so
 * no settings carry over between calls and the returned code is the final result. The generated
 * data depends only on size and seed, so a test can produce the same bytes again for comparison.
 */
#include "enginetest.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace tarnwick::test {

// The handlers hold the log by reference and the engine by pointer, so both must outlive the last
// event. Handlers set earlier on the same engine are replaced.
void record(ZipEngine& zip, EventLog& log) {
    ZipEngine* z = &zip;
    zip.OnListingFile = [&log](const QString& name, int64_t, int64_t, int16_t, int32_t, uint32_t, int32_t,
                               bool, const QDateTime&, const QDateTime&, const QDateTime&, int32_t,
                               const QString&) {
        log.lines << QStringLiteral("list ") + name;
        log.listed << name;
    };
    zip.OnGlobalStatus = [&log](int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int16_t percent,
                                int64_t, int16_t) {
        if (percent < 0 || percent > 100)
            log.lines << QStringLiteral("bad percent");
        // Successive status events are folded into one line, so the log does not depend on how
        // often progress is reported: three in a row leave a single "status".
        if (log.lines.isEmpty() || log.lines.last() != QLatin1String("status"))
            log.lines << QStringLiteral("status");
    };
    zip.OnFileStatus = [&log](const QString& name, int64_t, int64_t, int64_t, int16_t, int16_t,
                              bool completed) {
        log.lines << QStringLiteral("file %1 %2").arg(name, completed ? "done" : "start");
    };
    zip.OnSkippingFile = [&log](const QString& name, int32_t reason) {
        log.lines << QStringLiteral("skip %1 %2").arg(name).arg(reason);
        log.skipped << QStringLiteral("%1:%2").arg(name).arg(reason);
    };
    zip.OnInvalidPassword = [&log](const QString& name, QString& password, bool& retry) {
        log.lines << QStringLiteral("password ") + name;
        // Without an application object there is no owner thread to compare with, so the check is
        // skipped. The flag is only cleared here, so one prompt on a wrong thread is enough to
        // show.
        if (QCoreApplication::instance() &&
            QThread::currentThread() != QCoreApplication::instance()->thread())
            log.promptOnOwnerThread = false;
        // Prompt number i gets answer number i, and the counter also rises when there is none.
        // With the answers {"", "x"} the first prompt leaves password and retry as they came, and
        // the second supplies x.
        const int i = log.passwordPrompts++;
        if (i < log.passwordAnswers.size() && !log.passwordAnswers[i].isEmpty()) {
            password = log.passwordAnswers[i];
            retry = true;
        }
    };
    zip.OnPreviewingFile = [&log](const QString& name, const QString&, int64_t, int32_t, const QDateTime&,
                                  const QDateTime&, const QDateTime&, bool, int32_t) {
        log.lines << QStringLiteral("preview ") + name;
        log.previews << name;
    };
    zip.OnProcessCompleted = [&log, z](int64_t filesTotal, int64_t, int64_t, int64_t bytesTotal, int64_t,
                                       int64_t, int64_t bytesOutput, int16_t, int16_t result) {
        log.lines << QStringLiteral("completed %1").arg(result);
        ++log.completions;
        log.result = result;
        // Read inside the handler, to record whether the engine still counts as busy while it
        // reports completion.
        log.busyInCompletion = z->BusyIndicator();
        log.filesTotal = filesTotal;
        log.bytesTotal = bytesTotal;
        log.bytesOutput = bytesOutput;
    };
}

int python(const QString& script, QString* output) {
    return runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script}, output);
}

std::unique_ptr<ZipEngine> foregroundEngine() {
    auto zip = std::make_unique<ZipEngine>(ZipEngine::Preset::X1);
    zip->BackgroundProcessing = false;
    return zip;
}

int16_t compress(const QString& archive, const QStringList& masks, const QString& base, int level,
                 bool subfolders) {
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->BasePath = base;
    zip->CompressionLevel = int16_t(level);
    zip->ProcessSubfolders = subfolders;
    // Cleared first, so that only the masks queued below decide what is added.
    zip->FilesToProcess = QString();
    for (const QString& m : masks)
        zip->QueueFiles(m);
    return zip->Compress();
}

int16_t extractAll(const QString& archive, const QString& folder, const QString& password) {
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->FilesToProcess = QStringLiteral("*");
    zip->UnzipToFolder = folder;
    zip->EncryptionPassword = password;
    return zip->Extract();
}

// Names come in the order in which the engine lists them, so tests that compare whole lists sort
// them. The result code is dropped: a failed listing shows only as missing names.
QStringList listNames(const QString& archive) {
    ZipEngine zip(ZipEngine::Preset::X3);
    EventLog log;
    record(zip, log);
    zip.ZipFilename = archive;
    zip.FilesToProcess = QStringLiteral("*");
    zip.ListArchive();
    return log.listed;
}

namespace {
QByteArray linkText(const QString& path) {
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    target.resize(n < 0 ? 0 : n);
    return target;
}

QStringList treeOf(const QString& root) {
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    names.sort();
    return names;
}
} // namespace

// Returns an empty string for equal trees, otherwise the first difference found. Permissions and
// times are not compared. The names are checked first, so the loop can count on each name being
// present on both sides.
QString compareTrees(const QString& a, const QString& b) {
    const QStringList left = treeOf(a), right = treeOf(b);
    if (left != right)
        return QStringLiteral("names differ: [%1] vs [%2]").arg(left.join(u','), right.join(u','));
    for (const QString& name : left) {
        const QFileInfo fa(a + u'/' + name), fb(b + u'/' + name);
        if (fa.isSymLink() != fb.isSymLink())
            return QStringLiteral("link kind differs: ") + name;
        // Links are settled before the other kinds because isDir() and isFile() follow them. Their
        // stored targets are compared as text, so a dangling link can be equal too.
        if (fa.isSymLink()) {
            if (linkText(fa.filePath()) != linkText(fb.filePath()))
                return QStringLiteral("link target differs: ") + name;
            continue;
        }
        if (fa.isDir() != fb.isDir())
            return QStringLiteral("kind differs: ") + name;
        if (fa.isFile() && readFile(fa.filePath()) != readFile(fb.filePath()))
            return QStringLiteral("content differs: ") + name;
    }
    return QString();
}

QByteArray sampleBytes(int size, int seed) {
    QByteArray out;
    out.reserve(size);
    // The unsigned arithmetic wraps at 32 bits, so the sequence is the same everywhere. With seed
    // 0, x starts at 1 and becomes 1103527590; shifted by 16 that is 16838, and modulo 8 it picks
    // word 6, "eta ". The shift skips the low bits, which repeat after short periods in such a
    // generator.
    quint32 x = quint32(seed) * 2654435761u + 1;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        // Words from a small vocabulary: compressible, but not trivially.
        static const char* words[] = {"alpha ",   "beta ", "gamma ", "delta\n",
                                      "epsilon ", "zeta ", "eta ",   "theta "};
        out.append(words[(x >> 16) % 8]);
    }
    // The last word may run past the requested size: for size 5 and seed 0, "eta " gives 4 bytes,
    // another word follows, and the rest is cut.
    out.truncate(size);
    return out;
}

} // namespace tarnwick::test

namespace tarnwick::test {
// Gives bytes that hardly compress, in contrast to sampleBytes(). The 1 added to the seed keeps
// seed 0 from starting at zero, a state the shifts cannot leave; seed -1 would start there and
// give only zero bytes.
QByteArray noiseBytes(int size, int seed) {
    QByteArray out(size, '\0');
    quint64 x = 0x9E3779B97F4A7C15ull * quint64(seed + 1);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = char(x >> 24);
    }
    return out;
}
} // namespace tarnwick::test
