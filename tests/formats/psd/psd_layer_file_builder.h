#pragma once

// Small PSD and PSB files written byte by byte for the layer reader's tests:
// layer records with their channels and tagged blocks, the layer and mask
// section, and whole files around them. Nothing here uses the program's own
// writers, so the tests do not read back what the code under test wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd::testing {

using Bytes = std::vector<std::uint8_t>;

struct Out {
    Bytes b;
    Out& u8(std::uint8_t v) { b.push_back(v); return *this; }
    Out& u16(std::uint16_t v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
    Out& u32(std::uint32_t v) { return u16(std::uint16_t(v >> 16)).u16(std::uint16_t(v)); }
    Out& u64(std::uint64_t v) { return u32(std::uint32_t(v >> 32)).u32(std::uint32_t(v)); }
    Out& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Out& key(std::string_view k) {
        for (char c : k) b.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
    Out& bytes(const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    Out& f64(double v) {
        std::uint64_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof v);
        return u64(bits);
    }
};

inline Bytes u32_bytes(std::uint32_t v) { return Out{}.u32(v).b; }

struct ChannelDraft {
    ChannelDraft(std::int16_t id_, std::uint16_t compression_, Bytes data_,
                std::optional<std::uint64_t> length_ = std::nullopt)
        : id(id_), compression(compression_), data(std::move(data_)), length(length_) {}

    std::int16_t id = 0;
    std::uint16_t compression = 0;
    Bytes data;  // after the compression code
    std::optional<std::uint64_t> length;  // the stored length, when it should lie
};

// A raw channel of `count` bytes of `value`.
inline ChannelDraft raw_channel(std::int16_t id, std::size_t count, std::uint8_t value) {
    return ChannelDraft(id, 0, Bytes(count, value));
}
inline ChannelDraft raw_channel(std::int16_t id, Bytes data) {
    return ChannelDraft(id, 0, std::move(data));
}

struct BlockDraft {
    std::string key;
    Bytes payload;
    std::string signature = "8BIM";
    bool long_length = false;  // 8-byte length field
};

struct RecordDraft {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::vector<ChannelDraft> channels;
    std::string blend = "norm";
    std::uint8_t opacity = 255;
    std::uint8_t clipping = 0;
    std::uint8_t flags = 0x08;
    Bytes mask_data;        // without its length
    Bytes blending_ranges;  // without its length
    std::string name;
    std::vector<BlockDraft> blocks;
    std::optional<Bytes> extra;  // replaces the whole extra data
};

inline void put_block(Out& out, const BlockDraft& block) {
    out.key(block.signature).key(block.key);
    if (block.long_length) {
        out.u64(block.payload.size());
    } else {
        out.u32(static_cast<std::uint32_t>(block.payload.size()));
    }
    out.bytes(block.payload);
}

// One record; the channel lengths count the compression code.
inline Bytes record_bytes(const RecordDraft& r, bool psb) {
    Out out;
    out.i32(r.top).i32(r.left).i32(r.bottom).i32(r.right);
    out.u16(static_cast<std::uint16_t>(r.channels.size()));
    for (const ChannelDraft& c : r.channels) {
        out.u16(static_cast<std::uint16_t>(c.id));
        const std::uint64_t length = c.length ? *c.length : c.data.size() + 2;
        if (psb) {
            out.u64(length);
        } else {
            out.u32(static_cast<std::uint32_t>(length));
        }
    }
    out.key("8BIM").key(r.blend).u8(r.opacity).u8(r.clipping).u8(r.flags).u8(0);
    Out extra;
    if (r.extra) {
        extra.bytes(*r.extra);
    } else {
        extra.u32(static_cast<std::uint32_t>(r.mask_data.size())).bytes(r.mask_data);
        extra.u32(static_cast<std::uint32_t>(r.blending_ranges.size())).bytes(r.blending_ranges);
        const std::size_t n = std::min<std::size_t>(r.name.size(), 255);
        const std::size_t start = extra.b.size();
        extra.u8(static_cast<std::uint8_t>(n)).key(r.name.substr(0, n));
        while ((extra.b.size() - start) % 4 != 0) {
            extra.u8(0);
        }
        for (const BlockDraft& block : r.blocks) {
            put_block(extra, block);
        }
    }
    out.u32(static_cast<std::uint32_t>(extra.b.size())).bytes(extra.b);
    return out.b;
}

// The layer count, the records and their channel data (no length field).
inline Bytes layer_info_body(const std::vector<RecordDraft>& records, bool psb, bool merged_alpha = false) {
    Out out;
    const auto count = static_cast<std::int16_t>(records.size());
    out.u16(static_cast<std::uint16_t>(merged_alpha ? -count : count));
    for (const RecordDraft& r : records) {
        out.bytes(record_bytes(r, psb));
    }
    for (const RecordDraft& r : records) {
        for (const ChannelDraft& c : r.channels) {
            if (c.length && *c.length == 0) {
                continue;
            }
            out.u16(c.compression).bytes(c.data);
        }
    }
    return out.b;
}

// The layer and mask section without its own length: layer info (with its
// length and pad byte), global layer mask info, global blocks.
inline Bytes layer_section(const Bytes& info_body, bool psb, const Bytes& global_mask = {},
                           const std::vector<BlockDraft>& blocks = {}) {
    Out out;
    if (psb) {
        out.u64(info_body.size());
    } else {
        out.u32(static_cast<std::uint32_t>(info_body.size()));
    }
    out.bytes(info_body);
    if (info_body.size() % 2 == 1) {
        out.u8(0);
    }
    out.u32(static_cast<std::uint32_t>(global_mask.size())).bytes(global_mask);
    for (const BlockDraft& block : blocks) {
        put_block(out, block);
        for (std::size_t pad = (4 - block.payload.size() % 4) % 4; pad > 0; --pad) {
            out.u8(0);
        }
    }
    return out.b;
}

struct FileDraft {
    bool psb = false;
    std::uint16_t channels = 3;
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint16_t depth = 8;
    std::uint16_t mode = 3;
    Bytes color_mode_data;
    Bytes resources;
    Bytes section;  // the layer and mask section without its length
    std::optional<Bytes> image_data;  // default: raw planes of 200
};

inline std::size_t depth_bytes(std::uint16_t depth) {
    return depth == 16 ? 2 : depth == 32 ? 4 : 1;
}

inline Bytes file_bytes(const FileDraft& f) {
    Out out;
    out.key("8BPS").u16(f.psb ? 2 : 1).u32(0).u16(0).u16(f.channels).u32(f.height).u32(f.width).u16(f.depth).u16(
        f.mode);
    out.u32(static_cast<std::uint32_t>(f.color_mode_data.size())).bytes(f.color_mode_data);
    out.u32(static_cast<std::uint32_t>(f.resources.size())).bytes(f.resources);
    if (f.psb) {
        out.u64(f.section.size());
    } else {
        out.u32(static_cast<std::uint32_t>(f.section.size()));
    }
    out.bytes(f.section);
    if (f.image_data) {
        out.bytes(*f.image_data);
    } else {
        out.u16(0);
        out.bytes(Bytes(std::size_t(f.width) * f.height * f.channels * depth_bytes(f.depth), 200));
    }
    return out.b;
}

// One image resource record ("8BIM", id, empty name, size, padded payload).
inline Bytes image_resource(std::uint16_t id, const Bytes& payload) {
    Out out;
    out.key("8BIM").u16(id).u16(0).u32(static_cast<std::uint32_t>(payload.size())).bytes(payload);
    if (payload.size() % 2 == 1) {
        out.u8(0);
    }
    return out.b;
}

// A section divider payload: type, then optionally "8BIM" and a blend key.
inline Bytes divider(std::uint32_t type, std::string_view blend = {}) {
    Out out;
    out.u32(type);
    if (!blend.empty()) {
        out.key("8BIM").key(blend);
    }
    return out.b;
}

// A "luni" payload of ASCII text.
inline Bytes unicode_name(std::string_view text) {
    Out out;
    out.u32(static_cast<std::uint32_t>(text.size()));
    for (char c : text) out.u16(static_cast<std::uint8_t>(c));
    return out.b;
}

// A 20-byte mask data block.
inline Bytes mask20(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                    std::uint8_t default_color, std::uint8_t flags) {
    Out out;
    out.i32(top).i32(left).i32(bottom).i32(right).u8(default_color).u8(flags).u16(0);
    return out.b;
}

}  // namespace velmor::psd::testing
