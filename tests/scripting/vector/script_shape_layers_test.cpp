// Shape and fill layers as scripts make, read, change and transform them:
// the layers stay pixel layers marked as shapes, refusals change nothing and
// take no undo step, calls that change nothing take none either, and a run
// leaves one undo step per document.

#include <gtest/gtest.h>

#include <array>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/model/layer_locks.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_objects_fixture.h"
#include "scripting/vector/script_vector_geometry.h"

namespace velmor::ui::test {
namespace {

constexpr const char* kHelpers =
    "function refusal(f) { try { f(); return 'accepted'; } catch (e) { return e.message; } }"
    "var box = {type: 'rectangle', x: 10, y: 10, width: 40, height: 30};";

QString message_for(const char* name) {
    return name == nullptr ? QStringLiteral("accepted")
                           : QStringLiteral("Invalid vector option or target: %1.").arg(QString::fromUtf8(name));
}

QString shown(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

struct RefusalCase {
    const char* call;
    const char* name;  // nullptr: accepted
};

// A shape layer made outside scripts: a 20 × 20 square at (5, 5) with a
// black fill and a 4-pixel stroke.
Layer square_shape(std::uint64_t id, const char* name) {
    VectorShapeContent content = script_vector::default_script_content();
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{5, 5, 5, 5, 5, 5}, PathAnchor{25, 5, 25, 5, 25, 5},
                                                 PathAnchor{25, 25, 25, 25, 25, 25}, PathAnchor{5, 25, 5, 25, 5, 25}}});
    content.stroke.enabled = true;
    content.stroke.width = 4;
    Layer layer(id, name, PixelBuffer());
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// Paper (pixels), Square (a shape), Vector-locked (a shape whose content is
// locked), Position-locked (a shape), Folder {Inside (a shape), Pixels}, Empty {}.
Document shapes_document() {
    Document document(64, 48, PixelFormat::rgba8());
    document.add_layer(filled_layer(1, "Paper", Rect{0, 0, 64, 48}, PixelFormat::rgba8(), 255));
    document.add_layer(square_shape(2, "Square"));
    Layer vector_locked = square_shape(3, "Vector-locked");
    vector_locked.metadata()["velmor.vector.lock"] = "Part of a linked smart object";
    document.add_layer(std::move(vector_locked));
    Layer position_locked = square_shape(4, "Position-locked");
    position_locked.set_lock_flags(kLayerLockPosition);
    document.add_layer(std::move(position_locked));
    std::vector<Layer> inside;
    inside.push_back(square_shape(11, "Inside"));
    inside.push_back(filled_layer(12, "Pixels", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 9));
    document.add_layer(group_layer(10, "Folder", std::move(inside)));
    document.add_layer(group_layer(20, "Empty", {}));
    return document;
}

struct ShapeLayers : ScriptObjectsTest {
    std::int64_t id = add_document(shapes_document());

    QJsonValue value(const QString& body) { return run(id, QStringLiteral("%1 %2").arg(kHelpers, body)); }
    QString refusal(const QString& call) {
        return value(QStringLiteral("return refusal(function () { %1; });").arg(call)).toString();
    }
    const VectorShapeContent& content(std::uint64_t layer_id) {
        return *document(id).find_layer(layer_id)->vector_shape();
    }
};

TEST_F(ShapeLayers, RefusalsNameTheirKeyAndLeaveNoUndoStep) {
    const RefusalCase cases[] = {
        {"doc.addShape('s', 5)", "object"},
        {"doc.addShape('s', box, 5)", "object"},
        {"doc.addShape('s', box, {colour: 'red'})", "colour"},
        {"doc.addShape('s', box, {stroke: 'red'})", "stroke"},
        {"doc.addShape('s')", "object"},
        {"gone.addShape('s', box)", "document.id"},
        {"doc.addFillLayer('f')", "object"},
        {"doc.addFillLayer('f', {type: 'solid', color: 'none'})", "color"},
        {"gone.addFillLayer('f', 'red')", "document.id"},
        {"gone.listVectorResources()", "document.id"},
        {"doc.getLayer('2').updateShape()", "object"},
        {"doc.getLayer('2').updateShape({})", nullptr},
        {"doc.getLayer('2').updateShape({colour: 'red'})", "colour"},
        {"doc.getLayer('2').updateShape({geometry: box, path: {subpaths: []}})", "geometry/path"},
        {"doc.getLayer('2').updateShape({group: 0})", "group"},
        {"doc.getLayer('2').updateShape({geometry: box, group: 1.5})", "group"},
        {"doc.getLayer('2').updateShape({geometry: box, group: 7})", "group"},
        {"doc.getLayer('2').updateShape({geometry: box, group: 2147483647})", "group"},
        {"doc.getLayer('2').updateShape({geometry: 5})", "geometry"},
        {"doc.getLayer('2').updateShape({geometry: {type: 'ellipse'}})", "x"},
        {"doc.getLayer('2').updateShape({path: 'p'})", "path"},
        {"doc.getLayer('2').updateShape({path: {subpaths: []}})", "subpaths.length"},
        {"doc.getLayer('2').updateShape({stroke: 3})", "stroke"},
        {"doc.getLayer('2').updateShape({fill: 3})", "paint"},
        {"doc.getLayer('2').updateShape({pathDisabled: 1})", "pathDisabled"},
        {"doc.getLayer('2').updateShape({pathInverted: 'yes'})", "pathInverted"},
        {"doc.getLayer('2').updateShape({density: 101})", "density"},
        {"doc.getLayer('2').updateShape({density: -1})", "density"},
        {"doc.getLayer('2').updateShape({feather: 1001})", "feather"},
        {"doc.getLayer('1').updateShape({density: 50})", "layer.shape"},
        {"doc.getLayer('3').updateShape({density: 50})", "layer.locked"},
        {"doc.getLayer('4').updateShape({density: 50})", "layer.locked"},
        {"goneLayer.updateShape({})", "document.id"},
        {"doc.getLayer('2').transformShape()", "matrix"},
        {"doc.getLayer('2').transformShape([1, 0, 0, 1, 0])", "matrix"},
        {"doc.getLayer('2').transformShape([0, 0, 0, 0, 0, 0])", "matrix.determinant"},
        {"doc.getLayer('2').transformShape([1, 0, 0, 1, 0, 0], 5)", "object"},
        {"doc.getLayer('2').transformShape([1, 0, 0, 1, 0, 0], {scale: 2})", "scale"},
        {"doc.getLayer('2').transformShape([1, 0, 0, 1, 0, 0], {strokeScale: 0})", "strokeScale"},
        {"doc.getLayer('2').transformShape([1, 0, 0, 1, 0, 0], {strokeScale: 10001})", "strokeScale"},
        {"doc.getLayer('2').transformShape([1, 0, 0, 1, 0, 0], {strokeScale: 7500.5})", "strokeScale"},
        {"doc.getLayer('2').transformShape([1, 0, 0, 1, 99990, 0])", "x"},
        {"doc.getLayer('2').transformShape([5000, 0, 0, 1, 0, 0])", "x"},
        {"doc.getLayer('1').transformShape([1, 0, 0, 1, 1, 0])", "layer.shape"},
        {"doc.getLayer('3').transformShape([1, 0, 0, 1, 0, 0])", "layer.locked"},
        {"doc.getLayer('10').transformShape([1, 0, 0, 1, 2, 0])", "layer.shape"},
        {"goneLayer.getShape()", "document.id"},
        {"goneLayer.isShape", "document.id"},
    };
    const std::size_t undo_before = undo_steps(id);
    const Document before = document(id);
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(refusal(QString::fromUtf8(c.call)), message_for(c.name)) << c.call;
    }
    EXPECT_EQ(undo_steps(id), undo_before);
    EXPECT_EQ(document(id).layers().size(), before.layers().size());
    EXPECT_EQ(document(id).find_layer(2)->content_revision(), before.find_layer(2)->content_revision());
    EXPECT_EQ(text(id, "return doc.getLayer('2').isShape + ' ' + doc.getLayer('1').isShape;"),
              QStringLiteral("true false"));
}

TEST_F(ShapeLayers, GetShapeDescribesTheContentAndWhetherItMayBeEdited) {
    const QJsonValue shapes = value(
        "return ['1', '2', '3', '4'].map(function (i) { var s = doc.getLayer(i).getShape();"
        " return s === null ? null : [s.editable, s.lockReason, s.isFillLayer, s.density, s.feather,"
        " s.pathDisabled, s.stroke.width, s.path.subpaths[0].anchors.length, s.parts.length]; });");
    EXPECT_EQ(shapes, QJsonDocument::fromJson(R"([null, [true, "", false, 100, 0, false, 4, 4, 0],
        [false, "Part of a linked smart object", false, 100, 0, false, 4, 4, 0],
        [false, "", false, 100, 0, false, 4, 4, 0]])")
                          .array())
        << shown(shapes).toStdString();
    // A marked layer without content answers only whether it may be edited.
    document(id).find_layer(1)->metadata()["velmor.vector.shape"] = "1";
    EXPECT_EQ(value("return doc.getLayer('1').getShape();").toObject(),
              (QJsonObject{{"editable", false}, {"lockReason", ""}}));
}

TEST_F(ShapeLayers, NewLayersGoOnTopBecomeActiveAndStayPixelLayers) {
    const QJsonValue made = value(
        "var f = doc.addFillLayer('Fill \\u2066x\\u2069', '#336699');"
        "var s = doc.addShape('Shape', box, {fill: 'red', stroke: {width: 2}});"
        "return [f.getShape().isFillLayer, f.getShape().fill.color, s.getShape().stroke.enabled,"
        " doc.activeLayer.id === s.id, doc.layers[doc.layers.length - 2].name, f.isShape];");
    EXPECT_EQ(made, QJsonDocument::fromJson(R"([true, "#336699", true, true, "Fill x", true])").array())
        << shown(made).toStdString();
    const std::vector<Layer>& layers = document(id).layers();
    const Layer& fill = layers[layers.size() - 2];
    EXPECT_EQ(fill.kind(), LayerKind::pixel);
    EXPECT_EQ(fill.bounds(), (Rect{0, 0, 64, 48}));
    const std::uint8_t* pixel = fill.pixels().pixel(63, 47);
    EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::array<int, 4>{0x33, 0x66, 0x99, 255}));
    EXPECT_EQ(layers.back().kind(), LayerKind::pixel);
    EXPECT_EQ(document(id).active_layer_id(), std::optional<std::uint64_t>(layers.back().id()));
}

TEST_F(ShapeLayers, DensityIsAPercentageStoredInEightBits) {
    EXPECT_EQ(value("var l = doc.getLayer('2'); l.updateShape({density: 50, feather: 2.5});"
                    "return [l.getShape().density, l.getShape().feather];"),
              QJsonDocument::fromJson("[50, 2.5]").array());
    EXPECT_EQ(content(2).density, 128);
    EXPECT_DOUBLE_EQ(content(2).feather, 2.5);
}

TEST_F(ShapeLayers, ChangesThatChangeNothingTakeNoUndoStepAndNoRender) {
    const std::size_t undo_before = undo_steps(id);
    const std::uint64_t revision = document(id).find_layer(2)->content_revision();
    EXPECT_EQ(text(id, "var l = doc.getLayer('2'); var s = l.getShape();"
                       "l.updateShape({fill: s.fill, stroke: s.stroke, density: 100, feather: 0, pathDisabled: false,"
                       " path: s.path});"
                       "l.updateShape({fill: '#000000'}); l.updateShape({});"
                       "l.transformShape([1, 0, 0, 1, 0, 0]); l.transformShape([1, 0, 0, 1, 0, 0], {strokeScale: 1});"
                       "doc.getLayer('20').transformShape([2, 0, 0, 2, 5, 5]);"
                       "return 'ok';"),
              QStringLiteral("ok"));
    EXPECT_EQ(undo_steps(id), undo_before);
    EXPECT_EQ(document(id).find_layer(2)->content_revision(), revision);
    EXPECT_TRUE(host->pending_refreshes().empty());
}

TEST_F(ShapeLayers, OneRunLeavesOneUndoStepHoweverManyCalls) {
    const std::size_t undo_before = undo_steps(id);
    ASSERT_EQ(text(id, "for (var i = 0; i < 5; ++i) { var l = doc.addShape('s' + i, {type: 'ellipse', x: i, y: i,"
                       " width: 8, height: 8}); l.updateShape({fill: 'red'}); l.transformShape([1, 0, 0, 1, 2, 0]); }"
                       "return 'ok';"),
              QStringLiteral("ok"));
    EXPECT_EQ(undo_steps(id), undo_before + 1);
    EXPECT_EQ(document(id).layers().size(), 11u);
    EXPECT_TRUE(text(id, "return doc.undo();") == QStringLiteral("true"));
    EXPECT_EQ(document(id).layers().size(), 6u);
}

TEST_F(ShapeLayers, ANewLineKeepsItsArrowheadsInProportion) {
    const QJsonValue lines = value(
        "var l = doc.addShape('l', {type: 'line', x1: 5, y1: 5, x2: 50, y2: 5, weight: 2, arrowEnd: true,"
        " arrowWidth: 10, arrowConcavity: 20});"
        "l.updateShape({geometry: {type: 'line', x1: 5, y1: 20, x2: 50, y2: 20, weight: 4, arrowEnd: true}});"
        "var first = l.getShape().liveShapes[0].geometry;"
        "var m = doc.addShape('m', {type: 'line', x1: 5, y1: 5, x2: 50, y2: 5, weight: 1, arrowWidth: 20000,"
        " arrowLength: 3}); m.updateShape({geometry: {type: 'line', x1: 5, y1: 5, x2: 50, y2: 5, weight: 2,"
        " arrowConcavity: -10}});"
        "var second = m.getShape().liveShapes[0].geometry;"
        "return [first.arrowWidth, first.arrowLength, first.arrowConcavity, second.arrowWidth,"
        " second.arrowLength, second.arrowConcavity];");
    EXPECT_EQ(lines, QJsonDocument::fromJson("[20, 20, 20, 30000, 6, -10]").array()) << shown(lines).toStdString();
    // The path was drawn again from the carried sizes.
    const std::vector<Layer>& layers = document(id).layers();
    LiveShapeParams expected = layers[layers.size() - 2].vector_shape()->live_shapes.at(0);
    EXPECT_EQ(layers[layers.size() - 2].vector_shape()->path.subpaths, generate_live_shape_subpaths(expected));
}

TEST_F(ShapeLayers, AGroupIsReplacedInPlaceAndOtherLiveShapesStay) {
    const QJsonValue result = value(
        "var l = doc.addShape('two', box);"
        "var p = l.getShape().path;"
        "p.subpaths.push({anchors: [{x: 60, y: 0}, {x: 63, y: 0}, {x: 63, y: 3}], operation: 'subtract', group: 1});"
        "l.updateShape({path: p});"
        "var afterPath = l.getShape().liveShapes.length;"
        "l.updateShape({group: 1, geometry: {type: 'ellipse', x: 52, y: 2, width: 8, height: 8}});"
        "l.updateShape({group: 0, geometry: {type: 'rectangle', x: 1, y: 1, width: 5, height: 5, radius: 2}});"
        "var s = l.getShape();"
        "return {afterPath: afterPath, groups: s.path.subpaths.map(function (sp) { return sp.group + sp.operation; }),"
        " live: s.liveShapes.map(function (x) { return x.group + x.geometry.type; })};");
    EXPECT_EQ(result.toObject(),
              QJsonDocument::fromJson(R"({"afterPath": 1, "groups": ["0unite", "1subtract"],
                  "live": ["1ellipse", "0roundedRectangle"]})")
                  .object())
        << shown(result).toStdString();
    // Editing the path of one live shape turns only that one into a plain path.
    EXPECT_EQ(text(id, "var l = doc.layers[doc.layers.length - 1]; var p = l.getShape().path;"
                       "p.subpaths[1].anchors[0].x += 1; l.updateShape({path: p});"
                       "return l.getShape().liveShapes.map(function (x) { return x.group; }).join();"),
              QStringLiteral("0"));
}

TEST_F(ShapeLayers, GeometryWithoutAGroupReplacesTheWholeShape) {
    ASSERT_EQ(text(id, "var l = doc.getLayer('2'); l.updateShape({geometry: {type: 'polygon', cx: 30, cy: 20,"
                       " radius: 10, sides: 3}}); return l.getShape().path.subpaths.length;"),
              QStringLiteral("1"));
    EXPECT_EQ(content(2).path.subpaths[0].anchors.size(), 3u);
    EXPECT_TRUE(content(2).live_shapes.empty());
    EXPECT_EQ(content(2).stroke.width, 4);  // the appearance stays
}

TEST_F(ShapeLayers, TransformsMoveScaleAndRotateShapes) {
    const QJsonValue result = value(
        "var l = doc.addShape('r', box, {stroke: {width: 3}});"
        "l.transformShape([2, 0, 0, 2, -5, 0]); var scaled = l.getShape();"
        "l.transformShape([1, 0, 0, 1, 0, 0], {strokeScale: 2}); var thick = l.getShape().stroke.width;"
        "l.transformShape([0, 1, -1, 0, 60, 0]); var turned = l.getShape();"
        "return {box: scaled.liveShapes[0].geometry, width: scaled.stroke.width, thick: thick,"
        " live: turned.liveShapes.length, corner: [turned.path.subpaths[0].anchors[0].x,"
        " turned.path.subpaths[0].anchors[0].y]};");
    EXPECT_EQ(result.toObject(), QJsonDocument::fromJson(R"({"box": {"type": "rectangle", "x": 15, "y": 20,
        "width": 80, "height": 60}, "width": 3, "thick": 6, "live": 0, "corner": [40, 15]})")
                                     .object())
        << shown(result).toStdString();
}

TEST_F(ShapeLayers, AGroupTransformsEveryShapeInsideIt) {
    // Without the pixel layer the folder's shapes move together.
    document(id).find_layer(10)->children().pop_back();
    document(id).find_layer(10)->children().push_back(square_shape(13, "Second"));
    const std::size_t undo_before = undo_steps(id);
    ASSERT_EQ(text(id, "doc.getLayer('10').transformShape([1, 0, 0, 1, 3, 4]); return 'ok';"), QStringLiteral("ok"));
    EXPECT_EQ(undo_steps(id), undo_before + 1);
    for (const std::uint64_t inside : {11u, 13u}) {
        EXPECT_EQ(content(inside).path.subpaths[0].anchors[0].x, 8);
        EXPECT_EQ(content(inside).path.subpaths[0].anchors[0].y, 9);
        EXPECT_EQ(document(id).find_layer(inside)->bounds().x, 8);  // rendered anew, the stroke inside
    }
    EXPECT_EQ(content(2).path.subpaths[0].anchors[0].x, 5);  // outside the group
}

TEST_F(ShapeLayers, AStrokeMayNotGrowPastItsLimit) {
    EXPECT_EQ(refusal("var l = doc.addShape('w', box, {stroke: {width: 20000}});"
                      "l.transformShape([1, 0, 0, 1, 0, 0], {strokeScale: 2})"),
              message_for("strokeScale"));
    EXPECT_EQ(refusal("var l = doc.addShape('w', box, {stroke: {width: 15000}});"
                      "l.transformShape([1, 0, 0, 1, 0, 0], {strokeScale: 2})"),
              message_for(nullptr));
}

TEST_F(ShapeLayers, PartsTakeWhatChangedOnTheShapeAndKeepTheirOwnRest) {
    // The square as two separately painted parts, as combining leaves them.
    Layer& layer = *document(id).find_layer(2);
    VectorShapeContent square = *layer.vector_shape();
    VectorShapePart blue;
    blue.groups = {0};
    blue.fill.color = RgbColor{0, 0, 255};
    blue.stroke.width = 1;
    VectorShapePart green;
    green.groups = {1, 2};
    green.fill.color = RgbColor{0, 255, 0};
    green.stroke.width = 5;
    green.path_inverted = true;
    green.opacity = 0.5f;
    square.parts = {blue, green};
    layer.set_vector_shape(std::move(square));
    const QJsonValue parts = value(
        "var l = doc.getLayer('2'); l.updateShape({fill: '#ff0000', stroke: {dashes: [2, 1]}, pathDisabled: true});"
        "return l.getShape().parts.map(function (p) { return [p.groups, p.fill.color, p.stroke.width,"
        " p.stroke.dashes, p.pathDisabled, p.pathInverted, p.opacity, p.wholeCanvas]; });");
    EXPECT_EQ(parts, QJsonDocument::fromJson(R"([[[0], "#ff0000", 1, [2, 1], true, false, 1, false],
        [[1, 2], "#ff0000", 5, [2, 1], true, true, 0.5, false]])")
                         .array())
        << shown(parts).toStdString();
}

}  // namespace
}  // namespace velmor::ui::test
