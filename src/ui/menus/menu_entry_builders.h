#pragma once

// How the Edit, Select and Layer menus make their entries: one row of their
// tables becomes an action whose trigger runs the menu command table's
// handler for its command id (or, for an entry without an id, for its
// object name), so an entry whose command is not built yet says so.
//
// GUI thread only.

#include <QKeySequence>
#include <QList>

class QAction;
class QMenu;

namespace velmor::ui {

class MainWindow;

inline constexpr const char* kQuickMaskBlockedProperty = "velmor.quickMaskBlocked";

struct MenuEntry {
    const char* text = "";
    const char* object_name = "";  // "" for none
    const char* command_id = "";   // "" for none: no key can be given then
    QList<QKeySequence> keys;
    bool document_action = true;
    const char* status_tip = nullptr;
};

// Where the action lives when no menu is given.
enum class EntryOwner : int {
    // Added to the window's own actions: its keys work while no menu is open.
    window_level = 0,
    // Owned by the window and placed in a menu later (or never).
    window_owned = 1,
};

// In `menu` when given (a separator is not made here). A duplicate id throws
// std::logic_error from the hotkey registry.
QAction* add_table_entry(MainWindow& window, QMenu* menu, const MenuEntry& entry,
                         EntryOwner owner = EntryOwner::window_owned);

// The menu-entry shape: role none, the channel-view flag, the status tip, an
// id without default key and the document registration in one call.
QAction* add_menu_command_entry(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                const char* command_id, const char* status_tip, bool channel_view_blocked);

// A portable key text ("Ctrl+Shift+Z"); for keys whose character is also a
// separator of the text (",", "+") use the combination form.
[[nodiscard]] QKeySequence key_of(const char* portable);
[[nodiscard]] QKeySequence key_of(Qt::KeyboardModifiers modifiers, Qt::Key key);

// A submenu of `parent` with its title bound, its object name and no native role.
QMenu* add_bound_submenu(QMenu* parent, const char* title, const char* object_name);

// The status tip applied now and bound for re-translation.
void set_bound_status_tip(QAction* action, const char* status_tip);

}  // namespace velmor::ui
