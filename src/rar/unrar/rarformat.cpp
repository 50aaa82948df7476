#include "rar/unrar/rarformat.h"

#include "rar/unrar/unrar.h"
#include "rar/unrar/volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace tarnwick::unrar {

namespace {

// The two signatures agree in their first six bytes; the seventh tells the formats apart. The
// search in openVolume relies on this.
constexpr unsigned char kSignature4[7] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00};
constexpr unsigned char kSignature5[8] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x01, 0x00};
// Self-extracting archives carry the archive after a program; it is looked for this far.
constexpr uint64_t kSfxSearch = 4u << 20;
// Upper bound on the size a RAR 5 header may claim, tested before memory is allocated for it.
constexpr uint64_t kMaxHeader5 = 2u << 20;
// A RAR 4 link whose stored target is longer than this keeps an empty linkTarget.
constexpr uint64_t kMaxLinkTarget = 64u << 10;

// RAR 4 block types
constexpr unsigned kMain4 = 0x73, kFile4 = 0x74, kService4 = 0x7a, kEnd4 = 0x7b;
// RAR 5 block types
constexpr unsigned kMain5 = 1, kFile5 = 2, kService5 = 3, kCrypt5 = 4, kEnd5 = 5;

// Numbers are put together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 34 12 gives 0x1234.
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// Reads at an absolute offset without moving the descriptor's own position. Returns fewer bytes
// than asked at the end of the file or on an error, so callers compare the count with what they
// need.
size_t readAt(int fd, void* buffer, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        // A signal may interrupt the call before it has read anything; that is no failure, so the
        // same range is asked for again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

uint32_t crc32Of(const unsigned char* p, size_t n) {
    return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// Reads the fields of a RAR 5 header.
struct Cursor {
    // The bytes are borrowed: the header vector must outlive the cursor and must not be resized
    // meanwhile.
    const unsigned char* p;
    size_t n;
    // Stays at or below n, which keeps the subtraction n - i in the readers from wrapping.
    size_t i = 0;
    // Once false it stays false, so a caller may read several fields in a row and test it once
    // before using them.
    bool ok = true;

    // Seven bits per byte, lowest group first; a set top bit means another byte follows. 85 01
    // gives 5 + (1 << 7) = 133. A number that runs out of bytes or does not end within ten returns
    // 0 and clears ok.
    uint64_t vint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64 && i < n; shift += 7) {
            const unsigned char b = p[i++];
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                return v;
        }
        ok = false;
        return 0;
    }
    uint32_t u32() {
        if (n - i < 4) {
            ok = false;
            i = n;
            return 0;
        }
        i += 4;
        return le32(p + i - 4);
    }
    uint64_t u64() {
        if (n - i < 8) {
            ok = false;
            i = n;
            return 0;
        }
        i += 8;
        return le64(p + i - 8);
    }
    // The count is compared as a 64-bit number before anything is allocated, so a huge length from
    // a damaged header costs no memory.
    std::string bytes(uint64_t count) {
        if (count > n - i) {
            ok = false;
            i = n;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p + i), static_cast<size_t>(count));
        i += static_cast<size_t>(count);
        return s;
    }
};

// Used to tell UTF-8 names from DOS code page ones. Plain ASCII and the empty string pass, and
// need no conversion in either case.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more = 0;
        // Sets how many continuation bytes the lead byte asks for. C0 and C1 are turned away
        // because they could only begin an overlong form of an ASCII character.
        if (c < 0x80)
            more = 0;
        else if ((c & 0xe0) == 0xc0 && c >= 0xc2)
            more = 1;
        else if ((c & 0xf0) == 0xe0)
            more = 2;
        else if ((c & 0xf8) == 0xf0 && c <= 0xf4)
            more = 3;
        else
            return false;
        // The last continuation byte would be at i + more, so a sequence cut off by the end of the
        // string fails here, before the loop below indexes it.
        if (i + more >= s.size())
            return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

// Picks the shortest form by range. U+00E9 is below 0x800: 0xc0 | 3 gives C3, 0x80 | 0x29 gives
// A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Stops at the first zero unit, so nothing after an embedded zero reaches the name.
std::string utf16ToUtf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp == 0)
            break;
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
            units[i + 1] < 0xe000) {
            // Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The second unit is consumed by the extra increment.
            cp = 0x10000 + ((cp - 0xd800) << 10) + (units[i + 1] - 0xdc00);
            ++i;
        } else if (cp >= 0xd800 && cp < 0xe000) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character takes its place.
            cp = 0xfffd;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// RAR 4 keeps a Unicode name after the 8-bit one, coded against it to save room.
std::string decodeRar4Unicode(const std::string& plain, const unsigned char* enc, size_t encSize) {
    std::vector<uint16_t> out;
    // Bounds the result, since a run of two or three input bytes can produce up to 129 units.
    const size_t maxLen = 2048;
    if (encSize == 0)
        return {};
    size_t pos = 0;
    // The first byte is the high byte shared by the characters of code 1 and by the corrected runs
    // of code 3.
    const unsigned highByte = enc[pos++];
    unsigned flags = 0;
    int flagBits = 0;
    while (pos < encSize && out.size() < maxLen) {
        // One flag byte holds four 2-bit codes, taken from the top pair down: 0x1B stands for the
        // codes 0, 1, 2, 3 in that order.
        if (flagBits == 0) {
            flags = enc[pos++];
            flagBits = 8;
        }
        flagBits -= 2;
        switch ((flags >> flagBits) & 3) {
        case 0:
            // Input that ends inside a code is not an error: what was decoded so far is returned,
            // and parseFile4 falls back to the 8-bit name when that is empty.
            if (pos >= encSize)
                return utf16ToUtf8(out);
            out.push_back(enc[pos++]);
            break;
        case 1:
            if (pos >= encSize)
                return utf16ToUtf8(out);
            out.push_back(static_cast<uint16_t>(enc[pos++] | (highByte << 8)));
            break;
        case 2:
            if (pos + 1 >= encSize)
                return utf16ToUtf8(out);
            out.push_back(static_cast<uint16_t>(enc[pos] | (enc[pos + 1] << 8)));
            pos += 2;
            break;
        case 3: {
            if (pos >= encSize)
                return utf16ToUtf8(out);
            // A run copied from the 8-bit name at the same position as the output. The low seven
            // bits plus 2 give its length, so 0x03 copies five characters. With the top bit set,
            // as in 0x83, the length is again five, but a correction byte is added to each
            // character and the shared high byte applied.
            unsigned length = enc[pos++];
            if (length & 0x80) {
                if (pos >= encSize)
                    return utf16ToUtf8(out);
                const unsigned correction = enc[pos++];
                for (length = (length & 0x7f) + 2; length > 0 && out.size() < maxLen; --length) {
                    const size_t at = out.size();
                    // The run may reach past the 8-bit name; zero then stands in for the lacking
                    // character instead of a read beyond the string.
                    const unsigned c = at < plain.size() ? static_cast<unsigned char>(plain[at]) : 0;
                    out.push_back(static_cast<uint16_t>(((c + correction) & 0xff) | (highByte << 8)));
                }
            } else {
                for (length += 2; length > 0 && out.size() < maxLen; --length) {
                    const size_t at = out.size();
                    out.push_back(at < plain.size() ? static_cast<unsigned char>(plain[at]) : 0);
                }
            }
            break;
        }
        }
    }
    return utf16ToUtf8(out);
}

// 8-bit names and comments of RAR 4 are in the DOS code page unless they read as UTF-8.
std::string eightBitToUtf8(const std::string& in) {
    if (validUtf8(in))
        return in;
    iconv_t cd = ::iconv_open("UTF-8", "CP437");
    // Without a converter for the code page the ASCII characters are kept and the others become
    // question marks, so a name still comes back.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::string out;
        for (char c : in)
            out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
        return out;
    }
    // Four output bytes per input byte is ample: the characters of this code page take at most
    // three bytes in UTF-8.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (::iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG || dstLeft == 0)
                break;
            // iconv leaves src at the byte it could not convert. Stepping over it by hand is what
            // lets the loop go on and end.
            ++src;
            --srcLeft;
            *dst++ = '?';
            --dstLeft;
        }
    }
    ::iconv_close(cd);
    // Cuts off the part of the buffer that was not written; dstLeft counts it.
    out.resize(out.size() - dstLeft);
    return out;
}

// Gives both formats one spelling: "dir\sub\" becomes "dir/sub". The trailing slash is not needed
// to mark a folder, as Entry::directory does that, and finish compares names in this form.
std::string normaliseName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

// Converts 100-nanosecond steps since 1601 to seconds since 1970. Earlier times give 0, because
// the unsigned subtraction would wrap.
int64_t unixFromFiletime(uint64_t ft) {
    constexpr uint64_t kEpochDiff = 116444736000000000ULL;
    if (ft < kEpochDiff)
        return 0;
    return static_cast<int64_t>((ft - kEpochDiff) / 10000000ULL);
}

} // namespace

// Packs local time into the DOS layout, whose years count from 1980 and whose seconds count in
// twos: 14:30:21 is stored with seconds 10 and reads back as 14:30:20. Earlier years and times
// localtime_r cannot convert become 1980-01-01.
uint32_t dosTimeFromUnix(int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (::localtime_r(&tt, &tm) == nullptr || tm.tm_year < 80)
        return (1u << 21) | (1u << 16); // 1980-01-01
    return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
           (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
           (static_cast<uint32_t>(tm.tm_min) << 5) | (static_cast<uint32_t>(tm.tm_sec / 2));
}

// Reads the value as local time. mktime carries out-of-range fields over instead of failing, so a
// zero value, month 0 and day 0 of 1980, ends up on 30 November 1979.
int64_t unixTimeFromDos(uint32_t dos) {
    struct tm tm {};
    tm.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
    tm.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
    tm.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
    tm.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
    tm.tm_min = static_cast<int>((dos >> 5) & 0x3f);
    tm.tm_sec = static_cast<int>((dos & 0x1f) * 2);
    // Lets mktime find out whether summer time applied on that date; zero would shift summer times
    // by an hour.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(::mktime(&tm));
}

// One header as readBlock found it. The block's data lies in the file from headerEnd on, and the
// next block starts at headerEnd + dataSize.
struct Reader::Block {
    uint64_t start = 0;
    uint64_t headerEnd = 0;
    // Stays 0 when the header announces no data, so the sum for the next block holds for such
    // blocks too.
    uint64_t dataSize = 0;
    unsigned type = 0;
    uint64_t flags = 0;
    // RAR 5 only: size of the extra area, which takes up the last bytes of `header`.
    uint64_t extraSize = 0;
    size_t fieldsAt = 0; // RAR 5: where the type's own fields start in `header`
    // The whole header from its checksum field on, so offsets into it count from the block's
    // start.
    std::vector<unsigned char> header;
};

namespace {

bool isFileBlock(bool rar5, unsigned type) {
    return rar5 ? type == kFile5 : type == kFile4;
}
bool isServiceBlock(bool rar5, unsigned type) {
    return rar5 ? type == kService5 : type == kService4;
}

// Parses a RAR 4 file or service header. False when it is malformed.
bool parseFile4(const std::vector<unsigned char>& h, unsigned flags, Entry& e) {
    // The fixed fields end at byte 32, so this one test covers the reads down to the attributes.
    if (h.size() < 32)
        return false;
    uint64_t pack = le32(&h[7]);
    uint64_t unp = le32(&h[11]);
    e.hostOS = h[15];
    e.firstCrc = le32(&h[16]);
    e.dosTime = le32(&h[20]);
    e.unpVer = h[24];
    e.method = h[25];
    const size_t nameSize = le16(&h[26]);
    e.attr = le32(&h[28]);
    size_t pos = 32;
    bool unknownSize = false;
    // With this flag the upper halves of both sizes follow the fixed fields, which moves the name
    // from byte 32 to byte 40.
    if (flags & 0x100) {
        if (h.size() < 40)
            return false;
        pack |= static_cast<uint64_t>(le32(&h[32])) << 32;
        const uint32_t high = le32(&h[36]);
        // An unpacked size with all 64 bits set means that it was not known when the header was
        // written. unpSize then holds no usable number, and unpSizeKnown says so.
        unknownSize = high == 0xffffffffu && static_cast<uint32_t>(unp) == 0xffffffffu;
        unp |= static_cast<uint64_t>(high) << 32;
        pos = 40;
    }
    if (pos + nameSize > h.size())
        return false;
    const std::string raw(reinterpret_cast<const char*>(&h[pos]), nameSize);
    std::string name;
    // With this flag the name field holds the 8-bit name, a zero byte and the coded Unicode name.
    // Without the zero, the whole field is a single name.
    if (flags & 0x200) {
        const size_t zero = raw.find('\0');
        if (zero == std::string::npos) {
            name = eightBitToUtf8(raw);
        } else {
            const std::string plain = raw.substr(0, zero);
            name = decodeRar4Unicode(plain, reinterpret_cast<const unsigned char*>(raw.data()) + zero + 1,
                                     raw.size() - zero - 1);
            if (name.empty())
                name = eightBitToUtf8(plain);
        }
        e.nameFromUnicode = true;
    } else {
        // Without a Unicode part the name counts as Unicode only when its bytes already read as
        // UTF-8; a name converted from the DOS code page does not.
        e.nameFromUnicode = validUtf8(raw);
        name = eightBitToUtf8(raw);
    }
    e.name = normaliseName(name);
    e.packSize = pack;
    e.unpSize = unp;
    e.unpSizeKnown = !unknownSize;
    e.splitBefore = flags & 0x01;
    e.splitAfter = flags & 0x02;
    e.encrypted = flags & 0x04;
    e.solid = flags & 0x10;
    // All three bits must be set; two of them alone do not make a folder.
    e.directory = (flags & 0xe0) == 0xe0;
    e.hasCrc = true;
    // Both start out equal. For a split entry finish replaces crc with that of the last part,
    // while firstCrc keeps the value of this header.
    e.crc = e.firstCrc;
    e.hasMtime = true;
    e.mtime = unixTimeFromDos(e.dosTime);
    e.unixMode = e.hostOS == 3;
    // The top four bits of a Unix mode give the file type, so 0xA1FF, a link with full
    // permissions, matches. The target is stored as data and is read later, in next.
    if (e.unixMode && (e.attr & 0xf000) == 0xa000)
        e.link = LinkKind::Symlink;
    // For the other systems attr holds DOS attributes, where 0x10 marks a folder.
    if (!e.unixMode && (e.attr & 0x10))
        e.directory = true;
    return true;
}

// Parses a RAR 5 file or service header. False when it is malformed.
bool parseFile5(const std::vector<unsigned char>& h, size_t fieldsAt, uint64_t blockFlags, uint64_t extraSize,
                uint64_t dataSize, Entry& e) {
    // Keeps the subtraction below from passing fieldsAt. The extra area sits at the end of the
    // header, so its start is found by counting back.
    if (extraSize > h.size() - fieldsAt)
        return false;
    const size_t extraAt = h.size() - static_cast<size_t>(extraSize);
    // This cursor ends where the extra area begins, so a wrong name length cannot draw extra
    // records into the name.
    Cursor c{h.data() + fieldsAt, extraAt - fieldsAt};
    const uint64_t fileFlags = c.vint();
    e.unpSize = c.vint();
    e.attr = static_cast<uint32_t>(c.vint());
    if (fileFlags & 0x2) {
        e.mtime = c.u32();
        e.hasMtime = true;
    }
    if (fileFlags & 0x4) {
        e.firstCrc = c.u32();
        e.hasCrc = true;
    }
    const uint64_t compression = c.vint();
    const uint64_t host = c.vint();
    const uint64_t nameLength = c.vint();
    const std::string raw = c.bytes(nameLength);
    // One test stands for the whole row of reads above, as a failure in one of them leaves ok
    // false.
    if (!c.ok)
        return false;
    e.name = normaliseName(validUtf8(raw) ? raw : eightBitToUtf8(raw));
    e.nameFromUnicode = true;
    e.directory = fileFlags & 0x1;
    e.unpSizeKnown = !(fileFlags & 0x8);
    e.solid = compression & 0x40;
    // Bits 7 to 9 hold the method. Adding 0x30 puts it on the RAR 4 scale: 0x180 >> 7 is 3 and
    // gives 0x33, and 0x30 means stored in both formats.
    e.method = 0x30 + static_cast<uint32_t>((compression >> 7) & 7);
    e.unpVer = (compression & 0x3f) == 0 ? 50 : 70;
    // Maps the RAR 5 host number to RAR 4 numbering, in which 3 is Unix.
    e.hostOS = host == 0 ? 2 : 3;
    e.unixMode = host == 1;
    e.splitBefore = blockFlags & 0x08;
    e.splitAfter = blockFlags & 0x10;
    e.packSize = dataSize;
    e.crc = e.firstCrc;

    // Extra records refine what the fixed fields gave. A record size of zero or beyond the area
    // ends the loop without failing the entry, which keeps what was read before.
    Cursor x{h.data() + extraAt, static_cast<size_t>(extraSize)};
    while (x.ok && x.i < x.n) {
        const uint64_t size = x.vint();
        if (!x.ok || size == 0 || size > x.n - x.i)
            break;
        Cursor r{x.p + x.i, static_cast<size_t>(size)};
        // The outer cursor moves on before the record is read, so a record of unknown type or with
        // broken contents does not disturb the next one.
        x.i += static_cast<size_t>(size);
        const uint64_t type = r.vint();
        if (type == 1) {
            e.encrypted = true;
        } else if (type == 3) {
            // Only the modification time is taken. It comes first among the times, so the rest can
            // stay unread. It replaces the time of the fixed fields, and only when it was
            // complete.
            const uint64_t timeFlags = r.vint();
            if (timeFlags & 0x2) {
                const int64_t t =
                    (timeFlags & 0x1) ? static_cast<int64_t>(r.u32()) : unixFromFiletime(r.u64());
                if (r.ok) {
                    e.mtime = t;
                    e.hasMtime = true;
                }
            }
        } else if (type == 5) {
            const uint64_t redirType = r.vint();
            r.vint(); // flags
            const uint64_t length = r.vint();
            const std::string target = r.bytes(length);
            // A record cut short leaves the link kind and target untouched. An unknown redirection
            // type keeps the target but sets no kind.
            if (r.ok) {
                switch (redirType) {
                case 1:
                    e.link = LinkKind::Symlink;
                    break;
                case 2:
                    e.link = LinkKind::WindowsSymlink;
                    break;
                case 3:
                    e.link = LinkKind::Junction;
                    break;
                case 4:
                    e.link = LinkKind::HardLink;
                    break;
                case 5:
                    e.link = LinkKind::FileCopy;
                    break;
                default:
                    break;
                }
                e.linkTarget = target;
            }
        }
    }
    // Without a time, zero is passed; it lies before 1980 and so becomes 1980-01-01.
    e.dosTime = e.hasMtime ? dosTimeFromUnix(e.mtime) : dosTimeFromUnix(0);
    return true;
}

// libarchive reads a RAR 5 file or service header again to unpack, field by field from the data
// stream, and asks for as many bytes as a name, link target or owner name length says before it looks
// at that length: on the word of a damaged header it allocates gigabytes. It also goes on with the next
// extra record when one fails, whatever sizes the records give, and starts the data where its own walk
// of the fields ended. This walks the header (from its size field on) the way libarchive does and tells
// whether it stays inside: false when anything it would read, or any length it would ask for, lies
// beyond the header (whole in memory, at most 2 MiB), or when it would take the data to start anywhere
// but at the header's end (then it would read, as the next header, bytes no one has checked).
constexpr uint64_t kLibarchiveMaxName = 2047; // bytes of a name or link target it takes

// Expects a header that holds at least its 4 checksum bytes; readBlock calls it once the checksum
// has matched. Parsing with Cursor would not do instead, because libarchive reads numbers and
// counts the extra area in its own way.
bool libarchiveStaysInside(const std::vector<unsigned char>& h) {
    size_t i = 4;
    bool ok = true;
    // On overrun the position goes to the end and ok is cleared, so i never passes h.size() and
    // the subtractions here cannot wrap.
    auto skip = [&](uint64_t count) {
        if (count > h.size() - i) {
            ok = false;
            i = h.size();
        } else {
            i += static_cast<size_t>(count);
        }
    };
    // Its numbers: 7 bits in each of at most 8 bytes; when none of those ends the number, a 9th byte
    // is passed over.
    auto vint = [&]() -> uint64_t {
        uint64_t v = 0;
        for (size_t k = 0; k < 8; ++k) {
            if (k >= h.size() - i) {
                // The number breaks off at the end of the header. Asking for one byte more than is
                // left makes skip clear ok.
                skip(k + 1);
                return 0;
            }
            const unsigned char b = h[i + k];
            v += static_cast<uint64_t>(b & 0x7f) << (7 * k);
            if ((b & 0x80) == 0) {
                i += k + 1;
                return v;
            }
        }
        skip(9);
        return v;
    };
    // A length it reads ahead: true when that many bytes follow inside the header.
    auto lengthInside = [&](uint64_t& length) {
        length = vint();
        return ok && length <= h.size() - i;
    };

    vint(); // header size
    const uint64_t type = vint();
    const uint64_t blockFlags = vint();
    if (type != kFile5 && type != kService5)
        return ok;
    // Signed, because a record may use more than was left. A number read here has at most 56 bits,
    // so the cast cannot turn it negative.
    int64_t extraLeft = (blockFlags & 0x1) ? static_cast<int64_t>(vint()) : 0;
    if (!(blockFlags & 0x2))
        return ok; // refused by libarchive: no data area
    vint();        // data size
    const uint64_t fileFlags = vint();
    vint(); // unpacked size
    vint(); // attributes
    if (fileFlags & 0x2)
        skip(4); // modification time
    if (fileFlags & 0x4)
        skip(4); // CRC
    vint();      // compression
    vint();      // host system
    uint64_t length = 0;
    if (!lengthInside(length))
        return false;
    // The walk ends in acceptance, since the length lies inside the header and libarchive reads no
    // further after such a name.
    if (length == 0 || length > kLibarchiveMaxName)
        return true; // the name is refused there
    skip(length);

    // libarchive's bookkeeping of the extra area: what it read, field by field.
    auto counted = [&](auto read) {
        const size_t at = i;
        read();
        extraLeft -= static_cast<int64_t>(i - at);
    };
    // A name or link target: libarchive counts its length field as one byte, whatever its size.
    auto countedBytes = [&](uint64_t& size) {
        if (!lengthInside(size))
            return false;
        extraLeft -= static_cast<int64_t>(size) + 1;
        return true;
    };
    bool lastFailed = false; // what the last record gave is what the header gives
    while (ok && extraLeft > 0) {
        uint64_t id = 0;
        counted([&] {
            vint(); // the record's size: libarchive does not use it
            id = vint();
        });
        // Cleared for each record, so a failure counts only when no further record follows it.
        lastFailed = false;
        switch (id) {
        case 2: { // hash
            uint64_t kind = 0;
            counted([&] { kind = vint(); });
            if (kind == 0)
                counted([&] { skip(32); });
            else
                lastFailed = true;
            break;
        }
        case 3: { // times
            uint64_t timeFlags = 0;
            counted([&] { timeFlags = vint(); });
            // Each time present takes 4 bytes in Unix form or 8 otherwise: flags 0x07 announce two
            // Unix times, 8 bytes together.
            for (const uint64_t present : {0x2u, 0x4u, 0x8u})
                if (timeFlags & present)
                    counted([&] { skip((timeFlags & 0x1) ? 4 : 8); });
            if (timeFlags & 0x10)
                counted([&] { skip(4); });
            break;
        }
        case 4: // version
            counted([&] {
                vint();
                vint();
            });
            break;
        case 5: { // redirection
            counted([&] {
                vint(); // type
                vint(); // flags
            });
            uint64_t size = 0;
            if (!countedBytes(size))
                return false;
            if (size == 0 || size > kLibarchiveMaxName)
                lastFailed = true; // refused, the target left unread
            else
                skip(size);
            break;
        }
        case 6: { // owner
            uint64_t ownerFlags = 0;
            counted([&] { ownerFlags = vint(); });
            for (const uint64_t name : {0x1u, 0x2u}) {
                uint64_t size = 0;
                if ((ownerFlags & name) && !countedBytes(size))
                    return false;
                // size is still 0 when the flag is off, so nothing is skipped for an absent name.
                skip(size);
            }
            if (ownerFlags & 0x4)
                counted([&] { vint(); });
            if (ownerFlags & 0x8)
                counted([&] { vint(); });
            break;
        }
        default: // encryption, service data, unknown: libarchive passes over the rest of the area
            // Reading the size and type may have used more than was left. A negative remainder
            // would turn into a huge count in the cast below.
            if (extraLeft < 0)
                return false;
            skip(static_cast<uint64_t>(extraLeft));
            return ok && i == h.size();
        }
    }
    // After a failed record the header is refused and libarchive reads no further.
    return ok && (lastFailed || i == h.size());
}

// libarchive reads some RAR 4 data into memory in one piece, as long as the header says: a service
// header's data (it reads it with the header) and the target of a symbolic link. A size beyond the end
// of the file makes it allocate that much for nothing (gigabytes, on the word of a damaged header).
bool libarchiveReadsDataWhole(unsigned type, const std::vector<unsigned char>& h) {
    if (type == kService4)
        return true;
    if (type != kFile4 || h.size() < 32)
        return false;
    const unsigned host = h[15]; // it takes the mode of Unix, Mac OS and BeOS entries as it is
    return host >= 3 && host <= 5 && (le32(&h[28]) & 0xf000) == 0xa000;
}

} // namespace

Reader::Reader(VolumeSet& volumes) : m_volumes(volumes) {}

Reader::~Reader() {
    closeFd();
}

// Resetting the descriptor makes a second call harmless; openVolume and the destructor both come
// through here.
void Reader::closeFd() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int Reader::open(Comment* comment) {
    return openVolume(0, true, comment);
}

// Opens one volume and leaves m_pos at the block after its main header. The format, the volume
// flag and RAR 4 header encryption are fixed by the first volume. Encrypted headers are no error
// here: 0 is returned, and nextBlock reports the missing password.
int Reader::openVolume(size_t index, bool first, Comment* comment) {
    closeFd();
    const std::string& path = m_volumes.name(index);
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return ERAR_EOPEN;
    struct stat st;
    // Opening a folder for reading succeeds, so the type is tested too. The size taken below is
    // the limit for the walk.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ERAR_EOPEN;
    m_index = index;
    m_size = static_cast<uint64_t>(st.st_size);
    // These three describe the current volume. Left over from the previous one, they would make
    // nextBlock misjudge where this one ends.
    m_volumeEnded = false;
    m_nextVolume = false;
    m_sawSplitAfter = false;

    unsigned char sig[8] = {};
    const size_t got = readAt(m_fd, sig, sizeof sig, 0);
    bool rar5 = false;
    uint64_t start = 0;
    if (got >= 8 && std::memcmp(sig, kSignature5, 8) == 0) {
        rar5 = true;
        start = 8;
    } else if (got >= 7 && std::memcmp(sig, kSignature4, 7) == 0) {
        start = 7;
    } else if (first) {
        // A self-extracting archive: the signature follows the program.
        std::vector<unsigned char> buf(static_cast<size_t>(std::min<uint64_t>(m_size, kSfxSearch)));
        // Only the first volume may follow a program; later ones must begin with a signature.
        const size_t n = readAt(m_fd, buf.data(), buf.size(), 0);
        bool found = false;
        // Offset 0 was tested above. The bound keeps i + 7 readable, the last byte a RAR 5
        // signature needs.
        for (size_t i = 1; i + 8 <= n; ++i) {
            if (buf[i] != 0x52 || std::memcmp(&buf[i], kSignature4, 6) != 0)
                continue;
            // The first match decides. A signature at 1000 puts the first block at 1008 for RAR 5
            // and at 1007 for RAR 4.
            if (buf[i + 6] == 0x01 && buf[i + 7] == 0x00) {
                rar5 = true;
                start = i + 8;
                found = true;
                break;
            }
            if (buf[i + 6] == 0x00) {
                start = i + 7;
                found = true;
                break;
            }
        }
        if (!found)
            return ERAR_BAD_ARCHIVE;
    } else {
        return ERAR_BAD_ARCHIVE;
    }
    // Volumes of one set share a format; a file of the other one does not belong to it.
    if (!first && rar5 != m_rar5)
        return ERAR_BAD_ARCHIVE;
    // Both must be set before readBlock, which takes its format and its offset from them.
    m_rar5 = rar5;
    m_pos = start;

    if (m_rar5) {
        Block b;
        if (readBlock(b) != 0)
            return ERAR_BAD_ARCHIVE;
        // An encryption block in first place means that the headers after it cannot be read.
        if (b.type == kCrypt5) {
            m_headersEncrypted = true;
            m_pos = m_size;
            return 0;
        }
        if (b.type != kMain5)
            return ERAR_BAD_ARCHIVE;
        Cursor c{b.header.data() + b.fieldsAt, b.header.size() - b.fieldsAt};
        const uint64_t archiveFlags = c.vint();
        if (first)
            m_isVolume = archiveFlags & 0x1;
        m_newNumbering = true;
        m_pos = b.headerEnd + b.dataSize;
    } else {
        Block b;
        if (readBlock(b) != 0 || b.type != kMain4)
            return ERAR_BAD_ARCHIVE;
        if (first) {
            m_isVolume = b.flags & 0x0001;
            m_newNumbering = b.flags & 0x0010;
            m_headersEncrypted = b.flags & 0x0080;
        }
        // RAR 2 kept the archive comment inside the main header.
        if (comment != nullptr && (b.flags & 0x0002) && b.header.size() > 13 + 13 &&
            b.header[13 + 2] == 0x75) {
            // The comment block is nested after the 13 bytes of the main header and has a 13-byte
            // header of its own: size at 5, method at 10, text from 13 on.
            const unsigned char* ch = &b.header[13];
            // The size it claims is cut to what the main header holds.
            const size_t chSize = std::min<size_t>(le16(ch + 5), b.header.size() - 13);
            comment->present = true;
            // A compressed comment is reported as present but not readable.
            if (chSize >= 13 && ch[10] == 0x30) {
                comment->readable = true;
                comment->text =
                    eightBitToUtf8(std::string(reinterpret_cast<const char*>(ch + 13), chSize - 13));
            }
        }
        m_pos = b.headerEnd + b.dataSize;
    }
    if (m_headersEncrypted)
        m_pos = m_size;

    // The archive comment comes as a service block before the first file.
    if (comment != nullptr && !m_headersEncrypted) {
        // The search runs ahead of the walk, and the position is put back afterwards, so next
        // still sees these blocks. It calls readBlock directly because nextBlock would change the
        // end-of-volume state.
        const uint64_t saved = m_pos;
        while (m_pos < m_size) {
            Block b;
            // A damaged header only ends the search. The walk meets it again and reports it there.
            if (readBlock(b) != 0)
                break;
            m_pos = b.headerEnd + b.dataSize;
            if (isFileBlock(m_rar5, b.type) || (m_rar5 ? b.type == kEnd5 : b.type == kEnd4))
                break;
            if (!isServiceBlock(m_rar5, b.type))
                continue;
            Entry s;
            const bool ok = m_rar5 ? parseFile5(b.header, b.fieldsAt, b.flags, b.extraSize, b.dataSize, s)
                                   : parseFile4(b.header, static_cast<unsigned>(b.flags), s);
            if (!ok || s.name != "CMT")
                continue;
            comment->present = true;
            // Only a stored, unencrypted comment of at most 1 MiB is read; otherwise it is marked
            // present and stays unreadable.
            if (s.method == 0x30 && !s.encrypted && b.dataSize <= (1u << 20)) {
                std::string text(static_cast<size_t>(b.dataSize), '\0');
                if (readAt(m_fd, text.data(), text.size(), b.headerEnd) == text.size()) {
                    comment->readable = true;
                    comment->text = m_rar5 ? text : eightBitToUtf8(text);
                }
            }
            break;
        }
        m_pos = saved;
    }
    return 0;
}

// Reads and checks the header at m_pos without moving m_pos; callers go on to headerEnd + dataSize
// themselves. Reaching the end of the file gives ERAR_END_ARCHIVE, a header that fails a check
// ERAR_BAD_DATA.
int Reader::readBlock(Block& b) {
    b = Block{};
    b.start = m_pos;
    if (m_pos >= m_size)
        return ERAR_END_ARCHIVE;
    if (m_rar5) {
        // Four checksum bytes and the longest size field that Cursor accepts. A short header near
        // the end of the file may fill less of it, so five bytes are enough to go on.
        unsigned char head[4 + 10];
        const size_t got = readAt(m_fd, head, sizeof head, m_pos);
        if (got < 5)
            return ERAR_BAD_DATA;
        Cursor c{head + 4, got - 4};
        const uint64_t size = c.vint();
        if (!c.ok || size == 0 || size > kMaxHeader5)
            return ERAR_BAD_DATA;
        // The size counts what follows its own field: a one-byte field saying 20 makes 4 + 1 + 20
        // = 25 bytes.
        const size_t total = 4 + c.i + static_cast<size_t>(size);
        b.header.resize(total);
        if (readAt(m_fd, b.header.data(), total, m_pos) != total)
            return ERAR_BAD_DATA;
        // The checksum covers everything after itself, the size field included.
        if (crc32Of(b.header.data() + 4, total - 4) != le32(b.header.data()))
            return ERAR_BAD_DATA;
        Cursor f{b.header.data(), total, 4 + c.i};
        b.type = static_cast<unsigned>(f.vint());
        b.flags = f.vint();
        if (b.flags & 0x1)
            b.extraSize = f.vint();
        if (b.flags & 0x2)
            b.dataSize = f.vint();
        // The extra area has to fit in what is left after these numbers; parseFile5 counts back
        // from the header's end by this size.
        if (!f.ok || b.extraSize > total - f.i)
            return ERAR_BAD_DATA;
        // libarchive reads these headers again to unpack: refuse one that would make it ask for more
        // than the header holds.
        if ((b.type == kFile5 || b.type == kService5) && !libarchiveStaysInside(b.header))
            return ERAR_BAD_DATA;
        b.fieldsAt = f.i;
        b.headerEnd = m_pos + total;
    } else {
        unsigned char head[7];
        if (readAt(m_fd, head, sizeof head, m_pos) != sizeof head)
            return ERAR_BAD_DATA;
        b.type = head[2];
        b.flags = le16(head + 3);
        const size_t size = le16(head + 5);
        // The RAR 4 size includes these seven bytes, so a smaller one cannot be right and would
        // break the subtraction in the checksum test.
        if (size < 7)
            return ERAR_BAD_DATA;
        b.header.resize(size);
        if (readAt(m_fd, b.header.data(), size, m_pos) != size)
            return ERAR_BAD_DATA;
        // RAR 4 stores only the low 16 bits of the CRC-32, taken from the type byte on.
        if ((crc32Of(b.header.data() + 2, size - 2) & 0xffff) != le16(head))
            return ERAR_BAD_DATA;
        // File and service headers always give the packed size, whatever the flag says: libarchive
        // reads it so, and the two readers must agree on where each block ends.
        const bool fileOrService = b.type == kFile4 || b.type == kService4;
        if (((b.flags & 0x8000) || fileOrService) && size >= 11)
            b.dataSize = le32(&b.header[7]);
        if (fileOrService && (b.flags & 0x100) && size >= 36)
            b.dataSize |= static_cast<uint64_t>(le32(&b.header[32])) << 32;
        b.headerEnd = m_pos + size;
        // Only for links does data beyond the end of the file make the header bad. Another block
        // may claim more than is there; the walk then finds itself at the end of the volume.
        if (b.dataSize > m_size - b.headerEnd && libarchiveReadsDataWhole(b.type, b.header))
            return ERAR_BAD_DATA;
    }
    return 0;
}

int Reader::advanceVolume() {
    std::string path;
    // The next volume has to be resolved before openVolume asks for its name by the same index.
    if (int rc = m_volumes.resolve(m_index + 1, path); rc != 0)
        return rc;
    return openVolume(m_index + 1, false, nullptr);
}

// Returns the next block other than an end block and moves m_pos past its data. With crossVolumes
// false it stops at the end of the current volume even when another one follows.
int Reader::nextBlock(Block& b, bool crossVolumes) {
    for (;;) {
        if (m_headersEncrypted)
            return ERAR_MISSING_PASSWORD;
        if (!m_volumeEnded && m_pos < m_size) {
            if (int rc = readBlock(b); rc != 0)
                return rc;
            m_pos = b.headerEnd + b.dataSize;
            const bool end = m_rar5 ? b.type == kEnd5 : b.type == kEnd4;
            if (end) {
                // The end block is not handed out. Its flag is kept, and the loop goes round to
                // decide about the next volume.
                m_volumeEnded = true;
                if (m_rar5) {
                    Cursor c{b.header.data() + b.fieldsAt, b.header.size() - b.fieldsAt};
                    m_nextVolume = c.vint() & 0x1;
                } else {
                    m_nextVolume = b.flags & 0x0001;
                }
                continue;
            }
            // Each file block overwrites this, so the last one in the volume counts; service
            // blocks do not.
            if (isFileBlock(m_rar5, b.type))
                m_sawSplitAfter = m_rar5 ? (b.flags & 0x10) : (b.flags & 0x02);
            return 0;
        }
        // The end block's word is preferred. A volume without one continues when its last file
        // goes on in the next volume.
        const bool more = m_isVolume && (m_volumeEnded ? m_nextVolume : m_sawSplitAfter);
        if (!more || !crossVolumes)
            return ERAR_END_ARCHIVE;
        if (int rc = advanceVolume(); rc != 0)
            return rc;
    }
}

bool Reader::parseEntry(const Block& b, Entry& e) const {
    e = Entry{};
    const bool ok = m_rar5 ? parseFile5(b.header, b.fieldsAt, b.flags, b.extraSize, b.dataSize, e)
                           : parseFile4(b.header, static_cast<unsigned>(b.flags), e);
    // The volume in which this header was found, so for a split entry the one where it begins.
    e.volume = m_index;
    return ok;
}

int Reader::next(Entry& entry) {
    for (;;) {
        Block b;
        if (int rc = nextBlock(b, true); rc != 0)
            return rc;
        if (!isFileBlock(m_rar5, b.type))
            continue;
        if (!parseEntry(b, entry))
            return ERAR_BAD_DATA;
        // This also passes over the later parts of an entry for which the caller did not call
        // finish.
        if (entry.splitBefore)
            continue; // the rest of an entry that began before the volume this walk started with
        // A RAR 4 link keeps its target as the entry's data; read it here, whole, so that the target
        // checked and made is every byte stored (libarchive's copy ends at a zero byte).
        if (!m_rar5 && entry.link == LinkKind::Symlink && !entry.splitAfter && !entry.encrypted &&
            b.dataSize <= kMaxLinkTarget) {
            std::string raw(static_cast<size_t>(b.dataSize), '\0');
            // If the data cannot be read in full, the entry is still returned, with an empty
            // linkTarget.
            if (readAt(m_fd, raw.data(), raw.size(), b.headerEnd) == raw.size())
                entry.linkTarget = eightBitToUtf8(raw);
        }
        return 0;
    }
}

// Call it after next and before the following next, which would skip the remaining parts. An entry
// that is not split returns at once. Packed sizes add up, so parts of 700, 700 and 300 bytes give
// 1700; the unpacked size stays that of the first header.
int Reader::finish(Entry& entry) {
    while (entry.splitAfter) {
        Block b;
        const int rc = nextBlock(b, true);
        if (rc == ERAR_END_ARCHIVE)
            return ERAR_BAD_DATA; // the set ends before the entry does
        if (rc != 0)
            return rc;
        if (!isFileBlock(m_rar5, b.type))
            continue;
        Entry part;
        if (!parseEntry(b, part))
            return ERAR_BAD_DATA;
        // The next file block must carry on this very entry; anything else means that the volumes
        // do not belong together.
        if (!part.splitBefore || part.name != entry.name)
            return ERAR_BAD_ARCHIVE;
        entry.packSize += part.packSize;
        entry.splitAfter = part.splitAfter;
        entry.hasCrc = part.hasCrc;
        // Overwritten by each part, so the last part's checksum remains.
        entry.crc = part.firstCrc;
    }
    return 0;
}

// Walks the headers left in the current volume without opening another. A header that is damaged
// or encrypted leaves ok false; otherwise continues tells whether the set goes on.
VolumeEnd Reader::scanRest() {
    VolumeEnd end;
    end.ok = true;
    for (;;) {
        Block b;
        const int rc = nextBlock(b, false);
        if (rc == ERAR_END_ARCHIVE)
            break;
        if (rc != 0) {
            end.ok = false;
            return end;
        }
    }
    // The same condition as in nextBlock; the two have to stay in step.
    end.continues = m_isVolume && (m_volumeEnded ? m_nextVolume : m_sawSplitAfter);
    return end;
}

// Treats the file as the first volume of a set of its own, so the volume flag comes from its own
// main header. When it cannot be opened, a default VolumeEnd is returned.
VolumeEnd scanVolume(const std::string& path) {
    VolumeSet single(path);
    Reader reader(single);
    if (reader.open(nullptr) != 0)
        return {};
    return reader.scanRest();
}

} // namespace tarnwick::unrar
