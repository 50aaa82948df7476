/*
 * Builds and reads the input fields the archive dialogs have in common, each function working only
 * on what it is given.
 */
#include "zip/ops/opsfields.h"

#include <QDateTimeEdit>
#include <QLocale>
#include <QPalette>
#include <QWidget>

namespace tarnwick {

void setFieldColour(QWidget* field, int grey) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, QColor(grey, grey, grey));
    field->setPalette(palette);
    field->setAutoFillBackground(true);
}

QDateTimeEdit* makeDatePicker(const QDate& date) {
    auto* picker = new QDateTimeEdit;
    picker->setCalendarPopup(true);
    // Four-digit years: the pickers run from 1900 to 9999.
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // "dd.MM.yy" becomes "dd.MM.yyyy"; without the test, a format that already has "yyyy" would
    // have each "yy" doubled and end up with eight letters.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    picker->setDisplayFormat(format);
    picker->setDateTimeRange(QDateTime(QDate(1752, 9, 14), QTime(0, 0)),
                             QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    picker->setDateTime(QDateTime(date, QTime(21, 52, 57, 600)));
    return picker;
}

int64_t kilobytesField(const QString& text) {
    // Widened before multiplying: 2,097,152 * 1024 is 2^31, one more than a 32-bit int holds.
    return int64_t(StrToInt(text)) * 1024;
}

} // namespace tarnwick
