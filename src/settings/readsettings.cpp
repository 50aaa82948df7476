#include "settings/readsettings.h"

#include "settings/configuredialog.h"
#include "settings/settingsfile.h"

#include <QCheckBox>

namespace tarnwick {

ConfiguredSettings configuredSettings(const TForm10* dialog) {
    // A dialog starts with the settings file's defaults and its "Splitting Archive" box checked.
    const SettingsValues v = dialog ? dialog->values() : SettingsValues{};
    ConfiguredSettings s;
    s.zipOpenedFiles = v.zipOpenedFiles;
    s.useTempFile = v.useTempFile;
    s.storePath = v.storePath;
    s.storeNtAttributes = v.storeNtAttributes;
    s.storeUnicodeAttributes = v.storeUnicodeAttributes;
    s.fileTimeStamp = v.fileTimeStamp;
    s.extraFileStamp = v.extraFileStamp;
    s.method = v.method;
    // The slider runs from "Max" on the left to "Store" on the right: the level falls as it moves.
    s.compressionLevel = static_cast<int16_t>(kMethodMax - v.method);
    s.skipIfExisting = v.skipIfExisting;
    s.skipIfNotExisting = v.skipIfNotExisting;
    s.skipIfOlderDate = v.skipIfOlderDate;
    s.skipIfOlderVersion = v.skipIfOlderVersion;
    s.temporaryFolder = v.temporaryFolder;
    s.autoDetectOutputMedia = dialog ? dialog->CheckBox9->isChecked() : true;
    return s;
}

} // namespace tarnwick
