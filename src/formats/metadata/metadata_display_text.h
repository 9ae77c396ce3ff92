#pragma once

// Small text services of the metadata views: base64 found inside metadata,
// the raw XMP page's text, and the text keys under which image generators
// store prompts. Pure functions; any thread may call them; none reports an
// error.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

// The value 0..63 of a standard or URL-safe base64 symbol, or -1.
[[nodiscard]] int base64_symbol(char c) noexcept;

// Standard and URL-safe symbols alike; other characters are skipped, the
// first "=" ends the text and padding is optional.
[[nodiscard]] std::vector<std::uint8_t> decode_base64(std::string_view text);

// The packet without the padding before its trailer and without trailing
// white space; header, body and trailer byte for byte.
[[nodiscard]] std::string xmp_display_text(std::span<const std::uint8_t> packet);

// Exact, case-sensitive match against the keys generators use ("prompt",
// "parameters", "workflow", ...).
[[nodiscard]] bool is_ai_generation_text_key(std::string_view key) noexcept;

}  // namespace velmor::metadata
