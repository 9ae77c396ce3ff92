/*
 * Checks the develop settings as plain values, without decoding a picture: equality, defaults,
 * clamping, the noise reduction that follows from mode, ISO and sensor, and the list of file
 * extensions. Several tests are tables run through one loop, with a label that tells which row
 * failed. Settings outside their limits are expected to be brought into range, not refused.
 */
#include "formats/raw/camera_raw.h"
#include "formats/raw/raw_develop_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velmor::raw {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RawDevelopParams, EveryMemberTakesPartInEquality) {
    // Each row moves one member away from its default. A member added to DevelopParams is covered
    // only once it has a row here.
    const std::vector<std::function<void(DevelopParams&)>> changes = {
        [](DevelopParams& p) { p.processing_version = 2; },
        [](DevelopParams& p) { p.profile = RenderingProfile::neutral; },
        [](DevelopParams& p) { p.white_balance_mode = WhiteBalanceMode::custom; },
        [](DevelopParams& p) { p.white_balance.temperature = 5501.0; },
        [](DevelopParams& p) { p.white_balance.tint = -1.0; },
        [](DevelopParams& p) { p.exposure = 0.5; },
        [](DevelopParams& p) { p.highlight_recovery = HighlightRecovery::rebuild; },
        [](DevelopParams& p) { p.auto_brighten = true; },
        [](DevelopParams& p) { p.brightness = 1.25; },
        [](DevelopParams& p) { p.contrast = 10.0; },
        [](DevelopParams& p) { p.highlights = -10.0; },
        [](DevelopParams& p) { p.shadows = 10.0; },
        [](DevelopParams& p) { p.saturation = 10.0; },
        [](DevelopParams& p) { p.vibrance = 10.0; },
        [](DevelopParams& p) { p.demosaic = DemosaicMethod::dcb; },
        [](DevelopParams& p) { p.noise_reduction = NoiseReductionMode::off; },
        [](DevelopParams& p) { p.wavelet_denoise = 100; },
        [](DevelopParams& p) { p.fbdd = FbddLevel::full; },
        [](DevelopParams& p) { p.color_denoise_passes = 2; },
        [](DevelopParams& p) { p.half_size = true; },
    };
    const DevelopParams base;
    EXPECT_TRUE(base == DevelopParams{});
    for (std::size_t i = 0; i < changes.size(); ++i) {
        DevelopParams changed = base;
        changes[i](changed);
        // Both operand orders are tried, so a comparison that looks at only one side's value
        // cannot pass.
        EXPECT_FALSE(changed == base) << "change " << i;
        EXPECT_FALSE(base == changed) << "change " << i;
    }
}

TEST(RawDevelopParams, DoublesCompareByValue) {
    DevelopParams a;
    a.contrast = kNan;
    const DevelopParams copy = a;
    EXPECT_FALSE(a == copy);  // NaN equals nothing
    DevelopParams zero;
    DevelopParams negative_zero;
    negative_zero.exposure = -0.0;
    EXPECT_TRUE(zero == negative_zero);
}

TEST(RawDevelopParams, DefaultsAreTheBuiltInDevelopSettings) {
    const DevelopParams p;
    EXPECT_EQ(p.processing_version, 3);
    EXPECT_EQ(p.profile, RenderingProfile::natural);
    EXPECT_EQ(p.white_balance_mode, WhiteBalanceMode::as_shot);
    EXPECT_EQ(p.white_balance.temperature, 5500.0);
    EXPECT_EQ(p.brightness, 1.0);
    EXPECT_EQ(p.demosaic, DemosaicMethod::ahd);
    EXPECT_EQ(p.noise_reduction, NoiseReductionMode::automatic);
    EXPECT_EQ(p.fbdd, FbddLevel::off);
    EXPECT_FALSE(p.half_size);
}

// A value that is not finite goes back to its default and not to the nearest limit: infinite
// exposure becomes 0.0, not 3.0, and a NaN temperature becomes 5500. Finite values are clamped, so
// a tint of 400 becomes 150.
TEST(RawDevelopParams, NormalizingReplacesNonFiniteValuesThenClamps) {
    DevelopParams p;
    p.white_balance.temperature = kNan;
    p.white_balance.tint = 400.0;
    p.exposure = kInf;
    p.brightness = 10.0;
    p.contrast = -kInf;
    p.highlights = 250.0;
    p.shadows = -101.0;
    p.saturation = kNan;
    p.vibrance = 55.5;
    p.wavelet_denoise = 5000;
    p.color_denoise_passes = -3;
    // A method and a flag have no range, so normalizing must hand them through unchanged.
    p.demosaic = DemosaicMethod::dht;
    p.half_size = true;
    const DevelopParams n = normalize_develop_params(p);
    EXPECT_EQ(n.white_balance.temperature, 5500.0);
    EXPECT_EQ(n.white_balance.tint, 150.0);
    EXPECT_EQ(n.exposure, 0.0);
    EXPECT_EQ(n.brightness, 4.0);
    EXPECT_EQ(n.contrast, 0.0);
    EXPECT_EQ(n.highlights, 100.0);
    EXPECT_EQ(n.shadows, -100.0);
    EXPECT_EQ(n.saturation, 0.0);
    EXPECT_EQ(n.vibrance, 55.5);
    EXPECT_EQ(n.wavelet_denoise, 1000);
    EXPECT_EQ(n.color_denoise_passes, 0);
    EXPECT_EQ(n.demosaic, DemosaicMethod::dht);
    EXPECT_TRUE(n.half_size);
    EXPECT_EQ(n.profile, RenderingProfile::natural);

    struct Range {
        // A pointer to member lets one loop set and read a different setting for each row.
        double DevelopParams::*member;
        double low;
        double high;
    };
    const Range ranges[] = {
        {&DevelopParams::exposure, -2.0, 3.0},   {&DevelopParams::brightness, 0.25, 4.0},
        {&DevelopParams::contrast, -100.0, 100.0}, {&DevelopParams::vibrance, -100.0, 100.0},
    };
    for (const Range& r : ranges) {
        DevelopParams low;
        // A huge but finite value must stop at the limit; an infinite one would be reset to the
        // default instead and miss the limit.
        low.*r.member = -1e9;
        DevelopParams high;
        high.*r.member = 1e9;
        EXPECT_EQ(normalize_develop_params(low).*r.member, r.low);
        EXPECT_EQ(normalize_develop_params(high).*r.member, r.high);
    }
    // The temperature lies inside white_balance, where a pointer to a member of DevelopParams
    // cannot reach it, so its lower limit is tested apart.
    DevelopParams cold;
    cold.white_balance.temperature = 100.0;
    EXPECT_EQ(normalize_develop_params(cold).white_balance.temperature, 2000.0);
}

TEST(RawDevelopParams, VersionOneIsNeutralWithoutColourPasses) {
    DevelopParams p;
    // Version 1 overrides what the caller asked for: the default natural profile turns neutral and
    // the three colour passes turn to none. The same settings under version 2 keep both.
    p.processing_version = 1;
    p.color_denoise_passes = 3;
    const DevelopParams n = normalize_develop_params(p);
    EXPECT_EQ(n.profile, RenderingProfile::neutral);
    EXPECT_EQ(n.color_denoise_passes, 0);

    p.processing_version = 2;
    EXPECT_EQ(normalize_develop_params(p).color_denoise_passes, 3);
    EXPECT_EQ(normalize_develop_params(p).profile, RenderingProfile::natural);
}

TEST(RawNoiseReduction, FollowsTheModeTheIsoAndTheSensor) {
    RawFileInfo bayer;
    bayer.regular_bayer = true;
    RawFileInfo xtrans;
    xtrans.xtrans = true;

    struct Case {
        NoiseReductionMode mode;
        int version;
        double iso;
        bool regular;
        EffectiveNoiseReduction expected;
    };
    // The automatic thresholds for versions 2 and 3 fit 100 per doubling above ISO 400: 800 gives
    // 100, 1600 gives 200, 3200 gives 300, with a cap at 500. Version 1 has half of that at 3200.
    // In automatic mode an ISO of NaN or 0, or a sensor that is not regular Bayer, yields no
    // reduction and iso_known false.
    const Case cases[] = {
        {NoiseReductionMode::automatic, 3, 3200.0, true, {300, 2, true, 2}},
        {NoiseReductionMode::automatic, 1, 3200.0, true, {150, 2, true, 0}},
        {NoiseReductionMode::automatic, 2, 800.0, true, {100, 1, true, 1}},
        {NoiseReductionMode::automatic, 3, 1600.0, true, {200, 2, true, 2}},
        {NoiseReductionMode::automatic, 3, 200.0, true, {0, 0, true, 0}},
        {NoiseReductionMode::automatic, 3, 1e9, true, {500, 2, true, 2}},  // at most 5f
        {NoiseReductionMode::automatic, 3, 3200.0, false, {0, 0, false, 0}},
        {NoiseReductionMode::automatic, 3, kNan, true, {0, 0, false, 0}},
        {NoiseReductionMode::automatic, 3, 0.0, true, {0, 0, false, 0}},
        {NoiseReductionMode::off, 3, 3200.0, true, {0, 0, true, 0}},
        {NoiseReductionMode::manual, 3, 100.0, true, {1000, 1, true, 4}},
        {NoiseReductionMode::manual, 1, 100.0, true, {1000, 1, true, 0}},
        {NoiseReductionMode::manual, 3, 100.0, false, {1000, 1, false, 0}},
    };
    for (const Case& c : cases) {
        DevelopParams p;
        p.noise_reduction = c.mode;
        p.processing_version = c.version;
        // These values exceed their limits on purpose: the manual rows must show 1500 lowered to
        // 1000 and 9 passes lowered to 4, and the automatic and off rows must ignore them.
        p.wavelet_denoise = 1500;
        p.fbdd = FbddLevel::light;
        p.color_denoise_passes = 9;
        // A copy, so the ISO of one row does not leak into the next.
        RawFileInfo info = c.regular ? bayer : xtrans;
        info.iso = c.iso;
        const EffectiveNoiseReduction got = effective_noise_reduction(p, info);
        const std::string label = std::to_string(static_cast<int>(c.mode)) + " v" + std::to_string(c.version) +
                                  " iso " + std::to_string(c.iso) + (c.regular ? " bayer" : " other");
        EXPECT_EQ(got.wavelet_threshold, c.expected.wavelet_threshold) << label;
        EXPECT_EQ(got.fbdd, c.expected.fbdd) << label;
        EXPECT_EQ(got.iso_known, c.expected.iso_known) << label;
        EXPECT_EQ(got.color_passes, c.expected.color_passes) << label;
    }
}

TEST(RawExtensions, ListsTheTwentyFourExtensionsInOrder) {
    const std::vector<std::string> expected = {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "sr2",
                                               "srf", "orf", "raf", "rw2", "pef", "srw", "mrw", "3fr",
                                               "fff", "iiq", "erf", "kdc", "dcr", "mos", "rwl", "x3f"};
    EXPECT_EQ(camera_raw_extensions(), expected);
    // Equal addresses show that repeated calls hand out the same list and do not build a new one.
    EXPECT_EQ(&camera_raw_extensions(), &camera_raw_extensions());
    for (const std::string& extension : expected) {
        EXPECT_TRUE(is_camera_raw_extension(extension)) << extension;
    }
    // The match is exact, so a caller has to lower the case and remove the dot or blanks first.
    for (const char* other : {"NEF", "Dng", ".nef", "jpg", "", "nef "}) {
        EXPECT_FALSE(is_camera_raw_extension(other)) << other;
    }
}

}  // namespace
}  // namespace velmor::raw
