/*
 * Gives tests a folder of their own, file access by Qt path or raw bytes, and a way to run other
 * programs. TempDir builds full paths with filePath(), and its destructor clears the tree by
 * system calls before QTemporaryDir removes the rest. The raw functions bypass Qt's name
 * conversion, so they can reach names that do not survive it.
 */
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::test {

// m_dir must stay declared before m_path, which is initialised from it. The path is empty when the
// folder could not be created.
TempDir::TempDir() : m_path(m_dir.path()) {}

namespace {
int removeOne(const char* path, const struct stat*, int kind, struct FTW*) {
    // FTW_DP marks a folder whose contents were already visited, so it should be empty by now. A
    // nonzero return ends the walk.
    return kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
}
} // namespace

TempDir::~TempDir() {
    // Depth first, without following links; QTemporaryDir removes what is left.
    if (!m_path.isEmpty())
        ::nftw(QFile::encodeName(m_path).constData(), removeOne, 32, FTW_DEPTH | FTW_PHYS);
}

QString TempDir::filePath(const QString& relative) const {
    return m_path + QLatin1Char('/') + relative;
}

QString TempDir::write(const QString& relative, const QByteArray& content) const {
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return full;
}

QString TempDir::mkdir(const QString& relative) const {
    const QString full = filePath(relative);
    QDir().mkpath(full);
    return full;
}

// An empty result can also mean an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeRawFile(const QByteArray& path, const QByteArray& content) {
    // Starts past a leading slash: "/a/b/f" makes "/a" and "/a/b" and leaves "f" to open().
    // Results are ignored because existing folders are normal; a real failure shows up when
    // opening.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close() comes first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && written;
}

QByteArray readRawFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, qsizetype(n));
    ::close(fd);
    return out;
}

bool rawPathExists(const QByteArray& path) {
    // lstat looks at the link itself, so a dangling link counts as existing.
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

int runProgram(const QString& program, const QStringList& arguments, QString* output,
               const QString& workingDirectory, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(program, arguments);
    if (!p.waitForStarted())
        return -1;
    // A program that reads its input gets end of file instead of waiting for the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to end before the QProcess is destroyed; its output is not
        // passed on.
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output += QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool haveProgram(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString fixturesDir() {
    const QString dir = QStringLiteral(TARNWICK_FIXTURES_DIR);
    return QFileInfo(dir).isDir() ? dir : QString();
}

} // namespace tarnwick::test
