#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tarnwick {

class ZipEngine;

// What the program's arguments ask for. Only the first one to three arguments are looked at.
struct CommandLine {
    enum class Kind {
        None,       // no argument: the browser view of the current folder
        Add,        // "-ADD" mask archive: compress, then end
        Extract,    // "-EXT" archive folder: extract everything, then end
        OpenZip,    // a ZIP archive (by content; by a ".ZIP" name when there is none): the archive view
        ExtractRar, // a RAR archive (by content; by a ".RAR" name when there is none): ask for a
                    // folder and extract into it
        Other,      // anything else: nothing
    };
    Kind kind = Kind::None;
    QString first;  // the first argument, unchanged
    QString second; // missing arguments are empty texts
    QString third;

    // A first argument named like an archive is read to tell which kind of archive it is.
    static CommandLine parse(const QStringList& arguments);
};

// "-ADD" and "-EXT" on the main engine instance, whether the window runs them or they run without
// one: the properties their one operation needs; every other property keeps its initial value (the
// settings of the Configure dialog are not applied).
void prepareCommandLineAdd(ZipEngine& engine, const CommandLine& line);
void prepareCommandLineExtract(ZipEngine& engine, const CommandLine& line);

// The exit status of "-ADD" and "-EXT": 0 when the operation succeeded (skipped files and nothing to
// do count as success), 1 otherwise.
int commandLineExitStatus(int16_t result);

// The program's arguments after the program name, as the engine needs them: each one decoded with
// decodeNativeName (platform/paths.h), so a name or mask that is not valid UTF-8 reaches the
// file system as the very bytes given (QCoreApplication::arguments replaces such bytes).
QStringList decodedArguments(int argc, const char* const* argv);

// The text "tarnwick --help" prints: the command-line modes and the options that only print.
QString usageText();

// True for the first arguments that print and end instead of starting the window ("--help", "-h",
// "--version"), and for any other first argument that begins with "--", which is no mode at all.
bool isInformationOption(const QString& first);
bool isUnknownLongOption(const QString& first);

} // namespace tarnwick
