#include "zip/listformats.h"
#include "zip/sortrule.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

using tarnwick::SortKey;

namespace {
int cmp(const QString& a, const QString& b) {
    return SortKey::compare(SortKey(a), SortKey(b));
}
QString timeText(int h, int m, int s) {
    return QLocale().toString(QTime(h, m, s), tarnwick::listTimeFormat());
}
QString dateText(int y, int mo, int d) {
    return QLocale().toString(QDate(y, mo, d), tarnwick::listDateFormat());
}
} // namespace

TEST(SortRule, MomentsNumbersThenText) {
    // Numbers numerically, not by their letters.
    EXPECT_LT(cmp("500", "1000"), 0);
    EXPECT_GT(cmp("20", "3"), 0);
    EXPECT_EQ(cmp("42", "42"), 0);
    // Up to the first blank; group separators are ignored.
    EXPECT_LT(cmp("9 Kb", "10 Kb"), 0);
    EXPECT_LT(
        cmp(QStringLiteral("999"), QStringLiteral("1") + QLocale().groupSeparator() + QStringLiteral("000")),
        0);
    // Times and dates chronologically in the list's own formats.
    EXPECT_LT(cmp(timeText(9, 5, 0), timeText(14, 3, 22)), 0);
    EXPECT_GT(cmp(dateText(2021, 1, 2), dateText(2020, 12, 31)), 0);
    // Otherwise text by the locale, letter case counting.
    EXPECT_LT(cmp("apple", "banana"), 0);
    EXPECT_NE(cmp("Readme", "readme"), 0);
    // A number and a word compare as text.
    EXPECT_NE(cmp("12", "abc"), 0);
}
