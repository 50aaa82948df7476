// Runs one operation of the engine, in the foreground and without an event loop, for the kill test
// (killtest.py), which kills it at chosen moments and then looks at what it left. Adding files is
// the program's own -ADD.
//
//   zip_killdriver remove   <archive> <entry>
//   zip_killdriver rename   <archive> <entry> <new entry name>
//   zip_killdriver convert  <archive> <destination>          (the repair: a checked copy)
//   zip_killdriver extract  <archive> <folder>
//
// Prints "result <code>" and exits 0 when the operation succeeded (or had nothing to do), 1 otherwise.

#include "zip/engine/zipengine.h"

#include <QStringList>

#include <cstdio>

using namespace tarnwick;

namespace {

int usage() {
    std::fprintf(stderr, "usage: zip_killdriver remove|rename|convert|extract <archive> ...\n");
    return 2;
}

int finish(int code) {
    std::printf("result %d\n", code);
    return code == ZipResult::Success || code == ZipResult::NoMatch ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 3)
        return usage();
    const QString op = args[0];
    ZipEngine zip(ZipEngine::Preset::X1);
    zip.BackgroundProcessing = false;
    zip.ZipFilename = args[1];
    if (op == QLatin1String("remove")) {
        zip.FilesToProcess = args[2];
        return finish(zip.RemoveQueued());
    }
    if (op == QLatin1String("rename") && args.size() == 4) {
        return finish(zip.RenameEntry(args[2], args[3]));
    }
    if (op == QLatin1String("convert")) {
        zip.SfxBinaryModule.clear();
        return finish(zip.ConvertArchive(args[2]));
    }
    if (op == QLatin1String("extract")) {
        zip.FilesToProcess = QStringLiteral("*");
        zip.UnzipToFolder = args[2];
        return finish(zip.Extract());
    }
    return usage();
}
