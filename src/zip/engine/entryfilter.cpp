/*
 * Decides which archive entries an operation works on, by reading them all, matching their names
 * and testing their properties.
 */
#include "zip/engine/entryfilter.h"

#include "zip/engine/archivematch.h"

namespace tarnwick::engine {

bool entryPassesFilters(const Settings& s, const EntryInfo& e) {
    if (e.attributes & s.excludedAttributes)
        return false;
    // Folders skip the remaining tests; only excluded attributes can drop them.
    if (e.isFolder)
        return true;
    if ((e.attributes & s.requiredAttributes) != s.requiredAttributes)
        return false;
    if (s.minSize > 0 && e.size < s.minSize)
        return false;
    if (s.maxSize > 0 && e.size > s.maxSize)
        return false;
    if (e.modified < s.minDateSecs || e.modified > s.maxDateSecs)
        return false;
    return true;
}

bool readAllEntries(zip_t* za, std::vector<EntryInfo>& entries) {
    const zip_int64_t n = zip_get_num_entries(za, 0);
    entries.clear();
    entries.reserve(size_t(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = 0; i < n; ++i) {
        EntryInfo e;
        // On failure `entries` keeps those read so far, so callers must look at the return value
        // first.
        if (!readEntry(za, zip_uint64_t(i), e))
            return false;
        entries.push_back(std::move(e));
    }
    return true;
}

// The indexes come out ascending and fit only this list. The property filters are not applied
// here; entryPassesFilters() is a separate step.
std::vector<size_t> selectEntries(const Settings& s, const std::vector<EntryInfo>& entries) {
    QStringList names;
    names.reserve(qsizetype(entries.size()));
    for (const EntryInfo& e : entries)
        names.append(e.name);
    const std::vector<bool> chosen =
        ArchiveMatcher(names).select(s.filesToProcess, s.filesToExclude, s.processSubfolders);
    std::vector<size_t> out;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i])
            out.push_back(i);
    return out;
}

} // namespace tarnwick::engine
