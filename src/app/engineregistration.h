#pragma once

#include <QString>

namespace tarnwick {

// Registers a self-registering engine library with the system: loads `libraryName` (by the system's
// library search unless it holds a "/"), calls its DllRegisterServer export and unloads it. Each
// failure is reported once in the error box:
//   "Cannot load library 'XceedZip.Dll'."
//   "Library does not export function DllRegisterServer."
//   "DllRegisterServer returned error 0x" + the result as 8 upper-case hexadecimal digits.
// Start-up goes on whatever happened. Returns true when the registration succeeded.
//
// Tarnwick's engine is linked into the program, so start-up has nothing to register; this is the
// path a loadable engine would take.
bool registerEngineLibrary(const QString& libraryName);

} // namespace tarnwick
