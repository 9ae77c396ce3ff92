/*
 * Checks the last stage of raw development, which turns 16-bit samples into 8-bit RGB, and the
 * text built for LibRaw error codes. Parameters and a colour count are first prepared into a
 * stage, which is then rendered with the samples, their dimensions, a reduction factor and an
 * optional row callback. Neutral parameters isolate rounding, block averaging and channel order;
 * the other cases switch on the profile, tone curve and colour step and repeat the work by hand to
 * pin their order.
 */
#include "formats/raw/camera_raw_p.h"

#include "core/retouch/tone_curve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor::raw::detail {
namespace {

// Samples go in as raw bytes in the host's own byte order, two per value.
std::vector<std::uint8_t> samples_of(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The neutral profile leaves the stage without a profile table, so with the other settings at
// their defaults only averaging and the reduction to 8 bits change a value.
DevelopParams neutral_params() {
    DevelopParams p;
    p.profile = RenderingProfile::neutral;
    return p;
}

TEST(RawToneStage, ReducesSixteenBitsToEightWithRounding) {
    // The pairs sit on both sides of the rounding steps of (v * 255 + 32767) / 65535: 128 gives
    // 65407 / 65535 = 0, and 129 gives 65662 / 65535 = 1.
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> cases = {
        {0, 0}, {128, 0}, {129, 1}, {385, 1}, {386, 2}, {32768, 128}, {65406, 254}, {65407, 255}, {65535, 255},
    };
    std::vector<std::uint16_t> values;
    for (const auto& c : cases) {
        values.push_back(c.first);
    }
    const ToneStage stage = prepare_tone_stage(neutral_params(), 1);
    const auto rgb = render_tone_stage(samples_of(values), static_cast<int>(values.size()), 1, 1, 1, stage, {});
    // One-colour input still yields three bytes per pixel, with the grey repeated in each.
    ASSERT_EQ(rgb.size(), values.size() * 3);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(rgb[i * 3 + c], cases[i].second) << cases[i].first;
        }
    }
}

TEST(RawToneStage, AveragesBlocksClippedAtTheEdges) {
    // 3 × 3 single-colour samples reduced by 2: blocks of 4, 2, 2 and 1.
    const std::vector<std::uint16_t> values = {
        1000, 2000, 30000,  //
        3000, 4001, 50000,  //
        65535, 0, 12345,
    };
    const ToneStage stage = prepare_tone_stage(neutral_params(), 1);
    const auto rgb = render_tone_stage(samples_of(values), 3, 3, 1, 2, stage, {});
    ASSERT_EQ(rgb.size(), std::size_t{2 * 2 * 3});
    // Rounding happens twice, first in the 16-bit average and then in the step to 8 bits. The
    // first block sums to 10001, averages to 10003 / 4 = 2500 and ends as 10.
    const auto eight = [](std::uint64_t sum, std::uint64_t n) {
        const std::uint64_t average = (sum + n / 2) / n;
        return static_cast<std::uint8_t>((average * 255 + 32767) / 65535);
    };
    EXPECT_EQ(rgb[0], eight(1000 + 2000 + 3000 + 4001, 4));
    // The divisor is the number of samples really inside the image: 80000 / 2 = 40000, which gives
    // 156. Dividing by a full block of 4 would darken the edges.
    EXPECT_EQ(rgb[3], eight(30000 + 50000, 2));
    EXPECT_EQ(rgb[6], eight(65535 + 0, 2));
    EXPECT_EQ(rgb[9], eight(12345, 1));
}

TEST(RawToneStage, ThreeColourPixelsKeepTheirChannels) {
    const std::vector<std::uint16_t> values = {65535, 32768, 0, 0, 65535, 129};
    const ToneStage stage = prepare_tone_stage(neutral_params(), 3);
    EXPECT_FALSE(stage.color);
    const auto rgb = render_tone_stage(samples_of(values), 2, 1, 3, 1, stage, {});
    EXPECT_EQ(rgb, (std::vector<std::uint8_t>{255, 128, 0, 0, 255, 1}));
}

TEST(RawToneStage, AppliesToneCurveProfileAndColourInThatOrder) {
    DevelopParams p;
    p.contrast = 40.0;
    p.shadows = 20.0;
    p.saturation = 30.0;
    p.vibrance = -10.0;
    const ToneStage stage = prepare_tone_stage(p, 3);
    ASSERT_TRUE(stage.color);
    // Comparing addresses shows that the stage points at the shared table and holds no copy.
    ASSERT_EQ(stage.profile_lut, &current_profile_lut());

    std::uint16_t px[3] = {40000, 20000, 9000};
    // The samples are copied out of px before the lines below change it in place.
    const auto rgb = render_tone_stage(samples_of({px[0], px[1], px[2]}), 1, 1, 3, 1, stage, {});
    apply_natural_profile(std::span<std::uint16_t, 3>(px), current_profile_lut(), 3);
    const std::vector<std::uint16_t> tone = build_tone_lut(ToneParams{40.0, 0.0, 20.0});
    // The curve works on each channel separately, with the 16-bit value itself as the index.
    for (std::uint16_t& v : px) {
        v = tone[v];
    }
    apply_color(std::span<std::uint16_t>(px, 3), 30.0, -10.0);
    for (int c = 0; c < 3; ++c) {
        // The reduction to 8 bits comes last, so the earlier steps keep 16-bit precision.
        EXPECT_EQ(rgb[c], (std::uint32_t(px[c]) * 255 + 32767) / 65535) << c;
    }
}

TEST(RawToneStage, ProfileTablesFollowTheProcessingVersion) {
    DevelopParams p;
    p.processing_version = 2;
    EXPECT_EQ(prepare_tone_stage(p, 3).profile_lut, &original_profile_lut());
    p.processing_version = 3;
    EXPECT_EQ(prepare_tone_stage(p, 3).profile_lut, &current_profile_lut());
    // The neutral profile wins over the processing version, which is still 3 here.
    p.profile = RenderingProfile::neutral;
    EXPECT_EQ(prepare_tone_stage(p, 3).profile_lut, nullptr);
    // Saturation alone turns the colour step on, even without a profile table.
    p.saturation = 50.0;
    EXPECT_TRUE(prepare_tone_stage(p, 3).color);
    EXPECT_FALSE(prepare_tone_stage(p, 1).color);  // grey images get no colour step
}

TEST(RawToneStage, CallsBeforeEachRowAndLetsItsExceptionThrough) {
    const std::vector<std::uint16_t> values(5 * 5, 1000);
    const ToneStage stage = prepare_tone_stage(neutral_params(), 1);
    std::vector<std::pair<int, int>> calls;
    (void)render_tone_stage(samples_of(values), 5, 5, 1, 2, stage,
                            [&calls](int row, int rows) { calls.emplace_back(row, rows); });
    // The callback counts output rows: 5 input rows reduced by 2 make 3, the last from a single
    // input row.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));

    EXPECT_THROW((void)render_tone_stage(samples_of(values), 5, 5, 1, 1, stage,
                                         [](int row, int) {
                                             // Without reduction there are 5 output rows, so row 2
                                             // is reached midway and the exception must come out
                                             // with its type unchanged.
                                             if (row == 2) throw std::runtime_error("stop");
                                         }),
                 std::runtime_error);
}

TEST(RawErrorMessages, NameTheStageAndExplainTheCode) {
    const std::string remark =
        " (lossy- and deflate-compressed DNG variants and a few newest proprietary compressions are not supported)";
    const std::vector<std::tuple<int, const char*, std::string>> cases = {
        {-2, "open", "Camera raw open failed: this is not a supported camera raw file" + remark},
        {-100007, "decode", "Camera raw decode failed: not enough memory to decode the sensor data"},
        {-100008, "decode", "Camera raw decode failed: the file appears damaged or truncated"},
        {-100009, "open", "Camera raw open failed: the file appears damaged or truncated"},
        {-100012, "decode", "Camera raw decode failed: the sensor data is larger than the decoder supports"},
    };
    for (const auto& [code, stage, text] : cases) {
        EXPECT_EQ(libraw_error_message(code, stage), text) << code;
    }
    // Other codes carry LibRaw's own text; the unsupported-thumbnail code
    // gets the remark as well.
    const std::string other = libraw_error_message(-4, "develop");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(other.rfind("Camera raw develop failed: ", 0), 0u);
    EXPECT_GT(other.size(), std::string("Camera raw develop failed: ").size());
    const std::string thumbnail = libraw_error_message(-6, "open");
    // Only the tail is compared, which leaves LibRaw's own wording in front of it open.
    EXPECT_EQ(thumbnail.substr(thumbnail.size() - remark.size()), remark);
}

}  // namespace
}  // namespace velmor::raw::detail
