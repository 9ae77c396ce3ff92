/*
 * Each value builder sets a kind and the fields that go with it in a fresh DescriptorValue. Those
 * values are joined under keys by d_object_of, and d_object wraps such an object so that it can be
 * nested in another. At the end of the path d_payload serialises an object through the production
 * writer, and d_read parses one back with the production reader, so tests built on them exercise
 * both.
 */
#pragma once

// Small builders for action descriptors in tests: values of each kind and
// objects from (key, value) lists in item order, and block payloads framed
// as the effects and fill blocks frame them.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmor::psd::testing {

inline DescriptorValue d_number(double v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::number;
    value.number = v;
    return value;
}

inline DescriptorValue d_long(std::int32_t v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::integer;
    value.integer = v;
    return value;
}

inline DescriptorValue d_unit(const char* unit, double v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::unit_number;
    value.unit = unit;
    value.number = v;
    return value;
}

inline DescriptorValue d_bool(bool v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::boolean;
    value.boolean = v;
    return value;
}

inline DescriptorValue d_text(std::string v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::text;
    value.text = std::move(v);
    return value;
}

inline DescriptorValue d_enum(std::string type, std::string v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::enumerated;
    value.enum_type = std::move(type);
    value.enum_value = std::move(v);
    return value;
}

using Items = std::vector<std::pair<std::string, DescriptorValue>>;

// Keys should be distinct: a repeated key would add a second entry while the map kept only the
// last value.
inline DescriptorObject d_object_of(std::string class_id, const Items& items) {
    DescriptorObject object;
    object.class_id = std::move(class_id);
    for (const auto& [key, value] : items) {
        // Only a four-character key can take the short code form, so "Opct" gets false and
        // "bounds" gets true.
        object.entries.push_back({key, key.size() != 4});
        object.values[key] = value;
    }
    return object;
}

inline DescriptorValue d_object(std::string class_id, const Items& items) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::object;
    // Copies of the value share this one nested object.
    value.object = std::make_shared<DescriptorObject>(d_object_of(std::move(class_id), items));
    return value;
}

inline DescriptorValue d_list(std::vector<DescriptorValue> items) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::list;
    value.items = std::move(items);
    return value;
}

inline DescriptorValue d_rgb(double r, double g, double b) {
    // The trailing spaces bring each key to four characters, which keeps it in code form.
    return d_object("RGBC", {{"Rd  ", d_number(r)}, {"Grn ", d_number(g)}, {"Bl  ", d_number(b)}});
}

// The leading words, then the descriptor, padded to a multiple of 4.
inline std::vector<std::uint8_t> d_payload(std::initializer_list<std::uint32_t> words, const DescriptorObject& object) {
    BigEndianWriter writer;
    for (const std::uint32_t word : words) {
        writer.write_u32(word);
    }
    write_descriptor(writer, object);
    // The leading words are 4 bytes each, so only the descriptor's length decides the padding: 8 +
    // 30 = 38 bytes grow to 40.
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    return writer.bytes();
}

// The descriptor of an effects payload (after its two version words).
inline DescriptorObject d_read(const std::vector<std::uint8_t>& payload, std::size_t offset) {
    // The offset must lie within the payload, as subspan requires; 8 skips two words. Padding
    // after the descriptor is left unread.
    BigEndianReader reader(std::span<const std::uint8_t>(payload).subspan(offset));
    return read_descriptor(reader);
}

}  // namespace velmor::psd::testing
