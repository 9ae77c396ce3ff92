/*
 * Turns the bytes of a Paint.NET file into a Document, or into its embedded preview when the
 * layers cannot be read. DocumentIo::read takes the header, locates and parses the object graph,
 * and hands it to build_document, which first copies each layer's facts into a LayerRecord and
 * only then decodes pixels. One Allowance runs through payload, blocks and layer buffers, and one
 * ImportStats collects what went wrong without stopping the read. Exceptions carry the control
 * flow: whatever build_document throws ends in read, which picks between the thumbnail and a
 * refusal. The records point into the graph, so the graph must outlive them.
 */
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "core/model/layer_locks.h"
#include "formats/file_bytes.h"
#include "formats/pdn/pdn_document_p.h"

namespace velmor::pdn {

namespace {

using detail::ImportError;
using detail::ImportStats;
using detail::SizeLimitError;

// The first three sentences are thrown as the text of a std::runtime_error; the ones after them
// are handed back as notices beside a document that did open.
constexpr const char* kDamaged = "This Paint.NET file is damaged and could not be opened.";
constexpr const char* kTooLarge = "This Paint.NET image is too large for Velmor to open.";
constexpr const char* kNotPdn = "Not a Paint.NET document";
constexpr const char* kPixelsDamaged =
    "Some layer pixels in this Paint.NET file are damaged or missing; those areas opened transparent.";
constexpr const char* kChecksum = "Some layer pixels in this Paint.NET file failed their checksum and may be damaged.";
constexpr const char* kUnmappedBlend =
    "A layer in this Paint.NET file uses a blend mode Velmor does not have; it opened as Normal.";
constexpr const char* kPreviewTooLarge =
    "This Paint.NET image is too large for Velmor to open its layers, so it opened as its small embedded preview image.";
constexpr const char* kPreviewUnreadable =
    "The layers in this Paint.NET file could not be read, so it opened as its small embedded preview image.";

// Position in the table is the blend index stored in newer files, so the order must not change:
// index 1 has to stay Multiply. The name serves older files, which identify the operation by class
// name instead.
struct BlendName {
    std::string_view name;
    BlendMode mode;
};

// Paint.NET's blend operations by index.
constexpr std::array<BlendName, 14> kBlendModes = {{
    {"Normal", BlendMode::normal},
    {"Multiply", BlendMode::multiply},
    {"Additive", BlendMode::linear_dodge},
    {"ColorBurn", BlendMode::color_burn},
    {"ColorDodge", BlendMode::color_dodge},
    {"Reflect", BlendMode::reflect},
    {"Glow", BlendMode::glow},
    {"Overlay", BlendMode::overlay},
    {"Difference", BlendMode::difference},
    {"Negation", BlendMode::negation},
    {"Lighten", BlendMode::lighten},
    {"Darken", BlendMode::darken},
    {"Screen", BlendMode::screen},
    {"Xor", BlendMode::xor_},
}};

// What one entry of the layer list says about itself, gathered before any pixels are decoded. The
// defaults describe a layer whose entry could not be read: visible, opaque, no blend information
// and no surface.
struct LayerRecord {
    std::string name;
    bool visible = true;
    bool is_background = false;
    std::uint8_t opacity = 255;
    std::int32_t blend_index = 0;
    // Tells a stored Normal from no blend information at all; without it the layer keeps whatever
    // blend mode it was constructed with.
    bool has_blend = false;
    std::int32_t surface_width = 0;
    std::int32_t surface_height = 0;
    std::int64_t stride = 0;
    // Points into the graph and is not owned. Its object id is the key into the block table and
    // into the cache of converted surfaces.
    const nrbf::Object* block = nullptr;
    // Set together with block, so it is true only for a PaintDotNet.BitmapLayer whose surface and
    // memory block were both found.
    bool is_bitmap_layer = false;
};

// Keeps the part after the last '+', drops a trailing "BlendOp" and looks up the rest: a class
// name ending in "+MultiplyBlendOp" becomes "Multiply" and gives 1. An unknown name gives -1,
// which later counts as unmapped and opens as Normal.
std::int32_t blend_index_of(std::string_view class_name) {
    const std::size_t plus = class_name.rfind('+');
    std::string_view name = plus == std::string_view::npos ? class_name : class_name.substr(plus + 1);
    if (name.ends_with("BlendOp")) {
        name.remove_suffix(7);
    }
    for (std::size_t i = 0; i < kBlendModes.size(); ++i) {
        if (kBlendModes[i].name == name) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Missing, zero and negative sides become 0, which valid_layout refuses. Larger ones are capped at
// kMaxSide before the narrowing, so the cast to 32 bits cannot wrap.
std::int32_t clamp_side(std::optional<std::int64_t> value) {
    if (!value || *value < 1) {
        return 0;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(*value, detail::kMaxSide));
}

// Does not throw for odd contents: each missing piece leaves its default, and an early return
// leaves block null so that the layer opens blank but keeps its place in the stack. The index
// serves only for the fallback name, so entry 0 is "Layer 1".
LayerRecord layer_record(const nrbf::Graph& graph, const nrbf::Value& item, std::size_t index) {
    LayerRecord record;
    record.name = "Layer " + std::to_string(index + 1);
    const nrbf::Object* layer = graph.object(&item);
    if (layer == nullptr || layer->kind != nrbf::ObjectKind::class_instance) {
        return record;
    }
    const nrbf::Object* properties = graph.member_object(*layer, "Layer+properties");
    if (properties != nullptr) {
        if (const std::optional<std::string_view> name = graph.member_string(*properties, "name")) {
            record.name = std::string(*name);
        }
        record.visible = graph.member_bool(*properties, "visible").value_or(true);
        record.is_background = graph.member_bool(*properties, "isBackground").value_or(false);
        // Clamped before narrowing; a stored 256 would otherwise wrap to 0 and hide the layer.
        record.opacity = static_cast<std::uint8_t>(
            std::clamp<std::int64_t>(graph.member_integer(*properties, "opacity").value_or(255), 0, 255));
        if (const nrbf::Object* blend = graph.member_object(*properties, "blendMode")) {
            if (const std::optional<std::int64_t> value = graph.member_integer(*blend, "value__")) {
                // The clamp keeps a huge value from wrapping into a valid index: 4294967297 would
                // narrow to 1, Multiply, but becomes 1000 instead. Both ends, -1 and 1000, lie
                // outside the table, so such values are still reported as unmapped.
                record.blend_index = static_cast<std::int32_t>(std::clamp<std::int64_t>(*value, -1, 1000));
                record.has_blend = true;
            }
        }
    }
    // Second layout, tried only when the first gave no blend value: here the class of the blendOp
    // object names the mode. A class that is not in the table still sets has_blend, so the user is
    // told about it.
    if (!record.has_blend) {
        if (const nrbf::Object* older = graph.member_object(*layer, "properties")) {
            if (const nrbf::Object* op = graph.member_object(*older, "blendOp")) {
                record.blend_index = blend_index_of(op->class_name());
                record.has_blend = true;
            }
        }
    }
    const nrbf::Object* surface = graph.member_object(*layer, "surface");
    // Class names are compared exactly, since the width, height, stride and scan0 members read
    // below have a known meaning only for this class.
    if (surface == nullptr || surface->kind != nrbf::ObjectKind::class_instance ||
        surface->class_name() != "PaintDotNet.Surface") {
        return record;
    }
    record.surface_width = clamp_side(graph.member_integer(*surface, "width"));
    record.surface_height = clamp_side(graph.member_integer(*surface, "height"));
    record.stride = graph.member_integer(*surface, "stride").value_or(0);
    const nrbf::Object* scan0 = graph.member_object(*surface, "scan0");
    if (scan0 != nullptr && scan0->kind == nrbf::ObjectKind::class_instance &&
        scan0->class_name() == "PaintDotNet.MemoryBlock") {
        record.block = scan0;
        record.is_bitmap_layer = layer->class_name() == "PaintDotNet.BitmapLayer";
    }
    return record;
}

// The surface rows lie inside the block: stride × (height − 1) + 4 × width
// bytes, every product checked.
bool valid_layout(const LayerRecord& record, std::uint64_t block_length) {
    // A side of 0 comes from clamp_side. The negative stride has to go before the cast below,
    // which would turn it into an enormous positive number.
    if (record.surface_width < 1 || record.surface_height < 1 || record.stride < 0) {
        return false;
    }
    const auto stride = static_cast<std::uint64_t>(record.stride);
    const std::uint64_t row = 4 * static_cast<std::uint64_t>(record.surface_width);
    // Also refuses a missing stride, which was recorded as 0, because a row takes at least 4
    // bytes.
    if (stride < row) {
        return false;
    }
    const auto rows = static_cast<std::uint64_t>(record.surface_height - 1);
    // Rearranged as a division so that stride * rows + row cannot overflow; a single-row surface
    // has rows 0 and must skip the division.
    if (rows != 0 && stride > (std::numeric_limits<std::uint64_t>::max() - row) / rows) {
        return false;
    }
    // The last row needs no padding after its pixels. Width 100, height 50 and stride 416 need 416
    // * 49 + 400 = 20784 bytes, not 20800.
    return block_length >= stride * rows + row;
}

// Out-of-range indexes fall back to Normal here without a word; build_document does the counting
// for the notice.
BlendMode mapped_blend(std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(kBlendModes.size()) ? kBlendModes[index].mode
                                                                                : BlendMode::normal;
}

// Expects 8-bit RGBA, with alpha as the fourth byte, and stops at the first pixel whose alpha is
// below 255.
bool fully_opaque(const PixelBuffer& pixels) {
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < pixels.width(); ++x) {
            if (row[4 * x + 3] != 255) {
                return false;
            }
        }
    }
    return true;
}

// Drops the alpha bytes without blending, so it loses nothing only for pixels that passed
// fully_opaque.
PixelBuffer rgb_of(const PixelBuffer& rgba) {
    PixelBuffer rgb(rgba.width(), rgba.height(), PixelFormat::rgb8());
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* src = rgba.row(y).data();
        std::uint8_t* dst = rgb.row(y).data();
        for (int x = 0; x < rgba.width(); ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return rgb;
}

// Checks type and size as well as tag, so callers may index the first `bytes` bytes without
// further tests. An entry with the right tag but the wrong type or too little data is passed over,
// and a later one can still match.
const detail::ExifEntry* first_entry(const std::vector<detail::ExifEntry>& entries, std::uint16_t tag,
                                     std::uint16_t type, std::size_t bytes) {
    for (const detail::ExifEntry& entry : entries) {
        if (entry.tag == tag && entry.type == type && entry.bytes.size() >= bytes) {
            return &entry;
        }
    }
    return nullptr;
}

// Reads an EXIF rational, two little-endian 32-bit numbers, and scales it to pixels per inch.
// 11811/100 per centimetre with factor 2.54 gives about 300. Zero in either half, or a result
// outside 1 to 100000, counts as absent so that the caller can fall back.
std::optional<double> resolution_of(const std::vector<detail::ExifEntry>& entries, std::uint16_t tag, double factor) {
    const detail::ExifEntry* entry = first_entry(entries, tag, 5, 8);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{entry->bytes[at]} | (std::uint32_t{entry->bytes[at + 1]} << 8) |
               (std::uint32_t{entry->bytes[at + 2]} << 16) | (std::uint32_t{entry->bytes[at + 3]} << 24);
    };
    const std::uint32_t numerator = u32(0);
    const std::uint32_t denominator = u32(4);
    if (numerator == 0 || denominator == 0) {
        return std::nullopt;
    }
    const double value = static_cast<double>(numerator) / static_cast<double>(denominator) * factor;
    if (!std::isfinite(value) || value < 1.0 || value > 100000.0) {
        return std::nullopt;
    }
    return value;
}

void apply_resolution(Document& document, const nrbf::Graph& graph, const nrbf::Object& root) {
    const std::vector<detail::ExifEntry> entries = detail::exif_entries(detail::collect_user_metadata(graph, root));
    DocumentPrintSettings& print = document.print_settings();
    // With no EXIF entries at all, both directions get 96 and unit 1; width_unit and height_unit
    // keep the document's defaults.
    if (entries.empty()) {
        print.horizontal_resolution = 96.0;
        print.vertical_resolution = 96.0;
        print.horizontal_resolution_unit = 1;
        print.vertical_resolution_unit = 1;
        return;
    }
    bool centimetres = false;
    if (const detail::ExifEntry* unit = first_entry(entries, 296, 3, 2)) {
        // Tag 296 is the resolution unit, a 16-bit little-endian value in which 3 means
        // centimetres. Anything else, or no such tag, is treated as inches.
        centimetres = (std::uint16_t{unit->bytes[0]} | (std::uint16_t{unit->bytes[1]} << 8)) == 3;
    }
    const double factor = centimetres ? 2.54 : 1.0;
    const std::optional<double> horizontal = resolution_of(entries, 282, factor);
    print.horizontal_resolution = horizontal.value_or(96.0);
    // A missing or unusable vertical value copies the horizontal one, so pixels stay square; 96 is
    // reached only when neither can be used.
    print.vertical_resolution = resolution_of(entries, 283, factor).value_or(print.horizontal_resolution);
    const std::uint16_t unit = centimetres ? 2 : 1;
    print.horizontal_resolution_unit = unit;
    print.vertical_resolution_unit = unit;
    if (centimetres) {
        print.width_unit = 2;
        print.height_unit = 2;
    }
}

// Works in a fixed order: size checks, layer records, block table, one charge for all layer
// buffers, then decoding layer by layer. Throws ImportError or SizeLimitError when no usable
// document can result; a single bad layer is counted in stats and opens blank instead.
Document build_document(const nrbf::Graph& graph, std::span<const std::uint8_t> payload, ImportStats& stats,
                        detail::Allowance& allowance) {
    const nrbf::Object& root = detail::document_root(graph);
    const std::optional<std::int64_t> width = graph.member_integer(root, "width");
    const std::optional<std::int64_t> height = graph.member_integer(root, "height");
    if (!width || !height || *width < 1 || *height < 1) {
        throw ImportError("the document size is invalid");
    }
    // The sides are tested first, which keeps the product within 64 bits. 16384 x 16384 is exactly
    // 2^28 pixels and passes; 20000 x 20000 is refused.
    if (*width > detail::kMaxSide || *height > detail::kMaxSide ||
        static_cast<std::uint64_t>(*width) * static_cast<std::uint64_t>(*height) > detail::kMaxCanvasPixels) {
        throw SizeLimitError("the document is larger than the per-layer pixel limit");
    }
    const int canvas_width = static_cast<int>(*width);
    const int canvas_height = static_cast<int>(*height);

    const nrbf::Object* list = graph.member_object(root, "layers");
    if (list == nullptr) {
        throw ImportError("the document has no layer list");
    }
    const nrbf::Object* items = graph.member_object(*list, "ArrayList+_items");
    std::optional<std::int64_t> count = graph.member_integer(*list, "ArrayList+_size");
    // The prefixed names are used when that member exists, and the plain ones otherwise. Items and
    // count are switched together, so they come from the same layout.
    if (graph.member(*list, "ArrayList+_items") == nullptr) {
        items = graph.member_object(*list, "_items");
        count = graph.member_integer(*list, "_size");
    }
    // An ArrayList's array may have more slots than elements, for example 8 slots for 5 layers, so
    // the count may be smaller than value_count but not larger. The negative test must come before
    // the unsigned cast.
    if (items == nullptr || items->kind != nrbf::ObjectKind::object_array || !count || *count < 0 ||
        static_cast<std::uint64_t>(*count) > items->value_count || *count > detail::kMaxLayers) {
        throw ImportError("the layer list is invalid");
    }
    const std::span<const nrbf::Value> slots = graph.values_of(*items);
    std::vector<LayerRecord> records;
    records.reserve(static_cast<std::size_t>(*count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(*count); ++i) {
        records.push_back(layer_record(graph, slots[i], i));
    }

    const detail::BlockTable table = detail::scan_blocks(graph, payload, stats, allowance);
    std::uint64_t largest = 0;
    for (const auto& [id, block] : table) {
        largest = std::max(largest, block.length);
    }
    // At least one block must declare room for a full canvas at 4 bytes a pixel, 1920000 bytes for
    // 800 x 600. This runs before the canvas-sized work, so a file with no blocks stops here.
    if (largest < static_cast<std::uint64_t>(canvas_width) * static_cast<std::uint64_t>(canvas_height) * 4) {
        throw ImportError("the document is larger than its pixel data");
    }

    // Every layer buffer is sized to its surface; all of them are charged before the first is made.
    std::vector<bool> usable(records.size(), false);
    {
        // Layers that share a block share one converted buffer below, so the block's pixels are
        // charged only the first time its id turns up.
        std::unordered_map<std::int32_t, bool> charged;
        std::uint64_t pixel_bytes = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const LayerRecord& record = records[i];
            if (!record.is_bitmap_layer || record.block == nullptr) {
                continue;
            }
            const auto found = table.find(record.block->id);
            if (found == table.end() || !valid_layout(record, found->second.length)) {
                continue;
            }
            usable[i] = true;
            if (!charged.emplace(record.block->id, true).second) {
                continue;
            }
            const std::uint64_t w = static_cast<std::uint64_t>(std::min(record.surface_width, canvas_width));
            const std::uint64_t h = static_cast<std::uint64_t>(std::min(record.surface_height, canvas_height));
            // A background layer may also need an RGB copy, hence 4 + 3 bytes a pixel: 800 x 600
            // is charged 3360000 bytes instead of 1920000. With at most 2^28 pixels a layer and
            // 4096 layers, the sum stays far below 64 bits.
            pixel_bytes += w * h * (record.is_background ? 7 : 4);
        }
        // This charge is not handed back, unlike the one for decoded bytes in the loop, because
        // the layer buffers outlive the loop.
        allowance.charge(pixel_bytes);
    }

    Document document(canvas_width, canvas_height, PixelFormat::rgba8());
    const PixelBuffer blank(1, 1, PixelFormat::rgba8());
    std::unordered_map<std::int32_t, PixelBuffer> converted;
    bool any_pixels = false;
    std::uint64_t top_id = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LayerRecord& record = records[i];
        const PixelBuffer* pixels = nullptr;
        if (record.is_bitmap_layer && record.block != nullptr) {
            // A block already converted is reused, so its bytes are decoded and its damage counted
            // once however many layers refer to it.
            const auto cached = converted.find(record.block->id);
            if (cached != converted.end()) {
                pixels = &cached->second;
            } else if (table.contains(record.block->id)) {
                if (!usable[i]) {
                    detail::trace("layer " + std::to_string(i) + " has an invalid surface layout");
                } else {
                    const detail::BlockData& block = table.at(record.block->id);
                    // A block with neither bytes nor chunks decodes to zeros only: its claimed length,
                    // which nothing in the file bounds, is never made.
                    const bool empty = block.data.empty() && block.chunks.empty();
                    const std::uint64_t held = empty ? 0 : block.length;
                    // The decoded bytes live only while the layer converts.
                    allowance.charge(held);
                    std::vector<std::uint8_t> bytes;
                    bool checksum = false;
                    const bool damaged = !empty && detail::decode_block(block, payload, bytes, checksum);
                    if (damaged && block.complete) {
                        ++stats.damaged_blocks;
                    }
                    stats.checksum_failed = stats.checksum_failed || checksum;
                    PixelBuffer surface = detail::convert_surface(bytes, record.surface_width, record.surface_height,
                                                                  static_cast<std::uint64_t>(record.stride),
                                                                  canvas_width, canvas_height);
                    // Returned as soon as the surface is converted, so the allowance has to cover
                    // the largest decoded block at a time and not their sum. If something throws
                    // before this, the whole layer import is abandoned and the balance no longer
                    // matters.
                    allowance.remaining += held;
                    pixels = &converted.emplace(record.block->id, std::move(surface)).first->second;
                }
            }
        }
        // Reached by entries that are not bitmap layers, whose block is not in the table or whose
        // layout was refused. They are still added, with the blank pixel, so the order and names
        // of the other layers are kept.
        if (pixels == nullptr) {
            ++stats.blank_layers;
        } else {
            any_pixels = true;
        }
        const bool normal_blend = !record.has_blend || record.blend_index == 0;
        PixelBuffer layer_pixels = pixels != nullptr ? *pixels : blank;
        bool background = false;
        // A background turns into an RGB layer only when dropping alpha changes nothing: full
        // opacity, Normal blending, the exact canvas size and no transparent pixel. An opacity of
        // 254 is enough to keep it an ordinary RGBA layer.
        if (pixels != nullptr && record.is_background && record.opacity == 255 && normal_blend &&
            pixels->width() == canvas_width && pixels->height() == canvas_height && fully_opaque(*pixels)) {
            layer_pixels = rgb_of(*pixels);
            background = true;
        }
        Layer layer(document.allocate_layer_id(), record.name, std::move(layer_pixels));
        if (background) {
            // Bits 1 and 4 are added to the flags the layer already has, so locks set elsewhere
            // survive.
            set_layer_lock_flags(layer, layer_lock_flags(layer) | 1u | 4u);
        }
        layer.set_visible(record.visible);
        layer.set_opacity(static_cast<float>(record.opacity) / 255.0f);
        if (record.has_blend) {
            // Counts both -1 from an unknown class name and indexes past the table, such as 14;
            // mapped_blend then turns them into Normal.
            if (record.blend_index < 0 || record.blend_index >= static_cast<std::int32_t>(kBlendModes.size())) {
                ++stats.unmapped_blend_modes;
                detail::trace("layer " + std::to_string(i) + " blend index " + std::to_string(record.blend_index) +
                              " maps to Normal");
            }
            layer.set_blend_mode(mapped_blend(record.blend_index));
        }
        // Overwritten on each pass, so after the loop it holds the id of the last layer in the
        // list, which becomes the active one.
        top_id = document.add_layer(std::move(layer))->id();
    }
    // A document made of blank layers alone would hide the failure. Throwing lets read show the
    // thumbnail instead.
    if (!any_pixels) {
        throw ImportError("no layer's pixels could be read");
    }
    apply_resolution(document, graph, root);
    if (top_id != 0) {
        document.set_active_layer(top_id);
    }
    return document;
}

// The last resort once the layers have failed, so its own failures throw the final "damaged"
// sentence and are not caught again by read. An absent thumbnail ends the same way.
Document read_thumbnail(const Header& header) {
    const std::vector<std::uint8_t>& png = header.thumbnail_png;
    // stb_image takes the length as an int, so a larger buffer has to be refused before the cast.
    if (png.empty() || png.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::runtime_error(kDamaged);
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const int length = static_cast<int>(png.size());
    // Only the image header is examined here, so that an oversized preview is turned away before
    // its pixels are decoded.
    if (stbi_info_from_memory(png.data(), length, &width, &height, &channels) == 0 || width < 1 || height < 1 ||
        width > 4096 || height > 4096) {
        throw std::runtime_error(kDamaged);
    }
    // The final 4 asks for RGBA whatever the PNG holds; channels receives the count in the file
    // and is not used.
    stbi_uc* decoded = stbi_load_from_memory(png.data(), length, &width, &height, &channels, 4);
    if (decoded == nullptr) {
        throw std::runtime_error(kDamaged);
    }
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        // stb_image returns tightly packed rows, while the target is addressed through row(y), so
        // the copy does not depend on how the buffer spaces its rows.
        std::memcpy(pixels.row(y).data(), decoded + static_cast<std::size_t>(y) * width * 4, static_cast<std::size_t>(width) * 4);
    }
    stbi_image_free(decoded);
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Paint.NET preview", std::move(pixels));
    document.print_settings().horizontal_resolution = 96.0;
    document.print_settings().vertical_resolution = 96.0;
    return document;
}

}  // namespace

// Three outcomes: the layered document, the thumbnail with a single notice, or a
// std::runtime_error. Details of an inner error go to the trace, and the caller sees only the
// fixed sentences above.
Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices,
                          std::uint64_t decode_allowance) {
    std::optional<Header> header;
    try {
        header = read_header(bytes);
    } catch (const std::exception& error) {
        detail::trace(error.what());
        throw std::runtime_error(kDamaged);
    }
    if (!header) {
        // read_header also returns nothing for fewer than 7 bytes, so a file cut off right after
        // its magic is called damaged and not foreign.
        if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PDN3", 4) == 0) {
            throw std::runtime_error(kDamaged);
        }
        // 1F 8B opens a gzip stream, which is tried as a bare payload without a header. Such a
        // file has no thumbnail, so a later failure is final.
        if (bytes.size() < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) {
            throw std::runtime_error(kNotPdn);
        }
    }
    Document document(0, 0, PixelFormat::rgba8());
    // Notices are collected here first, so that the caller's list stays untouched when the read
    // throws.
    std::vector<std::string> local;
    ImportStats stats;
    try {
        detail::Allowance allowance{decode_allowance};
        const detail::Payload payload = detail::locate_payload(bytes, header, allowance);
        const nrbf::Graph graph = nrbf::parse(payload.bytes, payload.stream_offset, detail::parse_limits());
        if (graph.dangling_references != 0) {
            detail::trace(std::to_string(graph.dangling_references) + " dangling references");
        }
        document = build_document(graph, payload.bytes, stats, allowance);
        // At most one notice about pixels is given; missing or damaged areas outrank a failed
        // checksum.
        if (stats.damaged_blocks != 0 || stats.blank_layers != 0) {
            local.emplace_back(kPixelsDamaged);
        } else if (stats.checksum_failed) {
            local.emplace_back(kChecksum);
        }
        if (stats.unmapped_blend_modes != 0) {
            local.emplace_back(kUnmappedBlend);
        }
    } catch (const std::exception& error) {
        detail::trace(std::string("layer import failed: ") + error.what());
        // Running out of memory is reported like a size limit, since to the user both mean that
        // the image is too large.
        const bool too_large = dynamic_cast<const SizeLimitError*>(&error) != nullptr ||
                               dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        if (!header) {
            throw std::runtime_error(too_large ? kTooLarge : kDamaged);
        }
        document = read_thumbnail(*header);
        // Replaces whatever was collected, because notices about layers make no sense for a
        // preview.
        local.assign(1, too_large ? kPreviewTooLarge : kPreviewUnreadable);
    }
    if (notices != nullptr) {
        notices->insert(notices->end(), local.begin(), local.end());
    }
    return document;
}

// Reads with the default allowance; callers that work under a memory budget go through read, which
// takes the allowance as an argument.
Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "Paint.NET");
    return read(bytes, notices);
}

}  // namespace velmor::pdn
