// View > Screen Mode: the standard window, full screen with the menu bar,
// and full screen with neither menus nor panels.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

#include <array>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

struct ScreenModeEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
};

constexpr std::array<ScreenModeEntry, 3> kScreenModes = {{
    {"&Standard", "viewScreenModeStandardAction", "view.screen_mode_standard"},
    {"Full Screen with &Menus", "viewScreenModeFullWithMenusAction", "view.screen_mode_full_with_menus"},
    {"&Full Screen", "viewScreenModeFullAction", "view.screen_mode_full"},
}};

}  // namespace

void MainWindow::build_screen_mode_actions(QMenu& menu) {
    QMenu* modes = add_bound_submenu(&menu, "Screen &Mode", "viewScreenModeMenu");
    modes->menuAction()->setProperty(kWorksWithoutDocumentProperty, true);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (std::size_t index = 0; index < kScreenModes.size(); ++index) {
        const ScreenModeEntry& entry = kScreenModes[index];
        QAction* action = add_table_entry(*this, modes, {entry.text, entry.object_name, entry.command_id, {}, false});
        action->setMenuRole(QAction::NoRole);
        action->setCheckable(true);
        action->setChecked(index == 0);
        action->setProperty(kWorksWithoutDocumentProperty, true);
        group->addAction(action);
        screen_mode_actions_[index] = action;
    }
    modes->addSeparator();
    QAction* cycle = add_table_entry(
        *this, modes, {"&Cycle Screen Mode", "viewScreenModeCycleAction", "view.screen_mode_cycle", {key_of("F")}, false});
    cycle->setMenuRole(QAction::NoRole);
    cycle->setAutoRepeat(false);
    cycle->setProperty(kWorksWithoutDocumentProperty, true);
    // F must also leave Full Screen, where the menu bar holding the entry is hidden.
    addAction(cycle);

    // Full Screen hides the menu bar, so the way back is a window action.
    QAction* exit = add_table_entry(*this, nullptr, {"Exit Full Screen", "canvasExitFullScreenAction", "", {}, false},
                                    EntryOwner::window_level);
    exit->setMenuRole(QAction::NoRole);
    exit->setProperty(kWorksWithoutDocumentProperty, true);
}

void MainWindow::set_screen_mode(ScreenMode mode) {
    const ScreenMode previous = screen_mode_;
    screen_mode_ = mode;
    if (mode == ScreenMode::Standard) {
        if (isFullScreen()) {
            if (screen_mode_restores_maximized_) {
                showMaximized();
            } else {
                showNormal();
            }
        }
    } else if (!isFullScreen()) {
        screen_mode_restores_maximized_ = isMaximized();
        showFullScreen();
    }
    if (QMenuBar* bar = menuBar()) {
        bar->setVisible(mode != ScreenMode::FullScreen);
    }
    if (mode == ScreenMode::FullScreen && previous != ScreenMode::FullScreen) {
        screen_mode_hid_panels_ = !panels_hidden();
        set_panels_hidden(true);
    } else if (mode != ScreenMode::FullScreen && previous == ScreenMode::FullScreen) {
        if (screen_mode_hid_panels_) {
            set_panels_hidden(false);
        }
        screen_mode_hid_panels_ = false;
    }
    if (hide_panels_action_ != nullptr) {
        hide_panels_action_->setEnabled(mode != ScreenMode::FullScreen);
    }
    const auto checked = static_cast<std::size_t>(mode);
    for (std::size_t index = 0; index < screen_mode_actions_.size(); ++index) {
        if (QAction* action = screen_mode_actions_[index]) {
            const QSignalBlocker quiet(action);
            action->setChecked(index == checked);
        }
    }
}

void MainWindow::cycle_screen_mode() {
    set_screen_mode(static_cast<ScreenMode>((static_cast<int>(screen_mode_) + 1) % 3));
}

}  // namespace velmor::ui
