// The window's shape appearance edits on the real window: shape layers made
// by the window's shape commands, edits recorded as the editor records them
// (through the property table), live runs driven as a slider drag drives
// them; then the layers, the undo steps, the pattern store and what the
// canvas showed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

PathSubpath square(double x, double y, double side) {
    const auto corner = [](double px, double py) { return PathAnchor{px, py, px, py, px, py, false}; };
    PathSubpath subpath;
    subpath.anchors = {corner(x, y), corner(x + side, y), corner(x + side, y + side), corner(x, y + side)};
    return subpath;
}

VectorFill solid(RgbColor color) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = color;
    return fill;
}

// Settings carrying the edits of `keys`, each captured from `values` as the editor captures a changed control.
ShapeAppearanceSettings recorded(const ShapeAppearanceSettings& values, const std::vector<std::string>& keys) {
    ShapeAppearanceSettings settings = values;
    auto edits = std::make_shared<AppearanceEdits<ShapeAppearanceSettings>>();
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

ShapeAppearanceSettings stroke_width_edit(double width) {
    ShapeAppearanceSettings values;
    values.stroke.enabled = true;
    values.stroke.width = width;
    return recorded(values, {"stroke.width"});
}

enum class Kind { shape, fill_layer, disabled_path, locked };

struct EditWindow : ::testing::Test {
    WindowHarness harness{[](QSettings& settings) { settings.remove(QStringLiteral("shapeAppearance")); }};
    MainWindow& window = harness.window();
    std::vector<std::uint64_t> ids;

    EditWindow() { harness.add_blank_document(64, 64); }

    std::uint64_t add(RgbColor color, Kind kind = Kind::shape, double stroke_width = 2.0) {
        Layer layer = shape_layer_from_subpaths(window, {square(4.0 + 10.0 * ids.size(), 4.0, 8.0)});
        VectorShapeContent content = *layer.vector_shape();
        content.fill = solid(color);
        content.stroke.enabled = true;
        content.stroke.width = stroke_width;
        if (kind == Kind::fill_layer) {
            content.path = VectorPath{};
            content.parts.clear();
            content.live_shapes.clear();
        }
        content.path_disabled = kind == Kind::disabled_path;
        layer.set_vector_shape(content);
        if (kind == Kind::locked) {
            layer.set_lock_flags(kLayerLockImagePixels);
        }
        const std::uint64_t id = window.document().add_layer(std::move(layer))->id();
        ids.push_back(id);
        window.refresh_layer_list();
        return id;
    }

    void select(const std::vector<std::uint64_t>& chosen) {
        window.select_layers_in_layer_list(chosen, chosen.front(), false);
    }

    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *window.document().find_layer(id); }
    [[nodiscard]] double stroke_width(std::uint64_t id) { return layer(id).vector_shape()->stroke.width; }
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
    [[nodiscard]] QString newest_step() { return window.session().history.current_label; }
};

TEST_F(EditWindow, AStrokeWidthDragOverThreeLayersIsOneStepThatOneUndoReverts) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0}, Kind::shape, 5.0);
    const std::uint64_t c = add({0, 0, 255});
    select({a, b, c});
    const std::size_t before = steps();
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
    EXPECT_FALSE(shape_appearance_live_run_active(window));
    EXPECT_EQ(steps(), before);
    EXPECT_DOUBLE_EQ(stroke_width(a), 2.0);
    EXPECT_DOUBLE_EQ(stroke_width(b), 5.0);
    EXPECT_DOUBLE_EQ(stroke_width(c), 2.0);
}

TEST_F(EditWindow, StrokeEditsSkipFillLayersDisabledPathsAndLockedLayers) {
    const std::uint64_t shape = add({255, 0, 0});
    const std::uint64_t fill = add({0, 255, 0}, Kind::fill_layer);
    const std::uint64_t disabled = add({0, 0, 255}, Kind::disabled_path);
    const std::uint64_t locked = add({9, 9, 9}, Kind::locked);
    const std::vector<Layer> before = {layer(fill), layer(disabled), layer(locked)};
    std::vector<const Layer*> given = {&layer(shape), &layer(fill), &layer(disabled), &layer(locked)};
    const std::vector<Layer> edited =
        shape_appearance_edit_layers(window, given, stroke_width_edit(7.0), true, nullptr, nullptr);
    ASSERT_EQ(edited.size(), 3U);  // the locked layer is left out
    EXPECT_DOUBLE_EQ(edited[0].vector_shape()->stroke.width, 7.0);
    EXPECT_EQ(edited[1].vector_shape(), before[0].vector_shape());
    EXPECT_EQ(edited[2].vector_shape(), before[1].vector_shape());

    // A fill edit with a stroke edit: the fill reaches the fill layer, the stroke does not.
    ShapeAppearanceSettings values;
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

TEST_F(EditWindow, AnEditEqualToTheCurrentAppearancePushesNothing) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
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
    QApplication::processEvents();
    EXPECT_TRUE(shape_appearance_live_run_active(window));

    ShapeAppearanceSettings values;
    values.feather = 2.5;
    apply_live_shape_appearance_edit(window, recorded(values, {"feather"}));
    EXPECT_EQ(steps(), before + 2);
    ASSERT_NE(shape_appearance_live_run(window), nullptr);
    EXPECT_EQ(shape_appearance_live_run(window)->key, "feather");
    // The feather run started from the widened strokes.
    EXPECT_DOUBLE_EQ(stroke_width(a), 5.0);
    EXPECT_DOUBLE_EQ(layer(b).vector_shape()->feather, 2.5);

    // Another command changes a layer: the next edit of the same key opens a new step over that change.
    window.document().find_layer(b)->set_opacity(0.5f);
    values.feather = 3.0;
    apply_live_shape_appearance_edit(window, recorded(values, {"feather"}));
    EXPECT_EQ(steps(), before + 3);
    EXPECT_FLOAT_EQ(layer(b).opacity(), 0.5f);
    EXPECT_DOUBLE_EQ(layer(b).vector_shape()->feather, 3.0);

    // The run ends by itself after the idle time.
    ASSERT_TRUE(shape_appearance_live_run_active(window));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::wait_until([&] { return !shape_appearance_live_run_active(window); }, 5000));
    EXPECT_GE(clock.elapsed(), kShapeAppearanceLiveRunIdleMs - 50);
    EXPECT_EQ(steps(), before + 3);
}

}  // namespace
}  // namespace velmor::ui
