// The shape options bar on the real window following the selected shapes:
// fill, stroke, dashes and radius shown with their mixed marks, swatches that
// show the real paint, the polygon fields editing a picked live polygon, the
// Shape Appearance button, the mode combo and point count chip, and pixel
// shapes painted with the bar's fill and stroke.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "shape_appearance_driving.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/pattern_library.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_live_shape_options.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_shape_size_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"

namespace velmor::ui {
namespace {

using appearance_test::add_square_shape_layer;
using appearance_test::make_red_blue_gradient;
using appearance_test::settle;
using appearance_test::solid;
using appearance_test::type_into;
using test::WindowHarness;

// Doubles as the index of the pixels entry in vectorModeCombo and as the value for
// set_vector_tool_mode, so the two numberings have to stay the same.
constexpr int kPixels = 2;

// The members not set here keep their defaults; a caller that needs a side count or corner radii
// fills them in afterwards.
LiveShapeParams box_shape(LiveShapeKind kind, double left, double top, double right, double bottom) {
    LiveShapeParams p;
    p.kind = kind;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    return p;
}

// The mixed state is read from the accessible description, so text put there for another purpose
// on one of these widgets would count as a mixed mark.
bool mixed(const QWidget* widget) { return !widget->accessibleDescription().isEmpty(); }

// The icon is rendered at the button's own icon size, so the point is in icon pixels and has to
// lie inside iconSize().
QRgb icon_pixel(const QToolButton* button, QPoint at) {
    return button->icon().pixmap(button->iconSize()).toImage().pixel(at);
}

// Each test gets a real window with one blank 400 × 300 document. The members are initialised in
// the order they are declared and each reference is taken from one above it, so the harness has to
// stay first. Shapes are made through the window's commit path or put in directly as layers,
// selected through the canvas or the layer list, and then read back from the bar, the document and
// the undo history.
struct ShapeBarWindow : ::testing::Test {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(400, 300);
    CanvasWidget& canvas = *session.canvas;

    // Mode 0 draws shape layers, which draw() relies on when its callers read vector_shape(). At
    // zoom 1 a distance in the document is the same distance in widget pixels, so a drag covers as
    // many pixels as its coordinates say.
    ShapeBarWindow() {
        window.set_vector_tool_mode(0);
        canvas.set_vector_tool_mode(0);
        canvas.set_zoom(1);
        canvas.center_document_in_view();
    }

    // A missing widget is recorded as a failure and null is returned. ASSERT_NE can't be used
    // here, because it returns without a value and this function has to return one.
    template <typename Widget>
    Widget* field(const char* name) {
        auto* found = window.findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    VectorPaintOptions& paint() { return *vector_paint_options_of(*options_bar_of(window)); }

    // The Rect tool is activated whatever kind of shape is asked for; the kind comes from the
    // parameters. The id is that of the active layer, so this depends on the commit leaving the
    // new layer active.
    std::uint64_t draw(const LiveShapeParams& params) {
        window.activate_tool(CanvasTool::Rect);
        commit_live_shape(window, params);
        return *session.document.active_layer_id();
    }
    // Takes document coordinates and converts them with the canvas's current view. sendEvent
    // delivers at once, so the canvas has handled the event when this returns.
    void send(QEvent::Type type, QPointF document_point, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local = canvas.widget_position_f(document_point);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // The moves carry no changed button but report the left one as held, as a real drag does. The
    // stop at the midpoint gives the canvas two moves: from (40, 40) to (340, 240) it passes (190,
    // 140).
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // The tool has to be active before the click, since it decides what the click does. The point
    // should lie on the shape that is wanted.
    void pick(QPointF at) {
        window.activate_tool(CanvasTool::PathSelect);
        click(at);
    }
    // The first id becomes the active layer, whose values the bar shows when the shapes differ, so
    // the order of the ids matters. The list must not be empty, because front() is called on it.
    void select(const std::vector<std::uint64_t>& ids) {
        window.activate_tool(CanvasTool::PathSelect);
        window.select_layers_in_layer_list(ids, ids.front(), false);
    }
    std::uint64_t add_pixel_layer() {
        const std::uint64_t id =
            session.document.add_pixel_layer("Paint", PixelBuffer(400, 300, PixelFormat::rgba8()))->id();
        // The layer was added straight to the document, so the window's list has to be rebuilt
        // before the layer can be selected in it.
        window.refresh_layer_list();
        return id;
    }
    // A 4 × 4 tile of four colours in the document's own patterns.
    PatternResource add_document_pattern() {
        PatternResource pattern;
        pattern.id = "bar-sync-tile";
        pattern.name = "Tile";
        pattern.pixels = PixelBuffer(4, 4, PixelFormat::rgba8());
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                std::uint8_t* p = pattern.pixels.pixel(x, y);
                // Red changes between columns 1 and 2 and green between rows 1 and 2, which gives
                // the quarters (250, 240, 60), (20, 240, 60), (250, 30, 60) and (20, 30, 60). None
                // of them is a grey, so the tile can't be confused with a flat grey swatch.
                p[0] = x < 2 ? 250 : 20;
                p[1] = y < 2 ? 240 : 30;
                p[2] = 60;
                p[3] = 255;
            }
        }
        session.document.metadata().pattern_store.adopt(pattern);
        return pattern;
    }
    // Moves the selection to a layer without a shape, which is how the tests reach the state where
    // no shape is selected.
    void select_pixel_layer() {
        const std::uint64_t id = add_pixel_layer();
        window.select_layers_in_layer_list({id}, id, false);
    }
    // Tests compare this with a count taken just before the edit, so the steps made while setting
    // up don't matter.
    [[nodiscard]] std::size_t steps() const { return session.history.undo_states.size(); }
    // Looks the layer up again on each call, so it shows the state after an edit or an undo. The
    // id must belong to a shape layer with at least one live shape; the first one is returned.
    [[nodiscard]] const LiveShapeParams& live(std::uint64_t id) {
        return session.document.find_layer(id)->vector_shape()->live_shapes.front();
    }
};

// ---- The polygon fields.

TEST_F(ShapeBarWindow, SideCountsOnAPickedPolygonAreOneEditShapeStepThatUndoRestores) {
    LiveShapeParams polygon = box_shape(LiveShapeKind::polygon, 100, 60, 260, 220);
    polygon.polygon_sides = 5;
    const std::uint64_t id = draw(polygon);
    // A copy, not a reference, so the later edits can't change what the undone path is compared
    // with.
    const VectorPath before = session.document.find_layer(id)->vector_shape()->path;
    pick({180, 140});
    auto* sides = field<QSpinBox>("polygonSidesSpin");
    ASSERT_EQ(sides->value(), 5);
    const std::size_t start = steps();
    // Three changes in quick succession, 6, 7 and 8, have to merge into one history step that ends
    // at 8.
    for (const int value : {6, 7, 8}) {
        sides->setValue(value);
    }
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Edit shape"));
    EXPECT_EQ(live(id).polygon_sides, 8);
    // With no star inset the outline has one anchor for each side, so eight sides give eight
    // anchors.
    EXPECT_EQ(session.document.find_layer(id)->vector_shape()->path.subpaths.front().anchors.size(), 8u);
    // The Properties panel follows the bar.
    EXPECT_EQ(field<QSpinBox>("propertiesPolygonSidesSpin")->value(), 8);
    // Another field starts a step of its own.
    field<QSpinBox>("polygonStarInsetSpin")->setValue(30);
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(live(id).star_inset, 30);
    EXPECT_EQ(live(id).polygon_sides, 8);

    // The first undo takes the inset from 30 back to 0, the second takes the sides from 8 straight
    // back to 5 without stopping at 7 or 6.
    window.undo();
    window.undo();
    EXPECT_EQ(live(id).polygon_sides, 5);
    EXPECT_EQ(live(id).star_inset, 0);
    EXPECT_EQ(session.document.find_layer(id)->vector_shape()->path, before);
}

TEST_F(ShapeBarWindow, AScrubOfTheSidesFieldIsOneStepHoweverLongItLasts) {
    LiveShapeParams polygon = box_shape(LiveShapeKind::polygon, 100, 60, 260, 220);
    polygon.polygon_sides = 5;
    const std::uint64_t id = draw(polygon);
    pick({180, 140});
    auto* sides = field<QSpinBox>("polygonSidesSpin");
    // The spin box's inner line edit is the widget that gets the mouse, so the scrub is sent there
    // and not to the spin box.
    auto* edit = sides->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const std::size_t start = steps();
    const QPoint from(3, edit->height() / 2);
    // The event is built by hand so that it reports the left button as held during the move.
    const auto move_to = [edit](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, edit->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &move);
    };
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, from);
    move_to(from + QPoint(10, 0));
    // Kept to prove that the second move goes on from here: the count must rise above 5 now and
    // above this value after the pause.
    const int first = live(id).polygon_sides;
    ASSERT_GT(first, 5);
    // A pause longer than a typing run: the scrub still holds the step open.
    QTest::qWait(300);
    move_to(from + QPoint(20, 0));
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, from + QPoint(20, 0));
    EXPECT_GT(live(id).polygon_sides, first);
    EXPECT_EQ(live(id).polygon_sides, sides->value());
    EXPECT_EQ(steps(), start + 1);
    // One undo takes back both halves of the scrub, before and after the pause.
    window.undo();
    EXPECT_EQ(live(id).polygon_sides, 5);
}

TEST_F(ShapeBarWindow, WithoutAPickedPolygonTheFieldsOnlySetTheNextShape) {
    struct Case {
        const char* name;
        bool rectangle;  // a picked rectangle, else no shape at all
    };
    // Both cases run in the same window, so the second starts with the shapes and bar settings the
    // first one left.
    for (const Case c : {Case{"rectangle", true}, Case{"nothing", false}}) {
        SCOPED_TRACE(c.name);
        const std::uint64_t rect = draw(box_shape(LiveShapeKind::rectangle, 20, 20, 120, 100));
        const VectorShapeContent before = *session.document.find_layer(rect)->vector_shape();
        // Compares the geometry and the live parameters; the paint is left out, because the
        // polygon fields have no part in it.
        const auto same = [](const VectorShapeContent& a, const VectorShapeContent& b) {
            return a.path == b.path && a.live_shapes == b.live_shapes;
        };
        if (c.rectangle) {
            pick({70, 60});
        } else {
            window.activate_tool(CanvasTool::Polygon);
            select_pixel_layer();
        }
        const std::size_t start = steps();
        field<QSpinBox>("polygonSidesSpin")->setValue(9);
        field<QSpinBox>("polygonStarInsetSpin")->setValue(25);
        // The values must reach the canvas, where the next polygon takes them from, without adding
        // a history step or touching the rectangle.
        EXPECT_EQ(steps(), start);
        EXPECT_EQ(canvas.polygon_sides(), 9);
        EXPECT_EQ(canvas.polygon_star_inset(), 25);
        EXPECT_TRUE(same(*session.document.find_layer(rect)->vector_shape(), before));
        // Puts the fields back, so that 9 and 25 are real changes again in the next case and not
        // values already shown.
        field<QSpinBox>("polygonSidesSpin")->setValue(5);
        field<QSpinBox>("polygonStarInsetSpin")->setValue(0);
    }
}

TEST_F(ShapeBarWindow, ATypedRadiusKeepsItsDigitsWhileAppliedAndShowsThePolygonsLimitAfterwards) {
    LiveShapeParams polygon = box_shape(LiveShapeKind::polygon, 100, 60, 200, 160);
    polygon.polygon_sides = 6;
    const std::uint64_t id = draw(polygon);
    pick({150, 110});
    auto* radius = field<QSpinBox>("polygonCornerRadiusSpin");
    const double limit = live_polygon_edit_corner_radius_limit(live(id));
    // The typed 300 has to be over the limit, or the test would show nothing about how the shape's
    // radius is held back.
    ASSERT_LT(limit, 300.0);
    radius->setFocus();
    // With the old text selected the first key replaces it, so the field goes through 3, 30 and
    // 300.
    radius->selectAll();
    // Each digit is applied as it comes; the field is not rewritten under the typing.
    QTest::keyClicks(radius, QStringLiteral("300"));
    EXPECT_EQ(radius->value(), 300);
    // While the typing lasts the two differ: the field shows 300 and the shape holds its limit.
    EXPECT_NEAR(live(id).corner_radius, limit, 1e-9);
    QTest::keyClick(radius, Qt::Key_Return);
    settle();
    // Return ends the typing, and only then is the field rewritten, with the radius the polygon
    // really uses rounded to a whole number.
    EXPECT_EQ(radius->value(), static_cast<int>(std::lround(live_polygon_used_corner_radius(live(id)))));

    // The star inset typed in its field stays as typed, and the side count is left alone.
    type_into(field<QSpinBox>("polygonStarInsetSpin"), QStringLiteral("40"));
    EXPECT_EQ(field<QSpinBox>("polygonStarInsetSpin")->value(), 40);
    EXPECT_EQ(field<QSpinBox>("polygonSidesSpin")->value(), 6);
    EXPECT_EQ(live(id).star_inset, 40);
    EXPECT_EQ(live(id).polygon_sides, 6);
}

// ---- The selection's appearance in the bar.

TEST_F(ShapeBarWindow, TheStrokeWidthOfASelectedShapeIsShownWithinTheFieldsRange) {
    struct Case {
        double width;
        double shown;
    };
    // One width lies under the field's range, one over it and one inside: 0.05 is shown as 0.1,
    // 5000 as 1000, and 7.5 stays as it is. The bar's settings have to hold the same number as the
    // field.
    for (const Case c : {Case{0.05, 0.1}, Case{5000.0, 1000.0}, Case{7.5, 7.5}}) {
        const std::uint64_t id = add_square_shape_layer(window, 20, 60, {0, 0, 0}, c.width);
        select({id});
        EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>("vectorStrokeWidthSpin")->value(), c.shown) << c.width;
        EXPECT_DOUBLE_EQ(paint().settings().stroke_width, c.shown);
    }
}

TEST_F(ShapeBarWindow, DifferentFillsShowTheActiveLayersAndMarkTheSwatchMixed) {
    // The three squares share their stroke and differ in fill alone, so a mark on the stroke
    // swatch would be wrong. The third repeats the first one's red to show that equal paint on
    // separate layers isn't mixed.
    const std::uint64_t red = add_square_shape_layer(window, 20, 60, {255, 0, 0}, 2, {0, 0, 0});
    const std::uint64_t blue = add_square_shape_layer(window, 120, 60, {0, 0, 255}, 2, {0, 0, 0});
    const std::uint64_t red_too = add_square_shape_layer(window, 220, 60, {255, 0, 0}, 2, {0, 0, 0});
    auto* fill = field<QToolButton>("vectorFillSwatchButton");
    auto* stroke = field<QToolButton>("vectorStrokeSwatchButton");
    const QPoint middle(fill->iconSize().width() / 2, fill->iconSize().height() / 2);

    select({red, blue});
    EXPECT_EQ(paint().settings().fill, solid({255, 0, 0}));
    EXPECT_EQ(icon_pixel(fill, middle), qRgb(255, 0, 0));
    EXPECT_TRUE(mixed(fill));
    EXPECT_FALSE(mixed(stroke));

    // The same two layers in the other order: the mark stays, but the swatch turns blue because
    // the blue layer is now the active one.
    select({blue, red});
    EXPECT_EQ(icon_pixel(fill, middle), qRgb(0, 0, 255));
    EXPECT_TRUE(mixed(fill));

    select({red, red_too});
    EXPECT_FALSE(mixed(fill));
}

TEST_F(ShapeBarWindow, CornerRadiiThatDifferMarkTheRadiusMixedAndNoShapeClearsEveryMark) {
    const auto rounded = [this](double x, std::array<double, 4> radii) {
        LiveShapeParams rect = box_shape(LiveShapeKind::rounded_rectangle, x, 20, x + 80, 100);
        rect.corner_radii = radii;
        return draw(rect);
    };
    const std::uint64_t even = rounded(20, {4, 4, 4, 4});
    const std::uint64_t uneven = rounded(120, {4, 4, 8, 8});
    const std::uint64_t blue = add_square_shape_layer(window, 220, 60, {0, 0, 255}, 0.5);
    auto* radius = field<QSpinBox>("shapeCornerRadiusSpin");

    select({even});
    EXPECT_EQ(radius->value(), 4);
    EXPECT_FALSE(mixed(radius));
    select({even, uneven});
    EXPECT_EQ(radius->value(), 4);
    EXPECT_TRUE(mixed(radius));
    // One shape is enough to be mixed here, since its own corners, 4, 4, 8 and 8, don't agree.
    select({uneven});
    EXPECT_TRUE(mixed(radius));

    // The rounded rectangle was drawn with the bar's paint, and the blue square differs from it in
    // both fill and stroke width.
    select({even, blue});
    for (const char* name : {"vectorFillSwatchButton", "vectorStrokeWidthSpin"}) {
        EXPECT_TRUE(mixed(field<QWidget>(name))) << name;
    }
    select_pixel_layer();
    for (const char* name : {"vectorFillSwatchButton", "vectorStrokeSwatchButton", "vectorStrokeWidthSpin",
                             "vectorStrokeDashCombo", "shapeCornerRadiusSpin"}) {
        EXPECT_FALSE(mixed(field<QWidget>(name))) << name;
    }
    // With no shape to follow, the field goes back to the radius the canvas keeps for the next
    // shape.
    EXPECT_EQ(radius->value(), canvas.shape_corner_radius());
}

TEST_F(ShapeBarWindow, GradientAndPatternSwatchesShowThePaintNotAStandIn) {
    const std::uint64_t id = add_square_shape_layer(window, 20, 60, {0, 0, 0}, 2);
    // The content is copied, changed and set as a whole. This happens before select(), so the bar
    // reads the new paint when the layer is selected.
    VectorShapeContent content = *session.document.find_layer(id)->vector_shape();
    make_red_blue_gradient(content.fill);
    // At angle 0 the gradient runs from left to right, which is why the swatch is sampled near its
    // left and right sides.
    content.fill.gradient.angle_degrees = 0.0f;
    const std::optional<PatternResource> pattern = add_document_pattern();
    content.stroke.paint.kind = VectorFillKind::pattern;
    content.stroke.paint.pattern_id = pattern->id;
    session.document.find_layer(id)->set_vector_shape(content);
    select({id});

    auto* fill = field<QToolButton>("vectorFillSwatchButton");
    const QSize size = fill->iconSize();
    // Both samples lie three pixels in from their side, to keep clear of the swatch's edge.
    const QRgb left = icon_pixel(fill, {3, size.height() / 2});
    const QRgb right = icon_pixel(fill, {size.width() - 4, size.height() / 2});
    EXPECT_GT(qRed(left), 200);
    EXPECT_LT(qBlue(left), 60);
    EXPECT_GT(qBlue(right), 200);
    EXPECT_LT(qRed(right), 60);

    // The stroke swatch is the pattern's thumbnail, not a flat grey.
    auto* stroke = field<QToolButton>("vectorStrokeSwatchButton");
    const QImage thumbnail = pattern_thumbnail_image(pattern->pixels, stroke->iconSize().width());
    const QImage shown = stroke->icon().pixmap(stroke->iconSize()).toImage();
    bool any_match = false;
    for (int x = 3; x < stroke->iconSize().width() - 3 && !any_match; ++x) {
        // A column counts when it equals the thumbnail and isn't the flat grey. One such column on
        // row 5 is enough, so the swatch may draw its edge differently from the thumbnail.
        any_match = shown.pixel(x, 5) == thumbnail.pixel(x, 5) && shown.pixel(x, 5) != qRgb(190, 190, 190);
    }
    EXPECT_TRUE(any_match);
}

// ---- Tools, modes and the Shape Appearance button.

TEST_F(ShapeBarWindow, TheShapeAppearanceButtonWorksWhileShapesAreSelectedWithAToolThatEditsThem) {
    const std::uint64_t id = add_square_shape_layer(window, 20, 60, {0, 0, 0}, 2);
    auto* button = field<QToolButton>("vectorAppearanceButton");
    struct Case {
        CanvasTool tool;
        int mode;
        bool enabled;
    };
    // The two selection tools edit shapes in whatever mode is set, as DirectSelect with pixels
    // shows. The drawing tools do so in mode 0, so Rect is on in mode 0 and off in mode 1.
    const Case cases[] = {{CanvasTool::PathSelect, 0, true}, {CanvasTool::DirectSelect, kPixels, true},
                          {CanvasTool::Rect, 0, true},       {CanvasTool::Rect, 1, false},
                          {CanvasTool::Pen, 0, true},        {CanvasTool::Ellipse, kPixels, false}};
    // The layer stays selected through the loop, so the tool and the mode are all that changes the
    // button.
    window.select_layers_in_layer_list({id}, id, false);
    for (const Case c : cases) {
        window.set_vector_tool_mode(c.mode);
        window.activate_tool(c.tool);
        refresh_options_bar(window);
        EXPECT_EQ(button->isEnabled(), c.enabled) << static_cast<int>(c.tool) << " mode " << c.mode;
    }
    window.set_vector_tool_mode(0);
    window.activate_tool(CanvasTool::PathSelect);
    // The tool and mode are ones that enable the button, so here the missing shape is what turns
    // it off.
    select_pixel_layer();
    refresh_options_bar(window);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ShapeBarWindow, ThePenInPixelsModeShowsPathWithPixelsDisabled) {
    window.activate_tool(CanvasTool::Rect);
    auto* mode = field<QComboBox>("vectorModeCombo");
    mode->setCurrentIndex(kPixels);
    ASSERT_EQ(window.vector_tool_mode(), kPixels);
    window.activate_tool(CanvasTool::Pen);
    settle();
    // The combo shows index 1 for the pen, but the pixels choice isn't lost: going back to Rect
    // shows it again without anyone choosing it.
    EXPECT_EQ(mode->currentIndex(), 1);
    const auto* items = qobject_cast<QStandardItemModel*>(mode->model());
    EXPECT_FALSE(items->item(2)->isEnabled());
    window.activate_tool(CanvasTool::Rect);
    settle();
    EXPECT_EQ(mode->currentIndex(), kPixels);
    EXPECT_TRUE(items->item(2)->isEnabled());
}

TEST_F(ShapeBarWindow, ThePointCountChipShowsTwoOrMoreSelectedAnchors) {
    const std::uint64_t id = add_square_shape_layer(window, 100, 100, {0, 0, 0}, 2);
    window.select_layers_in_layer_list({id}, id, false);
    window.activate_tool(CanvasTool::DirectSelect);
    auto* chip = field<QLabel>("pathPointCountChip");
    // The square's corners: (100, 4), (200, 4), (200, 104), (100, 104).
    click({100, 4});
    ASSERT_EQ(canvas.path_edit_selected_anchor_count(), 1);
    // isHidden() reads the chip's own state and not that of its parents, so the check doesn't
    // depend on whether the bar is on screen.
    EXPECT_TRUE(chip->isHidden());
    // Shift adds to the selection, so the two clicks bring the count from one to three.
    click({200, 4}, Qt::ShiftModifier);
    click({200, 104}, Qt::ShiftModifier);
    ASSERT_EQ(canvas.path_edit_selected_anchor_count(), 3);
    EXPECT_FALSE(chip->isHidden());
    EXPECT_EQ(chip->text(), QStringLiteral("3 points selected"));
}

// ---- Pixel shapes and the bar state.

TEST_F(ShapeBarWindow, ARectangleInPixelsModePaintsTheBarsGradientAndDashedStroke) {
    window.activate_tool(CanvasTool::Rect);
    field<QComboBox>("vectorModeCombo")->setCurrentIndex(kPixels);
    const std::uint64_t target = add_pixel_layer();
    window.select_layers_in_layer_list({target}, target, false);
    // Black is none of the colours expected below, so a shape painted with the primary colour
    // instead of the bar's paint would fail the checks.
    canvas.set_primary_color(QColor(0, 0, 0));
    paint().edit_settings([](VectorPaintSettings& s) {
        make_red_blue_gradient(s.fill);
        s.fill.gradient.angle_degrees = 0.0f;
        s.stroke_paint = solid({0, 200, 0});
    });
    type_into(field<QDoubleSpinBox>("vectorStrokeWidthSpin"), QStringLiteral("4"));
    auto* dashes = field<QComboBox>("vectorStrokeDashCombo");
    // The entry is found by its preset value, so the order of the combo's items doesn't matter.
    const int dashed = dashes->findData(static_cast<int>(StrokeDashPreset::dashed));
    ASSERT_GE(dashed, 0);
    dashes->setCurrentIndex(dashed);
    ASSERT_TRUE(canvas.shape_pixel_style().stroke);

    drag({40, 40}, {340, 240});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    // The drag leaves the shape pending; Return is what paints it into the layer.
    QTest::keyClick(&canvas, Qt::Key_Return);
    ASSERT_FALSE(canvas.has_pending_pixel_shape());
    const Layer& layer = *session.document.find_layer(target);
    const auto at = [&layer](int x, int y) {
        const Rect bounds = layer.bounds();
        // The buffer starts at the layer's top left corner, so its origin is subtracted. In a
        // layer that starts at (40, 40), document point (60, 140) is read at (20, 100).
        const std::uint8_t* p = layer.pixels().pixel(x - bounds.x, y - bounds.y);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The fill runs from red on the left to blue on the right.
    const std::array<int, 4> left = at(60, 140);
    // The rectangle runs from x = 40 to 340, so 60 and 320 lie 20 of 300 pixels in from its sides,
    // about 7 percent. Each is close to its end colour there, yet well clear of the stroke.
    const std::array<int, 4> right = at(320, 140);
    EXPECT_GT(left[0], 180);
    EXPECT_LT(left[2], 80);
    EXPECT_GT(right[2], 180);
    EXPECT_LT(right[0], 80);
    // Along the top edge, inside it, the green dashes alternate with the fill between them.
    int green = 0;
    int gaps = 0;
    for (int x = 50; x < 330; ++x) {
        const std::array<int, 4> p = at(x, 42);
        // Row 42 is two pixels below the top edge at 40. Of the 280 columns, those with strong
        // green are dashes and opaque ones with little green are fill. Blended pixels at the ends
        // of a dash may count as neither, so the totals are lower bounds.
        if (p[1] > 150 && p[0] < 60 && p[2] < 60) {
            ++green;
        } else if (p[3] == 255 && p[1] < 60) {
            ++gaps;
        }
    }
    EXPECT_GT(green, 80);
    EXPECT_GT(gaps, 40);
}

TEST_F(ShapeBarWindow, ThePixelStylesPatternsAreGatheredOnceForTheirNames) {
    window.activate_tool(CanvasTool::Rect);
    field<QComboBox>("vectorModeCombo")->setCurrentIndex(kPixels);
    const std::string pattern_id = add_document_pattern().id;
    paint().edit_settings([&pattern_id](VectorPaintSettings& s) {
        s.fill.kind = VectorFillKind::pattern;
        s.fill.pattern_id = pattern_id;
    });
    // Holding a reference keeps this store alive, so a new one can't get the same address and pass
    // the comparison below by chance.
    const std::shared_ptr<const PatternStore> store = canvas.shape_pixel_style().pattern_store;
    ASSERT_NE(store, nullptr);
    ASSERT_NE(store->find(pattern_id), nullptr);
    // Changes that leave the names alone keep the very store.
    type_into(field<QDoubleSpinBox>("vectorStrokeWidthSpin"), QStringLiteral("6"));
    window.refresh_layer_controls();
    EXPECT_EQ(canvas.shape_pixel_style().pattern_store, store);
    EXPECT_DOUBLE_EQ(canvas.shape_pixel_style().stroke_style->width, 6.0);
    paint().edit_settings([](VectorPaintSettings& s) { s.fill = solid({10, 20, 30}); });
    // Once no paint names a pattern the style carries no store at all.
    EXPECT_EQ(canvas.shape_pixel_style().pattern_store, nullptr);
    EXPECT_EQ(canvas.shape_pixel_style().fill_paint, solid({10, 20, 30}));
}

TEST_F(ShapeBarWindow, TheSizeFieldsFollowAPendingPixelShapeExceptForThePolygonTool) {
    const std::uint64_t target = add_pixel_layer();
    window.select_layers_in_layer_list({target}, target, false);
    window.activate_tool(CanvasTool::Rect);
    field<QComboBox>("vectorModeCombo")->setCurrentIndex(kPixels);
    auto* width = field<QSpinBox>("shapeFixedWidthSpin");
    auto* height = field<QSpinBox>("shapeFixedHeightSpin");
    settle();
    // In pixels mode the size fields stay hidden until there is a pending shape to measure.
    EXPECT_FALSE(width->isVisible());

    drag({40, 40}, {160, 90});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    settle();
    EXPECT_TRUE(width->isVisible());
    EXPECT_EQ(width->value(), static_cast<int>(std::lround(canvas.pending_pixel_shape_box()->width())));
    EXPECT_EQ(height->value(), static_cast<int>(std::lround(canvas.pending_pixel_shape_box()->height())));
    QTest::keyClick(&canvas, Qt::Key_Return);
    settle();
    EXPECT_FALSE(width->isVisible());

    // The mode is still pixels, so this drag leaves a pending shape as well; the tool is the only
    // reason the fields stay hidden.
    window.activate_tool(CanvasTool::Polygon);
    drag({200, 150}, {260, 200});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    settle();
    EXPECT_FALSE(width->isVisible());
}

TEST_F(ShapeBarWindow, AFocusedStrokeWidthFieldKeepsTheStrokeControlsUntilItIsLeft) {
    window.activate_tool(CanvasTool::Rect);
    auto* width = field<QDoubleSpinBox>("vectorStrokeWidthSpin");
    auto* dashes = field<QComboBox>("vectorStrokeDashCombo");
    type_into(width, QStringLiteral("3"));
    ASSERT_TRUE(paint().settings().stroke_enabled);
    ASSERT_TRUE(dashes->isVisible());
    // Typing 0 turns the stroke off, but the person is still in the field.
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("0"));
    settle();
    // The stroke is off in the settings and in the canvas style, while bar_stroke_on stays true
    // and holds the dash combo in place. The bar's layout and the paint are therefore two separate
    // states until the focus leaves the field.
    ASSERT_FALSE(paint().settings().stroke_enabled);
    EXPECT_TRUE(width->hasFocus());
    EXPECT_TRUE(dashes->isVisible());
    EXPECT_TRUE(shape_pixel_options_of(window).bar_stroke_on);
    EXPECT_FALSE(canvas.shape_pixel_style().stroke);
    canvas.setFocus();
    settle();
    EXPECT_FALSE(dashes->isVisible());
    EXPECT_FALSE(shape_pixel_options_of(window).bar_stroke_on);
}

TEST_F(ShapeBarWindow, ThePixelStyleReachesTheCanvasOncePerChange) {
    window.activate_tool(CanvasTool::Rect);
    field<QComboBox>("vectorModeCombo")->setCurrentIndex(kPixels);
    paint().edit_settings([](VectorPaintSettings& s) { s.fill = solid({200, 10, 10}); });
    settle();
    ASSERT_EQ(canvas.shape_pixel_style().fill_paint, solid({200, 10, 10}));
    // A style set behind the window's back stays while nothing in the bar changes:
    // the window does not send the same style again.
    ShapePixelStyle foreign = canvas.shape_pixel_style();
    foreign.fill_paint = solid({1, 2, 3});
    canvas.set_shape_pixel_style(foreign);
    // Two rounds, so that a resend put off until the event loop runs in the first is caught as
    // well.
    for (int turn = 0; turn < 2; ++turn) {
        update_vector_swatch_icons(window);
        window.refresh_layer_controls();
        refresh_options_bar(window);
        settle();
    }
    EXPECT_EQ(canvas.shape_pixel_style().fill_paint, solid({1, 2, 3}));
    // A change in the bar sends the new style.
    paint().edit_settings([](VectorPaintSettings& s) { s.fill = solid({10, 200, 10}); });
    EXPECT_EQ(canvas.shape_pixel_style().fill_paint, solid({10, 200, 10}));
}

// Counts the bar's queued calls: each queued relayout is one.
struct QueuedCallCounter : QObject {
    int calls = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) {
            ++calls;
        }
        return false;
    }
};

TEST_F(ShapeBarWindow, ManyChangesInOneTurnQueueOneRelayout) {
    window.activate_tool(CanvasTool::Rect);
    // Runs the calls that the tool change queued, so they aren't counted below.
    settle();
    OptionsBar& bar = *options_bar_of(window);
    QueuedCallCounter counter;
    bar.installEventFilter(&counter);
    for (int i = 0; i < 6; ++i) {
        paint().edit_settings([i](VectorPaintSettings& s) {
            // The state flips on nearly every turn, so each pass gives the bar a reason to lay
            // itself out again. The last, i = 5, is odd, which gives the solid fill, and 5 % 3 is
            // 2, which leaves the stroke on.
            s.fill = i % 2 == 0 ? VectorFill{} : solid({0, 0, 200});
            s.stroke_enabled = i % 3 != 0;
        });
        sync_vector_shape_size_spins(window);
    }
    // The event loop hasn't run since the changes began, so the relayout must still be waiting.
    EXPECT_TRUE(bar.refresh_queued());
    settle();
    bar.removeEventFilter(&counter);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_FALSE(bar.refresh_queued());
    // The bar was laid out for the last state: fill on, stroke on.
    EXPECT_TRUE(field<QComboBox>("vectorStrokeDashCombo")->isVisible());
}

}  // namespace
}  // namespace velmor::ui
