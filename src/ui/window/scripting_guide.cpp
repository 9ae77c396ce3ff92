/*
 * Shows the scripting guide in a markdown viewer that is a direct child of the window, marked with
 * a dynamic property. A call first looks for a marked viewer and reuses it; only without one does
 * it build, mark and load a new viewer.
 */
#include "ui/window/scripting_guide.h"

#include <QPointer>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/markdown_viewer_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Marks the guide among the window's markdown viewers.
const char* const kGuideProperty = "velmor.scriptingGuide";

}  // namespace

void open_scripting_guide(MainWindow& window) {
    for (MarkdownViewerDialog* guide : window.findChildren<MarkdownViewerDialog*>(Qt::FindDirectChildrenOnly)) {
        if (!guide->property(kGuideProperty).toBool()) {
            continue;
        }
        // A window nobody watches shows nothing.
        if (!window.unattended_automation()) {
            guide->show();
            guide->raise();
            guide->activateWindow();
        }
        return;
    }
    const QString folder = window.bundled_scripts_directory();
    const QString path = folder.isEmpty() ? QString() : folder + QStringLiteral("/scripting-guide.md");
    QPointer<MarkdownViewerDialog> guide = new MarkdownViewerDialog(MainWindow::tr("Scripting Guide"), &window);
    guide->setProperty(kGuideProperty, true);
    if (!guide->load_file(path)) {
        // Deleted here because it is already a child of the window: left alive, the empty viewer
        // would be found by the next call.
        delete guide.data();
        window.show_status_error(
            MainWindow::tr("The scripting guide (scripting-guide.md) is missing from the bundled scripts folder."));
        return;
    }
    (void)run_non_modal_dialog(*guide);
}

}  // namespace velmor::ui
