// Shape and fill layers as an agent works with them through velmor-mcp: a
// poster drawn by a script, read back, edited, undone with the undo tool and
// looked at through get_preview.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// The MCP reply carries the PNG as base64 in its first content item. A failed call only records a
// failure here and the function goes on, so the image returned may be null.
QImage preview(Connector& connector, int id, const QString& document) {
    const QJsonObject reply = connector.tool(id, "get_preview", {{"documentId", document}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject image = reply.value("content").toArray().first().toObject();
    // One fixed pixel format, because QImage equality is false when formats differ, and whole
    // previews are compared later.
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// QColor::name() gives lower-case "#rrggbb" without alpha, so expected colours must be written
// that way.
QString at(const QImage& image, int x, int y) { return image.pixelColor(x, y).name(); }

// Expected values are wrapped in an outer array so that a bare list can be parsed as a document
// too: "[[3, 1]]" yields [3, 1].
QJsonValue json(const char* text) { return QJsonDocument::fromJson(text).array().first(); }

// Each stage builds on the one before: the ids returned by the first script address the later
// calls, and the first preview is the reference for the undo.
TEST(McpShapeLayers, AnAgentDrawsAPosterEditsItsShapesAndUndoesTheEdit) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // A dark-to-light backdrop (bottom to top), a card with small corners, a
    // disc, a star and an arrow.
    const QJsonValue made = script_result(
        connector, 1,
        "var d = app.newDocument(160, 120, {name: 'Poster'});"
        "d.addFillLayer('Backdrop', {type: 'gradient', gradient: {type: 'linear', angle: 90,"
        " colorStops: [{position: 0, color: '#000000'}, {position: 1, color: '#ffffff'}]}});"
        "var card = d.addShape('Card', {type: 'rectangle', x: 20, y: 20, width: 80, height: 60, radius: 2},"
        " {fill: '#dc2626', stroke: {width: 2, paint: '#111827', dashes: [3, 1]}});"
        "d.addShape('Disc', {type: 'ellipse', x: 110, y: 20, width: 40, height: 40}, {fill: 'yellow'});"
        "d.addShape('Star', {type: 'polygon', cx: 130, cy: 90, radius: 20, starInset: 50}, {fill: '#2563eb'});"
        "d.addShape('Arrow', {type: 'line', x1: 10, y1: 110, x2: 100, y2: 110, weight: 4, arrowEnd: true},"
        " {fill: '#16a34a'});"
        "var s = card.getShape();"
        "velmor.setResult({document: d.id, card: card.id, shapes: d.layers.map(function (l) {"
        " return l.name + ':' + l.isShape; }), live: s.liveShapes, fill: s.fill, dashes: s.stroke.dashes,"
        " enabled: s.stroke.enabled, arrow: d.findLayer('Arrow').getShape().liveShapes[0].geometry.arrowWidth,"
        " star: d.findLayer('Star').getShape().liveShapes.length,"
        " backdrop: d.findLayer('Backdrop').getShape().isFillLayer});");
    const QJsonObject poster = made.toObject();
    const QString document = poster.value("document").toString();
    // Without the document id, no later call has a target.
    ASSERT_FALSE(document.isEmpty()) << show(made);
    EXPECT_EQ(poster.value("shapes"), json(R"([["Background:false", "Backdrop:true", "Card:true", "Disc:true",
        "Star:true", "Arrow:true"]])"));
    // The script gave one radius of 2 on a plain rectangle; it reads back as a rounded rectangle
    // with four radii.
    EXPECT_EQ(poster.value("live"), json(R"([[{"group": 0, "geometry": {"type": "roundedRectangle", "x": 20,
        "y": 20, "width": 80, "height": 60, "radii": [2, 2, 2, 2]}}]])"));
    EXPECT_EQ(poster.value("fill"), json(R"([{"type": "solid", "color": "#dc2626"}])"));
    EXPECT_EQ(poster.value("dashes"), json("[[3, 1]]"));
    EXPECT_EQ(poster.value("enabled"), true);
    // The script names no arrow width; the 16 read back is four times the weight of 4.
    EXPECT_EQ(poster.value("arrow"), 16);
    // The polygon reads back with no live shapes, unlike the card and the arrow.
    EXPECT_EQ(poster.value("star"), 0);
    EXPECT_EQ(poster.value("backdrop"), true);

    const QImage drawn = preview(connector, 2, document);
    // The sample points below are document coordinates, which holds only while the preview is not
    // scaled.
    ASSERT_EQ(drawn.size(), QSize(160, 120));
    EXPECT_EQ(at(drawn, 60, 50), "#dc2626");
    EXPECT_EQ(at(drawn, 130, 40), "#ffff00");
    EXPECT_EQ(at(drawn, 130, 92), "#2563eb");
    EXPECT_EQ(at(drawn, 50, 110), "#16a34a");
    EXPECT_EQ(at(drawn, 22, 22), "#dc2626");  // inside the small corner
    // x = 5 lies left of the card (from 20) and the arrow (from 10), so both samples see only the
    // backdrop.
    EXPECT_GT(qGray(drawn.pixel(5, 2)), qGray(drawn.pixel(5, 100)));  // light at the top

    // Larger corners and a red-to-blue backdrop: only what is named changes.
    const QJsonValue edited = script_result(
        connector, 3,
        QStringLiteral(
            "var d = app.getDocument('%1'); var card = d.getLayer('%2'); var g = card.getShape().liveShapes[0].geometry;"
            "card.updateShape({geometry: {type: 'rectangle', x: g.x, y: g.y, width: g.width, height: g.height,"
            " radius: 20}});"
            "var back = d.findLayer('Backdrop');"
            "back.updateShape({fill: {gradient: {colorStops: [{position: 1, color: '#0000ff'},"
            " {position: 0, color: '#ff0000'}]}}});"
            "var s = card.getShape(), b = back.getShape().fill;"
            "velmor.setResult({radii: s.liveShapes[0].geometry.radii, fill: s.fill.color, dashes: s.stroke.dashes,"
            " type: b.type, stops: b.gradient.colorStops.map(function (c) { return c.position + c.color; }),"
            " angle: b.gradient.angle});")
            .arg(document, poster.value("card").toString()));
    // The stops were passed with position 1 first and come back sorted by position. Fill, dashes
    // and angle were not named in the edit, so they must keep their first values.
    EXPECT_EQ(edited.toObject(), json(R"([{"radii": [20, 20, 20, 20], "fill": "#dc2626", "dashes": [3, 1],
        "type": "gradient", "stops": ["0#ff0000", "1#0000ff"], "angle": 90}])")
                                      .toObject())
        << show(edited);

    const QImage changed = preview(connector, 4, document);
    EXPECT_EQ(at(changed, 60, 50), "#dc2626");
    // With radius 20 the corner's arc is centred on (40, 40), and this pixel is about 25 away,
    // outside the curve.
    EXPECT_NE(at(changed, 22, 22), "#dc2626");  // the corner is cut away now
    const QColor top = changed.pixelColor(5, 2);
    const QColor bottom = changed.pixelColor(5, 100);
    // Compared by channel, not by exact colour, since both samples lie between the two stops.
    EXPECT_GT(top.blue(), top.red());
    EXPECT_GT(bottom.red(), bottom.blue());

    // The edit was one undo step; undoing it brings back the first picture.
    const QJsonObject undone = connector.tool(5, "undo", {{"documentId", document}});
    EXPECT_EQ(structured(undone).value("changed"), true) << show(undone);
    // The script changed two layers, so full equality shows that one undo took back both.
    EXPECT_EQ(preview(connector, 6, document), drawn);
    // Matching pixels do not prove that the editable geometry went back, so the radii are read as
    // well.
    EXPECT_EQ(script_result(connector, 7,
                        QStringLiteral("velmor.setResult(app.getDocument('%1').getLayer('%2').getShape()"
                                       ".liveShapes[0].geometry.radii);")
                            .arg(document, poster.value("card").toString())),
              json("[[2, 2, 2, 2]]"));
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
