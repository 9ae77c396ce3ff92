/*
 * Parses the whole file before making any layer. read checks the header and then takes the frames
 * in file order, each adding layers, images and tilesets to the shared Stores while keeping its
 * own cels and palette. build_layer_tree then nests the layers, and FrameLayerBuilder makes the
 * document layers for each frame. The order matters because a cel may link to a later frame and a
 * tileset may come after the layer that names it. Image data stays as spans into the caller's
 * bytes until a layer needs its pixels, and one decode allowance is spent across all frames.
 */
#include <algorithm>
#include <stdexcept>

#include "core/model/layer_locks.h"
#include "formats/animation_frames.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/aseprite/aseprite_document_p.h"
#include "formats/file_bytes.h"
#include "formats/little_endian_stream.h"
#include "formats/metadata/file_info_extraction.h"

namespace velmor::aseprite {

using namespace detail;

namespace {

constexpr const char* kNotAseprite = "File is not an Aseprite image";
constexpr const char* kSwatch =
    "This is an Adobe swatch palette (.ase), not an Aseprite image. Load it from the Palette panel's Load Palette "
    "File instead.";
constexpr const char* kMissingPalette = "Indexed Aseprite file is missing its palette";
constexpr std::size_t kHeaderSize = 128;
// Cels name their layer with 16 bits, so this is the largest count whose indexes, 0 to 65535, all
// stay distinct.
constexpr std::size_t kMaxLayers = 65536;
constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{1} << 26;
constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 28;
constexpr std::uint64_t kLayerEstimate = 776;
constexpr std::uint64_t kMaxLayerEstimate = std::uint64_t{1} << 29;
constexpr std::uint16_t kFrameMagic = 0xF1FA;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

[[nodiscard]] std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 2 > bytes.size()) {
        fail(kTruncated);
    }
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

[[nodiscard]] std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        fail(kTruncated);
    }
    // Each byte is widened before its shift, since shifting a promoted int by 24 could reach the
    // sign bit.
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

// The payload leaves out the 6 bytes of size and type, and points into the caller's bytes.
struct Chunk {
    std::uint16_t type = 0;
    std::span<const std::uint8_t> payload;
};

// What every frame adds to the stores the read shares.
struct Stores {
    std::vector<AseLayer> layers;
    std::vector<AseImage> images;
    std::unordered_map<std::uint32_t, AseTileset> tilesets;
};

void read_layer(std::span<const std::uint8_t> payload, std::vector<AseLayer>& layers) {
    if (layers.size() >= kMaxLayers) {
        damaged_frame();
    }
    LittleEndianReader in(payload, kTruncated);
    // The fixed fields up to and including the name length take 18 bytes, so a short chunk fails
    // before anything is stored.
    in.require(18);
    AseLayer layer;
    layer.flags = in.read_u16();
    layer.type = in.read_u16();
    layer.child_level = in.read_u16();
    in.skip(4);
    layer.blend_mode = in.read_u16();
    layer.opacity = in.read_u8();
    in.skip(3);
    const std::uint16_t name_length = in.read_u16();
    if (name_length > in.remaining()) {
        damaged_frame();
    }
    layer.name.assign(reinterpret_cast<const char*>(payload.data() + in.position()), name_length);
    in.skip(name_length);
    // Only tilemap layers carry this field after the name; other types keep index 0, which is not
    // used for them.
    if (layer.type == 2) {
        layer.tileset_index = in.read_u32();
    }
    layers.push_back(std::move(layer));
}

// Records a cel without decoding it. Type 0 holds raw pixels, 1 a link to another frame, 2
// compressed pixels and 3 a compressed tilemap.
void read_cel(std::span<const std::uint8_t> payload, AseFrame& frame, std::vector<AseImage>& images) {
    LittleEndianReader in(payload, kCelTruncated);
    in.require(16);
    const std::uint16_t layer = in.read_u16();
    AseCel cel;
    // The cast through int16_t restores the sign: a stored 0xFFFF becomes -1, so cels can start
    // left of or above the canvas.
    cel.x = static_cast<std::int16_t>(in.read_u16());
    cel.y = static_cast<std::int16_t>(in.read_u16());
    cel.opacity = in.read_u8();
    const std::uint16_t type = in.read_u16();
    cel.z_index = static_cast<std::int16_t>(in.read_u16());
    in.skip(5);
    if (type == 1) {
        cel.link_frame = in.read_u16();
    } else if (type > 3) {
        // An unknown cel type is dropped before it is stored, so the layer is treated as having no
        // cel in this frame.
        return;
    } else {
        AseImage image;
        image.width = in.read_u16();
        image.height = in.read_u16();
        if (image.width == 0 || image.height == 0) {
            fail(kInvalidDimensions);
        }
        image.compressed = type >= 2;
        if (type == 3) {
            const std::uint16_t bits = in.read_u16();
            if (bits != 8 && bits != 16 && bits != 32) {
                damaged_frame();
            }
            image.tilemap = true;
            image.bytes_per_tile = bits / 8u;
            image.tile_id_mask = in.read_u32();
            if (image.tile_id_mask == 0) {
                damaged_frame();
            }
            image.x_flip_mask = in.read_u32();
            image.y_flip_mask = in.read_u32();
            image.diagonal_flip_mask = in.read_u32();
            in.skip(10);
        }
        image.data = payload.subspan(static_cast<std::size_t>(in.position()));
        // An index is kept, not a pointer, because the image list grows and may move while further
        // cels are read.
        cel.image = images.size();
        images.push_back(image);
    }
    // One layer may have only one cel per frame; a second one refuses the file.
    if (!frame.cels.emplace(layer, cel).second) {
        damaged_frame();
    }
}

// Flag bit 0 marks 8 bytes of reference to another file, bit 1 tiles stored here, and bit 2 an
// empty first tile. Without bit 1 the tileset is kept but has no picture, and build_layer_tree
// then skips the layers that use it.
void read_tileset(std::span<const std::uint8_t> payload, std::unordered_map<std::uint32_t, AseTileset>& tilesets) {
    LittleEndianReader in(payload, kTruncated);
    const std::uint32_t id = in.read_u32();
    const std::uint32_t flags = in.read_u32();
    AseTileset tileset;
    tileset.tile_count = in.read_u32();
    const std::uint16_t tile_width = in.read_u16();
    tileset.tile_height = in.read_u16();
    in.skip(16);  // base index and reserved bytes
    in.skip(in.read_u16());
    if ((flags & 1) != 0) {
        in.skip(8);
    }
    if ((flags & 2) != 0) {
        // The product is checked in 64 bits because the picture height below is computed in 32.
        // For instance 131072 tiles of height 40000 would wrap there.
        if (std::uint64_t{tileset.tile_count} * tileset.tile_height >= (std::uint64_t{1} << 31)) {
            image_too_large();
        }
        const std::uint32_t length = in.read_u32();
        if (length > in.remaining() || tile_width == 0 || tileset.tile_height == 0) {
            damaged_frame();
        }
        AseImage picture;
        picture.width = tile_width;
        // The tiles are treated as one tall image, one tile wide, stacked in order: 10 tiles of 16
        // by 16 make a picture 16 by 160.
        picture.height = tileset.tile_count * tileset.tile_height;
        picture.compressed = true;
        picture.data = payload.subspan(static_cast<std::size_t>(in.position()), length);
        tileset.picture = picture;
    }
    tileset.first_tile_empty = (flags & 4) != 0;
    if (!tilesets.emplace(id, std::move(tileset)).second) {
        damaged_frame();
    }
}

// Returns an empty span when the chunk embeds no profile or the profile is not RGB, so the file
// still opens without one. A length beyond the chunk or above 64 MiB refuses the file instead.
std::span<const std::uint8_t> read_profile(std::span<const std::uint8_t> payload) {
    LittleEndianReader in(payload, kTruncated);
    in.require(16);
    const std::uint16_t type = in.read_u16();
    in.skip(14);
    if (type != 2) {
        return {};
    }
    const std::uint32_t length = in.read_u32();
    if (length > in.remaining()) {
        damaged_frame();
    }
    if (length > kMaxProfileBytes) {
        image_too_large();
    }
    const std::span<const std::uint8_t> profile = payload.subspan(static_cast<std::size_t>(in.position()), length);
    return metadata::icc_profile_is_rgb(profile) ? profile : std::span<const std::uint8_t>{};
}

// Edits the palette in place, so entries outside first to last keep the values of the previous
// frame, and newly added ones start as opaque black.
void apply_new_palette(std::span<const std::uint8_t> payload, std::vector<PaletteEntry>& palette) {
    LittleEndianReader in(payload, kTruncated);
    in.require(20);
    const std::uint32_t size = in.read_u32();
    const std::uint32_t first = in.read_u32();
    const std::uint32_t last = in.read_u32();
    in.skip(8);
    // Each entry takes at least 6 bytes, 2 of flags and 4 of colour, so the range is held against
    // the bytes left before the loop starts. A size of 0 always fails here, as no last index is
    // below it.
    if (last < first || last >= size || (std::uint64_t{last} - first + 1) * 6 > in.remaining()) {
        damaged_frame();
    }
    palette.resize(std::min<std::uint32_t>(size, 256), PaletteEntry{0, 0, 0, 255});
    for (std::uint64_t index = first; index <= last; ++index) {
        const std::uint16_t flags = in.read_u16();
        PaletteEntry entry{};
        for (std::uint8_t& component : entry) {
            component = in.read_u8();
        }
        // Entries past 255 are not kept, but they must still be read so that the reader stands at
        // the next entry.
        if (index < palette.size()) {
            palette[static_cast<std::size_t>(index)] = entry;
        }
        // Bit 0 means that a name follows, with its length first; it is skipped.
        if ((flags & 1) != 0) {
            in.skip(in.read_u16());
        }
    }
}

// Works through packets of a skip, a count and RGB triples, with alpha always 255. The skip is
// relative to the end of the last packet: skip 10 with count 6 fills entries 10 to 15, and the
// next skip counts from 16.
void apply_old_palette(std::span<const std::uint8_t> payload, bool six_bit, std::vector<PaletteEntry>& palette) {
    LittleEndianReader in(payload, kTruncated);
    const std::uint16_t packets = in.read_u16();
    std::size_t index = 0;
    for (std::uint16_t packet = 0; packet < packets; ++packet) {
        index += in.read_u8();
        const std::uint8_t stored = in.read_u8();
        // A stored 0 stands for 256, which only fits when the packet starts at entry 0.
        const std::size_t count = stored == 0 ? 256 : stored;
        if (index + count > 256) {
            damaged_frame();
        }
        if (palette.size() < index + count) {
            palette.resize(index + count, PaletteEntry{0, 0, 0, 255});
        }
        for (std::size_t i = 0; i < count; ++i, ++index) {
            PaletteEntry entry{0, 0, 0, 255};
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t v = in.read_u8();
                // Spreads 0 to 63 over 0 to 255 by repeating the top bits at the bottom: 63 gives
                // 252 + 3 = 255, and 32 gives 128 + 2 = 130.
                entry[static_cast<std::size_t>(c)] =
                    six_bit ? static_cast<std::uint8_t>((v << 2) | (v >> 4)) : v;
            }
            palette[index] = entry;
        }
    }
}

// Expects exactly one frame's bytes, its own size field included. Layers, images and tilesets go
// to the shared stores; cels, duration and palette go to the returned frame.
AseFrame read_frame(std::span<const std::uint8_t> bytes, const AseHeader& header, Stores& stores,
                    const Palette& previous, bool first) {
    if (bytes.size() < 6) {
        fail(kTruncated);
    }
    if (u16_at(bytes, 4) != kFrameMagic) {
        damaged_frame();
    }
    if (bytes.size() < 16) {
        fail(kTruncated);
    }
    AseFrame frame;
    frame.duration = u16_at(bytes, 8);
    if (frame.duration == 0) {
        frame.duration = header.speed;
    }
    const std::uint32_t new_count = u32_at(bytes, 12);
    // The 32-bit count wins when it is set; otherwise the older 16-bit count is used.
    const std::uint64_t chunks = new_count != 0 ? new_count : u16_at(bytes, 6);
    std::vector<Chunk> palettes;
    bool has_new_palette = false;
    std::size_t at = 16;
    for (std::uint64_t i = 0; i < chunks; ++i) {
        if (bytes.size() - at < 6) {
            fail(kTruncated);
        }
        const std::uint32_t size = u32_at(bytes, at);
        // The chunk size counts its own 6 header bytes. A smaller value would wrap the payload
        // length below, and a larger one than is left would make the subtraction above wrap on the
        // next pass.
        if (size < 6 || size > bytes.size() - at) {
            damaged_frame();
        }
        const Chunk chunk{u16_at(bytes, at + 4), bytes.subspan(at + 6, size - 6)};
        at += size;
        switch (chunk.type) {
        case 0x2004:
            // Layers may only be declared in the first frame, since all frames share one layer
            // list.
            if (!first) {
                damaged_frame();
            }
            read_layer(chunk.payload, stores.layers);
            break;
        case 0x2005:
            read_cel(chunk.payload, frame, stores.images);
            break;
        case 0x2023:
            read_tileset(chunk.payload, stores.tilesets);
            break;
        case 0x2007:
            if (first) {
                frame.icc_profile = read_profile(chunk.payload);
            }
            break;
        case 0x0004:
        case 0x0011:
        case 0x2019:
            if (header.depth == 8) {
                has_new_palette = has_new_palette || chunk.type == 0x2019;
                // Palette chunks wait until the whole frame is scanned, because a 0x2019 chunk
                // anywhere in it cancels the older kinds, even those that came first.
                palettes.push_back(chunk);
            }
            break;
        default:
            break;
        }
    }
    if (header.depth != 8) {
        return frame;
    }
    std::vector<PaletteEntry> palette = previous != nullptr ? *previous : std::vector<PaletteEntry>{};
    for (const Chunk& chunk : palettes) {
        if (has_new_palette != (chunk.type == 0x2019)) {
            continue;
        }
        if (chunk.type == 0x2019) {
            apply_new_palette(chunk.payload, palette);
        } else {
            apply_old_palette(chunk.payload, chunk.type == 0x0011, palette);
        }
    }
    // An unchanged palette keeps the previous object. The image cache and the check for one shared
    // palette in read compare pointers, so a fresh equal copy would cause needless decodes and
    // lose the indexed palette.
    if (previous != nullptr && *previous == palette) {
        frame.palette = previous;
    } else {
        frame.palette = std::make_shared<const std::vector<PaletteEntry>>(std::move(palette));
    }
    if (frame.palette->empty()) {
        fail(kMissingPalette);
    }
    return frame;
}

// The flag for the caller is set before most of the checks, so it can already hold a value when a
// later check throws.
AseHeader read_header(std::span<const std::uint8_t> bytes, bool* restructured) {
    if (bytes.size() < 4) {
        fail(kNotAseprite);
    }
    // Swatch files share the .ase extension, so they are told apart first and get a message that
    // says where to load them.
    if (bytes[0] == 0x41 && bytes[1] == 0x53 && bytes[2] == 0x45 && bytes[3] == 0x46) {
        fail(kSwatch);
    }
    if (!sniff(bytes)) {
        fail(kNotAseprite);
    }
    AseHeader header;
    header.frames = u16_at(bytes, 6);
    if (restructured != nullptr) {
        *restructured = header.frames >= 2;
    }
    header.width = u16_at(bytes, 8);
    header.height = u16_at(bytes, 10);
    header.depth = u16_at(bytes, 12);
    const std::uint32_t flags = u32_at(bytes, 14);
    header.layer_opacity_valid = (flags & 1) != 0;
    header.group_blend_valid = (flags & 2) != 0;
    header.speed = u16_at(bytes, 18);
    if (bytes.size() < 29) {
        fail(kTruncated);
    }
    header.transparent_index = bytes[28];
    (void)u16_at(bytes, 32);
    if (bytes.size() < kHeaderSize) {
        fail(kTruncated);
    }
    if (header.width == 0 || header.height == 0) {
        fail(kInvalidDimensions);
    }
    // The product is taken in 64 bits because 65535 by 65535 overflows an int. A canvas of 16384
    // by 16384 is exactly at the limit and passes.
    if (std::uint64_t(header.width) * std::uint64_t(header.height) > kMaxCanvasPixels) {
        image_too_large();
    }
    if (header.depth != 8 && header.depth != 16 && header.depth != 32) {
        fail("Aseprite color depth is not supported");
    }
    if (header.frames == 0) {
        fail("Aseprite file contains no frames");
    }
    // A frame takes at least 16 bytes, so a count the file cannot hold is refused before room is
    // reserved for it. A file of 160 bytes has space for two frames.
    if ((bytes.size() - kHeaderSize) / 16 < header.frames) {
        damaged_frame();
    }
    return header;
}

// What the layer tree pass hands to read: the top-level layers, bottom first, and the facts the
// notices are written from.
struct LayerPass {
    std::vector<std::uint32_t> roots;
    std::vector<std::string> unsupported_blend;
    bool tilemaps_rendered = false;
    bool tilemaps_skipped = false;
};

// Nests the flat layer list by child level, using a stack of the groups still open. Run it once,
// after all frames are read, as it appends to the children lists and needs every tileset.
LayerPass build_layer_tree(std::vector<AseLayer>& layers, const AseHeader& header,
                           const std::unordered_map<std::uint32_t, AseTileset>& tilesets, bool* restructured) {
    if (layers.empty()) {
        fail("Aseprite file contains no layers");
    }
    LayerPass pass;
    std::vector<std::uint32_t> open_groups;
    std::uint64_t estimate = kLayerEstimate;
    for (std::uint32_t index = 0; index < layers.size(); ++index) {
        AseLayer& layer = layers[index];
        estimate += kLayerEstimate + layer.name.size();
        if (layer.type == 2) {
            if (restructured != nullptr) {
                *restructured = true;
            }
            const auto found = tilesets.find(layer.tileset_index);
            if (found == tilesets.end() || !found->second.picture) {
                pass.tilemaps_skipped = true;
                // The skipped layer lands in no child list, so append never meets it; its lookup
                // of the tileset relies on this.
                continue;
            }
            pass.tilemaps_rendered = true;
        }
        std::size_t level = layer.child_level;
        // A level deeper than the open groups puts the layer at the top. Level 65 therefore needs
        // 65 groups truly nested, and refusing it bounds the recursion in append.
        if (level > open_groups.size()) {
            level = 0;
        } else if (level >= 65) {
            image_too_large();
        }
        // With groups 0 and 1 open, a layer at level 1 cuts the stack to group 0 and becomes its
        // child, while level 0 empties the stack and makes it a root.
        open_groups.resize(level);
        (open_groups.empty() ? pass.roots : layers[open_groups.back()].children).push_back(index);
        if (layer.type == 1) {
            open_groups.push_back(index);
        }
        // A group's mode is only reported when the header makes it count, as it is otherwise shown
        // as pass through.
        if (layer.blend_mode >= 19 && (layer.type != 1 || header.group_blend_valid)) {
            pass.unsupported_blend.push_back(layer.name);
        }
    }
    // Every frame gets its own copy of the tree, so the cost multiplies. One layer with a 4-byte
    // name counts 776 + 776 + 4 = 1556 per frame, or 155600 for 100 frames.
    if (estimate * header.frames > kMaxLayerEstimate) {
        image_too_large();
    }
    return pass;
}

}  // namespace

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 6 && bytes[4] == 0xE0 && bytes[5] == 0xA5;
}

const std::vector<std::string>& aseprite_extensions() {
    static const std::vector<std::string> extensions{".aseprite", ".ase"};
    return extensions;
}

std::uint64_t decode_allowance_for_memory(std::uint64_t memory_budget_bytes) noexcept {
    // Zero is handled apart because the minimum would otherwise be 0 and refuse the first decode.
    return memory_budget_bytes == 0 ? kDefaultDecodeAllowance
                                    : std::min(memory_budget_bytes, kDefaultDecodeAllowance);
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices, bool* restructured,
                          const FrameNamer& frame_namer, std::uint64_t decode_allowance) {
    const AseHeader header = read_header(bytes, restructured);
    Stores stores;
    std::vector<AseFrame> frames;
    frames.reserve(header.frames);
    std::size_t at = kHeaderSize;
    for (std::uint16_t index = 0; index < header.frames; ++index) {
        if (bytes.size() - at < 4) {
            fail(kTruncated);
        }
        const std::uint32_t size = u32_at(bytes, at);
        // The size includes its own 4 bytes and the rest of the 16-byte frame header. Keeping it
        // within the bytes left means that the offset never passes the end, so the subtraction
        // above cannot wrap.
        if (size < 16 || size > bytes.size() - at) {
            damaged_frame();
        }
        const Palette previous = frames.empty() ? nullptr : frames.back().palette;
        frames.push_back(read_frame(bytes.subspan(at, size), header, stores, previous, index == 0));
        at += size;
    }
    const LayerPass pass = build_layer_tree(stores.layers, header, stores.tilesets, restructured);

    Document document(header.width, header.height, PixelFormat::rgba8());
    const std::span<const std::uint8_t> profile = frames.front().icc_profile;
    document.color_state().icc_profile.assign(profile.begin(), profile.end());
    DecodeAllowance allowance{decode_allowance};
    FrameLayerBuilder builder(document, header, stores.layers, frames, stores.images, stores.tilesets, allowance);
    if (frames.size() >= 2) {
        document.layers().reserve(frames.size());
        // Counts down because layers are added bottom first: the last frame goes in first and
        // frame 1 ends on top.
        for (std::size_t k = frames.size(); k-- > 0;) {
            const int number = static_cast<int>(k) + 1;
            const unsigned duration = frames[k].duration;
            std::string name = frame_namer ? frame_namer(number, duration)
                                           : "Frame " + std::to_string(number) + " " +
                                                 animation::format_delay_seconds_token(duration);
            Layer group(document.allocate_layer_id(), std::move(name), LayerKind::group);
            set_layer_group_expanded(group, false);
            // The group is added empty and filled through the returned pointer, which is not used
            // after the next group is added.
            builder.append(pass.roots, k, document.add_layer(std::move(group)));
        }
    } else {
        builder.append(pass.roots, 0, nullptr);
    }
    if (header.depth == 8) {
        const Palette& shared = frames.front().palette;
        // Comparing pointers is enough, since read_frame reuses the object for as long as the
        // palette stays equal. If any frame differs, the document gets no indexed palette.
        const bool same = std::all_of(frames.begin(), frames.end(),
                                      [&shared](const AseFrame& frame) { return frame.palette == shared; });
        if (same) {
            DocumentIndexedPalette palette;
            palette.colors.reserve(shared->size());
            for (const PaletteEntry& entry : *shared) {
                // The alpha of an entry is dropped here; the indexed palette takes only the three
                // colour values.
                palette.colors.push_back(RgbColor{entry[0], entry[1], entry[2]});
            }
            palette.index_bits = 8;
            document.indexed_palette() = std::move(palette);
        }
    }
    if (notices != nullptr) {
        if (!pass.unsupported_blend.empty()) {
            // Names were gathered once per layer, not per frame, so a layer is listed once however
            // many frames the file has.
            std::string text = "Unsupported blend modes were replaced with Normal on: ";
            for (std::size_t i = 0; i < pass.unsupported_blend.size(); ++i) {
                text += (i == 0 ? "" : ", ") + pass.unsupported_blend[i];
            }
            notices->push_back(std::move(text));
        }
        if (pass.tilemaps_rendered) {
            notices->emplace_back("Aseprite tilemaps were rendered as pixel layers.");
        }
        if (pass.tilemaps_skipped) {
            notices->emplace_back("Aseprite tilemaps with unavailable tilesets were skipped.");
        }
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    // The buffer must live until read returns, because the images point into it while they are
    // decoded.
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "Aseprite");
    return read(bytes, notices);
}

}  // namespace velmor::aseprite
