#pragma once

// What the document and layer objects ask of the script host, in one place.
// Each call goes to the host's own operation when the host provides it and
// otherwise to the window's sessions directly, so the objects work against
// whichever host they are built with. GUI thread only.

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/process/work_cancel.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui::script_objects {

[[nodiscard]] inline QString host_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::ScriptEngineHost", text);
}

// A path the system would cut short at its NUL character, and so read or
// write another file than the one named: every member that takes a path
// refuses it, as it refuses a missing or unreadable path.
[[nodiscard]] inline bool path_holds_nul(const QString& path) { return path.contains(QChar(u'\0')); }

// The path as messages show it: native separators, a NUL written "\0".
[[nodiscard]] inline QString shown_path(const QString& path) {
    return QDir::toNativeSeparators(QString(path).replace(QChar(u'\0'), QStringLiteral("\\0")));
}

// Why a path that holds a NUL is refused.
[[nodiscard]] inline QString nul_path_reason() { return host_text("The path holds a NUL character."); }

// The refusal of members that would change pixels a layer renders from its
// content (text, shape, smart object): the next edit of that content draws
// them again, and the change would be lost without a word.
[[nodiscard]] inline QString procedural_pixels_message() {
    return QCoreApplication::translate("velmor::ui::MainWindow",
                                       "Rasterize Text, Smart Object, and Shape layers before editing their pixels");
}

// Opens the host's API-call bracket and closes it on every way out.
// While open, long work below it (readers, and every file it writes, which
// a cancel leaves as it was) gives up once the run is cancelled.
class ApiCall {
public:
    explicit ApiCall(ScriptEngineHost& host)
        : host_(host), cancel_([&host] { return host.external_interrupt_requested(); }) {
        host_.begin_api_call();
    }
    ~ApiCall() { host_.end_api_call(); }
    ApiCall(const ApiCall&) = delete;
    ApiCall& operator=(const ApiCall&) = delete;

private:
    ScriptEngineHost& host_;
    ScopedCancelCheck cancel_;
};

// Runs a member's body; a standard exception from the core becomes the
// script error with its text, and the member answers its neutral result. A
// failed allocation goes on to the member barrier, which names the member.
template <typename Body>
auto guarded(ScriptEngineHost& host, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        host.throw_js_error(QString::fromUtf8(error.what()));
        if constexpr (!std::is_void_v<decltype(body())>) {
            return decltype(body()){};
        }
    }
}

template <typename Host>
DocumentSession* session_of(Host& host, std::int64_t session_id) {
    return host.window().session_with_id(session_id);
}

template <typename Host>
Document* session_document(Host& host, std::int64_t session_id) {
    if constexpr (requires { host.session_document(session_id); }) {
        return host.session_document(session_id);
    } else {
        DocumentSession* session = session_of(host, session_id);
        return session != nullptr ? &session->document : nullptr;
    }
}

template <typename Host>
const Document* session_document_const(Host& host, std::int64_t session_id) {
    if constexpr (requires { host.session_document_const(session_id); }) {
        return host.session_document_const(session_id);
    } else {
        DocumentSession* session = session_of(host, session_id);
        return session != nullptr ? &session->document : nullptr;
    }
}

template <typename Host>
void reveal_layer_row(Host& host, std::int64_t session_id, std::uint64_t layer_id) {
    if constexpr (requires { host.reveal_layer_row(session_id, layer_id); }) {
        host.reveal_layer_row(session_id, layer_id);
    }
}

}  // namespace velmor::ui::script_objects
