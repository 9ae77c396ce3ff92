#pragma once

// Radiance RGBE images. A read gives a one-layer document of 32-bit linear
// floats (alpha 1); only RGBE data in the top-to-bottom ("-Y") or
// bottom-to-top ("+Y") orientation is taken, images above 2^28 pixels are
// refused before anything is allocated. A write flattens the document and
// stores run-length coded RGBE scanlines (flat ones for widths outside
// 8..32767). Failures are std::runtime_error with a sentence; nothing partial
// is returned. Stateless; any thread.

#include "core/model/document.h"
#include "formats/format_registry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::hdr {

// {"hdr", "rgbe"}, built once.
[[nodiscard]] const std::vector<std::string>& hdr_extensions();
[[nodiscard]] bool is_hdr_extension(std::string_view extension);
// "#?RADIANCE" or "#?RGBE" at the start.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// (m + 0.5) × 2^(e − 136) per channel; black when e is 0.
void rgbe_to_float(const std::uint8_t* rgbe, float* rgb) noexcept;
// Channels that are not positive finite numbers count as 0.
void float_to_rgbe(const float* rgb, std::uint8_t* rgbe) noexcept;

[[nodiscard]] FormatReadResult read_hdr(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::vector<std::uint8_t> write_hdr(const Document& document);

}  // namespace velmor::hdr
