// The script host as the window's factory makes it, and the window's typed
// access to it.

#include "scripting/script_engine_host.h"
#include "scripting/script_manager/script_editor_dialog.h"
#include "scripting/script_member_barrier.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void register_script_engine_host_factory() {
    register_script_manager();
    MainWindow::set_script_host_factory([](MainWindow& window) -> ScriptRunControl* {
        auto* host = new_script_object<ScriptEngineHost>(window);
        QObject::connect(host, &ScriptEngineHost::message_emitted, &window, [&window](int kind, const QString& text) {
            if (kind == static_cast<int>(ScriptEngineHost::MessageKind::Error)) {
                window.show_status_error(text);
            }
        });
        return host;
    });
}

ScriptEngineHost* MainWindow::script_engine_host() {
    if (existing_script_run_control() == nullptr) {
        // Whoever asks for the typed host links this library, so the factory is at hand.
        register_script_engine_host_factory();
    }
    return qobject_cast<ScriptEngineHost*>(script_run_control());
}

ScriptEngineHost* MainWindow::existing_script_engine_host() const noexcept {
    return qobject_cast<ScriptEngineHost*>(existing_script_run_control());
}

}  // namespace velmor::ui
