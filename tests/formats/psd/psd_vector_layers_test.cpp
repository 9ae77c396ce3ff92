/*
 * Checks how the vector blocks of one PSD layer become model content, without opening a file.
 * read_vector_blocks gathers raw blocks into a VectorBlockPass, decide_vector_outcome chooses
 * between nothing, a vector mask, a shape and a lock, and apply_vector_content puts the content on
 * the layer with its metadata. Most tests fill the pass by hand, so they depend on the rules and
 * not on block parsing. The user mask is passed in and out, since applying may clear it, and the
 * returned flag says whether the origination blocks have to be dropped.
 */
#include "formats/psd/vector_layers.h"

#include "core/model/layer.h"
#include "core/vector/vector_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

UnknownPsdBlock block(const std::string& key, std::vector<std::uint8_t> payload = {}) {
    UnknownPsdBlock out;
    out.key = key;
    out.payload = std::move(payload);
    return out;
}

// A triangle with straight edges. The group number ties the subpath to a live shape of the same
// group, which matters only to the origination test.
ParsedVectorMaskBlock mask_block(std::int32_t group = 0) {
    ParsedVectorMaskBlock mask;
    PathSubpath subpath;
    subpath.anchors = {PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{4, 0, 4, 0, 4, 0}, PathAnchor{4, 4, 4, 4, 4, 4}};
    subpath.shape_group = group;
    mask.path.subpaths.push_back(subpath);
    return mask;
}

// Only red varies, so a test can tell from one number which block a fill was taken from.
VectorFill solid(std::uint8_t red) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = {red, 0, 0};
    return fill;
}

// The two flags are independent: the stroke block also says whether the shape's inside is filled,
// even when the stroke itself is off.
VectorStroke stroke(bool enabled, bool fill_enabled) {
    VectorStroke out;
    out.enabled = enabled;
    out.fill_enabled = fill_enabled;
    out.width = 3.0;
    return out;
}

Layer pixel_layer() {
    return Layer(0, "shape", PixelBuffer(4, 4, PixelFormat::rgba8()));
}

// The pass grows step by step, so each expectation builds on the blocks set before it. The
// unreadable flag comes last to show that it overrides a mask and fill that would otherwise make a
// shape.
TEST(PsdVectorOutcome, WithoutAContentFillBlock) {
    VectorBlockPass pass;
    EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::none);
    pass.mask = mask_block();
    EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::vector_mask);
    pass.fill = solid(200);
    const VectorDecision shape = decide_vector_outcome(pass);
    EXPECT_EQ(shape.outcome, VectorOutcome::shape);
    EXPECT_EQ(shape.fill.color.r, 200);
    pass.unreadable_block = true;
    EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::lock);
}

// A content fill block is only meaningful together with a mask and a stroke block, so a missing
// partner locks the layer instead of producing a guess. Each scope copies the base, which keeps
// the cases apart.
TEST(PsdVectorOutcome, WithAContentFillBlock) {
    VectorBlockPass base;
    base.content_fill_block_seen = true;
    base.content_fill = solid(9);
    {
        VectorBlockPass pass = base;  // no mask
        pass.stroke = stroke(true, true);
        EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::lock);
    }
    {
        VectorBlockPass pass = base;  // no stroke
        pass.mask = mask_block();
        EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::lock);
    }
    {
        VectorBlockPass pass = base;
        pass.mask = mask_block();
        pass.stroke = stroke(true, true);
        const VectorDecision decision = decide_vector_outcome(pass);
        EXPECT_EQ(decision.outcome, VectorOutcome::shape);
        EXPECT_EQ(decision.fill.color.r, 9);
        // The seen flag stays true while the value is gone, which stands for a block that was
        // there but could not be read. The fill needs that paint, so the layer locks.
        pass.content_fill.reset();
        EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::lock);
    }
    {
        // Fill disabled: an empty fill, the stroke painted with the content fill.
        VectorBlockPass pass = base;
        pass.mask = mask_block();
        pass.stroke = stroke(true, false);
        const VectorDecision decision = decide_vector_outcome(pass);
        EXPECT_EQ(decision.outcome, VectorOutcome::shape);
        EXPECT_EQ(decision.fill.kind, VectorFillKind::none);
        ASSERT_TRUE(decision.stroke);
        EXPECT_EQ(decision.stroke->paint.color.r, 9);
        // With the inside unfilled, the content fill serves only as the stroke's paint. Losing it
        // locks the layer while the stroke is enabled and has no paint of its own.
        pass.content_fill.reset();
        EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::lock);
        // Now the stroke brought its own paint, so nothing depends on the lost content fill.
        pass.stroke_content_read = true;
        EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::shape);
        pass.stroke_content_read = false;
        // A disabled stroke needs no paint either, so the shape is accepted again.
        pass.stroke->enabled = false;
        EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::shape);
    }
    {
        VectorBlockPass pass = base;
        // A plain fill block wins over the content fill, giving red 1 and not 9, but an unreadable
        // block still overrules both.
        pass.fill = solid(1);
        EXPECT_EQ(decide_vector_outcome(pass).fill.color.r, 1);
        pass.unreadable_block = true;
        EXPECT_EQ(decide_vector_outcome(pass).outcome, VectorOutcome::lock);
    }
}

TEST(PsdVectorBlocks, UnreadableBlocksLockTheLayer) {
    // No vector block can be read yet: any mask, fill or stroke block locks.
    for (const char* key : {"vmsk", "vsms", "SoCo", "GdFl", "PtFl", "vstk"}) {
        // Three bytes cannot even hold the four-byte version that these blocks begin with, so the
        // payload is unreadable under each of the keys.
        const std::vector<UnknownPsdBlock> blocks = {block(key, {1, 2, 3})};
        const VectorBlockPass pass = read_vector_blocks(blocks, 10, 10, {});
        EXPECT_TRUE(pass.unreadable_block) << key;
        Layer layer = pixel_layer();
        LayerRecord record;
        std::optional<LayerMask> user_mask;
        // False because there are no origination blocks to drop; the lock itself is reported
        // through the metadata.
        EXPECT_FALSE(apply_vector_content(layer, record, pass, user_mask));
        EXPECT_EQ(layer.metadata().at("velmor.vector.lock"), "unparsed") << key;
        EXPECT_EQ(layer.vector_mask(), nullptr);
        EXPECT_EQ(layer.vector_shape(), nullptr);
    }
    // A content fill, origination or other block alone does not.
    const std::vector<UnknownPsdBlock> quiet = {block("vscg", {'S', 'o', 'C', 'o'}), block("vogk", {1}),
                                                block("lyid", {0, 0, 0, 1})};
    const VectorBlockPass pass = read_vector_blocks(quiet, 10, 10, {});
    EXPECT_FALSE(pass.unreadable_block);
    EXPECT_TRUE(pass.content_fill_block_seen);
    EXPECT_FALSE(pass.content_fill);
    EXPECT_FALSE(pass.origination);
}

TEST(PsdVectorLayers, MaskAndFillMakeAShape) {
    VectorBlockPass pass;
    pass.mask = mask_block();
    pass.fill = solid(250);
    Layer layer = pixel_layer();
    LayerRecord record;
    std::optional<LayerMask> user_mask;
    EXPECT_FALSE(apply_vector_content(layer, record, pass, user_mask));
    ASSERT_NE(layer.vector_shape(), nullptr);
    // The path becomes the shape's outline and is not kept as a vector mask as well. The pass must
    // still hold its path after the call, as this comparison reads it.
    EXPECT_EQ(layer.vector_shape()->path, pass.mask->path);
    EXPECT_EQ(layer.vector_shape()->fill.color.r, 250);
    EXPECT_EQ(layer.vector_mask(), nullptr);
    EXPECT_EQ(layer.metadata().at("velmor.vector.shape"), "1");
    // The pixels still come from the file at this point, and the status records that.
    EXPECT_EQ(layer.metadata().at("velmor.vector.raster_status"), "psd_raster_preview");
    EXPECT_TRUE(layer_is_vector_shape(layer));
}

TEST(PsdVectorLayers, FillAloneIsAFillLayer) {
    VectorBlockPass pass;
    pass.fill = solid(3);
    Layer layer = pixel_layer();
    std::optional<LayerMask> user_mask;
    apply_vector_content(layer, LayerRecord{}, pass, user_mask);
    ASSERT_NE(layer.vector_shape(), nullptr);
    // A fill without a mask is a shape too, and its empty path is what marks it as having no
    // outline.
    EXPECT_TRUE(layer.vector_shape()->path.empty());
}

TEST(PsdVectorLayers, MaskAloneKeepsThePixelsAndTakesAnyFeather) {
    VectorBlockPass pass;
    pass.mask = mask_block();
    pass.mask->invert = true;
    pass.mask->not_linked = true;
    LayerRecord record;
    record.mask = LayerRecordMask{};
    record.mask->vector_density = 128;
    // A mask keeps this feather as it is, whereas a shape given the same value ends up with 0, as
    // ShapeFeatherLimitAndRenderedMasks shows.
    record.mask->vector_feather = 2000.0;
    record.mask->from_rendering = true;
    std::optional<LayerMask> user_mask = LayerMask{};
    Layer layer = pixel_layer();
    apply_vector_content(layer, record, pass, user_mask);
    ASSERT_NE(layer.vector_mask(), nullptr);
    EXPECT_TRUE(layer.vector_mask()->inverted);
    EXPECT_TRUE(layer.vector_mask()->unlinked);
    EXPECT_EQ(layer.vector_mask()->density, 128);
    EXPECT_EQ(layer.vector_mask()->feather, 2000.0);
    EXPECT_FALSE(user_mask);  // it was a rendering of the vector mask
    EXPECT_EQ(layer.vector_shape(), nullptr);
    EXPECT_EQ(layer.pixels().width(), 4);
}

TEST(PsdVectorLayers, ShapeFeatherLimitAndRenderedMasks) {
    for (const double feather : {2000.0, 12.5}) {
        VectorBlockPass pass;
        pass.mask = mask_block();
        pass.fill = solid(1);
        LayerRecord record;
        record.mask = LayerRecordMask{};
        record.mask->vector_feather = feather;
        std::optional<LayerMask> user_mask = LayerMask{};
        Layer layer = pixel_layer();
        apply_vector_content(layer, record, pass, user_mask);
        // A feather too large for a shape becomes 0 and is not cut down to the limit: 2000 gives
        // 0, while 12.5 is kept.
        EXPECT_EQ(layer.vector_shape()->feather, feather == 12.5 ? 12.5 : 0.0);
        EXPECT_TRUE(user_mask);  // not from rendering: stays
    }
    VectorBlockPass pass;
    pass.mask = mask_block();
    pass.fill = solid(1);
    LayerRecord record;
    record.mask = LayerRecordMask{};
    // The same setup with the rendering flag set: the user mask only repeats the vector data, so
    // it must go for shapes as it does for masks.
    record.mask->from_rendering = true;
    std::optional<LayerMask> user_mask = LayerMask{};
    Layer layer = pixel_layer();
    apply_vector_content(layer, record, pass, user_mask);
    EXPECT_FALSE(user_mask);
    EXPECT_NE(layer.vector_shape(), nullptr);
}

// The path belongs to group 2 but the live shape to group 5, so the origination does not describe
// the path and the call returns true. The live shape is still kept on the layer. With the group
// set to 2 the two match and the blocks may stay.
TEST(PsdVectorLayers, OriginationThatDoesNotCoverThePathDropsItsBlocks) {
    VectorBlockPass pass;
    pass.mask = mask_block(2);
    pass.fill = solid(1);
    LiveShapeParams other_group;
    other_group.kind = LiveShapeKind::rectangle;
    other_group.group = 5;
    pass.origination = std::vector<LiveShapeParams>{other_group};
    Layer layer = pixel_layer();
    std::optional<LayerMask> user_mask;
    EXPECT_TRUE(apply_vector_content(layer, LayerRecord{}, pass, user_mask));
    ASSERT_EQ(layer.vector_shape()->live_shapes.size(), 1u);

    pass.origination->front().group = 2;
    Layer covered = pixel_layer();
    EXPECT_FALSE(apply_vector_content(covered, LayerRecord{}, pass, user_mask));
}

TEST(PsdVectorLayers, APathWithoutOriginationGetsItsLivePolygon) {
    struct Case {
        std::vector<PathAnchor> anchors;
        bool polygon;
    };
    const auto at = [](double x, double y) { return PathAnchor{x, y, x, y, x, y}; };
    // The first two squares have the same corners, each 20 pixels from the center (30, 25), so
    // only the direction of travel tells them apart. The rectangle shows that four corners alone
    // do not make a polygon.
    const Case cases[] = {
        {{at(30, 5), at(50, 25), at(30, 45), at(10, 25)}, true},   // a square turned by 45°, clockwise
        {{at(30, 5), at(10, 25), at(30, 45), at(50, 25)}, false},  // the same square counter-clockwise
        {{at(10, 10), at(40, 10), at(40, 30), at(10, 30)}, false},  // an axis-parallel rectangle
    };
    for (const Case& c : cases) {
        VectorBlockPass pass;
        pass.mask = ParsedVectorMaskBlock{};
        PathSubpath subpath;
        subpath.anchors = c.anchors;
        subpath.shape_group = 3;
        pass.mask->path.subpaths.push_back(subpath);
        pass.fill = solid(1);
        Layer layer = pixel_layer();
        std::optional<LayerMask> user_mask;
        apply_vector_content(layer, LayerRecord{}, pass, user_mask);
        ASSERT_NE(layer.vector_shape(), nullptr);
        const std::vector<LiveShapeParams>& live = layer.vector_shape()->live_shapes;
        ASSERT_EQ(live.size(), c.polygon ? 1u : 0u);
        if (c.polygon) {
            EXPECT_EQ(live[0].kind, LiveShapeKind::polygon);
            EXPECT_EQ(live[0].polygon_sides, 4);
            // The new live shape must take over the subpath's group, or the two would no longer
            // belong together.
            EXPECT_EQ(live[0].group, 3);
        }
    }
}

TEST(PsdVectorLayers, GradientsWithoutStopsAreRegeneratedOnSave) {
    VectorBlockPass pass;
    pass.fill = VectorFill{};
    pass.fill->kind = VectorFillKind::gradient;
    Layer layer = pixel_layer();
    std::optional<LayerMask> user_mask;
    apply_vector_content(layer, LayerRecord{}, pass, user_mask);
    // Without stops the block read from the file does not describe a full gradient, so it is
    // marked dirty and written anew instead of being copied.
    EXPECT_TRUE(layer_vector_block_dirty(layer));

    pass.fill->gradient.definition.color_stops.resize(2);
    // A fresh layer is needed, since the first one already carries its dirty mark.
    Layer with_stops = pixel_layer();
    apply_vector_content(with_stops, LayerRecord{}, pass, user_mask);
    EXPECT_FALSE(layer_vector_block_dirty(with_stops));
}

}  // namespace
}  // namespace velmor::psd
