// The script library as scripts manage it: rescans, script shortcuts and
// scripts written into the user scripts folder.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QSaveFile>

#include "scripting/script_engine_host.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"

namespace velmor::ui {

namespace {

// Trimmed, "/" separated and cleaned, as install_script normalises it.
[[nodiscard]] QString normalized_script_path(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
}

[[nodiscard]] bool script_path_inside_folder(const QString& path) {
    return !path.isEmpty() && QDir::isRelativePath(path) && !path.startsWith(QLatin1Char('/')) &&
           !path.contains(QLatin1Char(':')) && !path.startsWith(QLatin1String("../")) && path != QLatin1String("..") &&
           !path.contains(QLatin1String("/../")) &&
           QFileInfo(path).suffix().compare(QLatin1String("js"), Qt::CaseInsensitive) == 0;
}

}  // namespace

ScriptScan ScriptEngineHost::rescan_script_library() {
    pump_progress_indicator();
    return window_.rescan_scripts();
}

QString ScriptEngineHost::script_hotkey(const QString& script_id) const {
    const HotkeyCommand* command = window_.hotkeys().find_command(script_hotkey_command_id(script_id));
    if (command == nullptr || command->action.isNull()) {
        return {};
    }
    return command->action->shortcut().toString(QKeySequence::PortableText);
}

bool ScriptEngineHost::set_script_hotkey(const QString& script_id, const QString& shortcut, QString* error) {
    const QString id = script_hotkey_command_id(script_id);
    HotkeyRegistry& registry = window_.hotkeys();
    if (registry.find_command(id) == nullptr) {
        *error = tr("velmor.scripts: no script at \"%1\" (install it or call "
                    "rescan() first).")
                     .arg(script_id);
        return false;
    }
    HotkeyOverrides overrides = registry.overrides();
    const QString trimmed = shortcut.trimmed();
    if (trimmed.isEmpty()) {
        overrides.remove(id);
    } else {
        const QKeySequence sequence = QKeySequence::fromString(trimmed, QKeySequence::PortableText);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown || is_reserved_binding_sequence(sequence)) {
            *error = tr("velmor.scripts: \"%1\" is not a shortcut Velmor can bind "
                        "(use Qt's portable spelling, such "
                        "as \"Ctrl+Alt+D\").")
                         .arg(shortcut);
            return false;
        }
        overrides.insert(id, {sequence});
    }
    registry.apply_overrides(std::move(overrides));
    return true;
}

bool ScriptEngineHost::install_script(const QString& relative_path, const QString& source, QString* error) {
    pump_progress_indicator();
    const QString path = normalized_script_path(relative_path);
    if (!script_path_inside_folder(path)) {
        *error = tr("velmor.scripts: the script path must be a .js file path "
                    "inside the user scripts folder "
                    "(\"Mine/export.js\"), not \"%1\".")
                     .arg(relative_path);
        return false;
    }
    const QString target = QDir(window_.user_scripts_directory()).absoluteFilePath(path);
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = tr("velmor.scripts: could not create the folder for %1.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) || file.write(source.toUtf8()) < 0 ||
        !file.commit()) {
        *error = tr("velmor.scripts: could not write %1.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    (void)window_.rescan_scripts();
    return true;
}

}  // namespace velmor::ui
