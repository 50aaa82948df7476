#pragma once

#include <QCollatorSortKey>
#include <QString>

#include <optional>

namespace tarnwick {

// How two texts of a list column compare: chronologically when both read as a date, a time or a
// date and time of the locale's formats; otherwise numerically when both read as numbers (the text
// up to its first blank, group separators removed, the locale's decimal separator accepted);
// otherwise as text by the locale, letter case significant.
class SortKey {
public:
    SortKey() = default;
    explicit SortKey(const QString& text);

    // <0, 0 or >0.
    static int compare(const SortKey& a, const SortKey& b);

private:
    enum class Kind { Date, Time, DateTime };
    QString m_text;
    std::optional<QCollatorSortKey> m_collation; // only for texts that are neither moments nor numbers
    bool m_isMoment = false;
    Kind m_kind = Kind::DateTime;
    qint64 m_moment = 0; // milliseconds: since the epoch, or since midnight for a time
    bool m_isNumber = false;
    double m_number = 0;
};

} // namespace tarnwick
