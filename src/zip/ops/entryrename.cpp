#include "zip/ops/entryrename.h"

#include "platform/paths.h"
#include "zip/engine/archive.h"
#include "zip/engine/commit.h"
#include "zip/engine/sfxlayout.h"
#include "zip/ops/renamerules.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

#include <memory>

namespace tarnwick {

namespace {

struct Discard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, Discard>;

using Status = EntryRenameOutcome::Status;

EntryRenameOutcome outcome(Status status, const QString& detail = QString()) {
    return {status, detail};
}

QString openErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Entry names as the listing reports them: decoded like the engine decodes them, "\" read as "/".
QString listedName(zip_t* za, zip_uint64_t index) {
    QString name = engine::entryName(za, index);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

} // namespace

EntryRenameOutcome renameEntryInPlace(const QString& archivePath, const QString& entryName,
                                      const QString& newEntryName) {
    // One writer at a time: with another one at work the rename is refused rather than lost.
    engine::ArchiveChange change;
    if (!change.tryBegin(archivePath))
        return outcome(Status::Busy);
    const QString& archive = change.path(); // where a link leads
    if (!QFileInfo(archive).isFile())
        return outcome(Status::ArchiveMissing);
    if (engine::isSplitArchive(archive))
        return outcome(Status::SplitArchive);
    // libzip writes a changed archive from its first entry on, so whatever stands in front of it
    // (a self-extractor's program) would be lost.
    if (engine::archivePrefixLength(archive) > 0)
        return outcome(Status::HasPrefix);

    // Opened through the engine's source, which writes the new archive durably in its place.
    zip_error_t opening;
    zip_error_init(&opening);
    Archive za;
    if (zip_source_t* source = engine::createArchiveSource(archive, &opening)) {
        za.reset(zip_open_from_source(source, 0, &opening));
        if (!za)
            zip_source_free(source);
    }
    const int openError = zip_error_code_zip(&opening);
    zip_error_fini(&opening);
    if (!za) {
        if (openError == ZIP_ER_NOENT)
            return outcome(Status::ArchiveMissing);
        if (openError == ZIP_ER_MULTIDISK)
            return outcome(Status::SplitArchive);
        return outcome(Status::NotReadable, openErrorText(openError));
    }

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    QStringList names;
    names.reserve(qsizetype(count));
    zip_int64_t index = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        names.append(listedName(za.get(), zip_uint64_t(i)));
        if (index < 0 && names.back() == entryName)
            index = i;
    }
    if (index < 0)
        return outcome(Status::EntryMissing);
    if (entryName.endsWith(QLatin1Char('/')))
        return outcome(Status::IsFolder);
    if (entryNameTaken(names, newEntryName))
        return outcome(Status::NameTaken);

    // A folder part kept as raw bytes (a name that is not UTF-8) is written back as those bytes,
    // without the UTF-8 flag.
    const bool raw = holdsRawBytes(newEntryName);
    if (zip_file_rename(za.get(), zip_uint64_t(index), encodeNativeName(newEntryName).constData(),
                        raw ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8) != 0)
        return outcome(Status::WriteFailed, QString::fromLocal8Bit(zip_strerror(za.get())));
    // zip_close builds the new archive in a temporary file beside the old one and renames it over
    // the old one only when it is complete; when it fails, the old archive is untouched.
    if (zip_close(za.get()) != 0) {
        if (zip_error_code_zip(zip_get_error(za.get())) == ZIP_ER_EXISTS)
            return outcome(Status::ChangedMeanwhile);
        return outcome(Status::WriteFailed, QString::fromLocal8Bit(zip_strerror(za.get())));
    }
    za.release();
    return outcome(Status::Renamed);
}

QString entryRenameFailure(const EntryRenameOutcome& result, const QString& entryName,
                           const QString& newEntryName) {
    const QString quoted = QLatin1Char('"') + entryName + QLatin1Char('"');
    const QString reason =
        result.detail.isEmpty() ? QString() : QStringLiteral(" (") + result.detail + QLatin1Char(')');
    switch (result.status) {
    case Status::ArchiveMissing:
        return QStringLiteral("The archive was not found. Nothing was renamed.");
    case Status::NotReadable:
        return QStringLiteral("The archive cannot be read") + reason +
               QStringLiteral(". Nothing was renamed.");
    case Status::SplitArchive:
        return QStringLiteral("You cannot try delete / add / rename / sfx operation with splitted archive!");
    case Status::HasPrefix:
        return QStringLiteral("This archive has a program or other data in front of it; files inside it "
                              "cannot be renamed. Nothing was changed.");
    case Status::EntryMissing:
        return quoted + QStringLiteral(" is no longer in the archive. Nothing was renamed.");
    case Status::IsFolder:
        return quoted + QStringLiteral(" is a folder; only files can be renamed.");
    case Status::NameTaken:
        return nameTakenRefusal(newEntryName);
    case Status::Busy:
        return QStringLiteral("Another program is writing this archive right now. Nothing was renamed; try "
                              "again when it has finished.");
    case Status::ChangedMeanwhile:
        return QStringLiteral("Another program wrote the archive at the same time. Nothing was renamed.");
    case Status::WriteFailed:
        return QStringLiteral("The archive could not be written") + reason +
               QStringLiteral(". It is unchanged: ") + quoted + QStringLiteral(" keeps its name.");
    case Status::Renamed:
        break;
    }
    return {};
}

} // namespace tarnwick
