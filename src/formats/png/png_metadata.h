#pragma once

// A cheap look at a PNG file's metadata chunks, before the file is handed to
// a decoder that would unpack all of them into memory.

#include <array>
#include <cstdint>
#include <functional>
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

// Whether every chunk before IEND, image data aside, lies within the file,
// for a PNG file and for the PNG entries of an icon or cursor file (within
// the entry's size). libpng allocates a chunk's declared length before it
// reads the chunk, so one damaged length costs up to 2 GiB whatever the
// reader's allocation limit says. Image data is streamed, and a file cut
// short inside it passes. Other bytes pass.
[[nodiscard]] bool chunks_within_file(std::span<const std::uint8_t> bytes);

// The same walk over a file of `size` bytes whose 8-byte pieces `read_at`
// fills (answering false where it cannot read: the walk then passes).
using PieceReader = std::function<bool(std::uint64_t offset, std::array<std::uint8_t, 8>& piece)>;
[[nodiscard]] bool chunks_within_file(std::uint64_t size, const PieceReader& read_at);

}  // namespace velmor::png
