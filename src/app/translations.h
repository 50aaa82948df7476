#pragma once

#include <QString>

namespace tarnwick {

// Installs the program's translation for the user's language (QLocale::system(): LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG) into the running application, and Qt's own translation of its
// standard texts (the buttons of message boxes and dialogs) for the same language when Qt's
// translations are installed. Call it once, after the application object exists and before any
// window or text is made. The program's translations are built into it (":/translations").
// Returns the language installed ("de"), or an empty text when there is none for the user's
// language and the program speaks English.
QString installTranslations();

} // namespace tarnwick
