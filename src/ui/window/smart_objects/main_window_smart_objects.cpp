// The main window's smart object commands: placing files as smart objects,
// refreshing every layer that shows a source, updating linked and
// re-rendering embedded smart objects, and the geometry guard.

#include <QFileInfo>
#include <QStatusBar>

#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "core/model/bit_depth.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/placed_layer_payload.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/layers/layer_content.h"
#include "ui/open/smart_object_sources.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The last entry lets the user pick a file of any type, so the filter is only a convenience.
// Whether a file can be placed is decided in place_file_as_smart_object, which classifies and
// decodes the contents.
constexpr const char* kPlaceFilter =
    "Embeddable Files (*.psd *.psb *.png *.jpg *.jpeg *.tif *.tiff *.bmp *.svg *.svgz);;All Files (*.*)";
// Limits in document pixels. The side limit applies to width and height alike, the offset limit to
// the left and top edges in both directions from zero.
constexpr double kMaxPlacedSide = 30000.0;
constexpr double kMaxPlacedOffset = 1000000.0;
constexpr const char* kRebuildFailed = "Could not rebuild the Smart Filter preview and cache";

// A size in document pixels, kept unrounded so that ratios survive the fitting and scaling steps.
struct PlacedSize {
    double width = 0.0;
    double height = 0.0;
};

// Runs once the final size and position are known, so explicit sizes, scales and offsets all pass
// the same test. The isfinite checks also stop NaN and infinity from a bad ratio. An 800 pixel
// wide image at scale 0.001 would be 0.8 pixels wide and is refused.
bool placement_in_range(double w, double h, double left, double top) {
    const auto side = [](double v) { return std::isfinite(v) && v >= 1.0 && v <= kMaxPlacedSide; };
    const auto offset = [](double v) { return std::isfinite(v) && std::abs(v) <= kMaxPlacedOffset; };
    return side(w) && side(h) && offset(left) && offset(top);
}

// The first matching option wins: both sides, width alone, height alone, scale, then the fitted
// size. One side alone keeps the natural ratio, so natural 400 x 200 with width 100 gives 100 x
// 50. Both sides together may distort the image. The scale multiplies the natural size, not the
// fitted one, so scale 1 can exceed the canvas.
PlacedSize chosen_size(const PlacedSize& natural, const PlacedSize& fitted,
                       const MainWindow::SmartObjectPlaceOptions& options) {
    if (options.width && options.height) {
        return {*options.width, *options.height};
    }
    if (options.width) {
        return {*options.width, natural.height * *options.width / natural.width};
    }
    if (options.height) {
        return {natural.width * *options.height / natural.height, *options.height};
    }
    if (options.scale) {
        return {natural.width * *options.scale, natural.height * *options.scale};
    }
    return fitted;
}

// The contents' resolution when they are a document, else 0 (each layer keeps its own).
double contents_resolution(const SmartObjectSource& source) {
    return source.bytes && psd::DocumentIo::can_read(*source.bytes) ? smart_object_source_dpi(source) : 0.0;
}

// Counts through nested groups. With linked set, only layers whose lock reason is "external"
// count; without it, only layers with no lock reason. A layer locked for some other reason is
// therefore counted in neither case.
int count_layers_showing(const std::vector<Layer>& layers, const std::string& source_id, bool linked) {
    int count = 0;
    for (const Layer& layer : layers) {
        count += count_layers_showing(layer.children(), source_id, linked);
        if (layer_is_smart_object(layer) && smart_object_source_uuid(layer) == source_id &&
            (smart_object_lock_reason(layer) == "external") == linked &&
            (linked || smart_object_lock_reason(layer).empty())) {
            ++count;
        }
    }
    return count;
}

}  // namespace

void MainWindow::place_embedded_file() {
    if (!has_active_document()) {
        return;
    }
    const QStringList files = get_open_file_names(this, tr("Place Embedded"), last_place_directory(), tr(kPlaceFilter),
                                                  nullptr, QStringLiteral("placeEmbeddedFileDialog"));
    if (files.isEmpty()) {
        return;
    }
    // Only the first file's path is remembered, even when several files are picked.
    remember_place_directory_for_path(files.front());
    place_picked_files_as_smart_objects(files, false);
}

void MainWindow::place_linked_file() {
    if (!has_active_document()) {
        return;
    }
    const QStringList files = get_open_file_names(this, tr("Place Linked"), last_place_directory(), tr(kPlaceFilter),
                                                  nullptr, QStringLiteral("placeLinkedFileDialog"));
    if (files.isEmpty()) {
        return;
    }
    remember_place_directory_for_path(files.front());
    place_picked_files_as_smart_objects(files, true);
}

// Skips the dialog and the remembered folder, but shares the rest of the path with the menu
// command, including the check for an active document and the messages.
void MainWindow::place_embedded_file_with_path(const QString& path) {
    place_picked_files_as_smart_objects({path}, false);
}

void MainWindow::place_linked_file_with_path(const QString& path) {
    place_picked_files_as_smart_objects({path}, true);
}

// Successes go to the status bar and failures to a message box, so a batch that partly works shows
// both. One bad file does not stop the files after it.
void MainWindow::place_picked_files_as_smart_objects(const QStringList& files, bool linked) {
    if (!has_active_document() || files.isEmpty()) {
        return;
    }
    std::vector<std::pair<QString, const SmartObjectSource*>> pairs;
    for (const QString& file : files) {
        // A null source means that the file is read from disk when its turn comes.
        pairs.emplace_back(file, nullptr);
    }
    SmartObjectPlaceOptions options;
    options.linked = linked;
    // Taken once for the whole batch, so all the files are centred on the same point. Without a
    // selection it stays empty and each file is centred in the document.
    options.center = selection_place_center(session());
    const SmartObjectBatchPlacement batch = place_files_as_smart_objects(
        session().id, pairs, options, linked ? tr("Place Linked") : tr("Place Embedded"));
    if (batch.placed.size() == 1) {
        statusBar()->showMessage((linked ? tr("Placed %1 as a linked smart object") : tr("Placed %1 as a smart object"))
                                     .arg(batch.placed.front()));
    } else if (batch.placed.size() > 1) {
        const int count = static_cast<int>(batch.placed.size());
        statusBar()->showMessage(linked ? tr("Placed %n file(s) as linked smart objects", nullptr, count)
                                        : tr("Placed %n file(s) as smart objects", nullptr, count));
    }
    if (!batch.problems.isEmpty()) {
        show_critical_message(this, tr("Place failed"), batch.problems.join(QLatin1Char('\n')),
                              linked ? QStringLiteral("placeLinkedFailedMessageBox")
                                     : QStringLiteral("placeEmbeddedFailedMessageBox"));
    }
}

// Places the files one after another under a single undo step. The session is passed by id and
// looked up again for each file, so the loop ends when it no longer exists or the window is being
// torn down. Files placed before that point stay in the returned batch.
MainWindow::SmartObjectBatchPlacement MainWindow::place_files_as_smart_objects(
    std::int64_t session_id, const std::vector<std::pair<QString, const SmartObjectSource*>>& files,
    const SmartObjectPlaceOptions& options, const QString& undo_label) {
    SmartObjectBatchPlacement batch;
    bool pushed = false;
    for (const auto& [path, pre_read] : files) {
        DocumentSession* session = session_with_id(session_id);
        if (tearing_down_ || session == nullptr) {
            break;
        }
        // Called by place_file_as_smart_object just before it swaps in the changed document, so
        // the snapshot holds the state before the first placed file. Later files see pushed set
        // and add no step. If every file fails earlier than this, the undo history is left alone.
        const auto commit = [this, session, &pushed, &undo_label] {
            if (!pushed) {
                push_undo_snapshot(*session, undo_label, 0);
                pushed = true;
            }
            return true;
        };
        QString error;
        if (place_file_as_smart_object(*session, path, options, commit, &error, pre_read)) {
            batch.placed.append(QFileInfo(path).fileName());
        } else {
            batch.problems.append(error);
        }
    }
    // Looked up afresh, because the session may have gone since the last file. The interface is
    // refreshed once per batch, and only when something was placed.
    DocumentSession* session = session_with_id(session_id);
    if (!batch.placed.isEmpty() && session != nullptr) {
        refresh_layer_list(false, {});
        refresh_layer_controls();
        if (active_canvas_ != nullptr) {
            active_canvas_->document_changed();
        }
        update_undo_redo_actions();
    }
    return batch;
}

// Builds the new layer and any store changes in a copy of the document and replaces
// session.document only at the very end, so a failure at any step leaves the session as it was.
// Returns the id of the new layer, or nullopt with the reason in error, which may be null.
// Refreshing the interface is left to the caller.
std::optional<std::uint64_t> MainWindow::place_file_as_smart_object(DocumentSession& session, const QString& path,
                                                                    const SmartObjectPlaceOptions& options,
                                                                    const std::function<bool()>& commit,
                                                                    QString* error,
                                                                    const SmartObjectSource* pre_read) {
    const auto fail = [error](const QString& text) -> std::optional<std::uint64_t> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    const QFileInfo file(path);
    const QString file_name = file.fileName();
    std::optional<SmartObjectSource> source;
    // A source read beforehand is copied and spares the read here. The path is still needed for
    // the layer name, the messages and the link target.
    if (pre_read != nullptr) {
        source = *pre_read;
    } else {
        source = load_smart_object_file_probe(path);
    }
    if (!source) {
        return fail(tr("Could not read %1").arg(path));
    }
    if (classify_smart_object_contents(*source) == SmartObjectContentClass::unsupported) {
        return fail(tr("Could not decode %1").arg(file_name));
    }
    const std::optional<QImage> decoded = decode_smart_object_source_image(*source);
    if (!decoded) {
        return fail(tr("Could not decode %1").arg(file_name));
    }
    Document copy = session.document;
    const double resolution = smart_object_source_dpi(*source);
    // Documents without a positive resolution count as 72 ppi. The natural size keeps the
    // contents' physical size: 600 pixels at 300 dpi are 2 inches, which is 144 pixels in a 72 ppi
    // document.
    const double document_ppi =
        copy.print_settings().horizontal_resolution > 0 ? copy.print_settings().horizontal_resolution : 72.0;
    const PlacedSize natural{decoded->width() * document_ppi / resolution,
                             decoded->height() * document_ppi / resolution};
    // Only shrinks, never enlarges. Contents of 2000 x 1000 in a 1000 x 800 document give factors
    // 0.5 and 0.8; the smaller one is used, so the result is 1000 x 500 and both sides fit.
    double f = 1.0;
    if (natural.width > copy.width() || natural.height > copy.height()) {
        f = std::min(copy.width() / natural.width, copy.height() / natural.height);
    }
    const PlacedSize fitted{natural.width * f, natural.height * f};
    const PlacedSize size = chosen_size(natural, fitted, options);
    // The centre is turned into a top left corner using the final size: centre x 300 with width
    // 100 gives left 250. An explicit left or top then overrides its own axis only, so the two can
    // be mixed.
    double left = options.center ? options.center->x() - size.width / 2 : (copy.width() - size.width) / 2;
    double top = options.center ? options.center->y() - size.height / 2 : (copy.height() - size.height) / 2;
    if (options.left) {
        left = *options.left;
    }
    if (options.top) {
        top = *options.top;
    }
    if (!placement_in_range(size.width, size.height, left, top)) {
        return fail(tr("The placed position or size is out of range"));
    }
    const bool vector = smart_object_contents_are_vector(*source);
    SmartObjectPlacement placement;
    // Four corners as x, y pairs, in the order top left, top right, bottom right, bottom left.
    placement.transform = {left, top, left + size.width, top, left + size.width, top + size.height,
                           left, top + size.height};
    // These are the pixel dimensions of the contents, not the placed size.
    // refresh_layer_for_source compares them with newly decoded contents to tell whether the
    // placement must be rescaled, so they must match the decoded image.
    placement.width = decoded->width();
    placement.height = decoded->height();
    placement.resolution = resolution;
    // 1 marks vector contents, 2 raster contents.
    placement.type = vector ? 1 : 2;
    placement.anti_alias = 16;

    SmartObjectStore& store = copy.metadata().smart_object_store;
    if (!options.linked) {
        // Embedding adds a new source under a fresh id each time, so placing the same file twice
        // gives two independent sources. The linked branch reuses an entry that already points at
        // the file.
        const std::string id = generate_smart_object_uuid();
        SmartObjectSource& added = store.add_embedded(id, source->name, source->file_type, source->bytes);
        added.creator = "    ";
        placement.source_uuid = id;
    } else {
        const QString base_folder = smart_object_base_folder(session.file_path);
        if (SmartObjectSource* linked = find_smart_object_link_for_file(store, file, base_folder)) {
            placement.source_uuid = linked->uuid;
            // The new layer is drawn from the file as it is now. If the file has changed since the
            // link was stamped, the older layers of this source are refreshed as well; otherwise
            // layers sharing one source would show different contents. This happens in the copy,
            // so it belongs to the same undo step as the placement.
            if (smart_object_link_changed_on_disk(*linked, file)) {
                stamp_smart_object_link(*linked, file);
                linked->modified = true;
                // The id is copied out of the store entry, so the refresh, which changes the
                // document, does not depend on a reference into it.
                const std::string id = linked->uuid;
                if (!refresh_smart_object_layers_for_source(
                        copy, id, *decoded,
                        classify_smart_object_contents(*source) == SmartObjectContentClass::document ? resolution
                                                                                                     : 0.0,
                        true, false, {}, &*source)) {
                    return fail(tr(kRebuildFailed));
                }
            }
        } else {
            // First link to this file in the document. Kind 1 is the value that the update
            // commands below require of a linked source; embedded ones have kind 0.
            SmartObjectSource added;
            added.kind = 1;
            added.uuid = generate_smart_object_uuid();
            added.creator = std::string(4, '\0');
            added.descriptor_version = 2;
            set_smart_object_link_target(added, file, base_folder);
            placement.source_uuid = added.uuid;
            store.add_external(added);
        }
    }

    std::optional<TransformedImage> drawn;
    try {
        QImage image = *decoded;
        // Vector contents are rendered for this placement instead of stretching the decoded
        // bitmap. If that gives no image, the bitmap is used after all.
        if (vector) {
            if (const std::optional<QImage> rendered = render_smart_object_vector_contents(*source, placement)) {
                image = *rendered;
            }
        }
        drawn = render_smart_object_pixels(smart_object_image_for_document(image, copy), placement,
                                           TransformInterpolation::bicubic, smart_object_render_clip(copy));
    } catch (const std::exception&) {
        // An exception while rendering ends up in the same failure path as an empty result.
        drawn.reset();
    }
    if (!drawn) {
        return fail(tr("Could not decode %1").arg(file_name));
    }
    // Allocated from the copy, so a failed placement uses up no id in the session's document.
    const std::uint64_t id = copy.allocate_layer_id();
    // completeBaseName drops only the last suffix, so "logo.v2.png" becomes the layer name
    // "logo.v2".
    const QString name = options.layer_name.isEmpty() ? file.completeBaseName() : options.layer_name;
    PixelBuffer pixels;
    try {
        pixels = pixels_from_image_at_depth(drawn->image, document_bit_depth(copy));
    } catch (const std::bad_alloc&) {
        return fail(tr("Could not decode %1").arg(file_name));
    }
    Layer layer(id, name.toStdString(), std::move(pixels));
    // The bounds come from the renderer's rectangle, which belongs to the pixels just produced,
    // and not from the unrounded left, top and size.
    layer.set_bounds(drawn->rect);
    // Identifies this one layer, whereas source_uuid may be shared by several layers that show the
    // same contents. The metadata and the block payload must carry the same value.
    const std::string placed = generate_smart_object_uuid();
    const char* block_key = options.linked ? "SoLE" : "SoLd";
    // The "external" lock reason is what later marks the layer as linked: the counting, refreshing
    // and updating code all test for it. Embedded layers get an empty reason, which leaves them
    // open to re-rendering.
    set_layer_smart_object_metadata(layer, placement, placed, block_key, options.linked ? "external" : "",
                                    "velmor_raster");
    // The centred, fitted rectangle as left, top, right, bottom, regardless of any size or
    // position options. It is handed over for vector contents only. A fitted size of 400 x 200 in
    // a 1000 x 800 document gives 300, 300, 700, 500.
    const std::array<double, 4> fitted_bounds{(copy.width() - fitted.width) / 2, (copy.height() - fitted.height) / 2,
                                              (copy.width() - fitted.width) / 2 + fitted.width,
                                              (copy.height() - fitted.height) / 2 + fitted.height};
    UnknownPsdBlock block;
    block.key = block_key;
    try {
        block.payload =
            psd::author_placed_layer_sold_payload(placement, placed, nullptr, vector ? &fitted_bounds : nullptr);
    } catch (const std::exception&) {
        return fail(tr("Could not decode %1").arg(file_name));
    }
    layer.unknown_psd_blocks().push_back(std::move(block));
    copy.add_layer(std::move(layer));
    // Each placed file becomes the active layer, so after a batch the last one placed is active.
    copy.set_active_layer(id);
    // Must come after everything that can fail and before the swap: the callback records the
    // document still held by the session. A refusal gives an empty error text and drops the copy.
    if (commit && !commit()) {
        return fail(QString());
    }
    session.document = std::move(copy);
    return id;
}

// Returns nullopt without a canvas or a selection, and the caller then falls back to the centre of
// the document.
std::optional<QPointF> MainWindow::selection_place_center(const DocumentSession& session) const {
    if (session.canvas == nullptr) {
        return std::nullopt;
    }
    const std::optional<QRect> rect = session.canvas->selected_document_rect();
    if (!rect) {
        return std::nullopt;
    }
    // Inclusive right and bottom edges: a selection of x 10 to 19 centres at 15.
    const double left = rect->left();
    const double top = rect->top();
    const double right = rect->right();
    const double bottom = rect->bottom();
    // An empty QRect has its right edge one less than its left, so it is turned away here.
    if (right < left || bottom < top) {
        return std::nullopt;
    }
    return QPointF(left + (right - left + 1) / 2, top + (bottom - top + 1) / 2);
}

namespace {

// The arguments of one refresh, bundled for the recursion. It holds references and a view, so it
// must not outlive the call that built it. A resolution of 0 keeps each layer's own, an empty
// new_source_id keeps the source, and a null vector_source means that the contents image is used
// as it is.
struct SourceRefresh {
    const std::string& source_id;
    const QImage& contents;
    double resolution;
    bool include_linked;
    bool new_placed_ids;
    std::string_view new_source_id;
    const SmartObjectSource* vector_source;
};

bool refresh_layer_for_source(Document& document, Layer& layer, const SourceRefresh& refresh);

// Visits children before their group and stops at the first failure. Layers handled before that
// keep their changes, so the document passed in must be a copy that can be dropped when this
// returns false.
bool refresh_layers_for_source(Document& document, std::vector<Layer>& layers, const SourceRefresh& refresh) {
    for (Layer& layer : layers) {
        // Only groups are asked for their mutable children, which counts as a change.
        if (!std::as_const(layer).children().empty() &&
            !refresh_layers_for_source(document, layer.children(), refresh)) {
            return false;
        }
        if (layer_is_smart_object(layer) && smart_object_source_uuid(layer) == refresh.source_id &&
            !refresh_layer_for_source(document, layer, refresh)) {
            return false;
        }
    }
    return true;
}

// Brings one layer in line with the new contents: rescales placement and warp if the dimensions
// changed, assigns new ids if asked, then renders and installs the preview. The order matters,
// since the rendering uses the updated placement and warp.
bool refresh_layer_for_source(Document& document, Layer& layer, const SourceRefresh& refresh) {
    const bool assigns_ids = refresh.new_placed_ids || !refresh.new_source_id.empty();
    const std::string reason = smart_object_lock_reason(layer);
    const bool passes = reason.empty() || (reason == "external" && refresh.include_linked);
    std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    // A layer that is locked or has no readable placement is normally skipped and counts as
    // success. When ids are being assigned it is a failure instead, because the layer would
    // silently keep its old id.
    if (!passes || !placement) {
        return !assigns_ids;
    }
    // Read before a new id is written below, since the old one is needed at the end to find the
    // stored filter effects.
    const std::string old_placed = smart_object_placed_uuid(layer);
    std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(layer);
    const double w = refresh.contents.width();
    const double h = refresh.contents.height();
    // Differences of up to half a pixel count as the same size, so 400.3 against 400 changes
    // nothing, while 400 against 800 rescales. The old placement is kept in before because the
    // warp has to be converted from the old dimensions. The new resolution is applied only in this
    // branch.
    if (std::abs(placement->width - w) > 0.5 || std::abs(placement->height - h) > 0.5) {
        const SmartObjectPlacement before = *placement;
        *placement = rescaled_smart_object_placement(
            before, w, h, refresh.resolution > 0 ? refresh.resolution : before.resolution);
        store_smart_object_placement(layer, *placement);
        mark_layer_smart_object_block_dirty(layer);
        warp = rescaled_warp_for_replaced_contents(warp, before, w, h);
        if (warp) {
            layer.metadata()["velmor.smart_object.warp"] = serialize_smart_object_warp(*warp);
        }
    }
    // The placement was read from the layer earlier, so the new source id has to be set in both
    // the metadata and the local copy used for rendering.
    if (!refresh.new_source_id.empty()) {
        layer.metadata()["velmor.smart_object"] = std::string(refresh.new_source_id);
        placement->source_uuid = std::string(refresh.new_source_id);
        mark_layer_smart_object_block_dirty(layer);
    }
    if (refresh.new_placed_ids) {
        layer.metadata()["velmor.smart_object.placed"] = generate_smart_object_uuid();
        mark_layer_smart_object_block_dirty(layer);
    }
    QImage pixels = refresh.contents;
    // Rendering vector contents afresh is done only when the layer has no warp with mesh points. A
    // warped layer starts from the decoded image, and the preview renderer applies the warp.
    if (refresh.vector_source != nullptr && (!warp || warp->x.empty())) {
        if (const std::optional<QImage> vector =
                render_smart_object_vector_contents(*refresh.vector_source, *placement)) {
            pixels = *vector;
        }
    }
    std::optional<SmartObjectLayerPreview> preview = render_smart_object_image_preview(
        pixels, *placement, warp, TransformInterpolation::bicubic, layer.smart_filter_stack(), document);
    if (!preview || !install_smart_object_layer_preview(document, layer, std::move(*preview), true, nullptr)) {
        return false;
    }
    // With a new placed id, the effects entry stored under the old id no longer belongs to this
    // layer and is removed. If find_unique gives nothing, there is nothing to remove and the
    // refresh still succeeds.
    if (refresh.new_placed_ids && !old_placed.empty() && old_placed != smart_object_placed_uuid(layer)) {
        SmartFilterEffectsStore& effects = document.metadata().smart_filter_effects_store;
        if (effects.find_unique(old_placed) != nullptr && !effects.remove(old_placed)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Also returns true when no layer shows the source. After false the document may be half updated,
// so callers in this file pass a copy and discard it.
bool MainWindow::refresh_smart_object_layers_for_source(Document& document, const std::string& source_id,
                                                        const QImage& contents, double resolution,
                                                        bool include_linked, bool new_placed_ids,
                                                        std::string_view new_source_id,
                                                        const SmartObjectSource* vector_source) {
    const SourceRefresh refresh{source_id, contents, resolution, include_linked,
                                new_placed_ids, new_source_id, vector_source};
    return refresh_layers_for_source(document, document.layers(), refresh);
}

// Reads the linked file again and refreshes each layer that shows the same source, not just the
// given one. Works on a copy and calls commit before the swap, as placing does. Returns the number
// of linked layers showing the source, or 0 with the reason in error.
int MainWindow::update_linked_smart_object(DocumentSession& session, std::uint64_t layer_id,
                                           const std::function<bool()>& commit, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
        return 0;
    };
    const Layer* layer = session.document.find_layer(layer_id);
    if (layer == nullptr || !layer_is_smart_object(*layer) || smart_object_lock_reason(*layer) != "external") {
        return fail(tr("This layer is not a linked smart object"));
    }
    const std::string source_id = smart_object_source_uuid(*layer);
    const SmartObjectSource* source = session.document.metadata().smart_object_store.find(source_id);
    if (source == nullptr || source->kind != 1) {
        return fail(tr("This layer is not a linked smart object"));
    }
    const QString base_folder = smart_object_base_folder(session.file_path);
    // Resolved on each update, relative to the document's own folder, so an unsaved or moved
    // document can lead to a different result.
    const std::optional<QString> path = resolve_smart_object_external_path(*source, base_folder);
    if (!path) {
        return fail(tr("Linked file %1 was not found. Use Relink to File... to point it at a new location")
                        .arg(QString::fromStdString(source->name)));
    }
    const std::optional<SmartObjectSource> read = load_smart_object_file_probe(*path);
    if (!read) {
        return fail(tr("Could not read %1").arg(*path));
    }
    const std::optional<QImage> decoded = decode_smart_object_source_image(*read);
    if (!decoded) {
        return fail(tr("Could not decode %1").arg(*path));
    }
    const double resolution = contents_resolution(*read);
    Document copy = session.document;
    if (SmartObjectSource* stored = copy.metadata().smart_object_store.find(source_id)) {
        // The stamp records the state of the file just read. Without it, a later placement of the
        // same file would still find the link changed and refresh the layers again.
        stamp_smart_object_link(*stored, QFileInfo(*path));
        stored->modified = true;
    }
    if (!refresh_smart_object_layers_for_source(copy, source_id, *decoded, resolution, true, false, {}, &*read)) {
        return fail(tr(kRebuildFailed));
    }
    // Counted before commit and the move, while the copy still holds the layers.
    const int count = count_layers_showing(copy.layers(), source_id, true);
    if (commit && !commit()) {
        return fail(QString());
    }
    session.document = std::move(copy);
    return count;
}

// Draws the previews again from the bytes stored in the document, without reading a file. Linked
// layers are left out by passing false for include_linked. The copy, the commit and the return
// value work as in update_linked_smart_object.
int MainWindow::rerender_embedded_smart_object(DocumentSession& session, std::uint64_t layer_id,
                                               const std::function<bool()>& commit, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
        return 0;
    };
    const Layer* layer = session.document.find_layer(layer_id);
    const SmartObjectSource* source =
        layer != nullptr && layer_is_smart_object(*layer)
            ? session.document.metadata().smart_object_store.find(smart_object_source_uuid(*layer))
            : nullptr;
    if (source == nullptr || source->kind != 0 || !source->bytes || source->bytes->empty()) {
        return fail(tr("This layer is not an embedded smart object"));
    }
    if (!smart_object_lock_reason(*layer).empty()) {
        return fail(tr("This smart object cannot be re-rendered"));
    }
    const std::optional<QImage> decoded = decode_smart_object_source_image(*source);
    if (!decoded) {
        return fail(tr("Could not decode %1").arg(QString::fromStdString(source->name)));
    }
    const double resolution = contents_resolution(*source);
    const std::string source_id = source->uuid;
    Document copy = session.document;
    const SmartObjectSource* stored = copy.metadata().smart_object_store.find(source_id);
    // Copied by value, because the refresh changes the document whose store the pointer leads
    // into.
    const SmartObjectSource vector_source = *stored;
    if (!refresh_smart_object_layers_for_source(copy, source_id, *decoded, resolution, false, false, {},
                                                &vector_source)) {
        return fail(tr(kRebuildFailed));
    }
    const int count = count_layers_showing(copy.layers(), source_id, false);
    if (commit && !commit()) {
        return fail(QString());
    }
    session.document = std::move(copy);
    return count;
}

void MainWindow::update_smart_object_content() {
    if (!has_active_document()) {
        return;
    }
    const Layer* layer = linked_smart_object_layer_for_command();
    if (layer == nullptr) {
        return;
    }
    DocumentSession& active = session();
    const SmartObjectSource* source =
        active.document.metadata().smart_object_store.find(smart_object_source_uuid(*layer));
    // Taken before the update, which replaces the document and leaves both source and layer
    // pointing at freed data. Neither may be used after the call.
    const QString name = source != nullptr ? QString::fromStdString(source->name) : QString();
    QString error;
    const int count = update_linked_smart_object(
        active, layer->id(),
        [this, &active] {
            push_undo_snapshot(active, tr("Update Smart Object Content"), 0);
            return true;
        },
        &error);
    if (count > 0) {
        refresh_layer_list(false, {});
        refresh_layer_controls();
        if (active.canvas != nullptr) {
            active.canvas->document_changed();
        }
        statusBar()->showMessage(tr("Updated smart object content from %1").arg(name));
    } else {
        show_status_error(error);
    }
}

// Called for a session that edits the contents of a linked smart object; carries the saved file
// back into the parent document. The undo step and the modified mark go to the parent, not to the
// session that was saved.
void MainWindow::refresh_external_smart_object_after_save(DocumentSession& session) {
    if (!session.smart_object_link || session.file_path.isEmpty()) {
        return;
    }
    DocumentSession* parent = session_with_id(session.smart_object_link->parent_session_id);
    if (parent == nullptr) {
        // The parent has been closed. Dropping the link makes later saves return at the first
        // check.
        session.smart_object_link.reset();
        return;
    }
    const std::string source_id = session.smart_object_link->source_id;
    const SmartObjectSource* source = parent->document.metadata().smart_object_store.find(source_id);
    if (source == nullptr || source->kind != 1) {
        return;
    }
    const std::optional<SmartObjectSource> read = load_smart_object_file_probe(session.file_path);
    // If the saved file cannot be read or decoded, the parent simply keeps its previous contents.
    const std::optional<QImage> decoded = read ? decode_smart_object_source_image(*read) : std::nullopt;
    if (!decoded) {
        return;
    }
    const double resolution = contents_resolution(*read);
    Document copy = parent->document;
    if (SmartObjectSource* stored = copy.metadata().smart_object_store.find(source_id)) {
        // Sets the target again instead of only stamping it, so the link follows the path the
        // session was saved under, expressed from the parent's folder.
        set_smart_object_link_target(*stored, QFileInfo(session.file_path),
                                     smart_object_base_folder(parent->file_path));
    }
    if (!refresh_smart_object_layers_for_source(copy, source_id, *decoded, resolution, true, false, {}, &*read)) {
        show_status_error(tr(kRebuildFailed));
        return;
    }
    // The history state is put together by hand from the parent's old document, revision and
    // selection. It must be recorded before the copy is moved in, or undo would return to the new
    // contents.
    SessionHistory::State state;
    state.document = parent->document;
    state.revision = parent->revision;
    if (parent->canvas != nullptr) {
        state.selection = parent->canvas->capture_selection_snapshot();
    }
    record_history_push(*parent, std::move(state), tr("Update Smart Object Content"));
    parent->document = std::move(copy);
    if (parent->canvas != nullptr) {
        parent->canvas->document_changed();
    }
    mark_session_modified(*parent);
    // The history panel is refreshed only when the parent is the document on show.
    if (active_canvas_ != nullptr && parent->canvas == active_canvas_) {
        refresh_history_panel();
    }
    statusBar()->showMessage(tr("Saved %1 and updated %2")
                                 .arg(QFileInfo(session.file_path).fileName(),
                                      parent->title.isEmpty() ? tr("Untitled") : parent->title));
}

// Works directly on the session's document and records no undo step. An empty string means
// success.
void MainWindow::rerender_smart_object_previews(DocumentSession& session) {
    const QString problem = rerender_document_smart_object_previews(session.document, TransformInterpolation::bicubic,
                                                                    smart_object_base_folder(session.file_path));
    if (!problem.isEmpty()) {
        show_status_error(problem);
    }
}

QString MainWindow::linked_smart_object_problem_message(const Document& document, const Layer& layer,
                                                        const QString& base_folder) const {
    return linked_smart_object_problem_text(document, layer, base_folder);
}

// Returns true when the change must not go ahead, and has then already told the user why, so the
// caller only has to stop. Without an active document it returns false. Smart filters are tested
// first, so a document with both obstacles reports those. Smart objects that could be parsed do
// not block the change.
bool MainWindow::refuse_document_geometry_change() {
    if (!has_active_document()) {
        return false;
    }
    const Document& active = session().document;
    if (document_contains_smart_filters(active)) {
        show_status_error(tr("Rasterize Smart Filters before changing document geometry"));
        return true;
    }
    if (document_contains_unparsed_smart_objects(active)) {
        show_status_error(tr("Rasterize Smart Objects before changing document geometry"));
        return true;
    }
    return false;
}

}  // namespace velmor::ui
