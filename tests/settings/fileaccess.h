#pragma once

// Makes file permissions bite for the rest of a scope, also when the tests run as root: the
// calling thread gives up the capabilities that override them, and gets them back afterwards.

namespace tarnwick::test {

class PermissionsEnforced {
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

    // False when permissions could not be made to bite (the test should skip).
    bool active() const { return m_active; }

private:
    bool m_active = false;
    bool m_dropped = false;
    unsigned m_savedEffective[2] = {0, 0};
};

// Makes writes to regular files fail after `bytes` bytes (as on a full disk) for the rest of a scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long m_savedSoft = 0;
    void (*m_savedHandler)(int) = nullptr;
};

} // namespace tarnwick::test
