/*
 * Checks how a font name leads to replacement fonts. A name is folded to a key, the key is looked
 * up in a table after face words are taken off its end, and the candidates of the row found are
 * ranked against a predicate that tells which families are installed. Further tests cover the
 * class guessed from a name alone, and the style category read from an OS/2 table that is located
 * through the sfnt table directory. Many tests loop over rows of input and expected output and
 * stream the input, so a failure names its row.
 */
#include "core/fonts/font_substitutes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/sfnt_fixture.h"

namespace velmor {
namespace {

using test::Bytes;

TEST(FontSubstitutes, TheTableHoldsItsRowsAndEveryKeyIsFoundAtItsOwnRow) {
    const auto table = builtin_font_substitutes();
    ASSERT_EQ(table.size(), 45u);
    std::size_t aliases = 0;
    for (const FontSubstituteEntry& entry : table) {
        aliases += entry.aliases.size();
    }
    EXPECT_EQ(aliases, 34u);
    EXPECT_EQ(table.front().family, "Arial");
    EXPECT_EQ(table.back().family, "MT Extra");
    // Later rows that share a key with an earlier alias (Yu Gothic) lose to it.
    for (const FontSubstituteEntry& entry : table) {
        const auto match = find_font_substitutes(entry.family, table);
        ASSERT_TRUE(match.has_value()) << entry.family;
        // Addresses are compared, not contents, so the match has to point into the table that was
        // passed in. The loop takes each row by reference for this reason; a copy would have an
        // address of its own and fail.
        EXPECT_EQ(match->entry, &entry) << entry.family;
        EXPECT_EQ(match->style, "");
    }
}

TEST(FontSubstitutes, KeysFoldAsciiCapitalsAndDropSeparatorsButKeepOtherBytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Times New Roman PS", "timesnewromanps"},
        {"TimesNewRomanPS", "timesnewromanps"},
        {"times-new-roman-ps", "timesnewromanps"},
        {"A_r.i,a(l) 9", "arial9"},
        {"\xC3\x89lan", "\xC3\x89lan"},  // non-ASCII bytes stay, unfolded
        {"\t\x01 -_", ""},
        {"", ""},
    };
    // ASCII capitals become small letters, and spaces, punctuation and control bytes vanish, while
    // digits stay: "A_r.i,a(l) 9" gives "arial9". Letters outside ASCII must already agree in case
    // to share a key. A name made up of dropped characters alone has the empty key.
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(font_substitute_key(name), key) << name;
    }
}

TEST(FontSubstitutes, NamesFindTheirRowWithTheStrippedFaceWords) {
    struct Case {
        std::string name;
        // Empty when no row should match; the style of such a case is not compared.
        std::optional<std::string> family;
        std::string style;
    };
    // A name with a row of its own is not cut further: "Arial Narrow Bold" gives Arial Narrow with
    // style "Bold", not Arial with "Narrow Bold". Stripped words keep their spelling but are
    // joined by single spaces, whatever stood between them. An alias leads to the row that lists
    // it, so the family returned can differ from the one asked for, as with Yu Gothic.
    const std::vector<Case> cases = {
        {"ARIAL", "Arial", ""},
        {"arial", "Arial", ""},
        {"A-r-i-a-l", "Arial", ""},
        {"Arial Bold", "Arial", "Bold"},
        {"Arial-BoldMT", "Arial", "BoldMT"},
        {"Arial Narrow Bold", "Arial Narrow", "Bold"},
        {"TimesNewRomanPS-BoldItalicMT", "Times New Roman", "BoldItalicMT"},
        {"TimesNewRomanPSMT", "Times New Roman", ""},
        {"Arial Black Italic", "Arial", "Black Italic"},
        {"Arial__Bold--Italic", "Arial", "Bold Italic"},
        {"Yu Gothic", "MS Gothic", ""},
        {"Source Sans 3", std::nullopt, ""},
        {"Arial Fancy Bold", std::nullopt, ""},  // "Fancy" is no face word
        {"Bold", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"--- ...", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto match = find_font_substitutes(c.name, builtin_font_substitutes());
        // Stops when only one side has a value, so within the next block c.family is set and can
        // be dereferenced.
        ASSERT_EQ(match.has_value(), c.family.has_value()) << c.name;
        if (match) {
            EXPECT_EQ(match->entry->family, *c.family) << c.name;
            EXPECT_EQ(match->style, c.style) << c.name;
        }
    }
    // Lookup works on the table it is given, so an empty one yields nothing even for a name the
    // built-in table holds.
    EXPECT_FALSE(find_font_substitutes("Arial", {}).has_value());
}

TEST(FontSubstitutes, StoredNamesSplitIntoFamilyAndStyle) {
    // Style words come off the end and runs of blanks shrink to one. A prefix such as "Semi" goes
    // along with the weight word after it. Numbers count as weights only within limits: 600 and
    // 1000 are split off, 1200 and the zero-led 099 stay in the family. A name that would leave no
    // family, such as "Bold" or "-Bold", is kept whole.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"Helvetica Neue Bold Italic", "Helvetica Neue", "Bold Italic"},
        {"Source Sans Pro Semi Bold", "Source Sans Pro", "Semi Bold"},
        {"Roboto Extra Bold Italic", "Roboto", "Extra Bold Italic"},
        {"Inter 600", "Inter", "600"},
        {"Inter Extra 600", "Inter Extra", "600"},  // a prefix does not take a numeric weight along
        {"Arial-BoldMT", "Arial", "BoldMT"},
        {"-Bold", "-Bold", ""},
        {"Bold-", "Bold-", ""},
        {"Bold", "Bold", ""},
        {"Regular Bold", "Regular", "Bold"},  // the family keeps one word
        {"  Avenir  Next   Demi Bold \t", "Avenir Next", "Demi Bold"},
        {"Font 1200", "Font 1200", ""},
        {"Font 099", "Font 099", ""},
        {"Font 1000", "Font", "1000"},
        {"", "", ""},
    };
    for (const auto& [name, family, style] : cases) {
        const FontFamilyAndStyle split = split_font_family_and_style(name);
        EXPECT_EQ(split.family, family) << name;
        EXPECT_EQ(split.style, style) << name;
    }
}

TEST(FontSubstitutes, NameWordsSuggestADesignClass) {
    // The name is broken into words at separators and where a capital follows a small letter, so
    // "DejaVuSansMono" contains Mono. Some words outrank others: Mono wins over Sans, and Sans
    // wins over Serif in "PT Sans Serif". "Standard Symbols" alone is not enough for Symbol, but
    // with "PS" after it the name is recognized.
    const std::vector<std::pair<std::string, FontClass>> cases = {
        {"DejaVuSansMono", FontClass::Monospace},
        {"Noto Sans Mono", FontClass::Monospace},
        {"PT Sans Serif", FontClass::SansSerif},
        {"Source Han Serif", FontClass::Serif},
        {"Noto Serif CJK", FontClass::Serif},
        {"Standard Symbols PS", FontClass::Symbol},
        {"D050000L", FontClass::Symbol},
        {"Standard Symbols", FontClass::Unknown},
        {"Wingdings 2", FontClass::Symbol},
        {"SANSSERIF", FontClass::Unknown},  // one word: capitals after capitals do not split
        {"", FontClass::Unknown},
        {"...", FontClass::Unknown},
    };
    for (const auto& [name, font_class] : cases) {
        EXPECT_EQ(classify_font_name_words(name), font_class) << name;
    }
    // This lookup knows more than the word rules: the family is Script although its name contains
    // "Sans", and the trailing "Bold" does not get in the way.
    EXPECT_EQ(font_class_for_name("Comic Sans MS Bold"), FontClass::Script);
    EXPECT_EQ(font_class_for_name("Impact"), FontClass::Decorative);
    EXPECT_EQ(font_class_for_name("Webdings Regular"), FontClass::Symbol);
    EXPECT_EQ(font_class_for_name("Fira Code"), FontClass::Monospace);
    EXPECT_EQ(same_class_default_families(FontClass::SansSerif).size(), 7u);
    EXPECT_EQ(same_class_default_families(FontClass::Serif).front(), "Times New Roman");
    EXPECT_EQ(same_class_default_families(FontClass::Monospace).size(), 8u);
    // Not every class has default families, so callers must be ready for an empty list.
    EXPECT_TRUE(same_class_default_families(FontClass::Script).empty());
}

// Looks up the row for a name and lists its suggestions as "family/kind", with the kind as its
// enum number, so order and kind are checked in one comparison. A missing row is reported with
// EXPECT because the ASSERT macros return without a value and cannot be used in a function that
// returns one.
std::vector<std::string> ranked(std::string_view name, const std::set<std::string>& installed) {
    const auto match = find_font_substitutes(name, builtin_font_substitutes());
    EXPECT_TRUE(match.has_value()) << name;
    std::vector<std::string> out;
    if (match) {
        // The set has no string_view lookup with its default ordering, hence the temporary string
        // for each query.
        for (const FontSubstituteSuggestion& s : rank_font_substitutes(
                 *match->entry, [&](std::string_view f) { return installed.contains(std::string(f)); })) {
            out.push_back(s.family + "/" + std::to_string(static_cast<int>(s.kind)));
        }
    }
    return out;
}

TEST(FontSubstitutes, SubstitutesRankByKindThenTableOrder) {
    // Kind 1 comes before kind 2, and within kind 2 Source Sans 3 precedes PT Sans. That is not
    // alphabetical, and the installed set is sorted, so the order can only be that of the table.
    EXPECT_EQ(ranked("Myriad", {"PT Sans", "Source Sans 3", "Myriad Pro"}),
              (std::vector<std::string>{"Myriad Pro/1", "Source Sans 3/2", "PT Sans/2"}));
    EXPECT_EQ(ranked("Wine Symbol", {"Symbol", "Standard Symbols PS", "Standard Symbols L"}),
              (std::vector<std::string>{"Symbol/2", "Standard Symbols PS/2", "Standard Symbols L/2"}));
    EXPECT_EQ(ranked("Webdings", {"Webdings", "Wingdings"}), std::vector<std::string>{});
    EXPECT_EQ(ranked("Helvetica", {"Arial", "Nimbus Sans"}), (std::vector<std::string>{"Arial/0", "Nimbus Sans/0"}));
    EXPECT_EQ(ranked("ITC Bookman", {"Bookman Old Style", "URW Bookman"}),
              (std::vector<std::string>{"URW Bookman/0", "Bookman Old Style/2"}));

    const auto arial = find_font_substitutes("Arial", builtin_font_substitutes());
    ASSERT_TRUE(arial.has_value());
    // With an empty predicate nothing counts as installed; it must not be called.
    EXPECT_TRUE(rank_font_substitutes(*arial->entry, {}).empty());

    // A candidate that is not installed still blocks a later one with its key;
    // one with the family's own key never appears.
    const std::string_view aliases[] = {"Other"};
    const FontSubstituteCandidate candidates[] = {{"Sub Font", FontSubstituteKind::MetricCompatible, ""},
                                                  {"Own-Family", FontSubstituteKind::MetricCompatible, ""},
                                                  {"SUBFONT", FontSubstituteKind::SimilarDesign, ""},
                                                  {"Third", FontSubstituteKind::SimilarDesign, ""}};
    const FontSubstituteEntry entry{"Own Family", aliases, FontClass::Serif, candidates};
    std::vector<std::string> asked;
    // Records each family the ranking asks about. The predicate would say yes to "SUBFONT", so its
    // absence from the result comes from the key "subfont" having been used up by "Sub Font", not
    // from the answer given here.
    const auto suggestions = rank_font_substitutes(entry, [&](std::string_view family) {
        asked.emplace_back(family);
        return family != "Sub Font";
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"Sub Font", "Third"}));
    ASSERT_EQ(suggestions.size(), 1u);
    EXPECT_EQ(suggestions[0].family, "Third");
    EXPECT_EQ(suggestions[0].kind, FontSubstituteKind::SimilarDesign);
}

// Builds a zeroed OS/2 table with the family class at byte 30 and the first two PANOSE bytes at 32
// and 33. The size check lets a case ask for a table too short to hold them, down to zero bytes.
Bytes os2(std::size_t size, std::uint8_t family_class, std::uint8_t family_type, std::uint8_t serif_style) {
    Bytes table(size, 0);
    if (size > 33) {
        table[30] = family_class;
        table[31] = 7;  // the subclass byte is not read
        table[32] = family_type;
        table[33] = serif_style;
    }
    return table;
}

TEST(FontSubstitutes, StyleCategoriesComeFromTheFamilyClassThenPanose) {
    struct Case {
        std::size_t size;
        std::uint8_t family_class, family_type, serif_style;
        FontStyleCategory expected;
    };
    // The first two rows pin the minimum size: 41 bytes give None whatever they hold, 42 are read.
    // PANOSE family type 5 gives Symbol even against class 8, which alone means SansSerif. Classes
    // without a meaning here, such as 0, 6, 11 and 13, fall through to PANOSE, where type 2 is
    // decided by the serif style: 2 and 10 are Serif, 6 SlabSerif, 11 and 15 SansSerif, 1 and 16
    // nothing.
    const std::vector<Case> cases = {
        {41, 8, 2, 11, FontStyleCategory::None},    {42, 8, 5, 11, FontStyleCategory::Symbol},
        {42, 1, 0, 0, FontStyleCategory::Serif},    {42, 7, 0, 0, FontStyleCategory::Serif},
        {42, 5, 0, 0, FontStyleCategory::SlabSerif}, {42, 8, 0, 0, FontStyleCategory::SansSerif},
        {42, 9, 0, 0, FontStyleCategory::Decorative}, {42, 10, 0, 0, FontStyleCategory::Script},
        {42, 12, 0, 0, FontStyleCategory::Symbol},  {42, 6, 2, 6, FontStyleCategory::SlabSerif},
        {42, 0, 2, 2, FontStyleCategory::Serif},    {42, 11, 2, 10, FontStyleCategory::Serif},
        {42, 13, 2, 11, FontStyleCategory::SansSerif}, {42, 0, 2, 15, FontStyleCategory::SansSerif},
        {42, 0, 2, 16, FontStyleCategory::None},    {42, 0, 2, 1, FontStyleCategory::None},
        {42, 0, 3, 0, FontStyleCategory::Script},   {42, 0, 4, 0, FontStyleCategory::Decorative},
        {42, 0, 9, 0, FontStyleCategory::None},     {0, 0, 0, 0, FontStyleCategory::None},
    };
    for (const Case& c : cases) {
        // The casts to int make the stream print numbers; a uint8_t would be written as a
        // character.
        EXPECT_EQ(font_style_category_from_os2(os2(c.size, c.family_class, c.family_type, c.serif_style)),
                  c.expected)
            << c.size << " " << int(c.family_class) << " " << int(c.family_type) << " " << int(c.serif_style);
    }
    // Order of precedence: a category from the OS/2 table, then the symbol flag, then the class
    // from the name. Monospace has no matching style category and ends as None.
    EXPECT_EQ(resolve_font_style_category(FontStyleCategory::Serif, true, FontClass::SansSerif),
              FontStyleCategory::Serif);
    EXPECT_EQ(resolve_font_style_category(FontStyleCategory::None, true, FontClass::SansSerif),
              FontStyleCategory::Symbol);
    EXPECT_EQ(resolve_font_style_category(FontStyleCategory::None, false, FontClass::Script),
              FontStyleCategory::Script);
    EXPECT_EQ(resolve_font_style_category(FontStyleCategory::None, false, FontClass::Monospace),
              FontStyleCategory::None);
}

// Copies the table found into a string, so a wrong offset or length shows up as wrong text, and
// keeps "not found" apart from an empty table.
std::optional<std::string> table_text(const Bytes& data, std::string_view tag) {
    const auto table = find_sfnt_table(data, tag);
    if (!table) {
        return std::nullopt;
    }
    return std::string(table->begin(), table->end());
}

TEST(FontSubstitutes, TablesAreFoundInFontsAndTheFirstFaceOfACollection) {
    const Bytes font = test::sfnt_font({{"OS/2", test::bytes_of("os2 bytes")}, {"name", test::bytes_of("names")}});
    EXPECT_EQ(table_text(font, "name"), "names");
    EXPECT_EQ(table_text(font, "OS/2"), "os2 bytes");
    EXPECT_EQ(table_text(font, "head"), std::nullopt);
    EXPECT_EQ(table_text(font, "nam"), std::nullopt);
    // Two further version values are accepted, while 0x00020000 is refused although that font does
    // hold a name table.
    for (std::uint32_t version : {0x4F54544Fu, 0x74727565u}) {
        EXPECT_EQ(table_text(test::sfnt_font({{"name", test::bytes_of("n")}}, version), "name"), "n");
    }
    EXPECT_EQ(table_text(test::sfnt_font({{"name", test::bytes_of("n")}}, 0x00020000), "name"), std::nullopt);

    const Bytes collection = test::sfnt_collection({{{"name", test::bytes_of("first")}},
                                                    {{"name", test::bytes_of("second")}, {"OS/2", {1}}}});
    EXPECT_EQ(table_text(collection, "name"), "first");
    EXPECT_EQ(table_text(collection, "OS/2"), std::nullopt);  // only the first face is searched
}

TEST(FontSubstitutes, HostileDirectoriesFindNothing) {
    // Two records share the tag on purpose. When a case damages the first one, the search must
    // give up rather than move on to the second, which still fits.
    const Bytes good = test::sfnt_font({{"name", test::bytes_of("names")}, {"name", test::bytes_of("x")}});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
    };
    const std::vector<Case> cases = {
        {"truncated header", [](Bytes& b) { b.resize(11); }},
        {"table count past the end", [](Bytes& b) { test::set_u16(b, 4, 0xFFFF); }},
        {"length one past the end, a later record fits", [](Bytes& b) {
             // Records start at byte 12, with the offset at +8 and the length at +12 of each. Size
             // minus offset is the longest length that fits, so one more overruns by a single
             // byte.
             test::set_u32(b, 12 + 12, static_cast<std::uint32_t>(b.size() - test::get_u32(b, 12 + 8) + 1));
         }},
        {"offset that wraps in 32 bits", [](Bytes& b) {
             // Added in 32 bits, 0xFFFFFFF0 + 0x20 comes to 0x10, which lies inside the data, so a
             // bounds check on the wrapped sum would pass.
             test::set_u32(b, 12 + 8, 0xFFFFFFF0u);
             test::set_u32(b, 12 + 12, 0x20);
         }},
        {"offset past the end", [](Bytes& b) { test::set_u32(b, 12 + 8, static_cast<std::uint32_t>(b.size() + 1)); }},
    };
    for (const Case& c : cases) {
        Bytes data = good;
        c.edit(data);
        EXPECT_EQ(table_text(data, "name"), std::nullopt) << c.what;
    }
    // A table that ends exactly at the end of the data is found.
    Bytes exact = test::sfnt_font({{"name", test::bytes_of("abcd")}});
    EXPECT_EQ(table_text(exact, "name"), "abcd");

    Bytes collection = test::sfnt_collection({{{"name", test::bytes_of("n")}}});
    // A collection with one face has a 12-byte header and one 4-byte offset; 15 bytes cut that
    // offset short.
    Bytes short_collection(collection.begin(), collection.begin() + 15);
    EXPECT_EQ(table_text(short_collection, "name"), std::nullopt);
    // Leaves 11 bytes after the face offset, one fewer than a font header needs.
    test::set_u32(collection, 12, static_cast<std::uint32_t>(collection.size() - 11));
    EXPECT_EQ(table_text(collection, "name"), std::nullopt);
    // Here the face offset plus the 12-byte header wraps to 8 in 32 bits.
    test::set_u32(collection, 12, 0xFFFFFFFCu);
    EXPECT_EQ(table_text(collection, "name"), std::nullopt);
}

}  // namespace
}  // namespace velmor
