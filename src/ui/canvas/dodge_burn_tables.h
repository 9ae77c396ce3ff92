#pragma once

// The tone curves of Dodge and Burn: for each of shadows, midtones and
// highlights, with and without protect tones, the change in 8-bit levels
// that full strength applies at the 17 input levels 255·k/16, joined by a
// uniform Catmull-Rom spline.

#include <QPoint>

#include <array>
#include <cstdint>
#include <vector>

#include "ui/canvas/canvas_paint_settings.h"

namespace velmor::ui {

namespace dodge_burn {

using ToneTable = std::array<double, 17>;

extern const ToneTable kDodgeShadows;
extern const ToneTable kDodgeMidtones;
extern const ToneTable kDodgeHighlights;
extern const ToneTable kBurnShadows;
extern const ToneTable kBurnMidtones;
extern const ToneTable kBurnHighlights;
extern const ToneTable kProtectDodgeShadows;
extern const ToneTable kProtectDodgeMidtones;
extern const ToneTable kProtectDodgeHighlights;
extern const ToneTable kProtectBurnShadows;
extern const ToneTable kProtectBurnMidtones;
extern const ToneTable kProtectBurnHighlights;

// The change at a level 0..1.
[[nodiscard]] double tone_change(const ToneTable& table, double level) noexcept;
// The table of a tool, range and protect choice.
[[nodiscard]] const ToneTable& tone_table(bool dodge, LocalToneRange range, bool protect) noexcept;

}  // namespace dodge_burn

// The 8-bit cache of one tone table.
struct DodgeBurnStrokeTable {
    const dodge_burn::ToneTable* source_table = nullptr;
    bool protect_tones = false;
    std::vector<double> tone_offsets;    // protect tones: the change at luma index 0..65280
    std::array<std::uint8_t, 256> tone_lut{};  // otherwise: the new level of each level
};

// Where the previous retouch segment ended and with which brush.
struct RetouchSegmentEnd {
    QPoint end_point;
    std::int32_t radius = 0;
    std::int32_t softness = 0;
    std::int32_t amount = 0;  // strength percent (the clone stamp: its opacity)
    bool valid = false;
};

}  // namespace velmor::ui
