/*
 * Drags colour along a segment by stepping a round dab from one end to the other; each dab lays a
 * carried square sample onto the layer, then mixes the pixels it has just painted back into that
 * sample. The segment function clips the area, grows the layer, makes sure a sample of the right
 * size exists and passes each dab to a runner that may split its rows over threads. The sample
 * lives in the caller's SmudgeState, so consecutive segments continue with the same paint. Dabs
 * must run in order, since each starts from the canvas and sample the last one left.
 */
#include "core/edit/smudge_brush.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <future>

#include "core/color/blend_maths.h"
#include "core/edit/brush_dab.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "core/retouch/palette_lut.h"

namespace velmor {

namespace {

// Pairs of strength and carry, joined by straight lines in smudge_carry_amount. The strengths must
// rise strictly, because the lookup divides by the gap between two neighbours.
constexpr std::array<std::array<float, 2>, 13> kKnots = {{{0.0f, 0.0f},
                                                          {0.05f, 0.051f},
                                                          {0.1f, 0.09f},
                                                          {0.25f, 0.182f},
                                                          {0.35f, 0.249f},
                                                          {0.5f, 0.339f},
                                                          {0.6f, 0.409f},
                                                          {0.75f, 0.524f},
                                                          {0.85f, 0.625f},
                                                          {0.9f, 0.695f},
                                                          {0.95f, 0.783f},
                                                          {0.98f, 0.891f},
                                                          {1.0f, 1.0f}}};

// A dab is split only when it reaches both the row and the pixel minimum: 100 by 100 has 10000
// pixels and stays on the calling thread, while 128 by 128 has exactly 16384 and may split.
constexpr int kLeastBandRows = 32;
constexpr std::int64_t kLeastBandPixels = 16384;
constexpr int kMostBands = 16;

using Rgba = std::array<float, 4>;

// `over` mixed into `under` by weight g: alpha linearly, colour by the
// equal-alpha or the alpha-weighted rule.
[[nodiscard]] Rgba smudge_mix(const Rgba& over, const Rgba& under, float g) noexcept {
    // Starting from `under` settles the case where both colour weights are zero, such as g = 1
    // with a fully transparent `over`: the alpha drops to 0 and the colour of `under` stays.
    Rgba out = under;
    out[3] = over[3] * g + under[3] * (1.0f - g);
    // Equal alphas cancel out of the weighted rule, so a plain mix is enough. This branch also
    // takes two fully transparent pixels, whose weights would add up to zero.
    if (over[3] == under[3]) {
        for (int c = 0; c < 3; ++c) {
            out[static_cast<std::size_t>(c)] = over[static_cast<std::size_t>(c)] * g + under[static_cast<std::size_t>(c)] * (1.0f - g);
        }
        return out;
    }
    // Each colour counts by its share of the resulting alpha, so a nearly transparent pixel hardly
    // tints the mix. With alphas 255 over 85 and g = 0.5 the weights are 127.5 and 42.5: the
    // colour is three quarters `over` and the alpha becomes 170.
    const float ws = g * over[3];
    const float wd = (1.0f - g) * under[3];
    if (ws + wd > 0.0f) {
        for (int c = 0; c < 3; ++c) {
            out[static_cast<std::size_t>(c)] =
                (over[static_cast<std::size_t>(c)] * ws + under[static_cast<std::size_t>(c)] * wd) / (ws + wd);
        }
    }
    return out;
}

// Largest k with k * k <= q, for q of 0 or more. The floating-point root is only a first guess;
// the two loops then correct it in whole steps, so rounding cannot shift the edge of the disc by a
// pixel. For q = 24 the result is 4.
[[nodiscard]] int exact_isqrt(std::int64_t q) noexcept {
    auto k = static_cast<std::int64_t>(std::sqrt(static_cast<double>(q)));
    while (k * k > q) {
        --k;
    }
    while ((k + 1) * (k + 1) <= q) {
        ++k;
    }
    return static_cast<int>(k);
}

// Copies the square of side 2r + 1 centred on (x, y), in document coordinates, into the sample.
// Positions off the layer become transparent black. Only the buffer that matches the layer's depth
// is filled; the other keeps its old content.
void capture_sample(SmudgeState& state, const Layer& layer, int x, int y, int r) {
    const int side = 2 * r + 1;
    const PixelBuffer& pixels = layer.pixels();
    const PixelFormat format = pixels.format();
    const Rect b = layer.bounds();
    const auto count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    const bool deep = format.depth != BitDepth::u8;
    state.sample_size = side;
    // The float buffer is zeroed on every capture because the loop below skips positions off the
    // layer. The byte buffer only needs the right length, as the loop writes each of its entries.
    if (deep) {
        state.sample_deep.assign(count * 4, 0.0f);
    } else if (state.sample_rgba8.size() != count * 4) {
        state.sample_rgba8.assign(count * 4, 0);
    }
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const int px = x + j - r - b.x;
            const int py = y + i - r - b.y;
            // Entries run row by row, four values each: with r = 2 the side is 5 and the centre
            // starts at (2 * 5 + 2) * 4 = 48. smudge_rows uses the same layout.
            const std::size_t e = (static_cast<std::size_t>(i) * side + j) * 4;
            const bool inside = px >= 0 && py >= 0 && px < pixels.width() && py < pixels.height();
            if (deep) {
                if (inside) {
                    const Rgba v = load_pixel(format, pixels.pixel(px, py));
                    std::copy(v.begin(), v.end(), state.sample_deep.begin() + static_cast<std::ptrdiff_t>(e));
                }
                continue;
            }
            std::array<std::uint8_t, 4> v{0, 0, 0, 0};
            if (inside) {
                const std::uint8_t* p = pixels.pixel(px, py);
                // A layer without an alpha channel is sampled as opaque.
                v = {p[0], p[1], p[2], format.channel_count >= 4 ? p[3] : std::uint8_t{255}};
            }
            std::copy(v.begin(), v.end(), state.sample_rgba8.begin() + static_cast<std::ptrdiff_t>(e));
        }
    }
    state.has_sample = true;
}

// What stays fixed over all dabs of a segment. `base` points straight into the layer's pixels, so
// the layer must not be resized while a pass is in use.
struct DabPass {
    Layer* layer = nullptr;
    std::uint8_t* base = nullptr;
    std::size_t stride = 0;
    std::size_t pixel_size = 0;
    PixelFormat format = PixelFormat::rgba8();
    Rect bounds;
    int width = 0;
    int height = 0;
    int r = 0;
    float carry = 0.0f;
    float pickup = 0.0f;
    const EditOptions* options = nullptr;
    SmudgeState* state = nullptr;
};

// Rows [y0, y1) of the dab centred at (cx, cy) within `rect`.
Rect smudge_rows(const DabPass& pass, Rect rect, int cx, int cy, int y0, int y1) {
    const EditOptions& options = *pass.options;
    const bool deep = pass.format.depth != BitDepth::u8;
    const std::uint16_t channels = pass.format.channel_count;
    const int side = 2 * pass.r + 1;
    // With locked transparency or no alpha channel, alpha still steers the colour mix but the
    // mixed alpha is not stored.
    const bool writes_alpha = channels >= 4 && !options.lock_transparency;
    const PaletteSnapContext* snap = deep ? nullptr : options.palette_snap;
    Rect changed;
    for (int y = y0; y < y1; ++y) {
        const std::int64_t q = static_cast<std::int64_t>(pass.r) * pass.r - static_cast<std::int64_t>(y - cy) * (y - cy);
        if (q < 0) {
            continue;
        }
        // Half-width of the disc on this row. With r = 5 and a row 3 below the centre, q is 16 and
        // k is 4, so columns cx - 4 to cx + 4 are visited before clipping.
        const int k = exact_isqrt(q);
        const int first = std::max(rect.x, cx - k);
        const int end = std::min(cx + k + 1, rect.x + rect.width);
        for (int x = first; x < end; ++x) {
            const double d2 = static_cast<double>(x - cx) * (x - cx) + static_cast<double>(y - cy) * (y - cy);
            const float w = brush_coverage(d2, pass.r, options.softness) * edit_selection_coverage(options, x, y);
            // Written as a negation so that a NaN weight is skipped too.
            if (!(w > 0.0f)) {
                continue;
            }
            // The entry is found by offset from the dab centre, so the sample travels with the
            // brush. Different rows use different entries, which lets bands of one dab write the
            // shared sample without a lock.
            const std::size_t e = (static_cast<std::size_t>(y - cy + pass.r) * side + (x - cx + pass.r)) * 4;
            Rgba s{};
            if (deep) {
                std::copy_n(pass.state->sample_deep.begin() + static_cast<std::ptrdiff_t>(e), 4, s.begin());
            } else {
                for (int c = 0; c < 4; ++c) {
                    s[static_cast<std::size_t>(c)] = pass.state->sample_rgba8[e + static_cast<std::size_t>(c)];
                }
            }
            const int lx = x - pass.bounds.x;
            const int ly = y - pass.bounds.y;
            const bool inside = lx >= 0 && ly >= 0 && lx < pass.width && ly < pass.height;
            std::uint8_t* pixel = inside ? pass.base + static_cast<std::size_t>(ly) * pass.stride +
                                               static_cast<std::size_t>(lx) * pass.pixel_size
                                         : nullptr;
            if (pixel != nullptr) {
                const Rgba d = deep ? load_pixel(pass.format, pixel)
                                    : Rgba{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]),
                                           static_cast<float>(pixel[2]),
                                           channels >= 4 ? static_cast<float>(pixel[3]) : 255.0f};
                // A skipped pixel keeps its colour but still reaches the pickup below, so the
                // sample can take up colour from places that the brush may not paint.
                const bool skip = (snap != nullptr && w < snap->min_coverage) ||
                                  (options.pixel_filter && !options.pixel_filter(x, y)) ||
                                  (options.lock_transparency && channels >= 4 && !(d[3] > 0.0f));
                if (!skip) {
                    // With snapping, a pixel past the coverage threshold gets the full carry,
                    // which keeps soft edges from making partial mixes. Otherwise coverage scales
                    // it: strength 0.5 gives a carry of 0.339, and at coverage 0.5 g is about
                    // 0.17.
                    const float g = std::clamp((snap != nullptr ? 1.0f : w) * pass.carry, 0.0f, 1.0f);
                    Rgba mixed = smudge_mix(s, d, g);
                    bool pixel_changed = false;
                    if (deep) {
                        if (!writes_alpha) {
                            mixed[3] = d[3];
                        }
                        store_pixel(pass.format, pixel, mixed);
                        // Compared after reading back, so a mix too small to alter the stored
                        // value does not count as a change.
                        pixel_changed = load_pixel(pass.format, pixel) != d;
                    } else {
                        std::array<std::uint8_t, 4> before{};
                        std::copy_n(pixel, std::min<int>(channels, 4), before.begin());
                        for (int c = 0; c < std::min<int>(channels, 3); ++c) {
                            pixel[c] = static_cast<std::uint8_t>(clamp_byte(mixed[static_cast<std::size_t>(c)]));
                        }
                        if (writes_alpha) {
                            pixel[3] = static_cast<std::uint8_t>(clamp_byte(mixed[3]));
                        }
                        if (snap != nullptr) {
                            snap_pixel_to_palette(pixel, channels, *snap);
                        }
                        // The comparison comes after snapping: a pixel that was mixed but snapped
                        // back to its old colour does not enlarge the changed rectangle.
                        pixel_changed = !std::equal(before.begin(), before.begin() + std::min<int>(channels, 4), pixel);
                    }
                    if (pixel_changed) {
                        changed = unite_rect(changed, Rect{x, y, 1, 1});
                    }
                }
            }
            // The pixel is read again after the deposit, so the sample takes in the result of this
            // dab. At full carry the pickup is 0 and the sample stays as it was.
            if (pass.pickup > 0.0f) {
                Rgba p{0.0f, 0.0f, 0.0f, 0.0f};
                if (pixel != nullptr) {
                    p = deep ? load_pixel(pass.format, pixel)
                             : Rgba{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]),
                                    static_cast<float>(pixel[2]), channels >= 4 ? static_cast<float>(pixel[3]) : 255.0f};
                }
                // The roles are swapped against the deposit: here the canvas pixel goes over the
                // sample.
                const Rgba next = smudge_mix(p, s, std::clamp(w * pass.pickup, 0.0f, 1.0f));
                if (deep) {
                    std::copy(next.begin(), next.end(), pass.state->sample_deep.begin() + static_cast<std::ptrdiff_t>(e));
                } else {
                    // For 8-bit layers the sample returns to bytes after each dab, so fractions do
                    // not build up from one dab to the next.
                    for (int c = 0; c < 4; ++c) {
                        pass.state->sample_rgba8[e + static_cast<std::size_t>(c)] =
                            static_cast<std::uint8_t>(clamp_byte(next[static_cast<std::size_t>(c)]));
                    }
                }
            }
        }
    }
    return changed;
}

// One dab over `rect`, in row bands on threads of their own when large.
Rect run_smudge_dab_bands(const DabPass& pass, Rect rect, int cx, int cy, Rect& painted) {
    const int h = rect.height;
    int workers = 1;
    // A pixel filter keeps the whole dab on the calling thread, so this code never calls the
    // filter from several threads at once.
    if (h >= kLeastBandRows && static_cast<std::int64_t>(rect.width) * h >= kLeastBandPixels &&
        !pass.options->pixel_filter && !pass.state->single_threaded) {
        // At least 16 rows per worker: 100 rows allow 6 at most.
        workers = std::clamp(std::min(hardware_worker_threads(), h / 16), 1, kMostBands);
        workers = band_thread_workers(workers);
    }
    if (workers <= 1) {
        return smudge_rows(pass, rect, cx, cy, rect.y, rect.y + h);
    }
    // Rounded up so that the bands cover every row: 100 rows over 6 workers make five bands of 17
    // and a last one of 15.
    const int band = (h + workers - 1) / workers;
    std::vector<std::future<Rect>> futures;
    std::exception_ptr failure;
    for (int top = rect.y; top < rect.y + h; top += band) {
        try {
            // `top` is copied because the loop moves it on while the band runs; `pass` is held by
            // reference and must outlive the threads.
            futures.push_back(start_band_thread([&pass, rect, cx, cy, top, end = std::min(rect.y + h, top + band)] {
                return smudge_rows(pass, rect, cx, cy, top, end);
            }));
        } catch (const std::system_error&) {
            // No further bands are started, so the remaining rows stay unpainted. Those already
            // running are still collected below, together with this error.
            failure = std::current_exception();
            break;
        }
    }
    Rect changed;
    try {
        // A system error leaving this call becomes a SmudgeSegmentError whose rectangle joins the
        // earlier dabs, held in `painted`, with the bands collected here.
        collect_band_threads(futures, failure, [&changed](const Rect& part) { changed = unite_rect(changed, part); });
    } catch (const std::system_error& error) {
        // The bands that ran have written: report what they changed.
        throw SmudgeSegmentError(error, unite_rect(painted, changed));
    }
    return changed;
}

}  // namespace

float smudge_carry_amount(float strength) noexcept {
    // This must come before the clamp, which would pass NaN through; NaN matches no knot and would
    // end as full carry. Infinity becomes 0 as well, not 1.
    if (!std::isfinite(strength)) {
        strength = 0.0f;
    }
    strength = std::clamp(strength, 0.0f, 1.0f);
    // Starts at the second knot so that a lower neighbour exists even for strength 0. Strength 0.3
    // lies halfway between 0.25 and 0.35, giving 0.182 + 0.067 / 2 = 0.2155.
    for (std::size_t i = 1; i < kKnots.size(); ++i) {
        if (kKnots[i][0] >= strength) {
            const auto& lo = kKnots[i - 1];
            const auto& hi = kKnots[i];
            return lo[1] + (hi[1] - lo[1]) * (strength - lo[0]) / (hi[0] - lo[0]);
        }
    }
    return 1.0f;
}

Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
                          const EditOptions& options, SmudgeState& state) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    // The side always equals 2r + 1: sizes 10 and 11 both give r = 5 and side 11.
    const int r = std::max(options.size, 1) >> 1;
    const int side = std::max(options.size, 1) | 1;
    const bool deep = layer->pixels().format().depth != BitDepth::u8;
    // A stroke can open with such a segment: it replaces the sample even when the state already
    // holds one.
    if (x0 == x1 && y0 == y1) {
        capture_sample(state, *layer, x1, y1, r);
        return Rect{};
    }
    // The box swept by the dab, both ends included: x from 10 to 20 with r = 5 starts at 5 and is
    // 21 wide.
    Rect rect{std::min(x0, x1) - r, std::min(y0, y1) - r, std::abs(x1 - x0) + 2 * r + 1, std::abs(y1 - y0) + 2 * r + 1};
    rect = intersect_rect(rect, canvas_rect(document));
    if (options.selection_bounds) {
        rect = intersect_rect(rect, *options.selection_bounds);
    }
    if (rect.empty()) {
        return Rect{};
    }
    // Growth has to precede reading the bounds, data pointer and stride, since it can change them.
    // With locked transparency the layer keeps its size and the rectangle is cut to it below.
    if (!options.lock_transparency) {
        expand_layer_to_include_rect(*layer, rect, layer->pixels().format().depth);
    }
    const Rect lb = layer->bounds();
    rect = intersect_rect(rect, Rect{lb.x, lb.y, layer->pixels().width(), layer->pixels().height()});
    if (rect.empty()) {
        return Rect{};
    }
    const float carry = smudge_carry_amount(options.smudge_strength);
    const float pickup = std::clamp(1.0f - carry, 0.0f, 1.0f);
    const std::size_t entries = static_cast<std::size_t>(state.sample_size) * static_cast<std::size_t>(state.sample_size);
    // Takes a new sample at the segment start when the stroke has none yet, when the brush size
    // changed, or when the buffer for this depth has the wrong length.
    if (!state.has_sample || state.sample_size != side ||
        (deep ? state.sample_deep.size() : state.sample_rgba8.size()) != entries * 4) {
        capture_sample(state, *layer, x0, y0, r);
    }
    PixelBuffer& pixels = layer->pixels();
    DabPass pass;
    pass.layer = layer;
    pass.base = pixels.data().data();
    pass.stride = pixels.stride_bytes();
    pass.format = pixels.format();
    pass.pixel_size = bytes_per_pixel(pass.format);
    pass.bounds = layer->bounds();
    pass.width = pixels.width();
    pass.height = pixels.height();
    pass.r = r;
    pass.carry = carry;
    pass.pickup = pickup;
    pass.options = &options;
    pass.state = &state;

    const int dx = x1 - x0;
    const int dy = y1 - y0;
    // Dabs are spaced by a fifth of the radius but by no less than one pixel: a length of 100
    // takes 25 dabs with r = 20 and 100 dabs with r = 3.
    const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) /
                                                         std::max(1.0, 0.2 * r))));
    Rect painted;
    int last_cx = 0;
    int last_cy = 0;
    for (int k = 1; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        const int cx = static_cast<int>(std::lround(x0 + t * dx));
        const int cy = static_cast<int>(std::lround(y0 + t * dy));
        // Rounding can put two steps on the same centre, and painting both would smear twice. From
        // (0, 0) to (1, 1) with r = 1 there are two steps, and both round to (1, 1).
        if (k > 1 && cx == last_cx && cy == last_cy) {
            continue;
        }
        last_cx = cx;
        last_cy = cy;
        const Rect dab = intersect_rect(rect, Rect{cx - r, cy - r, side, side});
        if (dab.empty()) {
            continue;
        }
        painted = unite_rect(painted, run_smudge_dab_bands(pass, dab, cx, cy, painted));
    }
    return painted;
}

Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
                          const EditOptions& options) {
    // The state is dropped on return, so successive calls do not share a sample, and a zero-length
    // segment has no lasting effect.
    SmudgeState state;
    return smudge_brush_segment(document, layer_id, x0, y0, x1, y1, options, state);
}

}  // namespace velmor
