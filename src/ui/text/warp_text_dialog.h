#pragma once

// The modal Warp Text dialog: a style, an orientation and three amounts,
// each change reported to a preview callback while it is open. GUI thread.

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "core/vector/text_warp.h"

class QWidget;

namespace velmor::ui {

// (label, stored id), in the order the style list shows them.
inline constexpr std::array<std::pair<const char*, const char*>, 15> kWarpStyles{{
    {"Arc", "warpArc"},
    {"Arc Lower", "warpArcLower"},
    {"Arc Upper", "warpArcUpper"},
    {"Arch", "warpArch"},
    {"Bulge", "warpBulge"},
    {"Shell Lower", "warpShellLower"},
    {"Shell Upper", "warpShellUpper"},
    {"Flag", "warpFlag"},
    {"Wave", "warpWave"},
    {"Fish", "warpFish"},
    {"Rise", "warpRise"},
    {"Fisheye", "warpFisheye"},
    {"Inflate", "warpInflate"},
    {"Squeeze", "warpSqueeze"},
    {"Twist", "warpTwist"},
}};

// The chosen warp (its box and first baseline zero, for the renderer to
// compute) when accepted; nothing otherwise. `preview` may be empty.
[[nodiscard]] std::optional<TextWarp> request_text_warp(QWidget* parent, const TextWarp& warp,
                                                        const std::function<void(const TextWarp&)>& preview);

}  // namespace velmor::ui
