#include "scripting/theme_script_bridge.h"

#include <algorithm>

#include "scripting/theme_script_host.h"
#include "ui/shell/theme_events.h"

namespace velmor::ui {

namespace {
constexpr int kLineChars = 500;
constexpr int kStatusChars = 200;
}  // namespace

bool ThemeScriptBridge::isEvent(const QString& name) const {
    return theme_sound_event_from_id(name).has_value();
}

void ThemeScriptBridge::listen(const QString& name) {
    host_.listen(name);
}

void ThemeScriptBridge::showStatus(const QString& text, int ms) {
    if (host_.allow(host_.status_limit())) {
        host_.emit_status(text.left(kStatusChars), std::clamp(ms, 1000, 10000));
    }
}

int ThemeScriptBridge::startTimer(int ms, bool repeat) {
    return host_.start_timer(ms, repeat);
}

void ThemeScriptBridge::stopTimer(int id) {
    host_.stop_timer(id);
}

QString ThemeScriptBridge::themeId() const {
    return host_.theme_id();
}

QString ThemeScriptBridge::themeName() const {
    return host_.theme_name();
}

void ThemeScriptBridge::log(const QString& text) {
    host_.note(text.left(kLineChars));
}

void ThemeScriptBridge::reportError(const QString& text) {
    host_.note(QStringLiteral("Error: ") + text.left(kLineChars));
}

}  // namespace velmor::ui
