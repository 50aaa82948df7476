/*
 * Stacks group titles in one column and shows the page of the open group between them. addGroup()
 * creates a title and a scrolling page, addButton() fills that page, and a click on a title goes
 * through openGroup() to relayout(), which rebuilds the column from m_groups and m_open. Button
 * clicks leave the bar as buttonClicked with the group's index. Groups are only ever appended, so
 * an index from addGroup() stays valid for the life of the bar.
 */
#include "widgets/outlookbar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnwick {

namespace {
const char* kTitleStyle = "QPushButton { color: black; background: palette(button); border: 1px outset "
                          "palette(mid); padding: 2px; }"
                          "QPushButton:hover { background: palette(light); }";
// Captions are white on the gradient; a button lights up under the mouse.
const char* kButtonStyle = "QToolButton { color: white; background: transparent; border: 1px solid "
                           "transparent; border-radius: 3px; padding: 3px; }"
                           "QToolButton:hover { background: rgba(255, 255, 255, 60); border-color: rgba(255, "
                           "255, 255, 140); }"
                           "QToolButton:pressed { background: rgba(0, 0, 0, 50); }";
} // namespace

OutlookBar::OutlookBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

int OutlookBar::addGroup(const QString& title) {
    Group g;
    g.title = new QPushButton(title, this);
    g.title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    g.title->setFocusPolicy(Qt::NoFocus);
    // A group whose buttons do not fit scrolls instead of making the window taller.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The viewport and the page inside it must not fill their backgrounds, or they would cover the
    // gradient that paintEvent() draws on the bar.
    scroller->viewport()->setAutoFillBackground(false);
    auto* buttons = new QWidget(scroller);
    buttons->setAutoFillBackground(false);
    scroller->setWidget(buttons);
    g.page = scroller;
    g.pageLayout = new QVBoxLayout(buttons);
    g.pageLayout->setContentsMargins(4, 6, 4, 6);
    g.pageLayout->setSpacing(4);
    // The stretch stays the last item of the page and takes up the spare height, which keeps the
    // buttons together at the top.
    g.pageLayout->addStretch(1);
    const int index = int(m_groups.size());
    // The index is captured by value before the group is appended, so it equals the position the
    // group is about to get.
    connect(g.title, &QPushButton::clicked, this, [this, index] { openGroup(index); });
    m_groups.append(g);
    // The first group added opens itself; later ones start closed.
    if (m_open < 0)
        m_open = 0;
    relayout();
    return index;
}

QToolButton* OutlookBar::addButton(int group, const QIcon& icon, const QString& caption) {
    // The group must be an index that addGroup() returned; unlike openGroup(), this does no range
    // check.
    Group& g = m_groups[group];
    auto* button = new QToolButton(static_cast<QScrollArea*>(g.page)->widget());
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QString::fromLatin1(kButtonStyle));
    // Inserts before the closing stretch: with two buttons on the page count() is 3, so the third
    // button goes to position 2, below the others.
    g.pageLayout->insertWidget(g.pageLayout->count() - 1, button);
    g.buttons.append(button);
    // The lambda adds the group's index to the signal, so a receiver need not search for the
    // button's group.
    connect(button, &QToolButton::clicked, this,
            [this, group, button] { emit buttonClicked(group, button); });
    return button;
}

void OutlookBar::openGroup(int group) {
    // An index out of range leaves the open group as it is.
    if (group < 0 || group >= m_groups.size())
        return;
    m_open = group;
    relayout();
}

QString OutlookBar::groupTitle(int group) const {
    return m_groups.value(group).title->text();
}

// An index out of range gives an empty list, because value() then returns a default Group.
QList<QToolButton*> OutlookBar::buttons(int group) const {
    return m_groups.value(group).buttons;
}

void OutlookBar::relayout() {
    // Titles of the groups above the open one, the open group's page, then the remaining titles.
    while (m_layout->count() > 0)
        m_layout->takeAt(0);
    for (int i = 0; i < m_groups.size(); ++i) {
        m_layout->addWidget(m_groups[i].title);
        if (i == m_open)
            m_layout->addWidget(m_groups[i].page, 1);
        // Closed pages are outside the layout but remain child widgets of the bar, so they have to
        // be hidden or they would still show at their last position.
        m_groups[i].page->setVisible(i == m_open);
    }
    update();
}

// The gradient spans the bar's current height and shows through wherever the pages are
// transparent.
void OutlookBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(0, 128, 128));
    gradient.setColorAt(1.0, QColor(128, 0, 128));
    painter.fillRect(rect(), gradient);
}

} // namespace tarnwick
