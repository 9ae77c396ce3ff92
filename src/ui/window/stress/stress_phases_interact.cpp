// The move matrix and interact phases of the stress scene: Move drags of a
// small, a styled, a large and a three-layer target, arrow nudges, a free
// transform driven through its numeric state, a cancelled corner drag of the
// transform box, and the zoom ladder with a pan sweep. Every drag and key
// press goes to the canvas as a synthetic event.

#include <QCoreApplication>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <cmath>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

// Drives the moving, transforming and viewing of the finished scene through the canvas, step by
// step, and mostly leaves it as it was. The moves return to their start, the corner drag is
// cancelled and the view is fitted again; only the numeric transform is committed. Targets are the
// layer ids stored by the painting phases, filtered through existing_layers before use. Steps
// opened with begin_counted_step are closed with finish_counted_step, and the two kinds must not
// be mixed. The active canvas is fetched again after events have run, since handling them can
// change or remove it.
void process_events_once() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Counts by canvas side at the thresholds 4096, 2048 and 1024.
[[nodiscard]] int by_canvas_side(int canvas_px, int huge, int large, int medium, int small) {
    if (canvas_px >= 4096) {
        return huge;
    }
    if (canvas_px >= 2048) {
        return large;
    }
    return canvas_px >= 1024 ? medium : small;
}

// Turns snapping off for its own lifetime and puts the earlier setting back on every way out of
// the scope. A null canvas is accepted and makes both ends do nothing.
class SnapOffWhileMoving {
public:
    explicit SnapOffWhileMoving(CanvasWidget* canvas) : canvas_(canvas) {
        if (canvas_ != nullptr) {
            was_on_ = canvas_->snap_enabled();
            canvas_->set_snap_enabled(false);
        }
    }
    // A copy would restore the setting a second time, and possibly too early.
    SnapOffWhileMoving(const SnapOffWhileMoving&) = delete;
    SnapOffWhileMoving& operator=(const SnapOffWhileMoving&) = delete;
    ~SnapOffWhileMoving() {
        if (canvas_ != nullptr) {
            canvas_->set_snap_enabled(was_on_);
        }
    }

private:
    // QPointer turns null when the canvas is destroyed, so the destructor does not touch a widget
    // that was deleted during the phase.
    QPointer<CanvasWidget> canvas_;
    bool was_on_ = true;
};

}  // namespace

// Keeps the order of the ids given and drops 0 and ids the document does not hold; without an
// active document the result is empty. The check for a document comes first so that document() is
// not called without one.
std::vector<std::uint64_t> StressTestRunner::existing_layers(const std::vector<std::uint64_t>& ids) {
    std::vector<std::uint64_t> found;
    for (const std::uint64_t id : ids) {
        if (id != 0 && window_.has_active_document() && window_.document().find_layer(id) != nullptr) {
            found.push_back(id);
        }
    }
    return found;
}

int StressTestRunner::long_drag_moves() const { return by_canvas_side(canvas_px_, 30, 20, 15, 7); }

int StressTestRunner::short_drag_moves() const { return by_canvas_side(canvas_px_, 20, 13, 10, 5); }

void StressTestRunner::phase_move_matrix() {
    // Not part of any step; the settings hold for the rest of the run.
    window_.activate_tool(CanvasTool::Move);
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // With auto-select on, a press could pick whichever layer lies under the pointer instead
        // of the chosen targets, and with the controls shown it could grab a handle.
        canvas->set_auto_select_layer(false);
        canvas->set_show_transform_controls(false);
    }
    // Snapping would leave a target that comes back near an edge beside
    // where it began; the view's own setting returns after the phase.
    const SnapOffWhileMoving snap_off(window_.active_canvas());

    // The targets go from A to B and back where they were.
    const auto drag_step = [&](const QString& id, const QString& label, const std::vector<std::uint64_t>& targets,
                               QPointF a, QPointF b, int moves) {
        if (!begin_counted_step(id, label, QStringLiteral("move"), -1.0)) {
            return;
        }
        // A target the scene lacks is left out rather than failing the run.
        select_move_targets(existing_layers(targets));
        const QPoint from(scene_px(a.x()), scene_px(a.y()));
        const QPoint to(scene_px(b.x()), scene_px(b.y()));
        // Out and back along the same points gives a net offset of zero, so later steps find the
        // layers in their old places.
        drag_path({from, to, from}, moves);
        settle();
        finish_counted_step();
    };

    drag_step(QStringLiteral("29_move_small_live"), QStringLiteral("Move drag: sticky note (live preview)"),
              {sticky_note_layer_}, {0.622, 0.331}, {0.615, 0.415}, long_drag_moves());
    // The start point lies inside the screen rectangle, which spans 0.20 to 0.56 across and 0.185
    // to 0.53 down.
    drag_step(QStringLiteral("30_move_styled_outline"),
              QStringLiteral("Move drag: styled CRT screen (styled proxy preview)"), {screen_layer},
              {0.38, 0.35}, {0.40, 0.40}, long_drag_moves());
    drag_step(QStringLiteral("31_move_large_outline"), QStringLiteral("Move drag: wall texture (16 Mpx proxy preview)"),
              {wall_texture_layer}, {0.50, 0.50}, {0.52, 0.55}, long_drag_moves());
    drag_step(QStringLiteral("32_move_multi_layer"), QStringLiteral("Move drag: mug + floppies + modem"), 
              {mug_layer, floppies_layer, modem_layer}, {0.70, 0.70}, {0.72, 0.66}, short_drag_moves());

    if (begin_step(QStringLiteral("33_move_nudges"), QStringLiteral("Arrow-key nudges: key grid (24 commits)"),
                   QStringLiteral("move"), -1.0)) {
        select_move_targets(existing_layers({keys_layer}));
        // Each round goes right, down, left and up, so it ends where it began; 6 rounds of 4 keys
        // make the 24 nudges.
        for (int round = 0; round < 6; ++round) {
            for (const int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
                send_key(key, Qt::NoModifier);
            }
        }
        settle();
        finish_step();
    }
}

void StressTestRunner::phase_interact() {
    step_free_transform();
    step_transform_drag_proxy();
    step_zoom_pan();
}

// A point on the upper floppy, which covers 0.795 to 0.91 across and 0.74 to 0.835 down; used when
// the canvas reports no active transform session.
QPointF StressTestRunner::free_transform_fallback_reference() const {
    return {static_cast<double>(scene_px(0.845)), static_cast<double>(scene_px(0.79))};
}

void StressTestRunner::step_free_transform() {
    if (!begin_step(QStringLiteral("34_free_transform"), QStringLiteral("Free transform: scale/rotate + commit"),
                    QStringLiteral("interact"), -1.0)) {
        return;
    }
    // Without the floppies the transform would take whatever layer is active.
    const std::vector<std::uint64_t> targets = existing_layers({floppies_layer});
    select_move_targets(targets);
    window_.activate_tool(CanvasTool::Move);
    CanvasWidget* canvas = window_.active_canvas();
    // A failure to start is only recorded as a warning, and the step is still settled and finished
    // so that the run goes on.
    if (targets.empty() || canvas == nullptr || !canvas->begin_free_transform()) {
        report_.warnings.append(QStringLiteral("Free transform did not start"));
    } else {
        QPointF reference = free_transform_fallback_reference();
        if (const auto state = canvas->transform_controls_state(); state && state->session_active) {
            reference = state->reference_position;
        }
        const int updates = by_canvas_side(canvas_px_, 16, 11, 8, 6);
        // Counts from 1 to updates - 1: a value of 16 sends 15 states and ends at 115 percent and
        // 7.5 degrees, a value of 6 ends at 105 percent and 2.5 degrees.
        for (int j = 1; j < updates; ++j) {
            // Each state is of the untransformed size, not added to the last.
            canvas->set_transform_controls_state(reference, 100.0 + j, 100.0 + j, 0.5 * j);
            process_events_once();
            canvas = window_.active_canvas();
            if (canvas == nullptr) {
                break;
            }
        }
        if (canvas != nullptr) {
            canvas->commit_free_transform();
        }
    }
    settle();
    finish_step();
}

void StressTestRunner::step_transform_drag_proxy() {
    if (!begin_counted_step(QStringLiteral("61_transform_drag_proxy"),
                            QStringLiteral("Transform drag: styled CRT screen (proxy latch)"),
                            QStringLiteral("interact"), -1.0)) {
        return;
    }
    const std::vector<std::uint64_t> targets = existing_layers({screen_layer});
    select_move_targets(targets);
    window_.activate_tool(CanvasTool::Move);
    CanvasWidget* canvas = window_.active_canvas();
    if (targets.empty()) {
        report_.warnings.append(QStringLiteral("Transform proxy drag lost the screen layer"));
    } else if (canvas == nullptr || !canvas->begin_free_transform()) {
        report_.warnings.append(QStringLiteral("Transform proxy drag did not start"));
    } else if (const Layer* screen = window_.document().find_layer(screen_layer); screen == nullptr) {
        // The session is already open at this point and has to be ended here, or it would still be
        // active in the next step.
        canvas->cancel_free_transform();
        report_.warnings.append(QStringLiteral("Transform proxy drag lost the screen layer"));
    } else {
        const Rect bounds = screen->bounds();
        // x plus width and y plus height give the outer bottom right corner, one past the last
        // pixel, which is where the drag takes hold of the box.
        const QPoint corner(bounds.x + bounds.width, bounds.y + bounds.height);
        const QPoint pulled = corner + QPoint(scene_px(0.02), scene_px(0.015));
        drag_path({corner, pulled, corner}, by_canvas_side(canvas_px_, 20, 13, 10, 5));
        if (CanvasWidget* after = window_.active_canvas()) {
            after->cancel_free_transform();
        }
    }
    settle();
    finish_counted_step();
}

void StressTestRunner::step_zoom_pan() {
    if (!begin_counted_step(QStringLiteral("35_zoom_pan"), QStringLiteral("Zoom ladder + pan sweep"),
                            QStringLiteral("interact"), -1.0)) {
        return;
    }
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas != nullptr) {
        canvas->fit_to_view();
        process_events_once();
    }
    if ((canvas = window_.active_canvas()) != nullptr) {
        canvas->set_view_zoom_centered(1.0);
        process_events_once();
    }
    if ((canvas = window_.active_canvas()) != nullptr) {
        const QPointF middle(canvas->rect().center());
        // The steps multiply: eight times 1.19 on top of a zoom of 1.0 comes to about 4.02. The
        // anchor is computed once, so the zoom stays centred on the same widget point.
        for (int k = 0; k < 8 && (canvas = window_.active_canvas()) != nullptr; ++k) {
            canvas->zoom_at_widget_point(middle, 1.19);
            process_events_once();
        }
    }
    if ((canvas = window_.active_canvas()) != nullptr) {
        const QPoint global = canvas->mapToGlobal(canvas->rect().center());
        if (canvas->begin_pan_at_global_position(global)) {
            const int n = pan_move_count();
            for (int u = 1; u <= n; ++u) {
                const QPoint at = stress_pan_position(global, n, u);
                if ((canvas = window_.active_canvas()) == nullptr) {
                    break;
                }
                canvas->pan_to_global_position(at);
                process_events_once();
            }
            // A break leaves only the loop above, so a pan that was begun is also ended here
            // whenever a canvas remains.
            if ((canvas = window_.active_canvas()) != nullptr) {
                canvas->end_pan();
            }
        }
    }
    if ((canvas = window_.active_canvas()) != nullptr) {
        canvas->fit_to_view();
        process_events_once();
    }
    settle();
    finish_counted_step();
}

int StressTestRunner::pan_move_count() const { return by_canvas_side(canvas_px_, 40, 26, 20, 10); }

QPoint stress_pan_position(QPoint centre, int moves, int u) {
    // Moves 6 pixels to the right per step, from centre - 3 * moves + 6 to centre + 3 * moves. The
    // integer division makes the height a sawtooth of 4 * (u % 7): u of 6 gives 24 and u of 7
    // drops back to 0. With 10 moves, u of 7 lies 12 pixels right of the centre.
    return {centre.x() - 3 * moves + 6 * u, centre.y() + 4 * u - 28 * (u / 7)};
}

}  // namespace velmor::ui
