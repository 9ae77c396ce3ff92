// The smudge engine: its carry curve, what strength 0 and 1 do, deep layers,
// and row bands that give the one-band bytes and report what they painted
// when a band's thread cannot start.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "core/edit/smudge_brush.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"

namespace velmor {
namespace {

// Left half black, right half white.
Document split_document(PixelFormat format, int side = 64) {
    Document document(side, side, format);
    PixelBuffer pixels(side, side, format);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float v = x < side / 2 ? 0.0f : 255.0f;
            // Samples are given on a 0 to 255 scale whatever the bit depth, and pixel_at() reads
            // them back on the same scale, so one expected value serves each format.
            store_pixel(format, pixels.pixel(x, y), {v, v, v, 255.0f});
        }
    }
    // The layer goes on last, which is what lets layer_of() and pixel_at() find it through
    // layers().back().
    document.add_pixel_layer("Paint", pixels);
    return document;
}

EditOptions smudge_options(int size, float strength, int softness = 0) {
    EditOptions options;
    options.size = size;
    options.softness = softness;
    options.smudge_strength = strength;
    return options;
}

std::uint64_t layer_of(const Document& document) { return document.layers().back().id(); }

std::array<float, 4> pixel_at(const Document& document, int x, int y) {
    const PixelBuffer& pixels = document.layers().back().pixels();
    return load_pixel(pixels.format(), pixels.pixel(x, y));
}

TEST(SmudgeBrush, CarryFollowsItsCurve) {
    // The curve is not linear: strength 0.5 carries about 0.339. Strengths outside 0 to 1 clamp to
    // the nearer end, and NaN counts as 0.
    const struct {
        float strength;
        float carry;
    } cases[] = {{0.0f, 0.0f},     {0.05f, 0.051f}, {0.5f, 0.339f}, {0.55f, 0.374f}, {0.99f, 0.9455f},
                 {1.0f, 1.0f},     {-1.0f, 0.0f},   {7.0f, 1.0f},   {NAN, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(smudge_carry_amount(c.strength), c.carry, 1e-5) << c.strength;
    }
}

TEST(SmudgeBrush, StrengthOneStampsTheFirstSampleAndZeroDepositsNothing) {
    const PixelFormat formats[] = {PixelFormat::rgba8(), PixelFormat{ColorMode::rgb, BitDepth::u16, 4},
                                   PixelFormat{ColorMode::rgb, BitDepth::f32, 4}};
    for (const PixelFormat format : formats) {
        SCOPED_TRACE(static_cast<int>(format.depth));
        Document still = split_document(format);
        // Each run gets its own state, because a segment leaves its picked-up sample there.
        SmudgeState zero;
        EXPECT_TRUE(smudge_brush_segment(still, layer_of(still), 20, 32, 50, 32, smudge_options(9, 0.0f), zero)
                        .empty());

        Document document = split_document(format);
        SmudgeState state;
        const Rect changed =
            smudge_brush_segment(document, layer_of(document), 20, 32, 50, 32, smudge_options(9, 1.0f), state);
        EXPECT_FALSE(changed.empty());
        // The 9-pixel brush starts at x = 20 and covers columns 16 to 24, all black. Strength 1
        // carries that sample unchanged over the edge at x = 32, so the white pixel at x = 50
        // turns black.
        EXPECT_EQ(pixel_at(document, 50, 32)[0], 0.0f);
        // The brush reaches only 4 pixels past its end at x = 50, so x = 60 keeps its white.
        EXPECT_EQ(pixel_at(document, 60, 32)[0], 255.0f);
        EXPECT_TRUE(state.has_sample);
        EXPECT_EQ(state.sample_size, 9);
    }
}

TEST(SmudgeBrush, AZeroLengthSegmentCapturesAndPaintsNothing) {
    Document document = split_document(PixelFormat::rgba8());
    SmudgeState state;
    EXPECT_TRUE(smudge_brush_segment(document, layer_of(document), 40, 10, 40, 10, smudge_options(5, 0.5f), state)
                    .empty());
    // The sample is a 5 by 5 square of four-byte pixels, 100 bytes. The assertion must stop the
    // test here, since the next check reads the first byte.
    ASSERT_EQ(state.sample_rgba8.size(), 5u * 5u * 4u);
    // The square starts 2 pixels up and left of the dab centre (40, 10).
    EXPECT_EQ(state.sample_rgba8[0], 255);  // (38, 8) is white
}

TEST(SmudgeBrush, BandsGiveTheOneBandBytes) {
    // Builds a fresh document and state per run, so the two results differ only in whether bands
    // are allowed.
    const auto smudged = [](bool single) {
        Document document = split_document(PixelFormat::rgba8(), 256);
        SmudgeState state;
        state.single_threaded = single;
        (void)smudge_brush_segment(document, layer_of(document), 100, 128, 160, 140, smudge_options(150, 0.6f, 40),
                                   state);
        return document.layers().back().pixels().const_bytes();
    };
    // The path crosses the black and white edge at x = 128, so there is real smearing to compare,
    // and the bytes must match with no tolerance.
    EXPECT_EQ(smudged(false), smudged(true));
}

TEST(SmudgeBrush, ABandThatCannotStartReportsWhatWasPainted) {
    // The planted failure strikes when a band's thread is started, so the test needs a machine
    // that can run more than one.
    if (hardware_worker_threads() < 2) {
        GTEST_SKIP() << "one hardware thread";
    }
    Document document = split_document(PixelFormat::rgba8(), 256);
    SmudgeState state;
    // Three bands of the first dab start; the fourth cannot.
    fail_band_thread_starts(1, 3);
    try {
        (void)smudge_brush_segment(document, layer_of(document), 100, 128, 160, 128, smudge_options(150, 0.6f), state);
        // Cleared on both the normal and the error path before anything is reported; the setting
        // is not tied to this document or state and would otherwise carry over into later tests.
        fail_band_thread_starts(0);
        ADD_FAILURE() << "the segment went on";
    } catch (const SmudgeSegmentError& error) {
        fail_band_thread_starts(0);
        EXPECT_NE(std::string(error.what()).find("thread constructor failed"), std::string::npos);
        const Rect painted = error.painted();
        // The bands that did start have painted, so an empty rectangle would hide their changes
        // from the caller.
        ASSERT_FALSE(painted.empty());
        // Everything changed lies inside the reported rectangle.
        const Document fresh = split_document(PixelFormat::rgba8(), 256);
        // split_document() gives the same pixels for the same arguments, so a new copy stands for
        // the layer before the segment.
        const PixelBuffer& now = document.layers().back().pixels();
        const PixelBuffer& before = fresh.layers().back().pixels();
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                if (!painted.contains(x, y)) {
                    // Comparing one channel is enough to see a smear, since red, green and blue
                    // start out equal in each pixel. The assertion ends the test at the first
                    // mismatch instead of reporting thousands.
                    ASSERT_EQ(now.pixel(x, y)[0], before.pixel(x, y)[0]) << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor
