// Relink, Replace and Embed: each gives every layer that shows the active
// layer's source one new source and drops the old one from the store.
// Relink and replace prepare a copy and take it only when every layer was
// rebuilt; embed cannot fail once the file was read.

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include <cmath>
#include <exception>
#include <utility>

#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/open/smart_object_sources.h"
#include "ui/session/document_session.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/missing_linked_files.h"

namespace velmor::ui {

namespace {

constexpr const char* kReplaceFilter =
    "Embeddable Files (*.psd *.psb *.png *.jpg *.jpeg *.tif *.tiff *.bmp);;All Files (*.*)";
// Kept untranslated here and passed through MainWindow::tr where it is shown; both relink and
// replace report it.
constexpr const char* kRebuildFailed = "Could not rebuild the Smart Filter preview and cache";

// What every layer of the old source takes on.
struct ContentsSwap {
    // Layers are matched on this id, so every layer that shares the source is swapped, not just
    // the active one.
    std::string old_id;
    std::string new_id;
    // Held by reference: the decoded image must outlive the swap, as must the source behind
    // vector_source. Both are locals of the calling command.
    const QImage& contents;
    double resolution;                       // relink: falls back to each placement's own when not above 0
    bool relink;                             // else replace
    const SmartObjectSource* vector_source;  // relink only
    QString old_base;
    QString new_base;
};

// Only a leading, case-sensitive match is exchanged and the rest of the name stays: with old base
// "logo" and new base "badge", "logo copy" becomes "badge copy" and "My logo" is left alone. An
// empty old base would be a prefix of every name, so it changes nothing.
QString renamed_for_new_contents(const QString& name, const QString& old_base, const QString& new_base) {
    if (old_base.isEmpty() || !name.startsWith(old_base, Qt::CaseSensitive)) {
        return name;
    }
    return new_base + name.mid(old_base.size());
}

// Edits the layer in place and can return false after its metadata has already changed, so it must
// run on a document copy that is dropped on failure.
bool swap_layer_contents(Document& document, Layer& layer, const ContentsSwap& swap) {
    // Relink accepts only layers whose lock reason is "external", replace only unlocked ones. A
    // single layer with another lock fails the whole command.
    if (smart_object_lock_reason(layer) != (swap.relink ? "external" : "")) {
        return false;
    }
    const std::optional<SmartObjectPlacement> before = smart_object_placement_from_layer(layer);
    if (!before) {
        return false;
    }
    const double w = swap.contents.width();
    const double h = swap.contents.height();
    // A relinked file with a resolution of 0 keeps the layer's own: a placement at 300 stays at
    // 300. Replace uses the file's value as it is.
    const double resolution = swap.relink && swap.resolution <= 0 ? before->resolution : swap.resolution;
    SmartObjectPlacement placement = rescaled_smart_object_placement(*before, w, h, resolution);
    std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(layer);
    // Half a pixel of tolerance, since the placement stores fractional sizes: contents of 800 over
    // a stored 800.3 leave the warp alone, contents of 1000 rescale it. The warp is rescaled
    // against the old placement, which is why "before" is kept unchanged.
    if (std::abs(before->width - w) > 0.5 || std::abs(before->height - h) > 0.5) {
        warp = rescaled_warp_for_replaced_contents(warp, *before, w, h);
        if (warp) {
            // Written back so that the stored warp is the same one the preview below is rendered
            // with.
            layer.metadata()["velmor.smart_object.warp"] = serialize_smart_object_warp(*warp);
        }
    }
    placement.source_uuid = swap.new_id;
    if (swap.relink) {
        // Only relink decides the type anew, since the new file may differ from the old in being
        // vector or not; replace keeps the type carried over from the old placement.
        placement.type = smart_object_contents_are_vector(*swap.vector_source) ? 1 : 2;
    }
    // Read before the next line overwrites it; the old id is needed at the end to find the filter
    // effects stored under it.
    const std::string old_placed = smart_object_placed_uuid(layer);
    layer.metadata()["velmor.smart_object.placed"] = generate_smart_object_uuid();
    store_smart_object_placement(layer, placement);
    mark_layer_smart_object_block_dirty(layer);
    const QString name = QString::fromStdString(layer.name());
    const QString renamed = renamed_for_new_contents(name, swap.old_base, swap.new_base);
    if (renamed != name) {
        layer.set_name(renamed.toStdString());
    }
    QImage pixels = swap.contents;
    // Vector contents are rendered for this placement only when no warp applies, that is, when
    // there is none or its x list is empty. Otherwise, or when that rendering gives nothing, the
    // decoded image is used.
    if (swap.vector_source != nullptr && (!warp || warp->x.empty())) {
        if (const std::optional<QImage> vector = render_smart_object_vector_contents(*swap.vector_source, placement)) {
            pixels = *vector;
        }
    }
    std::optional<SmartObjectLayerPreview> preview = render_smart_object_image_preview(
        pixels, placement, warp, TransformInterpolation::bicubic, layer.smart_filter_stack(), document);
    if (!preview || !install_smart_object_layer_preview(document, layer, std::move(*preview), true, nullptr)) {
        return false;
    }
    // The layer now has a new placed id, so an effects entry under the old one would belong to no
    // layer. Having no such entry is fine; failing to remove an existing one fails the swap.
    if (!old_placed.empty() && old_placed != smart_object_placed_uuid(layer)) {
        SmartFilterEffectsStore& effects = document.metadata().smart_filter_effects_store;
        if (effects.find_unique(old_placed) != nullptr && !effects.remove(old_placed)) {
            return false;
        }
    }
    return true;
}

// Children before their layer, each list from the bottom up.
bool swap_layers_contents(Document& document, std::vector<Layer>& layers, const ContentsSwap& swap) {
    for (Layer& layer : layers) {
        // std::as_const selects the const accessor for the test, so the mutable children() is
        // called only on layers that have children. The first failure stops the walk and leaves
        // the document partly swapped.
        if (!std::as_const(layer).children().empty() && !swap_layers_contents(document, layer.children(), swap)) {
            return false;
        }
        if (layer_is_smart_object(layer) && smart_object_source_uuid(layer) == swap.old_id &&
            !swap_layer_contents(document, layer, swap)) {
            return false;
        }
    }
    return true;
}

// Repoints the layers without rendering anything: placement, warp and preview stay as they are,
// and there is no step that could report failure.
void embed_layers(std::vector<Layer>& layers, const std::string& old_id, const std::string& new_id) {
    for (Layer& layer : layers) {
        if (!std::as_const(layer).children().empty()) {
            embed_layers(layer.children(), old_id, new_id);
        }
        if (!layer_is_smart_object(layer) || smart_object_source_uuid(layer) != old_id) {
            continue;
        }
        layer.metadata()["velmor.smart_object"] = new_id;
        layer.metadata().erase("velmor.smart_object.lock");
        layer.metadata()["velmor.smart_object.source_block"] = "SoLd";
        mark_layer_smart_object_block_dirty(layer);
        // The block keys have to agree with the source_block value set above, so a linked "SoLE"
        // block becomes "SoLd" in place, with its other contents unchanged.
        for (UnknownPsdBlock& block : layer.unknown_psd_blocks_without_content_bump()) {
            if (block.key == "SoLE") {
                block.key = "SoLd";
            }
        }
    }
}

void show_document_change(MainWindow& window, DocumentSession& session) {
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
    if (session.canvas != nullptr) {
        session.canvas->document_changed();
    }
}

// Rebuilds every layer of the old source in the copy; only when all were,
// the old source goes and the copy becomes the document as one undo step.
bool take_swapped_copy(MainWindow& window, DocumentSession& session, Document copy, const ContentsSwap& swap,
                       const QString& undo_label) {
    // The copy was passed by value, so returning here discards it along with any half-finished
    // layers, and the session's document was never touched.
    if (!swap_layers_contents(copy, copy.layers(), swap)) {
        window.show_status_error(MainWindow::tr(kRebuildFailed));
        return false;
    }
    // Removed only after the walk, when no matching layer refers to the old source any longer.
    copy.metadata().smart_object_store.remove(swap.old_id);
    // Has to come before the move below, while the session still holds the old state that undo
    // must bring back.
    window.push_undo_snapshot(session, undo_label, 0);
    // From here on, layer and source pointers that callers took from the old document are no
    // longer valid; they may use only the values they copied out.
    session.document = std::move(copy);
    show_document_change(window, session);
    return true;
}

}  // namespace

void MainWindow::relink_smart_object_contents() {
    if (!has_active_document()) {
        return;
    }
    const QString path = request_relink_file(this, relink_dialog_initial_path());
    if (!path.isEmpty()) {
        relink_smart_object_contents_with_path(path);
    }
}

// May change the selection first. On null the error has already been shown, so callers just
// return.
const Layer* MainWindow::linked_smart_object_layer_for_command() {
    select_only_layer_if_none_active();
    const Layer* layer = active_linked_smart_object_layer(session().document);
    if (layer == nullptr) {
        show_status_error(tr("Select a linked smart object layer first"));
    }
    return layer;
}

// The remembered folder is set only after a successful relink; until then the general starting
// path is used.
QString MainWindow::relink_dialog_initial_path() const {
    return last_relink_folder_.isEmpty() ? file_dialog_initial_path(QString(), QString()) : last_relink_folder_;
}

void MainWindow::relink_smart_object_contents_with_path(const QString& path) {
    if (!has_active_document()) {
        return;
    }
    const Layer* layer = linked_smart_object_layer_for_command();
    if (layer == nullptr) {
        return;
    }
    DocumentSession& active = session();
    // Copied out as a string because it is still needed when the document has been replaced.
    const std::string old_id = smart_object_source_uuid(*layer);
    const QFileInfo file(path);
    const auto fail = [this](const QString& text) {
        show_critical_message(this, tr("Relink failed"), text, QStringLiteral("relinkSmartObjectFailedMessageBox"));
    };
    const std::optional<SmartObjectSource> read = load_smart_object_file_probe(path);
    if (!read) {
        fail(tr("Could not read %1").arg(path));
        return;
    }
    // Unsupported contents are never handed to the decoder; they end up as an empty result and
    // share the decode failure's message.
    const std::optional<QImage> decoded = classify_smart_object_contents(*read) == SmartObjectContentClass::unsupported
                                              ? std::nullopt
                                              : decode_smart_object_source_image(*read);
    if (!decoded) {
        fail(tr("Could not decode %1").arg(file.fileName()));
        return;
    }
    const double resolution = smart_object_source_dpi(*read);
    const SmartObjectSource* old_source = active.document.metadata().smart_object_store.find(old_id);
    if (old_source == nullptr) {
        return;
    }
    // completeBaseName cuts only at the last dot: "logo.v2.png" gives "logo.v2".
    const QString old_base = QFileInfo(QString::fromStdString(old_source->name)).completeBaseName();

    SmartObjectSource linked;
    // Kind 1 is a linked source, the kind Embed insists on; Replace works on kind 0 with bytes
    // present.
    linked.kind = 1;
    linked.uuid = generate_smart_object_uuid();
    // Built with a count because a literal of NUL characters would convert to an empty string;
    // this one is four bytes long.
    linked.creator = std::string(4, '\0');
    linked.descriptor_version = 2;
    // Uses the same base folder, taken from the document's path, that Embed later resolves the
    // link against.
    set_smart_object_link_target(linked, file, smart_object_base_folder(active.file_path));
    Document copy = active.document;
    const std::string new_id = copy.metadata().smart_object_store.add_external(linked).uuid;
    const ContentsSwap swap{old_id, new_id, *decoded, resolution, true, &*read, old_base, file.completeBaseName()};
    if (!take_swapped_copy(*this, active, std::move(copy), swap, tr("Relink Smart Object"))) {
        return;
    }
    statusBar()->showMessage(tr("Relinked smart object to %1").arg(file.fileName()));
    // Reached only on success, so a failed relink does not change where the next dialog opens.
    last_relink_folder_ = file.absolutePath();
}

namespace {

// The embedded, unlocked smart object layer that Replace works on, or an error text.
const Layer* replaceable_layer(const Document& document, QString* error) {
    // Each null return sets the error text first, so "error" must not be null.
    const std::optional<std::uint64_t> layer_id = document.active_layer_id();
    const Layer* layer = layer_id ? document.find_layer(*layer_id) : nullptr;
    if (layer == nullptr || !layer_is_smart_object(*layer)) {
        *error = MainWindow::tr("Select a smart object layer first");
        return nullptr;
    }
    if (!smart_object_lock_reason(*layer).empty()) {
        *error = MainWindow::tr("This smart object can only be preserved, not edited");
        return nullptr;
    }
    const SmartObjectSource* source = document.metadata().smart_object_store.find(smart_object_source_uuid(*layer));
    if (source == nullptr || source->kind != 0 || !source->bytes) {
        *error = MainWindow::tr("This smart object's contents are not embedded in the document");
        return nullptr;
    }
    return layer;
}

}  // namespace

void MainWindow::replace_smart_object_contents() {
    if (!has_active_document()) {
        return;
    }
    select_only_layer_if_none_active();
    QString error;
    // Checked before the dialog so that no file is asked for in vain, and again in the path
    // variant, which looks up the layer for itself.
    if (replaceable_layer(document(), &error) == nullptr) {
        show_status_error(error);
        return;
    }
    const QString path =
        get_open_file_name(this, tr("Replace Smart Object Contents"), file_dialog_initial_path(QString(), QString()),
                           tr(kReplaceFilter), nullptr, QStringLiteral("replaceSmartObjectContentsFileDialog"));
    if (!path.isEmpty()) {
        replace_smart_object_contents_with_path(path);
    }
}

void MainWindow::replace_smart_object_contents_with_path(const QString& path) {
    if (!has_active_document()) {
        return;
    }
    select_only_layer_if_none_active();
    DocumentSession& active = session();
    QString error;
    const Layer* layer = replaceable_layer(active.document, &error);
    if (layer == nullptr) {
        return;
    }
    const std::string old_id = smart_object_source_uuid(*layer);
    const QFileInfo file(path);
    const auto fail = [this](const QString& text) {
        show_critical_message(this, tr("Replace failed"), text, QStringLiteral("replaceSmartObjectFailedMessageBox"));
    };
    // Regular files only, within the size limit and the memory budget.
    std::optional<SmartObjectSource> read = load_smart_object_file_probe(path);
    if (!read) {
        fail(tr("Could not read %1").arg(path));
        return;
    }
    read->uuid = generate_smart_object_uuid();
    read->modified = true;
    const SmartObjectContentClass kind = classify_smart_object_contents(*read);
    // Narrower than relink, which turns away only unsupported contents: embedded contents must
    // also be editable.
    if (kind != SmartObjectContentClass::document && kind != SmartObjectContentClass::editable_raster) {
        fail(tr("%1 is not a file type Velmor can embed and edit").arg(file.fileName()));
        return;
    }
    const std::optional<QImage> decoded = decode_smart_object_source_image(*read);
    if (!decoded) {
        fail(tr("Could not decode %1").arg(file.fileName()));
        return;
    }
    const double resolution = smart_object_source_dpi(*read);
    const SmartObjectSource* old_source = active.document.metadata().smart_object_store.find(old_id);
    const QString old_base = QFileInfo(QString::fromStdString(old_source->name)).completeBaseName();
    Document copy = active.document;
    // Refers to an entry in the copy's store, so the fields below are set before the copy is moved
    // away.
    SmartObjectSource& added =
        copy.metadata().smart_object_store.add_embedded(read->uuid, read->name, read->file_type, read->bytes);
    added.creator = "    ";
    added.modified = true;
    const QString new_base = file.completeBaseName();
    const ContentsSwap swap{old_id, read->uuid, *decoded, resolution, false, nullptr, old_base, new_base};
    if (!take_swapped_copy(*this, active, std::move(copy), swap, tr("Replace Smart Object Contents"))) {
        return;
    }
    statusBar()->showMessage(tr("Replaced smart object contents with %1").arg(file.fileName()));
}

void MainWindow::embed_linked_smart_object() {
    if (!has_active_document()) {
        return;
    }
    select_only_layer_if_none_active();
    DocumentSession& active = session();
    const Layer* layer = active_linked_smart_object_layer(active.document);
    const SmartObjectSource* source =
        layer != nullptr ? active.document.metadata().smart_object_store.find(smart_object_source_uuid(*layer))
                         : nullptr;
    // A missing layer, a missing source and a source that is not linked all end in the same
    // message.
    if (source == nullptr || source->kind != 1) {
        show_status_error(tr("Select a linked smart object layer first"));
        return;
    }
    const QString name = QString::fromStdString(source->name);
    const std::optional<QString> path =
        resolve_smart_object_external_path(*source, smart_object_base_folder(active.file_path));
    if (!path) {
        show_status_error(
            tr("Linked file %1 was not found. Use Relink to File... to point it at a new location").arg(name));
        return;
    }
    // Regular files only, within the size limit and the memory budget.
    const std::optional<SmartObjectSource> read = load_smart_object_file_probe(*path);
    if (!read) {
        show_status_error(tr("Could not read %1").arg(*path));
        return;
    }
    // Id, name and type are copied now because removing the old entry below ends the life of what
    // "source" points to.
    const std::string old_id = source->uuid;
    std::string file_name = source->name;
    std::string file_type = source->file_type;
    // Unlike relink and replace, this edits the live document, so the snapshot is taken after the
    // last check that can fail and before the first change.
    push_undo_snapshot(active, tr("Embed Linked Smart Object"), 0);
    SmartObjectStore& store = active.document.metadata().smart_object_store;
    store.remove(old_id);
    const std::string new_id = generate_smart_object_uuid();
    // Only the bytes come from the file on disk; the name and type recorded for the link are kept.
    store.add_embedded(new_id, std::move(file_name), std::move(file_type), read->bytes);
    embed_layers(active.document.layers(), old_id, new_id);
    show_document_change(*this, active);
    statusBar()->showMessage(tr("Embedded linked smart object %1").arg(name));
}

}  // namespace velmor::ui
