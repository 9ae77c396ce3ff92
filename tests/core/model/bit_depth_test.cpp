#include "core/model/bit_depth.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <set>

namespace velmor {
namespace {

TEST(BitDepth, BlendModesRenderedAtEachDepth) {
    const std::set<int> rendered_at_32 = {0, 1, 2, 5, 6, 11, 14, 15, 17, 18, 19, 20, 21, 25, 26, 27};
    for (int value = 0; value < 58; ++value) {
        const auto mode = static_cast<BlendMode>(value);
        EXPECT_TRUE(blend_mode_supported_at_depth(mode, BitDepth::u8)) << value;
        EXPECT_TRUE(blend_mode_supported_at_depth(mode, BitDepth::u16)) << value;
        EXPECT_EQ(blend_mode_supported_at_depth(mode, BitDepth::f32), rendered_at_32.count(value) == 1) << value;
    }
    EXPECT_TRUE(blend_mode_supported_at_depth(static_cast<BlendMode>(60), BitDepth::f32));
}

TEST(BitDepth, DocumentDepthComesFromTheColourState) {
    Document document(2, 2, with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    EXPECT_EQ(document_bit_depth(document), BitDepth::u16);
}

}  // namespace
}  // namespace velmor
