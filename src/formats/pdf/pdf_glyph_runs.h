#pragma once

// Glyph-run merging over a PDF written by Qt's PDF engine, which shows every
// glyph with a "x y Td <gggg> Tj" line of its own: consecutive glyphs of one
// font on one baseline become one TJ array whose numbers carry the spacing,
// and ToUnicode maps that send a glyph to tab, line feed or carriage return
// send it to space. Anything not recognised is copied; any inconsistency
// leaves the bytes as they were. Pure; any thread.

#include <cstdint>
#include <vector>

namespace velmor::pdf {

// True when `bytes` now hold the rebuilt file; false, untouched, when there
// was nothing to merge or a check failed.
[[nodiscard]] bool merge_glyph_runs_in_qt_pdf(std::vector<std::uint8_t>& bytes);

}  // namespace velmor::pdf
