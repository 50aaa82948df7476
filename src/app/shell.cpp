// The shell's own handlers: start-up of the window, the command line, the elapsed-time display,
// abort, exit, the About box, the home page, the outlook bar's routing and the busy guards.

#include "platform/shell.h"
#include "app/aboutbox.h"
#include "app/associations.h"
#include "app/commandline.h"
#include "app/hinttimings.h"
#include "app/homepage.h"
#include "app/mainwindow.h"
#include "archive/archivebackend.h"
#include "browser/historylist.h"
#include "platform/guarded.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/tempfolder.h"
#include "rar/rararc.h"
#include "settings/configuredialog.h"
#include "zip/archivemodel.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

using tarnwick::prompts;

// ---- Start-up -----------------------------------------------------------------------------------

void TForm1::FormCreate(QObject*) {
    ElapsedSeconds = 0;
    ElapsedMinutes = 0;
    SkippedCount = 0;
    // Files dropped from the desktop land in HandleDroppedFiles.
    setAcceptDrops(true);
    CurrentArchive.clear();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The show handler runs from the message loop once the window is on screen, so that an operation
    // started by the command line runs with the window painted.
    QMetaObject::invokeMethod(
        this,
        [this] {
            tarnwick::runGuarded([this] { FormShow(this); });
            m_startupDone = true;
        },
        Qt::QueuedConnection);
}

void TForm1::FormShow(QObject*) {
    // 1. The file types, in one block: a failing write skips the rest without a word.
    tarnwick::associateArchiveTypes(m_programPath);

    // 2. The program's scratch folder becomes the settings dialog's "Temporary folder" field.
    const tarnwick::TempFolderResult temp = tarnwick::privateTempFolder();
    m_temporaryFolder = temp.path;
    if (Form10)
        Form10->setTemporaryFolder(temp.path);

    // 3. Whole rows are selected in the archive view.
    listview1->setSelectionBehavior(QAbstractItemView::SelectRows);

    // 4. Hints for the whole application.
    tarnwick::applyHintTimings(5, 20000);

    // 5. The settings file is read into the settings dialog.
    if (Form10)
        Form10->loadSettingsFile();

    // 6. The command line.
    obeyCommandLine();
}

void TForm1::obeyCommandLine() {
    const tarnwick::CommandLine line = tarnwick::CommandLine::parse(m_arguments);
    switch (line.kind) {
    case tarnwick::CommandLine::Kind::None:
        Browser1Click(this);
        break;
    case tarnwick::CommandLine::Kind::Add: {
        tarnwick::prepareCommandLineAdd(*XceedZip1, line);
        const int16_t result = runInForeground([this] {
            return startWithCompletion([this] { return XceedZip1->Compress(); },
                                       [this](int16_t xResult) { compressCompleted(xResult); });
        });
        requestTerminate(tarnwick::commandLineExitStatus(result));
        break;
    }
    case tarnwick::CommandLine::Kind::Extract: {
        if (tarnwick::formatOfFile(line.second) == tarnwick::ArchiveFormat::Rar) {
            // A RAR archive goes to the RAR adapter, whose handlers show the progress and each error.
            tarnwick::RarBackEnd rar(*rarWorkflow().adapter());
            const int16_t result = runInForeground([&] { return rar.extract(line.second, line.third); });
            if (result == tarnwick::ZipResult::BadTargetFolder)
                prompts().plain(tarnwick::ZipEngine::describeFailure(result, {}));
            requestTerminate(tarnwick::commandLineExitStatus(result));
            break;
        }
        tarnwick::prepareCommandLineExtract(*XceedZip1, line);
        tarnwick::ZipBackEnd zip(*XceedZip1);
        const int16_t result = runInForeground([&] { return zip.extract(line.second, line.third); });
        requestTerminate(tarnwick::commandLineExitStatus(result));
        break;
    }
    case tarnwick::CommandLine::Kind::OpenZip:
        CurrentArchive = line.first;
        openCurrentArchive();
        break;
    case tarnwick::CommandLine::Kind::ExtractRar: {
        if (!QFileInfo(tarnwick::companionFile(m_programFolder, QStringLiteral("libunrar.so"))).isFile()) {
            prompts().plain(tr("Sorry, UnRar.DLL not found. Add this file to directory"));
            requestTerminate(1);
            break;
        }
        // The folder question and the extraction (the RAR workflow, rar/rarworkflow.h).
        startRarFromCommandLine(line.first);
        break;
    }
    case tarnwick::CommandLine::Kind::Other:
        break;
    }
}

void TForm1::requestTerminate(int exitStatus) {
    m_terminateRequested = true;
    m_exitStatus = exitStatus;
    emit terminate(exitStatus);
}

int16_t TForm1::runInForeground(const std::function<int16_t()>& operation) {
    ++m_foregroundDepth;
    int16_t result = 0;
    try {
        result = operation();
    } catch (...) {
        --m_foregroundDepth;
        throw;
    }
    --m_foregroundDepth;
    closeWhenUnwound();
    return result;
}

void TForm1::closeWhenUnwound() {
    if (m_foregroundDepth == 0 && m_handlerDepth == 0 && m_closeRequested) {
        m_closeRequested = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// ---- Ending -------------------------------------------------------------------------------------

bool TForm1::waitForRunningOperation() {
    if (XceedZip1->BusyIndicator() == 0)
        return true;
    // The completion arrives through the message loop; user input waits meanwhile.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (XceedZip1->BusyIndicator() == 0)
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return XceedZip1->BusyIndicator() == 0;
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_foregroundDepth > 0 || m_handlerDepth > 0) {
        // An engine call or one of its handlers is running below this event (its completion cannot
        // come before they return): stop the engines, and close once they have returned.
        XceedZip1->Abort = true;
        XceedZip3->Abort = true;
        m_closeRequested = true;
        event->ignore();
        return;
    }
    if (XceedZip1->BusyIndicator() != 0) {
        // No archive is left half written: the operation is aborted and its completion awaited.
        m_closing = true;
        XceedZip1->Abort = true;
        waitForRunningOperation();
    }
    tarnwick::runGuarded([this] { FormClose(this); });
    event->accept();
}

void TForm1::FormClose(QObject*) {
    // Nothing else is written at exit: the settings are written by the Configure dialog's "OK".
    Bookmarks1->SaveItems();
}

void TForm1::Exit1Click(QObject*) {
    close();
}

void TForm1::Abortoperation1Click(QObject*) {
    // A RAR extraction is aborted the same way: it ends before its next entry or data block.
    if (RAR1 && RAR1->Busy())
        RAR1->Abort = true;
    if (XceedZip1->BusyIndicator() == 0)
        return;
    XceedZip1->Abort = true;
    if (browserViewShown())
        CurrentArchive.clear();
}

// ---- Elapsed time -------------------------------------------------------------------------------

void TForm1::Timer1Timer(QObject*) {
    auto twoDigits = [](qint8 value) {
        return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
    };
    setPanelText(StatusPanel::Time, QStringLiteral("  ") + twoDigits(ElapsedMinutes) + QStringLiteral(":") +
                                        twoDigits(ElapsedSeconds));
    ++ElapsedSeconds;
    if (ElapsedSeconds == 60) {
        ElapsedSeconds = 0;
        // The minutes stop at the largest value their counter holds rather than turn negative.
        if (ElapsedMinutes < 127)
            ++ElapsedMinutes;
    }
}

// ---- About and home page ------------------------------------------------------------------------

void TForm1::About2Click(QObject*) {
    if (Form5)
        prompts().showModal(*Form5);
}

void TForm1::homepaClick(QObject*) {
    tarnwick::openWebAddress(tarnwick::homePageAddress());
}

// ---- Outlook bar --------------------------------------------------------------------------------

void TForm1::DCOutBarVertListView2ButtonClick(QObject* Sender) {
    auto* button = qobject_cast<QToolButton*>(Sender);
    if (!button)
        return;
    const QString caption = button->text();
    // A button is known by its caption, in the user's language or in English (the bar's captions may
    // be either, as whoever labels the buttons decides).
    const auto is = [&caption](const char* english) {
        return caption == tr(english) || caption == QLatin1String(english);
    };
    if (is(QT_TR_NOOP("New file")))
        NewArchive1Click(Sender);
    else if (is(QT_TR_NOOP("Add")))
        AddandUpdateallfiles1Click(Sender);
    else if (is(QT_TR_NOOP("Extract")))
        UnZipSelected1Click(Sender);
    else if (is(QT_TR_NOOP("Calculate")))
        Calculate2Click(Sender);
    else if (is(QT_TR_NOOP("View file"))) {
        if (browserViewShown())
            Viewfile1Click(Sender);
        else
            Viewselectedfile1Click(Sender);
    } else if (is(QT_TR_NOOP("Abort")))
        Abortoperation1Click(Sender);
    else if (is(QT_TR_NOOP("Delete")))
        RemovefilesDEL1Click(Sender);
    else if (is(QT_TR_NOOP("Repair")))
        Repair1Click(Sender);
    else if (is(QT_TR_NOOP("SFX Extractor")))
        EXEFile1Click(Sender);
}

void TForm1::DCOutBarVertListView4ButtonClick(QObject* Sender) {
    // Both groups go by the same caption table.
    DCOutBarVertListView2ButtonClick(Sender);
}

// ---- Busy guards --------------------------------------------------------------------------------

bool TForm1::refusedWhileBusy(BusyGuard guard) {
    if (XceedZip1->BusyIndicator() == 0)
        return false;
    switch (guard) {
    case BusyGuard::Drop:
    case BusyGuard::Delete:
        prompts().notAllowed(tr("Some operation running..."));
        break;
    case BusyGuard::OpenArchive:
        prompts().notAllowed(tr("Some operation Running..."));
        break;
    case BusyGuard::Test:
    case BusyGuard::BrowserOpen:
        prompts().notAllowed(tr("Some operations running..."));
        break;
    case BusyGuard::AddOrRun:
        prompts().notAllowed(tr("Some operation of Tarnwick Running..."));
        break;
    case BusyGuard::Sfx:
        prompts().plain(tr("Some operation working..."));
        break;
    case BusyGuard::SelectedArchive:
        prompts().plain(tr("Tarnwick working at this time"));
        break;
    case BusyGuard::Silent:
        break;
    }
    return true;
}
