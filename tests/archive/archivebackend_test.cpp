/*
 * Drives the ZIP and RAR back ends through the same list, extract and test calls and checks that
 * both answer in the engine's result codes. Each back end wraps an object made by the test, a
 * ZipEngine or a TRAR adapter, whose event handlers collect entry names and, for RAR, errors. The
 * tests therefore see both the returned code and the events behind it.
 */
#include "archive/archivebackend.h"
#include "rar/rararc.h"
#include "seambytes.h"
#include "zip/engine/zipengine.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QString ourLibrary() {
    return QStringLiteral(TARNWICK_BIN_DIR "/libunrar.so");
}

} // namespace

TEST(ZipBackEnd, ListsExtractsAndTestsThroughTheEngine) {
    const QByteArray zip = pythonZip("zip content");
    if (zip.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    // The extension contradicts the content: the back end must read the ZIP whatever the file is
    // called.
    const QString archive = dir.write(QStringLiteral("inside.rar"), zip);
    ZipEngine engine(ZipEngine::Preset::X1);
    // In the foreground the calls return when the work is done, so the result and the collected
    // names can be checked right after them.
    engine.BackgroundProcessing = false;
    QStringList listed;
    engine.OnListingFile = [&](const QString& name, auto&&...) { listed << name; };
    ZipBackEnd back(engine);
    EXPECT_EQ(back.format(), ArchiveFormat::Zip);
    EXPECT_TRUE(back.canChange());
    EXPECT_TRUE(back.canTest());

    EXPECT_EQ(back.list(archive), ZipResult::Success);
    EXPECT_EQ(listed, QStringList{QStringLiteral("hello.txt")});
    const QString out = dir.mkdir(QStringLiteral("out"));
    EXPECT_EQ(back.extract(archive, out), ZipResult::Success);
    EXPECT_EQ(readFile(out + QStringLiteral("/hello.txt")), "zip content");
    EXPECT_EQ(back.test(archive), ZipResult::Success);

    // What is not a ZIP is said to be none, in the engine's own code.
    const QString rar = dir.write(QStringLiteral("rar.zip"), builtRar(RarBuilder::Format::Rar5));
    EXPECT_EQ(back.list(rar), ZipResult::NotAZip);
}

TEST(RarBackEnd, ListsAndExtractsAndGivesTheFirstErrorInTheEnginesCodes) {
    if (!QFileInfo::exists(ourLibrary()))
        GTEST_SKIP() << "libunrar.so has not been built beside the program";
    TempDir dir;
    const QString archive =
        dir.write(QStringLiteral("inside.zip"), builtRar(RarBuilder::Format::Rar4, "rar content"));
    TRAR adapter(ourLibrary(), nullptr);
    ASSERT_TRUE(adapter.LoadedDLL());
    QStringList listed;
    adapter.OnListFile = [&](TRAR*, const RARHeaderData& header) { listed << TRAR::EntryName(header); };
    QList<int> heard;
    // This list must stay empty through the successful calls and the refused test, which is
    // checked below.
    adapter.OnError = [&](TRAR*, int error) { heard << error; };
    RarBackEnd back(adapter);
    EXPECT_EQ(back.format(), ArchiveFormat::Rar);
    EXPECT_FALSE(back.canChange());
    EXPECT_FALSE(back.canTest());

    EXPECT_EQ(back.list(archive), ZipResult::Success);
    EXPECT_EQ(listed, QStringList{QStringLiteral("hello.txt")});
    const QString out = dir.mkdir(QStringLiteral("out"));
    EXPECT_EQ(back.extract(archive, out), ZipResult::Success);
    EXPECT_EQ(readFile(out + QStringLiteral("/hello.txt")), "rar content");
    // Testing is not offered for RAR, as canTest says; the call is refused with a code and raises
    // no error event.
    EXPECT_EQ(back.test(archive), ZipResult::UnsupportedMethod);
    EXPECT_TRUE(heard.isEmpty());

    // The adapter's own handler still hears the error, and is its handler again afterwards.
    const QString text = dir.write(QStringLiteral("text.rar"), "this is no RAR archive at all");
    EXPECT_EQ(back.list(text), ZipResult::NotAZip);
    EXPECT_EQ(heard, QList<int>{TRAR::BadArchive});
    EXPECT_EQ(back.extract(text, out), ZipResult::NotAZip);
    ASSERT_TRUE(adapter.OnError);
    // Calling the handler by hand shows that the test's own one is in place again: the code
    // arrives in `heard`.
    adapter.OnError(&adapter, TRAR::BadData);
    EXPECT_EQ(heard.last(), int(TRAR::BadData));

    const QString missing = dir.filePath(QStringLiteral("missing.rar"));
    EXPECT_NE(back.list(missing), ZipResult::Success);
}

TEST(RarBackEnd, MapsTheLibrarysCodesOntoTheEngines) {
    // The mapping joins several codes: the end of an archive counts as success, and failing to
    // create or to write a file both become CannotWriteFile. An engine code therefore cannot be
    // turned back into one library code.
    const struct {
        int rar;
        int16_t zip;
    } cases[] = {
        {ERAR_SUCCESS, ZipResult::Success},
        {ERAR_END_ARCHIVE, ZipResult::Success},
        {ERAR_BAD_ARCHIVE, ZipResult::NotAZip},
        {ERAR_BAD_DATA, ZipResult::ArchiveDamaged},
        {ERAR_UNKNOWN_FORMAT, ZipResult::UnsupportedMethod},
        {ERAR_EOPEN, ZipResult::CannotOpenFile},
        {ERAR_EREAD, ZipResult::CannotReadFile},
        {ERAR_ECREATE, ZipResult::CannotWriteFile},
        {ERAR_EWRITE, ZipResult::CannotWriteFile},
        {ERAR_MISSING_PASSWORD, ZipResult::BadPassword},
        {ERAR_BAD_PASSWORD, ZipResult::BadPassword},
        {ERAR_NO_MEMORY, ZipResult::InternalError},
        {TRAR::DllNotFound, ZipResult::InternalError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RarBackEnd::resultOf(c.rar), c.zip) << c.rar;
}
