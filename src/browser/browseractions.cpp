// The commands of the browser's pop-up menu that act on what it shows without leaving it: a new
// folder in the current folder, and extracting or testing the ZIP archive selected there.

#include "archive/archiveformat.h"
#include "browser/browsercommands.h"
#include "browser/browserview.h"
#include "host/commandhost.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "zip/ops/unzipdialog.h"

#include <QDir>

namespace tarnwick {

namespace {

// Makes `archive` the current archive for as long as it lives, then forgets it: the browser's
// archive is never left behind for the archive view's commands, whatever the command did.
class BorrowedArchive {
public:
    BorrowedArchive(CommandHost& host, const QString& archive) : m_host(host) {
        m_host.setCurrentArchive(archive);
    }
    ~BorrowedArchive() { m_host.setCurrentArchive(QString()); }
    BorrowedArchive(const BorrowedArchive&) = delete;
    BorrowedArchive& operator=(const BorrowedArchive&) = delete;

private:
    CommandHost& m_host;
};

} // namespace

// The ZIP archive these commands act on: the first selected row of the folder list, when it is a
// file named like an archive (by its extension from the last point of the name) that is a ZIP by
// its content, or by a ".ZIP" name when the content says nothing. Empty when there is none: no row
// selected, a folder, another kind of file (a RAR among them), or the drive list.
QString BrowserCommands::selectedZipArchive() const {
    if (m_host.browserListKind() != ListKind::FolderList)
        return {};
    const int row = m_view.firstSelectedRow();
    if (row < 0)
        return {};
    const QString path = m_view.rowPath(row);
    if (IsDirectoryPath(path))
        return {};
    if (chooseFormat(path, formatOfExtension(extensionOf(path))) != ArchiveFormat::Zip)
        return {};
    return path;
}

void BrowserCommands::createFolder() {
    InputRequest request;
    request.caption = tr("Create");
    request.prompt = tr("Type new directory");
    request.text = tr("New Folder");
    const std::optional<QString> name = prompts().input(request);
    if (!name)
        return;
    // A relative name is made in the current folder, a full path where it says. A name that exists
    // already or cannot be made is not reported: the list shows what there is.
    if (!name->isEmpty())
        QDir::current().mkdir(*name);
    browse();
}

void BrowserCommands::extractSelectedArchive() {
    const QString archive = selectedZipArchive();
    if (archive.isEmpty())
        return;
    if (m_host.refusedWhileBusy(BusyGuard::SelectedArchive))
        return;
    m_host.applyUnzipSettings();
    m_host.changer().FilesToProcess = QStringLiteral("*");
    BorrowedArchive borrowed(m_host, archive);
    if (m_unzip)
        prompts().showModal(*m_unzip);
}

void BrowserCommands::testSelectedArchive() {
    const QString archive = selectedZipArchive();
    if (archive.isEmpty())
        return;
    if (m_host.refusedWhileBusy(BusyGuard::SelectedArchive))
        return;
    m_host.changer().FilesToProcess = QStringLiteral("*");
    BorrowedArchive borrowed(m_host, archive);
    m_host.testCurrentArchive();
}

} // namespace tarnwick
