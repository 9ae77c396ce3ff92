/*
 * Turns a choice of paint for a shape's fill or stroke into new options bar settings and, where
 * shape layers can take it, into an edit of those layers. The swatch menu hands over to a picker,
 * which ends pending edits, runs its dialog, stores the result through
 * VectorPaintOptions::edit_settings and schedules a save of the tool settings. Solid and pattern
 * picks run as a modal edit with preview when there are live target layers, and as a plain dialog
 * otherwise. The colour entry points meet in one function that decides between fill and stroke.
 * The last part turns the same paints into QBrush previews, which the canvas obtains through an
 * installed callback.
 */
#include "ui/window/options_bar/options_bar_vector_paint_menu.h"

#include <QAction>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_manager_dialog.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/pattern_manager_dialog.h"
#include "ui/presets/preset_helpers.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Free functions have no tr() of their own, so the text is looked up in the MainWindow context; a
// string filed under another context would come back untranslated.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Null both without a bar and before the bar's vector options are built, so callers test the
// result.
[[nodiscard]] VectorPaintOptions* paint_options(const MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
}

// What every picker does first: pending edits end; null while a preview dialog locks editing (said in the
// status bar) or without the options.
[[nodiscard]] VectorPaintOptions* picker_options(MainWindow& window) {
    // This comes before the lock test, so a pending edit is ended even when the picker is then
    // refused.
    finish_pending_shape_appearance_edit(window);
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return nullptr;
    }
    return paint_options(window);
}

// Alpha is dropped: a half-transparent pure red gives {255, 0, 0}.
[[nodiscard]] RgbColor rgb(const QColor& color) {
    const QColor value = color.toRgb();
    return {static_cast<std::uint8_t>(value.red()), static_cast<std::uint8_t>(value.green()),
            static_cast<std::uint8_t>(value.blue())};
}

// The three overloads let one stroke flag choose the paint, so each picker serves fill and stroke
// with the same code. This one reads; the next returns a reference to write through.
[[nodiscard]] const VectorFill& paint_of(const VectorPaintSettings& settings, bool stroke) {
    return stroke ? settings.stroke_paint : settings.fill;
}

[[nodiscard]] VectorFill& paint_of(VectorPaintSettings& settings, bool stroke) {
    return stroke ? settings.stroke_paint : settings.fill;
}

// In the appearance settings the stroke's paint sits inside the stroke, not beside the fill.
[[nodiscard]] VectorFill& paint_of(ShapeAppearanceSettings& settings, bool stroke) {
    return stroke ? settings.stroke.paint : settings.fill;
}

// The paint set to a solid colour; the fill remembers solid for its toggle.
void set_solid(VectorPaintSettings& settings, bool stroke, const QColor& color) {
    VectorFill& paint = paint_of(settings, stroke);
    // Only the kind and the colour change. The gradient and pattern data stay in the paint.
    paint.kind = VectorFillKind::solid;
    paint.color = rgb(color);
    if (!stroke) {
        settings.remembered_fill_kind = VectorFillKind::solid;
    }
}

// False for the five tools listed, true for every other one, so a tool added to CanvasTool gets No
// Fill unless it is listed here.
[[nodiscard]] bool no_fill_offered(CanvasTool tool) {
    return tool != T::Line && tool != T::Rect && tool != T::Ellipse && tool != T::Polygon && tool != T::CustomShape;
}

// Decides the route in the solid and pattern pickers: the controls must be live and at least one
// shape layer must be there to receive the edit.
[[nodiscard]] bool targets_live(const MainWindow& window) {
    return vector_appearance_controls_live(window) && !options_bar_shape_layer_ids(window).empty();
}

void choose_no_fill(MainWindow& window, VectorPaintOptions& options) {
    options.edit_settings([](VectorPaintSettings& settings) {
        // Choosing No Fill twice must not lose the remembered kind: the first time gradient is
        // remembered, the second time the kind is already none and gradient stays.
        if (settings.fill.kind != VectorFillKind::none) {
            settings.remembered_fill_kind = settings.fill.kind;
        }
        settings.fill.kind = VectorFillKind::none;
    });
    window.schedule_save_tool_settings();
    apply_options_bar_appearance_to_active_shape(window, {"fill.kind"});
}

void choose_foreground(MainWindow& window, VectorPaintOptions& options, bool stroke) {
    // This path does not go through picker_options, so it has to end the pending edit itself.
    finish_pending_shape_appearance_edit(window);
    const CanvasWidget* canvas = window.active_canvas();
    // A canvas has its own primary colour; the window's foreground is used only when no canvas is
    // active.
    const QColor color = canvas != nullptr ? canvas->primary_color() : window.active_foreground();
    options.edit_settings([stroke, color](VectorPaintSettings& settings) { set_solid(settings, stroke, color); });
    window.schedule_save_tool_settings();
    // Both keys are named because a gradient or pattern paint changes its kind here as well as its
    // colour.
    apply_options_bar_appearance_to_active_shape(
        window, stroke ? std::vector<std::string>{"stroke.content.kind", "stroke.content.color"}
                       : std::vector<std::string>{"fill.kind", "fill.color"});
}

// A library pattern made to fit the document's store: an id the store holds
// for other pixels gives way to a stored pattern of the same name and pixels,
// else to a fresh id neither the store nor the library holds.
void fit_into_store(PatternResource& resource, PatternStore& store, const PatternLibrary& library) {
    const PatternResource* holder = store.find(resource.id);
    // A paint refers to its pattern by id, so one id must not stand for two tiles. An unknown id,
    // or one held with equal pixels, is kept as it is.
    if (holder != nullptr && !presets::pattern_tiles_equal(holder->pixels, resource.pixels)) {
        const PatternResource* same = nullptr;
        for (const PatternResource& stored : store.patterns) {
            // Name and pixels must both match, because set_pattern copies the name along with the
            // id. The first match wins.
            if (stored.name == resource.name && presets::pattern_tiles_equal(stored.pixels, resource.pixels)) {
                same = &stored;
                break;
            }
        }
        if (same != nullptr) {
            resource.id = same->id;
        } else {
            std::string id;
            // The library is checked as well as the store, since pattern_tile looks an id up in
            // both and a clash there could show another tile.
            do {
                id = generate_pattern_uuid();
            } while (store.find(id) != nullptr ||
                     library.find_entry_by_pattern_id(QString::fromStdString(id)) != nullptr);
            resource.id = std::move(id);
        }
    }
    // The caller's resource now carries its final id. Call this before set_pattern, which copies
    // that id into the paint.
    store.adopt(resource);
}

// A paint becoming a pattern: defaults for its placement unless it was one already.
void set_pattern(VectorFill& paint, const PatternResource& resource) {
    // Swapping one pattern for another keeps its placement: a pattern at scale 2.0 stays at 2.0,
    // while a solid paint turned pattern starts at 1.0.
    if (paint.kind != VectorFillKind::pattern) {
        paint.pattern_scale = 1.0;
        paint.pattern_angle = 0.0;
        paint.pattern_linked = true;
        paint.pattern_offset_x = 0.0;
        paint.pattern_offset_y = 0.0;
    }
    paint.kind = VectorFillKind::pattern;
    // The paint takes the id and the name but no pixels; the tile is looked up by id when it is
    // needed.
    paint.pattern_id = resource.id;
    paint.pattern_name = resource.name;
}

}  // namespace

// Shows the menu below the swatch button, waits for the answer and runs the matching action.
// Nothing opens when the options or the button are absent.
void show_vector_paint_menu(MainWindow& window, bool stroke) {
    VectorPaintOptions* options = paint_options(window);
    OptionsBar* bar = options_bar_of(window);
    auto* button = bar != nullptr
                       ? bar->content()->findChild<QToolButton*>(stroke ? QStringLiteral("vectorStrokeSwatchButton")
                                                                        : QStringLiteral("vectorFillSwatchButton"))
                       : nullptr;
    if (options == nullptr || button == nullptr) {
        return;
    }
    const VectorFillKind kind = paint_of(options->settings(), stroke).kind;
    QMenu menu(button);
    menu.setObjectName(stroke ? QStringLiteral("vectorStrokePaintMenu") : QStringLiteral("vectorFillPaintMenu"));
    const char* prefix = stroke ? "vectorStroke" : "vectorFill";
    // Object names join the prefix and the action name, for example "vectorStrokeGradientAction".
    // An entry given no kind gets no check mark; Foreground Color is such an entry, being a
    // command and not a state.
    const auto add = [&menu, prefix](const char* text, const char* name, std::optional<VectorFillKind> checked_kind,
                                     VectorFillKind current) {
        QAction* action = menu.addAction(translated(text));
        action->setObjectName(QLatin1String(prefix) + QLatin1String(name));
        if (checked_kind) {
            action->setCheckable(true);
            action->setChecked(*checked_kind == current);
        }
        return action;
    };
    QAction* none = nullptr;
    if (!stroke && no_fill_offered(window.current_tool())) {
        none = add("No Fill", "NoneAction", VectorFillKind::none, kind);
    }
    QAction* foreground = add("Foreground Color", "ForegroundAction", std::nullopt, kind);
    QAction* solid = add("Solid Color...", "SolidAction", VectorFillKind::solid, kind);
    QAction* gradient = add("Gradient...", "GradientAction", VectorFillKind::gradient, kind);
    QAction* pattern = add("Pattern...", "PatternAction", VectorFillKind::pattern, kind);

    const QPointer<QToolButton> guard(button);
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    // The options may have been rebuilt while the menu was open.
    options = paint_options(window);
    // A dismissed menu has to leave here. When No Fill is not offered `none` is null too, and the
    // first comparison below would take the dismissal for No Fill.
    if (chosen == nullptr || options == nullptr) {
        return;
    }
    if (chosen == none) {
        choose_no_fill(window, *options);
    } else if (chosen == foreground) {
        choose_foreground(window, *options, stroke);
    } else if (chosen == solid) {
        pick_vector_solid_color(window, stroke);
    } else if (chosen == gradient) {
        pick_vector_gradient(window, stroke);
    } else if (chosen == pattern) {
        pick_vector_pattern(window, stroke);
    }
}

void pick_vector_solid_color(MainWindow& window, bool stroke) {
    VectorPaintOptions* options = picker_options(window);
    if (options == nullptr) {
        return;
    }
    // The paint keeps a colour even while it is a gradient or pattern, so the dialog has a start
    // colour for any kind.
    const RgbColor start = paint_of(options->settings(), stroke).color;
    const QColor initial(start.r, start.g, start.b);
    const QString title = translated(stroke ? "Shape Stroke Color" : "Shape Fill Color");
    // The dialog runs its own event loop, in which the options may be destroyed. The guard then
    // turns null and the settings are left alone.
    const QPointer<VectorPaintOptions> guard(options);
    const auto store = [&window, guard, stroke](const QColor& color) {
        if (guard != nullptr) {
            guard->edit_settings(
                [stroke, color](VectorPaintSettings& settings) { set_solid(settings, stroke, color); });
        }
        window.schedule_save_tool_settings();
    };
    // Without live targets the dialog gets no preview callback, and an accepted colour goes into
    // the settings only.
    if (!targets_live(window)) {
        if (const std::optional<QColor> color = request_velmor_color(&window, initial, title)) {
            store(*color);
        }
        return;
    }
    const std::string key = stroke ? "stroke.content.color" : "fill.color";
    edit_active_shape_appearance_modal(
        window, true,
        [&](const ShapeAppearanceSettings& current, const std::function<void(const ShapeAppearanceSettings&)>& preview)
            -> std::optional<ShapeAppearanceSettings> {
            ShapeAppearanceSettings copy = current;
            // Each call builds on the same `copy`, so it holds the latest colour tried. It is
            // moved out and assigned back before the preview reads it.
            const auto live = [&copy, &preview, &key, stroke](const QColor& color) {
                VectorFill& paint = paint_of(copy, stroke);
                if (stroke) {
                    paint.kind = VectorFillKind::solid;
                }
                paint.color = rgb(color);
                copy = with_recorded_edits(std::move(copy), {key});
                preview(copy);
            };
            const std::optional<QColor> color = request_velmor_color(&window, initial, title, live);
            // Cancelling returns before store, so the tool settings keep their old colour whatever
            // was previewed.
            if (!color) {
                return std::nullopt;
            }
            // Run once more for the accepted colour, so that `copy` holds it even if the last
            // preview showed another.
            live(*color);
            store(*color);
            return copy;
        },
        true);
}

void pick_vector_gradient(MainWindow& window, bool stroke) {
    VectorPaintOptions* options = picker_options(window);
    if (options == nullptr) {
        return;
    }
    const QPointer<VectorPaintOptions> guard(options);
    VectorFill paint;
    QString entry_id;
    {
        // The lock lasts to the end of this block: it covers the manager dialog and is released
        // before the settings and the shape are changed.
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        const VectorPaintSettings& settings = options->settings();
        // The paint and the id are copied before the dialog because `settings` refers into the
        // options, which may not outlive it.
        paint = paint_of(settings, stroke);
        const QString remembered = stroke ? settings.stroke_gradient_id : settings.fill_gradient_id;
        GradientLibrary& library = window.gradient_library();
        entry_id = request_gradient_manager(
            &window, library, remembered,
            paint.kind == VectorFillKind::gradient ? std::optional(paint.gradient.definition) : std::nullopt);
        const GradientLibraryEntry* entry = entry_id.isEmpty() ? nullptr : library.find_entry(entry_id);
        // Leaves everything unchanged when the manager was cancelled, when the chosen id is no
        // longer in the library, or when the options are gone.
        if (entry == nullptr || guard == nullptr) {
            return;
        }
        const CanvasWidget* canvas = window.active_canvas();
        // Black and white stand in for the two canvas colours when no canvas is active.
        const RgbColor foreground = canvas != nullptr ? rgb(canvas->primary_color()) : RgbColor{0, 0, 0};
        const RgbColor background = canvas != nullptr ? rgb(canvas->secondary_color()) : RgbColor{255, 255, 255};
        // A paint that is already a gradient keeps its type, angle, scale and reversal, so a
        // radial gradient takes the new definition and stays radial.
        if (paint.kind != VectorFillKind::gradient) {
            paint.gradient.type = LayerStyleGradientType::linear;
            paint.gradient.angle_degrees = 90.0f;
            paint.gradient.scale = 1.0f;
            paint.gradient.reverse = false;
        }
        paint.kind = VectorFillKind::gradient;
        // The paint gets its own resolved definition, not a link to the library entry.
        paint.gradient.definition = resolve_gradient_definition(entry->definition, foreground, background);
    }
    guard->edit_settings([stroke, &paint, &entry_id](VectorPaintSettings& settings) {
        paint_of(settings, stroke) = paint;
        (stroke ? settings.stroke_gradient_id : settings.fill_gradient_id) = entry_id;
        if (!stroke) {
            settings.remembered_fill_kind = VectorFillKind::gradient;
        }
    });
    window.schedule_save_tool_settings();
    apply_options_bar_appearance_to_active_shape(window, {stroke ? "stroke.content.kind" : "fill.kind"});
}

void pick_vector_pattern(MainWindow& window, bool stroke) {
    VectorPaintOptions* options = picker_options(window);
    if (options == nullptr) {
        return;
    }
    const QPointer<VectorPaintOptions> guard(options);
    const std::string key = stroke ? "stroke.content.kind" : "fill.kind";
    // Shared by both routes below. The paint is passed by reference and copied into the settings
    // during the call.
    const auto store = [&window, guard, stroke](const VectorFill& paint) {
        if (guard != nullptr) {
            guard->edit_settings([stroke, &paint](VectorPaintSettings& settings) {
                paint_of(settings, stroke) = paint;
                if (!stroke) {
                    settings.remembered_fill_kind = VectorFillKind::pattern;
                }
            });
        }
        window.schedule_save_tool_settings();
    };
    if (targets_live(window)) {
        edit_active_shape_appearance_modal(
            window, true,
            [&](const ShapeAppearanceSettings& current,
                const std::function<void(const ShapeAppearanceSettings&)>& preview)
                -> std::optional<ShapeAppearanceSettings> {
                ShapeAppearanceSettings copy = current;
                VectorFill& target = paint_of(copy, stroke);
                PatternLibrary& library = window.pattern_library();
                const QString answer =
                    request_pattern_manager(&window, library, QString::fromStdString(target.pattern_id), {});
                std::optional<PatternResource> resource =
                    answer.isEmpty() ? std::nullopt : library.resource_for_entry(answer);
                // Besides a cancelled dialog this stops on an empty tile and on a missing
                // document, whose pattern store is needed next.
                if (!resource || resource->pixels.empty() || !window.has_active_document()) {
                    return std::nullopt;
                }
                // The tile goes into the document's store before the preview, because the paint
                // will carry only an id to find it by.
                fit_into_store(*resource, window.document().metadata().pattern_store, library);
                set_pattern(target, *resource);
                // `target` refers into `copy`, which is moved from until this assignment
                // completes, so store(target) has to come later.
                copy = with_recorded_edits(std::move(copy), {key});
                preview(copy);
                store(target);
                return copy;
            },
            true);
        return;
    }
    VectorFill paint;
    {
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        // On this route the paint takes the library's pattern id unchanged, and the document's
        // store is not touched here.
        paint = paint_of(options->settings(), stroke);
        PatternLibrary& library = window.pattern_library();
        const QString answer = request_pattern_manager(&window, library, QString::fromStdString(paint.pattern_id), {});
        if (answer.isEmpty()) {
            return;
        }
        const std::optional<PatternResource> resource = library.resource_for_entry(answer);
        if (!resource || resource->pixels.empty()) {
            return;
        }
        set_pattern(paint, *resource);
    }
    store(paint);
    apply_options_bar_appearance_to_active_shape(window, {key});
}

// Recolours the one paint that can show a plain colour. A solid fill wins even beside a solid
// stroke; the stroke is taken only when there is no fill and the stroke is on and solid. With a
// gradient or pattern fill nothing changes. `whole_selection` matters only for a commit, as the
// live branch ignores it.
void apply_solid_color_to_shape_paint(MainWindow& window, const QColor& color, bool live, bool whole_selection) {
    VectorPaintOptions* options = paint_options(window);
    if (options == nullptr) {
        return;
    }
    const VectorPaintSettings& settings = options->settings();
    bool stroke = false;
    if (settings.fill.kind == VectorFillKind::solid) {
        stroke = false;
    } else if (settings.fill.kind == VectorFillKind::none && settings.stroke_enabled &&
               settings.stroke_paint.kind == VectorFillKind::solid) {
        stroke = true;
    } else {
        return;
    }
    // A live change is queued below, not committed, so it leaves the pending edit open.
    if (!live) {
        finish_pending_shape_appearance_edit(window);
    }
    // The kind is known to be solid by now, so the colour alone is written.
    options->edit_settings(
        [stroke, color](VectorPaintSettings& values) { paint_of(values, stroke).color = rgb(color); });
    window.schedule_save_tool_settings();
    const std::vector<std::string> fields{stroke ? "stroke.content.color" : "fill.color"};
    if (live) {
        queue_shape_appearance_edit(window, options_bar_appearance_settings(window, fields), {});
    } else {
        commit_options_bar_appearance_fields(window, fields, whole_selection);
    }
}

// Commits at once, where the foreground variant below passes live and queues its change.
void apply_swatch_color_to_shape_paint(MainWindow& window, const QColor& color) {
    if (vector_appearance_controls_live(window) && !window.preview_dialog_edit_locked()) {
        apply_solid_color_to_shape_paint(window, color, false, false);
    }
}

void apply_foreground_color_to_shape_paint(MainWindow& window, const QColor& color) {
    if (vector_appearance_controls_live(window) && !window.preview_dialog_edit_locked()) {
        apply_solid_color_to_shape_paint(window, color, true, false);
    }
}

void apply_picked_color_to_selected_shapes(MainWindow& window, const QColor& color) {
    // Without an editable selected shape layer even the tool settings stay as they are.
    if (window.preview_dialog_edit_locked() || editable_selected_shape_layer_ids(window).empty()) {
        return;
    }
    // The Pick tool recolours the whole selection and does not ask whether the appearance controls
    // are live; the other tools need them live.
    if (window.current_tool() == T::Pick) {
        apply_solid_color_to_shape_paint(window, color, false, true);
    } else if (vector_appearance_controls_live(window)) {
        apply_solid_color_to_shape_paint(window, color, false, false);
    }
}

}  // namespace velmor::ui

namespace velmor::ui {

namespace {

[[nodiscard]] QGradientStops preview_stops(const LayerStyleGradient& gradient) {
    QGradientStops stops;
    for (const GradientColorStop& stop : gradient.definition.color_stops) {
        const double location = std::clamp(static_cast<double>(stop.location), 0.0, 1.0);
        // Opacity is read at the stop's own location, before any reversal, and becomes the alpha:
        // 0.5 gives 128.
        const double opacity = std::clamp(
            static_cast<double>(gradient_stop_opacity(gradient, static_cast<float>(location), false)), 0.0, 1.0);
        stops.push_back(
            {gradient.reverse ? 1.0 - location : location,
             QColor(stop.color.r, stop.color.g, stop.color.b, static_cast<int>(std::lround(opacity * 255)))});
    }
    // QGradient expects stops in ascending order, and reversal turns them round: 0 and 0.25 become
    // 1 and 0.75, sorted to 0.75 and 1. Stops at the same place keep their order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    return stops;
}

// A pattern's tile: the document's own first, else the library's.
[[nodiscard]] std::optional<PixelBuffer> pattern_tile(MainWindow& window, const std::string& id) {
    if (window.has_active_document()) {
        if (const PatternResource* stored = std::as_const(window.document()).metadata().pattern_store.find(id)) {
            return stored->pixels;
        }
    }
    // The entry is found by pattern id, but its resource is loaded by the entry's own id.
    const PatternLibrary& library = window.pattern_library();
    if (const PatternLibraryEntry* entry = library.find_entry_by_pattern_id(QString::fromStdString(id))) {
        if (std::optional<PatternResource> resource = library.resource_for_entry(entry->id)) {
            return std::move(resource->pixels);
        }
    }
    return std::nullopt;
}

}  // namespace

// Gradients are laid out in a unit square and stretch with the painted object, while patterns keep
// their pixel size. A paint without a fill, or a pattern whose tile can't be found, gives an empty
// brush, which paints nothing.
QBrush vector_fill_preview_brush(MainWindow& window, const VectorFill& paint) {
    switch (paint.kind) {
        case VectorFillKind::solid:
            return QBrush(QColor(paint.color.r, paint.color.g, paint.color.b));
        case VectorFillKind::gradient: {
            const LayerStyleGradient& gradient = paint.gradient;
            const QPointF centre(0.5, 0.5);
            const double theta = gradient.angle_degrees * M_PI / 180.0;
            // The floor keeps the gradient line and the radius from shrinking to nothing at scale
            // 0.
            const double s = std::max(static_cast<double>(gradient.scale), 0.05);
            // The y part is negated because y grows downwards. At 90 degrees and scale 1 the
            // offset is (0, -0.5), so a linear gradient runs from the bottom (0.5, 1) to the top
            // (0.5, 0).
            const QPointF offset(s * 0.5 * std::cos(theta), -s * 0.5 * std::sin(theta));
            QGradient shaped;
            switch (gradient.type) {
                case LayerStyleGradientType::angle:
                    shaped = QConicalGradient(centre, gradient.angle_degrees);
                    break;
                case LayerStyleGradientType::radial:
                    shaped = QRadialGradient(centre, s * 0.5);
                    break;
                case LayerStyleGradientType::reflected:
                    // Starts at the centre and covers one half; the reflect spread mirrors it on
                    // the other. It is set after the assignment, which would overwrite it.
                    shaped = QLinearGradient(centre, centre + offset);
                    shaped.setSpread(QGradient::ReflectSpread);
                    break;
                default:
                    shaped = QLinearGradient(centre - offset, centre + offset);
                    break;
            }
            // The mode and stops are set after the switch, since each assignment to `shaped`
            // replaces the whole gradient.
            shaped.setCoordinateMode(QGradient::ObjectMode);
            shaped.setStops(preview_stops(gradient));
            return QBrush(shaped);
        }
        case VectorFillKind::pattern: {
            const std::optional<PixelBuffer> tile = pattern_tile(window, paint.pattern_id);
            if (!tile || tile->empty()) {
                return {};
            }
            QBrush brush(image_from_pattern_tile(*tile));
            QTransform transform;
            // QTransform applies the last call first: points are scaled, then rotated, then moved,
            // so the offset is not scaled. At scale 2, angle 0 and offset 10, tile x 5 lands at
            // 20.
            transform.translate(paint.pattern_offset_x, paint.pattern_offset_y);
            transform.rotate(-paint.pattern_angle);
            // A scale of 0 would give a matrix that can't be inverted.
            const double scale = std::max(paint.pattern_scale, 0.01);
            transform.scale(scale, scale);
            brush.setTransform(transform);
            return brush;
        }
        default:
            return {};
    }
}

void install_shape_preview_appearance(MainWindow& window, CanvasWidget& canvas) {
    canvas.set_shape_preview_appearance_callback(
        [guard = QPointer<MainWindow>(&window)]() -> std::optional<CanvasWidget::ShapePreviewAppearance> {
            if (guard == nullptr) {
                return std::nullopt;
            }
            const bool line = guard->current_tool() == T::Line;
            const VectorShapeContent content = current_shape_appearance_content(*guard, line);
            CanvasWidget::ShapePreviewAppearance appearance;
            appearance.fill = vector_fill_preview_brush(*guard, content.fill);
            appearance.stroke = vector_fill_preview_brush(*guard, content.stroke.paint);
            appearance.stroke_enabled = content.stroke.enabled;
            appearance.stroke_width = content.stroke.width;
            // The enums cross to the canvas as plain numbers, so reordering their values changes
            // what it receives.
            appearance.stroke_alignment = static_cast<std::uint8_t>(content.stroke.alignment);
            appearance.stroke_join = static_cast<std::uint8_t>(content.stroke.join);
            appearance.stroke_cap = static_cast<std::uint8_t>(content.stroke.cap);
            appearance.miter_limit = content.stroke.miter_limit;
            appearance.dashes = content.stroke.dashes;
            appearance.dash_offset = content.stroke.dash_offset;
            const OptionsBar* bar = options_bar_of(*guard);
            const ShapeToolOptions* shapes = bar != nullptr ? shape_tool_options_of(*bar) : nullptr;
            // Rounded to whole pixels, so 2.5 becomes 3; without shape tool options the weight is
            // 1.
            appearance.line_weight =
                shapes != nullptr ? static_cast<int>(std::lround(shapes->geometry().line_weight)) : 1;
            return appearance;
        });
}

}  // namespace velmor::ui
