// Legacy plug-ins for scripts: the scan's list, rescans, the user's folders
// and runs on pixel layers. This build's runner answers that plug-ins run on
// Windows only, so a run that passes the checks changes nothing.

#include <QDir>
#include <QJSEngine>

#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_api_placeholders.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/shell/legacy_plugins_folder.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/window/legacy_plugins.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

bool ScriptEngineHost::apply_legacy_plugin_to_layer(std::int64_t session_id, std::uint64_t layer_id,
                                                    const QString& plugin_id, bool show_dialog,
                                                    const QString& capture_path) {
    // True means that the call ended without an error, not that pixels changed: an empty layer and
    // outcome 1 give true as well.
    pump_progress_indicator();
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        throw_js_error(tr("The document is no longer open."));
        return false;
    }
    const LegacyPluginEntry* entry = find_legacy_plugin(window_, plugin_id.toStdString());
    if (entry == nullptr) {
        throw_js_error(tr("Unknown plug-in id: %1").arg(plugin_id));
        return false;
    }
    // An entry can be listed and still be unable to run. The reason from its probe is passed on to
    // the script.
    if (!entry->probe.supported) {
        throw_js_error(tr("Plug-in %1 cannot run: %2").arg(plugin_id, translate_data_text(entry->probe.reason)));
        return false;
    }
    const Layer* layer = std::as_const(session->document).find_layer(layer_id);
    if (layer == nullptr) {
        throw_js_error(tr("The layer no longer exists."));
        return false;
    }
    if (layer->kind() != LayerKind::pixel) {
        throw_js_error(tr("applyPlugin needs a pixel layer."));
        return false;
    }
    // There is nothing to filter in an empty layer, so it succeeds before the runner is called and
    // takes no undo step.
    if (layer->pixels().empty()) {
        return true;
    }
    // The area to repaint is measured before the run, from the layer as it then stands.
    const Rect render_bounds = layer_render_bounds(*layer);
    const QRect changed(render_bounds.x, render_bounds.y, render_bounds.width, render_bounds.height);
    const bool unattended = unattended_run();
    // An unattended run shows the dialog only when it is to be captured. With show_dialog true and
    // no capture path, dialog is false and run_unattended true; with a path both are true. In an
    // attended run dialog is true and run_unattended false.
    const bool dialog = show_dialog && (!unattended || !capture_path.isEmpty());
    const bool run_unattended = !show_dialog || unattended;
    const QString native_capture = capture_path.isEmpty() ? QString() : QDir::toNativeSeparators(capture_path);
    QString error;
    // The undo step is passed as a callback, so none is taken unless the runner calls for it.
    const int outcome = apply_legacy_plugin(
        window_, *session, layer_id, *entry, dialog, [this, session_id] { (void)prepare_mutation(session_id); }, &error,
        native_capture, run_unattended);
    // Outcome 0 repaints the measured area and closes the change, and 1 succeeds with nothing to
    // repaint. Outcomes 2 and 3 raise an error, while any other value returns false without one.
    switch (outcome) {
        case 0:
            note_pixels_changed(session_id, changed, true);
            return true;
        case 1:
            return true;
        case 2:
            throw_js_error(tr("Plug-in %1 was cancelled.").arg(plugin_id));
            return false;
        case 3:
            throw_js_error(tr("Plug-in %1 failed: %2").arg(plugin_id, error));
            return false;
        default:
            return false;
    }
}

// Builds a new array from the entries of the last scan and does not scan again. Without an engine
// no array can be made, and the result is undefined.
QJSValue ScriptEngineHost::legacy_plugin_list() {
    QJSEngine* script_engine = engine();
    if (script_engine == nullptr) {
        return {};
    }
    QJSValue list = script_engine->newArray();
    quint32 index = 0;
    for (const LegacyPluginEntry& entry : legacy_plugin_entries(window_)) {
        QJSValue object = script_engine->newObject();
        object.setProperty(QStringLiteral("id"), QString::fromStdString(entry.id));
        object.setProperty(QStringLiteral("name"), QString::fromStdString(entry.probe.display_name));
        object.setProperty(QStringLiteral("category"), QString::fromStdString(entry.probe.category));
        // Scripts get forward slashes on every platform, so a path can be compared or joined in
        // one way.
        object.setProperty(QStringLiteral("path"), QDir::fromNativeSeparators(entry.path));
        object.setProperty(QStringLiteral("supported"), entry.probe.supported);
        // The translated reason is stripped of direction isolates, invisible characters that would
        // get in the way when a script compares or prints the text.
        object.setProperty(QStringLiteral("reason"),
                           without_direction_isolates(translate_data_text(entry.probe.reason)));
        object.setProperty(QStringLiteral("architecture"), QString::fromStdString(entry.probe.architecture));
        list.setProperty(index++, object);
    }
    return list;
}

void ScriptEngineHost::rescan_legacy_plugins() { rescan_legacy_plugin_folders(window_, nullptr); }

QStringList ScriptPluginsObject::folders() const { return stored_legacy_plugin_folders(); }

// The folders are stored before the rescan so that it can take them into account, and a following
// list() reflects the new setting.
void ScriptPluginsObject::set_folders(const QStringList& folders) {
    const script_objects::ApiCall call(host_);
    set_stored_legacy_plugin_folders(folders);
    host_.rescan_legacy_plugins();
}

// Reading this has an effect: it runs ensure_legacy_plugins_folder first. An empty string means
// that there is no path or that the folder could not be provided.
QString ScriptPluginsObject::folder() const {
    const QString path = legacy_plugins_folder_path();
    if (path.isEmpty() || !ensure_legacy_plugins_folder(nullptr)) {
        return {};
    }
    return QDir::fromNativeSeparators(path);
}

// Gives the entries as they stand; a script that expects new files in the folders calls rescan()
// instead.
QJSValue ScriptPluginsObject::list() {
    const script_objects::ApiCall call(host_);
    return host_.legacy_plugin_list();
}

// Scans and then builds the list within one bracket, so the script receives the new entries
// without a second call.
QJSValue ScriptPluginsObject::rescan() {
    const script_objects::ApiCall call(host_);
    host_.rescan_legacy_plugins();
    return host_.legacy_plugin_list();
}

}  // namespace velmor::ui
