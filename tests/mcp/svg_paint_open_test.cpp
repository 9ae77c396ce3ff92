// An agent opens SVG files with gradients, current colours, fallbacks, clip
// paths, masks and text through velmor-mcp, hand-written and rewritten by
// Inkscape: shapes keep their gradient fills and strokes, clips become vector
// masks, masks layer masks, text becomes text layers, and the preview draws
// as rsvg-convert draws the same file. Documents saved as SVG open again with
// the same gradients and masks.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Drives a Connector process with scripts that open, build or save documents, and compares the
// JSON they report with literals, with another document's summary or with a drawing by
// rsvg-convert. Each test starts the connector, initializes it, then sends requests under ids that
// it counts up itself. A summary script turns the layer tree into one flat object keyed by layer
// name, which is what the expectations read. The document id returned with that summary is what
// the preview request needs, so opening has to come before drawing.
const std::filesystem::path kFixtures = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "svg" / "import";

// The path goes into the script as it stands, between single quotes, so it must hold no quote or
// backslash of its own.
QString quoted(const std::filesystem::path& path) { return "'" + QString::fromStdString(path.string()) + "'"; }

// A failed script is recorded with EXPECT because a function that returns a value cannot use
// ASSERT. The test then goes on, and a result that is missing or is no object comes back as an
// empty object, so the comparisons after it fail as well.
QJsonObject run(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Name to a summary of every layer: fill and stroke paints of shapes (kind,
// gradient type, angle, offsets, scale and stops), masks, and text.
constexpr const char* kSummary = R"(
function paint(p) {
  if (p.type != 'gradient') return p.type == 'solid' ? p.color : p.type;
  var g = p.gradient;
  return {type: g.type, angle: Math.round(g.angle * 100) / 100, scale: Math.round(g.scale * 1000) / 1000,
          x: Math.round(g.offsetX * 100) / 100, y: Math.round(g.offsetY * 100) / 100, align: g.alignWithLayer,
          stops: g.colorStops.map(function (s) { return Math.round(s.position * 1000) / 1000 + ' ' + s.color; })};
}
function summary(layers, out) {
  layers.forEach(function (l) {
    var mask = l.getLayerMask();
    var o = {opacity: l.opacity, vectorMask: l.getVectorMask() !== null, layerMask: mask !== null};
    if (l.isGroup) summary(l.children, out);
    if (l.isText) { o.text = l.text; o.font = l.textFont; }
    if (l.isShape) {
      var s = l.getShape();
      o.fill = paint(s.fill);
      if (s.stroke.enabled) o.stroke = paint(s.stroke.paint);
    }
    if (mask !== null) {
      var d = new Uint8Array(mask.data);
      o.maskAt = function (x, y) {
        if (x < mask.x || y < mask.y || x >= mask.x + mask.width || y >= mask.y + mask.height) return mask.defaultColor;
        return d[(y - mask.y) * mask.width + (x - mask.x)];
      };
    }
    out[l.name] = o;
  });
  return out;
}
)";

// Runs `extra` after the summary is built and before the maskAt functions are deleted, so `extra`
// can sample masks and add its own entries to `s`. Those functions only serve inside the script
// and are no part of the result. Children of groups land in the same flat object as their parents,
// so layer names within a file must be unique: a later layer replaces an earlier one of the same
// name.
QJsonObject open_summary(Connector& connector, int id, const std::filesystem::path& path, const QString& extra = "") {
    return run(connector, id,
               QString(kSummary) + "var d = app.open(" + quoted(path) + "), s = summary(d.layers, {});" + extra +
                   "Object.keys(s).forEach(function (k) { delete s[k].maskAt; });"
                   "velmor.setResult({layers: s, notes: d.importNotes, id: d.id, width: d.width, height: d.height});");
}

// QJsonDocument parses only an object or an array at the top level, so the text is wrapped in
// brackets and the first element taken. Text that does not parse gives an undefined value, which
// then fails the comparison it is used in.
QJsonValue json(const char* text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0); }

// Decodes the base64 PNG in the first content item. RGBA8888 fixes the byte order in memory as
// red, green, blue, alpha, which share_unlike_rsvg relies on when it indexes the scan lines
// directly.
QImage preview_of(Connector& connector, int id, const QJsonValue& document_id) {
    const QJsonObject reply = connector.tool(id, "get_preview", {{"documentId", document_id}});
    const QJsonObject image = reply.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(reply);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// The share of pixels that differ from rsvg-convert's drawing of the file by
// more than 40 in a channel, over transparent white so that edges weigh alike,
// leaving out pixels next to an edge of the reference (one pixel either way)
// and those inside `skipped`.
double share_unlike_rsvg(const QImage& ours, const std::filesystem::path& svg, const std::filesystem::path& scratch,
                         const std::vector<QRect>& skipped = {}) {
    // Named after the SVG's stem, so gradients.svg and inkscape-gradients.svg keep separate
    // drawings in one scratch folder.
    const std::filesystem::path png = scratch / (svg.stem().string() + ".rsvg.png");
    // The reference is drawn at the size of our preview, so that the same x and y mean the same
    // place in both images.
    velmor::test::run_command("rsvg-convert -w " + std::to_string(ours.width()) + " -h " +
                              std::to_string(ours.height()) + " -o " + velmor::test::shell_quoted(png.string()) + " " +
                              velmor::test::shell_quoted(svg.string()));
    const velmor::test::Rgba theirs = velmor::test::magick_rgba(png);
    // Without equal sizes the pixels cannot be paired, so the result is the worst share, which
    // fails the callers' limit.
    if (theirs.width != ours.width() || theirs.height != ours.height()) {
        return 1.0;
    }
    // Blends one channel with white by its alpha: black at alpha 128 gives (0 * 128 + 255 * 127) /
    // 255 = 127, and a fully transparent pixel gives 255 whatever colour it stores.
    const auto over_white = [](const std::uint8_t* p, int c) { return (p[c] * p[3] + 255 * (255 - p[3])) / 255; };
    // Points at the four bytes of a reference pixel, whose rows follow each other without padding.
    // The index is widened before it is multiplied.
    const auto reference = [&](int x, int y) { return &theirs.pixels[(static_cast<std::size_t>(y) * theirs.width + x) * 4]; };
    int compared = 0;
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            // A pixel in a skipped rectangle starts out as an edge, so the neighbour loops below
            // do not run and it is left out of both counts.
            bool edge = std::any_of(skipped.begin(), skipped.end(), [&](const QRect& r) { return r.contains(x, y); });
            for (int dy = -1; dy <= 1 && !edge; ++dy) {
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    // Clamping makes a pixel on the border compare with itself where it has no
                    // neighbour: at x = 0 with dx = -1, nx stays 0.
                    const int nx = std::clamp(x + dx, 0, ours.width() - 1);
                    const int ny = std::clamp(y + dy, 0, ours.height() - 1);
                    for (int c = 0; c < 4; ++c) {
                        // Compares the raw channels, alpha included, so a step in transparency
                        // alone also marks an edge. Only the reference decides this; an edge that
                        // appears just in our preview still counts as a difference.
                        edge = edge || std::abs(reference(nx, ny)[c] - reference(x, y)[c]) > 40;
                    }
                }
            }
            if (edge) {
                continue;
            }
            // Counted after the edge test, so the share is taken of the compared pixels and not of
            // the whole image.
            ++compared;
            const std::uint8_t* p = ours.constScanLine(y) + x * 4;
            for (int c = 0; c < 3; ++c) {
                // One channel that is off by more than 40 is enough, and the break keeps a pixel
                // from being counted once for each channel.
                if (std::abs(over_white(p, c) - over_white(reference(x, y), c)) > 40) {
                    ++differing;
                    break;
                }
            }
        }
    }
    // If every pixel was skipped or near an edge, nothing has been shown to match, so the share is
    // 1.0 and the caller's limit fails.
    return compared > 0 ? static_cast<double>(differing) / compared : 1.0;
}

// Checks the imported gradient values first and then the drawing, since matching numbers alone
// would not show that the gradient is painted in the right place.
TEST(SvgPaintOpen, GradientsKeepTheirGeometryAndStops) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject opened = open_summary(connector, 1, kFixtures / "gradients.svg");
    const QJsonObject layers = opened.value("layers").toObject();
    // Both sides are parsed JSON, so key order and white space do not matter, but every key must
    // be there and equal. Exact numbers work because the summary script rounds angle and offsets
    // to hundredths, and scale and stop positions to thousandths.
    EXPECT_EQ(layers.value("Horizontal").toObject().value("fill"), json(R"({"type": "linear", "angle": 0,
        "scale": 1, "x": 0, "y": -50, "align": true, "stops": ["0 #ff0000", "0.5 #ffff00", "1 #0000ff"]})"))
        << show(layers);
    EXPECT_EQ(layers.value("Vertical").toObject().value("fill"), json(R"({"type": "linear", "angle": -90,
        "scale": 1, "x": -50, "y": 0, "align": true, "stops": ["0 #ff0000", "0.5 #ffff00", "1 #0000ff"]})"))
        << show(layers);
    // In user space the gradient is placed on the canvas.
    EXPECT_EQ(layers.value("User").toObject().value("fill"), json(R"({"type": "linear", "angle": 0,
        "scale": 0.4, "x": 25, "y": -50, "align": false, "stops": ["0 #00ff00", "1 #000080"]})"))
        << show(layers);
    EXPECT_EQ(layers.value("Radial").toObject().value("fill"), json(R"({"type": "radial", "angle": 90,
        "scale": 1, "x": 0, "y": 0, "align": true, "stops": ["0 #ffffff", "1 #008000"]})"))
        << show(layers);
    // For a paint that is neither solid nor a gradient the summary gives its type as a plain
    // string, hence "none" instead of an object.
    EXPECT_EQ(layers.value("Outline").toObject().value("fill"), "none");
    // The summary has a stroke only when the shape's stroke is enabled. A lost stroke therefore
    // gives an undefined angle, which is not equal to -90.
    EXPECT_EQ(layers.value("Outline").toObject().value("stroke").toObject().value("angle"), -90);
    EXPECT_EQ(layers.value("Reflected").toObject().value("fill").toObject().value("type"), "reflected");
    // The whole list is compared, so a further note, a missing one or another order fails.
    const QJsonArray notes = opened.value("notes").toArray();
    EXPECT_EQ(notes, json(R"(["SVG radial-gradient focal points are not supported; the center was used",
                             "SVG gradient spreadMethod 'repeat' was approximated"])"))
        << show(notes);

    const velmor::test::ScratchFolder scratch("velmor-mcp-svg-paint-gradients");
    const QImage preview = preview_of(connector, 2, opened.value("id"));
    const double share = share_unlike_rsvg(preview, kFixtures / "gradients.svg", scratch.path);
    // Puts the measured share in the test report even when the test passes, which shows how close
    // it is to the limit.
    RecordProperty("gradients_unlike_rsvg", std::to_string(share));
    EXPECT_LT(share, 0.03);
}

// Opens each fixture and its Inkscape rewrite side by side. The layers of the two are compared
// with each other, and each preview with rsvg-convert's drawing of its own file.
TEST(SvgPaintOpen, InkscapeFilesOpenAsTheirSources) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const velmor::test::ScratchFolder scratch("velmor-mcp-svg-paint-inkscape");
    // Shared by all requests in the test: each fixture takes four, two to open and two to preview,
    // so the three fixtures use ids 1 to 12.
    int id = 1;
    for (const char* name : {"gradients", "masks", "paints"}) {
        const std::filesystem::path source = kFixtures / (std::string(name) + ".svg");
        const std::filesystem::path rewritten = kFixtures / ("inkscape-" + std::string(name) + ".svg");
        const QJsonObject theirs = open_summary(connector, id++, rewritten);
        const QJsonObject ours = open_summary(connector, id++, source);
        const QJsonObject by_inkscape = theirs.value("layers").toObject();
        // Inkscape drops the rgba() and "transparent" paints it does not
        // know, so only the drawing of that file is compared.
        const bool same_content = std::string(name) != "paints";
        // Walks the layers of the source file only, so a layer that exists just in the rewritten
        // file does not fail. For "paints" the list is empty and the loop does nothing.
        for (const QString& layer : same_content ? ours.value("layers").toObject().keys() : QStringList()) {
            const QJsonObject mine = ours.value("layers").toObject().value(layer).toObject();
            // Inkscape keeps the ids, so the layers keep their names.
            ASSERT_TRUE(by_inkscape.contains(layer)) << name << " " << layer.toStdString() << show(by_inkscape);
            const QJsonObject other = by_inkscape.value(layer).toObject();
            EXPECT_EQ(other.value("vectorMask"), mine.value("vectorMask")) << name << " " << layer.toStdString();
            EXPECT_EQ(other.value("layerMask"), mine.value("layerMask")) << name << " " << layer.toStdString();
            const QJsonValue fill = mine.value("fill");
            // Only the type and the stops of a gradient are compared between the files. Angle,
            // scale and offsets are left to the drawing comparison below.
            if (fill.isObject()) {
                EXPECT_EQ(other.value("fill").toObject().value("type"), fill.toObject().value("type"))
                    << name << " " << layer.toStdString() << show(other);
                EXPECT_EQ(other.value("fill").toObject().value("stops"), fill.toObject().value("stops"))
                    << name << " " << layer.toStdString();
            } else {
                // Covers colours and kinds such as "none". A group has no fill in either summary,
                // and two undefined values are equal.
                EXPECT_EQ(other.value("fill"), fill) << name << " " << layer.toStdString();
            }
        }
        // Both documents are still open here and each preview asks for its own by id, so the order
        // of opening does not matter. The shift says how far the drawing in the rewritten file
        // lies from the source's.
        for (const auto& [file, result, shift] : {std::tuple{rewritten, theirs, QPoint(4, 2)},
                                                   std::tuple{source, ours, QPoint(0, 0)}}) {
            // An unresolved reference and a pattern are gray here, where
            // rsvg-convert paints nothing and the dots.
            std::vector<QRect> skipped;
            if (std::string(name) == "paints") {
                // The rectangles are given in the source's coordinates and moved along with the
                // drawing: QRect(90, 0, 30, 30) shifted by (4, 2) covers x 94 to 123 and y 2 to
                // 31.
                skipped = {QRect(90, 0, 30, 30).translated(shift), QRect(0, 30, 30, 30).translated(shift)};
            }
            const QImage preview = preview_of(connector, id++, result.value("id"));
            const double share = share_unlike_rsvg(preview, file, scratch.path, skipped);
            RecordProperty(file.stem().string() + "_unlike_rsvg", std::to_string(share));
            EXPECT_LT(share, 0.03) << file;
        }
    }
}

// Goes through three fixtures in one connector session; the check of the vector mask's path
// depends on the order in which they are opened.
TEST(SvgPaintOpen, PaintsClipsMasksAndText) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject paints = open_summary(connector, 1, kFixtures / "paints.svg");
    // Compares the complete object, so an unexpected extra layer fails too. The group and its
    // children sit at the same level because the summary is flat, and the group has no fill
    // because it is no shape. A solid paint is reported by its colour alone, so transparency shows
    // in the layer's opacity: 0 for Clear and 50 for Half.
    EXPECT_EQ(paints.value("layers"), json(R"({
        "Current": {"opacity": 100, "vectorMask": false, "layerMask": false, "fill": "#1060c0"},
        "Inherited": {"opacity": 100, "vectorMask": false, "layerMask": false, "fill": "#c02020"},
        "Group 1": {"opacity": 100, "vectorMask": false, "layerMask": false},
        "Fallback": {"opacity": 100, "vectorMask": false, "layerMask": false, "fill": "#20a040"},
        "Missing": {"opacity": 100, "vectorMask": false, "layerMask": false, "fill": "#808080"},
        "Pattern": {"opacity": 100, "vectorMask": false, "layerMask": false, "fill": "pattern"},
        "Clear": {"opacity": 0, "vectorMask": false, "layerMask": false, "fill": "#000000"},
        "Clear Stroke": {"opacity": 100, "vectorMask": false, "layerMask": false, "fill": "none",
                         "stroke": "#1060c0"},
        "Half": {"opacity": 50, "vectorMask": false, "layerMask": false, "fill": "#0000ff"}})"))
        << show(paints);
    EXPECT_EQ(paints.value("notes"), json(R"(["An SVG paint reference could not be resolved and was replaced with gray"])"))
        << show(paints);

    // The probes are taken in the extra script because maskAt is gone from the result. It reads
    // the mask byte under a canvas point, at (y - mask.y) * mask.width + (x - mask.x), or the
    // mask's default colour outside its rectangle.
    const QJsonObject masks = open_summary(
        connector, 2, kFixtures / "masks.svg",
        "s.probes = [s.Masked.maskAt(100, 40), s.Masked.maskAt(130, 40), s.Masked.maskAt(85, 40),"
        " s.Both.maskAt(130, 40)];");
    const QJsonObject layers = masks.value("layers").toObject();
    // Each layer is checked for the mask it should have and for the one it should not, so a clip
    // that arrives as a layer mask, or a mask that arrives as a vector mask, is caught.
    EXPECT_EQ(layers.value("Clipped").toObject().value("vectorMask"), true) << show(layers);
    EXPECT_EQ(layers.value("Clipped").toObject().value("layerMask"), false);
    EXPECT_EQ(layers.value("Masked").toObject().value("layerMask"), true);
    EXPECT_EQ(layers.value("Masked").toObject().value("vectorMask"), false);
    EXPECT_EQ(layers.value("Both").toObject().value("layerMask"), true);
    EXPECT_EQ(layers.value("Both").toObject().value("vectorMask"), true);
    // In the order of the probes, these are a fully showing point, a half showing one and a hidden
    // one of Masked, then a half showing point of Both. The array sits among the layers because
    // the script added it to the same object.
    EXPECT_EQ(layers.value("probes"), json("[255, 128, 0, 128]")) << show(layers);
    EXPECT_TRUE(masks.value("notes").toArray().isEmpty()) << show(masks);
    // Looks in the active document, so this has to run while masks.svg is the last file opened,
    // before text.svg takes its place.
    const QJsonObject vector_mask = run(connector, 3,
                                        "var m = app.activeDocument.findLayer('Clipped').getVectorMask();"
                                        "velmor.setResult({subpaths: m.path.subpaths.length});");
    EXPECT_EQ(vector_mask.value("subpaths"), 2) << show(vector_mask);

    const QJsonObject text = open_summary(connector, 4, kFixtures / "text.svg");
    const QJsonObject texts = text.value("layers").toObject();
    // The whole entry is compared, which also makes sure that the text layer has no fill or stroke
    // entry, as a shape would.
    EXPECT_EQ(texts.value("Title"), json(R"({"opacity": 100, "vectorMask": false, "layerMask": false,
                                             "text": "Hello SVG", "font": "DejaVu Sans"})")) << show(texts);
    EXPECT_EQ(texts.value("Text 1").toObject().value("text"), "Wide");
    EXPECT_EQ(texts.value("Text 2").toObject().value("text"), "On a path");
    // Three notes in this order; the first two string literals join into one.
    EXPECT_EQ(text.value("notes"),
              QJsonValue(QJsonArray{"SVG text was not drawn: its text layers keep the text, font, size and colour but "
                                    "stay empty until their text is laid out again",
                                    "Complex SVG text positioning was reduced to a plain text layer",
                                    "SVG textPath was imported as ordinary text"}))
        << show(text);
}

// The summary taken before saving serves as the expectation for the reopened file, so the values
// are not written out a second time.
TEST(SvgPaintOpen, SavedGradientsAndMasksOpenAgain) {
    const velmor::test::ScratchFolder folder("velmor-mcp-svg-paint-reopen");
    const std::filesystem::path svg = folder / "again.svg";
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The layer a new document starts with is removed, leaving only the named ones. Cut is moved
    // into the group Window, and the vector mask is set on the group, so the save has to carry
    // both the nesting and the mask.
    const QJsonObject written = run(
        connector, 1,
        QString(kSummary) +
            "var d = app.newDocument(200, 120); d.layers[0].remove();"
            "d.addShape('Sky', {type: 'rectangle', x: 10, y: 10, width: 80, height: 40}, {fill: {type: 'gradient',"
            " gradient: {type: 'linear', angle: 30, colorStops: [{position: 0, color: '#ff0000'},"
            " {position: 0.4, color: '#00ff00'}, {position: 1, color: '#0000ff'}]}}});"
            "d.addShape('Sun', {type: 'ellipse', x: 110, y: 10, width: 40, height: 40}, {fill: {type: 'gradient',"
            " gradient: {type: 'radial', colorStops: [{position: 0, color: '#ffffff'},"
            " {position: 1, color: '#f97316'}]}}});"
            "var f = d.addShape('Frame', {type: 'rectangle', x: 20, y: 60, width: 60, height: 50}, {fill: 'none',"
            " stroke: {width: 6, alignment: 'center', paint: {type: 'gradient', gradient: {type: 'linear', angle: 90,"
            " colorStops: [{position: 0, color: '#000000'}, {position: 1, color: '#ffffff'}]}}}});"
            "var c = d.addShape('Cut', {type: 'rectangle', x: 100, y: 60, width: 80, height: 50}, {fill: '#2563eb'});"
            "var g = d.addGroup('Window'); d.moveLayers([c], {parentId: g.id, index: 0});"
            "g.setVectorMask({path: {subpaths: [{closed: true, anchors: [{x: 100, y: 60}, {x: 150, y: 60},"
            " {x: 150, y: 110}, {x: 100, y: 110}]}]}});"
            "d.saveAs(" + quoted(svg) + ");"
            "velmor.setResult({layers: summary(d.layers, {})});");
    // The reopened gradients' colours at the positions of the stops they were made from.
    const QJsonObject reopened = open_summary(
        connector, 2, svg,
        "function at(p, positions) { if (typeof p != 'object') return [];"
        " var stops = p.stops.map(function (s) { var w = s.split(' ');"
        " return {t: Number(w[0]), c: [1, 3, 5].map(function (i) { return parseInt(w[1].substr(i, 2), 16); })}; });"
        " return positions.map(function (t) { var k = 1; while (k < stops.length - 1 && stops[k].t < t) ++k;"
        " var a = stops[k - 1], b = stops[k], f = b.t > a.t ? Math.min(Math.max((t - a.t) / (b.t - a.t), 0), 1) : 0;"
        " return '#' + a.c.map(function (v, i) { var x = Math.round(v + (b.c[i] - v) * f).toString(16);"
        " return x.length < 2 ? '0' + x : x; }).join(''); }); }"
        "s.Sky.fillAt = at(s.Sky.fill, [0, 0.4, 1]); s.Sun.fillAt = at(s.Sun.fill, [0, 1]);"
        "s.Frame.strokeAt = at(s.Frame.stroke, [0, 1]);");
    // Both summaries come from the same script, so rounding and key names agree and the entries
    // can be compared directly.
    const QJsonObject before = written.value("layers").toObject();
    const QJsonObject after = reopened.value("layers").toObject();
    for (const char* name : {"Sky", "Sun", "Frame", "Cut", "Window"}) {
        const QJsonObject a = before.value(name).toObject();
        const QJsonObject b = after.value(name).toObject();
        // Stops the test when a layer is missing, since the comparisons below would only repeat
        // that failure.
        ASSERT_FALSE(b.isEmpty()) << name << show(after);
        EXPECT_EQ(b.value("vectorMask"), a.value("vectorMask")) << name;
        for (const char* paint : {"fill", "stroke"}) {
            const QJsonValue was = a.value(paint);
            const QJsonValue is = b.value(paint);
            // Solid colours, "none" and absent paints must come back exactly. A layer that had no
            // stroke or fill entry must not gain one.
            if (!was.isObject()) {
                EXPECT_EQ(is, was) << name << " " << paint;
                continue;
            }
            const QJsonObject g = was.toObject();
            const QJsonObject h = is.toObject();
            EXPECT_EQ(h.value("type"), g.value("type")) << name << " " << paint << show(h);
            // The file holds the gradient sampled along its length; it passes
            // through the colours of the stops it was made from.
            const QJsonArray stops = g.value("stops").toArray();
            // The reopened colours that `at` interpolated at the original stop positions. It takes
            // the first pair of stops whose end reaches the position and mixes them linearly:
            // between red 64 at 0.3 and red 0 at 0.5, position 0.4 gives a factor of 0.5 and red
            // 32. Positions outside the stops take the nearest stop's colour.
            const QJsonArray colours = b.value(QString(paint) + "At").toArray();
            // The position lists in the script are written by hand and must match the stops of the
            // shapes above. A paint that did not come back as a gradient gives an empty list and
            // stops here, before the loop indexes it.
            ASSERT_EQ(colours.size(), stops.size()) << name << " " << paint << show(b);
            for (qsizetype i = 0; i < stops.size(); ++i) {
                // A stop reads like "0.4 #00ff00"; the part after the space is the colour.
                const QColor want(stops[i].toString().section(' ', 1));
                const QColor got(colours[i].toString());
                // The limit is on the sum over the channels: #00ff00 coming back as #03fc02 is off
                // by 3 + 3 + 2 = 8 and passes, while 4 + 4 + 2 = 10 fails.
                EXPECT_LE(std::abs(want.red() - got.red()) + std::abs(want.green() - got.green()) +
                              std::abs(want.blue() - got.blue()),
                          9)
                    << name << " " << paint << " " << stops[i].toString().toStdString() << " came back "
                    << colours[i].toString().toStdString();
            }
            // Half a degree is allowed for the way through the file. Scale and offsets are not
            // compared here.
            EXPECT_NEAR(h.value("angle").toDouble(), g.value("angle").toDouble(), 0.5) << name << " " << paint;
        }
    }
    // Opening what was just saved must not report any approximation.
    EXPECT_TRUE(reopened.value("notes").toArray().isEmpty()) << show(reopened);
}

}  // namespace
