/*
 * Checks the membrane solver, the fade that confines offsets to a band, and the conversion of
 * colour with alpha to offsets and back. In the masks 0 marks a known pixel, whose offset is
 * input, and 1 an interior pixel to fill. Offsets are interleaved shorts, three per pixel in row
 * order. The solver and the fade change them in place, so the tests read results from the buffer
 * they passed in.
 */
#include "core/retouch/heal_membrane.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor {
namespace {

// Repeats each value for three channels, so pixel i starts at index 3 * i.
std::vector<short> offsets_of(const std::vector<int>& values) {
    std::vector<short> out;
    for (const int v : values) {
        out.insert(out.end(), {static_cast<short>(v), static_cast<short>(v), static_cast<short>(v)});
    }
    return out;
}

TEST(HealMembraneTest, NoInteriorOrNoEdgeChangesNothing) {
    // Fill 0 leaves nothing to solve and fill 1 leaves no known pixel to solve from; both must
    // return the input untouched.
    for (const unsigned char fill : {0, 1}) {
        const std::vector<unsigned char> mask(9, fill);
        std::vector<short> offsets = offsets_of({1, 2, 3, 4, 5, 6, 7, 8, 9});
        const std::vector<short> before = offsets;
        solve_heal_membrane(mask.data(), 3, 3, offsets.data());
        EXPECT_EQ(offsets, before);
    }
}

TEST(HealMembraneTest, CentreTakesTheMeanOfItsNeighbours) {
    const std::vector<unsigned char> mask = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<short> offsets = offsets_of({0, 30, 0, 10, 0, 20, 0, 40, 0});
    solve_heal_membrane(mask.data(), 3, 3, offsets.data());
    // Index 12 is channel 0 of the centre: (30 + 10 + 20 + 40) / 4 = 25. The corners hold 0 and
    // would lower the mean if they counted.
    EXPECT_EQ(offsets[12], 25);
    EXPECT_EQ(offsets[13], 25);
    EXPECT_EQ(offsets[9], 10);  // known pixels stay
}

TEST(HealMembraneTest, ConstantEdgeFillsSymmetricallyAtAnySize) {
    for (const int size : {8, 9, 40}) {
        // Both signs catch rounding that leans one way, and a magnitude of 32767 leaves a short no
        // room for overshoot.
        for (const int edge : {7, -7, 32767, -32767}) {
            std::vector<unsigned char> mask(static_cast<std::size_t>(size) * size, 1);
            std::vector<short> offsets(mask.size() * 3, 0);
            for (int i = 0; i < size; ++i) {
                for (const int p : {i, (size - 1) * size + i, i * size, i * size + size - 1}) {
                    mask[static_cast<std::size_t>(p)] = 0;
                    for (int c = 0; c < 3; ++c) {
                        offsets[static_cast<std::size_t>(p) * 3 + c] = static_cast<short>(edge);
                    }
                }
            }
            solve_heal_membrane(mask.data(), size, size, offsets.data());
            for (const short o : offsets) {
                ASSERT_EQ(o, edge) << size << " " << edge;
            }
        }
    }
}

TEST(HealMembraneTest, FadeFallsOffWithTheDistance) {
    // One known pixel in the middle of a 5 × 5 interior.
    std::vector<unsigned char> mask(25, 1);
    mask[12] = 0;
    std::vector<short> offsets(75, 100);
    fade_heal_offsets_to_edge_band(mask.data(), 5, 5, offsets.data(), 1);
    EXPECT_EQ(offsets[7 * 3], 100);   // above the known pixel
    EXPECT_EQ(offsets[12 * 3], 100);  // the known pixel itself
    EXPECT_EQ(offsets[6 * 3], 66);    // diagonal: 170 / 256
    EXPECT_EQ(offsets[0], 100);       // the outer ring counts as the edge

    // A row of known pixels at the left; band 4, three steps in keeps half.
    std::vector<unsigned char> strip(9 * 9, 1);
    std::vector<short> values(strip.size() * 3, 3);
    for (int y = 0; y < 9; ++y) {
        strip[static_cast<std::size_t>(y) * 9] = 0;
    }
    std::vector<short> negative(strip.size() * 3, -3);
    fade_heal_offsets_to_edge_band(strip.data(), 9, 9, values.data(), 4);
    fade_heal_offsets_to_edge_band(strip.data(), 9, 9, negative.data(), 4);
    // In row 4 the top and bottom are 4 rows away, so the left column, 3 steps off, is nearest.
    // Half of 3 is 1.5, which must round away from zero for both signs.
    const std::size_t three_in = (4 * 9 + 3) * 3;
    EXPECT_EQ(values[three_in], 2);
    EXPECT_EQ(negative[three_in], -2);
}

TEST(HealMembraneTest, AlphaOffsetsRoundTrip) {
    const std::array<float, 4> target{200.0f, 100.0f, 50.0f, 255.0f};
    const std::array<float, 4> source{10.0f, 20.0f, 30.0f, 0.0f};
    for (const float scale : {1.0f, 16.0f}) {
        const std::array<int, 4> o = heal_alpha_offsets(target, source, scale);
        // The source's alpha is 0, so its colour carries no weight: the offset is 200 * scale, not
        // 190 * scale.
        EXPECT_EQ(o[0], static_cast<int>(200 * scale));
        EXPECT_EQ(o[3], static_cast<int>(255 * scale));
        const short colour[3] = {static_cast<short>(o[0]), static_cast<short>(o[1]), static_cast<short>(o[2])};
        const std::array<float, 4> healed = heal_with_alpha(source, colour, static_cast<short>(o[3]), scale, false);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(healed[c], target[c], 0.01f) << c;
        }
    }
    // 255 * 1000 does not fit a short, so both directions clamp, to the same magnitude.
    EXPECT_EQ(heal_alpha_offsets({255, 255, 255, 255}, {0, 0, 0, 0}, 1000.0f)[0], 32767);
    EXPECT_EQ(heal_alpha_offsets({0, 0, 0, 0}, {255, 255, 255, 255}, 1000.0f)[3], -32767);
    const short none[3] = {0, 0, 0};
    // Alpha 100 - 300 clamps to 0, and the source's colour comes back as it was.
    EXPECT_EQ(heal_with_alpha({9, 8, 7, 100}, none, -300, 1.0f, false), (std::array<float, 4>{9, 8, 7, 0}));
}

}  // namespace
}  // namespace velmor
