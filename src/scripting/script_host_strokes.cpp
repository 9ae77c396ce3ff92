// Scripted brush strokes: the batch parser with its limits, and the host
// call that checks the target layer and hands each stroke to the session's
// canvas under the run's mutation bracket.

#include <QColor>
#include <QCoreApplication>
#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/edit_target_growth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "scripting/brush_automation_library.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_stroke.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"

namespace velmor::ui {

namespace {

constexpr int kMaximumStrokes = 1000;
constexpr std::int64_t kMaximumPoints = 100000;
constexpr std::int64_t kMaximumTicks = 1000000;
constexpr double kMaximumCoordinate = 100000.0;
constexpr double kMaximumTimeMs = 3600000.0;

[[noreturn]] void invalid(const QString& text) { throw std::invalid_argument(text.toStdString()); }

// The brush library's translation context for its timeline texts.
[[nodiscard]] QString library_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::BrushAutomationLibrary", source);
}

// A plain object (not an array, not null) whose top-level numbers are
// finite; a member beyond the value limits is named as the offending argument.
[[nodiscard]] QJsonObject json_object(const QJSValue& value, bool allow_undefined, ScriptValueBudget& budget,
                                      const QStringList& skipped_keys = {}) {
    if (allow_undefined && value.isUndefined()) {
        return QJsonObject();
    }
    if (!value.isObject() || value.isArray() || value.isNull() || value.isCallable()) {
        invalid(QStringLiteral("object"));
    }
    QJsonObject object;
    try {
        object = script_value_to_json(value, budget, kScriptValueMaxDepth, skipped_keys).toObject();
    } catch (const ScriptValueError& error) {
        invalid(error.key().isEmpty() ? QString::fromUtf8(error.what()) : error.key());
    }
    return object;
}

// "size (1..1024): 5000": the argument, what it accepts and what it was given.
[[noreturn]] void out_of_range(const QString& key, double minimum, double maximum, bool whole,
                               const QJsonValue& value) {
    QString given;
    if (value.isDouble()) {
        given = script_number_text(value.toDouble());
    } else if (value.isString()) {
        given = QStringLiteral("\"%1\"").arg(value.toString().left(40));
    } else if (value.isBool()) {
        given = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (value.isArray()) {
        given = QStringLiteral("an array");
    } else if (value.isObject()) {
        given = QStringLiteral("an object");
    } else {
        given = QStringLiteral("null");
    }
    invalid(QStringLiteral("%1 (%2%3..%4): %5")
                .arg(key, whole ? QStringLiteral("whole, ") : QString(), script_number_text(minimum),
                     script_number_text(maximum), given));
}

void check_keys(const QJsonObject& object, const QStringList& allowed) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key())) {
            invalid(it.key());
        }
    }
}

[[nodiscard]] double number(const QJsonObject& object, const QString& key, double fallback, double minimum,
                            double maximum, bool whole) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        out_of_range(key, minimum, maximum, whole, value);
    }
    const double v = value.toDouble();
    if (!std::isfinite(v) || v < minimum || v > maximum || (whole && std::floor(v) != v)) {
        out_of_range(key, minimum, maximum, whole, value);
    }
    return v;
}

[[nodiscard]] int whole_number(const QJsonObject& object, const QString& key, int fallback, int minimum,
                               int maximum) {
    return static_cast<int>(number(object, key, fallback, minimum, maximum, true));
}

[[nodiscard]] bool boolean(const QJsonObject& object, const QString& key, bool fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        invalid(key);
    }
    return value.toBool();
}

[[nodiscard]] QJsonObject sub_object(const QJsonObject& object, const QString& key) {
    if (!object.contains(key)) {
        return QJsonObject();
    }
    const QJsonValue value = object.value(key);
    if (!value.isObject()) {
        invalid(key);
    }
    return value.toObject();
}

[[nodiscard]] QString string(const QJsonObject& object, const QString& key, const QString& fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        invalid(key);
    }
    return value.toString();
}

[[nodiscard]] QColor color(const QJsonObject& object, const QString& key, const QColor& fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QColor parsed(string(object, key, QString()));
    if (!parsed.isValid()) {
        invalid(key);
    }
    return parsed;
}

// The brush settings resolved without saved-brush presets: the built-in
// round and square tips and the tips of the brush tip library.
[[nodiscard]] ScriptStroke resolve_brush(const QJsonObject& settings, const ScriptStrokeTipLookup& library_tip) {
    check_keys(settings, BrushAutomationLibrary::setting_keys());
    if (!string(settings, QStringLiteral("presetId"), QString()).isEmpty()) {
        invalid(QStringLiteral("presetId"));
    }
    ScriptStroke stroke;
    const QString tool = string(settings, QStringLiteral("tool"), QStringLiteral("brush"));
    if (tool != QLatin1String("brush") && tool != QLatin1String("eraser") && tool != QLatin1String("mixer")) {
        invalid(QStringLiteral("tool"));
    }
    stroke.eraser = tool == QLatin1String("eraser");
    stroke.mixer = tool == QLatin1String("mixer");
    const bool brush = !stroke.eraser && !stroke.mixer;
    stroke.color = color(settings, QStringLiteral("color"), stroke.color);
    stroke.background_color = color(settings, QStringLiteral("backgroundColor"), stroke.background_color);
    stroke.size = whole_number(settings, QStringLiteral("size"), stroke.size, 1, 1024);
    stroke.opacity = whole_number(settings, QStringLiteral("opacity"), stroke.opacity, 0, 100);
    if (stroke.mixer && stroke.opacity != 100) {
        invalid(QStringLiteral("opacity: Mixer uses Flow"));
    }
    stroke.flow = whole_number(settings, QStringLiteral("flow"), stroke.flow, 0, 100);
    stroke.softness = whole_number(settings, QStringLiteral("softness"), stroke.softness, 0, 100);
    const double seed = number(settings, QStringLiteral("seed"), 0.0, 0.0, 4294967295.0, true);
    stroke.dynamics.stroke_seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed));
    stroke.dynamics.size_jitter =
        number(settings, QStringLiteral("sizeJitter"), stroke.dynamics.size_jitter, 0.0, 1.0, false);
    stroke.dynamics.scatter = number(settings, QStringLiteral("scatter"), stroke.dynamics.scatter, 0.0, 10.0, false);
    const QString tip_id = string(settings, QStringLiteral("tipId"), QString());
    if (tip_id == builtin_square_brush_tip_id()) {
        stroke.tip_id = tip_id;
    } else if (tip_id.isEmpty() || tip_id == builtin_round_brush_tip_id()) {
        stroke.tip_id = builtin_round_brush_tip_id();
    } else {
        stroke.tip = library_tip ? library_tip(tip_id) : nullptr;
        if (stroke.tip == nullptr) {
            invalid(QStringLiteral("tipId"));
        }
        stroke.tip_id = tip_id;
    }
    if (settings.contains(QStringLiteral("spacing"))) {
        stroke.spacing = number(settings, QStringLiteral("spacing"), 0.25, 0.01, 10.0, false);
    }
    stroke.angle = number(settings, QStringLiteral("angle"), stroke.angle, -180.0, 360.0, false);
    stroke.roundness = whole_number(settings, QStringLiteral("roundness"), stroke.roundness, 1, 100);
    const QJsonObject dynamics = sub_object(settings, QStringLiteral("dynamics"));
    if (!dynamics.isEmpty()) {
        // The dynamics object form needs the saved-brush library.
        invalid(brush ? QStringLiteral("dynamics") : QStringLiteral("dynamics: brush only"));
    }
    const QJsonObject mixer = sub_object(settings, QStringLiteral("mixer"));
    if (!mixer.isEmpty() && !stroke.mixer) {
        invalid(QStringLiteral("mixer: mixer tool only"));
    }
    check_keys(mixer, {QStringLiteral("wet"), QStringLiteral("load"), QStringLiteral("mix"),
                       QStringLiteral("sampleAllLayers")});
    stroke.wet = whole_number(mixer, QStringLiteral("wet"), 50, 0, 100);
    stroke.load = whole_number(mixer, QStringLiteral("load"), 50, 1, 100);
    stroke.mix = whole_number(mixer, QStringLiteral("mix"), 50, 0, 100);
    stroke.sample_all_layers = boolean(mixer, QStringLiteral("sampleAllLayers"), false);
    const QJsonObject pen = sub_object(settings, QStringLiteral("pen"));
    check_keys(pen, {QStringLiteral("pressureSize"), QStringLiteral("pressureOpacity"), QStringLiteral("sizeMinimum"),
                     QStringLiteral("opacityMinimum"), QStringLiteral("tiltShape"),
                     QStringLiteral("tiltMinimumRoundness")});
    stroke.pressure_size = boolean(pen, QStringLiteral("pressureSize"), true);
    stroke.pressure_opacity = boolean(pen, QStringLiteral("pressureOpacity"), true);
    stroke.tilt_shape = boolean(pen, QStringLiteral("tiltShape"), false);
    stroke.size_minimum = whole_number(pen, QStringLiteral("sizeMinimum"), 20, 1, 100);
    stroke.opacity_minimum = whole_number(pen, QStringLiteral("opacityMinimum"), 15, 1, 100);
    stroke.tilt_minimum_roundness = whole_number(pen, QStringLiteral("tiltMinimumRoundness"), 35, 1, 100);
    const QJsonObject smoothing = sub_object(settings, QStringLiteral("smoothing"));
    check_keys(smoothing, {QStringLiteral("amount"), QStringLiteral("pulledString"), QStringLiteral("catchUp"),
                           QStringLiteral("catchUpOnEnd"), QStringLiteral("adjustForZoom"),
                           QStringLiteral("referenceZoom")});
    stroke.smoothing_amount = whole_number(smoothing, QStringLiteral("amount"), 0, 0, 100);
    stroke.pulled_string = boolean(smoothing, QStringLiteral("pulledString"), false);
    stroke.catch_up = boolean(smoothing, QStringLiteral("catchUp"), true);
    stroke.catch_up_on_end = boolean(smoothing, QStringLiteral("catchUpOnEnd"), true);
    stroke.adjust_for_zoom = boolean(smoothing, QStringLiteral("adjustForZoom"), true);
    stroke.reference_zoom = number(smoothing, QStringLiteral("referenceZoom"), 100.0, 0.01, 100000.0, false);
    stroke.airbrush = boolean(settings, QStringLiteral("airbrush"), false);
    if (stroke.airbrush && !brush) {
        invalid(QStringLiteral("airbrush"));
    }
    const QString mode = string(settings, QStringLiteral("mode"), QStringLiteral("normal"));
    if (mode == QLatin1String("behind")) {
        stroke.paint_mode.kind = PaintModeKind::behind;
    } else if (mode == QLatin1String("clear")) {
        stroke.paint_mode.kind = PaintModeKind::clear;
    } else if (mode != QLatin1String("normal")) {
        invalid(QStringLiteral("mode"));
    }
    if (stroke.paint_mode.kind != PaintModeKind::blend && !brush) {
        invalid(QStringLiteral("mode"));
    }
    return stroke;
}

[[nodiscard]] ScriptStrokePoint parse_point(const QJSValue& value, bool timed, bool first, int& previous_time,
                                            ScriptValueBudget& budget) {
    const QJsonObject point = json_object(value, false, budget);
    check_keys(point, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("pressure"), QStringLiteral("xTilt"),
                       QStringLiteral("yTilt"), QStringLiteral("rotation"), QStringLiteral("tangentialPressure"),
                       QStringLiteral("timeMs")});
    if (!point.contains(QStringLiteral("x")) || !point.contains(QStringLiteral("y"))) {
        invalid(QStringLiteral("x/y"));
    }
    ScriptStrokePoint sample;
    sample.x = number(point, QStringLiteral("x"), 0.0, -kMaximumCoordinate, kMaximumCoordinate, false);
    sample.y = number(point, QStringLiteral("y"), 0.0, -kMaximumCoordinate, kMaximumCoordinate, false);
    if (point.contains(QStringLiteral("pressure"))) {
        sample.pressure = static_cast<float>(number(point, QStringLiteral("pressure"), 1.0, 0.0, 1.0, false));
        sample.has_pressure = true;
    }
    if (point.contains(QStringLiteral("xTilt")) != point.contains(QStringLiteral("yTilt"))) {
        invalid(QStringLiteral("xTilt/yTilt"));
    }
    if (point.contains(QStringLiteral("xTilt"))) {
        sample.x_tilt = static_cast<float>(number(point, QStringLiteral("xTilt"), 0.0, -90.0, 90.0, false));
        sample.y_tilt = static_cast<float>(number(point, QStringLiteral("yTilt"), 0.0, -90.0, 90.0, false));
        sample.has_tilt = true;
    }
    if (point.contains(QStringLiteral("rotation"))) {
        sample.rotation = number(point, QStringLiteral("rotation"), 0.0, -360.0, 360.0, false);
        sample.has_rotation = true;
    }
    if (point.contains(QStringLiteral("tangentialPressure"))) {
        sample.tangential_pressure =
            static_cast<float>(number(point, QStringLiteral("tangentialPressure"), 0.0, -1.0, 1.0, false));
        sample.has_tangential_pressure = true;
    }
    if (point.contains(QStringLiteral("timeMs")) != timed) {
        invalid(library_text("timeMs: complete timeline required"));
    }
    if (timed) {
        const int time = static_cast<int>(number(point, QStringLiteral("timeMs"), 0.0, 0.0, kMaximumTimeMs, true));
        if ((first && time != 0) || time < previous_time) {
            invalid(library_text("timeMs order"));
        }
        previous_time = time;
        sample.time_ms = time;
        sample.has_time_ms = true;
    }
    return sample;
}

[[nodiscard]] std::int64_t stroke_ticks(const ScriptStroke& stroke) {
    const std::int64_t last = stroke.points.empty() ? 0 : stroke.points.back().time_ms;
    std::int64_t ticks = 0;
    if (stroke.airbrush) {
        ticks += last / 50;
    }
    if (stroke.smoothing_amount != 0 && stroke.catch_up) {
        ticks += last / 16;
    }
    return ticks;
}

// One growth reserve for a whole batch on a layer that does not yet cover the
// canvas: the layer grows with headroom instead of being copied at every dab
// that passes its edge, and is trimmed once to what was painted.
class BatchGrowthReserve {
public:
    BatchGrowthReserve(MainWindow& window, std::int64_t session_id, std::uint64_t layer_id)
        : window_(window), session_id_(session_id), layer_id_(layer_id) {}
    // A trim that finds no memory leaves the layer with its headroom, which is transparent.
    ~BatchGrowthReserve() {
        try {
            static_cast<void>(close());
        } catch (const std::bad_alloc&) {
            reserve_.reset();
        }
    }
    BatchGrowthReserve(const BatchGrowthReserve&) = delete;
    BatchGrowthReserve& operator=(const BatchGrowthReserve&) = delete;

    void open() {
        if (reserve_) {
            return;
        }
        const Layer* layer = find_layer();
        if (layer == nullptr || layer->kind() != LayerKind::pixel) {
            return;
        }
        const DocumentSession& session = *window_.session_with_id(session_id_);
        const Rect canvas = Rect::from_size(session.document.width(), session.document.height());
        if (unite_rect(layer->bounds(), canvas) != layer->bounds()) {
            reserve_.emplace(layer_id_, canvas);
        }
    }

    // The trimmed layer's bounds, or an empty rectangle when nothing was trimmed.
    [[nodiscard]] QRect close() {
        if (!reserve_) {
            return {};
        }
        QRect trimmed;
        if (Layer* layer = find_layer(); layer != nullptr && reserve_->close(*layer)) {
            const Rect bounds = layer->bounds();
            trimmed = QRect(bounds.x, bounds.y, bounds.width, bounds.height);
        }
        reserve_.reset();
        return trimmed;
    }

private:
    [[nodiscard]] Layer* find_layer() const {
        DocumentSession* session = window_.session_with_id(session_id_);
        return session != nullptr ? session->document.find_layer(layer_id_) : nullptr;
    }

    MainWindow& window_;
    std::int64_t session_id_;
    std::uint64_t layer_id_;
    std::optional<LayerGrowthReserve> reserve_;
};

}  // namespace

const QStringList& BrushAutomationLibrary::setting_keys() {
    static const QStringList keys = {
        QStringLiteral("tool"),     QStringLiteral("color"),     QStringLiteral("backgroundColor"),
        QStringLiteral("size"),     QStringLiteral("opacity"),   QStringLiteral("flow"),
        QStringLiteral("softness"), QStringLiteral("seed"),      QStringLiteral("sizeJitter"),
        QStringLiteral("scatter"),  QStringLiteral("tipId"),     QStringLiteral("presetId"),
        QStringLiteral("spacing"),  QStringLiteral("angle"),     QStringLiteral("roundness"),
        QStringLiteral("dynamics"), QStringLiteral("mixer"),     QStringLiteral("pen"),
        QStringLiteral("smoothing"), QStringLiteral("airbrush"), QStringLiteral("mode")};
    return keys;
}

std::vector<ScriptStroke> read_script_strokes(const QJSValue& strokes, const ScriptStrokeTipLookup& library_tip) {
    if (!strokes.isArray()) {
        invalid(QStringLiteral("strokes"));
    }
    const int count = strokes.property(QStringLiteral("length")).toInt();
    if (count < 1 || count > kMaximumStrokes) {
        invalid(QStringLiteral("strokes.length (1..1000)"));
    }
    std::vector<ScriptStroke> batch;
    batch.reserve(static_cast<std::size_t>(count));
    std::int64_t point_total = 0;
    std::int64_t tick_total = 0;
    ScriptValueBudget budget;
    for (int i = 0; i < count; ++i) {
        const QJSValue value = strokes.property(static_cast<quint32>(i));
        const QJsonObject settings = json_object(value, false, budget, {QStringLiteral("points")});
        ScriptStroke stroke = resolve_brush(settings, library_tip);
        const QJSValue points = value.property(QStringLiteral("points"));
        if (!points.isArray()) {
            invalid(QStringLiteral("points"));
        }
        const int length = points.property(QStringLiteral("length")).toInt();
        point_total += length;
        if (length < 1 || point_total > kMaximumPoints) {
            invalid(QStringLiteral("points.length (1..100000 total)"));
        }
        const bool timed = !points.property(0).property(QStringLiteral("timeMs")).isUndefined();
        if (!timed && stroke.airbrush) {
            invalid(library_text("airbrush requires timeMs"));
        }
        stroke.points.reserve(static_cast<std::size_t>(length));
        int previous_time = 0;
        for (int p = 0; p < length; ++p) {
            stroke.points.push_back(
                parse_point(points.property(static_cast<quint32>(p)), timed, p == 0, previous_time, budget));
        }
        tick_total += stroke_ticks(stroke);
        if (tick_total > kMaximumTicks) {
            invalid(library_text("timeline exceeds 1000000 ticks per batch"));
        }
        batch.push_back(std::move(stroke));
    }
    return batch;
}

bool ScriptEngineHost::stroke_target_paintable(std::int64_t session_id, std::uint64_t layer_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    const Document& document = session->document;
    const Layer* layer = document.find_layer(layer_id);
    // Type is kept as a pixel layer with its text: strokes would be lost at
    // its next render.
    if (layer == nullptr || layer->kind() == LayerKind::group || layer->kind() == LayerKind::text ||
        layer_is_text(*layer) || layer->kind() == LayerKind::smart_object) {
        return false;
    }
    if (layer_effectively_locks_image_pixels(document.layers(), layer_id)) {
        return false;
    }
    if (layer->metadata().contains("velmor.smart_object") || layer_is_vector_shape(*layer)) {
        return false;
    }
    return layer->pixels().format().channel_count >= 3;
}

void ScriptEngineHost::draw_strokes(std::int64_t session_id, std::uint64_t layer_id, const QJSValue& strokes) {
    try {
        bool folder_checked = false;
        const auto library_tip = [this, &folder_checked](const QString& id) {
            BrushTipLibrary& library = window_.brush_tip_library();
            // Once a batch: another process may have changed the folder.
            if (!folder_checked) {
                folder_checked = true;
                if (preset_storage_signature(library.storage_dir()) != library.disk_signature()) {
                    library.refresh_from_disk();
                }
            }
            return library.tip(id);
        };
        const std::vector<ScriptStroke> batch = read_script_strokes(strokes, library_tip);
        if (!stroke_target_paintable(session_id, layer_id)) {
            throw_js_error(tr("Strokes require an unlocked pixel layer."));
            return;
        }
        const int count = static_cast<int>(batch.size());
        // The panel's pictures follow once the whole batch is painted.
        struct BatchFlag {
            ScriptEngineHost& host;
            bool outer;
            ~BatchFlag() {
                host.stroke_batch_running_ = outer;
                if (!outer && host.thumbnails_due_) {
                    host.schedule_refresh_flush();
                }
            }
        } batch_flag{*this, std::exchange(stroke_batch_running_, true)};
        BatchGrowthReserve growth(window_, session_id, layer_id);
        // The trim moves no visible pixel, but caches keyed by the layer's
        // revision are told.
        const auto close_growth = [&] {
            if (const QRect trimmed = growth.close(); !trimmed.isEmpty()) {
                note_pixels_changed(session_id, trimmed, false);
            }
        };
        for (int index = 0; index < count; ++index) {
            const ScriptStroke& stroke = batch[static_cast<std::size_t>(index)];
            if (engine_interrupted()) {
                return;
            }
            if (!stroke_target_paintable(session_id, layer_id)) {
                throw_js_error(tr("The stroke target changed while paused. Inspect the document before continuing."));
                return;
            }
            if (!prepare_mutation(session_id)) {
                return;
            }
            QString label = stroke.preset_name;
            if (label.isEmpty()) {
                label = tr(script_stroke_tool_source(stroke));
            }
            const QString progress = tr("%1: stroke %2 of %3").arg(label).arg(index + 1).arg(count);
            emit painting_progress(progress);
            if (McpActivity* strip = activity_strip()) {
                strip->set_operation(progress, true);
            }
            DocumentSession* session = window_.session_with_id(session_id);
            if (session == nullptr || session->canvas == nullptr) {
                return;
            }
            CanvasWidget* canvas = session->canvas;
            const std::optional<std::uint64_t> previous = session->document.active_layer_id();
            session->document.set_active_layer(layer_id);
            const auto restore_active_layer = [&] {
                if (DocumentSession* again = window_.session_with_id(session_id)) {
                    if (previous) {
                        again->document.set_active_layer(*previous);
                    } else {
                        again->document.clear_active_layer();
                    }
                }
            };
            growth.open();
            QRect changed;
            try {
                changed = canvas->paint_script_stroke(stroke, [this, session_id](const QRect& rect) {
                    if (rect.isEmpty()) {
                        pump_progress_indicator();
                    } else {
                        note_pixels_changed(session_id, rect, false);
                    }
                    return engine_interrupted();
                });
            } catch (...) {
                restore_active_layer();
                throw;
            }
            restore_active_layer();
            if (changed.isEmpty()) {
                complete_mutation(session_id);
            } else {
                note_pixels_changed(session_id, changed, true);
            }
            if (paused()) {
                // A person may paint on the layer meanwhile: their stroke keeps its own reserve.
                close_growth();
            }
            pause_at_edit_boundary();
        }
        close_growth();
    } catch (const std::bad_alloc&) {
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        throw_js_error(tr("Invalid stroke argument: %1").arg(QString::fromUtf8(error.what())));
    }
}

}  // namespace velmor::ui
