// The Layers panel's opacity, fill and blend gestures: live changes gathered
// into one undo step per gesture, digit keys and blend shortcuts, and the
// live preview of the hovered mode while the blend list is open.

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidgetItem>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <cmath>

#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/tools/option_attention_pulse.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QRect to_qrect(const Rect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// Rounding matters because most percentages have no exact float: 0.29f times 100 is slightly under
// 29, and a cast alone would give 28.
[[nodiscard]] int whole_percent(float fraction) { return static_cast<int>(std::lround(fraction * 100.0)); }

// Accepts null because the window may run without some of its timers.
void stop(QTimer* timer) {
    if (timer != nullptr) {
        timer->stop();
    }
}

// Healing Brush items carry values 0..7; 1 (Replace) stands for no blend mode.
[[nodiscard]] std::optional<BlendMode> healing_mode_blend(int value) {
    // Value 0 and any unknown value count as normal. Replace gives an empty optional, which equals
    // no BlendMode, so a blend shortcut can never land on it.
    switch (value) {
    case 1: return std::nullopt;
    case 2: return BlendMode::multiply;
    case 3: return BlendMode::screen;
    case 4: return BlendMode::darken;
    case 5: return BlendMode::lighten;
    case 6: return BlendMode::color;
    case 7: return BlendMode::luminosity;
    default: return BlendMode::normal;
    }
}

// QComboBox has no direct query for one item's state, so the flag is read from its model.
[[nodiscard]] bool combo_item_enabled(const QComboBox* combo, int index) {
    return (combo->model()->flags(combo->model()->index(index, 0)) & Qt::ItemIsEnabled) != 0;
}

[[nodiscard]] bool combo_list_open(const QComboBox* combo) {
    if (const auto* aware = qobject_cast<const PopupAwareComboBox*>(combo)) {
        return aware->popup_visible();
    }
    return combo->view() != nullptr && combo->view()->isVisible();
}

}  // namespace

// The seven timers the window makes at construction, in the order opacity
// apply, opacity idle, opacity digit, fill apply, fill idle, blend edit and
// blend preview.
void MainWindow::create_layer_control_timers() {
    // This array, the actions below and layer_edit_timers_ are matched by position: slot 2 is the
    // digit timer in all three. A new timer needs an entry at the same index in each, and the loop
    // takes its length from layer_edit_timers_.
    QTimer** targets[] = {&layer_opacity_apply_timer_, &layer_opacity_idle_timer_, &layer_opacity_digit_timer_,
                        &layer_fill_apply_timer_,    &layer_fill_idle_timer_,    &layer_blend_edit_timer_,
                        &layer_blend_preview_timer_};
    const std::function<void()> actions[] = {
        [this] { apply_pending_layer_opacity(); },      [this] { finish_pending_layer_opacity_edit(); },
        [this] { finish_pending_layer_opacity_edit(); }, [this] { apply_pending_layer_fill_opacity(); },
        [this] { finish_pending_layer_fill_opacity_edit(); }, [this] { finish_pending_layer_blend_edit(); },
        [this] { apply_pending_layer_blend_preview(); },
    };
    for (std::size_t index = 0; index < layer_edit_timers_.size(); ++index) {
        QTimer* timer = layer_edit_timers_[index];
        *targets[index] = timer;
        // A null timer is still stored in its member but gets no connection. The code that would
        // start it tests for null, and the percent and preview paths then apply their change at
        // once.
        if (timer != nullptr) {
            connect(timer, &QTimer::timeout, this, actions[index]);
        }
    }
}

// The change signals feed a gesture, while editingFinished closes it without waiting for the idle
// timer. valueChanged and currentIndexChanged also fire when the window itself fills the controls,
// so the handlers return early while updating_layer_controls_ is set.
void MainWindow::connect_layer_controls() {
    if (layer_opacity_field_ != nullptr) {
        connect(layer_opacity_field_, &QSpinBox::valueChanged, this,
                [this](int value) { set_active_layer_opacity(value); });
        connect(layer_opacity_field_, &QSpinBox::editingFinished, this,
                [this] { finish_pending_layer_opacity_edit(); });
    }
    if (layer_fill_field_ != nullptr) {
        connect(layer_fill_field_, &QSpinBox::valueChanged, this,
                [this](int value) { set_active_layer_fill_opacity(value); });
        connect(layer_fill_field_, &QSpinBox::editingFinished, this,
                [this] { finish_pending_layer_fill_opacity_edit(); });
    }
    if (layer_blend_combo_ != nullptr) {
        connect(layer_blend_combo_, &QComboBox::currentIndexChanged, this,
                [this](int index) { set_active_layer_blend(index); });
        connect(layer_blend_combo_, &QComboBox::highlighted, this, [this](int index) { preview_layer_blend(index); });
        // Opening the list records the layers' modes before any hover can change them, and closing
        // it puts them back.
        layer_blend_combo_->on_show_popup = [this] { begin_layer_blend_preview(); };
        layer_blend_combo_->on_hide_popup = [this] { end_layer_blend_preview(); };
    }
    // One bit for each of the first three lock buttons; together they make the mask 7 used for
    // inherited locks. The fourth button has its own handler for all locks.
    constexpr std::array<unsigned, 3> kFlags = {1u, 2u, 4u};
    for (std::size_t index = 0; index < kFlags.size(); ++index) {
        if (QToolButton* button = layer_lock_buttons_[index]) {
            const unsigned flag = kFlags[index];
            connect(button, &QToolButton::toggled, this,
                    [this, flag](bool checked) { set_active_layer_lock_flag(flag, checked); });
        }
    }
    if (QToolButton* all = layer_lock_buttons_[3]) {
        connect(all, &QToolButton::toggled, this, [this](bool checked) { set_active_layer_lock_all(checked); });
    }
}

// The blend preview is cancelled before the opacity, fill and blend gestures are finished.
// Finishing them rebuilds row tooltips from the layers, which would otherwise still carry a mode
// that was merely hovered.
void MainWindow::close_open_layer_gestures() {
    finish_pending_shape_appearance_edit(*this);
    cancel_layer_blend_preview();
    finish_pending_layer_opacity_edit();
    finish_pending_layer_fill_opacity_edit();
    finish_pending_layer_blend_edit();
}

// The rows' details and tooltips show opacity, fill and mode: a closed
// gesture brings those of its layers up to date in place.
void MainWindow::refresh_layer_rows_after_gesture(const std::vector<std::uint64_t>& layer_ids) {
    if (!has_active_document() || layer_list_ == nullptr) {
        return;
    }
    refresh_layer_thumbnails();
    const Document& doc = document();
    const Layer* background =
        background_layer(doc.layers(), static_cast<int>(doc.width()), static_cast<int>(doc.height()));
    // The ids were fixed when the gesture began, so a layer or its row may be gone by now; such
    // ids are skipped.
    for (const std::uint64_t id : layer_ids) {
        QListWidgetItem* item = layer_row_item(layer_list_, id);
        const std::optional<ConstLayerLocation> location = find_layer_location(doc.layers(), id);
        if (item == nullptr || !location.has_value()) {
            continue;
        }
        const Layer& layer = (*location->siblings)[location->index];
        std::vector<std::uint64_t> ancestors;
        collect_layer_ancestor_groups(doc.layers(), id, ancestors);
        LayerListRowDefinition definition;
        definition.layer = &layer;
        // The depth is the number of folders around the layer, so a top-level layer has depth 0.
        definition.depth = static_cast<int>(ancestors.size());
        for (const std::uint64_t ancestor_id : ancestors) {
            if (const Layer* ancestor = doc.find_layer(ancestor_id)) {
                // One hidden ancestor is enough to clear the visibility. Lock bits add up instead:
                // a folder with 1 around a folder with 4 gives 5.
                definition.ancestors_visible = definition.ancestors_visible && ancestor->visible();
                definition.inherited_lock_flags |= layer_lock_flags(*ancestor) & 7u;
            }
        }
        const bool folder = layer.kind() == LayerKind::group;
        // Only folders can be collapsed, so any other layer counts as expanded.
        definition.folder_expanded = !folder || !session().collapsed_groups.contains(id);
        // A layer marked as clipped is shown so only while it has a base to clip to; folders are
        // never shown as clipped.
        definition.clipped =
            !folder && layer.clipped() && effective_clip_base(*location->siblings, location->index) != nullptr;
        definition.is_background = ancestors.empty() && background != nullptr && background->id() == id;
        item->setToolTip(layer_list_item_tooltip(definition));
    }
}

// ---- Opacity and fill: one gesture kind, two fields.

// The first change of a gesture pushes its step and fixes its targets; the
// newest value is applied at most once per apply interval.
void MainWindow::change_percent_edit(PercentGesture gesture, int percent) {
    // The panel writes to these fields when it refreshes. Without this test, merely selecting
    // another layer could open a gesture and push an undo step.
    if (updating_layer_controls_) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        // The field already shows the rejected number, so the controls are refreshed to bring back
        // the layer's real value.
        refresh_layer_controls();
        return;
    }
    const bool fill = gesture == PercentGesture::fill;
    PendingLayerPercentEdit& edit = fill ? pending_layer_fill_edit_ : pending_layer_opacity_edit_;
    if (!edit.active) {
        if (!has_active_document()) {
            return;
        }
        std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
        // Fill does not apply to folders. They are dropped before the snapshot, so a selection
        // made up only of folders creates no undo step.
        std::erase_if(ids, [this, fill](std::uint64_t id) {
            const Layer* layer = document().find_layer(id);
            return layer == nullptr || (fill && layer->kind() == LayerKind::group);
        });
        if (ids.empty()) {
            return;
        }
        // Taken before the first write, so it holds the old values. Later changes in the same
        // gesture skip this block and share the step, and they keep these targets even if the
        // selection changes.
        push_undo_snapshot(fill ? tr("Fill Opacity") : tr("Opacity"));
        edit.target_layer_ids = std::move(ids);
        edit.active = true;
    }
    // Only the newest value is kept. If 40, 55 and 63 arrive before the apply timer fires, the
    // layers are written once, with 0.63.
    edit.percent = std::clamp(percent, 0, 100);
    edit.apply_due = true;
    // A running apply timer is left alone. Restarting it at each change would put off the update
    // for as long as the user keeps dragging.
    QTimer* apply_timer = fill ? layer_fill_apply_timer_ : layer_opacity_apply_timer_;
    if (apply_timer == nullptr) {
        apply_percent_edit(gesture);
    } else if (!apply_timer->isActive()) {
        apply_timer->start();
    }
    // The idle timer is restarted at every change, so the gesture closes only after a pause.
    if (QTimer* idle = fill ? layer_fill_idle_timer_ : layer_opacity_idle_timer_) {
        idle->start();
    }
}

// Does nothing unless a value is waiting, so the timer and finish_percent_edit can both call it
// without writing the same value twice.
void MainWindow::apply_percent_edit(PercentGesture gesture) {
    const bool fill = gesture == PercentGesture::fill;
    PendingLayerPercentEdit& edit = fill ? pending_layer_fill_edit_ : pending_layer_opacity_edit_;
    if (!edit.apply_due) {
        return;
    }
    // Cleared before the document test, so a value that finds no document is dropped and not
    // carried over to a later one.
    edit.apply_due = false;
    if (!has_active_document()) {
        return;
    }
    const float value = static_cast<float>(edit.percent) / 100.0f;
    bool written = false;
    // Targets are looked up by id on each pass, because a layer may have been removed since the
    // gesture began.
    for (const std::uint64_t id : edit.target_layer_ids) {
        Layer* layer = document().find_layer(id);
        if (layer == nullptr || (fill && layer->kind() == LayerKind::group)) {
            continue;
        }
        fill ? layer->set_fill_opacity(value) : layer->set_opacity(value);
        written = true;
    }
    // One preview request covers all the targets, and none is made if no layer was written.
    if (written && active_canvas_ != nullptr) {
        active_canvas_->document_changed_async_preview();
    }
}

// The order matters: the timers stop first, then the last waiting value is written while the
// targets are still known, and only then is the state cleared. Clearing first would lose a change
// made just before the end.
void MainWindow::finish_percent_edit(PercentGesture gesture) {
    const bool fill = gesture == PercentGesture::fill;
    stop(fill ? layer_fill_apply_timer_ : layer_opacity_apply_timer_);
    stop(fill ? layer_fill_idle_timer_ : layer_opacity_idle_timer_);
    apply_percent_edit(gesture);
    if (!fill) {
        stop(layer_opacity_digit_timer_);
    }
    PendingLayerPercentEdit& edit = fill ? pending_layer_fill_edit_ : pending_layer_opacity_edit_;
    // The state is emptied before the rows are refreshed, so a call that comes back here during
    // the refresh finds the gesture already closed.
    const bool was_active = std::exchange(edit.active, false);
    const std::vector<std::uint64_t> ids = std::exchange(edit.target_layer_ids, {});
    edit.apply_due = false;
    // With no gesture open there are no rows to refresh, which is why editingFinished may call
    // this every time a field loses focus.
    if (was_active && !updating_layer_controls_) {
        refresh_layer_rows_after_gesture(ids);
    }
}

void MainWindow::set_active_layer_opacity(int percent) { change_percent_edit(PercentGesture::opacity, percent); }

void MainWindow::apply_pending_layer_opacity() { apply_percent_edit(PercentGesture::opacity); }

void MainWindow::finish_pending_layer_opacity_edit() { finish_percent_edit(PercentGesture::opacity); }

// Unlike finishing, a reset drops the waiting value and the targets: nothing is written to the
// layers and no rows are refreshed.
void MainWindow::reset_pending_layer_opacity_edit() {
    stop(layer_opacity_digit_timer_);
    pending_layer_opacity_edit_ = PendingLayerPercentEdit{};
}

void MainWindow::set_active_layer_fill_opacity(int percent) { change_percent_edit(PercentGesture::fill, percent); }

void MainWindow::apply_pending_layer_fill_opacity() { apply_percent_edit(PercentGesture::fill); }

void MainWindow::finish_pending_layer_fill_opacity_edit() { finish_percent_edit(PercentGesture::fill); }

void MainWindow::reset_pending_layer_fill_opacity_edit() { pending_layer_fill_edit_ = PendingLayerPercentEdit{}; }

// ---- Digit keys.

void MainWindow::set_layer_opacity_from_digit_keys(int percent) {
    if (!has_active_document() || layer_opacity_field_ == nullptr || !layer_opacity_field_->isEnabled()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const int clamped = std::clamp(percent, 0, 100);
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    // Compares whole percentages, as the field shows them. A layer at 0.499 counts as 50, so
    // pressing 5 for 50 makes no undo step for a difference nobody can see.
    const bool differs = std::any_of(ids.begin(), ids.end(), [this, clamped](std::uint64_t id) {
        const Layer* layer = document().find_layer(id);
        return layer != nullptr && whole_percent(layer->opacity()) != clamped;
    });
    if (differs) {
        // QSpinBox sends no valueChanged when set to the value it already has. With layers at 50
        // and 80 and the field at 50, asking for 50 must still reach the second layer, so the
        // gesture is started directly.
        if (layer_opacity_field_->value() == clamped) {
            set_active_layer_opacity(clamped);
        } else {
            layer_opacity_field_->setValue(clamped);
        }
        // The change has just started the idle timer. The digit timer replaces it and decides how
        // long the gesture stays open for another digit.
        stop(layer_opacity_idle_timer_);
        if (pending_layer_opacity_edit_.active && layer_opacity_digit_timer_ != nullptr) {
            layer_opacity_digit_timer_->start();
        }
    }
    // Shown even when no layer had to change, so the key press always gets an answer.
    statusBar()->showMessage(tr("Layer opacity: %1%").arg(clamped));
}

void MainWindow::show_airbrush_flow_digit_cue() {
    // The widgets are found by object name, so these strings must match the names given where the
    // controls are made.
    for (const char* name : {"brushFlowSpin", "brushAirbrushCheck"}) {
        pulse_option_control(findChild<QWidget*>(QString::fromLatin1(name)));
    }
}

// ---- Blend mode.

void MainWindow::set_active_layer_blend(int combo_index) {
    // QComboBox reports -1 when no item is current. Index changes made by the panel's own refresh
    // are ignored too.
    if (combo_index < 0 || updating_layer_controls_) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        refresh_layer_controls();
        return;
    }
    // The first pick pushes the undo step and fixes the targets. Picks that follow before the
    // timer runs out belong to the same step, so stepping through ten modes is undone at once.
    PendingLayerBlendEdit& edit = pending_layer_blend_edit_;
    if (!edit.active) {
        if (!has_active_document()) {
            return;
        }
        std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
        if (ids.empty()) {
            return;
        }
        push_undo_snapshot(tr("Blend mode"));
        edit.target_layer_ids = std::move(ids);
        edit.active = true;
    }
    if (layer_blend_edit_timer_ != nullptr) {
        layer_blend_edit_timer_->start();
    }
    if (layer_blend_combo_ == nullptr || !has_active_document()) {
        return;
    }
    // An item without data names no mode, so the layers stay as they are.
    const QVariant data = layer_blend_combo_->itemData(combo_index);
    if (!data.isValid()) {
        return;
    }
    const auto mode = static_cast<BlendMode>(data.toInt());
    Rect dirty{};
    for (const std::uint64_t id : edit.target_layer_ids) {
        Layer* layer = document().find_layer(id);
        // Only folders can pass through. In a mixed selection the folders take that mode and the
        // other layers keep theirs.
        if (layer == nullptr || (mode == BlendMode::pass_through && layer->kind() != LayerKind::group)) {
            continue;
        }
        if (layer->blend_mode() != mode) {
            layer->set_blend_mode(mode);
        }
        // The area grows by every target that accepts the mode, whether or not its mode had to
        // change.
        dirty = unite_rect(dirty, layer_render_bounds(*layer));
    }
    if (active_canvas_ != nullptr) {
        // Stepping can bring many changes in quick succession, so it uses the asynchronous
        // preview. A single pick updates the affected area directly.
        if (blend_mode_combo_stepping(layer_blend_combo_)) {
            active_canvas_->document_changed_async_preview();
        } else {
            active_canvas_->document_changed(to_qrect(dirty));
        }
    }
    // Gathered after the write, so the list is given the modes the layers have now, not the
    // earlier ones.
    std::vector<BlendMode> in_use;
    for (const std::uint64_t id : selected_or_active_layer_ids()) {
        if (const Layer* layer = document().find_layer(id)) {
            in_use.push_back(layer->blend_mode());
        }
    }
    set_non_photoshop_blend_modes_offered(layer_blend_combo_, in_use);
}

// Nothing is left to apply here, since each pick is written at once; closing only clears the state
// and refreshes the rows.
void MainWindow::finish_pending_layer_blend_edit() {
    stop(layer_blend_edit_timer_);
    PendingLayerBlendEdit& edit = pending_layer_blend_edit_;
    const bool was_active = std::exchange(edit.active, false);
    const std::vector<std::uint64_t> ids = std::exchange(edit.target_layer_ids, {});
    if (was_active && !updating_layer_controls_) {
        refresh_layer_rows_after_gesture(ids);
    }
}

// A null result sends the blend shortcuts to the active layers. That happens for every tool but
// these two, and also when the named combo cannot be found.
QComboBox* MainWindow::blend_mode_shortcut_tool_combo() const {
    if (active_canvas_ == nullptr) {
        return nullptr;
    }
    if (current_tool_ == CanvasTool::Brush) {
        return findChild<QComboBox*>(QStringLiteral("brushModeCombo"));
    }
    if (current_tool_ == CanvasTool::HealingBrush) {
        return findChild<QComboBox*>(QStringLiteral("healingModeCombo"));
    }
    return nullptr;
}

void MainWindow::step_layer_blend_mode(int step) {
    // While the tool has its own mode list, the shortcut belongs to it alone: even a disabled or
    // open list ends the call, and the layers are not touched.
    if (QComboBox* tool_combo = blend_mode_shortcut_tool_combo()) {
        if (!tool_combo->isEnabled() || combo_list_open(tool_combo)) {
            return;
        }
        const int next = blend_mode_step_index(tool_combo, step);
        if (next >= 0 && next != tool_combo->currentIndex()) {
            step_blend_mode_combo_to(tool_combo, next);
            statusBar()->showMessage(tr("Blend mode: %1").arg(tool_combo->itemText(next)));
        }
        return;
    }
    // An open layer list may have a hover preview running, so no step is made under it.
    if (!has_active_document() || layer_blend_combo_ == nullptr || !layer_blend_combo_->isEnabled() ||
        combo_list_open(layer_blend_combo_)) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (selected_or_active_layer_ids().empty()) {
        return;
    }
    const int next = blend_mode_step_index(layer_blend_combo_, step);
    // A negative index means there is no mode to step to. Moving the combo raises
    // currentIndexChanged, and set_active_layer_blend then does the actual change with its undo
    // step.
    if (next >= 0 && next != layer_blend_combo_->currentIndex()) {
        step_blend_mode_combo_to(layer_blend_combo_, next);
        statusBar()->showMessage(tr("Blend mode: %1").arg(layer_blend_combo_->itemText(next)));
    }
}

void MainWindow::set_blend_mode_from_shortcut(BlendMode mode) {
    if (QComboBox* tool_combo = blend_mode_shortcut_tool_combo()) {
        if (!tool_combo->isEnabled() || combo_list_open(tool_combo)) {
            return;
        }
        int target = -1;
        // The brush list is searched by the BlendMode value itself. Healing items use their own
        // numbers and are translated one by one: for screen, the loop stops at the item that
        // carries 3.
        if (current_tool_ == CanvasTool::Brush) {
            target = blend_mode_item_index(tool_combo, static_cast<int>(mode));
        } else {
            for (int index = 0; index < tool_combo->count(); ++index) {
                const QVariant data = tool_combo->itemData(index);
                if (data.isValid() && healing_mode_blend(data.toInt()) == mode) {
                    target = index;
                    break;
                }
            }
        }
        // A mode that is missing from the list or disabled there is ignored without a message. One
        // that is already chosen is still named in the status bar.
        if (target >= 0 && combo_item_enabled(tool_combo, target)) {
            if (tool_combo->currentIndex() != target) {
                step_blend_mode_combo_to(tool_combo, target);
            }
            statusBar()->showMessage(tr("Blend mode: %1").arg(tool_combo->itemText(target)));
        }
        return;
    }
    if (!has_active_document() || layer_blend_combo_ == nullptr || combo_list_open(layer_blend_combo_)) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    // This comes before the test for an enabled combo, so the hint to select a layer appears even
    // when the combo is disabled.
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    if (ids.empty()) {
        show_select_layer_first(tr("Blend Mode"));
        return;
    }
    if (!layer_blend_combo_->isEnabled()) {
        return;
    }
    const int target = blend_mode_item_index(layer_blend_combo_, static_cast<int>(mode));
    if (target < 0 || !combo_item_enabled(layer_blend_combo_, target)) {
        return;
    }
    // The combo shows one mode even if the chosen layers differ, and setting it to its current
    // index sends no signal. With one layer on multiply, another on normal and the combo on
    // multiply, the change has to be made by a direct call.
    if (target == layer_blend_combo_->currentIndex()) {
        const bool all_have = std::all_of(ids.begin(), ids.end(), [this, mode](std::uint64_t id) {
            const Layer* layer = document().find_layer(id);
            return layer == nullptr || layer->blend_mode() == mode;
        });
        if (!all_have) {
            set_active_layer_blend(target);
        }
    } else {
        step_blend_mode_combo_to(layer_blend_combo_, target);
    }
    statusBar()->showMessage(tr("Blend mode: %1").arg(layer_blend_combo_->itemText(target)));
}

// ---- Live blend preview.

void MainWindow::begin_layer_blend_preview() {
    // Any earlier preview is undone first; otherwise its hovered mode would be recorded below as a
    // layer's real one.
    end_layer_blend_preview();
    if (updating_layer_controls_ || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    if (ids.empty()) {
        return;
    }
    LayerBlendPreview preview;
    // Kept as an id and not a pointer, because the session may be closed while the preview is
    // still open.
    preview.document_session_id = session().id;
    preview.layer_ids = ids;
    // These pairs are what the preview is undone from. Hovering writes to the real layers without
    // an undo step, so the old modes are kept nowhere else for it.
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = document().find_layer(id)) {
            preview.saved_modes.emplace_back(id, layer->blend_mode());
        }
    }
    preview.active = true;
    layer_blend_preview_ = std::move(preview);
}

void MainWindow::preview_layer_blend(int combo_index) {
    if (!layer_blend_preview_.active || combo_index < 0 || updating_layer_controls_ || layer_blend_combo_ == nullptr) {
        return;
    }
    // Hovering over a disabled item leaves the last previewed mode in place.
    if (!combo_item_enabled(layer_blend_combo_, combo_index)) {
        return;
    }
    const QVariant data = layer_blend_combo_->itemData(combo_index);
    if (!data.isValid()) {
        return;
    }
    // Only the latest hovered mode is remembered. Each hover restarts the timer, so a quick move
    // down the list renders just the mode where the pointer comes to rest.
    layer_blend_preview_.pending_mode = static_cast<BlendMode>(data.toInt());
    layer_blend_preview_.pending = true;
    if (layer_blend_preview_timer_ != nullptr) {
        layer_blend_preview_timer_->start();
    } else {
        apply_pending_layer_blend_preview();
    }
}

void MainWindow::apply_pending_layer_blend_preview() {
    LayerBlendPreview& preview = layer_blend_preview_;
    if (!preview.active || !preview.pending) {
        return;
    }
    preview.pending = false;
    DocumentSession* owner = session_store().find_by_id(preview.document_session_id);
    // The preview is applied only while the document it began in is still the one on the active
    // canvas.
    if (owner == nullptr || owner != session_for_canvas(active_canvas_) || preview.saved_modes.empty()) {
        return;
    }
    bool changed = false;
    for (const auto& [id, saved] : preview.saved_modes) {
        Layer* layer = owner->document.find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        // For a layer that cannot pass through, the mode goes back to the saved one, not to
        // whatever was hovered before. After multiply and then pass-through, a normal layer shows
        // normal again.
        BlendMode wanted = preview.pending_mode;
        if (wanted == BlendMode::pass_through && layer->kind() != LayerKind::group) {
            wanted = saved;
        }
        if (layer->blend_mode() != wanted) {
            layer->set_blend_mode(wanted);
            changed = true;
        }
    }
    if (changed && owner->canvas != nullptr) {
        owner->canvas->document_changed_async_preview();
    }
}

void MainWindow::end_layer_blend_preview() {
    // The timer stops first, so that a hover still waiting cannot be applied after the modes are
    // restored.
    stop(layer_blend_preview_timer_);
    if (!layer_blend_preview_.active) {
        return;
    }
    // The preview is taken out of the member before any layer is touched, so code that runs during
    // the repaint no longer sees it as active.
    const LayerBlendPreview preview = std::exchange(layer_blend_preview_, LayerBlendPreview{});
    // Unlike applying, restoring does not ask whether the document is on the active canvas: its
    // layers must get their modes back even if the user has switched away. If the session is gone,
    // there is nothing to restore.
    DocumentSession* owner = session_store().find_by_id(preview.document_session_id);
    if (owner == nullptr) {
        return;
    }
    Rect dirty{};
    bool restored = false;
    // Only layers whose mode differs from the saved one are written and added to the area, so
    // closing the list without a hover causes no repaint.
    for (const auto& [id, saved] : preview.saved_modes) {
        Layer* layer = owner->document.find_layer(id);
        if (layer != nullptr && layer->blend_mode() != saved) {
            layer->set_blend_mode(saved);
            dirty = unite_rect(dirty, layer_render_bounds(*layer));
            restored = true;
        }
    }
    if (restored && owner->canvas != nullptr) {
        owner->canvas->document_changed(to_qrect(dirty));
    }
}

void MainWindow::cancel_layer_blend_preview() {
    if (!layer_blend_preview_.active) {
        return;
    }
    if (layer_blend_combo_ != nullptr && layer_blend_combo_->popup_visible()) {
        layer_blend_combo_->hidePopup();
    }
    // Hiding the list normally ends the preview through on_hide_popup, and this call then finds
    // nothing to do. It is needed when the list was not visible.
    end_layer_blend_preview();
}

// The ids are compared as whole lists, so the same layers in a different order do not match.
bool MainWindow::layer_blend_preview_matches_active() const {
    const DocumentSession* owner = session_for_canvas(active_canvas_);
    return owner != nullptr && layer_blend_preview_.active &&
           layer_blend_preview_.document_session_id == owner->id &&
           selected_or_active_layer_ids() == layer_blend_preview_.layer_ids;
}

}  // namespace velmor::ui
