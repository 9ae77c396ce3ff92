/*
 * Shows a filter on a reduced copy of the layer and keeps that picture, the parameter panel and
 * the draggable overlays in step. A change goes through request_render to a single-shot timer,
 * then start_render queues a job, and its result comes back to rendered, which swaps the image and
 * moves the overlays. Dragging an overlay writes into the panel without its signals and renders on
 * release. start must run before this chain works. frame_ places the picture on show in source
 * pixels, geometry_ in proxy pixels.
 */
#include "ui/filters/filter_dialog_preview_pane.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "ui/filters/filter_detail_preview.h"
#include "ui/filters/filter_parameter_panel.h"
#include "ui/filters/preview_zoom_controls.h"
#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {

namespace {

using Presentation = FilterParameterPresentation;

int round_half_away(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// Scales the edges rather than the size, so touching rectangles still touch after rounding. With a
// proxy 640 wide for a source of 1000, x 10 and width 5 give edges 15.625 and 23.4375, rounded to
// 16 and 23, hence width 7; a neighbour starting at 15 also starts at 23.
Rect map_proxy_rect_to_source(Rect rect, int proxy_width, int proxy_height, int source_width, int source_height) {
    // Besides the equal-size case, this keeps a zero proxy side from becoming a zero divisor
    // below.
    if ((proxy_width == source_width && proxy_height == source_height) || proxy_width <= 0 || proxy_height <= 0) {
        return rect;
    }
    const double sx = static_cast<double>(proxy_width) / source_width;
    const double sy = static_cast<double>(proxy_height) / source_height;
    const int x0 = round_half_away(rect.x / sx);
    const int y0 = round_half_away(rect.y / sy);
    const int x1 = round_half_away((static_cast<double>(rect.x) + rect.width) / sx);
    const int y1 = round_half_away((static_cast<double>(rect.y) + rect.height) / sy);
    Rect mapped{x0, y0, x1 - x0, y1 - y0};
    if (mapped.width < 2) {
        mapped.width = 1;
    }
    if (mapped.height < 2) {
        mapped.height = 1;
    }
    return mapped;
}

FilterDialogPreviewPane::FilterDialogPreviewPane(QDialog& dialog, const FilterDialogDescription& description,
                                                 const FilterDialogPreviewSource& source, bool two_columns,
                                                 QVBoxLayout& column)
    : dialog_(dialog), description_(description), source_(source) {
    proxy_ = make_filter_preview_proxy(*source.pixels, source.area, source.selection, kProxySide);
    preview_ = new ZoomableImagePreview(&dialog);
    preview_->setObjectName(QStringLiteral("filterDialogPreview"));
    preview_->setProperty("filterDialogRenderedFilterId", QString());
    preview_->setMinimumSize(two_columns ? 300 : 380, 220);
    frame_ = to_source(whole_proxy());
    geometry_ = {whole_proxy(), whole_proxy()};
    preview_->set_image(image_from_pixels(proxy_.pixels), QSize(frame_.width, frame_.height));
    const bool same_buffer = source.shared_pixels && source.shared_pixels.get() == source.pixels;
    if (same_buffer && !proxy_.pixels.empty() &&
        (frame_.width != proxy_.pixels.width() || frame_.height != proxy_.pixels.height())) {
        detail_ = std::make_unique<FilterDialogDetailPreview>(*preview_, source.shared_pixels, source.area,
                                                              source.selection,
                                                              std::make_shared<const FilterRegistry>(*source.registry));
        detail_->set_frame(frame_);
        FilterDialogDetailPreview* detail = detail_.get();
        preview_->set_view_changed_callback([detail] { detail->view_changed(); });
    }
    column.addWidget(preview_, 1);
    auto* zoom_row = new QHBoxLayout();
    zoom_row->setSpacing(4);
    zoom_row->addStretch(1);
    const PreviewZoomControls controls = add_preview_zoom_controls(*zoom_row, &dialog, QStringLiteral("filterDialog"));
    zoom_row->addStretch(1);
    column.addLayout(zoom_row);
    connect_preview_zoom_controls(controls, preview_);
}

// timer_ is a child of the dialog and close() uses it through a plain pointer, so the pane must be
// destroyed while the dialog still exists.
FilterDialogPreviewPane::~FilterDialogPreviewPane() {
    close();
    // The detail view goes first: it unhooks itself from the preview.
    detail_.reset();
}

Rect FilterDialogPreviewPane::whole_proxy() const { return {0, 0, proxy_.pixels.width(), proxy_.pixels.height()}; }

Rect FilterDialogPreviewPane::to_source(Rect proxy_rect) const {
    return map_proxy_rect_to_source(proxy_rect, proxy_.pixels.width(), proxy_.pixels.height(),
                                    source_.pixels->width(), source_.pixels->height());
}

// The order matters: install_start needs state_ and registry_, sync_overlays needs panel_, and
// request_render needs the timer and current_invocation_. The callbacks capture this, which is why
// the destructor calls close() before the members go.
void FilterDialogPreviewPane::start(FilterParameterPanel& panel, std::function<FilterInvocation()> current_invocation,
                                    std::function<void()> schedule_canvas_preview) {
    panel_ = &panel;
    current_invocation_ = std::move(current_invocation);
    schedule_canvas_preview_ = std::move(schedule_canvas_preview);
    registry_ = std::make_shared<const FilterRegistry>(*source_.registry);
    state_ = std::make_shared<FilterProxyPreviewState>();
    state_->on_result = [this](FilterProxyRender render, FilterRecipe, std::vector<std::uint64_t>, std::uint64_t,
                               std::string filter_id) { rendered(render, filter_id); };
    // A failed render keeps the last image.
    state_->on_error = [](QString) {};
    install_start();
    timer_ = new QTimer(&dialog_);
    timer_->setSingleShot(true);
    timer_->setInterval(kRenderDelayMs);
    QObject::connect(timer_, &QTimer::timeout, &dialog_, [this] { start_render(); });
    preview_->set_center_radius_changed_callback(
        [this](const NormalizedCenterRadiusOverlay& overlay, bool final) { center_radius_edited(overlay, final); });
    preview_->set_tilt_shift_changed_callback(
        [this](const NormalizedTiltShiftOverlay& overlay, bool final) { tilt_shift_edited(overlay, final); });
    sync_overlays();
    request_render();
}

// The start function is made from the proxy_ of this moment, so it has to be made again whenever
// proxy_ is replaced. Once the state is closed, nothing is installed.
void FilterDialogPreviewPane::install_start() {
    if (!state_ || state_->closed) {
        return;
    }
    state_->start = make_filter_proxy_render_start(
        state_, registry_, proxy_, Rect{source_.area.x, source_.area.y, source_.pixels->width(), source_.pixels->height()},
        ExactFilterRender{});
}

// Starting a running timer restarts it, so a burst of changes ends in one render after the last of
// them: calls at 0, 20 and 40 ms render at about 75 ms. The detail view gets the new invocation at
// once, without that delay.
void FilterDialogPreviewPane::request_render() {
    cancel_filter_proxy_preview(state_);
    if (timer_ != nullptr) {
        timer_->start();
    }
    if (detail_ && current_invocation_) {
        detail_->set_invocation(current_invocation_());
    }
}

// Wraps the invocation as it is now, not as it was at the request, in a recipe with one entry at
// full opacity and normal blending.
void FilterDialogPreviewPane::start_render() {
    if (!current_invocation_) {
        return;
    }
    FilterRecipe recipe;
    FilterRecipeEntry entry;
    entry.invocation = current_invocation_();
    entry.enabled = true;
    entry.opacity = 1.0;
    entry.blend_mode = BlendMode::normal;
    recipe.entries.push_back(std::move(entry));
    enqueue_filter_proxy_preview(state_, std::move(recipe), {0}, 0, description_.filter_id.toStdString());
}

void FilterDialogPreviewPane::rendered(const FilterProxyRender& render, const std::string& filter_id) {
    if (!preview_) {
        return;
    }
    const Rect mapped = to_source(render.bounds);
    // The offset is relative to the frame on show, so frame_ may be updated only afterwards. If
    // the old frame starts at x 0 and the new one at -20, the offset is -20.
    preview_->replace_image(render.image, QSize(mapped.width, mapped.height),
                            QPointF(mapped.x - frame_.x, mapped.y - frame_.y));
    frame_ = mapped;
    if (detail_) {
        detail_->set_frame(frame_);
    }
    preview_->setProperty("filterDialogRenderedFilterId", QString::fromStdString(filter_id));
    // The parameters refer to the unfiltered proxy; the image shows the render's bounds.
    geometry_ = {render.step_bounds.empty() ? whole_proxy() : render.step_bounds.front(), render.bounds};
    sync_overlays();
}

// Reads the values back from the panel, so the overlays show what the controls hold. Does nothing
// before start or once the preview widget is gone.
void FilterDialogPreviewPane::sync_overlays() {
    if (!preview_ || panel_ == nullptr) {
        return;
    }
    FilterParameterPanel* panel = panel_;
    const FilterOverlayState state = overlay_state_for(
        description_,
        [panel](const FilterControlDescription& control) { return panel->control_numeric_value(control); }, geometry_);
    preview_->set_center_radius_overlay(state.center_radius);
    preview_->set_tilt_shift_overlay(state.tilt_shift);
}

// A filter without a control of that presentation is skipped.
void FilterDialogPreviewPane::push_control(FilterParameterPresentation presentation, double value) {
    if (const FilterControlDescription* control = panel_->control_for(presentation)) {
        panel_->sync_control(*control, value);
    }
}

// The overlay gives the centre relative to the picture on show, while the controls count in
// percent of the source rectangle, so both rectangles are needed; they differ when the render's
// bounds do.
void FilterDialogPreviewPane::push_center(QPointF center) {
    const Rect& s = geometry_.source;
    const Rect& p = geometry_.preview;
    push_control(Presentation::CenterX, overlay_source_percent(center.x(), s.x, s.width, p.x, p.width));
    push_control(Presentation::CenterY, overlay_source_percent(center.y(), s.y, s.height, p.y, p.height));
}

void FilterDialogPreviewPane::center_radius_edited(const NormalizedCenterRadiusOverlay& overlay, bool final) {
    push_center(overlay.center);
    if (overlay.radius) {
        push_control(Presentation::Radius, overlay_width_percent_from_normalized(*overlay.radius, geometry_));
    }
    overlay_edit_done(final);
}

void FilterDialogPreviewPane::tilt_shift_edited(const NormalizedTiltShiftOverlay& overlay, bool final) {
    push_center(overlay.center);
    push_control(Presentation::Angle, overlay.angle_degrees);
    push_control(Presentation::FocusHalfWidth,
                 overlay_width_percent_from_normalized(overlay.focus_half_width, geometry_));
    push_control(Presentation::TransitionWidth,
                 overlay_width_percent_from_normalized(overlay.transition_width, geometry_));
    overlay_edit_done(final);
}

// Redrawing from the panel makes the overlay settle on the clamped and stepped values the controls
// accepted. During the drag any pending render is stopped and cancelled; the release starts the
// timer for one render. The canvas preview is scheduled in both cases, because the panel's own
// change callback does not run for these edits.
void FilterDialogPreviewPane::overlay_edit_done(bool final) {
    sync_overlays();
    if (final) {
        if (timer_ != nullptr) {
            timer_->start();
        }
    } else {
        if (timer_ != nullptr) {
            timer_->stop();
        }
        cancel_filter_proxy_preview(state_);
    }
    if (schedule_canvas_preview_) {
        schedule_canvas_preview_();
    }
}

// The proxy is replaced first, as install_start builds from it. The old image, frame_ and
// geometry_ stay until the new render arrives.
void FilterDialogPreviewPane::selection_changed(const FilterSelection& selection) {
    proxy_ = make_filter_preview_proxy(*source_.pixels, source_.area, selection, kProxySide);
    if (detail_) {
        detail_->set_selection(selection);
    }
    cancel_filter_proxy_preview(state_);
    install_start();
    request_render();
}

// The timer stops first, so that it queues no further job.
void FilterDialogPreviewPane::close() {
    if (timer_ != nullptr) {
        timer_->stop();
    }
    close_filter_proxy_preview(state_);
    if (detail_) {
        detail_->close();
    }
}

}  // namespace velmor::ui
