#pragma once

// Layered TIFF files: an RGB TIFF of the flattened document (Deflate strips)
// that carries the document's PSD layer data in tag 37724, its image
// resources in tag 34377 and its ICC profile in tag 34675, so that the file
// reopens with its layers. Runs on the saving thread; no shared state.

#include "core/model/document.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

struct LayeredTiffWriteOptions {
    std::function<void(int, int, std::string_view)> progress;  // handed to the PSD writer
};

// Throws std::runtime_error: "Velmor writes layered TIFF files in RGB only",
// "The document has no layers to write", "Could not compress the TIFF image
// data", "The layered TIFF would pass 4 GB, the TIFF limit. Save as PSB
// instead.", and the PSD writer's errors.
[[nodiscard]] std::vector<std::uint8_t> write_layered_tiff(const Document& document,
                                                           const LayeredTiffWriteOptions& options);
// The same bytes written atomically: the old file stays on any failure.
void write_layered_tiff_file(const Document& document, const std::filesystem::path& path,
                             const LayeredTiffWriteOptions& options);

// An RGB or RGBA image for a TIFF of Deflate strips, built row by row.
struct StripImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 3;  // 3 or 4
    std::size_t depth = 8;     // bits a sample: 8, 16, or 32 for floats
    // Writes row y as big-endian samples; called from several threads at once.
    std::function<void(std::size_t y, std::uint8_t* row)> row;
};

// A flat TIFF of the image (the fourth sample unassociated alpha), with the
// strips, predictor and offsets of the layered one. Throws std::runtime_error
// "The TIFF would pass 4 GB, the TIFF limit." and "Could not compress the
// TIFF image data".
[[nodiscard]] std::vector<std::uint8_t> write_flat_tiff(const StripImage& image, double horizontal_ppi,
                                                        double vertical_ppi);

// The image resource records a TIFF keeps in tag 34377: all but IPTC, ICC,
// EXIF and XMP, which have tags of their own. Exposed for tests.
[[nodiscard]] std::vector<std::uint8_t> tiff_image_resources(std::span<const std::uint8_t> section);

}  // namespace velmor::psd
