#pragma once

// The program's scratch folder. Names in a shared temporary folder are predictable and could be
// planted by another user, so the program works in a folder of its own below the system's temporary
// folder: created with mode 0700, and used only when it is a real folder (not a symbolic link) owned
// by this user that nobody else can enter.

#include <QString>

namespace tarnwick {

struct TempFolderResult {
    QString path;  // ends with "/"; empty on failure
    QString error; // why the folder cannot be used; empty on success
    bool ok() const { return !path.isEmpty(); }
};

// The private folder "<base>/tarnwick-<uid>/", created when missing. `base` empty: QDir::tempPath().
// A folder of ours that others could enter is closed (mode 0700); one that is a symbolic link, not a
// folder, or owned by someone else is refused.
TempFolderResult privateTempFolder(const QString& base = QString());

} // namespace tarnwick
