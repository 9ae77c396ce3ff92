#pragma once

// What the document-level text engine block says about one text object:
// its frame geometry and the per-run settings that only that block keeps,
// each run setting entry with the run's length in UTF-16 code units. Plain
// copyable values.

#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::psd {

enum class TextFrameKind : std::int32_t {
    point = 0,
    box = 1,
    area = 2,
    path = 3,
    unsupported = 4,
};

struct TextParagraphFontSize {
    std::int32_t length = 0;
    std::optional<double> size;
};

struct TextStyleRunFeatures {
    std::int32_t length = 0;
    bool ordinals = false;
    bool fractions = false;
    bool contextual_alternates = false;
    bool swash = false;
    bool titling_alternates = false;
    bool stylistic_alternates = false;
    std::optional<std::int32_t> language;
    std::optional<std::int32_t> digits;
    std::optional<double> diacritic_x_offset;
    std::optional<double> diacritic_y_offset;
    std::optional<double> mark_y_distance;
    std::optional<bool> justification_alternates;
};

struct TextParagraphComposer {
    std::int32_t length = 0;
    std::optional<std::int32_t> layout_option;
    std::optional<std::int32_t> direction_code;  // 1 right to left, 0 left to right
    std::optional<bool> auto_hyphenate;
    std::optional<std::int32_t> kashida;
    std::optional<std::int32_t> hyphenated_word_size;
    std::optional<std::int32_t> pre_hyphen;
    std::optional<std::int32_t> post_hyphen;
    std::optional<std::int32_t> consecutive_hyphens;
    std::optional<double> hyphenation_zone;
    std::optional<bool> hyphenate_capitalized;
    std::optional<bool> every_line_composer;
};

struct TextStyleRunKerning {
    std::int32_t length = 0;
    std::optional<std::int32_t> kerning_mode;  // 0 manual, 1 metrics, 2 optical
    std::optional<double> kerning;             // thousandths of an em, mode 0 only
};

// One text object's frame: the outline of area text or the path of text on
// a path (with the stretch of it the text uses), and the object's run
// settings. The reader keeps a layer's stored preview for the kinds area,
// path and unsupported.
struct TextFrameGeometry {
    TextFrameKind kind = TextFrameKind::unsupported;
    std::optional<VectorPath> area;  // area only
    std::optional<VectorPath> path;  // path only
    TextPathRange path_range;        // zero unless path
    std::vector<TextParagraphFontSize> paragraph_font_sizes;
    std::vector<TextStyleRunFeatures> style_features;
    std::vector<TextParagraphComposer> paragraph_composers;
    std::vector<TextStyleRunKerning> style_kerning;
};

}  // namespace velmor::psd
