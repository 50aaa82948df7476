#include "zip/listformats.h"

#include <QLocale>
#include <QRegularExpression>

namespace tarnwick {

QString listTimeFormat() {
    static const QString format = [] {
        QString f = QLocale().timeFormat(QLocale::LongFormat);
        // Drop the time-zone letters ("t", "tt", ...) and the blanks around them; quoted text stays.
        QString out;
        bool quoted = false;
        for (QChar c : f) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            if (!quoted && c == QLatin1Char('t'))
                continue;
            out += c;
        }
        return out.simplified();
    }();
    return format;
}

QString listDateFormat() {
    static const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    return format;
}

} // namespace tarnwick
