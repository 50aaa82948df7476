/*
 * Builds a three-page dialog whose widgets are themselves the store of the settings. The
 * constructor lets the page functions create the controls in their starting states, then adds the
 * buttons and fixes the size. values() and setValues() translate between the controls and a
 * SettingsValues, and both loading and saving go through them. Loading lays the file over the
 * current states, OK writes those states out, and Cancel merely closes, with no rollback.
 */
#include "settings/configuredialog.h"

#include "platform/prompts.h"

#include <QCheckBox>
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

// The smallest size of the dialog; the constructor enlarges it when the layout's size hint is
// wider or taller.
constexpr int kClientWidth = 387;
constexpr int kClientHeight = 376;

// Each entry becomes one line of the tool tip, as the list is joined with line breaks.
QString useTempFileHint() {
    return QStringList{
        QStringLiteral("A temporary file is useful in order to help keep the zip file currently "),
        QStringLiteral("being written to in a consistent state in the event that the current "),
        QStringLiteral("operation fails, is abnormally aborted, or a system crash occurs."),
        QStringLiteral("A temporary file is also useful when writing to zip files located on "),
        QStringLiteral("write-once media (CD-WORM) or across a network because the"),
        QStringLiteral("zip file is created in the temporary file (usually on a local drive) and"),
        QStringLiteral("written to the destination drive or network location only when the "),
        QStringLiteral("zipping operation is complete. A temporary file also speeds up the"),
        QStringLiteral("zipping operation when creating spanned zip files."),
    }
        .join(QLatin1Char('\n'));
}

// The box is created without a parent; it gets one, and with it an owner, when the layout holding
// it is installed on a widget. An empty hint leaves the box without a tool tip.
QCheckBox* checkBox(const char* name, const QString& caption, bool checked, const QString& hint = {}) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    if (!hint.isEmpty())
        box->setToolTip(hint);
    return box;
}

// setLayout() hands the layout to the group and makes the widgets already in it children of the
// group, so callers fill the layout first and need not delete anything.
QGroupBox* groupBox(const QString& title, QLayout* content) {
    auto* group = new QGroupBox(title);
    group->setLayout(content);
    content->setContentsMargins(8, 4, 8, 6);
    content->setSpacing(3);
    return group;
}

QLabel* twoLineLabel(const QString& first, const QString& second) {
    return new QLabel(first + QLatin1Char('\n') + second);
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

// CustomizeWindowHint turns off the default window decorations, so only those listed here are
// asked for: title, system menu and close button, with no minimize or maximize button.
TForm10::TForm10(QWidget* parent, tarnwick::SettingsFileLocation location)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_location(std::move(location)) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Configure"));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The page functions also assign the control pointers, so values(), setValues() and the
    // temporary folder methods can be used only once these calls are done.
    PageControl1->addTab(createZipPage(), QStringLiteral("Zip"));
    PageControl1->addTab(createUnzipPage(), QStringLiteral("Unzip"));
    PageControl1->addTab(createAdvancedPage(), QStringLiteral("Advanced"));

    Button1 = new QPushButton(QStringLiteral("OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button4 = new QPushButton(QStringLiteral("Cancel"));
    Button4->setObjectName(QStringLiteral("Button4"));
    connect(Button1, &QPushButton::clicked, this, &TForm10::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TForm10::Button4Click);

    auto* buttons = new QHBoxLayout;
    // The stretch takes up the spare width and keeps both buttons at the right edge.
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button4);

    // Installing the layout on the dialog gives the tab widget and the buttons, created without a
    // parent, their owner.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    // The dialog keeps its size; it only grows where the platform's font would not fit it.
    setFixedSize(QSize(kClientWidth, kClientHeight).expandedTo(sizeHint()));
}

// Nothing is deleted by hand: the controls are children of the dialog and Qt destroys them with
// it.
TForm10::~TForm10() = default;

QWidget* TForm10::createZipPage() {
    auto* page = new QWidget;
    auto* layout = pageLayout(page);

    CheckBox4 = checkBox("CheckBox4", QStringLiteral("Zip opened files"), true,
                         QStringLiteral("Try zip files opened by another program"));
    CheckBox3 = checkBox("CheckBox3", QStringLiteral("Usetempfile"), true, useTempFileHint());
    CheckBox2 = checkBox("CheckBox2", QStringLiteral("StorePath"), true,
                         QStringLiteral("Store files with full path"));
    auto* advanced = new QGridLayout;
    // The last four numbers are row, column, row span and column span, so the text runs across
    // both columns of boxes.
    advanced->addWidget(twoLineLabel(QStringLiteral("Advanced swich to optimize compression"),
                                     QStringLiteral("in excelent archive software.")),
                        0, 0, 1, 2);
    advanced->addWidget(CheckBox4, 1, 0);
    advanced->addWidget(CheckBox3, 1, 1);
    advanced->addWidget(CheckBox2, 2, 0);
    layout->addWidget(groupBox(QStringLiteral(" Advanced "), advanced));

    CheckBox28 = checkBox("CheckBox28", QStringLiteral("Store NT Attributes"), true,
                          QStringLiteral("Store/Retrieve the Windows NT file security information header."));
    CheckBox1 = checkBox("CheckBox1", QStringLiteral("Store Unicode Attributes"), false);
    CheckBox15 = checkBox("CheckBox15", QStringLiteral("File Time Stamp"), false);
    CheckBox16 = checkBox("CheckBox16", QStringLiteral("Extra File Stamp"), false);
    auto* attributes = new QGridLayout;
    attributes->addWidget(
        twoLineLabel(QStringLiteral("When files are Zipped to archive, archive store additional"),
                     QStringLiteral("atributes. You can select attribute to store it.")),
        0, 0, 1, 2);
    attributes->addWidget(CheckBox28, 1, 0);
    attributes->addWidget(CheckBox1, 1, 1);
    attributes->addWidget(CheckBox15, 2, 0);
    attributes->addWidget(CheckBox16, 2, 1);
    layout->addWidget(groupBox(QStringLiteral("Store Attribute"), attributes));

    TrackBar1 = new QSlider(Qt::Horizontal);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The range also guards later setValue() calls, which are clamped to it, so a method number
    // read from a file cannot leave the scale.
    TrackBar1->setRange(tarnwick::kMethodMin, tarnwick::kMethodMax);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);
    // The default page step of 10 is larger than the whole scale of 0 to 8, so one click beside
    // the handle would jump to its end.
    TrackBar1->setPageStep(1);
    TrackBar1->setValue(0);
    auto* method = new QVBoxLayout;
    method->addWidget(
        twoLineLabel(QStringLiteral("Compression method is variable to point on compression "),
                     QStringLiteral("algorimus. Max is best, store only store uncompressed file.")));
    method->addWidget(TrackBar1);
    // A single label serves as the scale, its words spaced by hand to sit roughly under the slider
    // positions; a change of font or width shifts them.
    method->addWidget(new QLabel(
        QStringLiteral("Max                  Normal                  UltraFast                 Store")));
    layout->addWidget(groupBox(QStringLiteral("Method"), method));
    layout->addStretch();
    return page;
}

QWidget* TForm10::createUnzipPage() {
    auto* page = new QWidget;
    auto* layout = pageLayout(page);

    // The four boxes are independent: no button group ties them together, so several may be
    // checked at once.
    CheckBox5 = checkBox("CheckBox5", QStringLiteral("Skip if Existing"), false);
    CheckBox6 = checkBox("CheckBox6", QStringLiteral("Skip if not existing"), false);
    CheckBox7 = checkBox("CheckBox7", QStringLiteral("Skip if Older Date"), false);
    CheckBox8 = checkBox("CheckBox8", QStringLiteral("Skip if Older Version"), false);
    auto* action = new QVBoxLayout;
    action->addWidget(twoLineLabel(QStringLiteral("This is parameters to specify how program answer,"),
                                   QStringLiteral("when detect file in target path.")));
    action->addWidget(CheckBox5);
    action->addWidget(CheckBox6);
    action->addWidget(CheckBox7);
    action->addWidget(CheckBox8);
    layout->addWidget(groupBox(QStringLiteral(" In Action "), action));

    // Filled at start-up with this run's private temporary folder; until then it names none, so
    // nothing is ever put in a shared folder by mistake.
    Edit6 = new QLineEdit;
    Edit6->setObjectName(QStringLiteral("Edit6"));
    // Read-only stops typing but not setText(), which is how the folder gets in here.
    Edit6->setReadOnly(true);
    Edit6->setToolTip(QStringLiteral("System temporary folder. Only for information."));
    auto* temporary = new QVBoxLayout;
    temporary->addWidget(Edit6);
    layout->addWidget(groupBox(QStringLiteral("Temporary folder"), temporary));
    layout->addStretch();
    return page;
}

QWidget* TForm10::createAdvancedPage() {
    auto* page = new QWidget;
    auto* layout = pageLayout(page);
    // values() and setValues() leave this box out, so its state is neither saved nor loaded and it
    // starts checked in each run.
    CheckBox9 = checkBox("CheckBox9",
                         QStringLiteral("Automatic detect output media like a CDRW,ZIP, JAZZ or FDD."), true);
    auto* splitting = new QVBoxLayout;
    splitting->addWidget(CheckBox9);
    layout->addWidget(groupBox(QStringLiteral("Splitting Archive"), splitting));
    layout->addStretch();
    return page;
}

void TForm10::setTemporaryFolder(const QString& folder) {
    Edit6->setText(folder);
}

QString TForm10::temporaryFolder() const {
    return Edit6->text();
}

// Must run after the folder has been set, because the current states, folder included, are the
// starting point that the file is read over.
tarnwick::SettingsReadResult TForm10::loadSettingsFile() {
    // Seeding with the current states means that a setting the reader does not reach keeps its
    // present value instead of a default.
    SettingsValues current = values();
    const auto result = tarnwick::readSettingsFile(m_location.readPath(), current);
    // Applied whatever the result says, so the part of a short file that was read still takes
    // effect; the caller learns of the outcome only from the return value.
    setValues(current);
    return result;
}

// Together with setValues() this is the one mapping between controls and settings. The numbers in
// the control names follow no order, so a new setting has to be added to both methods with the
// same control, or it will be lost on saving or loading.
SettingsValues TForm10::values() const {
    SettingsValues v;
    v.zipOpenedFiles = CheckBox4->isChecked();
    v.useTempFile = CheckBox3->isChecked();
    v.storePath = CheckBox2->isChecked();
    v.storeNtAttributes = CheckBox28->isChecked();
    v.storeUnicodeAttributes = CheckBox1->isChecked();
    v.fileTimeStamp = CheckBox15->isChecked();
    v.extraFileStamp = CheckBox16->isChecked();
    // This is the slider position, where 0 is the strongest method, not the engine's compression
    // level, which runs the other way.
    v.method = TrackBar1->value();
    v.skipIfExisting = CheckBox5->isChecked();
    v.skipIfOlderDate = CheckBox7->isChecked();
    v.skipIfNotExisting = CheckBox6->isChecked();
    v.skipIfOlderVersion = CheckBox8->isChecked();
    v.temporaryFolder = Edit6->text();
    return v;
}

void TForm10::setValues(const SettingsValues& v) {
    CheckBox4->setChecked(v.zipOpenedFiles);
    CheckBox3->setChecked(v.useTempFile);
    CheckBox2->setChecked(v.storePath);
    CheckBox28->setChecked(v.storeNtAttributes);
    CheckBox1->setChecked(v.storeUnicodeAttributes);
    CheckBox15->setChecked(v.fileTimeStamp);
    CheckBox16->setChecked(v.extraFileStamp);
    // An out-of-range method is clamped by the slider: 12 becomes 8, and values() then returns 8,
    // not the number passed in.
    TrackBar1->setValue(v.method);
    CheckBox5->setChecked(v.skipIfExisting);
    CheckBox7->setChecked(v.skipIfOlderDate);
    CheckBox6->setChecked(v.skipIfNotExisting);
    CheckBox8->setChecked(v.skipIfOlderVersion);
    Edit6->setText(v.temporaryFolder);
}

// Takes the states straight from the controls at the moment of the click. Success and failure both
// end in accept(), so the dialog closes either way and a failed save is made known only by the
// error box.
void TForm10::Button1Click() {
    const QString path = m_location.writePath();
    QString reason;
    if (!tarnwick::writeSettingsFile(path, values(), &reason)) {
        // The settings stay in force for this run; the previous file is untouched.
        const QString where =
            path.isEmpty() ? QString() : QStringLiteral(" to \"%1\"").arg(QDir::toNativeSeparators(path));
        // Both texts go into a single arg() call, which replaces the markers in one pass; with two
        // chained calls, a "%2" inside the path would be taken for a marker. Without a path the
        // first marker simply vanishes and the sentence reads "could not be saved."
        tarnwick::prompts().error(
            QStringLiteral(
                "The settings could not be saved%1.\n%2\nThey stay in force until the program ends.")
                .arg(where, reason));
    }
    accept();
}

// Hides the dialog without touching the controls. Since they are the settings in force, restoring
// the earlier states would need a copy taken when the dialog opens.
void TForm10::Button4Click() {
    reject();
}

// Centers the dialog whenever it is shown, so a position the user dragged it to is not kept for
// the next time. Without a primary screen it stays where Qt put it.
void TForm10::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame size includes the title bar, and move() on a window places the frame's corner,
        // so the two match. With 1920 by 1040 available from the origin and a frame of 400 by 420,
        // the corner lands at 760, 310.
        QRect frame(QPoint(0, 0), frameGeometry().size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
