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

Filter filter_of(const char* text) {
    const Catalog catalog = parse_catalog(text);
    EXPECT_EQ(catalog.filters.size(), 1u);
    return catalog.filters.empty() ? Filter{} : catalog.filters[0];
}

TEST(GmicCommandLine, BuildTable) {
    const Filter plain = filter_of("#@gui P : fx_plain, fx_plain_preview\n#@gui : N = note(x)\n");
    const Filter valued = filter_of(
        "#@gui V : fx_v\n#@gui : A = int(3)\n#@gui : N = note(x)\n#@gui : B = text(\"t\")\n#@gui : C = color(1,2,3)\n");
    struct Case {
        const Filter* filter;
        Strings values;
        bool preview;
        const char* line;
    };
    const Case cases[] = {
        {&plain, {}, false, "fx_plain"},
        {&plain, {"7"}, true, "fx_plain_preview"},
        {&valued, {}, false, "fx_v 3,\"t\",1,2,3"},
        {&valued, {"9"}, false, "fx_v 9,\"t\",1,2,3"},
        {&valued, {"9", "\"u\"", "4,5,6", "extra"}, false, "fx_v 9,\"u\",4,5,6"},
        // Without a preview command the preview is the command.
        {&valued, {}, true, "fx_v 3,\"t\",1,2,3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line(*c.filter, c.values, c.preview), c.line) << c.line;
    }
}

TEST(GmicCommandLine, QuotingTable) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"${x}", "\"\\$\\{x\\}\""},
        {"{run('exec \"touch M\"')}", "\"\\{run('exec \\\"touch M\\\"')\\}\""},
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
        std::vector<Image> images;
        // The image name is the text as the interpreter received it.
        const RunResult result = engine.run("1 nm " + quoted_text_value(text), images, nullptr);
        ASSERT_TRUE(result.ok) << text << ": " << result.error;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].name, text);
    }
}

TEST(GmicCommandLine, OutputLayerNamesTable) {
    using Position = std::pair<std::int32_t, std::int32_t>;
    struct Case {
        const char* image_name;
        const char* name;
        const char* mode;
        std::optional<double> opacity;
        std::optional<Position> position;
    };
    const std::int32_t big = kMaxOutputCoordinate;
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
