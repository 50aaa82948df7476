// The archive view's commands on a host of the test's own, linked without the main window: what they
// ask of the host, and when.

#include "host/commandhost.h"
#include "zip/archivelisting.h"
#include "zip/archivemodel.h"

#include <QKeyEvent>
#include <QStringList>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Records the calls the commands make that change the window; the rest answers plainly.
class RecordingHost : public CommandHost {
public:
    // The tests compare this whole list, so an additional call or a changed order fails them just
    // as a missing call does.
    QStringList calls;
    // One flag answers both archiveViewShown and browserViewShown, so the two are always
    // opposites. Tests set it directly to choose the view without leaving an entry in calls.
    bool archiveShown = true;
    QString archive = QStringLiteral("/somewhere/Listed.zip");

    QWidget* hostWindow() override { return nullptr; }
    QString currentArchive() const override { return archive; }
    void setCurrentArchive(const QString& path) override {
        calls << QStringLiteral("setCurrentArchive(%1)").arg(path);
        archive = path;
    }
    ZipEngine& changer() override { return m_changer; }
    ZipEngine& lister() override { return m_lister; }
    QString panelText(StatusPanel) const override { return {}; }
    void setPanelText(StatusPanel, const QString&) override {}
    int gaugeValue() const override { return 0; }
    void setGauge(int) override {}
    void resetGaugeFormat() override {}
    void startOperationClock() override {}
    void setHeader(const QString& caption, const QString& rightCaption) override {
        calls << QStringLiteral("setHeader(%1, %2)").arg(caption, rightCaption);
    }
    bool refusedWhileBusy(BusyGuard) override { return false; }
    int16_t runInForeground(const std::function<int16_t()>& operation) override { return operation(); }
    int16_t startWithCompletion(const std::function<int16_t()>& start,
                                std::function<void(int16_t)> then) override {
        // The operation and its completion both run before this returns, so a test can check the
        // outcome without an event loop. An empty then is skipped because calling an empty
        // std::function throws.
        const int16_t result = start();
        if (then)
            then(result);
        return result;
    }
    void reportCompletion(int16_t) override {}
    void compressCompleted(int16_t) override {}
    bool archiveViewShown() const override { return archiveShown; }
    bool browserViewShown() const override { return !archiveShown; }
    void showArchiveView() override {
        calls << QStringLiteral("showArchiveView");
        archiveShown = true;
    }
    void showBrowserView() override {
        calls << QStringLiteral("showBrowserView");
        archiveShown = false;
    }
    void listCurrentArchive() override { calls << QStringLiteral("listCurrentArchive"); }
    void openCurrentArchive() override { calls << QStringLiteral("openCurrentArchive"); }
    void showBrowser() override { calls << QStringLiteral("showBrowser"); }
    void extractRarFromBrowser(const QString&) override {}
    void testCurrentArchive() override {}
    QList<BrowserRowInfo> browserRows() const override { return {}; }
    ListKind browserListKind() const override { return ListKind::FolderList; }
    ConfiguredSettings settings() const override { return {}; }
    void applyZipSettings() override {}
    void applyUnzipSettings() override {}
    QString temporaryFolder() const override { return {}; }
    QString programFolder() const override { return {}; }

private:
    ZipEngine m_changer{ZipEngine::Preset::X1};
    ZipEngine m_lister{ZipEngine::Preset::X3};
};

class ArchiveListingOnOwnHost : public ::testing::Test {
protected:
    // The view has no selection model until a model is set, and the selection test works through
    // it. This body runs after all members are built, so listing is constructed while the view is
    // still without its model.
    ArchiveListingOnOwnHost() { view.setModel(&model); }
    // Fills rows 0 to 2 but does not end the listing; the caller does that with listingCompleted.
    // The first figures add up to 1000 + 2000 + 1096 = 4096, the total most callers pass on.
    void listThreeEntries() {
        const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));
        listing.listingFile(QStringLiteral("a.txt"), 1000, 900, 10, when, 1);
        listing.listingFile(QStringLiteral("dir/b.zip"), 2000, 1800, 10, when, 1);
        listing.listingFile(QStringLiteral("c.txt"), 1096, 1000, 9, when, 1);
    }

    RecordingHost host;
    ArchiveModel model;
    QTreeView view;
    // Built from the three members above, so it has to be declared after them; being last, it is
    // also destroyed first.
    ArchiveListing listing{host, view, model};
};

} // namespace

TEST_F(ArchiveListingOnOwnHost, EscapeForgetsTheArchiveAndHandsOverToTheBrowserOtherKeysPassOn) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(listing.keyPressed(&enter));
    EXPECT_TRUE(host.calls.isEmpty());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(listing.keyPressed(&escape));
    // The order matters: the view changes first, then the path is set to an empty string, which
    // logs as empty brackets, and then the browser is asked to show itself.
    EXPECT_EQ(host.calls, (QStringList{"showBrowserView", "setCurrentArchive()", "showBrowser"}));
    EXPECT_TRUE(host.archive.isEmpty());
}

TEST_F(ArchiveListingOnOwnHost, TheEndOfAListingShowsEveryRowAndSumsUpOnlyInTheArchiveView) {
    // Rows reported while the browser view is shown still reach the model, but the header, which
    // then belongs to the browser, is left alone.
    host.archiveShown = false;
    listThreeEntries();
    listing.listingCompleted(3, 4096);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(host.calls.isEmpty());
    // Row 1 is dir/b.zip, the nested archive, and has a colour of its own. Row 0 is a plain text
    // file and gets an invalid QColor, meaning none.
    EXPECT_EQ(listing.rowColour(1), QColor(0, 64, 128));
    EXPECT_FALSE(listing.rowColour(0).isValid());

    // In the archive view: the archive's file name, the engine's totals in whole kilobytes.
    host.archiveShown = true;
    // Drops the rows of the first half, so that the count of 3 below speaks for the second listing
    // alone.
    model.clear();
    listThreeEntries();
    // 5119 is one byte short of 5 * 1024, so the expected 4kB shows that the remainder is dropped;
    // rounding would give 5kB.
    listing.listingCompleted(3, 5119);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(host.calls, QStringList{"setHeader(Listed.zip, 3 files, 4kB)"});
}

TEST_F(ArchiveListingOnOwnHost, SelectAllAndInvertCoverEveryRowOfTheView) {
    listThreeEntries();
    listing.listingCompleted(3, 4096);
    // selectedRows() counts a row when all its columns are selected and promises no order, hence
    // the sort before comparing.
    auto selected = [&] {
        QList<int> rows;
        for (const QModelIndex& i : view.selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    view.selectionModel()->select(model.index(1, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The selection goes from {1} to {0, 2}, then to all three rows, and inverting that full
    // selection leaves nothing.
    listing.invertSelection();
    EXPECT_EQ(selected(), (QList<int>{0, 2}));
    listing.selectAll();
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2}));
    listing.invertSelection();
    EXPECT_TRUE(selected().isEmpty());
}
