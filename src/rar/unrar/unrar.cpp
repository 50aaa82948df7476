// The seven entry points. The block headers come from our own reader (rarformat), the unpacked data
// from libarchive, read as one stream running through the volumes in order.

#include "rar/unrar/unrar.h"

#include "platform/linktarget.h"
#include "rar/unrar/rarformat.h"
#include "rar/unrar/safefs.h"
#include "rar/unrar/volumes.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace tarnwick::unrar {

namespace {

constexpr size_t kBlock = 64 * 1024;

// libarchive turns names into the current locale's characters; inside the library we always want
// UTF-8, whatever locale the program runs with.
locale_t utf8Locale() {
    static locale_t loc = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
            if (l != static_cast<locale_t>(nullptr))
                return l;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return loc;
}

class LocaleScope {
public:
    LocaleScope() {
        if (locale_t l = utf8Locale(); l != static_cast<locale_t>(nullptr))
            m_previous = ::uselocale(l);
    }
    ~LocaleScope() {
        if (m_previous != static_cast<locale_t>(nullptr))
            ::uselocale(m_previous);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// The file-creation mask, read without changing it.
mode_t currentUmask() {
    static const mode_t mask = [] {
        if (FILE* f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    std::fclose(f);
                    return static_cast<mode_t>(value);
                }
            }
            std::fclose(f);
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

// Copies UTF-8 text into a fixed field, cut on a character boundary, always zero-ended.
void copyField(char* field, size_t size, const std::string& text) {
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
        --n;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

// The data stream libarchive reads: the volumes one after the other, each found only when the
// stream reaches it, so that a missing volume can be asked for (and supplied under another name)
// at that moment. libarchive's RAR readers take the volumes' blocks from one running stream; a
// list of file names given up front could not grow once a volume is supplied.
struct Stream {
    VolumeSet* volumes = nullptr;
    size_t index = 0;
    int fd = -1;
    int error = 0; // why the stream ended early
    std::vector<char> buffer = std::vector<char>(kBlock);

    void closeFd() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

la_ssize_t streamRead(struct archive*, void* data, const void** out) {
    auto* s = static_cast<Stream*>(data);
    for (;;) {
        if (s->fd < 0) {
            std::string path;
            if (int rc = s->volumes->resolve(s->index, path); rc != 0) {
                s->error = rc;
                return -1;
            }
            s->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (s->fd < 0) {
                s->error = ERAR_EOPEN;
                return -1;
            }
        }
        const ssize_t n = ::read(s->fd, s->buffer.data(), s->buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            s->error = ERAR_EREAD;
            return -1;
        }
        if (n > 0) {
            *out = s->buffer.data();
            return n;
        }
        s->closeFd();
        if (!s->volumes->continuesAfter(s->index))
            return 0;
        ++s->index;
    }
}

la_int64_t streamSkip(struct archive*, void* data, la_int64_t request) {
    auto* s = static_cast<Stream*>(data);
    if (s->fd < 0 || request <= 0)
        return 0;
    struct stat st;
    const off_t here = ::lseek(s->fd, 0, SEEK_CUR);
    if (here < 0 || ::fstat(s->fd, &st) != 0)
        return 0;
    const la_int64_t room = st.st_size - here;
    const la_int64_t step = std::min(request, room);
    if (step <= 0 || ::lseek(s->fd, step, SEEK_CUR) < 0)
        return 0;
    return step;
}

int streamClose(struct archive*, void* data) {
    static_cast<Stream*>(data)->closeFd();
    return ARCHIVE_OK;
}

struct Handle {
    explicit Handle(const std::string& name) : volumes(name), reader(volumes) {}
    ~Handle() {
        closeData();
        wipe(password);
    }

    void closeData() {
        if (data != nullptr)
            archive_read_free(data);
        data = nullptr;
        stream.reset();
        dataCount = 0;
    }

    VolumeSet volumes;
    Reader reader;
    unsigned openMode = RAR_OM_LIST;
    Entry current;
    bool haveCurrent = false;
    bool currentDone = true;
    size_t index = 0; // of the current entry, counting from 1
    int dead = 0;     // a failure that ends every further call

    struct archive* data = nullptr;
    std::unique_ptr<Stream> stream;
    size_t dataCount = 0; // entries libarchive has read the headers of
    struct archive_entry* dataEntry = nullptr;

    PROCESSDATAPROC dataProc = nullptr;
    StaleSweep sweep;
    std::string password;
    std::vector<unsigned char> buffer;
};

Handle* asHandle(void* h) {
    return static_cast<Handle*>(h);
}

int openData(Handle& h) {
    h.closeData();
    h.stream = std::make_unique<Stream>();
    h.stream->volumes = &h.volumes;
    h.data = archive_read_new();
    if (h.data == nullptr)
        return ERAR_NO_MEMORY;
    archive_read_support_format_rar(h.data);
    archive_read_support_format_rar5(h.data);
    archive_read_set_callback_data(h.data, h.stream.get());
    archive_read_set_read_callback(h.data, streamRead);
    archive_read_set_skip_callback(h.data, streamSkip);
    archive_read_set_close_callback(h.data, streamClose);
    if (archive_read_open1(h.data) != ARCHIVE_OK) {
        const int rc = h.stream->error != 0 ? h.stream->error : ERAR_BAD_ARCHIVE;
        h.closeData();
        return rc;
    }
    return 0;
}

// Brings libarchive to the header of the current entry.
int seekData(Handle& h) {
    if (h.data != nullptr && h.dataCount > h.index)
        h.closeData(); // cannot go back: start again
    if (h.data == nullptr) {
        if (int rc = openData(h); rc != 0)
            return rc;
    }
    while (h.dataCount < h.index) {
        // libarchive ends the whole process when a name conversion fails while errno happens to say
        // ENOMEM, even when that was left over from an earlier, handled failure.
        errno = 0;
        const int r = archive_read_next_header(h.data, &h.dataEntry);
        if (r == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_FAILED) {
            ++h.dataCount;
            if (h.dataCount == h.index && r == ARCHIVE_FAILED)
                return ERAR_BAD_DATA;
            continue;
        }
        const int rc = h.stream->error != 0 ? h.stream->error : ERAR_BAD_DATA;
        h.closeData();
        return rc;
    }
    // The two readers must agree on which entry this is.
    const char* name = archive_entry_pathname_utf8(h.dataEntry);
    if (name != nullptr && h.current.nameFromUnicode) {
        std::string theirs = name;
        std::replace(theirs.begin(), theirs.end(), '\\', '/');
        while (!theirs.empty() && theirs.back() == '/')
            theirs.pop_back();
        if (theirs != h.current.name) {
            h.closeData();
            return ERAR_BAD_ARCHIVE;
        }
    }
    return 0;
}

bool knownMethod(const Entry& e) {
    return e.method >= 0x30 && e.method <= 0x35 && e.unpVer <= 50;
}

mode_t fileMode(const Entry& e) {
    mode_t mode = 0666;
    if (e.unixMode)
        mode = static_cast<mode_t>(e.attr & 0777);
    else if (e.attr & 0x1) // read-only
        mode = 0444;
    return mode & ~currentUmask();
}

void setTimes(int fd, const Entry& e) {
    if (!e.hasMtime)
        return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(e.mtime);
    times[1].tv_nsec = 0;
    ::futimens(fd, times);
}

// Where the entry goes: a folder and a final name in it.
struct Target {
    int dirFd = -1;
    int rootFd = -1; // the destination, when confined
    std::string name;
    std::vector<std::string> components; // below the destination, when confined
    bool confined = false;
    ~Target() {
        if (dirFd >= 0)
            ::close(dirFd);
        if (rootFd >= 0)
            ::close(rootFd);
    }
};

int prepareTarget(const Entry& e, const char* destPath, const char* destName, Target& t, bool forFolder,
                  StaleSweep& sweep) {
    if (destName != nullptr && destName[0] != '\0') {
        std::string full = destName;
        while (full.size() > 1 && full.back() == '/')
            full.pop_back();
        const size_t slash = full.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
        t.name = slash == std::string::npos ? full : full.substr(slash + 1);
        if (forFolder) {
            t.dirFd = openDestination(full);
            return t.dirFd >= 0 ? 0 : ERAR_ECREATE;
        }
        t.dirFd = openDestination(folder);
        if (t.dirFd < 0)
            return ERAR_ECREATE;
        sweep.folder(t.dirFd);
        return 0;
    }
    if (!safeComponents(e.name, t.components))
        return ERAR_ECREATE;
    t.confined = true;
    t.rootFd = openDestination(destPath != nullptr ? destPath : "");
    if (t.rootFd < 0)
        return ERAR_ECREATE;
    const size_t count = forFolder ? t.components.size() : t.components.size() - 1;
    t.dirFd = openFolder(t.rootFd, t.components, count);
    t.name = t.components.back();
    if (t.dirFd < 0)
        return ERAR_ECREATE;
    if (!forFolder)
        sweep.folder(t.dirFd);
    return 0;
}

int writeSymlink(const Entry& e, const std::string& target, const char* destPath, const char* destName,
                 StaleSweep& sweep) {
    Target t;
    if (int rc = prepareTarget(e, destPath, destName, t, false, sweep); rc != 0)
        return rc;
    // The target is checked as the very bytes the link gets, against what is on disk now. Under a
    // name of the caller's choosing there is no destination to stay in: the link may then only point
    // at or below its own folder.
    const bool inside =
        t.confined
            ? platform::linkStaysInside(
                  t.rootFd, std::vector<std::string>(t.components.begin(), t.components.end() - 1), target)
            : platform::linkStaysInside(t.dirFd, {}, target);
    if (!inside)
        return ERAR_ECREATE;
    const std::string temp = tempName(t.name);
    if (::symlinkat(target.c_str(), t.dirFd, temp.c_str()) != 0)
        return ERAR_ECREATE;
    if (::renameat(t.dirFd, temp.c_str(), t.dirFd, t.name.c_str()) != 0) {
        ::unlinkat(t.dirFd, temp.c_str(), 0);
        return ERAR_ECREATE;
    }
    return 0;
}

bool copyContents(int from, int to) {
    std::vector<char> buf(kBlock);
    for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        size_t done = 0;
        while (done < static_cast<size_t>(n)) {
            const ssize_t w = ::write(to, buf.data() + done, static_cast<size_t>(n) - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += static_cast<size_t>(w);
        }
    }
}

// A hard link or a file copy: another entry of the archive, already extracted below the same
// destination, is linked (or, where linking fails, copied) to the new name.
int writeLinkedCopy(const Entry& e, const char* destPath, const char* destName, StaleSweep& sweep) {
    Target t;
    if (int rc = prepareTarget(e, destPath, destName, t, false, sweep); rc != 0)
        return rc;
    std::string source = e.linkTarget;
    std::replace(source.begin(), source.end(), '\\', '/');
    std::vector<std::string> parts;
    if (!safeComponents(source, parts))
        return ERAR_ECREATE;
    const int root = openDestination(destPath != nullptr ? destPath : "");
    if (root < 0)
        return ERAR_ECREATE;
    const int sourceDir = openFolder(root, parts, parts.size() - 1, false);
    ::close(root);
    if (sourceDir < 0)
        return ERAR_ECREATE;
    // Only a regular file is linked or copied: a second name for a symbolic link (one that was there
    // before, pointing anywhere) would lead where that link leads.
    struct stat linked;
    if (::fstatat(sourceDir, parts.back().c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(linked.st_mode)) {
        ::close(sourceDir);
        return ERAR_ECREATE;
    }
    int rc = 0;
    int held = -1; // keeps a copy locked until it has its name
    std::string temp = tempName(t.name);
    if (e.link == LinkKind::HardLink &&
        ::linkat(sourceDir, parts.back().c_str(), t.dirFd, temp.c_str(), 0) == 0) {
        // The name may have changed between the look and the link: keep only a name for that file.
        struct stat made;
        if (::fstatat(t.dirFd, temp.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
            made.st_ino != linked.st_ino || made.st_dev != linked.st_dev) {
            ::unlinkat(t.dirFd, temp.c_str(), 0);
            rc = ERAR_ECREATE;
        }
    } else {
        const int from = ::openat(sourceDir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (from < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
            rc = ERAR_ECREATE;
        } else {
            const int to = createTempFile(t.dirFd, t.name, temp);
            if (to < 0) {
                rc = ERAR_ECREATE;
            } else {
                if (!copyContents(from, to))
                    rc = ERAR_EWRITE;
                ::fchmod(to, st.st_mode & 07777);
                held = ::fcntl(to, F_DUPFD_CLOEXEC, 0);
                if (::close(to) != 0 && rc == 0)
                    rc = ERAR_ECLOSE;
                if (rc != 0)
                    ::unlinkat(t.dirFd, temp.c_str(), 0);
            }
        }
        if (from >= 0)
            ::close(from);
    }
    ::close(sourceDir);
    if (rc == 0 && ::renameat(t.dirFd, temp.c_str(), t.dirFd, t.name.c_str()) != 0) {
        ::unlinkat(t.dirFd, temp.c_str(), 0);
        rc = ERAR_ECREATE;
    }
    if (held >= 0)
        ::close(held);
    return rc;
}

// Unpacks the current entry, testing it or writing it out. The header walk has not moved yet.
int unpack(Handle& h, int operation, const char* destPath, const char* destName) {
    Entry& e = h.current;
    const bool extract = operation == RAR_EXTRACT;

    if (e.encrypted)
        return h.password.empty() ? ERAR_MISSING_PASSWORD : ERAR_BAD_PASSWORD;
    if (e.directory) {
        if (!extract)
            return 0;
        Target t;
        return prepareTarget(e, destPath, destName, t, true, h.sweep);
    }
    if (e.link == LinkKind::HardLink || e.link == LinkKind::FileCopy)
        return extract ? writeLinkedCopy(e, destPath, destName, h.sweep) : 0;
    if (!knownMethod(e))
        return ERAR_UNKNOWN_FORMAT;

    // Refuse an unsafe name before anything is unpacked.
    Target t;
    if (extract) {
        if (int rc = prepareTarget(e, destPath, destName, t, false, h.sweep); rc != 0)
            return rc;
    }

    if (int rc = seekData(h); rc != 0)
        return rc;

    const bool isLink = archive_entry_filetype(h.dataEntry) == AE_IFLNK || e.link == LinkKind::Symlink ||
                        e.link == LinkKind::WindowsSymlink || e.link == LinkKind::Junction;
    if (isLink) {
        // Our own reader's copy of the target: every byte stored (libarchive's ends at a zero byte).
        std::string target = e.linkTarget;
        std::replace(target.begin(), target.end(), '\\', '/');
        if (!extract)
            return 0;
        return writeSymlink(e, target, destPath, destName, h.sweep);
    }

    // Walk the remaining parts first: at the end of a part libarchive reads the headers that follow,
    // some of them whole, and must meet only headers our reader has accepted. The last part's header
    // holds the whole file's CRC.
    const int walk = h.reader.finish(e);
    h.currentDone = true;
    if (walk != 0) {
        h.dead = walk;
        return walk;
    }

    int fd = -1;
    std::string temp;
    if (extract) {
        fd = createTempFile(t.dirFd, t.name, temp);
        if (fd < 0)
            return ERAR_ECREATE;
    }
    auto discard = [&]() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temp.empty())
            ::unlinkat(t.dirFd, temp.c_str(), 0);
    };

    h.buffer.resize(kBlock);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    uint64_t count = 0;
    int result = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(h.data, h.buffer.data(), h.buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            result = h.stream->error != 0 ? h.stream->error : ERAR_BAD_DATA;
            h.closeData();
            break;
        }
        crc = ::crc32(crc, h.buffer.data(), static_cast<uInt>(n));
        count += static_cast<uint64_t>(n);
        if (fd >= 0) {
            size_t done = 0;
            while (done < static_cast<size_t>(n)) {
                const ssize_t w = ::write(fd, h.buffer.data() + done, static_cast<size_t>(n) - done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    break;
                done += static_cast<size_t>(w);
            }
            if (done < static_cast<size_t>(n)) {
                result = ERAR_EWRITE;
                break;
            }
        }
        if (h.dataProc != nullptr && h.dataProc(h.buffer.data(), static_cast<int>(n)) != 1) {
            result = ERAR_UNKNOWN;
            h.dead = ERAR_UNKNOWN; // a stop ends the whole operation
            break;
        }
    }

    if (result == 0 && e.unpSizeKnown && count != e.unpSize)
        result = ERAR_BAD_DATA;
    if (result == 0 && e.hasCrc && static_cast<uint32_t>(crc) != e.crc)
        result = ERAR_BAD_DATA;
    if (result != 0) {
        discard();
        return result;
    }
    if (fd >= 0) {
        ::fchmod(fd, fileMode(e));
        setTimes(fd, e);
        // A second descriptor keeps the file locked until it has its name, so no cleaner takes it.
        const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const int closed = ::close(fd);
        fd = -1;
        int rc = 0;
        if (closed != 0) {
            discard();
            rc = ERAR_ECLOSE;
        } else if (::renameat(t.dirFd, temp.c_str(), t.dirFd, t.name.c_str()) != 0) {
            discard();
            rc = ERAR_ECREATE;
        }
        if (held >= 0)
            ::close(held);
        return rc;
    }
    return 0;
}

int process(Handle& h, int operation, const char* destPath, const char* destName) {
    if (h.dead != 0)
        return h.dead;
    if (!h.haveCurrent || h.currentDone)
        return ERAR_UNKNOWN;
    int rc = 0;
    if (operation == RAR_TEST || operation == RAR_EXTRACT)
        rc = unpack(h, operation, destPath, destName);
    if (!h.currentDone) {
        const int walk = h.reader.finish(h.current);
        h.currentDone = true;
        if (walk != 0) {
            h.dead = walk;
            if (rc == 0)
                rc = walk;
        }
    }
    return rc;
}

void fillHeader(const Handle& h, RARHeaderData* d) {
    const Entry& e = h.current;
    copyField(d->ArcName, sizeof d->ArcName, h.volumes.name(e.volume));
    copyField(d->FileName, sizeof d->FileName, e.name);
    unsigned flags = 0;
    if (e.splitBefore)
        flags |= RHDF_SPLITBEFORE;
    if (e.splitAfter)
        flags |= RHDF_SPLITAFTER;
    if (e.encrypted)
        flags |= RHDF_ENCRYPTED;
    if (e.solid)
        flags |= RHDF_SOLID;
    if (e.directory)
        flags |= RHDF_DIRECTORY;
    d->Flags = flags;
    d->PackSize = static_cast<unsigned>(e.packSize);
    d->UnpSize = static_cast<unsigned>(e.unpSize);
    d->HostOS = e.hostOS;
    d->FileCRC = e.firstCrc;
    d->FileTime = e.dosTime;
    d->UnpVer = e.unpVer;
    d->Method = e.method;
    d->FileAttr = e.attr;
    d->CmtSize = 0;
    d->CmtState = 0;
}

void fillComment(RAROpenArchiveData* d, const Comment& c) {
    d->CmtSize = 0;
    d->CmtState = 0;
    if (d->CmtBuf == nullptr || d->CmtBufSize == 0 || !c.present)
        return;
    if (!c.readable) {
        d->CmtState = ERAR_UNKNOWN_FORMAT;
        return;
    }
    copyField(d->CmtBuf, d->CmtBufSize, c.text);
    d->CmtSize = static_cast<unsigned>(std::strlen(d->CmtBuf) + 1);
    d->CmtState = c.text.size() + 1 > d->CmtBufSize ? ERAR_SMALL_BUF : 1;
}

} // namespace

} // namespace tarnwick::unrar

using namespace tarnwick::unrar;

extern "C" {

void* RAROpenArchive(struct RAROpenArchiveData* d) {
    if (d == nullptr)
        return nullptr;
    try {
        if (d->ArcName == nullptr || d->ArcName[0] == '\0') {
            d->OpenResult = ERAR_EOPEN;
            return nullptr;
        }
        auto h = std::make_unique<Handle>(d->ArcName);
        h->openMode = d->OpenMode;
        Comment comment;
        const int rc = h->reader.open(&comment);
        if (rc != 0) {
            d->OpenResult = rc;
            d->CmtSize = 0;
            d->CmtState = 0;
            return nullptr;
        }
        h->volumes.setMultiVolume(h->reader.isVolume());
        h->volumes.setNewNumbering(h->reader.newNumbering());
        fillComment(d, comment);
        d->OpenResult = 0;
        return h.release();
    } catch (const std::bad_alloc&) {
        d->OpenResult = ERAR_NO_MEMORY;
    } catch (...) {
        d->OpenResult = ERAR_UNKNOWN;
    }
    return nullptr;
}

int RARCloseArchive(void* handle) {
    if (handle == nullptr)
        return ERAR_ECLOSE;
    LocaleScope scope;
    delete asHandle(handle);
    return 0;
}

int RARReadHeader(void* handle, struct RARHeaderData* d) {
    if (handle == nullptr || d == nullptr)
        return ERAR_UNKNOWN;
    Handle& h = *asHandle(handle);
    try {
        if (h.dead != 0)
            return h.dead;
        if (h.haveCurrent && !h.currentDone) {
            const int rc = h.reader.finish(h.current);
            h.currentDone = true;
            if (rc != 0) {
                h.dead = rc;
                return rc;
            }
        }
        int rc = h.reader.next(h.current);
        if (rc == ERAR_MISSING_PASSWORD && !h.password.empty())
            rc = ERAR_BAD_PASSWORD;
        if (rc != 0) {
            h.haveCurrent = false;
            if (rc != ERAR_END_ARCHIVE)
                h.dead = rc;
            return rc;
        }
        h.haveCurrent = true;
        h.currentDone = false;
        ++h.index;
        fillHeader(h, d);
        return 0;
    } catch (const std::bad_alloc&) {
        return ERAR_NO_MEMORY;
    } catch (...) {
        return ERAR_UNKNOWN;
    }
}

int RARProcessFile(void* handle, int operation, char* destPath, char* destName) {
    if (handle == nullptr)
        return ERAR_UNKNOWN;
    Handle& h = *asHandle(handle);
    LocaleScope scope;
    try {
        return process(h, operation, destPath, destName);
    } catch (const std::bad_alloc&) {
        return ERAR_NO_MEMORY;
    } catch (...) {
        return ERAR_UNKNOWN;
    }
}

void RARSetChangeVolProc(void* handle, CHANGEVOLPROC proc) {
    if (handle != nullptr)
        asHandle(handle)->volumes.setCallback(proc);
}

void RARSetProcessDataProc(void* handle, PROCESSDATAPROC proc) {
    if (handle != nullptr)
        asHandle(handle)->dataProc = proc;
}

void RARSetPassword(void* handle, char* password) {
    if (handle == nullptr)
        return;
    Handle& h = *asHandle(handle);
    wipe(h.password);
    if (password != nullptr)
        h.password = password;
}

} // extern "C"
