/*
 * Turns the bytes of an OpenRaster archive into a Document in stages. The read opens the zip,
 * checks the mimetype and parses stack.xml, and read_stack then builds a tree of Node values
 * holding still-compressed images. decode_layer_images decodes those on several threads, and
 * build_layer turns the tree into layers from the bottom up. The stages cannot be swapped: image
 * sizes are charged to one shared pixel budget before any decoding, and the document's bit depth
 * is known only once the layer images are decoded. ReadState carries the budget, the counters and
 * the warning lists through the stages; damage to a single image costs that layer its pixels,
 * while a broken structure or an exceeded limit ends the read.
 */
#include "formats/ora/ora_codec.h"

#include "core/model/sample_access.h"
#include "core/process/work_cancel.h"
#include "core/process/worker_threads.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/document_layer_limit.h"
#include "formats/file_bytes.h"
#include "formats/ora/ora_fanout_p.h"
#include "formats/ora/ora_number_p.h"
#include "formats/svg/xml_parser.h"
#include "formats/zip/zip_entry_reader.h"

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace velmor::ora {

namespace {

constexpr const char* kNotOra = "This file is not an OpenRaster image";
constexpr const char* kTooLarge = "The OpenRaster file is too large to open";
constexpr const char* kTooManyLayers = "The OpenRaster file has more than 20000 layers, more than Velmor opens";
constexpr const char* kBadStack = "The OpenRaster layer list (stack.xml) is damaged or not valid XML";
constexpr const char* kMissingDirectory = "The OpenRaster file is damaged: its zip directory is missing or cut short";
constexpr const char* kUnsupportedZip =
    "The OpenRaster file uses zip features Velmor cannot read (encryption or an unknown compression)";
constexpr const char* kDamagedEntry = "The OpenRaster file is damaged: an entry cannot be unpacked";

// The largest value of a 32-bit int. stb_image takes its input length as an int, so an entry
// within this limit survives the cast in check_image and decode_checked_image.
constexpr std::uint64_t kMaxEntryBytes = 2147483647;
constexpr std::uint64_t kMaxEntries = 200000;
// Bounds canvas sides, image sides and layer offsets alike, so an offset plus a side is at most
// 600000 and fits an int with ample room.
constexpr std::int64_t kMaxSide = 300000;
// The limit for one image, separate from the budget of the whole read. At four samples a pixel it
// allows 1073741824 samples.
constexpr std::uint64_t kMaxImagePixels = 268435456;
// The root stack is depth 0, so stacks at depth 64 still open and one at depth 65 is refused. This
// bounds the recursion of read_stack and of the functions that later walk the tree.
constexpr int kMaxStackDepth = 64;

// Pairs a name as written in the file with the id that blend_mode_from_script_id resolves. Several
// names may share a mode: "svg:plus" and "krita:linear_dodge" both give "linear-dodge".
struct OpRow {
    const char* name;
    const char* mode;  // script id
};

// Names are compared byte for byte, so the mix of blanks, hyphens and underscores matters:
// "krita:linear light" matches, while "krita:linear_light" would be reported as unknown.
constexpr OpRow kReadOps[] = {
    {"svg:src-over", "normal"},
    {"svg:multiply", "multiply"},
    {"svg:screen", "screen"},
    {"svg:overlay", "overlay"},
    {"svg:darken", "darken"},
    {"svg:lighten", "lighten"},
    {"svg:color-dodge", "color-dodge"},
    {"svg:color-burn", "color-burn"},
    {"svg:hard-light", "hard-light"},
    {"svg:soft-light", "soft-light"},
    {"svg:difference", "difference"},
    {"svg:exclusion", "exclusion"},
    {"svg:color", "color"},
    {"svg:luminosity", "luminosity"},
    {"svg:hue", "hue"},
    {"svg:saturation", "saturation"},
    {"svg:plus", "linear-dodge"},
    {"krita:soft_light", "soft-light"},
    {"krita:exclusion", "exclusion"},
    {"krita:linear_burn", "linear-burn"},
    {"krita:linear_dodge", "linear-dodge"},
    {"krita:vivid_light", "vivid-light"},
    {"krita:linear light", "linear-light"},
    {"krita:pin_light", "pin-light"},
    {"krita:hard_mix_photoshop", "hard-mix"},
    {"krita:subtract", "subtract"},
    {"krita:divide", "divide"},
    {"krita:dissolve", "dissolve"},
    {"krita:darker color", "darker-color"},
    {"krita:lighter color", "lighter-color"},
    {"krita:soft_light_svg", "soft-light-svg"},
    {"krita:additive_subtractive", "additive-subtractive"},
    {"krita:arc_tangent", "arc-tangent"},
    {"krita:geometric_mean", "geometric-mean"},
    {"krita:allanon", "allanon"},
    {"krita:parallel", "parallel"},
    {"krita:hard overlay", "hard-overlay"},
    {"krita:interpolation", "interpolation"},
    {"krita:easy dodge", "easy-dodge"},
    {"svg:-dp-divide", "divide"},
    {"svg:-dp-minus", "subtract"},
};

// Holds four samples a pixel in exactly one of the two vectors; is_16bit tells which one, and the
// other stays empty.
struct DecodedImage {
    int width = 0;
    int height = 0;
    bool is_16bit = false;
    std::vector<std::uint8_t> pixels8;
    std::vector<std::uint16_t> pixels16;
};

// One stack or layer element between parsing and building. Siblings keep the order of the file,
// topmost first. A layer's image moves from `encoded` to `decoded`; a layer that ends up with
// neither is still built, with an empty buffer.
struct Node {
    bool is_group = false;
    std::string name;
    std::int64_t x = 0;
    std::int64_t y = 0;
    float opacity = 1.0F;
    bool visible = true;
    BlendMode blend_mode = BlendMode::normal;
    bool clipped = false;
    bool selected = false;
    std::uint8_t lock_flags = 0;
    std::optional<DecodedImage> decoded;
    // The compressed file, set only after check_image accepted its header, and released once it
    // has been decoded.
    std::vector<std::uint8_t> encoded;
    // The attribute as written, kept because a decoding failure is reported after the XML element
    // is out of reach.
    std::string src;
    std::vector<Node> children;
};

// Shared by the parsing and decoding stages and changed only on the reading thread; the decoding
// workers touch their own nodes and reason slots instead.
struct ReadState {
    formats::ZipEntryReader* reader = nullptr;
    std::uint64_t entry_limit = kMaxEntryBytes;
    // Pixels still available to this read. It shrinks with each accepted image, and the fallback
    // to the merged picture draws on what is left.
    std::uint64_t pixel_budget = 0;
    std::vector<std::string> unknown_ops;
    std::vector<std::string> approximated_ops;
    std::vector<std::string> missing_images;
    std::vector<std::string> unreadable_images;
    std::vector<std::string> outside_images;
    // Entry names without their leading slashes, mapped to the real names. Built at the first
    // lookup that needs it, so files with plain paths never pay for it.
    std::optional<std::unordered_map<std::string, std::string>> entry_index;
    int skipped_elements = 0;
    // Counts named layers too: an unnamed layer after two named ones becomes "Layer 3". Groups are
    // numbered separately in the same way.
    int layer_counter = 0;
    int group_counter = 0;
    std::uint64_t made_layers = 0;  // layers and groups, against formats::kMaxDocumentLayers
    bool has_16bit_image = false;
};

struct BuildState {
    Document* document = nullptr;
    BitDepth depth = BitDepth::u8;
    // The first selected node that build_layer finishes wins. Building runs from the bottom up and
    // children come before their group, so a selected child takes precedence over its selected
    // parent.
    std::optional<std::uint64_t> active_layer_id;
};

// The longest 64-bit value takes 20 characters with its sign, so 24 always suffice. to_chars
// writes no terminator, hence the explicit end pointer.
std::string decimal(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

using detail::Number;
using detail::parse_number;

// Rounded half away from zero; 0 when unparsable or beyond 1e15.
std::int64_t rounded_attribute(const svg::XmlNode& element, const char* name, const char* fallback) {
    const std::string* value = element.attribute(name);
    // The fallback goes through the same parser as real text. An empty fallback cannot be parsed
    // and gives 0, which is how a missing canvas size comes to be refused.
    const Number number = parse_number(value != nullptr ? std::string_view(*value) : std::string_view(fallback));
    // Casting a double outside the range of the integer type is undefined, so the magnitude is
    // tested first. Within the bound, "12.5" gives 13 and "-2.5" gives -3.
    if (!number.ok || std::fabs(number.value) > 1e15) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(number.value));
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i > 0 ? ", " : "") + items[i];
    }
    return text;
}

// Matches exactly and case-sensitively. A missing attribute is false, so a layer without
// "visibility" stays visible and one without "edit-locked" stays unlocked.
bool attribute_is(const svg::XmlNode& element, const char* name, std::initializer_list<const char*> values) {
    const std::string* value = element.attribute(name);
    if (value == nullptr) {
        return false;
    }
    return std::any_of(values.begin(), values.end(), [&](const char* v) { return *value == v; });
}

// Reads what groups and layers have in common. The node's name must be set beforehand, because the
// warnings recorded here quote it.
void read_common(const svg::XmlNode& element, Node& node, ReadState& state) {
    if (const std::string* value = element.attribute("opacity")) {
        const Number number = parse_number(*value);
        if (number.ok) {
            // Out-of-range values are pulled to the nearest end, 1.7 to 1 and -0.2 to 0; text that
            // is not a number leaves the layer fully opaque.
            node.opacity = static_cast<float>(std::clamp(number.value, 0.0, 1.0));
        }
    }
    node.visible = !attribute_is(element, "visibility", {"hidden"});
    node.selected = attribute_is(element, "selected", {"true"});
    if (attribute_is(element, "edit-locked", {"true", "1"})) {
        node.lock_flags = static_cast<std::uint8_t>(kLayerLockImagePixels);
    }
    if (attribute_is(element, "alpha-preserve", {"true", "1"})) {
        node.clipped = true;
    }
    const std::string* op_attribute = element.attribute("composite-op");
    const std::string op = op_attribute != nullptr ? *op_attribute : std::string("svg:src-over");
    if (const std::optional<BlendMode> mode = detail::blend_mode_from_composite_op(op)) {
        node.blend_mode = *mode;
    } else if (op == "svg:src-atop") {
        // This operator is normal blending confined to what lies below, so the mode stays normal
        // and only the clip is set. validate_clipping may take the clip away again.
        node.clipped = true;
    } else if (op == "svg:dst-in" || op == "svg:dst-out" || op == "svg:dst-atop") {
        // These operators are recognized but have no counterpart here. The node keeps normal
        // blending, and the separate list keeps them apart from names that are not known at all.
        add_unique(state.approximated_ops, node.name + " (" + op + ")");
    } else {
        add_unique(state.unknown_ops, node.name + " (" + op + ")");
    }
}

bool image_size_allowed(std::uint64_t width, std::uint64_t height, std::uint64_t budget) {
    // Cannot wrap: callers pass at most 32 bits a side, and the product of two such values fits 64
    // bits. The sides may therefore be tested after multiplying.
    const std::uint64_t pixels = width * height;
    return width <= kMaxSide && height <= kMaxSide && pixels <= kMaxImagePixels && pixels <= budget;
}

std::uint32_t big_endian_u32(const std::uint8_t* p) {
    // The bytes are widened before shifting; a plain byte would be promoted to a signed int, which
    // a shift by 24 can overflow.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Headers only: sizes are held to the limits and the file's pixel budget
// before anything is decoded; a size over them fails the whole read.
bool check_image(const std::vector<std::uint8_t>& bytes, std::uint64_t& pixel_budget, std::string& reason) {
    // There are two kinds of refusal: returning false with a reason costs one layer its picture,
    // while throwing ends the read.
    if (bytes.empty() || bytes.size() > kMaxEntryBytes) {
        reason = "empty";
        return false;
    }
    static constexpr std::uint8_t kPngStart[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                                 'I',  'H', 'D', 'R'};
    // Width lies at bytes 16 to 19 and height at 20 to 23, hence at least 24 bytes. Reading them
    // here makes an oversized PNG fail as too large; were stb_image to refuse its header first, it
    // would pass as merely unreadable.
    if (bytes.size() > 23 && std::memcmp(bytes.data(), kPngStart, sizeof kPngStart) == 0) {
        const std::uint64_t width = big_endian_u32(bytes.data() + 16);
        const std::uint64_t height = big_endian_u32(bytes.data() + 20);
        if (!image_size_allowed(width, height, pixel_budget)) {
            throw read_error(kTooLarge);
        }
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) == 0 ||
        width <= 0 || height <= 0) {
        reason = "not a readable PNG";
        return false;
    }
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (!image_size_allowed(w, h, pixel_budget)) {
        throw read_error(kTooLarge);
    }
    // Cannot wrap, since the size was just found to be within the budget. A 4000 by 3000 image
    // takes 12000000 pixels. The charge stands even if decoding fails later, and two layers naming
    // the same entry are each charged.
    pixel_budget -= w * h;
    return true;
}

// Expects bytes that passed check_image, which bounds both the length and the picture size. It
// touches nothing but its arguments, so workers can run it side by side.
std::optional<DecodedImage> decode_checked_image(const std::vector<std::uint8_t>& bytes, std::string& reason) {
    const auto length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0 || width <= 0 || height <= 0) {
        reason = "not a readable PNG";
        return std::nullopt;
    }
    DecodedImage image;
    // Four samples a pixel whatever the file holds, because both loads below ask stb_image for
    // four channels. The product is formed in size_t, not int.
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (stbi_is_16_bit_from_memory(bytes.data(), length) != 0) {
        stbi_us* data = stbi_load_16_from_memory(bytes.data(), length, &width, &height, &channels, 4);
        if (data == nullptr) {
            reason = "a damaged PNG";
            return std::nullopt;
        }
        image.is_16bit = true;
        image.pixels16.assign(data, data + samples);
        stbi_image_free(data);
    } else {
        stbi_uc* data = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
        if (data == nullptr) {
            reason = "a damaged PNG";
            return std::nullopt;
        }
        image.pixels8.assign(data, data + samples);
        stbi_image_free(data);
    }
    image.width = width;
    image.height = height;
    return image;
}

// "/data/a.png" becomes "data/a.png"; text made of slashes alone becomes empty.
std::string strip_leading_slashes(const std::string& text) {
    const std::size_t first = text.find_first_not_of('/');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Finds, unpacks and checks the picture of one layer. Whatever goes wrong short of an exceeded
// limit lands in one of three warning lists, and the layer stays in the tree without pixels.
void resolve_image(const svg::XmlNode& element, Node& node, ReadState& state) {
    const std::string* src_attribute = element.attribute("src");
    const std::string src = src_attribute != nullptr ? *src_attribute : std::string();
    const std::string stripped = strip_leading_slashes(src);
    std::optional<std::string> entry;
    // The path is tested without its leading slashes, so a src written as "/data/a.png" can still
    // find its entry.
    if (formats::safe_zip_entry_path(stripped)) {
        // The exact spelling is preferred; the slash-insensitive index is consulted only when the
        // archive has no such name.
        if (state.reader->contains(src)) {
            entry = src;
        } else {
            if (!state.entry_index) {
                state.entry_index.emplace();
                for (const std::string& name : state.reader->entry_names()) {
                    // emplace keeps what is already there, so when two entries differ only in
                    // leading slashes the one listed first is used.
                    state.entry_index->emplace(strip_leading_slashes(name), name);
                }
            }
            const auto found = state.entry_index->find(stripped);
            if (found != state.entry_index->end()) {
                entry = found->second;
            }
        }
    }
    std::optional<std::vector<std::uint8_t>> data;
    if (entry) {
        data = state.reader->extract(*entry, state.entry_limit);
    }
    if (data) {
        std::string reason;
        if (check_image(*data, state.pixel_budget, reason)) {
            node.encoded = std::move(*data);
            node.src = src;
        } else {
            add_unique(state.unreadable_images, node.name + " (" + src + ": " + reason + ")");
        }
        return;
    }
    // This test takes the path as written, unlike the one above, and decides whether the layer is
    // reported as missing its file or as pointing outside.
    if (formats::safe_zip_entry_path(src)) {
        add_unique(state.missing_images, node.name + " (" + src + ")");
    } else {
        add_unique(state.outside_images, node.name);
    }
}

// The document model clips to the one layer below, OpenRaster to everything
// below in the stack: they agree only above the stack's last element.
void validate_clipping(std::vector<Node>& level, ReadState& state) {
    for (std::size_t i = 0; i < level.size(); ++i) {
        if (!level[i].clipped) {
            continue;
        }
        // Skips the run of clipped neighbours to find the element they rest on. Clearing flags
        // from the top down does not disturb this, since each search looks only further down.
        std::size_t base = i + 1;
        while (base < level.size() && level[base].clipped) {
            ++base;
        }
        // With A and B clipped above C, the base index is 2 and 2 + 1 equals the size 3, so both
        // stay clipped. With a D under C the size is 4 and both are unclipped. A clipped last
        // element has no base and is unclipped too.
        if (base + 1 != level.size()) {
            level[i].clipped = false;
            add_unique(state.approximated_ops, level[i].name + " (svg:src-atop)");
        }
    }
}

// Appends the elements of one stack to `out` in file order and recurses into nested stacks. Images
// are unpacked and checked here but not decoded, so the pixel budget is spent on one thread in a
// fixed order.
void read_stack(const svg::XmlNode& stack, std::vector<Node>& out, ReadState& state, int depth) {
    if (depth > kMaxStackDepth) {
        throw read_error(kBadStack);
    }
    for (const svg::XmlNode& child : stack.children) {
        if (child.name.empty()) {
            continue;
        }
        // Asked for each element, because a single layer may mean unpacking a large entry.
        throw_if_cancelled();
        const std::string* name = child.attribute("name");
        const bool named = name != nullptr && !name->empty();
        // Counted across nesting levels and before a node is made. The name test comes first, so
        // elements that are skipped do not use up the allowance.
        if ((child.name == "stack" || child.name == "layer") &&
            ++state.made_layers > formats::kMaxDocumentLayers) {
            throw read_error(kTooManyLayers);
        }
        if (child.name == "stack") {
            ++state.group_counter;
            Node node;
            node.is_group = true;
            node.name = named ? *name : "Group " + decimal(state.group_counter);
            read_common(child, node, state);
            // Clipping is not carried over to groups. With the flag cleared here,
            // validate_clipping sees a group only as a possible base.
            if (node.clipped) {
                node.clipped = false;
                add_unique(state.approximated_ops, node.name + " (svg:src-atop)");
            }
            if (attribute_is(child, "isolation", {"auto"})) {
                node.blend_mode = BlendMode::pass_through;
            }
            read_stack(child, node.children, state, depth + 1);
            out.push_back(std::move(node));
        } else if (child.name == "layer") {
            ++state.layer_counter;
            Node node;
            node.name = named ? *name : "Layer " + decimal(state.layer_counter);
            node.x = rounded_attribute(child, "x", "0");
            node.y = rounded_attribute(child, "y", "0");
            // Keeps the offsets small enough for build_layer to narrow them to int.
            if (std::llabs(node.x) > kMaxSide || std::llabs(node.y) > kMaxSide) {
                throw read_error(kBadStack);
            }
            read_common(child, node, state);
            resolve_image(child, node, state);
            out.push_back(std::move(node));
        } else {
            ++state.skipped_elements;
        }
    }
    // Has to wait until the siblings are complete, as the rule depends on which element is last.
    // Skipped elements are not in the list and so do not count as lying below.
    validate_clipping(out, state);
}

// Hands out pointers into the tree's own vectors, so no node may be added or moved while the list
// is in use.
void collect_encoded(std::vector<Node>& nodes, std::vector<Node*>& out) {
    for (Node& node : nodes) {
        if (!node.encoded.empty()) {
            out.push_back(&node);
        }
        collect_encoded(node.children, out);
    }
}

void decode_layer_images(std::vector<Node>& nodes, ReadState& state) {
    std::vector<Node*> listed;
    collect_encoded(nodes, listed);
    // One slot for each image: workers write their reasons without a lock, and the vector never
    // resizes meanwhile.
    std::vector<std::string> reasons(listed.size());
    const int workers = max_blocking_fanout_workers(
        static_cast<int>(std::min<std::size_t>(listed.size(), static_cast<std::size_t>(hardware_worker_threads()))));
    // The workers ask the reading thread's question themselves.
    const std::function<bool()> cancelled = current_cancel_check();
    // Lets one worker's finding stop the others, which then run through the remaining indices
    // without decoding. Relaxed order is enough because the flag guards no data, and fan_out waits
    // for its tasks before the last load.
    std::atomic<bool> gave_up{false};
    detail::fan_out(listed.size(), workers, [&](std::size_t i) {
        if (gave_up.load(std::memory_order_relaxed) || (cancelled && cancelled())) {
            gave_up.store(true, std::memory_order_relaxed);
            return;
        }
        listed[i]->decoded = decode_checked_image(listed[i]->encoded, reasons[i]);
        // Swapping with an empty vector gives the compressed bytes back at once; clear() would
        // keep the capacity until the tree is gone.
        std::vector<std::uint8_t>().swap(listed[i]->encoded);
    });
    if (gave_up.load()) {
        throw OperationCancelled();
    }
    // Results are gathered after the join and in tree order, so the warnings do not depend on
    // which worker finished first.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i]->decoded) {
            add_unique(state.unreadable_images, listed[i]->name + " (" + listed[i]->src + ": " + reasons[i] + ")");
        } else if (listed[i]->decoded->is_16bit) {
            state.has_16bit_image = true;
        }
    }
}

PixelFormat rgba_format(BitDepth depth) { return PixelFormat{ColorMode::rgb, depth, 4}; }

// Converts to the document's depth, which may differ from the image's: one 16-bit layer can raise
// the 8-bit ones. Samples are copied as one run, so the buffer's rows must follow each other
// without padding.
PixelBuffer image_to_buffer(const DecodedImage& image, BitDepth depth) {
    PixelBuffer buffer(image.width, image.height, rgba_format(depth));
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    if (depth == BitDepth::u16) {
        auto* out = reinterpret_cast<std::uint16_t*>(bytes.data());
        if (image.is_16bit) {
            std::copy(image.pixels16.begin(), image.pixels16.end(), out);
        } else {
            // 257 maps the ends of the range exactly: 0 stays 0 and 255 becomes 65535.
            std::transform(image.pixels8.begin(), image.pixels8.end(), out,
                           [](std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); });
        }
    } else if (image.is_16bit) {
        // Divides by 257 and rounds to nearest: 128 gives 0, 129 gives 1 and 65535 gives 255. The
        // sum is formed in int, so adding 128 cannot wrap. An 8-bit value widened above comes back
        // unchanged.
        std::transform(image.pixels16.begin(), image.pixels16.end(), bytes.begin(),
                       [](std::uint16_t v) { return static_cast<std::uint8_t>((v + 128) / 257); });
    } else {
        std::copy(image.pixels8.begin(), image.pixels8.end(), bytes.begin());
    }
    return buffer;
}

Layer build_layer(Node& node, BuildState& state) {
    if (node.is_group) {
        Layer group(state.document->allocate_layer_id(), node.name, LayerKind::group);
        group.set_opacity(node.opacity);
        group.set_visible(node.visible);
        group.set_blend_mode(node.blend_mode);
        group.set_lock_flags(node.lock_flags);
        // The nodes run from top to bottom, so walking backwards adds the lowest child first, as
        // the read does for the top level.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            group.add_child(build_layer(*child, state));
        }
        if (node.selected && !state.active_layer_id) {
            state.active_layer_id = group.id();
        }
        return group;
    }
    PixelBuffer pixels = node.decoded ? image_to_buffer(*node.decoded, state.depth)
                                      : PixelBuffer(0, 0, rgba_format(state.depth));
    // Frees the decoded samples as soon as they are converted, so that both copies exist for just
    // one layer at a time.
    node.decoded.reset();
    // The size is taken before the buffer is moved into the layer below.
    const int width = pixels.width();
    const int height = pixels.height();
    Layer layer(state.document->allocate_layer_id(), node.name, std::move(pixels));
    layer.set_bounds(Rect{static_cast<int>(node.x), static_cast<int>(node.y), width, height});
    layer.set_opacity(node.opacity);
    layer.set_visible(node.visible);
    layer.set_blend_mode(node.blend_mode);
    layer.set_clipped(node.clipped);
    layer.set_lock_flags(node.lock_flags);
    if (node.selected && !state.active_layer_id) {
        state.active_layer_id = layer.id();
    }
    return layer;
}

// Tolerates a line end or blanks after the type, as in "image/openraster\n"; leading blanks are
// kept and make the comparison fail.
std::string trimmed_mimetype(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

// A missing, unparsable or out-of-range value gives 72. The two axes are read independently, so
// one may fall back while the other is kept.
double resolution_attribute(const svg::XmlNode& image, const char* name) {
    const std::string* value = image.attribute(name);
    const Number number = parse_number(value != nullptr ? std::string_view(*value) : std::string_view("72"));
    if (!number.ok || number.value < 1.0 || number.value > 1000000.0) {
        return 72.0;
    }
    return number.value;
}

}  // namespace

std::runtime_error read_error(const std::string& message) { return std::runtime_error(message); }

void add_unique(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) {
        list.push_back(text);
    }
}

namespace detail {
std::optional<BlendMode> blend_mode_from_composite_op(std::string_view name) {
    for (const OpRow& row : kReadOps) {
        if (name == row.name) {
            return blend_mode_from_script_id(row.mode);
        }
    }
    return std::nullopt;
}
}  // namespace detail

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    // The shortest possible match: 30 bytes of local header, 8 of name and 16 of content, with no
    // extra field.
    if (bytes.size() < 54) {
        return false;
    }
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8)); };
    // The zip header stores its numbers low byte first. Offset 8 is the compression method, where
    // 0 means stored, and offset 26 is the length of the name.
    if (bytes[0] != 0x50 || bytes[1] != 0x4B || bytes[2] != 0x03 || bytes[3] != 0x04 || u16(8) != 0 ||
        u16(26) != 8 || std::memcmp(bytes.data() + 30, "mimetype", 8) != 0) {
        return false;
    }
    // The content follows the name and the extra field, whose length is at offset 28. An extra
    // field can push it past the bytes at hand, so the size is tested again.
    const std::size_t data = 38 + u16(28);
    return bytes.size() >= data + 16 && std::memcmp(bytes.data() + data, "image/openraster", 16) == 0;
}

ReadLimits read_limits_for_memory(std::uint64_t memory_budget_bytes) noexcept {
    const ReadLimits widest;
    // A budget of 1 GiB allows 1 GiB of unpacked entries, while one of 8 GiB is held to the
    // default of 4 GiB.
    return ReadLimits{formats::decoded_pixel_budget_for_memory(memory_budget_bytes, widest.decoded_pixels),
                      std::min(widest.unpacked_bytes, memory_budget_bytes)};
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings,
                          const ReadLimits& limits) {
    if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') {
        throw read_error(kNotOra);
    }
    static const formats::ZipReaderMessages messages{kMissingDirectory, kTooLarge, kUnsupportedZip, kDamagedEntry};
    const std::uint64_t entry_limit = std::min(kMaxEntryBytes, limits.unpacked_bytes);
    formats::ZipEntryReader reader(std::as_bytes(bytes), messages,
                                   formats::ZipReaderLimits{entry_limit, limits.unpacked_bytes, kMaxEntries});
    // More lenient than sniff: the entry may stand anywhere, may be compressed and may be absent.
    // Only one that names another type is refused.
    if (const auto mimetype = reader.extract("mimetype", 4096)) {
        if (trimmed_mimetype(*mimetype) != "image/openraster") {
            throw read_error(kNotOra);
        }
    }
    // Capped at 64 MiB, well below the general entry limit, since the text is parsed into a tree
    // in memory.
    const auto stack_xml = reader.extract("stack.xml", 67108864);
    if (!stack_xml) {
        throw read_error(kNotOra);
    }
    svg::XmlNode image;
    try {
        image = svg::parse_xml(*stack_xml);
    } catch (const std::exception&) {
        throw read_error(kBadStack);
    }
    if (image.name != "image") {
        throw read_error(kBadStack);
    }
    const std::int64_t width = rounded_attribute(image, "w", "");
    const std::int64_t height = rounded_attribute(image, "h", "");
    if (width < 1 || height < 1) {
        throw read_error(kBadStack);
    }
    // Nothing canvas-sized is made for a canvas beyond what any of our readers decodes.
    if (width > kMaxSide || height > kMaxSide ||
        formats::exceeds_decoded_pixel_limit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        throw read_error(kTooLarge);
    }
    // Only the first stack below the root element is read; its siblings are ignored.
    const auto root = std::find_if(image.children.begin(), image.children.end(),
                                   [](const svg::XmlNode& child) { return child.name == "stack"; });
    if (root == image.children.end()) {
        throw read_error(kBadStack);
    }
    ReadState state;
    state.reader = &reader;
    state.entry_limit = entry_limit;
    state.pixel_budget = limits.decoded_pixels;
    std::vector<Node> nodes;
    read_stack(*root, nodes, state, 0);
    decode_layer_images(nodes, state);

    // One 16-bit image is enough to make the whole document 16-bit, provided deep editing is
    // enabled. Otherwise the image is reduced and a warning below says so.
    const BitDepth depth = state.has_16bit_image && deep_editing_enabled() ? BitDepth::u16 : BitDepth::u8;
    Document document(static_cast<int>(width), static_cast<int>(height), rgba_format(depth));
    document.color_state().depth = depth;
    document.print_settings().horizontal_resolution = resolution_attribute(image, "xres");
    document.print_settings().vertical_resolution = resolution_attribute(image, "yres");

    BuildState build{&document, depth, std::nullopt};
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        throw_if_cancelled();
        document.add_layer(build_layer(*node, build));
    }
    // Reached only when the stack held no layer or group at all. Layers whose images failed still
    // exist as empty ones and do not bring in the merged picture.
    if (document.layers().empty()) {
        std::optional<DecodedImage> merged;
        if (auto data = reader.extract("mergedimage.png", entry_limit)) {
            std::string reason;
            if (check_image(*data, state.pixel_budget, reason)) {
                merged = decode_checked_image(*data, reason);
            }
        }
        // A merged picture of another size is treated like a missing one.
        if (merged && merged->width == width && merged->height == height) {
            document.add_pixel_layer("Background", image_to_buffer(*merged, depth));
        } else {
            PixelBuffer empty(static_cast<int>(width), static_cast<int>(height), rgba_format(depth));
            document.add_pixel_layer("Layer 1", std::move(empty));
        }
    }
    // Without a selected element the document keeps whatever active layer it chose itself.
    if (build.active_layer_id) {
        document.set_active_layer(*build.active_layer_id);
    }
    if (warnings != nullptr) {
        const auto add_list = [&](const char* lead, const std::vector<std::string>& list) {
            if (!list.empty()) {
                warnings->push_back(lead + joined(list));
            }
        };
        add_list("Unknown blend modes opened as Normal: ", state.unknown_ops);
        add_list("Compositing operators Velmor approximates opened as Normal or unclipped: ", state.approximated_ops);
        add_list("Layers whose image file is missing opened empty: ", state.missing_images);
        add_list("Layers whose image could not be read opened empty: ", state.unreadable_images);
        add_list("Layers that point outside the file opened empty: ", state.outside_images);
        if (state.skipped_elements > 0) {
            warnings->push_back("Skipped " + decimal(state.skipped_elements) +
                                " elements that are not OpenRaster layers or groups (text or filters)");
        }
        // An 8-bit document despite a 16-bit image means that deep editing was off, since the
        // depth is chosen from these two facts alone.
        if (state.has_16bit_image && depth == BitDepth::u8) {
            warnings->push_back("16-bit layers were converted to 8 bits per channel");
        }
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* warnings) {
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "OpenRaster");
    // Runs with the default limits; a caller with a memory budget has to use read and pass its
    // own.
    return read(bytes, warnings);
}

}  // namespace velmor::ora
