#pragma once

#include <QWidget>

class QLabel;

namespace tarnwick {

// A thin header bar: a caption on the left and a second, bold caption on the right, white on the
// palette's shadow colour.
class OutHeader : public QWidget {
    Q_OBJECT
public:
    explicit OutHeader(QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& text);
    QString rightCaption() const;
    void setRightCaption(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_left;
    QLabel* m_right;
};

} // namespace tarnwick
