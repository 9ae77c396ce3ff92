// Smart object layer data: queries, locks, rescaling, metadata set, clear
// and strip (with the effects record shared by placed ids), fresh UUIDs.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

Layer smart_layer(std::uint64_t id, const std::string& placed) {
    Layer layer(id, "so", PixelBuffer(2, 2, PixelFormat::rgba8()));
    SmartObjectPlacement placement;
    placement.source_uuid = "";
    // Four x, y corner pairs, clockwise on a y-down canvas from (0, 0): a 100 by 50 rectangle.
    placement.transform = {0, 0, 100, 0, 100, 50, 0, 50};
    set_layer_smart_object_metadata(layer, placement, placed, "SoLd", "", "psd_raster_preview");
    layer.metadata()["velmor.text"] = "kept";
    // The two blocks separate clearing from stripping: clearing keeps both, while stripping drops
    // "SoLd" and must leave "luni" alone.
    layer.unknown_psd_blocks().push_back({"SoLd", {1, 2, 3, 4}});
    layer.unknown_psd_blocks().push_back({"luni", {0, 0, 0, 0}});
    layer.set_smart_filter_stack(SmartFilterStack{});
    return layer;
}

TEST(SmartObjectLayerData, QueriesAndLocks) {
    const Layer layer = smart_layer(1, "p1");
    EXPECT_TRUE(layer_is_smart_object(layer));  // an empty source id still counts
    EXPECT_EQ(smart_object_placed_uuid(layer), "p1");
    EXPECT_EQ(smart_object_lock_reason(layer), "");
    EXPECT_FALSE(layer_smart_object_block_dirty(layer));
    // Pairs a lock reason with whether smart filters may still be edited. A lock reason does not
    // by itself forbid filter edits: "filters" and "external" allow them, the last three do not.
    for (const auto& [reason, allowed] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"filters", true}, {"external", true}, {"legacy", false}, {"warp", false}, {"unparsed", false}}) {
        EXPECT_EQ(smart_object_lock_allows_smart_filter_edits(reason), allowed) << reason;
    }
    Layer plain(2, "plain", PixelBuffer(1, 1, PixelFormat::rgba8()));
    // Marking a layer that is not a smart object must do nothing, so its metadata stays empty
    // instead of gaining a stray flag.
    mark_layer_smart_object_block_dirty(plain);
    EXPECT_TRUE(plain.metadata().empty());
    Layer dirty = layer;
    mark_layer_smart_object_block_dirty(dirty);
    EXPECT_TRUE(layer_smart_object_block_dirty(dirty));
}

TEST(SmartObjectLayerData, RescalingKeepsCentreAndEdges) {
    SmartObjectPlacement placement;
    placement.transform = {0, 0, 100, 0, 100, 50, 0, 50};
    placement.width = 100;
    placement.height = 50;
    placement.resolution = 72;
    // Size is judged in physical terms: 200 pixels at 144 cover the same length as 100 at 72, so
    // the quad stays put while width, height and resolution take the new values.
    const SmartObjectPlacement same = rescaled_smart_object_placement(placement, 200, 100, 144);
    EXPECT_EQ(same.transform, placement.transform);
    EXPECT_EQ(same.width, 200.0);
    EXPECT_EQ(same.resolution, 144.0);
    // With the resolution unchanged, twice the pixels means a scale of 2 about the quad's centre
    // (50, 25). Corner (0, 0) becomes 50 + 2 * (0 - 50) = -50 and 25 + 2 * (0 - 25) = -25.
    const SmartObjectPlacement doubled = rescaled_smart_object_placement(placement, 200, 100, 72);
    EXPECT_EQ(doubled.transform, (SmartObjectQuad{-50, -25, 150, -25, 150, 75, -50, 75}));
    placement.resolution = 0;  // read as 72
    EXPECT_EQ(rescaled_smart_object_placement(placement, 100, 50, 0).transform, placement.transform);
    // Comparing addresses shows that a reference into the placement comes back, so the placement
    // must outlive it. Once the non-affine quad is set it takes over, even with default corners.
    EXPECT_EQ(&smart_object_render_quad(placement), &placement.transform);
    placement.non_affine_transform = SmartObjectQuad{};
    EXPECT_EQ(&smart_object_render_quad(placement), &*placement.non_affine_transform);

    SmartObjectWarp warp;
    warp.left = 1;
    warp.right = 3;
    warp.top = 2;
    warp.bottom = 4;
    warp.x = {1, 2};
    warp.y = {3, 4};
    // The first factor applies to horizontal values and the second to vertical ones: right is 3 *
    // 2 = 6, bottom is 4 * 10 = 40, and the mesh points follow the same split.
    const SmartObjectWarp scaled = scaled_smart_object_warp(warp, 2, 10);
    EXPECT_EQ(scaled.right, 6.0);
    EXPECT_EQ(scaled.bottom, 40.0);
    EXPECT_EQ(scaled.x, (std::vector<double>{2, 4}));
    EXPECT_EQ(scaled.y, (std::vector<double>{30, 40}));
}

TEST(SmartObjectLayerData, ClearAndStrip) {
    Layer cleared = smart_layer(1, "p1");
    clear_layer_smart_object_metadata(cleared);
    EXPECT_FALSE(layer_is_smart_object(cleared));
    EXPECT_EQ(cleared.metadata().count("velmor.smart_object.placed"), 0u);
    EXPECT_EQ(cleared.metadata().at("velmor.text"), "kept");
    EXPECT_EQ(cleared.smart_filter_stack(), nullptr);
    EXPECT_EQ(cleared.unknown_psd_blocks().size(), 2u);

    Document document(4, 4, PixelFormat::rgba8());
    // Both layers carry the same placed id, which is also the key of the effects record. Stripping
    // the first must keep the record because the second still uses it; stripping the second leaves
    // no user, so the record goes.
    document.add_layer(smart_layer(1, "shared"));
    document.add_layer(smart_layer(2, "shared"));
    SmartFilterEffectsBlock block;
    SmartFilterEffectsRecord record;
    record.key = "shared";
    record.stored_key = "shared";
    block.records.push_back(record);
    document.metadata().smart_filter_effects_store.add_block(block);
    strip_layer_smart_object_data(document, document.layers()[0]);
    EXPECT_FALSE(layer_is_smart_object(document.layers()[0]));
    ASSERT_EQ(document.layers()[0].unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(document.layers()[0].unknown_psd_blocks()[0].key, "luni");
    EXPECT_NE(document.metadata().smart_filter_effects_store.find_unique("shared"), nullptr);
    strip_layer_smart_object_data(document, document.layers()[1]);
    EXPECT_EQ(document.metadata().smart_filter_effects_store.find_unique("shared"), nullptr);
}

TEST(SmartObjectLayerData, FreshUuidsAreVariantMarked) {
    const std::string a = generate_smart_object_uuid();
    EXPECT_EQ(a.size(), 36u);
    // Index 19 opens the fourth group of the 8-4-4-4-12 form (8 + 1 + 4 + 1 + 4 + 1). The variant
    // bits 10xx limit that hex digit to 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos) << a;
    EXPECT_NE(a, generate_smart_object_uuid());
}

}  // namespace
}  // namespace velmor
