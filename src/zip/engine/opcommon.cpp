/*
 * Takes an operation from its settings to the first totals the user sees, either from an archive's
 * entries or from files on disk. The archive path opens, reads, checks, selects and announces,
 * each step relying on the one before; the disk path scans, reports what was left out, then adds
 * up the totals. Results go into objects the caller owns, which may be partly filled when a
 * failure code comes back.
 */
#include "zip/engine/opcommon.h"

#include "zip/engine/entryfilter.h"

namespace tarnwick::engine {

int16_t openAndReadEntries(const QString& path, int flags, ZipHandle& za, std::vector<EntryInfo>& entries,
                           EventSink* sink) {
    const int16_t opened = openArchive(path, flags, za, sink);
    if (opened != ZipResult::Success)
        return opened;
    if (!readAllEntries(za.get(), entries))
        return ZipResult::ArchiveDamaged;
    return ZipResult::Success;
}

void announceEntries(const std::vector<EntryInfo>& entries, const std::vector<size_t>& chosen, Totals& totals,
                     EventSink& sink) {
    // The count is set but the bytes are added, so bytesTotal must be 0 on entry; a second call
    // with the same entries would double it.
    totals.filesTotal = qint64(chosen.size());
    for (size_t i : chosen)
        totals.bytesTotal += entries[i].size;
    sink.globalStatus(totals);
}

int16_t openSelectAnnounce(const Settings& s, const QString& path, int flags, EventSink& sink, Totals& totals,
                           ChosenEntries& out, const std::function<int16_t(zip_t*)>& check,
                           const std::function<bool(const EntryInfo&)>& keep) {
    int16_t result = openAndReadEntries(path, flags, out.za, out.entries, &sink);
    // The check comes before the selection, so its code wins over NoMatch.
    if (result == ZipResult::Success && check)
        result = check(out.za.get());
    if (result != ZipResult::Success)
        return result;
    out.chosen.clear();
    for (size_t i : selectEntries(s, out.entries))
        if (!keep || keep(out.entries[i]))
            out.chosen.push_back(i);
    if (out.chosen.empty())
        return ZipResult::NoMatch;
    announceEntries(out.entries, out.chosen, totals, sink);
    return ZipResult::Success;
}

int16_t scanSources(const Settings& s, const struct stat& archiveStat, EventSink& sink,
                    std::vector<SourceFile>& files, Totals& totals, int16_t& leftOutResult) {
    leftOutResult = 0;
    sink.globalStatus(totals);
    DiskScanner scanner(s, archiveStat, [&] { return sink.aborted(); });
    files = scanner.scan();
    // A scan cut short may have found only part of the files, so its list is not used.
    if (sink.aborted())
        return ZipResult::Aborted;
    for (const LeftOut& left : scanner.leftOut()) {
        sink.fileStatus(left.name, 0, 0, 0, false);
        sink.skippingFile(left.name, left.reason);
        if (leftOutResult == 0)
            leftOutResult = left.code;
        sink.failedOn(left.path, left.error);
    }
    totals.filesSkipped = qint64(scanner.leftOut().size());
    // Left-out files count in both figures: with 2 left out and 5 found, filesSkipped is 2 and
    // filesTotal ends at 7.
    totals.filesTotal = totals.filesSkipped;
    if (files.empty())
        return leftOutResult != 0 ? leftOutResult : ZipResult::NoMatch;
    totals.filesTotal += qint64(files.size());
    for (const SourceFile& f : files)
        if (f.kind == SourceFile::Kind::File)
            totals.bytesTotal += f.st.st_size;
    return ZipResult::Success;
}

} // namespace tarnwick::engine
