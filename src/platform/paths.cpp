/*
 * Converts file names between the bytes on disk and QString without loss, and offers the path,
 * extension, attribute and program-folder lookups that go with it. Decoding and encoding are two
 * halves of one scheme: validSequenceAt decides which bytes are text, the rest travel as lone low
 * surrogates, and isRawByteAt finds them again on the way back. The joining and splitting helpers
 * work on text alone, while the folder, companion and attribute lookups ask the system at the time
 * of the call. No state is kept between calls.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace tarnwick {

namespace {

constexpr char16_t kRawByteBase = 0xDC00; // byte b (0x80..0xFF) is kept as U+DC00 + b

// Length of the valid UTF-8 sequence starting at `at` (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0 when the byte there starts none.
int validSequenceAt(const unsigned char* p, qsizetype size, qsizetype at) {
    const unsigned char c = p[at];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out on purpose of the ranges: they could only start overlong forms, so
    // like a stray continuation byte they reach the last branch and give 0.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // E0 80 would spell a value below 0x800 in three bytes and ED A0 would spell the surrogate
        // U+D800, so the second byte's range is narrowed for these lead bytes.
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Has to come before any read past the lead byte: a name cut off inside a sequence gives 0
    // here instead of a read beyond the buffer.
    if (at + length > size)
        return 0;
    if (p[at + 1] < low || p[at + 1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[at + i] < 0x80 || p[at + i] > 0xBF)
            return 0;
    return length;
}

// A kept byte is a lone low surrogate of that range; the second half of a real pair (U+10080 is
// D800 DC80) is text.
bool isRawByteAt(const QString& name, qsizetype i) {
    const char16_t u = name[i].unicode();
    return u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF && !(i > 0 && name[i - 1].isHighSurrogate());
}

} // namespace

bool isValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype at = 0; at < bytes.size();) {
        const int n = validSequenceAt(p, bytes.size(), at);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

QString decodeNativeName(const QByteArray& bytes) {
    // Decoded here rather than by QString::fromUtf8, which drops a leading byte order mark: a
    // name may well start with one.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (std::all_of(p, p + bytes.size(), [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(bytes); // the usual case, quickly
    QString out;
    out.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const int n = validSequenceAt(p, bytes.size(), at);
        if (n == 0) {
            // Only one byte is consumed, so decoding picks up again at the next one: E2 82 41
            // becomes U+DCE2, U+DC82 and "A".
            out += QChar(char16_t(kRawByteBase + p[at]));
            ++at;
            continue;
        }
        // The shift strips the length marker from the lead byte. For C3 A9, n is 2 and the mask
        // 0x1F, which leaves 3; the loop then gives (3 << 6) | 0x29 = 0xE9.
        char32_t code = n == 1 ? p[at] : p[at] & (0xFF >> (n + 1));
        for (int i = 1; i < n; ++i)
            code = (code << 6) | (p[at + i] & 0x3F);
        if (code > 0xFFFF) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
        at += n;
    }
    return out;
}

bool holdsRawBytes(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isRawByteAt(name, i))
            return true;
    return false;
}

QByteArray encodeNativeName(const QString& name) {
    if (!holdsRawBytes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size() + 8);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isRawByteAt(name, i))
            continue;
        // The text between two kept bytes is encoded as one run, so a surrogate pair is never
        // split; isRawByteAt already refuses the second half of a pair. The kept unit then goes
        // back to its byte, U+DCE9 to E9.
        out += QStringView(name).mid(runStart, i - runStart).toUtf8();
        out += char(name[i].unicode() - kRawByteBase);
        runStart = i + 1;
    }
    out += QStringView(name).mid(runStart).toUtf8();
    return out;
}

QString currentFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // ERANGE means only that the buffer is too small, so it is doubled and the call repeated.
        // Another failure, such as a current folder that was removed, gives an empty string.
        if (errno != ERANGE)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
    return decodeNativeName(QByteArray(buffer.data()));
}

bool isRootFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    for (QChar c : folder)
        if (c != QLatin1Char('/'))
            return false;
    return true;
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (isRootFolder(folder) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString fileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString entryNamePart(const QString& entryName) {
    // lastIndexOf gives -1 for a separator that is absent, so with neither present the cut is -1
    // and the whole name is returned.
    const qsizetype cut =
        std::max(entryName.lastIndexOf(QLatin1Char('/')), entryName.lastIndexOf(QLatin1Char('\\')));
    return entryName.mid(cut + 1);
}

QString extensionOf(const QString& path) {
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that starts with its only dot is all extension: ".profile" gives ".profile".
    return dot < 0 ? QString() : name.mid(dot);
}

QString upperAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

bool hasExtension(const QString& path, const QString& upperExtension) {
    return upperAscii(extensionOf(path)) == upperExtension;
}

QString programFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the length it returns is what bounds the text below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    const QString exe = QString::fromLocal8Bit(buffer, n);
    const qsizetype slash = exe.lastIndexOf(QLatin1Char('/'));
    // An executable directly below the root has its slash at 0; left(0) would be empty, so "/" is
    // returned instead.
    return slash <= 0 ? QStringLiteral("/") : exe.left(slash);
}

QString companionFile(const QString& folder, const QString& name) {
    const QString beside = joinPath(folder, name);
    if (folder.isEmpty() || QFileInfo(beside).isFile())
        return beside;
    const QString installed =
        QDir::cleanPath(joinPath(joinPath(folder, QLatin1String(kCompanionFolder)), name));
    return QFileInfo(installed).isFile() ? installed : beside;
}

QString companionFile(const QString& name) {
    return companionFile(programFolder(), name);
}

QString sfxDefaultFolder() {
    return joinPath(QDir::homePath(), QStringLiteral("CUSTOM"));
}

QString sfxDefaultOutput() {
    return joinPath(QDir::homePath(), QStringLiteral("SFXARCHIVE"));
}

bool IsDirectoryPath(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (::stat(encodeNativeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

unsigned fileAttributes(const QFileInfo& info) {
    if (!info.exists())
        return 0;
    unsigned attributes = 0;
    // Looks at the owner's permission bit, not at whether the current user may write. The bits add
    // up: a hidden folder its owner may write gives 2 + 16 = 18.
    if (!(info.permissions() & QFileDevice::WriteOwner))
        attributes |= AttrReadOnly;
    const QString name = info.fileName();
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        attributes |= AttrHidden;
    if (info.isDir())
        attributes |= AttrDirectory;
    return attributes;
}

unsigned fileAttributes(const QString& path) {
    return fileAttributes(QFileInfo(path));
}

} // namespace tarnwick
