/*
 * Feeds disk files to libzip through a callback source, deflating them beforehand where that pays,
 * and maps compression settings to deflate levels. createFileSource wraps a FileSource, whose
 * handle() receives libzip's commands. Once CompressRun::writing is set, the first stat runs
 * prepare, which fixes the entry's method and picks one of three paths: data held whole in memory,
 * a chunked deflate stream, or the plain file. open, read and close then follow that choice.
 * Totals and the first failed item go back through the shared CompressRun, so compressFiles can
 * repeat the pass without that item. compressedSizeOf follows the same split by size without an
 * archive.
 */
#include "zip/engine/filesource.h"

#include "platform/paths.h"
#include "zip/engine/chunkdeflate.h"
#include "zip/engine/deflatepool.h"

#include <QFile>

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tarnwick::engine {

// Settings 1 to 6 pass through, 7 becomes 8 and 8 becomes 9, so 7 never comes out; zero and below
// mean store.
int deflateLevelFor(int compressionLevel) {
    if (compressionLevel <= 0)
        return 0;
    if (compressionLevel <= 6)
        return compressionLevel;
    return compressionLevel == 7 ? 8 : 9;
}

// With setting 8 the entry records deflate level 9, while the data is compressed at libdeflate
// level 8.
int deflaterLevelFor(int deflateLevel) {
    // libdeflate's levels search harder than zlib's of the same number: its 8 already makes a
    // smaller archive than zlib's 9, and its 9 costs a quarter more time for 0.1 % less.
    return deflateLevel >= 8 ? deflateLevel - 1 : deflateLevel;
}

bool worthDeflating(const QByteArray& sample, int deflateLevel, double* ratio) {
    QByteArray out;
    // The trial runs at level 6 at most, so a high setting does not make the sample itself slow.
    const bool shrinks = deflateWhole(sample, std::min(deflaterLevelFor(deflateLevel), 6), out);
    // An empty sample, or one that does not shrink, counts as ratio 1.0 and so fails the test
    // below. A 1048576-byte sample that deflates to 1000000 bytes gives about 0.95 and is worth
    // deflating; 1040000 bytes gives about 0.99 and is not.
    const double r = shrinks && !sample.isEmpty() ? double(out.size()) / double(sample.size()) : 1.0;
    if (ratio)
        *ratio = r;
    return shrinks && r < 0.98;
}

qint64 compressedSizeOf(const QByteArray& path, qint64 size, int deflateLevel,
                        const std::function<bool()>& aborted) {
    // O_NOFOLLOW refuses a path that has become a symlink, and O_NONBLOCK keeps open from waiting
    // for a writer when it has become a FIFO.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // pread may return fewer bytes than asked for, so the loop goes on from `have` until the limit
    // or the end of the file, and the buffer is then cut to what arrived.
    auto readUpTo = [&](qint64 limit, QByteArray& out) {
        out.resize(qsizetype(limit));
        qint64 have = 0;
        while (have < limit) {
            const ssize_t n = ::pread(fd, out.data() + have, size_t(limit - have), off_t(have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            have += n;
        }
        out.resize(qsizetype(have));
        return !aborted();
    };
    qint64 result = -1;
    QByteArray plain, deflated;
    if (size <= kWholeFileLimit) {
        if (readUpTo(kWholeFileLimit + 1, plain))
            result = deflateWhole(plain, deflaterLevelFor(deflateLevel), deflated) ? deflated.size()
                                                                                   : plain.size();
    } else if (readUpTo(kSampleSize, plain)) {
        if (!worthDeflating(plain, deflateLevel)) {
            // A file that would be stored counts with its listed size; nothing beyond the sample
            // is read.
            result = size;
        } else {
            // The deflater goes out of scope before the descriptor it was given is closed below.
            ChunkedDeflater chunks(fd, size, deflaterLevelFor(deflateLevel), aborted);
            qint64 produced = 0, input = 0;
            QByteArray piece;
            bool ok = true;
            // next() returning true with an empty piece marks the end of the stream; false means
            // it failed or was aborted, and the result then stays -1.
            while ((ok = chunks.next(piece, input)) && !piece.isEmpty())
                produced += piece.size();
            if (ok)
                result = produced;
        }
    }
    ::close(fd);
    return result;
}

namespace {

// Upper limit for one read of a file that is stored as it streams.
constexpr size_t kChunk = 256 * 1024;

// One per file item, allocated by createFileSource and owned by libzip from then on. The flags
// m_whole and m_chunked, set in prepare, tell the other methods which path the entry takes; with
// neither set the file is read plain.
class FileSource {
public:
    FileSource(CompressRun& run, const SourceFile& file, int item) : m_run(run), m_file(file), m_item(item) {
        zip_error_init(&m_error);
    }
    ~FileSource() {
        closeFd();
        zip_error_fini(&m_error);
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            // The list ends with -1. Seeking is not offered, so libzip can only read this source
            // from front to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT:
            return stat(static_cast<zip_stat_t*>(data), len);
        case ZIP_SOURCE_OPEN:
            return open();
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE:
            return close();
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_FREE:
            // libzip sends this command last; no member may be touched after it.
            delete this;
            return 0;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    // What only the writing of this entry needs; gone once it is written, so the sources of a large
    // tree, which libzip keeps until the archive is closed, stay small.
    struct Work {
        QByteArray memory; // the whole entry's data (deflated or plain)
        qint64 offset = 0;
        double sampleRatio = 1.0;
        std::unique_ptr<ChunkedDeflater> deflater;
        QByteArray piece;
        qint64 pieceAt = 0;
    };

    const struct stat& st() const { return m_file.st; }
    // Created on first use, so a source that is only waiting for its turn holds no buffers.
    Work& work() {
        if (!m_work)
            m_work = std::make_unique<Work>();
        return *m_work;
    }

    // Returns -1 so that callers can pass it straight on to libzip. Only the first failure of a
    // pass is kept for the repeat, and a cancelled run records none, because no file is to blame
    // for it.
    zip_int64_t fail(int zipError, int16_t result, int reason) {
        zip_error_set(&m_error, zipError, 0);
        if (m_run.failedItem < 0 && zipError != ZIP_ER_CANCELLED) {
            m_run.failedItem = m_item;
            m_run.failedResult = result;
            m_run.failedReason = reason;
        }
        return -1;
    }

    bool openFd() {
        if (m_fd >= 0)
            return true;
        m_fd = ::open(m_file.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        return m_fd >= 0;
    }
    void closeFd() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Reads up to `limit` bytes from the start of the file into `out`.
    bool readStart(qint64 limit, QByteArray& out) {
        // The descriptor may already be open and partly read, so reading restarts explicitly at 0.
        if (!openFd() || ::lseek(m_fd, 0, SEEK_SET) != 0)
            return false;
        // Never asks for more than the listed size. A file listed at 100 bytes that now holds 60
        // gives 60 bytes, and the size is later taken from those, not from the listing.
        out.resize(qsizetype(std::min<qint64>(limit, std::max<qint64>(st().st_size, 0))));
        qint64 have = 0;
        while (have < out.size()) {
            if (m_run.sink->aborted())
                return false;
            const ssize_t n = ::read(m_fd, out.data() + have, size_t(out.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            have += n;
        }
        out.resize(qsizetype(have));
        return true;
    }

    // Decides how the entry is written; runs once, when libzip first asks while writing. libzip
    // (1.7.3) asks the source for its stat before it reads the entry's method, so setting the
    // method here takes effect for this very entry: stored when deflating would not shrink it.
    bool prepare() {
        // Set before the work starts, so a later stat does not decide again or raise the start
        // event twice.
        m_prepared = true;
        // Valid here because addItem has filled in the index before `writing` is set.
        const zip_uint64_t index = m_run.entryOfItem[size_t(m_item)];
        m_run.sink->fileStatus(m_file.storedName, st().st_size, 0, 0, false);
        const int level = m_run.deflateLevel;
        if (level == 0) {
            zip_set_file_compression(m_run.za, index, ZIP_CM_STORE, 0);
            return true;
        }
        // Entries the pool has worked on ahead are only collected here; the file is not opened by
        // this source.
        if (st().st_size <= kWholeFileLimit && m_run.pool && m_run.poolJobOfItem[size_t(m_item)] >= 0) {
            DeflatePool::Result r = m_run.pool->take(size_t(m_run.poolJobOfItem[size_t(m_item)]));
            if (!r.ok)
                return false;
            if (r.changed && !m_run.zipOpenedFiles) {
                m_inUse = true;
                return false;
            }
            m_whole = true;
            m_size = r.size;
            m_crc = r.crc;
            m_deflated = r.deflated;
            // The size must be taken before the data is moved away on the next step.
            m_produced = r.data.size();
            work().memory = std::move(r.data);
            zip_set_file_compression(m_run.za, index, m_deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     m_deflated ? zip_uint32_t(level) : 0);
            return true;
        }
        if (st().st_size <= kWholeFileLimit) {
            QByteArray plain;
            if (!readStart(kWholeFileLimit + 1, plain))
                return false;
            // CRC and size describe the plain bytes, so both are taken before `plain` may be moved
            // into the entry's memory.
            m_crc = libdeflate_crc32(0, plain.constData(), size_t(plain.size()));
            m_size = plain.size();
            m_whole = true;
            Work& w = work();
            if (deflateWhole(plain, deflaterLevelFor(level), w.memory)) {
                m_deflated = true;
                zip_set_file_compression(m_run.za, index, ZIP_CM_DEFLATE, zip_uint32_t(level));
            } else {
                w.memory = std::move(plain);
                zip_set_file_compression(m_run.za, index, ZIP_CM_STORE, 0);
            }
            m_produced = w.memory.size();
            // Everything is in memory now; open and read need no descriptor for a whole entry.
            closeFd();
            return true;
        }
        // Too large to hold in memory: the descriptor stays open after the sample, and open()
        // winds it back to the start.
        QByteArray sample;
        if (!readStart(kSampleSize, sample))
            return false;
        double ratio = 1.0;
        const bool deflate = worthDeflating(sample, level, &ratio);
        work().sampleRatio = ratio;
        if (deflate) {
            // Deflated here on all cores; libzip takes the stream raw.
            zip_set_file_compression(m_run.za, index, ZIP_CM_DEFLATE, zip_uint32_t(level));
            m_chunked = true;
        } else {
            zip_set_file_compression(m_run.za, index, ZIP_CM_STORE, 0);
        }
        return true;
    }

    zip_int64_t stat(zip_stat_t* out, zip_uint64_t len) {
        if (len < sizeof(zip_stat_t)) {
            zip_error_set(&m_error, ZIP_ER_INVAL, 0);
            return -1;
        }
        // Until `writing` is set, stat answers from the listing alone and leaves the entry's
        // method untouched.
        if (m_run.writing && !m_prepared && !prepare()) {
            // prepare returns false for several causes. Abort is checked first, so a read cut
            // short by the user is not recorded as an unreadable file; a file in use is skipped
            // for that reason, with Success as its result.
            if (m_run.sink->aborted())
                return fail(ZIP_ER_CANCELLED, 0, 0);
            if (m_inUse)
                return fail(ZIP_ER_READ, ZipResult::Success, SkipReason::InUse);
            return fail(ZIP_ER_READ, ZipResult::CannotReadFile, SkipReason::Unreadable);
        }
        zip_stat_init(out);
        out->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        out->size = zip_uint64_t(m_whole ? m_size : std::max<qint64>(st().st_size, 0));
        out->mtime = st().st_mtim.tv_sec;
        if (m_whole) {
            out->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            out->comp_size = zip_uint64_t(m_produced);
            // This must agree with the method prepare set on the entry; that match lets libzip
            // copy the bytes raw instead of compressing them itself.
            out->comp_method = m_deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
            out->crc = m_crc;
        } else if (m_chunked) {
            // Sizes and CRC are known once the stream ended; libzip asks again then.
            out->valid |= ZIP_STAT_COMP_METHOD;
            out->comp_method = ZIP_CM_DEFLATE;
            if (m_atEnd) {
                out->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                out->crc = m_crc;
                out->comp_size = zip_uint64_t(m_produced);
                // The plain bytes actually consumed replace the listed size, so size and CRC
                // describe the same data.
                out->size = zip_uint64_t(m_read);
            }
        }
        return sizeof(zip_stat_t);
    }

    zip_int64_t open() {
        // The counters restart on each open, so a source opened again does not add to the figures
        // of an earlier reading.
        m_read = 0;
        m_atEnd = false;
        Work& w = work();
        w.offset = 0;
        if (m_whole)
            return 0;
        if (!openFd() || ::lseek(m_fd, 0, SEEK_SET) != 0) {
            m_run.sink->failedOn(decodeNativeName(m_file.path), errno);
            return fail(ZIP_ER_OPEN, ZipResult::CannotOpenFile, SkipReason::Unreadable);
        }
        if (m_chunked) {
            EventSink* sink = m_run.sink;
            w.deflater = std::make_unique<ChunkedDeflater>(m_fd, qint64(st().st_size),
                                                           deflaterLevelFor(m_run.deflateLevel),
                                                           [sink] { return sink->aborted(); });
            w.piece.clear();
            w.pieceAt = 0;
            m_produced = 0;
        }
        return 0;
    }

    // Used for plain streaming only. bytesOutput is an estimate while writing; compressFiles
    // replaces it with the final archive size on success.
    void progress(qint64 n) {
        m_read += n;
        m_run.totals->bytesProcessed += n;
        m_run.totals->bytesOutput += m_whole ? 0 : qint64(double(n) * work().sampleRatio);
        m_run.sink->globalStatusThrottled(*m_run.totals);
    }

    zip_int64_t read(char* data, zip_uint64_t len) {
        if (m_run.sink->aborted())
            return fail(ZIP_ER_CANCELLED, 0, 0);
        Work& w = work();
        if (m_whole) {
            // With 10 bytes in memory and room for 8192, the first call returns 10 and the next
            // returns 0, which sets m_atEnd.
            const qint64 n = std::min<qint64>(qint64(len), w.memory.size() - w.offset);
            memcpy(data, w.memory.constData() + w.offset, size_t(n));
            w.offset += n;
            if (n == 0)
                m_atEnd = true;
            return n;
        }
        if (m_chunked) {
            // Runs when the current piece is used up, which includes the first call, when the
            // piece is still empty. A piece of 100000 bytes read 8192 at a time is handed out in
            // 13 calls, the last one giving 1696.
            while (w.pieceAt >= w.piece.size()) {
                qint64 input = 0;
                if (!w.deflater->next(w.piece, input)) {
                    if (m_run.sink->aborted())
                        return fail(ZIP_ER_CANCELLED, 0, 0);
                    return fail(ZIP_ER_READ, ZipResult::CannotReadFile, SkipReason::Unreadable);
                }
                w.pieceAt = 0;
                if (w.piece.isEmpty()) {
                    m_atEnd = true;
                    // The deflater's CRC is taken only now that the stream has ended; stat reports
                    // it once m_atEnd is set.
                    m_crc = w.deflater->crc();
                    return 0;
                }
                // Progress counts when a piece is produced, not when it is handed out: `input` is
                // the plain bytes that went into it.
                m_read += input;
                m_run.totals->bytesProcessed += input;
                m_run.totals->bytesOutput += w.piece.size();
                m_produced += w.piece.size();
                m_run.sink->globalStatusThrottled(*m_run.totals);
            }
            const qint64 n = std::min<qint64>(qint64(len), w.piece.size() - w.pieceAt);
            memcpy(data, w.piece.constData() + w.pieceAt, size_t(n));
            w.pieceAt += n;
            return n;
        }
        // Loops only to retry after a signal; a short read is fine, since libzip keeps asking
        // until it gets 0.
        for (;;) {
            const ssize_t n = ::read(m_fd, data, std::min<size_t>(len, kChunk));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_run.sink->failedOn(decodeNativeName(m_file.path), errno);
                return fail(ZIP_ER_READ, ZipResult::CannotReadFile, SkipReason::Unreadable);
            }
            if (n == 0)
                m_atEnd = true;
            progress(n);
            return n;
        }
    }

    zip_int64_t close() {
        // The deflater was built on m_fd, so it goes before the descriptor is closed.
        if (m_work)
            m_work->deflater.reset();
        // With zipOpenedFiles off, a streamed file whose size or modification time, to the
        // nanosecond, no longer matches the listing is reported as in use.
        if (!m_whole && m_fd >= 0 && !m_run.zipOpenedFiles) {
            struct stat now {};
            if (::fstat(m_fd, &now) == 0 &&
                (now.st_size != st().st_size || now.st_mtim.tv_sec != st().st_mtim.tv_sec ||
                 now.st_mtim.tv_nsec != st().st_mtim.tv_nsec)) {
                closeFd();
                return fail(ZIP_ER_READ, ZipResult::Success, SkipReason::InUse);
            }
        }
        closeFd();
        // Only an entry read through to its end counts as processed, and only once, even if libzip
        // closes the source again.
        if (m_atEnd && !m_done) {
            m_done = true;
            // Streamed entries added their bytes while being read; whole ones add theirs here in
            // one go.
            if (m_whole) {
                m_run.totals->bytesProcessed += m_size;
                m_run.totals->bytesOutput += m_produced;
            }
            ++m_run.totals->filesProcessed;
            m_run.sink->fileStatus(m_file.storedName, m_whole ? m_size : m_read,
                                   m_whole || m_chunked ? m_produced : 0, m_whole ? m_size : m_read, true);
            m_run.sink->globalStatus(*m_run.totals);
            // Frees the entry's buffers, up to 8 MiB for a whole entry, while the source itself
            // lives on.
            m_work.reset();
        }
        return 0;
    }

    CompressRun& m_run;
    const SourceFile& m_file; // lives in the run's list of files until the archive is closed
    int m_item;
    int m_fd = -1;
    zip_error_t m_error;
    bool m_prepared = false;
    bool m_whole = false;
    bool m_deflated = false;
    bool m_atEnd = false;
    bool m_done = false;
    bool m_chunked = false;
    bool m_inUse = false;
    quint32 m_crc = 0;
    qint64 m_size = 0;     // plain size of a whole entry
    qint64 m_read = 0;     // plain bytes read so far of a streamed entry
    qint64 m_produced = 0; // bytes of the entry's data as stored
    std::unique_ptr<Work> m_work;
};

// libzip takes a plain function pointer, so the object travels as userdata.
zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<FileSource*>(userdata)->handle(data, len, cmd);
}

} // namespace

zip_source_t* createFileSource(CompressRun& run, const SourceFile& file, int item) {
    auto* source = new FileSource(run, file, item);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* zs = zip_source_function_create(callback, source, &error);
    zip_error_fini(&error);
    // No source exists to send ZIP_SOURCE_FREE, so the object is deleted here. After success,
    // freeing the returned source deletes it.
    if (!zs)
        delete source;
    return zs;
}

} // namespace tarnwick::engine
