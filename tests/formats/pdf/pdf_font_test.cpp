// PDF fonts: base font names, glyph names, encodings with Differences,
// ToUnicode CMaps, CID widths and vertical metrics from dictionaries built
// here; and the fonts of files written by Ghostscript and by cairo (through
// rsvg-convert), whose shown strings decode to the text pdftotext reads and
// whose names and kinds are those pdffonts lists.

#include "formats/pdf/pdf_font.h"
#include "formats/pdf/pdf_lexer.h"
#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using namespace std::string_literals;
using velmor::test::run_command;
using velmor::test::shell_quoted;

std::string stream(const std::string& dictionary, const std::string& data) {
    return sample::stream_object(dictionary, data);
}

// A file whose object 1 is the font; further objects as given.
struct FontFile {
    std::optional<File> file;
    Font font;

    // The font dictionary is put in front and becomes object 1, so the other objects count from 2.
    // A test's "2 0 R" therefore means the first element of others.
    explicit FontFile(const std::string& dictionary, std::vector<std::string> others = {}) {
        others.insert(others.begin(), dictionary);
        file = sample::file_of_objects(others);
        // The file is kept as a member beside the font, so it lives as long as the font that was
        // loaded from it.
        font = load_font(*file, file->object({1, 0}));
    }
};

std::u32string unicode_of(const std::vector<Glyph>& glyphs) {
    std::u32string text;
    for (const Glyph& glyph : glyphs) {
        // Glyphs without a known character contribute U+FFFD, so the expected strings also show
        // where a code went unmapped.
        text += glyph.unicode;
    }
    return text;
}

// A subset tag is dropped only if it is exactly six capitals and a plus sign: five letters or
// small letters stay in the family. The style follows a hyphen or comma, and a trailing hyphen
// leaves it empty. Bold and italic are searched in the whole name, so ArialBlackOblique sets both
// without a separator, while the abbreviation Blk sets neither.
TEST(PdfFonts, BaseFontNames) {
    const struct {
        std::string name;
        std::string family;
        std::string style;
        bool bold;
        bool italic;
    } cases[] = {
        {"ABCDEF+Helvetica-BoldOblique", "Helvetica", "BoldOblique", true, true},
        {"Arial,Bold", "Arial", "Bold", true, false},
        {"TimesNewRoman", "TimesNewRoman", "", false, false},
        {"ABCDEF+X", "X", "", false, false},
        {"ABCDE+XY", "ABCDE+XY", "", false, false},
        {"abcdef+Font", "abcdef+Font", "", false, false},
        {"Garamond-ItalicHeavy", "Garamond", "ItalicHeavy", true, true},
        {"ArialBlackOblique", "ArialBlackOblique", "", true, true},
        {"Font-Blk", "Font", "Blk", false, false},
        {"Univers-BLACK", "Univers", "BLACK", true, false},
        {"Foo-", "Foo", "", false, false},
    };
    for (const auto& c : cases) {
        const ParsedFontName parsed = parse_base_font_name(c.name);
        EXPECT_EQ(parsed.family, c.family) << c.name;
        EXPECT_EQ(parsed.style, c.style) << c.name;
        EXPECT_EQ(parsed.bold, c.bold) << c.name;
        EXPECT_EQ(parsed.italic, c.italic) << c.name;
    }
}

// 0 means that no character is known. A suffix after a dot is ignored, so a.sc gives a, while
// .notdef has nothing before the dot. After uni the digits must come in groups of four and only
// the first group counts: uni20AC0041 gives 20AC, uni20AC00 gives 0. The u form needs at least
// four digits, so u12 gives 0.
TEST(PdfFonts, GlyphNames) {
    const struct {
        std::string name;
        char32_t unicode;
    } cases[] = {
        {"a.sc", U'a'}, {"one.oldstyle", U'1'}, {".notdef", 0}, {"", 0}, {"uni20AC", 0x20AC},
        {"uni20ac", 0x20AC}, {"uni20AC0041", 0x20AC}, {"uni20AC00", 0}, {"u1F600", 0x1F600}, {"uniXYZW", 0},
        {"u12", 0}, {"u1F6000Z", 0}, {"uZZZZ", 0}, {"Eacute", 0xC9}, {"eacute", 0xE9}, {"Ncaron", 0},
        {"Ydieresis", 0x178}, {"ydieresis", 0xFF}, {"zcaron", 0x17E}, {"ccedilla", 0xE7}, {"Aring", 0xC5},
        {"ntilde", 0xF1}, {"Euro", 0x20AC}, {"quoteright", 0x2019}, {"apple", 0xF8FF}, {"A", U'A'},
        {"fi", 0xFB01}, {"space.alt", U' '}, {"nosuchglyph", 0},
    };
    for (const auto& c : cases) {
        // Both sides are cast to integers so that a mismatch is printed as plain numbers.
        EXPECT_EQ(static_cast<std::uint32_t>(unicode_for_glyph_name(c.name)), static_cast<std::uint32_t>(c.unicode))
            << c.name;
    }
}

TEST(PdfFonts, SimpleFontEncodings) {
    const struct {
        std::string label;
        // Pasted into the font dictionary. When empty the font has no Encoding entry, and the
        // standard encoding applies.
        std::string encoding;
        // One byte per shown code. The Differences case splits its literal before ABC because
        // those letters are hexadecimal digits and would be swallowed by the escape.
        std::string bytes;
        // One character per byte. In the Differences case 128 starts a run, so Euro is 128 and
        // bullet 129; 65 starts another, where the unknown name makes A U+FFFD, B is named, and C
        // still comes from the base encoding.
        std::u32string text;
    } cases[] = {
        {"standard", "", "'`A\xA4\xE1\x80"s, U"\u2019\u2018A\u2044\u00C6\uFFFD"},
        {"WinAnsi", "/Encoding /WinAnsiEncoding", "'\x80\x81\x9F\xE9\x7F"s, U"'\u20AC\uFFFD\u0178\u00E9\uFFFD"},
        {"MacRoman", "/Encoding /MacRomanEncoding", "\x80\xDB\xF0\xFF"s, U"\u00C4\u20AC\uF8FF\u02C7"},
        {"PDFDoc", "/Encoding /PDFDocEncoding", "\x80\xA0\xFF"s, U"\uFFFD\u00A0\u00FF"},
        {"Differences over WinAnsi",
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /Euro /bullet 65 /nosuchglyph /B] >>",
         "\x80\x81" "ABC"s, U"\u20AC\u2022\uFFFDBC"},
        {"Differences over the standard encoding", "/Encoding << /Differences [39 /quotesingle] >>", "'`"s,
         U"'\u2018"},
    };
    for (const auto& c : cases) {
        const FontFile font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + c.encoding + " >>");
        EXPECT_EQ(font.font.kind, FontKind::type1) << c.label;
        EXPECT_TRUE(unicode_of(font.font.decode(c.bytes)) == c.text) << c.label;
    }
}

TEST(PdfFonts, ControlCodesWidthsAndKinds) {
    // Widths start at FirstChar, so 65 is 600 and 66 is 700, in thousandths of the font size.
    // Other codes take MissingWidth. Flags 32 marks the font as nonsymbolic.
    const FontFile plain("<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /Encoding /WinAnsiEncoding "
                         "/FirstChar 65 /Widths [600 700] /FontDescriptor << /Flags 32 /MissingWidth 250 "
                         "/ItalicAngle -12 >> >>");
    EXPECT_EQ(plain.font.kind, FontKind::true_type);
    EXPECT_TRUE(plain.font.bold);
    // The name says only Bold, so the slant is taken from the nonzero ItalicAngle.
    EXPECT_TRUE(plain.font.italic);
    EXPECT_TRUE(plain.font.has_widths);
    // Five codes: A, line feed, B, space and tab, at indexes 0 to 4.
    const std::vector<Glyph> glyphs = plain.font.decode("A\nB \t");
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(glyphs[0].unicode, U'A');
    EXPECT_FALSE(glyphs[0].control);
    EXPECT_EQ(glyphs[1].unicode, 0xFFFD);
    // In a nonsymbolic simple font, line feed and tab are flagged as control codes but still yield
    // a glyph, so indexes keep matching the bytes.
    EXPECT_TRUE(glyphs[1].control);
    EXPECT_TRUE(glyphs[4].control);
    EXPECT_TRUE(glyphs[3].word_space);
    EXPECT_DOUBLE_EQ(glyphs[0].width, 0.6);
    EXPECT_DOUBLE_EQ(glyphs[2].width, 0.7);
    EXPECT_DOUBLE_EQ(glyphs[3].width, 0.25);
    // 0.88 is the format's default vertical origin, present even in a font that is written
    // horizontally.
    EXPECT_DOUBLE_EQ(glyphs[0].vy, 0.88);
    // 0.6 plus 0.7. The comparison allows a few units of rounding in the last place, which binary
    // fractions need.
    EXPECT_DOUBLE_EQ(plain.font.string_width("AB"), 1.3);

    // Flags 4 marks the font as symbolic. The name has no weight in it, so bold can only come from
    // the thick StemV of 140.
    const FontFile symbolic("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor << /Flags 4 /StemV 140 >> >>");
    EXPECT_TRUE(symbolic.font.symbolic);
    EXPECT_TRUE(symbolic.font.bold);
    // A symbolic font may draw a real glyph at code 10, so the control flag must stay off.
    EXPECT_FALSE(symbolic.font.decode("\n").front().control);

    const FontFile type3("<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 1 /Widths [50] >>");
    EXPECT_EQ(type3.font.kind, FontKind::type3);
    // Type 3 widths are scaled by the FontMatrix and not by a thousandth: 50 times 0.01 is 0.5.
    EXPECT_DOUBLE_EQ(type3.font.decode("\x01\x02"s)[0].width, 0.5);
    // Code 2 lies past the single width and there is no MissingWidth, so it advances by 0.
    EXPECT_DOUBLE_EQ(type3.font.decode("\x01\x02"s)[1].width, 0);
    EXPECT_FALSE(type3.font.decode("\n").front().control);

    const FontFile unknown("<< /Type /Font /Subtype /Nonsense >>");
    // An unknown subtype still loads as a usable Font of kind other; it is not an error.
    EXPECT_EQ(unknown.font.kind, FontKind::other);
    EXPECT_TRUE(unknown.font.family.empty());
}

TEST(PdfFonts, CompositeFonts) {
    // The outer dictionary is left open here, so whoever uses this string must append the
    // remaining keys and the closing brackets.
    const std::string japan = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho /CIDSystemInfo "
                              "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> ";
    // The W array mixes two forms. 1 [250 260] gives CIDs 1 and 2 a width each, 10 12 333 gives
    // one width to CIDs 10 to 12, and 20 [1 2] covers 20 and 21. The entry at 30 is malformed and
    // must not spoil those before it.
    const FontFile identity("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-H "
                            "/DescendantFonts [2 0 R] >>",
                            {japan + "/DW 900 /W [1 [250 260] 10 12 333 20 [1 2] 30 /bad 5] >>"});
    EXPECT_EQ(identity.font.kind, FontKind::type0);
    EXPECT_TRUE(identity.font.two_byte_codes);
    EXPECT_FALSE(identity.font.unicode_codes);
    // Eleven bytes make five two-byte codes, 1, 2, 11, 13 and 21, and the odd last byte is
    // dropped. The s suffix is essential, since an ordinary literal would end at the first zero
    // byte.
    const std::vector<Glyph> glyphs = identity.font.decode("\x00\x01\x00\x02\x00\x0B\x00\x0D\x00\x15\x00"s);
    ASSERT_EQ(glyphs.size(), 5u);
    // CID 1 is the space in the Japan1 collection. The other CIDs shown have no known character
    // here.
    EXPECT_TRUE(unicode_of(glyphs) == U" \uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_DOUBLE_EQ(glyphs[0].width, 0.25);
    EXPECT_DOUBLE_EQ(glyphs[1].width, 0.26);
    EXPECT_DOUBLE_EQ(glyphs[2].width, 0.333);
    // CID 13 is just past the range 10 to 12 and falls back to DW, 900.
    EXPECT_DOUBLE_EQ(glyphs[3].width, 0.9);
    EXPECT_DOUBLE_EQ(glyphs[4].width, 0.002);
    // Word spacing applies to the single-byte code 32, so a two-byte code never gets it here even
    // though it decodes to a space.
    EXPECT_FALSE(glyphs[0].word_space);
    EXPECT_FALSE(glyphs[0].control);

    const FontFile ucs2("<< /Type /Font /Subtype /Type0 /BaseFont /STSong /Encoding /UniGB-UCS2-H "
                        "/DescendantFonts [<< /Subtype /CIDFontType0 >>] >>");
    EXPECT_TRUE(ucs2.font.unicode_codes);
    // Codes are UTF-16 values themselves: 4E2D is kept, while the lone surrogate D800 and the
    // value 0 become U+FFFD.
    EXPECT_TRUE(unicode_of(ucs2.font.decode("\x4E\x2D\xD8\x00\x00\x00"s)) == U"\u4E2D\uFFFD\uFFFD");

    // DW2 lists the origin height, then the advance. In W2 each triple is advance, origin x and
    // origin y, given either in an array for consecutive CIDs or once for a range such as 7 to 9.
    const FontFile vertical("<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [2 0 R] >>",
                            {"<< /Subtype /CIDFontType2 /DW 1000 /W [5 [800]] /DW2 [900 -1100] "
                             "/W2 [5 [-500 400 700] 7 9 -600 300 800] >>"});
    EXPECT_TRUE(vertical.font.vertical);
    const std::vector<Glyph> down = vertical.font.decode("\x00\x05\x00\x06\x00\x08"s);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_DOUBLE_EQ(down[0].w1y, -0.5);
    EXPECT_DOUBLE_EQ(down[0].vx, 0.4);
    EXPECT_DOUBLE_EQ(down[0].vy, 0.7);
    // CID 6 has no entry in W2 and takes the DW2 defaults.
    EXPECT_DOUBLE_EQ(down[1].w1y, -1.1);
    // Without an entry, the origin x is half the glyph's width: DW 1000 gives 0.5.
    EXPECT_DOUBLE_EQ(down[1].vx, 0.5);
    EXPECT_DOUBLE_EQ(down[1].vy, 0.9);
    // CID 8 lies inside the range 7 to 9.
    EXPECT_DOUBLE_EQ(down[2].w1y, -0.6);
    EXPECT_DOUBLE_EQ(down[2].vy, 0.8);
}

TEST(PdfFonts, ToUnicodeCMaps) {
    const auto cmap = [](const std::string& text) {
        return parse_to_unicode_cmap({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
    // The widest two-byte range must fill all 65536 codes and stop there, including its last code
    // FFFF.
    const auto full = cmap("/CIDInit /ProcSet findresource begin 1 beginbfrange <0000> <FFFF> <0000> endbfrange end");
    EXPECT_EQ(full.size(), 65536u);
    EXPECT_EQ(full.at(0x1234), 0x1234u);
    const auto overlapping = cmap("2 beginbfrange <0000> <FFFF> <0000> <0010> <0020> <0041> endbfrange");
    EXPECT_EQ(overlapping.size(), 65536u);
    // Later ranges overwrite earlier ones: 10 maps to 41, so 11 maps to 42. The number of entries
    // stays the same because those codes were already present.
    EXPECT_EQ(overlapping.at(0x11), 0x42u);
    // A range whose end lies below its start maps its first code only.
    const auto reversed = cmap("1 beginbfrange <0100> <00FF> <0041> endbfrange");
    EXPECT_EQ(reversed, (std::map<std::uint32_t, char32_t>{{0x100, 0x41}}));
    // D83D DE00 is a surrogate pair and joins to 1F600. A target of several characters keeps the
    // first, a pair that is not hexadecimal is skipped, and <20> <0041> stands outside any section
    // and has no effect.
    const auto mixed = cmap("begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
                            "3 beginbfchar <01> <D83DDE00> <02> <00> <0003> <0066006C> /x (y) endbfchar "
                            "1 beginbfrange <10> <13> [<0061> /skip <0063>] endbfrange "
                            "<20> <0041> 1 beginbfchar <0102030405> <0042> endbfchar");
    // In the array range, 11 is missing because its element is a name, and 13 because the array
    // ends after three elements. The five-byte code 0102030405 keeps its low 32 bits, 02030405.
    EXPECT_EQ(mixed, (std::map<std::uint32_t, char32_t>{
                         {1, 0x1F600}, {2, 0}, {3, 0x66}, {0x10, 0x61}, {0x12, 0x63}, {0x02030405, 0x42}}));

    // A font's ToUnicode wins over its encoding, but a value of 0 keeps the encoding's.
    const FontFile font("<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding /ToUnicode 2 0 R >>",
                        {stream("", "2 beginbfchar <41> <03A9> <42> <00> endbfchar")});
    // A takes the mapped omega, B is mapped to 0 and so stays B, and C is not in the map at all.
    EXPECT_TRUE(unicode_of(font.font.decode("ABC")) == U"\u03A9BC");
}

// --- Files from independent writers ---

std::string utf8(char32_t c) {
    std::string out;
    // The value picks one to four bytes. U+20AC, for example, takes the three-byte branch and
    // gives E2 82 AC, and U+1F600 the last one, giving F0 9F 98 80.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string without_spaces(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // pdftotext adds spaces and line breaks from the layout and ends pages with a form feed,
        // none of which the shown strings contain. Both sides pass through here before they are
        // compared.
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') {
            out += c;
        }
    }
    return out;
}

// The text of a page's shown strings, decoded with the fonts set by Tf.
std::string page_text(const File& file, const Page& page, std::map<std::string, Font>& fonts) {
    const Object& contents = file.get(page.dictionary, "Contents");
    std::vector<std::uint8_t> data = file.stream_data(contents).data;
    Lexer lexer;
    // The lexer only points into data, so data must stay alive and unchanged until the loop ends.
    lexer.data = data.data();
    lexer.size = data.size();
    std::vector<Object> operands;
    const Font* font = nullptr;
    std::string text;
    // Captures font by reference, so each call uses the font of the latest Tf. Strings shown
    // before any Tf are ignored, as are the numbers inside a TJ array.
    const auto show = [&](const Object& string) {
        if (font != nullptr && string.kind() == Object::Kind::string) {
            for (const Glyph& glyph : font->decode(string.string())) {
                text += utf8(glyph.unicode);
            }
        }
    };
    while (std::optional<Lexer::Token> token = lexer.next()) {
        // Operands come before their operator in a content stream, so values are collected until a
        // keyword arrives.
        if (token->keyword.empty()) {
            operands.push_back(std::move(token->value));
            continue;
        }
        if (token->keyword == "Tf" && operands.size() >= 2) {
            // Tf takes a name and a size, so the name is the second operand from the end.
            const std::string name(operands[operands.size() - 2].name());
            // Resource names are local to a page, so the caller must pass a separate map for each
            // page. A std::map also keeps its elements in place on insertion, so the font pointer
            // stays valid while others are loaded.
            if (!fonts.contains(name)) {
                fonts[name] = load_font(file, file.get(file.get(page.resources, "Font"), name));
            }
            font = &fonts[name];
        } else if ((token->keyword == "Tj" || token->keyword == "'" || token->keyword == "\"") && !operands.empty()) {
            // The double-quote operator has two spacing numbers before its string, so the last
            // operand is the right one for all three operators.
            show(operands.back());
        } else if (token->keyword == "TJ" && !operands.empty() && operands.back().array() != nullptr) {
            for (const Object& element : *operands.back().array()) {
                show(element);
            }
        }
        // Cleared after every operator, handled or not, so that stale operands never reach the
        // next one.
        operands.clear();
    }
    return text;
}

struct PdffontsRow {
    std::string name;
    std::string type;
};

// pdffonts's name and type columns.
std::vector<PdffontsRow> pdffonts(const std::filesystem::path& path) {
    const auto listed = run_command("pdffonts " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(listed.status, 0) << listed.text;
    std::vector<PdffontsRow> rows;
    std::size_t start = 0;
    int line = 0;
    while (start < listed.text.size()) {
        const std::size_t end = listed.text.find('\n', start);
        // If the last line has no line break, end is npos and the length is huge; substr cuts it
        // to what is left.
        const std::string row = listed.text.substr(start, end - start);
        start = end == std::string::npos ? listed.text.size() : end + 1;
        // The first two lines are the heading and its dashes. The type column ends at position 54,
        // so a row shorter than 55 cannot hold both columns.
        if (++line <= 2 || row.size() < 55) {
            continue;
        }
        // The name column is 36 wide, the type column 17.
        rows.push_back({without_spaces(row.substr(0, 36)), row.substr(37, 17)});
        while (!rows.back().type.empty() && rows.back().type.back() == ' ') {
            rows.back().type.pop_back();
        }
    }
    return rows;
}

FontKind kind_of_pdffonts_type(const std::string& type) {
    // Type 1C is a Type 1 font with a compact font program, so its kind is the same.
    if (type == "Type 1" || type == "Type 1C") {
        return FontKind::type1;
    }
    if (type == "TrueType") {
        return FontKind::true_type;
    }
    if (type == "Type 3") {
        return FontKind::type3;
    }
    // CID fonts are listed under their descendant's type, while load_font reports the composite
    // font around them as type0.
    return type.starts_with("CID") ? FontKind::type0 : FontKind::other;
}

// Returns void because the ASSERT macros leave the function with a plain return. They end only
// this helper, not the test that calls it.
void expect_like_poppler(const std::filesystem::path& path, const std::string& label) {
    const std::optional<File> file = File::open(velmor::test::read_bytes(path), nullptr);
    ASSERT_TRUE(file.has_value()) << label;
    // Collected over all pages and keyed by base font name, as pdffonts lists the fonts of the
    // whole document.
    std::map<std::string, FontKind> kinds;
    for (std::size_t i = 0; i < file->pages.size(); ++i) {
        std::map<std::string, Font> fonts;
        const std::string number = std::to_string(i + 1);
        // With -raw the text comes in content stream order, the order in which page_text meets the
        // strings. Pages count from 1, hence the number above.
        const auto theirs =
            run_command("pdftotext -raw -f " + number + " -l " + number + " " + shell_quoted(path) + " - 2>&1");
        ASSERT_EQ(theirs.status, 0) << theirs.text;
        EXPECT_EQ(without_spaces(page_text(*file, file->pages[i], fonts)), without_spaces(theirs.text))
            << label << " page " << number;
        for (const auto& [name, font] : fonts) {
            kinds[font.base_font] = font.kind;
        }
    }
    const std::vector<PdffontsRow> rows = pdffonts(path);
    // Equal counts together with the lookup of each row catch both a font that was missed and one
    // that was made up.
    EXPECT_EQ(rows.size(), kinds.size()) << label;
    for (const PdffontsRow& row : rows) {
        ASSERT_TRUE(kinds.contains(row.name)) << label << ": " << row.name;
        EXPECT_EQ(kinds[row.name], kind_of_pdffonts_type(row.type)) << label << ": " << row.name << " " << row.type;
    }
}

TEST(PdfFonts, GhostscriptType1TextDecodesLikePdftotext) {
    const velmor::test::ScratchFolder folder("velmor-pdf-fonts-gs");
    const std::filesystem::path path = folder / "type1.pdf";
    // Parentheses are escaped for PostScript, and the apostrophe is written as octal 047 because a
    // literal one would end the shell's single quotes around the program. The other octal codes
    // lie above ASCII and so exercise the encoding. Two showpage operators give two pages, each
    // with its own font resources.
    const std::string program =
        "/NimbusSans-Bold findfont 20 scalefont setfont 40 300 moveto (Hello, world) show "
        "/Times-Italic findfont 12 scalefont setfont 40 200 moveto (Second \\(line\\) it\\047s \\251 caf\\351) show "
        "/URWBookman-Light findfont 12 scalefont setfont 40 150 moveto (Bookman \\320 dash) show showpage "
        "/NimbusMonoPS-Regular findfont 10 scalefont setfont 40 100 moveto (mono 12345) show showpage";
    const auto gs = run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" + shell_quoted(path) +
                                " -c '" + program + "' 2>&1");
    ASSERT_EQ(gs.status, 0) << gs.text;
    expect_like_poppler(path, "ghostscript");
}

TEST(PdfFonts, CairoTrueTypeAndIdentityTextDecodesLikePdftotext) {
    const velmor::test::ScratchFolder folder("velmor-pdf-fonts-cairo");
    const std::filesystem::path svg = folder / "text.svg";
    const std::filesystem::path path = folder / "text.pdf";
    // Mixes accented Latin, Greek, a ready-made ligature and a character beyond U+FFFF. The
    // expected text is not spelled out, since pdftotext's reading of the same PDF serves as the
    // reference.
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"120\">"
                             "<text x=\"10\" y=\"30\" font-family=\"Liberation Serif\" font-size=\"20\">"
                             "Grüße, café €5</text>"
                             "<text x=\"10\" y=\"60\" font-family=\"DejaVu Sans\" font-weight=\"bold\" font-size=\"16\">"
                             "Ωmega ∑ fin ﬁ</text>"
                             "<text x=\"10\" y=\"90\" font-family=\"Liberation Mono\" font-size=\"12\">"
                             "Ünïcødé → 😀?</text></svg>";
    velmor::test::write_bytes(svg, sample::bytes_of(text));
    const auto cairo = run_command("rsvg-convert -f pdf -o " + shell_quoted(path) + " " + shell_quoted(svg) + " 2>&1");
    ASSERT_EQ(cairo.status, 0) << cairo.text;
    expect_like_poppler(path, "cairo");
}

}  // namespace
}  // namespace velmor::pdf
