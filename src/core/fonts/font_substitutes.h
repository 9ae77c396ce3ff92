#pragma once

// The font knowledge that needs no font database: a built-in table of 45
// well-known families with their other spellings and ranked substitutes, the
// split of a stored font name into family and style, the design class a name
// suggests, the style category of an OS/2 table, and finding a table inside
// sfnt font data. Names are UTF-8 byte strings. Every function is pure and
// may run on any thread; malformed input gives the neutral answer (no row,
// `Unknown`, `None`, an empty list, no table), never an error.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// What a family's name tells of its design.
enum class FontClass : std::uint8_t {
    Unknown = 0,
    Serif = 1,
    SansSerif = 2,
    Monospace = 3,
    Script = 4,
    Decorative = 5,
    Symbol = 6
};

// What the font picker's style filters compare against; monospace is tested
// separately, by fixed pitch.
enum class FontStyleCategory : std::uint8_t {
    None = 0,
    Serif = 1,
    SansSerif = 2,
    SlabSerif = 3,
    Script = 4,
    Decorative = 5,
    Symbol = 6
};

enum class FontSubstituteKind : std::uint8_t {
    MetricCompatible = 0,  // same character widths as the missing family
    NewerRelease = 1,      // the same design in a newer release
    SimilarDesign = 2,     // a similar design
};

// Rows of the table are static data: nothing in them is owned or freed.
struct FontSubstituteCandidate {
    std::string_view family;
    FontSubstituteKind kind = FontSubstituteKind::SimilarDesign;
    std::string_view link;  // a page that offers the family; may be empty
};

struct FontSubstituteEntry {
    std::string_view family;
    std::span<const std::string_view> aliases;  // other spellings, PostScript names included
    FontClass font_class = FontClass::Unknown;
    std::span<const FontSubstituteCandidate> substitutes;  // in the table's order
};

struct FontSubstituteSuggestion {
    std::string family;
    FontSubstituteKind kind = FontSubstituteKind::SimilarDesign;
};

struct FontSubstituteMatch {
    const FontSubstituteEntry* entry = nullptr;  // a row of the searched table, never null
    std::string style;  // the words stripped from the end, joined by single spaces; empty for a whole match
};

struct FontFamilyAndStyle {
    std::string family;
    std::string style;
};

// The 45 rows of the built-in table, in their order (the first match wins).
[[nodiscard]] std::span<const FontSubstituteEntry> builtin_font_substitutes() noexcept;

// ASCII capitals folded, ASCII small letters, digits and bytes from 0x80 kept,
// every other byte dropped: "Times New Roman PS" and "times-new-roman-ps"
// have one key; non-ASCII letters compare as bytes.
[[nodiscard]] std::string font_substitute_key(std::string_view name);

// The first row the name belongs to, also when it carries style words from
// the face-word list at its end ("Arial-BoldMT" gives Arial with "BoldMT").
[[nodiscard]] std::optional<FontSubstituteMatch> find_font_substitutes(std::string_view name,
                                                                       std::span<const FontSubstituteEntry> table);

// "Helvetica Neue Bold Italic" gives "Helvetica Neue" and "Bold Italic"; a
// name without spaces splits at its first inner hyphen; the family keeps at
// least one word.
[[nodiscard]] FontFamilyAndStyle split_font_family_and_style(std::string_view name);

// The class the words of a name suggest; `Script` and `Decorative` come only
// from the table.
[[nodiscard]] FontClass classify_font_name_words(std::string_view name);
// The class of the name's table row, else that of its words.
[[nodiscard]] FontClass font_class_for_name(std::string_view name);
// The default families of `Serif`, `SansSerif` and `Monospace`, best first;
// empty for every other class.
[[nodiscard]] std::span<const std::string_view> same_class_default_families(FontClass font_class) noexcept;

// The row's installed substitutes: metric-compatible first, then newer
// releases, then similar designs, each tier in table order, every family key
// once (a candidate that is not installed still blocks a later one with its
// key). `installed` is called on the caller's thread; an empty one gives an
// empty list.
[[nodiscard]] std::vector<FontSubstituteSuggestion> rank_font_substitutes(
    const FontSubstituteEntry& entry, const std::function<bool(std::string_view)>& installed);

// From the family class byte (offset 30) and PANOSE (offsets 32, 33) of an
// OS/2 table; `None` for a table shorter than 42 bytes.
[[nodiscard]] FontStyleCategory font_style_category_from_os2(std::span<const std::uint8_t> os2) noexcept;
// The OS/2 answer when it has one, else Symbol for a symbol-only family, else
// the category of the name's class.
[[nodiscard]] FontStyleCategory resolve_font_style_category(FontStyleCategory from_os2, bool symbol_only,
                                                            FontClass font_class) noexcept;

// The bytes of the table with the four-byte tag in a single font or the first
// font of a collection; nothing when the data, its directory or the table
// record does not fit.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> find_sfnt_table(std::span<const std::uint8_t> data,
                                                                           std::string_view tag) noexcept;

}  // namespace velmor
