/*
 * Turns SettingsValues into the text of the settings file and back, and chooses, reads and
 * replaces that file. Reading runs from readPath() through readSettingsFile(), which caps the
 * size, to parseSettingsFile(), where a LineReader hands out the lines in order. Writing runs from
 * writePath() through writeSettingsFile() to formatSettingsFile(). Formatter and parser agree only
 * by listing the fields in the same order, so a change in one needs the same change in the other.
 */
#include "settings/settingsfile.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace tarnwick {

namespace {

// Only the first twelve lines matter; a stray huge file is not read whole.
constexpr qint64 kReadLimit = 64 * 1024;

QByteArray flag(bool checked) {
    return checked ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

// Hands out lines strictly in order, with no way back, so the order of the calls in
// parseSettingsFile() decides which setting a line belongs to.
class LineReader {
public:
    // The content "1\r\n0\r\n" splits into "1\r", "0\r" and an empty piece, which is dropped.
    // Empty content leaves no lines at all.
    explicit LineReader(const QByteArray& content) : m_lines(content.split('\n')) {
        // A final line end does not open another line.
        if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
            m_lines.removeLast();
    }
    // The next line without its line end; empty past the end of the file.
    QByteArray next() {
        if (m_index >= m_lines.size())
            return {};
        QByteArray line = m_lines.at(m_index++);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }
    // Compares the whole line, so "1 " and "01" count as unchecked, as does a line past the end.
    bool nextChecked() { return next() == "1"; }

private:
    QList<QByteArray> m_lines;
    qsizetype m_index = 0;
};

// Line 8 as a signed decimal integer of 32 bits: leading blanks, an optional sign, digits and
// nothing after them. nullopt for anything else, an empty line and values out of range included.
std::optional<int> methodPosition(const QByteArray& line) {
    // Blanks here are spaces only. " +3" gives 3 and "-1" gives -1, which the caller clamps to 0;
    // "3 " and a lone "-" give nullopt.
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && line.at(i) == ' ')
        ++i;
    bool negative = false;
    if (i < n && (line.at(i) == '+' || line.at(i) == '-'))
        negative = line.at(i++) == '-';
    if (i == n)
        return std::nullopt;
    int64_t value = 0;
    for (; i < n; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // One more than the largest positive value is let through, because -2147483648 needs it.
        // Stopping here also keeps the 64-bit value from overflowing on a long row of digits.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    // Refuses +2147483648, which the loop let pass for the sake of its negative twin.
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// The empty name is refused first, since QDir would take it for the current folder.
bool canCreateFileIn(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Tried rather than judged from permission bits: read-only mounts and ACLs count too.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zipcfg-XXXXXX")));
    // The probe file is deleted again when `probe` goes out of scope.
    return probe.open();
}

// A folder that happens to bear the file's name does not count as a settings file.
bool isExistingFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

// The position in this list is the line number. Older date comes before not existing here, unlike
// on the dialog's page.
QByteArray formatSettingsFile(const SettingsValues& v) {
    const QList<QByteArray> lines = {
        flag(v.zipOpenedFiles),
        flag(v.useTempFile),
        flag(v.storePath),
        flag(v.storeNtAttributes),
        flag(v.storeUnicodeAttributes),
        flag(v.fileTimeStamp),
        flag(v.extraFileStamp),
        QByteArray::number(v.method),
        flag(v.skipIfExisting),
        flag(v.skipIfOlderDate),
        flag(v.skipIfNotExisting),
        flag(v.skipIfOlderVersion),
        v.temporaryFolder.toUtf8(),
    };
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + "\r\n";
    return out;
}

SettingsValues parseSettingsFile(const QByteArray& content, SettingsValues v) {
    LineReader in(content);
    v.zipOpenedFiles = in.nextChecked();
    v.useTempFile = in.nextChecked();
    v.storePath = in.nextChecked();
    v.storeNtAttributes = in.nextChecked();
    v.storeUnicodeAttributes = in.nextChecked();
    v.fileTimeStamp = in.nextChecked();
    v.extraFileStamp = in.nextChecked();

    const auto method = methodPosition(in.next());
    if (!method)
        return v;
    // A 12 in the file becomes 8, and -5 becomes 0.
    v.method = std::clamp(*method, kMethodMin, kMethodMax);

    v.skipIfExisting = in.nextChecked();
    v.skipIfOlderDate = in.nextChecked();
    v.skipIfNotExisting = in.nextChecked();
    v.skipIfOlderVersion = in.nextChecked();
    return v;
}

SettingsFileLocation::SettingsFileLocation(QString programFolder, QString userConfigFolder)
    : m_programFolder(std::move(programFolder)), m_userConfigFolder(std::move(userConfigFolder)) {}

SettingsFileLocation SettingsFileLocation::forThisProgram() {
    // Beside the program's other files in the user's configuration (the registry hive lives there too).
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The qualified name is needed: inside the class, plain programFolder() would mean the member
    // function. An empty configuration folder stays empty, as otherwise "/tarnwick" at the root
    // would be used.
    return SettingsFileLocation(tarnwick::programFolder(),
                                config.isEmpty() ? QString() : config + QStringLiteral("/tarnwick"));
}

QString SettingsFileLocation::programFilePath() const {
    if (m_programFolder.isEmpty())
        return {};
    return QDir(m_programFolder).filePath(QString::fromLatin1(kSettingsFileName));
}

QString SettingsFileLocation::userFilePath() const {
    if (m_userConfigFolder.isEmpty())
        return {};
    return QDir(m_userConfigFolder).filePath(QString::fromLatin1(kSettingsFileName));
}

// Creates and removes a probe file at each call, so the answer can change between calls when the
// folder's permissions do. It is empty when neither folder is usable.
QString SettingsFileLocation::writePath() const {
    return canCreateFileIn(m_programFolder) ? programFilePath() : userFilePath();
}

QString SettingsFileLocation::readPath() const {
    const QString preferred = writePath();
    // When the program folder takes no new files, `preferred` is the user's file and `other` the
    // program's, so settings beside a read-only program are still read.
    const QString other = preferred == programFilePath() ? userFilePath() : programFilePath();
    if (isExistingFile(preferred))
        return preferred;
    if (isExistingFile(other))
        return other;
    return {};
}

SettingsReadResult readSettingsFile(const QString& path, SettingsValues& values) {
    if (path.isEmpty() || !isExistingFile(path))
        return SettingsReadResult::NoFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        values = parseSettingsFile(QByteArray(), values);
        return SettingsReadResult::Unreadable;
    }
    values = parseSettingsFile(file.read(kReadLimit), values);
    return SettingsReadResult::Read;
}

// Returns at the first step that fails. QSaveFile writes to a temporary file beside the target,
// and only commit() puts it in place.
bool writeSettingsFile(const QString& path, const SettingsValues& values, QString* errorText) {
    const auto fail = [errorText](const QString& reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    if (path.isEmpty())
        return fail(QCoreApplication::translate("SettingsFile",
                                                "There is no folder where the settings may be written."));
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return fail(
            QCoreApplication::translate("SettingsFile", "The folder \"%1\" cannot be created.").arg(folder));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray content = formatSettingsFile(values);
    // Flushed here and checked: a failure of the last flush inside commit() would go unnoticed
    // and a cut-off file would replace the old one.
    if (file.write(content) != content.size() || !file.flush()) {
        // The reason is copied before the writing is cancelled, so that it describes the failed
        // write.
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace tarnwick
