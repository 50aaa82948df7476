/*
 * Keeps a small registry of keys and named text values in memory and stores it as one JSON file.
 * The constructor loads the file once; lookups then read memory, and each change edits memory
 * first and then has commit rewrite the whole file. A change whose write fails is undone, so
 * memory and file stay in step. m_keys finds a key by its case-folded full path, while m_order
 * remembers the order in which keys are written, and the two must hold the same set of keys.
 */
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace tarnwick {

namespace {
// A function-local static, so the override is ready even if it is set while other static objects
// are still being built.
QString& defaultPathOverride() {
    static QString path;
    return path;
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}
} // namespace

RegistryHive::RegistryHive(const QString& filePath)
    : m_filePath(filePath.isEmpty() ? defaultFilePath() : filePath) {
    load();
}

QString RegistryHive::defaultFilePath() {
    if (!defaultPathOverride().isEmpty())
        return defaultPathOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarnwick/registry.json");
}

void RegistryHive::setDefaultFilePath(const QString& filePath) {
    defaultPathOverride() = filePath;
}

QString RegistryHive::rootName(RootKey root) {
    return root == RootKey::ClassesRoot ? QStringLiteral("HKEY_CLASSES_ROOT")
                                        : QStringLiteral("HKEY_CURRENT_USER");
}

QStringList RegistryHive::splitPath(const QString& keyPath) {
    // Empty parts are dropped, so leading, trailing and doubled backslashes make no difference:
    // "\A\\B\" is the same key as "A\B".
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString RegistryHive::mapKey(RootKey root, const QStringList& parts) {
    QString key = rootName(root);
    for (const QString& p : parts)
        key += QLatin1Char('\\') + p;
    // Folding the case makes lookups ignore it, while Key::path keeps the spelling for the file.
    // Map keys should come from here only; one built by hand would miss its entry.
    return key.toCaseFolded();
}

const RegistryHive::Key* RegistryHive::findKey(RootKey root, const QString& keyPath) const {
    const auto it = m_keys.constFind(mapKey(root, splitPath(keyPath)));
    return it == m_keys.constEnd() ? nullptr : &it.value();
}

bool RegistryHive::refuseWhenDamaged(QString* error) const {
    // After a failed load the hive is empty in memory, and a write would replace the file on disk
    // with that emptiness. Each changing method therefore asks here first.
    if (m_loadError.isEmpty())
        return false;
    setError(error, m_loadError);
    return true;
}

bool RegistryHive::createKey(RootKey root, const QString& keyPath, QString* error) {
    if (refuseWhenDamaged(error))
        return false;
    const QStringList parts = splitPath(keyPath);
    // QMap shares its data until one side changes, so this snapshot costs little when it turns out
    // that nothing has to be added.
    const QMap<QString, Key> previous = m_keys;
    const QStringList previousOrder = m_order;
    bool changed = false;
    // Creates the missing ancestors too: "A\B\C" adds "A", "A\B" and "A\B\C" in that order. Keys
    // already there keep their values and their spelling.
    for (qsizetype i = 1; i <= parts.size(); ++i) {
        const QStringList head = parts.mid(0, i);
        const QString mk = mapKey(root, head);
        if (m_keys.contains(mk))
            continue;
        Key k;
        k.root = root;
        k.path = head.join(QLatin1Char('\\'));
        m_keys.insert(mk, k);
        m_order.append(mk);
        changed = true;
    }
    // Nothing new means success without touching the file.
    if (!changed)
        return true;
    if (commit(previous, error))
        return true;
    // commit puts back only m_keys, so the order list has to be restored by its caller.
    m_order = previousOrder;
    return false;
}

bool RegistryHive::keyExists(RootKey root, const QString& keyPath) const {
    // A root itself is never stored in the map, so an empty path is answered here instead of by a
    // lookup.
    return splitPath(keyPath).isEmpty() || findKey(root, keyPath) != nullptr;
}

bool RegistryHive::deleteKey(RootKey root, const QString& keyPath, QString* error) {
    if (refuseWhenDamaged(error))
        return false;
    const QStringList parts = splitPath(keyPath);
    const QString mk = mapKey(root, parts);
    // An empty path would name a whole root, which can't be deleted.
    if (parts.isEmpty() || !m_keys.contains(mk)) {
        setError(error, QCoreApplication::translate("Registry", "The registry key %1\\%2 does not exist.")
                            .arg(rootName(root), keyPath));
        return false;
    }
    const QMap<QString, Key> previous = m_keys;
    const QStringList previousOrder = m_order;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        // The added backslash limits the match to real subkeys: deleting "A\B" takes "A\B\C" with
        // it but leaves "A\BC".
        if (it.key() == mk || it.key().startsWith(mk + QLatin1Char('\\')))
            it = m_keys.erase(it);
        else
            ++it;
    }
    // Runs after the erasing, as it keeps just those entries that the map still holds; serialize
    // depends on the two agreeing.
    m_order.removeIf([this](const QString& k) { return !m_keys.contains(k); });
    if (commit(previous, error))
        return true;
    m_order = previousOrder;
    return false;
}

bool RegistryHive::setValue(RootKey root, const QString& keyPath, const QString& name, const QString& value,
                            QString* error) {
    if (refuseWhenDamaged(error))
        return false;
    const QString mk = mapKey(root, splitPath(keyPath));
    // The key must exist already; it is not created on the way.
    auto it = m_keys.find(mk);
    if (it == m_keys.end()) {
        setError(error, QCoreApplication::translate("Registry", "The registry key %1\\%2 does not exist.")
                            .arg(rootName(root), keyPath));
        return false;
    }
    const QMap<QString, Key> previous = m_keys;
    it = m_keys.find(mk); // the copy above detached the map
    bool found = false;
    for (Value& v : it->values) {
        if (v.name.toCaseFolded() == name.toCaseFolded()) {
            // Storing the value already there succeeds without rewriting the file. The comparison
            // is exact, so a change of letter case alone is written.
            if (v.value == value)
                return true;
            v.value = value;
            // An existing value keeps the spelling of its name, even when the caller writes it in
            // another case.
            found = true;
            break;
        }
    }
    if (!found)
        it->values.append({name, value});
    return commit(previous, error);
}

std::optional<QString> RegistryHive::value(RootKey root, const QString& keyPath, const QString& name) const {
    const Key* k = findKey(root, keyPath);
    if (!k)
        return std::nullopt;
    for (const Value& v : k->values)
        if (v.name.toCaseFolded() == name.toCaseFolded())
            return v.value;
    return std::nullopt;
}

bool RegistryHive::deleteValue(RootKey root, const QString& keyPath, const QString& name, QString* error) {
    if (refuseWhenDamaged(error))
        return false;
    const QString mk = mapKey(root, splitPath(keyPath));
    // Checking the value also proves that the key exists, so the m_keys[mk] below can't insert an
    // empty key that m_order doesn't know.
    if (!value(root, keyPath, name)) {
        setError(error, QCoreApplication::translate("Registry",
                                                    "The registry value \"%1\" of %2\\%3 does not exist.")
                            .arg(name, rootName(root), keyPath));
        return false;
    }
    const QMap<QString, Key> previous = m_keys;
    m_keys[mk].values.removeIf([&](const Value& v) { return v.name.toCaseFolded() == name.toCaseFolded(); });
    return commit(previous, error);
}

QStringList RegistryHive::valueNames(RootKey root, const QString& keyPath) const {
    QStringList names;
    if (const Key* k = findKey(root, keyPath))
        for (const Value& v : k->values)
            names.append(v.name);
    return names;
}

void RegistryHive::createKeyOrThrow(RootKey root, const QString& keyPath) {
    QString error;
    // The text that createKey puts in its error argument becomes the exception; as there, nothing
    // has changed in memory when it is thrown.
    if (!createKey(root, keyPath, &error))
        throw RegistryError(error);
}

void RegistryHive::setValueOrThrow(RootKey root, const QString& keyPath, const QString& name,
                                   const QString& value) {
    QString error;
    if (!setValue(root, keyPath, name, value, &error))
        throw RegistryError(error);
}

QByteArray RegistryHive::serialize() const {
    QJsonArray keys;
    // Follows m_order rather than the map, so the file keeps the order of creation instead of
    // being sorted by folded path.
    for (const QString& mk : m_order) {
        const Key& k = m_keys[mk];
        QJsonArray values;
        for (const Value& v : k.values)
            values.append(QJsonObject{{"name", v.name}, {"value", v.value}});
        keys.append(QJsonObject{{"root", rootName(k.root)}, {"path", k.path}, {"values", values}});
    }
    return QJsonDocument(QJsonObject{{"format", 1}, {"keys", keys}}).toJson(QJsonDocument::Indented);
}

// Expects the change to be made in m_keys already and `previous` to be the map from before it,
// which is put back on failure.
bool RegistryHive::commit(const QMap<QString, Key>& previous, QString* error) {
    const QByteArray data = serialize();
    const QString folder = QFileInfo(m_filePath).absolutePath();
    QString failure;
    if (!QDir().mkpath(folder)) {
        failure = QCoreApplication::translate("Registry", "Cannot create the folder %1.").arg(folder);
    } else {
        // QSaveFile writes to a temporary file and replaces the real one only in its commit(), so
        // a write that fails halfway leaves the old registry file as it was.
        QSaveFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly)) {
            failure = file.errorString();
        } else if (m_failNextWrite) {
            // The flag works once: it is cleared before the simulated failure, so the next commit
            // writes normally. Half the data is written and then discarded, which takes the same
            // way out as a real short write.
            m_failNextWrite = false;
            file.write(data.left(data.size() / 2));
            file.cancelWriting();
            failure = QCoreApplication::translate("Registry", "No space left on device");
        } else if (file.write(data) != data.size()) {
            failure = file.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            failure = file.errorString();
        }
    }
    if (failure.isEmpty())
        return true;
    m_keys = previous;
    setError(error, QCoreApplication::translate("Registry", "Cannot write the registry file %1: %2")
                        .arg(m_filePath, failure));
    return false;
}

void RegistryHive::load() {
    QFile file(m_filePath);
    // A missing file is no error: the hive starts empty, and the first successful commit creates
    // the file and its folder.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = QCoreApplication::translate("Registry", "Cannot read the registry file %1: %2")
                          .arg(m_filePath, file.errorString());
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Also true of an empty file or one whose top level is an array. The message kept here is what
    // later changes are refused with.
    if (!doc.isObject()) {
        m_loadError = QCoreApplication::translate("Registry", "The registry file %1 is damaged: %2")
                          .arg(m_filePath, parseError.errorString());
        return;
    }
    for (const QJsonValue& kv : doc.object().value(QStringLiteral("keys")).toArray()) {
        const QJsonObject o = kv.toObject();
        const QString rootText = o.value(QStringLiteral("root")).toString();
        Key k;
        if (rootText == rootName(RootKey::ClassesRoot))
            k.root = RootKey::ClassesRoot;
        else if (rootText == rootName(RootKey::CurrentUser))
            k.root = RootKey::CurrentUser;
        else
            continue;
        const QStringList parts = splitPath(o.value(QStringLiteral("path")).toString());
        if (parts.isEmpty())
            continue;
        // Joined again from the split parts, so stray backslashes in the file don't reach the
        // stored path.
        k.path = parts.join(QLatin1Char('\\'));
        for (const QJsonValue& vv : o.value(QStringLiteral("values")).toArray()) {
            const QJsonObject v = vv.toObject();
            k.values.append(
                {v.value(QStringLiteral("name")).toString(), v.value(QStringLiteral("value")).toString()});
        }
        const QString mk = mapKey(k.root, parts);
        // Two entries whose paths differ only in case share one map key. The later one replaces
        // the values, and the position of the first is kept, so m_order holds no duplicate.
        if (!m_keys.contains(mk))
            m_order.append(mk);
        m_keys.insert(mk, k);
    }
}

} // namespace tarnwick
