#pragma once

// The list of the Layers panel: one row per listed layer (item data in
// layer_list_roles.h), each row near the shown ones a widget placed on its
// item; rows farther away are items alone until a scroll, a resize or a show
// brings them near, when the rows-shown callback has their widgets made. The list never
// edits a document; every request leaves it through a callback that the
// window installs once, and the window rebuilds the rows afterwards. A
// callback that is not set switches its behaviour off. Deferred callbacks are
// posted with a zero-delay single shot on the list, so they run on the next
// event-loop turn and are dropped with the list.
//
// The row widgets install the list as event filter on themselves and on every
// clickable child; the list routes their presses, releases, double-clicks,
// moves and wheel events (scroll bars under the pointer first, then the
// selection rules, the double-click dispatch and inline renaming).
//
// GUI thread only.

#include <QAbstractItemView>
#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/layer_tree_rearrange.h"

class QDropEvent;
class QToolButton;
class QLabel;
class QMimeData;
class QScrollBar;
class QWheelEvent;
class QMouseEvent;

namespace velmor::ui {

// Which thumbnail of a row a click hit, by the thumbnail's object name.
enum class LayerCtrlClickTarget : int {
    Content = 0,          // "layerContentThumbnail"
    Mask = 1,             // "layerMaskThumbnail"
    SmartFilterMask = 2,  // "layerSmartFilterMaskThumbnail"
    VectorMask = 3,       // "layerVectorMaskThumbnail"
};

// Drag data shared with other panels and documents of this process.
inline constexpr const char* kLayerIdsMimeType = "application/x-velmor-layer-ids";
inline constexpr const char* kLayerSourceSessionMimeType = "application/x-velmor-layer-source-session";

// Decimal ids joined by line feeds, ids of 0 left out.
[[nodiscard]] QByteArray layer_ids_to_mime_data(const std::vector<std::uint64_t>& ids);
// Every line that reads as a non-zero decimal id, in order; empty without the ids format.
[[nodiscard]] std::vector<std::uint64_t> layer_ids_from_mime_data(const QMimeData* data);
// "<process id>:<session id>".
[[nodiscard]] QByteArray layer_drag_source_session_to_mime_data(std::int64_t session_id);
// Present only for this process's own record with a positive session id.
[[nodiscard]] std::optional<std::int64_t> layer_drag_source_session_from_mime_data(const QMimeData* data);

// The row buttons that keep their own clicks (whole, case-sensitive names).
[[nodiscard]] bool layer_row_button_owns_clicks(const QString& object_name);

class LayerListWidget : public QListWidget {
public:
    using ItemCallback = std::function<void(QListWidgetItem*)>;
    using DropPosition = QAbstractItemView::DropIndicatorPosition;

    struct LayerFileDropRequest {
        QList<QString> paths;
        std::optional<std::uint64_t> target_layer_id;
        DropPosition position = QAbstractItemView::OnViewport;
    };
    using ThumbnailCallback = std::function<void(QListWidgetItem*, LayerCtrlClickTarget, Qt::KeyboardModifiers)>;

    explicit LayerListWidget(QWidget* parent = nullptr);
    ~LayerListWidget() override;

    // ---- Callbacks.
    void set_drop_finished_callback(std::function<void()> callback) { drop_finished_ = std::move(callback); }
    void set_file_drop_paths_callback(std::function<QList<QString>(const QMimeData*)> callback) {
        file_drop_paths_ = std::move(callback);
    }
    void set_drag_blocked_callback(std::function<void()> callback) { drag_blocked_callback_ = std::move(callback); }
    // Escape without modifiers, not auto-repeated; synchronous.
    void set_escape_callback(std::function<void()> callback) { escape_ = std::move(callback); }
    // Before a plain press or a range click changes the selection, and after a toggling click.
    void set_row_pick_callback(std::function<void()> callback) { row_pick_ = std::move(callback); }
    // Also switches mouse tracking on for the viewport.
    void set_clip_boundary_callbacks(std::function<bool(std::uint64_t, std::uint64_t)> test,
                                     std::function<void(std::uint64_t)> action);
    void set_visibility_isolate_callback(std::function<void(std::uint64_t)> callback) {
        visibility_isolate_ = std::move(callback);
    }
    void set_visibility_sweep_callback(std::function<void(std::uint64_t, bool)> callback) {
        visibility_sweep_ = std::move(callback);
    }
    void set_effect_visibility_sweep_callback(
        std::function<void(std::uint64_t, int, std::size_t, bool, std::uint64_t)> callback) {
        effect_visibility_sweep_ = std::move(callback);
    }
    // Control-press on a thumbnail; synchronous.
    void set_ctrl_click_callback(ThumbnailCallback callback) { ctrl_click_ = std::move(callback); }
    // Plain press on a thumbnail, or Shift-press on a mask thumbnail; synchronous.
    void set_thumbnail_click_callback(ThumbnailCallback callback) { thumbnail_click_ = std::move(callback); }
    // A double-click no more specific rule takes; unset, no double-click is dispatched at all.
    void set_item_double_click_callback(ItemCallback callback) { item_double_click_ = std::move(callback); }
    void set_content_thumbnail_double_click_callback(ItemCallback callback) {
        content_double_click_ = std::move(callback);
    }
    void set_mask_thumbnail_double_click_callback(
        std::function<void(QListWidgetItem*, LayerCtrlClickTarget)> callback) {
        mask_double_click_ = std::move(callback);
    }
    void set_smart_filter_double_click_callback(std::function<void(QListWidgetItem*, std::size_t)> callback) {
        smart_filter_double_click_ = std::move(callback);
    }
    void set_layer_effect_double_click_callback(std::function<void(QListWidgetItem*, int, std::size_t)> callback) {
        effect_double_click_ = std::move(callback);
    }
    // Deferred, for a committed, changed, non-empty name, and only while the
    // list still shows the session it showed at the commit. Unset, no inline
    // rename starts.
    void set_inline_rename_callback(std::function<void(std::uint64_t, const QString&)> callback) {
        inline_rename_ = std::move(callback);
    }
    // After a scroll, a resize or a show; synchronous, so that rows coming
    // into view have their widgets before they are painted.
    void set_rows_shown_callback(std::function<void()> callback) { rows_shown_ = std::move(callback); }

    // ---- State set by the rebuild.
    void set_drag_source_session_id(std::int64_t id) noexcept { shown_session_id_ = id; }
    [[nodiscard]] std::int64_t shown_session_id() const noexcept { return shown_session_id_; }
    // A filtered list is not reordered by dragging.
    // Lifting a block also ends a press's claim on the selection.
    void set_drag_blocked(bool blocked) noexcept;
    [[nodiscard]] bool drag_blocked() const noexcept { return drag_blocked_; }
    [[nodiscard]] bool drop_in_progress() const noexcept { return drop_in_progress_; }
    // From a press on a row to its release, and through the drag it starts.
    [[nodiscard]] bool row_press_held() const noexcept {
        return drag_armed_ || pending_single_select_ || !own_drag_layer_ids_.empty();
    }

    // ---- Drag and drop. A drop only stores its request and posts the
    // drop-finished callback; the window takes the request and performs it.
    [[nodiscard]] std::optional<LayerDropRequest> take_drop_request() { return std::exchange(pending_drop_, {}); }
    [[nodiscard]] std::optional<LayerFileDropRequest> take_file_drop_request() {
        return std::exchange(pending_file_drop_, {});
    }
    [[nodiscard]] bool is_layer_drag(const QMimeData* data) const;
    [[nodiscard]] std::pair<std::optional<std::uint64_t>, DropPosition> drop_target_at(const QPoint& point) const;
    [[nodiscard]] DropPosition inferred_drop_position(QListWidgetItem* item, const QPoint& point) const;
    [[nodiscard]] QListWidgetItem* parent_item_for(QListWidgetItem* item) const;
    [[nodiscard]] QPoint row_content_left(QListWidgetItem* item) const;
    [[nodiscard]] static bool item_accepts_on_drop(const QListWidgetItem* item);
    void set_layer_row_buttons_drag_active(bool active);
    void update_drop_preview(const QPoint& point);
    void clear_drop_preview();
    void update_auto_scroll(const QPoint& point);
    void apply_auto_scroll_step();
    bool handle_drag_wheel_at_global_position(const QPoint& global, int delta);
    [[nodiscard]] bool drop_preview_shown() const noexcept { return preview_shown_; }
    [[nodiscard]] std::optional<std::uint64_t> drop_preview_target_id() const noexcept { return preview_target_; }
    [[nodiscard]] DropPosition drop_preview_position() const noexcept { return preview_position_; }
    [[nodiscard]] int auto_scroll_direction() const noexcept { return auto_scroll_step_; }

    // ---- Eye sweeps and clip boundaries. The list only reports; the window
    // applies visibility and clipping.
    [[nodiscard]] QToolButton* layer_eye_column_hit(QWidget* widget, const QPoint& point, QRect* out = nullptr) const;
    bool handle_visibility_eye_press(QToolButton* eye, const QPoint& point, Qt::KeyboardModifiers modifiers);
    bool handle_visibility_sweep_move(const QPoint& point, Qt::MouseButtons buttons);
    void sweep_visibility_to(const QPoint& point);
    void update_visibility_sweep_auto_scroll();
    void end_visibility_sweep();
    [[nodiscard]] bool visibility_sweep_active() const noexcept { return sweep_active_; }
    // An effect entry reached by an effect-eye sweep.
    struct SweptEffect {
        std::uint64_t layer_id = 0;
        int kind = 0;
        std::size_t index = 0;
        friend bool operator==(const SweptEffect&, const SweptEffect&) = default;
    };
    // A press on an effect entry's eye starts a sweep over effect eyes.
    bool handle_effect_eye_press(QWidget* widget, QMouseEvent* event);
    void sweep_effect_eyes(int top, int bottom);
    [[nodiscard]] std::uint64_t effect_sweep_serial() const noexcept { return effect_sweep_serial_; }
    // While on, rows take nothing but eye presses, sweeps and scrolling.
    void set_visibility_only(bool on);
    [[nodiscard]] bool visibility_only() const noexcept { return visibility_only_; }
    // (upper layer id, lower layer id) of the boundary within 5 px of a row edge.
    [[nodiscard]] std::optional<std::pair<std::uint64_t, std::uint64_t>> clip_boundary_hit(const QPoint& point) const;
    bool handle_clip_boundary_press(const QPoint& point, Qt::KeyboardModifiers modifiers);
    // With Alt over a boundary the clip test accepts, the widget (or the
    // viewport) shows the clip cursor; otherwise no widget does.
    void update_clip_boundary_cursor(QWidget* widget, const QPoint& point, Qt::KeyboardModifiers modifiers);
    void clear_clip_boundary_cursor();
    [[nodiscard]] QWidget* clip_cursor_widget() const noexcept { return clip_cursor_widget_.data(); }
    // The thumbnail under a global point for the load-selection cursor; null
    // while the clip cursor shows, during a drop, in visibility-only mode, or
    // outside a shown, enabled viewport.
    [[nodiscard]] QWidget* selection_load_cursor_hit(const QPoint& global) const;

    // ---- Rows.
    [[nodiscard]] QListWidgetItem* item_for_layer_id(std::uint64_t id) const;
    [[nodiscard]] std::vector<std::uint64_t> selected_layer_ids_top_to_bottom() const;
    // Makes the item current with the flags and puts both scroll bars back; null does nothing.
    void set_current_item_preserving_scroll(QListWidgetItem* item, QItemSelectionModel::SelectionFlags flags);
    // The first and last row within `reach` rows of those the viewport shows,
    // by the rows' laid-out places; (0, -1) for an empty list.
    [[nodiscard]] std::pair<int, int> rows_near_view(int reach) const;
    // Lays the rows out now rather than at the next paint.
    void lay_out_rows_now() { executeDelayedItemsLayout(); }
    // Every row with a widget as wide as the viewport (at least its minimum),
    // its height from the item or the row; the ranged form takes rows first to last.
    void refresh_row_widths();
    void refresh_row_widths(int first_row, int last_row);
    // Clips the rows to the viewport and out from under shown scroll bars.
    void update_row_viewport_masks();
    // One deferred mask update however often it is asked for within a turn.
    void schedule_row_viewport_mask_update();
    // Filters the scroll bars and their containers, each once.
    void install_scroll_bar_container_event_filters();

    // ---- Wheel and scroll bars.
    bool handle_wheel_event(QWheelEvent* event);
    [[nodiscard]] bool wheel_event_targets_list(QObject* receiver, const QWheelEvent* event) const;
    [[nodiscard]] bool global_position_targets_list(const QPoint& global) const;
    bool scroll_by_wheel_delta(int delta, bool pixel_delta);
    [[nodiscard]] int wheel_scroll_row_height() const;
    [[nodiscard]] int wheel_remainder() const noexcept { return wheel_remainder_; }
    [[nodiscard]] QScrollBar* scroll_bar_at_global_position(const QPoint& global) const;
    bool redirect_mouse_event_to_scroll_bar(QObject* receiver, QMouseEvent* event);
    void stop_auto_scroll();

    // ---- Clicks and selection.
    [[nodiscard]] std::optional<std::pair<LayerCtrlClickTarget, QWidget*>> ctrl_click_hit(
        QListWidgetItem* item, const QPoint& viewport_point) const;
    [[nodiscard]] std::optional<LayerCtrlClickTarget> ctrl_click_target(QListWidgetItem* item,
                                                                        const QPoint& viewport_point) const;
    bool handle_item_double_click(QListWidgetItem* item, const QPoint& viewport_point);

    // ---- Inline rename.
    bool begin_inline_rename(QListWidgetItem* item);
    void finish_inline_rename(bool commit);
    void cancel_inline_rename();
    [[nodiscard]] bool inline_rename_active() const { return !rename_editor_.isNull(); }
    [[nodiscard]] QLineEdit* inline_rename_editor() const { return rename_editor_.data(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Press and selection rules.
    bool handle_row_press(QWidget* receiver, QMouseEvent* event);
    bool handle_viewport_press(QMouseEvent* event);
    void handle_release();
    void begin_single_drag_item(QListWidgetItem* item);
    void set_single_drag_item(QListWidgetItem* item);
    void finish_pending_single_select();
    void keep_drag_anchor_selected();
    [[nodiscard]] bool drag_selection_locked() const;
    void select_range_to_item(QListWidgetItem* item, bool additive);
    void toggle_ctrl_selection(QListWidgetItem* item);
    void clear_press_state();
    // Runs the change with painting of the list and its viewport suspended, then repaints the viewport.
    void without_painting(const std::function<void()>& change);
    [[nodiscard]] QListWidgetItem* item_at_viewport_point(const QPoint& point) const;
    bool rename_editor_event(QEvent* event);
    // The start of a drag would go here; dragging rows is not offered, so a
    // move past the start distance only disarms the press.
    // Starts the list's own drag once the press has moved the start distance.
    bool drag_start_test(const QPoint& viewport_point, Qt::MouseButtons buttons);
    void drag_enter_or_move(QDropEvent* event, const QPoint& point, bool enter);
    [[nodiscard]] QPoint drop_viewport_position(const QDropEvent* event) const;
    void accept_file_drag(QDropEvent* event) const;
    void update_drop_preview_widgets();
    QWidget* ensure_insertion_indicator();
    QWidget* ensure_folder_highlight_indicator();
    QWidget* make_drop_indicator(const QString& name, const QString& style);
    // The 90 ms timer runs while the direction is not 0.
    void set_auto_scroll_direction(int direction);
    void post_drop_finished();
    [[nodiscard]] bool own_drag_running() const noexcept { return !own_drag_layer_ids_.empty(); }

    std::function<void()> drop_finished_;
    std::function<QList<QString>(const QMimeData*)> file_drop_paths_;
    std::function<void()> drag_blocked_callback_;
    std::function<void()> escape_;
    std::function<void()> row_pick_;
    std::function<bool(std::uint64_t, std::uint64_t)> clip_test_;
    std::function<void(std::uint64_t)> clip_action_;
    std::function<void(std::uint64_t)> visibility_isolate_;
    std::function<void(std::uint64_t, bool)> visibility_sweep_;
    std::function<void(std::uint64_t, int, std::size_t, bool, std::uint64_t)> effect_visibility_sweep_;
    ThumbnailCallback ctrl_click_;
    ThumbnailCallback thumbnail_click_;
    ItemCallback item_double_click_;
    ItemCallback content_double_click_;
    std::function<void(QListWidgetItem*, LayerCtrlClickTarget)> mask_double_click_;
    std::function<void(QListWidgetItem*, std::size_t)> smart_filter_double_click_;
    std::function<void(QListWidgetItem*, int, std::size_t)> effect_double_click_;
    std::function<void(std::uint64_t, const QString&)> inline_rename_;
    std::function<void()> rows_shown_;

    std::int64_t shown_session_id_ = 0;
    bool drag_blocked_ = false;
    bool drop_in_progress_ = false;

    // Drag and drop.
    std::vector<std::uint64_t> own_drag_layer_ids_;
    QList<QString> cached_drop_paths_;
    QPoint last_drag_position_;
    bool preview_shown_ = false;
    std::optional<std::uint64_t> preview_target_;
    DropPosition preview_position_ = QAbstractItemView::OnViewport;
    std::optional<LayerDropRequest> pending_drop_;
    std::optional<LayerFileDropRequest> pending_file_drop_;
    bool drop_positions_in_viewport_ = true;
    QPointer<QWidget> insertion_indicator_;
    QPointer<QWidget> folder_highlight_;

    // Eye sweep, from an eye press to its release.
    bool sweep_active_ = false;
    bool sweep_visible_ = false;
    int sweep_column_left_ = 0;
    int sweep_column_right_ = 0;
    QPoint sweep_last_point_;
    QPoint sweep_pointer_;
    std::vector<std::uint64_t> swept_layer_ids_;
    bool effect_sweep_ = false;
    std::vector<SweptEffect> swept_effects_;
    std::uint64_t effect_sweep_serial_ = 0;
    bool visibility_only_ = false;
    QPointer<QWidget> clip_cursor_widget_;
    // The sweep state for a press on that eye; takes the mouse grab.
    void begin_sweep(const QToolButton& eye, const QPoint& point);
    // Visibility-only routing of the events of the list's own widgets.
    bool visibility_only_event(QObject* watched, QEvent* event);

    // Press state, from a press to its release.
    bool drag_armed_ = false;
    QPoint press_point_;
    bool pending_single_select_ = false;
    bool click_selection_handled_ = false;
    std::optional<std::uint64_t> drag_anchor_id_;
    std::optional<std::uint64_t> range_anchor_id_;
    std::vector<std::uint64_t> press_selection_snapshot_;
    std::optional<std::uint64_t> pressed_layer_id_;
    QElapsedTimer press_timer_;

    // Inline rename.
    QPointer<QLineEdit> rename_editor_;
    QPointer<QLabel> rename_label_;
    std::uint64_t rename_layer_id_ = 0;
    bool rename_finishing_ = false;

    // A drag on a scroll bar.
    QPointer<QScrollBar> dragged_bar_;
    QPoint bar_press_global_;
    int bar_press_value_ = 0;
    int bar_drag_travel_ = 0;

    QBasicTimer auto_scroll_timer_;
    int auto_scroll_step_ = 0;
    int wheel_remainder_ = 0;
    bool row_widths_busy_ = false;
    bool mask_update_scheduled_ = false;
};

}  // namespace velmor::ui
