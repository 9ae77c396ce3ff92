#pragma once

// The image preview pane of the dialogs: shows one image fitted or at a zoom
// from 1 % to 1600 %, pans and zooms with mouse, wheel and keys, keeps a
// smoothly scaled copy for reduced views made on a background worker, and can
// lay an exact detail image over part of the picture. State is published as
// dynamic properties ("previewZoomPercent", "previewFitMode",
// "previewPanOffset", "previewScaleReady", "previewScrubbyZoom") and through
// two callbacks and the view_changed() hook. GUI thread only; the scaling job
// touches nothing but its own shared copy of the image.

#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velmor::ui {

class ZoomableImagePreview : public QWidget {
public:
    struct ViewState {
        bool fit_mode = true;
        double zoom = 1.0;  // the manual zoom, not the effective one
        QPointF pan_offset;
    };

    // Display-cache bookkeeping shared with the scaling worker; read and
    // written on the GUI thread only.
    struct ScaleState {
        struct Job {
            QImage source;
            QSize target_size;
            std::uint64_t generation = 0;
        };
        std::optional<Job> pending;
        bool running = false;
        std::int64_t source_key = 0;
        QSize requested_size{-1, -1};
        std::uint64_t generation = 0;
    };

    // Handles of the spatial overlays; no overlay is shown yet, so none is
    // ever under the pointer.
    enum class OverlayHandle { None };

    explicit ZoomableImagePreview(QWidget* parent = nullptr);
    ~ZoomableImagePreview() override;

    void set_image(const QImage& image, QSize logical_size = QSize());
    void set_logical_size(QSize size);
    // A new rendering of the same view: the logical point `origin` of the old
    // view stays where it is, at unchanged zoom.
    void replace_image(const QImage& image, QSize logical_size, QPointF origin);
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] QSize logical_size() const { return logical_size_; }
    void set_detail_image(const QImage& image, const QRectF& rect);
    [[nodiscard]] const QImage& detail_image() const { return detail_image_; }
    [[nodiscard]] QRectF detail_rect() const { return detail_rect_; }

    [[nodiscard]] double zoom() const;
    [[nodiscard]] double fit_zoom() const;
    [[nodiscard]] double minimum_zoom() const;
    [[nodiscard]] bool fit_mode() const { return fit_mode_; }
    [[nodiscard]] QRectF displayed_rect() const;
    [[nodiscard]] QRectF visible_logical_rect() const;
    void zoom_to_fit();
    void zoom_to(double zoom, std::optional<QPointF> anchor = std::nullopt);
    void zoom_step(int direction, std::optional<QPointF> anchor = std::nullopt);
    void pan_by(QPointF delta);
    void set_view_bounds(const QRectF& bounds, double margin);
    [[nodiscard]] ViewState view_state() const;
    void set_view_state(const ViewState& state);
    void set_pan_buttons(Qt::MouseButtons buttons) { pan_buttons_ = buttons; }
    [[nodiscard]] bool panning() const { return panning_; }
    void set_scrubby_zoom(bool on);
    [[nodiscard]] bool scrubby_zoom() const { return scrubby_zoom_; }
    void set_zoom_changed_callback(std::function<void()> callback);
    void set_view_changed_callback(std::function<void()> callback);
    void publish_state();

    // The ladder of zoom steps, from 1/16 to 16.
    [[nodiscard]] static double next_zoom_step(double zoom, int direction, double minimum);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    virtual void paint_backdrop(QPainter& painter);
    virtual void paint_content(QPainter& painter, const QRectF& target);
    [[nodiscard]] virtual QCursor interaction_cursor(bool panning) const;
    virtual void view_changed() {}

    void clamp_pan();
    void refresh_interaction_tooltip();
    void update_interaction_cursor(QPointF position);
    void request_display_cache();
    void start_display_cache();
    void publish_overlay_state() {}
    [[nodiscard]] OverlayHandle overlay_handle_at(QPointF /*position*/) const { return OverlayHandle::None; }

private:
    void paint_checkerboard(QPainter& painter, const QRectF& area) const;
    void install_display_cache(const ScaleState::Job& job, QImage scaled);

    std::shared_ptr<ScaleState> scale_state_;
    QImage display_cache_;
    QSize logical_size_{-1, -1};
    QSize cache_size_{-1, -1};
    std::int64_t cache_source_key_ = 0;
    QImage image_;
    QImage detail_image_;
    QRectF detail_rect_;
    std::function<void()> view_changed_callback_;
    QRectF view_bounds_;
    double view_margin_ = 0.0;
    Qt::MouseButtons pan_buttons_ = Qt::LeftButton | Qt::MiddleButton;
    QPointF pan_offset_;
    QPointF pan_press_position_;
    QPointF pan_press_offset_;
    std::function<void()> zoom_changed_callback_;
    double manual_zoom_ = 1.0;
    bool fit_mode_ = true;
    bool panning_ = false;
    Qt::MouseButton pan_button_ = Qt::NoButton;
    bool scrubby_zoom_ = false;
    bool space_held_ = false;
    bool scrubbing_ = false;
    bool scrub_moved_ = false;
    QPointF scrub_anchor_;
    QPointF scrub_press_position_;
    QPointF scrub_last_position_;
    OverlayHandle drag_handle_ = OverlayHandle::None;
    bool drag_moved_ = false;
};

}  // namespace velmor::ui
