/*
 * Checks what draw_strokes does with strokes handed over as JavaScript values: which arguments and
 * target layers it refuses, what it paints, how many undo steps it leaves and what it puts back
 * afterwards. The tests open documents in new sessions and call draw, which arms the probe
 * callback, runs a one-line script that fires it and waits for the host to go idle. Results are
 * read back from the session's document, its history, its canvas and the messages the fixture
 * gathers. Those messages pile up during a test, so loops clear them before each batch.
 */
#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJSValue>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_fixtures.h"
#include "scripting/host/script_host_fixture.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;

constexpr std::uint64_t kPaint = 1;
constexpr std::uint64_t kGroup = 2;
constexpr std::uint64_t kLocked = 4;
constexpr std::uint64_t kText = 5;
constexpr std::uint64_t kGray = 6;
constexpr std::uint64_t kInside = 3;
// A pixel layer that holds type, as the editor keeps its text layers.
constexpr std::uint64_t kTypeLayer = 7;

// Holds one layer for each kind of target: plain, inside a group, locked, text, type kept as
// pixels, and gray. The pixel layers all cover the full 32 by 24 canvas, so strokes within it need
// no layer growth.
[[nodiscard]] Document layered_document() {
    Document document(32, 24, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kPaint, Rect{0, 0, 32, 24}));
    document.add_layer(test::group_of(kGroup, {test::pixel_layer(kInside, Rect{0, 0, 32, 24})}));
    Layer locked = test::pixel_layer(kLocked, Rect{0, 0, 32, 24});
    locked.set_lock_flags(kLayerLockImagePixels);
    document.add_layer(std::move(locked));
    document.add_layer(Layer(kText, "text", LayerKind::text));
    Layer type = test::pixel_layer(kTypeLayer, Rect{0, 0, 32, 24});
    // The layer keeps its pixel kind, so this metadata entry is what marks it as type.
    type.metadata()["velmor.text"] = "Hello";
    document.add_layer(std::move(type));
    document.add_layer(test::pixel_layer(kGray, Rect{0, 0, 32, 24}, PixelFormat::gray8()));
    // The active layer is one that no test paints successfully, so a batch that left its own
    // target active would be noticed.
    document.set_active_layer(kGray);
    return document;
}

struct ScriptStrokes : HostFixture {
    std::int64_t add_layered(const QString& title) {
        // Activation makes the new session the current one; the id returned below is read from
        // there.
        window.add_document_session(layered_document(), title, QString(), QStringLiteral("Open"),
                                    MainWindow::SessionActivation::activate, {});
        return window.session().id;
    }

    // Runs draw_strokes inside a run with the strokes given as script source.
    void draw(std::int64_t id, std::uint64_t layer, const QString& strokes) {
        // The callback must be in place before the run, because the script does nothing except
        // trigger it. It copies its arguments, as on_probe still holds it after this method
        // returns.
        on_probe = [this, id, layer, strokes] {
            host.begin_api_call();
            // The parentheses make the source parse as an expression whatever it starts with, and
            // evaluating it in the host's own engine gives a value that belongs to that engine.
            host.draw_strokes(id, layer, host.engine()->evaluate(QStringLiteral("(") + strokes + QStringLiteral(")")));
            host.end_api_call();
        };
        run(QStringLiteral("probe.trigger();"), QStringLiteral("Strokes"));
        // Waiting here lets callers read pixels and history straight away. A failed assertion
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(wait_idle());
    }

    // Returns a reference into the live document. Neither lookup is checked, so the session and
    // the layer must both exist.
    [[nodiscard]] const PixelBuffer& pixels(std::int64_t id, std::uint64_t layer) {
        return window.session_with_id(id)->document.find_layer(layer)->pixels();
    }

    [[nodiscard]] std::vector<QString> errors() const { return texts(ScriptEngineHost::MessageKind::Error); }
    // Matches part of a message, so callers give only the words that matter to them.
    [[nodiscard]] bool error_contains(const QString& text) const {
        const std::vector<QString> all = errors();
        return std::any_of(all.begin(), all.end(), [&](const QString& e) { return e.contains(text); });
    }
};

TEST_F(ScriptStrokes, BadStrokeValuesNameTheArgument) {
    const std::int64_t id = add_layered(QStringLiteral("bad.png"));
    struct Case {
        const char* strokes;
        const char* argument;
    };
    // Each row breaks one rule and expects the message to name it. In the row with three times, 0,
    // 10, 5 runs backwards; a lone timeMs of 3 gets the same refusal because the timeline does not
    // start at 0. The fourteen airbrush strokes last 3600000 ms each, 50400000 ms together, and
    // the tick limit is set for the batch as a whole.
    const Case cases[] = {
        {"5", "strokes"},
        {"[]", "strokes.length (1..1000)"},
        {"[7]", "object"},
        {"[{points: 5}]", "points"},
        {"[{points: []}]", "points.length (1..100000 total)"},
        {"[{points: [{x: 1}]}]", "x/y"},
        {"[{points: [{x: 1, y: 1, xTilt: 3}]}]", "xTilt/yTilt"},
        {"[{points: [{x: 1, y: 1, z: 2}]}]", "z"},
        {"[{points: [{x: 1, y: 1, pressure: 2}]}]", "pressure"},
        {"[{points: [{x: 1, y: 1, pressure: '1'}]}]", "pressure"},
        {"[{points: [{x: NaN, y: 1}]}]", "x"},
        {"[{points: [{x: 1, y: 1, timeMs: 2.5}]}]", "timeMs"},
        {"[{points: [{x: 1, y: 1, timeMs: 0}, {x: 2, y: 2, timeMs: 10}, {x: 3, y: 3, timeMs: 5}]}]", "timeMs order"},
        {"[{points: [{x: 1, y: 1, timeMs: 3}]}]", "timeMs order"},
        {"[{points: [{x: 1, y: 1, timeMs: 0}, {x: 2, y: 2}]}]", "timeMs: complete timeline required"},
        {"[{airbrush: true, points: [{x: 1, y: 1}]}]", "airbrush requires timeMs"},
        {"Array.from({length: 14}, () => ({airbrush: true, points: [{x: 1, y: 1, timeMs: 0},"
         " {x: 1, y: 1, timeMs: 3600000}]}))",
         "timeline exceeds 1000000 ticks per batch"},
        {"[{size: 0, points: [{x: 1, y: 1}]}]", "size"},
        {"[{size: 5000, points: [{x: 1, y: 1}]}]", "size"},
        {"[{bogus: 1, points: [{x: 1, y: 1}]}]", "bogus"},
        {"[{tool: 'mixer', opacity: 50, points: [{x: 1, y: 1}]}]", "opacity: Mixer uses Flow"},
        {"[{mixer: {wet: 10}, points: [{x: 1, y: 1}]}]", "mixer: mixer tool only"},
    };
    for (const Case& c : cases) {
        // Without this, an error left by an earlier row could satisfy the check for the current
        // one.
        messages.clear();
        draw(id, kPaint, QString::fromUtf8(c.strokes));
        const QString expected = QStringLiteral("Invalid stroke argument: %1").arg(QString::fromUtf8(c.argument));
        EXPECT_TRUE(error_contains(expected))
            << c.strokes << " -> " << (errors().empty() ? "" : errors().front().toStdString());
    }
    // After every row has been refused the layer still holds only zero bytes, so no bad batch
    // painted a part of itself before failing.
    const std::vector<std::uint8_t>& bytes = pixels(id, kPaint).const_bytes();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(ScriptStrokes, OnlyUnlockedPixelLayersTakeStrokes) {
    const std::int64_t id = add_layered(QStringLiteral("targets.png"));
    const std::size_t steps = window.session_with_id(id)->history.undo_states.size();
    // The id 99 belongs to no layer in the document and gets the same message as the layers that
    // exist but cannot be painted.
    for (const std::uint64_t layer : {kGroup, kLocked, kText, kTypeLayer, kGray, std::uint64_t{99}}) {
        messages.clear();
        draw(id, layer, QStringLiteral("[{size: 3, points: [{x: 4, y: 4}, {x: 20, y: 10}]}]"));
        EXPECT_TRUE(error_contains(QStringLiteral("Strokes require an unlocked pixel layer."))) << layer;
    }
    // Six refused batches added nothing to the history, not even an empty step.
    EXPECT_EQ(window.session_with_id(id)->history.undo_states.size(), steps);
    // A layer inside a group is found at any depth.
    messages.clear();
    // The same stroke that was refused above now succeeds, which shows that the target was the
    // reason and not the stroke.
    draw(id, kInside, QStringLiteral("[{size: 3, points: [{x: 4, y: 4}, {x: 20, y: 10}]}]"));
    EXPECT_TRUE(errors().empty());
    // Index 3 is alpha, and (4, 4) is the stroke's starting point.
    EXPECT_GT(pixels(id, kInside).pixel(4, 4)[3], 0);
}

TEST_F(ScriptStrokes, ABatchIsOneUndoStepWithProgressPerStroke) {
    const std::int64_t id = add_layered(QStringLiteral("batch.png"));
    std::vector<QString> progress;
    QObject::connect(&host, &ScriptEngineHost::painting_progress,
                     [&progress](const QString& text) { progress.push_back(text); });
    const std::size_t steps = window.session_with_id(id)->history.undo_states.size();
    // The strokes run along rows 2 and 20 at size 4, far enough apart that neither covers the
    // other's check pixel.
    draw(id, kPaint,
         QStringLiteral("[{size: 4, color: '#ff0000', points: [{x: 2, y: 2}, {x: 28, y: 2}]},"
                        " {size: 4, color: '#0000ff', points: [{x: 2, y: 20}, {x: 28, y: 20}]}]"));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(window.session_with_id(id)->history.undo_states.size(), steps + 1);
    // The label joins "Script: " with the title that draw passes to run.
    EXPECT_EQ(window.session_with_id(id)->history.current_label, "Script: Strokes");
    EXPECT_EQ(progress, (std::vector<QString>{QStringLiteral("Brush: stroke 1 of 2"),
                                              QStringLiteral("Brush: stroke 2 of 2")}));
    // Column 15 lies midway between the end points at 2 and 28, so colour there proves the line
    // between them was filled. Index 0 is red, and index 2 on the next line is blue.
    EXPECT_EQ(pixels(id, kPaint).pixel(15, 2)[0], 255);
    EXPECT_EQ(pixels(id, kPaint).pixel(15, 20)[2], 255);
    // The active layer was put back.
    EXPECT_EQ(window.session_with_id(id)->document.active_layer_id(), std::optional<std::uint64_t>(kGray));
}

TEST_F(ScriptStrokes, TheSameStrokesPaintTheSamePixels) {
    // Softness, opacity, smoothing and varying pressure are all in play, and the seed is fixed, so
    // repeated runs have to agree byte for byte.
    const QString strokes = QStringLiteral(
        "[{size: 7, softness: 40, opacity: 80, smoothing: {amount: 5}, seed: 9,"
        " points: [{x: 3, y: 3, pressure: 0.4}, {x: 12, y: 18, pressure: 0.9}, {x: 29, y: 6, pressure: 0.6}]}]");
    const std::int64_t first = add_layered(QStringLiteral("first.png"));
    const std::int64_t second = add_layered(QStringLiteral("second.png"));
    draw(first, kPaint, strokes);
    draw(second, kPaint, strokes);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(pixels(first, kPaint).const_bytes(), pixels(second, kPaint).const_bytes());

    // The counter-check: lowering one pressure from 0.9 to 0.1 must change the bytes, or the
    // equality above would prove little.
    const std::int64_t light = add_layered(QStringLiteral("light.png"));
    QString lighter = strokes;
    lighter.replace(QStringLiteral("pressure: 0.9"), QStringLiteral("pressure: 0.1"));
    draw(light, kPaint, lighter);
    EXPECT_NE(pixels(first, kPaint).const_bytes(), pixels(light, kPaint).const_bytes());
}

// A batch grows its layer with headroom while it paints and trims it once at
// the end: the layer holds what one batch per stroke would have left.
TEST_F(ScriptStrokes, ABatchLeavesTheLayerAsOneBatchPerStrokeWould) {
    // The layer is only 8 by 8 pixels at (60, 50) on a 400 by 300 canvas, so both strokes fall
    // outside it and force it to grow.
    const auto small_layer_document = [this](const QString& title) {
        Document document(400, 300, PixelFormat::rgba8());
        document.add_layer(test::pixel_layer(kPaint, Rect{60, 50, 8, 8}));
        window.add_document_session(std::move(document), title, QString(), QStringLiteral("Open"),
                                    MainWindow::SessionActivation::activate, {});
        return window.session().id;
    };
    // This stroke lies up and to the left of the layer and the second one down and to the right,
    // so the bounds have to move on all four sides.
    const QString first =
        QStringLiteral("{size: 9, softness: 30, color: '#ff0000', points: [{x: 10, y: 10}, {x: 40, y: 14}]}");
    const QString second =
        QStringLiteral("{size: 5, color: '#0000ff', points: [{x: 150, y: 100}, {x: 175, y: 104}, {x: 160, y: 130}]}");
    const std::int64_t together = small_layer_document(QStringLiteral("together.png"));
    draw(together, kPaint, QStringLiteral("[") + first + QStringLiteral(", ") + second + QStringLiteral("]"));
    const std::int64_t apart = small_layer_document(QStringLiteral("apart.png"));
    draw(apart, kPaint, QStringLiteral("[") + first + QStringLiteral("]"));
    draw(apart, kPaint, QStringLiteral("[") + second + QStringLiteral("]"));
    EXPECT_TRUE(errors().empty());
    const Layer& one = *window.session_with_id(together)->document.find_layer(kPaint);
    const Layer& two = *window.session_with_id(apart)->document.find_layer(kPaint);
    EXPECT_EQ(one.bounds(), two.bounds());
    // The points span x from 10 to 175, so even with the brush width added the layer stays well
    // below 200. Headroom left untrimmed would show up here.
    EXPECT_LT(one.bounds().width, 200);
    EXPECT_EQ(one.pixels().const_bytes(), two.pixels().const_bytes());
}

TEST_F(ScriptStrokes, TheUsersBrushSurvivesTheStrokes) {
    const std::int64_t id = add_layered(QStringLiteral("brush.png"));
    CanvasWidget* canvas = window.session_with_id(id)->canvas;
    // These settings all differ from what the stroke below asks for, so any value that leaked from
    // the script into the user's brush would be seen.
    canvas->set_brush_size(33);
    canvas->set_primary_color(QColor(1, 2, 3));
    canvas->set_tool(CanvasTool::Eraser);
    canvas->set_brush_smoothing(7, false, true, true, true);
    draw(id, kPaint,
         QStringLiteral("[{size: 2, color: '#00ff00', smoothing: {amount: 3}, points: [{x: 1, y: 1}, {x: 9, y: 9}]}]"));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(canvas->brush_size(), 33);
    EXPECT_EQ(canvas->primary_color(), QColor(1, 2, 3));
    // The stroke names no tool and is painted while the eraser is selected; the selection has to
    // be the same afterwards.
    EXPECT_EQ(canvas->tool(), CanvasTool::Eraser);
    EXPECT_EQ(canvas->brush_smoothing(), 7);
}

}  // namespace
}  // namespace velmor::ui
