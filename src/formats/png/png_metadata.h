#pragma once

// A cheap look at a PNG file's metadata chunks, before the file is handed to
// a decoder that would unpack all of them into memory.

#include <cstdint>
#include <span>

namespace velmor::png {

// Text and profile bytes one image may carry once unpacked: 32 MiB.
inline constexpr std::uint64_t kMetadataBudget = std::uint64_t{32} << 20;

// Whether the text chunks (tEXt as stored, zTXt and compressed iTXt
// inflated) and the colour profile (iCCP, inflated) of a PNG file unpack to
// at most `budget` bytes together. Inflates no more than budget + 1 bytes in
// all, so a file of compressed text costs little to check. Bytes that are no
// PNG file, and damaged chunks, pass: the decoder refuses those itself.
// Never throws.
[[nodiscard]] bool metadata_within_budget(std::span<const std::uint8_t> bytes,
                                          std::uint64_t budget = kMetadataBudget) noexcept;

}  // namespace velmor::png
