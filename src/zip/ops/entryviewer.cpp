#include "zip/ops/entryviewer.h"

#include "host/commandhost.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "zip/archivemodel.h"

#include <QCoreApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>

namespace tarnwick {

namespace {

// Made when shown, so that it is in the user's language.
QString noScratchFolderText() {
    return QCoreApplication::translate("EntryViewer",
                                       "The TEMP Directory specified in Enviroment Option dos not exist");
}

// True when `path` names a regular file (no symbolic link is followed); any name, UTF-8 or not.
bool isFileOnDisk(const QString& path) {
    struct stat st {};
    return ::lstat(encodeNativeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Restores a flag however the code between ends.
class FlagWhile {
public:
    explicit FlagWhile(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagWhile() { m_flag = false; }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

private:
    bool& m_flag;
};

} // namespace

QString extractedEntryPath(const QString& folder, const QString& entryName, bool preservePaths) {
    // The engine's reading of a name: "\" separates too, a drive letter and empty or "." parts are
    // dropped, a ".." part is refused.
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.endsWith(QLatin1Char('/')))
        return QString();
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        name = name.mid(2);
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return QString();
        parts.append(part);
    }
    if (parts.isEmpty())
        return QString();
    return folder + (preservePaths ? parts.join(QLatin1Char('/')) : parts.last());
}

bool dragDistanceReached(const QPoint& start, const QPoint& now) {
    return std::abs(now.x() - start.x()) >= 10 || std::abs(now.y() - start.y()) >= 10;
}

std::unique_ptr<QMimeData> fileDragData(const QStringList& files) {
    QList<QUrl> urls;
    urls.reserve(files.size());
    // Built from the name's bytes: a name that is not UTF-8 reaches the target as it is on disk.
    for (const QString& file : files)
        urls.append(
            QUrl::fromEncoded("file://" + encodeNativeName(file).toPercentEncoding("/"), QUrl::StrictMode));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

EntryViewer::EntryViewer(CommandHost& host, QTreeView& archiveView, ArchiveModel& model)
    : m_host(host), m_view(archiveView), m_model(model) {
    // A press on one of several selected entries keeps them all selected (the click alone selects
    // it at the release). The model offers no drag of its own: the drags are started here.
    m_view.setDragEnabled(true);
    m_runDrag = [this](std::unique_ptr<QMimeData> data) {
        // Qt deletes the drag and its data once the target is done with them, which can be after
        // exec returned: a target may ask for the names only after the drop.
        auto* drag = new QDrag(m_view.viewport());
        drag->setMimeData(data.release());
        // A move: the target takes the files out of the scratch folder.
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    };
}

QStringList EntryViewer::selectedEntries() const {
    QModelIndexList rows = m_view.selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList names;
    names.reserve(rows.size());
    for (const QModelIndex& index : rows)
        names.append(m_model.row(index.row()).path);
    return names;
}

QString EntryViewer::usableScratchFolder() const {
    const QString folder = m_host.temporaryFolder();
    return IsDirectoryPath(folder) ? folder : QString();
}

void EntryViewer::extractInForeground() {
    // Extract returns once the files are written, so they exist when they are handed on; a failure
    // reaches the user through the completion.
    ZipEngine& engine = m_host.changer();
    engine.BackgroundProcessing = false;
    CommandHost& host = m_host;
    host.runInForeground([&] { return host.startWithCompletion([&] { return engine.Extract(); }, {}); });
    engine.BackgroundProcessing = true;
}

// ---- Running and viewing ------------------------------------------------------------------------

void EntryViewer::runSelected() {
    if (m_host.refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    const QString folder = usableScratchFolder();
    if (folder.isEmpty()) {
        prompts().plain(noScratchFolderText());
        return;
    }
    const QStringList entries = selectedEntries();
    if (entries.isEmpty())
        return;
    // Without its folders: the entry lands directly in the scratch folder.
    const QString file = extractedEntryPath(folder, entries.first(), false);
    if (file.isEmpty())
        return;
    ZipEngine& engine = m_host.changer();
    engine.UnzipToFolder = folder;
    engine.ZipFilename = m_host.currentArchive();
    engine.FilesToProcess.clear();
    engine.QueueFileExact(entries.first());
    engine.PreservePaths = false;
    extractInForeground();
    engine.PreservePaths = true;
    if (isFileOnDisk(file))
        shellActions().openWithDefaultApplication(file);
}

void EntryViewer::viewSelected() {
    if (m_host.refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    if (!m_host.archiveViewShown())
        return;
    const QStringList entries = selectedEntries();
    if (entries.isEmpty())
        return;
    const QString folder = usableScratchFolder();
    if (folder.isEmpty())
        return;
    ZipEngine& engine = m_host.changer();
    // The engine keeps or drops the entry's folders as its last command left it; the file is opened
    // where this extraction writes it.
    const QString file = extractedEntryPath(folder, entries.first(), engine.PreservePaths);
    if (file.isEmpty())
        return;
    engine.UnzipToFolder = folder;
    engine.ZipFilename = m_host.currentArchive();
    engine.FilesToProcess.clear();
    engine.QueueFileExact(entries.first());
    extractInForeground();
    if (isFileOnDisk(file))
        shellActions().openInTextEditor(file);
}

void EntryViewer::viewBrowserFile() {
    // No busy test: nothing is extracted. Any file is offered to the editor, whatever its type.
    for (const BrowserRowInfo& row : m_host.browserRows()) {
        if (!row.selected)
            continue;
        if (!IsDirectoryPath(row.path))
            shellActions().openInTextEditor(row.path);
        return;
    }
}

// ---- Dragging out -------------------------------------------------------------------------------

void EntryViewer::mousePressed(const QPoint& at) {
    m_dragStart = at;
    m_pressOnEntry = m_view.indexAt(at).isValid();
}

bool EntryViewer::holdsMove(Qt::MouseButtons buttons) const {
    return m_pressOnEntry && (buttons & (Qt::LeftButton | Qt::RightButton));
}

void EntryViewer::mouseMoved(const QPoint& at, Qt::MouseButtons buttons) {
    if (m_dragging || !holdsMove(buttons))
        return;
    if (!dragDistanceReached(m_dragStart, at))
        return;
    if (selectedEntries().isEmpty())
        return;
    // One drag for one press, whatever comes of it.
    m_pressOnEntry = false;
    startDrag();
}

bool EntryViewer::extractForDrop() {
    // Refused rather than letting a target receive the names of files that were never written.
    if (m_host.refusedWhileBusy(BusyGuard::Sfx)) // "Some operation working..."
        return false;
    const QString folder = usableScratchFolder();
    if (folder.isEmpty()) {
        prompts().plain(noScratchFolderText());
        return false;
    }
    ZipEngine& engine = m_host.changer();
    engine.FilesToProcess.clear();
    bool queued = false;
    for (const QString& entry : selectedEntries()) {
        if (extractedEntryPath(folder, entry, false).isEmpty())
            continue; // a folder entry: nothing of it is written without paths
        engine.QueueFileExact(entry);
        queued = true;
    }
    if (!queued)
        return false;
    engine.UnzipToFolder = folder;
    engine.ZipFilename = m_host.currentArchive();
    engine.PreservePaths = false;
    engine.ProcessSubfolders = true;
    engine.ExcludedFileAttributes = FileAttribute::VolumeLabel;
    engine.ExtraHeaders = ExtraHeader::ExtendedTimeStamp | ExtraHeader::FileTimes | ExtraHeader::Security |
                          ExtraHeader::Unicode;
    extractInForeground();
    engine.PreservePaths = true;
    return true;
}

void EntryViewer::startDrag() {
    // The files are extracted before the drag starts: a target reads the names as it takes the drop
    // and gives up on a source that keeps it waiting, so there is no time to extract then.
    if (!extractForDrop())
        return;
    const QString folder = m_host.temporaryFolder();
    QStringList files;
    for (const QString& entry : selectedEntries()) {
        const QString file = extractedEntryPath(folder, entry, false);
        // Only what was written; two entries of one name in different folders are one file here.
        if (!file.isEmpty() && !files.contains(file) && isFileOnDisk(file))
            files.append(file);
    }
    if (files.isEmpty() || !m_runDrag)
        return;
    const FlagWhile dragging(m_dragging);
    m_runDrag(fileDragData(files));
}

} // namespace tarnwick
