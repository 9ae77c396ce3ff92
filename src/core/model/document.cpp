/*
 * Implements the document's ownership of its layers, saved channels and paths. Additions are
 * checked for reserved and repeated ids before a container changes, and the id counters move past
 * what was added or skip ids in use. Removing a layer also repairs the active layer and drops
 * smart filter effects that no remaining layer refers to. Layers sit in vectors, so a pointer
 * returned by an add or a find is good just until that list changes. Resizing the canvas passes
 * the new size to the layer masks and discards PSD slice data tied to the old size.
 */
#include "core/model/document.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/model/layer_tree.h"

namespace velmor {
namespace {

// Returns its argument so that it can stand in the constructor's initialiser list and throw before
// the document exists. Zero is accepted, and there is no upper limit here.
int checked_dimension(int value) {
    if (value < 0) {
        throw std::invalid_argument("Document dimensions cannot be negative");
    }
    return value;
}

// Takes the mode and depth from the pixel format so that the two descriptions agree from the
// start; the rest of the state keeps its defaults.
DocumentColorState initial_color_state(PixelFormat format) {
    DocumentColorState state;
    state.mode = format.color_model;
    state.depth = format.depth;
    return state;
}

// Mutable accessors move revisions, so only styles that follow the light and
// layers that have children are touched.
void sync_layer_global_light(Layer& layer, GlobalLight light) {
    if (std::as_const(layer).layer_style().uses_global_light()) {
        layer.layer_style().apply_global_light(light);
    }
    // Descends even if this layer ignores the global light, because a child may still follow it.
    if (!std::as_const(layer).children().empty()) {
        for (Layer& child : layer.children()) {
            sync_layer_global_light(child, light);
        }
    }
}

// Checks every id of the subtree against the tree and against the subtree
// itself, and finds the largest; a repeated id would make later lookups edit
// or remove the wrong layer.
void check_new_subtree_ids(const Layer& layer, const std::vector<Layer>& tree,
                           std::unordered_set<std::uint64_t>& seen, std::uint64_t& largest) {
    const std::uint64_t id = layer.id();
    // Two separate tests: the set catches a repeat inside the new subtree, and the tree search
    // catches a clash with layers already present. A group 5 with a child 5 fails at the second
    // insert although the document holds no layer 5.
    if (!seen.insert(id).second || find_layer_in_tree(tree, id) != nullptr) {
        throw std::invalid_argument("Layer ids must be unique in a document");
    }
    largest = std::max(largest, id);
    for (const Layer& child : layer.children()) {
        check_new_subtree_ids(child, tree, seen, largest);
    }
}

// The view points into the layer's metadata, so it must not outlive that entry. A layer without
// the entry gives an empty view, the same as an entry with empty text.
std::string_view placed_uuid_of(const Layer& layer) {
    static const std::string placed_uuid_key = "velmor.smart_object.placed";
    const auto& metadata = layer.metadata();
    const auto entry = metadata.find(placed_uuid_key);
    return entry == metadata.end() ? std::string_view() : std::string_view(entry->second);
}

// Gathers the distinct uuids of a whole subtree. They are copied into strings because remove_layer
// needs them after the layers that held them are destroyed.
void collect_placed_uuids(const Layer& layer, std::vector<std::string>& out) {
    const std::string_view uuid = placed_uuid_of(layer);
    if (!uuid.empty() && std::find(out.begin(), out.end(), uuid) == out.end()) {
        out.emplace_back(uuid);
    }
    for (const Layer& child : layer.children()) {
        collect_placed_uuids(child, out);
    }
}

// Stops at the first layer that refers to the uuid. Pass a non-empty uuid: an empty one would
// match any layer without the entry. collect_placed_uuids keeps to this by skipping empty values.
bool tree_uses_placed_uuid(const std::vector<Layer>& layers, std::string_view uuid) {
    for (const Layer& layer : layers) {
        if (placed_uuid_of(layer) == uuid || tree_uses_placed_uuid(layer.children(), uuid)) {
            return true;
        }
    }
    return false;
}

// Ids count from 1; the value after the largest wraps to 1.
std::uint64_t next_id_after(std::uint64_t id) noexcept {
    return id + 1 == 0 ? 1 : id + 1;
}

// Does no bounds check; the caller makes sure that four bytes exist at the offset. Each byte is
// widened to 32 unsigned bits first, so shifting the top byte by 24 cannot run into a sign bit.
// The bytes 00 00 01 02 give 258.
std::uint32_t read_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// The caller vouches for two bytes. 04 1A gives 1050, the slice resource id that forget_psd_slices
// looks for.
std::uint16_t read_be16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace

Document::Document(int width, int height, PixelFormat format)
    : width_(checked_dimension(width)),
      height_(checked_dimension(height)),
      format_(format),
      color_state_(initial_color_state(format)) {}

// Demands a buffer of exactly the canvas size, a condition add_layer does not impose. The id is
// taken after this check, so a rejected buffer uses none up. The new layer goes to the end of the
// top level and becomes active.
Layer* Document::add_pixel_layer(std::string name, PixelBuffer pixels) {
    if (pixels.width() != width_ || pixels.height() != height_) {
        throw std::invalid_argument("Initial pixel layer must match document dimensions");
    }
    const std::uint64_t id = allocate_layer_id();
    Layer& stored = layers_.emplace_back(id, std::move(name), std::move(pixels));
    active_layer_id_ = id;
    return &stored;
}

void Document::set_global_light(GlobalLight light) {
    // Leaving early on an equal value avoids touching the layers and moving their revisions for
    // nothing.
    if (light == metadata_.global_light) {
        return;
    }
    metadata_.global_light = light;
    for (Layer& layer : layers_) {
        sync_layer_global_light(layer, light);
    }
}

Layer* Document::add_layer(Layer layer) {
    const std::uint64_t id = layer.id();
    if (id == 0) {
        throw std::invalid_argument("Layer id 0 is reserved");
    }
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t largest = 0;
    // Runs before anything is changed, so a duplicate id leaves the document as it was. It also
    // yields the largest id for the counter: a group 7 with a child 12 lifts next_layer_id_ to at
    // least 13.
    check_new_subtree_ids(layer, layers_, seen, largest);

    // Brings the newcomer into line with the document's light while it is still a local value;
    // from the next line on, its contents have moved and the code must use stored and id.
    sync_layer_global_light(layer, metadata_.global_light);
    Layer& stored = layers_.emplace_back(std::move(layer));
    // The largest id plus one wraps to 0 for the largest u64, which keeps the counter.
    next_layer_id_ = std::max(next_layer_id_, largest + 1);
    sync_layer_mask_feather_canvas(stored, Rect::from_size(width_, height_));
    active_layer_id_ = id;
    return &stored;
}

const Layer* Document::find_layer(std::uint64_t id) const noexcept {
    return find_layer_recursive(layers_, id);
}

Layer* Document::find_layer(std::uint64_t id) noexcept {
    return find_layer_recursive(layers_, id);
}

const Layer* Document::find_layer_recursive(const std::vector<Layer>& layers, std::uint64_t id) noexcept {
    return find_layer_in_tree(layers, id);
}

Layer* Document::find_layer_recursive(std::vector<Layer>& layers, std::uint64_t id) noexcept {
    return find_layer_in_tree(layers, id);
}

// Throws before assigning, so a failed call keeps the previous active layer.
void Document::set_active_layer(std::uint64_t id) {
    if (find_layer(id) == nullptr) {
        throw std::invalid_argument("Cannot activate a layer that does not exist");
    }
    active_layer_id_ = id;
}

// Looks at its own level first and then goes into the children. Erasing a group destroys
// everything inside it. The function returns at once after the erase because iterators and
// references into that vector no longer hold.
bool Document::remove_layer_recursive(std::vector<Layer>& layers, std::uint64_t id) {
    const auto found = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id() == id; });
    if (found != layers.end()) {
        layers.erase(found);
        return true;
    }
    for (Layer& layer : layers) {
        if (remove_layer_recursive(layer.children(), id)) {
            return true;
        }
    }
    return false;
}

bool Document::remove_layer(std::uint64_t id) {
    std::vector<std::string> placed_uuids;
    // The uuids have to be read before the removal, while the layer's metadata still exists.
    if (const Layer* removed = std::as_const(*this).find_layer(id)) {
        collect_placed_uuids(*removed, placed_uuids);
    }
    if (!remove_layer_recursive(layers_, id)) {
        return false;
    }
    // The second test covers an active layer nested in the removed group: with group 5 removed and
    // its child 8 active, the ids differ but 8 can no longer be found. When no layer is left, the
    // active id becomes empty.
    if (active_layer_id_ && (*active_layer_id_ == id || find_layer(*active_layer_id_) == nullptr)) {
        active_layer_id_ = last_layer_id(layers_);
    }
    // Checked after the removal, so the search sees the remaining layers alone. A uuid still used
    // elsewhere, for instance by a duplicate, keeps its effects.
    for (const std::string& uuid : placed_uuids) {
        if (!tree_uses_placed_uuid(layers_, uuid)) {
            metadata_.smart_filter_effects_store.remove(uuid);
        }
    }
    return true;
}

// The last entry of a list is taken as its top, followed down through the last children. For layer
// 1 and a group 2 holding 3 and 4, the answer is 4; an empty group answers with its own id.
std::optional<std::uint64_t> Document::last_layer_id(const std::vector<Layer>& layers) {
    if (layers.empty()) {
        return std::nullopt;
    }
    const Layer& top = layers.back();
    if (const auto nested = last_layer_id(top.children())) {
        return nested;
    }
    return top.id();
}

DocumentChannel* Document::add_channel(DocumentChannel channel) {
    const std::uint64_t id = channel.id();
    if (id == 0) {
        throw std::invalid_argument("Document channel id 0 is reserved");
    }
    if (find_channel(id) != nullptr) {
        throw std::invalid_argument("Document channel ids must be unique");
    }
    const PixelBuffer& pixels = std::as_const(channel).pixels();
    detail::check_document_channel_format(pixels.format());
    if (pixels.width() != width_ || pixels.height() != height_) {
        throw std::invalid_argument("Document channels must match document dimensions");
    }
    // The limit depends on the document's colour model, so the same number of channels may fit a
    // gray document and not a CMYK one.
    if (channels_.size() >= maximum_saved_channel_count(false)) {
        throw std::length_error("Document has reached Photoshop's 56-channel limit");
    }
    DocumentChannel& stored = channels_.emplace_back(std::move(channel));
    // Ids below the counter leave it alone. With the counter at 4, adding id 9 moves it to 10.
    if (id >= next_channel_id_) {
        next_channel_id_ = next_id_after(id);
    }
    return &stored;
}

const DocumentChannel* Document::find_channel(std::uint64_t id) const noexcept {
    const auto found = std::find_if(channels_.begin(), channels_.end(),
                                    [&](const DocumentChannel& channel) { return channel.id() == id; });
    return found == channels_.end() ? nullptr : &*found;
}

// Casting the const away is sound here because this overload runs on a non-const document. The
// same pattern serves find_path and work_path.
DocumentChannel* Document::find_channel(std::uint64_t id) noexcept {
    return const_cast<DocumentChannel*>(std::as_const(*this).find_channel(id));
}

std::size_t Document::maximum_saved_channel_count(bool reserve_one) const noexcept {
    // 56 PSD channels less the composite's colour channels.
    std::size_t limit = 53;
    // 56 less one channel for gray and less four for CMYK; other models get the value for three
    // colour channels.
    if (format_.color_model == ColorMode::gray) {
        limit = 55;
    } else if (format_.color_model == ColorMode::cmyk) {
        limit = 52;
    }
    // With reserve_one, one slot is held back for a channel still to come, so 53 becomes 52.
    return reserve_one ? limit - 1 : limit;
}

bool Document::remove_channel(std::uint64_t id) {
    const auto found = std::find_if(channels_.begin(), channels_.end(),
                                    [&](const DocumentChannel& channel) { return channel.id() == id; });
    if (found == channels_.end()) {
        return false;
    }
    channels_.erase(found);
    return true;
}

bool Document::rename_channel(std::uint64_t id, std::string name) {
    DocumentChannel* channel = find_channel(id);
    if (channel == nullptr) {
        return false;
    }
    channel->set_name(std::move(name));
    return true;
}

// The index is the channel's position after the move. It is checked before the id, so a bad index
// throws even when the id is unknown.
bool Document::reorder_channel(std::uint64_t id, std::size_t index) {
    if (index >= channels_.size()) {
        throw std::out_of_range("Document channel reorder index is out of range");
    }
    const auto found = std::find_if(channels_.begin(), channels_.end(),
                                    [&](const DocumentChannel& channel) { return channel.id() == id; });
    if (found == channels_.end()) {
        return false;
    }
    const auto target = channels_.begin() + static_cast<std::ptrdiff_t>(index);
    // Rotating shifts the channels in between by one and keeps their order. From A B C D, moving A
    // to 2 gives B C A D, and moving D to 1 gives A D B C. A channel already in place needs no
    // step and still returns true.
    if (found < target) {
        std::rotate(found, found + 1, target + 1);
    } else if (target < found) {
        std::rotate(target, found, found + 1);
    }
    return true;
}

std::uint64_t Document::allocate_channel_id() {
    // Id 0 is reserved, so a counter of 0 starts again at 1.
    if (next_channel_id_ == 0) {
        next_channel_id_ = 1;
    }
    const std::uint64_t start = next_channel_id_;
    std::uint64_t candidate = start;
    do {
        // The counter moves past the candidate before the test, so the id handed out is not
        // offered again by the next call. Ids already in use are skipped, and the loop gives up
        // once it is back at its starting value.
        next_channel_id_ = next_id_after(candidate);
        if (find_channel(candidate) == nullptr) {
            return candidate;
        }
        candidate = next_channel_id_;
    } while (candidate != start);
    throw std::overflow_error("No document channel ids remain available");
}

// Finds the lowest free number rather than counting channels: with "Alpha 1" and "Alpha 3" present
// it returns "Alpha 2". The loop condition ends the search if the number wraps to 0.
std::string Document::next_alpha_channel_name() const {
    const std::string prefix = "Alpha ";
    for (std::uint64_t n = 1; n != 0; ++n) {
        // The largest 64-bit number has 20 digits, so the conversion fits. to_chars writes no
        // terminator, which is why the append below takes the end pointer.
        char digits[24];
        const auto converted = std::to_chars(std::begin(digits), std::end(digits), n);
        std::string name = prefix;
        name.append(digits, converted.ptr);
        const bool taken = std::any_of(channels_.begin(), channels_.end(),
                                       [&](const DocumentChannel& channel) { return channel.name() == name; });
        if (!taken) {
            return name;
        }
    }
    throw std::overflow_error("No alpha channel names remain available");
}

// Leaves next_path_id_ alone, because allocate_path_id skips ids already in use when it is called.
DocumentPath* Document::add_path(DocumentPath path) {
    if (path.id() == 0) {
        throw std::invalid_argument("Document path id 0 is reserved");
    }
    if (find_path(path.id()) != nullptr) {
        throw std::invalid_argument("Document path ids must be unique");
    }
    if (path.kind() == DocumentPathKind::work && work_path() != nullptr) {
        throw std::invalid_argument("A document holds at most one work path");
    }
    return &paths_.emplace_back(std::move(path));
}

const DocumentPath* Document::find_path(std::uint64_t id) const noexcept {
    const auto found =
        std::find_if(paths_.begin(), paths_.end(), [&](const DocumentPath& path) { return path.id() == id; });
    return found == paths_.end() ? nullptr : &*found;
}

DocumentPath* Document::find_path(std::uint64_t id) noexcept {
    return const_cast<DocumentPath*>(std::as_const(*this).find_path(id));
}

// add_path admits a single work path, so the first match is the one; null when there is none.
const DocumentPath* Document::work_path() const noexcept {
    const auto found = std::find_if(paths_.begin(), paths_.end(),
                                    [](const DocumentPath& path) { return path.kind() == DocumentPathKind::work; });
    return found == paths_.end() ? nullptr : &*found;
}

DocumentPath* Document::work_path() noexcept {
    return const_cast<DocumentPath*>(std::as_const(*this).work_path());
}

bool Document::remove_path(std::uint64_t id) {
    const auto found =
        std::find_if(paths_.begin(), paths_.end(), [&](const DocumentPath& path) { return path.id() == id; });
    if (found == paths_.end()) {
        return false;
    }
    paths_.erase(found);
    return true;
}

std::uint64_t Document::allocate_path_id() noexcept {
    // The counter becomes 0 after the largest id was handed out, and 0 is reserved, so the search
    // goes on from 1.
    std::uint64_t candidate = next_path_id_ == 0 ? 1 : next_path_id_;
    while (find_path(candidate) != nullptr) {
        candidate = next_id_after(candidate);
        next_path_id_ = candidate;
    }
    next_path_id_ = candidate + 1;
    return candidate;
}

void Document::resize_canvas(int width, int height) {
    // Both sizes are checked before any member changes, so a negative value leaves the document as
    // it was.
    checked_dimension(width);
    checked_dimension(height);
    // Slices describe areas of the old canvas, so they are dropped on a real change of size and
    // kept when the size is the same. The comparison must come before the members are overwritten.
    if (width != width_ || height != height_) {
        forget_psd_slices(*this);
    }
    width_ = width;
    height_ = height;
    const Rect canvas = Rect::from_size(width_, height_);
    for (Layer& layer : layers_) {
        sync_layer_mask_feather_canvas(layer, canvas);
    }
}

// Walks the raw PSD image resource blocks, copies the ones to keep into a new buffer and leaves
// out the slice and URL list blocks.
void forget_psd_slices(Document& document) {
    constexpr std::uint16_t slices_resource = 1050;
    constexpr std::uint16_t url_list_resource = 1054;
    std::vector<std::uint8_t>& resources = document.metadata().raw_image_resources;
    const std::size_t size = resources.size();
    // The smallest block has 12 bytes: signature 4, id 2, an empty padded name 2 and the data size
    // 4.
    if (size < 12) {
        return;
    }

    std::vector<std::uint8_t> kept;
    kept.reserve(size);
    bool dropped = false;
    std::size_t position = 0;
    while (size - position >= 12) {
        const std::size_t left = size - position;
        // Signature (4), id (2), Pascal name padded to even, data size (4).
        const std::size_t name_size = (std::size_t{resources[position + 6]} + 2) & ~std::size_t{1};
        // name_size includes the length byte: an empty name takes 2 bytes and a three-letter name
        // 4. The 10 covers the signature, id and data size, so this test must pass before the size
        // field is read.
        if (name_size + 10 > left) {
            break;
        }
        // Data is padded to an even length, so 5 counts as 6. Computing in 64 bits keeps the
        // largest 32-bit size from wrapping to 0 when 1 is added.
        const std::uint64_t data_size = (std::uint64_t{read_be32(resources, position + 6 + name_size)} + 1) &
                                        ~std::uint64_t{1};
        // The subtraction cannot go below zero because of the test above. A block that claims more
        // data than is left ends the walk.
        if (data_size > left - (name_size + 10)) {
            break;
        }
        const std::size_t end = position + name_size + 10 + static_cast<std::size_t>(data_size);
        const std::uint16_t id = read_be16(resources, position + 4);
        if (id == slices_resource || id == url_list_resource) {
            dropped = true;
        } else {
            kept.insert(kept.end(), resources.begin() + static_cast<std::ptrdiff_t>(position),
                        resources.begin() + static_cast<std::ptrdiff_t>(end));
        }
        position = end;
    }
    // With nothing to drop, the original bytes stay untouched.
    if (!dropped) {
        return;
    }
    // What the walk did not reach, a short remainder or a block it could not parse, is carried
    // over unchanged.
    kept.insert(kept.end(), resources.begin() + static_cast<std::ptrdiff_t>(position), resources.end());
    resources = std::move(kept);
}

}  // namespace velmor
