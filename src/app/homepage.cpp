/*
 * Reads the address from the settings at each call; a missing or blank value falls back to the
 * built-in one.
 */
#include "app/homepage.h"

#include <QSettings>

namespace tarnwick {

QString homePageAddress() {
    const QSettings settings(QStringLiteral("Tarnwick"), QStringLiteral("Tarnwick"));
    const QString address = settings.value(QStringLiteral("About/HomePage")).toString().trimmed();
    return address.isEmpty() ? QString::fromLatin1(kDefaultHomePage) : address;
}

} // namespace tarnwick
