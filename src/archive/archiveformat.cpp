#include "archive/archiveformat.h"

#include "archive/lazyarchive.h"
#include "archive/libarchiveread.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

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
    // Read through libarchive, which recognises them itself (libarchiveFormat below).
    {{ArchiveFormat::Tar, QStringLiteral("TAR"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::SevenZip, QStringLiteral("7Z"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::Iso, QStringLiteral("ISO"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::Cab, QStringLiteral("CAB"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::Lha, QStringLiteral("LHA"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::Cpio, QStringLiteral("CPIO"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::Ar, QStringLiteral("AR"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::Xar, QStringLiteral("XAR"), false, true}, nullptr, nullptr, nullptr, nullptr},
    {{ArchiveFormat::Compressed, QStringLiteral("COMPRESSED"), false, true},
     nullptr,
     nullptr,
     nullptr,
     nullptr},
};

// The endings that name a read-only format, longest first where one ends another; upper case.
struct NamedEnding {
    const char* ending;
    ArchiveFormat format;
};
const NamedEnding kReadOnlyEndings[] = {
    {".TAR.GZ", ArchiveFormat::Tar},     {".TAR.BZ2", ArchiveFormat::Tar},
    {".TAR.XZ", ArchiveFormat::Tar},     {".TAR.ZST", ArchiveFormat::Tar},
    {".TAR.LZ4", ArchiveFormat::Tar},    {".TAR.LZ", ArchiveFormat::Tar},
    {".TAR.LZMA", ArchiveFormat::Tar},   {".TAR.Z", ArchiveFormat::Tar},
    {".TAR", ArchiveFormat::Tar},        {".TGZ", ArchiveFormat::Tar},
    {".TAZ", ArchiveFormat::Tar},        {".TBZ", ArchiveFormat::Tar},
    {".TBZ2", ArchiveFormat::Tar},       {".TB2", ArchiveFormat::Tar},
    {".TXZ", ArchiveFormat::Tar},        {".TZST", ArchiveFormat::Tar},
    {".TLZ", ArchiveFormat::Tar},        {".7Z", ArchiveFormat::SevenZip},
    {".ISO", ArchiveFormat::Iso},        {".CAB", ArchiveFormat::Cab},
    {".LHA", ArchiveFormat::Lha},        {".LZH", ArchiveFormat::Lha},
    {".CPIO", ArchiveFormat::Cpio},      {".AR", ArchiveFormat::Ar},
    {".DEB", ArchiveFormat::Ar},         {".UDEB", ArchiveFormat::Ar},
    {".XAR", ArchiveFormat::Xar},        {".GZ", ArchiveFormat::Compressed},
    {".BZ2", ArchiveFormat::Compressed}, {".XZ", ArchiveFormat::Compressed},
    {".ZST", ArchiveFormat::Compressed}, {".LZ4", ArchiveFormat::Compressed},
    {".LZ", ArchiveFormat::Compressed},  {".LZMA", ArchiveFormat::Compressed},
    {".Z", ArchiveFormat::Compressed},
};

// ---- libarchive's recognition -------------------------------------------------------------------

struct ArchiveFree {
    void operator()(archive* a) const { LA(archive_read_free)(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// What libarchive made of a stream: the format and its name with the compression ("TAR.GZ").
struct Recognised {
    ArchiveFormat format = ArchiveFormat::None;
    QString name;
};

// A 7z archive's list is at its end: a head alone cannot be read, its signature still tells it.
constexpr QByteArrayView k7zSignature("7z\xbc\xaf\x27\x1c", 6);

QString compressionSuffix(int filter) {
    switch (filter) {
    case ARCHIVE_FILTER_GZIP:
        return QStringLiteral("GZ");
    case ARCHIVE_FILTER_BZIP2:
        return QStringLiteral("BZ2");
    case ARCHIVE_FILTER_XZ:
        return QStringLiteral("XZ");
    case ARCHIVE_FILTER_LZMA:
        return QStringLiteral("LZMA");
    case ARCHIVE_FILTER_LZIP:
        return QStringLiteral("LZ");
    case ARCHIVE_FILTER_ZSTD:
        return QStringLiteral("ZST");
    case ARCHIVE_FILTER_LZ4:
        return QStringLiteral("LZ4");
    case ARCHIVE_FILTER_COMPRESS:
        return QStringLiteral("Z");
    default:
        return QString();
    }
}

ArchiveFormat formatOfCode(int code) {
    switch (code & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR:
        return ArchiveFormat::Tar;
    case ARCHIVE_FORMAT_7ZIP:
        return ArchiveFormat::SevenZip;
    case ARCHIVE_FORMAT_ISO9660:
        return ArchiveFormat::Iso;
    case ARCHIVE_FORMAT_CAB:
        return ArchiveFormat::Cab;
    case ARCHIVE_FORMAT_LHA:
        return ArchiveFormat::Lha;
    case ARCHIVE_FORMAT_CPIO:
        return ArchiveFormat::Cpio;
    case ARCHIVE_FORMAT_AR:
        return ArchiveFormat::Ar;
    case ARCHIVE_FORMAT_XAR:
        return ArchiveFormat::Xar;
    case ARCHIVE_FORMAT_RAW:
        return ArchiveFormat::Compressed;
    default:
        return ArchiveFormat::None;
    }
}

// Reads the first entry's header of what `open` opened and names its format. Only the formats and
// compressions read here are enabled, and only those built into libarchive (no outside program is
// started on a file's behalf); "raw" counts only under a compression (any file is raw).
template <typename Open> Recognised recognise(Open open) {
    if (!libarchiveAvailable())
        return {};
    ArchiveReader a(LA(archive_read_new)());
    if (!a)
        return {};
    configureLibarchiveReader(a.get());
    if (open(a.get()) != ARCHIVE_OK)
        return {};
    archive_entry* entry = nullptr;
    const int read = LA(archive_read_next_header)(a.get(), &entry);
    const int code = LA(archive_format)(a.get());
    if ((read != ARCHIVE_OK && read != ARCHIVE_WARN && read != ARCHIVE_EOF) || code == 0)
        return {};
    const QString suffix = compressionSuffix(LA(archive_filter_code)(a.get(), 0));
    Recognised r;
    r.format = formatOfCode(code);
    if (r.format == ArchiveFormat::Compressed) {
        if (suffix.isEmpty())
            return {};
        r.name = suffix;
        return r;
    }
    if (r.format == ArchiveFormat::None)
        return {};
    r.name = formatInfo(r.format).name;
    if (!suffix.isEmpty())
        r.name += QLatin1Char('.') + suffix;
    return r;
}

Recognised recogniseBytes(QByteArrayView head) {
    if (head.isEmpty())
        return {};
    Recognised r = recognise(
        [head](archive* a) { return LA(archive_read_open_memory)(a, head.data(), size_t(head.size())); });
    if (r.format == ArchiveFormat::None && head.startsWith(k7zSignature))
        r = {ArchiveFormat::SevenZip, QStringLiteral("7Z")};
    return r;
}

Recognised recogniseFile(const QString& path, QByteArrayView head) {
    const QByteArray native = encodeNativeName(path);
    Recognised r = recognise(
        [&native](archive* a) { return LA(archive_read_open_filename)(a, native.constData(), 1 << 16); });
    if (r.format == ArchiveFormat::None && head.startsWith(k7zSignature))
        r = {ArchiveFormat::SevenZip, QStringLiteral("7Z")};
    return r;
}

// The rounds of formatOfContent, with libarchive's recognition given as `recognised`.
template <typename Recognise>
ArchiveFormat detect(QByteArrayView head, QByteArrayView tail, qint64 size, Recognise recognised,
                     QString* name) {
    auto found = [name](const KnownFormat& known) {
        if (name)
            *name = known.info.name;
        return known.info.format;
    };
    for (const KnownFormat& known : kKnownFormats) {
        if (known.atStart && known.atStart(head))
            return found(known);
    }
    const Recognised r = recognised();
    if (r.format != ArchiveFormat::None) {
        if (name)
            *name = r.name;
        return r.format;
    }
    for (const KnownFormat& known : kKnownFormats) {
        if (known.inside && known.inside(head, tail, size))
            return found(known);
    }
    for (const KnownFormat& known : kKnownFormats) {
        if (known.withDataAfter && known.withDataAfter(tail, size))
            return found(known);
    }
    return ArchiveFormat::None;
}

ArchiveFormat detectFile(const QString& path, QString* name) {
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
    file.close();
    return detect(
        head, tail, size, [&] { return recogniseFile(path, head); }, name);
}

} // namespace

ArchiveFormatInfo formatInfo(ArchiveFormat format) {
    for (const KnownFormat& known : kKnownFormats) {
        if (known.info.format == format)
            return known.info;
    }
    return {};
}

void configureLibarchiveReader(archive* a) {
    LA(archive_read_support_filter_gzip)(a);
    LA(archive_read_support_filter_bzip2)(a);
    LA(archive_read_support_filter_xz)(a);
    LA(archive_read_support_filter_lzma)(a);
    LA(archive_read_support_filter_lzip)(a);
    LA(archive_read_support_filter_zstd)(a);
    LA(archive_read_support_filter_lz4)(a);
    LA(archive_read_support_filter_compress)(a);
    LA(archive_read_support_format_tar)(a);
    LA(archive_read_support_format_cpio)(a);
    LA(archive_read_support_format_7zip)(a);
    LA(archive_read_support_format_iso9660)(a);
    LA(archive_read_support_format_cab)(a);
    LA(archive_read_support_format_lha)(a);
    LA(archive_read_support_format_ar)(a);
    LA(archive_read_support_format_xar)(a);
    LA(archive_read_support_format_raw)(a);
}

ArchiveFormat formatOfExtension(const QString& extension) {
    const QString word = upperAscii(extension);
    for (const KnownFormat& known : kKnownFormats) {
        if (known.extension && word == QLatin1String(known.extension))
            return known.info.format;
    }
    return ArchiveFormat::None;
}

ArchiveFormat readOnlyFormatOfName(const QString& path) {
    const QString name = upperAscii(fileNamePart(path));
    for (const NamedEnding& named : kReadOnlyEndings) {
        const QLatin1String ending(named.ending);
        // The ending alone (a file named ".gz") is no name of an archive.
        if (name.size() > ending.size() && name.endsWith(ending))
            return named.format;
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
    const ArchiveFormat own = formatOfExtension(name.mid(dot));
    return own != ArchiveFormat::None ? own : readOnlyFormatOfName(name);
}

ArchiveFormat formatOfContent(QByteArrayView head, QByteArrayView tail, qint64 size) {
    return detect(
        head, tail, size, [head] { return recogniseBytes(head); }, nullptr);
}

ArchiveFormat formatOfFile(const QString& path) {
    return detectFile(path, nullptr);
}

QString formatNameOfFile(const QString& path) {
    QString name;
    if (detectFile(path, &name) == ArchiveFormat::None)
        return QString();
    return name;
}

bool isReadOnlyArchive(const QString& path) {
    const ArchiveFormatInfo info = formatInfo(formatOfFile(path));
    return info.opensInArchiveView && !info.canChange;
}

QString archiveViewPatterns() {
    QStringList patterns{QStringLiteral("*.ZIP")};
    for (const NamedEnding& named : kReadOnlyEndings)
        patterns.append(QLatin1Char('*') + QLatin1String(named.ending));
    return patterns.join(QLatin1Char(';'));
}

QString readOnlyFormatMessage(const QString& formatName) {
    return QCoreApplication::translate("ArchiveFormat",
                                       "This archive's format (%1) can be read but not changed.")
        .arg(formatName);
}

ArchiveFormat chooseFormat(const QString& path, ArchiveFormat hint) {
    if (hint == ArchiveFormat::None)
        return ArchiveFormat::None;
    const ArchiveFormat content = formatOfFile(path);
    return content == ArchiveFormat::None ? hint : content;
}

} // namespace tarnwick
