#include "app/application.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace tarnwick {

bool hasNoDisplay() {
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool platformNeedsNoDisplay() {
    // The platform's name may be followed by its options ("offscreen:size=800x600").
    const QByteArray name = qgetenv("QT_QPA_PLATFORM").split(':').first().trimmed();
    return name == "offscreen" || name == "minimal";
}

void selectPlatformForEnvironment() {
    if (hasNoDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tarnwick
