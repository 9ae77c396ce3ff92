// An agent asks velmor-mcp for the CSS of layers it built: the text equals
// the golden file, and an independent CSS parser (tinycss2) reads every rule
// without an error and finds the declarations as written.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Prints "selector|property: value" per declaration, or "ERROR ..." for each
// parse error of the sheet, a rule or a declaration.
constexpr const char* kReadBack = R"(
import sys, tinycss2
sheet = tinycss2.parse_stylesheet(open(sys.argv[1], encoding='utf-8').read(), skip_whitespace=True,
                                  skip_comments=True)
for rule in sheet:
    if rule.type == 'error':
        print('ERROR', rule.message)
        continue
    selector = tinycss2.serialize(rule.prelude).strip()
    for item in tinycss2.parse_declaration_list(rule.content, skip_whitespace=True, skip_comments=True):
        if item.type != 'declaration':
            print('ERROR', getattr(item, 'message', item.type))
            continue
        print('%s|%s: %s' % (selector, item.name, tinycss2.serialize(item.value).strip()))
)";

// The same lines read off our own text.
std::string lines_of(const std::string& css) {
    std::istringstream in(css);
    std::string line;
    std::string selector;
    std::string out;
    // This depends on the exporter's layout: one selector line ending in " {", then one
    // declaration per line, indented by two spaces and closed by a semicolon. The selector carries
    // over from line to line, so several declarations share it. Closing braces, blank lines and
    // unindented comments match neither branch and add nothing, just as the Python side skips
    // comments and whitespace.
    while (std::getline(in, line)) {
        // The size check comes first because back() on an empty string is undefined.
        if (line.size() > 2 && line.back() == '{') {
            // Drops the space and the brace: ".a {" has 4 characters, and the first 2 give ".a".
            selector = line.substr(0, line.size() - 2);
        } else if (line.rfind("  ", 0) == 0 && line.back() == ';') {
            // Drops two characters of indent and the final semicolon: "  width: 9px;" has 13
            // characters, and the 10 from index 2 give "width: 9px". The joined line must match
            // the Python print format exactly, including the bar and the newline.
            out += selector + "|" + line.substr(2, line.size() - 3) + "\n";
        }
    }
    return out;
}

// With VELMOR_WRITE_GOLDEN set, to any value at all, the golden file is overwritten and nothing is
// compared, so such a run says nothing about changes in the text.
void expect_golden(const std::string& text, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "css" / name;
    if (std::getenv("VELMOR_WRITE_GOLDEN") != nullptr) {
        velmor::test::write_bytes(golden, velmor::test::Bytes(text.begin(), text.end()));
        return;
    }
    const velmor::test::Bytes bytes = velmor::test::read_bytes(golden);
    EXPECT_EQ(text, std::string(bytes.begin(), bytes.end())) << name;
}

// Runs the sheet through tinycss2 in a separate process and compares its listing with lines_of()
// as one string, so order counts too. A parse error prints an ERROR line that lines_of() does not
// produce, which makes the texts differ.
void expect_parsed_as_written(const std::string& css, const velmor::test::ScratchFolder& folder, const std::string& name) {
    const std::filesystem::path file = folder / (name + ".css");
    const std::filesystem::path script = folder / "read_back.py";
    velmor::test::write_bytes(file, velmor::test::Bytes(css.begin(), css.end()));
    const std::string code = kReadBack;
    velmor::test::write_bytes(script, velmor::test::Bytes(code.begin(), code.end()));
    // Standard error joins the output, so a Python traceback, such as one for a missing tinycss2,
    // shows up in the failed comparison.
    const velmor::test::CommandOutput parsed = velmor::test::run_command(
        "/usr/bin/python3 " + velmor::test::shell_quoted(script.string()) + " " +
        velmor::test::shell_quoted(file.string()) + " 2>&1");
    EXPECT_EQ(parsed.text, lines_of(css)) << name;
}

// Layers of every kind the exporter looks at, built by the agent.
constexpr const char* kBuild = R"(
var d = app.newDocument(400, 300); d.layers[0].name = 'Paper';
var card = d.addShape('  My Layer!! ', {type: 'rectangle', x: 20, y: 20, width: 120, height: 80, radius: 12},
  {fill: '#3366ff', stroke: {width: 4, paint: '#111827', alignment: 'center'}});
card.opacity = 80; card.blendMode = 'multiply';
d.addShape('2nd', {type: 'ellipse', x: 160, y: 20, width: 60, height: 40}, {fill: '#f59e0b'});
var glow = d.addShape('Glow', {type: 'rectangle', x: 240, y: 20, width: 100, height: 50}, {fill: {type: 'gradient',
  gradient: {type: 'linear', angle: 0, colorStops: [{position: 0, color: '#ff0000'}, {position: 1, color: '#0000ff'}]}}});
glow.blendMode = 'linear-dodge';
var set = d.addGroup('Set');
var boxes = [];
for (var i = 0; i < 3; ++i) {
  boxes.push(d.addShape('Box', {type: 'rectangle', x: 20 + 40 * i, y: 150, width: 30, height: 30}, {fill: '#16a34a'}));
}
d.moveLayers(boxes, {parentId: set.id, index: 0});
var faint = d.addShape('Faint', {type: 'rectangle', x: 200, y: 150, width: 20, height: 20}, {fill: '#000000'});
faint.opacity = 99.4;
var hidden = d.addShape('Hidden', {type: 'rectangle', x: 250, y: 150, width: 20, height: 20}, {fill: '#000000'});
hidden.visible = false;
var title = d.addTextLayer('Hello', {font: 'Liberation Sans', size: 24, bold: true, color: '#202080', x: 20, y: 220});
title.name = 'Title';
)";

TEST(CssExportThroughMcp, CssOfBuiltLayersMatchesItsGoldenAndParses) {
    const velmor::test::ScratchFolder folder("velmor-mcp-css-export");
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The build script and the queries are sent as one script, so that card, boxes, set and hidden
    // are still in scope. The walk lists a group before its children, and "some" asks for a box
    // together with the group that holds it.
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", QString(kBuild) +
                      "var all = []; (function walk(ls) { ls.forEach(function (l) { all.push(l);"
                      " if (l.isGroup) walk(l.children); }); })(d.layers);"
                      "velmor.setResult({all: d.cssForLayers(all), some: d.cssForLayers([card, boxes[1], set]),"
                      " none: d.cssForLayers([]), hidden: d.cssForLayers([hidden])});"}});
    // Must come before the checks for empty text: a missing result also reads as an empty string
    // and would satisfy them.
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    EXPECT_EQ(result.value("none").toString(), "");
    EXPECT_EQ(result.value("hidden").toString(), "");
    // The name serves as result key, golden file name and scratch file name, so "all" is compared
    // with layers-all.css.
    for (const char* name : {"all", "some"}) {
        const std::string css = result.value(name).toString().toStdString();
        // Empty text would pass the parser check, since both listings would be empty.
        ASSERT_FALSE(css.empty()) << name << show(result);
        expect_golden(css, std::string("layers-") + name + ".css");
        expect_parsed_as_written(css, folder, name);
    }

    // The layer belongs to another document. The script catches the exception and returns its
    // message as an ordinary result; "none" would mean the call was accepted.
    const QJsonObject refused = connector.tool(
        2, "execute_script",
        {{"code", "var a = app.newDocument(10, 10), b = app.newDocument(10, 10);"
                  "try { a.cssForLayers([b.layers[0]]); velmor.setResult('none'); }"
                  " catch (e) { velmor.setResult(String(e.message || e)); }"}});
    EXPECT_EQ(structured(refused).value("result").toString(), "cssForLayers needs an array of layers of this document.")
        << show(refused);
}

}  // namespace
