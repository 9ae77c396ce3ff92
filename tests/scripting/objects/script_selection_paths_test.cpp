// Selections from paths and paths from selections as scripts run by the host
// see them: the option checks and refusals (no undo step, the selection
// unchanged), the operations with and without a selection, the feathered and
// hard coverage the canvas ends up with, and outlines with holes read back.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegion>

#include <cstdint>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "scripting/objects/script_objects_fixture.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/path_selection_coverage.h"

namespace velmor::ui {

// The canvas state the menus would switch, set directly.
struct CanvasWidgetTestAccess {
    // Sets the flag and nothing else on the canvas, so a test that switches it on has to switch it
    // off again.
    static void set_quick_mask(CanvasWidget& canvas, bool active) { canvas.quick_mask_.active = active; }
};

namespace test {
namespace {

// Shared by the document, the area coverage() reads and the expected coverage, whose bytes can
// only match if the sizes agree.
constexpr int kWidth = 100;
constexpr int kHeight = 80;

// `square(x, y, side)` is the path form of a square; `ring()` one with a
// hole; `refusal(f)` is the message f throws, or "accepted".
constexpr const char* kHelpers =
    "function sq(x, y, s) { return [{x: x, y: y}, {x: x + s, y: y}, {x: x + s, y: y + s}, {x: x, y: y + s}]; }"
    "function square(x, y, s) { return {subpaths: [{anchors: sq(x, y, s)}]}; }"
    "function ring() { return {subpaths: [{anchors: sq(10, 10, 60)},"
    " {anchors: sq(30, 30, 20), operation: 'subtract'}]}; }"
    "function refusal(f) { try { f(); return 'accepted'; } catch (e) { return e.message; } }"
    "var sel = doc.selection;";

// The C++ counterpart of the script helper square(), with the corners in the same order, for
// building the path that expected coverage is computed from.
PathSubpath square_subpath(double x, double y, double side) {
    PathSubpath subpath;
    for (const auto& [px, py] : {std::pair{x, y}, std::pair{x + side, y}, std::pair{x + side, y + side},
                                 std::pair{x, y + side}}) {
        // The corner goes in as all three coordinate pairs. The script's anchors give x and y
        // only, and both forms have to describe the same straight sides for the coverage
        // comparison to hold.
        subpath.anchors.push_back(PathAnchor{px, py, px, py, px, py, false});
    }
    return subpath;
}

// Builds the full refusal text around the item it names. A null name gives the word refusal()
// returns when nothing was thrown, so one comparison serves both outcomes.
QString vector_message(const char* name) {
    return name == nullptr ? QStringLiteral("accepted")
                           : QStringLiteral("Invalid vector option or target: %1.").arg(QString::fromUtf8(name));
}

struct SelectionPaths : ScriptObjectsTest {
    // The key for the runs, the undo count and the canvas lookup.
    std::int64_t id = 0;

    SelectionPaths() {
        Document doc(kWidth, kHeight, PixelFormat::rgba8());
        PixelBuffer white(kWidth, kHeight, PixelFormat::rgba8());
        white.clear(255);
        doc.add_pixel_layer("Background", std::move(white));
        id = add_document(std::move(doc), QStringLiteral("paths"));
    }

    // Puts the helpers in front of the body on each run, so a body can use sel, square() and
    // ring() straight away. The helpers need doc to exist already, as their last statement reads
    // its selection. script() gives the result as text; value() keeps it as JSON for results with
    // structure.
    QString script(const QString& body) { return text(id, QStringLiteral("%1 %2").arg(kHelpers, body)); }
    QJsonValue value(const QString& body) { return run(id, QStringLiteral("%1 %2").arg(kHelpers, body)); }

    CanvasWidget& canvas() { return *host->session_canvas(id); }
    // The whole selection as the canvas holds it.
    PixelBuffer coverage() { return canvas().selection_coverage_buffer(QRect(0, 0, kWidth, kHeight)); }
    // Copies the whole canvas for one pixel, so code that reads several at once should hold on to
    // one coverage() result. The temporary buffer lives until the return expression ends, long
    // enough for the byte to be copied out.
    std::uint8_t at(int x, int y) { return *coverage().pixel(x, y); }
};

TEST_F(SelectionPaths, RefusalsNameTheirItemAndChangeNothing) {
    struct Case {
        const char* call;
        const char* name;  // null: accepted
    };
    // The name depends on what went wrong. An unknown key is named as the script spelled it, such
    // as "tol"; a wrong type or a value out of range names the option; NaN is reported as "number"
    // before the range of feather comes into it. Text is not converted, so '3' is refused.
    const Case cases[] = {
        {"sel.fromPath(5)", "object"},
        {"sel.fromPath(null)", "object"},
        {"sel.fromPath({subpaths: []})", "subpaths.length"},
        {"sel.fromPath({subpaths: [{anchors: [{x: 0, y: 0}]}]})", "anchors.length"},
        {"sel.fromPath(square(0, 0, 5), 3)", "object"},
        {"sel.fromPath(square(0, 0, 5), {mode: 'add'})", "mode"},
        {"sel.fromPath(square(0, 0, 5), {feather: -1})", "feather"},
        {"sel.fromPath(square(0, 0, 5), {feather: 1000.5})", "feather"},
        {"sel.fromPath(square(0, 0, 5), {feather: '3'})", "feather"},
        {"sel.fromPath(square(0, 0, 5), {feather: NaN})", "number"},
        {"sel.fromPath(square(0, 0, 5), {antialias: 1})", "antialias"},
        {"sel.fromPath(square(0, 0, 5), {operation: 'Add'})", "operation"},
        {"sel.fromPath(square(0, 0, 5), {operation: 'union'})", "operation"},
        {"sel.fromPath(square(0, 0, 5), {operation: 2})", "operation"},
        {"sel.toPath(5)", "object"},
        {"sel.toPath({tolerance: 0.4})", "tolerance"},
        {"sel.toPath({tolerance: 10.01})", "tolerance"},
        {"sel.toPath({tolerance: '2'})", "tolerance"},
        {"sel.toPath({tol: 2})", "tol"},
        {"gone.selection.fromPath(square(0, 0, 5))", "document.id"},
        {"gone.selection.toPath()", "document.id"},
    };
    // A selection that every refusal must leave as it is.
    ASSERT_EQ(script("sel.selectRect(3, 4, 20, 10); return 'set';"), QStringLiteral("set"));
    // Taken after the selection is made, so its own undo step is part of the baseline. Comparing
    // the bytes after each call catches a refusal that comes too late, once the selection has been
    // touched.
    const std::vector<std::uint8_t> before = coverage().const_bytes();
    const std::size_t steps = undo_steps(id);
    for (const Case& c : cases) {
        EXPECT_EQ(script(QStringLiteral("return refusal(function () { %1; });").arg(QString::fromUtf8(c.call))),
                  vector_message(c.name))
            << c.call;
        EXPECT_EQ(undo_steps(id), steps) << c.call;
        EXPECT_EQ(coverage().const_bytes(), before) << c.call;
    }
}

TEST_F(SelectionPaths, WithoutASelectionToPathFindsNothingAndTheBoundsAreAccepted) {
    EXPECT_EQ(script("return refusal(function () { sel.toPath(); });"), vector_message("selection.empty"));
    const std::size_t steps = undo_steps(id);
    // The values are the accepted ends: feather 1000 and 0, tolerance 0.5 and 10. The second
    // fromPath() replaces the first result, so both outlines are traced from a plain square and
    // have one subpath.
    EXPECT_EQ(script("sel.fromPath(square(0, 0, 10), {feather: 1000, antialias: false, operation: 'replace'});"
                     "sel.fromPath(square(0, 0, 10), {feather: 0});"
                     "return [sel.toPath({tolerance: 0.5}).subpaths.length,"
                     " sel.toPath({tolerance: 10}).subpaths.length].join();"),
              QStringLiteral("1,1"));
    // Two path selections were made, but a run adds one step however many changes it holds.
    EXPECT_EQ(undo_steps(id), steps + 1);
}

TEST_F(SelectionPaths, QuickMaskModeRefusesTheTarget) {
    ASSERT_EQ(script("sel.selectRect(1, 1, 5, 5); return 'set';"), QStringLiteral("set"));
    // Set after the selection is made, so that only fromPath() meets the mode.
    CanvasWidgetTestAccess::set_quick_mask(canvas(), true);
    const std::size_t steps = undo_steps(id);
    EXPECT_EQ(script("return refusal(function () { sel.fromPath(square(20, 20, 10)); });"),
              vector_message("selection.target"));
    EXPECT_EQ(undo_steps(id), steps);
    // Normal mode is back before the pixels are read: (2, 2) lies in the selection made first,
    // (25, 25) in the square that was refused.
    CanvasWidgetTestAccess::set_quick_mask(canvas(), false);
    EXPECT_EQ(at(2, 2), 255);
    EXPECT_EQ(at(25, 25), 0);
}

TEST_F(SelectionPaths, OperationsCombineWithTheSelectionAndWithoutOneReplace) {
    // The path is the square 20..39; the selection before it, when there
    // is one, the rectangle 30..59 × 20..39.
    struct Case {
        const char* operation;
        bool selected_before;
        std::uint8_t path_only;      // (25, 30)
        std::uint8_t both;           // (35, 30)
        std::uint8_t selection_only; // (50, 30)
    };
    // The three pixels tell the operations apart: (25, 30) is in the path only, (35, 30) in both
    // shapes and (50, 30) in the old selection only. Subtract, for example, leaves 0, 0, 255. The
    // four rows without a selection expect the same 255, 255, 0, even for subtract and intersect,
    // which would otherwise select nothing.
    const Case cases[] = {
        {"replace", true, 255, 255, 0},      {"add", true, 255, 255, 255},
        {"subtract", true, 0, 0, 255},       {"intersect", true, 0, 255, 0},
        {"replace", false, 255, 255, 0},     {"add", false, 255, 255, 0},
        {"subtract", false, 255, 255, 0},    {"intersect", false, 255, 255, 0},
    };
    for (const Case& c : cases) {
        // Each case leaves a selection behind, so the next has to set up its own start. The steps
        // are counted after this, which keeps the setup out of the comparison.
        ASSERT_EQ(script(c.selected_before ? "sel.selectRect(30, 20, 30, 20); return 'set';"
                                           : "sel.deselect(); return 'set';"),
                  QStringLiteral("set"));
        const std::size_t steps = undo_steps(id);
        EXPECT_EQ(script(QStringLiteral("sel.fromPath(square(20, 20, 20), {operation: '%1'}); return sel.exists;")
                             .arg(QString::fromLatin1(c.operation))),
                  QStringLiteral("true"))
            << c.operation;
        EXPECT_EQ(undo_steps(id), steps + 1) << c.operation;
        const PixelBuffer now = coverage();
        EXPECT_EQ(*now.pixel(25, 30), c.path_only) << c.operation << " " << c.selected_before;
        EXPECT_EQ(*now.pixel(35, 30), c.both) << c.operation << " " << c.selected_before;
        EXPECT_EQ(*now.pixel(50, 30), c.selection_only) << c.operation << " " << c.selected_before;
        // Lies in neither shape and has to stay clear whatever the operation.
        EXPECT_EQ(*now.pixel(5, 5), 0) << c.operation;
    }
}

TEST_F(SelectionPaths, UndoingTheStepBringsBackTheSelectionBefore) {
    ASSERT_EQ(script("sel.selectRect(30, 20, 30, 20); return 'set';"), QStringLiteral("set"));
    const std::vector<std::uint8_t> before = coverage().const_bytes();
    ASSERT_EQ(script("sel.fromPath(square(5, 5, 10), {feather: 3}); return 'made';"), QStringLiteral("made"));
    // Makes sure the path really changed the selection; otherwise the comparison after the undo
    // would pass without proving anything.
    ASSERT_NE(coverage().const_bytes(), before);
    EXPECT_EQ(script("return doc.undo();"), QStringLiteral("true"));
    EXPECT_EQ(coverage().const_bytes(), before);
}

TEST_F(SelectionPaths, TheCanvasHoldsTheFeatheredOrHardCoverage) {
    struct Case {
        const char* options;
        double feather;
        bool antialias;
    };
    // The last row gives no options and so pins the defaults: no feather, with antialiasing.
    const Case cases[] = {
        {"{feather: 10}", 10.0, true},
        {"{feather: 7, antialias: false}", 7.0, false},
        {"{}", 0.0, true},
    };
    // Rebuilds ring() in C++: a square from 10 to 70 with a hole from 30 to 50, which has to carry
    // the subtract operation to cut anything out.
    VectorPath ring_path;
    ring_path.subpaths = {square_subpath(10, 10, 60), square_subpath(30, 30, 20)};
    ring_path.subpaths[1].operation = PathCombineOp::subtract;
    ring_path.subpaths[1].shape_group = 1;
    for (const Case& c : cases) {
        ASSERT_EQ(script(QStringLiteral("sel.fromPath(ring(), %1); return 'made';").arg(QString::fromLatin1(c.options))),
                  QStringLiteral("made"));
        // The expected bytes come from the coverage function itself, so this loop proves that the
        // options reach it and the result reaches the canvas unaltered. The shape of the feather
        // is checked separately below.
        const PixelBuffer expected =
            make_path_selection_coverage(ring_path, kWidth, kHeight, c.feather, c.antialias, 0);
        EXPECT_EQ(coverage().const_bytes(), expected.const_bytes()) << c.options;
    }
    // Feathered by 4 (three boxes of radius 2), the coverage is soft across
    // the edge and untouched more than 6 pixels from it.
    ASSERT_EQ(script("sel.fromPath(ring(), {feather: 4}); return 'made';"), QStringLiteral("made"));
    // (10, 40) is on the outer edge. (20, 40) is 10 pixels from both the outer edge and the hole,
    // (40, 40) is the middle of the hole, and (3, 3) is 7 pixels outside, so these three are
    // beyond the reach of 6.
    EXPECT_GT(at(10, 40), 0);
    EXPECT_LT(at(10, 40), 255);
    EXPECT_EQ(at(20, 40), 255);
    EXPECT_EQ(at(40, 40), 0);
    EXPECT_EQ(at(3, 3), 0);
}

TEST_F(SelectionPaths, ToPathTracesTheHoleAndChangesNothing) {
    ASSERT_EQ(script("sel.fromPath(ring()); return 'made';"), QStringLiteral("made"));
    const std::vector<std::uint8_t> before = coverage().const_bytes();
    const std::size_t steps = undo_steps(id);
    const QJsonObject form = value("return sel.toPath();").toObject();
    const QJsonArray subpaths = form.value("subpaths").toArray();
    // Has to stop the test on a mismatch, since the lines below index both entries. The outer
    // square comes first because the hole is subtracted from what precedes it.
    ASSERT_EQ(subpaths.size(), 2);
    EXPECT_EQ(subpaths[0].toObject().value("operation"), "unite");
    EXPECT_EQ(subpaths[1].toObject().value("operation"), "subtract");
    EXPECT_NE(subpaths[0].toObject().value("group"), subpaths[1].toObject().value("group"));
    EXPECT_EQ(undo_steps(id), steps);
    EXPECT_EQ(coverage().const_bytes(), before);

    // The form goes back in as it came out and selects the same ring.
    EXPECT_EQ(script("var p = sel.toPath(); sel.deselect(); sel.fromPath(p); return sel.exists;"),
              QStringLiteral("true"));
    // Deselecting in between means the match cannot come from the old selection. The edges of the
    // ring lie on whole pixels, so tracing and filling again can agree byte for byte.
    EXPECT_EQ(coverage().const_bytes(), before);
}

}  // namespace
}  // namespace test
}  // namespace velmor::ui
