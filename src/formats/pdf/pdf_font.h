#pragma once

// PDF font dictionaries as the text of shown strings needs them: character
// codes, their Unicode values (base encoding, Differences and ToUnicode
// merged), advance widths and vertical metrics. Font programs are not read.
// Loading never fails; a loaded Font is read-only while it decodes.

#include "formats/pdf/pdf_file.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {

enum class FontKind : std::uint8_t { other, type1, true_type, type3, type0 };

// One decoded character code.
struct Glyph {
    std::uint32_t code = 0;
    char32_t unicode = 0xFFFD;
    double width = 0;         // the advance at font size 1
    bool word_space = false;  // the single-byte code 32
    bool control = false;     // an unmapped tab or line break of a plain one-byte font
    double w1y = -1.0;        // vertical advance and position vector at font size 1
    double vx = 0.0;
    double vy = 0.88;
};

struct VerticalMetrics {
    double w1y = 0;
    double vx = 0;
    double vy = 0;
};

struct Font {
    FontKind kind = FontKind::other;
    std::string base_font;  // as written, subset prefix included
    std::string family;
    std::string style;
    bool bold = false;
    bool italic = false;
    bool serif = false;
    bool fixed_pitch = false;
    bool symbolic = false;
    bool two_byte_codes = false;
    bool unicode_codes = false;  // the codes of a Type0 font are UTF-16 units
    bool vertical = false;
    bool has_widths = false;
    double default_width = 500;  // thousandths of text space
    std::array<double, 6> font_matrix{0.001, 0, 0, 0.001, 0, 0};
    std::map<std::uint32_t, double> widths;
    double dw2_vy = 880;
    double dw2_w1y = -1000;
    std::map<std::uint32_t, VerticalMetrics> vertical_metrics;
    std::map<std::uint32_t, char32_t> to_unicode;

    // One glyph per complete code; with two-byte codes an odd last byte is dropped.
    [[nodiscard]] std::vector<Glyph> decode(std::string_view bytes) const;
    // The glyphs' widths summed, without character or word spacing.
    [[nodiscard]] double string_width(std::string_view bytes) const;
};

struct ParsedFontName {
    std::string family;
    std::string style;
    bool bold = false;
    bool italic = false;
};

[[nodiscard]] Font load_font(const File& file, const Object& dictionary);

// The character of a glyph name, 0 when no rule knows it.
[[nodiscard]] char32_t unicode_for_glyph_name(std::string_view name);

// Family and style of a base font name, its subset prefix dropped.
[[nodiscard]] ParsedFontName parse_base_font_name(std::string_view name);

// The code-to-character entries of a ToUnicode CMap; later entries win.
[[nodiscard]] std::map<std::uint32_t, char32_t> parse_to_unicode_cmap(std::span<const std::uint8_t> data);

}  // namespace velmor::pdf
