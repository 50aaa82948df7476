/*
 * Matches queued names against masks and prepares path text for that. A caller first turns
 * separators into `/` and takes the last component, since the matcher gives `/` no special
 * meaning.
 */
#include "zip/engine/wildcard.h"

namespace tarnwick::engine {

bool hasWildcard(const QString& text) {
    return text.contains(u'*') || text.contains(u'?');
}

QString normalizeSeparators(const QString& text) {
    QString out = text;
    out.replace(u'\\', u'/');
    return out;
}

QString fileNamePart(const QString& path) {
    QString p = path;
    while (p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

namespace {
// Iterative matcher with backtracking on the last `*`.
bool matchFrom(const QString& mask, const QString& name) {
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            // On a mismatch the last `*` takes one more character and matching resumes just after
            // it. With `*.txt` and `a.b.txt`, the dot at 1 fits but `b` fails against `t`, so the
            // star grows until it covers `a.b`.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}
} // namespace

bool wildcardMatch(const QString& mask, const QString& name) {
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    return matchFrom(mask, name);
}

} // namespace tarnwick::engine
