/*
 * Turns an exception escaping a handler into an error box and a false result, or drops it.
 */
#include "platform/guarded.h"

#include "platform/errors.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QString>

#include <exception>

namespace tarnwick {

bool runGuarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const Exception& e) {
        // Must be caught ahead of its base std::exception, which would otherwise take it and use
        // what().
        prompts().error(e.message());
    } catch (const std::exception& e) {
        prompts().error(QString::fromUtf8(e.what()));
    } catch (...) {
        prompts().error(QCoreApplication::translate("Errors", "An unexpected error occurred."));
    }
    return false;
}

void runSilenced(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
    }
}

} // namespace tarnwick
