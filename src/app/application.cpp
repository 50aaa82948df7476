/*
 * Reads the display variables and sets Qt's platform variable through the environment; a variable
 * set to nothing counts as missing.
 */
#include "app/application.h"

#include <QtGlobal>

namespace tarnwick {

bool hasNoDisplay() {
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void selectPlatformForEnvironment() {
    if (hasNoDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tarnwick
