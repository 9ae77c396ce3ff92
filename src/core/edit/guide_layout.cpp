/*
 * Turns one axis of a column or row layout into sorted guide positions, and holds the table of
 * built-in layouts. The margins fix the usable stretch, the gutters are taken out of it, and the
 * rest is shared equally between the columns. Values stay in double pixels until each guide is
 * converted on its own, so rounding does not build up from column to column.
 */
#include "core/edit/guide_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor {

namespace {

[[nodiscard]] std::int32_t to_units(double pixels) {
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    const double units = std::round(pixels * 32.0);  // halves away from zero
    // Only NaN differs from itself; it must be caught here because clamp would let it through to
    // the integer cast.
    if (!(units == units)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(units, kMin, kMax));
}

}  // namespace

std::vector<std::int32_t> guide_layout_positions_32(const GuideLayoutAxis& axis, int extent) {
    std::vector<std::int32_t> positions;
    if (extent <= 0) {
        return positions;
    }
    if (axis.margin_start > 0.0) {
        positions.push_back(to_units(axis.margin_start));
    }
    const double end = extent - std::max(axis.margin_end, 0.0);
    if (axis.margin_end > 0.0) {
        positions.push_back(to_units(end));
    }
    if (axis.count >= 2) {
        const double start = std::max(axis.margin_start, 0.0);
        const double gutter = std::max(axis.gutter, 0.0);
        // With extent 100, two columns and a gutter of 20, column is 40 and the guides fall at 40
        // and 60 pixels, 1280 and 1920 in units.
        const double column = (end - start - (axis.count - 1) * gutter) / axis.count;
        if (end - start > 0.0 && column > 0.0) {
            for (std::int32_t i = 1; i < axis.count; ++i) {
                const double boundary = start + i * column + (i - 1) * gutter;
                positions.push_back(to_units(boundary));
                if (axis.gutter > 0.0) {
                    positions.push_back(to_units(boundary + axis.gutter));
                }
            }
        }
    }
    // The end margin was pushed before the column guides, and unique drops only neighbouring
    // repeats, so the sort has to come first.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

const std::vector<GuideLayoutPreset>& guide_layout_presets() {
    static const std::vector<GuideLayoutPreset> presets = {
        {"guideLayout.2columns", "2 Columns", {2, 0.0, 0.0, 0.0}, {}},
        {"guideLayout.3columns", "3 Columns", {3, 0.0, 0.0, 0.0}, {}},
        {"guideLayout.4columns", "4 Columns", {4, 0.0, 0.0, 0.0}, {}},
        {"guideLayout.2x2", "2 x 2 Grid", {2, 0.0, 0.0, 0.0}, {2, 0.0, 0.0, 0.0}},
        {"guideLayout.3x3", "3 x 3 Grid", {3, 0.0, 0.0, 0.0}, {3, 0.0, 0.0, 0.0}},
        {"guideLayout.4x4", "4 x 4 Grid", {4, 0.0, 0.0, 0.0}, {4, 0.0, 0.0, 0.0}},
        {"guideLayout.12columnsGutter", "12 Columns, 20 px Gutter", {12, 20.0, 0.0, 0.0}, {}},
    };
    return presets;
}

}  // namespace velmor
