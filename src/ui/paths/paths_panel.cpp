/*
 * Mirrors pushed row lists into a QListWidget and turns list signals and raw input into callbacks.
 * set_rows stores each row's kind, id, clipping flag and thumbnail key on its item, and the
 * handlers read them back from there, so a dragged item keeps its identity. While updating_rows_
 * is set, the handlers for current, click, rename and move events return early, which keeps a
 * rebuild from looking like user input. Enabled states are recomputed by refresh_action_states
 * from the selected row, the document flag and the refusals provider, and again just before a menu
 * opens or the Delete key acts.
 */
#include "ui/paths/paths_panel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include <array>
#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/panels/panel_action_bar.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kClippingRole = Qt::UserRole + 3;
// The thumbnail's cache key, to tell whether a rebuild would change anything.
constexpr int kThumbnailKeyRole = Qt::UserRole + 4;

// The order is a contract with button_actions in set_actions, which pairs names and actions by
// index. The constructor creates the buttons under these names, set_actions looks them up again by
// name, and the last one is set apart by a gap.
constexpr std::array<const char*, 6> kButtonNames{
    "pathsNewButton",           "pathsFillButton",          "pathsStrokeButton",
    "pathsMakeSelectionButton", "pathsFromSelectionButton", "pathsDeleteButton",
};

// The stored int is cast without a range check, so the item must have been filled by set_rows. An
// item without the role would read as 0, which is LayerPath.
[[nodiscard]] PathsPanel::RowKind item_kind(const QListWidgetItem* item) {
    return static_cast<PathsPanel::RowKind>(item->data(kKindRole).toInt());
}

// The list already shows exactly these rows, in this order.
[[nodiscard]] bool list_shows(const QListWidget& list, const std::vector<PathsPanel::Row>& rows) {
    // Equal lengths are required before the loop, because rows is indexed with the list's own
    // index.
    if (list.count() != static_cast<int>(rows.size())) {
        return false;
    }
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        const PathsPanel::Row& row = rows[static_cast<std::size_t>(i)];
        // Thumbnails are compared by cache key, not by pixels: a repainted pixmap has a new key
        // and forces a rebuild even if it looks the same, while two null pixmaps both give 0 and
        // match.
        if (item_kind(item) != row.kind || item->data(kIdRole).toULongLong() != row.id || item->text() != row.name ||
            item->data(kClippingRole).toBool() != row.clipping ||
            item->data(kThumbnailKeyRole).toLongLong() != row.thumbnail.cacheKey()) {
            return false;
        }
    }
    return true;
}

// Decides whether the selection survives a refresh. The layer row matches by kind alone, so it
// stays selected whatever its id; other rows need kind and id, so a saved path 3 and a work path 3
// are different rows.
[[nodiscard]] bool same_row(const PathsPanel::Row& a, const PathsPanel::Row& b) {
    return a.kind == b.kind && (a.kind == PathsPanel::RowKind::LayerPath || a.id == b.id);
}

// The reason sits on the action itself, so a tool button and a menu entry that share the action
// share its reason as well. An empty string replaces an earlier reason.
void set_reason(QAction* action, const QString& reason) { action->setProperty(kActionDisabledReasonProperty, reason); }

}  // namespace

PathsPanel::PathsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pathsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("pathsList"));
    configure_reorderable_panel_list(*list_, QSize(42, 30));
    // Only a double click on a saved row opens the editor (handle_item_double_clicked).
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Two filters are needed because key events arrive at the list while mouse events arrive at
    // its viewport; eventFilter tells them apart by the watched object.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pathsActionBar"));
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    bar_layout->setSpacing(4);
    for (std::size_t index = 0; index < kButtonNames.size(); ++index) {
        if (index + 1 == kButtonNames.size()) {
            bar_layout->addSpacing(4);
        }
        add_panel_action_button(bar, *bar_layout, kButtonNames[index]);
    }
    bar_layout->addStretch(1);
    layout->addWidget(bar, 0);

    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem* /*previous*/) { handle_current_item_changed(current); });
    // The selection can change while the current item stays, for example when a row is deselected,
    // and selected_row depends on both. During set_rows this is skipped, as that method refreshes
    // once at its end.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!updating_rows_) {
            refresh_action_states();
        }
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { handle_item_clicked(item); });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { handle_item_double_clicked(item); });
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { handle_item_changed(item); });
    // After the drop has finished.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this] { QTimer::singleShot(0, this, [this] { handle_rows_moved(); }); });
    connect(list_, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_context_menu(position); });
    refresh_action_states();
}

PathsPanel::~PathsPanel() = default;

// Keeps the pointers and binds six of them to buttons. Duplicate, clipping and simplify have no
// button and are reached through the context menu.
void PathsPanel::set_actions(QAction* new_path, QAction* fill, QAction* stroke, QAction* make_selection,
                             QAction* make_work_path, QAction* duplicate, QAction* clipping, QAction* remove,
                             QAction* simplify) {
    new_action_ = new_path;
    fill_action_ = fill;
    stroke_action_ = stroke;
    make_selection_action_ = make_selection;
    make_work_path_action_ = make_work_path;
    duplicate_action_ = duplicate;
    clipping_action_ = clipping;
    delete_action_ = remove;
    simplify_action_ = simplify;
    const std::array<QAction*, 6> button_actions{new_path, fill, stroke, make_selection, make_work_path, remove};
    for (std::size_t index = 0; index < kButtonNames.size(); ++index) {
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(kButtonNames[index]))) {
            // setDefaultAction makes the button follow the action's icon, text and enabled state,
            // so refresh_action_states never has to touch the buttons. A null action leaves the
            // button as it was.
            if (button_actions[index] != nullptr) {
                button->setDefaultAction(button_actions[index]);
            }
        }
    }
    refresh_action_states();
}

// Works in two ways: if the list already shows these rows, only the current row is adjusted;
// otherwise the items are deleted and built again. Rows come by value, which lets
// handle_rows_moved pass rows_ itself although it is assigned here.
void PathsPanel::set_rows(std::vector<Row> rows, std::optional<Row> selected) {
    updating_rows_ = true;
    rows_ = rows;
    // Blocks the signals of the list widget, not those of its model, so the view still repaints
    // while currentItemChanged and itemChanged stay silent.
    const QSignalBlocker blocker(list_);
    // A refresh that changes nothing keeps the items, and an open name editor with them.
    if (list_shows(*list_, rows)) {
        QListWidgetItem* current = nullptr;
        for (int i = 0; current == nullptr && selected && i < list_->count(); ++i) {
            if (same_row(rows[static_cast<std::size_t>(i)], *selected)) {
                current = list_->item(i);
            }
        }
        // A current item that is not selected also counts as a mismatch, since selected_row would
        // return nothing for it. Clearing the selection model drops the current index too, which
        // is the wanted result when no row matches.
        if (current != list_->currentItem() || (current != nullptr && !current->isSelected())) {
            list_->selectionModel()->clear();
            if (current != nullptr) {
                list_->setCurrentItem(current);
            }
        }
        updating_rows_ = false;
        refresh_action_states();
        return;
    }
    // Deletes every item, so no QListWidgetItem pointer taken before this call may be used
    // afterwards. That is why the rename is reported from a timer.
    list_->clear();
    QListWidgetItem* current = nullptr;
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(list_);
        item->setText(row.name);
        item->setIcon(row.thumbnail.isNull() ? QIcon() : QIcon(row.thumbnail));
        item->setData(kKindRole, static_cast<int>(row.kind));
        item->setData(kIdRole, QVariant::fromValue<qulonglong>(row.id));
        item->setData(kClippingRole, row.clipping);
        item->setData(kThumbnailKeyRole, row.thumbnail.cacheKey());
        QFont font = item->font();
        switch (row.kind) {
            case RowKind::LayerPath:
                // Without the editable and drag flags the row can be neither renamed nor moved
                // itself. No row kind has the drop flag, so a drag lands between rows; that can
                // still push this row from its place, which handle_rows_moved checks.
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                // Delete on this row removes the layer that carries a shape or a text boundary.
                item->setToolTip(tr("The active layer's path (shape or vector mask).") + QLatin1Char('\n') +
                                 tr("Deleting a shape path or a text boundary deletes the whole layer."));
                break;
            case RowKind::SavedPath: {
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
                font.setUnderline(row.clipping);
                QString tip = tr("Saved path. Double-click to rename; select to edit with the pen and path tools.") +
                              QLatin1Char('\n') +
                              resolve_modifier_names(
                                  tr("%CTRL%-click or %CTRL%+Enter loads the path as a selection; drag to reorder."));
                if (row.clipping) {
                    tip += QLatin1Char('\n') + tr("This is the document's clipping path.");
                }
                item->setToolTip(tip);
                break;
            }
            case RowKind::WorkPath:
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                font.setItalic(true);
                item->setToolTip(tr("The temporary work path. Double-click to save it as a named path."));
                break;
        }
        item->setFont(font);
        // The first match wins. If nothing matches, the rebuilt list has no current item, and no
        // callback reports that the earlier selection is gone.
        if (current == nullptr && selected && same_row(row, *selected)) {
            current = item;
        }
    }
    if (current != nullptr) {
        list_->setCurrentItem(current);
    }
    updating_rows_ = false;
    refresh_action_states();
}

// The actions do not belong to this widget, so disabling the panel does not disable them; the
// refresh does that.
void PathsPanel::set_document_available(bool available) {
    document_available_ = available;
    setEnabled(available);
    refresh_action_states();
}

// The refresh calls the new provider at once if a document is available, so it must be ready to
// run when it is handed over.
void PathsPanel::set_command_refusals_provider(RefusalsProvider provider) {
    refusals_provider_ = std::move(provider);
    refresh_action_states();
}

// Must run after any change to the selection, the document flag or the refusals. The provider is
// asked only while a document is available; otherwise the default refusals, all empty, are used.
// The simplify action is not touched here.
void PathsPanel::refresh_action_states() {
    const std::optional<Row> sel = selected_row();
    PathCommandRefusals refusals;
    if (document_available_ && refusals_provider_) {
        refusals = refusals_provider_();
    }
    const bool document = document_available_;
    const bool has_sel = sel.has_value();
    // An action runs only with a document, a fitting selection and an empty reason. With a
    // document, a refusal disables it and is shown as the reason; without one it is disabled and
    // the reason is cleared, so no stale text remains.
    const auto apply = [document](QAction* action, bool enabled, const QString& reason) {
        if (action == nullptr) {
            return;
        }
        action->setEnabled(enabled && document && reason.isEmpty());
        set_reason(action, document ? reason : QString());
    };
    apply(fill_action_, has_sel, refusals.fill);
    apply(stroke_action_, has_sel, refusals.stroke);
    apply(make_selection_action_, has_sel, refusals.make_selection);
    apply(duplicate_action_, has_sel && sel->kind != RowKind::LayerPath, refusals.duplicate);
    apply(delete_action_, has_sel, refusals.delete_path);
    const bool saved = has_sel && sel->kind == RowKind::SavedPath;
    if (clipping_action_ != nullptr) {
        // Enabled is set before the blocker so that the action's change signal still gets out. The
        // check mark is set under the blocker, so showing a row's state does not fire toggled as
        // if the user had switched it.
        clipping_action_->setEnabled(document && saved);
        const QSignalBlocker blocker(clipping_action_);
        clipping_action_->setChecked(saved && sel->clipping);
    }
    if (new_action_ != nullptr) {
        new_action_->setEnabled(document);
    }
    if (make_work_path_action_ != nullptr) {
        make_work_path_action_->setEnabled(document);
    }
}

// A current item can remain after its selection was removed, so both are tested; commands then see
// no row rather than one the user no longer sees marked.
std::optional<PathsPanel::Row> PathsPanel::selected_row() const {
    QListWidgetItem* item = list_->currentItem();
    if (item == nullptr || !item->isSelected()) {
        return std::nullopt;
    }
    return row_from_item(item);
}

// Reads the list and not rows_, so right after a drag it gives the new order. Layer row, saved 7,
// saved 3 and work path give {7, 3}.
std::vector<std::uint64_t> PathsPanel::saved_path_order() const {
    std::vector<std::uint64_t> order;
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem* item = list_->item(i);
        if (item_kind(item) == RowKind::SavedPath) {
            order.push_back(item->data(kIdRole).toULongLong());
        }
    }
    return order;
}

// Opening the editor from code works although edit triggers are off. An id without a saved row
// does nothing.
void PathsPanel::begin_rename(std::uint64_t id) {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item_kind(item) == RowKind::SavedPath && item->data(kIdRole).toULongLong() == id) {
            list_->editItem(item);
            return;
        }
    }
}

PathsPanel::Row PathsPanel::row_from_item(const QListWidgetItem* item) {
    Row row;
    if (item == nullptr) {
        return row;
    }
    row.kind = item_kind(item);
    row.id = item->data(kIdRole).toULongLong();
    row.name = item->text();
    row.clipping = item->data(kClippingRole).toBool();
    return row;
}

// Refreshes the actions before telling the window. The row is copied out of the item first,
// because the callback may lead to set_rows, which can delete the item.
void PathsPanel::handle_current_item_changed(QListWidgetItem* current) {
    if (updating_rows_) {
        return;
    }
    refresh_action_states();
    if (current == nullptr) {
        if (deselect_callback_) {
            deselect_callback_();
        }
        return;
    }
    if (target_callback_) {
        const Row row = row_from_item(current);
        target_callback_(row.kind, row.id);
    }
}

// Saved and work rows are left out because handle_current_item_changed has reported them. A click
// that makes the layer row current therefore calls the target callback twice, so the callback must
// bear repeats.
void PathsPanel::handle_item_clicked(QListWidgetItem* item) {
    // The layer row re-targets on every click, also when it was current already.
    if (item == nullptr || item != list_->currentItem() || updating_rows_ || !target_callback_ ||
        item_kind(item) != RowKind::LayerPath) {
        return;
    }
    target_callback_(RowKind::LayerPath, item->data(kIdRole).toULongLong());
}

void PathsPanel::handle_item_double_clicked(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    switch (item_kind(item)) {
        case RowKind::SavedPath:
            list_->editItem(item);
            break;
        case RowKind::WorkPath:
            if (save_work_path_callback_) {
                save_work_path_callback_();
            }
            break;
        case RowKind::LayerPath:
            break;
    }
}

// Id and text are copied into the timer's lambda, because the item may be gone when it runs. With
// the panel as context, a pending call is dropped if the panel is destroyed.
void PathsPanel::handle_item_changed(QListWidgetItem* item) {
    if (updating_rows_ || item == nullptr || item_kind(item) != RowKind::SavedPath || !rename_callback_) {
        return;
    }
    // After the editor has finished: the window rebuilds the rows, which
    // would delete the item under the editor's commit.
    QTimer::singleShot(0, this, [this, id = item->data(kIdRole).toULongLong(), text = item->text()] {
        if (rename_callback_) {
            rename_callback_(id, text);
        }
    });
}

// A drag may reorder saved rows, but a layer row must stay first and a work path last. With layer,
// A, B, work, dropping A below the work path leaves A at the end, so the move is undone.
void PathsPanel::handle_rows_moved() {
    if (updating_rows_) {
        return;
    }
    const int count = list_->count();
    bool valid = count == static_cast<int>(rows_.size());
    if (valid && !rows_.empty() && rows_.front().kind == RowKind::LayerPath) {
        valid = item_kind(list_->item(0)) == RowKind::LayerPath;
    }
    if (valid && !rows_.empty() && rows_.back().kind == RowKind::WorkPath) {
        valid = item_kind(list_->item(count - 1)) == RowKind::WorkPath;
    }
    if (!valid) {
        // The list's order now differs from rows_, so set_rows takes its rebuild path and restores
        // the old order. The selection is read before the items are deleted.
        set_rows(rows_, selected_row());
        return;
    }
    // rows_ keeps the old order here; it changes when the window pushes rows again. If the window
    // pushes the old order, the list is rebuilt to match it.
    if (reorder_callback_) {
        reorder_callback_(saved_path_order());
    }
}

void PathsPanel::show_context_menu(QPoint position) {
    // Refusals come from outside and may have changed since the last refresh, so the states are
    // renewed before the menu shows them.
    refresh_action_states();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pathsContextMenu"));
    install_disabled_reason_tooltips(menu);
    for (QAction* action : {new_action_, duplicate_action_, fill_action_, stroke_action_, make_selection_action_,
                            make_work_path_action_, simplify_action_, clipping_action_, delete_action_}) {
        if (action != nullptr) {
            menu.addAction(action);
        }
    }
    if (!menu.isEmpty()) {
        menu.exec(list_->viewport()->mapToGlobal(position));
    }
}

// Returning true hides the event from the list. A press with the load modifier loads the row as a
// selection without making it current, and its release is hidden as well, so the list does not see
// half a click.
bool PathsPanel::filter_viewport_event(QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease) {
        if (ctrl_press_consumed_ && mouse->button() == Qt::LeftButton) {
            ctrl_press_consumed_ = false;
            return true;
        }
        return false;
    }
    // Reset on each press, so a consumed press whose release never arrived cannot swallow a later,
    // unrelated release.
    ctrl_press_consumed_ = false;
    QListWidgetItem* item = list_->itemAt(mouse->position().toPoint());
    if (item == nullptr) {
        // A press on empty space drops the current item, which leads through currentItemChanged to
        // the deselect callback. The event still goes on to the list.
        list_->selectionModel()->clear();
        return false;
    }
    // Meta as well: the Super key, often taken by the window manager, or Control on macOS.
    const bool load_modifier = (mouse->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    if (mouse->button() == Qt::LeftButton && load_modifier && document_available_ && load_selection_callback_) {
        ctrl_press_consumed_ = true;
        const Row row = row_from_item(item);
        load_selection_callback_(row.kind, row.id);
        mouse->accept();
        return true;
    }
    return false;
}

bool PathsPanel::filter_list_key(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool delete_key = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace;
    // The keypad modifier is ignored so that the numeric pad's Delete works; with Shift, Ctrl or
    // another modifier the key passes on, as it does when no row is selected.
    if (!delete_key || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !selected_row()) {
        return false;
    }
    // Accepting the ShortcutOverride makes Qt deliver a key press here instead of firing a
    // shortcut bound to the same key. The key press that follows does the deleting.
    key->accept();
    // Auto-repeat is swallowed without acting, so holding the key down deletes one path and not a
    // whole series. The key is also swallowed when the action is disabled.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        refresh_action_states();
        if (delete_action_ != nullptr && delete_action_->isEnabled()) {
            delete_action_->trigger();
        }
    }
    return true;
}

bool PathsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport()) {
        if (filter_viewport_event(event)) {
            return true;
        }
    } else if (watched == list_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        if (filter_list_key(event)) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PathsPanel::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

}  // namespace velmor::ui
