#pragma once

// The Colors and Themes page of the Preferences dialog: the schemes, the
// included and the user's themes with their pictures and details, live
// preview of the current row, the scripts, sounds and effects switches and
// the theme file commands. MainWindow::build_preferences_themes_page makes
// it; the dialog runs its three callbacks. GUI thread only.

#include <QUrl>

#include <functional>

namespace velmor::ui {

// Shares one page state; it is freed with the last of the three.
struct PreferencesThemesPage {
    std::function<void()> populate;  // when the page is shown; fills the list once
    std::function<void()> commit;    // after the dialog was accepted
    std::function<void()> revert;    // when the dialog is left; nothing after commit
};

// "Open Themes Folder" and "How to Make a Theme" open their addresses through
// the desktop services, except on the "offscreen" platform or with
// "VELMOR_HEADLESS" set. Tests install an opener that records the address and
// answers whether it opened; an empty one restores the default.
using ThemePageUrlOpener = std::function<bool(const QUrl&)>;
void set_theme_page_url_opener_for_testing(ThemePageUrlOpener opener);

// The guide to making themes that "How to Make a Theme" opens.
inline constexpr const char* kVelmorThemeGuideUrl = "https://velmor.org/guide/themes/";

}  // namespace velmor::ui
