/*
 * Exercises the vector shape data of a layer: default values, equality, recognition of vector and
 * fill layers, lock and dirty marks, and the edits that translate, transform, strip or split that
 * content. Small builders make subpaths, live shapes and layers, and each test changes a few
 * fields and checks both what changed and what had to stay. The shape group number links subpaths,
 * live shapes and parts. Layer state sits partly in string metadata and partly in attached
 * content, so several tests set one without the other. Comparisons of doubles are exact, which
 * works because the inputs give exactly representable results.
 */
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer.h"

namespace velmor {
namespace {

// The group number is what later ties a subpath to a live shape or a part. Without anchors the
// subpath still counts as an entry in the path, which the fill layer cases depend on.
PathSubpath subpath_in_group(std::int32_t group, std::vector<PathAnchor> anchors = {}) {
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.shape_group = group;
    return subpath;
}

// All three coordinate pairs hold the same point, so both handles sit on the anchor and the
// segments beside it are straight. After a move, the handles must still equal the point.
PathAnchor sharp(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

LiveShapeParams live_in_group(std::int32_t group, LiveShapeKind kind = LiveShapeKind::rectangle) {
    LiveShapeParams shape;
    shape.kind = kind;
    shape.group = group;
    return shape;
}

// Gives a layer with neither marker nor content, the baseline for the negative cases. The id is
// fixed at 1, so these layers are not meant to share a document.
Layer plain_layer() { return Layer(1, "Shape", LayerKind::pixel); }

// Recognition needs a non-empty marker and attached content together. This sets both, and passing
// an empty marker gives a layer that has content but is not recognised.
Layer vector_layer(VectorShapeContent content, std::string marker = "1") {
    Layer layer = plain_layer();
    layer.metadata()["velmor.vector.shape"] = std::move(marker);
    layer.set_vector_shape(std::move(content));
    return layer;
}

TEST(VectorContentTest, Defaults) {
    const VectorShapeContent content;
    EXPECT_EQ(content.density, 255);
    EXPECT_EQ(content.fill.kind, VectorFillKind::solid);
    EXPECT_EQ(content.fill.color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(content.fill.pattern_scale, 1.0);
    EXPECT_TRUE(content.fill.pattern_linked);
    EXPECT_FALSE(content.stroke.enabled);
    EXPECT_TRUE(content.stroke.fill_enabled);
    EXPECT_EQ(content.stroke.width, 1.0);
    EXPECT_EQ(content.stroke.miter_limit, 100.0);
    EXPECT_EQ(content.stroke.alignment, VectorStrokeAlignment::center);
    EXPECT_EQ(content.stroke.blend_mode, BlendMode::normal);
    EXPECT_EQ(content.stroke.resolution, 72.0);
    EXPECT_EQ(content.stroke.paint.kind, VectorFillKind::solid);
    // Rasters start empty, so fresh content has parameters but no rendered pixels yet.
    EXPECT_TRUE(content.fill_raster.empty() && content.stroke_raster.empty() && content.effect_matte.empty());
    const LayerVectorMask mask;
    EXPECT_EQ(mask.density, 255);
    EXPECT_FALSE(mask.disabled || mask.inverted || mask.unlinked);
}

// The native attachments are held by shared pointer, and equality must look at what they point to.
// Two separately allocated but equal attachments therefore compare equal, while a plain pointer
// comparison would call them different.
TEST(VectorContentTest, FillEqualityComparesNativeFillsByValue) {
    VectorFill a;
    VectorFill b;
    EXPECT_EQ(a, b);
    a.native_variants = std::make_shared<const VectorFillNativeVariants>();
    EXPECT_NE(a, b);  // one attachment against none
    b.native_variants = std::make_shared<const VectorFillNativeVariants>();
    EXPECT_EQ(a, b);  // equal fills in different attachments
    VectorFillNativeVariants other;
    // Changes one colour component in the second channel rendering only, which shows that the
    // comparison reaches into the nested entries.
    other.channel_renderings[1].color.r = 9;
    b.native_variants = std::make_shared<const VectorFillNativeVariants>(other);
    EXPECT_NE(a, b);
    // Sharing the variants again leaves the gray attachment as the one thing that can differ in
    // the next checks.
    b.native_variants = a.native_variants;
    a.native_gray = std::make_shared<const VectorFillNativeGray>();
    b.native_gray = std::make_shared<const VectorFillNativeGray>();
    EXPECT_EQ(a, b);
    VectorFillNativeGray gray;
    gray.plain_gray.color.g = 4;
    b.native_gray = std::make_shared<const VectorFillNativeGray>(gray);
    EXPECT_NE(a, b);
    b.native_gray = a.native_gray;
    // Only b gets this attachment, so the check covers one against none. It is reset afterwards so
    // that the fills match again before the NaN step.
    b.native_extra = std::make_shared<const int>(1);
    EXPECT_NE(a, b);
    b.native_extra.reset();
    // NaN is unequal to itself, so a fill holding one differs even from itself. Code that uses
    // inequality to detect changes would see such a fill as changed on every comparison.
    b.pattern_scale = std::nan("");
    EXPECT_NE(b, b);
}

TEST(VectorContentTest, StrokeEqualityComparesDashesAndPaint) {
    VectorStroke a;
    a.dashes = {2, 1};
    VectorStroke b = a;
    EXPECT_EQ(a, b);
    // A trailing zero counts: {2, 1, 0} differs from {2, 1} by its length, so dash lists are not
    // normalised before they are compared.
    b.dashes.push_back(0);
    EXPECT_NE(a, b);
    b = a;
    b.paint.color.g = 1;
    EXPECT_NE(a, b);
    b = a;
    b.blend_mode = BlendMode::multiply;
    EXPECT_NE(a, b);
}

// A fill layer is the narrower case: a recognised vector layer with a fill, no parts and no
// anchors in its path. Each row removes or adds one of these conditions.
TEST(VectorContentTest, RecognisingVectorAndFillLayers) {
    VectorShapeContent anchorless;
    // Two subpaths without anchors, so the test for a fill layer has to look for anchors and not
    // for an empty subpath list.
    anchorless.path.subpaths = {subpath_in_group(0), subpath_in_group(1)};
    VectorShapeContent no_fill = anchorless;
    no_fill.fill.kind = VectorFillKind::none;
    VectorShapeContent with_parts = anchorless;
    // One default part is enough to make the content compound, which rules out a fill layer even
    // though the path has no anchors.
    with_parts.parts.emplace_back();
    VectorShapeContent shape;
    shape.path.subpaths = {subpath_in_group(0, {sharp(0, 0), sharp(4, 0), sharp(4, 4)})};

    struct Case {
        const char* name;
        Layer layer;
        bool vector_shape;
        bool fill_layer;
    };
    Case cases[] = {
        {"plain", plain_layer(), false, false},
        {"marker without content", [] {
             Layer l = plain_layer();
             l.metadata()["velmor.vector.shape"] = "1";
             return l;
         }(),
         false, false},
        {"content without marker", [&] {
             Layer l = plain_layer();
             l.set_vector_shape(anchorless);
             return l;
         }(),
         false, false},
        {"empty marker", vector_layer(anchorless, ""), false, false},
        {"fill layer", vector_layer(anchorless), true, true},
        {"group kind fill layer", [&] {
             // A group kind layer with the marker value "yes" is recognised too, so neither the
             // layer kind nor the exact marker text decides.
             Layer l(2, "Fill", LayerKind::group);
             l.metadata()["velmor.vector.shape"] = "yes";
             l.set_vector_shape(anchorless);
             return l;
         }(),
         true, true},
        {"no fill", vector_layer(no_fill), true, false},
        {"compound", vector_layer(with_parts), true, false},
        {"shape", vector_layer(shape), true, false},
    };
    for (const Case& c : cases) {
        // Checks the two halves of the rule separately first, so a failure shows whether the
        // marker and content or the combined predicate is wrong.
        EXPECT_EQ(layer_has_vector_shape_marker(c.layer) && c.layer.vector_shape() != nullptr, c.vector_shape)
            << c.name;
        EXPECT_EQ(layer_is_vector_shape(c.layer), c.vector_shape) << c.name;
        EXPECT_EQ(layer_is_fill_layer(c.layer), c.fill_layer) << c.name;
    }
}

TEST(VectorContentTest, ProceduralPixels) {
    const auto with_key = [](const char* key) {
        Layer l = plain_layer();
        // The value is left empty on purpose. The text and smart object keys count by being
        // present, while the vector shape key with an empty value and no content does not.
        l.metadata()[key] = "";
        return l;
    };
    EXPECT_FALSE(layer_pixels_are_procedural(plain_layer()));
    EXPECT_TRUE(layer_pixels_are_procedural(with_key("velmor.text")));
    EXPECT_TRUE(layer_pixels_are_procedural(with_key("velmor.smart_object")));
    EXPECT_TRUE(layer_pixels_are_procedural(vector_layer(VectorShapeContent{})));
    EXPECT_FALSE(layer_pixels_are_procedural(with_key("velmor.vector.shape")));
}

TEST(VectorContentTest, LockReasonAndDirtyMark) {
    Layer layer = plain_layer();
    EXPECT_EQ(vector_lock_reason(layer), "");
    EXPECT_FALSE(layer_vector_block_dirty(layer));
    layer.metadata()["velmor.vector.lock"] = "unparsed";
    EXPECT_EQ(vector_lock_reason(layer), "unparsed");
    // The dirty mark is read by presence alone, so even "0" means dirty. Clearing it takes removal
    // of the key, not a change of its value.
    for (const char* value : {"", "0", "1"}) {
        layer.metadata()["velmor.vector.block_dirty"] = value;
        EXPECT_TRUE(layer_vector_block_dirty(layer)) << '"' << value << '"';
    }

    Layer fresh = plain_layer();
    // Both revisions are read before the mark is set, as the check is on how they move: the render
    // revision changes and the content revision must not.
    const std::uint64_t render = fresh.render_revision();
    const std::uint64_t content = fresh.content_revision();
    mark_layer_vector_block_dirty(fresh);
    EXPECT_TRUE(layer_vector_block_dirty(fresh));
    // Const access keeps this read from going through the mutable accessor just before the
    // revisions are compared.
    EXPECT_EQ(std::as_const(fresh).metadata().at("velmor.vector.block_dirty"), "1");
    EXPECT_NE(fresh.render_revision(), render);
    EXPECT_EQ(fresh.content_revision(), content);
}

TEST(VectorContentTest, DroppingLiveShapeOrigination) {
    VectorShapeContent content;
    content.custom_shape_id = "shape-7";
    content.live_shapes = {live_in_group(1), live_in_group(2, LiveShapeKind::ellipse), live_in_group(3),
                           live_in_group(2)};

    // An empty group list is a complete no-op: the custom shape id survives as well, unlike a list
    // whose groups match nothing.
    drop_live_shape_origination(content, {});
    EXPECT_EQ(content.custom_shape_id, "shape-7");
    EXPECT_EQ(content.live_shapes.size(), 4u);

    // Group 2 occurs twice and both entries go, while 9 matches nothing and is ignored. The
    // survivors 1 and 3 keep their order.
    const std::vector<std::int32_t> groups = {2, 9};
    drop_live_shape_origination(content, groups);
    EXPECT_EQ(content.custom_shape_id, "");
    ASSERT_EQ(content.live_shapes.size(), 2u);
    EXPECT_EQ(content.live_shapes[0].group, 1);
    EXPECT_EQ(content.live_shapes[1].group, 3);

    content.custom_shape_id = "again";
    drop_live_shape_origination(content, groups);  // nothing to remove, still drops the id
    EXPECT_EQ(content.custom_shape_id, "");
}

// A live rectangle stores its geometry a second time beside the path, so a move has to update both
// or the parameters would describe a different place. Here left goes from 10 to 7.5 and top from
// 20 to 24, in step with the first anchor.
TEST(VectorContentTest, TranslatingContentKeepsALiveRectangleInStepWithItsPath) {
    VectorShapeContent content;
    content.path.subpaths = {subpath_in_group(4, {sharp(10, 20), sharp(30, 20), sharp(30, 50), sharp(10, 50)})};
    LiveShapeParams rectangle = live_in_group(4);
    rectangle.left = 10;
    rectangle.top = 20;
    rectangle.right = 30;
    rectangle.bottom = 50;
    rectangle.box_corners = {{{10, 20}, {30, 20}, {30, 50}, {10, 50}}};
    rectangle.corner_radii = {1, 2, 3, 4};
    rectangle.polygon_angle = 0.5;
    content.live_shapes = {rectangle};
    VectorShapePart part;
    part.groups = {4};
    part.effects_reference_point = {1, 1};
    part.stroke.width = 3;
    content.parts = {part};
    content.fill.pattern_offset_x = 6;

    translate_vector_shape_content(content, -2.5, 4);

    const LiveShapeParams& moved = content.live_shapes[0];
    const std::vector<PathAnchor>& anchors = content.path.subpaths[0].anchors;
    // The expected values come from the moved path itself, and mixing anchor points with in and
    // out handles proves that the handles moved too.
    EXPECT_EQ(anchors[0].x, moved.left);
    EXPECT_EQ(anchors[0].in_y, moved.top);
    EXPECT_EQ(anchors[2].out_x, moved.right);
    EXPECT_EQ(anchors[2].y, moved.bottom);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(moved.box_corners[i], (std::array<double, 2>{anchors[i].x, anchors[i].y})) << i;
    }
    // The offset lands in the last two slots of the transform, after an identity matrix. Radii and
    // angle do not depend on position and stay as they were.
    EXPECT_EQ(moved.transform, (std::array<double, 6>{1, 0, 0, 1, -2.5, 4}));
    EXPECT_EQ(moved.corner_radii, rectangle.corner_radii);
    EXPECT_EQ(moved.polygon_angle, 0.5);
    // The reference point is a position and moves: 1 - 2.5 = -1.5 and 1 + 4 = 5. Stroke width and
    // the fill's pattern offset are left alone.
    EXPECT_EQ(content.parts[0].effects_reference_point, (std::array<double, 2>{-1.5, 5}));
    EXPECT_EQ(content.parts[0].stroke.width, 3);
    EXPECT_EQ(content.fill.pattern_offset_x, 6);
}

TEST(VectorContentTest, StrippingRemovesVectorDataOnly) {
    Layer layer = vector_layer(VectorShapeContent{});
    layer.set_vector_mask(LayerVectorMask{});
    layer.metadata()["velmor.vector.lock"] = "unparsed";
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    // Starts with the same letters as the removed keys but lacks the dot after "vector", so
    // removal by too short a prefix would wrongly take it.
    layer.metadata()["velmor.vectorial"] = "kept";
    layer.metadata()["velmor.text"] = "kept";
    layer.metadata()["velmor.psd.openPathStrokes"] = "kept";
    std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
    // Nine of these thirteen keys are removed. "vmsk2" is there to show that a block key must
    // match in full, and the four that stay keep their order.
    for (const char* key : {"lsct", "vmsk", "vsms", "vscg", "vstk", "lyid", "vogk", "vowv", "SoCo", "GdFl", "PtFl",
                            "vmsk2", "sn2P"}) {
        blocks.push_back(UnknownPsdBlock{key, {}, false, 0});
    }

    strip_layer_vector_data(layer);

    const Layer& view = layer;
    EXPECT_EQ(view.vector_shape(), nullptr);
    EXPECT_EQ(view.vector_mask(), nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : view.metadata()) {
        keys.push_back(key);
    }
    // The strings are listed in key order, since the loop collects them in the order the metadata
    // yields them.
    EXPECT_EQ(keys, (std::vector<std::string>{"velmor.psd.openPathStrokes", "velmor.text", "velmor.vectorial"}));
    std::vector<std::string> block_keys;
    for (const UnknownPsdBlock& block : view.unknown_psd_blocks()) {
        block_keys.push_back(block.key);
    }
    EXPECT_EQ(block_keys, (std::vector<std::string>{"lsct", "lyid", "vmsk2", "sn2P"}));
    EXPECT_EQ(view.kind(), LayerKind::pixel);

    // A layer without vector data keeps its revisions.
    const std::uint64_t render = view.render_revision();
    const std::uint64_t content = view.content_revision();
    strip_layer_vector_data(layer);
    EXPECT_EQ(view.render_revision(), render);
    EXPECT_EQ(view.content_revision(), content);
}

// Splitting a part out of a compound filters by group and takes fill, stroke and path flags from
// the part, while density and feather come from the compound.
TEST(VectorContentTest, PartContentTakesThePartsGroupsAndAppearance) {
    VectorShapeContent compound;
    // Both fill rules are set to 1 so that the zeros expected in the result prove a reset and not
    // a copy.
    compound.path.path_fill_rule = 1;
    compound.path.initial_fill_rule = 1;
    compound.path.subpaths = {subpath_in_group(1, {sharp(0, 0)}), subpath_in_group(2, {sharp(1, 1)}),
                              subpath_in_group(3, {sharp(2, 2)}), subpath_in_group(1, {sharp(3, 3)})};
    compound.path.subpaths[3].operation = PathCombineOp::subtract;
    compound.path.subpaths[3].closed = false;
    compound.density = 128;
    compound.feather = 2.5;
    compound.live_shapes = {live_in_group(3), live_in_group(1), live_in_group(2)};
    compound.custom_shape_id = "not copied";
    compound.fill.color = RgbColor{9, 9, 9};
    compound.fill_raster = PixelBuffer(2, 2, PixelFormat::gray8());

    VectorShapePart part;
    // The part names 3 before 1, yet the result keeps the compound's subpath order: indices 0, 2
    // and 3, where group 1 comes first.
    part.groups = {3, 1};
    part.path_inverted = true;
    part.fill.kind = VectorFillKind::pattern;
    part.fill.pattern_id = "p";
    part.stroke.enabled = true;
    part.stroke.dashes = {1, 2};
    part.stroke.paint.color = RgbColor{1, 2, 3};

    const VectorShapeContent result = vector_shape_part_content(compound, part);
    ASSERT_EQ(result.path.subpaths.size(), 3u);
    EXPECT_EQ(result.path.subpaths[0], compound.path.subpaths[0]);
    EXPECT_EQ(result.path.subpaths[1], compound.path.subpaths[2]);
    // This subpath is open and subtracts, so the whole-value comparison shows that operation and
    // closed flag come along with the anchors.
    EXPECT_EQ(result.path.subpaths[2], compound.path.subpaths[3]);
    EXPECT_EQ(result.path.path_fill_rule, 0);
    EXPECT_EQ(result.path.initial_fill_rule, 0);
    ASSERT_EQ(result.live_shapes.size(), 2u);
    EXPECT_EQ(result.live_shapes[0].group, 3);
    EXPECT_EQ(result.live_shapes[1].group, 1);
    EXPECT_EQ(result.fill, part.fill);
    EXPECT_EQ(result.stroke, part.stroke);
    EXPECT_TRUE(result.path_inverted);
    EXPECT_FALSE(result.path_disabled);
    EXPECT_EQ(result.density, 128);
    EXPECT_EQ(result.feather, 2.5);
    EXPECT_EQ(result.custom_shape_id, "");
    EXPECT_TRUE(result.parts.empty());
    // The compound's raster shows the whole compound and would be wrong for a single part, so the
    // result starts without one.
    EXPECT_TRUE(result.fill_raster.empty());
}

TEST(VectorContentTest, PartWithoutSubpathsPaintsOnlyWhenItCoversTheCanvas) {
    VectorShapeContent compound;
    compound.path.subpaths = {subpath_in_group(1, {sharp(0, 0)})};
    struct Case {
        bool whole_canvas;
        bool path_disabled;
        bool paints;
    };
    // Group 5 matches no subpath in any of the cases. Either flag alone is enough for the part to
    // paint; with neither set, the fill becomes none and the stroke is switched off.
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        VectorShapePart part;
        part.groups = {5};
        part.whole_canvas = c.whole_canvas;
        part.path_disabled = c.path_disabled;
        part.stroke.enabled = true;
        const VectorShapeContent result = vector_shape_part_content(compound, part);
        EXPECT_TRUE(result.path.subpaths.empty());
        EXPECT_EQ(result.fill.kind != VectorFillKind::none, c.paints) << c.whole_canvas << c.path_disabled;
        EXPECT_EQ(result.stroke.enabled, c.paints) << c.whole_canvas << c.path_disabled;
    }
}

TEST(VectorContentTest, TransformingPartAppearance) {
    struct Case {
        double scale;
        double width;
    };
    // Only the factor 2 is applied, giving 3 * 2 = 6. Zero, negative and NaN factors leave the
    // width at 3.
    const Case cases[] = {{2.0, 6.0}, {0.0, 3.0}, {-1.0, 3.0}, {std::numeric_limits<double>::quiet_NaN(), 3.0}};
    for (const Case& c : cases) {
        VectorShapeContent content;
        VectorShapePart part;
        part.effects_reference_point = {1, 2};
        part.stroke.width = 3;
        part.fill.pattern_scale = 0.5;
        content.parts = {part, part};
        content.stroke.width = 3;
        transform_vector_part_appearance(content, {2, 1, -1, 3, 10, 20}, c.scale);
        for (const VectorShapePart& moved : content.parts) {
            // The matrix maps (1, 2) to 2*1 - 1*2 + 10 = 10 and 1*1 + 3*2 + 20 = 27. The point
            // moves even when the scale factor is refused.
            EXPECT_EQ(moved.effects_reference_point, (std::array<double, 2>{10, 27}));
            EXPECT_EQ(moved.stroke.width, c.width) << c.scale;
            EXPECT_EQ(moved.fill.pattern_scale, 0.5);
        }
        EXPECT_EQ(content.stroke.width, 3);  // the content's own stroke is not a part
    }
}

}  // namespace
}  // namespace velmor
