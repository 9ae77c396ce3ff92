// The Layer Style dialog opened through the real window's doors (menu
// entries, the fx badge, effect sub-rows), driven by its widgets, and the
// document, history and preferences checked after.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../formats/psd/psd_external_tools.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "formats/psd/document_reader.h"
#include "layer_style_dialog_driving.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/shell/preferences.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;

// Runs the dialog against a live main window and compares four things: the layer styles in the
// document, the undo count, the status bar and the bytes of the settings. Most tests share a
// fixture whose `run` queues a driver callback, opens the dialog, and waits until the callback has
// finished and the dialog is gone. Inside the callback edits already show in the window's document
// as a preview, while the undo count moves on acceptance. The later tests act on effect rows and
// their context menu without that helper. The last one edits an opened PSD, writes it out and has
// a Python reader list the effects that arrived.
QListWidget& category_list(QWidget& dialog) {
    return part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
}

// Three 16 × 16 layers over a Background: "Layer 1" (3), "Locked" (4), "Layer 3" (5).
Document three_layer_document() {
    // Ids and names don't line up: id 3 is "Layer 1" and id 5 is "Layer 3". The tests address
    // layers by id, and texts such as "Values from: Layer 1" speak of id 3.
    Document document(16, 16, PixelFormat::rgba8());
    Layer background(1, "Background", LayerKind::pixel);
    background.pixels() = PixelBuffer(16, 16, PixelFormat::rgb8());
    background.set_bounds({0, 0, 16, 16});
    set_layer_lock_flags(background, 4u);
    document.layers().push_back(std::move(background));
    const char* names[] = {"Layer 1", "Locked", "Layer 3"};
    // Ids run 3 + i, so 3, 4 and 5. The Background has 1, and 2 stays unused.
    for (int i = 0; i < 3; ++i) {
        Layer layer = test::placed_layer(static_cast<std::uint64_t>(3 + i), test::solid_rgba8(8, 8, 200, 10, 10), 4,
                                         4);
        layer.set_name(names[i]);
        // The middle layer, id 4, gets three lock bits where the Background has one. Tests count
        // on it being skipped in a multiple selection and refusing the deletion of an effect.
        if (i == 1) {
            set_layer_lock_flags(layer, 1u | 2u | 4u);
        }
        document.layers().push_back(std::move(layer));
    }
    document.set_active_layer(3);
    return document;
}

// Each test gets a new harness and a new copy of the document, so styles, undo steps and the
// selection start afresh.
struct LayerStyleWindow : testing::Test {
    test::WindowHarness harness;
    // Bound to the harness's window, so `harness` has to stay declared above it: members are
    // initialised in the order of declaration.
    MainWindow& window = harness.window();
    LayerStyleWindow() { harness.add_document(three_layer_document()); }
    // Looks the layer up anew on each call, so checks read the present state of the document even
    // after an undo. The id must exist, because the result is dereferenced without a null check.
    const Layer& layer(std::uint64_t id) { return *window.document().find_layer(id); }
    // The depth of the undo stack. Tests take it before acting and compare differences, so the
    // steps made while the document was set up don't matter.
    std::size_t steps() { return window.session().history.undo_states.size(); }
    void trigger(const char* name) { trigger_entry(window, name); }

    // Opens the dialog by `open` and runs `drive` on it; fails when it never shows.
    void run(const std::function<void()>& open, const std::function<void(QDialog&)>& drive) {
        // The answerer and `driven` are locals that the callback refers to, so this function must
        // not return before the dialog has been dealt with; the two waits below see to that.
        test::DialogAnswerer answers;
        bool driven = false;
        // Queued before `open()` runs, so the callback is in place whether the opener returns at
        // once or not until the dialog has closed.
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            drive(static_cast<QDialog&>(dialog));
            // Also reached when an ASSERT inside `drive` fails, since that returns from `drive`
            // alone. A dialog left open that way is then caught by the wait for its disappearance.
            driven = true;
        });
        open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        // The driver usually ends with a button press, and the dialog can still be on its way out
        // at that point. Callers read the document and history after this, so it has to be gone
        // first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::DialogAnswerer::find_visible(
                                                      QStringLiteral("velmorLayerStyleDialog")) == nullptr; },
                                    5000));
        // Handles events the closing has already posted before the caller looks at the status bar,
        // the history or the settings.
        QApplication::processEvents();
    }
};

// Follows one edit through its whole life: preview in the document, preview off and on, commit by
// OK, undo.
TEST_F(LayerStyleWindow, AStyleFreeLayerShowsTheFrameAndCheckingDropShadowPreviewsThenCommitsOneStep) {
    window.select_layers_in_layer_list({3}, 3, false);
    const std::size_t before = steps();
    run([&] { trigger("layer.styles"); },
        [&](QDialog& dialog) {
            // The harness's screen is 800 × 800: the pages need more than the first height, so the dialog
            // takes three quarters of the screen.
            EXPECT_EQ(dialog.size(), QSize(800, 600));
            auto& stack = part<QStackedWidget>(dialog, QStringLiteral("layerStyleOptionsStack"));
            // Fatal on purpose: the loop below dereferences `widget(i)` for 0 to 13, which is null
            // for an index the stack doesn't have.
            ASSERT_EQ(stack.count(), 14);
            const char* pages[] = {"layerStyleBlendingPage",       "layerStyleBevelEmbossPage",
                                   "layerStyleStrokePage",         "layerStyleInnerShadowPage",
                                   "layerStyleInnerGlowPage",      "layerStyleSatinPage",
                                   "layerStyleColorOverlayPage",   "layerStyleGradientOverlayPage",
                                   "layerStyleOuterGlowPage",      "layerStyleDropShadowPage",
                                   "layerStylePatternOverlayPage", "layerStyleBevelContourPage",
                                   "layerStyleBevelTexturePage",   "layerStyleStylesPage"};
            // The position in the stack is the page number used elsewhere: the menu test expects 2
            // for the stroke page and 13 for the styles page, matching this order.
            for (int i = 0; i < 14; ++i) {
                EXPECT_EQ(stack.widget(i)->objectName(), QString::fromLatin1(pages[i]));
            }
            EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("layerStyleLayerNameEdit")).text(), "Layer 1");
            // With one layer selected the summary label isn't created at all, rather than being
            // left empty.
            EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("layerStyleSelectionSummary")), nullptr);
            QListWidget& list = category_list(dialog);
            // One row per page while no effect has a second instance. Further instances add rows,
            // so two strokes make 15.
            ASSERT_EQ(list.count(), 14);
            EXPECT_EQ(list.currentItem()->text(), "Blending Options");
            EXPECT_EQ(stack.currentIndex(), 0);
            auto& remove = part<QPushButton>(dialog, QStringLiteral("layerStyleRemoveSelectedInstanceButton"));
            // The current row is Blending Options, which holds no effect instance to remove. The
            // button becomes enabled once the drop shadow row is current.
            EXPECT_FALSE(remove.isEnabled());
            EXPECT_FALSE(part<QLabel>(dialog, QStringLiteral("layerStyleSwatch")).pixmap().isNull());

            // Checking the row creates the record from its defaults, shows its page and previews at once.
            auto& check = part<QCheckBox>(dialog, QStringLiteral("layerStyleDropShadowCategoryCheck"));
            check.click();
            EXPECT_EQ(list.currentItem()->data(effect_kind_role).toInt(),
                      static_cast<int>(LayerStyleEffectKind::drop_shadow));
            EXPECT_EQ(stack.currentIndex(), static_cast<int>(LayerStyleCategoryPage::drop_shadow));
            // Read from the window's document while the dialog is still open, so this checks the
            // preview and not the commit. It is fatal because the next line indexes the first
            // shadow.
            ASSERT_EQ(layer(3).layer_style().drop_shadows.size(), 1u);
            EXPECT_TRUE(layer(3).layer_style().drop_shadows[0].enabled);
            EXPECT_TRUE(remove.isEnabled());

            // Preview off shows the layer as it was; on again shows the edit.
            auto& preview = part<QCheckBox>(dialog, QStringLiteral("layerStylePreviewCheck"));
            preview.click();
            EXPECT_TRUE(layer(3).layer_style().drop_shadows.empty());
            preview.click();
            EXPECT_EQ(layer(3).layer_style().drop_shadows.size(), 1u);
            // Creating the shadow and switching the preview twice has changed the document three
            // times, yet no undo step exists before OK.
            EXPECT_EQ(steps(), before);
            press(dialog, QDialogButtonBox::Ok);
        });
    // The preview has to outlast the dialog: OK keeps the shadow, where Cancel would take it out
    // again.
    ASSERT_EQ(layer(3).layer_style().drop_shadows.size(), 1u);
    EXPECT_TRUE(layer(3).layer_style().drop_shadows[0].enabled);
    // One step for the whole session in the dialog, however many changes the preview made.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(window.session().history.current_label, "Layer style");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Updated layer style");
    // After the commit the layer's effect sub-rows are unfolded in the layer list.
    EXPECT_TRUE(window.session().expanded_fx_layers.contains(3));
    // A dialog neither resized nor moved in size stores no size.
    EXPECT_FALSE(harness.settings_bytes().contains("dialogSize"));
    // A single undo must bring back the style-free layer, which shows that the step recorded the
    // state from before the preview and not the previewed one.
    window.undo();
    EXPECT_TRUE(layer(3).layer_style().drop_shadows.empty());
}

// Three ways out that must leave no trace: two after a previewed edit, and OK with nothing edited.
TEST_F(LayerStyleWindow, CancelEscapeAndAnUntouchedOkLeaveTheDocumentAndHistoryAlone) {
    window.select_layers_in_layer_list({3}, 3, false);
    // Set explicitly so the check after each closing has a known value to compare. The light
    // belongs to the document's metadata, so checking the layer alone would miss a change to it.
    window.document().set_global_light({90, 45});
    const std::size_t before = steps();
    // Makes an edit, confirms that the preview reached the document, and then closes by `finish`.
    // Without the middle check the test would also pass if the click had done nothing.
    const auto tick_then = [&](const std::function<void(QDialog&)>& finish) {
        run([&] { trigger("layerMenuStyleBlendingOptionsAction"); },
            [&](QDialog& dialog) {
                part<QCheckBox>(dialog, QStringLiteral("layerStyleStrokeCategoryCheck")).click();
                ASSERT_EQ(layer(3).layer_style().strokes.size(), 1u);
                finish(dialog);
            });
        EXPECT_TRUE(layer(3).layer_style().strokes.empty());
        EXPECT_EQ(window.document().metadata().global_light, (GlobalLight{90, 45}));
        EXPECT_EQ(steps(), before);
    };
    tick_then([](QDialog& dialog) { press(dialog, QDialogButtonBox::Cancel); });
    // Escape goes to the dialog itself, so it takes the keyboard's way to closing instead of the
    // Cancel button's.
    tick_then([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    run([&] { trigger("layer.styles"); },
        [](QDialog& dialog) { press(dialog, QDialogButtonBox::Ok); });
    // OK alone isn't enough for a step; something has to differ from the style the dialog opened
    // with.
    EXPECT_EQ(steps(), before);
    // The two runs before were cancelled, so neither can have left this message behind, and
    // finding it here would mean that the untouched OK had committed.
    EXPECT_NE(window.statusBar()->currentMessage(), "Updated layer style");
}

TEST_F(LayerStyleWindow, EveryMenuEntryOpensOnItsRowAndSwitchesTheEffectOn) {
    // `kind` and `page` are the values expected in the current row's data. Pages follow the stack,
    // not the order of this table: Pattern Overlay is 10 although it stands before Outer Glow with
    // 8 and Drop Shadow with 9.
    const struct {
        const char* command;
        LayerStyleEffectKind kind;
        int page;
    } cases[] = {
        {"layer.styles", LayerStyleEffectKind::none, 0},
        {"layer.style_presets", LayerStyleEffectKind::none, 13},
        {"layerMenuStyleBlendingOptionsAction", LayerStyleEffectKind::none, 0},
        {"layerMenuStyleBevelEmbossAction", LayerStyleEffectKind::bevel_emboss, 1},
        {"layerMenuStyleStrokeAction", LayerStyleEffectKind::stroke, 2},
        {"layerMenuStyleInnerShadowAction", LayerStyleEffectKind::inner_shadow, 3},
        {"layerMenuStyleInnerGlowAction", LayerStyleEffectKind::inner_glow, 4},
        {"layerMenuStyleSatinAction", LayerStyleEffectKind::satin, 5},
        {"layerMenuStyleColorOverlayAction", LayerStyleEffectKind::color_overlay, 6},
        {"layerMenuStyleGradientOverlayAction", LayerStyleEffectKind::gradient_overlay, 7},
        {"layerMenuStylePatternOverlayAction", LayerStyleEffectKind::pattern_overlay, 10},
        {"layerMenuStyleOuterGlowAction", LayerStyleEffectKind::outer_glow, 8},
        {"layerMenuStyleDropShadowAction", LayerStyleEffectKind::drop_shadow, 9},
    };
    // Layer 5 starts without styles and each round cancels, so one layer serves all entries.
    window.select_layers_in_layer_list({5}, 5, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        run([&] { trigger(c.command); },
            [&](QDialog& dialog) {
                QListWidgetItem* current = category_list(dialog).currentItem();
                ASSERT_NE(current, nullptr);
                EXPECT_EQ(current->data(effect_kind_role).toInt(), static_cast<int>(c.kind));
                EXPECT_EQ(current->data(category_page_role).toInt(), c.page);
                // Rows of kind `none` stand for no effect, so there is neither a check mark nor a
                // record in the layer to look at.
                if (c.kind != LayerStyleEffectKind::none) {
                    EXPECT_EQ(current->checkState(), Qt::Checked);
                    // Exactly one effect: the entry switched on its own kind and nothing else on a
                    // layer that had none.
                    EXPECT_EQ(layer(5).layer_style().effect_count(), 1u);
                }
                press(dialog, QDialogButtonBox::Cancel);
            });
        // Cancelling also takes back the effect that the menu entry itself added. A leftover here
        // would spoil the count of 1 in the next round.
        EXPECT_TRUE(layer(5).layer_style().empty());
    }
}

TEST_F(LayerStyleWindow, PlusOnTheSecondStrokeInsertsAnEnabledCopyAndRemoveSelectsItsNeighbour) {
    Layer& target = *window.document().find_layer(3);
    // Two default strokes, both switched off. The sizes 3 and 7 serve as marks that tell later
    // which stroke a copy was made from.
    target.layer_style().strokes.resize(2);
    target.layer_style().strokes[0].size = 3.0F;
    target.layer_style().strokes[1].size = 7.0F;
    window.select_layers_in_layer_list({3}, 3, false);
    run([&] { trigger("layerMenuStyleStrokeAction"); },
        [&](QDialog& dialog) {
            QListWidget& list = category_list(dialog);
            // The usual 14 rows plus one for the second stroke.
            EXPECT_EQ(list.count(), 15);
            // Widget names count instances from 1, with no number for the first, while
            // `instance_index_role` counts from 0. Button 2 therefore belongs to index 1, and its
            // copy lands at index 2 with a check box ending in 3.
            QTest::mouseClick(&part<QPushButton>(dialog, QStringLiteral("layerStyleAddStrokeInstanceButton2")),
                              Qt::LeftButton);
            // The new row may appear after the click has returned, so the count is polled. The
            // list has to be complete before its current item is read.
            ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 16; }, 2000));
            EXPECT_EQ(list.currentItem()->data(instance_index_role).toInt(), 2);
            int strokes = 0;
            for (int row = 0; row < list.count(); ++row) {
                // Every instance carries the same text, so counting by text finds the three
                // strokes, and the instance index tells them apart.
                strokes += list.item(row)->text() == "Stroke" ? 1 : 0;
            }
            EXPECT_EQ(strokes, 3);
            EXPECT_NE(dialog.findChild<QCheckBox*>(QStringLiteral("layerStyleStrokeCategoryCheck3")), nullptr);
            // Removing the new last one: the previous stroke becomes current.
            part<QPushButton>(dialog, QStringLiteral("layerStyleRemoveSelectedInstanceButton")).click();
            EXPECT_EQ(list.count(), 15);
            EXPECT_EQ(list.currentItem()->data(instance_index_role).toInt(), 1);
            // Inserted a second time because the removal above undid the first, so the committed
            // style has a copy to check.
            QTest::mouseClick(&part<QPushButton>(dialog, QStringLiteral("layerStyleAddStrokeInstanceButton2")),
                              Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 16; }, 2000));
            press(dialog, QDialogButtonBox::Ok);
        });
    // Expected order and state: size 3 switched on by the menu entry, the original size 7 still
    // off, and its copy switched on.
    const std::vector<LayerStroke>& strokes = layer(3).layer_style().strokes;
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_TRUE(strokes[0].enabled);  // the Stroke entry switched the first on
    EXPECT_FALSE(strokes[1].enabled);
    EXPECT_TRUE(strokes[2].enabled);
    // Size 7 proves that the copy came from the second stroke; the first would have given 3.
    EXPECT_EQ(strokes[2].size, 7.0F);
}

TEST_F(LayerStyleWindow, ThreeSelectedLayersSkipTheLockedOneAndTheBackground) {
    // The active layer 3 is passed separately from the set. Its name and values are the ones the
    // dialog shows.
    window.select_layers_in_layer_list({1, 3, 4}, 3, false);
    // All three ids are still selected here, so leaving out the Background and "Locked" is the
    // work of the style command and not of the selection.
    ASSERT_EQ(window.selected_or_active_layer_ids().size(), 3u);
    run([&] { trigger("layerMenuStyleColorOverlayAction"); },
        [&](QDialog& dialog) {
            // Three selected less the Background and "Locked" leaves one editable layer. The
            // sentences about skipping appear here, while the test with two editable layers
            // expects the first two lines alone.
            EXPECT_EQ(part<QLabel>(dialog, QStringLiteral("layerStyleSelectionSummary")).text(),
                      "3 layers selected\nValues from: Layer 1\nEditable layers: 1. Locked layers are skipped. "
                      "Groups receive their own style; their children are unchanged.");
            // The text contains a layer name, which the user can choose freely; as plain text,
            // markup in a name is shown literally.
            EXPECT_EQ(part<QLabel>(dialog, QStringLiteral("layerStyleSelectionSummary")).textFormat(),
                      Qt::PlainText);
            EXPECT_NE(dialog.findChild<QPushButton*>(QStringLiteral("layerStyleApplyAllButton")), nullptr);
            press(dialog, QDialogButtonBox::Ok);
        });
    // No widget was touched: the menu entry switched the overlay on, and OK committed it to the
    // one editable layer.
    EXPECT_EQ(layer(3).layer_style().color_overlays.size(), 1u);
    EXPECT_TRUE(layer(4).layer_style().empty());
    EXPECT_TRUE(layer(1).layer_style().empty());
    EXPECT_EQ(window.session().history.current_label, "Layer style");

    // With the Background alone nothing opens.
    window.select_layers_in_layer_list({1}, 1, false);
    // Triggered directly, since `run` fails when no dialog appears. The message is expected as
    // soon as the command returns.
    trigger("layer.styles");
    EXPECT_EQ(window.statusBar()->currentMessage(), "The Background layer cannot have layer styles");
}

// Shows that a multiple selection receives the edits one by one and not a copy of the active
// layer's finished style.
TEST_F(LayerStyleWindow, EditsOfTheActiveLayerReplayOnEveryEditableLayer) {
    // The size 9 marks the stroke that layer 5 already owns, so it can be told from the one added
    // by the dialog. Layer 3 starts with none.
    window.document().find_layer(5)->layer_style().strokes.resize(1);
    window.document().find_layer(5)->layer_style().strokes[0].size = 9.0F;
    window.select_layers_in_layer_list({3, 5}, 3, false);
    run([&] { trigger("layer.styles"); },
        [&](QDialog& dialog) {
            EXPECT_EQ(part<QLabel>(dialog, QStringLiteral("layerStyleSelectionSummary")).text(),
                      "2 layers selected\nValues from: Layer 1");
            // The button without a number belongs to the first Stroke row, which exists even
            // though the active layer has no stroke yet.
            QTest::mouseClick(&part<QPushButton>(dialog, QStringLiteral("layerStyleAddStrokeInstanceButton")),
                              Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return layer(3).layer_style().strokes.size() == 1; }, 2000));
            // The other layer previews a new stroke in front of its own.
            EXPECT_EQ(layer(5).layer_style().strokes.size(), 2u);
            part<QCheckBox>(dialog, QStringLiteral("layerStyleInnerShadowCategoryCheck")).click();
            press(dialog, QDialogButtonBox::Ok);
        });
    // One stroke here and two on layer 5: copying the active layer's style would have left one on
    // both and lost the stroke of size 9.
    EXPECT_EQ(layer(3).layer_style().strokes.size(), 1u);
    ASSERT_EQ(layer(5).layer_style().strokes.size(), 2u);
    // The edited layer's list was empty, so the new stroke goes first; the layer's own stays as it was.
    EXPECT_TRUE(layer(5).layer_style().strokes[0].enabled);
    EXPECT_EQ(layer(5).layer_style().strokes[1].size, 9.0F);
    // The added stroke is on, but the layer's own keeps its switched-off state: adding in front
    // must not enable what was there.
    EXPECT_FALSE(layer(5).layer_style().strokes[1].enabled);
    EXPECT_EQ(layer(3).layer_style().inner_shadows.size(), 1u);
    // The second edit, made after the strokes of the two layers had come to differ, still reaches
    // both.
    EXPECT_EQ(layer(5).layer_style().inner_shadows.size(), 1u);
    EXPECT_EQ(window.session().history.current_label, "Layer style");
}

TEST_F(LayerStyleWindow, AResizeIsStoredAndAStoredSizeIsCutToTheScreen) {
    window.select_layers_in_layer_list({3}, 3, false);
    run([&] { trigger("layer.styles"); },
        [&](QDialog& dialog) {
            // Above the dialog's minimum, which the tallest page sets.
            dialog.resize(800, 700);
            EXPECT_EQ(dialog.size(), QSize(800, 700));
            press(dialog, QDialogButtonBox::Cancel);
        });
    // The dialog was cancelled, so its size is stored apart from the document edits: Cancel
    // discards the style but keeps the size. The text is the form in which QSettings writes a
    // QSize to an INI file.
    EXPECT_TRUE(harness.settings_bytes().contains("dialogSize=@Size(800 700)")) << harness.settings_bytes().data();
    // Overwrites the 800 × 700 from the first run with a size larger than the screen in both
    // directions.
    set_stored_layer_style_dialog_size(QSize(2000, 2000));
    run([&] { trigger("layer.styles"); },
        [&](QDialog& dialog) {
            // On the 800 × 800 screen the width is cut from 2000 to 800 and the height to 800 − 40
            // = 760.
            EXPECT_EQ(dialog.size(), QSize(800, 760));
            press(dialog, QDialogButtonBox::Ok);
        });
}

TEST_F(LayerStyleWindow, TheChromeCloseButtonAppliesLikeOk) {
    window.select_layers_in_layer_list({3}, 3, false);
    run([&] { trigger("layerMenuStyleSatinAction"); },
        [&](QDialog& dialog) {
            // The close button in the dialog's own title bar accepts, unlike Escape, which
            // discards. Its tooltip tells the user so.
            auto& close = part<QToolButton>(dialog, QStringLiteral("dialogChromeCloseButton"));
            EXPECT_EQ(close.toolTip(), "Apply and Close");
            close.click();
        });
    // The satin came from the menu entry, so its presence after closing shows that the button kept
    // the preview.
    EXPECT_EQ(layer(3).layer_style().satins.size(), 1u);
}

TEST_F(LayerStyleWindow, UnattendedRunsBuildNothing) {
    window.select_layers_in_layer_list({3}, 3, false);
    // While this is set, a command that would need answers from a user has to return without
    // opening anything.
    window.set_unattended_automation(true);
    const std::size_t before = steps();
    // A menu entry that normally switches its effect on, so the checks below also show that no
    // part of the edit happened without the dialog.
    trigger("layerMenuStyleDropShadowAction");
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")), nullptr);
    // The check above finds visible dialogs only. This one goes through all top-level widgets and
    // would also notice a dialog that was built but not shown.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_NE(widget->objectName(), QStringLiteral("velmorLayerStyleDialog"));
    }
    EXPECT_TRUE(layer(3).layer_style().empty());
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(harness.settings_bytes().contains("dialogSize"));
    // Put back before the harness is torn down. The checks above are not fatal, so this line is
    // reached even when one fails.
    window.set_unattended_automation(false);
}

TEST_F(LayerStyleWindow, MissingPatternNamesArePlainTextAndAtMostTen) {
    Layer& target = *window.document().find_layer(3);
    // Twelve overlays, of which the last is switched off, leave eleven missing patterns to name:
    // one more than the banner lists.
    for (int i = 0; i < 12; ++i) {
        LayerPatternOverlay overlay;
        overlay.enabled = i != 11;  // a switched-off overlay names nothing
        overlay.pattern_id = "missing-" + std::to_string(i);
        // The first name holds markup, so the banner's text format matters: as rich text it would
        // show as bold and lose its tags.
        overlay.pattern_name = i == 0 ? "<b>Bold</b>" : "P" + std::to_string(i);
        target.layer_style().pattern_overlays.push_back(overlay);
    }
    // A second reference to a missing pattern names it once.
    target.layer_style().pattern_overlays.push_back(target.layer_style().pattern_overlays[1]);
    window.select_layers_in_layer_list({3}, 3, false);
    run([&] { trigger("layer.styles"); },
        [&](QDialog& dialog) {
            auto& banner = part<QLabel>(dialog, QStringLiteral("layerStyleMissingPatternWarning"));
            EXPECT_EQ(banner.textFormat(), Qt::PlainText);
            EXPECT_TRUE(banner.property("warningBanner").toBool());
            // Ten names, from "<b>Bold</b>" to "P9", and then "…" in place of "P10". "P11" is left
            // out because its overlay is off, and "P1" appears once in spite of its second
            // reference.
            EXPECT_EQ(banner.text(), "Pattern \"<b>Bold</b>\", \"P1\", \"P2\", \"P3\", \"P4\", \"P5\", \"P6\", "
                                     "\"P7\", \"P8\", \"P9\", \"…\" is not embedded in this document, so the effect "
                                     "that references it cannot render until you choose another pattern.");
            press(dialog, QDialogButtonBox::Cancel);
        });
}

TEST_F(LayerStyleWindow, EffectRowEditsTakeOneStepPerSweepAndRefuseLockedLayers) {
    // The two unlocked layers get a visible shadow each, so a sweep has something to hide on both.
    for (std::uint64_t id : {3u, 5u}) {
        window.document().find_layer(id)->layer_style().drop_shadows.resize(1);
        window.document().find_layer(id)->layer_style().drop_shadows[0].enabled = true;
    }
    // Gives the locked layer an effect, so the refused deletion further down has something it
    // could have removed.
    window.document().find_layer(4)->layer_style().strokes.resize(1);
    const std::size_t before = steps();
    // The last argument identifies the sweep. Both calls pass 7, so the second joins the step
    // opened by the first.
    sweep_layer_effect_enabled(window, 3, LayerStyleEffect::drop_shadow, 0, false, 7);
    EXPECT_EQ(window.session().history.current_label, "Hide Drop Shadow");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Drop Shadow hidden");
    sweep_layer_effect_enabled(window, 5, LayerStyleEffect::drop_shadow, 0, false, 7);
    // Two layers changed, one step added. The label widens from "Hide Drop Shadow" to "Hide
    // Effects" once the step covers more than one row.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(window.session().history.current_label, "Hide Effects");
    EXPECT_FALSE(layer(5).layer_style().drop_shadows[0].enabled);
    // Nothing to change: no step.
    set_layer_effect_enabled(window, 5, LayerStyleEffect::drop_shadow, 0, false);
    // The shadow on layer 5 is already hidden, so asking for the same state again must not add an
    // empty step.
    EXPECT_EQ(steps(), before + 1);
    // Separate clicks never merge.
    set_layer_effect_enabled(window, 3, LayerStyleEffect::drop_shadow, 0, true);
    // This call carries no sweep number, so it gets a step of its own even though it follows
    // directly on the sweep.
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(window.session().history.current_label, "Show Drop Shadow");
    // A locked layer refuses.
    delete_layer_effect(window, 4, LayerStyleEffect::stroke, 0);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Layer is locked.");
    EXPECT_EQ(layer(4).layer_style().strokes.size(), 1u);
    // The refusal shows in the status bar only: the stroke stays, and the history keeps its two
    // added steps.
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(LayerStyleWindow, TheEffectContextMenuActsAfterItCloses) {
    // Two glows, so that deleting index 1 leaves one and the size tells before from after.
    window.document().find_layer(3)->layer_style().inner_glows.resize(2);
    test::DialogAnswerer answers;
    // Starts as true so that the check below fails if the callback never ran.
    bool deleted_inside = true;
    answers.expect(QStringLiteral("layerEffectContextMenu"), [&](QWidget& widget) {
        auto& menu = static_cast<QMenu&>(widget);
        QAction* remove = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->objectName() == QStringLiteral("layerEffectDeleteAction")) {
                remove = action;
            }
        }
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->text(), "Delete Inner Glow");
        // Making the entry active and pressing Return picks it as a keyboard user would, which
        // closes the menu as well as triggering the action.
        menu.setActiveAction(remove);
        QTest::keyClick(&menu, Qt::Key_Return);
        // Read while the menu's callback is still running. The deletion must not have happened
        // yet, so the size should still be 2.
        deleted_inside = layer(3).layer_style().inner_glows.size() != 2;
    });
    show_layer_effect_context_menu(window, 3, LayerStyleEffect::inner_glow, 1, QPoint(10, 10));
    EXPECT_FALSE(deleted_inside);
    EXPECT_EQ(layer(3).layer_style().inner_glows.size(), 2u);
    // The deletion waits for the event loop, so the size is 2 right after the call and drops to 1
    // once events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer(3).layer_style().inner_glows.size() == 1; }, 2000));
    EXPECT_EQ(window.session().history.current_label, "Delete Inner Glow");
}

// Searches the top level of the document without entering groups and returns the first match. 0
// means that no layer has the name, and callers check for it before they use the id.
std::uint64_t id_named(const Document& document, const std::string& name) {
    for (const Layer& layer : document.layers()) {
        if (layer.name() == name) {
            return layer.id();
        }
    }
    return 0;
}

// Builds its own harness, because it works on a PSD from the test data instead of the fixture's
// document.
TEST(LayerStyleEffectsFile, HiddenDeletedAndAddedEffectsSurviveAPsdSave) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "effects.psd";
    window.open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    ASSERT_TRUE(window.has_active_document());
    const std::uint64_t several = id_named(window.document(), "Several");
    const std::uint64_t stroke = id_named(window.document(), "Stroke");
    ASSERT_NE(several, 0u);
    ASSERT_NE(stroke, 0u);
    // A copy taken before any edit. Later steps use it to know which effect stood first and second
    // and how many there were, although the layer itself changes.
    const std::vector<LayerEffectRow> rows = layer_effect_rows(window.document().find_layer(several)->layer_style());
    ASSERT_GE(rows.size(), 2u);

    // Hide the first effect of "Several" from its sub-row, delete the second.
    window.session().expanded_fx_layers.insert(several);
    window.refresh_layer_list();
    QWidget* row = window.layer_list()->itemWidget(layer_row_item(window.layer_list(), several));
    ASSERT_NE(row, nullptr);
    // `findChild` returns one match, here the eye of the first effect, which is why the wait below
    // looks at `rows[0]`.
    auto* eye = row->findChild<QToolButton*>(QStringLiteral("layerEffectVisibilityButton"));
    ASSERT_NE(eye, nullptr);
    QTest::mouseClick(eye, Qt::LeftButton, Qt::NoModifier, eye->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !*layer_effect_enabled_flag(window.document().find_layer(several)->layer_style(), rows[0].effect, 0);
    }, 2000));
    // A double-click on the second effect row opens the dialog on that effect.
    {
        // Fetched again instead of using `row`: the list may have replaced the row's widget after
        // the eye was clicked, which would leave the old pointer dangling.
        QWidget* rebuilt = window.layer_list()->itemWidget(layer_row_item(window.layer_list(), several));
        ASSERT_NE(rebuilt, nullptr);
        const QList<QWidget*> entries = rebuilt->findChildren<QWidget*>(QStringLiteral("layerEffectEntryRow"));
        ASSERT_GE(entries.size(), 2);
        auto* label = entries[1]->findChild<QWidget*>(QStringLiteral("layerEffectEntryLabel"));
        ASSERT_NE(label, nullptr);
        test::DialogAnswerer answers;
        // -1 lies outside the kinds, so it marks that the callback hasn't run yet, and the wait
        // below ends when a real kind is stored.
        int kind = -1;
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            kind = category_list(dialog).currentItem()->data(effect_kind_role).toInt();
            // Rejected, so the visit changes nothing and the second effect is still there for the
            // menu to delete.
            static_cast<QDialog&>(dialog).reject();
        });
        QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(4, label->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kind >= 0; }, 5000));
        EXPECT_EQ(kind, static_cast<int>(layer_style_effect_kind(rows[1].effect)));
        // The next block opens a menu on the same row, so the dialog has to be gone before it
        // starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::DialogAnswerer::find_visible(
                                                      QStringLiteral("velmorLayerStyleDialog")) == nullptr; },
                                    5000));
    }
    // Its menu, by a right-click on the row, deletes it after the menu has closed.
    {
        QWidget* rebuilt = window.layer_list()->itemWidget(layer_row_item(window.layer_list(), several));
        ASSERT_NE(rebuilt, nullptr);
        // Index 1 exists because the previous block found at least two entries, and nothing has
        // been deleted since.
        auto* label = rebuilt->findChildren<QWidget*>(QStringLiteral("layerEffectEntryRow"))[1]->findChild<QWidget*>(
            QStringLiteral("layerEffectEntryLabel"));
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("layerEffectContextMenu"), [](QWidget& widget) {
            auto& menu = static_cast<QMenu&>(widget);
            for (QAction* action : menu.actions()) {
                if (action->objectName() == QStringLiteral("layerEffectDeleteAction")) {
                    menu.setActiveAction(action);
                }
            }
            QTest::keyClick(&menu, Qt::Key_Return);
        });
        const QPoint local(4, label->height() / 2);
        // The event carries the position twice: within the label, and on the screen, where a menu
        // is placed. `sendEvent` delivers it directly, so an event on the stack will do.
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, label->mapToGlobal(local));
        QApplication::sendEvent(label, &event);
        // Polled because the deletion follows the closing of the menu. The hidden first effect
        // still counts as a row, so exactly one has to go.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return layer_effect_rows(window.document().find_layer(several)->layer_style()).size() == rows.size() - 1;
        }, 5000));
        // The name comes from the earlier copy, as the layer no longer has the second effect.
        EXPECT_EQ(window.session().history.current_label,
                  QStringLiteral("Delete %1").arg(layer_effect_display_name(rows[1].effect)));
    }
    // The Layer menu's switch hides every effect of "Drop Shadow".
    const std::uint64_t shadowed = id_named(window.document(), "Drop Shadow");
    ASSERT_NE(shadowed, 0u);
    // Seen again in the saved file, where the script prints the layer's master switch and the test
    // expects 0.
    window.set_layer_effects_visible(shadowed, false);

    // Add a drop shadow to "Stroke" through the dialog.
    window.select_layers_in_layer_list({stroke}, stroke, false);
    // The fixture's `run` isn't available here, so this part queues the answer and does its own
    // waiting.
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLayerStyleDialog"), [](QWidget& dialog) {
        press(dialog, QDialogButtonBox::Ok);
    });
    trigger_entry(window, "layerMenuStyleDropShadowAction");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return window.document().find_layer(stroke)->layer_style().drop_shadows.size() == 1;
    }, 5000));

    // Written from the edited document in memory, after all four changes: one effect hidden, one
    // deleted, one layer's effects switched off and one shadow added.
    const std::vector<std::uint8_t> bytes =
        psd::DocumentIo::write_layered_rgb8(window.document(), psd::WriteOptions{});
    // The script prints the master switch of "Drop Shadow" and one line each for "Several" and
    // "Stroke", with items of the form key:0 or key:1. Keys ending in "Multi" hold a list; each
    // entry becomes an item under the key without that ending.
    const auto output = psd::testing::run_python("layer_style_effects.py", R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)
    if fx is None:
        fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO_V0)
    if layer.name == 'Drop Shadow':
        print('master=%d' % int(bool(fx[b'masterFXSwitch'].value)))
    if layer.name not in ('Several', 'Stroke'):
        continue
    items = []
    for key, value in (fx or {}).items():
        k = key.decode() if isinstance(key, bytes) else str(key)
        if k.endswith('Multi'):
            for v in value:
                items.append('%s:%d' % (k[:-5], int(bool(v[b'enab'].value))))
        elif hasattr(value, 'get') and value.get(b'enab') is not None:
            items.append('%s:%d' % (k, int(bool(value[b'enab'].value))))
    print(layer.name, ' '.join(sorted(items)))
)",
        psd::testing::shell_quoted(psd::testing::written(bytes, "layer_style_effects.psd")));
    ASSERT_EQ(output.status, 0) << output.text;
    const std::vector<std::string> lines = psd::testing::lines_of(output.text);
    // One line for each of the three layers; a missing one would mean that the layer or its
    // effects were lost in the save.
    ASSERT_EQ(lines.size(), 3u) << output.text;
    std::string several_line;
    std::string stroke_line;
    for (const std::string& line : lines) {
        // `rfind` with position 0 tests for a prefix. The master line is checked and set aside
        // here, and the remaining two are sorted by layer name.
        if (line.rfind("master=", 0) == 0) {
            EXPECT_EQ(line, "master=0");
            continue;
        }
        (line.rfind("Several", 0) == 0 ? several_line : stroke_line) = line;
    }
    // "Stroke" gained an enabled drop shadow beside its stroke.
    EXPECT_NE(stroke_line.find("DrSh:1"), std::string::npos) << output.text;
    // The layer's existing effect must survive the addition and still be switched on.
    EXPECT_NE(stroke_line.find("FrFX:1"), std::string::npos) << output.text;
    // "Several" lost one effect and holds exactly one switched off.
    std::size_t count = 0;
    std::size_t off = 0;
    // Each item has one colon with its flag right behind it, so stepping from colon to colon
    // visits each effect once. "Several DrSh:0 IrSh:1" would give a count of 2 with 1 off.
    for (std::size_t at = several_line.find(':'); at != std::string::npos; at = several_line.find(':', at + 1)) {
        ++count;
        off += several_line[at + 1] == '0' ? 1 : 0;
    }
    // The hidden effect is still written, so the file holds one fewer than the layer started with,
    // not two.
    EXPECT_EQ(count, rows.size() - 1) << output.text;
    EXPECT_EQ(off, 1u) << output.text;
}

}  // namespace
}  // namespace velmor::ui
