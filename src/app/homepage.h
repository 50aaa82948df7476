#pragma once

#include <QString>

namespace tarnwick {

// The product's home page, shown in the About box and opened by "WWW HomePage...". The setting
// "About/HomePage" of the program's QSettings overrides the built-in address.
QString homePageAddress();

inline constexpr const char* kDefaultHomePage = "https://tarnwick.example.org/";

} // namespace tarnwick
