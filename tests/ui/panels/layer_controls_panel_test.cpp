// The Layers panel's opacity, fill, blend and lock controls on the real main
// window: gestures on the fields are one undo step each, digit keys amend
// one step, the open blend list previews and restores, the lock buttons show
// mixed selections and inherited locks, and clipping refuses a text base.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/layer_locks_dialog.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

// The bounds are set to the full 8 x 8 area so that the layer lies exactly over the 8 x 8
// document.
Layer pixel(std::uint64_t id, const std::string& name) {
    Layer layer(id, name, PixelBuffer(8, 8, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 8, 8});
    return layer;
}

// Bottom first: Base (1), Text (2), Top (3), Folder (10) = {Child 11}.
Document stack() {
    Document document(8, 8, PixelFormat::rgba8());
    document.layers().push_back(pixel(1, "Base"));
    Layer text(2, "Text", LayerKind::text);
    text.metadata()["velmor.text"] = "Hello";
    document.layers().push_back(std::move(text));
    document.layers().push_back(pixel(3, "Top"));
    Layer folder(10, "Folder", LayerKind::group);
    folder.children().push_back(pixel(11, "Child"));
    document.layers().push_back(std::move(folder));
    // Top is active in a fresh stack, so tests that select nothing act on layer 3.
    document.set_active_layer(3);
    return document;
}

// Gathers what the tests read from the window. Widgets are looked up by object name at the time of
// the call, and a missing one gives a null pointer. The harness is a member, so the window and the
// widgets found in it must not be used after the Controls object is gone.
struct Controls {
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    template <typename T>
    T* find(const char* name) {
        return window().findChild<T*>(QString::fromLatin1(name));
    }
    QSpinBox* opacity() { return find<QSpinBox>("layerOpacitySpin"); }
    QSpinBox* fill() { return find<QSpinBox>("layerFillOpacitySpin"); }
    PopupAwareComboBox* blend() { return find<PopupAwareComboBox>("layerBlendModeCombo"); }
    QToolButton* lock(const char* name) { return find<QToolButton>(name); }
    // The id must exist, because the pointer is used unchecked. The layer is found anew at each
    // call, so a test needn't hold a reference across an undo.
    const Layer& layer(std::uint64_t id) { return *window().document().find_layer(id); }
    std::vector<QString> undo_labels() {
        std::vector<QString> labels;
        // Each state keeps the label of the step that led to it; the newest
        // step's label is the current one.
        const SessionHistory& history = window().session().history;
        // The first state's label tells how the oldest kept state came about, which no undo can
        // take back, so it is left out. With states labelled A, B and C and D as the current
        // label, the result is B, C, D: one label per step that can be undone.
        for (std::size_t index = 1; index < history.undo_states.size(); ++index) {
            labels.push_back(history.undo_states[index].label);
        }
        // Without undo states nothing can be undone, and the current label is left out as well.
        // The list is then empty, so back() may be called on it only after a step.
        if (!history.undo_states.empty()) {
            labels.push_back(history.current_label);
        }
        return labels;
    }
    QString status() { return window().statusBar()->currentMessage(); }
    void select(const std::vector<std::uint64_t>& ids, std::uint64_t current) {
        window().select_layers_in_layer_list(ids, current, false);
        // Handles the events the selection queued, so that the controls are up to date when the
        // test reads them.
        QApplication::processEvents();
    }
};

TEST(LayerControlsPanel, OneOpacityDragIsOneUndoStepAndAPauseMakesTwo) {
    Controls panel;
    panel.harness.add_document(stack());
    QSpinBox* field = panel.opacity();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value(), 100);
    const std::size_t before = panel.undo_labels().size();

    // One movement: the values follow each other without a pause.
    for (int value = 90; value >= 40; value -= 10) {
        // setValue() signals a change just as a drag does. No event loop runs between the six
        // values, so the idle timer can't fire among them.
        field->setValue(value);
    }
    // Past the 250 ms idle time with room for a loaded machine, as below.
    QTest::qWait(600);
    EXPECT_FLOAT_EQ(panel.layer(3).opacity(), 0.4f);
    std::vector<QString> labels = panel.undo_labels();
    ASSERT_EQ(labels.size(), before + 1);
    EXPECT_EQ(labels.back(), QStringLiteral("Opacity"));

    // A pause past the 250 ms idle time closes the step (with room for a
    // slow build's event loop).
    field->setValue(60);
    QTest::qWait(600);
    field->setValue(20);
    QTest::qWait(600);
    EXPECT_FLOAT_EQ(panel.layer(3).opacity(), 0.2f);
    // One step came from the drag and one from each of the two separate values, 60 and 20.
    EXPECT_EQ(panel.undo_labels().size(), before + 3);

    // Undo returns the value before the last step, and the field follows.
    panel.window().undo();
    EXPECT_FLOAT_EQ(panel.layer(3).opacity(), 0.6f);
    EXPECT_EQ(field->value(), 60);
}

TEST(LayerControlsPanel, TypedOpacityEndsItsStepAndTheRowDetailsFollow) {
    Controls panel;
    panel.harness.add_document(stack());
    QSpinBox* field = panel.opacity();
    field->setFocus();
    // Selecting the old text makes the digits replace the 100 instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("55"));
    QTest::keyClick(field, Qt::Key_Return);
    // Return closes the step at once: events are handled, but the idle time isn't waited for.
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(panel.layer(3).opacity(), 0.55f);
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Opacity"));
    // The row's tooltip was refreshed when the gesture ended.
    QListWidgetItem* item = layer_row_item(panel.window().layer_list(), 3);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->toolTip().contains(QStringLiteral("55% opacity"))) << item->toolTip().toStdString();
}

TEST(LayerControlsPanel, DigitKeysAmendOneStep) {
    Controls panel;
    panel.harness.add_document(stack());
    const std::size_t before = panel.undo_labels().size();
    panel.window().set_layer_opacity_from_digit_keys(40);
    panel.window().set_layer_opacity_from_digit_keys(45);
    QTest::qWait(60);
    // The value is applied while the step is still open, so opacity and message are checked before
    // it closes.
    EXPECT_FLOAT_EQ(panel.layer(3).opacity(), 0.45f);
    EXPECT_EQ(panel.status(), QStringLiteral("Layer opacity: 45%"));
    // The step stays open past the idle time and closes 1000 ms after the last digit.
    QTest::qWait(400);
    // This comes about 460 ms after the last digit, past the 250 ms idle time of the field but
    // within the 1000 ms of the digit keys, so 40, 45 and 30 end up in one step.
    panel.window().set_layer_opacity_from_digit_keys(30);
    QTest::qWait(1100);
    ASSERT_EQ(panel.undo_labels().size(), before + 1);
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Opacity"));
    EXPECT_FLOAT_EQ(panel.layer(3).opacity(), 0.3f);

    // Matching every selected layer: the text, no step.
    panel.window().set_layer_opacity_from_digit_keys(30);
    QTest::qWait(60);
    EXPECT_EQ(panel.undo_labels().size(), before + 1);
    EXPECT_EQ(panel.status(), QStringLiteral("Layer opacity: 30%"));

    // A disabled field takes no digits.
    panel.opacity()->setEnabled(false);
    panel.window().set_layer_opacity_from_digit_keys(100);
    QTest::qWait(60);
    EXPECT_FLOAT_EQ(panel.layer(3).opacity(), 0.3f);
}

TEST(LayerControlsPanel, FillSkipsGroupsAndPassThroughOnlyReachesThem) {
    Controls panel;
    panel.harness.add_document(stack());
    panel.select({10}, 10);
    EXPECT_FALSE(panel.fill()->isEnabled());
    EXPECT_EQ(blend_mode_item_index(panel.blend(), 0), 0);  // pass-through offered for a group
    const std::size_t before = panel.undo_labels().size();
    // With a group alone selected the command has no layer to change, so the undo list must stay
    // as it was.
    panel.window().set_active_layer_fill_opacity(50);
    QTest::qWait(300);
    EXPECT_EQ(panel.undo_labels().size(), before);

    panel.select({10, 3}, 10);
    panel.window().set_active_layer_fill_opacity(50);
    QTest::qWait(300);
    // In a mixed selection the pixel layer takes the value and the group is passed over, without
    // refusing the whole command.
    EXPECT_FLOAT_EQ(panel.layer(3).fill_opacity(), 0.5f);
    EXPECT_FLOAT_EQ(panel.layer(10).fill_opacity(), 1.0f);
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Fill Opacity"));

    panel.layer(10);  // still there
    // Writing to the layer directly makes no undo step and tells no widget, hence the refresh
    // after it. Starting from normal makes the pass-through below a real change.
    const_cast<Layer&>(panel.layer(10)).set_blend_mode(BlendMode::normal);
    panel.window().refresh_layer_controls();
    panel.window().set_active_layer_blend(blend_mode_item_index(panel.blend(), 0));
    EXPECT_EQ(panel.layer(10).blend_mode(), BlendMode::pass_through);
    // Top is selected too, but a pixel layer can't take pass-through and keeps its mode.
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::normal);
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Blend mode"));
}

TEST(LayerControlsPanel, ArrowKeysOnTheBlendComboStepThroughTheModesTheDepthRenders) {
    struct Case {
        PixelFormat format;
        std::vector<BlendMode> visited;
    };
    // The modes are those reached by four presses of Down from normal. The 32-bit float document
    // has no color_burn stop after multiply, so the fourth press lands on darker_color.
    const Case cases[] = {
        {PixelFormat::rgba8(), {BlendMode::dissolve, BlendMode::darken, BlendMode::multiply, BlendMode::color_burn}},
        {PixelFormat{ColorMode::rgb, BitDepth::f32, 4},
         {BlendMode::dissolve, BlendMode::darken, BlendMode::multiply, BlendMode::darker_color}},
    };
    for (const Case& each : cases) {
        Controls panel;
        Document document(8, 8, each.format);
        Layer layer(1, "Base", PixelBuffer(8, 8, each.format));
        layer.set_bounds({0, 0, 8, 8});
        document.layers().push_back(std::move(layer));
        document.set_active_layer(1);
        panel.harness.add_document(std::move(document));
        PopupAwareComboBox* combo = panel.blend();
        ASSERT_NE(combo, nullptr);
        combo->setFocus();
        std::vector<BlendMode> visited;
        for (std::size_t step = 0; step < each.visited.size(); ++step) {
            QTest::keyClick(combo, Qt::Key_Down);
            QApplication::processEvents();
            visited.push_back(panel.layer(1).blend_mode());
        }
        EXPECT_EQ(visited, each.visited) << static_cast<int>(each.format.depth);
        // One step back from the fourth stop is multiply in both depths.
        QTest::keyClick(combo, Qt::Key_Up);
        QApplication::processEvents();
        EXPECT_EQ(panel.layer(1).blend_mode(), BlendMode::multiply);
    }
}

TEST(LayerControlsPanel, EscapeInTheOpenBlendListLeavesEveryModeAndPushesNothing) {
    Controls panel;
    panel.harness.add_document(stack());
    panel.select({1, 3}, 3);
    PopupAwareComboBox* combo = panel.blend();
    const std::size_t before = panel.undo_labels().size();
    combo->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(panel.window().layer_blend_preview_active());
    const int multiply = blend_mode_item_index(combo, static_cast<int>(BlendMode::multiply));
    // Moving the view's current index has the effect of hovering: the row is highlighted but not
    // chosen.
    combo->view()->setCurrentIndex(combo->model()->index(multiply, 0));
    // The preview arrives through the event loop, so the layers are read after a short wait.
    QTest::qWait(80);
    // The hovered mode shows on both layers while the list is open.
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::multiply);
    EXPECT_EQ(panel.layer(1).blend_mode(), BlendMode::multiply);
    // A refresh meanwhile shows the saved mode.
    panel.window().refresh_layer_controls();
    EXPECT_EQ(combo->currentData().toInt(), static_cast<int>(BlendMode::normal));

    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(panel.window().layer_blend_preview_active());
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::normal);
    EXPECT_EQ(panel.layer(1).blend_mode(), BlendMode::normal);
    // Previewing wrote to two layers, and closing the list by Escape must leave no trace of that
    // in the history.
    EXPECT_EQ(panel.undo_labels().size(), before);
}

// The open list shows every mode unelided and no wider than its entries need
// (the window's style sheet once made it as wide as the screen).
TEST(LayerControlsPanel, TheOpenBlendListFitsItsLongestModeName) {
    Controls panel;
    panel.harness.add_document(stack());
    PopupAwareComboBox* combo = panel.blend();
    combo->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(combo->popup_visible());
    // Widths are measured in the list's own font, which can differ from the combo's. The viewport,
    // which excludes frame and scroll bar, must hold the longest name, and the whole list window
    // gets 120 pixels of allowance above the wider of that name and the combo.
    int widest = 0;
    for (int row = 0; row < combo->count(); ++row) {
        widest = std::max(widest, combo->view()->fontMetrics().horizontalAdvance(combo->itemText(row)));
    }
    EXPECT_GE(combo->view()->viewport()->width(), widest);
    EXPECT_LT(combo->view()->window()->width(), std::max(combo->width(), widest) + 120);
    EXPECT_TRUE(panel.window().layer_blend_preview_active());
    combo->hidePopup();
}

TEST(LayerControlsPanel, ChoosingAfterHoveringUndoesToTheModesBeforeTheList) {
    Controls panel;
    panel.harness.add_document(stack());
    PopupAwareComboBox* combo = panel.blend();
    combo->showPopup();
    QApplication::processEvents();
    const int screen = blend_mode_item_index(combo, static_cast<int>(BlendMode::screen));
    const int multiply = blend_mode_item_index(combo, static_cast<int>(BlendMode::multiply));
    combo->view()->setCurrentIndex(combo->model()->index(screen, 0));
    QTest::qWait(80);
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::screen);
    combo->view()->setCurrentIndex(combo->model()->index(multiply, 0));
    // Return comes straight after the move, with no wait for a preview of multiply, so the choice
    // itself must set the mode.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::multiply);
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Blend mode"));
    panel.window().undo();
    // The mode before the list was opened is normal. Screen was just a preview, and an undo state
    // taken from the previewed layer would bring it back here.
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::normal);
}

TEST(LayerControlsPanel, ShortcutsAndStepsMoveTheLayerCombo) {
    Controls panel;
    panel.harness.add_document(stack());
    // The shortcuts are tried with the Move tool, where they act on the layer's mode.
    panel.window().activate_tool(CanvasTool::Move);
    const std::size_t before = panel.undo_labels().size();
    // The mode every selected layer has: the text, no step.
    panel.window().set_blend_mode_from_shortcut(BlendMode::normal);
    EXPECT_EQ(panel.undo_labels().size(), before);
    EXPECT_EQ(panel.status(), QStringLiteral("Blend mode: Normal"));

    panel.window().set_blend_mode_from_shortcut(BlendMode::multiply);
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::multiply);
    EXPECT_EQ(panel.status(), QStringLiteral("Blend mode: Multiply"));
    // Pass-through is not offered for a pixel layer: nothing happens.
    panel.window().set_blend_mode_from_shortcut(BlendMode::pass_through);
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::multiply);

    // The last stop wraps to the first, never onto a separator.
    QComboBox* combo = panel.blend();
    // Choosing the row sets the layer's mode, so the stepping below starts at luminosity, the last
    // stop of the list.
    combo->setCurrentIndex(blend_mode_item_index(combo, static_cast<int>(BlendMode::luminosity)));
    panel.window().step_layer_blend_mode(1);
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::normal);
    // Stepping back from normal must reach luminosity again, not pass-through, which isn't offered
    // for this layer.
    panel.window().step_layer_blend_mode(-1);
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::luminosity);
    panel.window().step_layer_blend_mode(-1);
    EXPECT_EQ(panel.layer(3).blend_mode(), BlendMode::color);

    panel.window().deselect_all_layers();
    panel.window().set_blend_mode_from_shortcut(BlendMode::screen);
    EXPECT_EQ(panel.status(), QStringLiteral("Blend Mode: select a layer first"));
}

TEST(LayerControlsPanel, NonPhotoshopModesAreListedWhileInUse) {
    Document document = stack();
    document.find_layer(1)->set_blend_mode(BlendMode::grain_merge);
    Controls panel;
    panel.harness.add_document(std::move(document));
    // blend_mode_item_index() gives a negative index for a mode that isn't listed. Top is active
    // here and uses normal, so Base's mode stays out of the list until Base is selected too.
    EXPECT_LT(blend_mode_item_index(panel.blend(), static_cast<int>(BlendMode::grain_merge)), 0);
    panel.select({1, 3}, 3);
    EXPECT_GE(blend_mode_item_index(panel.blend(), static_cast<int>(BlendMode::grain_merge)), 0);
    panel.select({3}, 3);
    EXPECT_LT(blend_mode_item_index(panel.blend(), static_cast<int>(BlendMode::grain_merge)), 0);
}

TEST(LayerControlsPanel, LockButtonsShowMixedAndInheritedLocks) {
    Document document = stack();
    // In these words bit 2 stands for image pixels and bit 4 for position. 7 sets both along with
    // bit 1, which is what Lock all covers.
    set_layer_lock_flags(*document.find_layer(1), 2u);
    set_layer_lock_flags(*document.find_layer(10), 7u);
    Controls panel;
    panel.harness.add_document(std::move(document));
    panel.select({1, 3}, 3);
    QToolButton* pixels = panel.lock("layerLockPixelsButton");
    ASSERT_NE(pixels, nullptr);
    // Base is locked and Top isn't, so the button is unchecked and marked as mixed. Lock all is
    // mixed for the same reason, while position, set on neither layer, isn't.
    EXPECT_FALSE(pixels->isChecked());
    EXPECT_TRUE(pixels->property("mixed").toBool());
    EXPECT_EQ(pixels->toolTip(), QStringLiteral("Lock image pixels\nMixed selection"));
    EXPECT_TRUE(panel.lock("layerLockAllButton")->property("mixed").toBool());
    EXPECT_FALSE(panel.lock("layerLockPositionButton")->property("mixed").toBool());

    // A child of a locked group: locked by inheritance, the buttons unchecked.
    panel.select({11}, 11);
    EXPECT_TRUE(panel.window().layer_id_locks_image_pixels(11));
    EXPECT_TRUE(panel.window().layer_id_locks_position(11));
    // The folder's 7 reaches the child as ancestor flags. The child's own word stays 0, and that
    // is what the buttons show.
    EXPECT_EQ(panel.window().layer_id_ancestor_lock_flags(11), 7u);
    EXPECT_FALSE(pixels->isChecked());
    EXPECT_FALSE(pixels->property("mixed").toBool());
    EXPECT_EQ(pixels->toolTip(), QStringLiteral("Lock image pixels"));
    // Layer 11 drops out by its folder's lock and layer 1 by its own.
    EXPECT_EQ(panel.window().layer_ids_without_image_pixel_lock({3, 11, 1}), (std::vector<std::uint64_t>{3}));
    // An empty list doesn't count as all locked, so no message appears for it.
    EXPECT_FALSE(panel.window().show_pixel_lock_message_if_all_locked({}, {}));
    EXPECT_TRUE(panel.window().show_pixel_lock_message_if_all_locked({11}, {}));
    EXPECT_EQ(panel.status(), QStringLiteral("Layer pixels are locked."));
}

TEST(LayerControlsPanel, ClickingALockButtonIsOneUndoStep) {
    Controls panel;
    panel.harness.add_document(stack());
    panel.select({1, 3}, 3);
    QToolButton* position = panel.lock("layerLockPositionButton");
    QTest::mouseClick(position, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(layer_lock_flags(panel.layer(1)), 4u);
    EXPECT_EQ(layer_lock_flags(panel.layer(3)), 4u);
    EXPECT_TRUE(position->isChecked());
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Lock layer"));
    EXPECT_EQ(panel.status(), QStringLiteral("Layer lock enabled"));
    // The multiple selection stays.
    EXPECT_EQ(panel.window().selected_or_active_layer_ids().size(), 2u);

    // Lock all keeps the auto-nesting bit; unlocking clears the three.
    set_layer_lock_flags(const_cast<Layer&>(panel.layer(3)), 8u | 4u);
    // Base holds 4 and Top 12, so neither has the three bits and the click locks: 12 | 7 = 15. The
    // second click clears them, 15 - 7 = 8, and bit 8 survives both.
    QTest::mouseClick(panel.lock("layerLockAllButton"), Qt::LeftButton);
    EXPECT_EQ(layer_lock_flags(panel.layer(3)), 15u);
    EXPECT_EQ(panel.status(), QStringLiteral("Layer locked"));
    QTest::mouseClick(panel.lock("layerLockAllButton"), Qt::LeftButton);
    EXPECT_EQ(layer_lock_flags(panel.layer(3)), 8u);

    // Nothing selected and no active layer: nothing, no step.
    panel.window().deselect_all_layers();
    // Counted after the deselection, so that the comparison covers the lock command alone.
    const std::size_t before = panel.undo_labels().size();
    panel.window().set_active_layer_lock_flag(2u, true);
    EXPECT_EQ(panel.undo_labels().size(), before);
}

TEST(LayerControlsPanel, ClippingNeedsAPixelLayerOrGroupBelow) {
    Controls panel;
    panel.harness.add_document(stack());
    // Top (3) sits above the text layer.
    panel.window().toggle_active_layer_clipping();
    EXPECT_EQ(panel.status(), QStringLiteral("Create Clipping Mask needs a pixel layer or group below"));
    EXPECT_FALSE(panel.layer(3).clipped());
    // The text layer clips onto Base.
    panel.select({2}, 2);
    panel.window().toggle_active_layer_clipping();
    EXPECT_TRUE(panel.layer(2).clipped());
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Create clipping mask"));
    EXPECT_EQ(panel.status(), QStringLiteral("Clipping mask created"));
    // Now Top finds Base below the clipped text layer.
    panel.select({3}, 3);
    panel.window().toggle_active_layer_clipping();
    // The text layer is clipped now, so the search for a base goes past it to Base. Before, the
    // same command stopped at the unclipped text and refused.
    EXPECT_TRUE(panel.layer(3).clipped());
    panel.window().toggle_active_layer_clipping();
    EXPECT_FALSE(panel.layer(3).clipped());
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Release clipping mask"));
    // Groups are ignored.
    panel.select({10}, 10);
    const std::size_t before = panel.undo_labels().size();
    panel.window().toggle_active_layer_clipping();
    EXPECT_EQ(panel.undo_labels().size(), before);
}

TEST(LayerControlsPanel, TheControlsFollowTheActiveLayer) {
    Document document = stack();
    document.find_layer(3)->set_opacity(0.333f);
    // 0.996 must show as 100, so the percentage is rounded to the nearest; cutting would give 99.
    // 0.333 shows as 33 either way.
    document.find_layer(1)->set_opacity(0.996f);
    Controls panel;
    panel.harness.add_document(std::move(document));
    EXPECT_EQ(panel.opacity()->value(), 33);
    panel.select({1}, 1);
    EXPECT_EQ(panel.opacity()->value(), 100);
    EXPECT_TRUE(panel.fill()->isEnabled());
    EXPECT_LT(blend_mode_item_index(panel.blend(), 0), 0);  // no pass-through for a pixel layer
}

TEST(LayerControlsPanel, WithoutADocumentTheControlsRest) {
    Controls panel;
    panel.harness.add_document(stack());
    // A group leaves the controls in a special state, with fill disabled and pass-through listed,
    // before the document closes.
    panel.select({10}, 10);
    panel.window().close_document_session(panel.window().session(), MainWindow::CloseConfirmation::confirmed);
    EXPECT_EQ(panel.opacity()->value(), 100);
    EXPECT_EQ(panel.fill()->value(), 100);
    EXPECT_FALSE(panel.fill()->isEnabled());
    EXPECT_EQ(panel.blend()->currentIndex(), 0);
    for (const char* name : {"layerLockTransparentButton", "layerLockPixelsButton", "layerLockPositionButton",
                             "layerLockAllButton"}) {
        EXPECT_FALSE(panel.lock(name)->isChecked()) << name;
    }
}

TEST(LayerControlsPanel, TheCanvasFollowsThePanelSelectionAndTheChipGoesWithTheActiveLayer) {
    Document document = stack();
    LayerMask mask;
    mask.bounds = {0, 0, 8, 8};
    mask.pixels = PixelBuffer(8, 8, PixelFormat::gray8());
    document.find_layer(3)->set_mask(mask);
    Controls panel;
    panel.harness.add_document(std::move(document));
    CanvasWidget* canvas = panel.window().active_canvas();
    ASSERT_NE(canvas, nullptr);
    panel.select({1, 3}, 3);
    std::vector<std::uint64_t> shown = canvas->panel_selected_layer_ids();
    // Sorting makes the check independent of the order in which the canvas keeps the ids.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::uint64_t>{1, 3}));

    auto* chip = panel.find<QToolButton>("maskEditModeChip");
    ASSERT_NE(chip, nullptr);
    canvas->set_layer_edit_target(LayerEditTarget::LayerMask);
    panel.window().refresh_layer_controls();
    // isHidden() tells the chip's own state and doesn't depend on its parents being shown, as
    // isVisible() would.
    EXPECT_FALSE(chip->isHidden());
    panel.window().deselect_all_layers();
    QApplication::processEvents();
    EXPECT_TRUE(canvas->panel_selected_layer_ids().empty());
    EXPECT_TRUE(chip->isHidden());
}

TEST(LayerControlsPanel, LockChoicesOfSeveralLayers) {
    struct Case {
        std::vector<unsigned> words;
        std::array<int, 4> choices;
    };
    // The four places of choices belong to bits 1, 2, 4 and 8: 0 means the bit is set nowhere, 1
    // on each layer, 2 on some. For the words 9 and 1, bit 1 is common to both and bit 8 is on
    // one, which gives 1, 0, 0, 2. An empty list gives zeros.
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},
        {{0u, 0u}, {0, 0, 0, 0}},
        {{15u, 15u}, {1, 1, 1, 1}},
        {{2u, 0u}, {0, 2, 0, 0}},
        {{1u | 8u, 1u}, {1, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layer_lock_choices_for(c.words).choices, c.choices);
    }
    LayerLockChoices choices;
    // Set bit 1, clear bit 2 and keep 4 and 8 as the layer has them: 14 becomes 13, and 0 becomes
    // 1.
    choices.choices = {1, 0, 2, 2};
    EXPECT_EQ(apply_layer_lock_choices(choices, 2u | 4u | 8u), 1u | 4u | 8u);
    EXPECT_EQ(apply_layer_lock_choices(choices, 0u), 1u);
}

TEST(LayerControlsPanel, TheLockLayersDialogIsOneStepOnlyWhenItChangesSomething) {
    Controls panel;
    Document document = stack();
    set_layer_lock_flags(*document.find_layer(1), 2u);
    panel.harness.add_document(std::move(document));
    panel.select({1, 3}, 3);
    const std::size_t before = panel.undo_labels().size();
    // The answer has to be registered before the dialog is shown, since the call returns after the
    // dialog has been answered.
    test::DialogAnswerer answers;
    // Accepted unchanged: no step.
    answers.expect(QStringLiteral("layerLocksDialog"), [](QWidget& dialog) {
        auto* image = dialog.findChild<QCheckBox*>(QStringLiteral("layerLocksImageCheck"));
        // Base has the bit and Top doesn't, so the box starts half checked. Left so, it keeps each
        // layer's own bit, and nothing changes.
        EXPECT_EQ(image->checkState(), Qt::PartiallyChecked);
        static_cast<QDialog&>(dialog).accept();
    });
    panel.window().show_layer_locks_dialog();
    EXPECT_EQ(panel.undo_labels().size(), before);
    // Position set on both.
    answers.expect(QStringLiteral("layerLocksDialog"), [](QWidget& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("layerLocksPositionCheck"))->setCheckState(Qt::Checked);
        static_cast<QDialog&>(dialog).accept();
    });
    panel.window().show_layer_locks_dialog();
    // The image box stays half checked, so Base keeps its 2 and gains 4 while Top gets 4 alone.
    EXPECT_EQ(layer_lock_flags(panel.layer(1)), 2u | 4u);
    EXPECT_EQ(layer_lock_flags(panel.layer(3)), 4u);
    EXPECT_EQ(panel.undo_labels().back(), QStringLiteral("Lock layer"));
    EXPECT_EQ(panel.status(), QStringLiteral("Layer locks changed"));
    // Without this, a dialog that failed to open would go unnoticed in the first part, where no
    // step is expected.
    EXPECT_TRUE(answers.all_answered());
}

}  // namespace
}  // namespace velmor::ui
