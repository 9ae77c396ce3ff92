#pragma once

// The exact detail of a filter dialog's preview: at 100 % and above, the
// visible part of the source (plus a quarter on each side) is filtered at
// full resolution on a tracked background worker and laid over the reduced
// proxy as the preview's detail image. At most one render runs and one waits;
// a settings or selection change stops a running render at its next progress
// report, while pans and zooms only queue behind it. The preview widget
// carries "filterDialogDetailRect" (document pixels, a null QRect without a
// detail) and "filterDialogDetailReady" (the detail shown matches the current
// settings). Members run on the GUI thread; workers hold shared copies of the
// source and registry only.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "filters/filter_types.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {

struct FilterDetailRender {
    QImage image;  // RGBA8888 of rect's size; transparent where nothing was rendered
    Rect rect;  // document pixels
    std::shared_ptr<const FilterRenderResult> exact;  // the whole-source render it was cut from, if any
};

// `rect` of an RGBA8888 image cut from pixels whose top left lies at `origin`
// (document pixels); deeper pixels are reduced to 8 bits, gray ones spread to
// red, green and blue.
[[nodiscard]] QImage crop_render_to_image(const PixelBuffer& pixels, Rect origin, Rect rect);

// The exact filtered pixels of the detail rectangle: cut from `cached` when
// given; for a filter with a bounded support only the rectangle grown by
// seven times the support is filtered; otherwise the whole source, returned
// in `exact` for reuse. Throws what the registry throws (FilterCancelled).
[[nodiscard]] FilterDetailRender render_filter_detail(const PixelBuffer& source, Rect source_rect,
                                                      const FilterSelection& selection,
                                                      const FilterRegistry& registry,
                                                      const FilterInvocation& invocation, Rect detail_rect,
                                                      std::shared_ptr<const FilterRenderResult> cached,
                                                      const FilterProgress* progress);

class FilterDialogDetailPreview {
public:
    struct State {
        struct Work {
            std::uint64_t generation = 0;
            FilterInvocation invocation;
            FilterSelection selection;
            Rect rect;
            std::shared_ptr<const FilterRenderResult> cached;
        };

        bool closed = false;
        bool running = false;
        std::atomic<std::uint64_t> generation{0};
        std::optional<Work> pending;
        std::function<void(Work)> start;
        std::function<void(FilterDetailRender, std::uint64_t)> deliver;
    };

    static constexpr int kDelayMs = 30;

    FilterDialogDetailPreview(ZoomableImagePreview& preview, std::shared_ptr<const PixelBuffer> source,
                              Rect source_rect, FilterSelection selection,
                              std::shared_ptr<const FilterRegistry> registry);
    ~FilterDialogDetailPreview();
    FilterDialogDetailPreview(const FilterDialogDetailPreview&) = delete;
    FilterDialogDetailPreview& operator=(const FilterDialogDetailPreview&) = delete;

    void close();
    // `frame`: where the preview's logical image lies, in source-buffer pixels.
    void set_frame(Rect frame);
    void view_changed();
    void set_invocation(FilterInvocation invocation);
    void set_selection(FilterSelection selection);
    void request_now();

    [[nodiscard]] Rect frame() const { return frame_; }
    [[nodiscard]] std::uint64_t generation() const { return generation_; }

private:
    void settings_changed();
    void place_detail();
    void apply(FilterDetailRender render, std::uint64_t generation);
    void clear_detail();
    void restart_timer();

    QPointer<ZoomableImagePreview> preview_;
    std::shared_ptr<const PixelBuffer> source_;
    Rect source_rect_;
    FilterSelection selection_;
    std::shared_ptr<const FilterRegistry> registry_;
    Rect frame_{0, 0, 0, 0};
    std::optional<FilterInvocation> invocation_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<const FilterRenderResult> cached_render_;
    std::uint64_t cached_generation_ = 0;
    QImage detail_image_;
    Rect detail_rect_{0, 0, 0, 0};
    std::uint64_t detail_generation_ = 0;
    QTimer timer_;
    std::shared_ptr<State> state_;
};

}  // namespace velmor::ui
