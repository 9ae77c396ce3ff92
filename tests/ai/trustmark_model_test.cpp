// The TrustMark model input, decoder outputs as marks, the residual and the
// unavailable model runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/trustmark_model.h"
#include "support/scoped_env.h"

namespace velmor::ai {
namespace {

constexpr TrustMarkVariant kVariants[] = {TrustMarkVariant::q, TrustMarkVariant::p, TrustMarkVariant::c};

// Fills every byte, alpha included, from a fixed seed. The standard fixes the sequence of mt19937,
// so the same arguments give the same image on each platform.
PixelBuffer random_pixels(int width, int height, PixelFormat format, std::uint32_t seed) {
    PixelBuffer pixels(width, height, format);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : pixels.data()) {
        byte = static_cast<std::uint8_t>(random());
    }
    return pixels;
}

// Maps a byte to the range of the model input: 0 to −1 and 255 to +1. The sum is done in double
// and narrowed once at the end; tests compare its result for exact equality, so a change in the
// order of the arithmetic can break them.
float tensor_value(int byte) { return static_cast<float>(byte / 127.5 - 1.0); }

TEST(TrustMarkModel, VariantsFilesAndSizes) {
    EXPECT_EQ(trustmark_variant_name(TrustMarkVariant::q), "Q");
    EXPECT_EQ(trustmark_variant_name(TrustMarkVariant::p), "P");
    EXPECT_EQ(trustmark_variant_name(TrustMarkVariant::c), "C");
    // A value outside the enumeration falls back to Q.
    EXPECT_EQ(trustmark_variant_name(static_cast<TrustMarkVariant>(9)), "Q");
    // All three variants have a decoder, but only Q has an encoder, which is why embedding exists
    // for Q alone. The comparison also fixes the order of the list.
    EXPECT_EQ(trustmark_model_files(),
              (std::vector<std::string_view>{"trustmark_decoder_Q.onnx", "trustmark_decoder_P.onnx",
                                             "trustmark_decoder_C.onnx", "trustmark_encoder_Q.onnx"}));
    EXPECT_EQ(trustmark_decoder_input_size(TrustMarkVariant::q), 256);
    EXPECT_EQ(trustmark_decoder_input_size(TrustMarkVariant::p), 224);
    EXPECT_EQ(trustmark_decoder_input_size(TrustMarkVariant::c), 256);
}

TEST(TrustMarkModel, RegionEachVariantReads) {
    struct Case {
        int width;
        int height;
        TrustMarkVariant variant;
        Rect region;
    };
    // An image with sides 2.5:1 is cut to its central square, starting at (1000 − 400) / 2 = 300.
    // At exactly 2:1, Q and C still read the whole image, while P takes the square. An odd
    // remainder is rounded down, (1000 − 301) / 2 = 349, and a side of 0 or less gives an empty
    // region.
    const Case cases[] = {
        {1000, 400, TrustMarkVariant::q, {300, 0, 400, 400}}, {1000, 400, TrustMarkVariant::p, {300, 0, 400, 400}},
        {1000, 400, TrustMarkVariant::c, {300, 0, 400, 400}}, {800, 400, TrustMarkVariant::q, {0, 0, 800, 400}},
        {800, 400, TrustMarkVariant::c, {0, 0, 800, 400}},    {800, 400, TrustMarkVariant::p, {200, 0, 400, 400}},
        {301, 1000, TrustMarkVariant::q, {0, 349, 301, 301}}, {7, 7, TrustMarkVariant::p, {0, 0, 7, 7}},
        {0, 400, TrustMarkVariant::q, {0, 0, 0, 0}},          {400, -1, TrustMarkVariant::p, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trustmark_region(c.width, c.height, c.variant), c.region)
            << c.width << " x " << c.height << " " << trustmark_variant_name(c.variant);
    }
}

TEST(TrustMarkModel, InputAtTheSameSizeIsTheBytesThemselves) {
    for (const PixelFormat format : {PixelFormat::rgb8(), PixelFormat::rgba8()}) {
        const PixelBuffer pixels = random_pixels(300, 280, format, 3);
        // The region has the size of the tensor, so no resampling may alter the values, and its
        // offset from the corner shows whether the origin is applied.
        const Rect region{20, 10, 256, 256};
        const std::vector<float> tensor = trustmark_model_input(pixels, region, 256);
        ASSERT_EQ(tensor.size(), 3U * 256 * 256);
        for (int y = 0; y < 256; y += 17) {
            for (int x = 0; x < 256; x += 13) {
                const std::uint8_t* p = pixels.pixel(region.x + x, region.y + y);
                for (int c = 0; c < 3; ++c) {
                    // The tensor is planar: 65536 values a channel, then rows of 256. For RGBA the
                    // fourth byte is skipped.
                    EXPECT_EQ(tensor[static_cast<std::size_t>(c * 65536 + y * 256 + x)], tensor_value(p[c]));
                }
            }
        }
    }
}

TEST(TrustMarkModel, ReductionAveragesTheRegionOnly) {
    // Columns alternate 0 and 255 inside the region, pure red outside it.
    PixelBuffer pixels(1000, 400, PixelFormat::rgb8());
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 1000; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            const bool inside = x >= 300 && x < 700;
            // Inside, the three channels are equal, and outside only red is set. A filter reaching
            // past the region would therefore pull the channels apart in its first column.
            p[0] = inside ? (x % 2 == 0 ? 0 : 255) : 255;
            p[1] = inside ? p[0] : 0;
            p[2] = inside ? p[0] : 0;
        }
    }
    const Rect region = trustmark_region(1000, 400, TrustMarkVariant::q);
    const std::vector<float> tensor = trustmark_model_input(pixels, region, 200);
    ASSERT_EQ(tensor.size(), 3U * 200 * 200);
    // A 2:1 reduction weighs the four nearest columns 1:3:3:1, half ink; the
    // first column has only three, 3:3:1 from an even (0) column.
    for (int c = 0; c < 3; ++c) {
        // Half ink is 127.5 and the expected value is that of byte 128, so the average is rounded
        // to a byte before it is scaled to −1 to 1.
        EXPECT_EQ(tensor[static_cast<std::size_t>(c * 40000 + 77 * 200 + 100)], tensor_value(128)) << c;
        // Column 0 has no left neighbour inside the region, so the weights are divided by 7
        // instead of 8: 3 / 7 of 255 is 109.3, giving 109. Reading the red column 299 as well
        // would give 128 in red and 96 in green and blue.
        EXPECT_EQ(tensor[static_cast<std::size_t>(c * 40000 + 5 * 200)], tensor_value(109)) << c;
    }
    // Refusals.
    EXPECT_TRUE(trustmark_model_input(PixelBuffer(), region, 224).empty());
    EXPECT_TRUE(trustmark_model_input(PixelBuffer(400, 400, PixelFormat::gray8()), {0, 0, 400, 400}, 224).empty());
    EXPECT_TRUE(trustmark_model_input(PixelBuffer(400, 400, PixelFormat::rgb16()), {0, 0, 400, 400}, 224).empty());
    EXPECT_TRUE(trustmark_model_input(pixels, region, 0).empty());
    EXPECT_TRUE(trustmark_model_input(pixels, {0, 0, 0, 10}, 224).empty());
    // A region that runs past the image is refused, not clamped: 900 + 400 is more than 1000.
    EXPECT_TRUE(trustmark_model_input(pixels, {900, 0, 400, 400}, 224).empty());  // past the right edge
}

TEST(TrustMarkModel, LogitsBecomeAMarkOnlyWhenStrongAndDecodable) {
    // The payload decoder accepts an all-zero word as a valid packet, so the strength check is
    // what has to turn it down.
    EXPECT_FALSE(trustmark_mark_from_logits(TrustMarkVariant::q, {}));  // zero word, confidence 0

    const trustmark::Packet packet =
        trustmark::encode_packet(trustmark::text_to_bits("Velmor"), trustmark::Schema::BCH_5);
    const auto logits_of = [&](float magnitude, int flipped) {
        std::array<float, 100> logits{};
        for (std::size_t k = 0; k < 100; ++k) {
            // The second comparison acts as an exclusive or: it inverts the first `flipped` bits
            // and leaves the others. Every logit has the same magnitude, so the confidence must
            // equal that number.
            const bool bit = (packet[k] != 0) != (static_cast<int>(k) < flipped);
            logits[k] = bit ? magnitude : -magnitude;
        }
        return logits;
    };
    const std::optional<TrustMarkMark> mark = trustmark_mark_from_logits(TrustMarkVariant::c, logits_of(4.0F, 2));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->variant, TrustMarkVariant::c);
    EXPECT_EQ(mark->schema, trustmark::Schema::BCH_5);
    EXPECT_EQ(mark->text, "Velmor");
    // The mark carries all 61 data bits of BCH_5, not just the 42 bits of the six letters, and its
    // id is the hex form of the same bits.
    EXPECT_EQ(mark->bits.size(), 61U);
    EXPECT_EQ(mark->id, trustmark::bits_to_hex(mark->bits));
    EXPECT_EQ(mark->corrected_bits, 2);
    EXPECT_FLOAT_EQ(mark->confidence, 4.0F);

    // The limit is inclusive: 3.0 is accepted and 2.99 isn't, though both decode without an error.
    EXPECT_TRUE(trustmark_mark_from_logits(TrustMarkVariant::q, logits_of(3.0F, 0)));
    EXPECT_FALSE(trustmark_mark_from_logits(TrustMarkVariant::q, logits_of(2.99F, 0)));
    // A strength of 5.0 passes the limit, so the refusal here comes from the 30 flipped bits, far
    // more than the five that BCH_5 corrects.
    EXPECT_FALSE(trustmark_mark_from_logits(TrustMarkVariant::q, logits_of(5.0F, 30)));  // past correction
}

// One value in all three 256 × 256 channels, the tensor size the residual code expects.
std::vector<float> plane_tensor(float value) { return std::vector<float>(3 * 65536, value); }

TEST(TrustMarkModel, ResidualWithItsMeanRemovedIsAddedAndFeathered) {
    const PixelBuffer original = random_pixels(300, 260, PixelFormat::rgba8(), 9);
    const Rect region{10, 0, 256, 256};
    const std::vector<float> cover = trustmark_model_input(original, region, 256);

    // Strength 0, a constant shift (removed with the mean), wrong sizes and
    // a gray buffer change nothing.
    const auto unchanged = [&](const std::vector<float>& encoded, float strength, Rect r) {
        PixelBuffer pixels = original;
        apply_trustmark_residual(pixels, r, cover, encoded, strength);
        return pixels.const_bytes() == original.const_bytes();
    };
    // A residual that would clearly show: +0.4 in the left half of each row and −0.4 in the right.
    // Leaving the pixels alone must then come from the strength or the region, not from an empty
    // residual.
    std::vector<float> strong = cover;
    for (std::size_t i = 0; i < strong.size(); ++i) {
        strong[i] += (i % 256 < 128) ? 0.4F : -0.4F;
    }
    EXPECT_TRUE(unchanged(strong, 0.0F, region));
    {
        PixelBuffer pixels = original;
        // The residual is encoded minus cover, here 0.75 everywhere. That is also its mean, so
        // nothing is left to add.
        apply_trustmark_residual(pixels, region, plane_tensor(-0.5F), plane_tensor(0.25F), 1.0F);
        EXPECT_EQ(pixels.const_bytes(), original.const_bytes());
    }
    EXPECT_TRUE(unchanged(std::vector<float>(100, 1.0F), 1.0F, region));
    EXPECT_TRUE(unchanged(strong, 1.0F, {0, 0, 0, 256}));
    PixelBuffer gray = random_pixels(256, 256, PixelFormat::gray8(), 1);
    const PixelBuffer gray_before = gray;
    apply_trustmark_residual(gray, {0, 0, 256, 256}, cover, strong, 1.0F);
    EXPECT_EQ(gray.const_bytes(), gray_before.const_bytes());

    // Half the columns +0.4 and half −0.4 (the mean is already 0, bar clamping).
    PixelBuffer pixels = original;
    std::vector<float> encoded(3 * 65536);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        encoded[i] = (i % 256 < 128) ? 0.4F : -0.4F;
    }
    // With a cover of zeros the residual is the encoded tensor itself. The region is 256 × 256 as
    // well, so the values are used without resampling.
    std::vector<float> flat_cover(3 * 65536, 0.0F);
    apply_trustmark_residual(pixels, region, flat_cover, encoded, 0.5F);
    // The float value widened, not the double 0.4. At strength 0.5 the change is 25.5 bytes, so a
    // pixel at full weight lands right beside a rounding half: 100 minus it is 74.4999996 with the
    // float and rounds to 74, where an exact 74.5 would give 75.
    const double kUp = static_cast<double>(0.4F);
    // Feather width 2 (256 × 0.01): the edge pixel takes half the change.
    const auto expected = [](int old, double residual, double weight) {
        const double mapped = std::clamp(residual * 0.5 + (old / 127.5 - 1.0), -1.0, 1.0) * 127.5 + 127.5;
        return static_cast<int>(std::clamp<long>(std::lround(mapped * weight + (1.0 - weight) * old), 0, 255));
    };
    // Positions are relative to the region. Column 0 has weight 0.5 and column 1 already 1. The
    // corner also has 0.5, not 0.25, so the nearer edge alone sets the weight and the two
    // directions aren't multiplied.
    const struct {
        int x;
        int y;
        double residual;
        double weight;
    } probes[] = {{40, 100, kUp, 1.0},  {200, 100, -kUp, 1.0}, {0, 100, kUp, 0.5},
                  {1, 100, kUp, 1.0},   {255, 100, -kUp, 0.5}, {60, 0, kUp, 0.5},
                  {60, 255, kUp, 0.5},  {0, 0, kUp, 0.5}};
    for (const auto& probe : probes) {
        const std::uint8_t* before = original.pixel(region.x + probe.x, probe.y);
        const std::uint8_t* after = pixels.pixel(region.x + probe.x, probe.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(after[c], expected(before[c], probe.residual, probe.weight))
                << probe.x << "," << probe.y << " channel " << c;
        }
        EXPECT_EQ(after[3], before[3]);  // alpha untouched
    }
    // Outside the region nothing moved.
    for (int y = 0; y < 260; y += 7) {
        // Columns 9 and 266 are the direct neighbours of the region, which covers 10 to 265.
        for (const int x : {0, 9, 266, 299}) {
            EXPECT_EQ(std::memcmp(pixels.pixel(x, y), original.pixel(x, y), 4), 0) << x << "," << y;
        }
    }
}

TEST(TrustMarkModel, SmallRegionsTakeTheWholeChangeAtTheirEdges) {
    // 100 × 30: feather width 1, so the corner takes the whole change.
    PixelBuffer small = random_pixels(100, 30, PixelFormat::rgb8(), 4);
    const PixelBuffer before = small;
    apply_trustmark_residual(small, {0, 0, 100, 30}, plane_tensor(0.0F),
                             [] {
                                 std::vector<float> e(3 * 65536);
                                 for (std::size_t i = 0; i < e.size(); ++i) {
                                     // Only red carries a residual, −0.5 in even columns and +0.5
                                     // in odd ones, since each row has an even 256 values. Its
                                     // mean is 0, so removing the mean leaves it as it is.
                                     e[i] = (i / 65536) == 0 ? ((i % 2) ? 0.5F : -0.5F) : 0.0F;
                                 }
                                 return e;
                             }(),
                             1.0F);
    // Red moves at the corner by the residual sampled there (0.78 of the way
    // from column 0 at −0.5 to column 1 at +0.5); green and blue do not.
    const double fraction = 0.5 * 256 / 100 - 0.5;
    const double r = -0.5 * (1.0 - fraction) + 0.5 * fraction;
    const int old = before.pixel(0, 0)[0];
    EXPECT_EQ(small.pixel(0, 0)[0],
              std::clamp<long>(std::lround(std::clamp(r + old / 127.5 - 1.0, -1.0, 1.0) * 127.5 + 127.5), 0, 255));
    EXPECT_EQ(small.pixel(0, 0)[1], before.pixel(0, 0)[1]);
    EXPECT_EQ(small.pixel(99, 29)[2], before.pixel(99, 29)[2]);
}

TEST(TrustMarkModel, BandsGiveTheResultOfOnePass) {
    const PixelBuffer original = random_pixels(640, 500, PixelFormat::rgba8(), 21);
    const Rect region{17, 3, 600, 480};
    std::vector<float> encoded(3 * 65536);
    std::mt19937 random(8);
    // The range goes past ±1 so that clamping is part of the comparison. The same tensor serves
    // both runs, so the numbers drawn don't affect the outcome.
    std::uniform_real_distribution<float> value(-1.2F, 1.2F);
    for (float& v : encoded) {
        v = value(random);
    }
    // Each run starts from an untouched copy of the image and returns both the reduced input and
    // the changed bytes, which are compared for exact equality, floats included.
    const auto run = [&] {
        const std::vector<float> cover = trustmark_model_input(original, region, 256);
        PixelBuffer pixels = original;
        apply_trustmark_residual(pixels, region, cover, encoded, 0.8F);
        return std::make_pair(trustmark_model_input(original, region, 224), pixels.const_bytes());
    };
    const auto banded = run();
    // Has to come after the first run, so that only the second one is held to a single thread.
    const test::ScopedEnv single("VELMOR_RENDER_SINGLE_THREADED", "1");
    EXPECT_TRUE(run() == banded);
}

TEST(TrustMarkModel, ScanAndEmbeddingReportTheUnavailableModels) {
    const std::string reason = trustmark_unavailable_reason();
    // The test holds only where the models can't run; elsewhere it stops here.
    ASSERT_FALSE(reason.empty());
    for (const PixelBuffer& pixels : {random_pixels(400, 300, PixelFormat::rgb8(), 1), PixelBuffer(),
                                      PixelBuffer(64, 64, PixelFormat::gray8())}) {
        const TrustMarkScan scan = scan_trustmark(pixels, nullptr);
        EXPECT_FALSE(scan.ran);
        // The scan gives the same reason for an empty and a gray image, so missing models are
        // reported ahead of any fault in the image.
        EXPECT_EQ(scan.reason, reason);
        EXPECT_TRUE(scan.marks.empty());
    }
    const trustmark::Packet packet = trustmark::encode_packet({1, 0, 1}, trustmark::Schema::BCH_5);
    PixelBuffer rgb = random_pixels(400, 300, PixelFormat::rgba8(), 2);
    const PixelBuffer rgb_before = rgb;
    try {
        embed_trustmark_q(rgb, packet, 1.0F, nullptr);
        ADD_FAILURE() << "embedding ran without models";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), reason);
    }
    // A failed embedding must leave the image of the caller as it was.
    EXPECT_EQ(rgb.const_bytes(), rgb_before.const_bytes());
    PixelBuffer gray(300, 300, PixelFormat::gray8());
    try {
        embed_trustmark_q(gray, packet, 1.0F, nullptr);
        ADD_FAILURE() << "embedding took a gray image";
    } catch (const std::runtime_error& error) {
        // Embedding checks the format first, the reverse of the scan: the gray image gets its own
        // message though the models are missing too.
        EXPECT_EQ(std::string(error.what()), "TrustMark marks 8-bit RGB images only");
    }
}

}  // namespace
}  // namespace velmor::ai
