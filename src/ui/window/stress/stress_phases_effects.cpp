// The atmosphere phase (scanlines, the screen bloom with its glow and its
// masked falloff) and the filters phase (a blur inside an elliptical
// selection on the desk, then full-canvas vignette and grain layers).

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/fill_commands.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_scene_geometry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

// Forwards to the window class's own tr, so the free helpers and steps here use the same
// translation lookup as MainWindow.
[[nodiscard]] QString tr(const char* text) { return MainWindow::tr(text); }

// std::lround sends halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Sizes derived from
// the canvas side go through here, so they come out as whole pixels by one rule.
[[nodiscard]] int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// Builds one gradient stop from plain ints. The casts to eight bits keep only the low byte, so
// callers must stay within 0 to 255; 256 would turn into 0.
[[nodiscard]] GradientStop stop(float location, int r, int g, int b, int alpha) {
    return {location,
            RgbColor{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)},
            static_cast<std::uint8_t>(alpha), 0.0f, 0.5f};
}

}  // namespace

// Runs steps 19 to 21, which share the screen rectangle, its centre and the drag step count. When
// begin_step returns false its block is skipped, so a later step can't assume that an earlier one
// ran.
void StressTestRunner::phase_atmosphere() {
    const int side = canvas_px_;
    const int x1 = screen_rect.left();
    const int y1 = screen_rect.top();
    const int x2 = screen_rect.right();
    const int y2 = screen_rect.bottom();
    const QPoint centre((x1 + x2) / 2, (y1 + y2) / 2);
    const int steps = stress_steps_by_size(side, 4, 6, 8, 12);

    if (begin_step(QStringLiteral("19_scanlines"), QStringLiteral("CRT scanlines (thin rows)"), QStringLiteral("styles"),
                   -1.0)) {
        activate_layer_for_insert(game_layer);
        const std::uint64_t scanlines = add_named_layer(QStringLiteral("Scanlines"));
        // The divisor is side / 64 but at least 8, and the pitch at least 2 rows. With a side of
        // 2048 and a screen 320 rows high, the divisor is 32, the pitch 10 and the band 2, which
        // leaves 8 clear rows between lines. The minimum pitch also keeps the loop below moving
        // forward.
        const int divisor = side / 64 < 9 ? 8 : side / 64;
        const int pitch = (y2 - y1 + 1) / divisor < 3 ? 2 : (y2 - y1 + 1) / divisor;
        const int band = std::max(1, pitch / 5);
        StressCellList cells;
        for (int y = y1; y < y2; y += pitch) {
            // QRect built from two points includes both corners, hence the - 1: a band of 2 at y
            // covers rows y and y + 1.
            cells.emplace_back(QRect(QPoint(x1, y), QPoint(x2, y + band - 1)), QColor(10, 8, 40));
        }
        paint_cells_direct(scanlines, cells, QStringLiteral("Scanlines"));
        window_.set_active_layer_opacity(22);
        window_.finish_pending_layer_opacity_edit();
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("20_screen_glow"), QStringLiteral("Screen bloom + outer glow"),
                   QStringLiteral("styles"), -1.0)) {
        bloom_layer = add_named_layer(QStringLiteral("Screen bloom"));
        // Both stops have the same colour and only alpha falls to 0, so the bloom fades out
        // without shifting in hue.
        set_radial_gradient({stop(0.0f, 150, 140, 255, 255), stop(1.0f, 150, 140, 255, 0)}, 100, false);
        // The drag ends 5 percent of the side beyond the right edge, at least 1 pixel. With a side
        // of 1000 that is 50 pixels, so the gradient radius reaches past the screen's corner and
        // the fade isn't finished inside the screen.
        const int reach = round_half_away(0.05 * side) < 2 ? 1 : round_half_away(0.05 * side);
        drag_path({centre, QPoint(x2 + reach, y2)}, steps);
        set_layer_blend_mode(BlendMode::screen);
        window_.set_active_layer_opacity(30);
        window_.finish_pending_layer_opacity_edit();
        LayerStyle style;
        LayerOuterGlow glow;
        glow.enabled = true;
        glow.blend_mode = BlendMode::normal;
        glow.color = {120, 110, 235};
        glow.opacity = 0.5f;
        glow.spread = 0.0f;
        const int glow_size = round_half_away(0.008 * side);
        glow.size = static_cast<float>(glow_size < 4 ? 3 : glow_size);
        glow.technique = LayerGlowTechnique::softer;
        glow.range = 50.0f;
        glow.contour = StyleContour{"Linear", {}};
        glow.anti_aliased = false;
        glow.jitter = 0.0f;
        glow.noise = 0.0f;
        glow.gradient.reset();
        style.outer_glows.push_back(glow);
        // The glow goes on the screen layer itself, not on the bloom layer just painted. An id of
        // 0 means there is no such layer, and the style is then dropped.
        if (screen_layer != 0) {
            set_layer_style_direct(screen_layer, style, QStringLiteral("Screen glow"));
        }
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("21_screen_mask"), QStringLiteral("Bloom layer mask (radial gradient)"),
                   QStringLiteral("styles"), -1.0)) {
        // The id comes from step 20 and may still be 0 if that step was skipped; the mask is then
        // left out, but the step is still settled and finished.
        if (bloom_layer != 0) {
            window_.document().set_active_layer(bloom_layer);
            add_layer_mask(window_, false);
            // The gradient must land in the mask, so the edit target changes before the drag and
            // returns to the content after it. Without the return, later painting on this layer
            // would go into the mask.
            set_layer_edit_target_ui(window_, LayerEditTarget::LayerMask, false);
            set_radial_gradient({stop(0.0f, 255, 255, 255, 255), stop(1.0f, 0, 0, 0, 255)}, 100, false);
            // The mask's radius reaches further than the bloom's: with a side of 1000 it ends 90
            // pixels right of the screen and 60 below it, so the mask isn't fully black at the
            // corner.
            const int rx = round_half_away(0.09 * side) < 2 ? 1 : round_half_away(0.09 * side);
            const int ry = round_half_away(0.06 * side) < 2 ? 1 : round_half_away(0.06 * side);
            drag_path({centre, QPoint(x2 + rx, y2 + ry)}, steps);
            set_layer_edit_target_ui(window_, LayerEditTarget::Content, false);
        }
        settle();
        finish_step();
    }
}

void StressTestRunner::phase_filters() {
    const int side = canvas_px_;
    const auto at_least_one = [](int v) { return v < 2 ? 1 : v; };

    // The product starts with a double, so the side is never squared as an int. A side of 1000
    // gives 0.2 megapixels.
    if (begin_step(QStringLiteral("22_selection_blur"), QStringLiteral("Gaussian blur inside elliptical selection"),
                   QStringLiteral("filters"), 0.2 * side * side / 1'000'000.0)) {
        if (desk_layer != 0) {
            window_.document().set_active_layer(desk_layer);
        }
        window_.activate_tool(CanvasTool::EllipticalMarquee);
        const int steps = stress_steps_by_size(side, 4, 5, 6, 10);
        // The two points are opposite corners of the ellipse's bounding box. With a side of 1000
        // the drag runs from (40, 720) to (550, 990).
        drag_path({QPoint(at_least_one(round_half_away(0.04 * side)), at_least_one(round_half_away(0.72 * side))),
                   QPoint(at_least_one(round_half_away(0.55 * side)), at_least_one(round_half_away(0.99 * side)))},
                  steps);
        apply_filter_direct(QStringLiteral("velmor.filters.gaussian_blur"),
                            {{"radius", stress_selection_blur_radius(side)}},
                            QStringLiteral("Selection blur"));
        // The selection has to go before the next steps, whose layers are meant to cover the whole
        // canvas.
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->clear_selection();
        }
        settle();
        finish_step();
    }

    const double full_mp = static_cast<double>(side) * side / 1'000'000.0;
    if (begin_step(QStringLiteral("23_vignette"), QStringLiteral("Vignette layer"), QStringLiteral("filters"),
                   full_mp)) {
        if (!window_.document().layers().empty()) {
            activate_layer_for_insert(window_.document().layers().back().id());
        }
        add_named_layer(QStringLiteral("Vignette"));
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_fill_opacity(100);
            canvas->set_fill_softness(0);
        }
        // White leaves the picture unchanged under multiply, so only what the vignette filter
        // darkens will show. The filter needs these pixels to work on, so the fill comes first.
        fill_active_layer_with_color(window_, QColor(255, 255, 255), tr("Vignette base"), std::nullopt, 0.0);
        apply_filter_direct(QStringLiteral("velmor.filters.vignette"), {{"strength", std::int64_t{70}}},
                            QStringLiteral("Vignette"));
        set_layer_blend_mode(BlendMode::multiply);
        window_.set_active_layer_opacity(45);
        window_.finish_pending_layer_opacity_edit();
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("24_grain"), QStringLiteral("Analog grain layer (overlay)"), QStringLiteral("filters"),
                   full_mp)) {
        add_named_layer(QStringLiteral("Grain"));
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_fill_opacity(100);
            canvas->set_fill_softness(0);
        }
        // Mid grey is almost neutral under overlay, so the base hardly alters the picture and the
        // grain's deviations from 128 lighten or darken it.
        fill_active_layer_with_color(window_, QColor(128, 128, 128), tr("Grain base"), std::nullopt, 0.0);
        apply_filter_direct(QStringLiteral("velmor.filters.film_grain"), {{"amount", std::int64_t{55}}},
                            QStringLiteral("Grain"));
        set_layer_blend_mode(BlendMode::overlay);
        window_.set_active_layer_opacity(18);
        window_.finish_pending_layer_opacity_edit();
        settle();
        finish_step();
    }
}

}  // namespace velmor::ui
