#include "zip/sortrule.h"

#include "zip/listformats.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>

namespace tarnwick {

namespace {

const QCollator& collator() {
    static const QCollator c = [] {
        QCollator col{QLocale()};
        col.setCaseSensitivity(Qt::CaseSensitive);
        return col;
    }();
    return c;
}

bool readNumber(const QString& text, double& value) {
    QString head = text.section(QLatin1Char(' '), 0, 0);
    const QLocale locale;
    head.remove(locale.groupSeparator());
    if (head.isEmpty())
        return false;
    bool ok = false;
    value = locale.toDouble(head, &ok);
    if (!ok)
        value = QLocale::c().toDouble(head, &ok);
    return ok;
}

// The punctuation and blanks of a text in their order. A text can only read as a date or time of a
// format when it has the same punctuation as the format (letters and digits vary), so most texts
// are told apart without the cost of parsing them.
QString punctuation(const QString& text) {
    QString out;
    for (QChar c : text)
        if (!c.isLetterOrNumber() && c != QLatin1Char('\''))
            out += c;
    return out;
}

struct FormatShapes {
    QString time, date, dateTime;
};

const FormatShapes& shapes() {
    static const FormatShapes s{punctuation(listTimeFormat()), punctuation(listDateFormat()),
                                punctuation(listDateFormat() + QLatin1Char(' ') + listTimeFormat())};
    return s;
}

} // namespace

SortKey::SortKey(const QString& text) : m_text(text) {
    const QLocale locale;
    const QString shape = punctuation(text);
    const FormatShapes& formats = shapes();
    if (shape != formats.time && shape != formats.date && shape != formats.dateTime) {
        // Not a moment: a number or a text.
    } else if (const QTime t = locale.toTime(text, listTimeFormat()); t.isValid()) {
        m_isMoment = true;
        m_kind = Kind::Time;
        m_moment = t.msecsSinceStartOfDay();
    } else if (const QDate d = locale.toDate(text, listDateFormat()); d.isValid()) {
        m_isMoment = true;
        m_kind = Kind::Date;
        m_moment = QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch();
    } else if (const QDateTime dt =
                   locale.toDateTime(text, listDateFormat() + QLatin1Char(' ') + listTimeFormat());
               dt.isValid()) {
        m_isMoment = true;
        m_kind = Kind::DateTime;
        m_moment = dt.toMSecsSinceEpoch();
    }
    if (!m_isMoment)
        m_isNumber = readNumber(text, m_number);
    if (!m_isMoment && !m_isNumber)
        m_collation = collator().sortKey(text);
}

int SortKey::compare(const SortKey& a, const SortKey& b) {
    // A time of day and a calendar date cannot be put on one scale: such a pair compares as text.
    if (a.m_isMoment && b.m_isMoment &&
        (a.m_kind == b.m_kind || (a.m_kind != Kind::Time && b.m_kind != Kind::Time)))
        return a.m_moment < b.m_moment ? -1 : a.m_moment > b.m_moment ? 1 : 0;
    if (a.m_isNumber && b.m_isNumber)
        return a.m_number < b.m_number ? -1 : a.m_number > b.m_number ? 1 : 0;
    if (a.m_collation && b.m_collation)
        return a.m_collation->compare(*b.m_collation);
    return collator().compare(a.m_text, b.m_text);
}

} // namespace tarnwick
