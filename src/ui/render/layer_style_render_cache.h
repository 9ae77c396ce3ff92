#pragma once

// Finished images of simply styled pixel layers (normal colour overlays and
// solid strokes over their effect bounds), reused on every repaint until the
// layer changes. The key is the layer's identity, pixel storage, content
// revision and sizes, not its position: a moved layer still hits and is drawn
// at its new place. Entries are never invalidated one by one; when the next
// image would pass the limit everything is dropped at once. Any thread may
// look up and put; the mutex is held only for the map and the byte count.
// The process-wide cache is never destroyed, so workers still rendering at
// exit find it alive.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/model/layer.h"
#include "core/model/layer_style.h"

namespace velmor::ui {

struct StyleCacheKey {
    const Layer* layer = nullptr;
    const std::uint8_t* pixels = nullptr;  // null when the buffer holds no data
    std::uint64_t content_revision = 0;
    int pixel_width = 0;
    int pixel_height = 0;
    int bounds_width = 0;  // of the effect bounds
    int bounds_height = 0;

    friend bool operator==(const StyleCacheKey&, const StyleCacheKey&) = default;
};

struct StyleCacheKeyHash {
    [[nodiscard]] std::size_t operator()(const StyleCacheKey& key) const noexcept;
};

// 768 MiB, for one image and for the whole cache.
inline constexpr std::uint64_t kLayerStyleRenderCacheLimit = 805306368;

class LayerStyleRenderCache {
public:
    explicit LayerStyleRenderCache(std::uint64_t limit = kLayerStyleRenderCacheLimit) noexcept : limit_(limit) {}

    // A copy of the stored image (pixels shared), or nothing.
    [[nodiscard]] std::optional<QImage> find(const StyleCacheKey& key) const;
    // Ignores null images and images over the limit; empties the cache first
    // when this one would push it past the limit.
    void put(const StyleCacheKey& key, QImage image);

    [[nodiscard]] std::uint64_t total_bytes() const;
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] std::uint64_t hits() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<StyleCacheKey, QImage, StyleCacheKeyHash> images_;
    std::uint64_t total_bytes_ = 0;
    mutable std::uint64_t hits_ = 0;
    std::uint64_t limit_;
};

// The process's cache, made on first use and never destroyed.
[[nodiscard]] LayerStyleRenderCache& layer_style_render_cache();

// Effects whose look depends on what lies around or under the layer's pixels
// (shadows, glows, gradient and pattern overlays, bevels, satins) and so rule
// out the cached path. Colour overlays and strokes are judged by the caller.
[[nodiscard]] bool has_enabled_backdrop_dependent_style(const LayerStyle& style) noexcept;

}  // namespace velmor::ui
