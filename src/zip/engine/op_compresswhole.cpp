// CompressWhole: the files Compress would add, handed to a writer that makes an archive of another
// format in one go. The gathering, the names and what is reported stay the engine's, so the window
// shows such a run as it shows any Compress.

#include "platform/paths.h"
#include "zip/engine/commit.h"
#include "zip/engine/diskscan.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"

#include <QFile>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace tarnwick::engine {

// Gathers the queued files, settles which of them get an entry, and has the callback `write` make
// the whole archive in one call. Settings are checked first, then the archive is claimed through
// `change`, the sources are scanned, and duplicates and flagged items are dropped. What remains
// goes to the writer, which calls back through `report` while it works. The callbacks and `skip`
// all update the one `out.totals` and send events to the sink. The first item problem is
// remembered in `error` and decides the result only if the writer succeeds.
Outcome compressWhole(const Settings& s, EventSink& sink, const ZipEngine::WholeArchiveWrite& write) {
    Outcome out;
    if (s.zipFilename.isEmpty()) {
        out.result = ZipResult::NoArchiveName;
        return out;
    }
    if (s.compressionLevel < 0 || s.compressionLevel > 8 || !write) {
        out.result = ZipResult::BadSetting;
        return out;
    }
    if (s.filesToProcess.isEmpty()) {
        out.result = ZipResult::NothingQueued;
        return out;
    }
    // No other writer of ours changes that file until this one is done.
    ArchiveChange change;
    out.result = change.begin(s.zipFilename, sink);
    if (out.result != ZipResult::Success)
        return out;
    struct stat archiveStat {};
    // When no archive exists yet, the struct stays all zero, which tells the scan there is no file
    // to leave out.
    if (::stat(QFile::encodeName(change.path()).constData(), &archiveStat) != 0)
        archiveStat = {};

    std::vector<SourceFile> found;
    int16_t error = 0; // the first problem with an item, already reported
    out.result = scanSources(s, archiveStat, sink, found, out.totals, error);
    if (out.result != ZipResult::Success)
        return out;
    Totals& totals = out.totals;
    // Links and folders count as 0 bytes, so only regular files add to `bytesSkipped`.
    auto skip = [&](const SourceFile& f, int reason) {
        const qint64 size = f.kind == SourceFile::Kind::File ? qint64(f.st.st_size) : 0;
        sink.fileStatus(f.storedName, size, 0, 0, false);
        sink.skippingFile(f.storedName, reason);
        ++totals.filesSkipped;
        totals.bytesSkipped += size;
    };

    std::vector<SourceFile> files;
    QSet<QString> names;
    qint64 skippedByFlags = 0;
    for (const SourceFile& f : found) {
        // The first item with a stored name wins. Two folders that both yield "a.txt" give one
        // entry and one DuplicateName.
        if (names.contains(f.storedName)) {
            skip(f, SkipReason::DuplicateName);
            if (error == 0)
                error = ZipResult::DuplicateName;
        } else if (s.skipIfNotExisting) {
            // The archive is made anew: no file has an entry to update.
            skip(f, SkipReason::SkipOption);
            ++skippedByFlags;
        } else {
            names.insert(f.storedName);
            files.push_back(f);
        }
    }
    // An item error comes before the flag result. With three items all held back by the flag and
    // no error, 3 == 3 gives NothingNeeded.
    if (files.empty()) {
        if (error != 0)
            out.result = error;
        else if (skippedByFlags > 0 && skippedByFlags == totals.filesSkipped)
            out.result = ZipResult::NothingNeeded;
        else
            out.result = ZipResult::SomeSkipped;
        return out;
    }

    auto sizeOf = [&](size_t i) {
        return files[i].kind == SourceFile::Kind::File ? qint64(files[i].st.st_size) : qint64(0);
    };
    qint64 doneBefore = 0; // data of the items finished or left out
    ZipEngine::WholeArchiveReport report;
    // These callbacks capture locals by reference, so they are valid only until this function
    // returns. The index they receive is a position in `files`.
    report.aborted = [&sink] { return sink.aborted(); };
    report.started = [&](size_t i) { sink.fileStatus(files[i].storedName, sizeOf(i), 0, 0, false); };
    report.progress = [&](size_t i, int64_t bytesDone, int64_t bytesOutput) {
        // The clamp keeps a file that grew after the scan from overshooting: with 500 bytes done
        // before, a scanned size of 200 and 250 read, the total is 700.
        totals.bytesProcessed = doneBefore + std::min<qint64>(bytesDone, sizeOf(i));
        totals.bytesOutput = bytesOutput;
        sink.globalStatusThrottled(totals);
    };
    report.finished = [&](size_t i) {
        doneBefore += sizeOf(i);
        totals.bytesProcessed = doneBefore;
        ++totals.filesProcessed;
        sink.fileStatus(files[i].storedName, sizeOf(i), 0, sizeOf(i), true);
        sink.globalStatus(totals);
    };
    report.leftOut = [&](size_t i, int32_t reason, int16_t result) {
        skip(files[i], reason);
        if (error == 0)
            error = result;
    };
    std::vector<ZipEngine::WholeArchiveFile> handed;
    handed.reserve(files.size());
    // The order of `files` must be kept, because the writer's indexes are used to look up names
    // and sizes there.
    for (const SourceFile& f : files) {
        using Kind = ZipEngine::WholeArchiveFile::Kind;
        const Kind kind = f.kind == SourceFile::Kind::Folder    ? Kind::Folder
                          : f.kind == SourceFile::Kind::Symlink ? Kind::Symlink
                                                                : Kind::File;
        handed.push_back({kind, f.path, encodeNativeName(f.storedName)});
    }
    const int16_t written = write(change.path(), int16_t(s.compressionLevel), handed, report);
    if (written != ZipResult::Success) {
        out.result = written;
        return out;
    }
    struct stat made {};
    // The size on disk replaces the last progress figure, which stays if the stat fails.
    if (::stat(QFile::encodeName(change.path()).constData(), &made) == 0)
        totals.bytesOutput = made.st_size;
    if (error != 0)
        out.result = error;
    else
        out.result = totals.filesSkipped > 0 ? ZipResult::SomeSkipped : ZipResult::Success;
    return out;
}

} // namespace tarnwick::engine
