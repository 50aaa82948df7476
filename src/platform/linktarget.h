#pragma once

// Whether a symbolic link about to be made below a target folder leads back into it. The ZIP engine
// and the RAR library (which carries no Qt) both make links, so this deals only in bytes and
// descriptors, and both build the same check.

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::platform {

// True when a symbolic link made in the folder `linkFolder` (its components below the folder open as
// `rootFd`, each one a real folder) with exactly the bytes `target` stays inside that folder:
// - a zero byte anywhere refuses (the system would read only up to it), so do an empty or absolute
//   target and a drive letter;
// - the target is resolved from the link's folder one component at a time against what is on disk
//   now: a folder is entered; a symbolic link already there is followed, and refuses unless it resolves
//   inside by the same rules (relative, at most 40 links in all); the walk ends at the first component
//   that is missing or not a folder;
// - every target on the way may climb ("..") only as a leading run no deeper than its own folder, so
//   that what follows only descends and stays inside whatever later comes to stand at those names ("\"
//   counts as a separator for this, as some archivers write one).
bool linkStaysInside(int rootFd, const std::vector<std::string>& linkFolder, std::string_view target);

} // namespace tarnwick::platform
