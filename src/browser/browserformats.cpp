/*
 * Turns a file's raw facts (byte count, last write time, attribute bits, name) into the texts,
 * colour and archive type the browser's rows go by. Sizes are rounded by one shared rule before
 * they become text. The only state is the time separator, worked out from the system locale on
 * first use and then kept for the whole run. Two functions judge a name by its points and differ:
 * the colour goes by the last point, Enter by the first.
 */
#include "browser/browserformats.h"

#include "archive/archiveformat.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace tarnwick {

qint64 roundedKilobytes(qint64 bytes) {
    if (bytes <= 0)
        return 0;
    const qint64 whole = bytes / 1024;
    const qint64 rest = bytes % 1024;
    // Above half the rest alone decides: 2561 leaves 513 and gives 3. At exactly 512 the parity of
    // the whole decides: 2560 has the even whole 2 and stays 2.
    if (rest > 512 || (rest == 512 && (whole % 2) == 1))
        return whole + 1;
    return whole;
}

QString kilobyteText(qint64 bytes) {
    return QString::number(roundedKilobytes(bytes)) + QCoreApplication::translate("BrowserFormats", " Kb");
}

namespace {

QString separatorOfLocale() {
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (hour < 0)
        return QStringLiteral(":");
    qsizetype i = hour;
    while (i < format.size() && (format[i] == QLatin1Char('h') || format[i] == QLatin1Char('H')))
        ++i;
    qsizetype end = i;
    while (end < format.size() && format[end] != QLatin1Char('m'))
        ++end;
    // What stands between the hours and the minutes, without its quotes: "h.mm" gives ".",
    // "H'h'mm" gives "h".
    const QString separator = format.mid(i, end - i).remove(QLatin1Char('\''));
    return separator.isEmpty() || end == format.size() ? QStringLiteral(":") : separator;
}

} // namespace

// Read once: a folder of many thousand rows asks for it on every row.
QString timeSeparator() {
    static const QString separator = separatorOfLocale();
    return separator;
}

QString browserTimeText(const QDateTime& lastWrite) {
    if (!lastWrite.isValid())
        return QString();
    const QDateTime local = lastWrite.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1.%2.%3 %4%5%6")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour())
        .arg(timeSeparator())
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString AttributeLetters(unsigned attributes) {
    QString letters;
    if (attributes & AttrReadOnly)
        letters += QLatin1Char('R');
    if (attributes & AttrHidden)
        letters += QLatin1Char('H');
    if (attributes & AttrSystem)
        letters += QLatin1Char('S');
    if (attributes & AttrArchive)
        letters += QLatin1Char('A');
    return letters;
}

QString folderSummaryText(qint64 folders, qint64 kilobytes) {
    return QCoreApplication::translate("BrowserFormats", " %1 Folders and %2 kB in files ")
        .arg(folders)
        .arg(kilobytes);
}

QColor archiveRowColour() {
    return QColor(0, 64, 128);
}

bool hasArchiveColour(const QString& caption) {
    const qsizetype dot = caption.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // Told by the name alone: the colour is given to every row as the list fills.
    return formatOfExtension(caption.mid(dot)) != ArchiveFormat::None;
}

QString archiveTypeForEnter(const QString& name) {
    if (name.isEmpty())
        return QString();
    // A point in last place does not count as the first one, but stays in the result: "a.b." gives
    // "b.".
    const qsizetype dot = name.left(name.size() - 1).indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace tarnwick
