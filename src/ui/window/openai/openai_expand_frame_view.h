#pragma once

// The Expand tab's preview: a small copy of the visible picture inside a
// frame that stands for the grown canvas, whose edges and corners are
// dragged outward to add pixels on that side. It knows nothing of documents;
// the dialog hands it the picture and margins and hears of every drag.

#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <functional>

namespace velmor::ui {

class OpenAiExpandFrameView : public QWidget {
public:
    explicit OpenAiExpandFrameView(QWidget* parent);

    void set_image(const QImage& picture, QSize canvas_size);
    // Never calls on_margins_changed, so the dialog can echo values back.
    void set_margins(const QMargins& margins);
    [[nodiscard]] double layout_scale() const;
    [[nodiscard]] QRectF frame_rect() const;
    // Bits: left 1, top 2, right 4, bottom 8.
    [[nodiscard]] int edges_at(QPointF position) const;
    void update_cursor(int edges);

    [[nodiscard]] QMargins margins() const { return margins_; }
    [[nodiscard]] QSize canvas_size() const { return canvas_size_; }

    std::function<void(const QMargins&)> on_margins_changed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool has_canvas() const { return canvas_size_.width() > 0 && canvas_size_.height() > 0; }

    QImage picture_;
    QSize canvas_size_{-1, -1};
    QMargins margins_;
    int drag_edges_ = 0;
    QPointF press_position_;
    QMargins press_margins_;
    double press_scale_ = 1.0;
};

}  // namespace velmor::ui
