// Editing a smart object's contents in a tab of their own, writing them back
// on save, exporting them, and the question shown when one is painted on.

#include <QBuffer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include <exception>
#include <filesystem>
#include <span>
#include <utility>

#include "core/model/layer_tree.h"
#include "core/model/smart_object_placement.h"
#include "core/process/atomic_file.h"
#include "formats/psd/document_reader.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/open/smart_object_sources.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/path_conversion.h"
#include "ui/window/layers/layer_rasterize_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Held as an untranslated literal; the callers pass it through tr() where they show it. The
// linked-file branch of open_smart_object_contents shows it too, when the store entry is absent or
// not of kind 1.
constexpr const char* kNotEmbedded = "This smart object's contents are not embedded in the document";
// Object name shared by the failure boxes of encode_child and of the commit, so a save that fails
// can be recognised by one name whichever step gave up.
constexpr const char* kCommitFailedBox = "smartObjectCommitFailedMessageBox";

// The stored name is read as UTF-8, the fallback as Latin-1 and untranslated, so a fallback must
// stay within Latin-1.
QString name_or(const std::string& name, const char* fallback) {
    return name.empty() ? QString::fromLatin1(fallback) : QString::fromStdString(name);
}

// Used for text shown to the user only; the title kept in the session stays empty.
QString title_or_untitled(const DocumentSession& session) {
    return session.title.isEmpty() ? MainWindow::tr("Untitled") : session.title;
}

// Kind 0 is an embedded source, kind 1 a linked file. A null pointer is accepted, so the result of
// a store lookup can be passed straight in.
bool is_embedded_with_bytes(const SmartObjectSource* source) {
    return source != nullptr && source->kind == 0 && source->bytes && !source->bytes->empty();
}

// These are the two classes encode_child can write back. A class added here without a branch there
// would open in a tab whose save is then refused.
bool editable_class(const SmartObjectSource& source) {
    const SmartObjectContentClass kind = classify_smart_object_contents(source);
    return kind == SmartObjectContentClass::document || kind == SmartObjectContentClass::editable_raster;
}

// The active smart object layer after selecting the only layer; null (after
// saying so) for anything else.
const Layer* active_smart_object_layer(MainWindow& window) {
    // Must run before the active id is read: it may be what makes a layer active in a document
    // with a single layer.
    window.select_only_layer_if_none_active();
    const Document& document = window.session().document;
    const std::optional<std::uint64_t> id = document.active_layer_id();
    const Layer* layer = id ? document.find_layer(*id) : nullptr;
    if (layer == nullptr || !layer_is_smart_object(*layer)) {
        window.show_status_error(MainWindow::tr("Select a smart object layer first"));
        return nullptr;
    }
    return layer;
}

// The child's pixels in the stored form, or none (after showing why).
std::optional<std::vector<std::uint8_t>> encode_child(MainWindow& window, const DocumentSession& child,
                                                      const SmartObjectSource& stored, double* resolution) {
    // The class comes from the stored source, not from the child, because the new bytes have to
    // stay in the format that the source's name and file type announce.
    const SmartObjectContentClass kind = classify_smart_object_contents(stored);
    if (kind == SmartObjectContentClass::editable_raster) {
        // The suffix of the stored name picks the image writer: "photo.JPG" gives "jpg", which is
        // written at quality 95. A suffix outside the three lossy ones passes -1, Qt's default
        // quality for the format.
        const QString suffix = QFileInfo(QString::fromStdString(stored.name)).suffix().toLower();
        const bool lossy = suffix == "jpg" || suffix == "jpeg" || suffix == "webp";
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        const QImage image = qimage_from_document(child.document, true);
        // An empty result counts as a failure as well, so a source never receives zero bytes from
        // a writer that reported success.
        if (!image.save(&buffer, suffix.toLatin1().constData(), lossy ? 95 : -1) || encoded.isEmpty()) {
            show_critical_message(
                &window, MainWindow::tr("Save failed"),
                MainWindow::tr("Could not re-encode the contents as %1").arg(QString::fromStdString(stored.name)),
                kCommitFailedBox);
            return std::nullopt;
        }
        *resolution = 0.0;
        // The bytes are copied out because the QByteArray ends with this block.
        const auto* data = reinterpret_cast<const std::uint8_t*>(encoded.constData());
        return std::vector<std::uint8_t>(data, data + encoded.size());
    }
    if (kind == SmartObjectContentClass::document) {
        // The folding state of groups, effects and filters lives in the session rather than in its
        // document. It is written into a copy so that saving leaves the child's own document as it
        // was.
        Document copy = child.document;
        apply_layer_group_disclosure(copy.layers(), child.collapsed_groups);
        apply_layer_fx_disclosure(copy.layers(), child.expanded_fx_layers, child.collapsed_filter_layers);
        psd::WriteOptions options;
        // Contents stored as "8BPB" are written back in the large document format, so the bytes
        // keep matching the file type that the commit carries over unchanged.
        options.psb = stored.file_type == "8BPB";
        try {
            // The writer reports failure by throwing. The exception ends here as a message and an
            // empty result, which the commit takes as a reason to stop before it touches the
            // parent.
            std::vector<std::uint8_t> bytes = psd::DocumentIo::write_layered_rgb8(copy, std::move(options));
            *resolution = child.document.print_settings().horizontal_resolution;
            return bytes;
        } catch (const std::exception& error) {
            show_critical_message(&window, MainWindow::tr("Save failed"), translate_data_text(error.what()),
                                  kCommitFailedBox);
            return std::nullopt;
        }
    }
    window.show_status_error(MainWindow::tr("These contents can't be re-encoded"));
    return std::nullopt;
}

}  // namespace

// Reached for contents that can be decoded at most for viewing. It asks whether to hand them to
// another application or to export them; Cancel and closing the box do nothing.
void MainWindow::offer_external_smart_object_edit(const std::string& source_id) {
    if (!has_active_document()) {
        return;
    }
    const SmartObjectSource* source = session().document.metadata().smart_object_store.find(source_id);
    if (source == nullptr) {
        return;
    }
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("editSmartObjectInDefaultAppMessageBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Edit Smart Object Contents"));
    // A stored file name is not markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Velmor can't edit %1 contents itself.").arg(QString::fromStdString(source->name)));
    box.setInformativeText(
        tr("Edit in Default App opens a copy in the app your system uses for "
           "this file type. "
           "Each time you save it there, Velmor updates the smart object."));
    QPushButton* edit = box.addButton(tr("Edit in Default App"), QMessageBox::AcceptRole);
    edit->setObjectName(QStringLiteral("editSmartObjectInDefaultAppButton"));
    QPushButton* export_button = box.addButton(tr("Export..."), QMessageBox::ActionRole);
    export_button->setObjectName(QStringLiteral("editSmartObjectExportButton"));
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(edit);
    exec_dialog(box);
    // The dialog ran its own event loop, so the document may be gone by now. That is why the edit
    // branch asks for an active document again and nothing below reads `source`.
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == export_button) {
        export_smart_object_contents();
    } else if (clicked == edit && has_active_document()) {
        (void)start_external_smart_object_edit(session(), source_id, true);
    }
}

// Writes the stored bytes exactly as they are, without decoding them and without asking for the
// lock reason. Contents that can't be edited here can therefore still be exported.
void MainWindow::export_smart_object_contents() {
    if (!has_active_document()) {
        return;
    }
    const Layer* layer = active_smart_object_layer(*this);
    if (layer == nullptr) {
        return;
    }
    const SmartObjectSource* source =
        session().document.metadata().smart_object_store.find(smart_object_source_uuid(*layer));
    if (source == nullptr || !source->bytes) {
        show_status_error(tr("This smart object has no embedded contents to export"));
        return;
    }
    // Sharing ownership keeps the bytes alive while the file dialog is open, even if the store
    // drops or replaces the source meanwhile. The suggested name is a copy for the same reason.
    const std::shared_ptr<const std::vector<std::uint8_t>> bytes = source->bytes;
    const QString suggested = name_or(source->name, "contents");
    const QString path =
        get_save_file_name(this, tr("Export Smart Object Contents"), file_dialog_initial_path(QString(), suggested),
                           tr("All Files (*.*)"), nullptr, QStringLiteral("exportSmartObjectContentsFileDialog"));
    // An empty path means the dialog was cancelled, which ends the export without a message.
    if (path.isEmpty()) {
        return;
    }
    try {
        // A failed write is reported with the chosen path; the text of the exception is not shown.
        write_file_bytes_atomically(to_filesystem_path(path), std::as_bytes(std::span(*bytes)),
                                    "Could not create the file", "Could not write the file");
    } catch (const std::exception&) {
        show_critical_message(this, tr("Export failed"), tr("Could not write %1").arg(path),
                              QStringLiteral("exportSmartObjectFailedMessageBox"));
        return;
    }
    // Reached only after a successful write, so a folder that could not be written to is not
    // remembered.
    remember_save_directory_for_path(path);
    statusBar()->showMessage(tr("Exported smart object contents to %1").arg(path));
}

// Opens the active smart object's contents in a tab linked to this document. The lock reason is
// judged first, then a tab already open for the same source is reused; after that a linked source
// opens its own file and an embedded one is decoded into a new session. The link set at the end is
// what commit_smart_object_child_session later follows back to the parent.
void MainWindow::open_smart_object_contents() {
    if (!has_active_document()) {
        return;
    }
    const Layer* layer = active_smart_object_layer(*this);
    if (layer == nullptr) {
        return;
    }
    const std::string lock = smart_object_lock_reason(*layer);
    if (lock == "filters") {
        show_status_error(
            tr("This smart object has Smart Filters; Velmor keeps "
               "Photoshop's preview (rasterize to edit pixels)"));
        return;
    }
    if (lock == "warp" || lock == "non_affine") {
        show_status_error(
            tr("This smart object has a warp or perspective "
               "transform; Velmor keeps Photoshop's preview"));
        return;
    }
    // "external" is the only lock reason that gets past this point; it marks a linked file,
    // handled further down.
    if (!lock.empty() && lock != "external") {
        show_status_error(tr("This smart object can only be preserved, not edited"));
        return;
    }
    const std::string source_id = smart_object_source_uuid(*layer);
    DocumentSession& parent = session();
    const std::int64_t parent_id = parent.id;
    // Taken by value, because opening or adding a session below changes the session list, and a
    // pointer into the parent's store should not be relied on across that.
    const std::optional<SmartObjectSource> source = [&]() -> std::optional<SmartObjectSource> {
        const SmartObjectSource* found = parent.document.metadata().smart_object_store.find(source_id);
        return found != nullptr ? std::optional<SmartObjectSource>(*found) : std::nullopt;
    }();
    // One tab for each source of a parent: two layers that share a source lead to the same tab, so
    // there are never two sets of edits competing for one source.
    for (DocumentSession* child : open_smart_object_child_sessions(parent_id)) {
        if (child->smart_object_link->source_id == source_id) {
            activate_document_session(*child);
            return;
        }
    }
    // Read while the parent is still at hand; after the new tab opens, session() means the child.
    const QString parent_title = title_or_untitled(parent);
    if (lock == "external") {
        if (!source || source->kind != 1) {
            show_status_error(tr(kNotEmbedded));
            return;
        }
        // The parent's own folder is given as the base for the lookup, so a linked file can be
        // found in relation to the document.
        const std::optional<QString> path =
            resolve_smart_object_external_path(*source, smart_object_base_folder(parent.file_path));
        if (!path) {
            show_status_error(tr("Linked file %1 was not found. Use Relink to "
                                 "File... to point it at a new location")
                                  .arg(QString::fromStdString(source->name)));
            return;
        }
        open_document_path(*path, OpenExisting::OpenAgain, PdfOpen::ImportOnly, TemplateOpen::AsFile);
        // Opening returns no result that is used here, so success is read from the active session:
        // it must have a file path, and that path must be the linked file. Otherwise the link
        // would be attached to an unrelated document.
        if (!has_active_document() || session().file_path.isEmpty() ||
            QFileInfo(session().file_path) != QFileInfo(*path)) {
            return;
        }
        // The third value tells the two kinds of link apart: true for a linked file, false for
        // embedded contents. The list of earlier source ids starts empty.
        session().smart_object_link = DocumentSession::SmartObjectLink{parent_id, source_id, true, {}};
        // The key name is filled in before the file name and title, so a name that happens to
        // contain the marker is left alone. Passing both to one arg() call also keeps a "%2"
        // inside the file name from being taken as a placeholder.
        statusBar()->showMessage(
            resolve_modifier_names(tr("Editing linked file. Save (%CTRL%+S) writes %1 and updates %2"))
                .arg(QString::fromStdString(source->name), parent_title));
        return;
    }
    if (!source || !is_embedded_with_bytes(&*source)) {
        show_status_error(tr(kNotEmbedded));
        return;
    }
    const SmartObjectContentClass kind = classify_smart_object_contents(*source);
    // The question is modal and would hold up an unattended run. Such a run falls through to the
    // refusal below, since view-only contents are not an editable class.
    if (kind == SmartObjectContentClass::view_only && !unattended_automation_flag()) {
        offer_external_smart_object_edit(source_id);
        return;
    }
    if (!editable_class(*source)) {
        show_status_error(tr("Velmor can't re-encode %1 contents; use Export Smart "
                             "Object Contents or rasterize the layer")
                              .arg(QString::fromStdString(source->name)));
        return;
    }
    std::optional<Document> decoded = decode_smart_object_source_document(*source);
    if (!decoded) {
        show_status_error(tr("Could not decode the embedded smart object contents"));
        return;
    }
    add_document_session(std::move(*decoded),
                         tr("%1 (embedded in %2)").arg(name_or(source->name, "contents"), parent_title), QString(),
                         tr("Open"), SessionActivation::activate, {});
    // The new session was activated by the call above, so session() is now the child. From here on
    // only the parent's id and title are used, not the reference to it.
    DocumentSession& child = session();
    child.smart_object_link = DocumentSession::SmartObjectLink{parent_id, source_id, false, {}};
    apply_opening_view(child);
    statusBar()->showMessage(resolve_modifier_names(tr("Editing smart object contents. Save "
                                                       "(%CTRL%+S) applies them back to %1"))
                                 .arg(parent_title));
}

// Asked when the user paints on a smart object, and answered by rasterizing the layer, opening its
// contents, or neither. A request from a canvas that is not the active one is ignored, because
// everything below acts on the active session.
void MainWindow::prompt_paint_on_smart_object(CanvasWidget* canvas, std::uint64_t layer_id) {
    const DocumentSession* owner = session_for_canvas(canvas);
    if (owner == nullptr || canvas != active_canvas_ || !has_active_document()) {
        return;
    }
    const Layer* layer = session().document.find_layer(layer_id);
    if (layer == nullptr || !layer_is_smart_object(*layer)) {
        return;
    }
    if (unattended_automation_flag()) {
        show_status_error(
            tr("Smart object contents can't be painted. Rasterize "
               "the layer to edit its pixels."));
        return;
    }
    const std::string lock = smart_object_lock_reason(*layer);
    const SmartObjectSource* source =
        session().document.metadata().smart_object_store.find(smart_object_source_uuid(*layer));
    // Follows the conditions of open_smart_object_contents, so that Edit Contents is offered only
    // where it has a chance to open: a linked source of kind 1, or an unlocked embedded one that
    // can be written back. A lock such as "filters" or "warp" gives false.
    const bool editable = lock == "external" ? source != nullptr && source->kind == 1
                          : lock.empty()     ? is_embedded_with_bytes(source) && editable_class(*source)
                                             : false;
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("paintSmartObjectMessageBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Paint on Smart Object?"));
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("\"%1\" is a smart object, so its pixels can't be painted directly.")
                    .arg(QString::fromStdString(layer->name())));
    box.setInformativeText(editable ? tr("Rasterize the layer to paint on its pixels, "
                                         "or open the smart object's "
                                         "contents in their own tab and draw there.")
                                    : tr("Rasterize the layer to paint on its pixels. "
                                         "This smart object's contents "
                                         "can't be edited in Velmor."));
    QPushButton* edit = editable ? box.addButton(tr("Edit Contents"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* rasterize = box.addButton(tr("Rasterize"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Rasterize is never the default, so pressing Enter can't discard the smart object.
    box.setDefaultButton(edit != nullptr ? edit : cancel);
    exec_dialog(box);
    const QAbstractButton* clicked = box.clickedButton();
    // With no Edit button `edit` is null. Returning here on a null `clicked` keeps the comparison
    // with `edit` below from matching by accident.
    if (clicked == nullptr || clicked == cancel || !has_active_document()) {
        return;
    }
    if (clicked == rasterize) {
        rasterize_layer_ids(*this, {layer_id});
        // The layer is looked up afresh, since rasterizing may replace it or be refused. The
        // message appears only if the layer is there and is no longer a smart object.
        const Layer* after = has_active_document() ? session().document.find_layer(layer_id) : nullptr;
        if (after != nullptr && !layer_is_smart_object(*after)) {
            statusBar()->showMessage(tr("Rasterized layer. Paint again to draw on it."));
        }
        return;
    }
    if (clicked == edit) {
        // open_smart_object_contents works on the active layer, which need not be the one that was
        // painted on.
        if (session().document.active_layer_id() != layer_id) {
            session().document.set_active_layer(layer_id);
            refresh_layer_list(false, {});
        }
        open_smart_object_contents();
    }
}

// Saves a child tab into its parent: the child is encoded, decoded again as a check, and put into
// a copy of the parent's document under a new source id, with the layers that use it rendered
// again. The parent changes only after all of that has succeeded. The result is true once applied;
// with the parent closed it is whatever Save As returns.
bool MainWindow::commit_smart_object_child_session(DocumentSession& child) {
    if (!child.smart_object_link) {
        return false;
    }
    // A copy, because the child's link is reset or given a new source id below while the old
    // values are still needed.
    const DocumentSession::SmartObjectLink link = *child.smart_object_link;
    DocumentSession* parent = session_with_id(link.parent_session_id);
    if (parent == nullptr) {
        // Without its parent the child becomes an ordinary document; a later call here returns
        // false at the first test.
        child.smart_object_link.reset();
        statusBar()->showMessage(tr("The original document is closed; saving a copy instead"));
        return save_document_as();
    }
    const SmartObjectSource* stored = parent->document.metadata().smart_object_store.find(link.source_id);
    if (stored == nullptr || stored->kind != 0) {
        show_status_error(tr("The smart object no longer exists in %1").arg(parent->title));
        return false;
    }
    // Stays 0.0 for raster contents; layered contents bring the child's horizontal resolution.
    double resolution = 0.0;
    std::optional<std::vector<std::uint8_t>> bytes = encode_child(*this, child, *stored, &resolution);
    if (!bytes) {
        return false;
    }
    // Name, file type and the other fields carry over from the stored source. The kept record
    // bytes describe the contents before the edit, so they are dropped together with them.
    SmartObjectSource updated = *stored;
    updated.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    updated.record_bytes.reset();
    updated.modified = true;
    // Decoding the new bytes, instead of rendering the child, proves that they can be read back
    // and gives the layers the image the stored file yields, JPEG losses included.
    const std::optional<QImage> decoded = decode_smart_object_source_image(updated);
    if (!decoded) {
        show_critical_message(this, tr("Save failed"), tr("Could not render the committed contents"), kCommitFailedBox);
        return false;
    }
    // Each commit gives the contents a new id. The undo state below keeps the old id with the old
    // bytes, so one id never stands for two different contents.
    updated.uuid = generate_smart_object_uuid();
    const std::string new_id = updated.uuid;
    Document copy = parent->document;
    bool replaced = false;
    // Only the first source with the old id is replaced. The kept bytes of its block still contain
    // the old source and are dropped with it.
    for (SmartObjectLinkBlock& block : copy.metadata().smart_object_store.blocks) {
        for (SmartObjectSource& source : block.sources) {
            if (!replaced && source.uuid == link.source_id) {
                source = updated;
                block.bytes.reset();
                replaced = true;
            }
        }
    }
    if (!replaced) {
        return false;
    }
    // The store already carries the new id while the layers still name the old one, so both ids
    // are passed. A failure discards the copy and leaves the parent unchanged.
    if (!refresh_smart_object_layers_for_source(copy, link.source_id, *decoded, resolution, false, true, new_id,
                                                nullptr)) {
        show_critical_message(this, tr("Save failed"), tr("Could not rebuild the Smart Filter preview and cache"),
                              kCommitFailedBox);
        return false;
    }
    // The undo state takes the parent's document as it was, so it has to be recorded before the
    // copy is moved in.
    SessionHistory::State state;
    state.document = parent->document;
    state.revision = parent->revision;
    if (parent->canvas != nullptr) {
        state.selection = parent->canvas->capture_selection_snapshot();
    }
    record_history_push(*parent, std::move(state), tr("Edit Smart Object Contents"));
    parent->document = std::move(copy);
    // The child follows its source to the new id, or the next save would not find it. The earlier
    // ids pile up, repeats included: saving A as B and then B as C leaves A, B, B, C in the list,
    // with C as the current source.
    if (child.smart_object_link) {
        child.smart_object_link->earlier_source_ids.push_back(link.source_id);
        child.smart_object_link->earlier_source_ids.push_back(new_id);
        child.smart_object_link->source_id = new_id;
    }
    if (parent->canvas != nullptr) {
        parent->canvas->document_changed();
    }
    mark_session_modified(*parent);
    // The panel shows the active document's history. During a normal save the child is active, so
    // the parent's new step needs no refresh.
    if (active_canvas_ != nullptr && parent->canvas == active_canvas_) {
        refresh_history_panel();
    }
    // For the child, being applied to the parent counts as being saved. The parent in turn is
    // marked modified, because nothing has been written to its file.
    child.saved_revision = child.revision;
    refresh_document_tab_titles();
    update_document_action_state();
    statusBar()->showMessage(tr("Applied smart object contents to %1").arg(parent->title));
    return true;
}

}  // namespace velmor::ui
