// The adjustment symbols drawn at 4 px per unit on the background, checked at
// a few pixels per kind: the parts that follow the settings move with them.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>


#include "ui/panels/adjustment_thumbnail_symbols.h"

namespace velmor::ui {
namespace {

constexpr int kScale = 4;
const QColor kAccent(60, 140, 230);

// The order matters: the image starts transparent, receives the background and then the symbol on
// top of it. One unit of the 28 x 28 design becomes 4 pixels, so the image is 112 x 112. The
// function passed in paints in design units, because the scale is already set when it runs.
template <typename Draw>
QImage draw_scaled(Draw draw) {
    QImage image(28 * kScale, 28 * kScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(kScale, kScale);
    draw_adjustment_thumbnail_background(painter);
    draw(painter);
    painter.end();
    return image;
}

QImage draw_kind(const AdjustmentSettings& settings) {
    return draw_scaled([&](QPainter& p) { draw_adjustment_kind_thumbnail_symbol(p, settings, kAccent); });
}

// With nothing drawn on top, this is the reference for cases where a symbol must leave some
// pixels, or the whole picture, unchanged.
QImage draw_background() {
    return draw_scaled([](QPainter&) {});
}

// The pixel at a point given in design units.
QColor at(const QImage& image, double x, double y) {
    // The product is cut to whole pixels: 27.9 · 4 = 111.6 gives 111, the last row. A coordinate
    // of 28 would fall outside the image.
    return image.pixelColor(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
}

// Channels are compared one by one and alpha is left out. The tolerance takes up small differences
// from antialiasing, blending and rounding.
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(AdjustmentThumbnailSymbols, BackgroundIsAVerticalGradient) {
    const QImage image = draw_background();
    EXPECT_TRUE(near(at(image, 14, 0), QColor(68, 76, 87)));
    EXPECT_TRUE(near(at(image, 3, 27.9), QColor(35, 41, 50)));
    // Both points share a row, and in a gradient that runs down the picture they must match
    // exactly.
    EXPECT_EQ(at(image, 2, 10), at(image, 25, 10));
}

// The black and white markers stand at 5 + 18·v/255, clamped; their tips sit
// one unit above the base, so a point 1.5 units above the base shows them.
TEST(AdjustmentThumbnailSymbols, LevelsMarkersFollowTheInputPoints) {
    struct Case {
        int black, white;
        double black_x, white_x;
    };
    // The last case sets the markers at 5 + 18 · 51 / 255 = 8.6 and 5 + 18 · 230 / 255 = 21.24.
    // The second shows the clamping: -40 counts as 0 and 400 as 255.
    for (const Case& c : {Case{0, 255, 5, 23}, Case{-40, 400, 5, 23}, Case{51, 230, 5 + 18.0 * 51 / 255, 5 + 18.0 * 230 / 255}}) {
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::levels;
        settings.levels.master.black_input = c.black;
        settings.levels.master.white_input = c.white;
        const QImage image = draw_kind(settings);
        SCOPED_TRACE(testing::Message() << c.black << " " << c.white);
        EXPECT_TRUE(near(at(image, c.black_x, 25.5), QColor(8, 10, 13)));
        EXPECT_TRUE(near(at(image, c.white_x, 25.5), QColor(245, 248, 252)));
        // The accent marker in the middle is found at 14 in these three cases, although the outer
        // two move.
        EXPECT_TRUE(near(at(image, 14, 25.5), kAccent.lighter(130)));
    }
}

TEST(AdjustmentThumbnailSymbols, CurvesDrawTheCompositeCurveAndItsPoints) {
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::curves;
    // Points are input and output pairs from 0 to 255, drawn from the panel's lower left corner at
    // (5, 24) over 18 units. The y axis of the picture runs down, so the middle point sits at x =
    // 5 + 18 · 128 / 255 = 14.04 and y = 24 - 18 · 200 / 255 = 9.88.
    settings.curves.rgb = {{0, 0}, {128, 200}, {255, 255}};
    const QImage image = draw_kind(settings);
    // The stored middle point's circle, filled light.
    EXPECT_TRUE(near(at(image, 5 + 18.0 * 128 / 255, 24 - 18.0 * 200 / 255), QColor(238, 246, 241), 12));
    // The accent curve over the panel away from the points, not the panel colour.
    EXPECT_FALSE(near(at(image, 5 + 18.0 * 64 / 255, 24 - 18.0 * 0.66), QColor(26, 32, 40), 20));
    // An empty corner of the panel.
    EXPECT_TRUE(near(at(image, 21.5, 22.5), QColor(26, 32, 40), 4));
}

TEST(AdjustmentThumbnailSymbols, HueBandsFollowHueSaturationAndLightness) {
    struct Case {
        int hue, saturation, lightness;
        int first_hue, s, v;
    };
    // Saturation starts at 210 and value at 235, and raising both by 100 stops at the limit of
    // 255. A shift of -540 is the same turn as 180, because hue wraps at 360.
    for (const Case& c : {Case{0, 0, 0, 0, 210, 235}, Case{0, -100, 0, 0, 110, 235}, Case{0, 100, 100, 0, 255, 255},
                          Case{90, 0, -200, 90, 210, 120}, Case{-540, 0, 0, 180, 210, 235}}) {
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::hue_saturation;
        settings.hue_saturation.hue_shift = c.hue;
        settings.hue_saturation.saturation_delta = c.saturation;
        settings.hue_saturation.lightness_delta = c.lightness;
        const QImage image = draw_kind(settings);
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.saturation << " " << c.lightness);
        // Inside the clip circle, between the ring and the hub: bands k = 1 and 4.
        EXPECT_TRUE(near(at(image, 8.6, 14), QColor::fromHsv((c.first_hue + 60) % 360, c.s, c.v), 3));
        // Bands are 60 degrees apart, so band 4 is 240 on from the first. With a first hue of 180
        // that is 420, which wraps to 60.
        EXPECT_TRUE(near(at(image, 19.6, 14), QColor::fromHsv((c.first_hue + 240) % 360, c.s, c.v), 3));
        // Outside the circle the background stays.
        EXPECT_EQ(at(image, 5.5, 5.5), draw_background().pixelColor(22, 22));
    }
}

TEST(AdjustmentThumbnailSymbols, ColorBalanceKnobsFollowTheMidtones) {
    struct Case {
        int value;
        double x;
    };
    // Knobs travel 8 units either way from the centre: 14 + 8 · 100 / 100 = 22. A value of -250 is
    // held at -100 and so at 6.
    for (const Case& c : {Case{0, 14}, Case{-100, 6}, Case{100, 22}, Case{-250, 6}}) {
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::color_balance;
        // One value for the three midtones puts the three knobs in a column, so a single x serves
        // the rows at 9, 15 and 21.
        settings.color_balance.midtones = {c.value, c.value, c.value};
        const QImage image = draw_kind(settings);
        SCOPED_TRACE(c.value);
        for (const double y : {9.0, 15.0, 21.0}) {
            // Just off the knob's middle, on its light fill.
            EXPECT_TRUE(near(at(image, c.x + 0.6, y - 0.9), QColor(250, 252, 255), 8));
        }
    }
}

TEST(AdjustmentThumbnailSymbols, FixedSymbolsAtAFewPixels) {
    struct Case {
        AdjustmentKind kind;
        double x, y;
        QColor expected;
    };
    const QColor light(238, 243, 248);
    const QColor dark(31, 37, 46);
    // Invert is light at the upper left and dark at the lower right, and exposure the other way
    // round, so a swapped pair of colours would show.
    for (const Case& c : {Case{AdjustmentKind::invert, 9, 10, light}, Case{AdjustmentKind::invert, 19, 18, dark},
                          Case{AdjustmentKind::posterize, 8, 19, QColor(70, 70, 70)},
                          Case{AdjustmentKind::posterize, 20, 20, QColor(235, 235, 235)},
                          Case{AdjustmentKind::threshold, 10, 14, light}, Case{AdjustmentKind::threshold, 18, 14, dark},
                          Case{AdjustmentKind::brightness_contrast, 16, 14, light},
                          Case{AdjustmentKind::brightness_contrast, 12, 14, dark},
                          Case{AdjustmentKind::brightness_contrast, 22.2, 14, kAccent.lighter(115)},
                          Case{AdjustmentKind::exposure, 10, 10, dark}, Case{AdjustmentKind::exposure, 19, 18, light},
                          Case{AdjustmentKind::channel_mixer, 9, 20, QColor(235, 80, 80)},
                          Case{AdjustmentKind::selective_color, 18, 18, QColor(25, 25, 28)},
                          Case{AdjustmentKind::color_lookup, 9, 9, QColor(230, 80, 70)}}) {
        // Apart from the kind the settings keep their defaults, so these pixels hold for untouched
        // adjustments.
        AdjustmentSettings settings;
        settings.kind = c.kind;
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_TRUE(near(at(draw_kind(settings), c.x, c.y), c.expected, 8));
    }
}

TEST(AdjustmentThumbnailSymbols, KindsBeyondTheLastAndUnknownPlaceholdersDrawNothing) {
    const QImage background = draw_background();
    AdjustmentSettings settings;
    settings.kind = static_cast<AdjustmentKind>(16);
    // Image equality has no tolerance, so a single stray pixel fails.
    EXPECT_EQ(draw_kind(settings), background);
    // "levels" is a real kind but no placeholder, and "GRAIN" shows that case matters in the
    // names, as "grain" does draw in the next test.
    for (const char* kind : {"levels", "", "GRAIN"}) {
        EXPECT_EQ(draw_scaled([kind](QPainter& p) { draw_placeholder_adjustment_thumbnail_symbol(p, kind); }),
                  background)
            << kind;
    }
}

TEST(AdjustmentThumbnailSymbols, PlaceholdersHaveNamesAndSymbols) {
    struct Case {
        const char* kind;
        const char* name;
        double x, y;
        QColor expected;
    };
    // An unknown kind still gets a name, the general "Adjustment". Its default QColor is invalid,
    // and that skips the pixel check further down.
    for (const Case& c : {Case{"grain", "Grain", 8, 9, QColor(235, 235, 235)},
                          Case{"vibrance", "Vibrance", 14, 8, QColor(255, 70, 120)},
                          Case{"color_vibrance", "Color and Vibrance", 14, 8, QColor(255, 70, 120)},
                          Case{"black_white", "Black & White", 21, 14, QColor(245, 245, 245)},
                          Case{"photo_filter", "Photo Filter", 14, 14, QColor(187, 119, 49)},
                          Case{"color_lookup", "Color Lookup", 19, 19, QColor(200, 200, 200)},
                          Case{"gradient_map", "Gradient Map", 14, 14, QColor(220, 70, 90)},
                          Case{"channel_mixer", "Channel Mixer", 19, 20, QColor(90, 140, 245)},
                          Case{"clarity_dehaze", "Clarity and Dehaze", 13, 10, QColor(120, 170, 220)},
                          Case{"selective_color", "Selective Color", 10, 10, QColor(40, 200, 230)},
                          Case{"something", "Adjustment", 0, 0, QColor()}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(adjustment_placeholder_display_name(c.kind), QString::fromUtf8(c.name));
        if (c.expected.isValid()) {
            const QImage image =
                draw_scaled([&c](QPainter& p) { draw_placeholder_adjustment_thumbnail_symbol(p, c.kind); });
            // The lens glass is translucent: its colour over the background.
            EXPECT_TRUE(near(at(image, c.x, c.y), c.expected, 14))
                << at(image, c.x, c.y).name().toStdString();
        }
    }
}

}  // namespace
}  // namespace velmor::ui
