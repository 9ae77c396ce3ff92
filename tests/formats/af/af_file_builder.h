#pragma once

// A byte builder of Affinity documents for the tests: class trees, the
// container with its stream tables, compressed streams, tiled bitmaps and the
// embedded preview, laid out as the reader expects them. No program here
// writes Affinity files, so the tests build their own.

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test::af_files {

using Bytes = std::vector<std::uint8_t>;

inline void put_u16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_u32(Bytes& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void put_u64(Bytes& out, std::uint64_t v) {
    for (int s = 0; s < 64; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void put_be32(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
// A four-letter tag as stored: its letters from the last one.
inline void put_tag(Bytes& out, const char* text) {
    put_u32(out, (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
                     (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3])));
}

inline std::uint32_t next_shared_id() {
    static std::uint32_t id = 100;
    return ++id;
}

// A tagged class body; each call appends one field.
class Body {
public:
    Bytes bytes;

    Body& field(std::uint8_t type, const char* tag) {
        bytes.push_back(type);
        put_tag(bytes, tag);
        return *this;
    }
    Body& str(const char* tag, const std::string& text) {
        field(43, tag);
        put_u32(bytes, static_cast<std::uint32_t>(text.size()));
        put_text(bytes, text);
        return *this;
    }
    Body& f64(const char* tag, double v) {
        field(10, tag);
        std::uint64_t raw = 0;
        std::memcpy(&raw, &v, 8);
        put_u64(bytes, raw);
        return *this;
    }
    Body& i32(const char* tag, std::int32_t v) {
        field(7, tag);
        put_u32(bytes, static_cast<std::uint32_t>(v));
        return *this;
    }
    Body& boolean(const char* tag, bool v) {
        field(41, tag);
        bytes.push_back(v ? 1 : 0);
        return *this;
    }
    Body& enumeration(const char* tag, std::uint16_t value, std::uint16_t version) {
        field(42, tag);
        put_u16(bytes, value);
        put_u16(bytes, version);
        return *this;
    }
    Body& f64s(const char* tag, const std::vector<double>& values) {
        field(10 | 0x80, tag);
        put_u32(bytes, static_cast<std::uint32_t>(values.size()));
        for (double v : values) {
            std::uint64_t raw = 0;
            std::memcpy(&raw, &v, 8);
            put_u64(bytes, raw);
        }
        return *this;
    }
    Body& i32s(const char* tag, const std::vector<std::int32_t>& values) {
        field(7 | 0x80, tag);
        put_u32(bytes, static_cast<std::uint32_t>(values.size()));
        for (std::int32_t v : values) put_u32(bytes, static_cast<std::uint32_t>(v));
        return *this;
    }
    Body& blob(const char* tag, const Bytes& data) {
        field(45, tag);
        put_u32(bytes, static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Body& stream(const char* tag, const std::string& name) {
        field(51, tag);
        put_u32(bytes, 0);
        put_u32(bytes, static_cast<std::uint32_t>(name.size()));
        put_text(bytes, name);
        return *this;
    }
    // One typed class (type 50).
    Body& child(const char* tag, const char* class_tag, const Body& body) {
        field(50, tag);
        bytes.push_back(1);
        put_tag(bytes, class_tag);
        put_u16(bytes, 0);
        append_body(body);
        return *this;
    }
    // A list of classes, each a new shared class (type 49, block kind 1); a null entry for an empty tag.
    Body& children(const char* tag, const std::vector<std::pair<std::string, Body>>& list) {
        field(49 | 0x80, tag);
        put_u32(bytes, static_cast<std::uint32_t>(list.size()));
        for (const auto& [class_tag, body] : list) {
            if (class_tag.empty()) {
                bytes.push_back(0);
                continue;
            }
            bytes.push_back(1);
            put_u32(bytes, next_shared_id());
            bytes.push_back(1);
            put_tag(bytes, class_tag.c_str());
            append_body(body);
        }
        return *this;
    }
    // A curve array (type 44 array) of records of one size.
    Body& curve_array(const char* tag, std::uint16_t element_size, const Bytes& records) {
        field(44 | 0x80, tag);
        put_u32(bytes, static_cast<std::uint32_t>(records.size() / element_size));
        put_u16(bytes, element_size);
        bytes.insert(bytes.end(), records.begin(), records.end());
        return *this;
    }
    Body& raw(const Bytes& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    void append_body(const Body& body) {
        bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
        bytes.push_back(0);
    }
};

// One 18-byte curve record: x, y, the point kind (bits 0-1 set for an
// anchor, bit 1 smooth) and the control flags (bit 0 outgoing handle of the
// previous anchor, bit 1 incoming handle of the next).
inline Bytes curve_point(double x, double y, std::uint8_t kind, std::uint8_t flags = 0) {
    Bytes out(18, 0);
    std::memcpy(out.data(), &x, 8);
    std::memcpy(out.data() + 8, &y, 8);
    out[16] = kind;
    out[17] = flags;
    return out;
}

inline Bytes anchors(const std::vector<std::pair<double, double>>& points) {
    Bytes out;
    for (const auto& [x, y] : points) {
        const Bytes one = curve_point(x, y, 1);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// A colour class of the model ("RGBA", "HSLA", "CMYK") holding its floats in "_col".
inline Body colour(const std::vector<float>& values) {
    Bytes raw(values.size() * 4);
    std::memcpy(raw.data(), values.data(), raw.size());
    return Body{}.blob("_col", raw);
}

// A fill descriptor whose definition is a solid colour.
inline Body solid_fill(const std::vector<float>& rgba, const char* model = "RGBA") {
    Body definition;
    definition.child("Colr", model, colour(rgba));
    return Body{}.child("FDeF", "FilS", definition);
}

// A gradient fill descriptor: stops as (position, colour), "Posn" holding
// each position and a midpoint of 0.5 after it.
inline Body gradient_fill(const std::vector<std::pair<double, std::vector<float>>>& stops, int shape = 0,
                          std::vector<double> placement = {}) {
    Body gradient;
    std::vector<double> positions;
    std::vector<std::pair<std::string, Body>> colours;
    for (const auto& [at, rgba] : stops) {
        positions.push_back(at);
        positions.push_back(0.5);
        colours.emplace_back("RGBA", colour(rgba));
    }
    gradient.f64s("Posn", positions);
    gradient.children("Cols", colours);
    Body definition;
    definition.enumeration("Type", static_cast<std::uint16_t>(shape), 0);
    definition.child("Grad", "Grad", gradient);
    Body fill;
    fill.child("FDeF", "FilG", definition);
    if (!placement.empty()) fill.f64s("FDeX", placement);
    return fill;
}

// A line descriptor: width, alignment (1 inside, 2 outside), whether it
// scales with the object, the line type (0 none, 1 solid, 2 dashed, 3 brush)
// and a dash pattern.
inline Body line_style(double weight, int alignment = 0, bool scales = false, int type = 1,
                       std::vector<double> dashes = {}, double phase = 0) {
    Body line;
    line.f64("Wght", weight);
    line.f64s("Patn", dashes);
    line.f64("Phse", phase);
    Bytes data(12, 0);
    data[10] = static_cast<std::uint8_t>(type);
    line.curve_array("Data", 12, data);
    Body descriptor;
    descriptor.child("LDeL", "LDeL", line);
    descriptor.i32("LDSa", alignment);
    descriptor.boolean("LDSc", scales);
    return descriptor;
}

// Curve data for "Crvs": each array optionally preceded by its closed flag.
inline Body curves(const std::vector<std::pair<int, Bytes>>& arrays) {
    Body data;
    for (const auto& [closed, records] : arrays) {
        if (closed >= 0) data.boolean("Clsd", closed != 0);
        data.curve_array("Crvs", 18, records);
    }
    return Body{}.child("Data", "CrvD", data);
}

// A whole tree: header, root body and its end byte.
inline Bytes tree(const char* root_tag, std::uint32_t format_version, const Body& root) {
    Bytes out{0x00, 0xFF, 0x4B, 0x53};
    put_u16(out, 2);
    put_tag(out, root_tag);
    put_u16(out, 0);
    put_u32(out, format_version);
    out.insert(out.end(), root.bytes.begin(), root.bytes.end());
    out.push_back(0);
    return out;
}

// Stream compression of the table entry (bits 0-1 of the flags).
enum class Packing { stored = 0, zlib = 1, zstd = 2 };

inline Bytes zlib_packed(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

inline Bytes zstd_packed(const Bytes& data, int level = 3) {
    Bytes out(ZSTD_compressBound(data.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level));
    return out;
}

inline std::uint32_t crc_of(const Bytes& data) {
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

struct StreamPlan {
    std::string name;
    Bytes decoded;  // what the reader must return
    Packing packing = Packing::zstd;
    std::uint8_t filter_bits = 0;            // bits 5-7 of the flags
    Bytes payload;                           // stored bytes; made from `decoded` when empty
    std::uint64_t size = 0;                  // 0: decoded.size()
    std::uint64_t stored_size = UINT64_MAX;  // UINT64_MAX: payload.size()
    std::uint32_t crc = 0;
    bool crc_given = false;
};

inline StreamPlan stream_plan(std::string name, Bytes decoded, Packing packing) {
    StreamPlan plan;
    plan.name = std::move(name);
    plan.decoded = std::move(decoded);
    plan.packing = packing;
    return plan;
}

// Container: header, streams, one "#FT3" table (or the tables given), preview.
class Container {
public:
    std::uint16_t version = 12;
    bool protocol = true;
    std::vector<StreamPlan> streams;
    Bytes preview_png;
    std::size_t preview_gap = 0;  // bytes between "Thmb" and the PNG signature

    Container& add(const std::string& name, Bytes decoded, Packing packing = Packing::zstd) {
        StreamPlan plan;
        plan.name = name;
        plan.decoded = std::move(decoded);
        plan.packing = packing;
        streams.push_back(std::move(plan));
        return *this;
    }
    Container& add(StreamPlan plan) {
        streams.push_back(std::move(plan));
        return *this;
    }

    Bytes build() const {
        Bytes out{0x00, 0xFF, 0x4B, 0x41};
        put_u16(out, version);
        put_u16(out, 0);
        put_u32(out, 0);
        put_text(out, "#Inf");
        const std::size_t table_at = out.size();
        put_u64(out, 0);
        const std::size_t preview_at = out.size();
        put_u64(out, 0);
        out.resize(out.size() + 32, 0);
        if (version >= 8 && protocol) {
            put_text(out, "Prot");
            put_u32(out, 1);
        }
        struct Entry {
            std::uint64_t offset, size, stored;
            std::uint32_t crc;
            std::uint8_t flags;
            std::string name;
        };
        std::vector<Entry> entries;
        for (const StreamPlan& plan : streams) {
            Bytes payload = plan.payload;
            if (payload.empty()) {
                payload = plan.packing == Packing::zlib   ? zlib_packed(plan.decoded)
                          : plan.packing == Packing::zstd ? zstd_packed(plan.decoded)
                                                          : plan.decoded;
            }
            Entry entry;
            entry.offset = out.size();
            entry.size = plan.size != 0 ? plan.size : plan.decoded.size();
            entry.stored = plan.stored_size != UINT64_MAX ? plan.stored_size : payload.size();
            entry.crc = plan.crc_given ? plan.crc : crc_of(plan.decoded);
            entry.flags = static_cast<std::uint8_t>(static_cast<int>(plan.packing) | plan.filter_bits);
            entry.name = plan.name;
            put_text(out, "#Fil");
            out.insert(out.end(), payload.begin(), payload.end());
            entries.push_back(entry);
        }
        const std::uint64_t table = out.size();
        put_text(out, "#FT3");
        put_u64(out, 0);
        out.resize(out.size() + 32, 0);
        put_u32(out, static_cast<std::uint32_t>(entries.size()));
        out.resize(out.size() + 8, 0);
        put_u16(out, 0);
        out.push_back(0);
        std::uint32_t id = 1;
        for (const Entry& entry : entries) {
            put_u32(out, id++);
            out.push_back(0);
            put_u64(out, entry.offset);
            put_u64(out, entry.size);
            put_u64(out, entry.stored);
            put_u32(out, entry.crc);
            out.push_back(entry.flags);
            put_u32(out, 0);
            put_u16(out, static_cast<std::uint32_t>(entry.name.size()));
            put_text(out, entry.name);
        }
        for (int i = 0; i < 8; ++i) out[table_at + i] = static_cast<std::uint8_t>(table >> (8 * i));
        if (!preview_png.empty()) {
            const std::uint64_t preview = out.size();
            for (int i = 0; i < 4; ++i) out.push_back(0xFF);
            put_text(out, "Thmb");
            out.resize(out.size() + preview_gap, 0);
            out.insert(out.end(), preview_png.begin(), preview_png.end());
            for (int i = 0; i < 8; ++i) out[preview_at + i] = static_cast<std::uint8_t>(preview >> (8 * i));
        }
        return out;
    }
};

inline void png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// An 8-bit PNG of RGBA pixels (colour type 6), each row with the given filter
// type (Sub, Up, Average and Paeth exercised by the row index when cycling),
// the data split over `idat_parts` chunks.
inline Bytes png_of(int width, int height, const Bytes& rgba, int idat_parts = 1, bool cycle_filters = false,
                    std::uint8_t depth = 8, std::uint8_t color_type = 6) {
    Bytes out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {depth, color_type, 0, 0, 0});
    png_chunk(out, "IHDR", header);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    Bytes raw;
    Bytes previous(row, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t filter = cycle_filters ? static_cast<std::uint8_t>(y % 5) : 0;
        raw.push_back(filter);
        const std::uint8_t* line = rgba.data() + static_cast<std::size_t>(y) * row;
        for (std::size_t i = 0; i < row; ++i) {
            const int a = i >= 4 ? line[i - 4] : 0;
            const int b = previous[i];
            const int c = i >= 4 ? previous[i - 4] : 0;
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 3) predicted = (a + b) / 2;
            if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            }
            raw.push_back(static_cast<std::uint8_t>(line[i] - predicted));
        }
        previous.assign(line, line + row);
    }
    const Bytes packed = zlib_packed(raw);
    const std::size_t part = (packed.size() + idat_parts - 1) / idat_parts;
    for (std::size_t at = 0; at < packed.size(); at += part) {
        png_chunk(out, "IDAT", Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + part)));
    }
    png_chunk(out, "IEND", {});
    return out;
}

// Planes of a raster, each a vector of samples already in stored byte order.
struct Raster {
    int format = 0;
    int width = 0;
    int height = 0;
    int sample_size = 1;
    std::vector<Bytes> planes;  // width * sample_size bytes per row
};

// Tiles of every plane as stored 65536-byte streams (code 4), or code 0 / 2 for
// all-zero / all-0xFF tiles when `collapse` is set. Streams named prefix + plane + tile.
inline Body bitmap_body(const Raster& raster, Container& container, const std::string& prefix,
                        Packing packing = Packing::zstd, bool collapse = true) {
    Body body;
    body.enumeration("Frmt", static_cast<std::uint16_t>(raster.format), 0);
    body.i32("BmpW", raster.width);
    body.i32("BmpH", raster.height);
    const int row_bytes = raster.width * raster.sample_size;
    const int columns = (row_bytes + 255) / 256;
    const int rows = (raster.height + 255) / 256;
    for (std::size_t p = 0; p < raster.planes.size(); ++p) {
        const std::string n = std::to_string(p + 1);
        std::vector<std::int32_t> codes;
        std::vector<std::pair<std::string, Body>> blocks;
        for (int ty = 0; ty < rows; ++ty) {
            for (int tx = 0; tx < columns; ++tx) {
                Bytes tile(65536, 0);
                bool zero = true;
                bool full = true;
                for (int r = 0; r < 256; ++r) {
                    const int y = ty * 256 + r;
                    for (int b = 0; b < 256; ++b) {
                        const int x = tx * 256 + b;
                        std::uint8_t v = 0;
                        if (y < raster.height && x < row_bytes) {
                            v = raster.planes[p][static_cast<std::size_t>(y) * row_bytes + x];
                        }
                        tile[static_cast<std::size_t>(r) * 256 + b] = v;
                        zero = zero && v == 0;
                        full = full && v == 0xFF;
                    }
                }
                if (collapse && zero) {
                    codes.push_back(0);
                } else if (collapse && full && raster.sample_size != 4) {
                    codes.push_back(2);
                } else {
                    const std::string name = prefix + "p" + n + "t" + std::to_string(ty * columns + tx);
                    container.add(name, tile, packing);
                    codes.push_back(4);
                    Body block;
                    block.stream("Data", name);
                    blocks.emplace_back("TBlk", block);
                }
            }
        }
        body.i32(("TWi" + n).c_str(), columns);
        body.i32(("THi" + n).c_str(), rows);
        body.children(("Idx" + n).c_str(), blocks);
        body.i32s(("Sta" + n).c_str(), codes);
    }
    return body;
}

// An 8-bit RGBA raster from interleaved pixels.
inline Raster rgba_raster(int width, int height, const Bytes& rgba) {
    Raster raster{0, width, height, 1, std::vector<Bytes>(4, Bytes(static_cast<std::size_t>(width) * height))};
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        for (int c = 0; c < 4; ++c) raster.planes[c][i] = rgba[i * 4 + c];
    }
    return raster;
}

// A gray mask raster (format 6).
inline Raster mask_raster(int width, int height, const Bytes& gray) { return Raster{6, width, height, 1, {gray}}; }

// Root, document node and one spread holding the layers; the spread is
// transparent unless a background is asked for.
inline Bytes document_tree(int width, int height, const std::vector<std::pair<std::string, Body>>& layers,
                           std::uint32_t format_version = 12, bool transparent = true, Body spread_extra = {},
                           int spreads = 1, Body root_extra = {}) {
    Body spread;
    spread.boolean("SprT", transparent);
    spread.raw(spread_extra.bytes);
    spread.children("Chld", layers);
    Body doc;
    doc.f64s("DfSz", {double(width), double(height)});
    std::vector<std::pair<std::string, Body>> list{{"Sprd", spread}};
    for (int i = 1; i < spreads; ++i) list.emplace_back("Sprd", Body{});
    doc.children("Chld", list);
    Body root;
    root.child("DocR", "DocR", doc);
    root.raw(root_extra.bytes);
    return tree("Doc ", format_version, root);
}

// A pixel layer node over a bitmap.
inline Body pixel_node(const std::string& name, const Body& bitmap, std::vector<double> xfrm = {}) {
    Body node;
    if (!name.empty()) node.str("Desc", name);
    if (!xfrm.empty()) node.f64s("Xfrm", xfrm);
    node.child("Bitm", "DyBm", bitmap);
    return node;
}

}  // namespace velmor::test::af_files
