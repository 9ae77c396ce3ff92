#pragma once

// The square graph on which one layer-style contour is shown and edited:
// input levels left to right, output levels bottom to top, both 0..255. It
// keeps its contour in the editable form, draws the curve the effects will
// apply (from its lookup table), and tells its owner about every change
// through two plain callbacks. It knows nothing of presets or dialogs.
// GUI thread only.

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

#include "core/color/style_contour.h"

namespace velmor::ui {

// Percent of a level for the dialog's fields: below 0 gives 0, above 255 is 255.
[[nodiscard]] int contour_level_percent(double level);
// The level of a percent clamped to 0..100, halves away from zero (50 % is 128).
[[nodiscard]] int contour_percent_level(int percent);

class ContourGraphWidget : public QWidget {
public:
    explicit ContourGraphWidget(QWidget* parent = nullptr);
    ~ContourGraphWidget() override;

    // After every curve change; may be empty.
    std::function<void()> on_contour_changed;
    // After a selection change and after every curve change; may be empty.
    std::function<void()> on_selection_changed;

    // Takes the editable form; no callback runs.
    void set_contour(const StyleContour& contour);
    [[nodiscard]] const StyleContour& contour() const noexcept { return contour_; }
    [[nodiscard]] int selected_index() const noexcept { return selected_; }
    [[nodiscard]] bool read_only() const noexcept { return read_only_; }
    [[nodiscard]] bool dragging() const noexcept { return drag_index_ >= 0; }
    void set_read_only(bool read_only);
    void set_selected_point(int index);
    void set_selected_levels(int input, int output);
    void set_selected_corner(bool corner);
    [[nodiscard]] bool can_delete_selected_point() const noexcept { return contour_.points.size() >= 3; }
    void delete_selected_point();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QRect frame_rect() const;
    [[nodiscard]] QRect plot_rect() const;
    [[nodiscard]] QPointF position_for_levels(double input, double output) const;
    [[nodiscard]] double input_for_x(double x) const;
    [[nodiscard]] double output_for_y(double y) const;
    // The nearest point within 10 pixels, the lower index on a tie; -1 for none.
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
    void commit(const StyleContour& before, int previous_selected);
    void apply_drag(QPointF position);
    void clamp_selection();
    [[nodiscard]] bool within_grown_frame(QPointF position, int margin) const;

    StyleContour contour_;
    StyleContourLut table_{};
    int selected_ = 0;
    StyleContour drag_start_;
    int drag_index_ = -1;
    // Whether the pointer moved since the press: a plain click never moves
    // the point it selected to the click position.
    bool drag_moved_ = false;
    QPointF press_position_;
    bool read_only_ = false;
};

}  // namespace velmor::ui
