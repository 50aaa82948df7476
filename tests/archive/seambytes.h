#pragma once

// Small archives for the seam's tests, made on the spot: ZIP with Python's zipfile, RAR with the test
// writer of RAR blocks.

#include "../rar/unrar/rarbuilder.h"
#include "support/tempdir.h"

#include <QByteArray>
#include <QString>

namespace tarnwick::test {

// A ZIP archive holding "hello.txt" = `content` (stored), as Python's zipfile writes it; empty when
// python3 is missing.
inline QByteArray pythonZip(const QByteArray& content = "hello") {
    TempDir dir;
    const QString archive = dir.filePath(QStringLiteral("made.zip"));
    const QString source = dir.write(QStringLiteral("content"), content);
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.write(sys.argv[2], 'hello.txt')\n");
    if (runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive, source}) != 0)
        return {};
    return readFile(archive);
}

// A RAR archive holding "hello.txt" = `text`.
inline QByteArray builtRar(RarBuilder::Format format, const QByteArray& text = "hello") {
    RarBuilder builder(format);
    RarItem item;
    item.name = "hello.txt";
    item.data = text;
    builder.add(item);
    return builder.finish();
}

} // namespace tarnwick::test
