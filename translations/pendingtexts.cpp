// Texts that the main window, start-up, the command line, the archive view, the browser's folder list,
// creating, extracting, testing and repairing, and the engine's result texts show without passing
// them through the translation functions. lupdate reads this file (it is not compiled, see
// CMakeLists.txt beside it), so tarnwick_de.ts holds their translations under the contexts given
// here: "TForm1" and "TForm5" for the windows' tr(), the class name of other QObject classes
// ("tarnwick::..."), and a name of its own for code outside such classes. A text joined from pieces
// is given with its %1 placeholders in the order the code fills them.

// The main window (app/mainwindow.cpp, progress.cpp): menus, pop-up menus, outlook bar, status bar.
QT_TRANSLATE_NOOP("TForm1", "Change drive in Browser mode.")
QT_TRANSLATE_NOOP("TForm1", "Progress meter")
QT_TRANSLATE_NOOP("TForm1", "Current compression ratio of archive")
QT_TRANSLATE_NOOP("TForm1", "Total/Done")
QT_TRANSLATE_NOOP("TForm1", "Size of archive")
QT_TRANSLATE_NOOP("TForm1", "Progress time")
QT_TRANSLATE_NOOP("TForm1", "Number of skipped files during operation")
QT_TRANSLATE_NOOP("TForm1", "Browser")
QT_TRANSLATE_NOOP("TForm1", "Skipped: 0")
QT_TRANSLATE_NOOP("TForm1", "Skipped: %1")
QT_TRANSLATE_NOOP("TForm1", "%1 Kb ")
QT_TRANSLATE_NOOP("TForm1", "&File")
QT_TRANSLATE_NOOP("TForm1", "&New Archive")
QT_TRANSLATE_NOOP("TForm1", "&Open archive")
QT_TRANSLATE_NOOP("TForm1", "&UnRar Archive")
QT_TRANSLATE_NOOP("TForm1", "Select All")
QT_TRANSLATE_NOOP("TForm1", "Invert Selection")
QT_TRANSLATE_NOOP("TForm1", "&Exit")
QT_TRANSLATE_NOOP("TForm1", "&Action")
QT_TRANSLATE_NOOP("TForm1", "Add...")
QT_TRANSLATE_NOOP("TForm1", "Add all files to archive [update+upgrade]")
QT_TRANSLATE_NOOP("TForm1", "&Extract..")
QT_TRANSLATE_NOOP("TForm1", "E&xtract All...")
QT_TRANSLATE_NOOP("TForm1", "&Rename file")
QT_TRANSLATE_NOOP("TForm1", "&Delete...")
QT_TRANSLATE_NOOP("TForm1", "&Test")
QT_TRANSLATE_NOOP("TForm1", "Repa&ir")
QT_TRANSLATE_NOOP("TForm1", "&Execute")
QT_TRANSLATE_NOOP("TForm1", "&Calculate")
QT_TRANSLATE_NOOP("TForm1", "&Make SFX File")
QT_TRANSLATE_NOOP("TForm1", "&Refresh")
QT_TRANSLATE_NOOP("TForm1", "&Abort operation")
QT_TRANSLATE_NOOP("TForm1", "&Properties")
QT_TRANSLATE_NOOP("TForm1", "&Option")
QT_TRANSLATE_NOOP("TForm1", "&Enviroment...")
QT_TRANSLATE_NOOP("TForm1", "&Browser Mode")
QT_TRANSLATE_NOOP("TForm1", "Fav&orites")
QT_TRANSLATE_NOOP("TForm1", "&About")
QT_TRANSLATE_NOOP("TForm1", "WWW HomePage...")
QT_TRANSLATE_NOOP("TForm1", "&About %1")
QT_TRANSLATE_NOOP("TForm1", "&Select All")
QT_TRANSLATE_NOOP("TForm1", "Extract to FloppyDrive")
QT_TRANSLATE_NOOP("TForm1", "&Extract to a specified folder")
QT_TRANSLATE_NOOP("TForm1", "&Test file")
QT_TRANSLATE_NOOP("TForm1", "&View file")
QT_TRANSLATE_NOOP("TForm1", "&Delete files")
QT_TRANSLATE_NOOP("TForm1", "&Convert archive to SFX")
QT_TRANSLATE_NOOP("TForm1", "&Show archive information")
QT_TRANSLATE_NOOP("TForm1", "Select &All")
QT_TRANSLATE_NOOP("TForm1", "&Add files to archive")
QT_TRANSLATE_NOOP("TForm1", "&Repair damaged archive")
QT_TRANSLATE_NOOP("TForm1", "&Estimate compression")
QT_TRANSLATE_NOOP("TForm1", "&Create new folder")
QT_TRANSLATE_NOOP("TForm1", "&Extract from selected archive")
QT_TRANSLATE_NOOP("TForm1", "&Test selected archive")
QT_TRANSLATE_NOOP("TForm1", "&View as")
QT_TRANSLATE_NOOP("TForm1", "&List view")
QT_TRANSLATE_NOOP("TForm1", "&Details")
QT_TRANSLATE_NOOP("TForm1", "&Drive...")
QT_TRANSLATE_NOOP("TForm1", "Tools")
QT_TRANSLATE_NOOP("TForm1", "Advanced")
// The outlook bar's button captions ("New file", "Add", ...) are in app/shell.cpp, which dispatches
// a click by comparing the button's text with tr() of the caption: the buttons must be labelled with
// tr() in "TForm1" as well.
QT_TRANSLATE_NOOP("TForm1", "You cannot try delete / add / rename / sfx operation with splitted archive!")
QT_TRANSLATE_NOOP("TForm1", "This file is part of a multidisk zip file. Please insert the last disk of the set.")
QT_TRANSLATE_NOOP("TForm1", "Please insert disk #%1.")
QT_TRANSLATE_NOOP("TForm1", "Type a correct password")
QT_TRANSLATE_NOOP("TForm1", "Here:")
QT_TRANSLATE_NOOP("TForm1", "Private Password")

// The About box (app/aboutbox.cpp).
QT_TRANSLATE_NOOP("TForm5", "About")
QT_TRANSLATE_NOOP("TForm5", "Archive compression utility for ZIP and RAR archives")
QT_TRANSLATE_NOOP("TForm5", "OK")

// The command line (app/commandline.cpp, app/startup.cpp): printed on standard output and error.
QT_TRANSLATE_NOOP("CommandLine",
                  "usage:\n"
                  "  tarnwick                        opens in the browser view of the current folder\n"
                  "  tarnwick file.zip               opens that archive in the archive view\n"
                  "  tarnwick file.rar               asks for a folder and extracts the RAR archive into it\n"
                  "  tarnwick -ADD mask archive      compresses the files matching mask (for example\n"
                  "                                  '/home/me/docs/*.txt') into archive, then ends\n"
                  "  tarnwick -EXT archive folder    extracts every entry of archive into folder, then ends\n"
                  "  tarnwick --help, -h             prints this text\n"
                  "  tarnwick --version              prints the version\n"
                  "-ADD and -EXT end with exit status 0 for success and 1 otherwise; they also run without a\n"
                  "display, the window does not.\n")
QT_TRANSLATE_NOOP("CommandLine", "tarnwick: unknown option %1\n")
QT_TRANSLATE_NOOP("CommandLine", "tarnwick: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                 "only -ADD and -EXT run without one\n")

// The browser's folder list (browser/folderlistmodel.cpp, browserview.cpp).
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Folder")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", " Kb")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Floppy drive")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Hard drive")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Network")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "CDROM")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Name")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Size")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Time")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Attr")
QT_TRANSLATE_NOOP("tarnwick::FolderListModel", "Extens")
QT_TRANSLATE_NOOP("tarnwick::BrowserView", "Browser mode")

// The archive view (zip/archivemodel.cpp, zip/archivelisting.cpp).
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Name")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Size ")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Packed ")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Ratio")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Time")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Last Accessed")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Path")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Disk")
QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Type")
QT_TRANSLATE_NOOP("ArchiveListing", "%1 files, %2kB")
QT_TRANSLATE_NOOP("ArchiveListing", "Open New Archive")
QT_TRANSLATE_NOOP("ArchiveListing", "Archive")

// Creating archives and adding files (zip/ops/create.cpp).
QT_TRANSLATE_NOOP("Create", "Searching...")
QT_TRANSLATE_NOOP("Create", "Create archive")
QT_TRANSLATE_NOOP("Create", "Standard ZIP Archive")
QT_TRANSLATE_NOOP("Create", "Add files to Archive")
QT_TRANSLATE_NOOP("Create", "Add")
QT_TRANSLATE_NOOP("Create", "Create new Archive - add files")
QT_TRANSLATE_NOOP("Create", "Create")
QT_TRANSLATE_NOOP("Create", "The new archive could not replace %1 (%2). It was kept as %3.")

// Testing and repairing (zip/ops/testrepair.cpp).
QT_TRANSLATE_NOOP("TestRepair", "Archive repaired...")
QT_TRANSLATE_NOOP("TestRepair", "Archive partly repaired. %1")
QT_TRANSLATE_NOOP("TestRepair", "Unsuccessful. Error # %1")
QT_TRANSLATE_NOOP("TestRepair", "Please, open archive first.")
QT_TRANSLATE_NOOP("TestRepair", "Select Archive to Repair")
QT_TRANSLATE_NOOP("TestRepair", "Archive")
QT_TRANSLATE_NOOP("TestRepair", "Repaired file Saved As")
QT_TRANSLATE_NOOP("TestRepair", "Standard ZIP Archive")
QT_TRANSLATE_NOOP("TestRepair", "The repaired copy cannot be saved over the damaged archive "
                                "itself. Please choose another file name.")

// The engine's texts (zip/engine/commit.cpp, errortexts.cpp). The waiting notice is a prefix that
// the status display recognises, so it stays one: the translated prefix is what must be compared.
QT_TRANSLATE_NOOP("ZipEngine", "Waiting until another program has finished writing ")
QT_TRANSLATE_NOOP("ZipEngine", "The operation completed successfully.")
QT_TRANSLATE_NOOP("ZipEngine", "The operation completed; some files were skipped.")
QT_TRANSLATE_NOOP("ZipEngine", "Nothing needed doing: every file was skipped by the skip options.")
QT_TRANSLATE_NOOP("ZipEngine", "This is not possible on an archive split over several disks.")
QT_TRANSLATE_NOOP("ZipEngine", "The engine is busy with another operation.")
QT_TRANSLATE_NOOP("ZipEngine", "An engine setting has a value that is not allowed.")
QT_TRANSLATE_NOOP("ZipEngine", "No archive name was given.")
QT_TRANSLATE_NOOP("ZipEngine", "The archive was not found.")
QT_TRANSLATE_NOOP("ZipEngine", "The file is not a ZIP archive.")
QT_TRANSLATE_NOOP("ZipEngine", "The archive is damaged.")
QT_TRANSLATE_NOOP("ZipEngine", "A file in the archive is damaged (CRC or data error).")
QT_TRANSLATE_NOOP("ZipEngine", "A file uses a compression or encryption method that is not supported.")
QT_TRANSLATE_NOOP("ZipEngine", "A disk or segment of the split archive is missing.")
QT_TRANSLATE_NOOP("ZipEngine", "The password is wrong, or no password was given.")
QT_TRANSLATE_NOOP("ZipEngine", "The operation was aborted.")
QT_TRANSLATE_NOOP("ZipEngine", "Nothing to do: no files were specified.")
QT_TRANSLATE_NOOP("ZipEngine", "Nothing to do: no file matches the names and filters given.")
QT_TRANSLATE_NOOP("ZipEngine", "A file could not be opened for reading.")
QT_TRANSLATE_NOOP("ZipEngine", "A file could not be read.")
QT_TRANSLATE_NOOP("ZipEngine", "A file could not be created or written.")
QT_TRANSLATE_NOOP("ZipEngine", "The disk is full.")
QT_TRANSLATE_NOOP("ZipEngine", "The archive could not be written; the old archive is unchanged.")
QT_TRANSLATE_NOOP("ZipEngine", "The target folder is not given or does not exist.")
QT_TRANSLATE_NOOP("ZipEngine", "An entry would be written outside the target folder; it was not extracted.")
QT_TRANSLATE_NOOP("ZipEngine", "The self-extractor module is missing or cannot be read.")
QT_TRANSLATE_NOOP("ZipEngine", "The destination is the archive itself.")
QT_TRANSLATE_NOOP("ZipEngine", "Two files would be stored under the same name; the later ones were left out.")
QT_TRANSLATE_NOOP("ZipEngine", "A file of that name already exists where a folder is needed; the entry was not extracted.")
QT_TRANSLATE_NOOP("ZipEngine", "Some files were left out: pipes, sockets and devices cannot be stored.")
QT_TRANSLATE_NOOP("ZipEngine", "The new archive could not be written; no archive was created.")
QT_TRANSLATE_NOOP("ZipEngine", "Another program wrote the archive at the same time; this change was not saved "
                               "and the other program's archive was kept.")
QT_TRANSLATE_NOOP("ZipEngine", "Another program is writing the archive right now; it was not changed.")
QT_TRANSLATE_NOOP("ZipEngine", "The archive has a program or other data in front of it; it cannot be changed "
                               "in place.")
QT_TRANSLATE_NOOP("ZipEngine", "The entry is a folder; only files can be renamed.")
QT_TRANSLATE_NOOP("ZipEngine", "The new name is already used in the archive; nothing was changed.")
QT_TRANSLATE_NOOP("ZipEngine", "A repaired copy was written, but damaged files were left out.")
QT_TRANSLATE_NOOP("ZipEngine", "Internal error or not enough memory.")
QT_TRANSLATE_NOOP("ZipEngine", "Unknown error (code %1).")
