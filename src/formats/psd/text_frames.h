#pragma once

// The frames of the document-level text engine data ("Txt2"), as far as the
// layer reader needs them: each text object's frame kind and the per-run
// settings that only that block keeps. The engine data parser itself belongs
// to the text engine; until it exists the block yields no frames and is
// kept whole for the next save.

#include <cstdint>
#include <optional>
#include <span>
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

// One text object's frame. The reader keeps a layer's stored preview for
// the kinds area, path and unsupported.
struct TextFrameGeometry {
    TextFrameKind kind = TextFrameKind::unsupported;
    std::vector<TextParagraphFontSize> paragraph_font_sizes;
    std::vector<TextStyleRunFeatures> style_features;
    std::vector<TextParagraphComposer> paragraph_composers;
    std::vector<TextStyleRunKerning> style_kerning;
};

// One frame per text object of a "Txt2" payload; empty when the payload
// cannot be read. Never throws.
[[nodiscard]] std::vector<TextFrameGeometry> read_text_frame_geometries(std::span<const std::uint8_t> payload);

// Whether the text engine takes the payload as a whole. Never throws.
[[nodiscard]] bool text_engine_block_parses(std::span<const std::uint8_t> payload);

// Whether a payload the engine refused has the form with named keys ("/Key"
// dictionaries) rather than the bare numbered form. Never throws.
[[nodiscard]] bool text_engine_block_is_named_key_engine(std::span<const std::uint8_t> payload);

}  // namespace velmor::psd
