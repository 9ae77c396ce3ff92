/*
 * Converts PSD descriptors, trees of keyed and typed values, to and from their binary form.
 * Reading recurses: read_descriptor takes the name, class and entries and hands each type code to
 * read_descriptor_value, which calls back for objects and calls itself for list items; the write
 * functions follow the same shape. Values carry no overall length, so reader and writer must agree
 * on the size of each field. The reader notes which form an id or string had, and the writer
 * follows those flags. Item counts are checked against the bytes left before memory is reserved.
 * The accessors at the end look values up by key.
 */
#include "formats/psd/descriptor.h"

#include "formats/psd/psd_stream_p.h"
#include "formats/psd/unicode_text_p.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace velmor::psd {

namespace {

// Limits the open read_descriptor_value calls: 64 may be active and the 65th throws. A list
// holding an object uses two levels, one for each.
constexpr int kMaxValueNesting = 64;
// Reservations are capped so a large but plausible count costs memory only as
// its elements actually arrive.
constexpr std::size_t kMaxReserve = 4096;

// Per thread, so parallel reads do not add to each other's depth.
thread_local int value_nesting = 0;

// Counts one open value for as long as the guard lives. The constructor throws before it
// increments, and a guard that was built decrements during unwinding as well, so a failed read
// leaves the counter as it found it. Copies are ruled out because each would decrement without
// having incremented.
class NestingGuard {
public:
    NestingGuard() {
        if (value_nesting >= kMaxValueNesting) {
            throw std::runtime_error("PSD descriptor nesting is too deep");
        }
        ++value_nesting;
    }
    ~NestingGuard() { --value_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

[[noreturn]] void throw_invalid_count() {
    throw std::runtime_error("Invalid PSD descriptor item count");
}

// bytes_each is a lower bound for one element. Dividing avoids a product that might overflow: with
// 20 bytes left and 8 each, 20 / 8 = 2, so a count of 3 throws.
void require_count(const BigEndianReader& reader, std::uint32_t count, std::size_t bytes_each) {
    if (reader.remaining() / bytes_each < count) {
        throw_invalid_count();
    }
}

bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The strict decoder: a bad or missing continuation byte gives "?".
std::vector<std::uint16_t> strict_utf8_to_utf16(std::string_view text) {
    std::vector<std::uint16_t> out;
    // No sequence gives more units than it has bytes (a 4-byte one gives at most 2), and the spare
    // place takes the terminator that write_descriptor_unicode_string adds.
    out.reserve(text.size() + 1);
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b0 = static_cast<unsigned char>(text[i]);
        std::size_t need = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        if (b0 >= 0xC0 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
        } else if (b0 >= 0xF0 && b0 <= 0xF7) {
            need = 3;
        } else {
            out.push_back(0x3F);
            ++i;
            continue;
        }
        std::size_t have = 0;
        while (have < need && i + 1 + have < size && is_continuation(static_cast<unsigned char>(text[i + 1 + have]))) {
            ++have;
        }
        // E2 82 41 needs two continuation bytes and has one: it gives "?", then decoding resumes
        // at 41, which gives "A".
        if (have < need) {
            out.push_back(0x3F);
            // Decoding goes on at the bad byte; a sequence cut by the end takes the rest.
            i = (i + 1 + have < size) ? i + 1 + have : size;
            continue;
        }
        const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k])); };
        if (need == 1) {
            out.push_back(static_cast<std::uint16_t>(((b0 & 0x1Fu) << 6) | (b(1) & 0x3F)));
        } else if (need == 2) {
            // E2 82 AC becomes 0x2000 | 0x80 | 0x2C = 0x20AC.
            out.push_back(static_cast<std::uint16_t>(((b0 & 0x0Fu) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)));
        } else {
            const std::uint32_t cp =
                ((b0 & 0x07u) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
            // From 0x10000 up a surrogate pair is needed. For 0x1F600, 0xF600 >> 10 = 0x3D gives
            // 0xD83D, and the low ten bits 0x200 give 0xDE00; they can be taken from cp itself
            // because subtracting 0x10000 leaves them unchanged.
            if (cp >= 0x10000) {
                out.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
            } else {
                out.push_back(static_cast<std::uint16_t>(cp));
            }
        }
        i += 1 + need;
    }
    return out;
}

bool is_code(const FourCharKey& key, const char (&code)[5]) noexcept {
    return key == four_char_key(code);
}

void write_code(BigEndianWriter& writer, const char (&code)[5]) {
    write_signature(writer, four_char_key(code));
}

// Exactly four bytes, or nothing.
bool write_four_bytes(BigEndianWriter& writer, std::string_view text) {
    // False means that nothing was written, which leaves the caller free to write a substitute of
    // the same size.
    if (text.size() != 4) {
        return false;
    }
    writer.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), 4});
    return true;
}

// The type code announces a descriptor, so a null pointer still has to yield one; an empty object
// is written in its place.
void write_object_body(BigEndianWriter& writer, const std::shared_ptr<DescriptorObject>& object) {
    if (object) {
        write_descriptor(writer, *object);
    } else {
        write_descriptor(writer, DescriptorObject{});
    }
}

// Name and class come first for each form, and the form decides what follows; "Clss" has nothing
// more. Items store no length, so an unknown form cannot be stepped over and has to throw.
DescriptorReferenceItem read_reference_item(BigEndianReader& reader) {
    DescriptorReferenceItem item;
    item.form = key_string(read_signature(reader));
    item.class_name = read_descriptor_unicode_string(reader);
    item.class_id = read_descriptor_id(reader, item.class_id_is_text);
    const std::string_view form = item.form;
    if (form == "prop") {
        item.key = read_descriptor_id(reader, item.key_is_text);
    } else if (form == "Enmr") {
        item.key = read_descriptor_id(reader, item.key_is_text);
        item.value = read_descriptor_id(reader, item.value_is_text);
    } else if (form == "rele" || form == "Idnt" || form == "indx") {
        item.index = reader.read_u32();
    } else if (form == "name") {
        item.name = read_descriptor_unicode_string(reader);
    } else if (form != "Clss") {
        throw std::runtime_error("Unsupported PSD reference form: " + item.form);
    }
    return item;
}

void write_reference_item(BigEndianWriter& writer, const DescriptorReferenceItem& item) {
    // Tested before the first byte, because a form of another size would shift each later field.
    if (item.form.size() != 4) {
        throw std::runtime_error("PSD reference form must be a 4-character key");
    }
    write_four_bytes(writer, item.form);
    write_descriptor_unicode_string(writer, item.class_name);
    write_descriptor_id(writer, item.class_id, item.class_id_is_text);
    const std::string_view form = item.form;
    if (form == "prop") {
        write_descriptor_id(writer, item.key, item.key_is_text);
    } else if (form == "Enmr") {
        write_descriptor_id(writer, item.key, item.key_is_text);
        write_descriptor_id(writer, item.value, item.value_is_text);
    } else if (form == "rele" || form == "Idnt" || form == "indx") {
        writer.write_u32(item.index);
    } else if (form == "name") {
        write_descriptor_unicode_string(writer, item.name);
    }
}

}  // namespace

std::string read_descriptor_id(BigEndianReader& reader, bool& is_text) {
    // A zero length stands for a four-byte code. Lengths 0 and 4 can give the same string, such as
    // "null", so is_text records which form was stored.
    const std::uint32_t length = reader.read_u32();
    is_text = length != 0;
    const std::span<const std::uint8_t> bytes = reader.read_span(length == 0 ? 4 : length);
    return std::string(bytes.begin(), bytes.end());
}

std::string read_descriptor_id(BigEndianReader& reader) {
    bool is_text = false;
    return read_descriptor_id(reader, is_text);
}

namespace {

// Whether the string at the reader's position ends with a zero unit, as
// most writers store it; false for an empty or truncated one.
bool ends_with_zero_unit(BigEndianReader reader) {
    // The reader is a by-value copy, so the caller's position does not move. With a count of 3,
    // two units (4 bytes) are skipped and the third is read; the test for 0 keeps count - 1 from
    // wrapping.
    const std::uint32_t count = reader.read_u32();
    if (count == 0 || reader.remaining() / 2 < count) {
        return false;
    }
    reader.skip((std::size_t{count} - 1) * 2);
    return reader.read_u16() == 0;
}

}  // namespace

std::string read_descriptor_unicode_string(BigEndianReader& reader) {
    const std::uint32_t count = reader.read_u32();
    if (reader.remaining() / 2 < count) {
        throw std::runtime_error("PSD descriptor string is truncated");
    }
    std::string text;
    text.reserve(count);
    append_utf16_be_as_utf8(reader.read_span(std::size_t{count} * 2), text);
    return text;
}

DescriptorObject read_descriptor(BigEndianReader& reader) {
    DescriptorObject object;
    // A copied reader looks ahead at the name's count, so the real one still starts at the name.
    // The flag marks a stored count of 0, which write_descriptor repeats instead of a count of 1
    // with a zero unit.
    BigEndianReader name_count = reader;
    object.empty_name_without_terminator = name_count.read_u32() == 0;
    object.class_name = read_descriptor_unicode_string(reader);
    object.class_id = read_descriptor_id(reader, object.class_id_is_text);
    const std::uint32_t count = reader.read_u32();
    // The key's length field and the type code alone take 8 bytes, so an entry cannot be smaller.
    require_count(reader, count, 8);
    object.entries.reserve(std::min<std::size_t>(count, kMaxReserve));
    for (std::uint32_t i = 0; i < count; ++i) {
        bool key_is_text = false;
        std::string key = read_descriptor_id(reader, key_is_text);
        const FourCharKey type = read_signature(reader);
        DescriptorValue value = read_descriptor_value(reader, type);
        const auto found = object.values.find(key);
        // A repeated key takes the later value but keeps its first place and form, so entries and
        // values hold each key once: A, B, A ends as A, B with the second value of A.
        if (found != object.values.end()) {
            found->second = std::move(value);
        } else {
            object.entries.push_back({key, key_is_text});
            object.values.emplace(std::move(key), std::move(value));
        }
    }
    return object;
}

// The caller has already consumed the type code. Each branch must consume exactly its value's
// bytes, since the next item starts right after them.
DescriptorValue read_descriptor_value(BigEndianReader& reader, const FourCharKey& type) {
    const NestingGuard guard;
    using Kind = DescriptorValue::Kind;
    DescriptorValue value;
    if (is_code(type, "bool")) {
        value.kind = Kind::boolean;
        value.boolean = reader.read_u8() != 0;
    } else if (is_code(type, "long")) {
        value.kind = Kind::integer;
        value.integer = static_cast<std::int32_t>(reader.read_u32());
    } else if (is_code(type, "comp")) {
        value.kind = Kind::large_integer;
        const std::uint64_t bits = reader.read_u64();
        value.large_integer = static_cast<std::int64_t>(bits);
        // This field gets just the low 32 bits: 0x100000005 gives 5 here. The writer and
        // descriptor_number use the 64-bit field.
        value.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    } else if (is_code(type, "doub")) {
        value.kind = Kind::number;
        value.number = read_f64(reader);
    } else if (is_code(type, "UntF")) {
        value.kind = Kind::unit_number;
        value.unit = key_string(read_signature(reader));
        value.number = read_f64(reader);
    } else if (is_code(type, "TEXT")) {
        value.kind = Kind::text;
        // Has to run before the string is read, while the reader still stands at its count.
        value.text_without_terminator = !ends_with_zero_unit(reader);
        value.text = read_descriptor_unicode_string(reader);
    } else if (is_code(type, "enum")) {
        value.kind = Kind::enumerated;
        value.enum_type = read_descriptor_id(reader, value.enum_type_is_text);
        value.enum_value = read_descriptor_id(reader, value.enum_value_is_text);
    } else if (is_code(type, "type") || is_code(type, "GlbC")) {
        value.kind = Kind::class_ref;
        value.enum_type = read_descriptor_unicode_string(reader);
        value.enum_value = read_descriptor_id(reader, value.enum_value_is_text);
        value.text = value.enum_value;
    } else if (is_code(type, "Objc") || is_code(type, "GlbO")) {
        value.kind = Kind::object;
        value.global = is_code(type, "GlbO");
        value.object = std::make_shared<DescriptorObject>(read_descriptor(reader));
    } else if (is_code(type, "VlLs")) {
        value.kind = Kind::list;
        const std::uint32_t count = reader.read_u32();
        require_count(reader, count, 4);
        value.items.reserve(std::min<std::size_t>(count, kMaxReserve));
        for (std::uint32_t i = 0; i < count; ++i) {
            const FourCharKey item_type = read_signature(reader);
            value.items.push_back(read_descriptor_value(reader, item_type));
        }
    } else if (is_code(type, "tdta") || is_code(type, "alis")) {
        value.kind = Kind::raw_data;
        value.alias = is_code(type, "alis");
        value.data = reader.read_bytes(reader.read_u32());
    } else if (is_code(type, "UnFl")) {
        value.kind = Kind::unit_list;
        value.unit = key_string(read_signature(reader));
        const std::uint32_t count = reader.read_u32();
        // Here 8 bytes is the exact size of an item, so the resize asks for no more numbers than
        // the data holds.
        require_count(reader, count, 8);
        value.numbers.resize(count);
        for (double& number : value.numbers) {
            number = read_f64(reader);
        }
    } else if (is_code(type, "ObAr")) {
        value.kind = Kind::object_array;
        // The count is stored as read and controls no loop; one descriptor follows whatever its
        // value.
        value.integer = static_cast<std::int32_t>(reader.read_u32());
        value.object = std::make_shared<DescriptorObject>(read_descriptor(reader));
    } else if (is_code(type, "obj ")) {
        value.kind = Kind::reference;
        const std::uint32_t count = reader.read_u32();
        require_count(reader, count, 4);
        value.reference.reserve(std::min<std::size_t>(count, kMaxReserve));
        for (std::uint32_t i = 0; i < count; ++i) {
            value.reference.push_back(read_reference_item(reader));
        }
    } else {
        throw std::runtime_error("Unsupported PSD descriptor value type: " + key_string(type));
    }
    return value;
}

void write_descriptor_id(BigEndianWriter& writer, std::string_view id, bool is_text) {
    if (id.empty()) {
        // A zero length would announce the code form and misframe what follows.
        throw std::runtime_error("PSD descriptor id cannot be empty");
    }
    // Ids of four characters go out as codes unless marked as text. "null" is 0 plus four bytes,
    // or 4 plus the same bytes when marked; ids of other sizes are written with their length
    // whatever the flag says.
    if (id.size() == 4 && !is_text) {
        writer.write_u32(0);
    } else {
        writer.write_u32(checked_u32(id.size(), "descriptor id length"));
    }
    writer.write_bytes({reinterpret_cast<const std::uint8_t*>(id.data()), id.size()});
}

void write_descriptor_id(BigEndianWriter& writer, std::string_view id) {
    write_descriptor_id(writer, id, false);
}

void write_descriptor_unicode_string(BigEndianWriter& writer, std::string_view text) {
    std::vector<std::uint16_t> units = strict_utf8_to_utf16(text);
    // The terminator is counted: "AB" gives 3, then 0x41, 0x42 and 0, and an empty text gives 1
    // and a single 0.
    units.push_back(0);
    writer.write_u32(checked_u32(units.size(), "descriptor string length"));
    for (const std::uint16_t unit : units) {
        writer.write_u16(unit);
    }
}

void write_descriptor(BigEndianWriter& writer, const DescriptorObject& object) {
    // The flag applies just while the name is empty, so a name set after reading is still written.
    if (object.empty_name_without_terminator && object.class_name.empty()) {
        writer.write_u32(0);
    } else {
        write_descriptor_unicode_string(writer, object.class_name);
    }
    // write_descriptor_id throws on an empty id, so a missing class goes out as the code "null".
    if (object.class_id.empty()) {
        writer.write_u32(0);
        write_code(writer, "null");
    } else {
        write_descriptor_id(writer, object.class_id, object.class_id_is_text);
    }
    // The count comes from values, and the two loops below must together write each of them
    // exactly once to match it. With entries A, B and values A, C the count is 2: A is written
    // first, B is passed over and C comes from the second loop.
    writer.write_u32(checked_u32(object.values.size(), "descriptor item count"));
    std::set<std::string_view> placed;
    for (const DescriptorObject::KeyEntry& entry : object.entries) {
        const auto found = object.values.find(entry.key);
        // A key listed twice is written at its first place; an entry without a value is passed
        // over.
        if (found == object.values.end() || !placed.insert(found->first).second) {
            continue;
        }
        write_descriptor_id(writer, found->first, entry.key_is_text);
        write_descriptor_value(writer, found->second);
    }
    for (const auto& [key, value] : object.values) {
        if (placed.count(key) != 0) {
            continue;
        }
        write_descriptor_id(writer, key, false);
        write_descriptor_value(writer, value);
    }
}

void write_descriptor_value(BigEndianWriter& writer, const DescriptorValue& value) {
    using Kind = DescriptorValue::Kind;
    switch (value.kind) {
    case Kind::empty:
        throw std::runtime_error("Cannot serialize an empty PSD descriptor value");
    case Kind::boolean:
        write_code(writer, "bool");
        writer.write_u8(value.boolean ? 1 : 0);
        return;
    case Kind::integer:
        write_code(writer, "long");
        writer.write_u32(static_cast<std::uint32_t>(value.integer));
        return;
    case Kind::large_integer:
        write_code(writer, "comp");
        writer.write_u64(static_cast<std::uint64_t>(value.large_integer));
        return;
    case Kind::number:
        write_code(writer, "doub");
        write_f64(writer, value.number);
        return;
    case Kind::unit_number:
        write_code(writer, "UntF");
        // The unit field has a fixed four bytes, so a unit of another length is replaced by "#Nne"
        // to keep the number in its place.
        if (!write_four_bytes(writer, value.unit)) {
            write_code(writer, "#Nne");
        }
        write_f64(writer, value.number);
        return;
    case Kind::text:
        write_code(writer, "TEXT");
        // Leaves out the zero unit and does not count it: "AB" is stored with 2 here and with 3 in
        // the other branch.
        if (value.text_without_terminator) {
            const std::vector<std::uint16_t> units = strict_utf8_to_utf16(value.text);
            writer.write_u32(checked_u32(units.size(), "descriptor string length"));
            for (const std::uint16_t unit : units) {
                writer.write_u16(unit);
            }
        } else {
            write_descriptor_unicode_string(writer, value.text);
        }
        return;
    case Kind::enumerated:
        write_code(writer, "enum");
        write_descriptor_id(writer, value.enum_type, value.enum_type_is_text);
        write_descriptor_id(writer, value.enum_value, value.enum_value_is_text);
        return;
    case Kind::class_ref:
        write_code(writer, "type");
        write_descriptor_unicode_string(writer, value.enum_type);
        write_descriptor_id(writer, value.enum_value, value.enum_value_is_text);
        return;
    case Kind::object:
        write_code(writer, value.global ? "GlbO" : "Objc");
        write_object_body(writer, value.object);
        return;
    case Kind::list:
        write_code(writer, "VlLs");
        writer.write_u32(checked_u32(value.items.size(), "descriptor list length"));
        for (const DescriptorValue& item : value.items) {
            write_descriptor_value(writer, item);
        }
        return;
    case Kind::raw_data:
        write_code(writer, value.alias ? "alis" : "tdta");
        writer.write_u32(checked_u32(value.data.size(), "descriptor raw data"));
        writer.write_bytes(value.data);
        return;
    case Kind::unit_list:
        // Unlike a single unit number, a list gets no substitute unit. The test precedes the type
        // code, so nothing of this value has been written when it throws.
        if (value.unit.size() != 4) {
            throw std::runtime_error("PSD unit list unit must be a 4-character key");
        }
        write_code(writer, "UnFl");
        write_four_bytes(writer, value.unit);
        writer.write_u32(checked_u32(value.numbers.size(), "descriptor unit list length"));
        for (const double number : value.numbers) {
            write_f64(writer, number);
        }
        return;
    case Kind::object_array:
        write_code(writer, "ObAr");
        writer.write_u32(static_cast<std::uint32_t>(value.integer));
        write_object_body(writer, value.object);
        return;
    case Kind::reference:
        write_code(writer, "obj ");
        writer.write_u32(checked_u32(value.reference.size(), "descriptor reference length"));
        for (const DescriptorReferenceItem& item : value.reference) {
            write_reference_item(writer, item);
        }
        return;
    }
    throw std::runtime_error("Unsupported PSD descriptor value type for writing");
}

const DescriptorValue* descriptor_value(const DescriptorObject& object, std::string_view key) {
    // The pointer leads into the object and lasts as long as that value stays in it.
    const auto found = object.values.find(key);
    return found == object.values.end() ? nullptr : &found->second;
}

const DescriptorObject* descriptor_object(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr || value->kind != DescriptorValue::Kind::object) {
        return nullptr;
    }
    // May still be null, when the value is of object kind but holds no object. Object arrays count
    // as another kind.
    return value->object.get();
}

bool descriptor_bool(const DescriptorObject& object, std::string_view key, bool fallback) {
    const DescriptorValue* value = descriptor_value(object, key);
    // A stored number is not read as a boolean; it gives the fallback, like a missing key.
    return value != nullptr && value->kind == DescriptorValue::Kind::boolean ? value->boolean : fallback;
}

double descriptor_number(const DescriptorObject& object, std::string_view key, double fallback) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr) {
        return fallback;
    }
    // The unit of a unit number is dropped, so a caller that needs it must read the value itself.
    // Large integers beyond 2^53 can lose low digits in a double.
    switch (value->kind) {
    case DescriptorValue::Kind::number:
    case DescriptorValue::Kind::unit_number:
        return value->number;
    case DescriptorValue::Kind::integer:
        return value->integer;
    case DescriptorValue::Kind::large_integer:
        return static_cast<double>(value->large_integer);
    default:
        return fallback;
    }
}

}  // namespace velmor::psd
