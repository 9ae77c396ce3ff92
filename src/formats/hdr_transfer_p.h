#pragma once

#include "formats/hdr_transfer.h"

#include <array>

namespace velmor::hdr::detail {

// (Sr, Sg, Sb): the luminance of a linear RGB triple in these primaries,
// without white adaptation; zeros for degenerate primaries.
[[nodiscard]] std::array<double, 3> rgb_luminance_row(const Chromaticities& primaries) noexcept;

}  // namespace velmor::hdr::detail
