// Layer effects of PSDs made by psd-tools show in the agent's preview: a
// square with a drop shadow straight down and a colour overlay shows the
// shadow at its offset below the square and the overlay colour inside it; a
// square with an outside stroke and an inner bevel shows the stroke colour
// in the ring around it and lighter and darker edges on its lit and unlit
// sides; a gradient overlay spans its square from end colour to end colour,
// and a pattern linked with its layer starts at the layer and moves with it.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <string>
#include <tuple>

namespace velmor {
namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Arguments: the effects fixture, the file to write. Keeps its first layer
// (an opaque red 10 x 10 square at (1, 0)) and gives it a hard blue drop
// shadow 6 pixels straight down at full opacity in the normal mode and a
// green colour overlay, both in the layer's effects descriptor.
constexpr const char* kPsdToolsMakeEffects = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info
layer = info.layer_records[0]
fx = layer.tagged_blocks[Tag.OBJECT_BASED_EFFECTS_LAYER_INFO].data
overlay = info.layer_records[6].tagged_blocks[Tag.OBJECT_BASED_EFFECTS_LAYER_INFO].data[b'SoFi']

def colour(c, r, g, b):
    c[b'Rd  '].value, c[b'Grn '].value, c[b'Bl  '].value = float(r), float(g), float(b)

shadow = fx[b'DrSh']
shadow[b'Md  '].enum = b'Nrml'
colour(shadow[b'Clr '], 0, 0, 255)
shadow[b'Opct'].value = 100.0
shadow[b'lagl'].value = 90.0
shadow[b'Dstn'].value = 6.0
shadow[b'Ckmt'].value = 0.0
shadow[b'blur'].value = 0.0
colour(overlay[b'Clr '], 0, 255, 0)
fx[b'SoFi'] = overlay
fx[b'numModifyingFX'].value = 2
del layer.tagged_blocks[Tag.EFFECTS_LAYER]
del info.layer_records[1:]
del info.channel_image_data[1:]
info.layer_count = -1 if info.layer_count < 0 else 1
psd.save(sys.argv[2])

check = PSDImage.open(sys.argv[2])
print(' '.join(type(e).__name__ for l in check for e in l.effects))
)";

// Arguments: the effects fixture, the file to write. Keeps the bevelled
// square (an opaque red 10 x 10 square at (1, 11) with an inner bevel of
// size 3 lit from 120 degrees) and adds the blue outside stroke of size 3 of
// the fixture's stroke layer to its effects descriptor.
constexpr const char* kPsdToolsMakeStrokeBevel = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info
layer = info.layer_records[4]
fx = layer.tagged_blocks[Tag.OBJECT_BASED_EFFECTS_LAYER_INFO].data
fx[b'FrFX'] = info.layer_records[8].tagged_blocks[Tag.OBJECT_BASED_EFFECTS_LAYER_INFO].data[b'FrFX']
fx[b'numModifyingFX'].value = 2
del layer.tagged_blocks[Tag.EFFECTS_LAYER]
info.layer_records[:] = [layer]
data = info.channel_image_data[4]
del info.channel_image_data[1:]
info.channel_image_data[0] = data
info.layer_count = -1 if info.layer_count < 0 else 1
psd.save(sys.argv[2])

check = PSDImage.open(sys.argv[2])
print(' '.join(type(e).__name__ for l in check for e in l.effects), check[0].bbox)
)";

QImage preview_image(const QJsonObject& result) {
    const QJsonObject image = result.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(result);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// Opens `path` through velmor-mcp and returns its preview.
QImage opened_preview(Connector& connector, int& id, const std::filesystem::path& path) {
    const QString open = QStringLiteral("var d = app.open('%1'); velmor.setResult(d.id);")
                             .arg(QString::fromStdString(path.string()));
    const QJsonObject opened = structured(connector.tool(id++, "execute_script", {{"code", open}}));
    const QString document = opened.value("result").toString();
    EXPECT_FALSE(document.isEmpty()) << show(opened);
    return preview_image(connector.tool(id++, "get_preview", {{"documentId", document}}));
}

TEST(McpLayerEffectsPreview, DropShadowAndColourOverlayShowInThePreview) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "effects.psd";
    const std::filesystem::path made = work / "shadow-overlay.psd";
    const tools::ToolOutput output = tools::run_python("psd_tools_make_effects.py", kPsdToolsMakeEffects,
                                                       tools::shell_quoted(source) + " " + tools::shell_quoted(made));
    ASSERT_EQ(output.status, 0) << output.text;
    ASSERT_NE(output.text.find("DropShadow ColorOverlay"), std::string::npos) << output.text;

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString open = QStringLiteral("var d = app.open('%1'); velmor.setResult(d.id);")
                             .arg(QString::fromStdString(made.string()));
    const QJsonObject opened = structured(connector.tool(1, "execute_script", {{"code", open}}));
    const QString id = opened.value("result").toString();
    ASSERT_FALSE(id.isEmpty()) << show(opened);

    const QImage preview = preview_image(connector.tool(2, "get_preview", {{"documentId", id}}));
    ASSERT_EQ(preview.width(), 48);
    ASSERT_EQ(preview.height(), 32);
    const auto at = [&](int x, int y) {
        const std::uint8_t* p = preview.constScanLine(y) + x * 4;
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    };
    // The square (1..10, 0..9) takes the overlay colour; its shadow lies
    // 6 pixels lower, visible below it (rows 10..15); the rest is empty.
    for (const auto& [x, y] : {std::pair{1, 0}, {5, 5}, {10, 9}, {5, 3}}) {
        EXPECT_EQ(at(x, y), "0,255,0,255") << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{1, 10}, {5, 12}, {10, 15}}) {
        EXPECT_EQ(at(x, y), "0,0,255,255") << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{5, 16}, {0, 12}, {11, 12}, {20, 5}}) {
        EXPECT_EQ(preview.constScanLine(y)[x * 4 + 3], 0) << x << "," << y << " is " << at(x, y);
    }
}

TEST(McpLayerEffectsPreview, StrokeAndBevelShowInThePreview) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "effects.psd";
    const std::filesystem::path made = work / "stroke-bevel.psd";
    const tools::ToolOutput output = tools::run_python("psd_tools_make_stroke_bevel.py", kPsdToolsMakeStrokeBevel,
                                                       tools::shell_quoted(source) + " " + tools::shell_quoted(made));
    ASSERT_EQ(output.status, 0) << output.text;
    ASSERT_NE(output.text.find("BevelEmboss Stroke"), std::string::npos) << output.text;

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const QImage preview = opened_preview(connector, id, made);
    ASSERT_EQ(preview.width(), 48);
    ASSERT_EQ(preview.height(), 32);
    const auto px = [&](int x, int y) { return preview.constScanLine(y) + x * 4; };
    const auto text = [&](int x, int y) {
        const std::uint8_t* p = px(x, y);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    };
    // The square spans (1..10, 11..20); the stroke rings it three pixels wide.
    for (const auto& [x, y] : {std::pair{5, 8}, {5, 10}, {12, 15}, {13, 15}, {5, 23}, {0, 15}}) {
        EXPECT_EQ(text(x, y), "0,0,255,255") << x << "," << y;
    }
    EXPECT_EQ(px(5, 7)[3], 0) << text(5, 7);
    EXPECT_EQ(px(14, 15)[3], 0) << text(14, 15);
    // Lit from the upper left: the top and left edges are screened lighter,
    // the bottom and right edges multiplied darker, the flat middle is red.
    EXPECT_GT(px(5, 11)[1], 40) << text(5, 11);
    EXPECT_GT(px(1, 15)[1], 40) << text(1, 15);
    EXPECT_LT(px(5, 20)[0], 215) << text(5, 20);
    EXPECT_LT(px(10, 15)[0], 215) << text(10, 15);
    EXPECT_EQ(text(5, 15), "255,0,0,255");
}

TEST(McpLayerEffectsPreview, GradientAndLinkedPatternOverlaysFollowTheirLayer) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "effects.psd";
    int id = 1;
    const QImage preview = opened_preview(connector, id, source);
    ASSERT_EQ(preview.width(), 48);
    ASSERT_EQ(preview.height(), 32);
    const auto text_at = [](const QImage& image, int x, int y) {
        const std::uint8_t* p = image.constScanLine(y) + x * 4;
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    };
    // The linear overlay at 90 degrees aligned with the square (37..46,
    // 11..20) runs from yellow on its bottom row up to green on its top row.
    for (const int x : {37, 41, 46}) {
        EXPECT_EQ(text_at(preview, x, 11), "0,160,0,255") << x;
        EXPECT_EQ(text_at(preview, x, 20), "255,255,0,255") << x;
    }
    // Rows the same distance from the middle lie the same distance from the ends.
    const auto red = [&](int y) { return static_cast<int>(preview.constScanLine(y)[41 * 4]); };
    EXPECT_EQ(red(12) + red(19), 255);
    EXPECT_EQ(red(15) + red(16), 255);

    // The 4 × 4 checker (255 where x < 2 equals y < 2, else 64) linked with
    // the square at (13, 22) starts at the square's corner.
    const auto checker = [&](const QImage& image, int left) {
        for (const auto& [dx, dy, grey] : {std::tuple{0, 0, 255}, {1, 1, 255}, {2, 0, 64}, {0, 2, 64}, {3, 3, 255},
                                           {4, 0, 255}, {6, 6, 255}, {6, 4, 64}}) {
            const std::string expected = std::to_string(grey) + "," + std::to_string(grey) + "," +
                                         std::to_string(grey) + ",255";
            EXPECT_EQ(text_at(image, left + dx, 22 + dy), expected) << "square at " << left << ": " << dx << ","
                                                                    << dy;
        }
    };
    checker(preview, 13);
    // Moved three pixels to the right, the square takes its pattern along.
    const QJsonObject moved = connector.tool(
        id++, "execute_script",
        {{"code", "var l = app.activeDocument.findLayer('Pattern Overlay'); l.x = l.x + 3; velmor.setResult(l.x);"}});
    ASSERT_EQ(structured(moved).value("result").toInt(), 16) << show(moved);
    checker(preview_image(connector.tool(id++, "get_preview", {})), 16);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
}  // namespace velmor
