// Merging, combining, flattening, aligning and CSS from scripts: the
// results, the planner's rules as scripts reach them, every refusal's text,
// and that a refused or blocked call leaves no undo step.

#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_objects_fixture.h"
#include "scripting/vector/script_vector_geometry.h"

namespace velmor::ui {
namespace {

using test::group_layer;

// The 8-bit RGBA format with only its depth changed, so solid() can fill either one from the same
// four byte values.
constexpr PixelFormat kRgba16 = with_bit_depth(PixelFormat::rgba8(), BitDepth::u16);

Layer solid(std::uint64_t id, const char* name, Rect bounds, std::array<std::uint8_t, 4> rgba,
            PixelFormat format = PixelFormat::rgba8()) {
    PixelBuffer pixels(bounds.width, bounds.height, format);
    // Only 8-bit and 16-bit formats are handled, and the format must have four channels. Writing
    // the byte 200 twice gives 200 · 257 = 51400 in a 16-bit sample, whatever the byte order.
    const int bytes = format.depth == BitDepth::u16 ? 2 : 1;
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            auto* pixel = static_cast<std::uint8_t*>(pixels.pixel(x, y));
            for (int c = 0; c < 4; ++c) {
                // 16-bit samples scale by 257, high and low byte alike.
                std::memset(pixel + c * bytes, rgba[static_cast<std::size_t>(c)], static_cast<std::size_t>(bytes));
            }
        }
    }
    Layer layer(id, name, std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

// Opaque and covering the 8 × 8 canvas that several tests use, so two of these overlap completely.
Layer pixel(std::uint64_t id, const char* name) { return solid(id, name, Rect{0, 0, 8, 8}, {10, 20, 30, 255}); }

// A rectangle shape layer over (x, y, w, h) with a fill of the given kind.
Layer shape(std::uint64_t id, const char* name, double x, double y, double w, double h,
            VectorFillKind kind = VectorFillKind::solid) {
    // Starts from the content that scripts get by default and replaces only the path and the kind
    // of fill. The layer carries vector content and a metadata entry but an empty pixel buffer.
    VectorShapeContent content = script_vector::default_script_content();
    // Both handles sit on the anchor itself, so the sides between anchors are straight lines.
    const auto anchor = [](double ax, double ay) { return PathAnchor{ax, ay, ax, ay, ax, ay}; };
    content.path.subpaths.push_back(
        PathSubpath{{anchor(x, y), anchor(x + w, y), anchor(x + w, y + h), anchor(x, y + h)}});
    content.fill.kind = kind;
    Layer layer(id, name, PixelBuffer());
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// L() takes a number and passes it on as the string that getLayer gets elsewhere. names() lists
// layers from bottom to top and puts a group's children in braces, so "S1 Box{In2}" shows order
// and nesting in one comparison.
constexpr const char* kHelpers =
    "function L(id) { return doc.getLayer(String(id)); }"
    "function names(layers) { return layers.map(function (l) {"
    "  return l.isGroup ? l.name + '{' + names(l.children) + '}' : l.name; }).join(' '); }";

// Puts the helpers in front of each script body. Unlike the geometry fixture it opens no document,
// since most tests here need a fresh one for each row.
struct MergeScripts : test::ScriptObjectsTest {
    QString script(std::int64_t session, const QString& body) {
        return text(session, QString::fromLatin1(kHelpers) + body);
    }
};

TEST_F(MergeScripts, TranslucentRedOverBlueBecomesTheBottomLayer) {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_layer(solid(1, "A", Rect{0, 0, 4, 4}, {0, 0, 255, 255}));
    document.add_layer(solid(2, "B", Rect{0, 0, 4, 4}, {255, 0, 0, 128}));
    // The result is a new pixel layer: the bottom layer's label is not kept.
    document.find_layer(1)->set_color_label(3);
    const std::int64_t id = add_document(std::move(document));
    // The layers are passed top first on purpose: the result takes its id and name from the lower
    // layer in the document, not from the first one in the array.
    EXPECT_EQ(script(id, "var r = doc.mergeLayers([L(2), L(1)]);"
                         "return [r.length, r[0].id, r[0].name, r[0].opacity, r[0].blendMode, r[0].colorLabel,"
                         " doc.layers.length, doc.activeLayer.id].join(',');"),
              "1,1,A,100,normal,none,1,1");
    EXPECT_EQ(undo_steps(id), 1u);
    // The local variable named document hides the fixture's method, hence this->.
    const Layer& merged = this->document(id).layers().front();
    const auto* p = static_cast<const std::uint8_t*>(merged.pixels().pixel(2, 2));
    // Red with alpha 128 over opaque blue keeps 255 · 128 / 255 = 128 of red and 255 - 128 = 127
    // of blue, and the result is opaque.
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{128, 0, 127, 255}));
}

TEST_F(MergeScripts, OptionAndLayerRefusalsNameTheirFaultAndTakeNoUndoStep) {
    struct Case {
        const char* call;
        const char* message;
    };
    // The type of a value is checked before its name, so bogus: true is an unknown option while
    // bogus: 'x' is reported as not being a boolean. An explicit null is refused as options and
    // does not count as left out.
    const Case cases[] = {
        {"doc.mergeLayers([L(1), L(2)], {singleVector: 'yes'})", "mergeLayers: singleVector must be a boolean."},
        {"doc.mergeLayers([L(1), L(2)], {bogus: true})", "mergeLayers: unknown option bogus"},
        {"doc.mergeLayers([L(1), L(2)], {bogus: 'x'})", "mergeLayers: bogus must be a boolean."},
        {"doc.mergeLayers([L(1), L(2)], {effectsFrom: L(1)})", "mergeLayers: effectsFrom requires singleVector."},
        {"doc.mergeLayers([L(1), L(2)], {effectsFrom: 3, singleVector: true})",
         "mergeLayers: effectsFrom must be a layer of this document."},
        {"doc.mergeLayers([L(1), L(2)], [])", "mergeLayers: options must be an object."},
        {"doc.mergeLayers([L(1), L(2)], null)", "mergeLayers: options must be an object."},
        {"doc.mergeLayers([])", "mergeLayers needs a nonempty array of layers of this document."},
        {"doc.mergeLayers(L(1))", "mergeLayers needs a nonempty array of layers of this document."},
        // More elements than layers in the tree, though each names one.
        {"doc.mergeLayers([L(1), L(2), L(1), L(2)])", "mergeLayers needs a nonempty array of layers of this document."},
        {"doc.mergeLayers([L(1), goneLayer])", "mergeLayers needs a nonempty array of layers of this document."},
        {"gone.mergeLayers([L(1), L(2)])", "The document is no longer open."},
    };
    for (const Case& c : cases) {
        Document document(8, 8, PixelFormat::rgba8());
        document.add_layer(pixel(1, "A"));
        document.add_layer(pixel(2, "B"));
        const std::int64_t id = add_document(std::move(document));
        // The script catches the error itself, so the answer is the bare message without a prefix,
        // and a call that goes through answers 'accepted'.
        EXPECT_EQ(script(id, QStringLiteral("try { %1; return 'accepted'; } catch (e) { return e.message; }")
                                 .arg(QString::fromLatin1(c.call))),
                  QString::fromLatin1(c.message))
            << c.call;
        EXPECT_EQ(undo_steps(id), 0u) << c.call;
        // The undo count alone would not show a change made outside the history, so the number of
        // layers is checked as well.
        EXPECT_EQ(this->document(id).layers().size(), 2u) << c.call;
    }
}

// S1, S2, S3: solid shapes at x 0, 20, 40; P a pixel layer; Sg a gradient
// shape over S1 and S2; Box {In1, In2}: a Pass Through group of two shapes.
Document vector_document() {
    // The ids do not follow the names: L(3) is the pixel layer P and L(4) is S3. Layers are added
    // from bottom to top, and P lies between S2 and S3, which is what keeps those two apart in the
    // merge tests.
    Document document(64, 32, PixelFormat::rgba8());
    document.add_layer(shape(1, "S1", 0, 0, 10, 10));
    document.add_layer(shape(2, "S2", 20, 0, 10, 10));
    document.add_layer(pixel(3, "P"));
    document.add_layer(shape(4, "S3", 40, 0, 10, 10));
    std::vector<Layer> inside;
    inside.push_back(shape(11, "In1", 0, 20, 5, 5));
    inside.push_back(shape(12, "In2", 10, 20, 5, 5));
    Layer box = group_layer(10, "Box", std::move(inside));
    box.set_blend_mode(BlendMode::pass_through);
    document.add_layer(std::move(box));
    return document;
}

// Each blocker is one line that begins with the name of the layer it concerns. One layer can
// appear twice: P is neither a vector layer nor a valid source of effects, so that row expects two
// lines.
TEST_F(MergeScripts, SingleVectorBlockersListEveryReasonOnePerLine) {
    struct Case {
        const char* prepare;
        const char* call;
        const char* message;
    };
    // In the last row the blocker names Box and not the selected In1, because it is the group's
    // opacity that would be lost when In1 moves out of it.
    const Case cases[] = {
        {"", "doc.mergeLayers([L(1)], {singleVector: true})", "Select at least two editable vector layers."},
        {"", "doc.mergeLayers([L(1), L(3), L(2)], {singleVector: true, effectsFrom: L(3)})",
         "P: This layer is not an editable vector layer.\nP: Choose effects from a vector layer included in the merge."},
        {"L(2).visible = false;", "doc.mergeLayers([L(1), L(2)], {singleVector: true})",
         "S2: Show this layer and its parent groups first."},
        // Locked wins over hidden for one layer.
        {"L(2).visible = false; L(2).locked = true;", "doc.mergeLayers([L(1), L(2)], {singleVector: true})",
         "S2: Unlock this layer and its parent groups first."},
        {"L(2).blendMode = 'multiply';", "doc.mergeLayers([L(1), L(2)], {singleVector: true})",
         "S2: The blend mode, Blend If, or channel settings require a separate layer."},
        {"L(10).opacity = 0.5;", "doc.mergeLayers([L(1), L(11)], {singleVector: true})",
         "Box: This group's appearance prevents moving shapes across its boundary."},
    };
    for (const Case& c : cases) {
        const std::int64_t id = add_document(vector_document());
        // The preparation runs as its own script so that only the merge's
        // undo steps are counted.
        if (std::strlen(c.prepare) != 0) {
            // If the preparation failed, the merge would meet an ordinary document and its message
            // would mislead, so the test stops here.
            ASSERT_EQ(script(id, QString::fromLatin1(c.prepare) + "return 'ok';"), "ok");
        }
        // Counted after the preparation, which may have added steps of its own.
        const std::size_t before = undo_steps(id);
        EXPECT_EQ(script(id, QStringLiteral("try { %1; return 'accepted'; } catch (e) { return e.message; }")
                                 .arg(QString::fromLatin1(c.call))),
                  QString::fromLatin1(c.message))
            << c.call;
        EXPECT_EQ(undo_steps(id), before) << c.call;
    }
}

TEST_F(MergeScripts, SingleVectorCombinesEveryShapeIntoTheBottomOne) {
    const std::int64_t id = add_document(vector_document());
    // The selection reaches into the Box group and again is not in document order. S1 is the
    // lowest of the three and becomes the result, S3 disappears, and Box stays because In2 was not
    // selected.
    EXPECT_EQ(script(id, "var r = doc.mergeLayers([L(4), L(1), L(11)], {singleVector: true});"
                         "return [r.length, r[0].name, names(doc.layers), doc.activeLayer.name,"
                         " r[0].getShape() !== null].join('|');"),
              "1|S1|S1 S2 P Box{In2}|S1|true");
    const Layer& merged = this->document(id).layers().front();
    ASSERT_NE(merged.vector_shape(), nullptr);
    // One part for each source shape, so the shapes stay editable inside the result.
    EXPECT_EQ(merged.vector_shape()->parts.size(), 3u);
    EXPECT_EQ(undo_steps(id), 1u);
}

TEST_F(MergeScripts, KeptVectorsMergeByTypeAndPlacement) {
    struct Case {
        const char* call;
        const char* layers;
    };
    // The expected strings list the whole document from bottom to top, so they also show that
    // unselected layers stay in place. With [L(10)] only the group is named, yet its two shapes
    // are what gets merged.
    const Case cases[] = {
        // Two solid shapes side by side become one; a pixel layer between
        // vectors keeps them apart.
        {"doc.mergeLayers([L(1), L(2)])", "S1 P S3 Box{In1 In2}"},
        {"doc.mergeLayers([L(2), L(3), L(4)])", "S1 S2 P S3 Box{In1 In2}"},
        // keepVectors off composites all three into pixels.
        {"doc.mergeLayers([L(2), L(3), L(4)], {keepVectors: false})", "S1 S2 Box{In1 In2}"},
        // A selected plain Pass Through group dissolves and its shapes merge;
        // withinGroups keeps the group and merges inside it.
        {"doc.mergeLayers([L(10)])", "S1 S2 P S3 In1"},
        {"doc.mergeLayers([L(10)], {withinGroups: true})", "S1 S2 P S3 Box{In1}"},
    };
    // A new document for each row, because a merge changes the layers that the next row refers to.
    for (const Case& c : cases) {
        const std::int64_t id = add_document(vector_document());
        EXPECT_EQ(script(id, QString::fromLatin1(c.call) + "; return names(doc.layers);"), QString::fromLatin1(c.layers))
            << c.call;
    }
}

TEST_F(MergeScripts, AShapeOfAnotherTypeIsPassedOnlyWhenTheyDoNotOverlap) {
    // Bottom to top: solid, gradient, solid. The top one travels down past the
    // gradient shape to the bottom one only when its box misses the gradient's.
    struct Case {
        double top_x;
        const char* options;
        const char* layers;
    };
    // Mid covers x from 20 to 26. At 40 High is clear of it and joins Low. At 30 the margins bring
    // Mid's right edge to 28 and High's left edge to 28, and touching already counts as overlap,
    // so all three stay.
    const Case cases[] = {
        {40, "{}", "Low Mid"},
        {22, "{}", "Low Mid High"},  // overlaps the gradient shape
        {30, "{}", "Low Mid High"},  // boxes touch once the 2-pixel margins are added
        // Without separate types every kind merges with its neighbour.
        {22, "{separateVectorTypes: false}", "Low"},
    };
    for (const Case& c : cases) {
        Document document(64, 32, PixelFormat::rgba8());
        document.add_layer(shape(1, "Low", 0, 0, 10, 10));
        // The gradient fill is what makes this another vector type; the outline is a rectangle
        // like its neighbours.
        document.add_layer(shape(2, "Mid", 20, 0, 6, 10, VectorFillKind::gradient));
        document.add_layer(shape(3, "High", c.top_x, 0, 10, 10));
        const std::int64_t id = add_document(std::move(document));
        EXPECT_EQ(script(id, QStringLiteral("doc.mergeLayers([L(1), L(2), L(3)], %1); return names(doc.layers);")
                                 .arg(QString::fromLatin1(c.options))),
                  QString::fromLatin1(c.layers))
            << c.top_x << c.options;
    }
}

// Shows what ends a run of layers even when pixels are merged freely. Six top-level layers are
// selected, and only the topmost pair, "Two" and the group "Faded", ends up as one.
TEST_F(MergeScripts, PixelMergesKeepHiddenClippedAndAppearanceBoundLayersApart) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel(1, "Base"));
    Layer clipped = pixel(2, "Clipped");
    // Clipped stays on its own above Base, and One does not merge down into either of them.
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    document.add_layer(pixel(3, "One"));
    Layer hidden = pixel(4, "Hidden");
    // The hidden layer is kept as it is and separates One from Two, which would otherwise be
    // neighbours.
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    document.add_layer(pixel(5, "Two"));
    Layer tinted = pixel(6, "Tinted");
    tinted.set_opacity(0.99f);
    std::vector<Layer> children;
    children.push_back(std::move(tinted));
    Layer faded = group_layer(7, "Faded", std::move(children));
    faded.set_blend_mode(BlendMode::pass_through);
    // Even one per cent less than full opacity makes the group's appearance matter, so it cannot
    // be dissolved the way the plain Pass Through group Box is.
    faded.set_opacity(0.99f);
    document.add_layer(std::move(faded));
    const std::int64_t id = add_document(std::move(document));
    // The returned array holds the untouched layers as well as the merged one, in document order,
    // so both halves of the answer are the same.
    EXPECT_EQ(script(id, "var r = doc.mergeLayers([L(1), L(2), L(3), L(4), L(5), L(7)], {keepVectors: false});"
                         "return names(doc.layers) + '|' + r.map(function (l) { return l.name; }).join(' ');"),
              "Base Clipped One Hidden Two|Base Clipped One Hidden Two");
    // The group at 99 % opacity was merged whole into "Two", not dissolved.
    EXPECT_EQ(this->document(id).layers().back().kind(), LayerKind::pixel);
}

TEST_F(MergeScripts, AMergeOffTheCanvasKeepsTheBottomLayerAtTheDocumentDepth) {
    Document document(8, 8, kRgba16);
    // Neither rectangle touches the 8 × 8 canvas, so the merge has no visible pixels to composite.
    document.add_layer(solid(1, "Far", Rect{100, 100, 4, 4}, {200, 0, 0, 255}, kRgba16));
    document.add_layer(solid(2, "Farther", Rect{-50, 200, 4, 4}, {0, 200, 0, 255}, kRgba16));
    const std::int64_t id = add_document(std::move(document));
    EXPECT_EQ(script(id, "var r = doc.mergeLayers([L(1), L(2)]); return r[0].id + ':' + r[0].name;"), "1:Far");
    const Layer& merged = this->document(id).layers().front();
    // The buffer is empty but still has the 16-bit format. The layer survives with the id and name
    // of the lower one, so a script still gets a usable result.
    EXPECT_TRUE(merged.pixels().empty());
    EXPECT_EQ(merged.pixels().format(), kRgba16);
}

TEST_F(MergeScripts, NothingToMergeChangesNothing) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel(1, "Only"));
    const std::int64_t id = add_document(std::move(document));
    // A single layer is returned in an array as after a real merge, so callers need no special
    // case, and no undo step is taken.
    EXPECT_EQ(script(id, "var r = doc.mergeLayers([L(1)]); return r.length + ':' + r[0].name;"), "1:Only");
    EXPECT_EQ(undo_steps(id), 0u);
}

TEST_F(MergeScripts, CombineShapesJoinsShapesOrSaysWhyNot) {
    struct Case {
        const char* call;
        const char* answer;
    };
    // In the first row the first S1 is the name of the returned layer and the rest is the layer
    // list. JavaScript evaluates from left to right, so names() already sees the combined
    // document. The op is case-sensitive, as 'Unite' shows.
    const Case cases[] = {
        {"doc.combineShapes([L(1), L(2)], 'unite').name + ' ' + names(doc.layers)", "S1 S1 P S3 Box{In1 In2}"},
        {"doc.combineShapes([L(11), L(12)], 'exclude').name", "In1"},
        {"doc.combineShapes([L(1)], 'unite')", "combineShapes needs two or more shape layers."},
        {"doc.combineShapes([], 'unite')", "combineShapes needs two or more shape layers."},
        {"doc.combineShapes([L(1), L(11)], 'unite')", "combineShapes: the shape layers must share one folder."},
        {"doc.combineShapes([L(1), L(3)], 'unite')", "combineShapes: only editable shape layers can be combined."},
        {"doc.combineShapes([L(1), L(2)], 'Unite')",
         "combineShapes: unknown op Unite (unite, subtract, intersect, exclude)"},
        {"doc.combineShapes(L(1), 'unite')", "combineShapes needs an array of layers of this document."},
        {"doc.combineShapes([L(1), goneLayer], 'unite')", "combineShapes needs an array of layers of this document."},
        // The document is looked up before the op is read.
        {"gone.combineShapes([], 'nonsense')", "The document is no longer open."},
    };
    for (const Case& c : cases) {
        const std::int64_t id = add_document(vector_document());
        const QString answer = script(
            id, QStringLiteral("try { return %1; } catch (e) { return e.message; }").arg(QString::fromLatin1(c.call)));
        EXPECT_EQ(answer, QString::fromLatin1(c.answer)) << c.call;
        // Success is told from the text alone: the refusals here contain either "combineShapes" or
        // "open". A new row must keep to that, or the wrong number of undo steps will be expected.
        const bool accepted = !answer.contains(QLatin1String("combineShapes")) && !answer.contains(QLatin1String("open"));
        EXPECT_EQ(undo_steps(id), accepted ? 1u : 0u) << c.call;
    }
}

TEST_F(MergeScripts, FlattenLeavesOneActiveBackgroundAtTheDocumentDepth) {
    Document document(6, 4, kRgba16);
    document.add_layer(solid(1, "Low", Rect{0, 0, 6, 4}, {0, 0, 255, 255}, kRgba16));
    // This opaque red layer covers the whole canvas above the blue one, so it would hide the blue
    // completely if flattening took it in.
    Layer hidden = solid(2, "Hidden", Rect{0, 0, 6, 4}, {255, 0, 0, 255}, kRgba16);
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    const std::int64_t id = add_document(std::move(document));
    EXPECT_EQ(script(id, "doc.flatten(); return [doc.layers.length, doc.layers[0].name,"
                         " doc.activeLayer.name, doc.bitDepth].join(',');"),
              "1,Background,Background,16");
    const Layer& flat = this->document(id).layers().front();
    // The 16-bit read below is meaningful only at this depth, since it treats the pixel as an
    // array of two-byte samples.
    EXPECT_EQ(flat.pixels().format().depth, BitDepth::u16);
    EXPECT_EQ(flat.bounds(), (Rect{0, 0, 6, 4}));
    // The hidden red layer is not in the result.
    const auto* sample = reinterpret_cast<const std::uint16_t*>(flat.pixels().pixel(3, 2));
    // Sample 0 is red and sample 2 is blue. The byte 255 written by solid() reads as 255 · 257 =
    // 65535, the full 16-bit value.
    EXPECT_EQ(sample[0], 0);
    EXPECT_EQ(sample[2], 65535);
    EXPECT_EQ(undo_steps(id), 1u);

    // A document without layers flattens too, to a transparent Background.
    const std::int64_t bare = add_document(Document(3, 3, PixelFormat::rgba8()));
    EXPECT_EQ(script(bare, "doc.flatten(); return doc.layers.length + ' ' + doc.layers[0].name;"), "1 Background");
    // Byte 3 is the alpha of the first pixel, and it is 0 because nothing was drawn.
    EXPECT_EQ(this->document(bare).layers().front().pixels().data()[3], 0);
    // A canvas without pixels cannot be composited: the error comes before the step.
    const std::int64_t empty = add_document(Document(0, 0, PixelFormat::rgba8()));
    EXPECT_EQ(script(empty, "try { doc.flatten(); return 'accepted'; } catch (e) { return e.message; }"),
              "Cannot flatten an empty document");
    // Flattening fails before anything is recorded, so the failed call leaves nothing to undo.
    EXPECT_EQ(undo_steps(empty), 0u);
}

TEST_F(MergeScripts, AlignDistributeAndCssRefuseBeforeAnyStep) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Some rows are answers and not refusals: cssForLayers accepts an empty array and returns an
    // empty string, and for the layer B its third line opens a rule for the class .b. Mode and
    // edge names are case-sensitive, and distributeLayers does not know alignTo although
    // alignLayers does.
    const Case cases[] = {
        {"doc.alignLayers('Left')", "alignLayers: unknown edge Left (left, hcenter, right, top, vcenter, bottom)"},
        {"doc.alignLayers('left', 5)", "alignLayers: options must be an object."},
        {"doc.alignLayers('left', {layers: []})",
         "alignLayers: layers must be a nonempty array of layers of this document."},
        {"doc.alignLayers('left', {alignTo: 'page'})", "alignLayers: alignTo must be \"selection\" or \"canvas\"."},
        {"doc.alignLayers('left', {layers: [L(3)]})", "alignLayers needs at least one movable layer."},
        {"doc.alignLayers('left', {layers: [goneLayer]})",
         "alignLayers: layers must be a nonempty array of layers of this document."},
        {"doc.distributeLayers('middle')",
         "distributeLayers: unknown mode middle (left, hcenter, right, top, vcenter, bottom, hspacing, vspacing)"},
        {"doc.distributeLayers('left', {alignTo: 'canvas'})", "distributeLayers: unknown option alignTo."},
        {"doc.distributeLayers('hspacing', {layers: [L(1), L(2)]})",
         "distributeLayers needs at least three movable layers."},
        {"doc.distributeLayers('left')", "distributeLayers needs at least three movable layers."},
        {"doc.cssForLayers([goneLayer])", "cssForLayers needs an array of layers of this document."},
        {"doc.cssForLayers([])", "answered "},
        {"doc.cssForLayers([L(2)]).split('\\n')[2]", "answered .b {"},
        {"doc.cssForLayers('A')", "cssForLayers needs an array of layers of this document."},
        {"gone.alignLayers('left')", "The document is no longer open."},
    };
    for (const Case& c : cases) {
        Document document(8, 8, PixelFormat::rgba8());
        document.add_layer(pixel(1, "A"));
        document.add_layer(pixel(2, "B"));
        Layer locked = pixel(3, "Locked");
        // With its position locked this layer does not count as movable, so selecting it alone
        // leaves alignLayers nothing to work on.
        locked.set_lock_flags(kLayerLockPosition);
        document.add_layer(std::move(locked));
        const std::int64_t id = add_document(std::move(document));
        // The word "answered" marks a normal return, so an empty result can still be told from an
        // error message.
        EXPECT_EQ(script(id, QStringLiteral("try { var r = %1; return 'answered ' + r; } catch (e) { return e.message; }")
                                 .arg(QString::fromLatin1(c.call))),
                  QString::fromLatin1(c.message))
            << c.call;
        // Holds for the rows that succeed too, since producing CSS only reads the document.
        EXPECT_EQ(undo_steps(id), 0u) << c.call;
    }
}

}  // namespace
}  // namespace velmor::ui
