#include "zip/ops/archiveinfodialog.h"

#include "platform/guarded.h"
#include "widgets/rarbar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace tarnwick;

namespace {

// The rows: captions at x = 82, values at x = 138, 16 pixels apart from y = 18.
constexpr int kCaptionX = 82;
constexpr int kValueX = 138;
constexpr int kFirstRowY = 18;
constexpr int kRowStep = 16;
constexpr int kRowHeight = kRowStep;

QLabel* rowLabel(QWidget* parent, const QString& text, int x, int row, int width) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, kFirstRowY + row * kRowStep, width, kRowHeight);
    return label;
}

} // namespace

TForm12::TForm12(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(tr("Archive information"));
    // A fixed dialog without border icons: the title bar has no close box, "Ok" closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(266, 144);
    // The rows are laid out for a small font: 16 pixels apart, the captions 56 pixels wide.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    RarBar1 = new TRarBar(this);
    RarBar1->setObjectName(QStringLiteral("RarBar1"));
    RarBar1->setGeometry(18, 4, 57, 127);
    RarBar1->setColorScheme(TRBColorScheme::rcPurpleBlue);
    RarBar1->setX(0);
    RarBar1->setY(5);
    RarBar1->setMin(0);
    RarBar1->setMax(100);
    RarBar1->setShowPercentage(true);

    const int captionWidth = kValueX - kCaptionX;
    const int valueWidth = width() - kValueX - 6;
    Label1 = rowLabel(this, tr("Filename:"), kCaptionX, 0, captionWidth);
    Label2 = rowLabel(this, tr("Size:"), kCaptionX, 1, captionWidth);
    Label3 = rowLabel(this, tr("Packed:"), kCaptionX, 2, captionWidth);
    Label4 = rowLabel(this, tr("Contains:"), kCaptionX, 3, captionWidth);
    Label5 = rowLabel(this, tr("Ratio:"), kCaptionX, 4, captionWidth);
    Label6 = rowLabel(this, tr("Splitted:"), kCaptionX, 5, captionWidth);
    Label7 = rowLabel(this, QString(), kValueX, 0, valueWidth);
    Label8 = rowLabel(this, QString(), kValueX, 1, valueWidth);
    Label9 = rowLabel(this, QString(), kValueX, 2, valueWidth);
    Label10 = rowLabel(this, QString(), kValueX, 3, valueWidth);
    Label11 = rowLabel(this, QString(), kValueX, 4, valueWidth);
    Label12 = rowLabel(this, QString(), kValueX, 5, valueWidth);
    // The compressed size stands out in dark blue.
    QPalette packed = Label9->palette();
    packed.setColor(QPalette::WindowText, QColor(0, 47, 94));
    Label9->setPalette(packed);

    Button1 = new QPushButton(tr("Ok"), this);
    Button1->setDefault(true);
    Button1->setGeometry(176, 114, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });
}

void TForm12::showFigures(const QString& fileName, const ArchiveFigures& figures) {
    // Numbers in decimal without grouping; the sizes are 64-bit, archives beyond 4 GiB included.
    Label12->setText(figures.spanned ? tr("Yes") : tr("No"));
    Label7->setText(fileName);
    Label10->setText(QString::number(figures.files));
    Label9->setText(QString::number(figures.compressedSize) + tr(" bytes"));
    Label8->setText(QString::number(figures.uncompressedSize) + tr(" bytes"));
    Label11->setText(QString::number(figures.ratio) + QStringLiteral(" %"));
    RarBar1->setProgress(figures.ratio);
}

void TForm12::Button1Click() {
    accept();
}

void TForm12::showEvent(QShowEvent* event) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), frameGeometry().size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
