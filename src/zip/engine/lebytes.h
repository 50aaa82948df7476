/*
 * Assembles each number byte by byte, wider ones from narrower ones, so neither host byte order
 * nor alignment matters; the caller guarantees enough bytes.
 */
#pragma once

// The little-endian numbers of ZIP records, read from bytes already in memory.

#include <cstdint>

namespace tarnwick::zipbytes {

inline uint16_t get16(const unsigned char* p) {
    // Bytes 34 12 (hex) give 0x1234.
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32(const unsigned char* p) {
    return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16);
}
inline uint64_t get64(const unsigned char* p) {
    return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32);
}
// The unsigned cast keeps bytes from 0x80 up from turning negative.
inline uint16_t get16(const char* p) {
    return get16(reinterpret_cast<const unsigned char*>(p));
}
inline uint32_t get32(const char* p) {
    return get32(reinterpret_cast<const unsigned char*>(p));
}
inline uint64_t get64(const char* p) {
    return get64(reinterpret_cast<const unsigned char*>(p));
}

} // namespace tarnwick::zipbytes
