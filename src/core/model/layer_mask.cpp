/*
 * Computes how strongly masks let a layer show at a point, and builds alpha planes from that. A
 * raster mask and a vector mask each give a factor from 0 to 1, weakened by density, and the two
 * are multiplied. Feathered raster masks are blurred once into a 16-bit working plane by three box
 * passes and kept in a shared cache keyed by content revision, which the per-pixel look-ups then
 * read. layer_alpha_mask combines these factors with pixel alpha for effects, and
 * document_alpha_rgba8 writes a qualifying mask directly into an image's alpha channel.
 */
#include "core/model/layer_mask.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

// Feathers at or below this are treated as a hard edge.
constexpr double kFeatherThreshold = 0.05;

float with_density(float v, std::uint8_t density) noexcept {
    if (density == 255) {
        return v;
    }
    const float d = static_cast<float>(density) / 255.0f;
    // Lower density pulls the value towards 1, so the mask hides less: a value of 0 at density 51
    // (d = 0.2) becomes 0.8, and density 0 gives 1 everywhere.
    return v * d + (1.0f - d);
}

bool has_enabled_mask(const Layer& layer) noexcept {
    return layer.mask() && !layer.mask()->disabled;
}

// Identifies a cached plane. The mask's pixels and default colour also shape the plane but are not
// fields here, so the cache relies on content_revision to tell different mask contents apart.
struct FeatheredMaskKey {
    std::uint64_t content_revision = 0;
    double feather = 0.0;  // compared exactly
    Rect mask_bounds{};
    Rect feather_canvas{};

    friend bool operator==(const FeatheredMaskKey&, const FeatheredMaskKey&) = default;
};

using FeatheredPlane = std::shared_ptr<const FeatheredLayerMask>;

FeatheredPlane compute_feathered_mask(const LayerMask& mask);

class FeatheredMaskCache {
public:
    static constexpr std::size_t kCapacity = 32;

    // Two threads that miss at once may both compute the plane; both nodes
    // are kept and the newer one is found first.
    FeatheredPlane fetch_or_compute(const FeatheredMaskKey& key, const LayerMask& mask) {
        // Look-ups come once per pixel, mostly with the same key in a row; this thread's last
        // answer serves them without the lock. The null test covers a thread that has not stored
        // anything yet.
        if (last_value && last_key == key) {
            return last_value;
        }
        {
            const std::lock_guard lock(mutex_);
            for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
                if (it->key == key) {
                    // Splicing relinks the node at the front without copying it, which keeps the
                    // list in order of use for the eviction below.
                    nodes_.splice(nodes_.begin(), nodes_, it);
                    remember(key, nodes_.front().plane);
                    return last_value;
                }
            }
        }
        // Runs with the lock released, so that a long blur does not hold up threads asking for
        // other masks.
        FeatheredPlane plane = compute_feathered_mask(mask);
        // A null result is not cached; such a mask is asked about again next time, which ends
        // before any blur.
        if (!plane) {
            return nullptr;
        }
        const std::lock_guard lock(mutex_);
        // Making room before the insertion keeps the list at 32 nodes or fewer. Dropping a node
        // does not destroy a plane that a caller or a thread's last_value still shares.
        if (nodes_.size() >= kCapacity) {
            nodes_.pop_back();
        }
        nodes_.push_front({key, plane});
        remember(key, plane);
        return plane;
    }

private:
    struct Node {
        FeatheredMaskKey key;
        FeatheredPlane plane;
    };

    static void remember(const FeatheredMaskKey& key, const FeatheredPlane& plane) {
        last_key = key;
        last_value = plane;
    }

    // One pair per thread, shared by all instances of the class because it is static. It keeps its
    // plane alive until the thread remembers another or ends.
    static thread_local FeatheredMaskKey last_key;
    static thread_local FeatheredPlane last_value;

    std::mutex mutex_;
    std::list<Node> nodes_;  // most recently used first
};

thread_local FeatheredMaskKey FeatheredMaskCache::last_key;
thread_local FeatheredPlane FeatheredMaskCache::last_value;

FeatheredMaskCache& feathered_mask_cache() {
    static FeatheredMaskCache cache;
    return cache;
}

FeatheredPlane compute_feathered_mask(const LayerMask& mask) {
    const std::array<int, 3> radii = mask_feather_box_radii(mask.feather);
    // The three passes spread a value by the sum of their radii, so the plane needs that much
    // margin on each side. The sum is 0 when the feather is too small to widen a box: at 0.5 all
    // three radii are 0, and the hard mask is used.
    const long long grow = static_cast<long long>(radii[0]) + radii[1] + radii[2];
    if (grow == 0) {
        return nullptr;
    }
    Rect plane_rect = outset_rect(mask.bounds, static_cast<int>(std::min<long long>(grow, INT_MAX)));
    if (!mask.feather_canvas.empty()) {
        // The blur repeats the plane's border values outwards, so cropping before it makes the
        // canvas edge act as that border instead of fading towards the default colour.
        plane_rect = intersect_rect(plane_rect, mask.feather_canvas);
    }
    if (plane_rect.empty()) {
        return nullptr;
    }
    const int pw = plane_rect.width;
    const int ph = plane_rect.height;
    const std::size_t stride = static_cast<std::size_t>(pw);
    // Multiplying by 257 maps 0..255 exactly onto 0..65535. Cells that the copy below does not
    // reach keep the default colour.
    std::vector<std::uint16_t> plane(stride * static_cast<std::size_t>(ph),
                                     static_cast<std::uint16_t>(mask.default_color * 257));

    const PixelBuffer& pixels = mask.pixels;
    const bool bytes = pixels.format().depth == BitDepth::u8;
    // Limits the source to samples that exist when the buffer is smaller than the bounds, and to
    // the bounds when it is larger.
    const Rect source{mask.bounds.x, mask.bounds.y, std::min(pixels.width(), mask.bounds.width),
                      std::min(pixels.height(), mask.bounds.height)};
    const Rect copy = intersect_rect(plane_rect, source);
    if (!copy.empty()) {
        const std::size_t bpp = bytes_per_pixel(pixels.format());
        for (int y = copy.y; y < copy.y + copy.height; ++y) {
            const int my = y - mask.bounds.y;
            const std::uint8_t* row = pixels.row(my).data();
            std::uint16_t* out = plane.data() + static_cast<std::size_t>(y - plane_rect.y) * stride;
            for (int x = copy.x; x < copy.x + copy.width; ++x) {
                const int mx = x - mask.bounds.x;
                out[x - plane_rect.x] =
                    bytes ? static_cast<std::uint16_t>(row[static_cast<std::size_t>(mx) * bpp] * 257)
                          : static_cast<std::uint16_t>(std::lround(coverage_at(pixels, mx, my) * 65535.0f));
            }
        }
    }
    mask_feather_blur(plane, pw, ph, radii);

    auto result = std::make_shared<FeatheredLayerMask>();
    // Offsets are relative to the mask's bounds, so the plane can be placed wherever a caller puts
    // the mask. Bounds at x = 100 with a margin of 10 give -10, unless the canvas cuts the margin.
    result->offset_x = static_cast<std::int32_t>(static_cast<long long>(plane_rect.x) - mask.bounds.x);
    result->offset_y = static_cast<std::int32_t>(static_cast<long long>(plane_rect.y) - mask.bounds.y);
    result->pixels = PixelBuffer(pw, ph, {ColorMode::gray, bytes ? BitDepth::u8 : BitDepth::u16, 1});
    for (int y = 0; y < ph; ++y) {
        std::uint8_t* row = result->pixels.row(y).data();
        const std::uint16_t* in = plane.data() + static_cast<std::size_t>(y) * stride;
        if (bytes) {
            for (int x = 0; x < pw; ++x) {
                // Adding 128, half of 257, rounds to the nearest byte and undoes the widening
                // exactly: 257 * k returns k, and 65535 returns 255.
                row[x] = static_cast<std::uint8_t>((in[x] + 128) / 257);
            }
        } else {
            std::memcpy(row, in, stride * sizeof(std::uint16_t));
        }
    }
    return result;
}

// One running-sum box pass along a contiguous line. The first window needs
// at most `count` reads however large r is: r copies of the first value,
// values 0..min(r, count − 1), and copies of the last where it reaches past.
void box_line(const std::uint16_t* in, std::uint16_t* out, int count, int r) noexcept {
    // 64 bits are needed: a wide window of values up to 65535 would overflow a 32-bit sum.
    const std::uint64_t span = 2ULL * static_cast<std::uint64_t>(r) + 1;
    const long long last = count - 1;
    const long long inside = std::min<long long>(r, last);
    std::uint64_t sum = static_cast<std::uint64_t>(r) * in[0] + static_cast<std::uint64_t>(r - inside) * in[last];
    for (long long i = 0; i <= inside; ++i) {
        sum += in[i];
    }
    for (long long i = 0; i < count; ++i) {
        // The span is 2r + 1, so adding r before the division rounds to the nearest value.
        out[i] = static_cast<std::uint16_t>((sum + static_cast<std::uint64_t>(r)) / span);
        // Both indices are clamped to the line, so the edge value keeps entering or leaving as if
        // it were repeated beyond the end.
        sum += in[std::min(i + r + 1, last)];
        sum -= in[std::max(i - r, 0LL)];
    }
}

// The same pass down columns [begin, end) of a row-major plane, all columns
// of the band at once so that every step reads whole row runs.
void box_columns(const std::uint16_t* in, std::uint16_t* out, int width, int height, int begin, int end, int r,
                 std::vector<std::uint64_t>& sums) {
    const std::size_t stride = static_cast<std::size_t>(width);
    const std::size_t columns = static_cast<std::size_t>(end - begin);
    // The pointer already includes `begin`, so index c in a row means column begin + c.
    const auto row_at = [&](long long y) { return in + static_cast<std::size_t>(y) * stride + begin; };
    const std::uint64_t span = 2ULL * static_cast<std::uint64_t>(r) + 1;
    const long long last = height - 1;
    const long long inside = std::min<long long>(r, last);
    // One running sum per column of the band. The vector is cleared and resized here, so its
    // earlier contents do not matter.
    sums.assign(columns, 0);
    const std::uint16_t* first_row = row_at(0);
    const std::uint16_t* last_row = row_at(last);
    for (std::size_t c = 0; c < columns; ++c) {
        sums[c] = static_cast<std::uint64_t>(r) * first_row[c] + static_cast<std::uint64_t>(r - inside) * last_row[c];
    }
    for (long long i = 0; i <= inside; ++i) {
        const std::uint16_t* row = row_at(i);
        for (std::size_t c = 0; c < columns; ++c) {
            sums[c] += row[c];
        }
    }
    for (long long y = 0; y < height; ++y) {
        std::uint16_t* target = out + static_cast<std::size_t>(y) * stride + begin;
        const std::uint16_t* entering = row_at(std::min(y + r + 1, last));
        const std::uint16_t* leaving = row_at(std::max(y - r, 0LL));
        // Within a column the order matters: the output is taken from the sum before the window
        // slides down by one row.
        for (std::size_t c = 0; c < columns; ++c) {
            target[c] = static_cast<std::uint16_t>((sums[c] + static_cast<std::uint64_t>(r)) / span);
            sums[c] += entering[c];
            sums[c] -= leaving[c];
        }
    }
}

// Bands below this many values cost more to start than they save.
constexpr long long kMinValuesPerBand = 32768;

int min_lines_per_band(int line_length) noexcept {
    // Lines of 1000 values give bands of at least 32 lines; lines longer than 32768 give
    // single-line bands. The inner max avoids a division by zero.
    return static_cast<int>(std::max<long long>(1, kMinValuesPerBand / std::max(line_length, 1)));
}

// Some mask of `parts` applies; without one the mask factor is 1 everywhere.
bool effect_source_masks_apply(const Layer& layer, LayerMaskParts parts) noexcept {
    return (parts.raster && has_enabled_mask(layer)) || (parts.vector && layer_has_enabled_vector_mask(layer));
}

}  // namespace

float vector_mask_alpha_at(const Layer& layer, int x, int y) noexcept {
    const LayerVectorMask* mask = layer.vector_mask();
    if (mask == nullptr || mask->disabled) {
        return 1.0f;
    }
    const Rect& rb = mask->raster_bounds;
    // The value where the raster has no sample: full coverage for an empty path that is not
    // inverted, otherwise none.
    float v = (mask->path.empty() && !mask->inverted) ? 1.0f : 0.0f;
    // The raster is read as one byte per pixel, so another format falls back to the value above.
    if (!rb.empty() && !mask->raster.empty() && mask->raster.format() == PixelFormat::gray8() && rb.contains(x, y)) {
        const long long lx = static_cast<long long>(x) - rb.x;
        const long long ly = static_cast<long long>(y) - rb.y;
        // A raster smaller than its rectangle covers nothing past its pixels.
        if (lx < mask->raster.width() && ly < mask->raster.height()) {
            v = static_cast<float>(mask->raster.row(static_cast<int>(ly))[static_cast<std::size_t>(lx)]) / 255.0f;
        }
    }
    const float d = static_cast<float>(mask->density) / 255.0f;
    return v * d + (1.0f - d);
}

// `mask_rect` says where the raster mask lies for this call, which may differ from its stored
// bounds. The vector mask ignores it and is sampled at document coordinates.
float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect, LayerMaskParts parts) {
    const float a = parts.vector ? vector_mask_alpha_at(layer, x, y) : 1.0f;
    const std::optional<LayerMask>& mask = layer.mask();
    if (!parts.raster || !mask || mask->disabled) {
        return a;
    }
    const float outside = static_cast<float>(mask->default_color) / 255.0f;
    // A mask without usable single-channel samples acts as its default colour everywhere, still
    // subject to density.
    if (mask->pixels.empty() || mask->pixels.format().channel_count != 1) {
        return a * with_density(outside, mask->density);
    }
    // Holding the shared pointer for the whole call keeps `plane` valid even if another thread
    // evicts the entry meanwhile.
    const FeatheredPlane feathered = feathered_layer_mask(layer);
    const PixelBuffer& plane = feathered ? feathered->pixels : mask->pixels;
    const long long px = static_cast<long long>(mask_rect.x) + (feathered ? feathered->offset_x : 0);
    const long long py = static_cast<long long>(mask_rect.y) + (feathered ? feathered->offset_y : 0);
    // A feathered plane reaches beyond `mask_rect`, so its own size limits the look-up; a hard
    // mask is limited by the rectangle and, in the test below, by its buffer as well.
    const long long pw = feathered ? plane.width() : mask_rect.width;
    const long long ph = feathered ? plane.height() : mask_rect.height;
    const long long lx = static_cast<long long>(x) - px;
    const long long ly = static_cast<long long>(y) - py;
    float v = outside;
    if (lx >= 0 && ly >= 0 && lx < pw && ly < ph && lx < plane.width() && ly < plane.height()) {
        const int ix = static_cast<int>(lx);
        const int iy = static_cast<int>(ly);
        v = plane.format().depth == BitDepth::u8 ? static_cast<float>(*plane.pixel(ix, iy)) / 255.0f
                                                 : coverage_at(plane, ix, iy);
    }
    return a * with_density(v, mask->density);
}

float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect) {
    return layer_mask_alpha_at(layer, x, y, mask_rect, LayerMaskParts{});
}

float layer_mask_alpha_at(const Layer& layer, int x, int y, LayerMaskParts parts) {
    // Without an enabled raster mask there are no bounds to pass on, so just the vector factor
    // remains.
    if (parts.raster && has_enabled_mask(layer)) {
        return layer_mask_alpha_at(layer, x, y, layer.mask()->bounds, parts);
    }
    return parts.vector ? vector_mask_alpha_at(layer, x, y) : 1.0f;
}

float layer_mask_alpha_at(const Layer& layer, int x, int y) {
    if (!has_enabled_mask(layer)) {
        return vector_mask_alpha_at(layer, x, y);
    }
    return layer_mask_alpha_at(layer, x, y, layer.mask()->bounds, LayerMaskParts{});
}

// Picks three odd box widths whose successive passes approximate a Gaussian of this sigma; NaN
// gives no blur. For sigma 4, s2 is 192, the width estimate 8 is lowered to the odd 7, m comes to
// 2, and the radii are {3, 3, 4}.
std::array<int, 3> mask_feather_box_radii(double sigma) noexcept {
    if (std::isnan(sigma)) {
        return {};
    }
    // A feather read from a file may be anything: infinite and huge ones
    // reach the cap, beyond which boxes could not be allocated anyway, and
    // the cap keeps the radii and their sum inside int.
    constexpr double kMaxWidth = 1 << 29;
    const double s2 = 12.0 * sigma * sigma;
    int lower = static_cast<int>(std::min(std::floor(std::sqrt(s2 / 3.0 + 1.0)), kMaxWidth));
    // A box needs an odd width to be centred on its pixel.
    if (lower % 2 == 0) {
        --lower;
    }
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double wl = lower;
    // How many of the three boxes take the lower width; the rest are two wider. An infinite sigma
    // makes this minus infinity, so all three take the upper width.
    const double m = std::floor((s2 - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0) + 0.5);
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) {
        radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    }
    return radii;
}

void mask_feather_blur(std::vector<std::uint16_t>& values, int width, int height, const std::array<int, 3>& radii) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(width);
    // The passes index the plane by width and height alone, so a mismatch would read or write
    // outside it.
    if (values.size() != stride * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("Feather plane does not match its size");
    }
    // Returns before the scratch plane is allocated when no pass would change anything.
    if (std::none_of(radii.begin(), radii.end(), [](int r) { return r > 0; })) {
        return;
    }
    std::vector<std::uint16_t> scratch(values.size());
    const int max_bands = hardware_worker_threads();
    for (const int r : radii) {
        if (r <= 0) {
            continue;
        }
        // Rows go from `values` to `scratch`, and columns back again, so the result is in `values`
        // after each radius, even if some radii are skipped. The column pass reads rows of other
        // bands, so the row pass must be complete before it starts.
        parallel_for_row_bands(height, max_bands, min_lines_per_band(width), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const std::size_t offset = static_cast<std::size_t>(y) * stride;
                box_line(values.data() + offset, scratch.data() + offset, width, r);
            }
        });
        // Here the bands divide columns, hence the swapped arguments. Each band has its own sums
        // and writes its own columns.
        parallel_for_row_bands(width, max_bands, min_lines_per_band(height), [&](int begin, int end) {
            std::vector<std::uint64_t> sums;
            box_columns(scratch.data(), values.data(), width, height, begin, end, r, sums);
        });
    }
}

FeatheredPlane feathered_layer_mask(const Layer& layer) {
    const std::optional<LayerMask>& mask = layer.mask();
    // The negated comparison also turns away a NaN feather. Null tells the caller to sample the
    // mask's own pixels; `disabled` is not examined here, so callers test it.
    if (!mask || !(mask->feather > kFeatherThreshold) || mask->pixels.empty() ||
        mask->pixels.format().channel_count != 1) {
        return nullptr;
    }
    const FeatheredMaskKey key{layer.content_revision(), mask->feather, mask->bounds, mask->feather_canvas};
    return feathered_mask_cache().fetch_or_compute(key, *mask);
}

bool layer_has_enabled_vector_mask(const Layer& layer) noexcept {
    return layer.vector_mask() != nullptr && !layer.vector_mask()->disabled;
}

bool layer_vector_mask_hides_effects(const Layer& layer) noexcept {
    return layer.layer_style().vector_mask_hides_effects && layer_has_enabled_vector_mask(layer);
}

// Complements layer_effect_output_masks: a mask kind either shapes the alpha that effects are made
// from or cuts their finished output. With layer_mask_hides_effects set, raster is false here and
// true there, so no mask is chosen for both.
LayerMaskParts layer_effect_source_masks(const Layer& layer) noexcept {
    const LayerStyle& style = layer.layer_style();
    return {!style.layer_mask_hides_effects, !style.vector_mask_hides_effects};
}

LayerMaskParts layer_effect_output_masks(const Layer& layer) noexcept {
    const LayerStyle& style = layer.layer_style();
    return {style.layer_mask_hides_effects, style.vector_mask_hides_effects};
}

// Returns one row-major value per cell of `region`, whose coordinates are relative to the origin:
// document x is cell x + origin_x. `pixels` comes separately from the layer, so a caller may pass
// a buffer other than the layer's own; cells outside it stay 0. An empty region gives an empty
// vector.
std::vector<float> layer_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect layer_origin, Rect region,
                                    int origin_x, int origin_y, std::optional<Rect> mask_rect) {
    if (region.empty()) {
        return {};
    }
    const std::size_t region_width = static_cast<std::size_t>(region.width);
    std::vector<float> alpha(region_width * static_cast<std::size_t>(region.height), 0.0f);
    if (pixels.empty()) {
        return alpha;
    }
    // Position of the buffer in region coordinates. A layer at x = 30 with origin_x = 10 starts at
    // cell 20.
    const long long buffer_x = static_cast<long long>(layer_origin.x) - origin_x;
    const long long buffer_y = static_cast<long long>(layer_origin.y) - origin_y;
    // Cells of the region covered by the buffer, in 64 bits: the origins may
    // lie anywhere in int.
    const long long x0 = std::max<long long>(region.x, buffer_x);
    const long long y0 = std::max<long long>(region.y, buffer_y);
    const long long x1 = std::min<long long>(static_cast<long long>(region.x) + region.width, buffer_x + pixels.width());
    const long long y1 =
        std::min<long long>(static_cast<long long>(region.y) + region.height, buffer_y + pixels.height());
    if (x0 >= x1 || y0 >= y1) {
        return alpha;
    }
    const LayerMaskParts parts = layer_effect_source_masks(layer);
    // Decided once for the whole region, so that unmasked layers skip the mask look-up at each
    // pixel.
    const bool masked = effect_source_masks_apply(layer, parts);
    const Rect raster_rect = mask_rect ? *mask_rect : (layer.mask() ? layer.mask()->bounds : Rect{});
    const PixelFormat format = pixels.format();
    // Buffers with up to three channels count as fully opaque.
    const bool has_alpha = format.channel_count > 3;
    const bool bytes = format.depth == BitDepth::u8;
    const std::size_t bpp = bytes_per_pixel(format);
    for (long long y = y0; y < y1; ++y) {
        const int py = static_cast<int>(y - buffer_y);
        const std::uint8_t* row = pixels.row(py).data();
        float* out = alpha.data() + static_cast<std::size_t>(y - region.y) * region_width;
        const int document_y = static_cast<int>(y + origin_y);
        for (long long x = x0; x < x1; ++x) {
            const int px = static_cast<int>(x - buffer_x);
            float p = 1.0f;
            if (has_alpha) {
                p = bytes ? static_cast<float>(row[static_cast<std::size_t>(px) * bpp + 3]) / 255.0f
                          : pixel_alpha_at(pixels, px, py);
            }
            const float m =
                masked ? layer_mask_alpha_at(layer, static_cast<int>(x + origin_x), document_y, raster_rect, parts)
                       : 1.0f;
            out[x - region.x] = m * p;
        }
    }
    return alpha;
}

std::vector<float> layer_alpha_mask(const Layer& layer, Rect layer_origin, Rect region, int origin_x, int origin_y,
                                    std::optional<Rect> mask_rect) {
    return layer_alpha_mask(layer.pixels(), layer, layer_origin, region, origin_x, origin_y, mask_rect);
}

// Gives a result only when the mask can be copied byte for byte as alpha: one childless pixel
// layer flagged as document alpha, an enabled gray8 mask at full density without feather, no
// enabled vector mask, and pixels of the document's size. Otherwise it returns nullopt.
std::optional<PixelBuffer> document_alpha_rgba8(const Document& document) {
    if (document.layers().size() != 1) {
        return std::nullopt;
    }
    const Layer& layer = document.layers().front();
    if (layer.kind() != LayerKind::pixel || !layer.children().empty() || !layer_mask_is_document_alpha(layer) ||
        layer_has_enabled_vector_mask(layer)) {
        return std::nullopt;
    }
    const std::optional<LayerMask>& mask = layer.mask();
    if (!mask || mask->disabled || mask->pixels.empty() || mask->pixels.format() != PixelFormat::gray8() ||
        mask->density != 255 || mask->feather > 0.0) {
        return std::nullopt;
    }
    const PixelBuffer& pixels = layer.pixels();
    const int width = document.width();
    const int height = document.height();
    if (pixels.width() != width || pixels.height() != height ||
        (pixels.format() != PixelFormat::rgb8() && pixels.format() != PixelFormat::rgba8())) {
        return std::nullopt;
    }
    PixelBuffer result(width, height, PixelFormat::rgba8());
    const std::size_t source_bpp = bytes_per_pixel(pixels.format());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = pixels.row(y).data();
        std::uint8_t* out = result.row(y).data();
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = in + static_cast<std::size_t>(x) * source_bpp;
            std::uint8_t* d = out + static_cast<std::size_t>(x) * 4;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // Alpha starts as the mask's default colour for pixels the mask does not reach. A
            // fourth byte in the source is not read.
            d[3] = mask->default_color;
        }
    }
    // Uses the size of the mask's buffer instead of its bounds, so each sample read below exists.
    const Rect placed{mask->bounds.x, mask->bounds.y, mask->pixels.width(), mask->pixels.height()};
    const Rect area = intersect_rect(placed, Rect::from_size(width, height));
    if (area.empty()) {
        return result;
    }
    for (int y = area.y; y < area.y + area.height; ++y) {
        // Skips the columns left of the document: a mask at x = -10 and 50 wide covers document
        // columns 0 to 39 and is read from its column 10.
        const std::uint8_t* in = mask->pixels.row(y - mask->bounds.y).data() + (area.x - mask->bounds.x);
        std::uint8_t* out = result.row(y).data();
        for (int x = 0; x < area.width; ++x) {
            out[static_cast<std::size_t>(area.x + x) * 4 + 3] = in[x];
        }
    }
    return result;
}

}  // namespace velmor
