// XCF layer, channel and effect records, GEGL colours and the record tree.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

namespace velmor::xcf::detail {

namespace {

// Borrows both the reader and the property, so it must not outlive the loop step that made it.
struct Payload {
    const Reader& reader;
    const Property& property;

    // The u32 and i32 readers do not look at the payload's length, so callers ask here first; flag
    // does so itself and returns the fallback for a short payload.
    [[nodiscard]] bool has(std::uint64_t bytes) const noexcept { return property.length >= bytes; }
    [[nodiscard]] std::uint32_t u32() const { return reader.u32_at(property.offset); }
    [[nodiscard]] std::int32_t i32() const { return static_cast<std::int32_t>(u32()); }
    [[nodiscard]] bool flag(bool fallback) const { return has(4) ? u32() != 0 : fallback; }
};

// 255 is fully opaque and 128 gives about 0.502. A short payload or a value above 255 counts as
// opaque.
float integer_opacity(const Payload& payload) {
    if (!payload.has(4)) {
        return 1.0f;
    }
    const std::uint32_t value = payload.u32();
    return value <= 255 ? static_cast<float>(value) / 255.0f : 1.0f;
}

// A NaN or infinity counts as opaque; it has to be caught before the clamp, which would let a NaN
// through.
float float_opacity(const Payload& payload) {
    if (!payload.has(4)) {
        return 1.0f;
    }
    const float value = std::bit_cast<float>(payload.u32());
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

// Clamped before the cast, so values outside 0..1 stop at 0 or 255 instead of wrapping. 0.5 scales
// to 127.5 and rounds to 128.
std::uint8_t float_channel_byte(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<double>(value) * 255.0), 0L, 255L));
}

// A string and a word follow only when the name is not empty. Reading them regardless would shift
// every later field of the vector layer.
void skip_vector_paint_pattern(Cursor& cursor) {
    const std::string name = cursor.string();
    if (!name.empty()) {
        (void)cursor.string();
        (void)cursor.u32();
    }
}

// The fields have no tags, so their position alone gives them meaning and the reads must keep this
// order. Any ImportError from here costs read_layer only the vector data, not the layer.
VectorLayerRecord read_vector_layer(const Reader& reader, const Property& property) {
    Cursor cursor{&reader, property.offset, reader.end_within(property.offset, property.length)};
    VectorLayerRecord record;
    record.modified = cursor.u32() != 0;
    record.path_tattoo = cursor.u32();
    record.fill_enabled = cursor.u32() != 0;
    record.stroke_enabled = cursor.u32() != 0;
    record.fill_style = cursor.u32();
    (void)cursor.u32();
    // This may come back empty for an unknown format, yet the cursor has still passed the colour,
    // so the stroke fields behind it are read from the right place.
    record.fill_color = read_gegl_color(cursor);
    skip_vector_paint_pattern(cursor);
    record.stroke_style = cursor.u32();
    (void)cursor.u32();
    record.stroke_color = read_gegl_color(cursor);
    skip_vector_paint_pattern(cursor);
    record.stroke_width = cursor.f32();
    record.cap_style = cursor.u32();
    record.join_style = cursor.u32();
    record.miter_limit = cursor.f32();
    const std::uint32_t count = cursor.u32();
    // Tested before the loop, so a false count fails at once; 1000 dashes are still accepted.
    if (count > 1000) {
        throw ImportError("a vector layer lists too many dashes");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        record.dashes.push_back(cursor.f32());
    }
    return record;
}

// Reads one effect at the position that read_layer takes from its pointer list, with a cursor of
// its own.
EffectRecord read_effect(const Reader& reader, std::uint64_t offset) {
    Cursor cursor{&reader, offset, kToFileEnd};
    EffectRecord effect;
    effect.name = cursor.string();
    (void)cursor.string();
    effect.operation = cursor.string();
    // From version 22 another string stands before the properties. It is not used but must be
    // consumed, or the property list would be read from the wrong place.
    if (reader.version >= 22) {
        (void)cursor.string();
    }
    // An effect may carry its opacity both as an integer and as a float. The float wins in either
    // order: it overwrites an earlier integer, and this flag blocks a later one.
    bool float_opacity_seen = false;
    for (const Property& property : read_properties(reader, cursor)) {
        const Payload payload{reader, property};
        switch (property.id) {
            case 6:
                if (!float_opacity_seen) {
                    effect.opacity = integer_opacity(payload);
                }
                break;
            // The fallback 28 is one of the two modes that bake_point_operation treats as normal.
            case 7: effect.mode = payload.has(4) ? payload.u32() : 28; break;
            case 8: effect.visible = payload.flag(true); break;
            case 33:
                effect.opacity = float_opacity(payload);
                float_opacity_seen = true;
                break;
            case 37: effect.blend_space = payload.has(4) ? payload.i32() : 0; break;
            case 44: effect.region = payload.has(4) ? payload.i32() : 1; break;
            // An argument is a name, a type word and then everything left in the payload, kept as
            // raw bytes. The value is interpreted later by the code that knows the argument, such
            // as point_graph.
            case 45: {
                Cursor argument_cursor{&reader, property.offset,
                                       reader.end_within(property.offset, property.length)};
                EffectArgument argument;
                argument.name = argument_cursor.string();
                argument.type = argument_cursor.u32();
                argument.value = reader.copy(argument_cursor.pos, argument_cursor.left());
                effect.arguments.push_back(std::move(argument));
                break;
            }
            // The sense is inverted: only a stated 0 makes the effect unclipped, and a short
            // payload leaves it clipped.
            case 46: effect.unclipped = payload.has(4) && payload.u32() == 0; break;
            default: break;
        }
    }
    // The mask pointer stands directly behind the property list, where read_properties has left
    // the cursor.
    effect.mask_offset = cursor.pointer();
    return effect;
}

}  // namespace

// Takes a format such as "R'G'B'A float" and the raw bytes of one pixel. An unknown model or
// component type gives no colour. All results are encoded sRGB within 0..1 with alpha not
// multiplied in.
std::optional<SrgbColor> gegl_color_to_srgb(std::string_view format, std::span<const std::uint8_t> pixel) {
    // Split at the last space, because model names contain spaces themselves: "CIE Lab alpha
    // float" must give "CIE Lab alpha" and "float".
    const std::size_t space = format.rfind(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view model = format.substr(0, space);
    const std::string_view type = format.substr(space + 1);
    int bytes = 0;
    if (type == "u8") {
        bytes = 1;
    } else if (type == "u16") {
        bytes = 2;
    } else if (type == "float") {
        bytes = 4;
    } else if (type == "double") {
        bytes = 8;
    } else {
        return std::nullopt;
    }
    // Components are little-endian, one after another; missing or
    // non-finite ones read as 0.
    const auto component = [&](std::size_t index) -> double {
        const std::size_t at = index * static_cast<std::size_t>(bytes);
        if (at + static_cast<std::size_t>(bytes) > pixel.size()) {
            return 0.0;
        }
        std::uint64_t bits = 0;
        // Runs from the last byte to the first, so the first ends up lowest whatever the machine's
        // own byte order: 34 12 in hex becomes 1234.
        for (int k = bytes; k-- > 0;) {
            bits = (bits << 8) | pixel[at + static_cast<std::size_t>(k)];
        }
        double value = 0.0;
        if (bytes == 1) {
            value = static_cast<double>(bits) / 255.0;
        } else if (bytes == 2) {
            value = static_cast<double>(bits) / 65535.0;
        } else if (bytes == 4) {
            value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        } else {
            value = std::bit_cast<double>(bits);
        }
        return std::isfinite(value) ? value : 0.0;
    };
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };

    if (model == "HSV" || model == "HSL" || model == "HSVA" || model == "HSLA") {
        // The third letter tells HSV from HSL, and a fourth can only be the alpha.
        const bool hsv = model[2] == 'V';
        const double alpha = model.size() == 4 ? unit(component(3)) : 1.0;
        const double hue = component(0);
        // Hue is in turns and wraps, then counts in sixths: -0.25 becomes 0.75 and then 4.5.
        const double h = 6.0 * (hue - std::floor(hue));
        const double sat = unit(component(1));
        const double third = unit(component(2));
        const double chroma = hsv ? sat * third : sat * (1.0 - std::abs(2.0 * third - 1.0));
        const double x = chroma * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
        // The amount added to all three channels so that they reach the wanted value or lightness.
        // Hue 0.5, saturation 1 and value 1 give h = 3, chroma 1, x = 1 and m = 0, which is cyan.
        const double m = hsv ? third - chroma : third - chroma / 2.0;
        std::array<double, 3> rgb{};
        // For a tiny negative hue the subtraction above can round up to a whole turn and make h
        // exactly 6; the remainder brings that back to the first case.
        switch (static_cast<int>(h) % 6) {
            case 0:
                rgb = {chroma, x, 0};
                break;
            case 1:
                rgb = {x, chroma, 0};
                break;
            case 2:
                rgb = {0, chroma, x};
                break;
            case 3:
                rgb = {0, x, chroma};
                break;
            case 4:
                rgb = {x, 0, chroma};
                break;
            default:
                rgb = {chroma, 0, x};
                break;
        }
        return SrgbColor{unit(rgb[0] + m), unit(rgb[1] + m), unit(rgb[2] + m), alpha};
    }
    if (model == "CIE Lab" || model == "CIE Lab alpha" || model == "CIE LCH(ab)" || model == "CIE LCH(ab) alpha") {
        // Integer components have been scaled to 0..1 by component(), which does not fit Lab's
        // ranges, so only the float types are accepted.
        if (bytes < 4) {
            return std::nullopt;
        }
        const double alpha = model.ends_with(" alpha") ? unit(component(3)) : 1.0;
        const double lightness = component(0);
        double a = component(1);
        double b = component(2);
        if (model.find("LCH") != std::string_view::npos) {
            // In LCH the second component is the chroma and the third a hue in degrees. Both are
            // copied out first, because a and b are overwritten with the Lab axes.
            const double chroma = a;
            const double hue = b * std::numbers::pi / 180.0;
            a = chroma * std::cos(hue);
            b = chroma * std::sin(hue);
        }
        // Goes from Lab through XYZ, relative to the D50 white point, to linear sRGB. Lightness
        // 100 with a and b at 0 makes all three f values 1 and ends at white.
        const double fy = (lightness + 16.0) / 116.0;
        const double fx = fy + a / 500.0;
        const double fz = fy - b / 200.0;
        // The cube holds above 6/29; below it Lab uses a straight line, which joins the cube there
        // without a jump.
        const auto inverse = [](double t) { return t > 6.0 / 29.0 ? t * t * t : (t - 4.0 / 29.0) * 108.0 / 841.0; };
        const double x = 0.96422 * inverse(fx);
        const double y = inverse(fy);
        const double z = 0.82521 * inverse(fz);
        const double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
        const double g = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
        const double bl = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
        // Colours outside sRGB are cut to its range channel by channel before encoding, which can
        // change their hue.
        return SrgbColor{srgb_encode(unit(r)), srgb_encode(unit(g)), srgb_encode(unit(bl)), alpha};
    }
    std::string bare;
    bool premultiplied = false;
    // A small a marks premultiplied channels, and the quote and tilde mark encoded ones. Without
    // them "R'G'B'A" and "RaGaBaA" both reduce to "RGBA".
    for (const char c : model) {
        if (c == 'a') {
            premultiplied = true;
        } else if (c != '\'' && c != '~') {
            bare.push_back(c);
        }
    }
    const bool linear = model.find_first_of("'~") == std::string_view::npos;
    // Also serves as the index of the alpha component, which follows the colours: 3 for RGBA and 1
    // for YA.
    std::size_t colours = 0;
    bool has_alpha = false;
    if (bare == "RGB" || bare == "RGBA") {
        colours = 3;
        has_alpha = bare.size() == 4;
    } else if (bare == "Y" || bare == "YA") {
        colours = 1;
        has_alpha = bare.size() == 2;
    } else {
        return std::nullopt;
    }
    const double alpha = has_alpha ? unit(component(colours)) : 1.0;
    std::array<double, 3> rgb{};
    for (std::size_t c = 0; c < 3; ++c) {
        double v = component(colours == 1 ? 0 : c);
        if (premultiplied) {
            // The division precedes the clamp and the encoding, since alpha was multiplied into
            // the stored value: 0.25 at alpha 0.5 is 0.5. At alpha 0 the colour cannot be
            // recovered and reads as black.
            v = alpha > 0.0 ? v / alpha : 0.0;
        }
        v = unit(v);
        rgb[c] = linear ? srgb_encode(v) : v;
    }
    return SrgbColor{rgb[0], rgb[1], rgb[2], alpha};
}

// An empty format name means that nothing else follows. Otherwise a sized pixel and a second sized
// block come next, and both are passed even when the format is unknown, so that the caller can
// read on.
std::optional<SrgbColor> read_gegl_color(Cursor& cursor) {
    const std::string format = cursor.string();
    if (format.empty()) {
        return std::nullopt;
    }
    const std::uint32_t n = cursor.u32();
    // The stated size is checked against the cursor's range and the file before the copy is made.
    cursor.need(n);
    cursor.reader->need(cursor.pos, n);
    const std::vector<std::uint8_t> pixel = cursor.reader->copy(cursor.pos, n);
    cursor.pos += n;
    const std::uint32_t m = cursor.u32();
    cursor.skip(m);
    std::optional<SrgbColor> color = gegl_color_to_srgb(format, pixel);
    if (!color) {
        trace("a vector layer color in an unknown format: " + format);
    }
    return color;
}

// Serves layer masks as well: read_layer calls it for the mask pointer.
ChannelRecord read_channel(const Reader& reader, std::uint64_t offset) {
    Cursor cursor{&reader, offset, kToFileEnd};
    ChannelRecord channel;
    channel.offset = offset;
    channel.width = cursor.u32();
    channel.height = cursor.u32();
    channel.name = cursor.string();
    bool float_opacity_seen = false;
    // The float colour takes precedence over the byte colour in either order, as with opacity.
    // This flag is set only when all twelve bytes are stated, so a short float colour does not
    // displace a byte colour.
    bool float_color_seen = false;
    for (const Property& property : read_properties(reader, cursor)) {
        const Payload payload{reader, property};
        switch (property.id) {
            case 3: channel.active = true; break;
            case 4: channel.is_selection = true; break;
            case 6:
                if (!float_opacity_seen) {
                    channel.opacity = integer_opacity(payload);
                }
                break;
            // A short payload hides a channel, whereas read_layer and read_effect take it as
            // visible.
            case 8: channel.visible = payload.flag(false); break;
            case 14: channel.show_masked = payload.flag(false); break;
            case 16:
                if (!float_color_seen && payload.has(3)) {
                    // The bytes are read through a raw pointer below, so the range must be checked
                    // here; the property's length is only what the file claims.
                    reader.need(property.offset, 3);
                    const std::uint8_t* p = reader.bytes() + property.offset;
                    channel.color = {p[0], p[1], p[2]};
                }
                break;
            case 33:
                channel.opacity = float_opacity(payload);
                float_opacity_seen = true;
                break;
            case 38:
                if (payload.has(12)) {
                    channel.color = {float_channel_byte(std::bit_cast<float>(reader.u32_at(property.offset))),
                                     float_channel_byte(std::bit_cast<float>(reader.u32_at(property.offset + 4))),
                                     float_channel_byte(std::bit_cast<float>(reader.u32_at(property.offset + 8)))};
                    float_color_seen = true;
                }
                break;
            default: break;
        }
    }
    channel.hierarchy_offset = cursor.pointer();
    return channel;
}

// Size, type and name come first, then the properties, the hierarchy pointer, the mask pointer
// and, from version 20, the effect pointers. The mask and effects are read with cursors of their
// own, so this one stays in the layer's record.
LayerRecord read_layer(const Reader& reader, std::uint64_t offset) {
    Cursor cursor{&reader, offset, kToFileEnd};
    LayerRecord layer;
    layer.offset = offset;
    layer.width = cursor.u32();
    layer.height = cursor.u32();
    layer.type = cursor.u32();
    layer.name = cursor.string();
    bool float_opacity_seen = false;
    for (const Property& property : read_properties(reader, cursor)) {
        const Payload payload{reader, property};
        switch (property.id) {
            case 2: layer.active = true; break;
            // A target makes the record a floating selection, which build_record_tree leaves out.
            // The value is a full pointer if the payload has room for one; from version 11 a
            // 4-byte payload is accepted too.
            case 5:
                if (payload.has(reader.pointer_width())) {
                    Cursor target{&reader, property.offset, kToFileEnd};
                    layer.floating_target = target.pointer();
                } else if (reader.version >= 11 && payload.has(4)) {
                    layer.floating_target = payload.u32();
                }
                break;
            case 6:
                if (!float_opacity_seen) {
                    layer.opacity = integer_opacity(payload);
                }
                break;
            case 7:
                // Records that the file stated a mode, which the value 0 alone could not tell.
                layer.has_mode = true;
                layer.mode = payload.has(4) ? payload.u32() : 0;
                break;
            case 8: layer.visible = payload.flag(true); break;
            case 10: layer.lock_alpha = payload.flag(false); break;
            case 11:
                layer.apply_mask = payload.flag(true);
                layer.has_apply_mask = true;
                break;
            case 15:
                if (payload.has(8)) {
                    // Offsets are signed, since a layer may start left of or above the canvas:
                    // FFFFFFF6 in hex is -10.
                    layer.offset_x = static_cast<std::int32_t>(reader.u32_at(property.offset));
                    layer.offset_y = static_cast<std::int32_t>(reader.u32_at(property.offset + 4));
                }
                break;
            case 21: layer.parasites = read_parasites(reader, property); break;
            case 26: layer.text_layer_flags = payload.has(4) ? payload.u32() : 0; break;
            case 28: layer.lock_content = payload.flag(false); break;
            case 29: layer.is_group = true; break;
            case 30: {
                layer.item_path.clear();
                // Takes at most 65 words and ignores a remainder shorter than a word. Clearing
                // first lets a repeated property replace the path instead of extending it.
                for (std::uint64_t at = 0; at + 4 <= property.length && layer.item_path.size() <= 64; at += 4) {
                    layer.item_path.push_back(reader.u32_at(property.offset + at));
                }
                break;
            }
            // Only the lowest bit counts; a short payload leaves the group expanded.
            case 31: layer.expanded = payload.has(4) ? (payload.u32() & 1u) != 0 : true; break;
            case 32: layer.lock_position = payload.flag(false); break;
            case 33:
                layer.opacity = float_opacity(payload);
                float_opacity_seen = true;
                break;
            case 34: layer.color_tag = payload.has(4) ? payload.i32() : 0; break;
            case 35: layer.composite_mode = payload.has(4) ? payload.i32() : 0; break;
            case 36: layer.composite_space = payload.has(4) ? payload.i32() : 0; break;
            case 37: layer.blend_space = payload.has(4) ? payload.i32() : 0; break;
            case 47:
                layer.is_vector_layer = true;
                // Broken vector data is traced and dropped while is_vector_layer stays set and the
                // rest of the layer is read. SizeLimitError derives from ImportError, so its
                // handler must stand first for a passed limit to end the read.
                try {
                    layer.vector = read_vector_layer(reader, property);
                } catch (const SizeLimitError&) {
                    throw;
                } catch (const ImportError& error) {
                    trace(std::string("vector layer: ") + error.what());
                    layer.vector.reset();
                }
                break;
            case 48: layer.is_link_layer = true; break;
            default: break;
        }
    }
    layer.hierarchy_offset = cursor.pointer();
    const std::uint64_t mask_pointer = cursor.pointer();
    // A zero pointer means that the layer has no mask.
    if (mask_pointer != 0) {
        layer.mask = read_channel(reader, mask_pointer);
    }
    if (reader.version >= 20) {
        const std::uint64_t width = reader.pointer_width();
        // The list has no count and ends with a zero pointer. Each entry is checked against the
        // file first, so a list without its zero ends in an ImportError.
        while (true) {
            if (!reader.holds(cursor.pos, width)) {
                throw ImportError("a record runs past its end at offset " + std::to_string(cursor.pos));
            }
            const std::uint64_t pointer = cursor.pointer();
            if (pointer == 0) {
                break;
            }
            // 1001 effects are accepted and the next one throws, which also ends a list that keeps
            // pointing at the same effect.
            if (layer.effects.size() >= 1001) {
                throw ImportError("a layer lists too many effects");
            }
            layer.effects.push_back(read_effect(reader, pointer));
        }
    }
    return layer;
}

// Turns the flat list, where a group precedes its members, into nested nodes that refer to records
// by index, so the records must keep their order afterwards. partial is only ever set to true
// here; the caller gives it its starting value.
std::vector<Node> build_record_tree(const std::vector<LayerRecord>& records, bool& partial) {
    std::vector<Node> root;
    // Open groups by record index, and the child lists they fill; the lists
    // are reached by path from the root, since appending moves nodes.
    std::vector<std::size_t> open_positions;  // index of each open group's node in its parent's list
    // Walks down from the root on each call. The reference is used at once, since a later append
    // to an outer list may move the nodes and leave it dangling.
    auto innermost = [&]() -> std::vector<Node>& {
        std::vector<Node>* list = &root;
        for (const std::size_t position : open_positions) {
            list = &(*list)[position].children;
        }
        return *list;
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LayerRecord& record = records[i];
        // A floating selection gets no node, but i still advances, so the indexes keep matching
        // the records.
        if (record.floating_target) {
            continue;
        }
        // Only the length of the path is used, not its numbers: one entry or none is the top
        // level, three entries are depth 2.
        const std::size_t depth = record.item_path.empty() ? 0 : record.item_path.size() - 1;
        // A record deeper than the open groups goes into the innermost one and marks the tree as
        // partial. Otherwise the groups below its depth are closed: for depths 0, 1, 1, 0 with the
        // first record a group, the middle two become its children and the last returns to the
        // root.
        if (depth > open_positions.size()) {
            partial = true;
        } else {
            open_positions.resize(depth);
        }
        std::vector<Node>& list = innermost();
        list.push_back(Node{i, {}});
        // At most 64 groups are open at once, which bounds the nesting. A group beyond that still
        // gets a node, but its members are then too deep and land beside it, with partial set.
        if (record.is_group && open_positions.size() < 64) {
            open_positions.push_back(list.size() - 1);
        }
    }
    return root;
}

}  // namespace velmor::xcf::detail
