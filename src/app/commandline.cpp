#include "app/commandline.h"

#include "archive/archiveformat.h"
#include "platform/paths.h"
#include "zip/engine/zipengine.h"

#include <QCoreApplication>

namespace tarnwick {

namespace {
// The first argument's extension is taken from its last "." on, wherever that dot stands.
// A path named like an archive is handled as the archive its content is; the name decides only
// where the content says nothing (a ZIP not made yet, an empty or unreadable file).
CommandLine::Kind archiveKind(const QString& path) {
    const ArchiveFormat format = chooseFormat(path, formatOfName(path));
    if (format == ArchiveFormat::None)
        return CommandLine::Kind::Other;
    return formatInfo(format).opensInArchiveView ? CommandLine::Kind::OpenZip : CommandLine::Kind::ExtractRar;
}
} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine c;
    if (arguments.isEmpty())
        return c;
    c.first = arguments.value(0);
    c.second = arguments.value(1);
    c.third = arguments.value(2);
    const QString word = upperAscii(c.first);
    if (word == QLatin1String("-ADD"))
        c.kind = Kind::Add;
    else if (word == QLatin1String("-EXT"))
        c.kind = Kind::Extract;
    else
        c.kind = archiveKind(c.first);
    return c;
}

void prepareCommandLineAdd(ZipEngine& engine, const CommandLine& line) {
    engine.FilesToProcess = line.second;
    engine.ZipFilename = line.third;
    engine.ProcessSubfolders = true;
    engine.CompressionLevel = 8;
    engine.BackgroundProcessing = false;
}

void prepareCommandLineExtract(ZipEngine& engine, const CommandLine& line) {
    engine.FilesToProcess = QStringLiteral("*");
    engine.ZipFilename = line.second;
    engine.UnzipToFolder = line.third;
    engine.BackgroundProcessing = false;
}

int commandLineExitStatus(int16_t result) {
    const bool succeeded = result == ZipResult::Success || result == ZipResult::SomeSkipped ||
                           result == ZipResult::NothingNeeded;
    return succeeded ? 0 : 1;
}

QString usageText() {
    return QCoreApplication::translate(
        "CommandLine",
        "usage:\n"
        "  tarnwick                        opens in the browser view of the current folder\n"
        "  tarnwick file.zip               opens that archive in the archive view\n"
        "  tarnwick file.rar               asks for a folder and extracts the RAR archive into it\n"
        "  tarnwick -ADD mask archive      compresses the files matching mask (for example\n"
        "                                  '/home/me/docs/*.txt') into archive, then ends\n"
        "  tarnwick -EXT archive folder    extracts every entry of archive into folder, then ends\n"
        "  tarnwick --help, -h             prints this text\n"
        "  tarnwick --version              prints the version\n"
        "-ADD and -EXT end with exit status 0 for success and 1 otherwise; they also run without a\n"
        "display, the window does not.\n");
}

bool isInformationOption(const QString& first) {
    return first == QLatin1String("--help") || first == QLatin1String("-h") ||
           first == QLatin1String("--version");
}

bool isUnknownLongOption(const QString& first) {
    return first.startsWith(QLatin1String("--")) && !isInformationOption(first);
}

QStringList decodedArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(decodeNativeName(QByteArray(argv[i])));
    return arguments;
}

} // namespace tarnwick
