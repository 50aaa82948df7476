// The engine's reading of a hostile archive, in the foreground as the listing instance runs it: list,
// test, then extract everything into a scratch folder, which nothing may leave.

#include "fuzzutil.h"

#include "zip/engine/zipengine.h"

#include <QString>

namespace {

using tarnwick::fuzz::fail;
using tarnwick::fuzz::Scratch;

void checkResult(const char* op, int16_t code) {
    if (code == tarnwick::ZipResult::InternalError || code == tarnwick::ZipResult::Busy)
        fail(std::string(op) + " ended with " + std::to_string(code));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick;
    static const Scratch scratch("input.zip");
    const Scratch::Inside inside(scratch);
    scratch.writeInput(data, size);

    ZipEngine zip(ZipEngine::Preset::X1);
    zip.BackgroundProcessing = false;
    zip.ZipFilename = QString::fromStdString(scratch.input().string());
    zip.FilesToProcess = QStringLiteral("*");
    zip.UnzipToFolder = QString::fromStdString(scratch.target().string());
    // Encrypted entries get decrypted (with the wrong password, mostly), not just skipped.
    zip.EncryptionPassword = QStringLiteral("password");
    int completions = 0;
    zip.OnProcessCompleted = [&](int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int16_t,
                                 int16_t) { ++completions; };
    zip.OnListingFile = [](const QString& name, int64_t size, int64_t compressed, int16_t, int32_t, uint32_t,
                           int32_t, bool, const QDateTime&, const QDateTime&, const QDateTime&, int32_t,
                           const QString&) {
        if (size < 0 || compressed < 0)
            fail("negative size listed for " + name.toStdString());
    };

    checkResult("ListArchive", zip.ListArchive());
    checkResult("TestArchive", zip.TestArchive(true));
    checkResult("Extract", zip.Extract());
    if (completions != 3)
        fail("OnProcessCompleted raised " + std::to_string(completions) + " times for 3 operations");
    if (zip.BusyIndicator() != 0)
        fail("still busy");
    scratch.checkConfinedAndClear();
    return 0;
}
