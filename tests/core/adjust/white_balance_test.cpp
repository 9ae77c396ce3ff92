/*
 * Checks the steps from tone curve to finished white balance. The two shared curves must have
 * rising tables and must undo themselves through forward and inverse. Temperature and tint then
 * yield a matrix and three channel limits, which are checked directly, and
 * temperature_tint_transfer is checked on colours in 0 to 1. The last test runs the opposite way,
 * from a sampled colour to the sliders that neutralise it.
 */
#include "core/adjust/white_balance.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace velmor {
namespace {

// Strictly rising entries give each table value a single position, which an inverse lookup depends
// on; two equal neighbours would make it ambiguous. The last entry is exactly 0, the logarithm of
// 1.
TEST(ToneCurve, TableShape) {
    for (const ToneCurve* curve : {&white_balance_tone_curve(), &color_vibrance_curve()}) {
        const auto& e = curve->entries();
        EXPECT_EQ(e.back(), 0.0);
        for (std::size_t i = 1; i < e.size(); ++i) {
            ASSERT_GT(e[i], e[i - 1]) << i;
        }
        EXPECT_LT(e[e.size() - 2], 0.0);
    }
}

TEST(ToneCurve, FlatDensityIsTheLogarithm) {
    const ToneCurve flat(std::array<double, 13>{});
    // The error term grows with 1 / x², so the lowest entries would miss the 1e-6 tolerance if the
    // step were checked there; starting at 600 keeps to the part where the logarithm is matched
    // closely.
    for (std::size_t i = 600; i < ToneCurve::kSize; i += 97) {
        const double x = 0.0001 + static_cast<double>(i) * ToneCurve::kStep;
        // Within the trapezoids' error, Δ² / 12 × (1 / x² − 1).
        EXPECT_NEAR(flat.entries()[i], std::log(x), 1e-6) << i;
    }
    // So the forward lookup is the cube root.
    for (const double v : {0.001, 0.2, 0.5, 0.9, 1.0}) {
        // The cube root of v is exp(ln(v) / 3), so a table of logarithms gives forward(0.001)
        // close to 0.1.
        EXPECT_NEAR(flat.forward(v), std::cbrt(v), 1e-7) << v;
    }
}

TEST(ToneCurve, ForwardThenInverseReturnsTheValue) {
    for (const ToneCurve* curve : {&white_balance_tone_curve(), &color_vibrance_curve()}) {
        // Multiplying by 1.37 spreads 66 samples evenly on a logarithmic scale, so tiny values get
        // as much attention as large ones. The last sample is about 0.77, which is why 1.0 has its
        // own check below.
        for (double v = 1e-9; v <= 1.0; v *= 1.37) {
            EXPECT_NEAR(curve->inverse(curve->forward(v)), v, 1e-12 + 1e-9 * v) << v;
        }
        EXPECT_NEAR(curve->inverse(curve->forward(1.0)), 1.0, 1e-12);
        EXPECT_EQ(curve->forward(0.0), 0.0);
        EXPECT_EQ(curve->forward(-1.0), 0.0);
        EXPECT_EQ(curve->forward(std::nan("")), 0.0);
        EXPECT_EQ(curve->forward(5.0), 1.0);
        EXPECT_EQ(curve->inverse(0.0), 0.0);
        EXPECT_EQ(curve->inverse(3.0), 1.0);
    }
    EXPECT_NEAR(white_balance_tone_curve().forward(0.5), 0.10805421701675579, 1e-12);
    EXPECT_NEAR(color_vibrance_curve().forward(0.25), 0.14035734670916383, 1e-12);
}

TEST(WhiteBalance, ReciprocalTemperature) {
    // The unit is a million divided by kelvin, so 1000000 / 502.58 is about 1990 K, and a higher
    // slider gives a smaller number.
    EXPECT_NEAR(white_balance_reciprocal_temperature(-100), 502.58, 0.01);  // near 1990 K
    EXPECT_NEAR(white_balance_reciprocal_temperature(100), 16.77, 0.01);    // near 59600 K
    EXPECT_NEAR(white_balance_reciprocal_temperature(0), 199.927, 0.001);   // about 5000 K
    EXPECT_EQ(white_balance_reciprocal_temperature(INT_MIN), white_balance_reciprocal_temperature(-100));
}

TEST(WhiteBalance, NeutralControlsAreNearlyTheIdentity) {
    const WhiteBalance balance = white_balance_for(0, 0);
    for (int i = 0; i < 9; ++i) {
        // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
        EXPECT_NEAR(balance.matrix[static_cast<std::size_t>(i)], i % 4 == 0 ? 1.0 : 0.0, 1e-6) << i;
    }
    for (const double limit : balance.limits) {
        EXPECT_NEAR(limit, 1.0, 1e-6);
    }
    // A warm white leaves blue least room, a cool one red.
    const WhiteBalance warm = white_balance_for(-100, 0);
    EXPECT_NEAR(warm.limits[1], 0.5693064395362877, 1e-9);
    EXPECT_NEAR(warm.limits[2], 0.08253073121821523, 1e-9);
    const WhiteBalance cool = white_balance_for(100, 100);
    EXPECT_NEAR(cool.limits[0], 0.2610999127635945, 1e-9);
    EXPECT_NEAR(cool.limits[1], 0.5065627047221863, 1e-9);
    // Alternating pairs on one thread never hand back a stale balance.
    EXPECT_EQ(white_balance_for(-100, 0).limits, warm.limits);
    // INT_MAX is limited to 100 for both sliders, so this must equal the balance for (100, 100)
    // exactly.
    EXPECT_EQ(white_balance_for(INT_MAX, INT_MAX).limits, cool.limits);
}

// In the two neutral rows -0.5 and NaN become 0 and 2.0 becomes 1, while the other channels must
// hold to 1e-9. That is tighter than the 1e-6 within which the neutral matrix is the identity. In
// the other rows an expected 1 is a channel that reached the upper limit.
TEST(WhiteBalance, TemperatureTintTransfer) {
    using C = Color3;
    struct Case {
        int temperature;
        int tint;
        C in;
        C out;
    };
    const Case cases[] = {
        {0, 0, {-0.5, 0.3, 2.0}, {0.0, 0.3, 1.0}},
        {0, 0, {std::nan(""), 0.25, 0.5}, {0.0, 0.25, 0.5}},
        {-100, 0, {0.5, 0.5, 0.5}, {0.6675612311298222, 0.7373362505182766, 1}},
        {100, 0, {0.5, 0.5, 0.5}, {1, 0.7627496197585789, 0.4672282576109136}},
        {0, 100, {0.5, 0.5, 0.5}, {0.6122466366053084, 0.4807293571937829, 0.9272920592583075}},
        {0, -100, {0.5, 0.5, 0.5}, {0.4059175601634593, 0.8534462220649726, 0.4697100983989877}},
        {37, -22, {0.2, 0.6, 0.1}, {0.40688602910736665, 0.8059812459907171, 0.08716782247139881}},
        {-60, 45, {0.9, 0.3, 0.05}, {0.5223745166723903, 0.453695979104538, 1}},
        {5, 0, {0.3, 0.3, 0.3}, {0.342435223010353, 0.32367144067655823, 0.2960178807690852}},
        {-37, 64, {0.05, 0.5, 0.95}, {0.5459205217439045, 0.6168526852247663, 1}},
        // Controls beyond ±100 clamp.
        {INT_MIN, 0, {0.5, 0.5, 0.5}, {0.6675612311298222, 0.7373362505182766, 1}},
    };
    for (const Case& c : cases) {
        const C out = temperature_tint_transfer(c.temperature, c.tint, c.in);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[static_cast<std::size_t>(i)], c.out[static_cast<std::size_t>(i)], 1e-9)
                << c.temperature << ", " << c.tint << " channel " << i;
        }
    }
    // Non-numbers read as 0 once a control is set.
    EXPECT_EQ(temperature_tint_transfer(20, 0, {std::nan(""), 0.0, 0.0}), temperature_tint_transfer(20, 0, {}));
}

// Equal channels need no correction, black included, so they give 0, 0 and a score of 0. The
// reddish 200, 150, 100 needs a negative temperature and the bluish 90, 110, 160 a positive one.
TEST(WhiteBalance, NeutralSearch) {
    struct Case {
        double r, g, b;
        int temperature;
        int tint;
        double score;
    };
    const Case cases[] = {
        {128, 128, 128, 0, 0, 0.0},
        {0, 0, 0, 0, 0, 0.0},
        {255, 255, 255, 0, 0, 0.0},
        {200, 150, 100, -47, -13, 0.004933857451754096},
        {90, 110, 160, 44, -18, 0.007275945935016701},
        // A clipped channel is searched without the penalty for clipping.
        {255, 200, 150, -56, -10, 0.0032829641377664386},
    };
    for (const Case& c : cases) {
        const NeutralTemperatureTint got = neutral_temperature_tint(c.r, c.g, c.b);
        EXPECT_EQ(got.temperature, c.temperature) << c.r << ' ' << c.g << ' ' << c.b;
        EXPECT_EQ(got.tint, c.tint) << c.r << ' ' << c.g << ' ' << c.b;
        EXPECT_NEAR(got.score, c.score, 1e-9);
    }
}

}  // namespace
}  // namespace velmor
