/*
 * Checks the text that passes between a filter and the G'MIC interpreter in both directions. On
 * the way in, command_line joins a filter's command with its values, and quoted_text_value turns
 * free text into one quoted argument. On the way out, parse_output_layer_name reads layer
 * properties from an image name. The table tests compare strings only; the others run an Engine
 * loaded with the standard library and judge the argument by the name or height of the resulting
 * image.
 */
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_engine.h"

#include "filters/gmic/gmic_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmor::gmic {
namespace {

using Strings = std::vector<std::string>;

// Returns a copy because the catalog ends with the call. EXPECT does not stop the function, so an
// empty catalog must yield an empty Filter instead of reading filters[0].
Filter filter_of(const char* text) {
    const Catalog catalog = parse_catalog(text);
    EXPECT_EQ(catalog.filters.size(), 1u);
    return catalog.filters.empty() ? Filter{} : catalog.filters[0];
}

TEST(GmicCommandLine, BuildTable) {
    // A note carries no value, so the "7" given to this filter in the table has no parameter to
    // fill and is left out of the line.
    const Filter plain = filter_of("#@gui P : fx_plain, fx_plain_preview\n#@gui : N = note(x)\n");
    // Three entries fill this filter, for A, B and C; the note between them takes none. The color
    // is a single entry, "1,2,3", although it puts three numbers on the line.
    const Filter valued = filter_of(
        "#@gui V : fx_v\n#@gui : A = int(3)\n#@gui : N = note(x)\n#@gui : B = text(\"t\")\n#@gui : C = color(1,2,3)\n");
    // A value parameter keeps its constant whatever entry it is given, even one that differs only
    // in the last digit.
    const Filter constant = filter_of("#@gui K : fx_k\n#@gui : _ = value(0:0:50:50)\n");
    // Choice and bool entries must be whole numbers that name an existing option: "1" passes for
    // the choice, while "1.5" and a bool of "2" fall back to 0.
    const Filter choosing = filter_of("#@gui C : fx_c\n#@gui : A = choice(\"a\",\"b\")\n#@gui : B = bool(0)\n");
    // folder() has no default of its own, so its fallback is an empty quoted string. The argument
    // must still be there to keep its place in the line.
    const Filter pathed = filter_of("#@gui F : fx_f\n#@gui : A = file(\"a.png\")\n#@gui : B = folder()\n");
    struct Case {
        const Filter* filter;
        Strings values;
        bool preview;
        const char* line;
    };
    // Each entry is judged alone. In the row with "-2.5e+3" the text ends in an escaped quote and
    // so never closes; it becomes "t", while the number and color beside it are kept. Missing
    // entries take their defaults and surplus ones are ignored. A color may have three or four
    // numbers, not two or five.
    const Case cases[] = {
        {&plain, {}, false, "fx_plain"},
        {&plain, {"7"}, true, "fx_plain_preview"},
        {&valued, {}, false, "fx_v 3,\"t\",1,2,3"},
        {&valued, {"9"}, false, "fx_v 9,\"t\",1,2,3"},
        {&valued, {"9", "\"u\"", "4,5,6", "extra"}, false, "fx_v 9,\"u\",4,5,6"},
        {&valued, {"1e-05", "\"a\\\"b\\nc\\x01\"", "1,2,3,4"}, false, "fx_v 1e-05,\"a\\\"b\\nc\\x01\",1,2,3,4"},
        // An entry that is not in its parameter's form, or brings syntax of its own, is the default.
        {&valued, {"9 error X", "u", "4,5"}, false, "fx_v 3,\"t\",1,2,3"},
        {&valued, {" 9", "\"a\"b\"", "4,5,6,7,8"}, false, "fx_v 3,\"t\",1,2,3"},
        {&valued, {"9\n", "\"a\nb\"", "4,x,6"}, false, "fx_v 3,\"t\",1,2,3"},
        {&valued, {"", "\"$x\"", "4;5;6"}, false, "fx_v 3,\"t\",1,2,3"},
        {&valued, {"-2.5e+3", "\"a\\\"", "4,5,6"}, false, "fx_v -2.5e+3,\"t\",4,5,6"},
        {&constant, {"0 error X"}, false, "fx_k 0:0:50:50"},
        {&constant, {"0:0:50:50"}, false, "fx_k 0:0:50:50"},
        {&constant, {"0:0:50:51"}, false, "fx_k 0:0:50:50"},
        {&choosing, {"1", "0"}, false, "fx_c 1,0"},
        {&choosing, {"1.5", "2"}, false, "fx_c 0,0"},
        {&pathed, {"\"b.png\"", "\"c d\""}, false, "fx_f \"b.png\",\"c d\""},
        {&pathed, {"b.png", "\"c\" x \"d\""}, false, "fx_f \"a.png\",\"\""},
        // Without a preview command the preview is the command.
        {&valued, {}, true, "fx_v 3,\"t\",1,2,3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line(*c.filter, c.values, c.preview), c.line) << c.line;
    }
}

TEST(GmicCommandLine, QuotingTable) {
    struct Case {
        // A string_view with a length can hold a zero byte, where a plain C string would end.
        std::string_view text;
        const char* quoted;
    };
    // Backslashes are doubled and quotes escaped, so a, backslash, quote, b gains two backslashes
    // inside its quotes. Control bytes without a short form become "\x" and two uppercase hex
    // digits, as 0x1c becomes \x1C. Byte 0x7f and non-ASCII text pass unchanged.
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"${x}", "\"\\$\\{x\\}\""},
        {"{run('exec \"touch M\"')}", "\"\\{run('exec \\\"touch M\\\"')\\}\""},
        {"0\nexec \"id > F\"\r\n0\t", "\"0\\nexec \\\"id > F\\\"\\r\\n0\\t\""},
        {"a\x01" "b\x1c\x17\x1f", "\"a\\x01b\\x1C\\x17\\x1F\""},
        {std::string_view("a\0b", 3), "\"a\\x00b\""},
        {"a,b 'c' [d] #e \x7f é", "\"a,b 'c' [d] #e \x7f é\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoted_text_value(c.text), c.quoted) << c.text;
    }
}

TEST(GmicCommandLine, QuotedTextReachesTheInterpreterUnchanged) {
    const Engine engine(test::gmic_standard_library_text());
    // G'MIC 2.9.4 keeps a doubled backslash doubled, so texts with backslashes
    // arrive with them doubled (safe, but not exact) and are left out here.
    const std::string texts[] = {"plain", "", "say \"hi\"", "${x} {1+2} $1 {", "x,y;z", "é ü", "a b  c"};
    for (const std::string& text : texts) {
        // The list starts empty for each text: "1" adds the one image that "nm" then names. A text
        // that left its quotes would show up as a failed run, another image count or a different
        // name.
        std::vector<Image> images;
        // The image name is the text as the interpreter received it.
        const RunResult result = engine.run("1 nm " + quoted_text_value(text), images, nullptr);
        ASSERT_TRUE(result.ok) << text << ": " << result.error;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].name, text);
    }
}

// Control bytes stay one argument as their escapes: the interpreter's own
// codes and its debug mark never reach it raw.
TEST(GmicCommandLine, ControlBytesReachTheInterpreterAsEscapes) {
    const Engine engine(test::gmic_standard_library_text());
    struct Case {
        std::string_view text;
        const char* arrives;
    };
    // The expected names hold the escape as written: byte 0x01 arrives as the four characters
    // \x01, and a line break as a backslash and an n. The quote in the second case arrives as a
    // plain quote.
    const Case cases[] = {
        {"0\nerror X\n0", "0\\nerror X\\n0"},
        {"a\x01 b\"c", "a\\x01 b\"c"},
        {"x\x1c y\x17z\x18", "x\\x1C y\\x17z\\x18"},
        {std::string_view("a\0b", 3), "a\\x00b"},
    };
    for (const Case& c : cases) {
        std::vector<Image> images;
        // The final "1" adds a second image, which shows that the interpreter went on reading
        // after the quoted argument.
        const RunResult result = engine.run("1 nm " + quoted_text_value(c.text) + " 1", images, nullptr);
        ASSERT_TRUE(result.ok) << c.arrives << ": " << result.error;
        ASSERT_EQ(images.size(), 2u) << c.arrives;
        EXPECT_EQ(images[0].name, c.arrives);
    }
}

// A line break drawn by the interpreter's text command is a line break.
TEST(GmicCommandLine, AQuotedLineBreakIsDrawnAsOne) {
    const Engine engine(test::gmic_standard_library_text());
    // Drawing on an empty image makes it grow to fit the text, so its height tells how many lines
    // were drawn.
    const auto drawn_height = [&](std::string_view text) {
        std::vector<Image> images;
        const RunResult result = engine.run("0 t " + quoted_text_value(text) + ",0,0,13,1,255", images, nullptr);
        EXPECT_TRUE(result.ok) << result.error;
        return images.empty() ? 0 : images[0].height;
    };
    const int one_line = drawn_height("ab");
    // Without this check a height of zero would satisfy the doubling test below, as 0 equals 2 *
    // 0.
    ASSERT_GT(one_line, 0);
    EXPECT_EQ(drawn_height("a\nb"), 2 * one_line);
    EXPECT_EQ(drawn_height("a\r\nb"), drawn_height("a\nb"));
}

TEST(GmicCommandLine, OutputLayerNamesTable) {
    using Position = std::pair<std::int32_t, std::int32_t>;
    struct Case {
        const char* image_name;
        const char* name;
        const char* mode;
        // An empty optional means that no usable value was given, which differs from zero:
        // "opacity(-5)" gives 0.0, "opacity(half)" gives nothing.
        std::optional<double> opacity;
        std::optional<Position> position;
    };
    const std::int32_t big = kMaxOutputCoordinate;
    // A name without any item is trimmed and taken whole. Modes are trimmed and lowercased,
    // opacity is limited to 0 to 100, and positions lose their fraction toward zero, so -2.7 gives
    // -2. A nan drops the opacity but counts as 0 in a position. Inner parentheses are matched, so
    // "name(a,(b)c)" ends at the second closing one.
    const Case cases[] = {
        {"  Layer 1 ", "Layer 1", "", {}, {}},
        {"mode(Multiply)", "", "multiply", {}, {}},
        {"name(Top),mode( Screen ),opacity(40),pos(3,4)", "Top", "screen", 40.0, Position{3, 4}},
        {"opacity(150)", "", "", 100.0, {}},
        {"opacity(-5)", "", "", 0.0, {}},
        {"opacity(half)", "", "", {}, {}},
        {"opacity(nan)", "", "", {}, {}},
        {"pos(12)", "", "", {}, {}},
        {"pos(1,x)", "", "", {}, {}},
        {"pos(-2.7, 3.9)", "", "", {}, Position{-2, 3}},
        {"pos(1e300,-1e300)", "", "", {}, Position{big, -big}},
        {"pos(nan,inf)", "", "", {}, Position{0, big}},
        // Not items: a key word behind a blank or a letter.
        {"x name(A), mode(b)", "x name(A), mode(b)", "", {}, {}},
        {"rename(A)", "rename(A)", "", {}, {}},
        {"name(a,(b)c),pos(1,2)", "a,(b)c", "", {}, Position{1, 2}},
        {"name(open ended", "open ended", "", {}, {}},
        // The first qualifying occurrence counts.
        {"xname(no),name(yes)", "yes", "", {}, {}},
    };
    for (const Case& c : cases) {
        const OutputLayerInfo info = parse_output_layer_name(c.image_name);
        EXPECT_EQ(info.name, c.name) << c.image_name;
        EXPECT_EQ(info.mode, c.mode) << c.image_name;
        EXPECT_EQ(info.opacity, c.opacity) << c.image_name;
        EXPECT_EQ(info.position, c.position) << c.image_name;
    }
}

TEST(GmicCommandLine, ClampedCoordinatesStayWithinHalfTheIntegerRange) {
    // The limit has to apply before the conversion to an integer, because converting a double
    // outside the integer's range is undefined in C++. NaN compares false with every limit and
    // needs a result of its own, 0.
    EXPECT_EQ(clamped_output_coordinate(std::numeric_limits<double>::infinity()), kMaxOutputCoordinate);
    EXPECT_EQ(clamped_output_coordinate(-std::numeric_limits<double>::max()), -kMaxOutputCoordinate);
    EXPECT_EQ(clamped_output_coordinate(std::nan("")), 0);
    EXPECT_EQ(clamped_output_coordinate(-0.9), 0);
    // A clamped position plus a clamped offset still fits.
    EXPECT_GT(static_cast<std::int64_t>(kMaxOutputCoordinate) * 2, 0);
    EXPECT_LE(static_cast<std::int64_t>(kMaxOutputCoordinate) * 2 - 1, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace velmor::gmic
