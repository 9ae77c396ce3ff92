// An agent opens files written by independent programs through velmor-mcp
// (app.open) and reads back what the open made of them: layers, density,
// import notes and pixels; a file that cannot open says why.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::run_command;
using velmor::test::shell_quoted;
using velmor::test::show;
using velmor::test::structured;

// The %1 becomes a quoted path. The script catches its own exceptions, so a failed open comes back
// as a normal result with only an "error" field, not as a tool error. In each layer entry, "first"
// holds the first three bytes of the pixel data, which the tests compare as red, green and blue.
constexpr const char* kReport = R"(
try {
  var d = app.open(%1);
  var out = {resolution: d.resolution, notes: d.importNotes, layers: []};
  // getPixels reads 8-bit layers only.
  if (d.bitDepth !== 8) d.convertBitDepth(8);
  for (var i = 0; i < d.layers.length; ++i) {
    var l = d.layers[i];
    var p = l.getPixels();
    var b = new Uint8Array(p.data);
    out.layers.push({name: l.name, visible: l.visible, size: p.width + 'x' + p.height,
                     first: [b[0], b[1], b[2]]});
  }
  velmor.setResult(out);
} catch (e) { velmor.setResult({error: e.message}); }
)";

// Runs kReport for one path. The error check covers the tool call itself, since an open that fails
// is caught inside the script. A reply with no result yields an empty object, so the caller's own
// expectations then fail.
QJsonObject open_report(Connector& connector, int id, const std::filesystem::path& path) {
    // The path goes into a single-quoted script literal unescaped, so it must hold no quote or
    // backslash.
    const QString code = QString(kReport).replace("%1", "'" + QString::fromStdString(path.string()) + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Keeps the order of the script's layers array. A report with only an error has no such array and
// gives an empty list.
QStringList names_of(const QJsonObject& report) {
    QStringList names;
    for (const QJsonValue& layer : report.value("layers").toArray()) {
        names.append(layer.toObject().value("name").toString());
    }
    return names;
}

// An empty list means either no notes or a failed open, which is why the still GIF case below
// checks the layer name too.
QStringList notes_of(const QJsonObject& report) {
    QStringList notes;
    for (const QJsonValue& note : report.value("notes").toArray()) {
        notes.append(note.toString());
    }
    return notes;
}

// All sample files are made first, then opened one after another in a single connector process, so
// each open also runs with the earlier documents behind it.
TEST(McpOpenDocuments, AgentsOpenEveryKindWithLayersDensityAndNotes) {
    const velmor::test::ScratchFolder folder("velmor-mcp-open");
    // Builds one sample file: each %o in the command becomes the shell-quoted target path, the
    // command runs, and the path is returned for the open.
    const auto make = [&](const std::string& name, const std::string& command) {
        std::string line = command;
        // The search restarts from the beginning after each replacement, so it ends only if the
        // quoted path holds no "%o" itself.
        for (std::size_t at = line.find("%o"); at != std::string::npos; at = line.find("%o")) {
            line.replace(at, 2, shell_quoted(folder / name));
        }
        // An ASSERT cannot be used in a lambda that returns a value, so a failed command is
        // recorded here and the test goes on.
        EXPECT_EQ(run_command(line + " 2>&1").status, 0) << line;
        return folder / name;
    };
    // The png: prefix makes ImageMagick write PNG data whatever the extension, which gives the
    // mismatch between name and content that the note reports.
    const auto photo = make("photo.jpg", "/usr/bin/convert -size 5x3 xc:red png:%o");
    // The delay is in hundredths of a second, so 10 becomes the 0.1s in the expected layer names.
    const auto animation = make("walk.gif", "/usr/bin/convert -delay 10 -size 6x4 xc:red xc:lime xc:blue -loop 0 %o");
    const auto still = make("still.gif", "/usr/bin/convert -size 3x3 xc:blue %o");
    // The sizes are given out of order so that the sorted layer list below cannot come from file
    // order alone.
    const auto icon = make("sizes.ico", "/usr/bin/convert -size 48x48 xc:red -size 16x16 xc:lime -size 32x32 xc:blue %o");
    // 28.35 pixels per centimetre is 2835 per metre, the unit BMP stores, and 2835 × 0.0254 =
    // 72.009 pixels per inch.
    const auto bitmap = make("dense.bmp", "/usr/bin/convert -size 4x4 xc:red -units PixelsPerCentimeter -density 28.35 %o");
    make("p1.tif", "/usr/bin/convert -size 4x3 xc:red %o");
    make("p2.tif", "/usr/bin/convert -size 4x3 xc:lime %o");
    make("p3.tif", "/usr/bin/convert -size 4x3 xc:blue %o");
    // tiffcp joins the three single-page files, so they must exist before this command runs.
    const auto pages = make("pages.tif", "tiffcp " + shell_quoted(folder / "p1.tif") + " " +
                                             shell_quoted(folder / "p2.tif") + " " + shell_quoted(folder / "p3.tif") +
                                             " %o");
    // The first profile tags the untagged image as sRGB; the second then converts it from sRGB to
    // CMYK. With only one of them there would be no conversion.
    const auto cmyk = make("inks.jpg", "/usr/bin/convert -size 4x4 xc:orange -profile /usr/share/color/icc/sRGB.icc "
                                       "-profile /usr/share/color/icc/ghostscript/default_cmyk.icc %o");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 0;

    const QJsonObject png = open_report(connector, ++id, photo);
    // Stops here on an empty list, because front() needs at least one entry.
    ASSERT_FALSE(notes_of(png).isEmpty()) << show(png);
    EXPECT_EQ(notes_of(png).front(), "This is a PNG file named .jpg; Save suggests the .png extension");

    const QJsonObject gif = open_report(connector, ++id, animation);
    // Layers are listed from the top down, so the last frame comes first and Frame 1, the red one,
    // is the last entry read below.
    EXPECT_EQ(names_of(gif), (QStringList{"Frame 3 0.1s", "Frame 2 0.1s", "Frame 1 0.1s"})) << show(gif);
    EXPECT_EQ(notes_of(gif), QStringList{"Animated GIF: imported 3 frames as layers"});
    EXPECT_EQ(gif.value("layers").toArray().last().toObject().value("first").toArray(), (QJsonArray{255, 0, 0}));

    const QJsonObject one = open_report(connector, ++id, still);
    // A single frame takes the file's base name rather than a frame number, and adds no note.
    EXPECT_EQ(names_of(one), QStringList{"still"});
    EXPECT_TRUE(notes_of(one).isEmpty());

    const QJsonObject ico = open_report(connector, ++id, icon);
    EXPECT_EQ(names_of(ico), (QStringList{"16x16", "32x32", "48x48"})) << show(ico);
    const QJsonArray ico_layers = ico.value("layers").toArray();
    // Guards the indexing of the three entries that follow.
    ASSERT_EQ(ico_layers.size(), 3);
    EXPECT_FALSE(ico_layers[0].toObject().value("visible").toBool());
    EXPECT_FALSE(ico_layers[1].toObject().value("visible").toBool());
    EXPECT_TRUE(ico_layers[2].toObject().value("visible").toBool());
    EXPECT_DOUBLE_EQ(ico.value("resolution").toDouble(), 72.0);
    EXPECT_TRUE(notes_of(ico).contains("Each icon size imported as its own layer; only the largest is visible"));

    // The tolerance is tight enough to reject a density rounded to 72, which would be off by
    // 0.009.
    EXPECT_NEAR(open_report(connector, ++id, bitmap).value("resolution").toDouble(), 72.009, 0.001);

    const QJsonObject tiff = open_report(connector, ++id, pages);
    // Comparing the whole list also proves that no further note was added.
    EXPECT_EQ(notes_of(tiff), QStringList{"This TIFF holds 3 pages; Velmor opened the first one."}) << show(tiff);

    const QJsonObject inks = open_report(connector, ++id, cmyk);
    ASSERT_FALSE(notes_of(inks).isEmpty()) << show(inks);
    // Only the start is compared, since the rest of the note depends on the installed profile.
    EXPECT_TRUE(notes_of(inks).front().startsWith("CMYK image: converted to RGB through the profile "));
    const QJsonArray orange = inks.value("layers").toArray().first().toObject().value("first").toArray();
    // Orange starts as 255, 165, 0, but the trip through CMYK shifts it, so red and blue are held
    // to bounds instead of exact values.
    EXPECT_GT(orange[0].toInt(), 200);
    EXPECT_LT(orange[2].toInt(), 90);
    EXPECT_TRUE(connector.running());
}

// One connector takes all the bad files in turn, so each failure must leave it able to answer the
// next request.
TEST(McpOpenDocuments, AFailedOpenTellsTheAgentWhy) {
    const velmor::test::ScratchFolder folder("velmor-mcp-open-failures");
    // Passes the string's full size, so an empty string makes a zero-byte file and embedded zero
    // bytes are kept.
    const auto write = [&](const std::string& name, const std::string& content) {
        velmor::test::write_bytes(folder / name,
                                  std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
        return folder / name;
    };
    struct Case {
        std::filesystem::path path;
        QString reason;
    };
    // The RAR sample gives its length, 8, explicitly; without it the string would end before the
    // final zero byte.
    const std::vector<Case> cases = {
        {write("empty.png", ""), "The file is empty (0 bytes)."},
        {write("x.jpg", "<html><head><title>404</title></head><body>Not Found</body></html>\n"),
         "The file holds text, not image data: a web page or an error message saved under an image name."},
        {write("x.png", std::string("Rar!\x1a\x07\x01\x00", 8)),
         "This is a RAR archive file, not PNG, and Velmor cannot open RAR archive files."},
        {write("x.pdf", "%PDF-1.4\n%%EOF\n"), "This build of Velmor cannot open PDF files."},
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 0;
    for (const Case& c : cases) {
        const QJsonObject report = open_report(connector, ++id, c.path);
        // The message is compared in full: a fixed start, the path as the script passed it, then
        // the reason. A file that opened would have no error field and compare as an empty string.
        EXPECT_EQ(report.value("error").toString(),
                  "Could not open " + QString::fromStdString(c.path.string()) + ": " + c.reason);
    }
    EXPECT_TRUE(connector.running());
}

}  // namespace
