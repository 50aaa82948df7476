#pragma once

// The archive view's commands: listing the open archive into it, its header summary, sorting by a
// column, its keys and its selection commands.

#include <QColor>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QString>

#include <cstdint>

class QAbstractItemView;
class QDateTime;
class QKeyEvent;
class QTreeView;

namespace tarnwick {

class ArchiveModel;
class CommandHost;

// Rows `first` to `last` of `view`, whole, selected the way `how` says (Select, Toggle, ...); nothing
// when the range is empty or the view has no model.
void selectRowRange(QAbstractItemView& view, int first, int last, QItemSelectionModel::SelectionFlags how);

// The archive view (a QTreeView over an ArchiveModel) and the commands that act on it. The listing
// engine is the host's lister(); its events are handed to listingFile and listingCompleted.
class ArchiveListing {
public:
    ArchiveListing(CommandHost& host, QTreeView& view, ArchiveModel& model);
    ArchiveListing(const ArchiveListing&) = delete;
    ArchiveListing& operator=(const ArchiveListing&) = delete;

    // Shows the archive view and lists the host's current archive into it, from no rows.
    void listCurrentArchive();
    // The same for an archive being opened (the command line, a drop, "&Open archive", Enter in the
    // browser): a listing that fails says why. Listing again after a command does not, since the
    // command has reported its own failure.
    void openCurrentArchive();
    // "&Open archive": asks for an archive, makes it the current one and lists it.
    void openArchive();

    // The listing engine's events: one entry listed; the listing ended with result code `xResult`.
    // A listing that failed (a missing file, one that is not a ZIP archive) keeps the view and header
    // it has; when the archive is being opened, the engine's text of the failure is shown in a plain
    // message box (an abort, the browser taking over, shows none).
    void listingFile(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                     int16_t nCompressionRatio, const QDateTime& dtCreated, int32_t lDiskNumber);
    void listingCompleted(int64_t lFilesTotal, int64_t lBytesTotal, int16_t xResult = 0);

    // A click on a column's header: the direction flips, then every row is sorted by that column.
    void columnClicked(int column);
    // A key pressed in the view; true when it was used up (Escape: back to the browser).
    bool keyPressed(QKeyEvent* event);
    // The font colour of a row: dark blue for a ZIP or RAR entry, else none (the view's own).
    QColor rowColour(int row) const;

    // Selects every row; toggles the selection of every row.
    void selectAll();
    void invertSelection();

private:
    // Hands the pending rows to the view and starts the next batch's clock.
    void flush();

    CommandHost& m_host;
    QTreeView& m_view;
    ArchiveModel& m_model;
    bool m_sortDescending = true; // one direction for every column; the first click sorts ascending
    QElapsedTimer m_listingClock; // since the last batch was handed to the view
    bool m_opening = false;       // the running listing opens the archive: its failure is shown
    QString m_formatName;         // the listed archive's format when it is not a ZIP ("TAR.GZ")
};

} // namespace tarnwick
