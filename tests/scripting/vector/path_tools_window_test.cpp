// The Pen, Path Select and Direct Select tools in the real main window:
// clicks, drags and keys sent to the canvas, then the paths read back
// through the in-process script host, the document, the raster and the
// undo steps; edited shapes and vector masks saved as PSD and read back by
// psd-tools.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QMouseEvent>
#include <QProcess>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/paths/path_component_clipboard.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

// Reaches into two CanvasWidget members that the tests must set directly: the pan, so that
// document points land on known widget pixels, and the time of the last nudge, so that a pause
// between key presses need not be waited out. It stands outside the unnamed namespace below
// because a type in there would have a name no other file could refer to, as a friend declaration
// has to.
struct CanvasWidgetTestAccess {
    // The pan is the widget position of document point (0, 0), which is what the fixture's
    // widget() mapping assumes when it adds the origin to the scaled point.
    static void place_origin(CanvasWidget& canvas, QPointF origin) { canvas.pan_ = origin; }
    // As if the last arrow nudge had been that much earlier.
    static void age_last_nudge(CanvasWidget& canvas, qint64 ms) { canvas.last_nudge_time_ -= ms; }
};

namespace {

// Widget position of the document's origin in these tests. At zoom 1 document point (10, 10) sits
// at widget (50, 40). As the offset is not zero, code that mixed up widget and document
// coordinates would miss its target by (40, 30).
constexpr QPointF kOrigin{40.0, 30.0};

// An anchor without curve handles: both handles lie on the point itself and it is not smooth. The
// fields run position, incoming handle, outgoing handle, smooth. Comparisons with corner() are
// exact, so a handle that drifts away from its anchor fails them too.
PathAnchor corner(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// A 120 × 80 document whose active pixel layer "Masked" has a vector mask:
// the square (10, 10)–(50, 50) or nothing.
Document masked_document(bool square, bool inverted = false, bool unlinked = false) {
    Document doc(120, 80, PixelFormat::rgba8());
    PixelBuffer pixels(120, 80, PixelFormat::rgba8());
    pixels.clear(200);
    doc.add_pixel_layer("Masked", pixels);
    // The layer is looked up again by its id because a pointer is needed through which the mask
    // can be set.
    Layer* layer = doc.find_layer(doc.layers().back().id());
    LayerVectorMask mask;
    mask.inverted = inverted;
    mask.unlinked = unlinked;
    // Without the square the layer still gets a mask, only one whose path has no subpaths. A mask
    // that is present but empty is a case of its own for the Pen and for the Move tool.
    if (square) {
        PathSubpath subpath;
        // The order matters to the tests, which address anchors by index: 0 is the top left, 1 the
        // top right, 2 the bottom right (50, 50) and 3 the bottom left.
        subpath.anchors = {corner(10, 10), corner(50, 10), corner(50, 50), corner(10, 50)};
        mask.path.subpaths.push_back(subpath);
    }
    layer->set_vector_mask(mask);
    // The vector mask edit target is used without naming a layer, so the masked layer has to be
    // the active one.
    doc.set_active_layer(layer->id());
    return doc;
}

// Declared early because the fixture's saved_psd_paths() calls it, while its definition stands
// further down beside the Python script it runs.
QString psd_tools_paths(const QTemporaryDir& folder, const QString& psd);

// Fixture around one real main window. A test first calls open() or open_blank(); until then
// session and canvas are null and the helpers below must not be used. Tests speak in document
// coordinates and the helpers turn them into widget positions with kOrigin and the zoom. Results
// are then read from the live document, not from a copy.
struct PathToolsWindow : testing::Test {
    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;
    double zoom = 1.0;
    // Error texts in the order the canvas sent them. Nothing empties the list between steps or
    // documents, so a test that counts errors clears it just before the action it looks at.
    std::vector<QString> errors;

    // May be called repeatedly in one test: each call adds another document to the same window and
    // points session and canvas at it. The ASSERT here returns from this helper only. The previous
    // canvas keeps its own tools and callbacks, so a test sets the tool again after each open.
    void open(Document document, double view_zoom = 1.0) {
        session = &harness.add_document(std::move(document));
        canvas = harness.window().active_canvas();
        ASSERT_NE(canvas, nullptr);
        zoom = view_zoom;
        canvas->set_zoom(zoom);
        // The pan is placed after the zoom, so whatever the zoom change does to the view, the
        // document origin ends at kOrigin and widget() holds.
        CanvasWidgetTestAccess::place_origin(*canvas, kOrigin);
        canvas->set_error_status_callback([this](const QString& text) { errors.push_back(text); });
        // Pen paths go to the work path in Path mode (Shape mode makes shape layers).
        harness.window().set_vector_tool_mode(1);
    }
    void open_blank(double view_zoom = 1.0) { open(Document(240, 160, PixelFormat::rgba8()), view_zoom); }

    [[nodiscard]] Document& document() { return session->document; }
    [[nodiscard]] QPointF widget(QPointF document_point) const { return kOrigin + document_point * zoom; }
    // Rounds to whole widget pixels, as the QTest clicks take integer positions. At zoom 1 a press
    // at 50.4 therefore lands on 50; at zoom 5 it lands on 40 + 252 = 292 exactly, which is why
    // the sub-pixel test zooms in.
    [[nodiscard]] QPoint at(QPointF document_point) const { return widget(document_point).toPoint(); }
    // Tests take this number before an action and compare it afterwards. A difference of one
    // proves that a whole gesture, however many mouse moves it had, went into the history as a
    // single step.
    [[nodiscard]] std::size_t undo_steps() const { return session->history.undo_states.size(); }
    [[nodiscard]] QString last_label() const { return session->history.current_label; }

    void click(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(canvas, Qt::LeftButton, modifiers, at(point));
    }
    void press(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(canvas, Qt::LeftButton, modifiers, at(point));
    }
    void release(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(canvas, Qt::LeftButton, modifiers, at(point));
    }
    // A move with the left button held, then the queued drag step.
    void move(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        // The event is built by hand so that it carries the held left button, the modifiers and an
        // unrounded position. The button of the event itself is NoButton, as Qt expects for a
        // move, while the left button stands in the set of pressed buttons.
        const QPointF w = widget(point);
        QMouseEvent event(QEvent::MouseMove, w, canvas->mapToGlobal(w), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(canvas, &event);
        QCoreApplication::processEvents();
    }
    // Presses, moves in equal parts and releases, with the modifiers held from the press on. The
    // last move is exactly at the goal, since i equals steps there. With four steps from x = 60 to
    // x = 90 the moves arrive at 67.5, 75, 82.5 and 90. More steps matter where a drag has to stop
    // part of the way.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}, int steps = 4) {
        press(from, modifiers);
        for (int i = 1; i <= steps; ++i) {
            move(from + (to - from) * (static_cast<double>(i) / steps), modifiers);
        }
        release(to, modifiers);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(canvas, key, modifiers); }
    // The path transform frame's turn, in degrees.
    [[nodiscard]] double frame_angle_now() const {
        // Corner 0 to corner 1 is the top edge, so an unturned frame gives 0. As y grows
        // downwards, a positive angle is a clockwise turn on the screen. The result lies between
        // -180 and 180 degrees.
        const CanvasWidget::TransformQuad corners = canvas->path_transform_handle_corners();
        const QPointF top = corners[1] - corners[0];
        return std::atan2(top.y(), top.x()) * 180.0 / M_PI;
    }

    // Runs the body with the in-process script host; its result as text.
    QString script(const QString& body) {
        return test::run_window_script(harness.window(), body);
    }

    // Null while the document has no work path, which is how tests show that nothing was
    // committed. The pointer leads into the live document, so it is fetched anew after each edit
    // and copied where the state before an edit is needed.
    [[nodiscard]] const VectorPath* work_path() {
        const DocumentPath* work = document().work_path();
        return work != nullptr ? &work->path() : nullptr;
    }
    // Looks through the top-level layers only and returns the first with that name, or null.
    // Groups are not entered. Tests call it again after an undo or a removal and do not keep the
    // old pointer.
    [[nodiscard]] const Layer* layer_named(const std::string& name) {
        for (const Layer& layer : document().layers()) {
            if (layer.name() == name) {
                return &layer;
            }
        }
        return nullptr;
    }
    // The layer must exist and hold a vector shape: the two checks put the name in the report but
    // do not end the function. The returned reference follows the document, so a test that
    // compares before and after takes a copy first.
    [[nodiscard]] const VectorPath& shape_path(const std::string& name) {
        const Layer* layer = layer_named(name);
        EXPECT_NE(layer, nullptr) << name;
        EXPECT_NE(layer->vector_shape(), nullptr) << name;
        return layer->vector_shape()->path;
    }
    // What psd-tools reads of the paths of the document saved as a PSD file of that name, or why it could not.
    QString saved_psd_paths(const QString& name) {
        // The folder is a local that must outlive the call to psd_tools_paths(), because it holds
        // both the PSD and the Python script; its destructor deletes them once the text has been
        // read.
        QTemporaryDir folder;
        const QString target = folder.filePath(name);
        // The folder is tested first, so no script runs with an unusable path. The script returns
        // one of two texts, and anything else it might yield, such as an error text, also counts
        // as not saved.
        if (!folder.isValid() ||
            script(QStringLiteral("return doc.saveAs('%1') ? 'saved' : 'not saved';").arg(target)) != "saved") {
            return QStringLiteral("not saved");
        }
        return psd_tools_paths(folder, target);
    }
    // A 60 × 40 rectangle shape layer at (20, 20), made and made active by a script.
    void add_box(const QString& name = QStringLiteral("Box"), int x = 20, int y = 20) {
        // The anchors run clockwise from the top left. With the default position they are 0 at
        // (20, 20), 1 at (80, 20), 2 at (80, 60) and 3 at (20, 60), the indices that most tests
        // below rely on. The new layer becomes the active one, so the path tools edit it at once.
        ASSERT_EQ(script(QStringLiteral("doc.addShape('%1', {type: 'rectangle', x: %2, y: %3, width: 60, height: 40},"
                                        " {fill: '#ff0000'}); return 'ok';")
                             .arg(name)
                             .arg(x)
                             .arg(y)),
                  "ok");
    }
};

// ---- The Pen.

TEST_F(PathToolsWindow, PenClicksCloseOnTheFirstPointIntoTheWorkPath) {
    open_blank();
    canvas->set_tool(CanvasTool::Pen);
    for (const QPointF point : {QPointF(10, 10), QPointF(110, 10), QPointF(110, 60)}) {
        click(point);
    }
    // After three clicks the points live only in the Pen's session on the canvas. The document has
    // no work path yet, so an abandoned session leaves nothing to clean up.
    EXPECT_TRUE(canvas->pen_session_active());
    EXPECT_EQ(work_path(), nullptr);
    // Taken just before the closing click, so that the comparison below covers that click alone.
    const std::size_t steps = undo_steps();
    click(QPointF(12, 13));  // 3.6 px from the first anchor
    EXPECT_FALSE(canvas->pen_session_active());
    ASSERT_NE(work_path(), nullptr);
    ASSERT_EQ(work_path()->subpaths.size(), 1u);
    const PathSubpath& subpath = work_path()->subpaths[0];
    EXPECT_TRUE(subpath.closed);
    EXPECT_EQ(subpath.operation, PathCombineOp::unite);
    EXPECT_EQ(subpath.shape_group, 0);
    // The closing click adds no anchor of its own and does not move the first one: the path keeps
    // its three points although the click was at (12, 13).
    EXPECT_EQ(subpath.anchors, (std::vector<PathAnchor>{corner(10, 10), corner(110, 10), corner(110, 60)}));
    EXPECT_TRUE(serialize_vector_path(*work_path()).starts_with("v1 "));
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Add to work path");
    // The script host has to see the same path as the C++ model. The expected text is the path's
    // name, then one subpath, then its closed flag, then the anchors.
    EXPECT_EQ(script("var p = doc.workPath.getPath(); return doc.workPath.name + ' ' + p.subpaths.length + ' ' +"
                     " p.subpaths[0].closed + ' ' + p.subpaths[0].anchors.map(function (a) {"
                     " return a.x + ',' + a.y; }).join(' ');"),
              "Work Path 1 true 10,10 110,10 110,60");
    // The step created the work path itself, so undoing it removes the whole path and does not
    // leave an empty one behind.
    harness.trigger("edit.undo");
    EXPECT_EQ(work_path(), nullptr);
}

TEST_F(PathToolsWindow, PenKeysAndCtrlClickEndOrCancelTheSession) {
    // One way to end a Pen session. The clicks are made first, then finish runs, and by then the
    // session must be over. The anchor count tells the two outcomes apart: zero means neither a
    // work path nor an undo step, otherwise one open subpath of that many anchors and one step.
    struct Case {
        const char* name;
        std::vector<QPointF> clicks;
        std::function<void(PathToolsWindow&)> finish;
        int anchors;  // of the committed open subpath; 0 for nothing
    };
    // An open path needs at least two anchors to be kept, so Return after a single click commits
    // nothing, just as Escape does after three.
    const std::vector<Case> cases = {
        {"Return", {{10, 10}, {50, 10}, {50, 50}}, [](PathToolsWindow& t) { t.key(Qt::Key_Return); }, 3},
        {"Enter", {{10, 10}, {50, 10}}, [](PathToolsWindow& t) { t.key(Qt::Key_Enter); }, 2},
        {"one click and Return", {{10, 10}}, [](PathToolsWindow& t) { t.key(Qt::Key_Return); }, 0},
        {"Escape", {{10, 10}, {50, 10}, {50, 50}}, [](PathToolsWindow& t) { t.key(Qt::Key_Escape); }, 0},
        {"Backspace then Return",
         {{10, 10}, {50, 10}, {50, 50}},
         [](PathToolsWindow& t) {
             // Takes back the last of the three anchors without ending the session, so the Return
             // that follows still commits the two that are left.
             t.key(Qt::Key_Backspace);
             t.key(Qt::Key_Return);
         },
         2},
        {"Delete then Return",
         {{10, 10}, {50, 10}, {50, 50}},
         [](PathToolsWindow& t) {
             t.key(Qt::Key_Delete);
             t.key(Qt::Key_Return);
         },
         2},
        {"Backspace on the only anchor",
         {{10, 10}},
         [](PathToolsWindow& t) {
             // Removing the only anchor ends the session there and then. The Return after it meets
             // no session and must not create a path.
             t.key(Qt::Key_Backspace);
             EXPECT_FALSE(t.canvas->pen_session_active());
             t.key(Qt::Key_Return);
         },
         0},
        {"Ctrl+click away", {{10, 10}, {50, 10}}, [](PathToolsWindow& t) { t.click({150, 120}, Qt::ControlModifier); },
         2},
        {"the first point with two anchors adds a third",
         {{10, 10}, {50, 10}, {11, 11}},
         [](PathToolsWindow& t) {
             // A click at (11, 11) is close enough to the first point to close a path, but a
             // closed path of two anchors would enclose nothing. With two anchors the click
             // therefore places a third one and the session goes on.
             EXPECT_TRUE(t.canvas->pen_session_active());
             t.key(Qt::Key_Return);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, since a work path left by the case before would make the
        // check for null meaningless.
        open_blank();
        canvas->set_tool(CanvasTool::Pen);
        const std::size_t steps = undo_steps();
        for (const QPointF point : c.clicks) {
            click(point);
        }
        c.finish(*this);
        EXPECT_FALSE(canvas->pen_session_active());
        if (c.anchors == 0) {
            EXPECT_EQ(work_path(), nullptr);
            EXPECT_EQ(undo_steps(), steps);
        } else {
            ASSERT_NE(work_path(), nullptr);
            ASSERT_EQ(work_path()->subpaths.size(), 1u);
            EXPECT_FALSE(work_path()->subpaths[0].closed);
            EXPECT_EQ(work_path()->subpaths[0].anchors.size(), static_cast<std::size_t>(c.anchors));
            EXPECT_EQ(undo_steps(), steps + 1);
        }
    }
}

TEST_F(PathToolsWindow, PenDragsPullMirroredHandlesAndShortDragsLeaveCorners) {
    struct Case {
        QPointF drag_to;
        Qt::KeyboardModifiers modifiers;
        PathAnchor second;
    };
    // With no modifier the incoming handle mirrors the outgoing one about the anchor: dragging
    // from (60, 30) to (90, 30) puts it at 2 × 60 − 90 = 30. The second case moves 1.4 pixels and
    // stays a corner. Alt pulls only the outgoing handle, so the anchor is not smooth. With Shift
    // the offset (20, 5) falls onto the horizontal and becomes (20, 0), which gives handles at 80
    // and 40.
    const Case cases[] = {
        {{90, 30}, {}, PathAnchor{60, 30, 30, 30, 90, 30, true}},
        {{61, 31}, {}, corner(60, 30)},  // under 2 px
        {{90, 30}, Qt::AltModifier, PathAnchor{60, 30, 60, 30, 90, 30, false}},
        {{80, 35}, Qt::ShiftModifier, PathAnchor{60, 30, 40, 30, 80, 30, true}},
    };
    for (const Case& c : cases) {
        open_blank();
        canvas->set_tool(CanvasTool::Pen);
        click({10, 30});
        // The press places the second anchor and the rest of the drag shapes its handles. The
        // anchor itself stays at (60, 30) wherever the pointer goes.
        drag({60, 30}, c.drag_to, c.modifiers);
        key(Qt::Key_Return);
        ASSERT_NE(work_path(), nullptr);
        ASSERT_EQ(work_path()->subpaths[0].anchors.size(), 2u);
        EXPECT_EQ(work_path()->subpaths[0].anchors[1], c.second) << c.drag_to.x() << "," << c.drag_to.y();
    }
}

TEST_F(PathToolsWindow, ShiftKeepsNewAnchorsOn45DegreeSteps) {
    struct Case {
        QPointF to;
        QPointF expected;
    };
    // The click is projected onto the nearest 45 degree direction from the previous anchor. From
    // (0, 0) the point (10, 8) is nearest to the diagonal and becomes ((10 + 8) / 2, (10 + 8) / 2)
    // = (9, 9). The point (10, 3) falls onto the horizontal and (3, 10) onto the vertical, each
    // keeping its longer coordinate.
    for (const Case& c : {Case{{10, 8}, {9, 9}}, Case{{10, 3}, {10, 0}}, Case{{3, 10}, {0, 10}}}) {
        open_blank();
        canvas->set_tool(CanvasTool::Pen);
        click({0, 0});
        click(c.to, Qt::ShiftModifier);
        // The points are read from the running session, before anything reaches the document.
        // Escape then drops them, so no commit can affect the result.
        ASSERT_EQ(canvas->pen_points().size(), 2u);
        EXPECT_NEAR(canvas->pen_points()[1].x, c.expected.x(), 1e-9);
        EXPECT_NEAR(canvas->pen_points()[1].y, c.expected.y(), 1e-9);
        key(Qt::Key_Escape);
    }
}

TEST_F(PathToolsWindow, PenShowsItsHintWithLinuxKeyNames) {
    open_blank();
    QString hint;
    // Only the latest text is kept, so the check sees the hint that stands after the first click
    // and not one sent when the tool was chosen.
    canvas->set_status_callback([&hint](const QString& text) { hint = text; });
    canvas->set_tool(CanvasTool::Pen);
    click({10, 10});
    EXPECT_EQ(hint,
              "Click to add points, drag for curves; Shift keeps 45 degrees. Click the first point to close; Enter or "
              "Ctrl+click away ends an open path; Esc cancels.");
}

TEST_F(PathToolsWindow, ClosedPenPathFillsAnEmptyInvertedVectorMaskInOneStep) {
    open(masked_document(false, true));
    canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    canvas->set_tool(CanvasTool::Pen);
    const std::size_t steps = undo_steps();
    // The fourth click repeats the first point. Three anchors are placed by then, so it closes the
    // path and commits it to the mask.
    for (const QPointF point : {QPointF(10, 10), QPointF(60, 10), QPointF(60, 50), QPointF(10, 10)}) {
        click(point);
    }
    const Layer* masked = layer_named("Masked");
    ASSERT_NE(masked->vector_mask(), nullptr);
    // The mask was inverted and empty. Taking its first path also clears the inversion, so the
    // drawn area is what shows and not everything around it.
    EXPECT_FALSE(masked->vector_mask()->inverted);
    ASSERT_EQ(masked->vector_mask()->path.subpaths.size(), 1u);
    EXPECT_TRUE(masked->vector_mask()->path.subpaths[0].closed);
    // Clearing the inversion and adding the path belong to the same step, so one undo must bring
    // back both the inverted flag and the empty path, as checked at the end.
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Add to vector mask");
    EXPECT_EQ(work_path(), nullptr);
    harness.trigger("edit.undo");
    EXPECT_TRUE(layer_named("Masked")->vector_mask()->inverted);
    EXPECT_TRUE(layer_named("Masked")->vector_mask()->path.empty());
}

TEST_F(PathToolsWindow, PenContinuesOpenEndsInTheirFormerDirection) {
    struct Case {
        QPointF start;  // the end pressed
        std::vector<QPointF> expected;
    };
    // Starting from the last anchor appends the new point. Starting from the first puts it in
    // front, giving (90, 40), (10, 10), (50, 10). In both cases the old anchors keep their order,
    // so the path's direction does not turn round when it is extended at its beginning.
    const Case cases[] = {
        {{50, 10}, {{10, 10}, {50, 10}, {90, 40}}},
        {{10, 10}, {{90, 40}, {10, 10}, {50, 10}}},
    };
    for (const Case& c : cases) {
        open_blank();
        ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: false, anchors: [{x: 10, y: 10}, {x: 50, y: 10}]}]});"
                         " return 'ok';"),
                  "ok");
        canvas->set_tool(CanvasTool::Pen);
        const std::size_t steps = undo_steps();
        // This click only picks up the existing end. It adds no second anchor at the same place,
        // which is why three anchors are expected in total and not four.
        click(c.start);
        EXPECT_TRUE(canvas->pen_session_active());
        click({90, 40});
        key(Qt::Key_Return);
        ASSERT_EQ(work_path()->subpaths.size(), 1u);
        std::vector<QPointF> anchors;
        for (const PathAnchor& anchor : work_path()->subpaths[0].anchors) {
            anchors.emplace_back(anchor.x, anchor.y);
        }
        EXPECT_EQ(anchors, c.expected);
        EXPECT_EQ(undo_steps(), steps + 1);
        EXPECT_EQ(last_label(), "Extend path");
    }
}

TEST_F(PathToolsWindow, ContinuationOfAChangedSubpathIsDroppedWithAMessage) {
    open_blank();
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: false, anchors: [{x: 10, y: 10}, {x: 50, y: 10}]}]});"
                     " return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::Pen);
    // Picks up the open end, then adds one point. Both are still held by the session while the
    // script changes the path beneath it.
    click({50, 10});
    click({90, 40});
    // Moves the second anchor from (50, 10) to (50, 20), so the subpath the session began with no
    // longer exists in that form.
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: false, anchors: [{x: 10, y: 10}, {x: 50, y: 20}]}]});"
                     " return 'ok';"),
              "ok");
    // Counted after the script, whose own change to the work path must not be mistaken for a step
    // made by the Pen.
    const std::size_t steps = undo_steps();
    errors.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(undo_steps(), steps);
    // The script's version stands untouched. Joining the new point to it would have attached the
    // extension to an end that is no longer where the user picked it up.
    EXPECT_EQ(work_path()->subpaths[0].anchors, (std::vector<PathAnchor>{corner(10, 10), corner(50, 20)}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The path changed while it was being extended; the new points were discarded");
}

// ---- Path Select and Direct Select.

TEST_F(PathToolsWindow, PressWithoutAnythingToEditAsksForAPath) {
    open_blank();
    for (const CanvasTool tool : {CanvasTool::PathSelect, CanvasTool::DirectSelect}) {
        canvas->set_tool(tool);
        // Cleared for each tool, so that exactly one message per press is proved for both of them.
        errors.clear();
        click({30, 30});
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Select a shape layer or draw a path first");
    }
}

TEST_F(PathToolsWindow, DirectSelectClicksSelectAnchorsAndAltTakesTheSubpath) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::DirectSelect);
    const VectorPath& path = shape_path("Box");
    ASSERT_EQ(path.subpaths.size(), 1u);
    ASSERT_EQ(path.subpaths[0].anchors.size(), 4u);
    // Copies of the anchors, used as click positions. Clicking changes only the selection, never
    // the path, so they stay valid throughout the test.
    const PathAnchor first = path.subpaths[0].anchors[0];
    const PathAnchor second = path.subpaths[0].anchors[1];
    click({first.x, first.y});
    EXPECT_EQ(canvas->selected_path_points(), (PathPointSet{{0, 0}}));
    click({second.x, second.y}, Qt::ShiftModifier);
    EXPECT_EQ(canvas->selected_path_points(), (PathPointSet{{0, 0}, {0, 1}}));
    // A press on a selected anchor must not reduce the selection to that anchor, because the same
    // press may be the start of a drag that moves all selected points together.
    click({second.x, second.y});  // a selected anchor keeps the selection
    EXPECT_EQ(canvas->selected_path_points(), (PathPointSet{{0, 0}, {0, 1}}));
    click({first.x, first.y}, Qt::ShiftModifier);  // Shift on a selected anchor drops it
    EXPECT_EQ(canvas->selected_path_points(), (PathPointSet{{0, 1}}));
    // The midpoint of the top edge, (50, 20), is far from both anchors, so the click hits the
    // segment and Alt widens it to the four anchors of its subpath.
    click({(first.x + second.x) / 2.0, first.y}, Qt::AltModifier);  // a segment with Alt: its subpath
    EXPECT_EQ(canvas->selected_path_points(), (PathPointSet{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    click({200, 140});  // empty canvas: a marquee without Shift clears
    EXPECT_TRUE(canvas->selected_path_points().empty());
}

TEST_F(PathToolsWindow, MarqueesSelectTheSameAnchorsFromEitherCorner) {
    open_blank();
    add_box();
    struct Case {
        CanvasTool tool;
        QPointF from;
        QPointF to;
        PathPointSet expected;
    };
    // The box's corners are (20, 20), (80, 20), (80, 60) and (20, 60).
    const Case cases[] = {
        {CanvasTool::DirectSelect, {70, 10}, {95, 70}, {{0, 1}, {0, 2}}},
        {CanvasTool::DirectSelect, {95, 70}, {70, 10}, {{0, 1}, {0, 2}}},
        {CanvasTool::DirectSelect, {95, 10}, {70, 70}, {{0, 1}, {0, 2}}},
        {CanvasTool::PathSelect, {40, 5}, {60, 30}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},  // crosses an edge only
        {CanvasTool::PathSelect, {60, 30}, {40, 5}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {CanvasTool::PathSelect, {100, 80}, {120, 100}, {}},
    };
    // Direct Select takes the anchors inside the rectangle: x from 70 to 95 and y from 10 to 70
    // holds (80, 20) and (80, 60). Path Select takes whole components that the rectangle touches:
    // x from 40 to 60 and y from 5 to 30 holds no anchor but crosses the top edge at y = 20. The
    // reversed drags show that the starting corner makes no difference.
    for (const Case& c : cases) {
        canvas->set_tool(c.tool);
        // A click on empty canvas drops the selection of the case before. Without it the last
        // case, which expects nothing selected, could not tell a marquee that missed from one that
        // changed nothing.
        click({200, 150});
        drag(c.from, c.to);
        EXPECT_EQ(canvas->selected_path_points(), c.expected) << c.from.x() << "," << c.from.y();
    }
}

TEST_F(PathToolsWindow, DirectSelectDragsMoveAnchorsWithShiftOn45Degrees) {
    struct Case {
        QPointF by;
        Qt::KeyboardModifiers modifiers;
        QPointF moved;
    };
    // Shift projects the movement and not the position. An offset of (10, 3) becomes (10, 0), and
    // (10, 9) lies nearest the diagonal and becomes (9.5, 9.5), the mean of both parts. Without
    // Shift the offset is taken as it is.
    const Case cases[] = {
        {{10, 3}, Qt::ShiftModifier, {10, 0}},
        {{10, 9}, Qt::ShiftModifier, {9.5, 9.5}},
        {{7, 4}, {}, {7, 4}},
    };
    for (const Case& c : cases) {
        open_blank();
        add_box();
        canvas->set_tool(CanvasTool::DirectSelect);
        const std::size_t steps = undo_steps();
        // Copied and not referenced, since the drag changes the anchor in place and the undo check
        // at the end needs the old value.
        const PathAnchor before = shape_path("Box").subpaths[0].anchors[1];
        drag({before.x, before.y}, QPointF(before.x, before.y) + c.by, c.modifiers);
        const PathAnchor after = shape_path("Box").subpaths[0].anchors[1];
        EXPECT_NEAR(after.x - before.x, c.moved.x(), 1e-9);
        EXPECT_NEAR(after.y - before.y, c.moved.y(), 1e-9);
        // The neighbouring anchor stays put, so the drag moved the one selected point and not the
        // whole box.
        EXPECT_EQ(shape_path("Box").subpaths[0].anchors[0], corner(20, 20));
        EXPECT_EQ(undo_steps(), steps + 1);
        EXPECT_EQ(last_label(), "Edit path");
        const QString read = script("var p = doc.findLayer('Box').getShape().path.subpaths[0].anchors[1];"
                                    " return p.x + ',' + p.y;");
        // The same numbers have to reach a script. In the diagonal case both sides read 89.5,29.5,
        // which is (80, 20) plus (9.5, 9.5).
        EXPECT_EQ(read, QStringLiteral("%1,%2").arg(after.x).arg(after.y));
        harness.trigger("edit.undo");
        EXPECT_EQ(shape_path("Box").subpaths[0].anchors[1], before);
    }
}

TEST_F(PathToolsWindow, PathSelectMovesTheWholeShapeAndItsRasterByWholePixels) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    // The canvas keeps its record of a layer's lag between path and raster under the layer's id,
    // so the id is noted before the drag.
    const std::uint64_t id = layer_named("Box")->id();
    const Rect before = layer_named("Box")->bounds();
    const std::size_t steps = undo_steps();
    press({50, 40});
    // Two moves are sent so that the shifts have to add up: (10, 3) and then another (10, 3) must
    // bring the raster to (20, 6) from its start and not to the last part alone.
    move({60, 43});
    move({70, 46});
    // While the drag lasts the raster only shifts.
    ASSERT_TRUE(canvas->path_drag_raster_lags().contains(id));
    EXPECT_EQ(layer_named("Box")->bounds().x, before.x + 20);
    EXPECT_EQ(layer_named("Box")->bounds().y, before.y + 6);
    release({70, 46});
    // On release the shape is rendered anew at its final place, so there is no lag left between
    // path and raster to keep track of.
    EXPECT_TRUE(canvas->path_drag_raster_lags().empty());
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors[0], corner(40, 26));
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Move shape");
    // The rendered raster sits at the new place: red inside, nothing at the old corner.
    const Layer* box = layer_named("Box");
    const Rect bounds = box->bounds();
    // Reads the alpha at a document position. A layer stores pixels only for its own bounds, so
    // the position is made relative to them, and anything outside counts as fully transparent
    // instead of being read.
    const auto alpha_at = [&](int x, int y) {
        if (x < bounds.x || y < bounds.y || x >= bounds.x + bounds.width || y >= bounds.y + bounds.height) {
            return 0;
        }
        return static_cast<int>(box->pixels().pixel(x - bounds.x, y - bounds.y)[3]);
    };
    // After the move the box covers x from 40 to 100 and y from 26 to 66. Point (45, 30) is inside
    // it, while (25, 22) was inside the old place only.
    EXPECT_EQ(alpha_at(45, 30), 255);
    EXPECT_EQ(alpha_at(25, 22), 0);
}

TEST_F(PathToolsWindow, SubPixelShapeMovesShiftTheRasterOnlyOnWholePixels) {
    open_blank(5.0);  // one widget pixel is 0.2 document pixels
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    const std::uint64_t id = layer_named("Box")->id();
    const int x0 = layer_named("Box")->bounds().x;
    press({50, 40});
    // An offset of 0.4 rounds to no whole pixel. The exact amount is remembered in
    // accumulated_offset while the raster stays where it was.
    move({50.4, 40});
    ASSERT_TRUE(canvas->path_drag_raster_lags().contains(id));
    EXPECT_NEAR(canvas->path_drag_raster_lags().at(id).accumulated_offset.x(), 0.4, 1e-9);
    EXPECT_EQ(layer_named("Box")->bounds().x, x0);
    // Measured from the press, 0.6 rounds to one pixel, so the raster now jumps by one. Adding up
    // rounded single moves of 0.4 and 0.2 would never have moved it.
    move({50.6, 40});
    EXPECT_EQ(canvas->path_drag_raster_lags().at(id).applied_offset, QPoint(1, 0));
    EXPECT_EQ(layer_named("Box")->bounds().x, x0 + 1);
    release({50.6, 40});
    // The path takes the exact offset, 20 + 0.6, although the raster was shifted by a full pixel
    // during the drag. The rounding is for the display only.
    EXPECT_NEAR(shape_path("Box").subpaths[0].anchors[0].x, 20.6, 1e-9);
}

TEST_F(PathToolsWindow, AltDragDuplicatesTheComponentInOneStep) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    // A full copy, because the drag adds a subpath to the live path, and both the untouched
    // original and its next free group number are compared afterwards.
    const VectorPath original = shape_path("Box");
    const std::size_t steps = undo_steps();
    drag({50, 40}, {50, 100}, Qt::AltModifier);
    const VectorPath& path = shape_path("Box");
    ASSERT_EQ(path.subpaths.size(), 2u);
    EXPECT_EQ(path.subpaths[0], original.subpaths[0]);
    // The duplicate gets a group number not used before, so it counts as a separate shape and can
    // be selected or combined apart from its source.
    EXPECT_EQ(path.subpaths[1].shape_group, original.next_shape_group());
    // The drag goes 60 pixels down, so the copy's first anchor is at (20, 80) while the original
    // keeps its place. The selection passes to the copy, whose subpath has index 1.
    EXPECT_EQ(path.subpaths[1].anchors[0], corner(20, 80));
    EXPECT_EQ(canvas->selected_path_points(), (PathPointSet{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
    // Copying and moving are one step. Two steps would leave a duplicate lying exactly on its
    // source after a single undo.
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Duplicate shape");
    harness.trigger("edit.undo");
    EXPECT_EQ(shape_path("Box"), original);
}

TEST_F(PathToolsWindow, PathSelectPicksAnotherShapeLayerUnderThePointer) {
    open_blank();
    add_box(QStringLiteral("Left"), 10, 10);
    add_box(QStringLiteral("Right"), 140, 90);
    canvas->set_tool(CanvasTool::PathSelect);
    // The layer added last is active, so the press on the other shape below has to change the
    // active layer as well.
    EXPECT_EQ(document().active_layer_id(), layer_named("Right")->id());
    EXPECT_EQ(canvas->path_pick_layer_for_testing(widget({30, 30})), layer_named("Left")->id());
    // One gesture both activates the layer under the pointer and moves its shape by 5 pixels. No
    // separate click to choose the layer is needed, and the formerly active shape stays where it
    // was.
    drag({30, 30}, {35, 30});
    EXPECT_EQ(document().active_layer_id(), layer_named("Left")->id());
    EXPECT_EQ(shape_path("Left").subpaths[0].anchors[0], corner(15, 10));
    EXPECT_EQ(shape_path("Right").subpaths[0].anchors[0], corner(140, 90));
}

TEST_F(PathToolsWindow, DirectSelectEditsOtherSelectedShapeLayersWithTheTarget) {
    open_blank();
    add_box(QStringLiteral("Left"), 10, 10);
    add_box(QStringLiteral("Right"), 140, 90);
    const std::uint64_t left = layer_named("Left")->id();
    const std::uint64_t right = layer_named("Right")->id();
    // Selects both shape layers with the right one active. The active layer is the main target of
    // the path tools; the other is edited along with it.
    harness.window().select_layers_in_layer_list({left, right}, right, true);
    ASSERT_EQ(document().active_layer_id(), right);
    canvas->set_tool(CanvasTool::DirectSelect);
    const std::size_t steps = undo_steps();
    // An anchor of the other selected layer: that layer's anchor alone is dragged.
    drag({70, 10}, {75, 14});
    EXPECT_EQ(shape_path("Left").subpaths[0].anchors[1], corner(75, 14));
    EXPECT_EQ(shape_path("Right").subpaths[0].anchors[1], corner(200, 90));
    // Points selected on layers other than the target are kept in a map by layer id. The target's
    // own set is empty here, which is why only the left shape moved.
    EXPECT_EQ(canvas->extra_path_point_selections().at(left), (PathPointSet{{0, 1}}));
    EXPECT_TRUE(canvas->selected_path_points().empty());
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Edit path");
    // Marquees over both shapes' right edges (the second with Shift) select in both; the drag moves both.
    click({230, 5});
    // The rectangle covers x from 65 to 78 and y from 5 to 55. That takes in anchor 1, which now
    // lies at (75, 14) after the first drag, and anchor 2 at (70, 50).
    drag({65, 5}, {78, 55});
    // Shift adds to what the first marquee selected. The rectangle is already 55 by 55, so
    // squaring it changes nothing, and it holds the right shape's (200, 90) and (200, 130).
    drag({185, 80}, {240, 135}, Qt::ShiftModifier);  // Shift keeps it square
    EXPECT_EQ(canvas->selected_path_points(), (PathPointSet{{0, 1}, {0, 2}}));
    EXPECT_EQ(canvas->extra_path_point_selections().at(left), (PathPointSet{{0, 1}, {0, 2}}));
    // The drag starts on a selected anchor of one layer and carries the selected points of both by
    // (3, 2): (200, 130) goes to (203, 132) and (70, 50) to (73, 52).
    drag({200, 90}, {203, 92});
    EXPECT_EQ(shape_path("Right").subpaths[0].anchors[2], corner(203, 132));
    EXPECT_EQ(shape_path("Left").subpaths[0].anchors[2], corner(73, 52));
    // Two steps since the count was taken: the first anchor drag and this one. The marquees
    // between them add none, and both layers share the second step, so one undo puts both back.
    EXPECT_EQ(undo_steps(), steps + 2);
    harness.trigger("edit.undo");
    EXPECT_EQ(shape_path("Left").subpaths[0].anchors[2], corner(70, 50));
    EXPECT_EQ(shape_path("Right").subpaths[0].anchors[2], corner(200, 130));
}

TEST_F(PathToolsWindow, DirectSelectEditsVectorMasksAndDocumentPaths) {
    open(masked_document(true));
    canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    canvas->set_tool(CanvasTool::DirectSelect);
    // Starts on the mask's anchor 2 at (50, 50). The edit has to go to the mask's path, as that is
    // the current edit target of the active layer.
    drag({50, 50}, {60, 55});
    EXPECT_EQ(layer_named("Masked")->vector_mask()->path.subpaths[0].anchors[2], corner(60, 55));
    EXPECT_EQ(last_label(), "Edit path");

    // A saved path chosen in the Paths panel.
    canvas->set_layer_edit_target(LayerEditTarget::Content);
    // Only a non-empty answer is asked for here, as a sign that the path was made. The id itself
    // is read from the document just below, where the new path stands last.
    ASSERT_EQ(script("return doc.addPath('Saved', {subpaths: [{anchors: [{x: 70, y: 10}, {x: 100, y: 10},"
                     " {x: 100, y: 40}]}]}).id;")
                  .isEmpty(),
              false);
    const std::uint64_t saved = document().paths().back().id();
    canvas->set_active_document_path(saved);
    // With the edit target back on the content, the pixel layer offers no path of its own, so the
    // chosen document path takes the drag at its anchor (100, 40).
    drag({100, 40}, {105, 45});
    EXPECT_EQ(document().paths().back().path().subpaths[0].anchors[2], corner(105, 45));
    EXPECT_EQ(script("var p = doc.paths[doc.paths.length - 1].getPath().subpaths[0].anchors[2];"
                     " return p.x + ',' + p.y;"),
              "105,45");
}

TEST_F(PathToolsWindow, AScriptThatRemovesTheEditedVectorMaskPutsTheCanvasBackOnContent) {
    open(masked_document(true));
    canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    canvas->set_tool(CanvasTool::DirectSelect);
    click({50, 50});
    ASSERT_FALSE(canvas->selected_path_points().empty());
    // A returned boolean comes back as [true], while a returned string comes as its bare text.
    // Scripts in these tests therefore mostly return strings.
    ASSERT_EQ(script("return doc.activeLayer.getVectorMask().enabled;"),
              "[true]");
    // The mask goes while the canvas is editing it. Its selected anchors are indices into a path
    // that no longer exists, so the selection has to be dropped together with the edit target.
    EXPECT_EQ(script("doc.activeLayer.removeVectorMask(); return 'ok';"), "ok");
    EXPECT_EQ(canvas->layer_edit_target(), LayerEditTarget::Content);
    EXPECT_TRUE(canvas->selected_path_points().empty());
    EXPECT_EQ(layer_named("Masked")->vector_mask(), nullptr);

    // Undone, the mask is back while the canvas keeps editing the content.
    harness.trigger("edit.undo");
    ASSERT_NE(layer_named("Masked")->vector_mask(), nullptr);
    // The edit target is not part of the undo step. Restoring the mask restores only the document,
    // and the user has to choose the mask again to edit it.
    EXPECT_EQ(canvas->layer_edit_target(), LayerEditTarget::Content);
}

TEST_F(PathToolsWindow, MoveToolDragsALinkedVectorMaskPath) {
    struct Case {
        const char* name;
        bool unlinked;
        bool empty;
        QPointF first_anchor;
        const char* error;
    };
    // The drag below moves by (8, 3). A linked path follows it from (10, 10) to (18, 13), an
    // unlinked one stays where it is, and an empty one has nothing to move and gives an error
    // instead. The anchor of the empty case is never looked at.
    const Case cases[] = {
        {"linked", false, false, {18, 13}, nullptr},
        {"unlinked", true, false, {10, 10}, nullptr},
        {"empty",
         false,
         true,
         {0, 0},
         "The vector mask has no path to move yet. Draw one with the Pen or a shape tool."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(masked_document(!c.empty, false, c.unlinked));
        canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
        canvas->set_tool(CanvasTool::Move);
        // The path lands where the pointer goes; snapping has tests of its own.
        canvas->set_snap_enabled(false);
        errors.clear();
        drag({30, 30}, {38, 33});
        const VectorPath& moved = layer_named("Masked")->vector_mask()->path;
        // A case with an error text expects an empty path both before and after. Only the other
        // cases may read the first anchor.
        if (c.error != nullptr) {
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back(), c.error);
            EXPECT_TRUE(moved.empty());
        } else {
            ASSERT_FALSE(moved.empty());
            EXPECT_EQ(moved.subpaths[0].anchors[0], corner(c.first_anchor.x(), c.first_anchor.y()));
        }
    }
}

TEST_F(PathToolsWindow, AStaleDocumentPathChoiceEditsTheResolvedOwner) {
    open_blank();
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{anchors: [{x: 10, y: 10}, {x: 60, y: 10}, {x: 60, y: 50}]}]});"
                     " doc.addPath('Gone', {subpaths: [{anchors: [{x: 150, y: 10}, {x: 200, y: 10},"
                     " {x: 200, y: 50}]}]}); return 'ok';"),
              "ok");
    const std::uint64_t gone = document().paths().back().id();
    canvas->set_active_document_path(gone);
    // The canvas still holds the id of the path removed here. It must not be used to look for
    // something to edit, since it no longer names a path.
    ASSERT_EQ(script("doc.paths[doc.paths.length - 1].remove(); return 'ok';"), "ok");
    // The target resolves to the work path; the edit goes there.
    canvas->set_tool(CanvasTool::DirectSelect);
    const std::size_t steps = undo_steps();
    // Anchor 2 of the work path lies at (60, 50). The stale choice neither blocks the edit nor
    // swallows it, and the edit is recorded as an ordinary step.
    drag({60, 50}, {70, 55});
    EXPECT_EQ(work_path()->subpaths[0].anchors[2], corner(70, 55));
    EXPECT_EQ(undo_steps(), steps + 1);
    harness.trigger("edit.undo");
    EXPECT_EQ(work_path()->subpaths[0].anchors[2], corner(60, 50));
}

TEST_F(PathToolsWindow, CtrlWithThePenBorrowsDirectSelect) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::Pen);
    // The press is on the box's anchor at (80, 20). With Ctrl held the Pen edits that anchor as
    // Direct Select would and places no point.
    drag({80, 20}, {84, 25}, Qt::ControlModifier);
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors[1], corner(84, 25));
    EXPECT_FALSE(canvas->pen_session_active());
    // The borrowing leaves the chosen tool as it was, so the Pen is at hand again once Ctrl is
    // released.
    EXPECT_EQ(canvas->path_edit_tool(), CanvasTool::Pen);
}

// psd-tools' view of the vector paths of every layer: "name: x,y x,y ..." per
// subpath, in document pixels.
constexpr const char* kPsdToolsPaths = R"(
import sys
from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.vector_mask is None:
        continue
    for subpath in layer.vector_mask.paths:
        points = ['%g,%g' % (round(k.anchor[1] * psd.width, 3), round(k.anchor[0] * psd.height, 3)) for k in subpath]
        print('%s: %s' % (layer.name, ' '.join(points)))
)";

// What psd-tools prints of the file's paths, or why it could not.
QString psd_tools_paths(const QTemporaryDir& folder, const QString& psd) {
    // The Python script goes into the caller's temporary folder, next to the PSD, and gets the
    // PSD's path as its argument. It reads each point as fractions of the document with y before
    // x, hence index 1 times the width and index 0 times the height. Layers without a vector path
    // print nothing.
    const QString script_path = folder.filePath("paths.py");
    QFile file(script_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("the script was not written");
    }
    file.write(kPsdToolsPaths);
    // Closed before Python starts, so that buffered text is written out and the whole script is on
    // disk.
    file.close();
    QProcess python;
    python.start("/usr/bin/python3", {script_path, psd});
    // A timeout of one minute, a program that could not be started and a failing script all end
    // here. The reason is returned as text and not raised, so the caller's check for the expected
    // points fails and prints it.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        return QStringLiteral("psd-tools failed: ") + QString::fromUtf8(python.readAllStandardError());
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

// ---- Pen hover edits.

TEST_F(PathToolsWindow, AddAnchorSplitsTheSegmentWithinItsEnds) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::AddAnchor);
    struct Case {
        double t;
        double split;  // the curve parameter the first segment is split at
    };
    // A split is held between 0.05 and 0.95 of the segment. A hit at 0.01 is moved up to 0.05 and
    // one at 0.99 down to 0.95, so the new anchor never lands practically on top of an existing
    // end.
    for (const Case c : {Case{0.01, 0.05}, Case{0.99, 0.95}}) {
        // The hit is filled in by hand because a mouse click could not aim at an exact curve
        // parameter. Segment {0, 0} means subpath 0 and the segment that leaves its anchor 0.
        CanvasWidget::PenHoverHit hit;
        hit.action = PenHoverAction::add_anchor;
        hit.segment = {0, 0};
        hit.t = c.t;
        const PathAnchor a = shape_path("Box").subpaths[0].anchors[0];
        const PathAnchor b = shape_path("Box").subpaths[0].anchors[1];
        const std::size_t steps = undo_steps();
        ASSERT_TRUE(canvas->apply_pen_hover_edit(hit));
        const PathSubpath& subpath = shape_path("Box").subpaths[0];
        ASSERT_EQ(subpath.anchors.size(), 5u);
        // The point is calculated on the curve as it was before the split. The parameter is not a
        // share of the length: with the handles on the anchors, 0.05 gives 3 × 0.05² − 2 × 0.05³ =
        // 0.00725 of the way, so x is 20.435 and not 23.
        const QPointF expected = cubic_point(a, b, c.split);
        EXPECT_NEAR(subpath.anchors[1].x, expected.x(), 1e-9);
        EXPECT_NEAR(subpath.anchors[1].y, expected.y(), 1e-9);
        EXPECT_TRUE(subpath.anchors[1].smooth);
        EXPECT_EQ(undo_steps(), steps + 1);
        EXPECT_EQ(last_label(), "Add anchor");
        // Back to four anchors, so that the next case and the closing segment below begin with the
        // plain box.
        harness.window().undo();
        ASSERT_EQ(shape_path("Box").subpaths[0].anchors.size(), 4u);
    }
    // A click on the closing segment, from the last anchor back to the first, inserts after the last anchor.
    const PathAnchor last = shape_path("Box").subpaths[0].anchors[3];
    const PathAnchor first = shape_path("Box").subpaths[0].anchors[0];
    // The left edge from (20, 60) up to (20, 20), so (20, 40). This segment has no following index
    // to insert before, and the new anchor must become number 4 at the end, not number 0.
    const QPointF middle((last.x + first.x) / 2.0, (last.y + first.y) / 2.0);
    click(middle);
    const PathSubpath& closed = shape_path("Box").subpaths[0];
    ASSERT_EQ(closed.anchors.size(), 5u);
    // A real click passes through pixel rounding and a search for the nearest place on the curve,
    // so 1.5 pixels of difference are allowed here, unlike in the cases above.
    EXPECT_NEAR(closed.anchors[4].x, middle.x(), 1.5);
    EXPECT_NEAR(closed.anchors[4].y, middle.y(), 1.5);
}

TEST_F(PathToolsWindow, DeleteAnchorClicksEmptyTheShapeAndConvertTogglesHandles) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::ConvertPoint);
    click({80, 20});  // a corner: smooth, handles a sixth of (20, 20)→(80, 60)
    PathAnchor a = shape_path("Box").subpaths[0].anchors[1];
    EXPECT_TRUE(a.smooth);
    // The handles run parallel to the line from the previous anchor to the next. That line is (60,
    // 40), and a sixth of it is (10, 6.67), once forwards for the outgoing handle and once
    // backwards for the incoming one.
    EXPECT_NEAR(a.out_x - a.x, 10.0, 1e-9);
    EXPECT_NEAR(a.out_y - a.y, 40.0 / 6.0, 1e-9);
    EXPECT_NEAR(a.x - a.in_x, 10.0, 1e-9);
    EXPECT_EQ(last_label(), "Convert point");
    // The same click on the now smooth point goes the other way. The anchor stays in place and
    // both handles fall back onto it.
    click({80, 20});  // smooth: the handles retract
    a = shape_path("Box").subpaths[0].anchors[1];
    EXPECT_FALSE(a.smooth);
    EXPECT_EQ(a.in_x, a.x);
    EXPECT_EQ(a.out_y, a.y);

    canvas->set_tool(CanvasTool::DeleteAnchor);
    const std::size_t steps = undo_steps();
    // With the Pen, Alt over an anchor means converting it. The delete tool has one task only, so
    // here the modifier is ignored.
    click({20, 20}, Qt::AltModifier);  // Alt still deletes with this tool
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors.size(), 3u);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Delete anchor");
    // What was anchor 1 is now anchor 0, as (20, 20) is gone. Clicking by position and not by
    // index keeps the test independent of that shift.
    click({80, 20});
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors.size(), 2u);
    click({80, 60});  // one of two: the subpath goes
    EXPECT_TRUE(shape_path("Box").subpaths.empty());
    // Three clicks, three steps. The layer itself remains with an empty path; this test does not
    // expect it to be removed.
    EXPECT_EQ(undo_steps(), steps + 3);
}

TEST_F(PathToolsWindow, DeletingEverySelectedAnchorReportsTheEmptiedLayerOnce) {
    open_blank();
    add_box();
    const std::uint64_t id = layer_named("Box")->id();
    // One entry per call of the callback, each with the layer ids it was given. This tells one
    // report of a layer from several reports of the same one.
    std::vector<std::vector<std::uint64_t>> reports;
    canvas->set_shape_layers_emptied_callback(
        [&reports](std::vector<std::uint64_t> ids) { reports.push_back(std::move(ids)); });
    canvas->set_tool(CanvasTool::DirectSelect);
    click({50, 20}, Qt::AltModifier);  // the whole subpath
    ASSERT_EQ(canvas->selected_path_points().size(), 4u);
    const std::size_t steps = undo_steps();
    // The four anchors are removed in one go, so the layer becomes empty once and is reported
    // once, in a single step. Removing them one by one would have made several of both.
    canvas->delete_selected_path_anchors();
    EXPECT_TRUE(shape_path("Box").subpaths.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::vector<std::uint64_t>{id});
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Delete anchors");
    EXPECT_TRUE(canvas->selected_path_points().empty());
}

TEST_F(PathToolsWindow, PenHoverHitsFollowTheToolAndItsOptions) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::Pen);
    // Passes the same place twice, as a widget position and as a document position, and keeps only
    // the action. No click is made, so the shape stays the same for all the questions.
    const auto hit = [this](QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        return canvas->pen_hover_hit(widget(point), point, modifiers).action;
    };
    canvas->set_pen_auto_add_delete(true);
    EXPECT_EQ(hit({50, 20}), PenHoverAction::add_anchor);
    EXPECT_EQ(hit({20, 20}), PenHoverAction::delete_anchor);
    EXPECT_EQ(hit({20, 20}, Qt::AltModifier), PenHoverAction::convert_anchor);
    // With the option off the Pen leaves the shape's segments alone, so a click there may start a
    // new path.
    canvas->set_pen_auto_add_delete(false);
    EXPECT_EQ(hit({50, 20}), PenHoverAction::none);
    canvas->set_tool(CanvasTool::DeleteAnchor);
    // The option is still off at this point. The dedicated tool does not depend on it, nor on Alt,
    // but it offers nothing over a segment because there is no anchor to delete.
    EXPECT_EQ(hit({20, 20}, Qt::AltModifier), PenHoverAction::delete_anchor);
    EXPECT_EQ(hit({50, 20}), PenHoverAction::none);

}

TEST_F(PathToolsWindow, APenOverAnOpenEndContinuesItEvenWithoutAutoAddDelete) {
    open_blank();
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: false, anchors: [{x: 10, y: 10}, {x: 50, y: 10}]}]});"
                     " return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::Pen);
    canvas->set_pen_auto_add_delete(false);
    // Continuing an open end is part of drawing and not of adding or deleting points, so the
    // option does not switch it off. The middle of the same path, asked about next, gives nothing.
    EXPECT_EQ(canvas->pen_hover_hit(widget({50, 10}), {50, 10}, {}).action, PenHoverAction::continue_path);
    EXPECT_EQ(canvas->pen_hover_hit(widget({30, 10}), {30, 10}, {}).action, PenHoverAction::none);
}

TEST_F(PathToolsWindow, TheAddHintIsSentOncePerKindOfTarget) {
    open_blank();
    add_box();
    std::vector<QString> hints;
    canvas->set_status_callback([&hints](const QString& text) { hints.push_back(text); });
    canvas->set_tool(CanvasTool::AddAnchor);
    // Choosing the tool may send a text of its own. Clearing here leaves only what the hovering
    // sends.
    hints.clear();
    // Three points on three different edges, with no button held. The target changes each time but
    // its kind does not, so the remembered hint keeps the text from being sent again.
    for (const QPointF point : {QPointF(50, 20), QPointF(80, 40), QPointF(50, 60)}) {
        QMouseEvent event(QEvent::MouseMove, widget(point), canvas->mapToGlobal(widget(point)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    const auto adds = std::ranges::count_if(hints, [](const QString& h) { return h.startsWith("Click to add a point"); });
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(canvas->last_path_hover_hint(), PenHoverAction::add_anchor);
}

// ---- The path edit overlay.

// What the overlay shows at an anchor: the glyph's white (hollow) or blue
// (selected) centre, or nothing of it.
enum class AnchorShown { none, hollow, selected };

// Compares exact colours at the centre of a glyph. The image is a grab of the whole canvas, so
// positions from at() can be used directly as long as one widget pixel is one image pixel. A
// colour that is neither of the two means that no anchor is drawn there.
AnchorShown anchor_shown(const QImage& image, QPoint at) {
    const QColor c = image.pixelColor(at);
    if (c == QColor(Qt::white)) {
        return AnchorShown::hollow;
    }
    return c == QColor(0x1E, 0x88, 0xFF) ? AnchorShown::selected : AnchorShown::none;
}

TEST_F(PathToolsWindow, TheOverlayShowsAnchorsByToolAndSelection) {
    open_blank();
    add_box();
    // Grabs the canvas anew for each question, so the answer always shows the state after the
    // latest click or tool change.
    const auto shown = [this](QPointF point) {
        return anchor_shown(canvas->grab().toImage(), at(point));
    };
    const QPointF corners[] = {{20, 20}, {80, 20}, {80, 60}, {20, 60}};
    // Path Select: an unselected component shows its outline but no anchors.
    canvas->set_tool(CanvasTool::PathSelect);
    for (const QPointF corner : corners) {
        EXPECT_EQ(shown(corner), AnchorShown::none) << corner.x() << "," << corner.y();
    }
    // Its outline is drawn: the top edge's middle is path blue or its halo, not the red fill.
    const QColor edge = canvas->grab().toImage().pixelColor(at({50, 20}));
    EXPECT_NE(edge, QColor(255, 0, 0));
    // Direct Select: every anchor, the clicked one filled, with its handles.
    canvas->set_tool(CanvasTool::DirectSelect);
    for (const QPointF corner : corners) {
        EXPECT_EQ(shown(corner), AnchorShown::hollow) << corner.x() << "," << corner.y();
    }
    // Only the clicked anchor is filled and its neighbour stays hollow: Direct Select shows the
    // selection point by point.
    click({80, 20});
    EXPECT_EQ(shown({80, 20}), AnchorShown::selected);
    EXPECT_EQ(shown({20, 20}), AnchorShown::hollow);
    // Path Select: a click on the shape selects its component, whose anchors then show filled.
    canvas->set_tool(CanvasTool::PathSelect);
    // The click is in the middle of the fill, away from any edge. For Path Select the inside of a
    // shape belongs to the shape, so the component is selected.
    click({50, 40});
    for (const QPointF corner : corners) {
        EXPECT_EQ(shown(corner), AnchorShown::selected) << corner.x() << "," << corner.y();
    }
}

TEST_F(PathToolsWindow, NothingOfTheOverlayWhileThePenDraws) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::DirectSelect);
    // Proves that the anchor at (20, 60) was visible before the Pen took over. Without this the
    // later check for none would pass even if nothing had ever been drawn there.
    EXPECT_EQ(anchor_shown(canvas->grab().toImage(), at({20, 60})), AnchorShown::hollow);
    canvas->set_tool(CanvasTool::Pen);
    click({150, 120});
    ASSERT_TRUE(canvas->pen_session_active());
    const QImage image = canvas->grab().toImage();
    EXPECT_EQ(anchor_shown(image, at({20, 60})), AnchorShown::none);
    EXPECT_EQ(image.pixelColor(at({50, 20})), QColor(255, 0, 0));  // no outline over the fill's edge
}

TEST_F(PathToolsWindow, EditedShapesAndVectorMasksSurviveAPsdFile) {
    open(masked_document(true));
    canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    canvas->set_tool(CanvasTool::DirectSelect);
    drag({50, 50}, {60, 70});
    // The edit target goes back to the content before the shape is added, so that the next Direct
    // Select drag works on the box and not on the mask.
    canvas->set_layer_edit_target(LayerEditTarget::Content);
    add_box();
    canvas->set_tool(CanvasTool::DirectSelect);
    drag({80, 60}, {100, 70});
    ASSERT_EQ(shape_path("Box").subpaths[0].anchors[2], corner(100, 70));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("edited.psd");
    // The file is opened again by the application itself and the anchors are read from the
    // reopened document. A PSD stores path points as fixed-point fractions of the document size,
    // so a value such as 100 may return minutely different and is rounded to three decimals.
    EXPECT_EQ(
        script(QStringLiteral("if (!doc.saveAs('%1')) return 'not saved'; var again = app.open('%1');"
                              " return again.findLayer('Box').getShape().path.subpaths[0].anchors.map(function (a) {"
                              " return Math.round(a.x * 1000) / 1000 + ',' + Math.round(a.y * 1000) / 1000;"
                              " }).join(' ');")
                   .arg(target)),
        "20,20 80,20 100,70 20,60");

    // A second reader checks the same file. A mistake made alike in writing and in reading would
    // cancel out in the check above but not here.
    const QString out = psd_tools_paths(folder, target);
    EXPECT_TRUE(out.contains("Masked: 10,10 50,10 60,70 10,50")) << out.toStdString();
    EXPECT_TRUE(out.contains("Box: 20,20 80,20 100,70 20,60")) << out.toStdString();
}

// ---- The shape clipboard.

[[nodiscard]] QAction* window_action(test::WindowHarness& harness, const char* name) {
    // Finds an action by its object name anywhere below the window. A wrong name is reported by
    // the check, and the caller then receives null, so the names have to match those of the
    // window.
    QAction* action = harness.window().findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
}

// Copied shapes paste as a new set of groups every time, whatever the tool; each paste is one step.
TEST_F(PathToolsWindow, CopiedShapesPasteAsNewGroupsEachTime) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    click({50, 40});
    ASSERT_EQ(canvas->path_edit_selected_groups().size(), 1u);
    // Copied before any paste, because the live path grows with each one.
    const VectorPath original = shape_path("Box");
    test::StatusMessages status(harness.window().statusBar());
    const std::size_t steps = undo_steps();
    // The path context menu's Selected Shapes submenu holds the clipboard entries.
    QTest::mouseClick(canvas, Qt::RightButton, {}, at({50, 40}));
    QMenu* menu = canvas->canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    const QMenu* shapes = menu->findChild<QMenu*>(QStringLiteral("canvasPathSelectedShapesMenu"));
    ASSERT_NE(shapes, nullptr);
    QAction* copy = window_action(harness, "pathShapesCopyAction");
    // The submenu shows the window's own action and not a twin, so one enabled state and one
    // trigger serve both the menu and the test.
    ASSERT_TRUE(shapes->actions().contains(copy));
    ASSERT_TRUE(copy->isEnabled());
    EXPECT_FALSE(window_action(harness, "pathShapesPasteAction")->isEnabled()) << "nothing copied yet";
    menu->close();
    // Triggered after the menu is closed. The action belongs to the window, so it stays valid when
    // the menu goes away.
    copy->trigger();
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Copied 1 shape(s)")));
    EXPECT_EQ(undo_steps(), steps) << "a copy records nothing";

    canvas->set_tool(CanvasTool::Move);
    // The enabled states are brought up to date by this function and are not worked out when they
    // are read, so it is called after the tool change and before the checks.
    refresh_path_edit_action_states(harness.window());
    QAction* paste = window_action(harness, "pathShapesPasteAction");
    ASSERT_TRUE(paste->isEnabled()) << "any tool pastes copied shapes";
    EXPECT_FALSE(window_action(harness, "pathShapesCopyAction")->isEnabled()) << "copying needs a path tool";
    for (int round = 1; round <= 2; ++round) {
        paste->trigger();
        const VectorPath& path = shape_path("Box");
        // The original shape plus one new group per round. If a paste reused the group of the copy
        // before, the second round would still count two and the shapes could not be told apart.
        ASSERT_EQ(all_groups(path).size(), static_cast<std::size_t>(round + 1));
        // Each paste lands exactly where the source lies, without an offset, and becomes the
        // selection, so it can be dragged away at once.
        EXPECT_EQ(path.subpaths.back().anchors, original.subpaths[0].anchors);
        EXPECT_EQ(canvas->path_edit_selected_groups(), std::vector<int>{path.subpaths.back().shape_group});
        EXPECT_EQ(undo_steps(), steps + round);
        EXPECT_EQ(last_label(), "Paste shapes");
        EXPECT_TRUE(status.taken().contains(QStringLiteral("Pasted 1 shape(s)")));
    }
    EXPECT_TRUE(layer_named("Box")->vector_shape()->parts.empty()) << "pasted shapes take the layer's paint";
    harness.trigger("edit.undo");
    // One undo takes back the second paste only: the original and the first copy remain.
    EXPECT_EQ(all_groups(shape_path("Box")).size(), 2u);
}

// Shapes and layers share the window's one clipboard: each copy replaces what the other left, and Paste takes
// whichever came last.
TEST_F(PathToolsWindow, ShapeAndLayerCopiesReplaceEachOtherInTheOneClipboard) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    click({50, 40});
    // The ordinary Copy command decides by context. With a path tool and a selected component it
    // takes the shapes and leaves the payload's layers and pixels empty.
    harness.trigger("edit.copy");
    const ClipboardPayload* payload = clipboard_payload(harness.window());
    ASSERT_NE(payload, nullptr);
    ASSERT_TRUE(payload->copied_shapes.has_value());
    EXPECT_TRUE(payload->layers.empty());
    EXPECT_TRUE(payload->pixels.empty());

    // With the Move tool the same command copies the active layer. The payload is fetched again
    // afterwards, because the pointer from before belongs to the replaced content.
    canvas->set_tool(CanvasTool::Move);
    harness.trigger("edit.copy");
    payload = clipboard_payload(harness.window());
    ASSERT_NE(payload, nullptr);
    EXPECT_FALSE(payload->copied_shapes.has_value()) << "the layer copy replaced the shapes";
    EXPECT_TRUE(payload->copied_shape_layers.empty());
    ASSERT_EQ(payload->layers.size(), 1u);
    const std::size_t layers = document().layers().size();
    harness.trigger("edit.paste");
    // One more layer but still one group in the box: Paste took the layer and did not fall back to
    // the shapes copied earlier.
    EXPECT_EQ(document().layers().size(), layers + 1) << "the copied layer came back";
    EXPECT_EQ(all_groups(shape_path("Box")).size(), 1u) << "no shapes were pasted";

    canvas->set_tool(CanvasTool::PathSelect);
    click({50, 40});
    harness.trigger("edit.copy");
    payload = clipboard_payload(harness.window());
    ASSERT_NE(payload, nullptr);
    EXPECT_TRUE(payload->copied_shapes.has_value());
    EXPECT_TRUE(payload->layers.empty()) << "the shape copy replaced the layer";
}

// Into a layer of parts the pasted shapes come as one more part that paints as their source did.
TEST_F(PathToolsWindow, ShapesPastedIntoALayerOfPartsGetOnePartOfTheirOwn) {
    open_blank();
    add_box();
    {
        // Gives the box a part by hand, changing the model directly. The part claims the box's
        // only group and repeats the layer's fill, so the look stays the same while the layer now
        // counts as one made of parts.
        Layer* box = document().find_layer(layer_named("Box")->id());
        VectorShapeContent content = *box->vector_shape();
        VectorShapePart part;
        part.groups = {content.path.subpaths[0].shape_group};
        part.fill = content.fill;
        content.parts = {part};
        box->set_vector_shape(std::move(content));
    }
    ASSERT_EQ(script("doc.addShape('Green', {type: 'rectangle', x: 120, y: 90, width: 40, height: 40},"
                     " {fill: '#00ff00'}); return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::PathSelect);
    click({140, 110});
    harness.trigger("edit.copy");
    // This click only chooses the destination. It makes the box the active layer, and the
    // clipboard still holds the green shape.
    click({50, 40});
    ASSERT_EQ(document().active_layer_id(), layer_named("Box")->id());
    harness.trigger("edit.paste");
    const VectorShapeContent& content = *layer_named("Box")->vector_shape();
    ASSERT_EQ(content.parts.size(), 2u);
    ASSERT_EQ(all_groups(content.path).size(), 2u);
    // The new part lists the group that the pasted subpath received in this layer, not the number
    // it had in its source, and it brings the source's green fill along. Without that the shape
    // would have no paint of its own in a layer of parts.
    EXPECT_EQ(content.parts[1].groups, std::vector<std::int32_t>{content.path.subpaths[1].shape_group});
    EXPECT_EQ(content.parts[1].fill, layer_named("Green")->vector_shape()->fill);
    EXPECT_EQ(last_label(), "Paste shapes");
}

// Cutting every shape of a shape layer deletes it in the step; pasted with nothing to take them, the shapes come
// back as a shape layer of their own, which psd-tools reads from a saved file.
TEST_F(PathToolsWindow, CutShapesLeaveNoEmptyLayerAndPasteAsANewShapeLayer) {
    open_blank();
    add_box(QStringLiteral("Lower"), 120, 90);
    add_box(QStringLiteral("Cut"), 20, 20);
    canvas->set_tool(CanvasTool::DirectSelect);
    // Alt on the top edge selects the whole subpath. The four anchors make up one complete shape,
    // so the cut can take it.
    click({50, 20}, Qt::AltModifier);
    ASSERT_EQ(canvas->path_edit_selected_groups().size(), 1u);
    test::StatusMessages status(harness.window().statusBar());
    const std::size_t steps = undo_steps();
    harness.trigger("edit.cut");
    // The cut took the layer's only shape, so the layer goes too, inside the same step. An undo
    // therefore has to bring back layer and shape together.
    EXPECT_EQ(layer_named("Cut"), nullptr);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Cut shapes");
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Cut 1 shape(s)")));

    // A pixel layer leaves the path tools nothing to paste into.
    ASSERT_EQ(script("doc.addLayer('Pixels'); return 'ok';"), "ok");
    // States the condition that the rest of the test needs: with no path target the paste cannot
    // add to an existing shape and has to make a layer.
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::none);
    const std::size_t layers = document().layers().size();
    harness.trigger("edit.paste");
    ASSERT_EQ(document().layers().size(), layers + 1);
    const Layer* pasted = document().find_layer(*document().active_layer_id());
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->vector_shape(), nullptr);
    EXPECT_NE(pasted->name(), "Cut") << "named as a duplicate of its source";
    // The source layer is gone, so the fill is compared with that of the other box, which was made
    // with the same red. The paint therefore travelled in the clipboard and was not looked up in
    // the document.
    EXPECT_EQ(pasted->vector_shape()->fill, layer_named("Lower")->vector_shape()->fill);
    EXPECT_EQ(last_label(), "Paste shapes");
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Pasted 1 shape(s)")));

    const QString out = saved_psd_paths(QStringLiteral("pasted.psd"));
    EXPECT_TRUE(out.contains(QString::fromStdString(pasted->name()) + ": 20,20 80,20 80,60 20,60"))
        << out.toStdString();
    // Undoing the paste removes the new layer again, so the number of layers is back to what it
    // was before it.
    harness.trigger("edit.undo");
    EXPECT_EQ(document().layers().size(), layers);
}

// A text area keeps one outline: shapes pasted while its boundary is the target come as a shape layer of their own.
TEST_F(PathToolsWindow, ShapesPastedOnATextAreaMakeAShapeLayer) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    click({50, 40});
    harness.trigger("edit.copy");
    ASSERT_EQ(script("doc.addTextLayer('Area', {area: {subpaths: [{closed: true, anchors: [{x: 120, y: 80},"
                     " {x: 220, y: 80}, {x: 220, y: 150}, {x: 120, y: 150}]}]}}); return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::text_path);
    // A copy of the boundary, for comparison once the paste is done.
    const VectorPath boundary = *canvas->path_edit_target_path();
    const std::size_t layers = document().layers().size();
    // The clipboard holds a shape while the current target is the text's boundary. One more layer
    // afterwards means that the shape was not merged into the outline in which the text flows.
    harness.trigger("edit.paste");
    ASSERT_EQ(document().layers().size(), layers + 1);
    const Layer* pasted = document().find_layer(*document().active_layer_id());
    ASSERT_NE(pasted->vector_shape(), nullptr);
    EXPECT_EQ(pasted->vector_shape()->path.subpaths[0].anchors, shape_path("Box").subpaths[0].anchors);
    const Layer* area = layer_named("Area");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->vector_shape(), nullptr);
    // The paste made its own layer active. The text layer is activated directly in the document,
    // with the tool switched away and back around it, so that the canvas settles on the boundary
    // as its target again.
    canvas->set_tool(CanvasTool::Move);
    harness.window().document().set_active_layer(area->id());
    canvas->set_tool(CanvasTool::DirectSelect);
    EXPECT_EQ(*canvas->path_edit_target_path(), boundary) << "the boundary is untouched";
}

// Shapes cut from a saved path leave it empty but in place, and paste into a vector mask as one more shape; the
// script host reads both paths back.
TEST_F(PathToolsWindow, ShapesMoveFromASavedPathIntoAVectorMask) {
    open(masked_document(true));
    ASSERT_FALSE(script("return doc.addPath('Saved', {subpaths: [{closed: true, anchors: [{x: 70, y: 10},"
                        " {x: 100, y: 10}, {x: 100, y: 40}]}]}).id;")
                     .isEmpty());
    const std::uint64_t saved = document().paths().back().id();
    canvas->set_active_document_path(saved);
    canvas->set_tool(CanvasTool::PathSelect);
    // A point on the right edge between (100, 10) and (100, 40). A path in the document has no
    // fill to hit, so the click is placed on its outline.
    click({100, 25});
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::document_path);
    ASSERT_EQ(canvas->path_edit_selected_groups().size(), 1u);
    harness.trigger("edit.cut");
    // The path entry survives the cut with no subpaths, unlike a shape layer, which is removed
    // when its last shape goes. A saved path is an item of its own that the user named.
    ASSERT_NE(document().find_path(saved), nullptr);
    EXPECT_TRUE(document().find_path(saved)->path().subpaths.empty());
    EXPECT_EQ(last_label(), "Cut shapes");

    canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::vector_mask);
    harness.trigger("edit.paste");
    EXPECT_EQ(last_label(), "Paste shapes");
    // Two subpaths in the mask, the old square and the pasted triangle, and none in the saved
    // path. Numbers and separator are joined into a string, so the result arrives as plain text.
    EXPECT_EQ(script("var l = doc.findLayer('Masked'); return l.getVectorMask().path.subpaths.length + ' ' +"
                     " doc.paths[doc.paths.length - 1].getPath().subpaths.length;"),
              "2 0");
    // The shape keeps its document position when it changes owner: its second anchor is still at
    // (100, 10).
    EXPECT_EQ(layer_named("Masked")->vector_mask()->path.subpaths[1].anchors[1], corner(100, 10));
}

// Under a preview dialog's lock a copy still fills the clipboard, while cut and paste only show the lock message.
TEST_F(PathToolsWindow, UnderThePreviewLockShapesCopyButNeitherCutNorPaste) {
    open_blank();
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: false, anchors: [{x: 10, y: 10}, {x: 50, y: 10}]},"
                     " {closed: false, anchors: [{x: 100, y: 10}, {x: 140, y: 10}]}]}); return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::PathSelect);
    click({30, 10});
    ASSERT_EQ(canvas->path_edit_selected_groups().size(), 1u);
    const VectorPath before = *work_path();
    harness.window().begin_preview_dialog_edit_lock();
    refresh_path_edit_action_states(harness.window());
    // The actions are disabled under the lock, so triggering them would do nothing. The commands
    // are therefore called directly below, to see how they behave themselves when something else
    // reaches them.
    for (const char* name : {"pathShapesCutAction", "pathShapesCopyAction", "pathShapesPasteAction"}) {
        EXPECT_FALSE(window_action(harness, name)->isEnabled()) << name;
    }
    test::StatusMessages status(harness.window().statusBar());
    const std::size_t steps = undo_steps();
    copy_path_components(harness.window(), false);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Copied 1 shape(s)")));
    // The flag asks for a cut. Under the lock it must neither remove the shape nor add a step,
    // which is checked together with the paste.
    copy_path_components(harness.window(), true);
    // True means that the request was handled, here by showing the lock message. The caller can
    // thus tell it from a paste for which no shapes were there at all.
    EXPECT_TRUE(paste_path_components(harness.window())) << "the paste was dealt with";
    EXPECT_EQ(*work_path(), before);
    EXPECT_EQ(undo_steps(), steps);
    harness.window().end_preview_dialog_edit_lock();
    refresh_path_edit_action_states(harness.window());

    // The work path's shapes travel without a layer; pasted back they add a third open subpath.
    window_action(harness, "pathShapesPasteAction")->trigger();
    // The two original subpaths and the copy of the first, which comes last and has the same
    // anchors. That the copy made under the lock can be pasted afterwards shows that it really
    // filled the clipboard.
    ASSERT_EQ(work_path()->subpaths.size(), 3u);
    EXPECT_EQ(work_path()->subpaths[2].anchors, before.subpaths[0].anchors);
    EXPECT_EQ(undo_steps(), steps + 1);
}

// A pattern the copied shape paints with joins a document that lacks it inside the paste's step, so undo takes it
// away again; a document that knows the id keeps its own record.
TEST_F(PathToolsWindow, PastedShapesBringTheirPatternOnlyWhereItIsMissing) {
    // A small tile of one grey value. Two tiles with different greys stand for two patterns that
    // share an id.
    const auto tile = [](std::uint8_t grey) {
        PixelBuffer pixels(2, 2, PixelFormat::rgba8());
        pixels.clear(grey);
        return pixels;
    };
    Document source(240, 160, PixelFormat::rgba8());
    source.metadata().pattern_store.adopt(PatternResource{"dots-id", "Dots", tile(90)});
    open(std::move(source));
    ASSERT_EQ(script("doc.addShape('Dotted', {type: 'rectangle', x: 20, y: 20, width: 60, height: 40},"
                     " {fill: {type: 'pattern', source: 'document', resourceId: 'dots-id'}}); return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::PathSelect);
    click({50, 40});
    harness.trigger("edit.copy");
    ASSERT_EQ(layer_named("Dotted")->vector_shape()->fill.pattern_id, "dots-id");
    ASSERT_NE(clipboard_payload(harness.window()), nullptr);
    // The pattern travels with the copied shape. The shape itself holds only the pattern's id,
    // which would lead nowhere in a document that does not have it.
    ASSERT_EQ(clipboard_payload(harness.window())->pattern_resources.size(), 1u);

    // The clipboard belongs to the window, so the copy made in the first document can be pasted
    // into both of these. The first lacks the pattern; the second has another one with the same
    // id, named Mine.
    for (const bool knows : {false, true}) {
        Document other(240, 160, PixelFormat::rgba8());
        if (knows) {
            other.metadata().pattern_store.adopt(PatternResource{"dots-id", "Mine", tile(10)});
        }
        open(std::move(other));
        const std::size_t patterns = document().metadata().pattern_store.patterns.size();
        harness.trigger("edit.paste");
        const PatternStore& store = document().metadata().pattern_store;
        ASSERT_NE(store.find("dots-id"), nullptr) << knows;
        // Where the id is already known, the document's own pattern wins. Replacing it would
        // change the look of other layers that use it.
        EXPECT_EQ(store.find("dots-id")->name, knows ? "Mine" : "Dots");
        EXPECT_EQ(store.patterns.size(), knows ? patterns : patterns + 1);
        harness.trigger("edit.undo");
        // In the first document the count falls back by one, because the pattern came within the
        // paste's step. In the second it never changed.
        EXPECT_EQ(document().metadata().pattern_store.patterns.size(), patterns) << knows;
    }
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

using Command = CanvasWidget::PathPointCommand;

// Two open subpaths of the work path: A (10, 10)–(50, 10)–(50, 40) and B (100, 10)–(140, 10)–(140, 40).
constexpr const char* kTwoOpenPaths =
    "doc.setWorkPath({subpaths: [{closed: false, anchors: [{x: 10, y: 10}, {x: 50, y: 10}, {x: 50, y: 40}]},"
    " {closed: false, anchors: [{x: 100, y: 10}, {x: 140, y: 10}, {x: 140, y: 40}]}]}); return 'ok';";

// ---- Point commands and welding.

TEST_F(PathToolsWindow, JoinTakesTwoSelectedEndsAndClosesTheSubpathsOfThree) {
    open_blank();
    ASSERT_EQ(script(kTwoOpenPaths), "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    click({50, 40});
    click({100, 10}, Qt::ShiftModifier);
    // Each entry is a subpath and an anchor index: the last point of A and the first point of B.
    // Both are ends of open subpaths, which the join needs.
    ASSERT_EQ(canvas->selected_path_points(), (PathPointSet{{0, 2}, {1, 0}}));
    EXPECT_TRUE(canvas->path_point_command_available(Command::join_end_points));
    const std::size_t steps = undo_steps();
    ASSERT_TRUE(canvas->run_path_point_command(Command::join_end_points));
    ASSERT_EQ(work_path()->subpaths.size(), 1u);
    // Three anchors of each path. The ends are 50 pixels apart and are connected by a new segment,
    // so none of them is merged away, and the result is still open.
    EXPECT_EQ(work_path()->subpaths[0].anchors.size(), 6u);
    EXPECT_FALSE(work_path()->subpaths[0].closed);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Join end points");
    EXPECT_EQ(script("return 'n' + doc.workPath.getPath().subpaths.length;"), "n1");
    harness.trigger("edit.undo");
    ASSERT_EQ(work_path()->subpaths.size(), 2u);

    // Three ends are selected now: both of A and one of B. With more than two there is no single
    // pair to connect, so each subpath that has a selected end is closed by itself, even B with
    // only one.
    click({10, 10});
    click({50, 40}, Qt::ShiftModifier);
    click({100, 10}, Qt::ShiftModifier);
    ASSERT_EQ(canvas->selected_path_points().size(), 3u);
    ASSERT_TRUE(canvas->run_path_point_command(Command::join_end_points));
    ASSERT_EQ(work_path()->subpaths.size(), 2u);
    EXPECT_TRUE(work_path()->subpaths[0].closed);
    EXPECT_TRUE(work_path()->subpaths[1].closed);
}

// The Layer > Shape entries: enabled with the points they need, their reasons
// otherwise, and a join through the menu entry as one step.
TEST_F(PathToolsWindow, TheShapeMenuPointEntriesFollowTheSelectedPoints) {
    QAction* join = harness.window().findChild<QAction*>(QStringLiteral("pathJoinEndPointsAction"));
    ASSERT_NE(join, nullptr);
    QMenu* shape = harness.window().findChild<QMenu*>(QStringLiteral("layerShapeMenu"));
    ASSERT_NE(shape, nullptr);
    // Sends the signal that the menu gives just before it opens. The entries are refreshed on it,
    // so the test gets up-to-date states without showing a menu.
    const auto refresh = [shape] { QMetaObject::invokeMethod(shape, "aboutToShow"); };
    const auto reason = [](const QAction* action) {
        return action->property(kActionDisabledReasonProperty).toString();
    };
    refresh();
    // Before any document is open the entry is disabled with no reason given, as there is no
    // canvas whose requirement could be named.
    EXPECT_FALSE(join->isEnabled()) << "no document";
    EXPECT_TRUE(reason(join).isEmpty()) << "no canvas, no reason";

    open_blank();
    ASSERT_EQ(script(kTwoOpenPaths), "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    refresh();
    const QAction* shapes_layer = harness.window().findChild<QAction*>(QStringLiteral("pathShapesToNewLayerAction"));
    ASSERT_NE(shapes_layer, nullptr);
    EXPECT_FALSE(shapes_layer->isEnabled());
    EXPECT_EQ(reason(shapes_layer), QStringLiteral("Select shapes with Path Select or Direct Select first"));
    EXPECT_FALSE(join->isEnabled());
    EXPECT_EQ(reason(join), CanvasWidget::path_point_command_requirement(Command::join_end_points));
    // Without points a command refuses with what it needs and records nothing.
    const std::size_t before = undo_steps();
    test::StatusMessages status(harness.window().statusBar());
    // The window's function and not the canvas's member of the same name. It takes the command as
    // a number, and 0 is the break command, as the message expected below confirms.
    run_path_point_command(harness.window(), 0);
    EXPECT_EQ(undo_steps(), before);
    EXPECT_TRUE(status.taken().contains(CanvasWidget::path_point_command_requirement(Command::break_at_point)));
    click({50, 40});

    click({100, 10}, Qt::ShiftModifier);
    refresh();
    // With two ends selected the entry is enabled and its old reason is gone. A reason left behind
    // would explain a block that no longer exists.
    ASSERT_TRUE(join->isEnabled());
    EXPECT_TRUE(reason(join).isEmpty());
    const std::size_t steps = undo_steps();
    join->trigger();
    EXPECT_EQ(work_path()->subpaths.size(), 1u);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Join end points");
}

// Layer > Shape > Unite Shapes on two selected shape layers: the lower one keeps both shapes as one step,
// and psd-tools reads the united subpaths back from a saved file.
TEST_F(PathToolsWindow, UniteShapesCombinesTheSelectedShapeLayersIntoTheLowerOne) {
    open_blank();
    add_box(QStringLiteral("Lower"), 20, 20);
    add_box(QStringLiteral("Upper"), 60, 40);
    const std::uint64_t lower = layer_named("Lower")->id();
    const std::uint64_t upper = layer_named("Upper")->id();
    // Both layers are selected and the upper one is active. The result must still go into the
    // lower one, so the outcome does not depend on which is active.
    harness.window().select_layers_in_layer_list({lower, upper}, upper, false);
    QMenu* shape = harness.window().findChild<QMenu*>(QStringLiteral("layerShapeMenu"));
    ASSERT_NE(shape, nullptr);
    QMetaObject::invokeMethod(shape, "aboutToShow");
    QAction* unite = harness.window().registered_action(QStringLiteral("layer.combine_unite"));
    ASSERT_NE(unite, nullptr);
    ASSERT_TRUE(unite->isEnabled());
    test::StatusMessages status(harness.window().statusBar());
    const std::size_t steps = undo_steps();
    unite->trigger();
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Unite shapes");
    EXPECT_EQ(layer_named("Upper"), nullptr);
    ASSERT_NE(layer_named("Lower"), nullptr);
    EXPECT_EQ(document().active_layer_id(), std::optional<std::uint64_t>(lower));
    const VectorPath& path = shape_path("Lower");
    ASSERT_EQ(path.subpaths.size(), 2u);
    // The second subpath carries the operation and the outlines stay separate. Although the boxes
    // overlap from (60, 40) to (80, 60), uniting does not calculate a common outline; that is what
    // merging does.
    EXPECT_EQ(path.subpaths[1].operation, PathCombineOp::unite);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Combined 2 shape layer(s)")));

    const QString out = saved_psd_paths(QStringLiteral("united.psd"));
    EXPECT_TRUE(out.contains("Lower: 20,20 80,20 80,60 20,60")) << out.toStdString();
    // The upper box keeps its place in the file under the name of the lower layer, so its position
    // was not changed when it moved into another layer.
    EXPECT_TRUE(out.contains("Lower: 60,40 120,40 120,80 60,80")) << out.toStdString();
    harness.trigger("edit.undo");
    EXPECT_NE(layer_named("Upper"), nullptr);
}

// Simplify Path... on the work path: the dialog previews in the document, Cancel puts it back, OK is one step.
TEST_F(PathToolsWindow, SimplifyPathPreviewsInTheDocumentAndCommitsOnceWhenAccepted) {
    open_blank();
    // A nearly straight run of nine anchors on an open path.
    ASSERT_EQ(script("var a = []; for (var i = 0; i <= 8; ++i) a.push({x: 10 + 20 * i, y: 50 + (i % 2) * 0.2});"
                     " doc.setWorkPath({subpaths: [{closed: false, anchors: a}]}); return 'ok';"),
              "ok");
    harness.window().set_unattended_automation(false);  // a person answers the dialog
    const VectorPath original = *work_path();
    ASSERT_EQ(original.subpaths[0].anchors.size(), 9u);
    const std::size_t steps = undo_steps();
    std::size_t previewed = 0;
    test::DialogAnswerer answers;
    const auto answer = [&](bool accept) {
        // The answer is prepared before the command runs, because the command only returns once
        // its dialog is closed. The flag is captured by value, since it is a parameter of the
        // outer function, which has returned by the time the dialog appears.
        answers.expect(QStringLiteral("simplifyPathDialog"), [&, accept](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            auto* tolerance = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("simplifyPathToleranceSpin"));
            ASSERT_NE(tolerance, nullptr);
            tolerance->setValue(5.0);
            // Read from the document while the dialog is still open. The points deviate by 0.2
            // pixels and the tolerance is 5, so fewer than nine anchors must be left at that
            // moment.
            previewed = work_path()->subpaths[0].anchors.size();
            EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("simplifyPathAnchorsLabel"))
                            ->text()
                            .startsWith(QStringLiteral("Anchors: 9 -> ")));
            accept ? dialog.accept() : dialog.reject();
        });
    };
    answer(false);
    QAction* simplify = harness.window().registered_action(QStringLiteral("path.simplify"));
    ASSERT_NE(simplify, nullptr);
    ASSERT_TRUE(simplify->isEnabled());
    test::StatusMessages status(harness.window().statusBar());
    harness.trigger(QStringLiteral("path.simplify"));
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Cancelled simplifying the path")));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_LT(previewed, 9u) << "the preview is in the document";
    EXPECT_EQ(*work_path(), original) << "Cancel puts it back";
    EXPECT_EQ(undo_steps(), steps);

    answer(true);
    harness.trigger(QStringLiteral("path.simplify"));
    EXPECT_TRUE(answers.all_answered());
    // Accepting keeps exactly what the preview showed. The history gets one step for it, although
    // the document was already changed while the dialog was open.
    EXPECT_EQ(work_path()->subpaths[0].anchors.size(), previewed);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Simplify path");
    // The accepted tolerance is stored as a setting, so it outlasts the dialog.
    EXPECT_DOUBLE_EQ(harness.setting(QStringLiteral("paths/simplifyTolerance")).toDouble(), 5.0);
    harness.trigger("edit.undo");
    EXPECT_EQ(*work_path(), original);
}

// Merge and Split through their Layer > Shape entries on the work path; each is one step with its report.
TEST_F(PathToolsWindow, MergeAndSplitShapesOfTheWorkPath) {
    open_blank();
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: true, anchors: [{x: 10, y: 10}, {x: 50, y: 10},"
                     " {x: 50, y: 50}, {x: 10, y: 50}]}]}); return 'ok';"),
              "ok");
    // A square of 40 pixels with the given group number. The number decides whether two squares
    // count as two shapes or as two outlines of one shape, which is the difference between the
    // cases below.
    const auto square = [](double x, double y, std::int32_t group) {
        PathSubpath subpath;
        for (const auto& [px, py] : {std::pair{x, y}, {x + 40, y}, {x + 40, y + 40}, {x, y + 40}}) {
            subpath.anchors.push_back(PathAnchor{px, py, px, py, px, py, false});
        }
        subpath.shape_group = group;
        return subpath;
    };
    const auto set_work_path = [&](VectorPath path) {
        // Replaces the path without an undo step, which is why a script had to create the work
        // path first. The canvas does not notice a change made directly in the model, so it is
        // told.
        document().work_path()->set_path(std::move(path));
        canvas->document_changed();
    };
    QAction* merge = harness.window().findChild<QAction*>(QStringLiteral("pathMergeShapesAction"));
    QAction* split = harness.window().findChild<QAction*>(QStringLiteral("pathSplitShapesAction"));
    ASSERT_NE(merge, nullptr);
    ASSERT_NE(split, nullptr);
    canvas->set_tool(CanvasTool::PathSelect);

    // Two overlapping squares of their own shapes merge into one outline.
    set_work_path(VectorPath{{square(10, 10, 1), square(30, 30, 2)}});
    refresh_path_edit_action_states(harness.window());
    ASSERT_TRUE(merge->isEnabled());
    test::StatusMessages status(harness.window().statusBar());
    const std::size_t steps = undo_steps();
    merge->trigger();
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Merge shapes");
    // The squares overlap from (30, 30) to (50, 50), and their two groups become one. The report
    // still counts the two shapes that went in.
    EXPECT_EQ(all_groups(*work_path()).size(), 1u);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Merged 2 shape(s) into one outline")));
    // One merged outline has nothing separate to split.
    canvas->clear_path_edit_selection();
    refresh_path_edit_action_states(harness.window());
    EXPECT_FALSE(split->isEnabled());
    EXPECT_EQ(split->property(kActionDisabledReasonProperty).toString(),
              QStringLiteral("The selected shapes have no separate outlines to split"));

    // Two apart squares of one shape split into one shape each.
    set_work_path(VectorPath{{square(10, 10, 3), square(100, 10, 3)}});
    // The squares lie at x from 10 to 50 and from 100 to 140 and share group 3: one shape with two
    // outlines that do not touch. That is what a split needs.
    refresh_path_edit_action_states(harness.window());
    ASSERT_TRUE(split->isEnabled());
    const QWidget* button = harness.window().findChild<QWidget*>(QStringLiteral("vectorSplitShapesButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled()) << "the options bar follows the entry";
    split->trigger();
    EXPECT_EQ(last_label(), "Split shapes");
    EXPECT_EQ(all_groups(*work_path()).size(), 2u);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Split into 2 shape(s)")));
    harness.trigger("edit.undo");
    // Undo brings the common group back, so both squares are one shape again while their outlines
    // are the same as before.
    EXPECT_EQ(all_groups(*work_path()).size(), 1u);
}

TEST_F(PathToolsWindow, CombineShapesRefusesOneLayerWithoutSelectedShapes) {
    open_blank();
    add_box(QStringLiteral("Only"));
    test::StatusMessages status(harness.window().statusBar());
    const std::size_t steps = undo_steps();
    // Called directly with a single shape layer and no selected components. There is nothing to
    // combine it with, so the command only states what it needs.
    combine_selected_shape_layers(harness.window(), PathCombineOp::intersect);
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Select two or more shape layers to combine")));
}

TEST_F(PathToolsWindow, APreviewDialogLockDisablesThePointEntriesWithTheirSentences) {
    open_blank();
    ASSERT_EQ(script(kTwoOpenPaths), "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    click({50, 40});
    // Two open ends are selected, exactly what Join needs. That it is disabled all the same shows
    // that the lock is the cause and not the selection.
    click({100, 10}, Qt::ShiftModifier);
    harness.window().begin_preview_dialog_edit_lock();
    refresh_path_edit_action_states(harness.window());
    for (const char* name :
         {"pathBreakAtPointAction", "pathJoinEndPointsAction", "pathMergePointsAction", "pathDeleteSegmentAction"}) {
        const QAction* action = harness.window().findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isEnabled()) << name;
        EXPECT_FALSE(action->property(kActionDisabledReasonProperty).toString().isEmpty()) << name;
    }
    const QAction* merge = harness.window().findChild<QAction*>(QStringLiteral("pathMergeShapesAction"));
    ASSERT_NE(merge, nullptr);
    // Merge Shapes gets no sentence under the lock, unlike the four point entries.
    EXPECT_TRUE(merge->property(kActionDisabledReasonProperty).toString().isEmpty());
    harness.window().end_preview_dialog_edit_lock();
}

TEST_F(PathToolsWindow, PathSelectLeavesTheCommandsWithoutPoints) {
    open_blank();
    ASSERT_EQ(script(kTwoOpenPaths), "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    // A middle point of A, where an open path can be broken. It shows that the command was
    // available before the tool changed.
    click({50, 10});
    EXPECT_TRUE(canvas->path_point_command_available(Command::break_at_point));
    canvas->set_tool(CanvasTool::PathSelect);
    for (const Command command :
         {Command::break_at_point, Command::join_end_points, Command::merge_points, Command::delete_segment}) {
        // Path Select works with whole shapes, so the point commands have no points to act on. The
        // sentence about what they need can still be asked for.
        EXPECT_FALSE(canvas->path_point_command_available(command)) << static_cast<int>(command);
        EXPECT_FALSE(canvas->path_point_command_requirement(command).isEmpty());
    }
    const std::size_t steps = undo_steps();
    EXPECT_FALSE(canvas->run_path_point_command(Command::break_at_point));
    EXPECT_EQ(undo_steps(), steps);
}

TEST_F(PathToolsWindow, DeletingTheLastSegmentEmptiesTheShapeLayerAndReportsIt) {
    open_blank();
    add_box(QStringLiteral("Bar"));
    const Layer* bar = layer_named("Bar");
    ASSERT_NE(bar, nullptr);
    const std::uint64_t id = bar->id();
    std::vector<std::vector<std::uint64_t>> reports;
    canvas->set_shape_layers_emptied_callback(
        [&reports](std::vector<std::uint64_t> ids) { reports.push_back(std::move(ids)); });
    canvas->set_tool(CanvasTool::DirectSelect);
    const VectorPath& path = shape_path("Bar");
    ASSERT_EQ(path.subpaths.size(), 1u);
    // Select every anchor: every segment lies between selected points.
    click({50, 20}, Qt::AltModifier);
    ASSERT_FALSE(canvas->selected_path_points().empty());
    // Each of the four segments lies between two selected anchors, so all of them go and no anchor
    // is left with a segment. The subpath disappears, and the selection with it, as its indices
    // would point to nothing.
    ASSERT_TRUE(canvas->run_path_point_command(Command::delete_segment));
    EXPECT_TRUE(shape_path("Bar").subpaths.empty());
    EXPECT_TRUE(canvas->selected_path_points().empty());
    // One report for the one layer that became empty, just as when its anchors are deleted.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::vector<std::uint64_t>{id});
    EXPECT_EQ(last_label(), "Delete segment");
}

TEST_F(PathToolsWindow, ADraggedPointWeldsOnReleaseOnlyOntoAnEndOrANeighbour) {
    struct Case {
        const char* name;
        const char* path;
        QPointF from;
        QPointF to;
        std::size_t anchors;  // of subpath 0 afterwards
        bool closed;
        const char* hint;
        const char* status;  // after the release; empty for none
    };
    const Case cases[] = {
        {"end onto the other end",
         "{closed: false, anchors: [{x: 10, y: 10}, {x: 60, y: 10}, {x: 60, y: 50},"
         " {x: 10, y: 50}]}",
         {10, 50},
         {13, 14},
         3,
         true,
         "Release to join the end points. Hold Alt to place the point freely.",
         "Joined the end points"},
        {"onto the neighbour",
         "{closed: false, anchors: [{x: 10, y: 10}, {x: 60, y: 10}, {x: 110, y: 10}]}",
         {60, 10},
         {106, 12},
         2,
         false,
         "Release to merge the points. Hold Alt to place the point freely.",
         "Merged the points"},
        {"onto a point further on",
         "{closed: false, anchors: [{x: 10, y: 10}, {x: 60, y: 10}, {x: 110, y: 10},"
         " {x: 160, y: 10}]}",
         {60, 10},
         {157, 13},
         4,
         false,
         "Snapped to a point. Only end points or neighbouring points become one point. Hold Alt to place the point "
         "freely.",
         ""},
    };
    // The goals lie near another anchor, not on it. (13, 14) is 5 pixels from the start at (10,
    // 10), so four anchors become three and the path closes. (106, 12) is 4.5 pixels from the
    // neighbour at (110, 10), so three become two. (157, 13) is 4.2 pixels from (160, 10), which
    // is neither an end's partner nor a neighbour, so all four stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_blank();
        ASSERT_EQ(script(QStringLiteral("doc.setWorkPath({subpaths: [%1]}); return 'ok';").arg(c.path)), "ok");
        std::vector<QString> status;
        canvas->set_status_callback([&status](const QString& text) { status.push_back(text); });
        canvas->set_tool(CanvasTool::DirectSelect);
        const std::size_t steps = undo_steps();
        drag(c.from, c.to);
        const PathSubpath& subpath = work_path()->subpaths[0];
        EXPECT_EQ(subpath.anchors.size(), c.anchors);
        EXPECT_EQ(subpath.closed, c.closed);
        // The hint is sent during the drag and may be followed by others, so it is looked for in
        // the whole list. The report about the weld has to be the last text.
        EXPECT_NE(std::ranges::find(status, QString::fromLatin1(c.hint)), status.end());
        const bool welded = std::string_view(c.status).size() > 0;
        // Both sides are truth values: the last text equals the expected one exactly when a weld
        // was due. For the case without a weld the expected text is empty, and no text equal to it
        // may come last.
        EXPECT_EQ(!status.empty() && status.back() == QString::fromLatin1(c.status), welded);
        EXPECT_EQ(undo_steps(), steps + 1);  // the drag and its weld are one step
        if (!welded) {
            // Snapped exactly onto the other anchor, yet still its own point.
            EXPECT_EQ(subpath.anchors[1].x, 160.0);
            EXPECT_EQ(subpath.anchors[1].y, 10.0);
        }
    }
}

TEST_F(PathToolsWindow, NoWeldWhileTwoAnchorsAreSelected) {
    open_blank();
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: false, anchors: [{x: 10, y: 10}, {x: 60, y: 10},"
                     " {x: 60, y: 50}, {x: 10, y: 50}]}]}); return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    // The first anchor is selected and the second added with Shift. The drag then starts on a
    // selected anchor, so it keeps both and moves them together.
    click({60, 50});
    click({10, 50}, Qt::ShiftModifier);
    drag({10, 50}, {13, 14});
    EXPECT_EQ(work_path()->subpaths[0].anchors.size(), 4u);
    EXPECT_FALSE(work_path()->subpaths[0].closed);
    // The same goal closed the path in the test before. With two anchors moving, the point neither
    // welds nor snaps but lands on exactly (13, 14), since pulling it onto another point would
    // shift its companion too.
    EXPECT_EQ(work_path()->subpaths[0].anchors[3], corner(13, 14));
}

// ---- Keys.

TEST_F(PathToolsWindow, ArrowNudgesRunTogetherIntoOneStepAndShiftMovesTen) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::DirectSelect);
    click({80, 20});
    const std::size_t steps = undo_steps();
    // Each press moves the point by one document pixel. As they follow each other quickly, the
    // three count as one movement in the history, and a held key does not fill it with tiny steps.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Right);
    }
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors[1], corner(83, 20));
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Nudge anchors");
    // Makes the pause long enough for the next nudge to begin a step of its own, without the test
    // having to wait.
    CanvasWidgetTestAccess::age_last_nudge(*canvas, 900);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors[1], corner(83, 30));
    EXPECT_EQ(undo_steps(), steps + 2);
    // Takes back the ten pixels of the Shift nudge alone, which shows that it was not added to the
    // run before it.
    harness.trigger("edit.undo");
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors[1], corner(83, 20));
    key(Qt::Key_Escape);
    EXPECT_TRUE(canvas->selected_path_points().empty());
}

TEST_F(PathToolsWindow, WithThePenArrowsAreLeftAloneAndEscapeClears) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::DirectSelect);
    click({80, 20});
    canvas->set_tool(CanvasTool::Pen);
    // The change to the Pen keeps the selected anchor. Without this the arrow check below would
    // prove nothing, as there would be no point to move.
    ASSERT_FALSE(canvas->selected_path_points().empty());
    const std::size_t steps = undo_steps();
    key(Qt::Key_Left);
    EXPECT_EQ(shape_path("Box").subpaths[0].anchors[1], corner(80, 20));
    EXPECT_EQ(undo_steps(), steps);
    // The Pen has no session here, so Escape has no path to cancel and clears the selection
    // instead.
    key(Qt::Key_Escape);
    EXPECT_TRUE(canvas->selected_path_points().empty());
}

TEST_F(PathToolsWindow, SelectedGroupsFollowTheSelectionAndItsOwner) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::DirectSelect);
    EXPECT_TRUE(canvas->path_edit_selected_groups().empty());
    const int group = shape_path("Box").subpaths[0].shape_group;
    // Choosing a group selects the anchors of its subpaths, four for the box. Reading the groups
    // back works from those anchors, so both directions are checked.
    canvas->select_path_groups({group});
    EXPECT_EQ(canvas->path_edit_selected_anchor_count(), 4);
    EXPECT_EQ(canvas->path_edit_selected_groups(), std::vector<int>{group});
    // No subpath has this number. The call replaces the selection and does not add to it, so
    // asking for an unknown group leaves nothing selected.
    canvas->select_path_groups({group + 7});
    EXPECT_FALSE(canvas->path_edit_has_selection());
}

TEST_F(PathToolsWindow, HoverHintsFollowTheTool) {
    open_blank();
    add_box();
    std::vector<QString> status;
    canvas->set_status_callback([&status](const QString& text) { status.push_back(text); });
    canvas->set_tool(CanvasTool::DirectSelect);
    QTest::mouseMove(canvas, at({50, 20}));
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Click to add a point, drag to reshape, Shift+click to select the segment");
    QTest::mouseMove(canvas, at({80, 20}));
    EXPECT_TRUE(status.back().startsWith("Drag to move the point; drop an end point on another"));
    canvas->set_tool(CanvasTool::PathSelect);
    // One pixel below the top edge, inside the fill. The text speaks of the shape as a whole,
    // since Path Select offers no points or segments.
    QTest::mouseMove(canvas, at({50, 21}));
    EXPECT_EQ(status.back(), "Click to select the shape, drag to move it. Ctrl+T transforms it.");
}

// ---- The path context menu.

TEST_F(PathToolsWindow, ARightClickOnASegmentOffersItsEdits) {
    open_blank();
    ASSERT_EQ(script(kTwoOpenPaths), "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    // The middle of A's first segment, with nothing selected beforehand. The entries therefore
    // have to judge by what is under the pointer.
    QTest::mouseClick(canvas, Qt::RightButton, {}, at({30, 10}));
    QMenu* menu = canvas->canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "canvasPathContextMenu");
    const auto entry = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
    struct Row {
        const char* name;
        bool enabled;
    };
    // Over a segment a point can be added, its two ends merged or the segment deleted. Entries
    // that need an anchor under the pointer or in the selection are shown disabled and are not
    // left out.
    for (const Row& row : {Row{"pathMenuAddAnchorAction", true}, Row{"pathMenuDeleteAnchorAction", false},
                           Row{"pathMenuConvertPointAction", false}, Row{"pathMenuBreakAtPointAction", false},
                           Row{"pathMenuJoinEndPointsAction", false}, Row{"pathMenuMergePointsAction", true},
                           Row{"pathMenuDeleteSegmentAction", true}}) {
        QAction* action = entry(row.name);
        ASSERT_NE(action, nullptr) << row.name;
        EXPECT_EQ(action->isEnabled(), row.enabled) << row.name;
    }
    EXPECT_EQ(entry("pathMenuBreakAtPointAction")->property("velmor.disabledReason").toString(),
              CanvasWidget::path_point_command_requirement(Command::break_at_point));
    // Nothing is selected, so the menu has no entry to deselect; this one is left out and not
    // merely disabled.
    EXPECT_EQ(entry("pathMenuDeselectAction"), nullptr);
    const std::size_t steps = undo_steps();
    entry("pathMenuDeleteSegmentAction")->trigger();
    menu->close();
    ASSERT_EQ(work_path()->subpaths.size(), 2u);
    // Deleting the first segment of an open path leaves its first point without a partner, so that
    // point goes as well and A keeps two anchors.
    EXPECT_EQ(work_path()->subpaths[0].anchors.size(), 2u);  // (50, 10)–(50, 40) is left of A
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Delete segment");
}

TEST_F(PathToolsWindow, ThePathMenuSpeaksOfShapesWithPathSelectAndIsNotTheBrushs) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    click({50, 20});
    ASSERT_FALSE(canvas->selected_path_points().empty());
    // A right click on empty canvas keeps the selection made before, and the menu offers to delete
    // it. The text speaks of shapes and not of points because Path Select is active.
    QTest::mouseClick(canvas, Qt::RightButton, {}, at({150, 120}));
    QMenu* menu = canvas->canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "canvasPathContextMenu");
    QAction* remove = menu->findChild<QAction*>("pathMenuDeleteSelectedAction");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Delete Selected Shapes");
    EXPECT_EQ(menu->findChild<QAction*>("pathMenuAddAnchorAction"), nullptr);
    menu->close();
    // Lets the closing of the menu run its course before the next question is asked.
    QCoreApplication::processEvents();
    canvas->set_tool(CanvasTool::Brush);
    // False means that no path menu was shown, so the Brush remains free to show its own even over
    // a shape's outline.
    EXPECT_FALSE(canvas->show_path_context_menu(widget({50, 20}), canvas->mapToGlobal(at({50, 20}))));
}

TEST_F(PathToolsWindow, CombiningKeepsTheFirstShapesOperation) {
    open_blank();
    add_box();
    // The script takes the box's path, adds two closed triangles and writes it back. The layer
    // then has three subpaths for the combine command to work on.
    ASSERT_EQ(script("var s = doc.findLayer('Box').getShape(); var p = s.path;"
                     " p.subpaths.push({closed: true, anchors: [{x: 100, y: 20}, {x: 140, y: 20}, {x: 140, y: 60}]});"
                     " p.subpaths.push({closed: true, anchors: [{x: 150, y: 20}, {x: 190, y: 20}, {x: 190, y: 60}]});"
                     " doc.findLayer('Box').updateShape({path: p}); return 'ok';"),
              "ok");
    const VectorPath& path = shape_path("Box");
    ASSERT_EQ(path.subpaths.size(), 3u);
    std::vector<int> groups;
    for (const PathSubpath& subpath : path.subpaths) {
        // Collects the group numbers as they stand in the document, since the script did not
        // choose them.
        groups.push_back(subpath.shape_group);
    }
    canvas->set_tool(CanvasTool::PathSelect);
    canvas->select_path_groups(groups);
    const PathCombineOp first = shape_path("Box").subpaths[0].operation;
    const std::size_t steps = undo_steps();
    EXPECT_TRUE(canvas->combine_selected_path_components(PathCombineOp::intersect, "Intersect shapes"));
    // The first selected shape is what the others are combined with, so its own operation stays.
    // Only the second and the third receive the new one.
    EXPECT_EQ(shape_path("Box").subpaths[0].operation, first);
    EXPECT_EQ(shape_path("Box").subpaths[1].operation, PathCombineOp::intersect);
    EXPECT_EQ(shape_path("Box").subpaths[2].operation, PathCombineOp::intersect);
    EXPECT_EQ(undo_steps(), steps + 1);
    // Repeating the command finds the operations already set. It still returns true, as the
    // request was valid, but adds no step to the history.
    EXPECT_TRUE(canvas->combine_selected_path_components(PathCombineOp::intersect, "Intersect shapes"));
    EXPECT_EQ(undo_steps(), steps + 1);
}

// ---- The path transform.

constexpr const char* kSquareWorkPath =
    "doc.setWorkPath({subpaths: [{closed: true, anchors: [{x: 40, y: 40}, {x: 100, y: 40}, {x: 100, y: 100},"
    " {x: 40, y: 100}]}]}); return 'ok';";

[[nodiscard]] QPointF position(const PathAnchor& a) { return {a.x, a.y}; }

TEST_F(PathToolsWindow, DirectSelectTransformsOnlyTheSelectedPointsInOneStep) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::DirectSelect);
    click({20, 20});
    // Two opposite corners are selected. The frame around them has the size of the whole box,
    // which makes it plain that the other two corners are left out on purpose when they stay
    // behind.
    click({80, 60}, Qt::ShiftModifier);
    ASSERT_EQ(canvas->selected_path_points().size(), 2u);
    const VectorPath before = shape_path("Box");
    QTest::mouseClick(canvas, Qt::RightButton, {}, at({150, 120}));
    QMenu* menu = canvas->canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    QAction* entry = menu->findChild<QAction*>("pathMenuFreeTransformAction");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Free Transform Points");
    ASSERT_TRUE(entry->isEnabled());
    std::vector<QString> status;
    canvas->set_status_callback([&status](const QString& text) { status.push_back(text); });
    entry->trigger();
    menu->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(canvas->path_transform_active());
    // Counted after the transform has begun. Beginning it and dragging in it must not record
    // anything; only Enter does.
    const std::size_t steps = undo_steps();
    drag({50, 40}, {60, 45});
    EXPECT_NE(shape_path("Box"), before) << "the layer shows the transform live";
    EXPECT_EQ(undo_steps(), steps);
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas->path_transform_active());
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Transform path");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Transformed the path");
    const VectorPath& after = shape_path("Box");
    ASSERT_EQ(after.subpaths.size(), before.subpaths.size());
    for (std::size_t s = 0; s < before.subpaths.size(); ++s) {
        ASSERT_EQ(after.subpaths[s].anchors.size(), before.subpaths[s].anchors.size());
        for (std::size_t a = 0; a < before.subpaths[s].anchors.size(); ++a) {
            const PathAnchor& was = before.subpaths[s].anchors[a];
            const PathAnchor& now = after.subpaths[s].anchors[a];
            // The two selected anchors move by (10, 5) and their handles by the same amount, while
            // the others are compared as a whole, handles included. Moving a point without its
            // handles would turn the corner into a curve.
            if (position(was) == QPointF(20, 20) || position(was) == QPointF(80, 60)) {
                EXPECT_EQ(position(now), position(was) + QPointF(10, 5)) << a;
                EXPECT_EQ(QPointF(now.out_x, now.out_y), QPointF(was.out_x, was.out_y) + QPointF(10, 5)) << a;
            } else {
                EXPECT_EQ(now, was) << a;
            }
        }
    }
    harness.trigger("edit.undo");
    EXPECT_EQ(shape_path("Box"), before);
}

TEST_F(PathToolsWindow, TheTransformBoxMovesMirrorsTurnsAndRefusesFolds) {
    // One gesture with the frame around the square from (40, 40) to (100, 100), whose centre is
    // (70, 70), and a check of the resulting preview. The gestures run before the check, and the
    // transform must still be active then.
    struct Case {
        const char* name;
        std::function<void(PathToolsWindow&)> gesture;
        std::function<void(PathToolsWindow&, const VectorPath&)> check;
    };
    const auto anchor = [](const VectorPath& path, int i) { return position(path.subpaths[0].anchors[i]); };
    const std::vector<Case> cases = {
        {"a drag inside moves",
         [](PathToolsWindow& t) {
             // Inside the frame but on its centre, away from the handles, so the drag moves the
             // box by (15, −10).
             t.drag({70, 70}, {85, 60});
         },
         [&](PathToolsWindow&, const VectorPath& p) {
             EXPECT_EQ(anchor(p, 0), QPointF(55, 30));
             EXPECT_EQ(anchor(p, 2), QPointF(115, 90));
         }},
        {"the right handle past the left edge mirrors",
         [](PathToolsWindow& t) {
             // The left edge at x = 40 stays fixed. The scale is (20 − 40) / 60 = −1/3, so the
             // points on the right land at x = 20 and the shape is mirrored; the height does not
             // change.
             t.drag({100, 70}, {20, 70});
         },
         [&](PathToolsWindow&, const VectorPath& p) {
             EXPECT_EQ(anchor(p, 0), QPointF(40, 40));
             EXPECT_EQ(anchor(p, 1), QPointF(20, 40));
             EXPECT_EQ(anchor(p, 2), QPointF(20, 100));
         }},
        {"a corner keeps the proportions",
         [](PathToolsWindow& t) {
             // The corner would reach a width of 90 and a height of 75, which is 1.5 and 1.25
             // times the size. Without Shift both take the mean of 1.375, so the far corner goes
             // to 40 + 60 × 1.375 = 122.5.
             t.drag({100, 100}, {130, 115});
         },
         [&](PathToolsWindow&, const VectorPath& p) {
             EXPECT_EQ(anchor(p, 0), QPointF(40, 40));
             EXPECT_EQ(anchor(p, 2), QPointF(122.5, 122.5));  // the mean of 150 % and 125 %, weighted
         }},
        {"a corner with Shift scales freely",
         [](PathToolsWindow& t) {
             t.drag({100, 100}, {130, 115}, Qt::ShiftModifier);
         },
         [&](PathToolsWindow&, const VectorPath& p) { EXPECT_EQ(anchor(p, 2), QPointF(130, 115)); }},
        {"Shift snaps the whole angle to 15 degrees",
         [](PathToolsWindow& t) {
             t.drag({200, 70}, {198, 93});  // about 10 degrees about the centre (70, 70)
             EXPECT_GT(t.frame_angle_now(), 5.0);
             // The snap applies to the frame's whole angle. About 10.2 and 27 degrees make 37.2,
             // and the nearest multiple of 15 is 30. Snapping only the new turn would give 30 +
             // 10.2 instead.
             t.drag({200, 70}, {186, 129}, Qt::ShiftModifier);  // about 27 more
         },
         [](PathToolsWindow& t, const VectorPath&) { EXPECT_NEAR(t.frame_angle_now(), 30.0, 1e-9); }},
        {"a press far outside still turns about the centre",
         [](PathToolsWindow& t) {
             // Seen from the centre the pointer goes from about 27 to about 63 degrees. A press at
             // any distance outside the frame turns it, and the mean of two opposite corners must
             // stay at (70, 70).
             t.drag({230, 150}, {150, 230});
         },
         [&](PathToolsWindow& t, const VectorPath& p) {
             EXPECT_GT(std::abs(t.frame_angle_now()), 10.0);
             const QPointF centre = (anchor(p, 0) + anchor(p, 2)) / 2.0;
             EXPECT_NEAR(centre.x(), 70.0, 1e-9);
             EXPECT_NEAR(centre.y(), 70.0, 1e-9);
         }},
        {"a Ctrl corner drag stops where the quad would fold",
         [](PathToolsWindow& t) {
             // The drag runs along the diagonal in eight steps of 11.25 pixels. Once the corner
             // passes (70, 70), the line between its two neighbours, the quad is no longer convex.
             // The corner therefore has to stop between 40 and 70, and the winding of the frame
             // stays non-zero.
             t.drag({40, 40}, {130, 130}, Qt::ControlModifier, 8);
         },
         [&](PathToolsWindow& t, const VectorPath& p) {
             EXPECT_GT(anchor(p, 0).x(), 40.0);
             EXPECT_LT(anchor(p, 0).x(), 70.0);
             EXPECT_EQ(anchor(p, 2), QPointF(100, 100));
             EXPECT_NE(CanvasWidget::transform_quad_winding(t.canvas->path_transform_handle_corners()), 0);
         }},
        {"arrows nudge the box, ten pixels with Shift",
         [](PathToolsWindow& t) {
             // One pixel to the right and ten down from (40, 40) gives (41, 50). The arrows go to
             // the frame while a transform runs.
             t.key(Qt::Key_Right);
             t.key(Qt::Key_Down, Qt::ShiftModifier);
         },
         [&](PathToolsWindow&, const VectorPath& p) { EXPECT_EQ(anchor(p, 0), QPointF(41, 50)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_blank();
        ASSERT_EQ(script(kSquareWorkPath), "ok");
        canvas->set_tool(CanvasTool::PathSelect);
        ASSERT_TRUE(canvas->begin_path_transform());
        c.gesture(*this);
        ASSERT_TRUE(canvas->path_transform_active());
        c.check(*this, canvas->path_transform_preview_path());
        // A copy of the preview, as it ends with the transform. Enter must write exactly these
        // points, so that what was shown is what is kept.
        const VectorPath preview = canvas->path_transform_preview_path();
        const std::size_t steps = undo_steps();
        key(Qt::Key_Enter);
        EXPECT_EQ(*work_path(), preview);
        EXPECT_EQ(undo_steps(), steps + 1);
    }
}

TEST_F(PathToolsWindow, TheTransformHandlesAnswerByDistanceAndBand) {
    open_blank();
    ASSERT_EQ(script("doc.setWorkPath({subpaths: [{closed: true, anchors: [{x: 40, y: 40}, {x: 70, y: 40},"
                     " {x: 70, y: 70}, {x: 40, y: 70}]}]}); return 'ok';"),
              "ok");
    canvas->set_tool(CanvasTool::PathSelect);
    ASSERT_TRUE(canvas->begin_path_transform());
    using H = CanvasWidget::TransformHandle;
    struct Row {
        QPointF document;
        H handle;
    };
    // A 30 x 30 box: its edge bands are 5 pixels inside and 6 outside; handles answer within 7.
    for (const Row& row : {Row{{41, 41}, H::TopLeft}, Row{{70, 71}, H::BottomRight}, Row{{55, 39}, H::Top},
                           Row{{44, 48}, H::Left}, Row{{46, 48}, H::Inside}, Row{{55, 55}, H::Inside},
                           Row{{34, 48}, H::Left}, Row{{33, 48}, H::Rotate}, Row{{500, 400}, H::Rotate}}) {
        // Handles come before bands. (44, 48) is 8.1 pixels from the left handle at (40, 55), too
        // far for it, but 4 pixels inside the edge and so still in the band. (46, 48) is 6 inside
        // and moves the box. Outside, 6 pixels still belong to the edge, and from 7 on a press
        // turns the frame.
        EXPECT_EQ(canvas->path_transform_handle_at(widget(row.document)), row.handle)
            << row.document.x() << "," << row.document.y();
    }
    // Nothing has been dragged yet, so the mapping leaves a point where it is, the frame counts as
    // undistorted and corner 2 is the bottom right of the box.
    EXPECT_EQ(canvas->path_transform_map_point({3, 4}), QPointF(3, 4));
    EXPECT_EQ(canvas->path_transform_original_corners()[2], QPointF(70, 70));
    EXPECT_FALSE(canvas->path_transform_distorted());
    EXPECT_EQ(canvas->path_transform_corner_index(H::BottomRight), 2);
    // Handles in the middle of an edge belong to no single corner, and −1 says so.
    EXPECT_EQ(canvas->path_transform_corner_index(H::Top), -1);
}

TEST_F(PathToolsWindow, EnterAtOnceRecordsNothingAndEscapeRestoresTheLayerExactly) {
    open_blank();
    add_box();
    canvas->set_tool(CanvasTool::PathSelect);
    click({50, 20});
    std::vector<QString> status;
    canvas->set_status_callback([&status](const QString& text) { status.push_back(text); });
    const std::size_t steps = undo_steps();
    ASSERT_TRUE(canvas->begin_path_transform());
    // Beginning a transform may send a hint. Clearing it here makes sure that an Enter without any
    // change is the only thing that could have sent a text, and it sends none.
    status.clear();
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas->path_transform_active());
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(status.empty());

    // A copy of the whole layer, so that path, live shapes, bounds and pixels can all be compared
    // after the cancel.
    const Layer before = *layer_named("Box");
    ASSERT_TRUE(canvas->begin_path_transform());
    drag({50, 40}, {70, 50});
    // A press outside the frame, so this drag turns the box after the first one moved it. Turning
    // resamples nothing permanently: the pixels have to be identical byte for byte after Escape.
    drag({200, 40}, {190, 90});
    EXPECT_NE(shape_path("Box"), before.vector_shape()->path);
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas->path_transform_active());
    const Layer& after = *layer_named("Box");
    EXPECT_EQ(after.vector_shape()->path, before.vector_shape()->path);
    // The live rectangle has to come back as well. A cancel that restored only the path would
    // leave a shape that looks the same but is no longer editable as a rectangle.
    EXPECT_EQ(after.vector_shape()->live_shapes.size(), before.vector_shape()->live_shapes.size());
    EXPECT_EQ(after.bounds(), before.bounds());
    EXPECT_EQ(after.pixels().const_bytes(), before.pixels().const_bytes());
    EXPECT_EQ(undo_steps(), steps);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Cancelled the path transform");
}

TEST_F(PathToolsWindow, WhileATransformRunsOtherCommandsWaitAndUndoCancelsIt) {
    open_blank();
    ASSERT_EQ(script(kSquareWorkPath), "ok");
    canvas->set_tool(CanvasTool::DirectSelect);
    click({40, 40});
    ASSERT_TRUE(canvas->path_point_command_available(Command::break_at_point));
    ASSERT_TRUE(canvas->begin_path_transform());
    // A second start is not an error. It returns true and leaves the running transform alone.
    EXPECT_TRUE(canvas->begin_path_transform()) << "already running";
    EXPECT_FALSE(canvas->path_point_command_available(Command::break_at_point));
    errors.clear();
    // Only one transform can run at a time. The other two kinds refuse and tell the user how to
    // finish the first.
    EXPECT_FALSE(canvas->begin_transform_selection());
    EXPECT_FALSE(canvas->begin_free_transform());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Finish the transform first: press Enter to apply it or Esc to cancel it");
    EXPECT_FALSE(canvas->show_path_context_menu(widget({40, 40}), canvas->mapToGlobal(at({40, 40}))));

    // The canvas menu offers only the transform's Apply and Cancel.
    drag({40, 40}, {50, 45});
    QTest::mouseClick(canvas, Qt::RightButton, {}, at({150, 120}));
    QMenu* menu = canvas->canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            names << action->objectName();
        }
    }
    EXPECT_EQ(names, QStringList({"transformContextApplyAction", "transformContextCancelAction"}));
    const std::size_t steps = undo_steps();
    // The first entry is Apply, as the list of names has just shown. It commits in the same way as
    // Enter.
    menu->actions().front()->trigger();
    menu->close();
    EXPECT_FALSE(canvas->path_transform_active());
    EXPECT_EQ(undo_steps(), steps + 1);
    // Only the one selected point belongs to this transform, so the drag carried it by (10, 5)
    // from (40, 40).
    EXPECT_EQ(position(work_path()->subpaths[0].anchors[0]), QPointF(50, 45));

    const VectorPath committed = *work_path();
    ASSERT_TRUE(canvas->begin_path_transform());
    // Gives the transform a change to lose. Without it the cancel and an undo of the step before
    // could not be told apart from a plain start and stop.
    key(Qt::Key_Left, Qt::ShiftModifier);
    harness.trigger("edit.undo");
    EXPECT_FALSE(canvas->path_transform_active());
    EXPECT_EQ(*work_path(), committed) << "the undo cancelled the transform, not the step before";

    ASSERT_TRUE(canvas->begin_path_transform());
    drag({50, 45}, {60, 45});
    // Leaving the path tools in the middle of a transform keeps the work and records it. The
    // cancelled transform before it added nothing, so this is the second step since the count.
    canvas->set_tool(CanvasTool::Brush);
    EXPECT_FALSE(canvas->path_transform_active());
    EXPECT_EQ(undo_steps(), steps + 2) << "a tool change commits";
    EXPECT_EQ(last_label(), "Transform path");
}

TEST_F(PathToolsWindow, ThePathMenuCarriesTheWindowsPathCommands) {
    open_blank();
    ASSERT_EQ(script(kSquareWorkPath), "ok");
    canvas->set_tool(CanvasTool::PathSelect);
    QTest::mouseClick(canvas, Qt::RightButton, {}, at({150, 120}));
    QMenu* menu = canvas->canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->objectName(), "canvasPathContextMenu");
    QStringList names;
    for (const QAction* action : menu->actions()) {
        // A submenu is listed by the name of its menu, a separator as a dash and a plain entry by
        // its own name. The comparison then covers the order and the grouping and not only which
        // entries exist.
        names << (action->menu() != nullptr ? action->menu()->objectName()
                  : action->isSeparator()   ? QStringLiteral("-")
                                            : action->objectName());
    }
    // Nothing is selected and one path holds no layers to combine: no Combine Shapes submenu.
    EXPECT_EQ(names, QStringList({"pathMenuFreeTransformAction", "-", "pathMergeShapesAction", "pathSplitShapesAction",
                                  "canvasPathSelectedShapesMenu", "-", "pathMakeSelectionAction", "-", "pathFillAction",
                                  "pathStrokeAction", "-", "pathSimplifyAction", "-", "pathDuplicateAction",
                                  "pathDeleteAction"}));
    EXPECT_EQ(menu->findChild<QAction*>("pathMenuFreeTransformAction")->text(), "Free Transform Path");
    menu->close();
}

TEST_F(PathToolsWindow, TheOptionsBarCombineChoiceRecombinesTheSelectedShapes) {
    open_blank();
    add_box();
    ASSERT_EQ(script("var s = doc.findLayer('Box').getShape(); var p = s.path;"
                     " p.subpaths.push({closed: true, anchors: [{x: 100, y: 20}, {x: 140, y: 20}, {x: 140, y: 60}]});"
                     " doc.findLayer('Box').updateShape({path: p}); return 'ok';"),
              "ok");
    auto* combo = harness.window().findChild<QComboBox*>(QStringLiteral("vectorCombineCombo"));
    ASSERT_NE(combo, nullptr);
    canvas->set_tool(CanvasTool::PathSelect);
    // The middle of the added triangle's top edge, so only that second shape is selected and the
    // box keeps its operation.
    click({120, 20});
    ASSERT_FALSE(canvas->selected_path_points().empty());
    const PathCombineOp first = shape_path("Box").subpaths[0].operation;
    const std::size_t steps = undo_steps();
    combo->setCurrentIndex(3);  // Intersect
    EXPECT_EQ(shape_path("Box").subpaths[1].operation, PathCombineOp::intersect);
    EXPECT_EQ(shape_path("Box").subpaths[0].operation, first) << "not selected";
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Change shape combine mode");
    // This choice has no meaning for a shape that already exists, so the selected one keeps
    // Intersect and the history stays as it is.
    combo->setCurrentIndex(0);  // New Layer steers the next shape only
    EXPECT_EQ(shape_path("Box").subpaths[1].operation, PathCombineOp::intersect);
    EXPECT_EQ(undo_steps(), steps + 1);
}

TEST_F(PathToolsWindow, CostlyEffectsHideDuringADragAndLiveShapesSurviveMoves) {
    open_blank();
    add_box();
    Layer* box = document().find_layer(layer_named("Box")->id());
    LayerDropShadow shadow;
    shadow.enabled = true;
    // Large enough to count as costly to render. The effects are expected to be hidden only while
    // points are dragged.
    shadow.size = 120.0f;
    box->layer_style().drop_shadows.push_back(shadow);
    ASSERT_FALSE(box->vector_shape()->live_shapes.empty());
    canvas->set_tool(CanvasTool::PathSelect);
    drag({50, 40}, {60, 50});
    ASSERT_EQ(layer_named("Box")->vector_shape()->live_shapes.size(), 1u) << "a moved rectangle stays live";
    // The live rectangle follows the move: its left side goes from 20 to 30 together with the
    // path.
    EXPECT_DOUBLE_EQ(layer_named("Box")->vector_shape()->live_shapes[0].left, 30.0);
    canvas->set_tool(CanvasTool::DirectSelect);
    // Drops the selection on empty canvas, so that the next press picks up the one corner at (30,
    // 30) and does not drag four points, which would be a move again.
    click({150, 150});
    const std::size_t steps = undo_steps();
    press({30, 30});
    move({25, 28});
    move({20, 25});
    // Read between the last move and the release. The flag is changed in the layer itself, so it
    // has to be put back at the end and must not find its way into the undo step, as the checks
    // after the release and after the undo show.
    EXPECT_FALSE(layer_named("Box")->layer_style().effects_visible) << "hidden while the point moves";
    release({20, 25});
    EXPECT_TRUE(layer_named("Box")->layer_style().effects_visible);
    // With one corner pulled away the outline is no longer a rectangle, so the live description
    // would be wrong and is dropped. The undo brings it back.
    EXPECT_TRUE(layer_named("Box")->vector_shape()->live_shapes.empty()) << "a reshaped one becomes a path";
    EXPECT_EQ(undo_steps(), steps + 1);
    harness.trigger("edit.undo");
    EXPECT_TRUE(layer_named("Box")->layer_style().effects_visible);
    EXPECT_EQ(layer_named("Box")->vector_shape()->live_shapes.size(), 1u);
}

TEST_F(PathToolsWindow, AVectorMaskTransformsLiveAndItsResultSurvivesAPsdFile) {
    open(masked_document(true));
    canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    canvas->set_tool(CanvasTool::PathSelect);
    const Layer before = *layer_named("Masked");
    ASSERT_TRUE(canvas->begin_path_transform());
    drag({50, 30}, {90, 30});  // the right edge of (10, 10)-(50, 50) out to 90
    EXPECT_EQ(layer_named("Masked")->vector_mask()->path.subpaths[0].anchors[1], corner(90, 10)) << "live";
    key(Qt::Key_Escape);
    EXPECT_EQ(layer_named("Masked")->vector_mask()->path, before.vector_mask()->path);
    // The mask's rendered raster must be back byte for byte, not only its path, since the raster
    // is what the layer is shown with.
    EXPECT_EQ(layer_named("Masked")->vector_mask()->raster.const_bytes(), before.vector_mask()->raster.const_bytes());

    // Another change of the layer meanwhile is kept: the saved copy does not overwrite it.
    ASSERT_TRUE(canvas->begin_path_transform());
    drag({50, 30}, {70, 30});
    Layer* masked = document().find_layer(before.id());
    // Plays the part of another command that changes the mask while the transform runs: it starts
    // from the mask as it stands now and moves only its first anchor.
    LayerVectorMask changed = *masked->vector_mask();
    changed.path.subpaths[0].anchors[0] = corner(0, 0);
    masked->set_vector_mask(changed);
    key(Qt::Key_Escape);
    // The cancel finds a mask that is not the one the transform wrote last. Putting its saved copy
    // back would destroy the other change, so it leaves the layer alone.
    EXPECT_EQ(layer_named("Masked")->vector_mask()->path.subpaths[0].anchors[0], corner(0, 0));
    // Restores the original mask by hand, as the cancel did not, so that the last part starts from
    // the square again.
    masked->set_vector_mask(*before.vector_mask());

    ASSERT_TRUE(canvas->begin_path_transform());
    drag({50, 30}, {90, 30});
    key(Qt::Key_Return);
    EXPECT_EQ(last_label(), "Transform path");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("transformed.psd");
    ASSERT_EQ(script(QStringLiteral("return doc.saveAs('%1') ? 'ok' : 'not saved';").arg(target)), "ok");
    const QString out = psd_tools_paths(folder, target);
    // The right edge went from 50 to 90 and the left stayed at 10. The file contains the
    // transformed points themselves, so a reader needs to know nothing about the transform.
    EXPECT_TRUE(out.contains("Masked: 10,10 90,10 90,50 10,50")) << out.toStdString();
}

}  // namespace
}  // namespace velmor::ui
