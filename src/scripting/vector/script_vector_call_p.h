#pragma once

// The frame every vector, path and selection-from-path member runs in: the
// host's API-call bracket, and any exception turned into the script error
// "Invalid vector option or target: %1." with the exception's text, the
// member answering its neutral result. GUI thread only.

#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include <QJSValue>
#include <QString>

#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_values.h"

namespace velmor::ui::script_vector {

[[nodiscard]] inline QString vector_error_message(const char* name) {
    return script_objects::host_text("Invalid vector option or target: %1.").arg(QString::fromUtf8(name));
}

// The message above for any exception, with the words a choice takes.
[[nodiscard]] inline QString vector_error_message(const std::exception& error) {
    QString message = vector_error_message(error.what());
    if (const auto* choice = dynamic_cast<const VectorChoiceError*>(&error)) {
        message += QLatin1Char(' ') + script_objects::host_text("%1 takes %2.")
                                          .arg(QString::fromUtf8(error.what()), choice->takes());
    }
    return message;
}

template <typename Body>
auto vector_call(ScriptEngineHost& host, Body&& body) -> decltype(body()) {
    script_objects::ApiCall call(host);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        host.throw_js_error(vector_error_message(error));
        if constexpr (!std::is_void_v<decltype(body())>) {
            return decltype(body()){};
        }
    }
}

// A name given by a script as UTF-8 without direction-isolate marks, the
// text as the engine would convert it, undefined meaning none (""); a value
// beyond the conversion limits is "name".
[[nodiscard]] std::string name_text(const QJSValue& value);

}  // namespace velmor::ui::script_vector
