/*
 * Checks how layers are tied together by link group numbers, where 0 means unlinked and a number
 * held by a single layer has no effect. Each case builds a small tree, links or unlinks some ids,
 * and compares the resulting numbers as a string of digits. Links cross folder borders, so the
 * tree has members both at the top level and inside a group.
 */
#include "core/model/layer_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/layer_tree.h"

namespace velmor {
namespace {

// Top level A B C, then a group G holding x and y; link groups as given.
[[nodiscard]] std::vector<Layer> tree(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t x,
                                      std::uint32_t y) {
    std::vector<Layer> layers;
    const auto layer = [](std::uint64_t id, const char* name, std::uint32_t group) {
        Layer made(id, name, PixelBuffer());
        made.set_link_group(group);
        return made;
    };
    layers.push_back(layer(1, "A", a));
    layers.push_back(layer(2, "B", b));
    layers.push_back(layer(3, "C", c));
    // The folder itself has no link group and is the fourth top-level entry, so its index is 3 and
    // its id is 4.
    Layer folder(4, "G", LayerKind::group);
    folder.add_child(layer(5, "x", x));
    folder.add_child(layer(6, "y", y));
    layers.push_back(std::move(folder));
    return layers;
}

[[nodiscard]] std::string groups_of(const std::vector<Layer>& layers) {
    std::string text;
    // The digits stand for A, B, C, x and y in this order. Group numbers must stay below 10 to
    // keep one digit per layer, and all five ids must exist because the result is dereferenced
    // unchecked.
    for (const std::uint64_t id : {1, 2, 3, 5, 6}) {
        text += std::to_string(find_layer_in_tree(layers, id)->link_group());
    }
    return text;
}

TEST(LayerLinks, EffectiveGroupNeedsAPartner) {
    const std::vector<Layer> layers = tree(3, 3, 7, 0, 9);
    EXPECT_EQ(effective_link_group(layers, 1), 3U);
    EXPECT_EQ(effective_link_group(layers, 3), 0U) << "alone in group 7";
    EXPECT_EQ(effective_link_group(layers, 6), 0U);
    EXPECT_EQ(effective_link_group(layers, 99), 0U);
    // The requested id comes first and its partners follow, even though layer 1 comes earlier in
    // the tree.
    EXPECT_EQ(with_linked_layer_ids(layers, {2}), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(with_linked_layer_ids(layers, {3}), (std::vector<std::uint64_t>{3}));
}

TEST(LayerLinks, LinkingAndUnlinking) {
    const struct {
        const char* what;
        std::vector<Layer> before;
        std::vector<std::uint64_t> ids;
        bool link;
        bool changed;
        const char* after;
    } cases[] = {
        {"two unlinked layers take the lowest free number", tree(1, 0, 0, 2, 0), {2, 3}, true, true, "13320"},
        {"a group and an unlinked layer join the group", tree(3, 3, 0, 0, 0), {2, 5}, true, true, "33030"},
        {"unselected members of a present group follow", tree(3, 3, 5, 5, 0), {1, 3}, true, true, "33330"},
        {"one layer links nothing", tree(0, 0, 0, 0, 0), {1}, true, false, "00000"},
        {"layers inside a group link too", tree(0, 0, 0, 0, 0), {5, 6}, true, true, "00011"},
        {"unlinking one of two dissolves the group", tree(3, 3, 0, 0, 0), {1}, false, true, "00000"},
        {"unlinking one of three keeps the rest", tree(3, 3, 3, 0, 0), {1}, false, true, "03300"},
        {"unlinking unlinked layers changes nothing", tree(0, 0, 0, 0, 0), {1, 2}, false, false, "00000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The shared case is const, so the calls work on a copy. In the first case 1 and 2 are
        // taken, so B and C get 3.
        std::vector<Layer> layers = c.before;
        EXPECT_EQ(c.link ? link_layers(layers, c.ids) : unlink_layers(layers, c.ids), c.changed);
        EXPECT_EQ(groups_of(layers), c.after);
    }
}

TEST(LayerLinks, UnchangedLayersKeepTheirRevisions) {
    std::vector<Layer> layers = tree(0, 0, 0, 0, 0);
    // Layer A and the folder are not part of the link, so neither revision may move; a change
    // there would mark untouched layers as modified.
    const std::uint64_t a = layers[0].render_revision();
    const std::uint64_t group = layers[3].content_revision();
    ASSERT_TRUE(link_layers(layers, {2, 3}));
    EXPECT_EQ(layers[0].render_revision(), a);
    EXPECT_EQ(layers[3].content_revision(), group);
}

}  // namespace
}  // namespace velmor
