/*
 * Turns a readable engine-data source into a finished byte block while compiling, and hands out a
 * view of it at run time. Macros holding repeated fragments are pasted into one literal,
 * kTemplateSource. encode_template walks it and passes each output byte to a callback;
 * encoded_size uses that to count and encoded to store, so length and contents follow from the
 * same walk. The result is kTextEngineTemplate, which text_engine_template_bytes returns. After an
 * edit to the source or its macros the size adjusts itself.
 */
#include "formats/psd/text_engine_template.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmor::psd {

namespace {

// The template is written below as engine data whose strings hold UTF-8
// text; at compile time every string becomes the UTF-16 big-endian form
// with a byte order mark that the block uses, "(", ")" and "\" bytes of the
// code units escaped. Within a string of the source a backslash takes the
// next character literally.

template <typename Emit>
constexpr void encode_template(std::string_view source, Emit&& emit) {
    // Sends the high byte first and tests each byte, not the character, since either half may look
    // like a delimiter. U+2029 has the low byte 29, which is ")", so it goes out as 20 5C 29.
    const auto emit_unit = [&emit](unsigned unit) {
        for (const unsigned byte : {unit >> 8, unit & 0xFFu}) {
            if (byte == '(' || byte == ')' || byte == '\\') {
                emit(static_cast<std::uint8_t>('\\'));
            }
            emit(static_cast<std::uint8_t>(byte));
        }
    };
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i++];
        emit(static_cast<std::uint8_t>(c));
        if (c != '(') {
            continue;
        }
        // The mark is written even for a string without characters: "()" becomes 28 FE FF 29.
        // Neither byte needs escaping, so both bypass emit_unit.
        emit(0xFE);
        emit(0xFF);
        // Stops on the closing parenthesis without consuming it, so the outer loop copies it as an
        // ordinary byte. An opening one inside a string does not nest; it is a character that
        // emit_unit escapes.
        while (i < source.size() && source[i] != ')') {
            // Skipping the backslash and taking the next byte unexamined lets a string contain
            // ")"; emit_unit adds the escape the output needs.
            if (source[i] == '\\') {
                ++i;
            }
            // Decodes one UTF-8 character, testing the highest lead-byte range first because the
            // comparisons have no upper bound. The literals must be well-formed and compiled as
            // UTF-8, as continuation bytes are not checked.
            const unsigned lead = static_cast<unsigned char>(source[i]);
            unsigned code_point = lead;
            std::size_t length = 1;
            if (lead >= 0xF0) {
                code_point = lead & 0x07u;
                length = 4;
            } else if (lead >= 0xE0) {
                code_point = lead & 0x0Fu;
                length = 3;
            } else if (lead >= 0xC0) {
                code_point = lead & 0x1Fu;
                length = 2;
            }
            // Each continuation byte adds six bits. U+2019 is E2 80 99: the lead leaves 2, the
            // next byte makes 0x80, the last 0x2019.
            for (std::size_t k = 1; k < length; ++k) {
                code_point = (code_point << 6) | (static_cast<unsigned char>(source[i + k]) & 0x3Fu);
            }
            i += length;
            // Code points past 16 bits take a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // giving D83D and DE00. The template's own characters all take one unit.
            if (code_point >= 0x10000) {
                emit_unit(0xD800 + ((code_point - 0x10000) >> 10));
                emit_unit(0xDC00 + ((code_point - 0x10000) & 0x3FFu));
            } else {
                emit_unit(code_point);
            }
        }
    }
}

// Runs the encoder with a callback that discards the bytes. The array length has to be a constant
// before anything is stored, hence the separate pass.
constexpr std::size_t encoded_size(std::string_view source) {
    std::size_t size = 0;
    encode_template(source, [&size](std::uint8_t) { ++size; });
    return size;
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N> encoded(std::string_view source) {
    // N has to be encoded_size(source): a smaller one would index past the array and stop the
    // compilation, a larger one would leave zero bytes at the end.
    std::array<std::uint8_t, N> bytes{};
    std::size_t at = 0;
    encode_template(source, [&bytes, &at](std::uint8_t byte) { bytes[at++] = byte; });
    return bytes;
}

// Style data: font 1 (MyriadPro-Regular) at 12, automatic leading, scales
// 1, metrics kerning, standard ligatures, black fill and stroke, the
// "Txt2" language 14, mark distance 100.
#define VELMOR_BLACK_PAINT " << /99 /SimplePaint /0 << /0 1 /1 [ 1.0 0.0 0.0 0.0 ] >> >>"
// A macro rather than a constant because only literals join by adjacency. The text ends up in the
// template four times: in the character style sheet, as /2 of the last section, and as /32 in both
// copies of the paragraph properties. A change here reaches all of them.
#define VELMOR_NORMAL_STYLE                                                                                          \
    " << /0 1 /1 12.0 /2 false /3 false /4 true /5 0.0 /6 1.0 /7 1.0 /8 0 /9 0.0 /10 0 /11 1 /12 0 /13 0 /14 0"     \
    " /15 0 /16 0 /17 0.0 /18 true /19 false /20 false /21 false /22 false /23 false /24 false /25 false"             \
    " /26 false /27 false /28 false /29 false /30 0 /31 false /32 false /33 false /34 false /35 1 /36 0.0 /37 2"      \
    " /38 14 /39 0 /40 false /41 2 /42 1 /43 1 /44 .5 /45 2 /46 2 /47 7 /48 0 /49 0 /50 -1.0 /51 -1.0 /52 false"      \
    " /53" VELMOR_BLACK_PAINT " /54" VELMOR_BLACK_PAINT                                                              \
    " /55 true /56 false /57 true /58 false /59 false /60 false /61 0 /62 0 /63 1.0 /64 4.0 /65 0.0 /66 [ ]"         \
    " /67 [ ] /68 0 /69 0 /70 0 /71 0 /72 0.0 /73 0.0 /74 false /75 false /76 0 /77 false /78 false /79 0"          \
    " /80 false /81 false /82 0 /83 false /84 0 /85 0 /86 0.0 /87 100.0 /88 false /91 false /92 0.0 /95 false"      \
    " /96 0 >>"

// Paragraph properties: left aligned, no indents or spacing, automatic
// leading 1.2, the hyphenation defaults, single-line composer, left to
// right; /32 is the paragraph's default style.
#define VELMOR_NORMAL_PARAGRAPH                                                                                    \
    " << /0 0 /1 0.0 /2 0.0 /3 0.0 /4 0.0 /5 0.0 /6 1 /7 1.2 /8 0 /9 false /10 6 /11 2 /12 2 /13 0 /14 36.0"      \
    " /15 true /16 1 /17 [ .8 1.0 1.33 ] /18 [ 0.0 0.0 0.0 ] /19 [ 1.0 1.0 1.0 ] /20 0 /21 false /22 0.0"         \
    " /23 true /24 0 /25 0 /27 /nil /26 false /28 /nil /29 false /30 0 /31 false /32" VELMOR_NORMAL_STYLE           \
    " /33 0 /34 0 /35 1 /36 /nil /37 0 /38 0.0 /39 0 /40 2 /41 false /47 false /48 0 >>"

#define VELMOR_STAMP " << /0 7 /1 11 /2 0 /3 (Photoshop) >>"
// #n writes the argument as text: VELMOR_INDEX(3) gives " << /0 3 >>". The tables that list such
// indices have one per entry, counted from 0, so the nine composition sets go with 0 to 8; a new
// entry needs its index too.
#define VELMOR_INDEX(n) " << /0 " #n " >>"

// name is a literal and joins by adjacency, while type is a bare number and needs # to become
// text.
#define VELMOR_COMPOSITION_SET(name, type) " << /0 << /0 (" name ") /5 << /0 0 /3 " #type " >> >> >>"
// The set arguments are not operands of #, so macros such as VELMOR_HARD_NO_START expand before
// they are pasted. The four strings become /0 to /3 in argument order; swapping two would still
// compile.
#define VELMOR_LINE_BREAKING_SET(name, no_start, no_end, keep, hanging, type)                               \
    " << /0 << /0 (" name ") /5 << /0 (" no_start ") /1 (" no_end ") /2 (" keep ") /3 (" hanging ") /4 " #type \
    " >> >> >>"
// The type alone does not tell entries apart: the six bullet styles share 0 and differ by name.
#define VELMOR_LIST_STYLE(name, type) " << /0 << /0 (" name ") /6 " #type " >> >>"
// n is written into the entry and not derived from its place in the list, so the run from 0 to 45
// is kept in order by hand.
#define VELMOR_QUOTES(n, open, close, single_open, single_close) \
    " << /0 " #n " /1 (" open ") /2 (" close ") /3 (" single_open ") /4 (" single_close ") >>"
#define VELMOR_DOUBLE_QUOTES(n, open, close) " << /0 " #n " /1 (" open ") /2 (" close ") >>"

// The doubled backslash reaches the encoder as one, which marks ")" as a character. Without it the
// string would end there and the characters after it would be copied as raw UTF-8.
#define VELMOR_HARD_NO_START                                                                                        \
    "!\\),.:;?]}\u00A2\u2014\u2019\u201D\u2030\u2103\u2109\u3001\u3002\u3005\u3009\u300B\u300D\u300F\u3011\u3015"   \
    "\u309B\u309C\u309D\u309E\u30FB\u30FD\u30FE\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF61"       \
    "\uFF63\uFF64\uFF65\uFF9E\uFF9F\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3"       \
    "\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u30FC"
// The leading "(" needs no backslash, because inside a string the encoder looks only for ")" and
// the backslash; it is stored as 00 5C 28.
#define VELMOR_HARD_NO_END "([{\u00A3\u00A7\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3012\u3014\uFF03\uFF04\uFF08\uFF20\uFF3B\uFF5B\uFFE5"
// Each character here is also in VELMOR_HARD_NO_START, which adds ASCII punctuation, small kana
// and some signs such as U+2030.
#define VELMOR_SOFT_NO_START                                                                                        \
    "\u2019\u201D\u3001\u3002\u3005\u3009\u300B\u300D\u300F\u3011\u3015\u309D\u309E\u30FB\u30FD\u30FE\uFF01"        \
    "\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF61\uFF63\uFF64\uFF65\uFF9E\uFF9F"
// Not a subset of the hard list: U+FF62, U+00A5, U+FFE1 and U+FF0B are missing from
// VELMOR_HARD_NO_END, so neither list can stand in for the other.
#define VELMOR_SOFT_NO_END "\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\uFF08\uFF3B\uFF5B\uFF62\u00A3\u00A5\uFF04\uFFE1\uFFE5\uFF0B"
#define VELMOR_KEEP_TOGETHER "\u2014\u2025\u2026"
#define VELMOR_HANGING "\u3001\u3002.,"

// The adjacent literals form one string with no outer dictionary marks: /98, /0 and /1 stand at
// the top level. Most pieces begin with a space, which keeps a value apart from the key before it.
// C++ escapes are resolved before encoding, so (\r) holds a real carriage return, stored as 00 0D
// after the mark. The encoder does not check that brackets and dictionaries balance.
constexpr std::string_view kTemplateSource =
    " /98 << /0 14 >>"
    " /0 <<"
    // Fonts.
    " /1 << /0 ["
    " << /0 << /99 /CoolTypeFont /0 << /0 (AdobeInvisFont) /2 0 >> >> >>"
    " << /0 << /99 /CoolTypeFont /0 << /0 (MyriadPro-Regular) /2 0 /5 (Version 2.106;PS 2.000) >> >> >>"
    " ] >>"
    // Character classes of the composition tables.
    " /2 << /0 [ << /0 << /0 () >> >> ] /1 [" VELMOR_INDEX(0) " ] >>"
    // Character-composition sets.
    " /3 << /0 ["
    VELMOR_COMPOSITION_SET("Photoshop6MojiKumiSet4", 4)
    VELMOR_COMPOSITION_SET("Photoshop6MojiKumiSet3", 3)
    VELMOR_COMPOSITION_SET("Photoshop6MojiKumiSet2", 2)
    VELMOR_COMPOSITION_SET("Photoshop6MojiKumiSet1", 1)
    VELMOR_COMPOSITION_SET("YakumonoHankaku", 1)
    VELMOR_COMPOSITION_SET("GyomatsuYakumonoHankaku", 3)
    VELMOR_COMPOSITION_SET("GyomatsuYakumonoZenkaku", 4)
    VELMOR_COMPOSITION_SET("YakumonoZenkaku", 2)
    VELMOR_COMPOSITION_SET("GyomatsuYakumonoZenkakuOrHankaku", 3)
    " ] /1 [" VELMOR_INDEX(0) VELMOR_INDEX(1) VELMOR_INDEX(2) VELMOR_INDEX(3) VELMOR_INDEX(4) VELMOR_INDEX(5)
    VELMOR_INDEX(6) VELMOR_INDEX(7) VELMOR_INDEX(8) " ] >>"
    // Line-breaking sets: characters that may not start a line, may not end
    // one, are kept together, and may hang past the margin.
    " /4 << /0 ["
    VELMOR_LINE_BREAKING_SET("None", "", "", "", "", 0)
    VELMOR_LINE_BREAKING_SET("PhotoshopKinsokuHard", VELMOR_HARD_NO_START, VELMOR_HARD_NO_END, VELMOR_KEEP_TOGETHER,
                             VELMOR_HANGING, 1)
    VELMOR_LINE_BREAKING_SET("PhotoshopKinsokuSoft", VELMOR_SOFT_NO_START, VELMOR_SOFT_NO_END, VELMOR_KEEP_TOGETHER,
                             VELMOR_HANGING, 2)
    VELMOR_LINE_BREAKING_SET("Hard", VELMOR_HARD_NO_START, VELMOR_HARD_NO_END, VELMOR_KEEP_TOGETHER, VELMOR_HANGING,
                             1)
    VELMOR_LINE_BREAKING_SET("Soft", VELMOR_SOFT_NO_START, VELMOR_SOFT_NO_END, VELMOR_KEEP_TOGETHER, VELMOR_HANGING,
                             2)
    VELMOR_LINE_BREAKING_SET("Soft_v2", VELMOR_SOFT_NO_START, VELMOR_SOFT_NO_END, VELMOR_KEEP_TOGETHER,
                             VELMOR_HANGING, 2)
    " ] /1 [" VELMOR_INDEX(0) VELMOR_INDEX(1) VELMOR_INDEX(2) VELMOR_INDEX(3) VELMOR_INDEX(4) VELMOR_INDEX(5)
    " ] >>"
    // Character style sheets.
    " /5 << /0 [ << /0 << /0 (Normal RGB) /6" VELMOR_NORMAL_STYLE " >> >> ] /1 [" VELMOR_INDEX(0) " ] >>"
    // List styles.
    " /9 << /0 ["
    VELMOR_LIST_STYLE("kPredefinedNumericListStyleTag", 1)
    VELMOR_LIST_STYLE("kPredefinedUppercaseAlphaListStyleTag", 2)
    VELMOR_LIST_STYLE("kPredefinedLowercaseAlphaListStyleTag", 3)
    VELMOR_LIST_STYLE("kPredefinedUppercaseRomanListStyleTag", 4)
    VELMOR_LIST_STYLE("kPredefinedLowercaseRomanListStyleTag", 5)
    VELMOR_LIST_STYLE("kPredefinedBulletListStyleTag", 0)
    VELMOR_LIST_STYLE("kPredefinedHollowBulletListStyleTag", 0)
    VELMOR_LIST_STYLE("kPredefinedSquareBulletListStyleTag", 0)
    VELMOR_LIST_STYLE("kPredefinedDiamondBulletListStyleTag", 0)
    VELMOR_LIST_STYLE("kPredefinedArrowBulletListStyleTag", 0)
    VELMOR_LIST_STYLE("kPredefinedCheckBulletListStyleTag", 0)
    " ] /1 [" VELMOR_INDEX(0) VELMOR_INDEX(1) VELMOR_INDEX(2) VELMOR_INDEX(3) VELMOR_INDEX(4) VELMOR_INDEX(5)
    VELMOR_INDEX(6) VELMOR_INDEX(7) VELMOR_INDEX(8) VELMOR_INDEX(9) VELMOR_INDEX(10) " ] >>"
    // Paragraph sheets.
    " /6 << /0 [ << /0 << /0 (Normal RGB) /5" VELMOR_NORMAL_PARAGRAPH " >> >> ] /1 [" VELMOR_INDEX(0) " ] >>"
    // Text frames.
    " /8 << /0 [ ] >>"
    " >>"
    " /1 <<"
    " /4" VELMOR_STAMP
    // Document settings: special characters with their classes, superscript
    // and subscript size and position, small caps size, quotation marks by
    // language.
    " /0 <<"
    " /0 [ << /0 ( ) /1 (1) >> << /0 (\r) /1 (6) >> << /0 (\t) /1 (0) >> << /0 (\u2029) /1 (6) >>"
    " << /0 (\u0003) /1 (9) >> << /0 (\u3000) /1 (1) >> << /0 (\u00AD) /1 (3) >> ]"
    " /1 0 /2 0 /3 .583 /4 .333 /5 .583 /6 .333 /7 .7 /8 true"
    " /9 ["
    VELMOR_QUOTES(0, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(1, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(2, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(3, "\u00AB", "\u00BB", "\u2039", "\u203A")
    VELMOR_QUOTES(4, "\u00AB", "\u00BB", "\u2039", "\u203A")
    VELMOR_QUOTES(5, "\u201E", "\u201C", "\u201A", "\u2018")
    VELMOR_QUOTES(6, "\u201E", "\u201C", "\u201A", "\u2018")
    VELMOR_QUOTES(7, "\u00AB", "\u00BB", "\u2039", "\u203A")
    VELMOR_QUOTES(8, "\u00AB", "\u00BB", "\u201C", "\u201D")
    VELMOR_QUOTES(9, "\u00AB", "\u00BB", "\u201C", "\u201D")
    VELMOR_QUOTES(10, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(11, "\u201D", "\u201D", "\u2019", "\u2019")
    VELMOR_QUOTES(12, "\u201D", "\u201D", "\u2019", "\u2019")
    VELMOR_QUOTES(13, "\u00BB", "\u00AB", "\u203A", "\u2039")
    VELMOR_QUOTES(14, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(15, "\u201E", "\u201D", "\u201A", "\u2019")
    VELMOR_QUOTES(16, "\u201E", "\u201D", "\u201A", "\u2019")
    VELMOR_QUOTES(17, "\u00AB", "\u00BB", "\u201E", "\u201C")
    VELMOR_QUOTES(18, "\u00AB", "\u00BB", "\u201E", "\u201C")
    VELMOR_QUOTES(19, "\u201E", "\u201C", "\u201A", "\u2018")
    VELMOR_QUOTES(20, "\u201E", "\u201C", "\u201A", "\u2018")
    VELMOR_QUOTES(21, "\u201E", "\u201D", "\u00BB", "\u00AB")
    VELMOR_QUOTES(22, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(23, "\u201E", "\u201C", "\u201A", "\u2018")
    VELMOR_QUOTES(24, "\u201E", "\u201C", "\u201A", "\u2018")
    VELMOR_QUOTES(25, "\u00AB", "\u00BB", "\u2018", "\u2019")
    VELMOR_QUOTES(26, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(27, "\u201E", "\u201D", "\u2019", "\u2019")
    VELMOR_QUOTES(28, "\u00AB", "\u00BB", "\u201E", "\u201C")
    VELMOR_QUOTES(29, "\u201E", "\u201C", "\u2018", "\u2019")
    VELMOR_QUOTES(30, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(31, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(32, "\u201E", "\u201C", "\u201A", "\u2018")
    VELMOR_QUOTES(33, "\u00AB", "\u00BB", "\u2039", "\u203A")
    VELMOR_QUOTES(34, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(35, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(36, "\u300C", "\u300D", "\u300E", "\u300F")
    VELMOR_QUOTES(37, "\u300C", "\u300D", "\u300E", "\u300F")
    VELMOR_QUOTES(38, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(39, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(40, "\u201C", "\u201D", "\u2018", "\u2019")
    VELMOR_QUOTES(41, "\u00AB", "\u00BB", "\u2039", "\u203A")
    VELMOR_QUOTES(42, "\u201D", "\u201C", "\u2019", "\u2018")
    VELMOR_DOUBLE_QUOTES(43, "\u00AB", "\u00BB")
    VELMOR_DOUBLE_QUOTES(44, "\"", "\"")
    VELMOR_DOUBLE_QUOTES(45, "\u201C", "\u201D")
    " ]"
    " /15 << /0 () >> /16 true /17 0"
    " >>"
    " /5 [ << /0 0 /1" VELMOR_STAMP " /2 (1111111111111111111111111101111111111111111110000000000000) /3 (01110)"
    " /4 [ ] >> ]"
    // Text objects.
    " /1 [ ]"
    // The normal style sheet data and paragraph properties.
    " /2" VELMOR_NORMAL_STYLE
    " /3" VELMOR_NORMAL_PARAGRAPH
    " >>";

#undef VELMOR_BLACK_PAINT
#undef VELMOR_NORMAL_STYLE
#undef VELMOR_NORMAL_PARAGRAPH
#undef VELMOR_STAMP
#undef VELMOR_INDEX
#undef VELMOR_COMPOSITION_SET
#undef VELMOR_LINE_BREAKING_SET
#undef VELMOR_LIST_STYLE
#undef VELMOR_QUOTES
#undef VELMOR_DOUBLE_QUOTES
#undef VELMOR_HARD_NO_START
#undef VELMOR_HARD_NO_END
#undef VELMOR_SOFT_NO_START
#undef VELMOR_SOFT_NO_END
#undef VELMOR_KEEP_TOGETHER
#undef VELMOR_HANGING

// The inner call supplies the length, the outer one the bytes. constexpr forces both into
// compilation, so nothing is initialised at start-up; growth of the source counts against the
// compiler's limits on constant evaluation.
constexpr auto kTextEngineTemplate = encoded<encoded_size(kTemplateSource)>(kTemplateSource);

}  // namespace

// The span refers to the constant array itself, so it stays valid for the life of the program; a
// caller that needs different bytes has to change a copy.
std::span<const std::uint8_t> text_engine_template_bytes() noexcept {
    return kTextEngineTemplate;
}

}  // namespace velmor::psd
