// An agent opens Radiance HDR and DDS files written by ImageMagick through
// velmor-mcp: app.open gives the sizes, layers and (for an uncompressed
// texture, where the decoding is exact) the pixels that ImageMagick decodes;
// our BC7 texture gives the pixels Pillow decodes, our Vantor texture its
// recorded size.

#include "support/qt_print.h"

#include "formats/dds/dds_writer.h"
#include "formats/own_codec_test_support.h"
#include "formats/vntex/vntex_codec.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::run_command;
using velmor::test::shell_quoted;
using velmor::test::show;
using velmor::test::structured;

// Opens image files through a script that reports the size, the layer count and the first layer's
// pixels, and compares these with what other decoders make of the same files. The pixels travel as
// one string of decimal bytes joined by commas, so the test builds its expected strings in the
// same form and compares text. The input files are written into a scratch folder first, partly by
// ImageMagick and partly by the project's own writers, and then opened through one connector
// session.
constexpr const char* kOpenScript = R"(
var d = app.open(%1);
// getPixels reads 8-bit layers only.
if (d.bitDepth !== 8) d.convertBitDepth(8);
var l = d.layers[0];
var p = l.getPixels();
var b = new Uint8Array(p.data);
var s = [];
for (var j = 0; j < b.length; ++j) { s.push(b[j]); }
velmor.setResult({width: d.width, height: d.height, count: d.layers.length, name: l.name, bytes: s.join(',')});
)";

// Puts the path into the script as a single-quoted literal, so it must hold no quote or backslash.
// A script error is recorded and the test goes on; a result that is no object comes back empty.
QJsonObject open_through_script(Connector& connector, int id, const std::filesystem::path& path) {
    const QString code = QString(kOpenScript).replace("%1", "'" + QString::fromStdString(path.string()) + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Each file must be written before it is opened, and blocks.dds is used twice: once whole and, at
// the end, cut short.
TEST(TextureCodecsOpen, ScriptsOpenHdrAndDdsFiles) {
    const velmor::test::ScratchFolder folder("velmor-mcp-texture-codecs");
    // Neither 11 nor 7 is a multiple of four, so the 4 x 4 blocks of the compressed textures reach
    // past the right and bottom edges and the reader has to crop them.
    const velmor::test::Rgba picture = velmor::test::test_picture(11, 7, true);
    velmor::test::write_pam(folder / "src.pam", picture);
    // Each option string ends with a space because the target's name is appended to it directly.
    for (const auto& [options, target] : {std::pair{"-colorspace RGB ", "linear.hdr"},
                                          std::pair{"-define dds:compression=none ", "plain.dds"},
                                          std::pair{"-define dds:compression=dxt5 ", "blocks.dds"}}) {
        // Ends the test when the conversion fails, since the steps below need all three files.
        ASSERT_EQ(run_command(std::string("/usr/bin/convert ") + shell_quoted(folder / "src.pam") + " " + options +
                              shell_quoted(folder / target))
                      .status,
                  0)
            << target;
    }
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 0;
    // Size, layer count and a name are checked for all three; the pixels only for the uncompressed
    // one, further down.
    for (const char* file : {"linear.hdr", "plain.dds", "blocks.dds"}) {
        const QJsonObject opened = open_through_script(connector, ++id, folder / file);
        EXPECT_EQ(opened.value("width").toInt(), 11) << file;
        EXPECT_EQ(opened.value("height").toInt(), 7) << file;
        EXPECT_EQ(opened.value("count").toInt(), 1) << file;
        EXPECT_FALSE(opened.value("name").toString().isEmpty()) << file;
    }
    // The uncompressed texture's pixels are ImageMagick's, byte for byte.
    const velmor::test::Rgba magick = velmor::test::magick_rgba(folder / "plain.dds");
    // Same form as the script's s.join(','): no comma before the first byte, so the bytes 255 and
    // 0 give "255,0".
    std::string expected;
    for (std::size_t i = 0; i < magick.pixels.size(); ++i) {
        expected += (i > 0 ? "," : "") + std::to_string(magick.pixels[i]);
    }
    EXPECT_EQ(open_through_script(connector, ++id, folder / "plain.dds").value("bytes").toString().toStdString(),
              expected);

    // Our BC7 texture with mips, as Pillow decodes it; our packed Vantor texture.
    velmor::dds::write_dds_file(velmor::test::document_of(velmor::test::flattened(picture)), folder / "bc7.dds",
                                velmor::dds::WriteOptions{velmor::dds::Compression::bc7, true}, nullptr);
    const velmor::test::Bytes pillow = velmor::test::pillow_pixels(folder / "bc7.dds", "RGBA");
    // 11 * 7 * 4 = 308 bytes is the full-size picture alone, without the smaller mip levels and
    // without the padding to whole blocks, which would make it 12 * 8 * 4 = 384.
    ASSERT_EQ(pillow.size(), 11u * 7 * 4);
    std::string pillow_text;
    for (std::size_t i = 0; i < pillow.size(); ++i) {
        pillow_text += (i > 0 ? "," : "") + std::to_string(pillow[i]);
    }
    const QJsonObject bc7 = open_through_script(connector, ++id, folder / "bc7.dds");
    EXPECT_EQ(bc7.value("bytes").toString().toStdString(), pillow_text);
    // The mip levels must not turn up as further layers.
    EXPECT_EQ(bc7.value("count").toInt(), 1);
    velmor::vntex::write_vntex_file(velmor::test::document_of(picture), folder / "texture.vntex",
                                    velmor::vntex::WriteOptions{}, nullptr);
    // Only size and layer count are checked here, not the pixels.
    const QJsonObject vantor = open_through_script(connector, ++id, folder / "texture.vntex");
    EXPECT_EQ(vantor.value("width").toInt(), 11);
    EXPECT_EQ(vantor.value("height").toInt(), 7);
    EXPECT_EQ(vantor.value("count").toInt(), 1);

    // A damaged texture is refused cleanly.
    velmor::test::Bytes bad = velmor::test::read_bytes(folder / "blocks.dds");
    // The DDS magic and header take 128 bytes, so 12 bytes of data remain, less than a single
    // 16-byte DXT5 block, while an 11 x 7 picture needs 3 * 2 = 6 blocks.
    bad.resize(140);
    velmor::test::write_bytes(folder / "bad.dds", bad);
    // Sent directly because the script catches the exception and returns a string, which
    // open_through_script would turn into an empty object.
    const QJsonObject refused = connector.tool(
        ++id, "execute_script",
        {{"code", "try { app.open('" + QString::fromStdString((folder / "bad.dds").string()) +
                      "'); velmor.setResult('opened'); } catch (e) { velmor.setResult(e.message); }"}});
    // A file that opened would give 'opened' and fail. Only the start of the message is fixed; the
    // reason after the colon may vary.
    EXPECT_TRUE(structured(refused).value("result").toString().startsWith(
        "Could not open " + QString::fromStdString((folder / "bad.dds").string()) + ": "))
        << show(refused);
    // The refusal must come as an exception in the script and leave the connector process alive.
    EXPECT_TRUE(connector.running());
}

}  // namespace
