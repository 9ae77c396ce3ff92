// What scripts drive of the window itself: menu commands, the window and
// panel sizes, the status bar, the panels, the view of the active document
// and a picture of the window.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJSEngine>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "core/model/document.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/shell/file_output.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/widget_picture.h"

namespace velmor::ui {

namespace {

// Lets scripts drive the window through its own actions, panel column and canvases. Members that
// change something first call pump_progress_indicator, then resolve a script name or the active
// document to the real object, and most raise a script error when there is none. Panel members
// share side_panel_id and view members share active_view_canvas for that step. Where a result
// depends on the current layout, flush_interface_events runs before the canvas is looked up, so
// that pending resizes are settled first.
struct ScriptPanel {
    const char* script_name;
    const char* panel_id;
};

// side_panel_id translates through this table and its error message lists the names in this order.
// A name also needs its panel present in the column to be accepted.
constexpr std::array<ScriptPanel, 9> kScriptSidePanels{{
    {"layers", "layersDock"},
    {"channels", "channelsDock"},
    {"paths", "pathsDock"},
    {"history", "historyDock"},
    {"properties", "propertiesDock"},
    {"info", "infoDock"},
    {"palette", "paletteDock"},
    {"color", "colorDock"},
    {"assets", "assetsDock"},
}};

// Indexed by the numeric value of ViewToggle, so the order has to follow that enum. The strings
// are the object names by which the window's actions are found.
constexpr std::array<const char*, 4> kViewToggleActions{
    "viewProofColorsAction",
    "viewGamutWarningAction",
    "viewTogglePixelGridAction",
    "viewTogglePaintedPixelOutlineAction",
};

// Gives null both for a toggle beyond the table and for an action the window does not have, so
// callers test for null.
QAction* view_toggle_action(const MainWindow& window, ScriptEngineHost::ViewToggle toggle) {
    const auto index = static_cast<std::size_t>(toggle);
    if (index >= kViewToggleActions.size()) {
        return nullptr;
    }
    return window.findChild<QAction*>(QLatin1String(kViewToggleActions[index]));
}

}  // namespace

bool ScriptEngineHost::run_app_command(const QString& command_id) {
    // Undo, redo, quit and script commands are turned down with a plain false. The test stands
    // before the connector check, so these ids return false there too instead of raising an error.
    if (command_id == QLatin1String("edit.undo") || command_id == QLatin1String("edit.redo") ||
        command_id == QLatin1String("file.quit") || command_id.startsWith(QLatin1String("script."))) {
        return false;
    }
    if (connector_automation_) {
        throw_js_error(tr("Menu commands are unavailable in the background connector. Use the scripting API."));
        return false;
    }
    QAction* action = window_.registered_action(command_id);
    if (action == nullptr || !action->isEnabled()) {
        return false;
    }
    // The command may open dialogs of its own.
    const ModalWatchdogPause pause(*this);
    // The handlers run inside this call, while the pause is still in scope. The true that follows
    // means the action was triggered, not that its command succeeded.
    action->trigger();
    return true;
}

QStringList ScriptEngineHost::app_command_ids() const {
    QStringList ids;
    for (const auto& [id, action] : window_.registered_command_actions()) {
        ids << id;
    }
    // unique removes only neighbouring duplicates, so the list has to be sorted first. Sorting
    // also makes the result independent of the order of registration.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void ScriptEngineHost::set_window_size(int width, int height) {
    pump_progress_indicator();
    if (window_.isMaximized() || window_.isFullScreen()) {
        window_.showNormal();
        // The restored geometry arrives with the state change; the new size goes after it.
        flush_interface_events();
    }
    // Sizes out of range are brought to the nearest limit without an error: 100 by 100 becomes 320
    // by 240.
    window_.resize(std::clamp(width, 320, 8192), std::clamp(height, 240, 8192));
}

void ScriptEngineHost::set_side_panel_width(int width) {
    pump_progress_indicator();
    window_.set_right_dock_stack_width(std::clamp(width, 120, 2000));
}

void ScriptEngineHost::set_status_message(const QString& message) {
    pump_progress_indicator();
    // No timeout is given, so the message stays until another one replaces it or it is cleared.
    window_.statusBar()->showMessage(message);
}

QStringList ScriptEngineHost::script_panel_names() {
    QStringList names;
    for (const ScriptPanel& panel : kScriptSidePanels) {
        names << QString::fromLatin1(panel.script_name);
    }
    return names;
}

// Returns the panel's id, or raises a script error and returns an empty string. A missing panel
// column ends the same way, so a non-empty id also tells the caller that the column exists.
QString ScriptEngineHost::side_panel_id(const QString& name) {
    if (const PanelColumn* column = window_.panel_column()) {
        for (const ScriptPanel& panel : kScriptSidePanels) {
            const QString id = QString::fromLatin1(panel.panel_id);
            if (name == QLatin1String(panel.script_name) && column->has_panel(id)) {
                return id;
            }
        }
    }
    QStringList quoted;
    for (const QString& each : script_panel_names()) {
        quoted << QLatin1Char('"') + each + QLatin1Char('"');
    }
    throw_js_error(tr("Unknown panel \"%1\". Panels: %2.").arg(name, quoted.join(QStringLiteral(", "))));
    return {};
}

void ScriptEngineHost::expand_side_panel(const QString& name) {
    pump_progress_indicator();
    const QString id = side_panel_id(name);
    if (id.isEmpty()) {
        return;
    }
    // Needs no null check, because side_panel_id gives an id only when there is a column.
    PanelColumn* column = window_.panel_column();
    // On the start screen the asked panel brings its column back alone.
    release_home_screen_chrome(window_, column);
    column->set_panel_visible(id, true);
    column->bring_to_front(id);
    column->set_panel_expanded(id, true);
    window_.update_start_panel_visibility();
}

// Changes only the expanded state; whether the panel is open stays as it was, unlike in
// close_side_panel.
void ScriptEngineHost::collapse_side_panel(const QString& name) {
    pump_progress_indicator();
    const QString id = side_panel_id(name);
    if (!id.isEmpty()) {
        window_.panel_column()->set_panel_expanded(id, false);
    }
}

void ScriptEngineHost::close_side_panel(const QString& name) {
    pump_progress_indicator();
    const QString id = side_panel_id(name);
    if (!id.isEmpty()) {
        window_.panel_column()->set_panel_visible(id, false);
    }
}

// An unknown name has already raised an error in side_panel_id, and the undefined value only
// accompanies it.
QJSValue ScriptEngineHost::side_panel_state(const QString& name) {
    const QString id = side_panel_id(name);
    QJSEngine* engine = engine_.get();
    if (id.isEmpty() || engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const PanelColumn* column = window_.panel_column();
    QJSValue state = engine->newObject();
    state.setProperty(QStringLiteral("open"), column->panel_visible(id));
    state.setProperty(QStringLiteral("front"), column->panel_in_front(id));
    state.setProperty(QStringLiteral("expanded"), column->panel_expanded(id));
    return state;
}

// Goes from the active canvas to its session, then looks that session up by id in the store and
// returns the canvas recorded there. The result is null when either step finds nothing, which is
// how the view members learn that no document is open.
CanvasWidget* ScriptEngineHost::active_view_canvas() const {
    const DocumentSession* shown = window_.session_for_canvas(window_.active_canvas());
    if (shown == nullptr) {
        return nullptr;
    }
    const DocumentSession* session = window_.session_store().find_by_id(shown->id);
    return session != nullptr ? session->canvas : nullptr;
}

// Delivers posted events such as layout requests first, then whatever else is pending. User input
// is held back for a later event loop pass, so a click or key press cannot act in the middle of a
// script call.
void ScriptEngineHost::flush_interface_events() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The canvas holds a factor and scripts use percent: 1.5 reads as 150. Zero means that no document
// is open.
double ScriptEngineHost::view_zoom_percent() const {
    const CanvasWidget* canvas = active_view_canvas();
    return canvas != nullptr ? canvas->view_zoom() * 100.0 : 0.0;
}

void ScriptEngineHost::set_view_zoom_percent(double percent) {
    pump_progress_indicator();
    CanvasWidget* canvas = active_view_canvas();
    if (canvas == nullptr) {
        throw_js_error(tr("No document is open to zoom."));
        return;
    }
    canvas->set_view_zoom_centered(percent / 100.0);
}

double ScriptEngineHost::view_rotation_degrees() const {
    const CanvasWidget* canvas = active_view_canvas();
    return canvas != nullptr ? canvas->view_rotation() : 0.0;
}

void ScriptEngineHost::set_view_rotation_degrees(double degrees) {
    pump_progress_indicator();
    CanvasWidget* canvas = active_view_canvas();
    if (canvas == nullptr) {
        throw_js_error(tr("No document is open to rotate the view of."));
        return;
    }
    canvas->set_view_rotation(degrees);
}

QJSValue ScriptEngineHost::view_center() {
    // A resize made just before may still have events waiting, and the center would be read from
    // the old layout.
    flush_interface_events();
    const CanvasWidget* canvas = active_view_canvas();
    QJSEngine* engine = engine_.get();
    if (canvas == nullptr || engine == nullptr) {
        return QJSValue(QJSValue::NullValue);
    }
    const QPointF point = canvas->view_center_document_point();
    QJSValue center = engine->newObject();
    center.setProperty(QStringLiteral("x"), point.x());
    center.setProperty(QStringLiteral("y"), point.y());
    return center;
}

void ScriptEngineHost::set_view_center(QPointF document_point) {
    pump_progress_indicator();
    flush_interface_events();
    // Looked up after the flush, since handling events can change which canvas is active.
    CanvasWidget* canvas = active_view_canvas();
    if (canvas == nullptr) {
        throw_js_error(tr("No document is open to zoom."));
        return;
    }
    canvas->center_view_on_document_point(document_point);
}

void ScriptEngineHost::zoom_view_to(QPointF document_point, double percent) {
    pump_progress_indicator();
    flush_interface_events();
    CanvasWidget* canvas = active_view_canvas();
    if (canvas == nullptr) {
        throw_js_error(tr("No document is open to zoom."));
        return;
    }
    // The factor is kept between 0.0001 and 128, which is 0.01 to 12800 percent. The point and the
    // zoom go to the canvas in one call.
    canvas->center_view_on_document_point(document_point, std::clamp(percent / 100.0, 0.0001, 128.0));
}

void ScriptEngineHost::zoom_view_to_rect(const QRectF& rect, std::optional<double> margin) {
    pump_progress_indicator();
    flush_interface_events();
    CanvasWidget* canvas = active_view_canvas();
    if (canvas == nullptr) {
        throw_js_error(tr("No document is open to zoom."));
        return;
    }
    double view_margin = margin.value_or(10.0);
    // NaN or infinity falls back to the default of 10, and a negative margin becomes 0 below. The
    // test has to come first because max cannot be relied on to remove NaN.
    if (!std::isfinite(view_margin)) {
        view_margin = 10.0;
    }
    if (!canvas->zoom_to_document_rect(rect, std::max(view_margin, 0.0))) {
        throw_js_error(tr("zoomToRect needs a rectangle that overlaps the document."));
    }
}

void ScriptEngineHost::fit_view_on_screen() {
    pump_progress_indicator();
    flush_interface_events();
    CanvasWidget* canvas = active_view_canvas();
    if (canvas == nullptr) {
        throw_js_error(tr("No document is open to zoom."));
        return;
    }
    canvas->fit_to_view();
}

double ScriptEngineHost::view_preview_exposure() const {
    const CanvasWidget* canvas = active_view_canvas();
    const DocumentSession* session = canvas != nullptr ? window_.session_for_canvas(canvas) : nullptr;
    // Only 32-bit documents have a preview exposure; others read as 0, like no document at all.
    if (session == nullptr || session->document.color_state().depth != BitDepth::f32) {
        return 0.0;
    }
    return static_cast<double>(session->document.color_state().display_exposure);
}

void ScriptEngineHost::set_view_preview_exposure(double stops) {
    pump_progress_indicator();
    CanvasWidget* canvas = active_view_canvas();
    const DocumentSession* session = canvas != nullptr ? window_.session_for_canvas(canvas) : nullptr;
    // The change goes through the window's own spin box, found by object name, so a missing field
    // is refused like a wrong bit depth. The box also holds the value to its own range and
    // decimals.
    auto* field = window_.findChild<QDoubleSpinBox*>(QStringLiteral("hdrPreviewExposureSpin"));
    if (session == nullptr || session->document.color_state().depth != BitDepth::f32 || field == nullptr) {
        throw_js_error(tr("The preview exposure applies only to an open 32-bit document."));
        return;
    }
    // The field's change handler stores the value and repaints the canvas.
    field->setValue(std::clamp(stops, -20.0, 20.0));
}

bool ScriptEngineHost::view_toggle(ViewToggle toggle) const {
    const QAction* action = view_toggle_action(window_, toggle);
    return action != nullptr && action->isChecked();
}

void ScriptEngineHost::set_view_toggle(ViewToggle toggle, bool checked) {
    pump_progress_indicator();
    QAction* action = view_toggle_action(window_, toggle);
    // Triggering flips the state, so it happens only when the state differs. Asking for true twice
    // therefore leaves the toggle on.
    if (action != nullptr && action->isCheckable() && action->isChecked() != checked) {
        // As a menu click: the command's own handler does the rest.
        action->trigger();
    }
}

bool ScriptEngineHost::capture_window_to_file(const QString& path) {
    pump_progress_indicator();
    flush_interface_events();
    McpActivity* strip = activity_strip_.data();
    // Remembers whether the strip was showing, so that one already hidden is not brought up
    // afterwards.
    const bool hide_strip = strip != nullptr && strip->isVisible();
    if (hide_strip) {
        strip->hide();
        // Delivers the layout requests left by hiding the strip, so the picture is drawn with the
        // space already rearranged.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    window_.ensure_layer_row_widgets();
    bool saved = true;
    try {
        write_widget_picture(window_, path);
    } catch (const std::exception& error) {
        saved = false;
        // The member answers only true or false: the run's log says why.
        emit_message(MessageKind::Warning, tr("captureWindow could not write %1: %2")
                                               .arg(QDir::toNativeSeparators(path), file_failure_reason(error)));
    }
    // A failed write arrives here too, since the exception was caught above, and the strip comes
    // back either way.
    if (hide_strip && strip != nullptr) {
        strip->show();
    }
    return saved;
}

void ScriptEngineHost::dismiss_busy_indicator() {
    if (activity_strip_ != nullptr) {
        activity_strip_->set_disconnected();
    }
    // The progress indicator belongs to a run, so without one there is nothing to end. Restarting
    // the clock makes the busy time count from this moment.
    if (run_ != nullptr) {
        end_progress_indicator();
        run_->busy_clock.restart();
    }
}

}  // namespace velmor::ui
