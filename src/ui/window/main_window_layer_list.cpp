// The Layers panel's rows: the rebuild from the active document's tree, the
// list items and their tooltips, the batches of panel refreshes and the
// inline rename's command.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/smart_filter_stack.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_filter_match.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/panels/layer_row_widget_p.h"
#include "ui/panels/layer_sub_rows_p.h"
#include "ui/panels/layer_thumbnails_p.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/open/unseen_window_work.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/script_run_control.h"

namespace velmor::ui {

namespace {

using Clock = std::chrono::steady_clock;

// Rows this far from the shown ones have their widgets too, so that a short
// scroll finds them built and a list of this many rows is built whole.
constexpr int kLayerRowWidgetReach = 64;

// Milliseconds spent in one refresh, for the profile line. The widget times are summed over the
// rows that get a widget, so they stay at zero when none is built.
struct RebuildTimes {
    double item_ms = 0.0;
    double widget_ms = 0.0;
    double set_widget_ms = 0.0;
};

}  // namespace

// Makes only the item with its data, height and font; the row's widget is built separately and may
// come much later. The item has no parent here, so the caller must insert it into the list, which
// then owns it. definition.layer must not be null.
QListWidgetItem* MainWindow::make_layer_list_item(const LayerListRowDefinition& definition,
                                                  std::optional<std::uint64_t> active_layer_id) const {
    const Layer& layer = *definition.layer;
    auto* item = new QListWidgetItem(QString::fromStdString(layer.name()));
    const bool folder = layer.kind() == LayerKind::group;
    item->setData(role(LayerListItemRole::LayerId), QVariant::fromValue<qulonglong>(layer.id()));
    item->setData(role(LayerListItemRole::Depth), definition.depth);
    item->setData(role(LayerListItemRole::IsFolder), folder);
    item->setData(role(LayerListItemRole::FolderExpanded), definition.folder_expanded);
    // The check state set below carries the layer's visibility as data. Without the user-checkable
    // flag the view does not toggle it by itself on a click.
    item->setFlags((item->flags() & ~Qt::ItemIsUserCheckable) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    item->setCheckState(layer.visible() ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::ToolTipRole, tooltip_shown_as_typed(layer_list_item_tooltip(definition)));

    const DocumentSession* owner = has_active_document() ? &session() : nullptr;
    // The two sets work in opposite senses: effects are closed unless the layer is listed, filters
    // are open unless it is listed. With no document, effects count as closed and filters as open.
    const int sub_rows =
        layer_sub_row_count(layer, owner != nullptr && owner->expanded_fx_layers.contains(layer.id()),
                            owner == nullptr || !owner->collapsed_filter_layers.contains(layer.id()));
    const LayerRowOptions& options = view_.layer_row_options;
    // The height must already include the sub-rows, because a row without a widget is laid out
    // from this hint alone. Two sub-rows add twice kLayerSubRowHeight to the main row's height.
    item->setSizeHint(QSize(0, layer_main_row_height(view_.layer_thumbnail_size, options.compact_rows) +
                                   kLayerSubRowHeight * sub_rows));
    if (active_layer_id && *active_layer_id == layer.id()) {
        QFont font = item->font();
        font.setWeight(QFont::Bold);
        item->setFont(font);
    }
    return item;
}

// Builds the text from fragments that bring their own leading line break, so a fragment that does
// not apply is simply an empty string and leaves no blank line. An empty result means no tooltip.
QString MainWindow::layer_list_item_tooltip(const LayerListRowDefinition& definition) const {
    if (!view_.layer_row_options.row_tooltips || definition.layer == nullptr) {
        return {};
    }
    const Layer& layer = *definition.layer;
    // The layer's own locks and those handed down by its folders are merged, so the tooltip does
    // not tell where a lock comes from.
    const unsigned bits = definition.inherited_lock_flags | layer_lock_flags(layer);
    QStringList locks;
    if (definition.is_background) {
        locks << tr("Background");
        // A background row lists no other lock bits: with bits 7 it reads "Background, Image",
        // where another layer would read "All".
        if (bits & 2u) {
            locks << tr("Image");
        }
    } else {
        // The three low bits together are shortened to one word, and bit 8 is listed apart from
        // them: 5 gives "Transparent, Position", 7 gives "All" and 15 gives "All, Auto-nesting".
        if ((bits & 7u) == 7u) {
            locks << tr("All");
        } else {
            if (bits & 1u) locks << tr("Transparent");
            if (bits & 2u) locks << tr("Image");
            if (bits & 4u) locks << tr("Position");
        }
        if (bits & 8u) {
            locks << tr("Auto-nesting");
        }
    }
    const QString lock_text =
        locks.isEmpty() ? QString() : tr("\nLocked: %1").arg(locks.join(tr(", ", "separator between lock names")));
    QString folder_text;
    if (layer.kind() == LayerKind::group) {
        folder_text = tr("\nFolder with %1 layers%2")
                          .arg(QString::number(layer_descendant_count(layer)),
                               definition.folder_expanded ? QString() : tr("\nCollapsed"));
    }
    // Rounded, not cut off: an opacity of 0.29 stored as a float gives about 28.999999 here and
    // must still read 29.
    const long long opacity = std::llround(static_cast<double>(layer.opacity()) * 100.0);
    // One call fills every placeholder: a name holding "%2" stays as typed.
    return tr("%1\n%2% opacity%3%4%5%6%7")
        .arg(QString::fromStdString(layer.name()), QString::number(opacity),
             definition.ancestors_visible ? QString() : tr("\nHidden by parent folder"), lock_text,
             layer.mask().has_value() ? tr("\nLayer mask") : QString(), folder_text,
             definition.clipped ? tr("\nClipped to the layer below") : QString());
}

// Resets both halves of the filter, the session's criteria and the name box. The box's signals are
// blocked so that clearing it does not set off its change handlers; the list is not refreshed
// here, so the caller has to do that.
void MainWindow::clear_layer_list_filter_silently() {
    if (has_active_document()) {
        session().layer_list_filter = LayerListFilter{};
    }
    if (layer_name_filter_edit_) {
        const QSignalBlocker blocker(layer_name_filter_edit_.data());
        layer_name_filter_edit_->clear();
    }
}

// Decides whether a refresh may keep a row, so whatever a row shows and can change between
// refreshes has to be compared here, or the old row stays on screen. The edit target counts only
// for an active row. item and has_widget are left out, as they tell how the list holds the row and
// not what it shows.
bool MainWindow::LayerRowRecord::same_row_as(const LayerRowRecord& other) const noexcept {
    return layer_id == other.layer_id && render_revision == other.render_revision &&
           descendants == other.descendants && kind == other.kind && link_group == other.link_group &&
           inherited_lock_flags == other.inherited_lock_flags && color_label == other.color_label &&
           depth == other.depth && visible == other.visible && ancestors_visible == other.ancestors_visible &&
           folder_expanded == other.folder_expanded && clipped == other.clipped &&
           is_background == other.is_background && active == other.active &&
           (!active || edit_target == other.edit_target) && effects_expanded == other.effects_expanded &&
           filters_collapsed == other.filters_collapsed && live_text == other.live_text;
}

// Takes a snapshot of what a row depends on, as plain values, so that it can be compared after the
// layer itself has changed or gone. It needs an active document and a non-null definition.layer,
// and it leaves item and has_widget for the caller to fill in.
MainWindow::LayerRowRecord MainWindow::layer_row_record_of(const LayerListRowDefinition& definition,
                                                           std::optional<std::uint64_t> active_layer_id,
                                                           LayerEditTarget edit_target,
                                                           std::optional<std::uint64_t> live_text_layer_id) const {
    const Layer& layer = *definition.layer;
    const DocumentSession& owner = session();
    LayerRowRecord record;
    record.layer_id = layer.id();
    record.render_revision = layer.render_revision();
    // A folder's tooltip names this count, so a change deep inside the folder has to mark its row
    // as different. Other kinds record 0.
    record.descendants = layer.kind() == LayerKind::group ? layer_descendant_count(layer) : 0;
    record.kind = layer.kind();
    record.link_group = layer.link_group();
    record.inherited_lock_flags = definition.inherited_lock_flags;
    record.color_label = layer.color_label();
    record.depth = definition.depth;
    record.visible = layer.visible();
    record.ancestors_visible = definition.ancestors_visible;
    record.folder_expanded = definition.folder_expanded;
    record.clipped = definition.clipped;
    record.is_background = definition.is_background;
    record.active = active_layer_id && *active_layer_id == layer.id();
    record.edit_target = edit_target;
    record.effects_expanded = owner.expanded_fx_layers.contains(layer.id());
    record.filters_collapsed = owner.collapsed_filter_layers.contains(layer.id());
    record.live_text = live_text_layer_id.has_value() && *live_text_layer_id == layer.id();
    return record;
}

// A window that paints nothing, hidden or with its updates off (the hidden
// connector's, until it is pictured), has no use for row widgets.
bool MainWindow::layer_row_widgets_deferred() const {
    // The wanted flag overrides the rest: ensure_layer_row_widgets sets it while it works, so that
    // a refresh it starts builds widgets even though the window is not shown.
    return !layer_row_widgets_wanted_ && unattended_automation_flag() && (!isVisible() || !updatesEnabled());
}

// Builds the widgets of the rows near the shown ones that have none, from
// their records; the list asks for it after a scroll, a resize or a show.
// Records hold between refreshes only: inside one, or while one is due, the
// refresh builds, and records of another list make a refresh now.
void MainWindow::ensure_layer_row_widgets() {
    // A picture is a look at the window: from here on it paints as any other.
    if (unattended_automation_flag() && !updatesEnabled()) {
        // Done ahead of the checks below, so the window starts painting even when there is no list
        // or document to build rows for.
        setUpdatesEnabled(true);
        // The options bar and the readouts waited for this look at the window.
        refresh_options_bar(*this);
        catch_up_unseen_window(*this);
    }
    if (layer_list_ == nullptr || layer_list_rebuilding_ || deferred_panel_refresh_depth_ > 0 ||
        pending_layer_list_refresh_ || !has_active_document()) {
        return;
    }
    LayerListWidget& list = *layer_list_;
    // The previous value is put back at both exits below. The refresh can call this method again,
    // and that inner call then leaves the flag true for the outer one.
    const bool before = std::exchange(layer_row_widgets_wanted_, true);
    // Records from another session, or a differing number of them, cannot be matched to rows by
    // index. The refresh renews them and builds the near widgets itself, so nothing is left to do
    // afterwards.
    if (!layer_row_context_.has_value() || layer_row_context_->session_id != session().id ||
        layer_row_records_.size() != static_cast<std::size_t>(list.count())) {
        refresh_layer_list();
        layer_row_widgets_wanted_ = before;
        return;
    }
    const auto [first, last] = list.rows_near_view(kLayerRowWidgetReach);
    const Document& doc = document();
    const std::optional<std::uint64_t> active_id = doc.active_layer_id();
    const LayerEditTarget edit_target =
        active_canvas_ != nullptr ? active_canvas_->layer_edit_target() : LayerEditTarget::Content;
    const std::optional<std::uint64_t> live_text_id = live_text_session_layer_id();
    const QSignalBlocker signals_blocked(&list);
    int built_first = -1;
    int built_last = -1;
    for (int row = first; row <= last; ++row) {
        LayerRowRecord& record = layer_row_records_[static_cast<std::size_t>(row)];
        QListWidgetItem* item = list.item(row);
        // A row is skipped when it already has its widget, or when the item at this index is not
        // the one the record was made for.
        if (record.has_widget || record.item != item) {
            continue;
        }
        // Records keep the layer's id and not a pointer, so the layer is looked up afresh. If it
        // has left the document, its row goes without a widget until a refresh removes it.
        const Layer* layer = doc.find_layer(record.layer_id);
        if (layer == nullptr) {
            continue;
        }
        LayerListRowDefinition definition;
        definition.item = item;
        definition.layer = layer;
        definition.depth = record.depth;
        definition.ancestors_visible = record.ancestors_visible;
        definition.folder_expanded = record.folder_expanded;
        definition.inherited_lock_flags = record.inherited_lock_flags;
        definition.clipped = record.clipped;
        definition.is_background = record.is_background;
        list.setItemWidget(item, make_layer_list_row_widget(definition, active_id, edit_target, live_text_id));
        // The record follows what the widget shows, so that the next refresh compares against it.
        record = layer_row_record_of(definition, active_id, edit_target, live_text_id);
        // The assignment above replaced the whole record, so the item and the widget flag have to
        // be set again. Without them the next refresh could not recognize the row as kept.
        record.item = item;
        record.has_widget = true;
        // First and last span the built rows and may take in rows that had widgets already:
        // building rows 10 and 14 restyles 10 to 14.
        built_first = built_first < 0 ? row : built_first;
        built_last = row;
    }
    if (built_first >= 0) {
        restyle_layer_rows(&list, built_first, built_last);
        list.refresh_row_widths(built_first, built_last);
    }
    // Rows scrolled far away give their widgets up, so that a long scroll keeps
    // as many as a short one; not while a press, a sweep, a drop or a rename
    // may hold one of them.
    if (!list.visibility_sweep_active() && !list.drop_in_progress() && !list.inline_rename_active() &&
        !list.row_press_held()) {
        // Widgets are dropped only at a further reach beyond the range in which they are built.
        // With first 136 and last 284, rows 72 to 348 keep theirs, so scrolling a little back and
        // forth does not delete and rebuild the same ones.
        const int keep_first = first - kLayerRowWidgetReach;
        const int keep_last = last + kLayerRowWidgetReach;
        for (int row = 0; row < list.count(); ++row) {
            LayerRowRecord& record = layer_row_records_[static_cast<std::size_t>(row)];
            if (record.has_widget && (row < keep_first || row > keep_last) && record.item == list.item(row)) {
                if (QWidget* widget = list.itemWidget(record.item)) {
                    // The list deletes a removed widget only on a later turn of the event loop;
                    // hiding it keeps it from being seen until then.
                    widget->hide();
                }
                list.removeItemWidget(record.item);
                // Only the widget goes. The item stays with its data and height, so the scroll
                // range does not change and the widget can be built again from the record.
                record.has_widget = false;
            }
        }
    }
    layer_row_widgets_wanted_ = before;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    handle_home_screen_window_shown(*this);
    catch_up_unseen_window(*this);
    // With updates off in an unattended run, the call below would count as a look at the window
    // and switch painting on. The check keeps a mere show from doing that.
    if (updatesEnabled()) {
        ensure_layer_row_widgets();
    }
}

// Flattens the layer tree into the rows wanted, compares them with the records of the last
// refresh, and replaces only the rows that differ when the old ones can be trusted to match.
// Widgets are then built near the view, the active row is selected and the scroll position is put
// back. The layer tree must not change while this runs.
void MainWindow::refresh_layer_list(bool flush_row_deletions, const std::function<void()>& row_added_hook) {
    // A hook would run while the rebuild holds pointers into the layer tree;
    // no caller passes one.
    assert(!row_added_hook);
    (void)row_added_hook;
    // A call made during a rebuild is dropped, not queued.
    if (layer_list_ == nullptr || layer_list_rebuilding_) {
        return;
    }
    if (deferred_panel_refresh_depth_ > 0) {
        pending_layer_list_refresh_ = true;
        // One request to flush is enough for the whole batch, so a later one without it does not
        // take it back.
        pending_flush_row_deletions_ = pending_flush_row_deletions_ || flush_row_deletions;
        return;
    }
    const Clock::time_point start = Clock::now();
    LayerListWidget& list = *layer_list_;
    // Read before the list changes, since removing rows can move the scroll bars.
    const int vertical = list.verticalScrollBar() != nullptr ? list.verticalScrollBar()->value() : 0;
    const int horizontal = list.horizontalScrollBar() != nullptr ? list.horizontalScrollBar()->value() : 0;
    // Set before the rename is cancelled, so that a refresh requested from there would return at
    // the guard above.
    layer_list_rebuilding_ = true;
    list.cancel_inline_rename();
    const QSignalBlocker signals_blocked(&list);
    list.setUpdatesEnabled(false);

    const ScriptRunControl* run = existing_script_run_control();
    // Deleting at once is limited to an active, unattended script run that is not paused for
    // manual edits. Otherwise a request to flush has no effect and the widgets go on a later turn.
    const bool delete_now = flush_row_deletions && run != nullptr && run->run_active() && unattended_automation() &&
                            !run->manual_edit_pause();
    // Row widgets that leave the list: the list deletes them on the next turn,
    // or now during an unattended run.
    std::vector<QPointer<QWidget>> old_rows;
    // Must be called before the row or its widget is removed, because the list can no longer find
    // the widget afterwards. The pointers are guarded: one whose widget is already gone turns null
    // and is skipped.
    const auto note_leaving_widget = [&](int row) {
        if (delete_now) {
            if (QWidget* widget = list.itemWidget(list.item(row))) {
                old_rows.emplace_back(widget);
            }
        }
    };
    const auto delete_leaving_widgets = [&old_rows] {
        for (const QPointer<QWidget>& old : old_rows) {
            if (old) {
                // Delivers only the deletion already posted for this one widget, so other pending
                // events are not run in the middle of the rebuild.
                QCoreApplication::sendPostedEvents(old.data(), QEvent::DeferredDelete);
            }
        }
        old_rows.clear();
    };

    if (!has_active_document()) {
        for (int row = 0; row < list.count(); ++row) {
            note_leaving_widget(row);
        }
        list.clear();
        delete_leaving_widgets();
        // Records and context go together with the rows, so the next refresh with a document finds
        // no context and builds from nothing. As this path returns early, it also has to turn
        // updates back on and drop the rebuilding flag itself.
        layer_row_records_.clear();
        layer_row_context_.reset();
        list.set_drag_source_session_id(0);
        list.setUpdatesEnabled(true);
        layer_list_rebuilding_ = false;
        refresh_layer_filter_controls();
        return;
    }
    DocumentSession& owner = session();
    const Document& doc = owner.document;
    list.set_drag_source_session_id(owner.id);
    std::set<std::uint64_t> folders;
    collect_layer_group_ids(doc.layers(), folders);
    // Ids that no longer name a folder are dropped. A folder that is gone during one refresh and
    // later returns under the same id therefore comes back open.
    std::erase_if(owner.collapsed_groups, [&folders](std::uint64_t id) { return !folders.contains(id); });

    const QString name_text = layer_name_filter_edit_ ? layer_name_filter_edit_->text() : QString();
    const bool filtering = !name_text.isEmpty() || layer_list_filter_has_criteria(owner.layer_list_filter);
    const Layer* background = document_background_layer();
    std::set<std::uint64_t> admitted;
    // While a layer is being revealed, its id takes the place of the active layer for the filter
    // only; the row marked active still follows the document.
    const std::optional<std::uint64_t> filter_active_id =
        pending_refresh_active_layer_id_.has_value() ? pending_refresh_active_layer_id_ : doc.active_layer_id();
    if (filtering) {
        // Works from the children up: a layer is admitted if it passes or if something below it
        // does. If only C in A / B / C matches, all three are admitted, so the path to C is
        // visible. A matching folder does not bring in children that fail.
        const std::function<bool(const Layer&)> admit = [&](const Layer& layer) {
            bool any_child = false;
            for (const Layer& child : layer.children()) {
                // The recursive call comes first in the expression, so that it runs for every
                // child; the other way round, matches after the first would never be admitted.
                any_child = admit(child) || any_child;
            }
            const bool passes =
                layer_name_matches_filter(layer, name_text) &&
                layer_matches_list_filter(layer, owner.layer_list_filter, filter_active_id, background, doc.layers());
            if (passes || any_child) {
                admitted.insert(layer.id());
                return true;
            }
            return false;
        };
        for (const Layer& layer : doc.layers()) {
            (void)admit(layer);
        }
    }
    const std::optional<std::uint64_t> active_id = doc.active_layer_id();
    const LayerEditTarget edit_target =
        active_canvas_ != nullptr ? active_canvas_->layer_edit_target() : LayerEditTarget::Content;
    const std::optional<std::uint64_t> live_text_id = live_text_session_layer_id();

    const Clock::time_point build_start = Clock::now();
    RebuildTimes times;
    // Looking at the top level is enough, because rows below it come only from inside folders.
    document_has_folders_ = std::any_of(doc.layers().begin(), doc.layers().end(),
                                        [](const Layer& layer) { return layer.kind() == LayerKind::group; });
    // Two parallel arrays in display order, top row first: the same index means the same row in
    // both, and later also in work.
    std::vector<LayerListRowDefinition> definitions;
    std::vector<LayerRowRecord> records;
    const std::function<void(const std::vector<Layer>&, int, bool, unsigned)> flatten =
        [&](const std::vector<Layer>& siblings, int depth, bool ancestors_visible, unsigned inherited) {
            // Siblings are walked backwards, so the last one in the tree becomes the upper row.
            // The index is unsigned and is compared before it is decremented: three siblings give
            // 2, 1, 0, and an empty vector gives no step.
            for (std::size_t index = siblings.size(); index-- > 0;) {
                const Layer& layer = siblings[index];
                // Skipping a folder skips everything in it, which loses no match, as a folder with
                // an admitted child is itself admitted.
                if (filtering && !admitted.contains(layer.id())) {
                    continue;
                }
                const bool folder = layer.kind() == LayerKind::group;
                LayerListRowDefinition definition;
                definition.layer = &layer;
                definition.depth = depth;
                definition.ancestors_visible = ancestors_visible;
                // A filter shows folders open without touching the collapsed set, so they return
                // to their former state once the filter is gone. Layers that are not folders
                // always count as expanded.
                definition.folder_expanded = !folder || filtering || !owner.collapsed_groups.contains(layer.id());
                definition.inherited_lock_flags = inherited;
                // The layer's own flag is not enough; it shows as clipped only when a base is
                // found among its siblings.
                definition.clipped = !folder && layer.clipped() && effective_clip_base(siblings, index) != nullptr;
                definition.is_background = depth == 0 && background != nullptr && background->id() == layer.id();
                definitions.push_back(definition);
                LayerRowRecord record = layer_row_record_of(definition, active_id, edit_target, live_text_id);
                records.push_back(record);
                // A closed folder gets a row of its own but none for its children, which is why
                // callers elsewhere may find no row for an existing layer.
                if (folder && definition.folder_expanded) {
                    // The mask keeps bit 8 from being handed down: a folder with locks 10 that
                    // inherits 4 passes on 6, not 14. Visibility passes down the same way, so one
                    // hidden folder marks everything below it as hidden by a parent.
                    flatten(layer.children(), depth + 1, ancestors_visible && layer.visible(),
                            (layer_lock_flags(layer) | inherited) & 7u);
                }
            }
        };
    flatten(doc.layers(), 0, true, 0);

    // Rows are kept only while the list still holds exactly the rows of the
    // last refresh and nothing that reaches every row has changed.
    const LayerRowContext context{owner.id,
                                  doc.width(),
                                  doc.height(),
                                  document_has_folders_,
                                  filtering,
                                  view_.zoom_layer_thumbnails_to_content,
                                  view_.layer_thumbnail_size,
                                  view_.layer_row_options,
                                  layer_rows_generation_};
    // An empty context never equals the new one, so the first refresh builds every row. The loop
    // below then compares items row by row, which also catches a list that was reordered with its
    // count unchanged.
    bool keep = layer_row_context_ == context && layer_row_records_.size() == static_cast<std::size_t>(list.count());
    for (int row = 0; keep && row < list.count(); ++row) {
        keep = layer_row_records_[static_cast<std::size_t>(row)].item == list.item(row);
    }
    const bool want_widgets = !layer_row_widgets_deferred();
    const std::size_t count = definitions.size();
    // Per final row: 0 kept as it is, 1 kept but given its widget, 2 built anew.
    std::vector<std::uint8_t> work(count, 2);

    const Clock::time_point clear_start = Clock::now();
    if (!keep) {
        // The widgets have to be noted before clear() takes their items away.
        for (int row = 0; row < list.count(); ++row) {
            note_leaving_widget(row);
        }
        list.clear();
    } else {
        const std::vector<LayerRowRecord>& old = layer_row_records_;
        const std::size_t old_count = old.size();
        std::size_t prefix = 0;
        // The ends are matched by layer id alone; whether a matched row has changed is checked
        // afterwards. From old rows A B C D to new rows A X C D the prefix is 1 and the suffix 2,
        // so only B leaves and X comes in.
        while (prefix < old_count && prefix < count && old[prefix].layer_id == records[prefix].layer_id) {
            ++prefix;
        }
        std::size_t suffix = 0;
        // The suffix is limited to what the prefix has left over, so no row is counted at both
        // ends, even when the two lists are identical.
        while (suffix < old_count - prefix && suffix < count - prefix &&
               old[old_count - 1 - suffix].layer_id == records[count - 1 - suffix].layer_id) {
            ++suffix;
        }
        for (std::size_t row = 0; row < count; ++row) {
            const bool in_prefix = row < prefix;
            const bool in_suffix = row >= count - suffix;
            if (!in_prefix && !in_suffix) {
                continue;
            }
            // Suffix rows are matched by their distance from the end: with 4 old rows and 5 new
            // ones, new row 4 is old row 3. The subtraction may wrap around, but adding old_count
            // brings it back.
            const LayerRowRecord& before = old[in_prefix ? row : row - count + old_count];
            if (before.same_row_as(records[row])) {
                records[row].item = before.item;
                records[row].has_widget = before.has_widget;
                // An unchanged row without a widget needs one only if widgets are wanted now. Rows
                // that do not get here keep the value 2 and are built anew.
                work[row] = before.has_widget || !want_widgets ? 0 : 1;
            }
        }
        // The rows between the kept ends leave; the new ones come in there.
        for (std::size_t row = old_count - suffix; row-- > prefix;) {
            note_leaving_widget(static_cast<int>(row));
            // takeItem hands the item over to the caller, so it must be deleted here. Going from
            // the bottom up keeps the indexes of the rows still to be removed valid.
            delete list.takeItem(static_cast<int>(row));
        }
        // Rows of the kept ends that changed leave too; their places are filled below.
        for (std::size_t row = old_count; row-- > 0;) {
            const bool end_row = row < prefix || row >= old_count - suffix;
            const std::size_t final_row = row < prefix ? row : row - old_count + count;
            if (end_row && work[final_row] == 2) {
                // The middle rows are already gone, so a suffix row sits higher than its old
                // index. With old rows A B C D, prefix 1 and suffix 2, D was row 3 and is now at 3
                // - 2 + 1 = 2.
                const int at = static_cast<int>(row < prefix ? row : row - (old_count - suffix) + prefix);
                note_leaving_widget(at);
                delete list.takeItem(at);
            }
        }
    }
    delete_leaving_widgets();
    const double clear_ms = elapsed_ms_since(clear_start);

    const Clock::time_point insert_start = Clock::now();
    int current_row = -1;
    // Rows are filled in from the top, so when a row's turn comes everything above it is in place
    // and its final index is also the right place to insert it. Running downwards would put rows
    // at wrong positions.
    for (std::size_t row = 0; row < count; ++row) {
        if (work[row] == 2) {
            definitions[row].item = make_layer_list_item(definitions[row], active_id);
            records[row].item = definitions[row].item;
            list.insertItem(static_cast<int>(row), definitions[row].item);
        } else {
            definitions[row].item = records[row].item;
        }
        // Stays at -1 when the active layer has no row, be it inside a closed folder or left out
        // by the filter.
        if (records[row].active) {
            current_row = static_cast<int>(row);
        }
    }
    times.item_ms += elapsed_ms_since(insert_start);
    last_thumbnail_extent_ = QSize(static_cast<int>(doc.width()), static_cast<int>(doc.height()));
    const auto restore_scroll = [&list, vertical, horizontal] {
        for (QScrollBar* bar : {list.verticalScrollBar(), list.horizontalScrollBar()}) {
            if (bar != nullptr) {
                // The new list may be shorter or narrower than the old one, so the saved position
                // is limited to the present range.
                bar->setValue(std::clamp(bar == list.verticalScrollBar() ? vertical : horizontal, bar->minimum(),
                                         bar->maximum()));
            }
        }
    };
    // Widgets go to the rows near those shown at the kept scroll position; the
    // others are items until they come near, and kept rows far away give theirs up.
    int near_first = 0;
    // Starts as an empty range, 0 to -1, so no row counts as near until the view has been asked.
    int near_last = -1;
    if (want_widgets) {
        // The layout has to come first: the scroll range must match the new rows before the old
        // position is restored, and the rows near the view depend on that position.
        list.lay_out_rows_now();
        restore_scroll();
        std::tie(near_first, near_last) = list.rows_near_view(kLayerRowWidgetReach);
    }
    for (std::size_t row = 0; row < count && want_widgets; ++row) {
        const bool near = static_cast<int>(row) >= near_first && static_cast<int>(row) <= near_last;
        if (!near) {
            // Kept rows that are now far from the view lose their widget here but remain in the
            // list as items.
            if (records[row].has_widget) {
                note_leaving_widget(static_cast<int>(row));
                list.removeItemWidget(definitions[row].item);
                records[row].has_widget = false;
            }
            continue;
        }
        // With widgets wanted, 0 means the row still has a valid one. Values 1 and 2 both go on to
        // be built.
        if (work[row] == 0) {
            continue;
        }
        const Clock::time_point widget_start = Clock::now();
        QWidget* widget = make_layer_list_row_widget(definitions[row], active_id, edit_target, live_text_id);
        times.widget_ms += elapsed_ms_since(widget_start);
        const Clock::time_point set_start = Clock::now();
        list.setItemWidget(definitions[row].item, widget);
        times.set_widget_ms += elapsed_ms_since(set_start);
        records[row].has_widget = true;
    }
    // A second round, for the widgets taken from far rows just above; the first round emptied its
    // list.
    delete_leaving_widgets();
    // Records and context are stored together and before ensure_layer_row_widgets runs below,
    // which reads both. They describe the same refresh and must not be renewed separately.
    layer_row_records_ = std::move(records);
    layer_row_context_ = context;
    const double build_ms = elapsed_ms_since(build_start);

    // Only the active layer's row stays selected, as after a rebuild of every row.
    if (list.selectionModel() != nullptr) {
        list.selectionModel()->clear();
    }
    // With no row for the active layer nothing is selected, rather than some neighbouring row.
    if (current_row >= 0) {
        list.setCurrentRow(current_row);
    }
    // Cleared only now that rows, records and selection agree. It must happen before the call to
    // ensure_layer_row_widgets below, which returns at once while the flag is set.
    layer_list_rebuilding_ = false;
    if (active_canvas_ != nullptr) {
        // The list's signals are still blocked, so the canvas is told of the new selection
        // directly.
        active_canvas_->set_selected_layer_ids(selected_layer_ids());
    }

    const Clock::time_point restyle_start = Clock::now();
    restyle_layer_rows(&list);
    const double restyle_ms = elapsed_ms_since(restyle_start);

    const Clock::time_point widths_start = Clock::now();
    // A filtered list leaves layers out, so two rows next to each other need not be neighbours in
    // the tree; dragging is blocked as long as that holds.
    list.set_drag_blocked(filtering);
    list.refresh_row_widths();
    const double widths_ms = elapsed_ms_since(widths_start);

    // Restored a second time, since making a row current can scroll the list to it.
    restore_scroll();

    // Painting lays the rows out, so the scroll range is current when this returns.
    const Clock::time_point repaint_start = Clock::now();
    list.setUpdatesEnabled(true);
    // Should the selection or the layout have moved the rows, those now near the view get their widgets.
    if (want_widgets) {
        ensure_layer_row_widgets();
    }
    list.viewport()->update();
    // repaint() paints before it returns, where update() alone would only schedule it. That is
    // what lets the time below cover the painting.
    list.viewport()->repaint();
    const double repaint_ms = elapsed_ms_since(repaint_start);

    // The paths panel follows the layers when it exists; nothing to time before.
    const double paths_ms = 0.0;
    refresh_layer_filter_controls();

    // The text is put together only when profiling is on. build_ms spans the clearing, the items
    // and the widgets, so the clear, item and widget figures are parts of it and must not be added
    // to it.
    if (ui_profile_enabled()) {
        std::string detail = "rows=" + std::to_string(list.count());
        const auto add = [&detail](const char* key, double value) {
            detail += key;
            detail += ui_profile_number(value);
        };
        add(" clear_ms=", clear_ms);
        add(" build_ms=", build_ms);
        add(" item_ms=", times.item_ms);
        add(" widget_ms=", times.widget_ms);
        add(" set_widget_ms=", times.set_widget_ms);
        add(" restyle_ms=", restyle_ms);
        add(" widths_ms=", widths_ms);
        add(" repaint_ms=", repaint_ms);
        add(" paths_ms=", paths_ms);
        log_ui_profile("refresh_layer_list", elapsed_ms_since(start), detail);
    }
}

// ---- Batches of panel refreshes.

void MainWindow::begin_deferred_panel_refreshes() { ++deferred_panel_refresh_depth_; }

// Closes one batch level. When the outermost one ends, the waiting rows, controls and options bar
// are refreshed in that order. The ids, if given, allow single rows to be replaced instead of the
// whole list being refreshed.
void MainWindow::end_deferred_panel_refreshes(bool flush_row_deletions,
                                              const std::vector<std::uint64_t>* changed_layer_ids) {
    // An end without a matching begin is ignored, so the depth cannot become negative.
    if (deferred_panel_refresh_depth_ <= 0) {
        return;
    }
    if (--deferred_panel_refresh_depth_ > 0) {
        return;
    }
    const bool flush = flush_row_deletions || pending_flush_row_deletions_;
    // The flags are taken and cleared before any refresh runs, so a request that comes up during
    // one is not wiped out afterwards. The depth is 0 by now, so the refreshes below run and are
    // not deferred again.
    const bool list_pending = std::exchange(pending_layer_list_refresh_, false);
    const bool controls_pending = std::exchange(pending_layer_controls_refresh_, false);
    pending_flush_row_deletions_ = false;
    // The controls follow the rows, once, and the options bar follows both,
    // once, whether the batch or the rows and controls asked for it.
    struct ControlsAfter {
        MainWindow& window;
        bool due;
        // A reference, unlike due, so that a request for the options bar made while the rows and
        // controls refresh is still seen at the end.
        bool& options_bar_due;
        std::optional<OptionsBarRefreshHold> hold{std::in_place};
        // Running this in a destructor makes it follow the rows on every return path below,
        // including the one with no row refresh pending.
        ~ControlsAfter() {
            if (due) {
                window.refresh_layer_controls();
            }
            // The hold covers the refresh of the rows and the controls and has to end before the
            // bar itself is refreshed.
            hold.reset();
            if (std::exchange(options_bar_due, false)) {
                refresh_options_bar(window);
            }
        }
    } controls_after{*this, controls_pending, pending_options_bar_refresh_};
    if (!list_pending) {
        return;
    }
    // Up to 8 changed layers are tried row by row; a longer list, or none given, leads to the full
    // refresh at the end. An empty list is valid and changes no row.
    if (changed_layer_ids != nullptr && changed_layer_ids->size() <= 8 && has_active_document()) {
        // Layers inside collapsed folders have no row to change.
        const DocumentSession& owner = session();
        for (const std::uint64_t id : *changed_layer_ids) {
            std::vector<std::uint64_t> ancestors;
            const bool exists = collect_layer_ancestor_groups(owner.document.layers(), id, ancestors);
            // A layer no longer in the tree does not count as hidden, so it is still tried in
            // place, and if that fails the list is refreshed.
            const bool hidden = exists && std::any_of(ancestors.begin(), ancestors.end(), [&owner](std::uint64_t a) {
                                    return owner.collapsed_groups.contains(a);
                                });
            if (!hidden && !replace_layer_row_in_place(id)) {
                // One failure is enough: the full refresh covers the remaining ids too, so the
                // loop ends here.
                refresh_layer_list(flush, {});
                return;
            }
        }
        return;
    }
    refresh_layer_list(flush, {});
}

// ---- Rename.

void MainWindow::apply_layer_rename(std::uint64_t layer_id, const QString& name) {
    if (!has_active_document()) {
        return;
    }
    const QString trimmed = name.trimmed();
    const Layer* layer = document().find_layer(layer_id);
    // An empty or unchanged name returns before the snapshot, so it leaves no undo step. Outer
    // spaces do not count: "  Sky " typed for a layer named "Sky" changes nothing.
    if (layer == nullptr || trimmed.isEmpty() || trimmed == QString::fromStdString(layer->name())) {
        return;
    }
    // Taken before the name is set, so that undo brings the old name back.
    push_undo_snapshot(tr("Rename layer"));
    // Looked up again for writing, so the pointer obtained before the snapshot is not used after
    // it.
    if (Layer* target = document().find_layer(layer_id)) {
        target->set_name(trimmed.toStdString());
    }
    refresh_layer_list();
}

}  // namespace velmor::ui
