#pragma once

// A run of PDF text as the content interpreter reports it: the characters in
// UTF-8 with the font and text state at the run's first glyph, and enough
// geometry (start matrix, intended width, per-character advances, baseline
// and spacing steps) to put every character back where the page had it.

#include "core/color/blend_mode.h"
#include "core/vector/vector_path.h"
#include "formats/affine.h"
#include "formats/pdf/pdf_painted_path.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmor::pdf {

struct TextRun {
    // A baseline or spacing change from one character on.
    struct Step {
        std::size_t offset = 0;     // byte offset in `text`; never 0
        double baseline_shift = 0;  // text space units
        double extra_advance = 0;   // space before the character, text space units
    };

    std::string text;  // tab, line feed and carriage return stored as spaces
    // Glyph space (ems) to device space at the first glyph.
    formats::Affine matrix;
    double font_size = 0;
    std::string font_family;
    std::string font_style;
    bool bold = false;
    bool italic = false;
    Paint fill;
    Paint stroke;
    int render_mode = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    double horizontal_scale = 1;
    double rise = 0;
    // The total advance in unscaled text space; only when every glyph's
    // font gave explicit widths.
    std::optional<double> intended_width;
    std::vector<Step> steps;
    // Per character of `text`, the advance from the origin to its glyph.
    std::vector<double> character_starts;
    BlendMode blend_mode = BlendMode::normal;
    VectorPath clip;  // empty when none
};

// What the unmapped-text callable is asked about: a span in the page's user
// space and the number of glyphs drawn over it. It answers UTF-8 text.
struct UnmappedTextSpan {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::size_t glyph_count = 0;
};

}  // namespace velmor::pdf
