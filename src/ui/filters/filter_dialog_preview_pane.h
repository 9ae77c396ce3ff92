#pragma once

// The preview pane of the filter settings dialog: the filter on a reduced
// copy of the layer (at most 640 pixels on its longer side) in a zoomable
// preview, re-rendered on a worker 35 ms after the last change, an exact
// detail at 100 % and above when the proxy is smaller than the source, and
// centre, radius and tilt-shift overlays tied to the controls. The preview
// widget carries "filterDialogRenderedFilterId" (empty until the first render
// arrives). GUI thread only; the jobs hold shared copies of what they read.

#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_registry.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_proxy_preview.h"
#include "ui/filters/preview_spatial_overlays.h"

class QDialog;
class QVBoxLayout;

namespace velmor::ui {

class FilterDialogDetailPreview;
class FilterParameterPanel;
class ZoomableImagePreview;

// What the filter dialog previews; owned by the caller for the whole call.
struct FilterDialogPreviewSource {
    const PixelBuffer* pixels = nullptr;  // the unfiltered layer pixels
    Rect area;  // the document rectangle `pixels` covers
    FilterSelection selection;  // when the dialog opened
    const FilterRegistry* registry = nullptr;
    // The very buffer `pixels` points to, or nothing: only then is the exact
    // detail offered.
    std::shared_ptr<const PixelBuffer> shared_pixels;
};

// Proxy pixels to source pixels; unchanged when the sizes agree, sides below 2 become 1.
[[nodiscard]] Rect map_proxy_rect_to_source(Rect rect, int proxy_width, int proxy_height, int source_width,
                                            int source_height);

class FilterDialogPreviewPane {
public:
    static constexpr int kProxySide = 640;
    static constexpr int kRenderDelayMs = 35;

    // The preview and its zoom row go into `column`; `source` must qualify
    // (pixels not empty, a registry).
    FilterDialogPreviewPane(QDialog& dialog, const FilterDialogDescription& description,
                            const FilterDialogPreviewSource& source, bool two_columns, QVBoxLayout& column);
    ~FilterDialogPreviewPane();
    FilterDialogPreviewPane(const FilterDialogPreviewPane&) = delete;
    FilterDialogPreviewPane& operator=(const FilterDialogPreviewPane&) = delete;

    // Once the panel and the canvas throttle exist: jobs, timer and overlay
    // handlers; then the overlays and the first render 35 ms later.
    void start(FilterParameterPanel& panel, std::function<FilterInvocation()> current_invocation,
               std::function<void()> schedule_canvas_preview);
    void request_render();
    void selection_changed(const FilterSelection& selection);
    // Harmless twice.
    void close();

    [[nodiscard]] ZoomableImagePreview* preview() const { return preview_; }
    [[nodiscard]] const FilterPreviewProxy& proxy() const { return proxy_; }
    [[nodiscard]] Rect frame() const { return frame_; }
    [[nodiscard]] FilterDialogDetailPreview* detail() const { return detail_.get(); }

private:
    void install_start();
    void start_render();
    void rendered(const FilterProxyRender& render, const std::string& filter_id);
    void sync_overlays();
    void center_radius_edited(const NormalizedCenterRadiusOverlay& overlay, bool final);
    void tilt_shift_edited(const NormalizedTiltShiftOverlay& overlay, bool final);
    void overlay_edit_done(bool final);
    // Into the panel's first control of that presentation, without its signals.
    void push_control(FilterParameterPresentation presentation, double value);
    void push_center(QPointF center);
    [[nodiscard]] Rect whole_proxy() const;
    [[nodiscard]] Rect to_source(Rect proxy_rect) const;

    QDialog& dialog_;
    const FilterDialogDescription& description_;
    const FilterDialogPreviewSource& source_;
    FilterPreviewProxy proxy_;
    QPointer<ZoomableImagePreview> preview_;
    Rect frame_;
    FilterOverlayGeometry geometry_;
    std::shared_ptr<FilterProxyPreviewState> state_;
    std::shared_ptr<const FilterRegistry> registry_;
    QTimer* timer_ = nullptr;
    std::unique_ptr<FilterDialogDetailPreview> detail_;
    FilterParameterPanel* panel_ = nullptr;
    std::function<FilterInvocation()> current_invocation_;
    std::function<void()> schedule_canvas_preview_;
};

}  // namespace velmor::ui
