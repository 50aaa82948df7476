/*
 * Reads and writes the times and owner ids that ZIP entries carry in their extra fields. The
 * readers share one order of preference: the NTFS field first, then the extended time stamp, with
 * its local copy before the central one where a local one is consulted. They differ in their
 * source: an open libzip archive, raw extra blocks, or fields already located. All of them end in
 * readNtfs and readExtendedTime, which return true only with a modification time. writeExtraFields
 * produces the same layouts from a struct stat.
 */
#include "zip/engine/extrafields.h"

#include "zip/engine/wildcard.h"
#include "zip/engine/zipengine.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

namespace tarnwick::engine {

namespace {
// Ids are stored low byte first, so in the archive 0x5455 reads as "UT" and 0x7875 as "ux".
constexpr zip_uint16_t kNtfs = 0x000a;
constexpr zip_uint16_t kExtendedTime = 0x5455;
constexpr zip_uint16_t kUnixOwner = 0x7875;
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr qint64 kFiletimeEpoch = 116444736000000000LL;

// Reads a little-endian number, starting with its highest byte: 18 00 gives 24. It does not check
// bounds, so callers must have compared the length first.
quint64 le(const zip_uint8_t* p, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The reverse of le: put(out, 24, 2) appends 18 00. Bits above the given number of bytes are
// dropped.
void put(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

qint64 fromFiletime(quint64 ft) {
    if (ft == 0)
        return kNoTime;
    // Unsigned: a hostile value must not overflow.
    const quint64 epoch = quint64(kFiletimeEpoch);
    // Each branch subtracts the smaller from the larger, so neither wraps. Parts of a second are
    // cut towards 1970: 25000000 units after it give 2, as many before it give -2.
    return ft >= epoch ? qint64((ft - epoch) / 10000000) : -qint64((epoch - ft) / 10000000);
}

// One second and 500 ns after 1970 become the epoch plus 10000005 units.
quint64 toFiletime(const struct timespec& ts) {
    return quint64(qint64(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kFiletimeEpoch);
}

bool readNtfs(const zip_uint8_t* data, zip_uint16_t length, EntryTimes& times) {
    // The field opens with four reserved bytes, which writeExtraFields fills with zeros; the
    // tagged blocks follow.
    zip_uint16_t at = 4;
    while (at + 4 <= length) {
        const auto tag = zip_uint16_t(le(data + at, 2));
        const auto size = zip_uint16_t(le(data + at + 2, 2));
        at += 4;
        if (at + size > length)
            return false;
        // Tag 1 holds the three times of 8 bytes each. A shorter block, or one with another tag,
        // is stepped over.
        if (tag == 1 && size >= 24) {
            times.modified = fromFiletime(le(data + at, 8));
            times.accessed = fromFiletime(le(data + at + 8, 8));
            times.created = fromFiletime(le(data + at + 16, 8));
            // A stored modification time of zero counts as none, so the callers go on to the
            // extended time stamp.
            return times.modified != kNoTime;
        }
        at += size;
    }
    return false;
}

bool readExtendedTime(const zip_uint8_t* data, zip_uint16_t length, EntryTimes& times) {
    if (length < 1)
        return false;
    const int flags = data[0];
    zip_uint16_t at = 1;
    // Times follow each other without gaps, and one whose flag is clear takes no space. With flags
    // 5 the modification time is at offset 1 and the creation time at offset 5.
    auto next = [&](qint64& into, int bit) {
        if (!(flags & bit))
            return;
        // Flags may announce more than is present: the central copy written below has flags 7 but
        // only one time. What is missing is left unset and is not an error.
        if (at + 4 > length)
            return;
        // The detour through qint32 keeps the sign, so ff ff ff ff is -1, one second before 1970,
        // and not a date in 2106.
        into = qint64(qint32(le(data + at, 4)));
        at += 4;
    };
    next(times.modified, 1);
    next(times.accessed, 2);
    next(times.created, 4);
    return times.modified != kNoTime;
}
} // namespace

bool fileNameHidden(const QString& name) {
    return fileNamePart(name).startsWith(u'.');
}

bool readEntryTimes(zip_t* za, zip_uint64_t index, zip_flags_t where, EntryTimes& times) {
    zip_uint16_t length = 0;
    if (const zip_uint8_t* ntfs = zip_file_extra_field_get_by_id(za, index, kNtfs, 0, &length, where)) {
        if (readNtfs(ntfs, length, times))
            return true;
    }
    // The local copy of 0x5455 carries access and creation times; the central one only the first.
    EntryTimes central;
    bool found = false;
    // The local header is consulted only when the caller asks for it; otherwise, or when it gives
    // no modification time, the central copy decides.
    if (where & ZIP_FL_LOCAL) {
        if (const zip_uint8_t* ut =
                zip_file_extra_field_get_by_id(za, index, kExtendedTime, 0, &length, ZIP_FL_LOCAL))
            found = readExtendedTime(ut, length, times);
    }
    if (!found) {
        if (const zip_uint8_t* ut =
                zip_file_extra_field_get_by_id(za, index, kExtendedTime, 0, &length, ZIP_FL_CENTRAL))
            found = readExtendedTime(ut, length, times);
    }
    return found;
}

namespace {
// The data pointer leads into the extra block that was split, so the block must outlive the field.
struct Field {
    zip_uint16_t id;
    zip_uint16_t length;
    const zip_uint8_t* data;
};

// The fields of an extra block as libzip splits them (a tail of fewer than 4 bytes is ignored).
bool splitFields(const QByteArray& block, std::vector<Field>& out) {
    const auto* p = reinterpret_cast<const zip_uint8_t*>(block.constData());
    const size_t size = size_t(block.size());
    size_t at = 0;
    while (at + 4 <= size) {
        const auto id = zip_uint16_t(le(p + at, 2));
        const auto length = zip_uint16_t(le(p + at + 2, 2));
        // A length that runs past the end rejects the block: with 10 bytes in all, a first field
        // claiming 8 would need 12.
        if (at + 4 + length > size)
            return false;
        out.push_back({id, length, p + at + 4});
        at += 4 + size_t(length);
    }
    return true;
}

const Field* firstOf(const std::vector<Field>& fields, zip_uint16_t id) {
    for (const Field& f : fields)
        if (f.id == id)
            return &f;
    return nullptr;
}

bool sameField(const Field& a, const Field& b) {
    return a.id == b.id && a.length == b.length && std::equal(a.data, a.data + a.length, b.data);
}
} // namespace

bool readEntryTimes(const QByteArray& centralExtra, const QByteArray& localExtra, EntryTimes& times,
                    bool& readable) {
    std::vector<Field> central, local;
    // readable sets apart a block that cannot be split, where times is untouched, from one that
    // simply holds no usable time.
    readable = splitFields(centralExtra, central) && splitFields(localExtra, local);
    if (!readable)
        return false;
    // libzip keeps the central fields first and adds each local one that no central field equals.
    const Field* ntfs = firstOf(central, kNtfs);
    if (!ntfs)
        ntfs = firstOf(local, kNtfs);
    if (ntfs && readNtfs(ntfs->data, ntfs->length, times))
        return true;
    // Finds the field libzip would return as the first local one. A local field equal to a central
    // one shares its place and so comes ahead of the other local ones: with A in the central block
    // and B, A in the local block, the answer is A, not B.
    const Field* localTime = nullptr;
    for (const Field& c : central) {
        if (c.id != kExtendedTime)
            continue;
        for (const Field& l : local)
            if (sameField(c, l))
                localTime = &c;
        if (localTime)
            break;
    }
    if (!localTime)
        localTime = firstOf(local, kExtendedTime);
    bool found = localTime && readExtendedTime(localTime->data, localTime->length, times);
    if (!found) {
        if (const Field* ut = firstOf(central, kExtendedTime))
            found = readExtendedTime(ut->data, ut->length, times);
    }
    return found;
}

// A null pointer stands for a field that is absent. There is no local copy to consult here, so
// access and creation times come mainly from the NTFS field.
bool readCentralTimes(const zip_uint8_t* ntfs, zip_uint16_t ntfsLength, const zip_uint8_t* extendedTime,
                      zip_uint16_t extendedTimeLength, EntryTimes& times) {
    if (ntfs && readNtfs(ntfs, ntfsLength, times))
        return true;
    return extendedTime && readExtendedTime(extendedTime, extendedTimeLength, times);
}

void writeExtraFields(zip_t* za, zip_uint64_t index, int extraHeaders, const struct stat& st) {
    if (extraHeaders & ExtraHeader::ExtendedTimeStamp) {
        QByteArray local;
        // Flags 7 announce all three times. The local copy is 13 bytes long; the central one has
        // the same flags but only the modification time, 5 bytes in all.
        put(local, 7, 1);
        put(local, quint32(st.st_mtim.tv_sec), 4);
        put(local, quint32(st.st_atim.tv_sec), 4);
        // struct stat has no creation time, so the time of the last status change fills that slot.
        put(local, quint32(st.st_ctim.tv_sec), 4);
        QByteArray central;
        put(central, 7, 1);
        put(central, quint32(st.st_mtim.tv_sec), 4);
        // ZIP_EXTRA_FIELD_NEW adds a field and does not replace one, so a second call for the same
        // entry would add another.
        zip_file_extra_field_set(za, index, kExtendedTime, ZIP_EXTRA_FIELD_NEW,
                                 reinterpret_cast<const zip_uint8_t*>(local.constData()),
                                 zip_uint16_t(local.size()), ZIP_FL_LOCAL);
        zip_file_extra_field_set(za, index, kExtendedTime, ZIP_EXTRA_FIELD_NEW,
                                 reinterpret_cast<const zip_uint8_t*>(central.constData()),
                                 zip_uint16_t(central.size()), ZIP_FL_CENTRAL);
    }
    if (extraHeaders & ExtraHeader::FileTimes) {
        QByteArray ntfs;
        // Four reserved bytes, tag 1, size 24 and three times make 32 bytes, the layout readNtfs
        // walks through.
        put(ntfs, 0, 4);
        put(ntfs, 1, 2);
        put(ntfs, 24, 2);
        put(ntfs, toFiletime(st.st_mtim), 8);
        put(ntfs, toFiletime(st.st_atim), 8);
        put(ntfs, toFiletime(st.st_ctim), 8);
        zip_file_extra_field_set(za, index, kNtfs, ZIP_EXTRA_FIELD_NEW,
                                 reinterpret_cast<const zip_uint8_t*>(ntfs.constData()),
                                 zip_uint16_t(ntfs.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    }
    if (extraHeaders & ExtraHeader::Security) {
        QByteArray owner;
        // A version byte, then the user id and the group id, each preceded by its size of 4: 11
        // bytes in all. Only the local copy holds the ids; the central one is an empty field with
        // the same id.
        put(owner, 1, 1);
        put(owner, 4, 1);
        put(owner, st.st_uid, 4);
        put(owner, 4, 1);
        put(owner, st.st_gid, 4);
        zip_file_extra_field_set(za, index, kUnixOwner, ZIP_EXTRA_FIELD_NEW,
                                 reinterpret_cast<const zip_uint8_t*>(owner.constData()),
                                 zip_uint16_t(owner.size()), ZIP_FL_LOCAL);
        QByteArray empty;
        zip_file_extra_field_set(za, index, kUnixOwner, ZIP_EXTRA_FIELD_NEW,
                                 reinterpret_cast<const zip_uint8_t*>(empty.constData()), 0, ZIP_FL_CENTRAL);
    }
}

} // namespace tarnwick::engine
