#pragma once

// The settings in force, as values. The Configure dialog's controls hold them for the run; every
// command outside the settings folder works from one of these, taken when it starts, and never
// looks at the controls itself. No widget is needed to include this.

#include <QString>

#include <cstdint>

namespace tarnwick {

struct ConfiguredSettings {
    // "Zip" page, "Advanced" group.
    bool zipOpenedFiles{};
    bool useTempFile{};
    bool storePath{}; // full paths, not only file names

    // "Zip" page, "Store Attribute" group: the extra headers to write.
    bool storeNtAttributes{};      // security
    bool storeUnicodeAttributes{}; // Unicode names
    bool fileTimeStamp{};          // file times
    bool extraFileStamp{};         // extended time stamp

    // "Zip" page, "Method": the slider's position, 0 ("Max") .. 8 ("Store"), and the engine's
    // compression level it stands for, 8 (best) .. 0 (stored).
    int method{};
    int16_t compressionLevel{};

    // "Unzip" page, "In Action" group.
    bool skipIfExisting{};
    bool skipIfNotExisting{};
    bool skipIfOlderDate{};
    bool skipIfOlderVersion{};

    // "Unzip" page: this run's private temporary folder, ending with "/" (empty before start-up
    // has filled it).
    QString temporaryFolder;

    // "Advanced" page, "Splitting Archive": detect the output media when splitting.
    bool autoDetectOutputMedia{};

    bool operator==(const ConfiguredSettings&) const = default;
};

} // namespace tarnwick
