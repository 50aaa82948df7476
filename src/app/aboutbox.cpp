#include "app/aboutbox.h"

#include "app/homepage.h"
#include "platform/version.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The box's own size; it grows where the fonts of the system need more room for its texts.
const QSize kBoxSize(313, 111);
} // namespace

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(tr("About"));
    QFont arial(QStringLiteral("Arial"), 9);
    arial.setStyleHint(QFont::SansSerif);

    Label1 = new QLabel(QString::fromLatin1(tarnwick::kApplicationTitle) + QLatin1Char(' '), this);
    Label1->setFont(arial);
    QPalette purple = Label1->palette();
    purple.setColor(QPalette::WindowText, QColor(64, 0, 128));
    Label1->setPalette(purple);

    Label2 = new QLabel(tr("Archive compression utility for ZIP and RAR archives"), this);
    Label2->setFont(arial);

    Label3 = new QLabel(tarnwick::homePageAddress(), this);
    Label3->setFont(arial);
    Label3->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Button1 = new QPushButton(tr("OK"), this);
    Button1->setDefault(true);
    Button1->setMinimumSize(75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    // Laid out rather than placed, so that every label is as wide as its text in any font and at
    // any scale: a label never cuts its text short.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 10, 10);
    column->setSpacing(4);
    column->addWidget(Label1);
    column->addWidget(Label2);
    column->addWidget(Label3);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    column->addLayout(buttons);
    fitToTexts();
}

void TForm5::fitToTexts() {
    layout()->activate();
    setFixedSize(layout()->sizeHint().expandedTo(kBoxSize));
}

void TForm5::showEvent(QShowEvent* event) {
    Label3->setText(tarnwick::homePageAddress());
    fitToTexts();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), frameGeometry().size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
