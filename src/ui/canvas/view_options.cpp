/*
 * Loads and saves the canvas view options in the application settings and supplies the table of
 * extras that goes with them. Loaders repair what they read: numbers are clamped, unusable colours
 * are ignored and absent keys fall back to defaults. Each saver writes the keys its loader reads,
 * so the two have to change together. The extras are handled as one bit set in memory but stored
 * as a separate boolean per table entry.
 */
#include "ui/canvas/view_options.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>

#include "ui/shell/preferences.h"
#include "ui/shell/theme_manager.h"

namespace velmor::ui {

// Each row ties a bit to its settings key, check box object name and label. Row order is the order
// of the check boxes. Renaming a key orphans the stored choice, which then reads as ticked. The
// array size has to follow the number of rows, because missing rows would compile as zeroed
// entries.
const std::array<ViewExtraEntry, 10> kViewExtraEntries = {{
    {ViewExtra::SelectionEdges, "selectionEdges", "viewExtrasSelectionEdgesCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Selection edges")},
    {ViewExtra::TargetPath, "targetPath", "viewExtrasTargetPathCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Target path (anchor points and outline)")},
    {ViewExtra::LayerOutlines, "layerOutlines", "viewExtrasLayerOutlinesCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Layer outlines under the Move tool")},
    {ViewExtra::PaintedPixelOutline, "paintedPixelOutline", "viewExtrasPaintedPixelOutlineCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Painted pixel outline")},
    {ViewExtra::TransformControls, "transformControls", "viewExtrasTransformControlsCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Transform controls (Move tool and Free Transform)")},
    {ViewExtra::Guides, "guides", "viewExtrasGuidesCheck", QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Guides")},
    {ViewExtra::SmartGuides, "smartGuides", "viewExtrasSmartGuidesCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Alignment lines while moving")},
    {ViewExtra::Grid, "grid", "viewExtrasGridCheck", QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Grid")},
    {ViewExtra::PixelGrid, "pixelGrid", "viewExtrasPixelGridCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Pixel grid")},
    {ViewExtra::ArtboardNames, "artboardNames", "viewExtrasArtboardNamesCheck",
     QT_TRANSLATE_NOOP("velmor::ui::ViewExtras", "Artboard names")},
}};

namespace {

const QString kOutlineColorKey = QStringLiteral("view/paintedPixelOutlineColor");
const QString kOutlineWidthKey = QStringLiteral("view/paintedPixelOutlineWidth");

}  // namespace

QString settings_key(const ViewExtraEntry& entry) {
    // The key "grid" becomes "view/extras/grid".
    return QStringLiteral("view/extras/") + QLatin1String(entry.key);
}

QColor painted_pixel_outline_color(const PaintedPixelOutlineStyle& style) {
    // The theme is asked on each call, so an outline without its own colour follows a theme
    // change.
    return style.color.has_value() ? *style.color : theme().canvas_snap_guide;
}

PaintedPixelOutlineStyle load_painted_pixel_outline_style() {
    QSettings settings = app_settings();
    PaintedPixelOutlineStyle style;
    const QVariant stored = settings.value(kOutlineColorKey);
    // No stored value leaves the colour empty, meaning the theme colour; an unreadable one ends up
    // the same way.
    if (stored.isValid()) {
        QColor color = stored.value<QColor>();
        if (color.isValid()) {
            color.setAlpha(255);
            style.color = color;
        }
    }
    // An absent width gives 3, a stored 25 gives 10, and text that is not a number converts to 0
    // and gives 1.
    style.width = std::clamp(settings.value(kOutlineWidthKey, 3).toInt(), 1, 10);
    return style;
}

void save_painted_pixel_outline_style(const PaintedPixelOutlineStyle& style) {
    QSettings settings = app_settings();
    if (style.color.has_value()) {
        settings.setValue(kOutlineColorKey, *style.color);
    } else {
        // The key has to go, or the next load would bring back a colour the user has since reset.
        settings.remove(kOutlineColorKey);
    }
    settings.setValue(kOutlineWidthKey, style.width);
}

QuickMaskOptions load_quick_mask_options() {
    QSettings settings = app_settings();
    QuickMaskOptions options;
    options.selected_areas = settings.value(QStringLiteral("tools/quickMaskSelectedAreas"), false).toBool();
    const QColor color(settings.value(QStringLiteral("tools/quickMaskColor")).toString());
    // A missing or malformed name produces an invalid QColor, and the default colour of `options`
    // stays in place.
    if (color.isValid()) {
        options.color = color;
        options.color.setAlpha(255);
    }
    options.opacity = std::clamp(settings.value(QStringLiteral("tools/quickMaskOpacity"), 50).toInt(), 0, 100);
    return options;
}

void save_quick_mask_options(const QuickMaskOptions& options) {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("tools/quickMaskSelectedAreas"), options.selected_areas);
    // Stored as #rrggbb without alpha, which is why the loader sets alpha to 255.
    settings.setValue(QStringLiteral("tools/quickMaskColor"), options.color.name(QColor::HexRgb));
    settings.setValue(QStringLiteral("tools/quickMaskOpacity"), std::clamp(options.opacity, 0, 100));
}

std::uint32_t load_view_extras_covered() {
    QSettings settings = app_settings();
    std::uint32_t covered = 0;
    for (const ViewExtraEntry& entry : kViewExtraEntries) {
        // An absent key counts as covered, so an entry with nothing stored yet starts ticked.
        if (settings.value(settings_key(entry), true).toBool()) {
            covered |= static_cast<std::uint32_t>(entry.extra);
        }
    }
    return covered;
}

void save_view_extras_covered(std::uint32_t covered) {
    QSettings settings = app_settings();
    for (const ViewExtraEntry& entry : kViewExtraEntries) {
        // Unticked entries are written as false rather than removed, since a missing key would
        // load as true.
        settings.setValue(settings_key(entry), (covered & static_cast<std::uint32_t>(entry.extra)) != 0);
    }
}

EditColor edit_color(const QColor& color) {
    // Converts other colour models such as HSV to RGB first. Alpha is raised to at least 1, so a
    // fully transparent colour comes out with alpha 1 instead of 0.
    const QColor rgb = color.toRgb();
    return EditColor{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                     static_cast<std::uint8_t>(rgb.blue()), static_cast<std::uint8_t>(std::max(rgb.alpha(), 1))};
}

}  // namespace velmor::ui
