#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarnwick {

// A column of groups, one open at a time, each a vertical list of large buttons with white captions
// on a teal-to-purple gradient. Clicking a group's title opens that group.
class OutlookBar : public QWidget {
    Q_OBJECT
public:
    explicit OutlookBar(QWidget* parent = nullptr);

    int addGroup(const QString& title);
    QToolButton* addButton(int group, const QIcon& icon, const QString& caption);
    void openGroup(int group);
    int openGroupIndex() const { return m_open; }
    int groupCount() const { return int(m_groups.size()); }
    QString groupTitle(int group) const;
    QList<QToolButton*> buttons(int group) const;

signals:
    // A button of `group` was clicked.
    void buttonClicked(int group, QToolButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Group {
        QPushButton* title = nullptr;
        QWidget* page = nullptr;
        QVBoxLayout* pageLayout = nullptr;
        QList<QToolButton*> buttons;
    };
    void relayout();

    QVBoxLayout* m_layout;
    QList<Group> m_groups;
    int m_open = -1;
};

} // namespace tarnwick
