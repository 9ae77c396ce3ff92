// The main window's side of the image service: the pictures a request sends,
// read from the open document, and the replies put back as layers, grown
// canvases, in-place writes and animation documents. Replies come back long
// after their request, so every writer names its document by session id and
// a layer by id and content revision, and refuses a target that has gone or
// changed since.

#include <QCoreApplication>
#include <QPainter>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"
#include "formats/flatten.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/export/image_sequence_import.h"
#include "ui/openai/animation_sheets.h"
#include "ui/openai/image_service_requests.h"
#include "ui/openai/request_images.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/main_window.h"
#include "ui/window/openai/openai_images_dialog.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

// Looks the text up under the dialog's translation context, so window and dialog share their
// strings. `n` fills %n and picks the plural form; -1 means the text has no count.
QString text(const char* source, int n = -1) {
    return QCoreApplication::translate("velmor::ui::OpenAiImagesDialog", source, nullptr, n);
}

QString undo_label() { return text("OpenAI Image Tools"); }

// `message` is the untranslated source text; callers that want no message pass null.
void set_error(QString* error, const char* message) {
    if (error != nullptr) {
        *error = text(message);
    }
}

// Goes through 8-bit RGBA whatever the depth, so in a deeper document the samples are widened from
// 8 bits and carry no finer steps.
PixelBuffer pixels_at_depth(const QImage& picture, BitDepth depth) {
    PixelBuffer pixels = pixels_from_image_rgba(picture.convertToFormat(QImage::Format_RGBA8888));
    if (depth != BitDepth::u8) {
        pixels = convert_pixel_buffer_depth(pixels, depth, SampleKind::color);
    }
    return pixels;
}

// The mask as 8-bit gray at the document's depth.
PixelBuffer mask_pixels(const Document& document, const QImage& mask) {
    const QImage gray = mask.convertToFormat(QImage::Format_Grayscale8);
    PixelBuffer pixels(gray.width(), gray.height(), PixelFormat::gray8());
    // Copied row by row because QImage pads each scan line to a multiple of four bytes: a gray row
    // 5 pixels wide takes 8 bytes, and one block copy would skew the mask.
    for (int y = 0; y < gray.height(); ++y) {
        std::copy_n(gray.constScanLine(y), gray.width(), pixels.row(y).data());
    }
    return coverage_at_document_depth(document, std::move(pixels));
}

QImage image_from_pixels(const PixelBuffer& pixels) {
    return display_qimage_from_pixel_buffer(pixels).convertToFormat(QImage::Format_RGBA8888);
}

// `index` counts from 1: "Fill" with a count of 3 gives "Fill 1" to "Fill 3", while a single layer
// keeps the plain name.
QString numbered_name(const QString& name, int index, int count) {
    return count == 1 ? name : text("%1 %2").arg(name).arg(index);
}

Rect to_rect(const QRect& rect) { return Rect{rect.x(), rect.y(), rect.width(), rect.height()}; }

// `index` counts from 0 here, unlike in numbered_name(). Line breaks and runs of spaces in the
// prompt become single spaces, and a 60-character prompt is cut to at most 48 characters plus
// three dots.
QString layer_name_for_prompt(const QString& prompt, int index, int count) {
    QString name = prompt.simplified();
    if (name.size() > 48) {
        name = name.left(48).trimmed() + QStringLiteral("...");
    }
    return count < 2 ? text("OpenAI: %1").arg(name) : text("OpenAI %1: %2").arg(index + 1).arg(name);
}

}  // namespace

// Negative ids stand for "no document", as openai_target_session_id() returns them, and are
// refused before the lookup.
bool MainWindow::openai_target_alive(std::int64_t session_id) const {
    return !tearing_down_ && session_id >= 0 && session_store_->find_by_id(session_id) != nullptr;
}

// The writers work through document() and session(), which follow the current document, so the
// target has to be made current first. With `settle`, an open free transform and text edit are
// committed too, before the caller pushes its snapshot, so they don't end up inside the step that
// adds the reply. An unknown id switches nothing; callers check the session beforehand.
void MainWindow::openai_make_current_and_settle(std::int64_t session_id, bool settle) {
    DocumentSession* target = session_with_id(session_id);
    if (target != nullptr && session_for_canvas(active_canvas_) != target) {
        activate_document_session(*target);
    }
    if (!settle) {
        return;
    }
    if (active_canvas_ != nullptr && active_canvas_->free_transform_active()) {
        active_canvas_->commit_free_transform();
    }
    (void)commit_active_text_editor();
}

// The first selected layer, after which new layers go. Without a selection there is no anchor, and
// insert_layer_after_anchor() gets an empty one.
std::optional<std::uint64_t> MainWindow::openai_layer_anchor() const {
    const std::vector<std::uint64_t> selected = selected_layer_ids();
    if (selected.empty()) {
        return std::nullopt;
    }
    return selected.front();
}

// Shared ending of the methods that add layers to an open document. `added` is in insertion order:
// the last id becomes the active layer and all of them are selected. The layer list is rebuilt
// before the selection is made, because the new rows must exist by then.
void MainWindow::openai_finish_new_layers(const std::vector<std::uint64_t>& added, const QString& status) {
    Document& target = document();
    if (!added.empty()) {
        target.set_active_layer(added.back());
    }
    refresh_layer_list(true);
    if (!added.empty()) {
        select_layers_in_layer_list(added, added.back(), false);
    }
    refresh_layer_controls();
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed();
    }
    update_undo_redo_actions();
    statusBar()->showMessage(status);
}

void MainWindow::open_openai_images_dialog() {
    if (unattended_automation() || tearing_down_) {
        return;
    }
    // One dialog per window: a second call brings the open one to the front, with whatever was
    // entered in it.
    if (openai_images_dialog_) {
        openai_images_dialog_->show();
        openai_images_dialog_->raise();
        openai_images_dialog_->activateWindow();
        return;
    }
    auto* dialog = new OpenAiImagesDialog(this, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    openai_images_dialog_ = dialog;
    (void)run_non_modal_dialog(*dialog);
}

QSize MainWindow::openai_canvas_size() const {
    if (!has_active_document()) {
        return {-1, -1};
    }
    return {document().width(), document().height()};
}

long long MainWindow::openai_target_session_id() const { return has_active_document() ? session().id : -1; }

// Renders the active layer on its own and trims the result to the pixels that show. `layer_name`
// is written only on success.
QImage MainWindow::openai_reference_from_active_layer(QString* layer_name, QString* error) const {
    if (!has_active_document()) {
        set_error(error, "Open a document first.");
        return {};
    }
    const Document& current = document();
    const std::optional<std::uint64_t> id = current.active_layer_id();
    const Layer* layer = id ? current.find_layer(*id) : nullptr;
    if (layer == nullptr) {
        set_error(error, "Select a layer first.");
        return {};
    }
    const QImage rendered = render_layer_isolated(current, *layer).convertToFormat(QImage::Format_RGBA8888);
    // The box starts inside out, so the first visible pixel sets all four edges, and `right` still
    // at -1 after the scan means that none was found.
    int left = rendered.width(), top = rendered.height(), right = -1, bottom = -1;
    for (int y = 0; y < rendered.height(); ++y) {
        const uchar* row = rendered.constScanLine(y);
        for (int x = 0; x < rendered.width(); ++x) {
            // Byte 3 of an RGBA8888 pixel is its alpha. Even an alpha of 1 counts as visible, so
            // soft edges and faint shadows are not trimmed off.
            if (row[x * 4 + 3] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        set_error(error, "The active layer has no visible pixels.");
        return {};
    }
    if (layer_name != nullptr) {
        *layer_name = QString::fromStdString(layer->name());
    }
    // A QRect made from two points includes both corners: visible columns 10 to 19 and rows 5 to 7
    // give a picture of 10 by 3.
    return rendered.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

QImage MainWindow::openai_reference_from_visible_image(QString* error) const {
    if (!has_active_document()) {
        set_error(error, "Open a document first.");
        return {};
    }
    const Document& current = document();
    return image_from_pixels(flatten_document_rgba8_rect(current, Rect{0, 0, current.width(), current.height()}));
}

// Adds the pictures to the given session or, when the id is negative or its document has been
// closed, opens them as a new document, so a late reply is not lost with its target. Returns the
// number of layers added, which is 0 when no usable picture came, the window is closing or a
// preview dialog holds the edit lock.
int MainWindow::add_openai_generated_layers(long long session_id, const QList<QImage>& pictures, const QString& prompt,
                                            bool fit, unsigned long long* new_layer_id) {
    QList<QImage> kept;
    for (const QImage& picture : pictures) {
        if (!picture.isNull()) {
            kept.append(picture);
        }
    }
    // Counted after null pictures are dropped, so layer numbers have no gaps: three replies with
    // one null become "1" and "2".
    const int n = static_cast<int>(kept.size());
    if (n == 0 || tearing_down_) {
        return 0;
    }
    if (session_id >= 0 && session_with_id(session_id) != nullptr) {
        if (preview_dialog_edit_locked()) {
            (void)show_preview_dialog_edit_lock_message();
            return 0;
        }
        openai_make_current_and_settle(session_id, true);
        // Size, depth and anchor are read after settling, since committing a transform or a text
        // edit can change the document.
        const QSize canvas(document().width(), document().height());
        const BitDepth depth = document().color_state().depth;
        std::optional<std::uint64_t> anchor = openai_layer_anchor();
        push_undo_snapshot(undo_label());
        Document& target = document();
        std::vector<std::uint64_t> added;
        for (int i = 0; i < n; ++i) {
            QPoint offset;
            // The picture may come back at another size, so the bounds below use the size of
            // `placed` together with the offset, not the size of the reply.
            const QImage placed = openai::placed_image(kept[i], canvas, fit, &offset);
            const std::uint64_t id = target.allocate_layer_id();
            Layer layer(id, layer_name_for_prompt(prompt, i, n).toStdString(), pixels_at_depth(placed, depth));
            layer.set_bounds(Rect{offset.x(), offset.y(), placed.width(), placed.height()});
            insert_layer_after_anchor(target, std::move(layer), anchor);
            // The anchor moves along with each layer, which keeps the replies in their order; with
            // a fixed anchor each new layer would go directly after the old one, in front of those
            // already added.
            anchor = id;
            added.push_back(id);
        }
        openai_finish_new_layers(added, text("Added %n layer(s)", n));
        if (new_layer_id != nullptr) {
            *new_layer_id = added.back();
        }
        return n;
    }
    // The first picture sets the canvas size, and the others are placed on that canvas just as
    // they would be in an open document.
    const QSize size = kept.front().size();
    Document created(size.width(), size.height(), PixelFormat::rgba8());
    created.print_settings().horizontal_resolution = 72.0;
    created.print_settings().vertical_resolution = 72.0;
    std::uint64_t top_id = 0;
    for (int i = 0; i < n; ++i) {
        QPoint offset;
        const QImage placed = openai::placed_image(kept[i], size, fit, &offset);
        const std::uint64_t id = created.allocate_layer_id();
        Layer layer(id, layer_name_for_prompt(prompt, i, n).toStdString(), pixels_at_depth(placed, BitDepth::u8));
        layer.set_bounds(Rect{offset.x(), offset.y(), placed.width(), placed.height()});
        created.add_layer(std::move(layer));
        top_id = id;
    }
    if (new_layer_id != nullptr) {
        *new_layer_id = top_id;
    }
    // Numbered by the sessions open before this one is added: with two open, the title is
    // "Untitled-3".
    const QString title = text("Untitled-%1").arg(session_store_->size() + 1);
    add_document_session(std::move(created), title, QString(), undo_label(), SessionActivation::activate, {});
    // Relies on the activation asked for above: session() now names the document just added.
    DocumentSession& added = session();
    apply_opening_view(added);
    mark_session_modified(added);
    refresh_layer_list(true);
    refresh_layer_controls();
    update_undo_redo_actions();
    statusBar()->showMessage(text("Added %n layer(s)", n));
    return n;
}

// Collects what a masked request needs: the region to send, the flattened picture of it and the
// selection's coverage over the same region, equal in size. With `edit` a missing selection stands
// for the whole canvas; without it a selection is required. The outputs are written after the last
// check, so a failed call leaves them as they were, and each may be null.
bool MainWindow::openai_masked_source(long long* session_id, QRect* region, QImage* picture, QImage* coverage,
                                      QString* error, bool edit) const {
    if (!has_active_document() || active_canvas_ == nullptr) {
        set_error(error, "Open a document first.");
        return false;
    }
    const Document& current = document();
    const QSize canvas(current.width(), current.height());
    std::optional<QRect> selected;
    if (active_canvas_->has_selection()) {
        selected = active_canvas_->selected_document_rect();
        // A selection whose rectangle is empty is handled as no selection at all.
        if (selected && !selected->isValid()) {
            selected.reset();
        }
    }
    if (!selected && !edit) {
        set_error(error, "Select an area first, with a marquee, lasso or Object Selection.");
        return false;
    }
    const QRect rectangle = selected ? *selected : QRect(QPoint(0, 0), canvas);
    // The region is worked out from the selection, the canvas and the kind of request. Everything
    // sent is cut to it, and its position is what puts the reply back in place.
    const QRect sent = openai::context_region(rectangle, canvas, edit);
    if (sent.isNull()) {
        set_error(error, "The selection is outside the canvas.");
        return false;
    }
    QImage covered(sent.size(), QImage::Format_Grayscale8);
    if (selected) {
        const PixelBuffer buffer = active_canvas_->selection_coverage_buffer(sent);
        for (int y = 0; y < covered.height(); ++y) {
            uchar* row = covered.scanLine(y);
            // Rows the coverage buffer can't supply, or a buffer of another width, count as
            // unselected; copying them anyway would read past its end.
            if (y < buffer.height() && buffer.width() == covered.width()) {
                std::copy_n(buffer.row(y).data(), covered.width(), row);
            } else {
                std::fill_n(row, covered.width(), uchar(0));
            }
        }
    } else {
        // No selection in an edit: full coverage, so the whole picture is open to change.
        covered.fill(255);
    }
    if (session_id != nullptr) {
        *session_id = session().id;
    }
    if (region != nullptr) {
        *region = sent;
    }
    if (picture != nullptr) {
        *picture = image_from_pixels(flatten_document_rgba8_rect(current, to_rect(sent)));
    }
    if (coverage != nullptr) {
        *coverage = covered;
    }
    return true;
}

// Adds each picture as a layer at `rectangle`, in document coordinates, optionally with a mask of
// the same size. Pictures of another size are dropped rather than scaled, because they would no
// longer line up with the mask and the picture beneath. Returns 0 when nothing was added.
int MainWindow::add_openai_masked_layers(long long session_id, const QList<QImage>& pictures, const QRect& rectangle,
                                         const QImage& mask, double feather, const QString& name,
                                         unsigned long long* new_layer_id) {
    QList<QImage> kept;
    for (const QImage& picture : pictures) {
        if (!picture.isNull() && picture.size() == rectangle.size()) {
            kept.append(picture);
        }
    }
    const int n = static_cast<int>(kept.size());
    // A null mask is allowed and means layers without one; a mask of the wrong size refuses the
    // whole call.
    if (n == 0 || !openai_target_alive(session_id) || (!mask.isNull() && mask.size() != rectangle.size())) {
        return 0;
    }
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return 0;
    }
    openai_make_current_and_settle(session_id, true);
    const BitDepth depth = document().color_state().depth;
    const Rect canvas{0, 0, document().width(), document().height()};
    // Converted once for all the layers; each gets its own copy below.
    const PixelBuffer converted_mask = mask.isNull() ? PixelBuffer() : mask_pixels(document(), mask);
    std::optional<std::uint64_t> anchor = openai_layer_anchor();
    push_undo_snapshot(undo_label());
    Document& target = document();
    std::vector<std::uint64_t> added;
    for (int t = 1; t <= n; ++t) {
        PixelBuffer pixels = pixels_at_depth(kept[t - 1], depth);
        const std::uint64_t id = target.allocate_layer_id();
        Layer layer(id, numbered_name(name, t, n).toStdString(), std::move(pixels));
        layer.set_bounds(to_rect(rectangle));
        if (!mask.isNull()) {
            LayerMask layer_mask;
            layer_mask.bounds = to_rect(rectangle);
            layer_mask.pixels = converted_mask;
            // Coverage outside the mask's rectangle is 0, so the layer shows nothing there; inside
            // it the mask acts at full density.
            layer_mask.default_color = 0;
            layer_mask.density = 255;
            layer_mask.feather = feather;
            layer.set_mask(std::move(layer_mask));
            // Called after set_mask(), since it works on the mask the layer already holds.
            sync_layer_mask_feather_canvas(layer, canvas);
        }
        insert_layer_after_anchor(target, std::move(layer), anchor);
        anchor = id;
        added.push_back(id);
    }
    openai_finish_new_layers(added, text("Added %n layer(s)", n));
    if (new_layer_id != nullptr) {
        *new_layer_id = added.back();
    }
    return n;
}

// Reads the whole flattened canvas and its size. The caller has to keep that size:
// add_openai_expanded_layers() compares it with the document before it writes the reply.
bool MainWindow::openai_expand_source(long long* session_id, QSize* canvas, QImage* picture, QString* error) const {
    if (!has_active_document()) {
        set_error(error, "Open a document first.");
        return false;
    }
    const Document& current = document();
    if (session_id != nullptr) {
        *session_id = session().id;
    }
    if (canvas != nullptr) {
        *canvas = QSize(current.width(), current.height());
    }
    if (picture != nullptr) {
        *picture = image_from_pixels(flatten_document_rgba8_rect(current, Rect{0, 0, current.width(), current.height()}));
    }
    return true;
}

// Grows the canvas by `margins` and adds each picture over the whole new area. Returns -1 when the
// document has gone or its size is no longer `canvas`, 0 when nothing was added for another
// reason, otherwise the number of layers.
int MainWindow::add_openai_expanded_layers(long long session_id, const QList<QImage>& pictures, QSize canvas,
                                           const QMargins& margins, const QString& name,
                                           unsigned long long* new_layer_id) {
    if (!openai_target_alive(session_id)) {
        return -1;
    }
    const Document& before = session_with_id(session_id)->document;
    // The margins and the pictures were made for the old size; on a canvas resized in the meantime
    // they would no longer line up with its content.
    if (before.width() != canvas.width() || before.height() != canvas.height()) {
        return -1;
    }
    QList<QImage> kept;
    for (const QImage& picture : pictures) {
        if (!picture.isNull()) {
            kept.append(picture);
        }
    }
    const int n = static_cast<int>(kept.size());
    if (n == 0) {
        return 0;
    }
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return 0;
    }
    openai_make_current_and_settle(session_id, true);
    // Asked before the snapshot is pushed, so a refusal leaves no empty undo step behind.
    if (refuse_document_geometry_change()) {
        return 0;
    }
    // For example, 1000 by 800 with margins of 100 left, 50 right, 0 top and 200 bottom becomes
    // 1150 by 1000, and the rectangle passed to the resize starts at -100, 0 in the old
    // coordinates.
    const int width = canvas.width() + margins.left() + margins.right();
    const int height = canvas.height() + margins.top() + margins.bottom();
    // The resize records no history of its own, so this one snapshot covers both the larger canvas
    // and the new layers, and a single undo takes them back together.
    push_undo_snapshot(undo_label());
    (void)resize_canvas_without_history(Rect{-margins.left(), -margins.top(), width, height}, QColor(Qt::white), false,
                                        false);
    const BitDepth depth = document().color_state().depth;
    std::optional<std::uint64_t> anchor = openai_layer_anchor();
    Document& target = document();
    std::vector<std::uint64_t> added;
    for (int t = 1; t <= n; ++t) {
        QImage picture = kept[t - 1].convertToFormat(QImage::Format_RGBA8888);
        // A reply of another size is stretched to the new canvas without keeping its proportions,
        // so that its edges meet the canvas edges.
        if (picture.size() != QSize(width, height)) {
            picture = openai::scaled_rgba(picture, QSize(width, height), Qt::IgnoreAspectRatio);
        }
        const std::uint64_t id = target.allocate_layer_id();
        Layer layer(id, numbered_name(name, t, n).toStdString(), pixels_at_depth(picture, depth));
        // The new canvas has its origin at its own top left corner, so a layer covering all of it
        // starts at 0, 0.
        layer.set_bounds(Rect{0, 0, width, height});
        insert_layer_after_anchor(target, std::move(layer), anchor);
        anchor = id;
        added.push_back(id);
    }
    openai_finish_new_layers(added, text("Canvas %1 x %2").arg(width).arg(height));
    if (new_layer_id != nullptr) {
        *new_layer_id = added.back();
    }
    return n;
}

// The layer's state as a number to remember when a request starts and to hand back when the reply
// is written. Empty when the session or the layer no longer exists.
std::optional<unsigned long long> MainWindow::openai_layer_revision(long long session_id,
                                                                    unsigned long long layer_id) const {
    if (session_id < 0) {
        return std::nullopt;
    }
    const DocumentSession* target = session_store_->find_by_id(session_id);
    const Layer* layer = target != nullptr ? target->document.find_layer(layer_id) : nullptr;
    if (layer == nullptr) {
        return std::nullopt;
    }
    return layer->content_revision();
}

// The gate for writes into an existing layer: the layer must still exist with the very revision
// the caller last saw, so an edit made by hand in between is not overwritten. A closing window or
// a preview dialog's lock also refuses, here without showing a message.
bool MainWindow::openai_layer_unchanged(long long session_id, unsigned long long layer_id,
                                        unsigned long long revision) const {
    const std::optional<unsigned long long> now = openai_layer_revision(session_id, layer_id);
    return now && *now == revision && !tearing_down_ && !preview_dialog_edit_locked();
}

// Called after the layer has been changed, so the revision handed back already includes the
// change. A caller that writes several times must pass that value to its next write; the old one
// would be refused.
void MainWindow::openai_finish_revision(Layer& layer, unsigned long long* new_revision) {
    if (new_revision != nullptr) {
        *new_revision = layer.content_revision();
    }
    mark_session_modified(session());
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed();
    }
    refresh_layer_controls();
}

// Swaps a pixel layer's content for a picture of exactly the same size, leaving its bounds alone.
// It pushes no undo step and does not settle open edits, so the change belongs to the step already
// on the history.
bool MainWindow::openai_replace_layer_pixels(long long session_id, unsigned long long layer_id,
                                             unsigned long long revision, const QImage& picture,
                                             unsigned long long* new_revision) {
    if (!openai_layer_unchanged(session_id, layer_id, revision)) {
        return false;
    }
    openai_make_current_and_settle(session_id, false);
    Layer* layer = document().find_layer(layer_id);
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        return false;
    }
    const Rect bounds = layer->bounds();
    if (picture.width() != bounds.width || picture.height() != bounds.height) {
        return false;
    }
    layer->pixels() = pixels_at_depth(picture, document().color_state().depth);
    openai_finish_revision(*layer, new_revision);
    return true;
}

// Gives the layer a mask, in place of the one it may have, with the settings
// add_openai_masked_layers() uses. The rectangle is in document coordinates and has to match the
// mask in size, though not the layer's bounds. No undo step is pushed here either.
bool MainWindow::openai_set_layer_mask(long long session_id, unsigned long long layer_id, unsigned long long revision,
                                       const QRect& rectangle, const QImage& mask, double feather,
                                       unsigned long long* new_revision) {
    if (!openai_layer_unchanged(session_id, layer_id, revision) || mask.size() != rectangle.size()) {
        return false;
    }
    openai_make_current_and_settle(session_id, false);
    Layer* layer = document().find_layer(layer_id);
    if (layer == nullptr) {
        return false;
    }
    LayerMask layer_mask;
    layer_mask.bounds = to_rect(rectangle);
    layer_mask.pixels = mask_pixels(document(), mask);
    layer_mask.default_color = 0;
    layer_mask.density = 255;
    layer_mask.feather = feather;
    layer->set_mask(std::move(layer_mask));
    sync_layer_mask_feather_canvas(*layer, Rect{0, 0, document().width(), document().height()});
    openai_finish_revision(*layer, new_revision);
    return true;
}

// Checks that the active layer can be written in place and returns its own pixels under
// `rectangle`, without the layers around it. The ids and the revision returned are those
// openai_write_into_layer() asks for.
bool MainWindow::openai_active_layer_region(const QRect& rectangle, long long* session_id,
                                            unsigned long long* layer_id, unsigned long long* revision,
                                            QImage* picture, QString* error) const {
    if (!has_active_document()) {
        set_error(error, "Open a document first.");
        return false;
    }
    const Document& current = document();
    if (current.color_state().depth != BitDepth::u8) {
        set_error(error, "Writing into the active layer works in 8-bit documents; choose New layer as the target.");
        return false;
    }
    const std::optional<std::uint64_t> id = current.active_layer_id();
    const Layer* layer = id ? current.find_layer(*id) : nullptr;
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        set_error(error, "The active layer is not a pixel layer; choose New layer as the target.");
        return false;
    }
    if (layer_effectively_locks_image_pixels(current.layers(), *id)) {
        set_error(error, "The active layer's pixels are locked; choose New layer as the target.");
        return false;
    }
    if (picture != nullptr) {
        // Starts transparent, so parts of the rectangle beyond the layer stay empty. Source mode
        // copies the pixels with their alpha instead of blending them.
        QImage under(rectangle.size(), QImage::Format_RGBA8888);
        under.fill(Qt::transparent);
        const QImage pixels = image_from_pixels(layer->pixels());
        const Rect bounds = layer->bounds();
        QPainter painter(&under);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Document coordinates become coordinates in the rectangle: a layer at 30, 40 under a
        // rectangle at 50, 50 is drawn at -20, -10, and the painter clips what falls outside.
        painter.drawImage(QPoint(bounds.x - rectangle.x(), bounds.y - rectangle.y()), pixels);
        painter.end();
        *picture = under;
    }
    if (session_id != nullptr) {
        *session_id = session().id;
    }
    if (layer_id != nullptr) {
        *layer_id = *id;
    }
    if (revision != nullptr) {
        *revision = layer->content_revision();
    }
    return true;
}

// Writes the picture over `rectangle` in the layer, growing the layer where the rectangle reaches
// past it. With `push_undo` false the write adds no undo step, so a caller can put several writes
// into one by pushing on the first and passing each new revision on.
bool MainWindow::openai_write_into_layer(long long session_id, unsigned long long layer_id,
                                         unsigned long long revision, const QRect& rectangle, const QImage& picture,
                                         bool push_undo, unsigned long long* new_revision) {
    if (!openai_layer_unchanged(session_id, layer_id, revision) || picture.size() != rectangle.size()) {
        return false;
    }
    openai_make_current_and_settle(session_id, true);
    // Looked up after settling, which can change the layers; kind and depth are checked here
    // because the revision alone says nothing about them.
    const Layer* layer = document().find_layer(layer_id);
    if (layer == nullptr || layer->kind() != LayerKind::pixel || document().color_state().depth != BitDepth::u8) {
        return false;
    }
    const Rect bounds = layer->bounds();
    const QRect layer_rect(bounds.x, bounds.y, bounds.width, bounds.height);
    // The smallest rectangle holding both: a 100 by 100 layer at 0, 0 and a 50 by 50 picture at
    // 80, 80 give 130 by 130, with transparent corners that neither covers.
    const QRect united = layer_rect.united(rectangle);
    const bool opaque_rgb = layer->pixels().format().channel_count == 3;
    // A layer of three channels has no alpha to leave such corners empty, so it can't grow; the
    // rectangle must lie inside it.
    if (opaque_rgb && united != layer_rect) {
        return false;
    }
    QImage combined(united.size(), QImage::Format_RGBA8888);
    combined.fill(Qt::transparent);
    {
        QPainter painter(&combined);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(layer_rect.topLeft() - united.topLeft(), image_from_pixels(layer->pixels()));
        // Drawn second and in Source mode, so it replaces what was there: transparent pixels in
        // the picture clear the layer instead of letting the old content show through.
        painter.drawImage(rectangle.topLeft() - united.topLeft(), picture.convertToFormat(QImage::Format_RGBA8888));
    }
    // Pushed after the refusals above and before the first change, so the snapshot holds the layer
    // as it was.
    if (push_undo) {
        push_undo_snapshot(undo_label());
    }
    Layer* target = document().find_layer(layer_id);
    if (target == nullptr) {
        return false;
    }
    if (opaque_rgb) {
        PixelBuffer rgb(united.width(), united.height(), PixelFormat::rgb8());
        for (int y = 0; y < united.height(); ++y) {
            const uchar* in = combined.constScanLine(y);
            std::uint8_t* out = rgb.row(y).data();
            for (int x = 0; x < united.width(); ++x) {
                // Takes red, green and blue and leaves out the alpha byte, which keeps the layer
                // in its three-channel format.
                std::copy_n(in + x * 4, 3, out + x * 3);
            }
        }
        target->pixels() = std::move(rgb);
    } else {
        target->set_pixels(pixels_from_image_rgba(combined));
        // The bounds have to follow the new pixels: both are the size of `united`, and its corner
        // may lie left of or above the old one.
        target->set_bounds(to_rect(united));
    }
    mark_session_modified(session());
    refresh_layer_list(false);
    refresh_layer_controls();
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed();
    }
    update_undo_redo_actions();
    if (new_revision != nullptr) {
        *new_revision = target->content_revision();
    }
    return true;
}

int MainWindow::add_openai_animation_documents(const QList<QByteArray>& gifs) {
    QList<QList<openai::GifFrame>> animations;
    for (const QByteArray& gif : gifs) {
        QList<openai::GifFrame> frames = openai::gif_frames(gif, nullptr);
        // Data that yields no frames is dropped here, so one bad GIF doesn't stop the others.
        if (!frames.isEmpty()) {
            animations.append(std::move(frames));
        }
    }
    return add_openai_animation_frame_documents(animations);
}

// Opens each animation as a document of its own with one layer per frame, and returns how many
// were opened. One that is empty or can't be built is skipped without a message, and the rest go
// on.
int MainWindow::add_openai_animation_frame_documents(const QList<QList<openai::GifFrame>>& animations) {
    if (tearing_down_) {
        return 0;
    }
    int count = 0;
    for (const QList<openai::GifFrame>& frames : animations) {
        if (frames.isEmpty()) {
            continue;
        }
        std::vector<QImage> pictures;
        QStringList names;
        for (int i = 0; i < frames.size(); ++i) {
            pictures.push_back(frames[i].image);
            // Frames count from 1 in the layer names, which also get each frame's delay in
            // milliseconds.
            names.append(openai::animation_frame_layer_name(i + 1, frames[i].delay_ms));
        }
        std::optional<Document> made;
        try {
            made = document_from_frames(pictures, names, FramesToLayersOptions{true, true});
        } catch (const std::exception&) {
            continue;
        }
        if (!made) {
            continue;
        }
        made->print_settings().horizontal_resolution = 72.0;
        made->print_settings().vertical_resolution = 72.0;
        add_document_session(std::move(*made), text("OpenAI Animation"), QString(), undo_label(),
                             SessionActivation::activate, {});
        // The document just added is the current one because it was added with activation; the
        // last animation therefore stays in front.
        DocumentSession& added = session();
        apply_opening_view(added);
        mark_session_modified(added);
        ++count;
    }
    // The list and the controls show only the current document, so one refresh after the loop is
    // enough.
    if (count > 0) {
        refresh_layer_list(true);
        refresh_layer_controls();
        update_undo_redo_actions();
        statusBar()->showMessage(
            text("Opened %n animation(s); export one with File > Export > Layers as Animated GIF.", count));
    }
    return count;
}

}  // namespace velmor::ui
