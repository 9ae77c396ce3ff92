/*
 * Runs each preset manager and carries the result into the tool settings. A gradient goes to the
 * canvas first and the options bar reads it from there, while a pattern goes to the bar first and
 * is pushed on to the canvas; both paths then save the tool settings. The brush tip manager
 * reports its choice through a callback instead of a returned id.
 */
#include "ui/window/preset_manager_openers.h"

#include <QImage>
#include <QStatusBar>

#include <functional>

#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_manager_dialog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_manager_dialog.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/pattern_manager_dialog.h"
#include "ui/window/define_presets.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

void open_gradient_manager(MainWindow& window, QWidget* parent) {
    GradientLibrary& library = window.gradient_library();
    const QString id =
        request_gradient_manager(parent != nullptr ? parent : &window, library, QString(), std::nullopt);
    // Looked up after the manager returns, so an entry deleted while it was open comes back null
    // and nothing is applied.
    const GradientLibraryEntry* entry = library.find_entry(id);
    CanvasWidget* canvas = window.active_canvas();
    if (id.isEmpty() || entry == nullptr || canvas == nullptr) {
        return;
    }
    canvas->set_gradient_definition(entry->definition);
    if (OptionsBar* bar = options_bar_of(window)) {
        bar->refresh_gradient_controls_from_canvas();
    }
    window.save_tool_settings();
    window.refresh_document_info();
    window.statusBar()->showMessage(
        QCoreApplication::translate("velmor::ui::MainWindow", "Gradient preset: %1")
            .arg(gradient_library_entry_display_name(*entry)));
}

void open_pattern_manager(MainWindow& window, QWidget* parent) {
    PatternLibrary& library = window.pattern_library();
    OptionsBar* bar = options_bar_of(window);
    const QString current = bar != nullptr ? bar->pattern_stamp_settings().pattern_id : QString();
    const QString id = request_pattern_manager(parent != nullptr ? parent : &window, library, current, {});
    const PatternLibraryEntry* entry = id.isEmpty() ? nullptr : library.find_entry(id);
    // Fetched again, because the bar found before the manager opened may be gone by the time it
    // closes.
    bar = options_bar_of(window);
    if (entry == nullptr || bar == nullptr) {
        return;
    }
    bar->set_pattern_stamp_pattern_id(entry->pattern_id);
    bar->refresh_pattern_stamp_pattern_combo();
    bar->apply_pattern_stamp_settings_to_canvas(window.active_canvas());
    window.save_tool_settings();
}

void open_brush_tip_manager(MainWindow& window, QWidget* parent) {
    const OptionsBar* bar = options_bar_of(window);
    const QString current = bar != nullptr ? bar->active_brush_tip_id() : QString();
    // Stays empty without a canvas, which tells the manager that there is nothing to define a tip
    // from.
    std::function<QImage()> capture;
    if (window.active_canvas() != nullptr) {
        capture = [&window] { return capture_brush_tip_define_source(window); };
    }
    // The callback looks the bar up at each call instead of keeping the pointer from above. It
    // captures the window by reference, so the window must outlive the manager.
    request_brush_tip_manager(parent != nullptr ? parent : &window, window.brush_tip_library(), current, capture,
                              [&window](const QString& id) {
                                  if (OptionsBar* options = options_bar_of(window)) {
                                      options->set_active_brush_tip(id, true, true);
                                  }
                              });
}

}  // namespace velmor::ui
