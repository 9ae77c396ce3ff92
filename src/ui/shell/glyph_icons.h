#pragma once

// The named glyph icons of particular controls, painted on small design grids
// in theme colours at every paint: lock and filter glyphs of the Layers panel,
// the info mark, window chrome, the canvas anchor and direction arrows, line
// arrowheads, align and distribute entries and the text style buttons.
// The lock glyphs paint whole device pixels so one-pixel details stay sharp.
// GUI thread only.

#include <QIcon>
#include <QString>

#include "core/edit/document_resize.h"
#include "core/edit/layer_alignment.h"
#include "ui/shell/procedural_icons.h"

namespace velmor::ui {

[[nodiscard]] QIcon info_mark_icon();
[[nodiscard]] QIcon layer_filter_icon();
[[nodiscard]] QIcon layer_filter_clear_icon();
// "close", "minimize" or "maximize"; other names draw nothing.
[[nodiscard]] QIcon window_chrome_icon(const QString& name);
[[nodiscard]] QIcon canvas_anchor_icon(CanvasAnchor anchor);
// 0 up, then each step a quarter turn clockwise; other values point up.
[[nodiscard]] QIcon up_direction_arrow_icon(int quarter_turns);
[[nodiscard]] QIcon line_arrowhead_icon(bool end);
[[nodiscard]] QIcon align_edge_icon(AlignEdge edge);
[[nodiscard]] QIcon distribute_mode_icon(DistributeMode mode);
// Left, centre, right or justify bars; columns read right to left for vertical text.
[[nodiscard]] QIcon text_alignment_icon(Qt::Alignment alignment, bool vertical);
[[nodiscard]] QIcon text_flow_toggle_icon(bool vertical);
// 0 all caps ... 15 titling alternates; 7 and any other value the fractions glyph.
[[nodiscard]] QIcon text_character_style_icon(int style);
// "transparent", "position", "autonest", "pixels", anything else the padlock.
[[nodiscard]] QIcon layer_lock_icon(const QString& kind, ThemeRole role);

}  // namespace velmor::ui
