/*
 * Encodes small generated images as JPEG 2000, by quality goal, by size budget and by comparison
 * with a reference, and decodes them again to measure what was lost. The PSNR function that judges
 * the results is itself checked against values worked out by hand. Several tests compare whole
 * encoded files, so they need the encoder to give the same bytes for the same input.
 */
#include "formats/jp2/jp2_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::jp2 {
namespace {

// A call that does not throw yields "no error", which shows up as a plain mismatch. Exceptions not
// derived from std::runtime_error pass through and fail the test.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Smooth gradients with some texture, so that rates and goals matter.
std::vector<std::uint8_t> test_samples(int width, int height, int channels) {
    std::vector<std::uint8_t> samples;
    samples.reserve(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // The sum wraps at 256, so the gradients also contain hard edges. At width 40,
                // pixel x = 39, y = 0, channel 0 gives 248 + (273 % 17) * 4 = 252. The same
                // arguments give the same samples.
                const int value = (x * 255 / width + y * 3 * (c + 1) + ((x * 7 + y * 13 + c * 5) % 17) * 4) % 256;
                samples.push_back(static_cast<std::uint8_t>(value));
            }
        }
    }
    return samples;
}

// The file decoded back to interleaved samples of the same layout.
std::vector<std::uint8_t> decoded_samples(const std::vector<std::uint8_t>& file, int channels) {
    const FormatReadResult result = read_jp2(file);
    const PixelBuffer& pixels = result.document.layers().at(0).pixels();
    // The loop below reads one byte a sample, which holds only for 8-bit pixels.
    EXPECT_EQ(pixels.format().depth, BitDepth::u8);
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            for (int c = 0; c < channels; ++c) {
                samples.push_back(pixels.pixel(x, y)[c]);
            }
        }
    }
    return samples;
}

TEST(Jp2EncodeTest, QualityMapsToPsnr) {
    // The values lie on 20 + 0.3 × quality, with the quality first limited to 1 to 100: 80 gives
    // 44, while 0 and -5 count as 1.
    const struct {
        int quality;
        double psnr;
    } cases[] = {{0, 20.3}, {1, 20.3}, {-5, 20.3}, {50, 35.0}, {80, 44.0}, {100, 50.0}, {250, 50.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(jp2_quality_psnr_db(c.quality), c.psnr) << c.quality;
    }
}

TEST(Jp2EncodeTest, SamplePsnr) {
    const std::vector<std::uint8_t> a{10, 20, 30, 40};
    std::vector<std::uint8_t> b = a;
    EXPECT_EQ(sample_psnr_db(a, b), std::numeric_limits<double>::infinity());
    // Inputs of different length give 0, the worst value, and so do two empty ones, although those
    // are equal and might be expected to give infinity.
    EXPECT_EQ(sample_psnr_db(a, std::span(a).first(3)), 0.0);
    EXPECT_EQ(sample_psnr_db({}, {}), 0.0);
    b[0] = 11;
    // One sample of four is off by 1, so the mean square error is 1/4 and the result 10 log10(255²
    // × 4), about 54.15 dB. Below, an error of 255 in the only sample gives log10(1) = 0.
    EXPECT_NEAR(sample_psnr_db(a, b), 10.0 * std::log10(65025.0 * 4.0), 1e-12);
    EXPECT_NEAR(sample_psnr_db(std::vector<std::uint8_t>{0}, std::vector<std::uint8_t>{255}), 0.0, 1e-12);
}

TEST(Jp2EncodeTest, InvalidSampleImagesAreRefused) {
    const std::vector<std::uint8_t> samples(12, 0);
    // Twelve samples fit 2 × 2 × 3 exactly. The cases have a zero side, a size that does not match
    // the sample count, one sample too few or none at all, and share one message.
    const SampleImage cases[] = {
        {samples, 0, 4, 3},     {samples, 4, 0, 3},        {samples, 2, 2, 2},  {samples, 2, 2, 4},
        {samples, 65536, 1, 1}, {std::span(samples).first(11), 2, 2, 3}, {{}, 1, 1, 1},
    };
    for (const SampleImage& image : cases) {
        EXPECT_EQ(error_of([&] { (void)encode_jp2_at_psnr(image, 40.0); }), "Cannot write an empty image as JPEG 2000");
        EXPECT_EQ(error_of([&] { (void)encode_jp2_at_size(image, 1000); }), "Cannot write an empty image as JPEG 2000");
    }
}

TEST(Jp2EncodeTest, PsnrGoalIsReachedAndClamped) {
    for (int channels : {1, 3, 4}) {
        const std::vector<std::uint8_t> samples = test_samples(40, 24, channels);
        const SampleImage image{samples, 40, 24, channels};
        const std::vector<std::uint8_t> file = encode_jp2_at_psnr(image, 38.0);
        const double achieved = sample_psnr_db(samples, decoded_samples(file, channels == 4 ? 4 : channels));
        if (channels == 4) {
            // OpenJPEG writes no enumerated space for CMYK, so the reader sees
            // four plain components.
            EXPECT_GT(achieved, 36.0);
        } else {
            // The goal of 38 dB may be missed by up to 2 dB. The upper bound shows that the goal
            // really limits the quality, as a lossless result would be infinite.
            EXPECT_GT(achieved, 36.0) << channels;
            EXPECT_LT(achieved, 60.0) << channels;
        }
        // Goals are limited to the range 10 to 99, so values outside give the very same file as
        // the nearest end.
        EXPECT_EQ(encode_jp2_at_psnr(image, 5.0), encode_jp2_at_psnr(image, 10.0)) << channels;
        EXPECT_EQ(encode_jp2_at_psnr(image, 120.0), encode_jp2_at_psnr(image, 99.0)) << channels;
    }
}

TEST(Jp2EncodeTest, SizeBudget) {
    const std::vector<std::uint8_t> samples = test_samples(64, 48, 3);
    const SampleImage image{samples, 64, 48, 3};
    // A budget above any result returns the first encode, at ratio 1.
    const std::vector<std::uint8_t> roomy = encode_jp2_at_size(image, 1u << 30);
    EXPECT_LE(roomy.size(), std::size_t{1} << 30);
    EXPECT_GT(sample_psnr_db(samples, decoded_samples(roomy, 3)), 30.0);
    // The raw image has 64 × 48 × 3 = 9216 bytes, so these budgets ask for about 6:1 and 11.5:1.
    for (std::uint64_t budget : {std::uint64_t{1500}, std::uint64_t{800}}) {
        const std::vector<std::uint8_t> file = encode_jp2_at_size(image, budget);
        EXPECT_LE(file.size(), budget);
        EXPECT_EQ(read_jp2(file).document.width(), 64);
    }
    // Headers alone are larger than these: the sixth result comes back.
    for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{10}}) {
        // An impossible budget is no error: the file is larger than asked but must still decode.
        const std::vector<std::uint8_t> file = encode_jp2_at_size(image, budget);
        EXPECT_GT(file.size(), budget);
        EXPECT_EQ(read_jp2(file).document.height(), 48);
    }
}

TEST(Jp2EncodeTest, MatchingAReference) {
    const std::vector<std::uint8_t> samples = test_samples(64, 48, 3);
    const SampleImage image{samples, 64, 48, 3};
    const std::uint64_t budget = 12000;

    // Identical or unusable references go straight to the budget search.
    EXPECT_EQ(encode_jp2_like_reference(image, samples, budget), encode_jp2_at_size(image, budget));
    EXPECT_EQ(encode_jp2_like_reference(image, std::span(samples).first(10), budget),
              encode_jp2_at_size(image, budget));
    EXPECT_EQ(encode_jp2_like_reference(image, {}, budget), encode_jp2_at_size(image, budget));

    // A reference a little off the source: the result is at least as close.
    std::vector<std::uint8_t> reference = samples;
    // Every third sample is the first channel. Raising it by 3, held at 255 so it cannot wrap,
    // gives a mean square error of at most 9 / 3 = 3, so the reference is at about 43.4 dB or
    // better.
    for (std::size_t i = 0; i < reference.size(); i += 3) {
        reference[i] = static_cast<std::uint8_t>(std::min(255, reference[i] + 3));
    }
    const double reference_psnr = sample_psnr_db(samples, reference);
    const std::vector<std::uint8_t> file = encode_jp2_like_reference(image, reference, budget);
    EXPECT_LE(file.size(), budget);
    EXPECT_GE(sample_psnr_db(samples, decoded_samples(file, 3)), reference_psnr);

    // A budget too small for the goal falls back to the budget search.
    EXPECT_EQ(encode_jp2_like_reference(image, reference, 700), encode_jp2_at_size(image, 700));
}

}  // namespace
}  // namespace velmor::jp2
