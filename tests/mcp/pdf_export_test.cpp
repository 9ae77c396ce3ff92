// An agent writes image PDFs through velmor-mcp: the page image of a canvas,
// its artboards or its top-level groups, lossless or JPEG, gray when the
// page is neutral, with a soft mask for transparency. The files are checked by qpdf and read by poppler; the Flate
// streams are inflated here.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;

// Runs one script and hands back the whole reply. An error is recorded together with the script's
// text, but the test goes on, so callers check the written file themselves.
QJsonObject run(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply) << code.toStdString();
    return reply;
}

// Keeps the bytes unchanged, NULs included, so that offsets and lengths found in the string are
// those of the file.
std::string text_of(const std::filesystem::path& path) {
    const velmor::test::Bytes bytes = velmor::test::read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// Makes a script string literal without escaping; the path must hold no single quote or backslash.
QString quoted(const std::filesystem::path& path) { return "'" + QString::fromStdString(path.string()) + "'"; }

// The body of the stream of object `number`.
std::string stream_of(const std::string& file, int number) {
    // The leading newline keeps a search for object 3 from stopping at object 13.
    const std::size_t object = file.find("\n" + std::to_string(number) + " 0 obj\n");
    // The 8 skips "/Length " itself. stoul then reads up to the first non-digit, so the length
    // must stand in the dictionary as a plain number, not as a reference to another object.
    const std::size_t length_at = file.find("/Length ", object) + 8;
    const std::size_t length = std::stoul(file.substr(length_at));
    // The 10 is the length of ">>\nstream\n". The body is cut by its stated length rather than by
    // looking for endstream, as compressed data may hold any bytes.
    const std::size_t body = file.find(">>\nstream\n", length_at) + 10;
    return file.substr(body, length);
}

// qUncompress wants the unpacked size as four big-endian bytes before the zlib data, which a PDF
// stream lacks. For 60100 they are 00 00 EA C4. Damaged data gives an empty string, so callers
// should check the size.
std::string inflated(const std::string& data, std::size_t expected) {
    QByteArray framed;
    for (int shift = 24; shift >= 0; shift -= 8) {
        framed.append(static_cast<char>((expected >> shift) & 0xFF));
    }
    framed.append(data.data(), static_cast<qsizetype>(data.size()));
    const QByteArray out = qUncompress(framed);
    return std::string(out.begin(), out.end());
}

// qpdf exits with a nonzero status for warnings as well as errors, so a file it can merely repair
// fails too. Its messages are merged into the text for the failure report.
std::string qpdf_check(const std::filesystem::path& path) {
    const auto report = velmor::test::run_command("qpdf --check " + velmor::test::shell_quoted(path) + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
    return report.text;
}

// The exit status is not looked at: on failure the error text takes the place of the table, and
// the caller's search then finds nothing and can print it.
std::string pdfimages_list(const std::filesystem::path& path) {
    return velmor::test::run_command("pdfimages -list " + velmor::test::shell_quoted(path) + " 2>&1").text;
}

TEST(PdfExport, ARedCanvasIsOneLosslessPageOfTheDocumentedBytes) {
    const velmor::test::ScratchFolder folder("velmor-mcp-pdf-export-red");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path pdf = folder / "red.pdf";
    const QJsonObject reply =
        run(connector, 1,
            "var d = app.newDocument(200, 100); d.addLayer('Ink').fill('#ff0000');"
            "velmor.setResult(d.exportAs(" + quoted(pdf) + ", {pages: 'canvas'}));");
    const std::string file = text_of(pdf);
    ASSERT_FALSE(file.empty()) << show(reply);
    // The four bytes above 127 in the second line mark the file as binary for programs that would
    // otherwise treat it as text.
    EXPECT_EQ(file.substr(0, 15), std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 15));
    // One pixel is 0.24 points, that is 300 pixels to the inch: 200 x 100 pixels become 48 x 24
    // points. The drawing matrix below must scale the unit-square image to the same size.
    EXPECT_NE(file.find("/MediaBox [0 0 48 24]"), std::string::npos);
    EXPECT_NE(file.find("q 48 0 0 24 0 0 cm /Im0 Do Q\n"), std::string::npos);
    // Seven entries are the free entry 0 and objects 1 to 6. An object more or less in the writer
    // changes this count, /Size and perhaps the /Info number.
    EXPECT_NE(file.find("xref\n0 7\n"), std::string::npos);
    EXPECT_NE(file.find("trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R >>"), std::string::npos);
    EXPECT_NE(file.find("<< /Creator (Velmor) /Producer (Velmor) >>"), std::string::npos);
    EXPECT_NE(file.find("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 12 "
                        "/Colors 3 /BitsPerComponent 8 /Columns 200 >>"),
              std::string::npos);
    // Each row is one filter byte and 200 x 3 colour bytes, 601 in all, and 100 rows make 60100.
    // Object 3 is the page image here.
    const std::string samples = inflated(stream_of(file, 3), 60100);
    // Stops the test on a short result, because substr throws when it starts beyond the end.
    ASSERT_EQ(samples.size(), 60100u);
    // Row one is filter 2 and red; every later row differs from it by nothing.
    EXPECT_EQ(samples.substr(0, 4), std::string("\x02\xFF\x00\x00", 4));
    // Offset 601 is the start of the second row. Filter 2 stores the difference from the row
    // above, so equal rows become zeros; the explicit length 4 keeps the NUL bytes in the expected
    // string.
    EXPECT_EQ(samples.substr(601, 4), std::string("\x02\x00\x00\x00", 4));
    qpdf_check(pdf);
    EXPECT_NE(pdfimages_list(pdf).find("  200   100  rgb     3   8  image"), std::string::npos) << pdfimages_list(pdf);
}

TEST(PdfExport, OptionKeysChooseColourEncodingMaskAndPages) {
    const velmor::test::ScratchFolder folder("velmor-mcp-pdf-export-keys");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // One export per entry: the script leaves a document in `d`, the options go to exportAs as
    // written, and the name becomes the file name, used again for the pdfimages checks after the
    // loop.
    const struct {
        const char* name;
        const char* script;  // makes `d`
        const char* options;
        // Fragments that must all occur somewhere in the raw file, in no set order. Page sizes
        // follow 0.24 points a pixel: the 150 pixel wide artboard gives 36 points, while the whole
        // 300 pixel canvas gives 72.
        std::vector<const char*> expected;
    } cases[] = {
        {"gray", "var d = app.newDocument(60, 40); d.addLayer('Ink').fill('#808080');", "{pages: 'canvas'}",
         {"/ColorSpace /DeviceGray", "/Colors 1 "}},
        {"transparent", "var d = app.newDocument(60, 40); d.layers[0].remove(); d.addLayer('Ink');",
         "{pages: 'canvas'}", {"3 0 obj\n<< /Type /XObject /Subtype /Image /Width 60 /Height 40 /ColorSpace /DeviceGray",
                               "/SMask 3 0 R", "xref\n0 8\n"}},
        {"jpeg", "var d = app.newDocument(60, 40); d.addLayer('Ink').fill('#336699');",
         "{pages: 'canvas', imageQuality: 'medium'}", {"/Filter /DCTDecode"}},
        {"lossy off", "var d = app.newDocument(60, 40); d.addLayer('Ink').fill('#336699');",
         "{pages: 'canvas', lossless: true}", {"/Filter /FlateDecode"}},
        {"cmyk", "var d = app.newDocument(60, 40); d.addLayer('Ink').fill('#336699');",
         "{pages: 'canvas', colorMode: 'cmyk'}",
         {"<< /N 4 /Alternate /DeviceCMYK /Length ", "/Colors 4 /BitsPerComponent 8 /Columns 60",
          "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Custom)"}},
        {"groups",
         "var d = app.newDocument(60, 40); d.addGroup('A'); d.addGroup('B'); d.addGroup('C');",
         "{pages: 'groups'}", {"/Count 3"}},
        {"artboards",
         "var d = app.newDocument(300, 100); d.layers[0].remove();"
         "d.addArtboard('One', {x: 0, y: 0, width: 100, height: 100}, {background: 'black'});"
         "d.addArtboard('Two', {x: 150, y: 0, width: 150, height: 100}, {background: 'white'});",
         "{pages: 'artboards'}", {"/Count 2", "/MediaBox [0 0 24 24]", "/MediaBox [0 0 36 24]"}},
        {"artboards as canvas",
         "var d = app.newDocument(300, 100); d.layers[0].remove();"
         "d.addArtboard('One', {x: 0, y: 0, width: 100, height: 100}, {background: 'black'});",
         "{artboardPages: false}", {"/Count 1", "/MediaBox [0 0 72 24]"}},
    };
    int id = 1;
    for (const auto& c : cases) {
        const std::filesystem::path pdf = folder / (std::string(c.name) + ".pdf");
        const QJsonObject reply = run(connector, id++,
                                      QString::fromUtf8(c.script) + "velmor.setResult(d.exportAs(" + quoted(pdf) +
                                          ", " + c.options + "));");
        const std::string file = text_of(pdf);
        // Without a file the searches below would only repeat the same failure, so the test ends
        // here and shows the reply.
        ASSERT_FALSE(file.empty()) << c.name << show(reply);
        for (const char* expected : c.expected) {
            EXPECT_NE(file.find(expected), std::string::npos) << c.name << ": " << expected;
        }
        qpdf_check(pdf);
    }
    // A second reader must also see the transparent page's extra image as a soft mask, not as an
    // ordinary picture.
    const std::string masked = pdfimages_list(folder / "transparent.pdf");
    EXPECT_NE(masked.find("smask"), std::string::npos) << masked;
    EXPECT_NE(pdfimages_list(folder / "jpeg.pdf").find("jpeg"), std::string::npos);
}

// The file with every stream inflated, as qpdf writes it.
std::string uncompressed(const std::filesystem::path& path) {
    // Page content is compressed in the exported file, so drawing operators can be searched only
    // after this pass. Disabling object streams keeps the objects themselves readable as well.
    return velmor::test::run_command("qpdf --qdf --object-streams=disable " + velmor::test::shell_quoted(path) +
                                     " - 2>&1")
        .text;
}

// The search moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST(PdfExport, EditablePagesKeepShapesTextAndGroups) {
    const velmor::test::ScratchFolder folder("velmor-mcp-pdf-export-editable");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The white pixel layer is the paper: the one image that the editable pages below are allowed
    // to contain.
    const QString start = "var d = app.newDocument(600, 400); d.layers[0].fill('#ffffff');";
    // Ends after the comma, so each script must add the style object and the closing bracket. The
    // shape stays in `s` for later statements.
    const QString box = "var s = d.addShape('Box', {type: 'rectangle', x: 100, y: 100, width: 300, height: 200}, ";
    // Only this part holds %1, and it is filled in before the parts are joined, so a percent sign
    // elsewhere in a script is left alone.
    const QString save = "velmor.setResult(d.exportAs(%1, {pages: 'canvas', editableLayers: true}));";
    const std::filesystem::path multiply = folder / "multiply.pdf";
    run(connector, 1, start + box + "{fill: '#ff0000'}); s.blendMode = 'multiply';" + save.arg(quoted(multiply)));
    const std::string file = text_of(multiply);
    EXPECT_NE(file.find("/Count 1"), std::string::npos);
    EXPECT_NE(file.find("<< /Type /ExtGState /BM /Multiply /ca 1 /AIS false >>"), std::string::npos);
    EXPECT_NE(file.find("/PGS1"), std::string::npos);
    EXPECT_NE(file.find("/PFm1"), std::string::npos);
    EXPECT_NE(file.find("/S /Transparency"), std::string::npos);
    EXPECT_NE(file.find("/I true"), std::string::npos);
    // The file must have a single cross-reference table, not a second one appended by an update.
    EXPECT_EQ(count_of(file, "\nxref\n0 "), 1u);
    // The names found above are only declared; this shows that the page content really selects the
    // graphics state and then draws the form with it.
    EXPECT_NE(uncompressed(multiply).find("/PGS1 gs /PFm1 Do Q"), std::string::npos);
    qpdf_check(multiply);

    // Linear burn has no PDF name: everything up to it is one image.
    const std::filesystem::path burn = folder / "burn.pdf";
    run(connector, 2, start + box + "{fill: '#ff0000'}); s.blendMode = 'linear-burn';" + save.arg(quoted(burn)));
    // No blend state may remain, since the blending is already done in the flattened pixels.
    EXPECT_EQ(text_of(burn).find("/PGS"), std::string::npos);
    const std::string images = pdfimages_list(burn);
    // pdfimages starts each row with the page number padded to four columns, so this counts the
    // images on page 1. The header lines do not match.
    EXPECT_EQ(count_of(images, "\n   1 "), 1u) << images;
    qpdf_check(burn);

    // Paths with gradient fills and dashed, aligned strokes, and real text.
    const std::filesystem::path shapes = folder / "shapes.pdf";
    run(connector, 3,
        start + box +
            "{fill: {type: 'gradient'}, stroke: {width: 2, dashes: [2, 1], alignment: 'outside', paint: '#0000ff'}});"
            "d.addShape('Ring', {type: 'ellipse', x: 50, y: 50, width: 200, height: 200}, {fill: '#00ff00', "
            "stroke: {width: 3, alignment: 'inside', paint: '#000000'}});"
            "d.addTextLayer('Hello', {font: 'DejaVu Sans', size: 60, x: 50, y: 300, color: '#000000'});" +
            save.arg(quoted(shapes)));
    const std::string drawn = uncompressed(shapes);
    EXPECT_NE(drawn.find("/ShadingType"), std::string::npos);
    // The dash list [2, 1] comes out as [4 2], both entries doubled for a stroke of width 2.
    EXPECT_NE(drawn.find("[4 2 ]0  d"), std::string::npos) << "the dashes at twice the width";
    const std::string placed = pdfimages_list(shapes);
    // A shape or text turned into pixels would add a row here, so a count of one shows that they
    // stayed vectors.
    EXPECT_EQ(count_of(placed, "\n   1 "), 1u) << "only the paper: " << placed;
    // Finding the word needs more than drawn glyphs: the file must also map them back to
    // characters.
    const std::string text = velmor::test::run_command("pdftotext " + velmor::test::shell_quoted(shapes) + " -").text;
    EXPECT_NE(text.find("Hello"), std::string::npos) << text;
    // The glyphs of "Hello" are one run, not a show per glyph.
    const std::size_t bt = drawn.find("BT");
    ASSERT_NE(bt, std::string::npos);
    // Cuts out the first text object, from BT to the next ET. The ASSERT above is needed because
    // substr would throw on npos.
    const std::string text_object = drawn.substr(bt, drawn.find("ET", bt) - bt);
    // TJ shows an array of strings with spacing between them in one operation, while Tj shows a
    // single string. Glyphs placed one at a time would leave "> Tj" lines.
    EXPECT_NE(text_object.find("] TJ"), std::string::npos) << text_object;
    EXPECT_EQ(text_object.find("> Tj\n"), std::string::npos) << text_object;
    const std::string fonts = velmor::test::run_command("pdffonts " + velmor::test::shell_quoted(shapes)).text;
    // The PostScript name has no space, unlike the family name in the script. A search rather than
    // a comparison allows for a subset prefix before it.
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
    qpdf_check(shapes);

    // A group's vector mask is a clip path around its content.
    const std::filesystem::path clipped = folder / "clipped.pdf";
    // The rectangle is moved into a group whose mask is a triangle over its upper left part, so
    // the clip has to come from the group, not from the shape.
    run(connector, 6,
        start + box +
            "{fill: '#ff0000'}); var g = d.addGroup('Clip'); d.moveLayers([s], {parentId: g.id});"
            "g.setVectorMask({path: {subpaths: [{anchors: [{x: 100, y: 100}, {x: 400, y: 100}, {x: 100, y: "
            "300}]}]}});" +
            save.arg(quoted(clipped)));
    const std::string clip = uncompressed(clipped);
    // W* clips by the even-odd rule and W by the nonzero rule; either will do for a simple
    // triangle. The n ends the path without painting it.
    EXPECT_TRUE(clip.find("\nW* n\n") != std::string::npos || clip.find("\nW n\n") != std::string::npos);
    // A mask applied to pixels instead of as a path would show up as another image.
    EXPECT_EQ(count_of(pdfimages_list(clipped), "\n   1 "), 1u) << "only the paper";
    qpdf_check(clipped);

    // Every blend mode PDF has becomes a transparency group of that mode.
    const struct {
        // The script's name for the mode, also used as the group's name, beside the name PDF gives
        // it.
        const char* id;
        const char* pdf;
    } modes[] = {{"multiply", "Multiply"},     {"screen", "Screen"},        {"overlay", "Overlay"},
                 {"darken", "Darken"},         {"lighten", "Lighten"},      {"color-dodge", "ColorDodge"},
                 {"color-burn", "ColorBurn"},  {"hard-light", "HardLight"}, {"soft-light", "SoftLight"},
                 {"difference", "Difference"}, {"exclusion", "Exclusion"},  {"hue", "Hue"},
                 {"saturation", "Saturation"}, {"color", "Color"},          {"luminosity", "Luminosity"}};
    QString every = start;
    for (const auto& mode : modes) {
        // arg replaces all three %1 in the piece, so shape name, group name and blend mode agree.
        // `s` and `g` are declared anew with var each time, which a script permits.
        every += QString(
                     "var s = d.addShape('In %1', {type: 'ellipse', x: 10, y: 10, width: 50, height: 50}, "
                     "{fill: '#336699'}); var g = d.addGroup('%1'); d.moveLayers([s], {parentId: g.id}); "
                     "g.blendMode = '%1';")
                     .arg(QString::fromLatin1(mode.id));
    }
    const std::filesystem::path blended = folder / "blended.pdf";
    run(connector, 5, every + save.arg(quoted(blended)));
    const std::string groups = text_of(blended);
    for (const auto& mode : modes) {
        // The space after the name matters: without it "Color" would also be found in "ColorDodge"
        // and "ColorBurn".
        EXPECT_NE(groups.find(std::string("/BM /") + mode.pdf + " "), std::string::npos) << mode.id;
    }
    qpdf_check(blended);

    // One pixel layer alone still goes to the image writer.
    const std::filesystem::path plain = folder / "plain.pdf";
    run(connector, 4, start + save.arg(quoted(plain)));
    // rfind with position 0 tests only the start of the file, so this is a prefix check.
    EXPECT_EQ(text_of(plain).rfind("%PDF-1.7\n", 0), 0u);
    // The six files are multiply, burn, shapes, clipped, blended and plain. A temporary file left
    // behind by an export would raise the count; a new export in this test must raise the number.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 6);
}

}  // namespace
