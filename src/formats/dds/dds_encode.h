#pragma once

// Pixel data of one DDS level at a time: the alpha-weighted mip chain, the
// uncompressed B, G, R, A layout and 4 × 4 block encoding with block rows
// spread over worker threads. Levels are RGBA8 with straight alpha. Any
// thread; no shared state.

#include "core/model/pixel_buffer.h"
#include "formats/dds/dds_header.h"

#include <cstdint>
#include <vector>

namespace velmor::dds {

// Half the size (at least 1); an odd last row or column folds into the last
// output pixel. Colours are weighted by alpha unless the area is transparent.
[[nodiscard]] PixelBuffer box_downsample(const PixelBuffer& image);
// The input first, then halvings down to 1 × 1.
[[nodiscard]] std::vector<PixelBuffer> generate_mip_chain(const PixelBuffer& image);

void append_uncompressed_level(std::vector<std::uint8_t>& out, const PixelBuffer& level);
// ceil(w / 4) × ceil(h / 4) blocks; edge blocks repeat the last column or row.
// Throws std::runtime_error for a compression without a block encoder.
void append_block_level(std::vector<std::uint8_t>& out, const PixelBuffer& level, Compression compression);

// Blocks are 16 RGBA texels, row-major.
[[nodiscard]] bool bc1_block_has_cutout(const std::uint8_t* block) noexcept;
void encode_bc1_block(const std::uint8_t* block, bool cutout, std::uint8_t* out) noexcept;
void encode_bc3_block(const std::uint8_t* block, std::uint8_t* out) noexcept;
[[nodiscard]] std::uint8_t luminance8(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept;
void encode_bc4_block(const std::uint8_t* block, std::uint8_t* out) noexcept;
void encode_bc5_block(const std::uint8_t* block, std::uint8_t* out) noexcept;
// Our own BC7 encoder: mode 6 first; unless it already fits within a mean
// squared error of 1 per channel, mode 1 over the three most promising of
// its 64 partitions, and for blocks with alpha modes 5 and 7 too; endpoints
// refined by least squares, the smallest squared RGBA error kept. Opaque
// blocks decode opaque. Its tables are built once per process on first use;
// any thread.
void encode_bc7_block(const std::uint8_t* block, std::uint8_t* out) noexcept;

// Encoded bytes per block of a block compression, 0 for the others.
[[nodiscard]] std::size_t encoded_block_bytes(Compression compression) noexcept;

namespace detail {
struct BandPlan {
    int workers = 0;  // 0 or 1: everything on the calling thread
    int chunk = 0;    // block rows per band
};
// How block rows 1.. of a level are split.
[[nodiscard]] BandPlan plan_block_bands(int blocks_per_row, int block_rows, int worker_threads) noexcept;
}  // namespace detail

}  // namespace velmor::dds
