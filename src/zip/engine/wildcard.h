#pragma once

// Wildcards of queued names: `*` and `?` in the last component only, matched case-insensitively;
// `*.*` matches every name, dotless ones too. `\` and `/` are the same separator.

#include <QString>

namespace tarnwick::engine {

bool hasWildcard(const QString& text);
bool wildcardMatch(const QString& mask, const QString& name);
// `\` turned into `/`.
QString normalizeSeparators(const QString& text);
// The part after the last `/` (a trailing `/` of a folder name ignored).
QString fileNamePart(const QString& path);

} // namespace tarnwick::engine
