/*
 * Parses one layer record from a big-endian stream into a LayerRecord. read_layer_record reads the
 * fixed fields, then takes the whole extra data as a bounded sub-reader, so the outer reader
 * already stands behind it whatever the inner parsing does. Mask data, blending ranges and name
 * come first; each tagged block is then stored and at once passed to interpret_block, so later
 * blocks see what earlier ones set in the record. Old-style "lrFX" effects wait until the list
 * ends, because a newer block anywhere in it overrules them. layer_style_from_effects_blocks
 * replays the effects rules over blocks already kept.
 */
#include "formats/psd/layer_record.h"

#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/header.h"
#include "formats/psd/layer_effects.h"
#include "formats/psd/psd_stream_p.h"
#include "formats/psd/psd_string.h"
#include "formats/psd/tagged_block.h"
#include "formats/psd/type_blocks.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace velmor::psd {

namespace {

// Does no bounds check: the caller must know that four bytes exist from `at` on.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

bool is_block_signature(const FourCharKey& signature) noexcept {
    return signature == four_char_key("8BIM") || signature == four_char_key("8B64");
}

// Reads the mask block, whose length is 0 for a layer without a mask, and leaves the reader at its
// end whichever parts were present. Below 18 bytes there is no complete rectangle, colour and
// flags, so record.mask stays empty.
void read_mask_data(BigEndianReader& extra, LayerRecord& record) {
    const std::uint32_t n = read_section_length(extra, "layer mask data");
    const std::size_t end = extra.position() + n;
    if (n >= 18) {
        const std::int32_t top = read_i32(extra);
        const std::int32_t left = read_i32(extra);
        const std::int32_t bottom = read_i32(extra);
        const std::int32_t right = read_i32(extra);
        LayerRecordMask mask;
        mask.rect = checked_record_rect(left, top, right, bottom, "layer mask");
        mask.default_color = extra.read_u8();
        const std::uint8_t flags = extra.read_u8();
        mask.disabled = (flags & 0x02) != 0;
        mask.linked = (flags & 0x01) == 0;
        mask.from_rendering = (flags & 0x08) != 0;
        const bool parameters = (flags & 0x10) != 0;
        // Parameters without the rendered bit sit right after the flags;
        // otherwise a long mask block carries the real user mask first.
        const bool parameters_only = parameters && (flags & 0x08) == 0;
        // A real mask takes 18 bytes: flags, colour and four coordinates. With n = 36 the first
        // part leaves exactly 18, so it just fits. Its flags come before the colour, the reverse
        // of the first part.
        if (n >= 36 && !parameters_only && end - extra.position() >= 18) {
            LayerRecordRealMask real;
            const std::uint8_t real_flags = extra.read_u8();
            real.default_color = extra.read_u8();
            const std::int32_t real_top = read_i32(extra);
            const std::int32_t real_left = read_i32(extra);
            const std::int32_t real_bottom = read_i32(extra);
            const std::int32_t real_right = read_i32(extra);
            real.rect = checked_record_rect(real_left, real_top, real_right, real_bottom, "layer mask");
            real.disabled = (real_flags & 0x02) != 0;
            real.linked = (real_flags & 0x01) == 0;
            mask.real = real;
        }
        // The bits of this byte say which values follow, in bit order and without gaps: 0x05 means
        // a user density byte, then a vector density byte. A value that no longer fits stays unset
        // instead of being read beyond the block.
        if (parameters && extra.position() < end) {
            const std::uint8_t which = extra.read_u8();
            const auto fits = [&](std::size_t bytes) { return end - extra.position() >= bytes; };
            if ((which & 0x01) != 0 && fits(1)) {
                mask.user_density = extra.read_u8();
            }
            if ((which & 0x02) != 0 && fits(8)) {
                mask.user_feather = read_f64(extra);
            }
            if ((which & 0x04) != 0 && fits(1)) {
                mask.vector_density = extra.read_u8();
            }
            if ((which & 0x08) != 0 && fits(8)) {
                mask.vector_feather = read_f64(extra);
            }
        }
        record.mask = mask;
    }
    // Steps over padding and bytes not read above; the blending ranges start right at `end`.
    if (extra.position() < end) {
        extra.skip(end - extra.position());
    }
}

// What the effects blocks of one record contributed, applied after the block
// list so that the file order rules hold.
struct EffectsSeen {
    // Set by "lfx2" or "lfxs" even when the block yields no effects, which is enough to shut out
    // "lrFX".
    bool object_based = false;
    std::optional<std::size_t> legacy_index;  // the last "lrFX"
};

// One descriptor effects block into the style: "lmfx" replaces what came
// before and stops later "lfx2" and "lfxs" blocks, which complete each other.
void read_effects_block(LayerStyle& style, bool& from_lmfx, std::string_view key,
                        std::span<const std::uint8_t> payload, const CmykColorConverter& converter) {
    if (key == "lmfx") {
        style = parse_lfx2_layer_style(payload, converter);
        from_lmfx = true;
    } else if (!from_lmfx) {
        LayerStyle read = parse_lfx2_layer_style(payload, converter);
        merge_missing_layer_style_effects(style, read);
    }
}

// Copies one block's content into the record's fields. A payload too short for its field leaves
// the field as it was, and the block itself stays in record.blocks either way. The references into
// record.blocks hold because nothing here adds to that vector.
void interpret_block(LayerRecord& record, std::size_t index, EffectsSeen& effects,
                     const CmykColorConverter& converter) {
    const UnknownPsdBlock& block = record.blocks[index];
    const std::string_view key = block.key;
    const std::span<const std::uint8_t> payload = block.payload;
    if (key == "iOpa") {
        if (payload.size() == 4) {
            record.fill_opacity = payload[0];
        }
    } else if (key == "luni") {
        // An empty Unicode name does not replace the Pascal name read before.
        if (std::optional<std::string> name = read_unicode_string_payload(payload); name && !name->empty()) {
            record.name = std::move(*name);
        }
    } else if (key == "lmfx" || key == "lfx2" || key == "lfxs") {
        effects.object_based = effects.object_based || key != "lmfx";
        read_effects_block(record.style, record.style_from_lmfx, key, payload, converter);
    } else if (key == "vlFX") {
        // Replaces the style gathered so far but leaves style_from_lmfx alone, so without an
        // "lmfx" a later "lfx2" is still merged in.
        if (std::optional<LayerStyle> own = parse_velmor_layer_style(payload)) {
            record.style = std::move(*own);
        }
    } else if (key == "lrFX") {
        // Only noted here; an index, unlike a pointer, stays valid while record.blocks grows.
        effects.legacy_index = index;
    } else if (key == "lspf") {
        if (payload.size() >= 4) {
            record.protection = be32(payload, 0);
        }
    } else if (key == "lclr") {
        if (payload.size() >= 2) {
            record.color_label = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
        }
    } else if (key == "lmgm") {
        if (!payload.empty()) {
            record.layer_mask_hides_effects = payload[0] != 0;
        }
    } else if (key == "vmgm") {
        if (!payload.empty()) {
            record.vector_mask_hides_effects = payload[0] != 0;
        }
    } else if (key == "infx") {
        if (!payload.empty()) {
            record.blend_interior_elements = payload[0] != 0;
        }
    } else if (key == "clbl") {
        if (!payload.empty()) {
            record.blend_clipped_elements = payload[0] != 0;
        }
    } else if (key == "brst") {
        // An empty payload is valid and gives an empty list, which differs from no "brst" at all.
        // The eight bytes 0, 0, 0, 0, 0, 0, 0, 2 give channels 0 and 2.
        if (payload.size() % 4 == 0) {
            std::vector<std::uint32_t> channels;
            channels.reserve(payload.size() / 4);
            for (std::size_t at = 0; at < payload.size(); at += 4) {
                channels.push_back(be32(payload, at));
            }
            record.restricted_channels = std::move(channels);
        } else {
            record.restricted_channels_unreadable = true;
        }
    } else if (key == "lsct" || key == "lsdk") {
        if (payload.size() >= 4) {
            record.section_type = be32(payload, 0);
            // The longer form adds a signature at byte 4 and a blend key at byte 8. That key
            // overrides the one from the record's fixed part; without a known signature the
            // earlier one stays.
            if (payload.size() >= 12) {
                const FourCharKey signature{static_cast<char>(payload[4]), static_cast<char>(payload[5]),
                                            static_cast<char>(payload[6]), static_cast<char>(payload[7])};
                if (is_block_signature(signature)) {
                    const FourCharKey blend{static_cast<char>(payload[8]), static_cast<char>(payload[9]),
                                            static_cast<char>(payload[10]), static_cast<char>(payload[11])};
                    record.blend_mode = blend_mode_from_key(blend);
                }
            }
        }
    } else if (key == "SoLd" || key == "SoLE") {
        // A smart object block that parses wins over "PlLd" and "plLd" wherever they stand in the
        // list. One that fails before any has parsed clears a result taken from those and also
        // shuts out later ones; a failure after a success changes nothing.
        if (std::optional<PlacedLayerInfo> placed = parse_placed_layer_block(key, payload)) {
            record.placed = std::move(*placed);
            record.placed_block_key = std::string(key);
            record.placed_from_smart_object_block = true;
        } else if (!record.placed_from_smart_object_block) {
            record.placed.reset();
            record.smart_object_block_unreadable = true;
        }
    } else if (key == "PlLd" || key == "plLd") {
        if (!record.placed_from_smart_object_block && !record.smart_object_block_unreadable) {
            if (std::optional<PlacedLayerInfo> placed = parse_placed_layer_block(key, payload)) {
                record.placed = std::move(*placed);
                record.placed_block_key = std::string(key);
            }
        }
    }
}

}  // namespace

const UnknownPsdBlock* LayerRecord::find_block(std::string_view key) const noexcept {
    for (const UnknownPsdBlock& block : blocks) {
        if (block.key == key) {
            return &block;
        }
    }
    return nullptr;
}

Rect checked_record_rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                         const char* what) {
    // Two 32-bit coordinates can differ by up to 4,294,967,295, which does not fit an int. A side
    // of exactly 300,000 passes; right = 5 with left = 8 gives -3 and so width 0.
    const std::int64_t width = std::int64_t{right} - left;
    const std::int64_t height = std::int64_t{bottom} - top;
    if (width > kMaxRecordRectSide || height > kMaxRecordRectSide) {
        throw std::runtime_error(std::string("Invalid PSD ") + what + " rectangle");
    }
    return Rect{left, top, width > 0 ? static_cast<int>(width) : 0, height > 0 ? static_cast<int>(height) : 0};
}

LayerRecord read_layer_record(BigEndianReader& reader, bool psb, const CmykColorConverter& converter,
                              std::span<const TextFrameGeometry> text_frames, bool frames_present,
                              bool named_key_engine) {
    LayerRecord record;
    const std::int32_t top = read_i32(reader);
    const std::int32_t left = read_i32(reader);
    const std::int32_t bottom = read_i32(reader);
    const std::int32_t right = read_i32(reader);
    record.bounds = checked_record_rect(left, top, right, bottom, "layer");

    const std::uint16_t channel_count = reader.read_u16();
    // Each entry needs 6 or 10 bytes; checking first keeps a bad count from
    // reserving memory.
    reader.require(std::size_t{channel_count} * (psb ? 10u : 6u));
    record.channels.reserve(channel_count);
    for (std::uint16_t i = 0; i < channel_count; ++i) {
        LayerChannelInfo channel;
        // Ids are signed: the stored 0xFFFF becomes -1, kChannelTransparency.
        channel.id = static_cast<std::int16_t>(reader.read_u16());
        channel.length = psb ? reader.read_u64() : reader.read_u32();
        record.channels.push_back(channel);
    }

    if (!is_block_signature(read_signature(reader))) {
        throw std::runtime_error("Invalid PSD layer blend mode signature");
    }
    record.blend_mode = blend_mode_from_key(read_signature(reader));
    record.opacity = reader.read_u8();
    record.clipping = reader.read_u8() != 0;
    const std::uint8_t flags = reader.read_u8();
    record.visible = (flags & 0x02) == 0;
    record.fx_expanded = (flags & 0x20) != 0;
    reader.skip(1);

    const std::uint32_t size = read_section_length(reader, "layer extra data");
    // From here on reads are limited to these bytes, so a wrong inner length cannot run into the
    // next record.
    BigEndianReader extra(reader.read_span(size));
    // The two length fields for mask data and blending ranges need 8 bytes; with less, everything
    // that follows keeps its default, the name included.
    if (size < 8) {
        return record;
    }
    read_mask_data(extra, record);
    const std::uint32_t ranges = read_section_length(extra, "layer blending ranges");
    record.blending_ranges = extra.read_bytes(ranges);
    if (extra.remaining() > 0) {
        record.name = read_pascal_string(extra, 4);
    }

    EffectsSeen effects;
    // Signature, key and a 32-bit length make 12 bytes, the least a block can take. Each break
    // leaves the blocks read so far in place.
    while (extra.remaining() >= 12) {
        const FourCharKey signature = read_signature(extra);
        if (!is_block_signature(signature)) {
            break;
        }
        const std::string key = key_string(read_signature(extra));
        // A PSD can hold the 64-bit form too, marked by "8B64"; in a PSB some keys have it under
        // "8BIM" as well. The width is kept so that the writer can repeat it.
        const bool long_length = signature == four_char_key("8B64") || (psb && tagged_block_length_is_u64(key));
        if (long_length && extra.remaining() < 8) {
            break;
        }
        const std::uint64_t length = long_length ? extra.read_u64() : extra.read_u32();
        // Compared before the cast below, so a 64-bit length cannot be cut down to a small size.
        if (length > extra.remaining()) {
            break;
        }
        UnknownPsdBlock block;
        block.key = key;
        block.payload = extra.read_bytes(static_cast<std::size_t>(length));
        block.long_length = long_length;
        block.position = UINT64_MAX;
        record.blocks.push_back(std::move(block));
        interpret_block(record, record.blocks.size() - 1, effects, converter);
        if (key == "TySh" || key == "tySh") {
            // This reference ends with the next push_back, so it serves within this round only.
            const UnknownPsdBlock& type = record.blocks.back();
            read_type_block(record, type.key, type.payload, converter, text_frames, frames_present,
                            named_key_engine);
        }
    }
    // The legacy effects (the last "lrFX") count only without object-based
    // or "lmfx" effects; their block is kept as it is.
    if (effects.legacy_index && !effects.object_based && !record.style_from_lmfx) {
        LayerStyle legacy = parse_lrfx_layer_style(record.blocks[*effects.legacy_index].payload, converter);
        merge_missing_layer_style_effects(record.style, legacy);
    }
    return record;
}

// Unlike read_layer_record it skips "vlFX" and ends with limit_effect_instances. A pointer to the
// last "lrFX" is enough here, since the span does not change during the loop.
LayerStyle layer_style_from_effects_blocks(std::span<const UnknownPsdBlock> blocks,
                                           const CmykColorConverter& converter) {
    LayerStyle style;
    bool from_lmfx = false;
    bool object_based = false;
    const UnknownPsdBlock* legacy = nullptr;
    for (const UnknownPsdBlock& block : blocks) {
        if (block.key == "lmfx" || block.key == "lfx2" || block.key == "lfxs") {
            object_based = object_based || block.key != "lmfx";
            read_effects_block(style, from_lmfx, block.key, block.payload, converter);
        } else if (block.key == "lrFX") {
            legacy = &block;
        }
    }
    if (legacy != nullptr && !object_based && !from_lmfx) {
        LayerStyle shadows = parse_lrfx_layer_style(legacy->payload, converter);
        merge_missing_layer_style_effects(style, shadows);
    }
    limit_effect_instances(style);
    return style;
}

}  // namespace velmor::psd
