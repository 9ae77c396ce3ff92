// PDF syntax in and out: the tolerant lexer's strings, names, numbers,
// references, containers and streams, the nesting limit, and the serializer's
// exact text, which the lexer reads back to the same object.

#include "formats/pdf/pdf_lexer.h"
#include "formats/pdf/pdf_object.h"
#include "formats/pdf/pdf_serializer.h"

#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {
namespace {

// Passes a pointer and a length, so the text need not end in a zero byte and may hold one, as the
// "(\0)" case does. The cast makes bytes above 0x7F arrive as unsigned values.
Lexer lexer_over(std::string_view text) {
    return Lexer{reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0, 0};
}

// Reads just the first object and ignores whatever follows, so "/a#23(b)" gives the name alone.
// The lexer is gone when the object is used; tests that check the position or read a second token
// must keep their own Lexer.
Object parse(std::string_view text) {
    Lexer lexer = lexer_over(text);
    return lexer.next_object();
}

// Structural equality; reals compare by value, so that 3.0 written as "3"
// and read back as the integer 3 counts as the same number.
bool same(const Object& a, const Object& b) {
    // This has to come before the kind check, or 3.0 and 3 would differ. The price is that large
    // integers are compared as floating-point values, where neighbours can look equal.
    if (a.is_number() && b.is_number()) {
        return a.number() == b.number();
    }
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case Object::Kind::null:
        return true;
    case Object::Kind::boolean:
        return a.boolean() == b.boolean();
    case Object::Kind::name:
        return a.name() == b.name();
    case Object::Kind::string:
        return a.string() == b.string();
    case Object::Kind::reference:
        return a.reference() == b.reference();
    case Object::Kind::array: {
        // Both containers must be non-null here: an array object can be built around a null
        // pointer, and then array() returns nullptr.
        if (a.array()->size() != b.array()->size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.array()->size(); ++i) {
            if (!same((*a.array())[i], (*b.array())[i])) {
                return false;
            }
        }
        return true;
    }
    case Object::Kind::dictionary:
    // Streams are compared by dictionary alone; data offset and object number play no part.
    case Object::Kind::stream: {
        const Dictionary& x = *a.dictionary();
        const Dictionary& y = *b.dictionary();
        if (x.size() != y.size()) {
            return false;
        }
        // Walks both dictionaries in step, which relies on equal dictionaries iterating their keys
        // in the same order. The size check above is what makes testing only i against the end
        // enough.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !same(i->second, j->second)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// Gives serialize_object a fresh string each time; the locale test instead passes one string for a
// whole run of objects.
std::string serialized(const Object& object) {
    std::string out;
    serialize_object(object, out);
    return out;
}

TEST(PdfLexer, StringsAndNamesDecodeTheirEscapes) {
    struct Case {
        std::string_view text;
        Object::Kind kind;
        std::string_view bytes;
    };
    using K = Object::Kind;
    // Octal escapes take at most three digits and keep the low eight bits: \777 is 511, stored as
    // 0xFF, and \0053 is byte 5 followed by the character 3. In hex strings, spaces and non-hex
    // characters are skipped and an odd last digit is padded with 0, so <414> gives 0x41 0x40,
    // "A@". A backslash before a line end removes both, while a bare line end stays as it is. A #
    // without two hex digits after it stays literal in a name.
    const std::vector<Case> cases = {
        {"(a(b)c)", K::string, "a(b)c"},
        {"(a\\)b)", K::string, "a)b"},
        {"(x", K::string, "x"},
        {"(\\101\\12)", K::string, "A\n"},
        {"(\\q)", K::string, "q"},
        {"(\\777\\0053)", K::string, "\xFF\x05"
                                     "3"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", K::string, "\n\r\t\b\f()\\"},
        {"(a\r\nb)", K::string, "a\r\nb"},
        {"(a\\\r\nb\\\nc\\\rd)", K::string, "abcd"},
        {"(a\\", K::string, "a"},
        {std::string_view("(\0)", 3), K::string, std::string_view("\0", 1)},
        {"<41 4 2>", K::string, "AB"},
        {"<414>", K::string, "A@"},
        {"<4G1>", K::string, "A"},
        {"<>", K::string, ""},
        {"<6869", K::string, "hi"},
        {"/A#42", K::name, "AB"},
        {"/A#4", K::name, "A#4"},
        {"/A#zz", K::name, "A#zz"},
        {"/A#", K::name, "A#"},
        {"/a#2fb#2F", K::name, "a/b/"},
        {"/\x01x", K::name, "\x01x"},
        {"/", K::name, ""},
    };
    for (const Case& c : cases) {
        const Object object = parse(c.text);
        // Stops the test on a wrong kind, because the accessors below would otherwise return their
        // fallback and hide the real mismatch.
        ASSERT_EQ(object.kind(), c.kind) << c.text;
        EXPECT_EQ(c.kind == K::name ? object.name() : object.string(), c.bytes) << c.text;
    }
    // A slash ends the name before it without any space, and the second call continues from where
    // the first one stopped.
    const std::string two_names = "/A/B";
    Lexer lexer = lexer_over(two_names);
    EXPECT_EQ(lexer.next_object().name(), "A");
    EXPECT_EQ(lexer.next_object().name(), "B");
}

TEST(PdfLexer, NumbersReferencesAndObjectHeaders) {
    struct Case {
        std::string_view text;
        Object::Kind kind;
        double number;
        std::size_t pos_after;  // where the lexer stands after the first token
    };
    using K = Object::Kind;
    // A number may begin "N G R", so the lexer looks ahead and must come back when the pattern
    // fails: "12 0 Rx" leaves it at 2, right after the 12. Only plain digits with an optional
    // minus stay integers; "+5" becomes a real, and so does a value beyond 64 bits. "12abc" is
    // consumed whole, all five characters, and still yields 12, while a lone "." or "-" yields 0
    // and moves one character on, so the lexer makes progress.
    const std::vector<Case> cases = {
        {"12", K::integer, 12, 2},
        {"-7", K::integer, -7, 2},
        {"12 0 Rx", K::integer, 12, 2},
        {"12 0 R0", K::integer, 12, 2},
        {"12 0", K::integer, 12, 2},
        {"12 -1 R", K::integer, 12, 2},
        {"12/Name", K::integer, 12, 2},
        {"-3 0 R", K::integer, -3, 2},
        {"+5", K::real, 5, 2},
        {"1e5", K::real, 100000, 3},
        {"007.5", K::real, 7.5, 5},
        {".5", K::real, 0.5, 2},
        {"-.25", K::real, -0.25, 4},
        {"12abc", K::real, 12, 5},
        {".", K::real, 0, 1},
        {"-", K::real, 0, 1},
        {"12345678901234567890", K::real, 12345678901234567890.0, 20},
        {"1e400", K::real, HUGE_VAL, 5},
        {"1e-400", K::real, 0, 6},
    };
    for (const Case& c : cases) {
        Lexer lexer = lexer_over(c.text);
        const auto token = lexer.next();
        // The token is dereferenced below, so an empty result has to end the test here.
        ASSERT_TRUE(token) << c.text;
        EXPECT_TRUE(token->keyword.empty()) << c.text;
        EXPECT_EQ(token->value.kind(), c.kind) << c.text;
        EXPECT_EQ(token->value.number(), c.number) << c.text;
        EXPECT_EQ(lexer.pos, c.pos_after) << c.text;
    }

    // A delimiter such as ] is enough to end the R, and it is left unread: "12 0 R" is six
    // characters, hence position 6.
    Lexer reference = lexer_over("12 0 R]");
    EXPECT_EQ(reference.next_object().reference(), (Reference{12, 0}));
    EXPECT_EQ(reference.pos, 6U);
    // Object numbers keep 32 bits and generations 16: 4294967298 is 2^32 + 2 and gives 2, and
    // 65537 is 2^16 + 1 and gives 1.
    Lexer wide = lexer_over("4294967298 65537 R");
    EXPECT_EQ(wide.next_object().reference(), (Reference{2, 1}));

    // An object header is one token that fills both fields: the keyword "obj" and a reference with
    // the number and generation. The lexer then stands at 8, directly before the dictionary.
    Lexer header = lexer_over("12 0 obj<</A 1>>endobj");
    const auto token = header.next();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->keyword, "obj");
    EXPECT_EQ(token->value.reference(), (Reference{12, 0}));
    EXPECT_EQ(header.pos, 8U);
    // next_object skips the header and gives the value.
    Lexer body = lexer_over("12 0 obj<</A 1>>endobj");
    EXPECT_EQ(body.next_object().get("A").integer(), 1);

    // A negative number cannot open a reference, so the same text comes out as three separate
    // tokens, the last being the bare keyword R.
    Lexer negative = lexer_over("-3 0 R");
    std::vector<std::string> seen;
    while (const auto next = negative.next()) {
        seen.push_back(next->keyword.empty() ? std::to_string(next->value.integer()) : next->keyword);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"-3", "0", "R"}));
}

TEST(PdfLexer, ContainersStreamsAndJunk) {
    // The first of two equal keys wins. The name after /B is taken as its value and not as another
    // key.
    const Object duplicate = parse("<</A 1 /A 2 /B /A>>");
    EXPECT_EQ(duplicate.get("A").integer(), 1);
    EXPECT_EQ(duplicate.get("B").name(), "A");

    // A key with no value before >> still counts as an entry, holding null, so the size is 2.
    const Object key_at_end = parse("<</A 1 /Z>>");
    ASSERT_NE(key_at_end.dictionary(), nullptr);
    EXPECT_EQ(key_at_end.dictionary()->size(), 2U);
    EXPECT_TRUE(key_at_end.get("Z").is_null());

    // Where a key is expected, anything else is dropped, and reading resumes at the next name.
    const Object junk = parse("<</A 1 stray ) ] /B 2>>");
    EXPECT_EQ(junk.get("A").integer(), 1);
    EXPECT_EQ(junk.get("B").integer(), 2);

    // The end of the input closes every open container, and the unfinished string still counts as
    // the third item.
    const Object unterminated = parse("<</A [1 2 (x");
    ASSERT_NE(unterminated.get("A").array(), nullptr);
    EXPECT_EQ(unterminated.get("A").array()->size(), 3U);

    // The eight items are 1, 2, /N, (s), the dictionary, [4], null and true; "1 R" lacks a
    // generation, so it is no reference.
    const Object array = parse("[1 R ) 2 /N (s) <</K 3>> [4] null true]");
    ASSERT_NE(array.array(), nullptr);
    EXPECT_EQ(array.array()->size(), 8U);  // "R" and ")" dropped

    // Whitespace and comments may stand between >> and the stream keyword. The data offset counts
    // from the start of the lexer's text, not from the dictionary.
    const std::string with_comment = "<</Length 3>>\n% a comment\nstream\nabc\nendstream";
    const Object stream = parse(with_comment);
    ASSERT_NE(stream.stream(), nullptr);
    EXPECT_EQ(stream.stream()->data_offset, with_comment.find("abc"));
    EXPECT_EQ(stream.get("Length").integer(), 3);
    EXPECT_EQ(stream.stream()->object_number, 0U);

    // One line end after the keyword belongs to the syntax and not to the data. "<<>>stream" is 10
    // characters, so the data starts at 12 after CR LF and at 11 after a single CR or LF.
    for (const std::string_view line_end : {"\r\n", "\n", "\r"}) {
        const std::string text = "<<>>stream" + std::string(line_end) + "abc";
        EXPECT_EQ(parse(text).stream()->data_offset, 10 + line_end.size()) << line_end.size();
    }
    // "stream" needs all six bytes, else the dictionary ends at ">>".
    Lexer short_keyword = lexer_over("<<>>strea");
    EXPECT_EQ(short_keyword.next_object().kind(), Object::Kind::dictionary);
    EXPECT_EQ(short_keyword.pos, 4U);
}

TEST(PdfLexer, NestingStopsAt256Levels) {
    const std::string text(300, '[');
    Lexer lexer = lexer_over(text);
    Object object = lexer.next_object();
    // Each pass counts one array and steps to its first item. With 300 brackets, 256 arrays open
    // and the other 44 become empty items of the last, so the pass with levels at 255 sees 44
    // items.
    int levels = 0;
    for (const Object* level = &object; level->array() != nullptr; ++levels) {
        const Array& items = *level->array();
        if (levels == 255) {
            // The innermost open array collects the 44 brackets after it as empty arrays.
            EXPECT_EQ(items.size(), 44U);
        }
        // The null object has no array, so stepping to it ends the loop after the empty array has
        // been counted.
        level = items.empty() ? &null_object() : &items.front();
    }
    EXPECT_EQ(levels, 257);  // 256 open levels and an empty array inside the last
    // Every level entered must be left again, even when the input ends early, or later objects
    // from the same lexer would reach the limit too soon.
    EXPECT_EQ(lexer.depth, 0);

    std::string dictionaries;
    for (int i = 0; i < 300; ++i) {
        dictionaries += "<</K ";
    }
    // Dictionaries share the same limit: 256 are opened, and the next one comes back empty as the
    // value of K, which makes 257. Asking that one for K gives the null object and ends the walk.
    Lexer nested = lexer_over(dictionaries);
    const Object outer = nested.next_object();
    int depth = 0;
    for (const Object* level = &outer; level->dictionary() != nullptr; level = &level->get("K")) {
        ++depth;
    }
    EXPECT_EQ(depth, 257);
}

TEST(PdfLexer, ContentStreamTokens) {
    Lexer lexer = lexer_over("BT /F1 12 Tf [(A) -20 (B)] TJ ET { } % tail\n q");
    std::vector<std::string> words;
    while (const auto token = lexer.next()) {
        // A token without a keyword is shown as its kind's number, so this test depends on the
        // order of Object::Kind: 2 is an integer, 4 a name and 6 an array. Reordering the enum
        // changes the expected words below. The whole array before TJ arrives as a single token.
        words.push_back(token->keyword.empty() ? "<" + std::to_string(static_cast<int>(token->value.kind())) + ">"
                                               : token->keyword);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"BT", "<4>", "<2>", "Tf", "<6>", "TJ", "ET", "{", "}", "q"}));
}

TEST(PdfObject, AccessorsNeverFail) {
    Dictionary map;
    map.emplace("K", Object(7));
    RawStream raw;
    raw.dictionary = map;
    const Object stream(raw);
    EXPECT_EQ(stream.get("K").integer(), 7);
    EXPECT_NE(stream.dictionary(), nullptr);
    // Reals convert to integers by dropping the fraction, so -2.7 gives -2. Values too large are
    // clamped, and NaN yields the caller's fallback.
    EXPECT_EQ(Object(-2.7).integer(), -2);
    EXPECT_EQ(Object(1e300).integer(), INT64_MAX);
    EXPECT_EQ(Object(std::nan("")).integer(9), 9);
    EXPECT_EQ(Object(Object::Name{"N"}).number(4.5), 4.5);
    EXPECT_EQ(Object(Object::Name{"N"}).string("f"), "f");
    EXPECT_EQ(Object(Object::String{"S"}).name("f"), "f");
    EXPECT_EQ(Object(3).get("K").integer(-1), -1);
    // A failed lookup returns the one shared null object by reference, so the result does not
    // dangle although the Object it was asked of is a temporary.
    EXPECT_EQ(&Object().get("K"), &null_object());
    // The kind comes from the pointer's type, not from what it points to. Code must therefore test
    // array() for null even after checking the kind; the serializer writes such an object as null.
    const Object empty_container(std::shared_ptr<Array>{});
    EXPECT_EQ(empty_container.kind(), Object::Kind::array);
    EXPECT_EQ(empty_container.array(), nullptr);
    EXPECT_EQ(serialized(empty_container), "null");
    EXPECT_EQ(serialized(Object(std::shared_ptr<RawStream>{})), "null");
}

TEST(PdfObject, TransformStringsLeavesSharedCopiesAlone) {
    Object object = parse("<</A (a) /B [(b) /n 1 0 R] /C <</D (d)>>>>");
    const Object shared = object;
    // The change reaches strings inside nested arrays and dictionaries but leaves names alone.
    // Containers can be held through shared pointers, so they have to be copied before being
    // changed, or the copy taken above would change too.
    object.transform_strings([](std::string_view bytes) { return std::string(bytes) + "!"; });
    EXPECT_EQ(object.get("A").string(), "a!");
    EXPECT_EQ((*object.get("B").array())[0].string(), "b!");
    EXPECT_EQ((*object.get("B").array())[1].name(), "n");
    EXPECT_EQ(object.get("C").get("D").string(), "d!");
    EXPECT_EQ(shared.get("A").string(), "a");
    EXPECT_EQ(shared.get("C").get("D").string(), "d");
}

TEST(PdfSerializer, ExactTextAndRealNumbers) {
    struct Case {
        std::string_view source;  // parsed, then written
        std::string_view text;
    };
    // Dictionary keys come out sorted, whatever their order in the source. Strings are always
    // written in hex, so "(hi)" becomes <6869> and no escaping is needed. Name bytes such as
    // space, # and 0xFF go back to #XX form.
    const std::vector<Case> cases = {
        {"<</B 2 /A 1>>", "<<\n/A 1\n/B 2\n>>"},
        {"<<>>", "<<\n>>"},
        {"/A#20B", "/A#20B"},
        {"/a#23(b)", "/a#23"},
        {"/x#7F#FF#25", "/x#7F#FF#25"},
        {"(hi)", "<6869>"},
        {"()", "<>"},
        {"[1 2.5 null]", "[ 1 2.5 null ]"},
        {"[]", "[ ]"},
        {"[[] <<>>]", "[ [ ] <<\n>> ]"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"-42", "-42"},
        {"7 3 R", "7 3 R"},
        {"<</Length 3>>stream\nabc", "<<\n/Length 3\n>>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serialized(parse(c.source)), c.text) << c.source;
    }
    Dictionary map;
    map.emplace("Z", Object(Object::Name{"N"}));
    map.emplace("A", Object(Array{Object(1), Object(0.5)}));
    EXPECT_EQ(serialized_dictionary(map), "<<\n/A [ 1 0.5 ]\n/Z /N\n>>");

    struct Real {
        double value;
        std::string_view text;
    };
    // Reals are rounded to nine decimals and trailing zeros are dropped, so 2.9999999999 becomes
    // "3". PDF numbers have no exponent form, so 1e15 is written out in full, while 1e16, infinity
    // and NaN become "0". A value that rounds to zero loses its minus sign.
    const std::vector<Real> reals = {
        {0.5, "0.5"},        {-2.25, "-2.25"}, {3.0, "3"},         {0.1234567894, "0.123456789"},
        {2.9999999999, "3"}, {1e-10, "0"},     {-1e-10, "0"},      {1e16, "0"},
        {-0.0, "0"},         {1e15, "1000000000000000"},           {-7.000000001, "-7.000000001"},
        {HUGE_VAL, "0"},     {std::nan(""), "0"},                  {0.0000000005, "0.000000001"},
    };
    for (const Real& r : reals) {
        EXPECT_EQ(pdf_real_text(r.value), r.text) << r.value;
    }
}

// The values sit at the edges of their kinds. -9007199254740993 is -(2^53 + 1), which a double
// cannot hold, and the reference uses the largest 32-bit number and 16-bit generation. The
// five-byte string needs its explicit length because it starts with a zero byte.
std::vector<Object> one_of_each_kind() {
    RawStream raw;
    raw.dictionary.emplace("Length", Object(Reference{5, 0}));
    Dictionary nested;
    nested.emplace("Odd key/#", Object(Object::String{std::string("\0\xff()\\", 5)}));
    nested.emplace("List", Object(Array{Object(true), Object(), Object(Object::Name{"A B"}), Object(-0.75)}));
    return {
        Object(),
        Object(false),
        Object(std::int64_t{-9007199254740993}),
        Object(12345.678901),
        Object(Object::Name{"Name with spaces\t#"}),
        Object(Object::String{"bytes (with) \\ and \r\n"}),
        Object(Array{Object(1), Object(Object::String{""}), Object(Array{})}),
        Object(nested),
        Object(raw),
        Object(Reference{4294967295U, 65535}),
    };
}

TEST(PdfSerializer, ParsingWhatItWritesGivesTheObjectBack) {
    for (const Object& object : one_of_each_kind()) {
        const std::string text = serialized(object);
        const Object back = parse(text);
        // A stream is written as its dictionary.
        const Object expected = object.stream() ? Object(object.stream()->dictionary) : object;
        EXPECT_TRUE(same(expected, back)) << text;
        // Comparing the text is stricter than same(): an integer that had passed through a double
        // would still compare equal there, but its digits would differ here.
        EXPECT_EQ(serialized(back), text);
    }
}

TEST(PdfSerializer, IgnoresACommaDecimalLocale) {
    std::string plain;
    for (const Object& object : one_of_each_kind()) {
        serialize_object(object, plain);
    }
    plain += pdf_real_text(-1234.5);
    // The reference text and number must be taken before the locale changes, otherwise both sides
    // would carry the same error and still agree.
    const double read = parse("-1234.5").number();
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    std::string under_comma;
    for (const Object& object : one_of_each_kind()) {
        serialize_object(object, under_comma);
    }
    under_comma += pdf_real_text(-1234.5);
    EXPECT_EQ(under_comma, plain);
    // A locale-dependent parser such as strtod would stop at the point under a comma locale and
    // return -1234.
    EXPECT_EQ(parse("-1234.5").number(), read);
    EXPECT_EQ(parse("-1234.5").number(), -1234.5);
}

}  // namespace
}  // namespace velmor::pdf
