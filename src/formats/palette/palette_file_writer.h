#pragma once

// Writes a palette of 1 to 256 colours as JASC PAL, GIMP palette, hex list,
// Adobe Color Table or Adobe Color Swatch (version 1), in the layouts the
// palette readers accept. Pure functions apart from the file they write.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pixel_format.h"

namespace velmor::palette_io {

enum class PaletteFileFormat : std::int32_t {
    pal = 0,  // JASC PAL text
    gpl = 1,  // GIMP palette text
    hex = 2,  // hex list text
    act = 3,  // Adobe Color Table
    aco = 4,  // Adobe Color Swatch, version 1
};

// The whole file. Only the GIMP format stores the palette name (empty means
// "Velmor Palette") and the colour names (entry i names colour i; the list may
// be shorter or longer than the colours). Throws std::runtime_error "Cannot
// save an empty palette", "Palette has more than 256 colors", "Palette names
// must be single lines of at most 4096 UTF-8 bytes" (GIMP only) or
// "Unsupported palette file format".
[[nodiscard]] std::vector<std::uint8_t> write_palette_bytes(std::span<const RgbColor> colors, PaletteFileFormat format,
                                                            std::string_view name,
                                                            std::span<const std::string> names);

// write_palette_bytes, then replaces the file atomically: an existing file is
// replaced whole or left unchanged. Also throws "Could not create palette
// file" and "Could not write palette file"; nothing is written when the
// bytes cannot be made.
void write_palette_file(const std::filesystem::path& path, std::span<const RgbColor> colors, PaletteFileFormat format,
                        std::string_view name, std::span<const std::string> names);

// "pal", "gpl", "hex", "act" or "aco" in any ASCII case, without the dot;
// anything else gives no format.
[[nodiscard]] std::optional<PaletteFileFormat> palette_format_for_extension(std::string_view extension) noexcept;

}  // namespace velmor::palette_io
