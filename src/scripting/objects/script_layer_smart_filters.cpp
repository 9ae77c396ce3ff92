// The layer object's smart object and smart filter members: each checks that
// its layer still exists and hands the call to the host, which owns the
// checks, the commit and the undo step.

#include "scripting/objects/script_layer_object.h"

#include <QJSEngine>

#include <optional>

#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

using script_objects::ApiCall;

// A layer that is gone reads as undefined; otherwise the host's value is passed on unchanged, so
// its shape is decided there.
QJSValue ScriptLayerObject::smart_filters() const {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (read_layer() == nullptr) {
            return QJSValue(QJSValue::UndefinedValue);
        }
        return host_.smart_filters_to_js(session_id_, layer_id_);
    });
}

// The test short-circuits: without a layer the host isn't asked, and the answer is false, the same
// as for hidden filters.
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

// Both params and options go to the host unparsed. The -1 for a layer that is gone can't be
// mistaken for a filter's index, since those count from 0.
int ScriptLayerObject::addSmartFilter(const QString& filter_id, const QJSValue& params, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        if (read_layer() == nullptr) {
            return -1;
        }
        return host_.add_smart_filter(session_id_, layer_id_, filter_id, params, options);
    });
}

namespace {

// A Smart Filter's index as the member reads it; none after the refusal.
std::optional<int> filter_index(ScriptEngineHost& host, const char* member, const char* argument,
                                const QJSValue& value) {
    // The filter count isn't passed in, so an index past the end has to be caught by the host.
    // Callers must test the optional and not the number, because 0 is a valid index.
    return ScriptArguments(host, QLatin1String(member))
        .whole(QLatin1String(argument), value, script_objects::host_text("a Smart Filter's index from 0"));
}

}  // namespace

void ScriptLayerObject::setSmartFilter(const QJSValue& index_value, const QJSValue& changes) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        // The condition tests whether the optional holds a value, so index 0 passes and only a
        // refused argument skips the host call.
        if (const std::optional<int> index = filter_index(host_, "setSmartFilter", "index", index_value)) {
            host_.set_smart_filter(session_id_, layer_id_, *index, changes);
        }
    });
}

void ScriptLayerObject::removeSmartFilter(const QJSValue& index_value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        if (const std::optional<int> index = filter_index(host_, "removeSmartFilter", "index", index_value)) {
            host_.remove_smart_filter(session_id_, layer_id_, *index);
        }
    });
}

void ScriptLayerObject::moveSmartFilter(const QJSValue& from_value, const QJSValue& to_value) {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        if (read_layer() == nullptr) {
            return;
        }
        const std::optional<int> from = filter_index(host_, "moveSmartFilter", "from", from_value);
        // The second argument is read only once the first has been accepted, so a call with two
        // bad arguments is refused for "from" alone.
        const std::optional<int> to = from ? filter_index(host_, "moveSmartFilter", "to", to_value) : std::nullopt;
        if (from && to) {
            host_.move_smart_filter(session_id_, layer_id_, *from, *to);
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

// There are three outcomes: undefined when the layer is gone, null when the host has no smart
// object information or there is no engine, and otherwise a new object filled from that
// information.
QJSValue ScriptLayerObject::getSmartObject() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (read_layer() == nullptr) {
            return QJSValue(QJSValue::UndefinedValue);
        }
        const std::optional<ScriptEngineHost::SmartObjectInfo> info = host_.smart_object_info(session_id_, layer_id_);
        QJSEngine* engine = host_.engine();
        if (!info || engine == nullptr) {
            return QJSValue(QJSValue::NullValue);
        }
        // The object is built anew on each call, so a script that writes to its properties changes
        // its own copy and not the layer.
        QJSValue result = engine->newObject();
        result.setProperty(QStringLiteral("linked"), info->linked);
        result.setProperty(QStringLiteral("fileName"), info->file_name);
        result.setProperty(QStringLiteral("path"), info->path);
        result.setProperty(QStringLiteral("relativePath"), info->relative_path);
        result.setProperty(QStringLiteral("missing"), info->missing);
        result.setProperty(QStringLiteral("changed"), info->changed);
        result.setProperty(QStringLiteral("sourceId"), info->source_id);
        result.setProperty(QStringLiteral("width"), info->width);
        result.setProperty(QStringLiteral("height"), info->height);
        result.setProperty(QStringLiteral("resolution"), info->resolution);
        // The quad becomes one flat array in the order the host holds it, with its length set up
        // front. The cast makes the index a quint32, the type QJSValue takes for array elements.
        QJSValue quad = engine->newArray(static_cast<uint>(info->quad.size()));
        for (std::size_t i = 0; i < info->quad.size(); ++i) {
            quad.setProperty(static_cast<quint32>(i), info->quad[i]);
        }
        result.setProperty(QStringLiteral("quad"), quad);
        return result;
    });
}

namespace {

using SmartObjectCall = int (ScriptEngineHost::*)(std::int64_t, std::uint64_t, QString*);

// The host's count; a 0 with a reason raises the reason.
int smart_object_call(ScriptEngineHost& host, SmartObjectCall call, std::int64_t session_id, std::uint64_t layer_id) {
    QString message;
    const int count = (host.*call)(session_id, layer_id, &message);
    // Both conditions are needed. A 0 with an empty message is an ordinary result and is returned
    // quietly, while a message that comes with a count of 3, say, is dropped and the 3 returned.
    if (count == 0 && !message.isEmpty()) {
        host.throw_js_error(message);
    }
    return count;
}

}  // namespace

// A layer that is gone gives 0 without reaching the wrapper, so no reason is raised from there.
int ScriptLayerObject::updateSmartObject() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        if (read_layer() == nullptr) {
            return 0;
        }
        return smart_object_call(host_, &ScriptEngineHost::update_smart_object, session_id_, layer_id_);
    });
}

// Follows the same path as updateSmartObject and differs only in the host function it hands to the
// wrapper.
int ScriptLayerObject::rerenderSmartObject() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        if (read_layer() == nullptr) {
            return 0;
        }
        return smart_object_call(host_, &ScriptEngineHost::rerender_smart_object, session_id_, layer_id_);
    });
}

}  // namespace velmor::ui
