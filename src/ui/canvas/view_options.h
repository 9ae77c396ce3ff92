#pragma once

// The view preferences held once for the application and handed to every
// canvas: the painted-pixel outline's style and the items the View > Extras
// switch covers, with their load and save over the preference store (each
// call opens the store and lets it go). GUI thread only.

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/edit/edit_target.h"

class QWidget;

namespace velmor::ui {

struct PaintedPixelOutlineStyle {
    std::optional<QColor> color;  // none: the theme decides; a set colour is opaque
    int width = 3;  // screen pixels, 1 to 10

    friend bool operator==(const PaintedPixelOutlineStyle&, const PaintedPixelOutlineStyle&) = default;
};

// What the quick mask's tint marks, its colour (always opaque) and opacity.
struct QuickMaskOptions {
    bool selected_areas = false;  // false: the masked areas
    QColor color{255, 0, 0};
    int opacity = 50;  // percent, 0 to 100

    friend bool operator==(const QuickMaskOptions&, const QuickMaskOptions&) = default;
};

// One bit per item that View > Extras can hide.
enum class ViewExtra : std::uint32_t {
    SelectionEdges = 1,
    TargetPath = 2,
    LayerOutlines = 4,
    Guides = 8,
    SmartGuides = 16,
    Grid = 32,
    PixelGrid = 64,
    ArtboardNames = 128,
    TransformControls = 256,
    PaintedPixelOutline = 512,
};

// All ten extras.
inline constexpr std::uint32_t kAllViewExtras = 1023;

struct ViewExtraEntry {
    ViewExtra extra;
    const char* key;  // the settings key word
    const char* object_name;  // the options dialog's check box
    const char* label;  // translatable
};

// The dialog's order, which is not the bit order.
extern const std::array<ViewExtraEntry, 10> kViewExtraEntries;

// "view/extras/" followed by the entry's key.
[[nodiscard]] QString settings_key(const ViewExtraEntry& entry);

// "view/paintedPixelOutlineColor" when it holds a valid colour (made opaque),
// "view/paintedPixelOutlineWidth" (default 3) clamped to 1..10.
[[nodiscard]] PaintedPixelOutlineStyle load_painted_pixel_outline_style();
// Writes the width; writes the colour, or removes its key when there is none.
void save_painted_pixel_outline_style(const PaintedPixelOutlineStyle& style);

// The style's colour, else the active theme's snap guide colour (read at
// each call, so it follows theme changes).
[[nodiscard]] QColor painted_pixel_outline_color(const PaintedPixelOutlineStyle& style);

// "tools/quickMaskSelectedAreas", "tools/quickMaskColor" (a colour name read
// opaque; anything else keeps red) and "tools/quickMaskOpacity" (0..100).
[[nodiscard]] QuickMaskOptions load_quick_mask_options();
void save_quick_mask_options(const QuickMaskOptions& options);

// The OR of the bits whose key reads true; an absent key counts as covered.
[[nodiscard]] std::uint32_t load_view_extras_covered();
// One bool per entry.
void save_view_extras_covered(std::uint32_t covered);

// The colour as the editing engines take it: 8-bit red, green, blue, alpha,
// with an alpha of 0 raised to 1.
[[nodiscard]] EditColor edit_color(const QColor& color);

// The modal option dialogs (view_option_dialogs.cpp). Each edits a working
// copy and writes no settings; no value when it is not accepted, and none at
// once when the window runs unattended.

// Reports every style the user tries through `on_change` (which may be
// empty); a caller previewing live puts its own style back on no value.
[[nodiscard]] std::optional<PaintedPixelOutlineStyle> request_painted_pixel_outline_options(
    QWidget* parent, const PaintedPixelOutlineStyle& current,
    const std::function<void(const PaintedPixelOutlineStyle&)>& on_change);
// Reports each changed value through `on_change` (which may be empty).
[[nodiscard]] std::optional<QuickMaskOptions> request_quick_mask_options(
    QWidget* parent, const QuickMaskOptions& current, const std::function<void(const QuickMaskOptions&)>& on_change);
// The covered mask of the ticked boxes; OK with nothing ticked gives 0.
[[nodiscard]] std::optional<std::uint32_t> request_view_extras_options(QWidget* parent, std::uint32_t covered);

}  // namespace velmor::ui
