#pragma once

// A file being extracted: never visible under its final name before it is complete. Where the file
// system allows, it is made without a name (O_TMPFILE) and linked in at the end, which costs no
// temporary name, no rename and leaves nothing behind when the run dies; elsewhere it is written
// under a temporary name of ours (platform/tempfiles.h) and renamed. An existing file is replaced
// only by a rename, so it stays whole until the new one takes its place.

#include <string>
#include <sys/types.h>

namespace tarnwick::engine {

class ExtractedFile {
public:
    ExtractedFile() = default;
    ~ExtractedFile() { discard(); }
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;
    ExtractedFile(ExtractedFile&& other) noexcept { *this = std::move(other); }
    ExtractedFile& operator=(ExtractedFile&& other) noexcept;

    // A new file in the folder `folderFd` (which must stay open until commit or discard) that will
    // become `finalName`, read-write with the permissions 0600; false with errno.
    bool create(int folderFd, const std::string& finalName);
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // All of `data` written; false with errno.
    bool write(const char* data, size_t n);

    // Where the final name is free, gives the file that name now and closes it, so that commit has
    // nothing more to do; false (errno EEXIST when the name is taken) leaves the file as it was.
    // Until commit, discard takes the name away again.
    bool linkIfFree();

    // Puts the file at its final name, replacing what is there; false with errno (the file is then
    // discarded). Closes it.
    bool commit();
    // Removes the file (nothing is left) and closes it.
    void discard();

private:
    int m_fd = -1;
    int m_folderFd = -1;
    std::string m_finalName;
    std::string m_tempName; // empty for a file without a name
    // Linked ahead of commit: the file at m_finalName is ours while it is this one.
    bool m_linked = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace tarnwick::engine
