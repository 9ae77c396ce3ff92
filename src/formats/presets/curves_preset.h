#pragma once

// Curves preset data (".acv" files, and the PSD curves adjustment payload
// after its first byte): version 4 with one curve per channel in order, or
// version 1 with a channel bitmap and an optional "Crv " section of extra
// curves that replace the curves of the channels they name.

#include "core/adjust/adjustment_settings.h"

#include <cstdint>
#include <span>

namespace velmor::acv {

// The curves of channels 0 to 4 (composite, red, green, blue, black; every
// channel the data does not mention stays the identity); curves of channels
// 5 to 18 are read and dropped. Throws std::runtime_error with a message
// naming the Curves preset for data over 4096 bytes, data that ends early, an
// unknown version, bad counts or points, version-1 data that does not read,
// and trailing bytes other than up to three zeros.
[[nodiscard]] CurvesAdjustment read(std::span<const std::uint8_t> bytes);

}  // namespace velmor::acv
