// libunrar's entry points on a hostile archive: open it, read every header and test every entry,
// then open it again and extract every entry into a scratch folder, which nothing may leave.

#include "fuzzutil.h"
#include "rarcrc.h"

#include "rar/unrar/unrar.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using tarnwick::fuzz::fail;
using tarnwick::fuzz::Scratch;

constexpr int kMaxEntries = 256;
// Unpacked bytes per input before the data callback stops the run (a small input may unpack to a lot).
constexpr long long kMaxUnpacked = 64ll << 20;
long long g_unpacked = 0;

int onData(unsigned char*, int size) {
    if (size < 0)
        fail("negative data block");
    g_unpacked += size;
    return g_unpacked > kMaxUnpacked ? 0 : 1;
}

// The set's next volume is never there: refuse the question, accept the notice.
int onVolume(char* name, int mode) {
    if (std::memchr(name, '\0', RAR_VOL_NAME_BUFFER) == nullptr)
        fail("volume name not terminated");
    return mode == RAR_VOL_NOTIFY ? 1 : 0;
}

void checkHeader(const RARHeaderData& d) {
    if (std::memchr(d.FileName, '\0', sizeof d.FileName) == nullptr)
        fail("FileName not terminated");
    if (std::memchr(d.ArcName, '\0', sizeof d.ArcName) == nullptr)
        fail("ArcName not terminated");
}

void run(const Scratch& scratch, unsigned mode, int operation) {
    std::string name = scratch.input().string();
    std::string dest = scratch.target().string();
    char comment[64];
    RAROpenArchiveData open{};
    open.ArcName = name.data();
    open.OpenMode = mode;
    open.CmtBuf = comment;
    open.CmtBufSize = sizeof comment;
    void* h = RAROpenArchive(&open);
    if (h == nullptr) {
        if (open.OpenResult == 0)
            fail("no handle but no error");
        return;
    }
    if (open.CmtSize > sizeof comment || (open.CmtSize > 0 && comment[open.CmtSize - 1] != '\0'))
        fail("comment size wrong");
    RARSetChangeVolProc(h, onVolume);
    RARSetProcessDataProc(h, onData);
    g_unpacked = 0;
    RARHeaderData d{};
    for (int i = 0; i < kMaxEntries; ++i) {
        const int rc = RARReadHeader(h, &d);
        if (rc != 0)
            break;
        checkHeader(d);
        if (RARProcessFile(h, operation, operation == RAR_EXTRACT ? dest.data() : nullptr, nullptr) ==
            ERAR_UNKNOWN)
            break; // stopped by the data callback
    }
    if (RARCloseArchive(h) != 0)
        fail("close failed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch("input.part1.rar");
    const Scratch::Inside inside(scratch);
    std::vector<uint8_t> bytes(data, data + size);
    tarnwick::fuzz::fixRarHeaderCrcs(bytes);
    scratch.writeInput(bytes.data(), bytes.size());
    run(scratch, RAR_OM_LIST, RAR_TEST);
    run(scratch, RAR_OM_EXTRACT, RAR_EXTRACT);
    scratch.checkConfinedAndClear();
    return 0;
}
