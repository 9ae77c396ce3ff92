// The layer list's row clicks: selection by plain, Shift and Control presses,
// thumbnail hits, the double-click dispatch and inline renaming.

#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"

namespace velmor::ui {

namespace {

// Object names of row buttons that keep plain and Shift presses for themselves. The array size
// must match the number of names: spare entries would be empty and would match a widget without an
// object name.
constexpr std::array<std::string_view, 20> kButtonsOwningClicks{
    "layerVisibilityCheck",         "layerFillBadgeButton",           "layerLinkBadgeButton",
    "layerFxBadgeButton",           "layerMaskLinkButton",            "layerEffectEditButton",
    "layerVectorBadgeButton",       "layerBlendingBadgeButton",       "layerClippingBadgeButton",
    "layerVectorMaskLinkButton",    "layerSmartFilterEditButton",     "layerSmartFilterMoreButton",
    "layerSmartObjectBadgeButton",  "layerSmartFiltersMoreButton",    "layerEffectVisibilityButton",
    "layerEffectsDisclosureButton", "layerEffectsVisibilityButton",   "layerSmartFilterVisibilityButton",
    "layerSmartFiltersDisclosureButton", "layerSmartFiltersVisibilityButton",
};

// Ties a thumbnail's object name in the row widget to the target reported for a click on it.
struct ThumbnailName {
    const char* object_name;
    LayerCtrlClickTarget target;
};

// In the order the hit test looks them up.
constexpr std::array<ThumbnailName, 4> kThumbnails{{
    {"layerContentThumbnail", LayerCtrlClickTarget::Content},
    {"layerMaskThumbnail", LayerCtrlClickTarget::Mask},
    {"layerVectorMaskThumbnail", LayerCtrlClickTarget::VectorMask},
    {"layerSmartFilterMaskThumbnail", LayerCtrlClickTarget::SmartFilterMask},
}};

// Searches depth first, because indexOf sees just a layout's direct items while the label may sit
// in a nested layout. Items that are not layouts recurse with null and end there.
QBoxLayout* box_layout_holding(QLayout* layout, QWidget* widget) {
    if (layout == nullptr) {
        return nullptr;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box != nullptr && box->indexOf(widget) >= 0) {
        return box;
    }
    for (int index = 0; index < layout->count(); ++index) {
        if (QBoxLayout* found = box_layout_holding(layout->itemAt(index)->layout(), widget)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

bool layer_row_button_owns_clicks(const QString& object_name) {
    // The byte array has to outlive the view, which points into it.
    const QByteArray name = object_name.toLatin1();
    const std::string_view view(name.constData(), static_cast<std::size_t>(name.size()));
    return std::find(kButtonsOwningClicks.begin(), kButtonsOwningClicks.end(), view) != kButtonsOwningClicks.end();
}

QListWidgetItem* LayerListWidget::item_at_viewport_point(const QPoint& point) const { return itemAt(point); }

// Finds the thumbnail under the point by object name. Hidden thumbnails do not count, and an entry
// without a row widget gives no hit.
std::optional<std::pair<LayerCtrlClickTarget, QWidget*>> LayerListWidget::ctrl_click_hit(
    QListWidgetItem* entry, const QPoint& viewport_point) const {
    QWidget* row = entry != nullptr ? itemWidget(entry) : nullptr;
    if (row == nullptr || viewport() == nullptr) {
        return std::nullopt;
    }
    // Thumbnails may be nested at any depth in the row, so the point goes through global
    // coordinates into each child's own.
    const QPoint global = viewport()->mapToGlobal(viewport_point);
    for (const ThumbnailName& thumbnail : kThumbnails) {
        auto* child = row->findChild<QWidget*>(QString::fromLatin1(thumbnail.object_name));
        if (child != nullptr && child->isVisible() && child->rect().contains(child->mapFromGlobal(global))) {
            return std::make_pair(thumbnail.target, child);
        }
    }
    return std::nullopt;
}

std::optional<LayerCtrlClickTarget> LayerListWidget::ctrl_click_target(QListWidgetItem* entry,
                                                                       const QPoint& viewport_point) const {
    if (const auto hit = ctrl_click_hit(entry, viewport_point)) {
        return hit->first;
    }
    return std::nullopt;
}

// Used when an eye or a clip boundary takes the press. Without it, the release could still carry
// out a single selection left pending by an earlier press.
void LayerListWidget::clear_press_state() {
    drag_armed_ = false;
    pending_single_select_ = false;
    click_selection_handled_ = false;
    drag_anchor_id_.reset();
}

void LayerListWidget::without_painting(const std::function<void()>& change) {
    // Both flags return to their former values instead of being switched on, so a nested call does
    // not resume painting before the outer one is done.
    const bool list_updates = updatesEnabled();
    const bool port_updates = viewport()->updatesEnabled();
    setUpdatesEnabled(false);
    viewport()->setUpdatesEnabled(false);
    change();
    viewport()->setUpdatesEnabled(port_updates);
    setUpdatesEnabled(list_updates);
    viewport()->update();
}

// ---- Presses.

bool LayerListWidget::handle_row_press(QWidget* receiver, QMouseEvent* event) {
    if (viewport() == nullptr) {
        return false;
    }
    // The press may have reached a widget inside a row, so its position is translated to the
    // viewport before any hit test. The result tells the caller whether the press was dealt with
    // here.
    const QPoint point = viewport()->mapFromGlobal(event->globalPosition().toPoint());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const QString name = receiver->objectName();
    QListWidgetItem* entry = item_at_viewport_point(point);
    // A sweep left over from an earlier press ends before this press can start another. The clip
    // boundary is tested next, with any modifiers, and so wins over eyes, thumbnails and
    // selection.
    end_visibility_sweep();
    if (handle_clip_boundary_press(point, modifiers)) {
        clear_press_state();
        return true;
    }
    // An eye press isolates (Alt) or starts a sweep; the eye itself never sees the press.
    if (!control && !shift) {
        if (handle_effect_eye_press(receiver, event)) {
            clear_press_state();
            return true;
        }
        if (QToolButton* eye = layer_eye_column_hit(receiver, point);
            eye != nullptr && handle_visibility_eye_press(eye, point, modifiers)) {
            clear_press_state();
            return true;
        }
    }
    if (control) {
        // Control leaves fewer buttons alone than a plain press does: the two mask link buttons
        // keep it, while Control on a badge such as "layerFxBadgeButton" still toggles the row.
        if (name == QLatin1String("layerMaskLinkButton") || name == QLatin1String("layerVectorMaskLinkButton") ||
            entry == nullptr) {
            return false;
        }
        if (const auto hit = ctrl_click_hit(entry, point); hit && ctrl_click_) {
            // Makes setSelection ignore the view's own selection changes until the release, so the
            // click on the thumbnail leaves the selected rows as they are.
            click_selection_handled_ = true;
            ctrl_click_(entry, hit->first, modifiers);
        } else if (shift) {
            select_range_to_item(entry, true);
        } else {
            toggle_ctrl_selection(entry);
        }
        return true;
    }
    if (shift) {
        if (layer_row_button_owns_clicks(name) || entry == nullptr) {
            return false;
        }
        // The content thumbnail is excluded, so Shift on it extends the range like the rest of the
        // row, while the mask thumbnails go to the callback.
        if (const auto hit = ctrl_click_hit(entry, point);
            hit && hit->first != LayerCtrlClickTarget::Content && thumbnail_click_) {
            click_selection_handled_ = true;
            thumbnail_click_(entry, hit->first, modifiers);
        } else {
            select_range_to_item(entry, false);
        }
        return true;
    }
    if (layer_row_button_owns_clicks(name) || receiver->property("layerBackgroundBadge").toBool() ||
        entry == nullptr) {
        return false;
    }
    // The pressed row becomes current before the thumbnail callback runs, so the callback finds
    // the list already on that row.
    begin_single_drag_item(entry);
    if (const auto hit = ctrl_click_hit(entry, point); hit && thumbnail_click_) {
        thumbnail_click_(entry, hit->first, modifiers);
    }
    // Arming comes last because an armed drag with an anchor locks setSelection, and the selection
    // changes above must be finished by then.
    press_point_ = point;
    drag_armed_ = true;
    return true;
}

bool LayerListWidget::handle_viewport_press(QMouseEvent* event) {
    // The event already has viewport coordinates here. The order of tests follows
    // handle_row_press, without the checks for buttons and effect eyes.
    const QPoint point = event->position().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    QListWidgetItem* entry = item_at_viewport_point(point);
    end_visibility_sweep();
    if (handle_clip_boundary_press(point, modifiers)) {
        clear_press_state();
        return true;
    }
    // Empty space is handed back after the boundary test, so a clip boundary press needs no row
    // under it.
    if (entry == nullptr) {
        return false;
    }
    if (!control && !shift) {
        if (QToolButton* eye = layer_eye_column_hit(viewport(), point);
            eye != nullptr && handle_visibility_eye_press(eye, point, modifiers)) {
            clear_press_state();
            return true;
        }
    }
    if (control) {
        if (const auto hit = ctrl_click_hit(entry, point); hit && ctrl_click_) {
            click_selection_handled_ = true;
            ctrl_click_(entry, hit->first, modifiers);
            return true;
        }
        // Control alone, away from a thumbnail, returns false, whereas handle_row_press toggles
        // the row itself.
        if (shift) {
            select_range_to_item(entry, true);
            return true;
        }
        return false;
    }
    if (shift) {
        if (const auto hit = ctrl_click_hit(entry, point);
            hit && hit->first != LayerCtrlClickTarget::Content && thumbnail_click_) {
            click_selection_handled_ = true;
            thumbnail_click_(entry, hit->first, modifiers);
        } else {
            select_range_to_item(entry, false);
        }
        return true;
    }
    begin_single_drag_item(entry);
    if (const auto hit = ctrl_click_hit(entry, point); hit && thumbnail_click_) {
        thumbnail_click_(entry, hit->first, modifiers);
    }
    press_point_ = point;
    drag_armed_ = true;
    return true;
}

void LayerListWidget::handle_release() {
    end_visibility_sweep();
    drag_armed_ = false;
    click_selection_handled_ = false;
    // Needs the drag anchor to know which row to select, so the anchor is cleared after it.
    finish_pending_single_select();
    drag_anchor_id_.reset();
}

// Pressing an unselected row selects it alone at once. Pressing a selected row keeps the whole
// selection, so that several rows can be dragged together, and puts off the reduction to one row
// until the release. With A, B and C selected, a press on B makes B current and keeps all three;
// the release leaves B.
void LayerListWidget::begin_single_drag_item(QListWidgetItem* entry) {
    if (row_pick_) {
        row_pick_();
    }
    // Saved for a double-click, whose first release reduces the selection. A row that was not
    // selected leaves the snapshot empty, so nothing is restored later.
    press_selection_snapshot_ = selected_layer_ids_top_to_bottom();
    pressed_layer_id_ = layer_id_of(entry);
    if (!entry->isSelected()) {
        press_selection_snapshot_.clear();
    }
    press_timer_.restart();
    drag_anchor_id_ = layer_id_of(entry);
    range_anchor_id_ = layer_id_of(entry);
    // Read before the selection changes below; set_single_drag_item clears it again for a row it
    // selects right away.
    pending_single_select_ = entry->isSelected();
    if (entry->isSelected()) {
        without_painting([&] { set_current_item_preserving_scroll(entry, QItemSelectionModel::NoUpdate); });
    } else {
        set_single_drag_item(entry);
    }
}

void LayerListWidget::set_single_drag_item(QListWidgetItem* entry) {
    pending_single_select_ = false;
    drag_anchor_id_ = layer_id_of(entry);
    without_painting([&] { set_current_item_preserving_scroll(entry, QItemSelectionModel::ClearAndSelect); });
}

// Carries out the reduction that begin_single_drag_item put off. The row is looked up by layer id,
// so if it has gone in the meantime the selection stays as it is.
void LayerListWidget::finish_pending_single_select() {
    if (!pending_single_select_) {
        return;
    }
    pending_single_select_ = false;
    if (drag_anchor_id_) {
        if (QListWidgetItem* entry = item_for_layer_id(*drag_anchor_id_)) {
            set_single_drag_item(entry);
        }
    }
}

// Makes the anchor row current and selected without deselecting the others. When both already hold
// it returns early and spares the repaint, since setSelection may call it repeatedly during a
// drag.
void LayerListWidget::keep_drag_anchor_selected() {
    if (!drag_anchor_id_) {
        return;
    }
    QListWidgetItem* entry = item_for_layer_id(*drag_anchor_id_);
    if (entry == nullptr || (entry->isSelected() && currentItem() == entry)) {
        return;
    }
    if (currentItem() != entry) {
        set_current_item_preserving_scroll(entry, QItemSelectionModel::NoUpdate);
    }
    if (!entry->isSelected()) {
        entry->setSelected(true);
    }
    viewport()->update();
}

bool LayerListWidget::drag_selection_locked() const {
    // No drag of rows runs while dragging is not offered.
    return drag_anchor_id_.has_value() && drag_armed_;
}

// The view calls this for its own mouse selection. An armed drag would otherwise turn into a
// rubber-band selection, and a click already handled here would be overridden by the default
// result.
void LayerListWidget::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    if (drag_selection_locked()) {
        keep_drag_anchor_selected();
        return;
    }
    if (click_selection_handled_) {
        return;
    }
    QListWidget::setSelection(rect, flags);
}

// Selects from the anchor row to the clicked one. With the anchor at row 2, a click on row 5
// selects 2 to 5, and a following click on row 3 selects 2 to 3, because the anchor stays. With
// `additive` the second click would leave 4 and 5 selected too.
void LayerListWidget::select_range_to_item(QListWidgetItem* entry, bool additive) {
    if (entry == nullptr || selectionModel() == nullptr || model() == nullptr) {
        return;
    }
    drag_armed_ = false;
    drag_anchor_id_.reset();
    click_selection_handled_ = true;
    if (row_pick_) {
        row_pick_();
    }
    const int clicked = row(entry);
    int anchor = clicked;
    QListWidgetItem* anchor_item = range_anchor_id_ ? item_for_layer_id(*range_anchor_id_) : nullptr;
    // An anchor that is gone or no longer selected is replaced by the current row. With no current
    // row either, the range is the clicked row alone.
    if (anchor_item != nullptr && anchor_item->isSelected()) {
        anchor = row(anchor_item);
    } else {
        range_anchor_id_.reset();
        if (QListWidgetItem* current = currentItem()) {
            range_anchor_id_ = layer_id_of(current);
            anchor = row(current);
        }
    }
    // Changing the current index can scroll the list, so both positions are saved and put back,
    // clamped in case the scroll range has changed.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    // The clicked row may lie above the anchor: anchor 5 and click 2 still give the rows 2 to 5.
    const QModelIndex top = model()->index(std::min(anchor, clicked), 0);
    const QModelIndex bottom = model()->index(std::max(anchor, clicked), 0);
    // The current row moves without touching the selection, ahead of the select call, so handlers
    // of the selection change already see the clicked row as current.
    selectionModel()->setCurrentIndex(model()->index(clicked, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(top, bottom),
                             additive ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    verticalScrollBar()->setValue(std::clamp(vertical, verticalScrollBar()->minimum(), verticalScrollBar()->maximum()));
    horizontalScrollBar()->setValue(
        std::clamp(horizontal, horizontalScrollBar()->minimum(), horizontalScrollBar()->maximum()));
    viewport()->update();
}

void LayerListWidget::toggle_ctrl_selection(QListWidgetItem* entry) {
    drag_armed_ = false;
    drag_anchor_id_.reset();
    click_selection_handled_ = true;
    // The anchor moves even if the row is being deselected. A later Shift click then finds it
    // unselected and falls back to the current row.
    range_anchor_id_ = layer_id_of(entry);
    // A row that becomes selected is made current first, so that the
    // selection change that follows makes its layer the active one.
    if (!entry->isSelected()) {
        set_current_item_preserving_scroll(entry, QItemSelectionModel::NoUpdate);
        entry->setSelected(true);
    } else {
        entry->setSelected(false);
    }
    // Called after the change here, whereas select_range_to_item and begin_single_drag_item call
    // it before theirs.
    if (row_pick_) {
        row_pick_();
    }
}

// ---- Double-clicks.

bool LayerListWidget::handle_item_double_click(QListWidgetItem* entry, const QPoint& point) {
    // Without the general handler the more specific ones below do not run either.
    if (entry == nullptr || !item_double_click_) {
        return false;
    }
    drag_armed_ = false;
    drag_anchor_id_.reset();
    // The first click of the pair reduced a multiple selection to one row. If the same layer was
    // pressed within the double-click interval and at least two rows were selected then, that
    // selection is put back: a double-click on B among A, B and C acts with all three selected.
    // The timer has no usable elapsed time until its first start, hence the isValid test.
    if (pressed_layer_id_ == layer_id_of(entry) && press_timer_.isValid() &&
        press_timer_.elapsed() <= QApplication::doubleClickInterval() && press_selection_snapshot_.size() >= 2 &&
        selectionModel() != nullptr) {
        QItemSelection selection;
        for (const std::uint64_t id : press_selection_snapshot_) {
            // Layers that have lost their row since the press are skipped.
            if (QListWidgetItem* selected = item_for_layer_id(id)) {
                const QModelIndex index = indexFromItem(selected);
                selection.select(index, index);
            }
        }
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    press_selection_snapshot_.clear();
    // A row within the restored selection becomes current and the others stay selected; a row
    // outside it is selected alone.
    if (currentItem() != entry || !entry->isSelected()) {
        set_current_item_preserving_scroll(
            entry, entry->isSelected() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    }
    QWidget* row_widget = itemWidget(entry);
    const QPoint global = viewport()->mapToGlobal(point);
    const auto contains = [&global](const QWidget* widget) {
        return widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
    };
    // From here the most specific part under the pointer wins: filter entry, effect entry,
    // thumbnail, name, then the row as a whole. A part without a callback is passed over and the
    // next one is tried.
    if (row_widget != nullptr && smart_filter_double_click_) {
        for (QWidget* child : row_widget->findChildren<QWidget*>(QStringLiteral("layerSmartFilterEntryRow"))) {
            const QVariant index = child->property("smartFilterExecutionIndex");
            // A missing index property would convert to 0 and open the first filter, so validity
            // is required.
            if (contains(child) && index.isValid()) {
                smart_filter_double_click_(entry, static_cast<std::size_t>(index.toULongLong()));
                return true;
            }
        }
    }
    if (row_widget != nullptr && effect_double_click_) {
        for (QWidget* child : row_widget->findChildren<QWidget*>(QStringLiteral("layerEffectEntryRow"))) {
            const QVariant kind = child->property("layerEffectKind");
            const QVariant index = child->property("layerEffectIndex");
            if (contains(child) && kind.isValid() && index.isValid()) {
                effect_double_click_(entry, kind.toInt(), static_cast<std::size_t>(index.toULongLong()));
                return true;
            }
        }
    }
    // An empty target equals none of the values compared below, so it is dereferenced only when
    // set. The smart filter mask has no branch of its own and falls through to the name and the
    // row.
    const std::optional<LayerCtrlClickTarget> target = ctrl_click_target(entry, point);
    if (content_double_click_ && target == LayerCtrlClickTarget::Content) {
        content_double_click_(entry);
        return true;
    }
    if (mask_double_click_ && (target == LayerCtrlClickTarget::Mask || target == LayerCtrlClickTarget::VectorMask)) {
        mask_double_click_(entry, *target);
        return true;
    }
    if (inline_rename_ && row_widget != nullptr) {
        auto* label = row_widget->findChild<QLabel*>(QStringLiteral("layerRowName"));
        if (label != nullptr && label->isVisible()) {
            const QRect contents = label->contentsRect();
            // Limits the rename zone to the text plus 6 pixels, since the label can be wider than
            // its name. A 60 pixel name in a 200 pixel label gives a zone 66 wide; clicks to its
            // right go to the row handler.
            const int advance = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 6;
            const QRect name_area(contents.left(), contents.top(), std::min(advance, contents.width()),
                                  contents.height());
            if (name_area.contains(label->mapFromGlobal(global)) && begin_inline_rename(entry)) {
                return true;
            }
        }
    }
    item_double_click_(entry);
    return true;
}

// ---- Inline rename.

bool LayerListWidget::begin_inline_rename(QListWidgetItem* entry) {
    // Layer id 0 stands for a row that cannot be renamed.
    if (entry == nullptr || !inline_rename_ || layer_id_of(entry) == 0) {
        return false;
    }
    const std::uint64_t id = layer_id_of(entry);
    // There is one editor at a time. The same layer gets its text selected again; another layer's
    // edit is committed first. That commit is delivered later by a timer, so `entry` is still
    // usable below.
    if (rename_editor_) {
        if (rename_layer_id_ == id) {
            rename_editor_->selectAll();
            rename_editor_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        finish_inline_rename(true);
    }
    QWidget* row_widget = itemWidget(entry);
    auto* label = row_widget != nullptr ? row_widget->findChild<QLabel*>(QStringLiteral("layerRowName")) : nullptr;
    if (label == nullptr) {
        return false;
    }
    scrollToItem(entry);
    auto* editor = new QLineEdit(label->text(), label->parentWidget());
    editor->setObjectName(QStringLiteral("layerRowNameEdit"));
    editor->setFont(label->font());
    editor->setContextMenuPolicy(Qt::DefaultContextMenu);
    // A label that has not been laid out yet has no valid geometry, so its size hint stands in.
    // The editor is at least its font height plus 2 tall, to keep the text from being cut off.
    const int label_height = label->geometry().isValid() ? label->height() : label->sizeHint().height();
    editor->setFixedHeight(std::max(label_height, QFontMetrics(editor->font()).height() + 2));
    QBoxLayout* box = box_layout_holding(row_widget->layout(), label);
    if (box == nullptr && label->parentWidget() != nullptr) {
        box = box_layout_holding(label->parentWidget()->layout(), label);
    }
    if (box != nullptr) {
        // The editor takes the label's place in the layout. The label is hidden, not removed, so
        // that ending the edit can simply show it again.
        box->insertWidget(box->indexOf(label), editor, 0);
    } else {
        editor->setGeometry(label->geometry());
    }
    label->hide();
    editor->show();
    editor->selectAll();
    editor->installEventFilter(this);
    editor->setFocus(Qt::OtherFocusReason);
    // Set after the focus change: until then finish_inline_rename finds no editor and returns, so
    // focus events during the setup cannot end the edit.
    rename_editor_ = editor;
    rename_label_ = label;
    rename_layer_id_ = id;
    rename_finishing_ = false;
    return true;
}

bool LayerListWidget::rename_editor_event(QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Opening a popup, such as the editor's context menu, takes the focus without ending the
        // edit. Other losses of focus commit the text.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            finish_inline_rename(true);
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Return and Enter commit, Escape discards. The key is reported as handled so that it
            // does not act a second time.
            finish_inline_rename(key != Qt::Key_Escape);
            event->accept();
            return true;
        }
    }
    return false;
}

void LayerListWidget::finish_inline_rename(bool commit) {
    // Hiding the editor and moving the focus can lead back here, so the flag stops a second run
    // from committing twice.
    if (rename_finishing_ || !rename_editor_) {
        return;
    }
    rename_finishing_ = true;
    QLineEdit* editor = rename_editor_.data();
    const std::uint64_t id = rename_layer_id_;
    const QString text = editor->text().trimmed();
    const QString current = rename_label_ ? rename_label_->text() : QString();
    // Read before hiding, because a hidden editor loses the focus. If it had it, the list takes
    // over and keyboard use continues there.
    const bool had_focus = QApplication::focusWidget() == editor || editor->hasFocus();
    editor->removeEventFilter(this);
    editor->hide();
    if (rename_label_) {
        rename_label_->show();
    }
    // This may run inside one of the editor's own events, so the deletion waits for the event
    // loop.
    editor->deleteLater();
    rename_editor_.clear();
    rename_label_.clear();
    rename_layer_id_ = 0;
    if (had_focus) {
        setFocus(Qt::OtherFocusReason);
    }
    rename_finishing_ = false;
    // Empty or unchanged names are dropped after trimming: " Sky " on a layer shown as "Sky"
    // renames nothing.
    if (commit && !text.isEmpty() && text != current && inline_rename_) {
        const std::int64_t session = shown_session_id_;
        // Runs the callback from the event loop, once the editor's event has been left, since a
        // rename may rebuild the rows. If another session is shown by then the rename is dropped,
        // because the id belongs to the earlier one. With `this` as context, the call lapses if
        // the list is destroyed first.
        QTimer::singleShot(0, this, [this, session, id, text] {
            if (inline_rename_ && shown_session_id_ == session) {
                inline_rename_(id, text);
            }
        });
    }
}

void LayerListWidget::cancel_inline_rename() {
    if (rename_editor_) {
        finish_inline_rename(false);
    }
}

}  // namespace velmor::ui
