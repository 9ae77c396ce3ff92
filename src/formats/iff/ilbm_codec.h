#pragma once

// Amiga IFF pictures through our own codec: ILBM (1 to 8 interleaved
// bit-planes, a mask plane or a transparent colour, extra-halfbrite
// palettes) and PBM (one byte a pixel) read into one layer "Background"
// with the file's palette as the indexed palette; images above 2^28 pixels
// are refused. Writing stores a paletted ILBM with ByteRun1 rows. IFF is
// big-endian: the PSD container's reader, writer and PackBits coder serve.
// Failures are std::runtime_error with a sentence; nothing partial is
// returned and a failed write leaves the target as it was. Stateless; any
// thread.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmor::ilbm {

struct DocumentIo {
    // 12 bytes: "FORM", a size, "ILBM" or "PBM ".
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept;
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices = nullptr);
    // The layer takes the file's stem as its name.
    [[nodiscard]] static Document read_file(const std::filesystem::path& path,
                                            std::vector<std::string>* notices = nullptr);
    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document);
    static void write_file(const Document& document, const std::filesystem::path& path);
};

}  // namespace velmor::ilbm
