#pragma once

// The pieces of a type layer's engine data that one run gives: the
// paragraph-properties dictionary of a paragraph run and the
// style-sheet-data dictionary of a character run, in the engine-data syntax
// ("<<" ">>" dictionaries, "/" names, single blanks); the number form they
// share; the text encodings the type-layer writers store (bare UTF-16
// big-endian bytes, and the parenthesised engine string with its byte-order
// mark and escapes); and the first-baseline offset of point text. Numbers
// are written with a full stop whatever the process locale. Pure functions,
// safe on any thread; none of them fails.

#include "core/model/layer.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/text_runs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// Values beyond this magnitude (indents, spacing, sizes, leading, shifts,
// box bounds) are written as this magnitude, so a stored number never grows
// past a short fixed text.
inline constexpr double kEngineNumberLimit = 100000.0;

// Six decimals, then trailing zeros removed down to one digit after the
// point: 0 "0.0", 1.25 "1.25", -0.0000004 "-0.0". Clamped to the limit
// above; NaN counts as 0.
[[nodiscard]] std::string engine_short_fraction(double value);
// Six decimals ("%f" form) clamped to the limit; NaN counts as 0.
[[nodiscard]] std::string engine_six_decimals(double value);

// "<< /Justification ... >>" of one paragraph run; its range, layout option,
// capitalised hyphenation and kashida play no part.
[[nodiscard]] std::string engine_paragraph_properties(const PsdTextParagraphRun& run);
// "<< /Font ... /FillColor << ... >> >>" of one style run with the index of
// its font in the document's font set (negative counts as 0).
[[nodiscard]] std::string engine_style_sheet_data(const PsdTextStyleRun& run, int font_index, bool vertical);

// The UTF-16 units of the text (lenient decoding), high byte first; no mark.
[[nodiscard]] std::vector<std::uint8_t> utf16be_text_bytes(std::string_view text);
// "(", FE FF, the units with a backslash before every "(", ")" and "\"
// byte, ")". Bytes, not UTF-8.
[[nodiscard]] std::string engine_escaped_utf16_string(std::string_view text);

// "velmor.text.first_baseline" above 1, else the bottom of a usable
// bounding box or bounds, else three quarters of "velmor.text.size";
// never below 1.
[[nodiscard]] double point_text_baseline_offset(const Layer& layer, const PsdTextGeometry& geometry);

}  // namespace velmor::psd
