// The selection's subject, background and object members and a layer's
// removeBackground: the options are read and refused by name first, then the
// segmentation engine says whether it can run here. Nothing changes before
// the engine has answered.

#include <QJsonObject>

#include <stdexcept>
#include <string>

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

// Why the engine cannot run for `subject` (a subject matte) requests; empty
// when it can. No segmentation runtime is built in here, so a request that
// gets past these checks has no engine to run on either.
QString automatic_selection_refusal(bool subject) {
    configure_automatic_selection_models();
    if (!ai::segmentation_available()) {
        return host_text("Automatic selection is not available in this build (%1).")
            .arg(QString::fromStdString(ai::segmentation_unavailable_reason()));
    }
    if (subject && !ai::subject_selection_available()) {
        return host_text("Select Subject is not included in this build of Velmor; check "
                         "doc.selection.subjectSelectionAvailable.");
    }
    return host_text("Automatic selection failed: %1").arg(host_text("no segmentation engine runs for scripts"));
}

void read_common(const QJsonObject& object, bool with_intersect) {
    if (with_intersect) {
        (void)script_vector::choice(object, QLatin1String("operation"),
                                    {QLatin1String("replace"), QLatin1String("add"), QLatin1String("subtract"),
                                     QLatin1String("intersect")},
                                    0);
    } else {
        (void)script_vector::choice(object, QLatin1String("operation"),
                                    {QLatin1String("replace"), QLatin1String("add"), QLatin1String("subtract")}, 0);
    }
    (void)script_vector::number(object, QLatin1String("feather"), 0.0, 0.0, 1000.0);
    (void)script_vector::boolean(object, QLatin1String("antialias"), true);
}

void subject_call(ScriptEngineHost& host, const QJSValue& options, const char* invalid) {
    try {
        const QJsonObject object = script_vector::object(options, true);
        script_vector::keys(object, {QLatin1String("operation"), QLatin1String("feather"),
                                     QLatin1String("antialias"), QLatin1String("sampleAllLayers")});
        (void)script_vector::boolean(object, QLatin1String("sampleAllLayers"), true);
        read_common(object, true);
    } catch (const std::invalid_argument& failure) {
        host.throw_js_error(host_text(invalid).arg(QString::fromUtf8(failure.what())));
        return;
    }
    host.throw_js_error(automatic_selection_refusal(true));
}

}  // namespace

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
    return static_cast<int>(ai::active_sam_model()) == 1 ? QStringLiteral("highQuality") : QStringLiteral("standard");
}

void ScriptSelectionObject::selectSubject(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] { subject_call(host_, options, "Invalid selectSubject option: %1."); });
}

void ScriptSelectionObject::selectBackground(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] { subject_call(host_, options, "Invalid selectBackground option: %1."); });
}

void ScriptSelectionObject::objectSelect(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        try {
            const QJsonObject object = script_vector::object(options, false);
            script_vector::keys(object, {QLatin1String("rect"), QLatin1String("point"), QLatin1String("operation"),
                                         QLatin1String("sampleAllLayers"), QLatin1String("feather"),
                                         QLatin1String("antialias")});
            const bool rect = object.contains(QLatin1String("rect"));
            if (rect == object.contains(QLatin1String("point"))) {
                script_vector::invalid("rect or point (exactly one)");
            }
            if (rect) {
                const QJsonObject box = script_vector::child_object(object, QLatin1String("rect"));
                script_vector::keys(box, {QLatin1String("x"), QLatin1String("y"), QLatin1String("width"),
                                          QLatin1String("height")});
                (void)script_vector::integer(box, QLatin1String("x"), 0, -30000, 30000);
                (void)script_vector::integer(box, QLatin1String("y"), 0, -30000, 30000);
                (void)script_vector::integer(box, QLatin1String("width"), 0, 1, 30000);
                (void)script_vector::integer(box, QLatin1String("height"), 0, 1, 30000);
            } else {
                const QJsonObject point = script_vector::child_object(object, QLatin1String("point"));
                script_vector::keys(point, {QLatin1String("x"), QLatin1String("y")});
                (void)script_vector::required_number(point, QLatin1String("x"), 0.0, 30000.0);
                (void)script_vector::required_number(point, QLatin1String("y"), 0.0, 30000.0);
            }
            read_common(object, false);
            (void)script_vector::boolean(object, QLatin1String("sampleAllLayers"), true);
        } catch (const std::invalid_argument& failure) {
            host_.throw_js_error(host_text("Invalid objectSelect option: %1.").arg(QString::fromUtf8(failure.what())));
            return;
        }
        host_.throw_js_error(automatic_selection_refusal(false));
    });
}

void ScriptLayerObject::removeBackground(const QJSValue& options) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&] {
        try {
            const QJsonObject object = script_vector::object(options, true);
            script_vector::keys(object, {QLatin1String("sampleAllLayers")});
            (void)script_vector::boolean(object, QLatin1String("sampleAllLayers"), true);
        } catch (const std::invalid_argument& failure) {
            host_.throw_js_error(
                host_text("Invalid removeBackground option: %1.").arg(QString::fromUtf8(failure.what())));
            return;
        }
        host_.throw_js_error(automatic_selection_refusal(true));
    });
}

}  // namespace velmor::ui
