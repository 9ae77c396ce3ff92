#pragma once

// The see-through widget laid over the canvas while text that is rotated,
// scaled, set in an area or on a path, or seen through a turned view is
// edited. The inline editor keeps the text, the cursor and the keyboard;
// the overlay draws the selection, caret, box, handles and path controls
// where the text really stands and takes the mouse for them.
//
// Spaces: editor pixels = text-local units × zoom; the overlay's transform
// maps text-local units to the document; canvas pixels are the canvas
// widget's; overlay pixels are canvas pixels minus pos(). GUI thread only.

#include <QElapsedTimer>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "ui/text/text_line_geometry.h"
#include "ui/text/text_path_line_plan.h"

class QMouseEvent;
class QPainter;
class QTextEdit;

namespace velmor::ui {

class CanvasWidget;

class TransformedTextEditOverlay : public QWidget {
public:
    enum ResizeHandle : int { None = 0, TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right };
    enum class PathHandle : int { None = 0, Start, End, Middle };

    struct ResizeDragState {
        ResizeHandle handle = None;
        QTransform start_transform;
        QPointF press_point;  // editor pixels
        QSize start_size;     // document units
        std::optional<VectorPath> start_area;
    };
    struct PathDragState {
        PathHandle handle = PathHandle::None;
        VectorPath path;
        TextPathRange range;
        double grab_distance = 0.0;
    };
    struct PathSessionGeometry {
        TextPathLinePlan plan;
        TextLineGeometry geometry;
    };
    struct ResizeResult {
        QTransform transform;
        QSize size;
    };

    static constexpr std::array<ResizeHandle, 4> kCornerHandles{TopLeft, TopRight, BottomLeft, BottomRight};
    static constexpr std::array<ResizeHandle, 4> kSideHandles{Top, Bottom, Left, Right};

    // A child of the canvas named "transformedTextEditOverlay", its caret
    // clock and blink timer running, tracking no editor.
    explicit TransformedTextEditOverlay(CanvasWidget& canvas);
    ~TransformedTextEditOverlay() override;

    // Tracks the editor with the text-local to document map; drops a pending
    // resize preview and re-places the overlay. Drags and selection stay.
    void configure(QTextEdit* editor, const QTransform& transform, std::function<void(QTextEdit*)> callback);
    [[nodiscard]] QTextEdit* tracked_editor() const { return editor_.data(); }
    [[nodiscard]] const QTransform& current_transform() const;
    [[nodiscard]] bool selecting() const { return selecting_; }
    [[nodiscard]] bool drag_active() const { return selecting_ || resize_drag_.has_value() || path_drag_.has_value(); }

    // ---- Mapping and framing.
    [[nodiscard]] double zoom() const;
    [[nodiscard]] QPointF map_editor_point_to_canvas(QPointF point) const;
    [[nodiscard]] QPolygonF map_editor_rect_to_canvas(const QRectF& rect) const;
    [[nodiscard]] QRect canvas_bounds_for_editor_rect(const QRectF& rect) const;
    [[nodiscard]] QPolygonF map_editor_rect_to_overlay(const QRectF& rect) const;
    [[nodiscard]] std::optional<QPointF> map_canvas_point_to_editor(QPointF point, const QTransform& transform) const;
    [[nodiscard]] std::optional<QPointF> map_overlay_point_to_editor(QPointF point) const;
    [[nodiscard]] QRect editor_local_rect() const;
    [[nodiscard]] QRectF computed_editor_visual_rect() const;
    [[nodiscard]] double path_text_reach() const;
    [[nodiscard]] std::optional<TextPathFrame> shown_path() const;
    [[nodiscard]] std::optional<PathSessionGeometry> session_path_geometry() const;
    // Re-places the widget, its input region and the published handle points.
    void sync_geometry();

    // ---- Hit testing.
    [[nodiscard]] QPointF editor_point_for_handle(ResizeHandle handle) const;
    [[nodiscard]] bool resize_handle_shown(ResizeHandle handle) const;
    [[nodiscard]] bool point_near_box(QPointF point, double margin) const;
    [[nodiscard]] QPolygonF edge_band_polygon(ResizeHandle side) const;
    [[nodiscard]] ResizeHandle resize_handle_at(QPointF point) const;
    [[nodiscard]] bool has_resize_handle_at_canvas_point(QPointF canvas_point) const;
    [[nodiscard]] std::optional<double> rotate_corner_direction_at(QPointF point) const;
    [[nodiscard]] QPointF path_handle_center(PathHandle handle) const;
    [[nodiscard]] PathHandle path_handle_at(QPointF point) const;
    [[nodiscard]] bool overlay_point_near_path(QPointF point) const;
    [[nodiscard]] std::optional<int> cursor_position_for_overlay_point(QPointF point) const;
    void update_hover_cursor(QPointF point, Qt::KeyboardModifiers modifiers);

    // ---- Mouse input forwarded from the canvas, in canvas pixels.
    bool handle_canvas_mouse_event(QMouseEvent* event, QPointF canvas_point);
    [[nodiscard]] std::optional<int> drag_cursor_position_for_canvas_point(QPointF canvas_point) const;
    [[nodiscard]] std::optional<ResizeResult> resize_geometry_for_event(const QMouseEvent& event) const;
    [[nodiscard]] std::optional<TextPathFrame> path_frame_for_drag(QPointF point) const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRectF visual_rect() const;
    [[nodiscard]] QPointF handle_overlay_point(ResizeHandle handle) const;
    void schedule_resize_callback();
    void paint_text_box_controls(QPainter& painter) const;

    CanvasWidget* canvas_ = nullptr;
    QPointer<QTextEdit> editor_;
    QTransform transform_;
    std::function<void(QTextEdit*)> resize_callback_;
    bool selecting_ = false;
    bool resize_callback_pending_ = false;
    std::optional<QTransform> preview_transform_;
    std::optional<QSizeF> pending_box_size_;
    // Held for the length of one hit-test or hover call.
    mutable std::optional<QRectF> cached_visual_rect_;
    std::optional<ResizeDragState> resize_drag_;
    std::optional<PathDragState> path_drag_;
    std::optional<TextPathFrame> path_override_;
    int selection_anchor_ = 0;
    QElapsedTimer caret_clock_;
    QTimer caret_timer_;
};

// The canvas's direct child named "transformedTextEditOverlay", or null.
[[nodiscard]] TransformedTextEditOverlay* transformed_text_edit_overlay_for_canvas(QWidget* canvas);
// The editor's text flows in an area or along a path.
[[nodiscard]] bool text_editor_has_contour(const QObject& editor);

// ---- Triple click: a double-click arms it, every press disarms it.
void arm_text_editor_triple_click(QObject& editor, QPointF global_point);
// True when armed, within the double-click interval and within the
// start-drag distance in x and in y; clears the arming either way.
[[nodiscard]] bool text_editor_press_completes_triple_click(QObject& editor, QPointF global_point);
// The rendered line (else the text block) holding the position, without its
// trailing white space and line break.
[[nodiscard]] std::pair<int, int> text_editor_line_range_at(const QTextEdit& editor, int position);

}  // namespace velmor::ui
