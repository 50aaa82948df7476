/*
 * Checks the snapshot that configuredSettings() takes of a dialog's controls, including the one it
 * returns for a null dialog. The tests set controls on a form that has read no settings file and
 * compare the resulting structure. The last test changes one control at a time and compares whole
 * structures, so a control that also affects a foreign field is noticed.
 */
#include "settings/configuredialog.h"
#include "settings/readsettings.h"

#include <QCheckBox>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tarnwick;

TEST(ConfiguredSettings, WithoutADialogTheyAreTheStatesADialogStartsWith) {
    const TForm10 form(nullptr, SettingsFileLocation({}, {}));
    const ConfiguredSettings fresh = configuredSettings(&form);
    // A null dialog is valid input and must give the same values as an untouched form, so the two
    // sets of defaults have to be changed together.
    EXPECT_EQ(configuredSettings(nullptr), fresh);
    EXPECT_EQ(fresh.method, 0);
    EXPECT_EQ(fresh.compressionLevel, 8);
    EXPECT_TRUE(fresh.storePath);
    EXPECT_TRUE(fresh.autoDetectOutputMedia);
}

TEST(ConfiguredSettings, TheSliderRunsFromBestCompressionToStored) {
    struct Case {
        int slider;
        int16_t level;
    };
    // Slider and level add up to 8 in each case, from 0 and 8 at one end to 8 and 0 at the other.
    for (const Case c : {Case{0, 8}, Case{1, 7}, Case{4, 4}, Case{7, 1}, Case{8, 0}}) {
        SCOPED_TRACE(c.slider);
        TForm10 form(nullptr, SettingsFileLocation({}, {}));
        form.TrackBar1->setValue(c.slider);
        const ConfiguredSettings s = configuredSettings(&form);
        // The method field carries the raw slider position, while the level is the reversed value.
        EXPECT_EQ(s.method, c.slider);
        EXPECT_EQ(s.compressionLevel, c.level);
    }
}

// Each control changed away from its starting state changes its own field and no other.
TEST(ConfiguredSettings, EachFieldFollowsItsOwnControl) {
    using Box = QCheckBox* TForm10::*;
    using Field = bool ConfiguredSettings::*;
    // One control with two matching edits: change acts on the form, and expect makes the same
    // change to the snapshot taken beforehand.
    struct Case {
        const char* control;
        std::function<void(TForm10&)> change;
        std::function<void(ConfiguredSettings&)> expect;
    };
    // Both sides are flipped rather than set, so the helper works for boxes that start checked as
    // well as for those that start clear.
    const auto toggle = [](const char* name, Box box, Field field) {
        return Case{name, [box](TForm10& f) { (f.*box)->toggle(); },
                    [field](ConfiguredSettings& s) { s.*field = !(s.*field); }};
    };
    const std::vector<Case> cases = {
        toggle("CheckBox4", &TForm10::CheckBox4, &ConfiguredSettings::zipOpenedFiles),
        toggle("CheckBox3", &TForm10::CheckBox3, &ConfiguredSettings::useTempFile),
        toggle("CheckBox2", &TForm10::CheckBox2, &ConfiguredSettings::storePath),
        toggle("CheckBox28", &TForm10::CheckBox28, &ConfiguredSettings::storeNtAttributes),
        toggle("CheckBox1", &TForm10::CheckBox1, &ConfiguredSettings::storeUnicodeAttributes),
        toggle("CheckBox15", &TForm10::CheckBox15, &ConfiguredSettings::fileTimeStamp),
        toggle("CheckBox16", &TForm10::CheckBox16, &ConfiguredSettings::extraFileStamp),
        toggle("CheckBox5", &TForm10::CheckBox5, &ConfiguredSettings::skipIfExisting),
        toggle("CheckBox6", &TForm10::CheckBox6, &ConfiguredSettings::skipIfNotExisting),
        toggle("CheckBox7", &TForm10::CheckBox7, &ConfiguredSettings::skipIfOlderDate),
        toggle("CheckBox8", &TForm10::CheckBox8, &ConfiguredSettings::skipIfOlderVersion),
        toggle("CheckBox9", &TForm10::CheckBox9, &ConfiguredSettings::autoDetectOutputMedia),
        {"TrackBar1", [](TForm10& f) { f.TrackBar1->setValue(3); },
         [](ConfiguredSettings& s) {
             // The slider is the one control here that drives two fields: position 3 gives level 8
             // - 3 = 5.
             s.method = 3;
             s.compressionLevel = 5;
         }},
        {"Edit6", [](TForm10& f) { f.setTemporaryFolder(QStringLiteral("/tmp/tarnwick-7/")); },
         [](ConfiguredSettings& s) { s.temporaryFolder = QStringLiteral("/tmp/tarnwick-7/"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        TForm10 form(nullptr, SettingsFileLocation({}, {}));
        // Must be taken before the change, as it is the baseline that expect edits. The form is
        // new in each pass, so earlier changes do not add up.
        ConfiguredSettings expected = configuredSettings(&form);
        c.change(form);
        c.expect(expected);
        EXPECT_EQ(configuredSettings(&form), expected);
    }
}
