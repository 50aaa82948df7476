#pragma once

// Where the self-extractor writes: names of entries made safe, the folders below the chosen folder
// (opened one part at a time, never through a symbolic link), and each file written under a
// temporary name beside its place and renamed into it once whole.

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

/* The entry name as a path below the folder: backslashes are separators too, empty and "." parts
   are dropped. NULL (errno EINVAL) for a name that would land outside the folder: an absolute name,
   a drive letter, a ".." part, a NUL inside the name. *is_folder is set for a name ending in a
   separator. The result is allocated; it is "" for a name that names the folder itself. */
char* sfx_safe_name(const char* name, size_t len, int has_nul, int* is_folder);

/* Makes the folder named by the user, with its parents; its descriptor, or -1 with errno. */
int sfx_make_folder(const char* path);

/* Makes the folders of `relative` (a safe name) below `root`; with `all` the last part too. Returns
   the descriptor of the deepest folder (the one holding the last part when !all), or -1 with errno
   (ELOOP or ENOTDIR when a part on the way is a link or a file). */
int sfx_open_folders(int root, const char* relative, int all);

/* The last part of a safe name. */
const char* sfx_leaf(const char* relative);

struct sfx_output {
    int dir;
    int fd;
    char temp[40];
};

/* Creates a temporary file in `dir` (private until committed). 0, or -1 with errno. */
int sfx_output_begin(struct sfx_output* out, int dir);
/* An sfx_consumer: writes everything, or fails with errno (ENOSPC for a write that wrote nothing). */
int sfx_output_write(void* out, const unsigned char* data, size_t size);
/* Gives the file its mode and time and renames it to `leaf`, replacing what is there. 0 or -1. */
int sfx_output_commit(struct sfx_output* out, const char* leaf, mode_t mode, time_t mtime);
/* Removes the temporary file. */
void sfx_output_discard(struct sfx_output* out);

/* On SIGINT, SIGTERM, SIGHUP and SIGPIPE, the temporary file being written is removed first. */
void sfx_remove_temporary_on_signals(void);
