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
#include "scripting/objects/script_values.h"
#include "scripting/script_brush_arguments.h"
#include "scripting/script_engine_host.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"

namespace velmor::ui {

namespace {

// Limits for one batch. Points and ticks are summed over its strokes, not counted per stroke. The
// error texts below spell out 1000, 100000 and 1000000 as words of their own, so a changed limit
// needs its message changed too.
constexpr int kMaximumStrokes = 1000;
constexpr std::int64_t kMaximumPoints = 100000;
constexpr std::int64_t kMaximumTicks = 1000000;
// Coordinates may be negative, down to the same distance, so strokes can start or end outside the
// canvas. The time limit is one hour in milliseconds and applies to each point's timeMs.
constexpr double kMaximumCoordinate = 100000.0;
constexpr double kMaximumTimeMs = 3600000.0;

using brush_input::invalid;

// The brush library's translation context for its timeline texts.
[[nodiscard]] QString library_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::BrushAutomationLibrary", source);
}

// Reads one point and checks it against its stroke. timed says whether the stroke has a timeline,
// and previous_time carries the last accepted time from one call to the next, so points must be
// parsed in order. The code after each invalid call counts on it not returning.
[[nodiscard]] ScriptStrokePoint parse_point(const QJSValue& value, bool timed, bool first, int& previous_time,
                                            ScriptValueBudget& budget) {
    const QJsonObject point = script_brush_json_object(value, false, budget);
    brush_input::keys(point, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("pressure"),
                              QStringLiteral("xTilt"), QStringLiteral("yTilt"), QStringLiteral("rotation"),
                              QStringLiteral("tangentialPressure"), QStringLiteral("timeMs")});
    if (!point.contains(QStringLiteral("x")) || !point.contains(QStringLiteral("y"))) {
        invalid(QStringLiteral("x/y"));
    }
    ScriptStrokePoint sample;
    sample.x = brush_input::number(point, QStringLiteral("x"), 0.0, -kMaximumCoordinate, kMaximumCoordinate, false);
    sample.y = brush_input::number(point, QStringLiteral("y"), 0.0, -kMaximumCoordinate, kMaximumCoordinate, false);
    // The has_ values tell a setting the script gave from one it left out, even when both hold the
    // same number: a pressure of 1.0 is marked as given, a missing one is not.
    if (point.contains(QStringLiteral("pressure"))) {
        sample.pressure =
            static_cast<float>(brush_input::number(point, QStringLiteral("pressure"), 1.0, 0.0, 1.0, false));
        sample.has_pressure = true;
    }
    // Tilt is accepted only as a pair. The comparison is true when exactly one of the two keys is
    // present, so the block below needs to look for just one of them.
    if (point.contains(QStringLiteral("xTilt")) != point.contains(QStringLiteral("yTilt"))) {
        invalid(QStringLiteral("xTilt/yTilt"));
    }
    if (point.contains(QStringLiteral("xTilt"))) {
        sample.x_tilt =
            static_cast<float>(brush_input::number(point, QStringLiteral("xTilt"), 0.0, -90.0, 90.0, false));
        sample.y_tilt =
            static_cast<float>(brush_input::number(point, QStringLiteral("yTilt"), 0.0, -90.0, 90.0, false));
        sample.has_tilt = true;
    }
    if (point.contains(QStringLiteral("rotation"))) {
        sample.rotation = brush_input::number(point, QStringLiteral("rotation"), 0.0, -360.0, 360.0, false);
        sample.has_rotation = true;
    }
    if (point.contains(QStringLiteral("tangentialPressure"))) {
        sample.tangential_pressure =
            static_cast<float>(brush_input::number(point, QStringLiteral("tangentialPressure"), 0.0, -1.0, 1.0, false));
        sample.has_tangential_pressure = true;
    }
    // The timeline covers the whole stroke or none of it. If the first point has timeMs, a later
    // one without it is rejected, and so is a later one with timeMs when the first had none.
    if (point.contains(QStringLiteral("timeMs")) != timed) {
        invalid(library_text("timeMs: complete timeline required"));
    }
    if (timed) {
        const int time =
            static_cast<int>(brush_input::number(point, QStringLiteral("timeMs"), 0.0, 0.0, kMaximumTimeMs, true));
        // A timeline starts at 0 and never runs backwards, but equal times are allowed: 0, 40, 40,
        // 90 passes, while 0, 40, 30 fails at the third point.
        if ((first && time != 0) || time < previous_time) {
            invalid(library_text("timeMs order"));
        }
        previous_time = time;
        sample.time_ms = time;
        sample.has_time_ms = true;
    }
    return sample;
}

// Estimates the timer work of a stroke from its last time, one tick per 50 ms for airbrush and one
// per 16 ms for smoothing with catch-up. Whole-number division drops the rest: a stroke of 1000 ms
// with both costs 20 + 62 = 82 ticks. Since times never decrease, the last point holds the longest
// time.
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
    // Starts closed and keeps ids instead of pointers. The layer is looked up again at each use,
    // because the document may have been closed or the layer deleted between strokes.
    BatchGrowthReserve(MainWindow& window, std::int64_t session_id, std::uint64_t layer_id)
        : window_(window), session_id_(session_id), layer_id_(layer_id) {}
    // A trim that finds no memory leaves the layer with its headroom, which is transparent.
    ~BatchGrowthReserve() {
        // An exception that escaped a destructor would end the program, so running out of memory
        // is swallowed here and the reserve dropped.
        try {
            static_cast<void>(close());
        } catch (const std::bad_alloc&) {
            reserve_.reset();
        }
    }
    // Two copies would each try to trim the same layer, so the reserve has one owner.
    BatchGrowthReserve(const BatchGrowthReserve&) = delete;
    BatchGrowthReserve& operator=(const BatchGrowthReserve&) = delete;

    // Can be called before each stroke: it does nothing while a reserve is open, and starts a new
    // one after close.
    void open() {
        if (reserve_) {
            return;
        }
        const Layer* layer = find_layer();
        if (layer == nullptr || layer->kind() != LayerKind::pixel) {
            return;
        }
        // The session can be dereferenced unchecked, since find_layer has just found the layer
        // through it.
        const DocumentSession& session = *window_.session_with_id(session_id_);
        const Rect canvas = Rect::from_size(session.document.width(), session.document.height());
        // The union equals the layer's bounds only when the layer already covers the canvas. A 100
        // by 100 layer on an 800 by 600 canvas gives a larger union and gets a reserve; a layer
        // that reaches past the canvas on each side needs none.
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
        // If the layer has gone there is nothing to trim, and the reserve is simply dropped below,
        // which also lets a later open start afresh.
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

// Turns the script's array into strokes, or fails as a whole at the first bad value, so a caller
// never gets half a batch. One value budget is shared by the settings and points of the whole
// batch.
std::vector<ScriptStroke> read_script_strokes(const QJSValue& strokes, const BrushAutomationLibrary& library) {
    if (!strokes.isArray()) {
        invalid(QStringLiteral("strokes"));
    }
    const int count = strokes.property(QStringLiteral("length")).toInt();
    // Checked before reserve, so the length a script claims cannot decide how much memory is
    // taken. The same order holds for the points below.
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
        // The points are named apart here and read from the script value itself further down, one
        // at a time, after their count has been checked.
        const QJsonObject settings = script_brush_json_object(value, false, budget, {QStringLiteral("points")});
        ScriptStroke stroke = library.resolve(settings);
        const QJSValue points = value.property(QStringLiteral("points"));
        if (!points.isArray()) {
            invalid(QStringLiteral("points"));
        }
        const int length = points.property(QStringLiteral("length")).toInt();
        // The sum is taken before the test, so the limit is for the batch: two strokes of 60000
        // and 50000 points fail at the second one, though each alone would pass.
        point_total += length;
        if (length < 1 || point_total > kMaximumPoints) {
            invalid(QStringLiteral("points.length (1..100000 total)"));
        }
        // The first point decides whether the stroke is timed, and parse_point holds the others to
        // it. Airbrush needs a timeline because its build-up is counted from elapsed time.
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
        // Can be summed only after the points are parsed, since the cost depends on the last
        // point's time.
        tick_total += stroke_ticks(stroke);
        if (tick_total > kMaximumTicks) {
            invalid(library_text("timeline exceeds 1000000 ticks per batch"));
        }
        batch.push_back(std::move(stroke));
    }
    return batch;
}

std::vector<ScriptStroke> ScriptEngineHost::parse_brush_strokes(const QJSValue& strokes) {
    // These tests repeat those in read_script_strokes so that a malformed batch is turned away
    // before the brush library is refreshed.
    if (!strokes.isArray()) {
        invalid(QStringLiteral("strokes"));
    }
    const int count = strokes.property(QStringLiteral("length")).toInt();
    if (count < 1 || count > kMaximumStrokes) {
        invalid(QStringLiteral("strokes.length (1..1000)"));
    }
    BrushAutomationLibrary& library = window_.brush_automation_library();
    library.refresh();
    return read_script_strokes(strokes, library);
}

// Answers for the moment of the call only. draw_strokes asks again before each stroke, because the
// layer may be locked, converted or deleted in between.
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
    // The kind alone does not settle it: a layer of another kind can carry smart object metadata
    // or be a vector shape, and both are refused here.
    if (layer->metadata().contains("velmor.smart_object") || layer_is_vector_shape(*layer)) {
        return false;
    }
    // Pixels with one or two channels are refused; a colour brush needs at least three.
    return layer->pixels().format().channel_count >= 3;
}

// Parses the whole batch before it touches the document, so a bad last stroke leaves the layer
// unpainted. Each stroke then gets its own mutation bracket, with a possible pause after it. Bad
// arguments and an unfit layer become script errors.
void ScriptEngineHost::draw_strokes(std::int64_t session_id, std::uint64_t layer_id, const QJSValue& strokes) {
    try {
        const std::vector<ScriptStroke> batch = parse_brush_strokes(strokes);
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
                // Puts back the value found on entry, so a batch nested in another does not end
                // the outer one. Only the outermost batch schedules the refresh that was held
                // back.
                host.stroke_batch_running_ = outer;
                if (!outer && host.thumbnails_due_) {
                    host.schedule_refresh_flush();
                }
            }
        } batch_flag{*this, std::exchange(stroke_batch_running_, true)};
        // Declared after batch_flag and therefore destroyed before it: on an early return the
        // layer is trimmed before the batch ends and the refresh is scheduled.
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
            // An interrupted run stops between strokes; this method does not take back the strokes
            // already painted.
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
            // Looked up again for each stroke, because a pointer from the previous round may be
            // stale after a pause.
            DocumentSession* session = window_.session_with_id(session_id);
            if (session == nullptr || session->canvas == nullptr) {
                return;
            }
            CanvasWidget* canvas = session->canvas;
            // The canvas is given no layer id, so the target is made the active layer for the
            // length of the stroke. The earlier choice, which may be no layer at all, is put back
            // on the normal path and on an exception.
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
                // The canvas calls back while it paints. An empty rectangle means there is nothing
                // new to show and only keeps the progress display alive; otherwise the area is
                // reported as not yet final. The return value tells the canvas whether the run was
                // interrupted.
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
            // Ends the bracket that prepare_mutation began. A stroke that touched nothing
            // completes it directly; a painted one reports its whole area, this time with true as
            // the final change.
            if (changed.isEmpty()) {
                complete_mutation(session_id);
            } else {
                note_pixels_changed(session_id, changed, true);
            }
            if (paused()) {
                // A person may paint on the layer meanwhile: their stroke keeps its own reserve.
                close_growth();
            }
            // The pause comes once the bracket is finished and the active layer restored, so a
            // person finds the document in a settled state. The tests at the top of the loop then
            // run again before the next stroke.
            pause_at_edit_boundary();
        }
        close_growth();
    } catch (const std::bad_alloc&) {
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        // bad_alloc is itself a std::exception, so its handler has to stay ahead of this one, or
        // running out of memory would be reported as a bad argument.
        throw_js_error(tr("Invalid stroke argument: %1").arg(QString::fromUtf8(error.what())));
    }
}

}  // namespace velmor::ui
