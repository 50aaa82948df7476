#pragma once

// Small pieces the archive dialogs share: the look of their fields and the reading of size fields.

#include "platform/errors.h"

#include <QDate>

#include <cstdint>

class QDateTimeEdit;
class QString;
class QWidget;

namespace tarnwick {

// Gives an input field the dialogs' grey background (red, green and blue all `grey`).
void setFieldColour(QWidget* field, int grey);

// A date picker with a drop-down calendar in the locale's short date format. It carries the time of
// day of the dialogs' design (21:52:57.6), which reaches the engine with the date.
QDateTimeEdit* makeDatePicker(const QDate& date);

// A size field in whole kilobytes as bytes. The field is read as a signed 32-bit number; the product
// is 64-bit, so 2,097,152 kB and more reach the engine as typed. Throws ConvertError
// "'<text>' is not a valid integer value" when the field holds no such number.
int64_t kilobytesField(const QString& text);

} // namespace tarnwick
