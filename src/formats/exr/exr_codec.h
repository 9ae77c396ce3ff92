#pragma once

// OpenEXR through tinyexr: a single-part scanline or tiled image becomes a
// one-layer document of 32-bit linear float RGBA; a flattened document is
// written as four 32-bit float channels with ZIP compression. Errors are
// std::runtime_error with a fixed sentence (and tinyexr's detail after ": "
// when it gives one). Stateless; calls may run on several threads at once.

#include "core/model/document.h"
#include "formats/format_registry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::exr {

// {"exr"}, built once.
[[nodiscard]] const std::vector<std::string>& exr_extensions();
// Compared lower-case without a leading dot.
[[nodiscard]] bool is_exr_extension(std::string_view extension);
// At least four bytes: 0x76 0x2F 0x31 0x01.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// Colour from the channels "R", "G", "B" (or gray from "Y"), alpha from "A"
// (clamped to 0..1, else 1); samples that are not finite read as 0. Headers
// are checked against the file size before any pixel is decoded.
[[nodiscard]] FormatReadResult read_exr(std::span<const std::uint8_t> bytes);

// Channels "A", "B", "G", "R" as linear 32-bit floats in sRGB, said so by a
// "chromaticities" attribute (Rec. 709 primaries, D65 white): 8- and 16-bit
// documents are decoded from sRGB, 32-bit ones are copied. A document with
// another profile is converted to sRGB first, and a note in `notes` says so
// (or that its profile could not be converted and its colours are taken as
// sRGB).
[[nodiscard]] std::vector<std::uint8_t> write_exr(const Document& document, std::vector<std::string>* notes);
[[nodiscard]] std::vector<std::uint8_t> write_exr(const Document& document);

}  // namespace velmor::exr
