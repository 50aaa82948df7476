/*
 * Handles the byte-level pieces of ZIP headers: little-endian numbers, extra fields and entry
 * names. The functions that read extra fields go through forEachBlock, so they agree on what a
 * block is and pass over a malformed tail. They return new values and leave their input unchanged;
 * only the put functions modify an argument, by appending to it.
 */
#include "zip/engine/repair_format.h"

namespace tarnwick::repair {

// Low byte first, whatever the machine's own byte order: 0x1234 is appended as 34 12. put32 and
// put64 rely on this by writing their low half first.
void put16(QByteArray& out, uint16_t v) {
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

void put64(QByteArray& out, uint64_t v) {
    put32(out, uint32_t(v & 0xffffffffu));
    put32(out, uint32_t(v >> 32));
}

namespace {

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// Calls f(id, offset of data, length) for each well-formed block; returns the length of the
// well-formed part.
template <typename F> qsizetype forEachBlock(const QByteArray& extra, F f) {
    qsizetype pos = 0;
    while (pos + 4 <= extra.size()) {
        const uint16_t id = get16(bytes(extra) + pos);
        const uint16_t len = get16(bytes(extra) + pos + 2);
        // A length that runs past the end leaves no way to find the next block, so the walk stops.
        // In 14 bytes, a block with 4 data bytes ends at 8; if the next claims 5, 8 + 4 + 5 is 17
        // and it is not visited.
        if (pos + 4 + len > extra.size())
            break;
        // The offset passed points behind the 4-byte block header; callers that want the whole
        // block go back by 4.
        f(id, pos + 4, qsizetype(len));
        pos += 4 + len;
    }
    return pos;
}

} // namespace

// The values carry no tags and stand in a fixed order, with only those present that the header
// itself could not hold. The flags must therefore match the header: with wantCompressed and
// wantOffset alone, the compressed size is read at byte 0 of the data and the offset at byte 8.
Zip64Values readZip64Extra(const QByteArray& extra, bool wantSize, bool wantCompressed, bool wantOffset) {
    Zip64Values values;
    bool found = false;
    forEachBlock(extra, [&](uint16_t id, qsizetype at, qsizetype len) {
        // Only the first ZIP64 block counts; later ones are ignored.
        if (id != ExtraZip64 || found)
            return;
        found = true;
        qsizetype pos = at;
        const qsizetype end = at + len;
        auto take = [&](std::optional<uint64_t>& slot) {
            // A block too short for a value leaves it empty, so the caller can tell a missing
            // value from 0.
            if (pos + 8 <= end) {
                slot = get64(bytes(extra) + pos);
                pos += 8;
            }
        };
        if (wantSize)
            take(values.size);
        if (wantCompressed)
            take(values.compressedSize);
        if (wantOffset)
            take(values.localOffset);
    });
    return values;
}

QByteArray extraWithoutZip64(const QByteArray& extra) {
    return extraWithoutId(extra, ExtraZip64);
}

// Looks at ids only: a ZIP64 block too short to hold a value counts too.
bool hasZip64Extra(const QByteArray& extra) {
    bool found = false;
    forEachBlock(extra, [&](uint16_t id, qsizetype, qsizetype) { found = found || id == ExtraZip64; });
    return found;
}

// Blocks come back with their headers, in their original order, and several with the same id are
// joined. The result is itself a valid extra field, or empty when none match.
QByteArray extraBlocksWithId(const QByteArray& extra, uint16_t id) {
    QByteArray out;
    forEachBlock(extra, [&](uint16_t blockId, qsizetype at, qsizetype len) {
        if (blockId == id)
            out.append(extra.mid(at - 4, len + 4));
    });
    return out;
}

// Rebuilds the field from well-formed blocks, so a broken tail is dropped even when no block has
// the id. That lets makeHeadersAgree put blocks in front and still get a field that can be walked
// to its end.
QByteArray extraWithoutId(const QByteArray& extra, uint16_t id) {
    QByteArray out;
    forEachBlock(extra, [&](uint16_t blockId, qsizetype at, qsizetype len) {
        if (blockId != id)
            out.append(extra.mid(at - 4, len + 4));
    });
    return out;
}

// Cuts only between blocks, since a cut inside one would leave a malformed field. Blocks of 11 and
// 20 bytes with a limit of 30 give 11 bytes, because the second would end at 31. What must survive
// has to stand first.
QByteArray extraFitting(const QByteArray& extra, qsizetype limit) {
    qsizetype end = 0;
    forEachBlock(extra, [&](uint16_t, qsizetype at, qsizetype len) {
        if (end == at - 4 && at + len <= limit)
            end = at + len;
    });
    return extra.left(end);
}

bool hasUnixExtra(const QByteArray& extra) {
    bool found = false;
    forEachBlock(extra, [&](uint16_t id, qsizetype, qsizetype) {
        // PKWARE Unix, Info-ZIP Unix (first, second and third kind)
        found = found || id == 0x000d || id == 0x5855 || id == 0x7855 || id == 0x7875;
    });
    return found;
}

bool libzipAcceptsUtf8(const QByteArray& text, bool isName) {
    // libzip 1.7.3 (_zip_guess_encoding, expecting UTF-8): printable ASCII, DEL, tab, CR and LF pass,
    // every other control byte fails; a lead byte 110xxxxx, 1110xxxx or 11110xxx passes with as many
    // following bytes 10xxxxxx, whatever they encode (overlong forms and surrogates included); any
    // other byte fails.
    const unsigned char* p = bytes(text);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        // NUL is let through in a name but not in other text.
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t' || (c == 0 && isName))
            continue;
        qsizetype more = 0;
        if ((c & 0xe0) == 0xc0)
            more = 1;
        else if ((c & 0xf0) == 0xe0)
            more = 2;
        else if ((c & 0xf8) == 0xf0)
            more = 3;
        else
            return false;
        // The sequence would run past the end: a lead byte 0xC3 as the last of 3 bytes has i = 2,
        // and 2 + 1 >= 3 fails. This also keeps the loop below inside the array.
        if (i + more >= n)
            return false;
        for (qsizetype j = 1; j <= more; ++j) {
            if ((p[i + j] & 0xc0) != 0x80)
                return false;
        }
        // Skips the following bytes just checked; the loop's own step then moves to the next
        // character.
        i += more;
    }
    return true;
}

QString decodeEntryName(const QByteArray& name, uint16_t flags) {
    static const char16_t cp437High[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
        0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
        0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
        0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
        0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
        0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    // Invalid UTF-8 does not fail here: Qt puts replacement characters in its place, so the result
    // suits display but cannot always be turned back into the stored bytes.
    if (flags & FlagUtf8)
        return QString::fromUtf8(name);
    QString out;
    out.reserve(name.size());
    for (char c : name) {
        // char may be signed, and a negative value would index before the table. Byte 0x82 becomes
        // index 2, U+00E9; bytes below 0x80 are kept as they are.
        const auto u = static_cast<unsigned char>(c);
        out.append(u < 0x80 ? QChar(u) : QChar(cp437High[u - 0x80]));
    }
    return out;
}

} // namespace tarnwick::repair
