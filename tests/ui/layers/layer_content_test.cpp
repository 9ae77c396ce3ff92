// What layer trees hold, and the per-effect edits of a layer style.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_content.h"
#include "ui/layers/layer_content.h"

namespace velmor::ui {
namespace {

Layer pixel(std::uint64_t id) { return Layer(id, "p" + std::to_string(id), PixelBuffer(4, 4, PixelFormat::rgba8())); }

// Moves the children in, keeping their order, and names the group after its id.
Layer group(std::uint64_t id, std::vector<Layer> children) {
    Layer layer(id, "g" + std::to_string(id), LayerKind::group);
    for (Layer& child : children) {
        layer.children().push_back(std::move(child));
    }
    return layer;
}

// The metadata key alone turns a pixel layer into a smart object for these tests. No placement
// data is added, which the check for unparsed smart objects relies on.
Layer smart_object(std::uint64_t id) {
    Layer layer = pixel(id);
    layer.metadata()["velmor.smart_object"] = "6c1b6c4e-0000-4000-8000-000000000001";
    return layer;
}

Layer text(std::uint64_t id) {
    Layer layer(id, "t", LayerKind::text);
    layer.metadata()["velmor.text"] = "Hello";
    return layer;
}

// A shape needs both parts here: the vector content with a two-anchor path and the metadata mark.
// It is built without a pixel buffer.
Layer shape(std::uint64_t id) {
    VectorShapeContent content;
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{4, 4, 4, 4, 4, 4}}});
    Layer layer(id, "s", LayerKind::vector);
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// Two drop shadows, the second switched off, and one stroke that is on. The uneven counts and
// flags let the tests tell kinds, indexes and enabled states apart.
LayerStyle drop_shadows_and_stroke() {
    LayerStyle style;
    style.drop_shadows.resize(2);
    style.drop_shadows[0].enabled = true;
    style.drop_shadows[1].enabled = false;
    style.strokes.resize(1);
    style.strokes[0].enabled = true;
    return style;
}

TEST(LayerContent, TreePredicatesLookIntoNestedGroups) {
    Layer base = pixel(1);
    // The parent is a pixel layer, not a group, so the search must follow children whatever the
    // kind of layer that holds them. The smart object sits two levels down.
    base.children().push_back(group(2, {smart_object(3)}));
    EXPECT_TRUE(layer_tree_contains_smart_object(base));
    EXPECT_FALSE(layer_tree_contains_smart_filters(base));
    EXPECT_FALSE(layer_tree_contains_smart_object(pixel(4)));

    Layer filtered = pixel(5);
    filtered.set_smart_filter_stack(SmartFilterStack{});
    Layer outer = group(6, {group(7, {std::move(filtered)})});
    EXPECT_TRUE(layer_tree_contains_smart_filters(outer));

    Document document(4, 4, PixelFormat::rgba8());
    document.layers().push_back(pixel(10));
    EXPECT_FALSE(document_contains_smart_objects(document));
    EXPECT_FALSE(document_contains_smart_filters(document));
    EXPECT_FALSE(document_contains_unparsed_smart_objects(document));
    // Adds an empty block while no layer has a filter stack, so the positive answer can come from
    // the store alone.
    document.metadata().smart_filter_effects_store.blocks.emplace_back();
    EXPECT_TRUE(document_contains_smart_filters(document)) << "the effects store alone counts";
    document.layers().push_back(group(11, {group(12, {smart_object(13)})}));
    EXPECT_TRUE(document_contains_smart_objects(document));
    EXPECT_TRUE(document_contains_unparsed_smart_objects(document)) << "no placement metadata";
}

TEST(LayerContent, WhatCanBeRasterized) {
    // The three flags are independent answers for one layer: whether it has rasterizable content,
    // whether the layer can be rasterized, and whether its style can be.
    struct Case {
        const char* name;
        Layer layer;
        bool content;
        bool rasterize;
        bool rasterize_style;
    };
    Layer styled_pixel = pixel(1);
    styled_pixel.layer_style() = drop_shadows_and_stroke();
    Layer styled_shape = shape(2);
    styled_shape.layer_style() = drop_shadows_and_stroke();
    // The columns differ on purpose. A pixel layer with a style can have the style rasterized but
    // not itself; a styled shape is the reverse and reports no rasterizable content, yet can be
    // rasterized. An empty group answers no to all three.
    Case cases[] = {
        {"text without style", text(3), true, true, false},
        {"pixel with a drop shadow", std::move(styled_pixel), true, false, true},
        {"shape with a style", std::move(styled_shape), false, true, false},
        {"smart object", smart_object(4), true, true, false},
        {"group", group(5, {}), false, false, false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(layer_has_rasterizable_content(each.layer), each.content) << each.name;
        EXPECT_EQ(layer_can_rasterize(each.layer), each.rasterize) << each.name;
        EXPECT_EQ(layer_can_rasterize_layer_style(each.layer), each.rasterize_style) << each.name;
    }
}

TEST(LayerContent, EffectRowsFollowTheKindOrder) {
    LayerStyle style = drop_shadows_and_stroke();
    // Rows are ordered by effect kind and then by position within the kind, so the stroke comes
    // before both shadows. A disabled effect still gets a row, with its flag off, as the second
    // shadow shows.
    const std::vector<LayerEffectRow> rows = layer_effect_rows(style);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].effect, LayerStyleEffect::stroke);
    EXPECT_EQ(rows[0].index, 0u);
    EXPECT_EQ(rows[1].effect, LayerStyleEffect::drop_shadow);
    EXPECT_EQ(rows[1].index, 0u);
    EXPECT_TRUE(rows[1].enabled);
    EXPECT_EQ(rows[2].effect, LayerStyleEffect::drop_shadow);
    EXPECT_EQ(rows[2].index, 1u);
    EXPECT_FALSE(rows[2].enabled);
    EXPECT_TRUE(layer_effect_rows(LayerStyle{}).empty());
}

TEST(LayerContent, OneEffectInstanceIsToggledOrRemoved) {
    LayerStyle style = drop_shadows_and_stroke();
    // Marks the second shadow so that it can be recognised after the first one has been removed.
    style.drop_shadows[1].distance = 42.0f;
    // The result points into the style itself, so writing through it changes the effect. Removing
    // an instance shifts the later ones, so fetch the pointer again after a removal.
    bool* flag = layer_effect_enabled_flag(style, LayerStyleEffect::drop_shadow, 1);
    ASSERT_NE(flag, nullptr);
    *flag = true;
    EXPECT_TRUE(style.drop_shadows[1].enabled);
    // Three ways to get null: index 2 is past the two shadows, the cast value 10 matches no
    // effect, and satin has no instances in this style.
    EXPECT_EQ(layer_effect_enabled_flag(style, LayerStyleEffect::drop_shadow, 2), nullptr);
    EXPECT_EQ(layer_effect_enabled_flag(style, static_cast<LayerStyleEffect>(10), 0), nullptr);
    EXPECT_EQ(layer_effect_enabled_flag(style, LayerStyleEffect::satin, 0), nullptr);

    // A bad index or an unknown effect returns false and leaves the shadows as they were, which
    // the size check below confirms.
    EXPECT_FALSE(remove_layer_effect_instance(style, LayerStyleEffect::drop_shadow, 2));
    EXPECT_FALSE(remove_layer_effect_instance(style, static_cast<LayerStyleEffect>(-1), 0));
    EXPECT_EQ(style.drop_shadows.size(), 2u);
    // Removing index 0 moves the marked shadow from index 1 to 0, so indexes taken before a
    // removal no longer fit. Effects of other kinds are untouched: the stroke is still there.
    EXPECT_TRUE(remove_layer_effect_instance(style, LayerStyleEffect::drop_shadow, 0));
    ASSERT_EQ(style.drop_shadows.size(), 1u);
    EXPECT_FLOAT_EQ(style.drop_shadows[0].distance, 42.0f) << "the later instance moved down";
    EXPECT_EQ(style.strokes.size(), 1u);
}

TEST(LayerContent, EffectNamesAndStyleSourceBlocks) {
    EXPECT_EQ(layer_effect_display_name(LayerStyleEffect::bevel_emboss), "Bevel & Emboss");
    EXPECT_EQ(layer_effect_display_name(LayerStyleEffect::gradient_overlay), "Gradient Overlay");
    EXPECT_EQ(layer_effect_display_name(LayerStyleEffect::drop_shadow), "Drop Shadow");
    // A value outside the known effects gives an empty name instead of failing.
    EXPECT_TRUE(layer_effect_display_name(static_cast<LayerStyleEffect>(10)).isEmpty());

    Layer layer = pixel(1);
    // Style blocks are mixed with two unrelated ones, "luni" and "lyid", to show that the removal
    // goes by key and not by position.
    for (const char* key : {"lfx2", "luni", "lrFX", "lfxs", "lyid", "lmfx", "vlFX"}) {
        layer.unknown_psd_blocks().push_back({key, {1, 2}, false, 0});
    }
    // Five of the seven blocks go: lfx2, lrFX, lfxs, lmfx and vlFX. The two that remain keep their
    // relative order.
    clear_layer_psd_style_source(layer);
    ASSERT_EQ(layer.unknown_psd_blocks().size(), 2u);
    EXPECT_EQ(layer.unknown_psd_blocks()[0].key, "luni");
    EXPECT_EQ(layer.unknown_psd_blocks()[1].key, "lyid");
}

}  // namespace
}  // namespace velmor::ui
