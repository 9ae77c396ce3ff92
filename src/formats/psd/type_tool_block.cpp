/*
 * Builds the type block payload written for a text layer, in one of two ways. When the imported
 * geometry is to be kept, it first tries to patch the new text into a block stored with the layer,
 * which works only if the text keeps its UTF-16 length. Otherwise, or when patching fails, it
 * derives a geometry from the layer's metadata, pixels and warp, generates engine data that
 * depends on that geometry, and lays out a new payload. The layer is only read, and its metadata
 * strings steer both ways.
 */
#include "formats/psd/type_tool_block.h"

#include "core/model/layer_locks.h"
#include "core/vector/text_path.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor_items.h"
#include "formats/psd/layer_metadata_value.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_engine_document.h"
#include "formats/psd/text_engine_properties.h"
#include "formats/psd/text_run_metadata.h"
#include "formats/psd/text_run_text.h"
#include "core/vector/text_warp.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

// An absent key matches nothing, not even an empty expected value.
[[nodiscard]] bool value_is(const Layer& layer, const char* key, std::string_view expected) {
    const std::optional<std::string_view> value = layer_metadata_value(layer, key);
    return value && *value == expected;
}

[[nodiscard]] bool imported_from_type_block(const Layer& layer) {
    return value_is(layer, "velmor.text.source_block", "TySh") || value_is(layer, "velmor.text.source_block", "tySh");
}

// Absent and unparsable values both come back as nothing, so callers cannot tell them apart.
[[nodiscard]] std::optional<double> finite_value(const Layer& layer, const char* key) {
    const std::optional<std::string_view> value = layer_metadata_value(layer, key);
    return value ? parse_double(*value) : std::nullopt;
}

// Callers add in 64 bits first and narrow here, so an edge such as x plus width sticks at the
// limit instead of wrapping.
[[nodiscard]] std::int32_t saturated_int32(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A box size rounded to whole pixels; sizes beyond the 32-bit range saturate.
[[nodiscard]] std::int64_t rounded_size(double value) noexcept {
    // NaN and the infinities give 0 and do not saturate. The clamp below comes before the
    // conversion because converting an out-of-range double to an integer is undefined.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// A missing size gives 36, while a stored 0 or negative size is raised to 1, so the result is at
// least 1.
[[nodiscard]] std::int32_t text_size_or_36(const Layer& layer) {
    const std::optional<std::string_view> size = layer_metadata_value(layer, "velmor.text.size");
    return size ? std::max(parse_int_or(*size, 36), 1) : 36;
}

// A magnitude of 10,000,000 or more counts as absent, and so does NaN, since it fails the
// comparison. Callers then use 0.
[[nodiscard]] std::optional<double> anchor_x(const Layer& layer) {
    const std::optional<double> value = finite_value(layer, "velmor.text.anchor_x");
    return value && std::fabs(*value) < 10000000.0 ? value : std::nullopt;
}

// Moves the text origin to the local point (ox, oy) without moving the boxes on the page. With
// scale 2, translation (10, 20) and offset (3, 4), the translation becomes (16, 28) and a left
// edge of 0 becomes -3, which still maps to 16 - 6 = 10. Transform and boxes must change together
// for this to hold.
void apply_origin_offset(PsdTextGeometry& geometry, double ox, double oy) noexcept {
    std::array<double, 6>& t = geometry.transform;
    t[4] += ox * t[0] + oy * t[2];
    t[5] += ox * t[1] + oy * t[3];
    for (PsdTextBoundsD* box : {&geometry.bounds, &geometry.bounding_box, &geometry.box_bounds}) {
        box->left -= ox;
        box->right -= ox;
        box->top -= oy;
        box->bottom -= oy;
    }
}

[[nodiscard]] bool all_finite(const PsdTextBoundsD& box) noexcept {
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

// The stored order is left, top, right, bottom.
[[nodiscard]] PsdTextBoundsD bounds_from(const std::array<double, 4>& values) noexcept {
    return {values[0], values[1], values[2], values[3]};
}

// Returns nothing for a missing key as well as for a malformed value. Callers that treat the two
// differently look the key up again.
[[nodiscard]] std::optional<PsdTextBoundsD> stored_bounds(const Layer& layer, const char* key) {
    const std::optional<std::string_view> value = layer_metadata_value(layer, key);
    if (!value) {
        return std::nullopt;
    }
    const std::optional<std::array<double, 4>> parsed = parse_text_bounds_metadata(*value);
    return parsed ? std::optional<PsdTextBoundsD>(bounds_from(*parsed)) : std::nullopt;
}

// Code 3 has no case of its own and falls to the default together with unknown codes. It is also
// the code used when the layer states none.
[[nodiscard]] const char* anti_alias_id(std::int32_t code) noexcept {
    switch (code) {
    case 0:
        return "Anno";
    case 1:
        return "AnCr";
    case 2:
        return "AnSt";
    case 4:
        return "antiAliasSharp";
    case 6:
        return "antiAliasPlatformLCD";
    case 7:
        return "antiAliasPlatformGray";
    default:
        return "AnSm";
    }
}

// Every place where `needle` stands in `haystack` (non-overlapping).
[[nodiscard]] std::vector<std::size_t> occurrences(std::span<const std::uint8_t> haystack,
                                                   std::span<const std::uint8_t> needle) {
    std::vector<std::size_t> found;
    // An empty needle would match at the same position forever, so it has to be turned away before
    // the loop.
    if (needle.empty() || needle.size() > haystack.size()) {
        return found;
    }
    auto at = haystack.begin();
    while (true) {
        at = std::search(at, haystack.end(), needle.begin(), needle.end());
        if (at == haystack.end()) {
            return found;
        }
        found.push_back(static_cast<std::size_t>(at - haystack.begin()));
        // Resumes behind the whole match, so "aa" in "aaaa" is found at 0 and 2.
        at += static_cast<std::ptrdiff_t>(needle.size());
    }
}

// The caller must have checked that four bytes are there. Each byte is widened before its shift,
// since shifting a promoted byte by 24 could overflow a signed int.
[[nodiscard]] std::uint32_t read_u32_at(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Overwrites four bytes in place, highest byte first, so 258 is stored as 0, 0, 1, 2. The buffer
// does not grow, so the four bytes must already exist.
void write_u32_at(Bytes& bytes, std::size_t at, std::uint32_t value) noexcept {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// Reinterprets the characters without converting them and borrows their storage, so the text must
// outlive the span.
std::span<const std::uint8_t> ascii(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The kept payload with its "Txt " item and its engine text replaced, each
// found exactly once; nothing otherwise.
std::optional<Bytes> patched_type_block(std::span<const std::uint8_t> payload, std::string_view old_engine,
                                        std::string_view new_engine) {
    // Works on a copy, so any failed check can give up without touching the layer's block.
    // Requires both engine texts to have the same number of UTF-16 units, which
    // photoshop_type_tool_payload_from_template checks beforehand.
    Bytes out(payload.begin(), payload.end());
    // The text item: its key, type and count, then the units; it may hold the
    // engine text with or without its final carriage return.
    const Bytes old_units = utf16be_text_bytes(old_engine);
    const Bytes new_units = utf16be_text_bytes(new_engine);
    // The length is given explicitly because the key starts with zero bytes, at which a plain C
    // string would already end.
    const std::span<const std::uint8_t> key = ascii(std::string_view("\0\0\0\0Txt TEXT", 12));
    const std::vector<std::size_t> keys = occurrences(out, key);
    // With no match there is nothing to patch, and with several it is unclear which to take. The
    // size check leaves room for the four count bytes and keeps units_at within the buffer, so the
    // subtraction below cannot wrap.
    if (keys.size() != 1 || keys.front() + key.size() + 4 > out.size()) {
        return std::nullopt;
    }
    const std::size_t count_at = keys.front() + key.size();
    // Held in 64 bits so that doubling a large count cannot overflow before it is compared with
    // the bytes left.
    const std::uint64_t count = read_u32_at(out, count_at);
    const std::size_t units_at = count_at + 4;
    if (count * 2 > out.size() - units_at) {
        return std::nullopt;
    }
    std::span<const std::uint8_t> stored(out.data() + units_at, static_cast<std::size_t>(count) * 2);
    // Trailing zero units are left out of the comparison. They stay in the buffer, because the
    // replacement covers only the units before them.
    while (stored.size() >= 2 && stored[stored.size() - 2] == 0 && stored.back() == 0) {
        stored = stored.first(stored.size() - 2);
    }
    std::span<const std::uint8_t> replacement;
    if (std::equal(stored.begin(), stored.end(), old_units.begin(), old_units.end())) {
        replacement = new_units;
    } else if (old_units.size() >= 2 &&
               std::equal(stored.begin(), stored.end(), old_units.begin(), old_units.end() - 2)) {
        // Drops the last unit of the new text as well, so the replacement is as long as what is
        // stored. For an old text of three units of which two are stored, four bytes are copied.
        replacement = std::span<const std::uint8_t>(new_units).first(new_units.size() - 2);
    } else {
        return std::nullopt;
    }
    // Fits exactly because both texts have the same length; a longer one would run over the item
    // behind it, and the stored count would no longer be right.
    std::copy(replacement.begin(), replacement.end(), out.begin() + static_cast<std::ptrdiff_t>(units_at));

    // The engine text inside "EngineData", escaped as the engine stores it.
    const std::span<const std::uint8_t> engine_key = ascii(std::string_view("\0\0\0\x0A" "EngineDatatdta", 18));
    const std::vector<std::size_t> engine_keys = occurrences(out, engine_key);
    if (engine_keys.size() != 1 || engine_keys.front() + engine_key.size() + 4 > out.size()) {
        return std::nullopt;
    }
    const std::size_t length_at = engine_keys.front() + engine_key.size();
    const std::size_t engine_at = length_at + 4;
    const std::uint32_t engine_length = read_u32_at(out, length_at);
    // Compared with the bytes left behind the length field, so the engine span cannot reach past
    // the buffer.
    if (engine_length > out.size() - engine_at) {
        return std::nullopt;
    }
    const std::string old_escaped = engine_escaped_utf16_string(old_engine);
    const std::string new_escaped = engine_escaped_utf16_string(new_engine);
    const std::span<const std::uint8_t> engine(out.data() + engine_at, engine_length);
    // Searches the engine data only, so equal bytes elsewhere in the payload do not count. More
    // than one hit is refused, as the right one could not be told.
    const std::vector<std::size_t> texts = occurrences(engine, ascii(old_escaped));
    if (texts.size() != 1) {
        return std::nullopt;
    }
    const std::size_t text_at = engine_at + texts.front();
    // Put together in a new buffer because the escaped forms may differ in length even when the
    // unit counts agree.
    Bytes patched(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(text_at));
    patched.insert(patched.end(), new_escaped.begin(), new_escaped.end());
    patched.insert(patched.end(), out.begin() + static_cast<std::ptrdiff_t>(text_at + old_escaped.size()),
                   out.begin() + static_cast<std::ptrdiff_t>(engine_at + engine_length));
    // Adds before subtracting, so the unsigned sum cannot wrap: the old text lies inside the
    // engine data. A length of 100 with 12 escaped bytes replaced by 13 gives 101.
    std::uint64_t new_length = std::uint64_t{engine_length} + new_escaped.size() - old_escaped.size();
    // Parity is taken over the whole payload, while the padding newline goes to the end of the
    // engine data and is counted in its length. A payload growing from 400 to 401 bytes thus ends
    // at 402.
    const bool odd = (out.size() + new_escaped.size() - old_escaped.size()) % 2 != 0;
    if (odd) {
        patched.push_back('\n');
        ++new_length;
    }
    if (new_length > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    patched.insert(patched.end(), out.begin() + static_cast<std::ptrdiff_t>(engine_at + engine_length), out.end());
    // The length field lies ahead of the replaced text, so its offset is the same in the new
    // buffer.
    write_u32_at(patched, length_at, static_cast<std::uint32_t>(new_length));
    return patched;
}

// Changes the first matching item only. If the item is missing or cut short the payload stays as
// it is, and a negative index is written as 0. The size does not change, so an even payload stays
// even.
void patch_text_index(Bytes& payload, std::int32_t index) {
    const std::string_view key = "TextIndexlong";
    const auto at = std::search(payload.begin(), payload.end(), key.begin(), key.end());
    if (at == payload.end() || payload.end() - at < static_cast<std::ptrdiff_t>(key.size() + 4)) {
        return;
    }
    write_u32_at(payload, static_cast<std::size_t>(at - payload.begin()) + key.size(),
                 static_cast<std::uint32_t>(std::max(index, 0)));
}

Bytes lay_out_payload(const PsdTextGeometry& geometry, std::string_view engine_text, std::int32_t anti_alias,
                      std::span<const std::uint8_t> engine, const std::optional<TextWarp>& warp) {
    BigEndianWriter writer;
    // The payload has no separate table of positions, so the sequence of writes below is the
    // layout itself and cannot be reordered freely.
    writer.write_u16(1);
    for (const double value : geometry.transform) {
        write_f64(writer, value);
    }
    writer.write_u16(50);
    writer.write_u32(16);
    // The 8 equals the number of items written from here to TextIndex. Adding or removing an item
    // means changing it too.
    write_descriptor_object_header(writer, "", "TxLr", 8);
    write_descriptor_text_item(writer, "Txt ", engine_text);
    write_descriptor_enum_item(writer, "textGridding", "textGridding", "None");
    write_descriptor_enum_item(writer, "Ornt", "Ornt", geometry.vertical ? "Vrtc" : "Hrzn");
    write_descriptor_enum_item(writer, "AntA", "Annt", anti_alias_id(anti_alias));
    write_descriptor_object_item(writer, "bounds", geometry.bounds);
    write_descriptor_object_item(writer, "boundingBox", geometry.bounding_box);
    write_descriptor_raw_item(writer, "EngineData", engine);
    write_descriptor_long_item(writer, "TextIndex", std::max(geometry.text_index, 0));
    writer.write_u16(1);
    writer.write_u32(16);
    // The 5 equals the number of warp items below. They are written even without a warp, as
    // "warpNone" with zero values, so the count holds in both cases.
    write_descriptor_object_header(writer, "", "warp", 5);
    write_descriptor_enum_item(writer, "warpStyle", "warpStyle", warp ? warp->style : std::string("warpNone"));
    write_descriptor_double_item(writer, "warpValue", warp ? warp->bend : 0.0);
    write_descriptor_double_item(writer, "warpPerspective", warp ? warp->horizontal_distortion : 0.0);
    write_descriptor_double_item(writer, "warpPerspectiveOther", warp ? warp->vertical_distortion : 0.0);
    write_descriptor_enum_item(writer, "warpRotate", "Ornt", warp && warp->orientation == "Vrtc" ? "Vrtc" : "Hrzn");
    // Four values of four bytes follow either way: the bounds as floats for warped text, the
    // integer text rectangle otherwise.
    if (warp) {
        const PsdTextBoundsD& b = geometry.bounds;
        for (const double value : {b.left, b.top, b.right, b.bottom}) {
            write_f32(writer, static_cast<float>(value));
        }
    } else {
        for (const std::int32_t value : geometry.text_rect) {
            write_i32(writer, value);
        }
    }
    return std::move(writer.bytes());
}

// The warp when it changes something and names a style.
std::optional<TextWarp> active_warp(const Layer& layer) {
    // Used both for the geometry and for the payload, so the boxes and the warp items rest on the
    // same decision.
    std::optional<TextWarp> warp = text_warp_from_layer(layer);
    if (!warp || text_warp_is_identity(*warp) || warp->style.empty()) {
        return std::nullopt;
    }
    return warp;
}

}  // namespace

bool should_write_generated_text_block(const EncodedLayer& encoded) {
    if (encoded.layer == nullptr || encoded.kind != kEncodedContentLayer || !layer_is_text(*encoded.layer)) {
        return false;
    }
    const Layer& layer = *encoded.layer;
    // Layers in these two raster states get no generated block unless their transform overrides
    // the template.
    if ((value_is(layer, "velmor.text.raster_status", "placeholder") ||
         value_is(layer, "velmor.text.raster_status", "psd_raster_preview")) &&
        !text_transform_overrides_psd_template(layer)) {
        return false;
    }
    // Asks only whether the key exists, so empty text passes here. The payload function can still
    // return nothing for it.
    return layer_metadata_value(layer, "velmor.text").has_value();
}

std::optional<Bytes> photoshop_type_tool_payload_from_template(const Layer& layer, std::string_view text) {
    if (!imported_from_type_block(layer)) {
        return std::nullopt;
    }
    const bool contour = text_layer_has_contour(layer);
    const std::string new_engine = photoshop_engine_text(text);
    // Tries the kept blocks in order and returns the first that can be patched; one that does not
    // fit is skipped rather than ending the search.
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (block.key != "TySh" && block.key != "tySh") {
            continue;
        }
        const std::optional<std::string> old = extract_engine_data_text(block.payload, contour);
        if (!old) {
            continue;
        }
        const std::string old_engine = photoshop_engine_text(*old);
        // The lengths must agree in UTF-16 units because the text item is overwritten in place.
        // "cat" can become "dog" but not "cats", while a character outside the basic plane takes
        // the place of two letters.
        if (old->empty() || utf8_to_utf16(old_engine).size() != utf8_to_utf16(new_engine).size()) {
            continue;
        }
        if (std::optional<Bytes> patched = patched_type_block(block.payload, old_engine, new_engine)) {
            return patched;
        }
    }
    return std::nullopt;
}

// Does the whole patch and discards the result, under the same conditions as the first path of
// photoshop_type_tool_payload_for_layer. The two have to stay in step, or this answer would differ
// from what is written.
bool text_layer_keeps_photoshop_type_block(const Layer& layer) {
    const std::optional<std::string_view> text = layer_metadata_value(layer, "velmor.text");
    return text && (!text->empty() || text_layer_has_contour(layer)) && should_preserve_imported_text_geometry(layer) &&
           photoshop_type_tool_payload_from_template(layer, *text).has_value();
}

PsdTextGeometry generated_text_geometry(const Layer& layer, Rect rect, const TextEngineInputs& inputs,
                                        std::optional<std::int32_t> text_index) {
    // The stages below depend on their order: the transform is settled first, since pixel bounds
    // and baseline tolerance are measured through it, then the boxes, then the shift of the
    // origin, and last the index, path bounds and fractional sizes.
    const bool box = inputs.box;
    const std::int64_t w = box ? rounded_size(inputs.box_width) : rect.width;
    const std::int64_t h = box ? rounded_size(inputs.box_height) : rect.height;
    // The boxes are at least one unit wide and high, while text_rect below uses the sizes without
    // this minimum.
    const double width = static_cast<double>(std::max<std::int64_t>(w, 1));
    const double height = static_cast<double>(std::max<std::int64_t>(h, 1));
    PsdTextGeometry geometry;
    geometry.transform = {1.0, 0.0, 0.0, 1.0, static_cast<double>(rect.x), static_cast<double>(rect.y)};
    geometry.bounds = geometry.bounding_box = geometry.box_bounds = {0.0, 0.0, width, height};
    geometry.text_rect = {rect.x, rect.y, saturated_int32(std::int64_t{rect.x} + w),
                          saturated_int32(std::int64_t{rect.y} + h)};
    geometry.vertical = value_is(layer, "velmor.text.orientation", "vertical");
    const bool vertical = geometry.vertical;
    const std::optional<TextWarp> warp = active_warp(layer);
    const bool preserve = should_preserve_imported_text_geometry(layer);
    const bool contour = text_layer_has_contour(layer);

    const bool vertical_point = vertical && !box && !warp;
    if (vertical_point) {
        const double s = text_size_or_36(layer);
        const double pad = s > 1.0 ? std::ceil(s / 4.0) : 1.0;
        const double half = s > 1.0 ? s / 2.0 : 0.5;
        const std::vector<PsdTextParagraphRun> paragraphs = text_paragraph_runs_from_layer(layer);
        // Position along the vertical line: 0 puts the origin at the start, justification 1 at the
        // end and 2 in the middle. Only the first paragraph counts.
        double along = 0.0;
        if (!paragraphs.empty() && paragraphs.front().justification == 1) {
            along = 1.0;
        } else if (!paragraphs.empty() && paragraphs.front().justification == 2) {
            along = 0.5;
        }
        // With size 36, pad is 9 and half is 18. A rectangle of 40 by 200 gives dx 13 and, for
        // justification 0, 1 and 2, dy 9, 191 and 100. The boxes subtract dx and dy again, so on
        // the page they remain the rectangle inset by pad.
        const double dx = std::max(width - pad - half, 0.0);
        const double dy = std::max(height - 2.0 * pad, 0.0) * along + pad;
        geometry.transform = {1.0, 0.0, 0.0, 1.0, rect.x + dx, rect.y + dy};
        geometry.bounds = geometry.bounding_box = geometry.box_bounds = {pad - dx, pad - dy, width - pad - dx,
                                                                         height - pad - dy};
    } else {
        // The layer's own transform wins over the imported one. If it is present but unreadable,
        // the imported one is not tried and the transform built from the rectangle stands.
        // Vertical point text does not use either.
        std::optional<std::string_view> stored = layer_metadata_value(layer, "velmor.text.transform");
        if (!stored) {
            stored = layer_metadata_value(layer, "velmor.psd.text.transform");
        }
        if (stored) {
            if (const std::optional<std::array<double, 6>> transform = parse_double_array6(*stored)) {
                geometry.transform = *transform;
            }
        }
    }

    std::optional<std::array<double, 2>> anchor;
    // An anchor is used only for horizontal point text whose geometry is not preserved and which
    // has its own transform. Both coordinates must parse and stay within 10,000,000, otherwise
    // there is no anchor at all.
    if (!box && !vertical && !preserve && layer_metadata_value(layer, "velmor.text.transform")) {
        if (const std::optional<std::string_view> value = layer_metadata_value(layer, "velmor.text.file_anchor")) {
            const std::vector<std::string_view> fields = split_space_fields(*value);
            if (fields.size() == 2) {
                const std::optional<double> ax = parse_double(fields[0]);
                const std::optional<double> ay = parse_double(fields[1]);
                if (ax && ay && std::fabs(*ax) <= 10000000.0 && std::fabs(*ay) <= 10000000.0) {
                    anchor = std::array<double, 2>{*ax, *ay};
                }
            }
        }
    }

    // The length of the transform's second column turns local heights into page distances, so the
    // tolerance grows with the scale. For size 36 it is 2.16 at scale 1 and 6.48 at scale 3; for
    // size 20 at scale 1 the floor of 2 applies.
    const double column = std::hypot(geometry.transform[2], geometry.transform[3]);
    const double tolerance = std::max(2.0, column * std::max(0.06 * text_size_or_36(layer), 1.5));
    const auto baselines_differ = [&](double a, double b) { return std::fabs(a - b) * column > tolerance; };

    // Remembers that the bounding box has been measured, so that the fallbacks below do not
    // replace it with the plain bounds.
    bool box_set = false;
    if (!warp) {
        // Unwarped text takes its bounding box from the visible pixels, brought into local
        // coordinates by the transform chosen above. If either step gives nothing, the initial box
        // stays.
        if (const std::optional<Rect> visible = visible_pixel_local_bounds(layer.pixels())) {
            if (const std::optional<PsdTextBoundsD> local =
                    visible_text_local_bounds_from_layer_pixels(layer, *visible, geometry.transform)) {
                geometry.bounding_box = *local;
                box_set = true;
            }
        }
    } else {
        geometry.bounds = geometry.bounding_box = {warp->left, warp->top, warp->right, warp->bottom};
        box_set = true;
        if (!box && warp->baseline > 0.5) {
            if (anchor) {
                double y = (*anchor)[1];
                // The anchor's height holds as long as it is close to the warp's baseline; beyond
                // the tolerance the baseline wins. The finite test is needed because infinity also
                // passes the 0.5 check.
                if (std::isfinite(warp->baseline) && baselines_differ(y, warp->baseline)) {
                    y = warp->baseline;
                }
                apply_origin_offset(geometry, (*anchor)[0], y);
            } else if (std::isfinite(warp->baseline)) {
                apply_origin_offset(geometry, vertical ? 0.0 : anchor_x(layer).value_or(0.0), warp->baseline);
            }
        }
    }

    bool place_point_origin = true;
    if (preserve) {
        // For preserved geometry the stored boxes replace what was measured above.
        if (const std::optional<PsdTextBoundsD> bounds = stored_bounds(layer, "velmor.psd.text.bounds")) {
            geometry.bounds = *bounds;
        }
        if (const std::optional<PsdTextBoundsD> tight = stored_bounds(layer, "velmor.psd.text.bounding_box")) {
            geometry.bounding_box = *tight;
        } else if (!layer_metadata_value(layer, "velmor.psd.text.bounding_box") && !box_set) {
            geometry.bounding_box = geometry.bounds;
        }
        if (const std::optional<PsdTextBoundsD> frame = stored_bounds(layer, "velmor.psd.text.box_bounds")) {
            geometry.box_bounds = *frame;
        } else if (!layer_metadata_value(layer, "velmor.psd.text.box_bounds") && box) {
            geometry.box_bounds = {0.0, 0.0, geometry.bounds.right, geometry.bounds.bottom};
        }
        if (const std::optional<std::string_view> tail = layer_metadata_value(layer, "velmor.psd.text.tail_bounds")) {
            const std::vector<std::string_view> fields = split_space_fields(*tail);
            // The first four fields are taken, with unreadable ones as 0 and further ones ignored.
            // Fewer than four leave the rectangle computed above.
            if (fields.size() >= 4) {
                for (std::size_t i = 0; i < 4; ++i) {
                    geometry.text_rect[i] = parse_int_or(fields[i], 0);
                }
            }
        }
    } else if (box) {
        geometry.box_bounds = {0.0, 0.0, geometry.bounds.right, geometry.bounds.bottom};
        const std::optional<double> inset = finite_value(layer, "velmor.text.box_baseline_inset");
        if (!warp && !vertical && !contour && inset && std::fabs(*inset) >= 0.0005) {
            // Rounds to steps of 1/64, so 3.3 becomes 211/64 = 3.296875, and an inset below 1/128
            // becomes 0 and moves nothing.
            const double v = std::round(*inset * 64.0) / 64.0;
            if (v != 0.0) {
                // Moves the origin down by v and the boxes up by v, so the text stays where it is.
                // Bounds from 0 to 100 with v = 3 become -3 to 97, and adding v to the box bottom
                // restores 100. For a positive v, normalize_text_box makes the opposite move.
                geometry.transform[4] += v * geometry.transform[2];
                geometry.transform[5] += v * geometry.transform[3];
                geometry.bounds.top -= v;
                geometry.bounds.bottom -= v;
                geometry.bounding_box.top -= v;
                geometry.bounding_box.bottom -= v;
                geometry.box_bounds = {0.0, 0.0, geometry.bounds.right, geometry.bounds.bottom + v};
            }
        }
        place_point_origin = false;
    } else if (!box_set) {
        geometry.bounding_box = geometry.bounds;
    }

    if (place_point_origin && !box && !vertical) {
        if (anchor && !warp) {
            double ay = (*anchor)[1];
            // The layer's first baseline replaces the anchor's height only when the two are
            // further apart than the tolerance.
            if (const std::optional<double> first = finite_value(layer, "velmor.text.first_baseline");
                first && baselines_differ(*first, ay)) {
                ay = *first;
            }
            apply_origin_offset(geometry, (*anchor)[0], ay);
        } else if (!(imported_from_type_block(layer) && preserve)) {
            const PsdTextBoundsD& tight = geometry.bounding_box;
            const double baseline = point_text_baseline_offset(layer, geometry);
            if (all_finite(tight) && tight.bottom - tight.top > 1.0 && baseline > 1.0) {
                const std::array<double, 6>& t = geometry.transform;
                bool move = false;
                const std::optional<std::string_view> raster_top =
                    layer_metadata_value(layer, "velmor.text.raster_top");
                const bool axis_aligned =
                    std::fabs(t[1]) <= 0.000000001 && std::fabs(t[2]) <= 0.000000001 && std::fabs(t[3]) > 0.000000001;
                const std::optional<double> top = raster_top ? parse_double(*raster_top) : std::nullopt;
                if (raster_top && axis_aligned && top) {
                    // Tests whether the transform still puts the raster's top where the layer
                    // begins. With t[5] = 100, scale 1, a raster top of 4 and a layer at 105, the
                    // distance is 1, so the origin is moved.
                    move = std::fabs(layer.bounds().y - (t[5] + *top * t[3])) <= 1.5;
                } else {
                    // A box that starts at or below the origin means the origin is at the top of
                    // the text. One reaching more than half a unit above it is left alone.
                    move = tight.top >= -0.5;
                }
                if (move) {
                    const double x0 = warp ? 0.0 : anchor_x(layer).value_or(0.0);
                    apply_origin_offset(geometry, x0, baseline);
                }
            }
        }
    }

    if (const std::optional<std::string_view> index = layer_metadata_value(layer, "velmor.psd.text.index")) {
        geometry.text_index = std::max(parse_int_or(*index, 0), 0);
    }
    // Applied after the stored index, so an index given by the caller wins. Negative values become
    // 0 in both cases.
    if (text_index) {
        geometry.text_index = std::max(*text_index, 0);
    }
    if (inputs.path) {
        // Replaces the box bounds of every branch above, preserved ones included. A path without
        // bounds leaves them.
        if (const std::optional<VectorPathBounds> bounds = inputs.path->bounds()) {
            geometry.box_bounds = {bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y};
        }
    }
    if (box && !warp && !inputs.area && !inputs.path && !preserve) {
        // Puts back the fraction that rounding removed: a width of 120.4 was rounded to 120, and
        // 0.4 is added to the right edges. The limit of 1 skips sizes that were saturated or not
        // finite, where the difference is not a rounding remainder. The bounding box keeps its
        // value.
        const double dx = inputs.box_width - static_cast<double>(w);
        const double dy = inputs.box_height - static_cast<double>(h);
        if (std::fabs(dx) <= 1.0 && std::fabs(dy) <= 1.0) {
            geometry.bounds.right += dx;
            geometry.bounds.bottom += dy;
            geometry.box_bounds.right += dx;
            geometry.box_bounds.bottom += dy;
        }
    }
    return geometry;
}

std::optional<Bytes> photoshop_type_tool_payload_for_layer(const Layer& layer, Rect rect,
                                                           std::optional<std::int32_t> text_index) {
    const std::optional<std::string_view> text = layer_metadata_value(layer, "velmor.text");
    if (!text || (text->empty() && !text_layer_has_contour(layer))) {
        return std::nullopt;
    }
    // A failed patch is not an error; the code goes on to generate a new payload.
    if (should_preserve_imported_text_geometry(layer)) {
        if (std::optional<Bytes> kept = photoshop_type_tool_payload_from_template(layer, *text)) {
            if (text_index) {
                patch_text_index(*kept, *text_index);
            }
            return kept;
        }
    }
    const std::optional<TextEngineInputs> inputs = text_engine_inputs_for_layer(layer, rect);
    if (!inputs) {
        return std::nullopt;
    }
    // Has to come before the engine data, which takes its box bounds and orientation from this
    // geometry.
    const PsdTextGeometry geometry = generated_text_geometry(layer, rect, *inputs, text_index);
    const std::optional<std::string_view> anti_alias = layer_metadata_value(layer, "velmor.text.anti_alias");
    const std::int32_t code = anti_alias ? parse_int_or(*anti_alias, 3) : 3;
    std::vector<std::uint8_t> engine =
        engine_data_for_text(*text, inputs->style_runs, inputs->paragraph_runs, inputs->box, geometry.box_bounds, code,
                             geometry.vertical, inputs->photoshop_layout);
    const std::optional<TextWarp> warp = active_warp(layer);
    Bytes payload = lay_out_payload(geometry, inputs->text, code, engine, warp);
    if (payload.size() % 2 != 0) {
        // The padding byte goes into the engine data and the payload is laid out again, so that
        // the length written in front of that data includes it. A byte appended to the finished
        // payload would belong to no item.
        engine.push_back('\n');
        payload = lay_out_payload(geometry, inputs->text, code, engine, warp);
    }
    return payload;
}

}  // namespace velmor::psd
