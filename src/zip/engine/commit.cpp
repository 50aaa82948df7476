#include "zip/engine/commit.h"

#include "zip/engine/zipengine.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>

namespace tarnwick::engine {

namespace {
int cancelCallback(zip_t*, void* userdata) {
    return static_cast<EventSink*>(userdata)->aborted() ? 1 : 0;
}

bool anyEntryLeft(zip_t* za) {
    const zip_int64_t n = zip_get_num_entries(za, 0);
    zip_stat_t st;
    for (zip_int64_t i = 0; i < n; ++i)
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0)
            return true;
    return false;
}
} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

int16_t commitArchive(ZipHandle& za, const QString& path, EventSink& sink) {
    if (!anyEntryLeft(za.get())) {
        // libzip would delete the file; an archive emptied by the user stays an (empty) archive.
        za.reset();
        static const QByteArray empty("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
        return writeFileAtomically(path, empty) ? ZipResult::Success : ZipResult::CannotWriteArchive;
    }
    zip_register_cancel_callback_with_state(za.get(), cancelCallback, nullptr, &sink);
    if (zip_close(za.get()) == 0) {
        (void)za.release(); // freed by zip_close
        return ZipResult::Success;
    }
    zip_error_t* error = zip_get_error(za.get());
    const int code = zip_error_code_zip(error);
    const int sys = zip_error_code_system(error);
    za.reset(); // discard: the old archive stays
    if (code == ZIP_ER_CANCELLED || sink.aborted())
        return ZipResult::Aborted;
    if (sys == ENOSPC)
        return ZipResult::DiskFull;
    return ZipResult::CannotWriteArchive;
}

} // namespace tarnwick::engine
