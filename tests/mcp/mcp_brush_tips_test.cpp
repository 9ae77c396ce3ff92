// The brush tip library as an agent meets it through velmor-mcp: the
// factory tips stocked once in the folder "brushes" beside the preference
// file, and draw_strokes painting with any tip of the library by its id,
// including one another process placed in the folder while the editor runs.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// A hollow ring: coverage between radius 10 and 15 of the centre.
QImage ring_tip() {
    QImage image(32, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5);
            image.scanLine(y)[x] = d >= 10.0 && d <= 15.0 ? 255 : 0;
        }
    }
    return image;
}

QJsonObject one_dab(const QString& tip_id) {
    return QJsonObject{{"color", "#000000"},
                       {"size", 32},
                       {"spacing", 10},
                       {"tipId", tip_id},
                       {"points", QJsonArray{QJsonObject{{"x", 32}, {"y", 32}}}}};
}

// Red values of the layer at the centre and 12 pixels right of it.
QJsonArray probe(Connector& connector, int id, const QString& layer) {
    const QJsonObject reply = connector.tool(
        id, "execute_script",
        {{"code", QStringLiteral("var l = app.activeDocument.getLayer('%1'); var b = l.getPixels();"
                                 "var p = new Uint8Array(b.data); var at = function(x, y) {"
                                 "return p[((y - b.y) * b.width + (x - b.x)) * 4]; };"
                                 "velmor.setResult([at(32, 32), at(44, 32)]);")
                      .arg(layer)}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toArray();
}

TEST(McpBrushTips, StrokesPaintWithAnyLibraryTipAndRefuseUnknownIds) {
    QTemporaryDir root;
    const QString preferences = root.path() + "/Tolvane/Velmor";
    const QString brushes = preferences + "/brushes";
    ASSERT_TRUE(QDir().mkpath(brushes));
    ASSERT_TRUE(ring_tip().save(brushes + "/ring.png", "PNG"));

    Connector connector({}, {{"VELMOR_SETTINGS_DIR", root.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject created = connector.tool(
        1, "execute_script",
        {{"code", "var d = app.newDocument(64, 64); var l = d.addLayer('Ink'); l.fill('#ffffff');"
                  "velmor.setResult({document: d.id, layer: l.id});"}});
    ASSERT_FALSE(created.value("isError").toBool()) << show(created);
    const QString document = structured(created).value("result").toObject().value("document").toString();
    const QString layer = structured(created).value("result").toObject().value("layer").toString();

    const auto draw = [&](int id, const QString& tip_id) {
        return connector.tool(
            id, "draw_strokes",
            {{"documentId", document}, {"layerId", layer}, {"strokes", QJsonArray{one_dab(tip_id)}}});
    };
    const QJsonObject ring = draw(2, "ring");
    ASSERT_FALSE(ring.value("isError").toBool()) << show(ring);
    // The ring's footprint: its hole stays white, its band is painted.
    const QJsonArray painted = probe(connector, 3, layer);
    EXPECT_EQ(painted, (QJsonArray{255, 0})) << show(painted);

    const QJsonObject unknown = draw(4, "no-such-tip");
    EXPECT_TRUE(unknown.value("isError").toBool());
    EXPECT_TRUE(QString::fromStdString(show(unknown)).contains("Invalid stroke argument: tipId")) << show(unknown);

    // A tip another process places while the editor runs is found.
    QImage dot(32, 32, QImage::Format_Grayscale8);
    dot.fill(255);
    ASSERT_TRUE(dot.save(brushes + "/later.png", "PNG"));
    const QJsonObject later = draw(5, "later");
    ASSERT_FALSE(later.value("isError").toBool()) << show(later);
    EXPECT_EQ(probe(connector, 6, layer), (QJsonArray{0, 0}));

    const QJsonObject factory = draw(7, "default-square");
    EXPECT_FALSE(factory.value("isError").toBool()) << show(factory);
    EXPECT_EQ(connector.finish(), 0);

    // The factory tips were stocked once and the version recorded.
    QStringList defaults = QDir(brushes).entryList({"default-*.png"}, QDir::Files);
    EXPECT_EQ(defaults.size(), 40);
    EXPECT_EQ(QDir(brushes).entryList({"default-*.json"}, QDir::Files).size(), 40);
    EXPECT_TRUE(defaults.contains("default-tolvane-logo.png"));
    EXPECT_EQ(QSettings(preferences + "/Velmor.ini", QSettings::IniFormat).value("brushes/defaultTipsVersion").toInt(),
              5);
    EXPECT_TRUE(QFile::exists(brushes + "/ring.png"));
    EXPECT_FALSE(QFile::exists(brushes + "/ring.json"));

    // A factory tip the person deleted stays deleted at the next start.
    ASSERT_TRUE(QFile::remove(brushes + "/default-star.png"));
    ASSERT_TRUE(QFile::remove(brushes + "/default-star.json"));
    Connector again({}, {{"VELMOR_SETTINGS_DIR", root.path()}});
    ASSERT_TRUE(again.started());
    again.initialize();
    const QJsonObject star = again.tool(
        1, "execute_script",
        {{"code", "var d = app.newDocument(16, 16); var l = d.addLayer('Ink'); l.fill('#ffffff');"
                  "l.drawStrokes([{tipId: 'default-chalk', size: 8, points: [{x: 8, y: 8}]}]);"
                  "try { l.drawStrokes([{tipId: 'default-star', points: [{x: 8, y: 8}]}]); velmor.setResult('drawn'); }"
                  "catch (e) { velmor.setResult(e.message); }"}});
    ASSERT_FALSE(star.value("isError").toBool()) << show(star);
    EXPECT_EQ(structured(star).value("result"), "Invalid stroke argument: tipId");
    EXPECT_EQ(again.finish(), 0);
    EXPECT_FALSE(QFile::exists(brushes + "/default-star.png"));
    EXPECT_EQ(QDir(brushes).entryList({"default-*.png"}, QDir::Files).size(), 39);
}

}  // namespace
