// An agent opens GIMP files through velmor-mcp: files GIMP 2.10 wrote open
// with their layer tree, settings, paths and notes, get_preview shows what
// GIMP's own flattened PNG shows, a gzip-wrapped copy opens alike, damaged
// files answer with the reader's sentence, and with deep editing off a
// 16-bit image opens at 8 bits with its note.

#include "formats/xcf/xcf_test_support.h"
#include "mcp/connector_process.h"
#include "support/scratch_folder.h"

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
namespace xb = velmor::test::xcf_bytes;

// Opens GIMP files through a running velmor-mcp and compares what a script reports, and what
// get_preview draws, with known answers. Some inputs are stored samples with GIMP's flattened PNG
// beside them; others are built in memory, written to a scratch folder and opened by path. Most
// checks go through open_report, whose document id then feeds preview_of, so the preview has to
// come from the same connector that opened the file. A connector keeps its documents across calls,
// and each call in a session is given its own request id.
const std::string kData = std::string(VELMOR_TEST_DATA_DIR) + "/xcf/";

// Script template whose %1 becomes the quoted path. A plain layer turns into one line of text and
// a group into an object with its own line and its children, so nesting survives in the JSON. A
// failed open is caught and returned as an error field, which lets tests read the message as
// ordinary data.
constexpr const char* kReport = R"(
try {
  var d = app.open(%1);
  function walk(list) {
    return list.map(function (l) {
      var row = [l.name, l.blendMode, l.visible, Math.round(l.opacity), l.colorLabel, l.x, l.y].join(' ');
      return l.isGroup ? {group: row, children: walk(l.children)} : row;
    });
  }
  velmor.setResult({id: d.id, width: d.width, height: d.height, resolution: d.resolution,
                    bits: d.bitDepth, notes: d.importNotes, layers: walk(d.layers),
                    paths: d.paths.map(function (p) { return p.kind + ':' + p.name; })});
} catch (e) { velmor.setResult({error: e.message}); }
)";

// The path is pasted between single quotes, so it must hold no quote or backslash. The reply
// itself is expected to succeed even for a damaged file, because the script catches the exception;
// callers look for the error field instead.
QJsonObject open_report(Connector& connector, int id, const std::string& path) {
    const QString code = QString(kReport).replace("%1", "'" + QString::fromStdString(path) + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Decodes the base64 PNG in the reply's first content entry. Converting to RGBA8888 fixes four
// bytes per pixel in red, green, blue, alpha order, which the callers' pointer arithmetic relies
// on. Data that does not decode gives a null image, so callers compare sizes or test for null
// before reading pixels.
QImage preview_of(Connector& connector, int id, const QJsonValue& document) {
    const QJsonObject reply = connector.tool(id, "get_preview", {{"documentId", document}});
    const QJsonObject image = reply.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(reply);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// Compares colour channels within 2 steps of 255, leaving room for rounding differences in
// compositing. An ASSERT here ends this helper but not the test that called it, so the remaining
// files are still compared.
void expect_like_gimp(const QImage& preview, const std::string& png) {
    const QImage gimp = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(gimp.isNull()) << png;
    // The sizes must agree first, since the loops index both images with GIMP's width and height.
    ASSERT_EQ(preview.size(), gimp.size()) << png;
    for (int y = 0; y < gimp.height(); ++y) {
        for (int x = 0; x < gimp.width(); ++x) {
            const uchar* want = gimp.constScanLine(y) + 4 * x;
            const uchar* got = preview.constScanLine(y) + 4 * x;
            if (want[3] == 0) {
                continue;  // the preview may show the canvas behind transparency
            }
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(got[c], want[c], 2) << png << " at " << x << "," << y << " channel " << c;
            }
        }
    }
}

// Goes from whole pictures to details: four files against GIMP's PNGs, then the layer tree of two
// files, and the compressed copies against their plain originals.
TEST(McpGimpFiles, GimpFilesOpenWithTheirTreeAndPreviewAsGimpFlattenedThem) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const char* name : {"tree.xcf", "masks.xcf", "composite.xcf", "text.xcf"}) {
        // The PNG's name is the full file name plus .png, as in tree.xcf.png. The post-increments
        // give the open and the preview consecutive request ids.
        const QJsonObject report = open_report(connector, id++, kData + name);
        ASSERT_FALSE(report.contains("error")) << show(report);
        expect_like_gimp(preview_of(connector, id++, report.value("id")), kData + name + ".png");
    }

    // Erase and Split layers became masked groups of what lay below them.
    const QJsonObject composite = open_report(connector, id++, kData + "composite.xcf");
    // One group at the top level, holding two more groups, is the shape expected after the
    // conversion.
    const QJsonArray top = composite.value("layers").toArray();
    ASSERT_EQ(top.size(), 1) << show(composite);
    EXPECT_TRUE(top[0].toObject().value("group").toString().startsWith("Split normal true 100")) << show(composite);
    const QJsonArray inside = top[0].toObject().value("children").toArray();
    ASSERT_EQ(inside.size(), 2) << show(composite);
    EXPECT_TRUE(inside[0].toObject().value("group").toString().startsWith("Eraser normal")) << show(composite);
    EXPECT_TRUE(inside[1].toObject().value("group").toString().startsWith("Folder normal")) << show(composite);
    // The count alone is checked, so adding or merging an import note for this file has to be
    // reflected here.
    EXPECT_EQ(composite.value("notes").toArray().size(), 3) << show(composite);
    // GIMP's bzip2- and xz-wrapped copies show the same picture.
    for (const char* copy : {"composite.xcf.bz2", "composite.xcf.xz"}) {
        const QJsonObject wrapped = open_report(connector, id++, kData + copy);
        ASSERT_FALSE(wrapped.contains("error")) << show(wrapped);
        // The whole layer tree is compared as JSON, so names, modes, opacity, labels, positions
        // and nesting all have to match.
        EXPECT_EQ(wrapped.value("layers"), composite.value("layers")) << copy;
        const QImage from_copy = preview_of(connector, id++, wrapped.value("id"));
        // Exact equality, without the tolerance used against GIMP's PNG: both previews come from
        // Velmor and from the same picture, so unpacking must not alter a single pixel.
        EXPECT_EQ(from_copy, preview_of(connector, id++, composite.value("id"))) << copy;
    }

    const QJsonObject modes = open_report(connector, id++, kData + "modes.xcf");
    ASSERT_FALSE(modes.contains("error")) << show(modes);
    EXPECT_EQ(modes.value("width").toInt(), 40);
    EXPECT_EQ(modes.value("height").toInt(), 30);
    EXPECT_DOUBLE_EQ(modes.value("resolution").toDouble(), 150.0);
    const QJsonArray layers = modes.value("layers").toArray();
    ASSERT_EQ(layers.size(), 3) << show(modes);
    // A prefix match leaves the colour label and the position of these layers unchecked.
    EXPECT_TRUE(layers[0].toString().startsWith("Base normal true 100")) << show(modes);
    EXPECT_TRUE(layers[1].toString().startsWith("Hidden normal false 100")) << show(modes);
    const QJsonObject folder = layers[2].toObject();
    EXPECT_TRUE(folder.value("group").toString().startsWith("Folder")) << show(modes);
    const QJsonArray children = folder.value("children").toArray();
    ASSERT_EQ(children.size(), 2);
    // Fields in the order the script joins them: name, blend mode, visibility, rounded opacity,
    // colour label, x and y. This layer is visible at 100 percent, has no label and sits at 4, 6.
    EXPECT_EQ(children[0].toString(), "Multiply linear-multiply true 100 none 4 6") << show(modes);
    EXPECT_EQ(children[1].toString(), "Screen screen true 60 orange 22 12") << show(modes);
    // Path kind and name joined by a colon.
    EXPECT_EQ(modes.value("paths").toArray().first().toString(), "saved:Outline") << show(modes);

    // GIMP's gzip-wrapped copy shows the same picture.
    const QJsonObject gz = open_report(connector, id++, kData + "modes.xcf.gz");
    ASSERT_FALSE(gz.contains("error")) << show(gz);
    const QImage from_gz = preview_of(connector, id++, gz.value("id"));
    const QImage from_plain = preview_of(connector, id++, modes.value("id"));
    EXPECT_EQ(from_gz, from_plain);
}

// Builds three unusable files: one too large, one cut short and one from another program. They are
// opened in turn in one connector, so a refusal must also leave the session able to answer the
// next request.
TEST(McpGimpFiles, DamagedAndForeignFilesAnswerWithTheReadersSentence) {
    const velmor::test::ScratchFolder folder("velmor-mcp-xcf-damaged");
    xb::File wide;
    // The oversized width is set on the header and no pixels are made for it, so the file itself
    // stays small.
    wide.width = 300001;
    xb::File broken;
    broken.layers.push_back(xb::solid_layer("L", 2, 2, {1, 2, 3, 4}));
    xb::Writer writer(broken);
    xb::Bytes truncated = writer.write();
    // layer_offsets is read after write() has filled it. A layer record begins with width, height
    // and type, four bytes each, so keeping 14 bytes ends the file two bytes into the length of
    // the layer's name.
    truncated.resize(writer.layer_offsets[0] + 14);
    xb::Bytes cinepaint = xb::text_bytes("gimp xcf v100");
    // Zero bytes pad the file beyond its signature, so the reader has something to read after the
    // version text.
    cinepaint.resize(40, 0);
    const struct {
        const char* file;
        xb::Bytes bytes;
        const char* message;
    } cases[] = {
        {"wide.xcf", xb::write(wide), "This GIMP image is too large for Velmor to open."},
        {"truncated.xcf", truncated, "This GIMP file is damaged and could not be opened."},
        {"cinepaint.xcf", cinepaint, "This XCF file was written by CinePaint, whose format Velmor cannot read"},
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const auto& c : cases) {
        const std::filesystem::path path = folder / c.file;
        // The temporary stream closes at the end of this statement, which flushes the file before
        // the connector opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        const QJsonObject report = open_report(connector, id++, path.string());
        // Matches part of the message, so the reader may add words around the sentence.
        EXPECT_TRUE(report.value("error").toString().contains(c.message)) << c.file << ": " << show(report);
    }
}

// The layers a file declares, and what they decode to, are held to the
// editor's memory budget before their pixels are made.
TEST(McpGimpFiles, OpeningHoldsLayersToTheMemoryBudget) {
    // One file is opened under two budgets, so the budget alone decides the outcome.
    const velmor::test::ScratchFolder folder("velmor-mcp-xcf-budget");
    xb::File file;
    file.width = 1024;
    file.height = 1024;
    // 1024 x 1024 pixels at four bytes each come to 4 MB: above the budget of 2 and far below that
    // of 64.
    file.layers.push_back(xb::solid_layer("Big", 1024, 1024, {10, 20, 30, 255}));
    const xb::Bytes bytes = xb::write(file);
    const std::filesystem::path path = folder / "big.xcf";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const struct {
        const char* budget_mb;
        bool opens;
    } cases[] = {{"64", true}, {"2", false}};
    for (const auto& c : cases) {
        // The budget is passed in the environment of the started process, so each case needs a new
        // connector.
        Connector connector({}, {{"VELMOR_HISTORY_BUDGET_TEST_MB", c.budget_mb}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QJsonObject report = open_report(connector, 1, path.string());
        if (c.opens) {
            EXPECT_FALSE(report.contains("error")) << c.budget_mb << ": " << show(report);
            EXPECT_EQ(report.value("width").toInt(), 1024) << show(report);
        } else {
            EXPECT_TRUE(report.value("error").toString().contains("This GIMP image is too large for Velmor to open."))
                << c.budget_mb << ": " << show(report);
        }
    }
}

// The switch is passed as an environment variable when the process starts. The notes are compared
// as a whole array, so their wording, number and order are all fixed by this test.
TEST(McpGimpFiles, WithDeepEditingOffA16BitImageOpensAt8BitsWithItsNote) {
    Connector connector({}, {{"VELMOR_DEEP_EDITING", "0"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject report = open_report(connector, 1, kData + "modes-u16.xcf");
    ASSERT_FALSE(report.contains("error")) << show(report);
    EXPECT_EQ(report.value("bits").toInt(), 8) << show(report);
    EXPECT_EQ(report.value("notes").toArray(),
              (QJsonArray{"This high bit depth GIMP image was converted to 8 bits per channel.",
                          "Some layers show only where the layer below them is, as GIMP composites them; they opened "
                          "as clipping masks on it.",
                          "Some layers are composited in linear light in GIMP; Velmor composites them in perceptual "
                          "light, so where they are partly transparent the image can look darker than in GIMP."}))
        << show(report);
}

}  // namespace

namespace {

// GIMP 3 layer effects and a text layer in a file crafted byte by byte: the
// agent sees the text layer's text and font, the blurred and inverted layer's
// pixels, and the notes naming what was applied and what was left out.
TEST(McpGimpFiles, EffectsAndTextLayersOpenForTheAgent) {
    // Crafts the file so that every expected value can be worked out by hand: a flat base layer
    // with effects and a text layer whose content lives in its metadata.
    const velmor::test::ScratchFolder folder("velmor-mcp-xcf-effects");
    xb::File file;
    file.version = 20;
    file.width = 32;
    file.height = 16;
    xb::Drawable base = xb::solid_layer("Base", 32, 16, {200, 40, 40, 255});
    // Stored first, applied last: the invert sees the blurred pixels.
    base.effects.push_back(xb::effect_record({"", "gimp:invert", {}}));
    // On a flat colour the blur has nothing to mix, so the expected pixel depends on the invert
    // alone.
    base.effects.push_back(
        xb::effect_record({"", "gegl:gaussian-blur", {xb::float_arg("std-dev-x", 2), xb::float_arg("std-dev-y", 2)}}));
    // The effect expected to be left out; the skipped note is recognised by this operation's name.
    base.effects.push_back(xb::effect_record({"", "gegl:waterpixels", {}}));
    // The stored pixels are fully transparent, so the text and font the script reports have to
    // come from the parasite below.
    xb::Drawable label = xb::solid_layer("Label", 20, 8, {0, 0, 0, 0});
    label.props.push_back(xb::prop_parasites(
        {{"gimp-text-layer", xb::text_bytes("(text \"Hello\") (font \"Liberation Sans Bold\") (font-size 6) "
                                            "(font-size-unit pixels) (color (color-rgb 0 0 1))")}}));
    // XCF stores layers from the top down, so the label lies above the base.
    file.layers = {label, base};
    const xb::Bytes bytes = xb::write(file);
    const std::filesystem::path path = folder / "effects.xcf";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Unlike the shared report, this script has no try block: a failed open reaches the reply as
    // isError, which is asserted below. A missing text layer gives null fields instead of an
    // exception.
    const QString code = QString(R"(
var d = app.open('%1');
var text = d.layers.filter(function (l) { return l.isText; })[0];
velmor.setResult({notes: d.importNotes, text: text ? text.text : null, font: text ? text.textFont : null,
                  id: d.id});
)");
    const QJsonObject reply =
        connector.tool(1, "execute_script", {{"code", code.arg(QString::fromStdString(path.string()))}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    EXPECT_EQ(result.value("text").toString(), "Hello") << show(result);
    // The file names "Liberation Sans Bold"; the script's font property is expected to hold the
    // family without the style word.
    EXPECT_EQ(result.value("font").toString(), "Liberation Sans") << show(result);
    const QJsonArray notes = result.value("notes").toArray();
    bool applied = false;
    bool skipped = false;
    // Each flag stays set once a note matches, so the order of the notes and further notes among
    // them do not matter.
    for (const QJsonValue& note : notes) {
        applied = applied || note.toString().startsWith("GIMP layer effects Velmor can reproduce");
        skipped = skipped || note.toString().contains("(waterpixels)");
    }
    EXPECT_TRUE(applied) << show(result);
    EXPECT_TRUE(skipped) << show(result);
    // Inverted red: the blur of a flat layer leaves it flat.
    const QImage preview = preview_of(connector, 2, result.value("id"));
    // A null image has no scan lines, so this must stop the test before the pointer is formed.
    ASSERT_FALSE(preview.isNull());
    // Last pixel of the last row, addressed through the preview's own size, four bytes per pixel.
    const uchar* pixel = preview.constScanLine(preview.height() - 1) + 4 * (preview.width() - 1);
    // The base colour 200, 40, 40 inverts to 255 - 200 = 55 and 255 - 40 = 215 twice. Without the
    // invert red would still read 200, far outside the tolerance of 2.
    EXPECT_NEAR(pixel[0], 55, 2);
    EXPECT_NEAR(pixel[1], 215, 2);
    EXPECT_NEAR(pixel[2], 215, 2);
}

}  // namespace
