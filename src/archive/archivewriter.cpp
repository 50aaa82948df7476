/*
 * Builds a whole tar or 7z archive from a list of items with libarchive, in a temporary file that
 * takes the target's name at the very end. The file name picks the format, and the program's level
 * is scaled to it. The write then takes the items in order: look at the disk, write a header, copy
 * the data. An item that cannot be examined is left out and the run goes on, while a failure after
 * that ends it. Small owning types release descriptors and libarchive objects on each return path.
 */
#include "archive/archivewriter.h"

#include "archive/lazyarchive.h"

#include "platform/tempfiles.h"
#include "zip/engine/zipengine.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// Pieces of file data handed to the writer at a time.
constexpr size_t kPiece = size_t(1) << 18;

// libarchive converts names by the thread's character set; the names here are bytes meant as UTF-8
// whatever locale the program was started in, so the writing thread works in a UTF-8 locale.
class Utf8Locale {
public:
    // Takes the first of these locales the system has; with none, m_locale stays null and the
    // thread keeps its own. uselocale affects the calling thread alone, so the object must be
    // destroyed on the same thread.
    Utf8Locale() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            m_locale = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr));
            if (m_locale)
                break;
        }
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~Utf8Locale() {
        if (m_locale) {
            // The previous locale goes back first: freeing a locale that is still the thread's
            // current one is undefined.
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t m_locale = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
int utf8SequenceAt(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80)
        return 1;
    int n = 0;
    char32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (at + n > bytes.size())
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The smallest code that needs n bytes, indexed by n, so overlong forms are refused: C0 80
    // decodes to 0, below 0x80, and gives 0. E2 82 AC decodes to 0x20AC, at least 0x800, and gives
    // 3.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

// UTF-8 for a format that stores Unicode names: valid sequences stay, every other byte becomes the
// Latin-1 character of its value, so the name stays readable and distinct.
QByteArray unicodeName(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const int n = utf8SequenceAt(bytes, at);
        if (n > 0) {
            out.append(bytes.constData() + at, n);
            at += n;
        } else {
            // Just this one byte is consumed, so the bytes after it are tried again as the start
            // of a sequence. A lone E9 becomes U+00E9, written as C3 A9.
            out.append(QString(QChar(static_cast<unsigned char>(bytes[at]))).toUtf8());
            ++at;
        }
    }
    return out;
}

// "docs//" becomes "docs", while "/" alone stays, so the name is never emptied by this.
QByteArray withoutTrailingSlash(QByteArray name) {
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    return name;
}

// Owner and group names, looked up once each.
class Owners {
public:
    // Null for an id without a name. A failed lookup is kept as an empty string, so it is not
    // repeated for the next item. The pointer stays valid as ids are added, since map nodes do not
    // move.
    const char* user(uid_t uid) {
        auto it = m_users.find(uid);
        if (it == m_users.end()) {
            std::string name;
            std::string buffer(16384, '\0');
            struct passwd pw {};
            struct passwd* found = nullptr;
            if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found)
                name = found->pw_name;
            it = m_users.emplace(uid, name).first;
        }
        return it->second.empty() ? nullptr : it->second.c_str();
    }
    const char* group(gid_t gid) {
        auto it = m_groups.find(gid);
        if (it == m_groups.end()) {
            std::string name;
            std::string buffer(16384, '\0');
            struct group gr {};
            struct group* found = nullptr;
            if (getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found)
                name = found->gr_name;
            it = m_groups.emplace(gid, name).first;
        }
        return it->second.empty() ? nullptr : it->second.c_str();
    }

private:
    std::map<uid_t, std::string> m_users;
    std::map<gid_t, std::string> m_groups;
};

// archive_write_free also closes a writer that is still open, which would finish the archive; once
// the output is open, the error paths in write() therefore call archive_write_fail first.
struct ArchiveFree {
    void operator()(struct archive* a) const { LA(archive_write_free)(a); }
};
struct EntryFree {
    void operator()(struct archive_entry* e) const { LA(archive_entry_free)(e); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveFree>;
using EntryPtr = std::unique_ptr<struct archive_entry, EntryFree>;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Sets the format and its compression on a new writer; false when libarchive refuses.
bool configure(struct archive* a, WriteFormat format, int level) {
    const std::string value = std::to_string(level);
    // Each chain stops at the first call that does not return ARCHIVE_OK, a warning included, so
    // the writer's error text is that of the step that failed.
    switch (format) {
    case WriteFormat::TarGzip:
        return LA(archive_write_set_format_pax)(a) == ARCHIVE_OK &&
               LA(archive_write_add_filter_gzip)(a) == ARCHIVE_OK &&
               LA(archive_write_set_filter_option)(a, "gzip", "compression-level", value.c_str()) ==
                   ARCHIVE_OK;
    case WriteFormat::TarXz:
        return LA(archive_write_set_format_pax)(a) == ARCHIVE_OK &&
               LA(archive_write_add_filter_xz)(a) == ARCHIVE_OK &&
               LA(archive_write_set_filter_option)(a, "xz", "compression-level", value.c_str()) == ARCHIVE_OK;
    case WriteFormat::TarZstd:
        return LA(archive_write_set_format_pax)(a) == ARCHIVE_OK &&
               LA(archive_write_add_filter_zstd)(a) == ARCHIVE_OK &&
               LA(archive_write_set_filter_option)(a, "zstd", "compression-level", value.c_str()) ==
                   ARCHIVE_OK;
    case WriteFormat::SevenZip:
        return LA(archive_write_set_format_7zip)(a) == ARCHIVE_OK &&
               LA(archive_write_set_format_option)(a, "7zip", "compression",
                                                   level == 0 ? "store" : "lzma2") == ARCHIVE_OK &&
               (level == 0 || LA(archive_write_set_format_option)(a, "7zip", "compression-level",
                                                                  value.c_str()) == ARCHIVE_OK);
    }
    return false;
}

bool storesUnicodeNames(WriteFormat format) {
    return format == WriteFormat::SevenZip;
}

} // namespace

std::optional<WriteFormat> writeFormatOfName(const QString& path) {
    const QString name = path.toLower();
    struct Suffix {
        const char* text;
        WriteFormat format;
    };
    static const Suffix kSuffixes[] = {
        {".tar.gz", WriteFormat::TarGzip},  {".tgz", WriteFormat::TarGzip},
        {".tar.xz", WriteFormat::TarXz},    {".txz", WriteFormat::TarXz},
        {".tar.zst", WriteFormat::TarZstd}, {".tzst", WriteFormat::TarZstd},
        {".7z", WriteFormat::SevenZip},
    };
    // No suffix in the table is the ending of another, so their order does not matter.
    // "Backup.TGZ" gives TarGzip; "/tmp/.7z" gives nothing, because its last part is just the
    // suffix.
    for (const Suffix& suffix : kSuffixes) {
        const QLatin1String text(suffix.text);
        // A name that is only the suffix (".7z") names no archive of that format.
        if (name.endsWith(text) && name.size() > text.size() && !name.endsWith(QLatin1Char('/') + text))
            return suffix.format;
    }
    return std::nullopt;
}

QString writeFormatName(WriteFormat format) {
    switch (format) {
    case WriteFormat::TarGzip:
        return QStringLiteral("tar.gz");
    case WriteFormat::TarXz:
        return QStringLiteral("tar.xz");
    case WriteFormat::TarZstd:
        return QStringLiteral("tar.zst");
    case WriteFormat::SevenZip:
        return QStringLiteral("7z");
    }
    return QString();
}

int formatLevel(WriteFormat format, int compressionLevel) {
    const int level = std::clamp(compressionLevel, 0, 8);
    switch (format) {
    case WriteFormat::TarGzip:
        return level + 1; // 1..9
    case WriteFormat::TarXz:
    case WriteFormat::SevenZip:
        // The + 4 rounds to the nearest step instead of down: level 4 gives 40 / 8 = 5 and level 8
        // gives 76 / 8 = 9.
        return (level * 9 + 4) / 8; // 0..9
    case WriteFormat::TarZstd:
        // Level 4 gives 1 + 76 / 8 = 10, level 8 gives 1 + 148 / 8 = 19.
        return 1 + (level * 18 + 4) / 8; // 1..19
    }
    return level;
}

ArchiveWriter::ArchiveWriter(WriteFormat format, int compressionLevel)
    : m_format(format), m_level(formatLevel(format, compressionLevel)) {}

int16_t ArchiveWriter::write(const QString& target, const std::vector<WriteItem>& items,
                             const WriteCallbacks& callbacks) {
    m_error.clear();
    const Utf8Locale utf8;
    const auto aborted = [&] { return callbacks.aborted && callbacks.aborted(); };

    // Links are resolved first, so that the temporary file is made in the folder of the real file
    // and the rename replaces that file, not the link.
    const std::string finalPath = tempfiles::resolveLinks(QFile::encodeName(target).toStdString());
    struct stat old {};
    const bool replacing = ::stat(finalPath.c_str(), &old) == 0;
    const int16_t cannotWrite = replacing ? ZipResult::CannotWriteArchive : ZipResult::CannotWriteNewArchive;
    // Keeps the words for errorText() and turns the error number into a code: a full disk or an
    // exhausted quota gives DiskFull, anything else, 0 included, the code chosen above.
    auto failed = [&](const QString& what, int error) {
        m_error = what;
        return error == ENOSPC || error == EDQUOT ? ZipResult::DiskFull : cannotWrite;
    };
    // Must come before the first LA call, since looking up a function without the library stops
    // the program.
    if (!libarchiveAvailable())
        return failed(QStringLiteral("libarchive could not be loaded"), 0);

    std::string leaf;
    const FileDescriptor folder(tempfiles::openFolderOf(finalPath, leaf));
    if (folder.get() < 0)
        return failed(QStringLiteral("the folder cannot be opened"), errno);
    // A replaced archive keeps its permissions; a new one gets the usual ones.
    const mode_t mode = replacing && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : tempfiles::newFileMode();
    // Declared before the writer, so that on an early return the writer is freed while the
    // temporary file still exists as an object.
    tempfiles::TempFile temp;
    if (!temp.create(folder.get(), leaf, mode))
        return failed(QStringLiteral("no temporary file can be made beside the archive"), errno);

    ArchivePtr a(LA(archive_write_new)());
    if (!a || !configure(a.get(), m_format, m_level)) {
        m_error = a ? QString::fromUtf8(LA(archive_error_string)(a.get())) : QString();
        return ZipResult::InternalError;
    }
    // The last block is not padded out: the output is compressed, and 7z has no blocks.
    LA(archive_write_set_bytes_in_last_block)(a.get(), 1);
    if (LA(archive_write_open_fd)(a.get(), temp.fd()) != ARCHIVE_OK)
        return failed(QString::fromUtf8(LA(archive_error_string)(a.get())), LA(archive_errno)(a.get()));
    // Takes the text and number of the error, then marks the writer as failed, so that freeing it
    // does not try to finish the archive.
    auto writeFailed = [&] {
        const QString what = QString::fromUtf8(LA(archive_error_string)(a.get()));
        const int error = LA(archive_errno)(a.get());
        LA(archive_write_fail)(a.get());
        return failed(what, error);
    };
    // For endings other than libarchive's own failures: m_error is left alone, so code with
    // something to say sets it first.
    auto stopped = [&](int16_t code) {
        LA(archive_write_fail)(a.get());
        return code;
    };

    Owners owners;
    std::vector<char> piece(kPiece);
    // A started item is then reported as leftOut or finished, unless the whole write ends in it.
    // With no items the loop is skipped and an empty archive is put in place.
    for (size_t i = 0; i < items.size(); ++i) {
        if (aborted())
            return stopped(ZipResult::Aborted);
        const WriteItem& item = items[i];
        if (callbacks.started)
            callbacks.started(i);
        // The result passed here is not returned by write(), which can still end with Success; the
        // caller has to keep it.
        auto leaveOut = [&](int32_t reason, int16_t result) {
            if (callbacks.leftOut)
                callbacks.leftOut(i, reason, result);
        };

        struct stat st {};
        FileDescriptor file;
        QByteArray linkTarget;
        if (item.kind == WriteItem::Kind::File) {
            // Opened as it is now: a link put in its place is not followed, a pipe does not block.
            file.reset(::open(item.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            // fstat asks about the descriptor, not the path, so type, size and times belong to the
            // very file that is read below.
            if (file.get() < 0 || ::fstat(file.get(), &st) != 0) {
                leaveOut(SkipReason::Unreadable, ZipResult::CannotOpenFile);
                continue;
            }
            if (!S_ISREG(st.st_mode)) {
                leaveOut(SkipReason::SpecialFile, ZipResult::SpecialFilesLeftOut);
                continue;
            }
        } else if (::lstat(item.path.constData(), &st) != 0 ||
                   (item.kind == WriteItem::Kind::Folder ? !S_ISDIR(st.st_mode) : !S_ISLNK(st.st_mode))) {
            leaveOut(SkipReason::Unreadable, ZipResult::CannotOpenFile);
            continue;
        } else if (item.kind == WriteItem::Kind::Symlink) {
            // Some filesystems report a link's size as 0, and the link may change before it is
            // read, hence the spare room: a size of 11 gives a buffer of 4107. readlink returns
            // the real length, to which the array is cut.
            linkTarget.resize(qsizetype(std::max<off_t>(st.st_size, 0)) + 4096);
            const ssize_t n = ::readlink(item.path.constData(), linkTarget.data(), size_t(linkTarget.size()));
            if (n < 0) {
                leaveOut(SkipReason::Unreadable, ZipResult::CannotOpenFile);
                continue;
            }
            linkTarget.resize(n);
        }

        EntryPtr entry(LA(archive_entry_new)());
        if (!entry)
            return stopped(ZipResult::InternalError);
        LA(archive_entry_copy_stat)(entry.get(), &st);
        const QByteArray name = withoutTrailingSlash(item.name);
        LA(archive_entry_copy_pathname)
        (entry.get(), (storesUnicodeNames(m_format) ? unicodeName(name) : name).constData());
        if (item.kind == WriteItem::Kind::Symlink)
            LA(archive_entry_copy_symlink)
            (entry.get(), (storesUnicodeNames(m_format) ? unicodeName(linkTarget) : linkTarget).constData());
        if (const char* user = owners.user(st.st_uid))
            LA(archive_entry_copy_uname)(entry.get(), user);
        if (const char* group = owners.group(st.st_gid))
            LA(archive_entry_copy_gname)(entry.get(), group);
        // A warning (a name the format cannot hold exactly) still writes the entry.
        if (LA(archive_write_header)(a.get(), entry.get()) < ARCHIVE_WARN)
            return writeFailed();

        if (item.kind == WriteItem::Kind::File) {
            int64_t done = 0;
            const int64_t size = st.st_size;
            // Reads exactly the size given in the header; what is appended to the file meanwhile
            // is left out. With full reads, 600000 bytes come as 262144, 262144 and 75712.
            while (done < size) {
                if (aborted())
                    return stopped(ZipResult::Aborted);
                const size_t want = size_t(std::min<int64_t>(int64_t(piece.size()), size - done));
                const ssize_t got = ::read(file.get(), piece.data(), want);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    // The entry's size is written already: an archive without these bytes would be
                    // wrong, so none is made.
                    m_error = QStringLiteral("a file became shorter or unreadable while it was read");
                    return stopped(ZipResult::CannotReadFile);
                }
                // The writer may take less than it is offered, so the rest is offered again;
                // taking nothing counts as a failure, otherwise this loop would not end.
                for (ssize_t at = 0; at < got;) {
                    const la_ssize_t put =
                        LA(archive_write_data)(a.get(), piece.data() + at, size_t(got - at));
                    if (put <= 0)
                        return writeFailed();
                    at += put;
                }
                done += got;
                if (callbacks.progress)
                    callbacks.progress(i, done, LA(archive_filter_bytes)(a.get(), -1));
            }
        }
        // libarchive's codes are more negative the worse they are, so below ARCHIVE_WARN means
        // failed or fatal.
        if (LA(archive_write_finish_entry)(a.get()) < ARCHIVE_WARN)
            return writeFailed();
        if (callbacks.finished)
            callbacks.finished(i);
    }
    if (aborted())
        return stopped(ZipResult::Aborted);
    // Closing pushes out what the compressor still holds and writes the archive's end. An error
    // such as a full disk may show up first here, so even a warning prevents the rename.
    if (LA(archive_write_close)(a.get()) != ARCHIVE_OK)
        return writeFailed();
    // Closing can take long, so an abort is looked for once more. The writer is closed by now and
    // needs no archive_write_fail; the target is still untouched.
    if (aborted())
        return ZipResult::Aborted;
    if (!temp.commit(tempfiles::TempFile::Replace::Anything))
        return failed(QStringLiteral("the archive could not be put in place"), errno);
    temp.close();
    return ZipResult::Success;
}

} // namespace tarnwick
