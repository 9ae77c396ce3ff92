#pragma once

// Truevision TGA through our own codec. Reading takes uncompressed and
// run-length coded colour-mapped, true-colour and grayscale images of 8, 24
// and 32 bits in any pixel order into one layer "Background" (colour-mapped
// files also give the indexed palette); images above 2^28 pixels are
// refused. Writing stores a run-length coded 32-bit image with the origin at
// the top left, or, in palette mode, an uncompressed 8-bit colour-mapped
// one. Failures are std::runtime_error with a sentence; nothing partial is
// returned and a failed write leaves the target as it was. Stateless; any
// thread.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmor::tga {

struct DocumentIo {
    // A header whose type, colour map type, size and depth could be read.
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept;
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices = nullptr);
    // The layer takes the file's stem as its name.
    [[nodiscard]] static Document read_file(const std::filesystem::path& path,
                                            std::vector<std::string>* notices = nullptr);
    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document);
    static void write_file(const Document& document, const std::filesystem::path& path);
};

}  // namespace velmor::tga
