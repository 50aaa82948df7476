// Benchmark (not a test): lists an archive of 100,000 entries into the archive view on the offscreen
// platform and compares with Info-ZIP's "zipinfo -1" on the same archive, or for an archive of a
// read-only format (a tar, say) with "bsdtar -tf".
// Run: zip_listing_bench [entries | archive]

#include "app/mainwindow.h"
#include "archive/archiveformat.h"
#include "archive/libarchivebackend.h"
#include "platform/registry.h"
#include "shelltesting.h"
#include "zip/archivemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tarnwick::installReadOnlyFormats();
    const QString given = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int entries = QFileInfo(given).isFile() ? 0 : argc > 1 ? std::atoi(argv[1]) : 100000;
    tarnwick::test::TempDir dir;
    tarnwick::RegistryHive::setDefaultFilePath(dir.filePath(QStringLiteral("registry.json")));
    const QString archive = entries == 0 ? given : dir.filePath(QStringLiteral("large.zip"));
    if (entries != 0 && !tarnwick::test::makeLargeZipWithPython(archive, entries)) {
        std::fprintf(stderr, "python3 could not make the archive\n");
        return 1;
    }
    // The yardstick: the format's own lister.
    const bool zip = tarnwick::formatOfFile(archive) == tarnwick::ArchiveFormat::Zip;
    const QString lister = zip ? QStringLiteral("zipinfo") : QStringLiteral("bsdtar");
    const QStringList listerArguments =
        zip ? QStringList{QStringLiteral("-1"), archive} : QStringList{QStringLiteral("-tf"), archive};
    auto form = tarnwick::test::showStartedForm();
    std::vector<double> view, zipinfo, engineOnly, repaint;
    {
        // The engine's own share: the same listing into a handler that only counts.
        tarnwick::ZipEngine engine(tarnwick::ZipEngine::Preset::X3);
        int rows = 0;
        engine.OnListingFile = [&](auto&&...) { ++rows; };
        for (int run = 0; run < 5; ++run) {
            engine.ZipFilename = archive;
            engine.FilesToProcess = QStringLiteral("*");
            QElapsedTimer t;
            t.start();
            engine.ListArchive();
            engineOnly.push_back(t.nsecsElapsed() / 1e6);
            if (entries == 0)
                entries = rows;
            rows = 0;
        }
    }
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        form->CurrentArchive = archive;
        form->ListCurrentArchive();
        const qint64 listed = t.nsecsElapsed();
        QCoreApplication::processEvents(); // the repaint that shows the rows
        view.push_back(t.nsecsElapsed() / 1e6);
        repaint.push_back((t.nsecsElapsed() - listed) / 1e6);
        if (form->archiveModel->rowCount() != entries) {
            std::fprintf(stderr, "listed %d rows, expected %d\n", form->archiveModel->rowCount(), entries);
            return 1;
        }
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        p.start(lister, listerArguments);
        p.waitForFinished(-1);
        zipinfo.push_back(t.nsecsElapsed() / 1e6);
    }
    // A click on a column header sorts every row by the rule of the view.
    double sortName = 0, sortTime = 0, sortSize = 0;
    for (auto [column, result] : {std::pair{int(tarnwick::ArchiveModel::Name), &sortName},
                                  std::pair{int(tarnwick::ArchiveModel::Time), &sortTime},
                                  std::pair{int(tarnwick::ArchiveModel::Size), &sortSize}}) {
        QElapsedTimer t;
        t.start();
        form->listview1ColumnClick(column);
        *result = t.nsecsElapsed() / 1e6;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf(
        "%d entries (medians of 5): archive view %.0f ms (the repaint after the listing %.0f ms), the "
        "engine's listing alone %.0f ms; %s %.0f ms\n",
        entries, median(view), median(repaint), median(engineOnly), zip ? "zipinfo -1" : "bsdtar -tf",
        median(zipinfo));
    std::printf("sorting by Name %.0f ms, by Time %.0f ms, by Size %.0f ms\n", sortName, sortTime, sortSize);
    return 0;
}
