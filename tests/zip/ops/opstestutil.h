#pragma once

#include "zip/engine/settings.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <ostream>

// Readable strings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tarnwick::test {

// Restores the process's current folder when the test ends (the dialogs move it).
class CurrentFolderGuard {
public:
    CurrentFolderGuard() : m_saved(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

// Captions of the list's rows, top to bottom.
inline QStringList captions(const QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

inline QTreeWidgetItem* row(const QTreeWidget* list, const QString& caption) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == caption)
            return list->topLevelItem(i);
    return nullptr;
}

// Selects exactly the rows named.
inline void selectOnly(QTreeWidget* list, const QStringList& names) {
    list->clearSelection();
    for (const QString& name : names)
        if (QTreeWidgetItem* item = row(list, name))
            item->setSelected(true);
}

// The rows named, in the list's order, as paths below `folder` ("/" + name + `suffix` for each).
inline QStringList inListOrder(const QTreeWidget* list, const QString& folder, const QStringList& names) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (names.contains(list->topLevelItem(i)->text(0)))
            out << folder + QLatin1Char('/') + list->topLevelItem(i)->text(0);
    return out;
}

// The engine's queued names, one per line.
inline QStringList queued(const QString& list) {
    return list.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// How a name queued with QueueFileExact stands in that list.
inline QString exactly(const QString& name) {
    return engine::exactItem(name);
}
inline QStringList exactly(const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        out << engine::exactItem(name);
    return out;
}

} // namespace tarnwick::test
