#pragma once

// The two records that carry the formatting of a text layer: a character
// style run and a paragraph run, each over a range of UTF-16 code units of
// the layer's UTF-8 text. Plain values; the defaults are the neutral values
// every reader starts from.

#include "core/model/pixel_format.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmor::psd {

struct PsdTextStyleRun {
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::string font_family;
    double font_size = 0.0;  // clamped to 1..8192 by readers
    RgbColor color{};
    std::string font_style;
    bool bold = false;
    bool italic = false;
    bool faux_bold = false;
    bool faux_italic = false;
    std::int32_t baseline_direction = 0;
    double baseline_shift = 0.0;
    std::optional<double> leading;
    bool auto_leading = false;
    double tracking = 0.0;  // 1/1000 em
    double horizontal_scale = 1.0;
    double vertical_scale = 1.0;
    std::int32_t caps = 0;           // 1 small caps, 2 all caps
    std::int32_t font_baseline = 0;  // 1 superscript, 2 subscript
    bool underline = false;
    bool strikethrough = false;
    bool ordinals = false;
    bool fractions = false;
    bool ligatures = true;
    bool contextual_alternates = false;
    bool discretionary_ligatures = false;
    bool swash = false;
    bool stylistic_alternates = false;
    bool titling_alternates = false;
    std::optional<std::int32_t> language;
    std::int32_t digits = 0;
    double diacritic_x_offset = 0.0;
    double diacritic_y_offset = 0.0;
    double mark_y_distance = 100.0;
    bool justification_alternates = false;
    std::int32_t kerning_mode = 1;  // 0 manual, 1 metrics, 2 optical
    double kerning = 0.0;

    friend bool operator==(const PsdTextStyleRun&, const PsdTextStyleRun&) = default;
};

struct PsdTextParagraphRun {
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t justification = 0;  // 0 left, 1 right, 2 centre, 3..6 justified
    double first_line_indent = 0.0;
    double start_indent = 0.0;
    double end_indent = 0.0;
    double space_before = 0.0;
    double space_after = 0.0;
    double auto_leading_fraction = 1.2;
    std::string direction;  // "ltr", "rtl" or empty
    std::int32_t layout_option = 1;  // the paragraph composer's selector, 0..2
    // The paragraph settings.
    bool auto_hyphenate = false;
    std::int32_t hyphenated_word_size = 6;
    std::int32_t pre_hyphen = 2;
    std::int32_t post_hyphen = 2;
    std::int32_t consecutive_hyphens = 8;
    double hyphenation_zone = 36.0;
    bool hyphenate_capitalized = true;
    std::int32_t kashida = 2;
    bool every_line_composer = false;

    friend bool operator==(const PsdTextParagraphRun&, const PsdTextParagraphRun&) = default;
};

// Copies the paragraph settings (auto_hyphenate to every_line_composer) from
// one run to another; range, justification, indents, spacing, leading,
// direction and layout option of the target stay.
void copy_paragraph_run_settings(const PsdTextParagraphRun& source, PsdTextParagraphRun& target) noexcept;

}  // namespace velmor::psd
