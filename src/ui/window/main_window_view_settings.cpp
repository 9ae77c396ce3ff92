// The window's view settings and canvas aids: their stored form under
// "view/", the guide colour migration, the View actions that mirror them and
// their hand-over to every canvas.

#include <QAction>
#include <QSettings>
#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/panels/layer_thumbnail_size_tokens.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/canvas_backdrop_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The guide colour new installations had before the current default.
const QColor kPreviousDefaultGuideColor(72, 186, 255, 210);
const QString kGuideColorMigratedKey = QStringLiteral("view/guideColorDefaultMigrated");

// A colour value, or a colour name in hexadecimal form; anything else is an
// invalid colour.
[[nodiscard]] QColor color_from_setting(const QVariant& value) {
    // save_view_settings stores QColor values, which are taken here as they are; the text form
    // below serves settings that hold a string.
    if (value.typeId() == QMetaType::QColor) {
        return value.value<QColor>();
    }
    const QString text = value.toString().trimmed();
    // The leading # is required, so "#ff0000" is read but "red" gives an invalid colour, although
    // Qt knows that name. The caller then has to supply a default.
    return text.startsWith(QLatin1Char('#')) ? QColor::fromString(text) : QColor();
}

// A whole number; text that is no number reads as 0.
[[nodiscard]] int int_setting(const QSettings& settings, const QString& key, int fallback) {
    return settings.value(key, fallback).toInt();
}

// The fallback counts only when the key is missing. For stored text, an empty string, "0" and
// "false" read as false and other text as true.
[[nodiscard]] bool bool_setting(const QSettings& settings, const char* key, bool fallback) {
    return settings.value(QLatin1String(key), fallback).toBool();
}

// The View actions that mirror a flag, by object name.
struct ViewFlagAction {
    const char* object_name;
    // A pointer to member, so that sync_view_action_checks can read the flag from view_ in one
    // loop for the whole table.
    bool MainWindow::ViewSettings::*field;
};

// A new checkable flag needs a row here to have its check mark follow view_. The content outside
// the canvas and the vector preview are not in the table; sync_view_action_checks handles them on
// their own.
constexpr ViewFlagAction kViewFlagActions[] = {
    {"viewToggleRulersAction", &MainWindow::ViewSettings::rulers_visible},
    {"viewToggleGridAction", &MainWindow::ViewSettings::grid_visible},
    {"viewTogglePixelGridAction", &MainWindow::ViewSettings::pixel_grid_visible},
    {"viewTogglePaintedPixelOutlineAction", &MainWindow::ViewSettings::painted_pixel_outline_visible},
    {"viewToggleGuidesAction", &MainWindow::ViewSettings::guides_visible},
    {"viewToggleSnapAction", &MainWindow::ViewSettings::snap_enabled},
    {"viewLockGuidesAction", &MainWindow::ViewSettings::guides_locked},
    {"viewSnapToGuidesAction", &MainWindow::ViewSettings::snap_to_guides},
    {"viewSnapToGridAction", &MainWindow::ViewSettings::snap_to_grid},
    {"viewSnapToDocumentAction", &MainWindow::ViewSettings::snap_to_document},
    {"viewSnapToLayersAction", &MainWindow::ViewSettings::snap_to_layers},
    {"viewSnapToSelectionAction", &MainWindow::ViewSettings::snap_to_selection},
};

}  // namespace

// Fills view_ in place, so for many keys the value already held is the fallback when the key is
// missing: loading again does not reset those. Others fall back to a fixed value, such as pixels
// for the ruler unit. Numbers and colours are brought into range before the last three calls pass
// them to the actions, the active canvas and the unit fields.
void MainWindow::load_view_settings() {
    QSettings settings = app_settings();
    ViewSettings& view = view_;

    view.vector_preview = bool_setting(settings, "view/vectorPreview", false);
    view.rulers_visible = bool_setting(settings, "view/rulersVisible", view.rulers_visible);
    view.ruler_unit = measurement_unit_from_settings_token(
        settings.value(QStringLiteral("view/rulerUnits"), QStringLiteral("px")).toString(), MeasurementUnit::Pixels);
    view.content_outside_canvas = bool_setting(settings, "view/contentOutsideCanvas", false);

    view.grid_visible = bool_setting(settings, "view/gridVisible", view.grid_visible);
    view.pixel_grid_visible = bool_setting(settings, "view/pixelGrid", view.pixel_grid_visible);
    // A missing key gives 600, and stored numbers too go through the validity function before they
    // are used.
    view.pixel_grid_min_zoom_percent =
        valid_pixel_grid_min_zoom_percent(int_setting(settings, QStringLiteral("view/pixelGridMinZoom"), 600));
    view.painted_pixel_outline_visible =
        bool_setting(settings, "view/paintedPixelOutline", view.painted_pixel_outline_visible);
    view.painted_pixel_outline_style = load_painted_pixel_outline_style();
    view.quick_mask_options = load_quick_mask_options();
    view.guides_visible = bool_setting(settings, "view/guidesVisible", view.guides_visible);
    view.extras_covered = load_view_extras_covered();

    view.guides_locked = bool_setting(settings, "view/guidesLocked", view.guides_locked);
    view.snap_enabled = bool_setting(settings, "view/snapEnabled", view.snap_enabled);
    view.snap_to_guides = bool_setting(settings, "view/snapToGuides", view.snap_to_guides);
    view.snap_to_grid = bool_setting(settings, "view/snapToGrid", view.snap_to_grid);
    view.snap_to_document = bool_setting(settings, "view/snapToDocument", view.snap_to_document);
    view.snap_to_layers = bool_setting(settings, "view/snapToLayers", view.snap_to_layers);
    view.snap_to_selection = bool_setting(settings, "view/snapToSelection", view.snap_to_selection);

    const int spacing = int_setting(settings, QStringLiteral("view/gridSpacing32"), preferred_grid_spacing_);
    // Below 2 the spacing becomes 1, which also catches negative numbers and the 0 that unreadable
    // text gives; the upper end is 320000. So -5 gives 1, 40 stays 40 and 400000 gives 320000.
    preferred_grid_spacing_ = spacing < 2 ? 1 : std::min(spacing, 320000);
    const int subdivisions = int_setting(settings, QStringLiteral("view/gridSubdivisions"), view.grid_subdivisions);
    // The same scheme with a cap of 64: 0 gives 1, 8 stays 8 and 100 gives 64.
    view.grid_subdivisions = subdivisions < 2 ? 1 : std::min(subdivisions, 64);
    // Only the styles 0 and 1 come out of this: a stored 7 reads as 1, and -1 as 0.
    view.grid_style = int_setting(settings, QStringLiteral("view/gridStyle"), view.grid_style) > 0 ? 1 : 0;
    // A fresh object, because view_ may already hold colours from an earlier load. It serves
    // twice: as the fallback for a missing key, and further down for a stored colour that proves
    // invalid.
    const ViewSettings defaults;
    view.grid_color = color_from_setting(settings.value(QStringLiteral("view/gridColor"), defaults.grid_color));
    view.guide_color = color_from_setting(settings.value(QStringLiteral("view/guideColor"), defaults.guide_color));
    // Cleared first, so that loading with the key absent or unreadable ends with no override
    // rather than the earlier one.
    view.backdrop_color_override.reset();
    if (QColor backdrop = color_from_setting(settings.value(QStringLiteral("view/canvasBackdropColor")));
        backdrop.isValid()) {
        // The backdrop is always opaque: a stored "#80ff0000", half transparent red, becomes solid
        // red.
        backdrop.setAlpha(255);
        view.backdrop_color_override = backdrop;
    }
    view.zoom_layer_thumbnails_to_content =
        bool_setting(settings, "view/zoomLayerThumbnailsToContent", view.zoom_layer_thumbnails_to_content);
    view.layer_thumbnail_size =
        layer_thumbnail_size_from_token(settings.value(QStringLiteral("view/layerThumbnailSize")).toString());
    view.layer_row_options = stored_layer_row_options();

    const bool migrated = settings.value(kGuideColorMigratedKey, false).toBool();
    // Reached when the key exists but its value is no colour; a missing key has already given the
    // default.
    if (!view.grid_color.isValid()) {
        view.grid_color = defaults.grid_color;
    }
    if (!view.guide_color.isValid()) {
        view.guide_color = defaults.guide_color;
    } else if (!migrated && view.guide_color == kPreviousDefaultGuideColor) {
        view.guide_color = defaults.guide_color;
    }
    if (!migrated) {
        settings.setValue(kGuideColorMigratedKey, true);
    }

    // These calls read view_, so they have to follow the last change to it. Only the active canvas
    // is updated here, and with none open the call returns at once;
    // apply_canvas_aids_to_open_canvases reaches the others.
    sync_view_action_checks();
    apply_canvas_aid_settings(active_canvas_);
    apply_ruler_unit_to_fields();
}

// Writes the whole set each time, whichever setting changed. A few parts of view_ are left out:
// the painted pixel outline style and the covered extras have their own save functions, called by
// their dialogs, and the visibility of the target path and the selection edges is neither stored
// here nor read in load_view_settings. A setting added here needs the same key there.
void MainWindow::save_view_settings() const {
    QSettings settings = app_settings();
    const ViewSettings& view = view_;
    settings.setValue(QStringLiteral("view/vectorPreview"), view.vector_preview);
    settings.setValue(QStringLiteral("view/rulersVisible"), view.rulers_visible);
    settings.setValue(QStringLiteral("view/rulerUnits"), measurement_unit_settings_token(view.ruler_unit));
    settings.setValue(QStringLiteral("view/contentOutsideCanvas"), view.content_outside_canvas);
    settings.setValue(QStringLiteral("view/gridVisible"), view.grid_visible);
    settings.setValue(QStringLiteral("view/pixelGrid"), view.pixel_grid_visible);
    settings.setValue(QStringLiteral("view/pixelGridMinZoom"), view.pixel_grid_min_zoom_percent);
    settings.setValue(QStringLiteral("view/paintedPixelOutline"), view.painted_pixel_outline_visible);
    settings.setValue(QStringLiteral("view/guidesVisible"), view.guides_visible);
    settings.setValue(QStringLiteral("view/guidesLocked"), view.guides_locked);
    settings.setValue(QStringLiteral("view/snapEnabled"), view.snap_enabled);
    settings.setValue(QStringLiteral("view/snapToGuides"), view.snap_to_guides);
    settings.setValue(QStringLiteral("view/snapToGrid"), view.snap_to_grid);
    settings.setValue(QStringLiteral("view/snapToDocument"), view.snap_to_document);
    settings.setValue(QStringLiteral("view/snapToLayers"), view.snap_to_layers);
    settings.setValue(QStringLiteral("view/snapToSelection"), view.snap_to_selection);
    // The grid spacing is a member of the window, not of view_, but is stored along with it.
    settings.setValue(QStringLiteral("view/gridSpacing32"), preferred_grid_spacing_);
    settings.setValue(QStringLiteral("view/gridSubdivisions"), view.grid_subdivisions);
    settings.setValue(QStringLiteral("view/gridStyle"), view.grid_style);
    settings.setValue(QStringLiteral("view/gridColor"), view.grid_color);
    settings.setValue(QStringLiteral("view/guideColor"), view.guide_color);
    if (view.backdrop_color_override.has_value()) {
        settings.setValue(QStringLiteral("view/canvasBackdropColor"), *view.backdrop_color_override);
    } else {
        // No override is stored as a missing key, which load_view_settings reads as none. Without
        // the removal, an override stored earlier would come back at the next start.
        settings.remove(QStringLiteral("view/canvasBackdropColor"));
    }
    settings.setValue(QStringLiteral("view/zoomLayerThumbnailsToContent"), view.zoom_layer_thumbnails_to_content);
    settings.setValue(QStringLiteral("view/layerThumbnailSize"), layer_thumbnail_size_token(view.layer_thumbnail_size));
    // With the marker set, the guide colour written above is taken as it stands at the next load,
    // even if it equals the former default.
    settings.setValue(kGuideColorMigratedKey, true);
}

// Hands over the complete set rather than a single change, so it suits a new canvas as well as one
// already open. A null canvas is allowed, which load_view_settings relies on when none is active.
// A new canvas aid must be passed on here, or changes to it never reach the canvas by this route.
// The preferred grid spacing is not among the values handed over.
void MainWindow::apply_canvas_aid_settings(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    const ViewSettings& view = view_;
    canvas->set_rulers_visible(view.rulers_visible);
    canvas->set_ruler_unit(view.ruler_unit);
    canvas->set_show_outside_canvas(view.content_outside_canvas);
    canvas->set_grid_visible(view.grid_visible);
    canvas->set_pixel_grid_visible(view.pixel_grid_visible);
    canvas->set_pixel_grid_min_zoom_percent(view.pixel_grid_min_zoom_percent);
    canvas->set_painted_pixel_outline_visible(view.painted_pixel_outline_visible);
    canvas->set_painted_pixel_outline_style(view.painted_pixel_outline_style);
    canvas->set_quick_mask_selected_areas(view.quick_mask_options.selected_areas);
    canvas->set_quick_mask_overlay(view.quick_mask_options.color, view.quick_mask_options.opacity);
    canvas->set_guides_visible(view.guides_visible);
    canvas->set_guides_locked(view.guides_locked);
    canvas->set_snap_enabled(view.snap_enabled);
    canvas->set_snap_to_guides(view.snap_to_guides);
    canvas->set_snap_to_grid(view.snap_to_grid);
    canvas->set_snap_to_document(view.snap_to_document);
    canvas->set_snap_to_layers(view.snap_to_layers);
    canvas->set_snap_to_selection(view.snap_to_selection);
    canvas->set_grid_subdivisions(view.grid_subdivisions);
    canvas->set_grid_style(view.grid_style);
    canvas->set_grid_color(view.grid_color);
    // The optional goes over as it is, so the canvas is also told when there is no override.
    canvas->set_backdrop_color_override(view.backdrop_color_override);
    canvas->set_guide_color(view.guide_color);
    canvas->set_target_path_visible(view.target_path_visible);
    canvas->set_show_selection_edges(view.selection_edges_visible);
    canvas->set_extras_covered(view.extras_covered);
    canvas->set_vector_preview_enabled(view.vector_preview);
    // A CMYK Proof document keeps its own proof: the view's would show it in RGB.
    canvas->set_proof_display_transform(proof_transform_for(canvas));
}

// Callers change view_ first and then call this, since the canvases are given what view_ holds at
// that moment.
void MainWindow::apply_canvas_aids_to_open_canvases() {
    for (CanvasWidget* canvas : open_canvases()) {
        apply_canvas_aid_settings(canvas);
    }
}

void MainWindow::sync_view_action_checks() {
    for (const ViewFlagAction& entry : kViewFlagActions) {
        // An action that does not exist under the window is skipped, so a misspelt object name in
        // the table shows up only as a check mark that does not follow its flag.
        if (auto* action = findChild<QAction*>(QLatin1String(entry.object_name))) {
            // Keeps setChecked from emitting toggled, which would run connected slots as if the
            // user had switched the action. The block ends with each entry.
            const QSignalBlocker quiet(action);
            action->setChecked(view_.*entry.field);
        }
    }
    if (auto* action = findChild<QAction*>(QStringLiteral("viewContentOutsideCanvasAction"))) {
        const QSignalBlocker quiet(action);
        action->setChecked(view_.content_outside_canvas);
    }
    refresh_vector_preview_action(*this);
}

void MainWindow::set_ruler_unit_preference(MeasurementUnit unit) {
    // This return also ends the circle with the unit fields: a field that reports the unit already
    // set causes no further save or update.
    if (unit == view_.ruler_unit) {
        return;
    }
    // Set before the calls below, because the canvases, the settings and the fields all take the
    // unit from view_.
    view_.ruler_unit = unit;
    apply_canvas_aids_to_open_canvases();
    save_view_settings();
    apply_ruler_unit_to_fields();
    refresh_document_info();
}

void MainWindow::view_extras_options_dialog() {
    const std::optional<std::uint32_t> covered = request_view_extras_options(this, view_.extras_covered);
    // The test is for a value, not for a nonzero one: an answer of 0 is a valid set and is stored,
    // while no value leaves everything as it was.
    if (!covered.has_value()) {
        return;
    }
    view_.extras_covered = *covered;
    save_view_extras_covered(*covered);
    apply_canvas_aids_to_open_canvases();
}

// Shows the style on the open canvases while the dialog is up. The callback writes each tried
// style into view_, and the end of the method settles on the accepted style or the one from
// before.
void MainWindow::painted_pixel_outline_options_dialog() {
    // Has to be a copy: the callback overwrites the member, and a reference would leave nothing to
    // go back to.
    const PaintedPixelOutlineStyle before = view_.painted_pixel_outline_style;
    const std::optional<PaintedPixelOutlineStyle> accepted =
        request_painted_pixel_outline_options(this, before, [this](const PaintedPixelOutlineStyle& style) {
            view_.painted_pixel_outline_style = style;
            apply_canvas_aids_to_open_canvases();
        });
    view_.painted_pixel_outline_style = accepted.value_or(before);
    // Needed in both cases, as the canvases still show the last style tried, which a cancelled
    // dialog must take back.
    apply_canvas_aids_to_open_canvases();
    // Styles that were only tried stay out of the settings.
    if (accepted.has_value()) {
        save_painted_pixel_outline_style(*accepted);
    }
}

void MainWindow::set_layer_thumbnail_size(LayerThumbnailSize size) {
    if (size == view_.layer_thumbnail_size) {
        return;
    }
    view_.layer_thumbnail_size = size;
    // Stores this one key instead of calling save_view_settings, as nothing else has changed.
    app_settings().setValue(QStringLiteral("view/layerThumbnailSize"), layer_thumbnail_size_token(size));
    // The cached thumbnails were made for the old size, so the cache is emptied and the rows are
    // marked stale before the list is refreshed; refreshing first could show the old ones again.
    layer_thumbnail_cache_.clear();
    invalidate_layer_rows();
    refresh_layer_list();
}

// Takes the same steps as set_layer_thumbnail_size. The same value again returns early, which
// spares making the thumbnails anew.
void MainWindow::set_zoom_layer_thumbnails_to_content(bool zoom) {
    if (zoom == view_.zoom_layer_thumbnails_to_content) {
        return;
    }
    view_.zoom_layer_thumbnails_to_content = zoom;
    app_settings().setValue(QStringLiteral("view/zoomLayerThumbnailsToContent"), zoom);
    // What is cached was drawn under the other setting and no longer fits, though its size is
    // unchanged.
    layer_thumbnail_cache_.clear();
    invalidate_layer_rows();
    refresh_layer_list();
}

}  // namespace velmor::ui
