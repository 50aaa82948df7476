// EstimateFiles: a dry run of Compress that measures what the archive would take.

#include "platform/paths.h"
#include "zip/engine/diskscan.h"
#include "zip/engine/filesource.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"

#include <QFile>

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

// Predicts the size of the archive Compress would make, without writing one. The sources are
// scanned, and for each item the expected data size and the header cost are added to a running sum
// that is reported as `bytesOutput`. Data size comes from the plain file size, a full compression
// run or a scaled sample, depending on the level and `exact`. A file that cannot be read is
// skipped and leaves the sum unchanged, while an abort ends the run at once.
constexpr qint64 kSample = 64 * 1024;

// Bytes of headers and directory one entry adds besides its data.
qint64 entryOverhead(const Settings& s, const SourceFile& f, qint64 dataSize) {
    // The name is counted in its encoded bytes and twice, for the local header and the directory:
    // a 10-byte name costs 30 + 10 + 46 + 10 = 96 bytes.
    const qint64 name = encodeNativeName(f.storedName).size();
    qint64 bytes = 30 + name + 46 + name;
    if (s.extraHeaders & ExtraHeader::ExtendedTimeStamp)
        bytes += (4 + 13) + (4 + 5);
    if (s.extraHeaders & ExtraHeader::FileTimes)
        bytes += 2 * (4 + 32);
    if (s.extraHeaders & ExtraHeader::Security)
        bytes += (4 + 11) + 4;
    if (!s.password.isEmpty() && f.kind == SourceFile::Kind::File)
        bytes += 2 * 11 + 16 + 2 + 10;
    // Either size may need the 64-bit fields. The limit itself is included, since 0xffffffff in a
    // 32-bit field marks a size stored elsewhere.
    if (dataSize >= 0xffffffffLL || qint64(f.st.st_size) >= 0xffffffffLL)
        bytes += 2 * 20;
    return bytes;
}

// Deflated size of a whole file, streaming (memory does not grow with the file); -1 when unreadable.
qint64 measureFile(const QByteArray& path, int level, bool exact, qint64 size, EventSink& sink) {
    // O_NOFOLLOW refuses a path that has become a link since the scan, and O_NONBLOCK keeps the
    // open from hanging on a pipe.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ::close(fd);
        return -1;
    }
    std::vector<unsigned char> in(1 << 18), out(1 << 18);
    qint64 produced = 0, consumed = 0;
    bool failed = false;
    for (;;) {
        if (sink.aborted()) {
            failed = true;
            break;
        }
        // Without `exact`, reading stops once kSample bytes are in. The 0 then acts like the end
        // of the file and finishes the stream.
        const ssize_t n = exact || consumed < kSample ? ::read(fd, in.data(), in.size()) : 0;
        if (n < 0) {
            failed = true;
            break;
        }
        consumed += n;
        z.next_in = in.data();
        z.avail_in = uInt(n);
        const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may hold more, so it is called again until it leaves
        // room.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            produced += qint64(out.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (n == 0)
            break;
    }
    deflateEnd(&z);
    ::close(fd);
    if (failed)
        return -1;
    // Scales the sample to the whole file: 262144 bytes read that deflate to 65536 give 262144 for
    // a file of 1048576. An empty file is not scaled, which avoids dividing by zero.
    if (!exact && consumed > 0 && consumed < size)
        produced = qint64(double(produced) * double(size) / double(consumed));
    // Data that would grow is counted at its plain size.
    return std::min(produced, size);
}

} // namespace

Outcome estimateFiles(const Settings& s, EventSink& sink, bool exact) {
    Outcome out;
    if (s.filesToProcess.isEmpty()) {
        out.result = ZipResult::NothingQueued;
        return out;
    }
    if (s.compressionLevel < 0 || s.compressionLevel > 8) {
        out.result = ZipResult::BadSetting;
        return out;
    }
    // No archive to leave out of the scan.
    const struct stat none {};
    std::vector<SourceFile> files;
    int16_t leftOut = 0;
    out.result = scanSources(s, none, sink, files, out.totals, leftOut);
    if (out.result != ZipResult::Success)
        return out;
    // A problem found by the scan does not stop the estimate, but it remains the result unless the
    // run is aborted.
    out.result = leftOut;
    const int level = deflateLevelFor(s.compressionLevel);
    qint64 expected = 22;
    for (const SourceFile& f : files) {
        if (sink.aborted()) {
            out.result = ZipResult::Aborted;
            return out;
        }
        PreviewedFile p;
        p.storedName = f.storedName;
        p.sourcePath = decodeNativeName(f.path);
        p.size = f.kind == SourceFile::Kind::File ? qint64(f.st.st_size) : 0;
        p.attributes = f.attributes;
        p.modified = QDateTime::fromSecsSinceEpoch(f.st.st_mtim.tv_sec);
        p.accessed = QDateTime::fromSecsSinceEpoch(f.st.st_atim.tv_sec);
        p.created = QDateTime::fromSecsSinceEpoch(f.st.st_ctim.tv_sec);
        sink.previewingFile(p);
        qint64 data = 0;
        if (f.kind == SourceFile::Kind::File) {
            data = level == 0 ? p.size
                   : exact    ? compressedSizeOf(f.path, p.size, level, [&sink] { return sink.aborted(); })
                              : measureFile(f.path, level, exact, p.size, sink);
            if (data < 0) {
                // A negative size can mean an abort or an unreadable file, so the sink is asked
                // which it was.
                if (sink.aborted()) {
                    out.result = ZipResult::Aborted;
                    return out;
                }
                if (out.result == 0)
                    out.result = ZipResult::CannotReadFile;
                ++out.totals.filesSkipped;
                continue;
            }
        } else if (f.kind == SourceFile::Kind::Symlink) {
            // The data of a link is its target path, whose length is the link's `st_size`.
            data = f.st.st_size;
        }
        expected += data + entryOverhead(s, f, data);
        ++out.totals.filesProcessed;
        out.totals.bytesProcessed += p.size;
        out.totals.bytesOutput = expected;
        sink.globalStatus(out.totals);
    }
    // Needed when no item reached the update in the loop: the estimate is then the starting 22
    // bytes.
    out.totals.bytesOutput = expected;
    return out;
}

} // namespace tarnwick::engine
