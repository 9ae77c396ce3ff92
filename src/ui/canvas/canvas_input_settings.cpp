/*
 * Converts the scroll device preference to its settings token and back; matching is
 * case-sensitive, so "Wheel" reads back as Automatic.
 */
#include "ui/canvas/canvas_input_settings.h"

namespace velmor::ui {

QString scroll_device_settings_token(ScrollDevicePreference device) {
    switch (device) {
        case ScrollDevicePreference::Wheel:
            return QStringLiteral("wheel");
        case ScrollDevicePreference::Trackpad:
            return QStringLiteral("trackpad");
        case ScrollDevicePreference::Automatic:
            break;
    }
    // Reached by Automatic and by any number cast to the enum that matches none of its values.
    return QStringLiteral("auto");
}

ScrollDevicePreference scroll_device_from_settings_token(const QString& token) {
    if (token == QLatin1String("trackpad")) {
        return ScrollDevicePreference::Trackpad;
    }
    if (token == QLatin1String("wheel")) {
        return ScrollDevicePreference::Wheel;
    }
    return ScrollDevicePreference::Automatic;
}

}  // namespace velmor::ui
