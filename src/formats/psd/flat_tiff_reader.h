#pragma once

// The reader of last resort for TIFF pixels: one image directory of a TIFF
// that carries no Photoshop layers, opened as a one-layer document with a
// channel for every extra sample that is not the layer's alpha. Gray and
// palette files become RGB documents; 9- to 32-bit integers open at 16 bits,
// floats at 32. Metadata tags, the ICC profile among them, are not read.
// Reentrant: the opener and the thumbnail workers call it at once.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct FlatTiffReadOptions {
    std::uint32_t directory_offset = 0;  // 0: the header's first directory
    std::string layer_name = "Background";
    // Receives the notices of a partial result, after what it holds already.
    std::vector<std::string>* notices = nullptr;
};

// Throws std::runtime_error "Velmor cannot read this TIFF's sample layout" or
// "The TIFF's image data is damaged"; image data that is missing or cannot
// be decoded opens empty and is reported through the notices instead.
[[nodiscard]] Document read_flat_tiff(std::span<const std::uint8_t> file, const FlatTiffReadOptions& options = {});
[[nodiscard]] Document read_flat_tiff_file(const std::filesystem::path& path,
                                           const FlatTiffReadOptions& options = {});

}  // namespace velmor::psd
