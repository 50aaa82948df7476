#pragma once

// Which entries of an archive the queued names select (Extract, RemoveQueued, TestArchive,
// ListArchive). A name without wildcard equal to an entry's full name selects only that entry:
// deleting b.txt never deletes docs/b.txt. An exact item (QueueFileExact) selects the entry of
// exactly its full name and nothing else, even when it holds "*" or "?": the names of the
// archive view are no masks.

#include <QHash>
#include <QStringList>

#include <vector>

namespace tarnwick::engine {

class ArchiveMatcher {
public:
    // `names`: the entries' full names with "/" separators, folders ending with "/".
    explicit ArchiveMatcher(const QStringList& names);
    // Per entry: selected by `items` and not by `exclusions`.
    std::vector<bool> select(const QStringList& items, const QStringList& exclusions,
                             bool processSubfolders) const;

private:
    void mark(const QString& item, bool processSubfolders, bool exclusion, std::vector<bool>& hits) const;
    void markExact(const QString& name, std::vector<bool>& hits) const;
    void markWildcard(const QString& folder, const QString& mask, bool anyDepth,
                      std::vector<bool>& hits) const;

    // The name indexes, made on the first name without wildcard (listing everything needs none).
    void index() const;

    QStringList m_names;
    mutable bool m_indexed = false;
    mutable QHash<QString, std::vector<int>> m_full;      // full name as it is
    mutable QHash<QString, std::vector<int>> m_exact;     // full name without trailing "/"
    mutable QHash<QString, std::vector<int>> m_folded;    // the same, case-folded
    mutable QHash<QString, std::vector<int>> m_fileNames; // last component, case-folded
};

} // namespace tarnwick::engine
