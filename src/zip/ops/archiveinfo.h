#pragma once

// "&Properties" and "&Show archive information": the "Archive information" dialog for the open
// archive, with the figures the changing engine reports.

class TForm12;

namespace tarnwick {

class CommandHost;

// Fills `dialog` from one query of the host's changing engine and shows it modally. Silent, and
// nothing happens, when the browser view is shown, the engine is busy or no archive is open. The
// query's result code is not looked at: a failed query shows its zero figures.
void showArchiveInformation(CommandHost& host, TForm12& dialog);

} // namespace tarnwick
