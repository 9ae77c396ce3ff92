/*
 * Turns a PDF font dictionary into a Font that can split a string into glyphs with a Unicode value
 * and a width. load_font fills the Font in steps that build on each other: name and style,
 * descriptor, widths, the encoding of simple fonts, and last the ToUnicode map, which overrides
 * what the encoding gave. Font::decode then only looks codes up in those maps and falls back to
 * the default width and U+FFFD. Widths are held in thousandths of text space, Type3 ones included,
 * and divided by 1000 in decode. For composite (Type0) fonts the metrics come from the descendant
 * font, while Encoding and ToUnicode come from the outer dictionary.
 */
#include "formats/pdf/pdf_font.h"

#include "formats/pdf/pdf_lexer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velmor::pdf {

namespace {

// Upper limit for one range in a width array or a ToUnicode map, equal to the number of two-byte
// codes. Without it a damaged range such as 0 to 0xFFFFFFFF would add billions of map entries.
constexpr std::uint32_t kMaxRangeCodes = 65536;

// Holds only names longer than one character; unicode_for_glyph_name answers one-letter names such
// as "A" before it looks here. Delta and Omega map to 0x2206 and 0x03A9, the same values that
// kMacRomanHigh uses.
constexpr std::pair<std::string_view, char32_t> kGlyphNames[] = {
    {"space", 0x0020}, {"exclam", 0x0021}, {"quotedbl", 0x0022}, {"numbersign", 0x0023}, {"dollar", 0x0024}, {"percent", 0x0025},
    {"ampersand", 0x0026}, {"quotesingle", 0x0027}, {"quoteright", 0x2019}, {"parenleft", 0x0028}, {"parenright", 0x0029}, {"asterisk", 0x002A},
    {"plus", 0x002B}, {"comma", 0x002C}, {"hyphen", 0x002D}, {"period", 0x002E}, {"slash", 0x002F}, {"zero", 0x0030},
    {"one", 0x0031}, {"two", 0x0032}, {"three", 0x0033}, {"four", 0x0034}, {"five", 0x0035}, {"six", 0x0036},
    {"seven", 0x0037}, {"eight", 0x0038}, {"nine", 0x0039}, {"colon", 0x003A}, {"semicolon", 0x003B}, {"less", 0x003C},
    {"equal", 0x003D}, {"greater", 0x003E}, {"question", 0x003F}, {"at", 0x0040}, {"bracketleft", 0x005B}, {"backslash", 0x005C},
    {"bracketright", 0x005D}, {"asciicircum", 0x005E}, {"underscore", 0x005F}, {"grave", 0x0060}, {"quoteleft", 0x2018}, {"braceleft", 0x007B},
    {"bar", 0x007C}, {"braceright", 0x007D}, {"asciitilde", 0x007E}, {"exclamdown", 0x00A1}, {"cent", 0x00A2}, {"sterling", 0x00A3},
    {"fraction", 0x2044}, {"yen", 0x00A5}, {"florin", 0x0192}, {"section", 0x00A7}, {"currency", 0x00A4}, {"quotedblleft", 0x201C},
    {"guillemotleft", 0x00AB}, {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"fi", 0xFB01}, {"fl", 0xFB02}, {"endash", 0x2013},
    {"dagger", 0x2020}, {"daggerdbl", 0x2021}, {"periodcentered", 0x00B7}, {"paragraph", 0x00B6}, {"bullet", 0x2022}, {"quotesinglbase", 0x201A},
    {"quotedblbase", 0x201E}, {"quotedblright", 0x201D}, {"guillemotright", 0x00BB}, {"ellipsis", 0x2026}, {"perthousand", 0x2030}, {"questiondown", 0x00BF},
    {"acute", 0x00B4}, {"circumflex", 0x02C6}, {"tilde", 0x02DC}, {"macron", 0x00AF}, {"breve", 0x02D8}, {"dotaccent", 0x02D9},
    {"dieresis", 0x00A8}, {"ring", 0x02DA}, {"cedilla", 0x00B8}, {"hungarumlaut", 0x02DD}, {"ogonek", 0x02DB}, {"caron", 0x02C7},
    {"emdash", 0x2014}, {"AE", 0x00C6}, {"ordfeminine", 0x00AA}, {"Lslash", 0x0141}, {"Oslash", 0x00D8}, {"OE", 0x0152},
    {"ordmasculine", 0x00BA}, {"ae", 0x00E6}, {"dotlessi", 0x0131}, {"lslash", 0x0142}, {"oslash", 0x00F8}, {"oe", 0x0153},
    {"germandbls", 0x00DF}, {"degree", 0x00B0}, {"plusminus", 0x00B1}, {"mu", 0x00B5}, {"trademark", 0x2122}, {"registered", 0x00AE},
    {"copyright", 0x00A9}, {"logicalnot", 0x00AC}, {"divide", 0x00F7}, {"multiply", 0x00D7}, {"onequarter", 0x00BC}, {"onehalf", 0x00BD},
    {"threequarters", 0x00BE}, {"onesuperior", 0x00B9}, {"twosuperior", 0x00B2}, {"threesuperior", 0x00B3}, {"brokenbar", 0x00A6}, {"nbspace", 0x00A0},
    {"euro", 0x20AC}, {"Euro", 0x20AC}, {"minus", 0x2212}, {"Delta", 0x2206}, {"Omega", 0x03A9}, {"pi", 0x03C0},
    {"radical", 0x221A}, {"infinity", 0x221E}, {"notequal", 0x2260}, {"lessequal", 0x2264}, {"greaterequal", 0x2265}, {"partialdiff", 0x2202},
    {"summation", 0x2211}, {"product", 0x220F}, {"integral", 0x222B}, {"approxequal", 0x2248}, {"lozenge", 0x25CA}, {"apple", 0xF8FF},
};
// Upper half of StandardEncoding as code and character pairs, since the codes have gaps; a code
// not listed gets no mapping from it. The straight quote and the grave accent stand here at 169
// and 193 because codes 39 and 96 are curly quotes in this encoding.
constexpr std::pair<std::uint8_t, char32_t> kStandardHighPairs[] = {
    {161, 0x00A1}, {162, 0x00A2}, {163, 0x00A3}, {164, 0x2044}, {165, 0x00A5}, {166, 0x0192}, {167, 0x00A7}, {168, 0x00A4},
    {169, 0x0027}, {170, 0x201C}, {171, 0x00AB}, {172, 0x2039}, {173, 0x203A}, {174, 0xFB01}, {175, 0xFB02}, {177, 0x2013},
    {178, 0x2020}, {179, 0x2021}, {180, 0x00B7}, {182, 0x00B6}, {183, 0x2022}, {184, 0x201A}, {185, 0x201E}, {186, 0x201D},
    {187, 0x00BB}, {188, 0x2026}, {189, 0x2030}, {191, 0x00BF}, {193, 0x0060}, {194, 0x00B4}, {195, 0x02C6}, {196, 0x02DC},
    {197, 0x00AF}, {198, 0x02D8}, {199, 0x02D9}, {200, 0x00A8}, {202, 0x02DA}, {203, 0x00B8}, {205, 0x02DD}, {206, 0x02DB},
    {207, 0x02C7}, {208, 0x2014}, {225, 0x00C6}, {233, 0x00D8}, {241, 0x00E6}, {249, 0x00F8},
};
// Scanned entry by entry at the end of the glyph name lookup, not through the hash table.
constexpr std::pair<std::string_view, char32_t> kAccentedLetters[] = {
    {"Aacute", 0x00C1}, {"aacute", 0x00E1}, {"Eacute", 0x00C9}, {"eacute", 0x00E9}, {"Iacute", 0x00CD}, {"iacute", 0x00ED},
    {"Oacute", 0x00D3}, {"oacute", 0x00F3}, {"Uacute", 0x00DA}, {"uacute", 0x00FA}, {"Yacute", 0x00DD}, {"yacute", 0x00FD},
    {"Agrave", 0x00C0}, {"agrave", 0x00E0}, {"Egrave", 0x00C8}, {"egrave", 0x00E8}, {"Igrave", 0x00CC}, {"igrave", 0x00EC},
    {"Ograve", 0x00D2}, {"ograve", 0x00F2}, {"Ugrave", 0x00D9}, {"ugrave", 0x00F9}, {"Acircumflex", 0x00C2}, {"acircumflex", 0x00E2},
    {"Ecircumflex", 0x00CA}, {"ecircumflex", 0x00EA}, {"Icircumflex", 0x00CE}, {"icircumflex", 0x00EE}, {"Ocircumflex", 0x00D4}, {"ocircumflex", 0x00F4},
    {"Ucircumflex", 0x00DB}, {"ucircumflex", 0x00FB}, {"Adieresis", 0x00C4}, {"adieresis", 0x00E4}, {"Edieresis", 0x00CB}, {"edieresis", 0x00EB},
    {"Idieresis", 0x00CF}, {"idieresis", 0x00EF}, {"Odieresis", 0x00D6}, {"odieresis", 0x00F6}, {"Udieresis", 0x00DC}, {"udieresis", 0x00FC},
    {"Ydieresis", 0x0178}, {"ydieresis", 0x00FF}, {"Atilde", 0x00C3}, {"atilde", 0x00E3}, {"Ntilde", 0x00D1}, {"ntilde", 0x00F1},
    {"Otilde", 0x00D5}, {"otilde", 0x00F5}, {"Aring", 0x00C5}, {"aring", 0x00E5}, {"Ccedilla", 0x00C7}, {"ccedilla", 0x00E7},
    {"Scaron", 0x0160}, {"scaron", 0x0161}, {"Zcaron", 0x017D}, {"zcaron", 0x017E},
};

// Windows code page 1252 from 128 to 159; 0 where it has no character.
constexpr std::array<char32_t, 32> kWinAnsiHigh{
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178};

// Mac OS Roman from 128 to 255, with the euro at 0xDB and the Apple logo at 0xF0.
constexpr std::array<char32_t, 128> kMacRomanHigh{
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Built once on first use, and the language makes that initialisation thread-safe. The keys are
// views of string literals, so they stay valid for the whole run.
const std::unordered_map<std::string_view, char32_t>& glyph_name_table() {
    static const std::unordered_map<std::string_view, char32_t> table(std::begin(kGlyphNames), std::end(kGlyphNames));
    return table;
}

// Accepts both letter cases and gives nothing as soon as one character is not a hex digit, so a
// plain word is not read as a number. An empty text gives 0. There is no overflow check: the
// callers here pass at most six digits, which fit in 24 bits.
std::optional<std::uint32_t> hex_value(std::string_view digits) noexcept {
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Changes ASCII letters only, so the result doesn't depend on the locale as std::tolower does, and
// bytes above 127 pass through unchanged.
char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds the word anywhere, also inside a longer one, so "SemiBold" contains "bold". Only the text
// is lowered: the word must be given in lower case or it can't match.
bool contains_word(std::string_view text, std::string_view word) noexcept {
    if (text.size() < word.size()) {
        return false;
    }
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) {
            same = ascii_lower(text[at + i]) == word[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// The big-endian value of a source string's last four bytes.
std::uint32_t code_of(std::string_view bytes) noexcept {
    // The length of the string is not kept: <41> and <0041> both give 0x41, so they name the same
    // entry in the map.
    std::uint32_t code = 0;
    for (const char c : bytes.substr(bytes.size() > 4 ? bytes.size() - 4 : 0)) {
        code = (code << 8) | static_cast<std::uint8_t>(c);
    }
    return code;
}

// The first UTF-16BE character, surrogate pairs combined; 0 when shorter than a unit.
char32_t first_character(std::string_view bytes) noexcept {
    if (bytes.size() < 2) {
        return 0;
    }
    const auto unit = [&](std::size_t at) {
        return static_cast<char32_t>((static_cast<std::uint8_t>(bytes[at]) << 8) | static_cast<std::uint8_t>(bytes[at + 1]));
    };
    const char32_t high = unit(0);
    if (high >= 0xD800 && high <= 0xDBFF && bytes.size() >= 4) {
        const char32_t low = unit(2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            // Each half carries ten bits. For D83D DE00: 0x3D shifted left by ten is 0xF400, plus
            // 0x200 is 0xF600, plus 0x10000 is 0x1F600.
            return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return high;
}

// Fills the map for a simple font before Differences and ToUnicode change single codes. A name
// that is not one of the three compared here, an empty one included, selects StandardEncoding.
void set_base_encoding(Font& font, std::string_view name) {
    const bool win = name == "WinAnsiEncoding";
    const bool mac = name == "MacRomanEncoding";
    const bool pdfdoc = name == "PDFDocEncoding";
    const bool standard = !win && !mac && !pdfdoc;
    for (std::uint32_t code = 32; code < 127; ++code) {
        char32_t value = code;
        // StandardEncoding differs from ASCII at two printable codes: 39 is the right and 96 the
        // left curly quote.
        if (standard && code == 39) {
            value = 0x2019;
        } else if (standard && code == 96) {
            value = 0x2018;
        }
        font.to_unicode[code] = value;
    }
    for (std::uint32_t code = 128; code < 256; ++code) {
        char32_t value = 0;
        if (win) {
            // From 160 on, code page 1252 equals Latin-1, so the code is already the Unicode
            // value; only 128 to 159 need the table.
            value = code < 160 ? kWinAnsiHigh[code - 128] : code;
        } else if (mac) {
            value = kMacRomanHigh[code - 128];
        } else if (pdfdoc) {
            value = code < 160 ? 0 : code;
        }
        // A 0 marks a code without a character. It is left out of the map so that decode reports
        // U+FFFD for it.
        if (value != 0) {
            font.to_unicode[code] = value;
        }
    }
    if (standard) {
        for (const auto& [code, value] : kStandardHighPairs) {
            font.to_unicode[code] = value;
        }
    }
}

// A CID width or vertical-metrics array: code [values...] or first last values.
template <typename Assign>
void walk_cid_array(const File& file, const Array& list, std::size_t per_entry, const Assign& assign) {
    // With one value per entry, [10 [500 600] 20 22 700] assigns 500 to code 10, 600 to 11, and
    // 700 to 20, 21 and 22. Vertical metrics use the same two forms with three values per entry.
    // Elements are resolved one by one because they may be indirect references.
    std::size_t i = 0;
    while (i < list.size()) {
        const Object& first = file.resolve(list[i]);
        // There is no way to find the next entry after a malformed one, so the walk ends here and
        // keeps what it has already assigned.
        if (!first.is_number() || i + 1 >= list.size()) {
            return;
        }
        // The clamp keeps the conversion to 32 bits in range: a negative start becomes 0.
        const std::uint32_t code = static_cast<std::uint32_t>(std::clamp<std::int64_t>(first.integer(), 0, UINT32_MAX));
        const Object& next = file.resolve(list[i + 1]);
        if (const Array* values = next.array()) {
            std::vector<double> numbers;
            for (const Object& value : *values) {
                numbers.push_back(file.resolve(value).number());
            }
            // Takes only full groups: with three values per entry, a list of seven numbers serves
            // two codes and the seventh is ignored.
            for (std::size_t k = 0; k + per_entry <= numbers.size(); k += per_entry) {
                assign(code + static_cast<std::uint32_t>(k / per_entry), std::span(numbers).subspan(k, per_entry));
            }
            i += 2;
            continue;
        }
        // The range form needs first, last and all the values; a cut-off entry at the end of the
        // array is dropped instead of being read past the end.
        if (i + 2 + per_entry > list.size()) {
            return;
        }
        const std::int64_t last = next.integer();
        std::vector<double> numbers;
        for (std::size_t k = 0; k < per_entry; ++k) {
            numbers.push_back(file.resolve(list[i + 2 + k]).number());
        }
        // Both ends are included, so 20 to 22 is three codes. A last code below the first still
        // assigns the first one.
        std::uint64_t count = last < static_cast<std::int64_t>(code) ? 1 : static_cast<std::uint64_t>(last - code) + 1;
        count = std::min<std::uint64_t>(count, kMaxRangeCodes);
        for (std::uint64_t k = 0; k < count; ++k) {
            assign(code + static_cast<std::uint32_t>(k), std::span<const double>(numbers));
        }
        i += 2 + per_entry;
    }
}

// The match is exact and leaves out the ordering "Identity", whose CIDs have no agreed characters.
// load_font relies on this before it gives CID 1 a meaning.
bool is_cjk_ordering(std::string_view ordering) noexcept {
    return ordering == "KR" || ordering == "GB1" || ordering == "CNS1" || ordering == "Japan1" || ordering == "Korea1";
}

}  // namespace

// Returns 0 for a name it can't map, which load_font takes as a reason to remove the code's
// mapping. The order matters: the suffix is cut first, so that the later steps see the bare name.
char32_t unicode_for_glyph_name(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    // Drops a variant suffix, so "a.sc" is looked up as "a". A dot in first place is kept, or
    // ".notdef" would become an empty name.
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos && dot != 0) {
        name = name.substr(0, dot);
    }
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) < 128) {
        return static_cast<char32_t>(name[0]);
    }
    const auto& table = glyph_name_table();
    if (const auto found = table.find(name); found != table.end()) {
        return found->second;
    }
    // Takes "uni" followed by groups of four hex digits, hence a length of 7, 11, 15 and so on.
    // Only the first group is used, as a code maps to one character: "uni00410042" gives 0x41.
    if (name.size() >= 7 && name.size() % 4 == 3 && name.starts_with("uni")) {
        return hex_value(name.substr(3, 4)).value_or(0);
    }
    if (name.size() >= 5 && name.size() <= 7 && name.starts_with("u")) {
        return hex_value(name.substr(1)).value_or(0);
    }
    for (const auto& [accented, value] : kAccentedLetters) {
        if (accented == name) {
            return value;
        }
    }
    return 0;
}

// Splits a name such as "ABCDEF+Arial-BoldMT" into family "Arial" and style "BoldMT", with bold
// set. Only the first comma or hyphen splits, so further ones stay in the style.
ParsedFontName parse_base_font_name(std::string_view name) {
    // A subset tag is six capital letters and a plus sign. The length of at least 8 ensures that a
    // name remains after the seven characters are cut.
    if (name.size() >= 8 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        name = name.substr(7);
    }
    ParsedFontName parsed;
    const std::size_t split = name.find_first_of(",-");
    parsed.family = std::string(name.substr(0, split));
    if (split != std::string_view::npos) {
        parsed.style = std::string(name.substr(split + 1));
    }
    // With a style present the family is not searched, so "Blackadder-Regular" is not taken for
    // bold. Without one the whole name is searched, which finds the weight in "ArialBold".
    const std::string_view words = parsed.style.empty() ? name : std::string_view(parsed.style);
    // The shortest word looked for, "bold", has four letters.
    if (words.size() >= 4) {
        parsed.bold = contains_word(words, "bold") || contains_word(words, "black") || contains_word(words, "heavy");
        parsed.italic = contains_word(words, "italic") || contains_word(words, "oblique");
    }
    return parsed;
}

// Reads just the bfchar and bfrange sections of a ToUnicode CMap. Operands are collected until the
// closing keyword and then taken in pairs or in threes; when a code occurs twice, the later entry
// wins.
std::map<std::uint32_t, char32_t> parse_to_unicode_cmap(std::span<const std::uint8_t> data) {
    std::map<std::uint32_t, char32_t> map;
    Lexer lexer;
    lexer.data = data.data();
    lexer.size = data.size();
    enum class Section { none, chars, ranges } section = Section::none;
    std::vector<Object> operands;
    std::size_t last_pos = SIZE_MAX;
    // Ends the loop when a token did not move the position forward, so damaged data can't keep it
    // running forever.
    while (lexer.pos != last_pos) {
        last_pos = lexer.pos;
        std::optional<Lexer::Token> token = lexer.next();
        if (!token) {
            break;
        }
        if (token->keyword.empty()) {
            // Operands outside a section are dropped, among them the entry count that stands
            // before "beginbfchar"; otherwise it would shift the pairs.
            if (section != Section::none) {
                operands.push_back(std::move(token->value));
            }
        } else if (token->keyword == "beginbfchar" || token->keyword == "beginbfrange") {
            section = token->keyword == "beginbfchar" ? Section::chars : Section::ranges;
            operands.clear();
        } else if (token->keyword == "endbfchar" || token->keyword == "endbfrange") {
            // The opening keyword decides how the operands are read; the closing one only ends the
            // section.
            if (section == Section::chars) {
                for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
                    if (operands[i].kind() == Object::Kind::string && operands[i + 1].kind() == Object::Kind::string) {
                        map[code_of(operands[i].string())] = first_character(operands[i + 1].string());
                    }
                }
            } else if (section == Section::ranges) {
                for (std::size_t i = 0; i + 2 < operands.size(); i += 3) {
                    if (operands[i].kind() != Object::Kind::string || operands[i + 1].kind() != Object::Kind::string) {
                        continue;
                    }
                    const std::uint32_t lo = code_of(operands[i].string());
                    const std::uint32_t hi = code_of(operands[i + 1].string());
                    // Computed in 64 bits because a range from 0 to 0xFFFFFFFF has 2^32 codes,
                    // which would wrap to 0 in 32 bits. A reversed range counts as its first code
                    // alone.
                    const std::uint64_t count =
                        hi < lo ? 1 : std::min<std::uint64_t>(std::uint64_t{hi} - lo + 1, kMaxRangeCodes);
                    const Object& destination = operands[i + 2];
                    if (destination.kind() == Object::Kind::string) {
                        const char32_t first = first_character(destination.string());
                        for (std::uint64_t k = 0; k < count; ++k) {
                            // A single destination counts upwards: <0010> <0012> <0041> maps 0x10,
                            // 0x11 and 0x12 to A, B and C.
                            map[lo + static_cast<std::uint32_t>(k)] = first + static_cast<char32_t>(k);
                        }
                    } else if (const Array* list = destination.array()) {
                        std::uint64_t k = 0;
                        for (const Object& element : *list) {
                            // The array form gives one string per code; elements beyond the end of
                            // the range are ignored.
                            if (k >= count) {
                                break;
                            }
                            if (element.kind() == Object::Kind::string) {
                                map[lo + static_cast<std::uint32_t>(k)] = first_character(element.string());
                            }
                            // Advances for an element that is not a string too, so that the
                            // following ones stay aligned with their codes.
                            ++k;
                        }
                    }
                }
            }
            section = Section::none;
            operands.clear();
        } else {
            operands.clear();
        }
    }
    return map;
}

// Builds the Font from a dictionary or a reference to one. The steps must keep their order: the
// name gives a first guess at bold and italic which the descriptor can only add to, and later
// writes to to_unicode replace earlier ones.
Font load_font(const File& file, const Object& given) {
    Font font;
    const Object& dictionary = file.resolve(given);
    const std::string_view subtype = file.get(dictionary, "Subtype").name();
    font.kind = subtype == "Type1" || subtype == "MMType1" ? FontKind::type1
                : subtype == "TrueType"                    ? FontKind::true_type
                : subtype == "Type3"                       ? FontKind::type3
                : subtype == "Type0"                       ? FontKind::type0
                                                           : FontKind::other;
    font.base_font = std::string(file.get(dictionary, "BaseFont").name());
    ParsedFontName parsed = parse_base_font_name(font.base_font);
    font.family = std::move(parsed.family);
    font.style = std::move(parsed.style);
    font.bold = parsed.bold;
    font.italic = parsed.italic;

    // Where the descriptor and the widths are read from. For a Type0 font this becomes the first
    // descendant; if there is none, it stays the outer dictionary.
    const Object* metrics = &dictionary;
    if (font.kind == FontKind::type0) {
        const Array* descendants = file.get(dictionary, "DescendantFonts").array();
        if (descendants != nullptr && !descendants->empty()) {
            metrics = &file.resolve(descendants->front());
        }
        font.two_byte_codes = true;
        const std::string_view encoding = file.get(dictionary, "Encoding").name();
        // Predefined CMaps for vertical writing end in "-V", such as "Identity-V".
        font.vertical = encoding.ends_with("-V");
        if (encoding == "Identity-H" || encoding == "Identity-V") {
            const Object& info = file.get(*metrics, "CIDSystemInfo");
            if (file.get(info, "Registry").string() == "Adobe" && is_cjk_ordering(file.get(info, "Ordering").string())) {
                // With an Identity encoding the code is the CID, and CID 1 is the space in Adobe's
                // CJK collections. This keeps spaces readable when the font has no ToUnicode map;
                // if it has one, its entry replaces this.
                font.to_unicode[1] = U' ';
            }
        } else if (!encoding.empty()) {
            // In CMaps such as "UniGB-UCS2-H" the codes are themselves UTF-16 units, so decode may
            // use a code as its character when the map has none.
            font.unicode_codes = encoding.starts_with("Uni") &&
                                 ((encoding.size() >= 6 && encoding.find("-UCS2-") != std::string_view::npos) ||
                                  encoding.find("-UTF16-") != std::string_view::npos);
        }
    }

    const Object& descriptor = file.get(*metrics, "FontDescriptor");
    if (descriptor.dictionary() != nullptr) {
        const std::int64_t flags = file.get(descriptor, "Flags").integer();
        font.fixed_pitch = (flags & 1) != 0;
        font.serif = (flags & 2) != 0;
        font.symbolic = (flags & 4) != 0;
        // Bold if any sign says so: the name, the ForceBold flag, or a vertical stem wider than
        // 120 units.
        font.bold = font.bold || (flags & 0x40000) != 0 || file.get(descriptor, "StemV").number() > 120;
        font.italic = font.italic || file.get(descriptor, "ItalicAngle").number() != 0;
        if (const Object& missing = file.get(descriptor, "MissingWidth"); missing.is_number()) {
            font.default_width = missing.number();
        }
    }

    if (font.kind == FontKind::type0) {
        // Replaces a MissingWidth taken from the descriptor above; composite fonts use DW, which
        // is 1000 when absent.
        font.default_width = file.get(*metrics, "DW").number(1000);
        if (const Array* w = file.get(*metrics, "W").array()) {
            walk_cid_array(file, *w, 1, [&](std::uint32_t code, std::span<const double> values) {
                font.widths[code] = values[0];
            });
        }
        if (font.vertical) {
            const std::vector<double> dw2 = file.numbers(file.get(*metrics, "DW2"));
            // A missing or short array leaves the defaults of Font in place.
            if (dw2.size() >= 2) {
                font.dw2_vy = dw2[0];
                font.dw2_w1y = dw2[1];
            }
            const Array* w2 = file.get(*metrics, "W2").array();
            if (w2 != nullptr && w2->size() >= 2) {
                walk_cid_array(file, *w2, 3, [&](std::uint32_t code, std::span<const double> values) {
                    font.vertical_metrics[code] = {values[0], values[1], values[2]};
                });
            }
        }
    } else {
        const std::int64_t first = file.get(dictionary, "FirstChar").integer(0);
        if (const Array* w = file.get(dictionary, "Widths").array()) {
            for (std::size_t i = 0; i < w->size(); ++i) {
                // Widths[i] belongs to code FirstChar + i: with FirstChar 32, element 33 is the
                // width of code 65. The sum is kept in 64 bits so that a code outside the 32-bit
                // range is skipped rather than wrapped.
                const std::int64_t code = first + static_cast<std::int64_t>(i);
                if (code >= 0 && code <= UINT32_MAX) {
                    font.widths[static_cast<std::uint32_t>(code)] = file.resolve((*w)[i]).number();
                }
            }
        }
        if (font.kind == FontKind::type3) {
            const std::vector<double> matrix = file.numbers(file.get(dictionary, "FontMatrix"));
            if (matrix.size() >= 6) {
                std::copy_n(matrix.begin(), 6, font.font_matrix.begin());
            }
            for (auto& [code, width] : font.widths) {
                // Type3 widths are in glyph space, so the font matrix scales them, and the factor
                // 1000 cancels the division in decode. With a matrix scale of 0.01, a width of 50
                // becomes 500 here and 0.5 there. The matrix must therefore be read before this
                // loop.
                width *= 1000 * font.font_matrix[0];
            }
            // A Type3 code outside Widths doesn't advance, whatever MissingWidth said.
            font.default_width = 0;
        }
    }
    // Says whether the file gave widths for single codes; a default width alone does not count.
    font.has_widths = !font.widths.empty();

    if (font.kind != FontKind::type0) {
        const Object& encoding = file.get(dictionary, "Encoding");
        // Encoding is either a name or a dictionary with its own BaseEncoding. If neither names a
        // known encoding, set_base_encoding uses the standard one.
        const std::string_view base =
            encoding.dictionary() != nullptr ? file.get(encoding, "BaseEncoding").name() : encoding.name();
        set_base_encoding(font, base);
        if (encoding.dictionary() != nullptr) {
            if (const Array* differences = file.get(encoding, "Differences").array()) {
                // A number sets the current code and each name after it takes the next one: [65 /B
                // /C] maps 65 to B and 66 to C.
                std::int64_t code = 0;
                for (const Object& entry : *differences) {
                    const Object& item = file.resolve(entry);
                    if (item.is_number()) {
                        code = item.integer();
                    } else if (item.kind() == Object::Kind::name) {
                        if (code >= 0 && code <= UINT32_MAX) {
                            const char32_t value = unicode_for_glyph_name(item.name());
                            if (value == 0) {
                                // The font shows another glyph here than the base encoding says,
                                // so its old character would be wrong. With the entry gone the
                                // code reads as U+FFFD, unless ToUnicode supplies a character.
                                font.to_unicode.erase(static_cast<std::uint32_t>(code));
                            } else {
                                font.to_unicode[static_cast<std::uint32_t>(code)] = value;
                            }
                        }
                        // Advances for a name that could not be mapped too, or the names after it
                        // would land on the wrong codes.
                        ++code;
                    }
                }
            }
        }
    }

    const Object& to_unicode = file.get(dictionary, "ToUnicode");
    if (to_unicode.stream() != nullptr) {
        const std::vector<std::uint8_t> data = file.stream_data(to_unicode).data;
        if (!data.empty()) {
            for (const auto& [code, value] : parse_to_unicode_cmap(data)) {
                // A 0 means the destination held no full character; skipping it keeps what the
                // encoding gave.
                if (value != 0) {
                    font.to_unicode[code] = value;
                }
            }
        }
    }
    return font;
}

// Cuts the string into codes of one or two bytes, high byte first, so 12 34 is the code 0x1234. A
// single byte left at the end of a two-byte string is ignored.
std::vector<Glyph> Font::decode(std::string_view bytes) const {
    const std::size_t step = two_byte_codes ? 2 : 1;
    std::vector<Glyph> glyphs;
    glyphs.reserve(bytes.size() / step);
    // Tab, line feed and carriage return are marked as control characters only in such fonts, and
    // only when they have no mapping. In symbolic, Type3 or two-byte fonts the same codes may be
    // real glyphs.
    const bool plain_one_byte = !two_byte_codes && !symbolic && (kind == FontKind::type1 || kind == FontKind::true_type);
    for (std::size_t at = 0; at + step <= bytes.size(); at += step) {
        Glyph glyph;
        glyph.code = static_cast<std::uint8_t>(bytes[at]);
        if (two_byte_codes) {
            glyph.code = (glyph.code << 8) | static_cast<std::uint8_t>(bytes[at + 1]);
        }
        const auto mapped = to_unicode.find(glyph.code);
        if (mapped != to_unicode.end() && mapped->second != 0) {
            glyph.unicode = mapped->second;
        } else if (unicode_codes && glyph.code != 0 && (glyph.code < 0xD800 || glyph.code > 0xDFFF) &&
                   glyph.code < 0xFFFE) {
            // Surrogates are excluded since half a pair is no character, and so are 0, 0xFFFE and
            // 0xFFFF.
            glyph.unicode = glyph.code;
        } else {
            glyph.unicode = 0xFFFD;
            glyph.control = plain_one_byte && (glyph.code == 9 || glyph.code == 10 || glyph.code == 13);
        }
        const auto width = widths.find(glyph.code);
        // From thousandths to units of the font size: 500 becomes 0.5.
        glyph.width = (width != widths.end() ? width->second : default_width) / 1000;
        // PDF applies word spacing to the single-byte code 32 only, whatever character it maps to,
        // and not to a two-byte code with the value 32.
        glyph.word_space = !two_byte_codes && glyph.code == 32;
        if (vertical) {
            if (const auto metrics = vertical_metrics.find(glyph.code); metrics != vertical_metrics.end()) {
                glyph.w1y = metrics->second.w1y / 1000;
                glyph.vx = metrics->second.vx / 1000;
                glyph.vy = metrics->second.vy / 1000;
            } else {
                glyph.w1y = dw2_w1y / 1000;
                // Without its own entry, a glyph has its vertical origin above the middle of its
                // horizontal width, so a width of 1.0 gives 0.5.
                glyph.vx = glyph.width / 2;
                glyph.vy = dw2_vy / 1000;
            }
        }
        glyphs.push_back(glyph);
    }
    return glyphs;
}

// Adds the horizontal widths for a font size of 1. Character and word spacing are not included,
// and vertical advances are ignored even for a vertical font.
double Font::string_width(std::string_view bytes) const {
    double total = 0;
    for (const Glyph& glyph : decode(bytes)) {
        total += glyph.width;
    }
    return total;
}

}  // namespace velmor::pdf
