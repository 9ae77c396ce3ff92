// The script library as scripts manage it: rescans, script shortcuts and
// scripts written into the user scripts folder.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>

#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/shell/text_file_save.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"

namespace velmor::ui {

namespace {

// Trimmed, "/" separated and cleaned, as install_script normalises it.
[[nodiscard]] QString normalized_script_path(const QString& path) {
    // Cleaning also resolves inner ".." steps, so a relative path can keep them at its front
    // alone: "Mine/../../x.js" becomes "../x.js", which script_path_inside_folder() refuses.
    return QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
}

// Judges the text alone and expects a path from normalized_script_path(); links are left to
// resolves_within(). The colon is refused because "C:x.js" counts as relative on Windows yet names
// a drive.
[[nodiscard]] bool script_path_inside_folder(const QString& path) {
    return !path.isEmpty() && QDir::isRelativePath(path) && !path.startsWith(QLatin1Char('/')) &&
           !path.contains(QLatin1Char(':')) && !path.startsWith(QLatin1String("../")) && path != QLatin1String("..") &&
           !path.contains(QLatin1String("/../")) &&
           QFileInfo(path).suffix().compare(QLatin1String("js"), Qt::CaseInsensitive) == 0;
}

// The slash is part of the comparison so that "/data/scripts2" does not pass as lying within
// "/data/scripts". An empty canonical path, which Qt returns for something that does not exist, is
// refused.
[[nodiscard]] bool canonical_path_within(const QString& canonical, const QString& root) {
    return !canonical.isEmpty() && (canonical == root || canonical.startsWith(root + QLatin1Char('/')));
}

// Whether `target` stays inside the folder `root` (canonical) once links are
// followed: its deepest existing folder, and the file itself when it is a
// link, a dangling one included.
[[nodiscard]] bool resolves_within(const QString& target, const QString& root) {
    QFileInfo ancestor(QFileInfo(target).absolutePath());
    // The folders of a new script may not exist yet, and a missing path has no canonical form, so
    // this climbs to the nearest folder that does exist. At the top of the file system a folder is
    // its own parent, which ends the loop.
    while (!ancestor.exists() && ancestor.absoluteFilePath() != ancestor.absolutePath()) {
        ancestor = QFileInfo(ancestor.absolutePath());
    }
    if (!canonical_path_within(ancestor.canonicalFilePath(), root)) {
        return false;
    }
    const QFileInfo file(target);
    if (!file.isSymLink()) {
        return true;
    }
    // A dangling link is judged by the folder its target would be created in; when that folder is
    // missing too, its canonical path is empty and the answer is no.
    const QFileInfo linked(file.symLinkTarget());
    return linked.exists() ? canonical_path_within(linked.canonicalFilePath(), root)
                           : canonical_path_within(QFileInfo(linked.absolutePath()).canonicalFilePath(), root);
}

}  // namespace

ScriptScan ScriptEngineHost::rescan_script_library() {
    pump_progress_indicator();
    return window_.rescan_scripts();
}

QString ScriptEngineHost::script_hotkey(const QString& script_id) const {
    const HotkeyCommand* command = window_.hotkeys().find_command(script_hotkey_command_id(script_id));
    // The result is empty both for an unknown script and for one without a shortcut, so it cannot
    // tell the two apart.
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
    // Works on a copy of the overrides and hands the full set back, so the other commands keep
    // theirs. An empty shortcut removes this script's entry.
    HotkeyOverrides overrides = registry.overrides();
    const QString trimmed = shortcut.trimmed();
    if (trimmed.isEmpty()) {
        overrides.remove(id);
    } else {
        const QKeySequence sequence = QKeySequence::fromString(trimmed, QKeySequence::PortableText);
        // The count is tested first because an empty sequence has no element 0. Chords such as
        // "Ctrl+K, Ctrl+C" count as 2 and are refused, and a key Qt cannot parse shows up as
        // Key_unknown.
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
    const QString refused = tr("velmor.scripts: the script path must be a .js file path "
                               "inside the user scripts folder "
                               "(\"Mine/export.js\"), not \"%1\".")
                                .arg(script_objects::shown_path(relative_path));
    // The system would cut the name at the NUL and write another file.
    if (!script_path_inside_folder(path) || script_objects::path_holds_nul(path)) {
        *error = refused;
        return false;
    }
    const QString folder = window_.user_scripts_directory();
    QDir().mkpath(folder);
    // Needs the folder to exist, hence the mkpath() before it. Should that fail, the root is empty
    // and the check below refuses the path.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString target = QDir(folder).absoluteFilePath(path);
    // Checked before the missing folders are made, and again after, so that
    // no link in the path leads the folders or the file out of the user's
    // scripts folder.
    if (root.isEmpty() || !resolves_within(target, root)) {
        *error = refused;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = tr("velmor.scripts: could not create the folder for %1.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    if (!resolves_within(target, root)) {
        *error = refused;
        return false;
    }
    QString reason;
    if (!save_text_file_atomically(target, source.toUtf8(), &reason)) {
        *error = tr("velmor.scripts: could not write %1: %2.").arg(QDir::toNativeSeparators(target), reason);
        return false;
    }
    (void)window_.rescan_scripts();
    return true;
}

}  // namespace velmor::ui
