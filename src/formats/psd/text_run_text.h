#pragma once

// Run text and paragraph run text: the line-oriented, tab-separated, versioned
// forms of a text layer's style runs ("velmor.text.runs", "v1" to "v9") and
// paragraph runs ("velmor.text.paragraph_runs", "v1" to "v6"), with their
// character-style and paragraph-settings columns. The writers pick the lowest
// version that holds every run; readers go by the number of columns on each
// line. Numbers never go through the process locale. Pure functions, safe on
// any thread; the parsers ignore what they cannot use and never throw.

#include "formats/psd/text_runs.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// "v1" alone for no runs.
[[nodiscard]] std::string serialize_velmor_text_runs(std::span<const PsdTextStyleRun> runs);
[[nodiscard]] std::string serialize_velmor_paragraph_runs(std::span<const PsdTextParagraphRun> runs);

// The character-style tokens of a run joined by commas, "-" when none applies.
[[nodiscard]] std::string serialize_text_run_character_styles(const PsdTextStyleRun& run);
// Resets the run's character-style fields to neutral and sets those the
// tokens name; every other field is left alone.
void parse_text_run_character_styles(std::string_view text, PsdTextStyleRun& run);

// The paragraph-settings tokens, "-" when every setting is at its default.
[[nodiscard]] std::string serialize_paragraph_run_settings(const PsdTextParagraphRun& run);
// Resets the settings fields to their defaults and applies the tokens.
void parse_paragraph_run_settings(std::string_view text, PsdTextParagraphRun& run);

// True when some line carries an explicit leading, a tracking or a glyph
// scale other than 1.
[[nodiscard]] bool serialized_runs_have_photoshop_leading_signals(std::string_view runs);

// Every byte outside ASCII letters, digits and "-._~" as "%" and two
// upper-case hexadecimal digits.
[[nodiscard]] std::string percent_encode(std::string_view text);
// The fields between tabs; always one more than the tabs.
[[nodiscard]] std::vector<std::string_view> split_tab_fields(std::string_view line);
// A finite number at the front of the text (as strtod reads it); the rest is ignored.
[[nodiscard]] std::optional<double> parse_double(std::string_view text) noexcept;
// A token of 1 to 40 characters that is wholly one finite number.
[[nodiscard]] std::optional<double> run_token_number(std::string_view token) noexcept;

}  // namespace velmor::psd
