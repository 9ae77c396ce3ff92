// An agent opens files whose text other programs set: an SVG file's text,
// anchored at its start, middle and end, opens as text layers drawn where
// rsvg-convert draws it, the same file added as layers draws it alike, and
// GIMP's file opens with its text layer as text and its painted-over one as
// GIMP drew it, asking nothing.

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <fstream>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Decodes the first content item of the tool's reply, a base64 PNG, into an RGBA image so that
// both sides of a comparison go through the same pixel format. The type check doesn't stop the
// test: if the data can't be decoded the result is a null image, which callers catch by asserting
// its size against the reference before they compare ink.
QImage preview_of(Connector& connector, int id, const QJsonValue& document) {
    const QJsonObject reply = connector.tool(id, "get_preview", {{"documentId", document}});
    const QJsonObject image = reply.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(reply);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// The dark ink between rows `top` and `bottom` (exclusive).
QRect dark_ink(const QImage& image, int top, int bottom) {
    // Starts as a null rectangle, which a union ignores, so the first dark pixel sets the bounds
    // by itself. If no pixel is dark the result stays empty.
    QRect ink;
    // The lower bound is clipped to the image, since reading a pixel outside it is invalid.
    for (int y = top; y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Alpha is tested as well because a fully transparent pixel can carry black colour
            // values and would otherwise count as ink. The grey limit leaves out faint antialiased
            // edges, which differ between renderers.
            if (qAlpha(pixel) > 128 && qGray(pixel) < 100) {
                // The bounds are inclusive: dark pixels at (3, 5) and (7, 6) give left 3, right 7,
                // top 5 and bottom 6.
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// Runs a script through the connector and returns the object it handed to velmor.setResult. A
// script error is reported with the whole reply but doesn't end the test. A missing result becomes
// an empty object, so the callers' own checks on its values then fail.
QJsonObject run(Connector& connector, int id, const std::string& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", QString::fromStdString(code)}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

TEST(McpImportedText, SvgTextOpensAsTextLayersWhereRsvgDrawsIt) {
    velmor::test::ScratchFolder folder("velmor-mcp-svg-text");
    const std::filesystem::path svg = folder / "anchors.svg";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before rsvg-convert reads it. The white rectangle gives the dark text an opaque background.
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='320' height='240'>"
                          "<rect width='320' height='240' fill='#ffffff'/>"
                          "<text x='20' y='60' font-family='Liberation Sans' font-size='36'>Start</text>"
                          "<text x='160' y='130' font-family='Liberation Sans' font-size='36' "
                          "text-anchor='middle'>Middle</text>"
                          "<text x='300' y='200' font-family='Liberation Serif' font-size='30' "
                          "text-anchor='end'>The end</text></svg>";
    const std::filesystem::path png = folder / "anchors.png";
    ASSERT_EQ(velmor::test::run_command("/usr/bin/rsvg-convert -o " + velmor::test::shell_quoted(png) + " " +
                                        velmor::test::shell_quoted(svg))
                  .status,
              0);
    const QImage rsvg = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(rsvg.isNull());

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Only text layers are kept, so a layer made from the background rectangle doesn't affect the
    // count or the indexes below.
    const QJsonObject opened =
        run(connector, 2,
            "var d = app.open('" + svg.string() +
                "'); velmor.setResult({id: d.id, texts: d.layers.filter(function (l) { return l.isText; })"
                ".map(function (l) { return l.text; })});");
    const QJsonArray texts = opened.value("texts").toArray();
    // Fatal, because the next lines index three entries.
    ASSERT_EQ(texts.size(), 3) << show(opened);
    EXPECT_EQ(texts[0].toString(), "Start");
    EXPECT_EQ(texts[1].toString(), "Middle");
    EXPECT_EQ(texts[2].toString(), "The end");

    const QImage preview = preview_of(connector, 3, opened.value("id"));
    ASSERT_EQ(preview.size(), rsvg.size());
    // One band for each line of text, around the baselines at 60, 130 and 200. Measured together,
    // a shifted middle line could hide inside the bounds set by the other two.
    const int bands[][2] = {{0, 80}, {80, 150}, {150, 240}};
    for (const auto& band : bands) {
        SCOPED_TRACE(band[0]);
        const QRect want = dark_ink(rsvg, band[0], band[1]);
        const QRect got = dark_ink(preview, band[0], band[1]);
        // Two empty rectangles have equal edges, so without these checks text missing from both
        // images would pass.
        ASSERT_FALSE(want.isEmpty());
        ASSERT_FALSE(got.isEmpty());
        // A few pixels allow for differences in rasterizing, while a wrong anchor moves a line by
        // at least half its width.
        EXPECT_NEAR(got.left(), want.left(), 3);
        EXPECT_NEAR(got.right(), want.right(), 3);
        EXPECT_NEAR(got.top(), want.top(), 2);
        EXPECT_NEAR(got.bottom(), want.bottom(), 2);
    }
}

TEST(McpImportedText, SvgTextAddedAsLayersIsDrawnToo) {
    velmor::test::ScratchFolder folder("velmor-mcp-svg-text-layers");
    const std::filesystem::path svg = folder / "label.svg";
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                          "<text x='100' y='60' font-family='Liberation Sans' font-size='30' "
                          "text-anchor='middle'>HEH</text></svg>";
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The new document has the SVG's size, so positions compare directly. The script scans the
    // alpha byte of each layer pixel, then adds the layer's offset to get document coordinates.
    // Adding 1 turns the last inclusive pixel into an edge: columns 10 to 19 span 10 to 20,
    // centred on 15. With no ink, x0 stays at 1e9 and the centre check fails.
    const QJsonObject added =
        run(connector, 2,
            "var d = app.newDocument(200, 100); var t = d.importFilesAsLayers('" + svg.string() + "')[0];"
                "var p = t.getPixels(), a = new Uint8Array(p.data), x0 = 1e9, x1 = -1, y1 = -1;"
                "for (var y = 0; y < p.height; ++y) for (var x = 0; x < p.width; ++x)"
                "  if (a[(y * p.width + x) * 4 + 3] > 128) { x0 = Math.min(x0, x); x1 = Math.max(x1, x);"
                "    y1 = Math.max(y1, y); }"
                "velmor.setResult({name: t.name, isText: t.isText, text: t.text, centre: p.x + (x0 + x1 + 1) / 2, bottom: p.y + y1 + 1});");
    // One layer arrives as that layer, named after the file.
    EXPECT_EQ(added.value("name").toString(), "label") << show(added);
    EXPECT_TRUE(added.value("isText").toBool()) << show(added);
    EXPECT_EQ(added.value("text").toString(), "HEH") << show(added);
    // HEH reads the same both ways, so its ink should centre on the anchor at x 100.
    EXPECT_NEAR(added.value("centre").toDouble(), 100, 3) << show(added);
    // These letters have no descenders, so their ink ends at the baseline, y 60.
    EXPECT_NEAR(added.value("bottom").toDouble(), 60, 1) << show(added);
}

TEST(McpImportedText, GimpTextOpensAsTextAndPaintedTextAsGimpDrewIt) {
    const std::string xcf = std::string(VELMOR_TEST_DATA_DIR) + "/xcf/text.xcf";
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Joining name and kind in one string lets a single comparison check both.
    const QJsonObject opened = run(connector, 2,
                                   "var d = app.open('" + xcf +
                                       "'); velmor.setResult({id: d.id, layers: d.layers.map(function (l) {"
                                       " return l.name + ':' + (l.isText ? 'text' : 'pixels'); }),"
                                       " notes: d.importNotes});");
    const QJsonArray layers = opened.value("layers").toArray();
    // The first entry counts towards the three, but its name and kind aren't checked.
    ASSERT_EQ(layers.size(), 3) << show(opened);
    EXPECT_EQ(layers[1].toString(), "Hello GIMP:text");
    EXPECT_EQ(layers[2].toString(), "Painted:pixels");
    // The note is matched as a whole sentence, so rewording it in the importer means changing it
    // here too.
    EXPECT_TRUE(opened.value("notes").toArray().contains(QStringLiteral(
        "Some text layers were painted on in GIMP after their text was set, so they opened as pixel layers.")))
        << show(opened);
    const QImage gimp =
        QImage(QString::fromStdString(xcf + ".png")).convertToFormat(QImage::Format_RGBA8888);
    const QImage preview = preview_of(connector, 3, opened.value("id"));
    ASSERT_EQ(preview.size(), gimp.size());
    // GIMP's own flattening: the ink of both lines where GIMP put it.
    const QRect want = dark_ink(gimp, 0, gimp.height());
    // One band covers the full height here, so only the outer bounds of all the ink are compared,
    // not each line by itself.
    const QRect got = dark_ink(preview, 0, preview.height());
    EXPECT_NEAR(got.left(), want.left(), 2);
    EXPECT_NEAR(got.right(), want.right(), 2);
    EXPECT_NEAR(got.top(), want.top(), 2);
    EXPECT_NEAR(got.bottom(), want.bottom(), 2);
}

}  // namespace
