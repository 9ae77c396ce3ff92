/*
 * Sends complete raw files, built in memory, through the decoder and compares file facts, pixels
 * and error texts with values that can be worked out by hand. A DevelopSession keeps one file and
 * is developed repeatedly with different settings, so the tests also watch what has to survive
 * between runs: the cached draft, the decoder's sizes and the ability to go on after a cancelled
 * run. Full, half-size and draft results are checked against each other instead of against stored
 * pictures. The last tests turn the result into a document and reach the same code through the
 * format registry.
 */
#include "formats/raw/camera_raw.h"

#include "formats/builtin_formats.h"

#include "formats/raw/dng_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmor::raw {
namespace {

using test::build_dng;
using test::DngFixture;

// The tail of the refusal text for files that cannot be opened, shared by the tests that compare
// the whole message.
const std::string kRemark =
    " (lossy- and deflate-compressed DNG variants and a few newest proprietary compressions are not supported)";

// Returns the message of the expected exception type, including types derived from it. Any other
// exception passes through and fails the test, and a call that throws nothing gives "no error",
// which no test expects.
template <typename Exception = std::runtime_error, typename Call>
std::string error_of(Call&& call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return "no error";
}

// Raw values that the camera's own multipliers (2, 1, 1.6) turn into a
// neutral grey of `green`.
DngFixture grey_card(std::uint16_t green = 2000) {
    DngFixture f;
    f.sample = [green](int x, int y, int) -> std::uint16_t {
        // Position within the 2 × 2 tile: 0 is the red site, 3 the blue one, 1 and 2 are green.
        // This holds only for the fixture's default mosaic, so a test that changes cfa cannot use
        // this card.
        const int color = (y % 2) * 2 + (x % 2);  // RGGB
        // Dividing by the multiplier lets white balance multiply it back: with green at 2000, red
        // is 1000 and 1000 × 2 = 2000, blue is 1250 and 1250 × 1.6 = 2000.
        if (color == 0) return static_cast<std::uint16_t>(green / 2);
        if (color == 3) return static_cast<std::uint16_t>(green / 1.6);
        return green;
    };
    return f;
}

// The default natural profile changes the tones, which would blur comparisons of white balance and
// of averaged pixels.
DevelopParams neutral_params() {
    DevelopParams p;
    p.profile = RenderingProfile::neutral;
    return p;
}

DevelopOptions draft_options() {
    DevelopOptions options;
    options.quality = DevelopQuality::draft;
    return options;
}

// The distance between the largest and smallest channel of a pixel, 0 for a pure grey. The index
// counts pixels, not bytes.
int spread(const std::vector<std::uint8_t>& rgb, std::size_t pixel) {
    const std::uint8_t* p = rgb.data() + pixel * 3;
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

double mean(const std::vector<std::uint8_t>& rgb) {
    double sum = 0.0;
    for (std::uint8_t v : rgb) sum += v;
    return rgb.empty() ? 0.0 : sum / static_cast<double>(rgb.size());
}

TEST(RawDevelopSession, GathersTheFileFacts) {
    DngFixture f = grey_card();
    f.preview_jpeg = test::tiny_jpeg_bytes();
    f.iso = 400;
    const DevelopSession session(build_dng(f));
    const RawFileInfo& info = session.info();
    EXPECT_EQ(info.make, "Velmor");
    EXPECT_EQ(info.model, "Test Camera");
    EXPECT_DOUBLE_EQ(info.iso, 400.0);
    // LibRaw keeps these values as floats, in which 1/125 and 5.6 are not exact, so they are
    // compared with a tolerance.
    EXPECT_NEAR(info.shutter, 1.0 / 125.0, 1e-6);
    EXPECT_NEAR(info.aperture, 5.6, 1e-5);
    EXPECT_NEAR(info.focal_length, 35.0, 1e-5);
    // 2024-05-06 07:08:09, read as local time.
    EXPECT_LE(std::llabs(info.timestamp - 1714979289LL), 14LL * 3600);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 24);
    EXPECT_EQ(info.flip, 0);
    EXPECT_FALSE(info.xtrans);
    EXPECT_FALSE(info.foveon);
    EXPECT_TRUE(info.regular_bayer);
    EXPECT_EQ(info.embedded_jpeg, test::tiny_jpeg_bytes());

    // The camera's multipliers (2, 1, 1.6) as temperature and tint, through
    // the sRGB matrix since the file gives LibRaw no camera matrix.
    ASSERT_TRUE(info.as_shot);
    const std::optional<WhiteBalance> expected = white_balance_for_multipliers({2.0, 1.0, 1.6, 1.0}, kSrgbCameraMatrix);
    ASSERT_TRUE(expected);
    EXPECT_NEAR(info.as_shot->temperature, expected->temperature, 1e-3);
    EXPECT_NEAR(info.as_shot->tint, expected->tint, 1e-3);
}

TEST(RawDevelopSession, LinearRawFilesAreNotDemosaiced) {
    DngFixture f;
    f.linear_raw = true;
    f.has_as_shot_neutral = false;
    DevelopSession session(build_dng(f));
    EXPECT_FALSE(session.info().regular_bayer);
    EXPECT_TRUE(session.info().embedded_jpeg.empty());

    DevelopParams p;
    // Manual mode asks for all three steps, so the result shows which ones the develop drops for
    // this file: the wavelet threshold stays at 50, while FBDD and the colour passes go to 0.
    p.noise_reduction = NoiseReductionMode::manual;
    p.wavelet_denoise = 50;
    p.fbdd = FbddLevel::full;
    p.color_denoise_passes = 2;
    const auto image = session.develop(p, {});
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 24);
    // The method is empty when no demosaicing took place, instead of naming the one from the
    // settings.
    EXPECT_FALSE(image.demosaic);
    EXPECT_EQ(image.noise_reduction.wavelet_threshold, 50);
    EXPECT_EQ(image.noise_reduction.fbdd, 0);  // only for regular Bayer sensors
    EXPECT_EQ(image.noise_reduction.color_passes, 0);
    // False although the file states ISO 100, as the sensor is not regular Bayer.
    EXPECT_FALSE(image.noise_reduction.iso_known);
}

TEST(RawDevelopSession, EveryTwoByTwoMosaicWithOneRedAndOneBlueIsRegularBayer) {
    // The four placements of the tile: RGGB, GRBG, BGGR and GBRG.
    const std::array<std::uint8_t, 4> regular[] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {2, 1, 1, 0}, {1, 2, 0, 1}};
    for (const auto& cfa : regular) {
        DngFixture f;
        f.cfa = cfa;
        EXPECT_TRUE(DevelopSession(build_dng(f)).info().regular_bayer) << int(cfa[0]) << int(cfa[1]);
    }
    // Two reds and no blue: LibRaw sees two colours, which the develop refuses.
    DngFixture odd;
    odd.cfa = {0, 1, 1, 0};
    DevelopSession session(build_dng(odd));
    // Opening such a file succeeds and only reports an irregular sensor; the refusal comes with
    // the develop.
    EXPECT_FALSE(session.info().regular_bayer);
    EXPECT_EQ(error_of([&] { (void)session.develop(DevelopParams{}, {}); }),
              "Camera raw develop failed: unexpected decoder output format");
}

TEST(RawDevelopSession, RotatedFilesReportAndDevelopTheDisplayedSize) {
    DngFixture f = grey_card();
    f.orientation = 6;  // rotate 90° clockwise
    DevelopSession session(build_dng(f));
    // The sensor is 32 × 24. The reported and the developed size are both given after the turn, so
    // flip must not be applied to them again.
    EXPECT_EQ(session.info().flip, 6);
    EXPECT_EQ(session.info().width, 24);
    EXPECT_EQ(session.info().height, 32);
    const auto image = session.develop(neutral_params(), {});
    EXPECT_EQ(image.width, 24);
    EXPECT_EQ(image.height, 32);
}

TEST(RawDevelopSession, WhiteBalanceAsShotMakesTheGreyCardNeutral) {
    DevelopSession session(build_dng(grey_card()));
    const auto image = session.develop(neutral_params(), {});
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 24);
    ASSERT_EQ(image.rgb.size(), std::size_t{32 * 24 * 3});
    EXPECT_EQ(image.full_width, 32);
    EXPECT_EQ(image.full_height, 24);
    EXPECT_FALSE(image.draft);
    EXPECT_FALSE(image.reused);
    EXPECT_EQ(image.quality, DevelopQuality::full);
    // The file stores 0.5, 1.0 and 0.625 as its neutral. The multipliers are the inverses, scaled
    // so that green is exactly 1.
    ASSERT_TRUE(image.multipliers);
    EXPECT_NEAR((*image.multipliers)[0], 2.0, 1e-5);
    EXPECT_EQ((*image.multipliers)[1], 1.0);
    EXPECT_NEAR((*image.multipliers)[2], 1.6, 1e-5);
    ASSERT_TRUE(image.white_balance);
    EXPECT_NEAR(image.white_balance->temperature, session.info().as_shot->temperature, 0.5);
    EXPECT_EQ(image.demosaic, DemosaicMethod::ahd);

    // Away from the border the demosaiced card is grey and mid-bright.
    for (int y = 4; y < 20; ++y) {
        for (int x = 4; x < 28; ++x) {
            EXPECT_LE(spread(image.rgb, std::size_t(y) * 32 + std::size_t(x)), 1) << x << "," << y;
        }
    }
    EXPECT_GT(mean(image.rgb), 120.0);
    EXPECT_LT(mean(image.rgb), 230.0);
}

TEST(RawDevelopSession, CustomWhiteBalanceOfTheAsShotValuesGivesTheCameraMultipliers) {
    DevelopSession session(build_dng(grey_card()));
    DevelopParams p = neutral_params();
    p.white_balance_mode = WhiteBalanceMode::custom;
    // The values go from multipliers to temperature and tint and back again, so the tolerance
    // below is wider than the 1e-5 of the as-shot test.
    p.white_balance = *session.info().as_shot;
    const auto image = session.develop(p, {});
    ASSERT_TRUE(image.multipliers);
    EXPECT_NEAR((*image.multipliers)[0], 2.0, 1e-3);
    EXPECT_NEAR((*image.multipliers)[2], 1.6, 1e-3);

    // A much warmer setting tints the same card blue.
    p.white_balance = {2500.0, 0.0};
    const auto warm = session.develop(p, {});
    // Byte offset of the pixel at x = 16, y = 12: (12 × 32 + 16) × 3 = 1200. Red is at this offset
    // and blue two bytes behind it.
    const std::size_t centre = (12 * 32 + 16) * 3;
    EXPECT_GT(warm.rgb[centre + 2], warm.rgb[centre] + 20);
}

TEST(RawDevelopSession, AutomaticWhiteBalanceFindsTheGreyCard) {
    DevelopSession session(build_dng(grey_card()));
    DevelopParams p = neutral_params();
    p.white_balance_mode = WhiteBalanceMode::automatic;
    const auto image = session.develop(p, {});
    ASSERT_TRUE(image.multipliers);
    // Red, green and blue sites hold 1000, 2000 and 1250 throughout, so an estimate from the
    // picture alone must also arrive at 2 and 1.6, if less exactly.
    EXPECT_NEAR((*image.multipliers)[0], 2.0, 0.05);
    EXPECT_NEAR((*image.multipliers)[2], 1.6, 0.05);
}

TEST(RawDevelopSession, ExposureAndProfileBrighten) {
    // A darker card leaves headroom: even doubled, 1200 becomes 2400 and stays below the white
    // level of 4095, so the brighter run is not flattened by clipping.
    DevelopSession session(build_dng(grey_card(1200)));
    const double plain = mean(session.develop(neutral_params(), {}).rgb);
    DevelopParams brighter = neutral_params();
    brighter.exposure = 1.0;
    EXPECT_GT(mean(session.develop(brighter, {}).rgb), plain + 10.0);
    // The natural profile lifts mid-tones.
    EXPECT_GT(mean(session.develop(DevelopParams{}, {}).rgb), plain + 3.0);
}

TEST(RawDevelopSession, HalfSizeAveragesTwoByTwoBlocks) {
    DngFixture f;
    f.width = 33;  // odd sizes round up
    f.height = 25;
    DevelopSession session(build_dng(f));
    const auto full = session.develop(neutral_params(), {});
    ASSERT_EQ(full.width, 33);
    ASSERT_EQ(full.height, 25);
    DevelopParams half = neutral_params();
    half.half_size = true;
    const auto image = session.develop(half, {});
    ASSERT_EQ(image.width, 17);
    ASSERT_EQ(image.height, 13);
    // half_size is a setting of the picture, so the full size shrinks with it. The smaller decode
    // of a draft leaves the full size as it is.
    EXPECT_EQ(image.full_width, 17);
    EXPECT_EQ(image.full_height, 13);
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 17; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                int n = 0;
                // Blocks at the right and bottom edge are incomplete: x = 16 covers only column
                // 32, so n is 2 there and 1 in the corner, and the mean has to use the real count.
                for (int sy = 2 * y; sy < std::min(25, 2 * y + 2); ++sy) {
                    for (int sx = 2 * x; sx < std::min(33, 2 * x + 2); ++sx) {
                        sum += full.rgb[(std::size_t(sy) * 33 + std::size_t(sx)) * 3 + std::size_t(c)];
                        ++n;
                    }
                }
                EXPECT_NEAR(image.rgb[(std::size_t(y) * 17 + std::size_t(x)) * 3 + std::size_t(c)], sum / n, 1.5)
                    << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(RawDevelopSession, DraftsReuseTheDecoderUntilItsSettingsChange) {
    DevelopSession session(build_dng(DngFixture{}));
    DevelopParams p;
    p.noise_reduction = NoiseReductionMode::manual;
    p.wavelet_denoise = 200;
    const auto first = session.develop(p, draft_options());
    EXPECT_FALSE(first.reused);
    EXPECT_TRUE(first.draft);
    EXPECT_EQ(first.quality, DevelopQuality::draft);
    EXPECT_FALSE(first.demosaic);
    // A draft skips noise reduction, so the requested threshold of 200 is reported as 0, the value
    // really used.
    EXPECT_EQ(first.noise_reduction.wavelet_threshold, 0);
    EXPECT_EQ(first.width, 16);  // decoded at half size
    EXPECT_EQ(first.height, 12);
    EXPECT_EQ(first.full_width, 32);
    EXPECT_EQ(first.full_height, 24);

    // None of these changes affects what the decoder does for a draft. Contrast and saturation are
    // applied to its output, the demosaicing method is not used, and half_size only changes the
    // reported full size because a draft is decoded at half size anyway.
    DevelopParams tone = p;
    tone.contrast = 60.0;
    tone.saturation = 40.0;
    tone.demosaic = DemosaicMethod::vng;
    tone.processing_version = 2;
    tone.half_size = true;
    const auto second = session.develop(tone, draft_options());
    EXPECT_TRUE(second.reused);
    EXPECT_EQ(second.processing_version, 2);
    // The decoded data is reused but the tone stage runs again, so the pixels still have to follow
    // the new settings.
    EXPECT_NE(second.rgb, first.rgb);
    EXPECT_EQ(second.full_width, 16);
    EXPECT_EQ(second.full_height, 12);

    // A full develop in between leaves the draft cache alone.
    (void)session.develop(p, {});
    EXPECT_TRUE(session.develop(p, draft_options()).reused);
    EXPECT_EQ(session.develop(p, draft_options()).rgb, first.rgb);

    // Exposure belongs to the decoder's settings, unlike contrast. The draft is decoded afresh and
    // takes the place of the entry for p.
    DevelopParams exposure = p;
    exposure.exposure = 0.5;
    EXPECT_FALSE(session.develop(exposure, draft_options()).reused);
    EXPECT_FALSE(session.develop(p, draft_options()).reused);  // the cache holds one entry
}

TEST(RawDevelopSession, DraftsOfLargeSensorsAreReducedInsideTheDecoder) {
    DngFixture f;
    f.width = 2600;
    f.height = 24;
    // A slope along x with a checkerboard of 50 on top. The slope reveals a shifted block, the
    // checkerboard averages out within a block, and the largest value, 300 + 2599 + 50 = 2949,
    // stays below the white level.
    f.sample = [](int x, int y, int) { return static_cast<std::uint16_t>(300 + x + ((x + y) % 2) * 50); };
    DevelopSession session(build_dng(f));
    const DevelopParams p = neutral_params();

    // Half size gives 1300 × 12, reduced by ceil(1300 / 1280) = 2.
    const auto draft = session.develop(p, draft_options());
    EXPECT_EQ(draft.width, 650);
    EXPECT_EQ(draft.height, 6);
    EXPECT_EQ(draft.full_width, 2600);
    EXPECT_EQ(draft.full_height, 24);

    // LibRaw restores its sizes for the next run.
    const auto full = session.develop(p, {});
    ASSERT_EQ(full.width, 2600);
    ASSERT_EQ(full.height, 24);
    DevelopParams half = p;
    half.half_size = true;
    EXPECT_EQ(session.develop(half, {}).width, 1300);

    // Each draft pixel stands for a 4 × 4 block of the sensor.
    for (int x = 8; x < 640; x += 37) {
        double sum = 0.0;
        // Draft row 2 covers sensor rows 8 to 11, and draft column x covers columns 4x to 4x + 3.
        // Only green, at offset 1, is compared, and the mean is taken over 16 pixels.
        for (int sy = 8; sy < 12; ++sy) {
            for (int sx = 4 * x; sx < 4 * x + 4; ++sx) {
                sum += full.rgb[(std::size_t(sy) * 2600 + std::size_t(sx)) * 3 + 1];
            }
        }
        EXPECT_NEAR(draft.rgb[(std::size_t(2) * 650 + std::size_t(x)) * 3 + 1], sum / 16.0, 2.5) << x;
    }
}

TEST(RawDevelopSession, ReportsRisingProgressFromZeroToHundred) {
    DevelopSession session(build_dng(DngFixture{}));
    // The draft runs twice so that the second pass takes the cached path, which must report the
    // same start, end and 95 although it decodes nothing.
    for (DevelopQuality quality : {DevelopQuality::full, DevelopQuality::draft, DevelopQuality::draft}) {
        std::vector<int> reports;
        DevelopOptions options;
        options.quality = quality;
        options.progress = [&reports](int percent) { reports.push_back(percent); };
        (void)session.develop(DevelopParams{}, options);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), 0);
        EXPECT_EQ(reports.back(), 100);
        // Searches for a neighbour pair whose left value is greater than or equal to the right
        // one. Finding none means strictly rising, so a repeated percentage fails as well.
        EXPECT_TRUE(std::adjacent_find(reports.begin(), reports.end(), std::greater_equal<int>()) == reports.end());
        EXPECT_NE(std::find(reports.begin(), reports.end(), 95), reports.end());
    }
}

TEST(RawDevelopSession, CancellationStopsAndTheSessionDevelopsAgain) {
    const std::vector<std::uint8_t> bytes = build_dng(DngFixture{});
    DevelopSession session(bytes);

    DevelopOptions before;
    int progress_calls = 0;
    before.cancelled = [] { return true; };
    before.progress = [&progress_calls](int) { ++progress_calls; };
    EXPECT_EQ(error_of<DevelopCancelled>([&] { (void)session.develop(DevelopParams{}, before); }),
              "RAW development cancelled");
    // Cancellation is asked for before the first report, so not even the 0 arrives.
    EXPECT_EQ(progress_calls, 0);

    // Cancelled inside LibRaw (during colour scaling) and inside the tone stage.
    for (int stop_at : {20, 96}) {
        int last = -1;
        DevelopOptions options;
        options.progress = [&last](int percent) { last = percent; };
        // The answer depends on the last reported percentage, which starts at -1. The run
        // therefore stops at a chosen stage without any timing: 20 lies in the decoder and 96
        // behind it.
        options.cancelled = [&last, stop_at] { return last >= stop_at; };
        EXPECT_THROW((void)session.develop(DevelopParams{}, options), DevelopCancelled) << stop_at;
    }

    // A session that was never cancelled gives the reference, so any half-processed state left
    // behind by the three stopped runs would show in the pixels.
    DevelopSession fresh(bytes);
    EXPECT_EQ(session.develop(DevelopParams{}, {}).rgb, fresh.develop(DevelopParams{}, {}).rgb);
}

TEST(RawDevelopSession, CallbackExceptionsReachTheCaller) {
    DevelopSession session(build_dng(DngFixture{}));
    DevelopOptions options;
    // Throws only between 20 and 94, while the decoder is working. The logic_error must arrive
    // with its own type and text instead of being turned into a develop error.
    options.progress = [](int percent) {
        if (percent >= 20 && percent < 95) throw std::logic_error("progress failed");
    };
    EXPECT_EQ(error_of<std::logic_error>([&] { (void)session.develop(DevelopParams{}, options); }), "progress failed");
    // The session has to stay usable after the exception.
    EXPECT_EQ(session.develop(DevelopParams{}, {}).width, 32);
}

TEST(RawDevelopSession, RefusesUnsupportedProcessingVersionsFirst) {
    DevelopSession session(build_dng(DngFixture{}));
    for (int version : {0, 4, -1}) {
        DevelopParams p;
        p.processing_version = version;
        DevelopOptions options;
        // Cancellation is requested as well, yet the version error must win, so the version has to
        // be checked before the first cancel query.
        options.cancelled = [] { return true; };
        EXPECT_EQ(error_of<std::invalid_argument>([&] { (void)session.develop(p, options); }),
                  "Unsupported RAW processing version")
            << version;
    }
    DevelopParams one;
    one.processing_version = 1;
    const auto image = session.develop(one, {});
    EXPECT_EQ(image.processing_version, 1);
    // The settings ask for the natural profile by default; the image reports the one that was
    // really applied under version 1.
    EXPECT_EQ(image.profile, RenderingProfile::neutral);
}

TEST(RawDevelopSession, RefusesFilesItCannotOpen) {
    DngFixture tiny;
    tiny.width = 10;  // below LibRaw's smallest sensor
    tiny.height = 10;
    const std::string unsupported = "Camera raw open failed: this is not a supported camera raw file" + kRemark;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"jpeg", test::tiny_jpeg_bytes()},
        {"noise", std::vector<std::uint8_t>(300, 0x5A)},
        {"tiny", build_dng(tiny)},
        {"cut", [] {
             std::vector<std::uint8_t> bytes = build_dng(DngFixture{});
             // The header survives, but its link points behind the end, as the main directory
             // comes after 1536 pixel bytes.
             bytes.resize(100);
             return bytes;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(error_of([&] { DevelopSession session(bytes); }), unsupported) << name;
    }
    EXPECT_EQ(error_of([] { DevelopSession session(std::vector<std::uint8_t>{}); }),
              "Camera raw open failed: the file is empty");
    // A null pointer counts as an empty file and gives the same message, so it must be tested
    // before it is dereferenced.
    EXPECT_EQ(error_of([] { DevelopSession session(std::shared_ptr<const std::vector<std::uint8_t>>{}); }),
              "Camera raw open failed: the file is empty");
    EXPECT_EQ(error_of([] { (void)read_camera_raw({}, DevelopParams{}); }), "Camera raw open failed: the file is empty");
}

TEST(RawDevelopSession, RefusesDamagedAndOversizedSensorData) {
    DngFixture truncated;
    // The tags still promise 1536 bytes, so the strip runs past the end of the file. Opening reads
    // only the directories and succeeds; the damage is found by the develop.
    truncated.written_pixel_bytes = 100;
    DevelopSession damaged(build_dng(truncated));
    const std::string message = "Camera raw decode failed: the file appears damaged or truncated";
    EXPECT_EQ(error_of([&] { (void)damaged.develop(DevelopParams{}, {}); }), message);
    // The next develop reopens the file and fails the same way.
    EXPECT_EQ(error_of([&] { (void)damaged.develop(DevelopParams{}, draft_options()); }), message);

    // The declared picture needs 7.2 billion bytes, of which 64 exist. The size can still be
    // reported after opening, and the develop must refuse because of the size, not because of the
    // missing data.
    DngFixture huge;
    huge.width = 60000;
    huge.height = 60000;
    huge.written_pixel_bytes = 64;
    huge.declared_strip_bytes = 64;
    DevelopSession big(build_dng(huge));
    EXPECT_EQ(big.info().width, 60000);
    EXPECT_EQ(error_of([&] { (void)big.develop(DevelopParams{}, {}); }),
              "Camera raw decode failed: the sensor data is larger than the decoder supports");
}

TEST(RawDevelopSession, SessionsOnDifferentThreadsDevelopAlike) {
    const std::vector<std::uint8_t> bytes = build_dng(DngFixture{});
    const std::vector<std::uint8_t> expected = DevelopSession(bytes).develop(DevelopParams{}, {}).rgb;
    std::vector<std::vector<std::uint8_t>> results(4);
    std::vector<std::thread> threads;
    // The results vector has its final size before the first thread starts, so the captured
    // references stay valid and each thread writes to its own element only.
    for (auto& result : results) {
        threads.emplace_back([&bytes, &result] { result = DevelopSession(bytes).develop(DevelopParams{}, {}).rgb; });
    }
    // Joining comes before the comparison, since the results may only be read once the threads
    // have finished writing.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(RawDocument, HoldsTheDevelopedPixelsInOneBackgroundLayer) {
    const std::vector<std::uint8_t> bytes = build_dng(grey_card());
    DevelopSession session(bytes);
    const auto image = session.develop(DevelopParams{}, {});
    const FormatReadResult result = session.develop_document(DevelopParams{}, {});
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_FALSE(result.multiple_frames);
    EXPECT_EQ(result.document.width(), 32);
    EXPECT_EQ(result.document.height(), 24);
    EXPECT_EQ(result.document.format(), PixelFormat::rgb8());
    ASSERT_EQ(result.document.layers().size(), 1u);
    EXPECT_EQ(result.document.layers()[0].name(), "Background");
    // Comparing the bytes directly also shows that the layer stores its rows without padding.
    EXPECT_EQ(result.document.layers()[0].pixels().const_bytes(), image.rgb);

    const FormatReadResult read = read_camera_raw(bytes, DevelopParams{});
    EXPECT_EQ(read.document.layers()[0].pixels().const_bytes(), image.rgb);

    DevelopSession::DevelopedImage broken = image;
    // One byte less than 32 × 24 × 3 = 2304 makes pixels and size disagree, which has to be
    // refused instead of read past the end.
    broken.rgb.pop_back();
    EXPECT_EQ(error_of<std::invalid_argument>([&] { (void)document_from_developed(broken); }),
              "Developed camera raw image does not match its size");
}

TEST(RawDocument, TheBuiltInHandlerDevelopsWithTheDefaultSettings) {
    const std::vector<std::uint8_t> bytes = build_dng(grey_card());
    // Upper case is accepted here although is_camera_raw_extension refuses it, so the lookup in
    // the registry has to deal with the letter case.
    const FormatHandler* handler = builtin_format_registry().find_by_extension("DNG");
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->id, "velmor.formats.camera_raw");
    EXPECT_EQ(handler->extensions, camera_raw_extensions());
    const FormatReadResult result = handler->read(bytes);
    ASSERT_EQ(result.document.layers().size(), 1u);
    EXPECT_EQ(result.document.layers()[0].pixels().const_bytes(),
              read_camera_raw(bytes, DevelopParams{}).document.layers()[0].pixels().const_bytes());
    EXPECT_EQ(error_of([&] { (void)handler->read(test::tiny_jpeg_bytes()); }),
              "Camera raw open failed: this is not a supported camera raw file" + kRemark);
}

}  // namespace
}  // namespace velmor::raw

namespace velmor::raw {
namespace {

TEST(RawDevelopSession, SessionsShareOneImmutableBuffer) {
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(test::build_dng(test::DngFixture{}));
    // A copy of the contents, not of the pointer: both sessions read the same vector, and a change
    // made by either would go unnoticed without a separate original.
    const std::vector<std::uint8_t> before = *bytes;
    DevelopSession first(bytes);
    DevelopSession second(bytes);
    const DevelopSession::DevelopedImage a = first.develop(DevelopParams{}, {});
    const DevelopSession::DevelopedImage b = second.develop(DevelopParams{}, {});
    EXPECT_EQ(a.rgb, b.rgb);
    EXPECT_EQ(first.info().model, second.info().model);
    EXPECT_EQ(*bytes, before) << "the decoder never writes the shared file";
}

}  // namespace
}  // namespace velmor::raw
