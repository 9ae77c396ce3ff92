/*
 * Checks how apply_smart_object_record carries the placed-object part of a PSD layer record over
 * to a layer. Each test fills a LayerRecord by hand, applies it to a small pixel layer and looks
 * at what the layer then holds: metadata texts, the smart filter stack, the pixels. Placement and
 * warp are read back through smart_object_placement_from_layer and smart_object_warp_from_layer,
 * so the writing and reading sides must agree on the metadata keys.
 */
#include "formats/psd/smart_object_layers.h"

#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "formats/psd/layer_record.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor::psd {
namespace {

Layer pixel_layer() {
    return Layer(0, "so", PixelBuffer(2, 2, PixelFormat::rgba8()));
}

TEST(PsdSmartObjectLayers, PlacedLayerKeepsItsTextsAndPreview) {
    LayerRecord record;
    record.placed.emplace();
    record.placed->placed = "a1b2";
    record.placed_block_key = "SoLd";
    Layer layer = pixel_layer();
    // An old lock is planted so that the count below shows it being erased: the record's own lock
    // is empty, and applying the record has to replace earlier state, not add to it.
    layer.metadata()["velmor.smart_object.lock"] = "stale";
    apply_smart_object_record(layer, record);
    const auto& metadata = layer.metadata();
    EXPECT_EQ(metadata.at("velmor.smart_object.placed"), "a1b2");
    EXPECT_EQ(metadata.at("velmor.smart_object.source_block"), "SoLd");
    EXPECT_EQ(metadata.at("velmor.smart_object.raster_status"), "psd_raster_preview");
    EXPECT_EQ(metadata.count("velmor.smart_object.lock"), 0u);
    EXPECT_EQ(layer.smart_filter_stack(), nullptr);
    EXPECT_EQ(layer.pixels().width(), 2);
}

TEST(PsdSmartObjectLayers, LockTextAndSmartFilters) {
    LayerRecord record;
    SmartFilterStack stack;
    stack.enabled = false;
    record.placed.emplace();
    record.placed->lock = "linked file is missing";
    record.placed->smart_filters = stack;
    record.placed_block_key = "PlLd";
    Layer layer = pixel_layer();
    apply_smart_object_record(layer, record);
    // The record has no placed text, so the key is left out instead of being stored as an empty
    // string.
    EXPECT_EQ(layer.metadata().count("velmor.smart_object.placed"), 0u);
    EXPECT_EQ(layer.metadata().at("velmor.smart_object.lock"), "linked file is missing");
    ASSERT_NE(layer.smart_filter_stack(), nullptr);
    EXPECT_FALSE(layer.smart_filter_stack()->enabled);
}

TEST(PsdSmartObjectLayers, PlacementKeysAndAWarpOnlyWithoutALock) {
    for (const char* lock : {"", "warp"}) {
        LayerRecord record;
        record.placed.emplace();
        record.placed->placement.source_uuid = "src";
        // The corners as x, y pairs: a square from (8, 8) to (24, 24), twice the 8 x 8 source in
        // each direction.
        record.placed->placement.transform = {8, 8, 24, 8, 24, 24, 8, 24};
        record.placed->placement.width = 8;
        record.placed->placement.height = 8;
        record.placed->lock = lock;
        record.placed->warp.emplace();
        record.placed->warp->style = "warpCustom";
        record.placed_block_key = "SoLd";
        Layer layer = pixel_layer();
        apply_smart_object_record(layer, record);
        const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
        ASSERT_TRUE(placement) << lock;
        EXPECT_EQ(placement->source_uuid, "src");
        EXPECT_EQ(placement->transform, record.placed->placement.transform);
        EXPECT_EQ(placement->width, 8.0);
        // The placement comes back in both rounds, but the warp only when the lock is empty.
        EXPECT_EQ(smart_object_warp_from_layer(layer).has_value(), std::string(lock).empty()) << lock;
    }
}

TEST(PsdSmartObjectLayers, UnreadableBlockMakesALockedSmartObject) {
    LayerRecord record;
    record.smart_object_block_unreadable = true;
    Layer layer = pixel_layer();
    apply_smart_object_record(layer, record);
    // at() throws on a missing key, so this also proves that the marker exists although its text
    // is empty.
    EXPECT_EQ(layer.metadata().at("velmor.smart_object"), "");
    EXPECT_EQ(layer.metadata().at("velmor.smart_object.lock"), "unparsed");
    EXPECT_EQ(layer.metadata().at("velmor.smart_object.raster_status"), "psd_raster_preview");

    // A record with neither placed data nor the unreadable flag must add no metadata, or ordinary
    // layers would turn into smart objects.
    Layer plain = pixel_layer();
    apply_smart_object_record(plain, LayerRecord{});
    EXPECT_TRUE(plain.metadata().empty());
}

}  // namespace
}  // namespace velmor::psd
