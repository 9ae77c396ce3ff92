/*
 * Reads one bit out of each 8 × 8 block of 8-bit pixels and folds those bits into a repeating
 * pattern of a chosen length. Both public entry points pass the same size check first; the block
 * rows then fill two score vectors in parallel bands, and a vote over positions modulo the pattern
 * length gives the bits. The scan scores the pixels once per red/blue order and reuses those
 * scores for each known pattern, score kind and bit rule, so a longer table of patterns adds votes
 * but no further pixel passes.
 */
#include "ai/watermark_detection.h"

#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

namespace velmor {

namespace {

// Holds products that can pass 64 bits: stride times height in the size check, and the
// cross-multiplied fractions in two_cluster_bits. The __extension__ prefix keeps pedantic builds
// from warning about the type.
__extension__ typedef unsigned __int128 Wide;

constexpr int kBlock = 8;
constexpr long long kMinimumPixels = 65536;
// Sum of the four U values of a cell at the mid value 127.5.
constexpr int kCellMid = 510;
// Twice the Haar step of 36: a score of 1 is the upper half of it.
constexpr int kQuantum = 72;
// The comparison is strict, so remainders 37 to 71 score 1 and exactly 36 scores 0.
constexpr int kHalfQuantum = 36;

// One byte of 0 or 1 per block, in row-major block order. Whole bytes let bands write neighbouring
// blocks at the same time, which packed bits would not.
struct BlockScores {
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> centered;
};

bool acceptable(std::span<const std::uint8_t> pixels, int width, int height, std::size_t stride, int channels) {
    if (channels != 3 && channels != 4) {
        return false;
    }
    // The pixel count is no promise of blocks: 7 × 10000 passes here yet holds no whole 8 × 8
    // block, and vote then sees empty scores.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height < kMinimumPixels) {
        return false;
    }
    const auto row_bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels);
    if (stride < row_bytes) {
        return false;
    }
    // The last row needs its pixels but not its padding: 300 × 300 RGB with a stride of 1024 needs
    // 900 + 1024 × 299 = 307076 bytes. In 128 bits a huge stride cannot wrap round to a small,
    // passing number.
    const Wide needed = static_cast<Wide>(row_bytes) + static_cast<Wide>(stride) * static_cast<Wide>(height - 1);
    return needed <= static_cast<Wide>(pixels.size());
}

// The scores of the blocks of block rows [first, last): one pass over the
// strip's chroma gives both the plain and the centred score of each block.
void score_block_rows(std::span<const std::uint8_t> pixels, int width, std::size_t stride, int channels,
                      bool swapped, int first, int last, BlockScores& out) {
    const int blocks_across = width / kBlock;
    const int columns = blocks_across * kBlock;
    std::vector<std::uint8_t> chroma(static_cast<std::size_t>(columns) * kBlock);
    const int red = swapped ? 2 : 0;
    const int blue = swapped ? 0 : 2;
    for (int by = first; by < last; ++by) {
        for (int r = 0; r < kBlock; ++r) {
            const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(by * kBlock + r) * stride;
            std::uint8_t* u_row = chroma.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
            for (int x = 0; x < columns; ++x) {
                const std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
                const int rv = p[red];
                const int gv = p[1];
                const int bv = p[blue];
                // Fixed point with 14 fraction bits. The luma weights add up to 16384, so a gray
                // pixel gets its own value as y. U is then 128, since 2105344 is 128.5 × 16384.
                // For bytes U stays between 17 and 239, so the narrowing cast loses nothing.
                const int y = (4899 * rv + 9617 * gv + 1868 * bv + 8192) >> 14;
                u_row[x] = static_cast<std::uint8_t>((8061 * (bv - y) + 2105344) >> 14);
            }
        }
        for (int bx = 0; bx < blocks_across; ++bx) {
            int plain = 0;
            int centered = 0;
            for (int cy = 0; cy < 4; ++cy) {
                const std::uint8_t* top =
                    chroma.data() + static_cast<std::size_t>(2 * cy) * static_cast<std::size_t>(columns) +
                    static_cast<std::size_t>(bx * kBlock);
                const std::uint8_t* bottom = top + columns;
                for (int cx = 0; cx < 4; ++cx) {
                    // The top left cell takes no part in either maximum, so the score comes from
                    // the other fifteen cells.
                    if (cx == 0 && cy == 0) {
                        continue;
                    }
                    const int s = top[2 * cx] + top[2 * cx + 1] + bottom[2 * cx] + bottom[2 * cx + 1];
                    plain = std::max(plain, s);
                    centered = std::max(centered, std::abs(s - kCellMid));
                }
            }
            const std::size_t index = static_cast<std::size_t>(by) * static_cast<std::size_t>(blocks_across) +
                                      static_cast<std::size_t>(bx);
            // The two readings can differ. With U at 136 all over, each cell sums to 544: plain is
            // 544 % 72 = 40 and scores 1, centred is 34 and scores 0. Neutral gray sums to 512,
            // giving remainders 8 and 2, so both score 0.
            out.plain[index] = plain % kQuantum > kHalfQuantum ? 1 : 0;
            out.centered[index] = centered % kQuantum > kHalfQuantum ? 1 : 0;
        }
    }
}

BlockScores block_scores(std::span<const std::uint8_t> pixels, int width, int height, std::size_t stride,
                         int channels, bool swapped) {
    const int blocks_down = height / kBlock;
    const std::size_t count =
        static_cast<std::size_t>(blocks_down) * static_cast<std::size_t>(width / kBlock);
    BlockScores scores{std::vector<std::uint8_t>(count), std::vector<std::uint8_t>(count)};
    // Bands write through a reference to the vectors sized above. The index comes from the
    // absolute block row, so no two bands touch the same element and no lock is needed; resizing
    // the vectors in here would break that.
    parallel_for_row_bands(blocks_down, hardware_worker_threads(), 4, [&](int first, int last) {
        score_block_rows(pixels, width, stride, channels, swapped, first, last, scores);
    });
    return scores;
}

// Splits the values into a low and a high group at the cut with the greatest variance between the
// groups, and gives the high group 1. For 100, 900, 120, 880 the cut after 120 scores 3120² / 4 =
// 2433600 against 1600² / 3 for its neighbours, so the bits are 0, 1, 0, 1.
std::vector<std::uint8_t> two_cluster_bits(const std::vector<long long>& values) {
    const std::size_t n = values.size();
    std::vector<std::uint8_t> bits(n, 0);
    if (n < 2) {
        return bits;
    }
    std::vector<long long> sorted = values;
    std::stable_sort(sorted.begin(), sorted.end());
    const long long total = std::accumulate(sorted.begin(), sorted.end(), 0LL);
    const auto count = static_cast<long long>(n);
    long long threshold = -1;
    bool split = false;
    Wide best_numerator = 0;
    Wide best_denominator = 1;
    long long prefix = 0;
    for (std::size_t i = 1; i < n; ++i) {
        prefix += sorted[i - 1];
        // No threshold can part equal values. The prefix sum is already updated, so later cuts
        // stay right.
        if (sorted[i - 1] == sorted[i]) {
            continue;
        }
        const auto left = static_cast<long long>(i);
        const long long spread = left * total - count * prefix;
        // In ascending order the left mean is at most the overall mean, so spread is not negative
        // and the unsigned cast keeps its value.
        const Wide numerator = static_cast<Wide>(spread) * static_cast<Wide>(spread);
        const auto denominator = static_cast<Wide>(left * (count - left));
        // Compares two fractions by cross-multiplying, free of rounding. Being strict, it keeps
        // the lowest of equally good cuts.
        if (numerator * best_denominator > best_numerator * denominator) {
            best_numerator = numerator;
            best_denominator = denominator;
            threshold = sorted[i - 1];
            split = true;
        }
    }
    // All values equal: there are no two groups, and the bits stay 0.
    if (!split) {
        return bits;
    }
    for (std::size_t k = 0; k < n; ++k) {
        bits[k] = values[k] > threshold ? 1 : 0;
    }
    return bits;
}

// Block k votes for position k % bit_count. Callers ensure bit_count is above 0, as the modulo
// needs. Positions that no block reaches end up with a zero share.
std::vector<std::uint8_t> vote(const std::vector<std::uint8_t>& scores, int bit_count, DwtDctBitRule rule) {
    const auto n = static_cast<std::size_t>(bit_count);
    std::vector<long long> ones(n, 0);
    std::vector<long long> counts(n, 0);
    for (std::size_t k = 0; k < scores.size(); ++k) {
        ones[k % n] += scores[k];
        ++counts[k % n];
    }
    if (rule == DwtDctBitRule::two_cluster) {
        std::vector<long long> values(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = counts[i] == 0 ? 0 : ones[i] * 1024 / counts[i];
        }
        return two_cluster_bits(values);
    }
    std::vector<std::uint8_t> bits(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // The cut is 127/255, just under one half, so an even split reads as 1: 4 of 8 gives 1020
        // > 1016.
        bits[i] = counts[i] >= 1 && ones[i] * 255 > counts[i] * 127 ? 1 : 0;
    }
    return bits;
}

int differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

}  // namespace

// The letter S, 0x53, becomes 0, 1, 0, 1, 0, 0, 1, 1.
std::vector<std::uint8_t> bits_of_bytes(std::string_view bytes) {
    std::vector<std::uint8_t> bits;
    bits.reserve(bytes.size() * 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        for (int bit = 7; bit >= 0; --bit) {
            bits.push_back(static_cast<std::uint8_t>((byte >> bit) & 1U));
        }
    }
    return bits;
}

std::vector<std::uint8_t> bits_of_number(std::uint64_t value, int count) {
    std::vector<std::uint8_t> bits;
    for (int bit = count - 1; bit >= 0; --bit) {
        // Shifting a 64-bit value by 64 or more is undefined, so positions above bit 63 are
        // written as 0: a count of 66 starts with two zeros.
        bits.push_back(bit < 64 ? static_cast<std::uint8_t>((value >> bit) & 1U) : 0);
    }
    return bits;
}

const std::vector<KnownInvisibleWatermark>& known_invisible_watermarks() {
    // The views point at string literals, so ids and names copied into matches stay valid for the
    // whole run.
    static const std::vector<KnownInvisibleWatermark> table{
        {"stableDiffusion1", "Stable Diffusion 1.x", bits_of_bytes("StableDiffusionV1")},
        {"stableDiffusion2", "Stable Diffusion 2.x", bits_of_bytes("SDV2")},
        {"stableDiffusionXL", "Stable Diffusion XL", bits_of_number(0xB3EC907BB19EULL, 48)},
    };
    return table;
}

std::vector<std::uint8_t> decode_dwt_dct_bits(std::span<const std::uint8_t> pixels, int width, int height,
                                              std::size_t stride, int channels, int bit_count,
                                              DwtDctDecodeOptions options) {
    if (bit_count <= 0 || !acceptable(pixels, width, height, stride, channels)) {
        return {};
    }
    const BlockScores scores = block_scores(pixels, width, height, stride, channels, options.red_blue_swapped);
    return vote(options.centered ? scores.centered : scores.plain, bit_count, options.rule);
}

InvisibleWatermarkScan scan_invisible_watermarks(std::span<const std::uint8_t> pixels, int width, int height,
                                                 std::size_t stride, int channels) {
    InvisibleWatermarkScan scan;
    if (!acceptable(pixels, width, height, stride, channels)) {
        return scan;
    }
    scan.scanned = true;
    // Swapping red and blue changes both luma and U, so the second order needs its own pixel pass.
    const std::array<BlockScores, 2> by_swap{block_scores(pixels, width, height, stride, channels, false),
                                             block_scores(pixels, width, height, stride, channels, true)};
    struct Reading {
        bool swapped;
        bool centered;
    };
    for (const Reading reading : {Reading{false, false}, Reading{true, false}, Reading{false, true},
                                  Reading{true, true}}) {
        const BlockScores& both = by_swap[reading.swapped ? 1 : 0];
        const std::vector<std::uint8_t>& scores = reading.centered ? both.centered : both.plain;
        for (const KnownInvisibleWatermark& known : known_invisible_watermarks()) {
            const int n = static_cast<int>(known.bits.size());
            // Either bit rule may find the pattern; the one with fewer wrong bits counts. Up to 11
            // of 136, 2 of 32 or 4 of 48 may differ.
            const int wrong = std::min(differing(vote(scores, n, DwtDctBitRule::majority), known.bits),
                                       differing(vote(scores, n, DwtDctBitRule::two_cluster), known.bits));
            if (wrong > invisible_watermark_tolerance(n)) {
                continue;
            }
            const auto same = std::find_if(scan.matches.begin(), scan.matches.end(),
                                           [&](const InvisibleWatermarkMatch& m) { return m.id == known.id; });
            const InvisibleWatermarkMatch match{known.id, known.name, n, wrong, reading.swapped};
            // A later reading replaces a match in place and only when strictly better, so the
            // order of first finds holds and ties keep the earlier reading.
            if (same == scan.matches.end()) {
                scan.matches.push_back(match);
            } else if (wrong < same->differing_bits) {
                *same = match;
            }
        }
    }
    return scan;
}

InvisibleWatermarkScan scan_invisible_watermarks(const PixelBuffer& pixels) {
    const PixelFormat format = pixels.format();
    // The channel count is left to the span overload, which refuses anything but 3 or 4.
    if (pixels.empty() || format.color_model != ColorMode::rgb || format.depth != BitDepth::u8) {
        return {};
    }
    return scan_invisible_watermarks(pixels.data(), pixels.width(), pixels.height(), pixels.stride_bytes(),
                                     format.channel_count);
}

}  // namespace velmor
