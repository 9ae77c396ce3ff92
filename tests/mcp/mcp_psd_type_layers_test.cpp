// Type layers that psd-tools assembled open through velmor-mcp as text
// layers with their names and pixel bounds, and saveAs writes their type
// tool blocks back byte for byte, as psd-tools finds them: the same text,
// style runs, fonts and paragraph justification.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_type_layer_script.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Argument: a file. One line per layer: its name and its stored type tool block in hex.
constexpr const char* kListTypeBlocks = R"PY(
import io
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    block = record.tagged_blocks.get(Tag.TYPE_TOOL_OBJECT_SETTING) if record.tagged_blocks else None
    if block is None:
        print(record.name + '|-')
        continue
    out = io.BytesIO()
    block.data.write(out)
    print(record.name + '|' + out.getvalue().hex())
)PY";

TEST(McpPsdTypeLayers, TypeLayersOpenAsTextAndKeepTheirBlocks) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path base = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    // Damaged engine data opens the same way, from the stored pixels.
    for (const std::string mode : {"", "malformed"}) {
        const std::filesystem::path source = work / ("type-layers" + mode + ".psd");
        const std::filesystem::path target = work / ("saved-type-layers" + mode + ".psd");
        const tools::ToolOutput made =
            tools::run_python("psd_tools_make_type_layers.py", tools::kMakeTypeLayers,
                              tools::shell_quoted(base) + " " + tools::shell_quoted(source) + " " + mode);
        ASSERT_EQ(made.status, 0) << made.text;

        const QString code = QStringLiteral("var d = app.open('%1');"
                                            "var rows = d.layers.map(function (l) {"
                                            "  var b = l.bounds;"
                                            "  return [l.name, l.isText, b.x, b.y, b.width, b.height].join(' ');"
                                            "});"
                                            "var saved = d.saveAs('%2'); d.close();"
                                            "velmor.setResult(saved + ':' + rows.join(','));")
                                 .arg(QString::fromStdString(source.string()), QString::fromStdString(target.string()));
        const QJsonObject result = structured(connector.tool(id++, "execute_script", {{"code", code}}));
        EXPECT_EQ(result.value("result").toString(),
                  QStringLiteral("true:Background false 0 0 48 32,Hello true 2 4 28 16,Winter Sale -40% true 5 10 35 20"))
            << show(result);

        const tools::ToolOutput before =
            tools::run_python("psd_tools_list_type_blocks.py", kListTypeBlocks, tools::shell_quoted(source));
        ASSERT_EQ(before.status, 0) << before.text;
        const tools::ToolOutput after =
            tools::run_python("psd_tools_list_type_blocks.py", kListTypeBlocks, tools::shell_quoted(target));
        ASSERT_EQ(after.status, 0) << after.text;
        EXPECT_NE(before.text.find("Hello|0001"), std::string::npos) << before.text;
        EXPECT_EQ(after.text, before.text) << mode;
        if (!mode.empty()) {
            continue;
        }
        // Text, style runs, fonts and paragraph justification as psd-tools put them in.
        const tools::ToolOutput runs =
            tools::run_python("psd_tools_read_type_layers.py", tools::kReadTypeLayers, tools::shell_quoted(target));
        ASSERT_EQ(runs.status, 0) << runs.text;
        EXPECT_EQ(runs.text,
                  "Hello|'Hello World\\rSecond\\r'|6 6 7|12 18.5 30|#ff0000 #0000ff #ff0000|"
                  "ArialMT,TimesNewRomanPS-BoldItalicMT,ArialMT|12 7|0 2\n"
                  "Winter Sale -40%|'Sale\\rNow\\r'|5 4|24 9|#0000ff #ff0000|"
                  "TimesNewRomanPS-BoldItalicMT,ArialMT|5 4|1 3\n");
    }
}

}  // namespace
