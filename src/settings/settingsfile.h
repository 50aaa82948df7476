#pragma once

// The settings file "zipcfg.dat": 13 lines, each ended by CR LF, in a fixed order that files of
// earlier versions share. Parsing and formatting are pure; the file's location and its safe
// writing are kept apart from them.

#include <QByteArray>
#include <QString>

namespace tarnwick {

inline constexpr const char* kSettingsFileName = "zipcfg.dat";

// The settings the Configure dialog keeps, with the dialog's design-time states as defaults.
struct SettingsValues {
    bool zipOpenedFiles = true;          // line 1
    bool useTempFile = true;             // line 2
    bool storePath = true;               // line 3
    bool storeNtAttributes = true;       // line 4
    bool storeUnicodeAttributes = false; // line 5
    bool fileTimeStamp = false;          // line 6
    bool extraFileStamp = false;         // line 7
    int method = 0;                      // line 8: slider position 0 ("Max") .. 8 ("Store")
    bool skipIfExisting = false;         // line 9
    bool skipIfOlderDate = false;        // line 10 (before "not existing", as files have always had it)
    bool skipIfNotExisting = false;      // line 11
    bool skipIfOlderVersion = false;     // line 12
    QString temporaryFolder;             // line 13: written for information, never read back

    bool operator==(const SettingsValues&) const = default;
};

inline constexpr int kMethodMin = 0;
inline constexpr int kMethodMax = 8;

// The 13 lines of `values`, each ended by CR LF.
QByteArray formatSettingsFile(const SettingsValues& values);

// Applies the content of a settings file to `current`, the way start-up always has:
// - lines 1 to 7 set their boxes: checked for exactly "1", unchecked for anything else, a
//   missing line included;
// - line 8 is a signed decimal integer, clamped to 0..8; when it is not one (or missing),
//   reading stops there and the slider and the four skip boxes keep their states;
// - lines 9 to 12 set the skip boxes like lines 1 to 7;
// - line 13 and anything after it are ignored.
// Lines end at LF; a CR before it is part of the line end, so files edited on Linux read too.
SettingsValues parseSettingsFile(const QByteArray& content, SettingsValues current);

// Where the settings file is read and written: beside the program when that folder takes new
// files, otherwise in the user's configuration folder.
class SettingsFileLocation {
public:
    SettingsFileLocation(QString programFolder, QString userConfigFolder);
    // The folder of the running executable and "tarnwick" in the user's configuration folder
    // (none when the user has no configuration folder).
    static SettingsFileLocation forThisProgram();

    const QString& programFolder() const { return m_programFolder; }
    const QString& userConfigFolder() const { return m_userConfigFolder; }
    QString programFilePath() const; // empty without a program folder
    QString userFilePath() const;    // empty without a user configuration folder

    // The file "OK" writes: beside the program when a file can be created there, else the
    // user's one.
    QString writePath() const;
    // The file start-up reads: the one "OK" would write when it exists, else the other one when
    // that exists, else empty. So what "OK" wrote is what the next start reads.
    QString readPath() const;

private:
    QString m_programFolder;
    QString m_userConfigFolder;
};

enum class SettingsReadResult {
    NoFile,     // nothing there: the values are unchanged
    Read,       // the file's lines were applied
    Unreadable, // it exists but could not be opened: applied as if every line were empty
};

// Reads the settings file at `path` into `values` (see parseSettingsFile).
SettingsReadResult readSettingsFile(const QString& path, SettingsValues& values);

// Writes `values` to `path` through a new file that replaces the old one only when it is
// complete, so a failed write leaves the previous settings as they were. Creates the folder
// when it is missing. On failure returns false and, when given, a reason in `errorText`.
bool writeSettingsFile(const QString& path, const SettingsValues& values, QString* errorText = nullptr);

} // namespace tarnwick
