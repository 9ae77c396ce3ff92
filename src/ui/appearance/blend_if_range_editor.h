#pragma once

// The editor of one blend-if range: a ramp from black to the channel's
// colour and four half-triangle handles under it, the two halves of a pair
// drawn as one handle while their values are equal. Drags and keys are
// reported through `on_thresholds_changed`; the handles move only when the
// owner answers with `set_thresholds`. GUI thread only.

#include <QPainterPath>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "core/color/blend_if.h"

namespace velmor {
// 0 gray, 1 red, 2 green, 3 blue.
using BlendIfChannel = std::uint8_t;
}  // namespace velmor

namespace velmor::ui {

class BlendIfRangeEditorWidget : public QWidget {
public:
    enum class Handle : int { none = -1, black_low = 0, black_high = 1, white_low = 2, white_high = 3 };

    explicit BlendIfRangeEditorWidget(QWidget* parent = nullptr);

    // final is false for live values during a drag, true at its end and for keys.
    std::function<void(velmor::BlendIfThresholds, bool final)> on_thresholds_changed;

    void set_thresholds(velmor::BlendIfThresholds thresholds);
    [[nodiscard]] velmor::BlendIfThresholds value() const noexcept { return thresholds_; }
    void set_ramp_channel(velmor::BlendIfChannel channel);
    [[nodiscard]] velmor::BlendIfChannel ramp_channel() const noexcept { return ramp_channel_; }
    void set_accessibility_text(const QString& name, const QString& description);
    void request_thresholds(velmor::BlendIfThresholds thresholds, bool final);

    [[nodiscard]] Handle selected_handle() const noexcept { return selected_handle_; }
    [[nodiscard]] int x_from_value(int value) const;
    [[nodiscard]] QRect ramp_rect() const;
    [[nodiscard]] QPainterPath handle_path(Handle handle) const;
    [[nodiscard]] Handle hit_handle(QPoint point) const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int handle_value(Handle handle) const;
    [[nodiscard]] bool pair_is_joined(Handle handle) const;
    [[nodiscard]] int minimum_for_handle(Handle handle) const;
    [[nodiscard]] int maximum_for_handle(Handle handle) const;
    [[nodiscard]] velmor::BlendIfThresholds thresholds_with_handle_value(Handle handle, int value) const;
    [[nodiscard]] velmor::BlendIfThresholds thresholds_with_joined_pair_value(Handle handle, int value) const;
    [[nodiscard]] velmor::BlendIfThresholds dragged_thresholds(int x) const;
    [[nodiscard]] int dragged_value_from_x(int x) const;
    void select_relative_handle(int delta);
    void update_cursor(QPoint point);

    velmor::BlendIfThresholds thresholds_{};
    velmor::BlendIfThresholds pending_thresholds_{};
    velmor::BlendIfChannel ramp_channel_ = 0;
    Handle selected_handle_ = Handle::black_high;
    Handle dragged_handle_ = Handle::none;
    int drag_start_x_ = 0;
    int drag_start_value_ = 0;
    bool drag_joined_pair_ = false;
    bool drag_reported_ = false;
};

// Raises black_high to black_low, then white_low to black_high, then
// white_high to white_low; black_low never changes.
[[nodiscard]] velmor::BlendIfThresholds normalized_blend_if_thresholds(velmor::BlendIfThresholds thresholds);

}  // namespace velmor::ui
