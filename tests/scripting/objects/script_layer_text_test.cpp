/*
 * Runs script snippets against one fixed document and compares what a layer's text properties and
 * methods return, refuse or report with exact strings. text_document() writes raw metadata keys
 * onto its layers, so the readers are tested on stored text that no script has written.
 * TextLayerScripts opens a new copy of that document for each test, and its script() and json()
 * carry a snippet to run() and bring the answer back. The snippets address layers by the digits of
 * the id constants. The font report test works without a snippet: it calls the host directly and
 * collects the messages through a signal.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/vector/vector_path.h"
#include "scripting/objects/script_objects_fixture.h"
#include "ui/fonts/text_font_substitutes.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using Metadata = std::map<std::string, std::string>;

// The snippets spell these ids out as strings, such as doc.getLayer('3') for kRich, so a number
// changed here has to change in them too.
constexpr std::uint64_t kPixels = 1;
constexpr std::uint64_t kPlain = 2;
constexpr std::uint64_t kRich = 3;
constexpr std::uint64_t kSkipped = 4;
constexpr std::uint64_t kMissing = 5;
constexpr std::uint64_t kOnPath = 6;
constexpr std::uint64_t kProtected = 7;
constexpr std::uint64_t kLocked = 8;

// Makes a text layer through its metadata alone. The pixels from filled_layer have nothing to do
// with the text, so what a test reads about the text comes from the keys the caller lists.
Layer text_layer(std::uint64_t id, Metadata metadata) {
    Layer layer = filled_layer(id, "text", Rect{0, 0, 20, 10}, PixelFormat::rgba8(), 0);
    // Replaces the whole map rather than merging into it, which leaves exactly the caller's keys
    // on the layer.
    layer.metadata() = std::move(metadata);
    return layer;
}

// Serializes a single subpath into the string form that the "velmor.text.path" key holds. The
// points are in the text's own coordinates; a layer's transform key moves them into the document.
std::string path_text(std::vector<std::pair<double, double>> points, bool closed) {
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = closed;
    for (const auto& [x, y] : points) {
        PathAnchor anchor;
        // Both handles lie on the anchor itself, so the segments between anchors are straight and
        // the expected positions can be worked out by hand.
        anchor.x = anchor.in_x = anchor.out_x = x;
        anchor.y = anchor.in_y = anchor.out_y = y;
        subpath.anchors.push_back(anchor);
    }
    path.subpaths.push_back(std::move(subpath));
    return serialize_vector_path(path);
}

// Each text layer stands for one situation: defaults, full records, unusable records, an absent
// font, a path, protection and a lock. The expected strings in the tests depend on these exact
// values.
Document text_document() {
    Document document(60, 40, PixelFormat::rgba8());
    document.add_layer(filled_layer(kPixels, "Pixels", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 0));
    document.add_layer(text_layer(kPlain, {{"velmor.text", "Hello"}}));
    // Mixed spellings are deliberate input here: "Box" and "CENTER" must be read despite their
    // capitals. A run record starts with start, length, size, bold, italic, color and a
    // percent-encoded font. The second record starts at 6 and claims 99 characters of an
    // 11-character text, so it has to be cut to the 5 that are left, "world".
    document.add_layer(text_layer(
        kRich, {{"velmor.text", "Hello world"},
                {"velmor.text.font", "Liberation Sans"},
                {"velmor.text.orientation", "vertical"},
                {"velmor.text.flow", "Box"},
                {"velmor.text.box_width", "120"},
                {"velmor.text.box_height", "48"},
                // The first record of ten fields decides the direction, not the later "rtl".
                {"velmor.text.paragraph_runs",
                 "v4\n0\t11\tCENTER\t4\t5\tx\t7\t8\t1.2\tltr\n0\t11\tright\t0\t0\t0\t0\t0\t1.2\trtl"},
                {"velmor.text.runs",
                 "v9\n0\t5\t24.5\t1\t0\t#ff0000\tLiberation%20Sans\t\t\t\t\t\tBold\t\t\t\tallcaps,underline\n"
                 "6\t99\t12\t0\t1\t#00ff00\tDejaVu%20Serif"}}));
    // None of the three run records is usable, so the layer-wide font, size, bold, italic and
    // color keys have to answer instead. "TRUE" in capitals reads as false while "true" reads as
    // true, and a box width of 0 means no text box even though the flow is "box".
    document.add_layer(text_layer(kSkipped, {{"velmor.text", "Abc"},
                                             {"velmor.text.font", "DejaVu Sans"},
                                             {"velmor.text.size", "30.5"},
                                             {"velmor.text.bold", "true"},
                                             {"velmor.text.italic", "TRUE"},
                                             {"velmor.text.color", "#123456"},
                                             {"velmor.text.flow", "box"},
                                             {"velmor.text.box_width", "0"},
                                             {"velmor.text.box_height", "40"},
                                             {"velmor.text.paragraph_runs", "v1\n0\t3\tjustifyall\t1\t2\t3\t4"},
                                             {"velmor.text.runs",
                                              "v1\n3\t1\t20\t0\t0\t#000\tX\n0\t0\t20\t0\t0\t#000\tX\n"
                                              "0\t2\t20\t0\t0\t#000"}}));
    // The family must be absent from the machine that runs the tests;
    // ResolvedFontsNameTheFamilyThatDraws checks this before it relies on it.
    document.add_layer(text_layer(kMissing, {{"velmor.text", "Hi"}, {"velmor.text.font", "No Such Family Q"}}));
    // An open three-anchor path in the text's own coordinates, placed at (10, 20).
    document.add_layer(text_layer(kOnPath, {{"velmor.text", "On a path"},
                                            {"velmor.text.path", path_text({{0, 0}, {100, 30}, {200, 0}}, false)},
                                            {"velmor.text.transform", "1 0 0 1 10 20"}}));
    // Carries a path just as layer 6 does, so when the path calls refuse layer 7 the cause is the
    // protection and not a lacking path.
    document.add_layer(text_layer(kProtected, {{"velmor.text", "Kept"},
                                               {"velmor.text.path", path_text({{0, 0}, {50, 0}}, false)},
                                               {"velmor.text.geometry_protected", ""}}));
    // The lock has to be set before the move below, because afterwards the document owns the layer
    // and this variable no longer holds it.
    Layer locked = text_layer(kLocked, {{"velmor.text", "Locked"}});
    set_layer_locks_image_pixels(locked, true);
    document.add_layer(std::move(locked));
    return document;
}

struct TextLayerScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    // The base class is fully constructed by now, so the document can be added here and each test
    // body starts with a valid id and an empty undo history.
    TextLayerScripts() { id = add_document(text_document()); }
    QJsonValue script(const QString& body) { return run(id, body); }
    // Wraps the body in a function of its own, so it can use var and return freely, and compares
    // the result as text. Key order and number format therefore count as well. JSON.stringify
    // writes NaN, and undefined inside an array, as null, so a null in an expected string does not
    // tell these apart.
    QString json(const QString& body) {
        return script(QStringLiteral("return JSON.stringify((function () { %1 })());").arg(body)).toString();
    }
};

TEST_F(TextLayerScripts, SimpleQueriesReadTheStoredText) {
    // The pixel layer answers with empty strings and null instead of throwing. Layer 2 stores
    // nothing but its text and so shows the defaults: horizontal, auto and left, with an empty
    // font name.
    EXPECT_EQ(json("var out = []; ['1', '2', '3', '4'].forEach(function (id) { var l = doc.getLayer(id);"
                   " out.push([l.isText, l.text, l.textOrientation, l.textDirection, l.textFont, l.textAlign,"
                   " l.textBox]); }); return out;"),
              QStringLiteral("[[false,\"\",\"\",\"\",\"\",\"\",null],"
                             "[true,\"Hello\",\"horizontal\",\"auto\",\"\",\"left\",null],"
                             "[true,\"Hello world\",\"vertical\",\"ltr\",\"Liberation Sans\",\"center\","
                             "{\"width\":120,\"height\":48}],"
                             "[true,\"Abc\",\"horizontal\",\"auto\",\"DejaVu Sans\",\"justifyAll\",null]]"));
    // On layer 3 the fields 4, 5, x, 7 and 8 become the five measures in order; "x" is not a
    // number and reads as 0 without spoiling its neighbors. The record on layer 4 has four numbers
    // where layer 3 has five: its alignment still counts, as the query above shows, but all its
    // measures read as 0. A layer without text gives null rather than an object of zeros.
    EXPECT_EQ(json("return [doc.getLayer('1').textParagraph, doc.getLayer('2').textParagraph,"
                   " doc.getLayer('3').textParagraph, doc.getLayer('4').textParagraph];"),
              QStringLiteral("[null,"
                             "{\"firstLineIndent\":0,\"startIndent\":0,\"endIndent\":0,\"spaceBefore\":0,"
                             "\"spaceAfter\":0},"
                             "{\"firstLineIndent\":4,\"startIndent\":5,\"endIndent\":0,\"spaceBefore\":7,"
                             "\"spaceAfter\":8},"
                             "{\"firstLineIndent\":0,\"startIndent\":0,\"endIndent\":0,\"spaceBefore\":0,"
                             "\"spaceAfter\":0}]"));
    // A plain read does throw for goneLayer, whereas layer 1 answers the same property with an
    // empty string.
    EXPECT_EQ(script("try { return goneLayer.textFont; } catch (e) { return e.message; }").toString(),
              QStringLiteral("The layer no longer exists."));
}

TEST_F(TextLayerScripts, RunsComeFromUsableRunLinesOrTheLayerWideKeys) {
    // The space at index 5 belongs to neither record (0 to 4 and 6 to 10), so it appears in no
    // run. A record may stop after the font, as the second one does; the fields it leaves out take
    // defaults, among them ligatures, which is true unless stored otherwise.
    EXPECT_EQ(json("return doc.getLayer('3').textRuns;"),
              QStringLiteral("[{\"text\":\"Hello\",\"font\":\"Liberation Sans\",\"style\":\"Bold\",\"size\":24.5,"
                             "\"bold\":true,\"italic\":false,\"color\":\"#ff0000\",\"caps\":\"all\","
                             "\"script\":\"none\",\"underline\":true,\"strikethrough\":false,\"ordinals\":false,"
                             "\"fractions\":false,\"ligatures\":true,\"contextualAlternates\":false,"
                             "\"discretionaryLigatures\":false,\"swash\":false,\"stylisticAlternates\":false,"
                             "\"titlingAlternates\":false},"
                             "{\"text\":\"world\",\"font\":\"DejaVu Serif\",\"style\":\"\",\"size\":12,"
                             "\"bold\":false,\"italic\":true,\"color\":\"#00ff00\",\"caps\":\"none\","
                             "\"script\":\"none\",\"underline\":false,\"strikethrough\":false,\"ordinals\":false,"
                             "\"fractions\":false,\"ligatures\":true,\"contextualAlternates\":false,"
                             "\"discretionaryLigatures\":false,\"swash\":false,\"stylisticAlternates\":false,"
                             "\"titlingAlternates\":false}]"));
    // Start at the text's end, length 0 and six fields: all skipped.
    EXPECT_EQ(json("var r = doc.getLayer('4').textRuns; return [r.length, r[0].text, r[0].font, r[0].size,"
                   " r[0].bold, r[0].italic, r[0].color, r[0].ligatures];"),
              QStringLiteral("[1,\"Abc\",\"DejaVu Sans\",30.5,true,false,\"#123456\",true]"));
    // Without text the answer is an empty array and not null as for textBox, so a script can loop
    // over it unchecked.
    EXPECT_EQ(json("return doc.getLayer('1').textRuns;"), QStringLiteral("[]"));
}

TEST_F(TextLayerScripts, ResolvedFontsNameTheFamilyThatDraws) {
    // The second run stores no style name, only the italic flag, and textRuns returns its style as
    // an empty string. The resolved style is "Italic" because it describes the face that draws.
    // Both families must be installed for this to hold.
    EXPECT_EQ(json("return doc.getLayer('3').resolvedTextFonts().map(function (f) { return [f.text, f.font,"
                   " f.family, f.style]; });"),
              QStringLiteral("[[\"Hello\",\"Liberation Sans\",\"Liberation Sans\",\"Bold\"],"
                             "[\"world\",\"DejaVu Serif\",\"DejaVu Serif\",\"Italic\"]]"));
    // Which family steps in depends on the installed fonts, so the test asks for it at run time
    // instead of fixing a name.
    const QString substitute = substituted_text_family(QStringLiteral("No Such Family Q"), QStringLiteral("Hi"));
    ASSERT_FALSE(substitute.isEmpty());
    // If the family did exist, the comparison below would hold without any substitution having
    // taken place.
    ASSERT_NE(substitute, QStringLiteral("No Such Family Q"));
    EXPECT_EQ(json("var f = doc.getLayer('5').resolvedTextFonts(); return [f.length, f[0].font, f[0].family];"),
              QStringLiteral("[1,\"No Such Family Q\",\"%1\"]").arg(substitute));
    // Asking for resolved fonts is a method call and throws on a pixel layer, while the textRuns
    // property quietly returns an empty array.
    EXPECT_EQ(script("try { doc.getLayer('1').resolvedTextFonts(); return 'no error'; } catch (e) { return e.message; }")
                  .toString(),
              QStringLiteral("This layer is not a text layer."));
}

TEST_F(TextLayerScripts, ChangesCheckTheirValuesBeforeAnyUndoStep) {
    // Layer 1 is a pixel layer, 2 a plain text layer, 6 a text layer on a
    // path, 7 a protected one, 8 a locked one.
    const QString open = QStringLiteral("{subpaths: [{closed: false, anchors: [{x: 0, y: 0}, {x: 40, y: 0}]}]}");
    // Unlike the open path above, ring and two leave out the closed key. With its three anchors
    // ring encloses an area, so where it is refused, on layers 1 and 8, the message names the
    // layer and not the contour.
    const QString ring = QStringLiteral("{subpaths: [{anchors: [{x: 0, y: 0}, {x: 40, y: 0}, {x: 40, y: 30}]}]}");
    const QString two = QStringLiteral("{subpaths: [{anchors: [{x: 0, y: 0}, {x: 4, y: 0}]},"
                                       " {anchors: [{x: 9, y: 9}, {x: 14, y: 9}]}]}");
    // Has three anchors like ring but reaches x = 40000, and gets the same closedContour refusal
    // as an open path.
    const QString wide = QStringLiteral("{subpaths: [{anchors: [{x: 0, y: 0}, {x: 40000, y: 0}, {x: 0, y: 50}]}]}");
    // The placeholder takes the key of the offending option or target, such as
    // "textPath.oneContour".
    const QString vector = QStringLiteral("Invalid vector option or target: %1.");
    // Layer 6 has three anchors, so positions on its path run from 0 to 2: an end of 3 or a start
    // of -1 lies outside, while equal ends or the string '1' fail earlier as startEnd. Run numbers
    // in the messages count from 0, so ['a', 5] blames run 1. NaN counts as a non-positive size.
    struct Case {
        QString layer;
        // A single statement, run with l bound to the layer; the loop adds the semicolon and the
        // try block.
        QString attempt;
        QString message;
    } const cases[] = {
        {"1", "l.text = 'x'", "This layer is not a text layer."},
        {"1", "l.textOrientation = 'vertical'", "This layer is not a text layer."},
        {"1", "l.setTextRuns(['a'])", "This layer is not a text layer."},
        {"1", "l.rerenderText()", "This layer is not a text layer."},
        {"1", "l.textParagraph = {spaceAfter: 2}", "This layer is not a text layer."},
        {"2", "l.textOrientation = 'diagonal'", "textOrientation must be 'horizontal' or 'vertical'."},
        {"2", "l.textOrientation = 'Vertical'", "textOrientation must be 'horizontal' or 'vertical'."},
        {"2", "l.textDirection = 'up'", "textDirection must be 'auto', 'ltr' or 'rtl'."},
        {"2", "l.textAlign = 'Left'", "textAlign must be 'left', 'center', 'right', 'justify', 'justifyCenter', "
                                      "'justifyRight' or 'justifyAll'."},
        {"2", "l.textAlign = ' left'", "textAlign must be 'left', 'center', 'right', 'justify', 'justifyCenter', "
                                       "'justifyRight' or 'justifyAll'."},
        {"2", "l.textAlign = ''", "textAlign must be 'left', 'center', 'right', 'justify', 'justifyCenter', "
                                  "'justifyRight' or 'justifyAll'."},
        {"2", "l.textParagraph = [1]", "textParagraph: paragraph must be an object with firstLineIndent, startIndent, "
                                       "endIndent, spaceBefore and spaceAfter numbers (document pixels)."},
        {"2", "l.textParagraph = {startIndent: 1, spaceBefore: '3'}",
         "textParagraph: paragraph.spaceBefore must be a number (document pixels)."},
        {"2", "l.textParagraph = {firstLineIndent: Infinity}",
         "textParagraph: paragraph.firstLineIndent must be a number (document pixels)."},
        {"2", "l.setTextRuns('abc')", "setTextRuns: runs must be an array of {text, font, size, bold, italic, color} objects."},
        {"2", "l.setTextRuns([])", "setTextRuns: runs must not be empty."},
        {"2", "l.setTextRuns(['a', 5])", "setTextRuns: run 1 must be a string or an object."},
        {"2", "l.setTextRuns([['a']])", "setTextRuns: run 0 must be a string or an object."},
        {"2", "l.setTextRuns([{font: 'x'}])", "setTextRuns: run 0 needs a text string."},
        {"2", "l.setTextRuns([{text: 'a', size: 0}])", "setTextRuns: run 0 has a non-positive size."},
        {"2", "l.setTextRuns(['a', {text: 'b', size: -3}])", "setTextRuns: run 1 has a non-positive size."},
        {"2", "l.setTextRuns([{text: 'a', size: NaN}])", "setTextRuns: run 0 has a non-positive size."},
        {"2", "l.setTextRuns([{text: 'a', caps: 'ALL'}])", "setTextRuns: run 0 caps must be 'small', 'all' or 'none'."},
        {"2", "l.setTextRuns([{text: 'a', script: 1}])",
         "setTextRuns: run 0 script must be 'superscript', 'subscript' or 'none'."},
        {"2", "l.setTextRuns([{text: 'a', color: 'nocolour'}])",
         "Invalid color: nocolour (use \"#rrggbb\" or a named color)"},
        {"2", "l.textArea = " + open, vector.arg("textArea.closedContour")},
        {"2", "l.textArea = " + wide, vector.arg("textArea.closedContour")},
        {"1", "l.textArea = " + ring, vector.arg("textArea.layer")},
        {"7", "l.textArea = null", vector.arg("textArea.layer")},
        {"8", "l.textArea = " + ring, vector.arg("layer.locked")},
        {"1", "l.textPath = " + open, vector.arg("textPath.layer")},
        {"2", "l.textPath = " + two, vector.arg("textPath.oneContour")},
        {"7", "l.textPath = " + open, vector.arg("textPath.layer")},
        {"8", "l.textPath = " + open, vector.arg("layer.locked")},
        {"2", "l.textPathRange = {start: 0, end: 1}", vector.arg("textPathRange.layer")},
        {"6", "l.textPathRange = {start: 1, end: 1}", vector.arg("textPathRange.startEnd")},
        {"6", "l.textPathRange = {start: 0, end: '1'}", vector.arg("textPathRange.startEnd")},
        {"6", "l.textPathRange = {start: 0, end: 3}", vector.arg("textPathRange.outsidePath")},
        {"6", "l.textPathRange = {start: -1, end: 1}", vector.arg("textPathRange.outsidePath")},
        {"2", "l.flipTextPath()", vector.arg("flipTextPath.layer")},
        {"7", "l.flipTextPath()", vector.arg("flipTextPath.layer")},
        {"1", "goneLayer.textPath = null", vector.arg("document.id")},
    };
    for (const Case& c : cases) {
        // The two-argument form of arg() fills both places in one pass, so a percent sign inside
        // an attempt could not be taken for a placeholder. An attempt that gets through returns
        // 'no error' and shows up as a mismatch.
        EXPECT_EQ(script(QStringLiteral("var l = doc.getLayer('%1'); try { %2; return 'no error'; }"
                                        " catch (e) { return e.message; }")
                             .arg(c.layer, c.attempt))
                      .toString(),
                  c.message)
            << c.attempt.toStdString();
    }
    // One count after the loop covers all the cases, since the history was empty at the start and
    // a single stray step would remain in it.
    EXPECT_EQ(undo_steps(id), 0u);
    // Several attempts put a valid run 'a' before a bad one. The text would no longer be "Hello"
    // if runs were written as they are checked.
    EXPECT_EQ(script("return doc.getLayer('2').text;").toString(), QStringLiteral("Hello"));
}

TEST_F(TextLayerScripts, FlowGeometryReadsInDocumentCoordinates) {
    // The stored middle anchor (100, 30) is shifted by the transform's (10, 20) to (110, 50). No
    // range is stored, so it spans the whole path, from 0 to the last of three anchors at 2. An
    // open path is no text area, hence the null.
    EXPECT_EQ(json("var l = doc.getLayer('6'); var p = l.textPath.subpaths[0];"
                   " return [p.closed, p.anchors.length, p.anchors[1].x, p.anchors[1].y, l.textPathRange, l.textArea];"),
              QStringLiteral(R"([false,3,110,50,{"start":0,"end":2},null])"));
    EXPECT_EQ(json("var l = doc.getLayer('2'); return [l.textPath, l.textPathRange, l.textArea];"),
              QStringLiteral("[null,null,null]"));
}

TEST_F(TextLayerScripts, FontReportWarnsAboutFamiliesThatWereNotHonoured) {
    std::vector<std::pair<int, QString>> messages;
    // The host lives on this thread, so the lambda runs during the emit and the messages can be
    // checked as soon as report_text_fonts returns.
    QObject::connect(host, &ScriptEngineHost::message_emitted, host,
                     [&](int kind, const QString& text) { messages.emplace_back(kind, text); });
    host->report_text_fonts(QStringLiteral("addTextLayer"), id, kMissing, {QStringLiteral("No Such Family Q")});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              std::make_pair(1, QStringLiteral("addTextLayer: font not available, rendered with a fallback: "
                                               "No Such Family Q")));
    messages.clear();
    // Asked for DejaVu Sans Mono, but the runs use other families: the editor fell back.
    host->report_text_fonts(QStringLiteral("layer.setTextRuns"), id, kRich,
                            {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Mono"),
                             QStringLiteral("Not Installed Z")});
    // Three families were asked for but two are reported, because a run of layer 3 does use
    // Liberation Sans. The missing family comes first although it was asked for last: absent fonts
    // are reported before those without glyphs.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].second,
              QStringLiteral("layer.setTextRuns: font not available, rendered with a fallback: Not Installed Z"));
    EXPECT_EQ(messages[1].second, QStringLiteral("layer.setTextRuns: font has no glyphs for this text, rendered with "
                                                 "a fallback: DejaVu Sans Mono"));
    messages.clear();
    // "liberation sans" in lower case matches the run's "Liberation Sans", so family names are
    // compared without regard to case.
    host->report_text_fonts(QStringLiteral("layer.text"), id, kRich,
                            {QStringLiteral("liberation sans"), QStringLiteral("DejaVu Serif")});
    EXPECT_TRUE(messages.empty());
    // A pixel layer has no runs to compare with, so even an unknown family produces no message.
    host->report_text_fonts(QStringLiteral("layer.text"), id, kPixels, {QStringLiteral("Nope")});
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace velmor::ui
