/*
 * Decides which archive entries an extraction takes, which permissions their files get and which
 * result code a failed write leaves. Selection by name and filtering by size, date and attributes
 * are separate steps: selectEntries applies no filters. Entry indexes tie the steps together,
 * since readAllEntries keeps libzip's order and selectEntries returns positions in that same list.
 */
#include "zip/engine/entryfilter.h"

#include "zip/engine/archivematch.h"

#include <cerrno>
#include <sys/stat.h>

namespace tarnwick::engine {

int16_t checkArchiveAndQueue(const Settings& s) {
    if (s.zipFilename.isEmpty())
        return ZipResult::NoArchiveName;
    if (s.filesToProcess.isEmpty())
        return ZipResult::NothingQueued;
    return ZipResult::Success;
}

// fail keeps the first code, so after an earlier CannotWriteFile a full disk still sets diskFull
// while `error` stays as it was. An exhausted quota counts as a full disk.
void ExtractionFailure::failWriting(int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) {
        diskFull = true;
        fail(ZipResult::DiskFull);
    } else {
        fail(ZipResult::CannotWriteFile);
    }
}

bool passesEntryFilters(const Settings& s, int attributes, bool folder, qint64 size, qint64 modified,
                        bool hasTime) {
    if (attributes & s.excludedAttributes)
        return false;
    if (folder)
        return true;
    // Every required bit must be present: with 3 required, attributes of 1 give 1 & 3 = 1 and the
    // file is refused.
    if ((attributes & s.requiredAttributes) != s.requiredAttributes)
        return false;
    // A limit of 0 means no limit; both size limits and both date limits are inclusive.
    if (s.minSize > 0 && size < s.minSize)
        return false;
    if (s.maxSize > 0 && size > s.maxSize)
        return false;
    if (hasTime && (modified < s.minDateSecs || modified > s.maxDateSecs))
        return false;
    return true;
}

bool entryPassesFilters(const Settings& s, const EntryInfo& e) {
    return passesEntryFilters(s, e.attributes, e.isFolder, e.size, e.modified);
}

namespace {
// The process's umask, read once (reading it means setting it).
mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}
} // namespace

// Without Security and with a umask of 022, a stored 0755 becomes 0777 and then 0755, while 0640
// becomes 0666 and then 0644. Read-only turns that 0644 into 0444. With Security the umask is not
// applied.
mode_t extractedFileMode(const Settings& s, bool hasUnixMode, quint32 unixMode, int attributes) {
    mode_t mode = 0666;
    if (hasUnixMode) {
        if (s.extraHeaders & ExtraHeader::Security)
            mode = unixMode & 0777;
        else if (unixMode & S_IXUSR)
            mode = 0777;
    }
    if (attributes & FileAttribute::ReadOnly)
        mode &= ~mode_t(0222);
    if (!(s.extraHeaders & ExtraHeader::Security))
        mode &= ~processUmask();
    return mode;
}

// On failure `entries` keeps those read so far.
bool readAllEntries(zip_t* za, std::vector<EntryInfo>& entries) {
    const zip_int64_t n = zip_get_num_entries(za, 0);
    entries.clear();
    entries.reserve(size_t(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = 0; i < n; ++i) {
        EntryInfo e;
        if (!readEntry(za, zip_uint64_t(i), e))
            return false;
        entries.push_back(std::move(e));
    }
    return true;
}

std::vector<size_t> selectEntries(const Settings& s, const std::vector<EntryInfo>& entries) {
    QStringList names;
    names.reserve(qsizetype(entries.size()));
    for (const EntryInfo& e : entries)
        names.append(e.name);
    const std::vector<bool> chosen =
        ArchiveMatcher(names).select(s.filesToProcess, s.filesToExclude, s.processSubfolders);
    std::vector<size_t> out;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i])
            out.push_back(i);
    return out;
}

} // namespace tarnwick::engine
