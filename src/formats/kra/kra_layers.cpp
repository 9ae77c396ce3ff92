// The layer list of maindoc.xml with its masks and selections: a tree of
// nodes holding every attribute and archive entry later steps need.

#include "formats/kra/kra_document_p.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace velmor::kra::detail {

namespace {

// Deepest level read_layers accepts. Groups recurse through read_node_entries and back into
// read_layers, so this bounds the stack; a list at depth 65 ends the read as damaged XML.
constexpr int kMaxDepth = 64;

// Matches exactly "1" or "true". The fallback stands in for a missing attribute alone: one that is
// present with other text, even "TRUE" or nothing, reads as false.
bool attribute_bool(const svg::XmlNode& element, std::string_view name, bool fallback) {
    const std::string* value = element.attribute(name);
    if (value == nullptr) {
        return fallback;
    }
    return *value == "1" || *value == "true";
}

// A missing attribute and an empty one look the same here. Where the difference matters, as for
// compositeop, the caller asks the element directly.
std::string attribute_text(const svg::XmlNode& element, std::string_view name) {
    const std::string* value = element.attribute(name);
    return value != nullptr ? *value : std::string();
}

NodeKind node_kind(std::string_view type) {
    static constexpr std::pair<std::string_view, NodeKind> kKinds[] = {
        {"paintlayer", NodeKind::paint},           {"grouplayer", NodeKind::group},
        {"shapelayer", NodeKind::shape},           {"adjustmentlayer", NodeKind::adjustment},
        {"generatorlayer", NodeKind::generator},   {"clonelayer", NodeKind::clone},
        {"filelayer", NodeKind::file},
    };
    for (const auto& [text, kind] : kKinds) {
        if (type == text) {
            return kind;
        }
    }
    return NodeKind::other;
}

MaskKind mask_kind(std::string_view type) {
    static constexpr std::pair<std::string_view, MaskKind> kKinds[] = {
        {"transparencymask", MaskKind::transparency}, {"filtermask", MaskKind::filter},
        {"selectionmask", MaskKind::selection},       {"transformmask", MaskKind::transform},
        {"colorizemask", MaskKind::colorize},
    };
    for (const auto& [text, kind] : kKinds) {
        if (type == text) {
            return kind;
        }
    }
    return MaskKind::other;
}

// The name is later joined into archive paths. A rejected one becomes empty, which the entry
// readers take as "nothing stored", so the layer stays in the tree without its data.
std::string safe_name(std::string name) {
    return formats::safe_zip_entry_path(name) ? std::move(name) : std::string();
}

// A configuration that is not XML keeps the filter's id alone, as a missing
// one does, rather than ending the read with the parser's message.
FilterConfig filter_config_or_name(const std::string& name, std::span<const std::uint8_t> bytes) {
    try {
        return parse_filter_config(name, bytes);
    } catch (const std::runtime_error&) {
        FilterConfig config;
        config.name = name;
        return config;
    }
}

// Needs kind, file_name, filter_name, x and y already set from the attributes, because they decide
// which entries are looked up and how.
void read_node_entries(const svg::XmlNode& element, Node& node, ReadState& state, int depth) {
    const std::string base = state.layers_folder() + node.file_name;
    switch (node.kind) {
    case NodeKind::paint: {
        if (node.file_name.empty()) {
            return;
        }
        // A profile stored beside the layer wins; otherwise the layer takes the document's
        // profile.
        if (auto profile = state.archive->extract(base + ".icc", kSmallEntryCap)) {
            node.sample_source.profile = std::move(*profile);
        } else {
            node.sample_source.profile = state.profile;
        }
        // The layer's own file is the starting value and stays in force when there is no keyframe
        // list, or the list is missing, unreadable or without usable frames.
        node.data_file = node.file_name;
        const std::string keyframes = attribute_text(element, "keyframes");
        // This attribute has not been through safe_name as file_name has, so it is checked here
        // before it joins a path.
        if (!keyframes.empty() && formats::safe_zip_entry_path(keyframes)) {
            if (auto bytes = state.archive->extract(state.layers_folder() + keyframes, kSmallEntryCap)) {
                if (auto frame = current_keyframe(*bytes, state.current_time)) {
                    state.has_animation = true;
                    node.data_file = frame->file;
                    // A frame's offset replaces the layer's x and y, it is not added to them. A
                    // frame without one leaves the attribute values standing.
                    if (frame->offset) {
                        node.x = frame->offset->first;
                        node.y = frame->offset->second;
                    }
                }
            }
        }
        if (auto data = state.archive->extract(state.layers_folder() + node.data_file, kLargeEntryCap)) {
            node.tile_data = std::move(*data);
        }
        return;
    }
    case NodeKind::group:
        if (const svg::XmlNode* layers = first_child(element, "layers")) {
            // Passing the node as parent lets mask elements listed among the group's layers attach
            // to the group itself.
            read_layers(*layers, node.children, state, &node, depth + 1);
        }
        return;
    case NodeKind::shape:
        if (node.file_name.empty()) {
            return;
        }
        if (auto svg_data = state.archive->extract(base + ".shapelayer/content.svg", kSmallEntryCap)) {
            node.svg_data = std::move(*svg_data);
        } else if (auto odg = state.archive->extract(base + ".shapelayer/content.xml", kSmallEntryCap)) {
            node.odg_data = std::move(*odg);
        }
        return;
    case NodeKind::adjustment:
    case NodeKind::generator: {
        if (node.file_name.empty()) {
            return;
        }
        if (auto config = state.archive->extract(base + ".filterconfig", kSmallEntryCap)) {
            node.filter = filter_config_or_name(node.filter_name, *config);
        } else {
            // The configuration is created even without a stored entry, so later steps still find
            // the filter's id.
            node.filter = FilterConfig();
            node.filter->name = node.filter_name;
        }
        // The failure text is dropped: the node is left without a selection and no notice is
        // added, while read_mask_element reports the same failure.
        std::string unused;
        node.selection = read_selection(state, node.file_name, node.x, node.y, unused);
        return;
    }
    case NodeKind::clone:
    case NodeKind::file:
    case NodeKind::other: return;
    }
}

// True for a pass-through group that adds no opacity, mask or style of its own and whose last
// listed child inherits alpha. Opacity comes from whole steps of 255, so 254 (about 0.996) already
// disqualifies it.
bool qualifies_for_inlining(const Node& node) {
    return node.kind == NodeKind::group && node.pass_through && node.visible && node.opacity >= 1.0f &&
           node.masks.empty() && node.layer_style.empty() && !node.children.empty() &&
           node.children.back().inherit_alpha && !node.inherit_alpha;
}

}  // namespace

// Reads the number at the start and ignores what follows a space, so "12 34" gives 12. Blank,
// unreadable, overflowing and non-finite input gives nullopt.
std::optional<double> parse_number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::istringstream stream{std::string(text)};
    // A new stream takes the global locale, which could expect a decimal comma; the classic one
    // fixes the point.
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Rounds halves away from zero: "2.5" gives 3 and "-2.5" gives -3. A magnitude above 300000 yields
// the fallback rather than the nearest limit, and that bound also keeps the cast within int.
int attribute_int(const svg::XmlNode& element, std::string_view name, int fallback) {
    const std::string* text = element.attribute(name);
    const auto value = parse_number(text != nullptr ? std::string_view(*text) : std::string_view());
    if (!value || std::fabs(*value) > 300000.0) {
        return fallback;
    }
    return static_cast<int>(std::round(*value));
}

// Drops a namespace prefix up to the last colon. The result is a view into the element's name and
// must not outlive it.
std::string_view local_name(const svg::XmlNode& element) noexcept {
    const std::string_view name = element.name;
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children and skips unnamed ones, which hold text. The pointer refers into the
// element's child list, so changing that list invalidates it.
const svg::XmlNode* first_child(const svg::XmlNode& element, std::string_view name) noexcept {
    for (const svg::XmlNode& child : element.children) {
        if (!child.name.empty() && local_name(child) == name) {
            return &child;
        }
    }
    return nullptr;
}

// Keeps the order of first appearance and drops repeats, so several layers with one name give one
// line in a notice.
void add_unique(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) {
        list.push_back(std::move(text));
    }
}

// Appends nodes in document order and returns once the whole subtree is read. A mask found
// directly in the list goes to the parent; at the top level there is no parent and it is passed
// over.
void read_layers(const svg::XmlNode& layers, std::vector<Node>& out, ReadState& state, Node* parent, int depth) {
    if (depth > kMaxDepth) {
        throw read_error(kDamagedXml);
    }
    for (const svg::XmlNode& child : layers.children) {
        if (child.name.empty()) {
            continue;
        }
        const std::string_view name = local_name(child);
        if (name == "mask") {
            if (parent != nullptr) {
                read_mask_element(child, *parent, state);
            }
            continue;
        }
        if (name != "layer") {
            continue;
        }
        Node node;
        // Counts named layers too, and a group before its children, so an unnamed layer that comes
        // third is called "Layer 3".
        ++state.layers_seen;
        node.node_type = attribute_text(child, "nodetype");
        node.kind = node_kind(node.node_type);
        node.name = attribute_text(child, "name");
        if (node.name.empty()) {
            node.name = "Layer " + std::to_string(state.layers_seen);
        }
        node.uuid = attribute_text(child, "uuid");
        node.file_name = safe_name(attribute_text(child, "filename"));
        if (const std::string* op = child.attribute("compositeop")) {
            node.composite_op = *op;
        }
        node.layer_style = attribute_text(child, "layerstyle");
        node.clone_from_uuid = attribute_text(child, "clonefromuuid");
        node.clone_from = attribute_text(child, "clonefrom");
        node.source = attribute_text(child, "source");
        node.filter_name = attribute_text(child, node.kind == NodeKind::generator ? "generatorname" : "filtername");
        node.x = attribute_int(child, "x", 0);
        node.y = attribute_int(child, "y", 0);
        // Clamped before the division, so the result stays within 0 and 1: 128 gives about 0.502,
        // -5 gives 0, and a missing or unreadable value counts as 255, fully opaque.
        node.opacity = static_cast<float>(std::clamp(attribute_int(child, "opacity", 255), 0, 255)) / 255.0f;
        node.visible = attribute_bool(child, "visible", true);
        node.locked = attribute_bool(child, "locked", false);
        node.pass_through = attribute_bool(child, "passthrough", false);
        node.selected = attribute_bool(child, "selected", false);
        node.color_label = attribute_int(child, "colorlabel", 0);
        const std::string* space = child.attribute("colorspacename");
        // Must come before the channel flags, whose length and order are judged against this
        // colour space. A layer that names none takes the document's.
        node.sample_source.color_space = parse_color_space(space != nullptr ? *space : state.color_space.id);
        std::uint8_t unused_bits = 0;
        // From the lock flags just the alpha position is kept; the colour bits go into a throwaway
        // variable.
        read_channel_flags(attribute_text(child, "channellockflags"), node.sample_source.color_space, unused_bits,
                           node.alpha_locked);
        read_channel_flags(attribute_text(child, "channelflags"), node.sample_source.color_space,
                           node.restricted_channels, node.inherit_alpha);
        if (const svg::XmlNode* masks = first_child(child, "masks")) {
            for (const svg::XmlNode& mask : masks->children) {
                if (!mask.name.empty() && local_name(mask) == "mask") {
                    read_mask_element(mask, node, state);
                }
            }
        }
        read_node_entries(child, node, state, depth);
        // The node is moved away here, so masks, children and archive data all have to be in place
        // before this line.
        out.push_back(std::move(node));
    }
}

// Picks the last frame at or before the time, or the earliest if all come later. With frames at 5
// and 10, time 12 gives 10, time 7 gives 5 and time 2 also gives 5.
std::optional<Keyframe> current_keyframe(std::span<const std::uint8_t> bytes, int time) {
    svg::XmlNode root;
    try {
        root = svg::parse_xml(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<std::pair<int, Keyframe>> entries;
    for (const svg::XmlNode& channel : root.children) {
        if (channel.name.empty() || local_name(channel) != "channel") {
            continue;
        }
        const std::string* name = channel.attribute("name");
        if (name == nullptr || *name != "content") {
            continue;
        }
        for (const svg::XmlNode& key : channel.children) {
            if (key.name.empty() || local_name(key) != "keyframe") {
                continue;
            }
            Keyframe frame;
            frame.file = attribute_text(key, "frame");
            // The file name will be joined into an archive path. A frame with an empty or rejected
            // name is left out, and its neighbours cover its time.
            if (frame.file.empty() || !formats::safe_zip_entry_path(frame.file)) {
                continue;
            }
            if (const svg::XmlNode* offset = first_child(key, "offset")) {
                frame.offset = std::pair{attribute_int(*offset, "x", 0), attribute_int(*offset, "y", 0)};
            }
            entries.emplace_back(attribute_int(key, "time", 0), std::move(frame));
        }
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    // Stable sorting keeps frames with equal times in file order; upper_bound then lands behind
    // them, so the last one listed wins.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto after = std::upper_bound(entries.begin(), entries.end(), time,
                                        [](int t, const auto& entry) { return t < entry.first; });
    if (after == entries.begin()) {
        return std::move(entries.front().second);
    }
    return std::move(std::prev(after)->second);
}

void inline_pass_through_groups(std::vector<Node>& nodes, ReadState& state) {
    for (Node& node : nodes) {
        // Inner groups go first because that can change the answer for the outer one: once an
        // inner group is dissolved, its last child may become the outer group's last child and
        // bring the inherited alpha the test asks for.
        inline_pass_through_groups(node.children, state);
    }
    for (std::size_t index = 0; index < nodes.size();) {
        if (!qualifies_for_inlining(nodes[index])) {
            ++index;
            continue;
        }
        // The name must be noted and the children moved out before the erase, which destroys the
        // node that owns both.
        add_unique(state.list(NoticeList::inlined_pass_through_groups), nodes[index].name);
        std::vector<Node> children = std::move(nodes[index].children);
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(index));
        const std::size_t count = children.size();
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(children.begin()),
                     std::make_move_iterator(children.end()));
        // Jumps over the children just inserted, which the recursive call has already handled. At
        // index 1 with three children, work goes on at 4, where the group's next sibling now
        // stands.
        index += count;
    }
}

// Adds the mask to its owner even when its pixels cannot be read, so it still counts wherever
// masks are checked, as in qualifies_for_inlining.
void read_mask_element(const svg::XmlNode& element, Node& owner, ReadState& state) {
    MaskNode mask;
    mask.node_type = attribute_text(element, "nodetype");
    mask.kind = mask_kind(mask.node_type);
    if (const std::string* name = element.attribute("name")) {
        mask.name = *name;
    }
    mask.file_name = safe_name(attribute_text(element, "filename"));
    mask.filter_name = attribute_text(element, "filtername");
    mask.x = attribute_int(element, "x", 0);
    mask.y = attribute_int(element, "y", 0);
    mask.visible = attribute_bool(element, "visible", true);
    const bool has_selection =
        mask.kind == MaskKind::transparency || mask.kind == MaskKind::filter || mask.kind == MaskKind::selection;
    if (has_selection && !mask.file_name.empty()) {
        std::string error;
        mask.selection = read_selection(state, mask.file_name, mask.x, mask.y, error);
        if (!mask.selection) {
            // Gives text such as "Sky / Mask 1 (no selection data)".
            add_unique(state.list(NoticeList::unreadable_pixels), owner.name + " / " + mask.name + " (" + error + ")");
        }
    }
    // A filter mask without a stored configuration gets no filter here, unlike an adjustment node,
    // which receives one holding just the id.
    if (mask.kind == MaskKind::filter && !mask.file_name.empty()) {
        if (auto config = state.archive->extract(state.layers_folder() + mask.file_name + ".filterconfig",
                                                 kSmallEntryCap)) {
            mask.filter = filter_config_or_name(mask.filter_name, *config);
        }
    }
    owner.masks.push_back(std::move(mask));
}

// Expects one character per channel with alpha last, where '0' means switched off. Both outputs
// are cleared first, so text of the wrong length means no restrictions. Colour bits are filled in
// for RGBA alone, the alpha flag for any model.
void read_channel_flags(std::string_view text, const ColorSpace& space, std::uint8_t& channel_bits, bool& alpha) {
    channel_bits = 0;
    alpha = false;
    if (text.empty() || text.size() != static_cast<std::size_t>(space.channels())) {
        return;
    }
    alpha = text.back() == '0';
    if (space.model != ColorModel::rgba) {
        return;
    }
    // Float samples list their three colours in the opposite order to the others, so the bits are
    // mirrored to give a colour the same bit either way. "0111" sets bit 4 for integer samples and
    // bit 1 for float ones.
    const bool float_order = space.sample == SampleType::f16 || space.sample == SampleType::f32;
    const std::uint8_t bits[3] = {static_cast<std::uint8_t>(float_order ? 1 : 4), 2,
                                  static_cast<std::uint8_t>(float_order ? 4 : 1)};
    for (int i = 0; i < 3; ++i) {
        if (text[static_cast<std::size_t>(i)] == '0') {
            channel_bits |= bits[i];
        }
    }
}

// Selections have one byte per pixel. The error text is set here when the entry is missing;
// otherwise it is left to read_tiles.
std::optional<RawImage> read_selection(ReadState& state, const std::string& file_name, int x, int y,
                                       std::string& error) {
    const std::string base = state.layers_folder() + file_name;
    const auto data = state.archive->extract(base + ".pixelselection", kLargeEntryCap);
    if (!data) {
        error = "no selection data";
        return std::nullopt;
    }
    // Stays 0 unless the archive stores exactly one byte; an entry of another size is ignored.
    std::vector<std::uint8_t> default_pixel{0};
    if (const auto stored = state.archive->extract(base + ".pixelselection.defaultpixel", kSmallEntryCap)) {
        if (stored->size() == 1) {
            default_pixel = *stored;
        }
    }
    // An empty entry is a valid selection without tiles, made of the default pixel alone, and is
    // not reported as an error.
    if (data->empty()) {
        RawImage empty;
        empty.pixel_size = 1;
        // Has to be worked out before the next line moves default_pixel away.
        empty.default_is_zero = default_pixel[0] == 0;
        empty.default_pixel = std::move(default_pixel);
        return empty;
    }
    return read_tiles(*data, 1, std::move(default_pixel), x, y, TileReadLimits{}, state.pixel_budget, error);
}

}  // namespace velmor::kra::detail
