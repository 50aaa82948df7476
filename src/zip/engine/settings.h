#pragma once

// The copy of an instance's properties that one operation works with. Taken when the operation
// starts, so that writes made while it runs affect only the next one.

#include "zip/engine/zipengine.h"

#include <QByteArray>
#include <QStringList>

#include <limits>

namespace tarnwick::engine {

// A password copy that owns its bytes and overwrites them when it goes.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(const QString& text);
    ~SecretText() { wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    void assign(const QString& text);
    void copyFrom(const SecretText& other) {
        wipe();
        m_utf8 = QByteArray(other.m_utf8.constData(), other.m_utf8.size());
    }
    void wipe();
    bool isEmpty() const { return m_utf8.isEmpty(); }
    // NUL-terminated UTF-8 for libzip; valid while this object lives and is not reassigned.
    const char* c_str() const { return m_utf8.constData(); }
    bool equals(const SecretText& other) const { return m_utf8 == other.m_utf8; }

private:
    QByteArray m_utf8;
};

// Overwrites the characters of a string we own (the caller's deep copy) before it is released.
void wipeString(QString& text);

struct Settings {
    QString zipFilename;
    QStringList filesToProcess;
    QStringList filesToExclude;
    QString basePath;
    QString unzipToFolder;
    QString tempFolder;
    SecretText password;
    QString sfxModule;
    QString sfxDefaultFolder;
    QStringList sfxMessages; // 8 each
    QStringList sfxStrings;

    bool preservePaths = true;
    bool processSubfolders = true;
    bool useTempFile = true;
    bool zipOpenedFiles = true;
    bool skipIfExisting = false;
    bool skipIfNotExisting = false;
    bool skipIfOlderDate = false;
    bool skipIfOlderVersion = false;

    int compressionLevel = 6;
    int extraHeaders = 1;
    int spanMultipleDisks = 2;
    qint64 splitSize = 0;
    int requiredAttributes = 0;
    int excludedAttributes = 0;
    qint64 minSize = 0;
    qint64 maxSize = 0;
    QDateTime minDate;
    QDateTime maxDate;
    // The same as seconds since the epoch (no bound when invalid), converted once.
    qint64 minDateSecs = std::numeric_limits<qint64>::min();
    qint64 maxDateSecs = std::numeric_limits<qint64>::max();

    bool anySkipFlag() const {
        return skipIfExisting || skipIfNotExisting || skipIfOlderDate || skipIfOlderVersion;
    }
};

// Items of a queued list: one per line, blank lines dropped.
QStringList splitQueued(const QString& text);

// An item that names exactly one entry or one file or folder (QueueFileExact, QueueExclusionExact),
// as it stands in a queued list: a NUL, then the name with each line feed written as NUL 'n' and
// each carriage return as NUL 'r', so the list stays one item per line. No name holds a NUL (file
// systems, command lines and entry names cannot), so no typed mask can look like one.
QString exactItem(const QString& name);
// True when `item` is such an item; `name` then gets the name it stands for.
bool exactItemName(const QString& item, QString& name);

} // namespace tarnwick::engine
