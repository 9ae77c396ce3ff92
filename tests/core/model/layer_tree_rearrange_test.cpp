/*
 * Checks the functions that find, take out, drop, reorder, reverse and ungroup layers in a tree of
 * nested sibling lists whose index 0 is the bottom. Most tests build a small tree, make a call,
 * and compare its result and the tree's text form with literals. Table tests that change the tree
 * build a new one for each row, so no row depends on another. Content revisions serve as evidence
 * of writes: a snapshot taken before a call is compared afterwards to see which branches it
 * touched.
 */
#include "core/model/layer_tree_rearrange.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

using Ids = std::vector<std::uint64_t>;
using IdSet = std::set<std::uint64_t>;

Layer layer_of(std::uint64_t id, LayerKind kind = LayerKind::pixel) {
    return Layer(id, "Layer " + std::to_string(id), kind);
}

// The list order becomes the child order, so the first layer listed is the bottom child. The
// vector is taken by value so that its layers can be moved into the group.
Layer group_of(std::uint64_t id, std::vector<Layer> children) {
    Layer group = layer_of(id, LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

// An artboard is a group that also carries an artboard record, so shape() prints it with braces
// like any other group. No test here reads the bounds.
Layer artboard_of(std::uint64_t id, std::vector<Layer> children) {
    Layer board = group_of(id, std::move(children));
    LayerArtboard record;
    record.bounds = Rect{0, 0, 10, 10};
    board.set_artboard(record);
    return board;
}

// 1, group 2 { 3, group 4 { 5, 6 }, 7 }, 8; index 0 is the bottom.
std::vector<Layer> sample_tree() {
    std::vector<Layer> tree;
    tree.push_back(layer_of(1));
    tree.push_back(group_of(2, {layer_of(3), group_of(4, {layer_of(5), layer_of(6)}), layer_of(7)}));
    tree.push_back(layer_of(8));
    return tree;
}

// The tree as text: ids bottom first, a group's children in braces.
std::string shape(const std::vector<Layer>& tree) {
    std::string text;
    for (const Layer& layer : tree) {
        // The separator goes before every layer but the first. Each recursive call starts with an
        // empty text, so no space follows an opening brace.
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(layer.id());
        // The test is on the kind, not on having children: an empty group prints as "4{}" and so
        // stays distinguishable from a plain layer.
        if (layer.kind() == LayerKind::group) {
            text += '{' + shape(layer.children()) + '}';
        }
    }
    return text;
}

// Flattens the tree with each parent before its children. In the sample tree the ids follow that
// same order, so layer n is at index n - 1: group 2 at index 1, layer 8 at index 7.
std::vector<std::uint64_t> content_revisions(const std::vector<Layer>& tree) {
    std::vector<std::uint64_t> revisions;
    for (const Layer& layer : tree) {
        revisions.push_back(layer.content_revision());
        const auto inner = content_revisions(layer.children());
        revisions.insert(revisions.end(), inner.begin(), inner.end());
    }
    return revisions;
}

TEST(LayerTreeRearrange, SignatureListsParentsInTreeOrder) {
    // Each pair is a layer id and its parent's id. The second argument is the parent recorded for
    // top-level layers, as the 77 in the last check shows.
    const LayerTreeSignature signature = layer_tree_signature(sample_tree(), 0);
    const LayerTreeSignature expected{{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 4}, {6, 4}, {7, 2}, {8, 0}};
    EXPECT_EQ(signature, expected);
    EXPECT_EQ(layer_tree_signature({layer_of(9)}, 77), (LayerTreeSignature{{9, 77}}));
}

TEST(LayerTreeRearrange, LocationsAndTakingLayersOut) {
    std::vector<Layer> tree = sample_tree();
    const auto location = find_layer_location(std::as_const(tree), 6);
    ASSERT_TRUE(location);
    // Addresses are compared, so the location must point at the real child list of group 4 and not
    // at a copy.
    EXPECT_EQ(location->siblings, &std::as_const(tree)[1].children()[1].children());
    EXPECT_EQ(location->index, 1u);
    EXPECT_FALSE(find_layer_location(std::as_const(tree), 42));
    EXPECT_FALSE(find_layer_location(tree, 42));

    // Searching read-only moves nothing; the mutable form moves the holding
    // branch only.
    const std::vector<std::uint64_t> before = content_revisions(tree);
    (void)find_layer_location(std::as_const(tree), 5);
    EXPECT_EQ(content_revisions(tree), before);
    const auto mutable_location = find_layer_location(tree, 7);
    ASSERT_TRUE(mutable_location);
    EXPECT_EQ(mutable_location->index, 2u);
    // Layer 7 lies in group 2, which is tree[1], so both other top-level layers must keep their
    // revisions. The last snapshot entry, index 7, belongs to layer 8 at tree[2].
    EXPECT_EQ(tree[0].content_revision(), before[0]);
    EXPECT_EQ(tree[2].content_revision(), before[7]);

    // A new snapshot is needed because the mutable search above may have moved the revisions of
    // group 2's branch.
    const std::vector<std::uint64_t> untouched = content_revisions(tree);
    std::optional<Layer> taken = take_layer_from_tree(tree, 4);
    ASSERT_TRUE(taken);
    EXPECT_EQ(shape({*taken}), "4{5 6}");
    EXPECT_EQ(shape(tree), "1 2{3 7} 8");
    EXPECT_NE(tree[1].content_revision(), untouched[1]);
    EXPECT_EQ(tree[0].content_revision(), untouched[0]);
    EXPECT_EQ(tree[2].content_revision(), untouched[7]);
    // Group 4 left with its children, so a second attempt finds nothing and must not disturb the
    // rest.
    EXPECT_FALSE(take_layer_from_tree(tree, 4));
    EXPECT_EQ(shape(tree), "1 2{3 7} 8");
}

TEST(LayerTreeRearrange, RootsOfADrag) {
    const std::vector<Layer> tree = sample_tree();
    struct Case {
        Ids ids;
        Ids roots;
    };
    // The roots keep the order in which the ids were given, and repeats collapse. Id 0 is merely
    // skipped, since {5, 2, 5, 0} still yields 2, while the absent id 42 empties the whole result.
    const Case cases[] = {
        {{8, 1}, {8, 1}},
        {{5, 2, 5, 0}, {2}},  // the child goes with its group
        {{6, 4}, {4}},
        {{1, 42}, {}},  // an absent id moves nothing
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root_drop_layer_ids(tree, c.ids), c.roots) << ::testing::PrintToString(c.ids);
    }
}

TEST(LayerTreeRearrange, DropsPlaceLayersOrRefuse) {
    struct Case {
        const char* name;
        LayerDropRequest request;
        bool moved;
        // Null stands for the untouched sample tree and goes with the refused drops.
        const char* after;
    };
    // In the first row, taking out 1, 8 and 3 leaves 2{4{5 6} 7}. They then go in below 7 in
    // reverse, as 3 8 1, because index 0 is the bottom and the first listed must end up highest.
    const Case cases[] = {
        {"below a target, first listed highest", {{1, 8, 3}, 7, LayerDropPosition::below}, true,
         "2{4{5 6} 3 8 1 7}"},
        {"above a target", {{5}, 1, LayerDropPosition::above}, true, "1 5 2{3 4{6} 7} 8"},
        {"into a pixel layer acts as above", {{8}, 3, LayerDropPosition::into}, true, "1 2{3 8 4{5 6} 7}"},
        {"into a group goes on top of it", {{1}, 4, LayerDropPosition::into}, true, "2{3 4{5 6 1} 7} 8"},
        {"an unknown position acts as above", {{8}, 1, static_cast<LayerDropPosition>(9)}, true, "1 8 2{3 4{5 6} 7}"},
        {"no target goes to the bottom", {{8, 6}, std::nullopt, LayerDropPosition::above}, true,
         "6 8 1 2{3 4{5} 7}"},
        {"a group onto its own child", {{2}, 5, LayerDropPosition::above}, false, nullptr},
        {"a group onto itself", {{4}, 4, LayerDropPosition::into}, false, nullptr},
        {"an absent target", {{1}, 42, LayerDropPosition::above}, false, nullptr},
        {"an absent dragged layer", {{1, 42}, 8, LayerDropPosition::above}, false, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<Layer> tree = sample_tree();
        EXPECT_EQ(move_layers_for_drop(tree, c.request), c.moved) << c.name;
        // Refusal is all or nothing: dragging {1, 42} onto 8 must leave layer 1 in place even
        // though only 42 is absent.
        EXPECT_EQ(shape(tree), c.after != nullptr ? c.after : "1 2{3 4{5 6} 7} 8") << c.name;
    }
}

TEST(LayerTreeRearrange, ArtboardsStayAtTheTopLevel) {
    const auto make = [] {
        std::vector<Layer> tree;
        tree.push_back(artboard_of(1, {layer_of(2)}));
        tree.push_back(artboard_of(3, {layer_of(4)}));
        tree.push_back(layer_of(5));
        return tree;
    };
    std::vector<Layer> tree = make();
    // Layer 4 is inside artboard 3, so a place above it would nest artboard 1. Dropping into 3
    // itself is refused for the same reason.
    EXPECT_FALSE(move_layers_for_drop(tree, {{1}, 4, LayerDropPosition::above}));
    EXPECT_FALSE(move_layers_for_drop(tree, {{1}, 3, LayerDropPosition::into}));
    EXPECT_EQ(shape(tree), "1{2} 3{4} 5");
    // Layer 5 is at the top level, so this drop is allowed. The next drop works on the tree it
    // leaves.
    EXPECT_TRUE(move_layers_for_drop(tree, {{1}, 5, LayerDropPosition::above}));
    EXPECT_EQ(shape(tree), "3{4} 5 1{2}");
    // Plain layers may go into an artboard.
    EXPECT_TRUE(move_layers_for_drop(tree, {{5}, 1, LayerDropPosition::into}));
    EXPECT_EQ(shape(tree), "3{4} 1{2 5}");
}

// The base is searched downwards from the given index, passing over clipped layers that are not
// groups. The layer at the index need not be clipped itself: layer 2 is not, yet its base is layer
// 1. A text layer stops the search without being a base.
TEST(LayerTreeRearrange, ClipBases) {
    std::vector<Layer> siblings;
    siblings.push_back(layer_of(1));
    siblings.push_back(layer_of(2, LayerKind::text));
    siblings.push_back(layer_of(3));
    siblings.back().set_clipped(true);
    siblings.push_back(layer_of(4));
    siblings.back().set_clipped(true);
    siblings.push_back(group_of(5, {}));
    siblings.back().set_clipped(true);
    siblings.push_back(layer_of(6));
    siblings.back().set_clipped(true);
    EXPECT_EQ(effective_clip_base(siblings, 0), nullptr);
    EXPECT_EQ(effective_clip_base(siblings, 1), &siblings[0]);
    // Below 4 and 3 the nearest layer that is not clipped is the text layer.
    EXPECT_EQ(effective_clip_base(siblings, 4), nullptr);
    // A clipped group still ends the walk as a base.
    EXPECT_EQ(effective_clip_base(siblings, 5), &siblings[4]);
    // There are six siblings, so index 6 is one past the end and gives null, just as 99 does.
    EXPECT_EQ(effective_clip_base(siblings, 6), nullptr);
    EXPECT_EQ(effective_clip_base(siblings, 99), nullptr);
}

TEST(LayerTreeRearrange, ArrangeToEitherEnd) {
    struct Case {
        const char* name;
        IdSet ids;
        bool to_front;
        std::optional<std::uint64_t> keeps_bottom;
        bool changed;
        const char* after;
    };
    // Every listed layer moves within its own sibling list and never changes parent. In the first
    // row 1 goes to the top of the tree, 3 to the top of group 2 and 5 to the top of group 4.
    const Case cases[] = {
        {"to the front in each list", {1, 3, 5}, true, std::nullopt, true, "2{4{6 5} 7 3} 8 1"},
        {"to the back", {8, 7}, false, std::nullopt, true, "8 1 2{7 3 4{5 6}}"},
        {"to the back above the kept bottom", {8}, false, 1, true, "1 8 2{3 4{5 6} 7}"},
        {"a listed group is moved whole", {4, 6}, true, std::nullopt, true, "1 2{3 7 4{5 6}} 8"},
        {"already at the front", {8, 7}, true, std::nullopt, false, "1 2{3 4{5 6} 7} 8"},
    };
    for (const Case& c : cases) {
        std::vector<Layer> tree = sample_tree();
        EXPECT_EQ(arrange_layers_to_end(tree, c.ids, c.to_front, c.keeps_bottom), c.changed) << c.name;
        EXPECT_EQ(shape(tree), c.after) << c.name;
    }
    // A call that changes nothing moves no revision.
    std::vector<Layer> tree = sample_tree();
    const std::vector<std::uint64_t> before = content_revisions(tree);
    // Layer 6 is already the top child of group 4, so there is nothing to reorder.
    EXPECT_FALSE(arrange_layers_to_end(tree, {6}, true, std::nullopt));
    EXPECT_EQ(content_revisions(tree), before);
}

TEST(LayerTreeRearrange, ReverseLayers) {
    struct Case {
        const char* name;
        IdSet ids;
        std::optional<std::uint64_t> left_out;
        bool changed;
        const char* after;
    };
    // Listed layers of one sibling list trade places among the positions they already hold. With
    // {1, 2, 8}, 1 and 8 swap and 2, in the middle, stays. A list with fewer than two listed
    // layers has nothing to swap.
    const Case cases[] = {
        {"listed layers swap from the outside in", {1, 2, 8}, std::nullopt, true, "8 2{3 4{5 6} 7} 1"},
        {"the others stay", {3, 7}, std::nullopt, true, "1 2{7 4{5 6} 3} 8"},
        {"one per list changes nothing", {1, 5}, std::nullopt, false, "1 2{3 4{5 6} 7} 8"},
        {"the left-out layer does not take part", {1, 8, 2}, 2, true, "8 2{3 4{5 6} 7} 1"},
    };
    for (const Case& c : cases) {
        std::vector<Layer> tree = sample_tree();
        EXPECT_EQ(reverse_layers(tree, c.ids, c.left_out), c.changed) << c.name;
        EXPECT_EQ(shape(tree), c.after) << c.name;
    }
}

TEST(LayerTreeRearrange, MoveOutOfFolder) {
    struct Case {
        const char* name;
        IdSet ids;
        bool above;
        bool changed;
        const char* after;
    };
    // A layer leaves its direct parent only and lands next to it, and layers leaving together keep
    // their order: 3 and 7 arrive as 3 7 on either side of group 2. When group 4 is listed along
    // with its child 5, the child travels inside it.
    const Case cases[] = {
        {"above the group", {3, 7}, true, true, "1 2{4{5 6}} 3 7 8"},
        {"below the group", {3, 7}, false, true, "1 3 7 2{4{5 6}} 8"},
        {"two levels deep leaves one level", {5}, true, true, "1 2{3 4{6} 5 7} 8"},
        {"an emptied group stays", {5, 6}, false, true, "1 2{3 5 6 4{} 7} 8"},
        {"a listed group is not entered", {4, 5}, true, true, "1 2{3 7} 4{5 6} 8"},
        {"top-level layers stay", {1, 8}, true, false, "1 2{3 4{5 6} 7} 8"},
    };
    for (const Case& c : cases) {
        std::vector<Layer> tree = sample_tree();
        EXPECT_EQ(move_layers_out_of_folder(tree, c.ids, c.above), c.changed) << c.name;
        EXPECT_EQ(shape(tree), c.after) << c.name;
    }
}

TEST(LayerTreeRearrange, Ungroup) {
    std::vector<Layer> tree = sample_tree();
    // The ids come back topmost first, 6 then 5, while the tree text lists them bottom first at
    // the group's old place.
    EXPECT_EQ(ungroup_layer(tree, 4), (Ids{6, 5}));
    EXPECT_EQ(shape(tree), "1 2{3 5 6 7} 8");
    EXPECT_FALSE(ungroup_layer(tree, 3));
    EXPECT_FALSE(ungroup_layer(tree, 42));
    EXPECT_EQ(shape(tree), "1 2{3 5 6 7} 8");
    tree.push_back(group_of(9, {}));
    // An empty group is dissolved too and gives an empty list. That is a present value, unlike the
    // missing one for a plain or absent layer.
    EXPECT_EQ(ungroup_layer(tree, 9), Ids{});
    EXPECT_EQ(shape(tree), "1 2{3 5 6 7} 8");
}

}  // namespace
}  // namespace velmor
