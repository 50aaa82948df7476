#include "archive/archivebackend.h"

#include "rar/rararc.h"
#include "zip/engine/zipengine.h"

#include <QFileInfo>

namespace tarnwick {

// ---- ZIP ----------------------------------------------------------------------------------------

int16_t ZipBackEnd::list(const QString& archive) {
    m_engine.ZipFilename = archive;
    m_engine.FilesToProcess = QStringLiteral("*");
    return m_engine.ListArchive();
}

int16_t ZipBackEnd::extract(const QString& archive, const QString& folder) {
    m_engine.ZipFilename = archive;
    m_engine.FilesToProcess = QStringLiteral("*");
    m_engine.UnzipToFolder = folder;
    return m_engine.Extract();
}

int16_t ZipBackEnd::test(const QString& archive) {
    m_engine.ZipFilename = archive;
    m_engine.FilesToProcess = QStringLiteral("*");
    return m_engine.TestArchive();
}

// ---- RAR ----------------------------------------------------------------------------------------

int16_t RarBackEnd::resultOf(int rarCode) {
    switch (rarCode) {
    case TRAR::Success:
    case TRAR::EndOfArchive:
        return ZipResult::Success;
    case ERAR_BAD_ARCHIVE:
        return ZipResult::NotAZip;
    case ERAR_BAD_DATA:
        return ZipResult::ArchiveDamaged;
    case ERAR_UNKNOWN_FORMAT:
        return ZipResult::UnsupportedMethod;
    case ERAR_EOPEN:
        return ZipResult::CannotOpenFile;
    case ERAR_EREAD:
        return ZipResult::CannotReadFile;
    case ERAR_ECREATE:
    case ERAR_EWRITE:
    case ERAR_ECLOSE:
        return ZipResult::CannotWriteFile;
    case ERAR_MISSING_PASSWORD:
    case ERAR_BAD_PASSWORD:
        return ZipResult::BadPassword;
    default:
        // No memory, a buffer too small, an unknown error, a missing library.
        return ZipResult::InternalError;
    }
}

template <typename Operation> int16_t RarBackEnd::run(const QString& archive, Operation operation) {
    // The adapter's handler keeps hearing every error; the first one is kept as the outcome.
    int first = TRAR::Success;
    const TRAR::TErrorProc handler = m_adapter.OnError;
    // Later errors don't replace the first: ERAR_BAD_DATA followed by ERAR_ECLOSE gives
    // ArchiveDamaged, not CannotWriteFile.
    m_adapter.OnError = [&first, handler](TRAR* sender, int error) {
        if (first == TRAR::Success)
            first = error;
        if (handler)
            handler(sender, error);
    };
    m_adapter.ArchiveName = archive;
    m_adapter.FilesToExtract.clear();
    const bool ok = operation();
    // The wrapper writes to the local `first`, so the former handler goes back before either
    // return below.
    m_adapter.OnError = handler;
    if (first != TRAR::Success)
        return resultOf(first);
    // A false result with no reported error has no code to translate, so it becomes InternalError.
    return ok ? ZipResult::Success : ZipResult::InternalError;
}

int16_t RarBackEnd::list(const QString& archive) {
    return run(archive, [this] {
        m_adapter.ListFiles();
        // No result is taken from ListFiles; a listing fails only through an error reported to
        // OnError.
        return true;
    });
}

int16_t RarBackEnd::extract(const QString& archive, const QString& folder) {
    // As with the ZIP engine, the target folder must exist: with none given the library would write
    // into the current folder, and it would make a mistyped one.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return ZipResult::BadTargetFolder;
    return run(archive, [this, &folder] {
        m_adapter.TargetDir = folder;
        return m_adapter.ExtractFiles();
    });
}

int16_t RarBackEnd::test(const QString&) {
    // Answered without touching the adapter, whatever the archive.
    return ZipResult::UnsupportedMethod;
}

} // namespace tarnwick
