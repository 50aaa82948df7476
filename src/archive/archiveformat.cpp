#include "archive/archiveformat.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr QByteArrayView kZipLocal("PK\x03\x04", 4);
constexpr QByteArrayView kZipEnd("PK\x05\x06", 4);
// A spanned or split archive's first bytes: a marker, then the first local header.
constexpr QByteArrayView kZipSpanned("PK\x07\x08PK\x03\x04", 8);
constexpr QByteArrayView kZipSpannedOnce("PK00PK\x03\x04", 8);
constexpr QByteArrayView kRarPrefix("Rar!\x1a\x07", 6);
constexpr QByteArrayView kRar4("Rar!\x1a\x07\x00", 7);
constexpr QByteArrayView kRar5("Rar!\x1a\x07\x01\x00", 8);

// The end record is 22 bytes and may be followed by a comment of up to 65535 bytes.
constexpr qint64 kZipEndSize = 22;
constexpr qint64 kZipTailSize = kZipEndSize + 0xffff;
// How much of a file's beginning is read: a RAR archive behind a self-extractor's program is found
// within it.
constexpr qint64 kHeadSize = 1 << 20;

bool isRarAt(QByteArrayView bytes, qsizetype at) {
    const QByteArrayView rest = bytes.sliced(at);
    return rest.startsWith(kRar4) || rest.startsWith(kRar5);
}

// Where in `tail` a ZIP end record starts whose comment ends exactly at the end of the file
// (`exact`), or anywhere before it (data after the archive); -1 when there is none. The last
// candidate wins: a comment may itself hold the signature's bytes.
qsizetype zipEndRecord(QByteArrayView tail, qint64 size, bool exact) {
    const qint64 tailStart = size - tail.size();
    for (qsizetype at = tail.size() - kZipEndSize; at >= 0; --at) {
        if (!tail.sliced(at).startsWith(kZipEnd))
            continue;
        const auto low = static_cast<unsigned char>(tail[at + 20]);
        const auto high = static_cast<unsigned char>(tail[at + 21]);
        const qint64 end = tailStart + at + kZipEndSize + (low | (high << 8));
        if (exact ? end == size : end <= size)
            return at;
    }
    return -1;
}

// One format the program knows: what it is, the extensions that name it, and how its content is
// recognised. Each probe is asked in three rounds over all formats, so that a signature where the
// format puts it wins over one found further in, and that over a guess at an archive with data after
// it: first `atStart`, then `inside` (behind a self-extractor's program), then `withDataAfter`.
// Another read-only format is one more row here.
struct KnownFormat {
    ArchiveFormatInfo info;
    const char* extension; // upper case, point included
    bool (*atStart)(QByteArrayView head);
    bool (*inside)(QByteArrayView head, QByteArrayView tail, qint64 size);
    bool (*withDataAfter)(QByteArrayView tail, qint64 size);
};

bool zipAtStart(QByteArrayView head) {
    // An empty archive is its end record alone; the tail's exact end record finds it.
    return head.startsWith(kZipLocal) || head.startsWith(kZipSpanned) || head.startsWith(kZipSpannedOnce);
}

bool zipInside(QByteArrayView, QByteArrayView tail, qint64 size) {
    return tail.size() >= kZipEndSize && zipEndRecord(tail, size, true) >= 0;
}

bool zipWithDataAfter(QByteArrayView tail, qint64 size) {
    return tail.size() >= kZipEndSize && zipEndRecord(tail, size, false) >= 0;
}

bool rarAtStart(QByteArrayView head) {
    return isRarAt(head, 0);
}

bool rarInside(QByteArrayView head, QByteArrayView, qint64) {
    for (qsizetype at = head.indexOf(kRarPrefix); at >= 0; at = head.indexOf(kRarPrefix, at + 1)) {
        if (isRarAt(head, at))
            return true;
    }
    return false;
}

const KnownFormat kKnownFormats[] = {
    {{ArchiveFormat::Zip, QStringLiteral("ZIP"), true, true},
     ".ZIP",
     zipAtStart,
     zipInside,
     zipWithDataAfter},
    {{ArchiveFormat::Rar, QStringLiteral("RAR"), false, false}, ".RAR", rarAtStart, rarInside, nullptr},
};

} // namespace

ArchiveFormatInfo formatInfo(ArchiveFormat format) {
    for (const KnownFormat& known : kKnownFormats) {
        if (known.info.format == format)
            return known.info;
    }
    return {};
}

ArchiveFormat formatOfExtension(const QString& extension) {
    const QString word = upperAscii(extension);
    for (const KnownFormat& known : kKnownFormats) {
        if (word == QLatin1String(known.extension))
            return known.info.format;
    }
    return ArchiveFormat::None;
}

ArchiveFormat formatOfName(const QString& path) {
    QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return ArchiveFormat::None;
    const QString last = name.mid(dot + 1);
    const bool volumeNumber = last.size() >= 3 && std::all_of(last.begin(), last.end(), [](QChar c) {
                                  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                              });
    if (volumeNumber) {
        name.truncate(dot);
        if (formatOfExtension(extensionOf(name)) == ArchiveFormat::Zip)
            return ArchiveFormat::Zip;
        return ArchiveFormat::None;
    }
    return formatOfExtension(name.mid(dot));
}

ArchiveFormat formatOfContent(QByteArrayView head, QByteArrayView tail, qint64 size) {
    for (const KnownFormat& known : kKnownFormats) {
        if (known.atStart && known.atStart(head))
            return known.info.format;
    }
    for (const KnownFormat& known : kKnownFormats) {
        if (known.inside && known.inside(head, tail, size))
            return known.info.format;
    }
    for (const KnownFormat& known : kKnownFormats) {
        if (known.withDataAfter && known.withDataAfter(tail, size))
            return known.info.format;
    }
    return ArchiveFormat::None;
}

ArchiveFormat formatOfFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        return ArchiveFormat::None;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ArchiveFormat::None;
    const qint64 size = file.size();
    if (size <= 0)
        return ArchiveFormat::None;
    const QByteArray head = file.read(qMin(size, kHeadSize));
    QByteArray tail;
    if (size <= head.size()) {
        tail = head;
    } else if (file.seek(size - qMin(size, kZipTailSize))) {
        tail = file.read(qMin(size, kZipTailSize));
    }
    return formatOfContent(head, tail, size);
}

ArchiveFormat chooseFormat(const QString& path, ArchiveFormat hint) {
    if (hint == ArchiveFormat::None)
        return ArchiveFormat::None;
    const ArchiveFormat content = formatOfFile(path);
    return content == ArchiveFormat::None ? hint : content;
}

} // namespace tarnwick
