#include "ui/window/options_bar/brush_tip_picker_row.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr const char* kTipsWindowKey = "brushes/tipsWindow";

}  // namespace

BrushTipPicker* build_brush_tip_picker(MainWindow& window, QWidget& parent) {
    // The library is read when the picker first needs it, not as the bar is built.
    auto* picker = new BrushTipPicker([&window]() -> BrushTipLibrary& { return window.brush_tip_library(); }, &parent);
    picker->set_window_key_target([&window]() -> QWidget* { return window.active_canvas(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, picker,
                     [picker = QPointer<BrushTipPicker>(picker)] {
                         if (picker != nullptr) {
                             picker->hide_window_for_shutdown();
                         }
                     });
    // Reopened as it was left, once the window is on screen.
    QTimer::singleShot(0, picker, [picker, &window] {
        if (window.isVisible() && BrushToolWindow::remembered_open(QLatin1String(kTipsWindowKey))) {
            picker->open_window(std::nullopt, false);
        }
    });
    return picker;
}

}  // namespace velmor::ui
