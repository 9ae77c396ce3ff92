#include "formats/psd/text_engine_data.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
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
    PixelBuffer rgb(1, 1, PixelFormat::rgb8());
    EXPECT_FALSE(has_visible_alpha(rgb));
    rgb.pixel(0, 0)[1] = 3;
    EXPECT_TRUE(has_visible_alpha(rgb));
    PixelBuffer deep(1, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    deep.clear(255);
    EXPECT_FALSE(has_visible_alpha(deep));
}

PixelBuffer bands(int height, const std::vector<std::pair<int, int>>& inked_rows) {
    PixelBuffer pixels(3, height, PixelFormat::rgba8());
    for (const auto& [first, last] : inked_rows) {
        for (int y = first; y <= last; ++y) {
            pixels.pixel(1, y)[3] = 8;
        }
    }
    return pixels;
}

TEST(PsdTextEngineData, TextSizeFromInkedBands) {
    EXPECT_EQ(estimate_text_size_from_alpha(PixelBuffer(4, 4, PixelFormat::rgb8())), 48);
    EXPECT_EQ(estimate_text_size_from_alpha(bands(50, {})), 48);
    // One band of 20 rows: 20 × 1.35 = 27.
    EXPECT_EQ(estimate_text_size_from_alpha(bands(50, {{5, 24}})), 27);
    // Two blank rows are absorbed: one band of rows 0..11.
    EXPECT_EQ(estimate_text_size_from_alpha(bands(50, {{0, 4}, {7, 11}})), 16);
    // Three blank rows split: bands 5, 5 and 30; the middle one counts.
    EXPECT_EQ(estimate_text_size_from_alpha(bands(100, {{0, 4}, {8, 12}, {20, 49}})), 8);
    EXPECT_EQ(estimate_text_size_from_alpha(bands(400, {{0, 199}})), 220);
    PixelBuffer faint(2, 2, PixelFormat::rgba8());
    faint.pixel(0, 0)[3] = 7;
    EXPECT_EQ(estimate_text_size_from_alpha(faint), 48);
}

TEST(PsdTextEngineData, SmallTextForms) {
    EXPECT_EQ(rgb_hex_color({0, 171, 255}), "#00abff");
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
    swap_right_to_left_paragraph_indents(runs);
    EXPECT_EQ(runs[0].start_indent, 2.0);
    EXPECT_EQ(runs[0].end_indent, 1.0);
    EXPECT_EQ(runs[1].start_indent, 1.0);
}

TEST(PsdTextEngineData, PlaceholderCanvasSize) {
    const PixelBuffer small = render_placeholder_text("Hi", 1, 1);
    EXPECT_EQ(small.width(), 14 * 2 + 8);
    EXPECT_EQ(small.height(), 28);
    EXPECT_EQ(small.format(), PixelFormat::rgba8());
    EXPECT_EQ(render_placeholder_text(std::string(100, 'x'), 10, 40).width(), 14 * 64 + 8);
    EXPECT_EQ(render_placeholder_text("", 50, 40).width(), 50);
}

}  // namespace
}  // namespace velmor::psd
