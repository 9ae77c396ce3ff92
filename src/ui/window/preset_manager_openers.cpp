#include "ui/window/preset_manager_openers.h"

#include <QStatusBar>

#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_manager_dialog.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/pattern_manager_dialog.h"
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

void open_pattern_manager(MainWindow& window, QWidget* parent) {
    PatternLibrary& library = window.pattern_library();
    CanvasWidget* canvas = window.active_canvas();
    QString current;
    if (canvas != nullptr && canvas->pattern_stamp_pattern()) {
        current = QString::fromStdString(canvas->pattern_stamp_pattern()->id);
    }
    const QString id = request_pattern_manager(parent != nullptr ? parent : &window, library, current, {});
    if (id.isEmpty() || canvas == nullptr || window.active_canvas() != canvas) {
        return;
    }
    if (std::optional<PatternResource> resource = library.resource_for_entry(id)) {
        canvas->set_pattern_stamp_pattern(std::move(resource));
        window.save_tool_settings();
    }
}

}  // namespace velmor::ui
