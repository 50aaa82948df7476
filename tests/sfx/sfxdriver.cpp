// Runs the engine's operations that the self-extractor tests (sfxtest.py) need, in the foreground:
//
//   sfx_driver compress <archive> <folder>      every file and folder below <folder>, with paths
//   sfx_driver convert  <archive> <module> <destination> [--title T] [--intro T] [--success T]
//                       [--folder F]
//
// Prints "result <code>" and exits 0 when the operation succeeded, 1 otherwise.

#include "zip/engine/zipengine.h"

#include <QStringList>

#include <cstdio>

using namespace tarnwick;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: sfx_driver compress <archive> <folder> | convert <archive> <module> <destination> "
                 "[--title T] [--intro T] [--success T] [--folder F]\n");
    return 2;
}

int finish(int code) {
    std::printf("result %d\n", code);
    return code == ZipResult::Success ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 3)
        return usage();
    ZipEngine zip(ZipEngine::Preset::X1);
    zip.BackgroundProcessing = false;
    zip.ZipFilename = args[1];
    if (args[0] == QLatin1String("compress") && args.size() == 3) {
        zip.BasePath = args[2];
        zip.PreservePaths = true;
        zip.ProcessSubfolders = true;
        zip.FilesToProcess = QStringLiteral("*");
        return finish(zip.Compress());
    }
    if (args[0] != QLatin1String("convert") || args.size() < 4 || args.size() % 2 != 0)
        return usage();
    zip.SfxBinaryModule = args[2];
    for (qsizetype i = 4; i + 1 < args.size(); i += 2) {
        const QString& option = args[i];
        const QString& text = args[i + 1];
        if (option == QLatin1String("--title"))
            zip.SetSfxString(1, text);
        else if (option == QLatin1String("--intro"))
            zip.SetSfxMessage(3, text);
        else if (option == QLatin1String("--success"))
            zip.SetSfxMessage(0, text);
        else if (option == QLatin1String("--folder"))
            zip.SfxDefaultUnzipToFolder = text;
        else
            return usage();
    }
    return finish(zip.ConvertArchive(args[3]));
}
