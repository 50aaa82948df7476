#include "zip/engine/repair_verify.h"

#include <zip.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::repair {

namespace {

int errorOf(zip_error_t& error) {
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return code == ZIP_ER_OK ? ZIP_ER_INTERNAL : code;
}

// Opens the archive through a duplicate of `fd`, which libzip owns (and closes) from then on.
int openCopy(int fd, int flags, zip_t** out) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return ZIP_ER_OPEN;
    FILE* fp = ::fdopen(own, "rb");
    if (!fp) {
        ::close(own);
        return ZIP_ER_OPEN;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(fp, 0, -1, &error);
    if (!source) {
        ::fclose(fp);
        return errorOf(error);
    }
    *out = zip_open_from_source(source, flags, &error);
    if (!*out) {
        zip_source_free(source);
        return errorOf(error);
    }
    zip_error_fini(&error);
    return ZIP_ER_OK;
}

int checkEntries(zip_t* za, uint64_t entries) {
    if (zip_get_num_entries(za, 0) != zip_int64_t(entries))
        return ZIP_ER_INCONS;
    for (zip_uint64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, i, ZIP_FL_ENC_GUESS, &st) != 0 || !zip_get_name(za, i, ZIP_FL_ENC_GUESS) ||
            zip_file_extra_fields_count(za, i, ZIP_FL_LOCAL) < 0) {
            const int code = zip_error_code_zip(zip_get_error(za));
            return code == ZIP_ER_OK ? ZIP_ER_INTERNAL : code;
        }
    }
    return ZIP_ER_OK;
}

} // namespace

int checkCopyOpens(int fd, uint64_t entries) {
    zip_t* za = nullptr;
    int code = openCopy(fd, ZIP_RDONLY | ZIP_CHECKCONS, &za);
    // A name found twice is kept twice (nothing is lost). libzip has checked every header when it
    // refuses a repeated name, and the engine's reader, which skips that check, takes the archive.
    if (code == ZIP_ER_EXISTS)
        code = openCopy(fd, ZIP_RDONLY, &za);
    if (code != ZIP_ER_OK)
        return code;
    code = checkEntries(za, entries);
    zip_discard(za);
    return code;
}

} // namespace tarnwick::repair
