// Paths the pen finished outside vector-mask editing. Until the tools make
// shape layers, every such path joins the document's work path, which is
// made when the document has none.

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/vector/live_shape_generation.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void MainWindow::handle_vector_path_committed(CanvasWidget* canvas, VectorPath path, bool closed,
                                              VectorPathSource source) {
    Q_UNUSED(closed);
    Q_UNUSED(source);
    DocumentSession* session = session_for_canvas(canvas);
    if (session == nullptr || path.empty()) {
        return;
    }
    if (canvas->layer_edit_target() == LayerEditTarget::VectorMask) {
        canvas->add_subpaths_to_vector_mask(
            std::move(path.subpaths), QCoreApplication::translate("velmor::ui::MainWindow", "Add to vector mask"));
        return;
    }
    push_undo_snapshot(*session, QCoreApplication::translate("velmor::ui::MainWindow", "Add to work path"), 0);
    Document& document = session->document;
    if (DocumentPath* work = document.work_path()) {
        VectorPath combined = work->path();
        // Each committed path is a component of its own.
        const std::int32_t group = combined.next_shape_group();
        for (PathSubpath& subpath : path.subpaths) {
            subpath.shape_group = group;
            combined.subpaths.push_back(std::move(subpath));
        }
        work->set_path(std::move(combined));
    } else {
        DocumentPath work_path(document.allocate_path_id(),
                               QCoreApplication::translate("velmor::ui::MainWindow", "Work Path").toStdString(),
                               DocumentPathKind::work, std::move(path));
        work_path.mark_dirty();
        document.add_path(std::move(work_path));
    }
    canvas->update();
}

void MainWindow::handle_vector_shape_drawn(CanvasWidget* canvas, LiveShapeKind kind, QRectF box, QPointF start,
                                           QPointF end) {
    LiveShapeParams params;
    params.kind = kind;
    if (kind == LiveShapeKind::line) {
        if (std::hypot(end.x() - start.x(), end.y() - start.y()) < 1.0) {
            return;
        }
        params.line_start = {start.x(), start.y()};
        params.line_end = {end.x(), end.y()};
        params.line_weight = 1.0;
        params.left = std::min(start.x(), end.x());
        params.top = std::min(start.y(), end.y());
        params.right = std::max(start.x(), end.x());
        params.bottom = std::max(start.y(), end.y());
    } else {
        if (box.width() < 1.0 || box.height() < 1.0) {
            return;
        }
        params.left = box.left();
        params.top = box.top();
        params.right = box.left() + box.width();
        params.bottom = box.top() + box.height();
    }
    populate_live_shape_box_corners(params);
    VectorPath path;
    path.subpaths = generate_live_shape_subpaths(params);
    handle_vector_path_committed(canvas, std::move(path), true, VectorPathSource::pen);
}

}  // namespace velmor::ui
