// The RAR block-header reader alone (no unpacking): open, walk every entry and its parts, and scan the
// volume to its end, on a hostile file.

#include "fuzzutil.h"
#include "rarcrc.h"

#include "rar/unrar/rarformat.h"
#include "rar/unrar/unrar.h"
#include "rar/unrar/volumes.h"

#include <string>
#include <vector>

namespace {

using tarnwick::fuzz::fail;
using tarnwick::fuzz::Scratch;

// Bounds the walk, so that one input with very many entries cannot hold up the run.
constexpr int kMaxEntries = 1024;

// Names must come out with / as their separator and none at the end, for folders too.
void checkEntry(const tarnwick::unrar::Entry& e) {
    if (e.name.find('\\') != std::string::npos)
        fail("backslash left in a name");
    if (!e.name.empty() && e.name.back() == '/')
        fail("trailing slash left in a name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick::unrar;
    static const Scratch scratch("input.rar");
    const Scratch::Inside inside(scratch);
    // A copy, because libFuzzer's data must not be changed and the checksums are rewritten in
    // place.
    std::vector<uint8_t> bytes(data, data + size);
    tarnwick::fuzz::fixRarHeaderCrcs(bytes);
    scratch.writeInput(bytes.data(), bytes.size());
    const std::string path = scratch.input().string();

    VolumeSet volumes(path);
    Reader reader(volumes);
    Comment comment;
    if (reader.open(&comment) == 0) {
        // The reader can answer both only after open(), and the volume set is told before the
        // first entry is read.
        volumes.setMultiVolume(reader.isVolume());
        volumes.setNewNumbering(reader.newNumbering());
        Entry e;
        for (int i = 0; i < kMaxEntries; ++i) {
            if (reader.next(e) != 0)
                break;
            checkEntry(e);
            if (reader.finish(e) != 0)
                break;
        }
    }
    // Runs even when open() failed, so damaged files reach the scan too.
    scanVolume(path);
    return 0;
}
