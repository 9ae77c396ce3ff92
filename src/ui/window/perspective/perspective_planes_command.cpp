/*
 * Runs the Perspective Planes command on the active layer: checks that the layer can be edited,
 * gathers its pixels, the layers around it and the paste sources, runs the workspace and writes
 * the outcome back. Pixels go to the workspace as 8-bit RGBA whatever the document's depth, and
 * are converted back when a layer is added. perspective_layer_input is the shared gate, used
 * before the workspace opens and again when edits are applied. The workspace result either
 * replaces the layer's pixels or becomes a new layer after it. Session and layer are found again
 * by id after the workspace closes.
 */
#include "ui/window/perspective/perspective_planes_command.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QStatusBar>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "core/perspective/perspective_canvas.h"
#include "core/vector/vector_content.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/perspective/perspective_planes_workspace.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Uses the main window's translation context, so that the free functions here find their texts
// under it.
[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// The main window's last Result choice, kept for the window's lifetime.
constexpr char kReplaceChoice[] = "velmor.perspectiveReplaceChoice";
constexpr int kMaxLayerSources = 12;

[[nodiscard]] bool rgba8(const PixelBuffer& p) {
    return p.format().depth == BitDepth::u8 && p.format().channel_count == 4;
}

// The visible composite as 8-bit RGBA. An empty buffer means there is nothing to show: either the
// flattened size did not match the document or every pixel is fully transparent.
[[nodiscard]] PixelBuffer flatten_rgba8(const Document& document) {
    PixelBuffer out;
    if (document.format().depth == BitDepth::u8) {
        std::vector<std::uint8_t> alpha;
        const PixelBuffer rgb = Compositor{}.flatten_rgb8(document, &alpha);
        if (rgb.width() != document.width() || rgb.height() != document.height() ||
            alpha.size() != static_cast<std::size_t>(rgb.width()) * rgb.height()) {
            return {};
        }
        out = PixelBuffer(rgb.width(), rgb.height(), PixelFormat::rgba8());
        std::vector<std::uint8_t>& bytes = out.mutable_bytes();
        const std::vector<std::uint8_t>& in = rgb.const_bytes();
        // The 8-bit compositor returns colour and alpha separately, so 3 colour bytes and 1 alpha
        // byte are interleaved for each pixel.
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            std::memcpy(bytes.data() + i * 4, in.data() + i * 3, 3);
            bytes[i * 4 + 3] = alpha[i];
        }
    } else {
        out = perspective_detail::rgba8_from(
            convert_pixel_buffer_depth(Compositor{}.flatten_rgba_deep(document), BitDepth::u8, SampleKind::color));
    }
    const std::vector<std::uint8_t>& bytes = out.const_bytes();
    // Looks at alpha bytes only and returns at the first that is not 0, so the full scan happens
    // just for an entirely transparent result.
    for (std::size_t i = 3; i < bytes.size(); i += 4) {
        if (bytes[i] != 0) {
            return out;
        }
    }
    return {};
}

// Returns whether this list holds a kept layer at any level. A group around a kept layer must stay
// visible or it would hide that layer too. A kept group is not entered, so its children keep their
// own visibility. Nothing is ever switched on.
bool hide_all_but(std::vector<Layer>& layers, const std::set<std::uint64_t>& keep) {
    bool any = false;
    for (Layer& layer : layers) {
        if (keep.contains(layer.id())) {
            any = true;
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            if (hide_all_but(layer.children(), keep)) {
                any = true;
            } else {
                layer.set_visible(false);
            }
            continue;
        }
        layer.set_visible(false);
    }
    return any;
}

// Goes into groups even when they were just hidden, so an id is found at any depth.
void hide_ids(std::vector<Layer>& layers, const std::set<std::uint64_t>& ids) {
    for (Layer& layer : layers) {
        if (ids.contains(layer.id())) {
            layer.set_visible(false);
        }
        if (layer.kind() == LayerKind::group) {
            hide_ids(layer.children(), ids);
        }
    }
}

// Pixel layers other than the edited one, top of the stack first.
void collect_layer_sources(const std::vector<Layer>& layers, std::uint64_t edited,
                           std::vector<PerspectivePasteSource>& sources, int& count) {
    // The count is shared through the recursion, so the limit holds for the whole tree and not for
    // each group.
    for (auto it = layers.rbegin(); it != layers.rend() && count < kMaxLayerSources; ++it) {
        const Layer& layer = *it;
        if (layer.kind() == LayerKind::group) {
            collect_layer_sources(layer.children(), edited, sources, count);
            continue;
        }
        // The edited layer has a source of its own when there is a selection. Visibility is not
        // tested, so hidden pixel layers are offered as well.
        if (layer.id() == edited || layer_is_smart_object(layer) || layer.pixels().empty() ||
            layer.pixels().format().depth == BitDepth::f32 || layer.pixels().format().channel_count < 3) {
            continue;
        }
        const PixelBuffer eight =
            layer.pixels().format().depth == BitDepth::u8
                ? layer.pixels()
                : convert_pixel_buffer_depth(layer.pixels(), BitDepth::u8, SampleKind::color);
        sources.push_back({tr("Layer: %1").arg(QString::fromStdString(layer.name())), perspective_detail::rgba8_from(eight)});
        ++count;
    }
}

}  // namespace

namespace perspective_detail {

// Expects 8-bit samples, since it steps through the bytes by channel count. One channel g becomes
// g, g, g, 255; two become g, g, g, a; three get alpha 255; of more than four the first four are
// kept.
PixelBuffer rgba8_from(const PixelBuffer& pixels) {
    if (rgba8(pixels)) {
        return pixels;
    }
    PixelBuffer out(pixels.width(), pixels.height(), PixelFormat::rgba8());
    const int channels = pixels.format().channel_count;
    // No samples to read: the result has the right size and the contents a new buffer starts with.
    if (pixels.empty() || channels == 0) {
        return out;
    }
    std::vector<std::uint8_t>& bytes = out.mutable_bytes();
    const std::vector<std::uint8_t>& in = pixels.const_bytes();
    const std::size_t count = static_cast<std::size_t>(pixels.width()) * pixels.height();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = in.data() + i * channels;
        std::uint8_t* o = bytes.data() + i * 4;
        if (channels <= 2) {
            o[0] = o[1] = o[2] = p[0];
            o[3] = channels == 2 ? p[1] : 255;
        } else {
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = channels >= 4 ? p[3] : 255;
        }
    }
    return out;
}

}  // namespace perspective_detail

// Gives nothing for a missing layer, one that is not editable RGB, a Smart Object or 32-bit float
// pixels. Otherwise the pixels come back as 8-bit RGBA at the layer's own size, not the canvas
// size.
std::optional<PerspectiveLayerInput> perspective_layer_input(const MainWindow& window, std::uint64_t layer_id) {
    const Document& document = window.document();
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || !editable_rgb_layer_any_depth(layer) || layer_is_smart_object(*layer) ||
        layer->pixels().format().depth == BitDepth::f32) {
        return std::nullopt;
    }
    const PixelBuffer& pixels = layer->pixels();
    PerspectiveLayerInput input;
    input.bounds = layer->bounds();
    const Rect b = input.bounds;
    // The sums are made in 64 bits so that a far offset cannot overflow. A layer at x = -10 that
    // is 820 wide covers an 800-pixel canvas, as -10 + 820 = 810.
    const bool covers = b.x <= 0 && b.y <= 0 && static_cast<long long>(b.x) + b.width >= document.width() &&
                        static_cast<long long>(b.y) + b.height >= document.height();
    // A layer without alpha cannot hold transparent pixels, so replacing it is allowed only if it
    // already fills the canvas. Deeper layers are excluded because the result is 8-bit.
    input.replace_allowed = pixels.format().depth == BitDepth::u8 && (pixels.format().channel_count == 4 || covers);
    input.pixels = perspective_detail::rgba8_from(
        pixels.format().depth == BitDepth::u8 ? pixels : convert_pixel_buffer_depth(pixels, BitDepth::u8, SampleKind::color));
    return input;
}

// First the composite of what lies below the layer, second that of the layers excluded from
// "current and below". Visibility is changed on copies of the document, so the open one is not
// touched.
std::pair<PixelBuffer, PixelBuffer> perspective_sample_context(const MainWindow& window, std::uint64_t layer_id) {
    const Document& document = window.document();
    const std::optional<std::vector<std::uint64_t>> above =
        sample_layers_excluded_ids(document.layers(), layer_id, SampleLayers::current_and_below);
    std::set<std::uint64_t> above_ids;
    if (above) {
        above_ids.insert(above->begin(), above->end());
    }
    std::set<std::uint64_t> hidden = above_ids;
    // The edited layer is left out as well, because the workspace receives its pixels separately.
    hidden.insert(layer_id);
    Document below = document;
    hide_ids(below.layers(), hidden);
    std::pair<PixelBuffer, PixelBuffer> result{flatten_rgba8(below), PixelBuffer()};
    // With nothing above, the second buffer stays empty and the second document copy is not made.
    if (!above_ids.empty()) {
        Document over = document;
        if (hide_all_but(over.layers(), above_ids)) {
            result.second = flatten_rgba8(over);
        }
    }
    return result;
}

// Returns the id of the layer that holds the result: the given one when its pixels were written, a
// new one when a layer was added, or nothing when there was no change. If both the remaining
// pixels and visible edits are written without replacing, the new layer's id is returned.
std::optional<std::uint64_t> apply_perspective_edits(MainWindow& window, std::uint64_t layer_id,
                                                     const std::optional<std::pair<PixelBuffer, Rect>>& edits,
                                                     const PixelBuffer* remaining_layer, bool replace_layer,
                                                     const QString& undo_label, bool push_undo) {
    // Checked afresh, as the caller may pass a layer that has changed or gone since its input was
    // taken.
    const std::optional<PerspectiveLayerInput> input = perspective_layer_input(window, layer_id);
    if (!input) {
        return std::nullopt;
    }
    const Document& document = window.document();
    const Layer* layer = document.find_layer(layer_id);
    const PixelFormat own = layer->pixels().format();
    // The remaining pixels are indexed by document position and copied as 4 bytes each, so they
    // must be 8-bit RGBA of exactly the document's size, and the layer must be 8-bit RGBA too.
    const bool use_remaining = remaining_layer != nullptr && remaining_layer->width() == document.width() &&
                               remaining_layer->height() == document.height() && rgba8(*remaining_layer) &&
                               rgba8(layer->pixels());
    PixelBuffer edit_pixels;
    Rect edit_rect;
    bool visible = false;
    if (edits && !edits->first.empty() && edits->second.width > 0 && edits->second.height > 0 && rgba8(edits->first)) {
        edit_pixels = edits->first;
        edit_rect = edits->second;
        CanvasWidget* canvas = window.active_canvas();
        // The selection limits plain edits only. When the remaining pixels are used the edits are
        // taken as they are.
        if (!use_remaining && canvas != nullptr && canvas->has_selection()) {
            const PixelBuffer mask =
                selection_mask_pixels(*canvas, QRect(edit_rect.x, edit_rect.y, edit_rect.width, edit_rect.height));
            if (mask.width() == edit_pixels.width() && mask.height() == edit_pixels.height()) {
                std::vector<std::uint8_t>& bytes = edit_pixels.mutable_bytes();
                const std::vector<std::uint8_t>& m = mask.const_bytes();
                const int mask_channels = mask.format().channel_count;
                for (std::size_t i = 0; i * 4 < bytes.size(); ++i) {
                    // Scales alpha by coverage, and adding 127 rounds to the nearest value: alpha
                    // 200 at coverage 128 gives (25600 + 127) / 255 = 100. Colour is left as it
                    // was.
                    bytes[i * 4 + 3] = static_cast<std::uint8_t>((bytes[i * 4 + 3] * m[i * mask_channels] + 127) / 255);
                }
            }
        }
        const std::vector<std::uint8_t>& bytes = edit_pixels.const_bytes();
        for (std::size_t i = 3; i < bytes.size() && !visible; i += 4) {
            visible = bytes[i] != 0;
        }
    }
    // Leaves before any undo snapshot is pushed, so edits that are fully transparent or fully
    // outside the selection add no undo step.
    if (!visible && !use_remaining) {
        return std::nullopt;
    }
    PixelBuffer base = input->pixels;
    const Rect bounds = input->bounds;
    if (use_remaining) {
        // Only the part of the layer on the canvas is overwritten, and pixels beyond the edge
        // survive. Source rows count from the document's corner and target rows from the layer's:
        // with bounds.x = -20, document column 0 goes to layer column 20.
        const Rect inside = intersect_rect(bounds, Rect{0, 0, document.width(), document.height()});
        std::vector<std::uint8_t>& out = base.mutable_bytes();
        const std::vector<std::uint8_t>& in = remaining_layer->const_bytes();
        for (int y = inside.y; y < inside.y + inside.height; ++y) {
            std::memcpy(out.data() + (static_cast<std::size_t>(y - bounds.y) * base.width() + (inside.x - bounds.x)) * 4,
                        in.data() + (static_cast<std::size_t>(y) * document.width() + inside.x) * 4,
                        static_cast<std::size_t>(inside.width) * 4);
        }
    }
    CanvasWidget* canvas = window.active_canvas();
    if (replace_layer && input->replace_allowed) {
        // Starts as the layer's bounds and is handed to the composite call, after which the
        // result's pixels are read relative to it.
        Rect rect = bounds;
        PixelBuffer result = base;
        if (visible) {
            result = composite_edits_onto_layer(base, bounds, edit_pixels, edit_rect, rect);
        }
        // A layer with three channels keeps its format and bounds: alpha is dropped and the result
        // is cut back to the old rectangle. sx and sy turn a layer position into one in the
        // result, whose corner is at rect.
        if (own.channel_count == 3) {
            PixelBuffer rgb(bounds.width, bounds.height, PixelFormat::rgb8());
            std::vector<std::uint8_t>& out = rgb.mutable_bytes();
            const std::vector<std::uint8_t>& in = result.const_bytes();
            for (int y = 0; y < bounds.height; ++y) {
                for (int x = 0; x < bounds.width; ++x) {
                    const int sx = x + bounds.x - rect.x;
                    const int sy = y + bounds.y - rect.y;
                    if (sx < 0 || sy < 0 || sx >= result.width() || sy >= result.height()) {
                        continue;
                    }
                    std::memcpy(out.data() + (static_cast<std::size_t>(y) * bounds.width + x) * 3,
                                in.data() + (static_cast<std::size_t>(sy) * result.width() + sx) * 4, 3);
                }
            }
            result = std::move(rgb);
            rect = bounds;
        }
        // The snapshot has to come before the first change to the layer, or undo would restore the
        // edited pixels.
        if (push_undo) {
            window.push_undo_snapshot(undo_label);
        }
        // Looked up again for writing through the window's document; the earlier pointer was const
        // and taken before the snapshot.
        Layer* target = window.document().find_layer(layer_id);
        if (target == nullptr) {
            return std::nullopt;
        }
        const Rect previous = target->bounds();
        set_layer_pixels_with_bounds(*target, std::move(result), rect);
        if (canvas != nullptr) {
            // Repaints the old and new rectangles together, so an area the layer no longer covers
            // is refreshed too.
            const Rect changed = unite_rect(rect, previous);
            canvas->document_changed(QRect(changed.x, changed.y, changed.width, changed.height));
        }
        window.schedule_palette_compliance_check();
        return layer_id;
    }
    if (push_undo) {
        window.push_undo_snapshot(undo_label);
    }
    // Without replacement the layer still receives its remaining pixels, under the same snapshot
    // as the new layer below, so one undo takes back both.
    if (use_remaining) {
        if (Layer* target = window.document().find_layer(layer_id)) {
            set_layer_pixels_with_bounds(*target, base, bounds);
            if (canvas != nullptr) {
                canvas->document_changed(QRect(bounds.x, bounds.y, bounds.width, bounds.height));
            }
        }
    }
    if (visible) {
        // The new layer takes the edited layer's depth, so 16-bit layers get the 8-bit edits
        // converted up.
        const PixelBuffer deep = own.depth == BitDepth::u8
                                     ? edit_pixels
                                     : convert_pixel_buffer_depth(edit_pixels, own.depth, SampleKind::color);
        Document& doc = window.document();
        const std::uint64_t id = doc.allocate_layer_id();
        Layer made(id, tr("Perspective").toStdString(), deep);
        made.set_bounds(edit_rect);
        insert_layer_after_anchor(doc, std::move(made), layer_id);
        doc.set_active_layer(id);
        window.refresh_layer_list();
        window.refresh_layer_controls();
        if (canvas != nullptr) {
            canvas->document_changed(QRect(edit_rect.x, edit_rect.y, edit_rect.width, edit_rect.height));
        }
        window.schedule_palette_compliance_check();
        return id;
    }
    // Reached when the remaining pixels were usable but the edits had nothing visible, so the
    // given layer is the result.
    window.schedule_palette_compliance_check();
    return layer_id;
}

// Each refusal shows its reason and returns before anything is gathered. The order matters for the
// messages: document state first, then the layer's kind, depth and locks, and last the rasterize
// prompt, which is shown only for a layer that passed the rest.
void perspective_planes_dialog(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && canvas->quick_mask_active()) {
        window.show_status_error(tr("Perspective Planes is unavailable in Quick Mask mode"));
        return;
    }
    if (canvas != nullptr) {
        const LayerEditTarget target = canvas->layer_edit_target();
        if (target == LayerEditTarget::DocumentChannel || is_component_edit_target(target)) {
            window.show_status_error(tr("Perspective Planes is unavailable while viewing a document channel"));
            return;
        }
    }
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> layer_id = std::as_const(window.document()).active_layer_id();
    if (!layer_id) {
        window.show_select_layer_first(tr("Perspective Planes"));
        return;
    }
    const Layer* layer = std::as_const(window.document()).find_layer(*layer_id);
    // Text and vector shapes fail the pixel-layer test but are let through, because the prompt
    // further down can turn them into pixels.
    const bool procedural = layer != nullptr && (layer->kind() == LayerKind::text || layer_is_text(*layer) ||
                                                 layer_is_vector_shape(*layer));
    if (layer == nullptr || (!editable_rgb_layer_any_depth(layer) && !procedural)) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return;
    }
    if (layer->pixels().format().depth == BitDepth::f32) {
        window.show_status_error(tr("Perspective Planes works on 8-bit and 16-bit documents"));
        return;
    }
    if (layer_is_smart_object(*layer)) {
        window.show_status_error(tr("Rasterize the Smart Object before using Perspective Planes"));
        return;
    }
    if (window.layer_id_locks_image_pixels(*layer_id)) {
        window.show_status_error(tr("Layer pixels are locked."));
        return;
    }
    if (!prompt_rasterize_procedural_layer(window, *layer_id, tr("Perspective Planes"), false)) {
        return;
    }
    // Taken after the prompt, so that it sees the rasterized pixels. The layer is then looked up
    // again, as the pointer from before may no longer be valid.
    const std::optional<PerspectiveLayerInput> layer_input = perspective_layer_input(window, *layer_id);
    if (!layer_input) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return;
    }
    layer = std::as_const(window.document()).find_layer(*layer_id);
    const Document& document = window.document();

    PerspectiveWorkspaceInput input;
    input.layer_pixels = layer_input->pixels;
    input.layer_bounds = layer_input->bounds;
    input.document_width = document.width();
    input.document_height = document.height();
    input.replace_allowed = layer_input->replace_allowed;
    // The remembered choice applies only where replacing is possible for this layer.
    input.replace_preferred = window.property(kReplaceChoice).toBool() && layer_input->replace_allowed;
    input.paint_color = canvas != nullptr ? canvas->primary_color() : QColor(Qt::black);
    auto [below, above] = perspective_sample_context(window, *layer_id);
    input.other_layers_pixels = std::move(below);
    input.excluded_layers_pixels = std::move(above);
    input.sample_layers = canvas != nullptr ? static_cast<int>(canvas->retouch_sample_layers()) : 2;
    input.layer_name = QString::fromStdString(layer->name());
    const bool selection = canvas != nullptr && canvas->has_selection();
    if (selection) {
        input.selection_mask = selection_mask_pixels(*canvas, QRect(0, 0, document.width(), document.height()));
    }
    input.can_place_layer = rgba8(layer->pixels()) && layer_input->replace_allowed;
    const DocumentSession& session = window.session();
    // The id is kept instead of relying on the session reference, since the session may be closed
    // by the time the workspace returns.
    const std::int64_t session_id = session.id;
    input.planes = session.perspective_planes;

    // Paste sources are listed in a fixed order: clipboard, selection on this layer, then the
    // other layers from the top down.
    const QImage clipboard = QGuiApplication::clipboard()->image();
    if (!clipboard.isNull()) {
        input.paste_sources.push_back({tr("Clipboard Image"), pixels_from_image_rgba(clipboard)});
    }
    if (selection) {
        const QRect box = canvas->selected_document_region().boundingRect();
        const Rect b = layer_input->bounds;
        // The selection is cut to the layer's bounds, as there are no pixels to copy outside them.
        // A selection wholly beside the layer adds no source.
        const QRect overlap = box.intersected(QRect(b.x, b.y, b.width, b.height));
        if (!overlap.isEmpty()) {
            const PixelBuffer coverage = selection_mask_pixels(*canvas, overlap);
            PixelBuffer part(overlap.width(), overlap.height(), PixelFormat::rgba8());
            std::vector<std::uint8_t>& out = part.mutable_bytes();
            const std::vector<std::uint8_t>& in = layer_input->pixels.const_bytes();
            const int mask_channels = std::max<int>(coverage.format().channel_count, 1);
            for (int y = 0; y < overlap.height(); ++y) {
                for (int x = 0; x < overlap.width(); ++x) {
                    // Index of the pixel within the cut-out, shared by the part and its coverage.
                    // The layer's own index is offset by its corner: for a layer at x = 50 and an
                    // overlap starting at 80, column 0 reads layer column 30.
                    const std::size_t o = (static_cast<std::size_t>(y) * overlap.width() + x);
                    std::memcpy(out.data() + o * 4,
                                in.data() + (static_cast<std::size_t>(overlap.y() + y - b.y) * b.width +
                                             (overlap.x() + x - b.x)) * 4,
                                4);
                    // An empty coverage buffer counts as fully selected. The multiplication rounds
                    // to nearest, as in apply_perspective_edits.
                    const unsigned c = coverage.empty() ? 255U : coverage.const_bytes()[o * mask_channels];
                    out[o * 4 + 3] = static_cast<std::uint8_t>((out[o * 4 + 3] * c + 127) / 255);
                }
            }
            input.paste_sources.push_back({tr("Selection on This Layer"), std::move(part)});
        }
    }
    int layer_sources = 0;
    collect_layer_sources(document.layers(), *layer_id, input.paste_sources, layer_sources);

    const PerspectiveWorkspaceResult result = run_perspective_planes_workspace(&window, std::move(input));

    // The planes are stored even after a cancel, so drawing them is not lost, but only if the
    // session still exists.
    if (DocumentSession* kept = window.session_with_id(session_id)) {
        kept->perspective_planes = result.planes;
    }
    if (!result.accepted) {
        window.statusBar()->showMessage(tr("Cancelled Perspective Planes"));
        return;
    }
    // Remembered on acceptance only; a cancelled run leaves the earlier choice.
    window.setProperty(kReplaceChoice, result.replace_layer);
    canvas = window.active_canvas();
    // The canvas takes over the sampling choice except for values 3 and 4, which leave its setting
    // as it was. The combo entry is matched by the token in its item data, not by its translated
    // text.
    if (canvas != nullptr && result.sample_layers != 3 && result.sample_layers != 4) {
        const auto value = static_cast<SampleLayers>(result.sample_layers);
        if (value != canvas->retouch_sample_layers()) {
            if (auto* combo = window.findChild<QComboBox*>(QStringLiteral("retouchSampleLayersCombo"))) {
                const QString token = QString::fromLatin1(sample_layers_token(value).data(),
                                                          static_cast<int>(sample_layers_token(value).size()));
                for (int i = 0; i < combo->count(); ++i) {
                    if (combo->itemData(i).toString() == token) {
                        combo->setCurrentIndex(i);
                        break;
                    }
                }
                canvas->set_retouch_sample_layers(value);
            }
        }
    }
    const DocumentSession* shown = window.session_for_canvas(canvas);
    // apply_perspective_edits works on the window's current document, so it runs only if the
    // canvas now shown belongs to the session the workspace was opened for. Otherwise the layer id
    // could name a layer in another document.
    if ((result.edits || result.remaining_layer) && shown != nullptr && shown->id == session_id) {
        const std::optional<std::uint64_t> written =
            apply_perspective_edits(window, *layer_id, result.edits,
                                    result.remaining_layer ? &*result.remaining_layer : nullptr, result.replace_layer,
                                    tr("Perspective Planes"), true);
        // Pixels may have been returned and still change nothing, for instance when the selection
        // masks them out, and the message then says so.
        window.statusBar()->showMessage(written ? tr("Applied Perspective Planes") : tr("Perspective Planes made no changes"));
        return;
    }
    window.statusBar()->showMessage(tr("Perspective Planes made no changes"));
}

}  // namespace velmor::ui
