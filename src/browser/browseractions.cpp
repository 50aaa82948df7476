// Commands of the browser's pop-up menu that act on what it shows without leaving it: a new folder
// in the current folder, and extracting or testing the ZIP archive selected there.

#include "app/mainwindow.h"
#include "archive/archiveformat.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "zip/ops/unzipdialog.h"

#include <QDir>

namespace {

// Makes `archive` the current archive for as long as it lives, then forgets it: the browser's
// archive is never left behind for the archive view's commands, whatever the command did.
class BorrowedArchive {
public:
    BorrowedArchive(TForm1& form, const QString& archive) : m_form(form) { m_form.CurrentArchive = archive; }
    ~BorrowedArchive() { m_form.CurrentArchive.clear(); }
    BorrowedArchive(const BorrowedArchive&) = delete;
    BorrowedArchive& operator=(const BorrowedArchive&) = delete;

private:
    TForm1& m_form;
};

// The ZIP archive these commands act on: the first selected row of the folder list, when it is a
// file named like an archive (by its extension from the last point of the name) that is a ZIP by
// its content, or by a ".ZIP" name when the content says nothing. Empty when there is none: no row
// selected, a folder, another kind of file (a RAR among them), or the drive list.
QString selectedZipArchive(const TForm1& form) {
    if (form.BrowserListKind != TForm1::ListKind::FolderList)
        return {};
    const int row = form.browserFirstSelectedRow();
    if (row < 0)
        return {};
    const QString path = form.browserRowPath(row);
    if (tarnwick::IsDirectoryPath(path))
        return {};
    if (tarnwick::chooseFormat(path, tarnwick::formatOfExtension(tarnwick::extensionOf(path))) !=
        tarnwick::ArchiveFormat::Zip)
        return {};
    return path;
}

} // namespace

void TForm1::CreateNewdirectory1Click(QObject* Sender) {
    tarnwick::InputRequest request;
    request.caption = QStringLiteral("Create");
    request.prompt = QStringLiteral("Type new directory");
    request.text = QStringLiteral("New Folder");
    const std::optional<QString> name = tarnwick::prompts().input(request);
    if (!name)
        return;
    // A relative name is made in the current folder, a full path where it says. A name that exists
    // already or cannot be made is not reported: the list shows what there is.
    if (!name->isEmpty())
        QDir::current().mkdir(*name);
    Browser1Click(Sender);
}

void TForm1::Extractfromselectedarchives1Click(QObject* Sender) {
    const QString archive = selectedZipArchive(*this);
    if (archive.isEmpty())
        return;
    if (refusedWhileBusy(BusyGuard::SelectedArchive))
        return;
    unzipstat1Click(Sender);
    XceedZip1->FilesToProcess = QStringLiteral("*");
    BorrowedArchive borrowed(*this, archive);
    if (Form6)
        tarnwick::prompts().showModal(*Form6);
}

void TForm1::Testselectedarchives1Click(QObject* Sender) {
    const QString archive = selectedZipArchive(*this);
    if (archive.isEmpty())
        return;
    if (refusedWhileBusy(BusyGuard::SelectedArchive))
        return;
    XceedZip1->FilesToProcess = QStringLiteral("*");
    BorrowedArchive borrowed(*this, archive);
    Testfiles1Click(Sender);
}
