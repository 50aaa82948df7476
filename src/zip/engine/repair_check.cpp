/*
 * Streams an entry's bytes from the source, inflating and checksumming them on the way, and finds
 * the sizes of data whose end is marked only by a descriptor. readEntryData passes blocks through
 * crcUpdate or an Inflater, hands the raw bytes to the sink and gathers totals in a DataCheck.
 * descriptorAt compares the bytes at a position with such totals, so the data must be read first.
 * findSignedDescriptor builds the totals itself while it scans and calls descriptorAt at the
 * signatures it meets. No state outlives a call.
 */
#include "zip/engine/repair_check.h"

#include "zip/engine/repair_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnwick::repair {

namespace {

constexpr size_t BlockSize = 256 * 1024;
constexpr uint64_t ProgressStep = 1024 * 1024;

// zlib takes the length as a uInt, which can be narrower than size_t, so long runs go in chunks of
// at most 1 GiB. With n 0 the CRC comes back unchanged.
uint32_t crcUpdate(uint32_t crc, const void* data, size_t n) {
    const auto* p = static_cast<const Bytef*>(data);
    while (n > 0) {
        const uInt chunk = uInt(std::min<size_t>(n, 1u << 30));
        crc = uint32_t(::crc32(crc, p, chunk));
        p += chunk;
        n -= chunk;
    }
    return crc;
}

// Owns one zlib stream for one entry; successive feed() calls continue the same deflate stream.
class Inflater {
public:
    // The negative window size selects raw deflate: ZIP data has no zlib header or trailer.
    Inflater() { m_ok = inflateInit2(&m_zs, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (m_ok)
            inflateEnd(&m_zs);
    }
    // A copy would share zlib's internal state, and both destructors would release it.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return m_ok; }

    // Feeds `n` bytes; returns how many the stream used (fewer when it ended inside them), or -1 on a
    // data error. Output is counted and CRC'd into `check`.
    int64_t feed(const char* data, size_t n, DataCheck& check, bool& ended) {
        m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_zs.avail_in = uInt(n);
        int ret = Z_OK;
        do {
            m_zs.next_out = m_out.data();
            m_zs.avail_out = uInt(m_out.size());
            ret = inflate(&m_zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible. Anything else, a request for a
            // preset dictionary included, counts as damage.
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
                return -1;
            const size_t have = m_out.size() - m_zs.avail_out;
            check.produced += have;
            check.crc = crcUpdate(check.crc, m_out.data(), have);
            if (ret == Z_BUF_ERROR && have == 0)
                break;
        } while (ret != Z_STREAM_END && (m_zs.avail_out == 0 || m_zs.avail_in > 0));
        // Input may be used up while output is still pending, so the loop also repeats after a
        // full output buffer; it stops when a call yields nothing new.
        ended = ret == Z_STREAM_END;
        return int64_t(n - m_zs.avail_in);
    }

private:
    z_stream m_zs{};
    bool m_ok = false;
    std::vector<Bytef> m_out = std::vector<Bytef>(BlockSize);
};

} // namespace

// Status Ok covers only the reading and the end of the stream: the caller still has to compare the
// CRC and the size with its headers, as Repairer::copy does. Without a length only a deflate
// stream can end well; other modes read on until the file ends and report Truncated.
DataCheck readEntryData(SourceFile& source, uint64_t offset, std::optional<uint64_t> length, DataMode mode,
                        const DataHooks& hooks) {
    DataCheck r;
    if (mode == DataMode::Deflated && length && *length == 0)
        return r; // an empty entry some writers mark as deflated; its size and CRC are checked by the caller
    std::optional<Inflater> inflater;
    if (mode == DataMode::Deflated && !inflater.emplace().ok()) {
        r.status = CheckStatus::Damaged;
        return r;
    }
    // Small entries (most of them) need no full block.
    std::vector<char> in(length ? size_t(std::min<uint64_t>(BlockSize, *length)) : BlockSize);
    bool ended = false;
    uint64_t nextProgress = ProgressStep;
    while (!ended) {
        if (hooks.shouldAbort && hooks.shouldAbort()) {
            r.status = CheckStatus::Aborted;
            return r;
        }
        if (length && r.consumed == *length)
            break;
        // Never reads past the given length, so a deflate stream that needs more bytes is not fed
        // from whatever follows the entry. It leaves the loop with `ended` false and is reported
        // as Damaged.
        const size_t want = length ? size_t(std::min<uint64_t>(in.size(), *length - r.consumed)) : in.size();
        const int64_t got = source.readSome(offset + r.consumed, in.data(), want);
        if (got < 0) {
            r.status = CheckStatus::ReadError;
            return r;
        }
        if (got == 0) {
            r.status = CheckStatus::Truncated;
            return r;
        }
        size_t used = size_t(got);
        if (mode == DataMode::Deflated) {
            const int64_t n = inflater->feed(in.data(), size_t(got), r, ended);
            if (n < 0) {
                r.status = CheckStatus::Damaged;
                return r;
            }
            // The stream may end inside the block. If 1000 bytes were read and it ended after 700,
            // only 700 are counted and passed on; the rest belongs to what follows, such as a
            // descriptor.
            used = size_t(n);
        } else {
            if (mode == DataMode::Stored)
                r.crc = crcUpdate(r.crc, in.data(), used);
            r.produced += used;
        }
        // Bytes reach the sink before the entry as a whole is known to be good, so on any failure
        // the caller must discard what was written.
        if (hooks.sink && used > 0 && !hooks.sink(in.data(), used)) {
            r.status = CheckStatus::WriteError;
            return r;
        }
        r.consumed += used;
        if (hooks.progress && r.consumed >= nextProgress) {
            hooks.progress(r.consumed);
            // Counted from the position just reported: with full 256 KiB blocks the calls come at
            // 1 MiB, 2 MiB and so on, and an entry shorter than 1 MiB gets none.
            nextProgress = r.consumed + ProgressStep;
        }
    }
    // A deflate stream must end exactly where the sizes say its data ends.
    if (mode == DataMode::Deflated && (!ended || (length && r.consumed != *length)))
        r.status = CheckStatus::Damaged;
    return r;
}

std::optional<FoundDescriptor> descriptorAt(SourceFile& source, uint64_t at, const DataCheck& check,
                                            bool knowCrc, bool requireSignature, bool prefer64) {
    unsigned char buf[24] = {};
    const int64_t got = source.readSome(at, buf, sizeof buf);
    // The shortest form, unsigned with 32-bit sizes, takes 12 bytes: CRC, compressed size, size.
    // The signature adds 4 and 64-bit sizes add 8, so the longest takes 24.
    if (got < 12)
        return std::nullopt;
    const bool signed_ = get32(buf) == DescriptorSig;
    struct Form {
        bool withSignature;
        bool wide;
    };
    const Form wideFirst[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    const Form narrowFirst[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    // The order matters when both widths fit. A 64-bit compressed size of 100 also reads as a
    // 32-bit 100 followed by a size of 0; without a known CRC nothing rejects that reading, and
    // prefer64 decides.
    for (const Form& f : prefer64 ? wideFirst : narrowFirst) {
        if (f.withSignature && !signed_)
            continue;
        if (!f.withSignature && requireSignature)
            continue;
        const int base = f.withSignature ? 4 : 0;
        const int64_t len = base + (f.wide ? 20 : 12);
        if (got < len)
            continue;
        FoundDescriptor d;
        d.crc = get32(buf + base);
        d.compressedSize = f.wide ? get64(buf + base + 4) : get32(buf + base + 4);
        d.size = f.wide ? get64(buf + base + 12) : get32(buf + base + 8);
        d.length = uint64_t(len);
        // Compared in 64 bits, so a 32-bit form cannot match data of 4 GiB or more by its low half
        // alone.
        if (d.compressedSize != check.consumed)
            continue;
        if (knowCrc && (d.crc != check.crc || d.size != check.produced))
            continue;
        return d;
    }
    return std::nullopt;
}

// `*aborted` is only ever set to true, so the caller must clear it first to tell an abort from a
// search that found nothing.
std::optional<FoundDescriptor> findSignedDescriptor(SourceFile& source, uint64_t offset, bool knowCrc,
                                                    bool prefer64, const std::function<bool()>& shouldAbort,
                                                    bool* aborted) {
    // Three extra bytes let consecutive blocks overlap, so a signature split across a block
    // boundary is still seen whole.
    std::vector<char> block(BlockSize + 3);
    uint64_t blockStart = offset;
    // sofar.crc covers the bytes from `offset` up to crcPos. Moving both together hashes each byte
    // once, however many false signatures turn up.
    uint64_t crcPos = offset;
    DataCheck sofar;
    for (;;) {
        if (shouldAbort && shouldAbort()) {
            *aborted = true;
            return std::nullopt;
        }
        const int64_t got = source.readSome(blockStart, block.data(), block.size());
        // Also ends the search on a read error. With at least 4 bytes each round moves forward by
        // at least one.
        if (got < 4)
            return std::nullopt;
        const char* const begin = block.data();
        const char* const last = begin + got - 3; // a signature may start before here
        for (const char* p = begin; p < last;) {
            p = static_cast<const char*>(std::memchr(p, 'P', size_t(last - p)));
            if (!p)
                break;
            if (get32(reinterpret_cast<const unsigned char*>(p)) == DescriptorSig) {
                const uint64_t at = blockStart + uint64_t(p - begin);
                if (knowCrc)
                    sofar.crc = crcUpdate(sofar.crc, begin + (crcPos - blockStart), size_t(at - crcPos));
                crcPos = at;
                // Without compression both sizes equal the distance from the start of the data; a
                // descriptor right at `offset` gives 0, an empty entry.
                sofar.consumed = sofar.produced = at - offset;
                if (auto d = descriptorAt(source, at, sofar, knowCrc, true, prefer64))
                    return d;
            }
            // A signature whose values do not fit is part of the data, and the search goes on
            // behind it.
            ++p;
        }
        // A full block of 262147 bytes had its first 262144 positions searched, so the next block
        // starts at the first position not yet tried.
        const uint64_t advance = uint64_t(got) > 3 ? uint64_t(got) - 3 : uint64_t(got);
        if (knowCrc)
            sofar.crc =
                crcUpdate(sofar.crc, begin + (crcPos - blockStart), size_t(blockStart + advance - crcPos));
        crcPos = blockStart + advance;
        blockStart += advance;
    }
}

} // namespace tarnwick::repair
