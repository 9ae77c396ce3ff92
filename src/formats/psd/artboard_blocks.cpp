/*
 * Converts artboard data between PSD descriptor payloads and the model, once for a single artboard
 * and once for the document-wide settings. Reading starts in versioned_descriptor, which checks
 * the version word and turns a failed read into none; small helpers then fetch numbers, points,
 * colours and background types, mostly putting a default in place of a missing value. Writing
 * appends straight to a BigEndianWriter, so the item count given in an object header must match
 * the items written after it. A layer block without a usable rectangle is refused, while the
 * document block falls back to defaults field by field. No state is kept between calls.
 */
#include "formats/psd/artboard_blocks.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/descriptor_items.h"
#include "formats/psd/psd_stream_p.h"
#include "formats/psd/style_descriptor_values.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr std::uint32_t kDescriptorVersion = 16;
constexpr RgbColor kWhite{255, 255, 255};

// The kinds number_at accepts. A unit_number passes as well, and its unit is not looked at here.
[[nodiscard]] bool is_number(const DescriptorValue& value) noexcept {
    using enum DescriptorValue::Kind;
    return value.kind == integer || value.kind == large_integer || value.kind == number || value.kind == unit_number;
}

// The kind is checked first so that a missing or non-numeric value comes back as none and stays
// distinct from a stored 0; descriptor_number alone would be given 0.0 as its fallback.
[[nodiscard]] std::optional<double> number_at(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr || !is_number(*value)) {
        return std::nullopt;
    }
    return descriptor_number(object, key, 0.0);
}

// Halves away from zero; none outside the 32-bit range (or not a number).
[[nodiscard]] std::optional<std::int64_t> rounded(double value) {
    const double r = std::round(value);
    // Written as a negated range test because NaN fails both comparisons and so ends up here too.
    // The test has to come before the cast, since converting an out-of-range double to an integer
    // is undefined.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(r);
}

// Shared entry of both parsers. Payloads under four bytes cannot hold the version and leave early;
// exceptions raised while reading, such as the reader's unexpected end, become none. Bytes left
// after the descriptor are not examined, so the zero padding from artboard_block_payload does no
// harm.
[[nodiscard]] std::optional<DescriptorObject> versioned_descriptor(std::span<const std::uint8_t> payload) {
    if (payload.size() <= 3) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        if (reader.read_u32() != kDescriptorVersion) {
            return std::nullopt;
        }
        return read_descriptor(reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// 0 and 1 and every value outside 1..4 read as white.
[[nodiscard]] ArtboardBackground background_at(const DescriptorObject& object, std::string_view key) {
    const std::optional<double> number = number_at(object, key);
    // Rounding comes before the range test: 4.4 becomes 4 and is kept, 4.5 becomes 5 and reads as
    // white. The cast below relies on the enumerators having the stored numbers 1 to 4.
    const std::optional<std::int64_t> value = number ? rounded(*number) : std::nullopt;
    if (!value || *value < 1 || *value > 4) {
        return ArtboardBackground::white;
    }
    return static_cast<ArtboardBackground>(*value);
}

// Decides whether an object holds a colour before it is converted. One of the four class ids is
// enough by itself, and so is the presence of one float component; otherwise red, green and blue
// must all be there as numbers.
[[nodiscard]] bool reads_as_color(const DescriptorObject& color) {
    static constexpr std::array<std::string_view, 4> kClasses{"CMYC", "Grsc", "LbCl", "HSBC"};
    for (std::string_view id : kClasses) {
        if (color.class_id == id) {
            return true;
        }
    }
    for (std::string_view key : {"redFloat", "greenFloat", "blueFloat"}) {
        if (descriptor_value(color, key) != nullptr) {
            return true;
        }
    }
    // These tests ask whether the optionals hold a value, not whether the value is nonzero, so
    // black (0, 0, 0) still counts as a colour. The trailing spaces belong to the four-character
    // keys.
    return number_at(color, "Rd  ") && number_at(color, "Grn ") && number_at(color, "Bl  ");
}

// White stands in for an absent object and for one that reads_as_color turns down, and is also the
// fallback handed to the conversion.
[[nodiscard]] RgbColor color_at(const DescriptorObject& holder, std::string_view key) {
    const DescriptorObject* color = descriptor_object(holder, key);
    if (color == nullptr || !reads_as_color(*color)) {
        return kWhite;
    }
    return descriptor_rgb_color(holder, key, CmykColorConverter{}, kWhite);
}

// Horizontal first, then vertical. Each coordinate falls back to 0 separately, so a point holding
// just "Vrtc" 12 gives {0, 12}.
[[nodiscard]] std::array<double, 2> point_at(const DescriptorObject& holder, std::string_view key) {
    const DescriptorObject* point = descriptor_object(holder, key);
    if (point == nullptr) {
        return {0.0, 0.0};
    }
    return {number_at(*point, "Hrzn").value_or(0.0), number_at(*point, "Vrtc").value_or(0.0)};
}

// Writes the layout point_at reads: an object item of class "Pnt " whose declared count of 2
// covers exactly the two doubles that follow.
void write_point_item(BigEndianWriter& writer, std::string_view key, double horizontal, double vertical) {
    write_descriptor_item_header(writer, key, four_char_key("Objc"));
    write_descriptor_object_header(writer, "", "Pnt ", 2);
    write_descriptor_double_item(writer, "Hrzn", horizontal);
    write_descriptor_double_item(writer, "Vrtc", vertical);
}

}  // namespace

bool is_artboard_block_key(std::string_view key) noexcept { return key == "artb" || key == "artd" || key == "abdd"; }

std::optional<LayerArtboard> parse_artboard_block(std::span<const std::uint8_t> payload) {
    const std::optional<DescriptorObject> descriptor = versioned_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    const DescriptorObject* rect = descriptor_object(*descriptor, "artboardRect");
    if (rect == nullptr) {
        return std::nullopt;
    }
    const std::optional<double> top = number_at(*rect, "Top ");
    const std::optional<double> left = number_at(*rect, "Left");
    const std::optional<double> bottom = number_at(*rect, "Btom");
    const std::optional<double> right = number_at(*rect, "Rght");
    // All four edges are required; unlike the other fields, the rectangle has no default.
    if (!top || !left || !bottom || !right) {
        return std::nullopt;
    }
    // Edges are rounded first and the size is taken from the rounded edges, so artboards sharing
    // an edge still meet. Left 10.4 and right 20.6 become 10 and 21, a width of 11, although the
    // raw difference is 10.2.
    const std::optional<std::int64_t> x = rounded(*left);
    const std::optional<std::int64_t> y = rounded(*top);
    const std::optional<std::int64_t> x1 = rounded(*right);
    const std::optional<std::int64_t> y1 = rounded(*bottom);
    if (!x || !y || !x1 || !y1) {
        return std::nullopt;
    }
    // The difference is taken in 64 bits because two valid 32-bit edges can lie further apart than
    // an int holds: -2147483648 to 2147483647 is 4294967295, which the check below refuses. Empty
    // and inverted rectangles are refused there too.
    const std::int64_t width = *x1 - *x;
    const std::int64_t height = *y1 - *y;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int32_t>::max() ||
        height > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    LayerArtboard artboard;
    artboard.bounds =
        Rect{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(width), static_cast<int>(height)};
    artboard.background = background_at(*descriptor, "artboardBackgroundType");
    artboard.background_color = color_at(*descriptor, "Clr ");
    if (const DescriptorValue* name = descriptor_value(*descriptor, "artboardPresetName");
        name != nullptr && name->kind == DescriptorValue::Kind::text) {
        artboard.preset_name = name->text;
    }
    // Guides are optional, and a missing or non-list value leaves them empty. Integers are taken
    // as they are, numbers are rounded, and items of another kind or out of range are dropped, so
    // the result can be shorter than the stored list. The key's spelling must stay the same here
    // and in the writer, or guides are lost on a round trip.
    if (const DescriptorValue* guides = descriptor_value(*descriptor, "guideIndeces");
        guides != nullptr && guides->kind == DescriptorValue::Kind::list) {
        for (const DescriptorValue& item : guides->items) {
            if (item.kind == DescriptorValue::Kind::integer) {
                artboard.guide_indices.push_back(item.integer);
            } else if (item.kind == DescriptorValue::Kind::number) {
                if (const std::optional<std::int64_t> index = rounded(item.number)) {
                    artboard.guide_indices.push_back(static_cast<std::int32_t>(*index));
                }
            }
        }
    }
    return artboard;
}

std::vector<std::uint8_t> artboard_block_payload(const LayerArtboard& artboard) {
    BigEndianWriter writer;
    writer.write_u32(kDescriptorVersion);
    // The 5 counts the top-level items: rectangle, guides, preset name, colour and background
    // type. The four edges are counted by their own object header. Adding or removing an item
    // means changing the matching count.
    write_descriptor_object_header(writer, "", "artboard", 5);
    const Rect& box = artboard.bounds;
    write_descriptor_item_header(writer, "artboardRect", four_char_key("Objc"));
    write_descriptor_object_header(writer, "", "classFloatRect", 4);
    write_descriptor_double_item(writer, "Top ", box.y);
    write_descriptor_double_item(writer, "Left", box.x);
    // One operand is widened to double before the addition, so y plus height cannot overflow int.
    // The stored edges are top and bottom, left and right, not a size; parse_artboard_block
    // subtracts them again.
    write_descriptor_double_item(writer, "Btom", static_cast<double>(box.y) + box.height);
    write_descriptor_double_item(writer, "Rght", static_cast<double>(box.x) + box.width);
    write_descriptor_item_header(writer, "guideIndeces", four_char_key("VlLs"));
    writer.write_u32(static_cast<std::uint32_t>(artboard.guide_indices.size()));
    for (const std::int32_t index : artboard.guide_indices) {
        // Each list element carries its own type tag ahead of its value. A negative index is
        // stored as two's complement, so -1 becomes 0xFFFFFFFF.
        write_signature(writer, four_char_key("long"));
        writer.write_u32(static_cast<std::uint32_t>(index));
    }
    write_descriptor_text_item(writer, "artboardPresetName", artboard.preset_name);
    write_descriptor_item_header(writer, "Clr ", four_char_key("Objc"));
    write_descriptor_object_header(writer, "", "RGBC", 3);
    write_descriptor_double_item(writer, "Rd  ", artboard.background_color.r);
    write_descriptor_double_item(writer, "Grn ", artboard.background_color.g);
    write_descriptor_double_item(writer, "Bl  ", artboard.background_color.b);
    write_descriptor_long_item(writer, "artboardBackgroundType", static_cast<std::int32_t>(artboard.background));
    // The length counted here includes the version word, as the writer started empty. A payload of
    // 205 bytes gets three zeros and ends at 208; one already at a multiple of 4 gets none.
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    // bytes() returns a reference to the writer's member, so without the move the whole vector
    // would be copied.
    return std::move(writer.bytes());
}

// Gives none just when the descriptor itself cannot be read. Otherwise missing values turn into
// defaults: count 0, offsets and origin 0, the four switches on, background white.
std::optional<std::pair<DocumentArtboardSettings, std::int32_t>> parse_document_artboard_block(
    std::span<const std::uint8_t> payload) {
    const std::optional<DescriptorObject> descriptor = versioned_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    const std::optional<double> count_number = number_at(*descriptor, "Cnt ");
    // A count that is absent, not numeric or outside the 32-bit range becomes 0, which also keeps
    // the narrowing cast exact.
    const std::int32_t count =
        static_cast<std::int32_t>((count_number ? rounded(*count_number) : std::nullopt).value_or(0));
    DocumentArtboardSettings settings;
    const auto [offset_x, offset_y] = point_at(*descriptor, "autoExpandOffset");
    const auto [origin_x, origin_y] = point_at(*descriptor, "origin");
    settings.auto_expand_offset_x = offset_x;
    settings.auto_expand_offset_y = offset_y;
    settings.origin_x = origin_x;
    settings.origin_y = origin_y;
    settings.auto_expand_enabled = descriptor_bool(*descriptor, "autoExpandEnabled", true);
    settings.auto_nest_enabled = descriptor_bool(*descriptor, "autoNestEnabled", true);
    settings.auto_position_enabled = descriptor_bool(*descriptor, "autoPositionEnabled", true);
    settings.shrinkwrap_on_save_enabled = descriptor_bool(*descriptor, "shrinkwrapOnSaveEnabled", true);
    settings.default_background_color = color_at(*descriptor, "docDefaultNewArtboardBackgroundColor");
    settings.default_background_type =
        static_cast<std::uint8_t>(background_at(*descriptor, "docDefaultNewArtboardBackgroundType"));
    return std::pair{settings, count};
}

std::vector<std::uint8_t> document_artboard_block_payload(const DocumentArtboardSettings& settings,
                                                          std::int32_t count) {
    BigEndianWriter writer;
    writer.write_u32(kDescriptorVersion);
    // Nine items follow: the count, two points, four switches, the colour and its type. The colour
    // components are written as integers here and as doubles in the layer block; number_at accepts
    // both forms.
    write_descriptor_object_header(writer, "", "", 9);
    write_descriptor_long_item(writer, "Cnt ", count);
    write_point_item(writer, "autoExpandOffset", settings.auto_expand_offset_x, settings.auto_expand_offset_y);
    write_point_item(writer, "origin", settings.origin_x, settings.origin_y);
    write_descriptor_bool_item(writer, "autoExpandEnabled", settings.auto_expand_enabled);
    write_descriptor_bool_item(writer, "autoNestEnabled", settings.auto_nest_enabled);
    write_descriptor_bool_item(writer, "autoPositionEnabled", settings.auto_position_enabled);
    write_descriptor_bool_item(writer, "shrinkwrapOnSaveEnabled", settings.shrinkwrap_on_save_enabled);
    write_descriptor_item_header(writer, "docDefaultNewArtboardBackgroundColor", four_char_key("Objc"));
    write_descriptor_object_header(writer, "", "RGBC", 3);
    write_descriptor_long_item(writer, "Rd  ", settings.default_background_color.r);
    write_descriptor_long_item(writer, "Grn ", settings.default_background_color.g);
    write_descriptor_long_item(writer, "Bl  ", settings.default_background_color.b);
    write_descriptor_long_item(writer, "docDefaultNewArtboardBackgroundType", settings.default_background_type);
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
