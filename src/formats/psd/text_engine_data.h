#pragma once

// What the layer reader asks of the text engine about one type layer: the
// text, runs, colours and geometry of its type-tool block ("TySh" or the
// legacy "tySh"), the text forms it stores in layer metadata, and the
// measurements and previews it takes from the stored pixels. The engine-data
// scanners read the text, size, colour, anti-alias and runs straight from
// the bytes, and the geometry, anti-alias mode and box of a "TySh" block come
// from its text descriptor; the legacy "tySh" block gives its text, runs and
// colour from its fixed records, and is kept whole for the next save.

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/text_bounds.h"
#include "formats/psd/text_frames.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// A legacy "tySh" block as read.
struct LegacyTypeToolInfo {
    std::array<double, 6> transform{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    std::string text;
    std::vector<PsdTextStyleRun> style_runs;
    std::vector<PsdTextParagraphRun> paragraph_runs;
    RgbColor color{};
    std::uint8_t anti_alias = 0;
    bool vertical = false;  // some line has a non-zero orientation
};

// Extractors: none when the block holds nothing usable. Never throw.
[[nodiscard]] std::optional<LegacyTypeToolInfo> extract_legacy_type_tool(std::span<const std::uint8_t> payload,
                                                                         const CmykColorConverter& converter);
[[nodiscard]] std::optional<PsdTextGeometry> extract_type_tool_geometry(std::span<const std::uint8_t> payload);
[[nodiscard]] std::optional<std::string> extract_engine_data_text(std::span<const std::uint8_t> payload,
                                                                  bool frame_mode);
[[nodiscard]] std::optional<std::int32_t> extract_engine_data_font_size(std::span<const std::uint8_t> payload);
[[nodiscard]] std::optional<RgbColor> extract_engine_data_fill_color(std::span<const std::uint8_t> payload,
                                                                     const CmykColorConverter& converter);
[[nodiscard]] std::optional<std::int32_t> extract_type_tool_anti_alias(std::span<const std::uint8_t> payload);
[[nodiscard]] std::optional<std::int32_t> extract_engine_data_anti_alias(std::span<const std::uint8_t> payload);
[[nodiscard]] std::optional<std::vector<PsdTextStyleRun>> extract_engine_text_runs(
    std::span<const std::uint8_t> payload, std::string_view text, std::int32_t default_size, RgbColor default_color,
    const CmykColorConverter& converter, std::span<const TextParagraphFontSize> paragraph_font_sizes,
    std::span<const TextStyleRunFeatures> features, std::span<const TextStyleRunKerning> kerning);
[[nodiscard]] std::optional<std::vector<PsdTextParagraphRun>> extract_engine_paragraph_runs(
    std::span<const std::uint8_t> payload, std::string_view text);
[[nodiscard]] std::optional<Rect> extract_type_tool_text_box(std::span<const std::uint8_t> payload);

// Whether a run differs from the neutral run in a character style (caps,
// baseline, lines, OpenType features, language, digits, diacritics) or keeps
// a kerning that metrics kerning does not reproduce (manual or optical).
[[nodiscard]] bool text_run_has_character_styles(const PsdTextStyleRun& run) noexcept;
[[nodiscard]] bool text_run_has_middle_eastern_settings(const PsdTextStyleRun& run) noexcept;
[[nodiscard]] bool text_run_has_kept_kerning(const PsdTextStyleRun& run) noexcept;

// Language numbers between a type layer's engine data and the document text
// engine block (style runs hold the latter).
[[nodiscard]] std::int32_t photoshop_txt2_language_from_tysh(std::int32_t language) noexcept;
[[nodiscard]] std::int32_t photoshop_tysh_language_from_txt2(std::int32_t language) noexcept;

// 4 when the legacy anti-alias byte is non-zero, else 0.
[[nodiscard]] std::int32_t legacy_type_tool_anti_alias(std::uint8_t value) noexcept;

// The HTML form kept in layer metadata beside the run texts of text_run_text.h.
[[nodiscard]] std::string html_from_text_runs(std::string_view text, std::span<const PsdTextStyleRun> runs,
                                              std::span<const PsdTextParagraphRun> paragraphs);

// "rtl" or "ltr" from the first code point of a strong direction, or empty.
[[nodiscard]] std::string first_strong_text_direction(std::span<const std::uint16_t> text);
// Swaps the start and end indents of every run whose direction is "rtl".
void swap_right_to_left_paragraph_indents(std::span<PsdTextParagraphRun> runs) noexcept;

// False for an empty or non-8-bit buffer; with 4 or more channels whether any
// alpha byte is non-zero, otherwise whether any byte is.
[[nodiscard]] bool has_visible_alpha(const PixelBuffer& pixels) noexcept;
// The smallest rectangle (local to the buffer) of the pixels whose alpha is
// not 0 in an 8-bit buffer of 4 or more channels; the whole buffer for 3
// channels; nothing for other buffers or when no pixel shows.
[[nodiscard]] std::optional<Rect> visible_pixel_local_bounds(const PixelBuffer& pixels);
// The layer-local rectangle placed at the layer's position and taken back
// through the inverse of the text transform (xx, xy, yx, yy, tx, ty): the
// box around its corners in the text's own coordinates. Nothing for a
// transform that cannot be inverted (determinant below 1e-6 or not finite),
// a result that is not finite, or an empty box.
[[nodiscard]] std::optional<PsdTextBoundsD> visible_text_local_bounds_from_layer_pixels(
    const Layer& layer, Rect local, const std::array<double, 6>& transform);
// The median height of the inked row bands times 1.35, clamped to 8..220;
// 48 without bands or for anything but 8-bit RGBA.
[[nodiscard]] std::int32_t estimate_text_size_from_alpha(const PixelBuffer& pixels);
// The text drawn in black in a small built-in block font on an 8-bit RGBA
// canvas of at least the given size, for a type layer without usable pixels.
[[nodiscard]] PixelBuffer render_placeholder_text(std::string_view text, std::int32_t width, std::int32_t height);
// Whether an imported type layer's stored preview, under a large shadow or
// glow, shows mostly something other than the text's colours; and the text
// drawn again as placeholder text in the colour of its first run.
[[nodiscard]] bool should_regenerate_imported_text_preview(const LayerRecord& record, const PixelBuffer& pixels);
[[nodiscard]] std::optional<PixelBuffer> render_regenerated_imported_text_pixels(const LayerRecord& record,
                                                                                std::int32_t width,
                                                                                std::int32_t height);

// "#rrggbb", lower-case hex digits.
[[nodiscard]] std::string rgb_hex_color(RgbColor color);
// Exactly "#" and six hex digits of either case.
[[nodiscard]] std::optional<RgbColor> rgb_color_from_hex(std::string_view text);
// "%" and two hex digits as that byte; every other byte, a lone "%" too, as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);
// Four numbers separated by single spaces: "%.17g" doubles and decimal ints,
// independent of the locale.
[[nodiscard]] std::string serialize_text_bounds(const PsdTextBoundsD& bounds);
[[nodiscard]] std::string serialize_int_array(const std::array<std::int32_t, 4>& values);
// "0" for a non-finite value or one below 1e-6 in magnitude, else "%.17g".
[[nodiscard]] std::string serialize_paragraph_metric(double value);

}  // namespace velmor::psd
