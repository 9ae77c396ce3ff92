// The options bar's stroke and paint values reaching the targeted shape
// layers in the real window: the width field driven as a person drags or
// types it, values within one turn coalesced, large shapes rendered on a
// worker, the tool gate, and the direct commit of named fields; then the
// layers and the undo steps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStatusBar>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "shape_appearance_driving.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"

namespace velmor::ui {
namespace {

using appearance_test::settle;
using appearance_test::solid;
using test::WindowHarness;

// Fixture that gives each test a real window with one blank document, the rectangle tool active
// and the stroke switched on. A test adds square shape layers, selects some, changes values in the
// bar, and then reads the outcome from the layers themselves and from the session's undo history.
struct BarWindow : ::testing::Test {
    WindowHarness harness;
    // Members are initialised in declaration order, and this reference is taken from the harness,
    // so the harness has to stay declared above it.
    MainWindow& window = harness.window();
    std::vector<std::uint64_t> ids;

    // The seed goes in through the harness's constructor because the window is already taken from
    // the harness before this body runs.
    explicit BarWindow(int side = 64, const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window.resize(1900, 900);
        harness.add_blank_document(side, side);
        window.activate_tool(CanvasTool::Rect);
        settle();
        // The stroke on, so that its width field shows.
        QTest::mouseClick(control<QWidget>("shapeDrawBothButton"), Qt::LeftButton);
        settle();
    }

    template <typename W = QWidget>
    [[nodiscard]] W* control(const char* name) {
        // The lookup is repeated on every call, so no pointer is kept across a change of the bar's
        // content. Both the object name and the type W have to match, or findChild returns null.
        return options_bar_of(window)->content()->findChild<W*>(QLatin1String(name));
    }
    [[nodiscard]] QDoubleSpinBox& width_field() { return *control<QDoubleSpinBox>("vectorStrokeWidthSpin"); }

    std::uint64_t add(RgbColor color, double side = 8.0, double stroke_width = 2.0) {
        // The size is read before the push, so the first square gets the offset 4, the second 14,
        // and so on.
        ids.push_back(
            appearance_test::add_square_shape_layer(window, 4.0 + 10.0 * ids.size(), side, color, stroke_width));
        return ids.back();
    }
    void select(const std::vector<std::uint64_t>& chosen) {
        // The list must not be empty, because its first id is passed on its own as well.
        window.select_layers_in_layer_list(chosen, chosen.front(), false);
        settle();
    }
    // As a drag of the field moves it: one value per turn of the event loop.
    void drag_width(const std::vector<double>& values) {
        for (const double value : values) {
            // Settling after each value lets it reach the layers before the next one. Without it
            // the values would fall into one turn and the middle ones would be dropped.
            width_field().setValue(value);
            settle();
        }
    }
    // Nothing here closes the edit; it ends by itself some time after the last value, and the null
    // result is the sign of that. A timeout returns only from this helper, not from the calling
    // test.
    void wait_for_end() {
        ASSERT_TRUE(test::wait_until([&] { return options_bar_shape_edit(window) == nullptr; }));
        settle();
    }

    // The id must belong to a layer of the current document, since the lookup result is
    // dereferenced directly.
    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *window.document().find_layer(id); }
    [[nodiscard]] double stroke_width(std::uint64_t id) { return layer(id).vector_shape()->stroke.width; }
    // Tests compare this with a count taken after their layers were added, so the steps of the
    // set-up do not matter.
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
    [[nodiscard]] QString newest_step() { return window.session().history.current_label; }
};

// The two layers start with different widths, 2 and 5, so the undo at the end has to restore each
// layer's own value and not one shared width.
TEST_F(BarWindow, DraggingTheWidthFieldIsOneStepThatTheShapesFollowAndOneUndoReverts) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0}, 8.0, 5.0);
    select({a, b});
    const std::size_t before = steps();
    for (const double value : {4.0, 6.0, 9.0}) {
        drag_width({value});
        EXPECT_DOUBLE_EQ(stroke_width(a), value);
        EXPECT_DOUBLE_EQ(stroke_width(b), value);
    }
    // The edit is still open here although its step is already in the history, so further values
    // join that step and the end of the edit adds none.
    EXPECT_NE(options_bar_shape_edit(window), nullptr);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newest_step(), QStringLiteral("Shape appearance"));
    wait_for_end();
    EXPECT_EQ(steps(), before + 1);
    // Only the stroke changed; each fill stays its own.
    EXPECT_EQ(layer(a).vector_shape()->fill.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(layer(b).vector_shape()->fill.color, (RgbColor{0, 255, 0}));
    window.undo();
    EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 5.0);
    EXPECT_EQ(steps(), before);
}

TEST_F(BarWindow, TypedDigitsAndValuesWithinOneTurnCostOneApplyNowAndTheNewestNext) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    appearance_test::type_into(&width_field(), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(stroke_width(a), 12.0);
    EXPECT_EQ(steps(), before + 1);

    QDoubleSpinBox& field = width_field();
    field.setValue(3.0);
    field.setValue(4.0);
    field.setValue(7.0);
    // The first value of the turn is written at once, the newest waits for the
    // next turn.
    EXPECT_DOUBLE_EQ(stroke_width(a), 3.0);
    // The two typed digits took sequence numbers 1 and 2, so 3.0 is the third value.
    EXPECT_EQ(options_bar_shape_edit(window)->renders->value_sequence, 3u);
    settle();
    EXPECT_DOUBLE_EQ(stroke_width(a), 7.0);
    // 4.0 never got a number: 7.0 replaced it while it waited, and so became the fourth value.
    EXPECT_EQ(options_bar_shape_edit(window)->renders->value_sequence, 4u);
    EXPECT_EQ(steps(), before + 1);
    wait_for_end();
    EXPECT_EQ(steps(), before + 1);
}

// A width of zero is stored as a disabled stroke, while the layer keeps its 5.0, so turning the
// stroke on again can bring the old width back.
TEST_F(BarWindow, ZeroTurnsTheStrokeOffAloneAndKeepsTheWidth) {
    const std::uint64_t a = add({255, 0, 0}, 8.0, 5.0);
    select({a});
    drag_width({0.0});
    EXPECT_FALSE(layer(a).vector_shape()->stroke.enabled);
    EXPECT_DOUBLE_EQ(stroke_width(a), 5.0);
}

TEST_F(BarWindow, OtherLayersOrAChangeBetweenValuesStartANewEditAndStep) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a});
    const std::size_t before = steps();
    drag_width({4.0, 5.0});
    select({b});
    drag_width({6.0});
    // 4.0 and 5.0 share the step of the first layer; selecting the other layer makes 6.0 open a
    // second one.
    EXPECT_EQ(steps(), before + 2);
    EXPECT_DOUBLE_EQ(stroke_width(a), 5.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 6.0);

    // Another change reaches the layer without ending the edit: the next value
    // does not write over it.
    VectorShapeContent content = *layer(b).vector_shape();
    content.fill = solid({0, 0, 255});
    window.document().find_layer(b)->set_vector_shape(content);
    drag_width({8.0});
    // Had 8.0 continued the edit that wrote 6.0, the count would still be two. The third step
    // starts from the layer as it now is, with the blue fill.
    EXPECT_EQ(steps(), before + 3);
    EXPECT_DOUBLE_EQ(stroke_width(b), 8.0);
    EXPECT_EQ(layer(b).vector_shape()->fill.color, (RgbColor{0, 0, 255}));
    // A value of another property ends the width edit and opens a step of its own.
    window.apply_foreground_color(QColor(0, 100, 0));
    settle();
    EXPECT_EQ(steps(), before + 4);
    EXPECT_EQ(options_bar_shape_edit(window)->edit_key, "fill.color");
    EXPECT_EQ(layer(b).vector_shape()->fill.color, (RgbColor{0, 100, 0}));
    EXPECT_DOUBLE_EQ(stroke_width(b), 8.0);
    wait_for_end();
    // The first undo takes back the green fill, the second the width 8.0. The blue fill survives
    // both, because it was already on the layer when the third step was opened.
    window.undo();
    window.undo();
    EXPECT_DOUBLE_EQ(stroke_width(b), 6.0);
    EXPECT_EQ(layer(b).vector_shape()->fill.color, (RgbColor{0, 0, 255}));
}

TEST_F(BarWindow, ToolsThatDoNotEditShapesLeaveTheLayersAlone) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    window.set_vector_tool_mode(1);  // path mode
    width_field().setValue(7.0);
    settle();
    // The mode is put back first, so that from here on the brush alone is what keeps the layers
    // unchanged.
    window.set_vector_tool_mode(0);
    window.activate_tool(CanvasTool::Brush);
    settle();
    // Both entry points are called directly, without the field, to show that each checks the tool
    // itself. The direct commit reports the refusal by returning false.
    queue_shape_appearance_edit(window, options_bar_appearance_settings(window, {"stroke.width"}), {});
    EXPECT_FALSE(apply_options_bar_appearance_to_active_shape(window, {"stroke.width"}));
    EXPECT_EQ(steps(), before);
    EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
    EXPECT_EQ(options_bar_shape_edit(window), nullptr);
}

TEST_F(BarWindow, AnEmptyTargetListAppliesNothingButEndsTheRunningEdit) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    drag_width({4.0});
    ASSERT_NE(options_bar_shape_edit(window), nullptr);
    // A locked layer is no target: the selection targets nothing, though the edit
    // is still current.
    window.document().find_layer(a)->set_lock_flags(kLayerLockImagePixels);
    // Counted after the drag has pushed its own step, so an equal count below means that the queue
    // call added nothing.
    const std::size_t before = steps();
    queue_shape_appearance_edit(window, options_bar_appearance_settings(window, {"stroke.width"}), {});
    // Nothing settles in between: the running edit is ended inside the queue call, not in a later
    // turn.
    EXPECT_EQ(options_bar_shape_edit(window), nullptr);
    EXPECT_EQ(steps(), before);
}

// An empty field list stands for a fixed set of four properties, and the comparison covers their
// order as well. The second half names its fields and commits them over a running width edit.
TEST_F(BarWindow, TheDirectCommitWithoutFieldsEditsFillKindStrokeKindOnAndWidth) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const ShapeAppearanceSettings settings = options_bar_appearance_settings(window, {});
    std::vector<std::string> keys;
    for (const auto& edit : settings.edits->items) {
        keys.push_back(edit.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"fill.kind", "stroke.content.kind", "stroke.enabled", "stroke.width"}));
    drag_width({4.0});
    // The bar shows the selected shape's fill; a colour of its own is something to commit.
    vector_paint_options_of(*options_bar_of(window))->edit_settings([](VectorPaintSettings& s) {
        s.fill = solid({0, 128, 0});
    });
    const std::size_t before = steps();
    // An earlier continuing edit ends first; the commit is a step of its own.
    ASSERT_TRUE(apply_options_bar_appearance_to_active_shape(window, {"stroke.width", "fill.color"}));
    EXPECT_EQ(options_bar_shape_edit(window), nullptr);
    // Two fields are named, but one commit makes one step.
    EXPECT_EQ(steps(), before + 1);
    // The expected colour is read back from the bar, so the check is that layer and bar agree
    // after the commit.
    EXPECT_EQ(layer(a).vector_shape()->fill.color, options_bar_appearance_settings(window, {}).fill.color);
}

// Stores a single preset whose values can all be told apart on a layer afterwards. It runs as the
// harness's settings seed, which is how the preset comes to be an entry of the dash combo.
void seed_stroke_preset(QSettings& settings) {
    StrokeStylePreset odd;
    odd.name = QStringLiteral("Odd");
    odd.alignment = VectorStrokeAlignment::outside;
    odd.cap = VectorStrokeCap::round;
    odd.join = VectorStrokeJoin::bevel;
    odd.dashes = {3.0, 1.0};
    odd.dash_offset = 0.5;
    settings.setValue(QStringLiteral("shapeAppearance/strokeStylePresets"), stroke_style_presets_json({odd}));
}

struct DashBarWindow : BarWindow {
    DashBarWindow() : BarWindow(64, seed_stroke_preset) {}
    [[nodiscard]] QComboBox& combo() { return *control<QComboBox>("vectorStrokeDashCombo"); }
    void choose_data(int data) {
        // Items are found by their data and not by position. findData gives -1 for a missing item,
        // and setting that index would clear the combo instead of choosing anything.
        ASSERT_GE(combo().findData(data), 0) << data;
        // Choosing the item that is already current emits no change signal, so a caller has to
        // pick a different one to cause an edit.
        combo().setCurrentIndex(combo().findData(data));
        settle();
    }
};

TEST_F(DashBarWindow, DashPresetsChangeDashesAndTheCapAndJoinTheyFixInOneStep) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a, b});
    const std::size_t before = steps();
    choose_data(static_cast<int>(StrokeDashPreset::dotted));
    EXPECT_EQ(steps(), before + 1);
    for (const std::uint64_t id : {a, b}) {
        const VectorStroke& stroke = layer(id).vector_shape()->stroke;
        // The preset is worked out from the stroke's dashes and cap, so both have to be right for
        // it to be recognised as dotted.
        EXPECT_EQ(stroke_dash_preset_for(stroke.dashes, stroke.cap), StrokeDashPreset::dotted);
        EXPECT_EQ(stroke.cap, VectorStrokeCap::round);
        EXPECT_EQ(stroke.join, VectorStrokeJoin::round);
    }
    // Solid fixes neither: the dashes go, the round cap and join stay.
    choose_data(static_cast<int>(StrokeDashPreset::solid));
    EXPECT_EQ(steps(), before + 2);
    EXPECT_TRUE(layer(a).vector_shape()->stroke.dashes.empty());
    EXPECT_EQ(layer(a).vector_shape()->stroke.cap, VectorStrokeCap::round);
    EXPECT_EQ(layer(a).vector_shape()->stroke.join, VectorStrokeJoin::round);
    // The empty dash list is enough for the combo to show solid, even with the round cap left over
    // from dotted.
    EXPECT_EQ(combo().currentData().toInt(), static_cast<int>(StrokeDashPreset::solid));
}

TEST_F(DashBarWindow, AStrokeStylePresetRestylesTheSelectedStrokesAndTheComboShowsIt) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    // 1000 is the item data under which the seeded preset appears, apart from the built-in dashes,
    // which use their enum values.
    choose_data(1000);
    EXPECT_EQ(steps(), before + 1);
    const VectorStroke& stroke = layer(a).vector_shape()->stroke;
    EXPECT_EQ(stroke.alignment, VectorStrokeAlignment::outside);
    EXPECT_EQ(stroke.cap, VectorStrokeCap::round);
    EXPECT_EQ(stroke.join, VectorStrokeJoin::bevel);
    EXPECT_EQ(stroke.dashes, (std::vector<double>{3.0, 1.0}));
    EXPECT_DOUBLE_EQ(stroke.dash_offset, 0.5);
    // The preset sets no width, so the layer keeps the 2.0 it was created with.
    EXPECT_DOUBLE_EQ(stroke.width, 2.0);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Stroke preset: Odd"));
    EXPECT_EQ(combo().currentData().toInt(), 1000);
    // With a tool that does not edit shapes only new shapes change.
    window.activate_tool(CanvasTool::Brush);
    settle();
    options_bar_of(window)->findChild<VectorPaintOptions*>()->set_new_shape_stroke_dash_preset(StrokeDashPreset::solid);
    // The count still includes only the step of the preset chosen above; the call under the brush
    // pushed none.
    EXPECT_EQ(steps(), before + 1);
}

struct LargeBarWindow : BarWindow {
    // A document of 1200 pixels a side leaves room for the 1150 pixel squares these tests add.
    LargeBarWindow() : BarWindow(1200) {}
};

TEST_F(LargeBarWindow, LargeShapesRenderOnAWorkerAndLandTheNewestValueInOneStep) {
    const std::uint64_t a = add({255, 0, 0}, 1150.0);
    select({a});
    // Checks the premise of the test: below this area the shape would not go to a worker. 1150 by
    // 1150 is 1,322,500 pixels, and the cast widens the product before it is multiplied.
    ASSERT_GE(static_cast<long long>(layer(a).bounds().width) * layer(a).bounds().height,
              kShapeAppearanceBackgroundAreaPixels);
    const std::size_t before = steps();
    QDoubleSpinBox& field = width_field();
    field.setValue(4.0);
    // The step is pushed before the first render changes anything.
    EXPECT_EQ(steps(), before + 1);
    // Holding the shared pointer keeps the edit alive after the window has let go of it, so its
    // sequence numbers can still be read at the end.
    const std::shared_ptr<const OptionsBarShapeEdit> edit = options_bar_shape_edit(window);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->renders->in_background);
    EXPECT_TRUE(edit->renders->in_flight);
    // Values while the render runs: only the newest waits.
    for (const double value : {5.0, 6.0, 11.0}) {
        field.setValue(value);
        // Delivers what the value has posted at once, so each of the three gets its chance to
        // start a render while the first is still pending.
        QApplication::sendPostedEvents();
    }
    wait_for_end();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_DOUBLE_EQ(stroke_width(a), 11.0);
    // Equal numbers mean that the last value given is also the last one written, with nothing left
    // waiting.
    EXPECT_EQ(edit->renders->written_sequence, edit->renders->value_sequence);
    // The pixels are those of the final stroke.
    Layer expected = layer(a);
    // Renders a copy of the layer directly, with the document's own bounds and patterns, as the
    // reference for what the worker produced.
    update_vector_shape_raster(expected, Rect::from_size(1200, 1200), &window.document().metadata().pattern_store);
    const auto want = std::as_const(expected).pixels().data();
    const auto got = layer(a).pixels().data();
    // The form with both end iterators also fails when the two buffers differ in length.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()));
    window.undo();
    EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
}

// The edit outlives the document it was started on, so the result of its render has to be
// discarded and the edit still has to finish.
TEST_F(LargeBarWindow, ClosingTheDocumentDuringARenderDropsTheLanding) {
    const std::uint64_t a = add({255, 0, 0}, 1150.0);
    select({a});
    // No settling here, so that the document is closed while the edit has only just begun.
    width_field().setValue(4.0);
    ASSERT_NE(options_bar_shape_edit(window), nullptr);
    ASSERT_TRUE(window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed));
    EXPECT_FALSE(window.has_active_document());
    // The render finishes with nothing to land on, and the edit ends by itself.
    wait_for_tracked_background_workers();
    wait_for_end();
    // A fresh document gives a late result something it could wrongly reach; its layer list has to
    // stay empty.
    harness.add_blank_document(32, 32);
    EXPECT_TRUE(window.document().layers().empty());
}

}  // namespace
}  // namespace velmor::ui
