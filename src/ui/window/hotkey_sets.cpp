/*
 * Holds three built-in shortcut tables and converts between them, the person's stored sets and
 * override maps measured against the registered commands. hotkey_set_overrides resolves a table
 * into such a map, and matching_hotkey_set_id does so for one table after another to find the set
 * a given map amounts to. The person's sets pass through app_settings(): store_user_hotkey_sets
 * writes the whole group anew, and load_user_hotkey_sets reads it back, dropping elements it
 * cannot use. The functions keep no state between calls; what ties them together is the key layout
 * under kSetsGroup, which also holds the active id and the last file folder.
 */
#include "ui/window/hotkey_sets.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/window/hotkey_files.h"

namespace velmor::ui {
namespace {

// 22 entries
constexpr HotkeySetEntry kPhotoshopEntries[] = {
    {"file.close_all", "Ctrl+Alt+W", nullptr},
    {"layer.new", "Ctrl+Alt+Shift+N", nullptr},
    {"file.open_clipboard", "", nullptr},
    {"layer.toggle_visibility", "Ctrl+,", nullptr},
    {"file.preferences", "Ctrl+K", nullptr},
    {"edit.redo", "Ctrl+Shift+Z", nullptr},
    {"edit.cut", "Ctrl+X\nF2", nullptr},
    {"edit.copy", "Ctrl+C\nF3", nullptr},
    {"edit.paste", "Ctrl+V\nF4", nullptr},
    {"layer.rename", "", nullptr},
    {"layer.merge_visible", "Ctrl+Shift+E", nullptr},
    {"layer.merge_visible_in_place", "Ctrl+Alt+Shift+E", nullptr},
    {"layer.move_up", "Ctrl+]", nullptr},
    {"layer.move_down", "Ctrl+[", nullptr},
    {"image.rotate_cw", "", nullptr},
    {"image.rotate_ccw", "", nullptr},
    {"view.proof_colors", "Ctrl+Y", nullptr},
    {"view.gamut_warning", "Ctrl+Shift+Y", nullptr},
    {"window.brush_settings", "F5", nullptr},
    {"window.force_refresh", "", nullptr},
    {"view.scroll_page_left", "Ctrl+PgUp", nullptr},
    {"view.scroll_page_right", "Ctrl+PgDown", nullptr},
};
// 107 entries
constexpr HotkeySetEntry kGimpEntries[] = {
    {"file.export_flat", "Ctrl+Shift+E", nullptr},
    {"layer.merge_visible_in_place", "", nullptr},
    {"file.import_files_as_layers", "Ctrl+Alt+O", nullptr},
    {"edit.undo", "Ctrl+Z", nullptr},
    {"edit.redo", "Ctrl+Y", nullptr},
    {"edit.paste_in_place", "Ctrl+Alt+V", nullptr},
    {"filter.perspective_planes", "", nullptr},
    {"file.open_clipboard", "Ctrl+Shift+V", nullptr},
    {"edit.free_transform", "Shift+T", nullptr},
    {"tools.cycle.type", "", nullptr},
    {"edit.transform_scale", "Shift+S", nullptr},
    {"edit.transform_rotate", "Shift+R", nullptr},
    {"edit.transform_perspective", "Shift+P", nullptr},
    {"edit.transform_skew", "Shift+H", nullptr},
    {"tools.cycle.hand", "", nullptr},
    {"filter.liquify", "W", nullptr},
    {"filter.last", "Ctrl+F", nullptr},
    {"help.search_commands", "/", nullptr},
    {"layer.lock_transparent_pixels", "", nullptr},
    {"layer.duplicate", "Ctrl+Shift+D", nullptr},
    {"select.reselect", "", nullptr},
    {"layer.merge_visible", "Ctrl+M", nullptr},
    {"image.curves", "", nullptr},
    {"layer.fill", "Ctrl+,", "Alt+Backspace"},
    {"layer.toggle_visibility", "", nullptr},
    {"layer.fill_background", "Ctrl+.", nullptr},
    {"select.layer_above", "PgUp", nullptr},
    {"select.layer_below", "PgDown", nullptr},
    {"view.scroll_page_up", "", nullptr},
    {"view.scroll_page_down", "", nullptr},
    {"select.deselect", "Ctrl+Shift+A", nullptr},
    {"filter.camera_raw_filter", "", nullptr},
    {"select.inverse", "Ctrl+I", nullptr},
    {"velmor.filters.invert", "", nullptr},
    {"select.quick_mask", "Shift+Q", nullptr},
    {"view.zoom_in", "+", nullptr},
    {"view.zoom_out", "-", nullptr},
    {"view.fit_on_screen", "Ctrl+Shift+J", nullptr},
    {"layer.via_cut", "", nullptr},
    {"view.show_selection_edges", "Ctrl+T", nullptr},
    {"view.rulers", "Ctrl+Shift+R", nullptr},
    {"view.guides", "Ctrl+Shift+T", nullptr},
    {"view.screen_mode_full", "F11", nullptr},
    {"view.screen_mode_cycle", "", nullptr},
    {"window.panel_layers", "Ctrl+L", nullptr},
    {"image.levels", "", nullptr},
    {"window.brush_tips", "Ctrl+Shift+B", nullptr},
    {"velmor.filters.auto_color", "", nullptr},
    {"tools.move", "M", nullptr},
    {"tools.marquee", "R", nullptr},
    {"tools.rotate_view", "", nullptr},
    {"tools.elliptical_marquee", "E", nullptr},
    {"tools.lasso", "F", nullptr},
    {"tools.magnetic_lasso", "I", nullptr},
    {"tools.magic_wand", "U", nullptr},
    {"tools.crop", "Shift+C", nullptr},
    {"tools.eyedropper", "O", nullptr},
    {"tools.ruler", "Shift+M", nullptr},
    {"tools.healing", "H", nullptr},
    {"tools.brush", "P", nullptr},
    {"tools.eraser", "Shift+E", nullptr},
    {"tools.cycle.eraser", "", nullptr},
    {"tools.clone", "C", nullptr},
    {"tools.fill", "Shift+B", nullptr},
    {"tools.cycle.brush", "", nullptr},
    {"tools.smudge", "S", nullptr},
    {"tools.blur", "Shift+U", nullptr},
    {"tools.dodge", "Shift+D", nullptr},
    {"tools.pen", "B", nullptr},
    {"tools.hand", "", nullptr},
    {"tools.rect", "", nullptr},
    {"tools.cycle.crop", "", nullptr},
    {"tools.cycle.marquee", "", nullptr},
    {"tools.cycle.shape", "", nullptr},
    {"tools.cycle.stamp", "", nullptr},
    {"tools.cycle.detail", "", nullptr},
    {"tools.cycle.pen", "", nullptr},
    {"tools.cycle.move", "", nullptr},
    {"tools.cycle.wand", "", nullptr},
    {"tools.cycle.healing", "", nullptr},
    {"tools.cycle.path_select", "", nullptr},
    {"tools.cycle.pick", "", nullptr},
    {"tools.path_select", "", nullptr},
    {"brush.preset_pencil", "N", nullptr},
    {"brush.preset_ink", "K", nullptr},
    {"brush.preset_airbrush", "A", nullptr},
    {"brush.preset_previous", "", nullptr},
    {"brush.preset_next", "", nullptr},
    {"channel.view_composite", "", nullptr},
    {"channel.view_first", "", nullptr},
    {"channel.view_second", "", nullptr},
    {"channel.view_third", "", nullptr},
    {"channel.view_fourth", "", nullptr},
    {"brush.size_minus_1", "[", nullptr},
    {"brush.size_plus_1", "]", nullptr},
    {"brush.size_minus_10", "Shift+[", nullptr},
    {"brush.size_plus_10", "Shift+]", nullptr},
    {"brush.opacity_minus_1", "Shift+,", nullptr},
    {"brush.opacity_plus_1", "Shift+.", nullptr},
    {"brush.opacity_minus_10", "Ctrl+Shift+,", nullptr},
    {"brush.opacity_plus_10", "Ctrl+Shift+.", nullptr},
    {"brush.smaller", "", nullptr},
    {"brush.larger", "", nullptr},
    {"brush.softer", "", nullptr},
    {"brush.harder", "", nullptr},
    {"brush.preset_first", "", nullptr},
    {"brush.preset_last", "", nullptr},
};
// 50 entries
constexpr HotkeySetEntry kKritaEntries[] = {
    {"edit.undo", "Ctrl+Z", nullptr},
    {"edit.redo", "Ctrl+Shift+Z", nullptr},
    {"edit.cut", "Ctrl+X\nShift+Del", nullptr},
    {"edit.copy", "Ctrl+C\nCtrl+Ins", nullptr},
    {"edit.paste", "Ctrl+V\nShift+Ins", nullptr},
    {"image.flatten", "Ctrl+Shift+E", nullptr},
    {"layer.merge_visible_in_place", "", nullptr},
    {"layer.new", "Ins", nullptr},
    {"layer.duplicate", "Ctrl+J", nullptr},
    {"layer.via_copy", "Ctrl+Alt+J", nullptr},
    {"layer.ungroup", "Ctrl+Alt+G", nullptr},
    {"layer.toggle_clipping_mask", "Ctrl+Shift+G", nullptr},
    {"layer.move_up", "Ctrl+PgUp", nullptr},
    {"layer.move_down", "Ctrl+PgDown", nullptr},
    {"select.layer_above", "PgUp", nullptr},
    {"select.layer_below", "PgDown", nullptr},
    {"view.scroll_page_up", "", nullptr},
    {"view.scroll_page_down", "", nullptr},
    {"file.open_clipboard", "Ctrl+Shift+N", nullptr},
    {"layer.new_with_dialog", "", nullptr},
    {"view.proof_colors", "Ctrl+Y", nullptr},
    {"view.gamut_warning", "Ctrl+Shift+Y", nullptr},
    {"view.grid", "Ctrl+Shift+'", nullptr},
    {"layer.quick_export_png", "", nullptr},
    {"view.rotate_left", "Ctrl+[", nullptr},
    {"view.rotate_right", "Ctrl+]", nullptr},
    {"image.rotate_ccw", "", nullptr},
    {"image.rotate_cw", "", nullptr},
    {"view.show_selection_edges", "Ctrl+H", nullptr},
    {"view.selection_edges", "", nullptr},
    {"tools.line", "V", nullptr},
    {"layer.fill", "Shift+Backspace", nullptr},
    {"edit.fill", "Shift+F5", nullptr},
    {"select.deselect", "Ctrl+Shift+A", nullptr},
    {"filter.camera_raw_filter", "", nullptr},
    {"view.zoom_in", "+", nullptr},
    {"view.zoom_out", "-", nullptr},
    {"view.screen_mode_full", "Ctrl+Shift+F", nullptr},
    {"window.brush_settings", "F5", nullptr},
    {"window.force_refresh", "", nullptr},
    {"window.brush_tips", "F6", nullptr},
    {"window.panel_color", "Shift+I", nullptr},
    {"tools.cycle.pick", "", nullptr},
    {"help.search_commands", "Ctrl+Return\nCtrl+F\nCtrl+Shift+/", nullptr},
    {"tools.move", "T", nullptr},
    {"tools.type", "", nullptr},
    {"tools.marquee", "Ctrl+R", nullptr},
    {"view.rulers", "", nullptr},
    {"tools.elliptical_marquee", "J", nullptr},
    {"tools.healing", "", nullptr},
};

// The order decides ties, since matching_hotkey_set_id returns the first set that fits. Each row
// takes its pointer and its count from the same table, so adding an entry above needs no change
// here. An id may also sit in the preference store as the active id, so renaming one would leave
// stored choices that no longer resolve to a set.
constexpr std::array<HotkeySet, 3> kHotkeySets{{
    {"photoshop", "Photoshop-style", kPhotoshopEntries, std::size(kPhotoshopEntries)},
    {"gimp", "GIMP-style", kGimpEntries, std::size(kGimpEntries)},
    {"krita", "Krita-style", kKritaEntries, std::size(kKritaEntries)},
}};

}  // namespace

// The span views a constant with static storage, so callers may keep it, and pointers to its
// elements, for the life of the program.
std::span<const HotkeySet> builtin_hotkey_sets() { return kHotkeySets; }

// A linear search is enough for so few sets. The returned pointer refers to the static table, so
// the caller must not delete it.
const HotkeySet* find_builtin_hotkey_set(std::string_view id) {
    for (const HotkeySet& set : kHotkeySets) {
        // With a string_view on the left this compares characters, not pointer values, so an id
        // taken from any buffer can match.
        if (id == set.id) {
            return &set;
        }
    }
    return nullptr;
}

// The result depends on the commands passed in as well as on the set: the same table gives a
// smaller map when fewer commands are registered or when more defaults already agree with it. It
// must therefore be worked out again whenever the registry changes, and compared only with maps
// built from the same commands.
HotkeyOverrides hotkey_set_overrides(const HotkeySet& set, const std::vector<HotkeyCommand>& commands) {
    HotkeyOverrides overrides;
    for (const HotkeySetEntry& entry : std::span(set.entries, set.entry_count)) {
        // The tables name commands by plain text, so an id may have no counterpart in the list;
        // such an entry is skipped rather than stored under a key nothing would look up.
        const HotkeyCommand* command = find_hotkey_command(commands, QString::fromLatin1(entry.command_id));
        if (command == nullptr) {
            continue;
        }
        // A null override means "use the normal text", while an empty one would still count as set
        // and remove the shortcuts. In the GIMP-style table, layer.fill lists "Ctrl+," but carries
        // the override "Alt+Backspace", so only Alt+Backspace is taken.
        const char* text = entry.shortcuts_override != nullptr ? entry.shortcuts_override : entry.shortcuts;
        // One text can hold several shortcuts separated by line feeds: "Ctrl+X\nF2" for edit.cut
        // stands for two of them, Ctrl+X and F2.
        const QList<QKeySequence> shortcuts = hotkey_shortcuts_from_storage(QString::fromLatin1(text));
        // Leaving out what equals the default keeps the map down to real differences. The size
        // test in hotkey_override_maps_equivalent relies on this: one redundant entry would make
        // two layouts that behave alike look different.
        if (hotkey_shortcut_lists_equivalent(shortcuts, command->default_shortcuts)) {
            continue;
        }
        overrides.insert(command->id, shortcuts);
    }
    return overrides;
}

// Compares by key and by shortcut list, leaving the question of when two lists count as the same
// to hotkey_shortcut_lists_equivalent, the same test that hotkey_set_overrides uses against the
// defaults.
bool hotkey_override_maps_equivalent(const HotkeyOverrides& a, const HotkeyOverrides& b) {
    // Equal sizes let the loop run in one direction only: if every key of a is found in b and both
    // hold the same number, b cannot have an extra key. Without this test, a map with two entries
    // would match a larger one that merely contains them.
    if (a.size() != b.size()) {
        return false;
    }
    for (auto entry = a.cbegin(); entry != a.cend(); ++entry) {
        const auto other = b.constFind(entry.key());
        // The missing key must be ruled out first, because value() on the end iterator is not
        // valid.
        if (other == b.cend() || !hotkey_shortcut_lists_equivalent(entry.value(), other.value())) {
            return false;
        }
    }
    return true;
}

// Recognises a layout by its content, not by a stored id, so overrides entered by hand that happen
// to equal a built-in set are reported as that set. The person's own sets are not considered, so
// an empty result means only that no built-in layout fits.
QString matching_hotkey_set_id(const HotkeyOverrides& overrides, const std::vector<HotkeyCommand>& commands) {
    // No overrides is the program's own layout, which has no row in kHotkeySets and so could not
    // be found by the loop below.
    if (overrides.isEmpty()) {
        return QString::fromLatin1(kDefaultHotkeySetId);
    }
    for (const HotkeySet& set : kHotkeySets) {
        if (hotkey_override_maps_equivalent(hotkey_set_overrides(set, commands), overrides)) {
            return QString::fromLatin1(set.id);
        }
    }
    return {};
}

// Builds the sets in their stored order. An element that cannot be used is passed over without
// stopping the rest, so the result may be shorter than the stored array.
std::vector<UserHotkeySet> load_user_hotkey_sets(const std::vector<HotkeyCommand>& commands) {
    std::vector<UserHotkeySet> sets;
    std::set<QString> seen;
    QSettings settings = app_settings();
    settings.beginGroup(QLatin1String(kSetsGroup));
    // beginReadArray returns the stored size, or 0 when the array does not exist, so a fresh
    // preference store gives an empty vector.
    const int count = settings.beginReadArray(QLatin1String(kUserArray));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString id = settings.value(QStringLiteral("id")).toString();
        // Ids have to be unique because store_user_hotkey_sets looks up the active set by id and
        // takes the first hit.
        if (id.isEmpty() || seen.contains(id)) {
            continue;
        }
        // The shortcuts are stored as one JSON document per set and are checked against the
        // commands passed in, the same format the file functions read.
        HotkeyFileReadResult parsed =
            hotkey_overrides_from_json(settings.value(QStringLiteral("shortcuts")).toString().toUtf8(), commands);
        if (!parsed.ok) {
            continue;
        }
        // The id is recorded only after the document has parsed. If a damaged element and a good
        // one share an id, the good one that follows is still loaded.
        seen.insert(id);
        // The style comes from the element's own toolModifiers key, not from the JSON document, in
        // which store_user_hotkey_sets writes a fixed style.
        const std::string style = settings.value(QStringLiteral("toolModifiers")).toString().toStdString();
        sets.push_back(UserHotkeySet{
            .id = id,
            .name = settings.value(QStringLiteral("name")).toString(),
            .overrides = std::move(parsed.overrides),
            .tool_modifier_style = tool_modifier_style_from_token(style),
        });
    }
    // Array and group are closed in the reverse order of opening, as QSettings requires.
    settings.endArray();
    settings.endGroup();
    return sets;
}

// Replaces everything stored about the sets in one go, so the caller must pass the full list; a
// set left out of it is gone afterwards. An id that belongs to none of the given sets is taken for
// a built-in one.
void store_user_hotkey_sets(const std::vector<UserHotkeySet>& sets, const QString& active_id) {
    QSettings settings = app_settings();
    // Removing the group takes the last folder with it.
    const QVariant last_folder = settings.value(QLatin1String(kLastFolderKey));
    // Clearing the group first gets rid of leftover elements. Going from three sets to one would
    // otherwise leave the keys of the second and third behind.
    settings.remove(QLatin1String(kSetsGroup));
    settings.beginGroup(QLatin1String(kSetsGroup));
    settings.beginWriteArray(QLatin1String(kUserArray), static_cast<int>(sets.size()));
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const UserHotkeySet& set = sets[i];
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(QStringLiteral("id"), set.id);
        // Direction isolates are invisible marks placed around text for display; they are stripped
        // so that they do not become part of the stored name.
        settings.setValue(QStringLiteral("name"), without_direction_isolates(set.name));
        // The style argument here is a constant and not the set's own style, which goes into the
        // separate toolModifiers key below and is read from there.
        settings.setValue(QStringLiteral("shortcuts"),
                          QString::fromUtf8(hotkey_overrides_to_json(set.overrides, ToolModifierStyle::Velmor)));
        settings.setValue(QStringLiteral("toolModifiers"), tool_modifier_style_token(set.tool_modifier_style));
    }
    settings.endArray();
    settings.endGroup();
    // kActiveKey already contains the "hotkeySets/" prefix, so it must be written after endGroup.
    // Inside the group it would land under hotkeySets/hotkeySets/active, where
    // load_active_hotkey_set_id does not look.
    settings.setValue(QLatin1String(kActiveKey), active_id);
    const auto user =
        std::find_if(sets.begin(), sets.end(), [&active_id](const UserHotkeySet& set) { return set.id == active_id; });
    // The style of the active set is stored a second time under its own key, so it can be read
    // without loading and parsing the sets. The person's sets are asked first, then the built-in
    // table by id.
    const ToolModifierStyle style =
        user != sets.end() ? user->tool_modifier_style : builtin_set_tool_modifier_style(active_id.toStdString());
    settings.setValue(QLatin1String(kToolModifiersKeyPath), tool_modifier_style_token(style));
    // An invalid QVariant means that no folder was ever remembered; the key then stays absent
    // instead of being created with an empty value.
    if (last_folder.isValid()) {
        settings.setValue(QLatin1String(kLastFolderKey), last_folder);
    }
    settings.sync();
}

// Gives an empty string when nothing has been stored yet, which callers have to tell apart from
// kDefaultHotkeySetId.
QString load_active_hotkey_set_id() { return app_settings().value(QLatin1String(kActiveKey)).toString(); }

QString hotkey_file_folder() {
    const QString stored = app_settings().value(QLatin1String(kLastFolderKey)).toString();
    // The remembered folder may have been deleted or sit on a drive that is not connected, so it
    // is checked at each call and not only when it is stored.
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) {
        return stored;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void remember_hotkey_file_folder(const QString& file_path) {
    QSettings settings = app_settings();
    // Takes the path of a file and keeps only its directory: "/work/keys/mine.json" stores
    // "/work/keys". A relative path is resolved against the current directory first.
    settings.setValue(QLatin1String(kLastFolderKey), QFileInfo(file_path).absolutePath());
    settings.sync();
}

}  // namespace velmor::ui
