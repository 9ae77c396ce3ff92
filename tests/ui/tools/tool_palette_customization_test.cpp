/*
 * Checks how the choices for the tool palette and the layers panel's footer are stored, normalized
 * and matched to presets. The fixture tests put values into the settings, either key by key or as
 * a whole record, and compare what comes back with the normalized form. The remaining tests work
 * on records in memory and touch no settings, so they use no fixture. Normalizing ties the parts
 * together: a record that means the default has to end up the same however it was written.
 */
#include "ui/tools/tool_palette_customization.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "support/qt_print.h"

namespace velmor::ui {
namespace {

// Gives each test its own empty settings folder, so no keys carry over from another test or from
// the user's real settings.
class StoredCustomization : public ::testing::Test {
protected:
    // folder_ is a member and therefore exists before this body runs, so its path is valid. The
    // root has to be set before the first call of app_settings() in a test.
    StoredCustomization() { set_app_settings_root(folder_.path()); }
    // The body runs before the members are destroyed, so the settings stop pointing at the folder
    // before QTemporaryDir removes it.
    ~StoredCustomization() override { set_app_settings_root(QString()); }

    // Every key of the two groups, with its value as the file holds it.
    [[nodiscard]] static QStringList palette_keys() {
        QSettings settings = app_settings();
        QStringList keys;
        for (const QString& key : settings.allKeys()) {
            if (key.startsWith(u"toolPalette/") || key.startsWith(u"layersPanel/")) {
                keys.append(key);
            }
        }
        // Sorted so that a comparison does not depend on the order in which QSettings lists its
        // keys.
        keys.sort();
        return keys;
    }

    QTemporaryDir folder_;
};

// Keeps order, duplicates and empty entries as given, since some tests need exactly such lists as
// input.
[[nodiscard]] QStringList ids(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* id : list) {
        result.append(QString::fromLatin1(id));
    }
    return result;
}

// With nothing stored, reading must give the normalized default record. Writing that default must
// then remove existing keys and not store default values in them.
TEST_F(StoredCustomization, TheDefaultRecordLeavesNoKey) {
    EXPECT_EQ(stored_tool_palette_customization(), normalized_tool_palette_customization({}));
    {
        // The inner block ends this object's life, which writes its pending changes before the
        // next call opens the settings again.
        QSettings settings = app_settings();
        settings.setValue("toolPalette/hiddenTools", ids({"tools.move"}));
        settings.setValue("toolPalette/layout", "two_columns");
        settings.setValue("layersPanel/footerButtonOrder", ids({"delete"}));
    }
    set_stored_tool_palette_customization(ToolPaletteCustomization{});
    EXPECT_EQ(palette_keys(), QStringList());
}

TEST_F(StoredCustomization, WritingThenReadingGivesTheNormalizedRecord) {
    ToolPaletteCustomization custom;
    // Holds an empty entry, a duplicate and an unknown id, out of order. Normalizing sorts the
    // list and drops the first two kinds but keeps "tools.bogus", so five entries become three.
    custom.hidden_tools = ids({"tools.zoom", "", "tools.brush", "tools.zoom", "tools.bogus"});
    custom.two_columns = true;
    custom.ungroup_tools = true;
    custom.show_separators = false;
    custom.wheel_scroll = false;
    custom.show_expand_button = false;
    custom.show_scroll_arrows = false;
    custom.hidden_footer_items = ids({"screen_mode", "colors"});
    custom.footer_button_order = ids({"delete", "new_layer"});
    set_stored_tool_palette_customization(custom);
    const ToolPaletteCustomization read = stored_tool_palette_customization();
    EXPECT_EQ(read, normalized_tool_palette_customization(custom));
    EXPECT_EQ(read.hidden_tools, ids({"tools.bogus", "tools.brush", "tools.zoom"}));
    // Normalizing a second time must change nothing; otherwise a record would drift with each load
    // and save.
    EXPECT_EQ(normalized_tool_palette_customization(read), read);
    EXPECT_EQ(app_settings().value("toolPalette/layout").toString(), QStringLiteral("two_columns"));
    EXPECT_EQ(app_settings().value("toolPalette/wheelScroll").toBool(), false);
}

// Footer buttons use two keys: those shown by default are listed when hidden, and the opt-in ones
// are listed when shown. The record itself has just the hidden list, so reading and writing
// translate between the two.
TEST_F(StoredCustomization, OptInButtonsShowOnlyWhenListed) {
    {
        QSettings settings = app_settings();
        settings.setValue("layersPanel/shownFooterButtons", ids({"link", "merge_down"}));
    }
    const ToolPaletteCustomization read = stored_tool_palette_customization();
    // There are six opt-in buttons. link and merge_down are listed as shown, so the other four
    // come back as hidden.
    EXPECT_EQ(read.hidden_footer_buttons, ids({"merge_visible", "move_down", "move_up", "rasterize"}));

    ToolPaletteCustomization custom;
    // The way back: duplicate is shown by default, so it goes under the hidden key. Of the opt-in
    // buttons only link is absent from this list, so it alone goes under the shown key.
    custom.hidden_footer_buttons = ids({"duplicate", "merge_down", "merge_visible", "move_down", "move_up",
                                        "rasterize"});
    set_stored_tool_palette_customization(custom);
    EXPECT_EQ(app_settings().value("layersPanel/hiddenFooterButtons").toStringList(), ids({"duplicate"}));
    EXPECT_EQ(app_settings().value("layersPanel/shownFooterButtons").toStringList(), ids({"link"}));
}

TEST(LayerFooterOrder, ResolutionKeepsKnownIdsAndFillsTheRest) {
    // The unknown id and the second new_layer are dropped, the two known ids keep their given
    // order, and the missing ones are filled in after them.
    EXPECT_EQ(resolved_layer_footer_order(ids({"delete", "new_layer", "bogus", "new_layer"})),
              ids({"delete", "new_layer", "new_folder", "new_adjustment", "layer_styles", "add_mask", "duplicate",
                   "link", "move_up", "move_down", "merge_down", "merge_visible", "rasterize", "animation"}));
    EXPECT_EQ(resolved_layer_footer_order({}), default_layer_footer_order());
    // A missing id goes behind the one that precedes it in the default order: delete follows
    // animation, and move_down follows move_up. new_layer has no predecessor, so it goes to the
    // front and the ids up to link line up behind it.
    EXPECT_EQ(resolved_layer_footer_order(ids({"animation", "move_up"})),
              ids({"new_layer", "new_folder", "new_adjustment", "layer_styles", "add_mask", "duplicate", "link",
                   "animation", "delete", "move_up", "move_down", "merge_down", "merge_visible", "rasterize"}));
    ToolPaletteCustomization defaults;
    // Spelling out the full default order means the same as giving none, so normalizing empties
    // the list.
    defaults.footer_button_order = default_layer_footer_order();
    EXPECT_TRUE(normalized_tool_palette_customization(defaults).footer_button_order.isEmpty());
}

// Applies each preset to a fresh record and reads it back three ways: the shown buttons in order,
// the preset recognised from them, and its token.
TEST(LayerFooterPresets, EachPresetShowsExactlyItsButtons) {
    struct Case {
        LayerFooterPreset preset;
        const char* token;
        QStringList shown;
    };
    const Case cases[] = {
        {LayerFooterPreset::Velmor, "velmor",
         ids({"new_layer", "new_folder", "new_adjustment", "layer_styles", "add_mask", "duplicate", "animation",
              "delete"})},
        {LayerFooterPreset::Photoshop, "photoshop",
         ids({"link", "layer_styles", "add_mask", "new_adjustment", "new_folder", "new_layer", "delete"})},
        {LayerFooterPreset::AffinityPhoto, "affinity_photo",
         ids({"duplicate", "add_mask", "new_adjustment", "layer_styles", "new_folder", "new_layer", "delete"})},
        {LayerFooterPreset::Gimp, "gimp",
         ids({"new_layer", "new_folder", "move_up", "move_down", "duplicate", "merge_down", "add_mask", "delete"})},
        {LayerFooterPreset::Krita, "krita",
         ids({"new_layer", "new_folder", "duplicate", "new_adjustment", "add_mask", "move_down", "move_up",
              "layer_styles", "delete"})},
    };
    for (const Case& c : cases) {
        ToolPaletteCustomization custom;
        // An id that no preset knows is already hidden. Applying the preset must keep it, and it
        // must not disturb the matching.
        custom.hidden_footer_buttons.append(QStringLiteral("future_button"));
        apply_layer_footer_preset(custom, c.preset);
        EXPECT_EQ(shown_layer_footer_buttons(custom), c.shown) << c.token;
        EXPECT_EQ(matching_layer_footer_preset(custom), c.preset) << c.token;
        EXPECT_TRUE(custom.hidden_footer_buttons.contains(QStringLiteral("future_button"))) << c.token;
        EXPECT_EQ(layer_footer_preset_token(c.preset), QString::fromLatin1(c.token));
    }
    // 9 is no preset, so token and label fall back to those of the first row instead of failing.
    EXPECT_EQ(layer_footer_preset_token(static_cast<LayerFooterPreset>(9)), QStringLiteral("velmor"));
    EXPECT_EQ(layer_footer_preset_label(LayerFooterPreset::Photoshop), QStringLiteral("Adobe Photoshop"));
    EXPECT_EQ(layer_footer_preset_label(static_cast<LayerFooterPreset>(9)), QStringLiteral("Velmor"));
    EXPECT_EQ(matching_layer_footer_preset(ToolPaletteCustomization{}), LayerFooterPreset::Velmor);
}

// The match is made on the visible result, so the order of shown buttons counts while extra
// entries in the hidden list do not.
TEST(LayerFooterPresets, OnlyTheShownButtonsDecideTheMatch) {
    ToolPaletteCustomization custom;
    apply_layer_footer_preset(custom, LayerFooterPreset::Photoshop);
    ToolPaletteCustomization moved = custom;
    // Swapping the first two buttons gives an order that fits no preset, which is reported as an
    // empty optional and not as the nearest preset.
    moved.footer_button_order.swapItemsAt(0, 1);
    EXPECT_EQ(matching_layer_footer_preset(moved), std::nullopt);
    ToolPaletteCustomization hidden_again = custom;
    // This preset does not show rasterize anyway, so listing it as hidden leaves the shown
    // buttons, and with them the match, unchanged.
    hidden_again.hidden_footer_buttons.append(QStringLiteral("rasterize"));
    EXPECT_EQ(matching_layer_footer_preset(hidden_again), LayerFooterPreset::Photoshop);
}

// A number cast to the enum may name no enumerator, as a damaged setting could. Each label
// function then gives its default text, and the valid values next to it show that the fallback is
// not used for everything.
TEST(PalettePreferenceLabels, OutOfRangeValuesReadAsTheirDefaults) {
    EXPECT_EQ(toolbar_icon_size_label(static_cast<ToolbarIconSize>(9)), QStringLiteral("Normal"));
    EXPECT_EQ(toolbar_icon_size_label(ToolbarIconSize::Biggest), QStringLiteral("Biggest"));
    EXPECT_EQ(tool_flyout_open_mode_label(static_cast<ToolFlyoutOpenMode>(7)), QStringLiteral("Click and hold"));
    EXPECT_EQ(tool_flyout_open_mode_label(ToolFlyoutOpenMode::Hover), QStringLiteral("Hover"));
}

}  // namespace
}  // namespace velmor::ui
