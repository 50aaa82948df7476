#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tarnwick::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    // Removes everything, also names that are not UTF-8 (which QTemporaryDir cannot remove).
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const QString& path() const { return m_path; }
    // Full path of `relative` inside the folder.
    QString filePath(const QString& relative) const;
    // Writes `content` to `relative`, creating the folders on the way; returns the full path.
    QString write(const QString& relative, const QByteArray& content) const;
    // Creates the folder `relative` (and its parents); returns the full path.
    QString mkdir(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// The same for a path given as bytes, which need not be UTF-8 (QFile would lose such a name).
// writeRawFile makes the folders on the way; false when it cannot write.
bool writeRawFile(const QByteArray& path, const QByteArray& content);
QByteArray readRawFile(const QByteArray& path);
bool rawPathExists(const QByteArray& path);

// Runs a program with arguments (no shell) and returns its exit code; -1 when it could not start.
// Its standard output and error are appended to `output` when given.
int runProgram(const QString& program, const QStringList& arguments, QString* output = nullptr,
               const QString& workingDirectory = QString(), int timeoutMs = 120000);

// True when `program` is found on PATH.
bool haveProgram(const QString& program);

// The folder of the third-party fixtures, or empty when it is not there.
QString fixturesDir();

} // namespace tarnwick::test
