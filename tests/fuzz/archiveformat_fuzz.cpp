// The archive format detector on hostile bytes: it reads only what it is given, whatever the end
// record's comment length says, and the file it reads from disk gets the answer its bytes get.

#include "fuzzutil.h"

#include "archive/archiveformat.h"

#include <QFile>

using tarnwick::fuzz::fail;
using tarnwick::fuzz::Scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick;
    static Scratch scratch("input.zip");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Exact copies, so that reading past the end of what is given is caught.
    const ArchiveFormat whole = formatOfContent(QByteArray(bytes), QByteArray(bytes), bytes.size());
    // A short tail of a longer file, as a large file's last bytes are read.
    for (const qsizetype keep :
         {qsizetype(0), qsizetype(1), qsizetype(21), qsizetype(22), bytes.size() / 2}) {
        const qsizetype n = qMin(keep, bytes.size());
        formatOfContent(QByteArray(bytes.left(n)), QByteArray(bytes.right(n)), bytes.size() + 100);
    }

    const Scratch::Inside inside(scratch);
    scratch.writeInput(data, size);
    if (formatOfFile(QFile::decodeName(scratch.input().c_str())) != whole)
        fail("the file and its bytes are told apart");
    return 0;
}
