#pragma once

// ZSoft PCX version 5 through our own codec, in the two layouts that matter
// today: 8 bits with one plane and a 256-colour palette at the end, and 8
// bits with three planes. Reading gives one layer "Background" (one-plane
// files also the indexed palette); images above 2^28 pixels are refused.
// Writing stores the indexed layout in palette mode, else the 24-bit one,
// both run-length coded. Failures are std::runtime_error with a sentence;
// nothing partial is returned and a failed write leaves the target as it
// was. Stateless; any thread.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmor::pcx {

struct DocumentIo {
    // 128 bytes, manufacturer 10, encoding 0 or 1, 1, 2, 4 or 8 bits.
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept;
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices = nullptr);
    // The layer takes the file's stem as its name.
    [[nodiscard]] static Document read_file(const std::filesystem::path& path,
                                            std::vector<std::string>* notices = nullptr);
    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document);
    static void write_file(const Document& document, const std::filesystem::path& path);
};

}  // namespace velmor::pcx
