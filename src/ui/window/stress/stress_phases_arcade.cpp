// The arcade corner: the canvas widened by half to the right, a cabinet of
// shape layers with a subtracted speaker grille, a neon path, custom shape
// stamps, a restyle and a selection-to-work-path round trip; then the glass,
// the screen game, the glowing texts, the sharpened wall, the foil poster and
// the coin, all through the window's and canvas's own commands.

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/document_resize.h"
#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/vector/curve_fitting.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/selection/selection_outline.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/stress/stress_scene_geometry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

// Builds the corner right of the original square in two phases, with coordinates as fractions of
// the canvas side, so x from 1.0 to 1.5 is the new space. Steps pass work on through member
// fields: layer and folder ids, and the screen rectangle that the glass, the game and the path
// round trip all use. The order of the steps therefore counts. Each step returns at once if
// begin_step refuses, and otherwise settles before finish_step. A layer id of 0 stands for no
// layer.
void process_events_once() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// The colour's alpha is dropped; the fill is made from red, green and blue alone.
VectorFill solid_fill(const QColor& color) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                          static_cast<std::uint8_t>(color.blue())};
    return fill;
}

// Null when the window has no options bar, so callers have to check the result.
VectorPaintOptions* paint_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
}

ShapeToolOptions* geometry_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? shape_tool_options_of(*bar) : nullptr;
}

// Without the vector options this quietly does nothing. Here 0 is the resting value and 2 is used
// to cut the grille's slots.
void set_combine_index(MainWindow& window, int index) {
    if (VectorPaintOptions* options = paint_options(window)) {
        options->edit_settings([index](VectorPaintSettings& settings) { settings.combine_index = index; });
    }
}

// Switches the effects on but holds none yet; callers add their glows to it.
LayerStyle new_style() {
    LayerStyle style;
    style.effects_visible = true;
    style.blend_clipped_elements = true;
    style.layer_mask_hides_effects = false;
    style.vector_mask_hides_effects = false;
    style.blend_interior_elements = false;
    return style;
}

// Fixes all but four values, so the arcade glows differ just in colour, opacity, spread and size.
// Opacity is a fraction such as 0.85, and size grows with the canvas.
LayerOuterGlow outer_glow(RgbColor color, float opacity, float spread, float size) {
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.blend_mode = BlendMode::normal;
    glow.color = color;
    glow.opacity = opacity;
    glow.spread = spread;
    glow.size = size;
    glow.technique = LayerGlowTechnique::softer;
    glow.range = 50.0f;
    glow.contour = StyleContour{"Linear", {}};
    glow.anti_aliased = false;
    glow.jitter = 0.0f;
    glow.noise = 0.0f;
    glow.gradient.reset();
    return glow;
}

// round(f × side), or `fallback` when that is below `threshold`.
int rounded_or(int side, double f, int threshold, int fallback) {
    // With f = 0.008, threshold 4 and fallback 3, a side of 1024 gives 8, while 256 rounds to 2
    // and so becomes 3.
    const int value = static_cast<int>(std::lround(f * side));
    return value < threshold ? fallback : value;
}

// The arcade screen's game grid: the origin inside the border and the unit.
struct GameGrid {
    int ox = 0;
    int oy = 0;
    int u = 2;
};

// Splits the screen's inner width into 40 units, the span that the game's floor strip fills. A
// screen 287 px wide with a 12 px border gives 263 / 40, so u is 6 and the remainder stays free on
// the right. Steps that draw on the screen call this again with the same rectangle and so land on
// the same grid.
GameGrid game_grid(int side, const QRect& screen) {
    const int b = stress_px(side, 0.012);
    GameGrid grid;
    grid.ox = screen.left() + b;
    grid.oy = screen.top() + b;
    // QRect's right() is the last column inside, hence the + 1 to get the width.
    const int unit = (screen.right() - screen.left() + 1 - 2 * b) / 40;
    // The floor of 2 keeps u / 2 at 1 or more, so half-unit streaks do not vanish on small
    // canvases.
    grid.u = unit < 3 ? 2 : unit;
    return grid;
}

}  // namespace

// Widens the canvas first, since the later steps draw beyond the old right edge. The cabinet must
// exist before the grille, the neon and the restyle, and the neon sign before the stamps that are
// inserted by it.
void StressTestRunner::phase_arcade_vector() {
    step_canvas_expand();

    // The window's vector options belong to the phase until it ends, however it ends.
    const VectorSettingsKeeper keeper(*this);
    // The drags below count on mode 0 and combine index 0. The mode is set on the window and on
    // the canvas.
    window_.set_vector_tool_mode(0);
    set_combine_index(window_, 0);
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_vector_tool_mode(0);
    }

    step_arcade_shapes();
    step_shape_boolean();
    step_neon_pen_glow();
    step_custom_shapes();
    step_shape_restyle();
    step_paths_roundtrip();
}

void StressTestRunner::step_canvas_expand() {
    const int side = canvas_px_;
    // The canvas after widening has one and a half times the square's area: a side of 4096 gives
    // about 25.17.
    const double megapixels = 1.5 * static_cast<double>(side) * side / 1'000'000.0;
    if (!begin_step(QStringLiteral("44_canvas_expand"), QStringLiteral("Canvas Size: widen 50% for the arcade corner"),
                    QStringLiteral("setup"), megapixels)) {
        return;
    }
    Document& document = window_.document();
    // Taken before the resize, so that undo returns to the square canvas.
    window_.push_undo_snapshot(QStringLiteral("Canvas size"));
    // The left anchor keeps the finished scene in place and puts all the new width on the right:
    // 1024 becomes 1536, with the height unchanged.
    resize_canvas_and_layers(document, (3 * side) / 2, side, CanvasAnchor::left, edit_color(QColor(0x18, 0x16, 0x1E)),
                             false);
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // The selection belongs to the old extent, so it goes before the canvas is given the
        // resized document again.
        canvas->clear_selection();
        canvas->set_document(&document);
    }
    window_.refresh_layer_list(false);
    window_.refresh_layer_controls();
    window_.refresh_document_info();
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // Brings the new corner into view before the drags that follow.
        canvas->fit_to_view();
    }
    process_events_once();
    settle();
    finish_step();
}

void StressTestRunner::step_arcade_shapes() {
    // This and the other vector and text steps pass -1.0 in place of a megapixel count.
    if (!begin_step(QStringLiteral("45_arcade_shapes"), QStringLiteral("Vector arcade cabinet (Shape-mode drags)"),
                    QStringLiteral("vector"), -1.0)) {
        return;
    }
    const auto s = [this](double f) { return scene_px(f); };
    const std::vector<Layer>& top = window_.document().layers();
    // Starts from the last top-level layer. An empty document has no back(), hence the check.
    if (!top.empty()) {
        activate_layer_for_insert(top.back().id());
    }
    arcade_wall_layer = add_named_layer(QStringLiteral("Arcade wall"));
    // Both rectangles run from 0.995 to 1.505, a little past each side of the new area, so that
    // rounding leaves no bare strip. The second covers the lower 30 percent as a floor.
    draw_shape(CanvasTool::Rect, QRect(s(0.995), s(0), s(0.51), s(1.0)), QColor(0x26, 0x1E, 0x34), 0);
    draw_shape(CanvasTool::Rect, QRect(s(0.995), s(0.7), s(0.51), s(0.3)), QColor(0x34, 0x26, 0x28), 0);
    (void)group_layers_into_folder({arcade_wall_layer}, QStringLiteral("Zibbo Arcade"));
    // Makes the wall the active layer again after the grouping, as the starting point for the
    // cabinet.
    activate_layer_for_insert(arcade_wall_layer);

    // The id is kept for the restyle step. The stroke scales with the canvas but is held at 2 or
    // more.
    cabinet_layer = draw_vector_shape(CanvasTool::Rect, QRect(s(1.07), s(0.25), s(0.36), s(0.55)),
                                      gradient_vector_fill(QColor(0x96, 0x30, 0x3C), QColor(0x46, 0x18, 0x28), 90.0f),
                                      true, std::max(2, s(0.003)), QColor(0x1E, 0x10, 0x16), QStringLiteral("Cabinet"),
                                      s(0.01));
    // Kept because the neon step starts from this folder, and the score and marquee texts are
    // moved into it.
    cabinet_folder = group_layers_into_folder({cabinet_layer}, QStringLiteral("Arcade cabinet"));
    activate_layer_for_insert(cabinet_layer);

    (void)draw_vector_shape(CanvasTool::Rect, QRect(s(1.1), s(0.28), s(0.3), s(0.08)),
                            solid_fill(QColor(0x22, 0x1E, 0x38)), true, std::max(1, s(0.0015)),
                            QColor(0xE2, 0xD0, 0x82), QStringLiteral("Marquee"), s(0.004));
    const QRect screen(s(1.11), s(0.385), s(0.28), s(0.19));
    // Later steps take their positions from this rectangle, so moving the screen moves the glass,
    // the game and the traced ellipse with it.
    arcade_screen_rect = screen;
    arcade_screen_layer =
        draw_vector_shape(CanvasTool::Rect, screen, solid_fill(QColor(0x10, 0x0E, 0x18)), true, std::max(1, s(0.002)),
                          QColor(0x5A, 0x54, 0x6E), QStringLiteral("Arcade screen"), s(0.003));
    (void)draw_vector_shape(CanvasTool::Rect, QRect(s(1.09), s(0.6), s(0.32), s(0.055)),
                            gradient_vector_fill(QColor(0x60, 0x5C, 0x68), QColor(0x3A, 0x36, 0x40), 90.0f), false,
                            1.0, QColor(0, 0, 0), QStringLiteral("Control deck"), 0);
    // One size for width and height keeps the two buttons round.
    const int d = s(0.028);
    (void)draw_vector_shape(CanvasTool::Ellipse, QRect(s(1.16), s(0.612), d, d), solid_fill(QColor(0xD6, 0x40, 0x3A)),
                            true, 1.0, QColor(0x28, 0x14, 0x14), QString(), 0);
    (void)draw_vector_shape(CanvasTool::Ellipse, QRect(s(1.21), s(0.612), d, d), solid_fill(QColor(0xE8, 0xCA, 0x40)),
                            true, 1.0, QColor(0x3C, 0x30, 0x12), QString(), 0);
    settle();
    finish_step();
}

void StressTestRunner::step_shape_boolean() {
    if (!begin_step(QStringLiteral("46_shape_boolean"), QStringLiteral("Speaker grille (subtract combine drags)"),
                    QStringLiteral("vector"), -1.0)) {
        return;
    }
    const auto s = [this](double f) { return scene_px(f); };
    const VectorFill plate = solid_fill(QColor(0x18, 0x14, 0x22));
    const QColor edge(0x78, 0x6E, 0x8C);
    // Drawn while the combine index is still 0, so the plate is a shape of its own for the slots
    // to cut into.
    speaker_grille_layer = draw_vector_shape(CanvasTool::Rect, QRect(s(1.12), s(0.675), s(0.26), s(0.05)), plate, true,
                                             1.0, edge, QStringLiteral("Speaker grille"), s(0.002));
    set_combine_index(window_, 2);
    // Four columns in two rows make eight slots. They start at 1.135, 1.195, 1.255 and 1.315, and
    // the last ends at 1.36, inside the plate's right edge at 1.38.
    for (int i = 0; i < 4; ++i) {
        const int x = s(1.135 + 0.06 * i);
        (void)draw_vector_shape(CanvasTool::Rect, QRect(x, s(0.683), s(0.045), s(0.008)), plate, true, 1.0, edge,
                                QString(), 0);
        (void)draw_vector_shape(CanvasTool::Rect, QRect(x, s(0.698), s(0.045), s(0.008)), plate, true, 1.0, edge,
                                QString(), 0);
    }
    // Put back at once, or the next shapes would be subtracted as well.
    set_combine_index(window_, 0);
    settle();
    finish_step();
}

// Returns seven points from x = 1.09 to 1.41, with even ones at the upper height 0.097 and odd
// ones at 0.133. The middle one, j = 3, lies at x = 1.25 and is a low point.
std::vector<QPoint> stress_neon_anchors(int canvas_px) {
    std::vector<QPoint> anchors;
    for (int j = 0; j <= 6; ++j) {
        const double x = 1.09 + (static_cast<double>(j) / 6.0) * (1.41 - 1.09);
        anchors.emplace_back(stress_px(canvas_px, x), stress_px(canvas_px, j % 2 == 0 ? 0.097 : 0.133));
    }
    return anchors;
}

// The anchors are a sixth of the span apart, and this is 1/17.5 of it, about a third of the gap.
// Two facing handles therefore do not meet, and the wave does not fold back. At 1024 px it is
// about 18.7 before rounding.
int stress_neon_handle(int canvas_px) { return stress_px(canvas_px, (1.41 - 1.09) / 17.5); }

void StressTestRunner::step_neon_pen_glow() {
    if (!begin_step(QStringLiteral("47_neon_pen_glow"), QStringLiteral("Neon sign path + outer glow"),
                    QStringLiteral("vector"), -1.0)) {
        return;
    }
    activate_layer_for_insert(cabinet_folder);
    // The path stays open and gets no fill, so just its stroke shows, like a tube.
    VectorFill none;
    none.kind = VectorFillKind::none;
    set_vector_appearance(none, true, std::max(2, scene_px(0.005)), QColor(0x60, 0xE8, 0xDC));
    const double h = stress_neon_handle(canvas_px_);
    PathSubpath wave;
    wave.closed = false;
    wave.operation = PathCombineOp::unite;
    wave.shape_group = 0;
    for (const QPoint point : stress_neon_anchors(canvas_px_)) {
        PathAnchor anchor;
        anchor.x = point.x();
        anchor.y = point.y();
        // Both handles lie level with the anchor, which makes the curve flat at each peak and
        // trough and smooth through it.
        anchor.in_x = point.x() - h;
        anchor.in_y = point.y();
        anchor.out_x = point.x() + h;
        anchor.out_y = point.y();
        anchor.smooth = true;
        wave.anchors.push_back(anchor);
    }
    create_or_extend_shape_layer(window_, {wave}, std::nullopt, QStringLiteral("Neon %1"), std::string());
    rename_active_layer_to(QStringLiteral("Neon sign"));
    // The new shape is taken to be the active layer, so its id is read before the grouping below
    // can change that. It is 0 without an active document or layer.
    neon_sign_layer = window_.has_active_document() ? window_.document().active_layer_id().value_or(0) : 0;
    signage_folder = group_layers_into_folder({neon_sign_layer}, QStringLiteral("Arcade signage"));
    LayerStyle style = new_style();
    // A side of 4096 gives a glow size of 33.
    style.outer_glows.push_back(outer_glow(RgbColor{80, 220, 210}, 0.85f, 0.0f,
                                           static_cast<float>(rounded_or(canvas_px_, 0.008, 4, 3))));
    if (neon_sign_layer != 0) {
        set_layer_style_direct(neon_sign_layer, style, QStringLiteral("Neon glow"));
    }
    settle();
    finish_step();
}

void StressTestRunner::step_custom_shapes() {
    if (!begin_step(QStringLiteral("48_custom_shapes"), QStringLiteral("Custom shape stamps + star + arrow"),
                    QStringLiteral("vector"), -1.0)) {
        return;
    }
    const auto s = [this](double f) { return scene_px(f); };
    activate_layer_for_insert(neon_sign_layer);

    window_.activate_tool(CanvasTool::Polygon);
    set_vector_appearance(solid_fill(QColor(0xEE, 0xD8, 0x82)), true, 1.0, QColor(0x5A, 0x46, 0x1E));
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // Five sides with an inset turn the polygon into a star.
        canvas->set_polygon_sides(5);
        canvas->set_polygon_star_inset(55);
    }
    const int t = s(0.022);
    // Untargeted, the neon's box does not take the press (as draw_vector_shape does it).
    handle_paths_panel_deselect(window_);
    // The drag runs up and to the right by the same amount t on both axes.
    shape_drag(QPoint(s(1.045), s(0.155)), QPoint(s(1.045) + t, s(0.155) - t));
    rename_active_layer_to(QStringLiteral("Star"));

    const std::vector<CustomShapeLibraryEntry>& shapes = custom_shape_library_with_bundled(window_).entries();
    if (shapes.empty()) {
        report_.warnings.append(QStringLiteral("Custom shape library is empty"));
    } else {
        // Takes the first entry with "arrow" in its name, in any letter case, or the first entry
        // of all if none matches. In that case both stamps show the same shape.
        const auto arrow = std::find_if(shapes.begin(), shapes.end(), [](const CustomShapeLibraryEntry& entry) {
            return entry.name.contains(QStringLiteral("arrow"), Qt::CaseInsensitive);
        });
        const CustomShapeLibraryEntry& picked = arrow != shapes.end() ? *arrow : shapes.front();
        // Copies: the library may change under the canvas later.
        const auto first_path = std::make_shared<const VectorPath>(shapes.front().path);
        const auto picked_path = std::make_shared<const VectorPath>(picked.path);
        window_.activate_tool(CanvasTool::CustomShape);
        set_vector_appearance(solid_fill(QColor(0xE2, 0x82, 0x3C)), false, 1.0, QColor(0, 0, 0));
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_custom_shape_path(picked_path);
        }
        const int d = s(0.05);
        handle_paths_panel_deselect(window_);
        // The far corner is d - 1 away, so the drag spans d pixels counting both ends.
        shape_drag(QPoint(s(1.3), s(0.13)), QPoint(s(1.3) + d - 1, s(0.13) + d - 1));
        set_vector_appearance(solid_fill(QColor(0x78, 0xC8, 0x78)), false, 1.0, QColor(0, 0, 0));
        if (CanvasWidget* canvas = window_.active_canvas()) {
            // The canvas holds one custom shape at a time, so the path is swapped before the
            // second stamp.
            canvas->set_custom_shape_path(first_path);
        }
        handle_paths_panel_deselect(window_);
        shape_drag(QPoint(s(1.36), s(0.13)), QPoint(s(1.36) + d - 1, s(0.13) + d - 1));
    }

    window_.activate_tool(CanvasTool::Line);
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_vector_tool_mode(0);
    }
    set_vector_appearance(solid_fill(QColor(0xE2, 0xD0, 0x82)), false, 1.0, QColor(0, 0, 0));
    ShapeToolOptions* geometry = geometry_options(window_);
    if (geometry != nullptr) {
        // The last flag is on for this one drag and is switched off after it. The weight is 3 at
        // 1024 px and not below 2 on smaller canvases; the start arrow setting is passed through
        // unchanged.
        geometry->set_line_options_quietly(std::max(2, static_cast<int>(std::lround(0.003 * canvas_px_))),
                                           geometry->geometry().arrow_start, true);
    }
    handle_paths_panel_deselect(window_);
    drag_path({QPoint(s(1.035), s(0.205)), QPoint(s(1.1), s(0.26))}, 4);
    if (geometry != nullptr) {
        geometry->set_line_options_quietly(geometry->geometry().line_weight, geometry->geometry().arrow_start, false);
    }
    rename_active_layer_to(QStringLiteral("Arrow"));
    // The poster step uses this layer as its insertion point.
    arrow_layer = window_.has_active_document() ? window_.document().active_layer_id().value_or(0) : 0;
    settle();
    finish_step();
}

void StressTestRunner::step_shape_restyle() {
    if (!begin_step(QStringLiteral("49_shape_restyle"), QStringLiteral("Cabinet appearance edit (re-bake)"),
                    QStringLiteral("vector"), -1.0)) {
        return;
    }
    // The id may be 0 if the shapes step did not run, or its layer may be gone by now; the step
    // then just settles and finishes.
    if (cabinet_layer != 0 && window_.document().find_layer(cabinet_layer) != nullptr) {
        window_.activate_tool(CanvasTool::Rect);
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_vector_tool_mode(0);
        }
        // The order matters here: the cabinet becomes active and the panels catch up before the
        // new appearance is set, since the last call takes the options bar's values to the active
        // shape.
        window_.document().set_active_layer(cabinet_layer);
        window_.refresh_layer_list(false);
        window_.refresh_layer_controls();
        process_events_once();
        set_vector_appearance(gradient_vector_fill(QColor(0x40, 0x60, 0xA8), QColor(0x1C, 0x22, 0x4C), 90.0f), true,
                              std::max(2, scene_px(0.004)), QColor(0x10, 0x14, 0x28));
        if (!apply_options_bar_appearance_to_active_shape(window_, {})) {
            // A failed edit is recorded as a warning and does not stop the scene.
            report_.warnings.append(QStringLiteral("Shape appearance edit did not apply"));
        }
    }
    settle();
    finish_step();
}

void StressTestRunner::step_paths_roundtrip() {
    if (!begin_step(QStringLiteral("50_paths_roundtrip"), QStringLiteral("Selection to work path and back"),
                    QStringLiteral("vector"), -1.0)) {
        return;
    }
    window_.activate_tool(CanvasTool::EllipticalMarquee);
    const int side = canvas_px_;
    // Larger canvases get more drag moves: 8 at 4096, 6 at 2048, 5 at 1024 and 4 below that.
    const int steps = side > 4095 ? 8 : side > 2047 ? 6 : side >= 1024 ? 5 : 4;
    drag_path({arcade_screen_rect.topLeft(), arcade_screen_rect.bottomRight()}, steps);
    CanvasWidget* canvas = window_.active_canvas();
    // Without a selection there is nothing to trace. This exit and the one after the trace still
    // settle and finish, so that no step is left open.
    if (canvas == nullptr || !canvas->has_selection()) {
        report_.warnings.append(QStringLiteral("Paths step: selection did not commit"));
        settle();
        finish_step();
        return;
    }
    VectorPath traced;
    for (const OutlineLoop& loop : trace_selection_outlines(canvas->selected_document_region())) {
        std::vector<FitPoint> points;
        points.reserve(static_cast<std::size_t>(loop.polygon.size()));
        for (const QPointF& point : loop.polygon) {
            points.push_back(FitPoint{point.x(), point.y()});
        }
        // The fit replaces the outline's many corner points with a closed curve of fewer anchors.
        PathSubpath subpath = fit_closed_loop(points, 2.0);
        // Fewer than two anchors cannot enclose an area, so the loop is skipped.
        if (subpath.anchors.size() < 2) {
            continue;
        }
        // Direction tells holes from outer edges: a loop with negative signed area is cut out, the
        // others are added.
        subpath.operation = loop_signed_area(points) < 0.0 ? PathCombineOp::subtract : PathCombineOp::unite;
        // Numbered by the subpaths kept so far, so a skipped loop leaves no gap.
        subpath.shape_group = static_cast<std::int32_t>(traced.subpaths.size());
        traced.subpaths.push_back(std::move(subpath));
    }
    if (traced.subpaths.empty()) {
        report_.warnings.append(QStringLiteral("Paths step: selection trace produced no subpaths"));
        settle();
        finish_step();
        return;
    }
    // Taken after the trace has succeeded but before the document changes, so the failed exits
    // above add no undo entry.
    window_.push_undo_snapshot(QStringLiteral("Make work path"));
    Document& document = window_.document();
    std::uint64_t id = 0;
    // An existing work path is given the new outline and keeps its id, so no second one is added.
    if (DocumentPath* work = document.work_path()) {
        work->set_path(std::move(traced));
        id = work->id();
        // The picked anchors belonged to the replaced path.
        canvas->clear_path_edit_selection();
    } else {
        DocumentPath made(document.allocate_path_id(), "Work Path", DocumentPathKind::work, std::move(traced));
        made.mark_dirty();
        // The path has been moved into the document, so the id comes from the stored one; it stays
        // 0 if nothing was stored.
        if (const DocumentPath* stored = document.add_path(std::move(made))) {
            id = stored->id();
        }
    }
    target_document_path_row(window_, id);
    load_path_as_selection(window_, PathRowKind::WorkPath, id);
    process_events_once();
    if (CanvasWidget* current = window_.active_canvas()) {
        current->clear_selection();
    }
    // Leaves no path targeted, and the selection is cleared above, so neither affects the filter
    // steps.
    handle_paths_panel_deselect(window_);
    process_events_once();
    settle();
    finish_step();
}

// The glass must exist before the game step puts a halftone on it, the game before the speed lines
// and the coin, and the poster before its aging. The numbers in the step ids do not follow this
// order.
void StressTestRunner::phase_arcade_filters() {
    step_new_blurs();
    step_arcade_screen_game();
    step_marquee_text();
    step_sharpen_motion();
    step_plastic_wrap();
    step_poster_age_coin();
}

void StressTestRunner::step_new_blurs() {
    const int side = canvas_px_;
    // About the share of the square that the screen covers: 0.28 x 0.19 is 0.053.
    const double megapixels = 0.05 * static_cast<double>(side) * side / 1'000'000.0;
    if (!begin_step(QStringLiteral("51_new_blurs"), QStringLiteral("Surface blur + median (arcade glass)"),
                    QStringLiteral("filters"), megapixels)) {
        return;
    }
    activate_layer_for_insert(speaker_grille_layer);
    arcade_glass_layer = add_named_layer(QStringLiteral("Arcade glass"));
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // Full opacity and no softness give the pane solid, hard-edged pixels for the filters to
        // work on.
        canvas->set_fill_opacity(100);
        canvas->set_fill_softness(0);
    }
    const int o = scene_px(0.004);
    // Built from two corner points, both inside the rectangle, so the same inset o comes off all
    // four sides.
    const QRect pane(QPoint(arcade_screen_rect.left() + o, arcade_screen_rect.top() + o),
                     QPoint(arcade_screen_rect.right() - o, arcade_screen_rect.bottom() - o));
    draw_shape(CanvasTool::Rect, pane, QColor(0x78, 0x84, 0x96), 0);
    window_.activate_tool(CanvasTool::Marquee);
    // Selects the pane for the three filters that follow; the selection is dropped once they are
    // done.
    drag_path({pane.topLeft(), pane.bottomRight()}, 4);
    // The scale grows with the canvas, 16 at 1024 and 64 at 4096, up to 128 from 8192 on. The
    // fixed seed keeps the texture the same from run to run.
    const FilterParameterMap clouds{{"scale", std::int64_t{side < 512 ? 8 : std::min(side / 64, 128)}},
                                    {"detail", std::int64_t{4}},
                                    {"contrast", std::int64_t{40}},
                                    {"seed", std::int64_t{51}}};
    apply_filter_direct(QStringLiteral("velmor.filters.clouds"), clouds, QStringLiteral("Glass texture"));
    apply_filter_direct(QStringLiteral("velmor.filters.surface_blur"),
                        {{"radius", side < 1024 ? 2.0 : std::min(side / 512, 12) * 1.0}, {"threshold", std::int64_t{24}}},
                        QStringLiteral("Surface blur"));
    apply_filter_direct(QStringLiteral("velmor.filters.median"),
                        {{"radius", side < 1024 ? 1.0 : std::min(side / 1024, 6) * 1.0}}, QStringLiteral("Median"));
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->clear_selection();
    }
    // Screen blending at 18 percent lays a faint light haze over the screen and leaves what is
    // under it readable.
    set_layer_blend_mode(BlendMode::screen);
    window_.set_active_layer_opacity(18);
    // Closes the opacity edit here, so that it does not stay pending into the next step.
    window_.finish_pending_layer_opacity_edit();
    tighten_layer_to_opaque(arcade_glass_layer);
    settle();
    finish_step();
}

void StressTestRunner::step_arcade_screen_game() {
    const int side = canvas_px_;
    const double megapixels = 0.05 * static_cast<double>(side) * side / 1'000'000.0;
    if (!begin_step(QStringLiteral("57_arcade_screen_game"), QStringLiteral("Arcade screen game + CRT halftone"),
                    QStringLiteral("paint"), megapixels)) {
        return;
    }
    activate_layer_for_insert(arcade_screen_layer);
    const std::uint64_t game = add_named_layer(QStringLiteral("Arcade game"));
    const GameGrid grid = game_grid(side, arcade_screen_rect);
    // Turns grid units into pixels: with u = 6, a cell of 7 by 1 at column 8 is 42 by 6 pixels and
    // starts 48 to the right of the origin.
    const auto cell = [&grid](int gx, int gy, int gw, int gh) {
        return QRect(grid.ox + grid.u * gx, grid.oy + grid.u * gy, grid.u * gw, grid.u * gh);
    };
    StressCellList cells{
        {cell(0, 16, 40, 2), QColor(70, 52, 96)},    {cell(8, 12, 7, 1), QColor(96, 74, 130)},
        {cell(20, 9, 7, 1), QColor(96, 74, 130)},    {cell(34, 5, 1, 6), QColor(150, 138, 232)},
        {cell(35, 5, 3, 2), QColor(226, 84, 84)},
    };
    // The sprites join the same list after the scenery, so a single paint call draws the whole
    // picture.
    append_sprite_cells(cells, kDogSprite, 6, QPoint(4, 10), grid.u, QPoint(grid.ox, grid.oy), false);
    append_sprite_cells(cells, kDuckSprite, 4, QPoint(14, 12), grid.u, QPoint(grid.ox, grid.oy), true);
    paint_cells_direct(game, cells, QStringLiteral("Arcade game"));
    tighten_layer_to_opaque(game);
    // Later steps insert the speed lines and the coin by this layer.
    arcade_game_layer = game;
    const int t = scene_px(0.004);
    const std::uint64_t score = add_text_layer(QPoint(grid.ox + t, grid.oy + t), QStringLiteral("SCORE 9999"),
                                               scene_px(0.011), QColor(150, 138, 232));
    move_layer_into_folder(score, cabinet_folder, QStringLiteral("Move score"));
    if (arcade_glass_layer != 0) {
        // The filter goes to the active layer, so the glass is activated first; the halftone lands
        // on it and not on the game's own pixels.
        activate_layer_for_insert(arcade_glass_layer);
        apply_filter_direct(QStringLiteral("velmor.filters.color_halftone"),
                            {{"cell_size", std::int64_t{side < 1024 ? 4 : std::min(side / 256, 16)}},
                             {"intensity", std::int64_t{70}},
                             {"contrast", std::int64_t{50}}},
                            QStringLiteral("CRT halftone"));
    }
    settle();
    finish_step();
}

void StressTestRunner::step_marquee_text() {
    if (!begin_step(QStringLiteral("58_marquee_text"), QStringLiteral("Marquee + neon sign text (glow styles)"),
                    QStringLiteral("text"), -1.0)) {
        return;
    }
    const auto s = [this](double f) { return scene_px(f); };
    const std::uint64_t marquee = add_text_layer(QPoint(s(1.125), s(0.295)), QStringLiteral("PIPKIN TRAIL II"),
                                                 s(0.026), QColor(238, 216, 130));
    move_layer_into_folder(marquee, cabinet_folder, QStringLiteral("Move marquee text"));
    // Without a text layer there is nothing to style. The style is set by id, so it does not
    // depend on which layer the move left active.
    if (marquee != 0) {
        LayerStyle style = new_style();
        // The glow size is 6 at 1024; at 256 it rounds to 2, below the threshold of 3, and takes
        // the fallback 2.
        style.outer_glows.push_back(outer_glow(RgbColor{226, 130, 44}, 0.85f, 0.75f,
                                               static_cast<float>(rounded_or(canvas_px_, 0.006, 3, 2))));
        set_layer_style_direct(marquee, style, QStringLiteral("Marquee glow"));
    }
    const std::uint64_t neon = add_text_layer(QPoint(s(1.16), s(0.052)), QStringLiteral("ZIBBO ARCADE"), s(0.024),
                                              QColor(96, 232, 220));
    move_layer_into_folder(neon, signage_folder, QStringLiteral("Move neon text"));
    if (neon != 0) {
        LayerStyle style = new_style();
        // The same colour as the glow of the neon path, with a much higher spread.
        style.outer_glows.push_back(outer_glow(RgbColor{80, 220, 210}, 0.9f, 2.4f,
                                               static_cast<float>(rounded_or(canvas_px_, 0.007, 3, 2))));
        set_layer_style_direct(neon, style, QStringLiteral("Neon text glow"));
    }
    settle();
    finish_step();
}

void StressTestRunner::step_sharpen_motion() {
    const int side = canvas_px_;
    // The marquee below covers 0.5 by 0.7 of the side, which is this 0.35.
    const double megapixels = 0.35 * static_cast<double>(side) * side / 1'000'000.0;
    if (!begin_step(QStringLiteral("52_sharpen_motion"), QStringLiteral("Unsharp mask + in-game motion blur"),
                    QStringLiteral("filters"), megapixels)) {
        return;
    }
    const auto s = [this](double f) { return scene_px(f); };
    if (arcade_wall_layer != 0 && window_.document().find_layer(arcade_wall_layer) != nullptr) {
        // The wall is edited in place and nothing is inserted, so it is just made active.
        window_.document().set_active_layer(arcade_wall_layer);
    }
    window_.activate_tool(CanvasTool::Marquee);
    // Takes in the wall down to 0.7, where the floor begins.
    drag_path({QPoint(s(1.0), s(0)), QPoint(s(1.5), s(0.7))}, side >= 2048 ? 6 : side >= 1024 ? 5 : 4);
    apply_filter_direct(QStringLiteral("velmor.filters.unsharp_mask"),
                        {{"amount", std::int64_t{120}},
                         {"radius", side < 1024 ? 1.0 : std::min(side / 1024, 8) * 1.0},
                         {"threshold", std::int64_t{4}}},
                        QStringLiteral("Unsharp mask"));
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // Dropped before the streaks are painted and blurred, since they are not part of the
        // wall's selection.
        canvas->clear_selection();
    }
    activate_layer_for_insert(arcade_game_layer);
    const std::uint64_t lines = add_named_layer(QStringLiteral("Game speed lines"));
    const GameGrid grid = game_grid(side, arcade_screen_rect);
    const int u = grid.u;
    const int h = u / 2;
    const QColor streak(226, 222, 240);
    // Five half-unit streaks, one per row from 12 to 16, with staggered starts at columns 2 and 5.
    // With u = 6 the first is 30 by 3 pixels.
    const StressCellList cells{
        {QRect(grid.ox + 2 * u, grid.oy + 12 * u, 5 * u, h), streak},
        {QRect(grid.ox + 5 * u, grid.oy + 13 * u, 7 * u, h), streak},
        {QRect(grid.ox + 2 * u, grid.oy + 14 * u, 9 * u, h), streak},
        {QRect(grid.ox + 5 * u, grid.oy + 15 * u, 5 * u, h), streak},
        {QRect(grid.ox + 2 * u, grid.oy + 16 * u, 7 * u, h), streak},
    };
    paint_cells_direct(lines, cells, QStringLiteral("Game speed lines"));
    tighten_layer_to_opaque(lines);
    apply_filter_direct(QStringLiteral("velmor.filters.motion_blur"),
                        {{"angle", std::int64_t{0}}, {"distance", std::int64_t{side < 1024 ? 4 : std::min(side / 256, 32)}}},
                        QStringLiteral("Motion blur"));
    window_.set_active_layer_opacity(70);
    window_.finish_pending_layer_opacity_edit();
    settle();
    finish_step();
}

void StressTestRunner::step_plastic_wrap() {
    const int side = canvas_px_;
    const double megapixels = 0.016 * static_cast<double>(side) * side / 1'000'000.0;
    if (!begin_step(QStringLiteral("53_plastic_wrap"), QStringLiteral("Plastic wrap foil poster"),
                    QStringLiteral("filters"), megapixels)) {
        return;
    }
    const auto s = [this](double f) { return scene_px(f); };
    activate_layer_for_insert(arrow_layer);
    foil_poster_layer = add_named_layer(QStringLiteral("Foil poster"));
    // The dark frame comes first and the paper on top of it, set in by 0.004 at the sides and
    // 0.006 at top and bottom, so a rim stays visible.
    draw_shape(CanvasTool::Rect, QRect(s(1.002), s(0.3), s(0.062), s(0.115)), QColor(46, 34, 60), s(0.002));
    draw_shape(CanvasTool::Rect, QRect(s(1.006), s(0.306), s(0.054), s(0.103)), QColor(214, 202, 176), 0);
    StressCellList cells{{QRect(s(1.006), s(0.306), s(0.054), s(0.016)), QColor(196, 62, 74)}};
    // One sprite cell is 8 pixels at 1024 and does not fall below 2 on small canvases.
    append_sprite_cells(cells, kDuckSprite, 4, QPoint(0, 0), rounded_or(side, 0.008, 3, 2),
                        QPoint(s(1.017), s(0.34)), false);
    cells.emplace_back(QRect(s(1.012), s(0.386), s(0.042), s(0.007)), QColor(96, 66, 44));
    paint_cells_direct(foil_poster_layer, cells, QStringLiteral("Poster art"));
    tighten_layer_to_opaque(foil_poster_layer);
    // Run after the art is painted, so the wrap covers frame, paper and picture alike.
    apply_filter_direct(QStringLiteral("velmor.filters.plastic_wrap"),
                        {{"highlight_strength", std::int64_t{7}}, {"detail", std::int64_t{9}},
                         {"smoothness", std::int64_t{5}}},
                        QStringLiteral("Plastic wrap"));
    settle();
    finish_step();
}

void StressTestRunner::step_poster_age_coin() {
    const int side = canvas_px_;
    const double megapixels = 0.01 * static_cast<double>(side) * side / 1'000'000.0;
    if (!begin_step(QStringLiteral("59_poster_age_coin"), QStringLiteral("Poster aging + radial-blur coin glint"),
                    QStringLiteral("filters"), megapixels)) {
        return;
    }
    // Makes the poster active again for the two aging filters, which work over the plastic wrap.
    activate_layer_for_insert(foil_poster_layer);
    apply_filter_direct(QStringLiteral("velmor.filters.dust_and_scratches"),
                        {{"radius", std::int64_t{2}}, {"threshold", std::int64_t{12}}},
                        QStringLiteral("Dust & scratches"));
    apply_filter_direct(QStringLiteral("velmor.filters.vintage_fade"), {{"amount", std::int64_t{70}}},
                        QStringLiteral("Vintage fade"));
    activate_layer_for_insert(arcade_game_layer);
    const std::uint64_t coin = add_named_layer(QStringLiteral("Coin"));
    const GameGrid grid = game_grid(side, arcade_screen_rect);
    const int u = grid.u;
    // The coin fills columns 22 to 24 and rows 6 to 8, so its centre is at 23, 7.
    draw_shape(CanvasTool::Ellipse, QRect(grid.ox + 22 * u, grid.oy + 6 * u, 2 * u, 2 * u), QColor(238, 200, 74), 0);
    const QColor light(255, 244, 190);
    // Two thin bars cross on the coin and reach one unit past it on each side. The upright one is
    // shifted left by u / 4 to centre it on column 23: with u = 6 it starts 1 pixel left and is 3
    // wide.
    const StressCellList cells{
        {QRect(grid.ox + 21 * u, grid.oy + 7 * u, 4 * u, u / 2), light},
        {QRect(grid.ox + 23 * u - u / 4, grid.oy + 5 * u, u / 2, 4 * u), light},
    };
    paint_cells_direct(coin, cells, QStringLiteral("Coin sparkle"));
    tighten_layer_to_opaque(coin);
    // Comes last, so that coin and sparkle are blurred together.
    apply_filter_direct(QStringLiteral("velmor.filters.radial_blur"),
                        {{"amount", std::int64_t{55}}, {"samples", std::int64_t{20}}}, QStringLiteral("Coin glint"));
    settle();
    finish_step();
}

}  // namespace velmor::ui
