// sfx32.bin: the native self-extractor. The engine writes it in front of an archive, followed by the
// configuration block (title, messages, default folder); run, it reads its own file and unpacks the
// archive at its end into a folder. It needs only the C library at run time (zlib is linked in).
//
//   ./archive [-d FOLDER] [-y]   extract (asks for the folder and before replacing a file)
//   ./archive -l                 list the entries
//   ./archive -t                 test the entries
//
// Exit status: 0 every entry extracted (or tested), 1 some entries were left out (unsafe names,
// links, encrypted entries, files that were not replaced, the user stopped), 2 a failure (damaged
// archive, CRC mismatch, a file that could not be written), 3 a wrong command line.

#include "sfxarchive.h"
#include "sfxwrite.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Do not mix these with EXIT_FAILURE of stdlib.h: on Linux that is 1, which here means that
// entries were left out.
enum { EXIT_DONE = 0, EXIT_INCOMPLETE = 1, EXIT_FAILED = 2, EXIT_USAGE = 3 };

// main() points this into argv[0]; the name here serves when the program was started without one.
static const char* g_program = "sfx32";

static void usage(FILE* to) {
    fprintf(to,
            "usage: %s [-d FOLDER] [-y]   extract the files\n"
            "       %s -l                 list the files\n"
            "       %s -t                 test the files\n"
            "  -d FOLDER  extract into FOLDER without asking for it (it is made when missing)\n"
            "  -y         replace existing files without asking\n"
            "Without -y and without a terminal, existing files are not replaced.\n"
            "Exit status: 0 done, 1 some files were left out, 2 an error, 3 a wrong command line.\n",
            g_program, g_program, g_program);
}

/* Prints text from the archive without its control characters (a title cannot move the cursor). */
static void print_clean(FILE* to, const char* text) {
    // Bytes are read as unsigned, since with a signed char every byte from 0x80 up would be
    // negative, fall below 0x20 and turn UTF-8 names into question marks.
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        // Dropping CR makes CR LF texts print as plain lines and keeps a lone CR from overwriting
        // the start of a line.
        if (*p == '\r')
            continue;
        // An escape sequence such as ESC "[2J" comes out as "?[2J", which a terminal shows as
        // text.
        if ((*p < 0x20 && *p != '\n' && *p != '\t') || *p == 0x7f) {
            fputc('?', to);
        } else if (*p == 0xc2 && p[1] >= 0x80 && p[1] <= 0x9f) {
            fputc('?', to); /* a C1 control character in UTF-8 */
            ++p;
        } else {
            fputc(*p, to);
        }
    }
}

// Only `name` is filtered, so `before` and `after` must be the program's own text. The flush makes
// a question without a line end appear before the program waits for the answer.
static void say(const char* before, const char* name, const char* after) {
    fputs(before, stdout);
    print_clean(stdout, name);
    fputs(after, stdout);
    fflush(stdout);
}

static void complain(const char* name, const char* what) {
    // Flushing standard output first keeps messages in order when both streams go to the same
    // terminal or file.
    fflush(stdout);
    fprintf(stderr, "%s: ", g_program);
    print_clean(stderr, name);
    fprintf(stderr, ": %s\n", what);
}

/* Its own file: /proc/self/exe, else the name it was started by (through PATH when it has no "/"). */
static int open_self(const char* argv0) {
    // This link leads to the running file itself, whatever name it was started by. The search
    // below is for systems where /proc is not mounted.
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || !argv0)
        return fd;
    // As in a shell, a name with a slash is a path and is not looked up in PATH.
    if (strchr(argv0, '/'))
        return open(argv0, O_RDONLY | O_CLOEXEC);
    const char* path = getenv("PATH");
    while (path && *path) {
        const char* colon = strchr(path, ':');
        const size_t n = colon ? (size_t)(colon - path) : strlen(path);
        char* candidate = malloc(n + strlen(argv0) + 3);
        if (!candidate)
            return -1;
        snprintf(candidate, n + strlen(argv0) + 3, "%.*s/%s", (int)n, n ? path : ".", argv0);
        fd = open(candidate, O_RDONLY | O_CLOEXEC);
        free(candidate);
        // The first candidate that can be opened for reading ends the search.
        if (fd >= 0)
            return fd;
        path = colon ? colon + 1 : NULL;
    }
    return -1;
}

/* Reads one answer from standard input; -1 at its end. */
static int ask(const char* before, const char* name, const char* after, char* answer, size_t size) {
    say(before, name, after);
    // fgets() keeps at most size - 1 characters: from 70 typed into a buffer of 64 it takes 63,
    // and the loop below swallows the rest.
    if (!fgets(answer, (int)size, stdin))
        return -1;
    if (!strchr(answer, '\n')) {
        /* The rest of a long line is not the next answer. */
        int ch;
        while ((ch = getchar()) != EOF && ch != '\n') {
        }
    }
    // An empty line becomes an empty answer and still returns 0. extract() takes that as consent
    // to the offered folder, may_replace() asks again.
    answer[strcspn(answer, "\r\n")] = 0;
    return 0;
}

/* "~" and "~/..." are the home folder. The result is allocated. */
static char* expand_home(const char* path) {
    // A name such as "~anna/x" is left alone, and so is "~" when HOME is not set. The caller frees
    // the result, which is NULL when memory runs out.
    const char* home = getenv("HOME");
    if (home && path[0] == '~' && (path[1] == 0 || path[1] == '/')) {
        // The "~" that is dropped makes room for the final zero: "/home/u" and "~/x" need 7 + 3 =
        // 10 bytes, and "/home/u/x" has 9 characters.
        char* s = malloc(strlen(home) + strlen(path));
        if (s)
            sprintf(s, "%s%s", home, path + 1);
        return s;
    }
    return strdup(path);
}

/* The folder the block offers. One written the DOS way ("C:\CUSTOM") names a folder below the
   current one ("CUSTOM"): this system has no drives. Empty or missing: the current folder. */
static char* default_folder(const char* stored) {
    // Every path returns allocated text, even for ".", because extract() frees it.
    if (!stored || !*stored)
        return strdup(".");
    const char* s = stored;
    int dos = strchr(s, '\\') != NULL;
    // A drive letter marks the name as a DOS one even without a backslash. "C:\CUSTOM\A" becomes
    // "CUSTOM/A", and "C:\" alone becomes ".".
    if (((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':') {
        s += 2;
        dos = 1;
    }
    // Without a drive or a backslash the name is an ordinary path, so "/opt/x" stays absolute.
    if (!dos)
        return expand_home(s);
    // Leading separators go, so that a DOS path from the root of a drive lands below the current
    // folder and not at this system's root.
    while (*s == '\\' || *s == '/')
        ++s;
    char* folder = strdup(*s ? s : ".");
    for (char* p = folder; p && *p; ++p)
        if (*p == '\\')
            *p = '/';
    return folder;
}

// Prefers the Unix time where the entry has one. Otherwise it unpacks the DOS fields, which
// mktime() takes as local time: date 0x5A21 is 45, 1, 1, so 1 January 2025, and time 0x6F5D is
// 13:58:58. Seconds are stored halved, so odd ones cannot occur.
static time_t entry_time(const struct sfx_entry* e) {
    if (e->has_unix_time)
        return (time_t)e->unix_time;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    // DOS years count from 1980 and tm_year from 1900, hence the 80.
    tm.tm_year = ((e->dos_date >> 9) & 0x7f) + 80;
    tm.tm_mon = ((e->dos_date >> 5) & 0x0f) - 1;
    tm.tm_mday = e->dos_date & 0x1f;
    tm.tm_hour = e->dos_time >> 11;
    tm.tm_min = (e->dos_time >> 5) & 0x3f;
    tm.tm_sec = (e->dos_time & 0x1f) * 2;
    // Lets mktime() work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    // A month or day of zero is no date, so both fall back to 1 January of the stored year; an
    // all-zero date gives 1980.
    if (tm.tm_mon < 0 || tm.tm_mday == 0) {
        tm.tm_mon = 0;
        tm.tm_mday = 1;
    }
    return mktime(&tm);
}

enum kind { KIND_FILE, KIND_FOLDER, KIND_LINK, KIND_SPECIAL };

/* Unix file types in the high half of the external attributes, for entries made on Unix. */
static unsigned unix_mode(const struct sfx_entry* e) {
    // External attributes of 0x81A40000 give 0100644, a regular file with mode 0644. A result of 0
    // tells entry_kind() and file_mode() that there is no Unix information to use.
    return (e->made_by >> 8) == 3 ? e->external >> 16 : 0;
}

// The link test comes first, so a link whose name looks like a folder is still left out. The DOS
// folder bit 0x10 counts only when there is no Unix type to contradict it.
static enum kind entry_kind(const struct sfx_entry* e, int name_is_folder) {
    const unsigned type = unix_mode(e) & 0170000u;
    if (type == 0120000u)
        return KIND_LINK;
    if (type == 0040000u || name_is_folder || (!type && (e->external & 0x10)))
        return KIND_FOLDER;
    if (type != 0 && type != 0100000u)
        return KIND_SPECIAL;
    return KIND_FILE;
}

static mode_t g_umask = 022;

/* Permissions from the archive when it was made on Unix (never set-user-ID, set-group-ID or sticky),
   else the usual ones for a new file. */
static mode_t file_mode(const struct sfx_entry* e) {
    // Without a mode, and with the usual umask of 022, the result is 0644. A mode from the archive
    // is returned without applying the umask.
    const unsigned mode = unix_mode(e) & 0777u;
    return mode ? (mode_t)mode : (mode_t)(0666 & ~g_umask);
}

// For SFX_WRITE the text comes from errno, so nothing that may change errno can run between the
// failed write and this call.
static const char* unpack_error(enum sfx_status status) {
    switch (status) {
    case SFX_DAMAGED:
        return "its data is damaged";
    case SFX_CRC:
        return "CRC error: its data does not match its checksum";
    case SFX_NOMEMORY:
        return "out of memory";
    case SFX_WRITE:
        return strerror(errno);
    case SFX_OK:
        break;
    }
    return "unknown error";
}

/* Why an entry is left out before its data is read, or NULL when it can be unpacked. */
static const char* left_out(const struct sfx_entry* e, enum kind kind) {
    if (kind == KIND_LINK)
        return "skipped: a symbolic link (this self-extractor makes no links)";
    if (kind == KIND_SPECIAL)
        return "skipped: not a regular file";
    if (sfx_encrypted(e))
        return "skipped: it is encrypted, which this self-extractor cannot unpack";
    if (!sfx_method_supported(e->method))
        return "skipped: its compression method is not supported (only stored and deflated)";
    return NULL;
}

// Shows every entry, including folders and those that extraction would leave out, which is why the
// total speaks of entries and not files.
static int list(const struct sfx_archive* a) {
    uint64_t total = 0;
    size_t files = 0;
    printf("    Length  Date       Time   Name\n"
           "----------  ---------- -----  ----\n");
    for (size_t i = 0; i < a->count; ++i) {
        const struct sfx_entry* e = &a->entries[i];
        const time_t t = entry_time(e);
        struct tm tm;
        char when[32] = "";
        // When the time cannot be converted, `when` stays empty and its column is filled with
        // blanks.
        if (localtime_r(&t, &tm))
            strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
        printf("%10llu  %-16s  ", (unsigned long long)e->usize, when);
        print_clean(stdout, e->name);
        putchar('\n');
        total += e->usize;
        ++files;
    }
    printf("----------                    ----\n%10llu                    %zu %s\n",
           (unsigned long long)total, files, files == 1 ? "entry" : "entries");
    return EXIT_DONE;
}

// Tests files one by one and goes on after an error. Folders have no data to test and appear in
// none of the three counts.
static int test(const struct sfx_archive* a) {
    size_t bad = 0, skipped = 0, good = 0;
    for (size_t i = 0; i < a->count; ++i) {
        const struct sfx_entry* e = &a->entries[i];
        int is_folder = 0;
        // The call is made only for `is_folder`. The name itself is not needed, so an entry whose
        // name extraction would refuse is tested all the same.
        char* safe = sfx_safe_name(e->name, e->name_len, e->name_has_nul, &is_folder);
        free(safe);
        const enum kind kind = entry_kind(e, is_folder);
        if (kind == KIND_FOLDER)
            continue;
        const char* why = left_out(e, kind);
        if (why) {
            complain(e->name, why);
            ++skipped;
            continue;
        }
        say("    testing: ", e->name, "  ");
        // No writer is passed, as there is no output file in a test.
        const enum sfx_status status = sfx_unpack(a, e, NULL, NULL);
        if (status == SFX_OK) {
            puts("OK");
            ++good;
        } else {
            puts("ERROR");
            complain(e->name, unpack_error(status));
            ++bad;
        }
    }
    // Errors outrank skipped entries in the exit status. With 2 bad, 5 good and 1 skipped it
    // prints "2 of 8" and returns 2.
    if (bad) {
        printf("%zu of %zu files have errors.\n", bad, bad + good + skipped);
        return EXIT_FAILED;
    }
    if (skipped) {
        printf("No errors in %zu files; %zu were not tested.\n", good, skipped);
        return EXIT_INCOMPLETE;
    }
    printf("No errors in %zu files.\n", good);
    return EXIT_DONE;
}

// The state of one extraction, handed down from extract() to every step. It starts as all zeros,
// and its counts and `stop` decide the exit status at the end.
struct run {
    const struct sfx_archive* archive;
    // Descriptor of the target folder. Entry paths are opened from it, so the folder's name is not
    // looked up again for each entry.
    int root;
    int interactive;  /* questions may be asked */
    int replace_all;  /* -y, or "all" answered */
    size_t extracted; /* files */
    size_t left_out;  /* entries not extracted, by their nature or because a file was kept */
    size_t failed;    /* entries that could not be extracted */
    int stop;         /* the user quit, or the disk is full */
};

/* Whether the existing file at `leaf` may be replaced: 1 yes, 0 no (counted), -1 stop. */
static int may_replace(struct run* r, const char* name) {
    if (r->replace_all)
        return 1;
    // Without a terminal nobody can answer, so the existing file is kept.
    if (!r->interactive) {
        complain(name, "not replaced: a file of that name exists (give -y to replace existing files)");
        ++r->left_out;
        return 0;
    }
    for (;;) {
        char answer[64];
        // The end of the input counts as quitting; asking again would loop for ever.
        if (ask("Replace ", name, "? [y]es, [n]o, [a]ll, [q]uit: ", answer, sizeof answer) != 0)
            return -1;
        // Only the first letter counts, so "yes" and "y" are the same. An empty line reaches the
        // default case and the question is repeated.
        switch (answer[0]) {
        case 'y':
        case 'Y':
            return 1;
        case 'n':
        case 'N':
            return 0;
        case 'a':
        case 'A':
            // Stays set for the rest of the run, so the test at the top answers for all later
            // files.
            r->replace_all = 1;
            return 1;
        case 'q':
        case 'Q':
            return -1;
        default:
            puts("Please answer y (yes), n (no), a (all: replace every existing file) or q (quit).");
        }
    }
}

// A full disk or a used-up quota would stop the following entries too, so callers end the run.
// Other errors, such as a refused permission, cost just the one entry.
static int disk_full(int error) {
    return error == ENOSPC || error == EDQUOT;
}

static void extract_file(struct run* r, const struct sfx_entry* e, const char* safe) {
    // The 0 goes with a path whose last part is a file name; extract_entry() passes 1 where the
    // whole path is a folder.
    const int dir = sfx_open_folders(r->root, safe, 0);
    if (dir < 0) {
        // Saved at once, because the printing in complain() may change errno before disk_full()
        // looks at it.
        const int error = errno;
        complain(e->name, error == ELOOP || error == ENOTDIR
                              ? "cannot make its folder: a part of its path is a link or a file"
                              : strerror(error));
        ++r->failed;
        r->stop = disk_full(error);
        return;
    }
    const char* leaf = sfx_leaf(safe);
    struct stat st;
    // Links are not followed, so a link at this place is itself the existing file, even when it
    // points to a folder.
    if (fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            complain(e->name, "a folder of that name is in the way");
            ++r->failed;
            close(dir);
            return;
        }
        const int replace = may_replace(r, e->name);
        // 0 keeps the file and goes on with the next entry, -1 ends the run.
        if (replace <= 0) {
            r->stop = replace < 0;
            close(dir);
            return;
        }
    }
    say("  extracting: ", safe, "\n");
    struct sfx_output out;
    // Output begins knowing only the folder. The file's name is first given to
    // sfx_output_commit(), after the data has been unpacked without an error, so a damaged entry
    // does not get its name.
    if (sfx_output_begin(&out, dir) != 0) {
        const int error = errno;
        complain(e->name, strerror(error));
        ++r->failed;
        r->stop = disk_full(error);
        close(dir);
        return;
    }
    const enum sfx_status status = sfx_unpack(r->archive, e, sfx_output_write, &out);
    if (status != SFX_OK) {
        // Discarding the output may change errno, yet unpack_error() and disk_full() need the
        // value from the failed write, so it is kept and put back.
        const int error = errno;
        sfx_output_discard(&out);
        errno = error;
        complain(e->name, unpack_error(status));
        ++r->failed;
        // Running out of memory or disk space ends the run, whereas damaged data or a CRC error
        // concerns this entry alone.
        r->stop = status == SFX_NOMEMORY || (status == SFX_WRITE && disk_full(error));
    } else if (sfx_output_commit(&out, leaf, file_mode(e), entry_time(e)) != 0) {
        const int error = errno;
        complain(e->name, strerror(error));
        ++r->failed;
        r->stop = disk_full(error);
    } else {
        ++r->extracted;
    }
    close(dir);
}

// Sorts one entry into left out, folder or file, and passes on only the checked name. Messages
// about a refused entry show the stored name, so the user can find it in the archive.
static void extract_entry(struct run* r, const struct sfx_entry* e) {
    int is_folder = 0;
    char* safe = sfx_safe_name(e->name, e->name_len, e->name_has_nul, &is_folder);
    if (!safe) {
        complain(e->name, "skipped: its name would put it outside the folder");
        ++r->left_out;
        return;
    }
    const enum kind kind = entry_kind(e, is_folder);
    const char* why = left_out(e, kind);
    if (why) {
        complain(e->name, why);
        ++r->left_out;
    } else if (kind == KIND_FOLDER) {
        // An empty name here stands for the target folder itself, which already exists, so there
        // is nothing to make or report.
        if (*safe) {
            const int dir = sfx_open_folders(r->root, safe, 1);
            if (dir < 0) {
                complain(e->name, errno == ELOOP || errno == ENOTDIR
                                      ? "cannot make the folder: a part of its path is a link or a file"
                                      : strerror(errno));
                ++r->failed;
            } else {
                say("    creating: ", safe, "/\n");
                close(dir);
            }
        }
    } else if (!*safe) {
        complain(e->name, "skipped: it has no file name");
        ++r->left_out;
    } else {
        extract_file(r, e, safe);
    }
    // Every branch after the NULL test comes through here, so a new branch must not return early.
    free(safe);
}

static int extract(const struct sfx_archive* a, const char* folder_option, int yes) {
    const struct sfx_texts* texts = &a->texts;
    if (texts->title && *texts->title) {
        print_clean(stdout, texts->title);
        puts("\n");
    }
    if (texts->intro && *texts->intro) {
        print_clean(stdout, texts->intro);
        puts("\n");
    }
    // Decides both whether the folder is asked for and whether replacing may be asked about.
    const int terminal = isatty(STDIN_FILENO);
    char* folder = folder_option ? expand_home(folder_option) : default_folder(texts->folder);
    // Only -d or a missing terminal suppresses this question; -y does not, since it speaks of
    // replacing files only.
    if (folder && !folder_option && terminal) {
        char answer[4096];
        // Nothing has been created yet at this point, so the input can end here without leaving
        // anything behind.
        if (ask("Extract into folder [", folder, "]: ", answer, sizeof answer) != 0) {
            puts("\nStopped: nothing was extracted.");
            free(folder);
            return EXIT_INCOMPLETE;
        }
        if (*answer) {
            free(folder);
            // A typed folder is taken as a path of this system: "~" is expanded, but backslashes
            // and drive letters are not converted as they are for the stored one.
            folder = expand_home(answer);
        }
    }
    // Catches a failed allocation from any of the three calls that may have set `folder`.
    if (!folder) {
        fprintf(stderr, "%s: out of memory\n", g_program);
        return EXIT_FAILED;
    }
    struct run r;
    memset(&r, 0, sizeof r);
    r.archive = a;
    r.interactive = terminal;
    r.replace_all = yes;
    r.root = sfx_make_folder(folder);
    if (r.root < 0) {
        complain(folder, strerror(errno));
        fprintf(stderr, "%s: nothing was extracted\n", g_program);
        free(folder);
        return EXIT_FAILED;
    }
    say("Extracting into ", folder, "\n");
    // Installed before the first entry, so that a signal during any of them finds it in place.
    sfx_remove_temporary_on_signals();
    for (size_t i = 0; i < a->count && !r.stop; ++i)
        extract_entry(&r, &a->entries[i]);
    close(r.root);
    printf("%zu %s extracted into ", r.extracted, r.extracted == 1 ? "file" : "files");
    print_clean(stdout, folder);
    puts(".");
    free(folder);
    // Failures are tested first. A full disk sets both `failed` and `stop` and returns 2 with ";
    // stopped", while a user who quits sets only `stop` and returns 1.
    if (r.failed) {
        fprintf(stderr, "%s: %zu %s could not be extracted%s\n", g_program, r.failed,
                r.failed == 1 ? "entry" : "entries", r.stop ? "; stopped" : "");
        return EXIT_FAILED;
    }
    if (r.stop) {
        puts("Stopped.");
        return EXIT_INCOMPLETE;
    }
    if (r.left_out) {
        fprintf(stderr, "%s: %zu %s not extracted\n", g_program, r.left_out,
                r.left_out == 1 ? "entry was" : "entries were");
        return EXIT_INCOMPLETE;
    }
    // The archive's closing text is kept for a run in which nothing failed, stopped or was left
    // out.
    if (texts->success && *texts->success) {
        print_clean(stdout, texts->success);
        putchar('\n');
    }
    return EXIT_DONE;
}

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] && *argv[0]) {
        const char* slash = strrchr(argv[0], '/');
        g_program = slash ? slash + 1 : argv[0];
    }
    const char* folder = NULL;
    int yes = 0, list_only = 0, test_only = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A "-d" in last place does not match here and falls through to the last branch, which
        // says that it needs a folder.
        if (strcmp(arg, "-d") == 0 && i + 1 < argc) {
            // Takes the next argument whatever it looks like, so "-d -y" extracts into a folder
            // named "-y".
            folder = argv[++i];
        } else if (strcmp(arg, "-y") == 0) {
            yes = 1;
        } else if (strcmp(arg, "-l") == 0) {
            list_only = 1;
        } else if (strcmp(arg, "-t") == 0) {
            test_only = 1;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            usage(stdout);
            return EXIT_DONE;
        } else {
            fprintf(stderr, "%s: %s: %s\n", g_program, arg,
                    strcmp(arg, "-d") == 0 ? "needs a folder" : "unknown option");
            usage(stderr);
            return EXIT_USAGE;
        }
    }
    // The flags are 0 or 1, so a repeated -l is accepted and only -l together with -t gives 2.
    if (list_only + test_only > 1 || ((list_only || test_only) && (folder || yes))) {
        fprintf(stderr, "%s: -l and -t go alone\n", g_program);
        usage(stderr);
        return EXIT_USAGE;
    }
    // umask() can be read only by setting it, so the old value is put back at once.
    g_umask = umask(022);
    umask(g_umask);

    const int fd = open_self(argc > 0 ? argv[0] : NULL);
    if (fd < 0) {
        fprintf(stderr, "%s: cannot open its own file: %s\n", g_program, strerror(errno));
        return EXIT_FAILED;
    }
    struct sfx_archive archive;
    char error[256];
    // On failure the message is already in `error`, and only the descriptor is left to close.
    if (sfx_open_archive(fd, &archive, error, sizeof error) != 0) {
        fprintf(stderr, "%s: %s\n", g_program, error);
        close(fd);
        return EXIT_FAILED;
    }
    int code;
    if (list_only)
        code = list(&archive);
    else if (test_only)
        code = test(&archive);
    else
        code = extract(&archive, folder, yes);
    // The descriptor stays open until here because entries are read from the archive while they
    // are listed, tested or extracted.
    sfx_close_archive(&archive);
    close(fd);
    return code;
}
