#pragma once

// The square plot in which tone curves are edited with the mouse and keys. It
// draws the active channel's histogram, a quarter grid, the diagonal, all four
// curves and the active channel's points, and reports every edit through its
// callbacks; the owner changes the value and pushes it back. GUI thread only.

#include <QPointF>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

#include "core/adjust/adjustment_settings.h"
#include "core/adjust/levels_curves.h"
#include "ui/adjustments/curves_histograms.h"

namespace velmor::ui {

// The composite, red, green and blue lists of `curves`, normalised, over the
// identity value; the black list is always the identity in the result.
[[nodiscard]] CurvesAdjustment normalized_adjustment(const CurvesAdjustment& curves);

class CurvesGraphWidget : public QWidget {
public:
    explicit CurvesGraphWidget(QWidget* parent = nullptr);
    ~CurvesGraphWidget() override;

    [[nodiscard]] QSize sizeHint() const override;

    // Empty callbacks leave the matching events to the base class.
    std::function<void(int index)> on_select_point;
    // Returns the index now selected, negative when nothing was added.
    std::function<int(int input, int output)> on_add_point;
    std::function<void(int index, int input, int output, bool final)> on_change_point;
    std::function<void(int index)> on_delete_point;
    std::function<void(int direction)> on_cycle_point;

    void set_adjustment(const CurvesAdjustment& curves);
    void set_histograms(CurvesHistograms histograms);
    void set_active_channel(CurvesChannel channel);
    void set_selected_point(int index);
    void set_sample_marker(int level, bool visible);

    [[nodiscard]] const CurvesAdjustment& adjustment() const noexcept { return adjustment_; }
    [[nodiscard]] CurvesChannel active_channel() const noexcept { return active_channel_; }
    [[nodiscard]] int selected_point() const noexcept { return selected_point_; }
    [[nodiscard]] bool sample_visible() const noexcept { return sample_visible_; }
    [[nodiscard]] int sample_level() const noexcept { return sample_level_; }

    // The plot square for the current size, edges included.
    [[nodiscard]] QRect plot_rect() const;
    // Widget position of (input, output) levels.
    [[nodiscard]] QPointF point_position(int input, int output) const;
    // The nearest active point within 10 px, the lower index on ties; −1 for none.
    [[nodiscard]] int hit_point(QPointF position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void clamp_selection();
    [[nodiscard]] std::pair<int, int> levels_at(QPointF position) const;

    CurvesAdjustment adjustment_;
    CurvesHistograms histograms_;
    CurvesChannel active_channel_ = CurvesChannel::composite;
    std::array<CurveLut, 4> curve_tables_{};
    int selected_point_ = -1;
    int drag_point_ = -1;
    int sample_level_ = 0;
    bool sample_visible_ = false;
};

}  // namespace velmor::ui
