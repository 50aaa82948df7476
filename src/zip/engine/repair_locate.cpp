#include "zip/engine/repair_locate.h"

#include "zip/engine/repair_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnwick::repair {

namespace {

constexpr uint32_t Max32 = 0xffffffffu;

const unsigned char* ubytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

struct EndInfo {
    uint64_t cdEnd = 0; // where the central directory should end (ZIP64 end record or end record)
    uint64_t entries = 0;
    uint64_t cdSize = 0;
    uint64_t cdOffset = 0;
    QByteArray comment;
};

// The end record: the last one whose comment reaches exactly to the end of the file, else the last
// one whose comment fits in it. Then the ZIP64 end record, when a locator precedes it.
std::optional<EndInfo> findEnd(SourceFile& src) {
    const uint64_t size = src.size();
    if (size < uint64_t(EndRecordSize))
        return std::nullopt;
    const uint64_t tailLen = std::min<uint64_t>(size, 0xffff + EndRecordSize);
    QByteArray tail(qsizetype(tailLen), '\0');
    if (!src.readExact(size - tailLen, tail.data(), size_t(tailLen)))
        return std::nullopt;
    std::optional<uint64_t> exact, loose;
    for (qsizetype i = qsizetype(tailLen) - EndRecordSize; i >= 0 && !exact; --i) {
        if (get32(ubytes(tail) + i) != EndSig)
            continue;
        const uint64_t pos = size - tailLen + uint64_t(i);
        const uint64_t end = pos + EndRecordSize + get16(ubytes(tail) + i + 20);
        if (end == size)
            exact = pos;
        else if (end < size && !loose)
            loose = pos;
    }
    const std::optional<uint64_t> at = exact ? exact : loose;
    if (!at)
        return std::nullopt;
    const unsigned char* e = ubytes(tail) + (*at - (size - tailLen));
    EndInfo info;
    info.cdEnd = *at;
    info.entries = get16(e + 10);
    info.cdSize = get32(e + 12);
    info.cdOffset = get32(e + 16);
    info.comment = tail.mid(qsizetype(*at - (size - tailLen)) + EndRecordSize, get16(e + 20));
    unsigned char loc[Zip64LocatorSize];
    if (*at >= uint64_t(Zip64LocatorSize) && src.readExact(*at - Zip64LocatorSize, loc, sizeof loc) &&
        get32(loc) == Zip64LocatorSig) {
        std::vector<uint64_t> places;
        if (*at >= uint64_t(Zip64LocatorSize + Zip64EndSize))
            places.push_back(*at - Zip64LocatorSize - Zip64EndSize);
        places.push_back(get64(loc + 8));
        for (uint64_t p : places) {
            unsigned char z[Zip64EndSize];
            if (src.readExact(p, z, sizeof z) && get32(z) == Zip64EndSig) {
                info.cdEnd = p;
                info.entries = get64(z + 32);
                info.cdSize = get64(z + 40);
                info.cdOffset = get64(z + 48);
                break;
            }
        }
    }
    return info;
}

struct CentralRead {
    EntryRecord rec;
    uint64_t length = 0;
};

std::optional<CentralRead> readCentral(SourceFile& src, uint64_t p) {
    unsigned char h[CentralHeaderSize];
    if (!src.readExact(p, h, sizeof h) || get32(h) != CentralSig)
        return std::nullopt;
    CentralRead c;
    EntryRecord& r = c.rec;
    r.versionMadeBy = get16(h + 4);
    r.versionNeeded = get16(h + 6);
    r.flags = get16(h + 8);
    r.method = get16(h + 10);
    r.time = get16(h + 12);
    r.date = get16(h + 14);
    r.crc = get32(h + 16);
    const uint32_t csize = get32(h + 20);
    const uint32_t usize = get32(h + 24);
    const uint16_t n = get16(h + 28), m = get16(h + 30), k = get16(h + 32);
    r.internalAttributes = get16(h + 36);
    r.externalAttributes = get32(h + 38);
    const uint32_t offset = get32(h + 42);
    QByteArray rest(n + m + k, '\0');
    if (!src.readExact(p + CentralHeaderSize, rest.data(), size_t(rest.size())))
        return std::nullopt;
    r.name = rest.left(n);
    r.centralExtra = rest.mid(n, m);
    r.comment = rest.mid(n + m, k);
    const Zip64Values z = readZip64Extra(r.centralExtra, usize == Max32, csize == Max32, offset == Max32);
    if ((usize == Max32 && !z.size) || (csize == Max32 && !z.compressedSize) ||
        (offset == Max32 && !z.localOffset))
        return std::nullopt;
    r.size = z.size.value_or(usize);
    r.compressedSize = z.compressedSize.value_or(csize);
    r.localOffset = z.localOffset.value_or(offset);
    r.fromCentral = true;
    c.length = uint64_t(CentralHeaderSize) + uint64_t(rest.size());
    return c;
}

enum class LocalStatus { Ok, NotHeader, Truncated };

// Reads the local header at `p`. Without a central record the system that made the entry is not
// known: Unix when the header holds a Unix extra field (only a writer on Unix puts one there), with
// ordinary permissions; else MS-DOS, with only the folder attribute. Info-ZIP unzip reads a name as
// it is when made on Unix and converts it from the DOS code page otherwise, so the guess decides how
// a name without the UTF-8 flag reads there.
LocalStatus readLocal(SourceFile& src, uint64_t p, EntryRecord& r) {
    unsigned char h[LocalHeaderSize];
    const int64_t got = src.readSome(p, h, sizeof h);
    if (got < 4 || get32(h) != LocalSig)
        return LocalStatus::NotHeader;
    if (got < LocalHeaderSize)
        return LocalStatus::Truncated;
    r.versionNeeded = get16(h + 4);
    r.flags = get16(h + 6);
    r.method = get16(h + 8);
    r.time = get16(h + 10);
    r.date = get16(h + 12);
    r.crc = get32(h + 14);
    const uint32_t csize = get32(h + 18);
    const uint32_t usize = get32(h + 22);
    const uint16_t n = get16(h + 26), m = get16(h + 28);
    QByteArray rest(n + m, '\0');
    if (!src.readExact(p + LocalHeaderSize, rest.data(), size_t(rest.size())))
        return LocalStatus::Truncated;
    r.name = rest.left(n);
    r.localExtra = rest.mid(n, m);
    r.size = usize;
    r.compressedSize = csize;
    if (csize == Max32 || usize == Max32) {
        const Zip64Values z = readZip64Extra(r.localExtra, true, true, false);
        r.size = z.size.value_or(usize);
        r.compressedSize = z.compressedSize.value_or(csize);
    }
    r.localOffset = p;
    r.dataOffset = p + LocalHeaderSize + uint64_t(rest.size());
    const bool folder = r.name.endsWith('/');
    if (hasUnixExtra(r.localExtra)) {
        r.versionMadeBy = uint16_t(SystemUnix << 8 | (r.versionNeeded & 0xff));
        r.externalAttributes = folder ? (040755u << 16 | 0x10) : 0100644u << 16;
    } else {
        r.versionMadeBy = r.versionNeeded & 0xff;
        r.externalAttributes = folder ? 0x10 : 0;
    }
    return LocalStatus::Ok;
}

// Whether `length` bytes from `offset` lie inside the file (a damaged size can be near 2^64, and the
// sum must not wrap round to a place before the entry: the scan would start over there).
bool fitsInFile(const SourceFile& src, uint64_t offset, uint64_t length) {
    return offset <= src.size() && length <= src.size() - offset;
}

bool knownMethod(uint16_t m) {
    return m <= 20 || (m >= 93 && m <= 99);
}

// Filters chance matches of the signature in other data.
bool plausible(const EntryRecord& r) {
    return (r.versionNeeded & 0xff) < 100 && knownMethod(r.method) && !r.name.isEmpty() &&
           !r.name.contains('\0');
}

// Compares a local header with its central record: same method and encryption; sizes and CRC too
// when the local header carries them.
bool agrees(const EntryRecord& local, const EntryRecord& central) {
    if (local.method != central.method || (local.flags & FlagEncrypted) != (central.flags & FlagEncrypted))
        return false;
    if (local.flags & FlagDescriptor)
        return true;
    return local.crc == central.crc && local.compressedSize == central.compressedSize;
}

Candidate candidateFromCentral(SourceFile& src, const EntryRecord& central, int64_t shift) {
    Candidate c;
    c.record = central;
    std::vector<uint64_t> places;
    if (int64_t(central.localOffset) + shift >= 0)
        places.push_back(uint64_t(int64_t(central.localOffset) + shift));
    if (shift != 0)
        places.push_back(central.localOffset);
    bool truncated = false;
    for (uint64_t p : places) {
        EntryRecord local;
        const LocalStatus st = readLocal(src, p, local);
        truncated = truncated || st == LocalStatus::Truncated;
        if (st != LocalStatus::Ok || local.method != central.method ||
            (local.flags & FlagEncrypted) != (central.flags & FlagEncrypted))
            continue;
        c.record.localOffset = p;
        c.record.dataOffset = local.dataOffset;
        c.record.localExtra = local.localExtra;
        // Data that cannot be checked is trusted only when its two headers tell the same story.
        if (!central.verifiable() && !agrees(local, central))
            c.dropped = RepairDropReason::HeaderDamaged;
        else if (!fitsInFile(src, local.dataOffset, central.compressedSize))
            c.dropped = RepairDropReason::Truncated;
        return c;
    }
    c.dropped = truncated ? RepairDropReason::Truncated : RepairDropReason::HeaderDamaged;
    return c;
}

std::optional<Located> fromCentralDirectory(SourceFile& src, const EndInfo& end,
                                            const std::function<bool()>& shouldAbort) {
    std::vector<uint64_t> starts;
    if (end.cdEnd >= end.cdSize)
        starts.push_back(end.cdEnd - end.cdSize);
    if (starts.empty() || starts.front() != end.cdOffset)
        starts.push_back(end.cdOffset);
    for (uint64_t start : starts) {
        const int64_t shift = int64_t(start) - int64_t(end.cdOffset);
        std::vector<EntryRecord> centrals;
        uint64_t p = start;
        bool ok = true;
        for (uint64_t i = 0; i < end.entries && ok; ++i) {
            const std::optional<CentralRead> c = readCentral(src, p);
            ok = c && p + c->length <= end.cdEnd;
            if (ok) {
                centrals.push_back(c->rec);
                p += c->length;
            }
        }
        if (!ok || (end.entries == 0 && end.cdSize != 0))
            continue;
        Located out;
        out.usedCentralDirectory = true;
        out.prefixBytes = shift > 0 ? uint64_t(shift) : 0;
        out.archiveComment = end.comment;
        for (const EntryRecord& central : centrals) {
            if (shouldAbort && shouldAbort()) {
                out.code = ZipResult::Aborted;
                return out;
            }
            out.entries.push_back(candidateFromCentral(src, central, shift));
        }
        return out;
    }
    return std::nullopt;
}

// Block-wise search for the next local or central header signature.
class SignatureScanner {
public:
    explicit SignatureScanner(SourceFile& src) : m_src(src) {}

    // Position of the next "PK\3\4" or "PK\1\2" at or after `from`; nullopt at the end or on a read error.
    std::optional<uint64_t> next(uint64_t from, uint32_t& signature) {
        for (;;) {
            if (from < m_start || from + 4 > m_start + uint64_t(m_block.size())) {
                if (!load(from))
                    return std::nullopt;
            }
            const char* const begin = m_block.constData();
            const char* p = begin + (from - m_start);
            const char* const last = begin + m_block.size() - 3;
            while (p < last) {
                p = static_cast<const char*>(std::memchr(p, 'P', size_t(last - p)));
                if (!p)
                    break;
                const uint32_t sig = get32(reinterpret_cast<const unsigned char*>(p));
                if (sig == LocalSig || sig == CentralSig) {
                    signature = sig;
                    return m_start + uint64_t(p - begin);
                }
                ++p;
            }
            from = m_start + uint64_t(m_block.size()) - 3;
            if (m_start + uint64_t(m_block.size()) >= m_src.size())
                return std::nullopt;
        }
    }

private:
    bool load(uint64_t from) {
        m_block.resize(1024 * 1024);
        const int64_t got = m_src.readSome(from, m_block.data(), size_t(m_block.size()));
        if (got < 4)
            return false;
        m_block.resize(qsizetype(got));
        m_start = from;
        return true;
    }

    SourceFile& m_src;
    QByteArray m_block;
    uint64_t m_start = 0;
};

// Finds where data of unknown length (data descriptor, sizes not in the local header) ends, and the
// sizes and CRC its descriptor gives. Returns how the entry is lost when it cannot be determined.
std::optional<RepairDropReason> measureStreamedEntry(SourceFile& src, EntryRecord& r,
                                                     const std::function<bool()>& shouldAbort, bool& aborted,
                                                     uint64_t& descriptorLength) {
    const bool prefer64 = hasZip64Extra(r.localExtra);
    std::optional<FoundDescriptor> d;
    if (r.verifiable() && r.method == MethodDeflated) {
        DataHooks hooks;
        hooks.shouldAbort = shouldAbort;
        const DataCheck check = readEntryData(src, r.dataOffset, std::nullopt, DataMode::Deflated, hooks);
        if (check.status == CheckStatus::Aborted)
            aborted = true;
        if (check.status != CheckStatus::Ok)
            return check.status == CheckStatus::Truncated ? RepairDropReason::Truncated
                                                          : RepairDropReason::DataDamaged;
        d = descriptorAt(src, r.dataOffset + check.consumed, check, true, false, prefer64);
        if (!d)
            return r.dataOffset + check.consumed + 12 > src.size() ? RepairDropReason::Truncated
                                                                   : RepairDropReason::DataDamaged;
    } else if (r.verifiable() || r.encrypted()) {
        // Stored or encrypted data shows no end of its own: only a signed descriptor whose size fits.
        d = findSignedDescriptor(src, r.dataOffset, r.verifiable(), prefer64, shouldAbort, &aborted);
        if (!d)
            return RepairDropReason::Truncated;
    } else {
        return RepairDropReason::Unverifiable;
    }
    r.compressedSize = d->compressedSize;
    r.size = d->size;
    r.crc = d->crc;
    descriptorLength = d->length;
    return std::nullopt;
}

// Central records found while scanning give back attributes and comments of the entries they describe.
void attachCentralRecords(std::vector<Candidate>& entries, std::vector<EntryRecord>& centrals) {
    std::vector<bool> used(centrals.size(), false);
    for (Candidate& c : entries) {
        if (c.dropped)
            continue;
        for (size_t i = 0; i < centrals.size(); ++i) {
            const EntryRecord& z = centrals[i];
            if (used[i] || z.name != c.record.name || z.crc != c.record.crc ||
                z.compressedSize != c.record.compressedSize || z.method != c.record.method)
                continue;
            used[i] = true;
            c.record.versionMadeBy = z.versionMadeBy;
            c.record.externalAttributes = z.externalAttributes;
            c.record.internalAttributes = z.internalAttributes;
            c.record.comment = z.comment;
            c.record.centralExtra = z.centralExtra;
            c.record.time = z.time;
            c.record.date = z.date;
            c.record.fromCentral = true;
            break;
        }
    }
}

Located byScanning(SourceFile& src, const std::function<bool()>& shouldAbort, bool endFound) {
    Located out;
    SignatureScanner scanner(src);
    std::vector<EntryRecord> centrals;
    uint64_t pos = 0;
    uint32_t sig = 0;
    while (std::optional<uint64_t> p = scanner.next(pos, sig)) {
        if (shouldAbort && shouldAbort()) {
            out.code = ZipResult::Aborted;
            return out;
        }
        pos = *p + 1;
        if (sig == CentralSig) {
            if (std::optional<CentralRead> c = readCentral(src, *p)) {
                centrals.push_back(c->rec);
                pos = *p + c->length;
            }
            continue;
        }
        Candidate c;
        if (readLocal(src, *p, c.record) == LocalStatus::NotHeader || !plausible(c.record) ||
            c.record.name.size() == 0)
            continue;
        // A header cut off inside its name or extra field is not reported: it holds no data.
        if (c.record.dataOffset > src.size())
            continue;
        EntryRecord& r = c.record;
        uint64_t descriptorLength = 0;
        // Sizes left for the descriptor (some writers still fill in the CRC).
        const bool streamed = (r.flags & FlagDescriptor) && r.compressedSize == 0 && r.size == 0;
        if (streamed) {
            bool aborted = false;
            c.dropped = measureStreamedEntry(src, r, shouldAbort, aborted, descriptorLength);
            if (aborted) {
                out.code = ZipResult::Aborted;
                return out;
            }
        } else if (!fitsInFile(src, r.dataOffset, r.compressedSize)) {
            c.dropped = RepairDropReason::Truncated;
        } else if (!r.verifiable() && !r.encrypted()) {
            c.dropped = RepairDropReason::Unverifiable;
        }
        // Past the data of an entry whose extent is known; after a lost one, go on looking inside it.
        if (!c.dropped)
            pos = r.dataOffset + r.compressedSize + descriptorLength;
        else if (c.dropped == RepairDropReason::Unverifiable && !streamed)
            pos = r.dataOffset + r.compressedSize;
        if (out.entries.empty())
            out.prefixBytes = r.localOffset;
        out.entries.push_back(std::move(c));
    }
    if (src.ioError()) {
        out.code = ZipResult::CannotReadFile;
        return out;
    }
    attachCentralRecords(out.entries, centrals);
    if (out.entries.empty())
        out.code = endFound ? ZipResult::ArchiveDamaged : ZipResult::NotAZip;
    return out;
}

} // namespace

Located locateEntries(SourceFile& source, const std::function<bool()>& shouldAbort) {
    const std::optional<EndInfo> end = findEnd(source);
    std::optional<Located> central;
    if (end)
        central = fromCentralDirectory(source, *end, shouldAbort);
    if (central && (central->code != ZipResult::Success ||
                    std::any_of(central->entries.begin(), central->entries.end(),
                                [](const Candidate& c) { return !c.dropped; }) ||
                    central->entries.empty()))
        return *central;
    // No directory, or one whose entries are all lost (offsets that lead nowhere): look for the entries.
    Located located = byScanning(source, shouldAbort, end.has_value());
    if (central &&
        (located.code != ZipResult::Success || std::none_of(located.entries.begin(), located.entries.end(),
                                                            [](const Candidate& c) { return !c.dropped; })))
        return *central;
    if (end)
        located.archiveComment = end->comment;
    return located;
}

} // namespace tarnwick::repair
