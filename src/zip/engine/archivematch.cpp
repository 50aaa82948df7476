/*
 * Turns lists of item names into one flag per archive entry, at the same position as the entry's
 * name in the constructor's list. select runs mark over the items and again over the exclusions,
 * then combines the two results. mark sends an item down one of three routes: exact name, mask or
 * plain name. Masks scan the whole name list, while the other two look names up in hash tables
 * that index fills on first use.
 */
#include "zip/engine/archivematch.h"

#include "zip/engine/settings.h"
#include "zip/engine/wildcard.h"

namespace tarnwick::engine {

namespace {
QString withoutTrailingSlash(QString name) {
    while (name.endsWith(u'/'))
        name.chop(1);
    return name;
}
} // namespace

ArchiveMatcher::ArchiveMatcher(const QStringList& names) : m_names(names) {}

void ArchiveMatcher::index() const {
    if (m_indexed)
        return;
    m_indexed = true;
    for (int i = 0; i < m_names.size(); ++i) {
        const QString bare = withoutTrailingSlash(m_names[i]);
        // Each key holds a list of positions, so entries with duplicate names are all selected
        // together.
        m_full[m_names[i]].push_back(i);
        m_exact[bare].push_back(i);
        m_folded[bare.toCaseFolded()].push_back(i);
        m_fileNames[fileNamePart(bare).toCaseFolded()].push_back(i);
    }
}

std::vector<bool> ArchiveMatcher::select(const QStringList& items, const QStringList& exclusions,
                                         bool processSubfolders) const {
    std::vector<bool> chosen(size_t(m_names.size()), false);
    for (const QString& item : items)
        mark(item, processSubfolders, false, chosen);
    if (!exclusions.isEmpty()) {
        // Exclusions need their own vector because mark only ever sets flags, so an exclusion wins
        // whatever the order of the items.
        std::vector<bool> excluded(size_t(m_names.size()), false);
        for (const QString& item : exclusions)
            mark(item, processSubfolders, true, excluded);
        for (size_t i = 0; i < chosen.size(); ++i)
            chosen[i] = chosen[i] && !excluded[i];
    }
    return chosen;
}

void ArchiveMatcher::markWildcard(const QString& folder, const QString& mask, bool anyDepth,
                                  std::vector<bool>& hits) const {
    const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
    for (int i = 0; i < m_names.size(); ++i) {
        const QString& name = m_names[i];
        // The prefix ends in "/", so folder "doc" does not take in "docs/a.txt". The folder part
        // is compared literally, ignoring case; a "*" in it is not expanded.
        if (!prefix.isEmpty() && !name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = withoutTrailingSlash(name.mid(prefix.size()));
        // The folder's own entry leaves nothing after the prefix and is not matched by a mask
        // inside it.
        if (rest.isEmpty())
            continue;
        // With folder "docs", "docs/sub/" leaves "sub" and can match, but "docs/sub/a.txt" is
        // passed over.
        if (!anyDepth && rest.contains(u'/'))
            continue;
        if (wildcardMatch(mask, fileNamePart(rest)))
            hits[size_t(i)] = true;
    }
}

void ArchiveMatcher::markExact(const QString& name, std::vector<bool>& hits) const {
    index();
    auto it = m_full.constFind(name);
    // A folder may be named without its trailing "/".
    if (it == m_full.constEnd() && !name.endsWith(u'/'))
        it = m_full.constFind(name + u'/');
    if (it == m_full.constEnd())
        return;
    for (int i : *it)
        hits[size_t(i)] = true;
}

void ArchiveMatcher::mark(const QString& rawItem, bool processSubfolders, bool exclusion,
                          std::vector<bool>& hits) const {
    QString exact;
    if (exactItemName(rawItem, exact)) {
        // Entry names are read with "\" as "/", so the same holds for a name given for one.
        markExact(normalizeSeparators(exact), hits);
        return;
    }
    QString item = normalizeSeparators(rawItem);
    if (item == QLatin1String("*") || item == QLatin1String("*.*")) {
        // This takes nested entries too, even when processSubfolders is false.
        std::fill(hits.begin(), hits.end(), true);
        return;
    }
    const qsizetype slash = item.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : item.left(slash);
    const QString last = slash < 0 ? item : item.mid(slash + 1);
    if (hasWildcard(last)) {
        // Without folder part the mask looks at file names: in every folder when recursing (and
        // always for an exclusion), at the top level otherwise.
        const bool anyDepth = processSubfolders || (exclusion && folder.isEmpty());
        markWildcard(folder, last, anyDepth, hits);
        return;
    }
    const QString bare = withoutTrailingSlash(item);
    if (bare.isEmpty())
        return;
    index();
    auto markAll = [&](const std::vector<int>& indexes) {
        for (int i : indexes)
            hits[size_t(i)] = true;
    };
    // Lookups go from strictest to loosest and stop at the first hit. A folder name marks the
    // folder's own entry, not its contents.
    if (auto it = m_exact.constFind(bare); it != m_exact.constEnd()) {
        markAll(*it);
        return;
    }
    // With entries "A.txt" and "a.txt", "a.TXT" selects both.
    if (auto it = m_folded.constFind(bare.toCaseFolded()); it != m_folded.constEnd()) {
        markAll(*it);
        return;
    }
    if (!bare.contains(u'/') && (processSubfolders || exclusion)) {
        if (auto it = m_fileNames.constFind(bare.toCaseFolded()); it != m_fileNames.constEnd())
            markAll(*it);
    }
}

} // namespace tarnwick::engine
