#pragma once

// Contour libraries (".shc" files): named contour curves of layer effects.
// The reader is tolerant: a bad contour is skipped with a note, a damaged
// tail ends reading with a note, and only a file without any usable contour
// is refused. Both functions are pure and may run on any thread.

#include "core/color/style_contour.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct ShcReadResult {
    std::vector<StyleContour> contours;  // file order; points on whole levels, normalised
    std::vector<std::string> notes;      // English
};

inline constexpr std::size_t kMaxShcFileBytes = 8388608;
inline constexpr std::size_t kMaxShcContours = 65536;

// None with the reason in `error` (cleared first): "The contour file is too
// large", "Not a Photoshop contour file", "Unsupported contour file
// version", "The file holds no usable contours". Never throws.
[[nodiscard]] std::optional<ShcReadResult> read_shc(std::span<const std::uint8_t> bytes, std::string& error);

// The file holding at most the first 65,536 contours, each with at most 256
// points of its rounded, normalised form, under its name ("Custom" when empty).
[[nodiscard]] std::vector<std::uint8_t> write_shc(std::span<const StyleContour> contours);

}  // namespace velmor::psd
