#pragma once

// The histogram of a raw preview, through which the user drags the shadows,
// exposure or highlights setting: pointing shows the region a drag would
// change, a drag reports its horizontal distance as a fraction of the plot.
// GUI thread only.

#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/raw/raw_tone.h"

namespace velmor::ui {

class RawHistogramWidget : public QWidget {
public:
    using HoverCallback = std::function<void(RawHistogramRegion)>;
    // Move and Finish carry the region of the press, whatever lies under the
    // pointer; the delta is not clamped.
    using DragCallback = std::function<void(RawHistogramRegion, double delta, RawHistogramDragPhase)>;

    explicit RawHistogramWidget(QWidget* parent = nullptr);
    ~RawHistogramWidget() override;

    void set_histogram(std::optional<RawPreviewHistogram> histogram);
    void set_hover_callback(HoverCallback callback);
    void set_drag_callback(DragCallback callback);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    [[nodiscard]] QRect plot_rect() const;
    [[nodiscard]] RawHistogramRegion region_at(QPointF position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void set_hovered(RawHistogramRegion region);
    void finish_drag(double delta, QPointF position);
    void publish_state();
    [[nodiscard]] double drag_delta(double x) const;

    std::optional<RawPreviewHistogram> histogram_;
    std::optional<RawPreviewHistogram> display_bins_;
    RawHistogramRegion hovered_ = RawHistogramRegion::None;
    RawHistogramRegion dragged_ = RawHistogramRegion::None;
    double drag_start_x_ = 0.0;
    double last_delta_ = 0.0;
    HoverCallback hover_callback_;
    DragCallback drag_callback_;
};

}  // namespace velmor::ui
