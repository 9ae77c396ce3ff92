// The shape options bar following the selection and the tool, its swatches
// and the canvas's pixel shape style.

#include "ui/window/main_window_shape_bar_sync.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/stroke_dash_presets.h"
#include "ui/appearance/appearance_mixed.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_live_shape_options.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/main_window_shape_size_edit.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Keeps the shape options bar in step with the selected shape layers, the current tool and the
// canvas. A refresh first copies the first selected shape's appearance into the bar's paint
// settings, then updates the size fields, the swatches and the draw controls, and finally sends
// the pixel shape style to the canvas. Widgets are written with their signals blocked, so showing
// a value doesn't count as editing it. The pixel options record is the shared state: it remembers
// what the bar last showed, the resolved patterns and the style last sent, which lets repeated
// refreshes stop early.
constexpr int kPixelsMode = 2;

// Gives null both when the field doesn't exist and when it is a widget of another type, so callers
// test the result before use.
template <typename Widget>
Widget* named(const MainWindow& window, const char* name) {
    return qobject_cast<Widget*>(live_shape_field(window, name));
}

VectorPaintOptions* paint_options(const MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
}

// Looks for an existing record first, so a window without one gives null and callers can leave
// early.
ShapePixelOptions* pixel_options(MainWindow& window) {
    return find_shape_pixel_options(window) != nullptr ? &shape_pixel_options_of(window) : nullptr;
}

bool shape_tool(CanvasTool tool) {
    return tool == T::Line || tool == T::Rect || tool == T::Ellipse || tool == T::Polygon || tool == T::CustomShape;
}

bool path_select_tool(CanvasTool tool) { return tool == T::PathSelect || tool == T::DirectSelect; }

// The width a field shows for a stroke: its width while it is on, else 0.
double effective_width(const VectorStroke& stroke) { return stroke.enabled ? stroke.width : 0.0; }

// Blocking signals stops valueChanged handlers from treating a shown value as typed input. An
// equal value returns early and leaves the field's text alone.
void set_double_quietly(QDoubleSpinBox* field, double value) {
    if (field == nullptr || field->value() == value) {
        return;
    }
    const QSignalBlocker blocker(field);
    field->setValue(value);
}

void set_int_quietly(QSpinBox* field, int value) {
    if (field == nullptr || field->value() == value) {
        return;
    }
    const QSignalBlocker blocker(field);
    // Values outside the field's range are pinned to its limits: with a maximum of 1000, a value
    // of 1200 shows as 1000.
    field->setValue(std::clamp(value, field->minimum(), field->maximum()));
}

// The pattern ids the style paints with, each followed by "|".
QString pattern_key(const VectorShapeContent& content, bool fill_on, bool stroke_on) {
    // Fill pattern a and stroke pattern b give "a|b|", and no pattern at all gives an empty key.
    // Fill alone and stroke alone with the same id give the same key, which is fine because both
    // need the same resources.
    QString key;
    if (fill_on && content.fill.kind == VectorFillKind::pattern) {
        key += QString::fromStdString(content.fill.pattern_id) + QLatin1Char('|');
    }
    if (stroke_on && content.stroke.paint.kind == VectorFillKind::pattern) {
        key += QString::fromStdString(content.stroke.paint.pattern_id) + QLatin1Char('|');
    }
    return key;
}

}  // namespace

bool vector_shape_size_controls_live(const MainWindow& window) { return path_component_target(window).has_value(); }

// Updates the record and the fixed size fields, and returns true when the bar has to be laid out
// again. A window without a bar or record gives false.
bool sync_shape_bar_state(MainWindow& window) {
    ShapePixelOptions* record = pixel_options(window);
    const VectorPaintOptions* paint = paint_options(window);
    if (record == nullptr || paint == nullptr) {
        return false;
    }
    const CanvasTool tool = window.current_tool();
    const VectorPaintSettings& settings = paint->settings();
    const bool fill_on = settings.fill.kind != VectorFillKind::none;
    bool stroke_on = settings.stroke_enabled;
    if (!stroke_on && record->bar_stroke_on) {
        // Typing 0 turns the stroke off; its fields stay until the width field is left.
        const auto* width = named<QDoubleSpinBox>(window, "vectorStrokeWidthSpin");
        // The stroke counts as on while the width field has focus, so clearing the width to type a
        // new one doesn't remove the field being typed in.
        stroke_on = width != nullptr && width->hasFocus();
    }
    const CanvasWidget* canvas = window.active_canvas();
    const std::optional<QRectF> box = canvas != nullptr ? canvas->pending_pixel_shape_box() : std::nullopt;
    bool size_live = false;
    // In pixels mode the size fields follow a pending shape box, except for the polygon tool; in
    // the other modes they follow the selected path component.
    if (shape_tool_has_draw_modes(tool) && window.has_active_document()) {
        size_live = window.vector_tool_mode() == kPixelsMode ? box.has_value() && tool != T::Polygon
                                                             : vector_shape_size_controls_live(window);
    }
    // Has to be compared before the record is overwritten just below. The first call counts as a
    // change, because nothing has been shown yet.
    const bool changed = !record->bar_state_known || fill_on != record->bar_fill_on ||
                         stroke_on != record->bar_stroke_on || size_live != record->size_shows_active_shape;
    record->bar_state_known = true;
    record->bar_fill_on = fill_on;
    record->bar_stroke_on = stroke_on;
    record->size_shows_active_shape = size_live;
    if (record->fixed_width_spin != nullptr && record->fixed_height_spin != nullptr) {
        // Starts from the stored fixed size and replaces it when a live shape supplies one. A
        // pending box of 120.6 by 40.2 shows as 121 and 40.
        int width = record->fixed_width;
        int height = record->fixed_height;
        const auto* shape_width = named<QDoubleSpinBox>(window, "vectorShapeWidthSpin");
        const auto* shape_height = named<QDoubleSpinBox>(window, "vectorShapeHeightSpin");
        if (size_live && box) {
            width = static_cast<int>(std::lround(box->width()));
            height = static_cast<int>(std::lround(box->height()));
        } else if (size_live && shape_width != nullptr && shape_height != nullptr) {
            width = static_cast<int>(std::lround(shape_width->value()));
            height = static_cast<int>(std::lround(shape_height->value()));
        }
        // Focus in either field holds back both, so a refresh can't overwrite a number being
        // typed.
        if (!record->fixed_width_spin->hasFocus() && !record->fixed_height_spin->hasFocus()) {
            // Signals are blocked and the record's fixed size isn't written here, so that size
            // comes back once no live shape supplies the numbers.
            set_int_quietly(record->fixed_width_spin, width);
            set_int_quietly(record->fixed_height_spin, height);
        }
    }
    // The new state is remembered for every tool, but a new layout is asked for just when the tool
    // has draw mode buttons.
    return changed && shape_tool_has_draw_mode_buttons(tool);
}

void queue_shape_bar_refresh(MainWindow& window) {
    // The bar's own queue: nothing while it refreshes or while one is queued.
    if (OptionsBar* bar = options_bar_of(window)) {
        bar->queue_refresh();
    }
}

// Brings the draw controls in line with the paint settings, queues a new bar layout if the state
// changed, and passes the pixel style to the canvas.
void refresh_shape_draw_controls(MainWindow& window) {
    const ShapePixelOptions* record = find_shape_pixel_options(window);
    const VectorPaintOptions* paint = paint_options(window);
    if (record == nullptr || paint == nullptr) {
        return;
    }
    const VectorPaintSettings& settings = paint->settings();
    VectorStrokeAlignment alignment =
        current_shape_appearance_content(window, window.current_tool() == T::Line).stroke.alignment;
    // With live appearance controls, the first selected layer that has vector content decides the
    // shown alignment; otherwise the current appearance does.
    if (window.has_active_document() && vector_appearance_controls_live(window)) {
        const Document& document = std::as_const(window).document();
        for (const std::uint64_t id : options_bar_shape_layer_ids(window)) {
            const Layer* layer = document.find_layer(id);
            if (layer != nullptr && layer->vector_shape() != nullptr) {
                alignment = layer->vector_shape()->stroke.alignment;
                break;
            }
        }
    }
    record->sync_draw_controls(settings.fill.kind != VectorFillKind::none, settings.stroke_enabled, alignment);
    if (sync_shape_bar_state(window)) {
        queue_shape_bar_refresh(window);
    }
    // Runs even when the bar state is unchanged, since a new colour alters the style but not the
    // layout. An equal style is dropped by the callee.
    if (CanvasWidget* canvas = window.active_canvas()) {
        send_shape_pixel_style(window, *canvas);
    }
}

// Builds the style from the current appearance and attaches the patterns it paints with. The
// resolved patterns are cached in the record, so repeated calls with the same ids don't look them
// up again.
ShapePixelStyle shape_pixel_style_for_canvas(MainWindow& window) {
    const VectorShapeContent content = current_shape_appearance_content(window, false);
    ShapePixelStyle style;
    style.fill = content.fill.kind != VectorFillKind::none;
    if (style.fill) {
        style.fill_paint = content.fill;
    }
    // Both must hold: an enabled stroke with no paint draws nothing, and neither does a painted
    // stroke that is switched off.
    style.stroke = content.stroke.paint.kind != VectorFillKind::none && content.stroke.enabled;
    style.stroke_paint = content.stroke.paint;
    style.stroke_style = content.stroke;
    ShapePixelOptions* record = pixel_options(window);
    if (record == nullptr) {
        return style;
    }
    const QString key = pattern_key(content, style.fill, style.stroke);
    // No pattern is in use, so the cached store is released and the style carries none.
    if (key.isEmpty()) {
        record->style_cache_patterns.reset();
        record->style_cache_key.clear();
    } else if (key != record->style_cache_key || record->style_cache_patterns == nullptr) {
        // Makes a new store instead of changing the cached one, because a style handed out earlier
        // can still share the old store through its pointer.
        auto store = std::make_shared<PatternStore>();
        if (style.fill && content.fill.kind == VectorFillKind::pattern) {
            if (std::optional<PatternResource> found = resolve_vector_pattern_resource(window, content.fill.pattern_id)) {
                store->adopt(*found);
            }
        }
        if (style.stroke && content.stroke.paint.kind == VectorFillKind::pattern) {
            if (std::optional<PatternResource> found =
                    resolve_vector_pattern_resource(window, content.stroke.paint.pattern_id)) {
                store->adopt(*found);
            }
        }
        record->style_cache_patterns = std::move(store);
        record->style_cache_key = key;
    }
    // While the key stays the same, this is the same store object as in the style before.
    style.pattern_store = record->style_cache_patterns;
    return style;
}

void send_shape_pixel_style(MainWindow& window, CanvasWidget& canvas) {
    const ShapePixelStyle style = shape_pixel_style_for_canvas(window);
    ShapePixelOptions& record = shape_pixel_options_of(window);
    // Both tests are needed: a different canvas must get the style even if it equals the last one
    // sent.
    if (record.applied_canvas == &canvas && record.applied_style == style) {
        return;
    }
    canvas.set_shape_pixel_style(style);
    // Recorded after the canvas has taken the style, so a call that throws is not remembered as
    // done.
    record.applied_canvas = &canvas;
    record.applied_style = style;
}

// Looks in the document first, then the window's pattern library, then the bundled patterns. An
// entry without pixels counts as not found, so the search goes on to the next place. An empty id
// or a failed search gives nullopt.
std::optional<PatternResource> resolve_vector_pattern_resource(MainWindow& window, const std::string& pattern_id) {
    if (pattern_id.empty()) {
        return std::nullopt;
    }
    if (window.has_active_document()) {
        // The document's own copy wins, so a pattern with the same id in the library can't change
        // how this document's shapes look in the bar.
        const PatternResource* stored = std::as_const(window).document().metadata().pattern_store.find(pattern_id);
        if (stored != nullptr && !stored->pixels.empty()) {
            return *stored;
        }
    }
    if (std::optional<PatternResource> listed = window.pattern_library().resource(QString::fromStdString(pattern_id));
        listed && !listed->pixels.empty()) {
        return listed;
    }
    if (std::optional<PatternResource> bundled = bundled_pattern_resource(pattern_id);
        bundled && !bundled->pixels.empty()) {
        return bundled;
    }
    return std::nullopt;
}

// Draws a rounded swatch filled with the paint, at the button's icon size, or at 28 by 16 when
// there is no button or its icon size is empty.
QIcon options_bar_swatch_icon(MainWindow& window, const VectorFill& paint, const QToolButton* button) {
    QSize size(28, 16);
    if (button != nullptr && button->iconSize().width() > 0 && button->iconSize().height() > 0) {
        size = button->iconSize();
    }
    const int width = size.width();
    const int height = size.height();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel border on whole pixels: at 28 by 16 the frame
    // runs from 0.5 to 27.5 and from 0.5 to 15.5, so the line stays sharp and isn't cut at the
    // edges.
    const QRectF frame(0.5, 0.5, width - 1.0, height - 1.0);
    QPainterPath outline;
    outline.addRoundedRect(frame, 2.0, 2.0);
    // White is what a paint of kind none keeps; the red slash drawn later marks it as no paint and
    // not as white.
    QBrush brush(Qt::white);
    QPixmap thumbnail;
    switch (paint.kind) {
    case VectorFillKind::none:
        break;
    case VectorFillKind::gradient:
        thumbnail = gradient_thumbnail(paint.gradient.definition, width, height, std::nullopt);
        brush = QBrush(thumbnail);
        break;
    case VectorFillKind::pattern:
        if (const std::optional<PatternResource> found = resolve_vector_pattern_resource(window, paint.pattern_id)) {
            thumbnail = pattern_thumbnail(found->pixels, width);
            brush = QBrush(thumbnail);
        } else {
            // A pattern that can't be found shows as plain grey.
            brush = QBrush(QColor(190, 190, 190));
        }
        break;
    default:
        brush = QBrush(QColor(paint.color.r, paint.color.g, paint.color.b));
        break;
    }
    painter.setPen(QPen(theme().swatch_border, 1.0));
    painter.setBrush(brush);
    painter.drawPath(outline);
    // Drawn after the outline so that the slash lies on top. At 28 by 16 it runs from (3, 13) to
    // (25, 3).
    if (paint.kind == VectorFillKind::none) {
        QPen slash(QColor(214, 44, 44), 2.0);
        slash.setCapStyle(Qt::SquareCap);
        slash.setJoinStyle(Qt::BevelJoin);
        painter.setPen(slash);
        painter.drawLine(QPointF(3, height - 3), QPointF(width - 3, 3));
    }
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// Reads the bar's paint settings and not the layer, so it must run after those settings have been
// brought up to date.
void update_vector_swatch_icons(MainWindow& window) {
    if (const VectorPaintOptions* paint = paint_options(window)) {
        if (auto* fill = named<QToolButton>(window, "vectorFillSwatchButton")) {
            fill->setIcon(options_bar_swatch_icon(window, paint->settings().fill, fill));
        }
        if (auto* stroke = named<QToolButton>(window, "vectorStrokeSwatchButton")) {
            stroke->setIcon(options_bar_swatch_icon(window, paint->settings().stroke_paint, stroke));
        }
    }
    refresh_shape_draw_controls(window);
}

// Returns a layer the caller may change, which is why a locked layer gives null, as do no active
// document, no active layer and a layer that isn't a vector shape.
Layer* editable_active_vector_shape_layer(MainWindow& window) {
    if (!window.has_active_document()) {
        return nullptr;
    }
    const std::optional<std::uint64_t> id = window.document().active_layer_id();
    Layer* layer = id ? window.document().find_layer(*id) : nullptr;
    if (layer == nullptr || !layer_is_vector_shape(*layer) || !vector_lock_reason(*layer).empty()) {
        return nullptr;
    }
    return layer;
}

// Shows the first selected shape's appearance in the bar and marks each control on which the other
// selected shapes differ. Without a shape selected, the marks are cleared and the radius falls
// back to the tool's own.
void sync_shape_appearance_options_from_active_layer(MainWindow& window) {
    // While the bar is editing or committing, its values are the newer ones; reading the layers
    // now could put older values over them.
    if (options_bar_shape_edit(window) != nullptr || options_bar_commit_in_progress(window)) {
        return;
    }
    VectorPaintOptions* paint = paint_options(window);
    auto* fill_swatch = named<QWidget>(window, "vectorFillSwatchButton");
    auto* stroke_swatch = named<QWidget>(window, "vectorStrokeSwatchButton");
    auto* width_field = named<QDoubleSpinBox>(window, "vectorStrokeWidthSpin");
    auto* dash_combo = named<QWidget>(window, "vectorStrokeDashCombo");
    auto* radius_field = named<QSpinBox>(window, "shapeCornerRadiusSpin");
    const OptionsBar* bar = options_bar_of(window);
    const ShapeToolOptions* shapes = bar != nullptr ? shape_tool_options_of(*bar) : nullptr;
    const int tool_radius = shapes != nullptr ? shapes->geometry().shape_corner_radius : 0;

    const std::vector<std::uint64_t> ids =
        window.has_active_document() ? options_bar_shape_layer_ids(window) : std::vector<std::uint64_t>{};
    const Document* document = window.has_active_document() ? &std::as_const(window).document() : nullptr;
    // The ids come from the active document, so document is not null whenever the list has an
    // entry. This first layer is the reference for every comparison below.
    const Layer* first = !ids.empty() ? document->find_layer(ids.front()) : nullptr;
    // The paint settings themselves are left alone here, so the bar keeps its last fill and
    // stroke.
    if (first == nullptr) {
        for (QWidget* control : {fill_swatch, stroke_swatch, static_cast<QWidget*>(width_field), dash_combo,
                                 static_cast<QWidget*>(radius_field)}) {
            if (control != nullptr) {
                set_appearance_mixed(control, false);
            }
        }
        if (paint != nullptr) {
            paint->refresh_dash_combo();
        }
        set_int_quietly(radius_field, tool_radius);
        sync_line_options_from_selection(window, {});
        return;
    }
    const VectorShapeContent* content = first->vector_shape();
    if (content == nullptr || paint == nullptr) {
        return;
    }
    const VectorStroke& stroke = content->stroke;
    const ShapeAppearanceSettings first_settings = shape_appearance_settings(*first);
    paint->show_settings_quietly([&](VectorPaintSettings& settings) {
        settings.fill = content->fill;
        // A fill of none doesn't replace the remembered kind: after a gradient shape and then an
        // unfilled one, gradient is still remembered.
        if (content->fill.kind != VectorFillKind::none) {
            settings.remembered_fill_kind = content->fill.kind;
        }
        settings.stroke_enabled = stroke.enabled;
        // A width of 0 is kept as 0.1 and one of 2500 as 1000; whether the stroke is on is carried
        // by stroke_enabled.
        settings.stroke_width = std::clamp(stroke.width, 0.1, 1000.0);
        settings.stroke_paint = stroke.paint;
        // Dashes that match no preset leave the bar's preset as it was.
        if (const std::optional<StrokeDashPreset> preset = stroke_dash_preset_for(stroke.dashes, stroke.cap)) {
            settings.dash_preset = *preset;
            // The stroke kept for new shapes is rewritten when its dashes match another preset or
            // none. If it already matches, it is left alone along with its dash offset.
            if (std::optional<VectorStroke>& style = settings.new_shape_stroke;
                style && stroke_dash_preset_for(style->dashes, style->cap) != *preset) {
                apply_stroke_dash_preset(*style, *preset);
                style->dash_offset = 0.0;
            }
        }
    });
    // The alignment of a shape with an editable line is not taken over as the pixel shapes'
    // alignment.
    if (!appearance_has_editable_line(first_settings)) {
        shape_pixel_options_of(window).stroke_alignment = stroke.alignment;
    }
    paint->refresh_dash_combo();
    refresh_vector_stroke_controls(window);
    // Comes after the settings were filled in, because the field's value is worked out from them.
    set_double_quietly(width_field, paint->stroke_field_value());

    bool fill_mixed = false;
    bool stroke_mixed = false;
    bool width_mixed = false;
    bool dash_mixed = false;
    const std::optional<StrokeDashPreset> first_dash = stroke_dash_preset_for(stroke.dashes, stroke.cap);
    std::optional<double> reference_radius;
    bool radius_mixed = false;
    for (const std::uint64_t id : ids) {
        const Layer* layer = document->find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        // The first layer's settings are reused instead of being built a second time.
        const ShapeAppearanceSettings settings = layer == first ? first_settings : shape_appearance_settings(*layer);
        fill_mixed = fill_mixed || !(settings.fill == first_settings.fill);
        stroke_mixed = stroke_mixed || !(settings.stroke.paint == first_settings.stroke.paint);
        // Compares the widths as shown: two switched-off strokes of 5 and 3 both show 0 and don't
        // count as mixed.
        width_mixed = width_mixed || effective_width(settings.stroke) != effective_width(first_settings.stroke);
        dash_mixed = dash_mixed || stroke_dash_preset_for(settings.stroke.dashes, settings.stroke.cap) != first_dash;
        // Shapes without editable radii take no part, so an ellipse beside a rounded rectangle
        // doesn't mark the radius as mixed.
        if (appearance_has_editable_radii(settings)) {
            const std::array<double, 4>& radii = settings.live_shape->corner_radii;
            if (!reference_radius) {
                // The first corner of the first shape with radii becomes the reference. Radii of
                // 10, 10, 4, 10 show 10 and count as mixed, even with a single shape selected.
                reference_radius = radii[0];
            }
            radius_mixed = radius_mixed || std::any_of(radii.begin(), radii.end(),
                                                       [&](double r) { return r != *reference_radius; });
        }
    }
    set_int_quietly(radius_field,
                    reference_radius ? static_cast<int>(std::lround(*reference_radius)) : tool_radius);
    const std::pair<QWidget*, bool> marks[] = {{fill_swatch, fill_mixed},
                                               {stroke_swatch, stroke_mixed},
                                               {width_field, width_mixed},
                                               {dash_combo, dash_mixed},
                                               {radius_field, radius_mixed}};
    // Marks are written when false as well, which clears those left by an earlier selection.
    for (const auto& [control, mixed] : marks) {
        if (control != nullptr) {
            set_appearance_mixed(control, mixed);
        }
    }
    sync_line_options_from_selection(window, ids);
    // Stays last, since the swatches and the canvas style read the paint settings filled in above.
    update_vector_swatch_icons(window);
}

void sync_polygon_options_from_selection(MainWindow& window) {
    std::optional<LiveShapeParams> live;
    if (window.has_active_document() && window.active_canvas() != nullptr) {
        if (const std::optional<PathComponentTarget> target = path_component_target(window)) {
            live = path_component_live_shape(window, *target);
        }
    }
    // Called with an empty value when no path component is targeted, so the polygon options are
    // told about that case too.
    show_polygon_options(window, live);
}

void refresh_path_point_count_chip(MainWindow& window) {
    // Runs before the chip lookup, so the path actions are refreshed even if the bar has no chip.
    refresh_path_edit_action_states(window);
    auto* chip = named<QLabel>(window, "pathPointCountChip");
    if (chip == nullptr) {
        return;
    }
    const CanvasTool tool = window.current_tool();
    const bool point_tool = tool == T::Pen || tool == T::DirectSelect || tool == T::AddAnchor ||
                            tool == T::DeleteAnchor || tool == T::ConvertPoint;
    const CanvasWidget* canvas = window.active_canvas();
    // Tools that don't work on points count as 0, which hides the chip whatever the canvas has
    // selected.
    const int count = point_tool && canvas != nullptr ? canvas->path_edit_selected_anchor_count() : 0;
    // A single selected point is not announced; the chip appears from two upwards.
    if (count >= 2) {
        chip->setText(QCoreApplication::translate("velmor::ui::MainWindow", "%n points selected", nullptr, count));
        chip->show();
    } else {
        chip->hide();
    }
}

void refresh_shape_appearance_button(MainWindow& window) {
    auto* button = named<QWidget>(window, "vectorAppearanceButton");
    if (button == nullptr) {
        return;
    }
    const CanvasTool tool = window.current_tool();
    const bool shape_mode = window.vector_tool_mode() == 0;
    // Shape tools and the pen need mode 0, while the two path selection tools enable the button in
    // any mode.
    const bool tool_edits = ((shape_tool(tool) || tool == T::Pen) && shape_mode) || path_select_tool(tool);
    button->setEnabled(tool_edits && window.has_active_document() &&
                       !editable_selected_shape_layer_ids(window).empty());
}

// Entry point for a tool or selection refresh. Each group of tools updates just the fields it
// uses, and the point count chip is handled first because it concerns tools that return early
// below.
void refresh_vector_tool_options_visibility(MainWindow& window) {
    refresh_path_point_count_chip(window);
    const CanvasTool tool = window.current_tool();
    if (path_select_tool(tool)) {
        // With no editable active shape the bar keeps its settings, and the swatches below are
        // drawn from those.
        if (editable_active_vector_shape_layer(window) != nullptr) {
            sync_shape_appearance_options_from_active_layer(window);
        }
        sync_vector_shape_size_spins(window);
        update_vector_swatch_icons(window);
        return;
    }
    // The move tool needs the size fields and nothing of the paint.
    if (tool == T::Move) {
        sync_vector_shape_size_spins(window);
        return;
    }
    if (!shape_tool(tool) && tool != T::Pen && tool != T::CustomShape) {
        return;
    }
    int mode = window.vector_tool_mode();
    // The pen has no pixels mode, so a window mode of 2 shows as 1. The window's own mode isn't
    // written here, so another tool shows 2 again.
    if (tool == T::Pen && mode == kPixelsMode) {
        mode = 1;
    }
    if (auto* combo = named<QComboBox>(window, "vectorModeCombo")) {
        // Checks the model type and row count before item(2) is used, because a combo with another
        // model or fewer rows has no such item.
        if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()); model != nullptr && model->rowCount() > 2) {
            model->item(2)->setEnabled(tool != T::Pen);
        }
        if (combo->currentIndex() != mode) {
            // Without the blocker, showing the pen's substitute mode would look like the user
            // choosing it.
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(mode);
        }
    }
    // Other modes leave the paint settings as they are instead of loading them from the selected
    // shape.
    if (mode == 0) {
        sync_shape_appearance_options_from_active_layer(window);
    }
    sync_vector_shape_size_spins(window);
    // Follows the sync above, which may have changed the paint settings the swatches show.
    update_vector_swatch_icons(window);
}

}  // namespace velmor::ui
