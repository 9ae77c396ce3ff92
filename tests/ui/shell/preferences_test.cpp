/*
 * Exercises the typed preference getters and setters against an ini file in a throwaway directory.
 * The fixture points the shared settings root there before a test and clears it afterwards, so
 * every accessor call in between reads and writes that one file. Raw writes plant values that a
 * setter would have corrected, and raw reads show whether a setter stored a corrected value or
 * dropped the key.
 */
#include "ui/shell/preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>

namespace velmor::ui {
namespace {

namespace fs = std::filesystem;

class PreferenceStore : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern must be a mutable string
        // and afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "velmor-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = QString::fromStdString(pattern);
        set_app_settings_root(root);
    }
    void TearDown() override {
        // The root goes back to empty before the directory is deleted, so the settings no longer
        // point into it.
        set_app_settings_root(QString());
        QDir(root).removeRecursively();
    }
    // Goes round the typed setters and their normalisation, so that a getter can be tested on a
    // bad stored value.
    static void store_raw(const char* key, const QVariant& value) { app_settings().setValue(key, value); }
    static bool has_key(const char* key) { return app_settings().contains(key); }
    QString root;
};

TEST_F(PreferenceStore, FileLivesUnderTheRoot) {
    EXPECT_EQ(app_settings_file_path(), root + "/Tolvane/Velmor/Velmor.ini");
    // The path alone creates nothing; a write is needed before the file exists.
    set_stored_recovery_enabled(false);
    EXPECT_TRUE(QFile::exists(root + "/Tolvane/Velmor/Velmor.ini"));

    const QString previous = QDir::currentPath();
    // A relative root is resolved against the current directory. That directory belongs to the
    // whole process, so it is put back before the next check.
    QDir::setCurrent(root);
    set_app_settings_root("relative");
    EXPECT_EQ(app_settings_file_path(), root + "/relative/Tolvane/Velmor/Velmor.ini");
    QDir::setCurrent(previous);
    set_app_settings_root(QString());
    EXPECT_EQ(app_settings_file_path(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tolvane/Velmor/Velmor.ini");
}

TEST_F(PreferenceStore, NumbersAreNormalisedBothWays) {
    struct Case {
        int stored;
        int read;
    };
    // Zero and negative values read as the default 100, while positive ones are clamped to 50
    // through 300: 20 becomes 50 and 400 becomes 300.
    for (const Case c : {Case{0, 100}, Case{-5, 100}, Case{20, 50}, Case{400, 300}, Case{150, 150}}) {
        store_raw("preferences/guiScalePercent", c.stored);
        EXPECT_EQ(stored_gui_scale_percent(), c.read) << c.stored;
    }
    set_stored_gui_scale_percent(20);
    // Read raw, because the getter would turn a stored 20 into 50 as well and hide a setter that
    // does not clamp.
    EXPECT_EQ(app_settings().value("preferences/guiScalePercent").toInt(), 50);

    set_stored_ui_text_size_percent(110);
    EXPECT_EQ(stored_ui_text_size_percent(), 110);
    // The default 100 is represented by a missing key, so setting it erases the 110 stored before.
    set_stored_ui_text_size_percent(100);
    EXPECT_FALSE(has_key("preferences/uiTextSizePercent"));
    // Too large a value is clamped to 125, but -1 counts as the default and removes the key.
    set_stored_ui_text_size_percent(200);
    EXPECT_EQ(app_settings().value("preferences/uiTextSizePercent").toInt(), 125);
    set_stored_ui_text_size_percent(-1);
    EXPECT_FALSE(has_key("preferences/uiTextSizePercent"));

    // An interval of 3 is not rounded to a neighbour: it becomes 0 on reading and on writing,
    // whereas 14 is kept.
    store_raw("updates/checkIntervalDays", 3);
    EXPECT_EQ(stored_update_check_interval_days(), 0);
    set_stored_update_check_interval_days(3);
    EXPECT_EQ(app_settings().value("updates/checkIntervalDays").toInt(), 0);
    set_stored_update_check_interval_days(14);
    EXPECT_EQ(stored_update_check_interval_days(), 14);

    // A missing key, the unsupported 7 and text that is no number all give 10.
    EXPECT_EQ(stored_recovery_interval_minutes(), 10);
    store_raw("recovery/intervalMinutes", 7);
    EXPECT_EQ(stored_recovery_interval_minutes(), 10);
    set_stored_recovery_interval_minutes(30);
    EXPECT_EQ(stored_recovery_interval_minutes(), 30);
    store_raw("recovery/intervalMinutes", "not a number");
    EXPECT_EQ(stored_recovery_interval_minutes(), 10);
}

TEST_F(PreferenceStore, TokensAreExact) {
    EXPECT_EQ(stored_toolbar_icon_size(), ToolbarIconSize::Normal);
    // Matching is case-sensitive, so "Small" is an unknown token and yields Normal.
    store_raw("preferences/toolbarIconSize", "Small");
    EXPECT_EQ(stored_toolbar_icon_size(), ToolbarIconSize::Normal);
    set_stored_toolbar_icon_size(ToolbarIconSize::Bigger);
    EXPECT_EQ(app_settings().value("preferences/toolbarIconSize").toString(), "bigger");
    EXPECT_EQ(stored_toolbar_icon_size(), ToolbarIconSize::Bigger);
    EXPECT_DOUBLE_EQ(toolbar_icon_size_factor(ToolbarIconSize::Small), 0.875);
    // An enum value outside the declared range still gives a usable token.
    EXPECT_EQ(toolbar_icon_size_token(static_cast<ToolbarIconSize>(9)), "normal");

    set_stored_layer_footer_icon_size(ToolbarIconSize::Normal);
    EXPECT_FALSE(has_key("layersPanel/footerIconSize"));
    set_stored_tool_flyout_open_mode(ToolFlyoutOpenMode::Hover);
    EXPECT_EQ(stored_tool_flyout_open_mode(), ToolFlyoutOpenMode::Hover);
    set_stored_tool_flyout_open_mode(ToolFlyoutOpenMode::Hold);
    EXPECT_FALSE(has_key("preferences/toolFlyoutOpenMode"));
    EXPECT_EQ(tool_flyout_open_mode_from_token("Click"), ToolFlyoutOpenMode::Hold);
}

TEST_F(PreferenceStore, BooleansAndOptionalChoice) {
    EXPECT_TRUE(stored_recovery_enabled());
    // The optional keeps "never chosen" apart from a stored false.
    EXPECT_FALSE(stored_system_title_bar_choice().has_value());
    set_stored_system_title_bar(true);
    ASSERT_TRUE(stored_system_title_bar_choice().has_value());
    EXPECT_TRUE(*stored_system_title_bar_choice());
    // This flag defaults to true, so true removes the key; the thumbnail flag below defaults to
    // false and works the other way round.
    set_stored_use_shift_for_tool_switch(false);
    EXPECT_FALSE(stored_use_shift_for_tool_switch());
    set_stored_use_shift_for_tool_switch(true);
    EXPECT_FALSE(has_key("preferences/useShiftForToolSwitch"));
    set_stored_start_panel_keep_thumbnails_in_list_view(true);
    EXPECT_TRUE(stored_start_panel_keep_thumbnails_in_list_view());
    set_stored_start_panel_keep_thumbnails_in_list_view(false);
    EXPECT_FALSE(has_key("startPanel/keepThumbnailsInListView"));
    EXPECT_EQ(stored_start_panel_recent_sort_key(), "recent");
    set_stored_update_skipped_version("  1.56 ");
    EXPECT_EQ(stored_update_skipped_version(), "1.56");
    // A size with a negative side is not stored.
    set_stored_layer_style_dialog_size(QSize(-1, 400));
    EXPECT_FALSE(has_key("layerStyle/dialogSize"));
    set_stored_layer_style_dialog_size(QSize(640, 480));
    EXPECT_EQ(stored_layer_style_dialog_size(), QSize(640, 480));
}

TEST_F(PreferenceStore, LegacyPluginSettings) {
    struct Case {
        const char* stored;
        std::pair<int, int> read;
    };
    // Case and outer spaces are ignored. 800x600 falls back to 1280x1024 while 1024x768 is
    // accepted, and a missing or third part also falls back. Two sides that are not numbers give
    // {0, 0}, the same pair as "monitor".
    const Case cases[] = {
        {" Monitor ", {0, 0}},         {"1600X1200", {1600, 1200}}, {"800x600", {1280, 1024}},
        {"1280x", {1280, 1024}},       {"axb", {0, 0}},             {"1024x768", {1024, 768}},
        {"1600x1200x1", {1280, 1024}}, {"", {1280, 1024}},
    };
    for (const auto& c : cases) {
        store_raw("plugins/screenSize", c.stored);
        EXPECT_EQ(stored_legacy_plugin_screen_size(), c.read) << c.stored;
    }
    // Only a pair of two zeros means the monitor; a single zero side is stored as the fallback
    // size.
    set_stored_legacy_plugin_screen_size({0, 600});
    EXPECT_EQ(app_settings().value("plugins/screenSize").toString(), "1280x1024");
    set_stored_legacy_plugin_screen_size({0, 0});
    EXPECT_EQ(app_settings().value("plugins/screenSize").toString(), "monitor");
    set_stored_legacy_plugin_screen_size({1600, 1200});
    EXPECT_EQ(app_settings().value("plugins/screenSize").toString(), "1600x1200");

    // The empty entry and the second "/a" are dropped, and the first occurrences keep their order.
    set_stored_legacy_plugin_folders({"", "/a", "/b", "/a"});
    EXPECT_EQ(stored_legacy_plugin_folders(), (QStringList{"/a", "/b"}));
}

TEST_F(PreferenceStore, AlternativeFilesForBrushesAndRecents) {
    // A variable that is set but empty counts as unset, so the brushes stay in the main settings
    // file.
    setenv("VELMOR_BRUSH_SETTINGS_FILE", "", 1);
    EXPECT_EQ(brush_library_settings().fileName(), app_settings_file_path());
    const QString file = root + "/brushes.ini";
    setenv("VELMOR_BRUSH_SETTINGS_FILE", file.toUtf8().constData(), 1);
    EXPECT_EQ(brush_library_settings().fileName(), file);
    // The environment outlives the fixture, so the variable is removed for the tests that follow.
    unsetenv("VELMOR_BRUSH_SETTINGS_FILE");
    unsetenv("VELMOR_RECENT_SETTINGS_FILE");
    EXPECT_EQ(recent_history_settings().fileName(), app_settings_file_path());
}

}  // namespace
}  // namespace velmor::ui
