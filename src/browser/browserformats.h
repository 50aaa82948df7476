#pragma once

// The texts and rules of the browser's rows: sizes, times, attribute letters, the archive colour
// and the archive type that Enter goes by.

#include <QColor>
#include <QDateTime>
#include <QString>

namespace tarnwick {

// Bytes to whole kilobytes, rounded to the nearest, a half going to the even neighbour
// (512 -> 0, 1536 -> 2, 2560 -> 2).
qint64 roundedKilobytes(qint64 bytes);

// The "Size" text of a file row: "12 Kb".
QString kilobyteText(qint64 bytes);

// The "Time" text: "5.3.2001 9:07" (day, month and hour without leading zeros, four-digit year,
// two-digit minutes, 24-hour clock), with the locale's time separator in place of ":".
QString browserTimeText(const QDateTime& lastWrite);

// The separator between hours and minutes in the locale's short time format; ":" when it has none.
QString timeSeparator();

// "R", "H", "S", "A" in this order, each only when its bit (paths.h FileAttributeBit) is set.
QString AttributeLetters(unsigned attributes);

// The status-bar summary of a folder list: " 3 Folders and 12 kB in files ".
QString folderSummaryText(qint64 folders, qint64 kilobytes);

// The font colour of archive rows (red 0, green 64, blue 128).
QColor archiveRowColour();

// True when a caption's extension behind its last point, upper-cased, is ".ZIP" or ".RAR".
bool hasArchiveColour(const QString& caption);

// What Enter takes for a file's archive type: the part behind the first point, looked for among all
// characters but the last; empty without one. "data.tar.rar" -> "tar.rar", "readme." -> "".
QString archiveTypeForEnter(const QString& name);

} // namespace tarnwick
