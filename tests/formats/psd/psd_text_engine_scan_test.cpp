/*
 * Pins how values are pulled out of text engine data by searching for a key and reading what
 * follows it, with no document tree in between. The scanners on strings come first: numbers,
 * booleans, balanced ranges and colour conversion. The extract functions, which take bytes, are
 * then checked on small hand-written samples. A rule that recurs is that an unusable occurrence of
 * a key is passed over and a later one answers. Input that yields nothing gives an empty optional
 * or the caller's fallback.
 */
#include "formats/psd/text_engine_scan_p.h"

#include "formats/psd/text_engine_data.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "support/comma_decimal_locale.h"

namespace velmor::psd {
namespace {

// The iterator range copies by length, so a NUL byte held in the string survives. A sample passed
// as a plain C string still ends at its first NUL.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PsdEngineScan, NumbersAfterKeys) {
    struct Case {
        const char* text;
        const char* key;
        // Looks only at the first place where the key's characters occur, even inside a longer
        // key. In "/FontSize 12 /Font 3" that leaves "Size 12", which does not start with a
        // number, so there is no answer.
        std::optional<double> first;  // first_engine_number_after
        // Needs the key to end there, and an underscore counts as part of a longer key. It also
        // steps over an opening bracket, which the first form does not: "[ 2.5 ]" gives 2.5 here
        // and nothing there.
        std::optional<double> ended;  // engine_number_after_key
    };
    const Case cases[] = {
        {"/FontSize 12 /Font 3", "/Font", std::nullopt, 3.0},  // "/Font" starts "/FontSize"
        {"/Font [ 2.5 ]", "/Font", std::nullopt, 2.5},
        {"/Font 1e1", "/Font", 10.0, 10.0},
        {"/Font_x 4 /Font -.5", "/Font", std::nullopt, -0.5},
        {"/Font x /Font 7", "/Font", std::nullopt, 7.0},  // a later occurrence answers
        {"/Font 1e999 /Font 2", "/Font", std::nullopt, 2.0},  // overflow is no number
        {"/Font nan", "/Font", std::nullopt, std::nullopt},
        {"/Font    ", "/Font", std::nullopt, std::nullopt},
        {"nothing", "/Font", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_engine_number_after(c.text, c.key), c.first) << c.text;
        EXPECT_EQ(engine_number_after_key(c.text, c.key), c.ended) << c.text;
    }
}

TEST(PsdEngineScan, NumbersIgnoreTheProcessLocale) {
    // A locale-aware parser would stop "12.75" at the point and return 12 under this setting. The
    // array check shows the other side: a comma stays a separator, so "1,5" is two numbers.
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_NUMERIC);
    EXPECT_EQ(engine_number_after_key("/Leading 12.75", "/Leading"), 12.75);
    EXPECT_EQ(parse_engine_number_array("1,5 2.5"), (std::vector<double>{1.0, 5.0, 2.5}));
}

TEST(PsdEngineScan, Booleans) {
    // Only the four letters are compared, so the trailing "x" does not matter.
    EXPECT_TRUE(engine_bool_after_key("/Faux truex", "/Faux", false));
    EXPECT_FALSE(engine_bool_after_key("/Faux false", "/Faux", true));
    // The digit 1 is not read as a boolean. Trying it with both fallbacks shows that the fallback
    // itself comes back.
    EXPECT_TRUE(engine_bool_after_key("/Faux 1", "/Faux", true));
    EXPECT_FALSE(engine_bool_after_key("/Faux 1", "/Faux", false));
    EXPECT_TRUE(engine_bool_after_key("/Faux fals", "/Faux", true));  // exactly four bytes left
    EXPECT_TRUE(engine_bool_after_key("", "/Faux", true));
}

TEST(PsdEngineScan, BracketsAndDictionaries) {
    // In the scanned text the first closing bracket is escaped and does not count. Depth goes to
    // 1, then 2, skips the escaped bracket, drops to 1 before the 3 and to 0 before the tail. The
    // stray "x" between key and bracket is stepped over.
    const std::string text = "/A x [ 1 [ 2 \\] ] 3 ] tail";
    const std::optional<EngineTextRange> range = balanced_range_after(text, "/A");
    ASSERT_TRUE(range);
    // The range leaves out the outer brackets but keeps the spaces and the escape as they stand in
    // the source.
    EXPECT_EQ(range->of(text), " 1 [ 2 \\] ] 3 ");
    // The inner bracket closes but the outer one never does, so there is no range rather than a
    // partial one.
    EXPECT_FALSE(balanced_range_after("/A [ 1 [ 2 ]", "/A"));
    EXPECT_FALSE(balanced_range_after("/A 1", "/A"));

    // A nested dictionary belongs to its outer range and gets no entry of its own. Single angle
    // brackets are ignored, and the unclosed one at the end is dropped. Unlike the bracket range,
    // these ranges include their delimiters.
    const std::string dictionaries = "<< /a << /b 1 >> >> x < > << /c 2 >> << /open";
    const std::vector<EngineTextRange> ranges = engine_dictionary_ranges(dictionaries);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].of(dictionaries), "<< /a << /b 1 >> >>");
    EXPECT_EQ(ranges[1].of(dictionaries), "<< /c 2 >>");

    // Commas, the slash and the letter are passed over, and the overflowing 1e999 is left out
    // instead of ending the list.
    EXPECT_EQ(parse_engine_number_array("0.5, 1 2e1 / x 1e999 3"), (std::vector<double>{0.5, 1.0, 20.0, 3.0}));
}

TEST(PsdEngineScan, ColoursFromValues) {
    const CmykColorConverter plain;
    struct Case {
        std::int32_t type;
        std::vector<double> values;
        std::optional<RgbColor> expected;
    };
    // The leading value is not a colour component, so type 1 needs four values and type 0 two.
    // Components run from 0 to 1: 0.5 * 255 = 127.5 rounds to 128. One RGB component of 200
    // switches the whole triple to the 0 to 255 scale, so 0.5 beside it becomes 1. Gray has no
    // such switch, and 7 is simply held at full white.
    const Case cases[] = {
        {1, {1, 1, 0.5, 0}, RgbColor{255, 128, 0}},
        {1, {1, 200, 0.5, 0}, RgbColor{200, 1, 0}},
        {1, {1, 300, -4, 0}, RgbColor{255, 0, 0}},
        {1, {1, 1, 1}, std::nullopt},
        {0, {1, 0.5}, RgbColor{128, 128, 128}},
        {0, {1, 7}, RgbColor{255, 255, 255}},
        {0, {1}, std::nullopt},
        {2, {1, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgb_color_from_engine_values(c.type, c.values, plain), c.expected) << c.type;
    }
    // Black ink alone through the converter: dark, neutral.
    const std::optional<RgbColor> black = rgb_color_from_engine_values(2, std::vector<double>{1, 0, 0, 0, 1}, plain);
    ASSERT_TRUE(black);
    EXPECT_EQ(*black, plain.rgb_from_ink(0, 0, 0, 1));

    // Gray 0.5 rounds to entry 128, the only one set here, so the expected colour can come only
    // from a lookup in the ramp.
    auto ramp = std::make_shared<std::array<RgbColor, 256>>();
    (*ramp)[128] = RgbColor{1, 2, 3};
    CmykColorConverter gray;
    gray.gray_ramp = ramp;
    EXPECT_EQ(rgb_color_from_engine_values(0, std::vector<double>{1, 0.5}, gray), (RgbColor{1, 2, 3}));
}

TEST(PsdEngineScan, FillColourOfTheData) {
    const CmykColorConverter plain;
    // A type outside 0..2 skips the occurrence; the next one answers.
    const std::string data =
        "/FillColor << /Type 3 /Values [ 1 1 0 0 ] >> /FillColor << /Type 1 /Values [ 1 0 0 1 ] >>";
    EXPECT_EQ(extract_engine_data_fill_color(bytes_of(data), plain), (RgbColor{0, 0, 255}));
    // With no "/Type" present, these four values are still read as RGB.
    EXPECT_EQ(extract_engine_data_fill_color(bytes_of("/FillColor << /Values [ 1 1 .5 0 ] >>"), plain),
              (RgbColor{255, 128, 0}));
    // The values bracket is never closed, so there is no list to take a colour from.
    EXPECT_FALSE(extract_engine_data_fill_color(bytes_of("/FillColor << /Values [ 1 1 >>"), plain));
    // The run form reads "/Type" only where it ends the key.
    const std::string typed = "/FillColor << /Type2 /Type 1 /Values [ 1 1 1 0 0 ] >>";
    EXPECT_EQ(extract_engine_fill_color_from_text(typed, plain), (RgbColor{255, 255, 0}));
    // On the same text this form ends up with type 2, so the five values become the inks 1, 1, 0,
    // 0 after the leading one.
    EXPECT_EQ(extract_engine_data_fill_color(bytes_of(typed), plain), plain.rgb_from_ink(1, 1, 0, 0));
}

TEST(PsdEngineScan, StringsAndText) {
    // Escapes are resolved first. The bytes they produce then start with a byte order mark, which
    // selects big-endian UTF-16.
    EXPECT_EQ(decode_engine_string("\\376\\377\\000A\\000B"), "AB");
    // The explicit length keeps the NUL in the string. The literal is split because "A" would
    // otherwise be read as another digit of the hex escape.
    EXPECT_EQ(decode_engine_string(std::string("\xFF\xFE" "A\0", 4)), "A");
    // One byte after the mark is half a UTF-16 unit and is dropped.
    EXPECT_EQ(decode_engine_string(std::string("\xFE\xFF\0", 3)), "");
    // An escaped carriage return becomes a newline just like an escaped "n", and the lone
    // backslash at the end disappears.
    EXPECT_EQ(decode_engine_string("a\\(b\\)\\\\\\n\\r\\t\\"), "a(b)\\\n\n\t");
    EXPECT_EQ(decode_engine_string("\\0612"), "12");  // at most three octal digits
    EXPECT_EQ(decode_engine_string(std::string("\xFE\xFF\xD8\x00", 4)), "\xEF\xBF\xBD");  // lone surrogate
    // Carriage returns, CRLF pairs and the 0x03 character below all turn into a newline, and line
    // breaks at the end are trimmed.
    EXPECT_EQ(normalize_photoshop_text("Line1\rLine2\r\n\r"), "Line1\nLine2");
    EXPECT_EQ(normalize_photoshop_text("a\x03" "b\n\n"), "a\nb");
}

TEST(PsdEngineScan, QuickExtraction) {
    struct Case {
        const char* data;
        std::optional<std::int32_t> size;
        std::optional<std::int32_t> anti_alias;
    };
    // Sizes are rounded (12.5 gives 13) and capped at 8192, while zero and negative sizes count as
    // no answer. Anti-alias values are instead held to 0..16, so -2 gives 0 and 40 gives 16.
    const Case cases[] = {
        {"/FontSize [ 12.5 ]", 13, std::nullopt},
        {"/FontSize 0 /FontSize 24", 24, std::nullopt},
        {"/FontSize 100000 /AntiAlias 3", 8192, 3},
        {"/FontSize -3 /AntiAlias 40", std::nullopt, 16},
        {"/AntiAlias -2", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract_engine_data_font_size(bytes_of(c.data)), c.size) << c.data;
        EXPECT_EQ(extract_engine_data_anti_alias(bytes_of(c.data)), c.anti_alias) << c.data;
    }
    // Three candidates are passed over before the answer: "/Texts" is a longer key, "()" is empty,
    // and the next string holds only a line break, which normalising removes.
    const std::string text = "/Texts 1 /Text () /Text (\xFE\xFF\\000\\r) /Text (\xFE\xFF\\000L\\000\\(\\000\\r)";
    EXPECT_EQ(extract_engine_data_text(bytes_of(text), false), "L(");
    // A string with no closing parenthesis runs to the end of the data.
    EXPECT_EQ(extract_engine_data_text(bytes_of("/Text (open to the end"), false), "open to the end");
    EXPECT_FALSE(extract_engine_data_text(bytes_of("/Text 5"), true));
}

TEST(PsdEngineScan, DescriptorTextFallback) {
    // version 1, six transform doubles, text version 50, descriptor version 16, then a descriptor
    std::vector<std::uint8_t> payload = {0, 1};
    // Six doubles of eight bytes each make the 48 bytes.
    payload.resize(payload.size() + 48, 0);
    for (const std::uint8_t b : {0, 50, 0, 0, 0, 16}) {
        payload.push_back(b);
    }
    const auto u32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            payload.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    u32(1);  // class name of one UTF-16 unit
    payload.insert(payload.end(), {0, 0});
    u32(0);  // class id as a four-byte code
    payload.insert(payload.end(), {'T', 'x', 'L', 'r'});
    u32(1);  // one item
    u32(0);
    payload.insert(payload.end(), {'T', 'x', 't', ' ', 'T', 'E', 'X', 'T'});
    u32(3);
    payload.insert(payload.end(), {0, 'H', 0, 'i', 0, '\r'});
    // The flag allows the descriptor to be used when the bytes hold no "/Text" string. The final
    // carriage return is trimmed as in engine text.
    EXPECT_EQ(extract_engine_data_text(payload, true), "Hi");
    EXPECT_FALSE(extract_engine_data_text(payload, false));
    // The string still announces three units, six bytes, but only three bytes remain.
    payload.resize(payload.size() - 3);  // truncated: nothing, no throw
    EXPECT_FALSE(extract_engine_data_text(payload, true));
}

TEST(PsdEngineScan, HexColoursAndPercentDecoding) {
    EXPECT_EQ(rgb_color_from_hex("#FFa000"), (RgbColor{255, 160, 0}));
    EXPECT_FALSE(rgb_color_from_hex("#FFa00"));
    // Seven characters long like a valid colour, so it is the missing "#" that rejects it.
    EXPECT_FALSE(rgb_color_from_hex("FFa0000"));
    EXPECT_FALSE(rgb_color_from_hex("#FFa00g"));
    EXPECT_EQ(rgb_hex_color(*rgb_color_from_hex("#0a1bff")), "#0a1bff");
    // An escape that lacks two hex digits stays as written, so decoding never drops characters.
    EXPECT_EQ(percent_decode("a%2Gb%41%"), "a%2GbA%");
    EXPECT_EQ(percent_decode("Times%20New%20Roman%4"), "Times New Roman%4");
}

}  // namespace
}  // namespace velmor::psd
