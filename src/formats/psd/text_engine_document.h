#pragma once

// The engine-data document of a type layer whose block is generated: the
// editor text, the paragraph and style run arrays with their run lengths,
// fixed grid settings, the anti-alias mode, the rendered shape of point or
// box text, and the resource dictionary (normal paragraph and style sheets
// and the font set, "AdobeInvisFont" first) written twice. Runs are tiled
// over the engine text first, so the run lengths always add up to it.
// Numbers never go through the process locale. Pure; never fails on content.

#include "formats/psd/text_bounds.h"
#include "formats/psd/text_runs.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

// `text` as "velmor.text" holds it (line feeds); `box_bounds` are written
// for box text only; `anti_alias` is clamped to 0..16.
[[nodiscard]] std::vector<std::uint8_t> engine_data_for_text(std::string_view text,
                                                             std::span<const PsdTextStyleRun> style_runs,
                                                             std::span<const PsdTextParagraphRun> paragraph_runs,
                                                             bool box, const PsdTextBoundsD& box_bounds,
                                                             int anti_alias, bool vertical, bool photoshop_layout);

}  // namespace velmor::psd
