// The selection object as an agent drives it through velmor-mcp: rectangles
// and ellipses clipped to the canvas, its bounds and existence, the size
// limits, coverage blocks read and combined by the mask calls, and paths
// made selections and selections made paths.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/model/pixel_buffer.h"
#include "core/vector/vector_path.h"
#include "ui/selection/path_selection_coverage.h"

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Each test starts its own Connector and its own document, so a selection left by one test cannot
// reach the next. The 40 × 30 canvas made here is assumed throughout the file, both in the
// expected bounds and in byte offsets such as 15 * 40 + 20.
class McpSelection : public testing::Test {
protected:
    void SetUp() override {
        connector_ = std::make_unique<Connector>();
        ASSERT_TRUE(connector_->started());
        connector_->initialize();
        // The script hands back the new document's id, which run() puts into every later script to
        // find the document again.
        const QJsonObject made =
            connector_->tool(next_id_++, "execute_script",
                             {{"code", "var d = app.newDocument(40, 30); velmor.setResult(d.id);"}});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // document.
        ASSERT_FALSE(made.value("isError").toBool()) << show(made);
        document_ = structured(made).value("result").toString();
    }

    // The script's result with `s` the document's selection; thrown
    // messages come back as {error: message}.
    QJsonValue run(const QString& body) {
        // The body becomes a function of its own, so it can use return and its variables stay out
        // of the wrapper. Both placeholders are filled by one arg() call, which leaves any percent
        // sign within the body untouched.
        const QString code = QStringLiteral("var s = app.getDocument('%1').selection;"
                                            "try { velmor.setResult((function () { %2 })()); }"
                                            " catch (e) { velmor.setResult({error: String(e.message)}); }")
                                 .arg(document_, body);
        const QJsonObject reply = connector_->tool(next_id_++, "execute_script", {{"code", code}});
        // A refusal caught by the wrapper is also handed over with setResult, so the status is
        // "done" even for the calls that tests expect to throw. EXPECT is used because ASSERT
        // cannot return from a function with a value.
        EXPECT_EQ(structured(reply).value("status"), "done") << show(reply);
        return structured(reply).value("result");
    }

    std::unique_ptr<Connector> connector_;
    QString document_;
    // Raised with each tool call, so no two calls on the connection share an id.
    int next_id_ = 1;
};

// Has the same four members as the script's bounds, so the two can be compared as JSON values.
QJsonObject rect(int x, int y, int width, int height) {
    return QJsonObject{{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

TEST_F(McpSelection, RectanglesAreClippedToTheCanvas) {
    struct Case {
        const char* call;
        QJsonValue expected;  // the bounds, or false for no selection
    };
    // Clipping keeps the part that lies on the canvas: -10 plus 20 ends at 10, which leaves 0..10,
    // and 35 plus 20 is cut at 40, which leaves 5. The rectangle from -30000 with width 30000 ends
    // exactly at x = 0, so it covers no pixel and nothing is selected.
    const Case cases[] = {
        {"s.selectRect(-10, -10, 20, 20)", rect(0, 0, 10, 10)},
        {"s.selectRect(35, 25, 20, 20)", rect(35, 25, 5, 5)},
        {"s.selectRect(100, 100, 5, 5)", false},
        {"s.selectRect(-30000, 0, 30000, 30)", false},
        {"s.selectRect(0, 0, 30000, 30000)", rect(0, 0, 40, 30)},
        {"s.selectEllipse(10, 10, 10, 10)", rect(10, 10, 10, 10)},
        {"s.selectAll()", rect(0, 0, 40, 30)},
        {"s.selectRect(2, 2, 4, 4); s.deselect()", false},
    };
    // The rows share one document, so a row that expects false also shows that the selection of
    // the row before it is gone.
    for (const Case& c : cases) {
        const QJsonValue result =
            run(QStringLiteral("%1; return s.exists ? s.bounds : false;").arg(QString::fromLatin1(c.call)));
        EXPECT_EQ(result, c.expected) << c.call << ": " << show(result);
    }
}

TEST_F(McpSelection, SizesOutsideTheLimitsThrowAndChangeNothing) {
    // Known selection that the refused calls below must leave as it is.
    run(QStringLiteral("s.selectRect(1, 1, 3, 3);"));
    struct Case {
        const char* call;
        const char* message;
    };
    // Zero and too large have different messages. 30000 is the largest accepted size, as the
    // clipping test shows, and 30001 is the first one refused.
    const Case cases[] = {
        {"s.selectRect(0, 0, 30001, 2)", "selectRect needs a size between 1 and 30000."},
        {"s.selectRect(0, 0, 2, 0)", "selectRect needs a positive size."},
        {"s.selectEllipse(0, 0, 30001, 2)", "selectEllipse needs a size between 1 and 30000."},
    };
    for (const Case& c : cases) {
        // A call that wrongly succeeds returns the string 'accepted', which has no error member,
        // so the comparison below sees an empty message and fails.
        const QJsonValue result = run(QStringLiteral("%1; return 'accepted';").arg(QString::fromLatin1(c.call)));
        EXPECT_EQ(result.toObject().value("error").toString(), QString::fromLatin1(c.message)) << c.call;
    }
    EXPECT_EQ(run(QStringLiteral("return s.bounds;")), QJsonValue(rect(1, 1, 3, 3)));
}

TEST_F(McpSelection, MaskBlocksCombineWithTheSelection) {
    // A 4 × 1 block of `value` at (0, 0) set with the operation over a
    // selection whose coverage is `base` (none when negative); the first
    // coverage byte afterwards, or -1 without a selection.
    struct Case {
        const char* operation;
        int base;
        int value;
        int expected;
    };
    // The expected values follow from coverage out of 255. Subtract gives 200 × (255 - 100) / 255
    // = 121.6, rounded to 122, and intersect gives 200 × 100 / 255 = 78.4, rounded to 78. Add
    // keeps the larger of 200 and 100 and does not sum them. Where nothing remains covered, as
    // with 255 less 255, the selection ceases to exist.
    const Case cases[] = {
        {"replace", -1, 120, 120},  {"replace", 200, 0, -1},   {"add", -1, 90, 90},        {"add", 200, 100, 200},
        {"subtract", -1, 100, -1},  {"subtract", 200, 100, 122}, {"subtract", 255, 255, -1}, {"intersect", -1, 90, -1},
        {"intersect", 200, 100, 78}, {"intersect", 255, 255, 255},
    };
    for (const Case& c : cases) {
        // The deselect comes first because the rows share a document. The base is then set without
        // an operation, and a negative base skips that step, so the operation meets no selection
        // at all.
        const QString code =
            QStringLiteral(
                "s.deselect();"
                "function block(v) { var b = new Uint8Array(4); b.fill(v); return {x: 0, y: 0, width: 4, height: 1,"
                " data: b.buffer}; }"
                "if (%1 >= 0) s.setMask(block(%1));"
                "s.setMask(block(%2), {operation: '%3'});"
                "if (!s.exists) return -1;"
                "var m = s.getMask({x: 0, y: 0, width: 4, height: 1});"
                "return new Uint8Array(m.data)[0];")
                .arg(c.base)
                .arg(c.value)
                .arg(QString::fromLatin1(c.operation));
        // The fallback of -2 differs from the script's own -1, so a thrown message, which arrives
        // as an object, can never pass for "no selection".
        EXPECT_EQ(run(code).toInt(-2), c.expected) << c.operation << " " << c.base << " " << c.value;
    }
}

TEST_F(McpSelection, EllipsesAreAntiAliasedUnlessAskedNotToBe) {
    // The coverage along row 15 of an ellipse over 10..29 × 5..24, and how many bytes are partly covered.
    const QString read = QStringLiteral(
        "var m = s.getMask({x: 0, y: 0, width: 40, height: 30}); var b = new Uint8Array(m.data);"
        "var partial = 0; for (var i = 0; i < b.length; ++i) if (b[i] > 0 && b[i] < 255) ++partial;"
        "return {partial: partial, centre: b[15 * 40 + 20], outside: b[15 * 40 + 5], bounds: s.bounds};");
    const QJsonObject soft = run(QStringLiteral("s.selectEllipse(10, 5, 20, 20);") + read).toObject();
    EXPECT_GT(soft.value("partial").toInt(), 20) << show(soft);
    EXPECT_EQ(soft.value("centre").toInt(), 255);
    EXPECT_EQ(soft.value("outside").toInt(), 0);
    EXPECT_EQ(soft.value("bounds"), QJsonValue(rect(10, 5, 20, 20)));

    // Without anti-aliasing each byte must be either 0 or 255, so none counts as partial.
    const QJsonObject hard = run(QStringLiteral("s.selectEllipse(10, 5, 20, 20, {antiAlias: false});") + read).toObject();
    EXPECT_EQ(hard.value("partial").toInt(), 0) << show(hard);
    EXPECT_EQ(hard.value("centre").toInt(), 255);

    // Feathering widens the soft edge.
    const QJsonObject feathered =
        run(QStringLiteral("s.selectEllipse(10, 5, 20, 20, {antiAlias: false}); s.feather(3);") + read).toObject();
    // The feathered ellipse starts from a hard edge, so its partly covered bytes come from the
    // feather and not from anti-aliasing.
    EXPECT_GT(feathered.value("partial").toInt(), soft.value("partial").toInt()) << show(feathered);

    // A non-empty string counts as true in JavaScript, so this shows that the option's type is
    // checked and not merely its truth.
    const QJsonValue refused = run(QStringLiteral("s.selectEllipse(1, 1, 5, 5, {antiAlias: 'no'}); return 1;"));
    EXPECT_EQ(refused.toObject().value("error").toString(),
              QStringLiteral("selectEllipse options need antiAlias as true or false."));
}

TEST_F(McpSelection, SoftMasksReadBackAsTheyWereSet) {
    // The block ends on the canvas's last row, 29, and its values sit at both ends and around the
    // middle of the byte range, where rounding or a threshold would show.
    const QJsonValue result = run(QStringLiteral(
        "var b = new Uint8Array(6); b.set([0, 1, 127, 128, 254, 255]);"
        "s.setMask({x: 30, y: 29, width: 6, height: 1, data: b.buffer});"
        "var m = s.getMask({x: 30, y: 29, width: 6, height: 1});"
        "return {bytes: Array.from(new Uint8Array(m.data)), bounds: s.bounds};"));
    const QJsonObject object = result.toObject();
    EXPECT_EQ(object.value("bytes").toArray(), (QJsonArray{0, 1, 127, 128, 254, 255})) << show(object);
    // The first byte, at x = 30, is 0 and so lies outside the bounds, while the coverage of 1 at x
    // = 31 already counts. That leaves 31..35, a width of 5.
    EXPECT_EQ(object.value("bounds"), QJsonValue(rect(31, 29, 5, 1)));
}

TEST_F(McpSelection, AFeatheredPathSelectionReadsBackAsAMaskAndTracesBackWithItsHole) {
    // A ring: the square 2..38 × 1..29 less the square 12..28 × 7..23.
    const QString ring = QStringLiteral(
        "function box(x0, y0, x1, y1) { return [{x: x0, y: y0}, {x: x1, y: y0}, {x: x1, y: y1}, {x: x0, y: y1}]; }"
        "var ring = {subpaths: [{anchors: box(2, 1, 38, 29)},"
        " {anchors: box(12, 7, 28, 23), operation: 'subtract'}]};");
    const QJsonValue block = run(ring + QStringLiteral(
                                            "s.fromPath(ring, {feather: 2});"
                                            "var m = s.getMask({x: 0, y: 0, width: 40, height: 30});"
                                            "return {x: m.x, y: m.y, width: m.width, height: m.height,"
                                            " bytes: Array.from(new Uint8Array(m.data))};"));
    const QJsonObject mask = block.toObject();
    // The sizes are asserted before the loops below index the array by y * 40 + x.
    ASSERT_EQ(mask.value("width").toInt(), 40) << show(block);
    ASSERT_EQ(mask.value("height").toInt(), 30);
    const QJsonArray bytes = mask.value("bytes").toArray();
    ASSERT_EQ(bytes.size(), 40 * 30);

    velmor::VectorPath path;
    // Builds the same ring directly from the model types, with the corners in the order the
    // script's box() lists them.
    for (const auto& [x0, y0, x1, y1] : {std::array<double, 4>{2, 1, 38, 29}, std::array<double, 4>{12, 7, 28, 23}}) {
        velmor::PathSubpath subpath;
        for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
            // The three coordinate pairs are the same point, to match script anchors that give x
            // and y alone.
            subpath.anchors.push_back(velmor::PathAnchor{x, y, x, y, x, y, false});
        }
        // Taken before the push, so the outline gets 0 and the hole gets 1.
        subpath.shape_group = static_cast<std::int32_t>(path.subpaths.size());
        path.subpaths.push_back(subpath);
    }
    path.subpaths[1].operation = velmor::PathCombineOp::subtract;
    // The 2.0 matches the script's feather of 2. This comparison only shows that both routes
    // agree, so the fixed checks after the loops pin down the actual shape.
    const velmor::PixelBuffer expected = velmor::ui::make_path_selection_coverage(path, 40, 30, 2.0, true, 0);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Fatal, so the first differing pixel ends the test instead of reporting up to 1200 of
            // them.
            ASSERT_EQ(bytes[y * 40 + x].toInt(), *expected.pixel(x, y)) << x << "," << y;
        }
    }
    // Soft across the outer edge, full in the band, empty in the hole.
    EXPECT_GT(bytes[15 * 40 + 2].toInt(), 0);
    EXPECT_LT(bytes[15 * 40 + 2].toInt(), 255);
    // Column 7 is 5 pixels from both the outer edge at 2 and the hole's edge at 12, beyond the
    // reach of the feather. Column 20 is 8 pixels from either side of the hole.
    EXPECT_EQ(bytes[15 * 40 + 7].toInt(), 255);
    EXPECT_EQ(bytes[15 * 40 + 20].toInt(), 0);

    // The selection back as a path: the outline unites, the hole subtracts,
    // and reading it changes nothing.
    const QJsonValue traced = run(QStringLiteral(
        "var p = s.toPath({tolerance: 1});"
        "return {operations: p.subpaths.map(function (sp) { return sp.operation; }),"
        " anchors: p.subpaths.map(function (sp) { return sp.anchors.length; })};"));
    // Array equality includes the order, so the outline must come before the hole that is cut from
    // it.
    EXPECT_EQ(traced.toObject().value("operations").toArray(), (QJsonArray{"unite", "subtract"})) << show(traced);
    for (const QJsonValue count : traced.toObject().value("anchors").toArray()) {
        // Only a lower limit is checked; the exact number of anchors is left open.
        EXPECT_GE(count.toInt(), 2) << show(traced);
    }
    const QJsonValue again = run(QStringLiteral(
        "var m = s.getMask({x: 0, y: 0, width: 40, height: 30});"
        "return Array.from(new Uint8Array(m.data));"));
    // Compared with the bytes read before tracing, so any change made by toPath would show.
    EXPECT_EQ(again.toArray(), bytes);

    // The refusals an agent meets: the texts and no change.
    const QJsonValue refused = run(QStringLiteral(
        "var out = [];"
        "try { s.fromPath({subpaths: []}); } catch (e) { out.push(e.message); }"
        "try { s.toPath({tolerance: 0.4}); } catch (e) { out.push(e.message); }"
        "s.deselect();"
        "try { s.toPath(); } catch (e) { out.push(e.message); }"
        "return out;"));
    // A call that failed to throw would add no message, making the array shorter and the
    // comparison fail. The empty selection is tried last because it needs the deselect before it.
    EXPECT_EQ(refused.toArray(), (QJsonArray{"Invalid vector option or target: subpaths.length.",
                                              "Invalid vector option or target: tolerance.",
                                              "Invalid vector option or target: selection.empty."}))
        << show(refused);
}

}  // namespace
