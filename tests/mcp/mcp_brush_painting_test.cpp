// Brush strokes as an agent paints them through velmor-mcp: draw_strokes on
// a layer, read back with getPixels. One stroke is one layer of paint capped
// at its opacity, flow builds up under it, the eraser clears alpha, a palette
// document receives only palette colours at alpha 0 or 255, undo gives the
// bytes back, and pen pressure follows the stroke between sparse points.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

QJsonObject point(double x, double y) { return QJsonObject{{"x", x}, {"y", y}}; }

// One connector process serves a whole test. open() and painted_heights() each make a document and
// store its ids in document_ and layer_, which draw() and pixels() then use, so one of them must
// run before any drawing or reading.
class McpBrushPainting : public ::testing::Test {
protected:
    // A failed ASSERT here also skips the test body, so no request goes to a process that did not
    // start.
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // A 48 × 48 document with a transparent layer "Ink" above a white background.
    void open(const QString& extra = QString()) {
        // The extra code runs in the same script after the layer is made, so it can use both d and
        // l. Whatever it does is already in place when a test takes its first reading.
        const QJsonObject created = script(
            "var d = app.newDocument(48, 48); var l = d.addLayer('Ink'); l.fill('transparent');" + extra +
            "velmor.setResult({document: d.id, layer: l.id});");
        document_ = created.value("document").toString();
        layer_ = created.value("layer").toString();
    }

    // A result that is not an object becomes an empty one here; scripts that answer with an array
    // go through script_result instead.
    QJsonObject script(const QString& code) { return script_result(code).toObject(); }
    // The check is an EXPECT because ASSERT needs a void function. A failed script is therefore
    // recorded, and the caller carries on with whatever result came back.
    QJsonValue script_result(const QString& code) {
        const QJsonObject reply = connector_.tool(next_id_++, "execute_script", {{"code", code}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result");
    }

    // The reply goes back unchecked, so each caller decides whether an error ends its test.
    QJsonObject draw(const QJsonArray& strokes) {
        return connector_.tool(next_id_++, "draw_strokes",
                               {{"documentId", document_}, {"layerId", layer_}, {"strokes", strokes}});
    }

    // Every pixel of the layer as [r, g, b, a] arrays, row by row, over the canvas.
    QJsonArray pixels() {
        // The pixel block has its own origin and width, so canvas coordinates are shifted by b.x
        // and b.y first. With a block at (0, 0) and 48 wide, pixel (24, 10) starts at byte (10 *
        // 48 + 24) * 4 = 2016. The block has to cover the whole canvas, and layer_ has to belong
        // to the active document.
        const QJsonObject reply = connector_.tool(
            next_id_++, "execute_script",
            {{"code", QStringLiteral("var l = app.activeDocument.getLayer('%1'); var b = l.getPixels();"
                                     "var p = new Uint8Array(b.data); var out = [];"
                                     "for (var y = 0; y < 48; ++y) for (var x = 0; x < 48; ++x) {"
                                     "var i = ((y - b.y) * b.width + (x - b.x)) * 4;"
                                     "out.push([p[i], p[i + 1], p[i + 2], p[i + 3]]); }"
                                     "velmor.setResult(out);")
                          .arg(layer_)}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result").toArray();
    }

    // Entries run row by row, so (24, 24) is entry 24 * 48 + 24 = 1176, and its fourth value is
    // alpha. This fits only the 48-wide result of pixels().
    static int alpha(const QJsonArray& all, int x, int y) { return all.at(y * 48 + x).toArray().at(3).toInt(); }

    // On a new 240 × 80 layer, one stroke along y = 40; the painted height
    // (alpha at least 128) of the columns x = 25, 30, ... 215.
    std::vector<int> painted_heights(const QJsonObject& stroke) {
        // The ids of this larger document replace those from open(). pixels() is written for 48 ×
        // 48 and does not suit the layer left behind here.
        const QJsonObject created = script(
            "var d = app.newDocument(240, 80); var l = d.addLayer('Ink'); l.fill('transparent');"
            "velmor.setResult({document: d.id, layer: l.id});");
        document_ = created.value("document").toString();
        layer_ = created.value("layer").toString();
        const QJsonObject reply = draw(QJsonArray{stroke});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        // A position outside the returned block counts as unpainted. Without the bounds test, its
        // index could land on a pixel of another row. Columns 25 to 215 in steps of 5 give (215 -
        // 25) / 5 + 1 = 39 heights.
        const QJsonArray heights =
            script_result(QStringLiteral("var b = app.activeDocument.getLayer('%1').getPixels(); var p = new Uint8Array(b.data);"
                                  "var out = []; for (var x = 25; x <= 215; x += 5) { var n = 0;"
                                  "for (var y = 0; y < 80; ++y) { var i = ((y - b.y) * b.width + (x - b.x)) * 4;"
                                  "if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height && p[i + 3] >= 128)"
                                  " ++n; } out.push(n); } velmor.setResult(out);")
                       .arg(layer_))
                .toArray();
        std::vector<int> out;
        for (const QJsonValue& value : heights) {
            out.push_back(value.toInt());
        }
        return out;
    }

    Connector connector_;
    // The helpers and the direct undo call share this counter, so no two requests of a test carry
    // the same id.
    int next_id_ = 1;
    QString document_;
    QString layer_;
};

// The two diagonals cross at (23, 23), and the last segment runs back over that point, so the
// stroke passes it three times. Half of 255 is 127.5, expected as 128, and 60 percent is 153. If
// each pass at opacity 50 were composited separately, two passes alone would reach about 191.
TEST_F(McpBrushPainting, OpacityAndFlowCapWhatOneStrokeLaysDown) {
    const struct {
        const char* name;
        QJsonObject settings;
        int centre_alpha;  // where the stroke crosses itself
        int highest_alpha;
    } cases[] = {
        {"opacity 50, hard", QJsonObject{{"opacity", 50}, {"softness", 0}}, 128, 128},
        {"opacity 50, soft", QJsonObject{{"opacity", 50}, {"softness", 60}}, 128, 128},
        // Half flow builds up where the path passes again, never past the opacity.
        {"flow 50 under opacity 60", QJsonObject{{"opacity", 60}, {"flow", 50}, {"softness", 0}}, 153, 153},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps the paint of one case from adding to the next.
        open();
        QJsonObject stroke = c.settings;
        stroke.insert("color", "#ff0000");
        stroke.insert("size", 9);
        stroke.insert("points", QJsonArray{point(6, 6), point(40, 40), point(40, 6), point(6, 40), point(24, 24),
                                           point(6, 6)});
        const QJsonArray before = pixels();
        const QJsonObject reply = draw(QJsonArray{stroke});
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        const QJsonArray after = pixels();
        // The colour stays full red, and only alpha carries the opacity.
        EXPECT_EQ(after.at(23 * 48 + 23).toArray(), (QJsonArray{255, 0, 0, c.centre_alpha}));
        int highest = 0;
        // The whole canvas is searched, so an overshoot at a turn or an overlap away from the
        // centre fails as well.
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                highest = std::max(highest, alpha(after, x, y));
            }
        }
        EXPECT_EQ(highest, c.highest_alpha);

        // Undo is called as a tool of its own and must report a change. The comparison after it
        // covers all 2304 pixels, not just the painted ones.
        const QJsonObject undone = connector_.tool(next_id_++, "undo", {{"documentId", document_}});
        EXPECT_TRUE(structured(undone).value("changed").toBool()) << show(undone);
        EXPECT_EQ(pixels(), before);
    }
}

TEST_F(McpBrushPainting, TheEraserClearsAlphaWhereThePaintWas) {
    // The fill makes the layer opaque first, so an alpha of 0 can only come from the eraser. The
    // colour #2040c0 is 32, 64, 192, the value expected again at row 10, well clear of a 7-pixel
    // stroke along row 24.
    open("l.fillRect(0, 0, 48, 48, '#2040c0');");
    const QJsonObject reply = draw(QJsonArray{QJsonObject{
        {"tool", "eraser"}, {"size", 7}, {"softness", 0}, {"points", QJsonArray{point(4, 24), point(44, 24)}}}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonArray after = pixels();
    EXPECT_EQ(alpha(after, 24, 24), 0);
    EXPECT_EQ(after.at(10 * 48 + 24).toArray(), (QJsonArray{32, 64, 192, 255}));
}

// The stroke colour is not in the palette, and its softness and opacity would give partial alpha
// on an ordinary layer, so both must be resolved to whole palette pixels.
TEST_F(McpBrushPainting, APaletteDocumentReceivesOnlyPaletteColoursWholeOrNot) {
    open("d.setPalette(['#000000', '#ff0000', '#00ff00', '#0000ff', '#ffffff']);");
    const QJsonObject reply = draw(QJsonArray{QJsonObject{{"color", "#d04010"},
                                                          {"size", 15},
                                                          {"softness", 80},
                                                          {"opacity", 70},
                                                          {"points", QJsonArray{point(6, 24), point(42, 20)}}}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    // These are the colours passed to setPalette above, written as "r,g,b" to match the string
    // built for each pixel; the two lists must change together.
    const std::set<QString> palette{"0,0,0", "255,0,0", "0,255,0", "0,0,255", "255,255,255"};
    int painted = 0;
    for (const QJsonValue& value : pixels()) {
        const QJsonArray p = value.toArray();
        const int a = p.at(3).toInt();
        ASSERT_TRUE(a == 0 || a == 255) << show(p);
        if (a == 255) {
            ++painted;
            const QString rgb = QStringLiteral("%1,%2,%3").arg(p.at(0).toInt()).arg(p.at(1).toInt()).arg(p.at(2).toInt());
            EXPECT_TRUE(palette.contains(rgb)) << rgb.toStdString();
        }
    }
    // A layer left blank would pass every check in the loop, so a minimum painted area is required
    // too.
    EXPECT_GT(painted, 100);
}

TEST_F(McpBrushPainting, PressureFollowsTheStrokeBetweenSparsePoints) {
    const auto pressed = [](double x, double pressure) {
        return QJsonObject{{"x", x}, {"y", 40}, {"pressure", pressure}};
    };
    // The 21 points lie on a straight ramp: x = 20 has pressure 0.2, x = 120 has 0.6 and x = 220
    // has 1.0. The sparse stroke keeps just the two ends.
    QJsonArray dense;
    for (int i = 0; i <= 20; ++i) {
        dense.append(pressed(20 + 10 * i, 0.2 + 0.04 * i));
    }
    const QJsonArray sparse{pressed(20, 0.2), pressed(220, 1.0)};
    const QJsonArray peaked{pressed(20, 0.2), pressed(120, 1.0), pressed(220, 0.3)};
    const struct {
        const char* name;
        QJsonObject settings;
    } brushes[] = {
        {"hard round, swept segments", QJsonObject{{"softness", 0}}},
        {"soft round, spaced dabs", QJsonObject{{"softness", 50}}},
        {"square tip", QJsonObject{{"tipId", "builtin.square"}}},
        // The tip's own angle jitter would turn each dab: held still here.
        {"library tip",
         QJsonObject{{"tipId", "default-chalk"}, {"dynamics", QJsonObject{{"angleJitter", 0}, {"opacityJitter", 0}}}}},
        {"dynamics", QJsonObject{{"sizeJitter", 0.0001}, {"seed", 3}}},
    };
    for (const auto& brush : brushes) {
        SCOPED_TRACE(brush.name);
        const auto stroke = [&](const QJsonArray& points) {
            QJsonObject s = brush.settings;
            s.insert("color", "#000000");
            s.insert("size", 40);
            // Pressure must show in the width alone. If it also lowered the opacity, lightly
            // pressed columns could fall below the alpha of 128 that painted_heights() counts, and
            // look thinner than they are.
            s.insert("pen", QJsonObject{{"pressureOpacity", false}});
            s.insert("points", points);
            return s;
        };
        // Two points ramping from 0.2 to 1 paint what 21 points on the same ramp paint.
        const std::vector<int> from_dense = painted_heights(stroke(dense));
        const std::vector<int> from_sparse = painted_heights(stroke(sparse));
        // The sizes are asserted before the loop, which indexes both vectors with one counter.
        ASSERT_EQ(from_dense.size(), 39U);
        ASSERT_EQ(from_sparse.size(), from_dense.size());
        for (std::size_t i = 0; i < from_sparse.size(); ++i) {
            EXPECT_NEAR(from_sparse[i], from_dense[i], 2) << "x = " << 25 + 5 * i;
        }
        // On the ramp, x = 25 has pressure 0.22 and x = 215 has 0.98, so the first column must be
        // less than half as high as the last.
        EXPECT_LT(from_sparse.front() * 2, from_sparse.back());
        // 0.2, 1, 0.3: thin, widening to the middle point, narrowing again.
        const std::vector<int> h = painted_heights(stroke(peaked));
        ASSERT_EQ(h.size(), from_dense.size());
        // Turns a column into its index, so x = 120 gives 19. Only the sampled columns, multiples
        // of 5 from 25 to 215, are exact.
        const auto at = [&h](int x) { return h[static_cast<std::size_t>((x - 25) / 5)]; };
        const int widest = *std::max_element(h.begin(), h.end());
        // Interpolated pressure is 0.24, 0.52 and 0.84 at x = 25, 60 and 100, then 0.86, 0.58 and
        // 0.335 at 140, 180 and 215. The right end is pressed harder than the left, hence its
        // looser limit of 70 percent against 60.
        EXPECT_LT(at(25), at(60));
        EXPECT_LT(at(60), at(100));
        EXPECT_GT(at(140), at(180));
        EXPECT_GT(at(180), at(215));
        EXPECT_LT(at(25), widest * 6 / 10);
        EXPECT_LT(at(215), widest * 7 / 10);
        EXPECT_GE(widest, at(120));
        // The column at the middle point must come within 2 pixels of the widest one, which ties
        // the peak to the point with full pressure.
        EXPECT_LE(widest - at(120), 2);
    }
}

}  // namespace
