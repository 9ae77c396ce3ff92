#pragma once

// The palette readers' shared steps, visible to the folder and its tests.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/palette/palette_file_reader.h"

namespace velmor {
class Document;
}

namespace velmor::palette_io {

// Throws "Palette file does not contain any colors" for 0 and "Palette file
// has more than 256 colors" above 256.
void require_color_count(std::size_t count);

// Carriage returns are dropped wherever they stand; every line-feed ends a
// line (empty ones too); a trailing line without a line-feed is kept only
// when it is not empty.
[[nodiscard]] std::vector<std::string> split_text_lines(std::span<const std::uint8_t> bytes);

// Without leading and trailing spaces and tabs (no other characters).
[[nodiscard]] std::string trimmed(std::string_view text);

// The whole span as one format, without detection.
[[nodiscard]] PaletteFileData read_aco(std::span<const std::uint8_t> bytes);
[[nodiscard]] PaletteFileData read_act(std::span<const std::uint8_t> bytes);
[[nodiscard]] PaletteFileData read_hex(std::span<const std::uint8_t> bytes);

// The colours of a document read from a BMP file: its indexed palette, which
// must be present and hold a colour, else "BMP palette file must be an
// indexed BMP".
[[nodiscard]] PaletteFileData palette_from_bmp_document(const Document& document);

}  // namespace velmor::palette_io
