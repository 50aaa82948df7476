/*
 * Opens ZIP archives through libzip and turns what it reports into the engine's result codes and
 * entry records. openArchive examines the path, then takes one of three ways: a view over the
 * parts of a split set, a plain read-only open, or a source from createArchiveSource when the
 * archive may be changed. PatchedFile serves split sets, and also archives libzip refuses as
 * inconsistent, by laying replacement bytes over what is read. Once a handle is open, readEntry
 * collects an entry's data, with nameOf decoding the name and describeEntry settling its
 * attributes and whether it is a folder.
 */
#include "zip/engine/archive.h"

#include "platform/paths.h"
#include "zip/engine/centraldirectory.h"
#include "zip/engine/commit.h"
#include "zip/engine/extrafields.h"
#include "zip/engine/zipengine.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tarnwick::engine {

namespace {
// Tells a damaged archive from a file of another kind once libzip has found no ZIP directory. A
// file that cannot be opened or is shorter than four bytes answers false.
bool startsWithLocalHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x07\x08", 4);
}
} // namespace

bool isSplitArchive(const QString& path) {
    // Both kinds of set: the standard split format (its end record names a disk above 0) and an
    // archive cut into plain volumes (name.zip.001 with .002 beside it), neither of which is changed.
    return splitKindOf(path) != SplitKind::None;
}

namespace {
// The archive file as libzip reads it, with a few bytes changed (utf8FlagRepairs); the file itself
// is never written.
class PatchedFile {
public:
    PatchedFile(const QString& path, std::vector<BytePatch> patches)
        : m_file(path), m_patches(std::move(patches)) {
        zip_error_init(&m_error);
    }
    PatchedFile(std::shared_ptr<const SplitView> view, std::vector<BytePatch> patches)
        : m_file(std::move(view)), m_patches(std::move(patches)) {
        zip_error_init(&m_error);
    }
    ~PatchedFile() { zip_error_fini(&m_error); }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<PatchedFile*>(self)->handle(data, len, cmd);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        // No write command is listed, so libzip treats the source as read-only. The list must
        // match the cases below and end with -1.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
            // The constructor has no way to report a failed open, so the failure is handed to
            // libzip here, through m_error. openArchive turns ZIP_ER_OPEN into ArchiveNotFound.
            if (!m_file.isOpen()) {
                zip_error_set(&m_error, ZIP_ER_OPEN, ENOENT);
                return -1;
            }
            m_position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m_error);
            if (!st)
                return -1;
            zip_stat_init(st);
            // Only the fields named in `valid` count for libzip. Patches replace bytes in place,
            // so the size is that of the file itself.
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = m_file.size();
            st->mtime = time_t(m_file.modified());
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to =
                zip_source_seek_compute_offset(m_position, m_file.size(), data, len, &m_error);
            if (to < 0)
                return -1;
            m_position = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(m_position);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_FREE:
            // libzip sends this as the last command, so the object must have been made with new,
            // and nothing may touch a member after the delete.
            delete this;
            return 0;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    zip_int64_t read(char* data, zip_uint64_t len) {
        // One call reads at most 1 GiB. A longer request gets a short count, and the position
        // moves on only by the bytes really read.
        const qint64 n = m_file.readAt(m_position, data, size_t(std::min<zip_uint64_t>(len, 1u << 30)));
        if (n < 0) {
            zip_error_set(&m_error, ZIP_ER_READ, errno);
            return -1;
        }
        const quint64 begin = m_position;
        const quint64 end = begin + quint64(n);
        for (const BytePatch& p : m_patches) {
            const quint64 pEnd = p.offset + quint64(p.bytes.size());
            // Stopping here relies on the patches being in ascending order of offset; a lower one
            // placed after this would be missed.
            if (p.offset >= end)
                break;
            if (pEnd <= begin)
                continue;
            const quint64 from = std::max(begin, p.offset);
            const quint64 to = std::min(end, pEnd);
            // Copies just the overlap, since a patch may straddle two reads. For a read of bytes
            // 100 to 199 and a 6-byte patch at 198, from is 198 and to is 200: two bytes land at
            // data + 98. The next read starts at 200 and takes the other four, from offset 2 of
            // the patch.
            std::memcpy(data + (from - begin), p.bytes.constData() + (from - p.offset), size_t(to - from));
        }
        m_position = end;
        return n;
    }

    RawFile m_file;
    std::vector<BytePatch> m_patches;
    zip_uint64_t m_position = 0;
    zip_error_t m_error;
};

// Opens the archive read through `file`.
zip_t* openThrough(PatchedFile* file, int flags, int& error) {
    // Takes over `file` whatever happens. If no source could be made, libzip does not own it yet
    // and it is deleted here; if the open fails, the source still belongs to the caller, and
    // freeing it frees `file`; on success both go when the archive is closed.
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_function_create(&PatchedFile::callback, file, &zerr);
    if (!src) {
        delete file;
        zip_error_fini(&zerr);
        return nullptr;
    }
    zip_t* za = zip_open_from_source(src, flags, &zerr);
    if (!za) {
        error = zip_error_code_zip(&zerr);
        zip_source_free(src); // frees `file`
    }
    zip_error_fini(&zerr);
    return za;
}

// libzip refuses a whole archive for one entry whose UTF-8-flagged name (or comment) fails its test;
// such an archive is opened once more through a view with those texts made readable.
zip_t* openWithUtf8Repairs(const QString& path, int flags, int& error) {
    std::vector<BytePatch> patches = utf8FlagRepairs(RawFile(path));
    // `error` is left alone, so the caller still sees the ZIP_ER_INCONS of the first attempt.
    if (patches.empty())
        return nullptr;
    return openThrough(new PatchedFile(path, std::move(patches)), flags, error);
}

// A split set, read through the view of its parts (with the same repairs when libzip refuses it).
zip_t* openSplit(const std::shared_ptr<const SplitView>& view, int flags, int& error) {
    zip_t* za = openThrough(new PatchedFile(view, {}), flags, error);
    if (!za && error == ZIP_ER_INCONS) {
        std::vector<BytePatch> patches = utf8FlagRepairs(RawFile(view));
        if (!patches.empty())
            za = openThrough(new PatchedFile(view, std::move(patches)), flags, error);
    }
    return za;
}
} // namespace

int16_t openArchive(const QString& path, int flags, ZipHandle& out, EventSink* sink) {
    // Emptied first, so that every failing return leaves the caller without a handle instead of
    // with the previous archive's.
    out.reset();
    if (path.isEmpty())
        return ZipResult::NoArchiveName;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (flags & ZIP_CREATE) {
            // A new archive: libzip writes it at close.
        } else {
            return ZipResult::ArchiveNotFound;
        }
    } else if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? ZipResult::NotAZip : ZipResult::ArchiveNotFound;
    } else if (st.st_size == 0 && !(flags & ZIP_CREATE)) {
        return ZipResult::NotAZip;
    }
    std::shared_ptr<const SplitView> view;
    if (flags & ZIP_RDONLY) {
        const SplitKind kind = splitKindOf(path);
        if (kind != SplitKind::None) {
            const int16_t gathered = openSplitView(path, kind, sink, view);
            if (gathered != ZipResult::Success)
                return gathered;
        }
    } else if (isSplitArchive(path)) {
        // A set is refused before a writable source is made for it, as changes are written only to
        // single-file archives.
        return ZipResult::MissingDisk;
    }
    int error = 0;
    zip_t* za = nullptr;
    if (view) {
        za = openSplit(view, flags, error);
        // The parts were gathered successfully by now, so these codes point to bad contents. Left
        // to the switch below, they would be reported as a missing disk or as a file that is not a
        // ZIP archive.
        if (!za && (error == ZIP_ER_NOZIP || error == ZIP_ER_MULTIDISK))
            return ZipResult::ArchiveDamaged;
    } else if (flags & ZIP_RDONLY) {
        za = zip_open(native.constData(), flags, &error);
        if (!za && error == ZIP_ER_INCONS)
            za = openWithUtf8Repairs(path, flags, error);
    } else {
        // For changing: written through a temporary file of ours (commit.h).
        zip_error_t opening;
        zip_error_init(&opening);
        if (zip_source_t* source = createArchiveSource(path, &opening)) {
            za = zip_open_from_source(source, flags, &opening);
            if (!za)
                zip_source_free(source);
        }
        // Also covers a failed createArchiveSource, where zip_open_from_source was not reached and
        // za is still null.
        error = zip_error_code_zip(&opening);
        zip_error_fini(&opening);
    }
    if (!za) {
        switch (error) {
        case ZIP_ER_NOENT:
        case ZIP_ER_OPEN:
            return ZipResult::ArchiveNotFound;
        case ZIP_ER_NOZIP:
            return startsWithLocalHeader(path) ? ZipResult::ArchiveDamaged : ZipResult::NotAZip;
        case ZIP_ER_MULTIDISK:
            return ZipResult::MissingDisk;
        case ZIP_ER_MEMORY:
            return ZipResult::InternalError;
        default:
            return ZipResult::ArchiveDamaged;
        }
    }
    // The closer carries the view, so a split set's parts stay available as long as the handle
    // reads from them. For other archives the view is null.
    out = ZipHandle(za, ZipCloser{std::move(view)});
    return ZipResult::Success;
}

// Differs from the switch in openArchive: ZIP_ER_INCONS, for one, means a damaged entry here but a
// damaged archive there. Codes not listed count as archive damage.
int16_t resultOfZipError(int zipError) {
    switch (zipError) {
    case ZIP_ER_OK:
        return ZipResult::Success;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
        return ZipResult::EntryDamaged;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return ZipResult::UnsupportedMethod;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return ZipResult::BadPassword;
    case ZIP_ER_CANCELLED:
        return ZipResult::Aborted;
    case ZIP_ER_MEMORY:
        return ZipResult::InternalError;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return ZipResult::ArchiveDamaged;
    default:
        return ZipResult::ArchiveDamaged;
    }
}

namespace {

QString nameOf(zip_t* za, zip_uint64_t index, zip_uint8_t opsys) {
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return QString();
    // libzip gives back the same bytes for a name it reads as UTF-8 (flagged, or guessed); it
    // converts the others from CP437.
    const char* guessed = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    // Equal bytes mean libzip converted nothing. If they differ, its CP437 reading is used unless
    // namesAreBytes says otherwise for this system: the raw byte 0x81 comes back as the UTF-8 pair
    // for "ü". fromRawData copies nothing; the bytes belong to `za`.
    if (!guessed || strcmp(raw, guessed) == 0 || namesAreBytes(opsys))
        return decodeNativeName(QByteArray::fromRawData(raw, qsizetype(strlen(raw))));
    return QString::fromUtf8(guessed);
}

} // namespace

// Decodes the name but does not normalise it. The name readEntry stores also passes through
// describeEntry, so the two can differ in backslashes and in a folder's trailing "/".
QString entryName(zip_t* za, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t external = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &external) != 0)
        opsys = ZIP_OPSYS_DOS;
    return nameOf(za, index, opsys);
}

void describeEntry(EntryInfo& info, QString name, zip_uint8_t opsys, zip_uint32_t external) {
    info.name = std::move(name);
    // Done before the folder test, so that "docs\" is recognised as the folder "docs/".
    info.name.replace(u'\\', u'/');
    info.isFolder = info.name.endsWith(u'/');

    int attributes = 0;
    // The upper 16 bits hold the Unix mode; if they are zero there is no mode to use and the DOS
    // byte decides. Mode 040555, a folder its owner may not write to, gives attributes 1 + 16 = 17
    // before the DOS bits are added.
    if (opsys == ZIP_OPSYS_UNIX && (external >> 16) != 0) {
        info.hasUnixMode = true;
        info.unixMode = external >> 16;
        info.isSymlink = S_ISLNK(info.unixMode);
        if (S_ISDIR(info.unixMode))
            info.isFolder = true;
        if (!(info.unixMode & S_IWUSR))
            attributes |= 1;
        if (info.isFolder)
            attributes |= 16;
        // Info-ZIP also keeps the DOS byte of files made on other systems.
        attributes |= int(external & 0x27);
    } else {
        // Takes the DOS byte without bit 0x40: 0x51 becomes 0x11, a read-only folder.
        attributes = int(external & 0xff) & ~0x40;
    }
    if (attributes & 16)
        info.isFolder = true;
    // A trailing "/", the Unix mode or the DOS bit each suffices to make a folder. From here the
    // flag, the attribute and the name agree: "docs" with bit 16 becomes "docs/", and "docs/"
    // without it gains the bit.
    if (info.isFolder) {
        attributes |= 16;
        if (!info.name.endsWith(u'/'))
            info.name += u'/'; // DOS-made folder entries may lack the trailing "/"
    }
    if (fileNameHidden(info.name))
        attributes |= 2;
    info.attributes = attributes;
}

bool readEntry(zip_t* za, zip_uint64_t index, EntryInfo& info, bool localFields) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, ZIP_FL_ENC_GUESS, &st) != 0)
        return false;
    // Callers may reuse one EntryInfo; without the reset, fields set only under a condition, such
    // as the Unix mode or the comment, would survive from the previous entry. When the stat above
    // fails, `info` is left as it was.
    info = EntryInfo{};
    info.index = index;
    zip_uint8_t opsys = 0;
    zip_uint32_t external = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &external) != 0)
        opsys = ZIP_OPSYS_DOS;
    describeEntry(info, nameOf(za, index, opsys), opsys, external);
    info.size = qint64(st.size);
    info.compressedSize = qint64(st.comp_size);
    info.crc = st.crc;
    info.method = st.comp_method;
    info.encryption = st.encryption_method;

    // libzip's time is the starting value, replaced below only if the extra fields hold a
    // modification time. Without such fields, accessed and created keep their defaults.
    info.modified = qint64(st.mtime);
    EntryTimes times;
    zip_flags_t where = ZIP_FL_CENTRAL | (localFields ? ZIP_FL_LOCAL : 0);
    if (readEntryTimes(za, index, where, times)) {
        if (times.modified != kNoTime)
            info.modified = times.modified;
        info.accessed = times.accessed;
        info.created = times.created;
    }
    zip_uint32_t commentLength = 0;
    const char* comment = zip_file_get_comment(za, index, &commentLength, ZIP_FL_ENC_GUESS);
    if (comment && commentLength)
        info.comment = QString::fromUtf8(comment, commentLength);
    return true;
}

} // namespace tarnwick::engine
