#pragma once

// The entries of the command search: every command the menu bar reaches,
// the registered commands no menu shows, and entries for paths; and their
// ranking against a typed query. GUI thread; no state between calls.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QMenuBar;

namespace velmor::ui {

class HotkeyRegistry;

enum class CommandSearchKind : int {
    Menu = 0,
    Tool = 1,
    Panel = 2,
    Command = 3,
    Document = 4,
    RecentFile = 5,
    RecentFolder = 6,
};

inline constexpr char kCommandSearchKindProperty[] = "velmor.commandSearchKind";
inline constexpr char kCommandSearchDataEntryProperty[] = "velmor.commandSearchDataEntry";
// " › " joins menu path parts; ": " follows a kind label in a drawn row.
inline const QString kPathSeparator = QStringLiteral(" \u203A ");
inline const QString kLabelSeparator = QStringLiteral(": ");

struct MenuCommandEntry {
    QPointer<QAction> action;  // null for entries that run `run`
    QString title;
    QString menu_path;
    QString description;
    QString command_id;
    CommandSearchKind kind = CommandSearchKind::Menu;
    QString tooltip;
    std::function<void()> run;
};

// "Save As..." → "Save As"; right-to-left runs come back isolated.
[[nodiscard]] QString strip_menu_ellipsis(QString text);
// Every command action the menu bar reaches, in menu order, with its top
// menu title and the submenu titles between; a null bar visits nothing.
void for_each_menu_bar_command(const QMenuBar* menu_bar, bool visible_only,
                               const std::function<void(QAction*, const QString&, const QStringList&)>& visitor);
// One entry per distinct action (first place wins); documents and recent
// entries are the caller's.
[[nodiscard]] std::vector<MenuCommandEntry> collect_menu_entries(const QMenuBar* menu_bar, bool include_all);
[[nodiscard]] std::vector<MenuCommandEntry> collect_menu_commands(const QMenuBar* menu_bar);
// Menu entries with ids and descriptions, then tools, then other commands no menu shows.
[[nodiscard]] std::vector<MenuCommandEntry> collect_search_commands(const QMenuBar* menu_bar,
                                                                    const HotkeyRegistry& registry, bool include_all);
[[nodiscard]] QString command_search_id(const QAction* action, const HotkeyRegistry& registry);
[[nodiscard]] QString command_search_description(const QString& command_id);
[[nodiscard]] QStringList command_search_described_ids();
[[nodiscard]] bool command_search_exempt(const MenuCommandEntry& entry);
[[nodiscard]] QString command_search_kind_label(CommandSearchKind kind);
[[nodiscard]] MenuCommandEntry command_search_path_entry(CommandSearchKind kind, const QString& path,
                                                         std::function<void()> run);
// Indexes of the matching entries, best first; every word must occur in the
// title or menu path, or start a word of the description.
[[nodiscard]] std::vector<int> match_menu_commands(const std::vector<MenuCommandEntry>& entries, const QString& query);

}  // namespace velmor::ui
