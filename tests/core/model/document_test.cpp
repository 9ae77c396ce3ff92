/*
 * Fixes the behaviour of the document model: its defaults, its layer tree, and the data that must
 * stay in step with that tree. Factories build small layers and groups with chosen ids, and many
 * tests run a table of cases against a new document each time. Besides results, the tests check
 * that refused calls change nothing and that layer revisions move only where a layer was really
 * reached. Later tests cover image resource records, channel and path construction, and what a
 * copied document shares with its source.
 */
#include "core/model/document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// Runs the call and compares the complete message. An exception of another type is not caught
// here; it leaves the helper and ends the calling test.
template <typename Exception, typename F>
void expect_throw_message(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "expected an exception with \"" << message << "\"";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The layer gets no pixels or bounds, which is enough for tests about ids and tree structure.
Layer pixel_layer(std::uint64_t id) { return Layer(id, "layer " + std::to_string(id), LayerKind::pixel); }

// Takes the children by value and moves them in, so calls can be nested to write a whole tree in
// one expression. The order of the list becomes the order in the group.
Layer group_of(std::uint64_t id, std::vector<Layer> children) {
    Layer group(id, "group " + std::to_string(id), LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

// The metadata entry ties the layer to a placed object. Two layers given the same uuid count as
// two instances of it, which the removal test for filter results depends on.
Layer placed_layer(std::uint64_t id, const std::string& placed_uuid) {
    Layer layer(id, "smart", LayerKind::smart_object);
    layer.metadata()["velmor.smart_object.placed"] = placed_uuid;
    return layer;
}

Layer shadowed_layer(std::uint64_t id, bool follows_light) {
    Layer layer = pixel_layer(id);
    LayerDropShadow shadow;
    shadow.use_global_light = follows_light;
    // The angle differs from the default light of 120 degrees and from the lights the tests set. A
    // shadow still at 45 has therefore not followed the light.
    shadow.angle_degrees = 45.0f;
    layer.layer_style().drop_shadows.push_back(shadow);
    return layer;
}

// Bundles the three counters of a layer so that one comparison shows whether any of them moved.
struct Revisions {
    std::uint64_t render;
    std::uint64_t content;
    std::uint64_t pixel;
    bool operator==(const Revisions&) const = default;
};

// Returns the counters by value, so a snapshot stays as it was when the layer changes later. The
// const parameter keeps the reading itself from using mutable accessors of the layer.
Revisions revisions_of(const Layer& layer) {
    return {layer.render_revision(), layer.content_revision(), layer.pixel_revision()};
}

// Does not descend into groups: a group with children contributes only its own id.
std::vector<std::uint64_t> top_level_ids(const Document& document) {
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : document.layers()) {
        ids.push_back(layer.id());
    }
    return ids;
}

// Lists the starting values that other tests build on, among them the light of 120 and 30, no
// active layer, and a first layer id of 1.
TEST(Document, NewDocumentDefaults) {
    const Document document(4, 3, PixelFormat::rgba8());
    EXPECT_EQ(document.width(), 4);
    EXPECT_EQ(document.height(), 3);
    EXPECT_EQ(document.format(), PixelFormat::rgba8());
    // Mode and depth are not passed to the constructor; they are derived from the pixel format.
    EXPECT_EQ(document.color_state().mode, ColorMode::rgb);
    EXPECT_EQ(document.color_state().depth, BitDepth::u8);
    EXPECT_TRUE(document.color_state().icc_profile.empty());
    EXPECT_EQ(document.color_state().display_exposure, 0.0f);

    const DocumentMetadata& metadata = document.metadata();
    EXPECT_EQ(metadata.global_light, (GlobalLight{120, 30}));
    EXPECT_TRUE(metadata.text_entries.empty());
    EXPECT_TRUE(metadata.preserved_psd_blocks.empty());
    EXPECT_TRUE(metadata.smart_object_store.empty());
    EXPECT_TRUE(metadata.smart_filter_effects_store.empty());
    EXPECT_TRUE(metadata.raw_global_layer_mask_info.empty());
    EXPECT_TRUE(metadata.raw_color_mode_data.empty());
    EXPECT_TRUE(metadata.raw_image_resources.empty());
    EXPECT_EQ(metadata.native_color_space, nullptr);
    EXPECT_FALSE(metadata.flat_composite.has_value());
    EXPECT_EQ(metadata.pdf_source_page, nullptr);
    EXPECT_TRUE(metadata.pdf_page_sources.empty());
    EXPECT_FALSE(metadata.artboard_settings.has_value());

    const DocumentPrintSettings& print = document.print_settings();
    EXPECT_EQ(print.horizontal_resolution, 300.0);
    EXPECT_EQ(print.vertical_resolution, 300.0);
    EXPECT_EQ(print.horizontal_resolution_unit, 1);
    EXPECT_EQ(print.vertical_resolution_unit, 1);
    EXPECT_EQ(print.width_unit, 1);
    EXPECT_EQ(print.height_unit, 1);

    EXPECT_FALSE(document.indexed_palette().has_value());
    EXPECT_FALSE(document.palette_editing().has_value());
    EXPECT_EQ(document.grid_settings().horizontal_cycle, 576);
    EXPECT_EQ(document.grid_settings().vertical_cycle, 576);
    EXPECT_TRUE(document.guides().empty());
    EXPECT_TRUE(document.layers().empty());
    EXPECT_TRUE(document.channels().empty());
    EXPECT_TRUE(document.paths().empty());
    EXPECT_FALSE(document.active_layer_id().has_value());

    // Allocating an id advances a counter and so needs a document that is not const. Ids start at
    // 1 because add_layer refuses 0.
    Document mutable_copy = document;
    EXPECT_EQ(mutable_copy.allocate_layer_id(), 1u);
    EXPECT_EQ(mutable_copy.allocate_layer_id(), 2u);
}

// Without arguments the canvas is 0 by 0 and the format is rgb8, while the light, the grid and the
// first id equal those of a sized document.
TEST(Document, DefaultDocumentIsEmptyRgb8) {
    Document document;
    EXPECT_EQ(document.width(), 0);
    EXPECT_EQ(document.height(), 0);
    EXPECT_EQ(document.format(), PixelFormat::rgb8());
    EXPECT_EQ(document.color_state().mode, ColorMode::rgb);
    EXPECT_EQ(document.color_state().depth, BitDepth::u8);
    EXPECT_EQ(document.metadata().global_light, (GlobalLight{120, 30}));
    EXPECT_EQ(document.grid_settings().horizontal_cycle, 576);
    EXPECT_TRUE(document.layers().empty());
    EXPECT_EQ(document.allocate_layer_id(), 1u);
}

// These are the values of a settings object made on its own. A new document holds no such object,
// as the defaults test shows by its empty optional.
TEST(Document, ArtboardSettingsDefaultsAreThoseOfNewArtboardDocuments) {
    const DocumentArtboardSettings settings;
    EXPECT_EQ(settings.origin_x, 0.0);
    EXPECT_EQ(settings.origin_y, 0.0);
    EXPECT_EQ(settings.auto_expand_offset_x, 0.0);
    EXPECT_EQ(settings.auto_expand_offset_y, 0.0);
    EXPECT_TRUE(settings.auto_expand_enabled);
    EXPECT_TRUE(settings.auto_nest_enabled);
    EXPECT_TRUE(settings.auto_position_enabled);
    EXPECT_TRUE(settings.shrinkwrap_on_save_enabled);
    EXPECT_EQ(settings.default_background_color, (RgbColor{255, 255, 255}));
    EXPECT_EQ(settings.default_background_type, 1);
}

// The color state is worked out once, at construction. Calling set_format later swaps only the
// pixel format: a document made as rgb16 still reports a depth of u16 after it is set to rgba8.
TEST(Document, ColorStateFollowsTheFormat) {
    struct Case {
        PixelFormat format;
        ColorMode mode;
        BitDepth depth;
    };
    const std::vector<Case> cases = {
        {PixelFormat::gray8(), ColorMode::gray, BitDepth::u8},
        {PixelFormat::rgb16(), ColorMode::rgb, BitDepth::u16},
        {PixelFormat::rgbf32(), ColorMode::rgb, BitDepth::f32},
    };
    for (const Case& c : cases) {
        Document document(1, 1, c.format);
        EXPECT_EQ(document.color_state().mode, c.mode);
        EXPECT_EQ(document.color_state().depth, c.depth);
        document.set_format(PixelFormat::rgba8());
        EXPECT_EQ(document.format(), PixelFormat::rgba8());
        EXPECT_EQ(document.color_state().depth, c.depth);  // the format alone changed
    }
}

// Zero is a valid size in either direction, and only a negative value is refused. Constructor and
// resize_canvas share the rule and the message.
TEST(Document, DimensionsMustNotBeNegative) {
    struct Case {
        int width;
        int height;
        bool valid;
    };
    const std::vector<Case> cases = {{0, 0, true}, {0, 5, true}, {-1, 3, false}, {3, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        if (c.valid) {
            Document document(c.width, c.height, PixelFormat::rgb8());
            EXPECT_EQ(document.width(), c.width);
        } else {
            expect_throw_message<std::invalid_argument>([&] { Document(c.width, c.height, PixelFormat::rgb8()); },
                                                        "Document dimensions cannot be negative");
            Document document(5, 6, PixelFormat::rgb8());
            expect_throw_message<std::invalid_argument>([&] { document.resize_canvas(c.width, c.height); },
                                                        "Document dimensions cannot be negative");
            // The refused resize must leave both sides alone, including the one that was valid.
            // For -1 by 3 the height stays 6 and does not become 3.
            EXPECT_EQ(document.width(), 5);
            EXPECT_EQ(document.height(), 6);
        }
    }
}

TEST(Document, AddPixelLayerNeedsTheCanvasSize) {
    Document document(4, 3, PixelFormat::rgba8());
    // The buffer is one pixel narrower than the canvas. The size is checked before an id is
    // allocated, which is why the next successful call still gets id 1.
    expect_throw_message<std::invalid_argument>(
        [&] { document.add_pixel_layer("narrow", PixelBuffer(3, 3, PixelFormat::rgba8())); },
        "Initial pixel layer must match document dimensions");
    EXPECT_TRUE(document.layers().empty());

    Layer* layer = document.add_pixel_layer("Background", PixelBuffer(4, 3, PixelFormat::rgba8()));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer, &document.layers().back());
    EXPECT_EQ(layer->id(), 1u);  // the failed call took no id
    EXPECT_EQ(layer->name(), "Background");
    // The bounds are set to the full canvas, and the new layer becomes the active one.
    EXPECT_EQ(layer->bounds(), Rect::from_size(4, 3));
    EXPECT_EQ(document.active_layer_id(), 1u);
    EXPECT_EQ(document.allocate_layer_id(), 2u);
}

// The counter follows the highest id seen, not the latest. Adding 7 moves it to 8, and adding 3
// afterwards does not pull it back, so the next id is 8.
TEST(Document, AddLayerMovesTheNextIdPastTheLayer) {
    Document document(2, 2, PixelFormat::rgb8());
    expect_throw_message<std::invalid_argument>([&] { document.add_layer(pixel_layer(0)); },
                                                "Layer id 0 is reserved");
    EXPECT_TRUE(document.layers().empty());

    Layer* seven = document.add_layer(pixel_layer(7));
    // The pointer is compared before the next layer is added, since growth of the list may move
    // the element it points to.
    EXPECT_EQ(seven, &document.layers().back());
    EXPECT_EQ(document.active_layer_id(), 7u);
    document.add_layer(pixel_layer(3));
    EXPECT_EQ(document.active_layer_id(), 3u);
    EXPECT_EQ(top_level_ids(document), (std::vector<std::uint64_t>{7, 3}));
    EXPECT_EQ(document.allocate_layer_id(), 8u);
}

TEST(Document, AddLayerMovesTheNextIdPastNestedIds) {
    // Otherwise a later allocated id would repeat the child's.
    Document document(2, 2, PixelFormat::rgb8());
    // The highest id, 12, sits two levels down. The whole added tree has to be searched, as
    // looking at the group alone would give 3.
    document.add_layer(group_of(2, {pixel_layer(10), group_of(4, {pixel_layer(12)})}));
    // Only the added root becomes active, not one of its children.
    EXPECT_EQ(document.active_layer_id(), 2u);
    EXPECT_EQ(document.allocate_layer_id(), 13u);
}

// Ids must be unique over the whole document at any depth, and also within the tree being added.
// The table covers both sides: clashes with existing layers, and repeats inside the new group.
TEST(Document, AddLayerRefusesIdsAlreadyInUse) {
    struct Case {
        const char* name;
        // A factory rather than a finished layer, so each case builds its tree at the moment of
        // the call.
        std::function<Layer()> make;
    };
    const std::vector<Case> cases = {
        {"top-level id in the tree", [] { return pixel_layer(5); }},
        {"id nested in the tree", [] { return pixel_layer(6); }},
        {"child id in the tree", [] { return group_of(20, {pixel_layer(21), pixel_layer(6)}); }},
        {"grandchild id in the tree", [] { return group_of(20, {group_of(21, {pixel_layer(4)})}); }},
        {"child repeats the group", [] { return group_of(20, {pixel_layer(20)}); }},
        {"two children alike", [] { return group_of(20, {pixel_layer(22), group_of(23, {pixel_layer(22)})}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document(2, 2, PixelFormat::rgb8());
        document.add_layer(pixel_layer(4));
        document.add_layer(group_of(5, {pixel_layer(6)}));
        // Makes a layer active that is not the last one added, so a refused call that still moved
        // the active layer would be noticed.
        document.set_active_layer(4);
        const Revisions group_before = revisions_of(document.layers()[1]);

        expect_throw_message<std::invalid_argument>([&] { document.add_layer(c.make()); },
                                                    "Layer ids must be unique in a document");
        EXPECT_EQ(top_level_ids(document), (std::vector<std::uint64_t>{4, 5}));
        EXPECT_EQ(document.active_layer_id(), 4u);
        // The search for duplicates may only read the existing tree. Going through mutable access
        // would change these counters even though nothing was added.
        EXPECT_EQ(revisions_of(document.layers()[1]), group_before);
        // The highest accepted id is 6, so 7 comes next. The ids 20 to 23 of the refused trees
        // must not move the counter.
        EXPECT_EQ(document.allocate_layer_id(), 7u);
    }
}

// A layer may be built before it belongs to a document, with its own shadow angle and mask canvas.
// Adding it brings both into line with the document, also for layers nested in the added group.
TEST(Document, AddLayerAppliesTheDocumentsLightAndCanvas) {
    Document document(8, 6, PixelFormat::rgb8());
    document.set_global_light(GlobalLight{90, 45});

    Layer feathered = pixel_layer(3);
    LayerMask mask;
    mask.pixels = PixelBuffer(0, 0, PixelFormat::gray8());
    mask.feather = 2.0;
    // Deliberately not the canvas size, so the 8 by 6 found afterwards can only have come from the
    // document.
    mask.feather_canvas = Rect::from_size(1, 1);
    feathered.set_mask(mask);
    Layer* group = document.add_layer(group_of(1, {shadowed_layer(2, true), std::move(feathered)}));

    const Layer& follower = group->children()[0];
    EXPECT_EQ(follower.layer_style().drop_shadows[0].angle_degrees, 90.0f);
    const Layer& masked = group->children()[1];
    ASSERT_TRUE(masked.mask().has_value());
    EXPECT_EQ(masked.mask()->feather_canvas, Rect::from_size(8, 6));

    // This shadow does not use the global light, so it keeps its 45 degrees although the
    // document's light is at 90.
    Layer* independent = document.add_layer(shadowed_layer(4, false));
    EXPECT_EQ(independent->layer_style().drop_shadows[0].angle_degrees, 45.0f);
}

// One layer of each sort is added: a follower, a non-follower, a group with a follower inside, and
// an empty group. The revisions show which of them the light change reached.
TEST(Document, SetGlobalLightTouchesOnlyFollowingStyles) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_layer(shadowed_layer(1, true));
    document.add_layer(shadowed_layer(2, false));
    document.add_layer(group_of(3, {shadowed_layer(4, true)}));
    document.add_layer(group_of(5, {}));
    std::vector<Revisions> before;
    for (const Layer& layer : document.layers()) {
        before.push_back(revisions_of(layer));
    }

    // These are the values a new document starts with, so the call finds nothing to change and
    // must not touch the revisions.
    document.set_global_light(GlobalLight{120, 30});  // unchanged: nothing happens
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(revisions_of(document.layers()[i]), before[i]) << i;
    }

    document.set_global_light(GlobalLight{60, 20});
    EXPECT_EQ(document.metadata().global_light, (GlobalLight{60, 20}));
    const auto& layers = document.layers();
    EXPECT_NE(revisions_of(layers[0]), before[0]);
    EXPECT_EQ(layers[0].layer_style().drop_shadows[0].angle_degrees, 60.0f);
    // A layer that does not follow the light must be recognised by reading alone. Its counters
    // stay put as well as its angle.
    EXPECT_EQ(revisions_of(layers[1]), before[1]);
    EXPECT_EQ(layers[1].layer_style().drop_shadows[0].angle_degrees, 45.0f);
    EXPECT_NE(revisions_of(layers[2]), before[2]);  // reached its child through mutable access
    EXPECT_EQ(layers[2].children()[0].layer_style().drop_shadows[0].angle_degrees, 60.0f);
    EXPECT_EQ(revisions_of(layers[3]), before[3]);  // a group without children
}

// Both lookup overloads search the whole tree, and an unknown id gives a null pointer.
TEST(Document, FindAndActivateLayersAnywhereInTheTree) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_layer(group_of(1, {pixel_layer(2), group_of(3, {pixel_layer(4)})}));
    const Document& read_only = document;
    ASSERT_NE(read_only.find_layer(4), nullptr);
    EXPECT_EQ(read_only.find_layer(4)->id(), 4u);
    // The mutable lookup returns the layer stored in the tree, not a copy, so changes made through
    // the pointer reach the document.
    EXPECT_EQ(document.find_layer(3), &document.layers()[0].children()[1]);
    EXPECT_EQ(document.find_layer(9), nullptr);
    // The static form searches any layer list it is given, here the children of group 1.
    EXPECT_EQ(Document::find_layer_recursive(read_only.layers()[0].children(), 4)->id(), 4u);

    document.set_active_layer(4);
    EXPECT_EQ(document.active_layer_id(), 4u);
    // Activation checks that the layer exists before it stores the id, so the previous active
    // layer 4 survives the refused call.
    expect_throw_message<std::invalid_argument>([&] { document.set_active_layer(9); },
                                                "Cannot activate a layer that does not exist");
    EXPECT_EQ(document.active_layer_id(), 4u);
    document.clear_active_layer();
    EXPECT_FALSE(document.active_layer_id().has_value());
}

// Takes the last entry of the list and goes on into its children while there are any. In the third
// case this leads from group 2 to group 4 to layer 6. A group without children ends the descent
// and gives its own id, and an empty list gives no id.
TEST(Document, LastLayerIdDescendsIntoTheLastGroup) {
    struct Case {
        const char* name;
        std::function<std::vector<Layer>()> make;
        std::optional<std::uint64_t> expected;
    };
    const std::vector<Case> cases = {
        {"empty", [] { return std::vector<Layer>{}; }, std::nullopt},
        {"flat", [] { return std::vector<Layer>{pixel_layer(1), pixel_layer(2)}; }, 2},
        {"last group",
         [] {
             std::vector<Layer> layers;
             layers.push_back(pixel_layer(1));
             layers.push_back(group_of(2, {pixel_layer(3), group_of(4, {pixel_layer(5), pixel_layer(6)})}));
             return layers;
         },
         6},
        {"empty last group",
         [] {
             std::vector<Layer> layers;
             layers.push_back(group_of(1, {pixel_layer(2)}));
             layers.push_back(group_of(3, {}));
             return layers;
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is a temporary, which is fine here because the result is an id and not a
        // pointer into it.
        EXPECT_EQ(Document::last_layer_id(c.make()), c.expected);
    }
}

// When the active layer goes, alone or along with its group, the last layer of the remaining tree
// becomes active. Removing 6 leaves group 2 last, and the descent through group 4 ends at 5.
// Removing 3 or group 2 leaves 6 as the last layer. If the active layer survives, or there is
// none, nothing changes.
TEST(Document, RemovingLayersMovesTheActiveLayer) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> active;
        std::uint64_t removed;
        std::optional<std::uint64_t> active_after;
        std::vector<std::uint64_t> top_level_after;
    };
    // Tree: 1, group 2 {3, group 4 {5}}, 6.
    const std::vector<Case> cases = {
        {"top-most active removed", 6, 6, 5, {1, 2}},
        {"active nested layer removed", 3, 3, 6, {1, 2, 6}},
        {"group holding the active layer", 5, 2, 6, {1, 6}},
        {"another layer removed", 3, 1, 3, {2, 6}},
        {"no active layer", std::nullopt, 6, std::nullopt, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document(2, 2, PixelFormat::rgb8());
        document.add_layer(pixel_layer(1));
        document.add_layer(group_of(2, {pixel_layer(3), group_of(4, {pixel_layer(5)})}));
        document.add_layer(pixel_layer(6));
        // Every add makes the new layer active, so the starting state has to be set explicitly,
        // even when a case wants no active layer.
        if (c.active) {
            document.set_active_layer(*c.active);
        } else {
            document.clear_active_layer();
        }
        EXPECT_TRUE(document.remove_layer(c.removed));
        EXPECT_EQ(document.find_layer(c.removed), nullptr);
        EXPECT_EQ(document.active_layer_id(), c.active_after);
        EXPECT_EQ(top_level_ids(document), c.top_level_after);
    }
}

TEST(Document, RemovingTheLastLayerLeavesNoActiveLayer) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_layer(pixel_layer(1));
    // An unknown id is answered with false and leaves the active layer alone.
    EXPECT_FALSE(document.remove_layer(2));
    EXPECT_EQ(document.active_layer_id(), 1u);
    EXPECT_TRUE(document.remove_layer(1));
    EXPECT_TRUE(document.layers().empty());
    // With no layer left to take over, the active id becomes empty; it must not keep naming the
    // removed layer.
    EXPECT_FALSE(document.active_layer_id().has_value());
}

// Removal walks the top-level layers from the front with mutable access and stops when it has
// found its target. Layer 3 lies in the first group, so that group's revisions move and the second
// group is not reached.
TEST(Document, RemovalKeepsOrderAndMarksSearchedLayersChanged) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_layer(group_of(1, {pixel_layer(2), pixel_layer(3), pixel_layer(4)}));
    document.add_layer(group_of(5, {pixel_layer(6)}));
    const Revisions searched_group = revisions_of(document.layers()[0]);
    const Revisions later_group = revisions_of(document.layers()[1]);
    const Revisions sibling = revisions_of(document.layers()[0].children()[2]);

    EXPECT_TRUE(document.remove_layer(3));
    const Layer& group = document.layers()[0];
    ASSERT_EQ(group.children().size(), 2u);
    EXPECT_EQ(group.children()[0].id(), 2u);
    EXPECT_EQ(group.children()[1].id(), 4u);
    EXPECT_NE(revisions_of(group), searched_group);
    // Layer 4 moves up one place in the list, which is no change to the layer, so its counters
    // stay the same.
    EXPECT_EQ(revisions_of(group.children()[1]), sibling);
    EXPECT_EQ(revisions_of(document.layers()[1]), later_group);  // never searched
}

// The store holds one record for each placed uuid. A record may go only when no layer in the tree
// refers to its uuid any more, because the remaining instances still use it.
TEST(Document, RemovingTheLastPlacedInstanceDropsItsCachedFilterResult) {
    // One record serves as a template: the loop below changes only the key, and each push stores a
    // copy.
    SmartFilterEffectsRecord record;
    record.tag = "FEid";
    record.block_version = 3;
    record.stored_key = "p";
    record.bytes = std::make_shared<const std::vector<std::uint8_t>>(4);
    // Matches the four bytes allocated above.
    record.length = 4;
    SmartFilterEffectsBlock block;
    for (const char* key : {"shared", "single", "nested"}) {
        record.key = key;
        block.records.push_back(record);
    }

    Document document(2, 2, PixelFormat::rgb8());
    document.metadata().smart_filter_effects_store.add_block(block);
    document.add_layer(placed_layer(1, "shared"));
    document.add_layer(placed_layer(2, "shared"));
    document.add_layer(placed_layer(3, "single"));
    document.add_layer(group_of(4, {placed_layer(5, "nested"), placed_layer(6, "nested")}));
    // A reference, so each check below sees the store as the preceding removal left it.
    const auto& store = document.metadata().smart_filter_effects_store;

    EXPECT_TRUE(document.remove_layer(1));
    // Layer 2 still uses "shared", so its record stays until that layer is removed as well.
    EXPECT_NE(store.find_unique("shared"), nullptr);
    EXPECT_TRUE(document.remove_layer(3));
    EXPECT_EQ(store.find_unique("single"), nullptr);
    // Both users of "nested" sit inside this group. Removing the group has to take the uuids of
    // its whole subtree into account, not just those of the group layer.
    EXPECT_TRUE(document.remove_layer(4));
    EXPECT_EQ(store.find_unique("nested"), nullptr);
    EXPECT_TRUE(document.remove_layer(2));
    EXPECT_TRUE(store.empty());
}

// One image resource record: signature, id, Pascal name padded to even,
// data size and data padded to even.
std::vector<std::uint8_t> resource(std::uint16_t id, const std::string& name, std::vector<std::uint8_t> data) {
    // The id is written with its high byte first: 1050 becomes 4 and 26, since 4 * 256 + 26 =
    // 1050.
    std::vector<std::uint8_t> out = {'8', 'B', 'I', 'M', static_cast<std::uint8_t>(id >> 8),
                                     static_cast<std::uint8_t>(id & 0xFF)};
    // The length takes a single byte, so a name may have at most 255 characters.
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // The six bytes before the name are even, so padding depends on the length byte plus the name.
    // An empty name brings the total to 7 and gets a pad byte, while "a" brings it to 8 and gets
    // none.
    if (out.size() % 2 != 0) {
        out.push_back(0);
    }
    const auto size = static_cast<std::uint32_t>(data.size());
    // Writes the size as four bytes, highest first; each cast keeps the lowest eight bits of the
    // shifted value. Three bytes of data are written as 0, 0, 0, 3.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    out.insert(out.end(), data.begin(), data.end());
    // The pad byte is not counted in the size field. A reader has to round an odd size up to find
    // the next record.
    if (data.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// Puts the parts one after another without separators, so a part may also be a loose fragment that
// is no complete record.
std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The records with ids 1050 and 1054 go, and the others are kept byte for byte in their old order.
TEST(Document, ForgetPsdSlicesDropsSliceAndUrlRecords) {
    const auto resolution = resource(1005, "", {1, 2, 3, 4, 5, 6, 7, 8});
    const auto slices = resource(1050, "slices", {9, 9, 9});
    const auto named = resource(1039, "a", {7});
    const auto urls = resource(1054, "", {});
    const auto grid = resource(1032, "grid", {1, 2});
    std::vector<std::uint8_t> truncated = resource(1050, "", {1, 2, 3, 4});
    // The size field still says 4 while only three bytes follow.
    truncated.resize(truncated.size() - 1);  // data shorter than its size field

    struct Case {
        const char* name;
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> after;
    };
    // The smallest record has 12 bytes: signature 4, id 2, empty name with padding 2, size 4.
    // Eleven bytes therefore hold none and pass through unchanged. When the walk meets a tail too
    // short or a record cut off, it stops and keeps the rest as it is, even if the id there is
    // 1050.
    const std::vector<Case> cases = {
        {"slices and urls dropped", joined({resolution, slices, named, urls, grid}),
         joined({resolution, named, grid})},
        {"no slice record", joined({resolution, named}), joined({resolution, named})},
        {"eleven bytes", std::vector<std::uint8_t>(11, 0), std::vector<std::uint8_t>(11, 0)},
        {"tail shorter than a record kept", joined({slices, {1, 2, 3}}), std::vector<std::uint8_t>{1, 2, 3}},
        {"truncated record ends the walk", joined({slices, named, truncated}), joined({named, truncated})},
        {"only a truncated slice record", truncated, truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document(4, 4, PixelFormat::rgb8());
        document.metadata().raw_image_resources = c.before;
        forget_psd_slices(document);
        EXPECT_EQ(document.metadata().raw_image_resources, c.after);
    }
}

// A resize to the present size must do nothing at all. A real change drops the slice record and
// gives feathered masks the new canvas, but leaves the layers where they are.
TEST(Document, ResizeCanvasForgetsSlicesOnlyWhenTheSizeChanges) {
    const auto resources = joined({resource(1005, "", {1, 2}), resource(1050, "", {3})});
    Document document(4, 4, PixelFormat::rgb8());
    document.metadata().raw_image_resources = resources;
    Layer masked = pixel_layer(1);
    LayerMask mask;
    mask.pixels = PixelBuffer(0, 0, PixelFormat::gray8());
    mask.feather = 1.5;
    masked.set_mask(mask);
    document.add_layer(std::move(masked));
    // Taken after the add, which has already set the mask's canvas to 4 by 4. From here on, only
    // the resize could move the counters.
    const Revisions synced = revisions_of(document.layers()[0]);

    document.resize_canvas(4, 4);
    EXPECT_EQ(document.metadata().raw_image_resources, resources);
    EXPECT_EQ(revisions_of(document.layers()[0]), synced);

    // A height of 0 is allowed, and changing either side is enough to count as a new size.
    document.resize_canvas(10, 0);
    EXPECT_EQ(document.width(), 10);
    EXPECT_EQ(document.height(), 0);
    EXPECT_EQ(document.metadata().raw_image_resources, resource(1005, "", {1, 2}));
    EXPECT_EQ(document.layers()[0].mask()->feather_canvas, Rect::from_size(10, 0));
    EXPECT_EQ(document.layers()[0].bounds(), Rect{});  // layers are not moved or resized
}

// Checks what the constructors derive or default by themselves: cleaned names, display settings
// according to the channel kind, and no link to any source data.
TEST(Document, HeldChannelsAndPathsStartAsRead) {
    const std::string rli = "\xE2\x81\xA7";
    const std::string pdi = "\xE2\x81\xA9";
    const DocumentChannel alpha(3, "Alpha " + rli + "1" + pdi, DocumentChannelKind::alpha,
                                PixelBuffer(2, 2, PixelFormat::gray8()));
    EXPECT_EQ(alpha.id(), 3u);
    // The pair of markers is removed from the middle of the name as well, not just from its ends.
    EXPECT_EQ(alpha.name(), "Alpha 1");
    EXPECT_EQ(alpha.display_info().color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(alpha.display_info().opacity, 0.5f);
    EXPECT_EQ(alpha.display_info().indicates, 0);
    EXPECT_FALSE(alpha.photoshop_identifier().has_value());
    EXPECT_TRUE(alpha.raw_photoshop_display_info().empty());

    const DocumentChannel spot(4, "Spot", DocumentChannelKind::spot,
                               PixelBuffer(2, 2, with_bit_depth(PixelFormat::gray8(), BitDepth::u16)));
    EXPECT_EQ(spot.display_info().indicates, 2);
    // The channel made later has the higher revision, and a copy keeps the number of its source. A
    // path differs here and starts at 0.
    EXPECT_GT(spot.content_revision(), alpha.content_revision());
    EXPECT_EQ(DocumentChannel(spot).content_revision(), spot.content_revision());

    // This call breaks two rules, the reserved id and the pixel format. The message shows that the
    // id is checked first; the next call uses a valid id to reach the format check.
    expect_throw_message<std::invalid_argument>(
        [] { DocumentChannel(0, "a", DocumentChannelKind::alpha, PixelBuffer(1, 1, PixelFormat::rgb8())); },
        "Document channel id 0 is reserved");
    expect_throw_message<std::invalid_argument>(
        [] { DocumentChannel(1, "a", DocumentChannelKind::alpha, PixelBuffer(1, 1, PixelFormat::rgb8())); },
        "Document channels must use 8-bit grayscale pixels");

    const DocumentPath path(5, rli + "Path" + pdi, DocumentPathKind::work, VectorPath{});
    EXPECT_EQ(path.id(), 5u);
    EXPECT_EQ(path.name(), "Path");
    EXPECT_EQ(path.kind(), DocumentPathKind::work);
    EXPECT_TRUE(path.path().empty());
    EXPECT_FALSE(path.is_clipping_path());
    EXPECT_FALSE(path.resource_id().has_value());
    EXPECT_EQ(path.raw_payload(), nullptr);
    EXPECT_FALSE(path.dirty());
    EXPECT_EQ(path.content_revision(), 0u);
}

// Copying a document must stay cheap: pixels, embedded file bytes and the native color space are
// shared with the source, and only a write separates the pixels.
TEST(Document, CopiesShareHeavyRecords) {
    Document document(3, 2, PixelFormat::rgb8());
    document.add_pixel_layer("pixels", PixelBuffer(3, 2, PixelFormat::rgb8()));
    document.metadata().smart_object_store.add_embedded(
        "u", "file.png", "png ", std::make_shared<const std::vector<std::uint8_t>>(3));
    document.metadata().native_color_space = std::make_shared<const PsdNativeColorSpace>();
    DocumentIndexedPalette palette;
    palette.colors = {RgbColor{1, 2, 3}};
    document.indexed_palette() = palette;

    Document copy = document;
    // Read through const views on both sides, because mutable access could give a buffer its own
    // storage and the two addresses would then differ.
    EXPECT_EQ(std::as_const(copy).layers()[0].pixels().data().data(),
              std::as_const(document).layers()[0].pixels().data().data());
    EXPECT_EQ(copy.metadata().smart_object_store.find("u")->bytes,
              document.metadata().smart_object_store.find("u")->bytes);
    EXPECT_EQ(copy.metadata().native_color_space, document.metadata().native_color_space);
    ASSERT_TRUE(copy.indexed_palette().has_value());
    EXPECT_EQ(copy.indexed_palette()->colors, (std::vector<RgbColor>{{1, 2, 3}}));

    // The first write to the copy's pixels has to separate them from the source, whose first byte
    // still reads 0 below.
    copy.layers()[0].pixels().clear(9);
    EXPECT_EQ(document.layers()[0].pixels().const_bytes()[0], 0);
    // Each document has its own id counter. Both hold one layer with id 1, so both return 2; a
    // shared counter would give two different numbers.
    EXPECT_EQ(copy.allocate_layer_id(), document.allocate_layer_id());
}

}  // namespace
}  // namespace velmor
