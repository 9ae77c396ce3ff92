/*
 * Reads the small value forms of SVG and CSS (numbers, number lists, transforms, colours and blend
 * keywords) and writes numbers back as text. Number reading rests on parse_double_prefix, which
 * number_or, number_list and the colour channels call, and transforms build on number_list.
 * Unreadable input shows up as a fallback value, a shorter list or an empty optional; only
 * format_number throws on purpose, for a value that is not finite. The tables are constant and no
 * state is kept between calls.
 */
#include "formats/svg/svg_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace velmor::svg::detail {

namespace {

// Powers of ten up to 1e22 are exact in a double, so scaling by one of them rounds only once. 1e23
// would no longer be exact.
constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Any 19-digit number fits into 64 unsigned bits, whose largest value is about 1.8e19; a 20th
// digit could overflow.
constexpr int kMaxMantissaDigits = 19;
// A cap on the value of a written exponent. It keeps the sum from overflowing on endless digits
// and lies far beyond the range of a double.
constexpr std::int64_t kMaxExponentDigits = 100000;
constexpr double kPi = 3.141592653589793;

// The colour is packed as 0xRRGGBB; parse_color takes it apart by shifting.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// The CSS named colours, sorted by name.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32}
};
// Catches a lost or doubled entry at build time. It does not look at the order, so a new name must
// go to its sorted place for the binary search in parse_color.
static_assert(std::size(kNamedColors) == 148);

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Works in steps of at most 22 to stay within the table: 5 with exponent 30 is multiplied by 1e22
// and then by 1e8. Negative exponents divide, because 0.1 and its powers are not exact in a double
// while 10 is.
double scale_by_power_of_ten(double value, std::int64_t exponent) noexcept {
    while (exponent > 22 && std::isfinite(value) && value != 0) {
        value *= kPow10[22];
        exponent -= 22;
    }
    while (exponent < -22 && value != 0) {
        value /= kPow10[22];
        exponent += 22;
    }
    // The loops also stop early at zero or infinity, when the exponent may still be far outside
    // the table. Returning here keeps it from being used as an index.
    if (!std::isfinite(value) || value == 0) {
        return value;
    }
    return exponent >= 0 ? value * kPow10[static_cast<std::size_t>(exponent)]
                         : value / kPow10[static_cast<std::size_t>(-exponent)];
}

// Knows only lower-case letters, since parse_color lowers the text first. -1 marks anything else.
int hex_value(char c) noexcept {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Takes the digits without the "#". Other lengths than 3, 4, 6 or 8, or one bad digit, reject the
// whole colour.
std::optional<CssColor> hex_color(std::string_view digits) {
    std::array<int, 8> v{};
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        v[i] = hex_value(digits[i]);
        if (v[i] < 0) {
            return std::nullopt;
        }
    }
    // Alpha starts at 1 and is overwritten only by the forms with 4 or 8 digits.
    std::array<double, 4> channel{0, 0, 0, 1};
    if (digits.size() <= 4) {
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // Times 17 doubles the digit, as the short form means: 8 becomes 136, which is 0x88,
            // and f becomes 255.
            channel[i] = (v[i] * 17) / 255.0;
        }
    } else {
        for (std::size_t i = 0; i < digits.size() / 2; ++i) {
            channel[i] = (v[2 * i] * 16 + v[2 * i + 1]) / 255.0;
        }
    }
    return CssColor{channel[0], channel[1], channel[2], channel[3]};
}

// One channel token over its scale, a trailing "%" making the scale 100.
double channel_value(std::string_view token, double scale) noexcept {
    // With a percent sign the given scale no longer matters: "50%" is 0.5 for any channel, while
    // "51" over 255 is 0.2.
    if (token.ends_with('%')) {
        token.remove_suffix(1);
        scale = 100;
    }
    token = trimmed(token);
    std::size_t count = 0;
    double value = 0;
    // An unreadable token counts as 0 and does not reject the colour.
    if (!parse_double_prefix(token, count, value)) {
        value = 0;
    }
    return std::clamp(value / scale, 0.0, 1.0);
}

// t is a position on the colour circle in turns. The value rises from p to q in the first sixth,
// stays at q up to one half and falls back to p at two thirds. One wrap each way is enough,
// because callers pass a hue from 0 to 1 shifted by at most a third.
double hue_channel(double p, double q, double t) noexcept {
    if (t < 0) {
        t += 1;
    }
    if (t > 1) {
        t -= 1;
    }
    if (t < 1.0 / 6) {
        return p + (q - p) * 6 * t;
    }
    if (t < 0.5) {
        return q;
    }
    if (t < 2.0 / 3) {
        return p + (q - p) * (2.0 / 3 - t) * 6;
    }
    return p;
}

std::optional<CssColor> functional_color(std::string_view name, std::string_view arguments) {
    std::string text(arguments);
    // Turns commas and the slash into spaces, so "255,0,0,0.5" and "255 0 0 / 0.5" give the same
    // tokens. The tokens are views into text, which must stay unchanged from here on.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '/'; }, ' ');
    std::vector<std::string_view> tokens;
    const std::string_view all(text);
    std::size_t i = 0;
    while (i < all.size()) {
        while (i < all.size() && is_css_space(all[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < all.size() && !is_css_space(all[i])) {
            ++i;
        }
        if (i > start) {
            tokens.push_back(all.substr(start, i - start));
        }
    }
    if (tokens.size() < 3) {
        return std::nullopt;
    }
    // The fourth token is the alpha, opaque when absent; tokens after it are ignored.
    const double alpha = tokens.size() >= 4 ? channel_value(tokens[3], 1) : 1.0;
    if (name == "rgb" || name == "rgba") {
        return CssColor{channel_value(tokens[0], 255), channel_value(tokens[1], 255), channel_value(tokens[2], 255),
                        alpha};
    }
    if (name == "hsl" || name == "hsla") {
        // fmod keeps the sign, so adding 360 and reducing again brings each hue into the circle:
        // -30 becomes 330 and 390 becomes 30.
        const double h = std::fmod(std::fmod(number_or(tokens[0], 0), 360) + 360, 360);
        const double s = channel_value(tokens[1], 100);
        const double l = channel_value(tokens[2], 100);
        // Without saturation the hue has no effect, and all channels equal the lightness.
        if (s <= 0) {
            return CssColor{l, l, l, alpha};
        }
        const double hue = h / 360;
        // q is the highest and p the lowest channel value. hsl(120,100%,50%) has l 0.5 and s 1, so
        // q is 1 and p is 0; the hue of one third then gives pure green.
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        return CssColor{hue_channel(p, q, hue + 1.0 / 3), hue_channel(p, q, hue), hue_channel(p, q, hue - 1.0 / 3),
                        alpha};
    }
    return std::nullopt;
}

}  // namespace

// Returns a view into the same characters, so the text behind it must outlive the result.
std::string_view trimmed(std::string_view text) noexcept {
    while (!text.empty() && is_css_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_css_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Changes only A to Z. Other bytes, including those of UTF-8 sequences, and the length stay as
// they are; parse_declarations relies on the equal length.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Reads the longest number at the start of the text and sets count to the bytes used: "1.5px"
// gives 1.5 and 3. Leading white space is not skipped. On failure count is 0 and value is left
// untouched.
bool parse_double_prefix(std::string_view text, std::size_t& count, double& value) noexcept {
    count = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The result is mantissa times ten to the power of exponent; stored counts the significant
    // digits already in the mantissa.
    std::uint64_t mantissa = 0;
    int stored = 0;
    std::int64_t exponent = 0;
    bool any_digit = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        any_digit = true;
        const int digit = text[i] - '0';
        // Leading zeros are skipped without using up any of the 19 digits.
        if (mantissa == 0 && digit == 0) {
            continue;
        }
        if (stored < kMaxMantissaDigits) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
            ++stored;
        } else {
            // A digit that no longer fits is dropped, but still counts as a place, so the
            // magnitude stays right.
            ++exponent;
        }
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            any_digit = true;
            const int digit = text[i] - '0';
            // Zeros after the point only shift the exponent until the first other digit: "0.05"
            // ends with mantissa 5 and exponent -2. Fraction digits beyond the 19th change
            // neither.
            if (mantissa == 0 && digit == 0) {
                --exponent;
            } else if (stored < kMaxMantissaDigits) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
                ++stored;
                --exponent;
            }
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" are numbers, while "." and
    // "-" are not.
    if (!any_digit) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead with j and moves i only once a digit follows. In "2em" the "e" therefore
        // stays unread, and the number is 2 with a count of 1.
        std::size_t j = i + 1;
        bool negative_exponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negative_exponent = text[j] == '-';
            ++j;
        }
        if (j < text.size() && is_digit(text[j])) {
            std::int64_t written = 0;
            for (; j < text.size() && is_digit(text[j]); ++j) {
                // Limiting at every digit keeps the product small, however long the exponent is.
                written = std::min(written * 10 + (text[j] - '0'), kMaxExponentDigits);
            }
            exponent += negative_exponent ? -written : written;
            i = j;
        }
    }
    const double magnitude = scale_by_power_of_ten(static_cast<double>(mantissa), exponent);
    // A number too large for a double, such as 1e999, counts as unreadable. One too small becomes
    // 0 and is accepted.
    if (!std::isfinite(magnitude)) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    count = i;
    return true;
}

// Ignores whatever follows the number, so "12px" reads as 12.
double number_or(std::string_view text, double fallback) noexcept {
    std::size_t count = 0;
    double value = 0;
    return parse_double_prefix(trimmed(text), count, value) ? value : fallback;
}

// Stops at the first text that is not a number and returns what came before: "10,20 x 30" gives 10
// and 20. Separators are optional where a sign or point starts the next number, so "10-5" gives 10
// and -5. A successful read uses at least one byte, so the loop moves on.
std::vector<double> number_list(std::string_view text) {
    std::vector<double> numbers;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && (is_css_space(text[i]) || text[i] == ',')) {
            ++i;
        }
        std::size_t count = 0;
        double value = 0;
        if (!parse_double_prefix(text.substr(i), count, value)) {
            return numbers;
        }
        numbers.push_back(value);
        i += count;
    }
}

// Multiplies the listed functions into one matrix. An unknown name or unsuitable arguments skip
// that function alone; a missing parenthesis ends the reading and keeps the result so far.
formats::Affine parse_transform(std::string_view text) {
    formats::Affine result;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && (is_css_space(text[i]) || text[i] == ',')) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        const std::size_t open = text.find('(', i);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string name = lower_ascii(trimmed(text.substr(i, open - i)));
        const std::vector<double> n = number_list(text.substr(open + 1, close - open - 1));
        std::optional<formats::Affine> step;
        if (name == "matrix" && n.size() == 6) {
            step = formats::Affine{n[0], n[1], n[2], n[3], n[4], n[5]};
        } else if (n.empty()) {
        } else if (name == "translate") {
            // A missing second value means no vertical shift. For scale below it means the same
            // factor on both axes. n[0] exists because empty lists are caught before.
            step = formats::Affine{1, 0, 0, 1, n[0], n.size() > 1 ? n[1] : 0};
        } else if (name == "scale") {
            step = formats::Affine{n[0], 0, 0, n.size() > 1 ? n[1] : n[0], 0, 0};
        } else if (name == "rotate") {
            const double angle = n[0] * kPi / 180;
            const double cos = std::cos(angle);
            const double sin = std::sin(angle);
            step = formats::Affine{cos, sin, -sin, cos, 0, 0};
            if (n.size() >= 3) {
                // Adds the shift that holds the centre in place. For rotate(90 10 0) the cosine is
                // 0 and the sine 1, so e is 10 and f is -10, and the point (10,0) maps onto
                // itself.
                step->e = n[1] - n[1] * cos + n[2] * sin;
                step->f = n[2] - n[1] * sin - n[2] * cos;
            }
        } else if (name == "skewx") {
            // The name was lowered above, so the SVG spelling "skewX" arrives as "skewx".
            step = formats::Affine{1, 0, std::tan(n[0] * kPi / 180), 1, 0, 0};
        } else if (name == "skewy") {
            step = formats::Affine{1, std::tan(n[0] * kPi / 180), 0, 1, 0, 0};
        }
        if (step) {
            // The factors stay in written order, because a shift followed by a rotation differs
            // from the reverse.
            result = formats::multiply(result, *step);
        }
        i = close + 1;
    }
    return result;
}

// An empty result covers "none", empty text and anything unreadable, so callers cannot tell these
// apart. "transparent" is different: it is a colour with alpha 0.
std::optional<CssColor> parse_color(std::string_view text) {
    const std::string s = lower_ascii(trimmed(text));
    if (s.empty() || s == "none") {
        return std::nullopt;
    }
    if (s == "transparent") {
        return CssColor{0, 0, 0, 0};
    }
    if (s.front() == '#') {
        return hex_color(std::string_view(s).substr(1));
    }
    const std::size_t open = s.find('(');
    if (open != std::string::npos) {
        const std::size_t close = s.rfind(')');
        if (close != std::string::npos && close > open) {
            return functional_color(std::string_view(s).substr(0, open),
                                    std::string_view(s).substr(open + 1, close - open - 1));
        }
    }
    // The search needs the table sorted by name and returns the first entry not below the key,
    // which may be another name: "bluish" lands on "brown". Hence the comparison that follows.
    const auto* it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), s,
                                      [](const NamedColor& entry, const std::string& key) { return entry.name < key; });
    if (it == std::end(kNamedColors) || it->name != s) {
        return std::nullopt;
    }
    // Shifts out one byte per channel: tomato, 0xFF6347, gives 255, 99 and 71 before the division.
    return CssColor{((it->rgb >> 16) & 0xFF) / 255.0, ((it->rgb >> 8) & 0xFF) / 255.0, (it->rgb & 0xFF) / 255.0, 1};
}

// Expects the keyword trimmed and in lower case, as apply_style_value stores it. Unknown words
// become normal, as does "normal" itself, which needs no entry.
BlendMode blend_mode_from_css(std::string_view text) noexcept {
    static constexpr std::pair<std::string_view, BlendMode> kModes[] = {
        {"multiply", BlendMode::multiply},       {"screen", BlendMode::screen},
        {"overlay", BlendMode::overlay},         {"darken", BlendMode::darken},
        {"lighten", BlendMode::lighten},         {"color-dodge", BlendMode::color_dodge},
        {"color-burn", BlendMode::color_burn},   {"hard-light", BlendMode::hard_light},
        {"soft-light", BlendMode::soft_light},   {"difference", BlendMode::difference},
        {"exclusion", BlendMode::exclusion},     {"hue", BlendMode::hue},
        {"saturation", BlendMode::saturation},   {"color", BlendMode::color},
        {"luminosity", BlendMode::luminosity},   {"plus-lighter", BlendMode::linear_dodge},
    };
    for (const auto& [keyword, mode] : kModes) {
        if (text == keyword) {
            return mode;
        }
    }
    return BlendMode::normal;
}

std::string format_number(double value) {
    if (!std::isfinite(value)) {
        throw std::runtime_error("SVG cannot encode a non-finite number");
    }
    // Rounding residue near zero is written as a plain "0", which also avoids "-0" and long
    // exponents.
    if (std::fabs(value) < 5e-13) {
        return "0";
    }
    std::array<char, 32> buffer{};
    // Fifteen significant digits hide the usual binary noise: 0.1 + 0.2 is written as 0.3. With
    // sign, point and exponent the text stays below 32 characters, so the buffer always suffices.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 15);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace velmor::svg::detail
