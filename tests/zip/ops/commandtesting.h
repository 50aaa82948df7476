#pragma once

// Helpers for the tests of the archive commands: archives looked at with independent tools, the
// archive view's rows and selection.

#include "app/mainwindow.h"
#include "support/tempdir.h"
#include "zip/archivemodel.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <ostream>

// Readable strings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tarnwick::test {

// What Python's zipfile finds in an archive: its names, and whether every entry reads back with its
// CRC. `readable` is false when zipfile cannot open it at all.
struct PythonView {
    bool readable = false;
    QStringList names;
    bool intact = false;
};

inline PythonView readWithPython(const QString& archive) {
    static const char* script = R"(
import json, sys, zipfile
try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        print(json.dumps({'names': z.namelist(), 'bad': z.testzip()}))
except Exception as e:
    print(json.dumps({'error': str(e)}))
)";
    QString output;
    PythonView view;
    if (runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), archive},
                   &output) != 0)
        return view;
    const QJsonObject o = QJsonDocument::fromJson(output.trimmed().toUtf8()).object();
    if (o.contains(QStringLiteral("error")) || !o.contains(QStringLiteral("names")))
        return view;
    view.readable = true;
    for (const auto& n : o.value(QStringLiteral("names")).toArray())
        view.names << n.toString();
    view.intact = o.value(QStringLiteral("bad")).isNull();
    return view;
}

// True when Info-ZIP's unzip tests every entry of the archive as good.
inline bool unzipTestsGood(const QString& archive) {
    return runProgram(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive}) == 0;
}

// The "Path" column of every row of the archive view, top to bottom.
inline QStringList viewPaths(const TForm1& form) {
    QStringList out;
    for (int i = 0; i < form.archiveModel->rowCount(); ++i)
        out << form.archiveModel->row(i).path;
    return out;
}

// Selects exactly the archive-view rows whose "Path" is one of `paths`.
inline void selectEntries(TForm1& form, const QStringList& paths) {
    QItemSelectionModel* selection = form.listview1->selectionModel();
    selection->clearSelection();
    for (int i = 0; i < form.archiveModel->rowCount(); ++i)
        if (paths.contains(form.archiveModel->row(i).path))
            selection->select(form.archiveModel->index(i, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Opens `archive` in the archive view as "&Open archive" does.
inline void openInView(TForm1& form, const QString& archive) {
    form.CurrentArchive = archive;
    form.ListCurrentArchive();
}

// Marks the archive's end record as the last disk of a split set (disk 1, directory on disk 1), the
// way the end record of a set spanned over two disks reads.
inline bool markAsSplit(const QString& archive) {
    QFile file(archive);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return false;
    bytes[end + 4] = 1;
    bytes[end + 6] = 1;
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

// Restores the process's current folder when the test ends (some commands move it).
class CurrentFolderGuard {
public:
    CurrentFolderGuard() : m_saved(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(m_saved); }
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    QString m_saved;
};

} // namespace tarnwick::test
