#include "zip/engine/repair.h"

#include "zip/engine/repair_check.h"
#include "zip/engine/repair_locate.h"
#include "zip/engine/repair_source.h"
#include "zip/engine/repair_writer.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tarnwick {

using namespace repair;

QString repairDropReasonText(RepairDropReason reason) {
    switch (reason) {
    case RepairDropReason::Truncated:
        return QStringLiteral("data cut short (the archive ends inside it)");
    case RepairDropReason::DataDamaged:
        return QStringLiteral("data damaged (CRC or decompression error)");
    case RepairDropReason::HeaderDamaged:
        return QStringLiteral("header missing or damaged");
    case RepairDropReason::Unverifiable:
        return QStringLiteral("compression method cannot be checked without the central directory");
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

RepairEntryStatus statusOf(const EntryRecord& r) {
    RepairEntryStatus s;
    s.name = decodeEntryName(r.name, r.flags);
    s.size = qint64(r.size);
    s.compressedSize = qint64(r.compressedSize);
    return s;
}

// The AES extra field (0x9901) names the real method and the key size: without it no reader can
// decrypt the entry, and libzip refuses the whole archive that holds one.
bool hasAesExtra(const QByteArray& extra) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.constData());
    for (qsizetype i = 0; i + 4 <= extra.size();) {
        const uint16_t id = get16(p + i);
        const uint16_t size = get16(p + i + 2);
        if (i + 4 + size > extra.size())
            return false;
        if (id == 0x9901 && size >= 7)
            return true;
        i += 4 + size;
    }
    return false;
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
        const EntryRecord& r = c.record;
        RepairEntryStatus status = statusOf(r);
        if (m_cb.entryStarted)
            m_cb.entryStarted(status);
        if (c.dropped)
            return drop(status, *c.dropped);
        if (r.method == MethodAes &&
            !(hasAesExtra(r.localExtra) && hasAesExtra(r.fromCentral ? r.centralExtra : r.localExtra)))
            return drop(status, RepairDropReason::HeaderDamaged);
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
        m_result.bytesSaved += qint64(r.size);
        m_result.compressedBytesSaved += qint64(r.compressedSize);
        status.bytesProcessed = qint64(r.compressedSize);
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
        bytes += qint64(c.record.size);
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
