// The ZIP repair on a hostile file: whatever it finds, it must not crash, must leave nothing but the
// copy (and only on success), and the copy it writes must be a sound archive that libzip opens with its
// consistency checks (the repair's own check of it never failing) and that a second repair keeps whole.

#include "fuzzutil.h"

#include "zip/engine/repair.h"

#include <QString>

#include <zip.h>

namespace {

using tarnwick::fuzz::fail;
using tarnwick::fuzz::namesIn;
using tarnwick::fuzz::Scratch;

QString qpath(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick;
    static const Scratch scratch("input.zip");
    const Scratch::Inside inside(scratch);
    scratch.writeInput(data, size);
    const auto copy = scratch.target() / "repaired.zip";

    const RepairResult r = repairZipArchive(qpath(scratch.input()), qpath(copy));
    // The repair checks its copy itself and fails rather than report one that does not open: a copy
    // it had to refuse is a fault of the writer all the same.
    if (r.copyCheckError != 0)
        fail("the repair wrote a copy that libzip refuses, error " + std::to_string(r.copyCheckError));
    const bool written = r.code == ZipResult::Success || r.code == ZipResult::RepairedWithLosses;
    const auto left = namesIn(scratch.target());
    if (written ? left != std::set<std::string>{"repaired.zip"} : !left.empty())
        fail("repair left " + std::to_string(left.size()) + " files with code " + std::to_string(r.code));
    if (written) {
        if (r.entriesSaved < 0 || r.entriesSaved > r.entriesFound ||
            (r.entriesSaved == 0 && r.entriesFound > 0))
            fail("saved count out of range");
        if (r.code == ZipResult::RepairedWithLosses && r.dropped.empty())
            fail("losses without a dropped entry");
        int err = 0;
        zip_t* za = zip_open(copy.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        // A name found twice is kept twice (nothing is lost); libzip checks the headers before it
        // refuses duplicate names, so the copy was consistent.
        if (za == nullptr && err == ZIP_ER_EXISTS)
            za = zip_open(copy.c_str(), ZIP_RDONLY, &err);
        if (za == nullptr)
            fail("libzip refuses the repaired copy, error " + std::to_string(err));
        if (zip_get_num_entries(za, 0) != r.entriesSaved)
            fail("repaired copy holds another number of entries");
        zip_discard(za);

        const auto again = scratch.target() / "again.zip";
        const RepairResult r2 = repairZipArchive(qpath(copy), qpath(again));
        if (r2.code != ZipResult::Success || r2.entriesSaved != r.entriesSaved || !r2.usedCentralDirectory)
            fail("a second repair of the copy changes it: code " + std::to_string(r2.code) + ", " +
                 std::to_string(r2.entriesSaved) + " of " + std::to_string(r.entriesSaved) + " saved");
    }
    scratch.checkConfinedAndClear();
    return 0;
}
