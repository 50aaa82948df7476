#pragma once

// The size, date and attribute filters applied to entries (Extract) and the entries an operation
// selects from the queued names.

#include "zip/engine/archive.h"
#include "zip/engine/entryrules.h"
#include "zip/engine/settings.h"

#include <vector>

namespace tarnwick::engine {

bool entryPassesFilters(const Settings& s, const EntryInfo& entry);

// Reads every entry (central directory only); false when one cannot be read (damaged).
bool readAllEntries(zip_t* za, std::vector<EntryInfo>& entries);

// Indexes into `entries` chosen by the queued names and exclusions.
std::vector<size_t> selectEntries(const Settings& s, const std::vector<EntryInfo>& entries);

} // namespace tarnwick::engine
