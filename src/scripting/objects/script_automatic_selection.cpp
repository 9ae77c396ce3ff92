// The selection's subject, background and object members and a layer's
// removeBackground: the options are read and refused by name, then the
// host's automatic_select and remove_background run the segmentation engine.
// Nothing changes before the engine has answered.

#include <QJsonObject>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <stdexcept>

#include "ai/inference.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_selection_object.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/shell/ai_model_setup.h"

namespace velmor::ui {
namespace {

using script_objects::ApiCall;
using script_objects::host_text;

using Request = ScriptEngineHost::AutomaticSelectionRequest;

// Both lists keep the shared names in the same order, with "intersect" at the end, so a name holds
// the same position in either list: "subtract" is at index 2 in both. Adding a name in the middle
// of one list would break that match.
void read_operation(const QJsonObject& object, bool with_intersect, Request& request) {
    if (with_intersect) {
        request.operation = script_vector::choice(object, QLatin1String("operation"),
                                                  {QLatin1String("replace"), QLatin1String("add"),
                                                   QLatin1String("subtract"), QLatin1String("intersect")},
                                                  0);
    } else {
        // objectSelect comes here, so "intersect" is not among the names it offers; selectSubject
        // and selectBackground take the longer list.
        request.operation = script_vector::choice(
            object, QLatin1String("operation"),
            {QLatin1String("replace"), QLatin1String("add"), QLatin1String("subtract")}, 0);
    }
}

// Shared by the subject and object calls, so that feather keeps the same 0 to 1000 range in both.
// It must run inside the caller's try block, where a refused value becomes a script error.
void read_edges(const QJsonObject& object, Request& request) {
    request.feather = script_vector::number(object, QLatin1String("feather"), 0.0, 0.0, 1000.0);
    request.antialias = script_vector::boolean(object, QLatin1String("antialias"), true);
}

// The host reports failure as text, and an empty string means success. Callers come here once
// their options have been read whole, so the request is never half filled.
void run_request(ScriptEngineHost& host, std::int64_t session_id, const Request& request) {
    const QString error = host.automatic_select(session_id, request);
    if (!error.isEmpty()) {
        host.throw_js_error(error);
    }
}

// selectSubject (kind 0) and selectBackground (kind 1).
void subject_call(ScriptEngineHost& host, std::int64_t session_id, const QJSValue& options, std::uint32_t kind,
                  const char* invalid) {
    // The request is local and filled step by step; a refused option drops it before the host has
    // seen it.
    Request request;
    request.kind = kind;
    try {
        const QJsonObject object = script_vector::object(options, true);
        // Names are checked before values are read, so a misspelt option is reported instead of
        // being passed over.
        script_vector::keys(object, {QLatin1String("operation"), QLatin1String("feather"),
                                     QLatin1String("antialias"), QLatin1String("sampleAllLayers")});
        request.sample_all_layers = script_vector::boolean(object, QLatin1String("sampleAllLayers"), true);
        read_operation(object, true, request);
        read_edges(object, request);
    } catch (const std::invalid_argument& failure) {
        // The caller's template carries the method name and one %1, which takes the text of the
        // exception. This lets both subject calls share the code and still name themselves in the
        // error.
        host.throw_js_error(host_text(invalid).arg(QString::fromUtf8(failure.what())));
        return;
    }
    run_request(host, session_id, request);
}

}  // namespace

// The models are configured before the engine is asked, on each read, so the answer rests on that
// setup. The other two properties keep the same order.
bool ScriptSelectionObject::automaticSelectionAvailable() const {
    configure_automatic_selection_models();
    return ai::segmentation_available();
}

bool ScriptSelectionObject::subjectSelectionAvailable() const {
    configure_automatic_selection_models();
    return ai::subject_selection_available();
}

QString ScriptSelectionObject::objectSelectionModel() const {
    configure_automatic_selection_models();
    // The engine's enum is compared as a plain integer: 1 gives "highQuality" and every other
    // value gives "standard", so a further model would also read as "standard" until it is added
    // here.
    return static_cast<int>(ai::active_sam_model()) == 1 ? QStringLiteral("highQuality") : QStringLiteral("standard");
}

void ScriptSelectionObject::selectSubject(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_,
                            [&] { subject_call(host_, session_id_, options, 0, "Invalid selectSubject option: %1."); });
}

void ScriptSelectionObject::selectBackground(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(
        host_, [&] { subject_call(host_, session_id_, options, 1, "Invalid selectBackground option: %1."); });
}

// Reads a box or a point into the same request type that the subject calls use, then goes through
// run_request. Kind 2 stands for a box and kind 3 for a point, following on from 0 and 1 of
// subject_call.
void ScriptSelectionObject::objectSelect(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        Request request;
        try {
            const QJsonObject object = script_vector::object(options, false);
            script_vector::keys(object, {QLatin1String("rect"), QLatin1String("point"), QLatin1String("operation"),
                                         QLatin1String("sampleAllLayers"), QLatin1String("feather"),
                                         QLatin1String("antialias")});
            const bool rect = object.contains(QLatin1String("rect"));
            // Comparing the two flags catches both bad cases at once: with both keys present it is
            // true == true, with neither it is false == false. One key alone makes them differ and
            // passes.
            if (rect == object.contains(QLatin1String("point"))) {
                script_vector::invalid("rect or point (exactly one)");
            }
            if (rect) {
                const QJsonObject box = script_vector::child_object(object, QLatin1String("rect"));
                // The nested object gets its own name check, since the check above covers the
                // outer names alone.
                script_vector::keys(box, {QLatin1String("x"), QLatin1String("y"), QLatin1String("width"),
                                          QLatin1String("height")});
                // The origin may be negative, so a box can begin left of or above the canvas,
                // while a given width or height has to be at least 1.
                const int x = script_vector::integer(box, QLatin1String("x"), 0, -30000, 30000);
                const int y = script_vector::integer(box, QLatin1String("y"), 0, -30000, 30000);
                const int width = script_vector::integer(box, QLatin1String("width"), 0, 1, 30000);
                const int height = script_vector::integer(box, QLatin1String("height"), 0, 1, 30000);
                request.kind = 2;
                // A QRect built from two points includes both corners, hence the -1: x = 10 with
                // width 5 gives a right edge of 14 and a QRect width of 5. The largest sum, 30000
                // + 30000 - 1, fits an int easily.
                request.box = QRect(QPoint(x, y), QPoint(x + width - 1, y + height - 1));
            } else {
                const QJsonObject point = script_vector::child_object(object, QLatin1String("point"));
                script_vector::keys(point, {QLatin1String("x"), QLatin1String("y")});
                request.kind = 3;
                // Unlike the box, the point is kept as fractional numbers and may not be negative.
                request.point_x = script_vector::required_number(point, QLatin1String("x"), 0.0, 30000.0);
                request.point_y = script_vector::required_number(point, QLatin1String("y"), 0.0, 30000.0);
            }
            read_operation(object, false, request);
            request.sample_all_layers = script_vector::boolean(object, QLatin1String("sampleAllLayers"), true);
            read_edges(object, request);
        } catch (const std::invalid_argument& failure) {
            host_.throw_js_error(host_text("Invalid objectSelect option: %1.").arg(QString::fromUtf8(failure.what())));
            // Leaving here keeps a partly read request from reaching run_request.
            return;
        }
        run_request(host_, session_id_, request);
    });
}

void ScriptLayerObject::removeBackground(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        // Declared outside the try block because the host call after it needs the value.
        bool sample_all_layers = true;
        try {
            const QJsonObject object = script_vector::object(options, true);
            script_vector::keys(object, {QLatin1String("sampleAllLayers")});
            sample_all_layers = script_vector::boolean(object, QLatin1String("sampleAllLayers"), true);
        } catch (const std::invalid_argument& failure) {
            host_.throw_js_error(
                host_text("Invalid removeBackground option: %1.").arg(QString::fromUtf8(failure.what())));
            return;
        }
        // The host follows the convention seen in run_request, where an empty text means success.
        // The layer id is passed along because this call works on one layer and not on the
        // selection.
        const QString error = host_.remove_background(session_id_, layer_id_, sample_all_layers);
        if (!error.isEmpty()) {
            host_.throw_js_error(error);
        }
    });
}

}  // namespace velmor::ui
