// Crop presets: the stored user presets read back by their rules, the menu
// rows with the size templates, which row a crop state matches, and Save
// Preset... and Delete Preset from the real window's preset combo, checked in
// the settings they leave.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QInputDialog>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>

#include "support/options_bar_window.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/preferences.h"
#include "ui/tools/crop_presets.h"
#include "ui/window/options_bar/options_bar_crop.h"

namespace velmor::ui {
namespace {

// These tests seed the settings with preset JSON, run the preset functions or the window's preset
// combo on it, and compare the results and the text left in the settings. The load, add, remove
// and row functions are called without a window argument and work on the same stored key as the
// combo, so even tests of plain functions create a PresetWindow first. Rows are returned as a
// snapshot: after the stored presets change, they must be fetched again.
struct PresetWindow : test::OptionsBarWindow {
    explicit PresetWindow(const QString &stored = QString())
        : OptionsBarWindow([stored](QSettings &settings) {
              // A null string, the default, leaves the key unwritten, so a test can start with no
              // stored presets at all.
              if (!stored.isNull()) {
                  settings.setValue(QLatin1String(kUserPresetsKey), stored);
              }
          }) {}

    [[nodiscard]] CropToolOptions &crop() { return *crop_tool_options_of(bar()); }
    void open(int width, int height) {
        harness.add_blank_document(width, height);
        choose(CanvasTool::Crop);
    }
    [[nodiscard]] QComboBox &combo() { return *control<QComboBox>("cropPresetCombo"); }
    [[nodiscard]] int row_of(const QString &text) { return combo().findText(text); }
    // Asks the item model because a combo box has no query for a single row's enabled state. The
    // text must belong to an existing row, as the item is dereferenced unchecked.
    [[nodiscard]] bool row_enabled(const QString &text) {
        auto *model = qobject_cast<QStandardItemModel *>(combo().model());
        return model->item(row_of(text))->isEnabled();
    }
    // Chooses a row as a user would. setCurrentIndex does not emit activated, which Qt keeps for
    // user choices, so it is emitted by hand. This works for disabled rows too, which lets tests
    // reach the handlers behind them. A missing text ends only this helper, not the calling test.
    void pick(const QString &text) {
        const int index = row_of(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo().setCurrentIndex(index);
        emit combo().activated(index);
        settle();
    }
    // Gives the raw JSON text, so tests can compare exactly what was written; a missing key reads
    // as an empty string.
    [[nodiscard]] static QString stored() { return app_settings().value(QLatin1String(kUserPresetsKey)).toString(); }
};

TEST(CropPresets, StoredPresetsAreReadByTheirRules) {
    const QString stored = QStringLiteral(R"([{"id":"user-3","name":"  Wide   cinema ","kind":"ratio","w":21,"h":9},)"
                                          R"({"id":"User-4","name":"capital","kind":"ratio","w":1,"h":1},)"
                                          R"({"id":"user-5","name":"kind","kind":"Ratio","w":1,"h":1},)"
                                          R"({"id":"user-6","name":"zero","kind":"size","w":0,"h":10},)"
                                          R"({"id":"user-7","name":"","kind":"size","w":10,"h":10},)"
                                          R"({"id":"user-8","name":"narrow","kind":"size","w":0.4,"h":40000},)"
                                          R"({"id":"user-9","name":"long","kind":"ratio","w":25000,"h":1},)"
                                          R"({"id":"user-10","name":"negative","kind":"ratio","w":-2,"h":1}])");
    PresetWindow w(stored);
    const std::vector<CropUserPreset> presets = load_crop_user_presets();
    // Of the eight entries, those with a capital in the id, a capital in the kind, a zero width,
    // an empty name or a negative width are dropped one by one; the others still load, in their
    // stored order.
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].id, QStringLiteral("user-3"));
    // Spaces at the ends go and runs inside shrink to one.
    EXPECT_EQ(presets[0].name, QStringLiteral("Wide cinema"));
    EXPECT_FALSE(presets[0].size);
    EXPECT_EQ(presets[0].value, QSizeF(21, 9));
    EXPECT_TRUE(presets[1].size);
    // Positive numbers out of range are brought into it, not refused: for a size, 0.4 becomes 1
    // and 40000 becomes 30000.
    EXPECT_EQ(presets[1].value, QSizeF(1, 30000));
    // Ratios have a lower ceiling than sizes: 25000 becomes 10000.
    EXPECT_EQ(presets[2].value, QSizeF(10000, 1));
    // Malformed text holds no presets.
    app_settings().setValue(QLatin1String(kUserPresetsKey), QStringLiteral("{\"id\":"));
    EXPECT_TRUE(load_crop_user_presets().empty());
}

TEST(CropPresets, IdsAreNeverReusedAndTheLastDeletionRemovesTheKey) {
    PresetWindow w;
    EXPECT_EQ(add_crop_user_preset(QStringLiteral("a"), false, QSizeF(3, 2)), QStringLiteral("user-1"));
    EXPECT_EQ(add_crop_user_preset(QStringLiteral("b"), false, QSizeF(4, 3)), QStringLiteral("user-2"));
    // The name also holds an invisible text direction mark, which is removed along with the
    // spaces, so it is stored as plain "c".
    EXPECT_EQ(add_crop_user_preset(QStringLiteral(" c\u2067 "), true, QSizeF(640, 480)), QStringLiteral("user-3"));
    EXPECT_TRUE(remove_crop_user_preset(QStringLiteral("user-2")));
    // With user-1 and user-3 left, the new id is user-4: the gap at 2 is not filled, so an old id
    // does not come to mean another preset.
    EXPECT_EQ(add_crop_user_preset(QStringLiteral("d"), false, QSizeF(5, 4)), QStringLiteral("user-4"));
    // The text can be compared exactly because Qt writes the keys of a JSON object in sorted
    // order, whatever order they were added in.
    EXPECT_EQ(PresetWindow::stored(), QStringLiteral(R"([{"h":2,"id":"user-1","kind":"ratio","name":"a","w":3},)"
                                                     R"({"h":480,"id":"user-3","kind":"size","name":"c","w":640},)"
                                                     R"({"h":4,"id":"user-4","kind":"ratio","name":"d","w":5}])"));
    // Removing an id that is already gone reports false and leaves the others alone.
    EXPECT_FALSE(remove_crop_user_preset(QStringLiteral("user-2")));
    for (const char *id : {"user-1", "user-3", "user-4"}) {
        EXPECT_TRUE(remove_crop_user_preset(QLatin1String(id)));
    }
    // The key itself disappears; no empty array is left behind.
    EXPECT_FALSE(app_settings().contains(QLatin1String(kUserPresetsKey)));
}

TEST(CropPresets, RowsListTemplatesThenUserPresetsThenTheCommands) {
    PresetWindow w(QStringLiteral(R"([{"id":"user-1","name":"Mine","kind":"size","w":800,"h":600}])"));
    const std::vector<CropPresetRow> rows = crop_preset_rows();
    // The sum follows the groups in the list. Eight rows come first, so the six size templates are
    // rows 8 to 13, the one user preset is row 14 and the two commands are rows 15 and 16.
    ASSERT_EQ(rows.size(), 2u + 1u + 5u + 6u + 1u + 2u);
    EXPECT_EQ(rows[8].kind, template_size_row);
    EXPECT_EQ(rows[8].label, QStringLiteral("1280 x 720 px (720p)"));
    EXPECT_TRUE(rows[8].separator_before);
    EXPECT_EQ(rows[13].label, QStringLiteral("1080 x 1920 px (Social Story)"));
    EXPECT_EQ(rows[14].kind, user_size_row);
    EXPECT_EQ(rows[14].user_id, QStringLiteral("user-1"));
    EXPECT_TRUE(rows[14].separator_before);
    EXPECT_EQ(rows[15].kind, save_preset_row);
    // A command row carries no dimensions, and a default QSizeF is -1 by -1.
    EXPECT_EQ(rows[16].value, QSizeF(-1, -1));
    EXPECT_GE(w.row_of(QStringLiteral("Mine")), 0);
}

TEST(CropPresets, TheMatchingRowFollowsTheCropState) {
    PresetWindow w(QStringLiteral(R"([{"id":"user-1","name":"Square mine","kind":"ratio","w":1,"h":1},)"
                                  R"({"id":"user-2","name":"Box","kind":"size","w":1920,"h":1080}])"));
    std::vector<CropPresetRow> rows = crop_preset_rows();
    // Captures rows by reference, so it also uses the list assigned near the end of the test. A
    // negative row number means no match and is turned into text before it could be used as an
    // index.
    const auto label = [&rows](const CropPresetState &state) {
        const int row = crop_preset_row_for_state(rows, state);
        return row < 0 ? QStringLiteral("none") : rows[static_cast<std::size_t>(row)].label;
    };
    // Numbers are compared as they stand, not as proportions: for a 4000 x 3000 document 4 : 3 is
    // the original ratio, but 8 : 6 falls back to plain Ratio. A user preset wins over the
    // original ratio, as the square document shows. Incomplete values such as 0 : 2, or size mode
    // without a size, give the plain row, and so does a size one pixel off a template.
    const struct {
        CropPresetState state;
        const char *expected;
    } cases[] = {
        {{false, QSizeF(4, 3), std::nullopt, QSize(4000, 3000)}, "Original Ratio"},
        {{false, QSizeF(8, 6), std::nullopt, QSize(4000, 3000)}, "Ratio"},
        {{false, QSizeF(16, 9), std::nullopt, QSize(4000, 3000)}, "16 : 9"},
        {{false, QSizeF(1, 1), std::nullopt, QSize(1000, 1000)}, "Square mine"},
        {{false, QSizeF(0, 2), std::nullopt, QSize(1000, 1000)}, "Ratio"},
        {{true, QSizeF(1, 1), std::nullopt, QSize(1000, 1000)}, "Size"},
        {{true, QSizeF(), QSize(1920, 1080), QSize(1000, 1000)}, "Box"},
        {{true, QSizeF(), QSize(1280, 720), QSize(1000, 1000)}, "1280 x 720 px (720p)"},
        {{true, QSizeF(), QSize(1281, 720), QSize(1000, 1000)}, "Size"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(label(c.state), QLatin1String(c.expected)) << c.expected;
    }
    // Without user presets the square document matches its own ratio first.
    store_crop_user_presets({});
    // The earlier rows still hold the removed presets, so the list has to be built again before
    // matching.
    rows = crop_preset_rows();
    EXPECT_EQ(label({false, QSizeF(1, 1), std::nullopt, QSize(1000, 1000)}), QStringLiteral("Original Ratio"));
}

TEST(CropPresets, NamesAndRatios) {
    // The ratio is reduced by the greatest common divisor: 1920 and 1080 share 120, which leaves
    // 16 and 9.
    EXPECT_EQ(crop_original_ratio(QSize(1920, 1080)), QSizeF(16, 9));
    // A document side of zero has no ratio, and the result is an invalid size.
    EXPECT_EQ(crop_original_ratio(QSize(0, 1080)), QSizeF(-1, -1));
    EXPECT_EQ(crop_ratio_preset_name(QSizeF(1.5, 1)), QStringLiteral("1.5 : 1"));
    EXPECT_EQ(crop_ratio_preset_name(QSizeF(16, 9)), QStringLiteral("16 : 9"));
    // At most two decimals are kept and trailing zeros are cut, so 0.004 becomes 0.00 and then
    // "0", while 2.25 stays whole.
    EXPECT_EQ(trimmed_number(0.004), QStringLiteral("0"));
    EXPECT_EQ(trimmed_number(2.25), QStringLiteral("2.25"));
}

TEST(CropPresets, SavePresetStoresTheRatioAndDeletePresetRemovesIt) {
    PresetWindow w;
    w.open(400, 300);
    w.pick(QStringLiteral("2 : 3 (4 : 6)"));
    EXPECT_TRUE(w.row_enabled(QStringLiteral("Save Preset...")));
    EXPECT_FALSE(w.row_enabled(QStringLiteral("Delete Preset")));
    QString proposed;
    test::DialogAnswerer answers;
    // The answer must be registered before the row is picked, because the dialog opens during the
    // pick. The name it proposes is copied out here and checked after the dialog has closed.
    answers.expect(QStringLiteral("cropSavePresetDialog"), [&proposed](QWidget &dialog) {
        auto &input = static_cast<QInputDialog &>(dialog);
        proposed = input.textValue();
        input.setTextValue(QStringLiteral("  Tall   print "));
        input.accept();
    });
    w.pick(QStringLiteral("Save Preset..."));
    // The proposal is made from the ratio alone, without the "(4 : 6)" of the template's label.
    EXPECT_EQ(proposed, QStringLiteral("2 : 3"));
    EXPECT_EQ(w.combo().currentText(), QStringLiteral("Tall print"));
    EXPECT_EQ(w.window().statusBar()->currentMessage(), QStringLiteral("Crop preset saved: Tall print"));
    EXPECT_EQ(PresetWindow::stored(),
              QStringLiteral(R"([{"h":3,"id":"user-1","kind":"ratio","name":"Tall print","w":2}])"));
    // The selected row is now the user preset itself, so there is nothing new to save, but there
    // is something to delete.
    EXPECT_FALSE(w.row_enabled(QStringLiteral("Save Preset...")));
    EXPECT_TRUE(w.row_enabled(QStringLiteral("Delete Preset")));
    // Saving again while the user preset is selected asks nothing.
    w.pick(QStringLiteral("Save Preset..."));
    // pick emits activated even though the row is disabled, so this tests the handler and not just
    // the greyed row: the count stays at one.
    EXPECT_EQ(load_crop_user_presets().size(), 1u);
    w.pick(QStringLiteral("Delete Preset"));
    EXPECT_EQ(w.window().statusBar()->currentMessage(), QStringLiteral("Crop preset deleted: Tall print"));
    EXPECT_FALSE(app_settings().contains(QLatin1String(kUserPresetsKey)));
    EXPECT_LT(w.row_of(QStringLiteral("Tall print")), 0);
    // Deleting the preset leaves the crop at 2 : 3, so the row that matches is the template again.
    EXPECT_EQ(w.combo().currentText(), QStringLiteral("2 : 3 (4 : 6)"));
    EXPECT_TRUE(answers.all_answered());
}

TEST(CropPresets, ASizeTemplateResizesTheBoxAboutItsCentre) {
    PresetWindow w;
    w.open(2000, 1000);
    w.pick(QStringLiteral("1280 x 720 px (720p)"));
    EXPECT_EQ(w.crop().settings().style, 1);
    EXPECT_EQ(w.canvas().crop_ratio_width(), 0.0);
    // The document's centre is 1000, 500. Half of 1280 x 720 is 640 x 360, which puts the top left
    // corner at 360, 140.
    EXPECT_EQ(w.canvas().crop_session_rect(), QRect(360, 140, 1280, 720));
    EXPECT_EQ(w.combo().currentText(), QStringLiteral("1280 x 720 px (720p)"));
    // A ratio of no size saves nothing: the combo goes back to Ratio.
    w.pick(QStringLiteral("Ratio"));
    EXPECT_FALSE(w.row_enabled(QStringLiteral("Save Preset...")));
    // The pick first moves the combo onto the command row, so finding Ratio there afterwards shows
    // that the handler put the selection back.
    w.pick(QStringLiteral("Save Preset..."));
    EXPECT_EQ(w.combo().currentText(), QStringLiteral("Ratio"));
    EXPECT_TRUE(load_crop_user_presets().empty());
}

}  // namespace
}  // namespace velmor::ui
