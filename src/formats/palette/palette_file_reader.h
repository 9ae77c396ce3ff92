#pragma once

// Reads colour palettes (swatch files) in eight formats: JASC PAL, RIFF PAL,
// GIMP palettes, hex colour lists, Adobe Color Table (ACT), Adobe Color
// Swatch (ACO), Adobe Swatch Exchange (ASE) and indexed BMP images. The
// format is decided from the content alone, never from a file name. Pure
// functions: they keep no state and may run on any thread at once (CMYK
// swatches go through the process-wide working space, which locks itself).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pixel_format.h"

namespace velmor::palette_io {

// What every reader returns: 1 to 256 colours in file order, and what the
// format carries beside them.
struct PaletteFileData {
    std::vector<RgbColor> colors;
    // Only ACT files set it, and only below the number of colours.
    std::optional<std::uint16_t> transparent_index;
    // Only GIMP palettes set it; UTF-8 as found in the file, not validated.
    std::string name;
    // Only GIMP palettes fill it, one entry per colour (empty when the colour
    // line carries no name).
    std::vector<std::string> names;

    friend bool operator==(const PaletteFileData&, const PaletteFileData&) = default;
};

// Detects the format and reads it. Throws std::runtime_error with a
// one-sentence message ("Palette file is empty", "Unrecognized palette file
// format", a format's own sentence, or whatever the BMP reader throws for a
// BMP file); never answers a partial palette.
[[nodiscard]] PaletteFileData read_palette_bytes(std::span<const std::uint8_t> bytes);

// Reads the whole file as raw bytes (a regular file of at most
// formats::kPaletteFileByteLimit), then read_palette_bytes. Also throws
// "A palette file path is required" and the shared file reader's sentences
// ("Could not open palette file", also for a FIFO, device or folder).
[[nodiscard]] PaletteFileData read_palette_file(const std::filesystem::path& path);

// "pal", "gpl", "hex", "act", "aco", "ase", "bmp": the extensions, without
// the dot, of the files the readers accept.
[[nodiscard]] std::span<const std::string_view> readable_palette_extensions() noexcept;

}  // namespace velmor::palette_io
