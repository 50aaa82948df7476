#include "app/commandline.h"

#include "platform/paths.h"

namespace tarnwick {

namespace {
// The first argument's extension is taken from its last "." on, wherever that dot stands.
QString lastDotExtension(const QString& text) {
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : text.mid(dot);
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
    else if (upperAscii(lastDotExtension(c.first)) == QLatin1String(".ZIP"))
        c.kind = Kind::OpenZip;
    else if (upperAscii(lastDotExtension(c.first)) == QLatin1String(".RAR"))
        c.kind = Kind::ExtractRar;
    else
        c.kind = Kind::Other;
    return c;
}

QStringList decodedArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(decodeNativeName(QByteArray(argv[i])));
    return arguments;
}

} // namespace tarnwick
