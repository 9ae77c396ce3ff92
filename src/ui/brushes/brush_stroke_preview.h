#pragma once

// A sample stroke painted with the real brush engine: the tip, spacing, base
// angle and roundness and every dynamics section, along one sine wave with a
// pressure swell, into an off-screen document of the widget's size. The
// stroke seed is fixed, so equal settings always give the same picture.
// Setters and resizes restart a 30 ms timer and the stroke renders once per
// burst; showing the widget with a render pending renders at once.
// GUI thread only; the substitute tips of the built-in round and square tips
// are immutable and may be read from any thread.

#include <memory>

#include <QImage>
#include <QWidget>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"

class QTimer;

namespace velmor::ui {

class BrushStrokePreview : public QWidget {
public:
    explicit BrushStrokePreview(QWidget* parent = nullptr);
    ~BrushStrokePreview() override;

    void set_tip(std::shared_ptr<const BrushTip> tip);
    // Clamped to 0.01..10.
    void set_spacing(double spacing);
    // Roundness clamped to 1..100 percent.
    void set_dynamics(const BrushDynamics& dynamics, double base_angle_degrees, double base_roundness);
    void schedule_rebuild();
    void rebuild_now();

    [[nodiscard]] const std::shared_ptr<const BrushTip>& tip() const noexcept { return tip_; }
    [[nodiscard]] double spacing() const noexcept { return spacing_; }
    [[nodiscard]] double base_roundness() const noexcept { return base_roundness_; }
    [[nodiscard]] const QImage& picture() const noexcept { return picture_; }
    // The size the tip is painted at for the current widget; 0 without a usable tip.
    [[nodiscard]] int paint_size() const;
    [[nodiscard]] bool rebuild_pending() const;
    // Renders so far; for tests of the debounce.
    [[nodiscard]] int render_count() const noexcept { return render_count_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::shared_ptr<const BrushTip> tip_;
    double spacing_ = 0.25;
    BrushDynamics dynamics_;
    double base_angle_ = 0.0;
    double base_roundness_ = 100.0;
    QImage picture_;
    QTimer* rebuild_timer_;
    int render_count_ = 0;
};

// The shared 64 × 64 substitute of the built-in square (flag set) or round tip.
[[nodiscard]] std::shared_ptr<const BrushTip> procedural_brush_preview_tip(bool square);

}  // namespace velmor::ui
