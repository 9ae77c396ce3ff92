/*
 * Turns RGBA8 levels into the bytes of a DDS surface. generate_mip_chain halves an image
 * repeatedly through box_downsample, and a level then goes to append_uncompressed_level or
 * append_block_level, which append to the caller's vector. The block path copies 4 × 4 texels out
 * of the level, picks an encoder by compression and writes the result at an offset computed from
 * the block's position. That fixed offset lets threads share the block rows without a lock, as
 * long as the vector is not resized before the bands are joined.
 */
#include "formats/dds/dds_encode.h"

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <future>
#include <stdexcept>

namespace velmor::dds {

namespace {

// Source range [begin, end) of output index i along a side of n source pixels.
void source_span(int i, int out_size, int n, int& begin, int& end) noexcept {
    // With n = 5 and two output pixels, index 0 covers [0, 2) and index 1 covers [2, 5), so the
    // odd last pixel is counted. With n = 1 the range is [0, 1).
    begin = std::min(2 * i, n - 1);
    end = (i == out_size - 1) ? n : std::min(2 * i + 2, n);
}

// Clamping the coordinates repeats the last column and row instead of reading past the level: at
// width 5, block 1 takes column 4 four times.
void gather_block(const PixelBuffer& level, int bx, int by, std::uint8_t* block) {
    const int w = level.width();
    const int h = level.height();
    for (int y = 0; y < 4; ++y) {
        const auto row = level.row(std::min(4 * by + y, h - 1));
        for (int x = 0; x < 4; ++x) {
            const int sx = std::min(4 * bx + x, w - 1);
            std::memcpy(block + (y * 4 + x) * 4, row.data() + static_cast<std::size_t>(sx) * 4, 4);
        }
    }
}

void encode_block(const std::uint8_t* block, Compression compression, std::uint8_t* out) {
    switch (compression) {
    case Compression::bc1:
        encode_bc1_block(block, bc1_block_has_cutout(block), out);
        return;
    case Compression::bc3:
        encode_bc3_block(block, out);
        return;
    case Compression::bc4:
        encode_bc4_block(block, out);
        return;
    case Compression::bc5:
        encode_bc5_block(block, out);
        return;
    case Compression::bc7:
        encode_bc7_block(block, out);
        return;
    default:
        throw std::runtime_error("DDS level encoding needs a block compression");
    }
}

// The row range is half-open, and level_bytes points at block (0, 0) of the level, not at the
// first row of the range. Ranges that do not overlap write to separate bytes.
void encode_block_rows(const PixelBuffer& level, Compression compression, int row_begin, int row_end,
                       std::uint8_t* level_bytes) {
    const int blocks_per_row = (level.width() + 3) / 4;
    const std::size_t size = encoded_block_bytes(compression);
    std::uint8_t block[64];
    for (int by = row_begin; by < row_end; ++by) {
        for (int bx = 0; bx < blocks_per_row; ++bx) {
            gather_block(level, bx, by, block);
            encode_block(block, compression,
                         level_bytes + (static_cast<std::size_t>(by) * blocks_per_row + bx) * size);
        }
    }
}

std::uint16_t pack565(int r, int g, int b) noexcept {
    const int r5 = (r * 31 + 127) / 255;
    const int g6 = (g * 63 + 127) / 255;
    const int b5 = (b * 31 + 127) / 255;
    return static_cast<std::uint16_t>(r5 << 11 | g6 << 5 | b5);
}

// Repeats the top bits in the low ones so that full scale stays full: 31 * 33 >> 2 = 255 and 63 *
// 65 >> 4 = 255.
void unpack565(std::uint16_t c, int* rgb) noexcept {
    rgb[0] = ((c >> 11) * 33) >> 2;
    rgb[1] = (((c >> 5) & 63) * 65) >> 4;
    rgb[2] = ((c & 31) * 33) >> 2;
}

int distance2(const std::uint8_t* texel, const int* c) noexcept {
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
        const int d = texel[k] - c[k];
        sum += d * d;
    }
    return sum;
}

}  // namespace

std::size_t encoded_block_bytes(Compression compression) noexcept {
    switch (compression) {
    case Compression::bc1:
    case Compression::bc4:
        return 8;
    case Compression::bc3:
    case Compression::bc5:
    case Compression::bc7:
        return 16;
    default:
        return 0;
    }
}

PixelBuffer box_downsample(const PixelBuffer& image) {
    const int w = image.width();
    const int h = image.height();
    const int ow = std::max(1, w / 2);
    const int oh = std::max(1, h / 2);
    PixelBuffer out(ow, oh, PixelFormat::rgba8());
    for (int oy = 0; oy < oh; ++oy) {
        int y0 = 0;
        int y1 = 0;
        source_span(oy, oh, h, y0, y1);
        auto out_row = out.row(oy);
        for (int ox = 0; ox < ow; ++ox) {
            int x0 = 0;
            int x1 = 0;
            source_span(ox, ow, w, x0, x1);
            // Weighting keeps hidden colours from bleeding in: opaque red beside fully transparent
            // green averages to pure red with alpha (255 + 1) / 2 = 128. The plain sums serve
            // areas whose alpha is zero throughout, where the weighted mean would divide by zero.
            std::uint64_t weighted[3] = {0, 0, 0};
            std::uint64_t plain[3] = {0, 0, 0};
            std::uint64_t alpha = 0;
            for (int y = y0; y < y1; ++y) {
                const auto row = image.row(y);
                for (int x = x0; x < x1; ++x) {
                    const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 4;
                    for (int k = 0; k < 3; ++k) {
                        weighted[k] += static_cast<std::uint64_t>(p[k]) * p[3];
                        plain[k] += p[k];
                    }
                    alpha += p[3];
                }
            }
            const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
            std::uint8_t* q = out_row.data() + static_cast<std::size_t>(ox) * 4;
            for (int k = 0; k < 3; ++k) {
                q[k] = static_cast<std::uint8_t>(alpha > 0 ? (weighted[k] + alpha / 2) / alpha
                                                           : (plain[k] + n / 2) / n);
            }
            q[3] = static_cast<std::uint8_t>((alpha + n / 2) / n);
        }
    }
    return out;
}

// Ends because box_downsample stops at 1 on each side; a 5 × 2 image gives 5 × 2, 2 × 1 and 1 × 1,
// the three levels that mip_count_for predicts.
std::vector<PixelBuffer> generate_mip_chain(const PixelBuffer& image) {
    std::vector<PixelBuffer> levels;
    levels.reserve(static_cast<std::size_t>(mip_count_for(image.width(), image.height())));
    levels.push_back(image);
    while (levels.back().width() > 1 || levels.back().height() > 1) {
        levels.push_back(box_downsample(levels.back()));
    }
    return levels;
}

void append_uncompressed_level(std::vector<std::uint8_t>& out, const PixelBuffer& level) {
    out.reserve(out.size() + static_cast<std::size_t>(level.width()) * level.height() * 4);
    for (int y = 0; y < level.height(); ++y) {
        const auto row = level.row(y);
        for (int x = 0; x < level.width(); ++x) {
            const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 4;
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
}

namespace detail {

// Row 0 is left out of the split because append_block_level has already encoded it. blocks_per_row
// must be at least 1.
BandPlan plan_block_bands(int blocks_per_row, int block_rows, int worker_threads) noexcept {
    BandPlan plan;
    if (block_rows < 2) {
        return plan;
    }
    // Aims at about 1024 blocks per band: 256 blocks per row give 4 rows per band, and 256 block
    // rows then give 255 / 4 = 63 candidates, cut to at most 8 below.
    const int rows_per_band = std::max(1, blocks_per_row <= 1024 ? 1024 / blocks_per_row : 0);
    const int candidates = std::max(1, (block_rows - 1) / rows_per_band);
    plan.workers = max_blocking_fanout_workers(std::min(candidates, std::min(worker_threads, 8)));
    if (plan.workers > 1) {
        plan.chunk = (block_rows - 1 + plan.workers - 1) / plan.workers;
    }
    return plan;
}

}  // namespace detail

void append_block_level(std::vector<std::uint8_t>& out, const PixelBuffer& level, Compression compression) {
    const std::size_t size = encoded_block_bytes(compression);
    if (size == 0) {
        throw std::runtime_error("DDS level encoding needs a block compression");
    }
    const int blocks_per_row = (level.width() + 3) / 4;
    const int block_rows = (level.height() + 3) / 4;
    const std::size_t start = out.size();
    // The vector grows here, before a pointer into it is taken; resizing while bands run would
    // leave them writing through a dangling pointer.
    out.resize(start + static_cast<std::size_t>(blocks_per_row) * block_rows * size, 0);
    if (block_rows == 0 || blocks_per_row == 0) {
        return;
    }
    std::uint8_t* level_bytes = out.data() + start;
    // Row 0 runs alone on the calling thread, so the tables that the BC7 encoder builds on first
    // use exist before a band starts.
    encode_block_rows(level, compression, 0, 1, level_bytes);
    const detail::BandPlan plan = detail::plan_block_bands(blocks_per_row, block_rows, hardware_worker_threads());
    if (plan.workers <= 1) {
        encode_block_rows(level, compression, 1, block_rows, level_bytes);
        return;
    }
    std::vector<std::future<void>> bands;
    bands.reserve(static_cast<std::size_t>(plan.workers));
    std::exception_ptr failure;
    try {
        for (int t = 0; t < plan.workers; ++t) {
            const int begin = 1 + t * plan.chunk;
            // Rounding the chunk up can use up the rows early: 9 remaining rows over 4 workers
            // give chunks of 3, and the fourth band would begin at 10, past the end.
            if (begin >= block_rows) {
                break;
            }
            const int end = std::min(begin + plan.chunk, block_rows);
            bands.push_back(async_or_deferred([&level, compression, begin, end, level_bytes] {
                encode_block_rows(level, compression, begin, end, level_bytes);
            }));
        }
    } catch (...) {
        // A failed launch is stored instead of thrown, since bands already started still refer to
        // the level and the output and must finish first.
        failure = std::current_exception();
    }
    // get waits for a band and rethrows what it threw. The loop goes on after a failure so that no
    // band is left running, and the first error is the one reported.
    for (auto& band : bands) {
        try {
            band.get();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool bc1_block_has_cutout(const std::uint8_t* block) noexcept {
    for (int i = 0; i < 16; ++i) {
        if (block[i * 4 + 3] < 128) {
            return true;
        }
    }
    return false;
}

void encode_bc1_block(const std::uint8_t* block, bool cutout, std::uint8_t* out) noexcept {
    if (!cutout) {
        stb_compress_dxt_block(out, block, 0, STB_DXT_HIGHQUAL);
        return;
    }
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    bool any_opaque = false;
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* t = block + i * 4;
        // Same threshold as bc1_block_has_cutout; the colour of a cut-out texel must not widen the
        // endpoint range.
        if (t[3] < 128) {
            continue;
        }
        any_opaque = true;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min<int>(lo[k], t[k]);
            hi[k] = std::max<int>(hi[k], t[k]);
        }
    }
    std::uint16_t c0 = 0;
    std::uint16_t c1 = 0;
    std::uint32_t indices = 0;
    if (any_opaque) {
        const std::uint16_t a = pack565(lo[0], lo[1], lo[2]);
        const std::uint16_t b = pack565(hi[0], hi[1], hi[2]);
        // c0 <= c1 is what selects the three-colour mode of BC1, where index 2 is the midpoint and
        // index 3 is transparent. With c0 > c1, index 3 would be an opaque colour.
        c0 = std::min(a, b);
        c1 = std::max(a, b);
        int p0[3];
        int p1[3];
        int mid[3];
        unpack565(c0, p0);
        unpack565(c1, p1);
        for (int k = 0; k < 3; ++k) {
            mid[k] = (p0[k] + p1[k]) >> 1;
        }
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* t = block + i * 4;
            std::uint32_t index = 3;
            if (t[3] >= 128) {
                const int d0 = distance2(t, p0);
                const int d1 = distance2(t, p1);
                const int d2 = distance2(t, mid);
                // On a tie an endpoint beats the midpoint and c0 beats c1, so a block whose
                // endpoints are equal uses index 0 for its opaque texels.
                index = d2 < std::min(d0, d1) ? 2 : (d1 < d0 ? 1 : 0);
            }
            indices |= index << (2 * i);
        }
    } else {
        // Both endpoints stay 0, which still satisfies c0 <= c1, and index 3 everywhere makes the
        // whole block transparent.
        indices = 0xFFFFFFFFu;
    }
    out[0] = static_cast<std::uint8_t>(c0);
    out[1] = static_cast<std::uint8_t>(c0 >> 8);
    out[2] = static_cast<std::uint8_t>(c1);
    out[3] = static_cast<std::uint8_t>(c1 >> 8);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
    }
}

void encode_bc3_block(const std::uint8_t* block, std::uint8_t* out) noexcept {
    stb_compress_dxt_block(out, block, 1, STB_DXT_HIGHQUAL);
}

std::uint8_t luminance8(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    // The weights add up to 1000, so white stays 255; adding 500 rounds to nearest, and pure green
    // gives 150185 / 1000 = 150.
    return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

void encode_bc4_block(const std::uint8_t* block, std::uint8_t* out) noexcept {
    std::uint8_t values[16];
    for (int i = 0; i < 16; ++i) {
        values[i] = luminance8(block[i * 4], block[i * 4 + 1], block[i * 4 + 2]);
    }
    stb_compress_bc4_block(out, values);
}

// stb expects the two channels interleaved; red and green are kept, blue and alpha dropped.
void encode_bc5_block(const std::uint8_t* block, std::uint8_t* out) noexcept {
    std::uint8_t values[32];
    for (int i = 0; i < 16; ++i) {
        values[i * 2] = block[i * 4];
        values[i * 2 + 1] = block[i * 4 + 1];
    }
    stb_compress_bc5_block(out, values);
}

}  // namespace velmor::dds
