#pragma once

// The advisory lock a writer holds on a file for the whole time it changes it, so that a second
// writer of ours waits instead of building its change on the old contents and then replacing the
// first writer's result (a lost update).
//
// An existing file is locked itself (flock). Each change replaces it by a new file (a new inode), so
// a writer that had to wait checks, once it holds the lock, that the name still leads to the file it
// locked, and otherwise starts over with the new one. A file that does not exist yet is stood for by
// a lock file of ours beside it (tempfiles::lockName), removed by its holder when the change is done;
// a stale one left by a crash is cleared like any temporary file of ours.
//
// Plain POSIX and the standard library only.

#include <functional>
#include <string>

#include <sys/stat.h>

namespace tarnwick::tempfiles {

class ChangeLock {
public:
    ChangeLock() = default;
    ~ChangeLock() { release(); }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    enum class Result {
        Locked,      // held until release()
        Unavailable, // no lock can be had here (no folder, no permission, no locks on this file
                     // system): the change goes on without one and meets the real error, if any
        Busy,        // another writer holds it and `wait` was false
        Stopped,     // `stop` returned true while waiting
    };

    // Locks the file at `path` (links already resolved). When another writer holds it: with `wait`,
    // calls `waiting` once and waits until it is free, polling `stop`; otherwise returns Busy.
    Result acquire(const std::string& path, bool wait, const std::function<void()>& waiting = {},
                   const std::function<bool()>& stop = {});
    void release();

    bool held() const { return m_fd >= 0; }
    // Whether the file existed when it was locked, and what it was (valid when it existed).
    bool fileExisted() const { return m_existed; }
    const struct stat& lockedFile() const { return m_locked; }

private:
    int m_fd = -1;
    int m_dirFd = -1;
    bool m_existed = false;
    std::string m_lockName; // the lock file's name while one stands for a new file
    struct stat m_locked {};
};

} // namespace tarnwick::tempfiles
