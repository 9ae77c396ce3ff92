#pragma once

// The active theme package's sound for each theme event, played while theme
// sounds are on ("preferences/playThemeSounds", default true), the start-up
// sound no sooner than 800 ms after the audio wake-up. GUI thread only.

#include <QByteArray>

#include "ui/shell/theme_events.h"

namespace velmor::ui {

struct ThemeAssets;

// The event action's sound, else the package's "sounds/" file; empty for none.
[[nodiscard]] QByteArray theme_sound_for_event(const ThemeAssets* package, ThemeSoundEvent event);
[[nodiscard]] bool theme_sounds_enabled();
// Off also stops a looping theme sound.
void set_theme_sounds_enabled(bool enabled);
// Before the main window is shown: wakes the audio output and starts the
// start-up sound's clock when the package has one.
void prepare_theme_startup_sound();
// True when a sound was played or scheduled.
bool play_theme_sound(ThemeSoundEvent event);
// The package's "startup" sound at once when allowed, whatever the preference.
bool play_theme_startup_preview(const ThemeAssets* package, bool allowed);
[[nodiscard]] int theme_sound_play_count_for_testing();

}  // namespace velmor::ui
