/*
 * Checks which one-dimensional Gaussian plan a radius gets and how that plan is run over
 * interleaved lines of doubles. A plan holds either explicit taps or feedback coefficients with a
 * gain, and the first tests compare these numbers with hand-written weight rows. The later tests
 * send a shared list of plans through the filter and require each available kernel table to give
 * the same bits as a reference routine. The filter takes a line and a scratch buffer, may finish
 * in either, and returns a pointer to the result, so the tests read through that pointer.
 */
#include "filters/kernels/gaussian_line_plan_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace velmor::kernel_detail {
namespace {

// Each caller passes the sum of its row as the divisor, so the scaled taps sum to 1; 55 + 145 + 55
// = 255, for example.
std::vector<double> scaled(std::vector<double> raw, double divisor) {
    for (double& v : raw) {
        v /= divisor;
    }
    return raw;
}

// A failed ASSERT leaves only this helper, so the calling test goes on with its next plan. The
// size check has to come first, because the loop indexes both lists.
void expect_taps(const GaussianLinePlan& plan, const std::vector<double>& expected) {
    ASSERT_TRUE(plan.uses_taps);
    ASSERT_EQ(plan.taps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(plan.taps[i], expected[i], 1e-15) << "tap " << i;
    }
}

TEST(GaussianLinePlan, TapPlansAtAndBetweenTableRadii) {
    expect_taps(make_gaussian_line_plan(0.0, 0), {1.0});
    // Such a small radius still gives the identity, and the half width of 1 pads it with a zero on
    // each side. The tap count follows the half width h as 2h + 1, not the number of weights in
    // the row.
    expect_taps(make_gaussian_line_plan(0.05, 1), {0.0, 1.0, 0.0});
    expect_taps(make_gaussian_line_plan(0.5, 2), scaled({0, 55, 145, 55, 0}, 255));
    // Exactly on the radius-2 row: its 11 weights in 13 taps.
    expect_taps(make_gaussian_line_plan(2.0, 6), scaled({0, 2, 7, 17, 30, 43, 58, 43, 30, 17, 7, 2, 0}, 256));
    // Halfway between the rows 1.5 and 2.
    expect_taps(make_gaussian_line_plan(1.75, 6),
                scaled({0, 1, 4.5, 13.5, 29, 47.5, 65, 47.5, 29, 13.5, 4.5, 1, 0}, 256));
    // A fifth of the way from 0.51 to 0.6: (1·0.8 + 3·0.2), (55·0.8 + 58·0.2), (143·0.8 + 133·0.2).
    const GaussianLinePlan near_half = make_gaussian_line_plan(0.528, 2);
    // The five blended weights still add up to 255, so the single divisor below normalises them.
    const double raw[5] = {1.4, 55.6, 141.0, 55.6, 1.4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(near_half.taps[static_cast<std::size_t>(i)], raw[i] / 255.0, 1e-12);
    }
}

TEST(GaussianLinePlan, ShortHalfWidthsDropOuterWeights) {
    // 4.1 blends the rows 4 and 4.5 (t = 0.2); 13 taps a side leave out the 0.08 of the 4.5 row.
    const GaussianLinePlan plan = make_gaussian_line_plan(4.1, 13);
    ASSERT_EQ(plan.taps.size(), 27u);
    const double row4[] = {0, 0, 0, 1, 2, 4, 6, 9, 12, 16, 19, 22, 24, 24};  // offsets −13 … 0
    // Both lists run from offset −13 to the centre in entry 13 and must stay aligned. Row 4 is
    // narrower, so its first three entries are zeros.
    const double row45[] = {0.16, 0.4, 1, 2, 3, 5, 7, 9, 12, 16, 19, 21, 22, 22.3};
    std::vector<double> raw(27);
    for (int i = 0; i < 14; ++i) {
        // Entry i and its mirror 26 − i get the same weight; at i = 13 both are the centre. The
        // outermost weight is 0.16 · 0.2 + 0 · 0.8 = 0.032.
        raw[static_cast<std::size_t>(i)] = raw[static_cast<std::size_t>(26 - i)] = row45[i] * 0.2 + row4[i] * 0.8;
    }
    // The divisor is the sum of the weights that remain after the cut, 254 · 0.8 + 257.42 · 0.2 =
    // 254.684. Dividing by the uncut total would leave the taps short of 1 and darken a constant
    // line.
    double sum = 0;
    for (const double v : raw) {
        sum += v;
    }
    for (std::size_t i = 0; i < 27; ++i) {
        EXPECT_NEAR(plan.taps[i], raw[i] / sum, 1e-12) << i;
    }
}

TEST(GaussianLinePlan, RadiusEightIsTheLastTapPlan) {
    // The half width of 24 asks for 49 taps while the row has 39 weights, so five zeros pad each
    // end: entry 4 is the last zero and entry 5 the first weight.
    const GaussianLinePlan eight = make_gaussian_line_plan(8.0, 24);
    ASSERT_TRUE(eight.uses_taps);
    ASSERT_EQ(eight.taps.size(), 49u);
    EXPECT_EQ(eight.taps[4], 0.0);
    EXPECT_NEAR(eight.taps[5], 1.0 / 257, 1e-15);
    EXPECT_NEAR(eight.taps[24], 13.0 / 257, 1e-15);
    EXPECT_EQ(line_plan_cost(eight), 49);
    // Just above 8 the plan changes to the recursive form, which has no taps. Its cost is 8, where
    // the tap plan costs one per tap.
    const GaussianLinePlan above = make_gaussian_line_plan(8.000001, 25);
    EXPECT_FALSE(above.uses_taps);
    EXPECT_TRUE(above.taps.empty());
    EXPECT_EQ(line_plan_cost(above), 8);
}

TEST(GaussianLinePlan, RecursiveCoefficients) {
    struct Case {
        double radius, f1, f2, f3, gain;
    };
    for (const Case& c : {Case{10, 2.628583, -2.318100, 0.685887, 0.003629210},
                          Case{50, 2.930108, -2.862625, 0.932486, 0.000031215}}) {
        // The half width is passed as 0 because the recursive form does not need it. The three
        // feedback terms and the gain sum to 1 within rounding, 2.628583 − 2.318100 + 0.685887 +
        // 0.003629 = 0.999999 for radius 10. The tolerances are half a unit in the last digit
        // given above.
        const GaussianLinePlan plan = make_gaussian_line_plan(c.radius, 0);
        EXPECT_NEAR(plan.feedback_1, c.f1, 5e-7) << c.radius;
        EXPECT_NEAR(plan.feedback_2, c.f2, 5e-7) << c.radius;
        EXPECT_NEAR(plan.feedback_3, c.f3, 5e-7) << c.radius;
        EXPECT_NEAR(plan.gain, c.gain, 5e-10) << c.radius;
    }
}

TEST(GaussianLinePlan, RecursiveImpulseSpreadsByTheRadius) {
    for (const double radius : {10.0, 50.0}) {
        // The odd length puts the impulse at index 1000 with 1000 samples on either side. That is
        // 20 radii even for radius 50, so the tails fade out before the ends can disturb the sums.
        const std::size_t n = 2001;
        std::vector<double> line(n, 0.0);
        std::vector<double> scratch(n, 0.0);
        line[n / 2] = 1.0;
        const double* out = filter_gaussian_lines<1>(line.data(), scratch.data(), n, 1, make_gaussian_line_plan(radius, 0));
        double mass = 0;
        double variance = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Both indices are converted before the subtraction; as unsigned values they would
            // wrap for the left half of the line.
            const double d = static_cast<double>(i) - static_cast<double>(n / 2);
            mass += out[i];
            variance += out[i] * d * d;
        }
        EXPECT_NEAR(mass, 1.0, 1e-6) << radius;
        // The 1995 recursive Gaussian runs about a tenth wider than its nominal radius.
        EXPECT_NEAR(std::sqrt(variance / mass), radius * 1.07, radius * 0.04) << radius;
    }
}

TEST(GaussianLinePlan, HighPassTable) {
    // Outside 8 … 12 the Gaussian plan.
    for (const double r : {7.99, 12.01, 1.0}) {
        const int h = gaussian_half_width(r);
        // Outside the table both planners get the same half width and must agree. The cases below
        // pass 99 or 0 instead, which shows that inside the range the table sets its own length.
        const GaussianLinePlan hp = make_high_pass_line_plan(r, h);
        const GaussianLinePlan g = make_gaussian_line_plan(r, h);
        EXPECT_EQ(hp.uses_taps, g.uses_taps) << r;
        EXPECT_EQ(hp.taps, g.taps) << r;
        EXPECT_EQ(hp.gain, g.gain) << r;
    }
    const GaussianLinePlan eight = make_high_pass_line_plan(8.0, 99);
    ASSERT_EQ(eight.taps.size(), 39u);
    EXPECT_NEAR(eight.taps[0], 1.0 / 257, 1e-15);
    EXPECT_NEAR(eight.taps[19], 13.0 / 257, 1e-15);
    const GaussianLinePlan twelve = make_high_pass_line_plan(12.0, 0);
    ASSERT_EQ(twelve.taps.size(), 57u);
    EXPECT_NEAR(twelve.taps[28], 8.0 / 248, 1e-15);
    EXPECT_NEAR(twelve.taps[0], 1.0 / 248, 1e-15);
    // 9: the even blend of the normalised rows 8 and 10 over 47 taps (row 10 sums to 250).
    const GaussianLinePlan nine = make_high_pass_line_plan(9.0, 0);
    ASSERT_EQ(nine.taps.size(), 47u);
    EXPECT_NEAR(nine.taps[0], 0.5 / 250, 1e-15);
    // The 39 weights of row 8 sit centred in the 47 taps of row 10, so they start at entry (47 −
    // 39) / 2 = 4. This is the first entry with a share from both rows.
    EXPECT_NEAR(nine.taps[4], 0.5 / 250 * 2 + 0.5 / 257, 1e-15);
    EXPECT_NEAR(nine.taps[23], 0.5 / 250 * 10 + 0.5 / 257 * 13, 1e-15);
    // The general entry must reach the table too; a plain Gaussian plan for radius 10 would have
    // no taps at all.
    EXPECT_EQ(make_line_plan(PhotoshopLineKernel::high_pass, 10.0).taps.size(), 47u);
}

TEST(GaussianLinePlan, UnsharpMaskFixedKernelOnlyAtTwoAndAHalf) {
    const GaussianLinePlan fixed = make_line_plan(PhotoshopLineKernel::unsharp_mask, 2.5);
    expect_taps(fixed, scaled({0, 0, 1, 2, 6, 10, 15, 19, 22, 19, 15, 10, 6, 2, 1, 0, 0}, 128));
    // The fixed kernel needs the radius to be exactly 2.5. A ten-thousandth to either side already
    // gives the ordinary Gaussian taps.
    for (const double r : {2.4999, 2.5001}) {
        EXPECT_EQ(make_line_plan(PhotoshopLineKernel::unsharp_mask, r).taps, make_gaussian_line_plan(r, 8).taps) << r;
    }
    EXPECT_EQ(make_line_plan(PhotoshopLineKernel::gaussian_blur, 2.5).taps, make_gaussian_line_plan(2.5, 8).taps);
    // A kind outside the enumeration falls back to the Gaussian plan and does not throw.
    EXPECT_EQ(make_line_plan(static_cast<PhotoshopLineKernel>(7), 2.5).taps, make_gaussian_line_plan(2.5, 8).taps);
}

TEST(GaussianLinePlan, RadiiWithoutAPlanAreRefused) {
    for (const double r : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        for (const PhotoshopLineKernel kind :
             {PhotoshopLineKernel::gaussian_blur, PhotoshopLineKernel::high_pass, PhotoshopLineKernel::unsharp_mask}) {
            try {
                (void)make_line_plan(kind, r);
                // This failure is not fatal, so the other radius and kind pairs are still tried.
                // The try block replaces EXPECT_THROW because the message is compared as well.
                ADD_FAILURE() << r;
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Invalid Gaussian Smart Filter radius");
            }
        }
    }
    // The half width refuses nothing: NaN and negative radii give 0. The other values are three
    // radii rounded up, so 2.5 gives 7.5 and then 8.
    EXPECT_EQ(gaussian_half_width(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(gaussian_half_width(-2.0), 0);
    EXPECT_EQ(gaussian_half_width(2.5), 8);
    EXPECT_EQ(gaussian_half_width(1000.0), 3000);
}

// The list holds the identity, blended rows, a row cut short at 4.1, the widest tap plan, two
// recursive plans, the fixed unsharp kernel and a blended high-pass row. The filter tests loop
// over it, so a new sort of plan is covered by them only once it has an entry here.
std::vector<GaussianLinePlan> sample_plans() {
    return {make_gaussian_line_plan(0.0, 0),  make_gaussian_line_plan(0.3, 1),
            make_gaussian_line_plan(1.75, 6), make_gaussian_line_plan(4.1, 13),
            make_gaussian_line_plan(8.0, 24), make_gaussian_line_plan(8.5, 26),
            make_gaussian_line_plan(50, 150), make_line_plan(PhotoshopLineKernel::unsharp_mask, 2.5),
            make_high_pass_line_plan(9.0, 27)};
}

TEST(FilterGaussianLines, EdgesRepeatTheEndSamples) {
    const GaussianLinePlan plan = make_gaussian_line_plan(0.5, 1);  // 55, 145, 55 over 255
    std::vector<double> line = {10, 20, 30};
    std::vector<double> scratch(3);
    const double* out = filter_gaussian_lines<1>(line.data(), scratch.data(), 3, 1, plan);
    // Taps that reach past an end read the end sample again. In units of 1/255 the first output is
    // 10 · 55 + 10 · 145 + 20 · 55 = 3100, about 12.16, and the middle one is 5100, exactly 20.
    const double t0 = 55.0 / 255;
    const double t1 = 145.0 / 255;
    EXPECT_DOUBLE_EQ(out[0], (10 * t0 + 10 * t1) + 20 * t0);
    EXPECT_DOUBLE_EQ(out[1], (10 * t0 + 20 * t1) + 30 * t0);
    EXPECT_DOUBLE_EQ(out[2], (20 * t0 + 30 * t1) + 30 * t0);
}

TEST(FilterGaussianLines, ShortAndConstantLines) {
    for (const GaussianLinePlan& plan : sample_plans()) {
        // With a single sample every tap reads that same sample, so each channel must come back
        // unchanged. The buffers are made anew for each plan because the filter may write into
        // both.
        std::vector<double> one = {42.0, -7.0, 300.0};
        std::vector<double> scratch(3);
        const double* out = filter_gaussian_lines<3>(one.data(), scratch.data(), 1, 3, plan);
        EXPECT_NEAR(out[0], 42.0, 1e-9);
        EXPECT_NEAR(out[1], -7.0, 1e-9);
        EXPECT_NEAR(out[2], 300.0, 1e-9);

        std::vector<double> flat(4 * 37, 0.0);
        for (std::size_t i = 0; i < flat.size(); ++i) {
            // Channel c holds 17 + c along the whole line, so a kernel that mixed neighbouring
            // channels would show up here.
            flat[i] = 17.0 + static_cast<double>(i % 4);
        }
        std::vector<double> flat_scratch(flat.size());
        const double* smooth = filter_gaussian_lines<4>(flat.data(), flat_scratch.data(), 37, 4, plan);
        for (std::size_t i = 0; i < flat.size(); ++i) {
            EXPECT_NEAR(smooth[i], 17.0 + static_cast<double>(i % 4), 1e-9) << i;
        }
        // An empty line returns the pointer that went in. The template argument 0 leaves the
        // channel count to the run-time parameter.
        double* none = filter_gaussian_lines<0>(one.data(), scratch.data(), 0, 3, plan);
        EXPECT_EQ(none, one.data());
    }
}

// The AVX tables join only where their getters return a table, so callers can dereference each
// entry. If the default table is also one of the others, it is simply tested twice.
std::vector<const LineKernels*> every_form() {
    std::vector<const LineKernels*> forms = {&portable_line_kernels(), &line_kernels()};
    for (const LineKernels* built : {avx2_line_kernels(), avx512_line_kernels()}) {
        if (built != nullptr) {
            forms.push_back(built);
        }
    }
    return forms;
}

// Runs the fast and the reference form on copies of one line and compares bits.
template <std::size_t Channels>
void expect_same_bits(const LineKernels& kernels, const GaussianLinePlan& plan, std::size_t count, std::size_t channels,
                      std::uint32_t seed) {
    std::vector<double> line(count * channels);
    std::uint32_t state = seed;
    for (double& v : line) {
        state = state * 1664525u + 1013904223u;
        // The unsigned state wraps modulo 2^32. Its upper 24 bits over 65536 lie from 0 to just
        // under 256, so the samples have fractions and both signs, from −100 to just under 156.
        v = static_cast<double>(state >> 8) / 65536.0 - 100.0;
    }
    std::vector<double> a = line;
    std::vector<double> b = line;
    std::vector<double> sa(line.size());
    std::vector<double> sb(line.size());
    const double* fast = filter_gaussian_lines_with<Channels>(kernels, a.data(), sa.data(), count, channels, plan);
    const double* reference = filter_gaussian_lines_reference<Channels>(b.data(), sb.data(), count, channels, plan);
    // Both forms must also finish in the same buffer, the line or the scratch.
    ASSERT_EQ(fast == a.data(), reference == b.data());
    // Comparing bytes is stricter than comparing values, since it tells 0.0 from −0.0.
    EXPECT_EQ(std::memcmp(fast, reference, line.size() * sizeof(double)), 0)
        << count << " samples of " << channels << " channels, " << plan.taps.size() << " taps";
}

TEST(FilterGaussianLines, LineKernelsMatchTheReferenceBitForBit) {
    for (const LineKernels* kernels : every_form()) {
        std::uint32_t seed = 1;
        for (const GaussianLinePlan& plan : sample_plans()) {
            for (const std::size_t count : {1u, 2u, 7u, 15u, 16u, 17u, 60u, 301u}) {
                expect_same_bits<4>(*kernels, plan, count, 4, ++seed);
                expect_same_bits<3>(*kernels, plan, count, 3, ++seed);
                expect_same_bits<1>(*kernels, plan, count, 1, ++seed);
                // Counts such as 5, 7 and 17 are not multiples of the four or eight doubles in an
                // AVX register, so leftover channels are exercised too.
                for (const std::size_t channels : {2u, 5u, 7u, 8u, 12u, 17u, 20u, 48u, 64u}) {
                    expect_same_bits<0>(*kernels, plan, count, channels, ++seed);
                }
            }
        }
    }
}

// A span of outputs, from a copy of only the samples it reads, equals the
// same samples of the whole line's reference.
TEST(FilterGaussianLines, SpansMatchTheWholeLine) {
    for (const LineKernels* kernels : every_form()) {
        std::uint32_t state = 9;
        for (const GaussianLinePlan& plan : sample_plans()) {
            // A recursive output depends on the samples all the way back to the line's start, so
            // it cannot be formed from a nearby part.
            if (!plan.uses_taps) {
                continue;
            }
            const std::size_t h = plan.taps.size() / 2;
            for (const std::size_t count : {1u, 7u, 15u, 16u, 17u, 301u}) {
                for (const std::size_t channels : {3u, 4u}) {
                    std::vector<double> line(count * channels);
                    for (double& v : line) {
                        state = state * 1664525u + 1013904223u;
                        v = static_cast<double>(state >> 24);
                    }
                    std::vector<double> whole = line;
                    std::vector<double> scratch(line.size());
                    const double* reference =
                        filter_gaussian_lines_reference<0>(whole.data(), scratch.data(), count, channels, plan);
                    for (const auto& [first, length] : {std::pair<std::size_t, std::size_t>{0, count},
                                                        {count / 3, count / 2 + 1}, {count - 1, 1}, {count / 2, 0}}) {
                        // The copy keeps h samples on either side of the span, cut at the ends of
                        // the line. With h = 24 and the span 100 + 151 of 301 samples it holds
                        // samples 76 to 274. Testing first > h before subtracting keeps the
                        // unsigned result from wrapping.
                        const std::size_t from = first > h ? first - h : 0;
                        const std::size_t to = std::min(count, first + length + h);
                        const std::vector<double> part(line.begin() + static_cast<std::ptrdiff_t>(from * channels),
                                                       line.begin() + static_cast<std::ptrdiff_t>(to * channels));
                        // The extra element must still be −1 after the call, which shows that
                        // nothing was written past the span, even when the span is empty.
                        std::vector<double> out(length * channels + 1, -1.0);
                        // The kernel is told where the copy starts and how long the whole line is,
                        // because samples repeat only at the true ends of the line.
                        kernels->tap_span(part.data(), from, count, first, length, out.data(), channels,
                                          plan.taps.data(), plan.taps.size());
                        EXPECT_EQ(std::memcmp(out.data(), reference + first * channels, length * channels * sizeof(double)),
                                  0)
                            << count << " samples, " << first << " + " << length << ", " << plan.taps.size() << " taps";
                        EXPECT_EQ(out.back(), -1.0);
                    }
                }
            }
        }
    }
}

// The byte ends against their plain definitions: every pixel byte with
// every alpha, and values around each rounding step and the limits.
TEST(FilterGaussianLines, ByteEndsMatchTheirDefinitions) {
    std::vector<std::uint8_t> pixels;
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            // The third channel keeps the low byte of v · 7. As 7 is odd, it still takes all 256
            // values for each alpha, just in another order.
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                                         static_cast<std::uint8_t>(v * 7), static_cast<std::uint8_t>(a)});
        }
    }
    const std::size_t count = pixels.size() / 4;
    std::vector<double> values;
    for (int k = -2; k <= 257; ++k) {
        for (const double d : {-0.5, -1e-12, 0.0, 1e-12, 0.25, 0.4999999999999999, 0.5, 0.5000000000000001}) {
            values.push_back(k + d);
        }
    }
    // Converting NaN, an infinity or a huge value straight to an integer is undefined in C++, so
    // these check that the kernels deal with them first.
    values.insert(values.end(), {-0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1e300, -1e300, 254.49999999999997});
    for (const LineKernels* kernels : every_form()) {
        // Four values are written per step of five, and the fifth must keep its −1.
        std::vector<double> premultiplied(count * 5, -1.0);
        kernels->premultiplied_pixels(pixels.data(), count, premultiplied.data(), 5);
        std::vector<double> colour(count * 3);
        kernels->colour_pixels(pixels.data(), count, colour.data(), 3);
        std::vector<double> widened(pixels.size());
        kernels->widen_bytes(pixels.data(), widened.data(), pixels.size());
        for (std::size_t x = 0; x < count; ++x) {
            const std::uint8_t* p = pixels.data() + x * 4;
            const double a = p[3];
            for (std::size_t c = 0; c < 3; ++c) {
                // The comparison is exact, so the order of operations counts: multiply first, then
                // divide by 255. Scaling by a / 255.0 could differ in the last bit.
                ASSERT_EQ(premultiplied[x * 5 + c], p[c] * a / 255.0) << x;
                ASSERT_EQ(colour[x * 3 + c], p[c]) << x;
            }
            ASSERT_EQ(premultiplied[x * 5 + 3], a) << x;
            ASSERT_EQ(premultiplied[x * 5 + 4], -1.0) << x;
        }
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(widened[i], pixels[i]) << i;
        }
        // The short lengths reach the leftover handling after full blocks; 17 is two blocks of
        // eight and one more.
        for (const std::size_t length : {values.size(), std::size_t{1}, std::size_t{7}, std::size_t{17}}) {
            std::vector<std::uint8_t> rounded(length + 1, 7);
            kernels->round_bytes(values.data(), rounded.data(), length);
            std::vector<double> in_place(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(length));
            kernels->round_in_place(in_place.data(), length);
            for (std::size_t i = 0; i < length; ++i) {
                ASSERT_EQ(rounded[i], round_to_byte(values[i])) << values[i];
                ASSERT_EQ(in_place[i], round_to_byte(values[i])) << values[i];
            }
            EXPECT_EQ(rounded[length], 7);
        }
    }
    EXPECT_EQ(round_to_byte(0.4999999999999999), 0);
    EXPECT_EQ(round_to_byte(0.5), 1);
    EXPECT_EQ(round_to_byte(254.5), 255);
    EXPECT_EQ(round_to_byte(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace velmor::kernel_detail
