#pragma once

#include <QString>

namespace tarnwick {

// The locale's long time format without its time-zone part (the list shows local times) and its
// short date format: the formats of the archive view's "Time" and "Last Accessed" columns.
QString listTimeFormat();
QString listDateFormat();

} // namespace tarnwick
