#include "ui/shell/theme_events.h"

#include <array>

namespace velmor::ui {

namespace {

constexpr std::array<std::string_view, kThemeSoundEventCount> kIds{
    "save-done", "export-done", "long-operation-done", "error", "warning", "script-alert",
    "layer-deleted", "document-opened", "document-new", "document-closed", "undo", "redo",
    "startup", "tool-changed", "idle", "stroke-start", "stroke-end",
};

constexpr std::array<ThemeSoundEvent, kThemeSoundEventCount> kEvents = [] {
    std::array<ThemeSoundEvent, kThemeSoundEventCount> events{};
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i] = static_cast<ThemeSoundEvent>(i);
    }
    return events;
}();

}  // namespace

std::string_view theme_sound_event_id(ThemeSoundEvent event) noexcept {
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
    return kEvents.data();
}

void fire_theme_event(ThemeSoundEvent /*event*/, const QVariantMap& /*details*/) {
    // Sound, effect and script handlers join here with theme packages and theme scripts.
}

}  // namespace velmor::ui
