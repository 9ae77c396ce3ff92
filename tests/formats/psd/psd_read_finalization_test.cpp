#include "formats/psd/read_finalization.h"

#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_filter_stack.h"
#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace velmor::psd {
namespace {

Layer smart_object(std::string source, std::string lock = {}) {
    Layer layer(0, "SO", PixelBuffer(1, 1, PixelFormat::rgba8()));
    layer.metadata()["velmor.smart_object"] = std::move(source);
    layer.metadata()["velmor.smart_object.placed"] = "placed";
    if (!lock.empty()) {
        layer.metadata()["velmor.smart_object.lock"] = std::move(lock);
    }
    return layer;
}

SmartObjectStore store_with(std::string uuid, std::uint32_t kind) {
    SmartObjectStore store;
    SmartObjectLinkBlock block;
    block.tag = "lnk2";
    SmartObjectSource source;
    source.uuid = std::move(uuid);
    source.kind = kind;
    block.sources.push_back(source);
    store.blocks.push_back(block);
    return store;
}

TEST(PsdReadFinalization, SmartObjectCountsAndNotices) {
    std::vector<Layer> layers;
    layers.push_back(smart_object("gone-1"));
    Layer group(0, "G", LayerKind::group);
    group.add_child(smart_object("gone-2"));
    group.add_child(smart_object("linked"));
    layers.push_back(std::move(group));
    layers.push_back(smart_object("", "unparsed"));
    SmartObjectStore store = store_with("linked", 1);

    SmartObjectImportCounts counts;
    finalize_smart_object_layers(layers, store, counts);
    EXPECT_EQ(counts.missing, 2u);
    EXPECT_EQ(counts.external, 1u);
    EXPECT_EQ(counts.preview_only, 1u);
    EXPECT_EQ(counts.editable, 0u);
    // Missing sources make ordinary layers.
    EXPECT_EQ(layers[0].metadata().count("velmor.smart_object"), 0u);
    EXPECT_EQ(layers[0].metadata().count("velmor.smart_object.placed"), 0u);
    EXPECT_EQ(layers[1].children()[1].metadata().at("velmor.smart_object.lock"), "external");

    std::vector<std::string> notices;
    append_smart_object_notices(counts, &notices);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0],
              "1 smart object layer use warp, perspective, smart filters, or unsupported data; Photoshop's preview "
              "is shown (rasterize the layer to edit it in Velmor).");
    EXPECT_EQ(notices[1], "1 smart object layer reference external files; the embedded preview is shown.");
    EXPECT_EQ(notices[2], "2 smart object layers reference missing source data and were imported as regular layers.");
    append_smart_object_notices(counts, nullptr);

    std::vector<Layer> editable;
    editable.push_back(smart_object("embedded"));
    SmartObjectImportCounts more;
    finalize_smart_object_layers(editable, store_with("embedded", 0), more);
    EXPECT_EQ(more.editable, 1u);
    std::vector<std::string> none;
    append_smart_object_notices(more, &none);
    EXPECT_TRUE(none.empty());
}

TEST(PsdReadFinalization, StacksWithoutAFilterRecordNeedTheSavedPreview) {
    std::vector<Layer> layers;
    layers.push_back(smart_object("s", "filters"));
    SmartFilterStack stack;
    stack.support = 0;
    layers[0].set_smart_filter_stack(stack);
    finalize_smart_filter_layers(layers, SmartFilterEffectsStore{}, true);
    ASSERT_NE(layers[0].smart_filter_stack(), nullptr);
    EXPECT_EQ(layers[0].smart_filter_stack()->support, 1u);
    EXPECT_EQ(layers[0].metadata().at("velmor.smart_object.lock"), "filters");
}

// A record that supplies the filter mask, as Photoshop's and our own files
// do, leaves the stack to the program: the "filters" lock goes, so filters
// can be added again; a mask one sample short keeps the file's preview.
TEST(PsdReadFinalization, ASavedMaskLeavesTheStackEditable) {
    for (const std::size_t samples : {std::size_t{4}, std::size_t{3}}) {
        SmartFilterEffectsRecord record;
        record.tag = "FEid";
        record.key = "placed";
        record.stored_key = "placed";
        record.bounds = Rect{0, 0, 1, 1};
        record.depth = 8;
        record.header_read = true;
        record.has_mask_data = true;
        record.mask_decoded = true;
        record.mask = SmartFilterEffectsMask{Rect{0, 0, 2, 2},
                                             std::make_shared<const std::vector<std::uint8_t>>(samples, 255),
                                             PixelBuffer{}};
        SmartFilterEffectsBlock block;
        block.records.push_back(record);
        SmartFilterEffectsStore store;
        store.add_block(block);
        ASSERT_NE(store.find_unique("placed"), nullptr);
        std::vector<Layer> layers;
        layers.push_back(smart_object("s", "filters"));
        SmartFilterStack stack;
        SmartFilterEntry blur;
        blur.kind = SmartFilterKind::gaussian_blur;
        stack.entries.push_back(blur);
        stack.mask.linked = false;
        layers[0].set_smart_filter_stack(stack);
        finalize_smart_filter_layers(layers, store, true);
        const SmartFilterStack* read = layers[0].smart_filter_stack();
        ASSERT_NE(read, nullptr);
        const bool whole = samples == 4;
        EXPECT_EQ(read->support, whole ? 0u : 1u) << samples;
        EXPECT_EQ(layers[0].metadata().count("velmor.smart_object.lock"), whole ? 0u : 1u) << samples;
        EXPECT_EQ(read->mask.pixels.empty(), !whole) << samples;
    }
}

TEST(PsdReadFinalization, NativeColorRecordsAreCompleted) {
    auto space = std::make_shared<const PsdNativeColorSpace>();
    std::vector<Layer> layers;
    Layer group(0, "G", LayerKind::group);
    Layer child(0, "C", PixelBuffer(1, 1, PixelFormat::rgb8()));
    auto colors = std::make_shared<PsdNativeLayerColors>();
    colors->width = 1;
    colors->height = 1;
    colors->planes[0] = {42};
    child.set_psd_native_colors(colors);
    group.add_child(child);
    group.set_psd_native_colors(colors);
    layers.push_back(group);
    complete_native_layer_colors(layers, space, SmartObjectStore{});
    const auto& inner = layers[0].children()[0].psd_native_colors();
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner.get(), colors.get());
    EXPECT_EQ(inner->color_space, space);
    EXPECT_EQ(inner->planes[0], std::vector<std::uint8_t>{42});
    EXPECT_EQ(inner->content_revision, layers[0].children()[0].content_revision());
    ASSERT_NE(inner->source_layer, nullptr);
    EXPECT_EQ(inner->source_layer->psd_native_colors(), nullptr);
    const auto& outer = layers[0].psd_native_colors();
    ASSERT_NE(outer->source_layer, nullptr);
    EXPECT_TRUE(outer->source_layer->children().empty());
}

TEST(PsdReadFinalization, DoubleArrayForm) {
    EXPECT_EQ(serialize_double_array({1, 0, 0, 1, 0, 0}), "1 0 0 1 0 0");
    EXPECT_EQ(serialize_double_array({0.5, 0.1, -2, 1e21, 3.25, -0.0}),
              "0.5 0.10000000000000001 -2 1e+21 3.25 -0");
}

TEST(PsdReadFinalization, DoubleArrayFormIgnoresTheProcessLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_NUMERIC);
    EXPECT_EQ(serialize_double_array({0.5, 1, 1, 1, 1, 1}), "0.5 1 1 1 1 1");
}

}  // namespace
}  // namespace velmor::psd
