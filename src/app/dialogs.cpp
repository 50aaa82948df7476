#include "app/aboutbox.h"
#include "app/mainwindow.h"
#include "browser/browsercommands.h"
#include "settings/configuredialog.h"
#include "zip/ops/addfilesdialog.h"
#include "zip/ops/archivecommands.h"
#include "zip/ops/archiveinfodialog.h"
#include "zip/ops/deletedialog.h"
#include "zip/ops/estimatedialog.h"
#include "zip/ops/renamedialog.h"
#include "zip/ops/sfxdialog.h"
#include "zip/ops/unzipdialog.h"

#include <QStackedWidget>

// Every dialog is made once, in the program's start-up order, and lives as long as the window.
void TForm1::createDialogs() {
    if (Form2)
        return;
    Form2 = new TForm2(*XceedZip1, this);
    Form2->setHost({
        [this] { return CurrentArchive; },
        [this] { CurrentArchive.clear(); },
        [this] { return browserViewShown(); },
        [this](const QString& text) { setPanelText(StatusPanel::CurrentFile, text); },
    });
    // "Delete files": removes in the foreground and lists the archive again.
    Form3 = new TForm3(*XceedZip1, this);
    Form3->setHost({
        [this](const std::function<int16_t()>& operation) { return runInForeground(operation); },
        [this] { ListCurrentArchive(); },
    });
    // "SFX Extractor ": turns the open archive into a self-extracting program.
    Form7 = new TForm7(*this, this);
    Form10 = new TForm10(this);
    // "Calculate size of archive": modeless, with an engine instance of its own.
    Form9 = new TForm9(this);
    // "Archive information": the open archive's figures and its ratio as a bar gauge.
    Form12 = new TForm12(this);
    // "Renaming...": the notice shown while an entry is renamed.
    Form8 = new TForm8(this);
    Form5 = new TForm5(this);
    Form6 = new TForm6(*XceedZip1, this);
    Form6->setHost({
        [this] { return CurrentArchive; },
        [this](const QString& text) { setPanelText(StatusPanel::CurrentFile, text); },
    });
    // The archive commands, on the archive view's selection and with the dialogs above.
    m_archiveCommands = std::make_unique<tarnwick::ArchiveCommands>(
        *this, tarnwick::ArchiveCommandParts{listview1, archiveModel, Form2, Form3, Form6, Form8, Form10});
    m_browserCommands->setUnzipDialog(Form6);
    // The RAR workflow and its adapter, with the adapter's events bound to the workflow.
    rarWorkflow();
}

tarnwick::RarWorkflow& TForm1::rarWorkflow() {
    if (!m_rarWorkflow) {
        m_rarWorkflow = std::make_unique<tarnwick::RarWorkflow>(*this, m_programFolder);
        RAR1 = m_rarWorkflow->adapter();
    }
    return *m_rarWorkflow;
}
