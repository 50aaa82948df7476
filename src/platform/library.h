#pragma once

// Loading a shared library at run time and finding its exported functions.

#include <QString>

namespace tarnwick {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads `fileName`: exactly that file when it holds a "/", else through the system's library
    // search. Any library loaded before is unloaded first. False with error() set on failure.
    bool load(const QString& fileName);
    // The address of the exported symbol, or nullptr with error() set.
    void* symbol(const char* name);
    template <typename F> F function(const char* name) { return reinterpret_cast<F>(symbol(name)); }
    void unload();

    bool isLoaded() const { return m_handle != nullptr; }
    const QString& error() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace tarnwick
