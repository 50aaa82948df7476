#pragma once

// "&Make SFX File": opens the "SFX Extractor " dialog for the open archive.

class TForm7;

namespace tarnwick {

class CommandHost;

// Refuses while the changing engine works and when no archive is open; otherwise shows `dialog`
// modally. Without a dialog it stops after those tests.
void makeSelfExtractor(CommandHost& host, TForm7* dialog);

} // namespace tarnwick
