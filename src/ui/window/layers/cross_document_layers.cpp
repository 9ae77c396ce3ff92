/*
 * Copies layer trees from one open document into another, through the Duplicate Layer dialog or by
 * direct call. The dialog settles the name and destination, then hands ids to the session command,
 * which ends at the document-level copy. That copy gathers everything the layers refer to and
 * makes its refusals first, then builds on a duplicate of the destination and swaps it in as the
 * last act. Sessions are passed around by id and looked up again after any step that can run
 * events or change which sessions are open.
 */
#include "ui/window/layers/cross_document_layers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/pattern_store.h"
#include "core/model/smart_object_store.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/smart_objects/transferred_links.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Strings are looked up in the main window's translation context, although these are free
// functions.
QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

QString text_n(const char* source, int n) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source, nullptr, n);
}

// A group by its children; another layer by its move outline, else what it renders.
std::optional<Rect> placement_bounds(const Layer& layer) {
    if (layer.kind() == LayerKind::group) {
        std::optional<Rect> united;
        for (const Layer& child : layer.children()) {
            if (const std::optional<Rect> box = placement_bounds(child)) {
                united = united ? unite_rect(*united, *box) : *box;
            }
        }
        return united;
    }
    // An empty outline counts as none, so the rendered bounds get their chance.
    if (const std::optional<Rect> outline = move_layer_outline_bounds(layer); outline && !outline->empty()) {
        return outline;
    }
    const Rect rendered = layer_render_bounds(layer);
    return rendered.empty() ? std::nullopt : std::optional<Rect>(rendered);
}

}  // namespace

std::vector<std::uint64_t> copy_layers_between_documents(const Document& source, const QString& source_path,
                                                         const std::vector<std::uint64_t>& ids, Document& destination,
                                                         const QString& destination_path,
                                                         const CrossDocumentLayerPlacement& placement,
                                                         const std::function<bool()>& before_change, QString* error) {
    // Gives every refusal the same shape: the reason goes to the caller if it asked for one, and
    // the returned list is empty.
    const auto fail = [error](const QString& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return std::vector<std::uint64_t>{};
    };
    std::vector<const Layer*> resolved;
    // Ids that no longer resolve are skipped; the copy is refused only when none is left.
    for (const std::uint64_t id : root_drop_layer_ids(source.layers(), ids)) {
        if (const Layer* layer = source.find_layer(id)) {
            resolved.push_back(layer);
        }
    }
    if (resolved.empty()) {
        return fail(text("Select a layer to copy"));
    }
    std::vector<Layer> copies;
    std::vector<SmartObjectSource> sources;
    std::vector<SmartFilterEffectsRecord> records;
    std::vector<PatternResource> patterns;
    for (const Layer* layer : resolved) {
        // Copied by value, so the source document is only read and the lock change below touches
        // the copy alone.
        copies.push_back(*layer);
        // A copy going into a document without layers keeps its background locks, since it may
        // serve as the background there.
        if (!destination.layers().empty()) {
            clear_background_locks_if_copy_of_background(copies.back(), layer->id(), source.layers(),
                                                         source.width(), source.height());
        }
        collect_referenced_smart_object_sources(*layer, source.metadata().smart_object_store, sources);
        collect_smart_filter_records(source, *layer, records);
        collect_referenced_pattern_resources(*layer, source.metadata().pattern_store, patterns);
    }
    // Checked before `before_change`, so a refusal here leaves no undo step behind on the
    // destination.
    for (const Layer& copy : copies) {
        if (!smart_filter_records_available_for_clone(copy, destination.metadata().smart_filter_effects_store,
                                                      &records)) {
            return fail(text("Smart Filter cache data could not be duplicated safely"));
        }
    }
    // The map filled here is applied to each clone further down, once the clones exist.
    SmartObjectLinkMap link_map;
    if (const QString problem = prepare_transferred_links(sources, source_path, destination_path,
                                                          destination.metadata().smart_object_store, link_map);
        !problem.isEmpty()) {
        return fail(problem);
    }
    // A refusal by the callback leaves `error` unset, so callers can tell it from a failed check,
    // which gives a reason.
    if (before_change && !before_change()) {
        return {};
    }
    // Every check has passed: the work below changes a copy that replaces
    // the destination only when every clone was made.
    Document result = destination;
    // The set grows with each clone, so two copies that share a name are also kept apart from each
    // other, not only from the destination's layers.
    std::set<std::string> names;
    collect_layer_names(result.layers(), names);
    PhotoshopLayerIdAllocator psd_ids = PhotoshopLayerIdAllocator::from_layers(result.layers());
    std::vector<Layer> clones;
    // Runs from the last layer to the first, because each clone is later inserted after the one
    // before it. For ids A, B the clones are made as B, A; B goes in after the anchor and A after
    // B, and the final reverse of `added` gives A, B again.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        std::optional<Layer> cloned = clone_layer_tree_with_document_ids(result, *it, &records, &psd_ids);
        if (!cloned) {
            // Returning here drops `result`, so the destination keeps its old content even though
            // `before_change` has already run.
            return fail(text("Smart Filter cache data could not be duplicated safely"));
        }
        // Only the name at the top of each copied tree is compared and changed here; names of
        // nested layers are not looked at.
        if (!placement.keep_names && names.contains(cloned->name())) {
            cloned->set_name(next_duplicate_name(cloned->name(), names));
        }
        names.insert(cloned->name());
        remap_copied_links(*cloned, link_map);
        convert_layer_depth(*cloned, result.format().depth);
        clones.push_back(std::move(*cloned));
    }
    // Sources and patterns go into the result before any vector content is drawn, because that
    // drawing reads the result's pattern store.
    for (const SmartObjectSource& adopted : sources) {
        result.metadata().smart_object_store.adopt(adopted);
    }
    for (PatternResource& pattern : patterns) {
        adopt_copied_pattern(result.metadata().pattern_store, std::move(pattern));
    }

    // One shift serves all clones, so the layers keep their places relative to each other. An
    // explicit offset wins over both centring and the same-size rule.
    QPoint shift;
    if (placement.offset) {
        shift = *placement.offset;
    } else {
        std::optional<Rect> bounds;
        // Measured on the source layers, whose united box is what gets centred.
        for (const Layer* layer : resolved) {
            if (const std::optional<Rect> box = placement_bounds(*layer)) {
                bounds = bounds ? unite_rect(*bounds, *box) : *box;
            }
        }
        const bool same_size = source.width() == result.width() && source.height() == result.height();
        // With no bounds, or with equal canvas sizes and the keep flag set, the shift stays zero.
        if (bounds && !(same_size && placement.keep_position_if_same_size)) {
            const QPoint target = placement.centre.value_or(QPoint(result.width() / 2, result.height() / 2));
            // Brings the middle of the box to the target. With a box at x 10 that is 100 wide and
            // a canvas 400 wide, the shift is 200 - 10 - 50 = 140, so the box ends up spanning 150
            // to 250.
            shift = QPoint(target.x() - bounds->x - bounds->width / 2, target.y() - bounds->y - bounds->height / 2);
        }
    }
    const Rect canvas{0, 0, result.width(), result.height()};
    // The map and the counter live across all clones, and numbering starts above the largest link
    // group in the destination, so copied links do not join groups already there.
    std::map<std::uint32_t, std::uint32_t> link_numbers;
    std::uint32_t next_link_group = largest_link_group(result.layers()) + 1;
    // The first clone goes in after the destination's active layer. An active id that no longer
    // names a layer is dropped, and the insertion then runs without an anchor.
    std::optional<std::uint64_t> anchor = result.active_layer_id();
    if (anchor && result.find_layer(*anchor) == nullptr) {
        anchor.reset();
    }
    std::vector<std::uint64_t> added;
    for (Layer& clone : clones) {
        // A clone whose smart filters would need rendering again after a move stays at its source
        // position.
        if (!shift.isNull() && !move_layer_requires_smart_filter_rerender(clone)) {
            offset_copied_layer_tree(clone, shift.x(), shift.y(), result.width(), result.height());
        }
        // Drawn after the shift, so the pixels match the final position, and before the clone is
        // moved into the tree.
        render_copied_vector_content(clone, canvas, result.metadata().pattern_store);
        separate_copied_link_groups(clone, link_numbers, next_link_group);
        // Read before the move, as the clone is not to be used afterwards; it then anchors the
        // next clone.
        const std::uint64_t id = clone.id();
        insert_layer_after_anchor(result, std::move(clone), anchor);
        anchor = id;
        added.push_back(id);
    }
    std::reverse(added.begin(), added.end());
    // `added` cannot be empty here: at least one layer was resolved, and a failed clone has
    // already returned.
    result.set_active_layer(added.front());
    destination = std::move(result);
    return added;
}

std::vector<std::uint64_t> copy_layers_between_sessions(const DocumentSession& source,
                                                        const std::vector<std::uint64_t>& ids,
                                                        DocumentSession& destination,
                                                        const CrossDocumentLayerPlacement& placement,
                                                        const std::function<bool()>& before_change, QString* error) {
    // Compares the objects themselves, so copying within one session is refused before any work
    // starts.
    if (&source == &destination) {
        if (error != nullptr) {
            *error = text("Choose a different document to copy the layers into");
        }
        return {};
    }
    return copy_layers_between_documents(source.document, source.file_path, ids, destination.document,
                                         destination.file_path, placement, before_change, error);
}

bool duplicate_layers_to_session(MainWindow& window, std::int64_t source_session_id,
                                 const std::vector<std::uint64_t>& ids, std::int64_t destination_session_id,
                                 const CrossDocumentLayerPlacement& placement, const std::optional<QString>& new_name) {
    // Silent refusals: the caller gets false and no message is shown.
    if (source_session_id == destination_session_id || window.session_with_id(source_session_id) == nullptr ||
        window.session_with_id(destination_session_id) == nullptr) {
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return false;
    }
    // Text still being edited in the source is committed first, so the copy includes it. This has
    // to come before the session pointers are fetched, which is why they are looked up and tested
    // only afterwards.
    if (window.has_active_document() && window.session().id == source_session_id) {
        window.finish_active_text_editor();
    }
    DocumentSession* source = window.session_with_id(source_session_id);
    DocumentSession* destination = window.session_with_id(destination_session_id);
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    QString error;
    const std::vector<std::uint64_t> added = copy_layers_between_sessions(
        *source, ids, *destination, placement,
        [&window, destination] {
            // Runs after the checks and before the document is replaced, so the step holds the
            // destination as it was.
            window.push_undo_snapshot(*destination, text("Duplicate layer"), 0);
            return true;
        },
        &error);
    if (added.empty()) {
        if (!error.isEmpty()) {
            window.show_status_error(error);
        }
        return false;
    }
    // A requested name applies to a single copy only and is set as typed, after the unique naming,
    // so it may equal a name already in the destination.
    if (added.size() == 1 && new_name) {
        if (Layer* copy = destination->document.find_layer(added.front())) {
            copy->set_name(new_name->toStdString());
        }
    }
    // The canvas pointer can be null, in which case there is nothing to notify.
    if (destination->canvas != nullptr) {
        destination->canvas->document_changed();
    }
    // The destination has to be the active session before the selection is set, since the
    // selection call works on the window's own layer list.
    window.activate_document_session(*destination);
    window.select_layers_in_layer_list(added, added.front(), false);
    window.statusBar()->showMessage(text_n("Copied %n layer(s) to %1", static_cast<int>(added.size()))
                                        .arg(session_display_title(*destination)));
    return true;
}

void duplicate_layer_to_document(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    window.select_only_layer_if_none_active();
    const DocumentSession& source = window.session();
    const std::int64_t source_id = source.id;
    // Reduced to roots before the dialog opens, so the choice between one name and a count rests
    // on the trees to be copied, not on the raw selection.
    const std::vector<std::uint64_t> roots =
        root_drop_layer_ids(source.document.layers(), window.selected_or_active_layer_ids());
    if (roots.empty()) {
        window.show_status_error(text("Select a layer to copy"));
        return;
    }
    const Layer* only = roots.size() == 1 ? source.document.find_layer(roots.front()) : nullptr;
    // Kept by value: the document may change while the dialog runs.
    const std::optional<std::string> single_name = only != nullptr ? std::optional(only->name()) : std::nullopt;

    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("duplicateLayerToDocumentDialog"));
    dialog.setWindowTitle(text("Duplicate Layer"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("duplicateLayerNameEdit"));
    // Only a single root can be renamed; for several the field shows the count and is disabled.
    if (single_name) {
        name->setText(QString::fromStdString(*single_name));
    } else {
        name->setText(text_n("%n layer(s)", static_cast<int>(roots.size())));
        name->setEnabled(false);
    }
    auto* target = new QComboBox(&dialog);
    target->setObjectName(QStringLiteral("duplicateLayerTargetCombo"));
    // Each entry carries its session id as data, and 0 stands for a new document. The source is
    // left out, as copying into it would be refused.
    for (const auto& open : window.session_store().sessions()) {
        if (open->id != source_id) {
            target->addItem(session_display_title(*open), QVariant::fromValue<qlonglong>(open->id));
        }
    }
    target->addItem(text("New Document"), QVariant::fromValue<qlonglong>(0));
    const QFontMetrics metrics(target->font());
    int widest = 0;
    for (int i = 0; i < target->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(target->itemText(i)));
    }
    // The box stops growing at 372 pixels of text while the popup fits the longest title. A widest
    // title of 500 gives a box of at least 420 and a list of at least 536.
    target->setMinimumWidth(std::min(widest, 372) + 48);
    target->view()->setMinimumWidth(widest + 36);
    form->addRow(text("As:"), name);
    form->addRow(text("Destination:"), target);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(std::max(360, QFontMetrics(dialog.font()).horizontalAdvance(dialog.windowTitle()) + 200));
    name->selectAll();
    // The dialog runs its own event loop, in which the window may be destroyed; the guard is
    // tested before the window is used again.
    const QPointer<MainWindow> guard(&window);
    if (exec_dialog(dialog) != QDialog::Accepted || guard.isNull()) {
        return;
    }
    std::optional<QString> new_name;
    if (single_name) {
        const QString typed = name->text().trimmed();
        // A blank or unchanged name counts as no request, so the copy keeps the name the unique
        // naming gave it.
        if (!typed.isEmpty() && typed.toStdString() != *single_name) {
            new_name = typed;
        }
    }
    std::int64_t destination_id = target->currentData().toLongLong();
    // The source may have been closed while the dialog was open, so it is looked up again by id.
    DocumentSession* from = window.session_with_id(source_id);
    if (from == nullptr) {
        return;
    }
    if (destination_id == 0) {
        // Takes the source's size and format, so the same-size rule set below keeps the layers
        // where they were and their depth already matches.
        Document blank(from->document.width(), from->document.height(), from->document.format());
        blank.print_settings() = from->document.print_settings();
        window.add_document_session(std::move(blank), text("Untitled"), QString(), QString(),
                                    MainWindow::SessionActivation::activate, {});
        // If the new session did not become active, the active session's id would be the wrong
        // destination, so the command stops.
        if (!window.has_active_document() || window.session().id == source_id) {
            return;
        }
        window.apply_opening_view(window.session());
        destination_id = window.session().id;
    }
    CrossDocumentLayerPlacement placement;
    placement.keep_position_if_same_size = true;
    (void)duplicate_layers_to_session(window, source_id, roots, destination_id, placement, new_name);
}

}  // namespace velmor::ui
