#pragma once

// The one place that turns the Configure dialog's controls into settings values.

#include "settings/configuredsettings.h"

class TForm10;

namespace tarnwick {

// The settings `dialog` holds now. Without a dialog, the states the dialog starts with.
ConfiguredSettings configuredSettings(const TForm10* dialog);

} // namespace tarnwick
