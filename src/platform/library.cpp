/*
 * Owns one dlopen handle at a time; addresses from symbol() must not be used after unload() or
 * another load().
 */
#include "platform/library.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

namespace tarnwick {

SharedLibrary::~SharedLibrary() {
    unload();
}

bool SharedLibrary::load(const QString& fileName) {
    unload();
    m_error.clear();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    m_handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = why ? QString::fromLocal8Bit(why)
                      : QCoreApplication::translate("Library", "Cannot load %1").arg(fileName);
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name) {
    if (!m_handle) {
        m_error = QCoreApplication::translate("Library", "No library is loaded.");
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    // A success leaves m_error as it was, so error() tells something only after a failure.
    if (!address) {
        const char* why = ::dlerror();
        m_error = why ? QString::fromLocal8Bit(why)
                      : QCoreApplication::translate("Library", "%1 not found").arg(QLatin1String(name));
    }
    return address;
}

void SharedLibrary::unload() {
    if (m_handle)
        ::dlclose(m_handle);
    // Cleared so that a second unload(), as from the destructor, does nothing.
    m_handle = nullptr;
}

} // namespace tarnwick
