/*
 * Turns archive entries into files in three steps: a name is cleaned, its folders are made and
 * opened, and its data goes through a temporary file that is renamed at the end. The folder
 * descriptor from sfx_open_folders is what sfx_output_begin writes into, and sfx_leaf gives the
 * name for the commit. Each begun output ends in commit or discard, and its folder must stay open
 * until then. The file-level variables record one output at a time for the signal handler, so
 * outputs must not overlap.
 */
#include "sfxwrite.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

char* sfx_safe_name(const char* name, size_t len, int has_nul, int* is_folder) {
    *is_folder = 0;
    if (has_nul || len == 0) {
        errno = EINVAL;
        return NULL;
    }
    /* Both buffers can be this small because cleaning never lengthens a name: each separator
       written stands for at least one in the input. */
    char* copy = malloc(len + 1);
    char* out = malloc(len + 1);
    if (!copy || !out) {
        free(copy);
        free(out);
        errno = ENOMEM;
        return NULL;
    }
    for (size_t i = 0; i < len; ++i)
        copy[i] = name[i] == '\\' ? '/' : name[i];
    copy[len] = 0;
    int unsafe = copy[0] == '/';
    /* Rejects "C:x" as well as "C:/x". For a one-letter name, copy[1] is the terminator, so the
       test fails as it should. */
    if (((copy[0] >= 'A' && copy[0] <= 'Z') || (copy[0] >= 'a' && copy[0] <= 'z')) && copy[1] == ':')
        unsafe = 1;
    *is_folder = copy[len - 1] == '/';
    size_t used = 0;
    char* part = copy;
    /* Rebuilds the name from its parts: "a\.\b//c\" becomes "a/b/c", with *is_folder set. A ".."
       part rejects the whole name, even where it would stay inside, as in "a/../b". */
    while (!unsafe && *part) {
        char* slash = strchr(part, '/');
        const size_t n = slash ? (size_t)(slash - part) : strlen(part);
        if (n == 2 && part[0] == '.' && part[1] == '.')
            unsafe = 1;
        else if (n > 0 && !(n == 1 && part[0] == '.')) {
            if (used > 0)
                out[used++] = '/';
            memcpy(out + used, part, n);
            used += n;
        }
        part += n;
        if (*part == '/')
            ++part;
    }
    free(copy);
    if (unsafe) {
        free(out);
        errno = EINVAL;
        return NULL;
    }
    out[used] = 0;
    return out;
}

int sfx_make_folder(const char* path) {
    char* copy = strdup(path);
    if (!copy)
        return -1;
    /* Cuts the path at each slash in turn, so "/a/b" makes "/a" here and "/a/b" after the loop.
       Starting at the second character keeps a leading slash from yielding an empty path. */
    for (char* p = copy + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = 0;
        if (mkdir(copy, 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            free(copy);
            errno = error;
            return -1;
        }
        *p = '/';
    }
    if (mkdir(copy, 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        free(copy);
        errno = error;
        return -1;
    }
    free(copy);
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

const char* sfx_leaf(const char* relative) {
    const char* slash = strrchr(relative, '/');
    return slash ? slash + 1 : relative;
}

int sfx_open_folders(int root, const char* relative, int all) {
    char* copy = strdup(relative);
    if (!copy)
        return -1;
    /* Works on a duplicate, since the loop closes each folder once the next is open and the
       caller's root must stay open. An empty `relative` returns this duplicate. */
    int dir = fcntl(root, F_DUPFD_CLOEXEC, 0);
    char* part = copy;
    while (dir >= 0 && *part) {
        char* slash = strchr(part, '/');
        /* For "a/b/c" without `all`, the walk stops before "c" and returns the descriptor of "b". */
        if (!slash && !all)
            break;
        if (slash)
            *slash = 0;
        if (mkdirat(dir, part, 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            close(dir);
            dir = -1;
            errno = error;
            break;
        }
        /* Never through a link: a link already in the folder could lead anywhere. */
        const int next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        /* Saved because close may change errno. If the open failed, dir becomes -1 and ends the
           loop with this error intact. */
        const int error = errno;
        close(dir);
        dir = next;
        errno = error;
        if (!slash)
            break;
        part = slash + 1;
    }
    const int error = errno;
    free(copy);
    errno = error;
    return dir;
}

/* The file being written, for the signal handler. */
static volatile sig_atomic_t g_active = 0;
static int g_dir = -1;
static char g_temp[40];

static void on_signal(int sig) {
    if (g_active)
        unlinkat(g_dir, g_temp, 0);
    /* Restores the default action and raises the signal again, so the process still ends by that
       signal and its parent sees the true cause. */
    signal(sig, SIG_DFL);
    raise(sig);
}

void sfx_remove_temporary_on_signals(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; ++i)
        sigaction(signals[i], &action, NULL);
}

int sfx_output_begin(struct sfx_output* out, int dir) {
    static unsigned counter = 0;
    out->dir = dir;
    out->fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        /* The counter gives a different tag to files begun by one process within the same second;
           a name that is already taken leads to another attempt. */
        const unsigned long tag =
            ((unsigned long)getpid() << 16) ^ (unsigned long)time(NULL) ^ (++counter * 2654435761u);
        snprintf(out->temp, sizeof out->temp, ".twsfx-%08lx.tmp", tag & 0xffffffffUL);
        g_dir = dir;
        memcpy(g_temp, out->temp, sizeof g_temp);
        /* Set before the file is created, so a signal arriving right after the creation still
           finds the name to remove. */
        g_active = 1;
        out->fd = openat(dir, out->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out->fd >= 0)
            return 0;
        g_active = 0;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int sfx_output_write(void* context, const unsigned char* data, size_t size) {
    struct sfx_output* out = context;
    while (size > 0) {
        const ssize_t n = write(out->fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return -1;
        }
        data += n;
        size -= (size_t)n;
    }
    return 0;
}

int sfx_output_commit(struct sfx_output* out, const char* leaf, mode_t mode, time_t mtime) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = 0;
    int error = 0;
    /* Done through the descriptor after the last write, because a later write would change the
       modification time again. The mask drops the set-user-ID, set-group-ID and sticky bits: 04755
       becomes 0755. */
    if (fchmod(out->fd, mode & 0777) != 0 || futimens(out->fd, times) != 0)
        error = errno;
    if (close(out->fd) != 0 && !error)
        error = errno; /* a delayed write error */
    /* Marks the descriptor as closed, so that a discard after a failure does not close it a second
       time. */
    out->fd = -1;
    if (!error && renameat(out->dir, out->temp, out->dir, leaf) != 0)
        error = errno;
    if (error) {
        sfx_output_discard(out);
        errno = error;
        return -1;
    }
    g_active = 0;
    return 0;
}

void sfx_output_discard(struct sfx_output* out) {
    /* Keeps the caller's errno, so that the error which led to the discard can still be reported
       afterwards. */
    const int error = errno;
    if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    unlinkat(out->dir, out->temp, 0);
    g_active = 0;
    errno = error;
}
