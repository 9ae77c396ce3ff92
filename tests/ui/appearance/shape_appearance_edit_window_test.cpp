// The window's shape appearance edits on the real window: shape layers made
// by the window's shape commands, edits recorded as the editor records them
// (through the property table), live runs driven as a slider drag drives
// them; then the layers, the undo steps, the pattern store and what the
// canvas showed.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/vector/shape_layer_raster.h"
#include "shape_appearance_driving.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/pattern_library.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmor::ui {
namespace {

using appearance_test::solid;
using appearance_test::square;
using test::WindowHarness;

// Settings carrying the edits of `keys`, each captured from `values` as the editor captures a changed control.
ShapeAppearanceSettings recorded(const ShapeAppearanceSettings& values, const std::vector<std::string>& keys) {
    // The values are copied whole, but the edits list says which of them count as changed. Code
    // that replays edits onto a layer takes the recorded keys, not the other fields filled in
    // here.
    ShapeAppearanceSettings settings = values;
    auto edits = std::make_shared<AppearanceEdits<ShapeAppearanceSettings>>();
    // The property table drives the outer loop, so edits come out in table order whatever order
    // the keys were given in. A key that matches no property records nothing and raises no error,
    // so a misspelt key shows up as an edit without effect.
    for (const AppearanceProperty<ShapeAppearanceSettings>& property : shape_appearance_properties()) {
        for (const std::string& key : keys) {
            if (property.key == key) {
                edits->append(property.capture(values));
            }
        }
    }
    settings.edits = std::move(edits);
    return settings;
}

// Enables the stroke in the values but records the single key "stroke.width". The enabled flag is
// therefore not part of the edit, and the layers under test must have their own stroke switched
// on, as add() does.
ShapeAppearanceSettings stroke_width_edit(double width) {
    ShapeAppearanceSettings values;
    values.stroke.enabled = true;
    values.stroke.width = width;
    return recorded(values, {"stroke.width"});
}

// A fill_layer has no outline at all, a disabled_path keeps its outline but has it switched off,
// and a locked layer is an ordinary shape with its image pixels locked.
enum class Kind { shape, fill_layer, disabled_path, locked };

// Holds one real window with a 64 x 64 document and reads all results back through that window.
// The saved shapeAppearance settings are removed, so values stored by an earlier run cannot become
// the starting point of a test.
struct EditWindow : ::testing::Test {
    WindowHarness harness{[](QSettings& settings) { settings.remove(QStringLiteral("shapeAppearance")); }};
    // Must stay below the harness: members are initialised in declaration order, and this
    // reference is taken from the harness that was just built.
    MainWindow& window = harness.window();
    // Layer ids in the order they were added. The count also decides where add() places the next
    // square.
    std::vector<std::uint64_t> ids;

    EditWindow() { harness.add_blank_document(64, 64); }

    // Each call puts an 8-pixel square 10 pixels further right, so the squares span 4 to 12, 14 to
    // 22 and so on. The sixth ends at 62, and a seventh would start at 64, outside the canvas.
    std::uint64_t add(RgbColor color, Kind kind = Kind::shape, double stroke_width = 2.0) {
        Layer layer = shape_layer_from_subpaths(window, {square(4.0 + 10.0 * ids.size(), 4.0, 8.0)});
        VectorShapeContent content = *layer.vector_shape();
        content.fill = solid(color);
        content.stroke.enabled = true;
        content.stroke.width = stroke_width;
        // The path, the parts and the live shapes are emptied together, because an outline left in
        // one of them would keep this from being a pure fill layer.
        if (kind == Kind::fill_layer) {
            content.path = VectorPath{};
            content.parts.clear();
            content.live_shapes.clear();
        }
        content.path_disabled = kind == Kind::disabled_path;
        layer.set_vector_shape(content);
        // The lock comes last, so a locked layer already has the same kind of content as an
        // unlocked one and differs from it just by the flag.
        if (kind == Kind::locked) {
            layer.set_lock_flags(kLayerLockImagePixels);
        }
        // The layer is moved into the document, so from here on it is reached by its id.
        const std::uint64_t id = window.document().add_layer(std::move(layer))->id();
        ids.push_back(id);
        // The new layer needs its row in the list before select() can choose it there.
        window.refresh_layer_list();
        return id;
    }

    // The first id is passed as the active layer, so the list must not be empty: front() on an
    // empty vector is undefined.
    void select(const std::vector<std::uint64_t>& chosen) {
        window.select_layers_in_layer_list(chosen, chosen.front(), false);
    }

    // Looks the layer up in the active document at each call, so a test sees the state after an
    // undo or a landed render rather than a stale reference. The result is not checked for null,
    // so the id must belong to that document.
    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *window.document().find_layer(id); }
    [[nodiscard]] double stroke_width(std::uint64_t id) { return layer(id).vector_shape()->stroke.width; }
    // Counts the undo states alone. A new step raises it by one and an undo lowers it by one,
    // which lets tests compare against a count taken beforehand.
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
    [[nodiscard]] QString newest_step() { return window.session().history.current_label; }
};

TEST_F(EditWindow, AStrokeWidthDragOverThreeLayersIsOneStepThatOneUndoReverts) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0}, Kind::shape, 5.0);
    const std::uint64_t c = add({0, 0, 255});
    select({a, b, c});
    // Taken after the setup, so whatever adding and selecting the layers did to the history does
    // not matter.
    const std::size_t before = steps();
    // Four edits of one key over three layers count as one run. The history grows by 1, not by 4
    // or 12, and the last width, 9, is what stays.
    for (const double width : {3.0, 4.0, 6.0, 9.0}) {
        apply_live_shape_appearance_edit(window, stroke_width_edit(width));
    }
    EXPECT_TRUE(shape_appearance_live_run_active(window));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newest_step(), QStringLiteral("Shape appearance"));
    for (const std::uint64_t id : {a, b, c}) {
        EXPECT_DOUBLE_EQ(stroke_width(id), 9.0);
        EXPECT_EQ(layer(id).metadata().at("velmor.vector.raster_status"), "velmor_raster");
    }
    // The fills stay each layer's own.
    EXPECT_EQ(layer(a).vector_shape()->fill.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(layer(b).vector_shape()->fill.color, (RgbColor{0, 255, 0}));
    // Undo right after the drag ends the run first and reverts all of it.
    window.undo();
    // Layer b goes back to 5 while a and c go back to 2, so the step holds each layer's own
    // earlier state and not one shared width.
    EXPECT_FALSE(shape_appearance_live_run_active(window));
    EXPECT_EQ(steps(), before);
    EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 5.0);
    EXPECT_DOUBLE_EQ(stroke_width(c), 2.0);
}

// The edited layers of one step render side by side; each ends with the
// pixels its own render alone gives, a stroke wide enough to reach its
// neighbours' squares included.
TEST_F(EditWindow, LayersRenderedSideBySideKeepThePixelsOfTheirOwnRender) {
    // The six layers start at widths 1 to 6, so neither 3.5 nor 7.5 equals a starting width. The
    // red part reaches 40 * 5 = 200, which still fits in 8 bits.
    std::vector<std::uint64_t> chosen;
    for (int i = 0; i < 6; ++i) {
        chosen.push_back(add({static_cast<std::uint8_t>(40 * i), 90, 200}, Kind::shape, 1.0 + i));
    }
    select(chosen);
    // No width the layers start with: each layer changes, so each is rendered.
    for (const double width : {3.5, 7.5}) {
        apply_live_shape_appearance_edit(window, stroke_width_edit(width));
        const Rect canvas = Rect::from_size(window.document().width(), window.document().height());
        for (const std::uint64_t id : chosen) {
            // A copy is rendered again on its own, which gives the expected pixels without
            // touching the layer in the document.
            Layer alone = layer(id);
            update_vector_shape_raster(alone, canvas, &window.document().metadata().pattern_store);
            const PixelBuffer& expected = std::as_const(alone).pixels();
            const PixelBuffer& shown = std::as_const(layer(id)).pixels();
            // The sizes are asserted first because the std::equal call below takes no end for the
            // expected range. With a smaller expected buffer it would read past its end.
            ASSERT_EQ(shown.width(), expected.width()) << id;
            ASSERT_EQ(shown.height(), expected.height()) << id;
            EXPECT_EQ(alone.bounds(), layer(id).bounds()) << id;
            EXPECT_TRUE(std::equal(shown.data().begin(), shown.data().end(), expected.data().begin())) << id;
            EXPECT_DOUBLE_EQ(stroke_width(id), width);
        }
    }
}

// Checks the rule twice: first on the layers returned by the edit function, then on the document
// after a commit that mixes fill and stroke keys.
TEST_F(EditWindow, StrokeEditsSkipFillLayersDisabledPathsAndLockedLayers) {
    const std::uint64_t shape = add({255, 0, 0});
    const std::uint64_t fill = add({0, 255, 0}, Kind::fill_layer);
    const std::uint64_t disabled = add({0, 0, 255}, Kind::disabled_path);
    const std::uint64_t locked = add({9, 9, 9}, Kind::locked);
    // Leaves out the plain shape, so the indexes are shifted by one against the edited layers:
    // edited[1] is the fill layer, which is before[0], and edited[2] is the disabled path, which
    // is before[1].
    const std::vector<Layer> before = {layer(fill), layer(disabled), layer(locked)};
    std::vector<const Layer*> given = {&layer(shape), &layer(fill), &layer(disabled), &layer(locked)};
    const std::vector<Layer> edited =
        shape_appearance_edit_layers(window, given, stroke_width_edit(7.0), true, nullptr, nullptr);
    // Four layers go in and three come out. Skipped stroke edits still return their layer
    // unchanged, while the locked layer has no entry, so results cannot be matched to the input by
    // index in general.
    ASSERT_EQ(edited.size(), 3U);  // the locked layer is left out
    EXPECT_DOUBLE_EQ(edited[0].vector_shape()->stroke.width, 7.0);
    EXPECT_EQ(edited[1].vector_shape(), before[0].vector_shape());
    EXPECT_EQ(edited[2].vector_shape(), before[1].vector_shape());

    // A fill edit with a stroke edit: the fill reaches the fill layer, the stroke does not.
    ShapeAppearanceSettings values;
    // One edit carries keys that apply to different layers. What a layer cannot take is dropped
    // key by key, so the fill layer gets the colour {1, 2, 3} and keeps its stroke width of 2.
    values.fill = solid({1, 2, 3});
    values.stroke.enabled = true;
    values.stroke.width = 11.0;
    select({shape, fill, disabled, locked});
    ASSERT_TRUE(
        commit_shape_appearance_edit(window, ids, recorded(values, {"fill.kind", "fill.color", "stroke.width"})));
    EXPECT_DOUBLE_EQ(stroke_width(shape), 11.0);
    EXPECT_DOUBLE_EQ(stroke_width(fill), 2.0);
    EXPECT_DOUBLE_EQ(stroke_width(disabled), 2.0);
    EXPECT_EQ(layer(fill).vector_shape()->fill.color, (RgbColor{1, 2, 3}));
    EXPECT_EQ(layer(locked).vector_shape()->fill.color, (RgbColor{9, 9, 9}));
}

// Uses width 2, the default of add(), so the edit asks for what the layer already has. Both ways
// in are tried: the commit reports false and the live edit opens no run.
TEST_F(EditWindow, AnEditEqualToTheCurrentAppearancePushesNothing) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    // The revision shows whether the content was written at all. Comparing widths alone would miss
    // a rewrite with equal values.
    const std::uint64_t revision = layer(a).content_revision();
    EXPECT_FALSE(commit_shape_appearance_edit(window, {a}, stroke_width_edit(2.0)));
    apply_live_shape_appearance_edit(window, stroke_width_edit(2.0));
    EXPECT_FALSE(shape_appearance_live_run_active(window));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(layer(a).content_revision(), revision);
}

TEST_F(EditWindow, AnotherKeyOrALayerChangedMeanwhileStartsANewRunAndStep) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a, b});
    const std::size_t before = steps();
    apply_live_shape_appearance_edit(window, stroke_width_edit(4.0));
    apply_live_shape_appearance_edit(window, stroke_width_edit(5.0));
    EXPECT_EQ(steps(), before + 1);
    // A single turn of the event loop must not end the run; that takes the idle time, which is
    // measured at the end of this test.
    QApplication::processEvents();
    EXPECT_TRUE(shape_appearance_live_run_active(window));

    // These values have a default stroke, but "feather" is the one key recorded, so the strokes
    // stay at the 5 the first run left.
    ShapeAppearanceSettings values;
    values.feather = 2.5;
    apply_live_shape_appearance_edit(window, recorded(values, {"feather"}));
    // A run belongs to one key. An edit of another key closes the stroke run and opens a run with
    // its own step, so the two can be undone separately.
    EXPECT_EQ(steps(), before + 2);
    ASSERT_NE(shape_appearance_live_run(window), nullptr);
    EXPECT_EQ(shape_appearance_live_run(window)->key, "feather");
    // The feather run started from the widened strokes.
    EXPECT_DOUBLE_EQ(stroke_width(a), 5.0);
    EXPECT_DOUBLE_EQ(layer(b).vector_shape()->feather, 2.5);

    // Another command changes a layer: the next edit of the same key opens a new step over that change.
    window.document().find_layer(b)->set_opacity(0.5f);
    // The key is the same as in the running run, yet a new step is due because the layer no longer
    // is what the run last wrote. The opacity of 0.5 must survive, which it would not if the edit
    // were applied to the state from the start of the run.
    values.feather = 3.0;
    apply_live_shape_appearance_edit(window, recorded(values, {"feather"}));
    EXPECT_EQ(steps(), before + 3);
    EXPECT_FLOAT_EQ(layer(b).opacity(), 0.5f);
    EXPECT_DOUBLE_EQ(layer(b).vector_shape()->feather, 3.0);

    // The run ends by itself after the idle time.
    ASSERT_TRUE(shape_appearance_live_run_active(window));
    // The clock starts a little after the last edit, so the measured time can fall slightly short
    // of the idle time. The 50 ms taken off below allow for that.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::wait_until([&] { return !shape_appearance_live_run_active(window); }, 5000));
    EXPECT_GE(clock.elapsed(), kShapeAppearanceLiveRunIdleMs - 50);
    EXPECT_EQ(steps(), before + 3);
}

// 8 bits: drafts during the drag, the full render once the run ends; 16 bits: every step in full.
TEST_F(EditWindow, AGradientDragDrawsDraftsOnlyAt8BitsAndEndsWithTheFullRender) {
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "16-bit" : "8-bit");
        // Each pass opens a document of its own depth, which then is the active one that the
        // helpers read.
        harness.add_document(Document(1024, 1024, PixelFormat{ColorMode::rgb, deep ? BitDepth::u16 : BitDepth::u8, 4}));
        // The ids of the previous pass belong to another document, and clearing them also puts the
        // next layer back at the first position.
        ids.clear();
        const std::uint64_t fill = add({0, 0, 0}, Kind::fill_layer);
        {
            // The block limits how long this mutable reference lives; the edits below go through
            // the window instead.
            Layer& target = *window.document().find_layer(fill);
            VectorShapeContent content = *target.vector_shape();
            // Red at one end and blue at the other make the pixels depend on the angle, so a wrong
            // or coarse render can be told from the right one.
            content.fill.kind = VectorFillKind::gradient;
            content.fill.gradient.definition.color_stops = {
                GradientColorStop{0.0f, {255, 0, 0}, 0.5f, GradientColorStopKind::color, 0.0f},
                GradientColorStop{1.0f, {0, 0, 255}, 0.5f, GradientColorStopKind::color, 0.0f}};
            content.fill.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                                            GradientAlphaStop{1.0f, 1.0f, 0.5f}};
            target.set_vector_shape(content);
            // The content was set directly on the layer, so it is rendered here to give the drag a
            // matching start. A gradient needs no pattern, hence no pattern store.
            update_vector_shape_raster(target, Rect::from_size(1024, 1024), nullptr);
        }
        select({fill});
        // Starts from the layer's own settings, so the gradient stays complete and just the
        // recorded angle changes.
        ShapeAppearanceSettings values = shape_appearance_settings(layer(fill));
        for (const float angle : {10.0f, 20.0f, 35.0f}) {
            values.fill.gradient.angle_degrees = angle;
            apply_live_shape_appearance_edit(window, recorded(values, {"fill.gradient.angle_degrees"}));
        }
        // The run has to be looked at before it is ended below, since the draft flag is part of
        // the run.
        ASSERT_NE(shape_appearance_live_run(window), nullptr);
        EXPECT_EQ(shape_appearance_live_run(window)->gradient_drafts, !deep);
        end_live_shape_appearance_run(window);
        // The copy is rendered in full after the run has ended. Equal bytes mean that the end of
        // the run replaced the last draft; a draft left on the layer would differ.
        Layer reference = layer(fill);
        update_vector_shape_raster(reference, Rect::from_size(1024, 1024), &window.document().metadata().pattern_store);
        EXPECT_FLOAT_EQ(layer(fill).vector_shape()->fill.gradient.angle_degrees, 35.0f);
        EXPECT_TRUE(layer(fill).pixels().const_bytes() == reference.pixels().const_bytes());
    }
}

// Without this rule the second drag, with the same key, could be joined to the step of the first
// although it changes another layer.
TEST_F(EditWindow, ChangingTheSelectionEndsARun) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a});
    apply_live_shape_appearance_edit(window, stroke_width_edit(4.0));
    apply_live_shape_appearance_edit(window, stroke_width_edit(6.0));
    ASSERT_TRUE(shape_appearance_live_run_active(window));
    select({b});
    EXPECT_FALSE(shape_appearance_live_run_active(window));
    // Counted after the first run has closed. The next edit repeats the key and the value 6, but
    // layer b is still at 2, so it is a real change and needs its own step.
    const std::size_t before = steps();
    apply_live_shape_appearance_edit(window, stroke_width_edit(6.0));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_DOUBLE_EQ(stroke_width(a), 6.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 6.0);
}

// ---- The modal run.

using Preview = std::function<void(const ShapeAppearanceSettings&)>;

// Shapes large enough to render on a worker, on a 1200 x 1200 canvas.
struct LargeEditWindow : ::testing::Test {
    // As in the smaller fixture, saved settings are removed so that the window starts from its
    // defaults.
    WindowHarness harness{[](QSettings& settings) { settings.remove(QStringLiteral("shapeAppearance")); }};
    MainWindow& window = harness.window();
    std::uint64_t large = 0;
    std::uint64_t small = 0;

    // Selects a very large and a very small layer together, so each step must land both although
    // their renders differ greatly in cost.
    LargeEditWindow() {
        harness.add_blank_document(1200, 1200);
        large = appearance_test::add_square_shape_layer(window, 4.0, 1150.0, {255, 0, 0}, 2.0);
        small = appearance_test::add_square_shape_layer(window, 30.0, 8.0, {0, 0, 255}, 2.0);
        window.refresh_layer_list();
        window.select_layers_in_layer_list({large, small}, large, false);
    }

    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *window.document().find_layer(id); }
    [[nodiscard]] double stroke_width(std::uint64_t id) { return layer(id).vector_shape()->stroke.width; }
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
    // Each layer holds exactly what a render of its own stroke alone gives.
    void expect_own_renders() {
        // Renders a copy of each layer and compares it with the stored pixels. The comparison
        // passes both ends of both ranges, so a difference in length fails too instead of being
        // read over.
        for (const std::uint64_t id : {large, small}) {
            Layer expected = layer(id);
            update_vector_shape_raster(expected, Rect::from_size(1200, 1200),
                                       &window.document().metadata().pattern_store);
            const auto want = std::as_const(expected).pixels().data();
            const auto got = layer(id).pixels().data();
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end())) << "layer " << id;
        }
    }
};

// Follows a run on the worker path: the step is pushed at once, the layers change later, and the
// run stays active until the newest value is on them.
TEST_F(LargeEditWindow, StepsRenderOnAWorkerAndTheRunEndsOnceTheNewestValueHasLanded) {
    // Checks the precondition: below this area the test would not exercise the worker. The width
    // is widened before the multiplication so that the product is not limited to int.
    ASSERT_GE(static_cast<long long>(layer(large).bounds().width) * layer(large).bounds().height,
              kShapeAppearanceBackgroundAreaPixels);
    const std::size_t before = steps();
    apply_live_shape_appearance_edit(window, stroke_width_edit(4.0));
    // The step is recorded before the render changes anything.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_DOUBLE_EQ(stroke_width(large), 2.0);
    // Values that arrive during the render wait; only the newest is kept.
    for (const double width : {5.0, 6.0, 11.0}) {
        apply_live_shape_appearance_edit(window, stroke_width_edit(width));
    }
    EXPECT_TRUE(shape_appearance_live_run_active(window));
    ASSERT_TRUE(test::wait_until([&] { return !shape_appearance_live_run_active(window); }, 10000));
    // Still one step, although four values were sent and the layers changed after the step had
    // been pushed.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_DOUBLE_EQ(stroke_width(large), 11.0);
    EXPECT_DOUBLE_EQ(stroke_width(small), 11.0);
    expect_own_renders();
    window.undo();
    EXPECT_DOUBLE_EQ(stroke_width(large), 2.0);
    EXPECT_DOUBLE_EQ(stroke_width(small), 2.0);
}

TEST_F(LargeEditWindow, ACommandDuringARenderWritesTheNewestValueInFullAndNoRenderLandsLater) {
    const std::size_t before = steps();
    // A copy from before the run, used to check that the undo brings back the pixels and not just
    // the width.
    const Layer start = layer(large);
    // The undo meets the run with 4 being rendered and 9 waiting, so it has to deal with both.
    apply_live_shape_appearance_edit(window, stroke_width_edit(4.0));
    apply_live_shape_appearance_edit(window, stroke_width_edit(9.0));
    // Undo ends the run first: its newest value is written, then the whole run reverts.
    window.undo();
    EXPECT_FALSE(shape_appearance_live_run_active(window));
    EXPECT_EQ(steps(), before);
    EXPECT_DOUBLE_EQ(stroke_width(large), 2.0);
    // The renders still running land nothing.
    wait_for_tracked_background_workers();
    // Results reach the window through its event loop. Waiting for the workers and then running
    // the events gives a late render its chance to land, so the checks after this can catch it.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(stroke_width(large), 2.0);
    const auto want = start.pixels().data();
    const auto got = layer(large).pixels().data();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()));
    // The redo brings 9 and not 4, which shows that the waiting value was written before the run
    // was reverted.
    window.redo();
    EXPECT_DOUBLE_EQ(stroke_width(large), 9.0);
    EXPECT_DOUBLE_EQ(stroke_width(small), 9.0);
    expect_own_renders();
}

// A run whose widths go up and then down: each landed step holds only its own
// render, with no pixels left of a wider stroke before it.
TEST_F(LargeEditWindow, EveryLandedStepHoldsItsOwnRenderWhetherTheStrokeGrowsOrShrinks) {
    // The lists cover a clear shrink, a mix of growing and shrinking, and a growth of half a
    // pixel. Shrinking is where pixels of the wider stroke could be left behind.
    for (const std::vector<double>& widths :
         {std::vector<double>{14.0, 3.0}, std::vector<double>{3.0, 14.0, 6.0, 1.0}, std::vector<double>{9.0, 9.5}}) {
        for (const double width : widths) {
            // Widths are sent one at a time because a value that arrives during a render can be
            // replaced by a newer one, and then its own render would never be checked.
            apply_live_shape_appearance_edit(window, stroke_width_edit(width));
            // Each value lands before the next one comes.
            ASSERT_TRUE(test::wait_until([&] { return stroke_width(large) == width; }, 10000)) << width;
            for (const std::uint64_t id : {large, small}) {
                Layer expected = layer(id);
                update_vector_shape_raster(expected, Rect::from_size(1200, 1200),
                                           &window.document().metadata().pattern_store);
                EXPECT_EQ(expected.bounds(), layer(id).bounds()) << width;
                EXPECT_TRUE(std::as_const(expected).pixels().const_bytes() == layer(id).pixels().const_bytes())
                    << "layer " << id << " width " << width;
                // The separate fill and stroke rasters are compared as well, since leftovers in
                // one of them need not show in the combined pixels.
                const VectorShapeContent& want = *expected.vector_shape();
                const VectorShapeContent& got = *layer(id).vector_shape();
                EXPECT_TRUE(want.fill_raster.const_bytes() == got.fill_raster.const_bytes()) << width;
                EXPECT_TRUE(want.stroke_raster.const_bytes() == got.stroke_raster.const_bytes()) << width;
            }
        }
        ASSERT_TRUE(test::wait_until([&] { return !shape_appearance_live_run_active(window); }, 10000));
        // One undo takes back all widths of the list, so the next list starts from width 2 again.
        window.undo();
        // Chosen anew so that the next list edits both layers whatever selection the undo left.
        window.select_layers_in_layer_list({large, small}, large, false);
        EXPECT_DOUBLE_EQ(stroke_width(large), 2.0);
    }
}

// The scheduling priority of every thread of the process but the shape
// render threads (which give way for good), by thread id.
std::map<long, int> thread_priorities() {
    // Reads the threads the kernel lists for this process. A thread may end while the list is
    // being read, so each step has to cope with a thread that is gone.
    std::map<long, int> priorities;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const long id = std::stol(entry.path().filename().string());
        // If the thread has just ended, this file cannot be read and the name stays empty. The
        // entry is then dropped further down, when getpriority fails.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "shape render") {
            continue;
        }
        // getpriority can return -1 as a real priority, so errno alone tells a failure. It must be
        // cleared first because a successful call does not reset it.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(id));
        if (errno == 0) {
            priorities[id] = nice;
        }
    }
    return priorities;
}

// The render threads give way to the window, but no other thread is left at
// a lowered priority: not the window thread, not the worker pool's threads
// (started before the run or during it).
TEST_F(LargeEditWindow, ARunLeavesEveryLastingThreadAtItsOwnPriority) {
    // Taken before the first edit, so it holds the priorities the threads had without any run.
    const std::map<long, int> before = thread_priorities();
    // The test runs on the window thread, whose kernel thread id is the key in the map. Threads
    // that appear later are measured against its priority, since on Linux a new thread inherits
    // that of the thread that starts it.
    const int window_nice = before.at(static_cast<long>(::syscall(SYS_gettid)));
    for (const double width : {5.0, 8.0, 12.0}) {
        apply_live_shape_appearance_edit(window, stroke_width_edit(width));
        ASSERT_TRUE(test::wait_until([&] { return stroke_width(large) == width; }, 10000)) << width;
    }
    ASSERT_TRUE(test::wait_until([&] { return !shape_appearance_live_run_active(window); }, 10000));
    wait_for_tracked_background_workers();
    // A finished render thread may still be leaving the process for a moment.
    std::string lowered;
    // The threads are listed again at each try, and the text is cleared with them, so a failure
    // names just the threads that were still wrong at the last try.
    const bool settled = test::wait_until(
        [&] {
            lowered.clear();
            for (const auto& [id, nice] : thread_priorities()) {
                const auto found = before.find(id);
                // A thread known from before must have its old priority and a new one that of the
                // window thread. Any difference counts, a raised priority as well as a lowered
                // one.
                if (nice != (found != before.end() ? found->second : window_nice)) {
                    lowered += " " + std::to_string(id) + ":" + std::to_string(nice);
                }
            }
            return lowered.empty();
        },
        5000);
    EXPECT_TRUE(settled) << "threads at another priority:" << lowered;
}

// Adds what the modal tests need: the canvas that shows the render in progress, and the status
// message left when the modal run ends.
struct ModalWindow : EditWindow {
    [[nodiscard]] CanvasWidget& canvas() { return *window.active_canvas(); }
    // Lets every preview render land.
    void settle_previews() {
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // with its own checks after a timeout.
        ASSERT_TRUE(test::wait_until([&] { return !canvas().processing_operation_active(); }, 20000));
        QApplication::processEvents();
    }
    [[nodiscard]] QString status() { return window.statusBar()->currentMessage(); }
};

TEST_F(ModalWindow, CancelAfterPreviewsPutsTheLayersAndThePatternStoreBack) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a, b});
    // The pattern goes into the library and not into the document, so finding it in the document's
    // store later proves that a preview put it there.
    PixelBuffer tile(4, 4, PixelFormat::rgba8());
    const std::string pattern_id = generate_pattern_uuid();
    ASSERT_FALSE(
        window.pattern_library().add_pattern("Tile", tile, QString(), QString::fromStdString(pattern_id)).isEmpty());
    const std::size_t before = steps();
    const PatternStore patterns = window.document().metadata().pattern_store;
    // The copy is independent of the document, so the previews below cannot change what the
    // cancelled state is compared with.
    const Layer before_a = layer(a);
    bool previewed = false;
    // The callback stands in for the dialog. It receives the current settings and a function that
    // previews others; returning settings means OK, returning nothing means Cancel.
    const bool accepted = edit_active_shape_appearance_modal(
        window, true,
        [&](const ShapeAppearanceSettings& current, const Preview& preview) -> std::optional<ShapeAppearanceSettings> {
            EXPECT_DOUBLE_EQ(current.stroke.width, 2.0);
            preview(stroke_width_edit(6.0));
            settle_previews();
            ShapeAppearanceSettings values;
            values.fill.kind = VectorFillKind::pattern;
            values.fill.pattern_id = pattern_id;
            preview(recorded(values, {"fill.kind", "fill.pattern_id"}));
            // Without waiting here the check below could read the layer before the pattern render
            // has landed.
            settle_previews();
            // The canvas shows the pattern fill, adopted into the document for the preview.
            previewed = layer(a).vector_shape()->fill.kind == VectorFillKind::pattern &&
                        window.document().metadata().pattern_store.find(pattern_id) != nullptr;
            return std::nullopt;
        },
        false);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(previewed);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(status(), QStringLiteral("Cancelled shape appearance"));
    // Cancelling must also undo the adoption of the pattern; otherwise the document would keep a
    // pattern that none of its layers uses.
    EXPECT_EQ(window.document().metadata().pattern_store.find(pattern_id), nullptr);
    EXPECT_EQ(window.document().metadata().pattern_store.patterns.size(), patterns.patterns.size());
    EXPECT_EQ(layer(a).vector_shape(), before_a.vector_shape());
    EXPECT_EQ(layer(a).pixels().width(), before_a.pixels().width());
    EXPECT_DOUBLE_EQ(stroke_width(b), 2.0);
    // The edit lock must be released on the cancel path too, or the window would stay locked after
    // the dialog has gone.
    EXPECT_FALSE(window.preview_dialog_edit_locked());
}

// The result is true although nothing changed: it tells that the dialog was accepted, not that a
// step was pushed.
TEST_F(ModalWindow, OkWithoutAChangePushesNothing) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    EXPECT_TRUE(edit_active_shape_appearance_modal(
        window, true,
        [&](const ShapeAppearanceSettings& /*current*/, const Preview& preview) {
            preview(stroke_width_edit(2.0));
            settle_previews();
            return std::optional<ShapeAppearanceSettings>(stroke_width_edit(2.0));
        },
        false));
    EXPECT_EQ(steps(), before);
    EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
}

TEST_F(ModalWindow, OkDuringARenderWaitsForItAndLandsOneStepThatOneUndoReverts) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0}, Kind::shape, 4.0);
    select({a, b});
    const std::size_t before = steps();
    QString shown;
    EXPECT_TRUE(edit_active_shape_appearance_modal(
        window, true,
        [&](const ShapeAppearanceSettings& /*current*/, const Preview& preview) {
            preview(stroke_width_edit(7.0));
            // Read inside the callback, while the render of 7 is under way. If no render were
            // running the text would stay empty and the check below would fail.
            shown = canvas().processing_operation_active() ? canvas().processing_message() : QString();
            preview(stroke_width_edit(8.0));  // waits behind the running render
            // OK comes with 7 still rendering and 8 waiting. The layers must end at 8, in a single
            // step that does not show the previews before it.
            return std::optional<ShapeAppearanceSettings>(stroke_width_edit(8.0));
        },
        false));
    EXPECT_EQ(shown, QStringLiteral("Updating shapes..."));
    EXPECT_FALSE(canvas().processing_operation_active());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newest_step(), QStringLiteral("Shape appearance"));
    EXPECT_DOUBLE_EQ(stroke_width(a), 8.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 8.0);
    EXPECT_EQ(layer(a).metadata().at("velmor.vector.raster_status"), "velmor_raster");
    window.undo();
    EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 4.0);
}

TEST_F(ModalWindow, StaleRendersNeverReachTheCanvas) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    std::vector<double> seen;  // the stroke width at every change the canvas is told of
    // The callback refers to locals of this test, while the window belongs to the fixture and
    // outlives them. It is therefore taken off again after the modal run, before those locals go.
    canvas().set_document_changed_callback([&] { seen.push_back(stroke_width(a)); });
    EXPECT_FALSE(edit_active_shape_appearance_modal(
        window, true,
        [&](const ShapeAppearanceSettings& /*current*/,
            const Preview& preview) -> std::optional<ShapeAppearanceSettings> {
            // Only the newest waiting value is rendered after the running one.
            preview(stroke_width_edit(3.0));
            // With 3 rendering, 4 waits and is then replaced by 5, so 4 is never rendered.
            preview(stroke_width_edit(4.0));
            preview(stroke_width_edit(5.0));
            settle_previews();
            EXPECT_DOUBLE_EQ(stroke_width(a), 5.0);
            // Preview switched off while a render runs: the layers as they were, and that render never lands.
            preview(stroke_width_edit(9.0));
            // The same width with the preview switched off. It must bring the layers back to 2 and
            // also drop the render of 9 that is already running.
            ShapeAppearanceSettings off = stroke_width_edit(9.0);
            off.preview = false;
            preview(off);
            settle_previews();
            EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
            return std::nullopt;
        },
        false));
    canvas().set_document_changed_callback(std::function<void()>{});
    // 5 has to have been shown, and 2 and 3 are allowed. A 4 would mean that a replaced value was
    // rendered, and a 9 that a dropped render landed.
    EXPECT_NE(std::find(seen.begin(), seen.end(), 5.0), seen.end());
    for (const double width : seen) {
        EXPECT_TRUE(width == 2.0 || width == 3.0 || width == 5.0) << width;
    }
}

TEST_F(ModalWindow, TheShapeAppearanceDialogPreviewsAndItsOkLandsOneStep) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a, b});
    const std::size_t before = steps();
    test::DialogAnswerer answers;
    bool previewed = false;
    // The answer is set up before the modal call, because that call does not return until the
    // dialog has been closed.
    answers.expect(QStringLiteral("shapeAppearanceDialog"), [&](QWidget& dialog) {
        auto* width = dialog.findChild<QAbstractSpinBox*>(QStringLiteral("shapeStrokeWidthSpin"));
        ASSERT_NE(width, nullptr);
        appearance_test::type_into(width, QStringLiteral("12"));
        settle_previews();
        // Checked on b, which is not the active layer, so a preview that reached just the active
        // layer would fail.
        previewed = stroke_width(b) == 12.0;
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // An empty callback makes the call open the real dialog, which the prepared answer then
    // operates.
    EXPECT_TRUE(edit_active_shape_appearance_modal(window, true, {}, false));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(previewed);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_DOUBLE_EQ(stroke_width(a), 12.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 12.0);
    EXPECT_EQ(layer(a).vector_shape()->fill.color, (RgbColor{255, 0, 0}));
}

TEST_F(ModalWindow, RefusesWithoutAnEditableShapeLayerAndEndsALiveRunFirst) {
    const std::uint64_t locked = add({255, 0, 0}, Kind::locked);
    select({locked});
    // No answer is prepared for a dialog, because the refusal has to come before one would open.
    EXPECT_FALSE(edit_active_shape_appearance_modal(window, true, {}, false));
    EXPECT_EQ(status(), QStringLiteral("Select an unlocked, editable shape layer"));

    const std::uint64_t a = add({0, 255, 0});
    select({a});
    apply_live_shape_appearance_edit(window, stroke_width_edit(5.0));
    ASSERT_TRUE(shape_appearance_live_run_active(window));
    // Counted with the live run's step included, so the step of the modal run must come on top of
    // it and not be merged into it.
    const std::size_t before = steps();
    EXPECT_TRUE(edit_active_shape_appearance_modal(
        window, true,
        [&](const ShapeAppearanceSettings& current, const Preview& /*preview*/) {
            // The run is already closed when the dialog part starts, and its width of 5 is what
            // the dialog is given as current.
            EXPECT_FALSE(shape_appearance_live_run_active(window));
            EXPECT_DOUBLE_EQ(current.stroke.width, 5.0);
            return std::optional<ShapeAppearanceSettings>(stroke_width_edit(6.0));
        },
        false));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_DOUBLE_EQ(stroke_width(a), 6.0);
    window.undo();
    // The undo goes back to 5 and not to 2, so the live edit before the dialog remains a step of
    // its own.
    EXPECT_DOUBLE_EQ(stroke_width(a), 5.0);
}

TEST_F(ModalWindow, APreviewWhoseWorkerCannotStartIsRenderedAgainAtOk) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    EXPECT_TRUE(edit_active_shape_appearance_modal(
        window, true,
        [&](const ShapeAppearanceSettings& /*current*/, const Preview& preview) {
            // Makes one worker start fail. It is set right before the preview so that the failure
            // hits this render and no earlier start uses it up.
            fail_tracked_worker_starts_for_testing(1);
            preview(stroke_width_edit(7.0));
            EXPECT_FALSE(canvas().processing_operation_active());
            EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);  // the failed render showed nothing
            // The accepted value equals the one already previewed, so OK must not take that
            // preview as rendered. It has to render again for the width of 7 to reach the layer.
            return std::optional<ShapeAppearanceSettings>(stroke_width_edit(7.0));
        },
        false));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_DOUBLE_EQ(stroke_width(a), 7.0);
    // Comparing with a fresh render of a copy shows that the pixels were drawn for the new width
    // too, not just that the width was stored.
    Layer reference = layer(a);
    update_vector_shape_raster(reference, Rect::from_size(64, 64), nullptr);
    EXPECT_TRUE(layer(a).pixels().const_bytes() == reference.pixels().const_bytes());
}

}  // namespace
}  // namespace velmor::ui
