#include "app/associations.h"

#include "platform/errors.h"
#include "platform/registry.h"

namespace tarnwick {

void AssociateFileType(const QString& extension, const QString& typeName, const QString& description,
                       const QString& iconSource, const QString& programPath) {
    QString ext = extension;
    // Removes every dot, not just a leading one: ".zip" becomes "zip" and "tar.gz" becomes
    // "targz".
    ext.remove(QLatin1Char('.'));
    if (ext.isEmpty() || programPath.isEmpty())
        return;
    ext.prepend(QLatin1Char('.'));
    // With ".zip" and no type name the type becomes "zip_auto_file".
    const QString type = typeName.isEmpty() ? ext.mid(1) + QStringLiteral("_auto_file") : typeName;

    RegistryHive hive;
    auto write = [&hive](const QString& key, const QString& value) {
        QString error;
        if (!hive.createKey(RootKey::ClassesRoot, key, &error) ||
            !hive.setValue(RootKey::ClassesRoot, key, QString(), value, &error))
            throw Exception(error);
    };
    write(ext, type);
    write(type, description);
    if (!iconSource.isEmpty())
        write(type + QStringLiteral("\\DefaultIcon"), iconSource);
    write(type + QStringLiteral("\\shell\\open\\command"), programPath + QStringLiteral(" \"%1\""));
}

void associateArchiveTypes(const QString& programPath) {
    try {
        const QString& P = programPath;
        AssociateFileType(QStringLiteral(".zip"), QStringLiteral("ZIP Archive"), QStringLiteral("Archive"),
                          P + QStringLiteral(",0"), P);
        AssociateFileType(QStringLiteral(".rar"), QStringLiteral("RAR Archive"), QStringLiteral("Archive"),
                          P + QStringLiteral(",0"), P);
    } catch (...) {
    }
}

} // namespace tarnwick
