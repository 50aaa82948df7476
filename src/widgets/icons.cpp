/*
 * Supplies the window's icons by number or by enum value, building each on first request and
 * keeping it in a cache. rowPicture and barPicture map a list number to a Picture and pass it to
 * picture(), which registers the resources, consults the cache and then builds the icon. The
 * application icon is gathered from the PNG files in the resources, while the others pair a theme
 * name with an SVG file as the fallback.
 */
#include "widgets/icons.h"

#include <QDir>
#include <QHash>

// Stays outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace tarnwick {

namespace {

struct PictureSource {
    const char* themeName; // nullptr: no fitting theme icon
    const char* file;      // below :/tarnwick/icons, without ".svg"
};

PictureSource sourceOf(Picture which) {
    switch (which) {
    case Picture::File:
        return {"text-x-generic", "file"};
    case Picture::HiddenFolder:
        return {nullptr, "folder-hidden"};
    case Picture::Folder:
        return {"folder", "folder"};
    case Picture::NetworkDrive:
        return {"network-server", "drive-network"};
    case Picture::FixedDrive:
        return {"drive-harddisk", "drive-harddisk"};
    case Picture::CdromDrive:
        return {"drive-optical", "drive-optical"};
    case Picture::RemovableDrive:
        return {"drive-removable-media", "drive-removable"};
    case Picture::Program:
        return {"application-x-executable", "program"};
    case Picture::Extract:
        return {"archive-extract", "extract"};
    case Picture::Add:
        return {"archive-insert", "add"};
    case Picture::Calculate:
        return {"accessories-calculator", "calculate"};
    case Picture::Delete:
        return {"edit-delete", "delete"};
    case Picture::Repair:
        return {nullptr, "repair"};
    case Picture::NewArchive:
        return {"document-new", "new"};
    case Picture::SfxExtractor:
        return {nullptr, "sfx"};
    case Picture::ViewFile:
        return {"document-preview", "view"};
    case Picture::Abort:
        return {"process-stop", "abort"};
    case Picture::Application:
        return {nullptr, nullptr}; // applicationIcon()
    }
    // Reached only by a value outside the enum, which gets the plain file picture.
    return {nullptr, "file"};
}

// The program's icon at every size it was rendered at, each an exact picture, so that the task bar,
// the window switcher and the title bar each get one drawn for their size instead of a scaled one.
QIcon applicationIcon() {
    QIcon icon;
    const QDir folder(QStringLiteral(":/tarnwick/appicon"));
    const QString prefix = QStringLiteral("tarnwick-");
    for (const QString& name : folder.entryList({prefix + QStringLiteral("*.png")}, QDir::Files)) {
        // For "tarnwick-48.png", removing the prefix and the last four characters leaves "48".
        // Text that is not a number gives 0, and the file is skipped.
        const int size = name.mid(prefix.size()).chopped(4).toInt();
        if (size > 0)
            icon.addFile(folder.filePath(name), QSize(size, size));
    }
    return icon;
}

} // namespace

QIcon picture(Picture which) {
    // A static initialiser runs once, so the resources are registered on the first call, before
    // any ":/tarnwick" path is read.
    static bool initialised = (initIconResources(), true);
    Q_UNUSED(initialised);
    static QHash<int, QIcon> cache;
    if (auto it = cache.constFind(int(which)); it != cache.constEnd())
        return *it;
    // Handled before sourceOf, whose entry for this value holds no file name to build a path from.
    if (which == Picture::Application) {
        const QIcon icon = applicationIcon();
        cache.insert(int(which), icon);
        return icon;
    }
    const PictureSource source = sourceOf(which);
    const QIcon own(QStringLiteral(":/tarnwick/icons/%1.svg").arg(QLatin1String(source.file)));
    // The second argument is what fromTheme returns when the theme lacks the icon.
    const QIcon icon = source.themeName ? QIcon::fromTheme(QLatin1String(source.themeName), own) : own;
    cache.insert(int(which), icon);
    return icon;
}

QIcon rowPicture(int index) {
    // Relies on the enum's order: 2 gives Folder and 7 gives Program, so a new enumerator among
    // these would shift the numbers.
    return index >= 0 && index <= 7 ? picture(Picture(int(Picture::File) + index)) : picture(Picture::File);
}

QIcon barPicture(int index) {
    // Counts from Extract, so 0 gives Extract and 8 gives Abort; other numbers fall back to the
    // file picture.
    return index >= 0 && index <= 8 ? picture(Picture(int(Picture::Extract) + index))
                                    : picture(Picture::File);
}

} // namespace tarnwick
