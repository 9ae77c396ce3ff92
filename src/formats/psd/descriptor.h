#pragma once

// Action descriptors: the typed, ordered key-value trees that many PSD blocks
// and resources store. A descriptor read from a file writes back value for
// value, every object in the order its items were read.

#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

struct DescriptorObject;

// One item of a reference ("obj ").
struct DescriptorReferenceItem {
    std::string form;        // four characters: "prop", "Enmr", "rele", "Idnt", "indx", "name", "Clss"
    std::string class_name;  // UTF-8 display name
    std::string class_id;
    bool class_id_is_text = false;
    std::string key;  // "prop": the property key; "Enmr": the enumeration type
    bool key_is_text = false;
    std::string value;  // "Enmr": the enumeration value
    bool value_is_text = false;
    std::uint32_t index = 0;  // "rele", "Idnt", "indx"
    std::string name;         // "name", UTF-8
};

// A regular value; only the fields of its kind are meaningful. Nested objects
// are held through shared pointers, so copies of a value share them.
struct DescriptorValue {
    enum class Kind : std::int32_t {
        empty = 0,
        boolean = 1,        // "bool"
        integer = 2,        // "long"
        large_integer = 3,  // "comp"
        number = 4,         // "doub"
        unit_number = 5,    // "UntF"
        text = 6,           // "TEXT"
        enumerated = 7,     // "enum"
        class_ref = 8,      // "type", "GlbC"
        object = 9,         // "Objc", "GlbO"
        list = 10,          // "VlLs"
        raw_data = 11,      // "tdta", "alis"
        unit_list = 12,     // "UnFl"
        object_array = 13,  // "ObAr"
        reference = 14,     // "obj "
    };

    Kind kind = Kind::empty;
    bool boolean = false;
    // integer; the low 32 bits of large_integer; the leading count of object_array.
    std::int32_t integer = 0;
    std::int64_t large_integer = 0;
    double number = 0.0;  // number, unit_number
    std::string unit;     // four characters: unit_number, unit_list
    std::string text;     // text (UTF-8); class_ref: a copy of the class id
    // The text was stored without a terminating zero unit and is written
    // back so.
    bool text_without_terminator = false;
    std::string enum_type;   // enumerated: the type id; class_ref: the class display name
    std::string enum_value;  // enumerated: the value id; class_ref: the class id
    bool enum_type_is_text = false;
    bool enum_value_is_text = false;
    bool global = false;  // object written as "GlbO" instead of "Objc"
    bool alias = false;   // raw_data written as "alis" instead of "tdta"
    std::shared_ptr<DescriptorObject> object;  // object, object_array
    std::vector<DescriptorValue> items;        // list
    std::vector<std::uint8_t> data;            // raw_data
    std::vector<double> numbers;               // unit_list
    std::vector<DescriptorReferenceItem> reference;
};

struct DescriptorObject {
    struct KeyEntry {
        std::string key;
        bool key_is_text = false;
    };

    std::string class_name;  // UTF-8 display name, often empty
    std::string class_id;    // written as the code "null" when empty
    bool class_id_is_text = false;
    std::map<std::string, DescriptorValue, std::less<>> values;  // ordered by key bytes
    std::vector<KeyEntry> entries;                               // item order as read, one per distinct key
    // The empty name was stored as no units at all (some writers do), and
    // is written back so rather than as one terminating zero unit.
    bool empty_name_without_terminator = false;
};

// Readers throw std::runtime_error: "Invalid PSD descriptor item count",
// "PSD descriptor nesting is too deep" (values nest at most 64 deep on one
// thread), "PSD descriptor string is truncated", "Unsupported PSD descriptor
// value type: <code>", "Unsupported PSD reference form: <form>", and
// "Unexpected end of PSD data". Counts are checked against the bytes left
// before anything is reserved.
[[nodiscard]] DescriptorObject read_descriptor(BigEndianReader& reader);
// The payload of one value whose type code was already read.
[[nodiscard]] DescriptorValue read_descriptor_value(BigEndianReader& reader, const FourCharKey& type);
[[nodiscard]] std::string read_descriptor_id(BigEndianReader& reader, bool& is_text);
[[nodiscard]] std::string read_descriptor_id(BigEndianReader& reader);
[[nodiscard]] std::string read_descriptor_unicode_string(BigEndianReader& reader);

// Writers throw std::runtime_error "Cannot serialize an empty PSD descriptor
// value", "PSD reference form must be a 4-character key", "Unsupported PSD
// descriptor value type for writing", "PSD descriptor id cannot be empty", or
// "PSD field is too large: " for a count that does not fit its field.
void write_descriptor(BigEndianWriter& writer, const DescriptorObject& object);
// The four-character type code, then the payload.
void write_descriptor_value(BigEndianWriter& writer, const DescriptorValue& value);
// Code form for a four-character id whose is_text is false, text form otherwise.
void write_descriptor_id(BigEndianWriter& writer, std::string_view id, bool is_text);
// Code form for every four-character id.
void write_descriptor_id(BigEndianWriter& writer, std::string_view id);
// Strict UTF-8 decoding, one zero unit appended and counted.
void write_descriptor_unicode_string(BigEndianWriter& writer, std::string_view text);

// Lookups by exact key bytes; null or the fallback when the key is missing or
// the kind does not fit. descriptor_object does not return object arrays;
// descriptor_number takes number, unit_number (unit ignored), integer and
// large_integer.
[[nodiscard]] const DescriptorValue* descriptor_value(const DescriptorObject& object, std::string_view key);
[[nodiscard]] const DescriptorObject* descriptor_object(const DescriptorObject& object, std::string_view key);
[[nodiscard]] bool descriptor_bool(const DescriptorObject& object, std::string_view key, bool fallback);
[[nodiscard]] double descriptor_number(const DescriptorObject& object, std::string_view key, double fallback);

}  // namespace velmor::psd
