#include "settings/applysettings.h"

#include "settings/configuredialog.h"
#include "zip/engine/zipengine.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QSlider>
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
void addExtraHeader(ZipEngine& engine, const QCheckBox* box, int32_t bit) {
    if (box->isChecked())
        engine.ExtraHeaders = engine.ExtraHeaders + bit;
}

} // namespace

void applyZipSettings(const TForm10& settings, ZipEngine& engine) {
    resetSizeAndDateFilters(engine);

    engine.BasePath.clear();
    engine.FilesToExclude.clear();
    engine.TempFolder.clear();
    engine.EncryptionPassword.clear();

    engine.SkipIfExisting = false;
    engine.SkipIfNotExisting = false;
    engine.SkipIfOlderDate = false;
    engine.SkipIfOlderVersion = false;

    engine.ZipOpenedFiles = settings.CheckBox4->isChecked();
    engine.UseTempFile = settings.CheckBox3->isChecked();
    engine.PreservePaths = settings.CheckBox2->isChecked();

    engine.ExtraHeaders = 0;
    addExtraHeader(engine, settings.CheckBox28, ExtraHeader::Security);
    addExtraHeader(engine, settings.CheckBox1, ExtraHeader::Unicode);
    addExtraHeader(engine, settings.CheckBox15, ExtraHeader::FileTimes);
    addExtraHeader(engine, settings.CheckBox16, ExtraHeader::ExtendedTimeStamp);

    engine.FilesToProcess.clear();

    engine.RequiredFileAttributes = 0;
    engine.ExcludedFileAttributes = FileAttribute::VolumeLabel;

    engine.CompressionLevel = static_cast<int16_t>(kMethodMax - settings.TrackBar1->value());

    engine.TempFolder = settings.Edit6->text();
}

void applyUnzipSettings(const TForm10& settings, ZipEngine& engine) {
    resetSizeAndDateFilters(engine);

    engine.ExtraHeaders = ExtraHeader::ExtendedTimeStamp | ExtraHeader::FileTimes | ExtraHeader::Security |
                          ExtraHeader::Unicode;

    engine.RequiredFileAttributes = 0;
    engine.ExcludedFileAttributes = FileAttribute::VolumeLabel;

    engine.FilesToExclude.clear();
    engine.EncryptionPassword.clear();
    engine.FilesToProcess.clear();

    engine.ProcessSubfolders = true;
    engine.PreservePaths = true;

    engine.SkipIfExisting = settings.CheckBox5->isChecked();
    engine.SkipIfNotExisting = settings.CheckBox6->isChecked();
    engine.SkipIfOlderDate = settings.CheckBox7->isChecked();
    engine.SkipIfOlderVersion = settings.CheckBox8->isChecked();
}

} // namespace tarnwick
