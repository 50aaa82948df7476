#include "zip/engine/repair.h"

#include "zip/engine/repair_check.h"
#include "zip/engine/repair_locate.h"
#include "zip/engine/repair_source.h"
#include "zip/engine/repair_verify.h"
#include "zip/engine/repair_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

#include <sys/stat.h>

namespace tarnwick {

using namespace repair;

QString repairDropReasonText(RepairDropReason reason) {
    switch (reason) {
    case RepairDropReason::Truncated:
        return QCoreApplication::translate("Repair", "data cut short (the archive ends inside it)");
    case RepairDropReason::DataDamaged:
        return QCoreApplication::translate("Repair", "data damaged (CRC or decompression error)");
    case RepairDropReason::HeaderDamaged:
        return QCoreApplication::translate("Repair", "header missing or damaged");
    case RepairDropReason::Unverifiable:
        return QCoreApplication::translate(
            "Repair", "compression method cannot be checked without the central directory");
    }
    return QString();
}

namespace {

// True when both names lead to the same file (a link or another spelling of the source included).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A size as reported: a damaged header can claim more than 2^63 bytes, and totals must not overflow.
qint64 reported(uint64_t size) {
    return qint64(std::min<uint64_t>(size, uint64_t(std::numeric_limits<qint64>::max())));
}

void addTo(qint64& total, uint64_t size) {
    total =
        reported(uint64_t(total) + std::min<uint64_t>(size, uint64_t(std::numeric_limits<qint64>::max())));
}

RepairEntryStatus statusOf(const EntryRecord& r) {
    RepairEntryStatus s;
    s.name = decodeEntryName(r.name, r.flags);
    s.size = reported(r.size);
    s.compressedSize = reported(r.compressedSize);
    return s;
}

// The first block of a run of extra field blocks (header included).
QByteArray firstBlock(const QByteArray& blocks) {
    if (blocks.size() < 4)
        return {};
    return blocks.left(4 + get16(reinterpret_cast<const unsigned char*>(blocks.constData()) + 2));
}

// The AES extra field (0x9901) names the real method and the key size: without a usable one no
// reader can decrypt the entry, and libzip refuses the whole archive that holds one. Usable as libzip
// reads it: 7 bytes of data, version 1 or 2, vendor "AE", key size 1 to 3.
bool usableAesField(const QByteArray& block) {
    if (block.size() != 11)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
    const uint16_t version = get16(p + 4);
    return (version == 1 || version == 2) && p[6] == 'A' && p[7] == 'E' && p[8] >= 1 && p[8] <= 3;
}

// libzip compares an entry's local header with its central record, and refuses the archive when
// they differ; flags, times and sizes are written alike, but two extra fields change what it
// compares: the AES field gives the method, and the Unicode path field (0x7075) the name. Both
// headers get the same ones: the central record's Unicode path, and its AES field when usable, else
// the local header's. These go first, so that no length limit can cut them off. Returns why the
// entry is lost when no usable AES field is there.
std::optional<RepairDropReason> makeHeadersAgree(EntryRecord& r) {
    if (r.fromCentral) {
        const QByteArray path = extraBlocksWithId(r.centralExtra, ExtraUnicodePath);
        r.centralExtra = path + extraWithoutId(r.centralExtra, ExtraUnicodePath);
        r.localExtra = path + extraWithoutId(r.localExtra, ExtraUnicodePath);
    }
    if (r.method != MethodAes)
        return std::nullopt;
    const QByteArray central =
        firstBlock(extraBlocksWithId(r.fromCentral ? r.centralExtra : r.localExtra, ExtraAes));
    const QByteArray local = firstBlock(extraBlocksWithId(r.localExtra, ExtraAes));
    const QByteArray aes = usableAesField(central) ? central : usableAesField(local) ? local : QByteArray();
    if (aes.isEmpty())
        return RepairDropReason::HeaderDamaged;
    r.localExtra = aes + extraWithoutId(r.localExtra, ExtraAes);
    if (r.fromCentral)
        r.centralExtra = aes + extraWithoutId(r.centralExtra, ExtraAes);
    return std::nullopt;
}

DataMode modeOf(const EntryRecord& r) {
    if (!r.verifiable())
        return DataMode::Raw;
    return r.method == MethodStored ? DataMode::Stored : DataMode::Deflated;
}

class Repairer {
public:
    Repairer(SourceFile& source, OutputFile& out, const RepairCallbacks& cb, RepairResult& result)
        : m_source(source), m_out(out), m_cb(cb), m_result(result) {}

    // Checks and copies one entry; a ZipResult code that stops the whole repair, or Success.
    int16_t copy(const Candidate& c) {
        EntryRecord r = c.record;
        RepairEntryStatus status = statusOf(r);
        if (m_cb.entryStarted)
            m_cb.entryStarted(status);
        if (c.dropped)
            return drop(status, *c.dropped);
        if (const std::optional<RepairDropReason> lost = makeHeadersAgree(r))
            return drop(status, *lost);
        const uint64_t start = m_out.position();
        if (!m_out.write(localHeader(r)))
            return m_out.errorCode();
        DataHooks hooks;
        hooks.sink = [this](const char* data, size_t n) { return m_out.write(data, n); };
        hooks.shouldAbort = m_cb.shouldAbort;
        hooks.progress = [&](uint64_t consumed) {
            status.bytesProcessed = qint64(consumed);
            if (m_cb.entryProgress)
                m_cb.entryProgress(status);
        };
        const DataMode mode = modeOf(r);
        const DataCheck check = readEntryData(m_source, r.dataOffset, r.compressedSize, mode, hooks);
        switch (check.status) {
        case CheckStatus::Aborted:
            return ZipResult::Aborted;
        case CheckStatus::ReadError:
            return ZipResult::CannotReadFile;
        case CheckStatus::WriteError:
            return m_out.errorCode();
        case CheckStatus::Truncated:
        case CheckStatus::Damaged:
            return rollback(start, status,
                            check.status == CheckStatus::Truncated ? RepairDropReason::Truncated
                                                                   : RepairDropReason::DataDamaged);
        case CheckStatus::Ok:
            break;
        }
        if (mode != DataMode::Raw && (check.crc != r.crc || check.produced != r.size))
            return rollback(start, status, RepairDropReason::DataDamaged);
        if (keepsDescriptor(r) && !m_out.write(dataDescriptor(r)))
            return m_out.errorCode();
        m_written.push_back({r, start});
        ++m_result.entriesSaved;
        if (mode == DataMode::Raw)
            ++m_result.entriesUnverified;
        addTo(m_result.bytesSaved, r.size);
        addTo(m_result.compressedBytesSaved, r.compressedSize);
        status.bytesProcessed = reported(r.compressedSize);
        if (m_cb.entryCompleted)
            m_cb.entryCompleted(status, true);
        return ZipResult::Success;
    }

    // The central directory and end records of what was saved.
    int16_t finish(const QByteArray& comment) {
        const uint64_t cdOffset = m_out.position();
        for (const Written& w : m_written) {
            if (!m_out.write(centralHeader(w.record, w.offset)))
                return m_out.errorCode();
        }
        const uint64_t cdSize = m_out.position() - cdOffset;
        if (!m_out.write(endRecords(m_written.size(), cdOffset, cdSize, comment)))
            return m_out.errorCode();
        m_result.bytesWritten = qint64(m_out.position());
        return ZipResult::Success;
    }

private:
    struct Written {
        EntryRecord record;
        uint64_t offset;
    };

    int16_t drop(const RepairEntryStatus& status, RepairDropReason reason) {
        m_result.dropped.push_back({status.name, reason});
        if (m_cb.entryCompleted)
            m_cb.entryCompleted(status, false);
        return ZipResult::Success;
    }

    int16_t rollback(uint64_t start, const RepairEntryStatus& status, RepairDropReason reason) {
        if (!m_out.rollback(start))
            return m_out.errorCode();
        return drop(status, reason);
    }

    SourceFile& m_source;
    OutputFile& m_out;
    const RepairCallbacks& m_cb;
    RepairResult& m_result;
    std::vector<Written> m_written;
};

// A copy is only reported when the engine's own reader opens it: one that fails is not renamed into
// place (the temporary file goes) and the repair fails as if nothing could be saved.
int16_t checkCopy(OutputFile& out, RepairResult& result) {
    int error = 0;
    if (!out.readBack([&](int fd) { error = checkCopyOpens(fd, uint64_t(result.entriesSaved)); }))
        return out.errorCode() ? out.errorCode() : int16_t(ZipResult::CannotWriteFile);
    if (error == 0)
        return ZipResult::Success;
    result.copyCheckError = error;
    return ZipResult::ArchiveDamaged;
}

} // namespace

RepairResult repairZipArchive(const QString& source, const QString& destination, const RepairCallbacks& cb) {
    RepairResult result;
    SourceFile in;
    result.code = in.open(source);
    if (result.code != ZipResult::Success)
        return result;
    if (destination.isEmpty() || QFileInfo(destination).isDir()) {
        result.code = ZipResult::CannotWriteFile;
        return result;
    }
    if (sameFile(source, destination)) {
        result.code = ZipResult::DestinationIsSource;
        return result;
    }
    Located located = locateEntries(in, cb.shouldAbort);
    result.usedCentralDirectory = located.usedCentralDirectory;
    result.prefixBytes = qint64(located.prefixBytes);
    result.entriesFound = qint64(located.entries.size());
    if (located.code != ZipResult::Success) {
        result.code = located.code;
        return result;
    }
    bool anyUsable = located.usedCentralDirectory && located.entries.empty(); // an empty, intact archive
    qint64 bytes = 0;
    for (const Candidate& c : located.entries) {
        anyUsable = anyUsable || !c.dropped;
        addTo(bytes, c.record.size);
    }
    if (cb.entriesLocated)
        cb.entriesLocated(result.entriesFound, bytes);
    if (!anyUsable) {
        // Report each lost entry all the same, so the caller can list them.
        OutputFile none;
        Repairer reporter(in, none, cb, result);
        for (const Candidate& c : located.entries)
            reporter.copy(c);
        result.code = ZipResult::ArchiveDamaged;
        return result;
    }
    OutputFile out;
    result.code = out.open(destination);
    if (result.code != ZipResult::Success)
        return result;
    Repairer repairer(in, out, cb, result);
    for (const Candidate& c : located.entries) {
        if (cb.shouldAbort && cb.shouldAbort()) {
            result.code = ZipResult::Aborted;
            return result;
        }
        result.code = repairer.copy(c);
        if (result.code != ZipResult::Success)
            return result;
    }
    if (result.entriesSaved == 0 && !located.entries.empty()) {
        result.code = ZipResult::ArchiveDamaged;
        return result;
    }
    result.code = repairer.finish(located.archiveComment);
    if (result.code == ZipResult::Success)
        result.code = checkCopy(out, result);
    if (result.code == ZipResult::Success && cb.shouldAbort && cb.shouldAbort())
        result.code = ZipResult::Aborted;
    if (result.code == ZipResult::Success)
        result.code = out.commit();
    if (result.code == ZipResult::Success && !result.dropped.empty())
        result.code = ZipResult::RepairedWithLosses;
    if (result.code != ZipResult::Success && result.code != ZipResult::RepairedWithLosses)
        result.bytesWritten = 0;
    return result;
}

} // namespace tarnwick
