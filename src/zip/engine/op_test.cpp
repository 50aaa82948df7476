// TestArchive: every selected entry read through to its end, streaming, its CRC (and AES code)
// checked; the first damaged entry gives 203 and testing goes on.
//
// Plain entries (stored or deflated, not encrypted) are read and checked by several threads at once
// (orderedrun.h, entrydata.h) and their results taken here in entry order, so the events and results
// are those of one entry after the other; encrypted entries, other methods and any entry whose check
// fails are read here, in turn, through libzip, which tells exactly what is wrong.

#include "zip/engine/centraldirectory.h"
#include "zip/engine/entrydata.h"
#include "zip/engine/entrylocations.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/orderedrun.h"
#include "zip/engine/passwords.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnwick::engine {

namespace {
// RetryPassword means the data was bad but a wrong password may be the cause, so testArchive opens
// the entry again instead of failing it.
enum class Checked { Ok, Damaged, RetryPassword, Aborted };

// Adds to `totals` while it reads, so on a result other than Ok part of the entry may already be
// counted; the caller must restore the totals before a second try.
Checked readThrough(EntryStream& zf, const EntryInfo& e, EventSink& sink, Totals& totals) {
    static thread_local std::vector<char> buffer(1 << 18);
    // With traditional encryption a wrong password can pass the opening check and show up later as
    // garbage, so a CRC, inflate or length error asks for a retry. Other read errors count as
    // damage whatever the encryption.
    auto damaged = [&](bool dataError) {
        return e.encryption == ZIP_EM_TRAD_PKWARE && dataError ? Checked::RetryPassword : Checked::Damaged;
    };
    qint64 done = 0;
    for (;;) {
        if (sink.aborted())
            return Checked::Aborted;
        const zip_int64_t n = zf.read(buffer.data(), buffer.size());
        if (n < 0) {
            const int error = zf.error();
            return damaged(error == ZIP_ER_CRC || error == ZIP_ER_ZLIB || error == ZIP_ER_COMPRESSED_DATA);
        }
        // Data must end at the declared size; reading stops as soon as it goes past it.
        if (n == 0)
            return done == e.size ? Checked::Ok : damaged(true);
        // Tested before anything is added: with size 10, done 8 and n 5, 5 > 2 ends the entry and
        // the extra bytes do not reach the totals.
        if (n > e.size - done)
            return damaged(true);
        done += n;
        totals.bytesProcessed += n;
        totals.bytesOutput += n;
        sink.globalStatusThrottled(totals);
    }
}

// What a worker found: the entry checked out, or it is left to the libzip path.
enum class Found : char { None, Ok, Fallback, Aborted };

struct ArchiveFd {
    int fd = -1;
    ~ArchiveFd() {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

Outcome testArchive(const Settings& s, EventSink& sink, bool readData) {
    Outcome out;
    out.result = checkArchiveAndQueue(s);
    if (out.result != ZipResult::Success)
        return out;
    ChosenEntries archive;
    // `archive.za` is filled before the check runs, so the lambda, which holds it by reference,
    // sees the open archive.
    out.result = openSelectAnnounce(
        s, s.zipFilename, readData ? ZIP_RDONLY : (ZIP_RDONLY | ZIP_CHECKCONS), sink, out.totals, archive,
        [&](zip_t* za) { return checkEntryExtents(s.zipFilename, za, splitViewOf(archive.za)); });
    if (out.result != ZipResult::Success)
        return out;
    const std::vector<EntryInfo>& entries = archive.entries;
    const std::vector<size_t>& chosen = archive.chosen;
    EntryOpener opener(archive.za.get(), s.password, sink);
    int16_t first = 0;
    // Keeps the first failure only: 204 followed by 203 ends the operation with 204.
    auto fail = [&](int16_t code) {
        if (first == 0)
            first = code;
    };

    // The workers read the archive itself; a split set is read through libzip alone.
    ArchiveFd archiveFd;
    // Stays empty for a split set, a test without data or a file that cannot be opened here;
    // eligible() then refuses every entry and `take` does the work.
    std::vector<EntryLocation> locations;
    quint64 archiveSize = 0;
    if (readData && !splitViewOf(archive.za)) {
        archiveFd.fd = ::open(encodeNativeName(s.zipFilename).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (archiveFd.fd >= 0 && ::fstat(archiveFd.fd, &st) == 0 && S_ISREG(st.st_mode)) {
            archiveSize = quint64(st.st_size);
            locations = readEntryLocations(archiveFd.fd, archiveSize,
                                           quint64(zip_get_num_entries(archive.za.get(), 0)));
        }
    }
    // The directory as read for the workers must agree with libzip on the CRC and both sizes,
    // otherwise the entry is left to libzip. The index is tested before use, as `locations` may be
    // shorter than the entry list.
    auto eligible = [&](const EntryInfo& e) {
        if (e.isFolder || e.size == 0 || !EntryDataReader::handles(e) || e.index >= locations.size())
            return false;
        const EntryLocation& loc = locations[e.index];
        return loc.crc == e.crc && loc.size == quint64(e.size) &&
               loc.compressedSize == quint64(e.compressedSize);
    };

    // One slot per chosen entry, sized before the threads start: the producer of item k writes
    // only slot k, and `take` reads it once that item is done. None remains for items that were
    // not produced.
    std::vector<Found> found(chosen.size(), Found::None);
    bool aborted = false;
    // Totals as they stood when the current item began. Progress of an unfinished item is shown on
    // a copy of them, so nothing has to be undone when a worker's check fails.
    Totals before;
    OrderedWork work;
    work.count = chosen.size();
    work.workers = std::min<int>(engineWorkers(), int(std::max<size_t>(chosen.size(), 1)));
    work.window = size_t(work.workers) * 32;
    work.parallel.resize(chosen.size());
    for (size_t k = 0; k < chosen.size(); ++k)
        work.parallel[k] = eligible(entries[chosen[k]]) ? 1 : 0;
    // Reports no failure itself: any trouble becomes Fallback, and `take` reads the entry again to
    // get its exact code.
    work.produce = [&](size_t k, std::atomic<qint64>& progress, bool onWorker) {
        const EntryInfo& e = entries[chosen[k]];
        EntryDataReader reader(archiveFd.fd, archiveSize, [&] { return sink.aborted(); });
        QByteArray localExtra;
        if (!reader.openLocal(locations[e.index], e, localExtra)) {
            found[k] = Found::Fallback;
            return;
        }
        const EntryDataReader::Result r = reader.read(
            e, [](const char*, size_t) { return true; },
            [&](qint64 done) {
                progress.store(done, std::memory_order_relaxed);
                // Events belong to the calling thread. On a worker the stored count is enough,
                // since `waiting` reports it.
                if (!onWorker) {
                    Totals t = before;
                    t.bytesProcessed += done;
                    t.bytesOutput += done;
                    sink.globalStatusThrottled(t);
                }
            });
        found[k] = r == EntryDataReader::Result::Ok        ? Found::Ok
                   : r == EntryDataReader::Result::Aborted ? Found::Aborted
                                                           : Found::Fallback;
    };
    work.begin = [&](size_t k) {
        if (sink.aborted()) {
            aborted = true;
            return false;
        }
        const EntryInfo& e = entries[chosen[k]];
        sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
        before = out.totals;
        return true;
    };
    work.waiting = [&](size_t, qint64 progress) {
        Totals t = before;
        t.bytesProcessed += progress;
        t.bytesOutput += progress;
        sink.globalStatusThrottled(t);
    };
    work.take = [&](size_t k) {
        const EntryInfo& e = entries[chosen[k]];
        if (!readData || e.isFolder || e.size == 0) {
            ++out.totals.filesProcessed;
            sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            return true;
        }
        // An abort seen after a good check still wins, and the entry is then not counted.
        if (found[k] == Found::Ok || found[k] == Found::Aborted) {
            if (found[k] == Found::Aborted || sink.aborted()) {
                aborted = true;
                return false;
            }
            out.totals.bytesProcessed += e.size;
            out.totals.bytesOutput += e.size;
            ++out.totals.filesProcessed;
            sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            sink.globalStatus(out.totals);
            return true;
        }
        const qint64 start = out.totals.bytesProcessed;
        for (;;) {
            int16_t opened = 0;
            std::unique_ptr<EntryStream> zf = opener.open(e, opened);
            if (!zf) {
                if (opened == ZipResult::Aborted) {
                    aborted = true;
                    return false;
                }
                sink.skippingFile(e.name, opened == ZipResult::BadPassword         ? SkipReason::NoPassword
                                          : opened == ZipResult::UnsupportedMethod ? SkipReason::Unsupported
                                                                                   : SkipReason::Unreadable);
                ++out.totals.filesSkipped;
                fail(opened);
                break;
            }
            const Checked checked = readThrough(*zf, e, sink, out.totals);
            zf.reset();
            if (checked == Checked::Aborted) {
                aborted = true;
                return false;
            }
            if (checked == Checked::RetryPassword) {
                // Both counters grow by the same amounts, so one saved value resets both: 1000
                // before, 1300 when the error shows, 1000 again for the next try.
                out.totals.bytesProcessed = out.totals.bytesOutput = start;
                opener.rejectLast();
                continue;
            }
            // A damaged entry counts as neither processed nor skipped, and testing goes on with
            // the next one.
            if (checked == Checked::Damaged)
                fail(ZipResult::EntryDamaged);
            else
                ++out.totals.filesProcessed;
            sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            break;
        }
        sink.globalStatus(out.totals);
        return true;
    };
    // No `drop` is set, because a result is only a value in `found`. The workers have ended when
    // this returns, so the locals and the descriptor they use outlive them.
    runOrdered(work);
    out.result = aborted ? ZipResult::Aborted : first;
    return out;
}

} // namespace tarnwick::engine
