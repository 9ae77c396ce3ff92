// Type layers made through velmor-mcp (point, box, area and path text) are
// saved to PSD with their text objects and frames in the document's text
// engine block, which psd-tools' EngineData2 reads back.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>
#include <QVariant>

#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Argument: a PSD. One line per text object: text (returns as "|"), style
// run lengths, frame properties /0 (or "-") and /6, geometry number count.
constexpr const char* kListTextObjects = R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
data = psd._record.layer_and_mask_information.tagged_blocks.get_data(Tag.TEXT_ENGINE_DATA)

def d(node, *keys):
    for key in keys:
        if isinstance(key, int):
            node = node[key]
        else:
            node = next(v for k, v in node.items() if str(k).strip("'") == key)
    return node

def has(node, key):
    return any(str(k).strip("'") == key for k in node.keys())

frames = d(data, '0', '8', '0')
for item in d(data, '1', '1'):
    text = str(d(item, '0', '0').value).rstrip('\r').replace('\r', '|')
    styles = ','.join(str(int(d(s, '1'))) for s in d(item, '0', '6', '0'))
    frame = d(frames, int(d(item, '1', '0', 0, '0')), '0')
    props = d(frame, '2')
    kind = str(int(d(props, '0'))) if has(props, '0') else '-'
    ends = ','.join('%g' % float(v) for v in d(props, '6'))
    geometry = len(d(frame, '1', '0')) if has(frame, '1') else 0
    print('%s;%s;%s;%s;%d' % (text, styles, kind, ends, geometry))
)PY";

// Makes one layer of each text kind in a single document, so that each text object has to point at
// its own frame among several. psd-tools checks the stored block first, then the editor opens the
// file again to show that the frames can be read back.
TEST(McpPsdTextObjects, TypeLayersMadeByScriptsCarryTheirObjectsAndFrames) {
    ConnectorHome home;
    const std::filesystem::path target = std::filesystem::path(home.work().toStdString()) / "text-objects.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Four backslashes here are two in the script and one in the text. That backslash and the
    // parentheses have a meaning of their own in engine data strings, so the first layer also
    // tests their escaping.
    const QString code =
        QStringLiteral(
            "var d = app.newDocument(400, 300);"
            "d.addTextLayer('Point (1)\\\\', {x: 10, y: 40, size: 20});"
            "d.addTextLayer('Box\\nlines', {x: 10, y: 80, size: 16, box: {width: 200, height: 50}});"
            "d.addTextLayer('Area', {size: 16, area: {subpaths: [{closed: true, anchors: ["
            "{x: 20, y: 150}, {x: 180, y: 150}, {x: 180, y: 250}, {x: 20, y: 250}]}]}});"
            "d.addTextLayer('Path', {size: 16, path: {subpaths: [{closed: false, anchors: ["
            "{x: 200, y: 200}, {x: 300, y: 220}, {x: 380, y: 200}]}]}});"
            "var saved = d.saveAs('%1'); d.close(); velmor.setResult(String(saved));")
            .arg(QString::fromStdString(target.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    ASSERT_EQ(result.value("result").toString(), QStringLiteral("true")) << show(result);

    const tools::ToolOutput listed =
        tools::run_python("psd_tools_list_text_objects.py", kListTextObjects, tools::shell_quoted(target));
    ASSERT_EQ(listed.status, 0) << listed.text;
    const std::vector<std::string> lines = tools::lines_of(listed.text);
    // The checks below index the lines directly, so a wrong count has to stop the test here.
    ASSERT_EQ(lines.size(), 4u) << listed.text;
    // Run lengths include the closing return: 10 characters plus 1 make 11. Point text has no
    // frame kind and no outline, hence the dash and the 0.
    EXPECT_EQ(lines[0], "Point (1)\\;11;-;-1,-1;0");
    // "Box" is 3, the line break 1, and "lines" with the closing return 6. The box has four sides
    // and 32 outline numbers, which is 8 for each side.
    EXPECT_EQ(lines[1], "Box|lines;3,1,6;1;-2,-2;32");
    EXPECT_EQ(lines[2], "Area;5;1;-3,-3;32");
    // The end of the range along the path is left open, so the start and the tail of the line are
    // checked separately. Three anchors on an open path make 2 segments, and 2 * 8 gives the 16
    // numbers.
    EXPECT_EQ(lines[3].substr(0, 10), "Path;5;2;0") << lines[3];
    EXPECT_EQ(lines[3].substr(lines[3].size() - 3), ";16") << lines[3];

    // Opened again, area and path text keep their outline and their path.
    const QString reopen =
        QStringLiteral(
            "var d = app.open('%1'); var out = {};"
            "d.layers.forEach(function (l) { if (!l.isText) return;"
            " var frame = l.textArea || l.textPath; out[l.text] = frame ? [l.textArea ? 'area' : 'path',"
            " frame.subpaths[0].anchors.map(function (a) { return Math.round(a.x) + ',' + Math.round(a.y); })"
            ".join(' ')] : null; });"
            "var p = d.findLayer('Path'); out.range = p.textPathRange ? [p.textPathRange.start >= 0,"
            " p.textPathRange.end > p.textPathRange.start] : null; velmor.setResult(out);")
            .arg(QString::fromStdString(target.string()));
    const QJsonObject reopened = structured(connector.tool(2, "execute_script", {{"code", reopen}}));
    const QJsonObject frames = reopened.value("result").toObject();
    // An absent or null entry turns into an empty list, so a lost frame fails the comparison. The
    // first item tells area from path, and the second also checks the order of the anchors.
    EXPECT_EQ(frames.value("Area").toVariant().toStringList(),
              (QStringList{"area", "20,150 180,150 180,250 20,250"}))
        << show(reopened);
    EXPECT_EQ(frames.value("Path").toVariant().toStringList(), (QStringList{"path", "200,200 300,220 380,200"}))
        << show(reopened);
    // The exact range is not fixed here: the script reports whether the start is at least 0 and
    // whether the end lies after it.
    EXPECT_EQ(frames.value("range").toVariant().toList(), (QVariantList{true, true})) << show(reopened);
}

}  // namespace
