#pragma once

// Krita's tiled pixel data: a short text header, then one line per tile
// followed by its bytes, stored plane by plane and usually LZF-compressed.
// Read into one uncompressed rectangle without interpreting the samples.
// Also the colour-space ids that tell how many bytes a stored pixel has.
// Pure functions; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::kra::detail {

enum class ColorModel : std::uint8_t { rgba = 0, gray = 1, cmyk = 2, lab = 3, alpha = 4, other = 5 };
enum class SampleType : std::uint8_t { u8 = 0, u16 = 1, f16 = 2, f32 = 3 };

struct ColorSpace {
    ColorModel model = ColorModel::other;
    SampleType sample = SampleType::u8;
    std::string id;  // as written in the document

    [[nodiscard]] int channels() const noexcept;
    [[nodiscard]] int sample_bytes() const noexcept;
};

// Never fails: an id it does not know gives the model `other`.
[[nodiscard]] ColorSpace parse_color_space(std::string_view id);

// Exact binary16 to binary32.
[[nodiscard]] float half_to_float(std::uint16_t half) noexcept;

// True only when the whole input decoded into exactly output.size() bytes.
[[nodiscard]] bool lzf_decompress(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) noexcept;

struct TileReadLimits {
    std::int64_t max_extent = 300000;
    std::uint64_t max_pixels = std::uint64_t{1} << 28;
    std::uint64_t max_bytes = 9223372036854775807ULL;
};

struct RawImage {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int pixel_size = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, pixels interleaved
    std::vector<std::uint8_t> default_pixel;
    bool default_is_zero = true;  // false: grow to the canvas before use
};

// Takes `pixels` off the budget, or answers false and takes nothing.
using PixelCharge = std::function<bool(std::uint64_t pixels)>;

// Empty on failure with one short lower-case reason in `error` ("a damaged
// tile header", "too large", …); never throws for bad input. The result's
// width × height is taken off `pixel_budget` before any tile is decoded.
[[nodiscard]] std::optional<RawImage> read_tiles(std::span<const std::uint8_t> data, int pixel_size,
                                                 std::vector<std::uint8_t> default_pixel, int x_offset, int y_offset,
                                                 const TileReadLimits& limits, std::uint64_t& pixel_budget,
                                                 std::string& error);
// The same with the budget behind `charge`, for budgets shared by threads.
[[nodiscard]] std::optional<RawImage> read_tiles(std::span<const std::uint8_t> data, int pixel_size,
                                                 std::vector<std::uint8_t> default_pixel, int x_offset, int y_offset,
                                                 const TileReadLimits& limits, const PixelCharge& charge,
                                                 std::string& error);

// The image over the union of its rectangle and the canvas, the new area
// filled with the default pixel; empty when that is too large.
[[nodiscard]] std::optional<RawImage> grow_to_canvas(const RawImage& image, int canvas_width, int canvas_height,
                                                     std::uint64_t max_bytes);

}  // namespace velmor::kra::detail
