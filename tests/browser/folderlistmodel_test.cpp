/*
 * Fills a FolderListModel from temporary folders, from the root folder or from a hand-made drive
 * list, then compares its rows and data() answers with fixed expectations. captions() reduces the
 * rows to their names, which checks content and order at once, while find() fetches one row for a
 * closer look at its fields. Each test builds its own model, so no state passes between them.
 * Files have to exist before fillFolder() runs, since the checks look at what that call found.
 */
#include "browser/browserformats.h"
#include "browser/browsericons.h"
#include "browser/folderlistmodel.h"

#include "support/tempdir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarnwick;

// GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
// global namespace where QString lives; inside the unnamed namespace below, failed comparisons
// would no longer print readable text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
using tarnwick::test::TempDir;

namespace {

QStringList captions(const FolderListModel& model) {
    QStringList list;
    for (const BrowserRow& row : model.rows())
        list.append(row.caption);
    return list;
}

// Returns the first match as a pointer into the model's own rows, or nullptr; refilling the model
// makes it stale.
const BrowserRow* find(const FolderListModel& model, const QString& caption) {
    for (const BrowserRow& row : model.rows())
        if (row.caption == caption)
            return &row;
    return nullptr;
}

} // namespace

TEST(FolderListModel, FolderWithOnlyDotEntriesListsParentAlone) {
    TempDir dir;
    FolderListModel model;
    const FolderListModel::Summary summary = model.fillFolder(dir.path());
    ASSERT_EQ(captions(model), QStringList{".."});
    EXPECT_EQ(model.row(0).icon, IconFolder);
    EXPECT_EQ(model.row(0).size, QStringLiteral("Folder"));
    EXPECT_EQ(model.row(0).attributes, QString()); // ".." is no hidden folder
    EXPECT_EQ(summary.folders, 0);
    EXPECT_EQ(summary.kilobytes, 0);
}

TEST(FolderListModel, RootHasNoParentRow) {
    FolderListModel model;
    model.fillFolder(QStringLiteral("/"));
    // Without this, an empty list would pass both checks below.
    ASSERT_GT(model.rowCount(), 0);
    EXPECT_FALSE(captions(model).contains(QStringLiteral("..")));
    EXPECT_FALSE(captions(model).contains(QStringLiteral(".")));
}

TEST(FolderListModel, FoldersFirstThenFilesEachByNameIgnoringCase) {
    TempDir dir;
    dir.mkdir("b");
    dir.mkdir(".hidden");
    dir.mkdir("A");
    // The three larger files sit on halves: 0.5, 1.5 and 2.5 Kb. The expected texts are 0, 2 and
    // 2, so a half goes to the even neighbour.
    dir.write("z.txt", QByteArray(512, 'z'));
    dir.write("SETUP.exe", QByteArray(1536, 's'));
    dir.write("x", QByteArray(2560, 'x'));
    dir.write("report.final.zip", "PK");
    dir.write("ARCHIVE.ZIP", "PK");
    dir.write(".profile", "");

    FolderListModel model;
    const FolderListModel::Summary summary = model.fillFolder(dir.path());
    // A case-sensitive order would put SETUP.exe before report.final.zip. The dot sorts below
    // letters, so .hidden and .profile lead their groups.
    EXPECT_EQ(captions(model), (QStringList{"..", ".hidden", "A", "b", ".profile", "ARCHIVE.ZIP",
                                            "report.final.zip", "SETUP.exe", "x", "z.txt"}));
    EXPECT_EQ(summary.folders, 3);
    // The total adds the rounded sizes in row order. The 4612 bytes taken together are just over
    // 4.5 Kb and would round to 5, not 4.
    EXPECT_EQ(summary.kilobytes, 0 + 0 + 0 + 2 + 2 + 0);

    // The extension is upper-cased, keeps its dot and starts at the last one: report.final.zip
    // gives .ZIP, and .profile is all extension. Folders have none, even .hidden.
    const struct {
        const char* caption;
        int icon;
        const char* size;
        const char* attributes;
        const char* extension;
    } cases[] = {
        {"..", IconFolder, "Folder", "", ""},
        {".hidden", IconHiddenFolder, "Folder", "H", ""},
        {"A", IconFolder, "Folder", "", ""},
        {".profile", IconFile, "0 Kb", "H", ".PROFILE"},
        {"SETUP.exe", IconProgram, "2 Kb", "", ".EXE"},
        {"x", IconFile, "2 Kb", "", ""},
        {"z.txt", IconFile, "0 Kb", "", ".TXT"},
        {"report.final.zip", IconFile, "0 Kb", "", ".ZIP"},
    };
    for (const auto& c : cases) {
        const BrowserRow* row = find(model, QString::fromLatin1(c.caption));
        ASSERT_NE(row, nullptr) << c.caption;
        EXPECT_EQ(row->icon, c.icon) << c.caption;
        EXPECT_EQ(row->size, QString::fromLatin1(c.size)) << c.caption;
        EXPECT_EQ(row->attributes, QString::fromLatin1(c.attributes)) << c.caption;
        EXPECT_EQ(row->extension, QString::fromLatin1(c.extension)) << c.caption;
        // find() points into the array behind rows(), so the pointer difference is the row number.
        EXPECT_EQ(model.data(model.index(static_cast<int>(row - model.rows().data()), 0),
                             FolderListModel::IconIndexRole),
                  c.icon);
    }
}

TEST(FolderListModel, ReadOnlyAndTimeComeFromTheFile) {
    TempDir dir;
    const QString path = dir.write("old.txt", "x");
    {
        // Opening for writing has to come before the write permission is dropped below.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2001, 3, 5), QTime(9, 7)), QFileDevice::FileModificationTime));
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    FolderListModel model;
    model.fillFolder(dir.path());
    const BrowserRow* row = find(model, "old.txt");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->attributes, QStringLiteral("R"));
    // Day, month and hour carry no leading zero, but the minutes are padded to two digits.
    EXPECT_EQ(row->time, "5.3.2001 9" + timeSeparator() + "07");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(FolderListModel, ArchiveRowsColouredOnlyWhileColoursAreOn) {
    TempDir dir;
    dir.write("ARCHIVE.ZIP", "");
    dir.write("report.final.zip", "");
    // The last extension decides, so this name is no archive, whereas folder.rar is coloured
    // although it is a folder.
    dir.write("notes.rar.txt", "");
    dir.mkdir("folder.rar");
    FolderListModel model;
    model.fillFolder(dir.path());
    // An unknown caption gives an invalid QVariant, the same answer as a row without colour, so
    // the captions asked for must match the names written above exactly.
    auto colourOf = [&](const QString& caption, int column) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.row(r).caption == caption)
                return model.data(model.index(r, column), Qt::ForegroundRole);
        return QVariant();
    };
    for (const char* caption : {"ARCHIVE.ZIP", "report.final.zip", "folder.rar"})
        for (int column = 0; column < FolderListModel::ColumnCount; ++column)
            EXPECT_EQ(colourOf(caption, column).value<QColor>(), QColor(0, 64, 128)) << caption << column;
    EXPECT_FALSE(colourOf("notes.rar.txt", 0).isValid());
    EXPECT_FALSE(colourOf("..", 0).isValid());

    // The switch acts on rows already filled: no new fillFolder() call is needed for the colour to
    // go or return.
    model.setArchiveColours(false);
    EXPECT_FALSE(colourOf("ARCHIVE.ZIP", 0).isValid());
    model.setArchiveColours(true);
    EXPECT_TRUE(colourOf("ARCHIVE.ZIP", 0).isValid());
}

TEST(FolderListModel, DriveRowsKeepTheirOrderWithTypeTextsAndIcons) {
    // The captions are not in alphabetical order, /mnt/share/ standing before /media/cd/, so a
    // model that sorted drives would fail below.
    const QList<Drive> drives = {
        {"/", "/", "ext4", "/dev/sda1", DriveType::Fixed},
        {"/media/usb/", "/media/usb", "vfat", "/dev/sdb1", DriveType::Removable},
        {"/mnt/share/", "/mnt/share", "nfs4", "server:/x", DriveType::Network},
        {"/media/cd/", "/media/cd", "iso9660", "/dev/sr0", DriveType::CdRom},
    };
    FolderListModel model;
    model.fillDrives(drives);
    const struct {
        const char* caption;
        const char* text;
        int icon;
    } expected[] = {
        {"/", "Hard drive", IconFixedDrive},
        {"/media/usb/", "Floppy drive", IconRemovableDrive},
        {"/mnt/share/", "Network", IconNetworkDrive},
        {"/media/cd/", "CDROM", IconCdRomDrive},
    };
    ASSERT_EQ(model.rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(model.data(model.index(r, FolderListModel::NameColumn)).toString(), expected[r].caption);
        EXPECT_EQ(model.data(model.index(r, FolderListModel::SizeColumn)).toString(), expected[r].text);
        EXPECT_EQ(model.row(r).icon, expected[r].icon);
        for (int column :
             {FolderListModel::TimeColumn, FolderListModel::AttrColumn, FolderListModel::ExtensColumn})
            EXPECT_EQ(model.data(model.index(r, column)).toString(), QString());
    }
}

TEST(FolderListModel, ColumnsAndNoSorting) {
    TempDir dir;
    dir.write("b.txt", "");
    dir.write("a.txt", "");
    FolderListModel model;
    model.fillFolder(dir.path());
    const QStringList headers = {"Name", "Size", "Time", "Attr", "Extens"};
    for (int c = 0; c < FolderListModel::ColumnCount; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
    // Row 1 is a.txt, since row 0 is the parent. The mask drops any vertical flag, so only the
    // horizontal part is compared.
    auto alignment = [&](int column) {
        return Qt::Alignment(model.data(model.index(1, column), Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(FolderListModel::NameColumn), Qt::AlignLeft);
    EXPECT_EQ(alignment(FolderListModel::SizeColumn), Qt::AlignRight);
    EXPECT_EQ(alignment(FolderListModel::TimeColumn), Qt::AlignRight);
    EXPECT_EQ(alignment(FolderListModel::AttrColumn), Qt::AlignLeft);

    const QStringList before = captions(model);
    // The rows are .., a.txt and b.txt; a real descending sort would put b.txt before a.txt.
    model.sort(FolderListModel::NameColumn, Qt::DescendingOrder);
    EXPECT_EQ(captions(model), before);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsEditable);
}
