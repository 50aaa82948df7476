/*
 * Overwrites password text before it is released, and converts names to and from the one-per-line
 * items of a queued list. splitQueued() cuts such a list into items; exactItemName() then tells an
 * exact item by its leading NUL and undoes what exactItem() wrote.
 */
#include "zip/engine/settings.h"

#include <algorithm>

namespace tarnwick::engine {

SecretText::SecretText(const QString& text) {
    assign(text);
}

void SecretText::assign(const QString& text) {
    wipe();
    m_utf8 = text.toUtf8(); // a fresh buffer of our own
}

void SecretText::wipe() {
    if (!m_utf8.isEmpty()) {
        // data() detaches only if shared, and our buffer never is.
        std::fill(m_utf8.data(), m_utf8.data() + m_utf8.size(), '\0');
        m_utf8.clear();
    }
}

void wipeString(QString& text) {
    // Writing to a shared string would detach it and put the zeros into a fresh copy, so a shared
    // one is only let go.
    if (!text.isEmpty() && !text.isDetached())
        text = QString();
    if (!text.isEmpty())
        std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
    text.clear();
}

QStringList splitQueued(const QString& text) {
    QStringList items;
    for (const QString& line : text.split(u'\n')) {
        QString item = line;
        if (item.endsWith(u'\r'))
            item.chop(1);
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

// Escaping keeps splitQueued() from cutting the name or dropping its last carriage return: "a\nb"
// becomes NUL, a, NUL, n, b.
QString exactItem(const QString& name) {
    QString item;
    item.reserve(name.size() + 1);
    item += QChar(u'\0');
    for (QChar c : name) {
        if (c == u'\n' || c == u'\r') {
            item += QChar(u'\0');
            item += QChar(c == u'\n' ? u'n' : u'r');
        } else {
            item += c;
        }
    }
    return item;
}

bool exactItemName(const QString& item, QString& name) {
    if (item.isEmpty() || item[0] != u'\0')
        return false;
    name.clear();
    name.reserve(item.size() - 1);
    for (qsizetype i = 1; i < item.size(); ++i) {
        // A NUL at the very end has no partner and is taken as it is.
        if (item[i] == u'\0' && i + 1 < item.size()) {
            ++i;
            name += item[i] == u'n' ? QChar(u'\n') : item[i] == u'r' ? QChar(u'\r') : item[i];
        } else {
            name += item[i];
        }
    }
    return true;
}

} // namespace tarnwick::engine
