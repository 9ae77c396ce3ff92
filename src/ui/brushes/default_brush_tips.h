#pragma once

// The factory brush tips, drawn from code: 40 records in a fixed order with
// their display names, spacings, coverage, factory dynamics and the version
// of the default set that introduced each. Every call draws them afresh and
// gives bit-identical records (the drawing source is built without
// floating-point contraction); nothing is shared, so calls on several
// threads at once are safe.

#include <vector>

#include <QString>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"

namespace velmor::ui {

// The version the library upkeep records once the set is stored.
inline constexpr int kDefaultBrushTipsVersion = 5;
inline constexpr int kDefaultBrushTipCount = 40;

struct DefaultBrushTipRecipe {
    QString name;  // translated in "QObject", direction isolates removed
    QString source_name;  // the English name; the id is made from it
    double spacing = 0.25;  // equal to tip.spacing
    BrushTip tip;
    BrushDynamics dynamics;
    int version = 1;  // 1, 3 or 4
};

[[nodiscard]] std::vector<DefaultBrushTipRecipe> generate_default_brush_tips();
// "default-" and the lower-cased English name with every run of characters
// other than a–z and 0–9 turned into one "-".
[[nodiscard]] QString default_brush_tip_id(const DefaultBrushTipRecipe& factory_tip);
// "Velmor Defaults", translated, direction isolates removed.
[[nodiscard]] QString default_brush_tips_folder_name();

}  // namespace velmor::ui
