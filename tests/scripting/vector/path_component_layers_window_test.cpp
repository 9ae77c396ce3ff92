// Shapes selected with Path Select in the real main window, coloured, moved
// or copied to a new layer and aligned through their menu entries, the
// canvas's path menu and the Layer menu's alignment; merged and split on a
// vector mask and refused on an area-text boundary. The paths are read back
// through the in-process script host and the document, with the pixels,
// the undo steps and the entries' disabled reasons.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/path_components.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "formats/psd/psd_external_tools.h"
#include "support/status_messages.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_alignment_commands.h"
#include "ui/window/paths/path_component_commands.h"
#include "ui/window/paths/path_component_layer_commands.h"

namespace velmor::ui {

// Writes the canvas's pan member directly, so a click position can be computed from a document
// point without any scrolling or fitting the window may have done.
struct CanvasWidgetTestAccess {
    static void place_origin(CanvasWidget& canvas, QPointF origin) { canvas.pan_ = origin; }
};

namespace {

// The widget position of document point (0, 0). At zoom 1 a document point p lies at kOrigin + p,
// so (40, 20) is clicked at widget point (80, 50).
constexpr QPointF kOrigin{40.0, 30.0};

// A closed square subpath of the script's path form, of its own shape unless `group` is given.
QString square(int x, int y, int size, const char* operation = "unite", int group = -1) {
    // The anchors run from the top left corner through the top right: square(20, 20, 40) gives
    // (20, 20), (60, 20), (60, 60), (20, 60). Later checks on single anchors or top edges rely on
    // this order and extent. A negative group leaves the property out altogether instead of
    // writing a number.
    return QStringLiteral(
               "{closed: true, operation: '%5', %6anchors: [{x: %1, y: %2}, {x: %3, y: %2}, {x: %3, y: %4},"
               " {x: %1, y: %4}]}")
        .arg(x)
        .arg(y)
        .arg(x + size)
        .arg(y + size)
        .arg(QLatin1String(operation), group < 0 ? QString() : QStringLiteral("group: %1, ").arg(group));
}

// The list order becomes the subpath order, and the tests count on it: with one shape per square,
// index 0 of the list is the shape selected as group 0, and left_edges() reports in the same
// order.
QString path_form(const QStringList& subpaths) {
    return QStringLiteral("{subpaths: [%1]}").arg(subpaths.join(QStringLiteral(", ")));
}

// The three squares the tests select from: A (20, 20), B (100, 30) and C (160, 40), 40 px each.
const QStringList kThreeSquares = {square(20, 20, 40), square(100, 30, 40), square(160, 40, 40)};

// Setup mostly goes through the script host and input through real mouse events, while results are
// read straight from the session's document. The session and canvas pointers belong to the
// document added last by SetUp(), so anything kept from an earlier document must not be used once
// it has run again.
struct PathComponentLayers : testing::Test {
    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;

    // googletest runs this once before each test, and two tests call it again inside a loop to
    // start each pass on a fresh document in the same window. The origin is placed after the zoom,
    // so whatever the zoom does to the pan, kOrigin is what remains.
    void SetUp() override {
        session = &harness.add_document(Document(240, 160, PixelFormat::rgba8()));
        canvas = harness.window().active_canvas();
        ASSERT_NE(canvas, nullptr);
        canvas->set_zoom(1.0);
        CanvasWidgetTestAccess::place_origin(*canvas, kOrigin);
    }

    [[nodiscard]] Document& document() { return session->document; }
    [[nodiscard]] std::size_t undo_steps() const { return session->history.undo_states.size(); }
    [[nodiscard]] QString last_label() const { return session->history.current_label; }
    [[nodiscard]] MainWindow& window() { return harness.window(); }
    // The body must return a value itself. The setup helpers end theirs with 'ok' and compare it,
    // so a script that stops before its last statement does not pass for a finished one.
    QString script(const QString& body) { return test::run_window_script(window(), body); }

    // Holds only at zoom 1 with the pan at kOrigin, as SetUp() leaves them; another zoom would
    // need the point scaled before the origin is added.
    void click(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(canvas, Qt::LeftButton, modifiers, (kOrigin + point).toPoint());
    }
    // Path Select clicks on the top edges of the squares, Shift adding the later ones.
    void pick(const std::vector<QPointF>& points) {
        // Selecting the tool comes first because the clicks go to whichever tool is active. The
        // points used lie on an outline midway between two corners, such as (40, 20) on A's edge
        // from (20, 20) to (60, 20), 20 px from either anchor. The first click carries no modifier
        // and so starts the selection afresh.
        canvas->set_tool(CanvasTool::PathSelect);
        for (std::size_t i = 0; i < points.size(); ++i) {
            click(points[i], i == 0 ? Qt::KeyboardModifiers{} : Qt::ShiftModifier);
        }
    }

    // A red shape layer holding the subpaths, made the active layer by the script.
    void add_shapes(const QString& name, const QStringList& subpaths) {
        // The layer starts as a placeholder 10 by 10 rectangle whose path is then replaced, so
        // nothing of the rectangle remains. ASSERT_EQ returns from this helper only: on failure
        // the test is marked failed but its body goes on.
        ASSERT_EQ(script(QStringLiteral("var l = doc.addShape('%1', {type: 'rectangle', x: 0, y: 0, width: 10,"
                                        " height: 10}, {fill: '#ff0000'}); l.updateShape({path: %2}); return 'ok';")
                             .arg(name, path_form(subpaths))),
                  "ok");
    }
    // A pixel layer "Masked" whose vector mask holds the subpaths, active, with the canvas on its mask.
    void add_masked_layer(const QStringList& subpaths) {
        ASSERT_EQ(script(QStringLiteral("var l = doc.addLayer('Masked'); l.setVectorMask({path: %1});"
                                        " doc.activeLayer = l; return 'ok';")
                             .arg(path_form(subpaths))),
                  "ok");
        // Comes after the script, when "Masked" is already the active layer. Without it the path
        // tools would not be told to work on the mask rather than on the layer's content.
        canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    }
    // The work path belongs to the document and not to a layer, so shapes picked on it have no
    // source layer with a name or paint to hand on.
    void set_work_path(const QStringList& subpaths) {
        ASSERT_EQ(script(QStringLiteral("doc.setWorkPath(%1); return 'ok';").arg(path_form(subpaths))), "ok");
    }
    // Looks through the document's top-level list and returns the first match, or null. The
    // pointer leads into the document, so the tests ask again after a command or an undo that may
    // have added, removed or replaced layers.
    [[nodiscard]] const Layer* layer_named(const std::string& name) {
        for (const Layer& layer : document().layers()) {
            if (layer.name() == name) {
                return &layer;
            }
        }
        return nullptr;
    }
    // A higher index is higher in the stack, which is why "directly above" is checked as the
    // source's index plus one. A missing name gives -1.
    [[nodiscard]] int layer_index(const std::string& name) {
        for (std::size_t i = 0; i < document().layers().size(); ++i) {
            if (document().layers()[i].name() == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Empty both when no layer is active and when the active id finds no layer, so a comparison
    // with a real name fails in either case instead of dereferencing null.
    [[nodiscard]] std::string active_name() {
        const std::optional<std::uint64_t> id = document().active_layer_id();
        const Layer* layer = id ? document().find_layer(*id) : nullptr;
        return layer != nullptr ? layer->name() : std::string();
    }
    // EXPECT is used because an ASSERT cannot return from a function with a result. Callers
    // dereference the action at once, so the object name has to exist in the window.
    [[nodiscard]] QAction* entry(const char* object_name) {
        QAction* action = window().findChild<QAction*>(QLatin1String(object_name));
        EXPECT_NE(action, nullptr) << object_name;
        return action;
    }
    // Refreshes the entries before reading, since the property holds what the last refresh found
    // and not the current selection. Checks of isEnabled() that directly follow a reason() call
    // lean on this same refresh. An entry without a reason yields an empty string.
    [[nodiscard]] QString reason(const char* object_name) {
        refresh_path_edit_action_states(window());
        return entry(object_name)->property(kActionDisabledReasonProperty).toString();
    }
    // The left edge of every square of the path, in path order, as the script reads it.
    [[nodiscard]] QString left_edges(const QString& path_expression) {
        // The least anchor x is the left edge because these shapes have straight sides only. For
        // the three squares the result is "20 100 160"; a moved shape changes just its own number,
        // so one string shows both what moved and what stayed.
        return script(QStringLiteral("return %1.subpaths.map(function (s) { return Math.min.apply(null,"
                                     " s.anchors.map(function (a) { return a.x; })); }).join(' ');")
                          .arg(path_expression));
    }
    // Red, green and blue of the layer's pixel at a document point; -1 outside its pixels.
    [[nodiscard]] std::array<int, 3> rgb_at(const std::string& name, int x, int y) {
        // A missing layer is given an empty Rect, which no point lies inside, so the function
        // returns before it touches the pixels.
        const Layer* layer = layer_named(name);
        EXPECT_NE(layer, nullptr);
        const Rect b = layer != nullptr ? layer->bounds() : Rect{};
        if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) {
            return {-1, -1, -1};
        }
        // The pixel buffer starts at the layer's bounds and not at the document's corner, so the
        // bounds' origin is subtracted: with bounds at (20, 20), document point (40, 40) is pixel
        // (20, 20).
        const std::uint8_t* p = layer->pixels().pixel(x - b.x, y - b.y);
        return {p[0], p[1], p[2]};
    }
};

// ---- Color Selected Shapes...

TEST_F(PathComponentLayers, ColorSelectedShapesGivesThemTheChosenColourAndCancelChangesNothing) {
    add_shapes(QStringLiteral("Shapes"), kThreeSquares);
    pick({{40, 20}, {120, 30}});
    ASSERT_EQ(canvas->path_edit_selected_groups(), (std::vector<int>{0, 1}));
    // Each test here that registers an answer to a dialog turns unattended automation off first.
    window().set_unattended_automation(false);
    test::DialogAnswerer answers;
    QColor offered;
    // Must be called before the trigger, because the dialog is answered while the command runs.
    // The offered colour is read before blue is set, so it is the one the dialog opened with. Blue
    // is set even when the dialog is then rejected, which makes the cancelled run prove that a
    // chosen colour is dropped. The flag is captured by value since the inner function runs after
    // this one has returned.
    const auto answer = [&](bool accept) {
        answers.expect(QStringLiteral("velmorColorDialog"), [&, accept](QWidget& dialog) {
            offered = dialog.findChild<VelmorColorPicker*>()->currentColor();
            dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(0, 0, 255));
            accept ? static_cast<QDialog&>(dialog).accept() : static_cast<QDialog&>(dialog).reject();
        });
    };
    refresh_path_edit_action_states(window());
    ASSERT_TRUE(entry("pathShapesColorAction")->isEnabled());
    const std::size_t steps = undo_steps();
    answer(false);
    harness.trigger(QStringLiteral("path.shapes_color"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(offered, QColor(255, 0, 0)) << "the layer's own fill";
    EXPECT_EQ(undo_steps(), steps);
    // Looks at the shape data as well as the undo count: a cancelled dialog must not leave an
    // entry for a shape in the parts list either.
    EXPECT_TRUE(layer_named("Shapes")->vector_shape()->parts.empty());

    test::StatusMessages status(window().statusBar());
    answer(true);
    harness.trigger(QStringLiteral("path.shapes_color"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Shape color");
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Colored 2 shape(s)")));
    // The three points are the centres of A, B and C. A and B were picked and turn blue, while C
    // was not and keeps the layer's red.
    EXPECT_EQ(rgb_at("Shapes", 40, 40), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb_at("Shapes", 120, 50), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb_at("Shapes", 180, 60), (std::array<int, 3>{255, 0, 0}));
    // The next request starts from the shapes' own colour.
    answer(false);
    harness.trigger(QStringLiteral("path.shapes_color"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(offered, QColor(0, 0, 255));
    // One undo is enough to bring back red because the cancelled request just before it added no
    // step of its own.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(rgb_at("Shapes", 40, 40), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(PathComponentLayers, TheShapeEntriesSayWhyTheyAreDisabled) {
    const QString on_shape_layer = QStringLiteral("Select shapes on a shape layer with Path Select or Direct Select");
    const QString select_first = QStringLiteral("Select shapes with Path Select or Direct Select first");
    // Shapes selected on the work path: they may go to a new layer but take no colour there.
    set_work_path(kThreeSquares);
    pick({{40, 20}});
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::work_path);
    // The call also refreshes all the entries, which the three isEnabled() checks below depend on.
    EXPECT_EQ(reason("pathShapesColorAction"), on_shape_layer);
    EXPECT_FALSE(entry("pathShapesColorAction")->isEnabled());
    EXPECT_TRUE(entry("pathShapesToNewLayerAction")->isEnabled());
    EXPECT_TRUE(entry("pathShapesCopyToNewLayerAction")->isEnabled());
    test::StatusMessages status(window().statusBar());
    // Calls the command function past its disabled menu entry. It checks the selection itself,
    // returns false and shows the same sentence the entry gives as its reason.
    EXPECT_FALSE(set_selected_path_components_color(window(), Qt::blue));
    EXPECT_TRUE(status.taken().contains(on_shape_layer));

    // Nothing selected on a shape layer.
    add_shapes(QStringLiteral("Shapes"), {square(20, 20, 40), square(30, 30, 10, "subtract")});
    // The selection is emptied explicitly, so the state checked below does not depend on what
    // creating the layer left selected.
    canvas->set_tool(CanvasTool::PathSelect);
    (void)canvas->clear_path_edit_selection();
    // With nothing selected on a shape layer the colour entry carries no reason, unlike the two
    // new-layer entries, which ask for a selection first.
    EXPECT_EQ(reason("pathShapesColorAction"), QString());
    EXPECT_EQ(reason("pathShapesToNewLayerAction"), select_first);
    EXPECT_FALSE(entry("pathShapesCopyToNewLayerAction")->isEnabled());

    // A shape that only cuts: refused before any colour dialog opens.
    canvas->select_path_groups({1});
    // Group 1 is the 10 px subtracting square inside group 0. It removes area from the other
    // shape, so a colour would have nothing to show on.
    const QString cuts = QStringLiteral("The selected shapes only cut into others and paint nothing of their own");
    EXPECT_EQ(reason("pathShapesColorAction"), cuts);
    window().set_unattended_automation(false);
    bool asked = false;
    test::DialogAnswerer answers;
    // Registered only to notice a dialog that should not open. If one did, it would be rejected
    // rather than left waiting, and the flag would fail the test; all_answered() is therefore not
    // asserted here.
    answers.expect(QStringLiteral("velmorColorDialog"), [&asked](QWidget& dialog) {
        asked = true;
        static_cast<QDialog&>(dialog).reject();
    });
    const std::size_t steps = undo_steps();
    color_selected_path_components(window());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(status.taken().contains(cuts));
    EXPECT_EQ(undo_steps(), steps);

    // The preview lock: the new-layer commands say so and change nothing.
    canvas->select_path_groups({0});
    // Group 0 is a uniting shape that could go to a new layer, so the refusal below can come from
    // the lock alone and not from the selection.
    window().begin_preview_dialog_edit_lock();
    const std::size_t layers = document().layers().size();
    selected_path_components_to_new_layer(window(), true);
    EXPECT_EQ(document().layers().size(), layers);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Finish the open dialog before editing the document")));
    window().end_preview_dialog_edit_lock();
}

// ---- Move and Copy Selected Shapes to New Layer.

TEST_F(PathComponentLayers, SelectedShapesGoToANewLayerAbove) {
    // Each case names the source, the shapes picked and what must hold afterwards, and the loop
    // runs them all through the same steps. The expected name depends on the source: a shape layer
    // yields its own name with " copy", the work path a numbered "Shape 1".
    struct Case {
        const char* name;
        const char* command;
        bool shape_layer;                 // else the work path
        std::vector<QPointF> picks;       // top edges of A, B, C
        const char* new_layer;            // its name
        // Counts subpaths, which equals shapes here since each square is a shape of one subpath.
        // Moving A and C leaves 1, and copying leaves all 3.
        std::size_t source_shapes_after;  // 0: the source layer went
        const char* label;
        const char* report;
    };
    const Case cases[] = {
        {"move two of a layer",
         "path.shapes_to_new_layer",
         true,
         {{40, 20}, {180, 40}},
         "Shapes copy",
         1,
         "Move shapes to new layer",
         "Moved 2 shape(s) to a new layer"},
        {"copy one of a layer",
         "path.shapes_copy_to_new_layer",
         true,
         {{120, 30}},
         "Shapes copy",
         3,
         "Copy shapes to new layer",
         "Copied 1 shape(s) to a new layer"},
        {"move all of a layer",
         "path.shapes_to_new_layer",
         true,
         {{40, 20}, {120, 30}, {180, 40}},
         "Shapes copy",
         0,
         "Move shapes to new layer",
         "Moved 3 shape(s) to a new layer"},
        {"copy from the work path",
         "path.shapes_copy_to_new_layer",
         false,
         {{40, 20}, {120, 30}},
         "Shape 1",
         3,
         "Copy shapes to new layer",
         "Copied 2 shape(s) to a new layer"},
        {"move from the work path",
         "path.shapes_to_new_layer",
         false,
         {{180, 40}},
         "Shape 1",
         2,
         "Move shapes to new layer",
         "Moved 1 shape(s) to a new layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps the expected names free: layers left by an earlier
        // case could otherwise be found by name or alter the name given to the new one.
        SetUp();
        ASSERT_EQ(script("doc.addLayer('Below'); return 'ok';"), "ok");
        if (c.shape_layer) {
            add_shapes(QStringLiteral("Shapes"), kThreeSquares);
        } else {
            set_work_path(kThreeSquares);
        }
        // With one layer below and one above the source, an insert directly above it and an insert
        // at the top of the stack give different indices. The source is made active last, because
        // the path tools follow the active layer. For the work path, which has no layer, the plain
        // layer "Below" stands in as the place to insert above.
        ASSERT_EQ(script(QStringLiteral("doc.addLayer('Top'); doc.activeLayer = doc.findLayer('%1'); return 'ok';")
                             .arg(QLatin1String(c.shape_layer ? "Shapes" : "Below"))),
                  "ok");
        pick(c.picks);
        // Confirms that each click hit a shape of its own; a missed click would otherwise show up
        // later as a wrong count in the command's result.
        ASSERT_EQ(canvas->path_edit_selected_groups().size(), c.picks.size());
        const int source_index = layer_index(c.shape_layer ? "Shapes" : "Below");
        const std::size_t layers = document().layers().size();
        const std::size_t steps = undo_steps();
        refresh_path_edit_action_states(window());
        test::StatusMessages status(window().statusBar());
        harness.trigger(QString::fromLatin1(c.command));
        EXPECT_EQ(undo_steps(), steps + 1);
        EXPECT_EQ(last_label(), c.label);
        EXPECT_TRUE(status.taken().contains(QLatin1String(c.report)));
        const bool source_gone = c.source_shapes_after == 0;
        // Moving every shape adds one layer and removes the emptied source, so the count stays the
        // same. In the other cases it grows by one.
        EXPECT_EQ(document().layers().size(), layers + (source_gone ? 0 : 1));
        const Layer* made = layer_named(c.new_layer);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->vector_shape(), nullptr);
        EXPECT_EQ(active_name(), c.new_layer);
        // Directly above the source, or where it was.
        EXPECT_EQ(layer_index(c.new_layer), source_gone ? source_index : source_index + 1);
        // The shapes arrive as separate groups: two picked squares must be two groups in the new
        // layer, not one shape with two subpaths.
        EXPECT_EQ(all_groups(made->vector_shape()->path).size(), c.picks.size());
        // The edit target follows the shapes to the new layer, even when they came from the work
        // path.
        EXPECT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::shape_layer);
        EXPECT_EQ(canvas->path_edit_selected_groups().size(), c.picks.size()) << "the moved shapes stay selected";
        if (c.shape_layer) {
            const Layer* source = layer_named("Shapes");
            EXPECT_EQ(source == nullptr, source_gone);
            if (source != nullptr) {
                EXPECT_EQ(source->vector_shape()->path.subpaths.size(), c.source_shapes_after);
            }
            // The pick lies on the top edge, so the sample is taken 10 px lower, well inside the
            // 40 px square: (40, 20) is checked at (40, 30).
            const QPointF first = c.picks.front();
            EXPECT_EQ(rgb_at(c.new_layer, static_cast<int>(first.x()), static_cast<int>(first.y()) + 10),
                      (std::array<int, 3>{255, 0, 0}))
                << "the copy keeps the source's paint";
        } else {
            // Both work path cases leave at least two squares behind, so the work path must still
            // exist.
            ASSERT_NE(document().work_path(), nullptr);
            EXPECT_EQ(document().work_path()->path().subpaths.size(), c.source_shapes_after);
        }
        // One undo has to take back the new layer and the removal from the source together. When
        // all shapes were moved the layer count is the same before and after, so the check by name
        // is the one that tells.
        harness.trigger(QStringLiteral("edit.undo"));
        EXPECT_EQ(document().layers().size(), layers);
        EXPECT_EQ(layer_named(c.new_layer), nullptr);
    }
}

TEST_F(PathComponentLayers, ThePathMenusSelectedShapesMoveAVectorMasksShapes) {
    add_masked_layer({square(20, 20, 40), square(120, 20, 40)});
    pick({{140, 20}});
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::vector_mask);
    ASSERT_EQ(canvas->path_edit_selected_groups(), std::vector<int>{1});
    // The point (200, 120) is outside both squares, which end at x 160 and y 60. The menu
    // therefore opens on the selection made before and not on a shape under the cursor.
    QTest::mouseClick(canvas, Qt::RightButton, {}, (kOrigin + QPointF(200, 120)).toPoint());
    QMenu* menu = canvas->canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    QMenu* shapes = menu->findChild<QMenu*>(QStringLiteral("canvasPathSelectedShapesMenu"));
    ASSERT_NE(shapes, nullptr);
    QAction* move = nullptr;
    // Goes through the submenu's own action list, which holds the actions it shows whoever their
    // parent object is; a findChild() on the submenu would see only its children.
    for (QAction* action : shapes->actions()) {
        if (action->objectName() == QLatin1String("pathShapesToNewLayerAction")) {
            move = action;
        }
    }
    ASSERT_NE(move, nullptr);
    ASSERT_TRUE(move->isEnabled());
    move->trigger();
    menu->close();
    // Lets events left by the trigger and the closing menu run before the document is examined.
    QCoreApplication::processEvents();
    EXPECT_EQ(last_label(), "Move shapes to new layer");
    EXPECT_EQ(layer_named("Masked")->vector_mask()->path.subpaths.size(), 1u);
    const Layer* made = layer_named("Shape 1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->vector_shape()->path.subpaths.size(), 1u);
    EXPECT_EQ(layer_index("Shape 1"), layer_index("Masked") + 1);
}

// The options bar's Split Shapes and a point command of Layer > Shape on a vector mask: one step each.
TEST_F(PathComponentLayers, SplitAndPointCommandsEditAVectorMask) {
    // Both squares carry group 0, so they are one shape with two subpaths. Picking the edge of the
    // first selects that single group, and splitting has something to separate.
    add_masked_layer({square(20, 20, 40, "unite", 0), square(100, 20, 40, "unite", 0)});
    pick({{40, 20}});
    ASSERT_EQ(canvas->path_edit_selected_groups(), std::vector<int>{0});
    refresh_path_edit_action_states(window());
    auto* split = window().findChild<QAbstractButton*>(QStringLiteral("vectorSplitShapesButton"));
    ASSERT_NE(split, nullptr);
    ASSERT_TRUE(split->isEnabled());
    const std::size_t steps = undo_steps();
    split->click();
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Split shapes");
    EXPECT_EQ(all_groups(layer_named("Masked")->vector_mask()->path).size(), 2u);
    EXPECT_EQ(canvas->path_edit_selected_groups().size(), 2u) << "the parts stay selected";

    // Break Path at Point on the mask's first corner opens that square.
    canvas->set_tool(CanvasTool::DirectSelect);
    // Clicks the corner itself and not an edge, because breaking a path needs a selected anchor.
    click({20, 20});
    refresh_path_edit_action_states(window());
    ASSERT_TRUE(entry("pathBreakAtPointAction")->isEnabled());
    harness.trigger(QStringLiteral("path.break_at_point"));
    EXPECT_EQ(undo_steps(), steps + 2);
    // The split keeps the subpath order, so index 0 is still the square at (20, 20) and index 1
    // must stay closed. The reference is used only up to the undos; afterwards the layer is looked
    // up again.
    const VectorPath& mask = layer_named("Masked")->vector_mask()->path;
    EXPECT_FALSE(mask.subpaths[0].closed);
    EXPECT_TRUE(mask.subpaths[1].closed);
    harness.trigger(QStringLiteral("edit.undo"));
    harness.trigger(QStringLiteral("edit.undo"));
    // Two undos take back the break and the split, which leaves both squares in one group again.
    EXPECT_EQ(all_groups(layer_named("Masked")->vector_mask()->path).size(), 1u);
}

// ---- Alignment from the Layer menu.

TEST_F(PathComponentLayers, TheLayerMenuAlignsSelectedShapesAmongThemselvesOrToTheCanvas) {
    add_shapes(QStringLiteral("Shapes"), kThreeSquares);
    pick({{120, 30}, {180, 40}});
    const std::size_t steps = undo_steps();
    test::StatusMessages status(window().statusBar());
    refresh_layer_alignment_action_states(window());
    harness.trigger(QStringLiteral("layer.align_left"));
    EXPECT_EQ(last_label(), "Align shapes");
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Aligned 2 shape(s)")));
    // B and C start at 100 and 160 and meet at the smaller value, the left edge of the selection.
    // A is not selected and stays at 20.
    EXPECT_EQ(left_edges("doc.findLayer('Shapes').getShape().path"), "20 100 100");
    EXPECT_EQ(canvas->path_edit_selected_groups(), (std::vector<int>{1, 2}));

    // Already aligned: said so, no step.
    harness.trigger(QStringLiteral("layer.align_left"));
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("The selected shapes are already aligned")));

    // Align To: Canvas puts each right edge on the document's.
    set_align_to_canvas(window(), true);
    harness.trigger(QStringLiteral("layer.align_right"));
    EXPECT_EQ(left_edges("doc.findLayer('Shapes').getShape().path"), "20 200 200");
    set_align_to_canvas(window(), false);

    // Under the preview lock only a move that would happen is refused.
    window().begin_preview_dialog_edit_lock();
    // True means that the shapes took the request, not that anything moved; false would leave it
    // to layer alignment. Both right edges are already at 240, so there is nothing for the lock to
    // refuse.
    EXPECT_TRUE(align_selected_path_components(window(), AlignEdge::right));
    EXPECT_TRUE(status.taken().contains(QStringLiteral("The selected shapes are already aligned")));
    // The bottoms differ, 70 for B and 80 for C, so this alignment would move a shape and meets
    // the lock.
    EXPECT_TRUE(align_selected_path_components(window(), AlignEdge::bottom));
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Finish the open dialog before editing the document")));
    window().end_preview_dialog_edit_lock();
    // Only the left alignment and the one to the canvas made a step. The repeated and the locked
    // requests added none.
    EXPECT_EQ(undo_steps(), steps + 2);

    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(left_edges("doc.findLayer('Shapes').getShape().path"), "20 100 100");
}

// Shape alignment needs at least two selected shapes and a path selection tool. Each pass breaks
// one of these conditions, and the menu entry must then move the layer as a whole.
TEST_F(PathComponentLayers, OneShapeOrAnotherToolLeavesAlignmentToTheLayers) {
    for (const bool other_tool : {false, true}) {
        SCOPED_TRACE(other_tool ? "another tool" : "one shape");
        SetUp();
        add_shapes(QStringLiteral("Shapes"), kThreeSquares);
        if (other_tool) {
            pick({{40, 20}, {120, 30}});
            canvas->set_tool(CanvasTool::Brush);
        } else {
            pick({{120, 30}});
        }
        EXPECT_FALSE(align_selected_path_components(window(), AlignEdge::left));
        // A single layer has no other layer to align with, so the canvas serves as the reference.
        // The setting is cleared before the checks, since the next pass uses the same window.
        set_align_to_canvas(window(), true);
        refresh_layer_alignment_action_states(window());
        test::StatusMessages status(window().statusBar());
        harness.trigger(QStringLiteral("layer.align_right"));
        set_align_to_canvas(window(), false);
        EXPECT_NE(last_label(), "Align shapes");
        EXPECT_TRUE(status.taken().contains(QStringLiteral("Aligned 1 layer(s)")));
        // The whole layer moved: every shape by the same amount, so C's right edge is on the canvas's.
        EXPECT_EQ(left_edges("doc.findLayer('Shapes').getShape().path"), "60 140 200");
    }
}

// ---- Merge Shapes on shape layers.

TEST_F(PathComponentLayers, MergeShapesTakesWholeLayersRefusesOwnColoursAndRemovesAnEmptyResult) {
    // Two whole shape layers, nothing selected on the canvas: one outline in one step.
    add_shapes(QStringLiteral("One"), {square(20, 20, 40)});
    // Overlaps "One" between 40 and 60 in both directions, so the union of the two squares is a
    // single outline.
    add_shapes(QStringLiteral("Two"), {square(40, 40, 40)});
    window().select_layers_in_layer_list({layer_named("One")->id(), layer_named("Two")->id()}, layer_named("Two")->id(),
                                         false);
    // With no shape selected on the canvas, the layers selected in the list are what the merge
    // works on.
    canvas->set_tool(CanvasTool::PathSelect);
    (void)canvas->clear_path_edit_selection();
    refresh_path_edit_action_states(window());
    ASSERT_TRUE(entry("pathMergeShapesAction")->isEnabled());
    const std::size_t layers = document().layers().size();
    const std::size_t steps = undo_steps();
    harness.trigger(QStringLiteral("path.merge_shapes"));
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_label(), "Merge shapes");
    EXPECT_EQ(document().layers().size(), layers - 1);
    // Found through the active layer, so the check does not depend on which name the merged layer
    // keeps.
    const Layer* merged = layer_named(active_name());
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(merged->vector_shape(), nullptr);
    EXPECT_EQ(all_groups(merged->vector_shape()->path).size(), 1u);
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(document().layers().size(), layers);

    // A shape with a colour of its own does not merge with the others.
    add_shapes(QStringLiteral("Colours"), {square(20, 20, 40), square(40, 40, 40)});
    canvas->set_tool(CanvasTool::PathSelect);
    canvas->select_path_groups({0});
    // Gives only the first square a colour of its own, while the second keeps the layer's fill. It
    // is asserted because without that difference the merge below would be allowed.
    ASSERT_TRUE(set_selected_path_components_color(window(), QColor(0, 200, 0)));
    canvas->select_path_groups({0, 1});
    const QString own_colours = QStringLiteral("Shapes with their own colors cannot merge with others");
    EXPECT_EQ(reason("pathMergeShapesAction"), own_colours);
    EXPECT_FALSE(entry("pathMergeShapesAction")->isEnabled());
    test::StatusMessages status(window().statusBar());
    const std::size_t coloured = undo_steps();
    // Called directly, as the entry is disabled. The command must refuse by itself, with the
    // entry's sentence and without a step.
    merge_selected_path_components(window());
    EXPECT_EQ(undo_steps(), coloured);
    EXPECT_TRUE(status.taken().contains(own_colours));

    // A shape cut away whole leaves no area: the layer goes inside the step.
    add_shapes(QStringLiteral("Cut away"), {square(30, 30, 20), square(20, 20, 40, "subtract")});
    canvas->set_tool(CanvasTool::PathSelect);
    canvas->select_path_groups({0, 1});
    // The first square covers 30 to 50 and the subtracting one after it 20 to 60, so nothing of
    // the first is left once they are merged.
    refresh_path_edit_action_states(window());
    ASSERT_TRUE(entry("pathMergeShapesAction")->isEnabled());
    harness.trigger(QStringLiteral("path.merge_shapes"));
    EXPECT_EQ(layer_named("Cut away"), nullptr);
    EXPECT_EQ(last_label(), "Merge shapes");
    EXPECT_TRUE(status.taken().contains(QStringLiteral("The shapes left no area; the layer was removed")));
    // A single undo restores the layer, since its removal belongs to the merge step and is not a
    // step of its own.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_NE(layer_named("Cut away"), nullptr);
}

// ---- Combined and simplified shape layers in a PSD file.

// Per subpath of each layer's vector path: the layer's name, the anchor count and the combine operation.
constexpr const char* kPsdToolsSubpaths = R"(
import sys
from psd_tools import PSDImage

for layer in PSDImage.open(sys.argv[1]).descendants():
    if layer.vector_mask is not None:
        for subpath in layer.vector_mask.paths:
            print('%s: %d %d' % (layer.name, len(subpath), subpath.operation))
)";

// Saves the results of two path commands to a PSD file and has psd_tools list the subpaths, so the
// check does not rest on the program reading back its own output.
TEST_F(PathComponentLayers, CombinedAndSimplifiedShapeLayersSurviveAPsdFile) {
    add_shapes(QStringLiteral("Lower"), {square(20, 20, 60)});
    add_shapes(QStringLiteral("Upper"), {square(40, 40, 60)});
    window().select_layers_in_layer_list({layer_named("Lower")->id(), layer_named("Upper")->id()},
                                         layer_named("Upper")->id(), false);
    refresh_combine_shapes_action_states(window());
    harness.trigger(QStringLiteral("layer.combine_subtract"));
    ASSERT_EQ(layer_named("Upper"), nullptr);
    // Combining keeps both outlines as subpaths of the lower layer and removes the upper one. The
    // cut is stored as an operation and not worked into one outline, which is what the file is
    // checked for.
    ASSERT_EQ(layer_named("Lower")->vector_shape()->path.subpaths.size(), 2u);

    // A ring of 64 corners, simplified through its dialog.
    QStringList ring;
    // The ring has radius 40 around (180, 100), so it covers x 140 to 220 and y 60 to 140 and
    // stays inside the 240 by 160 canvas. With 64 anchors on a circle there are many that a
    // simplification can drop.
    for (int i = 0; i < 64; ++i) {
        const double t = 2.0 * M_PI * i / 64.0;
        ring << QStringLiteral("{x: %1, y: %2}").arg(180 + 40 * std::cos(t)).arg(100 + 40 * std::sin(t));
    }
    ASSERT_EQ(script(QStringLiteral("var l = doc.addShape('Ring', {type: 'rectangle', x: 0, y: 0, width: 10,"
                                    " height: 10}, {fill: '#00ff00'}); l.updateShape({path: {subpaths: [{closed: true,"
                                    " anchors: [%1]}]}}); return 'ok';")
                         .arg(ring.join(QStringLiteral(", ")))),
              "ok");
    window().set_unattended_automation(false);
    test::DialogAnswerer answers;
    // Registered before the trigger, as the dialog is answered while the command runs.
    answers.expect(QStringLiteral("simplifyPathDialog"), [](QWidget& dialog) {
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("simplifyPathToleranceSpin"))->setValue(2.0);
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("path.simplify"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(last_label(), "Simplify path");
    // The exact count is left to the simplification. It has to be below 64, and the same number
    // must come out of the file further down.
    const std::size_t anchors = layer_named("Ring")->vector_shape()->path.subpaths[0].anchors.size();
    EXPECT_LT(anchors, 64u);

    const std::string file = (psd::testing::scratch() / "combined_and_simplified.psd").string();
    ASSERT_EQ(
        script(QStringLiteral("return doc.saveAs('%1') ? 'saved' : 'not saved';").arg(QString::fromStdString(file))),
        "saved");
    const psd::testing::ToolOutput out =
        psd::testing::run_python("combined_subpaths.py", kPsdToolsSubpaths, psd::testing::shell_quoted(file));
    // A non-zero status also covers Python or psd_tools failing to run; the tool's output is then
    // shown as the reason.
    ASSERT_EQ(out.status, 0) << out.text;
    // Unite is 1 and subtract 2, as the file stores them.
    EXPECT_NE(out.text.find("Lower: 4 1\nLower: 4 2\n"), std::string::npos) << out.text;
    // The line must carry the simplified anchor count, which shows that the file holds the new
    // path and not the 64-corner one.
    EXPECT_NE(out.text.find("Ring: " + std::to_string(anchors) + " 1\n"), std::string::npos) << out.text;
}

// ---- The shape commands on a vector mask and an area-text boundary.

TEST_F(PathComponentLayers, MergeOnAVectorMaskAndRefusalsOnAnAreaTextBoundary) {
    // The squares overlap between 40 and 60, so merging them gives one outline and a single group
    // on the mask.
    add_masked_layer({square(20, 20, 40), square(40, 40, 40)});
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::vector_mask);
    pick({{40, 20}, {60, 40}});
    refresh_path_edit_action_states(window());
    ASSERT_TRUE(entry("pathMergeShapesAction")->isEnabled());
    harness.trigger(QStringLiteral("path.merge_shapes"));
    EXPECT_EQ(last_label(), "Merge shapes");
    EXPECT_EQ(all_groups(layer_named("Masked")->vector_mask()->path).size(), 1u);

    // An area-text layer's boundary: one outline, so neither merge, split nor new layers.
    canvas->set_layer_edit_target(LayerEditTarget::Content);
    Layer* text = test::add_text_layer(document(), "Area", 20, 20);
    ASSERT_NE(text, nullptr);
    PathSubpath box;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {60.0, 0.0}, {60.0, 40.0}, {0.0, 40.0}}) {
        // All three coordinate pairs of the anchor are the same point, so the box has straight
        // sides.
        box.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    box.closed = true;
    // The boundary is written straight into the layer's metadata, with no command behind it. That
    // is why the canvas is told of the change below, before its edit target is checked.
    text->metadata()["velmor.text.area"] = serialize_vector_path(VectorPath{{box}});
    document().set_active_layer(text->id());
    canvas->document_changed();
    ASSERT_EQ(canvas->path_edit_target_kind(), PathEditTargetKind::text_path);
    // The box is stored relative to the text's position: 60 by 40 placed at (20, 20) spans x 20 to
    // 80, so (50, 20) is the middle of its top edge.
    pick({{50, 20}});
    ASSERT_EQ(canvas->path_edit_selected_groups(), std::vector<int>{0});
    const QString one_outline = QStringLiteral("A text area keeps one outline");
    EXPECT_EQ(reason("pathMergeShapesAction"), one_outline);
    EXPECT_EQ(reason("pathSplitShapesAction"), one_outline);
    EXPECT_FALSE(entry("pathSplitShapesAction")->isEnabled());
    EXPECT_EQ(reason("pathShapesToNewLayerAction"),
              QStringLiteral("Select shapes with Path Select or Direct Select first"));
    EXPECT_EQ(reason("pathShapesColorAction"), QString());
    // The boundary is a single shape, and aligning shapes among themselves takes at least two, so
    // the request is left to the layers.
    EXPECT_FALSE(align_selected_path_components(window(), AlignEdge::left));
    test::StatusMessages status(window().statusBar());
    const std::size_t steps = undo_steps();
    // Both commands are called past their menu entries and must refuse on their own, each with its
    // entry's reason and without an undo step.
    split_selected_path_components(window());
    selected_path_components_to_new_layer(window(), false);
    EXPECT_EQ(undo_steps(), steps);
    // Taken once and kept, so both messages are looked for in the same list.
    const QStringList shown = status.taken();
    EXPECT_TRUE(shown.contains(one_outline));
    EXPECT_TRUE(shown.contains(QStringLiteral("Select shapes with Path Select or Direct Select first")));
}

}  // namespace
}  // namespace velmor::ui
