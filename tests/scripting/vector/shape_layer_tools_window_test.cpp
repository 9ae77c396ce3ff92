// Shape tool drags and pen paths on the real main window: new shape layers
// with the options bar's fill and stroke, additions to the active shape
// layer by the combine choice and by Shift at the press, the work path and
// the targeted path in Path mode, the vector mask as edit target, the edit
// lock, and shape layers that survive a PSD file that psd-tools reads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/builtin_pattern_presets.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "scripting/script_engine_host.h"
#include "formats/psd/psd_external_tools.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

// Both handles lie on the anchor itself, so the segments between such points are straight.
PathAnchor corner(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// The corners run from top left to top right, bottom right and bottom left, so square(20, 20, 40,
// 0) covers 20 to 60 on both axes. The combine operation keeps its default; the caller picks the
// group number.
PathSubpath square(double x, double y, double side, std::int32_t group) {
    PathSubpath subpath;
    subpath.anchors = {corner(x, y), corner(x + side, y), corner(x + side, y + side), corner(x, y + side)};
    subpath.shape_group = group;
    return subpath;
}

// session and canvas are set together in open() and must belong to the same document: the mouse
// helpers send to canvas while the checks read session. Documents added straight through the
// harness leave both pointers where they were.
struct ShapeLayerTools : testing::Test {
    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;

    ShapeLayerTools() { open(Document(200, 150, PixelFormat::rgba8())); }

    void open(Document document) {
        session = &harness.add_document(std::move(document));
        canvas = harness.window().active_canvas();
        // At zoom 2 a document pixel covers two widget pixels each way, which at() counts on when
        // it adds its offset. Centring brings the drag positions into view.
        canvas->set_zoom(2);
        canvas->center_document_in_view();
        canvas->setFocus();
    }

    [[nodiscard]] Document& document() { return session->document; }
    [[nodiscard]] std::size_t undo_steps() const { return session->history.undo_states.size(); }
    [[nodiscard]] QString last_label() const { return session->history.current_label; }
    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }

    template <typename Widget>
    Widget* control(const char* name) {
        // A missing widget records a failure and still returns null, since an ASSERT cannot be
        // used in a function that returns a value.
        auto* widget = harness.window().findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // In vectorCombineCombo the tests use index 0 for a new layer, 1 for add and 2 for subtract;
    // in vectorModeCombo index 1 draws paths.
    void choose(const char* combo, int index) { control<QComboBox>(combo)->setCurrentIndex(index); }
    void tool(CanvasTool tool) { harness.window().activate_tool(tool); }

    // The position is rounded to a whole document pixel first. The extra widget pixel then moves
    // the pointer off that pixel's edge and into it, so converting back does not land on a
    // neighbour.
    [[nodiscard]] QPoint at(QPointF p) const { return canvas->widget_position(p.toPoint()) + QPoint(1, 1); }
    void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = at(p);
        QMouseEvent event(type, local, canvas->mapToGlobal(local), button, buttons, modifiers);
        // sendEvent() delivers at once; the event loop then runs what the handler queued, so the
        // checks after a drag see the finished result.
        QApplication::sendEvent(canvas, &event);
        QCoreApplication::processEvents();
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers press_modifiers = {}) {
        // The modifiers go with the press alone. The moves and the release carry none, so a Shift
        // drag has effect just when the tool remembers the state at the press.
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, press_modifiers);
        // A move names no changed button but reports the left one as held, as Qt does in a real
        // drag. The stop halfway, (35, 25) for a drag from (10, 10) to (60, 40), gives the tool a
        // step before the end point.
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, {});
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, {});
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, {});
    }
    void click(QPointF p) { QTest::mouseClick(canvas, Qt::LeftButton, {}, at(p)); }

    // Looks at the top level without entering groups and returns null for a missing name, which
    // the tests also use to prove that no layer was made.
    [[nodiscard]] Layer* layer_named(const std::string& name) {
        for (Layer& layer : document().layers()) {
            if (layer.name() == name) {
                return &layer;
            }
        }
        return nullptr;
    }
    // Needs an active layer: both the optional id and the found pointer are dereferenced.
    [[nodiscard]] Layer& active() { return *document().find_layer(*document().active_layer_id()); }

    // A shape layer on top, made active: squares of groups 0 and 4, each its own part.
    std::uint64_t add_two_part_shape() {
        Document& doc = document();
        Layer layer(doc.allocate_layer_id(), "Parts", PixelBuffer(0, 0, PixelFormat::rgb8()));
        VectorShapeContent content;
        content.path.subpaths = {square(20, 20, 40, 0), square(100, 20, 40, 4)};
        VectorShapePart first;
        // The group numbers 0 and 4 leave a gap on purpose for the checks: the next shape must get
        // 5, one above the highest, and not the free 1.
        first.groups = {0};
        VectorShapePart second;
        second.groups = {4};
        content.parts = {first, second};
        layer.set_vector_shape(std::move(content));
        layer.metadata()["velmor.vector.shape"] = "1";
        // The id is read before the layer is moved into the document.
        const std::uint64_t id = layer.id();
        doc.add_layer(std::move(layer));
        // The document was changed directly and not by a command, so the layer list and the canvas
        // have to be told.
        harness.window().refresh_layer_list();
        canvas->document_changed();
        return id;
    }

    // Runs the body with the in-process script host; its result as text.
    QString script(const QString& body) {
        QString result = test::run_window_script(harness.window(), body);
        // The flag is cleared after the run so that it does not carry over into the mouse input
        // that follows.
        harness.window().set_unattended_automation(false);
        return result;
    }

    // The layer of that name in the connector's state, found anywhere in it.
    [[nodiscard]] QJsonObject state_layer(const QString& name) {
        const QJsonObject state = harness.window().script_engine_host()->automation_state(false);
        // The function object captures itself by reference so that it can recurse through objects
        // and arrays, depth first. An empty object means "not found here" and lets the search go
        // on with the next member.
        std::function<QJsonObject(const QJsonValue&)> find = [&](const QJsonValue& value) -> QJsonObject {
            if (value.isObject()) {
                const QJsonObject object = value.toObject();
                // The name alone is not enough: an object without an "isShape" entry is passed
                // over even when its name matches, and its members are searched instead.
                if (object.value("name").toString() == name && object.contains("isShape")) {
                    return object;
                }
                for (const QJsonValue& member : object) {
                    if (QJsonObject found = find(member); !found.isEmpty()) {
                        return found;
                    }
                }
            } else if (value.isArray()) {
                for (const QJsonValue& member : value.toArray()) {
                    if (QJsonObject found = find(member); !found.isEmpty()) {
                        return found;
                    }
                }
            }
            return {};
        };
        return find(state);
    }
};

TEST_F(ShapeLayerTools, ARectangleDragMakesRectangleOne) {
    tool(CanvasTool::Rect);
    const std::size_t steps = undo_steps();
    drag({10, 10}, {60, 40});
    Layer* made = layer_named("Rectangle 1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(document().active_layer_id(), made->id());
    EXPECT_TRUE(layer_is_vector_shape(*made));
    EXPECT_EQ(made->metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "New shape layer");
    EXPECT_EQ(status(), "Created shape layer Rectangle 1.");
    const VectorShapeContent& content = *made->vector_shape();
    ASSERT_EQ(content.live_shapes.size(), 1u);
    EXPECT_EQ(content.live_shapes[0].kind, LiveShapeKind::rectangle);
    EXPECT_EQ(content.live_shapes[0].left, 10);
    EXPECT_EQ(content.live_shapes[0].right, 60);
    EXPECT_EQ(content.live_shapes[0].bottom, 40);
    EXPECT_EQ(content.live_shapes[0].resolution, 300);
    EXPECT_EQ(content.stroke.alignment, VectorStrokeAlignment::inside);
    EXPECT_EQ(content.fill.kind, VectorFillKind::solid);
    // The connector's state sees a shape layer with the box's bounds; the
    // fill is drawn inside it.
    const QJsonObject state = state_layer("Rectangle 1");
    EXPECT_TRUE(state.value("isShape").toBool()) << QJsonDocument(state).toJson().toStdString();
    // The size follows from the drag: 60 - 10 = 50 wide and 40 - 10 = 30 high.
    EXPECT_EQ(state.value("bounds").toObject().value("width").toInt(), 50);
    EXPECT_EQ(state.value("bounds").toObject().value("height").toInt(), 30);
    // The script samples the alpha of the pixel at column 20, row 10 of the layer: (10 * 50 + 20)
    // * 4 + 3 = 2083, with four bytes per pixel. The value 255 shows that the fill is opaque
    // there.
    EXPECT_EQ(script("var p = doc.activeLayer.getPixels(); var d = new Uint8Array(p.data); return p.x + ',' + p.y"
                     " + ' ' + p.width + 'x' + p.height + ' ' + d[(10 * p.width + 20) * 4 + 3];"),
              "10,10 50x30 255");

    // Beside Rectangle 1 and Rectangle 3 the next is Rectangle 2.
    document().add_layer(Layer(document().allocate_layer_id(), "Rectangle 3", LayerKind::pixel));
    // The numbers 1 and 3 are taken, so the lowest free number is used, not one past the highest.
    drag({20, 60}, {50, 90});
    EXPECT_NE(layer_named("Rectangle 2"), nullptr);
    harness.trigger("edit.undo");
    EXPECT_EQ(layer_named("Rectangle 2"), nullptr);
}

TEST_F(ShapeLayerTools, DegenerateDragsChangeNothingAndAOnePixelLineIsAccepted) {
    tool(CanvasTool::Rect);
    const std::size_t steps = undo_steps();
    // This rectangle has a height of 90 but no width, and the line after it starts and ends on one
    // point; neither may leave a layer or an undo step.
    drag({10, 10}, {10, 100});
    tool(CanvasTool::Line);
    drag({30, 30}, {30, 30});
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(document().layers().empty());
    // One pixel long and without height: a line needs length alone, whereas the rectangle above
    // was refused for one missing extent.
    drag({30, 30}, {31, 30});
    Layer* line = layer_named("Line 1");
    ASSERT_NE(line, nullptr);
    // A new line strokes on its centre.
    EXPECT_EQ(line->vector_shape()->stroke.alignment, VectorStrokeAlignment::center);
    EXPECT_EQ(line->vector_shape()->live_shapes.at(0).kind, LiveShapeKind::line);
}

TEST_F(ShapeLayerTools, CornerRadiusAndArrowheadsComeFromTheOptionsBar) {
    tool(CanvasTool::Rect);
    control<QSpinBox>("shapeCornerRadiusSpin")->setValue(12);
    drag({10, 10}, {80, 60});
    // Copied by value, because the next drag makes another layer active.
    const LiveShapeParams rounded = active().vector_shape()->live_shapes.at(0);
    EXPECT_EQ(active().name(), "Rectangle 1");
    // The radius changes the live shape's kind, but the layer is still named and numbered as a
    // rectangle.
    EXPECT_EQ(rounded.kind, LiveShapeKind::rounded_rectangle);
    EXPECT_EQ(rounded.corner_radii, (std::array<double, 4>{12, 12, 12, 12}));

    tool(CanvasTool::Line);
    control<QDoubleSpinBox>("vectorLineWeightSpin")->setValue(3);
    control<QPushButton>("lineArrowStartButton")->setChecked(true);
    control<QPushButton>("lineArrowEndButton")->setChecked(true);
    drag({20, 100}, {150, 100});
    const LiveShapeParams line = active().vector_shape()->live_shapes.at(0);
    EXPECT_EQ(active().name(), "Line 1");
    EXPECT_EQ(line.line_weight, 3);
    EXPECT_TRUE(line.arrow_start && line.arrow_end);
    // With a line weight of 3 the arrowheads measure 12 by 15, four and five times the weight.
    EXPECT_EQ(line.arrow_width, 12);
    EXPECT_EQ(line.arrow_length, 15);
    // The line's box covers its outline, arrowheads included.
    EXPECT_LE(line.top, 94);
    // An arrowhead 12 wide reaches 6 to each side of the line at y 100, so the box has to extend
    // at least from 94 to 106.
    EXPECT_GE(line.bottom, 106);
}

TEST_F(ShapeLayerTools, SubtractExtendsTheActiveShapeLayerInOneStep) {
    const std::uint64_t id = add_two_part_shape();
    tool(CanvasTool::Rect);
    choose("vectorCombineCombo", 2);
    const std::size_t steps = undo_steps();
    const std::size_t layers = document().layers().size();
    drag({30, 30}, {50, 50});
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Edit shape");
    EXPECT_EQ(document().layers().size(), layers);
    EXPECT_EQ(document().active_layer_id(), id);
    const Layer& layer = *document().find_layer(id);
    const VectorShapeContent& content = *layer.vector_shape();
    ASSERT_EQ(content.path.subpaths.size(), 3u);
    EXPECT_EQ(content.path.subpaths[2].shape_group, 5);
    EXPECT_EQ(content.path.subpaths[2].operation, PathCombineOp::subtract);
    // Subtracted geometry gets no part of its own. Its group is appended to both existing parts,
    // so that it cuts whatever either of them paints.
    for (const VectorShapePart& part : content.parts) {
        EXPECT_EQ(part.groups.back(), 5);
    }
    // The squares were built without live shapes, so the first entry belongs to the rectangle just
    // drawn.
    EXPECT_EQ(content.live_shapes.at(0).group, 5);
    EXPECT_EQ(layer.metadata().at("velmor.vector.block_dirty"), "1");
    // The subtracted square is a hole in the first one.
    const Rect bounds = layer.bounds();
    ASSERT_TRUE(bounds.contains(40, 40) && bounds.contains(25, 25));
    // The layer's pixels start at its bounds, so document positions are shifted by the bounds'
    // origin. (40, 40) lies in the cut from 30 to 50 and has alpha 0; (25, 25) lies in the first
    // square but outside the cut and stays opaque.
    EXPECT_EQ(layer.pixels().pixel(40 - bounds.x, 40 - bounds.y)[3], 0);
    EXPECT_EQ(layer.pixels().pixel(25 - bounds.x, 25 - bounds.y)[3], 255);

    // Add gives the new geometry a part of its own painted like the layer.
    choose("vectorCombineCombo", 1);
    drag({150, 100}, {180, 130});
    // Looked up again by id after the drag, so the checks do not rest on a reference taken before
    // the edit.
    const VectorShapeContent& added = *document().find_layer(id)->vector_shape();
    ASSERT_EQ(added.parts.size(), 3u);
    EXPECT_EQ(added.parts[2].groups, (std::vector<std::int32_t>{6}));
    EXPECT_EQ(added.path.subpaths.back().operation, PathCombineOp::unite);
    // The subtract and the add are one step each, so two undos bring back the two original
    // squares.
    harness.trigger("edit.undo");
    harness.trigger("edit.undo");
    EXPECT_EQ(document().find_layer(id)->vector_shape()->path.subpaths.size(), 2u);
}

TEST_F(ShapeLayerTools, AddOnAPixelOrVectorLockedLayerMakesANewLayer) {
    tool(CanvasTool::Ellipse);
    choose("vectorCombineCombo", 1);
    // Add is chosen, but a pixel layer has no shape to extend, so the drag falls back to a new
    // layer.
    document().add_pixel_layer("Paint", PixelBuffer(200, 150, PixelFormat::rgba8()));
    drag({10, 10}, {50, 40});
    EXPECT_EQ(active().name(), "Ellipse 1");
    EXPECT_EQ(status(), "Created shape layer Ellipse 1.");
    const std::uint64_t locked = add_two_part_shape();
    // The text under this key blocks the edit without any lock flag being set. The locked shape
    // must keep its two subpaths while the drag makes "Ellipse 2".
    document().find_layer(locked)->metadata()["velmor.vector.lock"] = "Only kept from the file.";
    drag({60, 60}, {90, 90});
    EXPECT_EQ(active().name(), "Ellipse 2");
    EXPECT_EQ(document().find_layer(locked)->vector_shape()->path.subpaths.size(), 2u);
}

TEST_F(ShapeLayerTools, ShiftAtThePressAddsToTheActiveShapeOnNewLayer) {
    const std::uint64_t id = add_two_part_shape();
    tool(CanvasTool::Rect);
    choose("vectorCombineCombo", 0);
    // Without Shift the effective choice is the combo's own. The drag below holds Shift at the
    // press and is treated as Add, although the combo still stands at 0.
    EXPECT_EQ(effective_vector_combine_index(harness.window()), 0);
    const std::size_t layers = document().layers().size();
    drag({150, 90}, {170, 110}, Qt::ShiftModifier);
    EXPECT_EQ(document().layers().size(), layers);
    EXPECT_EQ(last_label(), "Edit shape");
    const VectorShapeContent& content = *document().find_layer(id)->vector_shape();
    EXPECT_EQ(content.path.subpaths.back().shape_group, 5);
    EXPECT_EQ(content.path.subpaths.back().operation, PathCombineOp::unite);
    // A press without Shift, away from the shape's box, makes a layer again.
    drag({60, 128}, {90, 145});
    // The shape now spans x 20 to 170 and y 20 to 110, so a press at y 128 lies below its box.
    EXPECT_EQ(document().layers().size(), layers + 1);
}

TEST_F(ShapeLayerTools, PathModeWritesTheWorkPathThenTheTargetedPath) {
    tool(CanvasTool::Rect);
    choose("vectorModeCombo", 1);
    const std::size_t steps = undo_steps();
    drag({10, 10}, {50, 40});
    const DocumentPath* work = document().work_path();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->name(), "Work Path");
    // Drawing the first path also makes it the target, in the window and on the canvas alike. This
    // is why the next drag is labelled as an addition to a path and no longer as one to the work
    // path.
    EXPECT_EQ(targeted_path_id(harness.window()), work->id());
    EXPECT_EQ(canvas->active_document_path(), work->id());
    EXPECT_EQ(last_label(), "Add to work path");
    EXPECT_EQ(status(), "Added the path to the work path.");
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_TRUE(document().layers().empty());
    ASSERT_EQ(work->live_shapes().size(), 1u);
    // Numbering starts at 0 in an empty path, so the second shape below gets 1.
    EXPECT_EQ(work->path().subpaths.at(0).shape_group, 0);

    choose("vectorCombineCombo", 2);
    drag({20, 20}, {40, 30});
    // The pointer is fetched again because the drag has changed the document since it was taken.
    work = document().work_path();
    EXPECT_EQ(last_label(), "Add to path");
    EXPECT_EQ(status(), "Added the shape to Work Path.");
    ASSERT_EQ(work->path().subpaths.size(), 2u);
    EXPECT_EQ(work->path().subpaths[1].shape_group, 1);
    EXPECT_EQ(work->path().subpaths[1].operation, PathCombineOp::subtract);
    EXPECT_EQ(work->live_shapes().size(), 2u);
    choose("vectorCombineCombo", 0);
    drag({60, 60}, {90, 90});
    // Index 0 asks for a new layer in shape mode; with a targeted path it adds the square to that
    // path and unites it.
    EXPECT_EQ(document().work_path()->path().subpaths.back().operation, PathCombineOp::unite);

    // A switch to another document forgets the target: path ids restart there.
    harness.add_blank_document(50, 50);
    EXPECT_FALSE(targeted_path_id(harness.window()).has_value());
    // And so does going back to a tab: the next shape starts a step of its own.
    set_targeted_path_id(harness.window(), document().work_path()->id());
    harness.window().activate_document_session(*session);
    EXPECT_FALSE(targeted_path_id(harness.window()).has_value());
    drag({100, 100}, {120, 120});
    // The label shows that the target is gone: with one still set, the step would read "Add to
    // path" as before.
    EXPECT_EQ(last_label(), "Add to work path");
}

TEST_F(ShapeLayerTools, PenPathsMakeShapeLayersOrJoinTheWorkPath) {
    tool(CanvasTool::Pen);
    // The last click is one pixel away from the first anchor on each axis, close enough to close
    // the path, and closing it creates the layer.
    for (const QPointF point : {QPointF(10, 10), QPointF(110, 10), QPointF(110, 60), QPointF(11, 11)}) {
        click(point);
    }
    Layer* shape = layer_named("Shape 1");
    ASSERT_NE(shape, nullptr);
    // A pen path has no parameters to edit later, so no live shape is stored with it.
    EXPECT_TRUE(shape->vector_shape()->live_shapes.empty());
    EXPECT_EQ(last_label(), "New shape layer");
    EXPECT_EQ(document().work_path(), nullptr);

    // With index 2 chosen the pen still yields a path: it goes to the work path and no second
    // shape layer appears.
    choose("vectorModeCombo", 2);
    for (const QPointF point : {QPointF(20, 80), QPointF(90, 80), QPointF(90, 120), QPointF(21, 81)}) {
        click(point);
    }
    ASSERT_NE(document().work_path(), nullptr);
    EXPECT_EQ(last_label(), "Add to work path");
    EXPECT_EQ(layer_named("Shape 2"), nullptr);
}

TEST_F(ShapeLayerTools, TheVectorMaskTargetTakesEveryShape) {
    Document& doc = document();
    Layer* layer = doc.add_pixel_layer("Masked", PixelBuffer(200, 150, PixelFormat::rgba8()));
    LayerVectorMask mask;
    mask.path.subpaths.push_back(square(10, 10, 30, 0));
    layer->set_vector_mask(mask);
    // The masked layer is made active and the canvas is told of the change before the mask becomes
    // the edit target, because that target refers to the active layer.
    doc.set_active_layer(layer->id());
    const std::uint64_t id = layer->id();
    canvas->document_changed();
    canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    tool(CanvasTool::Rect);
    // Path mode is chosen on purpose: the mask target takes precedence, so the rectangle joins the
    // mask and no work path is made.
    choose("vectorModeCombo", 1);
    drag({60, 60}, {100, 90});
    EXPECT_EQ(last_label(), "Add to vector mask");
    EXPECT_EQ(document().find_layer(id)->vector_mask()->path.subpaths.size(), 2u);
    EXPECT_EQ(document().work_path(), nullptr);
    EXPECT_EQ(document().layers().size(), 1u);
}

TEST_F(ShapeLayerTools, NothingChangesWhileAPreviewDialogHoldsTheLock) {
    tool(CanvasTool::Rect);
    const std::size_t steps = undo_steps();
    {
        // The lock lives as long as this scope, so both drags, one in each mode, happen while it
        // is held and the checks run after its release.
        MainWindow::PreviewDialogEditLock lock = harness.window().lock_preview_dialog_edits();
        drag({10, 10}, {60, 40});
        choose("vectorModeCombo", 1);
        drag({10, 10}, {60, 40});
    }
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(document().layers().empty());
    EXPECT_EQ(document().work_path(), nullptr);
}

TEST_F(ShapeLayerTools, WrittenContentDropsPartsThatLostTheirGeometry) {
    const std::uint64_t id = add_two_part_shape();
    Layer& layer = *document().find_layer(id);
    VectorShapeContent content = *layer.vector_shape();
    content.path.subpaths.push_back(square(150, 100, 20, 2));
    VectorShapePart only_two;
    only_two.groups = {2};
    VectorShapePart canvas_wide;
    canvas_wide.groups = {2};
    canvas_wide.whole_canvas = true;
    // The part for group 4 is left out and two parts that use group 2 are added, one of them
    // covering the whole canvas. The first part then gets group 2 besides its own 0.
    content.parts = {content.parts[0], only_two, canvas_wide};
    content.parts[0].groups = {0, 2};
    layer.set_vector_shape(content);
    // The layer was stored with the extra square; the copy now loses it, so the parts name a group
    // 2 that has no geometry any more.
    content.path.subpaths.pop_back();
    write_shape_layer_content(harness.window(), layer, std::move(content));
    const VectorShapeContent& written = *document().find_layer(id)->vector_shape();
    // Of the three parts, the first keeps group 0, the one that had just group 2 is dropped, and
    // the canvas-wide one stays with an empty list because it needs no geometry to paint.
    ASSERT_EQ(written.parts.size(), 2u);
    EXPECT_EQ(written.parts[0].groups, (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(written.parts[1].whole_canvas);
    EXPECT_TRUE(written.parts[1].groups.empty());
    EXPECT_EQ(layer.metadata().at("velmor.vector.block_dirty"), "1");
    EXPECT_EQ(layer.metadata().at("velmor.vector.raster_status"), "velmor_raster");
}

TEST_F(ShapeLayerTools, EditableSelectionPutsTheActiveFirstAndSkipsLockedLayers) {
    const std::uint64_t first = add_two_part_shape();
    const std::uint64_t second = add_two_part_shape();
    const std::uint64_t third = add_two_part_shape();
    document().find_layer(second)->set_lock_flags(kLayerLockImagePixels);
    harness.window().refresh_layer_list();
    harness.window().select_layers_in_layer_list({first, second, third}, third, false);
    // The third layer is active and comes first although it was added last; the second is locked
    // and left out.
    EXPECT_EQ(editable_selected_shape_layer_ids(harness.window()), (std::vector<std::uint64_t>{third, first}));
    VectorShapeContent disabled = *document().find_layer(first)->vector_shape();
    // A disabled path removes the first layer from the options bar's list, which leaves the third
    // as its one entry.
    disabled.path_disabled = true;
    document().find_layer(first)->set_vector_shape(std::move(disabled));
    EXPECT_EQ(options_bar_shape_layer_ids(harness.window()), (std::vector<std::uint64_t>{third}));
}

TEST_F(ShapeLayerTools, LayersFromSubpathsAndDuplicateNamesTakeFreeNames) {
    Layer group(document().allocate_layer_id(), "Folder", LayerKind::group);
    // The name is taken inside a group, not at the top level, so the new layer can become "Shape
    // 2" just when nested layers are counted too.
    group.children().push_back(Layer(document().allocate_layer_id(), "Shape 1", LayerKind::pixel));
    document().add_layer(std::move(group));
    // A pattern fill the document lacks comes from the built-in patterns.
    const std::string pattern(builtin_pattern_presets().front().id);
    VectorFill paint;
    paint.kind = VectorFillKind::pattern;
    paint.pattern_id = pattern;
    VectorShapeContent content;
    content.fill = paint;
    // The fill names its pattern by id alone. This call has to bring the resource with its pixels
    // into the document's store, without which the id would lead nowhere in this document.
    ensure_vector_fill_patterns(document(), content, harness.window().pattern_library(), nullptr);
    ASSERT_NE(document().metadata().pattern_store.find(pattern), nullptr);
    EXPECT_FALSE(document().metadata().pattern_store.find(pattern)->pixels.empty());

    const std::size_t steps = undo_steps();
    // The layer is built and returned by value, not added to the document, so the undo count stays
    // the same and inserting it is up to the caller.
    const Layer made = shape_layer_from_subpaths(harness.window(), {square(10, 10, 20, 0)});
    EXPECT_EQ(made.name(), "Shape 2");
    EXPECT_TRUE(layer_is_vector_shape(made));
    EXPECT_EQ(made.metadata().at("velmor.vector.shape"), "1");
    EXPECT_EQ(made.bounds().width, 20);
    EXPECT_EQ(undo_steps(), steps);
    document().add_layer(Layer(document().allocate_layer_id(), "Shape 1 copy", LayerKind::pixel));
    // "Shape 1 copy" is taken, so a number follows it. For "Other copy 3" the old ending is
    // dropped first, and "Other copy" is free.
    EXPECT_EQ(unused_duplicate_layer_name(harness.window(), "Shape 1"), "Shape 1 copy 2");
    EXPECT_EQ(unused_duplicate_layer_name(harness.window(), "Other copy 3"), "Other copy");
}

// Prints one line for each layer with a vector mask: name, kind, points, fill colour and stroke,
// separated by bars. psd-tools gives anchors as fractions with y first, so index 1 is scaled by
// the width: x 10 in a document 200 wide is stored as 0.05 and printed as 10.
constexpr const char* kReadShapes = R"(
import sys
from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.vector_mask is None:
        continue
    points = []
    for subpath in layer.vector_mask.paths:
        points.append(' '.join('%g,%g' % (round(k.anchor[1] * psd.width), round(k.anchor[0] * psd.height))
                               for k in subpath))
    fill = layer.tagged_blocks.get_data(b'SoCo')
    color = fill.get(b'Clr ') if fill is not None else None
    rgb = [round(float(color.get(k))) for k in (b'Rd  ', b'Grn ', b'Bl  ')] if color is not None else []
    stroke = layer.stroke
    drawn = 'stroke %g' % stroke.line_width if stroke is not None and stroke.enabled else 'no stroke'
    print('%s|%s|%s|%s|%s' % (layer.name, layer.kind, ';'.join(points), rgb, drawn))
)";

TEST_F(ShapeLayerTools, DrawnShapeLayersSurviveAPsdFile) {
    tool(CanvasTool::Rect);
    control<QDoubleSpinBox>("vectorStrokeWidthSpin")->setValue(4);
    drag({10, 10}, {60, 40});
    // Setting a width of 4 in the options bar must be enough to enable the stroke; the "stroke 4"
    // expected from the file depends on it.
    ASSERT_TRUE(active().vector_shape()->stroke.enabled);
    ASSERT_NE(layer_named("Rectangle 1"), nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("shapes.psd");
    // One arg() call fills both places of the path, so the script saves and reopens the same file.
    // The answer "true 4" means the layer came back as a shape whose outline has four anchors.
    EXPECT_EQ(script(QStringLiteral("if (!doc.saveAs('%1')) return 'not saved'; var again = app.open('%1');"
                                    " var l = again.findLayer('Rectangle 1'); return l.isShape + ' ' +"
                                    " l.getShape().path.subpaths[0].anchors.length;")
                         .arg(target)),
              "true 4");
    const psd::testing::ToolOutput read = psd::testing::run_python("drawn_shape_layers.py", kReadShapes,
                                                                   psd::testing::shell_quoted(target.toStdString()));
    // The tool's output is added to the failure message, so a Python error can be read straight
    // from the test log.
    EXPECT_EQ(read.status, 0) << read.text;
    // The corners must come back in the order in which they were drawn, clockwise from the top
    // left, with a black fill. Trimming removes the line end that print adds.
    EXPECT_EQ(QString::fromStdString(read.text).trimmed(),
              "Rectangle 1|shape|10,10 60,10 60,40 10,40|[0, 0, 0]|stroke 4")
        << read.text;
}

}  // namespace
}  // namespace velmor::ui
