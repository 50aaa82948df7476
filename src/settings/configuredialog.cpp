/*
 * Builds the Configure dialog in code and carries settings between its controls, SettingsValues
 * and the settings file. The constructor makes the three pages before anything else can run,
 * because values() and setValues() use the controls of those pages without a null check. At
 * start-up loadSettingsFile() lays the file's lines over the present states; OK sends values() the
 * other way, to writeSettingsFile(). The dialog keeps no second copy of the settings, so an edit
 * counts at once and Cancel has nothing to restore.
 */
#include "settings/configuredialog.h"

#include "platform/prompts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

using tarnwick::SettingsValues;

namespace {

constexpr int kClientWidth = 387;
constexpr int kClientHeight = 376;

// A free function has no tr(), so the context "TForm10" is named by hand to keep this text with
// the dialog's own strings for translators.
QString useTempFileHint() {
    return QCoreApplication::translate(
        "TForm10", "A temporary file is useful in order to help keep the zip file currently \n"
                   "being written to in a consistent state in the event that the current \n"
                   "operation fails, is abnormally aborted, or a system crash occurs.\n"
                   "A temporary file is also useful when writing to zip files located on \n"
                   "write-once media (CD-WORM) or across a network because the\n"
                   "zip file is created in the temporary file (usually on a local drive) and\n"
                   "written to the destination drive or network location only when the \n"
                   "zipping operation is complete. A temporary file also speeds up the\n"
                   "zipping operation when creating spanned zip files.");
}

// Makes the box without a parent. It gets one when its layout is set on a group box, and from then
// on Qt deletes it with the dialog. An empty hint leaves the box without a tool tip.
QCheckBox* checkBox(const char* name, const QString& caption, bool checked, const QString& hint = {}) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    if (!hint.isEmpty())
        box->setToolTip(hint);
    return box;
}

// setLayout() hands the layout to the group and makes the group the parent of the widgets already
// in it, so callers may fill `content` first and need not delete anything.
QGroupBox* groupBox(const QString& title, QLayout* content) {
    auto* group = new QGroupBox(title);
    group->setLayout(content);
    content->setContentsMargins(8, 4, 8, 6);
    content->setSpacing(3);
    return group;
}

// Passing the page to the constructor installs the layout on it, so whatever is added later
// becomes a child of the page.
QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    return layout;
}

} // namespace

// CustomizeWindowHint switches off the default title bar hints, so the frame has just the parts
// listed here: title, system menu and close button.
TForm10::TForm10(QWidget* parent, tarnwick::SettingsFileLocation location)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_location(std::move(location)) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(tr("Configure"));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Each create function also fills the member pointers of its page. A page left out here would
    // leave null pointers that values() follows.
    PageControl1->addTab(createZipPage(), tr("Zip"));
    PageControl1->addTab(createUnzipPage(), tr("Unzip"));
    PageControl1->addTab(createAdvancedPage(), tr("Advanced"));

    Button1 = new QPushButton(tr("OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button4 = new QPushButton(tr("Cancel"));
    Button4->setObjectName(QStringLiteral("Button4"));
    connect(Button1, &QPushButton::clicked, this, &TForm10::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TForm10::Button4Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    // The dialog keeps its size; it only grows where the platform's font would not fit it.
    setFixedSize(QSize(kClientWidth, kClientHeight).expandedTo(sizeHint()));
}

TForm10::~TForm10() = default;

// Sets the starting states of the "Zip" controls. They repeat the defaults of SettingsValues,
// which configuredSettings() uses when there is no dialog, so change both together.
QWidget* TForm10::createZipPage() {
    auto* page = new QWidget;
    auto* layout = pageLayout(page);

    CheckBox4 =
        checkBox("CheckBox4", tr("Zip opened files"), true, tr("Try zip files opened by another program"));
    CheckBox3 = checkBox("CheckBox3", tr("Usetempfile"), true, useTempFileHint());
    CheckBox2 = checkBox("CheckBox2", tr("StorePath"), true, tr("Store files with full path"));
    auto* advanced = new QGridLayout;
    advanced->addWidget(
        new QLabel(tr("Advanced swich to optimize compression\nin excelent archive software.")), 0, 0, 1, 2);
    advanced->addWidget(CheckBox4, 1, 0);
    advanced->addWidget(CheckBox3, 1, 1);
    advanced->addWidget(CheckBox2, 2, 0);
    layout->addWidget(groupBox(tr(" Advanced "), advanced));

    CheckBox28 = checkBox("CheckBox28", tr("Store NT Attributes"), true,
                          tr("Store/Retrieve the Windows NT file security information header."));
    CheckBox1 = checkBox("CheckBox1", tr("Store Unicode Attributes"), false);
    CheckBox15 = checkBox("CheckBox15", tr("File Time Stamp"), false);
    CheckBox16 = checkBox("CheckBox16", tr("Extra File Stamp"), false);
    auto* attributes = new QGridLayout;
    attributes->addWidget(new QLabel(tr("When files are Zipped to archive, archive store "
                                        "additional\natributes. You can select attribute to store it.")),
                          0, 0, 1, 2);
    attributes->addWidget(CheckBox28, 1, 0);
    attributes->addWidget(CheckBox1, 1, 1);
    attributes->addWidget(CheckBox15, 2, 0);
    attributes->addWidget(CheckBox16, 2, 1);
    layout->addWidget(groupBox(tr("Store Attribute"), attributes));

    TrackBar1 = new QSlider(Qt::Horizontal);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The range does the clamping for setValues(): a method of 12 ends up as 8, and -1 as 0.
    TrackBar1->setRange(tarnwick::kMethodMin, tarnwick::kMethodMax);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);
    // The default page step of 10 would cross the whole range of 0 to 8 with one click beside the
    // handle.
    TrackBar1->setPageStep(1);
    // Position 0 is the left end, "Max". configuredSettings() turns positions into levels by
    // subtracting from 8, so 0 gives level 8 and 3 gives level 5.
    TrackBar1->setValue(0);
    auto* method = new QVBoxLayout;
    method->addWidget(new QLabel(tr("Compression method is variable to point on compression \nalgorimus. Max "
                                    "is best, store only store uncompressed file.")));
    method->addWidget(TrackBar1);
    method->addWidget(
        new QLabel(tr("Max                  Normal                  UltraFast                 Store")));
    layout->addWidget(groupBox(tr("Method"), method));
    layout->addStretch();
    return page;
}

// Box 6 stands above box 7 here, while the settings file has them the other way round. Both are
// matched by field name, so moving a box on the page does not touch the file.
QWidget* TForm10::createUnzipPage() {
    auto* page = new QWidget;
    auto* layout = pageLayout(page);

    CheckBox5 = checkBox("CheckBox5", tr("Skip if Existing"), false);
    CheckBox6 = checkBox("CheckBox6", tr("Skip if not existing"), false);
    CheckBox7 = checkBox("CheckBox7", tr("Skip if Older Date"), false);
    CheckBox8 = checkBox("CheckBox8", tr("Skip if Older Version"), false);
    auto* action = new QVBoxLayout;
    action->addWidget(new QLabel(
        tr("This is parameters to specify how program answer,\nwhen detect file in target path.")));
    action->addWidget(CheckBox5);
    action->addWidget(CheckBox6);
    action->addWidget(CheckBox7);
    action->addWidget(CheckBox8);
    layout->addWidget(groupBox(tr(" In Action "), action));

    // Filled at start-up with this run's private temporary folder; until then it names none, so
    // nothing is ever put in a shared folder by mistake.
    Edit6 = new QLineEdit;
    Edit6->setObjectName(QStringLiteral("Edit6"));
    // Read-only stops typing only; setTemporaryFolder() and setValues() still change the text.
    Edit6->setReadOnly(true);
    Edit6->setToolTip(tr("System temporary folder. Only for information."));
    auto* temporary = new QVBoxLayout;
    temporary->addWidget(Edit6);
    layout->addWidget(groupBox(tr("Temporary folder"), temporary));
    layout->addStretch();
    return page;
}

// CheckBox9 has no field in SettingsValues, so its state is not written to the settings file and
// each run starts with it checked.
QWidget* TForm10::createAdvancedPage() {
    auto* page = new QWidget;
    auto* layout = pageLayout(page);
    CheckBox9 =
        checkBox("CheckBox9", tr("Automatic detect output media like a CDRW,ZIP, JAZZ or FDD."), true);
    auto* splitting = new QVBoxLayout;
    splitting->addWidget(CheckBox9);
    layout->addWidget(groupBox(tr("Splitting Archive"), splitting));
    layout->addStretch();
    return page;
}

// The text is kept as given, with no slash added, so the caller must supply the final "/" itself.
void TForm10::setTemporaryFolder(const QString& folder) {
    Edit6->setText(folder);
}

QString TForm10::temporaryFolder() const {
    return Edit6->text();
}

// Starts from the present states, so whatever the file does not set comes back unchanged through
// setValues(), the temporary folder included. For a file of three lines "1", the first three boxes
// become checked, the next four unchecked, and the slider and skip boxes stay as they were.
tarnwick::SettingsReadResult TForm10::loadSettingsFile() {
    SettingsValues current = values();
    const auto result = tarnwick::readSettingsFile(m_location.readPath(), current);
    setValues(current);
    return result;
}

// Reads all controls afresh at each call, so the result is a snapshot that later clicks do not
// alter.
SettingsValues TForm10::values() const {
    SettingsValues v;
    v.zipOpenedFiles = CheckBox4->isChecked();
    v.useTempFile = CheckBox3->isChecked();
    v.storePath = CheckBox2->isChecked();
    v.storeNtAttributes = CheckBox28->isChecked();
    v.storeUnicodeAttributes = CheckBox1->isChecked();
    v.fileTimeStamp = CheckBox15->isChecked();
    v.extraFileStamp = CheckBox16->isChecked();
    v.method = TrackBar1->value();
    v.skipIfExisting = CheckBox5->isChecked();
    v.skipIfOlderDate = CheckBox7->isChecked();
    v.skipIfNotExisting = CheckBox6->isChecked();
    v.skipIfOlderVersion = CheckBox8->isChecked();
    v.temporaryFolder = Edit6->text();
    return v;
}

// Overwrites every control it covers. Start from values() when changing one setting: a newly made
// SettingsValues would also empty the temporary folder field.
void TForm10::setValues(const SettingsValues& v) {
    CheckBox4->setChecked(v.zipOpenedFiles);
    CheckBox3->setChecked(v.useTempFile);
    CheckBox2->setChecked(v.storePath);
    CheckBox28->setChecked(v.storeNtAttributes);
    CheckBox1->setChecked(v.storeUnicodeAttributes);
    CheckBox15->setChecked(v.fileTimeStamp);
    CheckBox16->setChecked(v.extraFileStamp);
    TrackBar1->setValue(v.method);
    CheckBox5->setChecked(v.skipIfExisting);
    CheckBox7->setChecked(v.skipIfOlderDate);
    CheckBox6->setChecked(v.skipIfNotExisting);
    CheckBox8->setChecked(v.skipIfOlderVersion);
    Edit6->setText(v.temporaryFolder);
}

void TForm10::Button1Click() {
    // Asked for once and kept, because writePath() tries to create a file each time and the
    // message below must name the path that was really used.
    const QString path = m_location.writePath();
    QString reason;
    if (!tarnwick::writeSettingsFile(path, values(), &reason)) {
        // The settings stay in force for this run; the previous file is untouched.
        const QString where =
            path.isEmpty() ? QString() : tr(" to \"%1\"").arg(QDir::toNativeSeparators(path));
        // Shown before accept(), while the dialog is still open. Both texts go into one arg()
        // call, so a "%2" inside a folder name is not taken for a placeholder.
        tarnwick::prompts().error(
            tr("The settings could not be saved%1.\n%2\nThey stay in force until the program ends.")
                .arg(where, reason));
    }
    // Reached after a failed write as well, so an unwritable folder cannot keep the user in the
    // dialog.
    accept();
}

// Escape and the close box reach reject() through QDialog without passing here, so work that every
// cancel needs belongs in reject().
void TForm10::Button4Click() {
    reject();
}

// Centres the window each time it is shown, so a place the user dragged it to is not kept.
// frameGeometry() counts the title bar and borders: a frame of 400 by 420 in a free area of 1920
// by 1040 at the origin goes to (760, 310). Without a primary screen the window stays where Qt put
// it.
void TForm10::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), frameGeometry().size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
