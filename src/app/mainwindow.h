#pragma once

#include <QMainWindow>

// The main window: the one window through which the user reaches every command.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
};
