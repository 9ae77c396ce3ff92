/*
 * Picks the sound bytes a package holds for a theme event and hands them to audio playback if
 * theme sounds are on. prepare_theme_startup_sound wakes the output and starts a shared clock; the
 * next start-up sound that play_theme_sound lets through uses up that clock and waits for the rest
 * of the delay. Immediate, delayed and preview sounds all end in hand_to_audio, which keeps the
 * play count.
 */
#include "ui/shell/theme_sounds.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <cstdint>

#include "ui/shell/preferences.h"
#include "ui/shell/sound_playback.h"
#include "ui/shell/theme_assets.h"

namespace velmor::ui {

namespace {

constexpr qint64 kStartupDelayMs = 800;

QElapsedTimer& startup_clock() {
    static QElapsedTimer clock;
    return clock;
}

std::int32_t& play_counter() {
    static std::int32_t count = 0;
    return count;
}

const QString& play_theme_sounds_key() {
    static const QString key = QStringLiteral("preferences/playThemeSounds");
    return key;
}

// Counts at the handover, so a delayed start-up sound enters the count when its timer fires and
// not when it is scheduled.
void hand_to_audio(const QByteArray& wav) {
    ++play_counter();
    play_wav_bytes(wav);
}

[[nodiscard]] QString event_key(ThemeSoundEvent event) {
    const std::string_view id = theme_sound_event_id(event);
    return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

}  // namespace

QByteArray theme_sound_for_event(const ThemeAssets* package, ThemeSoundEvent event) {
    if (package == nullptr) {
        return {};
    }
    const QString id = event_key(event);
    // An action that names no sound falls through to the package's file stored under the same
    // event id.
    if (const auto action = package->events.constFind(id);
        action != package->events.cend() && !action->sound.isEmpty()) {
        return action->sound;
    }
    return package->sounds.value(id);
}

bool theme_sounds_enabled() {
    return app_settings().value(play_theme_sounds_key(), true).toBool();
}

void set_theme_sounds_enabled(bool enabled) {
    app_settings().setValue(play_theme_sounds_key(), enabled);
    if (!enabled) {
        stop_wav_loop();
    }
}

void prepare_theme_startup_sound() {
    if (theme_sound_for_event(active_theme_assets(), ThemeSoundEvent::Startup).isEmpty() || !theme_sounds_enabled()) {
        return;
    }
    wake_audio_output();
    startup_clock().start();
}

bool play_theme_sound(ThemeSoundEvent event) {
    const QByteArray wav = theme_sound_for_event(active_theme_assets(), event);
    if (wav.isEmpty() || !theme_sounds_enabled()) {
        return false;
    }
    if (event == ThemeSoundEvent::Startup && startup_clock().isValid()) {
        const qint64 elapsed = startup_clock().elapsed();
        // Uses up the clock, so a later start-up sound without a new wake-up plays at once. With
        // 300 ms elapsed the sound waits 500 ms more; from 800 ms on it does not wait.
        startup_clock().invalidate();
        if (elapsed < kStartupDelayMs) {
            // The lambda holds its own QByteArray, so the sound does not depend on the package
            // still being active when the timer fires.
            QTimer::singleShot(static_cast<int>(kStartupDelayMs - elapsed), [wav] { hand_to_audio(wav); });
            return true;
        }
    }
    hand_to_audio(wav);
    return true;
}

bool play_theme_startup_preview(const ThemeAssets* package, bool allowed) {
    const QByteArray wav = theme_sound_for_event(package, ThemeSoundEvent::Startup);
    if (wav.isEmpty() || !allowed) {
        return false;
    }
    hand_to_audio(wav);
    return true;
}

int theme_sound_play_count_for_testing() {
    return play_counter();
}

}  // namespace velmor::ui
