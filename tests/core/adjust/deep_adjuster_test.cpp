/*
 * Checks the adjustment of colours held as floats on a 0..255 scale, in a display and a linear
 * domain. Single colours go through DeepAdjuster and are compared with worked values or with the
 * 8-bit function apply_adjustment_to_color. Whole buffers go through
 * apply_adjustment_to_deep_pixels and are compared byte for byte with adjusted_pixel_by_pixel,
 * which loads, adjusts and stores one pixel at a time. That helper is the reference, so a faster
 * route through a buffer has to reproduce its rounding exactly.
 */
#include "core/adjust/deep_adjuster.h"

#include "core/adjust/adjustment_application.h"
#include "core/color/icc_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velmor {
namespace {

using Rgb = std::array<float, 3>;

// Everything except the kind keeps its default, so a test sets just the fields it is about.
AdjustmentSettings of_kind(AdjustmentKind kind) {
    AdjustmentSettings s;
    s.kind = kind;
    return s;
}

void expect_near(const Rgb& got, const Rgb& want, float tolerance, const char* name) {
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], tolerance) << name << " channel " << k;
    }
}

TEST(DeepAdjuster, CasesInBothDomains) {
    struct Case {
        const char* name;
        AdjustmentSettings settings;
        DeepDomain domain;
        Rgb in;
        Rgb out;
    };
    std::vector<Case> cases;
    for (DeepDomain domain : {DeepDomain::display, DeepDomain::linear}) {
        // Without the clamp, 300 would invert to -45; held to 255 first, it gives 0. The same
        // result is expected in the linear domain.
        cases.push_back({"invert clamps first", of_kind(AdjustmentKind::invert), domain, {0, 127.5f, 300}, {255, 127.5f, 0}});
        // A kind outside the known values changes nothing, but its input is still clamped to
        // 0..255.
        cases.push_back({"unknown kind", of_kind(static_cast<AdjustmentKind>(16)), domain, {-4, 12.25f, 300}, {0, 12.25f, 255}});
        cases.push_back({"default curves", of_kind(AdjustmentKind::curves), domain, {-3, 77.75f, 256}, {0, 77.75f, 255}});
    }
    AdjustmentSettings curve = of_kind(AdjustmentKind::curves);
    curve.curves.rgb = {{0, 0}, {128, 64}, {255, 255}};
    cases.push_back({"curve through 128:64", curve, DeepDomain::display, {128, 0, 255}, {64, 0, 255}});
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    // Inputs are stretched by 255 / 128. In linear light 255 becomes about 508 and is kept, so
    // highlights above white survive; in the display domain the same value is held to 255. The
    // input 64 gives 127.5 in both.
    levels.levels.master.white_input = 128;
    cases.push_back({"linear levels extrapolate", levels, DeepDomain::linear, {255, 64, 0}, {508, 127.5f, 0}});
    cases.push_back({"display levels clamp", levels, DeepDomain::display, {255, 64, 0}, {255, 127.5f, 0}});
    AdjustmentSettings stop = of_kind(AdjustmentKind::exposure);
    // A value of 100 is one stop, a factor of two in linear light, and 200 may pass 255 to reach
    // 400.
    stop.exposure.value = 100;
    cases.push_back({"linear exposure doubles", stop, DeepDomain::linear, {200, 10, 0}, {400, 20, 0}});
    AdjustmentSettings legacy = of_kind(AdjustmentKind::brightness_contrast);
    // At contrast 100 the legacy form is a hard step. Brightness 10 moves it to about 127 - 10 =
    // 117, so 116.5 falls to 0 and 117.5 rises to 255. Here the result is limited to 0..255 even
    // in the linear domain.
    legacy.brightness_contrast = {10, 100, true};
    cases.push_back({"legacy contrast 100", legacy, DeepDomain::linear, {116.5f, 117.5f, 300}, {0, 255, 255}});
    AdjustmentSettings modern = of_kind(AdjustmentKind::brightness_contrast);
    modern.brightness_contrast = {150, 0, false};
    cases.push_back({"modern brightness clamps", modern, DeepDomain::linear, {255, 255, 255}, {255, 255, 255}});
    AdjustmentSettings constant = of_kind(AdjustmentKind::channel_mixer);
    // The same constant weighs differently by domain: linear light adds 127.5, so 10 becomes
    // 137.5, while the display domain takes 10 all the way to the limit of 255.
    constant.channel_mixer.red.constant = 100;
    cases.push_back({"mixer constant, linear", constant, DeepDomain::linear, {10, 0, 0}, {10 + 127.5f, 0, 0}});
    cases.push_back({"mixer constant, display", constant, DeepDomain::display, {10, 0, 0}, {255, 0, 0}});
    for (const Case& c : cases) {
        expect_near(DeepAdjuster(c.settings, c.domain).apply(c.in), c.out, 0.02f, c.name);
        // The free function must give the same result as an adjuster built for the purpose, so
        // each case runs through both.
        expect_near(apply_adjustment_deep(c.in, c.settings, c.domain), c.out, 0.02f, c.name);
    }
    // The curve point is met exactly, not within rounding.
    EXPECT_EQ(DeepAdjuster(curve, DeepDomain::display).apply({128, 128, 128})[1], 64.0f);
}

TEST(DeepAdjuster, SplinesAreFlatOutsideTheirPoints) {
    // The first and last points lie inside 0..255, which leaves a stretch on either side where the
    // end values 40 and 230 must hold.
    const CurveSpline spline({{30, 40}, {128, 64}, {200, 230}});
    EXPECT_EQ(spline.evaluate(0.0), 40.0);
    EXPECT_EQ(spline.evaluate(29.5), 40.0);
    EXPECT_EQ(spline.evaluate(255.0), 230.0);
    EXPECT_EQ(spline.evaluate(128.0), 64.0);
    // Between the points the spline is smooth and agrees with the 8-bit table.
    AdjustmentSettings curves = of_kind(AdjustmentKind::curves);
    curves.curves.rgb = {{30, 40}, {128, 64}, {200, 230}};
    const DeepAdjuster deep(curves, DeepDomain::display);
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        const RgbColor byte = apply_adjustment_to_color({b, b, b}, curves);
        // The byte result is rounded, so it may differ by up to half a step from the unrounded
        // curve.
        EXPECT_NEAR(deep.apply({float(v), float(v), float(v)})[0], byte.r, 0.5f) << v;
    }
}

// Kinds defined on bytes are interpolated from the 8-bit result: exact at
// whole numbers, between the neighbours elsewhere.
TEST(DeepAdjuster, ByteKindsAreLifted) {
    AdjustmentSettings colorize = of_kind(AdjustmentKind::hue_saturation);
    colorize.hue_saturation.colorize = true;
    colorize.hue_saturation.colorize_hue = 200;
    colorize.hue_saturation.colorize_saturation = 60;
    AdjustmentSettings inked = of_kind(AdjustmentKind::levels);
    inked.levels.master = {20, 220, 130, 0, 255};
    // With an ink space set, levels are worked out on bytes in both domains, unlike the plain
    // levels tested above, which have a float form.
    inked.ink_space = build_cmyk_ink_space(default_cmyk_profile(), "cmyk-test");
    ASSERT_NE(inked.ink_space, nullptr);
    for (const AdjustmentSettings* s : {&colorize, &inked}) {
        for (DeepDomain domain : {DeepDomain::display, DeepDomain::linear}) {
            if (s == &colorize && domain == DeepDomain::linear) {
                continue;  // colorize has its own linear-light form
            }
            const DeepAdjuster deep(*s, domain);
            for (int v = 0; v < 256; v += 5) {
                // The three channels move differently, so the colours are not gray and a mixed-up
                // channel would show.
                const RgbColor c{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                                 static_cast<std::uint8_t>(v / 2)};
                const RgbColor byte = apply_adjustment_to_color(c, *s);
                const Rgb out = deep.apply({float(c.r), float(c.g), float(c.b)});
                // At whole numbers there is nothing to interpolate, so the float result must equal
                // the byte exactly, without a tolerance.
                ASSERT_EQ(out[0], byte.r) << v;
                ASSERT_EQ(out[1], byte.g) << v;
                ASSERT_EQ(out[2], byte.b) << v;
            }
            const RgbColor lo = apply_adjustment_to_color({100, 100, 100}, *s);
            const RgbColor hi = apply_adjustment_to_color({101, 101, 101}, *s);
            const Rgb mid = deep.apply({100.5f, 100.5f, 100.5f});
            // The gray 100.5 lies halfway between the two byte colours on each axis. Taking the
            // smaller and larger neighbour keeps the check valid where the result falls as the
            // input rises.
            EXPECT_GE(mid[0], std::min(lo.r, hi.r));
            EXPECT_LE(mid[0], std::max(lo.r, hi.r));
        }
    }
}

TEST(DeepAdjuster, NotANumberReadsAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (AdjustmentKind kind : {AdjustmentKind::invert, AdjustmentKind::levels, AdjustmentKind::curves}) {
        const Rgb out = DeepAdjuster(of_kind(kind), DeepDomain::display).apply({nan, 10, 20});
        // Comparisons with a NaN are false, so one that slipped through could pass a clamp
        // unnoticed; the output is therefore tested for it directly.
        EXPECT_FALSE(std::isnan(out[0])) << static_cast<int>(kind);
    }
}

// Every pixel as the buffer application defines it: load_pixel, the
// adjuster, store_pixel of the colour, alpha left alone.
PixelBuffer adjusted_pixel_by_pixel(PixelBuffer pixels, const AdjustmentSettings& settings) {
    // The buffer is taken by value, so the caller's pixels stay as they were and can serve as
    // input again.
    const PixelFormat format = pixels.format();
    // The domain follows from the depth: 16-bit samples are adjusted in the display domain and
    // float samples in linear light.
    const DeepAdjuster adjuster(settings, deep_domain_for(format.depth));
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            const std::array<float, 4> v = load_pixel(format, p);
            const Rgb o = adjuster.apply({v[0], v[1], v[2]});
            // Storing with a channel count of 3 writes the colour and leaves a fourth sample
            // untouched. Alpha thus keeps its exact bits instead of passing through a float and
            // back.
            store_pixel({format.color_model, format.depth, 3}, p, {o[0], o[1], o[2], v[3]});
        }
    }
    return pixels;
}

// 65,536 pixels whose red, green and blue each take every 16-bit sample once.
PixelBuffer every_sample(std::uint16_t channels) {
    PixelBuffer b(256, 256, PixelFormat{ColorMode::rgb, BitDepth::u16, channels});
    auto* s = reinterpret_cast<std::uint16_t*>(b.data().data());
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // Pixels are addressed by a running index, which relies on rows following one another
        // without padding.
        std::uint16_t* p = s + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
        p[0] = static_cast<std::uint16_t>(i);
        // An odd multiplier is a one-to-one mapping modulo 65536, so green takes each value once,
        // but in a different order from red. The product stays below 2^32.
        p[1] = static_cast<std::uint16_t>(i * 7919u);
        p[2] = static_cast<std::uint16_t>(65535u - i);
        if (channels == 4) {
            p[3] = static_cast<std::uint16_t>(i * 3u);
        }
    }
    return b;
}

TEST(DeepAdjuster, BufferApplicationMatchesEveryPixelsOwnAdjustment) {
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    levels.levels.master = {10, 240, 120, 5, 250};
    levels.levels.red = {0, 200, 80, 20, 255};
    AdjustmentSettings curves = of_kind(AdjustmentKind::curves);
    curves.curves.rgb = {{0, 0}, {64, 48}, {192, 208}, {255, 255}};
    curves.curves.green = {{0, 30}, {128, 100}, {255, 240}};
    AdjustmentSettings balance = of_kind(AdjustmentKind::color_balance);
    balance.color_balance.midtones = {30, -20, 10};
    AdjustmentSettings posterize = of_kind(AdjustmentKind::posterize);
    posterize.posterize.levels = 5;
    AdjustmentSettings modern = of_kind(AdjustmentKind::brightness_contrast);
    modern.brightness_contrast = {20, 30, false};
    // Darkening runs the bisection of the brightening curve; amounts above
    // 100 compose two curves.
    AdjustmentSettings darker = of_kind(AdjustmentKind::brightness_contrast);
    darker.brightness_contrast = {-40, 30, false};
    AdjustmentSettings darkest = of_kind(AdjustmentKind::brightness_contrast);
    darkest.brightness_contrast = {-130, -20, false};
    AdjustmentSettings brightest = of_kind(AdjustmentKind::brightness_contrast);
    brightest.brightness_contrast = {140, 100, false};
    AdjustmentSettings legacy = of_kind(AdjustmentKind::brightness_contrast);
    legacy.brightness_contrast = {-15, 40, true};
    AdjustmentSettings exposure = of_kind(AdjustmentKind::exposure);
    exposure.exposure.value = 50;
    exposure.exposure.gamma = 120;
    AdjustmentSettings hue = of_kind(AdjustmentKind::hue_saturation);
    hue.hue_saturation.hue_shift = 30;
    hue.hue_saturation.saturation_delta = 20;
    AdjustmentSettings mixer = of_kind(AdjustmentKind::channel_mixer);
    mixer.channel_mixer.red = {80, 20, 0, 0};
    struct Case {
        const char* name;
        AdjustmentSettings settings;
        bool per_channel;
    };
    const std::vector<Case> cases = {
        {"levels", levels, true},           {"curves", curves, true},        {"color balance", balance, true},
        {"invert", of_kind(AdjustmentKind::invert), true},                    {"posterize", posterize, true},
        {"brightness/contrast", modern, true}, {"darker brightness/contrast", darker, true},
        {"darkest brightness/contrast", darkest, true}, {"brightest brightness/contrast", brightest, true},
        {"legacy brightness/contrast", legacy, true},
        {"exposure", exposure, true},       {"hue/saturation", hue, false},  {"channel mixer", mixer, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeepAdjuster(c.settings, DeepDomain::display).acts_per_channel(), c.per_channel) << c.name;
        // The same kinds must not report per-channel work in the linear domain, whatever they
        // report in the display domain.
        EXPECT_FALSE(DeepAdjuster(c.settings, DeepDomain::linear).acts_per_channel()) << c.name;
        for (const std::uint16_t channels : {3, 4}) {
            const PixelBuffer source = every_sample(channels);
            PixelBuffer adjusted = source;
            apply_adjustment_to_deep_pixels(adjusted, c.settings);
            const PixelBuffer expected = adjusted_pixel_by_pixel(source, c.settings);
            // Comparing bytes allows no rounding difference at all, and with 4 channels it also
            // covers alpha.
            ASSERT_EQ(std::memcmp(adjusted.data().data(), expected.data().data(), expected.byte_size()), 0)
                << c.name << ", " << channels << " channels";
        }
    }
    // Float pixels go one by one in linear light; alpha above 1 stays.
    PixelBuffer floats(3, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    // Three pixels of red, green, blue and alpha. They include a colour above 1, a negative one
    // and an alpha of 1.5, none of which an integer sample could hold.
    const float samples[12] = {0.25f, 2.5f, -0.5f, 1.5f, 0.0f, 1.0f, 0.5f, 0.5f, 1e-3f, 0.75f, 0.2f, 0.0f};
    std::memcpy(floats.data().data(), samples, sizeof samples);
    PixelBuffer adjusted = floats;
    apply_adjustment_to_deep_pixels(adjusted, exposure);
    const PixelBuffer expected = adjusted_pixel_by_pixel(floats, exposure);
    EXPECT_EQ(std::memcmp(adjusted.data().data(), expected.data().data(), expected.byte_size()), 0);
    EXPECT_EQ(reinterpret_cast<const float*>(adjusted.data().data())[3], 1.5f);
    // A buffer in row bands gives the same samples as one worked whole.
    PixelBuffer large(1024, 1024, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    auto* words = reinterpret_cast<std::uint16_t*>(large.data().data());
    for (std::size_t i = 0; i < large.byte_size() / 2; ++i) {
        words[i] = static_cast<std::uint16_t>(i * 40503u);
    }
    // The copy has to be made before the adjustment, since the reference below starts from the
    // original samples.
    PixelBuffer whole = large;
    apply_adjustment_to_deep_pixels(large, curves);
    // Steps of 97 rows and 89 columns check 11 * 12 = 132 pixels spread over the image, which
    // keeps the test quick although an adjuster is built for each one.
    for (int y = 0; y < 1024; y += 97) {
        for (int x = 0; x < 1024; x += 89) {
            std::uint8_t* p = whole.pixel(x, y);
            const std::array<float, 4> v = load_pixel(whole.format(), p);
            const Rgb o = DeepAdjuster(curves, DeepDomain::display).apply({v[0], v[1], v[2]});
            store_pixel({ColorMode::rgb, BitDepth::u16, 3}, p, {o[0], o[1], o[2], v[3]});
            // Eight bytes are the four 16-bit samples of one pixel, alpha included.
            ASSERT_EQ(std::memcmp(p, large.pixel(x, y), 8), 0) << x << "," << y;
        }
    }
    // 8-bit and gray buffers are not this function's.
    for (const PixelFormat format : {PixelFormat::rgba8(), PixelFormat{ColorMode::gray, BitDepth::u16, 1}}) {
        PixelBuffer other(2, 2, format);
        other.clear(77);
        apply_adjustment_to_deep_pixels(other, of_kind(AdjustmentKind::invert));
        // An inverted 8-bit 77 would read 178, so an unchanged 77 shows that the buffer was left
        // alone.
        EXPECT_EQ(other.data()[0], 77);
    }
}

}  // namespace
}  // namespace velmor
