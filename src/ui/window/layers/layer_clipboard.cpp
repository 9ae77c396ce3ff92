/*
 * Moves layer content between the open document, an in-app payload and the system clipboard, for
 * the copy, copy merged, cut and paste commands. A copy stores either pixels cut to the selection
 * or whole layer trees with the resources they refer to, then puts a flattened 8-bit image on the
 * system clipboard for other programs. The signature of that image is remembered, so a later
 * clipboard change shows whether the payload is still current. A paste prefers the payload, then
 * SVG, then a plain image. Checks that can refuse a command mostly run before the undo snapshot,
 * so a refusal leaves the document as it was.
 */
#include "ui/window/layers/layer_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPolygonF>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "core/edit/artboards.h"
#include "core/model/bit_depth.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/sample_access.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "formats/svg/svg_reader.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/new_document_settings.h"
#include "ui/open/svg_pending_images.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/render/render_profile.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/memory_budgets.h"
#include "ui/smart_objects/transferred_links.h"
#include "ui/text/imported_text_layers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Looks strings up in the window's translation context, because the callers here are free
// functions without a tr() of their own.
QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// Kept on a child of the window so the window's header stays as it is.
class ClipboardState : public QObject {
public:
    // The window owns this object as its parent, and the object name is how find_state()
    // recognises it. Passing this as the context of the connection ends the connection together
    // with the object, so the lambda does not outlive the window it refers to.
    explicit ClipboardState(MainWindow& window) : QObject(&window) {
        setObjectName(QStringLiteral("layerClipboardState"));
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            connect(clipboard, &QClipboard::dataChanged, this,
                    [&window] { clear_internal_clipboard_on_external_change(window); });
        }
    }
    // What was last copied inside the program. While it is absent, a paste reads the system
    // clipboard alone.
    std::optional<ClipboardPayload> payload;
    // Has three states. Absent means no image was written for the payload, empty means the system
    // clipboard was left without an image, and filled holds the size and pixels of the image
    // written there.
    std::optional<QByteArray> signature;
};

// Gives null until something has been stored for this window. The name must stay equal to the one
// set in the constructor, or each call to state() would create another object.
ClipboardState* find_state(const MainWindow& window) {
    return window.findChild<ClipboardState*>(QStringLiteral("layerClipboardState"), Qt::FindDirectChildrenOnly);
}

// Creates the holder on first use. The bare new does not leak, because the constructor hands the
// object to the window.
ClipboardState& state(MainWindow& window) {
    if (ClipboardState* found = find_state(window)) {
        return *found;
    }
    return *new ClipboardState(window);
}

// Keeps the order of the ids and does no sorting, so the result runs top to bottom only if the ids
// do. Ids that are no longer in the document are dropped. The pointers lead into the document and
// must not be used after its layers change.
std::vector<const Layer*> find_layers_top_to_bottom(const Document& document, const std::vector<std::uint64_t>& ids) {
    std::vector<const Layer*> found;
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = document.find_layer(id)) {
            found.push_back(layer);
        }
    }
    return found;
}

// An empty document with the same canvas, format and metadata, so that copied layers placed in it
// render against the same resources as in their own document.
Document scratch_document(const Document& document) {
    Document scratch(document.width(), document.height(), document.format());
    scratch.metadata() = document.metadata();
    return scratch;
}

// Pixels of any depth as an 8-bit straight RGBA image for other programs.
QImage display_image(const PixelBuffer& pixels) {
    if (pixels.empty()) {
        return {};
    }
    QImage image(pixels.width(), pixels.height(), QImage::Format_RGBA8888);
    std::vector<float> row(static_cast<std::size_t>(pixels.width()) * 4);
    for (int y = 0; y < pixels.height(); ++y) {
        load_rgba_row(pixels, y, 0, pixels.width(), DeepDomain::display, row);
        std::uint8_t* out = image.scanLine(y);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Rounds first and clamps second, so 254.6 becomes 255 and an out-of-range 256.3 also
            // ends at 255 instead of wrapping to 0 in the byte.
            out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(row[i]), 0L, 255L));
        }
    }
    return image;
}

// An unattended window gets the message in its status only. Otherwise it goes to the status bar
// and to a message box.
void report_empty_copy_area(MainWindow& window, const QString& title, const QString& message) {
    if (window.unattended_automation()) {
        window.show_status_error(message);
        return;
    }
    window.statusBar()->showMessage(message);
    (void)show_warning_message(&window, title, message, QMessageBox::Ok, QMessageBox::Ok,
                               QStringLiteral("copyEmptySelectionMessageBox"));
}

void report_empty_copy_area(MainWindow& window, bool cut) {
    if (cut) {
        report_empty_copy_area(window, text("Cut"),
                               text("Could not complete the Cut command because the selected area is empty."));
    } else {
        report_empty_copy_area(window, text("Copy"),
                               text("Could not complete the Copy command because the selected area is empty."));
    }
}

// Centred on the point, then kept inside the canvas (centred when larger).
int clamp_axis(double position, int size, int canvas) {
    if (canvas - size < 0) {
        return static_cast<int>(std::floor((canvas - size) / 2.0));
    }
    return static_cast<int>(std::round(std::clamp(position, 0.0, static_cast<double>(canvas - size))));
}

// Where pasted pixels go, both on the canvas and in the layer stack.
struct PastedPixelsPlace {
    // Top-left corner in document coordinates, already clamped to the canvas.
    QPoint position;
    // The layer to insert after. It can differ from the selected layer when the selection lies on
    // another artboard.
    std::optional<std::uint64_t> anchor;
    std::optional<std::uint64_t> above_artboard;  // stand right above it at the top level
};

QPoint rect_top_left(const Rect& rect) { return {rect.x, rect.y}; }

// Picks the place by the first rule that fits: the centre of the selection, the artboard that owns
// the anchor layer, the place the pixels were copied from, or the centre of the view. Internal is
// null when the pixels came from another program. An active canvas is required, and its selection
// is read here, so callers must not clear it beforehand.
PastedPixelsPlace pasted_pixels_place(MainWindow& window, const ClipboardPayload* internal, int w, int h,
                                      bool in_place, std::optional<std::uint64_t> anchor) {
    CanvasWidget& canvas = *window.active_canvas();
    const Document& document = window.document();
    PastedPixelsPlace result{{}, anchor, std::nullopt};
    const QRectF view = canvas.view_content_rect();
    QPointF centre = canvas.document_position_f(view.center());
    std::optional<QPointF> position;
    const Layer* owner = anchor ? artboard_owning_layer(document, *anchor) : nullptr;
    // Paste in place ignores the selection, since the original position is what counts there.
    const std::optional<QRect> selection = in_place ? std::nullopt : canvas.selected_document_rect();
    if (selection) {
        centre = QPointF(selection->x() + selection->width() / 2.0, selection->y() + selection->height() / 2.0);
        // floor() is needed because a plain cast rounds towards zero: a centre at -0.5 would land
        // on pixel 0, inside the canvas, instead of on -1.
        const Layer* under = artboard_at(document, static_cast<int>(std::floor(centre.x())),
                                         static_cast<int>(std::floor(centre.y())));
        // When the selection lies on a different artboard than the anchor, the pasted layer moves
        // to that artboard. When it lies on none, the layer must leave the anchor's artboard and
        // goes above it. In the remaining cases the anchor stays as given.
        if (under != nullptr && under != owner) {
            result.anchor = under->id();
        } else if (under == nullptr && owner != nullptr) {
            result.above_artboard = owner->id();
        }
    } else if (owner != nullptr) {
        // With no selection, the artboard of the anchor layer replaces the view as the thing to
        // centre on.
        const Rect board = owner->artboard()->bounds;
        centre = QPointF(board.x + board.width / 2.0, board.y + board.height / 2.0);
        if (in_place && internal != nullptr) {
            QPoint origin(internal->origin_x, internal->origin_y);
            if (internal->artboard_origin) {
                // Keeps the offset within the artboard rather than the absolute position. Pixels
                // copied at 120,40 from an artboard at 100,0 and pasted onto one at 500,0 are
                // moved by 400,0 and land at 520,40, again 20,40 from the corner.
                origin += rect_top_left(board) - *internal->artboard_origin;
            }
            position = QPointF(origin);
        }
    } else if (internal != nullptr) {
        const QPointF origin(internal->origin_x, internal->origin_y);
        QPolygonF visible;
        // The corners are mapped one by one into a polygon, so the test below also holds when the
        // view does not map to an upright rectangle in the document.
        for (const QPointF corner : {view.topLeft(), view.topRight(), view.bottomRight(), view.bottomLeft()}) {
            visible << canvas.document_position_f(corner);
        }
        const bool same_session = internal->source_session_id == window.session().id;
        // An ordinary paste returns to the original place only within the same session and only if
        // the middle of the pasted area would be in view there. Otherwise the result could appear
        // off screen, so the centre of the view is used.
        if (in_place || (same_session && visible.containsPoint(origin + QPointF(w / 2.0, h / 2.0), Qt::OddEvenFill))) {
            position = origin;
        }
    }
    // A centre of 50,50 with pixels of 20 x 10 gives a top-left corner of 40,45.
    const QPointF place = position.value_or(QPointF(centre.x() - w / 2.0, centre.y() - h / 2.0));
    result.position = {clamp_axis(place.x(), w, document.width()), clamp_axis(place.y(), h, document.height())};
    return result;
}

// The artboard under the area's centre, by its top-left corner.
std::optional<QPoint> artboard_origin_at(const Document& document, Rect area) {
    const Layer* board = artboard_at(document, area.x + area.width / 2, area.y + area.height / 2);
    return board != nullptr ? std::optional<QPoint>(rect_top_left(board->artboard()->bounds)) : std::nullopt;
}

// The pasted layers become the selected rows, so the next paste lands above them.
void finish_paste(MainWindow& window, const std::vector<std::uint64_t>& pasted, const QString& message) {
    window.refresh_layer_list();
    window.select_layers_in_layer_list(pasted, pasted.front(), false);
    window.refresh_layer_controls();
    window.active_canvas()->document_changed();
    window.statusBar()->showMessage(message);
}

// SVG from the system clipboard as shape layers; false when it holds none or it does not read.
bool paste_svg_from_clipboard(MainWindow& window, std::optional<std::uint64_t> anchor) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (mime == nullptr) {
        return false;
    }
    // The proper SVG type is tried first. Plain text is the fallback, for SVG source copied from
    // an editor.
    QByteArray bytes = mime->data(QStringLiteral("image/svg+xml"));
    if (bytes.isEmpty() && mime->hasText()) {
        const QString whole = mime->text();
        const QString trimmed = whole.trimmed();
        if (trimmed.startsWith(QStringLiteral("<svg")) ||
            (trimmed.startsWith(QStringLiteral("<?xml")) && whole.contains(QStringLiteral("<svg")))) {
            // Trimming serves only the test above; the reader gets the text as it was copied,
            // encoded as UTF-8.
            bytes = whole.toUtf8();
        }
    }
    if (bytes.isEmpty()) {
        return false;
    }
    Document imported;
    // Text that merely looks like SVG can fail to read. Nothing in the open document has been
    // touched yet, so returning false lets the caller go on to try an image.
    try {
        imported = svg::DocumentIo::read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())),
                                         nullptr);
    } catch (const std::exception&) {
        return false;
    }
    QList<QString> warnings;
    // Images and text still pending after the read are dealt with in the imported document, before
    // its layers are cloned into the target.
    decode_pending_svg_images(imported.layers(), warnings);
    render_pending_svg_text_layers(imported);
    if (imported.layers().empty()) {
        return false;
    }
    // Placed after the last return of false, so a clipboard without usable SVG leaves no undo step
    // behind.
    window.push_undo_snapshot(text("Paste shape"));
    window.active_canvas()->clear_selection();
    Document& target = window.document();
    // The patterns must be in the target's store before the loop, because the shapes are rendered
    // below from that store.
    for (const PatternResource& pattern : imported.metadata().pattern_store.patterns) {
        target.metadata().pattern_store.adopt(pattern);
    }
    std::set<std::string> names;
    collect_layer_names(target.layers(), names);
    const Rect canvas{0, 0, target.width(), target.height()};
    std::vector<std::uint64_t> pasted;
    // Runs from the bottom layer up. Each inserted layer becomes the anchor for the next one,
    // which keeps the stacking order, while pasted is filled from the front so that it ends with
    // the topmost layer first.
    for (const Layer& layer : imported.layers()) {
        std::optional<Layer> clone = clone_layer_tree_with_document_ids(target, layer);
        if (!clone) {
            continue;
        }
        // A name is changed only when it is taken. Each name used is added to the set, so two
        // imported layers with the same name do not end up alike either.
        if (names.contains(clone->name())) {
            clone->set_name(next_duplicate_name(clone->name(), names));
        }
        names.insert(clone->name());
        render_copied_vector_content(*clone, canvas, target.metadata().pattern_store);
        // The id is read before the layer is moved into the document, as the clone must not be
        // used afterwards.
        const std::uint64_t id = clone->id();
        insert_layer_after_anchor(target, std::move(*clone), anchor);
        target.set_active_layer(id);
        anchor = id;
        pasted.insert(pasted.begin(), id);
    }
    window.refresh_layer_list();
    // If no layer could be cloned the list is empty, and front() would be undefined.
    if (!pasted.empty()) {
        window.select_layers_in_layer_list(pasted, pasted.front(), false);
    }
    window.refresh_layer_controls();
    window.active_canvas()->document_changed();
    // Calls translate() directly because the plural form %n needs a count, which text() does not
    // pass on.
    window.statusBar()->showMessage(QCoreApplication::translate(
        "velmor::ui::MainWindow", "Pasted %n SVG shape layer(s)", nullptr, static_cast<int>(pasted.size())));
    return true;
}


// Pastes whole layer trees from the payload. It returns true even when it refuses with an error,
// so the caller treats the paste as handled. The payload must hold at least one layer, which the
// caller checks.
bool paste_layers(MainWindow& window, const ClipboardPayload& payload, bool in_place,
                  std::optional<std::uint64_t> anchor) {
    Document& document = window.document();
    // All layers are checked before the snapshot, so missing filter records stop the paste while
    // the document is still unchanged.
    for (const Layer& layer : payload.layers) {
        if (!smart_filter_records_available_for_clone(layer, document.metadata().smart_filter_effects_store,
                                                      &payload.smart_filter_records)) {
            window.show_status_error(text("Smart Filter cache data could not be duplicated safely"));
            return true;
        }
    }
    // The payload's own sources stay as copied; a failure changes nothing.
    std::vector<SmartObjectSource> sources = payload.smart_object_sources;
    // Filled while the links are prepared and applied to each clone below, so that the pasted
    // layers refer to the sources as they are stored in this document.
    SmartObjectLinkMap link_map;
    if (const QString problem = prepare_transferred_links(sources, payload.source_path, window.session().file_path,
                                                          document.metadata().smart_object_store, link_map);
        !problem.isEmpty()) {
        window.show_status_error(problem);
        return true;
    }
    std::set<std::string> names;
    collect_layer_names(document.layers(), names);
    // The document changes from here on, so a failure after this point has to be undone, not just
    // reported.
    window.push_undo_snapshot(in_place ? text("Paste in Place") : text("Paste"));
    window.active_canvas()->clear_selection();
    Document& target = window.document();
    // Sources and patterns go in before the layers that refer to them.
    for (const SmartObjectSource& source : sources) {
        target.metadata().smart_object_store.adopt(source);
    }
    for (const PatternResource& pattern : payload.pattern_resources) {
        adopt_copied_pattern(target.metadata().pattern_store, pattern);
    }
    // One allocator serves the whole loop. It starts from the ids already in the document, and the
    // clones draw from it in turn.
    PhotoshopLayerIdAllocator psd_ids = PhotoshopLayerIdAllocator::from_layers(target.layers());
    // The map and the counter are shared by all pasted roots, so that layers linked to each other
    // can stay linked across separate trees. New group numbers begin past the largest in use: if
    // that is 4, the first new group is 5, which keeps copies from joining groups of the document.
    std::map<std::uint32_t, std::uint32_t> link_numbers;
    std::uint32_t next_link_group = largest_link_group(target.layers()) + 1;
    std::vector<std::uint64_t> pasted;
    // The payload lists the topmost layer first, so it is walked backwards. With A above B, B is
    // inserted after the anchor and then A after B, and pasted ends as A, B.
    for (auto it = payload.layers.rbegin(); it != payload.layers.rend(); ++it) {
        std::optional<Layer> clone =
            clone_layer_tree_with_document_ids(target, *it, &payload.smart_filter_records, &psd_ids);
        if (!clone) {
            // Layers from earlier rounds may already be in the document. Undoing to the snapshot
            // removes them together with the adopted resources, so a paste is all or nothing.
            window.undo();
            window.show_status_error(text("Smart Filter cache data could not be duplicated safely"));
            return true;
        }
        // Unlike the SVG paste, the duplicate name is asked for without first testing for a clash.
        // Adding the result to the set keeps the next layer from getting the same name.
        clone->set_name(next_duplicate_name(it->name(), names));
        names.insert(clone->name());
        remap_copied_links(*clone, link_map);
        // The source document may have had another bit depth, and layers must match the one they
        // live in.
        convert_layer_depth(*clone, target.format().depth);
        separate_copied_link_groups(*clone, link_numbers, next_link_group);
        const std::uint64_t id = clone->id();
        insert_layer_after_anchor(target, std::move(*clone), anchor);
        target.set_active_layer(id);
        anchor = id;
        pasted.insert(pasted.begin(), id);
    }
    finish_paste(window, pasted, text("Pasted %1 layer(s)").arg(payload.layers.size()));
    return true;
}

}  // namespace

// RGBA at the layer's depth over the area: the layer's pixels with alpha
// times its enabled layer mask and the selection's coverage.
namespace {

// An empty buffer stands for full coverage, so callers without a selection need no special case.
// Otherwise the first channel runs from 0 to 255, and 51 gives 0.2.
float coverage_at_pixel(const PixelBuffer& coverage, int x, int y) {
    return coverage.empty() ? 1.0F : coverage.pixel(x, y)[0] / 255.0F;
}

// The result has the size of the area, not of the layer. Opacity and blend mode are not applied
// here.
PixelBuffer pixels_of_layer_in_area(const Layer& layer, Rect area, const PixelBuffer& coverage) {
    // Four channels are forced even for a layer without alpha, because coverage and mask need an
    // alpha to go into.
    const PixelFormat format{layer.pixels().format().color_model, layer.pixels().format().depth, 4};
    PixelBuffer out(area.width, area.height, format);
    const Rect bounds = layer.bounds();
    // Uses the size of the pixel buffer, not of the bounds, so the row reads below stay within the
    // stored pixels.
    const Rect shared = intersect_rect(area, Rect{bounds.x, bounds.y, layer.pixels().width(), layer.pixels().height()});
    // A negative width would turn into a huge size in the cast, hence the lower limit of 0.
    std::vector<float> row(static_cast<std::size_t>(std::max(shared.width, 0)) * 4);
    const DeepDomain domain = deep_domain_for(format.depth);
    const bool masked = layer.mask().has_value() && !layer.mask()->disabled;
    for (int y = shared.y; y < shared.y + shared.height; ++y) {
        load_rgba_row(layer.pixels(), y - bounds.y, shared.x - bounds.x, shared.width, domain, row);
        for (int x = 0; x < shared.width; ++x) {
            // Three coordinate systems meet here: coverage counts from the area, layer pixels from
            // the layer's bounds, and the mask uses document positions. With the area at 10 and
            // the layer at 14, the first shared column reads coverage column 4, layer column 0 and
            // mask position 14.
            float alpha = coverage_at_pixel(coverage, shared.x - area.x + x, y - area.y);
            if (masked) {
                alpha *= layer_mask_alpha_at(layer, shared.x + x, y, LayerMaskParts{true, false});
            }
            row[static_cast<std::size_t>(x) * 4 + 3] *= alpha;
        }
        store_rgba_row(out, y - area.y, shared.x - area.x, shared.width, domain, row);
    }
    return out;
}

// The coverage must be empty or at least as large as the pixels, with both starting at the same
// corner. Only alpha changes, since the colours are not multiplied by alpha.
void scale_alpha_by_coverage(PixelBuffer& pixels, const PixelBuffer& coverage) {
    std::vector<float> row(static_cast<std::size_t>(pixels.width()) * 4);
    const DeepDomain domain = deep_domain_for(pixels.format().depth);
    for (int y = 0; y < pixels.height(); ++y) {
        load_rgba_row(pixels, y, 0, pixels.width(), domain, row);
        for (int x = 0; x < pixels.width(); ++x) {
            row[static_cast<std::size_t>(x) * 4 + 3] *= coverage_at_pixel(coverage, x, y);
        }
        store_rgba_row(pixels, y, 0, pixels.width(), domain, row);
    }
}

}  // namespace

// Stops at the first pixel with alpha above zero. A buffer without rows counts as invisible.
bool has_visible_pixels(const PixelBuffer& pixels) {
    std::vector<float> row(static_cast<std::size_t>(pixels.width()) * 4);
    for (int y = 0; y < pixels.height(); ++y) {
        load_rgba_row(pixels, y, 0, pixels.width(), DeepDomain::display, row);
        for (int x = 0; x < pixels.width(); ++x) {
            if (row[static_cast<std::size_t>(x) * 4 + 3] > 0.0F) {
                return true;
            }
        }
    }
    return false;
}

// A single layer is read directly, so it keeps its raw pixels without opacity or blending. Several
// layers are composited as the document would show them. Both ways give pixels at the document's
// depth and the size of the area.
PixelBuffer copy_pixels_from_layers(const Document& document, const std::vector<const Layer*>& bottom_first,
                                    Rect area, const PixelBuffer& coverage) {
    if (bottom_first.size() == 1) {
        PixelBuffer pixels = pixels_of_layer_in_area(*bottom_first.front(), area, coverage);
        if (pixels.format().depth != document.format().depth) {
            pixels = convert_pixel_buffer_depth(pixels, document.format().depth, SampleKind::color);
        }
        return pixels;
    }
    Document scratch = scratch_document(document);
    for (const Layer* layer : bottom_first) {
        // The layer list of a document runs from bottom to top, which is why the sources must
        // arrive in that order.
        scratch.layers().push_back(*layer);
    }
    // Must stay in scope until the rendering below is done, as it governs the depth at which the
    // document is rendered.
    const ScopedDocumentDepthRender deep;
    PixelBuffer pixels = pixels_from_image_at_depth(
        qimage_from_document_rect(scratch, QRect(area.x, area.y, area.width, area.height), true),
        document.format().depth);
    // Coverage is applied once to the finished composite. Applied to each layer instead, two
    // opaque layers at a coverage of 0.5 would add up to an alpha of 0.75 in place of 0.5.
    scale_alpha_by_coverage(pixels, coverage);
    return pixels;
}

// Clears the selected pixels of the layer: to transparency, or towards the
// background colour where transparency is locked. Returns the changed area.
Rect clear_selected_pixels(Layer& layer, Rect area, const PixelBuffer& coverage, const QColor& background) {
    const Rect bounds = layer.bounds();
    const Rect shared = intersect_rect(area, Rect{bounds.x, bounds.y, layer.pixels().width(), layer.pixels().height()});
    // Also keeps an empty overlap from reaching the row buffer, whose size is computed from the
    // width.
    if (shared.empty()) {
        return {};
    }
    const bool lock = layer_locks_transparent_pixels(layer);
    // A layer without an alpha channel cannot become transparent, so it is filled with the
    // background colour just like a locked one.
    const bool has_alpha = layer.pixels().format().channel_count >= 4;
    const DeepDomain domain = deep_domain_for(layer.pixels().format().depth);
    std::array<float, 3> fill{static_cast<float>(background.red()), static_cast<float>(background.green()),
                              static_cast<float>(background.blue())};
    // Linear samples are also kept on a 0 to 255 scale, so the colour is decoded and scaled back.
    // A background value of 128 becomes about 55; 0 and 255 stay as they are.
    if (domain == DeepDomain::linear) {
        for (float& sample : fill) {
            sample = static_cast<float>(srgb_decode(sample / 255.0) * 255.0);
        }
    }
    PixelBuffer& pixels = layer.pixels();
    std::vector<float> row(static_cast<std::size_t>(shared.width) * 4);
    for (int y = shared.y; y < shared.y + shared.height; ++y) {
        load_rgba_row(pixels, y - bounds.y, shared.x - bounds.x, shared.width, domain, row);
        for (int x = 0; x < shared.width; ++x) {
            const float amount = coverage_at_pixel(coverage, shared.x - area.x + x, y - area.y);
            float* pixel = row.data() + static_cast<std::size_t>(x) * 4;
            // With a coverage of 0.2, a colour sample of 200 over a black background moves to 160.
            // In the transparent case an alpha of 255 drops to 204 and the colour is left alone.
            // Partly selected edges therefore fade instead of being cut hard.
            if (lock || !has_alpha) {
                for (int c = 0; c < 3; ++c) {
                    pixel[c] += (fill[static_cast<std::size_t>(c)] - pixel[c]) * amount;
                }
            } else {
                pixel[3] *= 1.0F - amount;
            }
        }
        store_rgba_row(pixels, y - bounds.y, shared.x - bounds.x, shared.width, domain, row);
    }
    // In document coordinates. It is the whole overlap, even where the coverage was zero and no
    // pixel changed.
    return shared;
}

// Builds a byte string that is equal exactly when two images have the same size and the same RGBA
// pixels. An image without pixels gives an empty string, which the clipboard state uses to mean
// that no image is there.
QByteArray clipboard_image_signature(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        return {};
    }
    // Brings the image to one format first, so the same pixels match even if the clipboard returns
    // them in another layout.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    bytes.reserve(8 + rgba.width() * rgba.height() * 4);
    // The size goes in front because the pixels alone do not tell a 2 x 8 image from a 4 x 4 one.
    // Each value takes four bytes, lowest first, so 300 is written as 2C 01 00 00.
    for (const std::int32_t value : {rgba.width(), rgba.height()}) {
        const auto u = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(static_cast<char>((u >> shift) & 0xFFU));
        }
    }
    for (int y = 0; y < rgba.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), static_cast<qsizetype>(rgba.width()) * 4);
    }
    return bytes;
}

// The pointer leads into the window's state and is valid only until the payload is replaced or
// reset. Null means that nothing was copied in the program, or that it has since been superseded.
const ClipboardPayload* clipboard_payload(const MainWindow& window) {
    const ClipboardState* found = find_state(window);
    return found != nullptr && found->payload ? &*found->payload : nullptr;
}

// Leaves the signature untouched. Copies call set_system_clipboard_image() right after this to
// record the matching one; with an outdated signature, the next clipboard change would discard the
// payload.
void set_clipboard_payload(MainWindow& window, ClipboardPayload payload) { state(window).payload = std::move(payload); }

void set_system_clipboard_image(MainWindow& window, const QImage& image) {
    ClipboardState& held = state(window);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return;
    }
    // Without blocking, this program's own write would be reported as a change and could drop the
    // payload that was just stored.
    const bool blocked = clipboard->blockSignals(true);
    if (image.isNull()) {
        clipboard->clear();
    } else {
        clipboard->setImage(image);
    }
    // Taken from what the clipboard returns, not from the image passed in, since later checks
    // compare against the same kind of read. It also covers a notification that arrives after the
    // signals are unblocked: the content still matches and the payload stays.
    held.signature = clipboard_image_signature(clipboard->image());
    // Restores the earlier state instead of simply unblocking, in case a caller had blocked the
    // signals already.
    clipboard->blockSignals(blocked);
}

// Goes through the null image so that the signature becomes empty rather than absent. The payload
// is not touched.
void clear_system_clipboard(MainWindow& window) { set_system_clipboard_image(window, QImage()); }

// Takes ownership of the data: the clipboard receives it, or it is deleted here when there is no
// clipboard.
void set_system_clipboard_mime(MainWindow& window, QMimeData* mime) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        const bool blocked = clipboard->blockSignals(true);
        clipboard->setMimeData(mime);
        clipboard->blockSignals(blocked);
    } else {
        delete mime;
    }
    // The new content did not come from a layer copy, so an older payload must not win over it at
    // the next paste. This is done by hand because the blocked signal cannot do it.
    if (ClipboardState* held = find_state(window)) {
        held->payload.reset();
        held->signature.reset();
    }
}

// Runs whenever the clipboard reports a change, and decides whether that change is real. The
// payload survives only if the clipboard still shows what this program put there.
void clear_internal_clipboard_on_external_change(MainWindow& window) {
    ClipboardState* held = find_state(window);
    if (held == nullptr) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (held->signature && clipboard != nullptr) {
        if (!held->signature->isEmpty()) {
            if (clipboard_image_signature(clipboard->image()) == *held->signature) {
                return;
            }
        } else {
            // An empty signature means the copy left no image on the clipboard. The payload is
            // then current as long as the clipboard offers no format at all.
            const QMimeData* mime = clipboard->mimeData();
            if (mime == nullptr || mime->formats().isEmpty()) {
                return;
            }
        }
    }
    // Reached with no signature, without a clipboard, or when the content differs. The next paste
    // then reads the system clipboard.
    held->payload.reset();
    held->signature.reset();
}

// Flattens copied layers into one image, trimmed to its visible pixels. Gives a null image when
// there is nothing to show, and the caller then clears the system clipboard while keeping the
// layers in the payload.
QImage render_layers_for_system_clipboard(const MainWindow& window, const std::vector<Layer>& layers) {
    if (layers.empty() || !window.has_active_document()) {
        return {};
    }
    Document scratch = scratch_document(window.document());
    bool group = false;
    std::optional<Rect> united;
    // The copied layers come topmost first while the document wants the bottom one first, hence
    // the reverse walk.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        scratch.layers().push_back(*it);
        if (it->kind() == LayerKind::group) {
            group = true;
        } else {
            united = united ? unite_rect(*united, it->bounds()) : it->bounds();
        }
    }
    const Rect canvas{0, 0, scratch.width(), scratch.height()};
    // One group is enough to render the whole canvas, because the bounds of groups are not part of
    // the union. Without groups the union of the layer bounds is used, cut to the canvas.
    const Rect area = group ? canvas : intersect_rect(canvas, united.value_or(Rect{}));
    if (area.empty()) {
        return {};
    }
    const QImage rendered = qimage_from_document_rect(scratch, QRect(area.x, area.y, area.width, area.height), true)
                                .convertToFormat(QImage::Format_ARGB32);
    // The extents start inside out, so the first visible pixel sets all four. If none is found,
    // right stays at -1, which is tested after the loop.
    int left = rendered.width();
    int top = rendered.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < rendered.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rendered.constScanLine(y));
        for (int x = 0; x < rendered.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    // Both edges are included, so columns 3 to 7 give a width of 5.
    return rendered.copy(left, top, right - left + 1, bottom - top + 1);
}

// Returns true only when something was put on the clipboard. The cut flag affects just the wording
// of the empty-area message; the pixels are removed by cut_selected_pixels().
bool copy_selected_pixels(MainWindow& window, bool cut) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return false;
    }
    // Comes before any layer is looked up, so text still being edited is part of what gets copied.
    window.finish_active_text_editor();
    window.select_only_layer_if_none_active();
    const Document& document = window.document();
    const std::vector<std::uint64_t> roots =
        root_drop_layer_ids(document.layers(), window.selected_or_active_layer_ids());
    const std::vector<const Layer*> found = find_layers_top_to_bottom(document, roots);
    if (found.empty()) {
        window.show_status_error(text("Select a layer to copy"));
        return false;
    }
    CanvasWidget& canvas = *window.active_canvas();
    const std::optional<QRect> selection = canvas.selected_document_rect();
    // Pixels are copied only if there is a selection and every chosen layer is a pixel layer. A
    // single group or other kind among them switches to copying whole layers, and the selection
    // then plays no part.
    const bool pixel_mode = selection && std::all_of(found.begin(), found.end(), [](const Layer* layer) {
                                return layer->kind() == LayerKind::pixel;
                            });
    if (pixel_mode) {
        std::vector<const Layer*> sources;
        std::copy_if(found.begin(), found.end(), std::back_inserter(sources),
                     [](const Layer* layer) { return layer->visible(); });
        if (sources.empty()) {
            // Both clipboards are emptied, so that a paste after this message does not bring back
            // older content. The empty-area cases below leave the clipboards as they were.
            state(window).payload.reset();
            clear_system_clipboard(window);
            window.statusBar()->showMessage(text("Selected layers are hidden or not editable; nothing copied"));
            return false;
        }
        const Rect area = intersect_rect(Rect{selection->x(), selection->y(), selection->width(), selection->height()},
                                         Rect{0, 0, document.width(), document.height()});
        if (area.empty()) {
            report_empty_copy_area(window, cut);
            return false;
        }
        const PixelBuffer coverage =
            canvas.selection_coverage_buffer(QRect(area.x, area.y, area.width, area.height));
        PixelBuffer pixels = copy_pixels_from_layers(
            document, std::vector<const Layer*>(sources.rbegin(), sources.rend()), area, coverage);
        if (!has_visible_pixels(pixels)) {
            report_empty_copy_area(window, cut);
            return false;
        }
        ClipboardPayload payload;
        // Copied rather than moved, because the pixels are needed again for the system clipboard
        // image.
        payload.pixels = pixels;
        payload.origin_x = area.x;
        payload.origin_y = area.y;
        payload.artboard_origin = artboard_origin_at(document, area);
        payload.source_session_id = window.session().id;
        set_clipboard_payload(window, std::move(payload));
        set_system_clipboard_image(window, display_image(pixels));
        window.statusBar()->showMessage(text("Copied %1 layer(s), %2 x %3 px")
                                            .arg(sources.size())
                                            .arg(area.width)
                                            .arg(area.height));
        return true;
    }
    ClipboardPayload payload;
    // Paste needs the path of the source document to carry links over to a document stored
    // elsewhere.
    payload.source_path = window.session().file_path;
    for (const Layer* layer : found) {
        payload.layers.push_back(*layer);
        clear_background_locks_if_copy_of_background(payload.layers.back(), layer->id(), document.layers(),
                                                     document.width(), document.height());
        // Everything the layers refer to travels in the payload, so a paste does not depend on the
        // source document still being open or unchanged.
        collect_referenced_smart_object_sources(*layer, document.metadata().smart_object_store,
                                                payload.smart_object_sources);
        collect_smart_filter_records(document, *layer, payload.smart_filter_records);
        collect_referenced_pattern_resources(*layer, document.metadata().pattern_store, payload.pattern_resources);
    }
    // Counted before the payload is moved away.
    const std::size_t count = payload.layers.size();
    set_clipboard_payload(window, std::move(payload));
    const QImage flat = render_layers_for_system_clipboard(window, clipboard_payload(window)->layers);
    set_system_clipboard_image(window, flat);
    window.statusBar()->showMessage(text("Copied %1 layer(s)").arg(count));
    return true;
}

namespace {

// The document as shown over the area, at its depth, cut to the canvas's
// selection when a canvas is given; false when nothing is visible.
bool copy_composite_to_clipboard(MainWindow& window, const DocumentSession& session, Rect area,
                                 const CanvasWidget* canvas) {
    PixelBuffer pixels;
    {
        // The braces end the deep rendering scope as soon as the pixels are taken.
        const ScopedDocumentDepthRender deep;
        pixels = pixels_from_image_at_depth(
            qimage_from_document_rect(session.document, QRect(area.x, area.y, area.width, area.height), true),
            session.document.format().depth);
    }
    if (canvas != nullptr && canvas->has_selection()) {
        scale_alpha_by_coverage(pixels,
                                canvas->selection_coverage_buffer(QRect(area.x, area.y, area.width, area.height)));
    }
    if (!has_visible_pixels(pixels)) {
        return false;
    }
    ClipboardPayload payload;
    payload.pixels = pixels;
    payload.origin_x = area.x;
    payload.origin_y = area.y;
    payload.artboard_origin = artboard_origin_at(session.document, area);
    payload.source_session_id = session.id;
    set_clipboard_payload(window, std::move(payload));
    set_system_clipboard_image(window, display_image(pixels));
    return true;
}

}  // namespace

// Copies what the document shows, whatever layers are chosen. Without a selection the area is the
// whole canvas; a selection that lies fully outside the canvas leaves an empty area, which is
// reported.
void copy_merged(MainWindow& window) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return;
    }
    window.finish_active_text_editor();
    const CanvasWidget& canvas = *window.active_canvas();
    Rect area{0, 0, window.document().width(), window.document().height()};
    if (const std::optional<QRect> selection = canvas.selected_document_rect()) {
        area = intersect_rect(area, Rect{selection->x(), selection->y(), selection->width(), selection->height()});
    }
    if (area.empty() || !copy_composite_to_clipboard(window, window.session(), area, &canvas)) {
        report_empty_copy_area(
            window, text("Copy Merged"),
            text("Could not complete the Copy Merged command because the selected area is empty."));
        return;
    }
    window.statusBar()->showMessage(text("Copied merged %1 x %2 px").arg(area.width).arg(area.height));
}

// Works on any open session by id, not just the active one. No canvas is passed on, so a selection
// has no effect and the full image is copied.
void copy_document_image_to_clipboard(MainWindow& window, std::int64_t session_id) {
    const DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr || window.preview_dialog_edit_locked()) {
        return;
    }
    if (window.has_active_document() && window.session().id == session_id) {
        window.finish_active_text_editor();
    }
    // Looked up again because finishing the text edit may have changed the sessions, and the
    // earlier pointer should not be relied on after it.
    session = window.session_with_id(session_id);
    if (session == nullptr) {
        return;
    }
    const Rect area{0, 0, session->document.width(), session->document.height()};
    if (area.empty() || !copy_composite_to_clipboard(window, *session, area, nullptr)) {
        report_empty_copy_area(window, text("Copy Image to Clipboard"),
                               text("Could not copy the image because nothing in it is visible."));
        return;
    }
    const QString name = session->title.isEmpty() ? text("Untitled") : session->title;
    window.statusBar()->showMessage(
        text("Copied the image of %1 to the clipboard, %2 x %3 px").arg(name).arg(area.width).arg(area.height));
}

// Copies first and clears second, with all refusals before the snapshot. Only visible, unlocked
// pixel layers are cleared.
void cut_selected_pixels(MainWindow& window) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return;
    }
    window.select_only_layer_if_none_active();
    const std::vector<std::uint64_t> selected = window.selected_or_active_layer_ids();
    if (selected.empty()) {
        window.show_status_error(text("Select a layer to cut"));
        return;
    }
    // Ids are kept instead of pointers, because the layers are looked up again after the copy and
    // the snapshot.
    std::vector<std::uint64_t> targets;
    for (const Layer* layer :
         find_layers_top_to_bottom(window.document(), root_drop_layer_ids(window.document().layers(), selected))) {
        if (layer->kind() == LayerKind::pixel && layer->visible() && !window.layer_id_locks_image_pixels(layer->id())) {
            targets.push_back(layer->id());
        }
    }
    if (targets.empty()) {
        // Tells apart why nothing can be cut: a lock on any selected layer gets its own message,
        // everything else counts as hidden or not editable.
        for (const std::uint64_t id : selected) {
            if (window.layer_id_locks_image_pixels(id)) {
                window.show_status_error(text("Layer pixels are locked."));
                return;
            }
        }
        window.statusBar()->showMessage(text("Selected layers are hidden or not editable; nothing cut"));
        return;
    }
    for (const std::uint64_t id : targets) {
        // The pixels of such layers are generated from other content, so clearing them directly is
        // refused. The test precedes the copy, which leaves the clipboard unchanged too.
        if (layer_pixels_are_procedural(*window.document().find_layer(id))) {
            window.show_status_error(text("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
            return;
        }
    }
    if (!copy_selected_pixels(window, true)) {
        return;
    }
    const ClipboardPayload* payload = clipboard_payload(window);
    // Without a selection the copy stored whole layers and no pixels. There is nothing to clear in
    // that case, and the document stays as it is.
    if (payload == nullptr || payload->pixels.empty()) {
        return;
    }
    CanvasWidget& canvas = *window.active_canvas();
    const std::optional<QRect> selection = canvas.selected_document_rect();
    if (!selection) {
        return;
    }
    window.push_undo_snapshot(text("Cut"));
    Document& document = window.document();
    const Rect area = intersect_rect(Rect{selection->x(), selection->y(), selection->width(), selection->height()},
                                     Rect{0, 0, document.width(), document.height()});
    // Area and coverage are formed the same way as in the copy, so what is removed matches what
    // was taken, soft edges included.
    const PixelBuffer coverage = canvas.selection_coverage_buffer(QRect(area.x, area.y, area.width, area.height));
    std::optional<Rect> changed;
    for (const std::uint64_t id : targets) {
        Layer* layer = document.find_layer(id);
        if (layer == nullptr || layer->kind() != LayerKind::pixel || !layer->visible()) {
            continue;
        }
        const Rect cleared = clear_selected_pixels(*layer, area, coverage, canvas.secondary_color());
        if (!cleared.empty()) {
            // Collects one rectangle around all cleared parts, so the canvas is told of the change
            // once.
            changed = changed ? unite_rect(*changed, cleared) : cleared;
        }
    }
    if (changed) {
        canvas.document_changed(QRect(changed->x, changed->y, changed->width, changed->height));
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    window.statusBar()->showMessage(text("Cut %1 layer(s)").arg(targets.size()));
}

// Returns an empty string when the image fits. The byte limit depends on the format as well as the
// size: 10000 x 10000 pixels take 400 million bytes at 4 bytes a pixel and twice that at 8.
QString clipboard_image_size_error(int width, int height, PixelFormat format) {
    // In 64 bits: a side of 30000 already passes 2^31 bytes.
    const auto bytes = static_cast<std::int64_t>(width) * height * static_cast<std::int64_t>(bytes_per_pixel(format));
    if (width > kNewDocumentMaximumSide || height > kNewDocumentMaximumSide || bytes > script_memory_budget_bytes()) {
        return text("The clipboard image is too large for a new document (at most %1 pixels a side).")
            .arg(kNewDocumentMaximumSide);
    }
    return {};
}

// Returns false only when there is nothing to paste or no document to paste into. Refusals that
// were shown to the user count as handled and return true.
bool paste_clipboard_content(MainWindow& window, bool in_place) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return false;
    }
    window.finish_active_text_editor();
    const std::vector<std::uint64_t> selected = window.selected_layer_ids();
    // The first selected row decides where the new layers go. Without one, the anchor stays empty.
    const std::optional<std::uint64_t> anchor =
        selected.empty() ? std::nullopt : std::optional<std::uint64_t>(selected.front());
    const ClipboardPayload* internal = clipboard_payload(window);
    if (internal != nullptr && !internal->layers.empty()) {
        return paste_layers(window, *internal, in_place, anchor);
    }
    // A payload with neither layers nor pixels is treated as if there were none, so the system
    // clipboard gets its turn.
    if (internal != nullptr && internal->pixels.empty()) {
        internal = nullptr;
    }
    // Tried before the image, so that a clipboard offering both yields editable shapes and not a
    // bitmap.
    if (internal == nullptr && paste_svg_from_clipboard(window, anchor)) {
        return true;
    }
    PixelBuffer pixels;
    if (internal != nullptr) {
        pixels = internal->pixels;
    } else {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QImage image = clipboard != nullptr ? clipboard->image() : QImage();
        if (image.isNull()) {
            return false;
        }
        const PixelFormat format = window.document().format();
        // Measured with the document's depth, which the pixels will have after conversion, and
        // checked before any buffer of that size is made.
        const QString refused = clipboard_image_size_error(
            image.width(), image.height(), PixelFormat{ColorMode::rgb, format.depth, 4});
        if (!refused.isEmpty()) {
            window.show_status_error(refused);
            return true;  // handled: the refusal is the answer
        }
        pixels = pixels_from_image_rgba(image);
    }
    Document& document = window.document();
    if (pixels.format().depth != document.format().depth) {
        pixels = convert_pixel_buffer_depth(pixels, document.format().depth, SampleKind::color);
    }
    // Must run before the selection is cleared below, because the selection can decide the
    // position.
    const PastedPixelsPlace place =
        pasted_pixels_place(window, internal, pixels.width(), pixels.height(), in_place, anchor);
    window.push_undo_snapshot(in_place ? text("Paste in Place") : text("Paste"));
    window.active_canvas()->clear_selection();
    Document& target = window.document();
    Layer layer(target.allocate_layer_id(), text("Pasted Layer").toStdString(), pixels);
    layer.set_bounds(Rect{place.position.x(), place.position.y(), pixels.width(), pixels.height()});
    const std::uint64_t id = layer.id();
    const std::optional<LayerLocation> board =
        place.above_artboard ? find_layer_location(target.layers(), *place.above_artboard) : std::nullopt;
    // The index plus one is the place right above the artboard, as the list runs from bottom to
    // top. This holds only for an artboard at the top level; if it is not found there, the layer
    // goes after the anchor.
    if (board && board->siblings == &target.layers()) {
        board->siblings->insert(board->siblings->begin() + static_cast<std::ptrdiff_t>(board->index + 1),
                                std::move(layer));
    } else {
        insert_layer_after_anchor(target, std::move(layer), place.anchor);
    }
    target.set_active_layer(id);
    window.active_canvas()->set_tool(CanvasTool::Move);
    finish_paste(window, {id}, text("Pasted as new layer"));
    return true;
}

}  // namespace velmor::ui
