#pragma once

// "&Calculate": how large a ZIP archive of the browser's selected files, folders or drives would be.
// The dry run works on the estimate dialog's own engine and never looks at the main window's engines,
// so it may run while they work, and they while it runs.

class TForm9;

namespace tarnwick {

class CommandHost;

// Starts an estimate of the browser view's selection on `dialog`'s engine, at the compression level
// of the settings, and shows the dialog. While that engine still works it only brings the dialog
// forward; with the archive view shown it says "Some function working" and does nothing else.
void estimateSelection(CommandHost& host, TForm9& dialog);

} // namespace tarnwick
