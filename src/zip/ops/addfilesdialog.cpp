#include "zip/ops/addfilesdialog.h"

#include "widgets/icons.h"
#include "zip/engine/zipengine.h"
#include "zip/ops/opsfields.h"
#include "zip/ops/opsrows.h"

#include "platform/prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace tarnwick;

namespace {

// Position in the list = 8 - CompressionLevel.
const char* const kMethods[] = {
    QT_TRANSLATE_NOOP("TForm2", "Super"),     QT_TRANSLATE_NOOP("TForm2", "Very high"),
    QT_TRANSLATE_NOOP("TForm2", "High"),      QT_TRANSLATE_NOOP("TForm2", "Better"),
    QT_TRANSLATE_NOOP("TForm2", "Normal "),   QT_TRANSLATE_NOOP("TForm2", "Fast"),
    QT_TRANSLATE_NOOP("TForm2", "Very fast"), QT_TRANSLATE_NOOP("TForm2", "Ultra fast"),
    QT_TRANSLATE_NOOP("TForm2", "Store")};

// The password field shows every character as "*".
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The list stays empty until the dialog is shown; FormShow fills it then.
TForm2::TForm2(ZipEngine& engine, QWidget* parent) : QDialog(parent), m_engine(engine) {
    buildControls();
    FormCreate();
}

TForm2::~TForm2() = default;

int16_t TForm2::chosenCompressionLevel() const {
    return int16_t(8 - ComboBox1->currentIndex());
}

// The hooks are looked up at the moment of use, in confirm and Button4Click, so they can be set at
// any time before those run.
void TForm2::setHost(Host host) {
    m_host = std::move(host);
}

void TForm2::FormCreate() {
    // Showing the dialog again does not reset this; until a button is pressed it holds the outcome
    // of the previous round.
    AddFilesResult = Cancelled;
    AddListShowsDrives = false;
}

void TForm2::buildControls() {
    setWindowTitle(tr("Add files"));
    // A fixed dialog with no close box: its two buttons close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    root->addLayout(top, 1);

    // Left: the drive group and the list.
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* driveGroup = new QGroupBox(tr("Drive"));
    auto* driveRow = new QHBoxLayout(driveGroup);
    driveRow->setContentsMargins(6, 2, 6, 2);
    Label1 = new QLabel(QStringLiteral("/"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setMinimumWidth(1);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(tr("Change Drive"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
    driveRow->addWidget(Label1, 1);
    driveRow->addWidget(SpeedButton1);
    left->addWidget(driveGroup);

    listview2 = new QTreeWidget;
    listview2->setColumnCount(4);
    listview2->setHeaderLabels({tr("Name"), tr("Size"), tr("Time"), tr("Attr")});
    listview2->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    listview2->setColumnWidth(0, 155);
    listview2->setColumnWidth(1, 65);
    listview2->setColumnWidth(2, 100);
    listview2->setColumnWidth(3, 40);
    listview2->setRootIsDecorated(false);
    listview2->setItemsExpandable(false);
    listview2->setUniformRowHeights(true);
    listview2->setSortingEnabled(false);
    listview2->header()->setSectionsClickable(false);
    listview2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listview2->setSelectionBehavior(QAbstractItemView::SelectRows);
    listview2->setAllColumnsShowFocus(true);
    listview2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFieldColour(listview2, 230);
    listview2->installEventFilter(this);
    left->addWidget(listview2, 1);
    top->addLayout(left, 1);

    // Right: the options.
    auto* options = new QGroupBox;
    auto* grid = new QGridLayout(options);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    int row = 0;
    auto addField = [&](const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(field, row, 1);
        setFieldColour(field, 210);
        ++row;
    };
    Edit1 = new QLineEdit(QStringLiteral("*.*"));
    addField(tr("Mask"), Edit1);
    ComboBox1 = new QComboBox;
    for (const char* method : kMethods)
        ComboBox1->addItem(tr(method));
    ComboBox1->setToolTip(tr("Compression ratio"));
    addField(tr("Compression Methode"), ComboBox1);
    Edit3 = new QLineEdit(QStringLiteral("0"));
    Edit3->setToolTip(tr("size in kB"));
    addField(tr("Minimal size of file"), Edit3);
    Edit4 = new QLineEdit(QStringLiteral("0"));
    Edit4->setToolTip(tr("0 for all files"));
    addField(tr("Maximal size of file"), Edit4);
    DateTimePicker1 = makeDatePicker(QDate(1980, 1, 1));
    addField(tr("Minimal Date file"), DateTimePicker1);
    DateTimePicker2 = makeDatePicker(QDate(9999, 1, 1));
    addField(tr("Maximum Date file"), DateTimePicker2);
    Edit7 = new QLineEdit;
    Edit7->setEchoMode(QLineEdit::Password);
    auto* starStyle = new StarPasswordStyle;
    starStyle->setParent(Edit7);
    Edit7->setStyle(starStyle);
    Edit7->setToolTip(tr("Type password here"));
    addField(tr("Password for archive"), Edit7);

    auto* dont = new QLabel(tr("DON'T compress this files:"));
    QPalette purple = dont->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 64));
    dont->setPalette(purple);
    grid->addWidget(dont, row++, 0, 1, 2);
    auto* boxes = new QGridLayout;
    boxes->setVerticalSpacing(0);
    CheckBox3 = new QCheckBox(tr("Hidden files"));
    CheckBox7 = new QCheckBox(tr("Compressed"));
    CheckBox6 = new QCheckBox(tr("System files"));
    CheckBox4 = new QCheckBox(tr("Folders"));
    CheckBox2 = new QCheckBox(tr("Read only"));
    CheckBox5 = new QCheckBox(tr("Volume label"));
    CheckBox5->setChecked(true);
    const QCheckBox* const order[] = {CheckBox3, CheckBox7, CheckBox6, CheckBox4, CheckBox2, CheckBox5};
    for (int i = 0; i < 6; ++i)
        boxes->addWidget(const_cast<QCheckBox*>(order[i]), i / 2, i % 2);
    grid->addLayout(boxes, row++, 0, 1, 2);
    top->addWidget(options);

    // Bottom: action, splitting, buttons.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    RadioGroup3 = new QGroupBox(tr("Action"));
    auto* actions = new QGridLayout(RadioGroup3);
    actions->setContentsMargins(6, 2, 6, 2);
    actions->setVerticalSpacing(0);
    auto* actionGroup = new QButtonGroup(RadioGroup3);
    const char* const actionTexts[] = {QT_TR_NOOP("&Add + replace"), QT_TR_NOOP("Add &new files"),
                                       QT_TR_NOOP("Update &files ")};
    for (int i = 0; i < 3; ++i) {
        RadioGroup3Items[i] = new QRadioButton(tr(actionTexts[i]));
        actionGroup->addButton(RadioGroup3Items[i], i);
        // Two columns, filled column by column.
        actions->addWidget(RadioGroup3Items[i], i % 2, i / 2);
    }
    RadioGroup3Items[0]->setChecked(true);
    bottom->addWidget(RadioGroup3, 1);

    auto* splitGroup = new QGroupBox(tr("Custom or automatic splitting"));
    auto* split = new QHBoxLayout(splitGroup);
    split->setContentsMargins(6, 2, 6, 2);
    CheckBox1 = new QCheckBox(tr("Custom split "));
    Edit2 = new QLineEdit(QStringLiteral("1024"));
    Edit2->setToolTip(tr("size in kByes"));
    Edit2->setMaximumWidth(60);
    setFieldColour(Edit2, 210);
    Label3 = new QLabel(tr("kBytes"));
    Edit2->setEnabled(false);
    Label3->setEnabled(false);
    split->addWidget(CheckBox1);
    split->addWidget(Edit2);
    split->addWidget(Label3);
    bottom->addWidget(splitGroup);

    auto* buttons = new QVBoxLayout;
    Button3 = new QPushButton(tr("&Add"));
    Button4 = new QPushButton(tr("&Cancel"));
    // Enter in a field must not confirm: the buttons are pressed, never defaulted.
    Button3->setAutoDefault(false);
    Button4->setAutoDefault(false);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    bottom->addLayout(buttons);
    root->addLayout(bottom);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(listview2, &QTreeWidget::itemDoubleClicked, this, [this] { ListView2DblClick(); });

    Button3->setFocus();

    // The design size, grown where the platform's font needs more room.
    setFixedSize(QSize(599, 354).expandedTo(minimumSizeHint()));
}

// Gives -1 when no action is checked; confirm then takes the same default branch as for 0.
int TForm2::RadioGroup3ItemIndex() const {
    for (int i = 0; i < 3; ++i)
        if (RadioGroup3Items[i]->isChecked())
            return i;
    return -1;
}

// An index outside 0..2 is ignored and the current choice stays.
void TForm2::setRadioGroup3ItemIndex(int index) {
    if (index >= 0 && index < 3)
        RadioGroup3Items[index]->setChecked(true);
}

QString TForm2::currentArchive() const {
    return m_host.currentArchive ? m_host.currentArchive() : QString();
}

void TForm2::setActivityText(const QString& text) const {
    if (m_host.setActivityText)
        m_host.setActivityText(text);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Skipping them keeps the user's options and selection as they were.
    if (!event->spontaneous())
        FormShow();
}

// Since navigation runs this too, entering a folder puts the dates, the compression method and the
// action back to their defaults. The mask, sizes, password, check boxes and split settings keep
// what the user entered.
void TForm2::FormShow() {
    // The pickers keep their time of day; only the date goes back.
    DateTimePicker1->setDate(QDate(1980, 1, 1));
    DateTimePicker2->setDate(QDate(9999, 1, 1));
    ComboBox1->setCurrentIndex(0);
    setRadioGroup3ItemIndex(0);

    AddListShowsDrives = false;
    const QString folder = QDir::currentPath();
    Label1->setText(folder);
    listview2->clear();
    // Creating the item with the list as parent appends it, so rows appear in the order of the
    // calls.
    auto addRow = [this](const ListRow& r) {
        auto* item = new QTreeWidgetItem(listview2, {r.name, r.size, r.time, r.attributes});
        item->setIcon(0, rowPicture(r.icon));
        item->setData(0, IconIndexRole, r.icon);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    };
    // Folders first, then files, each in the order the file system gives them.
    const QList<ListRow> rows = folderRows(folder);
    for (const ListRow& r : rows)
        if (r.isFolder)
            addRow(r);
    for (const ListRow& r : rows)
        if (!r.isFolder)
            addRow(r);
    selectFirstRow();
}

// Adds the first row to the selection without deselecting others; an empty list is left alone.
void TForm2::selectFirstRow() {
    if (listview2->topLevelItemCount() > 0)
        listview2->topLevelItem(0)->setSelected(true);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listview2 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ListView2KeyPress(QChar(13));
            // Consumed, so the tree does not act on Enter as well.
            return true;
        }
        // Character keys only; navigation keys keep their ordinary meaning.
        const QString text = key->text();
        // Printable characters, the space included, are consumed here, so the tree's own
        // type-ahead search does not see them.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            ListView2KeyPress(text.at(0));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Character 13 stands for both Enter keys and opens the selected row; other characters only select
// the first row.
void TForm2::ListView2KeyPress(QChar key) {
    if (key == QChar(13))
        enterSelectedRow();
    selectFirstRow();
}

void TForm2::ListView2DblClick() {
    enterSelectedRow();
    selectFirstRow();
}

void TForm2::enterSelectedRow() {
    // A move that fails leaves the list, the folder and the list kind as they were, without a word.
    QTreeWidgetItem* selected = nullptr;
    for (int i = 0; i < listview2->topLevelItemCount() && !selected; ++i)
        if (listview2->topLevelItem(i)->isSelected())
            selected = listview2->topLevelItem(i);
    if (!selected)
        return;
    if (AddListShowsDrives) {
        if (!QDir::setCurrent(selected->text(0)))
            return;
    } else if (selected->text(1) == folderSizeText()) {
        if (!QDir::setCurrent(QDir::current().filePath(selected->text(0))))
            return;
    }
    FormShow();
}

void TForm2::SpeedButton1Click() {
    // The current folder stays as it is until a drive is entered; FormShow then clears this flag.
    // No row is selected here, so with nothing picked a first Enter selects the top drive and a
    // second one enters it.
    AddListShowsDrives = true;
    listview2->clear();
    for (const ListRow& r : driveRows()) {
        auto* item = new QTreeWidgetItem(listview2, {r.name, r.size, QString(), QString()});
        item->setIcon(0, rowPicture(r.icon));
        item->setData(0, IconIndexRole, r.icon);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TForm2::CheckBox1Click() {
    Edit2->setEnabled(!Edit2->isEnabled());
    Label3->setEnabled(!Label3->isEnabled());
}

void TForm2::Button3Click() {
    try {
        confirm();
    } catch (const ConvertError& e) {
        // The rest of the confirmation is skipped; the dialog stays open.
        prompts().error(e.message());
    }
}

void TForm2::confirm() {
    QString mask = Edit1->text();
    if (mask == QLatin1String("*.*") || mask.isEmpty())
        mask = QStringLiteral("*");
    setActivityText(tr("Searching...."));

    m_engine.SplitSize = 0;
    m_engine.SpanMultipleDisks = SpanPolicy::WhenRemovable;
    if (CheckBox1->isChecked()) {
        m_engine.SpanMultipleDisks = SpanPolicy::Always;
        if (Edit2->text().isEmpty())
            Edit2->setText(QStringLiteral("1024"));
        m_engine.SplitSize = kilobytesField(Edit2->text());
    }
    m_engine.CompressionLevel = chosenCompressionLevel();
    m_engine.MinDateToProcess = DateTimePicker1->dateTime();
    m_engine.MaxDateToProcess = DateTimePicker2->dateTime();
    m_engine.MinSizeToProcess = kilobytesField(Edit3->text());
    m_engine.MaxSizeToProcess = kilobytesField(Edit4->text());
    m_engine.EncryptionPassword = Edit7->text();

    m_engine.ExcludedFileAttributes = 0;
    const std::pair<const QCheckBox*, int32_t> excluded[] = {
        {CheckBox2, FileAttribute::ReadOnly},   {CheckBox3, FileAttribute::Hidden},
        {CheckBox6, FileAttribute::System},     {CheckBox4, FileAttribute::Folder},
        {CheckBox7, FileAttribute::Compressed}, {CheckBox5, FileAttribute::VolumeLabel}};
    for (const auto& [box, bit] : excluded)
        if (box->isChecked())
            m_engine.ExcludedFileAttributes = m_engine.ExcludedFileAttributes | bit;

    m_engine.SkipIfExisting = false;
    m_engine.SkipIfNotExisting = false;
    m_engine.SkipIfOlderDate = false;
    m_engine.SkipIfOlderVersion = false;
    switch (RadioGroup3ItemIndex()) {
    case 1: // "Add new files"
        m_engine.SkipIfExisting = true;
        m_engine.SkipIfOlderDate = true;
        m_engine.SkipIfOlderVersion = true;
        break;
    case 2: // "Update files"
        m_engine.SkipIfNotExisting = true;
        m_engine.SkipIfOlderVersion = true;
        break;
    default:
        break;
    }

    m_engine.FilesToProcess.clear();
    bool folderQueued = false;
    // Drive rows name no entry of the current folder, so only folder and file rows are queued.
    if (!AddListShowsDrives) {
        const QString folder = QDir::currentPath();
        for (int i = 0; i < listview2->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = listview2->topLevelItem(i);
            if (!item->isSelected() || item->text(0) == QLatin1String(".."))
                continue;
            const QString path = rowPath(folder, item->text(0));
            if (isFolderPath(path)) {
                // The mask applies to folders only; a selected file goes in by its exact path, as
                // itself even when its name holds "*" or "?".
                m_engine.QueueFiles(rowPath(path, mask));
                folderQueued = true;
            } else {
                m_engine.QueueFileExact(path);
            }
        }
    }
    m_engine.ProcessSubfolders = folderQueued;
    m_engine.ZipFilename = currentArchive();
    AddFilesResult = Confirmed;

    CheckBox1->setChecked(false);
    Edit2->setEnabled(false);
    Label3->setEnabled(false);
    accept();
}

void TForm2::Button4Click() {
    // The archive name is cleared only while the browser view is shown; otherwise it stays, as it
    // does when either hook is unset.
    if (m_host.browserVisible && m_host.browserVisible() && m_host.clearCurrentArchive)
        m_host.clearCurrentArchive();
    AddFilesResult = Cancelled;
    // The base class is called by name because this class's own reject leads back here and would
    // recurse without end.
    QDialog::reject();
}

void TForm2::reject() {
    Button4Click();
}
