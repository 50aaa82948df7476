// Bench-only driver: runs the engine in the foreground with exactly what the program's "-ADD" and
// "-EXT" command lines set, or lists an archive the way the archive view does.
//   tarnwick_zipcli [-L level] -ADD mask archive
//   tarnwick_zipcli -EXT archive folder
//   tarnwick_zipcli -TEST archive [-]      (TestArchive, as the Test command runs it)
//   tarnwick_zipcli -LIST archive          (one name a line on standard output, as "zipinfo -1")
// -L sets the CompressionLevel (0..8) instead of the command line's 8, for the benchmark's other rows.

#include "zip/engine/zipengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The listing instance's settings, each entry's name written out.
int list(const char* archive) {
    tarnwick::ZipEngine zip(tarnwick::ZipEngine::Preset::X3);
    zip.ZipFilename = QString::fromLocal8Bit(archive);
    zip.FilesToProcess = QStringLiteral("*");
    zip.ProcessSubfolders = true;
    zip.PreservePaths = true;
    zip.OnListingFile = [](const QString& sFilename, auto&&...) {
        const QByteArray name = sFilename.toUtf8();
        std::fwrite(name.constData(), 1, size_t(name.size()), stdout);
        std::fputc('\n', stdout);
    };
    const int16_t result = zip.ListArchive();
    if (result != 0)
        std::fprintf(stderr, "%s\n", qPrintable(zip.DescribeError(0, result)));
    return result == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-LIST") == 0)
        return list(argv[2]);
    int level = 8;
    if (argc == 6 && std::strcmp(argv[1], "-L") == 0) {
        level = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    const bool test = (argc == 3 || argc == 4) && std::strcmp(argv[1], "-TEST") == 0;
    if (argc != 4 && !test) {
        std::fprintf(stderr,
                     "usage: %s [-L level] -ADD mask archive | -EXT archive folder | -TEST archive | -LIST "
                     "archive\n",
                     argv[0]);
        return 2;
    }
    tarnwick::ZipEngine zip(tarnwick::ZipEngine::Preset::X1);
    zip.BackgroundProcessing = false;
    int16_t result = 0;
    if (test) {
        zip.FilesToProcess = QStringLiteral("*");
        zip.ZipFilename = QString::fromLocal8Bit(argv[2]);
        result = zip.TestArchive(true);
    } else if (std::strcmp(argv[1], "-ADD") == 0) {
        zip.FilesToProcess = QString::fromLocal8Bit(argv[2]);
        zip.ZipFilename = QString::fromLocal8Bit(argv[3]);
        zip.ProcessSubfolders = true;
        zip.CompressionLevel = int16_t(level);
        result = zip.Compress();
    } else if (std::strcmp(argv[1], "-EXT") == 0) {
        zip.FilesToProcess = QStringLiteral("*");
        zip.ZipFilename = QString::fromLocal8Bit(argv[2]);
        zip.UnzipToFolder = QString::fromLocal8Bit(argv[3]);
        result = zip.Extract();
    } else {
        return 2;
    }
    if (result != 0 && result != 526 && result != 527)
        std::fprintf(stderr, "%s\n", qPrintable(zip.DescribeError(0, result)));
    return result == 0 ? 0 : 1;
}
