#pragma once

// Painted icons for layer kinds and layer effects in menus and lists: the
// New Fill Layer entries, every list of layer effects, the style presets
// entry and the New Adjustment Layer entries. They are drawn from vector
// primitives in the active theme's colours at paint time, so an icon made
// before a theme switch paints in the new theme. Every call builds a new
// icon; nothing is cached. GUI thread only.

#include <QIcon>
#include <QSize>
#include <QWidget>

#include <cstdint>

#include "core/adjust/adjustment_settings.h"
#include "ui/layers/layer_content.h"

class QPaintEvent;

namespace velmor::ui {
struct ThemePalette;
}

namespace velmor::ui {

// Any value other than 0 and 1 gives the pattern icon.
enum class FillLayerMenuIcon : std::int32_t {
    solid_color = 0,
    gradient = 1,
    pattern = 2,
};

// "fill-layer-solid-color", "fill-layer-gradient" or "fill-layer-pattern".
[[nodiscard]] QIcon fill_layer_menu_icon(FillLayerMenuIcon icon);
// "layer-style-bevel-emboss" … "layer-style-drop-shadow"; a value above 8 gives the drop shadow.
[[nodiscard]] QIcon layer_style_effect_menu_icon(LayerStyleEffect effect);
// "layer-style-presets".
[[nodiscard]] QIcon layer_style_presets_menu_icon();
// "adjustment-layer-N": the middle of the kind's adjustment thumbnail in the
// kind's own colour (#91afd7 for a kind above 15), whatever the theme.
[[nodiscard]] QIcon adjustment_kind_menu_icon(AdjustmentKind kind);

// A fixed-size picture of an icon inside other widgets: transparent for the
// mouse, never focused, shown disabled while the widget is disabled.
class IconMark : public QWidget {
public:
    IconMark(QIcon icon, QSize size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
};

}  // namespace velmor::ui
