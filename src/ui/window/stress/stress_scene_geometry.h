#pragma once

// The stress scene's sizes, laid out in fractions of the square canvas's
// side: a size is f × side rounded half away from zero and at least 1; drag
// step counts grow at sides of 1024, 2048 and 4096.

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor::ui {

[[nodiscard]] inline int stress_px(int side, double f) {
    return std::max(1, static_cast<int>(std::lround(f * side)));
}

// The game scene's sprites, letters through append_sprite_cells's palette, '.' empty.
inline constexpr const char* kDogSprite[] = {".CC...C.", "CWWC.CWC", "CWWWWWWC", ".WWWWWW.", ".W.WW.W.", ".B.BB.B."};
inline constexpr const char* kDuckSprite[] = {"..YY", "OYYY", ".YYY", ".L.L"};

// Left, top, width and height, each as stress_px.
[[nodiscard]] inline QRect stress_rect(int side, double fx, double fy, double fw, double fh) {
    return {stress_px(side, fx), stress_px(side, fy), stress_px(side, fw), stress_px(side, fh)};
}

// The count below 1024, from 1024, from 2048 and from 4096.
[[nodiscard]] constexpr int stress_steps_by_size(int side, int below_1024, int from_1024, int from_2048,
                                                 int from_4096) noexcept {
    return side >= 4096 ? from_4096 : side >= 2048 ? from_2048 : side >= 1024 ? from_1024 : below_1024;
}

// The clouds texture's scale: 12 on small canvases, else side / 16 up to 512.
[[nodiscard]] constexpr std::int64_t stress_clouds_scale(int side) noexcept {
    return side < 192 ? 12 : std::min(side / 16, 512);
}

// The selection blur's radius: 1 below 1024, else 3 per 1024 up to 12.
[[nodiscard]] constexpr std::int64_t stress_selection_blur_radius(int side) noexcept {
    return side < 1024 ? 1 : std::min(3 * (side / 1024), 12);
}

}  // namespace velmor::ui
