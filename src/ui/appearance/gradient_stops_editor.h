#pragma once

// The strip in which the stops of a gradient are edited with the mouse: the
// bar, colour stop handles below it and, with the opacity track on, opacity
// stop handles above it and midpoint diamonds on it. It shows a copy of the
// stops and never changes that copy itself: every gesture goes to the owner
// through a callback, and the owner pushes the new stops back through the
// setters. GUI thread only.

#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/color/gradient.h"

namespace velmor::ui {

class GradientStopsEditorWidget : public QWidget {
    Q_OBJECT

public:
    enum class Track : int { color = 0, opacity = 1 };

    explicit GradientStopsEditorWidget(QWidget* parent = nullptr);

    std::function<void(int row)> on_current_row_changed;
    std::function<void(int row)> on_stop_activated;
    std::function<void(int row, int percent)> on_stop_moved;
    std::function<void(int row, int percent)> on_color_midpoint_moved;
    std::function<void(int row, QColor color)> on_stop_color_picked;
    std::function<int(velmor::GradientStop stop)> on_stop_added;
    std::function<void(int row)> on_stop_removed;
    std::function<void(int row)> on_current_opacity_row_changed;
    std::function<void(int row, int percent)> on_opacity_stop_moved;
    std::function<void(int row, int percent)> on_opacity_midpoint_moved;
    std::function<int(velmor::GradientAlphaStop stop)> on_opacity_stop_added;
    std::function<void(int row)> on_opacity_stop_removed;

    void set_opacity_track_enabled(bool on);
    void set_stops(const std::vector<velmor::GradientStop>& stops);
    void set_color_midpoints(const std::vector<float>& midpoints);
    void set_current_row(int row);
    void set_opacity_stops(const std::vector<velmor::GradientAlphaStop>& stops);
    void set_current_opacity_row(int row);

    [[nodiscard]] bool opacity_track_enabled() const noexcept { return opacity_track_enabled_; }
    [[nodiscard]] const std::vector<velmor::GradientStop>& stops() const noexcept { return stops_; }
    [[nodiscard]] const std::vector<float>& color_midpoints() const noexcept { return color_midpoints_; }
    [[nodiscard]] const std::vector<velmor::GradientAlphaStop>& opacity_stops() const noexcept {
        return opacity_stops_;
    }
    [[nodiscard]] int current_row() const noexcept { return current_row_; }
    [[nodiscard]] int current_opacity_row() const noexcept { return current_opacity_row_; }

    // Geometry and conversions, public so that owners and tests can aim.
    [[nodiscard]] QRect bar_rect() const;
    [[nodiscard]] QRect handle_area_rect() const;
    [[nodiscard]] QRect opacity_handle_area_rect() const;
    [[nodiscard]] int x_from_position(double location) const;
    [[nodiscard]] double position_from_x(int x) const;
    [[nodiscard]] QPainterPath handle_path(int row) const;
    [[nodiscard]] QPainterPath opacity_handle_path(int row) const;
    [[nodiscard]] QPainterPath color_midpoint_path(int row) const;
    [[nodiscard]] QPainterPath opacity_midpoint_path(int row) const;
    [[nodiscard]] int hit_stop(QPoint point) const;
    [[nodiscard]] int hit_opacity_stop(QPoint point) const;
    [[nodiscard]] int hit_color_midpoint(QPoint point) const;
    [[nodiscard]] int hit_opacity_midpoint(QPoint point) const;
    // Packed 8-bit RGB (red | green << 8 | blue << 16) of the colour stops alone.
    [[nodiscard]] std::uint32_t style_color_at(double location) const;
    [[nodiscard]] double opacity_at(double location) const;
    // The number of samples the bar is painted from.
    [[nodiscard]] int bar_sample_count() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] velmor::LayerStyleGradient color_gradient(bool with_opacity) const;
    [[nodiscard]] int previous_row(Track track, int row) const;
    [[nodiscard]] double track_location(Track track, int row) const;
    [[nodiscard]] QPainterPath midpoint_path(Track track, int row) const;
    void update_cursor(QPoint point);
    void refresh();

    bool opacity_track_enabled_ = false;
    std::vector<velmor::GradientStop> stops_;
    std::vector<float> color_midpoints_;
    std::vector<velmor::GradientAlphaStop> opacity_stops_;
    int current_row_ = -1;
    int current_opacity_row_ = -1;
    Track drag_track_ = Track::color;
    int drag_row_ = -1;
    bool dragging_midpoint_ = false;
    QPoint press_point_;
    bool drag_moved_ = false;
    bool reclicked_current_ = false;
    bool in_delete_zone_ = false;
};

// Rows of the list in stable location order (equal locations keep row order).
[[nodiscard]] std::vector<int> sorted_stop_rows(const std::vector<velmor::GradientStop>& stops);
[[nodiscard]] std::vector<int> sorted_stop_rows(const std::vector<velmor::GradientAlphaStop>& stops);

}  // namespace velmor::ui
