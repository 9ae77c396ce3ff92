// `velmor.scripts` and `velmor.recovery`: the script library and the recovery
// copies as scripts see them.

#include <QDir>
#include <QJSEngine>

#include <cstdint>
#include <vector>

#include "core/process/path_text.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_api_placeholders.h"
#include "scripting/script_engine_host.h"
#include "ui/recovery/recovery_instance_folder.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// A default-built QJSValue is undefined, so null has to be asked for by name.
[[nodiscard]] QJSValue null_value() { return QJSValue(QJSValue::NullValue); }

// Turns one recovery entry into a plain object. The folder is passed in and is not part of the
// entry; with_folder adds it as "directory" for lists that mix several folders.
[[nodiscard]] QJSValue recovery_entry_value(QJSEngine& engine, const QString& folder,
                                            const recovery::RecoveryEntry& entry, bool with_folder) {
    QJSValue value = engine.newObject();
    if (with_folder) {
        value.setProperty(QStringLiteral("directory"), folder);
    }
    // The copy's path is built from folder and id: folder "/r" and id "a1" give "/r/a1.psb".
    value.setProperty(QStringLiteral("file"),
                      folder + QLatin1Char('/') + QString::fromStdString(entry.id) + QStringLiteral(".psb"));
    value.setProperty(QStringLiteral("title"), QString::fromUtf8(entry.title));
    value.setProperty(QStringLiteral("originalPath"), QString::fromUtf8(entry.path));
    value.setProperty(QStringLiteral("savedAt"), static_cast<double>(entry.saved_at));
    return value;
}

// Goes through UTF-8, so names outside the system's narrow code page survive the step from
// std::filesystem::path to QString.
[[nodiscard]] QString slash_path(const std::filesystem::path& path) {
    return QDir::fromNativeSeparators(QString::fromUtf8(path_to_utf8(path)));
}

}  // namespace

// ---- The script library.

QString ScriptLibraryObject::user_folder() const {
    return QDir::fromNativeSeparators(host_.window().user_scripts_directory());
}

QString ScriptLibraryObject::bundled_folder() const {
    return QDir::fromNativeSeparators(host_.window().bundled_scripts_directory());
}

// Flattens both trees of a scan into one JavaScript array. Folders add no entry of their own;
// their scripts are told apart by relativePath. Without an engine the result is undefined.
QJSValue ScriptLibraryObject::entries_value(const ScriptScan& scan) {
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return {};
    }
    QJSValue list = engine->newArray();
    // One counter serves both walks below, so the user's scripts follow the bundled ones without a
    // gap: with two bundled scripts the first user script lands at index 2.
    quint32 index = 0;
    // The lambda gets itself as an argument because it has no name to recurse by; "bundled" passes
    // down unchanged to the nested folders.
    const auto walk = [&](const auto& self, const std::vector<ScriptFolderEntry>& entries, bool bundled) -> void {
        for (const ScriptFolderEntry& entry : entries) {
            if (entry.is_folder) {
                self(self, entry.children, bundled);
                continue;
            }
            QJSValue value = engine->newObject();
            value.setProperty(QStringLiteral("name"), entry.title);
            value.setProperty(QStringLiteral("fileName"), entry.file_name);
            value.setProperty(QStringLiteral("relativePath"), entry.relative_path);
            value.setProperty(QStringLiteral("path"), QDir::fromNativeSeparators(entry.path));
            value.setProperty(QStringLiteral("bundled"), bundled);
            value.setProperty(QStringLiteral("modified"), entry.overridden);
            value.setProperty(QStringLiteral("description"), entry.description);
            value.setProperty(QStringLiteral("author"), entry.author);
            value.setProperty(QStringLiteral("hotkey"), host_.script_hotkey(entry.relative_path));
            value.setProperty(QStringLiteral("defaultHotkey"), entry.hotkey);
            value.setProperty(QStringLiteral("commandId"), script_hotkey_command_id(entry.relative_path));
            list.setProperty(index++, value);
        }
    };
    walk(walk, scan.bundled, true);
    walk(walk, scan.user, false);
    return list;
}

// Rescans and searches the flat list, so a script installed a moment ago is found. The comparison
// is exact text, and the first match wins, which puts bundled entries ahead of user ones.
QJSValue ScriptLibraryObject::entry_value(const QString& relative_path) {
    const QJSValue entries = entries_value(host_.rescan_script_library());
    // With no engine the list is undefined, its length converts to 0, the loop is skipped and the
    // answer is null.
    const quint32 length = entries.property(QStringLiteral("length")).toUInt();
    for (quint32 i = 0; i < length; ++i) {
        const QJSValue entry = entries.property(i);
        if (entry.property(QStringLiteral("relativePath")).toString() == relative_path) {
            return entry;
        }
    }
    return null_value();
}

// The call object lives until the return, so both the scan and the conversion happen inside it.
QJSValue ScriptLibraryObject::list() {
    const ApiCall call(host_);
    return entries_value(host_.rescan_script_library());
}

// list() already scans the folders anew on each call, so there is nothing further to do here.
QJSValue ScriptLibraryObject::rescan() { return list(); }

// Checks the options before it touches the library, then installs, then sets the hotkey, then
// looks the entry up again. An options mistake therefore leaves the library as it was, while a
// refused hotkey is reported with the script already installed.
QJSValue ScriptLibraryObject::install(const QString& relativePath, const QString& source, const QJSValue& options) {
    const ApiCall call(host_);
    QString hotkey;
    if (!options.isUndefined()) {
        // An array is an object to JavaScript too, so it is turned away by its own test.
        if (!options.isObject() || options.isArray() || options.isNull()) {
            host_.throw_js_error(
                host_text("velmor.scripts.install: options must be an object such as {hotkey: "
                          "\"Ctrl+Alt+D\"}."));
            return null_value();
        }
        const QJSValue given = options.property(QStringLiteral("hotkey"));
        if (!given.isUndefined() && !given.isString()) {
            host_.throw_js_error(
                host_text("velmor.scripts.install: hotkey must be a "
                          "string such as \"Ctrl+Alt+D\"."));
            return null_value();
        }
        hotkey = given.isString() ? given.toString() : QString();
    }
    QString error;
    if (!host_.install_script(relativePath, source, &error)) {
        host_.throw_js_error(error);
        return null_value();
    }
    // The lookup and the hotkey need the spelling the scan uses: " tools//a.js " becomes
    // "tools/a.js". The raw text would fail the exact comparison in entry_value.
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(relativePath.trimmed()));
    // An empty hotkey counts as none given, so installing over a script this way does not ask the
    // host to change its hotkey.
    if (!hotkey.isEmpty() && !host_.set_script_hotkey(path, hotkey, &error)) {
        host_.throw_js_error(error);
        return null_value();
    }
    return entry_value(path);
}

// Answers with the hotkey read back from the host, not with the argument, so the script sees what
// is now in force. The path goes to the host as given, without the cleaning that install does.
QString ScriptLibraryObject::setHotkey(const QString& relativePath, const QString& shortcut) {
    const ApiCall call(host_);
    QString error;
    if (!host_.set_script_hotkey(relativePath, shortcut, &error)) {
        host_.throw_js_error(error);
        return {};
    }
    return host_.script_hotkey(relativePath);
}

QString ScriptLibraryObject::getHotkey(const QString& relativePath) {
    const ApiCall call(host_);
    return host_.script_hotkey(relativePath);
}

// ---- Recovery.

bool ScriptRecoveryObject::enabled() const { return stored_recovery_enabled(); }

// The window is told that preferences changed but not what they are, so the value must be stored
// before the call.
void ScriptRecoveryObject::set_enabled(bool on) {
    const ApiCall call(host_);
    set_stored_recovery_enabled(on);
    host_.window().apply_recovery_preferences();
}

int ScriptRecoveryObject::interval_minutes() const { return stored_recovery_interval_minutes(); }

void ScriptRecoveryObject::set_interval_minutes(int minutes) {
    const ApiCall call(host_);
    // A value is valid when normalising leaves it unchanged. Others throw instead of being rounded
    // silently, and the stored interval stays as it was.
    if (normalize_recovery_interval_minutes(minutes) != minutes) {
        host_.throw_js_error(host_text("intervalMinutes must be 5, 10, 15, 30, or 60"));
        return;
    }
    set_stored_recovery_interval_minutes(minutes);
    host_.window().apply_recovery_preferences();
}

QString ScriptRecoveryObject::directory() const {
    return QDir::fromNativeSeparators(host_.window().recovery_directory());
}

// The window's paths are rewritten in place with forward slashes, the form the other paths of this
// API have.
QStringList ScriptRecoveryObject::writeNow() {
    const ApiCall call(host_);
    QStringList paths = host_.window().write_recovery_now(false);
    for (QString& path : paths) {
        path = QDir::fromNativeSeparators(path);
    }
    return paths;
}

// Lists the copies in the folder that directory() names. All share that folder, so the entries
// leave it out.
QJSValue ScriptRecoveryObject::listFiles() {
    const ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return {};
    }
    const QString folder = directory();
    const std::vector<recovery::RecoveryEntry> entries = host_.window().list_recovery_entries();
    QJSValue list = engine->newArray(static_cast<quint32>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), recovery_entry_value(*engine, folder, entries[i], false));
    }
    return list;
}

// Joins the entries of all orphaned folders into one array, numbered straight through: folders
// with two and three entries give indexes 0 to 4. Each entry names its folder, since the flat list
// no longer shows it.
QJSValue ScriptRecoveryObject::listOrphaned() {
    const ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return {};
    }
    QJSValue list = engine->newArray();
    quint32 index = 0;
    for (const OrphanedRecoveryFolder& orphan : host_.window().list_orphaned_recovery()) {
        const QString folder = slash_path(orphan.directory);
        for (const recovery::RecoveryEntry& entry : orphan.entries) {
            list.setProperty(index++, recovery_entry_value(*engine, folder, entry, true));
        }
    }
    return list;
}

// The window answers with session ids; each becomes a document value at the same index, so the
// order is kept. Nothing recovered gives an empty array.
QJSValue ScriptRecoveryObject::recoverAll() {
    const ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return {};
    }
    const std::vector<long long> ids = host_.window().recover_orphaned_documents();
    QJSValue list = engine->newArray(static_cast<quint32>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), make_document_value(host_, ids[i]));
    }
    return list;
}

int ScriptRecoveryObject::discardOrphaned() {
    const ApiCall call(host_);
    return host_.window().discard_orphaned_recovery();
}

}  // namespace velmor::ui
