// A 16-bit PSD file written by ag-psd, opened and previewed through the
// connector as an agent would, shows the pixels the canvas's deep renderer
// gives for the same file.

#include "support/qt_print.h"

#include "core/model/document.h"
#include "formats/psd/document_reader.h"
#include "mcp/connector_process.h"
#include "ui/render/deep_rect_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>

namespace velmor {
namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

TEST(McpDeepPreview, SixteenBitPsdPreviewMatchesTheDeepRenderer) {
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "rgb16.psd";
    const Document document = psd::DocumentIo::read_file(source, {});
    ASSERT_EQ(document.color_state().depth, BitDepth::u16);
    const QImage expected = ui::render_document_rect_deep(
        document, Rect::from_size(document.width(), document.height()), true, nullptr, ui::kNoStrokePatchWindows);
    ASSERT_EQ(expected.format(), QImage::Format_RGBA8888);

    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject opened = structured(connector.tool(
        1, "execute_script",
        {{"code", QStringLiteral("var d = app.open('%1'); velmor.setResult({id: d.id});")
                      .arg(QString::fromStdString(source.string()))}}));
    const QString id = opened.value("result").toObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty()) << show(opened);
    const QJsonObject options{{"maxWidth", document.width()}, {"maxHeight", document.height()}};
    const QJsonObject result = connector.tool(2, "get_preview", {{"documentId", id}, {"options", options}});
    const QJsonObject image = result.value("content").toArray().first().toObject();
    ASSERT_EQ(image.value("type"), "image") << show(result);
    const QImage preview = QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
                               .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(preview.size(), expected.size());
    int largest = 0;
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width() * 4; ++x) {
            const int a = preview.constScanLine(y)[x];
            const int b = expected.constScanLine(y)[x];
            largest = std::max(largest, std::abs(a - b));
        }
    }
    // Both round the same 16-bit composite to bytes; colour of a pixel that
    // is almost transparent may round one step apart.
    EXPECT_LE(largest, 1);
}

}  // namespace
}  // namespace velmor
