#pragma once

// The "Renaming..." window: a small notice shown, without being modal, while an entry of the open
// archive gets its new name.

#include <QDialog>

class QLabel;

class TForm8 : public QDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr; // "Please wait, renaming file in archive..."

protected:
    void showEvent(QShowEvent* event) override;
};
