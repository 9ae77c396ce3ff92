/*
 * Renders the smart filters whose settings arrive as a plain list of values: shifting, brightest
 * or darkest neighbour, a 5 × 5 convolution, a fourfold displaced average and generated fibres.
 * One entry point checks the entry, unpacks the values by position and calls the kernel for its
 * kind, which builds a new result with the input's bounds. The neighbourhood filters that treat
 * colour apart from alpha first give transparent pixels the colour of their nearest visible pixel,
 * while the fourfold average weights colour by alpha instead. Work is split into blocks of rows or
 * columns that write disjoint pixels.
 */
#include "filters/kernels/table_smart_filters.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/integer_math_p.h"
#include "filters/kernels/splitmix_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {

namespace {

using kernel_detail::floor_div;

// The one error for entries that fail the check and for kinds that have no kernel here.
[[noreturn]] void unsupported() { throw std::invalid_argument("Unsupported Smart Filter entry"); }

// Gives a pixel index, which callers multiply by 4 for the byte. The operands are widened before
// multiplying so that a large image cannot overflow int.
std::size_t index_of(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Pulls each output pixel from the position minus the shift, so positive amounts move the image
// right and down. The two axes are resolved separately, and a row without a source is skipped
// whole.
FilterRenderResult render_offset(const FilterRenderResult& result, int horizontal, int vertical, const std::string& areas,
                                 const FilterProgress* progress) {
    const int w = result.bounds.width;
    const int h = result.bounds.height;
    PixelBuffer output(w, h, PixelFormat::rgba8());
    const std::uint8_t* src = result.pixels.data().data();
    std::uint8_t* out = output.data().data();
    // A source coordinate, or −1 where the area stays transparent.
    const auto source_of = [&](std::int64_t s, std::int64_t size) -> std::int64_t {
        if (areas == "wrap") {
            // C++ remainders keep the sign of the dividend, so the size is added and the remainder
            // taken again: s = −3 with size 10 gives −3, then 7.
            return ((s % size) + size) % size;
        }
        if (areas == "repeat") {
            return std::clamp<std::int64_t>(s, 0, size - 1);
        }
        // Every area name other than the two above ends up here and leaves the uncovered part
        // unfilled.
        return s >= 0 && s < size ? s : -1;
    };
    run_filter_blocks(h, static_cast<std::uint64_t>(w), progress, FilterProgressStage::Filtering, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            // Subtracting in 64 bits keeps an extreme shift from overflowing int.
            const std::int64_t sy = source_of(std::int64_t{y} - vertical, h);
            if (sy < 0) {
                continue;
            }
            for (int x = 0; x < w; ++x) {
                const std::int64_t sx = source_of(std::int64_t{x} - horizontal, w);
                if (sx >= 0) {
                    std::copy_n(src + index_of(static_cast<int>(sx), static_cast<int>(sy), w) * 4, 4,
                                out + index_of(x, y, w) * 4);
                }
            }
        }
    });
    return {std::move(output), result.bounds};
}

// Running extrema over windows [i − r, i + r] clipped to the line, in
// constant time per sample (van Herk–Gil–Werman on a line padded with r
// neutral samples each side).
class LineExtremum {
public:
    LineExtremum(int r, bool maximum) : r_(r), maximum_(maximum) {}

    // `read(i)` and `write(i, v)` for i = 0 … n − 1.
    template <typename Read, typename Write>
    void run(int n, const Read& read, const Write& write) {
        // A block is as long as a window, so a window touches at most two blocks. The padded
        // length is rounded up to whole blocks so that the scans below need no special case for
        // the last one.
        const std::size_t block = 2 * static_cast<std::size_t>(r_) + 1;
        const std::size_t padded = static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(r_);
        const std::size_t blocks = (padded + block - 1) / block;
        const std::size_t size = blocks * block;
        // The padding can never win the comparison, which is what clips windows at the ends of the
        // line. The line is refilled on every run because the object is reused for lines one after
        // another.
        const std::uint8_t neutral = maximum_ ? 0 : 255;
        line_.assign(size, neutral);
        for (int i = 0; i < n; ++i) {
            line_[static_cast<std::size_t>(i) + static_cast<std::size_t>(r_)] = read(i);
        }
        forward_.resize(size);
        backward_.resize(size);
        // Within each block, forward holds the extremum from the block's start up to a position
        // and backward the one from that position to the block's end.
        for (std::size_t start = 0; start < size; start += block) {
            forward_[start] = line_[start];
            for (std::size_t i = start + 1; i < start + block; ++i) {
                forward_[i] = pick(forward_[i - 1], line_[i]);
            }
            backward_[start + block - 1] = line_[start + block - 1];
            // The test comes before the decrement, so the loop body still reaches start when start
            // is 0, with an unsigned index.
            for (std::size_t i = start + block - 1; i-- > start;) {
                backward_[i] = pick(backward_[i + 1], line_[i]);
            }
        }
        // In padded positions the window of sample i is i … i + 2r: backward covers its part in
        // the first block, forward the rest. For the maximum with r = 1 and samples 5 9 2 7 the
        // padded line is 0 5 9 | 2 7 0; sample 3 joins backward 7 and forward 7 to 7, and sample 2
        // joins 9 and 7 to 9.
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            write(i, pick(backward_[at], forward_[at + 2 * static_cast<std::size_t>(r_)]));
        }
    }

private:
    [[nodiscard]] std::uint8_t pick(std::uint8_t a, std::uint8_t b) const { return maximum_ ? std::max(a, b) : std::min(a, b); }

    int r_;
    bool maximum_;
    std::vector<std::uint8_t> line_;
    std::vector<std::uint8_t> forward_;
    std::vector<std::uint8_t> backward_;
};

// A square window splits into a pass along rows and one down columns, so the cost does not grow
// with the radius. Alpha takes the opposite extremum from colour: where colours take their
// maximum, alpha takes its minimum, and the other way round.
FilterRenderResult render_morphology(const FilterRenderResult& result, double radius, bool maximum,
                                     const FilterProgress* progress) {
    const int w = result.bounds.width;
    const int h = result.bounds.height;
    const auto rounded = static_cast<std::int64_t>(std::floor(radius + 0.5));
    // A window reaching max(w, h) to each side already covers any line, so a larger radius changes
    // nothing and would only lengthen the padding.
    const int r = rounded < 1 ? 1 : static_cast<int>(std::min<std::int64_t>(rounded, std::max(w, h)));
    const FilterProgress extension_phase = phase_progress(progress, 0, 3);
    PixelBuffer extended = extend_transparent_manhattan(result.pixels, &extension_phase);
    PixelBuffer rows(w, h, PixelFormat::rgba8());
    std::uint8_t* e = extended.data().data();
    std::uint8_t* t = rows.data().data();
    const std::uint64_t work = 4 * 4;
    const FilterProgress rows_phase = phase_progress(progress, 1, 3);
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * work, &rows_phase, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          // Each block makes its own pair because run writes to scratch lines
                          // inside the object, which threads must not share.
                          LineExtremum colour(r, maximum);
                          LineExtremum alpha(r, !maximum);
                          for (int y = first; y < end; ++y) {
                              for (std::size_t c = 0; c < 4; ++c) {
                                  (c == 3 ? alpha : colour)
                                      .run(w, [&](int x) { return e[index_of(x, y, w) * 4 + c]; },
                                           [&](int x, std::uint8_t v) { t[index_of(x, y, w) * 4 + c] = v; });
                              }
                          }
                      });
    const FilterProgress columns_phase = phase_progress(progress, 2, 3);
    // Needs the row pass complete, since a column reads rows from all its blocks. It writes back
    // into the extended buffer, whose contents are no longer needed by then.
    run_filter_blocks(w, static_cast<std::uint64_t>(h) * work, &columns_phase, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          LineExtremum colour(r, maximum);
                          LineExtremum alpha(r, !maximum);
                          for (int x = first; x < end; ++x) {
                              for (std::size_t c = 0; c < 4; ++c) {
                                  (c == 3 ? alpha : colour)
                                      .run(h, [&](int y) { return t[index_of(x, y, w) * 4 + c]; },
                                           [&](int y, std::uint8_t v) { e[index_of(x, y, w) * 4 + c] = v; });
                              }
                          }
                      });
    return {std::move(extended), result.bounds};
}

// Convolves the three colours with a 5 × 5 matrix stored row by row, so entry 12 is the pixel
// itself. Positions outside the image repeat the border pixel.
FilterRenderResult render_custom(const FilterRenderResult& result, const std::vector<std::int32_t>& matrix, int scale,
                                 int offset, const FilterProgress* progress) {
    const int w = result.bounds.width;
    const int h = result.bounds.height;
    const FilterProgress extension_phase = phase_progress(progress, 0, 2);
    const PixelBuffer extended = extend_transparent_manhattan(result.pixels, &extension_phase);
    // Starting from a copy keeps the input's alpha, as the loop writes colours only.
    PixelBuffer output = result.pixels;
    const std::uint8_t* e = extended.data().data();
    std::uint8_t* out = output.data().data();
    const FilterProgress main_phase = phase_progress(progress, 1, 2);
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * 25, &main_phase, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              for (int x = 0; x < w; ++x) {
                                  for (std::size_t c = 0; c < 3; ++c) {
                                      // Weights are full 32-bit values and 25 products are added,
                                      // so the sum needs 64 bits.
                                      std::int64_t sum = 0;
                                      for (int k = 0; k < 5; ++k) {
                                          const int sy = std::clamp(y + k - 2, 0, h - 1);
                                          for (int j = 0; j < 5; ++j) {
                                              const std::int32_t weight = matrix[static_cast<std::size_t>(k * 5 + j)];
                                              if (weight != 0) {
                                                  sum += std::int64_t{weight} *
                                                         e[index_of(std::clamp(x + j - 2, 0, w - 1), sy, w) * 4 + c];
                                              }
                                          }
                                      }
                                      // Exact division: a 15-bit reciprocal would cost white its top levels.
                                      const std::int64_t v = floor_div(sum + scale / 2, scale) + offset;
                                      out[index_of(x, y, w) * 4 + c] =
                                          static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
                                  }
                              }
                          }
                      });
    return {std::move(output), result.bounds};
}

// Averages four copies of the image displaced by 4 pixels along the diagonals. The averaging runs
// on colours multiplied by alpha, so that transparent pixels add no colour, and the result is
// divided by the new alpha at the end.
FilterRenderResult render_fragment(const FilterRenderResult& result, const FilterProgress* progress) {
    const int w = result.bounds.width;
    const int h = result.bounds.height;
    std::vector<std::uint8_t> premultiplied(result.pixels.data().begin(), result.pixels.data().end());
    for (std::size_t i = 0; i < premultiplied.size(); i += 4) {
        const int a = premultiplied[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Rounds colour × alpha ÷ 255 to the nearest integer: 200 at alpha 128 gives 51455 ÷
            // 510, which is 100.
            premultiplied[i + c] = static_cast<std::uint8_t>((premultiplied[i + c] * a * 2 + 255) / 510);
        }
    }
    PixelBuffer output(w, h, PixelFormat::rgba8());
    std::uint8_t* out = output.data().data();
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * 4, progress, FilterProgressStage::Filtering, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            // Near a border the displaced position is held at the edge, so the edge pixel stands
            // in for the part outside.
            const int ya = y < 4 ? 0 : std::min(y - 4, h - 1);
            const int yb = std::min(y + 4, h - 1);
            for (int x = 0; x < w; ++x) {
                const int xa = x < 4 ? 0 : std::min(x - 4, w - 1);
                const int xb = std::min(x + 4, w - 1);
                const std::uint8_t* samples[4] = {&premultiplied[index_of(xa, ya, w) * 4], &premultiplied[index_of(xb, ya, w) * 4],
                                                  &premultiplied[index_of(xa, yb, w) * 4], &premultiplied[index_of(xb, yb, w) * 4]};
                int alpha_sum = 0;
                for (const std::uint8_t* s : samples) {
                    alpha_sum += s[3];
                }
                std::uint8_t* o = out + index_of(x, y, w) * 4;
                // A quarter of the sum, rounded with halves up: a sum of 2 gives 8 >> 3 = 1, a sum
                // of 1 gives 6 >> 3 = 0.
                const int a = (2 * alpha_sum + 4) >> 3;
                o[3] = static_cast<std::uint8_t>(a);
                // Below 2 the averaged alpha is 0, and the division further down would be by zero.
                if (alpha_sum < 2) {
                    continue;
                }
                for (std::size_t c = 0; c < 3; ++c) {
                    int colour_sum = 0;
                    for (const std::uint8_t* s : samples) {
                        colour_sum += s[c];
                    }
                    const int m = (2 * colour_sum + 4) >> 3;
                    // Rounds 255 × m ÷ a. One opaque white sample among four empty ones' places
                    // gives a = 64 and m = 64, hence 32704 ÷ 128 = 255: the pixel stays white and
                    // only its alpha drops.
                    o[c] = static_cast<std::uint8_t>(std::min(255, (510 * m + a) / (2 * a)));
                }
            }
        }
    });
    return {std::move(output), result.bounds};
}

}  // namespace

// Finds the nearest visible pixel by |dx| + |dy| in two stages: first the nearest visible row
// within each column, then the best column for each pixel of a row by a sweep from either side.
// Only colours are filled in; alpha stays 0. Sources are read from the input and never from the
// output, so borrowed colours do not spread and blocks cannot affect each other.
PixelBuffer extend_transparent_manhattan(const PixelBuffer& buffer, const FilterProgress* progress) {
    PixelBuffer output = buffer;
    const int w = buffer.width();
    const int h = buffer.height();
    if (w <= 0 || h <= 0) {
        return output;
    }
    const std::uint8_t* src = buffer.data().data();
    bool visible = false;
    bool transparent = false;
    for (std::size_t i = 3, n = buffer.data().size(); i < n; i += 4) {
        (src[i] != 0 ? visible : transparent) = true;
    }
    // Without visible pixels there is nothing to borrow, and without transparent ones nothing to
    // fill.
    if (!visible || !transparent) {
        return output;
    }
    // The row of the nearest visible pixel of each pixel's column (the lower one at a tie), −1 for none.
    std::vector<std::int32_t> nearest_row(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    for (int x = 0; x < w; ++x) {
        int above = -1;
        for (int y = 0; y < h; ++y) {
            if (src[index_of(x, y, w) * 4 + 3] != 0) {
                above = y;
            }
            nearest_row[index_of(x, y, w)] = above;
        }
        int below = -1;
        for (int y = h - 1; y >= 0; --y) {
            if (src[index_of(x, y, w) * 4 + 3] != 0) {
                below = y;
            }
            std::int32_t& n = nearest_row[index_of(x, y, w)];
            // With visible pixels in rows 0 and 4, row 1 keeps 0, while row 2 is a tie and takes
            // 4.
            if (below >= 0 && (n < 0 || below - y <= y - n)) {
                n = below;
            }
        }
    }
    report_filter_progress(progress, 1, h + 1, FilterProgressStage::Filtering);
    std::uint8_t* out = output.data().data();
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * 3, progress, FilterProgressStage::Filtering, [&](int first, int end) {
        struct Candidate {
            std::int64_t column = -1;
            std::int64_t cost = 0;  // distance from the current column, plus the column's row distance
        };
        std::vector<Candidate> from_left(static_cast<std::size_t>(w));
        for (int y = first; y < end; ++y) {
            const auto row_distance = [&](int c) { return std::abs(std::int64_t{y} - nearest_row[index_of(c, y, w)]); };
            Candidate best;
            for (int x = 0; x < w; ++x) {
                // One step away adds 1 to the cost of every column passed so far, so their ranking
                // does not change and remembering the best one is enough.
                if (best.column >= 0) {
                    ++best.cost;
                }
                // The first test guards row_distance, which means nothing for a column without
                // visible pixels. Equality favours the current column, so among equal costs the
                // one closest in x is kept.
                if (nearest_row[index_of(x, y, w)] >= 0 && (best.column < 0 || row_distance(x) <= best.cost)) {
                    best = {x, row_distance(x)};
                }
                from_left[static_cast<std::size_t>(x)] = best;
            }
            best = {};
            for (int x = w - 1; x >= 0; --x) {
                if (best.column >= 0) {
                    ++best.cost;
                }
                if (nearest_row[index_of(x, y, w)] >= 0 && (best.column < 0 || row_distance(x) <= best.cost)) {
                    best = {x, row_distance(x)};
                }
                // Skips visible pixels only after the update above, because they are themselves
                // sources for the pixels to their left.
                if (src[index_of(x, y, w) * 4 + 3] != 0) {
                    continue;
                }
                Candidate chosen = from_left[static_cast<std::size_t>(x)];
                if (chosen.column < 0) {
                    chosen = best;
                } else if (best.column >= 0) {
                    const std::int64_t left_span = x - chosen.column;
                    const std::int64_t right_span = best.column - x;
                    const std::int64_t left_row = nearest_row[index_of(static_cast<int>(chosen.column), y, w)];
                    const std::int64_t right_row = nearest_row[index_of(static_cast<int>(best.column), y, w)];
                    // Ties fall to the smaller column distance, then the lower row, then the right
                    // side. A left pixel 2 columns away in the same row and a right one 1 column
                    // and 1 row away both cost 2, and the right one wins.
                    const bool right_wins =
                        best.cost != chosen.cost ? best.cost < chosen.cost
                        : right_span != left_span ? right_span < left_span
                        : right_row != left_row   ? right_row > left_row
                                                  : true;
                    if (right_wins) {
                        chosen = best;
                    }
                }
                if (chosen.column >= 0) {
                    const int sx = static_cast<int>(chosen.column);
                    std::copy_n(src + index_of(sx, nearest_row[index_of(sx, y, w)], w) * 4, 3, out + index_of(x, y, w) * 4);
                }
            }
        }
    });
    return output;
}

namespace {

// ⌊√n⌋ exactly.
std::uint64_t exact_sqrt(std::uint64_t n) noexcept {
    // The floating-point root is only a first guess that rounding may put off by some units for
    // large n; the two loops move it to the exact floor.
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r > 0 && r * r > n) {
        --r;
    }
    while ((r + 1) * (r + 1) <= n) {
        ++r;
    }
    return r;
}

// Vertical fibres from hashed bytes averaged down each column, blended
// across blocks of eight columns, from the foreground (low) to the
// background colour (high). The input pixels are not read.
FilterRenderResult render_fibers(const FilterRenderResult& result, int variance, int strength, RgbColor foreground,
                                 RgbColor background, const FilterProgress* progress) {
    using kernel_detail::kSplitMixGamma;
    using kernel_detail::splitmix_mix;
    constexpr std::uint64_t kSpread = 0x632be59bd9b4e019ull;
    const int w = result.bounds.width;
    const int h = result.bounds.height;
    // Number of hashed bytes averaged down a column: variance 16 averages 16 rows and gives long
    // fibres, while from 128 up the minimum of 2 applies.
    const auto n = static_cast<std::uint64_t>(std::max(256 / std::max(variance, 1), 2));
    // The two weights add up to 256, so the blend of two bytes stays a byte. Strength 10 gives 204
    // for the column's own fibre and 52 for the broad bands; from 64 on the split stays at 96 to
    // 160.
    const std::uint64_t a = static_cast<std::uint64_t>(std::min(2 * strength, 128));
    const std::uint64_t wc = 224 - a;
    const std::uint64_t wr = a + 32;
    const auto column_seed = [&](std::int64_t c) {
        return splitmix_mix((static_cast<std::uint64_t>(c) * kSpread ^ 0x46627273ull) + kSplitMixGamma);
    };
    // Column c reads blocks c / 8 and c / 8 + 1, so one entry past the last block is needed: width
    // 9 uses entries 0 to 2.
    std::vector<std::uint64_t> seeds(static_cast<std::size_t>(w) / 8 + 2);
    std::vector<std::uint64_t> across_bytes(seeds.size());
    for (std::size_t b = 0; b < seeds.size(); ++b) {
        seeds[b] = column_seed(static_cast<std::int64_t>(b));
        across_bytes[b] = splitmix_mix((seeds[b] ^ 0xfffffffffffffff9ull) + kSplitMixGamma) & 255;
    }
    std::vector<std::uint64_t> columns(static_cast<std::size_t>(w));
    std::vector<std::uint8_t> across(static_cast<std::size_t>(w));
    for (int c = 0; c < w; ++c) {
        columns[static_cast<std::size_t>(c)] = column_seed(c);
        const int block = c / 8;
        const int f = c & 7;
        // Blends linearly from one block's byte to the next: bytes 80 and 160 at f = 3 give (5 ×
        // 80 + 3 × 160) ÷ 8 = 110.
        across[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
            ((8 - f) * across_bytes[static_cast<std::size_t>(block)] + f * across_bytes[static_cast<std::size_t>(block) + 1]) / 8);
    }
    // Depends on column and position alone and keeps no running state, so any block can compute
    // any byte and the image does not depend on how the rows are divided.
    const auto fibre_byte = [&](int c, std::uint64_t j) {
        return splitmix_mix((columns[static_cast<std::size_t>(c)] ^ j) + kSplitMixGamma) & 255;
    };
    PixelBuffer output(w, h, PixelFormat::rgba8());
    std::uint8_t* out = output.data().data();
    const std::uint8_t fg[3] = {foreground.r, foreground.g, foreground.b};
    const std::uint8_t bg[3] = {background.r, background.g, background.b};
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * 4, progress, FilterProgressStage::Filtering, [&](int first, int end) {
        // Each band starts its running sums at its own first row.
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(w), 0);
        // Fills the window first … first + n − 1, exactly what sliding down from row 0 would have
        // left at this row.
        for (int c = 0; c < w; ++c) {
            for (std::uint64_t j = 0; j < n; ++j) {
                sums[static_cast<std::size_t>(c)] += fibre_byte(c, static_cast<std::uint64_t>(first) + j);
            }
        }
        for (int y = first; y < end; ++y) {
            for (int c = 0; c < w; ++c) {
                std::uint64_t& sum = sums[static_cast<std::size_t>(c)];
                // The mean is taken before the window slides on to row y + 1. The byte for y is
                // still part of the sum, so the unsigned subtraction cannot go below zero.
                const std::uint64_t avg = sum / n;
                sum = sum + fibre_byte(c, static_cast<std::uint64_t>(y) + n) - fibre_byte(c, static_cast<std::uint64_t>(y));
                const std::uint64_t q = (avg * wc + across[static_cast<std::size_t>(c)] * wr) / 256;
                std::uint64_t v = 0;
                if (q > 0) {
                    // Two square roots of 255q³ give 255 × (q ÷ 255)^¾ in integers, which lifts
                    // the middle values: q = 100 gives 15968 and then 126, while 255 stays 255.
                    const std::uint64_t k = exact_sqrt(255 * q * q * q);
                    v = k == 0 ? 0 : std::min<std::uint64_t>(exact_sqrt(k), 255);
                }
                std::uint8_t* p = out + index_of(c, y, w) * 4;
                for (int ch = 0; ch < 3; ++ch) {
                    // Adding 127 before dividing by 255 rounds the mix to the nearest value; v = 0
                    // gives the pure foreground and 255 the pure background.
                    p[ch] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, ((255 - v) * fg[ch] + v * bg[ch] + 127) / 255));
                }
                p[3] = 255;
            }
        }
    });
    return {std::move(output), result.bounds};
}

}  // namespace

FilterRenderResult render_table_smart_filter(const FilterRenderResult& result, const SmartFilterEntry& entry,
                                             const FilterProgress* progress) {
    const SmartFilterTableRow* table = smart_filter_table_row(entry.kind);
    const auto* settings = std::get_if<TableSmartFilter>(&entry.settings);
    // The order matters: the table row and the settings are tested for null before they are
    // dereferenced, and the values are validated before the switch picks them by index and type.
    if (table == nullptr || settings == nullptr || !table_smart_filter_valid(*table, *settings) ||
        result.pixels.format() != PixelFormat::rgba8() || result.pixels.width() != result.bounds.width ||
        result.pixels.height() != result.bounds.height) {
        unsupported();
    }
    // Returned before any kernel runs, since wrapping and clamping need at least one row and one
    // column.
    if (result.pixels.empty()) {
        return result;
    }
    const std::vector<SmartFilterTableValue>& v = settings->values;
    FilterRenderResult output;
    switch (entry.kind) {
        case SmartFilterKind::offset:
            output = render_offset(result, std::get<std::int32_t>(v[0]), std::get<std::int32_t>(v[1]),
                                   std::get<std::string>(v[2]), progress);
            break;
        case SmartFilterKind::maximum:
        case SmartFilterKind::minimum:
            output = render_morphology(result, std::get<double>(v[0]), entry.kind == SmartFilterKind::maximum, progress);
            break;
        case SmartFilterKind::custom:
            output = render_custom(result, std::get<std::vector<std::int32_t>>(v[0]), std::get<std::int32_t>(v[1]),
                                   std::get<std::int32_t>(v[2]), progress);
            break;
        case SmartFilterKind::fragment: output = render_fragment(result, progress); break;
        case SmartFilterKind::fibers:
            output = render_fibers(result, std::get<std::int32_t>(v[0]), std::get<std::int32_t>(v[1]), entry.foreground,
                                   entry.background, progress);
            break;
        // Reached by a kind that has a table row and valid settings but no case above.
        default: unsupported();
    }
    // Closes the progress at its full value, whatever number of phases the kernel used.
    report_filter_progress(progress, 1000, 1000, FilterProgressStage::Filtering);
    return output;
}

}  // namespace velmor
