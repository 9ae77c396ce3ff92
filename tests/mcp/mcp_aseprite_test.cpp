// An agent opens and saves Aseprite sprites through velmor-mcp: files built
// from the format's published description open as frame groups with their
// layers, pixels and notes; documents saved with saveAs are checked byte for
// byte and read back by the independent reader ase-parser.

#include "support/qt_print.h"

#include "formats/aseprite/aseprite_file_builder.h"
#include "formats/aseprite/aseprite_peer.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

namespace ase = velmor::aseprite::test;
using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

// One connector and one work folder for each test. The sprite files are written or read directly
// by the test, while documents are opened and saved by scripts sent through run.
class McpAseprite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // Runs the body with w set to the work folder and returns just the value given to
    // velmor.setResult. An uncaught script error fails the test here, so a script that expects a
    // refusal must catch it and return the message.
    QJsonValue run(const QString& body) {
        const QString code = QStringLiteral("var w = '%1/';").arg(home_.work()) + body;
        const QJsonObject reply = connector_.tool(id_++, "execute_script", {{"code", code}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result");
    }

    std::filesystem::path path(const std::string& name) const { return home_.work().toStdString() + "/" + name; }

    // Declared before connector_, which is built from it and so is destroyed first.
    ConnectorHome home_;
    Connector connector_{home_};
    int id_ = 1;
};

// A layer's summary: name, kind, bounds, opacity, blend mode and its pixels (8-bit layers).
constexpr const char* kDescribe =
    "function describe(l) { var b = l.bounds; var s = [l.name, l.isGroup ? 'group' : 'pixels', b.x, b.y, b.width,"
    " b.height, l.opacity, l.blendMode].join(' ');"
    " if (!l.isGroup) { s += ' ' + Array.from(new Uint8Array(l.getPixels().data)).join(','); }"
    " return s; }";

TEST_F(McpAseprite, AnAnimationOpensAsFrameGroupsWithItsNotes) {
    // Two layers over two frames. Back has no cel in either. L has an image in the first frame,
    // one red pixel and one half-transparent blue one, and in the second a cel that links back to
    // frame 0 with its own place (2, 2) and opacity 51.
    ase::FileParts parts;
    parts.width = 4;
    parts.height = 3;
    // Used for the frame whose own duration is 0: the second frame becomes "0.1s", while the first
    // keeps its 250 ms as "0.25s".
    parts.speed = 100;
    parts.frames = {ase::FrameParts{250, {ase::layer_chunk({"Back"}), ase::layer_chunk({"L", 3, 0, 0, 19}),
                                        ase::image_cel(1, 1, 1, 2, 1, {255, 0, 0, 255, 0, 0, 255, 128}, false)}},
                   ase::FrameParts{0, {ase::linked_cel(1, 0, 2, 2, 51)}}};
    velmor::test::write_bytes(path("walk.aseprite"), ase::build_file(parts));
    const QJsonObject result =
        run(QString::fromLatin1(kDescribe) +
            "var d = app.open(w + 'walk.aseprite'); var out = [];"
            "for (var i = 0; i < d.layers.length; ++i) { var g = d.layers[i]; var kids = [];"
            " for (var j = 0; j < g.children.length; ++j) kids.push(describe(g.children[j]));"
            " out.push(g.name + ' [' + kids.join(' | ') + ']'); }"
            "velmor.setResult({size: d.width + 'x' + d.height, layers: out, notes: d.importNotes});")
            .toObject();
    EXPECT_EQ(result.value("size").toString().toStdString(), "4x3");
    const QJsonArray layers = result.value("layers").toArray();
    // Fatal on a wrong count, because the two entries are indexed next.
    ASSERT_EQ(layers.size(), 2) << show(result);
    // Index 0 is the bottom, so the last frame lies lowest and Frame 1 on top. The linked cel has
    // the pixels of frame 0 at its own position, and 51 of 255 is 20 percent. Back, without a cel,
    // appears as a single transparent pixel at the origin.
    EXPECT_EQ(layers[0].toString().toStdString(),
              "Frame 2 0.1s [Back pixels 0 0 1 1 100 normal 0,0,0,0 | L pixels 2 2 2 1 20 normal 255,0,0,255,0,0,255,128]");
    EXPECT_EQ(layers[1].toString().toStdString(),
              "Frame 1 0.25s [Back pixels 0 0 1 1 100 normal 0,0,0,0 | L pixels 1 1 2 1 100 normal 255,0,0,255,0,0,255,128]");
    const QJsonArray notes = result.value("notes").toArray();
    QStringList texts;
    for (const QJsonValue& note : notes) {
        texts.append(note.toString());
    }
    // contains allows further notes in the list and does not depend on their order.
    EXPECT_TRUE(texts.contains("Unsupported blend modes were replaced with Normal on: L")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Imported Aseprite animation as 2 frame groups")) << texts.join('|').toStdString();

    // What cannot be opened says why.
    velmor::test::write_bytes(path("swatch.ase"), std::vector<std::uint8_t>{'A', 'S', 'E', 'F', 0});
    const std::string refusal = run("try { app.open(w + 'swatch.ase'); velmor.setResult('opened'); }"
                                    "catch (e) { velmor.setResult(String(e.message)); }")
                                    .toString()
                                    .toStdString();
    // A search within the message leaves room for text around the expected sentence.
    EXPECT_NE(refusal.find("This is an Adobe swatch palette (.ase), not an Aseprite image. Load it from the Palette "
                           "panel's Load Palette File instead."),
              std::string::npos)
        << refusal;
}

TEST_F(McpAseprite, SaveAsWritesRgbaIndexedAndDeepDocumentsAsOneFrameSprites) {
    // The same small document for the three saves: four opaque pixels, a layer shifted to x = -5
    // so that a negative position is written, and 50 percent opacity.
    const QString make = QStringLiteral(
        "function make(name) { var d = app.newDocument(2, 2, {name: name}); var l = d.addLayer('L');"
        " l.setPixels({x: 0, y: 0, width: 2, height: 2, data: new Uint8Array([10,20,30,255, 40,50,60,255,"
        " 70,80,90,255, 100,110,120,255]).buffer}); l.x = -5; l.opacity = 50; return d; }");
    // The palette gets 255 reds from #000000 to #fe0000, for example 10 gives #0a0000. That leaves
    // index 255 free for transparency, which is why the table below expects transparent index 255
    // and 256 colours. The result shows that the third document really had 16 bits per channel
    // when saved.
    ASSERT_EQ(run(make + "var a = make('a'); a.saveAs(w + 'rgba.aseprite');"
                         "var b = make('b'); var colors = [];"
                         "for (var i = 0; i < 255; ++i) colors.push('#' + ('0' + i.toString(16)).slice(-2) + '0000');"
                         "b.setPalette(colors, {enabled: true}); b.saveAs(w + 'indexed.aseprite');"
                         "var c = make('c'); c.convertBitDepth(16); c.saveAs(w + 'deep.aseprite');"
                         "velmor.setResult([a.bitDepth, c.bitDepth].join(' '));")
                  .toString(),
              "8 16");

    // What differs between the files: bits per pixel, transparent index and colour count. The
    // 16-bit document is expected as 32-bit RGBA, just like the 8-bit one.
    struct Case {
        const char* file;
        std::uint32_t depth;
        std::uint8_t transparent;
        std::uint32_t colors;
    };
    const Case cases[] = {{"rgba.aseprite", 32, 0, 0}, {"indexed.aseprite", 8, 255, 256}, {"deep.aseprite", 32, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> bytes = velmor::test::read_bytes(path(c.file));
        // Header and frame header together take 128 + 16 = 144 bytes, so the fixed offsets read
        // below lie inside the file once this holds.
        ASSERT_GT(bytes.size(), 144u);
        // The header fields sit at fixed offsets, low byte first: the file's length at 0, the
        // format's magic number at 4, the frame count at 6 and the bits per pixel at 12. The
        // length has to match what is really on disk.
        EXPECT_EQ(ase::u32_at(bytes, 0), bytes.size());
        EXPECT_EQ(ase::u16_at(bytes, 4), 0xA5E0u);
        EXPECT_EQ(ase::u16_at(bytes, 6), 1u);
        EXPECT_EQ(ase::u16_at(bytes, 12), c.depth);
        EXPECT_EQ(ase::u32_at(bytes, 14), 3u);
        EXPECT_EQ(ase::u16_at(bytes, 18), 100u);
        EXPECT_EQ(bytes[28], c.transparent);
        EXPECT_EQ(ase::u16_at(bytes, 32), c.colors);
        const std::vector<ase::WrittenChunk> layers = ase::chunks_of_type(bytes, 0x2004);
        ASSERT_EQ(layers.size(), 2u);
        // Half of 255 is 127.5, which is written as 128.
        EXPECT_EQ(layers[1].payload[12], 128);
        const std::vector<ase::WrittenChunk> cels = ase::chunks_of_type(bytes, 0x2005);
        ASSERT_EQ(cels.size(), 2u);
        // The cel starts with a two-byte layer index, then x as a signed 16-bit number. -5 is
        // 0xFFFB, stored low byte first as FB FF.
        EXPECT_EQ(cels[1].payload[2], 0xFB);
        EXPECT_EQ(cels[1].payload[3], 0xFF);
        // The palette chunk belongs to the indexed file alone.
        EXPECT_EQ(ase::chunks_of_type(bytes, 0x2019).size(), c.depth == 8 ? 1u : 0u);

        const std::vector<std::string> peer = ase::ase_parser_report(path(c.file));
        const std::vector<std::string> peer_cels = ase::lines_of_kind(peer, "cel");
        ASSERT_EQ(peer_cels.size(), 2u) << testing::PrintToString(peer);
        // An indexed pixel is one byte, a palette index, so four pixels make eight hex digits.
        // RGBA takes four bytes each: 0a141eff is 10, 20, 30, 255, the first pixel set by make.
        const std::string pixels = c.depth == 8 ? "0c2c4464" : "0a141eff28323cff46505aff646e78ff";
        // The cel's own opacity stays 255 because the 50 percent is carried by the layer, as the
        // 128 in the layer line shows.
        EXPECT_EQ(peer_cels[1], "cel 1 -5 0 255 2 2 2 " + pixels);
        EXPECT_EQ(ase::lines_of_kind(peer, "layer").at(1), "layer 1 1 0 0 0 0 128 L");
    }
}

// The pixels one open decodes are held to the editor's memory budget: a
// 1200 × 1200 cel (5.5 MiB of RGBA) opens under 64 MiB and is refused under 2.
TEST(McpAsepriteBudget, OpeningHoldsDecodedCelsToTheMemoryBudget) {
    const velmor::test::own_codec::ScratchFolder folder("velmor-mcp-aseprite-budget");
    const std::filesystem::path file = folder / "wide.aseprite";
    // 1200 × 1200 × 4 is 5,760,000 bytes once decoded, well between the two budgets. The single
    // flat colour keeps the test data simple; the budget concerns the decoded size.
    velmor::test::write_bytes(file, ase::one_layer_file(1200, 1200, ase::solid(1200, 1200, {5, 6, 7, 255})));
    struct Case {
        const char* budget_mb;
        const char* answer;
    };
    const Case cases[] = {
        {"64", "1200x1200 1200"},
        {"2", "There is not enough memory available to open this file."},
    };
    for (const Case& c : cases) {
        // The budget is passed as an environment variable, so each case needs a connector process
        // of its own.
        Connector connector(QStringList{}, {{"VELMOR_HISTORY_BUDGET_TEST_MB", c.budget_mb}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QString code =
            QStringLiteral("try { var d = app.open('%1');"
                           " velmor.setResult(d.width + 'x' + d.height + ' ' + d.layers[0].bounds.width); }"
                           "catch (e) { velmor.setResult(String(e.message)); }")
                .arg(QString::fromStdString(file.string()));
        const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        const QString result = structured(reply).value("result").toString();
        // Comparing the end accepts a message with text in front of it, and the budget is printed
        // to tell which case failed.
        EXPECT_TRUE(result.endsWith(QLatin1String(c.answer))) << c.budget_mb << ": " << result.toStdString();
    }
}

}  // namespace
