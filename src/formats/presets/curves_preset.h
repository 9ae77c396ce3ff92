#pragma once

// Curves preset data (".acv" files, and the PSD curves adjustment payload
// after its first byte): version 4 with one curve per channel in order, or
// version 1 with a channel bitmap and an optional "Crv " section of extra
// curves that replace the curves of the channels they name.

#include "core/adjust/adjustment_settings.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velmor::acv {

// The curves of channels 0 to 4 (composite, red, green, blue, black; every
// channel the data does not mention stays the identity); curves of channels
// 5 to 18 are read and dropped. Throws std::runtime_error with a message
// naming the Curves preset for data over 4096 bytes, data that ends early, an
// unknown version, bad counts or points, version-1 data that does not read,
// and trailing bytes other than up to three zeros.
[[nodiscard]] CurvesAdjustment read(std::span<const std::uint8_t> bytes);
// The file read whole and parsed by `read`; "Could not open Curves preset",
// "Could not read Curves preset" and "Curves preset is too large" besides.
[[nodiscard]] CurvesAdjustment read_file(const std::filesystem::path& path);

// (0, 0), (255, 255).
inline const std::vector<CurveControlPoint> kIdentityPoints{{0, 0}, {255, 255}};

// A version 4 file of five curves: composite, red, green, blue, then the
// identity for black, whose list in the record is neither checked nor kept.
// Throws std::runtime_error for a list of other than 2 to 19 points, a level
// outside 0..255 or inputs that do not rise.
[[nodiscard]] std::vector<std::uint8_t> write(const CurvesAdjustment& curves);
// Replaces the file atomically; an existing file is untouched on failure.
void write_file(const std::filesystem::path& path, const CurvesAdjustment& curves);

}  // namespace velmor::acv
