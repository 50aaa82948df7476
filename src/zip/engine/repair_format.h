#pragma once

// ZIP record layouts as the repair reads and writes them: little-endian fields, signatures, the
// entry record gathered from local and central headers, and ZIP64 extra fields.

#include "zip/engine/lebytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace tarnwick::repair {

inline constexpr uint32_t LocalSig = 0x04034b50;
inline constexpr uint32_t CentralSig = 0x02014b50;
inline constexpr uint32_t EndSig = 0x06054b50;
inline constexpr uint32_t Zip64EndSig = 0x06064b50;
inline constexpr uint32_t Zip64LocatorSig = 0x07064b50;
inline constexpr uint32_t DescriptorSig = 0x08074b50;

inline constexpr int LocalHeaderSize = 30;
inline constexpr int CentralHeaderSize = 46;
inline constexpr int EndRecordSize = 22;
inline constexpr int Zip64EndSize = 56;
inline constexpr int Zip64LocatorSize = 20;

inline constexpr uint16_t FlagEncrypted = 0x0001;
inline constexpr uint16_t FlagDescriptor = 0x0008;
inline constexpr uint16_t FlagStrongEncryption = 0x0040;
inline constexpr uint16_t FlagUtf8 = 0x0800;

inline constexpr uint16_t MethodStored = 0;
inline constexpr uint16_t MethodDeflated = 8;
inline constexpr uint16_t MethodAes = 99;

inline constexpr uint16_t SystemUnix = 3; // high byte of "version made by"

inline constexpr uint16_t ExtraZip64 = 0x0001;
inline constexpr uint16_t ExtraAes = 0x9901;
inline constexpr uint16_t ExtraUnicodePath = 0x7075;

using zipbytes::get16;
using zipbytes::get32;
using zipbytes::get64;

void put16(QByteArray& out, uint16_t v);
void put32(QByteArray& out, uint32_t v);
void put64(QByteArray& out, uint64_t v);

// One entry as the repair will write it. Offsets are real positions in the source file (any prefix
// already accounted for).
struct EntryRecord {
    QByteArray name;
    QByteArray localExtra;
    QByteArray centralExtra;
    QByteArray comment;
    uint16_t versionMadeBy = 20;
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    uint64_t dataOffset = 0;
    bool fromCentral = false; // attributes and comment come from a central directory record

    bool encrypted() const { return (flags & (FlagEncrypted | FlagStrongEncryption)) || method == MethodAes; }
    // Stored and deflated data can be decompressed and its CRC checked here.
    bool verifiable() const { return !encrypted() && (method == MethodStored || method == MethodDeflated); }
};

// The 64-bit values that a ZIP64 extra field (0x0001) carries for the fields given as 0xFFFFFFFF,
// in the order the format fixes: size, compressed size, local header offset.
struct Zip64Values {
    std::optional<uint64_t> size;
    std::optional<uint64_t> compressedSize;
    std::optional<uint64_t> localOffset;
};
Zip64Values readZip64Extra(const QByteArray& extra, bool wantSize, bool wantCompressed, bool wantOffset);

// `extra` without its ZIP64 blocks (the repair writes its own when needed) and without a malformed
// tail (a block running past the end), so that a block appended after it stays readable.
QByteArray extraWithoutZip64(const QByteArray& extra);

// True when `extra` is a well-formed sequence of blocks that holds a ZIP64 block.
bool hasZip64Extra(const QByteArray& extra);

// The well-formed blocks of `extra` (header included), in order: those with the given id, or all others.
QByteArray extraBlocksWithId(const QByteArray& extra, uint16_t id);
QByteArray extraWithoutId(const QByteArray& extra, uint16_t id);

// Whole blocks of `extra` from its start, as many as fit in `limit` bytes.
QByteArray extraFitting(const QByteArray& extra, qsizetype limit);

// True when `extra` holds a block with one of the ids of Info-ZIP's and PKWARE's Unix fields (owner,
// times, device), which only a writer on Unix puts there.
bool hasUnixExtra(const QByteArray& extra);

// True when libzip takes `text` (a name or comment) as UTF-8 under the UTF-8 flag. It refuses the
// whole archive when one does not pass, and its rule is not the Unicode one: see the definition.
// Zero bytes pass in names (libzip reads them as spaces), not in comments.
bool libzipAcceptsUtf8(const QByteArray& text, bool isName = false);

// The name as shown: UTF-8 when flagged (or plain ASCII), else code page 437.
QString decodeEntryName(const QByteArray& name, uint16_t flags);

} // namespace tarnwick::repair
