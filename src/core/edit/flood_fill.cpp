#include "core/edit/flood_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/selection/color_flood.h"

namespace velmor {

namespace {

// Reads a layer's pixels at document positions; null outside them.
struct FloodSource {
    const PixelBuffer* buffer = nullptr;
    Rect bounds{};
    PixelFormat format = PixelFormat::rgba8();

    [[nodiscard]] const std::uint8_t* pixel(int x, int y) const {
        if (buffer == nullptr || buffer->empty() || !bounds.contains(x, y)) {
            return nullptr;
        }
        return buffer->pixel(x - bounds.x, y - bounds.y);
    }
};

// The comparison against the seed on the 0..255 display scale.
class FloodColorTest {
public:
    FloodColorTest(const FloodSource& source, int sx, int sy, int tolerance, bool skip_transparent)
        : source_(source),
          channels_(source.format.channel_count),
          deep_(source.format.depth != BitDepth::u8),
          tolerance_(std::clamp(tolerance, 0, 255)),
          skip_transparent_(skip_transparent) {
        if (const std::uint8_t* seed = source.pixel(sx, sy)) {
            std::copy_n(seed, std::min<int>(channels_, deep_ ? 0 : 4), seed_.begin());
            if (deep_) {
                seed_deep_ = display_pixel(seed);
            }
        }
    }

    [[nodiscard]] bool seed_transparent() const noexcept {
        return deep_ ? !(seed_deep_[3] > 0.0f) : seed_[3] == 0;
    }

    [[nodiscard]] bool matches(int x, int y) const {
        static constexpr std::array<std::uint8_t, 4> kTransparent{0, 0, 0, 0};
        const std::uint8_t* p = source_.pixel(x, y);
        if (!deep_) {
            const std::uint8_t* pixel = p != nullptr ? p : kTransparent.data();
            if (skip_transparent_ && channels_ >= 4 && pixel[3] == 0) {
                return false;
            }
            return color_within_tolerance(pixel, seed_.data(), channels_, tolerance_);
        }
        const std::array<float, 4> q = p != nullptr ? display_pixel(p) : std::array<float, 4>{};
        if (skip_transparent_ && !(q[3] > 0.0f)) {
            return false;
        }
        const int count = std::min<int>(channels_, 4);
        const int first = (count >= 4 && (!(q[3] > 0.0f) || !(seed_deep_[3] > 0.0f))) ? 3 : 0;
        double sum = 0.0;
        for (int i = first; i < count; ++i) {
            const double d = static_cast<double>(q[i]) - seed_deep_[i];
            if (tolerance_ <= 0 && d != 0.0) {
                return false;
            }
            sum += d * d;
        }
        return tolerance_ <= 0 || sum <= 4.0 * tolerance_ * tolerance_;
    }

private:
    [[nodiscard]] std::array<float, 4> display_pixel(const std::uint8_t* p) const {
        std::array<float, 4> v = load_pixel(source_.format, p);
        if (source_.format.depth == BitDepth::f32) {
            for (int i = 0; i < 3; ++i) {
                v[i] = static_cast<float>(srgb_encode(v[i] / 255.0) * 255.0);
            }
        }
        return v;
    }

    FloodSource source_;
    std::uint16_t channels_ = 4;
    bool deep_ = false;
    int tolerance_ = 0;
    bool skip_transparent_ = false;
    std::array<std::uint8_t, 4> seed_{};
    std::array<float, 4> seed_deep_{};
};

struct FloodRegion {
    Rect region{};
    Rect filled{};
    std::vector<std::uint8_t> mask;  // 0 not visited, 1 accepted, 2 rejected

    [[nodiscard]] std::uint8_t at(int x, int y) const {
        return mask[static_cast<std::size_t>(y - region.y) * region.width + static_cast<std::size_t>(x - region.x)];
    }
};

[[nodiscard]] bool selected(const EditOptions& options, int x, int y) {
    if (options.selection_coverage) {
        const float c = options.selection_coverage(x, y);
        return c >= 0.0f && std::min(c, 1.0f) > 0.0f;
    }
    if (options.selection_contains) {
        return options.selection_contains(x, y);
    }
    if (options.selection_bounds) {
        return options.selection_bounds->contains(x, y);
    }
    return true;
}

[[nodiscard]] bool selected_for_feather(const EditOptions& options, int x, int y) {
    if (options.selection_coverage) {
        const float c = options.selection_coverage(x, y);
        return c >= 0.0f && std::min(c, 1.0f) >= 0.5f;
    }
    if (options.selection_contains) {
        return options.selection_contains(x, y);
    }
    if (options.selection_bounds) {
        return options.selection_bounds->contains(x, y);
    }
    return true;
}

void advance(std::uint64_t& counter, const EditOptions& options) {
    const std::uint64_t v = counter++;
    if (v % 4096 == 4095 && options.tick) {
        options.tick();
    }
}

[[nodiscard]] FloodRegion collect_flood_region(Rect region, int sx, int sy, const EditOptions& options,
                                               const FloodColorTest& test, std::uint64_t& counter) {
    FloodRegion flood;
    flood.region = region;
    flood.mask.assign(static_cast<std::size_t>(region.width) * region.height, 0);
    const auto mark = [&](int x, int y) -> std::uint8_t& {
        return flood.mask[static_cast<std::size_t>(y - region.y) * region.width +
                          static_cast<std::size_t>(x - region.x)];
    };
    const auto accept = [&](int x, int y) {
        mark(x, y) = 1;
        flood.filled = unite_rect(flood.filled, Rect{x, y, 1, 1});
    };
    if (options.contiguous) {
        std::vector<std::pair<int, int>> stack{{sx, sy}};
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            advance(counter, options);
            if (!region.contains(x, y) || mark(x, y) != 0) {
                continue;
            }
            if (selected(options, x, y) && test.matches(x, y)) {
                accept(x, y);
                stack.emplace_back(x + 1, y);
                stack.emplace_back(x - 1, y);
                stack.emplace_back(x, y + 1);
                stack.emplace_back(x, y - 1);
            } else {
                mark(x, y) = 2;
            }
        }
        return flood;
    }
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            advance(counter, options);
            if (selected(options, x, y) && test.matches(x, y)) {
                accept(x, y);
            }
        }
    }
    return flood;
}

// An approximate distance to the nearest unfilled pixel, eased to 0..1 over
// the radius (two chamfer passes).
[[nodiscard]] std::vector<float> compute_fill_feather(const FloodRegion& flood, const EditOptions& options, Rect r,
                                                      double radius) {
    constexpr float kFar = 1e9f;
    constexpr float kDiagonal = 1.4142135f;
    const int w = r.width;
    const int h = r.height;
    std::vector<float> d(static_cast<std::size_t>(w) * h, 0.0f);
    const auto cell = [&](int cx, int cy) -> float& { return d[static_cast<std::size_t>(cy) * w + cx]; };
    for (int cy = 0; cy < h; ++cy) {
        for (int cx = 0; cx < w; ++cx) {
            const int x = r.x + cx;
            const int y = r.y + cy;
            if (flood.region.contains(x, y) && flood.at(x, y) == 1 && selected_for_feather(options, x, y)) {
                cell(cx, cy) = kFar;
            }
        }
    }
    for (int cy = 0; cy < h; ++cy) {
        for (int cx = 0; cx < w; ++cx) {
            float& v = cell(cx, cy);
            if (v == 0.0f) {
                continue;
            }
            if (cx > 0) {
                v = std::min(v, cell(cx - 1, cy) + 1.0f);
            }
            if (cy > 0) {
                v = std::min(v, cell(cx, cy - 1) + 1.0f);
                if (cx > 0) {
                    v = std::min(v, cell(cx - 1, cy - 1) + kDiagonal);
                }
                if (cx + 1 < w) {
                    v = std::min(v, cell(cx + 1, cy - 1) + kDiagonal);
                }
            }
        }
    }
    for (int cy = h - 1; cy >= 0; --cy) {
        for (int cx = w - 1; cx >= 0; --cx) {
            float& v = cell(cx, cy);
            if (v == 0.0f) {
                continue;
            }
            if (cx + 1 < w) {
                v = std::min(v, cell(cx + 1, cy) + 1.0f);
            }
            if (cy + 1 < h) {
                v = std::min(v, cell(cx, cy + 1) + 1.0f);
                if (cx + 1 < w) {
                    v = std::min(v, cell(cx + 1, cy + 1) + kDiagonal);
                }
                if (cx > 0) {
                    v = std::min(v, cell(cx - 1, cy + 1) + kDiagonal);
                }
            }
        }
    }
    const float rf = static_cast<float>(radius);
    for (float& v : d) {
        const float x = std::clamp(v / rf, 0.0f, 1.0f);
        v = x * x * x * (x * (6.0f * x - 15.0f) + 10.0f);
    }
    return d;
}

}  // namespace

Rect flood_fill(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                const EditOptions& options) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    const Rect canvas = canvas_rect(document);
    if (!canvas.contains(x, y) || !selected(options, x, y)) {
        return Rect{};
    }
    const PixelBuffer& buffer = std::as_const(*layer).pixels();
    const PixelFormat format = buffer.empty() ? PixelFormat::rgba8() : buffer.format();
    const bool restricted = format.channel_count < 4 || options.lock_transparency;
    Rect region;
    if (restricted) {
        if (buffer.empty()) {
            return Rect{};
        }
        region = layer->bounds();
    } else {
        region = canvas;
        if (options.selection_bounds) {
            region = intersect_rect(region, *options.selection_bounds);
        }
    }
    if (region.empty() || !region.contains(x, y) || (restricted && !layer->bounds().contains(x, y))) {
        return Rect{};
    }
    const FloodSource source{&buffer, layer->bounds(), format};
    const bool skip_transparent = options.lock_transparency && format.channel_count >= 4;
    const FloodColorTest test(source, x, y, options.tolerance, skip_transparent);
    if (skip_transparent && test.seed_transparent()) {
        return Rect{};
    }
    std::uint64_t counter = 0;
    const FloodRegion flood = collect_flood_region(region, x, y, options, test, counter);
    if (flood.filled.empty()) {
        return Rect{};
    }
    std::vector<float> feather;
    Rect feather_rect{};
    if (options.feather >= 1.0) {
        const int r = static_cast<int>(std::ceil(options.feather));
        feather_rect = Rect{flood.filled.x - r - 1, flood.filled.y - r - 1, flood.filled.width + 2 * r + 2,
                            flood.filled.height + 2 * r + 2};
        feather = compute_fill_feather(flood, options, feather_rect, options.feather);
    }
    if (!restricted) {
        expand_layer_to_include_rect(*layer, flood.filled, document.color_state().depth);
    }
    PixelBuffer& pixels = layer->pixels();
    const Rect bounds = layer->bounds();
    if (pixels.empty()) {
        return Rect{};
    }
    Rect changed;
    const Rect& filled = flood.filled;
    for (int py = filled.y; py < filled.y + filled.height; ++py) {
        for (int px = filled.x; px < filled.x + filled.width; ++px) {
            if (flood.at(px, py) != 1) {
                continue;
            }
            if (counter++ % 4096 == 4095 && options.tick) {
                options.tick();
            }
            float coverage = edit_selection_coverage(options, px, py);
            if (!feather.empty()) {
                coverage = std::min(coverage, feather[static_cast<std::size_t>(py - feather_rect.y) *
                                                          feather_rect.width +
                                                      static_cast<std::size_t>(px - feather_rect.x)]);
            }
            if (!(coverage > 0.0f) || !bounds.contains(px, py)) {
                continue;
            }
            if (write_pixel(pixels, pixels.pixel(px - bounds.x, py - bounds.y), options, false, coverage)) {
                changed = unite_rect(changed, Rect{px, py, 1, 1});
            }
        }
    }
    return changed;
}

}  // namespace velmor
