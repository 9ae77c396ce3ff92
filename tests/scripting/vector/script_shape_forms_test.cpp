// The geometry, paint, gradient and stroke forms and the resources listing
// as scripts meet them through addShape, addFillLayer, updateShape, getShape
// and listVectorResources: every refusal names its key and changes nothing,
// and what is read comes back in the same forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numbers>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_objects_fixture.h"
#include "scripting/vector/script_vector_geometry.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"

namespace velmor::ui::test {
namespace {

// Script prelude that refusal() and value() paste in front of what they run; scripts handed
// straight to text() do not get it. The refusal function turns a throw into its message and a
// normal return into the word 'accepted'. stops(n) spaces n stops at i / n, so stops(256) runs
// from 0 to 255/256 and stays inside the 0 to 1 range. Its stops carry only a position, which is
// enough for a colour stop but not for an alpha stop.
constexpr const char* kHelpers =
    "function refusal(f) { try { f(); return 'accepted'; } catch (e) { return e.message; } }"
    "var box = {type: 'rectangle', x: 10, y: 10, width: 40, height: 30};"
    "function many(n, make) { var a = []; for (var i = 0; i < n; ++i) a.push(make(i)); return a; }"
    "function stops(n) { return many(n, function (i) { return {position: i / n}; }); }";

// One row of a refusal table. The data is script source, not JSON, so it may call the prelude's
// many() and stops() or hold undefined and functions; the name is the key that the error message
// must give.
struct FormCase {
    const char* data;
    const char* name;  // nullptr: accepted
};

// Builds the full text expected for a key. The null case gives the same word the script helper
// returns when nothing throws, so accepted and refused cases go through one string comparison.
QString message_for(const char* name) {
    if (name == nullptr) {
        return QStringLiteral("accepted");
    }
    // Matching the whole message means a case fails when another key is named, even if the call
    // was rightly refused.
    QString message = QStringLiteral("Invalid vector option or target: %1.").arg(QString::fromUtf8(name));
    // A shape type that is none says which ones there are.
    if (QLatin1String(name) == QLatin1String("geometry.type")) {
        // Only the exact key "geometry.type" gets this ending. A type that is not a string, as in
        // {type: 5}, is reported under plain "type" and has no list after it.
        message += QStringLiteral(" geometry.type takes \"rectangle\", \"roundedRectangle\", \"ellipse\", "
                                  "\"polygon\", \"line\", \"custom\" or \"path\".");
    }
    return message;
}

// Text that does not parse as a JSON object gives an empty object here, so a slip in an expected
// literal shows up as a mismatch against {} and not as a parse error.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// A QJsonDocument holds an object or an array at its top level, so the value is wrapped in an
// array first; the number 5 is printed as [5].
QString shown(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// A solid tile of the size and colour.
PixelBuffer tile(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    // Four bytes are written for each pixel, which matches the rgba8 format chosen here.
    PixelBuffer pixels(size, size, PixelFormat::rgba8());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    }
    return pixels;
}

// Fixture for the tests that run scripts. GoogleTest builds a new one for each test, so layers and
// patterns added to the document by one test are not seen by the next. The in-class initialisers
// run in the order they are declared: the pattern library is emptied first, then the document is
// added.
struct ShapeForms : ScriptObjectsTest {
    // Without the factory patterns the listings hold only what the tests add.
    int factory_patterns_removed = without_library_patterns(window.pattern_library());
    // The document that the scripts run against; the tests also use the id to look at the layers
    // and the pattern store from C++ after a script has changed them.
    std::int64_t id = add_document(forms_document());

    // Collects the ids first and removes them in one call, so the entries are not changed while
    // they are being walked. Being a function with a result lets it run as a member initialiser,
    // before any test body.
    static int without_library_patterns(PatternLibrary& library) {
        QStringList ids;
        for (const PatternLibraryEntry& entry : library.entries()) {
            ids.push_back(entry.id);
        }
        return library.remove_patterns(ids);
    }

    // The canvas size and the order of the patterns are relied on elsewhere: the render test
    // rasterises into the same 100 by 80 area, and the adoption test expects "doc-dots" at index
    // 0, with copies from the library starting at index 2.
    static Document forms_document() {
        Document document(100, 80, PixelFormat::rgba8());
        document.metadata().pattern_store.patterns.push_back(PatternResource{"doc-dots", "Dots", tile(4, 0, 0, 255)});
        // A one-pixel tile whose pixels are never written. The listing shows it like any other
        // pattern, but using it as a paint is refused, so being listed does not mean a pattern can
        // be used.
        document.metadata().pattern_store.patterns.push_back(
            PatternResource{"doc-empty", "Empty", PixelBuffer(1, 1, PixelFormat::rgba8())});
        return document;
    }

    // Wraps the call in a function so that it throws inside the helper's try block. Passing both
    // strings to one arg() call fills the places in a single pass, so a percent sign in the script
    // text is not taken for a place to fill.
    QString refusal(const QString& call) {
        return text(id, QStringLiteral("%1 return refusal(function () { %2; });").arg(kHelpers, call));
    }
    // Runs the body after the prelude and hands back its result as JSON. The body needs its own
    // return statement.
    QJsonValue value(const QString& body) { return run(id, QStringLiteral("%1 %2").arg(kHelpers, body)); }

    // Each case is the argument of the call form.
    void check_refusals(const QString& call_form, std::initializer_list<FormCase> cases) {
        // All cases run against the same document. Refused ones must leave nothing behind, but
        // each accepted one adds its layer, which is what the layer count at the end of
        // StrokeRefusals depends on. The case's source is printed on failure because many cases
        // expect the same message.
        for (const FormCase& c : cases) {
            EXPECT_EQ(refusal(call_form.arg(QString::fromUtf8(c.data))), message_for(c.name)) << c.data;
        }
    }

    // Libraries: two gradient presets, a unit-square custom shape, and
    // patterns "lib-a" (pattern id "pat-a"), "lib-clash" (pattern id
    // "doc-dots", other pixels than the document's) and "lib-blank" (an
    // unrenderable tile).
    void fill_libraries() {
        // The second stop is a foreground stop that stores black. The preset test can therefore
        // tell whether a foreground colour given by the script replaced the stored one.
        GradientDefinition sunset;
        sunset.name = "Sunset";
        sunset.color_stops = {GradientColorStop{0.0f, RgbColor{255, 0, 0}},
                              GradientColorStop{1.0f, RgbColor{0, 0, 0}, 0.5f, GradientColorStopKind::foreground}};
        GradientLibrary& gradients = host->vector_gradient_library();
        // The ASSERT macros need a function that returns void, and a failure leaves only this
        // function, not the test that called it. The last argument is the id that scripts pass as
        // presetId.
        ASSERT_FALSE(gradients.add_gradient("Sunset", sunset, "Warm", "grad.sunset").isEmpty());
        ASSERT_FALSE(gradients.add_gradient("Plain", GradientDefinition{}, "", "grad.plain").isEmpty());
        // A triangle with corners (0, 0), (1, 0.5) and (0, 1). Each anchor repeats one point for
        // all three of its coordinate pairs, so the sides are straight. The unit square lets the
        // expected corners be worked out by scaling to the box.
        VectorPath unit;
        unit.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{1, 0.5, 1, 0.5, 1, 0.5},
                                             PathAnchor{0, 1, 0, 1, 0, 1}}});
        // An easily recognised number, checked again on the layer to show that the path's own
        // header value is carried over along with its anchors.
        unit.path_fill_rule = 7;
        // The shape has two ids: "u1" is what the library returns, while scripts name it by
        // "shape.user.wedge".
        ASSERT_EQ(host->vector_custom_shape_library().add_shape("Wedge", unit, "Mine", "u1", "shape.user.wedge"),
                  QStringLiteral("u1"));
        PatternLibrary& patterns = host->vector_pattern_library();
        // "lib-a" is the id a script gives to pick the library entry; "pat-a" is the id the
        // pattern has once it has been copied into a document.
        ASSERT_FALSE(
            patterns.add_pattern_internal("Stripes", tile(2, 255, 0, 0), "Lines", "pat-a", "", "lib-a").isEmpty());
        // Same name, size and pattern id as the document's blue "doc-dots", but green. Only the
        // pixels differ, so reusing the document's pattern by id alone would give the wrong
        // colour.
        ASSERT_FALSE(
            patterns.add_pattern_internal("Dots", tile(4, 0, 255, 0), "", "doc-dots", "", "lib-clash").isEmpty());
        // Untouched pixels, as in "doc-empty", so that the refusal of an unrenderable tile is
        // covered for the library source as well as for the document.
        ASSERT_FALSE(patterns
                         .add_pattern_internal("Blank", PixelBuffer(1, 1, PixelFormat::rgba8()), "", "pat-blank", "",
                                               "lib-blank")
                         .isEmpty());
        // The tests read the listing by position. In library order the two entries without a
        // folder come before the one in "Lines", which puts "lib-a" at index 2 and the first of
        // the document's patterns at index 3.
        patterns.sort_entries();
    }
};

// The expected keys show which check speaks first. A foreign key is named before a bad value
// elsewhere: a path with a stray x and no subpaths is refused for "x". An ellipse given radii is
// refused under "radius", and a rectangle given both radius and radii is too. Single entries of
// radii are reported as "r", the list as a whole as "radii".
TEST_F(ShapeForms, GeometryRefusals) {
    const std::size_t undo_before = undo_steps(id);
    // Some cases have values that are each in range but end up too far out. With x 90000 and width
    // 20000 the right edge lies at 110000, past the 100000 limit, and "x" is named. A polygon with
    // cx 99990 and radius 20 reaches 100010 and is also reported under "x", although its form has
    // no such key. The line from (10, 10) to (10, 10.0005) is refused for its length of 0.0005,
    // not for a coordinate.
    check_refusals(QStringLiteral("doc.addShape('g', %1)"),
                   {
                       {"{x: 0, y: 0, width: 10, height: 10}", "geometry.type"},
                       {"{}", "geometry.type"},
                       {"{type: 'rect', x: 0, y: 0, width: 10, height: 10}", "geometry.type"},
                       {"{type: 5, x: 0, y: 0, width: 10, height: 10}", "type"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10}", "height"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 0, height: 10}", "width"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 30001, height: 10}", "width"},
                       {"{type: 'rectangle', x: 0, y: -100001, width: 1, height: 10}", "y"},
                       {"{type: 'rectangle', x: 90000, y: 0, width: 20000, height: 10}", "x"},
                       {"{type: 'rectangle', x: 0, y: 95000, width: 10, height: 10000}", "y"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10, height: 10, cx: 1}", "cx"},
                       {"{type: 'ellipse', x: 0, y: 0, width: 10, height: 10, radius: 2}", "radius"},
                       {"{type: 'ellipse', x: 0, y: 0, width: 10, height: 10, radii: [1, 1, 1, 1]}", "radius"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10, height: 10, radius: 1, radii: [1, 1, 1, 1]}",
                        "radius"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10, height: 10, radii: [1, 1, 1]}", "radii"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10, height: 10, radii: 'round'}", "radii"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10, height: 10, radii: [1, -1, 1, 1]}", "r"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10, height: 10, radii: [1, 1, '1', 1]}", "r"},
                       {"{type: 'rectangle', x: 0, y: 0, width: 10, height: 10, radius: -1}", "radius"},
                       {"{type: 'roundedRectangle', x: 0, y: 0, width: 10, height: 10, radius: 30001}", "radius"},
                       {"{type: 'custom', x: 0, y: 0, width: 10, height: 10, resourceId: 'shape.none'}",
                        "resourceId"},
                       {"{type: 'custom', x: 0, y: 0, width: 10, height: 10}", "resourceId"},
                       {"{type: 'line', x1: 10, y1: 10, x2: 10, y2: 10.0005}", "line.length"},
                       {"{type: 'line', x1: 10, y1: 10, y2: 20}", "x2"},
                       {"{type: 'line', x1: 0, y1: 0, x2: 9, y2: 9, arrowConcavity: 12.5}", "arrowConcavity"},
                       {"{type: 'line', x1: 0, y1: 0, x2: 9, y2: 9, arrowConcavity: 51}", "arrowConcavity"},
                       {"{type: 'line', x1: 0, y1: 0, x2: 9, y2: 9, weight: 0}", "weight"},
                       {"{type: 'line', x1: 0, y1: 0, x2: 9, y2: 9, arrowWidth: -1}", "arrowWidth"},
                       {"{type: 'line', x1: 0, y1: 0, x2: 9, y2: 9, arrowStart: 1}", "arrowStart"},
                       {"{type: 'line', x: 0, x1: 0, y1: 0, x2: 9, y2: 9}", "x"},
                       {"{type: 'polygon', cx: 50, cy: 40, radius: 20, sides: 2}", "sides"},
                       {"{type: 'polygon', cx: 50, cy: 40, radius: 20, sides: 101}", "sides"},
                       {"{type: 'polygon', cx: 50, cy: 40, radius: 20, sides: 4.5}", "sides"},
                       {"{type: 'polygon', cx: 50, cy: 40, radius: 20, starInset: 100}", "starInset"},
                       {"{type: 'polygon', cx: 50, cy: 40, radius: 0.4}", "radius"},
                       {"{type: 'polygon', cx: 50, cy: 40}", "radius"},
                       {"{type: 'polygon', cx: 50, cy: 40, radius: 20, leftCurve: 201}", "leftCurve"},
                       {"{type: 'polygon', cx: 50, cy: 40, radius: 20, angle: 'up'}", "angle"},
                       {"{type: 'polygon', cx: 99990, cy: 40, radius: 20}", "x"},
                       {"{type: 'path', path: {subpaths: []}}", "subpaths.length"},
                       {"{type: 'path', path: 5}", "path"},
                       {"{type: 'path'}", "path"},
                       {"{type: 'path', path: {subpaths: [{anchors: [{x: 0, y: 0}]}]}}", "anchors.length"},
                       {"{type: 'path', x: 0, path: {subpaths: []}}", "x"},
                       {"5", "object"},
                       {"undefined", "object"},
                   });
    // No case in the table is an accepted one, so neither an undo step nor a layer may appear. An
    // accepted case added to it would break both checks.
    EXPECT_EQ(undo_steps(id), undo_before);
    EXPECT_TRUE(document(id).layers().empty());
}

// Adds one layer for each geometry, compares the live shape that is read back, then feeds that
// live shape into addShape again and compares the paths. The second step shows that the read form
// is complete enough to rebuild the outline.
TEST_F(ShapeForms, GeometryBecomesLiveShapesAndTheirPaths) {
    struct Case {
        // Script source for the argument of addShape, whereas the expected form beside it is
        // strict JSON.
        const char* geometry;
        const char* live;  // the live shape form read back
    };
    // The position of a case is also the index of its layer, and the checks further down use 5, 7
    // and 8 directly, so new cases must not shift these. Any radius key, even 0, turns a rectangle
    // into a rounded one. Arrow sizes left out follow the weight: 10 gives a width of 40 and a
    // length of 50, while 10000 would give 40000 and 50000 and is held at 30000.
    const Case cases[] = {
        {"{type: 'rectangle', x: 10, y: 5, width: 40, height: 30}",
         R"([{"group": 0, "geometry": {"type": "rectangle", "x": 10, "y": 5, "width": 40, "height": 30}}])"},
        {"{type: 'rectangle', x: 10, y: 5, width: 40, height: 30, radius: 0}",
         R"([{"group": 0, "geometry": {"type": "roundedRectangle", "x": 10, "y": 5, "width": 40, "height": 30,
              "radii": [0, 0, 0, 0]}}])"},
        {"{type: 'roundedRectangle', x: 10, y: 5, width: 40, height: 30}",
         R"([{"group": 0, "geometry": {"type": "roundedRectangle", "x": 10, "y": 5, "width": 40, "height": 30,
              "radii": [0, 0, 0, 0]}}])"},
        {"{type: 'rectangle', x: 10, y: 5, width: 40, height: 30, radii: [1, 2, 3, 4]}",
         R"([{"group": 0, "geometry": {"type": "roundedRectangle", "x": 10, "y": 5, "width": 40, "height": 30,
              "radii": [1, 2, 3, 4]}}])"},
        {"{type: 'ellipse', x: 1, y: 2, width: 3, height: 4}",
         R"([{"group": 0, "geometry": {"type": "ellipse", "x": 1, "y": 2, "width": 3, "height": 4}}])"},
        {"{type: 'line', x1: 60, y1: 50, x2: 10, y2: 20, weight: 10}",
         R"([{"group": 0, "geometry": {"type": "line", "x1": 60, "y1": 50, "x2": 10, "y2": 20, "weight": 10,
              "arrowStart": false, "arrowEnd": false, "arrowWidth": 40, "arrowLength": 50, "arrowConcavity": 0}}])"},
        {"{type: 'line', x1: 0, y1: 0, x2: 90, y2: 0, weight: 10000, arrowEnd: true, arrowConcavity: -20}",
         R"([{"group": 0, "geometry": {"type": "line", "x1": 0, "y1": 0, "x2": 90, "y2": 0, "weight": 10000,
              "arrowStart": false, "arrowEnd": true, "arrowWidth": 30000, "arrowLength": 30000,
              "arrowConcavity": -20}}])"},
        {"{type: 'polygon', cx: 50, cy: 40, radius: 20, innerRadius: 5}", "[]"},
        {"{type: 'polygon', cx: 50, cy: 40, radius: 20, starInset: 50, leftCurve: 10}", "[]"},
        {"{type: 'path', path: {subpaths: [{anchors: [{x: 0, y: 0}, {x: 9, y: 9}]}]}}", "[]"},
    };
    for (const Case& c : cases) {
        // The chained call both adds the layer and reads it back, so the loop leaves the layers in
        // the order of the cases.
        const QJsonValue live =
            value(QStringLiteral("return doc.addShape('g', %1).getShape().liveShapes;").arg(c.geometry));
        EXPECT_EQ(live, QJsonDocument::fromJson(c.live).array()) << c.geometry << "\n" << shown(live).toStdString();
    }
    // Every form listed reads back as the same geometry.
    const std::vector<Layer>& layers = document(id).layers();
    // Must hold before the indexed checks below. The round trip adds more layers, but they come
    // after these, so the indexes keep pointing at the original cases.
    ASSERT_EQ(layers.size(), std::size(cases));
    // Stops at 7 because the last three cases list no live shape, and liveShapes[0] would be
    // undefined for them.
    for (std::size_t i = 0; i < 7; ++i) {
        const QJsonValue again =
            value(QStringLiteral("var l = doc.layers[%1]; var g = l.getShape().liveShapes[0].geometry;"
                                 "return doc.addShape('again', g).getShape().path;")
                      .arg(i));
        // The paths are compared, not the live shapes, so this also covers the outline that was
        // generated from the numbers.
        EXPECT_EQ(again, value(QStringLiteral("return doc.layers[%1].getShape().path;").arg(i))) << cases[i].geometry;
    }
    // A line's stroke is centred on it; other shapes stroke inside.
    EXPECT_EQ(layers[5].vector_shape()->stroke.alignment, VectorStrokeAlignment::center);
    EXPECT_EQ(layers[0].vector_shape()->stroke.alignment, VectorStrokeAlignment::inside);
    // A plain polygon ignores the inner radius and keeps no live shape; a
    // shaped star keeps one the form does not list.
    EXPECT_EQ(layers[7].vector_shape()->path.subpaths.at(0).anchors.size(), 5u);
    EXPECT_TRUE(layers[7].vector_shape()->live_shapes.empty());
    // An ASSERT, since the lines after it index the list. The script form showed an empty list for
    // this layer, yet the star is stored with its kind and curve.
    ASSERT_EQ(layers[8].vector_shape()->live_shapes.size(), 1u);
    EXPECT_EQ(layers[8].vector_shape()->live_shapes[0].kind, LiveShapeKind::polygon);
    EXPECT_EQ(layers[8].vector_shape()->live_shapes[0].left_curve, 10);
}

// A corner radius of 25000 is an accepted value for the key although no such corner fits a star of
// radius 30. It is cut down to what fits where other bad values are refused.
TEST_F(ShapeForms, ATooLargeStarCornerRadiusIsReducedToTheLargestAllowed) {
    ASSERT_EQ(text(id, "doc.addShape('star', {type: 'polygon', cx: 50, cy: 40, radius: 30, sides: 6, starInset: 40,"
                       " innerRadius: 2, cornerRadius: 25000}); return 'ok';"),
              QStringLiteral("ok"));
    // A reference into the document's layers, so it must be finished with before the next script
    // adds a layer, as a growing vector may move its elements.
    const LiveShapeParams& star = document(id).layers().at(0).vector_shape()->live_shapes.at(0);
    // The limit is asked for a copy without rounding, so that the expected value comes from the
    // star's shape alone and not from the radius already applied.
    LiveShapeParams unrounded = star;
    unrounded.corner_radius = 0.0;
    // Without this check a radius that had been dropped to 0 could pass the next comparison if the
    // limit itself came out as 0.
    EXPECT_GT(star.corner_radius, 0.0);
    EXPECT_DOUBLE_EQ(star.corner_radius, live_polygon_edit_corner_radius_limit(unrounded));
    // No angle was given, so this is the default. It is stored in radians, and minus a quarter
    // turn points straight up where y grows downwards.
    EXPECT_DOUBLE_EQ(star.polygon_angle, -std::numbers::pi / 2);
    // A plain polygon's corners are rounded within their limit as well.
    EXPECT_EQ(text(id, "return doc.addShape('hex', {type: 'polygon', cx: 50, cy: 40, radius: 30, sides: 6,"
                       " cornerRadius: 25000}).getShape().path.subpaths[0].anchors.length;"),
              QStringLiteral("12"));
}

TEST_F(ShapeForms, ACustomShapeFillsItsBoxFromTheLibrary) {
    fill_libraries();
    // A rectangle refuses keys it does not know, but here the radius is passed over without being
    // read; as text it could not pass for a number if it were.
    const QJsonValue shape = value(
        "return doc.addShape('w', {type: 'custom', x: 10, y: 20, width: 40, height: 30, resourceId: "
        "'shape.user.wedge', radius: 'ignored'}).getShape();");
    // Indexing a missing key in QJsonValue gives an undefined value, and that turns into an empty
    // array, so a wrong result ends at the size check, which prints the whole shape.
    const QJsonArray anchors = shape.toObject().value("path")["subpaths"][0]["anchors"].toArray();
    ASSERT_EQ(anchors.size(), 3) << shown(shape).toStdString();
    // The anchor at (1, 0.5) in the unit square lands at 10 + 1 * 40 = 50 across and 20 + 0.5 * 30
    // = 35 down.
    EXPECT_EQ(anchors[1].toObject().value("x"), 50.0);
    EXPECT_EQ(anchors[1].toObject().value("y"), 35.0);
    // A custom shape is kept as a plain path, so it has no live shape to read back.
    EXPECT_EQ(shape.toObject().value("liveShapes"), QJsonArray());
    // The library's header numbers come along.
    EXPECT_EQ(document(id).layers().at(0).vector_shape()->path.path_fill_rule, 7);
}

// fill_libraries() is not called here, so the shape id has to resolve without anything added by
// the test.
TEST_F(ShapeForms, ABuiltInCustomShapeResolvesWithoutALibraryEntry) {
    const QJsonValue shape = value(
        "return doc.addShape('s', {type: 'custom', x: 10, y: 20, width: 100, height: 50, resourceId: "
        "'shape.builtin.star'}).getShape();");
    const QJsonArray anchors = shape.toObject().value("path")["subpaths"][0]["anchors"].toArray();
    ASSERT_EQ(anchors.size(), 10) << shown(shape).toStdString();
    // The first of the ten anchors is the tip at the top centre of the box: 10 + 0.5 * 100 = 60
    // across and 20 down.
    EXPECT_EQ(anchors[0].toObject().value("x"), 60.0);
    EXPECT_EQ(anchors[0].toObject().value("y"), 20.0);
    // The anchor at height 0.69 of the unit box is expected at 20 + 34.5 = 54.5. A tolerance is
    // used because 0.69 has no exact binary form.
    EXPECT_NEAR(anchors[5].toObject().value("y").toDouble(), 20.0 + 0.69 * 50.0, 1e-9);
}

// Builds by hand the content that the script's options should lead to, rasterises it directly and
// compares the result with the layer's pixels. Any option that is read wrongly changes the
// picture.
TEST_F(ShapeForms, ShapesRenderAsTheVectorRasteriserDrawsTheirContent) {
    ASSERT_EQ(text(id, "doc.addShape('r', {type: 'rectangle', x: 10.5, y: 20, width: 40, height: 30, radius: 6},"
                       " {fill: '#3366cc', stroke: {width: 3, paint: '#ff0000', dashes: [2, 1]}}); return 'ok';"),
              QStringLiteral("ok"));
    // Whatever is not set below keeps the default of the content type, so this also checks that
    // the script leaves those settings at equivalent values.
    VectorShapeContent expected;
    LiveShapeParams rounded;
    rounded.kind = LiveShapeKind::rounded_rectangle;
    // Live shapes hold edges where the script gives a size: 10.5 + 40 = 50.5 for the right edge
    // and 20 + 30 = 50 for the bottom. The half pixel on the left and right brings partly covered
    // edge pixels into the comparison.
    rounded.left = 10.5, rounded.top = 20, rounded.right = 50.5, rounded.bottom = 50;
    rounded.corner_radii = {6, 6, 6, 6};
    // Comes after the edges have been set and before the subpaths are generated, so that the
    // corners belong to this box.
    populate_live_shape_box_corners(rounded);
    expected.path.subpaths = generate_live_shape_subpaths(rounded);
    expected.fill.color = RgbColor{0x33, 0x66, 0xcc};
    // The script never says enabled; giving a stroke when the shape is added switches it on.
    expected.stroke.enabled = true;
    expected.stroke.width = 3;
    expected.stroke.alignment = VectorStrokeAlignment::inside;
    expected.stroke.paint.color = RgbColor{255, 0, 0};
    expected.stroke.dashes = {2, 1};
    // The area is the whole canvas of the fixture's document, so the shape is not cut off by it.
    const ShapeRasterResult drawn = rasterize_vector_shape(expected, Rect{0, 0, 100, 80}, nullptr, nullptr, nullptr);

    const Layer& layer = document(id).layers().at(0);
    // A shape layer is an ordinary pixel layer holding the drawn result; what sets it apart is its
    // vector content, the metadata mark and the flag checked next.
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_EQ(layer.metadata().at("velmor.vector.shape"), "1");
    EXPECT_TRUE(layer_vector_block_dirty(layer));
    EXPECT_EQ(layer.bounds(), drawn.bounds);
    EXPECT_TRUE(layer.pixels().const_bytes() == drawn.pixels.const_bytes());
    // The middle shows the fill, the corner of the box stays clear.
    const std::uint8_t* middle = layer.pixels().pixel(30 - layer.bounds().x, 35 - layer.bounds().y);
    // The bytes are widened to int so that a failure prints numbers; GoogleTest would show them as
    // characters.
    EXPECT_EQ((std::array<int, 4>{middle[0], middle[1], middle[2], middle[3]}),
              (std::array<int, 4>{0x33, 0x66, 0xcc, 255}));
    // The first pixel lies outside the curve of the 6 pixel corner radius, so its alpha stays 0.
    EXPECT_EQ(layer.pixels().pixel(0, 0)[3], 0);
}

// Limits are tested from both sides: 256 colour stops pass and 257 do not, the seed 4294967295
// passes as the largest 32-bit value and one more does not, a scale of 0.0001 passes and 0 does
// not. 257 alpha stops are refused for their number even though each also lacks its opacity, so
// the count is checked before the entries.
TEST_F(ShapeForms, PaintRefusals) {
    // Needed before the table, which names presets and library patterns that only exist once this
    // has run.
    fill_libraries();
    // A colour must be opaque: '#ffff0000' is red with full alpha and passes, '#80ff0000' and
    // '#00000080' are refused. A preset may be joined by placement such as angle but not by
    // colorStops or form, which would compete with its definition. An empty list of colour stops
    // is refused unless the form is noise. A noise minimum of 50 over a maximum of 40 is refused,
    // while 100 against the default maximum of 100 is accepted, so the two may be equal.
    check_refusals(
        QStringLiteral("doc.addFillLayer('f', %1)"),
        {
            {"5", "paint"},
            {"null", "paint"},
            {"[]", "paint"},
            {"undefined", "object"},
            {"function () {}", "object"},
            // Eight digits give the alpha first.
            {"'#80ff0000'", "color"},
            {"'#ffff0000'", nullptr},
            {"'transparent'", "color"},
            {"'nocolor'", "color"},
            {"{type: 'Solid'}", "paint.type"},
            {"{type: 5}", "type"},
            {"{type: 'solid', color: 5}", "color"},
            {"{type: 'solid', colour: '#fff'}", "colour"},
            {"{type: 'none', color: '#fff'}", "color"},
            {"{type: 'gradient', gradient: 5}", "gradient"},
            {"{type: 'gradient', gradient: {presetId: 'grad.none'}}", "gradient.presetId"},
            {"{type: 'gradient', gradient: {presetId: 'grad.sunset', colorStops: []}}", "gradient.presetId"},
            {"{type: 'gradient', gradient: {presetId: 'grad.sunset', form: 'solid'}}", "gradient.presetId"},
            {"{type: 'gradient', gradient: {presetId: 'grad.sunset', angle: 30}}", nullptr},
            {"{type: 'gradient', gradient: {presetId: 5}}", "presetId"},
            {"{type: 'gradient', gradient: {colorStops: stops(256)}}", nullptr},
            {"{type: 'gradient', gradient: {colorStops: stops(257)}}", "colorStops"},
            {"{type: 'gradient', gradient: {colorStops: []}}", "colorStops.length"},
            {"{type: 'gradient', gradient: {form: 'noise', colorStops: []}}", nullptr},
            {"{type: 'gradient', gradient: {colorStops: {}}}", "colorStops"},
            {"{type: 'gradient', gradient: {colorStops: [5]}}", "colorStops"},
            {"{type: 'gradient', gradient: {colorStops: [{color: '#fff'}]}}", "position"},
            {"{type: 'gradient', gradient: {colorStops: [{position: 1.5}]}}", "position"},
            {"{type: 'gradient', gradient: {colorStops: [{position: 0, kind: 'Color'}]}}", "kind"},
            {"{type: 'gradient', gradient: {colorStops: [{position: 0, color: 'bad'}]}}", "color"},
            {"{type: 'gradient', gradient: {colorStops: [{position: 0, midpoint: -0.1}]}}", "midpoint"},
            {"{type: 'gradient', gradient: {colorStops: [{position: 0, alpha: 1}]}}", "alpha"},
            {"{type: 'gradient', gradient: {alphaStops: [{position: 0}]}}", "opacity"},
            {"{type: 'gradient', gradient: {alphaStops: stops(257)}}", "alphaStops"},
            {"{type: 'gradient', gradient: {noise: 5}}", "noise"},
            {"{type: 'gradient', gradient: {noise: {seed: 1.5}}}", "noise.seed"},
            {"{type: 'gradient', gradient: {noise: {seed: -1}}}", "seed"},
            {"{type: 'gradient', gradient: {noise: {seed: 4294967295}}}", nullptr},
            {"{type: 'gradient', gradient: {noise: {seed: 4294967296}}}", "seed"},
            {"{type: 'gradient', gradient: {noise: {roughness: 4097}}}", "roughness"},
            {"{type: 'gradient', gradient: {noise: {colorModel: 'cmyk'}}}", "colorModel"},
            {"{type: 'gradient', gradient: {noise: {minimum: [0, 0, 0]}}}", "minimum"},
            {"{type: 'gradient', gradient: {noise: {maximum: [0, 0, 0, 101]}}}", "v"},
            {"{type: 'gradient', gradient: {noise: {minimum: [0, 0, 0, 0.5]}}}", "v"},
            {"{type: 'gradient', gradient: {noise: {minimum: [0, 0, 0, 50], maximum: [100, 100, 100, 40]}}}",
             "noise.minimum"},
            {"{type: 'gradient', gradient: {noise: {minimum: [0, 0, 0, 100]}}}", nullptr},
            {"{type: 'gradient', gradient: {noise: {seeds: 1}}}", "seeds"},
            {"{type: 'gradient', gradient: {smoothness: 2.5}}", "smoothness"},
            {"{type: 'gradient', gradient: {type: 'conic'}}", "type"},
            {"{type: 'gradient', gradient: {interpolation: 'cubic'}}", "interpolation"},
            {"{type: 'gradient', gradient: {scale: 0}}", "scale"},
            {"{type: 'gradient', gradient: {scale: 0.0001}}", nullptr},
            {"{type: 'gradient', gradient: {angle: 36001}}", "angle"},
            {"{type: 'gradient', gradient: {offsetX: -100001}}", "offsetX"},
            {"{type: 'gradient', gradient: {reverse: 'yes'}}", "reverse"},
            {"{type: 'gradient', gradient: {foreground: 5}}", "foreground"},
            {"{type: 'gradient', gradient: {background: '#00000080'}}", "color"},
            {"{type: 'gradient', gradient: {stops: []}}", "stops"},
            {"{type: 'pattern'}", "pattern.resourceId"},
            {"{type: 'pattern', source: 'web', resourceId: 'doc-dots'}", "pattern.source"},
            {"{type: 'pattern', source: 5}", "source"},
            {"{type: 'pattern', resourceId: 5}", "resourceId"},
            {"{type: 'pattern', resourceId: 'missing'}", "pattern.resourceId"},
            {"{type: 'pattern', resourceId: 'doc-empty'}", "pattern.resourceId"},
            {"{type: 'pattern', source: 'library', resourceId: 'missing'}", "pattern.resourceId"},
            {"{type: 'pattern', source: 'library', resourceId: 'lib-blank'}", "pattern.resourceId"},
            {"{type: 'pattern', source: 'library', resourceId: 'lib-a', scale: 0}", "scale"},
            {"{type: 'pattern', resourceId: 'doc-dots', scale: 0.0001}", nullptr},
            {"{type: 'pattern', resourceId: 'doc-dots', angle: -36001}", "angle"},
            {"{type: 'pattern', resourceId: 'doc-dots', linked: 0}", "linked"},
            {"{type: 'pattern', resourceId: 'doc-dots', offsetY: 100001}", "offsetY"},
            {"{type: 'pattern', resourceId: 'doc-dots', color: '#fff'}", "color"},
        });
    // The refused library pattern was not adopted.
    EXPECT_EQ(document(id).metadata().pattern_store.find("pat-a"), nullptr);
}

// Whatever a new fill leaves out is taken from the fill the layer already has, including settings
// of a kind that is not in use at the moment.
TEST_F(ShapeForms, PaintsAreReadOnTopOfTheCurrentFill) {
    // The 'none' fill does not forget anything: {type: 'solid'} without a colour brings back
    // #123456, and after the second 'none' the gradient still has its angle of 45. An update
    // without a type, such as {gradient: {angle: 45, type: 'radial'}}, stays with the current
    // kind.
    const QJsonValue result = value(
        "var l = doc.addFillLayer('f', {type: 'solid', color: '#123456'}); var seen = [];"
        "l.updateShape({fill: 'none'}); seen.push(l.getShape().fill);"
        "l.updateShape({fill: {type: 'solid'}}); seen.push(l.getShape().fill);"
        "l.updateShape({fill: 'red'}); seen.push(l.getShape().fill);"
        "l.updateShape({fill: '#ABC'}); seen.push(l.getShape().fill);"
        "l.updateShape({fill: {type: 'gradient', gradient: {angle: 30}}});"
        "l.updateShape({fill: {gradient: {angle: 45, type: 'radial'}}}); var g = l.getShape().fill;"
        "seen.push(g.type + ' ' + g.gradient.type + ' ' + g.gradient.angle);"
        "l.updateShape({fill: 'none'}); l.updateShape({fill: {type: 'gradient'}});"
        "seen.push(l.getShape().fill.gradient.angle);"
        "return seen;");
    // Colours come back as six lower-case digits whatever form they were given in: 'red' reads as
    // #ff0000 and '#ABC' as #aabbcc.
    EXPECT_EQ(result, QJsonDocument::fromJson(R"([{"type": "none"}, {"type": "solid", "color": "#123456"},
        {"type": "solid", "color": "#ff0000"}, {"type": "solid", "color": "#aabbcc"}, "gradient radial 45", 45])")
                          .array())
        << shown(result).toStdString();
}

TEST_F(ShapeForms, AGradientFromNothingIsBlackToWhiteWithTheDefaultSettings) {
    const QJsonValue fill = value("return doc.addFillLayer('g', {type: 'gradient'}).getShape().fill;");
    // The whole object is compared, so a key added to the gradient form has to be added here as
    // well. The noise settings are listed even though the form is solid, which lets the fill be
    // passed back without losing them.
    EXPECT_EQ(fill.toObject(), json(R"({"type": "gradient", "gradient": {
        "form": "solid", "name": "Custom", "type": "linear",
        "colorStops": [{"position": 0, "color": "#000000", "midpoint": 0.5, "kind": "color"},
                       {"position": 1, "color": "#ffffff", "midpoint": 0.5, "kind": "color"}],
        "alphaStops": [], "smoothness": 4096, "angle": 90, "scale": 1, "reverse": false, "dither": false,
        "interpolation": "classic", "alignWithLayer": true, "offsetX": 0, "offsetY": 0,
        "noise": {"seed": 0, "roughness": 2048, "transparency": false, "restrictColors": true,
                  "colorModel": "rgb", "minimum": [0, 0, 0, 0], "maximum": [100, 100, 100, 100]}}})"))
        << shown(fill).toStdString();
    // The gradient form read back gives the same gradient.
    EXPECT_EQ(text(id, "var l = doc.layers[0]; var f = l.getShape().fill;"
                       "var g = doc.addFillLayer('again', f).getShape().fill;"
                       "return JSON.stringify(g) === JSON.stringify(f) ? 'same' : JSON.stringify(g);"),
              QStringLiteral("same"));
}

// Covers the sorting of both stop lists, the fixing of foreground and background stops when a
// script supplies stops, and the case where such stops must stay as they are.
TEST_F(ShapeForms, StopsAreSortedStablyAndForegroundStopsResolvedWhenAsked) {
    // The four colour stops at 1, 0.5, 0 and 0.5 come back as 0, 0.5, 0.5, 1, with red still ahead
    // of green because it was given first. The stop without a colour is black. In the second fill
    // 'foreground' takes the red that was passed and 'background', for which nothing was passed,
    // becomes white; both then read as plain colour stops.
    const QJsonValue result = value(
        "var a = doc.addFillLayer('a', {type: 'gradient', gradient: {colorStops: [{position: 1, color: '#0000ff'},"
        " {position: 0.5, color: '#ff0000'}, {position: 0}, {position: 0.5, color: '#00ff00'}],"
        " alphaStops: [{position: 0.7, opacity: 0.25}, {position: 0.2, opacity: 1, midpoint: 0.3}]}}).getShape();"
        "var stops = a.fill.gradient.colorStops.map(function (s) { return s.position + s.color; });"
        "var alphas = a.fill.gradient.alphaStops.map(function (s) { return s.position + ':' + s.opacity; });"
        "var b = doc.addFillLayer('b', {type: 'gradient', gradient: {colorStops: [{position: 0, kind: 'foreground'},"
        " {position: 1, kind: 'background'}], foreground: 'red'}}).getShape().fill.gradient.colorStops;"
        "var live = doc.layers[1]; live.updateShape({fill: {gradient: {angle: 10}}});"
        "return {stops: stops, alphas: alphas, fixed: b.map(function (s) { return s.kind + s.color; })};");
    // Stop positions are held as floats and widened when read, so 0.2 and 0.7 come back with the
    // rounding showing, while 0.5 and 0.25 are exact.
    EXPECT_EQ(result.toObject(), json(R"({"stops": ["0#000000", "0.5#ff0000", "0.5#00ff00", "1#0000ff"],
        "alphas": ["0.20000000298023224:1", "0.699999988079071:0.25"], "fixed": ["color#ff0000", "color#ffffff"]})"))
        << shown(result).toStdString();

    // Without presetId, colorStops, foreground or background the kinds stay live.
    GradientDefinition live;
    // Built in C++ because colour stops given by a script are resolved to plain colours, as the
    // first half showed, so a script could not set up this state.
    live.color_stops = {GradientColorStop{0.0f, RgbColor{1, 2, 3}, 0.5f, GradientColorStopKind::foreground},
                        GradientColorStop{1.0f, RgbColor{4, 5, 6}, 0.5f, GradientColorStopKind::background}};
    VectorShapeContent content = script_vector::default_script_content();
    content.fill.kind = VectorFillKind::gradient;
    content.fill.gradient.definition = live;
    // The number 90 is the id the script below looks up, which it passes as text.
    Layer layer(90, "live", PixelBuffer());
    layer.set_vector_shape(content);
    // The same mark the render test finds on a layer made by a script. It is set by hand here
    // because this layer does not come from addShape or addFillLayer.
    layer.metadata()["velmor.vector.shape"] = "1";
    document(id).add_layer(std::move(layer));
    EXPECT_EQ(text(id, "var l = doc.getLayer('90'); l.updateShape({fill: {gradient: {angle: 10}}});"
                       "return l.getShape().fill.gradient.colorStops.map(function (s) { return s.kind; }).join();"),
              QStringLiteral("foreground,background"));
}

// A preset brings its name and stops; the angle and also the gradient type count as placement and
// stay as the layer had them.
TEST_F(ShapeForms, AGradientPresetReplacesTheDefinitionAndKeepsThePlacement) {
    fill_libraries();
    // The layer starts with one green stop at an angle of 30. After the update the two stops of
    // "Sunset" have taken its place, and the second, stored as a black foreground stop, reads as a
    // plain blue one because the same call passed a foreground colour.
    const QJsonValue gradient = value(
        "var l = doc.addFillLayer('p', {type: 'gradient', gradient: {angle: 30, type: 'radial', colorStops: ["
        " {position: 0, color: '#00ff00'}]}});"
        "l.updateShape({fill: {gradient: {presetId: 'grad.sunset', foreground: '#0000ff'}}});"
        "var g = l.getShape().fill.gradient; return [g.name, g.angle, g.type, g.colorStops.length,"
        " g.colorStops[1].color, g.colorStops[1].kind];");
    EXPECT_EQ(gradient, QJsonDocument::fromJson(R"(["Sunset", 30, "radial", 2, "#0000ff", "color"])").array())
        << shown(gradient).toStdString();
}

TEST_F(ShapeForms, LibraryPatternsAreCopiedIntoTheDocumentOnce) {
    fill_libraries();
    // "lib-a" is used by three paints, two of them within one addShape call, and "lib-clash" by
    // two fills in separate calls. Each may add only one pattern to the document.
    const QJsonValue result = value(
        "var a = doc.addFillLayer('a', {type: 'pattern', source: 'library', resourceId: 'lib-a', scale: 2});"
        "doc.addShape('b', box, {fill: {type: 'pattern', source: 'library', resourceId: 'lib-a'},"
        " stroke: {paint: {type: 'pattern', source: 'library', resourceId: 'lib-a'}}});"
        "var c = doc.addFillLayer('c', {type: 'pattern', source: 'library', resourceId: 'lib-clash'});"
        "var d = doc.addFillLayer('d', {type: 'pattern', source: 'library', resourceId: 'lib-clash'});"
        "return {a: a.getShape().fill, c: c.getShape().fill.resourceId, d: d.getShape().fill.resourceId};");
    const QJsonObject object = result.toObject();
    // Once copied, the pattern is read back as the document's own: the source becomes "document"
    // and the id is "pat-a", not the library's "lib-a".
    EXPECT_EQ(object.value("a").toObject(), json(R"({"type": "pattern", "source": "document", "resourceId": "pat-a",
        "scale": 2, "angle": 0, "linked": true, "offsetX": 0, "offsetY": 0})"))
        << shown(result).toStdString();
    // "doc-dots" holds other pixels in the document: the library's copy came
    // in under a new id, and the second use found it by name and pixels.
    const QString clash = object.value("c").toString();
    EXPECT_NE(clash, QStringLiteral("doc-dots"));
    // The length of a UUID written with hyphens and without braces: 32 digits and 4 hyphens.
    EXPECT_EQ(clash.size(), 36);
    EXPECT_EQ(object.value("d").toString(), clash);

    const PatternStore& store = document(id).metadata().pattern_store;
    // The two patterns the document began with, one copy for "lib-a" and one for "lib-clash". This
    // must hold before the entries are read by index.
    ASSERT_EQ(store.patterns.size(), 4u);
    EXPECT_EQ(store.patterns[2].id, "pat-a");
    EXPECT_EQ(store.patterns[2].name, "Stripes");
    EXPECT_EQ(store.patterns[2].origin, 1);
    EXPECT_EQ(store.patterns[3].id, clash.toStdString());
    // The second channel is green, the colour of the library's tile, so the new entry holds the
    // library's pixels under the new id.
    EXPECT_EQ(store.patterns[3].pixels.pixel(0, 0)[1], 255);
    EXPECT_EQ(store.patterns[0].pixels.pixel(0, 0)[2], 255);  // the document's own "doc-dots" stays

    // The listing shows the library entries and then what the document holds.
    const QJsonValue listing = value("return doc.listVectorResources();");
    // Three library entries come first, then the four in the store, which puts "doc-dots" at index
    // 3 and "pat-a" at index 5. A copied library pattern is therefore listed twice, once for each
    // source.
    EXPECT_EQ(listing.toObject().value("patterns").toArray().size(), 3 + 4);
    // Entries from the document have no folder key, unlike those from the library.
    EXPECT_EQ(listing.toObject().value("patterns")[3].toObject(),
              json(R"({"source": "document", "resourceId": "doc-dots", "name": "Dots", "width": 4, "height": 4})"));
    EXPECT_EQ(listing.toObject().value("patterns")[5].toObject().value("resourceId"), "pat-a");
}

TEST_F(ShapeForms, TheResourcesListingNamesWhatTheFormsAccept) {
    // Empty libraries still give every array; the gradient library starts
    // with the built-in gradients, the shape library with the 17 default
    // shapes and the pack's; the document's patterns are listed.
    const QJsonObject fresh = value("return doc.listVectorResources();").toObject();
    const QJsonArray shapes = fresh.value("customShapes").toArray();
    // Taken from the library itself, so the test does not depend on how many shapes the pack
    // holds; being above 17 shows that the pack added some to the defaults.
    const auto shape_count = static_cast<qsizetype>(host->vector_custom_shape_library().entries().size());
    EXPECT_GT(shape_count, 17);
    ASSERT_EQ(shapes.size(), shape_count);
    // Looks an id up anywhere in the array, so the checks do not depend on the order of the
    // shapes.
    const auto listed = [&shapes](const char* id) {
        return std::any_of(shapes.begin(), shapes.end(),
                           [id](const QJsonValue& shape) { return shape.toObject().value("resourceId") == id; });
    };
    EXPECT_TRUE(listed("shape.builtin.heart"));
    EXPECT_TRUE(listed("shape.iconpack.velmor.heart-plain"));
    // Only the built-in gradients are present at this point; the two presets added later bring the
    // number to 22.
    EXPECT_EQ(fresh.value("gradients").toArray().size(), 20);
    EXPECT_EQ(fresh.value("gradients")[0].toObject(),
              json(R"({"presetId": "6b31e700-0003-4f15-9d31-200000000003", "name": "Black to White",
                       "folder": "Essentials"})"));
    // With the library's own patterns removed by the fixture only the document's two are left, and
    // "doc-empty" is among them although it cannot be used as a paint.
    EXPECT_EQ(fresh.value("patterns").toArray(),
              QJsonDocument::fromJson(R"([{"source": "document", "resourceId": "doc-dots", "name": "Dots", "width": 4,
                  "height": 4}, {"source": "document", "resourceId": "doc-empty", "name": "Empty", "width": 1,
                  "height": 1}])").array());
    fill_libraries();
    const QJsonObject listing = value("return doc.listVectorResources();").toObject();
    const QJsonArray filled = listing.value("customShapes").toArray();
    ASSERT_EQ(filled.size(), shape_count + 1);
    // Found by its whole object and not by index, since its place depends on how the library
    // orders its folders.
    EXPECT_TRUE(std::find(filled.begin(), filled.end(),
                          json(R"({"resourceId": "shape.user.wedge", "name": "Wedge", "folder": "Mine"})")) !=
                filled.end());
    // Library order: the top level first, then folders.
    const QJsonArray gradients = listing.value("gradients").toArray();
    ASSERT_EQ(gradients.size(), 22);
    // "Plain" has no folder, so it moves ahead of the built-in gradients and takes the first place
    // that "Black to White" held before.
    EXPECT_EQ(gradients.first().toObject(), json(R"({"presetId": "grad.plain", "name": "Plain", "folder": ""})"));
    EXPECT_EQ(gradients.last().toObject(), json(R"({"presetId": "grad.sunset", "name": "Sunset", "folder": "Warm"})"));
    EXPECT_EQ(listing.value("patterns")[2].toObject(),
              json(R"({"source": "library", "resourceId": "lib-a", "name": "Stripes", "folder": "Lines",
                       "width": 2, "height": 2})"));
    // Tries each listed shape and gradient, so an id that the forms refuse would throw and end the
    // script before the count is returned. Patterns are left out because the listing also has
    // tiles that cannot be drawn. text() gives a string, hence the number is compared as one.
    EXPECT_EQ(text(id,
                   "var r = doc.listVectorResources(); var used = 0;"
                   "r.customShapes.forEach(function (s) { doc.addShape('s', {type: 'custom', x: 0, y: 0,"
                   " width: 5, height: 5, resourceId: s.resourceId}); ++used; });"
                   "r.gradients.forEach(function (g) { doc.addFillLayer('g', {type: 'gradient',"
                   " gradient: {presetId: g.presetId}}); ++used; });"
                   "return used;"),
              QString::number(shape_count + 1 + 22));
}

// Covers the limits and keys of the stroke form, and checks that a stroke refused for its paint
// does not leave a copied pattern behind.
TEST_F(ShapeForms, StrokeRefusals) {
    fill_libraries();
    // Dashes that add up to nothing, as in [0, 0], are refused while [0, 4] passes, and an empty
    // list is accepted. The list may hold 64 entries; a bad entry is reported as "dash", a bad
    // list as "dashes". A null fillEnabled is refused like any other wrong type, not treated as
    // left out.
    check_refusals(QStringLiteral("doc.addShape('s', box, {stroke: %1})"),
                   {
                       {"{}", nullptr},
                       {"5", "stroke"},
                       {"{width: 0}", nullptr},
                       {"{width: -1}", "width"},
                       {"{width: 30001}", "width"},
                       {"{miterLimit: 0.5}", "miterLimit"},
                       {"{opacity: 1.5}", "opacity"},
                       {"{cap: 'Round'}", "cap"},
                       {"{join: 'square'}", "join"},
                       {"{alignment: 'middle'}", "alignment"},
                       {"{blendMode: 'multiply'}", nullptr},
                       {"{blendMode: 'pass-through'}", "stroke.blendMode"},
                       {"{blendMode: 'nope'}", "stroke.blendMode"},
                       {"{blendMode: 5}", "blendMode"},
                       {"{dashes: []}", nullptr},
                       {"{dashes: [0, 0]}", "dashes"},
                       {"{dashes: [0, 4]}", nullptr},
                       {"{dashes: many(64, function () { return 1; })}", nullptr},
                       {"{dashes: many(65, function () { return 1; })}", "dashes"},
                       {"{dashes: [10001]}", "dash"},
                       {"{dashes: ['a']}", "dash"},
                       {"{dashes: 4}", "dashes"},
                       {"{dashOffset: 1e6}", "dashOffset"},
                       {"{scaleLock: 1}", "scaleLock"},
                       {"{adjust: 'x'}", "adjust"},
                       {"{enabled: 1}", "enabled"},
                       {"{fillEnabled: null}", "fillEnabled"},
                       {"{paint: 5}", "paint"},
                       {"{paint: {type: 'pattern', source: 'library', resourceId: 'lib-a', angle: 1e9}}", "angle"},
                       // The keys are checked before any value.
                       {"{width: 'wide', widht: 2}", "widht"},
                   });
    // The cases above with a nullptr name: {}, width 0, 'multiply', the empty list, [0, 4] and the
    // 64 dashes. Adding an accepted case means raising this number.
    const std::size_t accepted = 6;
    EXPECT_EQ(document(id).layers().size(), accepted);
    // The case with an angle of 1e9 names a valid library pattern, so the pattern may be copied
    // only after the rest of the paint has been found good.
    EXPECT_EQ(document(id).metadata().pattern_store.find("pat-a"), nullptr);
    // Unknown keys are refused beside fill and stroke as well, not only within them.
    EXPECT_EQ(value("return refusal(function () { doc.addShape('s', box, {fill: 'red', stroke: {}, more: 1}); });"),
              message_for("more"));
}

// Checks the defaults under a stroke that gives only its width, then that later updates change
// nothing but the keys they name.
TEST_F(ShapeForms, StrokesAreReadOnTopOfTheCurrentStroke) {
    const QJsonValue stroke = value("return doc.addShape('s', box, {stroke: {width: 3}}).getShape().stroke;");
    // Compares the complete form, so a new stroke key must be added here too. The stroke is
    // enabled because it was given when the shape was added.
    EXPECT_EQ(stroke.toObject(), json(R"({"enabled": true, "fillEnabled": true, "width": 3,
        "paint": {"type": "solid", "color": "#000000"}, "alignment": "inside", "cap": "butt", "join": "miter",
        "dashes": [], "dashOffset": 0, "miterLimit": 100, "opacity": 1, "blendMode": "normal",
        "scaleLock": false, "adjust": false})"))
        << shown(stroke).toStdString();
    // After the first update the stroke that was read is written back whole, and then an empty one
    // is applied; neither may alter anything. The width of 3 from the start survives all three
    // updates, and a paint of 'none' does not switch enabled off.
    const QJsonValue changed = value(
        "var l = doc.layers[0]; l.updateShape({stroke: {paint: 'none', cap: 'round', dashes: [4, 2],"
        " blendMode: 'multiply'}}); var s = l.getShape().stroke;"
        "l.updateShape({stroke: s}); l.updateShape({stroke: {}});"
        "return [s.enabled, s.paint.type, s.cap, s.dashes.join(), s.blendMode, s.width];");
    EXPECT_EQ(changed, QJsonDocument::fromJson(R"([true, "none", "round", "4,2", "multiply", 3])").array())
        << shown(changed).toStdString();
    // A stroke given without enabled on a shape made without one stays off.
    EXPECT_EQ(value("var l = doc.addShape('n', box); l.updateShape({stroke: {width: 5}});"
                    "return l.getShape().stroke.enabled;"),
              QJsonValue(false));
}

// Works on bare layers with no document or script, so it uses plain TEST without the fixture.
TEST(ShapeMaskBlocks, ErasingKeepsTheOtherBlocksAndMarksTheVectorBlocks) {
    Layer layer(1, "l", PixelBuffer());
    // The three blocks hold the same bytes and differ only in their key, so the key alone can
    // decide which of them goes.
    for (const char* key : {"lsct", "vmsk", "vsms"}) {
        layer.unknown_psd_blocks().push_back(UnknownPsdBlock{key, {1, 2}});
    }
    script_vector::erase_mask_blocks(layer);
    // "vmsk" and "vsms" are removed and "lsct" is kept. The size is asserted first because the
    // next line reads the remaining block by index.
    ASSERT_EQ(layer.unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(layer.unknown_psd_blocks()[0].key, "lsct");
    EXPECT_TRUE(layer_vector_block_dirty(layer));

    // A layer without any blocks is marked as well, so the mark does not depend on whether there
    // was something to erase.
    Layer plain(2, "p", PixelBuffer());
    script_vector::erase_mask_blocks(plain);
    EXPECT_TRUE(layer_vector_block_dirty(plain));
}

}  // namespace
}  // namespace velmor::ui::test
