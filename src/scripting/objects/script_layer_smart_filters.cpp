// The layer object's smart filter members: each checks that its layer still
// exists and hands the call to the host, which owns the checks, the commit
// and the undo step.

#include "scripting/objects/script_layer_object.h"

#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

using script_objects::ApiCall;

QJSValue ScriptLayerObject::smart_filters() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (read_layer() == nullptr) {
            return QJSValue(QJSValue::UndefinedValue);
        }
        return host_.smart_filters_to_js(session_id_, layer_id_);
    });
}

bool ScriptLayerObject::smart_filters_visible() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> bool {
        return read_layer() != nullptr && host_.smart_filters_visible(session_id_, layer_id_);
    });
}

void ScriptLayerObject::set_smart_filters_visible(bool on) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() != nullptr) {
            host_.set_smart_filters_visible(session_id_, layer_id_, on);
        }
    });
}

int ScriptLayerObject::addSmartFilter(const QString& filter_id, const QJSValue& params, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        if (read_layer() == nullptr) {
            return -1;
        }
        return host_.add_smart_filter(session_id_, layer_id_, filter_id, params, options);
    });
}

void ScriptLayerObject::setSmartFilter(int index, const QJSValue& changes) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() != nullptr) {
            host_.set_smart_filter(session_id_, layer_id_, index, changes);
        }
    });
}

void ScriptLayerObject::removeSmartFilter(int index) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() != nullptr) {
            host_.remove_smart_filter(session_id_, layer_id_, index);
        }
    });
}

void ScriptLayerObject::moveSmartFilter(int from, int to) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() != nullptr) {
            host_.move_smart_filter(session_id_, layer_id_, from, to);
        }
    });
}

void ScriptLayerObject::clearSmartFilters() {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() != nullptr) {
            host_.clear_smart_filters(session_id_, layer_id_);
        }
    });
}

}  // namespace velmor::ui
