/*
 * Checks image scaling from the outside in and from the inside out. Weights are first recovered by
 * scaling single impulses and compared with fractions worked out by hand, then whole images are
 * tested for borders, alpha, clamping and empty sizes. The fast scaler must equal a plain
 * reference scaler bit for bit, and every available form of its row kernels must equal the same
 * arithmetic written as loops. Since these comparisons are exact on floating-point values, the
 * order of multiplications, divisions and additions is part of what is tested. A last test
 * compares the results with ImageMagick through files in a scratch folder.
 */
#include "core/edit/resample.h"

#include "core/edit/resample_rows_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// One float channel has neither alpha nor an integer range, so negative weights and overshoot can
// be read back as they are.
PixelFormat gray_f32() { return PixelFormat{ColorMode::gray, BitDepth::f32, 1}; }

// Valid for f32 buffers only, where each channel takes 4 bytes. Copying the bytes avoids reading
// the storage through a float pointer.
float float_at(const PixelBuffer& buffer, int x, int y, int channel) {
    float value = 0.0f;
    std::memcpy(&value, buffer.pixel(x, y) + static_cast<std::size_t>(channel) * 4, 4);
    return value;
}

void set_float(PixelBuffer& buffer, int x, int y, int channel, float value) {
    std::memcpy(buffer.pixel(x, y) + static_cast<std::size_t>(channel) * 4, &value, 4);
}

// Row i: the weight output sample i gives each source sample along x, found
// by resampling one impulse at a time through a float buffer (no clamping).
std::vector<std::vector<double>> x_weights(int source, int target, ResampleMethod method) {
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(target),
                                          std::vector<double>(static_cast<std::size_t>(source)));
    for (int k = 0; k < source; ++k) {
        // Only sample k is set, so the method counts on a new buffer being filled with zeros.
        // Scaling is linear, so output i then equals the weight it gives to sample k.
        PixelBuffer impulse(source, 1, gray_f32());
        set_float(impulse, k, 0, 0, 1.0f);
        const PixelBuffer out = resample_pixels(impulse, target, 1, method);
        for (int i = 0; i < target; ++i) {
            rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = float_at(out, i, 0, 0);
        }
    }
    return rows;
}

void expect_row(const std::vector<double>& row, const std::vector<double>& expected) {
    // Stops here on a mismatch, because the loop indexes expected by the length of row.
    ASSERT_EQ(row.size(), expected.size());
    for (std::size_t k = 0; k < row.size(); ++k) {
        EXPECT_NEAR(row[k], expected[k], 1e-6) << "tap " << k;
    }
}

PixelBuffer random_buffer(int width, int height, PixelFormat format, std::uint32_t seed) {
    PixelBuffer buffer(width, height, format);
    std::mt19937 random(seed);
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    // Random bits could form a NaN or an infinity, so float buffers get values from 0 to 1
    // instead. For integer depths any byte pattern is a valid sample.
    if (format.depth == BitDepth::f32) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const float value = unit(random);
            std::memcpy(bytes.data() + i, &value, 4);
        }
    } else {
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
    }
    return buffer;
}

TEST(ResampleMethods, IdsParseExactlyAndListInValueOrder) {
    const char* ids[] = {"automatic", "nearest", "bilinear", "bicubic", "bicubicSmoother", "bicubicSharper"};
    ASSERT_EQ(all_resample_methods().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // The position in the list, the enum value and the place in ids must agree, so a new
        // method has to be added at the same place in each.
        EXPECT_EQ(static_cast<int>(all_resample_methods()[static_cast<std::size_t>(i)]), i);
        EXPECT_EQ(resample_method_id(static_cast<ResampleMethod>(i)), ids[i]);
        EXPECT_EQ(parse_resample_method(ids[i]), static_cast<ResampleMethod>(i));
    }
    // Parsing respects case, trims nothing and accepts no shortened names.
    for (const char* text : {"Bicubic", "bicubic ", "", "bicubic-sharper", "smoother"}) {
        EXPECT_FALSE(parse_resample_method(text).has_value()) << text;
    }
    // A value outside the enum falls back to the automatic id.
    EXPECT_EQ(resample_method_id(static_cast<ResampleMethod>(9)), "automatic");
}

// The areas decide, not the sides: 200 × 100 to 100 × 200 is no change and gives bicubic, 10000 to
// 2500 gives the sharper one, and 10000 to 10100 the smoother one. A negative side gives an area
// below the target's 1, which counts as enlarging.
TEST(ResampleMethods, AutomaticFollowsTheChangeOfArea) {
    struct Case {
        int sw, sh, tw, th;
        ResampleMethod expected;
    };
    const Case cases[] = {
        {200, 100, 100, 200, ResampleMethod::bicubic},
        {100, 100, 50, 50, ResampleMethod::bicubic_sharper},
        {100, 100, 101, 100, ResampleMethod::bicubic_smoother},
        {-5, 10, 1, 1, ResampleMethod::bicubic_smoother},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_automatic_resample_method(ResampleMethod::automatic, c.sw, c.sh, c.tw, c.th), c.expected);
    }
    // Anything but automatic passes through unchanged, even when the image shrinks.
    EXPECT_EQ(resolve_automatic_resample_method(ResampleMethod::nearest, 10, 10, 5, 5), ResampleMethod::nearest);
}

TEST(ResampleKernels, CubicFamiliesAndTheirKernels) {
    // The points lie in both pieces of the cubic, below 1 and from 1 to 2, on both sides of zero,
    // and beyond 2 where the weight ends.
    for (const double x : {0.0, 0.3, -0.7, 1.0, 1.5, -1.9, 2.0, 3.0}) {
        EXPECT_NEAR(cubic_weight(x), cubic_bc_weight(x, 0.0, 0.5), 1e-12) << x;
    }
    // With B = C = 1/3 the centre weight is (6 - 2B) / 6 = 16/18 and the weight at distance 1 is B
    // / 6 = 1/18.
    EXPECT_NEAR(cubic_bc_weight(0.0, 1.0 / 3.0, 1.0 / 3.0), 16.0 / 18.0, 1e-12);
    EXPECT_NEAR(cubic_bc_weight(1.0, 1.0 / 3.0, 1.0 / 3.0), 1.0 / 18.0, 1e-12);
    EXPECT_DOUBLE_EQ(triangle_weight(-0.25), 0.75);
    // The box includes its edge at 0.5 and is zero just past it.
    EXPECT_DOUBLE_EQ(resample_kernel(ResampleMethod::nearest).weight(0.5), 1.0);
    EXPECT_DOUBLE_EQ(resample_kernel(ResampleMethod::nearest).weight(0.51), 0.0);
    const ResampleKernel sharper = resample_kernel(ResampleMethod::bicubic_sharper);
    EXPECT_EQ(sharper.cubic_c, 0.75);
    EXPECT_EQ(resample_kernel(ResampleMethod::automatic).cubic_c, 0.5);
}

TEST(ResamplePixels, BilinearHalvingWeighsOneThreeThreeOneEighths) {
    // Halving stretches the triangle to a reach of 2. Output 1 is centred at 1.5 × 2 = 3, so
    // samples 1 to 4 lie 1.5, 0.5, 0.5 and 1.5 away and weigh 1/4, 3/4, 3/4 and 1/4, which divided
    // by their sum of 2 gives the eighths. Output 0 has only three samples inside the image, with
    // a sum of 7/4, hence the sevenths.
    const auto rows = x_weights(8, 4, ResampleMethod::bilinear);
    // The cut-off kernel at the border is renormalised.
    expect_row(rows[0], {3.0 / 7, 3.0 / 7, 1.0 / 7, 0, 0, 0, 0, 0});
    expect_row(rows[1], {0, 1.0 / 8, 3.0 / 8, 3.0 / 8, 1.0 / 8, 0, 0, 0});
    expect_row(rows[2], {0, 0, 0, 1.0 / 8, 3.0 / 8, 3.0 / 8, 1.0 / 8, 0});
}

TEST(ResamplePixels, SameSizeIsExactButTheSmootherBlurs) {
    for (const ResampleMethod method : {ResampleMethod::bicubic, ResampleMethod::bicubic_sharper,
                                        ResampleMethod::bilinear, ResampleMethod::automatic}) {
        PixelBuffer source = random_buffer(17, 9, PixelFormat::rgba8(), 3);
        // Colour under an alpha of 0 is not kept.
        for (std::size_t i = 3; i < source.mutable_bytes().size(); i += 4) {
            source.mutable_bytes()[i] |= 1;
        }
        const PixelBuffer out = resample_pixels(source, 17, 9, method);
        // At equal size every output is centred on a sample, where these kernels weigh 1 and their
        // neighbours 0. Multiplying by alpha and dividing again must also round back to the same
        // byte.
        EXPECT_EQ(out.const_bytes(), source.const_bytes()) << resample_method_id(method);
    }
    const auto rows = x_weights(6, 6, ResampleMethod::bicubic_smoother);
    // The smoother cubic does not vanish at distance 1, so each neighbour still adds 1/18.
    expect_row(rows[2], {0, 1.0 / 18, 16.0 / 18, 1.0 / 18, 0, 0});
}

TEST(ResamplePixels, NearestCopiesWholePixelsAtTheirCentres) {
    struct Case {
        int source, target;
        std::vector<int> picks;
    };
    // Output i reads the pixel containing (i + 0.5) × source / target. For 3 to 7 the fourth
    // output is at 3.5 × 3 / 7 = 1.5, inside pixel 1. For 4 to 2 the first one is at 1.0, the
    // border of pixels 0 and 1, and takes the right one.
    const Case cases[] = {{4, 2, {1, 3}}, {2, 4, {0, 0, 1, 1}}, {3, 7, {0, 0, 1, 1, 1, 2, 2}}};
    for (const Case& c : cases) {
        PixelBuffer source(c.source, 1, PixelFormat::rgba8());
        for (int x = 0; x < c.source; ++x) {
            std::uint8_t* p = source.pixel(x, 0);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = 200;
            p[2] = 7;
            p[3] = static_cast<std::uint8_t>(10 + x);  // alpha copied, never weighed
        }
        const PixelBuffer out = resample_pixels(source, c.target, 1, ResampleMethod::nearest);
        for (int i = 0; i < c.target; ++i) {
            EXPECT_EQ(out.pixel(i, 0)[0], c.picks[static_cast<std::size_t>(i)]) << c.source << "->" << c.target;
            EXPECT_EQ(out.pixel(i, 0)[3], 10 + c.picks[static_cast<std::size_t>(i)]);
        }
    }
}

// Colour has to be weighted by alpha before it is averaged. A plain average would mix the hidden
// red into the outputs between the two pixels.
TEST(ResamplePixels, TransparentPixelsLendNoColour) {
    PixelBuffer source(2, 1, PixelFormat::rgba8());
    const std::array<std::uint8_t, 8> bytes = {255, 0, 0, 0, 0, 0, 255, 255};  // clear red, opaque blue
    std::memcpy(source.mutable_bytes().data(), bytes.data(), bytes.size());
    const PixelBuffer out = resample_pixels(source, 5, 1, ResampleMethod::bilinear);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(out.pixel(x, 0)[0], 0) << x;
    }
    PixelBuffer clear(3, 3, PixelFormat::rgba8());
    clear.clear(0);
    clear.pixel(1, 1)[0] = 255;  // colour without coverage
    // Where the resulting alpha is 0 there is nothing to divide the colour by, and the output is
    // zero in all channels.
    const PixelBuffer none = resample_pixels(clear, 2, 2, ResampleMethod::bicubic);
    for (const std::uint8_t byte : none.const_bytes()) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(ResamplePixels, CubicLobesClampIntegersAndKeepFloatColour) {
    // A step from 0 to full: the sharper cubic overshoots on both sides.
    PixelBuffer eight(4, 1, PixelFormat::gray8());
    PixelBuffer deep(4, 1, gray_f32());
    for (int x = 0; x < 4; ++x) {
        eight.pixel(x, 0)[0] = x < 2 ? 0 : 255;
        set_float(deep, x, 0, 0, x < 2 ? 0.0f : 1.0f);
    }
    const PixelBuffer eight_out = resample_pixels(eight, 16, 1, ResampleMethod::bicubic_sharper);
    const PixelBuffer deep_out = resample_pixels(deep, 16, 1, ResampleMethod::bicubic_sharper);
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int x = 0; x < 16; ++x) {
        lowest = std::min(lowest, float_at(deep_out, x, 0, 0));
        highest = std::max(highest, float_at(deep_out, x, 0, 0));
    }
    // Output 5 is centred at 5.5 / 4 = 1.375. Of the two full samples only the one at 2.5 is
    // within the cubic's reach of 2, and at a distance of 1.125 its weight is negative, about
    // -0.07.
    EXPECT_LT(lowest, 0.0f);
    EXPECT_GT(highest, 1.0f);
    EXPECT_EQ(eight_out.pixel(0, 0)[0], 0);
    EXPECT_EQ(eight_out.pixel(15, 0)[0], 255);
}

TEST(ResamplePixels, FloatAlphaIsClampedBeforeColourIsDividedByIt) {
    // Colour stored where alpha is 0 must not come back through an alpha the
    // cubic lobes push a little below 0 or above 1.
    PixelBuffer source(4, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    for (int x = 0; x < 4; ++x) {
        const bool opaque = x >= 2;
        for (int c = 0; c < 3; ++c) {
            // Multiplied by its alpha of 0, the 50 must vanish. If any of it leaked through, the
            // results would rise far above the limit of 1 checked below.
            set_float(source, x, 0, c, opaque ? 0.5f : 50.0f);
        }
        set_float(source, x, 0, 3, opaque ? 1.0f : 0.0f);
    }
    // 23 is no multiple of 4, so the outputs fall at many different positions between the samples,
    // including those where the lobes push alpha out of range.
    const PixelBuffer out = resample_pixels(source, 23, 1, ResampleMethod::bicubic_sharper);
    for (int x = 0; x < 23; ++x) {
        const float alpha = float_at(out, x, 0, 3);
        EXPECT_GE(alpha, 0.0f) << x;
        EXPECT_LE(alpha, 1.0f) << x;
        for (int c = 0; c < 3; ++c) {
            const float colour = float_at(out, x, 0, c);
            EXPECT_TRUE(std::isfinite(colour)) << x;
            EXPECT_LT(std::fabs(colour), 1.0f) << x;
        }
    }
}

TEST(ResamplePixels, EmptyTargetsAndSources) {
    const PixelBuffer out = resample_pixels(random_buffer(5, 5, PixelFormat::rgba8(), 1), 0, 10,
                                            ResampleMethod::bicubic);
    // An empty width keeps the height that was asked for. The reverse case, an empty source,
    // yields a zeroed image in the source's format.
    EXPECT_EQ(out.width(), 0);
    EXPECT_EQ(out.height(), 10);
    const PixelBuffer grown = resample_pixels(PixelBuffer(0, 0, PixelFormat::rgb16()), 10, 10,
                                              ResampleMethod::bilinear);
    EXPECT_EQ(grown.width(), 10);
    EXPECT_EQ(grown.format(), PixelFormat::rgb16());
    for (const std::uint8_t byte : grown.const_bytes()) {
        EXPECT_EQ(byte, 0);
    }
    // One pixel wide: every output column repeats it.
    PixelBuffer column(1, 3, PixelFormat::rgb8());
    column.clear(90);
    const PixelBuffer wide = resample_pixels(column, 7, 3, ResampleMethod::bicubic_smoother);
    // The weights add up to 1 after renormalising, so a constant image stays constant even under
    // the blurring kernel.
    for (const std::uint8_t byte : wide.const_bytes()) {
        EXPECT_EQ(byte, 90);
    }
}

// Equality to the last bit means that the fast path has to add the same products in the same order
// as the reference, since floating-point sums depend on their order. The 7 formats, 9 sizes and 6
// methods give 378 comparisons.
TEST(ResamplePixels, BandedResultEqualsTheReferenceBitForBit) {
    const PixelFormat formats[] = {
        PixelFormat::rgba8(),
        PixelFormat::gray8(),
        PixelFormat{ColorMode::gray, BitDepth::u16, 2},
        PixelFormat::rgb16(),
        PixelFormat{ColorMode::rgb, BitDepth::f32, 4},
        PixelFormat{ColorMode::gray, BitDepth::u8, 3},  // three independent channels
        PixelFormat{ColorMode::rgb, BitDepth::u8, 5},   // no alpha: filtered alike
    };
    // Twofold, where the kernel's edge falls inside every run of taps, and
    // threefold, where its zero at 1 does near the top; the last two are
    // wider than one column tile of the banded scaler, enlarging and
    // reducing, and tall enough for several bands.
    const std::array<std::array<int, 4>, 9> sizes = {{
        {301, 130, 16, 301},
        {17, 15, 301, 120},
        {64, 200, 7, 66},
        {1, 90, 15, 90},
        {150, 150, 149, 151},
        {90, 40, 180, 80},
        {257, 3, 514, 9},
        {700, 41, 2801, 130},
        {3001, 90, 701, 67},
    }};
    std::uint32_t seed = 1;
    for (const PixelFormat& format : formats) {
        for (const auto& size : sizes) {
            // Each pair of format and size gets its own seed, so sources differ but a failure can
            // be repeated.
            const PixelBuffer source = random_buffer(size[0], size[1], format, seed++);
            for (const ResampleMethod method : all_resample_methods()) {
                const PixelBuffer fast = resample_pixels(source, size[2], size[3], method);
                const PixelBuffer reference = resample_pixels_reference(source, size[2], size[3], method);
                ASSERT_EQ(fast.const_bytes(), reference.const_bytes())
                    << int(format.channel_count) << "ch " << int(format.depth) << " " << size[0] << "x" << size[1]
                    << "->" << size[2] << "x" << size[3] << " " << resample_method_id(method);
            }
        }
    }
}

// Every form of the row kernels against the scalar definitions of the
// reference scaler, over widths around the vector lengths.
TEST(ResampleRowKernels, EveryFormMatchesTheScalarDefinitions) {
    using resample_detail::RowKernels;
    // The portable form and the one picked for this machine are always tested. The AVX2 form is
    // added when its getter returns one; a null pointer means that it cannot be used here.
    std::vector<const RowKernels*> forms = {&resample_detail::portable_row_kernels(), &resample_detail::row_kernels()};
    if (resample_detail::avx2_row_kernels() != nullptr) {
        forms.push_back(resample_detail::avx2_row_kernels());
    }
    std::uint32_t state = 5;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Drops the 8 lowest bits, which vary least in a generator of this kind, and leaves 24-bit
        // values.
        return state >> 8;
    };
    for (const RowKernels* kernels : forms) {
        for (const int width : {1, 7, 15, 16, 17, 301}) {
            SCOPED_TRACE(width);
            // Premultiplying every byte with every alpha.
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * 4);
            std::vector<double> cells(pixels.size());
            for (int a = 0; a < 256; a += 5) {
                for (std::size_t i = 0; i < pixels.size(); ++i) {
                    // Every fourth byte is an alpha. It shifts with both the round and the
                    // position, so one call mixes many alphas.
                    pixels[i] = i % 4 == 3 ? static_cast<std::uint8_t>((a + i) % 256) : static_cast<std::uint8_t>(next());
                }
                kernels->premultiply_rgba8(pixels.data(), width, cells.data());
                for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
                    const double alpha = pixels[x * 4 + 3];
                    // The division comes first and its rounded result multiplies the colour.
                    // Colour × alpha / 255 could differ in the last bit and fail the exact
                    // comparison.
                    const double factor = alpha / 255.0;
                    for (std::size_t c = 0; c < 3; ++c) {
                        ASSERT_EQ(cells[x * 4 + c], pixels[x * 4 + c] * factor);
                    }
                    ASSERT_EQ(cells[x * 4 + 3], alpha);
                }
            }
            // Horizontal taps of varying counts, then vertical sums.
            // Every output reads taps from its start (0..7) on, up to 8 of them.
            const int source = width + 15;
            std::vector<double> in(static_cast<std::size_t>(source) * 4);
            for (double& v : in) {
                v = static_cast<double>(next() % 100000) / 391.0 - 20.0;
            }
            // One more than the largest tap count, so the weights of output x start at x × 9. The
            // unused slots hold random values too, which exposes a kernel that reads past
            // counts[x] or takes the weights as packed.
            const int stride = 9;
            std::vector<int> starts(static_cast<std::size_t>(width));
            std::vector<int> counts(starts.size());
            std::vector<double> weights(starts.size() * stride);
            for (std::size_t x = 0; x < starts.size(); ++x) {
                starts[x] = static_cast<int>(next() % 8);
                // Every fifth output has a random count of 1 to 8, so outputs with full runs of
                // eight taps sit next to shorter ones.
                counts[x] = x % 5 == 3 ? 1 + static_cast<int>(next() % 8) : 8;
                for (int j = 0; j < stride; ++j) {
                    weights[x * stride + j] = static_cast<double>(next() % 1000) / 997.0 - 0.2;
                }
            }
            std::vector<double> filtered(starts.size() * 4);
            kernels->filter_four(in.data(), filtered.data(), width, starts.data(), counts.data(), weights.data(), stride);
            for (std::size_t x = 0; x < starts.size(); ++x) {
                for (std::size_t c = 0; c < 4; ++c) {
                    double sum = 0.0;
                    for (int j = 0; j < counts[x]; ++j) {
                        sum += in[(static_cast<std::size_t>(starts[x]) + j) * 4 + c] * weights[x * stride + j];
                    }
                    ASSERT_EQ(filtered[x * 4 + c], sum) << x;
                }
            }
            // The rows overlap on purpose: three of them are the same samples shifted by 1, 2 and
            // 3 pixels, and one is the result of the horizontal kernel.
            const std::vector<const double*> rows = {in.data(), in.data() + 4, in.data() + 8, filtered.data(),
                                                     in.data() + 12};
            const double row_weights[] = {0.25, -0.125, 0.6, 0.3, -0.025};
            std::vector<double> summed(starts.size() * 4);
            // The last argument counts doubles, four per pixel, not pixels.
            kernels->vertical(rows.data(), row_weights, 5, summed.data(), summed.size());
            for (std::size_t k = 0; k < summed.size(); ++k) {
                double sum = 0.0;
                for (std::size_t l = 0; l < rows.size(); ++l) {
                    sum += row_weights[l] * rows[l][k];
                }
                ASSERT_EQ(summed[k], sum) << k;
            }
        }
        // Storing: halves, negatives, values past the ends, faint alpha.
        std::vector<double> sums;
        // The value just below 0.5 must round to 0, although adding 0.5 to it in double precision
        // gives exactly 1. The halves tell rounding away from zero apart from rounding to even:
        // 2.5 must become 3. The values 300 and -3 must end at 255 and 0.
        for (const double alpha : {0.0, 0.49999999999999994, 0.5, 1.0, 1.5, 2.5, 7.49, 128.0, 254.5, 255.0, 300.0, -3.0}) {
            for (const double colour : {-0.5, -0.49, 0.0, 0.5, 0.7, 1.5, 2.5, 100.25, 127.5, 254.5, 255.5, 400.0, -1e6, 1e9}) {
                sums.insert(sums.end(), {colour, colour * 0.5, colour + 0.5, alpha});
            }
        }
        // Colours whose quotient by every alpha lies at or next to a half.
        for (int a = 1; a < 256; ++a) {
            for (const double half : {0.5, 99.5, 254.5}) {
                // Inverts the division done when storing: for alpha 51 and half 0.5 the colour is
                // 0.1, and 0.1 × 255 / 51 is 0.5 again. The two neighbouring doubles test either
                // side of that rounding border.
                const double colour = half * a / 255.0;
                sums.insert(sums.end(), {colour, std::nextafter(colour, 0.0), std::nextafter(colour, 1e3),
                                         static_cast<double>(a)});
            }
        }
        const int count = static_cast<int>(sums.size() / 4);
        // Rounds halves away from zero and then limits to the byte range. Limiting before the cast
        // matters, as converting an out-of-range double to a byte is undefined.
        const auto to_byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); };
        // In one run, and in short runs that end inside a vector's lanes.
        for (const int run : {count, 1, 2, 3, 5, 6, 7}) {
            SCOPED_TRACE(run);
            // The filler makes a byte that a kernel failed to write show up as a mismatch rather
            // than as a plausible zero.
            std::vector<std::uint8_t> stored(sums.size(), 0xA5);
            for (int x = 0; x < count; x += run) {
                // The 933 pixels are no multiple of 2, 5, 6 or 7, so those runs end with a shorter
                // one.
                kernels->store_rgba8(sums.data() + static_cast<std::size_t>(x) * 4, std::min(run, count - x),
                                     stored.data() + static_cast<std::size_t>(x) * 4);
            }
            for (std::size_t x = 0; x < static_cast<std::size_t>(count); ++x) {
                const std::uint8_t alpha = to_byte(sums[x * 4 + 3]);
                ASSERT_EQ(stored[x * 4 + 3], alpha) << x;
                for (std::size_t c = 0; c < 3; ++c) {
                    // The divisor is the rounded alpha that gets stored, not the raw sum: an alpha
                    // of 2.5 is stored as 3, so a colour of 1.5 gives 1.5 × 255 / 3 = 127.5 and is
                    // stored as 128.
                    const double v = alpha > 0 ? sums[x * 4 + c] * 255.0 / alpha : 0.0;
                    ASSERT_EQ(stored[x * 4 + c], to_byte(v)) << x << " channel " << c;
                }
            }
        }
    }
}

// ImageMagick's resize uses the same separable filters, stretched when
// reducing and renormalised where they leave the image: Triangle is our
// bilinear, Catrom our bicubic and Mitchell our bicubicSmoother. Its
// 16-bit build clips the intermediate image, so the picture keeps clear of
// black and white, where the cubic lobes would be cut.
struct Netpbm {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The bytes go out as they lie in the buffer, so it must be 8-bit rgb with no padding between
// rows.
void write_ppm(const std::filesystem::path& path, const PixelBuffer& rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << rgb.width() << ' ' << rgb.height() << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.const_bytes().data()),
              static_cast<std::streamsize>(rgb.const_bytes().size()));
}

Netpbm read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Netpbm image;
    in >> magic >> image.width >> image.height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels, and the number read before
    // leaves it in the stream. Skipping more could swallow pixel bytes that look like whitespace.
    in.get();
    // Stream buffer iterators take every byte raw, where formatted reading would skip whitespace.
    image.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return image;
}

TEST(ResamplePixels, AgreesWithImageMagickWhereTheFiltersAreTheSame) {
    const test::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path();
    PixelBuffer source(61, 47, PixelFormat::rgb8());
    for (int y = 0; y < 47; ++y) {
        for (int x = 0; x < 61; ++x) {
            std::uint8_t* p = source.pixel(x, y);
            // Stays within 40 to 215; the green channel runs from 40 to 160 and the blue checks
            // alternate between 50 and 200.
            p[0] = static_cast<std::uint8_t>(40 + (x * 37 + y * 11) % 176);
            p[1] = static_cast<std::uint8_t>(40 + x * 2);
            p[2] = static_cast<std::uint8_t>((x / 6 + y / 5) % 2 == 0 ? 200 : 50);
        }
    }
    write_ppm(folder / "in.ppm", source);
    struct Case {
        const char* filter;
        ResampleMethod method;
        int width, height;
    };
    const Case cases[] = {
        {"Triangle", ResampleMethod::bilinear, 30, 23},   {"Triangle", ResampleMethod::bilinear, 122, 94},
        {"Catrom", ResampleMethod::bicubic, 25, 19},      {"Catrom", ResampleMethod::bicubic, 97, 61},
        {"Mitchell", ResampleMethod::bicubic_smoother, 40, 31},
    };
    for (const Case& c : cases) {
        // The exclamation mark makes ImageMagick use exactly this size; without it the result
        // would keep the proportions of the source.
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height) + "!";
        const std::string command = "/usr/bin/convert " + (folder / "in.ppm").string() + " -filter " + c.filter +
                                    " -resize " + size + " " + (folder / "out.ppm").string();
        // Must stop on failure, as the file read next could otherwise be the result of the
        // previous case.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Netpbm theirs = read_ppm(folder / "out.ppm");
        const PixelBuffer ours = resample_pixels(source, c.width, c.height, c.method);
        ASSERT_EQ(theirs.width, c.width);
        // With equal widths, equal byte counts also mean equal heights, and the loop below may
        // index both images.
        ASSERT_EQ(theirs.rgb.size(), ours.const_bytes().size());
        int worst = 0;
        for (std::size_t i = 0; i < theirs.rgb.size(); ++i) {
            worst = std::max(worst, std::abs(int(theirs.rgb[i]) - int(ours.const_bytes()[i])));
        }
        // One step of difference is allowed because the two programs round their intermediate
        // values differently.
        EXPECT_LE(worst, 1) << c.filter << " " << size;
    }
}

}  // namespace
}  // namespace velmor
