/*
 * Decodes a .NET binary serialization (NRBF) stream into a flat Graph and answers lookups on it.
 * Parser moves one read position forward through the bytes: read_record dispatches on the record
 * type, and the class and array readers call it again for nested values. Objects, values and texts
 * land in shared vectors of the graph and point to one another by index or object id, so a
 * reference may precede its target. Malformed input ends parsing with ParseError, whereas the
 * Graph lookups report a missing or mismatched item as null, empty or nullopt.
 */
#include "formats/nrbf/nrbf.h"

#include <cstring>
#include <limits>

namespace velmor::nrbf {

namespace {

// Caps the product of array lengths, which also keeps the later multiplication by an element size
// of at most 8 within 64 bits.
constexpr std::uint64_t kMaxArrayElements = std::uint64_t{1} << 40;

struct MemberType {
    std::uint8_t binary_type = 0;  // BinaryTypeEnumeration 0..7
    PrimitiveType primitive = PrimitiveType::null;  // for Primitive (0) and PrimitiveArray (7)
};

// Shared by the instances of a class: the record that defines the class creates it, and later type
// 1 records find it by id. When typed is false the stream gave no member types, so each member
// value is read as a full record.
struct ClassLayout {
    std::shared_ptr<ClassInfo> class_info;
    std::vector<MemberType> member_types;
    bool typed = false;
};

[[noreturn]] void fail(const char* message) { throw ParseError(message); }

// A byte that passes is cast straight to PrimitiveType. Null and string pass as well, so callers
// that cannot take them must refuse them.
bool valid_primitive(std::uint8_t type) noexcept { return type >= 1 && type <= 18 && type != 4; }

// What one record yields to the slot being filled: a value, a run of nulls covering several slots,
// or the end of the stream.
struct Outcome {
    enum class Kind { value, null_run, end } kind = Kind::value;
    Value value;
    std::uint64_t null_count = 0;
};

// The id is not looked up here, since its object may come later in the stream.
Value reference_to(std::int32_t id) {
    Value value;
    value.kind = ValueKind::reference;
    value.reference = id;
    return value;
}

}  // namespace

// Serves one run, which moves the graph out. The bytes are only viewed, so they must stay alive
// until run returns.
class Parser {
public:
    Parser(std::span<const std::uint8_t> bytes, std::size_t offset, const Limits& limits)
        : bytes_(bytes), pos_(offset), limits_(limits) {}

    Graph run();

private:
    Outcome read_record(std::uint64_t depth, bool null_runs_allowed);
    Value read_class(std::uint8_t record_type, std::uint64_t depth);
    Value read_binary_array(std::uint64_t depth);
    Value read_single_primitive_array();
    Value read_single_object_array(std::uint64_t depth);
    void read_object_elements(Object array, std::uint64_t count, std::uint64_t depth);
    PrimitiveType read_primitive_type();
    Value read_primitive(PrimitiveType type);
    std::uint64_t skip_primitive_elements(PrimitiveType type, std::uint64_t count);
    MemberType read_additional_info(std::uint8_t binary_type);
    std::int32_t read_count();
    std::string read_string();
    std::string read_char();
    std::uint32_t add_text(std::string text);
    const Object& add_object(Object object);
    std::uint32_t reserve_values(std::uint64_t count);

    // The subtraction cannot wrap because pos_ never passes the end: run checks the starting
    // offset, and later advances are checked against the bytes left.
    [[nodiscard]] std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    void need(std::size_t count) const {
        if (remaining() < count) {
            fail("NRBF stream is truncated");
        }
    }
    std::uint8_t read_u8() {
        need(1);
        return bytes_[pos_++];
    }
    // Builds the number by shifting, so the result does not depend on the byte order of the host.
    // The bytes 02 01 read as a 16-bit integer give 0x0102, or 258.
    template <typename T>
    T read_le() {
        need(sizeof(T));
        std::uint64_t raw = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            raw |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        }
        pos_ += sizeof(T);
        if constexpr (std::is_same_v<T, double>) {
            double value = 0;
            std::memcpy(&value, &raw, sizeof value);
            return value;
        } else if constexpr (std::is_same_v<T, float>) {
            // Narrowed to 32 bits first, so that memcpy takes the right half of raw on a
            // big-endian host too.
            const auto bits = static_cast<std::uint32_t>(raw);
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        } else {
            return static_cast<T>(raw);
        }
    }
    std::int32_t read_i32() { return read_le<std::int32_t>(); }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    Limits limits_;
    Graph graph_;
    // Keyed by the id of the object whose record defined the class, which is how type 1 records
    // name it.
    std::unordered_map<std::int32_t, std::shared_ptr<const ClassLayout>> metadata_;
};

Graph Parser::run() {
    // Must come before the first read, because remaining() relies on pos_ being within the bytes.
    if (pos_ > bytes_.size()) {
        fail("NRBF stream is truncated");
    }
    if (read_u8() != 0) {
        fail("NRBF stream does not start with a serialization header");
    }
    graph_.root_id = read_i32();
    (void)read_i32();  // HeaderId
    const std::int32_t major = read_i32();
    const std::int32_t minor = read_i32();
    if (major != 1 || minor != 0) {
        fail("NRBF serialization header has an unknown version");
    }
    // The top-level values can be dropped, as the readers have already entered their objects in
    // graph_. Only an end record stops the loop; running out of bytes throws.
    while (read_record(0, false).kind != Outcome::Kind::end) {
    }
    // Points just past the end record, counted from the start of bytes and not from the starting
    // offset.
    graph_.end_offset = pos_;
    // References can point forward, so they can be checked only once the whole stream is read.
    // Unresolved ones are counted, not treated as an error.
    std::uint64_t dangling = 0;
    for (const Value& value : graph_.values) {
        if (value.kind == ValueKind::reference && !graph_.object_index.contains(value.reference)) {
            ++dangling;
        }
    }
    graph_.dangling_references = dangling;
    return std::move(graph_);
}

// Reads one record along with the library records before it. Depth grows by one for each level of
// members or elements, and the limit keeps nested input from exhausting the stack. Null runs are
// accepted only for array elements, because a class member has a single slot to fill.
Outcome Parser::read_record(std::uint64_t depth, bool null_runs_allowed) {
    if (depth > limits_.max_depth) {
        fail("NRBF records nest too deeply");
    }
    Outcome outcome;
    // Libraries precede the record that uses them; a loop keeps input from driving recursion.
    std::uint8_t type = read_u8();
    while (type == 12) {
        const std::int32_t id = read_i32();
        // If a library id repeats, the later name replaces the earlier one.
        graph_.libraries[id] = read_string();
        type = read_u8();
    }
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        outcome.value = read_class(type, depth);
        return outcome;
    case 6: {
        // Strings are entered as objects with an id, so that later reference records can point to
        // the same text.
        Object object;
        object.kind = ObjectKind::string;
        object.id = read_i32();
        object.text_index = add_text(read_string());
        outcome.value = reference_to(add_object(std::move(object)).id);
        return outcome;
    }
    case 7:
        outcome.value = read_binary_array(depth);
        return outcome;
    case 8: {
        const PrimitiveType primitive = read_primitive_type();
        // Nulls and strings have record types of their own and are not accepted in this form.
        if (primitive == PrimitiveType::null || primitive == PrimitiveType::string) {
            fail("NRBF typed primitive is invalid");
        }
        outcome.value = read_primitive(primitive);
        return outcome;
    }
    case 9:
        outcome.value = reference_to(read_i32());
        return outcome;
    case 10:
        // A single null is the untouched Outcome: one value in its default state, the same state
        // reserve_values gives to new slots.
        return outcome;
    case 11:
        outcome.kind = Outcome::Kind::end;
        return outcome;
    case 13:
    case 14:
        if (!null_runs_allowed) {
            fail("NRBF null run outside an array");
        }
        outcome.kind = Outcome::Kind::null_run;
        // Type 13 stores the run length in one byte, type 14 in a 32-bit integer that must not be
        // negative.
        outcome.null_count = type == 13 ? std::uint64_t{read_u8()} : static_cast<std::uint64_t>(read_count());
        return outcome;
    case 15:
        outcome.value = read_single_primitive_array();
        return outcome;
    case 16:
    case 17:
        outcome.value = read_single_object_array(depth);
        return outcome;
    case 21:
    case 22:
        fail("NRBF remoting messages are not supported");
    default:
        fail("NRBF record type is invalid");
    }
}

// Appends count default values as one block and returns the index of the first. Comparing with the
// room left avoids overflow: with a limit of 100 and 90 in use, a count of 11 exceeds 10 and
// fails. The resize may move the vector, so callers must hold indexes, not pointers, into it.
std::uint32_t Parser::reserve_values(std::uint64_t count) {
    const std::uint64_t used = graph_.values.size();
    if (used > limits_.max_values || count > limits_.max_values - used ||
        used + count > std::numeric_limits<std::uint32_t>::max()) {
        fail("NRBF stream has too many values");
    }
    graph_.values.resize(static_cast<std::size_t>(used + count));
    return static_cast<std::uint32_t>(used);
}

// Type 1 reuses a layout already read, while types 2 to 5 carry the class name and members and
// define a new one. Either way the member values follow in the order of the names.
Value Parser::read_class(std::uint8_t record_type, std::uint64_t depth) {
    Object object;
    object.kind = ObjectKind::class_instance;
    object.id = read_i32();
    std::shared_ptr<const ClassLayout> layout;
    if (record_type == 1) {
        const std::int32_t metadata_id = read_i32();
        const auto found = metadata_.find(metadata_id);
        if (found == metadata_.end()) {
            fail("NRBF class refers to unknown metadata");
        }
        layout = found->second;
    } else {
        auto made = std::make_shared<ClassLayout>();
        made->class_info = std::make_shared<ClassInfo>();
        made->class_info->name = read_string();
        const std::int32_t count = read_count();
        // Each name takes at least its length byte, so a count above the bytes left cannot be met.
        // Checking this first keeps a false count from causing a huge allocation.
        if (static_cast<std::uint64_t>(count) > limits_.max_members ||
            static_cast<std::size_t>(count) > remaining()) {
            fail("NRBF class has too many members");
        }
        made->class_info->member_names.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            made->class_info->member_names.push_back(read_string());
        }
        if (record_type == 4 || record_type == 5) {
            // The type bytes of the members come first as a block, followed by their extra
            // information in the same order, hence the two passes.
            std::vector<std::uint8_t> binary_types(static_cast<std::size_t>(count));
            for (std::uint8_t& binary_type : binary_types) {
                binary_type = read_u8();
            }
            made->member_types.reserve(binary_types.size());
            for (const std::uint8_t binary_type : binary_types) {
                made->member_types.push_back(read_additional_info(binary_type));
            }
            made->typed = true;
        }
        // Types 2 and 4 carry no library id.
        if (record_type == 3 || record_type == 5) {
            made->class_info->library_id = read_i32();
        }
        layout = made;
        // Registered before the members are read, because a nested member may be an instance of
        // the same class. In a linked list, the second node can be a type 1 record naming the
        // first.
        metadata_[object.id] = layout;
    }
    const std::size_t members = layout->class_info->member_names.size();
    object.class_info = layout->class_info;
    // Reserving before any member is read keeps the slots of this object contiguous. An object
    // with 2 members may take slots 0 and 1, and a nested one with 3 then gets 2 to 4.
    object.first_value = reserve_values(members);
    object.value_count = static_cast<std::uint32_t>(members);
    const std::uint32_t first = object.first_value;
    // The id is copied out because nested objects may make the vector move and leave the returned
    // reference dangling.
    const std::int32_t id = add_object(std::move(object)).id;
    for (std::size_t i = 0; i < members; ++i) {
        Value value;
        // A member declared as primitive is stored bare, with no record type byte in front. Other
        // members come as full records.
        if (layout->typed && i < layout->member_types.size() && layout->member_types[i].binary_type == 0) {
            value = read_primitive(layout->member_types[i].primitive);
        } else {
            const Outcome outcome = read_record(depth + 1, false);
            if (outcome.kind == Outcome::Kind::end) {
                fail("NRBF member value is invalid");
            }
            value = outcome.value;
        }
        // Indexed afresh for each member, since reading a nested record may have moved the values.
        graph_.values[first + i] = value;
    }
    return reference_to(id);
}

Value Parser::read_binary_array(std::uint64_t depth) {
    Object object;
    object.id = read_i32();
    const std::uint8_t array_type = read_u8();
    // Types 0 to 5 exist; those from 3 up also carry lower bounds, which are read below to stay in
    // step and then discarded.
    if (array_type >= 6) {
        fail("NRBF array type is invalid");
    }
    const std::int32_t rank = read_count();
    if (rank < 1 || rank > 32) {
        fail("NRBF array rank is invalid");
    }
    std::uint64_t product = 1;
    for (std::int32_t i = 0; i < rank; ++i) {
        const std::int32_t length = read_count();
        const auto n = static_cast<std::uint64_t>(length);
        // Tests by division so that the product cannot overflow. With a product of 2^20 and a next
        // length of 2^21, the cap divided by that length is 2^19, which is smaller, so the array
        // is refused. A length of zero makes the whole array empty.
        if (n != 0 && kMaxArrayElements / n < product) {
            fail("NRBF array is too large");
        }
        product *= n;
        object.lengths.push_back(length);
    }
    if (array_type >= 3) {
        for (std::int32_t i = 0; i < rank; ++i) {
            (void)read_i32();  // lower bound
        }
    }
    const std::uint8_t binary_type = read_u8();
    const MemberType element = read_additional_info(binary_type);
    object.element_count = product;
    // Primitive elements are not turned into values. Only the position and byte length of their
    // data are kept, so a caller needs the original bytes to read them.
    if (element.binary_type == 0) {
        object.kind = ObjectKind::primitive_array;
        object.element_type = element.primitive;
        object.data_offset = pos_;
        object.data_length = skip_primitive_elements(element.primitive, product);
        return reference_to(add_object(std::move(object)).id);
    }
    object.kind = ObjectKind::object_array;
    // Saved now because the object is moved away in the next call.
    const std::int32_t id = object.id;
    read_object_elements(std::move(object), product, depth);
    return reference_to(id);
}

Value Parser::read_single_primitive_array() {
    Object object;
    object.kind = ObjectKind::primitive_array;
    object.id = read_i32();
    const std::int32_t length = read_count();
    const PrimitiveType type = read_primitive_type();
    // Null is refused as well, but further on, by skip_primitive_elements.
    if (type == PrimitiveType::string) {
        fail("NRBF primitive array type is invalid");
    }
    object.lengths = {length};
    object.element_count = static_cast<std::uint64_t>(length);
    object.element_type = type;
    object.data_offset = pos_;
    object.data_length = skip_primitive_elements(type, object.element_count);
    return reference_to(add_object(std::move(object)).id);
}

// Serves record types 16 and 17 alike: neither carries element type information, and the elements
// are read as records in both cases.
Value Parser::read_single_object_array(std::uint64_t depth) {
    Object object;
    object.kind = ObjectKind::object_array;
    object.id = read_i32();
    const std::int32_t length = read_count();
    object.lengths = {length};
    object.element_count = static_cast<std::uint64_t>(length);
    const std::int32_t id = object.id;
    read_object_elements(std::move(object), static_cast<std::uint64_t>(length), depth);
    return reference_to(id);
}

// Enters the array in the graph before its elements, so its id is claimed and its block of slots
// reserved before nested objects add their own. The slots are then filled from records, where one
// null run can cover several.
void Parser::read_object_elements(Object array, std::uint64_t count, std::uint64_t depth) {
    const std::uint32_t first = reserve_values(count);
    array.first_value = first;
    array.value_count = static_cast<std::uint32_t>(count);
    add_object(std::move(array));
    std::uint64_t slot = 0;
    while (slot < count) {
        const Outcome outcome = read_record(depth + 1, true);
        switch (outcome.kind) {
        case Outcome::Kind::value:
            graph_.values[first + slot] = outcome.value;
            ++slot;
            break;
        case Outcome::Kind::null_run:
            // With 5 elements and 3 filled, a run of 2 completes the array and a run of 3 fails. A
            // run of zero is refused because it would fill nothing.
            if (outcome.null_count == 0 || outcome.null_count > count - slot) {
                fail("NRBF null run overruns its array");
            }
            // The skipped slots keep the default value that reserve_values gave them.
            slot += outcome.null_count;
            break;
        case Outcome::Kind::end:
            fail("NRBF array ends early");
        }
    }
}

PrimitiveType Parser::read_primitive_type() {
    const std::uint8_t type = read_u8();
    if (!valid_primitive(type)) {
        fail("NRBF primitive type is invalid");
    }
    return static_cast<PrimitiveType>(type);
}

// Reads a bare value whose type is already known. Numbers go into the field that matches their
// kind, while characters, decimals and strings go to the shared texts and leave an index.
Value Parser::read_primitive(PrimitiveType type) {
    Value value;
    value.primitive = type;
    switch (type) {
    case PrimitiveType::boolean:
        value.kind = ValueKind::boolean;
        value.u = read_u8() != 0 ? 1 : 0;
        break;
    case PrimitiveType::byte:
        value.kind = ValueKind::unsigned_integer;
        value.u = read_u8();
        break;
    case PrimitiveType::sbyte:
        value.kind = ValueKind::signed_integer;
        value.i = static_cast<std::int8_t>(read_u8());
        break;
    case PrimitiveType::int16:
        value.kind = ValueKind::signed_integer;
        value.i = read_le<std::int16_t>();
        break;
    case PrimitiveType::int32:
        value.kind = ValueKind::signed_integer;
        value.i = read_le<std::int32_t>();
        break;
    case PrimitiveType::int64:
    case PrimitiveType::time_span:
        value.kind = ValueKind::signed_integer;
        value.i = read_le<std::int64_t>();
        break;
    case PrimitiveType::uint16:
        value.kind = ValueKind::unsigned_integer;
        value.u = read_le<std::uint16_t>();
        break;
    case PrimitiveType::uint32:
        value.kind = ValueKind::unsigned_integer;
        value.u = read_le<std::uint32_t>();
        break;
    case PrimitiveType::uint64:
    // Kept as the raw 64 bits; a date is not split into its parts here.
    case PrimitiveType::date_time:
        value.kind = ValueKind::unsigned_integer;
        value.u = read_le<std::uint64_t>();
        break;
    case PrimitiveType::single:
        value.kind = ValueKind::real;
        value.real = static_cast<double>(read_le<float>());
        break;
    case PrimitiveType::double_:
        value.kind = ValueKind::real;
        value.real = read_le<double>();
        break;
    case PrimitiveType::char_:
        value.kind = ValueKind::text;
        value.text = add_text(read_char());
        break;
    // The stream holds a decimal as length-prefixed text, and it is kept that way, with no
    // conversion to a number.
    case PrimitiveType::decimal:
    case PrimitiveType::string:
        value.kind = ValueKind::text;
        value.text = add_text(read_string());
        break;
    default:
        // Member types are checked when read; Null reaches here only from them.
        fail("NRBF member type is invalid");
    }
    return value;
}

// Moves past the elements and returns how many bytes they take. Types of fixed size are skipped in
// one step, the others one by one.
std::uint64_t Parser::skip_primitive_elements(PrimitiveType type, std::uint64_t count) {
    const std::size_t size = primitive_size(type);
    if (size != 0) {
        // Divides instead of multiplying, so a large count cannot overflow: 10 bytes left hold 2
        // elements of size 4, and a count of 3 fails.
        if (remaining() / size < count) {
            fail("NRBF primitive array is truncated");
        }
        pos_ += static_cast<std::size_t>(count) * size;
        return count * size;
    }
    // Elements of varying size take at least one byte each, so a count above the bytes left is
    // refused before the loop starts.
    if (type == PrimitiveType::null || remaining() < count) {
        fail("NRBF primitive array is invalid");
    }
    const std::size_t start = pos_;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (type == PrimitiveType::char_) {
            (void)read_char();
        } else {
            (void)read_string();
        }
    }
    return pos_ - start;
}

// Reads what follows a type byte, which must be consumed in full even where it is not kept, or the
// next read would start in the wrong place. The names for types 3 and 4 and the library id for
// type 4 are dropped.
MemberType Parser::read_additional_info(std::uint8_t binary_type) {
    if (binary_type > 7) {
        fail("NRBF binary type is invalid");
    }
    MemberType type;
    type.binary_type = binary_type;
    switch (binary_type) {
    case 0:
    case 7:
        type.primitive = read_primitive_type();
        // Type 0 values are read bare, where null and string are not accepted. Type 7 describes an
        // array that arrives as its own record, so the check is left to that record.
        if (binary_type == 0 && (type.primitive == PrimitiveType::null || type.primitive == PrimitiveType::string)) {
            fail("NRBF member type is invalid");
        }
        break;
    case 3:
        (void)read_string();
        break;
    case 4:
        (void)read_string();
        (void)read_i32();
        break;
    default:
        break;
    }
    return type;
}

std::int32_t Parser::read_count() {
    const std::int32_t count = read_i32();
    if (count < 0) {
        fail("NRBF stream has a negative count");
    }
    return count;
}

// The length comes first, seven bits per byte with the lowest group first, and a set high bit
// means another byte follows. The bytes AC 02 give 44 + 2 * 128 = 300. The text is copied as it
// stands, with no check of its encoding.
std::string Parser::read_string() {
    std::uint32_t length = 0;
    for (int i = 0;; ++i) {
        const std::uint8_t byte = read_u8();
        if (i == 4) {
            // Four bytes supply 28 bits and the fifth may add three more, so a length cannot
            // exceed 2^31 - 1.
            if (byte > 7) {
                fail("NRBF string length is malformed");
            }
            length |= std::uint32_t{byte} << 28;
            break;
        }
        length |= std::uint32_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    need(length);
    std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return text;
}

// Takes the length of one UTF-8 character from its lead byte: E2 calls for two more bytes, 41 for
// none. The following bytes are not checked for being continuation bytes.
std::string Parser::read_char() {
    const std::uint8_t lead = read_u8();
    std::size_t extra = 0;
    if (lead >= 0xF0) {
        extra = 3;
    } else if (lead >= 0xE0) {
        extra = 2;
    } else if (lead >= 0xC0) {
        extra = 1;
    }
    need(extra);
    std::string text(1, static_cast<char>(lead));
    text.append(reinterpret_cast<const char*>(bytes_.data() + pos_), extra);
    pos_ += extra;
    return text;
}

std::uint32_t Parser::add_text(std::string text) {
    if (graph_.texts.size() >= std::numeric_limits<std::uint32_t>::max()) {
        fail("NRBF stream has too many strings");
    }
    graph_.texts.push_back(std::move(text));
    return static_cast<std::uint32_t>(graph_.texts.size() - 1);
}

// Ids must be unique and not zero, though negative ones are accepted. The returned reference lasts
// only until the next object is added.
const Object& Parser::add_object(Object object) {
    if (graph_.objects.size() >= limits_.max_objects) {
        fail("NRBF stream has too many objects");
    }
    if (object.id == 0 || graph_.object_index.contains(object.id)) {
        fail("NRBF object id is missing or repeated");
    }
    // Both the index and the map entry take the size before push_back, which is the position the
    // object is about to get.
    object.index = graph_.objects.size();
    graph_.object_index.emplace(object.id, graph_.objects.size());
    graph_.objects.push_back(std::move(object));
    return graph_.objects.back();
}

const std::string& Object::class_name() const noexcept {
    // A static string lets the method return a reference even for an object that has no class.
    static const std::string empty;
    return class_info ? class_info->name : empty;
}

const Object* Graph::find(int id) const noexcept {
    const auto found = object_index.find(id);
    return found == object_index.end() ? nullptr : &objects[found->second];
}

// Strings and primitive arrays own no slots and give an empty span. The range is checked by
// subtraction, so a large value_count cannot wrap past the test.
std::span<const Value> Graph::values_of(const Object& object) const noexcept {
    if (object.kind != ObjectKind::class_instance && object.kind != ObjectKind::object_array) {
        return {};
    }
    if (object.first_value > values.size() || object.value_count > values.size() - object.first_value) {
        return {};
    }
    return std::span<const Value>(values).subspan(object.first_value, object.value_count);
}

// Searches the names in order, so the first match wins if a name repeats. A null result means
// there is no such member; a member that holds null still gives a pointer to its slot.
const Value* Graph::member(const Object& object, std::string_view name) const noexcept {
    if (object.kind != ObjectKind::class_instance || !object.class_info) {
        return nullptr;
    }
    const std::span<const Value> slots = values_of(object);
    const std::vector<std::string>& names = object.class_info->member_names;
    const std::size_t n = std::min(names.size(), slots.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (names[i] == name) {
            return &slots[i];
        }
    }
    return nullptr;
}

// Accepts a null pointer so that the result of member can be passed straight in. A reference to an
// id the graph does not hold also gives null.
const Object* Graph::object(const Value* value) const noexcept {
    if (value == nullptr || value->kind != ValueKind::reference) {
        return nullptr;
    }
    return find(value->reference);
}

const Object* Graph::member_object(const Object& object_, std::string_view name) const noexcept {
    return object(member(object_, name));
}

const std::string& Graph::text(std::uint32_t index) const noexcept {
    static const std::string empty;
    return index < texts.size() ? texts[index] : empty;
}

// Text can sit in the value itself, as for characters and decimals, or in a string object it
// refers to; both forms are handled. The view points into the graph and must not outlive it.
std::optional<std::string_view> Graph::string_value(const Value* value) const noexcept {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->kind == ValueKind::text) {
        return std::string_view(text(value->text));
    }
    const Object* target = object(value);
    if (target == nullptr || target->kind != ObjectKind::string) {
        return std::nullopt;
    }
    return std::string_view(text(target->text_index));
}

std::optional<std::string_view> Graph::member_string(const Object& object_, std::string_view name) const noexcept {
    return string_value(member(object_, name));
}

// Booleans count as 0 or 1. An unsigned value of 2^63 or more does not fit the result and gives
// nullopt, as do reals, text and references.
std::optional<std::int64_t> Graph::integer_value(const Value* value) noexcept {
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (value->kind) {
    case ValueKind::boolean:
        return value->u != 0 ? 1 : 0;
    case ValueKind::signed_integer:
        return value->i;
    case ValueKind::unsigned_integer:
        if (value->u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(value->u);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Falls back to integers, where nonzero is true, and inherits the null check and range limit of
// integer_value.
std::optional<bool> Graph::bool_value(const Value* value) noexcept {
    if (value != nullptr && value->kind == ValueKind::boolean) {
        return value->u != 0;
    }
    const std::optional<std::int64_t> integer = integer_value(value);
    if (!integer) {
        return std::nullopt;
    }
    return *integer != 0;
}

std::optional<std::int64_t> Graph::member_integer(const Object& object_, std::string_view name) const noexcept {
    return integer_value(member(object_, name));
}

std::optional<bool> Graph::member_bool(const Object& object_, std::string_view name) const noexcept {
    return bool_value(member(object_, name));
}

// The starting offset may lie anywhere within bytes, and the offsets stored in the graph count
// from the start of bytes.
Graph parse(std::span<const std::uint8_t> bytes, std::size_t offset, const Limits& limits) {
    Parser parser(bytes, offset, limits);
    return parser.run();
}

// A cheap test of the header alone, with the same conditions run applies; the records after it can
// still fail to parse. The 17 bytes are the type byte and four 32-bit integers, which puts the
// version numbers at 9 and 13.
bool looks_like_stream(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    if (offset > bytes.size() || bytes.size() - offset < 17 || bytes[offset] != 0) {
        return false;
    }
    const auto i32_at = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
                                         (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24));
    };
    return i32_at(offset + 9) == 1 && i32_at(offset + 13) == 0;
}

// Zero means the type has no fixed size, and skip_primitive_elements then walks the elements or
// refuses the type.
std::size_t primitive_size(PrimitiveType type) noexcept {
    switch (type) {
    case PrimitiveType::boolean:
    case PrimitiveType::byte:
    case PrimitiveType::sbyte:
        return 1;
    case PrimitiveType::int16:
    case PrimitiveType::uint16:
        return 2;
    case PrimitiveType::int32:
    case PrimitiveType::uint32:
    case PrimitiveType::single:
        return 4;
    case PrimitiveType::double_:
    case PrimitiveType::int64:
    case PrimitiveType::time_span:
    case PrimitiveType::date_time:
    case PrimitiveType::uint64:
        return 8;
    default:
        return 0;
    }
}

}  // namespace velmor::nrbf
