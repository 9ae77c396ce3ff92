#pragma once

// The records one Aseprite read keeps, the cel decoder and the frame layer
// builder. Image data points into the caller's bytes; nothing here outlives
// the read.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"

namespace velmor::aseprite::detail {

inline constexpr const char* kTruncated = "Aseprite data ended unexpectedly";
inline constexpr const char* kDamaged = "Aseprite frame header is damaged";
inline constexpr const char* kCelTruncated = "Aseprite cel chunk is truncated";
inline constexpr const char* kInvalidDimensions = "Aseprite image has invalid dimensions";
inline constexpr const char* kNoMemory = "There is not enough memory available to open this file.";
inline constexpr const char* kInflateFailed = "Aseprite cel data failed to decompress";

[[noreturn]] void image_too_large();
[[noreturn]] void damaged_frame();

struct AseHeader {
    std::uint16_t frames = 0;
    std::uint16_t speed = 0;
    int width = 0;
    int height = 0;
    std::uint16_t depth = 32;
    bool layer_opacity_valid = false;  // flag bit 0
    bool group_blend_valid = false;    // flag bit 1
    std::uint8_t transparent_index = 0;
};

struct AseLayer {
    std::uint16_t flags = 0;
    std::uint16_t type = 0;  // 0 image, 1 group, 2 tilemap; others read as images
    std::uint16_t child_level = 0;
    std::uint16_t blend_mode = 0;
    std::uint8_t opacity = 255;
    std::string name;
    std::uint32_t tileset_index = 0;
    std::vector<std::uint32_t> children;  // bottom first
};

using PaletteEntry = std::array<std::uint8_t, 4>;  // R, G, B, A
using Palette = std::shared_ptr<const std::vector<PaletteEntry>>;

struct AseImage {
    std::uint32_t width = 0;   // tiles for a tilemap
    std::uint32_t height = 0;
    bool compressed = false;
    std::span<const std::uint8_t> data;
    bool tilemap = false;
    std::uint32_t bytes_per_tile = 0;
    std::uint32_t tile_id_mask = 0;
    std::uint32_t x_flip_mask = 0;
    std::uint32_t y_flip_mask = 0;
    std::uint32_t diagonal_flip_mask = 0;
    // The last decode; palettes compare by identity.
    PixelBuffer cached;
    const void* cached_palette = nullptr;
    bool cached_background = false;
};

struct AseCel {
    int x = 0;
    int y = 0;
    std::uint8_t opacity = 255;
    int z_index = 0;
    std::optional<std::size_t> image;  // into the read's image list
    std::uint16_t link_frame = 0;
};

struct AseTileset {
    std::uint32_t tile_height = 0;
    std::uint32_t tile_count = 0;
    bool first_tile_empty = false;
    std::optional<AseImage> picture;  // none when the tiles live in another file
};

struct AseFrame {
    std::uint16_t duration = 0;
    std::unordered_map<std::uint16_t, AseCel> cels;  // by layer index
    Palette palette;
    std::span<const std::uint8_t> icc_profile;
};

// Bytes of RGBA pixels the read may still decode.
struct DecodeAllowance {
    std::uint64_t remaining = 0;
    void charge(std::uint64_t bytes) {
        if (bytes > remaining) {
            image_too_large();
        }
        remaining -= bytes;
    }
};

// Exactly `expected` bytes of the zlib stream, or kInflateFailed.
[[nodiscard]] std::vector<std::uint8_t> inflate_cel(std::span<const std::uint8_t> data, std::uint64_t expected);
// The same into `out`, which the stream must fill exactly.
void inflate_cel_into(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

// The image's RGBA pixels, from its cache when the palette object and the
// background flag are those of the last decode.
const PixelBuffer& decode_image(AseImage& image, const AseHeader& header, const Palette& palette, bool background,
                                DecodeAllowance& allowance);

// A tilemap cel drawn from its tileset, cached in the cel's image by palette.
const PixelBuffer& render_tilemap(AseImage& cel, AseTileset& tileset, const AseHeader& header, const Palette& palette,
                                  bool background, DecodeAllowance& allowance);

class FrameLayerBuilder {
public:
    FrameLayerBuilder(Document& document, const AseHeader& header, const std::vector<AseLayer>& layers,
                      std::vector<AseFrame>& frames, std::vector<AseImage>& images,
                      std::unordered_map<std::uint32_t, AseTileset>& tilesets, DecodeAllowance& allowance);

    // Appends the siblings' layers for one frame, bottom first, to `parent`
    // or, without one, to the document's top level.
    void append(const std::vector<std::uint32_t>& siblings, std::size_t frame, Layer* parent);

private:
    AseImage& resolve_image(std::uint32_t layer, std::size_t frame);

    Document& document_;
    const AseHeader& header_;
    const std::vector<AseLayer>& layers_;
    std::vector<AseFrame>& frames_;
    std::vector<AseImage>& images_;
    std::unordered_map<std::uint32_t, AseTileset>& tilesets_;
    DecodeAllowance& allowance_;
    PixelBuffer empty_;
};

// The siblings in the frame's stacking order: by index + z-index, then z-index.
[[nodiscard]] std::vector<std::uint32_t> reordered_siblings(const std::vector<std::uint32_t>& siblings,
                                                            const AseFrame& frame);

}  // namespace velmor::aseprite::detail
