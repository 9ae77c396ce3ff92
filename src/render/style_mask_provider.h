#pragma once

// The cache interface between the compositor and whoever keeps effect masks
// and group silhouettes across renders. The compositor asks an optional
// provider before it builds a mask and offers every mask it built; renders
// without a provider (null) compute everything afresh.
//
// Entries are immutable once built and always shared as pointers to const,
// so one entry may be read by several strips at once and kept by the
// provider for as long as it likes. Every operation of a provider may be
// called from several render threads at once; a provider must outlive every
// render it is passed to.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {
namespace render_detail {

// What a cached entry holds.
enum class StyleMaskKind : std::uint8_t {
    drop_shadow = 0,
    outer_glow = 1,
    inner_shadow = 2,
    inner_glow = 3,
    bevel_emboss = 4,
    stroke = 5,
    satin = 6,
    group_silhouette = 7,
    layer_matte = 8,
};

// One computed mask. All planes cover the same rectangle, row-major; an
// empty member is absent.
struct StyleMaskEntry {
    std::vector<float> plane;
    std::vector<float> second_plane;
    std::shared_ptr<const PixelBuffer> pixels;  // group silhouettes only
    std::vector<float> outer_split;
    std::vector<float> inner_split;
    std::vector<float> inner_band;
    bool has_split_pixels = false;
};

class StyleMaskProvider {
public:
    // A silhouette computed before, offered for reuse with the document
    // rectangles whose content changed since (empty: still exact).
    struct GroupSilhouetteBase {
        PixelBuffer pixels;
        std::vector<Rect> dirty_rects;
    };

    virtual ~StyleMaskProvider() = default;

    // Asked for layers that are not groups: true lets the compositor compute
    // a mask once over its full domain and cache it.
    [[nodiscard]] virtual bool full_domain_allowed(const Layer& layer, Rect allowance) const = 0;

    // An entry built for exactly these inputs and the layer's present
    // content, or null. After every null answer the compositor builds the
    // entry and calls store exactly once with the same key, with a null entry
    // when building failed.
    [[nodiscard]] virtual std::shared_ptr<const StyleMaskEntry> fetch(const Layer& layer, StyleMaskKind kind,
                                                                      unsigned index, Rect full_domain,
                                                                      Rect key_rect, std::optional<Rect> clip) = 0;
    virtual void store(const Layer& layer, StyleMaskKind kind, unsigned index, Rect full_domain, Rect key_rect,
                       std::optional<Rect> clip, std::shared_ptr<const StyleMaskEntry> entry) = 0;

    // Asked for groups only: true makes the compositor compute the group's
    // effect masks over the window alone, without the cache.
    [[nodiscard]] virtual bool group_masks_windowed(const Layer& group) const = 0;

    [[nodiscard]] virtual std::optional<GroupSilhouetteBase> group_silhouette_base(const Layer& group,
                                                                                 Rect rect) = 0;

protected:
    StyleMaskProvider() = default;
    StyleMaskProvider(const StyleMaskProvider&) = default;
    StyleMaskProvider& operator=(const StyleMaskProvider&) = default;
};

// The mask of one effect instance with the rectangle it covers: taken from
// the provider, or built over the full domain and offered to it, or built
// over the window alone and kept from the cache. `build` takes the rectangle
// to cover and returns an entry over exactly it. A failed build is stored
// as a null entry before the exception continues, so threads waiting for
// the same key wake.
template <class Build>
[[nodiscard]] std::pair<std::shared_ptr<const StyleMaskEntry>, Rect> style_mask_for_render(
    StyleMaskProvider* provider, const Layer& layer, StyleMaskKind kind, unsigned index, Rect full_domain,
    Rect allowance, Rect window, Rect key_rect, std::optional<Rect> clip, Build&& build) {
    const bool group = layer.kind() == LayerKind::group;
    if (provider != nullptr && group) {
        if (kind != StyleMaskKind::group_silhouette && provider->group_masks_windowed(layer)) {
            return {std::make_shared<const StyleMaskEntry>(build(window)), window};
        }
    } else if (provider == nullptr || !provider->full_domain_allowed(layer, allowance)) {
        const Rect rect = group ? full_domain : window;
        return {std::make_shared<const StyleMaskEntry>(build(rect)), rect};
    }
    if (auto cached = provider->fetch(layer, kind, index, full_domain, key_rect, clip)) {
        return {std::move(cached), full_domain};
    }
    std::shared_ptr<const StyleMaskEntry> entry;
    try {
        entry = std::make_shared<const StyleMaskEntry>(build(full_domain));
    } catch (...) {
        provider->store(layer, kind, index, full_domain, key_rect, clip, nullptr);
        throw;
    }
    provider->store(layer, kind, index, full_domain, key_rect, clip, entry);
    return {std::move(entry), full_domain};
}

// The layer's matte strengths sampled at (x + dx, y + dy) for every pixel of
// the window, row-major, cached over `domain`; zeros outside the domain. Empty
// for a group, an empty domain or window, and when the shifted window covers
// the whole domain (the caller's alpha plane then holds every component).
[[nodiscard]] std::vector<float> layer_matte_strengths_for_window(StyleMaskProvider* provider, const Layer& layer,
                                                                  const PixelBuffer& pixels, Rect pixel_bounds,
                                                                  Rect domain, std::optional<Rect> clip,
                                                                  Rect window, int dx, int dy);

}  // namespace render_detail
}  // namespace velmor
