// Adjustment layers made by psd-tools change the agent's preview: a Levels
// and a Curves layer over a PSD file of ours show their colours in
// get_preview, and hiding them by script brings back the original colours.

#include "support/qt_print.h"

#include "core/adjust/adjustment_application.h"
#include "formats/psd/psd_adjustment_scripts.h"
#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <string>

namespace velmor {
namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Decodes the first content entry of a tool reply. A reply that isn't an image fails the
// expectation here but still returns, as a null QImage that the caller has to check. The
// conversion to RGBA8888 fixes the layout at four bytes per pixel in red, green, blue, alpha
// order, which the pixel loop in the test indexes directly.
QImage preview_image(const QJsonObject& result) {
    const QJsonObject image = result.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(result);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGBA8888);
}

// What the psd-tools script writes into "Made Levels" and "Made Curves", as
// psd-tools itself lists them.
AdjustmentSettings made_levels() {
    // Green is left at its default, so the expected colours hold for a file whose green levels
    // record changes nothing.
    AdjustmentSettings s;
    s.kind = AdjustmentKind::levels;
    s.levels.master = {12, 240, 130, 4, 251};
    s.levels.red = {20, 235, 80, 0, 255};
    s.levels.blue = {0, 200, 150, 30, 255};
    return s;
}

// These points have to stay equal to the ones the script writes: the test computes its expected
// colours from them and never reads the settings out of the file. Green is left at its default
// here too.
AdjustmentSettings made_curves() {
    AdjustmentSettings s;
    s.kind = AdjustmentKind::curves;
    s.curves.rgb = {{0, 0}, {64, 48}, {192, 208}, {255, 255}};
    s.curves.red = {{0, 20}, {255, 235}};
    s.curves.blue = {{0, 0}, {128, 160}, {255, 255}};
    return s;
}

// Opens the untouched source and the adjusted copy in one connector, so that the plain preview is
// the reference for every pixel of the adjusted one.
TEST(McpAdjustmentPreview, LevelsAndCurvesShowInThePreviewUntilHidden) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "layers-basic.psd";
    const std::filesystem::path made = work / "adjusted.psd";
    // The script reads the first path and writes the second, so it has to finish before the
    // connector opens the made file. On failure its output becomes the assertion message.
    const tools::ToolOutput output = tools::run_python("psd_tools_make_adjustments.py", tools::kPsdToolsMakeAdjustments,
                                                       tools::shell_quoted(source) + " " + tools::shell_quoted(made));
    ASSERT_EQ(output.status, 0) << output.text;

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The two-argument arg() fills both markers in one pass, so a path that happens to contain %2
    // isn't substituted again.
    const QString open = QStringLiteral("var a = app.open('%1'); var b = app.open('%2');"
                                        "velmor.setResult({plain: a.id, adjusted: b.id});")
                             .arg(QString::fromStdString(source.string()), QString::fromStdString(made.string()));
    const QJsonObject opened = structured(connector.tool(1, "execute_script", {{"code", open}}));
    const QString plain_id = opened.value("result").toObject().value("plain").toString();
    const QString adjusted_id = opened.value("result").toObject().value("adjusted").toString();
    ASSERT_FALSE(plain_id.isEmpty()) << show(opened);
    ASSERT_FALSE(adjusted_id.isEmpty()) << show(opened);

    const QImage plain = preview_image(connector.tool(2, "get_preview", {{"documentId", plain_id}}));
    const QImage adjusted = preview_image(connector.tool(3, "get_preview", {{"documentId", adjusted_id}}));
    ASSERT_FALSE(plain.isNull());
    // The loop below reads both images at the same coordinates, with bounds taken from the plain
    // one alone.
    ASSERT_EQ(adjusted.size(), plain.size());

    // Where the picture is opaque the preview holds curves(levels(colour)).
    const AdjustmentSettings levels = made_levels();
    const AdjustmentSettings curves = made_curves();
    int opaque = 0;
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const std::uint8_t* p = plain.constScanLine(y) + x * 4;
            const std::uint8_t* q = adjusted.constScanLine(y) + x * 4;
            // Alpha is compared before the opacity check, so translucent and empty pixels are
            // covered too: the adjustments may change colour but not coverage.
            ASSERT_EQ(q[3], p[3]) << x << "," << y;
            if (p[3] != 255) {
                continue;
            }
            ++opaque;
            // Levels go first and curves take their result. Both are non-linear, so swapping the
            // calls would give other colours.
            const RgbColor want = apply_adjustment_to_color(apply_adjustment_to_color({p[0], p[1], p[2]}, levels), curves);
            ASSERT_EQ((RgbColor{q[0], q[1], q[2]}), want) << x << "," << y;
            changed += want != RgbColor{p[0], p[1], p[2]} ? 1 : 0;
        }
    }
    // Keeps the loop from passing on nothing. With 400 opaque pixels, for instance, at least 201
    // must have been given a new colour.
    EXPECT_GT(opaque, 100);
    EXPECT_GT(changed, opaque / 2);

    // The layers are found by the names the script gave them, in the document that is still open
    // under its id from the first call.
    const QString hide = QStringLiteral("var d = app.getDocument('%1');"
                                        "d.findLayer('Made Levels').visible = false;"
                                        "d.findLayer('Made Curves').visible = false; velmor.setResult(true);")
                             .arg(adjusted_id);
    const QJsonObject hidden = connector.tool(4, "execute_script", {{"code", hide}});
    ASSERT_FALSE(hidden.value("isError").toBool()) << show(hidden);
    // Compares whole images, translucent pixels included, which the colour check above skipped.
    EXPECT_EQ(preview_image(connector.tool(5, "get_preview", {{"documentId", adjusted_id}})), plain);
}

}  // namespace
}  // namespace velmor
