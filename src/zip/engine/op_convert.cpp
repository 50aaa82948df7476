// ConvertArchive: a self-extractor (module + configuration block + archive with shifted offsets)
// when SfxBinaryModule is set, otherwise a checked copy of the archive (the place of the repair).
// The source is never written.

#include "zip/engine/commit.h"
#include "zip/engine/entryfilter.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/repair.h"
#include "zip/engine/sfxlayout.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tarnwick::engine {

namespace {

bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Reports every entry as copied (the copy itself is one raw pass).
void reportEntries(const std::vector<EntryInfo>& entries, EventSink& sink, Totals& totals) {
    for (const EntryInfo& e : entries) {
        sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
        ++totals.filesProcessed;
        totals.bytesProcessed += e.size;
        totals.bytesOutput += e.compressedSize;
        sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
    }
}

// The repair: every entry whose data checks out, copied raw into a fresh archive (found through the
// central directory, or by scanning local headers when it is unusable). A copy that our own reader
// would refuse is never kept: the repair then fails with 202 and "Archive repaired..." is not shown.
Outcome repair(const Settings& s, const QString& destination, EventSink& sink) {
    Outcome out;
    RepairCallbacks callbacks;
    callbacks.entriesLocated = [&](qint64 entries, qint64 bytes) {
        out.totals.filesTotal = entries;
        out.totals.bytesTotal = bytes;
        sink.globalStatus(out.totals);
    };
    callbacks.entryStarted = [&](const RepairEntryStatus& e) {
        sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
    };
    callbacks.entryProgress = [&](const RepairEntryStatus& e) {
        Totals now = out.totals;
        now.bytesProcessed += e.bytesProcessed;
        sink.globalStatusThrottled(now);
    };
    callbacks.entryCompleted = [&](const RepairEntryStatus& e, bool saved) {
        if (saved) {
            ++out.totals.filesProcessed;
            out.totals.bytesProcessed += e.size;
            out.totals.bytesOutput += e.compressedSize;
            sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
        } else {
            ++out.totals.filesSkipped;
            out.totals.bytesSkipped += e.size;
            sink.skippingFile(e.name, SkipReason::Unreadable);
        }
        sink.globalStatus(out.totals);
    };
    callbacks.shouldAbort = [&] { return sink.aborted(); };
    const RepairResult result = repairZipArchive(s.zipFilename, destination, callbacks);
    out.result = result.code;
    if (result.code == ZipResult::Success || result.code == ZipResult::RepairedWithLosses)
        out.totals.bytesOutput = result.bytesWritten;
    return out;
}

int16_t makeSelfExtractor(const Settings& s, const QString& destination, EventSink& sink) {
    QFile module(s.sfxModule);
    if (!module.open(QIODevice::ReadOnly))
        return ZipResult::SfxModuleMissing;
    QByteArray prefix = module.readAll();
    if (module.error() != QFileDevice::NoError)
        return ZipResult::SfxModuleMissing;
    prefix += sfxConfigBlock(prefix.size(), s.sfxMessages, s.sfxStrings, s.sfxDefaultFolder);
    // A self-extractor is run: it is made executable for whoever may read it.
    return writePrefixedArchive(prefix, s.zipFilename, destination, sink, true);
}

} // namespace

Outcome convertArchive(const Settings& s, EventSink& sink, const QString& destination) {
    Outcome out;
    if (s.zipFilename.isEmpty()) {
        out.result = ZipResult::NoArchiveName;
        return out;
    }
    if (destination.isEmpty()) {
        out.result = ZipResult::CannotWriteFile;
        return out;
    }
    if (sameFile(s.zipFilename, destination)) {
        out.result = ZipResult::DestinationIsSource;
        return out;
    }
    // The destination is written like a changed archive: where its link leads, one writer at a time.
    ArchiveChange change;
    out.result = change.begin(destination, sink);
    if (out.result != ZipResult::Success)
        return out;
    const QString& target = change.path();
    if (s.sfxModule.isEmpty())
        return repair(s, target, sink);
    if (isSplitArchive(s.zipFilename)) {
        out.result = ZipResult::SplitArchive;
        return out;
    }
    ZipHandle za;
    std::vector<EntryInfo> entries;
    out.result = openAndReadEntries(s.zipFilename, ZIP_RDONLY, za, entries);
    if (out.result != ZipResult::Success)
        return out;
    za.reset();
    out.totals.filesTotal = qint64(entries.size());
    for (const EntryInfo& e : entries)
        out.totals.bytesTotal += e.size;
    sink.globalStatus(out.totals);
    out.result = makeSelfExtractor(s, target, sink);
    if (out.result == ZipResult::Success) {
        reportEntries(entries, sink, out.totals);
        out.totals.bytesOutput = QFileInfo(target).size();
        sink.globalStatus(out.totals);
    }
    return out;
}

} // namespace tarnwick::engine
