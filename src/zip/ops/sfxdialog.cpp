#include "zip/ops/sfxdialog.h"

#include "host/commandhost.h"
#include "platform/guarded.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "zip/engine/zipengine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace tarnwick;

namespace {

// The module files, among the program's companion files (platform/paths.h).
const char* const k16BitModule = "sfx16.bin";
const char* const k32BitModule = "sfx32.bin";

const char* const kTitle = QT_TRANSLATE_NOOP("TForm7", "The Tarnwick 1.0 Self-Extractor");
const char* const kIntroduction =
    QT_TRANSLATE_NOOP("TForm7", "Welcome to the Tarnwick 1.0 Self-Extractor. \n"
                                "This program will unzip some files onto your system.");
const char* const kSuccess = QT_TRANSLATE_NOOP("TForm7", "All files were succesfully unzipped.");

// The indexes of the self-extractor's texts, as the engine takes them.
constexpr int kIntroductionMessage = 3;
constexpr int kSuccessMessage = 0;
constexpr int kTitleString = 1;

// The combo's items by index.
constexpr int k16BitItem = 0;
constexpr int k32BitItem = 1;

QPlainTextEdit* makeMemo(const QString& text) {
    auto* memo = new QPlainTextEdit(text);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setTabChangesFocus(true);
    return memo;
}

} // namespace

TForm7::TForm7(CommandHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    buildControls();
}

TForm7::~TForm7() = default;

void TForm7::buildControls() {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(tr("SFX Extractor "));
    // A fixed dialog without border icons: the title bar has no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    CheckBox1 = new QCheckBox(tr("Create quick self-extracting ZIP file"));
    CheckBox1->setChecked(true);
    root->addWidget(CheckBox1);

    auto* typeRow = new QHBoxLayout;
    Label1 = new QLabel(tr("Type of self-extracting file:"));
    ComboBox1 = new QComboBox;
    // A pick-only list whose items are already in sorted order; nothing is chosen at first.
    ComboBox1->addItem(tr("16 bit Self-extracing"));
    ComboBox1->addItem(tr("32 bit Self-extracing"));
    ComboBox1->setCurrentIndex(-1);
    typeRow->addWidget(Label1);
    typeRow->addWidget(ComboBox1, 1);
    root->addLayout(typeRow);

    GroupBox1 = new QGroupBox(tr("Strings and messagess"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    Label2 = new QLabel(tr("Self-extracting zip file's title:"));
    Edit1 = new QLineEdit(tr(kTitle));
    Label3 = new QLabel(tr("Introduction message:"));
    Memo1 = makeMemo(tr(kIntroduction));
    Label4 = new QLabel(tr("Success message:"));
    Memo2 = makeMemo(tr(kSuccess));
    Label5 = new QLabel(tr("Unzip to directory:"));
    Edit2 = new QLineEdit(sfxDefaultFolder());
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label3, 1, 0, Qt::AlignTop);
    grid->addWidget(Memo1, 1, 1);
    grid->addWidget(Label4, 2, 0, Qt::AlignTop);
    grid->addWidget(Memo2, 2, 1);
    grid->addWidget(Label5, 3, 0);
    grid->addWidget(Edit2, 3, 1);
    grid->setColumnStretch(1, 1);
    root->addWidget(GroupBox1, 1);

    auto* outputRow = new QHBoxLayout;
    Label6 = new QLabel(tr("Output Archive:"));
    Edit3 = new QLineEdit(sfxDefaultOutput());
    outputRow->addWidget(Label6);
    outputRow->addWidget(Edit3, 1);
    root->addLayout(outputRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(tr("OK"));
    Button2 = new QPushButton(tr("Cancel"));
    // Enter in a field does not press a button.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    root->addLayout(buttons);

    // The quick mode's texts: controls of their own that are never shown.
    Memo3 = makeMemo(tr(kIntroduction));
    Edit4 = new QLineEdit(tr(kTitle));
    Edit5 = new QLineEdit(sfxDefaultFolder());
    for (QWidget* hidden : QList<QWidget*>{Memo3, Edit4, Edit5}) {
        hidden->setParent(GroupBox1);
        hidden->hide();
    }

    // The custom controls start disabled, as the quick mode is on.
    for (QWidget* custom : customControls())
        custom->setEnabled(false);

    // Every change of the box counts as a click, the way a click on it changes it.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { runGuarded([this] { CheckBox1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runGuarded([this] { Button2Click(); }); });

    // The design size, grown where the platform's font needs more room.
    setFixedSize(QSize(516, 351).expandedTo(minimumSizeHint()));
}

QList<QWidget*> TForm7::customControls() const {
    return {Label1, Label2, Label3, Label4, Label5, Edit1, Edit2, Memo1, Memo2, ComboBox1};
}

void TForm7::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), frameGeometry().size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm7::FormShow() {
    // Only the quick mode's title is written; the mode, the choice and the texts stay as last used.
    Edit4->setText(tr(kTitle));
}

void TForm7::CheckBox1Click() {
    for (QWidget* custom : customControls())
        custom->setEnabled(!custom->isEnabledTo(this));
    ComboBox1->setCurrentIndex(k32BitItem);
}

void TForm7::Button1Click() {
    const QString folder = m_host.programFolder();
    const QString module32 = companionFile(folder, QString::fromLatin1(k32BitModule));
    const QString module16 = companionFile(folder, QString::fromLatin1(k16BitModule));
    // Both modules must be there, whichever the mode uses; the dialog stays open for another try.
    if (!QFileInfo(module32).isFile()) {
        prompts().plain(tr("SFX Module not found. Please put SFX32.BIN to Tarnwick Folder"));
        return;
    }
    if (!QFileInfo(module16).isFile()) {
        prompts().plain(tr("SFX Module not found. Please put SFX16.BIN to Tarnwick Folder"));
        return;
    }

    ZipEngine& engine = m_host.changer();
    if (ComboBox1->currentIndex() == k16BitItem)
        engine.SfxBinaryModule = module16;
    else if (ComboBox1->currentIndex() == k32BitItem)
        engine.SfxBinaryModule = module32;

    if (CheckBox1->isChecked()) {
        // The success message is left as the engine last received it.
        engine.SfxBinaryModule = module32;
        engine.ZipFilename = m_host.currentArchive();
        engine.SfxDefaultUnzipToFolder = Edit5->text();
        engine.SetSfxMessage(kIntroductionMessage, Memo3->toPlainText());
        engine.SetSfxString(kTitleString, Edit4->text());
    } else {
        engine.ZipFilename = m_host.currentArchive();
        engine.SfxDefaultUnzipToFolder = Edit2->text();
        engine.SetSfxMessage(kIntroductionMessage, Memo1->toPlainText());
        engine.SetSfxMessage(kSuccessMessage, Memo2->toPlainText());
        engine.SetSfxString(kTitleString, Edit1->text());
    }

    const QString destination = Edit3->text();
    if (destination.isEmpty()) {
        prompts().plain(tr("Output archive not defined..."));
        QDialog::reject();
        return;
    }
    // The destination is taken as typed. The call's own result is not looked at: the conversion
    // ends with the engine's completion, which reports a failure the way every operation's does.
    m_host.startWithCompletion([&engine, &destination] { return engine.ConvertArchive(destination); }, {});
    accept();
}

void TForm7::Button2Click() {
    QDialog::reject();
}

void TForm7::reject() {
    // Neither Escape nor a close request ends the dialog; "Cancel" is the way out.
}
