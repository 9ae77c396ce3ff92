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
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Layer;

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

}  // namespace render_detail
}  // namespace velmor
