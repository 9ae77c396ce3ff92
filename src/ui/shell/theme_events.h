#pragma once

// The seventeen theme events: what a theme package attaches sounds and
// effects to and what theme scripts listen to, with their fixed text ids.
// Components announce them through fire_theme_event. GUI thread only.

#include <QVariantMap>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmor::ui {

enum class ThemeSoundEvent {
    SaveDone = 0,           // "save-done": a document or a copy of it was written
    ExportDone,             // "export-done": an export finished
    LongOperationDone,      // "long-operation-done": a progress dialog shown for 3000 ms or more was hidden
    Error,                  // "error": a critical message box is shown
    Warning,                // "warning": a warning message box is shown
    ScriptAlert,            // "script-alert": a script shows an alert
    LayerDeleted,           // "layer-deleted": details "count"
    DocumentOpened,         // "document-opened": details "width", "height" of the active document
    DocumentNew,            // "document-new"
    DocumentClosed,         // "document-closed"
    Undo,                   // "undo"
    Redo,                   // "redo"
    Startup,                // "startup": the editor's own window program has started
    ToolChanged,            // "tool-changed": details "tool", the tool's theme id
    Idle,                   // "idle": every 12000 ms on the start screen while a package is active
    StrokeStart,            // "stroke-start": details "tool"
    StrokeEnd,              // "stroke-end": details "tool", the id kept at the start
};

inline constexpr std::size_t kThemeSoundEventCount = 17;

// The event's id; a value outside the seventeen reads as "error".
[[nodiscard]] std::string_view theme_sound_event_id(ThemeSoundEvent event) noexcept;
// The event whose id equals the text exactly (case and spaces count); empty otherwise.
[[nodiscard]] std::optional<ThemeSoundEvent> theme_sound_event_from_id(QStringView id);
// The seventeen events in order.
[[nodiscard]] const ThemeSoundEvent* theme_sound_events(std::size_t* count = nullptr) noexcept;

// Announces the event: the active theme package's sound, then its effect,
// then the theme scripts' handlers, which receive the details.
void fire_theme_event(ThemeSoundEvent event, const QVariantMap& details = {});
// Installs or removes the application-wide watcher that raises
// "long-operation-done" when a progress dialog shown for 3000 ms or more
// hides: needed while the active package has a sound or an action for it,
// or scripts.
void refresh_long_operation_sound_watcher();
[[nodiscard]] bool long_operation_sound_watcher_installed_for_testing();
// The watcher's clock in milliseconds; null gives the steady clock back.
void set_long_operation_clock_for_testing(qint64 (*now_ms)());

}  // namespace velmor::ui
