// Tool presses, moves and releases on the real main window: a Brush or
// Eraser press paints its first dab under one undo step named for the tool,
// its drag paints along every pointer sample, the release ends the stroke,
// and undo gives the pixels back. Refused presses and tools without their
// operations yet change nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Drives a real window's canvas with synthetic mouse events and compares what the press, the moves
// and the release leave behind: layer bytes, undo count, status message and the canvas's own
// stroke state. Painting is judged against a uniformly grey 32 × 32 layer, so one differing byte
// shows a change. Moves during a stroke run at once or fold into a pending replay, which the event
// loop, the release or end_drag_move_pass carries out, so it matters where a test turns the event
// loop. This struct lets a test switch the canvas to mask editing directly.
struct CanvasWidgetTestAccess {
    // The struct stays outside the unnamed namespace: in there it would be a different type from a
    // velmor::ui::CanvasWidgetTestAccess that the canvas class names as its friend.
    static void set_edit_target(CanvasWidget& canvas, LayerEditTarget target) { canvas.edit_target_ = target; }
};

namespace {

// Every byte is 200, alpha included, so layer_unchanged needs a single comparison value. The
// half-way alpha also lets both tools show up: a brushed pixel goes up to alpha 255 and an erased
// one down to 0.
Document grey_document() {
    Document document(32, 32, PixelFormat::rgba8());
    PixelBuffer pixels(32, 32, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    document.add_pixel_layer("Grey", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Reads the last layer in the list and takes x and y as buffer coordinates, which match document
// coordinates only while the layer sits at the origin. The list must not be empty and the point
// must lie inside the buffer, as nothing is checked here.
std::array<std::uint8_t, 4> pixel_at(const Document& document, int x, int y) {
    const std::uint8_t* p = document.layers().back().pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

constexpr std::array<std::uint8_t, 4> kGrey{200, 200, 200, 200};
constexpr std::array<std::uint8_t, 4> kRed{255, 0, 0, 255};

// A canvas at zoom 4 with the tool, brush size and red as the colour.
CanvasWidget& prepared_canvas(DocumentSession& session, CanvasTool tool, int size) {
    CanvasWidget& canvas = *session.canvas;
    // At zoom 4 a document pixel covers 4 × 4 widget pixels, so the offset of 2 in at_pixel lands
    // in its middle, clear of rounding at the edges.
    canvas.set_zoom(4.0);
    // Centring follows the zoom because the offset that centres the document depends on its size
    // on screen.
    canvas.center_document_in_view();
    canvas.set_tool(tool);
    canvas.set_brush_size(size);
    canvas.set_primary_color(QColor(255, 0, 0));
    return canvas;
}

// The widget point inside document pixel (x, y).
QPoint at_pixel(const CanvasWidget& canvas, int x, int y) { return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2); }

// Looks at the bytes alone. A layer moved with its pixels intact still counts as unchanged, and so
// would an empty buffer, since all_of is true for no elements.
bool layer_unchanged(const Document& document) {
    const auto bytes = document.layers().back().pixels().data();
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 200; });
}

// Every row gets its own document, so the pixels and the undo count start fresh. The undo step
// must exist as soon as the button goes down, and the release must not add a second one.
TEST(CanvasToolInputWindow, BrushAndEraserPressesPaintUnderOneUndoStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const std::array<std::uint8_t, 4> grey{200, 200, 200, 200};
    const struct {
        CanvasTool tool;
        int size;
        QString label;
        // Erasing clears alpha and leaves the colour bytes at 200, while the red brush replaces
        // all four bytes.
        std::array<std::uint8_t, 4> painted;
    } cases[] = {
        {CanvasTool::Brush, 1, QStringLiteral("Brush stroke"), {255, 0, 0, 255}},
        {CanvasTool::Brush, 5, QStringLiteral("Brush stroke"), {255, 0, 0, 255}},
        {CanvasTool::Eraser, 1, QStringLiteral("Erase"), {200, 200, 200, 0}},
        {CanvasTool::Eraser, 5, QStringLiteral("Erase"), {200, 200, 200, 0}},
    };
    for (const auto& c : cases) {
        DocumentSession& session = harness.add_document(grey_document());
        CanvasWidget& canvas = *session.canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(c.tool);
        canvas.set_brush_size(c.size);
        canvas.set_primary_color(QColor(255, 0, 0));
        // Cleared so that the label read after the release comes from this stroke and not from an
        // earlier message.
        window.statusBar()->clearMessage();
        const std::size_t steps = session.history.undo_states.size();
        // The widget point lands inside document pixel (10, 10).
        const QPoint at = canvas.widget_position(QPoint(10, 10)) + QPoint(2, 2);

        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(canvas.pointer_interaction_active()) << c.label.toStdString();
        EXPECT_EQ(session.history.undo_states.size(), steps + 1) << c.label.toStdString();
        EXPECT_EQ(session.history.current_label, c.label);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_FALSE(canvas.pointer_interaction_active());
        EXPECT_EQ(session.history.undo_states.size(), steps + 1) << c.label.toStdString();
        // The window names the new step; no refusal replaced it.
        EXPECT_EQ(window.statusBar()->currentMessage(), c.label);

        EXPECT_EQ(pixel_at(session.document, 10, 10), c.painted) << c.label.toStdString();
        // A one-pixel brush paints its pixel only; a larger one reaches the neighbours.
        const bool neighbour_painted = pixel_at(session.document, 11, 10) != grey;
        // (11, 10) is one pixel from the centre of the dab: within a five-pixel brush, which
        // reaches about two pixels each way, but outside a one-pixel brush. (20, 20) is out of
        // reach of both.
        EXPECT_EQ(neighbour_painted, c.size > 1) << c.label.toStdString();
        EXPECT_EQ(pixel_at(session.document, 20, 20), grey) << c.label.toStdString();

        window.undo();
        EXPECT_EQ(pixel_at(session.document, 10, 10), grey) << c.label.toStdString();
        EXPECT_EQ(session.history.undo_states.size(), steps) << c.label.toStdString();
    }
}

// The pointer goes right from (4, 10) to (22, 10), then down to (22, 20). The two pixel loops walk
// these legs and share the corner, so a stroke that cut the corner would fail.
TEST(CanvasToolInputWindow, DragsPaintAlongEverySampleUnderOneUndoStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const struct {
        CanvasTool tool;
        int size;
        QString label;
        std::array<std::uint8_t, 4> painted;
    } cases[] = {
        {CanvasTool::Brush, 1, QStringLiteral("Brush stroke"), kRed},
        {CanvasTool::Brush, 5, QStringLiteral("Brush stroke"), kRed},
        {CanvasTool::Eraser, 1, QStringLiteral("Erase"), {200, 200, 200, 0}},
        {CanvasTool::Eraser, 5, QStringLiteral("Erase"), {200, 200, 200, 0}},
    };
    // Saved rather than assumed, because Qt's default for this attribute depends on the platform.
    // The same value must be back after the release.
    const bool compressed = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString() + " size " + std::to_string(c.size));
        DocumentSession& session = harness.add_document(grey_document());
        CanvasWidget& canvas = prepared_canvas(session, c.tool, c.size);
        const std::size_t steps = session.history.undo_states.size();

        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 4, 10));
        // While the stroke runs, Qt merges no pointer events.
        EXPECT_TRUE(canvas.uncompressed_pointer_input_engaged());
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
        // Moves faster than the event loop: the later ones fold into one replay.
        for (const int x : {10, 16, 22}) {
            QTest::mouseMove(&canvas, at_pixel(canvas, x, 10));
        }
        QTest::mouseMove(&canvas, at_pixel(canvas, 22, 20));
        // The test does not turn the event loop between the folded moves and the checks, so the
        // release has to replay what is pending before it ends the stroke. Otherwise the corner at
        // (22, 10) could be lost.
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 22, 20));
        EXPECT_FALSE(canvas.pointer_interaction_active());
        EXPECT_FALSE(canvas.drag_move_pending());
        EXPECT_FALSE(canvas.uncompressed_pointer_input_engaged());
        EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents), compressed);

        EXPECT_EQ(session.history.undo_states.size(), steps + 1);
        EXPECT_EQ(session.history.current_label, c.label);
        // Every pixel between the samples is painted, not only the samples.
        for (int x = 4; x <= 22; ++x) {
            EXPECT_EQ(pixel_at(session.document, x, 10), c.painted) << "x " << x;
        }
        for (int y = 10; y <= 20; ++y) {
            EXPECT_EQ(pixel_at(session.document, 22, y), c.painted) << "y " << y;
        }
        // A one-pixel brush strokes between whole pixels: the rows beside the line stay.
        EXPECT_EQ(pixel_at(session.document, 13, 11) != kGrey, c.size > 1);
        EXPECT_EQ(pixel_at(session.document, 13, 9) != kGrey, c.size > 1);
        // Ten rows below the first leg and twelve columns left of the second, so even the larger
        // brush must leave it alone.
        EXPECT_EQ(pixel_at(session.document, 10, 20), kGrey);

        window.undo();
        EXPECT_TRUE(layer_unchanged(session.document));
        EXPECT_EQ(session.history.undo_states.size(), steps);
    }
}

// Shift joins a click to the anchor left by the last stroke on the same canvas. Every row opens a
// new document, so the last row has no anchor although earlier rows painted; it would fail if
// canvases shared one.
TEST(CanvasToolInputWindow, ShiftClickConnectsFromTheLastStrokeEnd) {
    test::WindowHarness harness;
    const struct {
        const char* name;
        int size;
        bool first_click;
        Qt::KeyboardModifiers second;
        bool connects;
    } cases[] = {
        {"shift-click after a stroke", 1, true, Qt::ShiftModifier, true},
        {"shift-click with a larger brush", 5, true, Qt::ShiftModifier, true},
        {"plain click after a stroke", 1, true, Qt::NoModifier, false},
        {"shift-click without an earlier stroke", 1, false, Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentSession& session = harness.add_document(grey_document());
        CanvasWidget& canvas = prepared_canvas(session, CanvasTool::Brush, c.size);
        const std::size_t steps = session.history.undo_states.size();
        if (c.first_click) {
            QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 4, 4));
            // Asserted because the shift-click below has nothing to connect to without an anchor.
            ASSERT_TRUE(canvas.stroke_connect_anchor().has_value());
        }
        QTest::mouseClick(&canvas, Qt::LeftButton, c.second, at_pixel(canvas, 24, 4));
        EXPECT_EQ(pixel_at(session.document, 24, 4), kRed);
        // With size 5 the dabs at 4 and 24 reach only to about 6 and 22. The pixels at 8, 14 and
        // 20 are therefore red only when a line joins the two clicks.
        for (const int x : {8, 14, 20}) {
            EXPECT_EQ(pixel_at(session.document, x, 4) == kRed, c.connects) << "x " << x;
        }
        // Each click is its own stroke and undo step.
        EXPECT_EQ(session.history.undo_states.size(), steps + (c.first_click ? 2 : 1));
    }
}

TEST(CanvasToolInputWindow, FoldedMovesKeepEveryStrokeSampleInOrder) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(grey_document());
    CanvasWidget& canvas = prepared_canvas(session, CanvasTool::Brush, 1);
    // The platform's merged positions of two of the moves.
    const QPoint m1 = at_pixel(canvas, 10, 2);
    const QPoint m2 = at_pixel(canvas, 2, 10);
    const QPoint m3 = at_pixel(canvas, 10, 18);
    // Keyed by the widget position of the move that carries the merged point: m2 brings (10, 10)
    // and m3 brings (2, 18). m1 has no entry, so the provider returns an empty list and the stroke
    // goes straight to the event's own position.
    const std::map<std::pair<int, int>, QPointF> merged{{{m2.x(), m2.y()}, QPointF(at_pixel(canvas, 10, 10))},
                                                         {{m3.x(), m3.y()}, QPointF(at_pixel(canvas, 2, 18))}};
    int provider_calls = 0;
    canvas.set_coalesced_mouse_positions_provider([&](const QMouseEvent& event) {
        ++provider_calls;
        const QPoint p = event.position().toPoint();
        const auto found = merged.find({p.x(), p.y()});
        return found == merged.end() ? std::vector<QPointF>{} : std::vector<QPointF>{found->second};
    });

    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 2, 2));
    QTest::mouseMove(&canvas, m1);
    EXPECT_FALSE(canvas.drag_move_pending());  // the first move of a burst runs at once
    EXPECT_EQ(canvas.last_stroke_point(), QPoint(10, 2));
    QTest::mouseMove(&canvas, m2);
    QTest::mouseMove(&canvas, m3);
    EXPECT_TRUE(canvas.drag_move_pending());
    EXPECT_EQ(canvas.last_stroke_point(), QPoint(10, 2));
    // One turn of the event loop replays both folded moves in the order they arrived, so the
    // stroke point goes from (10, 2) to the end of m3 at (10, 18).
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas.drag_move_pending());
    EXPECT_EQ(canvas.last_stroke_point(), QPoint(10, 18));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, m3);
    // One call for each of the three moves, and none for the press or the release. A lower count
    // would mean that a folded move was dropped without its merged positions being asked for.
    EXPECT_EQ(provider_calls, 3);

    // The path went 2,2 → 10,2 → 10,10 → 2,10 → 2,18 → 10,18.
    for (const QPoint p : {QPoint(6, 2), QPoint(10, 6), QPoint(6, 10), QPoint(2, 14), QPoint(6, 18)}) {
        EXPECT_EQ(pixel_at(session.document, p.x(), p.y()), kRed) << p.x() << "," << p.y();
    }
    // Never straight from one move to the next.
    EXPECT_EQ(pixel_at(session.document, 6, 6), kGrey);
    EXPECT_EQ(pixel_at(session.document, 6, 14), kGrey);
    // The lambda refers to merged and provider_calls, which are destroyed before the harness and
    // its canvas, so it is detached while they still exist.
    canvas.set_coalesced_mouse_positions_provider({});
}

// Ends each pass by hand instead of turning the event loop, so that the state between two steps
// can be checked. The first move runs at once and opens the pass; while it is open, later moves
// only become pending and last_stroke_point stays where it was.
TEST(CanvasToolInputWindow, TheDragMovePassStaysOpenWhileTheStrokeConsumesMoves) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(grey_document());
    CanvasWidget& canvas = prepared_canvas(session, CanvasTool::Brush, 1);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 2, 2));
    QTest::mouseMove(&canvas, at_pixel(canvas, 6, 2));
    EXPECT_TRUE(canvas.drag_move_pass_open());
    QTest::mouseMove(&canvas, at_pixel(canvas, 10, 2));
    EXPECT_TRUE(canvas.drag_move_pending());

    // The end of a pass with a folded move replays it and, the stroke still
    // running, keeps the pass open: the next move folds as well.
    canvas.end_drag_move_pass();
    EXPECT_FALSE(canvas.drag_move_pending());
    EXPECT_EQ(canvas.last_stroke_point(), QPoint(10, 2));
    EXPECT_TRUE(canvas.drag_move_pass_open());
    QTest::mouseMove(&canvas, at_pixel(canvas, 14, 2));
    EXPECT_TRUE(canvas.drag_move_pending());
    EXPECT_EQ(canvas.last_stroke_point(), QPoint(10, 2));
    canvas.end_drag_move_pass();
    EXPECT_EQ(canvas.last_stroke_point(), QPoint(14, 2));

    // A pass that ends with nothing folded closes; the next move runs at once.
    canvas.end_drag_move_pass();
    EXPECT_FALSE(canvas.drag_move_pass_open());
    QTest::mouseMove(&canvas, at_pixel(canvas, 18, 2));
    EXPECT_FALSE(canvas.drag_move_pending());
    EXPECT_EQ(canvas.last_stroke_point(), QPoint(18, 2));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 18, 2));
    QCoreApplication::processEvents();
    // These are the midpoints of the four segments 2–6, 6–10, 10–14 and 14–18, so each replayed or
    // immediate move must have painted its own stretch.
    for (const int x : {4, 8, 12, 16}) {
        EXPECT_EQ(pixel_at(session.document, x, 2), kRed) << "x " << x;
    }
}

// Asks the spacing queries directly, without a press, so only the tool, the brush size and the two
// points vary. A segment waits while its squared length is below the squared spacing; an equal
// length is already far enough.
TEST(CanvasToolInputWindow, SpacingWaitsByToolAndBrushSize) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(grey_document());
    CanvasWidget& canvas = *session.canvas;
    // Dodge, Burn and Sponge use a tenth of the brush size, but at least 1. Burn at 35 has 3.5, so
    // (3, 3) with 18 passes 12.25. Sponge at 5 would have 0.5 and is raised to 1, so a pointer
    // that has not moved waits and a step of one pixel does not.
    const struct {
        CanvasTool tool;
        int size;
        QPoint to;  // from (0, 0)
        bool waits;
    } cases[] = {
        {CanvasTool::Dodge, 30, {2, 2}, true},   // spacing 3: 8 < 9
        {CanvasTool::Dodge, 30, {3, 0}, false},  // 9 is far enough
        {CanvasTool::Burn, 35, {3, 0}, true},    // spacing 3.5: 9 < 12.25
        {CanvasTool::Burn, 35, {3, 3}, false},
        {CanvasTool::Sponge, 5, {0, 0}, true},   // spacing 1 at least
        {CanvasTool::Sponge, 5, {1, 0}, false},
        {CanvasTool::Blur, 30, {1, 0}, false},   // never waits
        {CanvasTool::Sharpen, 30, {0, 0}, false},
        {CanvasTool::ColorReplacement, 30, {1, 0}, false},
        {CanvasTool::BackgroundEraser, 30, {1, 0}, false},
    };
    for (const auto& c : cases) {
        canvas.set_tool(c.tool);
        canvas.set_brush_size(c.size);
        EXPECT_EQ(canvas.toning_segment_waits_for_spacing(QPoint(0, 0), c.to), c.waits)
            << tool_name(c.tool).toStdString() << " size " << c.size << " to " << c.to.x() << "," << c.to.y();
    }
    // Smudge uses a fifth of half the brush size, again at least 1. Size 20 gives 2: (1, 1) has 2
    // < 4 and waits, (2, 0) has exactly 4 and does not. Size 25 gives 2.4, squared 5.76: (2, 1)
    // has 5 and waits, (2, 2) has 8 and does not.
    const struct {
        int size;
        QPoint to;
        bool waits;
    } smudge[] = {
        {1, {0, 0}, true}, {1, {1, 0}, false}, {2, {1, 0}, false},  // spacing 1
        {20, {1, 1}, true}, {20, {2, 0}, false},                     // spacing 2
        {25, {2, 1}, true}, {25, {2, 2}, false},                     // 12 × 0.2 = 2.4
    };
    canvas.set_tool(CanvasTool::Smudge);
    for (const auto& c : smudge) {
        canvas.set_brush_size(c.size);
        EXPECT_EQ(canvas.smudge_segment_waits_for_spacing(QPoint(0, 0), c.to), c.waits)
            << "size " << c.size << " to " << c.to.x() << "," << c.to.y();
    }
}

// Both rows draw on the same document and canvas, so progress is read from last_stroke_point
// instead of from pixels. Dodge holds a short segment back until the tail paints it; Blur is the
// contrast that paints the same segment at once.
TEST(CanvasToolInputWindow, DodgeWaitsForSpacingAndPaintsItsTailOnceThePointerRests) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(grey_document());
    const struct {
        CanvasTool tool;
        bool waits;
    } cases[] = {{CanvasTool::Dodge, true}, {CanvasTool::Blur, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(tool_name(c.tool).toStdString());
        CanvasWidget& canvas = prepared_canvas(session, c.tool, 30);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 4, 4));
        ASSERT_TRUE(canvas.pointer_interaction_active());
        ASSERT_EQ(canvas.last_stroke_point(), QPoint(4, 4));

        // Two pixels on the diagonal: shorter than the spacing of 3.
        QTest::mouseMove(&canvas, at_pixel(canvas, 6, 6));
        EXPECT_EQ(canvas.toning_tail_pending(), c.waits);
        EXPECT_EQ(canvas.last_stroke_point(), c.waits ? QPoint(4, 4) : QPoint(6, 6));
        // Besides letting the tail run, the wait turns the event loop and so ends the first move's
        // pass. With that pass still open the next move would fold, and the checks right after it
        // would still see (6, 6).
        QTest::qWait(100);  // the pointer rests past the 30 ms tail
        EXPECT_FALSE(canvas.toning_tail_pending());
        EXPECT_EQ(canvas.last_stroke_point(), QPoint(6, 6));

        // Three pixels paint at once.
        QTest::mouseMove(&canvas, at_pixel(canvas, 9, 6));
        EXPECT_FALSE(canvas.toning_tail_pending());
        EXPECT_EQ(canvas.last_stroke_point(), QPoint(9, 6));
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 9, 6));
        EXPECT_FALSE(canvas.pointer_interaction_active());
        EXPECT_EQ(canvas.stroke_connect_anchor(), std::optional<QPointF>(QPointF(9, 6)));
        QCoreApplication::processEvents();  // the last move's pass ends
    }
}

// Each row puts one obstacle in front of a tool and expects that tool's exact message. A refusal
// must leave no active interaction, no undo step and no changed byte in the layer or its mask.
TEST(CanvasToolInputWindow, RefusedPressesShowTheirMessageAndChangeNothing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    enum class Setup { Plain, PixelsLocked, PositionLocked, Text, NoLayers, LayerMask };
    const struct {
        CanvasTool tool;
        Setup setup;
        const char* message;
    } cases[] = {
        {CanvasTool::Brush, Setup::PixelsLocked, "Layer pixels are locked."},
        {CanvasTool::Eraser, Setup::Text, "Select a normal pixel layer before painting on text"},
        {CanvasTool::PatternStamp, Setup::Plain, "Choose a pattern before painting"},
        {CanvasTool::Move, Setup::PositionLocked, "Layer position is locked."},
        {CanvasTool::Move, Setup::NoLayers, "Click an editable layer to move"},
        {CanvasTool::Smudge, Setup::LayerMask, "Smudge is unavailable while editing a grayscale channel"},
        {CanvasTool::MixerBrush, Setup::LayerMask, "Mixer Brush is unavailable while editing a grayscale channel"},
        {CanvasTool::Clone, Setup::LayerMask, "Clone is unavailable while editing a grayscale channel"},
        {CanvasTool::HealingBrush, Setup::LayerMask, "Healing is unavailable while editing a grayscale channel"},
        {CanvasTool::Dodge, Setup::LayerMask,
         "Local adjustment brushes are unavailable while editing a grayscale channel"},
        {CanvasTool::ColorReplacement, Setup::LayerMask,
         "Color Replacement is unavailable while editing a mask or channel"},
        {CanvasTool::BackgroundEraser, Setup::LayerMask,
         "Background Eraser is unavailable while editing a mask or channel"},
        {CanvasTool::MagicEraser, Setup::LayerMask, "Magic Eraser is unavailable while editing a mask or channel"},
        {CanvasTool::SpotHealing, Setup::LayerMask, "Spot healing is unavailable while editing a grayscale channel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Document document = c.setup == Setup::NoLayers ? Document(32, 32, PixelFormat::rgba8()) : grey_document();
        // layers().back() needs at least one layer, so the empty document skips the setup here and
        // the pixel checks at the end.
        if (c.setup != Setup::NoLayers) {
            Layer& layer = document.layers().back();
            if (c.setup == Setup::PixelsLocked) {
                layer.set_lock_flags(kLayerLockImagePixels);
            } else if (c.setup == Setup::PositionLocked) {
                layer.set_lock_flags(kLayerLockPosition);
            } else if (c.setup == Setup::Text) {
                // The metadata key is enough for the press to treat this layer as text; its pixels
                // stay the same grey ones.
                layer.metadata()["velmor.text"] = "x";
            } else if (c.setup == Setup::LayerMask) {
                // The mask covers the whole document. Its new buffer holds only zeros, which the
                // check after the release relies on.
                layer.set_mask(LayerMask{Rect{0, 0, 32, 32}, PixelBuffer(32, 32, PixelFormat::gray8())});
            }
        }
        DocumentSession& session = harness.add_document(std::move(document));
        CanvasWidget& canvas = prepared_canvas(session, c.tool, 5);
        canvas.set_auto_select_layer(false);
        if (c.setup == Setup::LayerMask) {
            // Set once the document is open in its canvas. The assertion after it stops the test
            // if the canvas is not editing a grayscale target, because the press would then not
            // meet the refusal under test.
            CanvasWidgetTestAccess::set_edit_target(canvas, LayerEditTarget::LayerMask);
            ASSERT_TRUE(canvas.editing_grayscale_target());
        }
        window.statusBar()->clearMessage();
        const std::size_t steps = session.history.undo_states.size();

        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 10, 10));
        EXPECT_FALSE(canvas.pointer_interaction_active());
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(c.message));
        // The rest of the drag is still sent, to show that a refused press leaves no half-begun
        // stroke for the move or the release to continue.
        QTest::mouseMove(&canvas, at_pixel(canvas, 20, 10));
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at_pixel(canvas, 20, 10));
        EXPECT_EQ(session.history.undo_states.size(), steps);
        if (c.setup != Setup::NoLayers) {
            EXPECT_TRUE(layer_unchanged(session.document));
            if (const auto& mask = session.document.layers().back().mask()) {
                const auto bytes = mask->pixels.data();
                EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
            }
        }
    }
}

// A plain press without a source is refused and must not set one; an Alt press stores the document
// pixel under the pointer and paints nothing. A new document for each row keeps a source set on
// one canvas out of the next row.
TEST(CanvasToolInputWindow, CloneAndHealingPressesSetTheirSourceOrAskForOne) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const struct {
        CanvasTool tool;
        Qt::KeyboardModifiers modifiers;
        std::optional<QPoint> source_after;
        const char* message;  // empty: no refusal
    } cases[] = {
        {CanvasTool::Clone, Qt::NoModifier, std::nullopt, "Alt-click to set a clone source"},
        {CanvasTool::HealingBrush, Qt::NoModifier, std::nullopt, "Alt-click to set a healing source"},
        {CanvasTool::Clone, Qt::AltModifier, QPoint(10, 10), ""},
        {CanvasTool::HealingBrush, Qt::AltModifier, QPoint(10, 10), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tool_name(c.tool).toStdString() + (c.modifiers == Qt::AltModifier ? " with Alt" : " plain"));
        DocumentSession& session = harness.add_document(grey_document());
        CanvasWidget& canvas = prepared_canvas(session, c.tool, 5);
        window.statusBar()->clearMessage();
        const std::size_t steps = session.history.undo_states.size();
        QTest::mousePress(&canvas, Qt::LeftButton, c.modifiers, at_pixel(canvas, 10, 10));
        EXPECT_FALSE(canvas.pointer_interaction_active());
        QTest::mouseRelease(&canvas, Qt::LeftButton, c.modifiers, at_pixel(canvas, 10, 10));
        EXPECT_EQ(canvas.clone_source(), c.source_after);
        if (*c.message != '\0') {
            EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(c.message));
        } else {
            // The Alt rows do not fix the wording of the status bar, only that it does not ask for
            // a source.
            EXPECT_FALSE(window.statusBar()->currentMessage().contains(QStringLiteral("Alt-click")));
        }
        EXPECT_EQ(session.history.undo_states.size(), steps);
        EXPECT_TRUE(layer_unchanged(session.document));
    }
}

// A left press with Clone is in the list because it has no source yet. The other rows use the
// right button, and all of them must end without a stroke, a selection or an undo step.
TEST(CanvasToolInputWindow, RightPressesAndToolsWithoutTheirOperationsChangeNothing) {
    test::WindowHarness harness;
    const struct {
        CanvasTool tool;
        Qt::MouseButton button;
    } cases[] = {
        {CanvasTool::Brush, Qt::RightButton},     {CanvasTool::Eraser, Qt::RightButton},
        {CanvasTool::Clone, Qt::LeftButton},      {CanvasTool::SpotHealing, Qt::RightButton},
        {CanvasTool::Fill, Qt::RightButton},      {CanvasTool::MagicEraser, Qt::RightButton},
        {CanvasTool::MagicWand, Qt::RightButton}, {CanvasTool::Marquee, Qt::RightButton},
        {CanvasTool::Lasso, Qt::RightButton},     {CanvasTool::MagneticLasso, Qt::RightButton},
        {CanvasTool::Line, Qt::RightButton},      {CanvasTool::Gradient, Qt::RightButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tool_name(c.tool).toStdString() + (c.button == Qt::RightButton ? " right" : " left"));
        DocumentSession& session = harness.add_document(grey_document());
        CanvasWidget& canvas = prepared_canvas(session, c.tool, 5);
        const std::size_t steps = session.history.undo_states.size();
        QTest::mousePress(&canvas, c.button, Qt::NoModifier, at_pixel(canvas, 10, 10));
        EXPECT_FALSE(canvas.pointer_interaction_active());
        // Moves in both directions, ten pixels across and four down, so a tool that wrongly began
        // a drag would span a real area and not an empty one.
        QTest::mouseMove(&canvas, at_pixel(canvas, 20, 14));
        QTest::mouseRelease(&canvas, c.button, Qt::NoModifier, at_pixel(canvas, 20, 14));
        // Lets deferred work run before the checks, so that a late change is not missed.
        QCoreApplication::processEvents();
        EXPECT_EQ(session.history.undo_states.size(), steps);
        EXPECT_TRUE(layer_unchanged(session.document));
        EXPECT_FALSE(canvas.has_selection());
        // layer_unchanged reads only bytes and cannot notice a layer that was shifted, so the
        // position is checked separately.
        EXPECT_EQ(session.document.layers().back().bounds().x, 0);
    }
}

}  // namespace
}  // namespace velmor::ui
