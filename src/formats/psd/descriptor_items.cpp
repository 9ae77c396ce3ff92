/*
 * Writes descriptor items straight to a big-endian stream, without building a value tree first.
 * Each typed writer puts down the key and type code through one shared header function, then its
 * own payload, so the bytes appear in call order. Nothing counts the items, so the number given to
 * the object header must match the writers called after it. Apart from the writers, a per-thread
 * flag decides whether 8-bit colour components are passed on unchanged or converted to linear
 * light.
 */
#include "formats/psd/descriptor_items.h"

#include "core/model/sample_access.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/descriptor_items_p.h"
#include "formats/psd/psd_stream_p.h"

namespace velmor::psd {

namespace {

// Starts false on each thread, so a thread that never creates a guard gets unconverted components.
thread_local bool linear_descriptor_colors = false;

}  // namespace

bool linear_descriptor_colors_active() noexcept {
    return linear_descriptor_colors;
}

// The old flag is captured in the initializer list, before the body overwrites it; the destructor
// depends on that order.
ScopedLinearDescriptorColors::ScopedLinearDescriptorColors(bool linear) noexcept
    : previous_(linear_descriptor_colors) {
    linear_descriptor_colors = linear;
}

ScopedLinearDescriptorColors::~ScopedLinearDescriptorColors() {
    linear_descriptor_colors = previous_;
}

double descriptor_rgb_component(std::uint8_t component) noexcept {
    if (!linear_descriptor_colors) {
        return component;
    }
    // The component is scaled to 0–1 for the decode and back afterwards. With the standard sRGB
    // curve 0 and 255 keep their values, while 128 becomes about 55.
    return srgb_decode(component / 255.0) * 255.0;
}

void write_descriptor_item_header(BigEndianWriter& writer, std::string_view key, const FourCharKey& type) {
    write_descriptor_id(writer, key);
    write_signature(writer, type);
}

// The form of each id follows from its own length, so one item can mix a four-character code with
// a text id.
void write_descriptor_enum_item(BigEndianWriter& writer, std::string_view key, std::string_view type_id,
                                std::string_view value_id) {
    write_descriptor_item_header(writer, key, four_char_key("enum"));
    write_descriptor_id(writer, type_id);
    write_descriptor_id(writer, value_id);
}

void write_descriptor_bool_item(BigEndianWriter& writer, std::string_view key, bool value) {
    write_descriptor_item_header(writer, key, four_char_key("bool"));
    writer.write_u8(value ? 1 : 0);
}

void write_descriptor_long_item(BigEndianWriter& writer, std::string_view key, std::int32_t value) {
    write_descriptor_item_header(writer, key, four_char_key("long"));
    // The cast keeps the two's complement bits: -1 is stored as FF FF FF FF.
    writer.write_u32(static_cast<std::uint32_t>(value));
}

void write_descriptor_double_item(BigEndianWriter& writer, std::string_view key, double value) {
    write_descriptor_item_header(writer, key, four_char_key("doub"));
    write_f64(writer, value);
}

void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key, const FourCharKey& unit,
                                      double value) {
    write_descriptor_item_header(writer, key, four_char_key("UntF"));
    write_signature(writer, unit);
    write_f64(writer, value);
}

void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key, double value) {
    write_descriptor_unit_float_item(writer, key, four_char_key("#Pnt"), value);
}

void write_descriptor_raw_item(BigEndianWriter& writer, std::string_view key, std::span<const std::uint8_t> bytes) {
    // The size is checked before the header goes out, so an oversized payload throws without
    // leaving half an item in the stream.
    const std::uint32_t size = checked_u32(bytes.size(), "descriptor raw data");
    write_descriptor_item_header(writer, key, four_char_key("tdta"));
    writer.write_u32(size);
    writer.write_bytes(bytes);
}

void write_descriptor_text_item(BigEndianWriter& writer, std::string_view key, std::string_view text) {
    write_descriptor_item_header(writer, key, four_char_key("TEXT"));
    write_descriptor_unicode_string(writer, text);
}

void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key, double left, double top,
                                  double right, double bottom) {
    write_descriptor_item_header(writer, key, four_char_key("Objc"));
    write_bounds_descriptor(writer, left, top, right, bottom);
}

void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key, const PsdTextBoundsD& bounds) {
    write_descriptor_object_item(writer, key, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

void write_descriptor_object_header(BigEndianWriter& writer, std::string_view class_name, std::string_view class_id,
                                    std::uint32_t item_count) {
    write_descriptor_unicode_string(writer, class_name);
    if (class_id.empty()) {
        // An empty id cannot go through write_descriptor_id, which throws for it. The zero length
        // word marks the code form, and the code follows it.
        writer.write_u32(0);
        write_signature(writer, four_char_key("null"));
    } else {
        write_descriptor_id(writer, class_id);
    }
    writer.write_u32(item_count);
}

void write_bounds_descriptor(BigEndianWriter& writer, double left, double top, double right, double bottom) {
    // The count of 4 covers the four items below. The trailing space in "Top " brings that key to
    // four characters and so to the code form, while "bounds" has six and is written as text.
    write_descriptor_object_header(writer, "", "bounds", 4);
    write_descriptor_unit_float_item(writer, "Left", left);
    write_descriptor_unit_float_item(writer, "Top ", top);
    write_descriptor_unit_float_item(writer, "Rght", right);
    write_descriptor_unit_float_item(writer, "Btom", bottom);
}

}  // namespace velmor::psd
