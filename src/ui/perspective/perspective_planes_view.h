#pragma once

// The drawing surface of the Perspective Planes workspace: the layer being
// edited, the planes outlined on it, and the Clone, Paint, paste and Place
// Layer work done through them, with its own undo history. It works on the
// copies it is given; the workspace reads the planes and the edited pixels
// back when the dialog closes. GUI thread only.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/perspective/perspective_canvas.h"
#include "core/perspective/plane_geometry.h"

namespace velmor::ui {

enum class PerspectiveTool { create_plane = 0, edit_plane = 1, clone = 2, paint = 3, hand = 4, zoom = 5 };
enum class PlaneDragKind { none = 0, corner = 1, edge = 2, move = 3, pull_out = 4, depth = 5 };
enum class FloatingDragKind { none = 0, move = 1, scale = 2, rotate = 3 };

// Why the pending corners plus one more point cannot form a plane; above
// check_plane_quad's codes.
inline constexpr int kPlaneBehindView = 4;

struct PerspectivePasteSource {
    QString name;
    PixelBuffer pixels;  // 8-bit RGBA
};

class PerspectivePlanesView : public QWidget {
    Q_OBJECT

public:
    struct HistoryEntry {
        std::vector<PerspectivePlane> planes_before;
        std::vector<PerspectivePlane> planes_after;
        PerspectiveCanvas::Change change;
        int merge_key = 0;
        bool lift_set = false;
        PerspectiveCanvas::Lift lift;  // rect, before (the layer's pixels) and after (what was left)
    };

    struct Floating {
        std::size_t source_index = 0;
        PixelBuffer image;
        PerspectiveSampler sampler;
        bool on_plane = false;
        int plane_id = 0;
        PerspectivePlacement placement;
        PlanePoint free_position;
        bool from_layer = false;
        PerspectiveCanvas::Lift lift;
    };

    PerspectivePlanesView(QWidget* parent, const PixelBuffer& layer_pixels, Rect layer_bounds, int document_width,
                          int document_height);

    [[nodiscard]] std::optional<int> plane_at(PlanePoint image_point) const;
    [[nodiscard]] const PlaneGeometry* geometry_of(int plane_id) const;
    [[nodiscard]] const PerspectivePlane* plane_with_id(int plane_id) const;
    void planes_changed();
    void record_planes(std::vector<PerspectivePlane> before, int merge_key);
    void remove_last();
    void delete_selected_plane();
    void update_create_problem();
    void zoom_by(double factor, QPointF anchor);
    void fit_view();
    void updateCursor();
    void finish_stroke();
    void set_tool(PerspectiveTool next);

    void push_history(HistoryEntry entry);
    void undo();
    void redo();
    [[nodiscard]] bool has_content_edits() const;
    [[nodiscard]] std::optional<int> target_plane() const;
    void start_paste(std::size_t index);
    void start_place_layer();
    void commit_floating();
    void drop_floating();
    [[nodiscard]] std::optional<std::array<QPointF, 4>> floating_corners() const;
    void discard_pending_corners();

    [[nodiscard]] QPointF to_widget(PlanePoint p) const { return {p.x * zoom + pan.x(), p.y * zoom + pan.y()}; }
    [[nodiscard]] PlanePoint to_image(QPointF w) const { return {(w.x() - pan.x()) / zoom, (w.y() - pan.y()) / zoom}; }

    std::function<void()> on_changed;
    std::function<void()> on_layer_placed;

    PerspectiveCanvas canvas;
    // The sample-layers choice as given or last picked; the canvas reads 3 as 2 and 4 as 1, and the caller keeps
    // its own 3 or 4 when it comes back untouched.
    int sample_layers = 2;
    PixelBuffer other_layers;
    bool has_backdrop = false;
    bool show_other_layers = true;
    PixelBuffer selection_mask;
    bool can_place_layer = false;
    bool layer_has_pixels = false;
    bool layer_is_cutout = false;

    std::vector<PerspectivePlane> planes;
    std::map<int, std::optional<PlaneGeometry>> geometry;
    PerspectiveCamera camera;
    std::vector<PerspectivePasteSource> paste_sources;
    int next_plane_id = 1;
    int selected_plane_id = 0;
    PerspectiveTool tool = PerspectiveTool::create_plane;
    std::vector<PlanePoint> pending_corners;
    int create_problem = 0;

    PlaneDragKind drag_kind = PlaneDragKind::none;
    int drag_plane_id = 0;
    int drag_index = 0;
    PlanePoint drag_start;
    std::vector<PerspectivePlane> drag_before;

    std::optional<Floating> floating;
    FloatingDragKind floating_drag = FloatingDragKind::none;
    PlanePoint floating_drag_offset;
    double floating_drag_scale = 1.0;
    double floating_drag_distance = 1.0;
    PixelBuffer overlay;
    Rect overlay_dirty;

    double brush_size = 60.0;
    int brush_hardness = 50;
    int brush_opacity = 100;
    QColor paint_color = Qt::black;
    bool clone_source_set = false;
    int clone_source_plane_id = 0;
    PlanePoint clone_source_point;
    bool clone_offset_set = false;
    PlanePoint clone_offset;
    int stroke_plane_id = 0;

    std::deque<HistoryEntry> history;
    std::vector<HistoryEntry> redo_entries;

    double zoom = 1.0;
    QPointF pan;
    bool fit_pending = true;
    bool panning = false;
    bool space_held = false;
    bool hover_inside = false;
    QPointF hover_pos;
    QPointF last_mouse_pos;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void changed();
    void press_create(PlanePoint q);
    void press_edit(QPointF w, PlanePoint q);
    void pull_out(const PerspectivePlane& parent, int edge, PlanePoint q);
    void drag_to(PlanePoint q);
    void press_stroke(PlanePoint q, bool alt);
    bool press_floating(QPointF w, PlanePoint q);
    void drag_floating(PlanePoint q);
    void paint_grid(QPainter& painter, const PerspectivePlane& plane, const PlaneGeometry& g) const;
    void repaint_document_rect(Rect r);
};

// Plane lists equal as the history sees them.
[[nodiscard]] bool same_planes(const std::vector<PerspectivePlane>& a, const std::vector<PerspectivePlane>& b);

}  // namespace velmor::ui
