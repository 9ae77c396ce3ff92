#pragma once

// Reading a text layer's own run metadata back into PSD runs: the character
// runs of "velmor.text.runs" and the paragraph runs of
// "velmor.text.paragraph_runs", whatever version wrote them, over the layer
// text (UTF-8; positions count its UTF-16 units). Bad records are repaired
// or dropped, the runs sorted and the tail after the last run filled; the
// normaliser then makes runs of a writer tile the text exactly. Also the
// readers of the blank-separated number lists kept beside the runs. Pure
// functions, safe on any thread; nothing here throws for bad metadata.

#include "formats/psd/text_runs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmor::psd {

// Every record starts as a copy of `defaults`, which also supplies what a
// record lacks. Sorted by start; overlaps and inner gaps stay as read; a
// tail after the last run's end gets a copy of the defaults. Empty for an
// empty text.
[[nodiscard]] std::vector<PsdTextStyleRun> parse_velmor_text_runs_metadata(std::string_view value,
                                                                           std::string_view text,
                                                                           const PsdTextStyleRun& defaults);
// Sorted by start and never empty: without a usable record one default
// paragraph over the text (length 1 for a text shorter than 2 units).
[[nodiscard]] std::vector<PsdTextParagraphRun> parse_velmor_paragraph_runs_metadata(std::string_view value,
                                                                                     std::string_view text);

// One copy of a single run covering the whole text for each line of it;
// anything else comes back unchanged.
[[nodiscard]] std::vector<PsdTextStyleRun> split_single_style_run_on_line_breaks(std::vector<PsdTextStyleRun> runs,
                                                                                 std::string_view text);
// One default paragraph with the alignment for each line (a line keeps its
// line feed); never empty.
[[nodiscard]] std::vector<PsdTextParagraphRun> paragraph_runs_from_text_line_breaks(std::string_view text,
                                                                                     std::int32_t alignment);

// Runs that tile 0..length exactly: sorted by start (stable), clipped to the
// length, each overlap cut from the later run (a run left empty goes), inner
// gaps filled with copies of `filler`, and a shortfall at the end added to
// the last run (a copy of `filler` when there is none). Empty for length 0.
[[nodiscard]] std::vector<PsdTextStyleRun> normalized_text_style_runs(std::vector<PsdTextStyleRun> runs,
                                                                      std::int32_t length,
                                                                      const PsdTextStyleRun& filler);
[[nodiscard]] std::vector<PsdTextParagraphRun> normalized_text_paragraph_runs(std::vector<PsdTextParagraphRun> runs,
                                                                              std::int32_t length,
                                                                              const PsdTextParagraphRun& filler);

// The non-empty fields between blanks (space, tab, line feed, carriage
// return; vertical tab and form feed are skipped before a field).
[[nodiscard]] std::vector<std::string_view> split_space_fields(std::string_view text);
// The first six (four) fields, all numbers; nothing otherwise.
[[nodiscard]] std::optional<std::array<double, 6>> parse_double_array6(std::string_view text);
// Left, top, right, bottom.
[[nodiscard]] std::optional<std::array<double, 4>> parse_text_bounds_metadata(std::string_view text);

// The UTF-16 length of a UTF-8 text, saturated to the 32-bit range.
[[nodiscard]] std::int32_t utf16_text_length(std::string_view text);

}  // namespace velmor::psd
