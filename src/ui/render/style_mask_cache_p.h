#pragma once

// The style-mask provider of one render call, in front of the process-wide
// mask cache (style_mask_cache.h). Shared by the renderers of this folder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/model/rect.h"
#include "render/style_mask_provider.h"
#include "ui/render/stroke_patch_windows.h"

namespace velmor::ui {

struct StyleMaskCacheKey {
    std::uint64_t revision = 0;
    std::uint32_t effect_index = 0;
    render_detail::StyleMaskKind kind = render_detail::StyleMaskKind::drop_shadow;
    std::int32_t window_dx = 0;
    std::int32_t window_dy = 0;

    friend bool operator==(const StyleMaskCacheKey&, const StyleMaskCacheKey&) = default;
};

struct StyleMaskCacheKeyHash {
    [[nodiscard]] std::size_t operator()(const StyleMaskCacheKey& key) const noexcept;
};

// Bytes an entry is charged: its pixel buffer plus 4 per element of its
// first two planes; 0 for a null entry.
[[nodiscard]] std::uint64_t style_mask_entry_cost(const render_detail::StyleMaskEntry* entry) noexcept;

// One per render call; every operation may run concurrently from the
// render's strips. `windows` must outlive the provider.
class DocumentStyleMaskProvider final : public render_detail::StyleMaskProvider {
public:
    DocumentStyleMaskProvider(Rect document_bounds, const StrokePatchWindows& windows) noexcept
        : document_bounds(document_bounds), windows(windows) {}
    ~DocumentStyleMaskProvider() override = default;

    // False when "VELMOR_STYLE_MASK_CACHE_OFF" is set; read once per process.
    [[nodiscard]] static bool enabled();

    // False (raising strip_fallback) for a stroked layer or a rectangle
    // reaching outside the document.
    [[nodiscard]] bool full_domain_allowed(const Layer& layer, Rect rect) const override;
    // Waits while another thread computes the same mask; a null answer marks
    // the key as being computed until the matching store.
    [[nodiscard]] std::shared_ptr<const render_detail::StyleMaskEntry> fetch(const Layer& layer,
                                                                            render_detail::StyleMaskKind kind,
                                                                            unsigned effect_index, Rect rect,
                                                                            Rect anchor,
                                                                            std::optional<Rect> window) override;
    void store(const Layer& layer, render_detail::StyleMaskKind kind, unsigned effect_index, Rect rect, Rect anchor,
               std::optional<Rect> window, std::shared_ptr<const render_detail::StyleMaskEntry> entry) override;
    // True (raising strip_fallback) for a stroked group.
    [[nodiscard]] bool group_masks_windowed(const Layer& group) const override;
    [[nodiscard]] std::optional<GroupSilhouetteBase> group_silhouette_base(const Layer& group, Rect rect) override;

    Rect document_bounds;
    const StrokePatchWindows& windows;
    // Raised from any strip when a layer needs masks one strip cannot make;
    // only ever goes from false to true.
    mutable std::atomic<bool> strip_fallback{false};
};

}  // namespace velmor::ui
