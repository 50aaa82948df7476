#pragma once

// The archive commands: creating archives and adding files, extracting, deleting, testing, repairing
// and renaming entries. They drive the window's changing engine on the archive view's selection and
// reach the window only through its command host; the window passes in the archive view and the
// dialogs the commands show.

#include <QString>

class QTreeView;
class TForm2;
class TForm3;
class TForm6;
class TForm8;
class TForm10;

namespace tarnwick {

class ArchiveModel;
class CommandHost;

// What the commands use besides the host. The view, its model and the "Add files" dialog are required.
// Without the Delete or UnZip dialog, deleting or extracting through it prepares the engine and stops;
// without the Renaming notice, a rename shows none; without the Configure dialog, a rename extracts
// into the program's scratch folder and keeps the engine's compression level.
struct ArchiveCommandParts {
    QTreeView* archiveView = nullptr;     // the archive view, for its selection
    ArchiveModel* archiveModel = nullptr; // its rows
    TForm2* addFiles = nullptr;           // "Add files"
    TForm3* deleteFiles = nullptr;        // "Delete files"
    TForm6* unzip = nullptr;              // "UnZip"
    TForm8* renaming = nullptr;           // "Renaming..."
    TForm10* configure = nullptr;         // "Configure"
};

class ArchiveCommands {
public:
    // `host` and the parts must outlive the commands.
    ArchiveCommands(CommandHost& host, const ArchiveCommandParts& parts);

    // ---- Creating and adding (zip/ops/create.cpp) ------------------------------------------------
    void newArchive();          // "&New Archive": the browser view, then a new archive from the dialog
    void addFiles();            // "Add...": files from the dialog into the open archive, or a new one
    void addBrowserSelection(); // the browser's "&Add files to archive": its selection into a new one

    // ---- Extracting (zip/ops/extract.cpp) --------------------------------------------------------
    void unzipSelected();           // "&Extract..": the selected entries, through the UnZip dialog
    void unzipAll();                // "E&xtract All...": every entry, through the UnZip dialog
    void extractToRemovableDrive(); // "Extract to FloppyDrive": the selected entries, no dialog

    // ---- Deleting (zip/ops/delete.cpp) -----------------------------------------------------------
    void removeSelected(); // "&Delete...": the selected entries, through the Delete dialog, which asks first

    // ---- Testing and repairing (zip/ops/testrepair.cpp) ------------------------------------------
    void testArchive(); // "&Test": every entry of the open archive, in the background
    void repair();      // "Repa&ir": a repaired copy of an archive the user picks
    // "&Repair damaged archive": the same, its open dialog starting in the current folder from now on.
    void repairFromCurrentFolder();

    // ---- Renaming (zip/ops/rename.cpp) -----------------------------------------------------------
    void renameEntry(); // "&Rename file": the first selected entry gets a new file name in its folder

private:
    CommandHost& m_host;
    ArchiveCommandParts m_parts;
    // The starting folder of the repair's open dialog; empty: the current folder. Set by
    // repairFromCurrentFolder, it stays for later repairs.
    QString m_repairFolder;
};

} // namespace tarnwick
