/*
 * Parses integers digit by digit into a 64-bit value, with bad characters and range errors all
 * leaving through one throw. The exception keeps its message twice, as UTF-8 for what() and as a
 * QString for message().
 */
#include "platform/errors.h"

#include <limits>

#include <QCoreApplication>

namespace tarnwick {

Exception::Exception(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

int StrToInt(const QString& text) {
    QStringView s(text);
    while (!s.isEmpty() && (s.front() == QLatin1Char(' ') || s.front() == QLatin1Char('\t')))
        s = s.mid(1);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-'))) {
        negative = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    bool ok = !s.isEmpty();
    qint64 value = 0;
    for (QChar c : s) {
        const int digit = c.isDigit() ? c.digitValue()
                          : (base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        // isDigit() also accepts digits of other scripts, so the ASCII limit is needed to refuse
        // them.
        if (digit < 0 || digit >= base || c.unicode() > 127) {
            ok = false;
            break;
        }
        value = value * base + digit;
        // Lets 2147483648 through, since a minus makes it the smallest int; stopping here keeps
        // long input from overflowing 64 bits.
        if (value > qint64(std::numeric_limits<int>::max()) + 1) {
            ok = false;
            break;
        }
    }
    if (negative)
        value = -value;
    // Hexadecimal meets the same range: "$FFFFFFFF" is an error, not -1.
    if (!ok || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw ConvertError(
            QCoreApplication::translate("Errors", "'%1' is not a valid integer value").arg(text));
    return int(value);
}

} // namespace tarnwick
