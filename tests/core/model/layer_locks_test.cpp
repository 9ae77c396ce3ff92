/*
 * Checks the lock bits of layers, how groups pass them down, how the bottom layer is recognized as
 * a background, and the flags kept as metadata strings. The bits are 1 for transparent pixels, 2
 * for image pixels, 4 for position and 8 against automatic nesting; only the first three make up a
 * full lock. A lock query walks down the tree and joins the bits of the groups it passes with
 * those of the layer. Recognition of a background depends on the canvas size, so those tests share
 * one size.
 */
#include "core/model/layer_locks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/vector/vector_content.h"

namespace velmor {
namespace {

Layer pixel_layer(std::uint64_t id, std::uint32_t locks = 0) {
    Layer layer(id, "Layer " + std::to_string(id), PixelBuffer(2, 2, PixelFormat::rgba8()));
    layer.set_lock_flags(locks);
    return layer;
}

Layer group_of(std::uint64_t id, std::uint32_t locks, std::vector<Layer> children) {
    Layer group(id, "Group " + std::to_string(id), LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    group.set_lock_flags(locks);
    return group;
}

constexpr int kWidth = 40;
constexpr int kHeight = 30;

Layer background(std::uint64_t id = 1) {
    Layer layer(id, "Background", PixelBuffer(kWidth, kHeight, PixelFormat::rgb8()));
    // The two locks make the value 6. The buffer has no alpha channel and covers the canvas
    // exactly, which recognition also requires.
    layer.set_lock_flags(kLayerLockPosition | kLayerLockImagePixels);
    return layer;
}

TEST(LayerLocksTest, SingleBitGettersAndSetters) {
    struct Case {
        const char* name;
        unsigned bit;
        // Since C++17 noexcept belongs to the function type, so a getter that loses it no longer
        // fits this table and the test stops compiling.
        bool (*get)(const Layer&) noexcept;
        void (*set)(Layer&, bool);
    };
    const std::vector<Case> cases{
        {"transparent", 1, layer_locks_transparent_pixels, set_layer_locks_transparent_pixels},
        {"image", 2, layer_locks_image_pixels, set_layer_locks_image_pixels},
        {"position", 4, layer_locks_position, set_layer_locks_position},
        {"auto nesting", 8, layer_prevents_auto_nesting, set_layer_prevents_auto_nesting},
    };
    for (const Case& c : cases) {
        // Starts with all bits set except the tested one, so a setter that disturbs a neighbour
        // shows up in the flag word. For position that is 15 without 4, which is 11.
        Layer layer = pixel_layer(1, 15 & ~c.bit);
        EXPECT_FALSE(c.get(layer)) << c.name;
        c.set(layer, true);
        EXPECT_TRUE(c.get(layer)) << c.name;
        EXPECT_EQ(layer_lock_flags(layer), 15u) << c.name;
        c.set(layer, false);
        EXPECT_EQ(layer_lock_flags(layer), 15u & ~c.bit) << c.name;
    }
}

TEST(LayerLocksTest, FlagWordsAndLockAll) {
    Layer layer = pixel_layer(1);
    // Only the low four bits are kept: 0x35 is 110101 in binary, which leaves 0101, or 5.
    set_layer_lock_flags(layer, 0x35);
    EXPECT_EQ(layer_lock_flags(layer), 5u);
    // The argument is a mask and may hold several bits. Setting 3 turns 5 into 7, and clearing 6
    // below leaves 1.
    set_layer_lock_flag(layer, 3, true);
    EXPECT_EQ(layer_lock_flags(layer), 7u);
    EXPECT_TRUE(layer_locks_all(layer));
    EXPECT_TRUE(layer_is_locked(layer));
    set_layer_lock_flag(layer, 6, false);
    EXPECT_EQ(layer_lock_flags(layer), 1u);
    EXPECT_FALSE(layer_is_locked(layer));

    struct Case {
        unsigned flags;
        bool on;
        unsigned expected;
    };
    // Locking or unlocking everything touches only the three lock bits. The nesting bit 8 survives
    // in both directions: 15 unlocks to 8, and 8 locks to 15.
    for (const Case& c : std::vector<Case>{{15, false, 8}, {8, true, 15}, {5, true, 7}, {7, false, 0}}) {
        Layer a = pixel_layer(1, c.flags);
        set_layer_locks_all(a, c.on);
        EXPECT_EQ(layer_lock_flags(a), c.expected) << c.flags << " " << c.on;
        Layer b = pixel_layer(1, c.flags);
        set_layer_locked(b, c.on);
        EXPECT_EQ(layer_lock_flags(b), c.expected) << c.flags << " " << c.on;
    }
    // The value 11 has the nesting bit but no position lock, so a high number alone is not a full
    // lock.
    EXPECT_FALSE(layer_locks_all(pixel_layer(1, 8 | 3)));
}

TEST(LayerLocksTest, SettersMoveRevisions) {
    Layer layer = pixel_layer(1);
    // The revision is read before the change, as the test only needs it to differ and not to take
    // a certain value.
    const std::uint64_t content = layer.content_revision();
    set_layer_locks_position(layer, true);
    EXPECT_NE(layer.content_revision(), content);
}

// Stack: 1 (pixel), group 2 locked 7 { 3, group 4 with bit 8 { 5 } }, 6 locked 4.
std::vector<Layer> lock_tree() {
    std::vector<Layer> tree;
    tree.push_back(pixel_layer(1));
    tree.push_back(group_of(2, 7, {pixel_layer(3), group_of(4, 8, {pixel_layer(5, 1)})}));
    tree.push_back(pixel_layer(6, 4));
    return tree;
}

TEST(LayerLocksTest, EffectiveLocksThroughGroups) {
    const std::vector<Layer> tree = lock_tree();
    struct Case {
        std::uint64_t id;
        unsigned effective;
        unsigned ancestors;
        bool locked;
        bool has_locked_ancestor;
    };
    // Layer 5 has 1 of its own and inherits 7 and 8, but the queries report 7 because they drop
    // the nesting bit. Layer 6 has only the position lock, which is not enough to count as locked.
    // Group 2 is locked by itself and has no locked ancestor. An unknown id reads as unlocked.
    const std::vector<Case> cases{
        {1, 0, 0, false, false}, {2, 7, 0, true, false}, {3, 7, 7, true, true},
        {4, 7, 7, true, true},   {5, 7, 7, true, true},  {6, 4, 0, false, false},
        {99, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layer_effective_lock_flags(tree, c.id), c.effective) << c.id;
        EXPECT_EQ(layer_ancestor_lock_flags(tree, c.id), c.ancestors) << c.id;
        EXPECT_EQ(layer_is_effectively_locked(tree, c.id), c.locked) << c.id;
        EXPECT_EQ(layer_has_locked_ancestor(tree, c.id), c.has_locked_ancestor) << c.id;
        EXPECT_EQ(layer_effectively_locks_transparent_pixels(tree, c.id), (c.effective & 1) != 0) << c.id;
        EXPECT_EQ(layer_effectively_locks_image_pixels(tree, c.id), (c.effective & 2) != 0) << c.id;
        EXPECT_EQ(layer_effectively_locks_position(tree, c.id), (c.effective & 4) != 0) << c.id;
    }
    // A layer inside a locked group has no bits of its own.
    EXPECT_EQ(layer_lock_flags(tree[1].children()[0]), 0u);
}

TEST(LayerLocksTest, FindEffectiveLockCarriesTheNestingBitButQueriesHideIt) {
    const std::vector<Layer> tree{group_of(1, 8, {pixel_layer(2)})};
    // The raw search result keeps bit 8 from the group, while the queries below mask it out and
    // see no lock.
    const EffectiveLock lock = find_effective_lock(tree, 2);
    EXPECT_TRUE(lock.found);
    EXPECT_EQ(lock.flags, 8u);
    EXPECT_EQ(lock.ancestor_flags, 8u);
    EXPECT_EQ(layer_effective_lock_flags(tree, 2), 0u);
    EXPECT_FALSE(layer_has_locked_ancestor(tree, 2));

    // An id that is not in the tree gives zero flags, even though 5 is passed as the third
    // argument.
    const EffectiveLock missing = find_effective_lock(tree, 7, 5);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.flags, 0u);
    EXPECT_EQ(missing.ancestor_flags, 0u);
}

TEST(LayerLocksTest, OnlyGroupsAreDescendedAndTheFirstMatchWins) {
    // A non-group layer with children (made so by hand) hides them.
    Layer odd = group_of(1, 7, {pixel_layer(2)});
    // Setting pixels turns the group into a pixel layer. The assertion below confirms this, since
    // the check after it would mean nothing for a real group.
    odd.set_pixels(PixelBuffer(1, 1, PixelFormat::rgb8()));
    ASSERT_EQ(odd.kind(), LayerKind::pixel);
    EXPECT_FALSE(find_effective_lock({odd}, 2).found);

    const std::vector<Layer> duplicates{group_of(1, 2, {pixel_layer(5)}), pixel_layer(5, 1)};
    // The first match in tree order is the layer inside the group, which inherits 2. The later one
    // would give 1, and a mix of both would give 3.
    EXPECT_EQ(find_effective_lock(duplicates, 5).flags, 2u);
}

TEST(LayerLocksTest, BackgroundLayerRecognition) {
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        bool is_background;
    };
    // Each change breaks or varies one trait of a valid background. Bit depth does not matter, but
    // an alpha channel does, and the text marker counts by its presence even with an empty value.
    const std::vector<Case> cases{
        {"background", [](Layer&) {}, true},
        {"alpha channel", [](Layer& l) { l.set_pixels(PixelBuffer(kWidth, kHeight, PixelFormat::rgba8())); },
         false},
        {"deep pixels", [](Layer& l) { l.set_pixels(PixelBuffer(kWidth, kHeight, PixelFormat::rgb16())); }, true},
        {"text marker", [](Layer& l) { l.metadata()["velmor.text"] = ""; }, false},
        {"smart object", [](Layer& l) { l.metadata()["velmor.smart_object"] = "x"; }, false},
        {"vector shape",
         [](Layer& l) {
             l.metadata()["velmor.vector.shape"] = "1";
             l.set_vector_shape(VectorShapeContent{});
         },
         false},
        {"shifted bounds", [](Layer& l) { l.set_bounds({1, 0, kWidth, kHeight}); }, false},
        {"smaller bounds", [](Layer& l) { l.set_bounds({0, 0, kWidth, kHeight - 1}); }, false},
        {"no position lock", [](Layer& l) { set_layer_locks_position(l, false); }, false},
        {"adjustment kind",
         [](Layer& l) {
             // The replacement gets the position lock and the full canvas bounds, so it is not
             // turned down for lacking either of those.
             Layer adjustment(l.id(), "a", LayerKind::adjustment);
             adjustment.set_lock_flags(4);
             adjustment.set_bounds({0, 0, kWidth, kHeight});
             l = adjustment;
         },
         false},
    };
    for (const Case& c : cases) {
        std::vector<Layer> stack{background(1), pixel_layer(2)};
        c.change(stack[0]);
        const Layer* found = background_layer(stack, kWidth, kHeight);
        EXPECT_EQ(found != nullptr, c.is_background) << c.name;
        if (found != nullptr) {
            // The result points into the given stack and is not a copy, so it is valid only as
            // long as the stack lives and is not rearranged.
            EXPECT_EQ(found, &stack[0]) << c.name;
        }
    }
    EXPECT_EQ(background_layer({}, kWidth, kHeight), nullptr);
    // Only the bottom layer is examined.
    EXPECT_EQ(background_layer({pixel_layer(2), background(1)}, kWidth, kHeight), nullptr);
}

TEST(LayerLocksTest, ReleasingTheBackground) {
    Layer layer = background();
    // All four bits are set to show which ones go: 15 becomes 2, so only the image pixel lock
    // stays. An empty name keeps the current one.
    layer.set_lock_flags(15);
    release_background(layer, "");
    EXPECT_EQ(layer_lock_flags(layer), 2u);
    EXPECT_EQ(layer.name(), "Background");

    Layer named = background();
    release_background(named, "Layer 0");
    EXPECT_EQ(named.name(), "Layer 0");
    EXPECT_EQ(layer_lock_flags(named), 2u);

    // The value 13 is made of 8, 4 and 1, exactly the bits that are cleared, so nothing remains.
    Layer cleared = pixel_layer(1, 13);
    clear_background_locks(cleared);
    EXPECT_EQ(layer_lock_flags(cleared), 0u);
}

TEST(LayerLocksTest, CopiesOfTheBackgroundLoseItsLocks) {
    const std::vector<Layer> stack{background(1), pixel_layer(2, 5)};
    Layer copy_of_background = stack[0];
    // The id names the source layer, which is looked up as the background of the stack. Since it
    // is one, the copy drops its position lock and 6 becomes 2.
    clear_background_locks_if_copy_of_background(copy_of_background, 1, stack, kWidth, kHeight);
    EXPECT_EQ(layer_lock_flags(copy_of_background), 2u);

    Layer copy_of_other = stack[1];
    clear_background_locks_if_copy_of_background(copy_of_other, 2, stack, kWidth, kHeight);
    EXPECT_EQ(layer_lock_flags(copy_of_other), 5u);

    Layer no_background = stack[0];
    // With a canvas one pixel wider, the bottom layer no longer covers it and is not a background,
    // so the copy keeps all its locks.
    clear_background_locks_if_copy_of_background(no_background, 1, stack, kWidth + 1, kHeight);
    EXPECT_EQ(layer_lock_flags(no_background), 6u);
}

TEST(LayerLocksTest, LayerStackKeepsBackground) {
    const std::vector<Layer> with_background{background(1), pixel_layer(2)};
    const std::vector<Layer> without_background{pixel_layer(1), pixel_layer(2)};
    // Keeps id 1 but loses the position lock, so it is no longer recognized as a background.
    Layer released = background(1);
    release_background(released, "");
    struct Case {
        const char* name;
        // Refers to the stacks declared above, which must outlive the table; the stack after the
        // change is held by value.
        const std::vector<Layer>& before;
        std::vector<Layer> after;
        bool keeps;
    };
    // Without a background at the start there is nothing to lose, so even an empty result passes.
    // Otherwise the former background must still be at the bottom. It need not qualify as one any
    // longer, so releasing it is allowed while moving or deleting it is not.
    const std::vector<Case> cases{
        {"no background before", without_background, {}, true},
        {"emptied", with_background, {}, false},
        {"still first", with_background, {background(1), pixel_layer(2)}, true},
        {"moved up", with_background, {pixel_layer(2), background(1)}, false},
        {"first but no longer a background", with_background, {released}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layer_stack_keeps_background(c.before, c.after, kWidth, kHeight), c.keeps) << c.name;
    }
}

TEST(LayerLocksTest, MetadataFlagsReadExactValues) {
    struct Case {
        const char* key;
        std::optional<std::string> value;  // none: key absent
        bool (*read)(const Layer&);
        bool expected;
    };
    // A flag that is on by default turns off only for exactly "false", and one that is off by
    // default turns on only for exactly "true". Other spellings, such as "False" or "TRUE", leave
    // the default in place. The text marker ignores its value and needs only the key.
    const std::vector<Case> cases{
        {"velmor.mask_linked", std::nullopt, layer_mask_linked, true},
        {"velmor.mask_linked", "false", layer_mask_linked, false},
        {"velmor.mask_linked", "False", layer_mask_linked, true},
        {"velmor.mask_linked", "0", layer_mask_linked, true},
        {"velmor.document_alpha", std::nullopt, layer_mask_is_document_alpha, false},
        {"velmor.document_alpha", "true", layer_mask_is_document_alpha, true},
        {"velmor.document_alpha", "TRUE", layer_mask_is_document_alpha, false},
        {"velmor.layer_group_expanded", std::nullopt, layer_group_expanded, true},
        {"velmor.layer_group_expanded", "false", layer_group_expanded, false},
        {"velmor.layer_group_expanded", "", layer_group_expanded, true},
        {"velmor.text", std::nullopt, layer_is_text, false},
        {"velmor.text", "", layer_is_text, true},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1);
        // Writes the key only when a value is given, so that an absent key and an empty string
        // stay separate cases.
        if (c.value) {
            layer.metadata()[c.key] = *c.value;
        }
        EXPECT_EQ(c.read(layer), c.expected) << c.key << " = " << c.value.value_or("(absent)");
    }
}

TEST(LayerLocksTest, MetadataFlagSettersWriteOrErase) {
    Layer layer = pixel_layer(1);
    // Reads through the const accessor, so that looking at the metadata does not count as a
    // change. The reference follows the same map through all the setter calls below.
    const auto& metadata = std::as_const(layer).metadata();

    set_layer_mask_linked(layer, false);
    EXPECT_EQ(metadata.at("velmor.mask_linked"), "false");
    EXPECT_FALSE(layer_mask_linked(layer));
    // Going back to the default erases the key instead of writing "true". The document alpha flag
    // works the other way round, as its default is off.
    set_layer_mask_linked(layer, true);
    EXPECT_EQ(metadata.count("velmor.mask_linked"), 0u);

    set_layer_mask_is_document_alpha(layer, true);
    EXPECT_EQ(metadata.at("velmor.document_alpha"), "true");
    set_layer_mask_is_document_alpha(layer, false);
    EXPECT_EQ(metadata.count("velmor.document_alpha"), 0u);

    set_layer_group_expanded(layer, true);
    EXPECT_EQ(metadata.at("velmor.layer_group_expanded"), "true");
    // This flag is written out in both states and not erased, although an absent key also reads as
    // expanded.
    set_layer_group_expanded(layer, false);
    EXPECT_EQ(metadata.at("velmor.layer_group_expanded"), "false");

    const std::uint64_t content = layer.content_revision();
    // The group is already collapsed, yet writing the same value again still moves the revision;
    // the setter does not compare first.
    set_layer_group_expanded(layer, false);
    EXPECT_NE(layer.content_revision(), content);
}

TEST(LayerLocksTest, FxExpandedAndTextGroupMarkers) {
    Layer layer = pixel_layer(1);
    EXPECT_EQ(layer_fx_expanded(layer), std::nullopt);
    layer.metadata()["velmor.layer_fx_expanded"] = "yes";
    // Three states are possible: absent gives no answer, "true" gives true, and any other text
    // gives false. The group flag differs here, since it reads unknown text as expanded.
    EXPECT_EQ(layer_fx_expanded(layer), std::optional<bool>(false));
    layer.metadata()["velmor.layer_fx_expanded"] = "true";
    EXPECT_EQ(layer_fx_expanded(layer), std::optional<bool>(true));

    layer.metadata()["velmor.ocr.group"] = "1";
    // The marker alone is not enough, because the layer must also be a group. On a group the key
    // counts even with an empty value.
    EXPECT_FALSE(layer_is_recognized_text_group(layer));
    Layer group(2, "g", LayerKind::group);
    EXPECT_FALSE(layer_is_recognized_text_group(group));
    group.metadata()["velmor.ocr.group"] = "";
    EXPECT_TRUE(layer_is_recognized_text_group(group));
}

}  // namespace
}  // namespace velmor
