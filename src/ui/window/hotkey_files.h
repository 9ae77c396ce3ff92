#pragma once

// Hotkey files: one keyboard layout (overrides against the default shortcuts
// and the tool modifier style that goes with it) as a small JSON document,
// written atomically and read tolerantly: keys that this build cannot bind
// are counted and skipped, never fatal. GUI thread.

#include <QByteArray>
#include <QString>

#include <vector>

#include "ui/shell/memory_budgets.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {

inline constexpr char kFormatKey[] = "format";
inline constexpr char kVersionKey[] = "version";
inline constexpr char kShortcutsKey[] = "shortcuts";
inline constexpr char kToolModifiersKey[] = "toolModifiers";
// Larger files are refused before they are read.
inline constexpr qint64 kHotkeyFileMaxBytes = 1048576;

struct HotkeyFileReadResult {
    bool ok = false;
    QString error;
    HotkeyOverrides overrides;
    int skipped_commands = 0;
    int skipped_keys = 0;
    ToolModifierStyle tool_modifier_style = ToolModifierStyle::Velmor;
};

// The registered command with that id, or null.
[[nodiscard]] const HotkeyCommand* find_hotkey_command(const std::vector<HotkeyCommand>& commands, const QString& id);

// Indented JSON; "toolModifiers" only for a style other than the standard one.
[[nodiscard]] QByteArray hotkey_overrides_to_json(const HotkeyOverrides& overrides, ToolModifierStyle style);
// Keeps only registered commands and keys they can be bound to (a reserved key
// only when some command has it as a default). The result is not compared
// with the defaults.
[[nodiscard]] HotkeyFileReadResult hotkey_overrides_from_json(const QByteArray& bytes,
                                                              const std::vector<HotkeyCommand>& commands);
[[nodiscard]] HotkeyFileReadResult read_hotkey_file(const QString& path, const std::vector<HotkeyCommand>& commands);
// Replaces the file atomically; on failure the old file stays, `error` (when
// given) reads "Could not write the file." and the result is false.
[[nodiscard]] bool write_hotkey_file(const QString& path, const HotkeyOverrides& overrides, QString* error,
                                     ToolModifierStyle style);

}  // namespace velmor::ui
