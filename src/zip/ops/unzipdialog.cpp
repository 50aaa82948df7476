/*
 * Builds the dialog, puts the process's current folder in the path field each time it is shown,
 * and hands the fields to the engine when the extraction is started. Control runs from the unzip
 * button through Button1Click, which catches a field that cannot be converted, to startExtraction,
 * which fills the engine and calls Extract(). The engine is a reference shared with the caller, so
 * the values assigned here stay in it after the dialog has closed. Escape and the abort button
 * meet in Button2Click.
 */
#include "zip/ops/unzipdialog.h"

#include "zip/engine/zipengine.h"
#include "zip/ops/opsfields.h"
#include "zip/ops/opsrows.h"

#include "platform/prompts.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tarnwick;

TForm6::TForm6(ZipEngine& engine, QWidget* parent) : QDialog(parent), m_engine(engine) {
    buildControls();
}

TForm6::~TForm6() = default;

void TForm6::setHost(Host host) {
    m_host = std::move(host);
}

// The widgets are created without a parent. Once their layouts are installed, Qt makes them
// children of the dialog or of the group box, which delete them, so the public control pointers
// must not outlive the dialog or be deleted by hand.
void TForm6::buildControls() {
    setWindowTitle(tr("UnZip"));
    // A fixed dialog with no close box: its two buttons close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* group = new QGroupBox;
    root->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    grid->addWidget(new QLabel(tr("UnZip to path:")), 0, 0, 1, 3);
    auto* pathRow = new QHBoxLayout;
    Edit2 = new QLineEdit;
    setFieldColour(Edit2, 210);
    SpeedButton2 = new QToolButton;
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setToolTip(tr("Change Drive"));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    pathRow->addWidget(Edit2, 1);
    pathRow->addWidget(SpeedButton2);
    grid->addLayout(pathRow, 1, 0, 1, 3);

    // Puts a caption in column 0 and its field in column 1. Rows 2 to 5 take the two sizes and the
    // two dates, leaving column 2 to the check boxes.
    auto addField = [grid](int row, const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(field, row, 1);
        setFieldColour(field, 210);
    };
    Edit3 = new QLineEdit(QStringLiteral("0"));
    Edit3->setToolTip(tr("size in kB"));
    addField(2, tr("Min size of files"), Edit3);
    Edit4 = new QLineEdit(QStringLiteral("0"));
    Edit4->setToolTip(tr("0 for all files"));
    addField(3, tr("Max size of files"), Edit4);
    DateTimePicker1 = makeDatePicker(QDate(1900, 1, 1));
    addField(4, tr("Minimal Date"), DateTimePicker1);
    DateTimePicker2 = makeDatePicker(QDate(9999, 1, 1));
    addField(5, tr("Maximum Date"), DateTimePicker2);

    auto* skips = new QVBoxLayout;
    skips->setSpacing(0);
    chkUSkipIfExisting = new QCheckBox(tr("SkipIfE&xisting"));
    chkUSkipIfNotExisting = new QCheckBox(tr("SkipIfN&otExisting"));
    chkUSkipIfOlderVersion = new QCheckBox(tr("SkipIfOlder&Version"));
    chkUSkipIfOlderDate = new QCheckBox(tr("SkipIfOlder&Date"));
    for (QCheckBox* box :
         {chkUSkipIfExisting, chkUSkipIfNotExisting, chkUSkipIfOlderVersion, chkUSkipIfOlderDate})
        skips->addWidget(box);
    // Starts at row 2, column 2 and spans four rows, so the boxes stand beside rows 2 to 5. One
    // more field row would need a larger span here and a lower row for the buttons.
    grid->addLayout(skips, 2, 2, 4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button2 = new QPushButton(tr("&Abort"));
    Button1 = new QPushButton(tr("&UnZip"));
    // Enter in a field must not start the extraction: the buttons are pressed, never defaulted.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    grid->addLayout(buttons, 6, 0, 1, 3);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

    // The design size, grown where the platform's font needs more room.
    setFixedSize(QSize(320, 179).expandedTo(minimumSizeHint()));
}

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Resetting the path then would wipe out what the user had typed.
    if (!event->spontaneous())
        FormShow();
}

void TForm6::FormShow() {
    Edit2->setText(QDir::currentPath());
}

void TForm6::Button1Click() {
    try {
        startExtraction();
    } catch (const ConvertError& e) {
        // The rest of "UnZip" is skipped and the dialog stays open for a corrected field.
        prompts().error(e.message());
    }
}

// Extract() takes no arguments and works from the engine's members, so every assignment has to
// come before it. A ConvertError leaves this method midway: the dates may already be in the
// engine, but Extract() is not reached, and the next press assigns everything again.
void TForm6::startExtraction() {
    if (m_host.setActivityText)
        m_host.setActivityText(tr("Searching...."));
    m_engine.MinDateToProcess = DateTimePicker1->dateTime();
    m_engine.MaxDateToProcess = DateTimePicker2->dateTime();
    m_engine.MinSizeToProcess = kilobytesField(Edit3->text());
    m_engine.MaxSizeToProcess = kilobytesField(Edit4->text());
    m_engine.ExcludedFileAttributes = 0;
    m_engine.UnzipToFolder = Edit2->text();
    m_engine.ZipFilename = m_host.currentArchive ? m_host.currentArchive() : QString();
    m_engine.SkipIfExisting = chkUSkipIfExisting->isChecked();
    m_engine.SkipIfNotExisting = chkUSkipIfNotExisting->isChecked();
    m_engine.SkipIfOlderDate = chkUSkipIfOlderDate->isChecked();
    m_engine.SkipIfOlderVersion = chkUSkipIfOlderVersion->isChecked();
    if (m_engine.Extract() == ZipResult::Busy) {
        // Another operation holds the engine: nothing started, so the dialog stays for a retry.
        prompts().notAllowed(tr("Some operation running..."));
        return;
    }
    // Reached for every result except Busy, failure codes included, so an accepted dialog does not
    // prove that files were extracted.
    accept();
}

void TForm6::Button2Click() {
    // The base class is named on purpose: a plain reject() would call the override below, which
    // calls this method again without end.
    QDialog::reject();
}

void TForm6::reject() {
    Button2Click();
}

void TForm6::SpeedButton2Click() {
    FolderRequest request;
    request.title = tr("Please specify directory to UnZip");
    // A typed path that does not exist is not passed on; the request then keeps its default start
    // folder.
    if (QDir(Edit2->text()).exists())
        request.startFolder = Edit2->text();
    // Without a chosen folder the path field keeps its text.
    if (const std::optional<QString> folder = prompts().pickFolder(request))
        Edit2->setText(targetFolderText(*folder));
    raise();
    activateWindow();
}
