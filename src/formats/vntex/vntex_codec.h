#pragma once

// Vantor SDK textures ("VNTXTR"), also inside the SDK's zlib container
// ("VNPACK"). A read gives a one-layer document of the recorded original
// size (the padding is cut off) and records in the document's text entries
// how the file was stored ("velmor.vntex.encoding", "velmor.vntex.powerOfTwo",
// "velmor.vntex.compressed", "velmor.vntex.forceAlpha"). Images above 2^28
// pixels and packed payloads above 512 MiB are refused; a payload is inflated
// as its output grows, never into a buffer sized by the header alone.
// Failures are std::runtime_error with a sentence; nothing partial is
// returned. Stateless; any thread.

#include "formats/format_registry.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::vntex {

// {"vntex"}, built once.
[[nodiscard]] const std::vector<std::string>& vntex_extensions();
[[nodiscard]] bool is_vntex_extension(std::string_view extension);
// "VNPACK" or "VNTXTR" at the start.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

[[nodiscard]] FormatReadResult read_vntex(std::span<const std::uint8_t> bytes);
// The layer takes the file's stem as its name.
[[nodiscard]] FormatReadResult read_vntex_file(const std::filesystem::path& path);

}  // namespace velmor::vntex
