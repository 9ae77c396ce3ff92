/*
 * Creates the brush tip picker for a window and carries the picked tip over to a canvas. A
 * selection in the picker leads to the active canvas, where a built-in tip becomes a plain shape
 * and a library tip brings its image, dynamics, angle and roundness. The picker's callbacks hold
 * the window by reference, so the window has to outlive the picker.
 */
#include "ui/tools/brush_tip_picker_row.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr const char* kTipsWindowKey = "brushes/tipsWindow";

}  // namespace

namespace {

// The built-in tips keep the dynamics the brush controls set.
void apply_builtin_tip(CanvasWidget& canvas, const QString& id) {
    canvas.set_brush_tip(nullptr, QString());
    // Shape 1 is the square; any other id, including a library tip that could not be loaded, gives
    // 0.
    canvas.set_brush_shape(id == builtin_square_brush_tip_id() ? 1 : 0);
}

}  // namespace

void apply_brush_tip_to_canvas(BrushTipLibrary& library, CanvasWidget& canvas, const QString& id) {
    const BrushTipEntry* entry = is_builtin_brush_tip_id(id) ? nullptr : library.find_entry(id);
    std::shared_ptr<const BrushTip> tip = entry != nullptr ? library.tip(id) : nullptr;
    if (entry == nullptr || tip == nullptr) {
        apply_builtin_tip(canvas, id);
        return;
    }
    // Resets the shape, which would otherwise stay at 1 after the square tip.
    canvas.set_brush_shape(0);
    canvas.set_brush_tip(std::move(tip), id);
    canvas.set_brush_dynamics(entry->dynamics);
    // Adding 0.5 before the cast rounds to the nearest whole number for values of zero or more:
    // 62.5 becomes 63 and 62.4 becomes 62.
    canvas.set_brush_base_shape(entry->base_angle, static_cast<int>(entry->base_roundness + 0.5));
}

BrushTipPicker* build_brush_tip_picker(MainWindow& window, QWidget& parent) {
    // The library is read when the picker first needs it, not as the bar is built.
    auto* picker = new BrushTipPicker([&window]() -> BrushTipLibrary& { return window.brush_tip_library(); }, &parent);
    picker->set_window_key_target([&window]() -> QWidget* { return window.active_canvas(); });
    QObject::connect(picker, &BrushTipPicker::tip_selected, picker, [&window](const QString& /*id*/) {
        // Without an active canvas the choice stays in the picker, and apply_picked_brush_tip can
        // apply it later.
        if (CanvasWidget* canvas = window.active_canvas()) {
            apply_picked_brush_tip(window, *canvas);
        }
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, picker,
                     [picker = QPointer<BrushTipPicker>(picker)] {
                         if (picker != nullptr) {
                             picker->hide_window_for_shutdown();
                         }
                     });
    // Reopened as it was left, once the window is on screen.
    QTimer::singleShot(0, picker, [picker, &window] {
        // Runs from the event loop, and not at all if the picker is destroyed before that. A
        // window still hidden at this point does not get its tips window reopened.
        if (window.isVisible() && BrushToolWindow::remembered_open(QLatin1String(kTipsWindowKey))) {
            picker->open_window(std::nullopt, false);
        }
    });
    return picker;
}

void apply_picked_brush_tip(MainWindow& window, CanvasWidget& canvas) {
    // Found by object name, so the picker has to keep that name and sit below the window;
    // otherwise the canvas keeps its present tip.
    auto* picker = window.findChild<BrushTipPicker*>(QStringLiteral("brushTipPicker"));
    if (picker == nullptr) {
        return;
    }
    // The built-in tips need no library.
    if (is_builtin_brush_tip_id(picker->current_tip_id())) {
        apply_builtin_tip(canvas, picker->current_tip_id());
    } else {
        apply_brush_tip_to_canvas(picker->library(), canvas, picker->current_tip_id());
    }
}

}  // namespace velmor::ui
