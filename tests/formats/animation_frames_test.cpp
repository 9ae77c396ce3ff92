/*
 * Builds small layer trees in memory and checks how layer names turn into frame delays and how a
 * tree turns into animation frames and per-frame stacks. The tree tests share one path: the
 * helpers build the layers, animation_frames lists references into them, animation_frame_stack
 * takes those references with the same layers, and the result is flattened to text for comparison.
 * Since the references point into the source vector, it has to stay alive and unchanged while they
 * are in use.
 */
#include "formats/animation_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmor::animation {
namespace {

// Shared by both builders, so layers they construct get distinct ids across all tests in the
// process.
std::uint64_t g_next_id = 1;

Layer pixel(std::string name, bool visible = true, bool clipped = false) {
    Layer layer(g_next_id++, std::move(name), PixelBuffer(2, 2, PixelFormat::rgba8()));
    layer.set_visible(visible);
    layer.set_clipped(clipped);
    return layer;
}

// Children are taken by value and moved in vector order, so the first one listed is the bottom of
// the group.
Layer group(std::string name, std::vector<Layer> children, bool visible = true) {
    Layer layer(g_next_id++, std::move(name), LayerKind::group);
    for (Layer& child : children) {
        layer.add_child(std::move(child));
    }
    layer.set_visible(visible);
    return layer;
}

std::vector<std::string> names(const std::vector<AnimationFrameRef>& frames) {
    std::vector<std::string> result;
    for (const auto& frame : frames) {
        result.push_back(frame.layer->name());
    }
    return result;
}

// "name" for visible layers, "(name)" for hidden ones, children in brackets.
std::string describe(const std::vector<Layer>& layers) {
    std::string text;
    for (const Layer& layer : layers) {
        if (!text.empty()) {
            text += ' ';
        }
        text += layer.visible() ? layer.name() : "(" + layer.name() + ")";
        if (layer.kind() == LayerKind::group) {
            // Recursion keeps nesting visible in the text, and a group without children still
            // prints its brackets, as in "name[]".
            text += "[" + describe(layer.children()) + "]";
        }
    }
    return text;
}

TEST(AnimationFramesTest, DelayTokensRead) {
    // The delay is the last whitespace-separated token, with a lowercase s and at least one digit.
    // Fractions round half up to a millisecond: 1.2345s gives 1235 but 1.23449s gives 1234. Large
    // values clamp, so 16777.2155s rounds to 16777216 and comes back as 16777215. A zero delay is
    // a real value, distinct from nullopt.
    const struct {
        const char* name;
        std::optional<std::uint32_t> ms;
    } cases[] = {
        {"Frame 2 1.5s", 1500},  {"0.5s", 500},     {".25s", 250},        {"5.s", 5000},
        {"1.2345s", 1235},       {"1.23449s", 1234}, {"99999999s", 16777215}, {"Frame\t2s \t", 2000},
        {"16777.215s", 16777215}, {"16777.2155s", 16777215}, {"0s", 0},  {"1.0009s", 1001},
        {"100ms", std::nullopt}, {"2S", std::nullopt}, {"1..5s", std::nullopt}, {"1,5s", std::nullopt},
        {"s", std::nullopt},     {".s", std::nullopt}, {"-1s", std::nullopt},  {"Frame 2 (1s)", std::nullopt},
        {"", std::nullopt},      {"   ", std::nullopt}, {"1.5s.", std::nullopt}, {"1.2x5s", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_layer_name_delay_ms(c.name), c.ms) << '"' << c.name << '"';
    }
}

TEST(AnimationFramesTest, DelayTokensWriteAndReadBack) {
    // Trailing zeros of the fraction are dropped, along with the point when nothing follows it:
    // 1500 becomes 1.5s and 2000 becomes 2s.
    const struct {
        std::uint32_t ms;
        const char* token;
    } cases[] = {{1500, "1.5s"}, {2000, "2s"}, {50, "0.05s"}, {1001, "1.001s"}, {0, "0s"}, {16777215, "16777.215s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_delay_seconds_token(c.ms), c.token);
    }
    // Writing and then reading must be lossless up to the clamp limit, including values such as 7
    // that need leading zeros in the fraction.
    for (std::uint32_t ms : {0u, 1u, 7u, 10u, 99u, 100u, 999u, 1000u, 12345u, 16777214u, 16777215u}) {
        EXPECT_EQ(parse_layer_name_delay_ms("Frame " + format_delay_seconds_token(ms)), ms) << ms;
    }
}

// A name is shared when it is "all" in any letter case, with outer whitespace ignored and
// optionally a separate delay token after it. "all0.5s" fails because no whitespace splits the
// two.
TEST(AnimationFramesTest, SharedNames) {
    for (const char* yes : {"all", "ALL", "All 2s", " ALL ", "\tall\t", "aLl 0.5s  "}) {
        EXPECT_TRUE(is_shared_layer_name(yes)) << '"' << yes << '"';
    }
    for (const char* no : {"all layers", "[all]", "all0.5s", "0.5s", "al", "alll", "", "a ll"}) {
        EXPECT_FALSE(is_shared_layer_name(no)) << '"' << no << '"';
    }
}

TEST(AnimationFramesTest, EmptyListHasNoFramesAndEmptyStack) {
    const std::vector<Layer> layers;
    EXPECT_TRUE(animation_frames(layers, true).empty());
    EXPECT_TRUE(animation_frame_stack(layers, std::span<const AnimationFrameRef>{}).empty());
}

TEST(AnimationFramesTest, FramesInsideSharedGroupTakeItsPlace) {
    std::vector<Layer> layers;
    layers.push_back(pixel("L1"));
    layers.push_back(pixel("L2"));
    layers.push_back(group("all", {pixel("L3"), pixel("L4"), pixel("all 1s")}, false));
    layers.push_back(pixel("L5"));

    // The hidden shared group is searched only with include_hidden.
    EXPECT_EQ(names(animation_frames(layers, false)), (std::vector<std::string>{"L5", "L2", "L1"}));
    const auto frames = animation_frames(layers, true);
    // Frames run from the top layer down, the reverse of vector order. "all 1s" is missing because
    // a shared pixel layer is never a frame itself. The assertion stops the test before the
    // indexing below if the list is wrong.
    ASSERT_EQ(names(frames), (std::vector<std::string>{"L5", "L4", "L3", "L2", "L1"}));
    ASSERT_EQ(frames[1].shared_groups.size(), 1u);
    EXPECT_EQ(frames[1].shared_groups[0], &layers[2]);
    EXPECT_TRUE(frames[0].shared_groups.empty());

    // L4 brings its enclosing group and the shared sibling but not L3. The group prints without
    // parentheses although its source is hidden, so its copy was made visible.
    EXPECT_EQ(describe(animation_frame_stack(layers, frames[1])), "all[L4 all 1s]");
    EXPECT_EQ(describe(animation_frame_stack(layers, frames[0])), "L5");
    // Keep earlier frames: every given frame at its own place.
    const std::vector<AnimationFrameRef> first_three(frames.begin(), frames.begin() + 3);
    // The references arrive as L5, L4, L3, yet the stack follows source order, bottom to top.
    EXPECT_EQ(describe(animation_frame_stack(layers, first_three)), "all[L3 L4 all 1s] L5");
}

TEST(AnimationFramesTest, SharedLayersAreInEveryVisibleStack) {
    std::vector<Layer> layers;
    layers.push_back(pixel("All 2s"));
    layers.push_back(pixel("A"));
    layers.push_back(pixel(" ALL ", false));
    layers.push_back(pixel("B", false));
    layers.push_back(group("all", {pixel("shared inner", true)}));
    layers.push_back(group("all", {pixel("hidden only", false)}));

    // A shared group's children are frames; its children named otherwise too.
    const auto visible = animation_frames(layers, false);
    EXPECT_EQ(names(visible), (std::vector<std::string>{"shared inner", "A"}));
    const auto all = animation_frames(layers, true);
    EXPECT_EQ(names(all), (std::vector<std::string>{"hidden only", "shared inner", "B", "A"}));

    // The hidden frame is visible in its own stack; the hidden shared layer is in no stack;
    // a visible shared group whose level comes out empty is left out.
    EXPECT_EQ(describe(animation_frame_stack(layers, all[2])), "All 2s B");
    // The group holding "shared inner" disappears here, since its only child is a frame that was
    // not asked for.
    EXPECT_EQ(describe(animation_frame_stack(layers, all[0])), "All 2s all[hidden only]");
    // With no frame given, only visible shared layers remain, and both groups come out empty and
    // are dropped.
    EXPECT_EQ(describe(animation_frame_stack(layers, std::span<const AnimationFrameRef>{})), "All 2s");
}

TEST(AnimationFramesTest, ClippedLayersTravelWithTheirBase) {
    std::vector<Layer> layers;
    layers.push_back(pixel("base"));
    layers.push_back(pixel("clip", false, true));
    layers.push_back(group("folder", {pixel("inside")}));
    layers.push_back(pixel("clip2", true, true));
    layers.push_back(pixel("top"));
    // Needs a named local because group() has no clipped parameter and the flag must be set before
    // the move.
    Layer clipped_group = group("clipped group", {pixel("x")});
    clipped_group.set_clipped(true);
    layers.push_back(std::move(clipped_group));

    const auto frames = animation_frames(layers, false);
    // A plain group is one frame; a clipped group starts a unit of its own.
    EXPECT_EQ(names(frames), (std::vector<std::string>{"clipped group", "top", "folder", "base"}));
    // A clipped layer follows the unclipped layer below it and keeps its own visibility, so the
    // hidden "clip" stays hidden while only the frame's base is forced visible.
    EXPECT_EQ(describe(animation_frame_stack(layers, frames[3])), "base (clip)");
    // "clip2" sits above the folder, so the folder is its base.
    EXPECT_EQ(describe(animation_frame_stack(layers, frames[2])), "folder[inside] clip2");
    EXPECT_EQ(describe(animation_frame_stack(layers, frames[1])), "top");
}

TEST(AnimationFramesTest, StackCopiesKeepPropertiesAndSharePixels) {
    std::vector<Layer> layers;
    layers.push_back(pixel("frame", false));
    layers.back().set_opacity(0.25f);
    const auto frames = animation_frames(layers, true);
    ASSERT_EQ(frames.size(), 1u);
    const auto stack = animation_frame_stack(layers, frames[0]);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_TRUE(stack[0].visible());
    // Exact comparison works because 0.25 has an exact float representation.
    EXPECT_EQ(stack[0].opacity(), 0.25f);
    // Equal addresses show that both layers use one pixel buffer. Going through as_const on both
    // sides keeps the check on const access.
    EXPECT_EQ(std::as_const(stack)[0].pixels().data().data(), std::as_const(layers)[0].pixels().data().data());
    // Visibility was switched on in the copy alone, leaving the source layer hidden.
    EXPECT_FALSE(layers[0].visible());
}

}  // namespace
}  // namespace velmor::animation
