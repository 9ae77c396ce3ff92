/*
 * Exercises the engine data tree of text layers: parsing token text into EngineNode trees, reading
 * typed values from tokens, finding nodes by path, editing, and building new trees. Each node
 * keeps the whitespace read in front of it and containers also keep what stood before their close,
 * so a tree that was not edited must serialize to exactly the bytes it came from. Most tests
 * therefore compare whole strings instead of single fields. The same input can be read in a full
 * form, which is one value, or a bare form, where the outermost dictionary has no brackets, and
 * the form used for parsing must be used again for writing. The last two tests cover the
 * neighbouring UTF-16 conversion and the copying of paragraph run settings.
 */
#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_runs.h"
#include "formats/psd/unicode_text.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/comma_decimal_locale.h"

using namespace std::string_literals;

namespace velmor::psd {
namespace {

// Counting the root list as depth 0, the innermost of n lists sits at depth n - 1, so
// nested_lists(513) reaches depth 512.
std::string nested_lists(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// Fills in the token text directly and leaves the kind at its default. This bypasses the parser,
// so the typed readings can be tried on tokens the parser refuses or would never cut that way,
// such as "(x" or an empty one.
EngineNode scalar(std::string text) {
    EngineNode node;
    node.text = std::move(text);
    return node;
}

// An untouched tree must reproduce its input exactly, odd spacing and number spellings included:
// "12.0", ".5" and "/B(x)" may not be normalized.
TEST(PsdEngineDataTree, UnchangedTreesSerializeToTheirInput) {
    struct Case {
        std::string text;
        bool bare;
    };
    // The s suffix matters wherever a text holds NUL bytes, since a plain literal would end at the
    // first one. Trailing NULs count as padding and must come back too. Empty input is valid only
    // in the bare form, where it is a dictionary without entries.
    const Case cases[] = {
        {"", true},
        {"\n\n/A 1 /B << /C [ 1 2 ] >>\n\0\0"s, true},
        {" /0 << /0 (\xFE\xFF\x00H\x00\\(\x00i) /1 [ 12.0 .5 -.5 true ] /2 /nil >> /1 []"s, true},
        {"/A\t1\r\n/B(x)/C[1 2]/D<</E/F>>"s, true},
        {"/Key /Name/Other 1"s, true},  // two names without a space between them
        {"/A (line\nbreak \\) and \\\\ inside)  "s, true},
        {"/A \0x /B 1"s, true},  // a NUL followed by other bytes is a token
        {"/A 1 \n\0\0\0"s, true},
        {"\n\n<<\n\t/EngineDict\n\t<<\n\t\t/Text (\xFE\xFF\x00" "a)\n\t>>\n>>"s, false},
        {"<< /A 1 >>  \n\0\0"s, false},
        {"[ ]"s, false},
        {"  12.0 \0"s, false},
        {"(only a string)"s, false},
        {nested_lists(513), false},
    };
    for (const Case& c : cases) {
        const std::optional<EngineNode> tree = parse_engine_data(c.text, c.bare);
        ASSERT_TRUE(tree.has_value()) << c.text;
        EXPECT_EQ(serialize_engine_data(*tree, c.bare), c.text);
        // The byte overloads have to agree with the text ones in both directions, so the tree is
        // written as bytes, compared, and parsed again from those bytes.
        const std::vector<std::uint8_t> bytes = serialize_engine_data_bytes(*tree, c.bare);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.text);
        const std::optional<EngineNode> from_bytes = parse_engine_data(std::span<const std::uint8_t>(bytes), c.bare);
        ASSERT_TRUE(from_bytes.has_value());
        EXPECT_EQ(serialize_engine_data(*from_bytes, c.bare), c.text);
    }
}

// Pins down which field owns which whitespace. What precedes a key belongs to the entry, what
// precedes a value belongs to the value, and what precedes a closing bracket belongs to the
// container. Code that edits trees depends on this split.
TEST(PsdEngineDataTree, SeparatorsLandWhereTheyWereRead) {
    const std::optional<EngineNode> root = parse_engine_data("\n\n/A 1 /B << /C [ 1 2 ] >>\n\0\0"s, true);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind, EngineNodeKind::dict);
    ASSERT_EQ(root->entries.size(), 2u);
    EXPECT_EQ(root->entries[0].before, "\n\n");
    EXPECT_EQ(root->entries[0].key, "A");
    EXPECT_EQ(root->entries[0].value.before, " ");
    EXPECT_EQ(root->entries[0].value.text, "1");
    // The bare root has no closing bracket, so the end of the input takes its place and the final
    // newline and NULs land in before_close.
    EXPECT_EQ(root->before_close, "\n\0\0"s);
    const EngineNode* list = root->at_path({"B", "C"});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, EngineNodeKind::list);
    EXPECT_EQ(list->items.size(), 2u);
    EXPECT_EQ(list->before_close, " ");
    EXPECT_EQ(root->find("B")->before_close, " ");
}

// Damage must give no tree at all, not a partial one, because a partial tree would lose data when
// written back.
TEST(PsdEngineDataTree, MalformedInputGivesNoTree) {
    struct Case {
        std::string text;
        bool bare;
    };
    // The flag decides some of these: an empty text fails here as a full value but is accepted as
    // a bare one, and a stray ">>" cannot close the bare root, which has no opening bracket to
    // match.
    const Case cases[] = {
        {"<< /A >>", false},       // a key without a value
        {"/A", true},              // the same at the end of the input
        {"[ /A ]", false},         // a name in a list
        {"(abc", false},           // unterminated string
        {"/A (abc\\", true},       // the input ends after a backslash
        {"<< /A 1", false},        // dictionary left open
        {"/A << /B 1", true},
        {"[ 1 2", false},          // list left open
        {"1 2", false},            // a second value after the root
        {"<< >> x", false},
        {">>", true},              // a close at the outermost level
        {"/A 1 >>", true},
        {"", false},               // the full form needs a value
        {"  \n", false},
        {"]", false},
        {">>", false},
        {"<< /A ] >>", false},
        {"[ >> ]", false},
        {"/ 1", true},             // a one-byte key
        {"A 1", true},             // a key that is not a name
        {"(x) 1", true},
        {"/A 1 /B", true},
        {"/A 1 \0 \0"s, true},   // a NUL before other bytes is a token, here a one-byte key
        {"/A <<", true},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse_engine_data(c.text, c.bare).has_value()) << c.text << (c.bare ? " (bare)" : " (full)");
    }
}

// The deepest node allowed has depth 512, with the root at depth 0. Both sides of the limit are
// checked for lists, for the bare form and for dictionaries.
TEST(PsdEngineDataTree, NestingStopsAtDepth512) {
    EXPECT_TRUE(parse_engine_data(nested_lists(513), false));
    EXPECT_FALSE(parse_engine_data(nested_lists(514), false));
    // In the bare form the root's values already have depth 1.
    EXPECT_TRUE(parse_engine_data("/A " + nested_lists(512), true));
    // The bare root dictionary takes depth 0 and the first list depth 1, so 512 lists end at depth
    // 512 and one more is refused, one list fewer than in the full form.
    EXPECT_FALSE(parse_engine_data("/A " + nested_lists(513), true));
    // Dictionaries are nested as values of a key. Unlike the empty innermost list above, the
    // innermost dictionary holds a scalar, and that scalar adds one more level.
    std::string dicts;
    for (int i = 0; i < 513; ++i) {
        dicts += "<< /k ";
    }
    dicts += "1";
    for (int i = 0; i < 513; ++i) {
        dicts += " >>";
    }
    // 513 dictionaries put the value 1 at depth 513.
    EXPECT_FALSE(parse_engine_data(dicts, false));
    // Drops the first "<< /k " (6 characters) and the last " >>" (3 characters). The 512
    // dictionaries left put the value at depth 512, just inside the limit.
    EXPECT_TRUE(parse_engine_data(dicts.substr(6, dicts.size() - 9), false));
}

// Runs on the small stack of the thread below and covers each operation that has to walk the whole
// tree: parsing, copying, serializing and destroying. The outcome goes back through the pointer,
// so the assertions stay in the main thread.
void* deep_tree_work(void* result) {
    const std::string text = nested_lists(513);
    std::optional<EngineNode> tree = parse_engine_data(text, false);
    bool ok = tree.has_value();
    if (ok) {
        const EngineNode copy = *tree;
        ok = serialize_engine_data(copy, false) == text;
        // Destroys the original here, and the copy goes at the end of this block, so both
        // destructions happen on the limited stack as well.
        tree.reset();
    }
    *static_cast<bool*>(result) = ok;
    return nullptr;
}

// The depth limit is only useful if a tree at the limit can be handled by a thread with little
// stack. Raising the limit or enlarging the frames of the tree's functions can make this test
// crash instead of failing normally.
TEST(PsdEngineDataTree, DeepestTreeFitsInOneMebibyteOfStack) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t kStack = 8u << 20;  // the sanitizer's frames are several times larger
#else
    constexpr std::size_t kStack = 1u << 20;
#endif
    // The size is set explicitly because the default thread stack is often much larger than one
    // mebibyte and would hide excessive use.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kStack), 0);
    bool ok = false;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, deep_tree_work, &ok), 0);
    // The thread writes to ok in this frame, so it has to be joined before the value is read and
    // before the frame ends.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(ok);
}

// A backslash keeps the next byte from closing the string. The token text retains brackets and
// escapes as they were read, while string_utf8 removes both: "(a\)b)" reads as "a)b".
TEST(PsdEngineDataTree, StringTokensRunToTheFirstUnescapedClose) {
    const std::optional<EngineNode> root = parse_engine_data("/S (a\\)b) /T ()"s, true);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->entries.size(), 2u);
    EXPECT_EQ(root->find("S")->text, "(a\\)b)");
    EXPECT_EQ(root->find("S")->string_utf8(), "a)b");
    EXPECT_EQ(root->find("T")->string_utf8(), "");
}

TEST(PsdEngineDataTree, TypedReadings) {
    // NaN marks rows that expect no value. It never compares equal, not even to itself, so the
    // loop has to test it with isnan before comparing.
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    struct NumberCase {
        const char* text;
        double expected;  // NaN: no value
    };
    // The whole token must be a number, so "1.5x" and "+-1" give nothing. Overflow such as 1e400
    // gives no value, but underflow such as 1e-400 gives zero. Hexadecimal is accepted, whereas
    // the words nan and inf are not.
    const NumberCase numbers[] = {
        {"12", 12.0},        {"12.0", 12.0},      {".5", 0.5},       {"-.5", -0.5},     {"+1", 1.0},
        {"1e3", 1000.0},     {"1e400", kNone},    {"-1e400", kNone}, {"1e-400", 0.0},   {"0x10", 16.0},
        {"true", kNone},     {"false", kNone},    {"nan", kNone},    {"inf", kNone},    {"1.5x", kNone},
        {"(1)", kNone},      {"/1", kNone},       {"", kNone},       {"-", kNone},      {"+-1", kNone},
        {"1e", kNone},       {".", kNone},        {"1.", 1.0},
    };
    for (const NumberCase& c : numbers) {
        const std::optional<double> value = scalar(c.text).number();
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(value.has_value()) << c.text;
        } else {
            ASSERT_TRUE(value.has_value()) << c.text;
            EXPECT_EQ(*value, c.expected) << c.text;
        }
    }
    // Minus zero equals zero in a comparison, so only the sign bit shows that an underflowing
    // negative number kept its sign.
    EXPECT_TRUE(std::signbit(*scalar("-1e-400").number()));

    struct IntegerCase {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // Stricter than number(): an optional minus followed by digits, without a plus sign, point or
    // exponent. Both ends of the 64-bit range are accepted, and one past the maximum gives nothing
    // instead of wrapping.
    const IntegerCase integers[] = {
        {"-7", -7},
        {"007", 7},
        {"12.0", std::nullopt},
        {"+7", std::nullopt},
        {"1e3", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(scalar(c.text).integer(), c.expected) << c.text;
    }

    EXPECT_EQ(scalar("true").boolean(), true);
    EXPECT_EQ(scalar("false").boolean(), false);
    EXPECT_EQ(scalar("True").boolean(), std::nullopt);
    // The entire token has to match, so a longer name that merely begins with nil is an ordinary
    // name.
    EXPECT_TRUE(scalar("/nil").is_nil());
    EXPECT_FALSE(scalar("/nil2").is_nil());
    EXPECT_EQ(scalar("/CoolTypeFont").name(), "CoolTypeFont");
    EXPECT_EQ(scalar("/").name(), std::nullopt);
    EXPECT_EQ(scalar("Name").name(), std::nullopt);

    struct StringCase {
        std::string text;
        std::optional<std::string> expected;
    };
    // A leading FE FF makes the content big-endian UTF-16; otherwise the bytes pass through
    // unchanged. Escapes are removed before the bytes are paired: 5C 00 28 becomes 00 28, which is
    // "(". The pair D83D DE00 gives one character, and a lone surrogate gives U+FFFD. A single "("
    // fails because it cannot be both opening and closing bracket.
    const StringCase strings[] = {
        {"(a\\)b)", "a)b"},
        {"()", ""},
        {"(\xFE\xFF)", ""},
        {"(\\n)", "n"},
        {"(a\\)", "a\\"},  // a final backslash is kept
        {"(raw \x80 bytes)", "raw \x80 bytes"},
        {"(\xFE\xFF\x00\x41\xD8\x3D\xDE\x00)"s, "A\xF0\x9F\x98\x80"},
        {"(\xFE\xFF\x00\x41\x00)"s, "A"},  // an odd last byte is ignored
        {"(\xFE\xFF\\\x00\x28)"s, "("},
        {"(\xFE\xFF\xDC\x00)"s, "\xEF\xBF\xBD"},
        {"(x", std::nullopt},
        {"x)", std::nullopt},
        {"(", std::nullopt},
    };
    for (const StringCase& c : strings) {
        EXPECT_EQ(scalar(c.text).string_utf8(), c.expected) << c.text;
    }

    // Containers have no scalar readings.
    const EngineNode list = engine_list();
    EXPECT_FALSE(list.number());
    EXPECT_FALSE(list.integer());
    EXPECT_FALSE(list.string_utf8());
}

// Each path component is a key when the current node is a dictionary and an index when it is a
// list, so "0" means different things under /D and under /L.
TEST(PsdEngineDataTree, PathsSelectKeysAndDecimalIndexes) {
    const std::optional<EngineNode> root = parse_engine_data("/L [ 7 ] /D << /0 << /x 1 >> /0 2 >> /S 3"s, true);
    ASSERT_TRUE(root);
    struct Case {
        std::initializer_list<std::string_view> path;
        const char* expected;  // null: no node
    };
    // An index may contain digits only, which rules out signs, blanks and the empty string.
    // Leading zeros are harmless, and a number too large to represent finds nothing instead of
    // wrapping to a valid index.
    const Case cases[] = {
        {{"L", "0"}, "7"},
        {{"L", "00"}, "7"},
        {{"L", "1"}, nullptr},
        {{"L", "+0"}, nullptr},
        {{"L", "-0"}, nullptr},
        {{"L", ""}, nullptr},
        {{"L", " 0"}, nullptr},
        {{"L", "99999999999999999999999"}, nullptr},
        {{"D", "0", "x"}, "1"},  // the first of two equal keys
        {{"S", "0"}, nullptr},   // a scalar with components left
        {{"missing"}, nullptr},
    };
    for (const Case& c : cases) {
        const EngineNode* node = root->at_path(c.path);
        if (c.expected == nullptr) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_NE(node, nullptr) << c.expected;
            EXPECT_EQ(node->text, c.expected);
        }
    }
    // With no components left the search ends where it began, so the result is the root object
    // itself, compared here by address.
    EXPECT_EQ(root->at_path({}), &*root);
}

TEST(PsdEngineDataTree, NumberText) {
    struct Case {
        double value;
        const char* text;
    };
    // At most five decimals are written, trailing zeros are cut down to one decimal at least, and
    // the zero before the point is dropped unless the whole value is zero. So 0.000005 rounds up
    // to ".00001", while -0.000004 rounds to zero and also loses its minus. NaN and infinity are
    // written as "0.0".
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {0.000004, "0.0"},
        {-0.000004, "0.0"},
        {0.000005, ".00001"},
        {0.5, ".5"},
        {-0.5, "-.5"},
        {1.0, "1.0"},
        {2.00000, "2.0"},
        {12.25, "12.25"},
        {-2.000004, "-2.0"},
        {1.0 / 3.0, ".33333"},
        {100.0, "100.0"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"},
        {std::numeric_limits<double>::infinity(), "0.0"},
        {1e20, "100000000000000000000.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine_number_text(c.value), c.text) << c.value;
    }
    // The largest doubles keep every digit.
    const std::string largest = engine_number_text(std::numeric_limits<double>::max());
    // The largest double has 309 digits before the point, and ".0" makes 311 characters, so a
    // small fixed buffer would not be enough.
    EXPECT_EQ(largest.size(), 311u);
    EXPECT_TRUE(largest.starts_with("17976931348623157"));
    EXPECT_TRUE(largest.ends_with(".0"));
}

// The C library's number functions follow the decimal sign of LC_NUMERIC. A comma written into
// engine data would not read back as a number, so neither direction may depend on the locale.
TEST(PsdEngineDataTree, NumbersIgnoreACommaDecimalLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(guard, LC_NUMERIC);
    EXPECT_EQ(engine_number_text(0.5), ".5");
    EXPECT_EQ(engine_number_text(-1234.5), "-1234.5");
    EXPECT_EQ(scalar("1.5").number(), 1.5);
    EXPECT_EQ(scalar("1,5").number(), std::nullopt);
    const std::optional<EngineNode> root = parse_engine_data("/A 2.25", true);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->find("A")->number(), 2.25);
    EXPECT_EQ(serialize_engine_data(engine_dict_of({{"A", engine_number(2.25)}}), true), " /A 2.25 ");
}

// Built nodes carry a single space as their separator, in front of themselves and before a closing
// bracket, which explains the leading space in the expected texts.
TEST(PsdEngineDataTree, BuildersWriteTheProgramsNumberForm) {
    EXPECT_EQ(serialize_engine_data(engine_dict_of({{"key", engine_number(12)}}), false), " << /key 12.0 >>");
    EXPECT_EQ(serialize_engine_data(engine_list(), false), " [ ]");
    EXPECT_EQ(serialize_engine_data(engine_dict(), false), " << >>");
    // Without brackets, only the space before the absent close remains of an empty root.
    EXPECT_EQ(serialize_engine_data(engine_dict(), true), " ");
    EXPECT_EQ(serialize_engine_data(engine_list_of({engine_integer(-3), engine_bool(true), engine_nil(),
                                                    engine_name("CoolTypeFont"), engine_number(0.25)}),
                                    false),
              " [ -3 true /nil /CoolTypeFont .25 ]");
    // The smallest value has no positive counterpart in the type, so code that negates before
    // printing the digits would overflow here.
    EXPECT_EQ(engine_integer(std::numeric_limits<long long>::min()).text, "-9223372036854775808");

    // A repeated key does not add a second entry. The later value replaces the earlier one in its
    // first position, leaving a = 2 ahead of b = 3.
    const EngineNode repeated = engine_dict_of({{"a", engine_integer(1)}, {"b", engine_integer(3)},
                                                {"a", engine_integer(2)}});
    ASSERT_EQ(repeated.entries.size(), 2u);
    EXPECT_EQ(repeated.entries[0].key, "a");
    EXPECT_EQ(repeated.entries[0].value.integer(), 2);

    // Escaping works on the UTF-16 bytes, not on characters: "(" becomes 00 28, and the byte 28
    // gets a backslash. U+2029 is 20 29 and U+5C28 is 5C 28, so they need escapes although neither
    // is a bracket or a backslash.
    EXPECT_EQ(engine_string("(").text, "(\xFE\xFF\x00\\()"s);
    EXPECT_EQ(engine_string("").text, "(\xFE\xFF)");
    // U+2029 and U+5C28 have bytes that need escaping.
    EXPECT_EQ(engine_string("\xE2\x80\xA9\xE5\xB0\xA8").text, "(\xFE\xFF\x20\\)\\\\\\()"s);
    for (const char* text : {"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80 (x) \\ )", "\r\n\t", "\xE2\x80\xA9"}) {
        const EngineNode node = engine_string(text);
        EXPECT_EQ(node.string_utf8(), text);
        // The token reads back whole, as one scalar.
        const std::optional<EngineNode> parsed = parse_engine_data(serialize_engine_data(node, false), false);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->string_utf8(), text);
    }
}

TEST(PsdEngineDataTree, BuiltTreesParseAgainToTheSameBytes) {
    // The keys are deliberately not in numeric order, and reparsing must keep them as written. The
    // number 1.33 reads back equal because it fits into the five decimals that are written.
    EngineNode root = engine_dict_of({
        {"0", engine_dict_of({{"0", engine_string("Text\r")}, {"1", engine_list_of({engine_number(0.8),
                                                                                    engine_number(1),
                                                                                    engine_number(1.33)})}})},
        {"1", engine_list_of({engine_dict(), engine_list(), engine_bool(true)})},
        {"3", engine_nil()},
        {"2", engine_bool(false)},
    });
    for (const bool bare : {true, false}) {
        const std::string text = serialize_engine_data(root, bare);
        const std::optional<EngineNode> parsed = parse_engine_data(text, bare);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(serialize_engine_data(*parsed, bare), text);
        EXPECT_EQ(parsed->at_path({"0", "1", "2"})->number(), 1.33);
        EXPECT_EQ(parsed->at_path({"0", "0"})->string_utf8(), "Text\r");
    }
    // These twelve bytes end with the first byte of the string's byte order mark.
    EXPECT_EQ(serialize_engine_data(root, true).substr(0, 12), " /0 << /0 (\xFE"s);
}

// Setting an existing key changes its value in place, and a new key goes to the end. Both must
// leave the separators of the other entries alone, so an edit touches no more bytes than it needs
// to.
TEST(PsdEngineDataTree, SetAndEraseKeepTheOrder) {
    std::optional<EngineNode> root = parse_engine_data("/A 1\n/B 2\n/C 3", true);
    ASSERT_TRUE(root);
    EngineNode& stored = root->set("B", engine_integer(20));
    EXPECT_EQ(stored.integer(), 20);
    root->set("D", engine_integer(4));
    EXPECT_EQ(serialize_engine_data(*root, true), "/A 1\n/B 20\n/C 3 /D 4");
    EXPECT_FALSE(root->erase("X"));
    EXPECT_EQ(serialize_engine_data(*root, true), "/A 1\n/B 20\n/C 3 /D 4");
    EXPECT_TRUE(root->erase("A"));
    // The entry goes together with the whitespace in front of it, which for A was empty. The
    // newline stays because it belongs to B.
    EXPECT_EQ(serialize_engine_data(*root, true), "\n/B 20\n/C 3 /D 4");
    EngineNode scalar_root = engine_integer(1);
    EXPECT_EQ(scalar_root.find("A"), nullptr);
}

// A copy owns its whole subtree. If nested lists were shared, the item pushed two levels down in
// the copy would also show up in the original.
TEST(PsdEngineDataTree, CopiesAreIndependent) {
    std::optional<EngineNode> root = parse_engine_data("/A << /B [ 1 ] >>", true);
    ASSERT_TRUE(root);
    EngineNode copy = *root;
    copy.at_path({"A", "B"})->items.push_back(engine_integer(2));
    EXPECT_EQ(serialize_engine_data(*root, true), "/A << /B [ 1 ] >>");
    EXPECT_EQ(serialize_engine_data(copy, true), "/A << /B [ 1 2 ] >>");
    const EngineNode moved = std::move(copy);
    EXPECT_EQ(serialize_engine_data(moved, true), "/A << /B [ 1 2 ] >>");
}

TEST(PsdUnicodeText, Utf16UnitsToUtf8) {
    struct Case {
        std::vector<std::uint16_t> units;
        std::string utf8;
    };
    // The third row sits on the borders between one, two and three UTF-8 bytes. An unpaired
    // surrogate becomes U+FFFD and uses up only itself: in D83D D83D DE00 the first unit is
    // replaced and the second still pairs with DE00.
    const Case cases[] = {
        {{}, ""},
        {{'A', 0x00, 'B'}, "A\0B"s},  // zero units are kept
        {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {{0xD83D}, "\xEF\xBF\xBD"},
        {{0xDE00}, "\xEF\xBF\xBD"},
        {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},
        {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16_units_to_utf8(c.units), c.utf8);
    }
    EXPECT_EQ(utf16_units_to_utf8(utf8_to_utf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")),
              "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// Copying takes over hyphenation, kashida and composer settings but leaves the target's range,
// justification, direction, layout option and indent as they were.
TEST(PsdTextRuns, CopyParagraphRunSettingsLeavesLayoutFields) {
    PsdTextParagraphRun source;
    source.start = 3;
    source.length = 4;
    source.justification = 2;
    source.direction = "rtl";
    source.layout_option = 0;
    source.auto_hyphenate = true;
    source.hyphenated_word_size = 9;
    source.pre_hyphen = 3;
    source.post_hyphen = 4;
    source.consecutive_hyphens = 1;
    source.hyphenation_zone = 12.0;
    source.hyphenate_capitalized = false;
    source.kashida = 4;
    source.every_line_composer = true;
    PsdTextParagraphRun target;
    target.start = 10;
    target.length = 2;
    target.first_line_indent = 5.0;
    copy_paragraph_run_settings(source, target);
    // Starting from the source and putting back the fields that must stay makes the final
    // comparison cover the whole run. A field copied by mistake, or forgotten, shows up as a
    // difference.
    PsdTextParagraphRun expected = source;
    expected.start = 10;
    expected.length = 2;
    expected.justification = 0;
    expected.direction.clear();
    expected.layout_option = 1;
    expected.first_line_indent = 5.0;
    EXPECT_EQ(target, expected);
}

}  // namespace
}  // namespace velmor::psd
