// An agent opens, through velmor-mcp, files that peers wrote or read: Targa
// files of both origins from Pillow open as Pillow decodes them; an SVG
// whose style rules use selectors Velmor does not apply opens with each of
// them named in the notes; a PSD saved with a smart filter reopens with the
// stack editable, and psd-tools reads the filters added after the reopen.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using velmor::test::Bytes;
using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::shell_quoted;
using velmor::test::show;
namespace tools = velmor::psd::testing;

// The pixels of the file's one layer, or of its visible composite when %2 is true.
constexpr const char* kComposite = R"(
var d = app.open(%1); var notes = d.importNotes; if (%2) { d.flatten(); }
var p = d.layers[0].getPixels();
velmor.setResult({size: [p.width, p.height], notes: notes, pixels: Array.from(new Uint8Array(p.data))});
)";

QJsonObject opened_pixels(Connector& connector, int id, const std::filesystem::path& path, bool flatten) {
    const QString code = QString(kComposite)
                             .replace("%1", "'" + QString::fromStdString(path.string()) + "'")
                             .replace("%2", flatten ? "true" : "false");
    return script_result(connector, id, code).toObject();
}

Bytes bytes_of(const QJsonValue& array) {
    Bytes bytes;
    for (const QJsonValue& value : array.toArray()) {
        bytes.push_back(static_cast<std::uint8_t>(value.toInt()));
    }
    return bytes;
}

// Pillow's "orientation" -1 stores the bottom row first (descriptor origin
// bits 0), 1 the top row first (0x20); each file opens as Pillow reads it,
// which is the picture Pillow was given.
TEST(McpOpenAsPeersRead, TargaFilesOfBothOriginsOpenAsPillowReadsThem) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path work = connector.home().work().toStdString();
    const velmor::test::Rgba picture = velmor::test::test_picture(19, 7, true, 3);
    std::ofstream(work / "src.rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.pixels.data()),
               static_cast<std::streamsize>(picture.pixels.size()));
    int id = 0;
    for (const int orientation : {-1, 1}) {
        for (const char* compression : {"None", "\"tga_rle\""}) {
            const std::filesystem::path file = work / ("pillow" + std::to_string(orientation + 1) + ".tga");
            const velmor::test::CommandOutput wrote = velmor::test::run_command(
                std::string("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                            "Image.frombytes(\"RGBA\", (19, 7), open(sys.argv[1], \"rb\").read())"
                            ".save(sys.argv[2], orientation=int(sys.argv[3]), compression=") +
                compression + ")' " + shell_quoted(work / "src.rgba") + " " + shell_quoted(file) + " " +
                std::to_string(orientation) + " 2>&1");
            ASSERT_EQ(wrote.status, 0) << wrote.text;
            const std::string what = std::to_string(orientation) + " " + compression;
            EXPECT_EQ(velmor::test::read_bytes(file).at(17) & 0x30, orientation > 0 ? 0x20 : 0) << what;
            const QJsonObject opened = opened_pixels(connector, ++id, file, false);
            EXPECT_EQ(opened.value("size"), (QJsonArray{19, 7})) << what;
            const Bytes pixels = bytes_of(opened.value("pixels"));
            EXPECT_EQ(pixels, velmor::test::pillow_pixels(file, "RGBA")) << what;
            EXPECT_EQ(pixels, picture.pixels) << what;
        }
    }
}

// Only element, class and id selectors apply: the rule with a combinator
// leaves its square black and is named once, with the others skipped.
TEST(McpOpenAsPeersRead, SvgStyleRulesThatDoNotApplyAreNamedInTheNotes) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path file = std::filesystem::path(connector.home().work().toStdString()) / "rows.svg";
    std::ofstream(file) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="10">
<style>g.row rect { fill: blue } .a { fill: red } rect[x] { fill: lime } g.row
  rect { fill: blue } rect:first-child, g > rect { fill: lime }</style>
<g class="row"><rect class="a" width="10" height="10"/><rect x="20" width="10" height="10"/></g></svg>)";
    const QJsonObject opened = opened_pixels(connector, 1, file, true);
    const auto skipped = [](const char* selector) {
        return QStringLiteral("SVG style rule \"%1\" was skipped: Velmor applies only element, class and id selectors")
            .arg(selector);
    };
    EXPECT_EQ(opened.value("notes"),
              (QJsonArray{skipped("g.row rect"), skipped("rect[x]"), skipped("rect:first-child"), skipped("g > rect")}))
        << show(opened);
    const Bytes pixels = bytes_of(opened.value("pixels"));
    ASSERT_EQ(pixels.size(), 30u * 10 * 4);
    const auto at = [&](int x) {
        const auto first = pixels.begin() + (5 * 30 + x) * 4;
        return Bytes(first, first + 4);
    };
    EXPECT_EQ(at(5), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(at(25), (Bytes{0, 0, 0, 255}));
}

// The smart filters of each smart object of a file, one line each: "layer|filter names".
constexpr const char* kListSmartFilters = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
for layer in PSDImage.open(sys.argv[1]).descendants():
    sold = layer._record.tagged_blocks.get_data(Tag.SMART_OBJECT_LAYER_DATA1)
    if sold is not None and b'filterFX' in sold.data:
        names = [item[b'Nm  '].value.rstrip('\x00') for item in sold.data[b'filterFX'][b'filterFXList']]
        print(layer.name + '|' + ','.join(names))
)";

// Our own file reopens with the abilities it was saved with: a filter can be
// added to the stack it carries, and the next save holds both.
TEST(McpOpenAsPeersRead, APsdSavedWithASmartFilterTakesMoreFiltersWhenReopened) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString work = connector.home().work();
    const QString source = QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/smart-object.psd");
    const QJsonArray reopened =
        script_result(connector, 1,
                      QStringLiteral("var d = app.open('%1'); d.findLayer('quadrants')"
                                     ".addSmartFilter('velmor.filters.gaussian_blur', {radius: 2});"
                                     "d.saveAs('%2/first.psd'); d.close();"
                                     "var r = app.open('%2/first.psd'), s = r.findLayer('quadrants');"
                                     "var added = s.addSmartFilter('velmor.filters.median', {});"
                                     "r.saveAs('%2/second.psd');"
                                     "velmor.setResult([added].concat(s.smartFilters.map(function (f) {"
                                     "  return f.filterId; })));")
                          .arg(source, work))
            .toArray();
    EXPECT_EQ(reopened, (QJsonArray{1, "velmor.filters.gaussian_blur", "velmor.filters.median"}));
    const tools::ToolOutput listed = tools::run_python("psd_tools_list_reopened_filters.py", kListSmartFilters,
                                                       tools::shell_quoted((work + "/second.psd").toStdString()));
    ASSERT_EQ(listed.status, 0) << listed.text;
    EXPECT_EQ(tools::lines_of(listed.text), (std::vector<std::string>{"quadrants|Gaussian Blur...,Median..."}));
}

}  // namespace
