/*
 * Maps theme events to their text ids and back, and passes each announced event on to the sound,
 * the visual effect and the scripts of the active theme. fire_theme_event() is the single way out,
 * used here by an application-wide event filter that times progress dialogs. That filter exists
 * only while refresh_long_operation_sound_watcher() finds a use for it, so the refresh has to run
 * again after the active package changes.
 */
#include "ui/shell/theme_events.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QProgressDialog>

#include <array>
#include <utility>
#include <vector>

#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_script_service.h"
#include "ui/shell/theme_sounds.h"

namespace velmor::ui {

namespace {

// The position in this list is the enum value, so both orders have to match. An id left out would
// still compile and leave an empty text at the end.
constexpr std::array<std::string_view, kThemeSoundEventCount> kIds{
    "save-done", "export-done", "long-operation-done", "error", "warning", "script-alert",
    "layer-deleted", "document-opened", "document-new", "document-closed", "undo", "redo",
    "startup", "tool-changed", "idle", "stroke-start", "stroke-end",
};

// Filled by casting each index, which works because the enum values run from 0 without gaps.
constexpr std::array<ThemeSoundEvent, kThemeSoundEventCount> kEvents = [] {
    std::array<ThemeSoundEvent, kThemeSoundEventCount> events{};
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i] = static_cast<ThemeSoundEvent>(i);
    }
    return events;
}();

constexpr qint64 kLongOperationMs = 3000;

qint64 steady_now_ms() {
    // Starts on the first call, so only differences between two readings mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// Returns a reference to the stored function pointer, so the same function serves for reading and
// for setting it.
qint64 (*&clock_override())() {
    static qint64 (*now)() = nullptr;
    return now;
}

qint64 now_ms() {
    return clock_override() != nullptr ? clock_override()() : steady_now_ms();
}

// Turns progress dialogs shown for 3000 ms or more into "long-operation-done".
// Dialogs are held by guarded pointers, so one freed and another made at the
// same address is not taken for the first.
class LongOperationSoundWatcher final : public QObject {
public:
    using QObject::QObject;

    // Sees the events of the whole application, so it rejects other event types before the cast
    // and never consumes an event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide) {
            return false;
        }
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (dialog == nullptr) {
            return false;
        }
        // A dialog destroyed while still listed leaves a null pointer; its entry is dropped
        // without raising the event.
        std::erase_if(shown_, [](const auto& entry) { return entry.first.isNull(); });
        const auto found = std::find_if(shown_.begin(), shown_.end(),
                                        [dialog](const auto& entry) { return entry.first.data() == dialog; });
        if (type == QEvent::Show) {
            if (found != shown_.end()) {
                // Showing a listed dialog again restarts its time.
                found->second = now_ms();
            } else {
                shown_.emplace_back(QPointer<QProgressDialog>(dialog), now_ms());
            }
        } else if (found != shown_.end()) {
            const qint64 shown_for = now_ms() - found->second;
            // The entry is removed before the event goes out, because a handler that shows or
            // hides another progress dialog would re-enter this filter and change the list. Shown
            // at 1000 and hidden at 4000 counts as long; hidden at 3999 does not.
            shown_.erase(found);
            if (shown_for >= kLongOperationMs) {
                fire_theme_event(ThemeSoundEvent::LongOperationDone, {});
            }
        }
        return false;
    }

private:
    std::vector<std::pair<QPointer<QProgressDialog>, qint64>> shown_;
};

// The application is the watcher's parent and deletes it at the latest on shutdown; the guarded
// pointer then reads as null.
QPointer<LongOperationSoundWatcher>& watcher_slot() {
    static QPointer<LongOperationSoundWatcher> slot;
    return slot;
}

[[nodiscard]] QString event_key(ThemeSoundEvent event) {
    const std::string_view id = theme_sound_event_id(event);
    return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

}  // namespace

std::string_view theme_sound_event_id(ThemeSoundEvent event) noexcept {
    // The cast to an unsigned type turns negative values into huge ones, so one comparison catches
    // both ends of the range.
    const auto index = static_cast<std::size_t>(event);
    return index < kIds.size() ? kIds[index] : kIds[static_cast<std::size_t>(ThemeSoundEvent::Error)];
}

std::optional<ThemeSoundEvent> theme_sound_event_from_id(QStringView id) {
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        if (id == QLatin1String(kIds[i].data(), static_cast<qsizetype>(kIds[i].size()))) {
            return static_cast<ThemeSoundEvent>(i);
        }
    }
    return std::nullopt;
}

const ThemeSoundEvent* theme_sound_events(std::size_t* count) noexcept {
    if (count != nullptr) {
        *count = kEvents.size();
    }
    // The array is static, so the pointer stays valid for the whole run.
    return kEvents.data();
}

void fire_theme_event(ThemeSoundEvent event, const QVariantMap& details) {
    play_theme_sound(event);
    if (const ThemeAssets* package = active_theme_assets()) {
        if (const auto action = package->events.constFind(event_key(event));
            action != package->events.cend() && !action->effect.isEmpty()) {
            // The user's effects setting is checked inside this call, so switching effects off
            // leaves the sound and the scripts working.
            play_theme_effect(action->effect);
        }
    }
    if (ThemeScriptService* host = ThemeScriptService::existing()) {
        host->dispatch(event, details);
    }
}

void refresh_long_operation_sound_watcher() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return;
    }
    const ThemeAssets* package = active_theme_assets();
    // Scripts alone are reason enough, whether or not they handle this event.
    const bool needed = package != nullptr &&
                        (!theme_sound_for_event(package, ThemeSoundEvent::LongOperationDone).isEmpty() ||
                         package->events.contains(event_key(ThemeSoundEvent::LongOperationDone)) ||
                         package->has_scripts());
    QPointer<LongOperationSoundWatcher>& slot = watcher_slot();
    // A watcher already in place is kept, so the start times of dialogs now open survive a
    // refresh.
    if (needed && slot.isNull()) {
        slot = new LongOperationSoundWatcher(application);
        application->installEventFilter(slot.data());
    } else if (!needed && !slot.isNull()) {
        // Deleting the watcher clears the slot through its guarded pointer, and the recorded start
        // times are lost with it.
        application->removeEventFilter(slot.data());
        delete slot.data();
    }
}

bool long_operation_sound_watcher_installed_for_testing() {
    return !watcher_slot().isNull();
}

// Start times already recorded are not converted, so switch clocks while no progress dialog is
// open.
void set_long_operation_clock_for_testing(qint64 (*now)()) {
    clock_override() = now;
}

}  // namespace velmor::ui
