#pragma once

// Windows icon (type 1) and cursor (type 2) files through our own codec.
// Reading gives one pixel layer per stored image, named by its size
// ("32x32"), stacked from the smallest to the largest, only the largest
// visible; cursors keep each image's hotspot in the layer's metadata under
// "velmor.cursor_hotspot" ("x,y"). Writing stores one square image per
// requested side, from a layer of exactly that size or from the flattened
// document resampled. Bitmap entries are decoded here; PNG entries go
// through the PNG codec that the interface installs (set_png_codec), so this
// namespace needs no image library.
//
// Failures are std::runtime_error with a sentence; a damaged entry is
// skipped and counted, a damaged file refused whole. At most 256 entries and
// 2^28 pixels in all are decoded. Any thread; the codec hooks are atomic.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmor::ico {

// 8-bit straight RGBA, rows from the top, 4 × width bytes a row.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A decoder reports failure by throwing a std::exception or by returning an
// image with a side below 1.
using PngDecoder = RgbaImage (*)(std::span<const std::uint8_t> png);
using PngEncoder = std::vector<std::uint8_t> (*)(const RgbaImage& image);

// Replaces both hooks; either may be null. Until a decoder is installed PNG
// entries are skipped when reading; without an encoder 256-pixel images are
// stored as bitmaps.
void set_png_codec(PngDecoder decoder, PngEncoder encoder) noexcept;

struct WriteOptions {
    std::vector<int> sizes{16, 24, 32, 48, 64, 128, 256};  // 1..256; others and repeats ignored
    bool nearest = true;  // false: alpha-weighted area averaging
    bool cursor = false;
    int hotspot_x = 0;  // in pixels of the largest kept side
    int hotspot_y = 0;
    bool layer_hotspots = false;  // prefer the hotspots the size layers carry
};

struct DocumentIo {
    // Six bytes: reserved 0, type 1 or 2, a count that is not 0.
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept;
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices = nullptr);
    // The layers keep their size names.
    [[nodiscard]] static Document read_file(const std::filesystem::path& path,
                                            std::vector<std::string>* notices = nullptr);

    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document, const WriteOptions& options = {});
    static void write_file(const Document& document, const std::filesystem::path& path,
                           const WriteOptions& options = {});
};

// Side → top-level layer, when every top-level layer is a plain 8-bit square
// pixel layer named "SxS" at the origin, no two of one side, and the canvas
// is the largest of them; otherwise empty. The pointers borrow from the
// document. Never throws.
[[nodiscard]] std::map<int, const Layer*> icon_size_layers(const Document& document);

// The layer's "velmor.cursor_hotspot", when it is two decimal integers
// (a leading minus allowed) around one comma.
[[nodiscard]] std::optional<std::pair<int, int>> cursor_hotspot(const Layer& layer);

// 8-bit gray, gray and alpha, RGB or RGBA samples as RGBA (gray spread to
// the three colours, alpha 255 when there is none).
[[nodiscard]] RgbaImage rgba_from_pixels(const PixelBuffer& pixels);

}  // namespace velmor::ico
