// The Layer Style dialog's pattern pickers: what the list holds, the popup's
// folder tree and sizes, the thumbnails, and through the real window's Layer
// menu saving a document pattern as a preset and picking a library pattern
// whose id the document holds with other pixels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/builtin_pattern_presets.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "layer_style_dialog_driving.h"
#include "support/layer_fixtures.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/appearance/layer_style_pattern_picker.h"
#include "ui/presets/pattern_library.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;
using test::DialogAnswerer;

// The tile is taken by value and moved into the resource, so a temporary passed by a caller is not
// copied again.
PatternResource resource(const std::string& id, const std::string& name, PixelBuffer tile) {
    PatternResource r;
    r.id = id;
    r.name = name;
    r.pixels = std::move(tile);
    return r;
}

// The ids run from doc-0 to doc-(count - 1), so a test can name a row by its number. All tiles
// have the same pixels; only id and name tell the patterns apart.
PatternStore store_of(int count) {
    PatternStore store;
    for (int i = 0; i < count; ++i) {
        store.adopt(resource("doc-" + std::to_string(i), "Doc " + std::to_string(i), test::solid_rgba8(4, 4, 9, 9, 9)));
    }
    return store;
}

std::vector<QString> texts(const QComboBox& combo) {
    std::vector<QString> list;
    for (int i = 0; i < combo.count(); ++i) {
        list.push_back(combo.itemText(i));
    }
    return list;
}

// The library lives in a scratch folder and does not touch the user's own presets. Its initializer
// reads folder, so folder has to be declared first; it is also destroyed last.
struct PatternPickerList : testing::Test {
    test::ScratchFolder folder;
    PatternLibrary library{QString::fromStdString((folder / "patterns").string())};
};

// The rows come in a fixed order: the patterns of the document, then library patterns the document
// does not hold, then one extra row if the wanted id is in neither. The combo is refilled several
// times below, and each fill must replace the earlier rows.
TEST_F(PatternPickerList, ListsTheDocumentThenTheLibraryAndAMissingRow) {
    PatternStore store;
    store.adopt(resource("a", "Stone", test::solid_rgba8(4, 4, 1, 2, 3)));
    // A pattern without a name is listed under its id, so its row is not blank.
    store.adopt(resource("no-name", "", test::solid_rgba8(4, 4, 1, 2, 3)));
    // The last argument is the id the entry should get. A non-empty result means the pattern was
    // stored. The folder name becomes part of the row text, as in "Nature / Moss".
    ASSERT_FALSE(library
                     .add_pattern(QStringLiteral("Moss"), test::solid_rgba8(4, 4, 0, 90, 0),
                                  QStringLiteral("Nature"), QStringLiteral("moss"))
                     .isEmpty());
    // Held by the document too: listed once, as the document's.
    ASSERT_FALSE(library.add_pattern(QStringLiteral("Stone copy"), test::solid_rgba8(4, 4, 1, 2, 3), QString(),
                                     QStringLiteral("a"))
                     .isEmpty());
    PatternPickerCombo combo;
    // The id "gone" is in neither source, so the combo gets a fourth row at index 3 and selects
    // it. The picker thereby keeps a reference it cannot resolve instead of moving to another
    // pattern.
    fill_pattern_combo(&combo, "gone", "Lost <b>tile</b>", &store, &library);
    EXPECT_EQ(texts(combo), (std::vector<QString>{QStringLiteral("Stone"), QStringLiteral("no-name"),
                                                   QStringLiteral("Nature / Moss"),
                                                   QStringLiteral("Lost <b>tile</b> (missing)")}));
    EXPECT_EQ(combo.currentIndex(), 3);
    EXPECT_EQ(selected_pattern_id(&combo), "gone");
    // The name comes back without the "(missing)" suffix, so the label text does not end up in the
    // saved record.
    EXPECT_EQ(selected_pattern_name(&combo), "Lost <b>tile</b>");
    EXPECT_TRUE(combo.itemIcon(3).isNull());
    // Qt reads tooltip text that looks like markup as rich text. The name is escaped here so that
    // its tags show as typed, while the row text itself stays unescaped.
    EXPECT_EQ(combo.itemData(3, Qt::ToolTipRole).toString(),
              QStringLiteral("<p>Lost &lt;b&gt;tile&lt;/b&gt; (missing)</p>"));

    // With no name to show, the missing row falls back to the id.
    fill_pattern_combo(&combo, "gone", "", &store, &library);
    EXPECT_EQ(combo.currentText(), QStringLiteral("gone (missing)"));
    fill_pattern_combo(&combo, "moss", "Moss", &store, &library);
    // The missing row from the previous fill is gone again: two document patterns and one library
    // pattern remain, and "moss" selects its row by id.
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Nature / Moss"));
    fill_pattern_combo(&combo, "", "", &store, &library);
    EXPECT_EQ(combo.currentIndex(), 0);
    // Without a store and a library, the list holds just the built-in patterns.
    fill_pattern_combo(&combo, "", "", nullptr, nullptr);
    EXPECT_EQ(combo.count(), static_cast<int>(builtin_pattern_presets().size()));
    PatternPickerCombo empty;
    PatternStore none;
    PatternLibrary empty_library(QString::fromStdString((folder / "empty").string()));
    // A library that is present but empty is not the same as none: the built-in patterns do not
    // step in, the list stays empty and the index is -1.
    fill_pattern_combo(&empty, "", "", &none, &empty_library);
    EXPECT_EQ(empty.currentIndex(), -1);
}

// The two document patterns take rows 0 and 1, so the first built-in pattern is row 2. The wanted
// name is passed empty, which shows that the row is found by its id alone.
TEST_F(PatternPickerList, WithoutALibraryTheBuiltInPatternsFillTheirFolder) {
    const PatternStore store = store_of(2);
    PatternPickerCombo combo;
    const BuiltinPatternPreset& first = builtin_pattern_presets().front();
    fill_pattern_combo(&combo, std::string(first.id), "", &store, nullptr);
    ASSERT_EQ(combo.count(), 2 + static_cast<int>(builtin_pattern_presets().size()));
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Checkerboard"));
    EXPECT_EQ(combo.itemData(2, kPatternNameRole).toString(), QStringLiteral("Checkerboard"));
    EXPECT_FALSE(combo.itemIcon(2).isNull());
}

// Rows in the popup, the height it gets and the folder state it keeps.
TEST_F(PatternPickerList, ThePopupIsAFolderTreeSizedByItsRows) {
    // Each case adds one closed folder row to its document patterns. The expected heights fit 30
    // pixels a row plus 4, held between 280 and 420: 8 patterns make 9 rows and 274, raised to
    // 280; 9 make 304; 12 make 394; 13 make 424, cut to 420.
    struct Case {
        int document_patterns;
        int height;
    };
    // The built-in patterns sit in one closed folder row.
    for (const Case c : {Case{8, 280}, Case{9, 304}, Case{12, 394}, Case{13, 420}, Case{40, 420}}) {
        const PatternStore store = store_of(c.document_patterns);
        PatternPickerCombo combo;
        combo.setObjectName(QStringLiteral("picker"));
        combo.resize(200, 24);
        fill_pattern_combo(&combo, "doc-0", "", &store, nullptr);
        combo.showPopup();
        ASSERT_NE(combo.popup(), nullptr);
        EXPECT_EQ(combo.popup()->height(), c.height) << c.document_patterns;
        // The combo itself is only 200 wide, so the popup does not simply take over its width.
        EXPECT_EQ(combo.popup()->width(), 320);
        combo.hidePopup();
        // The popup does not outlive its closing, so pointers to the tree or its rows must be
        // fetched again after each showPopup().
        EXPECT_EQ(combo.popup(), nullptr);
    }

    const PatternStore store = store_of(1);
    PatternPickerCombo combo;
    combo.setObjectName(QStringLiteral("picker"));
    // The third pattern is child 2 of the folder row. Its folder has to open by itself, or the
    // current pattern would be out of sight.
    const BuiltinPatternPreset& third = builtin_pattern_presets()[2];
    fill_pattern_combo(&combo, std::string(third.id), "", &store, nullptr);
    combo.showPopup();
    auto* tree = combo.popup()->findChild<QTreeWidget*>(QStringLiteral("pickerTree"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* folder_row = tree->topLevelItem(1);
    EXPECT_TRUE(folder_row->isExpanded()) << "the folder of the current pattern opens";
    EXPECT_EQ(tree->currentItem(), folder_row->child(2));
    // One document row, the folder row and the 12 patterns inside the open folder count as visible
    // rows, so an open folder makes the popup taller than a closed one.
    EXPECT_EQ(combo.popup()->height(), pattern_popup_height(2 + 12));
    folder_row->setExpanded(false);
    EXPECT_FALSE(folder_row->isExpanded());
    combo.hidePopup();
    combo.showPopup();
    // This is a new tree. The closed state must therefore have been kept by the combo, and it
    // outranks the rule that the folder of the current pattern opens.
    tree = combo.popup()->findChild<QTreeWidget*>(QStringLiteral("pickerTree"));
    EXPECT_FALSE(tree->topLevelItem(1)->isExpanded()) << "a folder closed by the user stays closed";

    // A click on a pattern row picks it and tells the combo's listeners.
    int activated = -1;
    QObject::connect(&combo, &QComboBox::activated, &combo, [&](int index) { activated = index; });
    tree->topLevelItem(1)->setExpanded(true);
    QTreeWidgetItem* fifth = tree->topLevelItem(1)->child(4);
    // The signal is emitted directly, so no mouse position is needed. Child 4 of the folder
    // follows one document row, which makes it combo index 1 + 4 = 5.
    emit tree->itemClicked(fifth, 0);
    EXPECT_EQ(activated, 5);
    EXPECT_EQ(combo.currentIndex(), 5);
    // The popup may close only once the event loop runs again, so the test waits up to two
    // seconds. The tree and its rows must not be used after this point.
    EXPECT_TRUE(QTest::qWaitFor([&] { return combo.popup() == nullptr; }, 2000));
}

QColor pixel(const QIcon& icon, int x, int y) { return icon.pixmap(24, 24).toImage().pixelColor(x, y); }

// Three sample points on the middle row of a 24 pixel icon tell the two ways of drawing apart. Two
// tiles side by side are 12 pixels wide each, so red covers 12 to 17 again and x = 14 is red. A
// single tile has its blue half there. The points x = 2 and x = 22 are red and blue either way.
TEST(PatternPresetIcon, SmallTilesAreDrawnFourTimesAndLargeOnesOnce) {
    // Left half red, right half blue: repeated, red shows again right of the middle.
    const auto halves = [](int w, int h) {
        PixelBuffer tile = test::solid_rgba8(w, h, 255, 0, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = w / 2; x < w; ++x) {
                std::uint8_t* p = tile.pixel(x, y);
                p[0] = 0;
                p[2] = 255;
            }
        }
        return tile;
    };
    struct Case {
        int w, h;
        bool repeated;
    };
    // One short side is enough for repeating: 30x20 is below 24 only in height and still repeats,
    // while 24x40 has no side below 24 and is drawn once.
    for (const Case c : {Case{16, 16, true}, Case{24, 40, false}, Case{30, 20, true}}) {
        const QIcon icon = pattern_preset_icon(halves(c.w, c.h), 24);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(pixel(icon, 14, 12).red() > 128, c.repeated) << c.w << "x" << c.h;
        EXPECT_GT(pixel(icon, 2, 12).red(), 128);
        EXPECT_GT(pixel(icon, 22, 12).blue(), 128);
    }
    // An empty buffer and a buffer without an alpha channel both give a null icon, so callers can
    // test for isNull() and need no error path.
    EXPECT_TRUE(pattern_preset_icon(PixelBuffer(), 24).isNull());
    EXPECT_TRUE(pattern_preset_icon(PixelBuffer(8, 8, PixelFormat::rgb8()), 24).isNull());
}

TEST(PatternTiles, EqualMeansSameSizeFormatAndBytes) {
    const PixelBuffer a = test::solid_rgba8(4, 4, 1, 2, 3);
    EXPECT_TRUE(pattern_tiles_equal(a, test::solid_rgba8(4, 4, 1, 2, 3)));
    EXPECT_FALSE(pattern_tiles_equal(a, test::solid_rgba8(4, 4, 1, 2, 4)));
    // 2x8 and 4x4 both hold 16 pixels with the same bytes, so this pair differs in its dimensions
    // alone and a comparison of the raw data would not notice.
    EXPECT_FALSE(pattern_tiles_equal(a, test::solid_rgba8(2, 8, 1, 2, 3)));
    EXPECT_FALSE(pattern_tiles_equal(a, PixelBuffer(4, 4, PixelFormat::rgb8())));
}

// ---- Through the window --------------------------------------------------

constexpr const char* kDocumentPattern = "doc-pattern";

// Puts a document with one layer into the real window. Layer 3 has one enabled pattern overlay
// that refers to the "Brick" tile in the document's own store. Tests change the document or the
// library first, drive the dialog through run(), and then read the result back with overlay() and
// store().
struct PatternPresetsWindow : testing::Test {
    test::WindowHarness harness;
    // The reference is taken from harness, so harness has to be declared before it.
    MainWindow& window = harness.window();

    PatternPresetsWindow() {
        Document document(16, 16, PixelFormat::rgba8());
        document.metadata().pattern_store.adopt(
            resource(kDocumentPattern, "Brick", test::solid_rgba8(6, 6, 150, 40, 20)));
        Layer layer = test::placed_layer(3, test::solid_rgba8(8, 8, 200, 10, 10), 4, 4);
        layer.set_name("Layer 1");
        LayerPatternOverlay overlay;
        overlay.enabled = true;
        overlay.pattern_id = kDocumentPattern;
        overlay.pattern_name = "Brick";
        layer.layer_style().pattern_overlays = {overlay};
        // The style is set before the layer is moved into the document; the local variable must
        // not be read afterwards. The layer has to be in the document before its id is made
        // active.
        document.layers().push_back(std::move(layer));
        document.set_active_layer(3);
        harness.add_document(std::move(document));
    }
    // Looks the layer up again on each call, so a test sees the overlays as they are after the
    // dialog has closed and holds no reference to a list that may have been replaced. at(0) throws
    // if the layer has no overlay left.
    LayerPatternOverlay& overlay() { return window.document().find_layer(3)->layer_style().pattern_overlays.at(0); }
    PatternStore& store() { return window.document().metadata().pattern_store; }

    // Opens the Layer Style dialog from the menu and hands it to drive, which must close it with
    // OK or Cancel; otherwise the second wait fails after five seconds. The assertions in here
    // leave only run(), and the calling test goes on with its own checks.
    void run(const std::function<void(QDialog&)>& drive) {
        window.select_layers_in_layer_list({3}, 3, false);
        DialogAnswerer answers;
        bool driven = false;
        // The expectation is registered before the menu entry is triggered, so the answerer is
        // ready when the dialog appears. The flag is set only after drive has returned, which
        // shows that the steps really ran.
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            drive(static_cast<QDialog&>(dialog));
            driven = true;
        });
        trigger_entry(window, "layerMenuStylePatternOverlayAction");
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")) == nullptr; }, 5000));
        // Lets events still queued from the closing dialog run before the caller reads the
        // document.
        QApplication::processEvents();
    }
};

TEST_F(PatternPresetsWindow, SavingADocumentPatternDisablesThePlusButton) {
    run([&](QDialog& dialog) {
        auto& plus = part<QPushButton>(dialog, QStringLiteral("layerStylePatternOverlaySavePatternButton"));
        EXPECT_TRUE(plus.isEnabled());
        EXPECT_EQ(plus.toolTip(), QStringLiteral("Save this pattern as a preset"));
        EXPECT_TRUE(part<QPushButton>(dialog, QStringLiteral("layerStylePatternOverlayManageButton")).isEnabled());
        // The name dialog opens on top of the Layer Style dialog and needs an answerer of its own,
        // set up before the click. The check right after the click relies on the name dialog
        // having been answered by then.
        DialogAnswerer answers;
        answers.expect(QStringLiteral("layerStyleSavePatternDialog"), [](QWidget& ask) {
            auto& edit = part<QLineEdit>(ask, QStringLiteral("layerStyleSavePatternNameEdit"));
            EXPECT_EQ(edit.text(), QStringLiteral("Brick"));
            // The suggested name is fully selected, so typing replaces it.
            EXPECT_EQ(edit.selectedText(), QStringLiteral("Brick"));
            // The spaces around the name must be dropped: the library is searched below for
            // exactly "Red Brick".
            edit.setText(QStringLiteral("  Red Brick "));
            press(ask, QDialogButtonBox::Ok);
        });
        plus.click();
        EXPECT_TRUE(answers.all_answered());
        // The button follows the library, not the click alone: once the pattern is stored there,
        // saving it a second time is not offered.
        EXPECT_FALSE(plus.isEnabled());
        EXPECT_EQ(plus.toolTip(), QStringLiteral("This pattern is already in the pattern library"));
        auto& combo = part<QComboBox>(dialog, QStringLiteral("layerStylePatternOverlayPatternCombo"));
        // Saving a preset must not change the selection. The combo, and after OK the layer, still
        // refer to the document's own pattern and not to the new library entry.
        EXPECT_EQ(selected_pattern_id(&combo), kDocumentPattern);
        press(dialog, QDialogButtonBox::Ok);
    });
    const PatternLibraryEntry* saved = nullptr;
    for (const PatternLibraryEntry& entry : window.pattern_library().entries()) {
        if (entry.name == QStringLiteral("Red Brick")) {
            saved = &entry;
        }
    }
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(overlay().pattern_id, kDocumentPattern);
}

TEST_F(PatternPresetsWindow, CancellingTheNameDialogSavesNothing) {
    // The number of entries is compared, so the test does not depend on what the library holds at
    // the start.
    const std::size_t before = window.pattern_library().entries().size();
    run([&](QDialog& dialog) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("layerStyleSavePatternDialog"),
                       [](QWidget& ask) { press(ask, QDialogButtonBox::Cancel); });
        part<QPushButton>(dialog, QStringLiteral("layerStylePatternOverlaySavePatternButton")).click();
        EXPECT_TRUE(answers.all_answered());
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(window.pattern_library().entries().size(), before);
}

// The library holds the document's pattern id with other pixels: the pick
// gets a new id, and the same pick again in this run reuses it.
TEST_F(PatternPresetsWindow, APickedLibraryPatternThatClashesGetsANewIdOnce) {
    // The green tile is stored under the id that the document already uses for its brick tile.
    // Taking it over under that id would either change the look of the existing overlay or show
    // the wrong pixels.
    ASSERT_FALSE(window.pattern_library()
                     .add_pattern(QStringLiteral("Grass"), test::solid_rgba8(6, 6, 10, 200, 10), QString(),
                                  QString::fromLatin1(kDocumentPattern))
                     .isEmpty());
    // A copy of the store from before the dialog, used at the end to show that the document's own
    // tile kept its pixels.
    const PatternStore before = store();
    std::string first_id;
    run([&](QDialog& dialog) {
        auto& combo = part<QComboBox>(dialog, QStringLiteral("layerStylePatternOverlayPatternCombo"));
        auto& manage = part<QPushButton>(dialog, QStringLiteral("layerStylePatternOverlayManageButton"));
        // Both rounds pick the same library pattern. The first has to produce an id different from
        // the document's, and the second has to return that same id, or repeated picks would fill
        // the store with equal tiles.
        for (int round = 0; round < 2; ++round) {
            DialogAnswerer answers;
            answers.expect(QStringLiteral("patternManagerDialog"), [](QWidget& manager) {
                part<QPushButton>(manager, QStringLiteral("patternManagerUseButton")).click();
            });
            manage.click();
            EXPECT_TRUE(answers.all_answered());
            const std::string id = selected_pattern_id(&combo);
            EXPECT_NE(id, kDocumentPattern);
            EXPECT_EQ(selected_pattern_name(&combo), "Grass");
            if (round == 0) {
                first_id = id;
            }
            EXPECT_EQ(id, first_id);
            // The manager starts on the library entry that holds the shown id.
            combo.setCurrentIndex(combo.findData(QString::fromLatin1(kDocumentPattern)));
        }
        // The second round ended with the combo back on the document's pattern, so the new one is
        // selected again before OK. Finding it by id also shows that its row stayed in the list
        // when another pattern was chosen.
        combo.setCurrentIndex(combo.findData(QString::fromStdString(first_id)));
        ASSERT_GE(combo.currentIndex(), 0);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(overlay().pattern_id, first_id);
    EXPECT_EQ(overlay().pattern_name, "Grass");
    // After OK the document has to hold the picked tile itself under the new id, so the overlay
    // can be drawn without the library.
    ASSERT_NE(store().find(first_id), nullptr);
    EXPECT_TRUE(pattern_tiles_equal(store().find(first_id)->pixels, test::solid_rgba8(6, 6, 10, 200, 10)));
    EXPECT_TRUE(pattern_tiles_equal(store().find(kDocumentPattern)->pixels, before.find(kDocumentPattern)->pixels));
}

TEST_F(PatternPresetsWindow, AMissingPatternGetsOneRowAndKeepsItsId) {
    // The record is changed directly in the document before the dialog opens, so the dialog has to
    // cope with an id that neither the store nor the library knows.
    overlay().pattern_id = "nobody";
    overlay().pattern_name = "Lost";
    run([&](QDialog& dialog) {
        auto& combo = part<QComboBox>(dialog, QStringLiteral("layerStylePatternOverlayPatternCombo"));
        EXPECT_EQ(combo.currentText(), QStringLiteral("Lost (missing)"));
        int rows = 0;
        for (int i = 0; i < combo.count(); ++i) {
            // Rows are counted by their stored id, not by their text, so a second row for the same
            // id would be noticed even under another label.
            rows += combo.itemData(i).toString() == QStringLiteral("nobody") ? 1 : 0;
        }
        EXPECT_EQ(rows, 1);
        // There are no pixels behind a missing pattern, so there is nothing that could be saved as
        // a preset.
        EXPECT_FALSE(
            part<QPushButton>(dialog, QStringLiteral("layerStylePatternOverlaySavePatternButton")).isEnabled());
        // isVisibleTo() asks whether the warning would show if the dialog were shown, so the
        // result does not depend on the window state of the dialog itself.
        EXPECT_TRUE(part<QWidget>(dialog, QStringLiteral("layerStyleMissingPatternWarning")).isVisibleTo(&dialog));
        press(dialog, QDialogButtonBox::Ok);
    });
    // Pressing OK without choosing anything must keep the unknown id, so the reference still works
    // if the pattern becomes available later.
    EXPECT_EQ(overlay().pattern_id, "nobody");
}

// Loading a second instance whose pattern nobody holds keeps its pattern.
TEST_F(PatternPresetsWindow, ASecondInstanceWithAMissingPatternKeepsIt) {
    // A copy of the first overlay, so the two instances differ only in their pattern. Being a
    // copy, it stays valid while the list below grows.
    LayerPatternOverlay lost = overlay();
    lost.pattern_id = "nobody";
    lost.pattern_name = "Lost";
    window.document().find_layer(3)->layer_style().pattern_overlays.push_back(lost);
    run([&](QDialog& dialog) {
        auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
        for (int row = 0; row < list.count(); ++row) {
            QListWidgetItem* item = list.item(row);
            // The category list has a row for each instance of an effect. The kind and the
            // instance index together pick out the second pattern overlay, and making its row
            // current loads that instance into the page.
            if (item->data(effect_kind_role).toInt() == static_cast<int>(LayerStyleEffectKind::pattern_overlay) &&
                item->data(instance_index_role).toInt() == 1) {
                list.setCurrentItem(item);
            }
        }
        auto& combo = part<QComboBox>(dialog, QStringLiteral("layerStylePatternOverlayPatternCombo"));
        EXPECT_EQ(combo.currentText(), QStringLiteral("Lost (missing)"));
        // Changes one field of the second instance, so its record has to be written back from the
        // controls. The field shows percent, so 50 is stored as 0.5. The missing id and name must
        // come through that same write.
        part<QSpinBox>(dialog, QStringLiteral("layerStylePatternOverlayScaleSpin")).setValue(50);
        press(dialog, QDialogButtonBox::Ok);
    });
    const auto& overlays = window.document().find_layer(3)->layer_style().pattern_overlays;
    ASSERT_EQ(overlays.size(), 2U);
    // The first instance was on the page before the switch and must not take over the pattern of
    // the second.
    EXPECT_EQ(overlays[0].pattern_id, kDocumentPattern);
    EXPECT_EQ(overlays[1].pattern_id, "nobody");
    EXPECT_EQ(overlays[1].pattern_name, "Lost");
    EXPECT_FLOAT_EQ(overlays[1].scale, 0.5F);
}

}  // namespace
}  // namespace velmor::ui
