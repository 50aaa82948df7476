/*
 * Brings an engine into a known state from a snapshot of the dialog's settings before a command
 * runs. Both entry points reset the size and date filters, the name lists, the password and the
 * attribute masks, so nothing of these carries over from an earlier command. They then differ in
 * what they take from the snapshot: zipping uses the "Zip" page and switches the skip rules off,
 * unzipping uses the skip rules. File lists and passwords must be set after these calls, since
 * both empty them.
 */
#include "settings/applysettings.h"

#include "settings/configuredsettings.h"
#include "settings/readsettings.h"
#include "zip/engine/zipengine.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace tarnwick {

namespace {

QDateTime firstOfJanuary(int year) {
    return QDateTime(QDate(year, 1, 1), QTime(0, 0));
}

void resetSizeAndDateFilters(ZipEngine& engine) {
    engine.MinSizeToProcess = 0;
    engine.MaxSizeToProcess = 0;
    engine.MinDateToProcess = firstOfJanuary(1980);
    engine.MaxDateToProcess = firstOfJanuary(9999);
}

// Each box adds its bit to what the engine holds, in this order.
void addExtraHeader(ZipEngine& engine, bool store, int32_t bit) {
    // Adding equals setting the bit only while that bit is still clear, so each bit may be added
    // once after a reset.
    if (store)
        engine.ExtraHeaders = engine.ExtraHeaders + bit;
}

} // namespace

void applyZipSettings(const TForm10& dialog, ZipEngine& engine) {
    const ConfiguredSettings settings = configuredSettings(&dialog);
    resetSizeAndDateFilters(engine);

    engine.BasePath.clear();
    engine.FilesToExclude.clear();
    engine.TempFolder.clear();
    engine.EncryptionPassword.clear();

    engine.SkipIfExisting = false;
    engine.SkipIfNotExisting = false;
    engine.SkipIfOlderDate = false;
    engine.SkipIfOlderVersion = false;

    engine.ZipOpenedFiles = settings.zipOpenedFiles;
    engine.UseTempFile = settings.useTempFile;
    engine.PreservePaths = settings.storePath;

    // Must come before the additions below; otherwise a second call on the same engine would add
    // the same bits again and corrupt the mask.
    engine.ExtraHeaders = 0;
    addExtraHeader(engine, settings.storeNtAttributes, ExtraHeader::Security);
    addExtraHeader(engine, settings.storeUnicodeAttributes, ExtraHeader::Unicode);
    addExtraHeader(engine, settings.fileTimeStamp, ExtraHeader::FileTimes);
    addExtraHeader(engine, settings.extraFileStamp, ExtraHeader::ExtendedTimeStamp);

    engine.FilesToProcess.clear();

    engine.RequiredFileAttributes = 0;
    engine.ExcludedFileAttributes = FileAttribute::VolumeLabel;

    engine.CompressionLevel = settings.compressionLevel;

    // Replaces the empty value set above, so the engine ends up with the dialog's folder, which is
    // empty until start-up has filled it.
    engine.TempFolder = settings.temporaryFolder;
}

void applyUnzipSettings(const TForm10& dialog, ZipEngine& engine) {
    const ConfiguredSettings settings = configuredSettings(&dialog);
    resetSizeAndDateFilters(engine);

    // All four headers are requested whatever the "Zip" page boxes say.
    engine.ExtraHeaders = ExtraHeader::ExtendedTimeStamp | ExtraHeader::FileTimes | ExtraHeader::Security |
                          ExtraHeader::Unicode;

    engine.RequiredFileAttributes = 0;
    engine.ExcludedFileAttributes = FileAttribute::VolumeLabel;

    engine.FilesToExclude.clear();
    engine.EncryptionPassword.clear();
    engine.FilesToProcess.clear();

    engine.ProcessSubfolders = true;
    engine.PreservePaths = true;

    engine.SkipIfExisting = settings.skipIfExisting;
    engine.SkipIfNotExisting = settings.skipIfNotExisting;
    engine.SkipIfOlderDate = settings.skipIfOlderDate;
    engine.SkipIfOlderVersion = settings.skipIfOlderVersion;
}

} // namespace tarnwick
