#pragma once

// Reading an entry's data through: stored data is CRC-checked, deflated data inflated (raw deflate)
// and CRC-checked, other data only copied. Streams in blocks; never holds an entry in memory.

#include "zip/engine/repair_source.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tarnwick::repair {

enum class DataMode { Stored, Deflated, Raw };

enum class CheckStatus {
    Ok,
    Truncated, // the file ends inside the data
    Damaged,   // inflate error, or the deflate stream does not end where the sizes say
    Aborted,
    ReadError,
    WriteError, // the sink refused the bytes
};

struct DataCheck {
    CheckStatus status = CheckStatus::Ok;
    uint64_t consumed = 0; // compressed bytes read
    uint64_t produced = 0; // uncompressed bytes (Raw: equals consumed)
    uint32_t crc = 0;      // CRC-32 of the uncompressed bytes (Raw: not computed)
};

struct DataHooks {
    std::function<bool(const char* data, size_t n)> sink; // the raw bytes, in order; may be empty
    std::function<void(uint64_t consumed)> progress;      // about every megabyte
    std::function<bool()> shouldAbort;
};

// Reads the data at `offset`: exactly `length` bytes when given (a deflate stream must end there),
// else (Deflated only) up to the end of the deflate stream, which tells the compressed size.
DataCheck readEntryData(SourceFile& source, uint64_t offset, std::optional<uint64_t> length, DataMode mode,
                        const DataHooks& hooks);

// A data descriptor found after data of unknown length.
struct FoundDescriptor {
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint64_t length = 0; // bytes of the descriptor itself
};

// Checks for a descriptor at `at` that agrees with what reading the data found (`check`):
// with or without its signature, with 32- or 64-bit sizes. When `knowCrc` is False (encrypted data)
// only the compressed size is compared and the signature is required.
std::optional<FoundDescriptor> descriptorAt(SourceFile& source, uint64_t at, const DataCheck& check,
                                            bool knowCrc, bool requireSignature, bool prefer64);

// For data whose end only the descriptor marks (stored or encrypted with a data descriptor): the first
// signed descriptor after `offset` whose compressed size equals its distance from `offset` (and, with
// `knowCrc`, whose CRC equals that of the bytes before it and whose size equals the compressed size).
std::optional<FoundDescriptor> findSignedDescriptor(SourceFile& source, uint64_t offset, bool knowCrc,
                                                    bool prefer64, const std::function<bool()>& shouldAbort,
                                                    bool* aborted);

} // namespace tarnwick::repair
