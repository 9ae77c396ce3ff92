#include "core/adjust/deep_adjuster.h"

#include "core/adjust/adjustment_application.h"
#include "core/color/icc_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor {
namespace {

using Rgb = std::array<float, 3>;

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
        cases.push_back({"invert clamps first", of_kind(AdjustmentKind::invert), domain, {0, 127.5f, 300}, {255, 127.5f, 0}});
        cases.push_back({"unknown kind", of_kind(static_cast<AdjustmentKind>(16)), domain, {-4, 12.25f, 300}, {0, 12.25f, 255}});
        cases.push_back({"default curves", of_kind(AdjustmentKind::curves), domain, {-3, 77.75f, 256}, {0, 77.75f, 255}});
    }
    AdjustmentSettings curve = of_kind(AdjustmentKind::curves);
    curve.curves.rgb = {{0, 0}, {128, 64}, {255, 255}};
    cases.push_back({"curve through 128:64", curve, DeepDomain::display, {128, 0, 255}, {64, 0, 255}});
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    levels.levels.master.white_input = 128;
    cases.push_back({"linear levels extrapolate", levels, DeepDomain::linear, {255, 64, 0}, {508, 127.5f, 0}});
    cases.push_back({"display levels clamp", levels, DeepDomain::display, {255, 64, 0}, {255, 127.5f, 0}});
    AdjustmentSettings stop = of_kind(AdjustmentKind::exposure);
    stop.exposure.value = 100;
    cases.push_back({"linear exposure doubles", stop, DeepDomain::linear, {200, 10, 0}, {400, 20, 0}});
    AdjustmentSettings legacy = of_kind(AdjustmentKind::brightness_contrast);
    legacy.brightness_contrast = {10, 100, true};
    cases.push_back({"legacy contrast 100", legacy, DeepDomain::linear, {116.5f, 117.5f, 300}, {0, 255, 255}});
    AdjustmentSettings modern = of_kind(AdjustmentKind::brightness_contrast);
    modern.brightness_contrast = {150, 0, false};
    cases.push_back({"modern brightness clamps", modern, DeepDomain::linear, {255, 255, 255}, {255, 255, 255}});
    AdjustmentSettings constant = of_kind(AdjustmentKind::channel_mixer);
    constant.channel_mixer.red.constant = 100;
    cases.push_back({"mixer constant, linear", constant, DeepDomain::linear, {10, 0, 0}, {10 + 127.5f, 0, 0}});
    cases.push_back({"mixer constant, display", constant, DeepDomain::display, {10, 0, 0}, {255, 0, 0}});
    for (const Case& c : cases) {
        expect_near(DeepAdjuster(c.settings, c.domain).apply(c.in), c.out, 0.02f, c.name);
        expect_near(apply_adjustment_deep(c.in, c.settings, c.domain), c.out, 0.02f, c.name);
    }
    // The curve point is met exactly, not within rounding.
    EXPECT_EQ(DeepAdjuster(curve, DeepDomain::display).apply({128, 128, 128})[1], 64.0f);
}

TEST(DeepAdjuster, SplinesAreFlatOutsideTheirPoints) {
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
    inked.ink_space = build_cmyk_ink_space(default_cmyk_profile(), "cmyk-test");
    ASSERT_NE(inked.ink_space, nullptr);
    for (const AdjustmentSettings* s : {&colorize, &inked}) {
        for (DeepDomain domain : {DeepDomain::display, DeepDomain::linear}) {
            if (s == &colorize && domain == DeepDomain::linear) {
                continue;  // colorize has its own linear-light form
            }
            const DeepAdjuster deep(*s, domain);
            for (int v = 0; v < 256; v += 5) {
                const RgbColor c{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                                 static_cast<std::uint8_t>(v / 2)};
                const RgbColor byte = apply_adjustment_to_color(c, *s);
                const Rgb out = deep.apply({float(c.r), float(c.g), float(c.b)});
                ASSERT_EQ(out[0], byte.r) << v;
                ASSERT_EQ(out[1], byte.g) << v;
                ASSERT_EQ(out[2], byte.b) << v;
            }
            const RgbColor lo = apply_adjustment_to_color({100, 100, 100}, *s);
            const RgbColor hi = apply_adjustment_to_color({101, 101, 101}, *s);
            const Rgb mid = deep.apply({100.5f, 100.5f, 100.5f});
            EXPECT_GE(mid[0], std::min(lo.r, hi.r));
            EXPECT_LE(mid[0], std::max(lo.r, hi.r));
        }
    }
}

TEST(DeepAdjuster, NotANumberReadsAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (AdjustmentKind kind : {AdjustmentKind::invert, AdjustmentKind::levels, AdjustmentKind::curves}) {
        const Rgb out = DeepAdjuster(of_kind(kind), DeepDomain::display).apply({nan, 10, 20});
        EXPECT_FALSE(std::isnan(out[0])) << static_cast<int>(kind);
    }
}

}  // namespace
}  // namespace velmor
