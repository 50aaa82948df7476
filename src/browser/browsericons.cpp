/*
 * Supplies the row pictures by index. A request is checked for range first, then goes to the
 * installed source if there is one, and otherwise to the desktop theme with the style's standard
 * picture as fallback. Nothing is cached here, so a source set later applies from the next request
 * on.
 */
#include "browser/browsericons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace tarnwick {
namespace {

std::function<QIcon(int)>& iconSource() {
    // Created on first use and handed out by reference, so that setBrowserIconSource can assign to
    // the same object browserIcon reads.
    static std::function<QIcon(int)> source;
    return source;
}

QIcon themed(const char* name, QStyle::StandardPixmap fallback) {
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull())
        return icon;
    return QApplication::style() ? QApplication::style()->standardIcon(fallback) : QIcon();
}

// A hidden folder looks like a folder, only paler, as desktops show dot-folders.
QIcon faded(const QIcon& icon) {
    QPixmap source = icon.pixmap(16, 16);
    // There is nothing to paint without a pixmap, so the icon goes back unchanged.
    if (source.isNull())
        return icon;
    QPixmap pale(source.size());
    pale.fill(Qt::transparent);
    QPainter painter(&pale);
    painter.setOpacity(0.45);
    painter.drawPixmap(0, 0, source);
    // Painting must be finished before the pixmap is shared with the icon.
    painter.end();
    return QIcon(pale);
}

QIcon themeIcon(int index) {
    switch (index) {
    case IconFile:
        return themed("text-x-generic", QStyle::SP_FileIcon);
    case IconHiddenFolder:
        return faded(themed("folder", QStyle::SP_DirIcon));
    case IconFolder:
        return themed("folder", QStyle::SP_DirIcon);
    case IconNetworkDrive:
        return themed("folder-remote", QStyle::SP_DriveNetIcon);
    case IconFixedDrive:
        return themed("drive-harddisk", QStyle::SP_DriveHDIcon);
    case IconCdRomDrive:
        return themed("media-optical", QStyle::SP_DriveCDIcon);
    case IconRemovableDrive:
        return themed("drive-removable-media", QStyle::SP_DriveFDIcon);
    case IconProgram:
        return themed("application-x-executable", QStyle::SP_ComputerIcon);
    default:
        return QIcon();
    }
}

} // namespace

QIcon browserIcon(int index) {
    if (index < IconFile || index > IconProgram)
        return QIcon();
    // The source sees indexes 0 to 7 alone, and an empty icon from it is returned as it is,
    // without trying the theme.
    if (iconSource())
        return iconSource()(index);
    return themeIcon(index);
}

void setBrowserIconSource(std::function<QIcon(int)> source) {
    iconSource() = std::move(source);
}

} // namespace tarnwick
