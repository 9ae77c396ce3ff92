// Smart objects whose placed-layer blocks psd-tools wrote travel through
// velmor-mcp as an agent drives it: opened with app.open they are smart
// object layers, and saveAs writes every placed-layer block back byte for
// byte as psd-tools reads it.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_placed_layer_scripts.h"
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

// Returns the psd-tools listing as plain text, so two files can be compared with one string
// comparison. A failed run is recorded with its output but does not stop the caller.
std::string listing(const std::filesystem::path& path) {
    const tools::ToolOutput output = tools::run_python("psd_tools_list_placed_layers.py",
                                                       tools::kPsdToolsListPlacedLayers, tools::shell_quoted(path));
    EXPECT_EQ(output.status, 0) << output.text;
    return output.text;
}

// Derives a file with psd-tools from the fixture, lets the connector open and save it under
// another name, and compares the listings of the two files. The source stays untouched, so it can
// be listed after the save.
TEST(McpPsdPlacedLayers, SmartObjectsSurviveOpenAndSaveAs) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path made = work / "placed.psd";
    // Each path is quoted by itself before the two are joined with a space, so a path containing
    // spaces still arrives as one argument. The status is asserted because the rest of the test
    // works on the made file.
    const tools::ToolOutput output = tools::run_python(
        "psd_tools_make_placed_layers.py", tools::kPsdToolsMakePlacedLayers,
        tools::shell_quoted(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd") + " " +
            tools::shell_quoted(made));
    ASSERT_EQ(output.status, 0) << output.text;
    const std::filesystem::path saved = work / "saved.psd";

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString code = QStringLiteral("var d = app.open('%1');"
                                        "var names = d.layers.map(function (l) {"
                                        "  return l.name + '=' + l.isSmartObject;"
                                        "});"
                                        "var saved = d.saveAs('%2'); d.close();"
                                        "velmor.setResult(saved + ':' + names.join(','));")
                             .arg(QString::fromStdString(made.string()), QString::fromStdString(saved.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    // The leading true is what saveAs returned. Background is the control: an ordinary layer must
    // not be reported as a smart object.
    EXPECT_EQ(result.value("result").toString(), "true:Background=false,quadrants=true,arched=true") << show(result);

    const std::string before = listing(made);
    // Guards the comparison below: two listings without any placed-layer block would also be
    // equal.
    EXPECT_NE(before.find("arched|SoLd|"), std::string::npos) << before;
    EXPECT_EQ(listing(saved), before);
}

// psd-tools' view of the fixture's smart object after a save: its
// placement box, the contents' file name and size.
constexpr const char* kPsdToolsSmartObjectBox = R"PY(
import sys
from psd_tools import PSDImage
for layer in PSDImage.open(sys.argv[1]):
    if layer.kind == 'smartobject':
        so = layer.smart_object
        box = [float(v) for v in so._config.data[b'Trnf']]
        print(layer.name, so.filename, len(so.data), ' '.join('%g' % v for v in box))
)PY";

// Moves the smart object, saves, and checks the placement twice: through the bounds of the
// reopened document and through the box psd-tools finds in the file. Opening the saved file again
// makes the bounds come from what was written, not from the document still in memory.
TEST(McpPsdPlacedLayers, AMovedSmartObjectSavesItsPlacementWhereItWasMoved) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path saved = work / "moved.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path fixture = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    const QString code =
        QStringLiteral("var d = app.open('%1'); var q = d.layers[1]; q.moveTo(2, 3);"
                       "var saved = d.saveAs('%2'); d.close();"
                       "var again = app.open('%2'); var b = again.layers[1].bounds; again.close();"
                       "velmor.setResult(saved + ':' + b.x + ',' + b.y + ',' + b.width + ',' + b.height);")
            .arg(QString::fromStdString(fixture.string()), QString::fromStdString(saved.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    EXPECT_EQ(result.value("result").toString(), "true:2,3,16,16") << show(result);
    const tools::ToolOutput output =
        tools::run_python("psd_tools_smart_object_box.py", kPsdToolsSmartObjectBox, tools::shell_quoted(saved));
    EXPECT_EQ(output.status, 0) << output.text;
    // The eight numbers are the corners, clockwise from the top left. A 16 x 16 layer moved to 2,3
    // reaches 2+16=18 and 3+16=19, giving 2 3, 18 3, 18 19 and 2 19. Before them, 82 is the length
    // of the embedded contents in bytes.
    EXPECT_EQ(output.text, "quadrants quadrants.png 82 2 3 18 3 18 19 2 19\n");
}

// resizeImage runs through the window's resize: the smart object's placement
// box scales with the document, as psd-tools reads it, and its pixels are
// drawn again through it (a pixel of smooth edge on each side).
TEST(McpPsdPlacedLayers, AResizedImageScalesTheSmartObjectPlacement) {
    // Repeats the move to 2,3, then doubles the document, so that both the offset and the size of
    // the box have to scale. The bounds are read before the save, from the resized document
    // itself; only the psd-tools check reads the file.
    ConnectorHome home;
    const std::filesystem::path saved = std::filesystem::path(home.work().toStdString()) / "resized.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const std::filesystem::path fixture = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    // The old width is kept in w before resizing, so the script can report the ratio of new to old
    // width, expected to be 2.
    const QString code =
        QStringLiteral(
            "var d = app.open('%1'); var q = d.layers[1]; q.moveTo(2, 3);"
            "var w = d.width; d.resizeImage(w * 2, d.height * 2, {method: 'nearest'});"
            "var b = d.layers[1].bounds; var size = (d.width / w) + ':' + d.layers[1].isSmartObject;"
            "var saved = d.saveAs('%2'); d.close();"
            "velmor.setResult(saved + ':' + size + ':' + b.x + ',' + b.y + ',' + b.width + ',' + b.height);")
            .arg(QString::fromStdString(fixture.string()), QString::fromStdString(saved.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    // The doubled box runs from 4,6 to 36,38, which is 32 x 32. One pixel of edge on each side
    // moves the origin to 3,5 and makes the size 32+2=34.
    EXPECT_EQ(result.value("result").toString(), "true:2:true:3,5,34,34") << show(result);
    const tools::ToolOutput output =
        tools::run_python("psd_tools_smart_object_box.py", kPsdToolsSmartObjectBox, tools::shell_quoted(saved));
    EXPECT_EQ(output.status, 0) << output.text;
    // Every corner is twice that of the moved layer, without the extra edge pixel that the bounds
    // include. The contents still measure 82 bytes: scaling changes the placement, not the
    // embedded file.
    EXPECT_EQ(output.text, "quadrants quadrants.png 82 4 6 36 6 36 38 4 38\n");
}

}  // namespace
