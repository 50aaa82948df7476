#pragma once

// Writing entries below a destination folder without ever leaving it: names are checked before
// anything is created (link targets by platform/linktarget.h), folders are opened one component at
// a time without following symbolic links, and files are written under a temporary name that is
// renamed only when the entry checked out.

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <time.h>

namespace tarnwick::unrar {

// The components of an entry name below the destination; false when the name is empty, absolute, has
// a ".." component or holds a zero byte. "." and empty components are dropped.
bool safeComponents(const std::string& name, std::vector<std::string>& components);

// Opens the folder made of the first `count` components below `rootFd`, creating the missing ones
// when `create`; refuses (returns -1) when one of them exists as anything but a real folder.
int openFolder(int rootFd, const std::vector<std::string>& components, size_t count, bool create = true);

// Opens the folder `path` for writing into, creating it and its parents as needed (the caller named
// it, so links in it are followed). -1 on failure.
int openDestination(const std::string& path);

// Creates a new empty file with an unused temporary name of ours (platform/tempfiles.h) for the final
// name `finalName` in `dirFd`, locked while it is open; the name goes to `name`.
int createTempFile(int dirFd, const std::string& finalName, std::string& name);

// A temporary name of ours for a link about to be renamed to `finalName`.
std::string tempName(const std::string& finalName);

// Clears what killed runs left in the folders an extraction writes into: once per folder, measured
// against the moment the sweep was made.
class StaleSweep {
public:
    StaleSweep();
    void folder(int dirFd);

private:
    struct timespec m_started;
    std::vector<std::pair<dev_t, ino_t>> m_done; // few folders; no set, whose code would be exported
};

} // namespace tarnwick::unrar
