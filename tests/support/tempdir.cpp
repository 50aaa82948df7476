#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tarnwick::test {

TempDir::TempDir() : m_path(m_dir.path()) {}

QString TempDir::filePath(const QString& relative) const { return m_path + QLatin1Char('/') + relative; }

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

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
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
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output += QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool haveProgram(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

QString fixturesDir() {
    const QString dir = QStringLiteral(TARNWICK_FIXTURES_DIR);
    return QFileInfo(dir).isDir() ? dir : QString();
}

} // namespace tarnwick::test
