#pragma once

// The image preview pane of the dialogs: shows one image fitted or at a zoom
// from 1 % to 1600 %, pans and zooms with mouse, wheel and keys, keeps a
// smoothly scaled copy for reduced views made on a background worker, and can
// lay an exact detail image over part of the picture. State is published as
// dynamic properties ("previewZoomPercent", "previewFitMode",
// "previewPanOffset", "previewScaleReady", "previewScrubbyZoom") and through
// two callbacks and the view_changed() hook. GUI thread only; the scaling job
// touches nothing but its own shared copy of the image.
//
// Two spatial overlays show a filter's geometry on the picture: a centre with
// an optional radius, and a tilt-shift band. The widget only reports what a
// drag of their handles asks for; the owner sets the overlay again, so what
// is drawn never moves by itself. Their state is published as the
// "filterSpatial*", "filterCenter*", "filterRadius*" and "filterTiltShift*"
// properties.

#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velmor::ui {

// Normalized to the displayed image: (0, 0) its top left, (1, 1) its bottom
// right; a radius of 1 reaches half the smaller side.
struct NormalizedCenterRadiusOverlay {
    QPointF center{0.5, 0.5};
    std::optional<double> radius;

    // Centres fuzzily, radii exactly.
    [[nodiscard]] bool operator==(const NormalizedCenterRadiusOverlay& other) const;
};

// The axis runs through `center` at `angle_degrees` counter-clockwise (y up);
// the widths are fractions of the displayed image's smaller side.
struct NormalizedTiltShiftOverlay {
    QPointF center{0.5, 0.5};
    double angle_degrees = 0.0;
    double focus_half_width = 0.1;
    double transition_width = 0.2;

    [[nodiscard]] bool operator==(const NormalizedTiltShiftOverlay& other) const;
};

// Limited to their ranges; a non-finite angle becomes 0, others wrap into -180..180.
[[nodiscard]] NormalizedCenterRadiusOverlay normalized_overlay(NormalizedCenterRadiusOverlay value);
[[nodiscard]] NormalizedTiltShiftOverlay normalized_overlay(NormalizedTiltShiftOverlay value);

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

    enum class OverlayHandle { None, Center, Radius, TiltCenter, TiltAngle, TiltFocus, TiltTransition };
    using CenterRadiusChanged = std::function<void(const NormalizedCenterRadiusOverlay&, bool final)>;
    using TiltShiftChanged = std::function<void(const NormalizedTiltShiftOverlay&, bool final)>;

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

    // The overlays: none hides one. Setting the value shown changes nothing.
    void set_center_radius_overlay(std::optional<NormalizedCenterRadiusOverlay> overlay);
    [[nodiscard]] const std::optional<NormalizedCenterRadiusOverlay>& center_radius_overlay() const {
        return center_radius_overlay_;
    }
    void set_center_radius_changed_callback(CenterRadiusChanged callback);
    void set_tilt_shift_overlay(std::optional<NormalizedTiltShiftOverlay> overlay);
    [[nodiscard]] const std::optional<NormalizedTiltShiftOverlay>& tilt_shift_overlay() const {
        return tilt_shift_overlay_;
    }
    void set_tilt_shift_changed_callback(TiltShiftChanged callback);
    // The handle under a widget point; centre-radius handles first, tilt-shift
    // handles only while no centre-radius overlay is shown.
    [[nodiscard]] OverlayHandle overlay_handle_at(QPointF position) const;
    void request_center_radius_overlay(const NormalizedCenterRadiusOverlay& value, bool final);
    void request_tilt_shift_overlay(const NormalizedTiltShiftOverlay& value, bool final);
    [[nodiscard]] static QString overlay_handle_name(OverlayHandle handle);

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
    void publish_overlay_state();

private:
    [[nodiscard]] QPointF overlay_center_point() const;
    [[nodiscard]] double overlay_radius_pixels() const;
    [[nodiscard]] QPointF overlay_radius_handle_point() const;
    [[nodiscard]] QPointF tilt_center_point() const;
    [[nodiscard]] QPointF tilt_angle_handle_point() const;
    [[nodiscard]] QPointF tilt_focus_handle_point(double side) const;
    [[nodiscard]] QPointF tilt_transition_handle_point(double side) const;
    [[nodiscard]] OverlayHandle tilt_overlay_handle_at(QPointF position) const;
    [[nodiscard]] NormalizedCenterRadiusOverlay requested_overlay_at(QPointF position) const;
    [[nodiscard]] NormalizedTiltShiftOverlay requested_tilt_overlay_at(QPointF position) const;
    void draw_center_radius_overlay(QPainter& painter) const;
    void draw_tilt_shift_overlay(QPainter& painter) const;
    void begin_overlay_drag(OverlayHandle handle);
    void move_overlay_drag(QPointF position);
    void end_overlay_drag(QPointF position);
    void cancel_overlay_drag();
    [[nodiscard]] static bool is_center_radius_handle(OverlayHandle handle);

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
    std::optional<NormalizedCenterRadiusOverlay> center_radius_overlay_;
    NormalizedCenterRadiusOverlay requested_center_radius_;
    CenterRadiusChanged center_radius_changed_callback_;
    std::optional<NormalizedCenterRadiusOverlay> center_radius_drag_start_;
    std::optional<NormalizedTiltShiftOverlay> tilt_shift_overlay_;
    NormalizedTiltShiftOverlay requested_tilt_shift_;
    TiltShiftChanged tilt_shift_changed_callback_;
    std::optional<NormalizedTiltShiftOverlay> tilt_shift_drag_start_;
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
