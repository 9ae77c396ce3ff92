/*
 * Feeds definition texts of filter parameters to the parser and checks the fields, default values
 * and error messages that come out. Two helpers carry nearly every case: one returns the filled
 * filter together with its errors, the other expects exactly one parameter and no error. Tables
 * pin the reading of each type, of arguments, suffixes and faulty text. The last tests go on from
 * parsed parameters to the list of values a run starts from, to resetting buttons in it, and to
 * reading numbers under a locale with a decimal comma.
 */
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_parameters.h"

#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::gmic {
namespace {

using Strings = std::vector<std::string>;

// Both parts can be filled at once: a text with a fault still yields the parameters read before
// it.
struct Parsed {
    Filter filter;
    Strings errors;
};

Parsed parse(std::string_view text) {
    Parsed out;
    // Error messages begin with the filter's name, hence the "F: " in the fault table.
    out.filter.name = "F";
    parse_parameters(text, out.filter, out.errors);
    return out;
}

// The checks here are non-fatal, since gtest's ASSERT macros need a function returning void. After
// a failed count an empty Parameter is returned, so that the vector is not indexed when it has no
// element.
Parameter single(std::string_view text) {
    Parsed parsed = parse(text);
    EXPECT_TRUE(parsed.errors.empty()) << text << ": " << (parsed.errors.empty() ? "" : parsed.errors[0]);
    EXPECT_EQ(parsed.filter.parameters.size(), 1u) << text;
    return parsed.filter.parameters.empty() ? Parameter{} : parsed.filter.parameters[0];
}

TEST(GmicParameters, DefaultsByTypeTable) {
    struct Case {
        const char* text;
        ParameterType type;
        // Numbers keep their spelling, so "+5" and "1.50" stay as written. Texts come out quoted,
        // with inner quotes, braces and dollar signs escaped: $x becomes \$x.
        const char* default_value;
    };
    // A leading number in a choice is the index of the default, cut to a whole number (1.7 gives
    // 1) and replaced by 0 when out of range; a lone number is an entry instead. In colors,
    // missing green or blue repeats red, so 10,20 gives 10,20,10. An unreadable part is left out
    // and the rest move up: 1,x,3 becomes 1,3 and then 1,3,1. For #abc only the first two digits
    // count, 0xab = 171. An unreadable point coordinate becomes 50.
    const Case cases[] = {
        {"B = bool(1)", ParameterType::Bool, "1"},
        {"B = bool(true)", ParameterType::Bool, "1"},
        {"B = bool(yes)", ParameterType::Bool, "0"},
        {"B = bool()", ParameterType::Bool, "0"},
        {"B = button()", ParameterType::Button, "0"},
        {"C = choice(\"a\",\"b\",\"c\")", ParameterType::Choice, "0"},
        {"C = choice(2,\"a\",\"b\",\"c\")", ParameterType::Choice, "2"},
        {"C = choice(1.7,\"a\",\"b\")", ParameterType::Choice, "1"},
        {"C = choice(5,\"a\",\"b\")", ParameterType::Choice, "0"},
        {"C = choice(-1,\"a\",\"b\")", ParameterType::Choice, "0"},
        {"C = choice(3)", ParameterType::Choice, "0"},
        {"K = color(#ff8000)", ParameterType::Color, "255,128,0"},
        {"K = color(#FF800040)", ParameterType::Color, "255,128,0,64"},
        {"K = color(#abc)", ParameterType::Color, "171,171,171"},
        {"K = color(10,20)", ParameterType::Color, "10,20,10"},
        {"K = color(7)", ParameterType::Color, "7,7,7"},
        {"K = color()", ParameterType::Color, "0,0,0"},
        {"K = color(1,2,3,4,5)", ParameterType::Color, "1,2,3,4"},
        {"K = color(1,x,3)", ParameterType::Color, "1,3,1"},
        {"P = point(20,30)", ParameterType::Point, "20,30"},
        {"P = point(a,30,0)", ParameterType::Point, "50,30"},
        {"I = int(+5,0,10)", ParameterType::Int, "+5"},
        {"I = int()", ParameterType::Int, "0"},
        {"R = float(1.50,0,2)", ParameterType::Float, "1.50"},
        {"R = float(x)", ParameterType::Float, "0"},
        {"T = text(\"hello\")", ParameterType::Text, "\"hello\""},
        {"T = text(1,\"a\",\"b\")", ParameterType::Text, "\"a,b\""},
        {"T = text(1)", ParameterType::Text, "\"1\""},
        {"T = text{\"say \\\"hi\\\"\"}", ParameterType::Text, "\"say \\\"hi\\\"\""},
        {"T = text(\"cost {1+1} $x\")", ParameterType::Text, "\"cost \\{1+1\\} \\$x\""},
        {"V = value(0:0:1)", ParameterType::Value, "0:0:1"},
        {"V = value( 50,50 )", ParameterType::Value, "50,50"},
        {"F = filein(\"a.png\")", ParameterType::File, "\"a.png\""},
        {"D = folder()", ParameterType::Folder, "\"\""},
    };
    for (const Case& c : cases) {
        const Parameter p = single(c.text);
        EXPECT_EQ(p.type, c.type) << c.text;
        EXPECT_EQ(p.default_value, c.default_value) << c.text;
    }
}

TEST(GmicParameters, FieldsByType) {
    Parameter p = single("Size (px) = int(5, 1, 64)");
    EXPECT_EQ(p.name, "Size (px)");
    EXPECT_EQ(p.minimum, 1.0);
    EXPECT_EQ(p.maximum, 64.0);
    // Without arguments an int ranges from 0 to 100, while a float given only its default ends at
    // 1.
    p = single("I = int()");
    EXPECT_EQ(p.minimum, 0.0);
    EXPECT_EQ(p.maximum, 100.0);
    p = single("R = float(0.5)");
    EXPECT_EQ(p.maximum, 1.0);
    p = single("K = color(1,2,3,4)");
    // The fourth component is what turns alpha on.
    EXPECT_TRUE(p.has_alpha);
    p = single("C = choice(3)");
    EXPECT_EQ(p.choices, Strings{"3"});
    p = single("Size = _choice(\"Shrink\", \"Expand\", \"Repeat [Memory Consuming!]\")");
    // Blanks between a comma and an opening quote stay in the entry, so the second and third begin
    // with a space. The underscore before the type is what switches the preview update off.
    EXPECT_EQ(p.choices, (Strings{"Shrink", " Expand", " Repeat [Memory Consuming!]"}));
    EXPECT_FALSE(p.updates_preview);
    // The leading 1 asks for several lines and is not part of the text; the remaining arguments
    // are joined again with a comma.
    p = single("T = text(1,\"a\",\"b\")");
    EXPECT_TRUE(p.multiline);
    EXPECT_EQ(p.text, "a,b");
    p = single("T = text(\"x,y\")");
    EXPECT_EQ(p.arguments, Strings{"x,y"});
    EXPECT_FALSE(p.multiline);
    p = single("L = link(\"Site\",\"https://a.b\")");
    EXPECT_EQ(p.text, "Site");
    EXPECT_EQ(p.url, "https://a.b");
    // A number in the label's place is no label, so the address serves as the text, as it does
    // when it stands alone.
    p = single("L = link(0,\"https://a.b\")");
    EXPECT_EQ(p.text, "https://a.b");
    p = single("L = link(\"https://a.b\")");
    EXPECT_EQ(p.text, "https://a.b");
    // Braces as the outer brackets let the note contain parentheses, which would end it early
    // otherwise.
    p = single("N = note{\"A (small) note\"}");
    EXPECT_EQ(p.text, "A (small) note");
    EXPECT_FALSE(p.carries_value());
    // A value is taken raw: blanks at both ends go, but the comma and the blank inside stay, and
    // nothing is split.
    p = single("V = value( raw, text )");
    EXPECT_EQ(p.text, "raw, text");
    p = single("S = separator()_0");
    EXPECT_EQ(p.visibility, 0);
    // The marks before the type and the suffix behind the bracket are read together: the tilde and
    // the plus are accepted, and visibility comes from the digit.
    p = single("S = ~_int(3)_1+");
    EXPECT_EQ(p.visibility, 1);
    EXPECT_FALSE(p.updates_preview);
}

TEST(GmicParameters, ArgumentSplitting) {
    struct Case {
        const char* text;
        Strings arguments;
    };
    // Blanks alone give no argument, but a trailing comma gives an empty last one. Quotes protect
    // commas, and \" becomes a quote while other backslashes stay. Text after a closing quote is
    // dropped up to the next comma, so pre"in"post becomes prein.
    const Case cases[] = {
        {"A = choice()", {}},
        {"A = choice(  )", {}},
        {"A = choice(a,)", {"a", ""}},
        {"A = choice( a , b )", {"a", "b"}},
        {"A = choice(\"a,b\",c)", {"a,b", "c"}},
        {"A = choice(\"q\\\"x\")", {"q\"x"}},
        {"A = choice(pre\"in\"post)", {"prein"}},
        {"A = choice(\"a\\b\")", {"a\\b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(single(c.text).arguments, c.arguments) << c.text;
    }
}

TEST(GmicParameters, SeparatorsBracketsAndSuffixes) {
    // Commas, blanks, tabs and newlines between definitions are skipped, in any number, so the
    // doubled comma is no fault.
    Parsed parsed = parse("A = int(1), \n B = int(2),,\tC = note(x)");
    ASSERT_EQ(parsed.filter.parameters.size(), 3u);
    EXPECT_TRUE(parsed.errors.empty());
    // In parentheses a note ends at its first ")": the rest starts the next definition.
    parsed = parse("N = note(a (b) c) X = int(1)");
    ASSERT_EQ(parsed.filter.parameters.size(), 2u);
    EXPECT_EQ(parsed.filter.parameters[0].text, "a (b");
    EXPECT_EQ(parsed.filter.parameters[1].name, "c) X");
    // "_3" is no suffix: the underscore starts the next label.
    parsed = parse("A = int(1)_3 = int(2)");
    ASSERT_EQ(parsed.filter.parameters.size(), 2u);
    // 2 is the visibility of a parameter without a suffix.
    EXPECT_EQ(parsed.filter.parameters[0].visibility, 2);
    EXPECT_EQ(parsed.filter.parameters[1].name, "_3");
    // A suffix must touch the closing bracket. After a blank even _0, which is valid in
    // separator()_0, starts the next label.
    parsed = parse("A = int(1) _0 = int(2)");
    ASSERT_EQ(parsed.filter.parameters.size(), 2u);
    EXPECT_EQ(parsed.filter.parameters[0].visibility, 2);
    EXPECT_EQ(parsed.filter.parameters[1].name, "_0");
}

TEST(GmicParameters, FaultsTable) {
    struct Case {
        const char* text;
        std::size_t parameters;
        const char* message;
    };
    // Parsing stops at the first fault, so each text gives one error. The quoted part starts at
    // the faulty definition and is cut after 60 bytes, as the last row shows. Type words are
    // case-sensitive. A known word followed by something other than a bracket counts as
    // unterminated, as does a brace closed by a parenthesis.
    const Case cases[] = {
        {"A = int(1) B", 1, "F: no '=' after a parameter name near \"B\""},
        {"A = int(1) B =  \t", 1, "F: no type after '=' near \"B =  \t\""},
        {"A = widget(1)", 0, "F: unknown parameter type near \"A = widget(1)\""},
        {"A = int", 0, "F: unknown parameter type near \"A = int\""},
        {"A = int  ", 0, "F: unknown parameter type near \"A = int  \""},
        {"A = (1)", 0, "F: unknown parameter type near \"A = (1)\""},
        {"A = Int(1)", 0, "F: unknown parameter type near \"A = Int(1)\""},
        {"A = int 1", 0, "F: unterminated parameter arguments near \"A = int 1\""},
        {"A = int(1", 0, "F: unterminated parameter arguments near \"A = int(1\""},
        {"A = text{1)", 0, "F: unterminated parameter arguments near \"A = text{1)\""},
        {"Long label that goes on = widget(1) and on and on for more than sixty bytes", 0,
         "F: unknown parameter type near \"Long label that goes on = widget(1) and on and on for more t\""},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.text);
        EXPECT_EQ(parsed.filter.parameters.size(), c.parameters) << c.text;
        // Fatal, because the next line reads the first error.
        ASSERT_EQ(parsed.errors.size(), 1u) << c.text;
        EXPECT_EQ(parsed.errors[0], c.message) << c.text;
    }
}

TEST(GmicParameters, TypeWords) {
    const char* words[] = {"bool",  "button", "choice", "color", "point", "file",    "filein",    "fileout", "file_in",
                           "file_out", "float", "folder", "int", "link",  "note",    "text",      "separator", "value"};
    for (const char* word : words) {
        EXPECT_TRUE(parameter_type(word).has_value()) << word;
    }
    EXPECT_EQ(parameter_type("file_out"), ParameterType::File);
    EXPECT_FALSE(parameter_type("Bool").has_value());
    EXPECT_FALSE(parameter_type("").has_value());
    Parameter beyond;
    // A number set by a cast and not by a type word must still count as carrying a value.
    beyond.type = static_cast<ParameterType>(20);
    EXPECT_TRUE(beyond.carries_value());
}

TEST(GmicParameters, DefaultValuesAndButtonRelease) {
    Filter filter = parse("N = note(x) I = int(4) S = separator() B = button() T = bool(1) U = button()").filter;
    // The note and the separator take no place in the list, so the four values belong to I, B, T
    // and U in that order.
    EXPECT_EQ(default_values(filter), (Strings{"4", "0", "1", "0"}));
    Strings values{"9", "1", "1", "1"};
    release_button_values(filter, values);
    // Only the buttons, at places 1 and 3, fall back to 0; the bool between them keeps its 1 and
    // the int its 9.
    EXPECT_EQ(values, (Strings{"9", "0", "1", "0"}));
    Strings shorter{"9", "1"};
    release_button_values(filter, shorter);
    // A list shorter than the parameters is neither extended nor read past its end: the second
    // button simply has no place in it.
    EXPECT_EQ(shorter, (Strings{"9", "0"}));
    Filter one = parse("N = note(x) I = int(3) S = separator()").filter;
    EXPECT_EQ(default_values(one), Strings{"3"});
}

TEST(GmicParameters, NumbersIgnoreACommaDecimalLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_NUMERIC);
    // Reading that followed the locale would stop at the dot and turn -1.5 into -1 and 2.75 into
    // 2.
    const Parameter p = single("R = float(0.25,-1.5,2.75)");
    EXPECT_EQ(p.default_value, "0.25");
    EXPECT_EQ(p.minimum, -1.5);
    EXPECT_EQ(p.maximum, 2.75);
    EXPECT_EQ(single("P = point(1.5,2.5)").default_value, "1.5,2.5");
    // "1,5" is two arguments, never a number.
    EXPECT_EQ(single("K = color(1,5)").default_value, "1,5,1");
}

}  // namespace
}  // namespace velmor::gmic
