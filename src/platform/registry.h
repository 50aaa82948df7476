#pragma once

// A small registry hive of our own: keys under HKEY_CLASSES_ROOT and HKEY_CURRENT_USER, each with a
// default value and named text values. Key paths use "\" like the Windows registry ("Software\Tarnwick",
// leading and doubled separators are ignored); key and value names compare case-insensitively and keep
// the case they were first written with.
//
// The hive lives in one file, by default "<user config folder>/tarnwick/registry.json":
//
//   { "format": 1,
//     "keys": [ { "root": "HKEY_CLASSES_ROOT", "path": ".zip",
//                 "values": [ { "name": "", "value": "ZIP Archive" } ] } ] }
//
// A value named "" is the key's default value. Every change is written at once and atomically (a new
// file, then a rename), so a failed write leaves the previous file as it was; the change is then undone
// in memory too and the failure is reported.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tarnwick {

enum class RootKey { ClassesRoot, CurrentUser };

// The error of a failed registry operation, for callers that let failures rise.
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

class RegistryHive {
public:
    // The hive stored in `filePath`; empty: defaultFilePath(). A missing file is an empty hive.
    explicit RegistryHive(const QString& filePath = QString());

    // "<user config folder>/tarnwick/registry.json", or what setDefaultFilePath chose.
    static QString defaultFilePath();
    // Points every hive made without a path at `filePath` (tests); empty restores the normal place.
    static void setDefaultFilePath(const QString& filePath);

    const QString& filePath() const { return m_filePath; }
    // Why the file could not be read; empty when it was read or did not exist. While it is set,
    // changes are refused so that a damaged hive is never overwritten.
    const QString& loadError() const { return m_loadError; }

    // Creates the key and the keys on its way (existing ones are kept). False with `error` on failure.
    bool createKey(RootKey root, const QString& keyPath, QString* error = nullptr);
    bool keyExists(RootKey root, const QString& keyPath) const;
    // Deletes the key with its values and subkeys.
    bool deleteKey(RootKey root, const QString& keyPath, QString* error = nullptr);

    // Sets a value of an existing key (name "" = the default value).
    bool setValue(RootKey root, const QString& keyPath, const QString& name, const QString& value,
                  QString* error = nullptr);
    // The value, or nullopt when the key or the value does not exist.
    std::optional<QString> value(RootKey root, const QString& keyPath, const QString& name) const;
    bool deleteValue(RootKey root, const QString& keyPath, const QString& name, QString* error = nullptr);
    // The value names of a key in the order they were first written; empty when the key is missing.
    QStringList valueNames(RootKey root, const QString& keyPath) const;

    // Throwing forms, for callers that let a failure rise to their caller.
    void createKeyOrThrow(RootKey root, const QString& keyPath);
    void setValueOrThrow(RootKey root, const QString& keyPath, const QString& name, const QString& value);

    // Tests: makes the next write stop halfway and fail, as a full disk would.
    void failNextWriteForTesting() { m_failNextWrite = true; }

    // "HKEY_CLASSES_ROOT" or "HKEY_CURRENT_USER".
    static QString rootName(RootKey root);

private:
    struct Value {
        QString name;
        QString value;
    };
    struct Key {
        RootKey root = RootKey::ClassesRoot;
        QString path; // as first written, normalised separators
        QList<Value> values;
    };

    static QStringList splitPath(const QString& keyPath);
    static QString mapKey(RootKey root, const QStringList& parts);
    const Key* findKey(RootKey root, const QString& keyPath) const;
    bool commit(const QMap<QString, Key>& previous, QString* error);
    bool refuseWhenDamaged(QString* error) const;
    void load();
    QByteArray serialize() const;

    QString m_filePath;
    QString m_loadError;
    QMap<QString, Key> m_keys; // by lower-cased "ROOT\path"
    QStringList m_order;       // keys in the order they were created, for a stable file
    bool m_failNextWrite = false;
};

} // namespace tarnwick
