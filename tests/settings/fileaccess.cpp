/*
 * Guards that make file operations fail on purpose and undo this on destruction. One makes
 * permission bits count even for root by dropping capabilities; the other caps the size of files
 * the process may write.
 */
#include "fileaccess.h"

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwick::test {

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Reads the calling thread's capabilities into data, or writes them from it when set is true.
// Version 3 of the interface needs two structures.
bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

PermissionsEnforced::PermissionsEnforced() {
    if (geteuid() != 0) {
        m_active = true;
        return;
    }
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    m_savedEffective[0] = data[0].effective;
    m_savedEffective[1] = data[1].effective;
    data[0].effective &= ~kOverrides;
    // Only the effective set is reduced; the permitted set stays, which lets the destructor raise
    // the bits again.
    m_dropped = m_active = capabilities(data, true);
}

PermissionsEnforced::~PermissionsEnforced() {
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (capabilities(data, false)) {
        data[0].effective = m_savedEffective[0];
        data[1].effective = m_savedEffective[1];
        capabilities(data, true);
    }
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    // Over the limit a write fails with EFBIG instead of the process being stopped by SIGXFSZ.
    m_savedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_savedSoft = limit.rlim_cur;
    // The hard limit is untouched, so the soft limit can be raised again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_savedSoft;
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, m_savedHandler);
}

} // namespace tarnwick::test
