#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the product's name, what it does and its home page, with "OK" to close it. A
// fixed-size box of 313 by 111, larger where its texts need more room in the system's fonts.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;       // "Tarnwick 1.5 "
    QLabel* Label2 = nullptr;       // what the program does
    QLabel* Label3 = nullptr;       // the home page
    QPushButton* Button1 = nullptr; // "OK"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitToTexts();
};
