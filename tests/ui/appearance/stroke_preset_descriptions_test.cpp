// How stroke style presets read to the user: the summary lines, the dash
// pairs, the names of copies and the zig-zag picture.

#include "ui/appearance/stroke_preset_descriptions.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>

#include <vector>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

using Dashes = std::vector<double>;

// Switches the default QLocale for one test and puts the old one back on scope exit. It has to be
// a named local: an unnamed temporary would restore the locale at the end of its own statement,
// before any check ran.
struct DefaultLocale {
    // Members are initialised before the constructor body runs, so the default-constructed
    // previous has already copied the old default locale when setDefault replaces it.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

// Takes the enums as plain ints so that a case can pass values that match no enumerator, such as
// the 7, 9 and 200 below. None of the expected texts contains the fixed name P.
[[nodiscard]] StrokeStylePreset preset_of(int alignment, int cap, int join, Dashes dashes, double offset) {
    return StrokeStylePreset{QStringLiteral("P"),
                             static_cast<VectorStrokeAlignment>(alignment),
                             static_cast<VectorStrokeCap>(cap),
                             static_cast<VectorStrokeJoin>(join),
                             std::move(dashes),
                             offset};
}

TEST(StrokePresetSummary, FiveLinesNameTheStyleAndTheDashes) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        StrokeStylePreset preset;
        const char* expected;
    };
    // The word before the bracket depends on the dashes alone: 2 2 2 2 reads as Dashed despite
    // square caps and bevel corners, which the built-in Dashed does not have. A pattern that
    // repeats no built-in one, such as 3 1.5, gets no word and ends in "x width" instead.
    const Case cases[] = {
        {preset_of(0, 0, 0, {}, 0.0),
         "Align: Inside\nCaps: Butt\nCorners: Miter\nDashes: Solid\nDash offset: "
         "0 x width"},
        // The offset line stays for a solid line too.
        {preset_of(1, 1, 1, {}, 2.5),
         "Align: Center\nCaps: Round\nCorners: Round\nDashes: Solid\nDash "
         "offset: 2.5 x width"},
        // The repeat is recognised, yet all stored values are shown.
        {preset_of(2, 2, 2, {2, 2, 2, 2}, -1.5),
         "Align: Outside\nCaps: Square\nCorners: Bevel\nDashes: Dashed (2 2 2 "
         "2)\nDash offset: -1.5 x width"},
        {preset_of(0, 1, 1, {0, 2}, 0.0),
         "Align: Inside\nCaps: Round\nCorners: Round\nDashes: Dotted (0 2)\nDash "
         "offset: 0 x width"},
        {preset_of(0, 0, 0, {3, 1.5}, 0.0),
         "Align: Inside\nCaps: Butt\nCorners: Miter\nDashes: 3 1.5 x width\nDash "
         "offset: 0 x width"},
        // Values outside 0..2 read as the first word.
        {preset_of(7, 9, 200, {}, 0.0),
         "Align: Inside\nCaps: Butt\nCorners: Miter\nDashes: Solid\nDash offset: "
         "0 x width"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stroke_style_preset_summary(c.preset), QString::fromUtf8(c.expected));
    }
}

TEST(StrokePresetSummary, NumbersFollowTheDefaultLocale) {
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(stroke_style_preset_summary(preset_of(0, 0, 0, {3, 1.5}, 0.5))
                    .endsWith(QStringLiteral("Dashes: 3 1,5 x width\nDash offset: 0,5 x width")));
    // 12345.5 has exactly six significant digits, so nothing is rounded away. The decimal comma
    // follows the locale, but no thousands separator is added; with one, the German text would
    // start with 12.345,5.
    EXPECT_EQ(stroke_style_preset_dash_values(preset_of(0, 0, 0, {12345.5, 2}, 0.0)), QStringLiteral("12345,5 2"));
}

TEST(StrokePresetDashValues, PairsThenTheOffset) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        Dashes dashes;
        double offset;
        const char* expected;
    };
    // Values are joined in twos with a bar between pairs, and an odd last value stands alone. The
    // offset appears only if there are dashes and it is not practically zero: 3.0 on a solid line
    // and 1e-10 on 4 2 both leave no trace. 1234567 needs seven digits, one more than the six
    // shown, so it turns to exponent form.
    const Case cases[] = {
        {{}, 0.0, ""},
        {{}, 3.0, ""},
        {{4, 2}, 0.0, "4 2"},
        {{4, 2, 1, 2}, 0.0, "4 2 | 1 2"},
        {{4, 2, 1}, 0.0, "4 2 | 1"},
        {{4, 2}, 1.5, "4 2   offset 1.5"},
        {{4, 2}, 1e-10, "4 2"},
        {{4, 2}, 0.5, "4 2   offset 0.5"},
        {{4, 2}, -0.5, "4 2   offset -0.5"},
        {{1234567, 2}, 0.0, "1.23457E+06 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stroke_style_preset_dash_values(preset_of(0, 0, 0, c.dashes, c.offset)),
                  QString::fromUtf8(c.expected))
            << c.expected;
    }
}

TEST(StrokePresetCopyName, TheFirstFreeCandidateCountsUpFromTwo) {
    // Builds the saved list from names alone. The other fields keep their defaults, since the
    // expected results turn only on which names are taken.
    const auto saved = [](std::initializer_list<const char*> names) {
        std::vector<StrokeStylePreset> presets;
        for (const char* name : names) {
            StrokeStylePreset preset;
            preset.name = QString::fromUtf8(name);
            presets.push_back(preset);
        }
        return presets;
    };
    struct Case {
        QString base;
        std::vector<StrokeStylePreset> saved;
        QString expected;
    };
    // The last row puts a placeholder into the base. Filling a pattern like "%1 copy %2" with two
    // chained arg calls would also replace the base's own %2 and give "2 copy 2", so the base has
    // to come through literally.
    const Case cases[] = {
        {"Dashed", {}, "Dashed copy"},
        {"Dashed", saved({"Dashed copy"}), "Dashed copy 2"},
        {"Dashed", saved({"Dashed copy", "Dashed copy 2", "Dashed copy 3"}), "Dashed copy 4"},
        // Saved names block only when equal in case too.
        {"Dashed", saved({"dashed COPY"}), "Dashed copy"},
        // The candidate, not the base, is tested against the built-in labels.
        {"Solid", {}, "Solid copy"},
        // The base is used as passed in; isolates are removed from the result.
        {" Mine ", {}, " Mine  copy"},
        {QStringLiteral("\u2068Mine\u2069"), {}, "Mine copy"},
        {"%2", saved({"%2 copy"}), "%2 copy 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stroke_preset_copy_name(c.base, c.saved), c.expected) << c.base.toStdString();
    }
}

// Counts the pixels that are more than half opaque. Antialiased edges are partly transparent, so
// the threshold makes the count an estimate of the painted area that can be compared between
// styles.
[[nodiscard]] int drawn_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 127 ? 1 : 0;
        }
    }
    return count;
}

TEST(StrokePresetSample, AZigZagInTheTextColourShowsCapsAndDashes) {
    const QImage solid = stroke_style_preset_sample(preset_of(0, 0, 0, {}, 0.0), 220, 96, 9.0).toImage();
    ASSERT_EQ(solid.size(), QSize(220, 96));
    // m = 15.5: low at the left, up at 30 %, down at 70 %, up at the right; the
    // segments' middles.
    const QColor text = theme().text_primary;
    // With a margin of 15.5 the zig-zag spans 189 of the 220 pixels, which puts its corners at x =
    // 15.5, 72.2, 147.8 and 204.5. Halfway between neighbours lie 43.85, 110 and 176.15 at
    // mid-height 48, well inside the 9 pixel line, where no edge blending changes alpha or colour.
    for (const QPoint point : {QPoint(44, 48), QPoint(110, 48), QPoint(176, 48)}) {
        const QColor pixel = solid.pixelColor(point);
        EXPECT_EQ(pixel.alpha(), 255) << point.x() << "," << point.y();
        EXPECT_EQ(pixel.rgb(), text.rgb()) << point.x() << "," << point.y();
    }
    // The background has to stay transparent: two opposite corners of the picture and a point
    // above the falling middle segment are untouched.
    EXPECT_EQ(solid.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(solid.pixelColor(219, 95).alpha(), 0);
    EXPECT_EQ(solid.pixelColor(110, 10).alpha(), 0);

    const int solid_count = drawn_pixels(solid);
    // Square caps add half the line width, 4.5 pixels, at both ends, so this count must exceed the
    // one with butt caps.
    const int square = drawn_pixels(stroke_style_preset_sample(preset_of(0, 2, 0, {}, 0.0), 220, 96, 9.0).toImage());
    const int dashed =
        drawn_pixels(stroke_style_preset_sample(preset_of(0, 0, 0, {2, 2}, 0.0), 220, 96, 9.0).toImage());
    // Zero-length dots with round caps still draw.
    const int dots = drawn_pixels(stroke_style_preset_sample(preset_of(0, 1, 1, {0, 2}, 0.0), 220, 96, 9.0).toImage());
    EXPECT_GT(square, solid_count);
    // The bounds are loose because antialiasing and cut-off dashes shift the counts. Equal dashes
    // and gaps paint about half of the solid area. Dots 9 pixels wide, set 18 pixels apart, cover
    // about 64 of every 162 square pixels, near 40 percent.
    EXPECT_LT(dashed, solid_count * 3 / 4);
    EXPECT_GT(dashed, solid_count / 4);
    EXPECT_GT(dots, solid_count / 10);
    EXPECT_LT(dots, solid_count * 3 / 4);
    // An odd list repeats once: 4 2 1 draws the same as 4 2 1 4 2 1.
    EXPECT_EQ(stroke_style_preset_sample(preset_of(0, 0, 0, {4, 2, 1}, 0.0), 56, 20, 3.0).toImage(),
              stroke_style_preset_sample(preset_of(0, 0, 0, {4, 2, 1, 4, 2, 1}, 0.0), 56, 20, 3.0).toImage());
    // The offset moves the dashes.
    EXPECT_NE(stroke_style_preset_sample(preset_of(0, 0, 0, {2, 2}, 0.0), 56, 20, 3.0).toImage(),
              stroke_style_preset_sample(preset_of(0, 0, 0, {2, 2}, 1.0), 56, 20, 3.0).toImage());
}

TEST(StrokePresetSample, AnEmptySizeGivesOnePixel) {
    // Width and height are raised to at least 1 separately, so -5 by 7 keeps its valid height.
    EXPECT_EQ(stroke_style_preset_sample(preset_of(0, 1, 1, {}, 0.0), 0, 0, 3.0).size(), QSize(1, 1));
    EXPECT_EQ(stroke_style_preset_sample(preset_of(0, 1, 1, {}, 0.0), -5, 7, 3.0).size(), QSize(1, 7));
}

}  // namespace
}  // namespace velmor::ui
