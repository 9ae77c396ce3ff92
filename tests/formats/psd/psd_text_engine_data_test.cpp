/*
 * Checks the helpers around imported text: finding its direction, estimating a size from its
 * pixels, writing and reading numbers in run text, drawing placeholder glyphs and deciding when a
 * stored preview has to be drawn again. The pixel tests build small buffers whose rows or pixel
 * counts lie on either side of a limit. The preview tests pair such a buffer with a layer record
 * from shadowed_text, so that one effect value or one pixel changes the answer.
 */
#include "formats/psd/text_engine_data.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "support/comma_decimal_locale.h"

namespace velmor::psd {
namespace {

TEST(PsdTextEngineData, FirstStrongDirection) {
    struct Case {
        std::vector<std::uint16_t> text;
        const char* expected;
    };
    // The text is UTF-16 code units, and the first character with a strong direction decides.
    // Digits, spaces and punctuation are skipped, and text with nothing else gives an empty
    // string. The pair D802 DC00 has to be joined first: 0x10000 + 2 × 0x400 + 0 = U+10800. A lone
    // half is skipped like a neutral, so the x after it decides.
    const Case cases[] = {
        {{'1', ' ', 0x05D0}, "rtl"},          // Hebrew after neutrals
        {{'(', 'a', 0x05D0}, "ltr"},
        {{0x0661, 0x0627}, "rtl"},            // Arabic digit is neutral, alef is not
        {{'1', '2', '.'}, ""},
        {{0xD802, 0xDC00}, "rtl"},            // U+10800 as a surrogate pair
        {{0xD800, 'x'}, "ltr"},               // an unpaired surrogate is neutral
        {{0xDC00}, ""},
        {{0x200F}, "rtl"},
        {{0x4E00}, "ltr"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_strong_text_direction(c.text), c.expected);
    }
}

TEST(PsdTextEngineData, VisibleAlpha) {
    EXPECT_FALSE(has_visible_alpha(PixelBuffer()));
    PixelBuffer rgba(2, 2, PixelFormat::rgba8());
    EXPECT_FALSE(has_visible_alpha(rgba));
    rgba.pixel(1, 1)[2] = 255;  // colour without alpha
    EXPECT_FALSE(has_visible_alpha(rgba));
    rgba.pixel(1, 1)[3] = 1;
    EXPECT_TRUE(has_visible_alpha(rgba));
    // Without an alpha channel a colour value above zero counts as visible, so a new RGB buffer
    // does not and a single green value of 3 does.
    PixelBuffer rgb(1, 1, PixelFormat::rgb8());
    EXPECT_FALSE(has_visible_alpha(rgb));
    rgb.pixel(0, 0)[1] = 3;
    EXPECT_TRUE(has_visible_alpha(rgb));
    // Sixteen-bit pixels are reported as not visible even when every byte is set, so false does
    // not prove that such a buffer is blank.
    PixelBuffer deep(1, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    deep.clear(255);
    EXPECT_FALSE(has_visible_alpha(deep));
}

PixelBuffer bands(int height, const std::vector<std::pair<int, int>>& inked_rows) {
    PixelBuffer pixels(3, height, PixelFormat::rgba8());
    // Both ends of a pair are included, so {5, 24} inks 20 rows. One pixel of alpha 8 in the
    // middle column is enough to ink a row, and alpha 7, tried at the end of the next test, is
    // not.
    for (const auto& [first, last] : inked_rows) {
        for (int y = first; y <= last; ++y) {
            pixels.pixel(1, y)[3] = 8;
        }
    }
    return pixels;
}

TEST(PsdTextEngineData, TextSizeFromInkedBands) {
    // 48 is the answer when there is nothing to measure, either because the format has no alpha or
    // because no row is inked.
    EXPECT_EQ(estimate_text_size_from_alpha(PixelBuffer(4, 4, PixelFormat::rgb8())), 48);
    EXPECT_EQ(estimate_text_size_from_alpha(bands(50, {})), 48);
    // One band of 20 rows: 20 × 1.35 = 27.
    EXPECT_EQ(estimate_text_size_from_alpha(bands(50, {{5, 24}})), 27);
    // Two blank rows are absorbed: one band of rows 0..11.
    EXPECT_EQ(estimate_text_size_from_alpha(bands(50, {{0, 4}, {7, 11}})), 16);
    // Three blank rows split: bands 5, 5 and 30; the middle one counts.
    EXPECT_EQ(estimate_text_size_from_alpha(bands(100, {{0, 4}, {8, 12}, {20, 49}})), 8);
    // 200 rows would give 270, but the result is held at 220. At the low end, the bands of 5 rows
    // above would give 6.75 and come back as 8.
    EXPECT_EQ(estimate_text_size_from_alpha(bands(400, {{0, 199}})), 220);
    PixelBuffer faint(2, 2, PixelFormat::rgba8());
    faint.pixel(0, 0)[3] = 7;
    EXPECT_EQ(estimate_text_size_from_alpha(faint), 48);
}

TEST(PsdTextEngineData, SmallTextForms) {
    EXPECT_EQ(rgb_hex_color({0, 171, 255}), "#00abff");
    // Bounds are written with up to 17 significant digits, enough to read the same double back,
    // which is why 0.1 appears with its rounding error. Paragraph metrics below use a shorter
    // form, where 5e-7 and a NaN both become 0.
    EXPECT_EQ(serialize_text_bounds({0.0, -1.5, 0.1, 1e21}), "0 -1.5 0.10000000000000001 1e+21");
    EXPECT_EQ(serialize_int_array({-1, 0, 7, 2147483647}), "-1 0 7 2147483647");
    EXPECT_EQ(serialize_paragraph_metric(36.0), "36");
    EXPECT_EQ(serialize_paragraph_metric(12.5), "12.5");
    EXPECT_EQ(serialize_paragraph_metric(5e-7), "0");
    EXPECT_EQ(serialize_paragraph_metric(std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(legacy_type_tool_anti_alias(0), 0);
    EXPECT_EQ(legacy_type_tool_anti_alias(9), 4);
}

TEST(PsdTextEngineData, NumbersIgnoreTheProcessLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_NUMERIC);
    // With a comma as the decimal sign, code that follows the locale would write 12,5 here. The
    // second check covers reading, with 12.5 in the eighth column, where the leading is.
    EXPECT_EQ(serialize_paragraph_metric(12.5), "12.5");
    EXPECT_TRUE(serialized_runs_have_photoshop_leading_signals("a\tb\tc\td\te\tf\tg\t12.5"));
}

TEST(PsdTextEngineData, LeadingSignalsOfRunText) {
    const auto line = [](const std::vector<std::string>& columns) {
        std::string out;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            out += (i == 0 ? "" : "\t") + columns[i];
        }
        return out;
    };
    // Seven columns without any signal. The eighth is the leading, where a number counts and auto
    // does not; the ninth is the tracking, where 25 counts and 0 does not; the last two are
    // scales, where 1.00001 still passes for 1 and 0.9 does not. One line with a signal is enough
    // for the whole text, with or without the v1 line.
    const std::vector<std::string> base = {"0", "5", "Arial", "12", "#000000", "", "0"};
    std::vector<std::string> leading = base;
    leading.push_back("14");
    std::vector<std::string> automatic = base;
    automatic.push_back("auto");
    std::vector<std::string> tracking = automatic;
    tracking.push_back("25");
    std::vector<std::string> unit_scale = tracking;
    unit_scale[8] = "0";
    unit_scale.push_back("1");
    unit_scale.push_back("1.00001");
    std::vector<std::string> scaled = unit_scale;
    scaled[10] = "0.9";
    EXPECT_FALSE(serialized_runs_have_photoshop_leading_signals(""));
    EXPECT_FALSE(serialized_runs_have_photoshop_leading_signals("v1\n" + line(base)));
    EXPECT_TRUE(serialized_runs_have_photoshop_leading_signals("v1\n" + line(leading)));
    EXPECT_FALSE(serialized_runs_have_photoshop_leading_signals("v1\n" + line(automatic)));
    EXPECT_TRUE(serialized_runs_have_photoshop_leading_signals(line(base) + "\n" + line(tracking)));
    EXPECT_FALSE(serialized_runs_have_photoshop_leading_signals(line(unit_scale)));
    EXPECT_TRUE(serialized_runs_have_photoshop_leading_signals(line(scaled)));
}

TEST(PsdTextEngineData, SwapsIndentsOfRightToLeftRuns) {
    std::vector<PsdTextParagraphRun> runs(2);
    runs[0].direction = "rtl";
    runs[0].start_indent = 1.0;
    runs[0].end_indent = 2.0;
    runs[1].direction = "RTL";
    runs[1].start_indent = 1.0;
    // Works in place and compares the direction exactly: the run marked RTL in capitals keeps its
    // indents.
    swap_right_to_left_paragraph_indents(runs);
    EXPECT_EQ(runs[0].start_indent, 2.0);
    EXPECT_EQ(runs[0].end_indent, 1.0);
    EXPECT_EQ(runs[1].start_indent, 1.0);
}

// The columns of row y where alpha is opaque, as '#' and '.'.
std::string alpha_row(const PixelBuffer& pixels, int y) {
    std::string out;
    const std::span<const std::uint8_t> row = pixels.row(y);
    for (int x = 0; x < pixels.width(); ++x) {
        out.push_back(row[static_cast<std::size_t>(x) * 4 + 3] == 255 ? '#' : '.');
    }
    return out;
}

TEST(PsdTextEngineData, PlaceholderDrawsTheBlockFont) {
    const PixelBuffer hi = render_placeholder_text("Hi", 1, 1);
    ASSERT_EQ(hi.width(), 36);
    ASSERT_EQ(hi.height(), 28);
    // H at x = 2 and the lower-case i drawn as I at x = 14, each dot 2 x 2, from y = 4.
    EXPECT_EQ(alpha_row(hi, 3), std::string(36, '.'));
    EXPECT_EQ(alpha_row(hi, 4), "..##......##....######..............");
    // A dot is two rows high, so rows come in equal pairs. Row 10 is (10 - 4) / 2 = 3, the fourth
    // row of dots, which holds the crossbar of the H. Seven rows of dots fill rows 4 to 17.
    EXPECT_EQ(alpha_row(hi, 5), alpha_row(hi, 4));
    EXPECT_EQ(alpha_row(hi, 10), "..##########......##................");
    EXPECT_EQ(alpha_row(hi, 17), alpha_row(hi, 4));
    EXPECT_EQ(alpha_row(hi, 18), std::string(36, '.'));
    EXPECT_EQ(hi.row(4)[2 * 4], 0);  // opaque black

    // A line feed starts a line 18 lower; a glyph that would pass the bottom stops the drawing.
    const PixelBuffer two = render_placeholder_text("1\n1\n1", 40, 45);
    // The lines start at 4, 22 and 40. The third would reach row 53 of a canvas 45 rows high, so
    // row 40 stays blank.
    EXPECT_NE(alpha_row(two, 22), std::string(40, '.'));
    EXPECT_EQ(alpha_row(two, 40), std::string(static_cast<std::size_t>(two.width()), '.'));
    // Unknown bytes draw nothing but move the pen.
    const PixelBuffer marks = render_placeholder_text("\xC3\xA9" "1", 1, 1);
    // The two bytes of the accented letter move the pen 12 pixels each, from 2 to 26, and the
    // digit 1 has its first dot two columns in: 26 + 2 × 2 = 30.
    EXPECT_EQ(alpha_row(marks, 4).find('#'), 30u);
}

LayerRecord shadowed_text(float size, float distance) {
    // The text, block key and colour are the same in every record, and the colour equals the one
    // preview() uses for matching pixels.
    LayerRecord record;
    record.text = "Hello";
    record.text_block_key = "TySh";
    record.text_color = RgbColor{200, 10, 10};
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.opacity = 0.8f;
    shadow.size = size;
    shadow.distance = distance;
    record.style.drop_shadows.push_back(shadow);
    return record;
}

// `visible` pixels of alpha 255, the first `matching` in the text colour, the rest grey.
PixelBuffer preview(int visible, int matching, int faint = 0) {
    PixelBuffer pixels(100, 20, PixelFormat::rgba8());
    std::span<std::uint8_t> bytes = pixels.data();
    // Pixels are filled from the top left, the opaque ones first and then the faint ones with
    // alpha 16. The buffer has 2000 pixels, so the two counts together must not exceed that.
    for (int i = 0; i < visible + faint; ++i) {
        std::uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * 4;
        const bool text = i < matching;
        p[0] = text ? 200 : 90;
        p[1] = text ? 10 : 90;
        p[2] = text ? 10 : 90;
        p[3] = i < visible ? 255 : 16;
    }
    return pixels;
}

TEST(PsdTextEngineData, PreviewUnderAStrongShadowIsRegeneratedWhenItShowsLittleText) {
    struct Case {
        const char* name;
        LayerRecord record;
        PixelBuffer pixels;
        bool expected;
    };
    LayerRecord no_switch = shadowed_text(64, 0);
    no_switch.style.effects_visible = false;
    LayerRecord warped = shadowed_text(64, 0);
    warped.text_geometry = PsdTextGeometry{};
    warped.text_geometry->warp = TextWarp{"warpArc", "Hrzn", 50, 0, 0, 0, 0, 0, 0, 0};
    LayerRecord glow = shadowed_text(64, 0);
    // Removing the shadow leaves the glow as the only effect that can cause a new drawing.
    // weak_glow is copied from this record afterwards and differs only in its size, 63 against 64.
    glow.style.drop_shadows.clear();
    LayerOuterGlow outer;
    outer.enabled = true;
    outer.opacity = 0.5f;
    outer.size = 64;
    glow.style.outer_glows.push_back(outer);
    LayerRecord weak_glow = glow;
    weak_glow.style.outer_glows.front().size = 63;
    LayerRecord long_shadow = shadowed_text(4, 2);
    long_shadow.style.drop_shadows.front().continuous = true;
    // A preview is drawn again when fewer than one in eight visible pixels have the text colour:
    // 124 of 1000 is below that and 125 is exactly it. With 255 visible pixels the preview is
    // kept, and the ten faint ones would bring the count to 265 if alpha 16 were counted. A small
    // shadow also qualifies when it is continuous.
    const Case cases[] = {
        {"124 of 1000 match", shadowed_text(64, 0), preview(1000, 124), true},
        {"125 of 1000 match", shadowed_text(64, 0), preview(1000, 125), false},
        {"255 visible", shadowed_text(64, 0), preview(255, 0), false},
        {"alpha 16 is not counted", shadowed_text(64, 0), preview(255, 0, 10), false},
        {"size 40 distance 10", shadowed_text(40, 10), preview(1000, 0), false},
        {"size 40 distance 16", shadowed_text(40, 16), preview(1000, 0), true},
        {"continuous long shadow", long_shadow, preview(1000, 0), true},
        {"effects switched off", no_switch, preview(1000, 0), false},
        {"warped type", warped, preview(1000, 0), false},
        {"strong glow", glow, preview(1000, 0), true},
        {"weak glow", weak_glow, preview(1000, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(should_regenerate_imported_text_preview(c.record, c.pixels), c.expected) << c.name;
    }
}

TEST(PsdTextEngineData, ColourMatchesWithinEighteenAndASumBelowFortyFive) {
    LayerRecord record = shadowed_text(64, 0);
    record.text_color = RgbColor{100, 100, 100};
    // 125 of 1000 pixels off by 18, 18 and 8 match, which keeps the preview;
    // off by 18, 18 and 9 (a sum of 45) they do not, and it is drawn again.
    for (const auto& [delta_b, expected] : {std::pair{8, false}, std::pair{9, true}}) {
        PixelBuffer pixels(100, 20, PixelFormat::rgba8());
        std::span<std::uint8_t> bytes = pixels.data();
        for (int i = 0; i < 1000; ++i) {
            std::uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * 4;
            // Against a colour of 100 the differences are 18 + 18 + 8 = 44 in the first round and
            // 45 in the second. The other 875 pixels are opaque black: they count as visible but
            // are far from the colour, so the 125 decide.
            p[0] = i < 125 ? 118 : 0;
            p[1] = i < 125 ? 118 : 0;
            p[2] = static_cast<std::uint8_t>(i < 125 ? 100 + delta_b : 0);
            p[3] = 255;
        }
        EXPECT_EQ(should_regenerate_imported_text_preview(record, pixels), expected) << delta_b;
    }
}

TEST(PsdTextEngineData, RegeneratedPreviewTakesTheFirstRunsColour) {
    LayerRecord record = shadowed_text(64, 0);
    const std::optional<PixelBuffer> drawn = render_regenerated_imported_text_pixels(record, 80, 30);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(has_visible_alpha(*drawn));
    const std::span<const std::uint8_t> bytes = drawn->data();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Fully transparent pixels are skipped, since their colour does not show and is not
        // promised.
        if (bytes[i + 3] != 0) {
            ASSERT_EQ(bytes[i], 200);
            ASSERT_EQ(bytes[i + 1], 10);
        }
    }
    // Empty text and a canvas without width both give no buffer at all, so a caller must test the
    // optional before using it.
    record.text = "";
    EXPECT_FALSE(render_regenerated_imported_text_pixels(record, 80, 30));
    record.text = "x";
    EXPECT_FALSE(render_regenerated_imported_text_pixels(record, 0, 30));
}

TEST(PsdTextEngineData, PlaceholderCanvasSize) {
    const PixelBuffer small = render_placeholder_text("Hi", 1, 1);
    EXPECT_EQ(small.width(), 14 * 2 + 8);
    EXPECT_EQ(small.height(), 28);
    EXPECT_EQ(small.format(), PixelFormat::rgba8());
    // The width allows 14 pixels for each character, with at most 64 counted: 64 × 14 + 8 = 904
    // instead of 1408 for all 100. The requested width is a minimum, which is why empty text keeps
    // its 50.
    EXPECT_EQ(render_placeholder_text(std::string(100, 'x'), 10, 40).width(), 14 * 64 + 8);
    EXPECT_EQ(render_placeholder_text("", 50, 40).width(), 50);
}

}  // namespace
}  // namespace velmor::psd
