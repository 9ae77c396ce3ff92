// Adding layers and folders to the active document, and the rules that keep
// its Background layer at the bottom of the stack.

#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <array>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/pixel_format.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_names.h"
#include "ui/window/new_layer_dialog.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The colour labels in the order the menus offer them.
constexpr std::array<std::uint16_t, 12> kLayerColorMenuOrder{0, 1, 2, 3, 4, 8, 5, 9, 10, 11, 6, 7};

// The function-local static is built on the first call and shared by all windows. It is returned
// by reference so that set_layer_pixels_allocator_for_testing can assign to it.
MainWindow::LayerPixelsAllocator& pixels_allocator() {
    static MainWindow::LayerPixelsAllocator allocator;
    return allocator;
}

// An empty allocator means the plain PixelBuffer constructor. Nothing is caught here: a failed
// allocation travels up through new_layer_pixels to add_layer, which turns it into a status
// message.
PixelBuffer allocate_pixels(int width, int height, PixelFormat format) {
    const MainWindow::LayerPixelsAllocator& allocator = pixels_allocator();
    return allocator ? allocator(width, height, format) : PixelBuffer(width, height, format);
}

// The layers panel refreshes: rows, controls and, when asked, the readouts
// (the controls refresh ends with them too).
void refresh_layer_views(MainWindow& window, bool document_info) {
    window.refresh_layer_list(true);
    window.refresh_layer_controls();
    if (document_info) {
        window.refresh_document_info();
    }
}

// Walks the tree to its full depth, so a name used inside a nested folder counts as taken too.
void collect_names(const std::vector<Layer>& layers, std::set<std::string>& names) {
    for (const Layer& layer : layers) {
        names.insert(layer.name());
        collect_names(layer.children(), names);
    }
}

// Tries numbers upwards from 1 and returns the first free name. With "Folder 1" and "Folder 3" in
// the document the result is "Folder 2". The loop has no upper bound of its own, but ends because
// a document holds finitely many names.
std::string default_folder_name(const Document& document) {
    std::set<std::string> names;
    collect_names(document.layers(), names);
    for (int n = 1;; ++n) {
        std::string name =
            without_rtl_isolates(MainWindow::tr("Folder %1").arg(n).toStdString());
        if (names.count(name) == 0) {
            return name;
        }
    }
}

// Canvas-size RGBA at the document's depth, filled as the settings ask.
PixelBuffer new_layer_pixels(const Document& document, const NewLayerSettings* settings) {
    const BitDepth depth = document.color_state().depth;
    PixelBuffer pixels =
        allocate_pixels(document.width(), document.height(), with_bit_depth(PixelFormat::rgba8(), depth));
    // With no fill asked for, the buffer goes back just as the allocator left it. An empty buffer
    // also leaves here, before any row is touched.
    if (settings == nullptr || pixels.empty() || (!settings->neutral_fill && !settings->fill_color)) {
        return pixels;
    }
    // The colour is kept on a 0 to 255 scale at every depth; only the store at the end depends on
    // the format. A neutral fill wins when both kinds are set.
    std::array<float, 4> colour{};
    if (settings->neutral_fill) {
        // Half of 255 is 127.5, which a byte cannot hold, so 8-bit documents use 128 while the
        // deeper formats keep the exact half.
        const float gray = depth == BitDepth::u8 ? 128.0f : 127.5f;
        // Neutral fill 0 gives white, 1 gives black and any other value gives the mid gray. The
        // alpha is full in each case.
        const float value = *settings->neutral_fill == 0 ? 255.0f : *settings->neutral_fill == 1 ? 0.0f : gray;
        colour = {value, value, value, 255.0f};
    } else {
        // A QColor may be held in another model such as HSV, so it is brought to RGB before its
        // channels are read. They come as fractions of 1 and are scaled by 255 to match the
        // neutral fills.
        const QColor rgb = settings->fill_color->toRgb();
        colour = {static_cast<float>(rgb.redF() * 255.0), static_cast<float>(rgb.greenF() * 255.0),
                  static_cast<float>(rgb.blueF() * 255.0), static_cast<float>(rgb.alphaF() * 255.0)};
    }
    if (depth == BitDepth::u8) {
        // Rounds to the nearest byte, where a plain cast would cut the fraction off: 127.5 becomes
        // 128, not 127.
        const std::array<std::uint8_t, 4> bytes{
            static_cast<std::uint8_t>(std::lround(colour[0])), static_cast<std::uint8_t>(std::lround(colour[1])),
            static_cast<std::uint8_t>(std::lround(colour[2])), static_cast<std::uint8_t>(std::lround(colour[3]))};
        for (int y = 0; y < pixels.height(); ++y) {
            std::uint8_t* row = pixels.row(y).data();
            for (int x = 0; x < pixels.width(); ++x) {
                std::copy(bytes.begin(), bytes.end(), row + static_cast<std::ptrdiff_t>(x) * 4);
            }
        }
        return pixels;
    }
    // Every row of a flat fill is the same, so one float row is built and stored once per line.
    // The index modulo 4 picks the channel: element 6 is the blue of the second pixel.
    std::vector<float> row(static_cast<std::size_t>(pixels.width()) * 4);
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = colour[i % 4];
    }
    for (int y = 0; y < pixels.height(); ++y) {
        store_rgba_row(pixels, y, 0, pixels.width(), deep_domain_for(depth), row);
    }
    return pixels;
}

}  // namespace

// The replacement acts on every window and stays until the next call. Passing an empty function
// brings back the plain PixelBuffer constructor.
void MainWindow::set_layer_pixels_allocator_for_testing(LayerPixelsAllocator allocator) {
    pixels_allocator() = std::move(allocator);
}

// The result points into the document's own layers, so it must not be kept across a change to the
// stack. A caller that goes on to edit should copy the id and look the layer up again, as
// layer_from_background does.
const Layer* MainWindow::document_background_layer() const {
    if (!has_active_document()) {
        return nullptr;
    }
    const Document& current = document();
    return background_layer(current.layers(), current.width(), current.height());
}

bool MainWindow::layer_is_document_background(std::uint64_t id) const {
    const Layer* background = document_background_layer();
    return background != nullptr && background->id() == id;
}

// Returns true when the caller must drop its proposed stack; the user has then already been told
// why. Without a document there is nothing to protect, so the answer is false.
bool MainWindow::refuse_background_stack_change(const std::vector<Layer>& proposed) {
    if (!has_active_document()) {
        return false;
    }
    const Document& current = document();
    if (layer_stack_keeps_background(current.layers(), proposed, current.width(), current.height())) {
        return false;
    }
    show_status_error(tr("The Background layer stays at the bottom of the stack"));
    return true;
}

// Null settings add a plain layer: default name, full opacity, normal mode, no colour label.
// Everything that can refuse or fail runs before the undo snapshot, so an early return leaves no
// empty undo step behind.
void MainWindow::add_layer(const NewLayerSettings* settings, bool below) {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (!has_active_document()) {
        return;
    }
    Document& current = document();
    const std::string name =
        settings != nullptr ? settings->name.toStdString() : default_new_layer_name(current).toStdString();

    // An active id that no longer names a layer is dropped here, so that a selected layer can
    // serve as the anchor instead.
    std::optional<std::uint64_t> anchor = current.active_layer_id();
    if (anchor && current.find_layer(*anchor) == nullptr) {
        anchor.reset();
    }
    // When adding above, the first selected layer takes precedence over the active one. When
    // adding below, the active layer stays the anchor and the last selected one is used only if
    // there is no active layer.
    const std::vector<std::uint64_t> selected = selected_layer_ids();
    if (!selected.empty()) {
        if (!below) {
            anchor = selected.front();
        } else if (!anchor) {
            anchor = selected.back();
        }
    }
    bool insert_below = below && anchor.has_value();
    // Nothing may lie under the Background layer, so a request to add below it becomes an ordinary
    // add above it.
    if (insert_below && layer_is_document_background(*anchor)) {
        insert_below = false;
    }

    // The pixels come first: a canvas too large for memory leaves the
    // document and its history as they were.
    PixelBuffer pixels;
    try {
        pixels = new_layer_pixels(current, settings);
    } catch (const std::bad_alloc&) {
        show_status_error(tr("Not enough memory to add a layer of this size."));
        return;
    } catch (const std::length_error&) {
        show_status_error(tr("Not enough memory to add a layer of this size."));
        return;
    } catch (const std::overflow_error&) {
        show_status_error(tr("Not enough memory to add a layer of this size."));
        return;
    }

    push_undo_snapshot(tr("New layer"));
    // The document is fetched again after the snapshot, and all writes go through this reference.
    Document& edited = document();
    const std::uint64_t id = edited.allocate_layer_id();
    Layer layer(id, name, std::move(pixels));
    layer.set_bounds(Rect::from_size(edited.width(), edited.height()));
    layer.set_opacity(settings != nullptr ? settings->opacity : 1.0f);
    layer.set_blend_mode(settings != nullptr ? settings->blend_mode : BlendMode::normal);
    layer.set_color_label(settings != nullptr ? settings->color_label : 0);

    // Without an anchor the layer goes to the end of the top-level list. Lists run from bottom to
    // top, so the end is the top of the stack.
    std::vector<Layer>* siblings = &edited.layers();
    std::size_t index = edited.layers().size();
    bool anchor_clipped = false;
    if (anchor) {
        if (const std::optional<LayerLocation> place = find_layer_location(edited.layers(), *anchor)) {
            // The anchor's own list is used, so a layer added next to one in a folder lands in
            // that folder. For an anchor at index 2, below means index 2, which pushes the anchor
            // up to 3, and above means index 3.
            siblings = place->siblings;
            // Read before the insert, which shifts the anchor when the new layer goes below it.
            anchor_clipped = (*place->siblings)[place->index].clipped();
            index = insert_below ? place->index : place->index + 1;
        }
    }
    siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    // Taken only after the insert, since growing the vector can move all its elements.
    Layer& added = (*siblings)[index];
    // A layer slipped in under a clipped anchor is clipped as well. With a base at 0 and a clipped
    // layer at 1, the new layer lands at 1, between the two; left unclipped, it would part the
    // anchor from its base. The dialog's clip choice is likewise followed only if a base exists at
    // the final position.
    const bool has_base = effective_clip_base(*siblings, index) != nullptr;
    if (has_base && ((insert_below && anchor_clipped) ||
                     (settings != nullptr && settings->clip_to_layer_below))) {
        added.set_clipped(true);
    }
    edited.set_active_layer(id);
    refresh_layer_views(*this, false);
    if (active_canvas() != nullptr) {
        active_canvas()->document_changed();
    }
}

void MainWindow::add_layer_with_dialog() {
    if (!has_active_document()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    // The session is remembered by id because the active document may change or close while the
    // dialog is up.
    const std::int64_t session_id = session().id;
    const Document& current = document();
    std::optional<std::uint64_t> anchor;
    // The same choice add_layer makes when adding above, so the clip option is worked out for the
    // place the layer will really take.
    if (const std::vector<std::uint64_t> selected = selected_layer_ids(); !selected.empty()) {
        anchor = selected.front();
    } else {
        anchor = current.active_layer_id();
    }
    std::vector<NewLayerColorChoice> colors;
    for (const std::uint16_t label : kLayerColorMenuOrder) {
        QString text = QString::fromLatin1(layer_color_label_id(label));
        if (!text.isEmpty()) {
            text[0] = text[0].toUpper();
        }
        colors.push_back(NewLayerColorChoice{text, QIcon(), label});
    }
    // "Clip to the layer below" is offered when a layer just above the
    // anchor would find a base.
    bool can_clip = false;
    if (anchor) {
        std::vector<Layer> trial = current.layers();
        if (const std::optional<LayerLocation> place = find_layer_location(trial, *anchor)) {
            place->siblings->insert(place->siblings->begin() + static_cast<std::ptrdiff_t>(place->index + 1),
                                    Layer(0, std::string(), PixelBuffer()));
            can_clip = effective_clip_base(*place->siblings, place->index + 1) != nullptr;
        }
    }
    const std::optional<NewLayerSettings> settings =
        request_new_layer_settings(this, default_new_layer_name(current), can_clip, current.color_state().depth,
                                   colors, active_foreground(), active_background());
    // The settings were made for the document that was active when the dialog opened; if another
    // one is active now, they are dropped.
    if (!settings || !has_active_document() || session().id != session_id) {
        return;
    }
    add_layer(&*settings, false);
}

void MainWindow::create_layer_folder() {
    if (!has_active_document()) {
        return;
    }
    // An empty selection is allowed and gives an empty folder on top of the stack.
    create_layer_folder_from_layers(selected_layer_ids());
}

// Works in two stages. First the refusals and the folder's position are settled on the untouched
// tree; then, after the undo snapshot, the layers are taken out and the folder goes in. The
// position is kept as an index and a parent id, since pointers into the tree would not survive the
// removals.
void MainWindow::create_layer_folder_from_layers(std::vector<std::uint64_t> ids) {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (!has_active_document()) {
        return;
    }
    const Document& current = document();
    std::string name = default_folder_name(current);
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(current.layers(), ids);
    // The lookup is dereferenced without a test, so root_drop_layer_ids must return only ids that
    // the document holds.
    for (const std::uint64_t id : roots) {
        if (layer_is_artboard(*current.find_layer(id))) {
            show_status_error(tr("An artboard cannot go inside a folder"));
            return;
        }
    }
    for (const std::uint64_t id : roots) {
        if (layer_is_document_background(id)) {
            show_status_error(tr("The Background layer cannot go inside a folder"));
            return;
        }
    }
    // The folder takes the place of the topmost chosen layer when all share
    // one list; otherwise it goes on top of the stack.
    std::optional<std::uint64_t> parent_id;  // 0: the top level
    // An unset parent_id means the folder goes on top of the stack, and place is then ignored.
    std::size_t place = 0;
    bool one_list = !roots.empty();
    const std::vector<Layer>* list = nullptr;
    std::size_t highest = 0;
    std::vector<std::size_t> indexes;
    for (const std::uint64_t id : roots) {
        const std::optional<ConstLayerLocation> location = find_layer_location(current.layers(), id);
        // Two layers share a list exactly when their siblings pointers are the same vector. One
        // layer from elsewhere is enough to give up the shared position.
        if (!location || (list != nullptr && location->siblings != list)) {
            one_list = false;
            break;
        }
        list = location->siblings;
        indexes.push_back(location->index);
        highest = std::max(highest, location->index);
    }
    if (one_list) {
        // Removing the chosen layers below the highest one moves its slot down by their number.
        // With 1, 3 and 4 chosen out of six, highest is 4 and lower is 2, so place is 2: above old
        // layers 0 and 2 and below old layer 5. The cap is the length of the list once the chosen
        // layers are gone, here 3.
        const std::size_t lower =
            static_cast<std::size_t>(std::count_if(indexes.begin(), indexes.end(), [&](std::size_t i) { return i < highest; }));
        place = std::min(highest - lower, list->size() - roots.size());
        parent_id = 0;
        std::vector<std::uint64_t> ancestors;
        // The first entry is used as the direct parent, which relies on the ancestors being listed
        // from the nearest outwards.
        if (collect_layer_ancestor_groups(current.layers(), roots.front(), ancestors) && !ancestors.empty()) {
            parent_id = ancestors.front();
        }
    }

    push_undo_snapshot(tr("New folder"));
    Document& edited = document();
    const std::uint64_t folder_id = edited.allocate_layer_id();
    Layer folder(folder_id, std::move(name), LayerKind::group);
    // Pass-through lets the layers inside keep blending with what lies below the folder, so
    // grouping them does not by itself change the picture.
    folder.set_blend_mode(BlendMode::pass_through);
    std::vector<Layer> taken;
    // Each layer is found by id at the moment it is taken, because every removal can shift the
    // positions of the others.
    for (const std::uint64_t id : roots) {
        if (std::optional<Layer> layer = take_layer_from_tree(edited.layers(), id)) {
            taken.push_back(std::move(*layer));
        }
    }
    // Children are stored bottom first, so roots listed from top to bottom are added in reverse to
    // keep their order.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        folder.add_child(std::move(*it));
    }
    std::vector<Layer>* target = &edited.layers();
    // The parent is looked up only now, as the removals may have moved layers in memory.
    if (parent_id && *parent_id != 0) {
        target = &edited.find_layer(*parent_id)->children();
    }
    const std::size_t index = parent_id ? std::min(place, target->size()) : target->size();
    target->insert(target->begin() + static_cast<std::ptrdiff_t>(index), std::move(folder));
    edited.set_active_layer(folder_id);
    refresh_layer_views(*this, true);
    if (active_canvas() != nullptr) {
        active_canvas()->document_changed();
    }
    statusBar()->showMessage(tr("Created folder"));
}

void MainWindow::layer_from_background() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const Layer* background = document_background_layer();
    if (background == nullptr) {
        return;
    }
    // The id is copied before the snapshot, and the layer is then found again through the writable
    // document.
    const std::uint64_t id = background->id();
    push_undo_snapshot(tr("Layer from Background"));
    release_background(*document().find_layer(id), layer_from_background_name());
    refresh_layer_views(*this, true);
    if (active_canvas() != nullptr) {
        active_canvas()->document_changed();
    }
}

// True as soon as one chosen layer can be edited, not only when all can: one unlocked layer among
// three is enough. An id without a layer counts as not editable.
bool MainWindow::can_edit_layer_styles() const {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return false;
    }
    const Document& current = document();
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    return std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
        return current.find_layer(id) != nullptr && !layer_is_effectively_locked(current.layers(), id) &&
               !layer_is_document_background(id);
    });
}

}  // namespace velmor::ui
