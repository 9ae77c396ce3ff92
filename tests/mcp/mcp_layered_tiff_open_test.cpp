// An agent opens layered TIFF files another editor wrote through velmor-mcp:
// layers whose channels are zip-compressed (streams that stop without their
// end marker, as that editor writes them) open with the same pixels as the
// same document saved with RLE channels, and as ImageMagick decodes them.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;

const QString kData = QStringLiteral(VELMOR_TEST_DATA_DIR "/tiff/");

// Every layer of the file, depth first: name, bounds, opacity and its RGBA bytes as numbers.
constexpr const char* kLayers = R"(
var d = app.open('%1'); var out = [];
function walk(list) {
  list.forEach(function (l) {
    if (l.isGroup) { out.push({name: l.name, group: true}); walk(l.children); return; }
    var p = l.getPixels();
    out.push({name: l.name, bounds: [p.x, p.y, p.width, p.height], opacity: Math.round(l.opacity),
              pixels: Array.from(new Uint8Array(p.data))});
  });
}
walk(d.layers); var notes = d.importNotes; d.close();
velmor.setResult(JSON.stringify({layers: out, notes: notes}));
)";

QJsonObject layers_of(Connector& connector, int id, const QString& file) {
    const QJsonValue result = script_result(connector, id, QString::fromUtf8(kLayers).arg(kData + file));
    return QJsonDocument::fromJson(result.toString().toUtf8()).object();
}

TEST(McpLayeredTiffOpen, ZipChannelsOpenAsTheSameLayersAsRleChannels) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject rle = layers_of(connector, 1, QStringLiteral("krita-layered.tif"));
    const QJsonObject zip = layers_of(connector, 2, QStringLiteral("krita-layered-transparent.tif"));
    // The RLE file holds a Background layer more; every other layer is in both.
    const QJsonArray expected = rle.value("layers").toArray();
    const QJsonArray opened = zip.value("layers").toArray();
    ASSERT_GE(opened.size(), 9) << show(zip);
    for (const QJsonValue& value : opened) {
        const QJsonObject got = value.toObject();
        SCOPED_TRACE(got.value("name").toString().toStdString());
        const auto same = std::find_if(expected.begin(), expected.end(), [&](const QJsonValue& layer) {
            return layer.toObject().value("name") == got.value("name");
        });
        ASSERT_NE(same, expected.end());
        const QJsonObject want = same->toObject();
        EXPECT_EQ(got.value("bounds"), want.value("bounds"));
        EXPECT_EQ(got.value("opacity"), want.value("opacity"));
        EXPECT_TRUE(got.value("pixels") == want.value("pixels"));
    }
    EXPECT_EQ(show(zip.value("notes")), show(rle.value("notes")));

    // ImageMagick's decoding of "Red 50%": the same colour, its alpha times the layer opacity.
    const QImage peer = QImage(kData + QStringLiteral("krita-layered-transparent.layer1.png"))
                            .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(peer.isNull());
    const auto red = std::find_if(opened.begin(), opened.end(), [](const QJsonValue& layer) {
        return layer.toObject().value("name") == QStringLiteral("Red 50%");
    });
    ASSERT_NE(red, opened.end());
    const QJsonObject layer = red->toObject();
    EXPECT_EQ(layer.value("bounds"), (QJsonArray{10, 10, peer.width(), peer.height()}));
    const QJsonArray pixels = layer.value("pixels").toArray();
    const double opacity = layer.value("opacity").toDouble() / 100.0;
    ASSERT_EQ(pixels.size(), qsizetype{peer.width()} * peer.height() * 4);
    for (int y = 0; y < peer.height(); ++y) {
        const uchar* row = peer.constScanLine(y);
        for (int x = 0; x < peer.width(); ++x) {
            const qsizetype at = (qsizetype{y} * peer.width() + x) * 4;
            ASSERT_EQ(pixels[at].toInt(), row[x * 4]) << x << "," << y;
            ASSERT_EQ(pixels[at + 1].toInt(), row[x * 4 + 1]) << x << "," << y;
            ASSERT_EQ(pixels[at + 2].toInt(), row[x * 4 + 2]) << x << "," << y;
            ASSERT_NEAR(pixels[at + 3].toInt() * opacity, row[x * 4 + 3], 1.0) << x << "," << y;
        }
    }
}

TEST(McpLayeredTiffOpen, ZipChannelsOfGroupedLayersOpenWhole) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject zip = layers_of(connector, 1, QStringLiteral("krita-layered-groups.tif"));
    const QJsonArray layers = zip.value("layers").toArray();
    ASSERT_GT(layers.size(), 3) << show(zip);
    EXPECT_EQ(show(zip.value("notes")), show(QJsonArray()));
    int with_pixels = 0;
    for (const QJsonValue& value : layers) {
        const QJsonObject layer = value.toObject();
        if (layer.value("group").toBool()) {
            continue;
        }
        // Each pixel layer shows something: none came out blank.
        const QJsonArray pixels = layer.value("pixels").toArray();
        bool visible = false;
        for (qsizetype i = 3; i < pixels.size() && !visible; i += 4) {
            visible = pixels[i].toInt() > 0;
        }
        EXPECT_TRUE(visible) << layer.value("name").toString().toStdString();
        ++with_pixels;
    }
    EXPECT_GT(with_pixels, 2);
}

}  // namespace
