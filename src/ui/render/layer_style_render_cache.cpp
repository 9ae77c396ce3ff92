/*
 * Keeps finished layer images in a hash map and decides which styles may use that path. Lookups
 * and inserts take the mutex, and put keeps the byte count in step with the map so that the limit
 * can be tested without walking the entries. Images handed out by find share their pixels by
 * reference count, so emptying the map does not take them from a thread that is still drawing.
 */
#include "ui/render/layer_style_render_cache.h"

#include <functional>
#include <utility>

namespace velmor::ui {

namespace {

void fold(std::uint64_t& h, std::uint64_t value) noexcept {
    // The shifts make the result depend on the order of the values, so swapping width and height
    // normally gives another hash.
    h ^= value + 0x9e3779b9ULL + (h << 6) + (h >> 2);
}

}  // namespace

std::size_t StyleCacheKeyHash::operator()(const StyleCacheKey& key) const noexcept {
    std::uint64_t h = std::hash<const Layer*>{}(key.layer);
    fold(h, std::hash<const std::uint8_t*>{}(key.pixels));
    fold(h, key.content_revision);
    for (const int value : {key.pixel_width, key.pixel_height, key.bounds_width, key.bounds_height}) {
        fold(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    }
    return static_cast<std::size_t>(h);
}

std::optional<QImage> LayerStyleRenderCache::find(const StyleCacheKey& key) const {
    const std::lock_guard lock(mutex_);
    if (images_.empty()) {
        return std::nullopt;
    }
    const auto it = images_.find(key);
    if (it == images_.end()) {
        return std::nullopt;
    }
    // Only successful lookups are counted, which is why the counter is mutable in a const method.
    ++hits_;
    return it->second;
}

void LayerStyleRenderCache::put(const StyleCacheKey& key, QImage image) {
    if (image.isNull()) {
        return;
    }
    const auto size = static_cast<std::uint64_t>(image.sizeInBytes());
    // Can be tested without the lock because the limit is set only in the constructor.
    if (size > limit_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    // Counts the new image in full even if it replaces an entry: with limit 100, total 80 and 25
    // replacing 30, the sum 105 empties the cache.
    if (total_bytes_ + size > limit_) {
        images_.clear();
        total_bytes_ = 0;
    }
    if (const auto it = images_.find(key); it != images_.end()) {
        // The old size must be subtracted before the assignment overwrites the image it is read
        // from.
        total_bytes_ -= static_cast<std::uint64_t>(it->second.sizeInBytes());
        it->second = std::move(image);
    } else {
        images_.emplace(key, std::move(image));
    }
    total_bytes_ += size;
}

std::uint64_t LayerStyleRenderCache::total_bytes() const {
    const std::lock_guard lock(mutex_);
    return total_bytes_;
}

std::size_t LayerStyleRenderCache::size() const {
    const std::lock_guard lock(mutex_);
    return images_.size();
}

std::uint64_t LayerStyleRenderCache::hits() const {
    const std::lock_guard lock(mutex_);
    return hits_;
}

LayerStyleRenderCache& layer_style_render_cache() {
    // Leaked on purpose: tracked workers may still render during exit.
    static LayerStyleRenderCache* const cache = new LayerStyleRenderCache();
    return *cache;
}

bool has_enabled_backdrop_dependent_style(const LayerStyle& style) noexcept {
    for (const LayerDropShadow& e : style.drop_shadows) {
        if (e.enabled && e.opacity > 0.0f) {
            return true;
        }
    }
    for (const LayerInnerShadow& e : style.inner_shadows) {
        if (e.enabled && e.opacity > 0.0f && e.size > 0.0f) {
            return true;
        }
    }
    for (const LayerOuterGlow& e : style.outer_glows) {
        if (e.enabled && e.opacity > 0.0f && e.size > 0.0f) {
            return true;
        }
    }
    for (const LayerInnerGlow& e : style.inner_glows) {
        // An inner glow of size 0 still counts if it has a gradient or starts from the centre,
        // whereas a drop shadow counts at any size.
        if (e.enabled && e.opacity > 0.0f &&
            (e.size > 0.0f || e.gradient.has_value() || e.source == LayerInnerGlowSource::center)) {
            return true;
        }
    }
    for (const LayerGradientFill& e : style.gradient_fills) {
        if (e.enabled && e.opacity > 0.0f) {
            return true;
        }
    }
    for (const LayerPatternOverlay& e : style.pattern_overlays) {
        if (e.enabled && e.opacity > 0.0f) {
            return true;
        }
    }
    for (const LayerBevelEmboss& e : style.bevels) {
        if (e.enabled && e.size > 0.0f && (e.highlight_opacity > 0.0f || e.shadow_opacity > 0.0f)) {
            return true;
        }
    }
    for (const LayerSatin& e : style.satins) {
        if (e.enabled && e.opacity > 0.0f && e.size > 0.0f) {
            return true;
        }
    }
    return false;
}

}  // namespace velmor::ui
