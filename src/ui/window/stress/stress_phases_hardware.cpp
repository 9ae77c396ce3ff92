// The paint-hardware phase: the wall and its clouds, the desk, the monitor
// and its screen, the home computer with its keys and badge, the mug with
// its steam and the desk props. Everything is laid out in fractions of the
// canvas side; shape, gradient and marquee drags are synthetic input, the
// rest are direct calls of the window's and canvas's commands.

#include <QCoreApplication>
#include <QListWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/window/fill_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/stress/stress_scene_geometry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

// Builds the hardware part of the stress scene on the active document, as a run of steps that each
// sit between begin_step and finish_step. After the wall, which reuses an existing layer, the
// steps add named layers, fill them with drags, cells, filters or text, and then tighten or style
// them. draw_shape and drag_path are given no layer and so depend on the one made active just
// before, while the direct calls name theirs by id. Layer ids and rectangles kept in members
// outlive the phase, because the history and interaction phases draw on or move the same objects.
[[nodiscard]] QString tr(const char* text) { return MainWindow::tr(text); }

struct SceneScale {
    int side = 0;

    [[nodiscard]] int px(double f) const { return stress_px(side, f); }
    [[nodiscard]] QRect rect(double fx, double fy, double fw, double fh) const {
        return stress_rect(side, fx, fy, fw, fh);
    }
};

// Rounds halves away from zero, so 2.56 becomes 3 and 1.02 becomes 1. Callers put a floor under
// the result, because small canvases can bring it down to 0.
[[nodiscard]] int nint(double v) { return static_cast<int>(std::lround(v)); }

[[nodiscard]] GradientStop stop(float location, int r, int g, int b) {
    return {location, RgbColor{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)},
            255, 0.0f, 0.5f};
}

// Both corners belong to the rectangle, as QRect counts them: corners(10, 10, 14, 14) is 5 by 5
// pixels. This is why callers pass start plus size minus 1.
[[nodiscard]] QRect corners(int x1, int y1, int x2, int y2) { return {QPoint(x1, y1), QPoint(x2, y2)}; }

// Only depth and size vary between callers. The bevel carries its own angle instead of the global
// light, and its 120 degrees match the drop and inner shadows that this phase sets up separately;
// change them together or the lighting disagrees.
[[nodiscard]] LayerBevelEmboss stress_bevel(float depth, float size) {
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.highlight_blend_mode = BlendMode::screen;
    bevel.highlight_color = {255, 255, 255};
    bevel.highlight_opacity = 0.75f;
    bevel.shadow_blend_mode = BlendMode::multiply;
    bevel.shadow_color = {0, 0, 0};
    bevel.shadow_opacity = 0.75f;
    bevel.angle_degrees = 120.0f;
    bevel.altitude_degrees = 30.0f;
    bevel.depth = depth;
    bevel.size = size;
    bevel.direction_up = true;
    bevel.use_global_light = false;
    bevel.style = BevelEmbossStyleKind::inner_bevel;
    bevel.technique = BevelTechnique::smooth;
    bevel.soften = 0.0f;
    bevel.gloss_contour = StyleContour{"Linear", {}};
    bevel.gloss_anti_aliased = false;
    bevel.contour = LayerBevelContour{};
    bevel.texture = LayerBevelTexture{};
    return bevel;
}

// The tip id of the library entry named exactly so, else the built-in round tip.
[[nodiscard]] QString tip_id_named(MainWindow& window, const QString& name) {
    // The comparison is case-sensitive, and the first match in library order wins when two entries
    // share a name.
    for (const BrushTipEntry& entry : window.brush_tip_library().entries()) {
        if (entry.name == name) {
            return entry.id;
        }
    }
    return builtin_round_brush_tip_id();
}

}  // namespace

// The order of the steps matters: step 10 groups the mug and the steam into a folder, and step 11
// inserts next to that steam and moves its slogan into that folder. A step whose begin_step
// returns false leaves its members as they were, so later steps work with whatever ids are there.
void StressTestRunner::phase_paint_hardware() {
    const SceneScale s{canvas_px_};
    const int side = canvas_px_;
    const double full_mp = static_cast<double>(side) * side / 1'000'000.0;
    const int gradient_steps = stress_steps_by_size(side, 6, 12, 16, 24);
    const int band_steps = stress_steps_by_size(side, 4, 6, 8, 12);

    if (begin_step(QStringLiteral("02_wall_gradient"), QStringLiteral("Wall gradient (full canvas)"),
                   QStringLiteral("paint"), full_mp)) {
        // The rename and the gradient below act on the active layer, so the first layer is
        // activated beforehand. The check is needed because front() on an empty list is undefined.
        if (!window_.document().layers().empty()) {
            window_.document().set_active_layer(window_.document().layers().front().id());
        }
        rename_active_layer_to(QStringLiteral("Wall"));
        set_linear_gradient({stop(0.0f, 0x2C, 0x2E, 0x3E), stop(0.55f, 0x5C, 0x4A, 0x4E), stop(1.0f, 0x9E, 0x74, 0x54)},
                            100, false);
        // Runs straight down the middle from the top edge to the bottom edge, so the stops spread
        // over the full height and the 0.55 one falls just below the centre.
        drag_path({QPoint(s.px(0.5), s.px(0)), QPoint(s.px(0.5), s.px(1.0))}, gradient_steps);
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("03_wall_texture"), QStringLiteral("Clouds texture layer (multiply)"),
                   QStringLiteral("filters"), full_mp)) {
        // Kept in a member because the move matrix later drags this layer as its large target.
        wall_texture_layer = add_named_layer(QStringLiteral("Wall texture"));
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_fill_opacity(100);
            canvas->set_fill_softness(0);
        }
        fill_active_layer_with_color(window_, QColor(0x80, 0x80, 0x80), tr("Texture base"), std::nullopt, 0.0);
        const std::int64_t scale = stress_clouds_scale(side);
        // The fixed seed keeps the cloud pattern the same from run to run on a canvas of the same
        // side.
        apply_filter_direct(QStringLiteral("velmor.filters.clouds"),
                            {{"scale", scale}, {"detail", std::int64_t{5}}, {"contrast", std::int64_t{45}},
                             {"seed", std::int64_t{7}}},
                            QStringLiteral("Clouds"));
        set_layer_blend_mode(BlendMode::multiply);
        window_.set_active_layer_opacity(24);
        window_.finish_pending_layer_opacity_edit();
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("04_desk_surface"), QStringLiteral("Desk band + gradient + grain"),
                   QStringLiteral("paint"), 0.3 * side * side / 1'000'000.0)) {
        desk_layer = add_named_layer(QStringLiteral("Desk"));
        draw_shape(CanvasTool::Rect, s.rect(0, 0.70, 1.0, 0.30), QColor(0x70, 0x4E, 0x32), 0);
        window_.activate_tool(CanvasTool::Marquee);
        // Selects the same band the rectangle has just filled, from 0.70 down to the bottom, so
        // that the gradient dragged next stays off the rest of the layer.
        drag_path({QPoint(s.px(0), s.px(0.70)), QPoint(s.px(1.0), s.px(1.0))}, 4);
        set_linear_gradient({stop(0.0f, 0x86, 0x60, 0x3E), stop(1.0f, 0x4A, 0x32, 0x22)}, 60, false);
        drag_path({QPoint(s.px(0.5), s.px(0.70)), QPoint(s.px(0.5), s.px(1.0))}, band_steps);
        if (CanvasWidget* canvas = window_.active_canvas()) {
            // The selection has to go before the grain; left in place it would confine this filter
            // and the drawing of later steps to the desk band.
            canvas->clear_selection();
        }
        apply_filter_direct(QStringLiteral("velmor.filters.film_grain"), {{"amount", std::int64_t{18}}},
                            QStringLiteral("Desk grain"));
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("05_monitor_body"), QStringLiteral("Monitor case shapes + bevel style"),
                   QStringLiteral("paint"), -1.0)) {
        monitor_layer = add_named_layer(QStringLiteral("Monitor"));
        // One length serves as both width and height, so rounding cannot make the case a pixel out
        // of square.
        const int case_side = s.px(0.44);
        draw_shape(CanvasTool::Rect, QRect(s.px(0.16), s.px(0.15), case_side, case_side), QColor(0xC4, 0xBE, 0xB0),
                   s.px(0.012));
        draw_shape(CanvasTool::Rect, s.rect(0.30, 0.59, 0.16, 0.03), QColor(0xB0, 0xAA, 0x9C), 0);
        draw_shape(CanvasTool::Rect, s.rect(0.26, 0.615, 0.24, 0.015), QColor(0x96, 0x90, 0x84), 0);
        // Comes after the last of the three shapes, so that the case and both parts of the stand
        // count towards the opaque area.
        tighten_layer_to_opaque(monitor_layer);
        LayerStyle style;
        // The floors here and in the shadow keep the effects from vanishing on small canvases: a
        // side of 256 gives 1.02, which rounds to 1 and is raised to 2, while a side of 4000 gives
        // 16.
        style.bevels.push_back(stress_bevel(1.4f, static_cast<float>(std::max(2, nint(0.004 * side)))));
        LayerDropShadow shadow;
        shadow.enabled = true;
        shadow.blend_mode = BlendMode::multiply;
        shadow.color = {0, 0, 0};
        shadow.opacity = 0.55f;
        shadow.angle_degrees = 120.0f;
        shadow.distance = static_cast<float>(std::max(2, nint(0.006 * side)));
        shadow.spread = 0.0f;
        shadow.size = static_cast<float>(std::max(3, nint(0.01 * side)));
        shadow.layer_conceals = true;
        shadow.use_global_light = false;
        style.drop_shadows.push_back(shadow);
        set_layer_style_direct(monitor_layer, style, QStringLiteral("Monitor style"));
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("06_monitor_screen"), QStringLiteral("Boot screen face + inner shadow"),
                   QStringLiteral("paint"), -1.0)) {
        screen_layer = add_named_layer(QStringLiteral("Screen"));
        screen_rect = s.rect(0.20, 0.185, 0.36, 0.345);
        const int x1 = screen_rect.left();
        const int y1 = screen_rect.top();
        // right() and bottom() are the last column and row inside the rectangle, not one past it.
        // That suits the inclusive corners() below and makes y2 - y1 + 1 the true height.
        const int x2 = screen_rect.right();
        const int y2 = screen_rect.bottom();
        draw_shape(CanvasTool::Rect, screen_rect, QColor(0x86, 0x7A, 0xDE), s.px(0.008));
        const int i = s.px(0.018);
        draw_shape(CanvasTool::Rect, corners(x1 + i, y1 + i, x2 - i, y2 - i), QColor(0x38, 0x2C, 0xAC), 0);
        tighten_layer_to_opaque(screen_layer);
        LayerStyle style;
        LayerInnerShadow inner;
        inner.enabled = true;
        inner.blend_mode = BlendMode::multiply;
        inner.color = {0, 0, 0};
        inner.opacity = 0.6f;
        inner.angle_degrees = 120.0f;
        inner.distance = static_cast<float>(std::max(2, nint(0.004 * side)));
        inner.choke = 0.0f;
        inner.size = static_cast<float>(std::max(3, nint(0.01 * side)));
        inner.use_global_light = false;
        style.inner_shadows.push_back(inner);
        set_layer_style_direct(screen_layer, style, QStringLiteral("Screen style"));
        const int h2 = (y2 - y1 + 1) / 2;
        // The lower half of the screen, held 2 * i clear of the left, right and bottom edges. With
        // a height of 345 and i of 18, h2 is 172 and the area runs from y1 + 172 to y1 + 307,
        // which is 136 rows. The history phase places its dabs from the top left corner of this
        // rectangle.
        screen_game_rect = corners(x1 + 2 * i, y1 + h2, x2 - 2 * i, y1 + 2 * h2 - 2 * i - 1);
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("07_c64_body"), QStringLiteral("VELMOR 64 breadbin shapes"), QStringLiteral("paint"),
                   -1.0)) {
        const std::uint64_t body = add_named_layer(QStringLiteral("VELMOR 64"));
        draw_shape(CanvasTool::Rect, s.rect(0.19, 0.755, 0.38, 0.115), QColor(0xC6, 0xBD, 0xA8), s.px(0.01));
        draw_shape(CanvasTool::Rect, s.rect(0.19, 0.755, 0.38, 0.022), QColor(0xB2, 0xA9, 0x94), s.px(0.006));
        tighten_layer_to_opaque(body);
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("08_c64_keys"), QStringLiteral("Keyboard key grid (60 keys, scattered rects)"),
                   QStringLiteral("paint"), -1.0)) {
        keys_layer = add_named_layer(QStringLiteral("Keys"));
        const int x0 = s.px(0.205);
        const int y0 = s.px(0.785);
        const int w = s.px(0.35);
        const int h = s.px(0.075);
        // Whole-pixel division sets the grid. For w 350 and h 75, cx is 29, cy 15, g 4 and d 5;
        // twelve cells take up 348 columns and the last 2 stay empty. The gap g is held at 1 or
        // more, since neighbouring keys would otherwise touch on small canvases.
        const int cx = w / 12;
        const int cy = h / 5;
        const int g = w / 72 < 2 ? 1 : w / 72;
        const int d = h / 15;
        StressCellList cells;
        cells.reserve(120);
        for (int r = 0; r < 5; ++r) {
            for (int k = 0; k < 12; ++k) {
                const int bx1 = x0 + k * cx;
                const int by1 = y0 + r * cy;
                // The base gives up g pixels at its right and lower sides as the gap to the next
                // key: a 29 by 15 cell with g 4 holds a 25 by 11 base.
                const int bx2 = bx1 + cx - g - 1;
                const int by2 = by1 + cy - g - 1;
                cells.emplace_back(corners(bx1, by1, bx2, by2), QColor(0x3A, 0x32, 0x2C));
                // The lighter face goes into the list after its base because the two overlap and
                // the face has to end up on top. With g 4 and d 5 it loses 2 pixels at each side,
                // 1 above and 5 below, so a 25 by 11 base carries a 21 by 5 face with its broadest
                // dark edge underneath.
                cells.emplace_back(corners(bx1 + g / 2, by1 + g / 3, bx2 - g / 2, by2 - d), QColor(0x52, 0x48, 0x3E));
            }
        }
        paint_cells_direct(keys_layer, cells, QStringLiteral("Key grid"));
        tighten_layer_to_opaque(keys_layer);
        LayerStyle style;
        style.bevels.push_back(stress_bevel(1.0f, static_cast<float>(std::max(1, nint(0.0015 * side)))));
        set_layer_style_direct(keys_layer, style, QStringLiteral("Key bevel"));
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("09_c64_badge"), QStringLiteral("Rainbow badge + label"), QStringLiteral("paint"),
                   -1.0)) {
        const std::uint64_t badge = add_named_layer(QStringLiteral("Badge"));
        const int bx = s.px(0.205);
        const int by = s.px(0.762);
        const int bw = s.px(0.052);
        // A stripe is at least one row high. At 0 the bottom row would lie above the top one and
        // the rectangle would be empty. A badge height of 48 gives 9, so the five stripes cover 45
        // rows.
        const int stripe = s.px(0.012) / 5 < 2 ? 1 : s.px(0.012) / 5;
        const QColor colours[] = {QColor(0xD0, 0x3C, 0x32), QColor(0xE0, 0x92, 0x36), QColor(0xE2, 0xD2, 0x54),
                                  QColor(0x60, 0xA8, 0x5A), QColor(0x46, 0x6E, 0xB4)};
        StressCellList cells;
        for (int k = 0; k < 5; ++k) {
            cells.emplace_back(corners(bx, by + k * stripe, bx + bw - 1, by + k * stripe + stripe - 1), colours[k]);
        }
        paint_cells_direct(badge, cells, QStringLiteral("Badge"));
        tighten_layer_to_opaque(badge);
        const std::uint64_t label = add_text_layer(QPoint(s.px(0.265), s.px(0.76)), QStringLiteral("VELMOR 64"),
                                                   s.px(0.01), QColor(0x3A, 0x34, 0x2E));
        // An id of 0 stands for no text layer, and then there is nothing to style.
        if (label != 0) {
            LayerStyle style;
            LayerStroke stroke;
            stroke.enabled = true;
            stroke.blend_mode = BlendMode::normal;
            stroke.color = {220, 214, 198};
            stroke.opacity = 1.0f;
            stroke.size = 1.0f;
            stroke.position = LayerStrokePosition::outside;
            stroke.uses_gradient = false;
            stroke.overprint = false;
            style.strokes.push_back(stroke);
            set_layer_style_direct(label, style, QStringLiteral("Badge label style"));
        }
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("10_mug_steam"), QStringLiteral("Zibbo mug + smoke-tip steam + twirl"),
                   QStringLiteral("paint"), -1.0)) {
        mug_layer = add_named_layer(QStringLiteral("Mug"));
        const int mug_side = s.px(0.055);
        draw_shape(CanvasTool::Rect, QRect(s.px(0.655), s.px(0.665), mug_side, mug_side), QColor(0xCE, 0x4A, 0x3E),
                   s.px(0.008));
        draw_shape(CanvasTool::Ellipse, s.rect(0.703, 0.676, 0.02, 0.03), QColor(0xCE, 0x4A, 0x3E), 0);
        draw_shape(CanvasTool::Ellipse, s.rect(0.66, 0.667, 0.045, 0.012), QColor(0x40, 0x28, 0x22), 0);
        steam_layer = add_named_layer(QStringLiteral("Steam"));
        // Without a library entry of this name the strokes are still drawn, with the round tip.
        const QString smoke = tip_id_named(window_, QStringLiteral("Smoke"));
        window_.activate_tool(CanvasTool::Brush);
        if (OptionsBar* bar = options_bar_of(window_)) {
            bar->set_active_brush_tip(smoke, false, true);
        }
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_brush_size(std::min(std::max(4, nint(0.012 * side)), 1024));
            canvas->set_brush_opacity(55);
            canvas->set_brush_softness(60);
            // A fixed seed repeats the brush's random variation, so that the strokes come out
            // alike from run to run.
            canvas->set_brush_dynamics_test_seed(0x5EED000Bu);
            canvas->set_primary_color(QColor(0xEC, 0xEC, 0xE8));
        }
        const int stroke_steps = stress_steps_by_size(side, 4, 5, 6, 10);
        // Both strokes begin just above the mug, whose top is at 0.665, and climb with a sideways
        // sway.
        drag_path({QPoint(s.px(0.678), s.px(0.655)), QPoint(s.px(0.67), s.px(0.615)),
                   QPoint(s.px(0.684), s.px(0.575)), QPoint(s.px(0.674), s.px(0.54))},
                  stroke_steps);
        drag_path({QPoint(s.px(0.69), s.px(0.65)), QPoint(s.px(0.697), s.px(0.605)), QPoint(s.px(0.688), s.px(0.565))},
                  stroke_steps);
        // Works on the active layer, which is still the steam. It precedes the tightening because
        // a twirl shifts pixels and can change the extent of the opaque area.
        apply_filter_direct(QStringLiteral("velmor.filters.twirl"), {{"angle", std::int64_t{35}}},
                            QStringLiteral("Steam twirl"));
        window_.set_active_layer_opacity(70);
        window_.finish_pending_layer_opacity_edit();
        tighten_layer_to_opaque(mug_layer);
        tighten_layer_to_opaque(steam_layer);
        desk_props_folder = group_layers_into_folder({mug_layer, steam_layer}, QStringLiteral("Desk props"));
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("11_desk_props"), QStringLiteral("Modem + floppies + Tolvane poster"),
                   QStringLiteral("paint"), -1.0)) {
        // The steam went into the desk props folder in the step before, which makes it the
        // insertion point for the layers added from here on.
        activate_layer_for_insert(steam_layer);
        modem_layer = add_named_layer(QStringLiteral("Modem"));
        draw_shape(CanvasTool::Rect, s.rect(0.63, 0.617, 0.14, 0.028), QColor(0x58, 0x54, 0x50), s.px(0.005));
        const int light = s.px(0.007);
        StressCellList lights;
        for (int k = 0; k < 4; ++k) {
            // Each position is worked out from its own fraction instead of adding up a rounded
            // spacing, so rounding errors do not build up along the row.
            const int x = s.px(0.643 + 0.016 * k);
            const int y = s.px(0.625);
            lights.emplace_back(corners(x, y, x + light - 1, y + light - 1),
                                k < 3 ? QColor(0x60, 0xD6, 0x76) : QColor(0xE0, 0x52, 0x44));
        }
        paint_cells_direct(modem_layer, lights, QStringLiteral("Modem LEDs"));

        floppies_layer = add_named_layer(QStringLiteral("Floppies"));
        draw_shape(CanvasTool::Rect, s.rect(0.795, 0.74, 0.115, 0.095), QColor(0x34, 0x38, 0x54), s.px(0.004));
        draw_shape(CanvasTool::Rect, s.rect(0.812, 0.748, 0.08, 0.04), QColor(0xE2, 0xDE, 0xD0), 0);
        draw_shape(CanvasTool::Rect, s.rect(0.785, 0.845, 0.115, 0.02), QColor(0x54, 0x34, 0x3C), s.px(0.004));
        const std::uint64_t t1 = add_text_layer(QPoint(s.px(0.818), s.px(0.752)), QStringLiteral("TOBBLE\nFERNCASTLE"),
                                                s.px(0.008), QColor(0x3C, 0x36, 0x30));
        const std::uint64_t t2 = add_text_layer(QPoint(s.px(0.792), s.px(0.847)), QStringLiteral("CELLAR LEDGER"),
                                                s.px(0.0065), QColor(0xE2, 0xDA, 0xCA));
        // The labels become part of the floppies only when all three layers exist; otherwise they
        // stay separate and a later move of the floppies leaves them behind. The merged layer must
        // still answer to floppies_layer, as the tightening below and the move and transform steps
        // look it up by that id.
        if (floppies_layer != 0 && t1 != 0 && t2 != 0) {
            select_layer_rows({floppies_layer, t1, t2});
            window_.merge_down();
            if (QListWidget* list = window_.layer_list()) {
                // Drops the three-row selection made for the merge, so that it does not carry over
                // to the commands that follow.
                list->clearSelection();
            }
            tighten_layer_to_opaque(floppies_layer);
        }

        const std::uint64_t poster = add_named_layer(QStringLiteral("Poster"));
        draw_shape(CanvasTool::Rect, s.rect(0.685, 0.135, 0.225, 0.30), QColor(0x46, 0x36, 0x28), s.px(0.004));
        draw_shape(CanvasTool::Rect, QRect(s.px(0.697), s.px(0.148), s.px(0.201), s.px(0.274)),
                   QColor(0xE4, 0xDE, 0xCE), 0);
        const QString logo = tip_id_named(window_, QStringLiteral("Tolvane Logo"));
        window_.activate_tool(CanvasTool::Brush);
        if (OptionsBar* bar = options_bar_of(window_)) {
            bar->set_active_brush_tip(logo, false, true);
        }
        if (CanvasWidget* canvas = window_.active_canvas()) {
            // The upper limit matters on very large canvases: a side of 16000 would ask for 1200
            // and gets 1024, and the floor of 8 takes over on small ones.
            canvas->set_brush_size(std::min(std::max(8, nint(0.075 * side)), 1024));
            canvas->set_brush_opacity(100);
            canvas->set_brush_softness(0);
            canvas->set_brush_dynamics_test_seed(0x5EED000Cu);
            canvas->set_primary_color(QColor(0xB2, 0x3C, 0x34));
        }
        // Mouse events carry widget coordinates, so the document point is converted first. 0.7975
        // is the horizontal centre of the poster, 0.685 plus half of 0.225.
        const QPoint stamp = doc_to_widget(QPoint(s.px(0.7975), s.px(0.24)));
        send_mouse(QEvent::MouseButtonPress, stamp, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Releasing at the point of the press leaves a single dab. The held buttons are given as
        // none because Qt leaves the released button out of that state.
        send_mouse(QEvent::MouseButtonRelease, stamp, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        const std::uint64_t slogan = add_text_layer(QPoint(s.px(0.716), s.px(0.36)), QStringLiteral("TOLVANE FOREVER"),
                                                    s.px(0.013), QColor(0x4A, 0x42, 0x3A));
        move_layer_into_folder(slogan, desk_props_folder, QStringLiteral("Move poster text"));
        tighten_layer_to_opaque(poster);
        tighten_layer_to_opaque(modem_layer);
        settle();
        finish_step();
    }
}

}  // namespace velmor::ui
