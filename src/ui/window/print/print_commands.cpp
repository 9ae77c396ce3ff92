/*
 * Runs the page setup and print dialogs on one page layout that the window keeps, so what one
 * dialog changes is there when the other opens.
 */
#include "ui/window/print/print_commands.h"

#include <QPageLayout>
#include <QStatusBar>

#include "ui/canvas/canvas_widget.h"
#include "ui/print/print_dialog.h"
#include "ui/print/print_layout.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void page_setup(MainWindow& window) {
    QPageLayout& layout = window_print_page_layout(window);
    run_page_setup_dialog(&window, &layout);
    // An agent's run skips the dialog and must leave the preferences alone.
    if (!window.unattended_automation()) {
        store_print_page_layout(layout);
    }
}

void print_document(MainWindow& window) {
    if (!window.has_active_document()) {
        window.show_status_error(MainWindow::tr("No document"));
        return;
    }
    DocumentSession& session = window.session();
    std::optional<QRect> area;
    // Without a canvas the area stays unset, which is not the same as an empty rectangle.
    if (session.canvas != nullptr) {
        area = session.canvas->selected_document_rect();
    }
    QPageLayout& layout = window_print_page_layout(window);
    // The dialog gets a pointer to the window's own layout, but the preferences are written only
    // when it reports success.
    if (run_print_dialog(&window, session.document, session.title, area, &layout)) {
        store_print_page_layout(layout);
        window.statusBar()->showMessage(MainWindow::tr("Print output created"));
    }
}

}  // namespace velmor::ui
