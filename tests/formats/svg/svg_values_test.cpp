// The value readers of SVG import and the number text of SVG output, read
// and written exactly, whatever the process locale.

#include "formats/svg/svg_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::svg::detail {
namespace {

// Runs tables of input text and expected results through the readers for numbers, lists,
// transforms, colours and blend modes, and then numbers through format_number in the other
// direction. Each loop streams the row's text into its checks, so a failure names the row. The
// number output rows sit in expect_number_texts, which runs once as the process stands and once
// under a decimal comma locale, so both runs demand identical text.
TEST(SvgValues, NumberPrefixes) {
    const struct {
        std::string_view text;
        // Characters consumed, so a caller can go on from there: "12.25e-2," gives 8 and leaves
        // the comma. An exponent without digits is handed back, which is why "1e+" counts 1.
        std::size_t count;  // 0: no number
        double value;
    } cases[] = {
        {"+.5", 3, 0.5},
        {"+", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        {".e5", 0, 0},
        {"", 0, 0},
        {" 1", 0, 0},
        {"inf", 0, 0},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"2E3x", 3, 2000},
        {"5.", 2, 5},
        {"5.px", 2, 5},
        {"1e400", 0, 0},
        {"1e-400", 6, 0},
        {"00000000000000000001", 20, 1},
        {"-7", 2, -7},
        {"12.25e-2,", 8, 0.1225},
        {"0.000123", 8, 0.000123},
        {"123456789012345678901234", 24, 1.2345678901234568e23},
        {"1.5.5", 3, 1.5},
        {"1e99999999999999999999999999", 0, 0},  // the exponent saturates: infinite
        {"1e-99999999999999999999999999", 29, 0},
        {"0e99999999999999999999", 22, 0},
        {"0x10", 1, 0},
    };
    for (const auto& c : cases) {
        // Values no row expects. A refused text must set count to 0 but leave value at -42.
        std::size_t count = 99;
        double value = -42;
        const bool ok = parse_double_prefix(c.text, count, value);
        EXPECT_EQ(ok, c.count != 0) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_DOUBLE_EQ(value, c.count != 0 ? c.value : -42) << c.text;
    }
    std::size_t count = 0;
    double value = 0;
    ASSERT_TRUE(parse_double_prefix("-0", count, value));
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(value));
}

TEST(SvgValues, NumbersWithFallbackAndLists) {
    // Unlike parse_double_prefix, which refuses " 1", this reader skips leading space. It also
    // ignores what follows the number, so "50%" is 50 and not 0.5.
    EXPECT_EQ(number_or(" 12px ", 5), 12);
    EXPECT_EQ(number_or("px", 5), 5);
    EXPECT_EQ(number_or("50%", 5), 50);
    // Runs of commas and white space count as one separator. A sign or a second point also starts
    // a new number, so "1.5.5" is 1.5 and 0.5. Reading stops at the first thing that is no number
    // and keeps what came before.
    const struct {
        std::string_view text;
        std::vector<double> numbers;
    } cases[] = {
        {"10,20 30", {10, 20, 30}}, {"1,,2", {1, 2}},        {"1 a 2", {1}},       {"1-2", {1, -2}},
        {"1.5.5", {1.5, 0.5}},      {"", {}},                {" ,, ", {}},         {"1px 2px", {1}},
        {"\t0\n0\v640\f480\r", {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_list(c.text), c.numbers) << c.text;
    }
}

// Applies the matrix to one point by hand. The tolerance absorbs the rounding of sines and cosines
// in the rotated and skewed rows.
void expect_maps(const formats::Affine& m, double x, double y, double to_x, double to_y, std::string_view what) {
    EXPECT_NEAR(m.a * x + m.c * y + m.e, to_x, 1e-9) << what;
    EXPECT_NEAR(m.b * x + m.d * y + m.f, to_y, 1e-9) << what;
}

TEST(SvgValues, TransformLists) {
    const struct {
        std::string_view text;
        // The rightmost function acts first: "translate(10) scale(2)" takes (1, 1) to (2, 2) and
        // then to (12, 2). Rotation about (10, 10) turns the offset (10, 0) of (20, 10) into (0,
        // 10), giving (10, 20). An unclosed or incomplete function changes nothing, and an unknown
        // one does not stop those after it.
        double x, y, to_x, to_y;
    } cases[] = {
        {"translate(10) scale(2)", 1, 1, 12, 2},
        {"rotate(90 10 10)", 20, 10, 10, 20},
        {"rotate(90 10)", 1, 0, 0, 1},
        {"matrix(1 0 0 1 5)", 3, 4, 3, 4},
        {"matrix(2,0,0,3,5,6)", 1, 1, 7, 9},
        {"translate(5", 1, 1, 1, 1},
        {"foo(1) translate(3)", 0, 0, 3, 0},
        {"SkewX(45)", 0, 1, 1, 1},
        {"skewY(45)", 1, 0, 1, 1},
        {"scale(2, 3)", 1, 1, 2, 3},
        {"scale()", 1, 1, 1, 1},
        {"translate(1,2),, scale(2)", 1, 1, 3, 4},
        {"", 4, 5, 4, 5},
    };
    for (const auto& c : cases) {
        expect_maps(parse_transform(c.text), c.x, c.y, c.to_x, c.to_y, c.text);
    }
    // Six different coefficients compared exactly, so two swapped ones cannot go unnoticed.
    EXPECT_EQ(parse_transform("matrix(1 2 3 4 5 6)"), (formats::Affine{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(parse_transform("nothing here"), formats::Affine{});
}

TEST(SvgValues, Colours) {
    using C = CssColor;
    // Short hex digits are doubled, so the 8 in "#f008" is 0x88, or 136. Channels out of range are
    // clamped, and a hue of -240 wraps round to 120.
    const struct {
        std::string_view text;
        // Empty means no colour was read, which differs from "transparent", a colour with alpha 0.
        std::optional<CssColor> color;
    } cases[] = {
        {"#F00", C{1, 0, 0, 1}},
        {"#ff0000", C{1, 0, 0, 1}},
        {"#f008", C{1, 0, 0, 136 / 255.0}},
        {"#ff00", C{1, 1, 0, 0}},
        {"#ff000", std::nullopt},
        {"#ff00zz", std::nullopt},
        {"#00000080", C{0, 0, 0, 128 / 255.0}},
        {"  Red ", C{1, 0, 0, 1}},
        {"rebeccapurple", C{0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0, 1}},
        {"aliceblue", C{240 / 255.0, 248 / 255.0, 1, 1}},
        {"yellowgreen", C{154 / 255.0, 205 / 255.0, 50 / 255.0, 1}},
        {"grey", C{128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {"rgb(255, 0, 0)", C{1, 0, 0, 1}},
        {"rgb(100%, 0%, 0%)", C{1, 0, 0, 1}},
        {"rgb(255 0 0 / 50%)", C{1, 0, 0, 0.5}},
        {"rgba(0,0,0)", C{0, 0, 0, 1}},
        {"rgba(0,0,0,0.25) trailing", C{0, 0, 0, 0.25}},
        {"rgb(300,-5,0)", C{1, 0, 0, 1}},
        {"rgb(1,2)", std::nullopt},
        {"rgb (1,2,3)", std::nullopt},
        {"hsl(120, 100%, 50%)", C{0, 1, 0, 1}},
        {"hsl(-240, 100%, 50%)", C{0, 1, 0, 1}},
        {"hsl(120deg 100 50)", C{0, 1, 0, 1}},
        {"hsl(0, 0%, 40%)", C{0.4, 0.4, 0.4, 1}},
        {"hsla(0, 100%, 50%, 0.5)", C{1, 0, 0, 0.5}},
        {"transparent", C{0, 0, 0, 0}},
        {"none", std::nullopt},
        {"currentColor", std::nullopt},
        {"", std::nullopt},
        {"notacolour", std::nullopt},
        {"cmyk(0,0,0)", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<CssColor> got = parse_color(c.text);
        // Ends the test at the first mismatch, so below this line both sides hold a colour or
        // neither does.
        ASSERT_EQ(got.has_value(), c.color.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(got->red, c.color->red, 1e-12) << c.text;
            EXPECT_NEAR(got->green, c.color->green, 1e-12) << c.text;
            EXPECT_NEAR(got->blue, c.color->blue, 1e-12) << c.text;
            EXPECT_NEAR(got->alpha, c.color->alpha, 1e-12) << c.text;
        }
    }
}

TEST(SvgValues, BlendModeKeywords) {
    // Keywords match exactly, with no trimming or case folding, and anything else falls back to
    // normal. linear_dodge is reached by its CSS name "plus-lighter", not by "linear-dodge".
    const struct {
        std::string_view text;
        BlendMode mode;
    } cases[] = {
        {"multiply", BlendMode::multiply},       {"plus-lighter", BlendMode::linear_dodge},
        {"color-dodge", BlendMode::color_dodge}, {"luminosity", BlendMode::luminosity},
        {"color", BlendMode::color},             {"Multiply", BlendMode::normal},
        {" multiply", BlendMode::normal},        {"normal", BlendMode::normal},
        {"linear-dodge", BlendMode::normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blend_mode_from_css(c.text), c.mode) << c.text;
    }
}

void expect_number_texts() {
    // Fifteen significant digits at most: 123456789012345 fits and stays plain, while 1e15 needs
    // sixteen and turns to an exponent. Tiny values such as -3e-13 and negative zero both become a
    // bare "0".
    const struct {
        double value;
        std::string_view text;
    } cases[] = {
        {0.1, "0.1"},          {100, "100"},         {-3e-13, "0"},       {-0.0, "0"},      {1.0 / 3, "0.333333333333333"},
        {1e20, "1e+20"},       {0.00001, "1e-05"},   {123456.5, "123456.5"}, {-2.5, "-2.5"}, {1e15, "1e+15"},
        {123456789012345.0, "123456789012345"},   {0.0001, "0.0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_number(c.value), c.text) << c.text;
    }
    for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        // Caught by hand because the message is checked as well as the type.
        try {
            (void)format_number(bad);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "SVG cannot encode a non-finite number");
        }
    }
    // The readers are checked here too, so they also run under the comma locale. A reader that
    // followed it would stop "2.75" at 2 and could take the comma in "1.5,2.5" for a decimal
    // point.
    std::size_t count = 0;
    double value = 0;
    EXPECT_TRUE(parse_double_prefix("2.75", count, value));
    EXPECT_EQ(value, 2.75);
    EXPECT_EQ(number_list("1.5,2.5"), (std::vector<double>{1.5, 2.5}));
}

TEST(SvgValues, NumberOutput) {
    expect_number_texts();
}

TEST(SvgValues, NumbersIgnoreADecimalCommaLocale) {
    const char* comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // setlocale returns null when the locale is not installed. Going on would repeat the ordinary
    // run and prove nothing.
    ASSERT_NE(comma, nullptr) << "the de_DE.UTF-8 locale is needed";
    expect_number_texts();
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECTs, so a failed one still reaches this line.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace velmor::svg::detail
