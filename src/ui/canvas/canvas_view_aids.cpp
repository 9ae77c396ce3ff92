// The view aids and input preferences the main window hands every canvas.

#include <QAction>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/shell/theme_backdrop.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr int kTopRulerHeight = 24;
constexpr int kLeftRulerWidth = 32;

// Stores the value; true when it changed.
template <typename T>
bool store(T& field, T value) {
    // T is deduced from both arguments, so field and value must have exactly the same type. The
    // comparison is what lets the setters below skip a repaint when a call repeats the current
    // setting.
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

}  // namespace

void CanvasWidget::set_rulers_visible(bool visible) {
    // Toggling the bars also re-clips the child widgets, which a mere change of unit does not
    // need.
    if (store(view_aids_.rulers_visible, visible)) {
        reclip_children_to_view();
        update();
    }
}

void CanvasWidget::set_ruler_unit(MeasurementUnit unit) {
    // The store comes first in the condition, so the unit is kept even while the rulers are
    // hidden; only the repaint depends on their visibility.
    if (store(view_aids_.ruler_unit, unit) && view_aids_.rulers_visible) {
        update();
    }
}

void CanvasWidget::set_show_outside_canvas(bool show) {
    if (store(show_outside_canvas_, show)) {
        // Patches and live layer ids gathered under the previous setting are dropped, and the
        // generation moves on, before the repaint is requested.
        outside_canvas_patches_.clear();
        outside_canvas_live_layer_ids_.clear();
        ++outside_canvas_generation_;
        update();
    }
}

void CanvasWidget::set_grid_visible(bool visible) {
    if (store(view_aids_.grid_visible, visible)) {
        update();
    }
}

void CanvasWidget::set_pixel_grid_visible(bool visible) {
    if (store(pixel_grid_visible_, visible)) {
        update();
    }
}

void CanvasWidget::set_pixel_grid_min_zoom_percent(int percent) {
    // The percentage is normalised before it is compared, so two inputs that come out as the same
    // limit cause one repaint at most.
    if (store(pixel_grid_min_zoom_percent_, valid_pixel_grid_min_zoom_percent(percent))) {
        update();
    }
}

void CanvasWidget::set_painted_pixel_outline_visible(bool visible) {
    if (!store(view_aids_.painted_pixel_outline_visible, visible)) {
        return;
    }
    // Hiding releases the gathered pixels together with the frame image, its key and its position.
    // These four belong together, so a reset has to cover them all. Suspending the outline, in the
    // next method, leaves them in place.
    if (!visible) {
        painted_pixels_ = PaintedPixels{};
        painted_pixel_frame_key_.reset();
        painted_pixel_frame_ = QImage();
        painted_pixel_frame_position_ = QPoint();
    }
    update();
}

void CanvasWidget::set_painted_pixel_outline_suspended(bool suspended) {
    if (store(painted_pixel_outline_suspended_, suspended)) {
        update();
    }
}

void CanvasWidget::set_painted_pixel_outline_style(const PaintedPixelOutlineStyle& style) {
    // The style is normalised on a copy before the comparison. A width of 14 is stored as 10, and
    // a second call with 14 then compares equal and does nothing. Colours are forced opaque, and
    // an invalid colour becomes no colour, so a stored colour is always valid.
    PaintedPixelOutlineStyle kept = style;
    kept.width = std::clamp(kept.width, 1, 10);
    if (kept.color.has_value()) {
        if (kept.color->isValid()) {
            kept.color->setAlpha(255);
        } else {
            kept.color.reset();
        }
    }
    if (store(view_aids_.painted_pixel_outline_style, std::move(kept)) && view_aids_.painted_pixel_outline_visible) {
        update();
    }
}

void CanvasWidget::set_guides_visible(bool visible) {
    if (store(view_aids_.guides_visible, visible)) {
        update();
    }
}

void CanvasWidget::set_guides_locked(bool locked) {
    view_aids_.guides_locked = locked;
}

void CanvasWidget::set_snap_enabled(bool enabled) { view_aids_.snap_enabled = enabled; }
void CanvasWidget::set_snap_to_guides(bool on) { view_aids_.snap_to_guides = on; }
void CanvasWidget::set_snap_to_grid(bool on) { view_aids_.snap_to_grid = on; }
void CanvasWidget::set_snap_to_document(bool on) { view_aids_.snap_to_document = on; }
void CanvasWidget::set_snap_to_layers(bool on) { view_aids_.snap_to_layers = on; }
void CanvasWidget::set_snap_to_selection(bool on) { view_aids_.snap_to_selection = on; }

void CanvasWidget::set_grid_subdivisions(int subdivisions) {
    // Zero and negative counts become 1, so the stored value can be used as a divisor.
    grid_subdivisions_ = std::clamp(subdivisions, 1, 64);
    update();
}

void CanvasWidget::set_grid_style(int style) {
    // Only two styles exist: any positive number is stored as 1, and zero or a negative number as
    // 0.
    grid_style_ = style > 0 ? 1 : 0;
    update();
}

void CanvasWidget::set_grid_color(const QColor& color) {
    // An invalid colour is ignored and leaves the current grid colour in place.
    if (color.isValid() && store(view_aids_.grid_color, color)) {
        update();
    }
}

void CanvasWidget::set_guide_color(const QColor& color) {
    if (store(view_aids_.guide_color, color)) {
        update();
    }
}

void CanvasWidget::set_backdrop_color_override(std::optional<QColor> color) {
    // An invalid colour counts as no override, which makes backdrop_color() fall back to the
    // theme. A valid one loses its transparency, keeping the rule that the override is opaque when
    // set.
    if (color.has_value()) {
        if (color->isValid()) {
            color->setAlpha(255);
        } else {
            color.reset();
        }
    }
    if (store(view_aids_.backdrop_color_override, std::move(color))) {
        update();
    }
}

void CanvasWidget::set_target_path_visible(bool visible) {
    if (store(target_path_visible_, visible)) {
        update();
    }
}

void CanvasWidget::set_show_selection_edges(bool show) {
    if (store(view_aids_.show_selection_edges, show)) {
        update();
    }
}

void CanvasWidget::set_extras_covered(std::uint32_t covered) {
    // Bits outside kAllViewExtras are masked off before the comparison, so they can neither be
    // stored nor trigger a repaint.
    if (!store(extras_covered_, covered & kAllViewExtras)) {
        return;
    }
    // Selection edges have a flag of their own, so it must be brought into line when the covered
    // set changes while extras are hidden: covered edges go off, uncovered ones come on. With
    // extras visible the flag keeps its value.
    if (!extras_visible_) {
        selection_edges_visible_ = (extras_covered_ & static_cast<std::uint32_t>(ViewExtra::SelectionEdges)) == 0;
    }
    update();
}

namespace {

[[nodiscard]] bool covers(std::uint32_t covered, ViewExtra extra) noexcept {
    return (covered & static_cast<std::uint32_t>(extra)) != 0;
}

}  // namespace

void CanvasWidget::set_extras_visible(bool visible) {
    extras_visible_ = visible;
    // The edges follow the master switch only when they are among the covered extras; otherwise
    // their own flag stays as it was.
    if (covers(extras_covered_, ViewExtra::SelectionEdges)) {
        selection_edges_visible_ = visible;
    }
    update();
}

// Normally this flips the master flag, and covered selection edges follow it. In the special case
// extras are hidden but edges are on: the first call keeps extras hidden, turns the edges off and
// reports hiding. The second call finds the edges off, so it shows everything covered.
void CanvasWidget::toggle_extras_visible() {
    bool visible = !extras_visible_;
    const bool edges_covered = covers(extras_covered_, ViewExtra::SelectionEdges);
    // A selection made while extras were hidden shows its edges; the toggle hides just those.
    if (visible && edges_covered && selection_edges_visible_ && !quick_mask_.active && has_selection()) {
        visible = false;
    }
    extras_visible_ = visible;
    if (edges_covered) {
        selection_edges_visible_ = visible;
    }
    update();
    show_status(visible ? tr("Showing extras") : tr("Hiding extras"));
}

bool CanvasWidget::extra_shown(ViewExtra extra) const noexcept {
    // An extra disappears only when extras are switched off and its bit is covered; an uncovered
    // one ignores the switch.
    return extras_visible_ || !covers(extras_covered_, extra);
}

void CanvasWidget::set_selection_edges_visible(bool visible) {
    if (store(selection_edges_visible_, visible)) {
        update();
    }
}

// Returns how many document pixels one ruler unit spans along the given axis. Without a document
// it falls back to 1, as for pixels. The axes can differ, because percent depends on the width or
// height and physical units on that axis's own resolution.
double CanvasWidget::ruler_pixels_per_unit(bool horizontal) const {
    const MeasurementUnit unit = view_aids_.ruler_unit;
    if (document_ == nullptr || unit == MeasurementUnit::Pixels) {
        return 1.0;
    }
    if (unit == MeasurementUnit::Percent) {
        // An 800 pixel width gives 8 pixels per percent. The floor of 1 keeps an empty dimension
        // from producing a zero scale.
        return std::max(horizontal ? document_->width() : document_->height(), 1) / 100.0;
    }
    const DocumentPrintSettings& print = document_->print_settings();
    const double ppi =
        sanitized_document_ppi(horizontal ? print.horizontal_resolution : print.vertical_resolution);
    // At 300 ppi, a unit that fits 2.54 times into an inch spans about 118.1 pixels.
    return ppi / measurement_units_per_inch(unit);
}

void CanvasWidget::show_ruler_unit_menu(QPoint global_position) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("canvasRulerUnitMenu"));
    for (const MeasurementUnit unit : {MeasurementUnit::Pixels, MeasurementUnit::Inches, MeasurementUnit::Centimeters,
                                       MeasurementUnit::Millimeters, MeasurementUnit::Points,
                                       MeasurementUnit::Percent}) {
        QAction* action = menu.addAction(measurement_unit_name(unit));
        action->setCheckable(true);
        action->setChecked(unit == view_aids_.ruler_unit);
        action->setData(static_cast<int>(unit));
    }
    // exec() blocks until the menu closes and returns null when it is dismissed without a choice.
    // The chosen action belongs to the local menu, so its data must be read before this method
    // returns.
    QAction* chosen = menu.exec(global_position);
    if (chosen == nullptr) {
        return;
    }
    const auto unit = static_cast<MeasurementUnit>(chosen->data().toInt());
    // With a callback installed the canvas only passes on the request and leaves its own unit
    // alone; the receiver has to call set_ruler_unit() for the change to show here.
    if (ruler_unit_change_requested_callback_) {
        ruler_unit_change_requested_callback_(unit);
    } else {
        set_ruler_unit(unit);
    }
}

void CanvasWidget::set_ruler_unit_change_requested_callback(std::function<void(MeasurementUnit)> callback) {
    ruler_unit_change_requested_callback_ = nullptr;
    ruler_unit_change_requested_callback_ = std::move(callback);
}

// This test is open-ended: it includes the corner where the bars meet and also points beyond the
// left or top edge of the widget. widget_position_in_ruler() is stricter: (10, 10) and (-5, 100)
// pass here but fail there.
bool CanvasWidget::over_ruler_bars(QPoint point) const noexcept {
    return view_aids_.rulers_visible && (point.x() < kLeftRulerWidth || point.y() < kTopRulerHeight);
}

bool CanvasWidget::widget_position_in_ruler(QPoint point) const noexcept {
    if (!view_aids_.rulers_visible) {
        return false;
    }
    const bool top_bar = point.y() >= 0 && point.y() < kTopRulerHeight && point.x() >= kLeftRulerWidth;
    const bool left_bar = point.x() >= 0 && point.x() < kLeftRulerWidth && point.y() >= kTopRulerHeight;
    return top_bar || left_bar;
}

bool CanvasWidget::pixel_grid_drawn() const {
    // The small tolerance lets a zoom that lands a rounding error short of the limit still count:
    // with a limit of 600 percent, 5.9999999999 passes.
    return pixel_grid_visible_ && extra_shown(ViewExtra::PixelGrid) &&
           view_zoom() >= pixel_grid_min_zoom_percent_ / 100.0 - 0.000000001;
}

bool CanvasWidget::deep_zoom_pixels_active() const {
    // A turned view rules this out altogether. In an upright view a drawn pixel grid is enough by
    // itself, even at a zoom that would not select the renderer.
    return rotation_degrees_ == 0.0 && (uses_deep_zoom_pixel_renderer(view_zoom()) || pixel_grid_drawn());
}

QColor CanvasWidget::backdrop_color() const {
    return view_aids_.backdrop_color_override.value_or(theme().canvas_backdrop);
}

void CanvasWidget::fill_pasteboard(QPainter& painter, const QRectF& rect) const {
    // The theme's own backdrop is tried only without an override. If it reports that it painted
    // nothing, the flat colour fills the rectangle instead.
    if (!view_aids_.backdrop_color_override &&
        paint_theme_backdrop(painter, rect.toAlignedRect(), this, theme().canvas_backdrop)) {
        return;
    }
    painter.fillRect(rect, backdrop_color());
}

void CanvasWidget::set_backdrop_color_change_requested_callback(std::function<void(std::optional<QColor>)> callback) {
    backdrop_color_change_requested_callback_ = nullptr;
    backdrop_color_change_requested_callback_ = std::move(callback);
}

void CanvasWidget::set_custom_backdrop_color_requested_callback(std::function<void()> callback) {
    custom_backdrop_color_requested_callback_ = nullptr;
    custom_backdrop_color_requested_callback_ = std::move(callback);
}

void CanvasWidget::set_pen_input_settings(PenInputSettings settings) {
    // The settings arrive by value and are clamped first, so both records below receive the same
    // limited numbers; a minimum of 0 becomes 1. A new pen field has to be copied into both.
    settings.pressure_size_min_percent = std::clamp(settings.pressure_size_min_percent, 1, 100);
    settings.pressure_opacity_min_percent = std::clamp(settings.pressure_opacity_min_percent, 1, 100);
    settings.tilt_min_roundness_percent = std::clamp(settings.tilt_min_roundness_percent, 1, 100);
    pen_input_settings_ = settings;
    // The brush reads pen modulation from its own record.
    pen_settings_.enabled = settings.enabled;
    pen_settings_.pressure_size = settings.pressure_size;
    pen_settings_.pressure_opacity = settings.pressure_opacity;
    pen_settings_.tilt_shape = settings.tilt_shape;
    pen_settings_.size_minimum = settings.pressure_size_min_percent;
    pen_settings_.opacity_minimum = settings.pressure_opacity_min_percent;
    pen_settings_.tilt_minimum_roundness = settings.tilt_min_roundness_percent;
    // Turning pen input off discards the last sample, so no earlier pen reading lingers while it
    // is disabled.
    if (!settings.enabled) {
        pen_sample_.reset();
    }
}

void CanvasWidget::set_pen_button_action_callback(std::function<void(PenButtonAction)> callback) {
    pen_button_action_callback_ = std::move(callback);
}

}  // namespace velmor::ui
