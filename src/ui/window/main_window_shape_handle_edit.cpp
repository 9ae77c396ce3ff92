// Resize box and point drags on shape layers and document paths. Each preview
// starts again from the copy taken at the drag's first report, so previews
// never pile up, and the commit restores that copy before it pushes its undo
// snapshot so the step holds the state before the drag.

#include "ui/window/main_window_shape_handle_edit.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/live_shape_editing.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_size_edit.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// Turns drag reports from the canvas, and values typed in the sides, inset and radius fields, into
// edits of the window's current path component target. A drag report goes through a handler that
// decides whether it applies, then through a runner that previews, commits or rolls back; the
// runners share one record per kind of target, kept on the window. Typed values skip the records
// and change the target at once, with a run token tying quick changes together. Shape layers are
// rasterised again and their old and new areas repainted, while document paths need only a canvas
// update.
struct ShapeResizePreview {
    std::int64_t session_id = 0;
    std::uint64_t layer_id = 0;
    std::uint64_t drag_serial = 0;
    Layer layer;
};

// The path counterpart of the layer record. Session, path and drag serial together name the drag
// that owns the copy, so a report differing in one of them can't restore from it.
struct ShapePathPreview {
    std::int64_t session_id = 0;
    std::uint64_t path_id = 0;
    std::uint64_t drag_serial = 0;
    DocumentPath path;
};

// The window's preview records, held by a child object of the window.
class ShapeHandleEditState : public QObject {
public:
    // The window is the parent, so it owns this object and deletes it. The object name must stay
    // the same as the one state() looks up, or every call would create another object and lose the
    // records.
    explicit ShapeHandleEditState(MainWindow& window) : QObject(&window) {
        setObjectName(QStringLiteral("shapeHandleEditState"));
    }
    std::optional<ShapeResizePreview> shape_resize_preview;
    std::optional<ShapePathPreview> shape_path_preview;
    // A QPointer turns null when the field is destroyed, so a new field at the same address can't
    // pass for the old one and continue its run.
    QPointer<QObject> live_shape_field_source;
    std::uint64_t live_shape_field_token = 0;
    QElapsedTimer live_shape_field_clock;
    QTimer* live_shape_field_end_timer = nullptr;
    bool fields_connected = false;
};

// Used twice: as the longest gap between two edits of one run, and as the quiet time before the
// appearance panel is synced.
constexpr int kFieldRunMs = 250;

ShapeHandleEditState& state(MainWindow& window) {
    // The class has no Q_OBJECT macro, so the type check in findChild lets every QObject through
    // and the name alone picks the object. Creation happens on first use.
    auto* found =
        window.findChild<ShapeHandleEditState*>(QStringLiteral("shapeHandleEditState"), Qt::FindDirectChildrenOnly);
    return found != nullptr ? *found : *new ShapeHandleEditState(window);
}

// Repaint areas are measured with the layer's effects, because those can reach past the layer's
// own bounds and would otherwise leave stale pixels behind.
QRect effect_bounds(const Layer& layer) {
    const Rect r = layer_bounds_with_effects(layer, layer.bounds());
    return {r.x, r.y, r.width, r.height};
}

// Labels are looked up under the MainWindow context, so a new label passed here needs its
// translation there.
QString tr_label(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// True when the record belongs to this session, target and drag. The session is compared as well
// because a record can outlive a switch to another document.
template <typename Record>
bool matches(MainWindow& window, const std::optional<Record>& record, std::uint64_t id, std::uint64_t serial) {
    if (!record || record->session_id != window.session().id || record->drag_serial != serial) {
        return false;
    }
    // The member is chosen at compile time, which lets one template serve both record types.
    if constexpr (requires { record->layer_id; }) {
        return record->layer_id == id;
    } else {
        return record->path_id == id;
    }
}

// Puts the stored layer back and drops the record; the repaint area, null when nothing was restored.
QRect restore_layer(MainWindow& window, std::optional<ShapeResizePreview>& record) {
    QRect area;
    if (Layer* layer = window.document().find_layer(record->layer_id)) {
        area = effect_bounds(*layer);
        *layer = record->layer;
        // The area joins the bounds before and after the copy goes back. With only the second,
        // whatever the preview had drawn outside the restored shape would stay on screen.
        area = area.united(effect_bounds(*layer));
    }
    record.reset();
    return area;
}

// The record is dropped even when the path has gone; the result tells only whether a path was put
// back.
bool restore_path(MainWindow& window, std::optional<ShapePathPreview>& record) {
    DocumentPath* path = window.document().find_path(record->path_id);
    if (path != nullptr) {
        *path = record->path;
    }
    record.reset();
    return path != nullptr;
}

// An empty group list stands for the whole path, so each component counts as chosen.
bool chosen(const std::vector<std::int32_t>& groups, std::int32_t group) {
    return groups.empty() || std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The chosen components turned about (x, y); their live shapes follow where they can turn that way and are dropped
// (the outline stays) where they cannot.
void turn_components(VectorPath& path, std::vector<LiveShapeParams>& live, const std::vector<std::int32_t>& groups,
                     double x, double y, double degrees) {
    // The live shapes are resolved further down against the outline they describe, which is the
    // one before the turn, so it is kept while the path itself is changed.
    const VectorPath before = path;
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // Rotation followed by the shift that keeps (x, y) in place. For 90 degrees about (10, 0), c
    // is 0 and s is 1, so the shift is (10, -10): the centre stays at (10, 0) and the point (20,
    // 0) goes to (10, 10).
    const std::array<double, 6> turn{c, s, -s, c, x - c * x + s * y, y - s * x - c * y};
    for (PathSubpath& subpath : path.subpaths) {
        if (chosen(groups, subpath.shape_group)) {
            // The transform works on a whole path, so each chosen subpath is turned in a path of
            // its own and then moved back, leaving its neighbours untouched.
            VectorPath alone;
            alone.subpaths = {subpath};
            transform_vector_path(alone, turn);
            subpath = std::move(alone.subpaths.front());
        }
    }
    std::vector<LiveShapeParams> kept;
    for (const LiveShapeParams& entry : live) {
        if (!chosen(groups, entry.group)) {
            kept.push_back(entry);
            continue;
        }
        // An entry that no longer resolves against the old outline gives nothing to turn, so it is
        // dropped just like one that can't take the angle.
        const std::optional<LiveShapeParams> resolved =
            resolve_live_shape_group(before, std::span<const LiveShapeParams>(&entry, 1), entry.group);
        if (std::optional<LiveShapeParams> turned =
                resolved ? rotate_live_shape_params(*resolved, x, y, degrees) : std::nullopt) {
            // The box corners are filled in again from the turned parameters before the entry is
            // kept.
            populate_live_shape_box_corners(*turned);
            kept.push_back(std::move(*turned));
        }
    }
    live = std::move(kept);
}

// Fills the target only when there is a canvas and a document and no dialog preview holds the edit
// lock. Callers may dereference the target only after this has returned true.
bool lock_free_target(MainWindow& window, std::optional<PathComponentTarget>& target) {
    if (window.active_canvas() == nullptr || !window.has_active_document() || window.preview_dialog_edit_locked()) {
        return false;
    }
    target = path_component_target(window);
    return target.has_value();
}

}  // namespace

// Called for each canvas, while the fields are connected once per window. The handlers work on the
// window's active canvas and document, so each callback first checks that its own canvas is the
// active one; otherwise a report could edit a different document.
void install_shape_handle_edits(MainWindow& window, CanvasWidget& canvas) {
    connect_live_shape_fields(window);
    CanvasWidget* source = &canvas;
    canvas.set_shape_resize_callback(
        [&window, source](const ShapeBoxEdit& edit, ShapeResizePhase phase, std::uint64_t serial) {
            if (window.active_canvas() == source) {
                handle_shape_box_edit(window, edit, phase, serial);
            }
        });
    // The bar's width and height show a pending pixel shape's box.
    canvas.set_pending_pixel_shape_changed_callback([&window, source] {
        if (window.active_canvas() == source) {
            sync_vector_shape_size_spins(window);
        }
    });
    canvas.set_shape_point_callback([&window, source](std::uint64_t layer_id, const LiveShapeParams& params,
                                                      ShapeResizePhase phase, std::uint64_t serial) {
        if (window.active_canvas() == source) {
            handle_shape_point_edit(window, layer_id, params, phase, serial);
        }
    });
}

// Runs one report of a layer drag. The preview and commit functions are called before this
// returns, so they may hold references to the caller's locals. A cancel, or a report that is no
// longer applicable, even a commit, ends in the rollback at the bottom.
void run_shape_handle_edit(MainWindow& window, std::uint64_t layer_id, ShapeResizePhase phase,
                           std::uint64_t drag_serial, bool applicable, const std::function<void(QRect)>& preview,
                           const std::function<void()>& commit) {
    std::optional<ShapeResizePreview>& record = state(window).shape_resize_preview;
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        record.reset();
        return;
    }
    const bool matching = matches(window, record, layer_id, drag_serial);
    if (applicable && phase == ShapeResizePhase::commit) {
        // The layer goes back to its state before the drag first, so the commit compares,
        // snapshots and changes that state and not the last preview. Without a matching record the
        // commit works on the layer as it stands.
        const QRect area = matching ? restore_layer(window, record) : QRect();
        commit();
        // The commit doesn't know what the last preview covered, so that area is repainted here,
        // also when the commit decides to change nothing.
        if (!area.isNull()) {
            canvas->document_changed_effect_bounds(area);
        }
        return;
    }
    if (applicable && phase == ShapeResizePhase::live) {
        QRect area;
        if (matching) {
            if (Layer* layer = window.document().find_layer(layer_id)) {
                // Taken before the copy goes back: this is where the previous preview was drawn,
                // and the preview function adds it to its own repaint area. The record stays for
                // the next report.
                area = effect_bounds(*layer);
                *layer = record->layer;
            }
        } else {
            const Layer* layer = window.document().find_layer(layer_id);
            if (layer == nullptr) {
                return;
            }
            // A size edit still under way is ended before the layer is copied, so two edits don't
            // overlap and the copy is the state this drag returns to.
            end_shape_size_edit(window);
            record = ShapeResizePreview{window.session().id, layer_id, drag_serial, *layer};
        }
        preview(area);
        sync_vector_shape_size_spins(window);
        return;
    }
    // A report from another drag or target doesn't match and leaves both the record and the
    // document alone.
    if (matching) {
        const QRect area = restore_layer(window, record);
        if (!area.isNull()) {
            canvas->document_changed_effect_bounds(area);
            sync_vector_shape_size_spins(window);
        }
    }
}

// Same three outcomes as the layer runner, for a document path. No areas are collected, since the
// whole canvas is updated after a commit or a rollback.
void run_path_handle_edit(MainWindow& window, std::uint64_t path_id, ShapeResizePhase phase, std::uint64_t drag_serial,
                          bool applicable, const std::function<void(QRect)>& preview,
                          const std::function<void()>& commit) {
    std::optional<ShapePathPreview>& record = state(window).shape_path_preview;
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        record.reset();
        return;
    }
    const bool matching = matches(window, record, path_id, drag_serial);
    if (applicable && phase == ShapeResizePhase::commit) {
        if (matching) {
            (void)restore_path(window, record);
        }
        commit();
        canvas->update();
        return;
    }
    if (applicable && phase == ShapeResizePhase::live) {
        DocumentPath* path = window.document().find_path(path_id);
        if (path == nullptr) {
            return;
        }
        if (matching) {
            *path = record->path;
        } else {
            end_shape_size_edit(window);
            record = ShapePathPreview{window.session().id, path_id, drag_serial, *path};
        }
        preview(QRect());
        sync_vector_shape_size_spins(window);
        return;
    }
    if (matching) {
        (void)restore_path(window, record);
        canvas->update();
        sync_vector_shape_size_spins(window);
    }
}

// Scales and shifts the target as one undo step. Scales must be above zero; the negated
// comparisons turn away NaN as well.
bool apply_path_component_geometry(MainWindow& window, const PathComponentTarget& target, double scale_x,
                                   double scale_y, double offset_x, double offset_y) {
    if (!(scale_x > 0.0) || !(scale_y > 0.0) || window.active_canvas() == nullptr || !window.has_active_document() ||
        path_component_target_path(window, target) == nullptr) {
        return false;
    }
    // The snapshot has to come before the transform, or undo would return to the changed shape.
    window.push_undo_snapshot(tr_label("Shape size"));
    if (!transform_path_component_target(window, target, scale_x, scale_y, offset_x, offset_y, QRect())) {
        return false;
    }
    // A target without a path id lives on a layer, so the layer thumbnails have to follow; a
    // document path shows only in the paths panel.
    if (!target.path_id) {
        window.refresh_layer_thumbnails();
    }
    refresh_paths_panel(window);
    sync_vector_shape_size_spins(window);
    return true;
}

// Does the turn without an undo step, so that previews can call it repeatedly. The dirty area is
// what an earlier preview covered, and is null on commit. Layer masks are refused.
bool rotate_path_component_target(MainWindow& window, const PathComponentTarget& target, QPointF centre, double degrees,
                                  QRect dirty) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document() || target.mask_layer_id) {
        return false;
    }
    Document& document = window.document();
    if (target.shape_layer_id) {
        Layer* layer = document.find_layer(*target.shape_layer_id);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            return false;
        }
        // The old bounds must be read before the new content is set; the bounds after the raster
        // update are joined on when repainting.
        const QRect area = effect_bounds(*layer).united(dirty);
        VectorShapeContent content = *layer->vector_shape();
        turn_components(content.path, content.live_shapes, target.groups, centre.x(), centre.y(), degrees);
        layer->set_vector_shape(std::move(content));
        layer->metadata()["velmor.vector.raster_status"] = "velmor_raster";
        mark_layer_vector_block_dirty(*layer);
        // The raster is built from the content just stored, so this follows set_vector_shape and
        // comes before the bounds are measured again.
        update_vector_shape_raster(*layer, canvas_rect(document), &document.metadata().pattern_store);
        canvas->document_changed_effect_bounds(area.united(effect_bounds(*layer)));
        return true;
    }
    DocumentPath* path = target.path_id ? document.find_path(*target.path_id) : nullptr;
    if (path == nullptr) {
        return false;
    }
    VectorPath changed = path->path();
    // Outline and live shapes are turned as copies and stored together, so the parameters keep
    // describing the path they belong to.
    std::vector<LiveShapeParams> live = path->live_shapes();
    turn_components(changed, live, target.groups, centre.x(), centre.y(), degrees);
    path->set_path(std::move(changed));
    path->set_live_shapes(std::move(live));
    canvas->update();
    return true;
}

// The committed turn: the same conditions the turn itself needs are checked first, so a target
// that can't be turned leaves no undo step.
bool apply_path_component_rotation(MainWindow& window, const PathComponentTarget& target, QPointF centre,
                                   double degrees) {
    if (window.active_canvas() == nullptr || !window.has_active_document() ||
        path_component_target_path(window, target) == nullptr || target.mask_layer_id) {
        return false;
    }
    window.push_undo_snapshot(tr_label("Rotate"));
    if (!rotate_path_component_target(window, target, centre, degrees, QRect())) {
        return false;
    }
    if (!target.path_id) {
        window.refresh_layer_thumbnails();
    }
    refresh_paths_panel(window);
    sync_vector_shape_size_spins(window);
    return true;
}

// Maps the drag's start box onto its present box, or turns the target about the start box's
// centre. Since each preview begins from the stored copy, box and angle have to be measured from
// the start of the drag, not from the previous report.
void handle_shape_box_edit(MainWindow& window, const ShapeBoxEdit& edit, ShapeResizePhase phase,
                           std::uint64_t drag_serial) {
    std::optional<PathComponentTarget> target;
    bool applicable = phase != ShapeResizePhase::cancel && lock_free_target(window, target);
    if (applicable) {
        // The drag may go on only while the window's target is still the layer or path it began
        // on; a changed selection makes the report inapplicable and so rolls the preview back.
        applicable = edit.layer_id ? target->shape_layer_id == edit.layer_id
                                   : edit.path_id.has_value() && target->path_id == edit.path_id;
    }
    const QRectF& before = edit.start_box;
    const QRectF& now = edit.box;
    applicable = applicable && before.width() > 0.0 && before.height() > 0.0;
    applicable = applicable && (edit.rotation || (now.width() > 0.0 && now.height() > 0.0));
    const bool turn = edit.rotation;
    // With a start box at x 10, 100 wide, and a new one at x 20, 150 wide, the scale is 1.5 and
    // the shift 20 - 1.5 * 10 = 5. The left edge goes from 10 to 20 and the right from 110 to 170.
    // The fallback of 1 avoids dividing by an empty start box.
    const double sx = applicable && !turn ? now.width() / before.width() : 1.0;
    const double sy = applicable && !turn ? now.height() / before.height() : 1.0;
    const double tx = now.x() - sx * before.x();
    const double ty = now.y() - sy * before.y();
    const QPointF centre = before.center();
    const double angle = edit.angle;
    // The target is dereferenced here and in the commit, which is sound because the runners call
    // them only when applicable is true, and that requires a target.
    const auto preview = [&window, &target, turn, centre, angle, sx, sy, tx, ty](QRect area) {
        if (turn) {
            (void)rotate_path_component_target(window, *target, centre, angle, area);
        } else {
            (void)transform_path_component_target(window, *target, sx, sy, tx, ty, area);
        }
    };
    const auto commit = [&window, &target, turn, centre, angle, sx, sy, tx, ty] {
        if (turn) {
            (void)apply_path_component_rotation(window, *target, centre, angle);
        } else {
            (void)apply_path_component_geometry(window, *target, sx, sy, tx, ty);
        }
    };
    if (edit.layer_id) {
        run_shape_handle_edit(window, *edit.layer_id, phase, drag_serial, applicable, preview, commit);
    } else if (edit.path_id) {
        run_path_handle_edit(
            window, *edit.path_id, phase, drag_serial, applicable, [&preview](QRect) { preview(QRect()); }, commit);
    }
}

// Swaps one live component's parameters and outline. The work is done on a copy of the content, so
// each refusal leaves the layer unchanged.
bool replace_shape_layer_live_component(MainWindow& window, std::uint64_t layer_id, const LiveShapeParams& params,
                                        QRect dirty) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return false;
    }
    Document& document = window.document();
    Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || layer->vector_shape() == nullptr) {
        return false;
    }
    VectorShapeContent content = *layer->vector_shape();
    const std::optional<LiveShapeParams> resolved =
        resolve_live_shape_group(content.path, content.live_shapes, params.group);
    // The group must still resolve to a live shape of the same kind; a line can't be replaced by a
    // polygon.
    if (!resolved || resolved->kind != params.kind || !replace_live_shape_group(content.path, params)) {
        return false;
    }
    const QRect area = effect_bounds(*layer).united(dirty);
    // The group's old entry goes before the new one is added, so a group never has two sets of
    // parameters. The entry moves to the end of the list.
    std::erase_if(content.live_shapes, [&params](const LiveShapeParams& p) { return p.group == params.group; });
    content.live_shapes.push_back(params);
    layer->set_vector_shape(std::move(content));
    layer->metadata()["velmor.vector.raster_status"] = "velmor_raster";
    mark_layer_vector_block_dirty(*layer);
    update_vector_shape_raster(*layer, canvas_rect(document), &document.metadata().pattern_store);
    canvas->document_changed_effect_bounds(area.united(effect_bounds(*layer)));
    return true;
}

// Unlike the box edit, the report carries the finished parameters, so nothing is derived from
// boxes. Only lines and polygons are accepted.
void handle_shape_point_edit(MainWindow& window, std::uint64_t layer_id, const LiveShapeParams& params,
                             ShapeResizePhase phase, std::uint64_t drag_serial) {
    std::optional<PathComponentTarget> target;
    const bool applicable = phase != ShapeResizePhase::cancel && lock_free_target(window, target) &&
                            target->shape_layer_id == layer_id &&
                            (params.kind == LiveShapeKind::line || params.kind == LiveShapeKind::polygon);
    const auto commit = [&window, layer_id, &params] {
        const Layer* layer = window.document().find_layer(layer_id);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            return;
        }
        const VectorShapeContent& content = *layer->vector_shape();
        const std::optional<LiveShapeParams> resolved =
            resolve_live_shape_group(content.path, content.live_shapes, params.group);
        // The runner has already restored the layer, so this compares with the state before the
        // drag. A point brought back to where it started, or parameters that give no outline,
        // leave no undo step.
        if (!resolved || resolved->kind != params.kind || *resolved == params ||
            generate_live_shape_subpaths(params).empty()) {
            return;
        }
        window.push_undo_snapshot(tr_label("Edit shape"));
        if (replace_shape_layer_live_component(window, layer_id, params, QRect())) {
            window.refresh_layer_thumbnails();
            refresh_paths_panel(window);
            sync_vector_shape_size_spins(window);
        }
    };
    run_shape_handle_edit(
        window, layer_id, phase, drag_serial, applicable,
        [&window, layer_id, &params](QRect area) {
            (void)replace_shape_layer_live_component(window, layer_id, params, area);
        },
        commit);
}

// Gives edits from one field the same token while they follow each other closely or a scrub is in
// progress. A null source ends the run and returns 0, the value that means no run. The counter is
// shared by all windows, so separate runs get different tokens.
std::uint64_t live_shape_field_run_token(MainWindow& window, QObject* source) {
    static std::uint64_t next_token = 0;
    ShapeHandleEditState& held = state(window);
    if (source == nullptr) {
        held.live_shape_field_source.clear();
        held.live_shape_field_token = 0;
        held.live_shape_field_clock.invalidate();
        return 0;
    }
    // Validity is checked first because elapsed() is undefined on a clock that hasn't been
    // started.
    const bool recent = held.live_shape_field_clock.isValid() && held.live_shape_field_clock.elapsed() < kFieldRunMs;
    if (held.live_shape_field_token != 0 && held.live_shape_field_source == source && (scrub_in_progress() || recent)) {
        // Each edit restarts the clock, so the limit is on the gap and not on the run's length.
        // Edits at 0, 200 and 400 ms share a token; one at 700 ms, outside a scrub, gets a new
        // one.
        held.live_shape_field_clock.restart();
        return held.live_shape_field_token;
    }
    held.live_shape_field_source = source;
    // The first token is 0x4000000000000001 and the next ends in 2, so a fresh token isn't
    // mistaken for the 0 of no run.
    held.live_shape_field_token = next_token++ + 0x4000000000000001ULL;
    held.live_shape_field_clock.restart();
    return held.live_shape_field_token;
}

// Delays the appearance panel's sync until the edits pause. The timer is made and connected once,
// then reused.
void schedule_live_shape_field_end(MainWindow& window) {
    ShapeHandleEditState& held = state(window);
    if (held.live_shape_field_end_timer == nullptr) {
        held.live_shape_field_end_timer = new QTimer(&window);
        held.live_shape_field_end_timer->setSingleShot(true);
        held.live_shape_field_end_timer->setInterval(kFieldRunMs);
        QObject::connect(held.live_shape_field_end_timer, &QTimer::timeout, &window, [&window] {
            // A held scrub can pause for longer than the interval without being over, so the timer
            // is started again instead of syncing in the middle of it.
            if (scrub_in_progress()) {
                state(window).live_shape_field_end_timer->start();
                return;
            }
            window.sync_shape_appearance_panel();
        });
    }
    // Starting a running timer sets it back to the full interval, so only the last edit of a quick
    // series leads to a sync.
    held.live_shape_field_end_timer->start();
}

// Lets the caller change a copy of the target's live parameters, then stores them with a newly
// generated outline. False means there was no live target or nothing to change.
bool apply_live_shape_component_edit(MainWindow& window, const std::function<void(LiveShapeParams&)>& edit,
                                     QObject* source) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return false;
    }
    const std::optional<PathComponentTarget> target = path_component_target(window);
    const std::optional<LiveShapeParams> live =
        target ? path_component_live_shape(window, *target) : std::optional<LiveShapeParams>();
    const VectorPath* current = target ? path_component_target_path(window, *target) : nullptr;
    if (!live || current == nullptr) {
        return false;
    }
    LiveShapeParams params = *live;
    edit(params);
    populate_live_shape_box_corners(params);
    // Qt also sends valueChanged when code sets a field. Writing the shape's own value into it
    // ends here, without an undo step.
    if (params == *live) {
        return false;
    }
    VectorPath changed = *current;
    if (!replace_live_shape_group(changed, params)) {
        return false;
    }
    // Read before the path is replaced, so the component can be selected again afterwards, and
    // only if something was selected to begin with.
    const bool had_selection = canvas->path_edit_has_selection();
    // Taken once the new outline is known to exist but before the document changes. The token is
    // the same for each edit in a run from this field.
    window.push_undo_snapshot(window.session(), tr_label("Edit shape"), live_shape_field_run_token(window, source));
    const auto relisted = [&params](std::vector<LiveShapeParams> list) {
        std::erase_if(list, [&params](const LiveShapeParams& p) { return p.group == params.group; });
        list.push_back(params);
        return list;
    };
    Document& document = window.document();
    if (target->shape_layer_id) {
        // The layer is looked up after the snapshot, and its content copied from there, with only
        // the outline and this group's parameters replaced.
        Layer* layer = document.find_layer(*target->shape_layer_id);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            return false;
        }
        const QRect area = effect_bounds(*layer);
        VectorShapeContent content = *layer->vector_shape();
        content.path = std::move(changed);
        content.live_shapes = relisted(std::move(content.live_shapes));
        layer->set_vector_shape(std::move(content));
        layer->metadata()["velmor.vector.raster_status"] = "velmor_raster";
        mark_layer_vector_block_dirty(*layer);
        update_vector_shape_raster(*layer, canvas_rect(document), &document.metadata().pattern_store);
        canvas->document_changed_effect_bounds(area.united(effect_bounds(*layer)));
        window.refresh_layer_thumbnails();
    } else if (DocumentPath* path = target->path_id ? document.find_path(*target->path_id) : nullptr) {
        path->set_path(std::move(changed));
        path->set_live_shapes(relisted(path->live_shapes()));
        canvas->update();
    } else {
        return false;
    }
    if (had_selection) {
        canvas->select_path_groups({params.group});
    }
    refresh_paths_panel(window);
    sync_vector_shape_size_spins(window);
    schedule_live_shape_field_end(window);
    return true;
}

// Safe to call repeatedly: it connects all three fields together or none of them. If one can't be
// found yet the flag stays false, and the next canvas installed tries again.
void connect_live_shape_fields(MainWindow& window) {
    ShapeHandleEditState& held = state(window);
    if (held.fields_connected) {
        return;
    }
    auto* sides = qobject_cast<QSpinBox*>(live_shape_field(window, "propertiesPolygonSidesSpin"));
    auto* inset = qobject_cast<QSpinBox*>(live_shape_field(window, "propertiesPolygonStarInsetSpin"));
    auto* radius = qobject_cast<QDoubleSpinBox*>(live_shape_field(window, "propertiesShapeRadiusSpin"));
    if (sides == nullptr || inset == nullptr || radius == nullptr) {
        return;
    }
    held.fields_connected = true;
    QObject::connect(sides, &QSpinBox::valueChanged, &window, [&window, sides](int value) {
        (void)apply_live_shape_component_edit(
            window, [value](LiveShapeParams& p) { p.polygon_sides = value; }, sides);
    });
    QObject::connect(inset, &QSpinBox::valueChanged, &window, [&window, inset](int value) {
        (void)apply_live_shape_component_edit(
            window, [value](LiveShapeParams& p) { p.star_inset = value; }, inset);
    });
    QObject::connect(radius, &QDoubleSpinBox::valueChanged, &window, [&window, radius](double value) {
        (void)apply_live_shape_component_edit(
            window,
            [value](LiveShapeParams& p) {
                // A polygon has a single radius for its corners, while the other kinds hold four;
                // a value of 8 gives them 8 at each corner.
                if (p.kind == LiveShapeKind::polygon) {
                    p.corner_radius = value;
                } else {
                    p.corner_radii = {value, value, value, value};
                }
            },
            radius);
    });
}

}  // namespace velmor::ui
