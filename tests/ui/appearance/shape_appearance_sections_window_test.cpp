// The Geometry and Radius sections of the shape appearance editor on the
// real window: live rectangles, ellipses, lines and custom shapes made by the
// window's shape commands give the per-layer settings; the sections' spin
// boxes, links and shape picker are driven with QTest; then the working
// settings, the recorded keys and what each layer would receive.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/vector/live_polygon_limits.h"
#include "shape_appearance_driving.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_appearance_body.h"
#include "ui/appearance/shape_appearance_dialog.h"
#include "ui/appearance/shape_geometry.h"
#include "ui/appearance/stroke_preset_descriptions.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

// Takes edges, not sizes: 10, 20, 210, 120 is a box 200 wide and 100 high. The remaining
// parameters, such as the corner radii, keep their defaults.
LiveShapeParams box_shape(LiveShapeKind kind, double left, double top, double right, double bottom) {
    LiveShapeParams params;
    params.kind = kind;
    params.left = left;
    params.top = top;
    params.right = right;
    params.bottom = bottom;
    return params;
}

// A line from (10, 12) to (90, 40) on which only the weight varies. The arrowhead fields keep
// their defaults, so a test that needs a head sets it on the result.
LiveShapeParams line_shape(double weight) {
    LiveShapeParams params;
    params.kind = LiveShapeKind::line;
    params.line_start = {10.0, 12.0};
    params.line_end = {90.0, 40.0};
    params.line_weight = weight;
    return params;
}

// Add the layers first, then call build, or read_context_of_all followed by a body made by hand.
// The body gets a pointer to context, so an object of this type must not be moved once built.
// Members are destroyed in reverse order, so the dialog goes before the context and the main
// window it uses.
struct SectionsWindow {
    test::WindowHarness harness;
    std::vector<std::uint64_t> layer_ids;
    AppearanceDialogContext<ShapeAppearanceSettings> context;
    std::unique_ptr<QDialog> host;
    ShapeAppearanceBody body;
    // Counts the calls of on_change, so a test can tell one notification from several.
    int changes = 0;

    SectionsWindow() { harness.add_blank_document(400, 300); }

    void add(const LiveShapeParams& params) {
        // The shape command has to leave the new layer active, because its id is read from there
        // and dereferenced unchecked.
        create_shape_layer_from_drag(harness.window(), params);
        layer_ids.push_back(*harness.window().document().active_layer_id());
    }
    // A plain outline: the library shape fitted into a box, as a drawn custom shape is.
    void add_custom(const CustomShapeLibraryEntry& entry, bool edited) {
        VectorPath path = entry.path;
        // The box runs from 20 to 120 and from 30 to 80, so the shape is 100 wide and 50 high
        // whatever its size in the library.
        fit_vector_path_to_box(path, ShapePathBox{20, 30, 120, 80});
        if (edited) {
            // Moves one anchor together with both of its handles. The outline then no longer
            // matches the library shape, while the layer still gets that shape's id, so the id
            // alone cannot tell the two cases apart.
            path.subpaths.front().anchors.front().x += 7.0;
            path.subpaths.front().anchors.front().in_x += 7.0;
            path.subpaths.front().anchors.front().out_x += 7.0;
        }
        create_or_extend_shape_layer(harness.window(), path.subpaths, std::nullopt, QStringLiteral("Custom Shape %1"),
                                     entry.shape_id.toStdString());
        layer_ids.push_back(*harness.window().document().active_layer_id());
    }
    // Reads the layers in the order they were added, so one index serves for layer_ids,
    // layer_settings and layer_names. The selected count is the caller's figure and is not checked
    // against the layers.
    void read_context_of_all(std::size_t selected) {
        const Document& document = harness.window().document();
        // Starts from empty, so reading twice does not list the layers twice.
        context = {};
        for (std::uint64_t id : layer_ids) {
            const Layer* layer = document.find_layer(id);
            context.layer_settings.push_back(shape_appearance_settings(*layer));
            context.layer_names.push_back(QString::fromStdString(layer->name()));
        }
        context.selected_count = selected;
    }
    void build(std::size_t selected) {
        // Must come before the options, which copy the first layer's settings and point at the
        // context.
        read_context_of_all(selected);
        host = std::make_unique<QDialog>(&harness.window());
        ShapeAppearanceBodyOptions options;
        options.settings = context.layer_settings.front();
        options.context = &context;
        options.units = harness.window().dialog_field_units();
        MainWindow& window = harness.window();
        // Captures the main window itself through the local reference, so the callback stays valid
        // after build returns.
        options.shape_library = [&window]() -> const CustomShapeLibrary* { return &custom_shape_library_of(window); };
        options.on_change = [this](const ShapeAppearanceSettings&) { ++changes; };
        body = build_shape_appearance_body(*host, *host, std::move(options));
        host->show();
        settle();
    }
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return host->findChild<W*>(QLatin1String(name));
    }
    [[nodiscard]] UnitSpinBox* spin(const char* name) { return control<UnitSpinBox>(name); }
    [[nodiscard]] std::vector<std::string> keys() const { return appearance_test::recorded_keys(body); }
    // What layer i would receive: the edits recorded so far, applied to the settings that layer
    // had when the context was read. The document itself is not changed.
    [[nodiscard]] ShapeAppearanceSettings replayed(std::size_t i) const {
        return appearance_test::replayed_onto(context.layer_settings[i], body);
    }
    static void type_into(QAbstractSpinBox* field, const QString& text) { appearance_test::type_into(field, text); }
    static void settle() { appearance_test::settle(); }
};

// The weight row and the radius group depend on the kind: a plain rectangle already has the radius
// group, an ellipse does not, and only the line has a weight.
TEST(ShapeAppearanceGeometry, EachKindShowsItsRowsAndSections) {
    const struct {
        LiveShapeParams shape;
        bool box_rows, line_rows, weight, radius;
    } cases[] = {
        {box_shape(LiveShapeKind::rectangle, 10, 20, 110, 70), true, false, false, true},
        {box_shape(LiveShapeKind::ellipse, 10, 20, 110, 70), true, false, false, false},
        {line_shape(3.0), false, true, true, false},
    };
    for (const auto& c : cases) {
        SectionsWindow w;
        w.add(c.shape);
        w.build(1);
        // Printed with each failure as a number, to show which case it was.
        const int kind = static_cast<int>(c.shape.kind);
        ASSERT_NE(w.control<QGroupBox>("shapeGeometryGroup"), nullptr) << kind;
        EXPECT_EQ(w.spin("shapeGeometryXSpin") != nullptr, c.box_rows) << kind;
        EXPECT_EQ(w.spin("shapeGeometryHeightSpin") != nullptr, c.box_rows) << kind;
        EXPECT_EQ(w.control<QToolButton>("shapeGeometryLinkButton") != nullptr, c.box_rows) << kind;
        EXPECT_EQ(w.spin("shapeGeometryLineStartXSpin") != nullptr, c.line_rows) << kind;
        EXPECT_EQ(w.spin("shapeGeometryLineEndYSpin") != nullptr, c.line_rows) << kind;
        EXPECT_EQ(w.spin("shapeGeometryLineWeightSpin") != nullptr, c.weight) << kind;
        EXPECT_EQ(w.control<QGroupBox>("shapeRadiusGroup") != nullptr, c.radius) << kind;
        // The shape picker belongs to custom outlines, so no live shape of the table has it.
        EXPECT_EQ(w.control<QComboBox>("shapeGeometryCustomShapeCombo"), nullptr) << kind;
    }
}

TEST(ShapeAppearanceGeometry, WidthMovesOnlyTheRightEdgeAndTheLinkKeepsTheProportion) {
    SectionsWindow w;
    w.add(box_shape(LiveShapeKind::rectangle, 10, 20, 210, 120));
    w.build(1);
    UnitSpinBox* width = w.spin("shapeGeometryWidthSpin");
    UnitSpinBox* height = w.spin("shapeGeometryHeightSpin");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(w.spin("shapeGeometryXSpin")->value(), 10.0);
    EXPECT_EQ(height->value(), 100.0);
    // Ten steps take the width from 200 to 210. The left edge stays at 10, so the right one goes
    // from 210 to 220, and without the link the bottom edge does not move.
    width->stepBy(10);
    SectionsWindow::settle();
    ShapeAppearanceSettings now = w.body.current_settings();
    EXPECT_DOUBLE_EQ(now.live_shape->left, 10.0);
    EXPECT_DOUBLE_EQ(now.live_shape->right, 220.0);
    EXPECT_DOUBLE_EQ(now.live_shape->bottom, 120.0);
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"geometry"}));

    // Back to 200 by 100 before the link is switched on, so the proportion it keeps is 2 to 1.
    width->setValue(200.0);
    w.control<QToolButton>("shapeGeometryLinkButton")->click();
    const int before = w.changes;
    SectionsWindow::type_into(width, QStringLiteral("300"));
    // 300 at 2 to 1 gives a height of 150. From the top left corner (10, 20) the right edge lands
    // at 310 and the bottom at 170.
    EXPECT_EQ(height->value(), 150.0);
    // The link changes a second field, but both changes arrive as one notification.
    EXPECT_EQ(w.changes, before + 1);
    now = w.body.current_settings();
    EXPECT_DOUBLE_EQ(now.live_shape->right, 310.0);
    EXPECT_DOUBLE_EQ(now.live_shape->bottom, 170.0);
    EXPECT_DOUBLE_EQ(w.replayed(0).live_shape->bottom, 170.0);
}

TEST(ShapeAppearanceGeometry, LinePointsAndTheWeightRescaleTheArrowheads) {
    SectionsWindow w;
    LiveShapeParams line = line_shape(2.0);
    // The head is switched on before the helper gives the line its default head size, four times
    // the weight wide and five times long: 8 and 10 here.
    line.arrow_end = true;
    give_line_arrowheads_default_size(line);
    w.add(line);
    w.build(1);
    SectionsWindow::type_into(w.spin("shapeGeometryLineEndXSpin"), QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(w.body.current_settings().live_shape->line_end[0], 150.0);
    // Moving the end point in x leaves the start point where it was.
    EXPECT_DOUBLE_EQ(w.body.current_settings().live_shape->line_start[1], 12.0);
    SectionsWindow::type_into(w.spin("shapeGeometryLineWeightSpin"), QStringLiteral("4"));
    const LiveShapeParams now = *w.body.current_settings().live_shape;
    EXPECT_DOUBLE_EQ(now.line_weight, 4.0);
    // The weight doubles from 2 to 4, so the head doubles with it, from 8 by 10 to 16 by 20.
    EXPECT_DOUBLE_EQ(now.arrow_width, 16.0);
    EXPECT_DOUBLE_EQ(now.arrow_length, 20.0);
    EXPECT_EQ(w.keys().back(), "geometry");
}

TEST(ShapeAppearanceGeometry, SeveralLinesShowTheFirstWeightAndRecordOneWeightEdit) {
    SectionsWindow w;
    w.add(box_shape(LiveShapeKind::ellipse, 0, 0, 50, 50));
    w.add(line_shape(2.0));
    w.add(line_shape(8.0));
    w.build(3);
    // Several layers: no position rows for the ellipse, and those that exist are disabled.
    UnitSpinBox* weight = w.spin("shapeGeometryLineWeightSpin");
    ASSERT_NE(weight, nullptr);
    // The first line's weight, although the first layer is an ellipse and the last line has 8.
    EXPECT_EQ(weight->value(), 2.0);
    // The working shape is that of the first layer, the ellipse. A weight typed for the lines must
    // leave it unchanged.
    const std::optional<LiveShapeParams> geometry = w.body.current_settings().live_shape;
    SectionsWindow::type_into(weight, QStringLiteral("4"));
    // A single line records its weight under geometry. With several layers it has a key of its
    // own, so the edit reaches both lines without carrying coordinates along, and the ellipse
    // ignores it.
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"line.weight"}));
    EXPECT_EQ(w.body.current_settings().live_shape, geometry);
    EXPECT_DOUBLE_EQ(w.replayed(1).live_shape->line_weight, 4.0);
    EXPECT_DOUBLE_EQ(w.replayed(2).live_shape->line_weight, 4.0);
    EXPECT_EQ(w.replayed(0).live_shape->kind, LiveShapeKind::ellipse);
}

TEST(ShapeAppearanceGeometry, ACustomShapeShowsItsShapeUnlessItsPathWasEdited) {
    for (const bool edited : {false, true}) {
        SectionsWindow w;
        // A copy, so it does not depend on the library's list staying as it is. The indices 2 and
        // 4 need at least five shapes in the library; at() throws with fewer.
        const CustomShapeLibraryEntry entry = custom_shape_library_of(w.harness.window()).entries().at(2);
        w.add_custom(entry, edited);
        w.build(1);
        auto* combo = w.control<QComboBox>("shapeGeometryCustomShapeCombo");
        ASSERT_NE(combo, nullptr) << edited;
        // Without a match the combo has index -1, which is read as an empty id and compared with
        // the empty string of the edited case.
        EXPECT_EQ(combo->currentIndex() >= 0 ? combo->currentData().toString() : QString(),
                  edited ? QString() : entry.shape_id)
            << edited;
        ASSERT_NE(w.spin("shapeGeometryXSpin"), nullptr);
        if (!edited) {
            EXPECT_NEAR(w.spin("shapeGeometryWidthSpin")->value(), 100.0, 0.05);
            SectionsWindow::type_into(w.spin("shapeGeometryXSpin"), QStringLiteral("25"));
            // There is no live shape here, so moving the outline records its box and not geometry.
            EXPECT_EQ(w.keys(), (std::vector<std::string>{"path.box"}));
            ASSERT_TRUE(w.body.current_settings().path_box.has_value());
            EXPECT_DOUBLE_EQ(w.body.current_settings().path_box->min_x, 25.0);
            // The rest is only for the edited outline, where picking a shape replaces the path.
            continue;
        }
        const CustomShapeLibraryEntry& other = custom_shape_library_of(w.harness.window()).entries().at(4);
        // Finds the item by its shape id, so the order of the items in the combo does not matter.
        combo->setCurrentIndex(combo->findData(other.shape_id));
        SectionsWindow::settle();
        EXPECT_EQ(w.keys(), (std::vector<std::string>{"path.shape"}));
        const auto picked = w.body.current_settings().custom_shape;
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(picked->id, other.shape_id.toStdString());
        // The settings carry the library's own outline, not one already fitted to this layer's
        // box.
        EXPECT_EQ(picked->outline, other.path);
    }
}

TEST(ShapeAppearanceRadius, TheLinkSetsAllFourAndMakesARoundedRectangle) {
    SectionsWindow w;
    w.add(box_shape(LiveShapeKind::rectangle, 10, 10, 110, 90));
    w.build(1);
    auto* link = w.control<QToolButton>("shapeGeometryRadiusLinkButton");
    ASSERT_NE(link, nullptr);
    // The rectangle's four radii are equal at zero, so the link starts checked.
    EXPECT_TRUE(link->isChecked());
    // One change, one call (typing would add the edit intent's second call).
    const int before = w.changes;
    w.spin("shapeGeometryRadiusTopLeftSpin")->setValue(12.0);
    EXPECT_EQ(w.changes, before + 1);
    for (const char* name : {"shapeGeometryRadiusTopRightSpin", "shapeGeometryRadiusBottomRightSpin",
                             "shapeGeometryRadiusBottomLeftSpin"}) {
        EXPECT_EQ(w.spin(name)->value(), 12.0) << name;
    }
    const ShapeAppearanceSettings now = w.body.current_settings();
    // The layer began as a plain rectangle. The first radius above zero changes its kind.
    EXPECT_EQ(now.live_shape->kind, LiveShapeKind::rounded_rectangle);
    EXPECT_EQ(now.live_shape->corner_radii, (std::array<double, 4>{12, 12, 12, 12}));
    // Each corner has a key of its own, so a linked change records all four, while an unlinked one
    // records just its corner.
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"radius.0", "radius.1", "radius.2", "radius.3"}));

    link->click();
    SectionsWindow::type_into(w.spin("shapeGeometryRadiusBottomRightSpin"), QStringLiteral("5"));
    EXPECT_EQ(w.keys().back(), "radius.2");
    // The array runs from top left through top right and bottom right to bottom left, so the
    // bottom right corner is index 2 and key radius.2.
    EXPECT_EQ(w.body.current_settings().live_shape->corner_radii, (std::array<double, 4>{12, 12, 5, 12}));
    // Linked again, the 0 typed at the top left reaches all four corners, including the one that
    // was set to 5.
    link->click();
    SectionsWindow::type_into(w.spin("shapeGeometryRadiusTopLeftSpin"), QStringLiteral("0"));
    // Back at zero the kind stays rounded.
    EXPECT_EQ(w.body.current_settings().live_shape->kind, LiveShapeKind::rounded_rectangle);
    EXPECT_EQ(w.body.current_settings().live_shape->corner_radii, (std::array<double, 4>{0, 0, 0, 0}));
}

// Radii have to be equal within each rectangle, not between them: 10 and 3 still link. A
// difference of 0.0000000001 counts as equal, one of 0.00001 does not, and a single uneven
// rectangle, here the second with its 6, is enough to clear the link.
TEST(ShapeAppearanceRadius, TheLinkStartsCheckedOnlyForEqualRadiiInEveryRectangle) {
    const struct {
        std::array<double, 4> first, second;
        bool linked;
    } cases[] = {
        {{10, 10, 10, 10.0000000001}, {3, 3, 3, 3}, true},
        {{10, 10, 10, 10.00001}, {3, 3, 3, 3}, false},
        {{4, 4, 4, 4}, {3, 3, 6, 3}, false},
    };
    for (const auto& c : cases) {
        SectionsWindow w;
        LiveShapeParams first = box_shape(LiveShapeKind::rounded_rectangle, 0, 0, 100, 100);
        first.corner_radii = c.first;
        LiveShapeParams second = box_shape(LiveShapeKind::rounded_rectangle, 0, 0, 80, 80);
        second.corner_radii = c.second;
        w.add(first);
        w.add(second);
        w.build(2);
        auto* link = w.control<QToolButton>("shapeGeometryRadiusLinkButton");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->isChecked(), c.linked) << c.first[3] << " " << c.second[2];
    }
}

// ---- Arrowheads.

TEST(ShapeAppearanceArrowheads, PercentOfTheWeightAndTheHeadsEnablingTheSizes) {
    SectionsWindow w;
    w.add(line_shape(3.0));
    w.build(1);
    ASSERT_NE(w.control<QGroupBox>("shapeArrowheadsGroup"), nullptr);
    auto* width = w.control<QSpinBox>("shapeArrowWidthSpin");
    auto* length = w.control<QSpinBox>("shapeArrowLengthSpin");
    // The sizes are shown in percent of the line weight. This line has no head, so the fields show
    // the default 400 and 500 but stay disabled.
    EXPECT_EQ(width->value(), 400);
    EXPECT_EQ(length->value(), 500);
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(w.control<QSpinBox>("shapeArrowConcavitySpin")->isEnabled());
    auto* start = w.control<QCheckBox>("shapeGeometryLineArrowStartCheck");
    // Switching a head on stores the default size: 400% of 3 is 12 wide and 500% of 3 is 15 long.
    start->click();
    EXPECT_TRUE(width->isEnabled());
    LiveShapeParams now = *w.body.current_settings().live_shape;
    EXPECT_TRUE(now.arrow_start);
    EXPECT_DOUBLE_EQ(now.arrow_width, 12.0);
    EXPECT_DOUBLE_EQ(now.arrow_length, 15.0);
    EXPECT_EQ(w.keys().back(), "geometry");
    start->click();
    EXPECT_FALSE(width->isEnabled());
    // Switching the head off only disables the fields; the stored size remains.
    EXPECT_DOUBLE_EQ(w.body.current_settings().live_shape->arrow_width, 12.0);
}

TEST(ShapeAppearanceArrowheads, PercentCasesAndTheConcavityClamp) {
    const struct {
        double weight, width;
        int concavity;
        int shown_width, shown_concavity;
        int typed;
        double stored;
    } cases[] = {
        {3.0, 7.5, 0, 250, 0, 250, 7.5},
        {2.0, 0.0, 80, 400, 50, 10, 0.2},
        {1000.0, 4000.0, -90, 400, -50, 100000, 30000.0},
    };
    for (const auto& c : cases) {
        SectionsWindow w;
        LiveShapeParams line = line_shape(c.weight);
        line.arrow_end = true;
        line.arrow_width = c.width;
        // Five times the weight, so the length matches the default 500 percent and only the width
        // and concavity vary.
        line.arrow_length = 5.0 * c.weight;
        line.arrow_concavity = c.concavity;
        w.add(line);
        w.build(1);
        auto* width = w.control<QSpinBox>("shapeArrowWidthSpin");
        EXPECT_EQ(width->value(), c.shown_width) << c.weight;
        EXPECT_EQ(w.control<QSpinBox>("shapeArrowConcavitySpin")->value(), c.shown_concavity) << c.weight;
        width->setValue(c.typed);
        EXPECT_NEAR(w.body.current_settings().live_shape->arrow_width, c.stored, 1e-9) << c.weight;
    }
}

TEST(ShapeAppearanceArrowheads, SeveralLayersSummariseTheLinesAndRecordTheirKey) {
    SectionsWindow w;
    w.add(box_shape(LiveShapeKind::rectangle, 0, 0, 40, 40));
    LiveShapeParams headed = line_shape(2.0);
    headed.arrow_end = true;
    give_line_arrowheads_default_size(headed);
    // Two lines of equal weight, the first without a head and the second with one, placed after a
    // rectangle that has no part in the arrowhead edits.
    w.add(line_shape(2.0));
    w.add(headed);
    w.build(3);
    auto* summary = w.control<QLabel>("shapeArrowheadSelectionSummary");
    ASSERT_NE(summary, nullptr);
    // The values come from the first line, which is layer 1, and not from the rectangle at index
    // 0.
    EXPECT_EQ(summary->text(),
              QStringLiteral("Editable lines for arrowheads: 2\nValues from: ") + w.context.layer_names[1]);
    // Another line has a head, so the sizes stay enabled with both boxes clear.
    EXPECT_TRUE(w.control<QSpinBox>("shapeArrowWidthSpin")->isEnabled());
    w.control<QSpinBox>("shapeArrowConcavitySpin")->setValue(20);
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"line.arrow_concavity"}));
    EXPECT_EQ(w.replayed(1).live_shape->arrow_concavity, 20);
    EXPECT_EQ(w.replayed(2).live_shape->arrow_concavity, 20);
    // An arrowhead edit sent to all the layers leaves the rectangle a rectangle.
    EXPECT_EQ(w.replayed(0).live_shape->kind, LiveShapeKind::rectangle);
}

// ---- Polygon.

LiveShapeParams polygon_shape(int sides, int inset) {
    // A box of 200 by 200. With an inset of 0 this is a plain polygon; an inset above 0 makes it a
    // star.
    LiveShapeParams params = box_shape(LiveShapeKind::polygon, 20, 20, 220, 220);
    params.polygon_sides = sides;
    params.star_inset = inset;
    params.polygon_angle = -1.5707963267948966;
    return params;
}

TEST(ShapeAppearancePolygon, StoredValuesShowClampedAndTheStarRowsFollowTheInset) {
    SectionsWindow w;
    w.add(polygon_shape(5, 0));
    w.read_context_of_all(1);
    // The values out of range go into a copy of the settings and not through the shape command, so
    // the editor is sure to meet them. 250 sides show as 100, an inset of 120 as 99 and a curve of
    // -500 as -200.
    LiveShapeParams odd = *w.context.layer_settings.front().live_shape;
    odd.polygon_sides = 250;
    odd.star_inset = 120;
    odd.left_curve = -500;
    ShapeAppearanceSettings settings = w.context.layer_settings.front();
    settings.live_shape = odd;
    w.host = std::make_unique<QDialog>(&w.harness.window());
    ShapeAppearanceBodyOptions options;
    options.settings = settings;
    // Built by hand and not through build, which would take the settings from the layer and lose
    // the changed values.
    w.body = build_shape_appearance_body(*w.host, *w.host, std::move(options));
    EXPECT_EQ(w.control<QSpinBox>("shapePolygonSidesSpin")->value(), 100);
    EXPECT_EQ(w.control<QSpinBox>("shapePolygonStarInsetSpin")->value(), 99);
    EXPECT_EQ(w.control<QSpinBox>("shapePolygonLeftCurveSpin")->value(), -200);

    SectionsWindow plain;
    LiveShapeParams two = polygon_shape(5, 0);
    plain.add(two);
    plain.build(1);
    auto* inset = plain.control<QSpinBox>("shapePolygonStarInsetSpin");
    auto* inner = plain.spin("shapePolygonInnerRadiusSpin");
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(plain.control<QSpinBox>("shapePolygonRightCurveSpin")->isEnabled());
    // An inset of 1 is enough to open the star rows, and 0 closes them again.
    inset->setValue(1);
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_EQ(plain.body.current_settings().live_shape->star_inset, 1);
    inset->setValue(0);
    EXPECT_FALSE(inner->isEnabled());
    // A plain polygon's inner radius is only held to 30000.
    inner->setValue(50000.0);
    EXPECT_DOUBLE_EQ(plain.body.current_settings().live_shape->inner_radius, 30000.0);
    plain.control<QSpinBox>("shapePolygonSidesSpin")->setValue(7);
    EXPECT_EQ(plain.body.current_settings().live_shape->polygon_sides, 7);
    EXPECT_EQ(plain.keys().back(), "geometry");
}

TEST(ShapeAppearancePolygon, TheCornerRadiusIsHeldToItsEditLimitAndShownOnceEditingEnds) {
    SectionsWindow w;
    w.add(polygon_shape(6, 0));
    w.build(1);
    const LiveShapeParams shape = *w.body.current_settings().live_shape;
    // The expected limit comes from the same core function for the shape in the editor, so the
    // test holds no number of its own.
    const double limit = live_polygon_edit_corner_radius_limit(shape);
    ASSERT_GT(limit, 1.0);
    UnitSpinBox* corner = w.spin("shapePolygonCornerRadiusSpin");
    // The maximum is the limit rounded up to a tenth, so the limit itself fits in the field: 57.73
    // gives 57.8. The tiny amount taken off first stops rounding noise from pushing an exact 57.7
    // up to 57.8.
    EXPECT_NEAR(corner->maximum(), std::ceil(limit * 10.0 - 0.000001) / 10.0, 1e-9);
    SectionsWindow::type_into(corner, QStringLiteral("100000"));
    // The settings get the exact limit, not its rounded form.
    EXPECT_NEAR(w.body.current_settings().live_shape->corner_radius, limit, 1e-9);
    // The field shows tenths, so it may be half a tenth away from the limit; the extra 0.001 is
    // for rounding noise.
    EXPECT_NEAR(corner->value(), limit, 0.051);
    // The limit follows the box once the queued change arrives.
    w.spin("shapeGeometryWidthSpin")->setValue(400.0);
    // Needed because the new limit arrives through a queued change; before that the field still
    // has the old maximum.
    SectionsWindow::settle();
    const double wider = live_polygon_edit_corner_radius_limit(*w.body.current_settings().live_shape);
    // The stored radius is still the old limit, so the maximum has to cover the larger of the old
    // and new ones.
    EXPECT_NEAR(corner->maximum(), std::ceil(std::max(limit, wider) * 10.0 - 0.000001) / 10.0, 1e-9);
}

TEST(ShapeAppearancePolygon, SeveralPolygonsKeepTheWideMaximaAndRecordTheirKeys) {
    SectionsWindow w;
    w.add(polygon_shape(5, 0));
    w.add(polygon_shape(8, 40));
    w.build(2);
    // One polygon narrows these maxima to its own limits. With several the fields keep 30000,
    // since their shapes differ.
    EXPECT_EQ(w.spin("shapePolygonCornerRadiusSpin")->maximum(), 30000.0);
    EXPECT_EQ(w.spin("shapePolygonInnerRadiusSpin")->maximum(), 30000.0);
    // The second is a star, so the star rows are open for both.
    EXPECT_TRUE(w.spin("shapePolygonInnerRadiusSpin")->isEnabled());
    w.control<QSpinBox>("shapePolygonLeftCurveSpin")->setValue(30);
    // Only the curve is recorded, so both polygons take 30 while the second keeps its 8 sides.
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"polygon.left_curve"}));
    EXPECT_EQ(w.replayed(0).live_shape->left_curve, 30);
    EXPECT_EQ(w.replayed(1).live_shape->left_curve, 30);
    EXPECT_EQ(w.replayed(1).live_shape->polygon_sides, 8);
}

// ---- Several layers: the marks of differing values and the typed radius.

[[nodiscard]] bool marked_mixed(QWidget* widget) {
    return widget != nullptr && widget->accessibleDescription().contains(QStringLiteral("Mixed"));
}

TEST(ShapeAppearanceMixed, DifferingRadiiAndWeightsAreMarkedAndATypedRadiusReachesEveryRectangle) {
    SectionsWindow w;
    LiveShapeParams first = box_shape(LiveShapeKind::rounded_rectangle, 0, 0, 100, 100);
    first.corner_radii = {4, 4, 4, 4};
    LiveShapeParams second = box_shape(LiveShapeKind::rounded_rectangle, 0, 0, 100, 100);
    second.corner_radii = {4, 9, 4, 4};
    w.add(first);
    w.add(second);
    w.add(line_shape(2.0));
    w.add(line_shape(8.0));
    w.build(4);
    // Top left is 4 in both rectangles and so unmarked. Top right is 4 and 9, and the line weights
    // are 2 and 8, so those two are marked, while the equal concavities are not.
    EXPECT_FALSE(marked_mixed(w.spin("shapeGeometryRadiusTopLeftSpin")));
    EXPECT_TRUE(marked_mixed(w.spin("shapeGeometryRadiusTopRightSpin")));
    EXPECT_TRUE(marked_mixed(w.spin("shapeGeometryLineWeightSpin")));
    EXPECT_FALSE(marked_mixed(w.control<QSpinBox>("shapeArrowConcavitySpin")));
    // Confirming the shown radius by hand sends it to both rectangles.
    auto* link = w.control<QToolButton>("shapeGeometryRadiusLinkButton");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isChecked());
    // The field already shows 4, so its value does not change. Typing still counts as an edit,
    // which takes the second rectangle's 9 to 4. The link is off, so the other corners are not
    // touched.
    SectionsWindow::type_into(w.spin("shapeGeometryRadiusTopRightSpin"), QStringLiteral("4"));
    EXPECT_EQ(w.replayed(1).live_shape->corner_radii, (std::array<double, 4>{4, 4, 4, 4}));
    EXPECT_FALSE(marked_mixed(w.spin("shapeGeometryRadiusTopRightSpin")));
    SectionsWindow::type_into(w.spin("shapeGeometryLineWeightSpin"), QStringLiteral("2"));
    // The same for the weight: confirming the shown 2 brings the line of weight 8 to it.
    EXPECT_DOUBLE_EQ(w.replayed(3).live_shape->line_weight, 2.0);
    EXPECT_FALSE(marked_mixed(w.spin("shapeGeometryLineWeightSpin")));
}

// ---- Edge.

TEST(ShapeAppearanceEdge, DensityInPercentAndTheNoteFollowingTheStroke) {
    SectionsWindow w;
    w.add(box_shape(LiveShapeKind::ellipse, 10, 10, 110, 90));
    w.build(1);
    auto* density = w.control<QSpinBox>("shapeDensitySpin");
    auto* note = w.control<QLabel>("shapeDensityNote");
    ASSERT_NE(density, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(density->value(), 100);
    EXPECT_TRUE(note->isHidden());
    // Measured while the note is hidden and compared again below with the note showing: its room
    // is reserved, so the column does not jump.
    const int column_height = w.control<QWidget>("shapeAppearanceLeftColumn")->sizeHint().height();
    const struct {
        int percent;
        int stored;
    } cases[] = {{50, 128}, {0, 0}, {99, 252}, {100, 255}, {1, 3}};
    for (const auto& c : cases) {
        SectionsWindow::type_into(density, QString::number(c.percent));
        EXPECT_EQ(w.body.current_settings().density, c.stored) << c.percent;
        EXPECT_EQ(note->isHidden(), c.stored == 255) << c.percent;
        EXPECT_EQ(w.keys().back(), "density");
    }
    EXPECT_EQ(w.control<QWidget>("shapeAppearanceLeftColumn")->sizeHint().height(), column_height);
    SectionsWindow::type_into(density, QStringLiteral("40"));
    EXPECT_EQ(note->text(), QStringLiteral("Below 100% the fill also shows over the whole canvas, as in Photoshop."));

    auto* feather = w.spin("shapeFeatherSpin");
    ASSERT_NE(feather, nullptr);
    EXPECT_EQ(feather->decimals(), 1);
    // Values beyond the range are held to its ends: 5000 becomes 1000 and -3 becomes 0.
    feather->setValue(5000.0);
    EXPECT_DOUBLE_EQ(w.body.current_settings().feather, 1000.0);
    EXPECT_EQ(w.keys().back(), "feather");
    feather->setValue(-3.0);
    EXPECT_DOUBLE_EQ(w.body.current_settings().feather, 0.0);
}

TEST(ShapeAppearanceEdge, AVisibleStrokeGivesTheStrokeNote) {
    const struct {
        bool enabled;
        double width, opacity;
        bool stroke_note;
    } cases[] = {{true, 2.0, 1.0, true}, {true, 2.0, 0.0, false}, {false, 2.0, 1.0, false}, {true, 0.0, 1.0, false}};
    for (const auto& c : cases) {
        SectionsWindow w;
        w.add(box_shape(LiveShapeKind::ellipse, 10, 10, 110, 90));
        w.read_context_of_all(1);
        ShapeAppearanceSettings settings = w.context.layer_settings.front();
        // A stored density of 128 shows as 50 percent, so some note is visible in each case and
        // only its text differs.
        settings.density = 128;
        settings.stroke.enabled = c.enabled;
        settings.stroke.width = c.width;
        settings.stroke.opacity = c.opacity;
        settings.stroke.paint.kind = VectorFillKind::solid;
        w.host = std::make_unique<QDialog>(&w.harness.window());
        ShapeAppearanceBodyOptions options;
        options.settings = settings;
        w.body = build_shape_appearance_body(*w.host, *w.host, std::move(options));
        w.host->show();
        SectionsWindow::settle();
        auto* note = w.control<QLabel>("shapeDensityNote");
        EXPECT_EQ(w.control<QSpinBox>("shapeDensitySpin")->value(), 50);
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text().startsWith(QStringLiteral("Below 100% the stroke's color")), c.stroke_note)
            << c.enabled << " " << c.width << " " << c.opacity;
    }
}

// ---- Stroke.

// The editor over one layer whose stroke is `stroke`.
void build_with_stroke(SectionsWindow& w, const LiveShapeParams& shape, const VectorStroke& stroke) {
    w.add(shape);
    w.read_context_of_all(1);
    w.context.layer_settings.front().stroke = stroke;
    w.host = std::make_unique<QDialog>(&w.harness.window());
    ShapeAppearanceBodyOptions options;
    options.settings = w.context.layer_settings.front();
    options.context = &w.context;
    options.on_change = [&w](const ShapeAppearanceSettings&) { ++w.changes; };
    w.body = build_shape_appearance_body(*w.host, *w.host, std::move(options));
    w.host->show();
    SectionsWindow::settle();
}

// An enabled black stroke with a solid paint. Tests change the alignment, dashes or opacity on the
// result before building the editor.
VectorStroke solid_stroke(double width) {
    VectorStroke stroke;
    stroke.enabled = true;
    stroke.width = width;
    stroke.paint.kind = VectorFillKind::solid;
    stroke.paint.color = {0, 0, 0};
    return stroke;
}

TEST(ShapeAppearanceStroke, WidthTurnsTheStrokeOnAndOffAndOpacityIsInPercent) {
    SectionsWindow w;
    VectorStroke stroke = solid_stroke(3.0);
    stroke.opacity = 0.333;
    build_with_stroke(w, box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60), stroke);
    UnitSpinBox* width = w.spin("shapeStrokeWidthSpin");
    auto* opacity = w.control<QSpinBox>("shapeStrokeOpacitySpin");
    EXPECT_EQ(width->value(), 3.0);
    // 0.333 shows as 33, the nearest whole percent.
    EXPECT_EQ(opacity->value(), 33);
    // A width of 0 switches the stroke off but leaves the stored 3, so only stroke.enabled is
    // recorded.
    SectionsWindow::type_into(width, QStringLiteral("0"));
    EXPECT_FALSE(w.body.current_settings().stroke.enabled);
    EXPECT_DOUBLE_EQ(w.body.current_settings().stroke.width, 3.0);
    EXPECT_EQ(w.keys().back(), "stroke.enabled");
    // Any width above 0 switches the stroke on again, and 0.05 is raised to the smallest stored
    // width, 0.1. The upper end is 1000.
    width->setValue(0.05);
    EXPECT_TRUE(w.body.current_settings().stroke.enabled);
    EXPECT_DOUBLE_EQ(w.body.current_settings().stroke.width, 0.1);
    width->setValue(5000.0);
    EXPECT_DOUBLE_EQ(w.body.current_settings().stroke.width, 1000.0);
    opacity->setValue(50);
    EXPECT_DOUBLE_EQ(w.body.current_settings().stroke.opacity, 0.5);

    SectionsWindow off;
    VectorStroke disabled = solid_stroke(6.0);
    disabled.enabled = false;
    build_with_stroke(off, box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60), disabled);
    // A disabled stroke shows 0, although 6 is still stored.
    EXPECT_EQ(off.spin("shapeStrokeWidthSpin")->value(), 0.0);
}

TEST(ShapeAppearanceStroke, PaintKindsShowTheirRowsAndTheInsideHintFollowsTheAlignment) {
    SectionsWindow w;
    VectorStroke stroke = solid_stroke(2.0);
    stroke.alignment = VectorStrokeAlignment::center;
    build_with_stroke(w, line_shape(3.0), stroke);
    auto* hint = w.control<QLabel>("shapeStrokeInsideLineHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isHidden());
    auto* align = w.control<QComboBox>("shapeStrokeAlignCombo");
    // Taken while the hint is hidden. The height must stay the same once it shows, since its room
    // is reserved.
    const int right_height = w.control<QWidget>("shapeAppearanceRightColumn")->sizeHint().height();
    // Item data 0 is the inside alignment, the one that brings up the hint for a line.
    align->setCurrentIndex(align->findData(0));
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(w.control<QWidget>("shapeAppearanceRightColumn")->sizeHint().height(), right_height);
    align->setCurrentIndex(align->findData(1));
    EXPECT_TRUE(hint->isHidden());

    auto* paint = w.control<QComboBox>("shapeStrokePaintCombo");
    EXPECT_FALSE(w.control<QWidget>("shapeStrokeColorRow")->isHidden());
    EXPECT_TRUE(w.control<QWidget>("shapeStrokeGradientBlock")->isHidden());
    // Item data 2 is the gradient paint. Choosing it swaps the colour row for the gradient block.
    paint->setCurrentIndex(paint->findData(2));
    EXPECT_FALSE(w.control<QWidget>("shapeStrokeGradientBlock")->isHidden());
    EXPECT_TRUE(w.control<QWidget>("shapeStrokeColorRow")->isHidden());
    const ShapeAppearanceSettings now = w.body.current_settings();
    EXPECT_EQ(now.stroke.paint.kind, VectorFillKind::gradient);
    // The solid stroke had no gradient chosen, so the switch has to supply colour stops as well.
    EXPECT_FALSE(now.stroke.paint.gradient.definition.color_stops.empty());
    EXPECT_EQ(w.keys().back(), "stroke.content.kind");

    SectionsWindow plain;
    build_with_stroke(plain, box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60), stroke);
    // For a shape that is not a line the hint is not created at all, rather than created and
    // hidden.
    EXPECT_EQ(plain.control<QLabel>("shapeStrokeInsideLineHint"), nullptr);
}

TEST(ShapeAppearanceStroke, CancellingTheColorDialogLeavesTheStrokeAsItWas) {
    SectionsWindow w;
    // The dialog has to open for the answer below, so unattended mode is off. The dialog tests
    // further down show a request returning nothing while it is on.
    w.harness.window().set_unattended_automation(false);
    VectorStroke stroke = solid_stroke(2.0);
    stroke.paint.color = {10, 20, 30};
    build_with_stroke(w, box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60), stroke);
    test::DialogAnswerer answers;
    // Picked out by window title through a predicate, where other tests name the expected dialog
    // by its object name.
    answers.expect_matching(
        QStringLiteral("colour dialog"),
        [](QWidget& widget) { return widget.windowTitle() == QStringLiteral("Shape Stroke Color"); },
        [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    w.control<QPushButton>("shapeStrokeColorButton")->click();
    SectionsWindow::settle();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(w.body.current_settings().stroke.paint.color, (RgbColor{10, 20, 30}));
    // Compares the whole stroke, so a change to another of its fields would show too.
    EXPECT_EQ(w.body.current_settings().stroke, stroke);
}

// The keys of the last `count` edits, sorted: one recording's keys.
[[nodiscard]] std::vector<std::string> last_keys(const SectionsWindow& w, std::size_t count) {
    const std::vector<std::string> keys = w.keys();
    std::vector<std::string> last(keys.end() - static_cast<std::ptrdiff_t>(std::min(count, keys.size())), keys.end());
    std::sort(last.begin(), last.end());
    return last;
}

TEST(ShapeAppearanceStroke, ThePanelsHandleBoxesShowOneGradientAtATime) {
    SectionsWindow w;
    w.add(box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60));
    w.read_context_of_all(1);
    ShapeAppearanceSettings settings = w.context.layer_settings.front();
    // Both paints are gradients, so either box could show handles, and the choice between them is
    // what is tested.
    settings.fill.kind = VectorFillKind::gradient;
    settings.stroke = solid_stroke(4.0);
    settings.stroke.paint.kind = VectorFillKind::gradient;
    std::vector<std::pair<bool, bool>> told;
    w.host = std::make_unique<QDialog>(&w.harness.window());
    ShapeAppearanceBodyOptions options;
    options.settings = settings;
    options.mode = 1;
    options.gradient_handles_shown = true;
    options.on_gradient_handles = [&told](bool shown, bool on_stroke) { told.emplace_back(shown, on_stroke); };
    w.body = build_shape_appearance_body(*w.host, *w.host, std::move(options));
    auto* fill_box = w.control<QCheckBox>("shapeFillGradientHandlesCheck");
    auto* stroke_box = w.control<QCheckBox>("shapeStrokeGradientHandlesCheck");
    ASSERT_NE(fill_box, nullptr);
    ASSERT_NE(stroke_box, nullptr);
    EXPECT_TRUE(fill_box->isChecked());
    // Only showing the handles was requested, not the stroke's, so the fill box starts ticked.
    EXPECT_FALSE(stroke_box->isChecked());
    EXPECT_TRUE(stroke_box->isEnabled());
    stroke_box->click();
    EXPECT_TRUE(stroke_box->isChecked());
    EXPECT_FALSE(fill_box->isChecked());
    // Two boxes change, but the callback runs once, with the final state: shown, and on the
    // stroke.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(), std::make_pair(true, true));
    // Without a stroke there is no stroke gradient to show.
    w.spin("shapeStrokeWidthSpin")->setValue(0.0);
    EXPECT_FALSE(stroke_box->isEnabled());
    EXPECT_FALSE(stroke_box->isChecked());
    EXPECT_TRUE(fill_box->isChecked());
}

[[nodiscard]] QStringList combo_texts(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
    }
    return texts;
}

// Dashes match a preset even when the pattern is repeated, so {2, 2, 2, 2} is Dashed. Dotted has
// two forms, {0, 2} with round caps and {1, 1} with butt caps. A pattern equal to no preset, such
// as {5, 1, 3}, shows as Custom.
TEST(ShapeAppearanceDashes, TheComboListsThePresetsAndMatchesTheStroke) {
    const struct {
        std::vector<double> dashes;
        VectorStrokeCap cap;
        QString shown;
    } cases[] = {
        {{}, VectorStrokeCap::butt, "Solid"},
        {{2, 2}, VectorStrokeCap::round, "Dashed"},
        {{0, 2}, VectorStrokeCap::round, "Dotted"},
        {{1, 1}, VectorStrokeCap::butt, "Dotted"},
        {{2, 2, 2, 2}, VectorStrokeCap::butt, "Dashed"},
        {{5, 1, 3}, VectorStrokeCap::butt, "Custom"},
    };
    for (const auto& c : cases) {
        SectionsWindow w;
        VectorStroke stroke = solid_stroke(2.0);
        stroke.dashes = c.dashes;
        stroke.cap = c.cap;
        build_with_stroke(w, box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60), stroke);
        auto* combo = w.control<QComboBox>("shapeStrokeDashCombo");
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo_texts(*combo), (QStringList{"Solid", "Dashed", "Long dashes", "Short dashes", "Dotted",
                                                    "Sparse dots", "Dash dot", "Dash dot dot", "Custom"}));
        EXPECT_EQ(combo->currentText(), c.shown) << c.dashes.size();
        // The pattern field is shown only for Custom, while the offset is open for each pattern
        // that has dashes at all.
        EXPECT_EQ(w.control<QWidget>("shapeStrokeDashPatternEdit")->isVisible(), c.shown == "Custom");
        EXPECT_EQ(w.control<QDoubleSpinBox>("shapeStrokeDashOffsetSpin")->isEnabled(), !c.dashes.empty());
    }
}

TEST(ShapeAppearanceDashes, CustomPatternsDotsAndCaps) {
    SectionsWindow w;
    build_with_stroke(w, box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60), solid_stroke(2.0));
    auto* combo = w.control<QComboBox>("shapeStrokeDashCombo");
    auto* edit = w.control<QLineEdit>("shapeStrokeDashPatternEdit");
    combo->setCurrentIndex(combo->findData(3));
    // Item data 3 is Custom. Chosen on a solid stroke with no earlier pattern, it starts with 4 2.
    EXPECT_EQ(w.body.current_settings().stroke.dashes, (std::vector<double>{4, 2}));
    EXPECT_EQ(edit->text(), QStringLiteral("4 2"));
    EXPECT_FALSE(edit->isHidden());
    // Selecting everything first makes the typed text replace the old pattern, and Return commits
    // it.
    const auto type = [edit](const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(text));
        QTest::keyClick(edit, Qt::Key_Return);
        SectionsWindow::settle();
    };
    type("6 2 1");
    // A pattern of odd length is repeated once so that dashes and gaps pair up: 6 2 1 becomes 6 2
    // 1 6 2 1, and the field shows the result.
    EXPECT_EQ(w.body.current_settings().stroke.dashes, (std::vector<double>{6, 2, 1, 6, 2, 1}));
    EXPECT_EQ(edit->text(), QStringLiteral("6 2 1 6 2 1"));
    // Neither a word nor a pattern with no length at all is taken. The stroke keeps its dashes and
    // the field goes back to them.
    for (const char* refused : {"abc", "0 0"}) {
        type(refused);
        EXPECT_EQ(w.body.current_settings().stroke.dashes, (std::vector<double>{6, 2, 1, 6, 2, 1})) << refused;
        EXPECT_EQ(edit->text(), QStringLiteral("6 2 1 6 2 1")) << refused;
    }
    // Solid empties the dashes, but the editor remembers the custom pattern and brings it back on
    // the next choice of Custom.
    combo->setCurrentIndex(combo->findData(0));
    EXPECT_TRUE(w.body.current_settings().stroke.dashes.empty());
    combo->setCurrentIndex(combo->findData(3));
    EXPECT_EQ(w.body.current_settings().stroke.dashes, (std::vector<double>{6, 2, 1, 6, 2, 1}));

    // Dotted fixes round caps and corners in one edit; the caps then carry the dots along.
    combo->setCurrentIndex(combo->findData(static_cast<int>(StrokeDashPreset::dotted)));
    EXPECT_EQ(last_keys(w, 3), (std::vector<std::string>{"stroke.cap", "stroke.dashes", "stroke.join"}));
    // Item data 1 is the round cap in this combo and the round corner in the next.
    EXPECT_EQ(w.control<QComboBox>("shapeStrokeCapCombo")->currentData().toInt(), 1);
    EXPECT_EQ(w.control<QComboBox>("shapeStrokeJoinCombo")->currentData().toInt(), 1);
    EXPECT_EQ(w.body.current_settings().stroke.dashes, (std::vector<double>{0, 2}));
    auto* caps = w.control<QComboBox>("shapeStrokeCapCombo");
    caps->setCurrentIndex(caps->findData(0));
    // A dash of length 0 draws nothing with butt caps, so the dots change from {0, 2} to {1, 1}
    // with the cap.
    EXPECT_EQ(w.body.current_settings().stroke.dashes, (std::vector<double>{1, 1}));
    combo->setCurrentIndex(combo->findData(static_cast<int>(StrokeDashPreset::dashed)));
    caps->setCurrentIndex(caps->findData(1));
    // Dashed has the same lengths for both caps, so here a change of cap leaves the dashes alone.
    EXPECT_EQ(w.body.current_settings().stroke.dashes, (std::vector<double>{2, 2}));
}

TEST(ShapeAppearanceDashes, SavedPresetsAreStoredMatchedAndDeleted) {
    SectionsWindow w;
    w.harness.window().set_unattended_automation(false);
    VectorStroke stroke = solid_stroke(2.0);
    // An offset has no effect without dashes. The saved preset is expected to hold 0 instead of
    // this 3.
    stroke.dash_offset = 3.0;
    build_with_stroke(w, box_shape(LiveShapeKind::ellipse, 0, 0, 60, 60), stroke);
    // Saves the current style under a name. The answers are registered before the click because
    // the dialogs open inside it. With warned, a second box about the taken name is expected and
    // accepted; without it, such a box would have no answer waiting.
    const auto save_as = [&w](const QString& name, bool warned) {
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("shapeStrokePresetNameDialog"), [name](QWidget& widget) {
            auto& dialog = static_cast<QInputDialog&>(widget);
            dialog.setTextValue(name);
            dialog.accept();
        });
        if (warned) {
            answers.expect(QStringLiteral("shapeStrokePresetNameTakenBox"),
                           [](QWidget& box) { static_cast<QDialog&>(box).accept(); });
        }
        w.control<QPushButton>("shapeStrokePresetSaveButton")->click();
        SectionsWindow::settle();
        EXPECT_TRUE(answers.all_answered()) << name.toStdString();
    };
    // The names of built-in presets are refused whatever their case, so the store is still empty
    // after both attempts.
    for (const char* builtin : {"dotted", "DASHED"}) {
        save_as(QLatin1String(builtin), true);
    }
    EXPECT_TRUE(load_stroke_style_presets().empty());
    save_as(QStringLiteral("Mine"), false);
    std::vector<StrokeStylePreset> stored = load_stroke_style_presets();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].dash_offset, 0.0);
    auto* combo = w.control<QComboBox>("shapeStrokeDashCombo");
    // The user preset matching the stroke comes before Solid, and can be deleted.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Mine"));
    EXPECT_TRUE(w.control<QPushButton>("shapeStrokePresetDeleteButton")->isEnabled());
    // The saved preset's item explains its style in its tool tip; the built-in ones have none.
    const QString tip = combo->itemData(combo->currentIndex(), Qt::ToolTipRole).toString();
    EXPECT_EQ(tip, stroke_style_preset_summary(stored[0]));
    EXPECT_TRUE(tip.endsWith(QStringLiteral("\nDashes: Solid\nDash offset: 0 x width"))) << tip.toStdString();
    EXPECT_FALSE(combo->itemData(combo->findData(0), Qt::ToolTipRole).isValid());
    // Choosing the preset records its five stroke style keys.
    combo->setCurrentIndex(combo->findData(static_cast<int>(StrokeDashPreset::dashed)));
    // Dashed is built in, so it cannot be deleted. Moving to it first also makes the next choice
    // of Mine a real change that records its keys.
    EXPECT_FALSE(w.control<QPushButton>("shapeStrokePresetDeleteButton")->isEnabled());
    combo->setCurrentIndex(combo->findText(QStringLiteral("Mine")));
    EXPECT_EQ(last_keys(w, 5), (std::vector<std::string>{"stroke.alignment", "stroke.cap", "stroke.dash_offset",
                                                         "stroke.dashes", "stroke.join"}));
    // Mine was saved from a solid stroke, so choosing it removes the dashes that Dashed had set.
    EXPECT_TRUE(w.body.current_settings().stroke.dashes.empty());
    // Saved presets are told apart by case, unlike the built-in names: mine joins Mine without a
    // warning.
    save_as(QStringLiteral("mine"), false);
    EXPECT_EQ(load_stroke_style_presets().size(), 2u);
    // Deletes the one preset that is chosen, so one of the two remains.
    w.control<QPushButton>("shapeStrokePresetDeleteButton")->click();
    SectionsWindow::settle();
    EXPECT_EQ(load_stroke_style_presets().size(), 1u);
}

// ---- The dialog, its Reset, Preview and Apply All.

struct DialogRun {
    std::vector<ShapeAppearanceSettings> previews;
    std::optional<ShapeAppearanceSettings> result;
};

// Opens the dialog, lets answer drive it and returns once it has closed. Unattended mode must be
// off, or no dialog appears. The parent is the main window unless another is given, and a null
// context gives the form for a single layer.
DialogRun run_dialog(SectionsWindow& w, ShapeAppearanceSettings initial, ShapeAppearanceSettings defaults,
                     const AppearanceDialogContext<ShapeAppearanceSettings>* context,
                     const std::function<void(QDialog&)>& answer, QWidget* parent = nullptr) {
    DialogRun run;
    test::DialogAnswerer answers;
    // Registered before the request, which does not return until the dialog is closed.
    answers.expect(QStringLiteral("shapeAppearanceDialog"),
                   [&](QWidget& dialog) { answer(static_cast<QDialog&>(dialog)); });
    MainWindow& window = w.harness.window();
    run.result = request_shape_appearance_settings(
        parent != nullptr ? parent : &window, [&run](const ShapeAppearanceSettings& s) { run.previews.push_back(s); },
        std::move(initial), std::move(defaults), nullptr, &window.pattern_library(), nullptr, {0, 0, 0},
        {255, 255, 255}, window.dialog_field_units(), context,
        ShapeAppearanceShapeSource{
            [&window]() -> const CustomShapeLibrary* { return &custom_shape_library_of(window); }, {}});
    // Fails if the dialog never opened, in which case the checks inside answer would not have run
    // either.
    EXPECT_TRUE(answers.all_answered());
    return run;
}

// The defaults that Reset goes back to. The fill and the inside alignment are chosen values, so a
// result that has them can be told from the layer's own style.
ShapeAppearanceSettings styled_defaults() {
    ShapeAppearanceSettings defaults;
    defaults.fill.kind = VectorFillKind::solid;
    defaults.fill.color = {1, 2, 3};
    defaults.stroke.enabled = false;
    defaults.stroke.alignment = VectorStrokeAlignment::inside;
    defaults.feather = 0.0;
    defaults.density = 255;
    return defaults;
}

TEST(ShapeAppearanceDialog, OkWithPreviewOffPreviewsOnceMoreAndCancelReturnsNothing) {
    SectionsWindow w;
    w.harness.window().set_unattended_automation(false);
    w.add(box_shape(LiveShapeKind::rectangle, 10, 10, 110, 90));
    const ShapeAppearanceSettings initial =
        shape_appearance_settings(*w.harness.window().document().find_layer(w.layer_ids.front()));
    DialogRun ok = run_dialog(w, initial, styled_defaults(), nullptr, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shape Appearance"));
        EXPECT_EQ(dialog.findChild<QWidget*>("shapeAppearanceApplyAllButton"), nullptr);
        auto* preview = dialog.findChild<QCheckBox*>("shapeAppearancePreviewCheck");
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isChecked());
        // Switching the preview off is itself announced, as the first entry with preview false. OK
        // then sends the settings once more with preview true, so the caller has seen the final
        // state.
        preview->click();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(ok.result.has_value());
    EXPECT_TRUE(ok.result->preview);
    ASSERT_EQ(ok.previews.size(), 2u);
    EXPECT_FALSE(ok.previews[0].preview);
    EXPECT_TRUE(ok.previews[1].preview);

    DialogRun cancel = run_dialog(w, initial, styled_defaults(), nullptr, [](QDialog& dialog) {
        // Five steps take the width from 100 to 105, so the right edge goes from 110 to 115.
        dialog.findChild<UnitSpinBox*>("shapeGeometryWidthSpin")->stepBy(5);
        // Three steps from a radius of 0 make the rectangle rounded. The linked corners follow in
        // the same preview, so the two actions give two previews.
        dialog.findChild<UnitSpinBox*>("shapeGeometryRadiusTopLeftSpin")->stepBy(3);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(cancel.result.has_value());
    ASSERT_EQ(cancel.previews.size(), 2u);
    EXPECT_DOUBLE_EQ(cancel.previews[1].live_shape->right, 115.0);
    EXPECT_EQ(cancel.previews[1].live_shape->kind, LiveShapeKind::rounded_rectangle);

    // In this mode the request returns at once without a result or a preview, so no answer is
    // registered for a dialog.
    w.harness.window().set_unattended_automation(true);
    DialogRun unattended;
    unattended.result = request_shape_appearance_settings(
        &w.harness.window(), [&unattended](const ShapeAppearanceSettings& s) { unattended.previews.push_back(s); },
        initial, styled_defaults(), nullptr, nullptr, nullptr, {}, {}, {}, nullptr, {});
    EXPECT_FALSE(unattended.result.has_value());
    EXPECT_TRUE(unattended.previews.empty());
}

TEST(ShapeAppearanceDialog, FillLayersAndSeveralLayersOpenTheirOwnForms) {
    SectionsWindow w;
    w.harness.window().set_unattended_automation(false);
    ShapeAppearanceSettings fill_layer;
    // This flag alone changes the form: another title, and only the fill group visible.
    fill_layer.fill_layer = true;
    fill_layer.fill.kind = VectorFillKind::solid;
    (void)run_dialog(w, fill_layer, {}, nullptr, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fill Layer Settings"));
        for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
            // Asks for visibility relative to the dialog, so the answer does not depend on the
            // dialog itself being on screen. The other groups may exist, but must be hidden.
            EXPECT_EQ(group->isVisibleTo(&dialog), group->objectName() == QStringLiteral("shapeFillGroup"))
                << group->title().toStdString();
        }
        dialog.reject();
    });

    // One layer for each of the radius, arrowhead and polygon groups, so the form for several
    // layers has to show all three together.
    w.add(box_shape(LiveShapeKind::rectangle, 0, 0, 50, 50));
    w.add(polygon_shape(6, 0));
    w.add(line_shape(2.0));
    w.read_context_of_all(3);
    (void)run_dialog(w, w.context.layer_settings.front(), {}, &w.context, [](QDialog& dialog) {
        EXPECT_NE(dialog.findChild<QLabel*>("shapeAppearanceSelectionSummary"), nullptr);
        EXPECT_NE(dialog.findChild<QPushButton*>("shapeAppearanceApplyAllButton"), nullptr);
        for (const char* group : {"shapeRadiusGroup", "shapeArrowheadsGroup", "shapePolygonGroup"}) {
            EXPECT_NE(dialog.findChild<QGroupBox*>(QLatin1String(group)), nullptr) << group;
        }
        // Several layers: the position rows stay disabled.
        auto* x = dialog.findChild<QWidget*>("shapeGeometryXSpin");
        // The row may be missing or disabled; what counts is that several layers cannot be moved
        // to one position.
        EXPECT_TRUE(x == nullptr || !x->isEnabled());
        dialog.reject();
    });
}

TEST(ShapeAppearanceDialog, ClosingTheParentDialogRejectsIt) {
    SectionsWindow w;
    w.harness.window().set_unattended_automation(false);
    w.add(box_shape(LiveShapeKind::ellipse, 10, 10, 110, 90));
    // Declared before the run, so it outlives the dialog opened on top of it.
    QDialog parent(&w.harness.window());
    parent.setObjectName(QStringLiteral("shapeAppearanceTestParent"));
    parent.show();
    bool rejected_parent = false;
    const DialogRun run = run_dialog(
        w, shape_appearance_settings(*w.harness.window().document().find_layer(w.layer_ids.front())), {}, nullptr,
        [&](QDialog&) {
            // Rejects only the parent. The appearance dialog has to close by itself as rejected,
            // or the request would not return.
            parent.reject();
            rejected_parent = true;
        },
        &parent);
    // Shows that the answer ran, so the missing result comes from the rejected parent and not from
    // a dialog that never opened.
    EXPECT_TRUE(rejected_parent);
    EXPECT_FALSE(run.result.has_value());
}

TEST(ShapeAppearanceDialog, ResetKeepsTheGeometryAndCentresALinesStroke) {
    for (const bool line : {false, true}) {
        SectionsWindow w;
        w.harness.window().set_unattended_automation(false);
        LiveShapeParams shape = line ? line_shape(3.0) : box_shape(LiveShapeKind::rounded_rectangle, 5, 6, 85, 66);
        // Unequal radii, so a Reset that touched the geometry would show in the comparison.
        shape.corner_radii = {4, 4, 9, 9};
        w.add(shape);
        w.read_context_of_all(1);
        ShapeAppearanceSettings initial = w.context.layer_settings.front();
        // Moves the fill, stroke, feather and density away from the defaults, so Reset has
        // something to change. The context keeps the layer's own values for the replay.
        initial.fill.color = {200, 10, 10};
        initial.stroke.enabled = true;
        initial.stroke.width = 7.0;
        initial.feather = 3.0;
        initial.density = 100;
        const DialogRun run = run_dialog(w, initial, styled_defaults(), &w.context, [](QDialog& dialog) {
            dialog.findChild<QPushButton*>("shapeAppearanceResetButton")->click();
            dialog.accept();
        });
        ASSERT_TRUE(run.result.has_value()) << line;
        const ShapeAppearanceSettings& result = *run.result;
        EXPECT_EQ(result.live_shape, initial.live_shape) << line;
        EXPECT_EQ(result.fill.color, (RgbColor{1, 2, 3})) << line;
        EXPECT_FALSE(result.stroke.enabled) << line;
        EXPECT_EQ(result.feather, 0.0) << line;
        EXPECT_EQ(result.density, 255) << line;
        // The defaults ask for an inside stroke. For a line, Reset uses a centred one instead.
        EXPECT_EQ(result.stroke.alignment, line ? VectorStrokeAlignment::center : VectorStrokeAlignment::inside)
            << line;
        // The layer, replayed, gets the same.
        const ShapeAppearanceSettings layer = apply_shape_appearance_edits(w.context.layer_settings.front(), result);
        EXPECT_EQ(layer.fill.color, (RgbColor{1, 2, 3})) << line;
        EXPECT_EQ(layer.live_shape, w.context.layer_settings.front().live_shape) << line;
    }
}

TEST(ShapeAppearanceDialog, ApplyAllGivesRectanglesTheRadiiAndKeepsAnEllipseAnEllipse) {
    SectionsWindow w;
    w.harness.window().set_unattended_automation(false);
    LiveShapeParams source = box_shape(LiveShapeKind::rounded_rectangle, 0, 0, 100, 100);
    source.corner_radii = {6, 6, 6, 6};
    // Rounded in kind but left with its default radii, so the 6 expected below can only come from
    // the first layer.
    LiveShapeParams target = box_shape(LiveShapeKind::rounded_rectangle, 150, 10, 200, 60);
    w.add(source);
    w.add(target);
    w.add(box_shape(LiveShapeKind::ellipse, 20, 150, 90, 190));
    w.read_context_of_all(3);
    ShapeAppearanceSettings initial = w.context.layer_settings.front();
    // Differs from the fill in the context, and no field is edited in the dialog, so only Apply
    // All can send this colour to the other layers.
    initial.fill.color = {9, 99, 199};
    initial.fill.kind = VectorFillKind::solid;
    const DialogRun run = run_dialog(w, initial, styled_defaults(), &w.context, [](QDialog& dialog) {
        auto* apply_all = dialog.findChild<QPushButton*>("shapeAppearanceApplyAllButton");
        ASSERT_NE(apply_all, nullptr);
        apply_all->click();
        dialog.accept();
    });
    ASSERT_TRUE(run.result.has_value());
    const ShapeAppearanceSettings rounded = apply_shape_appearance_edits(w.context.layer_settings[1], *run.result);
    EXPECT_EQ(rounded.live_shape->corner_radii, (std::array<double, 4>{6, 6, 6, 6}));
    // Radii and fill are passed on, but not the position: the second rectangle still starts at
    // 150.
    EXPECT_DOUBLE_EQ(rounded.live_shape->left, 150.0);
    EXPECT_EQ(rounded.fill.color, (RgbColor{9, 99, 199}));
    const ShapeAppearanceSettings ellipse = apply_shape_appearance_edits(w.context.layer_settings[2], *run.result);
    // The radii do not turn the ellipse into a rectangle, and its box is kept, while the fill
    // reaches it like the others.
    EXPECT_EQ(ellipse.live_shape->kind, LiveShapeKind::ellipse);
    EXPECT_DOUBLE_EQ(ellipse.live_shape->bottom, 190.0);
    EXPECT_EQ(ellipse.fill.color, (RgbColor{9, 99, 199}));
}

}  // namespace
}  // namespace velmor::ui
