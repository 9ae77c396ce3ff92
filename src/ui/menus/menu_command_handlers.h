#pragma once

// The one table of what every menu entry runs, keyed by command id (or by
// object name for the entries that have no id). A handler forwards to one
// window command or one operation of the active canvas with the fixed
// arguments of its entry; the commands check their own preconditions and
// report through the status bar, and a handler that acts on the canvas does
// nothing without one. A key whose command does not exist yet has no
// handler: running it reports "<entry> is not available yet." so that the
// person learns why nothing happened.
//
// GUI thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <string_view>
#include <vector>

class QAction;

namespace velmor::ui {

class MainWindow;

// What an entry hands its handler: its new check state for toggles and
// checkable entries (false otherwise), and the entry itself (may be null).
struct MenuCommandCall {
    bool on = false;
    QAction* entry = nullptr;
};

using MenuCommand = void (*)(MainWindow& window, const MenuCommandCall& call);

// Null for a key without a command yet and for a key the table does not know.
[[nodiscard]] MenuCommand find_menu_command(std::string_view key);
// Whether the table names the key, with or without a command. Every
// "filterAction_" object name counts as known.
[[nodiscard]] bool menu_command_known(std::string_view key);
// Every key of the table, sorted.
[[nodiscard]] std::vector<std::string_view> menu_command_keys();

// Runs the key's handler inside run_guarded; without one shows the refusal
// of command_not_available_message with the entry's text (or the key) as a
// status error.
void run_menu_command(MainWindow& window, std::string_view key, bool on, QAction* entry);

// Runs `command`; an exception it throws becomes the status bar's error
// ("Not enough memory for %1." or "%1 failed: " and its message, %1 the
// entry's text) after the active document is stepped back to the undo step
// it was on, so no half-done change stays.
void run_guarded(MainWindow& window, const QString& entry_text, const std::function<void()>& command);

// "%1 is not available yet." with the entry's text without mnemonics and
// without a trailing ellipsis.
[[nodiscard]] QString command_not_available_message(const QString& entry_text);

// Help opens its address through the desktop services, except in a window
// on the "offscreen" platform or with "VELMOR_HEADLESS" set; an address the
// desktop will not open is told in the status bar. Tests install an opener
// that records the address and answers whether it opened; an empty one
// restores the default.
using HelpUrlOpener = std::function<bool(const QUrl&)>;
void set_help_url_opener_for_testing(HelpUrlOpener opener);

// The property holding the Help entry's address.
inline constexpr const char* kHelpUrlProperty = "velmor.helpUrl";
// The property holding a Layer > Color entry's label value.
inline constexpr const char* kLayerColorLabelProperty = "velmor.layerColorLabel";
// The online user guide that Help > Velmor Help opens.
inline constexpr const char* kVelmorHelpUrl = "https://velmor.org/guide/";

}  // namespace velmor::ui
