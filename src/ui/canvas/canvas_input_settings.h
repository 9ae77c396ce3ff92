#pragma once

// The input settings the main window keeps once and hands to every canvas:
// how a tablet pen acts, and which scrolling device the canvas assumes.
// Plain values.

#include <QString>

#include <cstdint>

namespace velmor::ui {

// What a pen barrel button does. The canvas performs 1 to 4 itself and hands
// 5 to 10 to the window's pen-button callback.
enum class PenButtonAction : std::int32_t {
    None = 0,
    Pan = 1,
    Zoom = 2,
    PickColor = 3,
    SetCloneSource = 4,
    SwapColors = 5,
    Undo = 6,
    Redo = 7,
    ToggleEraser = 8,
    IncreaseBrushSize = 9,
    DecreaseBrushSize = 10,
};

struct PenInputSettings {
    bool enabled = true;  // off: tablet events are left to become mouse input
    bool pressure_size = true;
    std::int32_t pressure_size_min_percent = 20;  // 1..100, size at zero pressure
    bool pressure_opacity = true;
    std::int32_t pressure_opacity_min_percent = 15;  // 1..100
    bool use_eraser_tip = true;
    PenButtonAction primary_button_action = PenButtonAction::Pan;  // reported as the right button
    PenButtonAction secondary_button_action = PenButtonAction::PickColor;  // reported as the middle button
    bool tilt_shape = false;
    std::int32_t tilt_min_roundness_percent = 35;  // 1..100, roundness at 90 degrees of tilt

    friend bool operator==(const PenInputSettings&, const PenInputSettings&) = default;
};

enum class ScrollDevicePreference : std::int32_t { Automatic = 0, Wheel = 1, Trackpad = 2 };

// "wheel", "trackpad", and "auto" for any other value.
[[nodiscard]] QString scroll_device_settings_token(ScrollDevicePreference device);
// Exactly "trackpad" or "wheel"; anything else is automatic.
[[nodiscard]] ScrollDevicePreference scroll_device_from_settings_token(const QString& token);

}  // namespace velmor::ui
