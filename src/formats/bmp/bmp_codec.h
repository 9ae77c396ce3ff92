#pragma once

// Windows bitmap files through our own byte-level codec. Reading covers
// uncompressed 2-, 4- and 8-bit indexed, 24-bit and 32-bit BGRA files (any
// DIB header of at least 40 bytes) and gives one pixel layer, the print
// resolution and, for indexed files, the colour table as the document's
// indexed palette. Writing stores the flattened document in one of five
// encodings. Every failure is std::runtime_error with a sentence for the
// user; nothing partial is returned and a failed write leaves the target
// file as it was. Stateless; any thread.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velmor::bmp {

enum class BmpEncoding : std::int32_t {
    rgba32 = 0,  // bit fields with alpha, 108-byte header
    rgb24 = 1,   // composited on white
    indexed8 = 2,
    indexed4 = 3,
    indexed2 = 4,
};

// How the indexed encodings find their colour table.
enum class BmpPaletteMode : std::int32_t {
    exact = 0,        // the image's own colours (or the document's indexed palette)
    quantize = 1,     // exact when the colours fit, else median cut
    paletteFile = 2,  // the colours of `palette_path`, nearest colour per pixel
};

struct WriteOptions {
    BmpEncoding encoding = BmpEncoding::rgba32;
    BmpPaletteMode palette_mode = BmpPaletteMode::exact;
    // Lets the exact route keep the document's indexed palette and its order.
    bool use_document_palette = true;
    std::filesystem::path palette_path;
};

struct DocumentIo {
    // At least two bytes, "BM".
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept;
    // One layer "Imported BMP"; files above 2^28 pixels are refused.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes);
    // The layer takes the file's stem as its name.
    [[nodiscard]] static Document read_file(const std::filesystem::path& path);

    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document,
                                                         const WriteOptions& options = {});
    static void write_file(const Document& document, const std::filesystem::path& path,
                           const WriteOptions& options = {});
};

}  // namespace velmor::bmp
