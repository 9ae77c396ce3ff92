/*
 * Wraps layers in a smart object, duplicates a smart object with contents of its own, and unpacks
 * one into a group of layers. Each command first refuses what it can't handle, then does its work
 * on a copy of the document; replace_document records the undo step and swaps the copy in, so a
 * refusal on the way merely discards the copy. Wrapping saves the layers as embedded PSB bytes and
 * leaves one rendered layer with a placement. Unpacking goes the other way: it decodes the bytes
 * and carries the layers through the transform given by the placement's four corners.
 */
#include "ui/window/smart_objects/smart_object_conversions.h"

#include <QCoreApplication>
#include <QImage>
#include <QPolygonF>
#include <QTransform>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/edit/vector_transform.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "core/vector/vector_content.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/placed_layer_payload.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/transform_resamplers.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/layers/layer_content.h"
#include "ui/open/smart_object_sources.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/localization.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Lets the free functions here use MainWindow's translation context; `n` selects the plural form.
QString tr(const char* text, const char* disambiguation = nullptr, int n = -1) {
    return MainWindow::tr(text, disambiguation, n);
}

// Depth first, each list from the bottom up, a layer before its children.
void collect(const std::vector<Layer>& layers, const std::vector<std::uint64_t>& ids,
             std::vector<const Layer*>& collected, Rect& bounds) {
    for (const Layer& layer : layers) {
        // The search goes on below a match, so a list naming both a group and its child would
        // collect the child twice. convert_to_smart_object reduces the selection to its roots
        // beforehand; an id that is not in the tree is simply not found.
        if (std::find(ids.begin(), ids.end(), layer.id()) != ids.end()) {
            collected.push_back(&layer);
            const Rect r = layer_render_bounds(layer);
            // An empty rectangle is left out of the union, so a layer without pixels doesn't
            // stretch the area towards its own position.
            if (!r.empty()) {
                bounds = bounds.empty() ? r : unite_rect(bounds, r);
            }
        }
        collect(layer.children(), ids, collected, bounds);
    }
}

// The layer (and its subtree) carried from the contents' pixel space onto the
// placement through `transform`, which is affine and no whole-pixel move.
void map_unpacked_layer_tree(Document& document, Layer& layer, const QTransform& transform,
                             TransformInterpolation interpolation) {
    // The mask has bounds of its own and is mapped separately from the layer's pixels, for groups
    // too. Qt applies the left factor first: a mask at (10, 20) under a scale of 2 has its corner
    // at (20, 40).
    if (layer.mask() && !layer.mask()->pixels.empty()) {
        LayerMask& mask = *layer.mask();
        const QTransform placed = QTransform::fromTranslate(mask.bounds.x, mask.bounds.y) * transform;
        TransformedMask mapped = resample_transformed_gray8(mask.pixels, mask.default_color, placed, interpolation);
        mask.pixels = std::move(mapped.pixels);
        mask.bounds = mapped.rect;
    }
    // A group has nothing further to map itself; its children are each mapped by the same
    // transform, as they are all in the contents' coordinates.
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            map_unpacked_layer_tree(document, child, transform, interpolation);
        }
        return;
    }
    // Qt's order, in which x' = m11*x + m21*y + dx. A scale of 2 with a move by (5, 7) is {2, 0,
    // 0, 2, 5, 7}.
    const std::array<double, 6> m{transform.m11(), transform.m12(), transform.m21(),
                                  transform.m22(), transform.dx(),  transform.dy()};
    const Rect canvas{0, 0, document.width(), document.height()};
    // A shape is carried through its vector data and its pixels are not resampled here.
    if (layer_is_vector_shape(layer)) {
        transform_layer_vector_data(document, layer, m, canvas, 1.0);
    } else {
        if (!layer.pixels().empty()) {
            // The old bounds are copied before set_bounds replaces them; the text transform below
            // needs them too.
            const Rect bounds = layer.bounds();
            const QTransform placed = QTransform::fromTranslate(bounds.x, bounds.y) * transform;
            const TransformedImage mapped =
                resample_transformed_rgba8(qimage_from_pixel_buffer(layer.pixels()), placed, interpolation);
            layer.set_pixels(pixels_from_image_native(mapped.image));
            layer.set_bounds(mapped.rect);
            if (layer_is_text(layer)) {
                // The text keeps its place through the composed transform.
                const auto& metadata = layer.metadata();
                // The first of the two keys that holds a readable transform wins. With neither,
                // the text is taken to start unrotated and unscaled at the layer's old top left
                // corner.
                std::optional<LayerAffineTransform> base;
                for (const char* key : {"velmor.text.transform", "velmor.psd.text.transform"}) {
                    const auto found = metadata.find(key);
                    if (!base && found != metadata.end()) {
                        base = parse_layer_affine_transform(found->second);
                    }
                }
                const LayerAffineTransform origin{1, 0, 0, 1, static_cast<double>(bounds.x),
                                                  static_cast<double>(bounds.y)};
                // The result goes under the key that is looked up first, so it takes precedence
                // over a transform that came from the PSD.
                layer.metadata()["velmor.text.transform"] =
                    serialize_layer_affine_transform(compose_layer_affine_transform(m, base.value_or(origin)));
            }
        }
        // A vector mask on an ordinary layer has to move with the pixels it cuts out; shapes have
        // already been handled above.
        if (layer.vector_mask() != nullptr) {
            transform_layer_vector_data(document, layer, m, canvas, 1.0);
        }
    }
    // A nested smart object keeps its source and gets a mapped placement. Its kept block still
    // describes the old placement, hence the dirty mark.
    if (layer_is_smart_object(layer)) {
        if (const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer)) {
            store_smart_object_placement(layer, transformed_smart_object_placement(*placement, m));
            mark_layer_smart_object_block_dirty(layer);
            layer.metadata()["velmor.smart_object.raster_status"] = "velmor_raster";
            // Only an unlocked smart object is rendered again from its source, which avoids the
            // loss of resampling. A locked one stays with the pixels resampled above.
            if (smart_object_lock_reason(layer).empty()) {
                (void)refresh_smart_object_layer_preview(document, layer, interpolation, false, QString(), nullptr);
            }
        }
    }
}

// One undo step, then the prepared copy becomes the document.
void replace_document(MainWindow& window, Document copy, const QString& label, const QString& done) {
    // The snapshot has to come first, as it records the document that the next line overwrites.
    // Layer pointers a caller holds into the old document must not be used after this call.
    window.push_undo_snapshot(label);
    window.document() = std::move(copy);
    window.refresh_layer_list(false);
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
    window.statusBar()->showMessage(done);
}

// Checks the whole tree under each top-level layer, so a filtered smart object inside a group is
// found as well.
bool contents_hold_smart_filters(const Document& contents) {
    return std::any_of(contents.layers().begin(), contents.layers().end(),
                       [](const Layer& layer) { return layer_tree_contains_smart_filters(layer); });
}

}  // namespace

// Replaces the layers by one smart object that takes over the id, name and list position of the
// last one collected, the topmost. False for a refusal, with the document unchanged.
bool convert_layers_to_smart_object(MainWindow& window, const std::vector<std::uint64_t>& layer_ids) {
    if (!window.has_active_document()) {
        return false;
    }
    // Even the checks run on the copy, since the pointers collected below must point into the tree
    // that is going to be changed.
    Document copy = window.document();
    for (const std::uint64_t id : layer_ids) {
        const Layer* layer = std::as_const(copy).find_layer(id);
        if (layer != nullptr && layer_tree_contains_smart_filters(*layer)) {
            window.show_status_error(
                tr("Smart Objects with Smart Filters cannot be wrapped in another Smart Object yet"));
            return false;
        }
    }
    std::vector<const Layer*> collected;
    Rect bounds;
    collect(std::as_const(copy).layers(), layer_ids, collected, bounds);
    // Two separate refusals: no id matched a layer, or the matching layers cover no area, as with
    // adjustments alone.
    if (collected.empty()) {
        window.show_status_error(tr("Select layers to convert to a smart object"));
        return false;
    }
    if (bounds.empty()) {
        window.show_status_error(tr("The selected layers have no pixels to convert"));
        return false;
    }
    // Read now, because the layer that `collected` points to is overwritten further down.
    const std::uint64_t new_id = collected.back()->id();
    const std::string name = collected.back()->name();

    // The contents are exactly as large as the united bounds. With bounds at (30, 40) and 200 by
    // 100 in size, they measure 200 by 100 and a layer at (50, 60) moves to (20, 20).
    Document contents(bounds.width, bounds.height, copy.format());
    contents.print_settings().horizontal_resolution = copy.print_settings().horizontal_resolution;
    contents.print_settings().vertical_resolution = copy.print_settings().vertical_resolution;
    for (const Layer* layer : collected) {
        Layer moved = *layer;
        offset_copied_layer_tree(moved, -bounds.x, -bounds.y, bounds.width, bounds.height);
        // Nested smart objects find their sources by id in the store of the document they are in,
        // so the contents need their own entries for the sources these layers use. The same goes
        // for the patterns below.
        std::vector<SmartObjectSource> sources;
        collect_referenced_smart_object_sources(moved, copy.metadata().smart_object_store, sources);
        for (const SmartObjectSource& source : sources) {
            contents.metadata().smart_object_store.adopt(source);
        }
        std::vector<PatternResource> patterns;
        collect_referenced_pattern_resources(moved, copy.metadata().pattern_store, patterns);
        for (const PatternResource& pattern : patterns) {
            contents.metadata().pattern_store.adopt(pattern);
        }
        contents.add_layer(std::move(moved));
    }
    std::vector<std::uint8_t> bytes;
    try {
        // The large document format matches the "8BPB" type and the .psb name under which the
        // bytes are stored.
        psd::WriteOptions options;
        options.psb = true;
        options.keep_source_color_mode = true;
        bytes = psd::DocumentIo::write_layered_rgb8(contents, options);
    } catch (const std::exception& error) {
        show_critical_message(&window, tr("Convert failed"), translate_data_text(error.what()),
                              QStringLiteral("convertSmartObjectFailedMessageBox"));
        return false;
    }
    // Rendering the contents, not the document, keeps whatever lies beneath the layers out of the
    // new layer's pixels. The image is then brought to the document's bit depth.
    const QImage rendered = qimage_from_document(contents, true).convertToFormat(QImage::Format_RGBA8888);
    PixelBuffer pixels = pixels_from_image_at_depth(rendered, document_bit_depth(copy));

    const std::string source_id = generate_smart_object_uuid();
    // A nameless layer gives "Layer.psb"; the new layer itself keeps the empty name.
    const std::string file_name = (name.empty() ? std::string("Layer") : name) + ".psb";
    copy.metadata().smart_object_store.add_embedded(
        source_id, file_name, "8BPB", std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    SmartObjectPlacement placement;
    placement.source_uuid = source_id;
    const double x = bounds.x;
    const double y = bounds.y;
    const double w = bounds.width;
    const double h = bounds.height;
    // Corners run clockwise from the top left. Bounds at (30, 40), 200 by 100, give {30, 40, 230,
    // 40, 230, 140, 30, 140}, so the contents sit unscaled where the layers were.
    // convert_smart_object_to_layers relies on the same order.
    placement.transform = {x, y, x + w, y, x + w, y + h, x, y + h};
    placement.width = w;
    placement.height = h;
    placement.resolution = copy.print_settings().horizontal_resolution;

    const std::optional<LayerLocation> place = find_layer_location(copy.layers(), new_id);
    if (!place) {
        window.refresh_layer_list(false);
        return false;
    }
    Layer wrapped(new_id, name, std::move(pixels));
    wrapped.set_bounds(bounds);
    // This id names the placement, not the source. The layer's metadata and the block authored
    // below must carry the same one.
    const std::string placed = generate_smart_object_uuid();
    set_layer_smart_object_metadata(wrapped, placement, placed, "SoLd", "", "velmor_raster");
    UnknownPsdBlock block;
    block.key = "SoLd";
    block.payload = psd::author_placed_layer_sold_payload(placement, placed, nullptr, nullptr);
    wrapped.unknown_psd_blocks().push_back(std::move(block));
    (*place->siblings)[place->index] = std::move(wrapped);
    // The others are removed only after the new layer is in place, because removing a sibling
    // first could shift the index found above.
    for (const std::uint64_t id : layer_ids) {
        if (id != new_id) {
            copy.remove_layer(id);
        }
    }
    copy.set_active_layer(new_id);

    replace_document(window, std::move(copy), tr("Convert to Smart Object"),
                     tr("Converted to a smart object; click its badge to edit its contents"));
    return true;
}

// The duplicate gets a source entry of its own, so editing the contents of one leaves the other as
// it is.
void new_smart_object_via_copy(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    window.select_only_layer_if_none_active();
    Document copy = window.document();
    const std::optional<std::uint64_t> active = copy.active_layer_id();
    const Layer* layer = active ? std::as_const(copy).find_layer(*active) : nullptr;
    if (layer == nullptr || !layer_is_smart_object(*layer)) {
        window.show_status_error(tr("Select a smart object layer first"));
        return;
    }
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*layer);
    // A missing placement and missing contents are told apart to give different messages. Past
    // both tests `source` is known to be set.
    const SmartObjectSource* source =
        placement ? copy.metadata().smart_object_store.find(placement->source_uuid) : nullptr;
    if (placement && (source == nullptr || source->kind != 0 || source->bytes == nullptr)) {
        window.show_status_error(tr("This smart object's contents are not embedded in the document"));
        return;
    }
    if (!placement) {
        window.show_status_error(tr("This smart object can only be preserved, not edited"));
        return;
    }
    // Checked before anything is added: the clone needs the filter records that belong to the
    // original.
    if (!smart_filter_records_available_for_clone(*layer, copy.metadata().smart_filter_effects_store)) {
        window.show_status_error(tr("Smart Filter cache data could not be duplicated safely"));
        return;
    }
    const std::string new_source = generate_smart_object_uuid();
    // Copied first because `source` points into the store that the next call adds to; it is not
    // read again afterwards.
    const std::string creator = source->creator;
    // Both entries share the same read-only bytes at first. That doesn't tie them together, since
    // committing an edit puts in a new byte vector instead of changing the old one.
    SmartObjectSource& added =
        copy.metadata().smart_object_store.add_embedded(new_source, source->name, source->file_type, source->bytes);
    added.creator = creator;
    const std::optional<LayerLocation> place = find_layer_location(copy.layers(), *active);
    if (!place) {
        window.refresh_layer_list(false);
        return;
    }
    // Cloned from a copy, not from the element in the tree, whose storage may move during the
    // call.
    const Layer original = (*place->siblings)[place->index];
    std::optional<Layer> clone = clone_layer_tree_with_document_ids(copy, original);
    if (!clone) {
        window.show_status_error(tr("Smart Filter cache data could not be duplicated safely"));
        return;
    }
    clone->set_name(original.name() + " copy");
    clone->set_link_group(0);
    // Only the source id differs, so the copy lies exactly over the original. The dirty mark is
    // needed because the cloned block still names the old source.
    SmartObjectPlacement moved = *placement;
    moved.source_uuid = new_source;
    store_smart_object_placement(*clone, moved);
    mark_layer_smart_object_block_dirty(*clone);
    // Read before the clone is moved into the tree.
    const std::uint64_t clone_id = clone->id();
    // The clone may have moved the tree's storage: find the place again.
    const std::optional<LayerLocation> again = find_layer_location(copy.layers(), *active);
    if (!again) {
        window.refresh_layer_list(false);
        return;
    }
    // Lists run from the bottom up, so one past the original's index is directly above it.
    again->siblings->insert(again->siblings->begin() + static_cast<std::ptrdiff_t>(again->index) + 1,
                            std::move(*clone));
    copy.set_active_layer(clone_id);
    replace_document(window, std::move(copy), tr("New Smart Object via Copy"),
                     tr("Created an independent smart object copy"));
}

// Replaces the smart object by a group holding its contents' layers. A whole-pixel move is done
// while the layers are copied; any other affine placement is applied to them once the group is in
// the tree.
void convert_smart_object_to_layers(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    // Text editing and a running free transform are finished before the document is read, since
    // both can change the very layer that is converted.
    window.finish_active_text_editor();
    // The layers come from the placement the user sees.
    if (CanvasWidget* canvas = window.active_canvas(); canvas != nullptr && canvas->free_transform_active()) {
        canvas->commit_free_transform();
    }
    window.select_only_layer_if_none_active();
    const Document& document = window.document();
    const std::optional<std::uint64_t> active = document.active_layer_id();
    const Layer* layer = active ? document.find_layer(*active) : nullptr;
    if (layer == nullptr || !layer_is_smart_object(*layer)) {
        window.show_status_error(tr("Select a smart object layer first"));
        return;
    }
    const std::string lock = smart_object_lock_reason(*layer);
    const QString warped =
        tr("A warped or perspective Smart Object can't be converted to layers; rasterize it instead");
    if (lock == "external") {
        window.show_status_error(tr("Embed the linked Smart Object before converting it to layers"));
        return;
    }
    // The lock reason gives one cause only, so the filters are also looked for directly.
    if (lock == "filters" || layer_tree_contains_smart_filters(*layer)) {
        window.show_status_error(tr("Delete the Smart Filters before converting this Smart Object to layers"));
        return;
    }
    if (lock == "warp" || lock == "non_affine") {
        window.show_status_error(warped);
        return;
    }
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*layer);
    // Covers the remaining lock reasons as well as an unlocked layer whose placement can't be
    // read.
    if (!lock.empty() || !placement) {
        window.show_status_error(tr("This smart object can only be preserved, not edited"));
        return;
    }
    const SmartObjectSource* source = document.metadata().smart_object_store.find(placement->source_uuid);
    if (source == nullptr || source->kind != 0 || source->bytes == nullptr) {
        window.show_status_error(tr("This smart object's contents are not embedded in the document"));
        return;
    }
    std::optional<Document> contents = decode_smart_object_source_document(*source);
    if (!contents) {
        window.show_status_error(tr("Could not decode the embedded smart object contents"));
        return;
    }
    // A width or height of zero would leave no rectangle to map onto the placement.
    if (contents->layers().empty() || contents->width() < 1 || contents->height() < 1) {
        window.show_status_error(tr("The smart object's contents have no layers to convert"));
        return;
    }
    const double w = contents->width();
    const double h = contents->height();
    const SmartObjectQuad& q = placement->transform;
    QTransform transform;
    // Maps the contents' pixel rectangle onto the placement's corners. For 200 by 100 contents and
    // corners {30, 40, 130, 40, 130, 90, 30, 90} that is a scale of 0.5 and a move by (30, 40).
    // Corners that form no parallelogram give a projective transform, which is refused.
    if (!QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}),
                                QPolygonF({QPointF(q[0], q[1]), QPointF(q[2], q[3]), QPointF(q[4], q[5]),
                                           QPointF(q[6], q[7])}),
                                transform) ||
        transform.type() == QTransform::TxProject) {
        window.show_status_error(warped);
        return;
    }
    // The tolerance absorbs rounding in the matrix: across 10,000 pixels, a difference of 1e-6
    // shifts the far edge by 0.01 pixel.
    constexpr double kEpsilon = 1e-6;
    const bool translation = std::abs(transform.m11() - 1) < kEpsilon && std::abs(transform.m22() - 1) < kEpsilon &&
                             std::abs(transform.m12()) < kEpsilon && std::abs(transform.m21()) < kEpsilon;
    // A pure move is rounded to whole pixels, so the layers are copied without resampling: a shift
    // of 29.6 becomes 30.
    const QPoint offset = translation ? QPoint(static_cast<int>(std::lround(transform.dx())),
                                               static_cast<int>(std::lround(transform.dy())))
                                      : QPoint(0, 0);
    // Smart filters in the contents are accepted only when the layers land exactly where they
    // were, with no move at all.
    if (!(translation && offset.isNull()) && contents_hold_smart_filters(*contents)) {
        window.show_status_error(tr("The contents contain Smart Filters, which can't be moved out of the Smart Object "
                                    "yet"));
        return;
    }

    const Layer smart_object = *layer;
    Document copy = document;
    copy.set_active_layer(smart_object.id());
    std::vector<std::uint64_t> top_ids;
    // Ids are listed from the top down, the reverse of the stored order; filling the group further
    // down reverses it again.
    for (auto it = contents->layers().rbegin(); it != contents->layers().rend(); ++it) {
        top_ids.push_back(it->id());
    }
    // The offset is zero unless the placement is a pure move; in the other cases the layers arrive
    // in the contents' coordinates and are mapped later.
    CrossDocumentLayerPlacement options;
    options.offset = offset;
    options.keep_names = true;
    const QString path = window.session().file_path;
    QString error;
    const std::vector<std::uint64_t> copied = copy_layers_between_documents(
        *contents, path, top_ids, copy, path, options, [] { return true; }, &error);
    const QString failed = tr("Could not convert the smart object to layers");
    if (copied.empty()) {
        window.show_status_error(error.isEmpty() ? failed : error);
        return;
    }
    // The id comes from the copy, which the group will belong to. The group takes over the smart
    // object's appearance, so that its layers are shown, clipped and blended as the single layer
    // was.
    Layer group(copy.allocate_layer_id(), smart_object.name(), LayerKind::group);
    group.set_visible(smart_object.visible());
    group.set_clipped(smart_object.clipped());
    group.set_opacity(smart_object.opacity());
    group.set_fill_opacity(smart_object.fill_opacity());
    // A pass-through group would let its children blend one by one with the layers below, whereas
    // the smart object was blended as a whole.
    group.set_blend_mode(smart_object.blend_mode() == BlendMode::pass_through ? BlendMode::normal
                                                                              : smart_object.blend_mode());
    group.set_lock_flags(smart_object.lock_flags());
    group.set_color_label(smart_object.color_label());
    // The masks of the smart object are already in document coordinates and are copied as they
    // are. The mapping below visits only the group's children, so it leaves them alone.
    if (smart_object.mask()) {
        group.set_mask(*smart_object.mask());
        const auto linked = smart_object.metadata().find("velmor.mask_linked");
        if (linked != smart_object.metadata().end()) {
            group.metadata()["velmor.mask_linked"] = linked->second;
        }
    }
    if (smart_object.vector_mask() != nullptr) {
        group.set_vector_mask(*smart_object.vector_mask());
        mark_layer_vector_block_dirty(group);
    }
    group.layer_style() = smart_object.layer_style();
    std::vector<Layer> taken;
    // The copied layers were inserted into the document's tree; they are taken out again here to
    // become children of the group.
    for (const std::uint64_t id : copied) {
        if (std::optional<Layer> out = take_layer_from_tree(copy.layers(), id)) {
            taken.push_back(std::move(*out));
        }
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        group.add_child(std::move(*it));
    }
    // Looked up only now, because taking layers out of the tree can shift the smart object's
    // index.
    const std::optional<LayerLocation> place = find_layer_location(copy.layers(), smart_object.id());
    if (!place) {
        window.show_status_error(failed);
        return;
    }
    const std::uint64_t group_id = group.id();
    (*place->siblings)[place->index] = std::move(group);
    Layer* placed_group = copy.find_layer(group_id);
    // Mapping waits until the group is in the tree, since it works on the document's own layers. A
    // translation was already applied through the offset.
    if (!translation && placed_group != nullptr) {
        for (Layer& child : placed_group->children()) {
            map_unpacked_layer_tree(copy, child, transform, TransformInterpolation::bicubic);
        }
    }
    copy.set_active_layer(group_id);
    // The count is that of the top-level layers taken; moving them into the group left the size of
    // the vector unchanged.
    replace_document(window, std::move(copy), tr("Convert to Layers"),
                     tr("Converted the smart object to %n layer(s)", nullptr, static_cast<int>(taken.size())));
    window.refresh_document_info();
}

// The menu command: it settles pending edits and the target layer, then leaves the work and its
// messages to convert_layers_to_smart_object.
void convert_to_smart_object(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    window.finish_active_text_editor();
    if (!window.require_target_layer(tr("Convert to Smart Object"))) {
        return;
    }
    // Reduced to the roots, so a layer selected along with its group is wrapped once, as part of
    // the group.
    const std::vector<std::uint64_t> ids =
        root_drop_layer_ids(std::as_const(window.document()).layers(), window.selected_or_active_layer_ids());
    (void)convert_layers_to_smart_object(window, ids);
}

}  // namespace velmor::ui
