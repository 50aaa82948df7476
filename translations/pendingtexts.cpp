// Texts that the archive view shows without passing them through the translation functions.
// lupdate reads this file (it is not compiled, see CMakeLists.txt beside it), so tarnwick_de.ts holds
// their translations under the contexts given here: the class name of QObject classes
// ("tarnwick::..."), and a name of its own for code outside such classes. A text joined from pieces
// is given with its %1 placeholders in the order the code fills them.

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
