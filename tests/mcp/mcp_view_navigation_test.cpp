// An agent turns, zooms and centres the view by script and reads it back.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Each value is read back right after it is set, so the results show what the view settled on.
// Rotation returns to 0 before the zoom, so that the last 45.5 does not carry over into the centre
// checks.
constexpr const char* kScript =
    "var d = app.newDocument(400, 300);"
    "var ui = velmor.ui;"
    "var angles = [540, -190, 370, 45.5].map(function (a) { ui.rotation = a; return ui.rotation; });"
    "ui.rotation = 0;"
    "ui.zoomTo(100, 80, 300);"
    "var zoomed = ui.zoom; var at = ui.viewCenter;"
    "ui.viewCenter = {x: 250, y: 120}; var moved = ui.viewCenter;"
    "ui.rotation = 90; var turnedCenter = ui.viewCenter;"
    "velmor.setResult({angles: angles, zoomed: zoomed, at: at, moved: moved, turnedCenter: turnedCenter});";

TEST(McpViewNavigation, AScriptSetsRotationZoomAndCentreAndReadsThemBack) {
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", kScript}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    // Angles come back as the equal turn between -180 and 180: 540 - 360 = 180, -190 + 360 = 170
    // and 370 - 360 = 10, while 45.5 is already in range and keeps its fraction.
    EXPECT_EQ(result.value("angles").toArray(), (QJsonArray{180.0, 170.0, 10.0, 45.5})) << show(result);
    EXPECT_DOUBLE_EQ(result.value("zoomed").toDouble(), 300.0);
    const QJsonObject at = result.value("at").toObject();
    // The centre may be off by up to half a document pixel, whereas the zoom above has to come
    // back exactly.
    EXPECT_NEAR(at.value("x").toDouble(), 100.0, 0.5);
    EXPECT_NEAR(at.value("y").toDouble(), 80.0, 0.5);
    const QJsonObject moved = result.value("moved").toObject();
    EXPECT_NEAR(moved.value("x").toDouble(), 250.0, 0.5);
    EXPECT_NEAR(moved.value("y").toDouble(), 120.0, 0.5);
    // Turning the view keeps the document point at the centre of the view.
    const QJsonObject turned = result.value("turnedCenter").toObject();
    // The expected point is the one set before the turn, (250, 120), not the one zoomTo() centred
    // on.
    EXPECT_NEAR(turned.value("x").toDouble(), 250.0, 0.5);
    EXPECT_NEAR(turned.value("y").toDouble(), 120.0, 0.5);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
