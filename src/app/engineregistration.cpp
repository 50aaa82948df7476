#include "app/engineregistration.h"

#include "platform/library.h"
#include "platform/prompts.h"

#include <cstdint>

#include <QCoreApplication>

namespace tarnwick {

bool registerEngineLibrary(const QString& libraryName) {
    SharedLibrary library;
    if (!library.load(libraryName)) {
        prompts().error(QCoreApplication::translate("Registration", "Cannot load library 'XceedZip.Dll'."));
        return false;
    }
    // HRESULT DllRegisterServer(void): a negative result is a failure code.
    using RegisterServer = int32_t (*)();
    auto registerServer = library.function<RegisterServer>("DllRegisterServer");
    bool ok = false;
    if (!registerServer) {
        prompts().error(QCoreApplication::translate("Registration",
                                                    "Library does not export function DllRegisterServer."));
    } else if (const int32_t result = registerServer(); result != 0) {
        prompts().error(QCoreApplication::translate("Registration", "DllRegisterServer returned error 0x") +
                        QStringLiteral("%1").arg(uint32_t(result), 8, 16, QLatin1Char('0')).toUpper());
    } else {
        ok = true;
    }
    library.unload();
    return ok;
}

} // namespace tarnwick
