#pragma once

// Hotkey sets: whole keyboard layouts picked at once. The program's own
// layout is the set "velmor" (no overrides); three built-in sets imitate
// other editors; the person's own sets live in the preference store. A set
// is never a full layout, only overrides against the registered defaults and
// the tool modifier style that goes with them. GUI thread.

#include <QString>

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ui/shell/memory_budgets.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {

inline constexpr char kSetsGroup[] = "hotkeySets";
inline constexpr char kUserArray[] = "user";
inline constexpr char kActiveKey[] = "hotkeySets/active";
inline constexpr char kToolModifiersKeyPath[] = "hotkeySets/toolModifiers";
inline constexpr char kLastFolderKey[] = "hotkeySets/lastFolder";
inline constexpr char kDefaultHotkeySetId[] = "velmor";

struct HotkeySetEntry {
    const char* command_id;
    // Storage text (portable texts joined by line feeds); empty takes every
    // shortcut away. `shortcuts_override`, when set, is used instead.
    const char* shortcuts;
    const char* shortcuts_override;
};

struct HotkeySet {
    const char* id;
    const char* display_name;  // translated in "velmor::ui::HotkeyEditorPanel"
    const HotkeySetEntry* entries;
    std::size_t entry_count;
};

struct UserHotkeySet {
    QString id;
    QString name;
    HotkeyOverrides overrides;
    ToolModifierStyle tool_modifier_style = ToolModifierStyle::Velmor;
};

// "photoshop", "gimp", "krita", in that order.
[[nodiscard]] std::span<const HotkeySet> builtin_hotkey_sets();
// Exact, case-sensitive; null for "velmor" and unknown ids.
[[nodiscard]] const HotkeySet* find_builtin_hotkey_set(std::string_view id);
// Entries for unregistered commands, or equal to the defaults, add nothing.
[[nodiscard]] HotkeyOverrides hotkey_set_overrides(const HotkeySet& set, const std::vector<HotkeyCommand>& commands);
[[nodiscard]] bool hotkey_override_maps_equivalent(const HotkeyOverrides& a, const HotkeyOverrides& b);
// "velmor" for no overrides, the first built-in set they amount to, else empty.
[[nodiscard]] QString matching_hotkey_set_id(const HotkeyOverrides& overrides,
                                             const std::vector<HotkeyCommand>& commands);
// Elements with an empty or repeated id or a damaged document are dropped.
[[nodiscard]] std::vector<UserHotkeySet> load_user_hotkey_sets(const std::vector<HotkeyCommand>& commands);
// Rewrites the group, keeping the last folder; the active style follows the active id.
void store_user_hotkey_sets(const std::vector<UserHotkeySet>& sets, const QString& active_id);
[[nodiscard]] QString load_active_hotkey_set_id();
// The last folder when it still exists, else the documents folder.
[[nodiscard]] QString hotkey_file_folder();
void remember_hotkey_file_folder(const QString& file_path);

}  // namespace velmor::ui
