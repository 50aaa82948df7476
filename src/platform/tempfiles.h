#pragma once

// Temporary files of our own beside the files they will replace, and what keeps them from piling up.
//
// Every file the program writes in place of another (a changed archive, a repaired copy, an extracted
// file) is first written under a temporary name of one recognisable pattern,
//
//     .<name>.twk-<16 lowercase hex digits>.tmp
//
// (<name> is the final file name, cut to 80 bytes), and locked (flock) for as long as it is open. A
// run that is killed leaves such a file behind; the next run in that folder removes it: only names of
// that pattern, owned by the user, last changed before the run began, and not locked by a live
// process. Renaming the finished file into place is made durable: the file and its folder are synced
// before and after the rename, so a power cut leaves the old file or the new one, never an empty one.
//
// Plain POSIX and the standard library only: the RAR library (no Qt) uses it too.

#include <string>
#include <string_view>

#include <sys/stat.h>
#include <time.h>

namespace tarnwick::tempfiles {

// A fresh temporary name for a file that will become `finalName` (a name without folders).
std::string tempName(std::string_view finalName);
// The name of the lock file that stands for `finalName` while that file does not exist yet: the same
// for every run (made from the whole name), ending in ".lock" instead of ".tmp".
std::string lockName(std::string_view finalName);
// True for names of both patterns above.
bool isOurName(std::string_view name);

// The moment a run begins, for measuring stale files against: now, on the clock files are stamped by.
struct timespec runStartNow();

// Removes the stale temporary files of ours from the folder `dirFd` (see above); returns how many.
int removeStale(int dirFd, const struct timespec& runStart);

// Creates a new file under a fresh temporary name in `dirFd`, locked; -1 with errno on failure. The
// file is opened read-write with the permissions `mode` (less the umask).
int createLocked(int dirFd, std::string_view finalName, mode_t mode, std::string& name);

// 0666 less the process's umask (read without changing it).
mode_t newFileMode();

// The file that `path` names, symbolic links followed to the end; a link to a file that does not
// exist gives the path that file would have. Writing goes there, and the links stay links.
std::string resolveLinks(const std::string& path);

// Opens the folder of `path` (O_DIRECTORY); its last component goes to `leaf`. -1 with errno.
int openFolderOf(const std::string& path, std::string& leaf);

// Syncs a folder's entries to disk; file systems that cannot sync folders count as done.
bool syncFolder(int dirFd);

// A temporary file of ours that becomes another file only when complete.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // What may stand at the final name when the file is committed.
    enum class Replace {
        Anything, // any file or none
        Nothing,  // no file at all: a new file must not replace one made meanwhile by someone else
        SameFile, // the file that was there when the change began (its device and inode)
    };

    // Creates the file in the folder `dirFd` (which is duplicated) for the final name `finalName`,
    // with exactly the permissions `mode`.
    bool create(int dirFd, std::string_view finalName, mode_t mode);
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }

    // Syncs the file and the folder, renames the file to the final name and syncs the folder again.
    // For Replace::SameFile, `expected` is the stat of the file the change began with. On failure
    // the temporary file is still there (discard() or the destructor removes it) and errno tells
    // why; conflict() is true when the final name no longer held what `replace` demands.
    bool commit(Replace replace, const struct stat* expected = nullptr);
    bool conflict() const { return m_conflict; }
    // Removes the temporary file (unless committed) and closes it.
    void discard();
    // Closes a committed file, which releases its lock.
    void close();

private:
    int m_fd = -1;
    int m_dirFd = -1;
    std::string m_name;
    std::string m_finalName;
    bool m_conflict = false;
};

} // namespace tarnwick::tempfiles
