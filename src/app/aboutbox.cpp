#include "app/aboutbox.h"

#include "app/homepage.h"
#include "platform/version.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(313, 111);
    QFont arial(QStringLiteral("Arial"), 9);
    arial.setStyleHint(QFont::SansSerif);

    Label1 = new QLabel(QString::fromLatin1(tarnwick::kApplicationTitle) + QLatin1Char(' '), this);
    Label1->setFont(arial);
    QPalette purple = Label1->palette();
    purple.setColor(QPalette::WindowText, QColor(64, 0, 128));
    Label1->setPalette(purple);
    Label1->setGeometry(16, 12, 280, 18);

    Label2 = new QLabel(QStringLiteral("Archive compression utility for ZIP and RAR archives"), this);
    Label2->setFont(arial);
    Label2->setGeometry(16, 34, 290, 18);

    Label3 = new QLabel(tarnwick::homePageAddress(), this);
    Label3->setFont(arial);
    Label3->setGeometry(16, 56, 200, 18);
    Label3->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    Button1->setGeometry(228, 76, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm5::showEvent(QShowEvent* event) {
    Label3->setText(tarnwick::homePageAddress());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), frameGeometry().size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
