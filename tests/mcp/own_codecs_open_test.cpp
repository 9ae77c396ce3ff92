// An agent opens the files of our own codecs through velmor-mcp: app.open
// of BMP, TGA, PCX, ICO, CUR and IFF files written by ImageMagick and netpbm
// gives the layers, sizes and pixels (getPixels) that those programs decode;
// an icon's PNG entry decodes through the framework's PNG decoder that the
// window installs.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using velmor::test::Bytes;
using velmor::test::Connector;
using velmor::test::Rgba;
using velmor::test::run_command;
using velmor::test::shell_quoted;
using velmor::test::show;
using velmor::test::structured;

// FNV-1a over the bytes, as the script computes it.
std::uint32_t fnv1a(const Bytes& bytes) {
    // The unsigned product wraps at 32 bits, which Math.imul and >>> 0 reproduce in kOpenScript;
    // both sides must change together or no hash will match. No bytes at all give the start value
    // 2166136261.
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t b : bytes) {
        hash = (hash ^ b) * 16777619u;
    }
    return hash;
}

// Both the script's answer and the reference decoder's image are brought to this form, so
// comparing two vectors checks names, visibility, sizes, pixels and layer order at once. The
// pixels themselves are kept only as a hash.
struct OpenedLayer {
    std::string name;
    bool visible = false;
    int width = 0;
    int height = 0;
    std::uint32_t hash = 0;

    friend bool operator==(const OpenedLayer&, const OpenedLayer&) = default;
};

// Lets a failed comparison print readable layers, such as "16x16 hidden 16x16 #" and the hash,
// where the first part is the layer's name.
std::ostream& operator<<(std::ostream& out, const OpenedLayer& layer) {
    return out << layer.name << (layer.visible ? "" : " hidden") << " " << layer.width << "x" << layer.height << " #"
               << layer.hash;
}

struct Opened {
    int width = 0;
    int height = 0;
    std::vector<OpenedLayer> layers;
};

// The script hashes the pixels itself, so a reply carries one number per layer instead of the
// pixel data. %1 takes the path as a quoted script literal.
constexpr const char* kOpenScript = R"(
var d = app.open(%1);
var out = {width: d.width, height: d.height, layers: []};
for (var i = 0; i < d.layers.length; ++i) {
  var l = d.layers[i];
  var p = l.getPixels();
  var b = new Uint8Array(p.data);
  var h = 2166136261;
  for (var j = 0; j < b.length; ++j) { h = Math.imul(h ^ b[j], 16777619) >>> 0; }
  out.layers.push({name: l.name, visible: l.visible, width: p.width, height: p.height, hash: h});
}
velmor.setResult(out);
)";

// The path goes between single quotes without escaping, so it must hold no quote or backslash.
Opened open_through_script(Connector& connector, int id, const std::filesystem::path& path) {
    const QString code = QString(kOpenScript).replace("%1", "'" + QString::fromStdString(path.string()) + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    // A failed script is recorded but does not stop here: the missing JSON values then read as 0
    // and an empty layer list, which the caller's comparisons report too.
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    Opened opened{result.value("width").toInt(), result.value("height").toInt(), {}};
    for (const QJsonValue& layer : result.value("layers").toArray()) {
        const QJsonObject o = layer.toObject();
        // The hash is read as a double because values above 2147483647 do not fit toInt; a double
        // holds every 32-bit integer exactly.
        opened.layers.push_back({o.value("name").toString().toStdString(), o.value("visible").toBool(),
                                 o.value("width").toInt(), o.value("height").toInt(),
                                 static_cast<std::uint32_t>(o.value("hash").toDouble())});
    }
    return opened;
}

OpenedLayer expected_layer(const std::string& name, bool visible, const Rgba& image) {
    return {name, visible, image.width, image.height, fnv1a(image.pixels)};
}

TEST(OwnCodecsOpen, ScriptsOpenEveryFormatWithTheIndependentPixels) {
    const velmor::test::ScratchFolder folder("velmor-mcp-own-codecs");
    const Rgba picture = velmor::test::test_picture(23, 9, false);
    const Rgba with_alpha = velmor::test::test_picture(64, 64, true);
    velmor::test::write_pam(folder / "src.pam", picture);
    velmor::test::write_pam(folder / "alpha.pam", with_alpha);
    // The target follows the arguments directly, so these must end in a format prefix such as
    // "TGA:" or in a space. A failed ASSERT_EQ leaves only the lambda, not the test.
    const auto convert = [&](const char* source, const std::string& arguments, const char* target) {
        const std::string command = "/usr/bin/convert " + shell_quoted(folder / source) + " " + arguments +
                                    shell_quoted(folder / target);
        ASSERT_EQ(run_command(command).status, 0) << command;
    };
    convert("src.pam", "-alpha off -colors 100 -type palette -compress none BMP3:", "palette.bmp");
    convert("src.pam", "-alpha off -compress RLE TGA:", "runs.tga");
    convert("src.pam", "-alpha off PCX:", "colour.pcx");
    convert("alpha.pam", "-define icon:auto-resize=256,32,16 ", "sizes.ico");
    const Rgba few = velmor::test::few_color_picture(23, 9, 12);
    std::string ppm = "P6\n23 9\n255\n";
    // PPM has no alpha, so three of each four bytes are copied: 23 x 9 pixels give 621 bytes after
    // the header.
    for (std::size_t i = 0; i < few.pixels.size(); i += 4) {
        ppm.append(reinterpret_cast<const char*>(few.pixels.data() + i), 3);
    }
    velmor::test::write_bytes(folder / "few.ppm", Bytes(ppm.begin(), ppm.end()));
    ASSERT_EQ(run_command("/usr/bin/ppmtoilbm " + shell_quoted(folder / "few.ppm") + " > " + shell_quoted(folder / "few.iff") +
                          " 2>/dev/null")
                  .status,
              0);
    // A cursor: ImageMagick's icon with the cursor type and hotspots.
    Bytes cursor = velmor::test::read_bytes(folder / "sizes.ico");
    // Byte 2 is the low byte of the type field, 1 for icons and 2 for cursors. The entries stay as
    // they are, so their planes and bit count words are now read as the hotspot.
    cursor[2] = 2;
    velmor::test::write_bytes(folder / "sizes.cur", cursor);

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 0;

    // One single-layer file: the layer name the import must give and the pixels an outside program
    // decodes from the same file.
    struct Flat {
        const char* file;
        const char* layer;
        Rgba expected;
    };
    // The TGA reference is turned upright with -auto-orient, since the stored row order may differ
    // from the displayed one. The IFF file is decoded by netpbm, which also wrote it.
    const Flat flats[] = {
        {"palette.bmp", "Imported BMP", velmor::test::magick_rgba(folder / "palette.bmp")},
        {"runs.tga", "Background", velmor::test::magick_rgba(folder / "runs.tga", 0, "-auto-orient")},
        {"colour.pcx", "Background", velmor::test::magick_rgba(folder / "colour.pcx")},
        {"few.iff", "Background",
         velmor::test::pnm_rgba(run_command("/usr/bin/ilbmtoppm " + shell_quoted(folder / "few.iff") + " 2>/dev/null").text)},
    };
    for (const Flat& flat : flats) {
        // Guards the reference: a decoder that failed to run must not pass as an expected image.
        ASSERT_EQ(flat.expected.width, 23) << flat.file;
        const Opened opened = open_through_script(connector, ++id, folder / flat.file);
        EXPECT_EQ(opened.width, 23) << flat.file;
        EXPECT_EQ(opened.height, 9) << flat.file;
        EXPECT_EQ(opened.layers, (std::vector<OpenedLayer>{expected_layer(flat.layer, true, flat.expected)})) << flat.file;
    }
    // Checks the reference decoder against the source picture: PCX is lossless, so writing and
    // reading it back must change nothing.
    EXPECT_EQ(velmor::test::magick_rgba(folder / "colour.pcx"), picture);

    // ImageMagick lists the entries 256 (PNG), 32, 16; the layers go from the
    // smallest up, only the largest visible.
    for (const char* file : {"sizes.ico", "sizes.cur"}) {
        const Opened opened = open_through_script(connector, ++id, folder / file);
        EXPECT_EQ(opened.width, 256) << file;
        // The indexes run backwards from 2 to 0 to put the smallest entry first. The cursor is
        // compared with the icon's images as well, because only its type byte differs.
        const std::vector<OpenedLayer> expected = {
            expected_layer("16x16", false, velmor::test::magick_rgba(folder / "sizes.ico", 2)),
            expected_layer("32x32", false, velmor::test::magick_rgba(folder / "sizes.ico", 1)),
            expected_layer("256x256", true, velmor::test::magick_rgba(folder / "sizes.ico", 0)),
        };
        EXPECT_EQ(opened.layers, expected) << file;
    }

    // A file the codec refuses is refused cleanly, with the reason.
    velmor::test::write_bytes(folder / "bad.tga", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 16, 0, 1, 2});
    // The script catches the error and returns its message, so the tool call itself succeeds. Had
    // the file opened, the result would be 'opened' and the prefix check below would fail.
    const QJsonObject refused = connector.tool(
        ++id, "execute_script",
        {{"code", "try { app.open('" + QString::fromStdString((folder / "bad.tga").string()) +
                      "'); velmor.setResult('opened'); } catch (e) { velmor.setResult(e.message); }"}});
    EXPECT_TRUE(structured(refused).value("result").toString().startsWith(
        "Could not open " + QString::fromStdString((folder / "bad.tga").string()) + ": "))
        << show(refused);
    // The refusal must not take the server process down with it.
    EXPECT_TRUE(connector.running());
}

}  // namespace
