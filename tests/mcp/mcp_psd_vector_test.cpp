// Layer styles, vector masks and fill layers made by psd-tools travel
// through velmor-mcp as an agent drives it: opened, renamed, moved and
// faded by a script, exported and saved; the export shows the vector-masked
// layer only inside its path, and psd-tools reads the saved file back with
// the same effects, the moved anchors and the same colours, CMYK inks
// included.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_test_cmyk_profile.h"
#include "formats/psd/psd_vector_scripts.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <filesystem>
#include <map>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// (layer, key) to the values psd-tools lists, anchors moved by `offset`.
std::map<std::string, std::string> listing(const std::filesystem::path& path, const std::string& offset = {}) {
    // Output lines have the form layer|key|field|values. The first two parts with the bar between
    // them become the map key, the third is dropped, and all text after the third bar is the
    // value. A later line with the same layer and key replaces the earlier one.
    const tools::ToolOutput output = tools::run_python("psd_tools_list_vector_blocks.py", tools::kPsdToolsListVectorBlocks,
                                                       tools::shell_quoted(path) + " " + offset);
    // ASSERT_* needs a function that returns void, so a failed tool is only recorded here and the
    // map may come back without entries. A later at() on a missing key then throws, which
    // GoogleTest reports as a failure of the test.
    EXPECT_EQ(output.status, 0) << output.text;
    std::map<std::string, std::string> values;
    for (const std::string& line : tools::lines_of(output.text)) {
        const std::size_t a = line.find('|');
        const std::size_t b = line.find('|', a + 1);
        const std::size_t c = line.find('|', b + 1);
        if (c != std::string::npos) {
            values[line.substr(0, b)] = line.substr(c + 1);
        }
    }
    return values;
}

// Builds a source file in two steps: ImageMagick writes a flat PSD in the wanted colour mode, then
// psd-tools reads it and writes the layered target. convert_arguments goes into the shell command
// as it is, so callers must quote what the shell would interpret, such as the parentheses in
// xc:rgb(255,255,254).
std::filesystem::path made(const std::string& convert_arguments, const std::filesystem::path& work,
                           const std::string& name) {
    const std::filesystem::path plain = work / ("plain-" + name);
    const tools::ToolOutput converted =
        tools::run_tool("/usr/bin/convert " + convert_arguments + " " + tools::shell_quoted(plain) + " 2>&1");
    EXPECT_EQ(converted.status, 0) << converted.text;
    const std::filesystem::path target = work / name;
    const tools::ToolOutput output = tools::run_python("psd_tools_make_vector_layers.py", tools::kPsdToolsMakeVectorLayers,
                                                       tools::shell_quoted(plain) + " " + tools::shell_quoted(target));
    EXPECT_EQ(output.status, 0) << output.text;
    return target;
}

// ImageMagick prints the colour as text with its alpha, for example srgba(0,0,255,1). Its error
// output is joined to that, so a warning makes the comparison fail and is shown in the failure
// message.
std::string pixel(const std::filesystem::path& png, int x, int y) {
    const tools::ToolOutput output =
        tools::run_tool("/usr/bin/convert " + tools::shell_quoted(png) + " -format '%[pixel:p{" + std::to_string(x) +
                        "," + std::to_string(y) + "}]' info: 2>&1");
    EXPECT_EQ(output.status, 0) << output.text;
    return output.text;
}

// Applies one script to an RGB and a CMYK source, then compares psd-tools listings of the source
// and the saved file. The exported pixels are checked for the RGB source only, where the expected
// colours are exact.
TEST(McpPsdVector, StylesMasksAndFillsSurviveScriptEdits) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path rgb = made("-size 32x24 'xc:rgb(255,255,254)' -depth 8", work, "rgb.psd");
    // The command below names the profile by its path, so the file has to be written first.
    const std::filesystem::path profile = tools::written(tools::test_cmyk_profile(), "mcp-vector-cmyk.icc");
    const std::filesystem::path cmyk =
        made("-size 32x24 xc:white -colorspace cmyk -depth 8 -profile " + tools::shell_quoted(profile), work, "cmyk.psd");

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const std::filesystem::path& source : {rgb, cmyk}) {
        SCOPED_TRACE(source.filename().string());
        const std::filesystem::path target = work / ("saved-" + source.filename().string());
        const std::filesystem::path png = work / ("export-" + source.stem().string() + ".png");
        // exportAs comes before the opacity change, so the PNG shows the masked layer at full
        // strength and its pixels can be compared as pure colours, while the saved PSD gets the
        // 50. The three paths go in through one arg() call, which replaces the markers in a single
        // pass, so a marker inside a path is left alone.
        const QString code =
            QStringLiteral("var d = app.open('%1');"
                           "function named(n) { return d.layers.filter(function (l) { return l.name == n; })[0]; }"
                           "named('Made Style').name = 'Renamed Style';"
                           "var fill = named('Made Fill'); fill.x = fill.x + 2; fill.y = fill.y + 1;"
                           "var exported = d.exportAs('%3');"
                           "named('Made Masked').opacity = 50;"
                           "var saved = d.saveAs('%2'); d.close();"
                           "velmor.setResult(exported + ':' + saved);")
                .arg(QString::fromStdString(source.string()), QString::fromStdString(target.string()),
                     QString::fromStdString(png.string()));
        const QJsonObject result = structured(connector.tool(id++, "execute_script", {{"code", code}}));
        ASSERT_EQ(result.value("result").toString(), QStringLiteral("true:true")) << show(result);

        if (source == rgb) {
            // Over the near-white ground (which keeps ImageMagick from writing a
            // gray file) the masked blue layer shows inside (8, 4)-(24, 12)
            // only; the moved red fill now starts at x = 4.
            EXPECT_EQ(pixel(png, 12, 8), "srgba(0,0,255,1)");
            EXPECT_EQ(pixel(png, 4, 2), "srgba(255,255,254,1)");
            EXPECT_EQ(pixel(png, 26, 8), "srgba(255,255,254,1)");
            EXPECT_EQ(pixel(png, 6, 18), "srgba(255,0,0,1)");
            // The script moved the fill 2 px to the right, so it began at x = 2 before. Pixel 3
            // would have been red then and is ground now, which shows that the move reached the
            // export.
            EXPECT_EQ(pixel(png, 3, 18), "srgba(255,255,254,1)");
        }

        const std::map<std::string, std::string> before = listing(source);
        // The offset repeats the script's move of 2 and 1 px. If the script's numbers change,
        // these must change with them, because the saved anchors are compared with this listing.
        const std::map<std::string, std::string> moved = listing(source, "2 1");
        const std::map<std::string, std::string> after = listing(target);
        // The style is looked up under its new name, so at() throws if the rename did not reach
        // the file.
        EXPECT_EQ(after.at("Renamed Style|lfx2"), before.at("Made Style|lfx2"));
        EXPECT_EQ(after.at("Made Masked|vmsk"), before.at("Made Masked|vmsk"));
        EXPECT_EQ(after.at("Made Fill|vmsk"), moved.at("Made Fill|vmsk"));
        EXPECT_EQ(after.at("Made Fill|SoCo"), before.at("Made Fill|SoCo"));
        if (source == cmyk) {
            // Equality with the source alone would also hold for an RGB fill, so this makes sure
            // that the colour compared is a CMYK one.
            EXPECT_NE(after.at("Made Fill|SoCo").find("CMYC"), std::string::npos) << after.at("Made Fill|SoCo");
        }
    }
}

// Shape and fill layers an agent draws open again as shape and fill layers
// with their outline and paint, and psd-tools finds their blocks.
TEST(McpPsdVector, ScriptShapesOpenAgainAsShapes) {
    // Draws a gradient fill layer and a rectangle, saves and reopens them in one script, and
    // checks the result twice: through the reopened document's getShape and through the blocks
    // psd-tools lists.
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path target = work / "shapes.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Layers that are not shapes are filtered out; the others answer name:kind:paint:anchors. The
    // paint is the fill itself when it is a string, otherwise its type with a colour if it has
    // one. The anchor count is 0 for a layer whose path has no subpaths.
    const QString draw =
        QStringLiteral("var d = app.newDocument(64, 48, {name: 'Shapes'});"
                       "d.addFillLayer('Ground', {type: 'gradient', gradient: {type: 'linear', angle: 90, colorStops: ["
                       "  {position: 0, color: '#ff0000'}, {position: 1, color: '#0000ff'}]}});"
                       "d.addShape('Box', {type: 'rectangle', x: 10, y: 8, width: 20, height: 12}, {fill: '#00ff00'});"
                       "var saved = d.saveAs('%1'); d.close();"
                       "var e = app.open('%1');"
                       "var shapes = e.layers.filter(function (l) { return l.isShape; }).map(function (l) {"
                       "  var s = l.getShape(); var f = s.fill;"
                       "  var anchors = s.path.subpaths.length ? s.path.subpaths[0].anchors.length : 0;"
                       "  return l.name + ':' + (s.isFillLayer ? 'fill' : 'shape') + ':' +"
                       "    (typeof f == 'string' ? f : f.type + (f.color ? '=' + f.color : '')) + ':' + anchors;"
                       "});"
                       "velmor.setResult(saved + '|' + shapes.join(','));")
            .arg(QString::fromStdString(target.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", draw}}));
    const QString answer = result.value("result").toString();
    EXPECT_TRUE(answer.startsWith("true|")) << show(result);
    EXPECT_TRUE(answer.contains("Ground:fill:gradient")) << show(result);
    EXPECT_TRUE(answer.contains("Box:shape:")) << show(result);
    EXPECT_TRUE(answer.contains(":4")) << show(result);

    const std::map<std::string, std::string> blocks = listing(target);
    EXPECT_TRUE(blocks.contains("Ground|GdFl"));
    // Stops the test here if the block is absent, since at() on the next line would throw instead
    // of giving a readable failure.
    ASSERT_TRUE(blocks.contains("Box|vmsk"));
    // The corners follow from the rectangle drawn: the right edge is 10 + 20 = 30 and the bottom
    // edge 8 + 12 = 20, listed from the top left through the top right.
    EXPECT_EQ(blocks.at("Box|vmsk"), "0;10.00,8.00 30.00,8.00 30.00,20.00 10.00,20.00");
    EXPECT_EQ(blocks.at("Box|SoCo"), "null{Clr=RGBC{Rd=0.0,Grn=255.0,Bl=0.0}}");
}

}  // namespace
