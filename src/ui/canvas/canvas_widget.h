#pragma once

// The widget that shows one document session's document. It never owns the
// document: the session does, and binds it (and every replacement of it:
// new documents, undo and redo restores, canvas growth) through the
// set_document entries, which decide what of the canvas's per-document state
// survives the swap. The canvas reports to the main window only through hook
// members; its constructor reads no preferences, so settings are pushed in
// through setters after construction.
//
// GUI thread only. Nothing here but repainting depends on the widget being
// shown: a hidden canvas keeps, patches and resets its state and caches
// exactly like a visible one.

#include <QBasicTimer>
#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QLineF>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/color/gradient.h"
#include "core/color/gradient_tool.h"
#include "core/edit/artboards.h"
#include "core/edit/background_eraser.h"
#include "core/edit/brush_dab.h"
#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_segment.h"
#include "core/edit/brush_tip.h"
#include "core/edit/color_match_options.h"
#include "core/edit/color_replace.h"
#include "core/edit/edit_target.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/gradient_fill.h"
#include "core/edit/layer_alignment.h"
#include "core/edit/pixel_shapes.h"
#include "core/edit/smudge_brush.h"
#include "core/edit/stroke_stabilizer.h"
#include "core/model/layer_tree.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/retouch/clone_source_transform.h"
#include "core/retouch/palette_lut.h"
#include "core/selection/live_wire.h"
#include "core/vector/homography.h"
#include "core/vector/live_shape.h"
#include "core/vector/path_point_editing.h"
#include "core/vector/text_path.h"
#include "core/vector/warp_mesh.h"
#include "render/pixel_presence.h"
#include "ui/canvas/artboard_edit_request.h"
#include "ui/canvas/brush_stroke_compositor.h"
#include "ui/canvas/canvas_change.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_input_settings.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_paint_settings.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_view_aids.h"
#include "ui/canvas/canvas_view_transform.h"
#include "ui/canvas/device_pixel_ratio_watch.h"
#include "ui/canvas/dodge_burn_tables.h"
#include "ui/canvas/drag_edge_scroller.h"
#include "ui/canvas/gradient_handles.h"
#include "ui/canvas/mask_dirty_bands.h"
#include "ui/canvas/object_select_state.h"
#include "ui/canvas/pointer_history.h"
#include "ui/canvas/retouch_options.h"
#include "ui/canvas/ruler_measurement.h"
#include "ui/canvas/sample_loupe.h"
#include "ui/canvas/selection_brush_state.h"
#include "ui/canvas/shape_tool_settings.h"
#include "ui/canvas/transform_distort_mode.h"
#include "ui/canvas/transform_linked_mask.h"
#include "ui/render/transform_resamplers.h"
#include "ui/render/curves_clipping_preview.h"
#include "ui/render/document_render_schedule.h"
#include "ui/render/stroke_patch_windows.h"
#include "ui/render/vector_preview_render.h"
#include "ui/selection/marquee_shape.h"
#include "ui/selection/selection_outline.h"
#include "ui/session/canvas_events.h"
#include "ui/session/selection_snapshot.h"

class QEnterEvent;
class QFocusEvent;
class QKeyEvent;
class QTabletEvent;
class QMouseEvent;
class QResizeEvent;
class QFont;
class QPainter;
class QPainterPath;
class QScrollBar;
class QTimerEvent;
class QWheelEvent;
class QNativeGestureEvent;
class QAction;
class QMenu;
class QFrame;

namespace velmor {
class CmykProofTransform;
class Document;
struct PreviewScaleCache;
enum class GuideOrientation : std::int32_t;
class DocumentPath;
class DocumentChannel;
struct SpotHealSourceMap;
}

namespace velmor::ui {

struct ScriptStroke;
class PointerLockSession;

// A live shape edit on the canvas: 0 during the drag, 1 its final state,
// 2 back to the state before the drag.
enum class ShapeResizePhase : int { live = 0, commit = 1, cancel = 2 };

// A resize box edit; exactly one of the two ids is engaged. Document pixels,
// unrotated frame; the angle is in degrees, clockwise on screen.
struct ShapeBoxEdit {
    std::optional<std::uint64_t> layer_id;
    std::optional<std::uint64_t> path_id;
    QRectF start_box;
    QRectF box;
    bool rotation = false;
    double angle = 0.0;
};

// What the crop box shows around and under itself.
struct CropOverlayOptions {
    bool show_cropped_area = true;
    bool shield_enabled = true;
    QColor shield_color{0, 0, 0};
    int shield_opacity = 47;  // 0..100
    bool move_image_under_box = false;
};

// The offset of reference point `anchor` (0..8, rows top to bottom, columns
// left to right; anything else is the centre) from the centre of an unrotated
// rectangle of `size`.
[[nodiscard]] QPointF anchor_offset_from_center(QSizeF size, int anchor) noexcept;

// What one Red Eye correction did: the red pixels corrected (0 when nothing
// was done), the changed document rectangle and the reason it failed.
struct RedEyeResult {
    std::uint64_t pixels = 0;
    QRect changed;
    QString message;
};

class CanvasWidget : public QWidget {
    Q_OBJECT

public:
    // A canvas without a document: every document query answers that there
    // is nothing until a document is bound.
    explicit CanvasWidget(QWidget* parent = nullptr);
    // Neither cancels nor waits for background work.
    ~CanvasWidget() override;

    // ---- Document binding. A null pointer unbinds; binding never fails.

    // A new document: gestures end, the edit target returns to content and
    // the display is rebuilt (a stored flat composite of the document's size
    // is shown at once and removed from the document).
    void set_document(Document* document);
    // A restored history state. Quick mask and the display image survive a
    // same-size restore; the edit target survives when its object still
    // exists. `pixels_unchanged` keeps the display image without a re-render.
    void set_document_for_history_restore(Document* document, bool pixels_unchanged);
    // After a canvas-size change: the old picture stays visible, shifted by
    // `offset`, until the new render arrives.
    void set_document_after_canvas_growth(Document* document, QPoint offset);
    // The bound document (not owned), or null.
    [[nodiscard]] Document* document() const noexcept { return document_; }

    // Ends the bookkeeping of the last paint stroke: carries the stroked
    // groups' style masks to their new revisions, closes the layer growth
    // reserve and sends the stroke-end history event.
    void finish_paint_stroke_history();
    // True while any pointer gesture runs.
    [[nodiscard]] bool pointer_gesture_active() const noexcept;
    void set_tiling_preview_enabled(bool enabled);
    [[nodiscard]] bool tiling_preview_enabled() const noexcept { return tiling_preview_enabled_; }
    // Ends a dialog's borrowing of the canvas for sampling; a held press is
    // reported once as cancelled.
    void clear_transient_read_interaction();

    // ---- Change pipeline (canvas_change_pipeline.cpp). Every command, tool
    // and script that changes the bound document ends with one of these, in
    // document pixels. Each either patches the changed area of the render
    // cache at once, marks the whole cache stale for the next paint, or (for
    // a large live preview on an edit-locked canvas) hands the change to the
    // background refresh while the old frame stays on screen.

    // The whole document changed (replaced, restructured).
    void document_changed();
    // A change inside the area; the reach of layer effects is added here.
    void document_changed(QRect rect);
    void document_changed(QRegion region);
    // The area already includes the reach of layer effects.
    void document_changed_effect_bounds(QRect rect);
    void document_changed_effect_bounds(QRegion region);
    // A change made while dragging path anchors of a shape layer.
    void document_changed_drag_region(QRegion region);
    // A live-preview change without a region.
    void document_changed_async_preview();
    void document_changed_async_preview_impl(bool keep_scaled_preview);
    // A layer's visibility was switched from the layers panel.
    void layer_visibility_changed(std::uint64_t layer_id);
    // Re-renders the whole cache now ("Force Refresh").
    void force_refresh();
    void refresh_curves_clipping_preview();
    // The Curves and Levels dialogs' clipping display: shows which pixels sit
    // at level 0 or 255 in the channel (all channels without one); no mode
    // turns it off and forgets the channel.
    void set_curves_clipping_preview(std::optional<CurvesClippingMode> mode, std::optional<CurvesChannel> channel);
    [[nodiscard]] std::optional<CurvesClippingMode> curves_clipping_preview_mode() const noexcept {
        return curves_clipping_mode_;
    }
    // Drops the derived caches of other canvas parts and calls the
    // document-changed callback.
    void notify_document_changed(DocumentChangeReason reason);
    void invalidate_outside_canvas();
    void cancel_move_commit_job();
    // The union of the regions the cancelled realignment job still owed.
    QRegion cancel_brush_realign_job();
    // A refresh already running delivers a result that is discarded.
    void cancel_async_render_cache_refresh();

    [[nodiscard]] bool render_settled() const;
    [[nodiscard]] bool move_commit_job_pending() const noexcept { return move_commit_job_.pending; }
    [[nodiscard]] bool processing_operation_active() const noexcept { return processing_depth_ > 0; }
    [[nodiscard]] bool should_defer_full_refresh_to_async() const;
    [[nodiscard]] bool stale_frame_stays_on_screen() const;
    [[nodiscard]] bool live_preview_change_should_refresh_async(QRegion region, DocumentChangeReason reason) const;
    [[nodiscard]] bool should_prepare_move_preview_async() const;
    [[nodiscard]] bool should_defer_first_render_to_async() const;
    [[nodiscard]] bool first_render_runs_in_background() const;
    [[nodiscard]] RenderCacheDiagnostics render_cache_diagnostics() const { return render_diagnostics_; }

    // Exclusive: setting one empties the other.
    void set_document_changed_callback(std::function<void()> callback);
    void set_document_changed_callback(std::function<void(DocumentChangeReason)> callback);

    // ---- Processing state (canvas_processing.cpp). Long work on the GUI
    // thread opens a processing operation and ticks it; after the overlay
    // delay ("VELMOR_PROCESSING_OVERLAY_DELAY_MS", default 1000, negative
    // counts as 0) a "Processing..." box shows and each tick pumps events
    // other than user input for up to 16 ms. Callers look the canvas,
    // document and layer up again after a tick or wait: a queued close or
    // swap may have run inside it.

    // Operations nest; an empty message means "Processing...", a negative
    // delay the default delay. Message and delay of inner ones are ignored.
    void begin_processing_operation(const QString& message, int delay_ms);
    void set_processing_operation_message(const QString& message);
    void tick_processing_operation();
    // Hides the overlay when the outermost operation showed it.
    void end_processing_operation();
    void show_processing_overlay(const QString& message);
    void hide_processing_overlay();
    [[nodiscard]] bool processing_overlay_visible() const noexcept { return processing_overlay_visible_; }
    [[nodiscard]] const QString& processing_message() const noexcept { return processing_message_; }
    // A background first render of a very large document is running.
    [[nodiscard]] bool first_render_spinner_active() const;
    // Loops until `done` answers true: ticking an operation (its own when none
    // is open, then true is returned) with `show_processing`, else pumping
    // events. A mouse release recorded meanwhile is delivered once, after the
    // outermost wait. Throws std::bad_function_call for an empty `done`.
    bool wait_for_processing_operation(const std::function<bool()>& done, bool show_processing);
    [[nodiscard]] bool processing_wait_active() const noexcept { return processing_wait_; }
    // The whole document as RGBA8888 with the listed layers hidden; null
    // without a document. Documents of "VELMOR_PROCESSING_OVERLAY_MIN_PIXELS"
    // (default 8,000,000) or more, and every render while an operation is
    // open, run on a tracked worker over a snapshot behind the processing
    // wait. Exceptions of the render reach the caller, overlay hidden first.
    [[nodiscard]] QImage render_document_image_with_processing(const std::vector<std::uint64_t>& hidden_layer_ids);
    // Draws the processing, preview-render or background-refresh box over the
    // view; nothing when none is due.
    void draw_processing_overlay(QPainter& painter) const;
    void set_move_preview_requested(bool requested);
    void begin_preview_render();
    void end_preview_render();
    void set_preview_render_refining(bool on);
    // Clamped to -1 (none) ... 100.
    void set_preview_render_progress(int percent);
    [[nodiscard]] int preview_render_progress() const noexcept { return preview_render_progress_; }
    [[nodiscard]] bool preview_render_overlay_visible() const;
    [[nodiscard]] QString preview_render_message() const;
    [[nodiscard]] bool background_refresh_overlay_visible() const;
    // ---- Render cache (canvas_render_cache.cpp): the whole document as
    // RGBA8888 at full size, with display mip levels for zooms below 100
    // percent. Background results come back through a guarded canvas pointer
    // and are installed only when their generation is still current.

    // Starts a background re-render (of the changed region only, when a
    // preview dialog holds the canvas and little changed); callers check that
    // none is running.
    void start_async_render_cache_refresh();
    // Re-renders the cache now when it is stale or of another size.
    void ensure_render_cache();
    // A shared copy of the cache when it is current, else a null image.
    [[nodiscard]] QImage current_composite() const;
    // The region a background refresh may re-render instead of the whole
    // document, when the cache is still the image of the recorded snapshot.
    [[nodiscard]] std::optional<QRegion> async_preview_region(const Document& document) const;
    void install_async_frame(QImage image, std::vector<QImage> mips, std::shared_ptr<const Document> snapshot);
    // ---- Display mip levels (canvas_display_mips.cpp): halved copies of the
    // cache and of the move base image, built at paint time as far as the
    // view zoom needs; none at a logical zoom of 1 or more.

    // The cache or its level for the zoom.
    [[nodiscard]] const QImage& display_image_for_zoom();
    // The image to draw for `image` (the cache, the curves clipping image or
    // the move base image, by identity; any other is drawn as it is).
    [[nodiscard]] const QImage& display_source_for_zoom(const QImage& image);
    [[nodiscard]] const QImage& curves_clipping_display_image_for_zoom();
    // A base rendered from a reduced document is drawn as it is.
    [[nodiscard]] const QImage& move_base_display_image_for_zoom();
    // The whole document as RGBA8888; null without a document.
    [[nodiscard]] QImage render_document_image() const;
    [[nodiscard]] int display_mip_levels_for_testing() const;
    // Whether every held level equals its level rebuilt from the one above.
    [[nodiscard]] bool display_mips_match_rebuild_for_testing() const;

    // ---- Cache patches (canvas_cache_patches.cpp).

    // Regions of "VELMOR_PROCESSING_OVERLAY_MIN_PIXELS" (default 8,000,000;
    // below 1 counts as 0) or more render behind the processing wait.
    [[nodiscard]] bool dirty_region_should_use_processing_wait(const QRegion& region) const;
    // The region's patches, on the GUI thread when small, else on a worker
    // over a snapshot behind the processing wait (also when `force_wait` or an
    // operation is open). Exceptions of the renderer reach the caller.
    [[nodiscard]] std::vector<RenderedDocumentPatch> render_document_patches_with_processing(
        const QRegion& region, const std::vector<std::pair<std::uint64_t, Rect>>& layer_bounds, bool force_wait,
        const StrokePatchWindows& windows);
    // Writes the patches into the cache (later ones over earlier ones) and
    // carries them down the display mips; refuses the whole list, changing
    // nothing, when a patch is null, reaches outside the document or is not
    // the size of its rectangle.
    bool patch_render_cache_patches(const std::vector<RenderedDocumentPatch>& patches);
    bool patch_render_cache_rect(const QRect& rect, const QImage& image);
    void refresh_render_cache_rect(const QRect& rect);

    // The widget rectangle to repaint for a document rectangle, grown while
    // the display is scaled smoothly.
    [[nodiscard]] QRect widget_repaint_rect_for_document_rect(const QRect& rect) const;
    // Drops the reduced copies of the document used by move previews.
    void clear_preview_scaled_document();
    void invalidate_retained_move_caches();
    // ---- Live-move base cache and move commit (canvas_move_commit.cpp). A
    // large drop renders its changed region on a worker over a snapshot while
    // the canvas holds the dropped picture; the patches then go into the cache.

    // Builds the document without the layers a Move drag carries.
    void ensure_move_base_cache();
    void clear_move_base_cache();
    [[nodiscard]] const QImage& move_base_cache() const noexcept { return move_base_cache_; }
    // 0 for a full-size base; L when it was rendered from the preview-scaled copy at level L.
    [[nodiscard]] int move_base_level() const noexcept { return move_base_level_; }
    // A start while a job is pending replaces it with one over both regions;
    // a non-progressive start cancels the older rendering, a progressive one
    // (keyboard nudges) lets it finish and shows its result on the way.
    void start_move_commit_job(QRegion region, bool progressive);
    void finish_move_commit_job(std::uint64_t sequence,
                                const std::shared_ptr<const std::vector<RenderedDocumentPatch>>& patches);
    // Waits, behind the processing wait, until no job is pending.
    void wait_for_move_commit_job();
    // Whether the drop can be held from the base and the preview's patches.
    [[nodiscard]] bool can_hold_move_commit_preview(QPoint offset) const;
    void arm_move_commit_hold(QPoint offset);
    [[nodiscard]] bool move_commit_hold_active() const noexcept { return !move_commit_hold_base_.isNull(); }
    // Drops the image held on screen after a transform commit.
    void clear_transform_commit_hold();

    // ---- Hooks.
    void set_quick_mask_changed_callback(std::function<void()> callback);
    void set_paint_stroke_history_callback(std::function<void(const PaintStrokeHistoryEvent&)> callback);
    // Until the next stroke begins (or an empty function): the stroke's
    // writers hand `keep` the pre-stroke pixels of each tile of the pixels of
    // layer `layer_id` just before their first write there, with the tile's
    // rectangle in the buffer's own coordinates. Set from the stroke's begin
    // notice, before its first write.
    void set_stroke_pixels_keeper(std::uint64_t layer_id, std::function<void(Rect, const PixelBuffer&)> keep);

    // ---- Edit-target changes and the mask display (canvas_mask_display.cpp).
    // Changes of the quick mask, a smart-filter mask or a document channel
    // keep their dirty regions and revisions and redraw only their region of
    // the mask display image; other targets go to the change pipeline.

    void grayscale_target_changed(const QRect& rect, DocumentChangeReason reason);
    void active_edit_target_changed_impl(QRegion region, DocumentChangeReason reason);
    // The image the paint pass draws over or instead of the document (ARGB32
    // premultiplied, document size): the quick mask tint, a mask in red or
    // gray, a channel in its colour, or one colour component in gray; null
    // when nothing is to be shown.
    [[nodiscard]] const QImage* mask_display_overlay_image();

    // ---- Hooks (canvas_hooks.cpp). One callable per event, installed by the
    // main window; an empty hook is skipped. Setting a hook destroys the one
    // it replaces first.

    // Called before an interactive edit changes the document, so the window
    // can record the document as it is.
    void set_before_edit_callback(std::function<void(const QString& label)> callback);
    // The same for the edits of one run (layer nudges): one undo state a run.
    void set_edit_run_before_edit_callback(std::function<void(const QString& label, std::uint64_t run)> callback);
    // The edit-run hook for a run id other than 0, else the before-edit hook.
    void notify_before_edit(const QString& label, std::uint64_t run_id);
    void set_error_status_callback(std::function<void(const QString&)> callback);
    // Through the error-status hook, else the status hook.
    void report_status_error(const QString& message) const;
    // The eyedropper picked a foreground colour.
    void set_color_picked_callback(std::function<void(const QColor&)> callback);
    // Makes the colour opaque and the pick target's (foreground unless a pick
    // aims at the background) and reports it; an invalid colour is ignored,
    // and a pick that keeps finding the same colour reports once.
    void set_picked_color(const QColor& color, double intensity);
    // Receivers the window assigns: a picked background colour, and the end of a pick.
    std::function<void(QColor)> background_color_picked_callback;
    std::function<void()> color_pick_finished_callback;
    // The window selects the layers (primary active) and hands the canvas its
    // new selection through set_selected_layer_ids; an empty list deselects.
    void set_layer_selection_requested_callback(
        std::function<void(const std::vector<std::uint64_t>& ids, std::uint64_t primary)> callback);
    void request_layer_selection(const std::vector<std::uint64_t>& ids, std::uint64_t primary_id);
    void request_layer_deselection();
    // Selects the document's only layer when none is active and edits are not locked.
    void select_only_layer_if_none_active();
    void set_selected_layer_ids(std::vector<std::uint64_t> ids);
    [[nodiscard]] const std::vector<std::uint64_t>& selected_layer_ids() const noexcept { return selected_layer_ids_; }
    // ---- Move drag of whole layers (canvas_move_drag.cpp).
    // One layer of the current drag, captured when the drag is armed.
    struct MovingLayer {
        std::uint64_t id = 0;
        Rect bounds{};
        Rect outline_bounds{};
        bool has_outline = false;
        bool expensive_style = false;  // its effects, or an ancestor group's, render
        int ancestor_effect_padding = 0;
    };
    // The leaf layers a Move drag or nudge would move now: the selection with
    // its links (else the active layer), groups opened, position locks inherited.
    [[nodiscard]] std::vector<std::uint64_t> movable_layer_ids() const;
    void collect_movable_leaf_ids(const Layer& layer, unsigned inherited_locks,
                                  std::vector<std::uint64_t>& out) const;
    [[nodiscard]] std::vector<std::pair<std::uint64_t, Rect>> moving_layer_bounds(QPoint offset) const;
    [[nodiscard]] static std::vector<std::pair<std::uint64_t, Rect>> moving_layer_bounds(
        const std::vector<MovingLayer>& moving, QPoint offset);
    [[nodiscard]] static QRect moving_layer_outline_rect(const MovingLayer& moving, QPoint offset);
    [[nodiscard]] static QRect moving_layer_effect_rect(const Layer& layer, const MovingLayer& moving, QPoint offset);
    [[nodiscard]] QRegion moving_layers_dirty_region(QPoint from, QPoint to) const;
    [[nodiscard]] QRegion moving_layers_dirty_region(const std::vector<MovingLayer>& moving, QPoint from,
                                                     QPoint to) const;
    [[nodiscard]] QRect moving_layers_outline_dirty_rect(QPoint from, QPoint to) const;
    [[nodiscard]] bool moving_layers_should_use_outline_preview(QPoint from, QPoint to) const;
    [[nodiscard]] std::uint64_t move_live_latch_key() const;
    void reset_move_live_latch();
    [[nodiscard]] const std::vector<MovingLayer>& moving_layers() const noexcept { return moving_layers_; }
    [[nodiscard]] bool move_drag_pending() const noexcept { return move_drag_pending_; }
    [[nodiscard]] bool move_drag_active() const noexcept { return move_drag_active_; }
    [[nodiscard]] bool move_outline_mode() const noexcept { return move_outline_mode_; }
    [[nodiscard]] bool move_live_latched() const noexcept { return move_live_latched_; }
    [[nodiscard]] QPoint move_offset() const noexcept { return move_offset_; }
    // The proxy preview of a drag: the moving layers alone, drawn shifted over the move base cache.
    [[nodiscard]] bool move_proxy_mode() const noexcept { return move_proxy_mode_; }
    [[nodiscard]] const QImage& move_proxy_image() const noexcept { return move_proxy_image_; }
    [[nodiscard]] QRect move_proxy_rect() const noexcept { return move_proxy_rect_; }
    [[nodiscard]] const std::vector<std::uint64_t>& retained_move_ids() const noexcept { return retained_move_ids_; }
    [[nodiscard]] int retained_move_level() const noexcept { return retained_move_level_; }
    [[nodiscard]] bool move_preview_in_flight() const noexcept { return move_preview_request_in_flight_; }
    // Alt-drag: duplicates and selects the layers; true when it did.
    void set_move_duplicate_requested_callback(std::function<bool(const std::vector<std::uint64_t>&)> callback);
    // Re-renders a moved smart object's smart filters; false refuses the move.
    void set_smart_object_transform_render_callback(std::function<bool(std::uint64_t)> callback);
    // ---- end of move drag
    // ---- Free Transform session (canvas_free_transform_session.cpp).
    struct TransformTarget {
        std::uint64_t layer_id = 0;
        Rect bounds{};     // the layer's bounds when the session began
        QRect local_rect;  // the part of its buffer transformed, inclusive corners
        QImage image;      // that part, cut on the first interaction
        bool styled = false;
        int effect_margin = 0;
    };
    struct TransformTargetCollection {
        std::vector<TransformTarget> targets;
        std::vector<std::uint64_t> mask_only_ids;
        std::vector<std::uint64_t> root_ids;  // ascending
        QString message;                      // the refusal, empty when none
        bool position_locked = false;
        bool use_single_layer_path = false;
    };
    // Selected pixels floated off one layer; the layer keeps them until a commit.
    struct TransformFloatingSelection {
        PixelBuffer base_pixels;  // the layer's pixels with the hole
        Rect layer_bounds{};
        QImage image;  // the floated pixels cut to the floating rectangle
        PixelBuffer coverage;
        Rect coverage_rect{};
        bool fill_hole = false;  // the hole took the secondary colour
    };
    [[nodiscard]] std::optional<QRect> floating_selection_rect_for_layer(const Layer& layer) const;
    [[nodiscard]] std::optional<TransformFloatingSelection> lift_floating_selection(const Layer& layer,
                                                                                    QRect float_rect) const;
    // The Move tool's box handles; the free transform keeps them.
    enum class TransformHandle : int {
        None = 0,
        Inside = 1,
        TopLeft = 2,
        Top = 3,
        TopRight = 4,
        Right = 5,
        BottomRight = 6,
        Bottom = 7,
        BottomLeft = 8,
        Left = 9,
        Rotate = 10,
    };
    enum class TransformHitZones : int { HandlesThenBox = 0, Full = 1, ResizeHandles = 2, ResizeHandlesBoxRotate = 3 };
    // How a handle drag edits the box: None moves, rotates or resizes; the others move corner offsets.
    enum class TransformDragKind : int {
        None = 0,
        DistortCorner = 1,
        SkewCorner = 2,
        PerspectiveCorner = 3,
        DistortEdge = 4,
        SkewEdge = 5,
    };
    // One undo state inside an open session.
    struct TransformSessionStep {
        QRectF rect;
        double angle = 0.0;
        QPointF flip{1.0, 1.0};
        std::array<QPointF, 4> corner_offsets{};
        // A Warp step keeps these instead of the box.
        WarpMeshGrid warp_mesh{4, 4, {}, {}};
        QString warp_style_preset;
        double warp_style_bend = 0.0;
    };
    struct FreeTransformSession {
        bool active = false;
        std::optional<TransformFloatingSelection> floating;
        std::optional<std::uint64_t> target_layer_id;  // none for several targets
        QRectF source_rect;
        QRectF rect;
        double angle = 0.0;
        QPointF flip{1.0, 1.0};
        std::array<QPointF, 4> corner_offsets{};  // top-left, top-right, bottom-right, bottom-left
        QImage source_image;                      // cut on the first interaction
        QRect source_local_rect;
        std::vector<TransformTarget> targets;
        std::vector<std::uint64_t> mask_only_ids;
        std::vector<std::uint64_t> root_ids;
        bool move_float_mode = false;  // opened by the Move tool's drag of selected pixels
        bool move_box_mode = false;    // opened by a press on the Move tool's box; its release commits
        bool float_reused = false;     // the float came from the Move tool's memory
        bool drag_active = false;
        QPointF drag_start_point;
        QRectF drag_start_rect;
        TransformHandle drag_handle = TransformHandle::None;
        double drag_start_angle = 0.0;
        QPointF drag_start_flip{1.0, 1.0};
        QPointF grab_offset;  // document offset from the pointer to the point the drag drives
        TransformDistortMode distort_mode = TransformDistortMode::Free;
        TransformDragKind drag_kind = TransformDragKind::None;
        std::array<QPointF, 4> drag_start_offsets{};
        TransformSessionStep drag_start_step;
        std::vector<TransformSessionStep> undo_steps;  // oldest first
        std::vector<TransformSessionStep> redo_steps;  // the most recently undone last
        bool last_step_coalesced = false;
        // Transform Selection: the selection captured when it began.
        bool targets_selection = false;
        QRegion selection_region;
        qint64 selection_mask_key = 0;
        std::vector<OutlineLoop> selection_outlines;
    };
    // The Move tool's last floated selection: a second drag of the unchanged
    // selection moves the pixels the first lifted, from where they were lifted.
    struct MoveFloatMemory {
        const Document* document = nullptr;
        std::uint64_t layer_id = 0;
        std::uint64_t pixel_revision = 0;
        Rect layer_bounds{};
        QRegion selection_region;
        qint64 selection_mask_key = 0;
        TransformFloatingSelection floating;
        QRect float_rect;  // where it was lifted, inclusive corners
        QPoint offset;     // whole pixels moved since the lift
    };
    [[nodiscard]] std::optional<TransformFloatingSelection> reuse_move_float(const Layer& layer, QRect& float_rect);
    [[nodiscard]] const Layer* move_float_target_layer() const;
    // The document with the session's target layer showing the float's hole.
    [[nodiscard]] Document floating_selection_preview_document() const;
    // Writes the float back into its layer as one undo step; the selection moves with it.
    void commit_free_transform_floating();
    [[nodiscard]] const std::optional<MoveFloatMemory>& move_float_memory() const noexcept {
        return move_float_memory_;
    }
    // Opens a session on the selected layers or the active pixel layer;
    // false after reporting the refusal.
    bool begin_free_transform();
    [[nodiscard]] TransformTargetCollection collect_free_transform_targets(bool include_linked) const;
    bool begin_free_transform_multi(TransformTargetCollection collection);
    // Cuts the session's source pixels; false without a session or source.
    bool prepare_free_transform_source();
    // Source document coordinates to transformed document coordinates.
    [[nodiscard]] QTransform transform_session_delta() const;
    [[nodiscard]] bool transform_is_distorted() const noexcept;
    [[nodiscard]] bool free_transform_active() const noexcept { return free_transform_.active; }
    [[nodiscard]] bool free_transform_is_multi_target() const noexcept {
        return free_transform_.active && !free_transform_.targets.empty();
    }
    [[nodiscard]] bool free_transform_floats_selection() const noexcept {
        return free_transform_.active && free_transform_.floating.has_value();
    }
    [[nodiscard]] bool free_transform_targets_selection() const noexcept {
        return free_transform_.active && free_transform_.targets_selection;
    }
    // The selection is still the one the session captured.
    [[nodiscard]] bool transform_selection_source_is_current() const;
    // Transform Selection (canvas_transform_selection.cpp): a session on the
    // selection's outline; the commit resamples its coverage as one selection step.
    bool begin_transform_selection();
    void commit_transform_selection();
    [[nodiscard]] const FreeTransformSession& free_transform_session() const noexcept { return free_transform_; }
    void reset_free_transform_session_state();
    // Closes an open session; the document is never written before a commit.
    void cancel_free_transform();
    void cancel_transform_sessions_on_removed_layers();
    // ---- Free Transform preview, handles, commit and scripted transforms
    //      (canvas_free_transform_preview.cpp, canvas_free_transform_handles.cpp,
    //       canvas_free_transform_commit.cpp, canvas_free_transform_script.cpp).
    [[nodiscard]] TransformInterpolation transform_interpolation() const noexcept { return transform_interpolation_; }
    void set_transform_interpolation(TransformInterpolation interpolation);
    // Source image pixels to document pixels for a source of that size.
    [[nodiscard]] QTransform transform_session_source_to_document(QSize source_size) const;
    void rebuild_transform_base_cache();
    void refresh_transform_composited_preview_cache(bool wait, bool background);
    void show_transform_resting_preview();
    bool transform_identity_patches_from_render_cache();
    void refresh_transform_preview_for_drag();
    [[nodiscard]] QRect transform_preview_document_rect() const;
    void clip_painter_to_transform_artboard(QPainter& painter) const;
    [[nodiscard]] const QImage& transform_base_image() const noexcept { return transform_base_image_; }
    // Background renders of the base and the composited preview (large documents only).
    [[nodiscard]] bool transform_background_renders_allowed() const;
    bool request_transform_base_async();
    void cancel_transform_base_async();
    void wait_for_transform_base_async();
    void finish_transform_base_async(std::uint64_t generation, QImage image, int level,
                                     std::shared_ptr<const Document> reduced, bool built);
    void cancel_transform_rest_render();
    void finish_transform_rest_render(std::uint64_t generation, std::vector<RenderedDocumentPatch> patches,
                                      QRect rect);
    [[nodiscard]] const QImage& transform_base_display_image_for_zoom();
    // 0: the base is at document size; 1..3: it is the reduced document of that preview level.
    [[nodiscard]] int transform_base_level() const noexcept { return transform_base_level_; }
    [[nodiscard]] bool transform_base_in_flight() const noexcept { return transform_base_render_in_flight_; }
    [[nodiscard]] bool transform_rest_in_flight() const noexcept { return transform_composited_preview_in_flight_; }
    [[nodiscard]] int preview_render_depth_for_testing() const noexcept { return preview_render_depth_; }
    [[nodiscard]] const std::vector<RenderedDocumentPatch>& transform_preview_patches() const noexcept {
        return transform_preview_patches_;
    }
    [[nodiscard]] QRect transform_preview_patches_rect() const noexcept { return transform_preview_patches_rect_; }
    [[nodiscard]] bool transform_needs_compositing() const noexcept { return transform_needs_compositing_; }
    // The cached linked-mask source of the layer for previews; null without one.
    const TransformLinkedMaskSource* transform_linked_mask_source(const Layer& layer);
    // The document changed under a running session.
    void refresh_free_transform_preview_caches();
    // The session's source-to-document map while one runs, else the identity.
    [[nodiscard]] QTransform free_transform_preview_delta() const;
    // Handles: widget points, document rectangles, degrees clockwise.
    [[nodiscard]] QPointF transform_handle_position(TransformHandle handle, const QRectF& rect, double angle) const;
    [[nodiscard]] TransformHandle transform_handle_at(QPointF widget_point, const QRectF& rect, double angle,
                                                      TransformHitZones zones) const;
    [[nodiscard]] TransformHandle transform_handle_at(QPointF widget_point, TransformHitZones zones) const;
    [[nodiscard]] bool transform_session_box_contains(QPointF widget_point) const;
    [[nodiscard]] QPointF transform_handle_grab_offset(TransformHandle handle, const QRectF& rect, double angle,
                                                       QPointF document_point) const;
    [[nodiscard]] bool transform_drag_keeps_aspect(Qt::KeyboardModifiers modifiers) const noexcept;
    // The press protocol on a handle of the running session; false when the drag was abandoned.
    bool begin_free_transform_handle_drag(TransformHandle handle, QPointF document_point,
                                          Qt::KeyboardModifiers modifiers = {});
    void update_free_transform_preview(QPointF document_point, Qt::KeyboardModifiers modifiers);
    void finish_free_transform_handle_drag(QPointF document_point, Qt::KeyboardModifiers modifiers);
    void set_transform_cursor_for_handle(TransformHandle handle, double angle);
    void apply_session_transform_cursor(QPointF widget_point, Qt::KeyboardModifiers modifiers);
    void update_transform_preview_region(const QRect& previous);
    // Drawing (widget pixels, in the upright overlay frame).
    void draw_free_transform(QPainter& painter) const;
    void draw_transform_frame(QPainter& painter, const QRectF& rect, double angle, bool with_stem) const;
    void draw_transform_handle_squares(QPainter& painter, const QRectF& rect, double angle, bool with_rotate) const;
    void draw_distorted_transform_controls(QPainter& painter) const;
    // The corners of the box distorted by the offsets: top-left, top-right, bottom-right, bottom-left.
    [[nodiscard]] std::array<QPointF, 4> transform_quad_for_offsets(const std::array<QPointF, 4>& offsets) const;
    [[nodiscard]] QTransform transform_affine_delta() const;
    [[nodiscard]] bool free_transform_accepts_non_affine() const;
    // Commit: one "Free Transform" step, none when nothing changed.
    void commit_free_transform();
    void commit_free_transform_multi();
    [[nodiscard]] QTransform shape_layer_commit_delta(const Layer& layer) const;
    [[nodiscard]] bool free_transform_vector_preview_possible() const;
    [[nodiscard]] std::optional<std::pair<std::uint64_t, QTransform>> free_transform_vector_preview_key() const;
    [[nodiscard]] Document free_transform_vector_preview_document(
        const std::pair<std::uint64_t, QTransform>& key) const;
    // Re-renders a transformed text layer from its stored transform; true when it did.
    void set_text_layer_transform_render_callback(std::function<bool(std::uint64_t)> callback);
    // Asked before layers with missing fonts are transformed; false cancels.
    void set_missing_font_transform_confirm_callback(std::function<bool(const std::vector<std::uint64_t>&)> callback);
    // Scripts: maps the layer's corner quad and commits; empty on success,
    // otherwise the reason. Shows no text and takes no undo step of its own;
    // `before_write` (when set) runs once before the document is first
    // written, and false from it abandons the commit unwritten.
    using TransformQuad = std::array<QPointF, 4>;
    [[nodiscard]] QString apply_scripted_free_transform(
        std::uint64_t layer_id, const std::function<TransformQuad(const TransformQuad&)>& map_quad,
        std::optional<TransformInterpolation> interpolation = std::nullopt, std::function<bool()> before_write = {});
    bool set_free_transform_quad(const TransformQuad& quad);
    [[nodiscard]] TransformQuad free_transform_quad() const;
    // The selected layers' frame for the layer position and size fields (canvas_layer_frame.cpp).
    struct LayerFrameState {
        QRectF frame;           // document pixels
        bool editable = false;  // set_layer_frame may change it now
    };
    [[nodiscard]] std::optional<LayerFrameState> layer_frame_state() const;
    // Moves or resizes the selected layers to the frame; true when the document changed.
    bool set_layer_frame(const QRectF& rect);
    [[nodiscard]] std::optional<QRectF> transform_controls_rect_for_layer(const Layer& layer) const;
    // The Move tool's transform box in document pixels (canvas_move_transform_box.cpp): regardless of
    // the show conditions, with the option and the pick condition, and only when it is drawn.
    [[nodiscard]] std::optional<QRectF> move_transform_target_rect() const;
    [[nodiscard]] std::optional<QRectF> move_transform_controls_target_rect() const;
    [[nodiscard]] std::optional<QRectF> move_transform_controls_rect() const;
    // Repaints where the box was (`before`) and where it is now.
    void update_move_transform_controls_dirty(const std::optional<QRectF>& before);
    [[nodiscard]] std::optional<std::uint64_t> move_transform_controls_layer() const noexcept {
        return move_transform_controls_layer_;
    }
    // Layers whose edges snapping ignores while they move.
    [[nodiscard]] std::vector<std::uint64_t> free_transform_snap_exclude_ids() const;
    // The reference point of `rect` turned by `angle` degrees about its centre.
    [[nodiscard]] QPointF transform_reference_position(const QRectF& rect, double angle) const;
    // Hover over a corner or edge of the Move tool's box; true when it set a cursor.
    bool apply_move_box_handle_cursor(QPointF widget_point, Qt::KeyboardModifiers modifiers);
    void set_transform_cursor_at(QPointF widget_point, TransformHandle handle, const QRectF& rect, double angle);
    // The union of the moving layers' frames when a Move drag starts; the readout places the drag from it.
    [[nodiscard]] std::optional<QRectF> moving_layers_readout_base_rect() const;
    // A modifier key went down or up over a transform box: its cursor follows the held set.
    void refresh_transform_hover_cursor(int key, Qt::KeyboardModifiers held);
    void draw_move_transform_controls(QPainter& painter) const;
    [[nodiscard]] static QRectF transform_targets_content_union(const std::vector<TransformTarget>& targets);
    // Moves each layer by its offset under one undo label; the document region to repaint.
    QRegion offset_layers(const std::vector<std::pair<std::uint64_t, QPoint>>& moves, const QString& label,
                          bool notify, std::uint64_t merge_key);
    // ---- The Move tool's layer-selection marquee and deferred clicks (canvas_move_layer_selection.cpp).
    // One rectangle a marquee may touch: the id it selects and the leaf's outline.
    struct MoveSelectionCandidate {
        std::uint64_t id = 0;
        QRectF rect;
    };
    // From the press to the release, or until a deferred click turns into a Move drag.
    struct MoveLayerSelectionGesture {
        QPoint press_widget_point;
        QPointF start_document_point;
        QPointF current_document_point;
        std::vector<std::uint64_t> base_selection;
        std::optional<std::uint64_t> press_active_id;
        std::optional<std::uint64_t> press_target_id;
        std::vector<std::uint64_t> duplicate_ids;
        bool marquee = false;  // false: a click on a layer that a drag turns into a Move drag
        bool shift_held = false;
        bool dragging = false;
        bool candidates_ready = false;
        std::vector<MoveSelectionCandidate> candidates;
        std::unordered_map<std::uint64_t, QRect> candidate_rects;  // per id, the union of its candidates
        std::vector<std::uint64_t> preview_ids;
    };
    [[nodiscard]] std::vector<MoveSelectionCandidate> collect_move_selection_candidates() const;
    [[nodiscard]] static std::vector<std::uint64_t> move_selection_matches(
        const std::vector<MoveSelectionCandidate>& candidates, const QRectF& box);
    [[nodiscard]] QRectF move_layer_selection_box(QPointF a, QPointF b) const;
    // True when the event was used (a false answer lets the same event start a Move drag).
    bool update_move_layer_selection(const QMouseEvent& event);
    void update_move_layer_selection_preview();
    void finish_move_layer_selection(const QMouseEvent& event);
    void cancel_move_layer_selection();
    void draw_move_layer_selection(QPainter& painter) const;
    [[nodiscard]] QRect move_layer_selection_widget_rect() const;
    [[nodiscard]] std::vector<std::uint64_t> move_layer_selection_preview_ids() const;
    [[nodiscard]] bool move_layer_selection_active() const noexcept { return move_layer_selection_.has_value(); }
    // The outline of what a Move press would pick, shown while hovering (canvas_move_layer_selection.cpp).
    [[nodiscard]] std::optional<QRect> move_target_outline_bounds(const Layer& layer) const;
    [[nodiscard]] std::optional<QRect> move_hover_outline_rect_at(QPoint widget_point,
                                                                  Qt::KeyboardModifiers modifiers) const;
    [[nodiscard]] std::optional<QRect> move_hover_outline() const {
        return move_hover_outline_shown_ ? std::optional<QRect>(move_hover_outline_rect_) : std::nullopt;
    }
    void draw_move_hover_outline(QPainter& painter) const;
    // ---- Align, distribute and nudge (canvas_layer_alignment.cpp).
    // One object that aligns as a whole: a root layer or group and its movable leaves.
    struct AlignmentUnit {
        std::uint64_t id = 0;
        std::vector<std::uint64_t> leaf_ids;
        Rect bounds{};
    };
    struct AlignmentResult {
        int units = 0;
        int moves = 0;
        QRegion dirty;
    };
    // Empty ids stand for the selected layers, else the active one.
    [[nodiscard]] std::vector<std::uint64_t> alignment_root_ids(const std::vector<std::uint64_t>& ids) const;
    [[nodiscard]] std::vector<AlignmentUnit> alignment_units(const std::vector<std::uint64_t>& ids) const;
    [[nodiscard]] int alignment_unit_count(const std::vector<std::uint64_t>& ids) const;
    AlignmentResult align_layers(AlignEdge edge, bool to_canvas, const std::vector<std::uint64_t>& ids, bool notify);
    AlignmentResult distribute_layers(DistributeMode mode, const std::vector<std::uint64_t>& ids, bool notify);
    // True when the nudge's repaint went to the move commit job.
    bool defer_nudge_patches(const QRegion& dirty, const std::vector<std::uint64_t>& ids);
    // The document scaled by 2^-level, kept until the document changes; null below level 1.
    [[nodiscard]] const Document* preview_scaled_document_for_level(int level);
    // Distort kinds and quad geometry (canvas_free_transform_distort.cpp).
    bool begin_free_transform_mode(TransformDistortMode mode);
    [[nodiscard]] TransformDistortMode free_transform_distort_mode() const noexcept;
    bool begin_transform_distort_drag(TransformHandle handle, Qt::KeyboardModifiers modifiers, QPointF document_point);
    void update_free_transform_distort(QPointF document_point, Qt::KeyboardModifiers modifiers);
    [[nodiscard]] static TransformQuad transform_distorted_offsets(TransformDragKind kind, int corner,
                                                                   std::pair<int, int> edge, QPointF delta,
                                                                   bool symmetric, const TransformQuad& start,
                                                                   const TransformQuad& source_corners);
    [[nodiscard]] static int transform_quad_winding(const TransformQuad& quad) noexcept;
    [[nodiscard]] TransformQuad transform_original_corners() const;
    [[nodiscard]] int transform_corner_index_for_handle(TransformHandle handle) const noexcept;
    [[nodiscard]] QPointF distorted_transform_handle_position(TransformHandle handle) const;
    [[nodiscard]] double distorted_transform_handle_direction(TransformHandle handle) const;
    [[nodiscard]] TransformHandle distorted_transform_handle_at(QPointF widget_point) const;
    [[nodiscard]] static TransformHandle quad_handle_at(const TransformQuad& quad, std::optional<QPointF> rotate_point,
                                                        QPointF point);
    [[nodiscard]] static QPointF quad_handle_position(const TransformQuad& quad, TransformHandle handle);
    [[nodiscard]] static double transform_quad_handle_direction(const TransformQuad& quad, TransformHandle handle);
    [[nodiscard]] TransformHandle transform_handle_for_session_mode(TransformHandle handle) const noexcept;
    [[nodiscard]] TransformDragKind transform_drag_kind_for(TransformHandle handle,
                                                            Qt::KeyboardModifiers modifiers) const noexcept;
    [[nodiscard]] static TransformDragKind transform_drag_kind_for_mode(TransformHandle handle,
                                                                        Qt::KeyboardModifiers modifiers,
                                                                        TransformDistortMode mode) noexcept;
    [[nodiscard]] bool transform_drag_scales_about_reference(Qt::KeyboardModifiers modifiers) const noexcept;
    bool retarget_transform_drag(Qt::KeyboardModifiers modifiers);
    bool apply_transform_gesture_cursor(TransformDragKind kind);
    [[nodiscard]] QCursor transform_rotate_cursor_at(QPointF widget_point, const QRectF& rect, double angle,
                                                     bool has_rotate_handle) const;
    // Options state, rotate and flip, in-session steps and the readout (canvas_free_transform_steps.cpp).
    struct TransformControlsState {
        bool session_active = false;
        int reference_point = 4;
        QPointF reference_position;
        QPointF scale_percent{100.0, 100.0};
        double angle = 0.0;
        TransformInterpolation interpolation = TransformInterpolation::bicubic_automatic;
        QSizeF base_size;
    };
    [[nodiscard]] std::optional<TransformControlsState> transform_controls_state() const;
    bool set_transform_controls_state(QPointF reference_position, double horizontal_percent, double vertical_percent,
                                      double angle);
    [[nodiscard]] QPointF transform_distortion_scale_factors() const;
    void set_transform_reference_point(int anchor);
    bool rotate_free_transform_session(double degrees);
    bool flip_free_transform_session(bool horizontal);
    [[nodiscard]] TransformSessionStep current_transform_session_step() const;
    void record_transform_session_step(const TransformSessionStep& before, bool coalesce);
    [[nodiscard]] static bool transform_session_steps_equal(const TransformSessionStep& a,
                                                            const TransformSessionStep& b);
    void restore_transform_session_step(const TransformSessionStep& step);
    bool undo_transform_session_step();
    bool redo_transform_session_step();
    bool step_transform_session(bool undo);
    [[nodiscard]] int transform_session_undo_step_count() const noexcept;
    [[nodiscard]] int transform_session_redo_step_count() const noexcept;
    [[nodiscard]] bool transform_session_has_changes() const;
    // (detail lines, compact lines) of the running gesture; empty when none.
    [[nodiscard]] std::optional<std::pair<QStringList, QStringList>> transform_drag_readout() const;

    // ---- Drag readouts and alignment lines (canvas_drag_readouts.cpp):
    // heads-up overlays of running drags, each repainting only the widget
    // area it covered before and after a change.
    void draw_drag_size_readout(QPainter& painter) const;
    // The Move or Free Transform readout's box; invalid without lines.
    [[nodiscard]] QRect drag_readout_widget_rect() const;
    void draw_transform_drag_readout(QPainter& painter) const;
    // Repaints the readout's old and new box and sends a changed text to the status bar.
    void update_drag_readout_region();
    void clear_drag_readout();
    [[nodiscard]] QRect move_snap_guides_widget_rect() const;
    void draw_move_snap_guides(QPainter& painter) const;
    void update_move_snap_guides_region();
    void clear_move_snap_guides();
    void draw_text_rect_preview(QPainter& painter) const;
    // A box of the widget kept inside the viewport and off the rulers, its size unchanged.
    [[nodiscard]] QRect readout_box_in_viewport(QRect box) const;
    [[nodiscard]] QImage compose_transform_commit_hold_image() const;
    void arm_transform_commit_hold();
    void disarm_transform_commit_hold_if_settled();
    [[nodiscard]] Qt::KeyboardModifiers transform_hover_modifiers() const noexcept {
        return transform_hover_modifiers_;
    }
    // ---- end of Free Transform session
    // ---- Warp: one layer bent through a 4 x 4 mesh in its source's own
    //      coordinates, placed in the document by a homography
    //      (canvas_warp_session.cpp, canvas_warp_preview.cpp).
    struct WarpSession {
        bool active = false;
        bool handle_drag_active = false;
        bool style_drag_active = false;
        int drag_handle = -1;
        std::optional<std::uint64_t> layer_id;
        bool is_smart_object = false;
        WarpMeshGrid mesh{4, 4, {}, {}};
        WarpMeshGrid start_mesh{4, 4, {}, {}};
        Homography homography{1, 0, 0, 0, 1, 0, 0, 0, 1};
        Homography inverse_homography{1, 0, 0, 0, 1, 0, 0, 0, 1};
        QSizeF source_size;
        QString style_preset = QStringLiteral("warpCustom");
        double style_bend = 0.0;
        QImage source_image;
        bool changed = false;  // absorbed a transform, so it counts as changed with an unchanged mesh
        TransformSessionStep style_drag_start_step;
        TransformSessionStep drag_start_step;
        std::vector<TransformSessionStep> undo_steps;
        std::vector<TransformSessionStep> redo_steps;
    };
    bool begin_warp_transform();
    void cancel_warp_transform();
    void finish_warp_transform();
    void commit_warp_transform();
    bool bake_warp_into_layer(Layer& layer, const WarpMeshGrid& mesh, const Homography& homography, double source_width,
                              double source_height, const QImage& source_image, bool smart_object,
                              std::uint64_t layer_id, QRect& dirty);
    void reset_warp_state();
    // A bent warp kept while Free Transform runs on its result; the commit bakes both in one resample.
    struct PendingWarp {
        bool active = false;
        bool changed = false;
        bool is_smart_object = false;
        WarpMeshGrid mesh{4, 4, {}, {}};
        WarpMeshGrid start_mesh{4, 4, {}, {}};
        Homography homography{1, 0, 0, 0, 1, 0, 0, 0, 1};
        QSizeF source_size;
        QString style_preset = QStringLiteral("warpCustom");
        double style_bend = 0.0;
        QImage source_image;
    };
    [[nodiscard]] const PendingWarp& pending_warp() const noexcept { return pending_warp_; }
    bool switch_warp_to_free_transform();
    bool resume_pending_warp_session();
    void commit_free_transform_with_pending_warp();
    void clear_pending_warp();
    [[nodiscard]] bool warp_transform_active() const noexcept { return warp_.active; }
    [[nodiscard]] const WarpSession& warp_session() const noexcept { return warp_; }
    void apply_warp_style_preset(const QString& preset, double bend);
    void begin_warp_style_drag();
    void end_warp_style_drag();
    [[nodiscard]] bool warp_style_drag_active() const noexcept { return warp_.style_drag_active; }
    [[nodiscard]] QString warp_style_preset() const { return warp_.style_preset; }
    [[nodiscard]] double warp_style_preset_value() const noexcept { return warp_.style_bend; }
    [[nodiscard]] int warp_handle_count() const noexcept;
    [[nodiscard]] QPointF warp_handle_document_position(int index) const;
    void set_warp_handle_document_position(int index, QPointF document_point);
    [[nodiscard]] bool warp_mesh_placement_is_sane(const WarpMeshGrid& candidate, const WarpMeshGrid& current) const;
    [[nodiscard]] std::array<double, 8> warp_document_quad() const;
    [[nodiscard]] int warp_handle_at(QPointF widget_point) const;
    void draw_warp_transform(QPainter& painter) const;
    // The pointer's press, move and release on a mesh point.
    bool begin_warp_handle_drag(QPointF widget_point);
    void finish_warp_handle_drag(QPointF document_point);
    // Preview: the document without the layer, and patches with the warped pixels.
    bool prepare_warp_source();
    void ensure_warp_base_cache();
    [[nodiscard]] QRect warp_preview_view_rect(double margin_factor) const;
    void refresh_warp_preview_cache();
    void schedule_warp_preview_view_refresh();
    void refresh_warp_preview_for_view();
    void clear_warp_preview_caches();
    [[nodiscard]] const QImage& warp_base_image() const noexcept { return warp_base_image_; }
    [[nodiscard]] const std::vector<RenderedDocumentPatch>& warp_preview_patches() const noexcept {
        return warp_preview_patches_;
    }
    [[nodiscard]] bool warp_preview_stale() const noexcept { return warp_preview_stale_; }
    // The source halved `level` times (the source itself at 0); null when a level cannot be made.
    [[nodiscard]] const QImage& warp_source_for_level(int level);
    [[nodiscard]] int warp_base_level() const noexcept { return warp_base_level_; }
    [[nodiscard]] int warp_preview_level() const noexcept { return warp_preview_level_; }
    [[nodiscard]] const QImage& warp_base_display_image_for_zoom();
    // ---- end of Warp
    void set_transform_controls_changed_callback(std::function<void()> callback);
    void notify_transform_controls_changed();
    // Opens the layer growth reserve, records the stroke's render state and
    // sends the stroke-start history event for content, mask and channel strokes.
    void arm_paint_stroke_history();
    void open_stroke_growth_reserve();
    void close_stroke_growth_reserve();
    // A dialog that samples the canvas: presses, drags and releases inside the
    // document go to the callable (a copy of it is called) instead of the tool.
    void set_transient_read_interaction(std::function<void(const CanvasReadGesture&)> callback, const QCursor& cursor);
    [[nodiscard]] bool has_transient_read_interaction() const noexcept {
        return static_cast<bool>(transient_read_.callback);
    }

    // The pointer readout: sent on pointer moves, presses, releases, key
    // changes and selection commands.
    void set_info_callback(std::function<void(CanvasInfoState)> callback);
    // Assembles the readout of a widget point and sends it; nothing without the hook.
    void emit_info_for_widget_position(QPoint widget_point) const;
    // The readout of the cursor's present position.
    void refresh_info_display() const;
    // The composited colour of a document pixel: from the render cache when
    // it is current, else rendered; transparent outside the document.
    [[nodiscard]] QColor compose_document_pixel(QPoint point) const;
    // The composite of `rect` clipped to the document; empty outside it.
    [[nodiscard]] QImage compose_document_rect(QRect rect) const;
    // The transparency checkerboard inside `canvas_rect` (widget pixels),
    // cells of 12 pixels from its aligned top-left corner, darker first.
    void draw_checkerboard(QPainter& painter, const QRectF& canvas_rect, const QRect& exposed) const;
    // After zoom, pan or rotation.
    void set_view_changed_callback(std::function<void()> callback);
    // Records the view size, syncs the scroll bars, then calls the hook.
    void notify_view_changed();
    // Any brush, flow, opacity or gradient setting changed on the canvas.
    void set_brush_settings_changed_callback(std::function<void()> callback);
    void notify_brush_settings_changed() const;

    // ---- Layer hit tests and locks (canvas_layer_hits.cpp). Points are
    // document pixels; the searches skip hidden layers (a hidden group hides
    // its subtree) and layers of opacity 0, and return the topmost hit.

    [[nodiscard]] bool document_contains(QPoint point) const noexcept;
    [[nodiscard]] const Layer* topmost_pixel_layer_at(QPoint point, bool test_alpha, bool skip_pixel_locked) const;
    // By the pixel hit on clipping bases, then the movable layers' outlines,
    // then every layer's outline.
    [[nodiscard]] const Layer* topmost_move_layer_at(QPoint point, bool skip_position_locked) const;
    [[nodiscard]] const Layer* topmost_visible_move_layer_at(QPoint point) const;
    // The active pixel layer's own transparency lock (not its groups').
    [[nodiscard]] bool active_layer_locks_transparent_pixels() const;
    // The active layer's locks, its groups' included.
    [[nodiscard]] bool active_layer_locks_image_pixels() const;
    [[nodiscard]] bool active_layer_locks_position() const;
    [[nodiscard]] bool layer_effectively_locks_image_pixels(const Layer& layer) const;
    [[nodiscard]] bool layer_effectively_locks_position(const Layer& layer) const;
    // "Layer pixels are locked.", "Layer position is locked." and "Finish the
    // open dialog before editing the document", as error status.
    void show_layer_pixels_locked_message() const;
    void show_layer_position_locked_message() const;

    // ---- Text layer move with the Type tool (canvas_text_move.cpp).
    // A text layer a Type press at the canvas point lands on.
    [[nodiscard]] bool text_layer_move_target_at(QPoint canvas_point) const;
    // Makes the text layer active and drags it from the canvas point until the
    // left button is let go, then calls `on_end` once. False, starting
    // nothing, without a document, for a missing or non-text layer, and for
    // a layer whose position is locked ("Layer position is locked.").
    bool begin_text_layer_move(std::uint64_t layer_id, QPoint canvas_point, std::function<void()> on_end);
    [[nodiscard]] bool text_layer_move_active() const noexcept { return text_layer_move_.has_value(); }

private:
    struct TextLayerMove {
        std::uint64_t layer_id = 0;
        QPointF start;    // document position of the press
        QPoint applied;   // whole document pixels moved so far
        bool recorded = false;
        std::function<void()> on_end;
    };
    // A Control press of the Type tool on a text layer starts its move.
    bool press_text_layer_move(const QMouseEvent& event);
    void drag_text_layer_move(QPointF widget_position);
    // Ends the move, after a last step to the position when one is given.
    void finish_text_layer_move(std::optional<QPointF> widget_position);
    std::optional<TextLayerMove> text_layer_move_;

public:
    // ---- end of text layer move
    void show_edit_locked_message() const;
    // The point relative to the layer's top-left corner.
    [[nodiscard]] static QPoint layer_position(const Layer& layer, QPoint point) noexcept;
    // The widget rectangle of an inclusive document rectangle, 2 pixels larger
    // on every side; the QRectF form has no margin.
    [[nodiscard]] QRect widget_rect_for_document_rect(const QRect& rect) const;
    [[nodiscard]] QRectF widget_rect_for_document_rect(const QRectF& rect) const;

    // ---- State read by the tools and the main window.

    // ---- View transform (canvas_view.cpp). Widget points are logical pixels
    // of the canvas; document pixels are found by floor, widget pixels by
    // rounding halves away from zero; stroke coordinates put the centre of
    // pixel (0, 0) at (0, 0).

    // Built fresh from the zoom, the pan, the effective rotation (0 while an
    // upright overlay scope is open) and the document size ((−1, −1) without one).
    [[nodiscard]] CanvasViewTransform view_transform() const;
    // An upright overlay scope is open or the effective rotation is exactly 0.
    [[nodiscard]] bool view_axis_aligned() const noexcept;
    [[nodiscard]] double zoom() const noexcept { return zoom_; }
    // The zoom in device pixels: every threshold that speaks of screen pixels uses it.
    [[nodiscard]] double view_zoom() const;
    // The widget position of document (0, 0).
    [[nodiscard]] QPointF pan() const noexcept { return pan_; }
    // The rotation the view shows, in (−180, 180].
    [[nodiscard]] double view_rotation() const noexcept {
        return crop_.view_turn == 0.0 ? rotation_degrees_
                                      : CanvasViewTransform::normalized_angle(rotation_degrees_ - crop_.view_turn);
    }
    // Stores the normalised angle, keeps the document in view and announces
    // the change; rotation input and its animation build on it.
    void set_view_rotation(double degrees);
    // While open the view and every mapping ignore the rotation; scopes nest.
    void begin_upright_overlay() noexcept { ++upright_overlay_depth_; }
    void end_upright_overlay() noexcept { upright_overlay_depth_ = std::max(upright_overlay_depth_ - 1, 0); }
    // The pixel under a widget point; at deep zoom the pixel whose drawn block
    // holds the point.
    [[nodiscard]] QPoint document_position(QPoint widget_point) const;
    [[nodiscard]] QPointF document_position_f(QPointF widget_point) const;
    [[nodiscard]] QPointF stroke_position_f(QPointF widget_point) const;
    [[nodiscard]] QPoint widget_position(QPoint document_point) const;
    [[nodiscard]] QPoint widget_position_for_document_point(QPoint document_point) const;
    [[nodiscard]] QPointF widget_position_f(QPointF document_point) const;
    [[nodiscard]] QPointF widget_position_for_stroke_point(QPointF stroke_point) const;

    // ---- Zoom, pan and fit (canvas_view.cpp). The device zoom stays within
    // [0.0001, 128]; zooms closer than 0.0001 count as equal. Operations that
    // need a usable view (a document of positive size on a widget of at least
    // 1 × 1) do nothing without one. Each change ends in notify_view_changed.

    // clamp(z × r, 0.0001, 128) / r with r the device pixel ratio (at least 0.01).
    [[nodiscard]] double clamp_logical_zoom(double zoom) const;
    // Keeps the pan.
    void set_zoom(double zoom);
    void set_view_zoom(double device_zoom);
    // About the centre of the view content rectangle.
    void set_zoom_centered(double zoom);
    void set_view_zoom_centered(double device_zoom);
    // Keeps the document point under the widget point; factors that are not
    // finite and positive are ignored.
    void zoom_at_widget_point(QPointF widget_point, double factor);
    // Keeps a tenth of the document box (at least 1 pixel) inside the widget
    // on every side; true when the pan changed.
    bool constrain_pan();
    // The zoom at which the turned document fits the content rectangle with
    // 10 pixels to spare on each side; 0 without a usable view.
    [[nodiscard]] double fit_logical_zoom() const;
    void fit_to_view();
    // Fits, but never above one image pixel per device pixel.
    void fit_to_view_without_enlarging();
    void center_document_in_view();
    // The document covers the content rectangle, the excess split evenly.
    void fill_to_view();
    // The normalised rectangle, counted inclusively, with a margin of 10.
    bool zoom_to_document_rect(const QRect& rect);
    // False for a rectangle that leaves at most one pixel of the document.
    bool zoom_to_document_rect(const QRectF& rect, double margin);
    [[nodiscard]] QPointF view_center_document_point() const;
    void center_view_on_document_point(QPointF document_point, std::optional<double> device_zoom = std::nullopt);
    // The View menu's scroll commands; a page is one content width or height.
    enum class ViewScroll { TopLeft, BottomRight, PageUp, PageDown, PageLeft, PageRight };
    void scroll_view(ViewScroll scroll);
    // After a resize from `old_size`: re-centres a box that was centred and
    // otherwise keeps the picture's place relative to the view centre; no
    // pan limit and no notice. True when the pan changed.
    bool keep_view_centered_across_resize(QSize old_size);
    // Keeps the picture still when the document origin moves by the offset.
    void shift_view_for_document_offset(QPoint offset);
    // The widget less the rulers and the scroll bars.
    [[nodiscard]] QRectF view_content_rect() const;

    // ---- Scroll bars and view clipping (canvas_scroll_bars.cpp). The canvas
    // keeps two scroll bars of its own whose ranges cover exactly the pan
    // limit; children registered for clipping never cover the rulers or bars.

    // Places the bars and sets their range, steps and value from the view;
    // both are hidden without a usable document.
    void sync_scroll_bars();
    // A visible bar lies under the widget point.
    [[nodiscard]] bool scroll_bar_at(QPoint widget_point) const;
    // Registers a direct child (others are ignored) with an optional clip
    // shape in its own coordinates (an empty shape counts as none).
    void clip_child_to_view(QWidget* child, std::optional<QRegion> shape = std::nullopt);
    void apply_view_clip(QWidget* child);
    void reclip_children_to_view();
    // ---- Zoom animation and touchpad (canvas_zoom_animation.cpp). A wheel
    // step glides from the view to its target in about 120 ms (at once on the
    // "offscreen" platform), the document point under the pointer held still
    // on every frame. Other view changes first finish a glide at its target;
    // a change made without that ends the glide where it is at its next frame.
    enum class ZoomAnimationDriver { Timer = 0, WindowUpdate = 1 };
    // Starts or retargets a glide about the point; consecutive steps compose
    // on the running glide's target.
    void zoom_at_widget_point_animated(QPointF widget_point, double factor);
    // The duration override, else 0 on "offscreen", else 120.
    [[nodiscard]] static int zoom_animation_duration_ms();
    [[nodiscard]] static ZoomAnimationDriver zoom_animation_driver();
    // Process-wide overrides; an empty optional removes one.
    static void set_zoom_animation_driver_for_testing(std::optional<ZoomAnimationDriver> driver);
    static void set_zoom_animation_duration_for_testing(std::optional<int> duration_ms);
    // Frames read this many elapsed milliseconds instead of the clock.
    static void set_zoom_animation_elapsed_for_testing(std::optional<qint64> elapsed_ms);
    void schedule_zoom_animation_frame();
    // Jumps a running glide to its end.
    void finish_zoom_animation();
    [[nodiscard]] bool zoom_animation_active() const noexcept { return zoom_animation_.active; }
    [[nodiscard]] double zoom_animation_target_zoom() const noexcept { return zoom_animation_.target_zoom; }
    // One frame; a frame more than half the duration late ends the glide.
    void advance_zoom_animation();
    // The view at a progress in [0, 1]: cubic ease-out, the zoom geometric,
    // the pan about the step's fixed point.
    void apply_zoom_animation_progress(double progress);
    void step_zoom_animation_for_testing(double progress);
    // A document, no processing wait, no pointer gesture holding the view.
    [[nodiscard]] bool accepts_touchpad_manipulation() const;
    // A scale other than 1 zooms about the anchor (the delta ignored); else the delta pans.
    void apply_touchpad_manipulation(QPointF pan_delta, double scale, QPointF anchor);
    // Asks the top-level window for a frame: its next update request paces
    // the view's animation and is then passed on to flush the backing store.
    // False without a native window.
    bool request_navigation_frame();

    // ---- Wheel and native zoom gestures (canvas_wheel_input.cpp). Smooth
    // (trackpad) scrolling pans, or zooms with Alt; notched wheels zoom by
    // 1.1 per notch (when the wheel zooms) or scroll 60 pixels.
    [[nodiscard]] static bool wheel_event_is_continuous_scroll(const QWheelEvent& event);
    [[nodiscard]] static double wheel_zoom_factor(const QWheelEvent& event);
    // 1.004 raised to the amount.
    [[nodiscard]] static double continuous_scroll_zoom_factor(double amount);
    // A pinch: zooms by 1 + value about the gesture's position.
    bool handle_native_gesture(QNativeGestureEvent* event);

    // ---- View rotation (canvas_view_rotation.cpp). The view turns about the
    // centre of the view content rectangle; a rotate-view drag snaps to 15°
    // with Shift and a cancelled one restores the angle of its press.
    [[nodiscard]] bool rotating_view() const noexcept { return rotate_view_drag_; }
    void begin_rotate_view_drag(QPointF widget_point);
    void update_rotate_view_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers);
    void end_rotate_view_drag(bool cancel);
    // The compass and angle label, only while rotating.
    void draw_rotate_view_compass(QPainter& painter) const;
    // While open, overlay code computes unturned geometry and the painter
    // (taken by the outermost scope only) turns it into place.
    class UprightOverlayScope {
    public:
        UprightOverlayScope(CanvasWidget& canvas, QPainter* painter);
        ~UprightOverlayScope();
        UprightOverlayScope(const UprightOverlayScope&) = delete;
        UprightOverlayScope& operator=(const UprightOverlayScope&) = delete;

    private:
        CanvasWidget& canvas_;
        QPainter* painter_ = nullptr;
        bool active_ = false;
    };
    [[nodiscard]] int upright_overlay_depth() const noexcept { return upright_overlay_depth_; }
    // The turn by the rotation about the widget position of document (0, 0).
    [[nodiscard]] QTransform upright_overlay_to_widget() const;
    // A pointer position in the upright frame (unchanged in a scope or an unturned view).
    [[nodiscard]] QPointF upright_overlay_point(QPointF widget_point) const;
    [[nodiscard]] QPoint upright_overlay_point(QPoint widget_point) const;
    [[nodiscard]] QRect overlay_view_rect() const;
    [[nodiscard]] QRect overlay_exposed_rect(const QRect& exposed) const;

    // ---- Zoom and Hand tool gestures (canvas_zoom_tool.cpp).
    void set_zoom_scrubby(bool scrubby) noexcept { zoom_scrubby_ = scrubby; }
    // Refreshes the cursor of the Zoom tool when the value changes.
    void set_zoom_tool_zooms_out(bool zooms_out);
    // The option, inverted while the Zoom tool's zoom-out key is held.
    [[nodiscard]] bool zoom_tool_zoom_out_active(Qt::KeyboardModifiers modifiers) const;
    // The nearest point of the document to the widget point.
    [[nodiscard]] QPointF zoom_click_anchor(QPointF widget_point) const;
    // One step along the zoom ladder about the click's anchor.
    void zoom_click_step(QPointF widget_point, bool zoom_out);
    // The Zoom tool's scrubby drag: 1 % per pixel of horizontal movement.
    void apply_zoom_drag_step(double delta);
    // The Zoom tool's marquee while it is dragged.
    void draw_zoom_preview(QPainter& painter) const;
    [[nodiscard]] bool zoom_tool_press_held() const noexcept { return zoom_tool_press_.held; }
    bool begin_pan_at_global_position(QPoint global_position);
    bool pan_to_global_position(QPoint global_position);
    bool end_pan();

    // ---- Drag-edge auto-scroll (canvas_drag_edge_scroll.cpp): a live layer
    // move, a free-transform content drag or a text-selection drag held at or
    // past the view's edge scrolls the view and is replayed after each step;
    // drags of widgets over the canvas join through the external entry.
    [[nodiscard]] bool edge_scroll_drag_active() const noexcept;
    [[nodiscard]] DragEdgeScrollArea drag_edge_scroll_area() const;
    [[nodiscard]] DragEdgeScrollReach drag_edge_scroll_reach() const noexcept;
    void track_external_drag_edge_scroll(QPointF global_position, DragEdgeScrollReach reach,
                                         std::function<bool(QPointF global_position)> continue_callback);
    void end_external_drag_edge_scroll();
    // Scrolls the view against the step; false when nothing moved.
    bool scroll_view_for_drag(QPointF step);
    void replay_drag_move_after_edge_scroll();
    [[nodiscard]] DragEdgeScrollState drag_edge_scroll_state() const noexcept { return drag_edge_scroller_.state(); }
    [[nodiscard]] int drag_edge_scroll_mode() const noexcept { return drag_edge_mode_; }
    [[nodiscard]] int edge_scroll_count() const noexcept { return edge_scroll_count_; }
    void set_drag_edge_scroll_timer_enabled_for_testing(bool enabled) {
        drag_edge_scroller_.set_timer_enabled_for_testing(enabled);
    }
    bool step_drag_edge_scroll_for_testing() { return drag_edge_scroller_.step_for_testing(); }

    // Draws the whole image into a document rectangle in either kind of view.
    void draw_image_over_document_rect(QPainter& painter, const QRectF& document_rect, const QImage& image) const;

    // ---- Preview point handles (canvas_preview_points.cpp): points of a
    // filter's parameters shown as draggable handles; they take the pointer
    // before the tool within 10 widget pixels.
    using PreviewPointChanged = std::function<void(int index, QPointF document_position, bool final)>;
    // A dialog update during a drag keeps the dragged point where the user holds it.
    void set_preview_point_handles(std::vector<QPointF> points, PreviewPointChanged callback);
    void clear_preview_point_handles();
    [[nodiscard]] int preview_point_handle_count() const noexcept {
        return static_cast<int>(preview_point_handles_.size());
    }
    // (0, 0) for an invalid index.
    [[nodiscard]] QPointF preview_point_handle(int index) const;
    [[nodiscard]] QPointF preview_point_handle_widget_position(int index) const;
    // The nearest within the hit radius (the later at equal distance), or −1.
    [[nodiscard]] int preview_point_handle_at(QPointF widget_point) const;
    [[nodiscard]] int active_preview_point_handle() const noexcept { return preview_point_active_; }
    // Sets the handles' cursor; false when the tool's cursor applies.
    bool apply_preview_point_cursor();
    bool press_preview_point_handle(const QMouseEvent& event);
    bool move_preview_point_handle(const QMouseEvent& event, bool final);
    void draw_preview_point_handles(QPainter& painter) const;
    [[nodiscard]] bool navigation_frame_requested() const noexcept { return !frame_window_.isNull(); }
    // The tool's cursor for the current state: a theme's cursor for the tool
    // when it sets one, else the tool's own drawn cursor where it has one
    // (canvas_theme_cursor.cpp); the held modifiers choose its selection mode.
    void update_tool_cursor();
    void update_tool_cursor(Qt::KeyboardModifiers modifiers);
    // ---- Event routing (canvas_event_routing.cpp).

    // The tool cursor, unless a pan, zoom drag, transform handle drag or
    // colour pick owns the cursor; the window calls it after tool, theme and
    // activation changes.
    void refresh_tool_cursor();
    // A pointer gesture or a view gesture holds the pointer; touchpad view
    // gestures wait while it does.
    [[nodiscard]] bool view_gesture_blocked_by_pointer() const noexcept;
    // A pan started by the Hand tool, the middle button or the space bar runs.
    [[nodiscard]] bool panning() const noexcept { return pan_drag_.active; }
    // Refreshes the cursor and the tool's hover feedback when the value changes.
    void set_spacebar_panning(bool on);
    [[nodiscard]] bool spacebar_panning() const noexcept { return spacebar_panning_; }
    // The last widget position a press or move recorded.
    [[nodiscard]] QPoint last_widget_position() const noexcept { return last_widget_position_; }
    // A right press that opens the context menu on release, and where it was.
    [[nodiscard]] bool context_menu_pending() const noexcept { return context_menu_pending_; }
    [[nodiscard]] QPoint context_menu_press_position() const noexcept { return context_menu_press_position_; }
    [[nodiscard]] bool pressed_since_scroll_began() const noexcept { return pressed_since_scroll_began_; }
    void clear_pressed_since_scroll_began() noexcept { pressed_since_scroll_began_ = false; }
    // A Hand-tool click armed to zoom on release, and whether it zooms out.
    [[nodiscard]] bool hand_click_zoom_armed() const noexcept { return hand_click_zoom_armed_; }
    [[nodiscard]] bool hand_click_zooms_out() const noexcept { return hand_click_zoom_out_; }
    // The watch that reports device pixel ratio changes (tool cursor, full
    // repaint, view-changed notice).
    [[nodiscard]] DevicePixelRatioWatch& device_pixel_ratio_watch() noexcept { return *dpr_watch_; }

    // ---- Edit admission (canvas_edit_admission.cpp). Every refusal is a
    // status error and leaves the document and the snapshots as they were.

    // Checks that the edit target can be painted and takes the gesture's undo
    // snapshot under the label (through the before-edit hook); true when the
    // edit may go ahead.
    bool begin_edit(const QString& label);
    // The same checks and messages without a snapshot.
    bool can_begin_edit(const QString& label);
    // A layer-pixel edit of the active layer, whatever the edit target;
    // without `report` every refusal is silent.
    bool can_begin_pixel_edit(bool report);
    // Asks what to do about painting on a smart object (replacing any earlier hook).
    void set_smart_object_paint_prompt_callback(std::function<void(std::uint64_t layer_id)> callback);
    // The tool as the pointer uses it: the pen's eraser end turns the
    // brush-like tools into the Eraser when the pen settings ask for it.
    [[nodiscard]] CanvasTool effective_tool_for_input() const noexcept;
    [[nodiscard]] bool wheel_zooms() const noexcept { return wheel_zooms_; }
    [[nodiscard]] bool zoom_scrubby() const noexcept { return zoom_scrubby_; }
    [[nodiscard]] bool zoom_tool_zooms_out() const noexcept { return zoom_tool_zooms_out_; }

    // Edit lock while a preview dialog is open. Locking ends the gestures in
    // progress (a running paint stroke goes on to its end) and the canvas
    // then refuses edits; nothing happens when the value is unchanged.
    void set_edit_locked(bool locked);
    [[nodiscard]] bool edit_locked() const noexcept { return edit_locked_; }
    // Lets the selection tools work on the locked canvas (a filter preview
    // samples the new selection); turning it off while locked ends their gestures.
    void set_selection_edits_allowed_while_locked(bool allowed);
    [[nodiscard]] bool selection_edits_allowed_while_locked() const noexcept {
        return selection_edits_allowed_while_locked_;
    }
    // Selection edits are allowed while locked and the tool is a selection tool.
    [[nodiscard]] bool selection_tool_passes_edit_lock() const noexcept {
        return selection_edits_allowed_while_locked_ && is_selection_tool(tool_);
    }
    // Run before a selection tool samples pixels on the locked canvas; an
    // empty function clears it.
    void set_selection_sampling_callback(std::function<void()> callback);

    // The soft proof the window picked for this canvas; null shows RGB. A new
    // transform empties the proofed-image cache and the tiling tile.
    void set_proof_display_transform(std::shared_ptr<const CmykProofTransform> transform);
    // The image to draw for `image`: itself without a proof transform (or
    // for a null image), else its proofed RGBA8888 copy, made once per cache
    // key and kept in a most-recently-used list of at most 24 entries and
    // 512 MiB (a single larger image stays). The reference holds until the
    // next call.
    [[nodiscard]] const QImage& proof_display_image(const QImage& image) const;
    struct ProofedImage {
        qint64 key = 0;  // QImage::cacheKey of the source
        QImage image;
    };
    [[nodiscard]] const std::vector<ProofedImage>& proofed_images() const noexcept { return proofed_images_; }
    [[nodiscard]] const std::shared_ptr<const CmykProofTransform>& proof_display_transform() const noexcept {
        return proof_display_transform_;
    }

    // ---- The Ruler's measuring line (canvas_ruler_line.cpp), kept until it
    // is cleared or replaced; each change repaints and runs the ruler hook.
    [[nodiscard]] const std::optional<RulerLine>& ruler_line() const noexcept { return ruler_.line; }
    // Rounded to whole pixels; a line whose ends meet is removed.
    void set_ruler_line(const RulerLine& line);
    // Nothing when there is no line.
    void clear_ruler_line();
    // Puts back the line of the press; nothing without a drag.
    void cancel_ruler_drag();
    void notify_ruler_changed();
    [[nodiscard]] bool ruler_drag_active() const noexcept { return ruler_.drag_part != 0; }
    // 0 nothing, 1 start, 2 end, 3 protractor end, 4 the body.
    [[nodiscard]] int ruler_part_at(QPoint widget_point) const;
    void handle_ruler_press(const QMouseEvent* event);
    void update_ruler_drag(QPointF document_point, Qt::KeyboardModifiers modifiers);
    void finish_ruler_drag(const QMouseEvent* event);
    void update_ruler_cursor(QPoint widget_point);
    void draw_ruler_overlay(QPainter& painter) const;
    // Turns the layer about the centre of its transform box by degrees
    // (counterclockwise when positive) as one committed "Straighten Layer"
    // free transform; false when it could not.
    bool straighten_layer(std::uint64_t layer_id, double degrees);
    void set_ruler_changed_callback(std::function<void()> callback);

    // ---- View aids and input preferences (canvas_view_aids.cpp), handed in
    // by the main window. Each setter stores its value; those that change
    // what is drawn repaint.
    void set_rulers_visible(bool visible);
    void set_ruler_unit(MeasurementUnit unit);
    void set_show_outside_canvas(bool show);
    [[nodiscard]] bool show_outside_canvas() const noexcept { return show_outside_canvas_; }
    void set_grid_visible(bool visible);
    void set_pixel_grid_visible(bool visible);
    // Passed through valid_pixel_grid_min_zoom_percent.
    void set_pixel_grid_min_zoom_percent(int percent);
    void set_painted_pixel_outline_visible(bool visible);
    [[nodiscard]] bool painted_pixel_outline_visible() const noexcept {
        return view_aids_.painted_pixel_outline_visible;
    }
    void set_painted_pixel_outline_style(const PaintedPixelOutlineStyle& style);
    [[nodiscard]] const PaintedPixelOutlineStyle& painted_pixel_outline_style() const noexcept {
        return view_aids_.painted_pixel_outline_style;
    }
    // Stops drawing the outline while set (the image-trace command).
    void set_painted_pixel_outline_suspended(bool suspended);
    // Repaints when the outline is shown (after a stroke, a focus loss, a layer change).
    void refresh_painted_pixel_outline();

    // ---- Painted-pixel outline (canvas_painted_pixel_outline.cpp): a line
    // just outside the active pixel layer's painted pixels, drawn in device
    // pixels from the layer's presence pyramid and cached per view state.
    // Where the presence pyramid comes from: the layer, its revisions, the
    // covered rectangle and the mask offsets, relative to the layer's bounds.
    struct PaintedPixelsKey {
        std::uint64_t layer_id = 0;
        std::uint64_t pixel_revision = 0;
        std::uint64_t content_revision = 0;  // with a layer or vector mask, else 0
        QRect covered;
        QPoint mask_offset;
        QPoint vector_mask_offset;
        friend bool operator==(const PaintedPixelsKey&, const PaintedPixelsKey&) = default;
    };
    struct PaintedPixels {
        std::optional<PaintedPixelsKey> key;
        QPoint origin;  // document position of the pyramid's top-left pixel
        std::shared_ptr<const PixelPresence> presence;
    };
    // Everything one outline frame depends on.
    struct PaintedPixelFrameKey {
        QPoint origin;
        QRectF document_rect;
        QTransform transform;
        QSize widget_size;
        double device_pixel_ratio = 1.0;
        int line_width = 1;  // device pixels
        quint32 color = 0;
        bool deep_zoom = false;
        friend bool operator==(const PaintedPixelFrameKey&, const PaintedPixelFrameKey&) = default;
    };
    // The line width in device pixels: the style's width times the ratio,
    // rounded halves away from zero, at least 1.
    [[nodiscard]] static int painted_pixel_outline_line_width(int width, double ratio) noexcept;
    // The active layer when an outline is to be drawn for it, else null.
    [[nodiscard]] const Layer* painted_pixel_outline_layer() const;
    // Brings the presence record up to date; true when the outline must be drawn again.
    bool sync_painted_pixels(const Layer& layer);
    void draw_painted_pixel_outline(QPainter& painter, const QRectF& document_rect);
    // One frame in device pixels; `position` gets its device top-left.
    [[nodiscard]] QImage render_painted_pixel_outline(const PaintedPixelFrameKey& key, QPoint& position) const;
    [[nodiscard]] const PaintedPixels& painted_pixels() const noexcept { return painted_pixels_; }
    void set_guides_visible(bool visible);
    void set_guides_locked(bool locked);
    void set_snap_enabled(bool enabled);
    void set_snap_to_guides(bool on);
    void set_snap_to_grid(bool on);
    void set_snap_to_document(bool on);
    void set_snap_to_layers(bool on);
    void set_snap_to_selection(bool on);
    // Clamped to 1..64.
    void set_grid_subdivisions(int subdivisions);
    // 0 lines, anything above 0 dots.
    void set_grid_style(int style);
    void set_grid_color(const QColor& color);
    void set_guide_color(const QColor& color);
    [[nodiscard]] bool guides_visible() const noexcept { return view_aids_.guides_visible; }
    [[nodiscard]] bool guides_locked() const noexcept { return view_aids_.guides_locked; }
    [[nodiscard]] QColor guide_color() const { return view_aids_.guide_color; }
    [[nodiscard]] bool snap_enabled() const noexcept { return view_aids_.snap_enabled; }
    [[nodiscard]] bool snap_to_guides() const noexcept { return view_aids_.snap_to_guides; }
    [[nodiscard]] bool snap_to_grid() const noexcept { return view_aids_.snap_to_grid; }
    [[nodiscard]] bool snap_to_document() const noexcept { return view_aids_.snap_to_document; }
    [[nodiscard]] bool snap_to_layers() const noexcept { return view_aids_.snap_to_layers; }
    [[nodiscard]] bool snap_to_selection() const noexcept { return view_aids_.snap_to_selection; }

    // ---- Snapping (canvas_snapping.cpp): read-only queries in document
    // pixels that pull points, rectangles and moving layers onto guides, the
    // grid, the document's edges and centres, the selection's bounds and other
    // layers within 8 widget pixels. With snapping off or without a document
    // each returns its input. Nothing is cached between calls.
    struct SnapMatch {
        enum class Kind : std::uint8_t { Guide = 0, Grid = 1, Document = 2, Selection = 3, Layer = 4 };
        Kind kind = Kind::Guide;
        double position = 0.0;  // the matched line
        QRectF moving_rect;     // what of the moving content lies on the line after the move
        QRectF target_rect;     // the candidate's source; all zero for the grid
        bool valid = false;
    };
    struct SnapCandidate {
        double value = 0.0;
        QRectF source_rect;
        SnapMatch::Kind kind = SnapMatch::Kind::Guide;
    };
    struct RectsSnapResult {
        QPointF delta;
        SnapMatch x;
        SnapMatch y;
    };
    struct MoveSnapResult {
        QPoint delta;
        SnapMatch x;
        SnapMatch y;
    };
    // The matches the running Move, path or resize box drag snapped to:
    // x for the vertical line, y for the horizontal one.
    [[nodiscard]] const SnapMatch& vertical_snap_guide() const noexcept { return vertical_snap_guide_; }
    [[nodiscard]] const SnapMatch& horizontal_snap_guide() const noexcept { return horizontal_snap_guide_; }
    // Vertical lines go to `x`, horizontal ones to `y`, in the order guides,
    // document lines, selection, layers (bottom first, excluded ids skipped).
    void collect_snap_candidates(const std::vector<std::uint64_t>& excluded_layer_ids,
                                 std::vector<SnapCandidate>& x, std::vector<SnapCandidate>& y) const;
    void append_snap_target_candidates(std::vector<double>& x, std::vector<double>& y) const;
    [[nodiscard]] QPoint snapped_document_point(QPoint point) const;
    // Always whole pixels.
    [[nodiscard]] QPointF snapped_document_point_f(QPointF point) const;
    [[nodiscard]] QPoint snapped_rect_delta(const QRect& rect, QPoint delta) const;
    // Moves the marquee's moving corner onto a line; the grid beats every candidate.
    [[nodiscard]] QPoint snapped_marquee_current_point(QPoint anchor, QPoint current) const;
    // With `matches_only` the delta stays and only exact alignments (within
    // 0.000001 pixels) are reported.
    [[nodiscard]] RectsSnapResult snapped_rects_delta_with_matches(const std::vector<QRectF>& moving,
                                                                   const std::vector<std::uint64_t>& excluded_layer_ids,
                                                                   QPointF delta, bool round_result,
                                                                   bool matches_only) const;
    // The moving layers' frames snapped by a Move drag's delta, never to
    // themselves; whole pixels.
    [[nodiscard]] MoveSnapResult snapped_move_delta_with_matches(QPoint delta, bool matches_only) const;
    [[nodiscard]] QPoint snapped_move_delta(QPoint delta) const;
    // The Move tool with Control held: alignments are reported, nothing snaps.
    [[nodiscard]] bool move_tool_drag_skips_snap(Qt::KeyboardModifiers modifiers) const noexcept;
    // The grid line of an axis nearest to `value`; none while the grid is
    // hidden, not snapped to, or its step is not positive.
    [[nodiscard]] std::optional<double> nearest_snap_grid_line(double value, bool horizontal_axis) const;

    // ---- Guides (canvas_guides.cpp). Guides are document lines in 1/32
    // pixel; every change of the list goes through the before-edit hook with
    // its undo label and ends in a document change. Locked guides can be
    // selected but not moved, cleared or deleted.
    void add_guide(GuideOrientation orientation, std::int32_t position);
    void clear_guides();
    void clear_selected_guides();
    [[nodiscard]] bool has_selected_guides() const noexcept;
    void clear_guide_selection();
    [[nodiscard]] int selected_guide_index() const noexcept { return guide_selection_index_; }
    // The latest guide within 4 widget pixels, or −1.
    [[nodiscard]] int guide_at_widget_position(QPoint widget_point) const;
    void begin_guide_drag(int index, QPoint widget_point);
    void begin_new_guide_drag(QPoint widget_point);
    void update_guide_drag(QPoint widget_point, Qt::KeyboardModifiers modifiers);
    void finish_guide_drag(QPoint widget_point, Qt::KeyboardModifiers modifiers);
    void cancel_guide_drag();
    void apply_guide_drag_cursor();
    [[nodiscard]] bool guide_drag_active() const noexcept { return guide_drag_; }
    // A guide as the drag holds it: orientation and position in 1/32 pixel.
    struct GuideLine {
        GuideOrientation orientation{};
        std::int32_t position = 0;
        friend bool operator==(const GuideLine&, const GuideLine&) = default;
    };
    // What the dragged guide would become if released now.
    [[nodiscard]] GuideLine current_drag_guide() const noexcept { return guide_drag_state_.current; }
    [[nodiscard]] bool guide_drag_removes_on_release() const noexcept { return guide_drag_state_.remove_on_release; }
    // Horizontal from the top bar, vertical from the left bar and the corner;
    // swapped in a view turned between 45 and 135 degrees either way.
    [[nodiscard]] GuideOrientation guide_orientation_from_ruler(QPoint widget_point) const;
    // An invalid colour counts as none; a valid one is made opaque.
    void set_backdrop_color_override(std::optional<QColor> color);
    void set_target_path_visible(bool visible);
    void set_show_selection_edges(bool show);
    void set_extras_covered(std::uint32_t covered);
    // ---- Dynamic Vector Preview (canvas_vector_preview.cpp).
    // Drops the cached vector preview; turning it off reports an empty status.
    void set_vector_preview_enabled(bool enabled);
    [[nodiscard]] bool vector_preview_enabled() const noexcept { return view_aids_.vector_preview_enabled; }
    [[nodiscard]] const QString& vector_preview_status() const noexcept { return vector_preview_status_text_; }
    // Called with each new status text and whether it tells of a fallback.
    void set_vector_preview_status_callback(std::function<void(QString, bool)> callback);
    [[nodiscard]] bool vector_preview_available_for_view() const;
    [[nodiscard]] VectorPreviewView vector_preview_view() const;
    [[nodiscard]] bool vector_preview_settled() const;
    // Start of every paint: starts, keeps or cancels the render of the view.
    void prepare_vector_preview();
    // The sharp image over the pixel content; false when none was drawn.
    bool draw_vector_preview(QPainter& painter, const QRect& exposed);
    void report_vector_preview_status(const QString& text, bool fallback);
    [[nodiscard]] bool vector_preview_render_in_flight() const noexcept { return vector_preview_in_flight_; }
    [[nodiscard]] const QImage& vector_preview_image() const noexcept { return vector_preview_image_; }

    // View > Extras. While selection edges are covered they follow the switch.
    void set_extras_visible(bool visible);
    // Hides or shows the extras and reports "Showing extras" or "Hiding
    // extras"; a selection made while they were hidden shows its edges, and
    // the first toggle then hides only those edges.
    void toggle_extras_visible();
    // Extras are visible or the item is not covered.
    [[nodiscard]] bool extra_shown(ViewExtra extra) const noexcept;
    void set_selection_edges_visible(bool visible);
    [[nodiscard]] bool selection_edges_visible() const noexcept { return selection_edges_visible_; }
    [[nodiscard]] bool show_selection_edges() const noexcept { return view_aids_.show_selection_edges; }
    [[nodiscard]] bool selection_edges_drawn() const noexcept {
        return selection_edges_visible_ && view_aids_.show_selection_edges;
    }
    [[nodiscard]] bool rulers_visible() const noexcept { return view_aids_.rulers_visible; }
    [[nodiscard]] MeasurementUnit ruler_unit() const noexcept { return view_aids_.ruler_unit; }
    // Document pixels per ruler unit along the axis: 1 for pixels and without
    // a document, a hundredth of the side for percent, else the print resolution.
    [[nodiscard]] double ruler_pixels_per_unit(bool horizontal) const;
    // The ruler's unit menu, run modally at the global position; the chosen
    // unit goes to the hook, or to the canvas itself without one.
    void show_ruler_unit_menu(QPoint global_position);
    void set_ruler_unit_change_requested_callback(std::function<void(MeasurementUnit)> callback);
    // Rulers shown and the point over either bar, the corner included.
    [[nodiscard]] bool over_ruler_bars(QPoint widget_point) const noexcept;
    // Rulers shown and the point in the top or left bar; the corner is in neither.
    [[nodiscard]] bool widget_position_in_ruler(QPoint widget_point) const noexcept;
    [[nodiscard]] bool grid_visible() const noexcept { return view_aids_.grid_visible; }
    [[nodiscard]] QColor grid_color() const { return view_aids_.grid_color; }
    // The pixel grid is on, its extra shown and the device zoom reaches the threshold.
    [[nodiscard]] bool pixel_grid_drawn() const;
    // Unrotated, and at 600 % device zoom or with the pixel grid drawn: pixels
    // are drawn as sharp blocks.
    [[nodiscard]] bool deep_zoom_pixels_active() const;
    [[nodiscard]] const std::optional<QColor>& backdrop_color_override() const noexcept {
        return view_aids_.backdrop_color_override;
    }
    // The override, else the theme's canvas backdrop.
    [[nodiscard]] QColor backdrop_color() const;
    // Fills the pasteboard area with the backdrop colour.
    void fill_pasteboard(QPainter& painter, const QRectF& rect) const;
    void set_backdrop_color_change_requested_callback(std::function<void(std::optional<QColor>)> callback);
    void set_custom_backdrop_color_requested_callback(std::function<void()> callback);
    [[nodiscard]] const CanvasViewAids& view_aids() const noexcept { return view_aids_; }

    // The percentages are clamped to 1..100 again; turning pen input off
    // forgets the last pen sample.
    void set_pen_input_settings(PenInputSettings settings);
    [[nodiscard]] const PenInputSettings& pen_input_settings() const noexcept { return pen_input_settings_; }
    void set_wheel_zooms(bool zooms) noexcept { wheel_zooms_ = zooms; }
    void set_scroll_device(ScrollDevicePreference device) noexcept { scroll_device_ = device; }
    [[nodiscard]] ScrollDevicePreference scroll_device() const noexcept { return scroll_device_; }
    void set_shift_keeps_transform_aspect(bool keeps) noexcept { shift_keeps_transform_aspect_ = keeps; }
    [[nodiscard]] bool shift_keeps_transform_aspect() const noexcept { return shift_keeps_transform_aspect_; }
    void set_show_transform_drag_values(bool show) noexcept { show_transform_drag_values_ = show; }
    void set_snap_transforms_to_pixel_grid(bool snap) noexcept { snap_transforms_to_pixel_grid_ = snap; }
    // Called for the pen button actions 5 to 10; an empty function removes it.
    void set_pen_button_action_callback(std::function<void(PenButtonAction)> callback);
    [[nodiscard]] const std::function<void(PenButtonAction)>& pen_button_action_callback() const noexcept {
        return pen_button_action_callback_;
    }

    // Tool and edit target (canvas_edit_target.cpp).
    [[nodiscard]] CanvasTool tool() const noexcept { return tool_; }
    // Ends what belongs to the old tool; the same tool only refreshes the cursor.
    void set_tool(CanvasTool tool);
    [[nodiscard]] LayerEditTarget layer_edit_target() const noexcept { return edit_target_; }
    // Where edits go; the channel view follows (a component target shows its
    // component, in gray). Nothing happens when the target is unchanged.
    void set_layer_edit_target(LayerEditTarget target);
    // An alpha channel of the document; MaskHidden shows it in gray. A channel
    // the document lacks returns the target to content.
    void set_document_channel_edit_target(std::uint64_t channel_id, MaskDisplayMode mode);
    [[nodiscard]] MaskDisplayMode mask_display_mode() const noexcept { return mask_display_mode_; }
    void set_mask_display_mode(MaskDisplayMode mode);
    void invalidate_mask_display();
    // A component target, or back to content with the mask display hidden.
    void set_component_channel_preview(LayerEditTarget target);
    [[nodiscard]] ChannelView channel_view() const noexcept { return channel_view_; }
    // Ignored when no component is visible, a bit lies outside the model or
    // the view is unchanged.
    void set_channel_view(ChannelView view);
    [[nodiscard]] static LayerEditTarget layer_edit_target_for(ChannelViewTarget target) noexcept;
    [[nodiscard]] static ChannelViewTarget channel_view_target_for(LayerEditTarget target) noexcept;
    [[nodiscard]] std::optional<std::uint64_t> active_document_channel_id() const noexcept;
    [[nodiscard]] bool editing_document_channel() const;
    [[nodiscard]] const DocumentChannel* active_document_channel_const() const;
    // The edited channel exists and is an alpha channel.
    [[nodiscard]] bool document_channel_is_editable() const;
    void set_auto_select_layer(bool on) noexcept { auto_select_layer_ = on; }
    void set_auto_select_target(MoveAutoSelectTarget target) noexcept { auto_select_target_ = target; }
    [[nodiscard]] const Layer* active_pixel_layer() const;
    [[nodiscard]] std::optional<QRect> active_layer_document_rect() const;
    void set_show_transform_controls(bool on);
    void hide_move_transform_box_until_layer_pick();
    void show_move_transform_box_for_layer_pick();
    // The document copy taken when edits were locked over an up-to-date display.
    [[nodiscard]] const std::shared_ptr<const Document>& locked_document_snapshot() const noexcept {
        return locked_document_snapshot_;
    }

    // Shapes and paths.
    [[nodiscard]] bool pixel_shapes_stay_pending() const noexcept { return pixel_shapes_stay_pending_; }
    [[nodiscard]] int shape_style() const noexcept { return shape_style_; }
    [[nodiscard]] QSize shape_fixed_size() const noexcept { return shape_fixed_size_; }
    [[nodiscard]] int vector_tool_mode() const noexcept { return vector_tool_mode_; }
    [[nodiscard]] bool target_path_visible() const noexcept { return target_path_visible_; }

    // ---- Polygon and custom shape drags (canvas_polygon_shapes.cpp). The
    // setters clamp as noted, then repaint a pending pixel shape.

    void set_polygon_sides(int sides);             // 3..100
    void set_polygon_star_inset(int percent);      // 0..99
    void set_polygon_corner_radius(int radius);    // 0..30000
    void set_polygon_inner_radius(int radius);     // 0..30000
    void set_polygon_left_curve(int curve);        // -200..200
    void set_polygon_right_curve(int curve);       // -200..200
    [[nodiscard]] int polygon_sides() const noexcept { return polygon_sides_; }
    [[nodiscard]] int polygon_star_inset() const noexcept { return polygon_star_inset_; }
    [[nodiscard]] int polygon_corner_radius() const noexcept { return polygon_corner_radius_; }
    [[nodiscard]] int polygon_inner_radius() const noexcept { return polygon_inner_radius_; }
    [[nodiscard]] int polygon_left_curve() const noexcept { return polygon_left_curve_; }
    [[nodiscard]] int polygon_right_curve() const noexcept { return polygon_right_curve_; }
    // Repaints a pending pixel shape, whose preview follows the shape settings.
    void pending_pixel_shape_inputs_changed();

    // ---- Pending pixel shapes (canvas_pending_pixel_shape.cpp): a pixel
    // Rect, Ellipse, Polygon or Custom Shape kept in its box until committed
    // as one "Shape" step or cancelled.
    struct PendingPixelShape {
        // Everything the cached preview depends on.
        struct Inputs {
            QRectF box;
            double shape_angle = 0.0;
            double rotation = 0.0;
            ShapePixelStyle style;
            QRgb color = 0;
            int brush_size = 0;
            int brush_opacity = 0;
            int brush_softness = 0;
            int corner_radius = 0;
            int polygon_sides = 0;
            int polygon_star_inset = 0;
            int polygon_corner_radius = 0;
            int polygon_inner_radius = 0;
            int polygon_left_curve = 0;
            int polygon_right_curve = 0;
            const VectorPath* custom_shape = nullptr;
            bool grayscale_target = false;
            QSize document_size;

            friend bool operator==(const Inputs&, const Inputs&) = default;
        };
        CanvasTool tool = CanvasTool::Rect;
        std::optional<std::uint64_t> layer_id;  // painted into this layer
        QRectF box;                              // before rotation, document pixels
        double shape_angle = 0.0;                // the polygon's own orientation, radians
        double rotation = 0.0;                   // of the box about its centre, degrees
        std::optional<Inputs> inputs;
        QImage preview;  // premultiplied ARGB; null when nothing is cached
        QPoint preview_origin;
    };
    // Turning it off commits a pending shape first.
    void set_pixel_shapes_stay_pending(bool on);
    [[nodiscard]] bool tool_keeps_pixel_shapes_pending() const noexcept;
    [[nodiscard]] bool has_pending_pixel_shape() const noexcept { return pending_pixel_shape_ != nullptr; }
    // Replaces any pending shape without committing it.
    void begin_pending_pixel_shape(CanvasTool tool, QRectF box, double shape_angle);
    [[nodiscard]] std::optional<QRectF> pending_pixel_shape_box() const;
    [[nodiscard]] double pending_pixel_shape_angle() const noexcept;
    void set_pending_pixel_shape_geometry(QRectF box, double rotation);
    void set_pending_pixel_shape_box(QRectF box);
    // Keeps the top-left corner of the turned box; both sides must be positive.
    void set_pending_pixel_shape_size(QSize size);
    void cancel_pending_pixel_shape();
    // False when nothing was committed.
    bool commit_pending_pixel_shape();
    void set_pending_pixel_shape_changed_callback(std::function<void()> callback);
    [[nodiscard]] QRect pending_pixel_shape_widget_rect(QRectF box, double rotation) const;
    [[nodiscard]] VectorPath pending_pixel_shape_path(const PendingPixelShape& shape) const;
    void refresh_pending_pixel_shape_preview(PendingPixelShape& shape) const;
    void draw_pending_pixel_shape(QPainter& painter);
    QRect paint_pending_pixel_shape(const PendingPixelShape& shape);
    // The chosen custom shape, drawn into the unit square.
    void set_custom_shape_path(std::shared_ptr<const VectorPath> path);
    [[nodiscard]] const VectorPath* custom_shape_path() const noexcept { return custom_shape_path_.get(); }
    void set_custom_shape_keep_proportions(bool keep) noexcept { custom_shape_keep_proportions_ = keep; }
    [[nodiscard]] bool custom_shape_keep_proportions() const noexcept { return custom_shape_keep_proportions_; }
    // Told of a Polygon drag that ends on the vector road; without it the
    // polygon arrives as a closed path through the vector-path callback.
    void set_polygon_committed_callback(std::function<void(LiveShapeParams)> callback);
    // Copies the flank curves, corner radius and inner radius into the shape.
    void apply_polygon_tool_shaping(LiveShapeParams& params) const;
    // Points are document pixels: the polygon's centre and the dragged vertex.
    [[nodiscard]] double polygon_drag_angle(QPointF start, QPointF current) const;
    [[nodiscard]] LiveShapeParams polygon_drag_params(QPointF start, QPointF current) const;
    [[nodiscard]] PathSubpath polygon_drag_subpath(QPointF start, QPointF current) const;
    void commit_polygon_drag(QPointF start, QPointF current);
    // `rect` is where the unit square of the custom shape goes.
    void commit_custom_shape_drag(QRectF rect);
    // The custom shape mapped onto `rect`; empty without a shape.
    [[nodiscard]] VectorPath custom_shape_in_rect(QRectF rect) const;

    // ---- Shape tool settings and drags (canvas_shape_drag.cpp). Setters
    // clamp as noted and repaint a running drag.

    // True fills without stroking, false strokes without filling.
    void set_fill_shapes(bool fill);
    [[nodiscard]] bool fill_shapes() const noexcept { return shape_pixel_style_.fill && !shape_pixel_style_.stroke; }
    void set_shape_pixel_style(const ShapePixelStyle& style);
    [[nodiscard]] const ShapePixelStyle& shape_pixel_style() const noexcept { return shape_pixel_style_; }
    // Negative radii become 0.
    void set_shape_corner_radius(int radius);
    [[nodiscard]] int shape_corner_radius() const noexcept { return shape_corner_radius_; }
    // 0 Shape, 1 Path, 2 Pixels; other values are ignored.
    void set_vector_tool_mode(int mode);
    void set_shape_style(MarqueeStyle style);
    // Each side clamped to 1..30000; in the Fixed Ratio style the ratio's terms.
    void set_shape_fixed_size(int width, int height);
    void set_fill_opacity(int percent) noexcept { fill_opacity_ = std::clamp(percent, 0, 100); }
    void set_fill_softness(int percent) noexcept { fill_softness_ = std::clamp(percent, 0, 100); }
    void set_fill_tolerance(int tolerance) noexcept { fill_tolerance_ = std::clamp(tolerance, 0, 255); }
    void set_fill_contiguous(bool contiguous) noexcept { fill_contiguous_ = contiguous; }
    // Told of a Line, Rect or Ellipse drag that ends in Shape or Path mode:
    // kind, box, raw start and end.
    void set_vector_shape_drawn_callback(std::function<void(LiveShapeKind, QRectF, QPointF, QPointF)> callback);
    // Told of a click (press and release on one pixel) of Rect, Ellipse, Polygon or Custom Shape in Shape or
    // Path mode, instead of a shape: the tool and the clicked document point.
    void set_shape_create_requested_callback(std::function<void(CanvasTool, QPointF)> callback);
    // The inclusive box of a drag of the current tool from `start` to `current`.
    [[nodiscard]] QRect shape_drag_rect(QPoint start, QPoint current) const;
    [[nodiscard]] bool shape_drag_active() const noexcept { return shape_drag_.active; }
    [[nodiscard]] QPoint shape_drag_start() const noexcept { return shape_drag_.start; }
    [[nodiscard]] QPoint shape_drag_current() const noexcept { return shape_drag_.current; }
    // Ends a running shape or gradient drag without drawing.
    void cancel_shape_drag();

    // ---- On-canvas edits of the selected live shape (canvas_shape_points.cpp,
    // canvas_shape_resize_box.cpp). The canvas never writes the layer or path:
    // every accepted step goes out through the callbacks with a run id that is
    // the same for all reports of one drag.
    enum class ShapePoint : int { none = 0, first = 1, second = 2 };
    // kind 0 polygon (centre, first vertex), 1 line (start, end); document pixels.
    struct ShapeLivePoints {
        int kind = 0;
        std::uint64_t layer_id = 0;
        LiveShapeParams params;
        int group = 0;
        QPointF first_point;
        QPointF second_point;
    };
    struct ShapePointDrag {
        std::uint64_t layer_id = 0;
        int kind = 0;
        ShapePoint point = ShapePoint::none;
        LiveShapeParams start_params;
        LiveShapeParams current_params;
        QPointF press_widget_position;
        QPointF press_document_position;
        QPointF grab_offset;
        std::vector<QRectF> snap_bounds;
        bool moved = false;
        bool changed = false;
        std::uint64_t run_id = 0;
    };
    struct ShapeResizeDrag {
        bool pending_pixel_shape = false;
        std::uint64_t layer_id = 0;
        std::uint64_t path_id = 0;
        bool has_path = false;
        TransformHandle handle = TransformHandle::None;
        QRectF start_box;
        QRectF box;
        double start_angle = 0.0;  // degrees
        double angle = 0.0;
        QPointF press_widget_position;
        QPointF press_document_position;
        QPointF last_widget_position;
        QPointF grab_offset;
        bool moved = false;
        bool changed = false;
        std::uint64_t run_id = 0;
    };
    using ShapePointCallback =
        std::function<void(std::uint64_t, const LiveShapeParams&, ShapeResizePhase, std::uint64_t)>;
    using ShapeResizeCallback = std::function<void(const ShapeBoxEdit&, ShapeResizePhase, std::uint64_t)>;

    // The shape layer, or document path, the points and the box work on.
    [[nodiscard]] const Layer* shape_resize_layer() const;
    [[nodiscard]] std::optional<std::uint64_t> shape_resize_document_path() const;
    [[nodiscard]] std::optional<ShapeLivePoints> shape_live_points_of(const Layer& layer) const;
    [[nodiscard]] std::optional<ShapeLivePoints> shape_live_points() const;
    [[nodiscard]] ShapePoint shape_point_at(QPointF widget_point) const;
    bool press_shape_point(const QMouseEvent& event);
    void update_shape_point_drag(QPointF widget_point);
    void release_shape_point(const QMouseEvent& event);
    void cancel_shape_point_drag();
    void set_shape_point_hover(ShapePoint point);
    [[nodiscard]] ShapePoint shape_point_hover() const noexcept { return shape_point_hover_; }
    bool apply_shape_point_cursor(QPointF widget_point);
    void draw_shape_points(QPainter& painter) const;
    void set_shape_point_callback(ShapePointCallback callback);
    [[nodiscard]] const std::optional<ShapePointDrag>& shape_point_drag() const noexcept { return shape_point_drag_; }

    [[nodiscard]] static QRectF turned_rect_bounds(const QRectF& rect, double angle);
    [[nodiscard]] std::optional<QRectF> shape_resize_box_rect() const;
    [[nodiscard]] double shape_resize_box_angle() const;
    [[nodiscard]] TransformHandle shape_resize_handle_at(QPoint widget_point) const;
    bool press_shape_resize_handle(const QMouseEvent& event);
    bool move_shape_resize_handle(const QMouseEvent& event);
    void update_shape_resize_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers);
    bool release_shape_resize_handle(const QMouseEvent& event);
    void cancel_shape_resize_drag();
    void abandon_shape_resize_drag();
    bool apply_shape_resize_cursor(QPoint widget_point);
    void draw_shape_resize_frame(QPainter& painter);
    void draw_shape_resize_handles(QPainter& painter) const;
    void refresh_shape_resize_box();
    void set_shape_resize_callback(ShapeResizeCallback callback);
    [[nodiscard]] const std::optional<ShapeResizeDrag>& shape_resize_drag() const noexcept {
        return shape_resize_drag_;
    }

    // ---- Shape drag previews (canvas_shape_preview.cpp).
    // How a vector shape will look, as the window's shape settings make it.
    struct ShapePreviewAppearance {
        QBrush fill;
        bool stroke_enabled = false;
        QBrush stroke;
        double stroke_width = 0.0;         // document pixels
        std::uint8_t stroke_alignment = 1;  // 0 inside, 1 centre, 2 outside
        std::uint8_t stroke_join = 0;       // 0 miter, 1 round, 2 bevel
        std::uint8_t stroke_cap = 0;        // 0 butt, 1 round, 2 square
        double miter_limit = 4.0;
        std::vector<double> dashes;  // in stroke widths; empty is solid
        double dash_offset = 0.0;
        int line_weight = 1;  // document pixels
    };
    // Asked while a vector shape drag is previewed.
    void set_shape_preview_appearance_callback(std::function<std::optional<ShapePreviewAppearance>()> callback);
    // The dragged shape in widget coordinates.
    [[nodiscard]] QPainterPath shape_drag_preview_path(double weight) const;
    [[nodiscard]] QPainterPath shape_drag_preview_outline() const;
    [[nodiscard]] bool shape_drag_fill_shows_outline() const;
    // False when the preview path is empty.
    bool draw_shape_appearance_preview(QPainter& painter, const ShapePreviewAppearance& appearance);
    [[nodiscard]] bool pending_pixel_shape_uses_channel_preview() const;
    // `box` is inclusive, in widget pixels.
    static void paint_pixel_shape_preview(QPainter& painter, bool ellipse, QRect box, double corner_radius,
                                          const PixelShapeStyle& style, QColor fill, QColor stroke, double zoom);
    // Widget points p1 to p2; the end dots when `show_handles`.
    void draw_gradient_drag_preview(QPainter& painter, QPoint p1, QPoint p2, bool makes_fill_layer,
                                    bool show_handles);
    // About 160000 samples of the gradient over `target` (widget pixels) at most.
    [[nodiscard]] static QBrush sampled_gradient_preview_brush(GradientMethod method, QPointF p1, QPointF p2,
                                                               const std::vector<GradientStop>& stops, bool reverse,
                                                               bool grayscale, QRectF target, float opacity);

    // ---- Crop session (canvas_crop_session.cpp): the Crop tool's box in
    // document pixels (edges inclusive) and its angle; the commit hands both
    // to the window, which crops and ends the session.
    [[nodiscard]] bool crop_session_active() const noexcept { return crop_.active; }
    [[nodiscard]] double crop_session_angle() const noexcept { return crop_.angle; }
    [[nodiscard]] std::optional<QRect> crop_session_rect() const;
    [[nodiscard]] bool crop_session_has_changes() const;
    [[nodiscard]] bool crop_session_can_reset() const;
    // (0, 0)-(width − 1, height − 1); null without a document.
    [[nodiscard]] QRect canvas_document_rect() const;
    // The largest box of the ratio centred in `rect`; `rect` without a ratio.
    [[nodiscard]] QRect ratio_fitted_crop_rect(QRect rect) const;
    // Terms at or below 0 are stored as 0 (no ratio); others within 0.001..10000.
    void set_crop_ratio(double width, double height);
    void swap_crop_ratio();
    [[nodiscard]] double crop_ratio_width() const noexcept { return crop_.ratio_width; }
    [[nodiscard]] double crop_ratio_height() const noexcept { return crop_.ratio_height; }
    void set_crop_keep_proportions(bool keep) noexcept { crop_.keep_proportions = keep; }
    [[nodiscard]] bool crop_keep_proportions() const noexcept { return crop_.keep_proportions; }
    // A new size about the box's centre; ignored unless positive.
    void set_crop_session_size(QSize size);
    void nudge_crop_rect(QPoint delta);
    void begin_default_crop_session();
    void follow_selection_into_crop_session();
    void reset_crop_session_to_canvas();
    void reset_crop_session_state();
    void commit_crop_session();
    void cancel_crop_session();
    void notify_crop_session_changed();
    void set_crop_commit_requested_callback(std::function<void(QRect, double)> callback);
    void set_crop_session_changed_callback(std::function<void()> callback);
    // The crop box's composition guide, in the order of the options bar's overlay list.
    enum class CropOverlay : int { None = 0, Thirds, Grid, Diagonal, Triangle, GoldenRatio, GoldenSpiral };
    // The guide, its quarter turns (0..3) and whether it shows only while
    // dragging, and the shield and cropped-area options the box is drawn with.
    void set_crop_overlay(CropOverlay overlay, int quarter_turns, bool only_while_dragging);
    [[nodiscard]] CropOverlay crop_overlay() const noexcept { return crop_overlay_.overlay; }
    [[nodiscard]] int crop_overlay_turns() const noexcept { return crop_overlay_.quarter_turns; }
    [[nodiscard]] bool crop_overlay_only_while_dragging() const noexcept { return crop_overlay_.only_while_dragging; }
    // The opacity is clamped to 0..100 and the colour made opaque (black when invalid).
    void set_crop_overlay_options(const CropOverlayOptions& options);
    [[nodiscard]] const CropOverlayOptions& crop_overlay_options() const noexcept { return crop_overlay_options_; }
    // Whether layers moved onto or off artboards join or leave them, and the
    // size the Artboard tool gives new artboards: kept for the artboard tool.
    void set_artboard_auto_nest(bool on) noexcept { artboard_auto_nest_ = on; }
    // ---- Artboards under the Move tool (canvas_move_artboards.cpp).
    // Told the ids of layers that joined or left an artboard.
    void set_layers_moved_callback(std::function<void(const std::vector<std::uint64_t>&)> callback);
    // A left Move press the label press did not take: true when it drags an artboard.
    bool handle_move_tool_artboard_press(const QMouseEvent* event);
    // The artboard a Move press at the point would drag.
    [[nodiscard]] std::optional<std::uint64_t> move_artboard_target_at(QPoint widget_point,
                                                                       Qt::KeyboardModifiers modifiers) const;
    [[nodiscard]] std::vector<ArtboardNestMove> move_nest_moves_for_delta(QPoint offset) const;
    // The document a move preview renders from: the source, or a cached copy
    // with the nest moves of the offset applied.
    [[nodiscard]] const Document& move_patch_source(const Document& source, int detail_level, QPoint offset);
    // The artboard every moving layer ends in, which clips the preview.
    [[nodiscard]] std::optional<QRect> move_proxy_clip_document_rect(QPoint offset) const;
    [[nodiscard]] bool move_proxy_allowed_for_artboards() const;
    // A copy whose artboards holding moving layers no longer clip them.
    [[nodiscard]] Document move_proxy_snapshot_source(const Document& source) const;
    // The artboard whose label the hover outline highlights.
    [[nodiscard]] std::optional<std::uint64_t> move_hover_artboard() const noexcept {
        return move_hover_outline_shown_ && move_hover_artboard_label_ ? std::optional(move_hover_artboard_id_)
                                                                       : std::nullopt;
    }
    [[nodiscard]] bool artboard_auto_nest() const noexcept { return artboard_auto_nest_; }
    void set_artboard_default_size(QSize size) noexcept { artboard_default_size_ = size; }
    [[nodiscard]] QSize artboard_default_size() const noexcept { return artboard_default_size_; }
    // ---- Artboard tool (canvas_artboard_tool.cpp, canvas_artboard_overlay.cpp):
    // drags create, move and resize artboards, "+" buttons add one beside,
    // a label double-click renames; each edit leaves as a request.
    enum class ArtboardDragMode : int { None = 0, Create = 1, Move = 2, Resize = 3 };
    void set_artboard_edit_requested_callback(std::function<void(const ArtboardEditRequest&)> callback);
    void request_artboard_edit(const ArtboardEditRequest& request) const;
    [[nodiscard]] bool artboard_drag_active() const noexcept { return artboard_drag_.mode != ArtboardDragMode::None; }
    [[nodiscard]] ArtboardDragMode artboard_drag_mode() const noexcept { return artboard_drag_.mode; }
    [[nodiscard]] QRect artboard_drag_rect() const noexcept { return artboard_drag_.current_rect; }
    // The artboard owning the active layer: the one the Artboard tool acts on.
    [[nodiscard]] std::optional<std::uint64_t> selected_artboard_id() const;
    // The selection reduced to its roots when that is exactly one artboard.
    [[nodiscard]] std::optional<std::uint64_t> selected_root_artboard_id() const;
    [[nodiscard]] std::optional<std::uint64_t> artboard_label_at(QPoint widget_point) const;
    // The ArtboardSide of the "+" button under the point, or -1.
    [[nodiscard]] int artboard_add_button_at(QPoint widget_point) const;
    [[nodiscard]] TransformHandle artboard_handle_at(QPoint widget_point) const;
    [[nodiscard]] QRectF artboard_label_widget_rect(const Layer& artboard) const;
    [[nodiscard]] QRectF artboard_add_button_widget_rect(const QRect& artboard_rect, int side) const;
    [[nodiscard]] QRect artboard_create_rect(QPoint anchor, QPoint point, Qt::KeyboardModifiers modifiers) const;
    [[nodiscard]] QRect artboard_resize_rect(QPoint point, Qt::KeyboardModifiers modifiers) const;
    bool handle_artboard_press(const QMouseEvent* event);
    void update_artboard_drag(const QMouseEvent* event);
    void finish_artboard_drag(const QMouseEvent* event);
    void cancel_artboard_drag();
    bool handle_artboard_label_press(const QMouseEvent* event);
    bool handle_artboard_label_double_click(const QMouseEvent* event);
    void begin_artboard_move_drag(const Layer& artboard, const QMouseEvent* event);
    bool nudge_selected_artboard(QPoint offset);
    void update_artboard_tool_cursor(QPoint widget_point);
    void capture_artboard_drag_ghost();
    // A rectangle typed into the properties fields, shown as a drag would.
    void preview_artboard_rect(std::uint64_t id, QRect rect);
    void end_artboard_rect_preview();
    struct ArtboardLabelBacking {
        bool light = false;
        bool mixed = false;
    };
    [[nodiscard]] ArtboardLabelBacking artboard_label_backing(const std::vector<const Layer*>& artboards,
                                                              const QRectF& box) const;
    void draw_artboard_overlay(QPainter& painter) const;
    // Whether the perspective crop's corners get a grid drawn inside them.
    void set_perspective_crop_show_grid(bool show);
    [[nodiscard]] bool perspective_crop_show_grid() const noexcept { return perspective_crop_show_grid_; }
    // ---- Perspective crop (canvas_perspective_crop.cpp): corners in document
    // pixels, clockwise on screen, the side from corner 0 to 1 becoming the top.
    using PerspectiveCropQuad = std::array<QPointF, 4>;
    [[nodiscard]] bool perspective_crop_session_active() const noexcept { return perspective_crop_.corners.size() == 4; }
    // Corners placed, or a first press waiting for its release.
    [[nodiscard]] bool perspective_crop_session_pending() const noexcept;
    [[nodiscard]] std::optional<PerspectiveCropQuad> perspective_crop_quad() const;
    // False for another tool, no document, the edit lock or corners that are not strictly convex.
    bool set_perspective_crop_quad(const PerspectiveCropQuad& quad);
    void set_perspective_crop_commit_requested_callback(std::function<void(PerspectiveCropQuad)> callback);
    void commit_perspective_crop_session();
    void cancel_perspective_crop_session();
    [[nodiscard]] PerspectiveCropQuad perspective_crop_widget_quad() const;
    // 0..3 corners, 4 inside, 5..8 sides from corner i to i + 1, 9 rotate, −1 nothing.
    [[nodiscard]] int perspective_crop_part_at(QPoint widget_point) const;
    // The next side counterclockwise becomes the top.
    void turn_perspective_crop_top();
    // "Move Image Under Crop Box" with a session and the Crop tool: the view
    // turns against the box so that it stays upright.
    [[nodiscard]] bool crop_view_follows_box() const noexcept;
    // Sets the view turn for the box angle and puts the document point at the
    // widget point; false when the pan limits moved it.
    bool sync_crop_view_turn(QPointF document_point, QPointF widget_point);
    // The box and angle with the box centre at the widget point; false (and
    // nothing changed) when the view cannot be placed so.
    bool place_crop_box(QRect rect, double angle, QPointF widget_center);
    void center_crop_box_in_view();
    // Called when "Move Image Under Crop Box" changes.
    void apply_crop_move_image_change();
    [[nodiscard]] QPointF crop_box_center_document() const;
    // Crop box drags (canvas_crop_drag.cpp): drag-out, handle, move and
    // rotate drags and the straighten line, all in document pixels.
    [[nodiscard]] TransformHandle crop_handle_at(QPoint widget_point) const;
    [[nodiscard]] QRect crop_drag_rect(QPoint start, QPoint current) const;
    // The straighten command: armed only with a session and the Crop tool.
    void set_crop_straighten_armed(bool armed);
    [[nodiscard]] bool crop_straighten_armed() const noexcept { return crop_.straighten_armed; }
    void cancel_crop_straighten_line();
    [[nodiscard]] bool crop_straighten_line_active() const noexcept { return crop_.straighten_line_active; }
    [[nodiscard]] bool crop_drag_active() const noexcept {
        return crop_.drag_out_active || crop_.rotate_drag_active || crop_.drag_handle != TransformHandle::None;
    }

    // ---- Direct pixel drawing (canvas_shape_drawing.cpp). Each answers the
    // changed document rectangle; the caller has begun the undo step.
    QRect draw_line(QPoint p1, QPoint p2, bool erase);
    QRect draw_rectangle(QPoint p1, QPoint p2, bool erase);
    QRect draw_ellipse(QPoint p1, QPoint p2, bool erase);
    QRect draw_pixel_shape(QRect rect, ShapeKind kind, bool erase);
    QRect draw_mask_rectangle(QPoint p1, QPoint p2, bool erase);
    QRect draw_mask_ellipse(QPoint p1, QPoint p2, bool erase);
    QRect draw_shape_path_pixels(const VectorPath& path, bool erase);
    QRect draw_gradient(QPoint p1, QPoint p2);
    QRect draw_mask_gradient(QPoint p1, QPoint p2);
    [[nodiscard]] GradientOptions current_gradient_options() const;
    // A rectangle or ellipse of the pixel style into the grayscale target.
    QRect render_mask_shape(QRect rect, bool erase, ShapeKind kind);
    // The Fill tool on a grayscale target.
    QRect flood_fill_mask(QPoint document_point);
    // The shape tools' pixel style as a core style.
    [[nodiscard]] static PixelShapeStyle core_shape_style(const ShapePixelStyle& style, const QColor& primary,
                                                          int brush_size);
    [[nodiscard]] static QColor shape_paint_preview_color(const VectorFill& paint, const QColor& fallback);
    // One 8-bit pixel of at least three channels; erasing clears the alpha,
    // or writes the secondary colour without one.
    void draw_pixel(Layer& layer, QPoint point, QColor color, bool erase);

    // ---- Paint and retouch settings (canvas_paint_settings.cpp): what the
    // painting, gradient and retouching tools read at the moment of a stroke.
    // Setters clamp as noted and otherwise only store.

    // A colour of alpha 0 becomes opaque; on an indexed-palette document its
    // colour snaps to the palette unless a gray target is edited. A changed
    // colour resets its intensity to 0.
    void set_primary_color(const QColor& color);
    void set_secondary_color(const QColor& color);
    [[nodiscard]] QColor primary_color() const { return primary_color_; }
    [[nodiscard]] QColor secondary_color() const { return secondary_color_; }
    // HDR brightening in stops, written by the window's colour commands.
    void set_primary_color_intensity(double stops) noexcept { primary_color_intensity_ = stops; }
    void set_secondary_color_intensity(double stops) noexcept { secondary_color_intensity_ = stops; }
    [[nodiscard]] double primary_color_intensity() const noexcept { return primary_color_intensity_; }
    [[nodiscard]] double secondary_color_intensity() const noexcept { return secondary_color_intensity_; }
    // Edits go to a gray target: quick mask, a smart-filter mask, an existing
    // layer mask or an alpha channel.
    [[nodiscard]] bool editing_grayscale_target() const;
    // The palette lookup while the document edits an indexed palette, else null.
    [[nodiscard]] const PaletteSnapContext* palette_snap_context() const;
    // palette_snap_context, but null while a gray target is edited.
    [[nodiscard]] const PaletteSnapContext* palette_snap_for_edits() const;

    void set_gradient_method(GradientMethod method) noexcept { gradient_method_ = method; }
    [[nodiscard]] GradientMethod gradient_method() const noexcept { return gradient_method_; }
    void set_gradient_tool_mode(GradientToolMode mode);
    // The window's Gradient Fill layer maker, given the drag's start and end.
    void set_gradient_fill_drawn_callback(std::function<void(QPoint, QPoint)> callback);
    void set_gradient_reverse(bool reverse) noexcept { gradient_reverse_ = reverse; }
    // Clamped to 0..100.
    void set_gradient_opacity(int percent) noexcept { gradient_opacity_ = std::clamp(percent, 0, 100); }
    // A custom-stops definition without colour or opacity stops counts as none;
    // none means the default gradient.
    void set_gradient_definition(std::optional<GradientDefinition> definition);
    // A list becomes the custom gradient (gradient_from_tool_stops); none removes it.
    void set_gradient_stops(const std::optional<std::vector<GradientStop>>& stops);
    // None without a custom gradient, else effective_gradient_stops.
    [[nodiscard]] std::optional<std::vector<GradientStop>> gradient_stops() const;
    // The tool is Gradient in fill-layer mode with the hook set, quick mask off
    // and the edit target content.
    [[nodiscard]] bool gradient_drag_makes_fill_layer() const;
    // The custom gradient, else default_tool_gradient_definition.
    [[nodiscard]] GradientDefinition effective_gradient_definition() const;
    // The effective (or default) gradient with the current colours and intensities.
    [[nodiscard]] LayerStyleGradient resolved_gradient() const;
    [[nodiscard]] LayerStyleGradient default_resolved_gradient() const;
    // The resolved gradient as normalised tool stops.
    [[nodiscard]] std::vector<GradientStop> effective_gradient_stops() const;

    // Changing either forgets the established clone alignment or pattern origin.
    void set_clone_aligned(bool aligned);
    // A pattern without pixels or not 8-bit RGBA is stored as none.
    void set_pattern_stamp_pattern(std::optional<PatternResource> pattern);
    void set_pattern_stamp_aligned(bool aligned);
    // Source minus destination of the clone stroke, once fixed (by a stroke
    // or by hand); none lets the next stroke fix it. Ignored during a stroke.
    [[nodiscard]] std::optional<QPoint> clone_alignment_offset() const {
        return clone_offset_valid_ ? std::optional<QPoint>(clone_source_offset_) : std::nullopt;
    }
    void set_clone_alignment_offset(std::optional<QPoint> offset);
    // One of the four clone source slots. The live fields of the canvas are
    // the active slot's; the others are parked here.
    struct CloneSourceSlotState {
        bool has_source = false;
        QPoint source;
        QPoint offset;
        bool offset_valid = false;
        CloneSourceTransform transform;
    };
    // The live state for the active slot, the parked one for another slot
    // 0..3, the default state for any other number.
    [[nodiscard]] CloneSourceSlotState clone_source_slot_state(int slot) const;
    [[nodiscard]] int clone_source_slot() const noexcept { return clone_source_slot_; }
    // Clamped to 0..3; nothing during a stroke.
    void set_clone_source_slot(int slot);
    void set_clone_source_offset(QPoint offset);
    [[nodiscard]] const CloneSourceTransform& clone_source_transform() const noexcept {
        return clone_source_transform_;
    }
    // Stored normalised; nothing during a stroke.
    void set_clone_source_transform(const CloneSourceTransform& transform);
    // Told after every change of the source, slot, offset or transform.
    void set_clone_source_changed_callback(std::function<void()> callback) {
        on_clone_source_changed_ = std::move(callback);
    }
    void notify_clone_source_changed();
    // Whether the Clone tool's source key is held: the overlay hides then.
    void set_clone_overlay_alt_held(bool held);
    [[nodiscard]] bool clone_overlay_alt_held() const noexcept { return clone_overlay_alt_held_; }
    // Where the translucent source preview is centred, in widget pixels.
    [[nodiscard]] QPoint clone_overlay_center_widget() const;
    // The 20 × 20 widget pixels the sampled-point mark of a document pixel takes.
    [[nodiscard]] QRect retouch_source_indicator_widget_rect(QPoint document_point) const;
    void set_retouch_source_indicator(std::optional<QPoint> document_point);
    [[nodiscard]] const std::optional<QPoint>& retouch_source_indicator() const noexcept {
        return retouch_source_indicator_;
    }
    // The sampling image of a clone stroke: fixed at the press, copied from
    // its source in 64 × 64 tiles just before a tile is first read or changed.
    void take_clone_source_snapshot();
    void fill_clone_source_rect(const QRect& rect);
    // The source tiles the clone mapping reads for these destination pixels.
    void fill_clone_source_for_destination(const QRect& destination);
    [[nodiscard]] const QImage& clone_source_image() const noexcept { return clone_source_image_; }
    [[nodiscard]] bool clone_source_is_lazy() const noexcept { return lazy_clone_source_.has_value(); }
    [[nodiscard]] std::int64_t clone_source_tiles_filled() const noexcept { return clone_source_tiles_filled_; }
    // The Pattern Stamp press: false without a pattern; fixes the pattern
    // origin unless an aligned stroke already did.
    bool begin_pattern_stamp_stroke(QPoint press_point);
    [[nodiscard]] const std::optional<QPoint>& pattern_stamp_origin() const noexcept { return pattern_stamp_origin_; }
    void set_pattern_stamp_origin(std::optional<QPoint> origin) noexcept { pattern_stamp_origin_ = origin; }
    // Clamped to 1..7.
    void set_healing_diffusion(int diffusion) noexcept { healing_diffusion_ = std::clamp(diffusion, 1, 7); }
    void set_healing_mode(HealingMode mode) noexcept { healing_mode_ = mode; }
    [[nodiscard]] bool healing_stroke_active() const noexcept { return healing_stroke_active_; }
    // The heal engine (canvas_heal.cpp): rewrites the masked pixels of `layer`
    // over `rect` (clipped to the document; `mask` holds a byte per pixel of it,
    // 0 known) with the texture of their mapped sources in `sample` (8-bit
    // RGBA, document size) and the colour of their surroundings. The pixels
    // written, null when none.
    QRect heal_mask_from_surroundings(QRect rect, const std::vector<std::uint8_t>& mask, const QImage& sample,
                                      const SpotHealSourceMap& map, Layer& layer, bool respect_selection,
                                      int edge_band);
    // ---- Remove Object (canvas_remove_object.cpp): the selected area of the
    // active pixel layer rebuilt from its surroundings, in three steps so that
    // callers can run the slow middle one where they like.
    enum class RemoveObjectMethod : std::int32_t { ContentAware = 0, NearestEdge = 1 };
    // All zero is valid: content-aware, first attempt, no tone match, no feather.
    struct RemoveObjectOptions {
        RemoveObjectMethod method = RemoveObjectMethod::ContentAware;
        int attempt = 0;     // -1: nearest edge takes the candidate after the last one on the same selection
        int tone_match = 0;  // 0..100 after content-aware fill
        int feather = 0;     // pixels; above 250 acts as 250
        bool interactive = false;
    };
    struct RemoveObjectJob {
        RemoveObjectOptions options;
        QRect rect;                      // the selection's bounds grown by the feather margin + 1, on the canvas
        std::vector<std::uint8_t> mask;  // rect's coverage bytes, 255 removed
        QImage source;                   // canvas-size RGBA8888, packed rows
        std::uint64_t layer_id = 0;      // the layer the job was taken from: the commit heals no other
        bool ok = false;
        QString message;
    };
    struct RemoveObjectComputed {
        bool cancelled = false;
        bool failed = false;
        QImage image;  // the filled copy of the source; null unless content-aware fill succeeded
        bool filled = false;
        bool inpaint_cancelled = false;
        std::int64_t patches = 0;
    };
    struct RemoveObjectResult {
        bool ok = false;
        RemoveObjectMethod method = RemoveObjectMethod::ContentAware;
        int source = 1;
        int source_count = 1;
        int attempt = 0;
        std::int64_t patches = 0;
        QString message;
    };
    [[nodiscard]] RemoveObjectJob prepare_remove_object(const RemoveObjectOptions& options);
    // Any thread: works on the job's own pixels; `cancel` may be null.
    [[nodiscard]] static RemoveObjectComputed compute_remove_object(const RemoveObjectJob& job,
                                                                    const std::atomic<bool>* cancel,
                                                                    const std::function<void(int)>& progress);
    RemoveObjectResult commit_remove_object(const RemoveObjectJob& job, const RemoveObjectComputed& computed);
    // All three steps, content-aware fill on a worker behind the processing
    // overlay; Escape and a cancelled caller (cancel_requested) stop it.
    RemoveObjectResult remove_object_in_selection(const RemoveObjectOptions& options);
    RemoveObjectResult remove_object_in_selection(RemoveObjectMethod method, int attempt, bool interactive);
    // What the Patch tool's Return calls instead of removing directly.
    void set_remove_object_requested_callback(std::function<void()> callback) {
        remove_object_requested_ = std::move(callback);
    }
    // ---- The Patch tool's and content-aware move's drag of the selection
    // (canvas_patch_tool.cpp).
    bool begin_patch_tool_drag(QPoint document_point);
    void update_patch_tool_drag(QPoint document_point);
    // Commits, or cancels a drag shorter than the start-drag distance.
    void release_patch_tool_drag(QPoint document_point);
    void cancel_patch_tool_drag();
    void commit_patch_tool_drag();
    [[nodiscard]] bool patch_drag_active() const noexcept { return patch_drag_.active; }
    [[nodiscard]] QPoint patch_drag_offset() const noexcept { return patch_drag_.offset; }
    struct ContentAwareMoveHoleFill {
        bool use_shift = false;
        QPoint shift;
        QImage filled;  // the sample with the hole inpainted; null when not made
    };
    void commit_content_aware_move(QPoint offset, QRect source_rect, const std::vector<std::uint8_t>& mask,
                                   std::int64_t count, const QImage& sample);
    // Copies `sample` at q + sample_shift onto the layer at q for the masked
    // pixels moved by target_shift, healed into `target` around them.
    void write_patch_heal(Layer& layer, QRect mask_rect, const std::vector<std::uint8_t>& mask, std::int64_t count,
                          QPoint target_shift, QPoint sample_shift, const QImage& sample, const QImage& target,
                          bool transparent, int edge_band);
    void move_selection_with_patch_drop(QPoint offset, const QString& label);
    [[nodiscard]] ContentAwareMoveHoleFill content_aware_move_hole_fill(QRect hole_rect,
                                                                        const std::vector<std::uint8_t>& hole_mask,
                                                                        const QImage& sample, QRect destination_rect,
                                                                        const std::vector<std::uint8_t>& object_mask);
    [[nodiscard]] static int content_aware_move_edge_band(QRect rect) noexcept;
    void split_content_aware_move_to_new_layer(std::uint64_t layer_id, const PixelBuffer& pixels, velmor::Rect bounds);
    void draw_patch_tool_drag_preview(QPainter& painter) const;
    void draw_patch_tool_drag_outline(QPainter& painter) const;
    // The spot healing stroke (canvas_spot_heal.cpp): painted into a coverage
    // mask, healed from its surroundings in one step at the end.
    void begin_spot_heal_stroke(QPoint point, std::optional<QPointF> from);
    void stamp_spot_heal_segment(QPoint a, QPoint b);
    void extend_spot_heal_stroke(QPoint point);
    void finish_spot_heal_stroke();
    void cancel_spot_heal_stroke();
    void draw_spot_heal_stroke_overlay(QPainter& painter) const;
    [[nodiscard]] bool spot_heal_active() const noexcept { return spot_heal_active_; }
    [[nodiscard]] const QImage& spot_heal_mask() const noexcept { return spot_heal_mask_; }
    [[nodiscard]] QRect spot_heal_bounds() const noexcept { return spot_heal_bounds_; }
    // The Red Eye click or box drag (canvas_red_eye.cpp).
    void begin_red_eye_gesture(QPoint document_point);
    void update_red_eye_gesture(QPoint document_point);
    void cancel_red_eye_gesture();
    // The box of start and current when at least 3 × 3, else null.
    [[nodiscard]] QRect red_eye_drag_box() const;
    void finish_red_eye_gesture(QPoint document_point);
    // The checked correction; `interactive` reports failures and records the undo step.
    RedEyeResult apply_red_eye_at(QPoint document_point, std::optional<QRect> box, int pupil_size, int darken_amount,
                                  bool interactive);
    void draw_red_eye_overlay(QPainter& painter) const;
    [[nodiscard]] bool red_eye_gesture_active() const noexcept { return red_eye_gesture_active_; }
    // The two no-adjustment modes fold into their plain forms; the ignore
    // switch says whether adjustment layers are left out.
    void set_retouch_sample_layers(SampleLayers mode) noexcept;
    void set_retouch_ignore_adjustments(bool ignore) noexcept { retouch_ignore_adjustments_ = ignore; }
    // The stored mode with the ignore switch folded back in.
    [[nodiscard]] SampleLayers retouch_effective_sample_layers() const noexcept;
    // ---- Overlay, outline and colour-matching options the options bar hands
    // over (canvas_tool_option_fields.cpp); stored clamped for the drawing and
    // the strokes that read them.
    void set_brush_outline_shown(bool shown);
    [[nodiscard]] bool brush_outline_shown() const noexcept { return tool_option_fields_.brush_outline_shown; }
    // Only the Brush honours a hidden outline.
    [[nodiscard]] bool brush_outline_hidden() const noexcept;
    void set_brush_overlay_shown(bool shown);
    void set_brush_overlay_opacity(int percent);  // 1..100
    [[nodiscard]] bool brush_overlay_shown() const noexcept { return tool_option_fields_.brush_overlay_shown; }
    [[nodiscard]] int brush_overlay_opacity() const noexcept { return tool_option_fields_.brush_overlay_opacity; }
    void set_clone_overlay_shown(bool shown);
    void set_clone_overlay_opacity(int percent);  // 1..100
    [[nodiscard]] bool clone_overlay_shown() const noexcept { return tool_option_fields_.clone_overlay_shown; }
    [[nodiscard]] int clone_overlay_opacity() const noexcept { return tool_option_fields_.clone_overlay_opacity; }
    void set_patch_tool_mode(PatchToolMode mode) noexcept { tool_option_fields_.patch_tool_mode = mode; }
    [[nodiscard]] PatchToolMode patch_tool_mode() const noexcept { return tool_option_fields_.patch_tool_mode; }
    void set_patch_tool_transparent(bool on) noexcept { tool_option_fields_.patch_tool_transparent = on; }
    [[nodiscard]] bool patch_tool_transparent() const noexcept { return tool_option_fields_.patch_tool_transparent; }
    // Tolerances clamped to 0..100; enum values outside their lists read as the defaults.
    void set_color_replace_options(const ColorReplaceOptions& options) noexcept;
    void set_color_replace_sampling(ColorMatchSampling sampling) noexcept;
    void set_background_eraser_options(const BackgroundEraserOptions& options) noexcept;
    void set_background_eraser_sampling(ColorMatchSampling sampling) noexcept;
    [[nodiscard]] const ColorReplaceOptions& color_replace_options() const noexcept {
        return tool_option_fields_.color_replace;
    }
    [[nodiscard]] ColorMatchSampling color_replace_sampling() const noexcept {
        return tool_option_fields_.color_replace_sampling;
    }
    [[nodiscard]] const BackgroundEraserOptions& background_eraser_options() const noexcept {
        return tool_option_fields_.background_eraser;
    }
    [[nodiscard]] ColorMatchSampling background_eraser_sampling() const noexcept {
        return tool_option_fields_.background_eraser_sampling;
    }
    // Dodge, burn, sponge, blur and sharpen: clamped to 1..100.
    void set_local_adjustment_strength(int percent) noexcept {
        local_adjustment_strength_ = std::clamp(percent, 1, 100);
    }
    // Clamped to 0..100.
    void set_smudge_strength(int percent) noexcept { smudge_strength_ = std::clamp(percent, 0, 100); }
    // Red Eye: both clamped to 1..100 (percent).
    void set_red_eye_pupil_size(int percent) noexcept { red_eye_pupil_size_ = std::clamp(percent, 1, 100); }
    void set_red_eye_darken_amount(int percent) noexcept { red_eye_darken_amount_ = std::clamp(percent, 1, 100); }
    void set_local_tone_range(LocalToneRange range) noexcept { local_tone_range_ = range; }
    void set_local_protect_tones(bool protect) noexcept { local_protect_tones_ = protect; }
    void set_sponge_mode(SpongeMode mode) noexcept { sponge_mode_ = mode; }
    void set_sponge_vibrance(bool vibrance) noexcept { sponge_vibrance_ = vibrance; }
    // Clamped to 1..101 and made odd (2 gives 3).
    void set_eyedropper_sample_size(int size);
    void set_eyedropper_sample_layers(SampleLayers mode) noexcept { eyedropper_sample_layers_ = mode; }
    void set_eyedropper_picks_background(bool background);
    // Turning it off clears the sample loupe.
    void set_eyedropper_show_sample_ring(bool show);
    // Picks background, inverted while Alt is held.
    [[nodiscard]] bool eyedropper_target_is_background(Qt::KeyboardModifiers modifiers) const noexcept;
    // ---- Eyedropper (canvas_eyedropper.cpp). A pick grabs the mouse and
    // re-samples on every move until the button is let go.
    void begin_color_pick(QPoint widget_point, QPoint global_point);
    void update_color_pick(QPoint widget_point, QPoint global_point);
    void end_color_pick();
    [[nodiscard]] bool color_pick_active() const noexcept { return eyedropper_.pick_active; }
    // What the next pick sets; back to the foreground when a pick ends.
    void set_color_pick_target_background(bool background) noexcept;
    // The widget rectangle of the eyedropper's sample outline while one is shown.
    [[nodiscard]] std::optional<QRect> eyedropper_sample_outline_widget_rect() const;
    void hide_eyedropper_sample_outline();
    void draw_eyedropper_sample_outline(QPainter& painter) const;
    void refresh_sample_loupe(QPoint widget_point, QPoint document_point);
    void clear_sample_loupe();
    // Where the loupe may lie: inside the rulers and scroll bars.
    [[nodiscard]] QRect sample_loupe_viewport() const;
    [[nodiscard]] std::optional<QRect> sample_loupe_widget_rect() const;
    // The colour being picked and the one before the pick, while the loupe shows.
    [[nodiscard]] std::optional<std::pair<QColor, QColor>> sample_loupe_colors() const;
    void draw_sample_loupe(QPainter& painter) const;
    // What retouching samples, at the document's size: the active pixel
    // layer's own pixels, the composite, or the composite without the layers
    // the mode leaves out. 8-bit: null without a document or a layer to read
    // (the display cache is shared when it is current); deep: RGBA at the
    // document's depth, empty in the same cases.
    [[nodiscard]] QImage retouch_source_snapshot();
    [[nodiscard]] PixelBuffer retouch_source_deep() const;

    // ---- Edit options and grayscale targets (canvas_grayscale_target.cpp).

    // The gray buffer a mask, channel or quick-mask stroke over `region`
    // writes; a layer mask that does not cover the region (clipped to the
    // document) grows to cover it, filled with its default colour. An
    // invalid region grows nothing.
    [[nodiscard]] std::optional<GrayscaleEditTarget> active_grayscale_edit_target(QRect region);
    // Everywhere while quick mask is on, else the selection's containment.
    [[nodiscard]] bool selection_allows(QPoint point) const;
    [[nodiscard]] bool selection_clips_grayscale_edits() const noexcept;
    [[nodiscard]] const LayerMask* active_layer_mask() const;
    [[nodiscard]] bool editing_layer_mask() const;
    [[nodiscard]] const DocumentChannel* active_document_channel() const;

    // Brush.
    [[nodiscard]] int brush_size() const noexcept { return brush_size_; }
    [[nodiscard]] int brush_opacity() const noexcept { return brush_opacity_; }
    [[nodiscard]] int brush_flow() const noexcept { return brush_flow_; }
    [[nodiscard]] int brush_softness() const noexcept { return brush_softness_; }
    [[nodiscard]] bool brush_build_up() const noexcept { return brush_build_up_; }
    [[nodiscard]] PaintMode brush_paint_mode() const noexcept { return brush_paint_mode_; }
    [[nodiscard]] int mixer_wet() const noexcept { return mixer_wet_; }
    [[nodiscard]] int mixer_load() const noexcept { return mixer_load_; }
    [[nodiscard]] int mixer_mix() const noexcept { return mixer_mix_; }
    [[nodiscard]] int mixer_flow() const noexcept { return mixer_flow_; }
    [[nodiscard]] bool mixer_sample_all_layers() const noexcept { return mixer_sample_all_layers_; }
    [[nodiscard]] int brush_smoothing() const noexcept { return brush_smoothing_; }
    [[nodiscard]] bool brush_smoothing_pulled_string() const noexcept { return brush_smoothing_pulled_string_; }
    [[nodiscard]] bool brush_smoothing_catch_up() const noexcept { return brush_smoothing_catch_up_; }
    [[nodiscard]] bool brush_smoothing_catch_up_end() const noexcept { return brush_smoothing_catch_up_end_; }
    [[nodiscard]] bool brush_smoothing_zoom_adjust() const noexcept { return brush_smoothing_zoom_adjust_; }
    [[nodiscard]] bool has_brush_tip() const noexcept { return has_brush_tip_; }
    [[nodiscard]] const QString& brush_tip_id() const noexcept { return brush_tip_id_; }
    [[nodiscard]] int brush_shape() const noexcept { return brush_shape_; }
    [[nodiscard]] const BrushDynamics& brush_dynamics() const noexcept { return brush_dynamics_; }
    [[nodiscard]] int brush_base_roundness() const noexcept { return brush_base_roundness_; }

    // Gradient tool.
    [[nodiscard]] GradientToolMode gradient_tool_mode() const noexcept { return gradient_tool_mode_; }
    [[nodiscard]] bool gradient_reverse() const noexcept { return gradient_reverse_; }
    [[nodiscard]] int gradient_opacity() const noexcept { return gradient_opacity_; }
    [[nodiscard]] const std::optional<GradientDefinition>& gradient_definition() const noexcept {
        return gradient_definition_;
    }
    // The live on-canvas gradient preview; off only when
    // "VELMOR_GRADIENT_VIEW_PREVIEW" is exactly "0" at construction.
    [[nodiscard]] bool gradient_view_preview_enabled() const noexcept { return gradient_view_preview_enabled_; }

    // ---- View-only gradient previews: the visible part rendered from a
    // reduced copy with the edited gradient in place of the layer
    // (canvas_gradient_view_preview.cpp), and when they are held, dropped and
    // stand in for commits whose render lands later
    // (canvas_gradient_view_pending.cpp).
    enum class GradientViewPreviewKind : std::int32_t { FillEdit = 0, FillDrag = 1, PixelDrag = 2, MaskDrag = 3 };
    struct GradientFillViewPreview {
        std::uint64_t layer_id = 0;
        LayerStyleGradient gradient;
        std::int32_t level = 0;  // 1/2^level of full size
        std::vector<RenderedDocumentPatch> patches;
        bool held = false;
        std::uint64_t held_render_revision = 0;
        std::uint64_t held_content_revision = 0;
        bool for_pending_commit = false;
        Rect fill_rect;
        QTransform view_transform;
        QSize widget_size;
        bool from_drag = false;
        QPoint drag_start;
        QPoint drag_end;
        LayerEditTarget edit_target = LayerEditTarget::Content;
        MaskDisplayMode mask_display = MaskDisplayMode::MaskHidden;
    };
    struct GradientFillPendingCommit {
        std::uint64_t layer_id = 0;  // 0 for a new layer
        LayerStyleGradient gradient;
        Rect fill_rect;
        bool new_layer = false;
    };
    bool show_gradient_view_preview(std::uint64_t layer_id, const LayerStyleGradient& gradient, Rect fill_rect,
                                    GradientViewPreviewKind kind, QPoint drag_start = {}, QPoint drag_end = {});
    bool show_gradient_fill_view_preview(std::uint64_t layer_id, const LayerStyleGradient& gradient, Rect fill_rect);
    void set_gradient_fill_view_preview_enabled_for_testing(bool enabled);
    [[nodiscard]] const std::optional<GradientFillViewPreview>& gradient_fill_view_preview() const noexcept {
        return gradient_view_preview_;
    }
    void clear_gradient_fill_view_preview();
    void hold_gradient_fill_view_preview(std::uint64_t layer_id, const LayerStyleGradient& gradient, Rect fill_rect);
    [[nodiscard]] bool gradient_fill_view_preview_shown() const noexcept { return gradient_view_preview_.has_value(); }
    [[nodiscard]] bool gradient_fill_view_preview_drawn();
    void note_document_changed_for_gradient_view_preview();
    bool show_gradient_drag_view_preview(QPoint start, QPoint end);
    void refresh_gradient_drag_view_preview();
    void hold_gradient_drag_view_preview();
    [[nodiscard]] bool gradient_drag_view_preview_shown() const noexcept {
        return gradient_view_preview_ && gradient_view_preview_->from_drag;
    }
    bool begin_gradient_fill_pending_commit(std::uint64_t layer_id, const LayerStyleGradient& gradient, Rect fill_rect);
    void begin_gradient_fill_pending_new_layer();
    void finish_gradient_fill_pending_commit(bool committed);
    void restore_gradient_fill_pending_preview();
    [[nodiscard]] bool gradient_fill_commit_pending() const noexcept { return gradient_pending_commit_.has_value(); }
    void set_gradient_fill_pending_flush_callback(std::function<void()> callback);
    void flush_gradient_fill_pending_commit();
    void begin_gradient_fill_drag_hold(QPoint start, QPoint end);
    void settle_gradient_fill_drag_hold();
    void clear_gradient_fill_drag_hold();
    [[nodiscard]] bool gradient_fill_drag_hold_shown() const noexcept { return gradient_drag_hold_.shown; }
    [[nodiscard]] bool gradient_fill_drag_hold_drawn();
    void note_document_changed_for_gradient_drag_hold();

    // Selection tools.
    [[nodiscard]] int wand_tolerance() const noexcept { return wand_tolerance_; }
    [[nodiscard]] bool wand_contiguous() const noexcept { return wand_contiguous_; }
    [[nodiscard]] bool wand_sample_all_layers() const noexcept { return wand_sample_all_layers_; }
    [[nodiscard]] int wand_sample_size() const noexcept { return wand_sample_size_; }
    // The polygonal lasso being built: its user steps, vertices and rubber-band end.
    [[nodiscard]] int polygon_lasso_vertex_count() const noexcept {
        return static_cast<int>(polygon_lasso_.groups.size());
    }
    [[nodiscard]] QList<QPoint> polygon_lasso_outline() const { return polygon_lasso_.vertices; }
    [[nodiscard]] QPoint polygon_lasso_rubber_band_end() const noexcept { return polygon_lasso_.rubber_end; }
    void set_wand_tolerance(int tolerance) noexcept { wand_tolerance_ = std::clamp(tolerance, 0, 255); }
    void set_wand_contiguous(bool contiguous) noexcept { wand_contiguous_ = contiguous; }
    void set_wand_sample_all_layers(bool all) noexcept { wand_sample_all_layers_ = all; }
    // Kept odd within 1..101.
    void set_wand_sample_size(int size) noexcept { wand_sample_size_ = std::clamp(size, 1, 101) | 1; }
    [[nodiscard]] int quick_select_size() const noexcept { return quick_select_size_; }
    // Brush diameter in document pixels, 1..512; the cursor and the brush outline follow.
    void set_quick_select_size(int size);
    void set_quick_select_sample_all_layers(bool all) noexcept { quick_select_sample_all_layers_ = all; }
    [[nodiscard]] bool quick_select_sample_all_layers() const noexcept { return quick_select_sample_all_layers_; }
    void set_quick_select_enhance_edge(bool on) noexcept { quick_select_enhance_edge_ = on; }
    [[nodiscard]] bool quick_select_enhance_edge() const noexcept { return quick_select_enhance_edge_; }
    [[nodiscard]] bool quick_select_stroke_active() const noexcept { return quick_select_.active; }
    // The brush circle at the view's zoom with the mode's badge, or the centre cross for New.
    [[nodiscard]] QCursor quick_select_cursor(SelectionMode mode) const;
    // Magic Eraser (canvas_magic_eraser.cpp): the settings, the erase at a
    // point of the active layer (null when nothing changed) and the checked
    // entry for scripts, which records no undo step.
    void set_magic_eraser_options(const MagicEraserOptions& options) noexcept;
    [[nodiscard]] const MagicEraserOptions& magic_eraser_options() const noexcept { return magic_eraser_options_; }
    QRect magic_erase_pixels(QPoint document_point, const MagicEraserOptions& options, const QColor& background);
    RetouchStrokeResult apply_magic_eraser(QPoint document_point, const MagicEraserOptions& options,
                                           const QColor& background);
    // Colour Replacement and Background Eraser strokes for scripts
    // (canvas_color_match.cpp): the whole stroke with the canvas untouched
    // apart from the pixels, no undo step; the stroke hook is polled and
    // stops it.
    RetouchStrokeResult apply_color_replace_stroke(const ColorReplaceScriptStroke& stroke);
    RetouchStrokeResult apply_background_eraser_stroke(const BackgroundEraserScriptStroke& stroke);
    // The first refusal of a retouch script entry point, in the order no
    // document, a gray edit target, no editable RGB pixel layer (or no
    // points); empty when the entry may run. Reports nothing.
    [[nodiscard]] QString retouch_script_refusal(const QString& no_document, const QString& gray_target,
                                                 const QString& no_layer, bool has_points);
    // Magnetic Lasso: edge search width 1..256 document pixels, edge contrast
    // 1..100 %, anchor frequency 0..100; width and contrast reach a lasso in progress.
    void set_magnetic_lasso_width(int width) noexcept;
    [[nodiscard]] int magnetic_lasso_width() const noexcept { return magnetic_lasso_width_; }
    void set_magnetic_lasso_edge_contrast(int contrast) noexcept;
    [[nodiscard]] int magnetic_lasso_edge_contrast() const noexcept { return magnetic_lasso_edge_contrast_; }
    void set_magnetic_lasso_frequency(int frequency) noexcept;
    [[nodiscard]] int magnetic_lasso_frequency() const noexcept { return magnetic_lasso_frequency_; }
    [[nodiscard]] bool magnetic_lasso_active() const noexcept;
    [[nodiscard]] int magnetic_lasso_anchor_count() const noexcept;
    // Screen pixels between automatic anchors: 48 down to 8 as the frequency rises.
    [[nodiscard]] int magnetic_anchor_spacing() const noexcept;
    [[nodiscard]] int selection_brush_size() const noexcept { return selection_brush_size_; }
    [[nodiscard]] int selection_brush_hardness() const noexcept { return selection_brush_hardness_; }
    [[nodiscard]] QColor selection_brush_overlay_color() const { return selection_brush_overlay_color_; }
    [[nodiscard]] int selection_brush_overlay_opacity() const noexcept { return selection_brush_overlay_opacity_; }
    [[nodiscard]] int selection_brush_opacity() const noexcept { return selection_brush_opacity_; }

    // ---- Stored options of the quick select, selection brush, magnetic
    // lasso, object selection and Content-Aware Move tools, clamped as the
    // options bar and the tool settings hand them over
    // (canvas_selection_tool_options.cpp).
    // (The quick select's and the magnetic lasso's are with their tools above.)
    void set_selection_brush_size(int size);          // below 2 gives 1; at most 1024
    void set_selection_brush_hardness(int hardness);  // 0..100
    void set_selection_brush_opacity(int opacity) noexcept { selection_brush_opacity_ = std::clamp(opacity, 0, 100); }
    // An invalid colour gives opaque red; the colour is kept opaque, the opacity 0..100.
    void set_selection_brush_overlay(const QColor& color, int opacity);
    // A change drops the embedding.
    void set_object_select_sample_all_layers(bool all);
    [[nodiscard]] bool object_select_sample_all_layers() const noexcept { return object_select_sample_all_layers_; }
    // Stored unchanged.
    void set_content_aware_move_mode(int mode) noexcept { content_aware_move_mode_ = mode; }
    [[nodiscard]] int content_aware_move_mode() const noexcept { return content_aware_move_mode_; }
    void set_content_aware_move_destination(int destination) noexcept {
        content_aware_move_destination_ = destination;
    }
    [[nodiscard]] int content_aware_move_destination() const noexcept { return content_aware_move_destination_; }
    void set_content_aware_move_object_selection(bool on) noexcept { content_aware_move_object_selection_ = on; }
    [[nodiscard]] bool content_aware_move_object_selection() const noexcept {
        return content_aware_move_object_selection_;
    }
    [[nodiscard]] bool extras_visible() const noexcept { return extras_visible_; }
    [[nodiscard]] std::uint32_t extras_covered() const noexcept { return extras_covered_; }
    [[nodiscard]] bool quick_mask_active() const noexcept { return quick_mask_.active; }
    [[nodiscard]] const PixelBuffer& quick_mask_pixels() const noexcept { return quick_mask_.pixels; }
    [[nodiscard]] std::uint64_t quick_mask_revision() const noexcept { return quick_mask_.revision; }
    [[nodiscard]] bool quick_mask_selected_areas() const noexcept { return quick_mask_.selected_areas; }
    [[nodiscard]] QColor quick_mask_overlay_color() const { return quick_mask_.overlay_color; }
    [[nodiscard]] int quick_mask_overlay_opacity() const noexcept { return quick_mask_.overlay_opacity; }
    // On: the selection becomes the editable gray image; off: the image becomes the selection.
    void set_quick_mask_active(bool active);
    // What the tint marks; inverts the pixels while on, the selection they stand for unchanged.
    void set_quick_mask_selected_areas(bool selected_areas);
    // An invalid colour keeps the current one; alpha is always 255, opacity 0..100.
    void set_quick_mask_overlay(const QColor& color, int opacity);
    void invalidate_quick_mask_display() { drop_mask_display_image(); }
    // Records the quick-mask edit in progress as one history step.
    void finish_quick_mask_edit();
    // The whole quick mask takes the colour's gray value as one step; the changed rectangle.
    QRect fill_quick_mask(const QColor& color, const QString& label);

    // Move tool and transforms.
    [[nodiscard]] bool show_transform_controls() const noexcept { return show_transform_controls_; }
    [[nodiscard]] bool move_transform_box_awaits_layer_pick() const noexcept {
        return move_transform_box_awaits_layer_pick_;
    }
    [[nodiscard]] bool auto_select_layer() const noexcept { return auto_select_layer_; }
    [[nodiscard]] MoveAutoSelectTarget auto_select_target() const noexcept { return auto_select_target_; }
    [[nodiscard]] int transform_reference_point() const noexcept { return transform_reference_point_; }
    [[nodiscard]] bool show_transform_drag_values() const noexcept { return show_transform_drag_values_; }
    [[nodiscard]] bool snap_transforms_to_pixel_grid() const noexcept { return snap_transforms_to_pixel_grid_; }

    // Fills.
    [[nodiscard]] int fill_opacity() const noexcept { return fill_opacity_; }
    [[nodiscard]] int fill_softness() const noexcept { return fill_softness_; }
    [[nodiscard]] int fill_tolerance() const noexcept { return fill_tolerance_; }
    [[nodiscard]] bool fill_contiguous() const noexcept { return fill_contiguous_; }

    // View aids.
    [[nodiscard]] bool pixel_grid_visible() const noexcept { return pixel_grid_visible_; }
    [[nodiscard]] int pixel_grid_min_zoom_percent() const noexcept { return pixel_grid_min_zoom_percent_; }
    [[nodiscard]] int grid_subdivisions() const noexcept { return grid_subdivisions_; }
    [[nodiscard]] int grid_style() const noexcept { return grid_style_; }

    // Retouching.
    [[nodiscard]] int red_eye_pupil_size() const noexcept { return red_eye_pupil_size_; }
    [[nodiscard]] int red_eye_darken_amount() const noexcept { return red_eye_darken_amount_; }
    [[nodiscard]] bool clone_aligned() const noexcept { return clone_aligned_; }
    [[nodiscard]] const std::optional<PatternResource>& pattern_stamp_pattern() const noexcept {
        return pattern_stamp_pattern_;
    }
    [[nodiscard]] bool pattern_stamp_aligned() const noexcept { return pattern_stamp_aligned_; }
    [[nodiscard]] int healing_diffusion() const noexcept { return healing_diffusion_; }
    [[nodiscard]] HealingMode healing_mode() const noexcept { return healing_mode_; }
    [[nodiscard]] SampleLayers retouch_sample_layers() const noexcept { return retouch_sample_layers_; }
    [[nodiscard]] bool retouch_ignore_adjustments() const noexcept { return retouch_ignore_adjustments_; }
    [[nodiscard]] int local_adjustment_strength() const noexcept { return local_adjustment_strength_; }
    [[nodiscard]] int smudge_strength() const noexcept { return smudge_strength_; }
    [[nodiscard]] LocalToneRange local_tone_range() const noexcept { return local_tone_range_; }
    [[nodiscard]] bool local_protect_tones() const noexcept { return local_protect_tones_; }
    [[nodiscard]] SpongeMode sponge_mode() const noexcept { return sponge_mode_; }
    [[nodiscard]] bool sponge_vibrance() const noexcept { return sponge_vibrance_; }
    // The active tool as the running stroke's Alt swap makes it.
    [[nodiscard]] CanvasTool local_adjustment_operation() const;
    // The stroke amount 0..1 of a toning tool at the current strength.
    [[nodiscard]] float local_adjustment_stroke_amount(CanvasTool tool) const;
    // The 8-bit tone cache for Dodge (true) or Burn at the current range and
    // protect tones; rebuilt only when those change.
    [[nodiscard]] const DodgeBurnStrokeTable& dodge_burn_stroke_table(bool dodge);
    // Mask brush (canvas_mask_brush.cpp): one gray value (0 erasing) blended
    // into the grayscale edit target along the segment's capsule, or a
    // digital line for a one-pixel brush. Returns the blended rectangle.
    QRect draw_mask_brush_segment(QPointF from, QPointF to, bool erase);
    QRect draw_mask_brush_segment(QPoint from, QPoint to, bool erase);
    QRect draw_mask_brush_at(QPoint point, bool erase);
    // The rows one pointer-move event wrote (mask_dirty_bands.h).
    void begin_mask_stroke_dirty_collection();
    void end_mask_stroke_dirty_collection();
    // A region of the mask brush's dirty bands that can replace a repaint of
    // `bounds` covering `area` pixels; empty when it should not.
    [[nodiscard]] QRegion mask_stroke_dirty_region(const QRect& bounds, std::int64_t area);
    // The Blur and Sharpen stroke's distance since its last dab.
    [[nodiscard]] double blur_dab_carry() const noexcept { return blur_dab_carry_; }
    [[nodiscard]] int eyedropper_sample_size() const noexcept { return eyedropper_sample_size_; }
    [[nodiscard]] SampleLayers eyedropper_sample_layers() const noexcept { return eyedropper_sample_layers_; }
    [[nodiscard]] bool eyedropper_picks_background() const noexcept { return eyedropper_picks_background_; }
    [[nodiscard]] bool eyedropper_show_sample_ring() const noexcept { return eyedropper_show_sample_ring_; }

    // Smart filter mask edit target (canvas_smart_filter_mask.cpp): the canvas
    // edits its own canvas-size gray copy of a smart object's filter mask and
    // offers each finished edit to the committed hook; a refusal puts the
    // pixels back.
    [[nodiscard]] const PixelBuffer& smart_filter_mask_pixels() const noexcept { return smart_filter_mask_.pixels; }
    [[nodiscard]] std::uint64_t smart_filter_mask_revision() const noexcept { return smart_filter_mask_.revision; }
    // 8-bit gray of the bound document's size.
    [[nodiscard]] bool smart_filter_mask_pixels_are_valid(const PixelBuffer& pixels) const;
    bool set_smart_filter_mask_edit_target(std::uint64_t owner_id, PixelBuffer pixels, MaskDisplayMode mode);
    // The display mode stays while the target already is the smart filter mask.
    bool resync_smart_filter_mask_edit_target(std::uint64_t owner_id, PixelBuffer pixels);
    // The target is a smart-filter mask whose pixels and layer exist.
    [[nodiscard]] bool editing_smart_filter_mask() const;
    [[nodiscard]] std::optional<std::uint64_t> smart_filter_mask_owner_id() const;
    // Abandons the target (reverting an open edit) and returns to layer content.
    void clear_smart_filter_mask_edit_target();
    void cancel_smart_filter_mask_edit();
    void finish_smart_filter_mask_edit();
    // Inside the selection, or everywhere without one; the changed rectangle (null when refused).
    QRect fill_smart_filter_mask(const QColor& color, const QString& label);
    QRect invert_smart_filter_mask(const QString& label);
    // Owner id, label, the pixels after the edit, the changed region; true when the change was taken.
    using SmartFilterMaskCommittedHook =
        std::function<bool(std::uint64_t, const QString&, const PixelBuffer&, const QRegion&)>;
    void set_smart_filter_mask_committed_hook(SmartFilterMaskCommittedHook hook) {
        smart_filter_mask_committed_hook_ = std::move(hook);
    }

    // ---- Selection (canvas_selection.cpp). A hard selection is a region; a
    // soft one adds an 8-bit grayscale coverage image over a rectangle, kept
    // only while some coverage lies strictly between 0 and 255. None of the
    // setters records history: callers wrap them in run_selection_command.
    // Everything runs on the GUI thread except the queries marked concurrent,
    // which row-band workers call while no change can happen.

    // The mode of the selection tools: the current tool's, and one slot per
    // selection tool (slot 0..10; -1 for a tool without one).
    [[nodiscard]] static int selection_tool_index(CanvasTool tool) noexcept;
    void set_selection_mode(SelectionMode mode);
    [[nodiscard]] SelectionMode selection_mode() const noexcept { return selection_mode_; }
    void notify_selection_mode_changed();
    // New for a tool without a slot.
    [[nodiscard]] SelectionMode selection_mode_for_tool(CanvasTool tool) const noexcept;
    // Nothing for a tool without a slot.
    void set_selection_mode_for_tool(CanvasTool tool, SelectionMode mode);
    // The operation for the modifiers: with a selection, Shift adds, the
    // subtract key subtracts and both intersect; otherwise the mode.
    [[nodiscard]] SelectionMode selection_operation(Qt::KeyboardModifiers modifiers) const;
    // The same for the modifiers held now.
    [[nodiscard]] SelectionMode effective_selection_mode() const;
    void set_selection_mode_changed_callback(std::function<void(SelectionMode)> callback);

    // Options of the marquee and lasso tools, clamped as stored.
    void set_marquee_style(MarqueeStyle style) noexcept { marquee_style_ = style; }
    [[nodiscard]] MarqueeStyle marquee_style() const noexcept { return marquee_style_; }
    // Each side to 1..30000.
    void set_marquee_fixed_size(int width, int height) noexcept;
    [[nodiscard]] QSize marquee_fixed_size() const noexcept { return marquee_fixed_size_; }
    // 0..512.
    void set_marquee_corner_radius(int radius) noexcept;
    [[nodiscard]] int marquee_corner_radius() const noexcept { return marquee_corner_radius_; }
    // 0..1000.
    void set_selection_feather_radius(int radius) noexcept;
    [[nodiscard]] int selection_feather_radius() const noexcept { return selection_feather_radius_; }
    void set_selection_antialias(bool on) noexcept { selection_antialias_ = on; }
    [[nodiscard]] bool selection_antialias() const noexcept { return selection_antialias_; }

    [[nodiscard]] bool has_selection() const noexcept { return !selection_region_.isEmpty(); }
    [[nodiscard]] const QRegion& selected_document_region() const noexcept { return selection_region_; }
    // The pixels the outline follows: the region, or for a soft selection
    // those of coverage 128 and above (the region when none reaches 128).
    [[nodiscard]] const QRegion& selection_outline_region() const noexcept { return selection_outline_region_; }
    [[nodiscard]] QRect selection_mask_rect() const noexcept { return selection_mask_rect_; }
    [[nodiscard]] const QImage& selection_mask() const noexcept { return selection_mask_; }
    // The marquee that made the current selection, when one did.
    [[nodiscard]] const std::optional<MarqueeShape>& active_marquee_shape() const noexcept {
        return active_marquee_shape_;
    }
    // Raised by every change of the selection.
    [[nodiscard]] std::uint64_t selection_outline_revision() const noexcept { return selection_outline_revision_; }
    // The bounding rectangle of the selection; none without a selection.
    [[nodiscard]] std::optional<QRect> selected_document_rect() const;
    // The selection is soft.
    [[nodiscard]] bool selection_has_partial_alpha() const noexcept { return !selection_mask_.isNull(); }
    // Coverage 0..255 at a document pixel; 0 without a selection. Concurrent.
    [[nodiscard]] std::uint8_t selection_alpha_at(QPoint point) const;
    // True without a selection, else coverage above 0. Concurrent.
    [[nodiscard]] bool selection_contains(QPoint point) const;
    // Hard-region membership through the bit lookup. Concurrent.
    [[nodiscard]] bool selection_lookup_contains(QPoint point) const;
    // Builds the bit lookup unless it is valid. Concurrent.
    void build_selection_lookup() const;
    void invalidate_selection_lookup();
    // The pixels of a Grayscale8 mask placed at rect with at least the threshold.
    [[nodiscard]] static QRegion selection_region_from_mask(const QImage& mask, const QRect& rect,
                                                            std::uint8_t threshold);
    // Some value strictly between 0 and 255.
    [[nodiscard]] static bool selection_mask_has_partial_alpha(const QImage& mask);
    // Coverage of a document rectangle as 8-bit gray; 0 × 0 for an empty rectangle.
    [[nodiscard]] PixelBuffer selection_coverage_buffer(const QRect& rect) const;
    // Coverage of the whole document (255 selected), or the quick mask's;
    // empty without a document.
    [[nodiscard]] PixelBuffer selection_as_grayscale() const;
    // (0, 0, document width, document height); empty without a document.
    [[nodiscard]] QRect document_rect() const;

    void set_selection_from_region(QRegion region);
    void set_selection_from_mask(QRegion region, QRect rect, QImage mask);
    // From an 8-bit gray buffer of the rectangle's size; anything else clears.
    void set_selection_from_coverage(const QRect& rect, const PixelBuffer& coverage);
    // From a document-sized 8-bit gray buffer; any other buffer is ignored.
    void apply_grayscale_to_selection(const PixelBuffer& buffer);
    // The whole document (or the artboard of the active layer).
    void select_all();
    // Keeps the old selection for reselect, empties the selection, repaints.
    void clear_selection();
    // The region clipped to the document becomes a hard selection.
    void select_region(const QRegion& region);
    // Rounds corners and removes specks; nothing for a radius below 1.
    void smooth_selection(int radius);
    // Softens the edge; nothing for a radius that is not above 0.
    void feather_selection(double radius);
    // Inverts the selection, or the quick mask while it is on.
    void invert_selection();
    // Restores the selection the last Deselect cleared.
    void reselect();
    // Adds the connected pixels of the selection's mean colour within the wand tolerance.
    void grow_selection();
    // Selects every pixel of the selection's mean colour within the wand tolerance.
    void select_similar_to_selection();
    // The selection from a pixel layer's opacity: soft where it is partly transparent.
    void select_layer_opaque_pixels(std::uint64_t layer_id);
    void select_active_layer_opaque_pixels();
    // The raw pixels of a layer's raster mask (its default colour outside it) as the selection.
    void select_layer_mask_pixels(std::uint64_t layer_id);
    // From a document-sized 8-bit gray buffer, recorded as one step under the label.
    void replace_selection_from_grayscale(const PixelBuffer& buffer, const QString& label);
    // Grows by n pixels (a square neighbourhood, n up to 500); hard.
    void expand_selection(int pixels);
    // Shrinks by n pixels (up to 500), the canvas edge counting as unselected; hard.
    void contract_selection(int pixels);
    // A hard band reaching n pixels to each side of the selection's edge.
    void border_selection(int pixels);
    // The rectangle the selection size readout shows: the gesture's while one
    // runs (cut to the canvas), else the selection's bounds; none without either.
    [[nodiscard]] std::optional<QRect> selection_readout_rect() const;
    // Writes the colour's gray value into the active grayscale edit target
    // inside the selection; the changed rectangle.
    QRect fill_active_layer_mask(const QColor& color);
    QRect clear_active_layer_mask();

    // Combining a gesture's shape with the selection from before the
    // gesture under gesture_selection_operation.
    [[nodiscard]] QRegion combine_selection(const QRegion& region) const;
    void combine_selection_from_region(const QRegion& region);
    void combine_selection_from_mask(QRect rect, QImage mask);
    void combine_selection_from_mask(QRegion region, QRect rect, QImage mask);
    // Combines a mask with the current selection under the mode as one history step.
    void apply_selection_mask(QRect rect, QImage mask, SelectionMode mode, const QString& label);
    void set_gesture_selection_operation(SelectionMode mode) noexcept { gesture_selection_operation_ = mode; }
    [[nodiscard]] SelectionMode gesture_selection_operation() const noexcept { return gesture_selection_operation_; }

    // The before-edit copy a gesture combines with and restores on cancel.
    void capture_selection_before_edit();
    void clear_selection_before_edit();
    // Puts the copy back without repainting.
    void restore_selection_before_edit();
    // The copy as a snapshot, without quick-mask part.
    [[nodiscard]] SelectionSnapshot selection_snapshot_before_edit() const;
    [[nodiscard]] SelectionSnapshot capture_selection_snapshot() const;
    void apply_selection_snapshot(const SelectionSnapshot& snapshot);
    // Hands a changed selection to the history hook; nothing when unchanged.
    void record_selection_history(const QString& label, const SelectionSnapshot& before, bool mergeable);
    // Runs the command and records its change of the selection under the label.
    void run_selection_command(const QString& label, const std::function<void()>& command);
    void set_selection_history_callback(
        std::function<void(const QString& label, SelectionSnapshot before, bool mergeable)> callback);
    void set_status_callback(std::function<void(const QString&)> callback);

    // On-canvas handles of a gradient fill layer or a shape's fill or stroke gradient.
    using GradientHandlePartKind = ui::GradientHandlePartKind;
    using GradientHandlePart = ui::GradientHandlePart;
    using GradientHandleCursor = ui::GradientHandleCursor;
    using GradientFillHandles = ui::GradientFillHandles;
    void set_gradient_fill_edit_callback(GradientFillEditCallback callback);
    void set_gradient_fill_stop_color_requested_callback(GradientFillStopColorRequestedCallback callback);
    [[nodiscard]] bool gradient_handles_enabled() const;
    [[nodiscard]] bool gradient_handles_under_other_tool() const;
    void set_gradient_handles_forced(bool forced, GradientHandleTarget target);
    [[nodiscard]] Layer* gradient_fill_handle_layer() const;
    [[nodiscard]] std::optional<GradientHandleTarget> gradient_handle_target(const Layer& layer) const;
    [[nodiscard]] const LayerStyleGradient* gradient_handle_gradient(const Layer& layer) const;
    [[nodiscard]] Rect gradient_fill_handle_bounds(const Layer& layer) const;
    [[nodiscard]] std::optional<GradientFillHandles> gradient_fill_handles() const;
    [[nodiscard]] std::optional<QPointF> gradient_fill_handle_widget_position(GradientHandlePart part) const;
    [[nodiscard]] GradientHandlePart gradient_fill_handle_part_at(QPointF widget_point) const;
    [[nodiscard]] QString gradient_fill_handle_hint(GradientHandlePart part) const;
    [[nodiscard]] QString gradient_fill_handle_tooltip(GradientHandlePart part) const;
    [[nodiscard]] bool gradient_fill_midpoint_dimmed(GradientHandlePart part) const;
    void set_gradient_fill_handle_hover(GradientHandlePart part);
    [[nodiscard]] GradientHandlePart gradient_fill_handle_hover() const noexcept { return gradient_handle_hover_; }
    [[nodiscard]] static GradientHandleCursor gradient_handle_cursor_for(GradientHandlePart part) noexcept;
    void apply_gradient_handle_cursor(GradientHandleCursor cursor);
    [[nodiscard]] GradientHandleCursor gradient_handle_cursor() const noexcept { return gradient_handle_cursor_; }
    bool show_gradient_fill_handle_tooltip(QEvent* event);
    [[nodiscard]] std::optional<GradientHandlePart> gradient_fill_selected_stop() const;
    // Drags of the handles; every edit leaves through the gradient fill edit callback.
    bool press_gradient_fill_handle(const QMouseEvent& event);
    void update_gradient_fill_handle_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers);
    void send_gradient_fill_preview();
    bool release_gradient_fill_handle(const QMouseEvent& event);
    void cancel_gradient_fill_handle_drag();
    // Drops the drag and the stop selection without a callback.
    void abandon_gradient_fill_handle_drag();
    // Delete or Backspace on the selected stop, Escape during a drag; true when the key was taken.
    bool handle_gradient_handle_key(const QKeyEvent& event);
    bool delete_selected_gradient_stop();
    bool double_click_gradient_fill_handle(const QMouseEvent& event);
    // A Path Select double click on the shape whose path is edited: an anchor, a segment or a painted pixel.
    [[nodiscard]] bool double_click_hits_edited_shape(QPointF position, QPoint document_point) const;
    bool show_gradient_stop_context_menu(QPoint widget_position, QPoint global_position);
    // The opacity popup of an opacity stop, or of the opacity at a colour stop.
    bool open_gradient_opacity_popup(GradientHandlePart part);
    void set_gradient_opacity_popup_value(int percent);
    void finish_gradient_opacity_popup(bool accept);
    [[nodiscard]] QWidget* gradient_opacity_popup() const;
    void set_shape_appearance_requested_callback(std::function<void()> callback);
    [[nodiscard]] bool gradient_fill_handle_drag_active() const noexcept { return gradient_handle_drag_.has_value(); }
    // The change bookkeeping of a selection change, the selection kept as it is.
    void invalidate_selection_outline();
    // The bookkeeping of a selection moved by delta whose traced outline moves with it.
    void shift_selection_outline(QPoint delta);

    // ---- Brush painting on the active layer. Every
    // primitive returns the changed rectangle in document pixels (empty
    // when nothing changed), records no undo state and leaves the display
    // alone: the caller hands the rectangle to the change pipeline.

    // The canvas's pen sample: what one tablet event reported. A value the
    // device does not report, or one that is not finite, holds its neutral
    // value (pressure 1, the others 0); the flags say what the device reports.
    struct PenInputSample {
        QPointF widget_position;
        QPointF document_position;
        float pressure = 1.0f;  // 0..1
        bool has_pressure = false;
        float x_tilt = 0.0f;  // degrees, turned into document directions
        float y_tilt = 0.0f;
        bool has_tilt = false;
        float tangential_pressure = 0.0f;  // -1..1
        bool has_tangential_pressure = false;
        double rotation = 0.0;  // barrel rotation in degrees, measured against the document
        bool has_rotation = false;
        float z_position = 0.0f;
        bool has_z_position = false;
        int pointer_type = 0;  // 0 other, 1 pen, 2 eraser, 3 cursor (puck)
        std::uint64_t device_id = ~std::uint64_t{0};  // all ones without a device
        Qt::MouseButton button = Qt::NoButton;  // Right: the primary barrel button, Middle: the secondary
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };

    // How pen values modulate the brush.
    struct PenSettings {
        bool enabled = true;
        bool pressure_size = true;
        bool pressure_opacity = true;
        bool tilt_shape = false;
        int size_minimum = 20;  // percent of size at zero pressure
        int opacity_minimum = 15;  // percent of opacity at zero pressure
        int tilt_minimum_roundness = 35;  // percent roundness at full tilt
    };

    // The brush of one input event after pen pressure, tilt and rotation.
    struct EffectiveBrushInput {
        int size = 1;  // dab diameter in document pixels, 1..1024
        int opacity = 100;  // percent
        int softness = 0;  // percent, always the brush softness
        int roundness = 100;  // percent, 1..100
        double angle_degrees = 0.0;
    };

    [[nodiscard]] const std::optional<PenInputSample>& pen_input_sample() const noexcept { return pen_sample_; }
    void set_pen_input_sample(std::optional<PenInputSample> sample) { pen_sample_ = std::move(sample); }
    [[nodiscard]] const PenSettings& pen_settings() const noexcept { return pen_settings_; }
    void set_pen_settings(const PenSettings& settings) noexcept { pen_settings_ = settings; }
    // The settings, modulated by the pen sample only while pen input is on
    // and the input comes from the pen.
    [[nodiscard]] EffectiveBrushInput effective_brush_input() const;

    // Brush settings (canvas_brush_state.cpp). Setters clamp: a size below 2
    // is 1 and at most 1024, a mixer load or flow below 2 is 1.
    void set_brush_size(int size) noexcept;
    void set_brush_opacity(int opacity) noexcept;
    // The tool's opacity-like value (brush opacity, smudge strength or
    // gradient opacity) moved by delta, with a status report; false for a
    // tool without one (canvas_tool_opacity_step.cpp).
    bool step_tool_opacity(int delta);
    void set_brush_flow(int flow) noexcept;
    void set_brush_softness(int softness) noexcept;
    // Turning build-up off stops the airbrush.
    void set_brush_build_up(bool on) noexcept;
    // A blend mode that painting does not offer becomes normal; behind and
    // clear are kept.
    void set_brush_paint_mode(PaintMode mode) noexcept;
    // A tip without positive sides or coverage counts as none; the id is
    // kept only with a tip. Drops the spacing override and the scaled tips.
    void set_brush_tip(std::shared_ptr<const BrushTip> tip, const QString& tip_id);
    [[nodiscard]] const std::shared_ptr<const BrushTip>& brush_tip() const noexcept { return brush_tip_; }
    // 0 round, 1 square.
    void set_brush_shape(int shape);
    // Stored with disabled sections neutralised.
    void set_brush_dynamics(const BrushDynamics& dynamics) noexcept;
    // Angle clamped to -180..360 degrees, roundness to 1..100 percent.
    void set_brush_base_shape(double angle_degrees, int roundness);
    [[nodiscard]] double brush_base_angle_degrees() const noexcept { return brush_base_angle_degrees_; }
    [[nodiscard]] const std::optional<double>& brush_spacing_override() const noexcept {
        return brush_spacing_override_;
    }
    // A dab spacing as a fraction of the dab size, replacing the tip's.
    void set_brush_spacing_override(std::optional<double> spacing) noexcept { brush_spacing_override_ = spacing; }
    // Makes the dynamics of every stroke start from this seed.
    void set_brush_dynamics_test_seed(std::optional<std::uint32_t> seed) noexcept { brush_dynamics_test_seed_ = seed; }
    [[nodiscard]] const std::optional<std::uint32_t>& brush_dynamics_test_seed() const noexcept {
        return brush_dynamics_test_seed_;
    }
    [[nodiscard]] std::uint32_t brush_stroke_seed() const noexcept { return brush_stroke_seed_; }
    void set_mixer_settings(int wet, int load, int mix, int flow, bool sample_all_layers) noexcept;
    void set_brush_smoothing(int amount, bool pulled_string, bool catch_up, bool catch_up_end,
                             bool zoom_adjust) noexcept;
    // Whether the current tool's dab turns with its angle.
    [[nodiscard]] bool brush_tip_has_direction() const;
    // The chosen tip (or, with active dynamics and no tip, the built-in round
    // or square one) scaled to the size and softened; the last 8 (size,
    // softening radius) keys are kept. Empty when there is nothing to scale.
    [[nodiscard]] std::shared_ptr<const ScaledBrushTip> scaled_brush_tip_for(int size, int softness);
    // The tip's fields of a stroke step's options: shape, scaled tip, spacing
    // and the dynamics with the stroke seed and pen inputs.
    void apply_brush_tip_to_options(EditOptions& options, int size, int softness);
    // The scaled tip's coverage as an 8-bit gray image; null without a tip.
    [[nodiscard]] QImage brush_tip_stamp_image(int size, int softness);
    [[nodiscard]] std::size_t scaled_brush_tip_cache_size() const noexcept { return scaled_brush_tip_cache_.size(); }

    // Called with the rectangle painted so far while a script stroke runs;
    // true stops the stroke.
    using BrushProgressHook = std::function<bool(const QRect& changed)>;
    [[nodiscard]] const BrushProgressHook& brush_progress_hook() const noexcept { return stroke_rect_hook_; }
    void set_brush_progress_hook(BrushProgressHook hook) { stroke_rect_hook_ = std::move(hook); }
    [[nodiscard]] bool brush_stop_requested() const noexcept { return brush_stop_requested_; }
    void set_brush_stop_requested(bool stop) noexcept { brush_stop_requested_ = stop; }
    [[nodiscard]] bool pointer_interaction_active() const noexcept { return stroke_running_; }
    void set_pointer_interaction_active(bool active) noexcept { stroke_running_ = active; }

    // Stroke painting (canvas_brush_stroke.cpp). `erase` is true for the
    // Eraser; `end_dab` asks for a dab exactly at the end point.
    QRect draw_brush_at(QPoint position, bool erase);
    QRect draw_brush_segment(QPointF from, QPointF to, bool erase, bool end_dab);
    QRect draw_brush_segment(QPoint from, QPoint to, bool erase, bool end_dab);
    // The pen at the start, the control point and the end of a painted
    // piece; with all three known and differing, the piece is painted in
    // steps of an eighth of the brush size, each with the pen interpolated
    // to where it ends, and the live sample is put back afterwards.
    struct StrokePens {
        std::optional<PenInputSample> start;
        std::optional<PenInputSample> control;
        std::optional<PenInputSample> end;
    };
    QRect draw_smoothed_brush_curve(QPointF start, QPointF control, QPointF end, bool erase, bool end_dab,
                                    const StrokePens& pens = {});
    // A straight piece along which the pen goes from `from_pen` to `to_pen`;
    // with either unknown it is painted with the live sample.
    QRect draw_brush_segment_between(QPointF from, QPointF to, const std::optional<PenInputSample>& from_pen,
                                     const std::optional<PenInputSample>& to_pen, bool erase, bool end_dab);
    // The pen a fraction t of the way from a to b: each value both report is
    // interpolated (the barrel rotation the short way round), the rest is b's.
    [[nodiscard]] static PenInputSample interpolated_pen_sample(const PenInputSample& a, const PenInputSample& b,
                                                                double t);
    QRect finish_smoothed_brush_stroke(QPointF end, bool erase);
    QRect draw_brush_segment_with_dabs(QPointF from, QPointF to, bool erase, const EffectiveBrushInput& input,
                                       bool end_dab);
    QRect draw_brush_dab(QPointF centre, bool erase, EditOptions& options);
    // Dab batching, banded dabs and wet edges (canvas_dab_batch.cpp).
    struct BrushDabBatch {
        std::vector<BrushDabWalk> walks;  // in queue order
        EditOptions options;              // of the first queued dab
        bool erase = false;
        int queued = 0;  // dabs taken, with or without a walk
    };
    // True when the dab waits in the batch for the next flush.
    bool queue_batched_brush_dab(QPointF centre, bool erase, const EditOptions& options);
    // Paints one dab in cells over worker threads; none when declined.
    std::optional<QRect> draw_banded_brush_dab(QPointF centre, bool erase, const EditOptions& options);
    QRect paint_dab_walks_in_cells(const std::vector<BrushDabWalk>& walks, const EditOptions& options, bool erase,
                                   bool threads, std::vector<QRect>* walk_rects);
    void observe_wet_edge_coverage(int x, int y, float coverage, EditColor color);
    // The dirty rectangle grown by the pixels the wet pass re-rendered.
    QRect finalize_pending_wet_edges(QRect dirty);
    QRect draw_airbrush_dab(QPointF centre);
    QRect finish_brush_tip_stroke(bool erase);
    void remember_held_first_dab_pen_sample(bool erase);
    // Dab spacing in pixels: the override times the size (at least 0.01),
    // else an eighth of the size within 1..64.
    [[nodiscard]] double brush_stamp_spacing(const EffectiveBrushInput& input) const;
    // True when segments are painted as spaced dabs rather than swept shapes.
    [[nodiscard]] bool brush_uses_dab_stroke(const EffectiveBrushInput& input, bool erase) const;
    // The colour, size, opacity, softness, shape and canvas state of a step.
    [[nodiscard]] EditOptions current_brush_edit_options(const EffectiveBrushInput& input);
    [[nodiscard]] int dab_stroke_brush_shape() const noexcept;
    // Dabs the walk has painted (a diagnostic counter).
    [[nodiscard]] std::int64_t paint_dab_count() const noexcept { return paint_dab_count_; }
    // The running stroke's compositor: its pre-stroke snapshot and coverage maps.
    [[nodiscard]] const BrushStrokeCompositor& brush_stroke_compositor() const noexcept { return stroke_compositor_; }
    // Loads the mixer's reservoir for a new Mixer Brush stroke.
    void begin_mixer_brush_stroke();

    // Stroke input shaping (canvas_stroke_shaping.cpp).
    void begin_brush_smoothing(QPointF point);
    void reset_brush_smoothing();
    // Joins the stroke's points by midpoint curves, with straight segments
    // at corners sharper than about 70 degrees.
    QRect advance_smoothed_brush_stroke(QPointF point, bool erase);
    // The per-stroke reset run at every stroke start and end.
    void clear_brush_stroke_tracking();
    // The canvas's stabilizer (interactive strokes and script strokes).
    [[nodiscard]] StrokeStabilizer& brush_stabilizer() noexcept { return stroke_stabilizer_; }
    // The leash in document pixels: the smoothing amount, divided by the
    // zoom unless the leash adjusts to it.
    [[nodiscard]] double stroke_stabilizer_leash_radius() const;
    [[nodiscard]] QRect stroke_leash_overlay_rect() const;
    void invalidate_stroke_leash_overlay();
    void draw_stroke_leash_overlay(QPainter& painter) const;
    // The line a Shift-click would paint from the last stroke's end, in
    // widget coordinates.
    [[nodiscard]] std::optional<QLineF> stroke_connect_preview_line() const;
    [[nodiscard]] QRect stroke_connect_preview_rect() const;
    void set_stroke_connect_preview_modifiers(Qt::KeyboardModifiers modifiers);
    void draw_stroke_connect_preview(QPainter& painter) const;
    [[nodiscard]] static bool tool_supports_shift_click_stroke_connect(CanvasTool tool) noexcept;
    [[nodiscard]] static bool tool_uses_stroke_stabilizer(CanvasTool tool) noexcept;

    // ---- Script strokes (defined with the script stroke record in src/scripting).
    // The current brush as a stroke record without points.
    [[nodiscard]] ScriptStroke current_script_brush() const;
    // Makes the record's brush the working brush; points are ignored.
    void apply_script_brush(const ScriptStroke& stroke);
    // Replays the stroke on the active layer through the painting engine and
    // restores the brush and input state on every exit. `changed` is asked
    // with the rectangle changed so far; true stops. Returns the changed
    // rectangle (empty without points).
    QRect paint_script_stroke(const ScriptStroke& stroke, const std::function<bool(const QRect&)>& changed);

protected:
    void timerEvent(QTimerEvent* event) override;
    void dispatch_timer(QTimerEvent* event);
    bool event(QEvent* event) override;
    // Sees every event of the application and filters by watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Offers the press to view gestures, menus, handles and temporary moves
    // before the tool (canvas_press_dispatch.cpp). While a processing wait
    // runs, presses are swallowed and a release is kept for after the wait.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend struct CanvasWidgetTestAccess;

    // Brush stroke steps (canvas_brush_stroke.cpp).
    void apply_stroke_tip(EditOptions& options, const EffectiveBrushInput& input, bool erase);
    QRect paint_tip_step(QPointF from, QPointF to, const EditOptions& options, bool erase);
    // Makes the step composite from the pre-stroke pixels at the coverage
    // the stroke reached, capped at the opacity.
    void install_brush_stroke_compositor(EditOptions& options, bool erase);
    void reset_stroke_compositor();

    // The change bookkeeping every change of the selection begins with.
    void selection_changed();
    // The five selection members from a copy, without bookkeeping.
    void put_selection(const SelectionSnapshot& snapshot);
    // The current tool's slot into selection_mode, then the mode hook.
    void load_selection_mode_for_tool();
    void show_status(const QString& text);

    // The binding algorithm shared by the three entries.
    void set_document_internal(Document* document, bool restore, bool pixels_unchanged);
    // A bar moved by the user: the pan follows its value.
    void handle_scroll_bar_value_changed(Qt::Orientation orientation, int value);
    // Centres the document box in the content rectangle at the current zoom.
    void center_document_box();
    // Key tracking of the held modifiers while the pointer rests on the canvas.
    void track_modifier_key(const QKeyEvent& event, bool pressed);
    // The tool stage of a press: the admission of the tool's edit, then the
    // tool's own press action; true when the tool took the press.
    bool press_tool_action(CanvasTool effective_tool, const QMouseEvent& event, QPoint document_point);
    void begin_pan(QPointF widget_position);
    // A Hand-tool click with these modifiers zooms instead of panning.
    [[nodiscard]] static bool hand_click_zooms(Qt::KeyboardModifiers modifiers) noexcept;

    // ---- The pointer road after the press: the tool press actions, the move
    // and release dispatch, and the paint stroke's advance and finish
    // (canvas_move_dispatch.cpp, canvas_release_dispatch.cpp,
    // canvas_paint_stroke.cpp).
public:
    // Replaces the platform's coalesced positions of a move (widget
    // positions, oldest first); an empty function restores the platform's.
    using CoalescedMousePositionsProvider = std::function<std::vector<QPointF>(const QMouseEvent&)>;
    void set_coalesced_mouse_positions_provider(CoalescedMousePositionsProvider provider);
    // Replays the move folded while a drag runs, or drops it when no drag
    // gesture needs it any more.
    void flush_pending_drag_move();
    [[nodiscard]] bool drag_move_pending() const noexcept { return pending_drag_move_.present; }
    // The drag-move pass: opened by the first move of a burst, it ends on the
    // event loop after the events already waiting and replays the move that
    // folded meanwhile; while a gesture still consumes moves it stays open for
    // one more pass, so a folded move is replayed once per pass.
    void begin_drag_move_pass();
    void end_drag_move_pass();
    [[nodiscard]] bool drag_move_pass_open() const noexcept { return drag_move_pass_open_; }
    // The region one move refreshes for the rectangles its samples painted:
    // neighbouring rectangles merge while their union stays under twice
    // their area; 17 or more groups become one bounding rectangle.
    [[nodiscard]] static QRegion stroke_samples_dirty_region(const std::vector<QRect>& rectangles);
    // A toning (Dodge, Burn, Sponge) or smudge segment too short for the
    // current brush size waits.
    [[nodiscard]] bool toning_segment_waits_for_spacing(QPoint from, QPoint to) const;
    [[nodiscard]] bool smudge_segment_waits_for_spacing(QPoint from, QPoint to) const;
    // Paints one pointer sample of the running stroke; the dirty document
    // rectangle, empty when nothing was painted.
    QRect advance_paint_stroke(QPoint document_point, QPointF stroke_position, Qt::KeyboardModifiers modifiers,
                               CanvasTool tool);
    // Paints the toning or smudge segment that waited, once the pointer rests.
    void paint_toning_tail();
    // One airbrush dab at the stroke's position; false stops the airbrush.
    bool run_airbrush_tick();
    // Selects the topmost visible movable layer under the point.
    void select_paint_layer_at(QPoint document_point);
    void refresh_type_tool_cursor();
    [[nodiscard]] bool paint_stroke_active() const noexcept { return stroke_running_; }
    [[nodiscard]] QPoint last_stroke_point() const noexcept { return last_stroke_point_; }
    [[nodiscard]] QPointF last_stroke_position() const noexcept { return last_stroke_position_; }
    [[nodiscard]] bool toning_tail_pending() const noexcept { return toning_tail_pending_; }
    [[nodiscard]] bool airbrush_running() const noexcept { return airbrush_timer_.isActive(); }
    // Where the next Shift-click stroke starts, in document pixels.
    [[nodiscard]] const std::optional<QPointF>& stroke_connect_anchor() const noexcept {
        return stroke_connect_anchor_;
    }
    [[nodiscard]] bool stroke_connect_anchor_alt_swapped() const noexcept { return stroke_connect_alt_swapped_; }
    [[nodiscard]] bool uncompressed_pointer_input_engaged() const noexcept {
        return uncompressed_pointer_input_.engaged();
    }
    // Closes the running stroke's state without painting: overlays, input
    // compression and the stroke-connect anchor (the release and focus loss
    // share it).
    void end_paint_stroke();
    // Resets the per-stroke painting state once a stroke ended.
    void reset_paint_stroke_state();
    // Re-applies the stroke's uncompressed input to the running state.
    void sync_stroke_input_compression();
    // Shift keeps a stroke on the axis it first moves along from its start.
    void begin_axis_constrained_stroke(QPointF start);
    [[nodiscard]] QPoint axis_constrained_stroke_point(QPoint point, Qt::KeyboardModifiers modifiers);
    [[nodiscard]] QPointF axis_constrained_stroke_point(QPointF point, Qt::KeyboardModifiers modifiers);
    void reset_axis_constrained_stroke();
    void begin_stroke_stabilizer(QPointF start, CanvasTool tool);
    // One catch-up tick of the stabilizer: paints to its new output.
    void run_stroke_stabilizer_tick();
    [[nodiscard]] QPointF stabilized_stroke_point(QPointF point, CanvasTool tool);
    [[nodiscard]] bool stroke_end_is_alt_swapped() const noexcept { return stroke_alt_swapped_; }
    // The press's modifiers swap a local adjustment tool with its partner.
    [[nodiscard]] bool press_alt_swaps(Qt::KeyboardModifiers modifiers) const;

private:
    bool defer_coalesced_drag_move(const QMouseEvent& event);
    [[nodiscard]] std::vector<QPointF> coalesced_stroke_positions(const QMouseEvent& event);
    // A gesture runs whose moves may be folded.
    [[nodiscard]] bool coalesced_drag_gesture_applies() const;
    // The tool stage of a move: the running gesture's update or hover.
    void update_tool_drag_or_hover(const QMouseEvent& event);
    void advance_paint_stroke_for_move(const QMouseEvent& event);
    void update_tool_hover(const QMouseEvent& event);
    // The release's paint stroke end.
    void finish_paint_stroke(const QMouseEvent& event);
    // Starts a brush-like stroke; the press has taken its edit.
    void begin_paint_stroke(const QMouseEvent& event, CanvasTool tool, QPoint document_point, QPointF start);
    void start_toning_tail_timer(const QMouseEvent& event);
    // The anchor a Left Shift-press connects from, when the press connects.
    [[nodiscard]] std::optional<QPointF> stroke_connect_anchor_for_press(const QMouseEvent& event,
                                                                         CanvasTool tool) const;

    // The Move tool's press: the layers it moves or the refusal.
    bool press_move_tool(const QMouseEvent& event, QPoint document_point);

    // Runs a tool press inside a processing operation and refreshes what it
    // changed unless the document or its active layer changed meanwhile.
    void run_processing_press(bool show_processing, const std::function<QRect()>& operation);
    [[nodiscard]] bool processing_press_target_unchanged(const Document* document,
                                                         std::optional<std::uint64_t> layer_id) const;
    void press_magic_wand(const QMouseEvent& event, QPoint document_point);

    [[nodiscard]] std::optional<std::uint64_t> retarget_paint_to_clicked_artboard(QPoint document_point);
    void add_paint_layer_on_artboard(std::optional<std::uint64_t> artboard_id);
    QRect flood_fill(QPoint document_point);
    // The shape and gradient tools' press, move, keys and release.
    bool press_shape_tool(const QMouseEvent& event, CanvasTool tool, QPoint document_point);
    void move_shape_drag(const QMouseEvent& event);
    void release_shape_drag(const QMouseEvent& event);
    void refresh_shape_drag_modifiers(Qt::KeyboardModifiers modifiers);
    [[nodiscard]] bool shape_drag_takes_vector_road(CanvasTool tool) const;
    void draw_shape_preview(QPainter& painter, const QRect& exposed);
    void draw_shape_channel_preview(QPainter& painter, const QRect& exposed);
    void compose_channel_preview(QImage& preview, const QRect& area, const QRectF& canvas_rect);
    [[nodiscard]] QBrush flat_gradient_preview_brush(QPointF p1, QPointF p2, bool grayscale) const;
    void draw_gradient_end_dots(QPainter& painter, QPointF p1, QPointF p2) const;
    void draw_gray_gradient_preview(QPainter& painter, QPointF p1, QPointF p2, const QRectF& canvas_rect);
    // The edit options of the shape tools' pixel drawing.
    [[nodiscard]] EditOptions shape_edit_options(const QColor& color, int size, bool filled);
    void magic_wand_select(QPoint document_point, SelectionMode operation);
    // The composite, or the active pixel layer as a document-sized RGBA8888
    // image; a null image after reporting the refusal when there is no such layer.
    [[nodiscard]] QImage selection_tool_source_image(bool sample_all_layers, const QString& refusal);
    [[nodiscard]] const Layer* auto_select_target_layer(const Layer* layer, bool plain_click) const;
    [[nodiscard]] int move_transform_handle_at(QPoint point) const;
    [[nodiscard]] static bool move_transform_handle_resizes(int handle) noexcept;
    void begin_move_layer_selection(const QMouseEvent& event, const Layer* pick, bool replace);
    void begin_move_tool_free_transform(const QMouseEvent& event, int handle);
    [[nodiscard]] bool move_press_floats_selection(QPoint document_point) const;
    bool begin_move_selected_pixels_drag(QPointF document_position, Qt::KeyboardModifiers modifiers);
    void drag_move_float(const QMouseEvent& event);
    void release_move_float(const QMouseEvent& event);
    void render_move_float_preview(const QRect& changed);
    void set_move_transform_controls_layer(std::optional<std::uint64_t> layer_id);
    void begin_move_drag(const std::vector<std::uint64_t>& layer_ids, QPoint press_document_point, QPoint press_point,
                         const std::vector<std::uint64_t>& layers_to_duplicate);
    QRect local_adjustment_brush_segment(QPoint from, QPoint to);
    QRect clone_brush_segment(QPoint from, QPoint to);
    QRect clone_brush_at(QPoint point) { return clone_brush_segment(point, point); }
    QRect clone_brush_stamp_segment(QPoint from, QPoint to);
    QRect clone_brush_segment_deep(QPoint from, QPoint to);
    [[nodiscard]] bool clone_stamp_continues_previous_segment(QPoint from, int radius,
                                                              const EffectiveBrushInput& input) const;
    void remember_clone_stroke_segment_end(QPoint to, int radius, const EffectiveBrushInput& input);
    // The clone press: fixes the stroke's offset and mapping and takes the snapshots.
    void begin_clone_stroke_source(CanvasTool tool, QPoint press_point);
    void draw_clone_source_overlay(QPainter& painter);
    [[nodiscard]] bool clone_overlay_active() const;
    [[nodiscard]] QRect clone_overlay_widget_rect() const;
    // The brush outline at the pointer: carried by the cursor while small,
    // painted by the canvas once it outgrows a cursor.
    [[nodiscard]] int active_outline_brush_size() const noexcept;
    [[nodiscard]] int active_outline_brush_softness() const noexcept;
    [[nodiscard]] QSize brush_outline_display_size();
    [[nodiscard]] QSize brush_outline_screen_size();
    [[nodiscard]] double brush_tip_outline_turn_degrees() const;
    [[nodiscard]] bool brush_outline_turns() const;
    [[nodiscard]] bool brush_outline_uses_overlay();
    [[nodiscard]] QRect brush_hover_outline_rect();
    void invalidate_brush_hover_outline(const QRect& previous);
    void draw_brush_hover_outline(QPainter& painter);
    [[nodiscard]] bool retouch_source_tool_active() const noexcept;
    // Where the brush overlays sit: the adjust drag's centre while it runs, else the hover position.
    [[nodiscard]] QPoint brush_centre_point() const noexcept;
    // The drag (Alt and the right or barrel button) that resizes the brush
    // horizontally and softens it vertically.
    void begin_brush_adjust_drag(QPoint widget_point, bool from_pen);
    void update_brush_adjust_drag(QPoint widget_point);
    void brush_adjust_pointer_moved(QPoint widget_point);
    void brush_adjust_pointer_moved_relative(QPointF delta);
    [[nodiscard]] bool brush_adjust_active() const noexcept { return brush_adjust_.active; }
    void draw_brush_adjust_overlay(QPainter& painter);
    void draw_brush_adjust_readout(QPainter& painter, QPointF centre, double radius);
    // The Brush's translucent preview of the dab a click would paint.
    [[nodiscard]] bool brush_overlay_active() const;
    [[nodiscard]] QRect brush_overlay_widget_rect() const;
    [[nodiscard]] QPointF brush_overlay_center_widget() const;
    void draw_brush_dab_overlay(QPainter& painter);
    QRect smudge_brush_segment(QPoint from, QPoint to);
    QRect finish_healing_brush_stroke();
    [[nodiscard]] std::vector<QRect> flush_brush_dab_batch();

    // Toning (canvas_local_adjustment.cpp) and Blur / Sharpen (canvas_blur_sharpen.cpp).
    QRect local_adjustment_brush_segment_deep(QPoint from, QPoint to, Layer& layer, BrushStrokeLayerSnapshot& snapshot,
                                              CanvasTool tool);
    QRect blur_sharpen_brush_segment(QPoint from, QPoint to, CanvasTool tool);
    // Colour Replacement and Background Eraser segments (canvas_color_match.cpp).
    QRect color_match_brush_segment(QPoint from, QPoint to, bool background_eraser);
    // Gives an active RGB layer without locked transparency an alpha channel;
    // the changed rectangle (null when nothing changed).
    QRect prepare_background_eraser_layer();
    // The selection's coverage at a layer pixel: 0 outside the canvas part of
    // `layer_bounds`, 1 without a selection. Captures the canvas.
    [[nodiscard]] ColorMatchMask color_match_stroke_coverage(const velmor::Rect& layer_bounds) const;
    struct BlurDabContext {
        Layer* layer = nullptr;
        bool sharpen = false;
        bool spreads = false;
        bool open_rgba = false;
        int radius = 0;
        EffectiveBrushInput input;
        double strength = 0.5;
        QRect clip;
        const PaletteSnapContext* snap = nullptr;
        std::vector<std::array<double, 4>> region_values;
        std::vector<std::array<double, 2>> luminance;
        std::vector<std::array<double, 2>> horizontal;
    };
    QRect blur_sharpen_dab(BlurDabContext& context, double px, double py);
    void clear_move_hover_outline();
    void update_move_hover_outline(QPoint point, Qt::KeyboardModifiers modifiers);
    // Where the highlighted artboard label is drawn, in widget pixels; empty without one.
    [[nodiscard]] QRect move_hover_artboard_label_area() const;
    void track_brush_hover_position(QPoint point);
    void track_eyedropper_sample_outline(QPoint point);
    void track_stroke_connect_preview(QPoint point, Qt::KeyboardModifiers modifiers);
    void refresh_stroke_connect_preview();
    void sync_canvas_drag_edge_scroll(const QMouseEvent* event);
    void invalidate_brush_overlay();
    void invalidate_clone_overlay();
    void end_lazy_clone_source();

    struct PendingDragMove {
        bool present = false;
        QPointF position;
        QPointF global_position;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };
    PendingDragMove pending_drag_move_;
    std::vector<QPointF> deferred_stroke_positions_;  // kept only while a paint stroke runs
    bool drag_move_pass_open_ = false;
    bool replaying_drag_move_ = false;
    std::optional<std::vector<QPointF>> replay_stroke_positions_;
    CoalescedMousePositionsProvider coalesced_mouse_positions_provider_;
    CoalescedMouseState coalesced_mouse_state_;
    UncompressedPointerInputScope uncompressed_pointer_input_;
    QPoint last_stroke_point_;
    QPointF last_stroke_position_;
    bool stroke_alt_swapped_ = false;
    std::optional<QPointF> stroke_connect_anchor_;
    bool stroke_connect_alt_swapped_ = false;
    bool toning_tail_pending_ = false;
    QPoint toning_tail_point_;
    QBasicTimer toning_tail_timer_;  // 30 ms after the pointer stops
    int stroke_move_nesting_ = 0;
    QBasicTimer airbrush_timer_;  // 50 ms while a build-up Brush stroke runs
    QPointF stroke_axis_anchor_;
    int stroke_axis_lock_ = 0;  // 0 none, 1 horizontal (y fixed), 2 vertical (x fixed)
    void invalidate_display_mip_cache();
    void invalidate_vector_preview();

    // Change pipeline internals (canvas_change_pipeline.cpp).
    void document_changed_impl(QRegion region, bool effect_bounds, DocumentChangeReason reason);
    // Marks the render cache stale and repaints the whole widget.
    void invalidate_render_cache_fully(DocumentChangeReason reason);
    [[nodiscard]] bool has_document() const noexcept;
    [[nodiscard]] bool render_cache_matches_document() const noexcept;
    // The cache holds the current composite: not stale, of the document's
    // size, and not snapped to a palette.
    [[nodiscard]] bool render_cache_readable() const;
    [[nodiscard]] bool document_is_large() const;
    [[nodiscard]] bool document_is_very_large() const;
    void refresh_render_cache_region(const QRegion& region, const StrokePatchWindows& windows);
    void start_brush_realign_job(std::uint64_t layer_id, const QRegion& realign, const QRegion& changed,
                                 std::vector<StrokePatchWindows::GroupBase> group_bases);
    void finish_brush_realign_job(std::uint64_t generation);
    void capture_brush_group_bases(bool consume);
    // Brings the mask display image up to date inside the region (whole when its source changed).
    void refresh_mask_display_image(const QRegion& region);
    void clear_move_commit_hold();
    void note_background_refresh_state();
    struct AsyncCanvasFrame;
    void finish_async_render_cache_refresh(std::uint64_t generation, QSize size,
                                           std::shared_ptr<const Document> snapshot, bool used_region,
                                           std::shared_ptr<AsyncCanvasFrame> frame);
    void patch_display_mip_cache(const std::vector<RenderedDocumentPatch>& patches);
    // The levels of `source` for the zoom, rebuilt when its cache key changed;
    // `threads` 0 halves on the GUI thread.
    [[nodiscard]] const QImage& keyed_display_image_for_zoom(const QImage& source, std::vector<QImage>& levels,
                                                             qint64& key, int threads);
    [[nodiscard]] bool tiling_ghosts_visible(const QRect& widget_rect) const;
    [[nodiscard]] std::vector<QPoint> tiling_direct_offsets(const QRect& widget_rect) const;
    void drop_mask_display_image();
    // Snaps a display image to the palette of a document edited in palette mode.
    void quantize_image_for_palette_display(QImage& image);
    // The view of `target` chosen from `current` when the target is set.
    [[nodiscard]] static ChannelView channel_view_for_target(LayerEditTarget target, ChannelView current) noexcept;

    struct QuickMaskState {
        bool active = false;
        PixelBuffer pixels;  // 8-bit gray of the document's size while active
        std::uint64_t revision = 0;
        bool selected_areas = false;  // the pixels hold 255 − coverage and the tint marks the selection
        QColor overlay_color{255, 0, 0};
        int overlay_opacity = 50;
        QColor saved_primary{Qt::black};  // the colours from before quick mask began
        QColor saved_secondary{Qt::white};
        bool edit_pending = false;  // a before-edit snapshot is held
        SelectionSnapshot edit_snapshot;  // the selection before the gesture's first edit
        QString pending_label;
        QRegion dirty_region;
    };

    struct SmartFilterMaskState {
        std::uint64_t owner_id = 0;
        PixelBuffer pixels;
        std::uint64_t revision = 0;
        std::optional<PixelBuffer> before_edit;
        QString pending_label;
        QRegion dirty_region;
    };

    // A stroked group's style-mask key from when the stroke began.
    struct CapturedGroupStyleKey {
        std::uint64_t layer_id = 0;
        std::uint64_t previous_key = 0;
        bool valid = false;
    };

    struct PaintStrokeHistoryState {
        bool pending = false;
        bool armed = false;
        PaintStrokeHistoryEvent event;
        std::vector<CapturedGroupStyleKey> group_keys;
        std::optional<LayerGrowthReserve> growth_reserve;
        std::uint64_t growth_reserve_layer_id = 0;
        QString theme_tool_id;  // empty between strokes
    };

    struct TransientReadInteraction {
        std::function<void(const CanvasReadGesture&)> callback;
        bool pressed = false;
        QPoint last_widget_position;
    };

    // The background job that realigns brush damage beyond the dab.
    struct BrushRealignJob {
        bool pending = false;
        std::uint64_t layer_id = 0;
        std::uint64_t generation = 0;
        QRegion region;  // what the job realigns
        QRegion refreshed_region;  // refreshed since it started
        QRegion waiting_region;  // waiting for the next realignment
        std::vector<StrokePatchWindows::GroupBase> group_bases;
        std::shared_future<std::vector<RenderedDocumentPatch>> result;
    };

    // The worker that renders a move's commit patches; shared with its thread.
    struct MoveCommitWorker {
        struct Request {
            std::uint64_t sequence = 0;
            std::shared_ptr<const Document> document;
            QRegion region;
            std::shared_ptr<std::promise<std::vector<RenderedDocumentPatch>>> promise;
            std::shared_ptr<std::atomic<bool>> cancel;
        };
        std::mutex mutex;  // guards every field
        bool running = false;
        std::optional<Request> request;  // at most one waits
        std::shared_ptr<std::atomic<bool>> current_cancel;  // of the request being rendered
    };

    struct MoveCommitJob {
        bool pending = false;
        std::uint64_t sequence = 0;
        std::uint64_t first_sequence = 0;  // the first job of the chain this one continues
        bool progressive = false;  // keyboard nudges: earlier results of the chain are shown
        QRegion region;
        std::shared_future<std::vector<RenderedDocumentPatch>> result;
    };

    // View.
    double zoom_ = 1.0;
    QPointF pan_{40.0, 40.0};  // widget position of the document origin
    double rotation_degrees_ = 0.0;  // the effective rotation
    int upright_overlay_depth_ = 0;
    QSize last_view_size_{-1, -1};  // the widget size at the last view change
    bool rotate_view_drag_ = false;
    bool wheel_zooms_ = true;
    bool zoom_scrubby_ = false;
    bool zoom_tool_zooms_out_ = false;
    QScrollBar* horizontal_scroll_bar_ = nullptr;
    QScrollBar* vertical_scroll_bar_ = nullptr;
    bool syncing_scroll_bars_ = false;  // values set by the sync are not user input
    struct PanDrag {
        bool active = false;
        QPointF start_position;  // widget position of the press
        QPointF start_pan;
    };
    PanDrag pan_drag_;
    bool spacebar_panning_ = false;
    bool hand_click_zoom_armed_ = false;
    bool hand_click_zoom_out_ = false;
    bool pointer_over_rulers_ = false;
    bool pointer_moved_ = false;
    bool pressed_since_scroll_began_ = false;
    bool context_menu_pending_ = false;
    QPoint context_menu_press_position_;
    QPoint last_widget_position_;
    bool tablet_synthesised_ = false;  // the current mouse event came from a pen
    std::unique_ptr<DevicePixelRatioWatch> dpr_watch_;
    QPointer<QWindow> frame_window_;  // whose update requests pace view frames

    // Edit admission.
    bool probing_edit_ = false;  // can_begin_edit runs: no snapshot
    std::function<void(std::uint64_t)> smart_object_paint_prompt_callback_;

    // Document binding and display.
    Document* document_ = nullptr;
    QSize bound_document_size_;  // kept so a replaced document is never read after it is gone
    QImage display_image_;
    bool display_image_dirty_ = true;
    bool show_outside_canvas_ = false;
    std::uint64_t outside_canvas_generation_ = 1;
    bool tiling_preview_enabled_ = false;
    QPixmap tiling_tile_pixmap_;
    std::uint64_t tiling_tile_key_ = ~std::uint64_t{0};
    std::vector<QImage> display_mip_levels_;  // levels 1.. of display_image_
    QSize display_mips_source_size_{-1, -1};
    // The snapshot the cache was rendered from while edit-locked, and the
    // cache's key at that moment.
    std::shared_ptr<const Document> render_cache_source_document_;
    qint64 render_cache_source_key_ = 0;
    // Background refresh of the render cache (display_image_ is the cache,
    // display_image_dirty_ its full-refresh flag).
    std::uint64_t async_render_generation_ = 0;
    std::uint64_t async_refresh_running_generation_ = 0;
    bool async_refresh_running_ = false;
    bool async_refresh_pending_ = false;
    bool async_refresh_rerun_ = false;
    bool async_refresh_start_queued_ = false;
    bool processing_wait_ = false;
    // Set by note_event_work_failure, cleared by a document change or binding.
    bool event_work_failed_ = false;
    // The status bar said why; said again only after a render succeeded.
    bool event_failure_reported_ = false;
    RenderCacheDiagnostics render_diagnostics_;

    // Change pipeline state.
    bool drag_region_refresh_active_ = false;
    std::function<void()> document_changed_callback_;
    std::function<void(DocumentChangeReason)> document_changed_reason_callback_;
    BrushRealignJob brush_realign_job_;
    std::uint64_t brush_realign_generation_ = 0;
    std::vector<StrokePatchWindows::GroupBase> captured_brush_group_bases_;
    std::uint64_t captured_brush_group_bases_layer_id_ = 0;
    MoveCommitJob move_commit_job_;
    std::uint64_t move_commit_sequence_ = 0;
    std::shared_ptr<MoveCommitWorker> move_commit_worker_;
    // The document without the moving layers, drawn under them while they move.
    QImage move_base_cache_;
    int move_base_level_ = 0;
    std::vector<QImage> move_base_mips_;
    qint64 move_base_mips_key_ = 0;
    // What the canvas shows of a drop while its commit renders.
    QImage move_commit_hold_base_;
    int move_commit_hold_level_ = 0;
    std::vector<RenderedDocumentPatch> move_commit_hold_patches_;
    QImage transform_commit_hold_image_;
    int transform_commit_hold_level_ = 0;
    bool transform_commit_hold_keep_once_ = false;  // survives the next change once
    std::shared_ptr<const Document> preview_scaled_document_;
    int preview_scaled_level_ = 0;
    std::uint64_t preview_scaled_generation_ = 0;
    std::uint64_t retained_move_cache_generation_ = 0;
    std::vector<RenderedDocumentPatch> move_preview_patches_;
    bool move_preview_patches_valid_ = false;
    std::optional<QPoint> move_preview_patches_offset_;  // the drag offset they were rendered for
    // Move and transform renders in flight; the rendering has not settled while any is.
    bool move_preview_request_in_flight_ = false;
    bool transform_base_render_in_flight_ = false;
    bool transform_composited_preview_in_flight_ = false;
    bool transform_styled_proxy_in_flight_ = false;
    QImage curves_clipping_image_;
    bool painted_pixel_outline_suspended_ = false;
    bool painted_pixel_outline_layer_shown_ = false;
    PaintedPixels painted_pixels_;
    std::optional<PaintedPixelFrameKey> painted_pixel_frame_key_;
    QImage painted_pixel_frame_;
    QPoint painted_pixel_frame_position_;
    std::optional<CurvesClippingMode> curves_clipping_mode_;
    std::optional<CurvesChannel> curves_clipping_channel_;
    std::vector<QImage> curves_clipping_mips_;
    qint64 curves_clipping_mips_key_ = 0;

    // Processing state.
    struct DeferredRelease {
        bool pending = false;
        QPointF local;
        QPointF global;
        Qt::MouseButton button = Qt::NoButton;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };
    bool processing_shown_by_operation_ = false;
    bool processing_overlay_visible_ = false;
    DeferredRelease deferred_release_;
    int preview_render_depth_ = 0;
    int preview_render_progress_ = -1;
    bool preview_render_refining_ = false;
    QElapsedTimer preview_render_elapsed_;
    bool move_preview_requested_ = false;
    bool layer_move_drag_ = false;  // a Move-tool drag of layers runs
    // ---- Move drag state (canvas_move_drag.cpp).
    void drag_move_layers(const QMouseEvent& event);
    void release_move_layers(const QMouseEvent& event);
    [[nodiscard]] QPoint move_drag_offset_at(QPoint document_point, Qt::KeyboardModifiers modifiers);
    void end_move_drag_state();
    void draw_moving_layer_outlines(QPainter& painter) const;
    std::vector<MovingLayer> moving_layers_;
    bool move_drag_pending_ = false;
    bool move_drag_active_ = false;
    QPoint move_press_document_point_;
    QPoint move_press_widget_point_;
    QPoint move_offset_;
    std::vector<std::uint64_t> pending_duplicate_ids_;
    bool move_outline_mode_ = false;
    bool move_live_latched_ = false;
    std::uint64_t move_live_latch_stored_key_ = 0;
    bool retained_move_caches_stale_ = false;
    std::function<bool(const std::vector<std::uint64_t>&)> move_duplicate_requested_callback_;
    std::function<bool(std::uint64_t)> smart_object_transform_render_callback_;
    // ---- Move preview proxy and retained caches (canvas_move_proxy.cpp).
    struct MovePreviewResult;
    [[nodiscard]] bool request_move_preview();
    [[nodiscard]] bool move_preview_worker_serves(const std::vector<std::uint64_t>& sorted_ids) const;
    void cancel_move_preview();
    [[nodiscard]] bool ensure_move_proxy_image();
    [[nodiscard]] QRect move_proxy_dirty_rect(QPoint from, QPoint to) const;
    void clear_move_proxy();
    void retain_move_preview_caches(const std::vector<std::uint64_t>& ids, QPoint offset, bool proxy_reusable);
    void clear_retained_move_caches();
    void retarget_preview_scaled_for_committed_move(const std::vector<std::uint64_t>& ids);
    void finish_move_preview(const MovePreviewResult& result);
    void draw_move_proxy(QPainter& painter, const QImage& proxy, const QRect& rect, const std::optional<QRect>& clip);
    QImage move_proxy_image_;
    QRect move_proxy_rect_;  // inclusive document rectangle at drag offset (0,0)
    bool move_proxy_not_contained_ = false;
    bool move_proxy_mode_ = false;
    std::vector<std::uint64_t> retained_move_ids_;  // sorted
    int retained_move_level_ = -1;
    std::uint64_t move_preview_serial_ = 0;
    std::shared_ptr<std::atomic<bool>> move_preview_cancel_flag_;
    std::uint64_t move_preview_job_serial_ = 0;
    std::vector<std::uint64_t> move_preview_job_ids_;  // sorted
    int move_preview_job_level_ = 0;
    bool move_preview_commit_pending_ = false;
    std::uint64_t move_preview_commit_serial_ = 0;
    QPoint move_preview_commit_offset_;
    std::uint64_t preview_scale_cache_generation_ = 0;
    QImage move_commit_hold_proxy_;
    QRect move_commit_hold_proxy_rect_;
    std::optional<QRect> move_commit_hold_proxy_clip_;
    // ---- end of move drag state
    void initialize_free_transform_session(const QRectF& source);
    FreeTransformSession free_transform_;
    WarpSession warp_;
    PendingWarp pending_warp_;
    QImage warp_base_image_;
    std::vector<RenderedDocumentPatch> warp_preview_patches_;
    QRect warp_preview_rect_;
    bool warp_view_refresh_scheduled_ = false;
    bool warp_preview_stale_ = false;
    std::optional<MoveLayerSelectionGesture> move_layer_selection_;
    bool move_hover_outline_shown_ = false;
    QRect move_hover_outline_rect_;  // inclusive, document pixels
    std::uint64_t move_hover_artboard_id_ = 0;
    bool move_hover_artboard_label_ = false;
    int warp_base_level_ = 0;
    std::vector<QImage> warp_base_mips_;
    qint64 warp_base_mips_key_ = 0;
    std::vector<QImage> warp_source_levels_;
    int warp_preview_level_ = 0;
    std::shared_ptr<PreviewScaleCache> preview_scale_cache_;
    // Free Transform preview caches and commit state (emptied with the session).
    friend struct FreeTransformInternals;
    TransformInterpolation transform_interpolation_ = TransformInterpolation::bicubic_automatic;
    QImage transform_base_image_;
    std::uint64_t transform_base_generation_ = 0;
    int transform_base_level_ = 0;
    std::vector<QImage> transform_base_mips_;
    qint64 transform_base_mips_key_ = 0;
    std::vector<RenderedDocumentPatch> transform_preview_patches_;
    QRect transform_preview_patches_rect_;
    bool transform_needs_compositing_ = false;
    bool transform_patches_from_drag_ = false;
    bool transform_preview_slow_latched_ = false;
    std::uint64_t transform_rest_generation_ = 0;
    std::unordered_map<std::uint64_t, TransformLinkedMaskSource> transform_linked_mask_sources_;
    std::function<bool(std::uint64_t)> text_layer_transform_render_callback_;
    std::function<bool(const std::vector<std::uint64_t>&)> missing_font_transform_confirm_callback_;
    std::function<bool()> free_transform_before_write_;  // a scripted transform's gate
    bool free_transform_committing_ = false;
    bool suppress_selection_float_ = false;  // whole layers are transformed: the selection never floats
    bool transform_include_linked_ = false;  // linked layers join the targets even under a selection
    // ---- Drag proxies, the styled proxy, the clip-group and multi-target previews (canvas_transform_proxies.cpp).
    [[nodiscard]] bool ensure_transform_multi_snapshot();
    void refresh_transform_multi_preview_cache(bool wait);
    [[nodiscard]] bool transform_drag_should_use_proxy_preview() const;
    void ensure_transform_proxy_image();
    void request_transform_styled_proxy();
    void finish_transform_styled_proxy(std::uint64_t generation, QImage image, QRect rect);
    void drop_transform_styled_proxy();
    [[nodiscard]] bool ensure_transform_clip_group_image();
    void draw_transform_clip_group_preview(QPainter& painter) const;
    void clear_transform_proxy_caches();
    QImage transform_multi_snapshot_;
    QRect transform_multi_snapshot_rect_;
    int transform_multi_snapshot_level_ = 0;
    std::optional<QRect> transform_multi_artboard_rect_;
    bool transform_proxy_preview_active_ = false;
    QImage transform_proxy_image_;
    double transform_proxy_opacity_ = 1.0;
    QImage transform_styled_proxy_image_;
    QRect transform_styled_proxy_rect_;
    std::uint64_t transform_styled_proxy_generation_ = 0;
    bool transform_styled_proxy_requested_ = false;
    bool transform_clip_group_possible_ = false;
    bool transform_clip_group_shown_ = false;
    QImage transform_clip_group_image_;
    QRect transform_clip_group_rect_;
    Qt::KeyboardModifiers transform_hover_modifiers_{};
    std::optional<QRectF> move_readout_base_rect_;
    // Drag readouts and alignment lines (canvas_drag_readouts.cpp).
    mutable QRect drag_readout_area_;
    QString drag_readout_status_;
    SnapMatch vertical_snap_guide_;
    SnapMatch horizontal_snap_guide_;
    QRect snap_guides_area_;
    [[nodiscard]] bool snap_guides_shown() const;
    std::optional<MoveFloatMemory> move_float_memory_;
    int processing_depth_ = 0;
    int processing_delay_ms_ = -1;
    QString processing_message_;
    std::chrono::steady_clock::time_point processing_started_;
    QBasicTimer animation_timer_;  // 80 ms while background work shows progress
    int spinner_phase_ = 0;
    QElapsedTimer background_refresh_elapsed_;
    std::shared_ptr<const Document> locked_document_snapshot_;
    std::uint64_t locked_document_snapshot_key_ = 0;

    // Pointer and stroke input.
    bool stroke_running_ = false;
    std::optional<PenInputSample> pen_sample_;
    PenSettings pen_settings_;

    // Brush tip and the painting state of the current stroke.
    std::shared_ptr<const BrushTip> brush_tip_;
    BrushTipMipChain brush_tip_mips_;
    struct ScaledBrushTipEntry {
        int size = 0;
        int softening = 0;
        std::shared_ptr<const ScaledBrushTip> tip;
    };
    std::vector<ScaledBrushTipEntry> scaled_brush_tip_cache_;  // most recently used last, at most 8
    double brush_base_angle_degrees_ = 0.0;
    std::optional<double> brush_spacing_override_;
    std::optional<std::uint32_t> brush_dynamics_test_seed_;
    std::uint32_t brush_stroke_seed_ = 0;
    BrushTipStrokeState brush_tip_stroke_;
    PenInputSample held_first_dab_pen_sample_;
    bool held_first_dab_has_pen_sample_ = false;
    std::optional<QPointF> last_dab_position_;
    double dab_spacing_carry_ = 0.0;
    // Mask brush: where the previous capsule ended, and the rows one
    // pointer-move event wrote, by band.
    struct MaskSegmentEnd {
        QPointF end_point;
        int radius = 0;
        int softness = 0;
        int opacity = 0;
        bool valid = false;
    };
    MaskSegmentEnd mask_segment_end_;
    std::optional<BrushDabBatch> brush_dab_batch_;
    StrokePixelMap<float> stroke_wet_map_;
    std::unordered_map<std::uint64_t, EditColor> wet_edge_colors_;
    QRect pending_wet_edge_rect_;
    MaskStrokeDirtyBands mask_dirty_bands_;
    bool mask_dirty_collecting_ = false;
    // Toning and the clone stamp: where the previous retouch capsule ended.
    RetouchSegmentEnd retouch_segment_end_;
    DodgeBurnStrokeTable dodge_burn_table_;
    bool blur_dab_started_ = false;
    double blur_dab_carry_ = 0.0;
    // The colour-matching brushes' stroke objects, from a stroke's first segment to its end.
    std::unique_ptr<ColorReplaceStroke> color_replace_stroke_;
    std::unique_ptr<BackgroundEraserStroke> background_eraser_stroke_;
    SmudgeState smudge_state_;
    struct SegmentJoint {
        QPointF end;
        int radius = 0;
        EditColor color;
        bool erase = false;
    };
    std::optional<SegmentJoint> segment_joint_cache_;
    std::int64_t paint_dab_count_ = 0;
    StrokeStabilizer stroke_stabilizer_;
    QBasicTimer stroke_stabilizer_timer_;  // 16 ms catch-up ticks
    QRect stroke_leash_rect_;
    bool brush_smoothing_active_ = false;
    bool brush_smoothing_curve_started_ = false;
    QPointF brush_smoothing_last_point_;  // the anchor S
    QPointF brush_smoothing_last_midpoint_;  // where the painted path ends
    std::optional<PenInputSample> brush_smoothing_last_pen_;  // the pen at S
    std::optional<PenInputSample> brush_smoothing_midpoint_pen_;  // the pen where the painted path ends
    Qt::KeyboardModifiers stroke_connect_modifiers_;
    QPoint stroke_connect_pointer_;
    bool stroke_connect_pointer_inside_ = false;
    QRect stroke_connect_preview_last_rect_;
    BrushProgressHook stroke_rect_hook_;
    bool brush_stop_requested_ = false;
    BrushStrokeCompositor stroke_compositor_;

    // Selection.
    QRegion selection_region_;
    QRegion selection_outline_region_;
    QRect selection_mask_rect_;
    QImage selection_mask_;
    SelectionSnapshot previous_selection_;
    std::uint64_t selection_outline_revision_ = 0;
    // One bit per pixel of the hard selection's bounding rectangle, built on
    // first use (brush dabs test every pixel); rows of ⌊(width + 7) / 8⌋ bytes.
    mutable std::vector<std::uint8_t> selection_lookup_bits_;
    mutable QRect selection_lookup_rect_;
    // Stored with release after the bits and rectangle, loaded with acquire:
    // a reader that sees it set reads them without the mutex.
    mutable std::atomic<bool> selection_lookup_valid_{false};
    mutable std::mutex selection_lookup_mutex_;
    std::function<void(const QString&, SelectionSnapshot, bool)> selection_history_callback_;
    std::function<void(const QString&)> status_callback_;
    struct GradientSelectedStop {
        std::uint64_t layer_id = 0;
        bool opacity = false;
        std::int32_t index = -1;
        GradientHandleTarget target = GradientHandleTarget::Fill;
    };
    struct GradientBoundsCache {
        std::uint64_t layer_id = 0;
        std::uint64_t render_revision = 0;
        std::uint64_t content_revision = 0;
        int document_width = 0;
        int document_height = 0;
        bool stroke = false;
        Rect result;
    };
    [[nodiscard]] bool gradient_handles_blocked() const;
    [[nodiscard]] bool gradient_handle_stroke_chosen(const Layer& layer) const;
    [[nodiscard]] std::optional<HandleGeometry> gradient_fill_handle_geometry() const;
    // Hover over the handles while no button is down; true when a part took the pointer.
    bool move_gradient_fill_handle(QPointF position, Qt::KeyboardModifiers modifiers);
    GradientHandlePart gradient_handle_hover_;
    GradientHandleCursor gradient_handle_cursor_ = GradientHandleCursor::NoCursor;
    bool gradient_handles_forced_ = false;
    GradientHandleTarget gradient_handles_forced_target_ = GradientHandleTarget::Fill;
    std::optional<GradientSelectedStop> gradient_selected_stop_;
    mutable std::optional<GradientBoundsCache> gradient_bounds_cache_;
    struct GradientFillHandleDrag {
        std::uint64_t layer_id = 0;
        Rect bounds;
        LayerStyleGradient start_gradient;
        LayerStyleGradient current_gradient;
        GradientHandlePart part;
        std::int32_t current_index = -1;  // -1 while the stop is off the line
        QPointF press_widget_pos;
        QPointF press_document_pos;
        QPointF last_widget_pos;
        GradientFillLine start_line;
        bool moved = false;
        bool removing = false;
        bool preview_sent = false;
        LayerStyleGradient sent_gradient;
        bool preview_scheduled = false;
        std::uint64_t serial = 0;
        GradientHandleTarget target = GradientHandleTarget::Fill;
    };
    std::optional<GradientFillHandleDrag> gradient_handle_drag_;
    struct GradientOpacityEdit {
        std::uint64_t layer_id = 0;
        LayerStyleGradient gradient;
        std::int32_t opacity_index = -1;  // -1: a stop is added at `location`
        float location = 0.0f;
        std::int32_t opening_percent = 0;
        std::int32_t current_percent = 0;
        bool changed = false;
        bool closing = false;
        std::uint64_t serial = 0;
        QPointer<QFrame> popup;
        GradientHandleTarget target = GradientHandleTarget::Fill;
    };
    std::optional<GradientOpacityEdit> gradient_opacity_edit_;
    std::function<void()> shape_appearance_requested_callback_;
    // Places the popup beside the stop's marker, inside the screen.
    void place_gradient_opacity_popup(QFrame& popup, GradientHandlePart part) const;
    QElapsedTimer gradient_live_edit_timer_;
    // Checks the layer's locks; true (after saying why) when it may not change.
    bool gradient_handle_layer_locked(const Layer& layer) const;
    void send_gradient_fill_edit(std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                 GradientFillEditPhase phase, std::uint64_t serial, const QString& label,
                                 GradientHandleTarget target);
    void refresh_gradient_handle_hover(QPointF widget_point);
    std::uint64_t gradient_edit_serial_ = 0;
    GradientFillEditCallback gradient_fill_edit_callback_;
    GradientFillStopColorRequestedCallback gradient_fill_stop_color_requested_callback_;
    std::function<void(SelectionMode)> selection_mode_changed_callback_;
    std::optional<MarqueeShape> active_marquee_shape_;
    SelectionSnapshot selection_before_edit_;
    SelectionMode gesture_selection_operation_ = SelectionMode::New;
    SelectionMode selection_mode_ = SelectionMode::New;
    // One slot per selection tool; the Selection Brush starts in add.
    std::array<SelectionMode, 11> selection_modes_by_tool_{
        SelectionMode::New, SelectionMode::New, SelectionMode::New, SelectionMode::New,
        SelectionMode::New, SelectionMode::New, SelectionMode::New, SelectionMode::New,
        SelectionMode::New, SelectionMode::New, SelectionMode::Add};
    MarqueeStyle marquee_style_ = MarqueeStyle::Normal;
    QSize marquee_fixed_size_{1024, 768};
    int marquee_corner_radius_ = 0;
    int selection_feather_radius_ = 0;
    bool selection_antialias_ = true;

    // Edit lock.
    bool edit_locked_ = false;
    bool selection_edits_allowed_while_locked_ = false;
    std::function<void()> selection_sampling_callback_;

    // Shapes and paths.
    bool pixel_shapes_stay_pending_ = false;
    int shape_style_ = 0;
    QSize shape_fixed_size_{1024, 768};
    int vector_tool_mode_ = 0;
    int polygon_sides_ = 5;
    int polygon_star_inset_ = 0;
    int polygon_corner_radius_ = 0;
    int polygon_inner_radius_ = 0;
    int polygon_left_curve_ = 0;
    int polygon_right_curve_ = 0;
    std::shared_ptr<const VectorPath> custom_shape_path_;
    bool custom_shape_keep_proportions_ = false;
    std::function<void(LiveShapeParams)> polygon_committed_callback_;
    std::shared_ptr<PendingPixelShape> pending_pixel_shape_;
    std::function<void()> pending_pixel_shape_changed_callback_;
    bool target_path_visible_ = true;
    int pen_hover_index_ = -1;
    ShapePixelStyle shape_pixel_style_;
    int shape_corner_radius_ = 0;
    std::function<void(LiveShapeKind, QRectF, QPointF, QPointF)> vector_shape_drawn_callback_;
    std::function<void(CanvasTool, QPointF)> shape_create_requested_callback_;
    std::function<std::optional<ShapePreviewAppearance>()> shape_preview_appearance_callback_;
    // One shape or gradient drag, press to release (document pixels).
    struct ShapeDrag {
        bool active = false;
        CanvasTool tool = CanvasTool::Rect;
        QPoint start;
        QPoint current;
        bool square = false;
        bool from_center = false;
        bool pixels = false;  // draws pixels at the release instead of handing a shape out
        bool space_move = false;
        QPointF space_anchor;  // unsnapped document position at the last event of a Space hold
    };
    ShapeDrag shape_drag_;
    std::optional<ShapePointDrag> shape_point_drag_;
    ShapePoint shape_point_hover_ = ShapePoint::none;
    mutable std::optional<std::pair<QPointF, QPointF>> drawn_shape_points_;
    ShapePointCallback shape_point_callback_;
    std::uint64_t shape_edit_run_counter_ = 0;
    std::optional<ShapeResizeDrag> shape_resize_drag_;
    std::optional<std::pair<QRectF, double>> drawn_shape_resize_box_;
    ShapeResizeCallback shape_resize_callback_;
    // A finished pixel drag of a shape tool becomes the pending shape.
    void begin_pending_shape_from_drag(const ShapeDrag& drag, QRectF rect);
    struct CanvasCropState {
        bool active = false;
        bool box_is_canvas_default = false;
        bool box_from_selection = false;
        QRect rect;
        double angle = 0.0;
        double ratio_width = 0.0;
        double ratio_height = 0.0;
        bool keep_proportions = false;
        bool drag_out_active = false;
        bool rotate_drag_active = false;
        TransformHandle drag_handle = TransformHandle::None;
        QPoint drag_out_start;
        QPoint drag_out_current;
        QPoint press_widget_pos;
        QRect press_rect;
        QPointF press_document_pos;
        QPointF grab_offset;
        double rotate_start_angle = 0.0;
        double rotate_press_angle = 0.0;
        bool straighten_armed = false;
        bool straighten_line_active = false;
        bool straighten_armed_at_press = false;
        QPointF straighten_start;
        QPointF straighten_end;
        QPoint straighten_press_widget_pos;
        QPointF press_widget_center;
        double view_turn = 0.0;  // −angle while the view follows the box
        bool drag_out_square = false;
        bool drag_out_from_center = false;
        // Space held during a drag-out or handle drag moves the whole box.
        bool space_move = false;
        bool space_used = false;
        QPoint space_anchor;
        QRect space_rect;
        QRect space_press_rect;
        std::function<void(QRect, double)> commit_requested_callback;
        std::function<void()> session_changed_callback;
    };
    CanvasCropState crop_;
    struct {
        CropOverlay overlay = CropOverlay::Thirds;
        int quarter_turns = 0;
        bool only_while_dragging = false;
    } crop_overlay_;
    CropOverlayOptions crop_overlay_options_;
    bool perspective_crop_show_grid_ = true;
    struct PerspectiveCropState {
        std::vector<QPointF> corners;
        bool rect_drag_pending = false;
        QPoint press_widget_pos;
        QPointF rect_anchor;
        QPointF pointer;
        int drag_part = -1;
        QPointF press_document_pos;
        PerspectiveCropQuad start_corners{};
        QPointF rotate_center;
        double rotate_start_angle = 0.0;
        std::function<void(PerspectiveCropQuad)> commit_requested_callback;
    };
    PerspectiveCropState perspective_crop_;
    void handle_perspective_crop_press(const QMouseEvent* event);
    void update_perspective_crop_drag(QPointF document_point, Qt::KeyboardModifiers modifiers);
    void finish_perspective_crop_mouse_release(const QMouseEvent* event);
    void update_perspective_crop_cursor(QPoint widget_point);
    void draw_perspective_crop_overlay(QPainter& painter) const;
    void draw_perspective_crop_up_marker(QPainter& painter, const QPolygonF& polygon) const;
    bool artboard_auto_nest_ = true;
    QSize artboard_default_size_{1920, 1080};
    std::function<void(const std::vector<std::uint64_t>&)> layers_moved_callback_;
    std::vector<std::uint64_t> artboard_nest_candidates_;
    struct NestPreviewCache {
        std::vector<ArtboardNestMove> moves;
        int detail_level = 0;
        const Document* source = nullptr;
        std::shared_ptr<Document> document;
    };
    NestPreviewCache nest_preview_cache_;
    // After a committed move: nest the moved layers; true when the tree changed.
    bool apply_move_nesting(QPoint offset);
    // The layers of a starting move drag that may change artboard.
    void collect_artboard_nest_candidates(const std::vector<std::uint64_t>& layer_ids);
    // Over a label, inside the selected artboard or over an artboard move target.
    [[nodiscard]] bool move_press_drags_artboard_at(QPoint widget_point) const;
    struct ArtboardDragState {
        ArtboardDragMode mode = ArtboardDragMode::None;
        std::optional<std::uint64_t> artboard;
        TransformHandle handle = TransformHandle::None;
        QRect start_rect;
        QRect current_rect;
        QPoint create_anchor;
        QPointF press_document;
        QPoint press_widget;
        bool dragged = false;
        bool duplicate = false;
        bool field_preview = false;
        QImage ghost;
        QImage cover;
    };
    ArtboardDragState artboard_drag_;
    std::function<void(const ArtboardEditRequest&)> artboard_edit_requested_callback_;
    [[nodiscard]] QFont artboard_label_font() const;
    // The rectangle an artboard is drawn at: the drag's while it moves or resizes it.
    [[nodiscard]] QRect artboard_shown_rect(const Layer& artboard) const;
    // Return, Escape and the arrows while a crop session runs.
    bool handle_crop_session_key(const QKeyEvent& event);
    void draw_crop_overlay(QPainter& painter);
    void begin_crop_drag_out(const QMouseEvent* event, QPoint document_point);
    void handle_crop_session_press(const QMouseEvent* event);
    void update_crop_drag_out(QPoint document_point, Qt::KeyboardModifiers modifiers);
    void update_crop_adjust_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers);
    // A move from inside the box while the view follows it.
    void move_image_under_crop_box(QPointF widget_point);
    void update_crop_rotate_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers);
    void finish_crop_mouse_release(const QMouseEvent* event);
    void begin_crop_straighten_line(const QMouseEvent* event);
    void finish_crop_straighten_line(const QMouseEvent* event);
    void set_crop_handle_cursor(TransformHandle handle, bool pressed);
    void draw_crop_straighten_line(QPainter& painter) const;
    // The crop tool's share of the move and release handlers; true when taken.
    bool move_crop_tool(const QMouseEvent& event);
    bool release_crop_tool(const QMouseEvent* event);
    // Space during a crop drag: true when a crop drag took it.
    bool begin_crop_space_move();
    void apply_crop_hover_cursor(Qt::KeyboardModifiers modifiers);
    // Moves each pixel of `work` that the selection allows toward the gray
    // value `sample` gives by the amount it answers (weighted by a soft
    // selection); answers the changed pixels' bounds.
    QRect blend_into_grayscale_target(const GrayscaleEditTarget& target, QRect work,
                                      const std::function<float(int x, int y, std::uint8_t& value)>& sample);
    void report_status_message(const QString& message) const;

    std::shared_ptr<const CmykProofTransform> proof_display_transform_;
    mutable std::vector<ProofedImage> proofed_images_;  // oldest first

    // Tool and edit target.
    CanvasTool tool_ = CanvasTool::Brush;
    // ---- Theme tool cursor (canvas_theme_cursor.cpp): a theme's or a tool's drawn cursor is up.
    bool theme_cursor_shown_ = false;
    LayerEditTarget edit_target_ = LayerEditTarget::Content;
    std::uint64_t edited_channel_id_ = 0;
    MaskDisplayMode mask_display_mode_ = MaskDisplayMode::MaskHidden;
    QImage mask_display_image_;
    // The source the mask display image shows: layer, channel, revision.
    std::uint64_t mask_display_layer_key_ = 0;
    std::uint64_t mask_display_channel_key_ = 0;
    std::uint64_t mask_display_revision_key_ = 0;
    ChannelView channel_view_ = ChannelView::composite_rgb();

    // Colours.
    mutable PaletteLut palette_lut_;  // of the document's editing palette, rebuilt when it changes
    QColor primary_color_{Qt::black};
    QColor secondary_color_{Qt::white};
    double primary_color_intensity_ = 0.0;
    double secondary_color_intensity_ = 0.0;
    mutable PaletteSnapContext palette_snap_context_;
    mutable std::uint64_t palette_snap_revision_ = 0;
    mutable bool palette_snap_built_ = false;

    // Brush.
    int brush_size_ = 12;
    int brush_opacity_ = 100;
    int brush_flow_ = 100;
    int brush_softness_ = 75;
    bool brush_build_up_ = false;
    PaintMode brush_paint_mode_;
    int mixer_wet_ = 50;
    int mixer_load_ = 50;
    int mixer_mix_ = 50;
    int mixer_flow_ = 100;
    bool mixer_sample_all_layers_ = false;
    int brush_smoothing_ = 0;
    bool brush_smoothing_pulled_string_ = false;
    bool brush_smoothing_catch_up_ = true;
    bool brush_smoothing_catch_up_end_ = true;
    bool brush_smoothing_zoom_adjust_ = true;
    bool has_brush_tip_ = false;
    QString brush_tip_id_;
    int brush_shape_ = 0;
    BrushDynamics brush_dynamics_;
    int brush_base_roundness_ = 100;

    // Gradient tool.
    GradientMethod gradient_method_ = GradientMethod::linear;
    GradientToolMode gradient_tool_mode_ = GradientToolMode::Pixels;
    std::function<void(QPoint, QPoint)> gradient_fill_drawn_callback_;
    bool gradient_reverse_ = false;
    int gradient_opacity_ = 100;
    std::optional<GradientDefinition> gradient_definition_;
    bool gradient_view_preview_enabled_ = true;
    struct GradientFillViewPreviewSource {
        std::uint64_t layer_id = 0;
        std::int32_t level = 0;
        bool over_layer = false;
        bool mask = false;
        std::shared_ptr<Document> document;  // reduced copy
        PixelBuffer mask_pixels;             // the mask before the drag, expanded to mask_rect
        QRect mask_rect;
        QRect mask_region;  // where the drag may write
    };
    std::optional<GradientFillViewPreview> gradient_view_preview_;
    std::optional<GradientFillViewPreviewSource> gradient_view_source_;
    std::shared_ptr<PreviewScaleCache> gradient_view_scale_cache_;
    PixelBuffer gradient_view_draft_;
    std::vector<std::uint8_t> gradient_view_selection_;
    QRect gradient_view_selection_rect_;
    int gradient_view_selection_step_ = 0;
    std::optional<GradientFillPendingCommit> gradient_pending_commit_;
    std::function<void()> gradient_pending_flush_callback_;
    struct GradientDragHold {
        QPoint start;
        QPoint end;
        bool document_changed = false;
        bool captured = false;
        std::uint64_t layer_id = 0;
        std::uint64_t render_revision = 0;
        std::uint64_t content_revision = 0;
        bool shown = false;
    };
    GradientDragHold gradient_drag_hold_;
    bool prepare_gradient_view_preview_mask(std::uint64_t layer_id, int level);
    bool paint_gradient_view_preview_mask(std::uint64_t layer_id, QRect region, int step, QPoint start, QPoint end);
    void blend_gradient_drag_into_mask(const std::uint8_t* source, std::uint8_t* destination, std::size_t stride,
                                       QRect region, QRect mask_rect, int step, QPoint start, QPoint end,
                                       const std::vector<std::uint8_t>* selection) const;
    void paint_gradient_view_preview_over_layer(const Layer& layer, QRect region, int step);
    const std::vector<std::uint8_t>* gradient_view_preview_selection(QRect region, int step);

    // Selection tools.
    int wand_tolerance_ = 24;
    bool wand_contiguous_ = true;
    bool wand_sample_all_layers_ = false;
    int wand_sample_size_ = 1;
    int quick_select_size_ = 32;
    MagicEraserOptions magic_eraser_options_;
    bool quick_select_sample_all_layers_ = false;
    bool quick_select_enhance_edge_ = false;
    int selection_brush_size_ = 40;
    int selection_brush_hardness_ = 100;
    QColor selection_brush_overlay_color_{255, 0, 0};
    int selection_brush_overlay_opacity_ = 50;
    int selection_brush_opacity_ = 100;
    // Stored tool options (canvas_selection_tool_options.cpp).
    bool object_select_sample_all_layers_ = true;
    int content_aware_move_mode_ = 0;         // ContentAwareMoveMode: 0 Move, 1 Extend
    int content_aware_move_destination_ = 0;  // ContentAwareMoveDestination: 0 current layer, 1 new layer
    bool content_aware_move_object_selection_ = false;
    bool extras_visible_ = true;
    std::uint32_t extras_covered_ = 0x3FF;  // all ten extras
    bool selection_edges_visible_ = true;
    std::function<void(MeasurementUnit)> ruler_unit_change_requested_callback_;
    std::function<void(std::optional<QColor>)> backdrop_color_change_requested_callback_;
    std::function<void()> custom_backdrop_color_requested_callback_;
    QuickMaskState quick_mask_;

    // Move tool and transforms.
    bool show_transform_controls_ = true;
    bool move_transform_box_awaits_layer_pick_ = false;
    std::optional<std::uint64_t> move_transform_controls_layer_;
    bool auto_select_layer_ = true;
    MoveAutoSelectTarget auto_select_target_ = MoveAutoSelectTarget::Layer;
    int transform_reference_point_ = 4;  // the centre of the 3 × 3 grid
    bool show_transform_drag_values_ = true;
    bool snap_transforms_to_pixel_grid_ = true;

    // Fills.
    int fill_opacity_ = 100;
    int fill_softness_ = 0;
    int fill_tolerance_ = 32;
    bool fill_contiguous_ = true;

    // View aids.
    bool pixel_grid_visible_ = true;
    int pixel_grid_min_zoom_percent_ = 600;
    int grid_subdivisions_ = 4;
    int grid_style_ = 0;
    int guide_selection_index_ = -1;
    bool guide_drag_ = false;
    struct GuideDragState {
        bool new_guide = false;
        bool remove_on_release = false;
        GuideLine current;
        GuideLine starting;
        QPoint press_point;
        double grab_offset = 0.0;  // document pixels from the line to the pressed point
    };
    GuideDragState guide_drag_state_;

    // Retouching.
    int red_eye_pupil_size_ = 50;
    int red_eye_darken_amount_ = 50;
    bool red_eye_gesture_active_ = false;
    QPoint red_eye_gesture_start_;
    QPoint red_eye_gesture_current_;
    bool spot_heal_active_ = false;
    QImage spot_heal_mask_;  // Grayscale8, document size; null until the first dab
    QRect spot_heal_bounds_;
    std::vector<QPointF> spot_heal_points_;
    QPoint spot_heal_last_point_;
    QImage spot_heal_source_;  // RGBA 8-bit straight, taken at the press
    bool healing_stroke_active_ = false;
    std::optional<PixelBuffer> healing_before_pixels_;
    velmor::Rect healing_before_bounds_{};
    QRect healing_dirty_rect_;
    bool clone_aligned_ = true;
    QPoint clone_source_point_;
    QPoint clone_source_offset_;
    bool clone_offset_valid_ = false;
    CloneSourceTransform clone_source_transform_;
    int clone_source_slot_ = 0;
    std::array<CloneSourceSlotState, 4> clone_source_slots_{};
    CloneSourceMapping clone_source_mapping_;
    std::function<void()> on_clone_source_changed_;
    bool clone_overlay_alt_held_ = false;
    QRect clone_overlay_last_rect_;  // widget pixels, grown by 2
    std::optional<QPoint> retouch_source_indicator_;
    QImage clone_source_image_;  // RGBA 8-bit, straight; null between clone strokes
    struct LazyCloneSource {
        QImage composite;            // shares the display cache's pixels; null in layer mode
        std::optional<Layer> layer;  // the active layer at the press, in layer mode
        std::vector<std::uint8_t> tile_filled;
        int tile_columns = 0;
        int tile_rows = 0;
    };
    std::optional<LazyCloneSource> lazy_clone_source_;
    PixelBuffer clone_deep_source_;
    std::int64_t clone_source_tiles_filled_ = 0;
    // The pointer over the canvas for the brush outline, widget pixels.
    QPoint brush_hover_position_;
    bool brush_hover_shown_ = false;
    QRect brush_hover_outline_painted_rect_;
    QImage brush_tip_outline_image_;
    QString brush_tip_outline_key_;
    struct BrushAdjustDrag {
        bool active = false;
        QPoint anchor;   // widget pixels
        QPoint pointer;  // the latest position given to the drag
        bool from_pen = false;
        bool unlocked = false;  // the pointer moves freely: the overlay follows it at the doubled rate
        std::shared_ptr<PointerLockSession> lock;
        bool relative = false;  // the lock reports relative motion now
        bool resync = false;    // the next absolute position re-anchors the offset
        QPointF virtual_position;
        QPointF offset;  // virtual minus absolute position
        int start_size = 1;
        int start_softness = 0;
    };
    BrushAdjustDrag brush_adjust_;
    QRect brush_overlay_painted_rect_;
    QImage brush_overlay_image_;  // premultiplied ARGB
    QString brush_overlay_key_;
    QPointF brush_overlay_origin_;      // image position of the dab centre
    double brush_overlay_scale_ = 1.0;  // image pixels per document pixel
    std::optional<PatternResource> pattern_stamp_pattern_;
    std::optional<QPoint> pattern_stamp_origin_;
    bool pattern_stamp_aligned_ = true;
    int healing_diffusion_ = 5;
    struct RemoveObjectMemory {
        int last_attempt = 0;
        bool valid = false;
        QRect last_rect;
        std::uint64_t last_mask_hash = 0;
    } remove_object_memory_;
    std::function<void()> remove_object_requested_;
    struct PatchDrag {
        bool active = false;
        bool content_aware = false;
        QPoint start;
        QPoint offset;
        QImage source;  // the retouch sample at the press, document size
        QRect rect;     // the selection's bounds on the document
        QImage mask;    // Grayscale8 coverage over rect
        std::vector<QPolygonF> outline;
        QImage preview;  // the selected sample pixels, alpha by coverage
    } patch_drag_;
    struct ToolOptionFields {
        bool brush_outline_shown = true;
        bool brush_overlay_shown = false;
        int brush_overlay_opacity = 100;
        bool clone_overlay_shown = true;
        int clone_overlay_opacity = 100;
        PatchToolMode patch_tool_mode = PatchToolMode::Source;
        bool patch_tool_transparent = false;
        ColorReplaceOptions color_replace;
        ColorMatchSampling color_replace_sampling = ColorMatchSampling::continuous;
        BackgroundEraserOptions background_eraser;
        ColorMatchSampling background_eraser_sampling = ColorMatchSampling::continuous;
    } tool_option_fields_;
    HealingMode healing_mode_ = HealingMode::Normal;
    SampleLayers retouch_sample_layers_ = SampleLayers::all;
    bool retouch_ignore_adjustments_ = false;
    int local_adjustment_strength_ = 50;
    int smudge_strength_ = 50;
    LocalToneRange local_tone_range_ = LocalToneRange::Midtones;
    bool local_protect_tones_ = true;
    SpongeMode sponge_mode_ = SpongeMode::Desaturate;
    bool sponge_vibrance_ = true;
    int eyedropper_sample_size_ = 1;
    SampleLayers eyedropper_sample_layers_ = SampleLayers::all;
    bool eyedropper_picks_background_ = false;
    bool eyedropper_show_sample_ring_ = true;
    struct EyedropperState {
        bool pick_active = false;
        int pick_target = 0;  // 0 foreground, 1 background
        bool warned = false;  // the layer warning of this gesture was shown
        bool picked_once = false;
        bool outline_visible = false;
        QPoint outline_pointer;  // widget
        bool loupe_visible = false;
        bool loupe_hides_cursor = false;
        QPoint loupe_pointer;  // widget
        QColor previous_color;
        QImage loupe_image;
        QRect loupe_view_rect;  // document pixels
        QRect loupe_visible_rect;
        QRect loupe_sample_rect;
    };
    EyedropperState eyedropper_;

    // Pen input.
    QElapsedTimer pen_proximity_clock_;
    PenInputSettings pen_input_settings_;
    ScrollDevicePreference scroll_device_ = ScrollDevicePreference::Automatic;
    bool shift_keeps_transform_aspect_ = false;
    std::function<void(PenButtonAction)> pen_button_action_callback_;

    // View aids handed in by the window.
    CanvasViewAids view_aids_;

    // Smart filter mask editing.
    SmartFilterMaskState smart_filter_mask_;
    SmartFilterMaskCommittedHook smart_filter_mask_committed_hook_;

    // Paint stroke history and the transient read interaction.
    PaintStrokeHistoryState paint_stroke_;
    TransientReadInteraction transient_read_;

    // Vector preview (canvas_vector_preview.cpp).
    void finish_vector_preview(std::uint64_t generation, const VectorPreviewView& view,
                               const std::shared_ptr<std::atomic<bool>>& cancel, VectorPreviewResult result,
                               QImage underlay, QRect underlay_rect);
    // A new transform key (or its end) drops the scene built for the old one.
    void follow_vector_preview_transform_key();
    // During a free transform: the key the scene was built for, the document
    // the transform preview shows, and its pixels under the pixel grid.
    std::optional<std::pair<std::uint64_t, QTransform>> vector_preview_transform_key_;
    std::shared_ptr<const Document> vector_preview_source_;
    QImage vector_preview_underlay_;
    QRect vector_preview_underlay_rect_{0, 0, -1, -1};
    std::uint64_t vector_preview_generation_ = 1;
    std::uint64_t vector_preview_result_generation_ = 0;
    std::shared_ptr<const VectorPreviewScene> vector_preview_scene_;
    std::shared_ptr<std::atomic<bool>> vector_preview_cancel_;
    bool vector_preview_in_flight_ = false;
    std::optional<VectorPreviewView> vector_preview_request_view_;
    std::optional<VectorPreviewView> vector_preview_result_view_;
    VectorPreviewFallback vector_preview_fallback_ = VectorPreviewFallback::None;
    QImage vector_preview_image_;
    QString vector_preview_status_text_;
    std::function<void(QString, bool)> vector_preview_status_callback_;

    // Hooks.
    std::function<void(const QString&)> before_edit_callback_;
    std::function<void(const QString&, std::uint64_t)> edit_run_before_edit_callback_;
    std::function<void(const QString&)> error_status_callback_;
    std::function<void(const QColor&)> color_picked_callback_;
    std::function<void(const std::vector<std::uint64_t>&, std::uint64_t)> layer_selection_requested_callback_;
    std::function<void()> transform_controls_changed_callback_;
    std::vector<std::uint64_t> selected_layer_ids_;
    QCursor transient_read_cursor_;
    std::function<void()> quick_mask_changed_callback_;
    std::function<void(const PaintStrokeHistoryEvent&)> paint_stroke_history_callback_;
    std::function<void(CanvasInfoState)> info_callback_;
    std::function<void()> view_changed_callback_;
    struct RulerState {
        std::optional<RulerLine> line;
        // 0 none, 1 start, 2 end, 3 protractor end, 4 the whole line.
        int drag_part = 0;
        std::optional<RulerLine> line_at_press;  // read only while drag_part is set
        QPointF press_point;
        std::function<void()> ruler_changed_callback;
    };
    RulerState ruler_;
    std::function<void()> brush_settings_changed_callback_;

    // ---- Paint pass and overlays (canvas_paint.cpp, canvas_overlays.cpp,
    // canvas_composed_pixels.cpp). The paint never renders the document: it
    // draws the render cache (or the image a tool holds on screen) at full
    // size, from a display mip level below 100 percent, or as deep-zoom cells,
    // and then the overlays in a fixed order. GUI thread only.
public:
    // The Type Mask tool's request: the text layer whose glyphs cut the hole
    // in the tint; none while no text layer exists yet.
    struct TypeMaskOverlay {
        std::optional<std::uint64_t> text_layer_id;
    };
    // The hole image of the type-mask tint and the key it was made for.
    struct TypeMaskHoleCache {
        std::uint64_t layer_id = 0;
        std::uint64_t pixel_revision = 0;
        QRect rect{0, 0, -1, -1};
        QRgb tint_rgba = 0;
        QImage image;  // ARGB32 premultiplied, the layer's pixel size
    };
    // Stores the request (none also empties the hole cache) and repaints.
    void set_type_mask_overlay(std::optional<TypeMaskOverlay> overlay);
    [[nodiscard]] const std::optional<TypeMaskOverlay>& type_mask_overlay() const noexcept {
        return type_mask_overlay_;
    }
    [[nodiscard]] const TypeMaskHoleCache& type_mask_hole_cache() const noexcept { return type_mask_hole_cache_; }
    // A document-sized image drawn as deep-zoom cells while those are active.
    void draw_deep_zoom_image(QPainter& painter, const QImage& image, const QRect& exposed) const;
    // The pixels of `image`, which covers the document rectangle `image_rect`,
    // as sharp cells with the pixel grid when it is drawn; `grid_only` lays
    // only the grid (nothing when the pixel grid is not drawn).
    void draw_deep_zoom_pixels(QPainter& painter, const QImage& image, const QRect& image_rect, const QRect& exposed,
                               bool grid_only) const;
    // The document grid with its subdivisions over the unrotated canvas.
    void draw_grid_overlay(QPainter& painter, const QRectF& canvas_rect, const QRect& exposed) const;
    // The same grid turned with the view, clipped to the turned document.
    void draw_rotated_grid_overlay(QPainter& painter, const QRect& exposed) const;
    void draw_guides_overlay(QPainter& painter) const;
    // The ruler bars, ticks and labels along the top and left edges.
    void draw_rulers(QPainter& painter) const;
    void draw_gradient_fill_handles(QPainter& painter) const;
    // The mask display image stretched over the canvas.
    void draw_mask_display_overlay(QPainter& painter, const QRectF& canvas_rect, bool pixel_aligned,
                                   const QRect& canvas_pixel_rect);
    // The tint outside the glyphs of the text a Type Mask edit shows.
    void draw_type_mask_overlay(QPainter& painter, const QRectF& canvas_rect);
    // Whether the last paint's content already shows a running free transform.
    [[nodiscard]] bool free_transform_vector_preview_drawn() const noexcept {
        return free_transform_vector_preview_drawn_;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What one paint computed before drawing the document.
    struct PaintFrame {
        QRect exposed;
        QRectF canvas_rect;
        bool pixel_aligned = false;
        QRect canvas_pixel_rect{0, 0, -1, -1};
        bool axis_aligned = true;
        bool deep_zoom = false;
    };
    // Which image draw_base_image is given: it picks that image's mip level.
    enum class PaintSource { RenderCache, CurvesClipping, MoveBase, Hold, TransformBase, WarpBase };
    void paint_document(QPainter& painter, const QRect& exposed);
    void keep_render_cache_for_paint();
    // The render, background refresh or first background render the paint asks for.
    void keep_render_cache_current();
    // The work of a paint, a timer tick or a queued refresh threw (running
    // out of memory above all): no exception may leave a Qt event handler.
    // The canvas shows what it has, the status bar says why once, and paints
    // render the document again only once it changed or was bound anew.
    void note_event_work_failure(const std::exception& error);
    // Runs `work` from an event handler, a timer or a queued call, handing
    // what it throws to note_event_work_failure; false when it threw.
    bool run_event_work(const std::function<void()>& work);
    void draw_document_content(QPainter& painter, const PaintFrame& frame);
    void draw_base_image(QPainter& painter, const PaintFrame& frame, PaintSource source, const QImage& image);
    // The preview's patches over the canvas image, when it is to be drawn.
    void draw_gradient_view_preview(QPainter& painter, const PaintFrame& frame);
    void draw_patch(QPainter& painter, const PaintFrame& frame, const RenderedDocumentPatch& patch,
                    bool with_backdrop);
    // Patches whose images are 2^level smaller than their document rectangles, scaled up, never reduced again.
    void draw_reduced_patches(QPainter& painter, const PaintFrame& frame,
                              const std::vector<RenderedDocumentPatch>& patches, int level);
    void draw_canvas_backdrop(QPainter& painter, const QRectF& canvas_rect, const QRect& exposed) const;
    // The turned view's document block (canvas_rotated_paint.cpp): the
    // document-aligned display images drawn through the view matrix, so no
    // turned copy is ever cached; checker squares stay upright on screen.
    void paint_rotated_document(QPainter& painter, const PaintFrame& frame);
    void draw_rotated_document_border(QPainter& painter) const;
    void draw_rotated_checkerboard(QPainter& painter, const QRectF& document_rect, const QRect& exposed) const;
    // Under the document, or under each visible artboard.
    void draw_rotated_canvas_backdrop(QPainter& painter, const QRect& exposed) const;
    // At most 48 neighbouring copies, none smaller than 4 widget pixels.
    void draw_rotated_tiling_preview(QPainter& painter, const QRect& exposed);
    void draw_channel_tint(QPainter& painter, const PaintFrame& frame) const;
    void draw_document_border(QPainter& painter, const PaintFrame& frame) const;
    void draw_retouch_source_markers(QPainter& painter) const;
    void draw_scroll_bar_corner(QPainter& painter) const;

    std::optional<TypeMaskOverlay> type_mask_overlay_;
    TypeMaskHoleCache type_mask_hole_cache_;
    bool free_transform_vector_preview_drawn_ = false;

    // ---- Brush damage (canvas_change_pipeline.cpp).
public:
    // Waits until no realignment job is pending, through the processing wait
    // when `show_processing`; follow-up jobs are waited for too.
    void wait_for_brush_realign_job(bool show_processing);
    [[nodiscard]] bool brush_realign_job_pending() const noexcept { return brush_realign_job_.pending; }

private:
    // At a stroke's start: the visible bounds of a painted layer whose
    // gradient effect follows the layer.
    void capture_brush_gradient_bounds();
    std::optional<QRect> brush_gradient_bounds_;

    // ---- Content outside the canvas and the tiling preview
    // (canvas_outside_canvas.cpp).
public:
    // One rendered piece of content beyond the canvas edges.
    struct OutsideCanvasPatch {
        QRectF rect;  // document pixels, possibly beyond the canvas
        QImage image;  // ARGB32 premultiplied
        bool live = false;  // shows moving layers, drawn at the live offset
    };
    // Queues a background rebuild of the patches when they are out of date.
    void request_outside_canvas_refresh();
    // The patches of everything the visible layers draw beyond the canvas;
    // uses no canvas state (any thread, over a private document).
    [[nodiscard]] static std::vector<OutsideCanvasPatch> build_outside_canvas_patches(
        const Document& document, const std::vector<std::uint64_t>& live_layer_ids,
        const RenderedDocumentPatch& floating);
    [[nodiscard]] const std::vector<OutsideCanvasPatch>& outside_canvas_patches() const noexcept {
        return outside_canvas_patches_;
    }
    // Copies of the document around the canvas while the tiling preview is on.
    void draw_tiling_preview(QPainter& painter, const QRectF& canvas_rect, bool pixel_aligned, const QRect& exposed);
    void draw_outside_canvas(QPainter& painter, const QRect& exposed);

private:
    void start_outside_canvas_refresh();
    bool outside_canvas_refresh_scheduled_ = false;
    bool outside_canvas_compose_offscreen_ = false;
    std::uint64_t outside_canvas_built_generation_ = 0;
    std::vector<std::uint64_t> outside_canvas_live_layer_ids_;
    qint64 outside_canvas_floating_key_ = 0;
    std::vector<OutsideCanvasPatch> outside_canvas_patches_;

    // ---- Path tools: the path edit target and picking, the Pen, write-back
    // to the path's owner, Path and Direct Select and their drags
    // (canvas_path_target.cpp, canvas_pen.cpp, canvas_path_write_back.cpp,
    // canvas_path_select.cpp, canvas_path_drag.cpp).
public:
    enum class PenEditMode : int { auto_add_delete = 0, pen_only = 1, add_only = 2, delete_only = 3, convert_only = 4 };
    // What a pen-family click at the pointer would do.
    struct PenHoverHit {
        PenHoverAction action = PenHoverAction::none;
        PathPoint anchor{-1, -1};
        PathPoint segment{-1, -1};
        double t = 0.5;
    };
    // A pen session that continues an open subpath of the target.
    struct PenContinuation {
        int subpath_index = 0;
        int owner_kind = 0;
        std::uint64_t owner_id = 0;
        PathSubpath subpath_at_start;
        bool reversed = false;
    };
    // A shape raster that lags its vector content by whole pixels during a drag.
    struct PathDragRasterLag {
        QPointF accumulated_offset;
        QPoint applied_offset;
    };
    struct PathPick {
        const Layer* layer = nullptr;
        std::optional<std::uint64_t> path_id;
    };

    // Target and owner.
    [[nodiscard]] const VectorPath* path_edit_target_path() const;
    [[nodiscard]] PathEditOwnerKey path_edit_target_owner_key() const;
    [[nodiscard]] PathEditTargetKind path_edit_target_kind() const;
    [[nodiscard]] const Layer* vector_mask_target_layer() const;
    [[nodiscard]] const Layer* path_edit_target_layer() const;
    [[nodiscard]] const VectorPath* text_area_edit_target_path() const;
    [[nodiscard]] const Layer* extra_edit_shape_layer(std::uint64_t id) const;
    [[nodiscard]] std::vector<const DocumentPath*> background_document_paths() const;

    // Tool state.
    [[nodiscard]] bool pen_family_tool_active() const noexcept;
    [[nodiscard]] bool shape_tool_active() const noexcept;
    [[nodiscard]] CanvasTool path_edit_tool() const noexcept;
    [[nodiscard]] bool path_edit_tool_active() const noexcept;
    [[nodiscard]] bool target_path_outline_tool_allows() const;

    // Targeting.
    void set_active_document_path(std::optional<std::uint64_t> id);
    [[nodiscard]] std::optional<std::uint64_t> active_document_path() const noexcept { return active_document_path_; }
    void set_panel_path_targeted(bool targeted);
    [[nodiscard]] bool panel_path_targeted() const noexcept { return panel_path_targeted_; }
    void set_panel_selected_layer_ids(std::vector<std::uint64_t> ids);
    [[nodiscard]] const std::vector<std::uint64_t>& panel_selected_layer_ids() const noexcept {
        return panel_selected_layer_ids_;
    }

    // Hit tests and picking; points are widget pixels unless named document.
    [[nodiscard]] QPointF path_point_to_screen(double x, double y) const;
    [[nodiscard]] PathScreenMapping path_screen_mapping() const;
    [[nodiscard]] std::optional<PathPoint> anchor_hit_in(const VectorPath& path, QPointF point) const;
    bool segment_hit_in(const VectorPath& path, QPointF point, PathPoint& segment, double& t) const;
    [[nodiscard]] bool document_path_outline_hit(const DocumentPath& path, QPointF point) const;
    [[nodiscard]] const Layer* topmost_path_pick_layer_at(QPointF point) const;
    [[nodiscard]] PathPick path_pick_at(QPointF point) const;
    bool retarget_path_pick(const PathPick& pick);
    [[nodiscard]] PathHoverTarget path_hover_target_at(QPointF point) const;
    [[nodiscard]] PathPoint path_anchor_at(QPointF point) const;
    bool path_segment_at(QPointF point, PathPoint& segment, double& t) const;
    [[nodiscard]] int path_handle_at(QPointF point, PathPoint& anchor) const;

    // Selection.
    [[nodiscard]] const PathPointSet& selected_path_points() const noexcept { return selected_path_points_; }
    [[nodiscard]] const ExtraPathPointSelections& extra_path_point_selections() const noexcept {
        return extra_path_point_selections_;
    }
    [[nodiscard]] bool path_selection_by_groups() const noexcept { return path_selection_by_groups_; }
    void notify_path_selection_changed();
    void drop_point_selection_if_target_changed();
    bool clear_path_anchor_selection();
    bool clear_path_edit_selection();
    void expand_path_selection_to_groups();
    bool path_select_press_group(const VectorPath& path, int group, bool additive);
    void arm_path_edit_undo(const QString& label);
    void apply_path_edit(VectorPath path, const QString& label, const std::vector<int>& touched_groups,
                         const std::map<int, int>& group_copies);

    // Callbacks the main window installs.
    void set_vector_path_committed_callback(std::function<void(VectorPath, bool, VectorPathSource)> callback);
    void set_path_display_dismiss_callback(std::function<void()> callback);
    void set_path_load_selection_callback(std::function<void()> callback);
    void set_path_edited_callback(std::function<void()> callback);
    void set_path_selection_changed_callback(std::function<void()> callback);
    void set_path_retarget_callback(std::function<void(std::optional<std::uint64_t>)> callback);
    void set_shape_layers_emptied_callback(std::function<void(std::vector<std::uint64_t>)> callback);

    // The Pen.
    bool handle_pen_press(const QMouseEvent* event, QPointF document_point);
    bool handle_pen_ctrl_press(const QMouseEvent* event, QPointF document_point);
    bool handle_pen_move(const QMouseEvent* event, QPointF document_point);
    bool handle_pen_release(const QMouseEvent* event);
    bool handle_pen_key(QKeyEvent* event);
    void commit_pen_path(bool close);
    void cancel_pen_path();
    [[nodiscard]] bool pen_session_active() const noexcept { return pen_session_active_; }
    [[nodiscard]] const std::vector<PathAnchor>& pen_points() const noexcept { return pen_points_; }
    [[nodiscard]] bool pen_click_closes_path(QPointF document_point) const;
    [[nodiscard]] std::optional<std::pair<int, bool>> pen_open_endpoint_at(QPointF point) const;
    [[nodiscard]] int pen_session_anchor_at(QPointF point) const;
    bool pen_modifies_existing_path(const QMouseEvent* event, QPointF document_point);
    [[nodiscard]] static QPointF constrain_drag_to_axes(QPointF delta) { return constrain_to_45_degrees(delta); }
    void set_pen_auto_add_delete(bool on);
    [[nodiscard]] bool pen_auto_add_delete() const noexcept { return pen_auto_add_delete_; }
    [[nodiscard]] PenEditMode pen_edit_mode() const noexcept;
    [[nodiscard]] static PenHoverHit filter_pen_hit(PenHoverHit hit, PenEditMode mode) noexcept;
    // What a pen-family click would do, before and after the tool's filter
    // (canvas_pen_hover_edits.cpp).
    [[nodiscard]] PenHoverHit pen_hover_hit_raw(QPointF widget_point, QPointF document_point,
                                                Qt::KeyboardModifiers modifiers) const;
    [[nodiscard]] PenHoverHit pen_hover_hit(QPointF widget_point, QPointF document_point,
                                            Qt::KeyboardModifiers modifiers) const;
    // Adds, deletes or converts the hit's anchor as one undo step of its own.
    bool apply_pen_hover_edit(const PenHoverHit& hit);
    // The selected anchors of the target and of the other selected shape layers.
    void delete_selected_path_anchors();
    // Shows the action's hint when the hovered kind of target changed.
    void update_path_hover_hint(PenHoverAction action);
    [[nodiscard]] PenHoverAction last_path_hover_hint() const noexcept { return last_path_hover_hint_; }
    void add_subpaths_to_vector_mask(std::vector<PathSubpath> subpaths, const QString& label);
    void draw_pen_overlay(QPainter& painter);
    void draw_path_preview_outline(QPainter& painter, const QPainterPath& path) const;

    // Write-back.
    void replace_path_edit_target(VectorPath path, const std::vector<int>& touched_groups,
                                  const std::map<int, int>& group_copies);
    void write_shape_layer_path(Layer& layer, VectorPath path, const std::vector<int>& touched_groups,
                                const std::map<int, int>& group_copies, std::optional<QPointF> translation);
    void finish_path_drag_rasters();
    bool draft_path_drag_effects(Layer& layer);
    void restore_path_drag_effects();
    void prune_extra_path_selection();
    [[nodiscard]] const std::map<std::uint64_t, PathDragRasterLag>& path_drag_raster_lags() const noexcept {
        return path_drag_raster_lags_;
    }

    // Path and Direct Select.
    bool handle_path_edit_press(const QMouseEvent* event, QPointF document_point);
    bool handle_path_edit_move(const QMouseEvent* event, QPointF document_point);
    bool handle_path_edit_release(const QMouseEvent* event);
    bool handle_shape_ctrl_press(const QMouseEvent* event, QPointF document_point);
    void set_shape_ctrl_path_select(bool on);
    // The Move tool on a linked vector mask drags the whole mask path.
    bool handle_move_vector_mask_press(const QMouseEvent& event, QPointF document_position);
    void set_arrow_swap(bool swap);
    void apply_arrow_cursor();
    [[nodiscard]] bool direct_select_click_adds_point() const;
    [[nodiscard]] int path_drag_kind() const noexcept { return path_drag_kind_; }

    // Drags.
    bool update_path_edit_drag(QPointF document_point, Qt::KeyboardModifiers modifiers);
    void flush_pending_path_edit_drag();
    [[nodiscard]] QPointF constrain_marquee_current(QPointF point, Qt::KeyboardModifiers modifiers) const;
    [[nodiscard]] QPointF snapped_shape_drag_total(const VectorPath& path, QPointF total,
                                                   Qt::KeyboardModifiers modifiers);
    void collect_shape_drag_snap_sources(const VectorPath& path);
    [[nodiscard]] QPointF snap_whole_shape_drag(const std::vector<QRectF>& moving,
                                                const std::vector<std::uint64_t>& excluded, QPointF offset,
                                                bool keep_x, bool keep_y, bool exact_only);
    [[nodiscard]] std::optional<QRectF> shape_group_snap_bounds(const VectorPath& path, int group) const;
    void prune_path_edit_selection(const VectorPath& path);

    // Point commands and welding (canvas_path_point_commands.cpp).
    enum class PathPointCommand : int { break_at_point = 0, join_end_points = 1, merge_points = 2, delete_segment = 3 };
    struct PathWeldPlan {
        int kind = 0;  // 0 none, 1 join, 2 merge
        std::optional<PathPointEditResult> result;
    };
    // The edit the command would make on the hit, or on the selected points without one.
    [[nodiscard]] std::optional<PathPointEditResult> plan_path_point_command(PathPointCommand command,
                                                                             const PenHoverHit* hit) const;
    [[nodiscard]] bool path_point_command_available(PathPointCommand command) const;
    [[nodiscard]] static QString path_point_command_requirement(PathPointCommand command);
    bool run_path_point_command(PathPointCommand command);
    bool run_path_point_command(PathPointCommand command, const PenHoverHit* hit);
    void add_path_point_command_entries(QMenu& menu, const PenHoverHit& hit);
    [[nodiscard]] PathWeldPlan plan_path_weld(const VectorPath& path) const;
    void weld_dragged_path_point();
    [[nodiscard]] QString path_weld_hint(const VectorPath& path) const;

    // Keys, selected groups and hover hints (canvas_path_keys.cpp).
    bool handle_path_edit_key(QKeyEvent* event);
    [[nodiscard]] bool path_edit_has_selection() const;
    [[nodiscard]] int path_edit_selected_anchor_count() const;
    [[nodiscard]] std::vector<int> path_edit_selected_groups() const;
    void select_path_groups(const std::vector<int>& groups);
    void update_path_select_hover_hint(PathHoverTarget target);

    // The path context menu and combine operations (canvas_path_context_menu.cpp).
    // A single action (empty title; a null action ends a group) or a submenu
    // (its null actions are separators).
    struct PathContextEntry {
        QAction* action = nullptr;
        QString title;
        QString object_name;
        std::vector<QAction*> actions;
    };
    void set_path_context_actions_callback(std::function<std::vector<PathContextEntry>()> callback);
    bool show_path_context_menu(QPointF widget_point, QPoint global_point);
    bool combine_selected_path_components(PathCombineOp operation, const QString& label);
    void set_selected_subpaths_combine_op(PathCombineOp operation);

    // Diagnostics.
    static void set_path_hit_box_rejection_for_testing(bool on) noexcept { set_path_hit_box_rejection(on); }
    [[nodiscard]] static std::uint64_t path_hit_segments_sampled_for_testing() noexcept {
        return path_hit_segments_sampled();
    }
    [[nodiscard]] std::uint64_t path_pick_layer_for_testing(QPointF point) const;
    [[nodiscard]] PathHoverTarget path_hover_target_for_testing(QPointF point) const {
        return path_hover_target_at(point);
    }

    // The path transform (canvas_path_transform.cpp): a box over the target
    // path, or its selected points, with Path or Direct Select. Only the commit
    // writes the path; an owning layer shows a live preview that the commit
    // or cancel first puts back.
    bool begin_path_transform();
    [[nodiscard]] bool path_transform_active() const noexcept { return path_transform_.active; }
    void cancel_path_transform();
    void commit_path_transform();
    bool handle_path_transform_press(QPointF document_point, QPointF widget_point, Qt::KeyboardModifiers modifiers);
    bool handle_path_transform_move(const QMouseEvent* event, QPointF document_point);
    bool handle_path_transform_key(QKeyEvent* event);
    [[nodiscard]] QTransform path_transform_affine() const;
    [[nodiscard]] QPointF path_transform_map_point(QPointF document_point) const;
    [[nodiscard]] TransformQuad path_transform_original_corners() const;
    [[nodiscard]] TransformQuad path_transform_quad(const TransformQuad& offsets) const;
    [[nodiscard]] bool path_transform_distorted() const noexcept;
    [[nodiscard]] VectorPath path_transform_preview_path() const;
    [[nodiscard]] int path_transform_corner_index(TransformHandle handle) const;
    [[nodiscard]] TransformQuad path_transform_handle_corners() const;
    [[nodiscard]] TransformHandle path_transform_handle_at(QPointF widget_point) const;
    void refresh_path_transform_live_fill();
    void restore_path_transform_owner();
    [[nodiscard]] std::vector<int> path_transform_touched_groups(const VectorPath& path) const;
    void draw_path_transform_overlay(QPainter& painter) const;
    void apply_path_transform_cursor(QPoint widget_point, Qt::KeyboardModifiers modifiers);

    // The paths the path tools work on, drawn once per paint (canvas_path_overlay.cpp).
    void draw_path_edit_overlay(QPainter& painter);
    // How a layer is drawn while the Move tool or a free transform previews it; identity otherwise.
    [[nodiscard]] QTransform layer_preview_transform(std::uint64_t layer_id) const;
private:
    [[nodiscard]] const VectorPath* target_path_of(PathEditTargetKind kind) const;
    [[nodiscard]] PathEditTargetKind resolved_target_kind() const;
    [[nodiscard]] Layer* mutable_layer(const Layer* layer) const;
    void send_pen_hint();
    void write_vector_mask_path(Layer& layer, VectorPath path, QRectF repaint);
    void duplicate_dragged_groups();
    void reset_path_drag_state(QPointF document_point);
    void finish_path_gestures_on_tool_change(CanvasTool previous, CanvasTool next);
    void reset_path_tools_for_document(bool restore);
    [[nodiscard]] const VectorPath* layer_vector_path(const Layer& layer) const;
    void draw_path_marquee(QPainter& painter);
    // Shift went down or up during a points drag or a marquee.
    void refresh_path_drag_for_modifiers(Qt::KeyboardModifiers modifiers);

    struct PathTransformState {
        bool active = false;
        VectorPath start_path;
        PathPointSet anchors;  // empty: every anchor
        QRectF start_bounds;
        QRectF box;          // as dragged: a mirrored box has a negative size
        double angle = 0.0;  // radians, clockwise on screen, about the box centre
        TransformQuad corner_offsets{};
        TransformHandle drag_handle = TransformHandle::None;
        TransformDragKind drag_kind = TransformDragKind::None;
        QRectF drag_start_box;
        QPointF drag_start_point;
        double drag_start_angle = 0.0;
        TransformQuad drag_start_offsets{};
        QPointF grab_offset;
        std::shared_ptr<Layer> owner;  // the owning layer as it was at the begin
        const Document* owner_document = nullptr;
        bool owner_is_vector_mask = false;
        std::optional<VectorPath> last_live_path;
        Qt::KeyboardModifiers modifiers;
    };
    friend struct PathTransformInternals;
    PathTransformState path_transform_;
    std::optional<std::uint64_t> active_document_path_;
    bool panel_path_targeted_ = false;
    std::vector<std::uint64_t> panel_selected_layer_ids_;
    std::optional<std::uint64_t> last_saved_path_;
    PathPointSet selected_path_points_;
    ExtraPathPointSelections extra_path_point_selections_;
    std::optional<PathEditOwnerKey> path_selection_owner_;
    bool path_selection_by_groups_ = false;
    bool arrow_swap_ = false;
    bool pen_ctrl_direct_select_ = false;
    bool shape_ctrl_path_select_ = false;
    bool shape_ctrl_press_ = false;
    bool move_tool_path_select_ = false;
    PathHoverTarget path_hover_target_ = PathHoverTarget::none;
    bool path_press_retargeted_ = false;
    bool path_edit_undo_armed_ = false;
    PenHoverAction last_path_hover_hint_ = PenHoverAction::none;
    struct TextTargetCache {
        std::optional<VectorPath> path;
        std::uint64_t layer_id = 0;
        bool valid = false;
        std::uint64_t render_revision = 0;
    };
    mutable TextTargetCache text_target_cache_;
    std::function<void(VectorPath, bool, VectorPathSource)> vector_path_committed_callback_;
    std::function<void()> path_display_dismiss_callback_;
    std::function<void()> path_load_selection_callback_;
    std::function<void()> path_edited_callback_;
    std::function<void()> path_selection_changed_callback_;
    std::function<void(std::optional<std::uint64_t>)> path_retarget_callback_;
    std::function<void(std::vector<std::uint64_t>)> shape_layers_emptied_callback_;

    std::vector<PathAnchor> pen_points_;
    bool pen_session_active_ = false;
    bool pen_dragging_curve_ = false;
    bool pen_handles_broken_ = false;
    QPointF pen_pointer_point_;
    bool pen_auto_add_delete_ = true;
    int pen_pressed_anchor_ = -1;
    QPointF pen_anchor_drag_point_;
    std::optional<PenContinuation> pen_continuation_;

    std::map<std::uint64_t, PathDragRasterLag> path_drag_raster_lags_;
    std::vector<std::uint64_t> path_drag_hidden_effects_;
    std::optional<QPointF> path_drag_whole_translation_;

    int path_drag_kind_ = 0;
    PathPoint path_drag_anchor_{-1, -1};
    bool path_drag_handle_alt_ = false;
    bool path_drag_duplicate_ = false;
    QPointF path_drag_press_point_;
    QPointF path_drag_last_point_;
    QPointF path_drag_current_point_;
    Qt::KeyboardModifiers path_drag_modifiers_;
    bool path_drag_update_queued_ = false;
    struct PendingSegmentClick {
        PenHoverHit hit;
        QPointF press_point;
    };
    std::optional<PendingSegmentClick> pending_segment_click_;
    std::optional<PathPoint> path_weld_candidate_;
    qint64 last_nudge_time_ = 0;  // ms since the epoch of the last arrow nudge
    std::function<std::vector<PathContextEntry>()> path_context_actions_callback_;
    QPointF path_marquee_start_;
    QPointF path_marquee_corner_;
    QPointF path_marquee_pointer_;
    QPointF path_drag_applied_total_;
    std::vector<QRectF> shape_drag_snap_rects_;
    std::vector<std::uint64_t> shape_drag_snap_excluded_ids_;
    bool shape_drag_snap_collected_ = false;
    bool shape_drag_past_threshold_ = false;
    // ---- Marquee tools (canvas_marquee.cpp): a drag becomes a rectangle,
    // rounded rectangle or ellipse combined with the selection; the marquee
    // that made a new selection can be resized by eight handles.
public:
    [[nodiscard]] MarqueeShape current_marquee_shape(const QRect& rect) const;
    // The rectangle of a drag from start to current under the style and the
    // square and from-centre constraints; never smaller than 1 × 1.
    [[nodiscard]] QRect marquee_selection_rect(QPoint start, QPoint current) const;
    // The corner radius the Rectangular Marquee uses on the rectangle; 0 otherwise.
    [[nodiscard]] double marquee_effective_corner_radius(const QRect& rect) const;
    [[nodiscard]] QRegion marquee_selection_region(QPoint start, QPoint current) const;
    [[nodiscard]] QRegion marquee_shape_region(const MarqueeShape& shape) const;
    [[nodiscard]] QImage marquee_selection_mask(QPoint start, QPoint current, QRect& bounds) const;
    // Grayscale8 coverage over bounds (grown by the feather, cut to the
    // canvas); a null image without a document or when nothing is left.
    [[nodiscard]] QImage marquee_shape_mask(const MarqueeShape& shape, QRect& bounds) const;
    // A shape with feather, an anti-aliased ellipse or rounded corners.
    [[nodiscard]] static bool marquee_shape_needs_mask(const MarqueeShape& shape) noexcept;
    // Replaces the selection by the shape whatever the mode.
    void apply_marquee_shape(const MarqueeShape& shape);
    void refresh_active_marquee_selection();
    void update_selection_square_constraint(Qt::KeyboardModifiers modifiers);
    void update_marquee_from_center(Qt::KeyboardModifiers modifiers);
    // The active marquee's rectangle while its handles may be dragged.
    [[nodiscard]] std::optional<QRect> resizable_marquee_rect() const;
    // 2..9 for the handle under the widget point, else 0.
    [[nodiscard]] int marquee_resize_handle_at(QPoint widget_point) const;
    void update_marquee_resize_drag(QPoint document_point, Qt::KeyboardModifiers modifiers);
    void apply_marquee_resize_rect(const QRect& rect);
    void draw_marquee_resize_handles(QPainter& painter) const;
    [[nodiscard]] bool marquee_drag_active() const noexcept { return marquee_drag_active_; }
    [[nodiscard]] bool marquee_resize_active() const noexcept { return marquee_resize_handle_ != 0; }
    [[nodiscard]] QPoint marquee_drag_start() const noexcept { return marquee_drag_start_; }
    [[nodiscard]] QPoint marquee_drag_current() const noexcept { return marquee_drag_current_; }

private:
    void press_marquee_tool(const QMouseEvent& event, QPoint document_point);
    void move_marquee_drag(const QMouseEvent& event);
    void release_marquee_drag(const QMouseEvent& event);
    void release_marquee_resize(const QMouseEvent& event);
    // Shift or the subtract key pressed or let go during a marquee drag or resize.
    bool marquee_modifier_key(const QKeyEvent& event, bool pressed);
    void cancel_marquee_gestures();

    bool marquee_drag_active_ = false;
    QPoint marquee_drag_start_;
    QPoint marquee_drag_current_;
    // Space held during a marquee drag moves both corners by the pointer's travel.
    struct MarqueeSpaceMove {
        bool active = false;
        QPoint anchor;  // document point when Space went down
        QPoint start;
        QPoint current;
        QRect start_rect;  // of a resize drag
        QRect current_rect;
    };
    MarqueeSpaceMove marquee_space_move_;
    // The pointer's travel since Space went down, the marquee's edges snapped.
    [[nodiscard]] QPoint marquee_space_move_delta(QPoint widget_point) const;
    // The size-all cursor shown while hovering over a selection a drag would move.
    bool selection_move_cursor_shown_ = false;
    QPoint marquee_press_widget_position_;
    bool marquee_square_ = false;
    bool square_key_at_press_ = false;
    bool square_key_released_ = false;
    bool marquee_from_center_ = false;
    bool center_key_at_press_ = false;
    bool center_key_released_ = false;
    int marquee_resize_handle_ = 0;
    QRect marquee_resize_start_rect_;
    QRect marquee_resize_rect_;
    QPoint marquee_resize_last_point_;

    // ---- Keys, double clicks, gesture cancel, focus and pen tablet input
    // (canvas_keyboard.cpp, canvas_double_click.cpp,
    // canvas_gesture_cancel.cpp, canvas_tablet_input.cpp).
public:
    // Space pressed (not an autorepeat): repositions a running drag or arms
    // the space-bar hand.
    void begin_space_key_hold(Qt::KeyboardModifiers modifiers);
    // The held arrow key and its token: nudges that share a token are one edit run.
    [[nodiscard]] int layer_nudge_hold_key() const noexcept { return layer_nudge_hold_key_; }
    [[nodiscard]] std::uint64_t layer_nudge_hold_token() const noexcept { return layer_nudge_hold_token_; }
    void end_layer_nudge_hold() noexcept;
    // Takes the next token of the process-wide counter (the first is 1).
    [[nodiscard]] static std::uint64_t next_layer_nudge_hold_token() noexcept;
    // An Escape that nothing on the canvas used; true when the window used it.
    void set_unused_escape_callback(std::function<bool()> callback);
    // Cancels every pointer gesture but a paint stroke, whose owner closes it.
    void cancel_pointer_gestures();

    // The last tablet sample; it outlives the stroke.
    [[nodiscard]] const std::optional<PenInputSample>& last_pen_input_sample() const noexcept {
        return last_pen_sample_;
    }
    [[nodiscard]] PenInputSample pen_input_sample_from_tablet_event(const QTabletEvent& event) const;
    // Turns a tablet press, move or release into the canvas's own mouse
    // handling or a barrel-button action; true when the canvas consumed it.
    bool dispatch_tablet_as_mouse(const QTabletEvent& event, const PenInputSample& sample);
    // Middle: the secondary action; Right: the primary one; else None.
    [[nodiscard]] PenButtonAction pen_action_for_button(Qt::MouseButton button) const noexcept;
    // A tablet event arrived at most 500 ms ago.
    [[nodiscard]] bool pen_recently_in_proximity() const;
    [[nodiscard]] bool tablet_event_should_pan(const PenInputSample& sample, QEvent::Type type) const;
    [[nodiscard]] bool tablet_event_should_zoom(const PenInputSample& sample, QEvent::Type type) const;
    // Runs a barrel-button action; false for None, Pan and Zoom.
    bool perform_pen_button_action(PenButtonAction action, const PenInputSample& sample);
    // A stylus-button press runs until its release.
    [[nodiscard]] bool pen_button_gesture_active() const noexcept { return pen_button_gesture_; }
    // The current mouse event was made from a tablet event.
    [[nodiscard]] bool handling_tablet_event() const noexcept { return tablet_synthesised_; }
    // The averaged sample around the document pixel becomes the pick target's colour.
    void pick_color(QPoint document_point);
    // The Clone and Healing Brush sample source.
    void set_clone_source(QPoint document_point);
    [[nodiscard]] const std::optional<QPoint>& clone_source() const noexcept { return clone_source_; }
    // Forgets the sample source and its offset and says so; nothing during a stroke.
    void clear_clone_source();
    // The pen-button zoom drag: each widget pixel upwards zooms in by 1 %
    // about the press point, each pixel downwards out by the same ratio.
    void begin_zoom_drag(QPointF widget_position);
    void update_zoom_drag(QPointF widget_position);
    void end_zoom_drag();
    [[nodiscard]] bool zoom_drag_active() const noexcept { return zoom_drag_.active; }
    // The topmost visible text layer a Type press at the document point lands on.
    [[nodiscard]] const Layer* topmost_text_layer_at(QPoint point) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    // Hands a mouse event made from the sample to the press, move or release handler.
    void send_synthesised_mouse_event(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                      const PenInputSample& sample);
    // The stroke end when focus leaves: keeps the paint; the undo entry
    // closes once the rest of the focus loss ran.
    void end_paint_stroke_on_focus_loss();
    // The cursor follows the tool unless a pan, a pen zoom drag or a colour pick owns it.
    void update_tool_cursor_unless_owned();
    // An arrow with no modifier but Shift (and the keypad bit).
    [[nodiscard]] static bool usable_nudge_arrow(const QKeyEvent& event) noexcept;

    // ---- Magnetic lasso (canvas_magnetic_lasso.cpp).
    struct MagneticLassoState {
        bool active = false;
        QList<QPoint> anchors;
        QList<int> anchor_indices;  // each anchor's index in fixed_path
        QList<QPoint> fixed_path;  // settled path, first anchor included
        QList<QPoint> live_path;  // last anchor to the pointer
        QImage image;  // the composite the engine reads, kept alive while active
        LiveWireEngine engine;
    };
    void start_magnetic_lasso(QPoint document_point, Qt::KeyboardModifiers modifiers);
    [[nodiscard]] QPoint magnetic_snap(QPoint point) const;
    void extract_magnetic_live_path(QPoint point, bool snap);
    // Settles the live path into anchors every spacing while it is long.
    void cool_magnetic_live_path();
    void add_magnetic_anchor();
    void pop_magnetic_anchor();
    void cancel_magnetic_lasso();
    // `close` closes along an edge where that does not run back along the outline.
    void finish_magnetic_lasso(bool close);
    bool press_magnetic_lasso(const QMouseEvent& event, QPoint document_point);
    void move_magnetic_lasso(const QMouseEvent& event);
    MagneticLassoState magnetic_;
    int magnetic_lasso_width_ = 10;
    int magnetic_lasso_edge_contrast_ = 10;
    int magnetic_lasso_frequency_ = 57;

    // ---- Quick Select (canvas_quick_select.cpp).
    struct QuickSelectStrokeState {
        bool active = false;
        QImage stroke_mask;  // Grayscale8, document size, 255 where the brush passed
        QRect dirty_rect;  // union of the stamped areas
        QList<QPointF> points;
        QPoint last_point;
    };
    void begin_quick_select_stroke(QPoint document_point);
    void stamp_quick_select_segment(QPoint from, QPoint to);
    void extend_quick_select_stroke(QPoint document_point);
    void cancel_quick_select_stroke();
    // Segments the stroke, combines the result and records "Quick Select".
    void finish_quick_select_stroke();
    void draw_quick_select_stroke_overlay(QPainter& painter) const;
    QuickSelectStrokeState quick_select_;

    // ---- Freehand and polygonal lassos (canvas_lasso.cpp).
    struct FreehandLassoState {
        bool active = false;
        QList<QPoint> points;  // document points clamped to the canvas
        bool alt_at_press = false;
        bool alt_released = false;
    };
    struct PolygonLassoState {
        bool active = false;
        bool from_lasso = false;  // continues a freehand Lasso drag
        bool button_down = false;  // a vertex press whose button is still down
        bool freehand_drawn = false;
        QList<QPoint> vertices;  // document points, not clamped
        QList<int> groups;  // the last vertex of every user step
        QPoint rubber_end;
    };
    [[nodiscard]] bool polygon_lasso_active() const noexcept { return polygon_lasso_.active; }
    [[nodiscard]] bool freehand_lasso_active() const noexcept { return lasso_.active; }
    // Takes the press of the Lasso and Polygonal Lasso tools; false when it is not theirs.
    bool press_lasso_tool(const QMouseEvent& event, QPoint document_point);
    void move_lasso_drag(const QMouseEvent& event);
    void release_lasso_drag(const QMouseEvent& event);
    void move_polygon_lasso(const QMouseEvent& event);
    void release_polygon_lasso(const QMouseEvent& event);
    // Alt let go during a freehand drag, or with the button up on a polygon continuing one.
    void lasso_alt_released();
    void start_polygon_lasso(const QPolygon& polygon, bool from_lasso);
    [[nodiscard]] QPoint polygon_lasso_target(QPoint document_point, Qt::KeyboardModifiers modifiers) const;
    void update_polygon_lasso_rubber_band(QPoint document_point, Qt::KeyboardModifiers modifiers);
    QPoint add_polygon_lasso_vertex(QPoint point);
    [[nodiscard]] bool polygon_lasso_start_hit(QPoint widget_point) const;
    void finish_polygon_lasso();
    void cancel_polygon_lasso();
    void pop_polygon_lasso_vertex();
    // Coverage of the closed polygon over its padded bounds, feathered and anti-aliased as set.
    [[nodiscard]] QImage lasso_selection_mask(const QPolygonF& polygon, QRect& bounds) const;
    // The integer polygon gives the hard region, the float one the soft mask.
    void combine_selection_from_lasso(const QPolygon& polygon, const QPolygonF& smooth);
    void combine_selection_from_lasso(const QPolygon& polygon);
    void draw_lasso_trails(QPainter& painter) const;
    FreehandLassoState lasso_;
    PolygonLassoState polygon_lasso_;
    // Moves the movable layers and records the nudge under the token; the changed region.
    QRegion move_active_layer_by(QPoint delta, std::uint64_t hold_token);
    void hide_stroke_connect_preview();
    // Ends the brush size/hardness drag; `keep` keeps what the drag set.
    void end_brush_adjust_drag(bool keep);
    void end_drag_edge_scroll();

    int layer_nudge_hold_key_ = 0;
    std::uint64_t layer_nudge_hold_token_ = 0;
    std::function<bool()> unused_escape_callback_;
    std::optional<PenInputSample> last_pen_sample_;
    qint64 last_tablet_event_ms_ = -1;  // on pen_proximity_clock_
    bool pen_button_gesture_ = false;  // a stylus-button press runs until its release
    bool pen_button_pan_ = false;  // a pan a barrel button started
    std::optional<QPoint> clone_source_;
    struct ZoomDrag {
        bool active = false;
        QPointF anchor;
        QPointF last;
    };
    ZoomDrag zoom_drag_;
    // The Zoom tool's press: a rectangle from start to end (document points),
    // or a scrubby drag that starts moving after 8 widget pixels.
    struct ZoomToolPress {
        bool held = false;
        bool scrubby = false;
        bool moved = false;
        QPoint start;
        QPoint end;
        QPointF last;  // widget position of the last scrubby step
    };
    ZoomToolPress zoom_tool_press_;
    void press_zoom_tool(const QMouseEvent& event, QPoint document_point);
    void move_zoom_tool_press(const QMouseEvent& event);
    void release_zoom_tool_press(const QMouseEvent& event);
    [[nodiscard]] QPoint clamped_zoom_document_point(QPoint document_point) const;
    struct ZoomAnimation {
        bool active = false;
        double start_zoom = 1.0;
        QPointF start_pan;
        double target_zoom = 1.0;
        QPointF target_pan;
        double last_zoom = 1.0;
        QPointF last_pan;
        int duration_ms = 0;
        QElapsedTimer clock;
        int frames = 0;
        qint64 last_elapsed_ms = 0;
        QBasicTimer timer;
    };
    ZoomAnimation zoom_animation_;
    struct RotateViewDrag {
        bool angle_valid = false;
        double start_rotation = 0.0;
        double start_angle = 0.0;
        QPointF centre;
    };
    RotateViewDrag rotate_view_;
    int drag_edge_mode_ = 0;  // 0 none, 1 a canvas drag, 2 an external drag
    DragEdgeScroller drag_edge_scroller_;
    struct RecordedDragEvent {
        QPointF position;
        QPointF global_position;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };
    RecordedDragEvent edge_scroll_drag_event_;
    QPointF external_edge_scroll_pointer_;
    DragEdgeScrollReach external_edge_scroll_reach_ = DragEdgeScrollReach::WithinEdgeBand;
    std::function<bool(QPointF)> external_edge_scroll_callback_;
    int edge_scroll_count_ = 0;
    std::vector<QPointF> preview_point_handles_;
    PreviewPointChanged preview_point_changed_;
    int preview_point_active_ = -1;
    QPointF preview_point_grab_offset_;

    // ---- Selection outline, marching ants and selection move
    // (canvas_selection_outline.cpp, canvas_selection_move.cpp). The outline
    // is traced once per selection change at zoom 1 and above and shifted
    // while the selection moves; below zoom 1 it is traced in widget pixels
    // within the view. All of it is cache: const painting code fills it.
public:
    // The marching-ants phase 0..7; the ants timer advances it every 120 ms.
    [[nodiscard]] int selection_dash_offset() const noexcept { return selection_dash_offset_; }
    // Stops the ants timer, sets the phase to value & 7 and repaints.
    void set_selection_dash_offset_for_testing(int value);
    // How often the outline was traced; starts at 0.
    [[nodiscard]] int selection_outline_trace_count() const noexcept { return outline_trace_count_; }
    // The outline paths for the current view, brought up to date first.
    [[nodiscard]] const SelectionOutlineScreenPaths& selection_outline_screen_paths() const;
    // Every selection change: the loops are traced again when next drawn.
    void reset_selection_outline_caches() const;
    // The outline moved by delta without retracing.
    void offset_selection_outline_caches(QPoint delta) const;
    // A press there with a selection tool starts a selection move.
    [[nodiscard]] bool can_move_selection_at(QPoint document_point, Qt::KeyboardModifiers modifiers) const;
    // The selection held before the gesture, moved by offset, shown / made the selection.
    void preview_selection_move(QPoint offset);
    void apply_selection_move(QPoint offset);
    // Moves the selection by offset as one mergeable "Move Selection" step.
    void nudge_selection(QPoint offset);
    [[nodiscard]] bool selection_move_active() const noexcept { return selection_move_.active; }

private:
    struct OutlineScreenKey {
        double zoom = 0.0;
        QPointF pan;
        double rotation = 0.0;
        QRect widget_rect;
    };
    struct SelectionMoveDrag {
        bool active = false;
        QPoint press_widget;
        QPoint start;
        QPoint offset;
        bool clipped = false;
    };
    // The region the outline follows: the outline region, else the selection.
    [[nodiscard]] const QRegion& outlined_selection_region() const noexcept;
    void ensure_selection_outline_screen_path() const;
    // Paints the outlines in the upright overlay frame of the view.
    void draw_selection_overlay_upright(QPainter& painter);
    void draw_selection_overlay(QPainter& painter) const;
    void draw_transform_selection_outline(QPainter& painter) const;
    // One ants tick: the next phase, and a repaint when something marches.
    void advance_selection_ants();
    [[nodiscard]] bool selection_ants_visible() const;
    // A marquee drag that adds, subtracts or intersects shows its own outline.
    [[nodiscard]] bool marquee_outline_visible() const noexcept;
    // The move drag, driven by the press, move and release dispatch.
    bool press_selection_move(const QMouseEvent& event, QPoint document_point);
    void drag_selection_move(const QMouseEvent& event);
    void release_selection_move(const QMouseEvent& event);
    void cancel_selection_move();
    // The source's selection moved by offset (clipped, soft while partly selected) becomes the selection.
    void set_selection_moved_from(const SelectionSnapshot& source, QPoint offset);
    // An arrow's step with a selection tool; true when it moved the selection.
    bool nudge_selection_with_arrow(QPoint step);

    QBasicTimer selection_ants_timer_;
    int selection_dash_offset_ = 0;
    mutable std::vector<OutlineLoop> outline_loops_;
    mutable bool outline_loops_dirty_ = true;
    mutable QPoint outline_shift_;
    mutable int outline_trace_count_ = 0;
    mutable std::vector<OutlineLoop> device_outline_loops_;
    mutable bool device_outline_valid_ = false;
    mutable double device_outline_zoom_ = 0.0;
    mutable QPointF device_outline_pan_;
    mutable QPoint device_outline_shift_;
    mutable SelectionOutlineScreenPaths outline_screen_paths_;
    mutable bool outline_screen_valid_ = false;
    mutable OutlineScreenKey outline_screen_key_;
    // The selection revision the caches belong to: a change they were not told of still retraces.
    mutable std::uint64_t outline_cache_revision_ = 0;
    SelectionMoveDrag selection_move_;

    // ---- Selection Brush (canvas_selection_brush.cpp) and its live outline
    // (canvas_selection_brush_outline.cpp): a stroke paints coverage into a
    // plane that is combined with the selection on release as one history
    // step; the overlay tints the selection from a bounded cache of tiles at
    // no more than device resolution; the ants follow the stroke from traces
    // made on background workers.
public:
    // A left press with the tool and a document open: Subtract when the
    // modifiers' operation is Subtract, else Add, for the whole stroke.
    void begin_selection_brush_stroke(QPoint document_point, Qt::KeyboardModifiers modifiers);
    void extend_selection_brush_stroke(QPoint document_point);
    void finish_selection_brush_stroke();
    // The selection was never changed by the stroke; the plane is dropped.
    void cancel_selection_brush_stroke();
    [[nodiscard]] bool selection_brush_stroke_active() const noexcept { return selection_brush_.in_stroke; }
    // Cached tiles × 128 × 128.
    [[nodiscard]] std::uint64_t selection_brush_overlay_pixels() const noexcept;
    [[nodiscard]] QRect selection_brush_stroke_plane_for_testing() const;
    [[nodiscard]] QCursor selection_brush_cursor(SelectionMode mode) const;
    // Premultiplied ARGB32 tint for each coverage value at the overlay opacity.
    [[nodiscard]] std::array<std::uint32_t, 256> selection_brush_overlay_colors() const;
    // min(zoom × device pixel ratio, 1).
    [[nodiscard]] double selection_brush_overlay_scale() const;
    [[nodiscard]] QImage selection_brush_tile(QPoint key, const std::array<std::uint32_t, 256>& colors) const;
    void render_selection_brush_tint(QImage& tile, QPoint key, QRect tile_rect,
                                     const std::array<std::uint32_t, 256>& colors, const PixelBuffer& coverage,
                                     QRect coverage_rect) const;
    void invalidate_selection_brush_tiles(QRect document_rect);
    // Paints the tint; target is the document's rectangle in the painter's
    // coordinates, exposed the repainted widget rectangle.
    void draw_selection_brush_overlay(QPainter& painter, const QRectF& target, QRect exposed);
    // The cache holds at most this many tiles beyond those of the visible area.
    static constexpr int kSelectionBrushTileLimit = 1024;

    void reset_selection_brush_live_outline();
    // One ants tick during a stroke: starts a live trace when something changed.
    void schedule_selection_brush_live_outline();
    // The live outline for the current view; none without an accepted trace.
    [[nodiscard]] std::optional<SelectionOutlineScreenPaths> selection_brush_live_outline_paths() const;
    void trace_selection_outline_in_background(SelectionOutlineScreenPaths bridge);
    // The bridge while it is in use and the view is the one it was made for.
    [[nodiscard]] const SelectionOutlineScreenPaths* selection_outline_bridge() const;
    [[nodiscard]] bool selection_brush_live_outline_pending() const noexcept { return selection_brush_.live_pending; }
    [[nodiscard]] const QRegion& selection_brush_live_region() const noexcept { return selection_brush_.live_region; }

private:
    void stamp_selection_brush_segment(QPoint from, QPoint to);
    void patch_selection_brush_tiles();
    // A selection change: tiles dropped unless kept, the bridge retired.
    void selection_brush_selection_changed();
    void accept_selection_brush_live_outline(std::uint64_t generation, QRegion region,
                                             SelectionOutlineScreenPaths paths, QTransform to_widget,
                                             QRect widget_rect);
    SelectionBrushCanvasState selection_brush_;

    // ---- Object Selection (canvas_object_select.cpp): clicks and boxes
    // become selections through the segmentation service, the embedding of
    // the sampled image kept between prompts.
public:
    // The image automatic selection reads: the composite, or the active layer alone.
    [[nodiscard]] QImage automatic_selection_source(bool sample_all_layers, QString* error = nullptr);
    void invalidate_object_select_embedding();
    // The next prompt hashes the source again before reusing the embedding.
    void mark_object_select_embedding_unverified();
    void ensure_object_select_embedding();
    [[nodiscard]] int object_select_encodes_started() const noexcept { return object_select_cache_.encodes_started; }
    void begin_object_select(QPoint widget_position, QPoint document_point, Qt::KeyboardModifiers modifiers);
    void extend_object_select(QPoint document_point);
    void finish_object_select(QPoint widget_position);
    void cancel_object_select();
    [[nodiscard]] bool object_select_active() const noexcept { return object_select_drag_.active; }
    // One prompt, its mask applied; true when a mask was applied.
    bool solve_object_select(bool point_mode, QPoint point, QRect box, SelectionMode mode, const QString& label,
                             int expand, const QString& no_object_message, const QRegion& required_overlap);
    // A coverage mask at rect combined under mode and recorded under label.
    void apply_automatic_selection_mask(QRect rect, QImage mask, SelectionMode mode, const QString& label, int expand);
    // Select > Object: the object inside the current selection.
    bool select_object_in_selection();
    bool content_aware_move_object_pass(QRect outline_bounds);
    void draw_object_select_overlay(QPainter& painter) const;

private:
    ObjectSelectDrag object_select_drag_;
    ObjectSelectEmbeddingCache object_select_cache_;
    // ---- Type and Type Mask tools (canvas_type_tool.cpp): a press starts a
    // text-box drag whose release asks the window for new text.
public:
    // Receives the document point and the dragged box (null for a click).
    void set_text_requested_callback(std::function<void(QPoint, QRect)> callback);
    // The precise document position of the press while the request runs.
    [[nodiscard]] const std::optional<QPointF>& text_press_position() const noexcept { return text_press_position_; }
    // The modifiers held at the last Type Mask press.
    [[nodiscard]] Qt::KeyboardModifiers type_press_modifiers() const noexcept { return type_press_modifiers_; }
    // A Type-tool drag that began on a text layer: called with the widget
    // point and true right after the press opened it, then with false while
    // the left button moves; a true answer at the press keeps the moves coming.
    void set_text_entry_selection_drag_callback(std::function<bool(QPointF, bool)> callback);

private:
    bool press_type_tool(const QMouseEvent& event, QPoint document_point);
    [[nodiscard]] bool type_box_drag_active() const noexcept { return type_box_drag_.active; }
    void update_type_box_drag(QPoint document_point);
    void finish_type_box_drag(QPoint document_point);
    struct TypeBoxDrag {
        bool active = false;
        QPoint start;
        QPoint end;
        QPointF press_position;
    };
    TypeBoxDrag type_box_drag_;
    Qt::KeyboardModifiers type_press_modifiers_;
    std::optional<QPointF> text_press_position_;
    bool text_editor_open_at_press_ = false;
    std::function<void(QPoint, QRect)> text_requested_callback_;
    std::function<bool(QPointF, bool)> text_entry_selection_drag_callback_;
    // Set while the window takes the moves of a Type-tool drag as a selection.
    bool text_entry_selection_drag_ = false;
    // Makes the text layer active and asks for text at the press, so the
    // window opens that layer in the editor.
    void open_text_layer_at_press(std::uint64_t layer_id, QPoint document_point, QPointF position);
    // ---- end of Type tools
    // ---- Type tool click targets (canvas_text_targets.cpp): the path a click
    // sets text on, or the closed path it fills with area text.
public:
    // 6 screen pixels in document pixels, never below 1.5.
    [[nodiscard]] double type_tool_path_reach() const;
    // A Type press at the document point lands on the text layer: inside an
    // area text's shape, near a path text's curve, else inside its rectangle.
    [[nodiscard]] bool type_tool_hits_text_layer(const Layer& layer, QPoint point) const;
    // What a Type press there would edit or start; a text layer wins over
    // the paths and shapes beneath it.
    struct TypeToolTarget {
        enum Kind { nothing = 0, path = 1, area = 2, text = 3, text_on_path = 4, area_text = 5 };
        int kind = nothing;
        const Layer* layer = nullptr;
    };
    [[nodiscard]] TypeToolTarget type_tool_target_at(QPoint point) const;
    // The nearest subpath within reach usable as a text path, with the stretch
    // from the click on; none over a text layer.
    [[nodiscard]] std::optional<TextPathFrame> text_path_at(QPointF point) const;
    // The first closed subpath holding the point; none over a text layer.
    [[nodiscard]] std::optional<VectorPath> text_area_at(QPoint point) const;
    // ---- end of Type tool click targets
    // ---- Temporary moves (canvas_temporary_move.cpp), the context menu
    // (canvas_context_menu.cpp) and the tool cursors' entry points
    // (canvas_theme_cursor.cpp).
public:
    // The tool has a selection temporary move and its move key is held
    // without the other of Control and Alt.
    [[nodiscard]] bool selection_temporary_move_held(Qt::KeyboardModifiers modifiers) const;
    [[nodiscard]] bool selection_temporary_move_available(QPoint widget_point, bool ignore_edit_lock) const;
    [[nodiscard]] bool paint_layer_pick_pending() const noexcept { return paint_layer_pick_pending_; }

    // The action lists the window offers in the canvas context menu; a null
    // entry stands for a separator. A missing hook leaves its block out.
    enum class ContextMenuActions : int {
        TransformSession,
        ZoomTool,
        Crop,
        Selection,
        SelectionTool,
        Shape,
        Layer,
        ScreenMode,
    };
    using ContextMenuActionsHook = std::function<QList<QAction*>()>;
    void set_context_menu_actions_hook(ContextMenuActions group, ContextMenuActionsHook hook);
    // Fills the menu with the tool's brush rows.
    void set_brush_context_rows_hook(std::function<void(QMenu&, CanvasTool)> hook);
    // Builds and pops up the menu without blocking; true when a menu was shown.
    bool show_canvas_context_menu(QPoint widget_position, QPoint global_position);
    void close_canvas_context_menu();
    // The open context menu, null when none.
    [[nodiscard]] QMenu* canvas_context_menu() const;
    [[nodiscard]] std::size_t retired_context_menu_count() const noexcept { return retired_context_menus_.size(); }

    PenHoverAction apply_pen_cursor(QPointF widget_position, Qt::KeyboardModifiers modifiers);
    bool apply_selection_cursor_for_mode(SelectionMode mode);
    void apply_hand_cursor(Qt::KeyboardModifiers modifiers);
    void apply_zoom_cursor(bool zoom_out);
    void apply_move_tool_cursor(QPoint widget_position);
    bool space_hand_hover(const QMouseEvent& event);
    void clear_tool_hover_feedback();
    void restore_tool_hover(Qt::KeyboardModifiers modifiers);

private:
    bool begin_paint_temporary_move(const QMouseEvent& event, QPoint document_point);
    bool begin_selection_temporary_move(const QMouseEvent& event, QPoint document_point);
    void report_paint_temporary_move_refused() const;
    // The move handler's part: true when the event was taken.
    bool track_paint_temporary_move(const QMouseEvent& event);
    void clear_paint_layer_pick();

    void retire_canvas_context_menu(QMenu* menu);
    // A new menu as the canvas's open context menu, retired when it hides and deleted after an action.
    QMenu* open_canvas_context_menu(const QString& object_name);
    void reap_retired_context_menus();
    bool add_move_layer_menu_entries(QMenu& menu, QPoint widget_position);
    void add_backdrop_color_menu_entries(QMenu& menu);
    void choose_move_menu_layers(const QMenu* menu, const std::vector<std::uint64_t>& ids, std::uint64_t primary);
    void follow_brush_rows_menu_pointer(const QMouseEvent& event);

    [[nodiscard]] bool move_press_drags_at(QPoint widget_position) const;
    [[nodiscard]] bool retouch_press_would_refuse() const;
    bool apply_brush_tip_cursor();

    bool paint_layer_pick_pending_ = false;
    QPoint temporary_move_press_document_point_;
    QPoint temporary_move_press_point_;

    struct RetiredContextMenu {
        QPointer<QMenu> menu;
        int loop_level = 0;
    };
    QPointer<QMenu> canvas_context_menu_;
    std::vector<RetiredContextMenu> retired_context_menus_;
    std::array<ContextMenuActionsHook, 8> context_menu_actions_hooks_;
    std::function<void(QMenu&, CanvasTool)> brush_context_rows_hook_;

    // Engaged only around one update_tool_cursor call: the modifier state the
    // event handlers recorded, used instead of the live keyboard.
    std::optional<Qt::KeyboardModifiers> cursor_modifier_override_;
    std::optional<Qt::KeyboardModifiers> pen_modifier_override_;
    std::optional<bool> type_control_override_;
    std::optional<bool> pick_modifier_override_;
    // ---- end of temporary moves, context menu and tool cursor entry points
};

// The points a regular live polygon or a line shows; none for other shapes.
[[nodiscard]] std::optional<CanvasWidget::ShapeLivePoints> points_from_params(std::uint64_t layer_id,
                                                                              const LiveShapeParams& params,
                                                                              int group);

// "%1: select a layer first" with the tool's or command's name.
[[nodiscard]] QString select_layer_first_message(const QString& tool);

// An 8-bit RGBA copy of `pixels`, which lie at `rect` in document pixels,
// whose alpha is scaled by the selection's coverage there, so pixels painted
// through a feathered selection keep its soft edge (the hard cut at one half
// is pixels_limited_to_selection, ui/canvas/pixel_mask_helpers.h). 8-bit RGB
// buffers gain an opaque alpha first; other formats come back as a shared copy.
[[nodiscard]] PixelBuffer pixels_scaled_by_selection_coverage(const CanvasWidget& canvas, const PixelBuffer& pixels,
                                                              const QRect& rect);

}  // namespace velmor::ui
