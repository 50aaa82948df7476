// ListArchive and QueryArchiveInfo: read the central directory only.

#include "zip/engine/centraldirectory.h"
#include "zip/engine/entryfilter.h"
#include "zip/engine/operations.h"

#include <QFile>

#include <array>
#include <sys/stat.h>

namespace tarnwick::engine {

namespace {
// The entries of an archive share some times (and an entry's three times are often one): each
// distinct time is made once and shared.
class LocalTimeCache {
public:
    // Direct-mapped cache: a time has one possible slot, and a different time that lands there
    // replaces the old one. A collision therefore costs a repeated conversion but never gives a
    // wrong time.
    QDateTime at(qint64 secs) {
        // An entry without a time gets a null QDateTime and takes up no slot.
        if (secs == kNoTime)
            return QDateTime();
        // The unsigned casts keep the index in range for times before 1970. Folding in the higher
        // bits separates times that are multiples of 1024 apart: 2048 goes to slot 1 and 4096 to
        // slot 2, where a bare remainder would put both in slot 0.
        Slot& slot = m_slots[size_t(quint64(secs) ^ (quint64(secs) >> 11)) % m_slots.size()];
        // Without the filled flag, an unused slot would pass for a cached time of 0 seconds.
        if (!slot.filled || slot.secs != secs) {
            slot.filled = true;
            slot.secs = secs;
            slot.time = m_times.at(secs);
        }
        return slot.time;
    }

private:
    struct Slot {
        bool filled = false;
        qint64 secs = 0;
        QDateTime time;
    };
    LocalTimes m_times;
    std::array<Slot, 1024> m_slots;
};

// A plain archive file (one part, not empty) read straight from its central directory; false leaves
// it, with every failure and its code, to libzip.
bool readPlainArchive(const QString& path, std::vector<EntryInfo>& entries) {
    struct stat st {};
    // stat follows links, so a link to a regular file counts as plain too.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0 || splitKindOf(path) != SplitKind::None)
        return false;
    return readEntriesDirectly(RawFile(path), entries);
}
} // namespace

Outcome listArchive(const Settings& s, EventSink& sink) {
    Outcome out;
    ZipHandle za;
    std::vector<EntryInfo> entries;
    // From here on, complete tells whether all entries were read. If the direct read fails, libzip
    // opens the archive and its reading decides.
    bool complete = readPlainArchive(s.zipFilename, entries);
    if (!complete) {
        out.result = openArchive(s.zipFilename, ZIP_RDONLY, za, &sink);
        if (out.result != ZipResult::Success)
            return out;
        complete = readAllEntries(za.get(), entries);
    }
    Settings all;
    // An empty selection lists everything, less the exclusions.
    all.filesToProcess = s.filesToProcess.isEmpty() ? QStringList{QStringLiteral("*")} : s.filesToProcess;
    all.filesToExclude = s.filesToExclude;
    all.processSubfolders = s.processSubfolders;
    auto times = std::make_unique<LocalTimeCache>();
    const std::shared_ptr<const SplitView>& view = splitViewOf(za);
    for (size_t i : selectEntries(all, entries)) {
        if (sink.aborted()) {
            out.result = ZipResult::Aborted;
            return out;
        }
        const EntryInfo& e = entries[i];
        ListedEntry row;
        row.name = e.name;
        row.size = e.size;
        row.compressedSize = e.compressedSize;
        row.attributes = e.attributes;
        row.crc = e.crc;
        row.method = e.method;
        row.encrypted = e.encryption != ZIP_EM_NONE;
        row.modified = times->at(e.modified);
        // A missing access or creation time falls back to the modification time; if that is
        // missing as well, the column stays null.
        row.accessed = times->at(e.accessed != kNoTime ? e.accessed : e.modified);
        row.created = times->at(e.created != kNoTime ? e.created : e.modified);
        // Without a split view, the row is on disk 1.
        row.disk = view ? view->diskOfEntry(e.index) : 1;
        row.comment = e.comment;
        sink.listingFile(row);
        ++out.totals.filesTotal;
        ++out.totals.filesProcessed;
        out.totals.bytesTotal += e.size;
        out.totals.bytesProcessed += e.size;
        out.totals.bytesOutput += e.compressedSize;
    }
    // Entries that could be read have already gone to the sink; the damage is reported only after
    // them.
    if (!complete)
        out.result = ZipResult::ArchiveDamaged;
    return out;
}

int16_t queryArchiveInfo(const QString& zipFilename, ArchiveInfo& info) {
    info = ArchiveInfo{};
    if (zipFilename.isEmpty())
        return ZipResult::NoArchiveName;
    ZipHandle za;
    // No disk is asked for here: with a part missing, the end record still tells the entry count.
    const int16_t result = openArchive(zipFilename, ZIP_RDONLY, za);
    // This still counts as success, but only the entry count is known: both size sums keep their
    // initial values.
    if (result == ZipResult::MissingDisk && isSplitArchive(zipFilename)) {
        info.spanned = true;
        info.files = splitArchiveEntryCount(zipFilename);
        return ZipResult::Success;
    }
    if (result != ZipResult::Success)
        return result;
    info.spanned = splitViewOf(za) != nullptr;
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    zip_stat_t st;
    for (zip_int64_t i = 0; i < n; ++i) {
        if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) != 0) {
            // Drops the sums gathered so far, so that a damaged archive doesn't leave partial
            // totals with the caller.
            info = ArchiveInfo{};
            return ZipResult::ArchiveDamaged;
        }
        ++info.files;
        info.compressed += qint64(st.comp_size);
        info.uncompressed += qint64(st.size);
    }
    return ZipResult::Success;
}

} // namespace tarnwick::engine
