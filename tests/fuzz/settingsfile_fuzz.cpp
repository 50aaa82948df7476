// The settings file parser on hostile content: whatever it reads, the values stay in range and a
// file written from them reads back as the same values.

#include "fuzzutil.h"

#include "settings/settingsfile.h"

using tarnwick::fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    SettingsValues start;
    start.method = 3;
    start.skipIfOlderDate = true;
    const SettingsValues parsed = parseSettingsFile(content, start);
    if (parsed.method < kMethodMin || parsed.method > kMethodMax)
        fail("compression method out of range: " + std::to_string(parsed.method));
    if (parsed.temporaryFolder != start.temporaryFolder)
        fail("the temporary folder line was read back");

    // What is written reads back the same, from any starting values.
    SettingsValues other;
    other.zipOpenedFiles = !parsed.zipOpenedFiles;
    other.method = parsed.method == 0 ? 8 : 0;
    SettingsValues again = parseSettingsFile(formatSettingsFile(parsed), other);
    again.temporaryFolder = parsed.temporaryFolder;
    if (!(again == parsed))
        fail("a written settings file does not read back as written");
    return 0;
}
