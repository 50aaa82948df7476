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

} // namespace tarnwick::engine
