/*
 * Loads a library, calls one exported function in it and unloads it again, with one message box
 * for whichever step fails.
 */
#include "app/engineregistration.h"

#include "platform/library.h"
#include "platform/prompts.h"

#include <cstdint>

namespace tarnwick {

bool registerEngineLibrary(const QString& libraryName) {
    SharedLibrary library;
    if (!library.load(libraryName)) {
        prompts().error(QStringLiteral("Cannot load library 'XceedZip.Dll'."));
        return false;
    }
    // HRESULT DllRegisterServer(void): a negative result is a failure code.
    using RegisterServer = int32_t (*)();
    auto registerServer = library.function<RegisterServer>("DllRegisterServer");
    bool ok = false;
    if (!registerServer) {
        prompts().error(QStringLiteral("Library does not export function DllRegisterServer."));
    } else if (const int32_t result = registerServer(); result != 0) {
        // The cast keeps a negative code's bit pattern: -2147467259 prints as 80004005. Only the
        // digits are upper-cased, so the "0x" stays as written.
        prompts().error(QStringLiteral("DllRegisterServer returned error 0x") +
                        QStringLiteral("%1").arg(uint32_t(result), 8, 16, QLatin1Char('0')).toUpper());
    } else {
        ok = true;
    }
    // Reached on each path after a successful load; registerServer must not be called beyond this
    // point.
    library.unload();
    return ok;
}

} // namespace tarnwick
