/*
 * Turns a document into the bytes of a one-frame Aseprite file. The layer tree is flattened into a
 * list, one colour mode is chosen for the whole file, and the profile, palette, layer and cel
 * chunks are gathered in one buffer; the file and frame headers come last because they hold the
 * byte and chunk totals. A cel names its layer by position in the flat list, so layer chunks and
 * cels must both follow that same list. Encoding runs to its end before the output path is
 * touched.
 */
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/edit/artboard_plain_groups.h"
#include "core/edit/artboards.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"
#include "formats/aseprite/aseprite_blend_modes.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/blend_baking.h"
#include "formats/file_bytes.h"
#include "formats/little_endian_stream.h"
#include "formats/metadata/file_info_extraction.h"

namespace velmor::aseprite {

namespace {

constexpr const char* kTooLargeToSave = "There is not enough memory available to save this file.";
constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{1} << 26;
constexpr std::size_t kMaxNameBytes = 65535;
constexpr std::uint64_t kMaxField = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kLayerChunk = 0x2004;
constexpr std::uint16_t kCelChunk = 0x2005;
constexpr std::uint16_t kProfileChunk = 0x2007;
constexpr std::uint16_t kPaletteChunk = 0x2019;

// Points into the document's layer tree, so the document must outlive the list and its layers must
// not move meanwhile. The level is 0 at the root and grows by one per enclosing group.
struct FlatLayer {
    const Layer* layer = nullptr;
    std::uint16_t level = 0;
};

// Walks depth first and puts each group ahead of its children. Adjustment layers are skipped and
// take up no index: a pixel layer, an adjustment and a group holding one layer give indices 0, 1,
// 2 with levels 0, 0, 1.
void flatten_layer_tree(const std::vector<Layer>& layers, std::uint16_t level, std::vector<FlatLayer>& out) {
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::adjustment) {
            continue;
        }
        out.push_back(FlatLayer{&layer, level});
        if (layer.kind() == LayerKind::group) {
            flatten_layer_tree(layer.children(), static_cast<std::uint16_t>(level + 1), out);
        }
    }
}

// The stored size counts its own 4 bytes and the 2 of the type as well, so an empty payload is
// written as size 6. The limit is tested before the addition so that the 32-bit field cannot wrap.
void write_chunk(LittleEndianWriter& out, std::uint16_t type, const std::vector<std::uint8_t>& payload) {
    if (payload.size() > kMaxField - 6) {
        throw std::runtime_error(kTooLargeToSave);
    }
    out.write_u32(static_cast<std::uint32_t>(payload.size() + 6));
    out.write_u16(type);
    out.buffer.insert(out.buffer.end(), payload.begin(), payload.end());
}

void write_zeros(LittleEndianWriter& out, std::size_t count) { out.buffer.insert(out.buffer.end(), count, 0); }

// The longest prefix of at most 65535 bytes that ends on a character boundary.
[[nodiscard]] std::string_view stored_name(const std::string& name) {
    if (name.size() <= kMaxNameBytes) {
        return name;
    }
    std::size_t cut = kMaxNameBytes;
    // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut would split a character, so it moves back to the lead byte: a three-byte character
    // starting at offset 65534 is dropped whole and 65534 bytes remain.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string_view(name).substr(0, cut);
}

// In indexed mode the palette is the document's colours plus one black entry at transparent_index,
// while lut and index_of cover the colours alone. Otherwise pixels are stored as RGBA, lut and
// index_of stay empty, and the palette is merely saved alongside.
struct ColorMode {
    bool indexed = false;
    std::vector<RgbColor> palette;
    std::uint8_t transparent_index = 0;
    PaletteLut lut;
    std::unordered_map<std::uint32_t, std::uint8_t> index_of;
};

ColorMode choose_color_mode(const Document& document) {
    ColorMode mode;
    const auto& editing = document.palette_editing();
    // The limit is 255 because one value of the index byte is kept for transparency. Sixteen
    // colours keep indices 0 to 15 and index 16 becomes the transparent one; 256 colours leave no
    // room, so the pixels are saved as RGBA.
    if (editing && !editing->colors.empty() && editing->colors.size() <= 255) {
        mode.indexed = true;
        mode.palette = editing->colors;
        mode.transparent_index = static_cast<std::uint8_t>(editing->colors.size());
        mode.palette.push_back(RgbColor{0, 0, 0});
        mode.lut.build(editing->colors);
        for (std::size_t i = 0; i < editing->colors.size(); ++i) {
            // emplace keeps the first entry, so a colour that occurs twice in the palette maps to
            // its lowest index.
            mode.index_of.emplace(palette_color_key(editing->colors[i]), static_cast<std::uint8_t>(i));
        }
    } else if (editing) {
        mode.palette = editing->colors;
    } else if (document.indexed_palette()) {
        mode.palette = document.indexed_palette()->colors;
    }
    return mode;
}

// Tries the exact colour first, so a pixel whose colour is in the palette keeps it whatever the
// lookup table would pick; the table serves only the remaining colours.
[[nodiscard]] std::uint8_t index_for(const ColorMode& mode, RgbColor color) {
    const auto found = mode.index_of.find(palette_color_key(color));
    if (found != mode.index_of.end()) {
        return found->second;
    }
    return static_cast<std::uint8_t>(mode.lut.index_for(color.r, color.g, color.b));
}

// The canvas part of a layer whose position or size does not fit the cel
// fields; the layer's own rectangle otherwise.
[[nodiscard]] Rect cel_area(const Layer& layer, const Document& document) {
    const Rect bounds{layer.bounds().x, layer.bounds().y, layer.pixels().width(), layer.pixels().height()};
    const auto fits_position = [](int v) { return v >= -32768 && v <= 32767; };
    if (fits_position(bounds.x) && fits_position(bounds.y) && bounds.width <= 65535 && bounds.height <= 65535) {
        return bounds;
    }
    // Clips in 64 bits, since position plus size can exceed an int. A layer at x = -40000 and
    // 50000 wide on an 800 pixel canvas gives left 0 and right min(10000, 800) = 800, so a cel 800
    // wide at x = 0.
    const std::int64_t left = std::max<std::int64_t>(bounds.x, 0);
    const std::int64_t top = std::max<std::int64_t>(bounds.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{bounds.x} + bounds.width, document.width());
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{bounds.y} + bounds.height, document.height());
    // The empty rectangle tells write_document to leave out the cel; the layer chunk is still
    // written.
    if (right <= left || bottom <= top) {
        return Rect{};
    }
    const Rect cropped{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                       static_cast<int>(bottom - top)};
    // The canvas may be 65535 wide but a cel position is a signed 16-bit value, so a clipped layer
    // that starts beyond 32767 cannot be expressed.
    if (!fits_position(cropped.x) || !fits_position(cropped.y)) {
        throw std::runtime_error(kTooLargeToSave);
    }
    return cropped;
}

// The cel's pixels in the file's colour mode, from 8-bit samples.
std::vector<std::uint8_t> convert_pixels(const PixelBuffer& pixels, Rect area, Rect bounds, const ColorMode& mode) {
    const std::size_t channels = pixels.format().channel_count;
    const std::size_t out_bpp = mode.indexed ? 1 : 4;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) *
                                  out_bpp);
    std::uint8_t* target = out.data();
    for (int y = 0; y < area.height; ++y) {
        // area is in canvas coordinates and the buffer starts at bounds, so the difference is the
        // offset into the pixels. It is zero unless cel_area clipped the layer.
        const std::uint8_t* p = pixels.row(area.y - bounds.y + y).data() +
                                static_cast<std::size_t>(area.x - bounds.x) * channels;
        for (int x = 0; x < area.width; ++x, p += channels) {
            const bool gray = channels < 3;
            const RgbColor color = gray ? RgbColor{p[0], p[0], p[0]} : RgbColor{p[0], p[1], p[2]};
            // Gray with alpha keeps its alpha, as RGBA does.
            const std::uint8_t alpha = channels == 2 ? p[1] : channels == 4 ? p[3] : 255;
            // An indexed pixel is either opaque or transparent: alpha 127 becomes the transparent
            // index, alpha 128 a palette colour at full opacity.
            if (mode.indexed) {
                *target++ = alpha < 128 ? mode.transparent_index : index_for(mode, color);
            } else {
                target[0] = color.r;
                target[1] = color.g;
                target[2] = color.b;
                target[3] = alpha;
                target += 4;
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    // size goes in as the capacity from compressBound and comes back as the number of bytes
    // produced, hence the resize below.
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("Aseprite cel compression failed");
    }
    packed.resize(size);
    return packed;
}

[[nodiscard]] std::uint16_t layer_flags(const Layer& layer) {
    std::uint16_t flags = layer.visible() ? 1 : 0;
    // Bit 2 marks the layer as editable, so a full lock is expressed by its absence. The position
    // lock (4) is added only for layers that are still editable.
    if (!layer_locks_all(layer)) {
        flags |= 2;
        if (layer_locks_position(layer)) {
            flags |= 4;
        }
    }
    if (layer.kind() == LayerKind::group && !layer_group_expanded(layer)) {
        flags |= 0x20;
    }
    return flags;
}

std::vector<std::uint8_t> write_document(const Document& document) {
    // Both header fields are 16 bits wide, so larger sizes would be cut off silently by the casts
    // below.
    if (document.width() < 1 || document.width() > 65535 || document.height() < 1 || document.height() > 65535) {
        throw std::runtime_error("Aseprite dimensions must be between 1 and 65535");
    }
    std::vector<FlatLayer> flat;
    flatten_layer_tree(document.layers(), 0, flat);
    if (flat.empty()) {
        throw std::runtime_error("Cannot write an Aseprite file without layers");
    }
    const ColorMode mode = choose_color_mode(document);
    LittleEndianWriter chunks;
    std::uint32_t chunk_count = 0;
    const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
    // The cels hold RGB or palette colours even for gray sources, so a profile for another colour
    // space would not describe them.
    if (metadata::icc_profile_is_rgb(profile)) {
        if (profile.size() > kMaxProfileBytes) {
            throw std::runtime_error(kTooLargeToSave);
        }
        LittleEndianWriter payload;
        payload.write_u16(2);
        payload.write_u16(0);
        payload.write_u32(0);
        write_zeros(payload, 8);
        payload.write_u32(static_cast<std::uint32_t>(profile.size()));
        payload.buffer.insert(payload.buffer.end(), profile.begin(), profile.end());
        write_chunk(chunks, kProfileChunk, payload.buffer);
        ++chunk_count;
    }
    if (!mode.palette.empty() && mode.palette.size() <= 256) {
        LittleEndianWriter payload;
        const auto count = static_cast<std::uint32_t>(mode.palette.size());
        payload.write_u32(count);
        payload.write_u32(0);
        // First and last index are inclusive: 17 entries are written as 0 to 16.
        payload.write_u32(count - 1);
        write_zeros(payload, 8);
        for (const RgbColor& color : mode.palette) {
            payload.write_u16(0);
            payload.write_u8(color.r);
            payload.write_u8(color.g);
            payload.write_u8(color.b);
            payload.write_u8(255);
        }
        write_chunk(chunks, kPaletteChunk, payload.buffer);
        ++chunk_count;
    }
    for (const FlatLayer& entry : flat) {
        const Layer& layer = *entry.layer;
        LittleEndianWriter payload;
        payload.write_u16(layer_flags(layer));
        payload.write_u16(layer.kind() == LayerKind::group ? 1 : 0);
        payload.write_u16(entry.level);
        payload.write_u16(0);
        payload.write_u16(0);
        bool unsupported = false;
        payload.write_u16(blend_mode_to_aseprite(layer.blend_mode(), unsupported));
        // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
        // The clamp keeps full opacity, 255.5, at 255.
        payload.write_u8(static_cast<std::uint8_t>(std::clamp(layer.opacity() * 255.0f + 0.5f, 0.0f, 255.0f)));
        write_zeros(payload, 3);
        const std::string_view name = stored_name(layer.name());
        payload.write_u16(static_cast<std::uint16_t>(name.size()));
        payload.buffer.insert(payload.buffer.end(), name.begin(), name.end());
        write_chunk(chunks, kLayerChunk, payload.buffer);
        ++chunk_count;
    }
    // Layers that share pixel storage (the frames of an opened animation) compress once.
    std::map<std::tuple<const void*, int, int, int, int>, std::vector<std::uint8_t>> compressed;
    // Groups and empty pixel layers get no cel, but index still counts them, which keeps it equal
    // to the position of the layer's chunk.
    for (std::size_t index = 0; index < flat.size(); ++index) {
        const Layer& layer = *flat[index].layer;
        if (layer.kind() != LayerKind::pixel || layer.pixels().width() <= 0 || layer.pixels().height() <= 0) {
            continue;
        }
        std::optional<PixelBuffer> eight_bit;
        // convert_pixels reads one byte per sample, so deeper buffers are reduced first. The copy
        // lives until the end of this iteration.
        if (layer.pixels().format().depth != BitDepth::u8) {
            eight_bit = convert_pixel_buffer_depth(layer.pixels(), BitDepth::u8, SampleKind::color);
        }
        const PixelBuffer& pixels = eight_bit ? *eight_bit : layer.pixels();
        const Rect bounds{layer.bounds().x, layer.bounds().y, pixels.width(), pixels.height()};
        const Rect area = cel_area(layer, document);
        if (area.empty()) {
            continue;
        }
        std::vector<std::uint8_t> fresh;
        const std::vector<std::uint8_t>* found = nullptr;
        // Only pixels owned by the document are cached by address. A converted copy is freed after
        // its iteration, and a later one could get the same address with other content. The offset
        // is in the key because two layers may share storage yet be clipped differently.
        if (!eight_bit) {
            const auto key = std::make_tuple(static_cast<const void*>(pixels.data().data()), area.x - bounds.x,
                                             area.y - bounds.y, area.width, area.height);
            auto slot = compressed.find(key);
            if (slot == compressed.end()) {
                slot = compressed.emplace(key, compress(convert_pixels(pixels, area, bounds, mode))).first;
            }
            // Map nodes do not move, so the pointer stays valid when further entries are added.
            found = &slot->second;
        } else {
            fresh = compress(convert_pixels(pixels, area, bounds, mode));
            found = &fresh;
        }
        const std::vector<std::uint8_t>& packed = *found;
        LittleEndianWriter payload;
        // The cel fields ahead of the compressed data take 20 bytes: 2 + 2 + 2 + 1 + 2 + 7 + 2 +
        // 2.
        payload.buffer.reserve(packed.size() + 20);
        payload.write_u16(static_cast<std::uint16_t>(index));
        // Negative positions are stored in two's complement: -5 becomes 65531.
        payload.write_u16(static_cast<std::uint16_t>(area.x));
        payload.write_u16(static_cast<std::uint16_t>(area.y));
        payload.write_u8(255);
        payload.write_u16(2);
        write_zeros(payload, 7);  // z-index and reserved bytes
        payload.write_u16(static_cast<std::uint16_t>(area.width));
        payload.write_u16(static_cast<std::uint16_t>(area.height));
        payload.buffer.insert(payload.buffer.end(), packed.begin(), packed.end());
        write_chunk(chunks, kCelChunk, payload.buffer);
        ++chunk_count;
    }
    // 144 is the 128-byte file header plus the 16-byte frame header. Checking here keeps both size
    // fields below within 32 bits.
    if (chunks.buffer.size() > kMaxField - 144) {
        throw std::runtime_error(kTooLargeToSave);
    }
    const auto chunk_bytes = static_cast<std::uint32_t>(chunks.buffer.size());
    LittleEndianWriter out;
    out.buffer.reserve(chunks.buffer.size() + 144);
    out.write_u32(chunk_bytes + 144);
    out.write_u16(0xA5E0);
    out.write_u16(1);
    out.write_u16(static_cast<std::uint16_t>(document.width()));
    out.write_u16(static_cast<std::uint16_t>(document.height()));
    out.write_u16(mode.indexed ? 8 : 32);
    // Bit 2 declares that blend mode and opacity of groups count; it is left out when the document
    // uses pass-through groups.
    out.write_u32(aseprite_uses_pass_through_groups(document) ? 1u : 3u);
    out.write_u16(100);
    out.write_u32(0);
    out.write_u32(0);
    out.write_u8(mode.indexed ? mode.transparent_index : 0);
    write_zeros(out, 3);
    out.write_u16(mode.palette.size() <= 256 ? static_cast<std::uint16_t>(mode.palette.size()) : 0);
    out.write_u8(1);
    out.write_u8(1);
    write_zeros(out, 8);  // grid
    // Pads to the fixed header length. 44 bytes are written so far, so 84 zeros follow; a field
    // added above shortens the padding by itself.
    write_zeros(out, 128 - out.buffer.size());
    out.write_u32(chunk_bytes + 16);
    out.write_u16(0xF1FA);
    // The 16-bit count saturates at 65535, and the 32-bit field two lines further on carries the
    // full number.
    out.write_u16(static_cast<std::uint16_t>(std::min<std::uint32_t>(chunk_count, 65535)));
    out.write_u16(100);
    out.write_u16(0);
    out.write_u32(chunk_count);
    out.buffer.insert(out.buffer.end(), chunks.buffer.begin(), chunks.buffer.end());
    return std::move(out.buffer);
}

}  // namespace

std::vector<std::uint8_t> DocumentIo::write(const Document& document) {
    if (document_has_artboards(document)) {
        // The conversion changes the layer tree, so it works on a copy and the caller's document
        // stays as it is.
        Document plain = document;
        convert_artboards_to_plain_groups(plain);
        return write_document(plain);
    }
    return write_document(document);
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path) {
    // The argument is encoded before write_file_bytes is entered, so an encoding error leaves an
    // existing file alone.
    formats::write_file_bytes(path, write(document), "Aseprite");
}

}  // namespace velmor::aseprite
