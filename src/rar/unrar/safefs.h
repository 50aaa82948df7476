#pragma once

// Writing entries below a destination folder without ever leaving it: names are checked before
// anything is created (link targets by platform/linktarget.h), folders are opened one component at
// a time without following symbolic links, and files are written under a temporary name that is
// renamed only when the entry checked out.

#include <string>
#include <vector>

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

// Creates a new empty file with an unused temporary name in `dirFd`; the name goes to `name`.
int createTempFile(int dirFd, std::string& name);

// A temporary name for a symbolic link about to be renamed into place.
std::string tempName();

} // namespace tarnwick::unrar
