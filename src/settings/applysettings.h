#pragma once

// Copying the settings in force into an engine before a command sets its own properties.

class TForm10;

namespace tarnwick {

class ZipEngine;

// Before files are compressed: clears the filters, the lists and the password and applies the
// "Zip" page (paths, temporary file, extra headers, compression level, temporary folder).
void applyZipSettings(const TForm10& dialog, ZipEngine& engine);

// Before entries are extracted, deleted or renamed: clears the filters and the lists, keeps
// paths and subfolders and applies the four skip boxes of the "Unzip" page.
void applyUnzipSettings(const TForm10& dialog, ZipEngine& engine);

} // namespace tarnwick
