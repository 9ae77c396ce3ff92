/*
 * Runs scripts that turn text into shapes or a work path, thin the anchors of paths, and trace
 * pixels into a group of shape layers. Two builder functions make the documents, and each fixture
 * opens one of them and keeps its id for running script bodies. The tests compare what a script
 * returns with the layers, paths and undo count it leaves behind. Scripts name layers by number in
 * their text, so those numbers must agree with the ids given by the builders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;
using Metadata = std::map<std::string, std::string>;

constexpr std::uint64_t kPixels = 1;
constexpr std::uint64_t kTwoColours = 2;
constexpr std::uint64_t kLockedGroup = 3;
constexpr std::uint64_t kLockedText = 4;
constexpr std::uint64_t kShape = 5;
constexpr std::uint64_t kMasked = 6;
constexpr std::uint64_t kLockedShape = 7;
constexpr std::uint64_t kPlaceholder = 8;
constexpr std::uint64_t kClear = 9;
constexpr std::uint64_t kSecondText = 10;
constexpr std::uint64_t kGroup = 11;

// The pixels start fully transparent, so what marks the layer as text and describes its letters is
// the metadata, which replaces the whole map.
Layer text_layer(std::uint64_t id, Metadata metadata) {
    Layer layer = filled_layer(id, "text", Rect{10, 10, 20, 10}, PixelFormat::rgba8(), 0);
    layer.metadata() = std::move(metadata);
    return layer;
}

// The smallest set of entries used here for text that converts. The special cases in
// shapes_document add one entry to it and so differ from plain text in a single respect.
Metadata words(const std::string& text) {
    return {{"velmor.text", text}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", "40"}};
}

// A closed polygon of `count` points round a circle: many anchors to thin.
VectorPath circle_path(int count) {
    VectorPath path;
    PathSubpath ring;
    // The points stand at equal angles and the first is not repeated, as the path is closed. With
    // 120 points they are 3 degrees apart, and the sides stray from the circle by at most 50 × (1
    // − cos 1.5°), about 0.02. That is why simplifying can drop so many of them.
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / count;
        const double x = 100 + 50 * std::cos(a);
        const double y = 80 + 50 * std::sin(a);
        // All handles sit on the anchor, which makes the outline a polygon with straight sides.
        ring.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    path.subpaths.push_back(std::move(ring));
    return path;
}

// Pass a null lock_reason for a shape that simplifyPath may change. With a reason the layer is
// refused in the same words as one that has no path at all.
Layer shape_layer(std::uint64_t id, const char* lock_reason) {
    Layer layer(id, "shape", PixelBuffer(0, 0, PixelFormat::rgb8()));
    VectorShapeContent content;
    content.path = circle_path(120);
    content.fill.color = RgbColor{10, 20, 30};
    layer.set_vector_shape(std::move(content));
    layer.metadata().insert_or_assign("velmor.vector.shape", "1");
    if (lock_reason != nullptr) {
        layer.metadata().insert_or_assign("velmor.vector.lock", lock_reason);
    }
    // Comes after the path, fill and marks are set, as the pixels are made from the layer's
    // content.
    update_vector_shape_raster(layer, Rect{0, 0, 300, 200}, nullptr);
    return layer;
}

Document shapes_document() {
    // The canvas holds the circles whole: they reach from 50 to 150 across and from 30 to 130
    // down.
    Document document(300, 200, PixelFormat::rgba8());
    document.add_layer(filled_layer(kPixels, "Pixels", Rect{0, 0, 8, 8}, PixelFormat::rgba8(), 200));
    Metadata two = words("RB");
    // Gives the two letters separate runs, red for R and blue for B, so that converting has to
    // keep two colours apart.
    two["velmor.text.runs"] =
        "v1\n0\t1\t40\t0\t0\t#ff0000\tLiberation%20Sans\n1\t1\t40\t0\t0\t#0000ff\tLiberation%20Sans";
    document.add_layer(text_layer(kTwoColours, two));
    Layer group = group_layer(kLockedGroup, "Locked", {});
    group.add_child(text_layer(kLockedText, words("Lock")));
    // The lock is set on the group while the text inside has none of its own. The refusal for
    // layer 4 therefore shows that a parent's lock counts for its children.
    group.set_lock_flags(kLayerLockImagePixels);
    document.add_layer(std::move(group));
    document.add_layer(shape_layer(kShape, nullptr));
    Layer masked = filled_layer(kMasked, "Masked", Rect{0, 0, 300, 200}, PixelFormat::rgba8(), 255);
    LayerVectorMask mask;
    mask.path = circle_path(90);
    masked.set_vector_mask(std::move(mask));
    // The mask's raster is made from the path just attached, so this has to follow
    // set_vector_mask.
    update_vector_mask_raster(masked, Rect{0, 0, 300, 200});
    document.add_layer(std::move(masked));
    document.add_layer(shape_layer(kLockedShape, "warp"));
    Metadata placeholder = words("Old");
    // Marks the type as a placeholder. Both text conversions then answer that there is no type to
    // convert, although the words and font are present.
    placeholder["velmor.text.raster_status"] = "placeholder";
    document.add_layer(text_layer(kPlaceholder, placeholder));
    Metadata clear = words("Hi");
    // With a fully transparent colour there is nothing to outline, which is a different refusal
    // from the placeholder's.
    clear["velmor.text.color"] = "#00000000";
    document.add_layer(text_layer(kClear, clear));
    document.add_layer(text_layer(kSecondText, words("Second")));
    // The child takes id 20 to stay clear of the numbers 1 to 11 used above.
    document.add_layer(group_layer(kGroup, "Group", {filled_layer(20, "inner", Rect{0, 0, 4, 4},
                                                                   PixelFormat::rgba8(), 9)}));
    return document;
}

struct LayerShapeScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    // GoogleTest constructs a fixture for each test, so every test starts from its own document
    // and an empty undo history.
    LayerShapeScripts() { id = add_document(shapes_document()); }
    QString script(const QString& body) { return text(id, body); }
};

// Shared by two rows, one with a valid layer and one with a layer that is gone. The same answer in
// both shows that option names are checked before the layer is looked up.
constexpr const char* kSimplifyUnknown =
    "simplifyPath: unknown option smooth; it takes \"tolerance\", \"cornerAngle\" or \"snapCurvesToLines\".";

TEST_F(LayerShapeScripts, RefusalsNameTheProblemAndLeaveNoUndoStep) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Some rows fix the order of checks as well as the wording. A gone layer with an unknown
    // option gets the option's message, and only without options does it say that the layer no
    // longer exists.
    const Case cases[] = {
        {"doc.getLayer('1').convertToShape()", "convertToShape needs a text layer."},
        {"doc.getLayer('11').createWorkPath()", "createWorkPath needs a text layer."},
        {"doc.getLayer('4').convertToShape()", "Layer pixels are locked."},
        {"doc.getLayer('8').convertToShape()", "convertToShape: the layer has no type to convert"},
        {"doc.getLayer('8').createWorkPath()", "createWorkPath: the layer has no type to convert"},
        {"doc.getLayer('9').convertToShape()", "convertToShape: the text has no outlines"},
        {"doc.getLayer('9').createWorkPath()", "createWorkPath: the text has no outlines"},
        {"goneLayer.convertToShape()", "The layer no longer exists."},
        {"doc.getLayer('1').simplifyPath()", "simplifyPath needs a shape layer or a layer with a vector mask."},
        {"doc.getLayer('7').simplifyPath()", "simplifyPath needs a shape layer or a layer with a vector mask."},
        {"doc.getLayer('2').simplifyPath()", "simplifyPath needs a shape layer or a layer with a vector mask."},
        {"doc.getLayer('5').simplifyPath({smooth: 1})", kSimplifyUnknown},
        {"goneLayer.simplifyPath({smooth: 1})", kSimplifyUnknown},
        {"doc.getLayer('5').simplifyPath({tolerance: 'much'})", "simplifyPath: tolerance must be a number."},
        {"doc.getLayer('5').simplifyPath({cornerAngle: NaN})", "simplifyPath: cornerAngle must be a number."},
        {"goneLayer.simplifyPath()", "The layer no longer exists."},
        {"doc.getLayer('1').traceToShapes({mode: 'Color'})",
         "traceToShapes: mode must be color, grayscale, or blackAndWhite."},
        {"doc.getLayer('1').traceToShapes({method: 'stacked'})",
         "traceToShapes: method must be abutting or overlapping."},
        {"goneLayer.traceToShapes({colours: 4})",
         "traceToShapes: unknown option colours; it takes \"mode\", \"method\", \"colors\", \"threshold\", "
         "\"paths\", \"corners\", \"noise\", \"smoothing\", \"mergeColors\", \"maxAnchors\", \"ignoreWhite\", "
         "\"paletteFromLayer\" or \"snapCurvesToLines\"."},
        {"doc.getLayer('1').traceToShapes({colors: 'four'})", "traceToShapes: colors must be a whole number, not \"four\"."},
        {"goneLayer.traceToShapes()", "The layer no longer exists."},
        {"doc.getLayer('2').traceToShapes()", "traceToShapes needs a pixel layer."},
        {"doc.getLayer('11').traceToShapes({mode: 'grayscale'})", "traceToShapes needs a pixel layer."},
        {"doc.getLayer('1').traceToShapes({mode: 'blackAndWhite', method: 'stacked', colors: 3})",
         "traceToShapes: method must be abutting or overlapping."},
    };
    for (const Case& c : cases) {
        // A call that does not throw falls through to 'no error', so a missing refusal fails with
        // a readable text.
        EXPECT_EQ(script(QStringLiteral("%1; return 'no error';").arg(QLatin1String(c.call))),
                  QStringLiteral("error: %1").arg(QLatin1String(c.message)))
            << c.call;
        EXPECT_EQ(undo_steps(id), 0u) << c.call;
    }
    // After the whole table the text inside the locked group must still be text, and no refused
    // createWorkPath may have left a work path.
    EXPECT_TRUE(layer_is_text(*document(id).find_layer(kLockedText)));
    EXPECT_EQ(document(id).work_path(), nullptr);
}

// A 10 x 10 blue square with a 4 x 4 red one inside, at (5, 7), and a clear layer above.
Document trace_document() {
    Document document(40, 30, PixelFormat::rgba8());
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    for (int y = 0; y < 10; ++y) {
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < 10; ++x) {
            // Columns and rows 3 to 6 are red. With the layer at (5, 7) the red square covers 8 to
            // 11 across and 10 to 13 down on the canvas, the numbers the trace tests rely on.
            const bool red = x >= 3 && x < 7 && y >= 3 && y < 7;
            row[x * 4 + 0] = red ? 255 : 0;
            row[x * 4 + 1] = 0;
            row[x * 4 + 2] = red ? 0 : 255;
            row[x * 4 + 3] = 255;
        }
    }
    Layer art(1, "Art", std::move(pixels));
    // Moves the layer off the origin, so that a trace in buffer coordinates would be told apart
    // from one in canvas coordinates.
    art.set_bounds(Rect{5, 7, 10, 10});
    document.add_layer(std::move(art));
    document.add_layer(filled_layer(2, "Clear", Rect{0, 0, 6, 6}, PixelFormat::rgba8(), 0));
    document.set_active_layer(1);
    return document;
}

struct TraceScripts : test::ScriptObjectsTest {
    // The base fixture is constructed before this member, so add_document can already be used
    // here.
    std::int64_t id = add_document(trace_document());
    QString script(const QString& body) { return text(id, body); }
    // Keeps the order of children(), which runs from the bottom layer up.
    [[nodiscard]] std::vector<std::string> child_names(const Layer& group) {
        std::vector<std::string> names;
        for (const Layer& child : group.children()) {
            names.push_back(child.name());
        }
        return names;
    }
};

TEST_F(TraceScripts, TheTracedGroupStandsAboveTheHiddenLayerAsOneStep) {
    // A trace that fails yields a text beginning with "error" in place of an id, and the check
    // below stops the test there.
    const QString group_id = script("return doc.getLayer('1').traceToShapes({noise: 0}).id;");
    ASSERT_FALSE(group_id.startsWith(QStringLiteral("error"))) << group_id.toStdString();
    EXPECT_EQ(undo_steps(id), 1u);
    const Document& traced = document(id);
    // The two original layers plus the group. The traced layer stays at index 0 but hidden, the
    // group goes in directly above it at 1, and the clear layer moves up to 2.
    ASSERT_EQ(traced.layers().size(), 3u);
    EXPECT_FALSE(traced.layers()[0].visible());
    const Layer& group = traced.layers()[1];
    EXPECT_EQ(QString::number(group.id()), group_id);
    EXPECT_EQ(group.kind(), LayerKind::group);
    EXPECT_EQ(group.name(), "Traced Art");
    EXPECT_EQ(traced.active_layer_id(), group.id());
    // Abutting: the blue ring at the bottom, the red square above it.
    EXPECT_EQ(child_names(group), (std::vector<std::string>{"#0000FF", "#FF0000"}));
    // The paths sit where the layer does on the canvas.
    const VectorPath& red = group.children()[1].vector_shape()->path;
    ASSERT_FALSE(red.subpaths.empty());
    // Starts far beyond the canvas so that the first anchor replaces it. If no anchor were found,
    // the value would stay and the comparison below would fail.
    double left = 1e9;
    double top = 1e9;
    for (const PathSubpath& each : red.subpaths) {
        for (const PathAnchor& anchor : each.anchors) {
            left = std::min(left, anchor.x);
            top = std::min(top, anchor.y);
        }
    }
    // The layer's offset plus the red square's place in it: 5 + 3 = 8 across and 7 + 3 = 10 down.
    // About half a pixel is allowed, as the traced edge need not fall exactly on the pixel border.
    EXPECT_NEAR(left, 8.0, 0.51);
    EXPECT_NEAR(top, 10.0, 0.51);
}

TEST_F(TraceScripts, NothingToTraceAnswersNullAndASelectionLimitsTheTrace) {
    // A trace that finds nothing returns null and is no error; String() turns it into text that
    // can be compared.
    EXPECT_EQ(script("return String(doc.getLayer('2').traceToShapes());"), QStringLiteral("null"));
    EXPECT_EQ(undo_steps(id), 0u);
    // The layer must not be hidden and no group added when the answer is null, so the count stays
    // at two.
    EXPECT_EQ(document(id).layers().size(), 2u);
    EXPECT_TRUE(document(id).layers()[1].visible());

    // Only the red square is selected: its colour alone is traced.
    EXPECT_EQ(script("doc.selection.selectRect(8, 10, 4, 4); return doc.getLayer('1').traceToShapes({noise: 0}).name;"),
              QStringLiteral("Traced Art"));
    // The group again stands at index 1, directly above the layer it was traced from. The blue
    // ring would have been a second child had the selection been ignored.
    const Layer& group = document(id).layers()[1];
    EXPECT_EQ(child_names(group), (std::vector<std::string>{"#FF0000"}));
}

TEST_F(LayerShapeScripts, ConvertToShapeKeepsTheIdAndGivesAPartPerColour) {
    // join() turns the answers into one line, in the order listed. The layer keeps its id while
    // changing from text to shape, and the fill of the whole shape is that of its first part.
    EXPECT_EQ(script("var l = doc.getLayer('2'); var s = l.convertToShape();"
                     " var shape = s.getShape();"
                     " return [s.id === l.id, s.isText, s.isShape, shape.parts.length,"
                     " shape.parts[0].fill.color, shape.parts[1].fill.color, shape.fill.color,"
                     " shape.stroke.enabled].join();"),
              QStringLiteral("true,false,true,2,#ff0000,#0000ff,#ff0000,false"));
    EXPECT_EQ(undo_steps(id), 1u);
    const Layer& layer = *document(id).find_layer(kTwoColours);
    EXPECT_FALSE(layer_is_text(layer));
    EXPECT_TRUE(layer_is_vector_shape(layer));
    EXPECT_EQ(layer.name(), "text");
    // The text layer's own pixels were transparent, so the colours searched for below must come
    // from the conversion.
    ASSERT_FALSE(layer.pixels().empty());
    // The red R is drawn left of the blue B.
    const PixelBuffer& pixels = layer.pixels();
    bool red_left = false;
    bool blue_right = false;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const std::uint8_t* p = pixels.row(y).data() + static_cast<std::size_t>(x) * 4;
            // Only full red at full alpha counts, which leaves out the blended pixels at the edges
            // of the letters. One such pixel in the left half is enough, and the blue test mirrors
            // it on the right.
            if (p[3] == 255 && p[0] == 255 && p[2] == 0 && x < pixels.width() / 2) {
                red_left = true;
            }
            if (p[3] == 255 && p[2] == 255 && p[0] == 0 && x > pixels.width() / 2) {
                blue_right = true;
            }
        }
    }
    EXPECT_TRUE(red_left);
    EXPECT_TRUE(blue_right);
}

TEST_F(LayerShapeScripts, OneRunTakesOneUndoStepWhateverItConverts) {
    // Two conversions and a simplification on three layers run in one script, which is what has to
    // fold them into a single step.
    EXPECT_EQ(script("doc.getLayer('2').convertToShape(); doc.getLayer('10').convertToShape();"
                     " doc.getLayer('5').simplifyPath();"
                     " return 'done';"),
              QStringLiteral("done"));
    EXPECT_EQ(undo_steps(id), 1u);
    EXPECT_EQ(session(id).history.current_label, QStringLiteral("Script: test"));
}

// "RB" gives five contours (R with one hole, B with two), "Second" nine.
TEST_F(LayerShapeScripts, CreateWorkPathReplacesTheWorkPathInPlace) {
    // The first count is taken before the second call, since both results are the same work path
    // and its contents are replaced. The nine contours of "Second" are S 1, e 2, c 1, o 2, n 1 and
    // d 2. The text layer itself stays text.
    EXPECT_EQ(script("var a = doc.getLayer('2').createWorkPath(); var first = a.getPath().subpaths.length;"
                     " var b = doc.getLayer('10').createWorkPath();"
                     " return [a.id === b.id, b.kind, b.name, doc.workPath.id === b.id, first,"
                     " b.getPath().subpaths.length, doc.paths.length, doc.getLayer('2').isText].join();"),
              QStringLiteral("true,work,Work Path,true,5,9,1,true"));
    EXPECT_EQ(undo_steps(id), 1u);
}

TEST_F(LayerShapeScripts, SimplifyPathBoundsItsOptionsAndThinsShapesAndMasks) {
    // Each pair must agree: out-of-range values act as the nearest bound.
    const std::pair<const char*, const char*> pairs[] = {
        {"{tolerance: 0}", "{tolerance: 0.1}"},
        {"{tolerance: 500}", "{tolerance: 100}"},
        {"{tolerance: 2, cornerAngle: 0}", "{tolerance: 2, cornerAngle: 1}"},
        {"{tolerance: 2, cornerAngle: 200}", "{tolerance: 2, cornerAngle: 179}"},
    };
    for (const auto& [given, bound] : pairs) {
        // Simplifying changes the shape, so each side of the pair gets its own untouched document.
        const std::int64_t a = add_document(shapes_document());
        const std::int64_t b = add_document(shapes_document());
        const QString call = QStringLiteral("return JSON.stringify(doc.getLayer('5').simplifyPath(%1));");
        const QString given_result = text(a, call.arg(QLatin1String(given)));
        EXPECT_EQ(given_result, text(b, call.arg(QLatin1String(bound)))) << given;
        // Two equal error texts would satisfy the comparison above, so this also asks for a real
        // result. The 120 is the number of points given to circle_path.
        EXPECT_TRUE(given_result.startsWith(QStringLiteral("{\"anchorsBefore\":120,\"anchorsAfter\":"))) << given;
        EXPECT_EQ(undo_steps(a), 1u);
    }
    // Simplifies the shape with a tolerance and the mask with the defaults, then reads the shape
    // back to check that the reported count is the number of anchors stored.
    EXPECT_EQ(script("var r = doc.getLayer('5').simplifyPath({tolerance: 1}); var m = doc.getLayer('6').simplifyPath();"
                     " return [r.anchorsBefore, r.anchorsAfter < 20, m.anchorsBefore, m.anchorsAfter < 20,"
                     " doc.getLayer('5').getShape().path.subpaths[0].anchors.length === r.anchorsAfter].join();"),
              QStringLiteral("120,true,90,true,true"));
    const Layer& masked = *document(id).find_layer(kMasked);
    ASSERT_NE(masked.vector_mask(), nullptr);
    // Thinning a mask must mark the layer's vector data as changed and leave it with a raster that
    // is not empty.
    EXPECT_TRUE(layer_vector_block_dirty(masked));
    EXPECT_FALSE(masked.vector_mask()->raster.empty());
}

}  // namespace
}  // namespace velmor::ui
