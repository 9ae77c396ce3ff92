/*
 * Builds whole test images in memory from plain structs: a test fills a File with Drawables,
 * properties and ready-made byte records, and Writer turns it into one buffer. The put_ helpers
 * append single values to a byte vector, and the property, effect, path and vector-layer builders
 * use them to make payloads that Writer copies in as they are. Records refer to one another by
 * absolute offset, so Writer reserves zero pointers, appends the records and then fills the
 * pointers in. The struct values are not checked against each other, which lets a test describe a
 * damaged or contradictory file as easily as a sound one.
 */
#pragma once

// Writes GIMP XCF files byte by byte from the format's description, for the
// reader's tests: the header, property lists, pointer lists, layer, channel
// and path records, tile hierarchies (uncompressed, RLE or zlib) and gzip
// wrappers. Pointers are 4 bytes up to version 10 and 8 bytes from 11 on.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::test::xcf_bytes {

using Bytes = std::vector<std::uint8_t>;

// Appends the high byte first, whatever the host's byte order: 0x01020304 becomes 01 02 03 04. The
// other integer and float helpers go through here, so this loop fixes the byte order for nearly
// everything written.
inline void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}
inline void put_i32(Bytes& out, std::int32_t v) { put_u32(out, static_cast<std::uint32_t>(v)); }
// Stores the float's bit pattern, not its rounded value: 1.0f becomes 3F 80 00 00.
inline void put_f32(Bytes& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }
// The length counts the terminating zero, so "Hi" is written as 00 00 00 03 'H' 'i' 00. An empty
// string is a bare zero length with no terminator after it; a length of 1 would be a different
// encoding.
inline void put_string(Bytes& out, const std::string& text) {
    if (text.empty()) {
        put_u32(out, 0);
        return;
    }
    put_u32(out, static_cast<std::uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
inline void put_bytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The payload is already serialised. Its length is not kept here, because write_props and
// effect_record take it from the payload's size when they write the property.
struct Prop {
    std::uint32_t id = 0;
    Bytes payload;
};

inline Prop prop_u32(std::uint32_t id, std::uint32_t value) {
    Prop p{id, {}};
    put_u32(p.payload, value);
    return p;
}
inline Prop prop_i32(std::uint32_t id, std::int32_t value) { return prop_u32(id, static_cast<std::uint32_t>(value)); }
inline Prop prop_f32(std::uint32_t id, float value) { return prop_u32(id, std::bit_cast<std::uint32_t>(value)); }

struct Parasite {
    std::string name;
    Bytes data;
};

// Packs the whole list into a single property 21, one parasite after another with no count in
// front. A reader has to find the end from the property's length.
inline Prop prop_parasites(const std::vector<Parasite>& parasites) {
    Prop p{21, {}};
    for (const Parasite& parasite : parasites) {
        put_string(p.payload, parasite.name);
        put_u32(p.payload, 1);
        put_u32(p.payload, static_cast<std::uint32_t>(parasite.data.size()));
        put_bytes(p.payload, parasite.data);
    }
    return p;
}

// The payload counts up from zero, four bytes a step: a length of 3 gives 0, 1, 2 in 12 bytes. A
// large length makes a path as deep as a test needs.
inline Prop prop_item_path(std::size_t length) {
    Prop p{30, {}};
    for (std::size_t i = 0; i < length; ++i) {
        put_u32(p.payload, static_cast<std::uint32_t>(i));
    }
    return p;
}

inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One struct serves layers, channels, layer masks and effect masks. write_channel ignores type,
// the effects and their masks, which only write_layer uses.
struct Drawable {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string name;
    std::uint32_t type = 1;  // layers: GIMP image type; RGBA by default
    std::vector<Prop> props;
    // May be shorter than the dimensions call for: tile_bytes fills the missing samples with zero.
    Bytes pixels;            // width × height × bpp bytes, row-major, samples as stored
    std::uint32_t bpp = 4;
    bool hierarchy = true;   // false: a zero hierarchy pointer that names nothing
    // Changes only the number in the hierarchy header. The tiles are still cut and encoded with
    // bpp, so the header and the data disagree on purpose when this is set.
    std::optional<std::uint32_t> stored_bpp;  // a hierarchy that claims another size
    // Copied in without compression, whatever File::compression says, so the bytes must already be
    // in the form the test wants the reader to meet. Later tiles are still made from pixels.
    Bytes raw_tile;          // when not empty: the first tile's bytes as stored
    std::vector<Bytes> effects;  // effect records (version 20 and later)
    std::vector<std::optional<Drawable>> effect_masks;  // by effect index: its mask channel
};

// The version decides the layout as well as the tag: precision is written from 4 on, wide pointers
// from 11, the path list from 18 and layer effects from 20. Fields that a version does not have
// are left out silently, so effects given to a version 12 file vanish.
struct File {
    std::int32_t version = 12;  // -1 writes the tag "file"
    std::uint32_t width = 8;
    std::uint32_t height = 8;
    std::uint32_t base_type = 0;
    std::uint32_t precision = 150;
    // Used twice: Writer::write() stores it as property 17, and tile_bytes picks the encoder by
    // it. Values other than 1 and 2 are still stored in the property, but the tiles stay
    // uncompressed.
    std::uint8_t compression = 0;  // 0 none, 1 RLE, 2 zlib
    std::vector<Prop> props;
    std::vector<Drawable> layers;
    // May be shorter than layers; a layer past the end, or with an empty entry, keeps a zero mask
    // pointer.
    std::vector<std::optional<Drawable>> masks;  // by layer index
    std::vector<Drawable> channels;
    std::vector<Bytes> path_items;  // version 18 and later
    // Each entry must be a valid index into layers, as write() looks up offsets with it unchecked.
    // Repeating an index makes two pointers to one record, and leaving one out leaves a record
    // that the list does not reach.
    std::vector<std::size_t> layer_order;  // pointer list by layer index; empty: each once, in order
};

// Splits the interleaved samples into one plane per channel and writes each plane as a single
// literal run: the byte 128, a 16-bit count, then the samples. A full 64 × 64 tile has 4096
// pixels, so its count is 10 00. The output is slightly larger than the input, and bpp must not be
// zero. The count holds at most 65535 pixels, far above a tile's size.
inline Bytes rle_encode(const Bytes& tile, std::uint32_t bpp) {
    Bytes out;
    const std::size_t pixels = tile.size() / bpp;
    for (std::uint32_t k = 0; k < bpp; ++k) {
        out.push_back(128);
        out.push_back(static_cast<std::uint8_t>(pixels >> 8));
        out.push_back(static_cast<std::uint8_t>(pixels));
        for (std::size_t p = 0; p < pixels; ++p) {
            out.push_back(tile[p * bpp + k]);
        }
    }
    return out;
}

inline Bytes zlib_encode(const Bytes& data) {
    // compress2 reads size as the room available and overwrites it with the length produced, hence
    // the worst-case allocation here and the resize afterwards.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    out.resize(size);
    return out;
}

inline Bytes gzip_encode(const Bytes& data) {
    z_stream stream{};
    // A windowBits value of 31 is the largest window, 15, plus 16, which tells zlib to write a
    // gzip header and trailer instead of the zlib ones.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("gzip failed");
    }
    // Room for the worst case lets a single deflate call with Z_FINISH consume the input and end
    // the stream, without a loop that grows the buffer.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    // The cast is needed because next_in may be declared non-const; deflate only reads from it.
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out has to be read before deflateEnd releases the stream's state.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Serialises one File. Positions are kept as offsets into out_ and not as pointers, so they stay
// valid while the vector grows. Use one Writer per write(): a second call would restart out_ but
// add its offsets to layer_offsets again.
class Writer {
public:
    explicit Writer(const File& file) : file_(file) {}

    Bytes write() {
        const std::string tag = file_.version < 0 ? "file" : version_tag(file_.version);
        // For version 12 the header starts with "gimp xcf v012" and a zero byte, 14 bytes in all.
        out_ = text_bytes("gimp xcf " + tag);
        out_.push_back(0);
        put_u32(out_, file_.width);
        put_u32(out_, file_.height);
        put_u32(out_, file_.base_type);
        if (file_.version >= 4) {
            put_u32(out_, file_.precision);
        }
        // The compression property goes last, on a copy of the list, since the File is const. A
        // test that adds its own property 17 therefore gets two of them, with this one second.
        std::vector<Prop> props = file_.props;
        props.push_back({17, {file_.compression}});
        write_props(props);
        std::vector<std::size_t> order = file_.layer_order;
        if (order.empty()) {
            for (std::size_t i = 0; i < file_.layers.size(); ++i) {
                order.push_back(i);
            }
        }
        // The pointer lists come before the records they name, so only their places are known
        // here. A zero pointer closes each list.
        std::vector<std::size_t> layer_slots;
        for (std::size_t i = 0; i < order.size(); ++i) {
            layer_slots.push_back(slot());
        }
        put_pointer(0);
        std::vector<std::size_t> channel_slots;
        for (std::size_t i = 0; i < file_.channels.size(); ++i) {
            channel_slots.push_back(slot());
        }
        put_pointer(0);
        std::vector<std::size_t> path_slots;
        if (file_.version >= 18) {
            for (std::size_t i = 0; i < file_.path_items.size(); ++i) {
                path_slots.push_back(slot());
            }
            put_pointer(0);
        }
        // Records are written once each in the order of layers, whatever order the pointer list
        // has. With layer_order {1, 0}, the first slot receives the offset of the second record.
        std::vector<std::uint64_t> offsets;
        for (std::size_t i = 0; i < file_.layers.size(); ++i) {
            offsets.push_back(write_layer(i));
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            patch(layer_slots[i], offsets[order[i]]);
        }
        for (std::size_t i = 0; i < file_.channels.size(); ++i) {
            patch(channel_slots[i], write_channel(file_.channels[i]));
        }
        // path_slots is empty below version 18, so the path items are then not written at all.
        for (std::size_t i = 0; i < path_slots.size(); ++i) {
            patch(path_slots[i], out_.size());
            put_bytes(out_, file_.path_items[i]);
        }
        return out_;
    }

    // The offsets of the layer records, in layer order, after write().
    std::vector<std::uint64_t> layer_offsets;

private:
    static std::string version_tag(std::int32_t version) {
        std::string digits = std::to_string(version);
        // Pads to three digits: 4 becomes "v004" and 12 becomes "v012".
        while (digits.size() < 3) {
            digits.insert(digits.begin(), '0');
        }
        return "v" + digits;
    }

    // The negative version that stands for the "file" tag also gets 4-byte pointers.
    [[nodiscard]] std::size_t pointer_width() const { return file_.version <= 10 ? 4 : 8; }

    void put_pointer(std::uint64_t value) {
        // The high half goes first, which keeps the 8-byte pointer big-endian as a whole.
        if (pointer_width() == 8) {
            put_u32(out_, static_cast<std::uint32_t>(value >> 32));
        }
        put_u32(out_, static_cast<std::uint32_t>(value));
    }

    // Writes a zero pointer and returns where it is, for patch() to overwrite. A slot that is not
    // patched stays zero, which is how an absent mask or hierarchy is expressed.
    std::size_t slot() {
        const std::size_t at = out_.size();
        put_pointer(0);
        return at;
    }

    void patch(std::size_t at, std::uint64_t value) {
        const std::size_t width = pointer_width();
        for (std::size_t i = 0; i < width; ++i) {
            // Big-endian over the pointer's width: with 4 bytes the shifts are 24, 16, 8 and 0.
            // Narrow files keep only the low 32 bits of the offset.
            out_[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
        }
    }

    void write_props(const std::vector<Prop>& props) {
        for (const Prop& prop : props) {
            put_u32(out_, prop.id);
            // Property 1 is written with a length of zero although its payload still follows, so a
            // reader cannot skip it by its length.
            put_u32(out_, prop.id == 1 ? 0 : static_cast<std::uint32_t>(prop.payload.size()));
            put_bytes(out_, prop.payload);
        }
        // An id of 0 with a length of 0 ends the list.
        put_u32(out_, 0);
        put_u32(out_, 0);
    }

    Bytes tile_bytes(const Drawable& d, std::uint32_t tx, std::uint32_t ty, std::uint32_t tw, std::uint32_t th) {
        Bytes tile;
        for (std::uint32_t y = 0; y < th; ++y) {
            for (std::uint32_t x = 0; x < tw; ++x) {
                // The cast makes the sum 64-bit on common hosts before it is multiplied. For a
                // drawable 100 wide with 4 bytes per pixel, the pixel at x 2, y 1 of the tile at
                // column 64 starts at (1 × 100 + 64 + 2) × 4 = 664.
                const std::size_t at = ((std::size_t{ty} + y) * d.width + tx + x) * d.bpp;
                for (std::uint32_t k = 0; k < d.bpp; ++k) {
                    tile.push_back(at + k < d.pixels.size() ? d.pixels[at + k] : 0);
                }
            }
        }
        if (file_.compression == 1) {
            return rle_encode(tile, d.bpp);
        }
        if (file_.compression == 2) {
            return zlib_encode(tile);
        }
        return tile;
    }

    // Writes the header, a level list with a single level, that level's tile list and then the
    // tiles, and returns the header's offset. The level repeats the drawable's size.
    std::uint64_t write_hierarchy(const Drawable& d) {
        const std::uint64_t at = out_.size();
        put_u32(out_, d.width);
        put_u32(out_, d.height);
        put_u32(out_, d.stored_bpp.value_or(d.bpp));
        const std::size_t level_slot = slot();
        put_pointer(0);
        patch(level_slot, out_.size());
        put_u32(out_, d.width);
        put_u32(out_, d.height);
        // Rounds up, so a partial tile counts: a width of 100 gives 2 columns, of 64 and 36
        // pixels. This also keeps width − tx above zero for each tile below.
        const std::uint32_t columns = (d.width + 63) / 64;
        const std::uint32_t rows = (d.height + 63) / 64;
        std::vector<std::size_t> tile_slots;
        for (std::uint32_t i = 0; i < columns * rows; ++i) {
            tile_slots.push_back(slot());
        }
        put_pointer(0);
        for (std::uint32_t i = 0; i < columns * rows; ++i) {
            patch(tile_slots[i], out_.size());
            const std::uint32_t tx = (i % columns) * 64;
            const std::uint32_t ty = (i / columns) * 64;
            if (i == 0 && !d.raw_tile.empty()) {
                put_bytes(out_, d.raw_tile);
                continue;
            }
            put_bytes(out_, tile_bytes(d, tx, ty, std::min(64u, d.width - tx), std::min(64u, d.height - ty)));
        }
        return at;
    }

    // Also writes layer masks and effect masks, which share the channel's layout.
    std::uint64_t write_channel(const Drawable& d) {
        const std::uint64_t at = out_.size();
        put_u32(out_, d.width);
        put_u32(out_, d.height);
        put_string(out_, d.name);
        write_props(d.props);
        const std::size_t hierarchy_slot = slot();
        // A drawable with no area has no tiles to write, so its pointer stays zero just as if
        // hierarchy were false.
        if (d.hierarchy && d.width != 0 && d.height != 0) {
            patch(hierarchy_slot, write_hierarchy(d));
        }
        return at;
    }

    std::uint64_t write_layer(std::size_t index) {
        const Drawable& d = file_.layers[index];
        const std::uint64_t at = out_.size();
        put_u32(out_, d.width);
        put_u32(out_, d.height);
        put_u32(out_, d.type);
        put_string(out_, d.name);
        write_props(d.props);
        const std::size_t hierarchy_slot = slot();
        // The mask pointer is part of the record even when the layer has no mask.
        const std::size_t mask_slot = slot();
        std::vector<std::size_t> effect_slots;
        if (file_.version >= 20) {
            for (std::size_t i = 0; i < d.effects.size(); ++i) {
                effect_slots.push_back(slot());
            }
            put_pointer(0);
        }
        if (d.hierarchy && d.width != 0 && d.height != 0) {
            patch(hierarchy_slot, write_hierarchy(d));
        }
        if (index < file_.masks.size() && file_.masks[index]) {
            patch(mask_slot, write_channel(*file_.masks[index]));
        }
        for (std::size_t i = 0; i < effect_slots.size(); ++i) {
            patch(effect_slots[i], out_.size());
            const std::size_t effect_at = out_.size();
            put_bytes(out_, d.effects[i]);
            // The mask's channel record follows the effect, and its offset replaces the last
            // pointer_width() bytes of that effect. A hand-made effect record must therefore be at
            // least 8 bytes long and end with the pointer.
            if (i < d.effect_masks.size() && d.effect_masks[i]) {
                // The record ends with its mask pointer.
                const std::uint64_t mask_at = write_channel(*d.effect_masks[i]);
                patch(effect_at + d.effects[i].size() - pointer_width(), mask_at);
            }
        }
        layer_offsets.push_back(at);
        return at;
    }

    // A reference, so the File must outlive the Writer.
    const File& file_;
    Bytes out_;
};

inline Bytes write(const File& file) { return Writer(file).write(); }

// An RGBA u8 layer filled with one colour.
inline Drawable solid_layer(const std::string& name, std::uint32_t width, std::uint32_t height,
                            std::array<std::uint8_t, 4> rgba, std::vector<Prop> props = {}) {
    Drawable d;
    d.name = name;
    d.width = width;
    d.height = height;
    d.type = 1;
    d.bpp = 4;
    d.props = std::move(props);
    for (std::uint32_t i = 0; i < width * height; ++i) {
        d.pixels.insert(d.pixels.end(), rgba.begin(), rgba.end());
    }
    return d;
}

// GIMP 3 layer effects (version 20 and later).

struct EffectArg {
    std::string name;
    std::uint32_t type = 3;  // 1 int, 2 bool, 3 float, 4 string, 5 enum, 6 config, 7 uint, 8 colour
    Bytes value;
};

inline EffectArg float_arg(const std::string& name, float v) {
    EffectArg a{name, 3, {}};
    put_f32(a.value, v);
    return a;
}
// The type can be changed because bool, enum and unsigned arguments are also written as one 32-bit
// value.
inline EffectArg int_arg(const std::string& name, std::int32_t v, std::uint32_t type = 1) {
    EffectArg a{name, type, {}};
    put_i32(a.value, v);
    return a;
}
// A colour argument: babl format name, byte count, pixel bytes.
inline EffectArg color_arg(const std::string& name, const std::string& format, const Bytes& pixel) {
    EffectArg a{name, 8, {}};
    put_string(a.value, format);
    put_u32(a.value, static_cast<std::uint32_t>(pixel.size()));
    put_bytes(a.value, pixel);
    return a;
}
inline EffectArg config_arg(const std::string& text) {
    EffectArg a{"config", 6, {}};
    // A length and the raw text, without the terminating zero that put_string would add and count.
    put_u32(a.value, static_cast<std::uint32_t>(text.size()));
    put_bytes(a.value, text_bytes(text));
    return a;
}

struct Effect {
    std::string name;
    std::string operation;
    std::vector<EffectArg> args;
    bool visible = true;
    float opacity = 1.0f;
    std::uint32_t mode = 28;
    std::int32_t region = 1;  // 0: through the effect's mask
    bool unclipped = false;
};

// One effect record of a version 20 file, with a zero mask pointer.
inline Bytes effect_record(const Effect& e) {
    Bytes out;
    put_string(out, e.name);
    put_string(out, "");
    put_string(out, e.operation);
    std::vector<Prop> props{prop_f32(33, e.opacity), prop_u32(7, e.mode), prop_u32(8, e.visible ? 1 : 0),
                            prop_i32(44, e.region)};
    // Property 46 appears only for an unclipped effect; otherwise it is absent, not written with
    // another value.
    if (e.unclipped) {
        props.push_back(prop_u32(46, 0));
    }
    for (const EffectArg& arg : e.args) {
        Prop p{45, {}};
        put_string(p.payload, arg.name);
        put_u32(p.payload, arg.type);
        put_bytes(p.payload, arg.value);
        props.push_back(std::move(p));
    }
    for (const Prop& prop : props) {
        put_u32(out, prop.id);
        put_u32(out, static_cast<std::uint32_t>(prop.payload.size()));
        put_bytes(out, prop.payload);
    }
    put_u32(out, 0);
    put_u32(out, 0);
    // These two zeros are the 8-byte mask pointer that Writer::write_layer patches when the effect
    // has a mask. They must stay last in the record.
    put_u32(out, 0);
    put_u32(out, 0);
    return out;
}

// Paths and GIMP vector layers (version 20 and later).

inline Bytes bezier_stroke(bool closed, const std::vector<std::array<float, 3>>& points) {
    Bytes out;
    put_u32(out, 1);
    put_u32(out, closed ? 1 : 0);
    put_u32(out, 2);
    put_u32(out, static_cast<std::uint32_t>(points.size()));
    for (const auto& [type, x, y] : points) {
        // The type shares a float array with the coordinates but is stored as an integer: 1.0f
        // becomes 00 00 00 01. Each point takes 12 bytes.
        put_u32(out, static_cast<std::uint32_t>(type));
        put_f32(out, x);
        put_f32(out, y);
    }
    return out;
}

// Takes exactly one stroke, already serialised by bezier_stroke or polyline_stroke. The tattoo is
// written by hand as property 20 with its 4-byte length, followed by the pair of zeros that ends
// the list.
inline Bytes path_item(const std::string& name, std::uint32_t tattoo, const Bytes& stroke) {
    Bytes out;
    put_string(out, name);
    put_u32(out, 0);
    put_u32(out, 20);
    put_u32(out, 4);
    put_u32(out, tattoo);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, 1);
    put_u32(out, 1);
    put_bytes(out, stroke);
    return out;
}

inline void put_color(Bytes& out, float r, float g, float b, float a) {
    put_string(out, "R'G'B'A float");
    put_u32(out, 16);
    for (const float v : {r, g, b, a}) {
        // The samples go low byte first, unlike the rest of the file: 1.0f becomes 00 00 80 3F.
        // Using put_f32 here would reverse each one. The 16 above is four floats of 4 bytes.
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    put_u32(out, 0);
}

struct VectorLayerSettings {
    std::uint32_t tattoo = 7;
    bool fill = true;
    float fill_alpha = 1.0f;
    float stroke_alpha = 0.5f;
    float stroke_width = 2.0f;
    std::uint32_t cap = 1;
    float miter = 4.0f;
    std::vector<float> dashes{4.0f, -1.0f, 2.0f};
};

// The payload has no field names or lengths between its parts, so the order of these calls is the
// layout. The fill is red and the stroke blue, which lets a test tell them apart; the alphas come
// from the settings.
inline Prop vector_layer(const VectorLayerSettings& v) {
    Prop p{47, {}};
    Bytes& o = p.payload;
    put_u32(o, 0);
    put_u32(o, v.tattoo);
    put_u32(o, v.fill ? 1 : 0);
    put_u32(o, 1);
    put_u32(o, 0);
    put_u32(o, 0);
    put_color(o, 1.0f, 0.0f, 0.0f, v.fill_alpha);
    put_u32(o, 0);
    put_u32(o, 0);
    put_u32(o, 0);
    put_color(o, 0.0f, 0.0f, 1.0f, v.stroke_alpha);
    put_u32(o, 0);
    put_f32(o, v.stroke_width);
    put_u32(o, v.cap);
    put_u32(o, 2);
    put_f32(o, v.miter);
    // The count comes first, so an empty dash list is just a zero. Dash values are written
    // unchanged, including the negative one in the defaults.
    put_u32(o, static_cast<std::uint32_t>(v.dashes.size()));
    for (const float dash : v.dashes) {
        put_f32(o, dash);
    }
    return p;
}

// Anchors given as points whose handles sit on them.
inline Bytes polyline_stroke(bool closed, const std::vector<std::array<float, 2>>& points) {
    // Each point becomes a handle, an anchor and a handle at the same place, with types 1, 0 and
    // 1, so two points give six triples. Handles lying on their anchors make the segments between
    // them straight.
    std::vector<std::array<float, 3>> triples;
    for (const auto& [x, y] : points) {
        triples.push_back({1, x, y});
        triples.push_back({0, x, y});
        triples.push_back({1, x, y});
    }
    return bezier_stroke(closed, triples);
}

}  // namespace velmor::test::xcf_bytes
