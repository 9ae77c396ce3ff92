// The active shape's size fields and the live resize they drive. Every write
// starts again from the copy taken when the edit began, so a box typed back
// to the start leaves the shape exactly as it was.

#include "ui/window/main_window_shape_size_edit.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/edit/edit_target.h"
#include "core/edit/vector_transform.h"
#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/live_shape_editing.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// An edit ends this long after its last value. Each call of schedule_vector_shape_size_apply
// restarts the timer, so a quick run of changes shares one undo step.
constexpr int kShapeSizeIdleMs = 250;
// Shape layers this large (box or layer bounds, in pixels) or this slow to write are drawn on a worker.
constexpr double kBackgroundArea = 1200000.0;
// Timed around write_step on the GUI thread. The write that reaches this limit is already in the
// document; the later boxes of the same edit go to the worker, and the edit does not switch back.
constexpr std::chrono::milliseconds kSlowWrite{40};

// One run of size changes on one target, from the first typed value until end_shape_size_edit.
// Either before_layer (shape layer or vector mask) or before_path is set, and each box is applied
// to that copy, not to the result of the box before it.
struct ShapeSizeEdit {
    std::int64_t session_id = 0;
    PathComponentTarget target;
    // The selected geometry's bounds when the edit began; scale_of divides by its width and
    // height.
    ShapeSizeBox start_box;
    std::optional<Layer> before_layer;
    std::optional<DocumentPath> before_path;
    std::vector<std::uint64_t> layer_ids;
    // The layer's revisions after the edit's own last write. When the document's differ, something
    // else changed the layer: the edit does not continue, and a finished render is not put in.
    std::vector<LayerRevisionPair> revisions;
    // Set with the first box that differs from the start. Until then the edit has changed nothing
    // and has no undo step.
    bool snapshot_pushed = false;
    // At most one box is applied directly per turn of the event loop; a value that comes while
    // pass_open is set waits here. The deferred pass uses it as a flag and reads the fields again,
    // while the end of the edit applies the stored box itself.
    std::optional<ShapeSizeBox> pending_box;
    bool pass_open = false;
    std::optional<ShapeSizeBox> latest_box;
    bool render_in_background = false;
    bool render_in_flight = false;
    // Raised when a render starts and when the edit ends, so land_render can tell a superseded
    // result by its number.
    std::uint64_t render_generation = 0;
    // Shared with the worker, which may outlive the edit. Raising the value makes a render that
    // has not begun skip its work.
    std::shared_ptr<std::atomic<std::uint64_t>> cancel_token = std::make_shared<std::atomic<std::uint64_t>>(0);
    // The newest box that came while a render was running. A later one replaces it, so boxes in
    // between are not drawn.
    std::optional<ShapeSizeBox> queued_box;
    // The count of accepted boxes, and below it the number of the box last put in the document. If
    // they differ when the edit ends, the newest box still has to be written.
    std::uint64_t value_sequence = 0;
    std::uint64_t written_sequence = 0;

    // Spin boxes round to their decimals, so the start is matched within 0.05: with a start width
    // of 33.333, a field showing 33.33 still counts as the start, while 33.4 does not.
    [[nodiscard]] bool is_start(const ShapeSizeBox& box) const {
        return std::abs(box.x - start_box.x) < 0.05 && std::abs(box.y - start_box.y) < 0.05 &&
               std::abs(box.width - start_box.width) < 0.05 && std::abs(box.height - start_box.height) < 0.05;
    }
};

// The window's edit and its idle timer, held by a child object of the window.
class ShapeSizeEditState : public QObject {
public:
    // The window as parent deletes this with itself, and the object name is what state() searches
    // for, so the two strings must stay equal.
    explicit ShapeSizeEditState(MainWindow& window) : QObject(&window) {
        setObjectName(QStringLiteral("shapeSizeEditState"));
    }
    // Shared so that the deferred pass and a running render can hold weak pointers and notice that
    // the edit is gone.
    std::shared_ptr<ShapeSizeEdit> edit;
    QTimer* idle_timer = nullptr;
    double ratio = 0.0;             // width / height when the fields were last shown from the shape
    bool pushing_snapshot = false;  // the edit's own undo step does not end it
    std::vector<QPointer<QWidget>> connected;
};

// Makes the state on first use. The window owns it, so the reference stays good while the window
// lives, but the edit inside can end during calls that finish pending edits.
ShapeSizeEditState& state(MainWindow& window) {
    auto* found =
        window.findChild<ShapeSizeEditState*>(QStringLiteral("shapeSizeEditState"), Qt::FindDirectChildrenOnly);
    return found != nullptr ? *found : *new ShapeSizeEditState(window);
}

// Null when the widget is missing or of another type; callers must check, since the panels need
// not hold every field.
template <typename Widget>
Widget* named(const MainWindow& window, const char* name) {
    return qobject_cast<Widget*>(live_shape_field(window, name));
}

QRect to_qrect(Rect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

QRect effect_bounds(const Layer& layer) { return to_qrect(layer_bounds_with_effects(layer, layer.bounds())); }

// An empty group list stands for the whole path, here and in the helpers below.
bool selected(const std::vector<std::int32_t>& groups, std::int32_t group) {
    return groups.empty() || std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Copies the whole path first so that its other properties stay with the filtered subpaths. The
// result may have no subpaths, and callers then get no bounds.
VectorPath subset(const VectorPath& path, const std::vector<std::int32_t>& groups) {
    if (groups.empty()) {
        return path;
    }
    VectorPath out = path;
    out.subpaths.clear();
    for (const PathSubpath& subpath : path.subpaths) {
        if (selected(groups, subpath.shape_group)) {
            out.subpaths.push_back(subpath);
        }
    }
    return out;
}

// Moves the selected subpaths one at a time, since transform_vector_path works on a whole path;
// the others keep their exact coordinates and their place in the order.
void transform_components(VectorPath& path, const std::vector<std::int32_t>& groups,
                          const std::array<double, 6>& affine) {
    for (PathSubpath& subpath : path.subpaths) {
        if (!selected(groups, subpath.shape_group)) {
            continue;
        }
        VectorPath alone;
        alone.subpaths = {subpath};
        transform_vector_path(alone, affine);
        subpath = std::move(alone.subpaths.front());
    }
}

// Selected entries that still describe their group before the scale are scaled with it; the others stay.
void transform_live(std::vector<LiveShapeParams>& live, const VectorPath& before,
                    const std::vector<std::int32_t>& groups, double sx, double sy, double tx, double ty) {
    for (LiveShapeParams& entry : live) {
        if (!selected(groups, entry.group)) {
            continue;
        }
        // The entry is passed alone, so the answer is about this entry and not another one of the
        // same group. `before` must be the unscaled path, as the entry's numbers still describe
        // that one.
        std::optional<LiveShapeParams> resolved =
            resolve_live_shape_group(before, std::span<const LiveShapeParams>(&entry, 1), entry.group);
        if (!resolved) {
            continue;
        }
        scale_live_shape_params(*resolved, sx, sy, tx, ty);
        populate_live_shape_box_corners(*resolved);
        entry = std::move(*resolved);
    }
}

// A polygon's box moved edge by edge until its outline spans `target`, at most 12 passes.
void refit_polygon_box(LiveShapeParams& params, const VectorPathBounds& target) {
    // The outline need not touch its box, so the box cannot simply be set to the target. Each pass
    // moves every edge by the gap still left: with a target min_x of 10 and an outline starting at
    // 12, dl is -2 and the left edge moves 2 to the left. The new box changes the outline, so it
    // is measured again.
    for (int pass = 0; pass < 12; ++pass) {
        VectorPath outline;
        outline.subpaths = generate_live_shape_subpaths(params);
        const std::optional<VectorPathBounds> got = outline.bounds();
        if (!got) {
            return;
        }
        const double dl = target.min_x - got->min_x;
        const double dt = target.min_y - got->min_y;
        const double dr = target.max_x - got->max_x;
        const double db = target.max_y - got->max_y;
        if (std::abs(dl) <= 1e-7 && std::abs(dt) <= 1e-7 && std::abs(dr) <= 1e-7 && std::abs(db) <= 1e-7) {
            break;
        }
        const double left = params.left + dl;
        const double top = params.top + dt;
        const double right = params.right + dr;
        const double bottom = params.bottom + db;
        // A step that would turn the box over or flatten it is not taken; the last usable box
        // stays.
        if (right - left < 0.001 || bottom - top < 0.001) {
            break;
        }
        params.left = left;
        params.top = top;
        params.right = right;
        params.bottom = bottom;
    }
    populate_live_shape_box_corners(params);
}

// A rectangle's or polygon's group that the plain transform stretched (elliptical corners) is generated again from
// its scaled parameters, whose radii follow the mean factor, so that its corners stay circular and it stays live.
bool keep_live_corners_round(VectorPath& path, std::vector<LiveShapeParams>& live, const VectorPath& old_path,
                             const std::vector<LiveShapeParams>& old_live, const std::vector<std::int32_t>& groups,
                             const std::array<double, 4>& scale) {
    bool rewritten = false;
    for (LiveShapeParams& entry : live) {
        // Other kinds keep what the plain transform gave them.
        const bool boxed = entry.kind == LiveShapeKind::rectangle || entry.kind == LiveShapeKind::rounded_rectangle ||
                           entry.kind == LiveShapeKind::polygon;
        // An entry that still resolves against the scaled path needs nothing. With factors 2 and
        // 1, a corner of radius 10 becomes 20 wide and 10 high, which a single radius cannot
        // describe, so such a group goes on to be generated again.
        if (!boxed || !selected(groups, entry.group) ||
            resolve_live_shape_group(path, std::span<const LiveShapeParams>(&entry, 1), entry.group)) {
            continue;
        }
        // Taken from the old path and old entries, because the stretched path no longer matches
        // the parameters.
        std::optional<LiveShapeParams> params = resolve_live_shape_group(old_path, old_live, entry.group);
        if (!params) {
            continue;
        }
        scale_live_shape_params(*params, scale[0], scale[1], scale[2], scale[3]);
        populate_live_shape_box_corners(*params);
        if (params->kind == LiveShapeKind::polygon) {
            const std::optional<VectorPathBounds> old_bounds = subset(old_path, {entry.group}).bounds();
            if (!old_bounds) {
                continue;
            }
            // Where the old outline's bounds land under the scale. With a factor of 2 and an
            // offset of -10, an outline from 10 to 30 must span 10 to 50. The factors are
            // positive, so minimum and maximum do not change places.
            const VectorPathBounds target{
                scale[0] * old_bounds->min_x + scale[2], scale[1] * old_bounds->min_y + scale[3],
                scale[0] * old_bounds->max_x + scale[2], scale[1] * old_bounds->max_y + scale[3]};
            refit_polygon_box(*params, target);
        }
        // The entry is replaced only together with its subpaths, so parameters and geometry stay
        // in step. The result tells the caller whether the path needs to be stored and drawn
        // again.
        if (replace_live_shape_group(path, *params)) {
            entry = std::move(*params);
            rewritten = true;
        }
    }
    return rewritten;
}

// Maps x to sx * x + tx and y to sy * y + ty, with no rotation or skew. The input order is sx, sy,
// tx, ty, as scale_of returns it.
std::array<double, 6> affine_of(const std::array<double, 4>& scale) {
    return {scale[0], 0.0, 0.0, scale[1], scale[2], scale[3]};
}

// The shape layer's selected components (all of them, with its vector mask, for no groups) scaled by (sx, sy, tx, ty)
// and drawn again within the document's canvas; reads only `document`, so a worker may run it on copies.
void scale_shape_layer(const Document& document, Layer& layer, const std::vector<std::int32_t>& groups,
                       const std::array<double, 4>& scale) {
    // The layer must have a vector shape. The copy keeps the geometry from before the scale, which
    // the live shape checks below compare against.
    const VectorShapeContent before = *layer.vector_shape();
    const Rect whole = canvas_rect(document);
    VectorShapeContent content;
    if (groups.empty()) {
        transform_layer_vector_data(document, layer, affine_of(scale), whole, 1.0);
        content = *layer.vector_shape();
        // When no group was generated again, the layer already holds the transformed content and
        // is left as it is. Otherwise the corrected content is stored and drawn below.
        if (!keep_live_corners_round(content.path, content.live_shapes, before.path, before.live_shapes, {}, scale)) {
            return;
        }
    } else {
        // With some groups selected, the layer-wide transform would move the other components too,
        // so path and live entries are scaled here by group.
        content = before;
        transform_components(content.path, groups, affine_of(scale));
        transform_live(content.live_shapes, before.path, groups, scale[0], scale[1], scale[2], scale[3]);
        (void)keep_live_corners_round(content.path, content.live_shapes, before.path, before.live_shapes, groups,
                                      scale);
    }
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    mark_layer_vector_block_dirty(layer);
    // Comes after the content is set, as it draws from the layer. The pattern store is passed for
    // pattern paints, which is why start_render copies it into the worker's document.
    update_vector_shape_raster(layer, whole, &document.metadata().pattern_store);
}

// The offsets keep the box's corner where it was asked for. From a start of x 10 and width 100 to
// x 10 and width 200, sx is 2 and tx is 10 - 10 * 2 = -10: the left edge stays at 10 and the right
// edge goes from 110 to 210. The start box must not have a zero side; apply_box checks that.
std::array<double, 4> scale_of(const ShapeSizeEdit& edit, const ShapeSizeBox& box) {
    const double sx = box.width / edit.start_box.width;
    const double sy = box.height / edit.start_box.height;
    return {sx, sy, box.x - edit.start_box.x * sx, box.y - edit.start_box.y * sy};
}

// Measured on the path alone, without stroke or effects. Empty when the target has no path or the
// selected groups have no geometry.
std::optional<ShapeSizeBox> selected_box(const MainWindow& window, const PathComponentTarget& target) {
    const VectorPath* path = path_component_target_path(window, target);
    if (path == nullptr) {
        return std::nullopt;
    }
    const std::optional<VectorPathBounds> bounds =
        target.groups.empty() ? path->bounds() : subset(*path, target.groups).bounds();
    if (!bounds) {
        return std::nullopt;
    }
    return ShapeSizeBox{bounds->min_x, bounds->min_y, bounds->max_x - bounds->min_x, bounds->max_y - bounds->min_y};
}

// Groups are compared in order, so the same groups listed differently count as another target and
// begin a new edit.
bool same_target(const PathComponentTarget& a, const PathComponentTarget& b) {
    return a.shape_layer_id == b.shape_layer_id && a.mask_layer_id == b.mask_layer_id && a.path_id == b.path_id &&
           a.groups == b.groups;
}

// Puts the starting copy back and scales that once, so factors do not pile up: widths of 100, 200,
// then 150 give 1.5 times the start, not 1.5 times the second. The caller must have checked the
// session and the active canvas.
void write_step(MainWindow& window, ShapeSizeEdit& edit, const ShapeSizeBox& box) {
    const auto [sx, sy, tx, ty] = scale_of(edit, box);
    Document& document = window.document();
    CanvasWidget* canvas = window.active_canvas();
    if (edit.before_layer) {
        Layer* layer = document.find_layer(edit.before_layer->id());
        if (layer == nullptr) {
            return;
        }
        // Taken before the copy is put back, so the repaint also covers what a larger earlier box
        // had drawn.
        const QRect old_bounds = effect_bounds(*layer);
        *layer = *edit.before_layer;
        // The restored copy is already the exact result, so it is only repainted; scaling by about
        // 1 could shift coordinates slightly.
        if (edit.is_start(box)) {
            if (edit.target.mask_layer_id) {
                canvas->document_changed();
            } else {
                canvas->document_changed_effect_bounds(old_bounds.united(effect_bounds(*layer)));
            }
        } else {
            (void)transform_path_component_target(window, edit.target, sx, sy, tx, ty, old_bounds);
        }
        // Recorded after the write, so that the edit's own change is not taken for a foreign one
        // at the next value.
        edit.revisions = layer_revisions(document, edit.layer_ids);
    } else if (edit.before_path) {
        DocumentPath* path = document.find_path(edit.before_path->id());
        if (path == nullptr) {
            return;
        }
        *path = *edit.before_path;
        if (edit.is_start(box)) {
            canvas->update();
        } else {
            (void)transform_path_component_target(window, edit.target, sx, sy, tx, ty, QRect());
        }
    }
}

// Declared early because the two call each other: a landed render starts the queued box, and a
// started render ends in land_render.
void start_render(MainWindow& window, ShapeSizeEdit& edit, const ShapeSizeBox& box, std::uint64_t number);

// Runs on the GUI thread, posted by the worker or called directly when no worker could be started.
// The rendered layer is moved into the document, so it is used up here.
void land_render(MainWindow& window, const std::shared_ptr<ShapeSizeEdit>& edit, std::uint64_t generation,
                 std::uint64_t number, bool completed, const std::shared_ptr<Layer>& rendered) {
    // The edit has ended, another one took its place, or this render was superseded; its result
    // and its flags no longer matter.
    if (state(window).edit != edit || generation != edit->render_generation) {
        return;
    }
    edit->render_in_flight = false;
    CanvasWidget* canvas = window.active_canvas();
    if (window.has_active_document() && canvas != nullptr && window.session().id == edit->session_id) {
        Document& document = window.document();
        Layer* layer = document.find_layer(rendered->id());
        // A layer deleted or changed elsewhere during the render is left alone, since the result
        // was made from the older copy.
        if (layer != nullptr && completed && layer_revisions(document, edit->layer_ids) == edit->revisions) {
            *layer = std::move(*rendered);
            edit->revisions = layer_revisions(document, edit->layer_ids);
            edit->written_sequence = number;
            canvas->document_changed_async_preview();
        }
    }
    // Runs even if the result above was not used. While a render is in flight each accepted box
    // goes to the queue, so the queued one is the newest and value_sequence is its number.
    if (const std::optional<ShapeSizeBox> queued = std::exchange(edit->queued_box, std::nullopt)) {
        start_render(window, *edit, *queued, edit->value_sequence);
    }
}

void start_render(MainWindow& window, ShapeSizeEdit& edit, const ShapeSizeBox& box, std::uint64_t number) {
    // Going back to the start needs no drawing, so it is written at once without a worker.
    if (edit.is_start(box)) {
        write_step(window, edit, box);
        edit.written_sequence = number;
        return;
    }
    edit.render_in_flight = true;
    const std::uint64_t generation = ++edit.render_generation;
    const std::uint64_t expected = edit.cancel_token->load();
    const Document& active = window.document();
    // The worker gets its own copy of the layer, so the GUI thread can go on using before_layer.
    auto layer = std::make_shared<Layer>(*edit.before_layer);
    // A bare document with the size, format and patterns that the drawing needs, so that the
    // worker does not touch the one being edited.
    auto document = std::make_shared<Document>(active.width(), active.height(), active.format());
    document->metadata().pattern_store = active.metadata().pattern_store;
    const std::vector<std::int32_t> groups = edit.target.groups;
    const std::array<double, 4> scale = scale_of(edit, box);
    ShapeSizeEditState& held = state(window);
    // While an edit is being ended, the state no longer holds it. The weak pointer below is then
    // empty, the result is dropped, and end_shape_size_edit deals with the newest box itself.
    std::shared_ptr<ShapeSizeEdit> owner = held.edit;
    QPointer<MainWindow> guard(&window);
    const auto deliver = [guard, weak = std::weak_ptr<ShapeSizeEdit>(owner), generation, number,
                          layer](bool completed) {
        const std::shared_ptr<ShapeSizeEdit> alive = weak.lock();
        if (guard != nullptr && alive != nullptr) {
            land_render(*guard, alive, generation, number, completed, layer);
        }
    };
    try {
        run_tracked_background_worker([deliver, layer, document, groups, scale, token = edit.cancel_token, expected] {
            bool completed = false;
            // Tested once before the work begins; a render already under way runs to its end and
            // is turned away by its generation.
            if (token->load() == expected) {
                try {
                    scale_shape_layer(*document, *layer, groups, scale);
                    completed = true;
                } catch (const std::exception&) {
                    completed = false;
                }
            }
            // The result goes through the application object because the window may be gone by
            // then; deliver checks the window and the edit on the GUI thread.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app, [deliver, completed] { deliver(completed); }, Qt::QueuedConnection);
            }
        });
    } catch (const std::exception&) {
        // Clears the in-flight flag, so later boxes can try again. This box stays unwritten, and
        // the sequence numbers show that when the edit ends.
        deliver(false);
    }
}

// Takes one box into the edit: pushes the undo step if this is the first real change, then writes
// directly or hands the box to a render.
void apply_box(MainWindow& window, ShapeSizeEdit& edit, const ShapeSizeBox& box) {
    if (!window.has_active_document() || window.active_canvas() == nullptr || window.session().id != edit.session_id) {
        return;
    }
    // A flat side cannot be scaled to a size: a horizontal line has height 0 and would divide by
    // it. Typed sides below half a pixel are ignored as well.
    if (edit.start_box.width < 0.000001 || edit.start_box.height < 0.000001 || box.width < 0.5 || box.height < 0.5) {
        return;
    }
    if (!edit.snapshot_pushed) {
        // Before the first change the start box does nothing. After it, the start box is written
        // like the others, to bring the shape back.
        if (edit.is_start(box)) {
            return;
        }
        ShapeSizeEditState& held = state(window);
        // Pushing an undo step can end pending edits, this one included; the flag makes
        // end_shape_size_edit return at once. The step must come before the first write so that it
        // holds the unchanged shape.
        const bool was = std::exchange(held.pushing_snapshot, true);
        window.push_undo_snapshot(QCoreApplication::translate("velmor::ui::MainWindow", "Shape size"));
        held.pushing_snapshot = was;
        edit.snapshot_pushed = true;
    }
    const std::uint64_t number = ++edit.value_sequence;
    edit.latest_box = box;
    const bool shape_layer = edit.target.shape_layer_id.has_value();
    if (shape_layer && !edit.render_in_background && edit.before_layer) {
        const Rect bounds = edit.before_layer->bounds();
        const double before_area = static_cast<double>(bounds.width) * static_cast<double>(bounds.height);
        // Either size is enough: a 1500 by 800 box gives 1,200,000 and goes to the worker, and so
        // does a small box typed for a layer that began that large.
        edit.render_in_background = std::max(box.width * box.height, before_area) >= kBackgroundArea;
    }
    if (edit.render_in_background) {
        if (edit.render_in_flight) {
            edit.queued_box = box;
        } else {
            start_render(window, edit, box, number);
        }
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    write_step(window, edit, box);
    edit.written_sequence = number;
    // Vector masks and document paths stay on the GUI thread however long they take, since
    // start_render works on a shape layer.
    edit.render_in_background = shape_layer && std::chrono::steady_clock::now() - started >= kSlowWrite;
}

void refresh_after_size_change(MainWindow& window, const PathComponentTarget& target) {
    // A document path does not show in the layer thumbnails, so only the Paths panel needs
    // refreshing for it.
    if (!target.path_id) {
        window.refresh_layer_thumbnails();
    }
    refresh_paths_panel(window);
}

// Which size field a widget is; the same handler serves the options bar and the Properties panel.
void connect_field(MainWindow& window, const char* name, int role) {
    auto* field = named<QDoubleSpinBox>(window, name);
    ShapeSizeEditState& held = state(window);
    // The sync calls this again each time, and a second connection would handle every typed value
    // twice.
    if (field == nullptr || std::find(held.connected.begin(), held.connected.end(), field) != held.connected.end()) {
        return;
    }
    // Widgets deleted since then have turned into null pointers; dropping them keeps the list from
    // growing.
    std::erase(held.connected, nullptr);
    held.connected.emplace_back(field);
    QPointer<MainWindow> guard(&window);
    QObject::connect(field, &QDoubleSpinBox::valueChanged, &held, [guard, role](double value) {
        if (guard == nullptr) {
            return;
        }
        // Roles 0 and 1 are width and height, which the link may tie together. Role 2 is a
        // position, which changes no other field.
        if (role < 2) {
            handle_vector_shape_size_value_changed(*guard, role == 0, value);
        } else {
            schedule_vector_shape_size_apply(*guard);
        }
    });
}

}  // namespace

// Scales the target as it stands now and pushes no undo step; the caller does that. Returns false
// when nothing was changed. `dirty` is an area the caller already altered, repainted together with
// the layer's own.
bool transform_path_component_target(MainWindow& window, const PathComponentTarget& target, double scale_x,
                                     double scale_y, double offset_x, double offset_y, QRect dirty) {
    CanvasWidget* canvas = window.active_canvas();
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!(scale_x > 0.0) || !(scale_y > 0.0) || canvas == nullptr || !window.has_active_document()) {
        return false;
    }
    Document& document = window.document();
    const std::array<double, 6> affine = affine_of({scale_x, scale_y, offset_x, offset_y});
    const Rect whole = canvas_rect(document);
    if (target.shape_layer_id) {
        Layer* layer = document.find_layer(*target.shape_layer_id);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            return false;
        }
        // Measured before the scale and joined with the new bounds afterwards, so that a shrinking
        // shape leaves no remains on the canvas.
        const QRect repaint = effect_bounds(*layer).united(dirty);
        scale_shape_layer(document, *layer, target.groups, {scale_x, scale_y, offset_x, offset_y});
        canvas->document_changed_effect_bounds(repaint.united(effect_bounds(*layer)));
        return true;
    }
    if (target.mask_layer_id) {
        Layer* layer = document.find_layer(*target.mask_layer_id);
        if (layer == nullptr || layer->vector_mask() == nullptr) {
            return false;
        }
        LayerVectorMask mask = *layer->vector_mask();
        transform_components(mask.path, target.groups, affine);
        layer->set_vector_mask(std::move(mask));
        mark_layer_vector_block_dirty(*layer);
        update_vector_mask_raster(*layer, whole);
        canvas->document_changed();
        return true;
    }
    DocumentPath* path = target.path_id ? document.find_path(*target.path_id) : nullptr;
    if (path == nullptr) {
        return false;
    }
    VectorPath changed = path->path();
    transform_components(changed, target.groups, affine);
    std::vector<LiveShapeParams> live = path->live_shapes();
    // path->path() is still the unscaled path here. Both this and the corner step compare against
    // it, so the setters must come after them.
    transform_live(live, path->path(), target.groups, scale_x, scale_y, offset_x, offset_y);
    (void)keep_live_corners_round(changed, live, path->path(), path->live_shapes(), target.groups,
                                  {scale_x, scale_y, offset_x, offset_y});
    path->set_path(std::move(changed));
    path->set_live_shapes(std::move(live));
    canvas->update();
    return true;
}

// Shows the target's present size in the options bar and the Properties panel, or disables the
// fields when there is none. It writes to the widgets and does not change the shape.
void sync_vector_shape_size_spins(MainWindow& window) {
    std::optional<ShapeSizeBox> box;
    if (const std::optional<PathComponentTarget> target = path_component_target(window)) {
        box = selected_box(window, *target);
    }
    ShapeSizeEditState& held = state(window);
    // Taken from the exact bounds rather than the rounded fields, so that linked changes keep the
    // true proportions. Zero, for no shape or a flat one, turns the link off.
    held.ratio = box && box->height > 0.0 ? box->width / box->height : 0.0;
    const auto show = [&window, &box](const char* name, double ShapeSizeBox::*member) {
        auto* field = named<QDoubleSpinBox>(window, name);
        if (field == nullptr) {
            return;
        }
        // Without the blocker, showing a size would count as typing and begin an edit.
        const QSignalBlocker blocker(field);
        field->setEnabled(box.has_value());
        field->setValue(box ? (*box).*member : 0.0);
    };
    show("vectorShapeWidthSpin", &ShapeSizeBox::width);
    show("vectorShapeHeightSpin", &ShapeSizeBox::height);
    show("propertiesShapeWidthSpin", &ShapeSizeBox::width);
    show("propertiesShapeHeightSpin", &ShapeSizeBox::height);
    show("propertiesShapeXSpin", &ShapeSizeBox::x);
    show("propertiesShapeYSpin", &ShapeSizeBox::y);
    // Both toggles show the bar's; without a shape only the Custom Shape tool's drags use it.
    auto* bar_link = named<QAbstractButton>(window, "vectorShapeLinkSizeButton");
    const bool keep = bar_link != nullptr && bar_link->isChecked();
    for (const char* name : {"vectorShapeLinkSizeButton", "propertiesShapeLinkSizeButton"}) {
        if (auto* link = named<QAbstractButton>(window, name)) {
            const QSignalBlocker blocker(link);
            link->setChecked(keep);
            link->setEnabled(box.has_value() ||
                             (link == bar_link && window.current_tool() == CanvasTool::CustomShape));
        }
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->set_custom_shape_keep_proportions(keep);
    }
    if (sync_shape_bar_state(window)) {
        queue_shape_bar_refresh(window);
    }
    refresh_shape_appearance_button(window);
    if (auto* panel = named<QWidget>(window, "propertiesShapeSizePanel")) {
        panel->setVisible(box.has_value());
        panel->setEnabled(box.has_value());
    }
    // Picks up fields that were made since the last sync; those already connected are skipped.
    connect_shape_size_fields(window);
    refresh_properties_live_shape_panel(window);
}

// Copies a typed width or height, with its linked partner, into the fields of both panels and then
// schedules the change. The bar's fields must be up to date first, as
// schedule_vector_shape_size_apply reads the size from them.
void handle_vector_shape_size_value_changed(MainWindow& window, bool width, double value) {
    auto* bar_width = named<QDoubleSpinBox>(window, "vectorShapeWidthSpin");
    auto* bar_height = named<QDoubleSpinBox>(window, "vectorShapeHeightSpin");
    if (bar_width == nullptr || bar_height == nullptr) {
        return;
    }
    const auto checked = [&window](const char* name) {
        const auto* link = named<QAbstractButton>(window, name);
        return link != nullptr && link->isChecked();
    };
    const bool linked = checked("vectorShapeLinkSizeButton") || checked("propertiesShapeLinkSizeButton");
    double new_width = width ? value : bar_width->value();
    double new_height = width ? bar_height->value() : value;
    const double ratio = state(window).ratio;
    // With a 200 by 100 shape the ratio is 2: a typed width of 300 gives a height of 150, and a
    // typed height of 50 gives a width of 100.
    if (linked && ratio > 0.0) {
        if (width) {
            new_height = new_width / ratio;
        } else {
            new_width = new_height * ratio;
        }
    }
    for (const auto& [name, shown] :
         {std::pair{"vectorShapeWidthSpin", new_width}, std::pair{"vectorShapeHeightSpin", new_height},
          std::pair{"propertiesShapeWidthSpin", new_width}, std::pair{"propertiesShapeHeightSpin", new_height}}) {
        if (auto* field = named<QDoubleSpinBox>(window, name)) {
            const QSignalBlocker blocker(field);
            field->setValue(shown);
        }
    }
    schedule_vector_shape_size_apply(window);
}

// Begins or continues the edit from the values now in the fields, applies them now or in the next
// pass, and restarts the idle timer.
void schedule_vector_shape_size_apply(MainWindow& window) {
    auto* bar_width = named<QDoubleSpinBox>(window, "vectorShapeWidthSpin");
    auto* bar_height = named<QDoubleSpinBox>(window, "vectorShapeHeightSpin");
    const std::optional<PathComponentTarget> target = path_component_target(window);
    if (window.active_canvas() == nullptr || bar_width == nullptr || bar_height == nullptr || !target) {
        return;
    }
    // Read before an edit ends: its end shows the shape's present size in the fields again.
    const auto field_value = [&window](const char* name) -> std::optional<double> {
        const auto* field = named<QDoubleSpinBox>(window, name);
        return field != nullptr ? std::optional<double>(field->value()) : std::nullopt;
    };
    const std::optional<double> typed_x = field_value("propertiesShapeXSpin");
    const std::optional<double> typed_y = field_value("propertiesShapeYSpin");
    const double typed_width = bar_width->value();
    const double typed_height = bar_height->value();
    ShapeSizeEditState& held = state(window);
    if (held.edit != nullptr) {
        const ShapeSizeEdit& edit = *held.edit;
        // The edit goes on only for the same document and target, and while nobody else has
        // changed the layer. Otherwise it is finished, and the test for a missing edit below
        // starts a new one from the present shape.
        const bool continues = edit.session_id == window.session().id && same_target(edit.target, *target) &&
                               layer_revisions(window.document(), edit.layer_ids) == edit.revisions;
        if (!continues) {
            finish_pending_shape_appearance_edit(window);
        }
    }
    if (held.edit == nullptr) {
        // Other pending edits are closed before the starting copy is taken, so that the copy
        // includes their changes and they stay separate from this undo step.
        finish_pending_shape_appearance_edit(window);
        window.finish_pending_layer_opacity_edit();
        window.finish_pending_layer_fill_opacity_edit();
        window.finish_pending_layer_blend_edit();
        const std::optional<ShapeSizeBox> start = selected_box(window, *target);
        if (!start) {
            return;
        }
        auto edit = std::make_shared<ShapeSizeEdit>();
        edit->session_id = window.session().id;
        edit->target = *target;
        edit->start_box = *start;
        const Document& document = window.document();
        if (target->path_id) {
            const DocumentPath* path = document.find_path(*target->path_id);
            if (path == nullptr) {
                return;
            }
            edit->before_path = *path;
        } else {
            // A target without a path id must name a shape layer or a mask layer, since the mask
            // id is read unchecked.
            const std::uint64_t id = target->shape_layer_id ? *target->shape_layer_id : *target->mask_layer_id;
            const Layer* layer = document.find_layer(id);
            if (layer == nullptr) {
                return;
            }
            edit->before_layer = *layer;
            edit->layer_ids = {id};
        }
        edit->revisions = layer_revisions(document, edit->layer_ids);
        held.edit = std::move(edit);
    }
    ShapeSizeEdit& edit = *held.edit;
    // Without the Properties position fields the box keeps its starting corner, so the shape grows
    // to the right and down.
    const ShapeSizeBox box{typed_x.value_or(edit.start_box.x), typed_y.value_or(edit.start_box.y), typed_width,
                           typed_height};
    if (edit.pass_open) {
        edit.pending_box = box;
    } else {
        edit.pass_open = true;
        QPointer<MainWindow> guard(&window);
        // Fires when control is back in the event loop. If values came in meanwhile, one more call
        // takes the newest from the fields, so a burst leads to two writes rather than one per
        // value.
        QTimer::singleShot(0, &held, [guard, weak = std::weak_ptr<ShapeSizeEdit>(held.edit)] {
            const std::shared_ptr<ShapeSizeEdit> open = weak.lock();
            if (guard == nullptr || open == nullptr) {
                return;
            }
            open->pass_open = false;
            if (state(*guard).edit == open && open->pending_box) {
                open->pending_box.reset();
                schedule_vector_shape_size_apply(*guard);
            }
        });
        // The first value of a turn is applied directly, so a single change shows without delay.
        apply_box(window, edit, box);
    }
    if (held.idle_timer == nullptr) {
        held.idle_timer = new QTimer(&window);
        held.idle_timer->setSingleShot(true);
        held.idle_timer->setInterval(kShapeSizeIdleMs);
        QPointer<MainWindow> guard(&window);
        QObject::connect(held.idle_timer, &QTimer::timeout, &held, [guard] {
            if (guard == nullptr || state(*guard).edit == nullptr) {
                return;
            }
            const ShapeSizeEdit& edit = *state(*guard).edit;
            // A held scrub or an unfinished render puts the end off by another interval; ending
            // now would split the drag into two undo steps or throw the render away.
            if (scrub_in_progress() || edit.render_in_flight || edit.queued_box) {
                state(*guard).idle_timer->start();
                return;
            }
            finish_pending_shape_appearance_edit(*guard);
        });
    }
    held.idle_timer->start();
}

bool apply_options_bar_size_to_active_shape(MainWindow& window) {
    schedule_vector_shape_size_apply(window);
    const std::shared_ptr<ShapeSizeEdit>& edit = state(window).edit;
    // Read before the finish below, which clears the edit. True means that an undo step was
    // pushed.
    const bool changed = edit != nullptr && edit->snapshot_pushed;
    finish_pending_shape_appearance_edit(window);
    return changed;
}

// Closes the edit: applies what still waits, cancels renders, writes the newest box if it has not
// landed, and refreshes the panels. Does nothing when no edit is open.
void end_shape_size_edit(MainWindow& window) {
    ShapeSizeEditState& held = state(window);
    if (held.pushing_snapshot) {
        return;
    }
    // Taken out of the state first, so that calls made below which come back here find no edit and
    // return.
    const std::shared_ptr<ShapeSizeEdit> edit = std::move(held.edit);
    held.edit.reset();
    if (edit == nullptr) {
        return;
    }
    if (held.idle_timer != nullptr) {
        held.idle_timer->stop();
    }
    CanvasWidget* canvas = window.active_canvas();
    const bool current = window.has_active_document() && canvas != nullptr && window.session().id == edit->session_id;
    if (current) {
        if (edit->pending_box) {
            // This may start a render, which the lines below cancel at once; the box is then
            // written directly from latest_box.
            apply_box(window, *edit, *std::exchange(edit->pending_box, std::nullopt));
        }
        // The token stops a render that has not begun, and the new generation turns away one that
        // is running.
        ++*edit->cancel_token;
        ++edit->render_generation;
        edit->render_in_flight = false;
        edit->queued_box.reset();
    }
    if (current && edit->snapshot_pushed) {
        // The newest box may still be waiting for a render that was just cancelled.
        if (edit->render_in_background && edit->written_sequence != edit->value_sequence && edit->latest_box &&
            layer_revisions(window.document(), edit->layer_ids) == edit->revisions) {
            write_step(window, *edit, *edit->latest_box);
        }
        // Landed renders were shown through the async preview, so the canvas gets one full update
        // at the end.
        if (edit->render_in_background) {
            canvas->document_changed();
        }
    }
    if (edit->snapshot_pushed) {
        refresh_after_size_change(window, edit->target);
        window.sync_shape_appearance_panel();
    }
    // Runs even for an edit that changed nothing, so refused or unapplied values in the fields
    // give way to the shape's real size.
    sync_vector_shape_size_spins(window);
}

void connect_shape_size_fields(MainWindow& window) {
    connect_field(window, "vectorShapeWidthSpin", 0);
    connect_field(window, "vectorShapeHeightSpin", 1);
    connect_field(window, "propertiesShapeWidthSpin", 0);
    connect_field(window, "propertiesShapeHeightSpin", 1);
    connect_field(window, "propertiesShapeXSpin", 2);
    connect_field(window, "propertiesShapeYSpin", 2);
}

}  // namespace velmor::ui
