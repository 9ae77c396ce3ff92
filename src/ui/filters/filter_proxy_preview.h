#pragma once

// Previews of a filter on a reduced copy of the layer, the proxy: the source
// scaled so its longest side fits a limit (640 in the filter dialogs, 180 for
// the gallery's thumbnails, 1280 for the raw dialog), the selection mapped to
// the same scale, and parameters that are pixel sizes scaled by the same
// factor. A small scheduler renders on a tracked background worker, keeps
// only the newest request and delivers results on the GUI thread; a render
// that became stale stops at its next progress report.

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "filters/filter_types.h"
#include "ui/canvas/filter_selection.h"

namespace velmor::ui {

struct FilterPreviewProxy {
    PixelBuffer pixels{0, 0, PixelFormat{ColorMode::rgb, BitDepth::u8, 3}};  // 8-bit; empty: no proxy
    FilterSelection selection;  // in proxy pixels
    bool has_selection = false;  // the source selection was not empty
    double scale = 1.0;  // source to proxy
};

struct FilterProxyRender {
    QImage image;  // RGBA8888, straight alpha; null for an empty proxy
    Rect bounds;  // where the image lies in proxy pixels; may reach past the proxy
    std::vector<Rect> step_bounds;  // recipe renders: the image each step received
    std::shared_ptr<const FilterRenderResult> exact;  // the full result of an exact render
};

// Held by shared pointer; every field but `generation` is touched on the GUI
// thread only.
struct FilterProxyPreviewState {
    struct Work {
        std::uint64_t generation = 0;
        FilterRecipe recipe;
        std::vector<std::uint64_t> step_ids;
        std::uint64_t item_id = 0;
        std::string label;
    };

    bool closed = false;
    bool running = false;
    std::atomic<std::uint64_t> generation{0};
    std::optional<Work> pending;
    std::function<void(Work)> start;
    std::function<void(FilterProxyRender, FilterRecipe, std::vector<std::uint64_t>, std::uint64_t, std::string)>
        on_result;
    std::function<void(QString)> on_error;
};

// Never fails: an empty source or one of fewer than 3 channels gives the empty
// proxy; deeper sources are reduced to 8 bits first.
[[nodiscard]] FilterPreviewProxy make_filter_preview_proxy(const PixelBuffer& source, Rect source_rect,
                                                           const FilterSelection& selection, int limit);
// Bilinear reduction weighted by alpha, so transparent pixels lend no colour;
// the source's own size returns the source itself, sharing its samples.
[[nodiscard]] PixelBuffer make_proxy_pixels(const PixelBuffer& source, int width, int height);
[[nodiscard]] QImage image_from_pixels(const PixelBuffer& pixels);
[[nodiscard]] QImage align_original_to_bounds(const QImage& image, Rect rect);
// Throws std::invalid_argument "Invalid exact visual-filter render result".
[[nodiscard]] FilterProxyRender exact_render_to_proxy(const std::shared_ptr<const FilterRenderResult>& result,
                                                      Rect source_rect, const FilterPreviewProxy& proxy);
// Throw what the registry throws, FilterCancelled included.
[[nodiscard]] FilterProxyRender render_filter_proxy(const FilterPreviewProxy& proxy, const FilterRegistry& registry,
                                                    const FilterInvocation& invocation,
                                                    const FilterProgress* progress);
[[nodiscard]] FilterProxyRender render_filter_proxy(const FilterPreviewProxy& proxy, const FilterRegistry& registry,
                                                    const FilterRecipe& recipe, const FilterProgress* progress);

using ExactFilterRender =
    std::function<std::optional<FilterRenderResult>(const FilterRecipe&, const FilterProgress*)>;

[[nodiscard]] std::function<void(FilterProxyPreviewState::Work)> make_filter_proxy_render_start(
    std::shared_ptr<FilterProxyPreviewState> state, std::shared_ptr<const FilterRegistry> registry,
    FilterPreviewProxy proxy, Rect source_rect, ExactFilterRender exact_render);

// GUI thread; a null state does nothing.
void enqueue_filter_proxy_preview(const std::shared_ptr<FilterProxyPreviewState>& state, FilterRecipe recipe,
                                  std::vector<std::uint64_t> step_ids, std::uint64_t item_id, std::string label);
void cancel_filter_proxy_preview(const std::shared_ptr<FilterProxyPreviewState>& state);
void close_filter_proxy_preview(const std::shared_ptr<FilterProxyPreviewState>& state);

}  // namespace velmor::ui
