/*
 * Turns shortcut overrides and a tool modifier style into JSON bytes and back, and moves those
 * bytes to and from disk. Reading passes through a size check, JSON parsing, a header check and a
 * filter per command. A failure in the first three yields a result with `ok` false and an error
 * text, while unusable entries in the filter only raise the skip counters. The command list handed
 * in decides which ids and keys are accepted; no registry is changed here, so the caller has to
 * apply the overrides it gets back.
 */
#include "ui/window/hotkey_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <span>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {
namespace {

constexpr char kFormat[] = "velmor-hotkeys";
constexpr char kContext[] = "velmor::ui::HotkeyEditorPanel";

[[nodiscard]] QString not_a_hotkey_file() {
    return QCoreApplication::translate(kContext, "This is not a Velmor hotkey file.");
}

[[nodiscard]] HotkeyFileReadResult refused(QString message) {
    HotkeyFileReadResult result;
    result.error = std::move(message);
    return result;
}

// Searches the defaults of all commands, not just of the one being bound, so a reserved key that
// one command has by default is accepted for any other command too.
[[nodiscard]] bool is_some_default(const QKeySequence& sequence, const std::vector<HotkeyCommand>& commands) {
    return std::any_of(commands.begin(), commands.end(), [&sequence](const HotkeyCommand& command) {
        return command.default_shortcuts.contains(sequence);
    });
}

// One chord with a real key, and bindable (a reserved key only as someone's default).
[[nodiscard]] bool bindable(const QKeySequence& sequence, const std::vector<HotkeyCommand>& commands) {
    // A sequence of several chords is refused here: "Ctrl+K, Ctrl+C" has a count of 2. Past this
    // test index 0 exists.
    if (sequence.isEmpty() || sequence.count() != 1) {
        return false;
    }
    const QKeyCombination combination = sequence[0];
    const int key = static_cast<int>(combination.key());
    if (key == 0 || key == Qt::Key_unknown) {
        return false;
    }
    // For the reserved test a keypad key counts like its plain twin, so Num+5 is as reserved as 5.
    // The lookup among the defaults gets the full sequence, where a default of plain 5 does not
    // match Num+5.
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    return !is_reserved_binding_key(key, modifiers) || is_some_default(sequence, commands);
}

}  // namespace

// The pointer leads into the caller's vector and dangles once that vector reallocates or drops the
// element.
const HotkeyCommand* find_hotkey_command(const std::vector<HotkeyCommand>& commands, const QString& id) {
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&id](const HotkeyCommand& command) { return command.id == id; });
    return found == commands.end() ? nullptr : &*found;
}

QByteArray hotkey_overrides_to_json(const HotkeyOverrides& overrides, ToolModifierStyle style) {
    QJsonObject shortcuts;
    for (auto entry = overrides.cbegin(); entry != overrides.cend(); ++entry) {
        QJsonArray texts;
        for (const QKeySequence& sequence : entry.value()) {
            if (!sequence.isEmpty()) {
                texts.append(sequence.toString(QKeySequence::PortableText));
            }
        }
        // A command with an empty list is still written, as [], because the reader takes that as
        // "no shortcut", whereas a missing member means no override.
        shortcuts.insert(entry.key(), texts);
    }
    QJsonObject root;
    root.insert(QLatin1String(kFormatKey), QLatin1String(kFormat));
    root.insert(QLatin1String(kVersionKey), 1);
    root.insert(QLatin1String(kShortcutsKey), shortcuts);
    if (style != ToolModifierStyle::Velmor) {
        root.insert(QLatin1String(kToolModifiersKey), tool_modifier_style_token(style));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

HotkeyFileReadResult hotkey_overrides_from_json(const QByteArray& bytes, const std::vector<HotkeyCommand>& commands) {
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        return refused(not_a_hotkey_file());
    }
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(QLatin1String(kFormatKey));
    const QJsonValue version = root.value(QLatin1String(kVersionKey));
    const QJsonValue shortcuts = root.value(QLatin1String(kShortcutsKey));
    // The version is only a lower bound: 1 and 2 both pass and are read by the same rules, 0 is
    // refused.
    if (!format.isString() || format.toString() != QLatin1String(kFormat) || !version.isDouble() ||
        !(version.toDouble() >= 1.0) || !shortcuts.isObject()) {
        return refused(not_a_hotkey_file());
    }

    HotkeyFileReadResult result;
    // Nothing after this point refuses the file. Even when every entry is skipped the result is
    // ok, and only the counters tell.
    result.ok = true;
    result.tool_modifier_style =
        tool_modifier_style_from_token(root.value(QLatin1String(kToolModifiersKey)).toString().toStdString());
    const QJsonObject members = shortcuts.toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
        const HotkeyCommand* command = find_hotkey_command(commands, member.key());
        if (command == nullptr) {
            ++result.skipped_commands;
            continue;
        }
        QStringList raw;
        const QJsonValue value = member.value();
        if (value.isArray()) {
            for (const QJsonValue element : value.toArray()) {
                if (element.isString()) {
                    raw.append(element.toString());
                } else {
                    ++result.skipped_keys;
                }
            }
        } else if (value.isString()) {
            // A lone string is read like an array with one element.
            raw.append(value.toString());
        } else {
            ++result.skipped_keys;
            continue;
        }
        QList<QKeySequence> list;
        for (const QString& text : raw) {
            const QString trimmed = text.trimmed();
            if (trimmed.isEmpty()) {
                continue;
            }
            const QKeySequence sequence = QKeySequence::fromString(trimmed, QKeySequence::PortableText);
            if (!bindable(sequence, commands)) {
                ++result.skipped_keys;
                continue;
            }
            // Repeats are dropped without being counted: "Ctrl+K" given twice yields one sequence
            // and leaves `skipped_keys` alone.
            if (!list.contains(sequence)) {
                list.append(sequence);
            }
        }
        // No raw string at all means "no shortcut"; only refused ones mean nothing.
        if (!list.isEmpty() || raw.isEmpty()) {
            // With [] the command gets an empty override. With ["Left"], when no command has Left
            // as a default, it gets none and keeps its defaults.
            result.overrides.insert(command->id, list);
        }
    }
    return result;
}

HotkeyFileReadResult read_hotkey_file(const QString& path, const std::vector<HotkeyCommand>& commands) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(QCoreApplication::translate(kContext, "Could not open the file."));
    }
    if (file.size() > kHotkeyFileMaxBytes) {
        return refused(not_a_hotkey_file());
    }
    // A file that grows while it is read still stops at the limit.
    const QByteArray bytes = file.read(kHotkeyFileMaxBytes + 1);
    // Asking for one byte beyond the limit is what tells a full file from an oversized one:
    // 1048576 bytes pass, 1048577 are refused.
    if (bytes.size() > kHotkeyFileMaxBytes) {
        return refused(not_a_hotkey_file());
    }
    return hotkey_overrides_from_json(bytes, commands);
}

// Exceptions from the path conversion or the write become a false result. On success `*error` is
// left untouched, so a caller must go by the return value and not by the text.
bool write_hotkey_file(const QString& path, const HotkeyOverrides& overrides, QString* error, ToolModifierStyle style) {
    const QByteArray bytes = hotkey_overrides_to_json(overrides, style);
    try {
        write_file_bytes_atomically(to_filesystem_path(path),
                                    std::as_bytes(std::span<const char>(bytes.constData(), bytes.size())),
                                    "Could not create the hotkey file", "Could not write the hotkey file");
    } catch (const std::exception&) {
        if (error != nullptr) {
            *error = QCoreApplication::translate(kContext, "Could not write the file.");
        }
        return false;
    }
    return true;
}

}  // namespace velmor::ui
