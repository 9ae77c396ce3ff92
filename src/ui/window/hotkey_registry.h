#pragma once

// Every keyboard-reachable command of a window: its action, its default
// shortcuts and the person's own, resolved so that no key sequence is bound
// to two commands.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;

namespace velmor::ui {

inline constexpr char kHotkeysSettingsGroup[] = "hotkeys";
inline constexpr QChar kStorageSeparator = QChar(u'\n');

using HotkeyOverrides = QHash<QString, QList<QKeySequence>>;

struct HotkeyCommand {
    QString id;
    QString category;
    QPointer<QAction> action;
    QList<QKeySequence> default_shortcuts;
};

struct HotkeySuppression {
    QString command_id;
    QKeySequence shortcut;
    QString holder_id;
};

struct HotkeyResolution {
    HotkeyOverrides assignments;
    std::vector<HotkeySuppression> suppressed;
};

class HotkeyRegistry {
public:
    HotkeyRegistry();

    void load_overrides();
    // Throws std::logic_error for an id already registered.
    void register_command(QAction* action, QString id, QList<QKeySequence> default_shortcuts, QString category);
    [[nodiscard]] const HotkeyCommand* find_command(const QString& id) const;
    void unregister_command(const QString& id);
    void set_default_shortcuts(const QString& id, QList<QKeySequence> shortcuts);
    [[nodiscard]] HotkeyResolution resolution() const;
    void apply_overrides(HotkeyOverrides overrides);
    void persist_overrides() const;
    void apply_to_actions();

    [[nodiscard]] const std::vector<HotkeyCommand>& commands() const noexcept { return commands_; }
    [[nodiscard]] const HotkeyOverrides& overrides() const noexcept { return overrides_; }

private:
    std::vector<HotkeyCommand> commands_;
    HotkeyOverrides overrides_;
};

[[nodiscard]] HotkeyResolution resolve_hotkey_assignments(const std::vector<HotkeyCommand>& commands,
                                                          const HotkeyOverrides& overrides);
[[nodiscard]] QString hotkey_shortcuts_to_storage(const QList<QKeySequence>& shortcuts);
[[nodiscard]] QList<QKeySequence> hotkey_shortcuts_from_storage(const QString& text);
[[nodiscard]] bool hotkey_shortcut_lists_equivalent(const QList<QKeySequence>& a, const QList<QKeySequence>& b);
// The settings key of a command id; "/" and "\" would otherwise open subgroups.
[[nodiscard]] QString hotkey_settings_key(const QString& id);
[[nodiscard]] QString hotkey_id_from_settings_key(const QString& key);
[[nodiscard]] QString clean_action_text(const QAction* action);
[[nodiscard]] QString action_shortcut_text(const QAction* action);
void refresh_action_tooltip(QAction* action);
[[nodiscard]] bool is_reserved_binding_key(int key, Qt::KeyboardModifiers modifiers);
// True for a one-chord sequence whose key is reserved.
[[nodiscard]] bool is_reserved_binding_sequence(const QKeySequence& sequence);

}  // namespace velmor::ui
