#pragma once

// The type-layer fields of a layer record, filled from each "TySh" or legacy
// "tySh" block while the record's tagged blocks are read: which extraction
// of the text engine is asked in which order, which result wins, and the
// corrections applied on the way (paragraph directions and composers, font
// size limits, the box normalisation of paragraph text).

#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/text_frames.h"
#include "formats/psd/text_runs.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

// Fills what the block gives of the record's type-layer fields. The first
// "TySh" block of a record decides each field; a later one fills only what
// is still absent; a "tySh" block replaces what it gives. Never throws for
// bad block data.
void read_type_block(LayerRecord& record, std::string_view key, std::span<const std::uint8_t> payload,
                     const CmykColorConverter& converter, std::span<const TextFrameGeometry> text_frames,
                     bool frames_present, bool named_key_engine);

// A font size in points as the record keeps it: rounded (halves away from
// zero) and clamped to 1..8192; NaN gives 1.
[[nodiscard]] std::int32_t clamp_text_font_size(double size) noexcept;

// The corrections of engine paragraph runs: composer selector 0 for the
// named-key engine form, the settings and direction of the frame's composer
// entries, "ltr" for undirected paragraphs that begin with right-to-left
// script, then the indents of "rtl" runs swapped. `frame` may be null.
void apply_text_paragraph_corrections(std::vector<PsdTextParagraphRun>& runs, std::string_view text,
                                      const TextFrameGeometry* frame, bool named_key_engine);

// Run for a box text whose engine data holds the default sheets: moves a
// negative bounds top (below -0.0005, with a box top of about 0) into the
// translation and records the shift in text_box_shift.
void normalize_text_box(LayerRecord& record) noexcept;

}  // namespace velmor::psd
