#pragma once

// The font program of the hidden text layer: a 276-byte TrueType font whose
// one glyph is a square over the whole em, to which every character of the
// invisible text maps. Built from constants; any thread.

#include <cstdint>
#include <vector>

namespace velmor::pdf {

// A new copy on every call, identical bytes each time.
[[nodiscard]] std::vector<std::uint8_t> hidden_text_font();

}  // namespace velmor::pdf
