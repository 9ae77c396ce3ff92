#include "ui/window/preset_manager_openers.h"

#include <QStatusBar>

#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_manager_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void open_gradient_manager(MainWindow& window, QWidget* parent) {
    GradientLibrary& library = window.gradient_library();
    const QString id =
        request_gradient_manager(parent != nullptr ? parent : &window, library, QString(), std::nullopt);
    const GradientLibraryEntry* entry = library.find_entry(id);
    CanvasWidget* canvas = window.active_canvas();
    if (id.isEmpty() || entry == nullptr || canvas == nullptr) {
        return;
    }
    canvas->set_gradient_definition(entry->definition);
    window.save_tool_settings();
    window.refresh_document_info();
    window.statusBar()->showMessage(
        QCoreApplication::translate("velmor::ui::MainWindow", "Gradient preset: %1")
            .arg(gradient_library_entry_display_name(*entry)));
}

}  // namespace velmor::ui
