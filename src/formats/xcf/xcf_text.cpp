// GIMP text layers: the serialized text object of the "gimp-text-layer"
// parasite, and the text-layer metadata made of it (plain text, font,
// character and paragraph runs, box and a pending outline).

#include "formats/xcf/xcf_document_p.h"

#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace velmor::xcf::detail {

namespace {

using SNode = sexpr::Node;

// Yields nothing for a list or an empty atom, so callers choose their own fallback: colours and
// numeric fields use 0.0, while the dash entry counts as not dashed.
std::optional<double> number_of(const SNode& node) {
    if (node.is_list || node.text.empty()) {
        return std::nullopt;
    }
    return leading_number(node.text);
}

// Tests for a (key value ...) list whose first two children are atoms. Callers rely on it before
// reading children[0].text and children[1].text, so both the size and the atom checks must stay.
bool is_sub_form(const SNode& node) {
    return node.is_list && node.children.size() >= 2 && !node.children[0].is_list && !node.children[1].is_list;
}

// Reads two colour notations. The color-rgb and color-rgba forms carry plain components, and the
// color form carries a format string and a block of raw bytes that gegl_color_to_srgb converts.
// Anything else gives nullopt, which lets the caller keep the colour it already has.
std::optional<SrgbColor> color_of(const SNode& node) {
    if (!node.is_list || node.children.empty() || node.children[0].is_list) {
        return std::nullopt;
    }
    const std::string& kind = node.children[0].text;
    if (kind == "color-rgb" || kind == "color-rgba") {
        // Components that are absent keep these defaults, so (color-rgb 1 0.5) becomes red 1,
        // green 0.5, blue 0, alpha 1. A component that is present but unreadable becomes 0
        // instead, alpha included, and values outside 0 to 1 are clamped.
        std::array<double, 4> values{0.0, 0.0, 0.0, 1.0};
        for (std::size_t i = 1; i < node.children.size() && i <= 4; ++i) {
            values[i - 1] = std::clamp(number_of(node.children[i]).value_or(0.0), 0.0, 1.0);
        }
        return SrgbColor{values[0], values[1], values[2], values[3]};
    }
    // Child 1 names the format and child 3 holds the bytes; child 2 is not consulted. The byte
    // string's own length is passed on, because the data may contain zero bytes.
    if (kind == "color" && node.children.size() >= 4 && node.children[1].is_string && node.children[3].is_string) {
        const std::string& bytes = node.children[3].text;
        return gegl_color_to_srgb(node.children[1].text,
                                  {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    return std::nullopt;
}

// Adds one entry that maps a font name used in markup to its real names. MarkupParser::span looks
// these entries up by name. The name must be an atom and the third child a list of sub-forms;
// other shapes are dropped, as are entries after the first 1000, which bounds memory and lookup
// time.
void read_markup_font(const SNode& form, TextParasite& parasite) {
    if (form.children.size() < 3 || form.children[1].is_list || !form.children[2].is_list ||
        parasite.markup_fonts.size() >= 1000) {
        return;
    }
    TextParasite::MarkupFont font;
    font.name = form.children[1].text;
    for (const SNode& sub : form.children[2].children) {
        if (!is_sub_form(sub)) {
            continue;
        }
        const std::string& key = sub.children[0].text;
        if (key == "fullname") {
            font.fullname = sub.children[1].text;
        } else if (key == "family") {
            font.family = sub.children[1].text;
        } else if (key == "style") {
            font.style = sub.children[1].text;
        }
    }
    parasite.markup_fonts.push_back(std::move(font));
}

// Gives the number of pixels in one unit at a resolution in pixels per inch. At 300 ppi, 12 points
// are 12 * 300 / 72 = 50 pixels. An unknown unit gives nullopt, so each caller decides whether
// that rejects the text or only zeroes a length.
std::optional<double> unit_scale(const std::string& unit, double resolution) {
    if (unit == "pixels" || unit == "pixel") {
        return 1.0;
    }
    if (unit == "points") {
        return resolution / 72.0;
    }
    if (unit == "inches") {
        return resolution;
    }
    if (unit == "millimeters") {
        return resolution / 25.4;
    }
    if (unit == "picas") {
        return resolution / 6.0;
    }
    return std::nullopt;
}

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 names survive and the result
// does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// These names stand for a kind of typeface rather than a particular font. choose_font_from
// therefore prefers a more specific name from the font string when the family is one of them.
bool is_generic(const std::string& family) {
    const std::string l = lower(family);
    return l == "sans-serif" || l == "sans" || l == "serif" || l == "monospace" || l == "mono";
}

using Rgb = std::array<std::uint8_t, 3>;

// The style in force at one point of the markup. An unset optional means that no tag has
// overridden the value, and apply_text_parasite then falls back to the layer's base value. The
// plain flags have no such state, so they must be seeded from the base style before parsing.
struct MarkupStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::optional<Rgb> color;
    std::optional<double> size;
    std::optional<std::string> family;
    std::optional<std::string> style;
    double rise = 0.0;
    std::optional<double> letter_spacing;
};

struct MarkupRun {
    std::string text;
    MarkupStyle style;
};

// Maps 0..1 to a byte by rounding to nearest: 0.5 gives 127.5, which becomes 128. The clamp keeps
// the cast within the byte's range.
std::uint8_t colour_component(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::round(value * 255.0), 0.0, 255.0));
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Requires a character that is_hex accepts. Anything that is neither a digit nor a lower-case hex
// letter is treated as upper case without a check.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

// Accepts # followed by 6, 8 or 12 hex digits; colour names and other lengths give nullopt. With 8
// digits the last two are ignored.
std::optional<Rgb> parse_hex_color(std::string_view value) {
    if (value.empty() || value[0] != '#') {
        return std::nullopt;
    }
    const std::string_view digits = value.substr(1);
    if ((digits.size() != 6 && digits.size() != 8 && digits.size() != 12) ||
        !std::all_of(digits.begin(), digits.end(), is_hex)) {
        return std::nullopt;
    }
    // Twelve digits mean four per channel, and only the upper two are kept, so #ffff80000000 gives
    // ff, 80 and 00. The shorter forms use two digits per channel.
    const std::size_t step = digits.size() == 12 ? 4 : 2;
    Rgb rgb{};
    for (std::size_t c = 0; c < 3; ++c) {
        rgb[c] = static_cast<std::uint8_t>(hex_value(digits[c * step]) * 16 + hex_value(digits[c * step + 1]));
    }
    return rgb;
}

// A numeric entity's code point, or U+FFFD when it cannot be read.
std::uint32_t numeric_entity(std::string_view name) {
    // The name still starts with its #, as in #65 or #x41, so one character is dropped for decimal
    // and two for hex.
    const bool hex = name.size() >= 2 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    // from_chars skips neither blanks nor a plus sign and takes no minus for an unsigned type, so
    // blanks and the sign are consumed by hand first.
    while (!digits.empty() && (digits[0] == ' ' || digits[0] == '\t' || digits[0] == '\n' || digits[0] == '\r' ||
                               digits[0] == '\v' || digits[0] == '\f')) {
        digits.remove_prefix(1);
    }
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // Having no digits, overflowing 64 bits, being negative or lying above the last Unicode code
    // point all lead to the replacement character. Minus zero is accepted as 0, and trailing
    // characters after the digits are ignored, so #65z gives 65.
    if (result.ptr == digits.data() || result.ec != std::errc{} || (negative && value != 0) || value > 0x10FFFF) {
        return 0xFFFD;
    }
    return static_cast<std::uint32_t>(value);
}

// Finds name="value" or name='value' in the content of a tag and returns the value with its
// entities decoded. A candidate that fails a check does not end the search, and the first one that
// passes wins.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        // The name must start the content or follow a blank. Otherwise a search for color would
        // match the tail of a longer name such as xcolor. A longer name with the same start, like
        // font_desc for font, is rejected below because no equals sign follows the match.
        if (at > 0 && tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r') {
            continue;
        }
        std::size_t p = at + name.size();
        const auto blanks = [&] {
            while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '\n' || tag[p] == '\r')) {
                ++p;
            }
        };
        blanks();
        if (p >= tag.size() || tag[p] != '=') {
            continue;
        }
        ++p;
        blanks();
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) {
            continue;
        }
        const char quote = tag[p];
        // The value ends at the same kind of quote that opened it, so a double-quoted value may
        // contain apostrophes.
        const std::size_t end = tag.find(quote, p + 1);
        if (end == std::string_view::npos) {
            continue;
        }
        return decode_entities(tag.substr(p + 1, end - p - 1));
    }
    return std::nullopt;
}

// A leading number of an attribute, in 1024ths unless it is "...pt".
std::optional<double> markup_number(const std::string& value, bool points_allowed) {
    const std::optional<double> number = leading_number(value);
    if (!number) {
        return std::nullopt;
    }
    // The length check demands at least one character before the suffix. With points allowed, both
    // 12pt and 12288 give 12, since 12288 / 1024 = 12.
    if (points_allowed && value.size() >= 3 && value.ends_with("pt")) {
        return *number;
    }
    return *number / 1024.0;
}

// Turns markup into runs of decoded text, each with the style in force where it stood. A stack
// holds one style per open element, and the top one applies to the text being collected. The
// parser keeps references to the parasite and the context, so both must outlive it, and parse
// moves the runs out, so an instance serves one call.
class MarkupParser {
public:
    MarkupParser(const TextParasite& parasite, const TextLayerContext& context, MarkupStyle base)
        : parasite_(parasite), context_(context) {
        // The bottom entry is the base style. The closing-tag branch never pops it, so
        // stack_.back() is valid throughout.
        stack_.push_back(std::move(base));
    }

    std::vector<MarkupRun> parse(std::string_view markup) {
        std::size_t at = 0;
        while (at < markup.size()) {
            const char c = markup[at];
            if (c != '<') {
                pending_.push_back(c);
                ++at;
                continue;
            }
            // A tag ends at the first closing angle bracket, even one inside a quoted attribute.
            // If there is none, the rest of the markup, opening bracket included, is kept as text.
            const std::size_t close = markup.find('>', at + 1);
            if (close == std::string_view::npos) {
                pending_.append(markup.substr(at));
                break;
            }
            // Must come before tag(), which changes the top of the stack. The text gathered so far
            // belongs to the style that was in force before this tag.
            flush();
            tag(markup.substr(at + 1, close - at - 1));
            at = close + 1;
        }
        flush();
        return std::move(runs_);
    }

private:
    void flush() {
        if (!pending_.empty()) {
            // Entities are decoded after the markup has been split at its tags, so an escaped
            // less-than sign becomes text and cannot open a tag.
            runs_.push_back({decode_entities(pending_), stack_.back()});
            pending_.clear();
        }
    }

    void tag(std::string_view content) {
        if (!content.empty() && content[0] == '/') {
            // The name in a closing tag is not compared with the element being closed; each one
            // pops a single level. Surplus closing tags stop at the base style.
            if (stack_.size() > 1) {
                stack_.pop_back();
            }
            return;
        }
        std::size_t length = 0;
        while (length < content.size() && ((content[length] >= 'a' && content[length] <= 'z') ||
                                           (content[length] >= 'A' && content[length] <= 'Z'))) {
            ++length;
        }
        const std::string_view element = content.substr(0, length);
        const bool self_closing = !content.empty() && content.back() == '/';
        // Works on a copy of the enclosing style, so nested elements add to it and popping
        // restores the previous state without undoing individual changes.
        MarkupStyle style = stack_.back();
        if (element == "b") {
            style.bold = true;
        } else if (element == "i") {
            style.italic = true;
        } else if (element == "u") {
            style.underline = true;
        } else if (element == "s") {
            style.strikethrough = true;
        } else if (element == "span") {
            span(content, style);
        }
        // A self-closing element has no content to style and no closing tag to pop it, so nothing
        // is pushed. The markup element is the plain outer wrapper: in balanced input its closing
        // tag finds only the base style and pops nothing.
        if (self_closing || element == "markup") {
            return;
        }
        // Elements without a branch above are pushed as well, with an unchanged style, so that
        // their closing tags stay paired with an entry.
        stack_.push_back(std::move(style));
        // Bounds the number of style copies. The base takes one entry, so 63 elements may be open
        // at once and opening the 64th throws.
        if (stack_.size() >= 65) {
            throw ImportError("the text markup nests too deeply");
        }
    }

    // The first spelling wins whenever it is present, even with an empty value.
    static std::optional<std::string> either(std::string_view content, std::string_view first,
                                             std::string_view second) {
        std::optional<std::string> value = attribute(content, first);
        return value ? value : attribute(content, second);
    }

    // Applies the attributes in a fixed order, not in the order they are written. The font comes
    // first because it sets family, style, bold and italic together, and the narrower attributes
    // after it then override single parts.
    void span(std::string_view content, MarkupStyle& style) const {
        if (const std::optional<std::string> font = either(content, "font", "font_desc")) {
            const TextParasite::MarkupFont* known = nullptr;
            for (const TextParasite::MarkupFont& entry : parasite_.markup_fonts) {
                // The loop runs to the end on purpose of the comparison, so the last of several
                // entries with the same name is used. A name with no entry is parsed as a font
                // description by choose_font_from.
                if (entry.name == *font) {
                    known = &entry;
                }
            }
            const FontChoice choice = known != nullptr ? choose_font_from(known->fullname, known->family, known->style)
                                                       : choose_font_from(*font, {}, {});
            style.family = choice.family;
            style.style = choice.style;
            style.bold = choice.bold;
            style.italic = choice.italic;
        }
        if (const std::optional<std::string> color = either(content, "foreground", "color")) {
            // Assigned even when parsing fails. An unreadable colour therefore clears the override
            // and the run takes the base colour, whereas an unreadable size below leaves the
            // inherited size in place.
            style.color = parse_hex_color(*color);
        }
        if (const std::optional<std::string> weight = attribute(content, "weight")) {
            bool bold = *weight == "bold" || *weight == "heavy" || *weight == "ultrabold";
            if (!weight->empty() && (*weight)[0] >= '0' && (*weight)[0] <= '9') {
                // Stays 0 if the number does not fit, which counts as not bold. Numeric weights
                // are bold from 600 up, so 500 is not and 700 is.
                long value = 0;
                std::from_chars(weight->data(), weight->data() + weight->size(), value);
                bold = value >= 600;
            }
            style.bold = bold;
        }
        if (const std::optional<std::string> italic = attribute(content, "style")) {
            style.italic = *italic == "italic" || *italic == "oblique";
        }
        if (const std::optional<std::string> size = attribute(content, "size")) {
            if (const std::optional<double> points = markup_number(*size, true); points && *points > 0.0) {
                // Points become pixels here, so sizes in the style are already in the unit of the
                // layer's base size. At 144 ppi, 12pt gives 24 pixels.
                style.size = *points * context_.resolution / 72.0;
            }
        }
        if (const std::optional<std::string> family = either(content, "font_family", "face")) {
            style.family = *family;
            // A style name taken from an earlier font belongs to that font's family, so it is
            // dropped when the family is replaced. Bold and italic are kept.
            style.style.reset();
        }
        if (const std::optional<std::string> underline = attribute(content, "underline")) {
            style.underline = *underline != "none" && *underline != "false";
        }
        if (const std::optional<std::string> strike = attribute(content, "strikethrough")) {
            style.strikethrough = *strike == "true";
        }
        if (const std::optional<std::string> rise = attribute(content, "rise")) {
            if (const std::optional<double> value = markup_number(*rise, false)) {
                style.rise = *value;
            }
        }
        if (const std::optional<std::string> spacing = attribute(content, "letter_spacing")) {
            if (const std::optional<double> value = markup_number(*spacing, false)) {
                style.letter_spacing = *value;
            }
        }
    }

    const TextParasite& parasite_;
    const TextLayerContext& context_;
    std::string pending_;
    std::vector<MarkupStyle> stack_;
    std::vector<MarkupRun> runs_;
};

// Counts UTF-16 code units in UTF-8 text, the unit of run starts and lengths. Continuation bytes
// are skipped, and a lead byte from F0 up starts a character that needs a surrogate pair. The
// letter a followed by an emoji outside the basic plane gives 1 + 2 = 3.
std::int32_t utf16_units(std::string_view text) {
    std::int32_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// Shortest general form with at most 6 significant digits, whatever the locale.
std::string short_number(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string hex_colour(const Rgb& rgb) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    for (const std::uint8_t c : rgb) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

}  // namespace

// Walks the top-level (key value ...) forms and copies known keys into the result. Unknown keys
// and malformed forms are skipped, and fields without a usable entry keep their defaults. When a
// string or number key is repeated, the later usable entry replaces the earlier one.
TextParasite parse_text_parasite(std::string_view data) {
    TextParasite parasite;
    sexpr::Parser parser{data, 0};
    const std::vector<SNode> nodes = parser.parse_all();
    const auto string_field = [](const SNode& value, std::string& field) {
        if (!value.is_list) {
            field = value.text;
        }
    };
    for (const SNode& node : nodes) {
        if (!node.is_list || node.children.size() < 2 || node.children[0].is_list) {
            continue;
        }
        const std::string& key = node.children[0].text;
        const SNode& value = node.children[1];
        // The two tables map keys to members for entries that need only their first value. They
        // are not part of the else-if chain below because font and markup need both: the string is
        // stored here and the sub-forms after it are read there.
        static constexpr std::pair<const char*, std::string TextParasite::*> kStrings[] = {
            {"text", &TextParasite::text},
            {"markup", &TextParasite::markup},
            {"font", &TextParasite::font},
            {"font-size-unit", &TextParasite::font_size_unit},
            {"justify", &TextParasite::justify},
            {"box-mode", &TextParasite::box_mode},
            {"base-direction", &TextParasite::base_direction},
            {"outline", &TextParasite::outline},
            {"outline-direction", &TextParasite::outline_direction},
            {"outline-unit", &TextParasite::outline_unit},
            {"outline-custom-style", &TextParasite::outline_custom_style},
        };
        static constexpr std::pair<const char*, double TextParasite::*> kNumbers[] = {
            {"font-size", &TextParasite::font_size},         {"indent", &TextParasite::indent},
            {"line-spacing", &TextParasite::line_spacing},   {"letter-spacing", &TextParasite::letter_spacing},
            {"box-width", &TextParasite::box_width},         {"box-height", &TextParasite::box_height},
            {"outline-width", &TextParasite::outline_width},
        };
        for (const auto& [name, field] : kStrings) {
            if (key == name) {
                string_field(value, parasite.*field);
            }
        }
        for (const auto& [name, field] : kNumbers) {
            if (key == name) {
                // Unlike a string entry holding a list, which is ignored, an unreadable number
                // overwrites the field with 0.
                parasite.*field = number_of(value).value_or(0.0);
            }
        }
        if (key == "antialias" && !value.is_list) {
            parasite.antialias = value.text != "no";
        } else if (key == "outline-dash-info") {
            const std::optional<double> dash = number_of(value);
            parasite.outline_dashed = dash && *dash > 0.0;
        } else if (key == "color" || key == "outline-foreground") {
            // The flag is set together with the colour, and only when it could be read.
            // apply_text_parasite uses the flag to tell a stored colour from the black it assumes
            // otherwise.
            if (const std::optional<SrgbColor> color = color_of(value)) {
                const bool text_colour = key == "color";
                (text_colour ? parasite.color : parasite.outline_foreground) = *color;
                (text_colour ? parasite.has_color : parasite.has_outline_foreground) = true;
            }
        } else if (key == "font") {
            for (std::size_t i = 2; i < node.children.size(); ++i) {
                const SNode& sub = node.children[i];
                if (!is_sub_form(sub)) {
                    continue;
                }
                const std::string& sub_key = sub.children[0].text;
                if (sub_key == "fullname") {
                    // Replaces the name that the string table stored from child 1 of this same
                    // form, so the table has to run first. Without a fullname entry that first
                    // name remains.
                    parasite.font = sub.children[1].text;
                } else if (sub_key == "family") {
                    parasite.font_family = sub.children[1].text;
                } else if (sub_key == "style") {
                    parasite.font_style = sub.children[1].text;
                } else if (sub_key == "psname") {
                    parasite.font_psname = sub.children[1].text;
                }
            }
        } else if (key == "markup") {
            for (std::size_t i = 2; i < node.children.size(); ++i) {
                const SNode& sub = node.children[i];
                if (sub.is_list && !sub.children.empty() && !sub.children[0].is_list &&
                    sub.children[0].text == "markupfont") {
                    read_markup_font(sub, parasite);
                }
            }
        } else if (key == "markupfont") {
            read_markup_font(node, parasite);
        }
    }
    return parasite;
}

// Makes a single pass and does not look at its own output again, so &amp;lt; becomes &lt; and not
// a less-than sign. Text that is not a recognised entity is kept unchanged.
std::string decode_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '&') {
            out.push_back(text[at]);
            continue;
        }
        // Looks for the semicolon within the next 10 characters only, which leaves room for names
        // of up to 9. A lone ampersand in ordinary text is thus kept, and the search stays short.
        const std::size_t semicolon = text.substr(at + 1, 10).find(';');
        if (semicolon == std::string_view::npos) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = text.substr(at + 1, semicolon);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [entity, c] : kNamed) {
            if (name == entity) {
                out.push_back(c);
                known = true;
            }
        }
        if (!known && !name.empty() && name[0] == '#') {
            psd::append_utf8(out, numeric_entity(name));
            known = true;
        }
        if (!known) {
            // Copies the unknown entity whole; the 2 accounts for the ampersand and the semicolon
            // around the name.
            out.append(text.substr(at, semicolon + 2));
        }
        // Moves to the semicolon, and the loop's own increment steps past it. For &lt; the
        // semicolon is at offset 2 after the ampersand, so the index grows by 3 here and by 1 in
        // the loop.
        at += semicolon + 1;
    }
    return out;
}

// Derives family, style name, bold and italic. A specific family is used as given; an empty or
// generic one makes the font string the source, split into words. DejaVu Sans Bold Italic 12 loses
// its trailing 12, then yields the style Bold Italic and the family DejaVu Sans.
FontChoice choose_font_from(const std::string& font, const std::string& family, const std::string& style) {
    static constexpr std::string_view kStyleWords[] = {
        "bold",        "italic",      "oblique",    "light",      "regular", "medium", "semibold",
        "semi-bold",   "demibold",    "heavy",      "black",      "thin",    "book",   "condensed",
        "ultra-light", "extra-light", "ultra-bold", "extra-bold", "normal",  "roman"};
    const bool generic = !family.empty() && is_generic(family);
    const std::string& working = !family.empty() && !generic ? family : font;
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, so it needs no separate step after the loop. Commas are
    // dropped, and empty words are not stored, which makes reading the first character of a word
    // below valid.
    for (const char c : working + ' ') {
        if (c == ' ') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else if (c != ',') {
            word.push_back(c);
        }
    }
    // Drops a trailing size. Any last word starting with a digit counts as one, so a number at the
    // end of a name is removed too.
    while (!words.empty() && words.back()[0] >= '0' && words.back()[0] <= '9') {
        words.pop_back();
    }
    FontChoice choice;
    choice.family = family;
    std::string collected;
    if (family.empty() || generic) {
        // Takes style words from the end and puts each in front of those already taken, which
        // preserves their order. At least one word is left, so a font called just Black keeps its
        // name as the family.
        while (words.size() >= 2 && std::find(std::begin(kStyleWords), std::end(kStyleWords), lower(words.back())) !=
                                        std::end(kStyleWords)) {
            collected = collected.empty() ? words.back() : words.back() + ' ' + collected;
            words.pop_back();
        }
        std::string candidate;
        for (const std::string& w : words) {
            candidate += (candidate.empty() ? "" : " ") + w;
        }
        // A generic family gives way only to a more specific name. With family Sans, the font Noto
        // Sans Bold gives Noto Sans, while Sans Bold leaves the candidate Sans and the family
        // stands.
        if (family.empty() || (generic && !is_generic(candidate))) {
            choice.family = candidate;
        }
    }
    // An explicit style outranks the words found in the font name.
    std::string chosen_style = style.empty() ? collected : style;
    const std::string l = lower(choice.family);
    if (choice.family.empty() || choice.family == "GimpFont" || l == "sans-serif" || l == "sans") {
        choice.family = "Sans Serif";
    } else if (l == "monospace" || l == "mono") {
        choice.family = "Monospace";
    } else if (l == "serif") {
        choice.family = "Serif";
    }
    const std::string ls = lower(chosen_style);
    // Substring tests, so Semi-Bold and ExtraBold count as bold as well.
    choice.bold = ls.find("bold") != std::string::npos || ls.find("black") != std::string::npos ||
                  ls.find("heavy") != std::string::npos;
    choice.italic = ls.find("italic") != std::string::npos || ls.find("oblique") != std::string::npos;
    // Names for the ordinary face become an empty style. Callers treat an empty style as nothing
    // to record, so these names do not cause run metadata by themselves.
    choice.style = (ls == "normal" || ls == "roman" || ls == "book" || ls == "regular") ? std::string() : chosen_style;
    return choice;
}

// Returns 0 when the text metadata was written, 1 when a pending outline was written too, 2 when
// the unit, size or text is unusable, and 3 when the outline cannot be represented. All
// rejections, and the nesting error thrown by the markup parser, come before the first metadata
// write, so the layer is unchanged in those cases.
std::uint8_t apply_text_parasite(const TextParasite& parasite, const TextLayerContext& context, Layer& layer) {
    const std::optional<double> scale = unit_scale(parasite.font_size_unit, context.resolution);
    if (!scale) {
        return 2;
    }
    const double size_px = parasite.font_size * *scale;
    // Checked before any rounding or cast. For example, 24 points at 300 ppi give 100 pixels and
    // pass.
    if (!std::isfinite(size_px) || size_px < 0.5 || size_px > 4000.0) {
        return 2;
    }
    bool outline = false;
    double outline_px = 0.0;
    if (!parasite.outline.empty() && parasite.outline != "none") {
        // An unknown outline unit gives a width of 0, which the range check below turns into
        // result 3.
        outline_px = parasite.outline_width * unit_scale(parasite.outline_unit, context.resolution).value_or(0.0);
        if (parasite.outline_custom_style != "solid-color" || parasite.outline_dashed || !std::isfinite(outline_px) ||
            outline_px <= 0.0 || outline_px > 250.0) {
            return 3;
        }
        outline = true;
    }

    const FontChoice base = choose_font_from(parasite.font, parasite.font_family, parasite.font_style);
    const Rgb base_colour = parasite.has_color
                                ? Rgb{colour_component(parasite.color.red), colour_component(parasite.color.green),
                                      colour_component(parasite.color.blue)}
                                : Rgb{0, 0, 0};
    // Family, style, size and letter spacing stay unset here. The run loop depends on that to tell
    // an inherited value from one set by a tag.
    MarkupStyle base_style;
    base_style.bold = base.bold;
    base_style.italic = base.italic;
    base_style.color = base_colour;
    const double base_size = std::clamp(std::round(size_px), 1.0, 4000.0);
    const double base_spacing = parasite.letter_spacing * *scale;

    std::vector<MarkupRun> runs;
    if (!parasite.markup.empty()) {
        // Markup takes precedence over the plain text. Plain text becomes a single run as it
        // stands, without entity decoding.
        runs = MarkupParser(parasite, context, base_style).parse(parasite.markup);
    } else {
        runs.push_back({parasite.text, base_style});
    }
    std::string plain;
    for (const MarkupRun& run : runs) {
        plain += run.text;
    }
    // Rejecting blank text also guarantees a run with text, which makes styles.front() valid
    // further down.
    if (plain.find_first_not_of(" \t\n\r") == std::string::npos) {
        return 2;
    }

    std::vector<psd::PsdTextStyleRun> styles;
    bool same_rise = true;
    for (const MarkupRun& run : runs) {
        // Only differences in rise matter. If all runs share one value, it would merely shift the
        // whole text, so the baseline shift is written as 0.
        same_rise = same_rise && run.style.rise == runs.front().style.rise;
    }
    std::int32_t start = 0;
    bool extras = false;
    bool mixed = false;
    const bool has_leading = std::abs(parasite.line_spacing) > 0.000001;
    for (const MarkupRun& run : runs) {
        if (run.text.empty()) {
            continue;
        }
        const MarkupStyle& s = run.style;
        psd::PsdTextStyleRun out;
        out.start = start;
        out.length = utf16_units(run.text);
        // Empty runs are skipped above, so the style runs follow each other without gaps and
        // together cover the whole plain text in UTF-16 units.
        start += out.length;
        out.font_family = s.family.value_or(base.family);
        out.font_size = s.size ? std::round(std::clamp(*s.size, 1.0, 4000.0)) : base_size;
        const Rgb colour = s.color.value_or(base_colour);
        out.color = RgbColor{colour[0], colour[1], colour[2]};
        out.faux_bold = s.bold;
        out.faux_italic = s.italic;
        out.underline = s.underline;
        out.strikethrough = s.strikethrough;
        if (s.style) {
            out.font_style = *s.style;
        } else if (!s.family && s.bold == base.bold && s.italic == base.italic) {
            out.font_style = base.style;
        }
        out.baseline_shift = same_rise ? 0.0 : s.rise;
        const double spacing = s.letter_spacing.value_or(base_spacing);
        // Tracking is in thousandths of the font size: 2 pixels of spacing at size 40 give 50. The
        // size is at least 1 here, so the division is valid.
        out.tracking = std::abs(spacing) > 0.000001 ? spacing / out.font_size * 1000.0 : 0.0;
        if (has_leading) {
            // The line spacing is an addition to a default line height of 1.2 times the size. Size
            // 20 with 4 extra pixels gives 28, and a large negative spacing stops at 1.
            out.leading = std::max(1.0, out.font_size * 1.2 + parasite.line_spacing * *scale);
        }
        extras = extras || !out.font_style.empty() || out.underline || out.strikethrough || out.baseline_shift != 0.0 ||
                 std::abs(out.tracking) > 0.000001;
        // Comparing with the first run is enough: if none differs from it, they are all alike.
        // Leading is left out because has_leading already forces the runs to be written.
        if (!styles.empty()) {
            const psd::PsdTextStyleRun& first = styles.front();
            mixed = mixed || out.font_family != first.font_family || out.font_size != first.font_size ||
                    !(out.color == first.color) || out.faux_bold != first.faux_bold ||
                    out.faux_italic != first.faux_italic || out.font_style != first.font_style ||
                    out.underline != first.underline || out.strikethrough != first.strikethrough ||
                    out.baseline_shift != first.baseline_shift || out.tracking != first.tracking;
        }
        styles.push_back(std::move(out));
    }

    const std::int32_t alignment = parasite.justify == "right"    ? 1
                                   : parasite.justify == "center" ? 2
                                   : parasite.justify == "fill"   ? 3
                                                                  : 0;
    std::vector<psd::PsdTextParagraphRun> paragraphs;
    const bool rtl = parasite.base_direction == "rtl";
    if (alignment != 0 || std::abs(parasite.indent) > 0.000001 || rtl) {
        psd::PsdTextParagraphRun paragraph;
        paragraph.start = 0;
        // One paragraph run spans the whole text, since the parasite holds a single justification,
        // indent and direction for the layer.
        paragraph.length = utf16_units(plain);
        paragraph.justification = alignment;
        paragraph.first_line_indent = parasite.indent * *scale;
        if (rtl) {
            paragraph.direction = "rtl";
        }
        paragraphs.push_back(std::move(paragraph));
    }

    std::map<std::string, std::string>& metadata = layer.metadata();
    const psd::PsdTextStyleRun& first = styles.front();
    // These entries describe the whole layer by its first run. Differences between runs appear
    // only in the run and HTML entries below.
    metadata["velmor.text"] = plain;
    metadata["velmor.text.font"] = first.font_family;
    metadata["velmor.text.size"] = std::to_string(static_cast<long long>(first.font_size));
    metadata["velmor.text.color"] = hex_colour({first.color.r, first.color.g, first.color.b});
    metadata["velmor.text.bold"] = first.faux_bold ? "true" : "false";
    metadata["velmor.text.italic"] = first.faux_italic ? "true" : "false";
    metadata["velmor.text.anti_alias"] = parasite.antialias ? "3" : "0";
    // A fixed box needs both dimensions to be positive; otherwise the text is point text and the
    // layer's own size is recorded, raised to at least 1.
    const bool box = parasite.box_mode == "fixed" && parasite.box_width > 0.0 && parasite.box_height > 0.0;
    metadata["velmor.text.flow"] = box ? "box" : "point";
    const auto rounded = [](double v) { return std::to_string(static_cast<long long>(std::max(1.0, std::round(v)))); };
    metadata["velmor.text.box_width"] =
        box ? rounded(parasite.box_width) : std::to_string(std::max(1, context.layer_width));
    metadata["velmor.text.box_height"] =
        box ? rounded(parasite.box_height) : std::to_string(std::max(1, context.layer_height));
    // Runs are written when the simple entries cannot express everything, such as a style name,
    // underline, tracking, leading, paragraph settings or differing runs.
    if (!paragraphs.empty() || extras || mixed || has_leading) {
        metadata["velmor.text.runs"] = psd::serialize_velmor_text_runs(styles);
    }
    if (!paragraphs.empty()) {
        metadata["velmor.text.paragraph_runs"] = psd::serialize_velmor_paragraph_runs(paragraphs);
    }
    if (alignment != 0 || mixed) {
        metadata["velmor.text.html"] = psd::html_from_text_runs(plain, styles, paragraphs);
    }
    if (!outline) {
        return 0;
    }
    const std::string placement = parasite.outline_direction == "inner"   ? "inside"
                                  : parasite.outline_direction == "outer" ? "outside"
                                                                          : "center";
    const Rgb outline_colour = parasite.has_outline_foreground
                                   ? Rgb{colour_component(parasite.outline_foreground.red),
                                         colour_component(parasite.outline_foreground.green),
                                         colour_component(parasite.outline_foreground.blue)}
                                   : Rgb{0, 0, 0};
    const double outline_alpha = parasite.has_outline_foreground ? parasite.outline_foreground.alpha : 1.0;
    // Five fields separated by blanks: placement, width in pixels, colour, alpha and fill mode. An
    // opaque red outer outline 3 pixels wide reads outside 3 #ff0000 1 fill. No field contains a
    // blank, and the order must match whatever reads the entry.
    metadata["velmor.xcf.pending_outline"] = placement + ' ' + short_number(outline_px) + ' ' +
                                             hex_colour(outline_colour) + ' ' + short_number(outline_alpha) + ' ' +
                                             (parasite.outline == "stroke-only" ? "nofill" : "fill");
    return 1;
}

}  // namespace velmor::xcf::detail
