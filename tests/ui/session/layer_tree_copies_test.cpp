// Copies of layer trees: PSD ids, placed-instance ids and their cache
// records, placement at anchors inside groups and artboards, offsets.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/layer_tree_copies.h"

namespace velmor::ui {
namespace {

// Without a psd_id the layer carries none at all, which differs from carrying 0: copies of such a
// layer must also come out without one.
Layer pixel(std::uint64_t id, std::optional<std::uint32_t> psd_id = std::nullopt) {
    Layer layer(id, "p" + std::to_string(id), PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 4, 4});
    if (psd_id) {
        set_photoshop_layer_id(layer, *psd_id);
    }
    return layer;
}

// Takes the children by value and moves them in, so their order in the vector becomes their order
// in the group. A group gets no PSD id here.
Layer group(std::uint64_t id, std::vector<Layer> children) {
    Layer layer(id, "g" + std::to_string(id), LayerKind::group);
    for (Layer& child : children) {
        layer.add_child(std::move(child));
    }
    return layer;
}

// An artboard is a group with an artboard rectangle set. That rectangle is the sole difference
// from group(), and it is what the placement tests below rely on.
Layer artboard(std::uint64_t id, std::vector<Layer> children) {
    Layer layer = group(id, std::move(children));
    layer.set_artboard(LayerArtboard{Rect{0, 0, 8, 8}});
    return layer;
}

// The offset and length describe a part of the shared bytes: 4 + 12 reaches exactly the end of the
// 16. The bytes are held through a shared pointer to const data, so copies of the record share
// them.
SmartFilterEffectsRecord cache_record(const std::string& key) {
    SmartFilterEffectsRecord record;
    record.tag = "FEid";
    record.block_version = 3;
    record.key = key;
    record.stored_key = key;
    record.bytes = std::make_shared<const std::vector<std::uint8_t>>(16, std::uint8_t{7});
    record.offset = 4;
    record.length = 12;
    return record;
}

// The placed id ties the layer to its cache record: tests give a record the same string as its
// key. The layer also has a PSD id of 40, so that a copy can be seen to get another one.
Layer filtered_smart_object(std::uint64_t id, const std::string& placed) {
    Layer layer = pixel(id, 40);
    layer.metadata()["velmor.smart_object"] = "6c1b6c4e-0000-4000-8000-000000000001";
    layer.metadata()["velmor.smart_object.placed"] = placed;
    layer.set_smart_filter_stack(SmartFilterStack{});
    return layer;
}

// Lists one level and does not descend, so a layer placed in a group doesn't show up in the list
// of the top level.
std::vector<std::uint64_t> ids_of(const std::vector<Layer>& layers) {
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : layers) {
        ids.push_back(layer.id());
    }
    return ids;
}

TEST(PhotoshopLayerIdAllocator, ContinuesAfterTheLargestAndNeverGivesZero) {
    struct Case {
        std::vector<std::uint32_t> used;
        std::vector<std::uint32_t> expected;
    };
    // Allocation continues after the largest used id and wraps past the 32-bit maximum. With 1 and
    // 4294967295 used, the search wraps, passes over 0 and the used 1, and gives 2, then 3. With
    // 4294967294 used, the maximum itself is given first and 1 follows.
    const Case cases[] = {
        {{1, 2, 7}, {8, 9}},
        {{1, 4294967295u}, {2, 3}},
        {{}, {1, 2}},
        {{4294967294u}, {4294967295u, 1}},
    };
    for (const Case& each : cases) {
        std::vector<Layer> layers;
        std::uint64_t id = 1;
        for (const std::uint32_t psd : each.used) {
            // The PSD id sits on a child, so from_layers has to descend into groups to find it.
            // Adding 100 keeps the group's document id apart from those of the children.
            layers.push_back(group(id + 100, {pixel(id, psd)}));
            ++id;
        }
        PhotoshopLayerIdAllocator allocator = PhotoshopLayerIdAllocator::from_layers(layers);
        std::vector<std::uint32_t> given;
        for (std::size_t n = 0; n < each.expected.size(); ++n) {
            // No case expects 0, so an allocation that returns nothing shows up as a mismatch.
            given.push_back(allocator.allocate().value_or(0));
        }
        EXPECT_EQ(given, each.expected);
    }
    PhotoshopLayerIdAllocator full;
    // Sets the allocator's state by hand: the search starts at 0, which is no valid id, and then
    // meets three used ones before it reaches a free one.
    full.used_ids = {1, 2, 3};
    full.next_id = 0;
    // Still free ids above: the search goes on past the used ones.
    EXPECT_EQ(full.allocate(), std::optional<std::uint32_t>(4));
}

TEST(LayerTreeCopies, AGroupGetsFreshDocumentAndPsdIdsInOrder) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel(1, 1));
    document.add_layer(pixel(2, 2));
    // The child ids cover three cases: 7 is the largest in the document, 12 has none, and 2 is
    // also used by a top-level layer. The copies get 8, none and 9 in child order, so a missing id
    // uses up no number.
    document.add_layer(group(10, {pixel(11, 7), pixel(12), pixel(13, 2)}));
    const Layer& source = *document.find_layer(10);
    std::optional<Layer> copy = clone_layer_tree_with_document_ids(document, Layer(source));
    ASSERT_TRUE(copy.has_value());
    // One group and three children must give four different ids. A set drops duplicates, so its
    // size proves that no two layers of the copy share one.
    std::set<std::uint64_t> ids = {copy->id()};
    for (const Layer& child : copy->children()) {
        ids.insert(child.id());
    }
    EXPECT_EQ(ids.size(), 4u);
    for (const std::uint64_t used : {1u, 2u, 10u, 11u, 12u, 13u}) {
        EXPECT_EQ(ids.count(used), 0u) << used;
    }
    ASSERT_EQ(copy->children().size(), 3u);
    EXPECT_EQ(copy->children()[0].name(), "p11");
    EXPECT_EQ(copy->children()[2].name(), "p13");
    EXPECT_EQ(photoshop_layer_id(copy->children()[0]), std::optional<std::uint32_t>(8));
    EXPECT_FALSE(photoshop_layer_id(copy->children()[1]).has_value());
    EXPECT_EQ(photoshop_layer_id(copy->children()[2]), std::optional<std::uint32_t>(9));
}

TEST(LayerTreeCopies, ASmartObjectGetsANewPlacedIdWithItsOwnRecord) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(filtered_smart_object(1, "placed-a"));
    SmartFilterEffectsBlock block;
    block.records.push_back(cache_record("placed-a"));
    document.metadata().smart_filter_effects_store.add_block(block);
    // This is a reference to the document's own store, so records that cloning adds below can be
    // seen through it.
    SmartFilterEffectsStore& store = document.metadata().smart_filter_effects_store;
    ASSERT_TRUE(smart_filter_records_available_for_clone(*document.find_layer(1), store));

    // A separate copy of the layer serves as the source for all the clones below, so each of them
    // starts from the placed id "placed-a".
    const Layer source = *document.find_layer(1);
    std::optional<Layer> copy = clone_layer_tree_with_document_ids(document, source);
    ASSERT_TRUE(copy.has_value());
    const std::string placed = smart_object_placed_uuid(*copy);
    EXPECT_FALSE(placed.empty());
    EXPECT_NE(placed, "placed-a");
    // The copy's new placed id must have a record of its own, and the record of the original must
    // remain. find_unique tells both, since it looks a record up by its key.
    EXPECT_NE(store.find_unique(placed), nullptr);
    EXPECT_NE(store.find_unique("placed-a"), nullptr);
    EXPECT_NE(photoshop_layer_id(*copy), std::optional<std::uint32_t>(40));

    // Records travelling from another document: exactly one must match.
    const std::vector<SmartFilterEffectsRecord> twice = {cache_record("placed-a"), cache_record("placed-a")};
    EXPECT_FALSE(smart_filter_records_available_for_clone(source, store, &twice));
    EXPECT_FALSE(clone_layer_tree_with_document_ids(document, source, &twice).has_value());
    // When a list of travelling records is passed, it alone decides. The store does hold a record
    // for "placed-a", yet an empty list makes the clone fail instead of falling back to the store.
    const std::vector<SmartFilterEffectsRecord> none;
    EXPECT_FALSE(clone_layer_tree_with_document_ids(document, source, &none).has_value());
    const std::vector<SmartFilterEffectsRecord> once = {cache_record("placed-a")};
    std::optional<Layer> adopted = clone_layer_tree_with_document_ids(document, source, &once);
    ASSERT_TRUE(adopted.has_value());
    // The one matching record was taken into this document's store under the new placed id of the
    // copy, not under the key it travelled with.
    EXPECT_NE(store.find_unique(smart_object_placed_uuid(*adopted)), nullptr);

    // A missing record in the store fails, also nested in a group.
    Document bare(8, 8, PixelFormat::rgba8());
    // The smart object is one level down, so both the check and the clone must look inside the
    // group. One child without its record makes the clone of the whole tree fail.
    const Layer nested = group(5, {filtered_smart_object(6, "placed-b")});
    EXPECT_FALSE(smart_filter_records_available_for_clone(nested, bare.metadata().smart_filter_effects_store));
    EXPECT_FALSE(clone_layer_tree_with_document_ids(bare, nested).has_value());
}

TEST(LayerTreeCopies, PlacementNextToAnchors) {
    // Each case inserts into the document, so each gets a new one. Later positions in a list are
    // higher in the stack: "after" an anchor means the next index, "below" means the anchor's own
    // index.
    const auto make = [] {
        Document document(8, 8, PixelFormat::rgba8());
        document.add_layer(pixel(1));
        document.add_layer(group(10, {pixel(11), pixel(12)}));
        document.add_layer(artboard(20, {pixel(21)}));
        document.add_layer(artboard(30, {pixel(31)}));
        return document;
    };
    // With a holder of 0 the new layer is expected at the top level and held is not looked at.
    // Otherwise held lists the holder's children after the insertion.
    struct Case {
        const char* name;
        bool new_artboard;
        std::optional<std::uint64_t> anchor;
        bool below;
        std::vector<std::uint64_t> top;
        std::uint64_t holder;  // 0: top level
        std::vector<std::uint64_t> held;
    };
    // The anchor's kind decides the place. A pixel layer after artboard 20 goes inside it at the
    // end, giving {21, 99}, but below artboard 20 it goes beside it. A new artboard is not nested:
    // with anchor 21 it climbs to artboard 20 and lands after that. Without a usable anchor,
    // "after" appends to the end and "below" puts the layer at the front.
    const Case cases[] = {
        {"inside a group", false, 11, false, {1, 10, 20, 30}, 10, {11, 99, 12}},
        {"at the top of an artboard", false, 20, false, {1, 10, 20, 30}, 20, {21, 99}},
        {"an artboard beside the anchor's artboard", true, 21, false, {1, 10, 20, 99, 30}, 0, {}},
        {"no anchor", false, std::nullopt, false, {1, 10, 20, 30, 99}, 0, {}},
        {"an unknown anchor", false, 500, false, {1, 10, 20, 30, 99}, 0, {}},
        {"below inside a group", false, 12, true, {1, 10, 20, 30}, 10, {11, 99, 12}},
        {"below without an anchor", false, std::nullopt, true, {99, 1, 10, 20, 30}, 0, {}},
        {"below an artboard stays at the top", false, 20, true, {1, 10, 99, 20, 30}, 0, {}},
        {"an artboard below the anchor's artboard", true, 31, true, {1, 10, 20, 99, 30}, 0, {}},
    };
    for (const Case& each : cases) {
        Document document = make();
        Layer added = each.new_artboard ? artboard(99, {}) : pixel(99);
        if (each.below) {
            insert_layer_below_anchor(document, std::move(added), each.anchor);
        } else {
            insert_layer_after_anchor(document, std::move(added), each.anchor);
        }
        // The top level is compared for nested placements too, which shows that the layer was not
        // added there as well.
        EXPECT_EQ(ids_of(document.layers()), each.top) << each.name;
        if (each.holder != 0) {
            EXPECT_EQ(ids_of(document.find_layer(each.holder)->children()), each.held) << each.name;
        }
    }
}

TEST(LayerTreeCopies, AnOffsetMovesLinkedAndUnlinkedMasksAlike) {
    for (const bool linked : {true, false}) {
        Layer layer = pixel(1);
        LayerMask mask;
        mask.bounds = {1, 1, 2, 2};
        mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
        layer.mask() = mask;
        set_layer_mask_linked(layer, linked);
        LayerVectorMask vector_mask;
        vector_mask.path.subpaths.push_back(
            PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{4, 4, 4, 4, 4, 4}}});
        // The two masks state the link in opposite senses, so the value is inverted: in one pass
        // both are linked, in the other neither is.
        vector_mask.unlinked = !linked;
        layer.set_vector_mask(vector_mask);
        // A layer with empty bounds has no position to move. Its bounds must still be empty
        // afterwards and not turn into a rectangle at the offset.
        Layer empty = pixel(2);
        empty.set_bounds({});
        Layer tree = group(10, {std::move(layer), std::move(empty)});

        offset_copied_layer_tree(tree, 10, -5, 8, 8);
        const Layer& moved = tree.children()[0];
        // The offset is (10, -5). The layer goes from (0, 0) to (10, -5), the mask from (1, 1) to
        // (11, -4), and the second path anchor from (4, 4) to (14, -1). Sizes stay the same.
        EXPECT_EQ(moved.bounds(), (Rect{10, -5, 4, 4})) << linked;
        ASSERT_TRUE(moved.mask().has_value());
        EXPECT_EQ(moved.mask()->bounds, (Rect{11, -4, 2, 2})) << linked;
        ASSERT_NE(moved.vector_mask(), nullptr);
        const PathAnchor& second = moved.vector_mask()->path.subpaths[0].anchors[1];
        EXPECT_DOUBLE_EQ(second.x, 14.0) << linked;
        EXPECT_DOUBLE_EQ(second.y, -1.0) << linked;
        EXPECT_TRUE(tree.children()[1].bounds().empty());
    }
}

TEST(DuplicateNames, StemsDropOnlyATrailingCopySuffix) {
    struct Case {
        const char* name;
        const char* stem;
    };
    // A suffix is " copy" in either case, optionally followed by a space and digits, and it must
    // end the name. "copy 2a" and a trailing space therefore stay. Text must also remain in front:
    // " copy" would leave an empty stem, so the name is kept whole.
    const Case cases[] = {
        {"Layer 1 copy", "Layer 1"},  {"Layer 1 COPY", "Layer 1"},       {"Layer 1 copy 12", "Layer 1"},
        {"Layer 1 copy 2a", "Layer 1 copy 2a"}, {"copy 3", "copy 3"}, {"Layer copy ", "Layer copy "},
        {"a copy", "a"},              {" copy", " copy"},               {" copy 2", " copy 2"},
        {"Layer 1 Copy 3", "Layer 1"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(duplicate_name_stem(each.name), each.stem) << each.name;
    }
    EXPECT_EQ(next_duplicate_name("Layer 1", {"Layer 1 copy"}), "Layer 1 copy 2");
    EXPECT_EQ(next_duplicate_name("Layer 1 copy", {"Layer 1 copy"}), "Layer 1 copy 2");
    // Numbering starts again from the stem and takes the first free name. The 5 in the given name
    // doesn't count, and with no names taken the plain "copy" is free.
    EXPECT_EQ(next_duplicate_name("Layer 1 copy 5", {}), "Layer 1 copy");
    EXPECT_EQ(next_duplicate_name("Layer 1", {"layer 1 copy"}), "Layer 1 copy") << "case-sensitive set";
}

}  // namespace
}  // namespace velmor::ui
