// Paths the pen finished outside vector-mask editing. Until the tools make
// shape layers, every such path joins the document's work path, which is
// made when the document has none.

#include <QCoreApplication>

#include "core/model/document.h"
#include "core/model/document_path.h"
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

}  // namespace velmor::ui
