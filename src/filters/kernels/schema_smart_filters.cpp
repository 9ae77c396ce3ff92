/*
 * Checks a filter request once in render_schema_smart_filter and then runs one of four renderers,
 * which index raw RGBA bytes and rely on that check. Each works through run_filter_blocks, where a
 * block writes only its own rows. Solarize needs just the pixel itself and works in place on a
 * copy; the other three read neighbours from a separate grid or canvas copy that stays unchanged,
 * so the result does not depend on the order of the blocks.
 */
#include "filters/kernels/schema_smart_filters.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/splitmix_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace {

[[noreturn]] void unsupported() { throw std::invalid_argument("Unsupported Smart Filter entry"); }

// Counts pixels, not bytes, so callers multiply by 4 for RGBA data. Both factors are widened
// before the product, which could overflow int on a large canvas.
std::size_t index_of(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// The result's pixels on a transparent canvas-sized buffer; empty for an empty canvas.
PixelBuffer embed_in_canvas(const FilterRenderResult& result, Rect canvas) {
    if (canvas.width <= 0 || canvas.height <= 0) {
        return PixelBuffer(0, 0, PixelFormat::rgba8());
    }
    return embed_in_filter_canvas(result.pixels, result.bounds, canvas).pixels;
}

// The canvas-sized buffer cut to its visible box; nothing visible gives an
// empty result at the canvas origin.
FilterRenderResult trim_to_visible(PixelBuffer buffer, Rect canvas) {
    const std::uint8_t* p = buffer.empty() ? nullptr : buffer.data().data();
    bool visible = false;
    for (std::size_t i = 3, n = buffer.data().size(); i < n && !visible; i += 4) {
        visible = p[i] != 0;
    }
    if (!visible) {
        return {PixelBuffer(0, 0, PixelFormat::rgba8()), Rect{canvas.x, canvas.y, 0, 0}};
    }
    return trim_transparent_result({std::move(buffer), canvas});
}

FilterRenderResult render_solarize(const FilterRenderResult& result, const FilterProgress* progress) {
    PixelBuffer output = result.pixels;
    const int width = result.bounds.width;
    std::uint8_t* out = output.empty() ? nullptr : output.data().data();
    run_filter_blocks(result.bounds.height, static_cast<std::uint64_t>(width), progress, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          // A block covers rows from first up to but not including end. Bytes from
                          // 128 up are inverted, so 128 becomes 127 and 200 becomes 55, while 127
                          // stays; alpha is left as it is.
                          for (std::size_t i = index_of(0, first, width) * 4, stop = index_of(0, end, width) * 4; i < stop;
                               i += 4) {
                              for (std::size_t c = 0; c < 3; ++c) {
                                  if (out[i + c] >= 128) {
                                      out[i + c] = static_cast<std::uint8_t>(255 - out[i + c]);
                                  }
                              }
                          }
                      });
    return {std::move(output), result.bounds};
}

FilterRenderResult render_find_edges(const FilterRenderResult& result, Rect canvas, const FilterProgress* progress) {
    const int w = result.bounds.width;
    const int h = result.bounds.height;
    if (w <= 0 || h <= 0) {
        return result;
    }
    // The pixels over white, with a one-cell border read from the canvas.
    const int gw = w + 2;
    std::vector<std::array<std::int32_t, 3>> grid(static_cast<std::size_t>(gw) * static_cast<std::size_t>(h + 2));
    // std::clamp needs ordered limits, so std::max keeps the upper one from falling below canvas.x
    // when the canvas has no width. The 64-bit sums cannot overflow.
    const std::int64_t right = std::max<std::int64_t>(canvas.x, std::int64_t{canvas.x} + canvas.width - 1);
    const std::int64_t bottom = std::max<std::int64_t>(canvas.y, std::int64_t{canvas.y} + canvas.height - 1);
    for (int gy = 0; gy < h + 2; ++gy) {
        for (int gx = 0; gx < gw; ++gx) {
            // A border cell outside the canvas repeats the canvas edge, while one inside the
            // canvas but outside the result counts as white. With canvas columns 0 … 9 and a
            // result on columns 0 … 3, the left border at −1 reads column 0 and the right border
            // at 4 becomes white.
            const std::int64_t dx = std::clamp<std::int64_t>(std::int64_t{result.bounds.x} - 1 + gx, canvas.x, right);
            const std::int64_t dy = std::clamp<std::int64_t>(std::int64_t{result.bounds.y} - 1 + gy, canvas.y, bottom);
            const std::int64_t x = dx - result.bounds.x;
            const std::int64_t y = dy - result.bounds.y;
            std::array<std::int32_t, 3>& cell = grid[index_of(gx, gy, gw)];
            if (x < 0 || y < 0 || x >= w || y >= h) {
                cell = {255, 255, 255};
                continue;
            }
            const std::uint8_t* p = result.pixels.pixel(static_cast<int>(x), static_cast<int>(y));
            for (std::size_t c = 0; c < 3; ++c) {
                // Rounded blend over white: a black byte with alpha 128 gives (255 · 127 + 127) /
                // 255 = 127.
                cell[c] = (255 * (255 - p[3]) + p[c] * p[3] + 127) / 255;
            }
        }
    }
    const std::array<std::int64_t, 257>& table = find_edges_hypot_table();
    PixelBuffer output = result.pixels;
    std::uint8_t* out = output.data().data();
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * 9, progress, FilterProgressStage::DetectingEdges,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              for (int x = 0; x < w; ++x) {
                                  std::uint8_t* p = out + index_of(x, y, w) * 4;
                                  const std::int64_t a = p[3];
                                  // Leaving early also protects the division by a further down.
                                  if (a == 0) {
                                      p[0] = p[1] = p[2] = 255;
                                      continue;
                                  }
                                  const auto cell = [&](int i, int j, std::size_t c) {
                                      return std::int64_t{grid[index_of(x + 1 + i, y + 1 + j, gw)][c]};
                                  };
                                  for (std::size_t c = 0; c < 3; ++c) {
                                      // Sobel sums with weights 1, 2, 1: right column minus left
                                      // here, lower row minus upper for gy. Each lies within
                                      // ±1020.
                                      const std::int64_t gx = (cell(1, -1, c) + 2 * cell(1, 0, c) + cell(1, 1, c)) -
                                                              (cell(-1, -1, c) + 2 * cell(-1, 0, c) + cell(-1, 1, c));
                                      const std::int64_t gy = (cell(-1, 1, c) + 2 * cell(0, 1, c) + cell(1, 1, c)) -
                                                              (cell(-1, -1, c) + 2 * cell(0, -1, c) + cell(1, -1, c));
                                      const std::int64_t big = std::max(std::abs(gx), std::abs(gy));
                                      const std::int64_t small = std::min(std::abs(gx), std::abs(gy));
                                      // Integer length of (gx, gy): the larger part times √(1 +
                                      // (small / big)²) from the table, whose scale of 16384 the
                                      // shift removes. For 40 and 30 the index is 30 · 256 / 40 =
                                      // 192, the entry 20480, and 40 · 20480 >> 14 = 50. A zero
                                      // big has to be caught before the division.
                                      const std::int64_t g =
                                          big == 0 ? 0 : std::min<std::int64_t>(255, (big * table[static_cast<std::size_t>(small * 256 / big)]) >> 14);
                                      // The blend over white weakened the contrast by a / 255, so
                                      // that is divided out again. With g = 50 and a = 128, v is
                                      // 100 and the byte 155, which over white shows as about 255
                                      // − 50.
                                      const std::int64_t v = std::min<std::int64_t>(255, (g * 255 + a / 2) / a);
                                      p[c] = static_cast<std::uint8_t>(255 - v);
                                  }
                              }
                          }
                      });
    return {std::move(output), result.bounds};
}

FilterRenderResult render_trace_contour(const FilterRenderResult& result, Rect canvas, int level, bool upper,
                                        const FilterProgress* progress) {
    const int w = result.bounds.width;
    const int h = result.bounds.height;
    PixelBuffer output = result.pixels;
    if (output.empty() || canvas.width <= 0 || canvas.height <= 0) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::DetectingEdges);
        return {std::move(output), result.bounds};
    }
    const PixelBuffer copy = embed_in_canvas(result, canvas);
    const std::uint8_t* on_canvas = copy.data().data();
    std::uint8_t* out = output.data().data();
    // Takes canvas coordinates, not result ones. Clamping makes a neighbour beyond the canvas
    // equal to the edge pixel, so the canvas edge itself draws no contour.
    const auto read = [&](std::int64_t cx, std::int64_t cy, std::size_t c) {
        const auto x = static_cast<int>(std::clamp<std::int64_t>(cx, 0, canvas.width - 1));
        const auto y = static_cast<int>(std::clamp<std::int64_t>(cy, 0, canvas.height - 1));
        return static_cast<int>(on_canvas[index_of(x, y, canvas.width) * 4 + c]);
    };
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * 5, progress, FilterProgressStage::DetectingEdges,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              for (int x = 0; x < w; ++x) {
                                  const std::int64_t cx = std::int64_t{result.bounds.x} - canvas.x + x;
                                  const std::int64_t cy = std::int64_t{result.bounds.y} - canvas.y + y;
                                  std::uint8_t* p = out + index_of(x, y, w) * 4;
                                  for (std::size_t c = 0; c < 3; ++c) {
                                      const int g = read(cx, cy, c);
                                      bool mark = false;
                                      for (const auto& [nx, ny] : {std::pair{cx + 1, cy}, std::pair{cx - 1, cy},
                                                                   std::pair{cx, cy + 1}, std::pair{cx, cy - 1}}) {
                                          const int n = read(nx, ny, c);
                                          // Each channel is traced alone. At level 100 with
                                          // neighbouring bytes 90 and 120, upper marks the 90 and
                                          // the other mode marks the 120. Upper also marks a 255
                                          // beside anything lower, whatever the level; at level
                                          // 255 this is the only way to get a mark, as no byte
                                          // exceeds it.
                                          mark = mark || (upper ? (g <= level && n > level) || (g == 255 && n != 255)
                                                                : g >= level && n < level);
                                      }
                                      p[c] = mark ? 0 : 255;
                                  }
                              }
                          }
                      });
    return {std::move(output), result.bounds};
}

std::uint64_t mix(std::uint64_t z) { return kernel_detail::splitmix_mix(z); }

// Combines each pixel with one of its eight neighbours, chosen by a hash of its position. The
// whole canvas is rendered, not just the result's rectangle, because an empty pixel beside the
// content can take over a visible neighbour; trim_to_visible then cuts the box anew.
FilterRenderResult render_diffuse(const FilterRenderResult& result, Rect canvas, int mode, const FilterProgress* progress) {
    const PixelBuffer copy = embed_in_canvas(result, canvas);
    const int w = copy.width();
    const int h = copy.height();
    PixelBuffer output(w, h, PixelFormat::rgba8());
    constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
    constexpr std::uint64_t kRowPrime = 0xc2b2ae3d27d4eb4full;
    constexpr std::array<std::array<int, 2>, 8> kOffsets{
        {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    const std::uint8_t* source = copy.empty() ? nullptr : copy.data().data();
    std::uint8_t* out = output.empty() ? nullptr : output.data().data();
    run_filter_blocks(h, static_cast<std::uint64_t>(w) * 4, progress, FilterProgressStage::Distorting, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            // The keys include the canvas origin and nothing that varies between runs or blocks,
            // so a given position picks the same neighbour each time.
            const std::uint64_t row_key =
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(y + canvas.y)) * kRowPrime ^ 0x44667320ull;
            for (int x = 0; x < w; ++x) {
                const std::uint64_t hx = static_cast<std::uint64_t>(static_cast<std::uint32_t>(x + canvas.x)) * kGolden;
                const std::array<int, 2>& offset = kOffsets[mix((hx ^ row_key) + kGolden) & 7];
                const std::uint8_t* p = source + index_of(x, y, w) * 4;
                // At the border the clamp can lead back to the pixel itself, as for offset (−1,
                // −1) at (0, 0).
                const std::uint8_t* q =
                    source + index_of(std::clamp(x + offset[0], 0, w - 1), std::clamp(y + offset[1], 0, h - 1), w) * 4;
                std::uint8_t* o = out + index_of(x, y, w) * 4;
                for (std::size_t c = 0; c < 4; ++c) {
                    // Alpha is treated like the colours. For bytes 200 here and 50 in the
                    // neighbour, mode 1 gives 50, mode 2 gives 200 and other modes give 50.
                    o[c] = mode == 1 ? std::min(p[c], q[c]) : mode == 2 ? std::max(p[c], q[c]) : q[c];
                }
            }
        }
    });
    return trim_to_visible(std::move(output), canvas);
}

}  // namespace

const std::array<std::int64_t, 257>& find_edges_hypot_table() {
    static const std::array<std::int64_t, 257> table = [] {
        std::array<std::int64_t, 257> t{};
        for (std::int64_t i = 0; i <= 256; ++i) {
            // x is the square of the unrounded entry: 16384² · (1 + i² / 65536) = 2²⁸ + 4096 · i².
            const std::int64_t x = (std::int64_t{1} << 28) + 4096 * i * i;
            auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(x)));
            // The double root is only a first guess; the two loops settle r as the floor of the
            // exact root, so the entry does not depend on floating-point rounding.
            while (r * r > x) {
                --r;
            }
            while ((r + 1) * (r + 1) <= x) {
                ++r;
            }
            // Rounds to nearest: x lies above (r + 0.5)² = r² + r + 0.25 exactly when x − r²
            // exceeds r.
            t[static_cast<std::size_t>(i)] = x - r * r > r ? r + 1 : r;
        }
        return t;
    }();
    return table;
}

FilterRenderResult render_schema_smart_filter(const FilterRenderResult& result, Rect canvas, SmartFilterKind kind,
                                              const SchemaSmartFilter& settings, const FilterProgress* progress) {
    const SmartFilterSchema* schema = find_smart_filter_schema(kind);
    // The null test has to come first, as the schema is dereferenced next. Settings are checked
    // before their values are read below, and equal sizes let the renderers index the pixels by
    // the bounds.
    if (schema == nullptr || !schema_settings_valid(*schema, settings) || result.pixels.format() != PixelFormat::rgba8() ||
        result.pixels.width() != result.bounds.width || result.pixels.height() != result.bounds.height) {
        unsupported();
    }
    switch (kind) {
        case SmartFilterKind::solarize: return render_solarize(result, progress);
        case SmartFilterKind::find_edges: return render_find_edges(result, canvas, progress);
        case SmartFilterKind::trace_contour:
            return render_trace_contour(result, canvas, settings.values[0], settings.values[1] == 1, progress);
        case SmartFilterKind::diffuse: return render_diffuse(result, canvas, settings.values[0], progress);
        // Reached by a kind that has a schema but no renderer here.
        default: unsupported();
    }
}

}  // namespace velmor
