/*
 * Checks what a script passes to the editor's interface and forwards it to the `ScriptEngineHost`,
 * which holds the view, window and panel state; this object keeps just the reference. Apart from
 * the slow mode pair, the `paused` getter and `present`, each member opens an `ApiCall` before
 * anything else, so checks, error and forwarded call all lie within it. A refused argument raises
 * a script error and the member returns at once, so the host never sees a half-checked value.
 * `createCanvas` does more: it builds the window, lets the host adopt it and then wraps it for the
 * engine.
 */
#include "scripting/objects/script_ui_object.h"

#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>

#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_canvas_window.h"
#include "scripting/script_host_neighbours.h"
#include "scripting/script_member_barrier.h"
#include "ui/window/main_window.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;
using ViewToggle = ScriptEngineHost::ViewToggle;

// Text such as "100" is refused, not converted, because `isNumber` looks at the script type. NaN
// and the infinities also come back empty, so a caller needs one test for every unusable value.
[[nodiscard]] std::optional<double> finite_number(const QJSValue& value) {
    if (!value.isNumber()) {
        return std::nullopt;
    }
    const double number = value.toNumber();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// The property's value as a finite number; absent when missing or not one.
[[nodiscard]] std::optional<double> finite_property(const QJSValue& object, const char* key) {
    return finite_number(object.property(QLatin1String(key)));
}

}  // namespace

// The host is held by reference and never checked again, so it must outlive this object.
ScriptUiObject::ScriptUiObject(ScriptEngineHost& host, QObject* parent) : QObject(parent), host_(host) {}

// The getter wraps a plain number because the property's type has to be `QJSValue` for the setter
// to see the raw script value.
QJSValue ScriptUiObject::zoom() const {
    const ApiCall call(host_);
    return QJSValue(host_.view_zoom_percent());
}

void ScriptUiObject::set_zoom(const QJSValue& percent) {
    const ApiCall call(host_);
    const std::optional<double> value = finite_number(percent);
    // The emptiness test must come first, since reading an empty optional is undefined. Zero is
    // refused with the negatives; there is no upper limit here, so 1000000 goes to the host as
    // given.
    if (!value.has_value() || *value <= 0.0) {
        host_.throw_js_error(host_text("zoom needs a number greater than 0 (percent)."));
        return;
    }
    host_.set_view_zoom_percent(*value);
}

QJSValue ScriptUiObject::rotation() const {
    const ApiCall call(host_);
    return QJSValue(host_.view_rotation_degrees());
}

// Each finite angle is passed on unchanged, 540 and -90 included; no turn is folded at this point.
void ScriptUiObject::set_rotation(const QJSValue& degrees) {
    const ApiCall call(host_);
    const std::optional<double> value = finite_number(degrees);
    if (!value.has_value()) {
        host_.throw_js_error(host_text("rotation needs a number of degrees."));
        return;
    }
    host_.set_view_rotation_degrees(*value);
}

QJSValue ScriptUiObject::view_center() const {
    const ApiCall call(host_);
    return host_.view_center();
}

void ScriptUiObject::set_view_center(const QJSValue& center) {
    const ApiCall call(host_);
    // Properties are read only from a real object; for anything else both coordinates stay empty
    // and share the one error. Given {x: 10}, y is empty, so the view is not moved along x alone.
    const std::optional<double> x = center.isObject() ? finite_property(center, "x") : std::nullopt;
    const std::optional<double> y = center.isObject() ? finite_property(center, "y") : std::nullopt;
    if (!x.has_value() || !y.has_value()) {
        host_.throw_js_error(host_text("viewCenter needs an object with finite x and y numbers."));
        return;
    }
    host_.set_view_center(QPointF(*x, *y));
}

QJSValue ScriptUiObject::preview_exposure() const {
    const ApiCall call(host_);
    return QJSValue(host_.view_preview_exposure());
}

void ScriptUiObject::set_preview_exposure(const QJSValue& stops) {
    const ApiCall call(host_);
    const std::optional<double> value = finite_number(stops);
    if (!value.has_value()) {
        host_.throw_js_error(host_text("previewExposure needs a number of stops."));
        return;
    }
    host_.set_view_preview_exposure(*value);
}

bool ScriptUiObject::proof_colors() const {
    const ApiCall call(host_);
    return host_.view_toggle(ViewToggle::proof_colors);
}

// A `bool` parameter leaves no value to refuse, so this setter and the other toggle setters have
// no error path. They differ only in the `ViewToggle` they name, which must match the one in their
// getter.
void ScriptUiObject::set_proof_colors(bool on) {
    const ApiCall call(host_);
    host_.set_view_toggle(ViewToggle::proof_colors, on);
}

bool ScriptUiObject::gamut_warning() const {
    const ApiCall call(host_);
    return host_.view_toggle(ViewToggle::gamut_warning);
}

void ScriptUiObject::set_gamut_warning(bool on) {
    const ApiCall call(host_);
    host_.set_view_toggle(ViewToggle::gamut_warning, on);
}

bool ScriptUiObject::pixel_grid() const {
    const ApiCall call(host_);
    return host_.view_toggle(ViewToggle::pixel_grid);
}

void ScriptUiObject::set_pixel_grid(bool on) {
    const ApiCall call(host_);
    host_.set_view_toggle(ViewToggle::pixel_grid, on);
}

bool ScriptUiObject::painted_pixel_outline() const {
    const ApiCall call(host_);
    return host_.view_toggle(ViewToggle::painted_pixel_outline);
}

void ScriptUiObject::set_painted_pixel_outline(bool on) {
    const ApiCall call(host_);
    host_.set_view_toggle(ViewToggle::painted_pixel_outline, on);
}

QJSValue ScriptUiObject::tool_palette() const {
    const ApiCall call(host_);
    return host_.tool_palette_state();
}

// The state goes on as the script gave it; this member makes no check of its own.
void ScriptUiObject::set_tool_palette(const QJSValue& state) {
    const ApiCall call(host_);
    host_.set_tool_palette_state(state);
}

bool ScriptUiObject::slow_mode() const { return host_.slow_mode(); }

void ScriptUiObject::set_slow_mode(bool on) { host_.set_slow_mode(on); }

bool ScriptUiObject::paused() const { return host_.paused(); }

void ScriptUiObject::set_paused(bool paused) {
    const ApiCall call(host_);
    host_.set_paused(paused);
}

namespace {

// Both sides of a script canvas are clamped to these bounds, whether they come from the script or
// from the defaults.
constexpr int kSmallestCanvasSide = 64;
constexpr int kLargestCanvasSide = 4096;
// Small enough that a clamped position fits an int; converting a double outside the int range
// would be undefined.
constexpr double kFarthestCanvasPosition = 1000000.0;

// Unusable values come back empty instead of raising an error, so text or NaN counts as a position
// not given. Otherwise the value is clamped, then rounded with halves away from zero: 12.5 gives
// 13, -2.5 gives -3 and 5e9 gives 1000000.
[[nodiscard]] std::optional<int> canvas_coordinate(const QJSValue& value) {
    if (!value.isNumber() || !std::isfinite(value.toNumber())) {
        return std::nullopt;
    }
    return static_cast<int>(std::round(std::clamp(value.toNumber(), -kFarthestCanvasPosition, kFarthestCanvasPosition)));
}

// The running script's identity for its remembered window positions.
[[nodiscard]] QString canvas_position_key(const ScriptEngineHost& host) {
    // Tries the user's script folder, then the bundled one, and moves on whenever the answer is
    // empty. A relative key stays the same when the whole folder moves. A run without a path is
    // known by its name.
    const QString path = host.active_run_path();
    QString key;
    if (!path.isEmpty()) {
        key = relative_path_under(host.window().user_scripts_directory(), path);
        if (key.isEmpty()) {
            key = relative_path_under(host.window().bundled_scripts_directory(), path);
        }
        if (key.isEmpty()) {
            // A script outside both folders gets its absolute path, with forward slashes so that
            // the key has one spelling of the separators.
            key = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
        }
    }
    return key.isEmpty() ? host.active_run_name() : key;
}

}  // namespace

QJSValue ScriptUiObject::createCanvas(const QJSValue& options) {
    const ApiCall call(host_);
    // Tested before anything is read or created, so a refused call leaves no window behind and
    // does not touch the busy indicator.
    if (host_.connector_automation()) {
        host_.throw_js_error(
            QStringLiteral("Script windows are unavailable in the background connector. Use a document preview."));
        return {};
    }
    ScriptCanvasOptions canvas;
    // With no options, or with something that is not an object, the defaults of
    // `ScriptCanvasOptions` stand. Within an object, a width, height or title of the wrong type is
    // passed over in the same way, without an error.
    if (options.isObject()) {
        const QJSValue width = options.property(QStringLiteral("width"));
        const QJSValue height = options.property(QStringLiteral("height"));
        const QJSValue title = options.property(QStringLiteral("title"));
        if (width.isNumber()) {
            canvas.width = width.toInt();
        }
        if (height.isNumber()) {
            canvas.height = height.toInt();
        }
        if (title.isString()) {
            canvas.title = title.toString();
        }
        // `toBool` follows script truthiness: a missing property is undefined and gives false,
        // while 1 or a non-empty text gives true.
        canvas.resizable = options.property(QStringLiteral("resizable")).toBool();
        canvas.remember_position = options.property(QStringLiteral("rememberPosition")).toBool();
        canvas.x = canvas_coordinate(options.property(QStringLiteral("x")));
        canvas.y = canvas_coordinate(options.property(QStringLiteral("y")));
    }
    // The clamp comes after the options so that it covers each source of a size: a width of 20
    // becomes 64 and 10000 becomes 4096.
    canvas.width = std::clamp(canvas.width, kSmallestCanvasSide, kLargestCanvasSide);
    canvas.height = std::clamp(canvas.height, kSmallestCanvasSide, kLargestCanvasSide);
    if (canvas.remember_position) {
        canvas.position_key = canvas_position_key(host_);
    }
    host_.dismiss_busy_indicator();
    auto* window = new_script_object<ScriptCanvasWindow>(host_, canvas);
    // Adoption has to come before the parent test below, which tells from the parent whether the
    // window has found an owner.
    host_.adopt_canvas_window(window);
    if (window->parent() == nullptr) {
        // Without a run nothing owns the window; the engine's wrapper does.
        QJSEngine::setObjectOwnership(window, QJSEngine::JavaScriptOwnership);
    }
    // With no engine there is nothing to wrap the window in, and the script value returned is
    // undefined.
    QJSEngine* engine = host_.engine();
    return engine != nullptr ? engine->newQObject(window) : QJSValue();
}

QJSValue ScriptUiObject::showDialog(const QJSValue& form) {
    const ApiCall call(host_);
    return host_.show_form_dialog(form);
}

QJSValue ScriptUiObject::showOptions(const QJSValue& form) {
    const ApiCall call(host_);
    return host_.show_options_dialog(form);
}

// The three numbers are checked in order before any sound is asked for. The duration is cut to
// whole milliseconds and clamped before the cast, so that the int can hold it: 250.9 gives 250,
// 1e9 gives 1000000 and -5 gives -1.
void ScriptUiObject::playTone(const QJSValue& frequency, const QJSValue& durationMs, const QJSValue& volume,
                              const QJSValue& wave) {
    const ApiCall call(host_);
    // Finite numbers out of range are clamped by the tone; others are refused.
    const auto finite = [this](const QJSValue& value, double fallback, const char* name, const char* range,
                               double& out) {
        // Anything that is not a number takes the fallback, the text "440" as much as undefined.
        // So only NaN and the infinities can reach the error.
        out = value.isNumber() ? value.toNumber() : fallback;
        if (!std::isfinite(out)) {
            host_.throw_js_error(host_text("playTone: %1 must be a finite number (%2); got %3.")
                                     .arg(QLatin1String(name), QLatin1String(range), script_number_text(out)));
            return false;
        }
        return true;
    };
    double hz = 0.0;
    double ms = 0.0;
    double level = 0.0;
    // The chain stops at the first bad argument, so one call raises one error even when several
    // are bad.
    if (!finite(frequency, 880.0, "frequency", "20 to 20000 Hz", hz) ||
        !finite(durationMs, 120.0, "durationMs", "1 to 4000 ms", ms) ||
        !finite(volume, 0.5, "volume", "0 to 1", level)) {
        return;
    }
    // Beyond the tone's own bounds either way.
    const int duration = static_cast<int>(std::clamp(std::trunc(ms), -1.0, 1e6));
    // A wave that is not text means a sine; a text is passed on without checking that it names a
    // known wave.
    const QString shape = wave.isString() ? wave.toString() : QStringLiteral("sine");
    host_.play_tone(hz, duration, level, shape);
}

void ScriptUiObject::playSound(const QString& path) {
    const ApiCall call(host_);
    host_.play_sound_file(path);
}

void ScriptUiObject::setWindowSize(double width, double height) {
    const ApiCall call(host_);
    // This must precede the clamp: clamping NaN yields NaN, and casting that to int is undefined.
    // The ranges in the message are not enforced here, so a width of 100.7 goes on as 100, -5 as 0
    // and 1e12 as 100000.
    if (!std::isfinite(width) || !std::isfinite(height)) {
        host_.throw_js_error(host_text("setWindowSize needs finite numbers (width 320 to 8192, height 240 to 8192); "
                                       "got %1 and %2.")
                                 .arg(script_number_text(width), script_number_text(height)));
        return;
    }
    // Clamped here, not wrapped into the int range.
    host_.set_window_size(static_cast<int>(std::clamp(std::trunc(width), 0.0, 100000.0)),
                          static_cast<int>(std::clamp(std::trunc(height), 0.0, 100000.0)));
}

void ScriptUiObject::setSidePanelWidth(double width) {
    const ApiCall call(host_);
    if (!std::isfinite(width)) {
        host_.throw_js_error(host_text("setSidePanelWidth needs a finite number (120 to 2000); got %1.")
                                 .arg(script_number_text(width)));
        return;
    }
    // Same treatment as the window size: the fraction is dropped, then the value is held within 0
    // to 100000 so that the cast is defined.
    host_.set_side_panel_width(static_cast<int>(std::clamp(std::trunc(width), 0.0, 100000.0)));
}

void ScriptUiObject::setStatusMessage(const QString& message) {
    const ApiCall call(host_);
    host_.set_status_message(message);
}

void ScriptUiObject::expandPanel(const QString& name) {
    const ApiCall call(host_);
    host_.expand_side_panel(name);
}

void ScriptUiObject::collapsePanel(const QString& name) {
    const ApiCall call(host_);
    host_.collapse_side_panel(name);
}

void ScriptUiObject::closePanel(const QString& name) {
    const ApiCall call(host_);
    host_.close_side_panel(name);
}

QJSValue ScriptUiObject::panelState(const QString& name) {
    const ApiCall call(host_);
    return host_.side_panel_state(name);
}

void ScriptUiObject::fitOnScreen() {
    const ApiCall call(host_);
    host_.fit_view_on_screen();
}

void ScriptUiObject::zoomTo(const QJSValue& x, const QJSValue& y, const QJSValue& percent) {
    const ApiCall call(host_);
    const std::optional<double> px = finite_number(x);
    const std::optional<double> py = finite_number(y);
    const std::optional<double> zoom = finite_number(percent);
    // All three values are needed together; if one is bad, neither the position nor the zoom
    // changes.
    if (!px.has_value() || !py.has_value() || !zoom.has_value() || *zoom <= 0.0) {
        host_.throw_js_error(host_text("zoomTo needs finite x and y numbers and a zoom greater than 0 (percent)."));
        return;
    }
    host_.zoom_view_to(QPointF(*px, *py), *zoom);
}

void ScriptUiObject::zoomToRect(const QJSValue& rect, const QJSValue& margin) {
    const ApiCall call(host_);
    // x, y, width, height.
    std::array<double, 4> values{};
    bool rect_ok = rect.isObject();
    constexpr std::array<const char*, 4> kKeys{"x", "y", "width", "height"};
    // Stops at the first bad component, because `rect_ok` is part of the loop condition. With {x:
    // 0, y: 0, width: "5", height: 10} the third read fails, its value becomes 0 and the height is
    // never read.
    for (std::size_t index = 0; rect_ok && index < kKeys.size(); ++index) {
        const std::optional<double> value = finite_property(rect, kKeys[index]);
        rect_ok = value.has_value();
        values[index] = value.value_or(0.0);
    }
    // Stays empty when the script leaves the margin out or passes null, so the host can tell that
    // from a margin of 0. Text, NaN or a negative number is an error.
    std::optional<double> view_margin;
    bool margin_ok = true;
    if (!margin.isUndefined() && !margin.isNull()) {
        view_margin = finite_number(margin);
        margin_ok = view_margin.has_value() && *view_margin >= 0.0;
    }
    // A width or height of 0 is refused too, as such a rectangle gives no size to fit the view to.
    if (!rect_ok || values[2] <= 0.0 || values[3] <= 0.0 || !margin_ok) {
        host_.throw_js_error(host_text("zoomToRect needs {x, y, width, height} with finite numbers and a positive "
                                       "size, and a margin of 0 or more."));
        return;
    }
    host_.zoom_view_to_rect(QRectF(values[0], values[1], values[2], values[3]), view_margin);
}

void ScriptUiObject::present(const QJSValue& delayMs) {
    int milliseconds = 0;
    // Only undefined means no delay; null is not a number and raises the error. Fractions are
    // refused, not rounded: 16 and 1000 pass, 16.5 and 1001 do not.
    if (!delayMs.isUndefined()) {
        const std::optional<double> delay = finite_number(delayMs);
        if (!delay.has_value() || *delay < 0.0 || *delay > 1000.0 || std::floor(*delay) != *delay) {
            host_.throw_js_error(host_text("present needs a delay from 0 to 1000 milliseconds."));
            return;
        }
        milliseconds = static_cast<int>(*delay);
    }
    host_.present_script_view(milliseconds, false);
}

bool ScriptUiObject::captureWindow(const QString& path) {
    const ApiCall call(host_);
    // Trimming serves this test alone: a path of nothing but spaces is refused, while the spaces
    // around a real path are passed on.
    if (path.trimmed().isEmpty() || script_objects::path_holds_nul(path)) {
        host_.throw_js_error(host_text("captureWindow needs an output file path."));
        return false;
    }
    return host_.capture_window_to_file(path);
}

}  // namespace velmor::ui
