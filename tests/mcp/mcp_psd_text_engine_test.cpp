// The document's text engine block travels through velmor-mcp as an agent
// drives it: a "Txt2" block that psd-tools wrote (engine data with text
// objects, or bytes that are no engine data at all) is opened with app.open,
// saved with saveAs, and found again byte for byte by psd-tools.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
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

// Arguments: source, output, "engine" or "raw".
constexpr const char* kAddTextEngine = R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.tagged_blocks import TaggedBlock, TaggedBlocks
from psd_tools.psd.engine_data import EngineData2, Dict, List, String, Integer, Float, Property

def D(*pairs):
    d = Dict()
    for key, value in pairs:
        d[Property(key)] = value
    return d

def text_object(text, frame):
    view = D(('0', List([D(('0', Integer(frame)))])))
    return D(('0', D(('0', String(text)))), ('1', view))

def frame(start, end, outline=()):
    data = D(('0', Integer(2 if start != end else 0)), ('6', List([Float(start), Float(end)])))
    shape = D(('0', List([Float(v) for v in outline])))
    return D(('0', D(('1', shape), ('2', data))))

psd = PSDImage.open(sys.argv[1])
if sys.argv[3] == 'engine':
    block = EngineData2()
    block[Property('0')] = D(('1', D(('0', List([])))),
                             ('8', D(('0', List([frame(-1.0, -1.0), frame(-2.0, -2.0),
                                                 frame(0.0, 1.0, [0, 0, 1, 1, 2, 2, 3, 3])])))))
    block[Property('1')] = D(('1', List([text_object('Point (one)\r', 0), text_object('Box\r', 1),
                                         text_object('Path\r', 2)])))
    data = block
else:
    # A stray close at the outermost level: not engine data for us.
    data = b' /0 1 >> /1 2 \x00'
info = psd._record.layer_and_mask_information
if info.tagged_blocks is None:
    info.tagged_blocks = TaggedBlocks()
info.tagged_blocks[Tag.TEXT_ENGINE_DATA] = TaggedBlock(key=Tag.TEXT_ENGINE_DATA, data=data)
psd.save(sys.argv[2])
)PY";

// Argument: a file. The stored "Txt2" payload in hex, then the texts of its
// objects as psd-tools reads them (none when it is no engine data).
constexpr const char* kListTextEngine = R"PY(
import struct
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

stored = open(sys.argv[1], 'rb').read()
at = stored.find(b'8BIMTxt2')
length = struct.unpack('>I', stored[at + 8:at + 12])[0]
print(stored[at + 12:at + 12 + length].hex())
psd = PSDImage.open(sys.argv[1])
data = psd._record.layer_and_mask_information.tagged_blocks.get_data(Tag.TEXT_ENGINE_DATA)
if hasattr(data, 'items') and '1' in data:
    for item in data['1']['1']:
        print(repr(item['0']['0'].value))
print(len(psd._record.layer_and_mask_information.layer_info.layer_records))
)PY";

// Each round builds a source file with psd-tools, lets the editor open and save it, and lists
// source and target with the same script. The raw round shows that a block which cannot be parsed
// as engine data is carried along too, not dropped or rebuilt.
TEST(McpPsdTextEngine, TheDocumentsTextEngineBlockSurvivesOpenAndSaveAs) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path base = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "layers-basic.psd";

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // One connector process serves both rounds, so each request takes the next id.
    int id = 1;
    // The loop variable is a std::string because the paths are built with +, which does not join
    // two string literals. Its value also picks the Python branch: "engine" builds text objects,
    // and the other word stores the malformed bytes.
    for (const std::string kind : {"engine", "raw"}) {
        const std::filesystem::path source = work / (kind + ".psd");
        const std::filesystem::path target = work / ("saved-" + kind + ".psd");
        const tools::ToolOutput made =
            tools::run_python("psd_tools_add_text_engine.py", kAddTextEngine,
                              tools::shell_quoted(base) + " " + tools::shell_quoted(source) + " " + kind);
        ASSERT_EQ(made.status, 0) << made.text;

        // The result is one string, for example "true:3" for a document with 3 layers. The
        // document is closed at the end so that the next round starts without it.
        const QString code = QStringLiteral("var d = app.open('%1');"
                                            "var n = d.layers.length;"
                                            "var saved = d.saveAs('%2'); d.close();"
                                            "velmor.setResult(saved + ':' + n);")
                                 .arg(QString::fromStdString(source.string()), QString::fromStdString(target.string()));
        const QJsonObject result = structured(connector.tool(id++, "execute_script", {{"code", code}}));
        // Just the prefix is checked; the layer count is there for the failure message. A script
        // that failed gives no string, which does not start with "true:" either.
        EXPECT_TRUE(result.value("result").toString().startsWith("true:")) << show(result);

        // The listing takes out the block's bytes, its texts and the number of layer records. The
        // rest of the file may differ after a save, so comparing whole files would be too strict.
        const tools::ToolOutput before =
            tools::run_python("psd_tools_list_text_engine.py", kListTextEngine, tools::shell_quoted(source));
        ASSERT_EQ(before.status, 0) << before.text;
        const tools::ToolOutput after =
            tools::run_python("psd_tools_list_text_engine.py", kListTextEngine, tools::shell_quoted(target));
        ASSERT_EQ(after.status, 0) << after.text;
        // The first line of the listing is the payload in hex, so equal text means equal bytes.
        // The last line makes sure that no layer record was lost or added on the way.
        EXPECT_EQ(after.text, before.text) << kind;
        // Checks the source itself, so that two equally empty listings cannot pass as a success.
        // Python's repr prints a return as a backslash and an r, hence the doubled backslashes
        // here. The raw block yields no texts, so this applies to one round.
        if (kind == "engine") {
            EXPECT_NE(before.text.find("'Point (one)\\r'\n'Box\\r'\n'Path\\r'\n"), std::string::npos) << before.text;
        }
    }
}

}  // namespace
