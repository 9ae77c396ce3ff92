// The Layer Style dialog's Styles pane through the real window's Layer menu:
// the remembered view, presets applied from the grid with their patterns
// (adopted for the preview, given back on Cancel), "No Style", the New Style
// dialog, and styles exported to an .asl file read back by our reader.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "formats/presets/asl_file.h"
#include "layer_style_dialog_driving.h"
#include "support/layer_fixtures.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/appearance/layer_style_pattern_picker.h"
#include "ui/appearance/layer_style_styles_pane.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/presets/style_browser_widget.h"
#include "ui/presets/style_library.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/style_contour_libraries.h"

namespace velmor::ui {
namespace {

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;
using test::DialogAnswerer;

// The document and the library both use this id for patterns with different pixels. The clash is
// deliberate: applying the preset must not draw with the document's pattern or overwrite it.
constexpr const char* kShared = "shared-pattern";

PatternResource resource(const std::string& id, const std::string& name, PixelBuffer tile) {
    PatternResource r;
    r.id = id;
    r.name = name;
    r.pixels = std::move(tile);
    return r;
}

// Stores are equal when they hold the same ids with the same pixels in the same order; names are
// not compared. The size check comes first so that the loop can index both lists.
bool same_store(const PatternStore& a, const PatternStore& b) {
    if (a.patterns.size() != b.patterns.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.patterns.size(); ++i) {
        if (a.patterns[i].id != b.patterns[i].id || !pattern_tiles_equal(a.patterns[i].pixels, b.patterns[i].pixels)) {
            return false;
        }
    }
    return true;
}

// Members are initialised in the order they are declared, so the harness must stay first: the
// window comes from it, and the library comes from the window.
struct StylesPaneWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    StyleLibrary& library = window_style_library(window);
    QString shadow_preset;
    QString pattern_preset;
    QString blending_preset;

    StylesPaneWindow() {
        Document document(16, 16, PixelFormat::rgba8());
        // The document holds the preset's pattern id with other pixels.
        document.metadata().pattern_store.adopt(resource(kShared, "Sand", test::solid_rgba8(4, 4, 200, 180, 90)));
        // The layers start with hidden effects and an inner glow, so a preset has something to
        // replace and something to make visible. Layer 4 alone lets its mask hide effects, which
        // shows whether a preset spreads that flag across a selection.
        for (const std::uint64_t id : {3U, 4U, 5U}) {
            Layer layer = test::placed_layer(id, test::solid_rgba8(8, 8, 200, 10, 10), 4, 4);
            layer.set_name("Layer " + std::to_string(id));
            layer.set_opacity(0.5F);
            layer.layer_style().effects_visible = false;
            layer.layer_style().layer_mask_hides_effects = id == 4;
            LayerInnerGlow glow;
            glow.enabled = true;
            layer.layer_style().inner_glows = {glow};
            document.layers().push_back(std::move(layer));
        }
        document.set_active_layer(3);
        harness.add_document(std::move(document));

        LayerStyle shadow;
        LayerDropShadow drop;
        drop.enabled = true;
        drop.size = 7;
        shadow.drop_shadows = {drop};
        // Without a blend value the preset describes effects alone, so applying it must leave the
        // layer's opacity and blend mode as they are.
        shadow_preset = library.add_style(QStringLiteral("Shadow Only"), shadow, std::nullopt, {}, QString());
        LayerStyle patterned;
        LayerPatternOverlay overlay;
        overlay.enabled = true;
        overlay.pattern_id = kShared;
        overlay.pattern_name = "Moss";
        patterned.pattern_overlays = {overlay};
        const PatternResource moss = resource(kShared, "Moss", test::solid_rgba8(4, 4, 20, 120, 30));
        // The braces pass a view of one pattern, which travels with the style into the library.
        // Its tile is green (20, 120, 30), while the document's tile under the same id is
        // sand-coloured.
        pattern_preset = library.add_style(QStringLiteral("Mossy"), patterned, std::nullopt, {&moss, 1}, QString());
        psd::AslBlendSettings blend;
        // Preset opacities are whole percentages, whereas the layer keeps fractions: 30 here
        // becomes 0.3 on the layer.
        blend.opacity = 30;
        blend.fill_opacity = 60;
        blend.blend_mode = BlendMode::multiply;
        blending_preset = library.add_style(QStringLiteral("Multiplied"), shadow, blend, {}, QString());
    }
    // The id must exist, as the lookup result is dereferenced without a check. Tests call this
    // anew after a dialog run instead of holding on to a reference.
    Layer& layer(std::uint64_t id = 3) { return *window.document().find_layer(id); }
    PatternStore& store() { return window.document().metadata().pattern_store; }

    // Selects the layers, opens the dialog from the menu on the Styles page and hands it to the
    // callback. The callback has to close the dialog itself with OK or Cancel, because the
    // function waits for it to disappear.
    void run(const std::vector<std::uint64_t>& layers, const std::function<void(QDialog&)>& drive) {
        window.select_layers_in_layer_list(layers, layers.front(), false);
        DialogAnswerer answers;
        bool driven = false;
        // The answer is registered before the menu entry is triggered, so it is ready when the
        // dialog opens. Its lambda refers to local variables, which is one reason to wait for it
        // before returning.
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
            for (int row = 0; row < list.count(); ++row) {
                // The page is found by the value stored in its row, not by a row number, so adding
                // or moving categories does not send the tests to another page.
                if (list.item(row)->data(category_page_role).toInt() ==
                    static_cast<int>(LayerStyleCategoryPage::style_presets)) {
                    list.setCurrentRow(row);
                }
            }
            drive(static_cast<QDialog&>(dialog));
            driven = true;
        });
        trigger_entry(window, "layerMenuStyleBlendingOptionsAction");
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        // Having been driven is not the same as being closed. Waiting for the dialog to vanish,
        // then running pending events, lets the outcome of OK or Cancel reach the document before
        // a test reads it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")) == nullptr; }, 5000));
        QApplication::processEvents();
    }

    static void click_grid_entry(QDialog& dialog, const QString& id) {
        auto& grid = part<PresetGridWidget>(dialog, QStringLiteral("layerStyleStylesGrid"));
        for (int row = 0; row < grid.count(); ++row) {
            QListWidgetItem* item = grid.item(row);
            if (PresetGridWidget::item_entry_id(item) == id) {
                // The item's rectangle is given in viewport coordinates, so an entry further down
                // has to be scrolled into view before a click at its centre can land on it.
                grid.scrollToItem(item);
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualItemRect(item).center());
                return;
            }
        }
        ADD_FAILURE() << "no grid entry " << id.toStdString();
    }
};

TEST_F(StylesPaneWindow, TheGridShowsUntilTheListIsChosen) {
    // A name from a file is shown as it is, never as markup.
    const QString marked_up = library.add_style(QStringLiteral("<b>Bold</b>"), LayerStyle{}, std::nullopt, {}, {});
    run({3}, [&](QDialog& dialog) {
        auto& grid = part<PresetGridWidget>(dialog, QStringLiteral("layerStyleStylesGrid"));
        // Counting the matches keeps the tooltip check from passing unnoticed when the entry is
        // missing from the grid, and also catches an entry listed twice.
        int found = 0;
        for (int row = 0; row < grid.count(); ++row) {
            if (PresetGridWidget::item_entry_id(grid.item(row)) == marked_up) {
                ++found;
                EXPECT_EQ(grid.item(row)->data(Qt::ToolTipRole).toString(),
                          QStringLiteral("<p>&lt;b&gt;Bold&lt;/b&gt;</p>"));
            }
        }
        EXPECT_EQ(found, 1);
        auto& views = part<QStackedWidget>(dialog, QStringLiteral("layerStyleStylesViews"));
        EXPECT_TRUE(part<QWidget>(dialog, QStringLiteral("layerStyleStylesPane")).isVisible());
        // Page 1 of the stack is the grid and page 0 the list. The grid is expected here because
        // no other choice has been stored yet.
        EXPECT_EQ(views.currentIndex(), 1);
        EXPECT_TRUE(part<QToolButton>(dialog, QStringLiteral("layerStyleStylesGridViewButton")).isChecked());
        EXPECT_FALSE(part<QToolButton>(dialog, QStringLiteral("layerStyleStylesListViewButton")).isChecked());
        EXPECT_EQ(PresetGridWidget::item_entry_id(grid.item(0)), QString::fromLatin1(kNoStyleId));
        QTest::mouseClick(&part<QToolButton>(dialog, QStringLiteral("layerStyleStylesListViewButton")), Qt::LeftButton);
        EXPECT_EQ(views.currentIndex(), 0);
        // The choice is stored at the click, not on OK, so it survives the Cancel that follows.
        // The second run opens with the list for that reason.
        EXPECT_FALSE(stored_layer_style_styles_grid_view());
        press(dialog, QDialogButtonBox::Cancel);
    });
    run({3}, [&](QDialog& dialog) {
        EXPECT_EQ(part<QStackedWidget>(dialog, QStringLiteral("layerStyleStylesViews")).currentIndex(), 0);
        auto& grid_button = part<QToolButton>(dialog, QStringLiteral("layerStyleStylesGridViewButton"));
        QTest::mouseClick(&grid_button, Qt::LeftButton);
        // The second click hits a button that is already checked, where a plain toggle would
        // switch it off and leave neither view marked.
        QTest::mouseClick(&grid_button, Qt::LeftButton);
        EXPECT_TRUE(grid_button.isChecked()) << "a click on the view shown keeps it checked";
        EXPECT_TRUE(stored_layer_style_styles_grid_view());
        press(dialog, QDialogButtonBox::Cancel);
    });
}

TEST_F(StylesPaneWindow, APresetWithoutBlendingOptionsReplacesTheEffectsAndShowsThem) {
    run({3}, [&](QDialog& dialog) {
        // The box starts off because the fixture hides the layer's effects. Choosing a preset has
        // to turn it on, or the user would pick a style and see no change.
        EXPECT_FALSE(part<QCheckBox>(dialog, QStringLiteral("layerStyleShowEffectsCheck")).isChecked());
        click_grid_entry(dialog, shadow_preset);
        EXPECT_TRUE(part<QCheckBox>(dialog, QStringLiteral("layerStyleShowEffectsCheck")).isChecked());
        // The layer's opacity of 0.5 reads as 50 and stays there, since this preset brings no
        // blending options.
        EXPECT_EQ(part<QSpinBox>(dialog, QStringLiteral("layerStyleOpacitySpin")).value(), 50);
        // Applying a preset refreshes the dialog's controls, and the category list must remain on
        // the Styles page so that the user can go on trying others.
        EXPECT_EQ(part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList")).currentItem()->data(
                      category_page_role),
                  static_cast<int>(LayerStyleCategoryPage::style_presets));
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(layer().layer_style().drop_shadows.size(), 1U);
    EXPECT_EQ(layer().layer_style().drop_shadows[0].size, 7);
    // The old glow may be gone or merely switched off; both satisfy the rule that the preset's
    // effects replace the ones before.
    EXPECT_TRUE(layer().layer_style().inner_glows.empty() || !layer().layer_style().inner_glows[0].enabled);
    EXPECT_TRUE(layer().layer_style().effects_visible);
    EXPECT_FLOAT_EQ(layer().opacity(), 0.5F);
}

TEST_F(StylesPaneWindow, APresetWithBlendingOptionsSetsThemAndNoStyleRemovesEveryEffect) {
    run({3}, [&](QDialog& dialog) {
        click_grid_entry(dialog, blending_preset);
        EXPECT_EQ(part<QSpinBox>(dialog, QStringLiteral("layerStyleOpacitySpin")).value(), 30);
        EXPECT_EQ(part<QSpinBox>(dialog, QStringLiteral("layerStyleFillOpacitySpin")).value(), 60);
        EXPECT_EQ(part<QComboBox>(dialog, QStringLiteral("layerStyleBlendModeCombo")).currentData().toInt(),
                  static_cast<int>(BlendMode::multiply));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FLOAT_EQ(layer().opacity(), 0.3F);
    EXPECT_EQ(layer().blend_mode(), BlendMode::multiply);
    run({3}, [&](QDialog& dialog) {
        // "No Style" clears the effects but leaves the blending options alone, so the opacity of
        // 0.3 set by the previous preset is still there afterwards.
        click_grid_entry(dialog, QString::fromLatin1(kNoStyleId));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(layer().layer_style().effect_count(), 0U);
    EXPECT_FLOAT_EQ(layer().opacity(), 0.3F);
}

// The preset's pattern takes a new id, once per run; Cancel gives the store
// back as it was, OK keeps the pattern the applied style references.
TEST_F(StylesPaneWindow, APresetsPatternIsAdoptedUnderAFreshIdAndCancelGivesTheStoreBack) {
    // A copy, not a reference: the store changes while the dialog is open, and the comparison
    // after Cancel needs its earlier content.
    const PatternStore before = store();
    std::string first_id;
    run({3}, [&](QDialog& dialog) {
        click_grid_entry(dialog, pattern_preset);
        // The preview may reach the layer after the click has returned, so the test waits for the
        // overlay before reading the id it was given.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !layer().layer_style().pattern_overlays.empty(); }, 5000));
        first_id = layer().layer_style().pattern_overlays[0].pattern_id;
        EXPECT_NE(first_id, kShared);
        ASSERT_NE(store().find(first_id), nullptr) << "the preview renders the preset's pattern";
        click_grid_entry(dialog, pattern_preset);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !layer().layer_style().pattern_overlays.empty(); }, 5000));
        // Choosing the same preset again must reuse the pattern adopted the first time. A new id
        // per click would fill the store with copies while the user tries presets.
        EXPECT_EQ(layer().layer_style().pattern_overlays[0].pattern_id, first_id);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(same_store(store(), before));
    EXPECT_TRUE(layer().layer_style().pattern_overlays.empty());

    run({3}, [&](QDialog& dialog) {
        click_grid_entry(dialog, pattern_preset);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(layer().layer_style().pattern_overlays.size(), 1U);
    const std::string id = layer().layer_style().pattern_overlays[0].pattern_id;
    ASSERT_NE(store().find(id), nullptr);
    EXPECT_TRUE(pattern_tiles_equal(store().find(id)->pixels, test::solid_rgba8(4, 4, 20, 120, 30)));
    // The document's own pattern keeps its pixels under the shared id, so layers that already used
    // it look the same. The store has grown by exactly one, the preset's pattern under its new id.
    EXPECT_TRUE(pattern_tiles_equal(store().find(kShared)->pixels, before.find(kShared)->pixels));
    EXPECT_EQ(store().patterns.size(), before.patterns.size() + 1);
}

TEST_F(StylesPaneWindow, AStyleChosenInTheStylesManagerIsApplied) {
    run({3}, [&](QDialog& dialog) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("styleManagerDialog"), [&](QWidget& manager) {
            auto& tree = part<StyleBrowserWidget>(manager, QStringLiteral("styleManagerTree"));
            // Reloading with an id selects that style in the tree. The double click is then sent
            // as a signal, which avoids having to find the row on screen.
            tree.reload(shadow_preset);
            emit tree.style_double_clicked(shadow_preset);
            if (manager.isVisible()) {
                ADD_FAILURE() << "the Styles Manager did not take the style";
                // Closing a manager that stayed open lets the test end with a failure instead of
                // waiting on a dialog nobody answers.
                static_cast<QDialog&>(manager).reject();
            }
        });
        QTest::mouseClick(&part<QPushButton>(dialog, QStringLiteral("layerStyleManageStylesButton")),
                          Qt::LeftButton);
        EXPECT_TRUE(answers.all_answered());
        // The grid behind the manager has to mark the style chosen there, so that the pane shows
        // what is applied.
        EXPECT_EQ(part<PresetGridWidget>(dialog, QStringLiteral("layerStyleStylesGrid")).current_id(), shadow_preset);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(layer().layer_style().drop_shadows.size(), 1U);
    EXPECT_EQ(layer().layer_style().drop_shadows[0].size, 7);
}

TEST_F(StylesPaneWindow, OverThreeLayersEachKeepsItsOwnMaskFlag) {
    run({3, 4, 5}, [&](QDialog& dialog) {
        click_grid_entry(dialog, shadow_preset);
        press(dialog, QDialogButtonBox::Ok);
    });
    for (const std::uint64_t id : {3U, 4U, 5U}) {
        ASSERT_EQ(layer(id).layer_style().drop_shadows.size(), 1U) << id;
        EXPECT_EQ(layer(id).layer_style().drop_shadows[0].size, 7) << id;
        // The mask flag belongs to the layer and not to the preset: it must stay true for layer 4
        // and false for the other two, while the shadow reaches all three.
        EXPECT_EQ(layer(id).layer_style().layer_mask_hides_effects, id == 4) << id;
        EXPECT_FLOAT_EQ(layer(id).opacity(), 0.5F) << id;
    }
}

TEST_F(StylesPaneWindow, NewStyleProposesTheNextNumberAndSavesTheBlendingOptionsWhenAsked) {
    // The proposed number is one more than the count, so seven entries lead to "Style 8". The loop
    // can only shrink the library, which therefore has to start with seven or more.
    while (library.entries().size() > 7) {
        ASSERT_TRUE(library.remove_style(library.entries().back().id));
    }
    QString added_id;
    run({3}, [&](QDialog& dialog) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("layerStyleNewStyleDialog"), [](QWidget& ask) {
            auto& name = part<QLineEdit>(ask, QStringLiteral("layerStyleNewStyleNameEdit"));
            EXPECT_EQ(name.text(), QStringLiteral("Style 8"));
            auto& folder = part<QComboBox>(ask, QStringLiteral("layerStyleNewStyleFolderCombo"));
            EXPECT_TRUE(folder.itemText(0).isEmpty());
            // The first choice is blank, and typing a name that is not listed puts the style in a
            // folder of that name.
            folder.setEditText(QStringLiteral("Mine"));
            part<QCheckBox>(ask, QStringLiteral("layerStyleNewStyleIncludeBlendCheck")).setChecked(true);
            press(ask, QDialogButtonBox::Ok);
        });
        QTest::mouseClick(&part<QPushButton>(dialog, QStringLiteral("layerStyleNewStyleButton")), Qt::LeftButton);
        EXPECT_TRUE(answers.all_answered());
        // The new style becomes the current one in the browser, which is how the test learns its
        // id. It has to be read before the second attempt below.
        added_id = part<StyleBrowserWidget>(dialog, QStringLiteral("layerStyleStylesBrowser")).current_id();

        // An empty name saves nothing and says nothing.
        DialogAnswerer blank;
        blank.expect(QStringLiteral("layerStyleNewStyleDialog"), [](QWidget& ask) {
            // Two spaces count as an empty name, so the text is trimmed before it is judged. The
            // count of eight checked later shows that nothing was added.
            part<QLineEdit>(ask, QStringLiteral("layerStyleNewStyleNameEdit")).setText(QStringLiteral("  "));
            press(ask, QDialogButtonBox::Ok);
        });
        QTest::mouseClick(&part<QPushButton>(dialog, QStringLiteral("layerStyleNewStyleButton")), Qt::LeftButton);
        EXPECT_TRUE(blank.all_answered());
        press(dialog, QDialogButtonBox::Cancel);
    });
    // The dialog was cancelled, yet the style is there: saving to the library takes effect at once
    // and is separate from the changes to the layer.
    ASSERT_EQ(library.entries().size(), 8U);
    const StyleLibraryEntry* added = library.find_entry(added_id);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, QStringLiteral("Style 8"));
    EXPECT_EQ(added->folder, QStringLiteral("Mine"));
    ASSERT_TRUE(added->blend.has_value());
    // The saved values come from the layer being edited: its opacity of 0.5 is stored as 50, and
    // its inner glow is the one effect in the style.
    EXPECT_EQ(added->blend->opacity, 50);
    ASSERT_EQ(added->style.inner_glows.size(), 1U);

    // Exported from the pane's browser and read again by our reader.
    test::ScratchFolder folder;
    const QString path = QString::fromStdString((folder / "styles.asl").string());
    run({3}, [&](QDialog& dialog) {
        auto& browser = part<StyleBrowserWidget>(dialog, QStringLiteral("layerStyleStylesBrowser"));
        // The order of the ids matters, as the checks on the file expect the new style first and
        // the patterned one second.
        EXPECT_TRUE(browser.export_ids_to({added_id, pattern_preset}, path));
        press(dialog, QDialogButtonBox::Cancel);
    });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::string error;
    // The reader gets a view of the bytes, not a copy, so the array must stay alive during the
    // call. On failure it returns no value and leaves its reason in the error text, which the next
    // check prints.
    const auto read = psd::read_asl(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
        error, nullptr, psd::kAslImportLimits);
    ASSERT_TRUE(read.has_value()) << error;
    ASSERT_EQ(read->styles.size(), 2U);
    EXPECT_EQ(read->styles[0].name, "Style 8");
    ASSERT_TRUE(read->styles[0].blend_settings.has_value());
    EXPECT_EQ(read->styles[0].blend_settings->opacity, 50);
    EXPECT_EQ(read->styles[1].style.pattern_overlays.size(), 1U);
    // Of the two styles just one uses a pattern, so one is exported. Its pixels are the library's
    // green tile, which shows that the export did not pick up the document's pattern with the same
    // id.
    ASSERT_EQ(read->patterns.size(), 1U);
    EXPECT_TRUE(pattern_tiles_equal(read->patterns[0].pixels, test::solid_rgba8(4, 4, 20, 120, 30)));
}

}  // namespace
}  // namespace velmor::ui
