// The tool settings store: the "tools/" keys of the active tool, the brush
// and eraser records, the brush tip and the brush preset; when they are
// written (at once or after the 250 ms debounce), how they are read back
// with the first document, and the hand-over between canvases.

#include <QCoreApplication>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVariant>

#include <algorithm>

#include "ui/canvas/canvas_widget.h"
#include "ui/shell/preferences.h"
#include "ui/tools/brush_presets.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// Present and a number: clamped; missing or not a number: the default as it is.
[[nodiscard]] int strict_int(const QSettings& settings, const QString& key, int fallback, int low, int high) {
    // With a range of 1 to 1024, a stored 5000 reads as 1024 and a stored 0 as 1, while "abc"
    // gives the fallback.
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? std::clamp(value, low, high) : fallback;
}

// "1"/"true" and "0"/"false", trimmed and in any case; anything else the default.
[[nodiscard]] bool stored_bool(const QSettings& settings, const QString& key, bool fallback) {
    const QVariant value = settings.value(key);
    if (!value.isValid()) {
        return fallback;
    }
    // Compared as text because an INI file hands back strings, while a real bool turns into "true"
    // or "false". A stored 2 matches neither pair and gives the fallback.
    const QString text = value.toString().trimmed().toLower();
    if (text == u"1" || text == u"true") {
        return true;
    }
    if (text == u"0" || text == u"false") {
        return false;
    }
    return fallback;
}

// Writes the three values that both records store; the prefix "brush" makes the key
// "tools/brushSize". Flow and airbrush are left to the caller, which writes them for the brush
// alone.
void write_brush_keys(QSettings& settings, const char* prefix, int size, int opacity, int softness) {
    const QString base = QStringLiteral("tools/") + QLatin1String(prefix);
    settings.setValue(base + QStringLiteral("Size"), size);
    settings.setValue(base + QStringLiteral("Opacity"), opacity);
    settings.setValue(base + QStringLiteral("Softness"), softness);
}

}  // namespace

// Starting a running timer begins its wait anew, so a series of quick changes, such as a dragged
// slider, ends in one write after the last of them. Without a timer the write happens at once.
void MainWindow::schedule_save_tool_settings() {
    if (tool_settings_timer_ == nullptr) {
        save_tool_settings();
        return;
    }
    tool_settings_timer_->start();
}

// A running timer is the sign of an unwritten change, and save_tool_settings stops it as part of
// the write. Colors have their own pending flag, which is cleared before their save.
void MainWindow::flush_pending_tool_settings() {
    if (tool_settings_timer_ != nullptr && tool_settings_timer_->isActive()) {
        save_tool_settings();
    }
    if (color_save_pending_) {
        color_save_pending_ = false;
        save_color_settings();
    }
}

// Writes the tool key alone. Unlike the full save it needs no canvas and does not stop the timer,
// so a pending full save still follows.
void MainWindow::save_active_tool_setting() const {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("tools/activeTool"), tool_hotkey_id(current_tool_));
    settings.sync();
    report_tool_settings_status(settings.status());
}

void MainWindow::save_tool_settings() const {
    const CanvasWidget* canvas = active_canvas_;
    // While the load is pending the members do not yet hold the stored values, and writing them
    // would replace the user's settings with defaults.
    if (canvas == nullptr || tool_settings_load_pending_) {
        return;
    }
    // This write covers whatever the timer was waiting for, so a second one is not needed.
    if (tool_settings_timer_ != nullptr) {
        tool_settings_timer_->stop();
    }
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("tools/activeTool"), tool_hotkey_id(current_tool_));

    // The canvas holds the active record; the other record is written as it was left.
    const StoredBrushSettings from_canvas{canvas->brush_size(), canvas->brush_opacity(), canvas->brush_flow(),
                                          canvas->brush_softness(), canvas->brush_build_up()};
    const StoredBrushSettings& brush = eraser_brush_settings_active_ ? brush_settings_ : from_canvas;
    const StoredBrushSettings& eraser = eraser_brush_settings_active_ ? from_canvas : eraser_brush_settings_;
    write_brush_keys(settings, "brush", brush.size, brush.opacity, brush.softness);
    settings.setValue(QStringLiteral("tools/brushFlow"), brush.flow);
    settings.setValue(QStringLiteral("tools/brushAirbrush"), brush.build_up);
    write_brush_keys(settings, "eraser", eraser.size, eraser.opacity, eraser.softness);

    // An id that no preset answers to is not written, and the key keeps its earlier value.
    if (find_brush_preset(last_brush_preset_id_).has_value()) {
        settings.setValue(QStringLiteral("tools/brushPreset"), last_brush_preset_id_);
    }
    settings.setValue(QStringLiteral("tools/textSmoothing"), std::clamp(text_anti_alias_mode_, 0, 16));
    if (const OptionsBar* bar = options_bar_of(*this)) {
        bar->save(settings);
    }
    // Forces the write now, so that the status read next tells whether the file could really be
    // written.
    settings.sync();
    report_tool_settings_status(settings.status());
}

// Reads the stored values into the two records, the preset id and the options bar, and passes the
// active record to the canvas. It needs a canvas, so without one nothing is read.
void MainWindow::load_tool_settings() {
    if (active_canvas_ == nullptr) {
        return;
    }
    const QSettings settings = app_settings();
    report_tool_settings_status(settings.status());

    StoredBrushSettings defaults;
    // The startup preset supplies the fallback for each missing key; if it cannot be found, the
    // record's own initial values serve instead.
    if (const std::optional<BrushPreset> preset = find_brush_preset(default_startup_brush_preset_id())) {
        defaults = {preset->size, preset->opacity, preset->flow, preset->softness, preset->airbrush};
    }
    brush_settings_ = {
        strict_int(settings, QStringLiteral("tools/brushSize"), defaults.size, 1, 1024),
        strict_int(settings, QStringLiteral("tools/brushOpacity"), defaults.opacity, 0, 100),
        strict_int(settings, QStringLiteral("tools/brushFlow"), defaults.flow, 0, 100),
        strict_int(settings, QStringLiteral("tools/brushSoftness"), defaults.softness, 0, 100),
        stored_bool(settings, QStringLiteral("tools/brushAirbrush"), defaults.build_up),
    };
    // The eraser record starts as a full copy of the defaults. Size, opacity and softness are then
    // read from their keys, while flow and build-up have no eraser key and stay at the default.
    eraser_brush_settings_ = defaults;
    // The anti-alias method of new text; an opened text layer's replaces it.
    show_text_anti_alias(settings.value(QStringLiteral("tools/textSmoothing"), 3).toInt());
    eraser_brush_settings_.size = strict_int(settings, QStringLiteral("tools/eraserSize"), defaults.size, 1, 1024);
    eraser_brush_settings_.opacity =
        strict_int(settings, QStringLiteral("tools/eraserOpacity"), defaults.opacity, 0, 100);
    eraser_brush_settings_.softness =
        strict_int(settings, QStringLiteral("tools/eraserSoftness"), defaults.softness, 0, 100);

    // Choosing the tip schedules a save, which writes the values as loaded
    // (clamped and defaulted) once the load is over.
    schedule_save_tool_settings();
    // The id is brought into its canonical form before the lookup, and that form is what is kept.
    // An empty or unknown id leaves the last preset as it was.
    const QString preset_id = canonical_brush_preset_id(settings.value(QStringLiteral("tools/brushPreset")).toString());
    if (find_brush_preset(preset_id).has_value()) {
        last_brush_preset_id_ = preset_id;
    }
    apply_active_brush_settings_to_canvas();
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->load(settings);
    }
    refresh_options_bar(*this);
}

// Pushes the brush or the eraser record, whichever is active, to the canvas;
// stash_active_brush_settings does the reverse.
void MainWindow::apply_active_brush_settings_to_canvas() {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        return;
    }
    const StoredBrushSettings& record = active_stored_brush_settings();
    canvas->set_brush_build_up(record.build_up);
    canvas->set_brush_size(record.size);
    canvas->set_brush_opacity(record.opacity);
    canvas->set_brush_flow(record.flow);
    canvas->set_brush_softness(record.softness);
}

// The order matters, because the flag decides which record the two helpers use. With a brush of 40
// and an eraser of 100, going to the eraser stores the canvas's 40 in the brush record, flips the
// flag and then sets the canvas to 100. Flipping first would put the 40 into the eraser record.
void MainWindow::set_eraser_brush_settings_active(bool active) {
    if (active == eraser_brush_settings_active_) {
        return;
    }
    stash_active_brush_settings();
    eraser_brush_settings_active_ = active;
    apply_active_brush_settings_to_canvas();
    save_tool_settings();
}

// Assigns through the reference to the active record. The values are positional, in the order
// size, opacity, flow, softness and build-up, and must follow the record's fields.
void MainWindow::stash_active_brush_settings() {
    const CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        return;
    }
    active_stored_brush_settings() = {canvas->brush_size(), canvas->brush_opacity(), canvas->brush_flow(),
                                      canvas->brush_softness(), canvas->brush_build_up()};
}

// Moves colors, brush values and option bar state from the old canvas to the new one by way of the
// window's records. The stash calls read active_canvas_, so they have to run before it is changed,
// and the apply calls after.
void MainWindow::hand_tool_state_to_canvas(CanvasWidget* incoming) {
    if (incoming == active_canvas_) {
        return;
    }
    stash_active_colors();
    stash_active_brush_settings();
    OptionsBar* bar = options_bar_of(*this);
    if (bar != nullptr) {
        bar->stash_from_canvas(active_canvas_);
    }
    active_canvas_ = incoming;
    // With no next canvas the state simply stays in the records until a later canvas takes it
    // over.
    if (incoming == nullptr) {
        return;
    }
    apply_active_colors_to_canvas();
    apply_active_brush_settings_to_canvas();
    if (bar != nullptr) {
        bar->apply_to_canvas(incoming);
    }
    incoming->set_tool(current_tool_);
}


void MainWindow::report_tool_settings_status(QSettings::Status status) const {
    // Before the status bar exists the report waits for a later read or write.
    if (status == QSettings::NoError || tool_settings_status_reported_ || zoom_status_bar() == nullptr) {
        return;
    }
    // The flag lets one failure through for the window's lifetime; without it each debounced save
    // to an unwritable file would repeat the message. AccessError gets the writing text, and the
    // remaining error, a malformed file, the reading text.
    tool_settings_status_reported_ = true;
    const QString message =
        status == QSettings::AccessError
            ? QCoreApplication::translate("velmor::ui::MainWindow",
                                          "The preferences file cannot be written; settings will not be kept: %1")
            : QCoreApplication::translate("velmor::ui::MainWindow",
                                          "The preferences file cannot be read; default settings are used: %1");
    // Reported from a const save through the status bar, which the window owns.
    const_cast<MainWindow*>(this)->show_status_error(message.arg(app_settings_file_path()));
}

}  // namespace velmor::ui
