#pragma once

// Writing a changed archive. libzip reads the archive through a source of ours and writes the new
// one into a temporary file of ours beside it (see platform/tempfiles.h), which replaces the archive
// only when complete: synced to disk before and after the rename, and only if the archive is still
// the file the change began with (or, for a new archive, if none has appeared meanwhile). A failure,
// an abort (libzip's cancel callback polls Abort while copying) or a crash leaves the old archive as
// it was; the temporary file of a crash is removed by the next change in that folder.
//
// For the time of a change the archive is locked (platform/changelock.h): a second writer of ours
// waits until the first is done, and then works on the first one's result.

#include "zip/engine/archive.h"
#include "zip/engine/eventsink.h"

#include "platform/changelock.h"

#include <functional>

namespace tarnwick::engine {

// The source through which openArchive opens an archive for changing: reads `path` (links followed)
// and writes the new archive in its place. Null with `error` set when it cannot be made.
zip_source_t* createArchiveSource(const QString& path, zip_error_t* error);

// Closes (writes) `za`, opened for changing; 0, 400 when aborted, 603 disk full, 614 when another
// program replaced (or created) the archive meanwhile, otherwise 604, or 611 for a new archive.
// `za` is released either way (discarded on failure). An archive left without entries is written as
// an empty archive rather than removed. Given the archive's path, a failed system call is kept as the
// run's failure (that path and the system's reason), for the message's second line.
int16_t commitArchive(ZipHandle& za, EventSink& sink, bool newArchive = false, const QString& archive = {});
int16_t commitArchive(ZipHandle& za, const std::function<bool()>& aborted, bool newArchive = false,
                      int* systemError = nullptr);

// The status text (OnFileStatus's name, shown where the current file is shown) while a change waits
// for another writer of the archive named `fileName`.
QString waitingForArchiveText(const QString& fileName);
bool isWaitingForArchiveText(const QString& text);

// One change of an archive (or of a destination file): the file that is really written (symbolic
// links followed; the links themselves stay), stale temporary files of ours cleared from its folder,
// and the lock held until this object goes.
class ArchiveChange {
public:
    // Waits while another writer holds the lock, saying so through the sink; 0, or 400 when aborted
    // meanwhile. Where no lock can be had the change goes on without one.
    int16_t begin(const QString& path, EventSink& sink);
    // Without waiting: false when another writer holds the lock.
    bool tryBegin(const QString& path);
    // The file to open and write.
    const QString& path() const { return m_path; }

private:
    void prepare(const QString& path);
    QString m_path;
    tempfiles::ChangeLock m_lock;
};

} // namespace tarnwick::engine
