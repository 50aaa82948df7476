// TestArchive: every selected entry read through to its end, streaming, its CRC (and AES code)
// checked by libzip; the first damaged entry gives 203 and testing goes on.

#include "zip/engine/centraldirectory.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/passwords.h"

#include <vector>

namespace tarnwick::engine {

namespace {
enum class Checked { Ok, Damaged, RetryPassword, Aborted };

Checked readThrough(EntryStream& zf, const EntryInfo& e, EventSink& sink, Totals& totals) {
    static thread_local std::vector<char> buffer(1 << 18);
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
        if (n > e.size - done)
            return damaged(true);
        done += n;
        totals.bytesProcessed += n;
        totals.bytesOutput += n;
        sink.globalStatusThrottled(totals);
    }
}
} // namespace

Outcome testArchive(const Settings& s, EventSink& sink, bool readData) {
    Outcome out;
    out.result = checkArchiveAndQueue(s);
    if (out.result != ZipResult::Success)
        return out;
    ChosenEntries archive;
    out.result = openSelectAnnounce(
        s, s.zipFilename, readData ? ZIP_RDONLY : (ZIP_RDONLY | ZIP_CHECKCONS), sink, out.totals, archive,
        [&](zip_t* za) { return checkEntryExtents(s.zipFilename, za, splitViewOf(archive.za)); });
    if (out.result != ZipResult::Success)
        return out;
    const std::vector<EntryInfo>& entries = archive.entries;
    EntryOpener opener(archive.za.get(), s.password, sink);
    int16_t first = 0;
    auto fail = [&](int16_t code) {
        if (first == 0)
            first = code;
    };
    for (size_t i : archive.chosen) {
        if (sink.aborted()) {
            out.result = ZipResult::Aborted;
            return out;
        }
        const EntryInfo& e = entries[i];
        sink.fileStatus(e.name, e.size, e.compressedSize, 0, false);
        if (!readData || e.isFolder || e.size == 0) {
            ++out.totals.filesProcessed;
            sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            continue;
        }
        const qint64 before = out.totals.bytesProcessed;
        for (;;) {
            int16_t opened = 0;
            std::unique_ptr<EntryStream> zf = opener.open(e, opened);
            if (!zf) {
                if (opened == ZipResult::Aborted) {
                    out.result = ZipResult::Aborted;
                    return out;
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
                out.result = ZipResult::Aborted;
                return out;
            }
            if (checked == Checked::RetryPassword) {
                out.totals.bytesProcessed = out.totals.bytesOutput = before;
                opener.rejectLast();
                continue;
            }
            if (checked == Checked::Damaged)
                fail(ZipResult::EntryDamaged);
            else
                ++out.totals.filesProcessed;
            sink.fileStatus(e.name, e.size, e.compressedSize, e.size, true);
            break;
        }
        sink.globalStatus(out.totals);
    }
    out.result = first;
    return out;
}

} // namespace tarnwick::engine
