/*
 * Overwrites the checksum bytes in the caller's buffer without changing its length.
 * fixRarHeaderCrcs() picks the layout by signature, then for each block reads the header size,
 * writes the checksum and works out where the next header begins. The checksum goes in before the
 * remaining fields are parsed, so a block with broken fields still gets a matching one. Of the
 * helpers only vint() checks bounds; lengths must be checked before the others are called.
 */
#pragma once

// Sets the header CRCs of a RAR 4 or RAR 5 file right, block by block, so that the fuzzer's mutations
// reach the header fields behind the checksum instead of stopping at it. Walks the blocks the way the
// reader does; stops quietly where the layout no longer makes sense.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace tarnwick::fuzz {

namespace rarcrc {

inline uint32_t crcOf(const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}
inline uint64_t le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
inline void put(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Seven bits per byte, lowest first, with the top bit set while more follow: 0x96 0x01 gives 22 +
// 128 = 150. On false, i may have moved and v may hold a partial value.
inline bool vint(const std::vector<uint8_t>& b, size_t end, size_t& i, uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64 && i < end; shift += 7) {
        const uint8_t c = b[i++];
        v |= static_cast<uint64_t>(c & 0x7f) << shift;
        if ((c & 0x80) == 0)
            return true;
    }
    return false;
}

} // namespace rarcrc

inline void fixRarHeaderCrcs(std::vector<uint8_t>& b) {
    using namespace rarcrc;
    static const uint8_t sig5[8] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x01, 0x00};
    static const uint8_t sig4[7] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00};
    const size_t n = b.size();
    if (n >= 8 && std::memcmp(b.data(), sig5, 8) == 0) {
        size_t pos = 8;
        for (int blocks = 0; blocks < 10000 && pos + 5 <= n; ++blocks) {
            size_t i = pos + 4;
            uint64_t size = 0;
            if (!vint(b, std::min(n, pos + 14), i, size) || size == 0 || size > (2u << 20))
                return;
            // The size counts from behind its own field. With a one-byte field and size 10, total
            // is 5 + 10 = 15 and the checksum covers 11 bytes.
            const size_t total = (i - pos) + static_cast<size_t>(size);
            if (total > n - pos)
                return;
            put(&b[pos], crcOf(&b[pos + 4], total - 4), 4);
            uint64_t type = 0, flags = 0, extra = 0, data = 0;
            const size_t end = pos + total;
            if (!vint(b, end, i, type) || !vint(b, end, i, flags))
                return;
            if ((flags & 1) && !vint(b, end, i, extra))
                return;
            if ((flags & 2) && !vint(b, end, i, data))
                return;
            // Comparing with what is left avoids the overflow that end + data could have.
            if (data > n - end)
                return;
            pos = end + static_cast<size_t>(data);
        }
    } else if (n >= 7 && std::memcmp(b.data(), sig4, 7) == 0) {
        size_t pos = 7;
        for (int blocks = 0; blocks < 10000 && pos + 7 <= n; ++blocks) {
            const size_t size = static_cast<size_t>(le(&b[pos + 5], 2));
            if (size < 7 || size > n - pos)
                return;
            // RAR 4 keeps only the low 16 bits, taken over the header from its type byte on.
            put(&b[pos], crcOf(&b[pos + 2], size - 2) & 0xffff, 2);
            const unsigned type = b[pos + 2];
            const uint64_t flags = le(&b[pos + 3], 2);
            uint64_t data = 0;
            const bool fileOrService = type == 0x74 || type == 0x7a;
            if (((flags & 0x8000) || fileOrService) && size >= 11)
                data = le(&b[pos + 7], 4);
            // Flag 0x100 brings the upper half of a 64-bit size; those four bytes end at offset
            // 36.
            if (fileOrService && (flags & 0x100) && size >= 36)
                data |= le(&b[pos + 32], 4) << 32;
            if (data > n - pos - size)
                return;
            pos += size + static_cast<size_t>(data);
        }
    }
}

} // namespace tarnwick::fuzz
