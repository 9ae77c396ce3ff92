// The layer's fillPath and strokePath as scripts run by the host call them:
// what they paint, what they refuse, and what reaches the stroke painter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// Scripts reach these layers by the same number written as a string, so doc.getLayer('6') is
// kWhite. Changing a value here means changing the script texts in the tests too.
constexpr std::uint64_t kClear = 1;
constexpr std::uint64_t kText = 2;
constexpr std::uint64_t kGroup = 3;
constexpr std::uint64_t kDeep = 4;
constexpr std::uint64_t kGray = 5;
constexpr std::uint64_t kWhite = 6;
constexpr std::uint64_t kLocked = 7;
constexpr std::uint64_t kShape = 8;

// The scripts repeat this size as plain numbers: the canvas path in kBox runs to 40 × 30, and the
// selection test loops over 40 * 30 pixels. Keep them in step.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// The box 5..25 × 5..20 as the script path form.
const QString kBox = QStringLiteral(
    "var box = {subpaths: [{anchors: [{x: 5, y: 5}, {x: 25, y: 5}, {x: 25, y: 20}, {x: 5, y: 20}]}]};"
    "var canvas = {subpaths: [{anchors: [{x: 0, y: 0}, {x: 40, y: 0}, {x: 40, y: 30}, {x: 0, y: 30}]}]};");

// Builds a shape layer the way the document model holds one: vector content, a metadata mark, and
// pixels made from the path.
Layer shape_layer() {
    Layer layer(kShape, "shape", PixelBuffer(0, 0, PixelFormat::rgb8()));
    VectorShapeContent content;
    PathSubpath square;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{2, 2}, {12, 2}, {12, 12}, {2, 12}}) {
        // The three coordinate pairs are equal, so no handle leaves its anchor and the sides of
        // the square are straight.
        square.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    content.path.subpaths.push_back(std::move(square));
    layer.set_vector_shape(std::move(content));
    layer.metadata().insert_or_assign("velmor.vector.shape", "1");
    // The layer starts with an empty 0 × 0 buffer, so its raster is made last, once the path and
    // the mark are in place.
    update_vector_shape_raster(layer, Rect{0, 0, kWidth, kHeight}, nullptr);
    return layer;
}

// One layer for each kind of target: White and Clear take paint, Locked is refused for its lock,
// and the others are refused by fillPath for what they are. Tests call this again whenever they
// need an untouched copy.
Document paint_document() {
    const Rect canvas{0, 0, kWidth, kHeight};
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    document.add_layer(filled_layer(kWhite, "White", canvas, PixelFormat::rgba8(), 255));
    document.add_layer(filled_layer(kClear, "Clear", canvas, PixelFormat::rgba8(), 0));
    Layer text = filled_layer(kText, "Text", Rect{0, 0, 10, 10}, PixelFormat::rgba8(), 0);
    // The pixels have the same format as the Clear layer's, so this entry is what sets the layer
    // apart as text and makes fillPath refuse it.
    text.metadata().insert_or_assign("velmor.text", "Hi");
    document.add_layer(std::move(text));
    document.add_layer(group_layer(kGroup, "Group", {}));
    // Deep has four channels but 16 bits each, while Gray below has 8 bits but two channels. Each
    // departs from the paintable format in one respect, so both the depth and the channels are
    // tested.
    document.add_layer(
        filled_layer(kDeep, "Deep", canvas, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 0));
    document.add_layer(filled_layer(kGray, "Gray", canvas, PixelFormat{ColorMode::gray, BitDepth::u8, 2}, 0));
    Layer locked = filled_layer(kLocked, "Locked", canvas, PixelFormat::rgba8(), 0);
    // Apart from this flag the layer matches Clear, so the layer.locked refusal can come from the
    // lock alone.
    locked.set_lock_flags(kLayerLockImagePixels);
    document.add_layer(std::move(locked));
    document.add_layer(shape_layer());
    return document;
}

// Size, format and bytes: what a layer's pixels are.
struct PixelContent {
    int width = 0;
    int height = 0;
    std::uint16_t channels = 0;
    std::vector<std::uint8_t> bytes;

    // Copies the bytes into its own vector, so a snapshot taken before a script runs still holds
    // the old pixels afterwards.
    explicit PixelContent(const PixelBuffer& buffer)
        : width(buffer.width()),
          height(buffer.height()),
          channels(buffer.format().channel_count),
          bytes(buffer.const_bytes()) {}
    // Compares the four members in turn. The bit depth is not among them, so a change of depth
    // shows up only through the number of bytes.
    friend bool operator==(const PixelContent&, const PixelContent&) = default;
};

// GoogleTest finds this by argument type and calls it when a comparison fails. It prints the size
// and a count in place of the whole byte list.
void PrintTo(const PixelContent& content, std::ostream* out) {
    std::size_t painted = 0;
    // Index 3 is the first alpha byte and each pixel takes four, so a 40 × 30 RGBA layer gives
    // 1200 alphas to look at. The count has that meaning only for 8-bit layers with four channels.
    for (std::size_t i = 3; i < content.bytes.size(); i += 4) {
        painted += content.bytes[i] != 0 ? 1 : 0;
    }
    *out << content.width << "x" << content.height << "x" << content.channels << ", " << painted << " painted";
}

// The "error: " prefix belongs to the text a failed script yields in these tests; the name fills
// the one marker in the sentence.
QString refusal(const char* name) { return QStringLiteral("error: Invalid vector option or target: %1.").arg(name); }

struct ScriptLayerPathPaintTest : test::ScriptObjectsTest {
    // The layer must exist, because the result of find_layer is dereferenced without a check.
    PixelContent pixels(std::int64_t session, std::uint64_t layer) {
        return PixelContent(document(session).find_layer(layer)->pixels());
    }
    // Reads four bytes at the position, so it suits 8-bit RGBA layers only. The coordinates are
    // the buffer's own; they match the canvas for White and Clear, which start at (0, 0).
    std::vector<std::uint8_t> rgba(std::int64_t session, std::uint64_t layer, int x, int y) {
        const std::uint8_t* p = document(session).find_layer(layer)->pixels().pixel(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(ScriptLayerPathPaintTest, FillPathRefusalsNameTheirItemAndChangeNothing) {
    // One document serves the whole table. That works because a refused call leaves neither pixels
    // nor an undo step behind for the next case to meet.
    const std::int64_t id = add_document(paint_document());
    // The rows go from unfit targets to bad options and then bad paths. The last uses a layer
    // whose document is named as the fault, not the layer itself.
    const struct {
        const char* call;
        QString expected;
    } cases[] = {
        {"doc.getLayer('2').fillPath(box)", refusal("layer.pixels")},
        {"doc.getLayer('3').fillPath(box)", refusal("layer.pixels")},
        {"doc.getLayer('4').fillPath(box)", refusal("layer.pixels")},
        {"doc.getLayer('5').fillPath(box)", refusal("layer.pixels")},
        {"doc.getLayer('8').fillPath(box)", refusal("layer.pixels")},
        {"doc.getLayer('7').fillPath(box)", refusal("layer.locked")},
        {"doc.getLayer('1').fillPath(box, {opacity: 1.5})", refusal("opacity")},
        {"doc.getLayer('1').fillPath(box, {opacity: -0.1})", refusal("opacity")},
        {"doc.getLayer('1').fillPath(box, {opacity: '1'})", refusal("opacity")},
        {"doc.getLayer('1').fillPath(box, {color: 'red'})", refusal("color")},
        {"doc.getLayer('1').fillPath(box, {paint: 'nocolour'})", refusal("color")},
        {"doc.getLayer('1').fillPath(box, 5)", refusal("object")},
        {"doc.getLayer('1').fillPath(42)", refusal("object")},
        {"doc.getLayer('1').fillPath({subpaths: []})", refusal("subpaths.length")},
        {"doc.getLayer('1').fillPath({subpaths: [{anchors: [{x: 1, y: 1}]}]})", refusal("anchors.length")},
        {"goneLayer.fillPath(box)", refusal("document.id")},
    };
    for (const auto& c : cases) {
        const PixelContent before = pixels(id, kClear);
        // kBox comes first because it declares the box variable the calls use. A call that was
        // wrongly accepted would return something other than the expected error text.
        EXPECT_EQ(text(id, kBox + "return " + c.call + ";"), c.expected) << c.call;
        // The undo count covers the whole document, while the pixel comparison below looks at the
        // Clear layer only.
        EXPECT_EQ(undo_steps(id), 0u) << c.call;
        EXPECT_EQ(pixels(id, kClear), before) << c.call;
    }
}

TEST_F(ScriptLayerPathPaintTest, FillPathPaintsOpaqueBlackByDefaultInOneUndoStep) {
    const std::int64_t id = add_document(paint_document());
    // Returning 'ok' after the call tells a completed fill from a thrown error, whose text would
    // take its place.
    EXPECT_EQ(text(id, kBox + "doc.getLayer('6').fillPath(box); return 'ok';"), "ok");
    EXPECT_EQ(undo_steps(id), 1u);
    EXPECT_EQ(rgba(id, kWhite, 10, 10), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    // The box ends at 25 and 20 exclusively, so (24, 19) is its last pixel. It must be fully
    // painted, with no soft edge, because the sides lie on pixel borders.
    EXPECT_EQ(rgba(id, kWhite, 24, 19), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    // This point and the next lie outside the box, above its corner and to its right, and must
    // keep the layer's white.
    EXPECT_EQ(rgba(id, kWhite, 2, 2), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(rgba(id, kWhite, 30, 10), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST_F(ScriptLayerPathPaintTest, OpacityScalesThePaintAndNothingPaintedTakesNoUndoStep) {
    const struct {
        const char* options;
        int alpha;  // inside the box on the transparent layer; -1: nothing changes
    } cases[] = {
        {"{opacity: 1}", 255},
        {"{opacity: 0.5}", 128},  // 127.5 rounds up
        {"{opacity: 0.25, paint: '#ff0000'}", 64},
        {"{opacity: 0}", -1},
        {"{opacity: 0, paint: '#ff0000'}", -1},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh document: paint from an earlier row would add to the alpha, and
        // its undo step would be counted again.
        const std::int64_t id = add_document(paint_document());
        const PixelContent before = pixels(id, kClear);
        EXPECT_EQ(text(id, kBox + "doc.getLayer('1').fillPath(box, " + c.options + "); return 'ok';"), "ok")
            << c.options;
        // At opacity 0 the call still succeeds, but it must not record an undo step for a change
        // that did not happen.
        if (c.alpha < 0) {
            EXPECT_EQ(undo_steps(id), 0u) << c.options;
            EXPECT_EQ(pixels(id, kClear), before) << c.options;
        } else {
            EXPECT_EQ(undo_steps(id), 1u) << c.options;
            // On a transparent layer the resulting alpha is the opacity times 255: 0.25 gives
            // 63.75, which rounds to 64. The paint colour has no part in it.
            EXPECT_EQ(rgba(id, kClear, 12, 12)[3], c.alpha) << c.options;
            EXPECT_EQ(rgba(id, kClear, 2, 2)[3], 0) << c.options;
        }
    }

    // A path wholly off the canvas paints nothing.
    const std::int64_t off = add_document(paint_document());
    EXPECT_EQ(text(off, "doc.getLayer('1').fillPath({subpaths: [{anchors: [{x: 100, y: 100}, {x: 120, y: 100},"
                        " {x: 120, y: 120}]}]}); return 'ok';"),
              "ok");
    EXPECT_EQ(undo_steps(off), 0u);
}

TEST_F(ScriptLayerPathPaintTest, InsideAFeatheredSelectionPartlySelectedPixelsTakePaintInProportion) {
    const std::int64_t id = add_document(paint_document());
    // The script reads the mask before it fills the whole White layer with black. A pixel with
    // mask value c should then hold 255 − c, so 100 leaves 155, and one level of rounding is
    // allowed. The mask has one byte per pixel and the layer four, hence mask[i] beside px[4 * i].
    const QJsonObject counts =
        run(id, kBox +
                    "doc.selection.selectRect(10, 5, 20, 18); doc.selection.feather(4);"
                    "var mask = new Uint8Array(doc.selection.getMask({x: 0, y: 0, width: 40, height: 30}).data);"
                    "doc.getLayer('6').fillPath(canvas);"
                    "var px = new Uint8Array(doc.getLayer('6').getPixels().data);"
                    "var partial = 0, unselected = 0, bad = 0;"
                    "for (var i = 0; i < 40 * 30; ++i) {"
                    "  var c = mask[i], v = px[4 * i];"
                    "  if (c > 0 && c < 255) ++partial;"
                    "  if (c === 0) { ++unselected; if (v !== 255) ++bad; }"
                    "  else if (Math.abs(v - (255 - c)) > 1 || px[4 * i + 3] !== 255) ++bad;"
                    "}"
                    "return {partial: partial, unselected: unselected, bad: bad};")
            .toObject();
    // The two lower bounds keep the check from passing emptily: without partly selected and
    // unselected pixels, a bad count of 0 would prove little.
    EXPECT_GT(counts.value("partial").toInt(), 40) << counts.value("partial").toInt();
    EXPECT_GT(counts.value("unselected").toInt(), 100);
    EXPECT_EQ(counts.value("bad").toInt(), 0);
    // Selecting, feathering and filling happen in a single run and together make one undo step.
    EXPECT_EQ(undo_steps(id), 1u);
}

TEST_F(ScriptLayerPathPaintTest, APaletteEditedDocumentGetsOnlyPaletteColours) {
    const std::int64_t id = add_document(paint_document());
    // The palette is set before either fill. The gradient must then come out in the three greys of
    // the palette with no values between them, and #f01010 must land on its nearest entry,
    // #ff0000. The variable at is 4 * (12 * 40 + 12) = 1968, the first byte of pixel (12, 12).
    const QJsonObject result =
        run(id, kBox +
                    "doc.setPalette(['#000000', '#808080', '#ffffff', '#ff0000']);"
                    "doc.getLayer('6').fillPath(box, {paint: {type: 'gradient', gradient: {type: 'linear', angle: 0,"
                    " colorStops: [{position: 0, color: '#000000'}, {position: 1, color: '#ffffff'}]}}});"
                    "doc.getLayer('1').fillPath(box, {paint: '#f01010'});"
                    "var px = new Uint8Array(doc.getLayer('6').getPixels().data);"
                    "var seen = {};"
                    "for (var i = 0; i < px.length; i += 4) seen[px[i] + ',' + px[i + 1] + ',' + px[i + 2] + ',' +"
                    " px[i + 3]] = true;"
                    "var red = new Uint8Array(doc.getLayer('1').getPixels().data);"
                    "var at = 4 * (12 * 40 + 12);"
                    "return {seen: Object.keys(seen).sort().join(' '),"
                    " red: [red[at], red[at + 1], red[at + 2], red[at + 3]].join(',')};")
            .toObject();
    // The keys are sorted as strings, which fixes their order here. White would be seen in any
    // case, since the pixels outside the box stay unpainted.
    EXPECT_EQ(result.value("seen").toString(), "0,0,0,255 128,128,128,255 255,255,255,255")
        << result.value("seen").toString().toStdString();
    EXPECT_EQ(result.value("red").toString(), "255,0,0,255");
}

TEST_F(ScriptLayerPathPaintTest, StrokePathRefusalsNameTheirItemAndTakeNoUndoStep) {
    const std::int64_t id = add_document(paint_document());
    // 1001 two-anchor subpaths, and one subpath of 251 anchors 1000 pixels
    // apart: 1 + 250 × 400 points.
    const QString many = QStringLiteral(
        "var many = {subpaths: []};"
        "for (var i = 0; i < 1001; ++i) many.subpaths.push({closed: false, anchors: [{x: 1, y: i % 30},"
        " {x: 30, y: i % 30}]});"
        "var long = {subpaths: [{closed: false, anchors: []}]};"
        "for (var i = 0; i < 251; ++i) long.subpaths[0].anchors.push({x: (i % 2) * 1000, y: i * 10});");
    // Rows using l work on the Clear layer. The refusals come in two wordings: the path and its
    // own options use the vector message, whereas brush settings and unfit layers are reported in
    // the stroke painter's words.
    const struct {
        const char* call;
        QString expected;
    } cases[] = {
        {"l.strokePath(box, {durationMs: 10.5})", refusal("durationMs")},
        {"l.strokePath(box, {durationMs: -1})", refusal("durationMs")},
        {"l.strokePath(box, {durationMs: 3600001})", refusal("durationMs")},
        {"l.strokePath(box, {durationMs: '100'})", refusal("durationMs")},
        {"l.strokePath(box, {brushSize: 4})", refusal("brushSize")},
        {"l.strokePath(box, {points: []})", refusal("points")},
        {"l.strokePath(box, {pressure: 1.5})", refusal("pressure")},
        {"l.strokePath(box, {pressure: -0.5})", refusal("pressure")},
        {"l.strokePath(box, 'big')", refusal("object")},
        {"l.strokePath({subpaths: []})", refusal("subpaths.length")},
        {"l.strokePath(many)", refusal("strokePath.points")},
        {"l.strokePath(long)", refusal("strokePath.points")},
        // The brush settings are the stroke painter's to check.
        {"l.strokePath(box, {size: 0})", QStringLiteral("error: Invalid stroke argument: size")},
        {"l.strokePath(box, {tool: 'pencil'})", QStringLiteral("error: Invalid stroke argument: tool")},
        {"l.strokePath(box, {airbrush: true})",
         QStringLiteral("error: Invalid stroke argument: airbrush requires timeMs")},
        {"doc.getLayer('3').strokePath(box)", QStringLiteral("error: Strokes require an unlocked pixel layer.")},
        {"doc.getLayer('7').strokePath(box)", QStringLiteral("error: Strokes require an unlocked pixel layer.")},
    };
    for (const auto& c : cases) {
        // Both oversized paths are built in each run, though only two rows use them, so that one
        // script prefix suits the whole table.
        EXPECT_EQ(text(id, kBox + many + "var l = doc.getLayer('1'); return " + c.call + ";"), c.expected) << c.call;
        EXPECT_EQ(undo_steps(id), 0u) << c.call;
    }
}

// The points strokePath hands on, written out from the geometry: a line
// from (4, 6) to (36, 6) in 16 samples and a closed 16 × 16 square at
// (8, 12) in 8 samples a side, each straight segment eased as a cubic with
// its controls on its ends (x = a + (b − a)(3t² − 2t³)), timed in proportion
// to the distance along each polyline. The sample fractions are sixteenths
// and eighths, so every coordinate is exact however it is summed.
QString expected_strokes(const QString& brush, double pressure, int duration) {
    using Point = std::pair<double, double>;
    // Returns the first corner followed by the samples of each side. At t = 4/16 the factor s is
    // 3/16 − 2/64 = 0.15625, so the line from x = 4 to 36 passes through 4 + 32 × 0.15625 = 9.
    const auto eased = [](const std::vector<Point>& corners, int samples) {
        std::vector<Point> points{corners.front()};
        for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
            // Starts at 1 because the point at 0 is the end of the side before, or the corner
            // pushed at the start. The line thus has 17 points and the square 4 × 8 + 1 = 33.
            for (int j = 1; j <= samples; ++j) {
                const double t = static_cast<double>(j) / samples;
                const double s = 3 * t * t - 2 * t * t * t;
                points.emplace_back(corners[i].first + (corners[i + 1].first - corners[i].first) * s,
                                    corners[i].second + (corners[i + 1].second - corners[i].second) * s);
            }
        }
        return points;
    };
    // The runs stand in the order of the subpaths in the script. The square names its first corner
    // twice, because drawStrokes gets plain points and the closing side must be spelled out.
    const std::vector<std::vector<Point>> runs = {
        eased({{4, 6}, {36, 6}}, 16),
        eased({{8, 12}, {24, 12}, {24, 28}, {8, 28}, {8, 12}}, 8),
    };
    QStringList strokes;
    for (const std::vector<Point>& run : runs) {
        std::vector<double> along{0.0};
        for (std::size_t k = 1; k < run.size(); ++k) {
            // Adding the two differences gives the true length only because every step here is
            // horizontal or vertical. A slanted side would need the real distance.
            along.push_back(along.back() + std::abs(run[k].first - run[k - 1].first) +
                            std::abs(run[k].second - run[k - 1].second));
        }
        QStringList points;
        for (std::size_t k = 0; k < run.size(); ++k) {
            QString point =
                QStringLiteral("{x: %1, y: %2, pressure: %3").arg(run[k].first).arg(run[k].second).arg(pressure);
            if (duration >= 0) {
                // Each run is timed from 0 up to the full duration by itself. For 900 ms, the
                // point 5 along the line of length 32 gets 900 × 5 / 32 = 140.625, rounded to 141.
                point += QStringLiteral(", timeMs: %1").arg(std::round(duration * along[k] / along.back()));
            }
            // The + binds tighter than <<, so the brace closes the point before it joins the list.
            points << point + "}";
        }
        strokes << QStringLiteral("Object.assign({points: [%1]}, %2)").arg(points.join(", "), brush);
    }
    return "[" + strokes.join(", ") + "]";
}

TEST_F(ScriptLayerPathPaintTest, StrokePathPaintsWhatDrawStrokesPaintsWithThePathsPointsAndTimes) {
    const QString path = QStringLiteral(
        "var path = {subpaths: [{closed: false, anchors: [{x: 4, y: 6}, {x: 36, y: 6}]},"
        " {anchors: [{x: 8, y: 12}, {x: 24, y: 12}, {x: 24, y: 28}, {x: 8, y: 28}]}]};");
    // The first row has random size and scatter, and both calls get the same seed so that the
    // results can be compared. The airbrush rows carry a duration because that tool is refused
    // without times.
    const struct {
        const char* brush;
        double pressure;
        int duration;  // -1: no durationMs
    } cases[] = {
        {"{size: 5, color: '#ff0000', seed: 3, sizeJitter: 0.6, scatter: 1, spacing: 0.3}", 1.0, -1},
        {"{size: 6, color: '#0000ff', airbrush: true, flow: 20}", 0.5, 900},
        {"{size: 6, color: '#0000ff', airbrush: true, flow: 20}", 0.5, 300},
    };
    std::vector<PixelContent> painted;
    for (const auto& c : cases) {
        const std::int64_t by_path = add_document(paint_document(), QStringLiteral("by path"));
        const std::int64_t by_points = add_document(paint_document(), QStringLiteral("by points"));
        // strokePath takes one pressure for the whole path, whereas the expected strokes carry it
        // on each point.
        QString options = QStringLiteral("Object.assign({pressure: %1}, %2)").arg(c.pressure).arg(c.brush);
        if (c.duration >= 0) {
            options = QStringLiteral("Object.assign({durationMs: %1}, %2)").arg(c.duration).arg(options);
        }
        // One script paints both documents, reaching each by its id. Every arg call fills the
        // lowest marker left, so the inserted texts must not contain a percent sign followed by a
        // digit.
        const QString script = path +
                               QStringLiteral("docs['%1'].getLayer('1').strokePath(path, %2);"
                                              "docs['%3'].getLayer('1').drawStrokes(%4); return 'ok';")
                                   .arg(by_path)
                                   .arg(options)
                                   .arg(by_points)
                                   .arg(expected_strokes(c.brush, c.pressure, c.duration));
        EXPECT_EQ(text(by_path, script), "ok") << c.brush;
        EXPECT_EQ(undo_steps(by_path), 1u) << c.brush;
        const Layer& stroked = *document(by_path).find_layer(kClear);
        const Layer& drawn = *document(by_points).find_layer(kClear);
        // Equal bytes alone would not show a stroke painted at another place on the canvas, so the
        // bounds are compared as well.
        EXPECT_EQ(stroked.bounds(), drawn.bounds()) << c.brush;
        EXPECT_EQ(PixelContent(stroked.pixels()), PixelContent(drawn.pixels())) << c.brush;
        // Guards against two layers that agree because neither was painted, by comparing with a
        // fresh Clear layer.
        EXPECT_NE(PixelContent(stroked.pixels()), PixelContent(paint_document().find_layer(kClear)->pixels()))
            << c.brush;
        painted.push_back(PixelContent(stroked.pixels()));
    }
    // The airbrush lays down more in 900 milliseconds than in 300: the times
    // reach the brush.
    EXPECT_NE(painted[1], painted[2]);
}

}  // namespace
}  // namespace velmor::ui
