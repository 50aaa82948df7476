// Compress: adds the files matched on disk to the archive, or replaces entries of the same stored
// name; every other entry is copied raw by libzip.

#include "platform/paths.h"
#include "zip/engine/archive.h"
#include "zip/engine/commit.h"
#include "zip/engine/deflatepool.h"
#include "zip/engine/diskscan.h"
#include "zip/engine/extrafields.h"
#include "zip/engine/filesource.h"
#include "zip/engine/opcommon.h"
#include "zip/engine/operations.h"
#include "zip/engine/sfxlayout.h"
#include "zip/engine/splitwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

struct Planned {
    const SourceFile* file;
    bool replaces = false;
    zip_uint64_t existing = 0;
};

// First error wins; skips only count when nothing failed.
struct RunResult {
    int16_t error = 0;
    qint64 skippedByFlags = 0;
    void fail(int16_t code) {
        if (error == 0)
            error = code;
    }
};

zip_uint32_t externalAttributes(const SourceFile& f) {
    return (zip_uint32_t(f.st.st_mode & 0xffff) << 16) | zip_uint32_t(f.attributes & 0x37);
}

bool olderThanEntry(const SourceFile& f, zip_t* za, zip_uint64_t index) {
    EntryInfo entry;
    if (!readEntry(za, index, entry))
        return false;
    return f.st.st_mtim.tv_sec + 2 < entry.modified;
}

// Whether the file may be read, asked without opening it (one cheap call per file of a large tree).
// A file that still cannot be opened when its data is read is left out then, in a repeated pass.
bool readable(const SourceFile& f) {
    if (f.kind != SourceFile::Kind::File)
        return true;
    return ::faccessat(AT_FDCWD, f.path.constData(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// The entries already in the archive by the names the engine reads them under (entryName), so a
// file replaces the entry it is listed as, also when that name is kept as raw bytes.
QHash<QString, zip_uint64_t> entriesByName(zip_t* za) {
    QHash<QString, zip_uint64_t> names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    names.reserve(qsizetype(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = n - 1; i >= 0; --i) // backwards: the first entry of a name wins
        names[entryName(za, zip_uint64_t(i))] = zip_uint64_t(i);
    return names;
}

// Whether libzip accepts `name` flagged as UTF-8: it must be valid UTF-8 (no byte kept raw) and,
// by libzip's reading, hold no control character but tab and line breaks.
bool flaggableAsUtf8(const QString& name) {
    for (QChar c : name)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return !holdsRawBytes(name);
}

// Adds one item to the open archive; false when libzip refused it.
bool addItem(zip_t* za, const Settings& s, CompressRun& run, const Planned& p, int item) {
    const SourceFile& f = *p.file;
    // A name that is not valid UTF-8 on disk is stored as its bytes, without the UTF-8 flag (libzip
    // takes it for CP437 and writes it as it is), as Info-ZIP zip stores it; so is one that libzip
    // would refuse to flag.
    const QByteArray name = encodeNativeName(f.storedName);
    const zip_flags_t encoding = (s.extraHeaders & ExtraHeader::Unicode) && flaggableAsUtf8(f.storedName)
                                     ? ZIP_FL_ENC_UTF_8
                                     : ZIP_FL_ENC_GUESS;
    zip_int64_t index = -1;
    if (f.kind == SourceFile::Kind::Folder) {
        index = p.replaces ? zip_int64_t(p.existing) : zip_dir_add(za, name.constData(), encoding);
    } else {
        zip_source_t* source = nullptr;
        if (f.kind == SourceFile::Kind::Symlink) {
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlink(f.path.constData(), target.data(), size_t(target.size()));
            if (n < 0)
                return false;
            target.resize(n);
            void* copy = malloc(size_t(n) + 1);
            if (!copy)
                return false;
            memcpy(copy, target.constData(), size_t(n));
            source = zip_source_buffer(za, copy, zip_uint64_t(n), 1);
            if (!source)
                free(copy);
        } else {
            source = createFileSource(run, f, item);
        }
        if (!source)
            return false;
        if (p.replaces) {
            if (zip_file_replace(za, p.existing, source, encoding) != 0) {
                zip_source_free(source);
                return false;
            }
            index = zip_int64_t(p.existing);
        } else {
            index = zip_file_add(za, name.constData(), source, encoding);
            if (index < 0) {
                zip_source_free(source);
                return false;
            }
        }
    }
    if (index < 0)
        return false;
    const auto at = zip_uint64_t(index);
    run.entryOfItem[size_t(item)] = at;
    if (f.kind == SourceFile::Kind::File) {
        if (run.deflateLevel == 0)
            zip_set_file_compression(za, at, ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(za, at, ZIP_CM_DEFLATE, zip_uint32_t(run.deflateLevel));
        if (!s.password.isEmpty())
            zip_file_set_encryption(za, at, ZIP_EM_AES_256, s.password.c_str());
    } else if (f.kind == SourceFile::Kind::Symlink) {
        zip_set_file_compression(za, at, ZIP_CM_STORE, 0);
    }
    zip_file_set_mtime(za, at, f.st.st_mtim.tv_sec, 0);
    zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX, externalAttributes(f));
    writeExtraFields(za, at, s.extraHeaders, f.st);
    return true;
}

} // namespace

Outcome compressFiles(const Settings& s, EventSink& sink) {
    Outcome out;
    if (s.zipFilename.isEmpty()) {
        out.result = ZipResult::NoArchiveName;
        return out;
    }
    if (s.compressionLevel < 0 || s.compressionLevel > 8 || s.spanMultipleDisks < 0 ||
        s.spanMultipleDisks > 2 || (s.splitSize != 0 && s.splitSize < 65536)) {
        out.result = ZipResult::BadSetting;
        return out;
    }
    if (s.filesToProcess.isEmpty()) {
        out.result = ZipResult::NothingQueued;
        return out;
    }
    // From here on no other writer of ours changes the archive until this one is done.
    ArchiveChange change;
    out.result = change.begin(s.zipFilename, sink);
    if (out.result != ZipResult::Success)
        return out;
    const QString& archive = change.path();
    const QByteArray archivePath = QFile::encodeName(archive);
    struct stat archiveStat {};
    const bool exists = ::stat(archivePath.constData(), &archiveStat) == 0;
    if (!exists)
        archiveStat = {};
    if (exists && isSplitArchive(archive)) {
        out.result = ZipResult::SplitArchive;
        return out;
    }

    std::vector<SourceFile> files;
    int16_t leftOut = 0; // files found but not to be added, already reported
    out.result = scanSources(s, archiveStat, sink, files, out.totals, leftOut);
    if (out.result != ZipResult::Success)
        return out;
    const qint64 leftOutCount = out.totals.filesSkipped;
    // The list lives until the archive is written: with a large tree its spare capacity counts.
    files.shrink_to_fit();
    for (SourceFile& f : files) {
        f.path.squeeze();
        f.storedName.squeeze();
    }

    // Spread over removable media: the archive is built whole in the temporary folder (from a copy
    // of the one there before) and then cut onto the media, so no medium holds a half-written one.
    const bool onMedia = spanOntoMediaWanted(s, archive);
    std::unique_ptr<QTemporaryDir> buildFolder;
    QString built = archive;
    if (onMedia) {
        const QString root =
            !s.tempFolder.isEmpty() && QFileInfo(s.tempFolder).isDir() ? s.tempFolder : QDir::tempPath();
        buildFolder = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("tarnwick-XXXXXX")));
        built = buildFolder->path() + QLatin1Char('/') + QFileInfo(archive).fileName();
        if (!buildFolder->isValid() || (exists && !QFile::copy(archive, built))) {
            out.result = ZipResult::CannotWriteArchive;
            return out;
        }
    }

    // Items that failed while libzip read them in an earlier pass: reason and result.
    std::vector<std::pair<int, int16_t>> failed(files.size(), {0, 0});
    const qint64 prefixLength = exists ? archivePrefixLength(built) : 0;
    for (;;) {
        // One pass: decide, add and write. Repeated without an item that failed while being read.
        // A self-extractor is changed in a working copy; its module is put back in front after.
        WorkingCopy work(built, prefixLength);
        if (!work.ok()) {
            out.result = ZipResult::CannotWriteArchive;
            return out;
        }
        ZipHandle za;
        const int16_t opened = openArchive(work.path(), ZIP_CREATE, za);
        if (opened != ZipResult::Success) {
            out.result = opened == ZipResult::MissingDisk ? ZipResult::SplitArchive : opened;
            return out;
        }
        Totals totals;
        totals.filesTotal = out.totals.filesTotal;
        totals.bytesTotal = out.totals.bytesTotal;
        totals.filesSkipped = leftOutCount;
        RunResult run;
        if (leftOut)
            run.fail(leftOut);
        const QHash<QString, zip_uint64_t> existingEntries = entriesByName(za.get());
        CompressRun writer;
        writer.za = za.get();
        writer.sink = &sink;
        writer.totals = &totals;
        writer.deflateLevel = deflateLevelFor(s.compressionLevel);
        writer.zipOpenedFiles = s.zipOpenedFiles;
        writer.entryOfItem.assign(files.size(), 0);
        std::vector<bool> addedItem(files.size(), false);
        QSet<QString> storedThisRun;
        qint64 added = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            if (sink.aborted()) {
                out.result = ZipResult::Aborted;
                out.totals = totals;
                return out;
            }
            const SourceFile& f = files[i];
            const qint64 size = f.kind == SourceFile::Kind::File ? qint64(f.st.st_size) : 0;
            auto skip = [&](int reason) {
                sink.fileStatus(f.storedName, size, 0, 0, false);
                sink.skippingFile(f.storedName, reason);
                ++totals.filesSkipped;
                totals.bytesSkipped += size;
            };
            if (failed[i].first != 0) {
                skip(failed[i].first);
                if (failed[i].second)
                    run.fail(failed[i].second);
                continue;
            }
            if (storedThisRun.contains(f.storedName)) {
                skip(SkipReason::DuplicateName);
                run.fail(ZipResult::DuplicateName);
                continue;
            }
            const auto existing = existingEntries.constFind(f.storedName);
            Planned p{&f, existing != existingEntries.constEnd(),
                      existing != existingEntries.constEnd() ? *existing : 0};
            if ((s.skipIfExisting && p.replaces) || (s.skipIfNotExisting && !p.replaces) ||
                ((s.skipIfOlderDate || s.skipIfOlderVersion) && p.replaces &&
                 olderThanEntry(f, za.get(), p.existing))) {
                skip(SkipReason::SkipOption);
                ++run.skippedByFlags;
                continue;
            }
            if (!readable(f)) {
                sink.failedOn(decodeNativeName(f.path), errno);
                skip(SkipReason::Unreadable);
                run.fail(ZipResult::CannotOpenFile);
                continue;
            }
            if (f.kind == SourceFile::Kind::Folder && p.replaces) {
                storedThisRun.insert(f.storedName);
                continue; // already there
            }
            if (!addItem(za.get(), s, writer, p, int(i))) {
                skip(SkipReason::Unreadable);
                run.fail(ZipResult::CannotReadFile);
                continue;
            }
            storedThisRun.insert(f.storedName);
            addedItem[i] = true;
            ++added;
            if (f.kind != SourceFile::Kind::File) {
                sink.fileStatus(f.storedName, 0, 0, 0, false);
                sink.fileStatus(f.storedName, 0, 0, 0, true);
                ++totals.filesProcessed;
            }
        }
        out.totals = totals;
        if (added == 0) {
            // Nothing to write: the archive stays as it was (and is not created).
            if (run.error)
                out.result = run.error;
            else if (run.skippedByFlags > 0 && run.skippedByFlags == totals.filesSkipped)
                out.result = ZipResult::NothingNeeded;
            else
                out.result = ZipResult::SomeSkipped;
            return out;
        }
        // Small files are deflated ahead on all cores, in the order libzip writes the entries.
        std::vector<size_t> ahead;
        for (size_t i = 0; i < files.size(); ++i)
            if (addedItem[i] && files[i].kind == SourceFile::Kind::File &&
                files[i].st.st_size <= kWholeFileLimit)
                ahead.push_back(i);
        std::sort(ahead.begin(), ahead.end(),
                  [&](size_t a, size_t b) { return writer.entryOfItem[a] < writer.entryOfItem[b]; });
        std::vector<DeflatePool::Job> jobs;
        writer.poolJobOfItem.assign(files.size(), -1);
        if (writer.deflateLevel > 0) {
            jobs.reserve(ahead.size());
            for (size_t i : ahead) {
                writer.poolJobOfItem[i] = int(jobs.size());
                jobs.push_back({files[i].path, qint64(files[i].st.st_size), files[i].st.st_mtim});
            }
        }
        DeflatePool pool(std::move(jobs), deflaterLevelFor(writer.deflateLevel),
                         [&sink] { return sink.aborted(); });
        writer.pool = &pool;
        writer.writing = true;
        int16_t committed = commitArchive(za, sink, !exists, archive);
        if (committed != ZipResult::Success && writer.failedItem >= 0 && !sink.aborted()) {
            failed[size_t(writer.failedItem)] = {writer.failedReason, writer.failedResult};
            continue;
        }
        if (committed == ZipResult::Success)
            committed = work.finish(sink);
        qint64 bytesOutput = -1;
        if (committed == ZipResult::Success && onMedia)
            committed = spanOntoMedia(s, built, archive, sink, bytesOutput);
        else if (committed == ZipResult::Success && splitWanted(s, archive))
            committed = splitArchive(s, archive, sink, bytesOutput);
        out.totals = totals;
        if (committed != ZipResult::Success) {
            out.result = committed;
            return out;
        }
        out.totals.bytesOutput = bytesOutput >= 0 ? bytesOutput : QFileInfo(archive).size();
        if (run.error)
            out.result = run.error;
        else if (totals.filesSkipped > 0)
            out.result = ZipResult::SomeSkipped;
        else
            out.result = ZipResult::Success;
        return out;
    }
}

} // namespace tarnwick::engine
