// An agent opens Paint.NET documents through velmor-mcp: files built from the
// .NET Remoting Binary Format's published description, with layer pixels
// from ImageMagick's PNGs, open with their layers, pixels, print resolution
// and EXIF tags; damaged files open as their preview or say why, in
// doc.importNotes and in the refusal.

#include "support/qt_print.h"

#include "formats/pdn/pdn_file_builder.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

namespace pt = velmor::pdn::test;
using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::Rgba;
using velmor::test::show;
using velmor::test::structured;

// Each test writes Paint.NET files to disk, has a velmor-mcp child open them through an
// execute_script call, and compares the JSON the script sets as its result. The fixture holds the
// child, the work folder both sides share and the running request id. Its tests build bytes with
// the pt helpers, store them under path() and read them back through run() with the kReport
// script. That script turns an exception into an error field, so refusals arrive as ordinary
// results. The budget test works without the fixture and starts its own child for each budget.
class McpPaintNet : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test talks to a child that did
    // not start.
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // The prefix defines w, the work folder with a trailing slash, so a body can open w + 'name'.
    // Only the prefix goes through arg(), which leaves percent signs in the body alone. An error
    // reply is recorded without stopping the test, since gtest's fatal assertions need a void
    // function.
    QJsonValue run(const QString& body) {
        const QString code = QStringLiteral("var w = '%1/';").arg(home_.work()) + body;
        const QJsonObject reply = connector_.tool(id_++, "execute_script", {{"code", code}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result");
    }

    // Names the same folder as the script's w, so a file written here is the one app.open(w +
    // name) finds.
    std::filesystem::path path(const std::string& name) const { return home_.work().toStdString() + "/" + name; }

    // PNG32 fixes the picture to 8-bit RGBA, so alpha bytes are there even when it is opaque. The
    // draw text goes into the command as it stands and must bring its own shell quotes.
    Rgba picture(const std::string& name, const std::string& draw) {
        return velmor::test::magick_rgba(
            velmor::test::made_by_command(folder_, name + ".png", "/usr/bin/convert " + draw + " PNG32:%o"));
    }

    // Gives decimal text with commas, the form pixels() in kReport answers with, so a whole layer
    // compares as one string: {32, 64, 96} becomes 32,64,96.
    static std::string joined(const velmor::test::Bytes& bytes) {
        std::string out;
        for (const std::uint8_t b : bytes) {
            out += (out.empty() ? "" : ",") + std::to_string(b);
        }
        return out;
    }

    velmor::test::ScratchFolder folder_{"velmor-mcp-pdn"};
    ConnectorHome home_;
    // Built from home_, so it must stay declared after it; destruction in reverse order then also
    // ends the connector first.
    Connector connector_{home_};
    int id_ = 1;
};

// The %1 is the file name, filled in by replace() before run() puts the definition of w in front.
// The inner find() takes the first entry with the group and name, or null when there is none.
constexpr const char* kReport = R"(
function pixels(l) { return Array.from(new Uint8Array(l.getPixels().data)).join(','); }
try {
  var d = app.open(w + '%1');
  var rows = d.metadataEntries();
  function find(g, n) { var r = rows.filter(function (r) { return r.group === g && r.name === n; })[0]; return r ? r.value : null; }
  var out = {size: d.width + 'x' + d.height, resolution: d.resolution, notes: d.importNotes, layers: [],
             make: find('EXIF IFD0', 'Make'), exposure: find('EXIF Exif', 'ExposureTime')};
  for (var i = 0; i < d.layers.length; ++i) {
    var l = d.layers[i];
    out.layers.push({name: l.name, visible: l.visible, opacity: l.opacity, mode: l.blendMode,
                     bounds: [l.bounds.x, l.bounds.y, l.bounds.width, l.bounds.height].join(' '), pixels: pixels(l)});
  }
  velmor.setResult(out);
} catch (e) { velmor.setResult({error: String(e.message)}); }
)";

// The expected pixels come from the same pictures the file was built from, so a swapped channel or
// a misplaced row shows as a difference in the text.
TEST_F(McpPaintNet, AgentsOpenLayersWithTheirPixelsResolutionAndExif) {
    const Rgba back = picture("back", "-size 6x4 gradient:'#ff8000'-'#0040ff'");
    const Rgba soft = picture("soft", "-size 6x4 gradient:'#ff000020'-'#00ff00f0'");
    pt::DocSpec doc;
    doc.width = 6;
    doc.height = 4;
    pt::LayerSpec bottom{.name = "Background", .background = true, .width = 6, .height = 4, .bgra = pt::bgra_of(back)};
    pt::LayerSpec middle{.name = "Soft", .visible = false, .opacity = 128, .width = 6, .height = 4,
                         .bgra = pt::bgra_of(soft)};
    middle.blend_op = "PaintDotNet.UserBlendOps+MultiplyBlendOp";
    // Only this layer sets deferred, so one document holds layers with and without it, and both
    // kinds must give back their exact bytes.
    middle.deferred = pt::Deferred{0, 40, true};
    // Smaller than the document, with four different values in each pixel so that channel order
    // shows: blue 10, green 20, red 30, alpha 40 must come back as 30,20,10,40.
    pt::LayerSpec top{.name = "Odd", .blend_op = "PaintDotNet.UserBlendOps+BogusBlendOp", .width = 2, .height = 1,
                      .bgra = {10, 20, 30, 40, 50, 60, 70, 80}};
    doc.layers = {bottom, middle, top};
    const velmor::test::Bytes make = {'C', 'a', 'm', 0};
    // The EXIF tags are 271 Make, 296 ResolutionUnit, where 3 means centimetres, 282 XResolution
    // and 33434 ExposureTime. The make text ends in a zero byte, as EXIF text does, and must read
    // back as Cam without it.
    doc.metadata = {pt::exif_pair(0, 271, 2, make), pt::exif_pair(1, 296, 3, pt::short_value(3)),
                    pt::exif_pair(2, 282, 5, pt::rational(118, 1)), pt::exif_pair(3, 33434, 5, pt::rational(1, 250))};
    velmor::test::write_bytes(path("layers.pdn"), pt::pdn_of(doc));

    const QJsonObject result = run(QString(kReport).replace("%1", "layers.pdn")).toObject();
    ASSERT_FALSE(result.contains("error")) << show(result);
    EXPECT_EQ(result.value("size").toString(), "6x4");
    // 118 dots per centimetre times 2.54 is 299.72 dots per inch.
    EXPECT_NEAR(result.value("resolution").toDouble(), 299.72, 1e-6);
    EXPECT_EQ(result.value("make").toString(), "Cam") << show(result);
    EXPECT_FALSE(result.value("exposure").toString().isEmpty()) << show(result);
    // The whole list is compared: the unknown blend mode gives its one note, and the hidden and
    // deferred layer adds none.
    EXPECT_EQ(result.value("notes").toArray(),
              QJsonArray({"A layer in this Paint.NET file uses a blend mode Velmor does not have; it opened as Normal."}));
    const QJsonArray layers = result.value("layers").toArray();
    ASSERT_EQ(layers.size(), 3) << show(result);
    const QJsonObject background = layers[0].toObject();
    EXPECT_EQ(background.value("name").toString(), "Background");
    EXPECT_EQ(background.value("pixels").toString().toStdString(), joined(back.pixels));
    const QJsonObject multiply = layers[1].toObject();
    EXPECT_EQ(multiply.value("name").toString(), "Soft");
    EXPECT_FALSE(multiply.value("visible").toBool());
    EXPECT_EQ(multiply.value("mode").toString(), "multiply");
    // The file holds opacity as 0 to 255 and the script sees percent: 128 / 255 is about 50.2, and
    // the tolerance also accepts 50.
    EXPECT_NEAR(multiply.value("opacity").toDouble(), 128.0 / 255.0 * 100.0, 0.5);
    EXPECT_EQ(multiply.value("pixels").toString().toStdString(), joined(soft.pixels));
    const QJsonObject odd = layers[2].toObject();
    EXPECT_EQ(odd.value("mode").toString(), "normal");
    EXPECT_EQ(odd.value("bounds").toString(), "0 0 2 1");
    EXPECT_EQ(odd.value("pixels").toString(), "30,20,10,40,70,60,50,80");
}

TEST_F(McpPaintNet, DamagedFilesOpenAsTheirPreviewOrSayWhy) {
    const std::string thumbnail = pt::base64(velmor::test::read_bytes(
        velmor::test::made_by_command(folder_, "thumb.png", "/usr/bin/convert -size 3x2 xc:'#204060' PNG32:%o")));
    // The header claims 640 by 480, but the size expected below is 3x2: the document takes its
    // size from the thumbnail.
    velmor::test::write_bytes(path("preview.pdn"), pt::pdn_file(pt::header_text(640, 480, 2, thumbnail), {}));
    // This file has the PDN3 signature and ends one byte later, so it counts as damaged; the next
    // differs in the signature itself, so it counts as no Paint.NET document at all.
    velmor::test::write_bytes(path("cut.pdn"), velmor::test::Bytes{'P', 'D', 'N', '3', 0});
    velmor::test::write_bytes(path("other.pdn"), velmor::test::Bytes{'P', 'D', 'N', '4', 0, 0, 0, 0});

    const QJsonObject preview = run(QString(kReport).replace("%1", "preview.pdn")).toObject();
    ASSERT_FALSE(preview.contains("error")) << show(preview);
    EXPECT_EQ(preview.value("size").toString(), "3x2");
    EXPECT_EQ(preview.value("resolution").toDouble(), 96.0);
    EXPECT_EQ(preview.value("notes").toArray(),
              QJsonArray({"The layers in this Paint.NET file could not be read, so it opened as its small embedded "
                          "preview image."}));
    ASSERT_EQ(preview.value("layers").toArray().size(), 1);
    const QJsonObject layer = preview.value("layers").toArray()[0].toObject();
    EXPECT_EQ(layer.value("name").toString(), "Paint.NET preview");
    // The colour #204060 is 32, 64, 96 in decimal; the first of the six pixels is checked, with
    // full alpha.
    EXPECT_TRUE(layer.value("pixels").toString().startsWith("32,64,96,255"));

    // std::pair deduces const char* for both members, so texts of different lengths still share
    // one type in the loop's list.
    for (const auto& [file, message] : {std::pair{"cut.pdn", "This Paint.NET file is damaged and could not be opened."},
                                        std::pair{"other.pdn", "Not a Paint.NET document"}}) {
        const QJsonObject refused = run(QString(kReport).replace("%1", file)).toObject();
        EXPECT_TRUE(refused.value("error").toString().contains(QLatin1String(message))) << file << " " << show(refused);
    }
}

// The inflated graph, the blocks and the layers' pixels are held to the
// editor's memory budget: over it, the file opens as its preview.
TEST(McpPaintNetBudget, OpeningHoldsFilesToTheMemoryBudget) {
    const velmor::test::ScratchFolder folder("velmor-mcp-pdn-budget");
    const std::string thumbnail = pt::base64(velmor::test::read_bytes(
        velmor::test::made_by_command(folder, "thumb.png", "/usr/bin/convert -size 3x2 xc:'#204060' PNG32:%o")));
    pt::DocSpec doc;
    doc.width = 1024;
    doc.height = 1024;
    // 1024 by 1024 pixels of 4 bytes are 4 MiB, between the two budgets below. The round brackets
    // ask for that many bytes of value 7; braces would mean a list of two values.
    pt::LayerSpec layer{.name = "Big", .width = 1024, .height = 1024, .bgra = velmor::test::Bytes(std::size_t{4} << 20, 7)};
    layer.deferred = pt::Deferred{0, 1u << 20, false};
    doc.layers = {layer};
    const std::filesystem::path file = folder / "big.pdn";
    velmor::test::write_bytes(file, pt::pdn_of(doc, thumbnail));
    struct Case {
        const char* budget_mb;
        const char* answer;
    };
    // An answer is the size, the first layer's name and the notes, with spaces between; without
    // notes it ends in a space.
    const Case cases[] = {
        {"64", "1024x1024 Big "},
        {"2", "3x2 Paint.NET preview This Paint.NET image is too large for Velmor to open its layers, so it opened as "
              "its small embedded preview image."},
    };
    for (const Case& c : cases) {
        // The budget is part of the environment the child starts with, so each case needs a new
        // child, and request id 1 can serve again.
        Connector connector(QStringList{}, {{"VELMOR_HISTORY_BUDGET_TEST_MB", c.budget_mb}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QString code = QStringLiteral("var d = app.open('%1');"
                                            " velmor.setResult(d.width + 'x' + d.height + ' ' + d.layers[0].name + ' ' +"
                                            " d.importNotes.join('|'));")
                                 .arg(QString::fromStdString(file.string()));
        const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        EXPECT_EQ(structured(reply).value("result").toString().toStdString(), c.answer) << c.budget_mb;
    }
}

}  // namespace
