// The registry hive file reader on a hostile file: a damaged file is refused and never overwritten; a
// readable one keeps every key and value it held through a change written back and read again.

#include "fuzzutil.h"

#include "platform/registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

using tarnwick::fuzz::fail;
using tarnwick::fuzz::Scratch;

// Path is kept exactly as the file spells it, so lookups before and after the change use the same
// spelling.
struct KeyRef {
    tarnwick::RootKey root;
    QString path;
};

// The keys the file names, found independently of the hive's own reader.
std::vector<KeyRef> keysNamed(const QByteArray& content) {
    std::vector<KeyRef> keys;
    const QJsonDocument doc = QJsonDocument::fromJson(content);
    // Wrong shapes end up as nothing rather than as errors: a document that does not parse or a
    // "keys" that is no array gives an empty list, and an item that is no object has an empty
    // root, which matches neither name below.
    for (const QJsonValue& kv : doc.object().value(QStringLiteral("keys")).toArray()) {
        const QJsonObject o = kv.toObject();
        const QString root = o.value(QStringLiteral("root")).toString();
        const QString path = o.value(QStringLiteral("path")).toString();
        if (root == QLatin1String("HKEY_CLASSES_ROOT"))
            keys.push_back({tarnwick::RootKey::ClassesRoot, path});
        else if (root == QLatin1String("HKEY_CURRENT_USER"))
            keys.push_back({tarnwick::RootKey::CurrentUser, path});
    }
    return keys;
}

// What the hive holds for one key, as text.
QString describe(const tarnwick::RegistryHive& hive, const KeyRef& k) {
    // A key holding a=1 and b=2 reads "key|a=1|b=2", an absent one "none". The order of the names
    // is part of the text, so a reordering counts as a change too, and "?" shows a name that is
    // listed but has no value.
    QString out = hive.keyExists(k.root, k.path) ? QStringLiteral("key") : QStringLiteral("none");
    for (const QString& name : hive.valueNames(k.root, k.path))
        out += QLatin1Char('|') + name + QLatin1Char('=') + hive.value(k.root, k.path, name).value_or("?");
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick;
    static const Scratch scratch("registry.json");
    const Scratch::Inside inside(scratch);
    scratch.writeInput(data, size);
    const QString path = QString::fromStdString(scratch.input().string());
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString probeKey = QStringLiteral("Software\\Fuzz\\Probe");

    RegistryHive hive(path);
    if (!hive.loadError().isEmpty()) {
        // The change is attempted first and the file compared afterwards, so that a write made by
        // the refused call would show up.
        if (hive.createKey(RootKey::CurrentUser, probeKey) || readAll(path) != content)
            fail("a damaged hive was changed");
        return 0;
    }
    // Taken before the probe key is added. The texts stay in step with keys, so before[i] belongs
    // to keys[i].
    const std::vector<KeyRef> keys = keysNamed(content);
    QStringList before;
    for (const KeyRef& k : keys)
        before.append(describe(hive, k));

    if (!hive.createKey(RootKey::CurrentUser, probeKey) ||
        !hive.setValue(RootKey::CurrentUser, probeKey, QStringLiteral("Seen"), QStringLiteral("yes")))
        fail("cannot change a readable hive");

    // A second hive built from the same path shows what reached the file, not what the first one
    // holds in memory.
    const RegistryHive reread(path);
    if (!reread.loadError().isEmpty())
        fail("the hive written cannot be read back: " + reread.loadError().toStdString());
    // Written as "Seen" and asked for as "seen": value names must be found whatever their case.
    if (reread.value(RootKey::CurrentUser, probeKey, QStringLiteral("seen")) != QStringLiteral("yes"))
        fail("the value written is not read back");
    const QString probeFolded = probeKey.toCaseFolded();
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyRef& k = keys[i];
        // The input may itself name the probe key, which has rightly changed. Empty parts are
        // dropped and case is folded, so "software\\fuzz\Probe\" becomes "software\fuzz\probe" and
        // is skipped. The same path under the other root is still compared.
        QString folded = k.path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
        if (k.root == RootKey::CurrentUser && folded.toCaseFolded() == probeFolded)
            continue;
        const QString after = describe(reread, k);
        if (after != before[qsizetype(i)])
            fail("key " + k.path.toStdString() + " changed from " + before[qsizetype(i)].toStdString() +
                 " to " + after.toStdString());
    }
    return 0;
}
