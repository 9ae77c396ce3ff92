#include "formats/raw/raw_white_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmor::raw {
namespace {

// A plausible camera-from-XYZ matrix with a fourth (second green) row.
constexpr CameraMatrix kCamera = {{
    {0.70, -0.15, -0.05},
    {-0.40, 1.20, 0.20},
    {-0.08, 0.18, 0.60},
    {-0.38, 1.15, 0.22},
}};

TEST(RawWhiteBalance, ChromaticityFollowsPlanckianThenDaylightLocus) {
    struct Case {
        double temperature;
        double x;
        double y;
    };
    // Values of the Kang and CIE daylight formulas.
    const Case cases[] = {
        {6504.0, 0.3127, 0.3291},  // D65
        {5003.0, 0.3457, 0.3585},  // D50
        {2856.0, 0.4476, 0.4074},  // illuminant A on the Planckian locus
    };
    for (const Case& c : cases) {
        const Chromaticity xy = chromaticity_for_temperature(c.temperature);
        EXPECT_NEAR(xy.x, c.x, 6e-4) << c.temperature;
        EXPECT_NEAR(xy.y, c.y, 6e-4) << c.temperature;
    }
}

TEST(RawWhiteBalance, TemperaturesOutsideTheRangeAreClampedBothWays) {
    const Chromaticity low = chromaticity_for_temperature(1000.0);
    EXPECT_EQ(low.x, chromaticity_for_temperature(1667.0).x);
    EXPECT_EQ(low.y, chromaticity_for_temperature(1667.0).y);
    EXPECT_EQ(chromaticity_for_temperature(30000.0).x, chromaticity_for_temperature(25000.0).x);

    EXPECT_EQ(multipliers_for_white_balance({1000.0, 20.0}, kCamera),
              multipliers_for_white_balance({1667.0, 20.0}, kCamera));
    EXPECT_EQ(multipliers_for_white_balance({30000.0, -20.0}, kCamera),
              multipliers_for_white_balance({25000.0, -20.0}, kCamera));

    const auto cold = white_balance_for_multipliers(multipliers_for_white_balance({1000.0, 0.0}, kCamera), kCamera);
    ASSERT_TRUE(cold);
    EXPECT_NEAR(cold->temperature, 1667.0, 1.0);
    const auto hot = white_balance_for_multipliers(multipliers_for_white_balance({30000.0, 0.0}, kCamera), kCamera);
    ASSERT_TRUE(hot);
    EXPECT_NEAR(hot->temperature, 25000.0, 5.0);
}

TEST(RawWhiteBalance, MultipliersRoundTripThroughTemperatureAndTint) {
    struct Band {
        std::vector<double> temperatures;
        std::vector<double> tints;
    };
    // The locus jumps where the Planckian fit hands over to the daylight
    // locus (4000 K), so whites near that seam, and strongly tinted whites
    // that end up nearer the other side of it, come back on the other side;
    // large tints at low temperatures leave the spectral locus altogether.
    const Band bands[] = {
        {{1667}, {-50, -20, 0, 20}},
        {{1900, 2222, 2800, 3500}, {-50, -20, 0, 20, 50}},
        {{4500, 5000, 5500}, {-50, -20, 0, 20, 50}},
        {{6500, 7000, 7100, 9000, 12000, 18000, 25000}, {-150, -60, 0, 35, 150}},
    };
    for (const Band& band : bands) {
        for (double t : band.temperatures) {
            for (double tint : band.tints) {
                const ChannelMultipliers mul = multipliers_for_white_balance({t, tint}, kCamera);
                EXPECT_EQ(mul[1], 1.0);
                const std::optional<WhiteBalance> back = white_balance_for_multipliers(mul, kCamera);
                ASSERT_TRUE(back) << t << " " << tint;
                EXPECT_NEAR(back->temperature, t, t * 2e-4) << t << " " << tint;
                EXPECT_NEAR(back->tint, tint, 0.05) << t << " " << tint;
            }
        }
    }
}

TEST(RawWhiteBalance, LowerTemperatureNeedsMoreBlueGainAndPositiveTintLessGreen) {
    const ChannelMultipliers warm = multipliers_for_white_balance({3000.0, 0.0}, kCamera);
    const ChannelMultipliers cool = multipliers_for_white_balance({8000.0, 0.0}, kCamera);
    EXPECT_GT(warm[2], cool[2]);  // a warm light is low in blue
    EXPECT_LT(warm[0], cool[0]);

    // Positive tint puts the white above the locus (greener), so red and
    // blue are raised against green.
    const ChannelMultipliers neutral = multipliers_for_white_balance({5500.0, 0.0}, kCamera);
    const ChannelMultipliers tinted = multipliers_for_white_balance({5500.0, 50.0}, kCamera);
    EXPECT_GT(tinted[0], neutral[0]);
    EXPECT_GT(tinted[2], neutral[2]);
}

TEST(RawWhiteBalance, MatrixWithAZeroRowFallsBackToSrgb) {
    CameraMatrix broken = kCamera;
    broken[1] = {0.0, 0.0, 0.0};
    const WhiteBalance balance{4200.0, 12.0};
    EXPECT_EQ(multipliers_for_white_balance(balance, broken), multipliers_for_white_balance(balance, kSrgbCameraMatrix));
    const ChannelMultipliers mul = {1.9, 1.0, 1.4, 1.0};
    const auto a = white_balance_for_multipliers(mul, broken);
    const auto b = white_balance_for_multipliers(mul, kSrgbCameraMatrix);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->temperature, b->temperature);
    EXPECT_EQ(a->tint, b->tint);
}

TEST(RawWhiteBalance, FourthMultiplierComesFromTheFourthRowOrIsOne) {
    const ChannelMultipliers with_row = multipliers_for_white_balance({5000.0, 0.0}, kCamera);
    const Chromaticity xy = chromaticity_for_temperature(5000.0);
    const double xyz[3] = {xy.x / xy.y, 1.0, (1.0 - xy.x - xy.y) / xy.y};
    const double green = kCamera[1][0] * xyz[0] + kCamera[1][1] * xyz[1] + kCamera[1][2] * xyz[2];
    const double fourth = kCamera[3][0] * xyz[0] + kCamera[3][1] * xyz[1] + kCamera[3][2] * xyz[2];
    EXPECT_NEAR(with_row[3], green / fourth, 1e-12);

    CameraMatrix three_colours = kCamera;
    three_colours[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(multipliers_for_white_balance({5000.0, 0.0}, three_colours)[3], 1.0);
}

TEST(RawWhiteBalance, UnusableMultipliersOrMatrixGiveNoAnswer) {
    const ChannelMultipliers refused[] = {
        {0.0, 1.0, 1.5, 1.0}, {2.0, 0.0, 1.5, 1.0}, {2.0, 1.0, -1.5, 1.0},
        {-2.0, 1.0, 1.5, 1.0}, {NAN, 1.0, 1.5, 1.0},
    };
    for (const ChannelMultipliers& mul : refused) {
        EXPECT_FALSE(white_balance_for_multipliers(mul, kCamera)) << mul[0] << " " << mul[1] << " " << mul[2];
    }
    // A zero fourth multiplier is not used.
    EXPECT_TRUE(white_balance_for_multipliers({2.0, 1.0, 1.5, 0.0}, kCamera));

    // Rows that are not zero but dependent cannot be inverted.
    const CameraMatrix singular = {{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {0.5, 0.1, 0.2}, {0.0, 0.0, 0.0}}};
    EXPECT_FALSE(white_balance_for_multipliers({2.0, 1.0, 1.5, 1.0}, singular));
}

}  // namespace
}  // namespace velmor::raw
