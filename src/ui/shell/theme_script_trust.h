#pragma once

// Whether a theme package's scripts may run: the person's decision, stored per
// theme id together with a digest of every file under "scripts/", so any
// change to a script file makes the program ask again. GUI thread only.

#include <QString>

namespace velmor::ui {

struct ThemeAssets;

enum class ThemeScriptTrust { Undecided = 0, Allowed = 1, Denied = 2 };

// SHA-256, 64 lower-case hex digits, over each "scripts/" path in UTF-16 order:
// its UTF-8 bytes, one zero byte, then the file's bytes.
[[nodiscard]] QString theme_scripts_digest(const ThemeAssets& assets);
[[nodiscard]] ThemeScriptTrust stored_theme_script_trust(const QString& theme_id, const QString& digest);
// Replaces only this theme's entry of "themeScripts/trust".
void store_theme_script_trust(const QString& theme_id, const QString& digest, bool allow);

}  // namespace velmor::ui
