#include "render/mask_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <list>
#include <mutex>
#include <stdexcept>

#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "render/render_bounds.h"

namespace velmor::render_detail {
namespace {

bool is_gray8(const PixelBuffer& buffer) noexcept {
    return buffer.format() == PixelFormat::gray8();
}

float with_density(float v, std::uint8_t density) noexcept {
    if (density == 255) {
        return v;
    }
    const float d = static_cast<float>(density) / 255.0f;
    return v * d + (1.0f - d);
}

struct FeatheredMaskKey {
    std::uint64_t content_revision = 0;
    double feather = 0.0;
    Rect mask_bounds{};
    Rect feather_canvas{};

    friend bool operator==(const FeatheredMaskKey&, const FeatheredMaskKey&) = default;
};

struct FeatheredMaskCache {
    struct Node {
        FeatheredMaskKey key;
        std::shared_ptr<const FeatheredLayerMask> plane;
    };
    static constexpr std::size_t kCapacity = 32;

    std::mutex mutex;
    std::list<Node> nodes;  // most recently used first
};

FeatheredMaskCache& feathered_mask_cache() {
    static FeatheredMaskCache cache;
    return cache;
}

thread_local FeatheredMaskKey last_key;
thread_local std::shared_ptr<const FeatheredLayerMask> last_value;

std::shared_ptr<const FeatheredLayerMask> compute_feathered_mask(const LayerMask& mask) {
    const std::array<int, 3> radii = mask_feather_box_radii(mask.feather);
    const int grow = radii[0] + radii[1] + radii[2];
    if (grow == 0) {
        return nullptr;
    }
    Rect plane_rect = outset_rect(mask.bounds, grow);
    if (!mask.feather_canvas.empty()) {
        plane_rect = intersect_rect(plane_rect, mask.feather_canvas);
    }
    if (plane_rect.empty()) {
        return nullptr;
    }
    const int pw = plane_rect.width;
    const int ph = plane_rect.height;
    std::vector<std::uint16_t> plane(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph),
                                     static_cast<std::uint16_t>(mask.default_color * 257));

    const PixelBuffer& pixels = mask.pixels;
    const bool bytes = pixels.format().depth == BitDepth::u8;
    const Rect source{mask.bounds.x, mask.bounds.y, std::min(pixels.width(), mask.bounds.width),
                      std::min(pixels.height(), mask.bounds.height)};
    const Rect copy = intersect_rect(plane_rect, source);
    if (!copy.empty()) {
        for (int y = copy.y; y < copy.y + copy.height; ++y) {
            const std::uint8_t* row = pixels.row(y - mask.bounds.y).data();
            std::uint16_t* out = plane.data() + static_cast<std::size_t>(y - plane_rect.y) * pw;
            for (int x = copy.x; x < copy.x + copy.width; ++x) {
                const int mx = x - mask.bounds.x;
                const std::uint16_t value =
                    bytes ? static_cast<std::uint16_t>(row[mx] * 257)
                          : static_cast<std::uint16_t>(std::lround(coverage_at(pixels, mx, y - mask.bounds.y) * 65535.0f));
                out[x - plane_rect.x] = value;
            }
        }
    }
    mask_feather_blur(plane, pw, ph, radii);

    auto result = std::make_shared<FeatheredLayerMask>();
    result->offset_x = plane_rect.x - mask.bounds.x;
    result->offset_y = plane_rect.y - mask.bounds.y;
    result->pixels = PixelBuffer(pw, ph, {ColorMode::gray, bytes ? BitDepth::u8 : BitDepth::u16, 1});
    for (int y = 0; y < ph; ++y) {
        std::uint8_t* row = result->pixels.row(y).data();
        const std::uint16_t* in = plane.data() + static_cast<std::size_t>(y) * pw;
        if (bytes) {
            for (int x = 0; x < pw; ++x) {
                row[x] = static_cast<std::uint8_t>((in[x] + 128) / 257);
            }
        } else {
            std::copy_n(reinterpret_cast<const std::uint8_t*>(in), static_cast<std::size_t>(pw) * 2, row);
        }
    }
    return result;
}

// Rows [r0, r1) and columns [c0, c1) of a raster in document space, clipped
// to the window; empty ranges come out with begin == end.
struct RasterWindow {
    long long row_begin = 0;
    long long row_end = 0;
    int col_begin = 0;  // window-relative
    int col_end = 0;
};

RasterWindow clip_raster(long long ox, long long oy, long long columns, long long rows, Rect window) noexcept {
    const long long x0 = window.x;
    const long long x1 = x0 + window.width;
    const long long y0 = window.y;
    const long long y1 = y0 + window.height;
    RasterWindow r;
    r.row_begin = std::clamp(oy, y0, y1);
    r.row_end = std::clamp(oy + std::max(rows, 0LL), y0, y1);
    r.col_begin = static_cast<int>(std::clamp(ox, x0, x1) - x0);
    r.col_end = static_cast<int>(std::clamp(ox + std::max(columns, 0LL), x0, x1) - x0);
    if (r.col_end < r.col_begin) {
        r.col_end = r.col_begin;
    }
    return r;
}

}  // namespace

std::array<int, 3> mask_feather_box_radii(double sigma) noexcept {
    if (!std::isfinite(sigma)) {
        return {};
    }
    // Wider boxes could not be allocated anyway; the limit keeps the radii
    // and their sum inside int.
    constexpr double kMaxWidth = 1 << 29;
    const double s2 = 12.0 * sigma * sigma;
    int lower = static_cast<int>(std::min(std::floor(std::sqrt(s2 / 3.0 + 1.0)), kMaxWidth));
    if (lower % 2 == 0) {
        --lower;
    }
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double wl = lower;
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
    if (values.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("Feather plane does not match its size");
    }
    std::vector<std::uint16_t> scratch(values.size());
    // One running-sum box pass over `count` samples `stride` apart.
    const auto box = [](const std::uint16_t* in, std::uint16_t* out, int count, std::ptrdiff_t stride, int r) {
        const long long span = 2LL * r + 1;
        const auto at = [&](long long i) -> unsigned long long {
            return in[std::clamp<long long>(i, 0, count - 1) * stride];
        };
        // The first window: r copies of the first sample, samples 0..r, and
        // copies of the last one where the window reaches past the line.
        const long long inside = std::min<long long>(r, count - 1);
        unsigned long long sum = static_cast<unsigned long long>(r) * at(0) +
                                 static_cast<unsigned long long>(r - inside) * at(count - 1);
        for (long long i = 0; i <= inside; ++i) {
            sum += at(i);
        }
        for (int i = 0; i < count; ++i) {
            out[i * stride] = static_cast<std::uint16_t>((sum + static_cast<unsigned long long>(r)) /
                                                         static_cast<unsigned long long>(span));
            sum += at(static_cast<long long>(i) + r + 1);
            sum -= at(static_cast<long long>(i) - r);
        }
    };
    for (const int r : radii) {
        if (r <= 0) {
            continue;
        }
        for (int y = 0; y < height; ++y) {
            const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            box(values.data() + offset, scratch.data() + offset, width, 1, r);
        }
        for (int x = 0; x < width; ++x) {
            box(scratch.data() + x, values.data() + x, height, width, r);
        }
    }
}

std::shared_ptr<const FeatheredLayerMask> feathered_layer_mask(const Layer& layer) {
    const std::optional<LayerMask>& mask = layer.mask();
    if (!mask || !(mask->feather > 0.05) || mask->pixels.empty() || mask->pixels.format().channel_count != 1) {
        return nullptr;
    }
    const FeatheredMaskKey key{layer.content_revision(), mask->feather, mask->bounds, mask->feather_canvas};
    if (last_value && last_key == key) {
        return last_value;
    }
    FeatheredMaskCache& cache = feathered_mask_cache();
    {
        const std::lock_guard lock(cache.mutex);
        for (auto it = cache.nodes.begin(); it != cache.nodes.end(); ++it) {
            if (it->key == key) {
                cache.nodes.splice(cache.nodes.begin(), cache.nodes, it);
                last_key = key;
                last_value = cache.nodes.front().plane;
                return last_value;
            }
        }
    }
    std::shared_ptr<const FeatheredLayerMask> plane = compute_feathered_mask(*mask);
    if (!plane) {
        return nullptr;
    }
    const std::lock_guard lock(cache.mutex);
    if (cache.nodes.size() >= FeatheredMaskCache::kCapacity) {
        cache.nodes.pop_back();
    }
    cache.nodes.push_front({key, plane});
    last_key = key;
    last_value = plane;
    return plane;
}

bool layer_has_enabled_vector_mask(const Layer& layer) noexcept {
    return layer.vector_mask() != nullptr && !layer.vector_mask()->disabled;
}

bool layer_has_enabled_masks(const Layer& layer) noexcept {
    return (layer.mask() && !layer.mask()->disabled) || layer_has_enabled_vector_mask(layer);
}

float vector_mask_alpha_at(const Layer& layer, int x, int y) noexcept {
    const LayerVectorMask* mask = layer.vector_mask();
    if (mask == nullptr || mask->disabled) {
        return 1.0f;
    }
    const Rect& rb = mask->raster_bounds;
    float v = (mask->path.empty() && !mask->inverted) ? 1.0f : 0.0f;
    if (!rb.empty() && !mask->raster.empty() && is_gray8(mask->raster) && rb.contains(x, y)) {
        const long long lx = static_cast<long long>(x) - rb.x;
        const long long ly = static_cast<long long>(y) - rb.y;
        if (lx < mask->raster.width() && ly < mask->raster.height()) {
            v = static_cast<float>(mask->raster.row(static_cast<int>(ly))[static_cast<std::size_t>(lx)]) / 255.0f;
        }
    }
    const float d = static_cast<float>(mask->density) / 255.0f;
    return v * d + (1.0f - d);
}

float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect, LayerMaskParts parts) {
    const float a = parts.vector ? vector_mask_alpha_at(layer, x, y) : 1.0f;
    const std::optional<LayerMask>& mask = layer.mask();
    if (!parts.raster || !mask || mask->disabled) {
        return a;
    }
    const float outside = static_cast<float>(mask->default_color) / 255.0f;
    if (mask->pixels.empty() || mask->pixels.format().channel_count != 1) {
        return a * with_density(outside, mask->density);
    }
    const std::shared_ptr<const FeatheredLayerMask> feathered = feathered_layer_mask(layer);
    const PixelBuffer& plane = feathered ? feathered->pixels : mask->pixels;
    const long long px = static_cast<long long>(mask_rect.x) + (feathered ? feathered->offset_x : 0);
    const long long py = static_cast<long long>(mask_rect.y) + (feathered ? feathered->offset_y : 0);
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
    if (parts.raster && layer.mask() && !layer.mask()->disabled) {
        return layer_mask_alpha_at(layer, x, y, layer.mask()->bounds, parts);
    }
    return parts.vector ? vector_mask_alpha_at(layer, x, y) : 1.0f;
}

float layer_mask_alpha_at(const Layer& layer, int x, int y) {
    return layer_mask_alpha_at(layer, x, y, LayerMaskParts{});
}

std::vector<float> build_mask_coverage_plane(const Layer& layer, Rect window, std::optional<Rect> mask_bounds) {
    const long long count = static_cast<long long>(window.width) * static_cast<long long>(window.height);
    // A negative count becomes a size beyond max_size(): the vector's own length error.
    std::vector<float> plane(static_cast<std::size_t>(count), 1.0f);
    const int w = window.width;
    const int h = window.height;
    if (w < 1 || h < 1) {
        return plane;
    }
    const auto row_of = [&](long long document_y) {
        return plane.data() + static_cast<std::size_t>(document_y - window.y) * static_cast<std::size_t>(w);
    };

    if (const LayerVectorMask* vm = layer.vector_mask(); vm != nullptr && !vm->disabled) {
        const float d = static_cast<float>(vm->density) / 255.0f;
        const float base = (vm->path.empty() && !vm->inverted) ? 1.0f : 0.0f;
        const float vo = (1.0f - d) + d * base;
        const Rect& rb = vm->raster_bounds;
        const bool usable = !rb.empty() && !vm->raster.empty() && is_gray8(vm->raster);
        if (!usable) {
            std::fill(plane.begin(), plane.end(), vo);
        } else {
            // The same arithmetic as per sample, tabulated once per call.
            std::array<float, 256> inside{};
            for (int q = 0; q < 256; ++q) {
                inside[static_cast<std::size_t>(q)] = (1.0f - d) + d * static_cast<float>(q) / 255.0f;
            }
            const RasterWindow r = clip_raster(rb.x, rb.y, std::min(rb.width, vm->raster.width()),
                                               std::min(rb.height, vm->raster.height()), window);
            for (long long y = window.y; y < static_cast<long long>(window.y) + h; ++y) {
                float* out = row_of(y);
                if (y < r.row_begin || y >= r.row_end) {
                    std::fill(out, out + w, vo);
                    continue;
                }
                std::fill(out, out + r.col_begin, vo);
                std::fill(out + r.col_end, out + w, vo);
                if (r.col_begin == r.col_end) {
                    continue;
                }
                const std::uint8_t* src = vm->raster.row(static_cast<int>(y - rb.y)).data() +
                                          (static_cast<long long>(window.x) + r.col_begin - rb.x);
                for (int i = r.col_begin; i < r.col_end; ++i) {
                    out[i] = inside[src[i - r.col_begin]];
                }
            }
        }
    }

    const std::optional<LayerMask>& mask = layer.mask();
    if (!mask || mask->disabled) {
        return plane;
    }
    const Rect bounds = mask_bounds.value_or(mask->bounds);
    const std::shared_ptr<const FeatheredLayerMask> feathered = feathered_layer_mask(layer);
    const PixelBuffer& raster = feathered ? feathered->pixels : mask->pixels;
    const long long ox = static_cast<long long>(bounds.x) + (feathered ? feathered->offset_x : 0);
    const long long oy = static_cast<long long>(bounds.y) + (feathered ? feathered->offset_y : 0);
    const long long rw = feathered ? raster.width() : bounds.width;
    const long long rh = feathered ? raster.height() : bounds.height;
    const bool full_density = mask->density == 255;
    const float big_d = static_cast<float>(mask->density) / 255.0f;
    const float g = static_cast<float>(mask->default_color);
    const float outside_factor = (1.0f - big_d) + big_d * g / 255.0f;
    const auto outside = [&](float* first, float* last) {
        if (full_density) {
            for (float* v = first; v != last; ++v) {
                *v = *v * g / 255.0f;
            }
        } else {
            for (float* v = first; v != last; ++v) {
                *v = *v * outside_factor;
            }
        }
    };
    const RasterWindow r = clip_raster(ox, oy, std::min<long long>(rw, raster.width()),
                                       std::min<long long>(rh, raster.height()), window);

    if (!raster.empty() && raster.format().channel_count == 1 && raster.format().depth != BitDepth::u8) {
        for (long long y = window.y; y < static_cast<long long>(window.y) + h; ++y) {
            float* out = row_of(y);
            if (y < r.row_begin || y >= r.row_end) {
                outside(out, out + w);
                continue;
            }
            outside(out, out + r.col_begin);
            outside(out + r.col_end, out + w);
            const int ry = static_cast<int>(y - oy);
            for (int i = r.col_begin; i < r.col_end; ++i) {
                const float q = coverage_at(raster, static_cast<int>(window.x + static_cast<long long>(i) - ox), ry);
                out[i] = full_density ? out[i] * q : out[i] * (q * big_d + (1.0f - big_d));
            }
        }
        return plane;
    }

    if (raster.empty() || !is_gray8(raster)) {
        outside(plane.data(), plane.data() + plane.size());
        return plane;
    }
    std::array<float, 256> factor{};
    for (int q = 0; q < 256; ++q) {
        factor[static_cast<std::size_t>(q)] = static_cast<float>(q) / 255.0f * big_d + (1.0f - big_d);
    }
    for (long long y = window.y; y < static_cast<long long>(window.y) + h; ++y) {
        float* out = row_of(y);
        if (y < r.row_begin || y >= r.row_end) {
            outside(out, out + w);
            continue;
        }
        outside(out, out + r.col_begin);
        outside(out + r.col_end, out + w);
        if (r.col_begin == r.col_end) {
            continue;
        }
        const std::uint8_t* src =
            raster.row(static_cast<int>(y - oy)).data() + (static_cast<long long>(window.x) + r.col_begin - ox);
        if (full_density) {
            for (int i = r.col_begin; i < r.col_end; ++i) {
                out[i] = static_cast<float>(src[i - r.col_begin]) * out[i] / 255.0f;
            }
        } else {
            for (int i = r.col_begin; i < r.col_end; ++i) {
                out[i] = out[i] * factor[src[i - r.col_begin]];
            }
        }
    }
    return plane;
}

}  // namespace velmor::render_detail
