/*
 * Builds the bar from two labels in a row and paints the background behind them. The labels
 * themselves hold the caption texts, so the getters and setters pass straight through and there is
 * no second copy to keep in step. Fonts, colours and layout are set once in the constructor.
 */
#include "widgets/outheader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tarnwick {

namespace {
QFont headerFont(int points, bool bold) {
    QFont font(QStringLiteral("Verdana"), points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
} // namespace

OutHeader::OutHeader(QWidget* parent) : QWidget(parent), m_left(new QLabel(this)), m_right(new QLabel(this)) {
    setFixedHeight(21);
    m_left->setFont(headerFont(9, false));
    m_right->setFont(headerFont(10, true));
    for (QLabel* label : {m_left, m_right}) {
        // A copy of the label's palette is changed and set back, which keeps its other colours.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }
    // A long folder path must not push the summary out of sight.
    m_left->setMinimumWidth(0);
    // Ignored keeps the text's width out of the layout's reckoning; the stretch of 1 below then
    // gives this label whatever room the right caption leaves.
    m_left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(m_left, 1);
    layout->addWidget(m_right, 0);
}

QString OutHeader::caption() const {
    return m_left->text();
}
void OutHeader::setCaption(const QString& text) {
    m_left->setText(text);
}
QString OutHeader::rightCaption() const {
    return m_right->text();
}
void OutHeader::setRightCaption(const QString& text) {
    m_right->setText(text);
}

void OutHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
}

} // namespace tarnwick
