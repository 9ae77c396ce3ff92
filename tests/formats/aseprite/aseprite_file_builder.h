#pragma once

// Builds Aseprite files from the format's published description (a 128-byte
// header, frames of typed chunks, every integer little-endian), so that the
// reader's tests do not depend on the reader's own understanding of them.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::aseprite::test {

struct Bytes {
    std::vector<std::uint8_t> data;
    Bytes& u8(std::uint32_t v) {
        data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& zeros(std::size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& str(const std::string& s) {
        u16(static_cast<std::uint32_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& append(const std::vector<std::uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
};

inline std::vector<std::uint8_t> zlib_of(const std::vector<std::uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

struct Chunk {
    std::uint16_t type = 0;
    std::vector<std::uint8_t> payload;
};

// Layer flags: 1 visible, 2 editable, 4 lock movement, 8 background,
// 16 prefer linked cels, 32 collapsed group, 64 reference layer.
struct LayerParts {
    std::string name = "Layer";
    std::uint16_t flags = 3;
    std::uint16_t type = 0;  // 0 image, 1 group, 2 tilemap
    std::uint16_t level = 0;
    std::uint16_t blend = 0;
    std::uint8_t opacity = 255;
    std::uint32_t tileset = 0;
};

inline Chunk layer_chunk(const LayerParts& l) {
    Bytes b;
    b.u16(l.flags).u16(l.type).u16(l.level).u16(0).u16(0).u16(l.blend).u8(l.opacity).zeros(3).str(l.name);
    if (l.type == 2) {
        b.u32(l.tileset);
    }
    return {0x2004, b.data};
}

// The 16 bytes every cel starts with.
inline Bytes cel_head(std::uint16_t layer, int x, int y, std::uint8_t opacity, std::uint16_t type, int z) {
    Bytes b;
    b.u16(layer).u16(static_cast<std::uint16_t>(x)).u16(static_cast<std::uint16_t>(y)).u8(opacity).u16(type);
    b.u16(static_cast<std::uint16_t>(z)).zeros(5);
    return b;
}

// A raw (type 0) or compressed (type 2) image cel; `pixels` as the depth stores them.
inline Chunk image_cel(std::uint16_t layer, int x, int y, std::uint16_t w, std::uint16_t h,
                       const std::vector<std::uint8_t>& pixels, bool compressed = true, std::uint8_t opacity = 255,
                       int z = 0) {
    Bytes b = cel_head(layer, x, y, opacity, compressed ? 2 : 0, z);
    b.u16(w).u16(h).append(compressed ? zlib_of(pixels) : pixels);
    return {0x2005, b.data};
}

inline Chunk linked_cel(std::uint16_t layer, std::uint16_t frame, int x = 0, int y = 0, std::uint8_t opacity = 255,
                        int z = 0) {
    Bytes b = cel_head(layer, x, y, opacity, 1, z);
    b.u16(frame);
    return {0x2005, b.data};
}

struct TileMasks {
    std::uint32_t id = 0x1FFFFFFF;
    std::uint32_t x_flip = 0x80000000;
    std::uint32_t y_flip = 0x40000000;
    std::uint32_t diagonal = 0x20000000;
};

// A compressed tilemap (type 3) of w × h tiles; each value stored in bits / 8 bytes.
inline Chunk tilemap_cel(std::uint16_t layer, int x, int y, std::uint16_t w, std::uint16_t h, std::uint16_t bits,
                         const std::vector<std::uint32_t>& tiles, TileMasks masks = {}) {
    Bytes raw;
    for (const std::uint32_t v : tiles) {
        for (std::uint16_t byte = 0; byte < bits / 8; ++byte) {
            raw.u8(v >> (8 * byte));
        }
    }
    Bytes b = cel_head(layer, x, y, 255, 3, 0);
    b.u16(w).u16(h).u16(bits).u32(masks.id).u32(masks.x_flip).u32(masks.y_flip).u32(masks.diagonal).zeros(10);
    b.append(zlib_of(raw.data));
    return {0x2005, b.data};
}

// Tileset flags: 1 tiles in an external file, 2 tiles embedded, 4 tile 0 is empty.
inline Chunk tileset_chunk(std::uint32_t id, std::uint32_t flags, std::uint32_t count, std::uint16_t tw,
                           std::uint16_t th, const std::vector<std::uint8_t>& pixels) {
    Bytes b;
    b.u32(id).u32(flags).u32(count).u16(tw).u16(th).u16(1).zeros(14).str("Tiles");
    if ((flags & 1) != 0) {
        b.u32(0).u32(0);
    }
    if ((flags & 2) != 0) {
        const std::vector<std::uint8_t> packed = zlib_of(pixels);
        b.u32(static_cast<std::uint32_t>(packed.size())).append(packed);
    }
    return {0x2023, b.data};
}

// The new palette chunk; entries R, G, B, A from index `first`.
inline Chunk palette_chunk(std::uint32_t size, std::uint32_t first,
                           const std::vector<std::array<std::uint8_t, 4>>& entries) {
    Bytes b;
    b.u32(size).u32(first).u32(first + static_cast<std::uint32_t>(entries.size()) - 1).zeros(8);
    for (const auto& e : entries) {
        b.u16(0).u8(e[0]).u8(e[1]).u8(e[2]).u8(e[3]);
    }
    return {0x2019, b.data};
}

struct OldPacket {
    std::uint8_t skip = 0;
    std::vector<std::array<std::uint8_t, 3>> colors;  // 256 colours are stored with a count of 0
};

// 0x0004 (8-bit components) or 0x0011 (6-bit components).
inline Chunk old_palette_chunk(std::uint16_t type, const std::vector<OldPacket>& packets) {
    Bytes b;
    b.u16(static_cast<std::uint32_t>(packets.size()));
    for (const OldPacket& p : packets) {
        b.u8(p.skip).u8(static_cast<std::uint32_t>(p.colors.size() & 0xFF));
        for (const auto& c : p.colors) {
            b.u8(c[0]).u8(c[1]).u8(c[2]);
        }
    }
    return {type, b.data};
}

// Profile type 0 none, 1 sRGB, 2 embedded ICC.
inline Chunk profile_chunk(std::uint16_t type, const std::vector<std::uint8_t>& icc = {}) {
    Bytes b;
    b.u16(type).u16(0).u32(0).zeros(8);
    if (type == 2) {
        b.u32(static_cast<std::uint32_t>(icc.size())).append(icc);
    }
    return {0x2007, b.data};
}

// A profile header the reader can classify: "RGB " or another data colour space.
inline std::vector<std::uint8_t> icc_header(const char (&space)[5], std::size_t size = 132) {
    std::vector<std::uint8_t> icc(size, 0);
    icc[0] = static_cast<std::uint8_t>(size >> 24);
    icc[1] = static_cast<std::uint8_t>(size >> 16);
    icc[2] = static_cast<std::uint8_t>(size >> 8);
    icc[3] = static_cast<std::uint8_t>(size);
    for (int i = 0; i < 4; ++i) {
        icc[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(space[i]);
        icc[36 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>("acsp"[i]);
    }
    icc[131] = 0x5A;
    return icc;
}

struct FrameParts {
    std::uint16_t duration = 100;
    std::vector<Chunk> chunks;
};

// Header flags: 1 layer opacity valid, 2 group blend mode and opacity valid.
struct FileParts {
    std::uint16_t width = 2;
    std::uint16_t height = 2;
    std::uint16_t depth = 32;
    std::uint32_t flags = 1;
    std::uint16_t speed = 100;
    std::uint8_t transparent = 0;
    std::vector<FrameParts> frames;
    std::optional<std::uint16_t> frame_count;  // what the header claims, when not the real count
};

inline std::vector<std::uint8_t> frame_bytes(const FrameParts& f) {
    Bytes chunks;
    for (const Chunk& c : f.chunks) {
        chunks.u32(static_cast<std::uint32_t>(c.payload.size() + 6)).u16(c.type).append(c.payload);
    }
    Bytes b;
    b.u32(static_cast<std::uint32_t>(chunks.data.size() + 16)).u16(0xF1FA);
    b.u16(static_cast<std::uint32_t>(std::min<std::size_t>(f.chunks.size(), 0xFFFF))).u16(f.duration).zeros(2);
    b.u32(static_cast<std::uint32_t>(f.chunks.size())).append(chunks.data);
    return b.data;
}

inline std::vector<std::uint8_t> build_file(const FileParts& parts) {
    Bytes frames;
    for (const FrameParts& f : parts.frames) {
        frames.append(frame_bytes(f));
    }
    Bytes b;
    b.u32(static_cast<std::uint32_t>(frames.data.size() + 128)).u16(0xA5E0);
    b.u16(parts.frame_count.value_or(static_cast<std::uint16_t>(parts.frames.size())));
    b.u16(parts.width).u16(parts.height).u16(parts.depth).u32(parts.flags).u16(parts.speed).u32(0).u32(0);
    b.u8(parts.transparent).zeros(3).u16(0).u8(1).u8(1).zeros(8);
    b.zeros(128 - b.data.size());
    return b.append(frames.data).data;
}

// RGBA bytes of w × h pixels all of one colour.
inline std::vector<std::uint8_t> solid(int w, int h, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < w * h; ++i) {
        out.insert(out.end(), rgba.begin(), rgba.end());
    }
    return out;
}

// A one-frame RGBA file with one image layer holding `pixels` at (0, 0).
inline std::vector<std::uint8_t> one_layer_file(int w, int h, const std::vector<std::uint8_t>& pixels) {
    FileParts parts;
    parts.width = static_cast<std::uint16_t>(w);
    parts.height = static_cast<std::uint16_t>(h);
    parts.frames = {FrameParts{100,
                             {layer_chunk({"L"}), image_cel(0, 0, 0, static_cast<std::uint16_t>(w),
                                                            static_cast<std::uint16_t>(h), pixels)}}};
    return build_file(parts);
}

}  // namespace velmor::aseprite::test
