#pragma once

// The "Archive information" dialog: the open archive's file name, its uncompressed and compressed
// sizes, the number of files in it, its compression ratio (also drawn as a bar gauge) and whether it
// spans several disks. It keeps the figures of its last showing until it is filled again.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;
class TRarBar;

namespace tarnwick {

// What the engine reports about an archive.
struct ArchiveFigures {
    int64_t files = 0;
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
    int16_t ratio = 0; // per cent
    bool spanned = false;
};

} // namespace tarnwick

class TForm12 : public QDialog {
    Q_OBJECT
public:
    explicit TForm12(QWidget* parent = nullptr);

    // Fills the rows and sets the gauge to the ratio; `fileName` is the archive's name without its
    // folder.
    void showFigures(const QString& fileName, const tarnwick::ArchiveFigures& figures);

    // ---- Controls -------------------------------------------------------------------------------
    TRarBar* RarBar1 = nullptr; // the ratio, 0 to 100
    // The captions, top to bottom.
    QLabel* Label1 = nullptr; // "Filename:"
    QLabel* Label2 = nullptr; // "Size:"
    QLabel* Label3 = nullptr; // "Packed:"
    QLabel* Label4 = nullptr; // "Contains:"
    QLabel* Label5 = nullptr; // "Ratio:"
    QLabel* Label6 = nullptr; // "Splitted:"
    // Their values.
    QLabel* Label7 = nullptr;       // the file name
    QLabel* Label8 = nullptr;       // the uncompressed size, "<n> bytes"
    QLabel* Label9 = nullptr;       // the compressed size, "<n> bytes", in dark blue
    QLabel* Label10 = nullptr;      // the number of files
    QLabel* Label11 = nullptr;      // the ratio, "<n> %"
    QLabel* Label12 = nullptr;      // "Yes" or "No"
    QPushButton* Button1 = nullptr; // "Ok"

    // ---- Handlers -------------------------------------------------------------------------------
    void Button1Click(); // "Ok": closes the dialog

protected:
    void showEvent(QShowEvent* event) override;
};
