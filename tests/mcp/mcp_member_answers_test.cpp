// What an agent's scripts are answered through velmor-mcp: refusals that name
// the member, the argument and what it takes; pixel edits kept off text and
// shape layers, whose next edit would draw their pixels again; flat colours
// kept apart by the tracer; deep layers that getPixels refuses; opacity read
// back as written; point text standing on its alignment; font families named as
// listFonts names them.

#include "support/qt_print.h"

#include "mcp/connector_process.h"
#include "mcp/script_agent.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace {

using Agent = velmor::test::ScriptAgent;
using velmor::test::structured;

// GoogleTest builds a new fixture for each TEST_F, so a test starts with its own agent and sees no
// documents from another test. Scripts within one test do share the application's state: a
// document made by the first is what app.activeDocument finds in the next.
struct MemberAnswers : ::testing::Test {
    Agent agent;

    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a connector
        // that did not start is reported once, here, and not as a row of failed scripts.
        ASSERT_TRUE(agent.connector.started());
        // MCP puts the initialize exchange before tool calls; doing it here lets the test bodies
        // go straight to their scripts.
        agent.connector.initialize();
    }
};

// A 40 x 30 document whose layer 'p' (d.layers[1], l) is red.
constexpr const char* kPixelLayer =
    "var d = app.newDocument(40, 30, {name: 'answers'}); var l = d.addLayer('p'); l.fill('#ff0000');";

// Runs a table of bad calls against one shared document, a script for each, and compares the whole
// error text. A snapshot taken before the first call and compared after the last shows whether a
// refusal came too late, after something had already been changed.
TEST_F(MemberAnswers, RefusalsNameTheMemberTheArgumentAndWhatItTakes) {
    struct Case {
        // Pasted into a script as one statement with d and l in scope. It is read as Latin-1, so
        // keep it to ASCII.
        const char* call;
        // The thrown text alone; the loop puts "error: " in front of it.
        const char* message;
    };
    // Messages are matched to the last character, option lists and their order included. Adding an
    // option to traceToShapes, simplifyPath or addTextLayer, a geometry type to addShape or a
    // parameter to the median filter therefore means changing the entry here as well.
    const Case cases[] = {
        {"l.fillRect('a', 0, 10, 10, '#00ff00')", "fillRect: x must be a number of document pixels, not \"a\"."},
        {"l.fillRect(0, 0, 10, 10)",
         "fillRect: color must be a colour text such as \"#ff8000\" or \"orange\", not undefined."},
        {"l.fillRect(0, 0, 10, 10, 5)",
         "fillRect: color must be a colour text such as \"#ff8000\" or \"orange\", not 5."},
        {"l.fillRect(0, 0, 10, 10, 'bluish')", "Invalid color: bluish (use \"#rrggbb\" or a named color)"},
        {"l.fill()", "fill: color must be a colour text such as \"#ff8000\" or \"orange\", not undefined."},
        {"l.moveTo(3)", "moveTo: y must be a number of document pixels, not undefined."},
        {"l.moveTo({}, 3)", "moveTo: x must be a number of document pixels, not an object."},
        {"l.x = NaN", "x must be a number of document pixels, not NaN."},
        {"d.crop('a', 0, 3, 3)", "crop: x must be a number of document pixels."},
        {"d.selection.selectRect(0, 0, Infinity, 3)",
         "selectRect: width must be a number of document pixels, not Infinity."},
        {"l.removeSmartFilter('x')", "removeSmartFilter: index must be a Smart Filter's index from 0, not \"x\"."},
        {"l.moveSmartFilter(0)", "moveSmartFilter: to must be a Smart Filter's index from 0, not undefined."},
        {"l.setSmartFilter(1.5, {})", "setSmartFilter: index must be a Smart Filter's index from 0, not 1.5."},
        {"l.traceToShapes({colours: 4})",
         "traceToShapes: unknown option colours; it takes \"mode\", \"method\", \"colors\", \"threshold\", \"paths\", "
         "\"corners\", \"noise\", \"smoothing\", \"mergeColors\", \"maxAnchors\", \"ignoreWhite\", "
         "\"paletteFromLayer\" or \"snapCurvesToLines\"."},
        {"l.traceToShapes({colors: 'many'})", "traceToShapes: colors must be a whole number, not \"many\"."},
        {"l.simplifyPath({tol: 2})",
         "simplifyPath: unknown option tol; it takes \"tolerance\", \"cornerAngle\" or \"snapCurvesToLines\"."},
        {"d.addShape('h', {type: 'hexagon'})",
         "Invalid vector option or target: geometry.type. geometry.type takes \"rectangle\", \"roundedRectangle\", "
         "\"ellipse\", \"polygon\", \"line\", \"custom\" or \"path\"."},
        {"d.addTextLayer('x', {sise: 3})",
         "addTextLayer: unknown option sise; it takes \"font\", \"size\", \"bold\", \"italic\", \"color\", \"x\", "
         "\"y\", \"orientation\", \"direction\", \"box\", \"area\", \"path\", \"pathRange\", \"align\" or "
         "\"paragraph\"."},
        {"d.addTextLayer('x', {size: 'big'})", "addTextLayer: size must be a number of document pixels, not \"big\"."},
        {"d.addTextLayer('x', {align: 3})", "addTextLayer: align must be a paragraph alignment name, not 3."},
        {"l.applyFilter('velmor.filters.gaussian_blur', {radius: NaN})",
         "Filter velmor.filters.gaussian_blur rejected those parameters: radius cannot be NaN; it takes a number "
         "from 0.1 to 1000."},
        {"l.applyFilter('velmor.filters.add_noise', {distribution: 'normal'})",
         "Filter velmor.filters.add_noise rejected those parameters: distribution cannot be \"normal\"; it takes "
         "\"uniform\" or \"gaussian\"."},
        {"l.applyFilter('velmor.filters.median', {size: 3})",
         "Filter velmor.filters.median has no parameter named size; it takes \"radius\"."},
    };
    // Fatal because the snapshot and all the cases read layer 'p' of this document. The document
    // stays open between scripts, so it is made only once.
    ASSERT_EQ(agent.script(QString::fromLatin1(kPixelLayer) + "velmor.setResult('made');"), "made");
    // The snapshot is the layer's bytes, the layer count and the document width. The count would
    // show an addShape or addTextLayer that made its layer before refusing, and the width a crop
    // that went ahead.
    const QString before = agent.script(
        "var d = app.activeDocument; velmor.setResult(Array.from(new Uint8Array(d.layers[1].getPixels().data))"
        ".join(',') + '|' + d.layers.length + '|' + d.width);");
    for (const Case& c : cases) {
        // A call that does not throw runs on to setResult('no error'), which matches no expected
        // text, so a missing refusal fails the case. EXPECT lets the remaining cases run after a
        // mismatch, and the call is printed to tell them apart.
        EXPECT_EQ(agent.script(QStringLiteral("var d = app.activeDocument; var l = d.layers[1]; %1;"
                                              "velmor.setResult('no error');")
                                   .arg(QLatin1String(c.call))),
                  QStringLiteral("error: ") + QString::fromUtf8(c.message))
            << c.call;
    }
    // Every refusal came before any change.
    EXPECT_EQ(agent.script("var d = app.activeDocument; velmor.setResult(Array.from(new Uint8Array("
                           "d.layers[1].getPixels().data)).join(',') + '|' + d.layers.length + '|' + d.width);"),
              before);
}

// Three kinds of pixel edit on a Smart Object are refused with three different texts. The script
// catches each error itself and collects the messages, so a single run reports them all in call
// order, with "done" standing in for a call that went through.
TEST_F(MemberAnswers, SmartObjectRefusalsSayWhereToRasterize) {
    // The image has to be written before addSmartObject can place it by the same name. The closing
    // "0" is the Smart Filter count: the refused invert must not leave an entry behind. In the
    // join, '\\n' reaches JavaScript as an escape; a single backslash would put a raw line break
    // inside its string literal, which is a syntax error.
    EXPECT_EQ(agent.script("var d = app.newDocument(40, 30); var px = new Uint8Array(8 * 8 * 4).fill(200);"
                           "velmor.io.writeImage('placed.png', {width: 8, height: 8, data: px.buffer});"
                           "var so = d.addSmartObject('placed.png'); var out = [];"
                           "[function () { so.applyCameraRawFilter({exposure: 1}); },"
                           " function () { so.fill('#00ff00'); },"
                           " function () { so.applyFilter('velmor.filters.invert'); }].forEach(function (f) {"
                           "  try { f(); out.push('done'); } catch (e) { out.push(e.message); } });"
                           "velmor.setResult(out.join('\\n') + '\\n' + so.smartFilters.length);"),
              "applyCameraRawFilter cannot change the pixels of a Smart Object: rasterize it first with Layer > "
              "Rasterize in the window.\n"
              "Rasterize Text, Smart Object, and Shape layers before editing their pixels\n"
              "Invert has no editable Smart Filter mapping. Rasterize the Smart Object to apply it destructively "
              "(Layer > Rasterize in the window; scripts cannot rasterize it).\n"
              "0");
}

// Hashes the pixels of a text layer and a shape layer, tries nine edits that must all be refused,
// then compares the hashes again. The last script checks the other side: the live content still
// changes through its own members, and a plain pixel layer accepts the same filter.
TEST_F(MemberAnswers, PixelEditsKeepOffTextAndShapeLayersWhoseNextEditWouldDropThem) {
    // One text serves all nine edits, and unlike the messages in the refusal table it already
    // carries the "error: " prefix.
    constexpr const char* kRefused = "error: Rasterize Text, Smart Object, and Shape layers before editing their pixels";
    // The order of creation matters: the new document's own layer is index 0, the text 1 and the
    // shape 2, which is how the later scripts pick them.
    ASSERT_EQ(agent.script("var d = app.newDocument(120, 60);"
                           "d.addTextLayer('Sea', {x: 4, y: 40, size: 24});"
                           "d.addShape('box', {type: 'rectangle', x: 60, y: 10, width: 40, height: 30},"
                           "  {fill: '#2060c0'}); velmor.setResult('made');"),
              "made");
    // The hash depends on byte order as well as on values: bytes 1, 2 give 1 * 31 + 2 = 33, while
    // 2, 1 give 63. The remainder keeps n below about 1e9, so n * 31 stays far under 2^53 and
    // JavaScript's numbers hold it exactly.
    const QString pick = "var d = app.activeDocument; var t = d.layers[1]; var s = d.layers[2];"
                         "function sum(l) { var a = new Uint8Array(l.getPixels().data), n = 0;"
                         "  for (var i = 0; i < a.length; ++i) n = (n * 31 + a[i]) % 1000000007; return n; }";
    const QString sums = agent.script(pick + "velmor.setResult(sum(t) + ',' + sum(s));");
    // The setPixels entries write back the pixels just read, so the hashes could not reveal them
    // if they were let through; for those two the refusal text is the only evidence.
    const char* const edits[] = {
        "t.applyFilter('velmor.filters.invert')",
        "s.applyFilter('velmor.filters.invert')",
        "s.applyFilter('velmor.filters.gaussian_blur', {radius: 2})",
        "s.applyCameraRawFilter({exposure: 1})",
        "t.fill('#00ff00')",
        "s.fill('#00ff00')",
        "s.fillRect(60, 10, 5, 5, '#00ff00')",
        "t.setPixels(t.getPixels())",
        "s.setPixels(s.getPixels())",
    };
    for (const char* edit : edits) {
        // arg() binds to the literal alone, before the concatenation, so the % operator inside the
        // shared prelude is never searched for place markers.
        EXPECT_EQ(agent.script(pick + QStringLiteral("%1; velmor.setResult('edited');").arg(QLatin1String(edit))),
                  QString::fromLatin1(kRefused))
            << edit;
    }
    // Equal sums show that no refused edit touched the pixels of either layer, even in part.
    EXPECT_EQ(agent.script(pick + "velmor.setResult(sum(t) + ',' + sum(s));"), sums);
    // The live content stays editable, and a pixel layer still takes the filter.
    EXPECT_EQ(agent.script(pick + "t.text = 'Bay'; s.updateShape({density: 90}); var p = d.addLayer('p');"
                                  "p.fill('#000000'); p.applyFilter('velmor.filters.invert');"
                                  "velmor.setResult(t.text + ' ' + new Uint8Array(p.getPixels().data)[0]);"),
              "Bay 255");
}

// A white logo of red, blue and black discs whose edges blend as a renderer's
// anti-aliasing does (16 samples a pixel), set as the pixels of layer 'logo'.
constexpr const char* kLogo =
    "var d = app.newDocument(160, 80); var logo = d.addLayer('logo');"
    "var discs = [[224, 32, 32, 40, 40, 25.3], [0, 0, 0, 70, 40, 25.6], [0, 0, 255, 118, 40, 18.2]];"
    "var px = new Uint8Array(160 * 80 * 4);"
    "for (var y = 0; y < 80; ++y) for (var x = 0; x < 160; ++x) {"
    "  var c = [255, 255, 255];"
    "  discs.forEach(function (k) { var n = 0;"
    "    for (var sy = 0; sy < 4; ++sy) for (var sx = 0; sx < 4; ++sx) {"
    "      var dx = x + (sx + 0.5) / 4 - k[3], dy = y + (sy + 0.5) / 4 - k[4]; if (dx * dx + dy * dy <= k[5] * k[5]) ++n; }"
    "    var f = n / 16; for (var i = 0; i < 3; ++i) c[i] = c[i] * (1 - f) + k[i] * f; });"
    "  var o = (y * 160 + x) * 4; for (var i = 0; i < 3; ++i) px[o + i] = Math.round(c[i]); px[o + 3] = 255; }"
    "logo.setPixels({x: 0, y: 0, width: 160, height: 80, data: px.buffer});";

// The discs' blended edges are the difficulty. A pixel half covered by red over white comes out as
// 240, 144, 144, a colour the logo does not really have, and it must not become a shape of its
// own. The red and black discs also overlap, so some edges mix those two directly. Shapes are
// named by their colour: 224, 32, 32 is #E02020.
TEST_F(MemberAnswers, TracingFlatColoursGivesOneShapeForEachColour) {
    // Four is exactly white, red, blue and black. Eight and sixteen leave spare places that edge
    // blends could fill, yet the answer must stay the same three shapes once white is ignored.
    for (const int colors : {4, 8, 16}) {
        // The logo script makes a new document on each pass, so an earlier trace cannot add to the
        // result. The names are sorted because the order of the shapes is not under test.
        EXPECT_EQ(agent.script(QString::fromLatin1(kLogo) +
                               QStringLiteral("var g = logo.traceToShapes({mode: 'color', colors: %1, ignoreWhite: true});"
                                              "velmor.setResult(g.children.map(function (c) { return c.name; })"
                                              ".sort().join(' '));")
                                   .arg(colors)),
                  "#000000 #0000FF #E02020")
            << colors;
    }
    // Fewer colours than the logo holds still quantise to at most that many.
    EXPECT_EQ(agent.script(QString::fromLatin1(kLogo) +
                           "var g = logo.traceToShapes({colors: 2}); velmor.setResult(g.children.length <= 2);"),
              "true");
}

// Checks the refusal at both deeper bit depths, then follows the message's own advice. The order
// in the second script matters: the composite is read while the document is still deep, and the
// layer only after the conversion back to 8 bits.
TEST_F(MemberAnswers, DeepLayersAreRefusedByGetPixelsNotCutToEightBits) {
    for (const int bits : {16, 32}) {
        // If getPixels returned data cut down to 8 bits, the script would answer "read" and fail
        // here. The layer handle l is taken before the conversion and used after it, so it has to
        // stay valid across convertBitDepth.
        EXPECT_EQ(agent.script(QString::fromLatin1(kPixelLayer) +
                               QStringLiteral("d.convertBitDepth(%1); l.getPixels(); velmor.setResult('read');").arg(bits)),
                  QStringLiteral("error: getPixels supports 8-bit RGB and RGBA layers only; this layer has %1 bits per "
                                 "channel. Read the image as 8-bit RGBA with the document's getCompositePixels(), or "
                                 "convert the document with convertBitDepth(8) first.")
                      .arg(bits));
        // The two ways the message names read the pixels at 8 bits.
        EXPECT_EQ(agent.script(QString::fromLatin1(kPixelLayer) +
                               QStringLiteral("d.convertBitDepth(%1); var c = new Uint8Array(d.getCompositePixels().data);"
                                              "d.convertBitDepth(8); var p = new Uint8Array(l.getPixels().data);"
                                              "velmor.setResult([c[0], c[1], c[2], c[3], p[0], p[1], p[2], p[3]].join(','));")
                                   .arg(bits)),
                  "255,0,0,255,255,0,0,255")
            << bits;
    }
}

// The values are chosen to expose rounding to a byte: 92% of 255 is 234.6, and 235 reads back as
// about 92.16; 33.3% becomes 85 and reads back as about 33.33. An opacity of 150 is brought down
// to 100.
TEST_F(MemberAnswers, OpacityReadsBackAsWrittenInScriptsAndInTheState) {
    EXPECT_EQ(agent.script(QString::fromLatin1(kPixelLayer) +
                           "l.opacity = 92; var a = l.opacity; d.addLayer('q').opacity = 33.3;"
                           "d.addLayer('r').opacity = 150;"
                           "velmor.setResult(a + ' ' + d.layers[2].opacity + ' ' + d.layers[3].opacity);"),
              "92 33.3 100");
    // Advances the agent's own counter, so requests that draw on it later do not repeat this id;
    // MCP wants request ids to be unique within a session.
    const QJsonObject state = agent.connector.tool(agent.next_id++, "get_state");
    const QJsonArray documents = structured(state).value("documents").toArray();
    ASSERT_FALSE(documents.isEmpty()) << velmor::test::show(state);
    const QJsonArray layers = documents.last().toObject().value("layers").toArray();
    // The document's own layer, then p, q and r. Checked before the indexed reads, because a
    // missing entry would otherwise read as an opacity of 0 and hide the real cause.
    ASSERT_EQ(layers.size(), 4) << velmor::test::show(state);
    EXPECT_EQ(layers[1].toObject().value("opacity").toDouble(), 92.0);
    // An exact comparison on purpose: 33.3 must come through the JSON as the same double, with no
    // rounding on the way.
    EXPECT_EQ(layers[2].toObject().value("opacity").toDouble(), 33.3);
}

// The ink helper returns the first inked column and the one after the last, in document
// coordinates, so gaps on both sides are measured edge to edge. If left text at 100 has ink from
// 108, its gap is 8, and right text at 760 should have ink ending at 752. Centred ink from 410 to
// 490 has its middle at 450, a gap of 0.
TEST_F(MemberAnswers, PointTextStandsOnItsAlignmentAsLeftTextDoes) {
    // "HH" is symmetric: its side bearings are equal, so the gap between the
    // anchor and the ink must be the same on the side the text is aligned to.
    const QString answer = agent.script(
        "var d = app.newDocument(900, 300);"
        "function ink(l) { var p = l.getPixels(), a = new Uint8Array(p.data), lo = 1e9, hi = -1;"
        "  for (var y = 0; y < p.height; ++y) for (var x = 0; x < p.width; ++x)"
        "    if (a[(y * p.width + x) * 4 + 3] > 0) { lo = Math.min(lo, x); hi = Math.max(hi, x); }"
        "  return [p.x + lo, p.x + hi + 1]; }"
        "var left = ink(d.addTextLayer('HH', {x: 100, y: 100, size: 100, align: 'left'}));"
        "var right = ink(d.addTextLayer('HH', {x: 760, y: 200, size: 100, align: 'right'}));"
        "var centre = ink(d.addTextLayer('HH', {x: 450, y: 290, size: 100, align: 'center'}));"
        "velmor.setResult([left[0] - 100, 760 - right[1], (centre[0] + centre[1]) / 2 - 450].join(','));");
    const QStringList gaps = answer.split(',');
    // Fatal because the checks below index three parts; an error text without commas would split
    // into just one.
    ASSERT_EQ(gaps.size(), 3) << answer.toStdString();
    // Guards the next check: text placed by the edge of its ink would give a gap of 0 on both
    // sides and still compare as equal.
    EXPECT_GT(gaps[0].toDouble(), 4.0) << "the left side bearing of H at 100 px";
    // Ink is found in whole pixels and counts even faint anti-aliased columns, so the two gaps may
    // differ by up to a pixel.
    EXPECT_NEAR(gaps[1].toDouble(), gaps[0].toDouble(), 1.0) << answer.toStdString();
    EXPECT_NEAR(gaps[2].toDouble(), 0.0, 1.0) << answer.toStdString();
}

// A copy of a font file whose OS/2 vendor reads `vendor`: the same family
// from another foundry. Empty when the file cannot be read.
QByteArray font_from_vendor(const QString& path, const QByteArray& vendor) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.readAll();
    // Font files store numbers with the high byte first: 0x01 0x02 reads as 258. The casts to
    // quint8 matter because char may be signed, and a byte of 0x80 or more would otherwise spread
    // its sign bit over the result.
    const auto u16 = [&](qsizetype at) {
        return (static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]);
    };
    // The high half is widened to unsigned before the shift, so an offset with its top bit set
    // does not overflow an int.
    const auto u32 = [&](qsizetype at) { return (static_cast<quint32>(u16(at)) << 16) | u16(at + 2); };
    for (int table = 0; table < u16(4); ++table) {
        // The table directory follows a 12-byte header, 16 bytes to a record, so the record of
        // table 2 starts at byte 44. The tag comes first in it and the table's offset 8 bytes in.
        const qsizetype record = 12 + 16 * table;
        if (bytes.mid(record, 4) == "OS/2") {
            // The vendor sits 58 bytes into the OS/2 table. It must be exactly four bytes long:
            // replacing four with another number would shift all the data behind it and leave the
            // directory's offsets pointing at the wrong places.
            bytes.replace(static_cast<qsizetype>(u32(record + 8)) + 58, 4, vendor);
            return bytes;
        }
    }
    // A font without an OS/2 table also gives an empty result, so a caller needs just one check.
    return {};
}

// Does not use the fixture, whose connector is already running when a test body begins; here the
// second font has to be in place before the connector starts.
TEST(MemberAnswersFonts, ResolvedFontsAreNamedAsListFontsNamesThem) {
    // One family from two foundries, which Qt tells apart with a suffix such
    // as "Liberation Sans [1ASC]" that the font lists drop.
    velmor::test::ConnectorHome home;
    const QString store = home.path() + "/data/Tolvane/Velmor/user-fonts";
    ASSERT_TRUE(QDir().mkpath(store));
    // Only the vendor bytes change, so the copy keeps the family name of the installed font and
    // the two share it. The test needs that system font at this path.
    const QByteArray copy =
        font_from_vendor(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"), "VLMR");
    // Stops here when the system font is absent or could not be patched, before an empty file
    // could be stored as a font.
    ASSERT_FALSE(copy.isEmpty());
    QFile file(store + "/Foundry.ttf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(copy);
    // Closing flushes the buffered bytes to disk. Left to the destructor, that would happen only
    // at the end of the test, after the connector had started.
    file.close();
    velmor::test::Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Takes the family of the first font the text resolved to and looks for an entry in listFonts
    // with exactly that name.
    const QJsonValue answer = velmor::test::script_result(
        connector, 1,
        "var d = app.newDocument(200, 80);"
        "var t = d.addTextLayer('Hello', {x: 4, y: 40, size: 30, font: 'Liberation Sans'});"
        "var f = t.resolvedTextFonts()[0].family;"
        "var listed = app.listFonts().some(function (e) { return e.family === f; });"
        "velmor.setResult(f + ' ' + listed);");
    // A family name that kept its foundry suffix would fail on the name itself, and "false" would
    // mean that listFonts uses another name for it.
    EXPECT_EQ(answer.toString().toStdString(), "Liberation Sans true");
}

}  // namespace
