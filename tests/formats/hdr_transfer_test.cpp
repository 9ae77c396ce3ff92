/*
 * Checks the conversion of PQ and HLG signals to linear sRGB floats in which 203 cd/m² is 1.0. The
 * curves and the matrix between primaries are tested on their own first, then together through
 * signal_rgba16_to_linear_srgb, for single pixels and for a batch.
 */
#include "formats/hdr_transfer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace velmor::hdr {
namespace {

// x and y of red, green, blue and the D65 white point, in that order.
constexpr Chromaticities kSrgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

TEST(HdrTransferTest, PqCurveEndsAndReference) {
    const struct {
        double signal;
        double nits;
        double tolerance;
    } cases[] = {{-0.5, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 10000.0, 1e-9}, {2.0, 10000.0, 1e-9}, {0.508, 100.0, 0.5}};
    for (const auto& c : cases) {
        EXPECT_NEAR(pq_signal_to_nits(c.signal), c.nits, c.tolerance) << c.signal;
    }
}

TEST(HdrTransferTest, HlgCurveEndsAndKnee) {
    const struct {
        double signal;
        double scene;
    } cases[] = {{-1.0, 0.0}, {0.0, 0.0}, {0.5, 1.0 / 12.0}, {1.0, 1.0}, {3.0, 1.0}, {0.25, 0.0625 / 3.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(hlg_signal_to_scene(c.signal), c.scene, 1e-7) << c.signal;
    }
    // Continuous at the knee.
    EXPECT_NEAR(hlg_signal_to_scene(0.5 + 1e-9), 1.0 / 12.0, 1e-8);
}

TEST(HdrTransferTest, Bt2020ToSrgbMatrix) {
    const Matrix m = linear_to_srgb_matrix(kBt2020Primaries);
    const Matrix expected{1.6605, -0.5876, -0.0728, -0.1246, 1.1329, -0.0083, -0.0182, -0.1006, 1.1187};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(m[i], expected[i], 5e-4) << i;
    }
    for (int row = 0; row < 3; ++row) {
        // Each row sums to 1, so equal red, green and blue stay equal and white stays white.
        EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1e-6) << row;
    }
}

TEST(HdrTransferTest, SrgbPrimariesGiveIdentity) {
    const Matrix m = linear_to_srgb_matrix(kSrgb);
    for (int i = 0; i < 9; ++i) {
        // In a 3 × 3 matrix stored row by row, indices 0, 4 and 8 are the diagonal.
        EXPECT_NEAR(m[static_cast<std::size_t>(i)], i % 4 == 0 ? 1.0 : 0.0, 1e-4) << i;
    }
}

TEST(HdrTransferTest, D50WhiteIsAdaptedToD65) {
    Chromaticities d50 = kSrgb;
    d50.white_x = 0.3457;
    d50.white_y = 0.3585;
    const Matrix m = linear_to_srgb_matrix(d50);
    // Bradford maps the source white onto the D65 white, so RGB white stays white.
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1e-3) << row;
    }
    EXPECT_GT(std::abs(m[1]) + std::abs(m[3]), 1e-3);  // not the identity
}

TEST(HdrTransferTest, DegeneratePrimariesGiveZeros) {
    // Three primaries on one point span no triangle, so their matrix has no inverse; the result is
    // zeros instead of infinities or NaN.
    const Chromaticities same{0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3127, 0.3290};
    for (const double v : linear_to_srgb_matrix(same)) {
        EXPECT_EQ(v, 0.0);
    }
}

std::array<float, 4> convert_one(std::array<std::uint16_t, 4> pixel, Transfer transfer,
                                 const Chromaticities& primaries) {
    std::array<float, 4> out{};
    signal_rgba16_to_linear_srgb(pixel.data(), 1, transfer, primaries, out.data());
    return out;
}

TEST(HdrTransferTest, PqReferenceWhiteBecomesOne) {
    // 38055 / 65535 is 0.5807, the PQ signal for about 203 cd/m².
    const auto out = convert_one({38055, 38055, 38055, 65535}, Transfer::pq, kBt2020Primaries);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(out[static_cast<std::size_t>(c)], 1.0f, 0.005f) << c;
    }
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(convert_one({38055, 38055, 38055, 0}, Transfer::pq, kBt2020Primaries)[3], 0.0f);
    // Alpha 0 leaves the colour alone: full signal still gives 10000 / 203, about 49.3.
    EXPECT_NEAR(convert_one({65535, 65535, 65535, 0}, Transfer::pq, kSrgb)[0], 10000.0f / 203.0f, 1e-3f);
}

TEST(HdrTransferTest, HlgBlackAndPeak) {
    const auto black = convert_one({0, 0, 0, 65535}, Transfer::hlg, kBt2020Primaries);
    const auto peak = convert_one({65535, 65535, 65535, 65535}, Transfer::hlg, kBt2020Primaries);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(black[static_cast<std::size_t>(c)], 0.0f);
        EXPECT_NEAR(peak[static_cast<std::size_t>(c)], 1000.0f / 203.0f, 1e-4f);
    }
}

TEST(HdrTransferTest, OutOfGamutStaysNegativeAndBatchMatchesSingle) {
    // Pure BT.2020 green lies outside sRGB: red and blue turn negative.
    const std::vector<std::uint16_t> samples{0, 40000, 0, 65535, 10000, 20000, 30000, 32768, 65535, 0, 0, 100};
    std::vector<float> out(12);
    signal_rgba16_to_linear_srgb(samples.data(), 3, Transfer::pq, kBt2020Primaries, out.data());
    EXPECT_LT(out[0], 0.0f);
    EXPECT_LT(out[2], 0.0f);
    for (std::size_t p = 0; p < 3; ++p) {
        const auto one = convert_one({samples[p * 4], samples[p * 4 + 1], samples[p * 4 + 2], samples[p * 4 + 3]},
                                     Transfer::pq, kBt2020Primaries);
        for (std::size_t c = 0; c < 4; ++c) {
            // Exact equality: a pixel's result must not depend on its neighbours or on its place
            // in the batch.
            EXPECT_EQ(out[p * 4 + c], one[c]);
        }
    }
}

}  // namespace
}  // namespace velmor::hdr
