#pragma once

// What the canvas context menu's brush rows show: the brush footprint with
// its diameter (capped at 52 pixels for display) beside a short stroke that
// demonstrates the smoothing, and the 16-pixel glyph painted beside each row.
// The preview renders lazily from its paint event, only when its state, the
// device pixel ratio or the stroke tile's size changed, and caches the tip's
// mip chain until the tip object changes. GUI thread only.

#include <memory>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include "core/edit/brush_tip.h"

namespace velmor::ui {

struct BrushContextPreviewState {
    int diameter = 25;    // pixels, at least 1
    int softness = 0;     // percent 0..100
    int roundness = 100;  // percent 1..100
    double angle = 0.0;   // degrees
    bool shape_applies = true;
    bool square = false;                  // the procedural square instead of the round
    std::shared_ptr<const BrushTip> tip;  // none: procedural
    QColor color = QColor(0, 0, 0);
    bool smoothing_shown = false;
    int smoothing = 0;  // percent 0..100

    // Tips compare by identity.
    friend bool operator==(const BrushContextPreviewState&, const BrushContextPreviewState&) = default;
};

class BrushContextPreview : public QWidget {
public:
    explicit BrushContextPreview(QWidget* parent = nullptr);
    ~BrushContextPreview() override;

    void set_state(const BrushContextPreviewState& state);
    [[nodiscard]] const BrushContextPreviewState& state() const noexcept { return state_; }
    // Marks the pictures stale and renders them at once.
    void render_now(double device_pixel_ratio);
    [[nodiscard]] QRect footprint_tile() const;
    [[nodiscard]] QRect stroke_tile() const;
    [[nodiscard]] double displayed_diameter() const;
    [[nodiscard]] QSizeF footprint_extent() const;
    // The footprint at a display diameter in device pixels; null when the tip scales to nothing.
    [[nodiscard]] QImage render_tip(double diameter) const;
    void ensure_rendered(double device_pixel_ratio);

    [[nodiscard]] const QImage& footprint_picture() const noexcept { return footprint_; }
    [[nodiscard]] const QImage& stroke_picture() const noexcept { return stroke_; }
    [[nodiscard]] const QList<QPointF>& raw_points() const noexcept { return raw_points_; }
    [[nodiscard]] const QList<QPointF>& smoothed_points() const noexcept { return smoothed_points_; }
    // The demonstration tip's diameter and the distance between its stamps.
    [[nodiscard]] double stroke_diameter() const;
    [[nodiscard]] double stamp_step() const;
    [[nodiscard]] QString diameter_label() const;
    [[nodiscard]] int render_count() const noexcept { return render_count_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrushContextPreviewState state_;
    bool dirty_ = true;
    QImage footprint_;
    QImage stroke_;
    QList<QPointF> raw_points_;
    QList<QPointF> smoothed_points_;
    double rendered_ratio_ = 0.0;
    QSize rendered_tile_;
    std::shared_ptr<const BrushTipMipChain> chain_;
    std::shared_ptr<const BrushTip> chain_tip_;
    int render_count_ = 0;
};

enum class BrushSettingGlyphKind { Size = 0, Softness = 1, Roundness = 2, Angle = 3, Smoothing = 4 };

// The 16 × 16 icon of one brush row, drawn from the row's value.
class BrushSettingGlyph : public QWidget {
public:
    BrushSettingGlyph(BrushSettingGlyphKind kind, int value, QWidget* parent = nullptr);

    // Repaints only when the value changes.
    void set_value(int value);
    [[nodiscard]] int value() const noexcept { return value_; }
    [[nodiscard]] BrushSettingGlyphKind kind() const noexcept { return kind_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrushSettingGlyphKind kind_;
    int value_;
};

}  // namespace velmor::ui
