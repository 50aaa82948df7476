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

int deflateLevelFor(int compressionLevel) {
    if (compressionLevel <= 0)
        return 0;
    if (compressionLevel <= 6)
        return compressionLevel;
    return compressionLevel == 7 ? 8 : 9;
}

namespace {

constexpr qint64 kSampleSize = 1024 * 1024;
constexpr size_t kChunk = 256 * 1024;

class FileSource {
public:
    FileSource(CompressRun& run, const SourceFile& file, int item)
        : m_run(run), m_path(file.path), m_name(file.storedName), m_st(file.st), m_item(item) {
        zip_error_init(&m_error);
    }
    ~FileSource() {
        closeFd();
        zip_error_fini(&m_error);
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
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
            delete this;
            return 0;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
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
        m_fd = ::open(m_path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        return m_fd >= 0;
    }
    void closeFd() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Reads up to `limit` bytes from the start of the file into `out`.
    bool readStart(qint64 limit, QByteArray& out) {
        if (!openFd() || ::lseek(m_fd, 0, SEEK_SET) != 0)
            return false;
        out.resize(qsizetype(std::min<qint64>(limit, std::max<qint64>(m_st.st_size, 0))));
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
        m_prepared = true;
        m_index = m_run.entryOfItem[size_t(m_item)];
        m_run.sink->fileStatus(m_name, m_st.st_size, 0, 0, false);
        const int level = m_run.deflateLevel;
        if (level == 0) {
            zip_set_file_compression(m_run.za, m_index, ZIP_CM_STORE, 0);
            return true;
        }
        if (m_st.st_size <= kWholeFileLimit && m_run.pool && m_run.poolJobOfItem[size_t(m_item)] >= 0) {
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
            m_memory = std::move(r.data);
            zip_set_file_compression(m_run.za, m_index, m_deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     m_deflated ? zip_uint32_t(level) : 0);
            return true;
        }
        if (m_st.st_size <= kWholeFileLimit) {
            QByteArray plain;
            if (!readStart(kWholeFileLimit + 1, plain))
                return false;
            m_crc = libdeflate_crc32(0, plain.constData(), size_t(plain.size()));
            m_size = plain.size();
            m_whole = true;
            if (deflateWhole(plain, level, m_memory)) {
                m_deflated = true;
                zip_set_file_compression(m_run.za, m_index, ZIP_CM_DEFLATE, zip_uint32_t(level));
            } else {
                m_memory = std::move(plain);
                zip_set_file_compression(m_run.za, m_index, ZIP_CM_STORE, 0);
            }
            closeFd();
            return true;
        }
        QByteArray sample;
        if (!readStart(kSampleSize, sample))
            return false;
        QByteArray out;
        const bool shrinks = deflateWhole(sample, std::min(level, 6), out);
        m_sampleRatio = shrinks && !sample.isEmpty() ? double(out.size()) / double(sample.size()) : 1.0;
        if (shrinks && m_sampleRatio < 0.98) {
            // Deflated here on all cores; libzip takes the stream raw.
            zip_set_file_compression(m_run.za, m_index, ZIP_CM_DEFLATE, zip_uint32_t(level));
            m_chunked = true;
        } else {
            zip_set_file_compression(m_run.za, m_index, ZIP_CM_STORE, 0);
        }
        return true;
    }

    zip_int64_t stat(zip_stat_t* st, zip_uint64_t len) {
        if (len < sizeof(zip_stat_t)) {
            zip_error_set(&m_error, ZIP_ER_INVAL, 0);
            return -1;
        }
        if (m_run.writing && !m_prepared && !prepare()) {
            if (m_run.sink->aborted())
                return fail(ZIP_ER_CANCELLED, 0, 0);
            if (m_inUse)
                return fail(ZIP_ER_READ, ZipResult::Success, SkipReason::InUse);
            return fail(ZIP_ER_READ, ZipResult::CannotReadFile, SkipReason::Unreadable);
        }
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(m_whole ? m_size : std::max<qint64>(m_st.st_size, 0));
        st->mtime = m_st.st_mtim.tv_sec;
        if (m_whole) {
            st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->comp_size = zip_uint64_t(m_memory.size());
            st->comp_method = m_deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
            st->crc = m_crc;
        } else if (m_chunked) {
            // Sizes and CRC are known once the stream ended; libzip asks again then.
            st->valid |= ZIP_STAT_COMP_METHOD;
            st->comp_method = ZIP_CM_DEFLATE;
            if (m_atEnd) {
                st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                st->crc = m_crc;
                st->comp_size = zip_uint64_t(m_produced);
                st->size = zip_uint64_t(m_read);
            }
        }
        return sizeof(zip_stat_t);
    }

    zip_int64_t open() {
        m_offset = 0;
        m_read = 0;
        m_atEnd = false;
        if (m_whole)
            return 0;
        if (!openFd() || ::lseek(m_fd, 0, SEEK_SET) != 0) {
            m_run.sink->failedOn(decodeNativeName(m_path), errno);
            return fail(ZIP_ER_OPEN, ZipResult::CannotOpenFile, SkipReason::Unreadable);
        }
        if (m_chunked) {
            EventSink* sink = m_run.sink;
            m_deflater = std::make_unique<ChunkedDeflater>(m_fd, qint64(m_st.st_size), m_run.deflateLevel,
                                                           [sink] { return sink->aborted(); });
            m_piece.clear();
            m_pieceAt = 0;
            m_produced = 0;
        }
        return 0;
    }

    void progress(qint64 n) {
        m_read += n;
        m_run.totals->bytesProcessed += n;
        m_run.totals->bytesOutput += m_whole ? 0 : qint64(double(n) * m_sampleRatio);
        m_run.sink->globalStatusThrottled(*m_run.totals);
    }

    zip_int64_t read(char* data, zip_uint64_t len) {
        if (m_run.sink->aborted())
            return fail(ZIP_ER_CANCELLED, 0, 0);
        if (m_whole) {
            const qint64 n = std::min<qint64>(qint64(len), m_memory.size() - m_offset);
            memcpy(data, m_memory.constData() + m_offset, size_t(n));
            m_offset += n;
            if (n == 0)
                m_atEnd = true;
            return n;
        }
        if (m_chunked) {
            while (m_pieceAt >= m_piece.size()) {
                qint64 input = 0;
                if (!m_deflater->next(m_piece, input)) {
                    if (m_run.sink->aborted())
                        return fail(ZIP_ER_CANCELLED, 0, 0);
                    return fail(ZIP_ER_READ, ZipResult::CannotReadFile, SkipReason::Unreadable);
                }
                m_pieceAt = 0;
                if (m_piece.isEmpty()) {
                    m_atEnd = true;
                    m_crc = m_deflater->crc();
                    return 0;
                }
                m_read += input;
                m_run.totals->bytesProcessed += input;
                m_run.totals->bytesOutput += m_piece.size();
                m_produced += m_piece.size();
                m_run.sink->globalStatusThrottled(*m_run.totals);
            }
            const qint64 n = std::min<qint64>(qint64(len), m_piece.size() - m_pieceAt);
            memcpy(data, m_piece.constData() + m_pieceAt, size_t(n));
            m_pieceAt += n;
            return n;
        }
        for (;;) {
            const ssize_t n = ::read(m_fd, data, std::min<size_t>(len, kChunk));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_run.sink->failedOn(decodeNativeName(m_path), errno);
                return fail(ZIP_ER_READ, ZipResult::CannotReadFile, SkipReason::Unreadable);
            }
            if (n == 0)
                m_atEnd = true;
            progress(n);
            return n;
        }
    }

    zip_int64_t close() {
        m_deflater.reset();
        if (!m_whole && m_fd >= 0 && !m_run.zipOpenedFiles) {
            struct stat now {};
            if (::fstat(m_fd, &now) == 0 &&
                (now.st_size != m_st.st_size || now.st_mtim.tv_sec != m_st.st_mtim.tv_sec ||
                 now.st_mtim.tv_nsec != m_st.st_mtim.tv_nsec)) {
                closeFd();
                return fail(ZIP_ER_READ, ZipResult::Success, SkipReason::InUse);
            }
        }
        closeFd();
        if (m_atEnd && !m_done) {
            m_done = true;
            if (m_whole) {
                m_run.totals->bytesProcessed += m_size;
                m_run.totals->bytesOutput += m_memory.size();
            }
            ++m_run.totals->filesProcessed;
            m_run.sink->fileStatus(m_name, m_whole ? m_size : m_read,
                                   m_whole ? m_memory.size() : (m_chunked ? m_produced : 0),
                                   m_whole ? m_size : m_read, true);
            m_run.sink->globalStatus(*m_run.totals);
            m_memory.clear();
            m_memory.squeeze();
        }
        return 0;
    }

    CompressRun& m_run;
    QByteArray m_path;
    QString m_name;
    struct stat m_st;
    zip_uint64_t m_index = 0;
    int m_item;
    zip_error_t m_error;
    int m_fd = -1;
    bool m_prepared = false;
    bool m_whole = false;
    bool m_deflated = false;
    bool m_atEnd = false;
    bool m_done = false;
    QByteArray m_memory;
    qint64 m_size = 0;
    quint32 m_crc = 0;
    qint64 m_offset = 0;
    qint64 m_read = 0;
    double m_sampleRatio = 1.0;
    bool m_chunked = false;
    bool m_inUse = false;
    std::unique_ptr<ChunkedDeflater> m_deflater;
    QByteArray m_piece;
    qint64 m_pieceAt = 0;
    qint64 m_produced = 0;
};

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
    if (!zs)
        delete source;
    return zs;
}

} // namespace tarnwick::engine
