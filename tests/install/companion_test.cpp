// Where the program finds its companion files (libunrar.so, the self-extractor modules): beside its
// executable first, then in ../lib/tarnwick, where the installed program keeps them; and the
// program's window icon at every size of the icon theme.

#include "platform/paths.h"
#include "support/tempdir.h"
#include "widgets/icons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// A program folder P/bin with the files `beside` in it and the files `installed` in P/lib/tarnwick.
struct Layout {
    test::TempDir dir;
    QString bin;
    QString companions;
    Layout(const QStringList& beside, const QStringList& installed) {
        bin = dir.mkdir(QStringLiteral("P/bin"));
        companions = dir.mkdir(QStringLiteral("P/lib/tarnwick"));
        for (const QString& name : beside)
            dir.write(QStringLiteral("P/bin/") + name, "beside");
        for (const QString& name : installed)
            dir.write(QStringLiteral("P/lib/tarnwick/") + name, "installed");
    }
};

} // namespace

TEST(CompanionFile, BesideTheExecutableFirstThenTheInstalledFolder) {
    const QString name = QStringLiteral("libunrar.so");
    struct Case {
        const char* what;
        bool beside;
        bool installed;
        bool expectInstalled;
    };
    const Case cases[] = {
        {"only beside the executable (the build tree)", true, false, false},
        {"only in ../lib/tarnwick (installed)", false, true, true},
        {"in both: the one beside wins", true, true, false},
        {"in neither: the place beside is named", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout(c.beside ? QStringList{name} : QStringList{},
                      c.installed ? QStringList{name} : QStringList{});
        const QString found = companionFile(layout.bin, name);
        EXPECT_EQ(found, (c.expectInstalled ? layout.companions : layout.bin) + QLatin1Char('/') + name);
    }
}

TEST(CompanionFile, EachFileIsLookedUpOnItsOwn) {
    // A user's own library beside the program, the modules where the installation put them.
    Layout layout({QStringLiteral("libunrar.so")},
                  {QStringLiteral("sfx32.bin"), QStringLiteral("sfx16.bin")});
    EXPECT_EQ(companionFile(layout.bin, QStringLiteral("libunrar.so")),
              layout.bin + QStringLiteral("/libunrar.so"));
    EXPECT_EQ(companionFile(layout.bin, QStringLiteral("sfx32.bin")),
              layout.companions + QStringLiteral("/sfx32.bin"));
    EXPECT_EQ(companionFile(layout.bin, QStringLiteral("sfx16.bin")),
              layout.companions + QStringLiteral("/sfx16.bin"));
}

TEST(CompanionFile, AFolderOfThatNameIsNoCompanion) {
    // Only files count: a folder named like a companion file is passed over in both places.
    Layout layout({}, {QStringLiteral("sfx32.bin")});
    layout.dir.mkdir(QStringLiteral("P/bin/sfx32.bin"));
    EXPECT_EQ(companionFile(layout.bin, QStringLiteral("sfx32.bin")),
              layout.companions + QStringLiteral("/sfx32.bin"));
    layout.dir.mkdir(QStringLiteral("P/lib/tarnwick/sfx16.bin"));
    EXPECT_EQ(companionFile(layout.bin, QStringLiteral("sfx16.bin")),
              layout.bin + QStringLiteral("/sfx16.bin"));
}

TEST(CompanionFile, WithoutAProgramFolderTheBareName) {
    // The library is then left to the system's library search.
    EXPECT_EQ(companionFile(QString(), QStringLiteral("libunrar.so")), QStringLiteral("libunrar.so"));
}

// A real program copied into P/bin and started through a symbolic link in another folder finds the
// files of P, both before and after its QCoreApplication exists.
TEST(CompanionFile, ProgramStartedThroughASymbolicLink) {
    Layout layout({QStringLiteral("sfx16.bin")}, {QStringLiteral("libunrar.so")});
    const QString program = layout.bin + QStringLiteral("/probe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_COMPANION_PROBE), program));
    const QString link = layout.dir.mkdir(QStringLiteral("elsewhere/bin")) + QStringLiteral("/tarnwick");
    ASSERT_TRUE(QFile::link(program, link));

    QProcess probe;
    probe.start(link,
                {QStringLiteral("libunrar.so"), QStringLiteral("sfx16.bin"), QStringLiteral("sfx32.bin")});
    ASSERT_TRUE(probe.waitForFinished(60000)) << qPrintable(probe.errorString());
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();

    // The probe's folders as the kernel names them (the temporary folder may lie behind a link).
    const QString bin = QFileInfo(layout.bin).canonicalFilePath();
    const QString companions = QFileInfo(layout.companions).canonicalFilePath();
    QStringList expected;
    for (const char* when : {"before", "after"}) {
        const QString w = QLatin1String(when);
        expected << w + QStringLiteral(" libunrar.so ") + companions + QStringLiteral("/libunrar.so")
                 << w + QStringLiteral(" sfx16.bin ") + bin + QStringLiteral("/sfx16.bin")
                 << w + QStringLiteral(" sfx32.bin ") + bin + QStringLiteral("/sfx32.bin");
    }
    EXPECT_EQ(
        QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        expected);
}

// The window icon holds one picture for each size of the icon theme, drawn at that size: the task
// bar and the window switcher get a picture of their size rather than a small one scaled up.
TEST(WindowIcon, OnePictureForEachThemeSize) {
    const QIcon icon = picture(Picture::Application);
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        // The tile fills the middle, the rounded corners stay clear.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
    // The same picture as the one installed for the desktop, size for size.
    const QImage ownLarge = icon.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage rendered =
        QImage(QStringLiteral(TARNWICK_ICON_DIR "/tarnwick-256.png")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(ownLarge, rendered);
}
