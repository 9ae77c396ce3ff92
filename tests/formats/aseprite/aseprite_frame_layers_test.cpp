/*
 * Checks how layer and cel chunks become document layers: the tests build small files in memory,
 * read them through DocumentIo::read and look at the resulting tree. Cels name their layer by its
 * place in file order, counted from 0, and linked cels name a frame the same way, so reordering
 * chunks changes what a test means. With several frames the tree holds one group per frame with
 * the last frame first, which is why checks on frame 1 use the highest index of layers().
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/blend_maths_other.h"
#include "core/model/layer_locks.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/aseprite/aseprite_file_builder.h"
#include "formats/aseprite/aseprite_read_error.h"

namespace velmor::aseprite {
namespace {

using namespace test;

const std::vector<std::uint8_t> kPixels = solid(2, 2, {10, 20, 30, 255});

// The flags go into the file header. The default 1 makes the stored layer opacity count; tests
// that depend on the header bits pass other values.
std::vector<std::uint8_t> file_of(std::vector<FrameParts> frames, std::uint32_t flags = 1) {
    FileParts parts;
    parts.flags = flags;
    parts.frames = std::move(frames);
    return build_file(parts);
}


// The cel names layer 7, which does not exist, so it is passed over without an error and the one
// real layer stays empty. Its opacity still applies: 51 / 255 = 0.2.
TEST(AsepriteFrameLayers, ALayerWithoutACelIsOneTransparentPixelAtItsOpacity) {
    const Document document = DocumentIo::read(
        file_of({FrameParts{100, {layer_chunk({"Empty", 3, 0, 0, 0, 51}), image_cel(7, 0, 0, 2, 2, kPixels)}}}));
    ASSERT_EQ(document.layers().size(), 1u);
    const Layer& layer = document.layers()[0];
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_EQ(layer.pixels().width(), 1);
    EXPECT_EQ(layer.pixels().height(), 1);
    EXPECT_EQ(layer.pixels().pixel(0, 0)[3], 0);
    EXPECT_FLOAT_EQ(layer.opacity(), 0.2f);
    EXPECT_EQ(layer.metadata().at(kAsepriteCelBlend), "1");
}

// Frame 3 links to frame 2, which is itself a link to frame 1, so the reader has to follow a chain
// to reach the image. Position and opacity come from the link's own chunk.
TEST(AsepriteFrameLayers, LinkedCelsReuseTheirImageAtTheirOwnPlaceAndOpacity) {
    const Document document = DocumentIo::read(file_of({FrameParts{100, {layer_chunk({}), image_cel(0, 0, 0, 2, 2, kPixels)}},
                                                        FrameParts{100, {linked_cel(0, 0, -3, 4, 51)}},
                                                        FrameParts{100, {linked_cel(0, 1, 5, 6)}}}));
    ASSERT_EQ(document.layers().size(), 3u);
    const Layer& first = document.layers()[2].children()[0];
    const Layer& second = document.layers()[1].children()[0];
    const Layer& third = document.layers()[0].children()[0];
    EXPECT_EQ(second.bounds(), (Rect{-3, 4, 2, 2}));
    EXPECT_NEAR(second.opacity(), 0.2, 1e-6);
    EXPECT_EQ(third.bounds(), (Rect{5, 6, 2, 2}));
    // Equal addresses, not just equal bytes: the linked layer shares the pixel buffer instead of
    // holding a copy.
    EXPECT_EQ(first.pixels().data().data(), third.pixels().data().data());
}

TEST(AsepriteFrameLayers, BrokenLinksAreDamaged) {
    struct Case {
        const char* what;
        std::vector<FrameParts> frames;
    };
    // Frame indices start at 0, so index 5 lies past a file of one frame. In the loop, frame 0
    // points to 1 and 1 back to 0; following links without a stop would never end.
    const Case cases[] = {
        {"own frame", {FrameParts{100, {layer_chunk({}), linked_cel(0, 0)}}}},
        {"beyond the last frame", {FrameParts{100, {layer_chunk({}), linked_cel(0, 5)}}}},
        {"no cel there", {FrameParts{100, {layer_chunk({})}}, FrameParts{100, {linked_cel(0, 0)}}}},
        {"a loop", {FrameParts{100, {layer_chunk({}), linked_cel(0, 1)}}, FrameParts{100, {linked_cel(0, 0)}}}},
        {"tilemap cel on an image layer", {FrameParts{100, {layer_chunk({}), tilemap_cel(0, 0, 0, 1, 1, 32, {0})}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error(file_of(c.frames)), "Aseprite frame header is damaged") << c.what;
    }
}

// Both stored opacities are 128. One factor alone gives 128 / 255 = 0.502 and the product of both
// gives 0.252, so the result shows whether they were multiplied.
TEST(AsepriteFrameLayers, CelOpacityMultipliesLayerOpacityOnlyWhenTheHeaderSaysItIsValid) {
    for (const std::uint32_t flags : {0u, 1u}) {
        const Document document = DocumentIo::read(file_of(
            {FrameParts{100, {layer_chunk({"L", 3, 0, 0, 0, 128}), image_cel(0, 0, 0, 2, 2, kPixels, true, 128)}}},
            flags));
        EXPECT_NEAR(document.layers()[0].opacity(), flags == 1 ? 0.252 : 0.502, 0.001) << flags;
    }
}

TEST(AsepriteFrameLayers, CelZIndicesReorderSiblingsInTheirFrameOnly) {
    const auto names = [](const std::vector<Layer>& layers) {
        std::vector<std::string> out;
        for (const Layer& layer : layers) {
            out.push_back(layer.name());
        }
        return out;
    };
    const Document document = DocumentIo::read(file_of(
        {FrameParts{100, {layer_chunk({"0"}), layer_chunk({"1"}), layer_chunk({"2"}),
                         image_cel(0, 0, 0, 2, 2, kPixels), image_cel(1, 0, 0, 2, 2, kPixels, true, 255, 1),
                         image_cel(2, 0, 0, 2, 2, kPixels)}},
         FrameParts{100, {linked_cel(0, 0), linked_cel(1, 0), linked_cel(2, 0)}}}));
    // The order follows layer index plus z-index, and on a tie the lower z-index goes below. Layer
    // 1 gets 1 + 1 = 2, the same as layer 2, and lands above it.
    EXPECT_EQ(names(document.layers()[1].children()), (std::vector<std::string>{"0", "2", "1"}));
    EXPECT_EQ(names(document.layers()[0].children()), (std::vector<std::string>{"0", "1", "2"}));
}

// Bit 1 is visible, bit 2 editable and bit 4 locks the position. A layer that is not editable gets
// the full lock, so 0 means hidden and locked, while 7 locks movement but leaves the pixels open.
TEST(AsepriteFrameLayers, FlagsBecomeVisibilityAndLocks) {
    const Document document = DocumentIo::read(file_of({FrameParts{
        100, {layer_chunk({"hidden locked", 0}), layer_chunk({"position", 7}), layer_chunk({"free", 3})}}}));
    const Layer& hidden = document.layers()[0];
    EXPECT_FALSE(hidden.visible());
    EXPECT_TRUE(layer_locks_all(hidden));
    const Layer& position = document.layers()[1];
    EXPECT_TRUE(position.visible());
    EXPECT_TRUE(layer_locks_position(position));
    EXPECT_FALSE(layer_locks_image_pixels(position));
    EXPECT_EQ(document.layers()[2].lock_flags(), 0u);
}

// Header bit 2 lets a group use its stored values, and its opacity needs bit 1 as well: 2 gives
// screen at 1.0, 3 gives screen at 51 / 255 = 0.2. Without bit 2 the group passes through. The
// child's blend mode does not depend on these bits.
TEST(AsepriteFrameLayers, GroupsTakeBlendModeAndOpacityOnlyWhenTheHeaderSaysSo) {
    struct Case {
        std::uint32_t flags;
        BlendMode mode;
        float opacity;
    };
    const Case cases[] = {
        {0, BlendMode::pass_through, 1.0f},
        {1, BlendMode::pass_through, 1.0f},
        {2, BlendMode::screen, 1.0f},
        {3, BlendMode::screen, 0.2f},
    };
    for (const Case& c : cases) {
        const Document document = DocumentIo::read(
            file_of({FrameParts{100, {layer_chunk({"G", 0x23, 1, 0, 2, 51}), layer_chunk({"child", 3, 0, 1, 16})}}},
                    c.flags));
        const Layer& group = document.layers()[0];
        EXPECT_EQ(group.blend_mode(), c.mode) << c.flags;
        EXPECT_FLOAT_EQ(group.opacity(), c.opacity) << c.flags;
        EXPECT_FALSE(layer_group_expanded(group));
        EXPECT_EQ(group.metadata().count(kAsepriteCelBlend), 0u);
        EXPECT_EQ(group.children()[0].blend_mode(), BlendMode::linear_dodge);
    }
}

}  // namespace
}  // namespace velmor::aseprite
