// The camera raw dialogs' shared pieces: preview histograms, their regions,
// the tone model, the automatic values and the draggable histogram widget.

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "core/retouch/tone_curve.h"
#include "ui/raw/raw_histogram_widget.h"
#include "ui/raw/raw_tone.h"

namespace velmor::ui {
namespace {

// Pixels are three bytes each with no padding between rows. The width is widened first, so the
// product is formed in std::size_t and not in int.
std::vector<std::uint8_t> solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

// A luma histogram of `count` samples per listed bin.
RawPreviewHistogram luma_histogram(const std::vector<std::pair<int, std::uint32_t>>& bins) {
    RawPreviewHistogram histogram;
    for (const auto& [bin, count] : bins) {
        // Counts add up, so a bin listed twice is not overwritten. sample_count has to equal the
        // sum of the luma bins, because shares such as the clipped part are taken of it.
        histogram.luma[static_cast<std::size_t>(bin)] += count;
        histogram.sample_count += count;
    }
    return histogram;
}

TEST(RawTone, HistogramSamplingAndLuma) {
    struct Case {
        int width, height;
        std::uint8_t r, g, b;
        int luma_bin;
        std::uint64_t samples;
    };
    // Luma is (30 r + 59 g + 11 b + 50) / 100 in integers, so 10, 20, 30 gives 1860 / 100 = 18 and
    // pure red gives 77. The two large images are sampled at every second pixel both ways: 2000 x
    // 1000 gives 1000 x 500 samples, and 1025 columns give 513.
    const Case cases[] = {
        {1, 1, 10, 20, 30, (30 * 10 + 59 * 20 + 11 * 30 + 50) / 100, 1},
        {3, 2, 128, 128, 128, 128, 6},
        {2, 2, 255, 255, 255, 255, 4},
        {2, 1, 255, 0, 0, 77, 2},
        {2000, 1000, 1, 2, 3, 2, 500000},
        {1025, 1024, 0, 0, 0, 0, 513 * 512},
    };
    for (const Case& c : cases) {
        const RawPreviewHistogram histogram =
            raw_preview_histogram(solid(c.width, c.height, c.r, c.g, c.b), c.width, c.height);
        EXPECT_EQ(histogram.sample_count, c.samples) << c.width;
        EXPECT_EQ(histogram.red[c.r], c.samples);
        EXPECT_EQ(histogram.blue[c.b], c.samples);
        EXPECT_EQ(histogram.luma[static_cast<std::size_t>(c.luma_bin)], c.samples) << c.width;
    }
    // A 2 x 2 buffer holds 12 bytes, but 2 x 3 pixels would need 18. The mismatch has to give an
    // empty histogram and not a read past the end.
    EXPECT_EQ(raw_preview_histogram(solid(2, 2, 1, 1, 1), 2, 3).sample_count, 0u);
    EXPECT_EQ(raw_preview_histogram({}, 0, 5).sample_count, 0u);
}

TEST(RawTone, DisplayBinsKeepTheEndsAndSmoothTheMiddle) {
    RawPreviewHistogram histogram;
    histogram.luma[0] = 50;
    histogram.luma[128] = 1000;
    histogram.luma[255] = 70;
    histogram.sample_count = 1120;
    const RawPreviewHistogram bins = raw_histogram_display_bins(histogram);
    EXPECT_EQ(bins.luma[0], 50u);
    EXPECT_EQ(bins.luma[255], 70u);
    EXPECT_EQ(bins.sample_count, 1120u);
    EXPECT_EQ(bins.luma[127], bins.luma[129]);
    EXPECT_LT(bins.luma[128], 1000u);
    // The smoothing reaches nine bins to each side: bin 137 still gets about 1.48, stored as 1,
    // and bin 138 gets nothing.
    EXPECT_GT(bins.luma[137], 0u);
    EXPECT_EQ(bins.luma[138], 0u);
    double weights = 0.0;
    // These are Gaussian weights with a deviation of 3 bins, since 18 is 2 * 3 * 3. They sum to
    // about 7.51, so the peak of 1000 falls to 133.
    for (int k = -9; k <= 9; ++k) {
        weights += std::exp(-k * k / 18.0);
    }
    EXPECT_EQ(bins.luma[128], static_cast<std::uint32_t>(std::lround(1000.0 / weights)));
}

TEST(RawTone, RegionsAndTheirTokens) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each inner limit belongs to the band above it, so 0.3 is already Exposure, while 1.0 still
    // counts as Highlights. NaN fails every ordered comparison and has to end up as None.
    const std::tuple<double, RawHistogramRegion, const char*> cases[] = {
        {0.0, RawHistogramRegion::Shadows, "shadows"},       {0.2999, RawHistogramRegion::Shadows, "shadows"},
        {0.3, RawHistogramRegion::Exposure, "exposure"},     {0.65, RawHistogramRegion::Highlights, "highlights"},
        {1.0, RawHistogramRegion::Highlights, "highlights"}, {1.0001, RawHistogramRegion::None, "none"},
        {-0.0001, RawHistogramRegion::None, "none"},         {nan, RawHistogramRegion::None, "none"},
    };
    for (const auto& [fraction, region, token] : cases) {
        EXPECT_EQ(raw_histogram_region_at(fraction), region) << fraction;
        EXPECT_EQ(raw_histogram_region_token(region), QString::fromLatin1(token));
    }
    EXPECT_EQ(raw_histogram_region_span(RawHistogramRegion::Exposure), std::make_pair(0.3, 0.65));
    EXPECT_EQ(raw_histogram_region_span(static_cast<RawHistogramRegion>(7)), std::make_pair(0.0, 0.0));
}

TEST(RawTone, ExposureModel) {
    for (const double v : {0.0, 0.1, 0.5, 0.9}) {
        // A tiny exposure returns the input unchanged, which allows the exact comparison. Large
        // ones are limited to the range from -2 to 3 stops, so 4.0 behaves as 3.0 and -5.0 as
        // -2.0.
        EXPECT_EQ(RawToneModel::expose(v, 0.0005), v);
        EXPECT_EQ(RawToneModel::expose(v, 4.0), RawToneModel::expose(v, 3.0));
        EXPECT_EQ(RawToneModel::expose(v, -5.0), RawToneModel::expose(v, -2.0));
        EXPECT_GE(RawToneModel::expose(v, 1.0), v);
        EXPECT_LE(RawToneModel::expose(v, -1.0), v);
    }
    for (const double ev : {0.01, 1.0, 2.5, 3.0}) {
        EXPECT_NEAR(RawToneModel::expose(1.0, ev), 1.0, 1e-12) << ev;
    }
    // Below the knee one stop doubles linear light.
    EXPECT_NEAR(RawToneModel::expose(0.2, 1.0), 0.28538, 1e-4);
    // Highlights are preserved: the curve stays monotone up to white.
    double previous = 0.0;
    for (int i = 0; i <= 100; ++i) {
        const double value = RawToneModel::expose(i / 100.0, 2.0);
        EXPECT_GE(value + 1e-12, previous) << i;
        previous = value;
    }
}

TEST(RawTone, NeutralAndNaturalModels) {
    const RawToneModel neutral(raw::RenderingProfile::neutral, 3);
    for (const double v : {-0.5, 0.0, 0.42, 1.5}) {
        // The neutral profile is the identity apart from the clamp to 0..1, so -0.5 gives 0 and
        // 1.5 gives 1, and default values add no change.
        const double clamped = std::clamp(v, 0.0, 1.0);
        EXPECT_EQ(neutral.profile(v), clamped);
        EXPECT_EQ(neutral.before_profile(v), clamped);
        EXPECT_EQ(neutral.map(v, {}), clamped);
    }
    const RawToneModel natural(raw::RenderingProfile::natural, 3);
    for (const double v : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        EXPECT_NEAR(natural.profile(natural.before_profile(v)), v, 4.0 / 65535.0) << v;
    }
    const RawToneAutoValues values{0.5, 20, -10, 10};
    const double a = natural.before_profile(0.4);
    // map works in this order: take the profile off, apply the exposure, put the profile back,
    // then run the tone curve. The first of the four values is the exposure; the other three go to
    // the curve.
    const double expected = tone_curve_value(natural.profile(RawToneModel::expose(a, 0.5)), {20, -10, 10});
    EXPECT_DOUBLE_EQ(natural.map(0.4, values), expected);
}

TEST(RawTone, AutomaticValuesNeedClipPoints) {
    // With all samples in one bin the darkest and brightest levels coincide, which leaves no range
    // to stretch. The functions then return no value, which a caller can tell from a computed 0.
    const RawPreviewHistogram one_bin = luma_histogram({{100, 5000}});
    const RawToneModel model(raw::RenderingProfile::natural, 3);
    EXPECT_FALSE(raw_auto_tone(one_bin, model));
    EXPECT_FALSE(raw_auto_exposure_ev(one_bin, 0));
    EXPECT_FALSE(raw_auto_contrast(one_bin, 0));
    EXPECT_FALSE(raw_auto_highlights(one_bin, 0));
    EXPECT_FALSE(raw_auto_shadows(one_bin, 0));
    EXPECT_FALSE(raw_auto_tone(RawPreviewHistogram{}, model));
}

TEST(RawTone, PerSliderAutomaticValues) {
    // A narrow, dark histogram: bins 40..120, no clipping.
    std::vector<std::pair<int, std::uint32_t>> narrow;
    for (int i = 40; i <= 120; ++i) {
        narrow.emplace_back(i, 100);
    }
    const RawPreviewHistogram dark = luma_histogram(narrow);
    const double hi = 120;
    const double lo = 40;
    // Brightening stops where the upper clip bin reaches white.
    const double headroom = std::log2(1.0 / std::pow((hi / 255.0 + 0.055) / 1.055, 2.4));
    const std::optional<double> ev = raw_auto_exposure_ev(dark, 0.25);
    ASSERT_TRUE(ev);
    EXPECT_GT(*ev, 0.25);
    // Bin 120 is 0.188 in linear light, which leaves log2(1 / 0.188), about 2.41 stops, up to
    // white. Starting from 0.25 the result may reach 2.66 at most, rounded to hundredths.
    EXPECT_LE(*ev, std::round((0.25 + headroom) * 100) / 100 + 1e-12);
    EXPECT_EQ(raw_auto_contrast(dark, 10), 100.0);
    // The highlight weight is a smoothstep: for bin 120, t is 0.241 and f is 0.146. The room
    // above, 0.529, is far more than 0.25 * f = 0.037, so the ratio is cut to 1 and the result is
    // 100.
    const double e = hi / 255.0;
    const double t = std::clamp(2 * (e - 0.35), 0.0, 1.0);
    const double f = t * t * (3 - 2 * t);
    EXPECT_EQ(raw_auto_highlights(dark, 0), std::round(100 * std::min((1 - e) / (0.25 * f), 1.0)));
    // The shadow weight fades in over the darkest 0.15 and out above it. Bin 40 gives es = 0.157
    // and fs = 0.999, a ratio of 0.523, so the current 5 moves by -52.3 to -47 after rounding.
    const double es = lo / 255.0;
    const double u = std::clamp(es / 0.15, 0.0, 1.0);
    const double ts = std::clamp(2 * (es - 0.15), 0.0, 1.0);
    const double fs = (1 - ts * ts * (3 - 2 * ts)) * u * u * (3 - 2 * u);
    EXPECT_EQ(raw_auto_shadows(dark, 5),
              std::clamp(std::round(5 - 100 * std::min(es / (0.3 * fs), 1.0)), -100.0, 100.0));

    // Clipped ends pull back; a bright image without clipping is not darkened.
    std::vector<std::pair<int, std::uint32_t>> clipped = narrow;
    clipped.emplace_back(0, 200);
    clipped.emplace_back(255, 300);
    const RawPreviewHistogram ends = luma_histogram(clipped);
    // There are 8600 samples in all. The 300 at white are 3.5 %, times 20 is 0.698, so highlights
    // go to -70; the 200 at black are 2.3 %, which gives shadows of 47.
    const double p_hi = 300.0 / ends.sample_count;
    const double p_lo = 200.0 / ends.sample_count;
    EXPECT_EQ(raw_auto_highlights(ends, 0), std::round(-100 * std::min(20 * p_hi, 1.0)));
    EXPECT_EQ(raw_auto_shadows(ends, 0), std::round(100 * std::min(20 * p_lo, 1.0)));
    std::vector<std::pair<int, std::uint32_t>> bright_bins;
    for (int i = 180; i <= 250; ++i) {
        bright_bins.emplace_back(i, 100);
    }
    EXPECT_EQ(raw_auto_exposure_ev(luma_histogram(bright_bins), 0.4), 0.4);
    EXPECT_EQ(raw_auto_contrast(luma_histogram(bright_bins), 95), 100.0);
}

TEST(RawTone, AutomaticToneStretchesALowContrastPreview) {
    std::vector<std::pair<int, std::uint32_t>> bins;
    for (int i = 60; i <= 150; ++i) {
        bins.emplace_back(i, 50);
    }
    const RawPreviewHistogram histogram = luma_histogram(bins);
    for (const raw::RenderingProfile profile : {raw::RenderingProfile::neutral, raw::RenderingProfile::natural}) {
        const RawToneModel model(profile, 3);
        const std::optional<RawToneAutoValues> values = raw_auto_tone(histogram, model);
        ASSERT_TRUE(values);
        EXPECT_GE(values->exposure_ev, -2.0);
        EXPECT_LE(values->exposure_ev, 3.0);
        EXPECT_NEAR(std::round(values->exposure_ev * 100), values->exposure_ev * 100, 1e-9);
        for (const double v : {values->contrast, values->highlights, values->shadows}) {
            EXPECT_EQ(std::round(v), v);
            EXPECT_LE(std::abs(v), 100.0);
        }
        // The fitted develop spreads the luma over more of the range.
        const double low = model.map(60 / 255.0, *values);
        const double high = model.map(150 / 255.0, *values);
        // The input spans 90 / 255 = 0.353, so the mapped ends have to be more than 0.529 apart.
        EXPECT_GT(high - low, 1.5 * (150 - 60) / 255.0) << static_cast<int>(profile);
    }
}

struct DragRecord {
    RawHistogramRegion region;
    double delta;
    RawHistogramDragPhase phase;
};

TEST(RawTone, HistogramWidgetDragsReportTheRegionOfThePress) {
    RawHistogramWidget widget;
    // At a width of 302 the scale is 300 pixels wide and begins at x 1, so one pixel of drag is
    // 1/300 in the deltas below.
    widget.resize(302, 104);
    EXPECT_EQ(widget.sizeHint(), QSize(256, 104));
    EXPECT_EQ(widget.minimumSizeHint(), QSize(160, 104));
    std::vector<DragRecord> drags;
    std::vector<RawHistogramRegion> hovers;
    widget.set_drag_callback([&](RawHistogramRegion r, double d, RawHistogramDragPhase p) {
        drags.push_back({r, d, p});
    });
    widget.set_hover_callback([&](RawHistogramRegion r) { hovers.push_back(r); });
    widget.set_histogram(raw_preview_histogram(solid(4, 4, 90, 100, 110), 4, 4));
    EXPECT_EQ(widget.property("rawHistogramSamples").toULongLong(), 16u);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_FALSE(widget.grab().isNull());

    // Press in the shadows band (x 31 is fraction 0.1), drag into the highlights band, release outside.
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(31, 50));
    EXPECT_EQ(widget.property("rawHistogramRegion").toString(), "shadows");
    EXPECT_TRUE(widget.property("rawHistogramDragging").toBool());
    // x 271 is fraction 0.9, in the highlights, yet the drag keeps the region of its press. The
    // delta is counted from the press: (271 - 31) / 300 = 0.8.
    QTest::mouseMove(&widget, QPoint(271, 50));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(400, 50));
    ASSERT_EQ(drags.size(), 3u);
    EXPECT_EQ(drags[0].phase, RawHistogramDragPhase::Start);
    EXPECT_EQ(drags[0].delta, 0.0);
    for (const DragRecord& drag : drags) {
        EXPECT_EQ(drag.region, RawHistogramRegion::Shadows);
    }
    EXPECT_EQ(drags[1].phase, RawHistogramDragPhase::Move);
    EXPECT_DOUBLE_EQ(drags[1].delta, 240.0 / 300.0);
    EXPECT_EQ(drags[2].phase, RawHistogramDragPhase::Finish);
    EXPECT_DOUBLE_EQ(drags[2].delta, 369.0 / 300.0);
    EXPECT_EQ(widget.property("rawHistogramRegion").toString(), "none");
    EXPECT_FALSE(widget.property("rawHistogramDragging").toBool());
    // Hover is reported when it changes. Crossing into the highlights while dragging adds no
    // entry; releasing outside the widget adds None.
    EXPECT_EQ(hovers, (std::vector<RawHistogramRegion>{RawHistogramRegion::Shadows, RawHistogramRegion::None}));

    // Disabling mid-drag ends it with the last delta and clears the hover.
    drags.clear();
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(151, 50));
    QTest::mouseMove(&widget, QPoint(121, 50));
    // No release event follows, so disabling has to send Finish itself, with the -0.1 of the last
    // move from x 151 to 121.
    widget.setEnabled(false);
    ASSERT_EQ(drags.size(), 3u);
    EXPECT_EQ(drags[2].region, RawHistogramRegion::Exposure);
    EXPECT_EQ(drags[2].phase, RawHistogramDragPhase::Finish);
    EXPECT_DOUBLE_EQ(drags[2].delta, -0.1);
    EXPECT_EQ(widget.property("rawHistogramRegion").toString(), "none");
    // x 301 is fraction 1.0 and still inside, while x 302 is just past it. The lookup also answers
    // while the widget is disabled.
    EXPECT_EQ(widget.region_at(QPointF(301, 3)), RawHistogramRegion::Highlights);
    EXPECT_EQ(widget.region_at(QPointF(302, 3)), RawHistogramRegion::None);
    widget.set_histogram(std::nullopt);
    EXPECT_EQ(widget.property("rawHistogramSamples").toULongLong(), 0u);
}

}  // namespace
}  // namespace velmor::ui
