#pragma once

#include <QString>

#include <map>
#include <string>

namespace tarnwick::test {

// What a folder holds, without following links: relative path -> "F" + bytes, "L" + target, or "D".
std::map<std::string, std::string> snapshot(const QString& dir);

} // namespace tarnwick::test
