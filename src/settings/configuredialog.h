#pragma once

// The "Configure" dialog. Its controls are the settings in force for the whole run; commands get
// them as values from configuredSettings() and never read a control. Only "OK" makes them last
// beyond the run.

#include "settings/settingsfile.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

class TForm10 : public QDialog {
    Q_OBJECT
public:
    // The controls start in their design-time states; the settings file is read at start-up by
    // loadSettingsFile(), not here.
    explicit TForm10(QWidget* parent = nullptr, tarnwick::SettingsFileLocation location =
                                                    tarnwick::SettingsFileLocation::forThisProgram());
    ~TForm10() override;

    // Start-up: the read-only "Temporary folder" field (a folder ending with "/").
    void setTemporaryFolder(const QString& folder);
    QString temporaryFolder() const;

    // Start-up, after setTemporaryFolder: applies "zipcfg.dat" to the controls. Nothing is
    // reported: a missing file keeps the current states, an unreadable or short one is applied as
    // far as it goes. Its last line never changes the "Temporary folder" field.
    tarnwick::SettingsReadResult loadSettingsFile();

    // The controls' states as settings file values, and back (the slider clamps to 0..8).
    tarnwick::SettingsValues values() const;
    void setValues(const tarnwick::SettingsValues& values);

    const tarnwick::SettingsFileLocation& settingsLocation() const { return m_location; }
    void setSettingsLocation(const tarnwick::SettingsFileLocation& location) { m_location = location; }

    // "OK": writes the settings file and closes. A failed write is shown in an error box; the
    // previous file stays as it was and the settings stay in force for this run.
    void Button1Click();
    // "Cancel" (also Escape and the close box): closes without writing; changes already made in
    // the controls stay in force until the program ends.
    void Button4Click();

    QTabWidget* PageControl1 = nullptr;
    // "Zip" page.
    QCheckBox* CheckBox4 = nullptr;  // "Zip opened files"
    QCheckBox* CheckBox3 = nullptr;  // "Usetempfile"
    QCheckBox* CheckBox2 = nullptr;  // "StorePath"
    QCheckBox* CheckBox28 = nullptr; // "Store NT Attributes"
    QCheckBox* CheckBox1 = nullptr;  // "Store Unicode Attributes"
    QCheckBox* CheckBox15 = nullptr; // "File Time Stamp"
    QCheckBox* CheckBox16 = nullptr; // "Extra File Stamp"
    QSlider* TrackBar1 = nullptr;    // compression "Method": 0 "Max" .. 8 "Store"
    // "Unzip" page.
    QCheckBox* CheckBox5 = nullptr; // "Skip if Existing"
    QCheckBox* CheckBox6 = nullptr; // "Skip if not existing"
    QCheckBox* CheckBox7 = nullptr; // "Skip if Older Date"
    QCheckBox* CheckBox8 = nullptr; // "Skip if Older Version"
    QLineEdit* Edit6 = nullptr;     // "Temporary folder", read-only
    // "Advanced" page.
    QCheckBox* CheckBox9 = nullptr; // automatic detection of the output media; nothing reads it
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button4 = nullptr; // "Cancel"

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* createZipPage();
    QWidget* createUnzipPage();
    QWidget* createAdvancedPage();

    tarnwick::SettingsFileLocation m_location;
};
