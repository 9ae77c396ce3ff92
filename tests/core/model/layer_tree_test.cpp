/*
 * Checks read-only questions about a layer tree, such as counts, lookups, ancestors and the
 * default layer, and also the stored open or closed state of groups and effect lists and the layer
 * sampling modes. The trees are nested vectors with the bottom layer first, built by small
 * helpers. Where a call should write nothing, render revisions of the layers are taken before it
 * and compared after it. Output containers are sometimes filled beforehand to show that collecting
 * functions append. Disclosure is tested in both directions: read from metadata into id sets, and
 * written back from such sets.
 */
#include "core/model/layer_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"

namespace velmor {
namespace {

using Ids = std::vector<std::uint64_t>;
using IdSet = std::set<std::uint64_t>;

// The locks are a raw bit mask, handed to the layer unchanged. The defaults give a visible,
// unlocked pixel layer.
Layer layer_of(std::uint64_t id, LayerKind kind = LayerKind::pixel, bool visible = true, std::uint32_t locks = 0) {
    Layer layer(id, "Layer " + std::to_string(id), kind);
    layer.set_visible(visible);
    layer.set_lock_flags(locks);
    return layer;
}

Layer group_of(std::uint64_t id, std::vector<Layer> children, bool visible = true, std::uint32_t locks = 0) {
    Layer group = layer_of(id, LayerKind::group, visible, locks);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

// 1, group 2 { 3, group 4 { 5, 6 }, 7 }, 8 (adjustment); index 0 is the bottom.
std::vector<Layer> sample_tree() {
    std::vector<Layer> tree;
    tree.push_back(layer_of(1));
    tree.push_back(group_of(2, {layer_of(3), group_of(4, {layer_of(5), layer_of(6, LayerKind::adjustment)}),
                                layer_of(7)}));
    tree.push_back(layer_of(8, LayerKind::adjustment));
    return tree;
}

// Lists each parent before its children, so comparing two results covers every layer at every
// depth. The tree is const, which keeps the walk on the read-only accessors.
std::vector<std::uint64_t> render_revisions(const std::vector<Layer>& tree) {
    std::vector<std::uint64_t> revisions;
    for (const Layer& layer : tree) {
        revisions.push_back(layer.render_revision());
        const auto inner = render_revisions(layer.children());
        revisions.insert(revisions.end(), inner.begin(), inner.end());
    }
    return revisions;
}

TEST(LayerTreeTest, CountsAndDescendants) {
    const std::vector<Layer> tree = sample_tree();
    EXPECT_EQ(layer_tree_count(tree), 8u);
    EXPECT_EQ(layer_tree_count({}), 0u);
    // Group 2 holds 3, 4 and 7 directly and 5 and 6 through group 4, which makes five. The group
    // itself is not counted.
    EXPECT_EQ(layer_descendant_count(tree[1]), 5u);
    EXPECT_EQ(layer_descendant_count(tree[0]), 0u);
    // The 99 must survive, which shows that the ids are appended to what the caller already has.
    Ids ids{99};
    collect_layer_descendant_ids(tree[1], ids);
    EXPECT_EQ(ids, (Ids{99, 3, 4, 5, 6, 7}));
    IdSet groups;
    collect_layer_group_ids(tree, groups);
    EXPECT_EQ(groups, (IdSet{2, 4}));
}

TEST(LayerTreeTest, FindLayerInTree) {
    std::vector<Layer> tree = sample_tree();
    const std::vector<std::uint64_t> before = render_revisions(tree);
    // These ids cover a top-level layer, a group, both children of the inner group and the last
    // top-level layer.
    for (const std::uint64_t id : {1, 2, 5, 6, 8}) {
        const Layer* found = find_layer_in_tree(std::as_const(tree), id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->id(), id);
        // Both overloads must point at the same object in the tree, not merely at layers with
        // equal ids.
        EXPECT_EQ(find_layer_in_tree(tree, id), found) << id;
    }
    EXPECT_EQ(find_layer_in_tree(tree, 42), nullptr);
    EXPECT_EQ(find_layer_in_tree(std::vector<Layer>{}, 1), nullptr);
    // The mutable search moves no revision.
    EXPECT_EQ(render_revisions(tree), before);

    // The first match in tree order wins: the parent before its child.
    std::vector<Layer> duplicates{group_of(3, {layer_of(3)})};
    EXPECT_EQ(find_layer_in_tree(duplicates, 3), &duplicates[0]);
}

TEST(LayerTreeTest, ContainsDescendantAndAncestors) {
    const std::vector<Layer> tree = sample_tree();
    EXPECT_TRUE(layer_contains_descendant(tree[1], 5));
    // A layer is not its own descendant.
    EXPECT_FALSE(layer_contains_descendant(tree[1], 2));
    EXPECT_FALSE(layer_contains_descendant(tree[1], 8));

    struct Case {
        std::uint64_t id;
        bool found;
        Ids ancestors;
    };
    // Ancestors are listed from the innermost outwards, so 5 gives 4 and then 2. A top-level layer
    // and an absent one both add no ids; only the returned flag tells them apart.
    const std::vector<Case> cases{{5, true, {4, 2}}, {3, true, {2}}, {1, true, {}}, {2, true, {}}, {42, false, {}}};
    for (const Case& c : cases) {
        // The 100 shows that ancestors are appended, and that a failed search leaves the list as
        // it was.
        Ids ancestors{100};
        EXPECT_EQ(collect_layer_ancestor_groups(tree, c.id, ancestors), c.found) << c.id;
        Ids expected{100};
        expected.insert(expected.end(), c.ancestors.begin(), c.ancestors.end());
        EXPECT_EQ(ancestors, expected) << c.id;
    }
}

TEST(LayerTreeTest, SharedAncestorGroups) {
    const std::vector<Layer> tree = sample_tree();
    struct Case {
        Ids ids;
        IdSet expected;
    };
    // The result is the intersection of the ids' ancestor groups. Layer 5 has {2, 4} and 7 has
    // {2}, so {2} is shared. One top-level or absent id empties the result, and so does an empty
    // id list.
    const std::vector<Case> cases{
        {{}, {}},         {{5}, {2, 4}},    {{5, 6}, {2, 4}}, {{5, 7}, {2}},
        {{5, 1}, {}},     {{5, 42}, {}},    {{42}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layer_shared_ancestor_groups(tree, c.ids), c.expected);
    }
    EXPECT_TRUE(layer_shared_ancestor_groups({}, {1, 2}).empty());
}

// An id comes back only when the entire tree holds a single layer, nested ones included. An empty
// group counts as that layer, but a group with one child already makes two.
TEST(LayerTreeTest, OnlyLayerId) {
    EXPECT_EQ(only_layer_id({}), std::nullopt);
    EXPECT_EQ(only_layer_id({layer_of(4)}), 4u);
    EXPECT_EQ(only_layer_id({layer_of(4), layer_of(5)}), std::nullopt);
    EXPECT_EQ(only_layer_id({layer_of(9, LayerKind::group)}), 9u);
    EXPECT_EQ(only_layer_id({group_of(9, {layer_of(10)})}), std::nullopt);
}

TEST(LayerTreeTest, DefaultNonGroupLayer) {
    // A plain vector layer is no candidate, as a later row shows, so getting 6 back depends on
    // this metadata entry.
    Layer text_marked = layer_of(6, LayerKind::vector);
    text_marked.metadata()["velmor.text"] = "";
    struct Case {
        const char* name;
        std::vector<Layer> tree;
        std::optional<std::uint64_t> expected;
    };
    // The first choice is the topmost pixel, text or adjustment layer that is visible and free of
    // the image lock, both by itself and through its enclosing groups. If there is none, the
    // topmost candidate is taken although it is hidden or locked, as with the hidden layer 3. The
    // result is empty only when the tree has no candidate. The lock value 2 is the image lock, and
    // 13 is 8 + 4 + 1, a mask without that bit.
    const std::vector<Case> cases{
        {"empty", {}, std::nullopt},
        {"topmost visible unlocked", {layer_of(1), layer_of(2)}, 2},
        {"hidden drawable, visible adjustment on top",
         {layer_of(1, LayerKind::pixel, false), layer_of(2, LayerKind::adjustment)}, 2},
        {"inside a hidden group loses to a lower visible layer",
         {layer_of(1), group_of(2, {layer_of(3)}, false)}, 1},
        {"no editable drawable: topmost drawable",
         {layer_of(1, LayerKind::pixel, false), group_of(2, {layer_of(3, LayerKind::pixel, false)})}, 3},
        {"group image lock disqualifies its members",
         {layer_of(1), group_of(2, {layer_of(3), layer_of(4, LayerKind::adjustment)}, true, 2)}, 1},
        {"group image lock, nothing else",
         {group_of(2, {layer_of(3, LayerKind::adjustment), layer_of(4)}, true, 2)}, 4},
        {"only locked adjustments", {layer_of(1, LayerKind::adjustment, true, 2)}, 1},
        {"own image lock", {layer_of(1), layer_of(2, LayerKind::pixel, true, 2)}, 1},
        {"other locks do not count", {layer_of(1), layer_of(2, LayerKind::pixel, true, 13)}, 2},
        {"text kind", {layer_of(1), layer_of(2, LayerKind::text)}, 2},
        {"text marker on another kind", {layer_of(1), std::move(text_marked)}, 6},
        {"groups, vectors and smart objects are no candidates",
         {layer_of(1, LayerKind::vector), layer_of(2, LayerKind::smart_object), layer_of(3, LayerKind::group)},
         std::nullopt},
        {"children before lower siblings", {layer_of(1), group_of(2, {layer_of(3), layer_of(4)})}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(default_non_group_layer_id(c.tree), c.expected) << c.name;
    }
}

TEST(LayerTreeTest, GroupDisclosure) {
    std::vector<Layer> tree = sample_tree();
    set_layer_group_expanded(*find_layer_in_tree(tree, 4), false);
    IdSet collapsed;
    collect_initially_collapsed_layer_groups(tree, collapsed);
    // Group 2 was never folded here and is not collected, so a new group counts as expanded.
    EXPECT_EQ(collapsed, (IdSet{4}));

    // Writing the stored state back changes nothing.
    std::vector<std::uint64_t> before = render_revisions(tree);
    apply_layer_group_disclosure(tree, collapsed);
    EXPECT_EQ(render_revisions(tree), before);

    const std::uint64_t content2 = find_layer_in_tree(std::as_const(tree), 2)->content_revision();
    // The set names the collapsed groups, and every other group is written as expanded: 2 turns to
    // "false" and 4 back to "true". Layer 1 is not a group, so listing it stores nothing on it.
    apply_layer_group_disclosure(tree, IdSet{2, 1});
    const Layer& g2 = *find_layer_in_tree(std::as_const(tree), 2);
    const Layer& g4 = *find_layer_in_tree(std::as_const(tree), 4);
    EXPECT_EQ(g2.metadata().at("velmor.layer_group_expanded"), "false");
    EXPECT_EQ(g4.metadata().at("velmor.layer_group_expanded"), "true");
    // Folding a group in the list is not an edit of its content, so the content revision must
    // stay.
    EXPECT_EQ(g2.content_revision(), content2);
    EXPECT_EQ(find_layer_in_tree(std::as_const(tree), 1)->metadata().count("velmor.layer_group_expanded"), 0u);

    // Twice in a row: the second pass writes nothing.
    before = render_revisions(tree);
    apply_layer_group_disclosure(tree, IdSet{2, 1});
    EXPECT_EQ(render_revisions(tree), before);
}

// One default drop shadow is enough for the layer to count as having effects.
Layer with_effect(Layer layer) {
    layer.layer_style().drop_shadows.emplace_back();
    return layer;
}

// An empty stack suffices, since its presence is what marks the layer as having smart filters.
Layer with_filters(Layer layer) {
    layer.set_smart_filter_stack(SmartFilterStack{});
    return layer;
}

// Stores the text as given, so tests can also plant values other than "true" and "false".
Layer with_fx_value(Layer layer, const char* value) {
    layer.metadata()["velmor.layer_fx_expanded"] = value;
    return layer;
}

TEST(LayerTreeTest, InitialFxDisclosure) {
    std::vector<Layer> tree;
    tree.push_back(with_fx_value(with_effect(layer_of(1)), "true"));
    tree.push_back(with_fx_value(with_filters(layer_of(2)), "false"));
    tree.push_back(with_fx_value(layer_of(3), "false"));  // closed, but no smart filters
    tree.push_back(with_filters(layer_of(4)));            // no value
    tree.push_back(group_of(5, {with_fx_value(with_filters(layer_of(6)), "no")}));
    IdSet open;
    IdSet closed;
    // A layer reaches the open set with the value "true". It reaches the closed set when it has
    // smart filters and a stored value other than "true", so the "no" on 6 counts, even inside a
    // group. Layer 3 lacks filters and layer 4 lacks a value, so neither is listed.
    collect_initial_layer_fx_disclosure(tree, open, closed);
    EXPECT_EQ(open, (IdSet{1}));
    EXPECT_EQ(closed, (IdSet{2, 6}));
}

TEST(LayerTreeTest, ApplyFxDisclosure) {
    struct Case {
        const char* name;
        Layer layer;
        bool in_open;
        bool in_closed;
        std::optional<std::string> expected;  // none: left alone
    };
    // A layer with effects is open exactly when it is in the open set, whether or not it has
    // filters too. A layer with filters alone is open unless it is in the closed set. A layer with
    // neither gets no entry, even when the open set names it.
    std::vector<Case> cases;
    cases.push_back({"plain layer", layer_of(1), true, false, std::nullopt});
    cases.push_back({"effects, open", with_effect(layer_of(1)), true, false, "true"});
    cases.push_back({"effects, not open", with_effect(layer_of(1)), false, true, "false"});
    cases.push_back({"filters, default open", with_filters(layer_of(1)), false, false, "true"});
    cases.push_back({"filters, closed", with_filters(layer_of(1)), false, true, "false"});
    cases.push_back({"filters only: open set not consulted", with_filters(layer_of(1)), true, true, "false"});
    cases.push_back({"both, open wins", with_filters(with_effect(layer_of(1))), true, true, "true"});
    cases.push_back({"both, closed", with_filters(with_effect(layer_of(1))), false, true, "false"});
    cases.push_back({"disabled effect still counts", [] {
                         Layer l = layer_of(1);
                         l.layer_style().drop_shadows.emplace_back().enabled = false;
                         return l;
                     }(),
                     true, false, "true"});
    for (Case& c : cases) {
        std::vector<Layer> tree;
        tree.push_back(std::move(c.layer));
        const IdSet open = c.in_open ? IdSet{1} : IdSet{};
        const IdSet closed = c.in_closed ? IdSet{1} : IdSet{};
        // Disclosure is display state, so storing it must leave the content revision alone.
        const std::uint64_t content = tree[0].content_revision();
        apply_layer_fx_disclosure(tree, open, closed);
        const auto& metadata = std::as_const(tree[0]).metadata();
        const auto found = metadata.find("velmor.layer_fx_expanded");
        // A missing entry is turned into an empty optional, which matches the rows that expect the
        // layer to be left alone.
        EXPECT_EQ(found == metadata.end() ? std::nullopt : std::optional<std::string>(found->second), c.expected)
            << c.name;
        EXPECT_EQ(tree[0].content_revision(), content) << c.name;

        // A matching stored value is not written again.
        const std::uint64_t render = tree[0].render_revision();
        apply_layer_fx_disclosure(tree, open, closed);
        EXPECT_EQ(tree[0].render_revision(), render) << c.name;
    }

    // A value other than "true" reads as closed and already matches a closed list.
    std::vector<Layer> odd;
    odd.push_back(with_fx_value(with_effect(layer_of(1)), "yes"));
    apply_layer_fx_disclosure(odd, {}, {});
    EXPECT_EQ(std::as_const(odd[0]).metadata().at("velmor.layer_fx_expanded"), "yes");
    // Now the wanted state is open, which "yes" does not express, so the value is replaced.
    apply_layer_fx_disclosure(odd, {1}, {});
    EXPECT_EQ(std::as_const(odd[0]).metadata().at("velmor.layer_fx_expanded"), "true");
}

TEST(LayerTreeTest, SampleLayersTokens) {
    const std::vector<std::pair<SampleLayers, const char*>> table{
        {SampleLayers::current, "current"},
        {SampleLayers::current_and_below, "currentAndBelow"},
        {SampleLayers::all, "all"},
        {SampleLayers::all_no_adjustments, "allNoAdjustments"},
        {SampleLayers::current_and_below_no_adjustments, "currentAndBelowNoAdjustments"},
    };
    // Each token must survive the round trip. The false passed as the second argument would alone
    // give the current layer, so the token has to take precedence over it.
    for (const auto& [mode, token] : table) {
        EXPECT_EQ(sample_layers_token(mode), token);
        EXPECT_EQ(sample_layers_from_settings(token, false), mode);
    }
    EXPECT_EQ(sample_layers_token(static_cast<SampleLayers>(5)), "all");

    struct Case {
        std::optional<std::string_view> token;
        std::optional<bool> sample_all;
        SampleLayers expected;
    };
    // A missing or unrecognised token leaves the choice to the flag: false gives the current
    // layer, while true or no flag gives all layers. Tokens are case-sensitive, so "Current" with
    // true ends up as all.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, SampleLayers::all},
        {std::nullopt, false, SampleLayers::current},
        {std::nullopt, true, SampleLayers::all},
        {"Current", false, SampleLayers::current},
        {"Current", true, SampleLayers::all},
        {"bogus", std::nullopt, SampleLayers::all},
        {"", false, SampleLayers::current},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_layers_from_settings(c.token, c.sample_all), c.expected)
            << c.token.value_or("(none)") << " " << c.sample_all.has_value();
    }
}

TEST(LayerTreeTest, SampleLayersExcludedIds) {
    const std::vector<Layer> tree = sample_tree();
    using Result = std::optional<Ids>;
    struct Case {
        const char* name;
        std::optional<std::uint64_t> current;
        SampleLayers mode;
        Result expected;
    };
    // An empty list means that no layer is excluded, while no value means that the mode has no
    // list or that its current layer is unset or absent. For the modes below a layer, the siblings
    // above it are listed first, then those above each enclosing group: 5 gives 6, then 7, then 8.
    // A group is listed by its own id, without its children. The variant without adjustments then
    // appends every adjustment layer, so for 3 the id 8 appears twice.
    const std::vector<Case> cases{
        {"current", 5, SampleLayers::current, std::nullopt},
        {"unknown mode", 5, static_cast<SampleLayers>(9), std::nullopt},
        {"all", std::nullopt, SampleLayers::all, Ids{}},
        {"all without adjustments", std::nullopt, SampleLayers::all_no_adjustments, Ids{6, 8}},
        {"below without a current layer", std::nullopt, SampleLayers::current_and_below, std::nullopt},
        {"below an absent layer", 42, SampleLayers::current_and_below, std::nullopt},
        // 6 tops group 4: the siblings above 4 and above 2 follow, not 5.
        {"top of an inner group", 6, SampleLayers::current_and_below, Ids{7, 8}},
        {"inner layer", 5, SampleLayers::current_and_below, Ids{6, 7, 8}},
        {"group itself", 2, SampleLayers::current_and_below, Ids{8}},
        {"top layer", 8, SampleLayers::current_and_below, Ids{}},
        {"below without adjustments", 3, SampleLayers::current_and_below_no_adjustments, Ids{4, 7, 8, 6, 8}},
        {"no adjustments, absent", 42, SampleLayers::current_and_below_no_adjustments, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_layers_excluded_ids(tree, c.current, c.mode), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace velmor
