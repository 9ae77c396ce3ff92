/*
 * Decodes a binary document tree into nested AfClass nodes and offers typed lookups on the result.
 * parse_tree checks the header, then hands the root to TreeReader, where read_fields, read_value
 * and read_class_element call one another down the nesting. They all advance one shared cursor, so
 * every value must consume exactly its own bytes, even when its content is dropped as AfSkipped;
 * otherwise the next field would start at the wrong place. Malformed input ends the parse with an
 * exception. The AfClass accessors at the end search by tag and return a fallback or empty result
 * when a field is absent or holds another type.
 */
#include "formats/af/af_tree.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "formats/little_endian_stream.h"

namespace velmor::af {

namespace {

// Upper bound for element counts and string lengths, inclusive. It also keeps the 64-bit products
// of count and element size below far from overflow.
constexpr std::uint32_t kMaxCount = 16777216;
// Each nested class costs several stack frames, so this bounds recursion on deeply nested input.
constexpr int kMaxDepth = 512;
constexpr std::uint64_t kMaxClasses = 2000000;
// Counts individual numbers, not tuples. Longer tuple arrays are stepped over rather than stored.
constexpr std::size_t kMaxTupleValues = 4096;
constexpr std::uint64_t kMaxCurveBytes = 4194304;
// Caps only the memory reserved up front for a class list. The list can still grow past it, but
// then each further element has been read from input first.
constexpr std::size_t kListReserve = 4096;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

// Holds the state of one parse: the cursor, the shared classes seen so far by id, and the running
// class total. Ids and the total last as long as the reader, so each tree needs its own instance.
class TreeReader {
public:
    explicit TreeReader(std::span<const std::uint8_t> bytes) : in_(bytes, "Affinity document tree is truncated") {}

    LittleEndianReader& in() noexcept { return in_; }

    std::uint32_t read_count() {
        const std::uint32_t count = in_.read_u32();
        if (count > kMaxCount) {
            fail("Affinity document tree has an implausible array");
        }
        return count;
    }

    // Reads a 32-bit length followed by that many raw bytes. The bytes are copied unchanged, with
    // no terminator expected and no encoding check.
    std::string read_one_string() {
        const std::uint32_t length = in_.read_u32();
        if (length > kMaxCount) {
            fail("Affinity document tree has an implausible string");
        }
        // Must precede the direct access to the data pointer, because that access and the manual
        // offset change do no checking of their own.
        in_.require(length);
        std::string text(reinterpret_cast<const char*>(in_.data + in_.offset), length);
        in_.offset += length;
        return text;
    }

    // Compares with the size of the whole input, not with what is left, so this is a coarse
    // filter. Callers still call require before touching the bytes.
    std::uint32_t read_length() {
        const std::uint32_t length = in_.read_u32();
        if (length > in_.size) {
            fail("Affinity document tree has an implausible length");
        }
        return length;
    }

    void read_fields(AfClass& into, bool tagged, int depth);

private:
    AfValue read_value(std::uint8_t type, bool array, int depth);
    AfClassPtr read_class_element(std::uint8_t type, bool in_array, std::uint32_t array_tag, int depth);
    // Nodes for nested classes come from here so that the total across the whole tree is bounded,
    // not just the depth.
    AfClassPtr new_class() {
        if (++class_count_ > kMaxClasses) {
            fail("Affinity document tree is implausibly large");
        }
        return std::make_shared<AfClass>();
    }

    std::uint64_t read_sized(unsigned bytes) {
        switch (bytes) {
            case 1: return in_.read_u8();
            case 2: return in_.read_u16();
            case 4: return in_.read_u32();
            default: return in_.read_u64();
        }
    }
    // Narrowing to the stored width first makes the sign bit count: a one-byte 0xFF becomes -1,
    // whereas a plain widening would give 255.
    static long long signed_of(std::uint64_t raw, unsigned bytes) {
        switch (bytes) {
            case 1: return static_cast<std::int8_t>(raw);
            case 2: return static_cast<std::int16_t>(raw);
            case 4: return static_cast<std::int32_t>(raw);
            default: return static_cast<std::int64_t>(raw);
        }
    }
    double read_f32() {
        const std::uint32_t raw = in_.read_u32();
        float value = 0;
        // Copies the bit pattern instead of converting the integer's numeric value. Widening the
        // float to double afterwards is exact.
        std::memcpy(&value, &raw, 4);
        return value;
    }
    double read_f64() {
        const std::uint64_t raw = in_.read_u64();
        double value = 0;
        std::memcpy(&value, &raw, 8);
        return value;
    }

    LittleEndianReader in_;
    std::map<std::uint32_t, AfClassPtr> shared_;
    // Ids whose bodies are still being read. An id is added before its body and removed after it.
    std::set<std::uint32_t> shared_in_progress_;
    std::uint64_t class_count_ = 0;
};

// Appends fields to the node until a zero type byte closes it. Fields keep their input order and
// repeated tags are all stored. Untagged bodies have no tag word between the type byte and the
// value, so a wrong tagged argument would misread everything that follows.
void TreeReader::read_fields(AfClass& into, bool tagged, int depth) {
    if (depth > kMaxDepth) {
        fail("Affinity document tree nests too deeply");
    }
    for (;;) {
        if (in_.remaining() == 0) {
            fail("Affinity document tree is truncated");
        }
        const std::uint8_t byte = in_.read_u8();
        // The low seven bits give the type and the top bit marks an array: 0x89 is an array of
        // type 9, and 0x09 is a single value of the same type.
        const std::uint8_t type = byte & 0x7F;
        const bool array = (byte & 0x80) != 0;
        if (type == 0) {
            return;
        }
        if (type > 119) {
            fail("Affinity document tree has an unknown field type");
        }
        AfField field;
        if (tagged) {
            field.tag = in_.read_u32();
        }
        field.value = read_value(type, array, depth);
        into.fields.push_back(std::move(field));
    }
}

// Picks the layout from the type number and returns the decoded value, or AfSkipped where the
// bytes are consumed but not kept. The type 117 code at the end is reached by elimination, so any
// newly accepted type needs its own branch before it.
AfValue TreeReader::read_value(std::uint8_t type, bool array, int depth) {
    if ((type >= 11 && type <= 20) || (type >= 26 && type <= 30) || type == 118 || type == 119) {
        fail("Affinity document tree has an unhandled field type");
    }
    // Integer scalars.
    if ((type >= 1 && type <= 8) || type == 47 || type == 52) {
        unsigned bytes = 4;
        bool is_signed = false;
        if (type <= 8) {
            static constexpr unsigned kSizes[] = {1, 2, 4, 8};
            // Types 1 to 4 are unsigned and 5 to 8 signed, both running through the widths 1, 2, 4
            // and 8. Type 7 gives index 6 % 4 = 2, so four bytes, signed. Types 47 and 52 keep the
            // defaults of four bytes, unsigned.
            bytes = kSizes[(type - 1) % 4];
            is_signed = type >= 5;
        }
        const auto one = [&]() -> long long {
            const std::uint64_t raw = read_sized(bytes);
            return is_signed ? signed_of(raw, bytes) : static_cast<long long>(raw);
        };
        if (!array) {
            return one();
        }
        const std::uint32_t count = read_count();
        // Checking the bytes before allocating means a large count in a short input cannot trigger
        // a large allocation.
        in_.require(std::uint64_t{count} * bytes);
        std::vector<long long> values(count);
        for (long long& value : values) {
            value = one();
        }
        return values;
    }
    if (type == 9 || type == 10) {
        const auto one = [&] { return type == 9 ? read_f32() : read_f64(); };
        if (!array) {
            return one();
        }
        const std::uint32_t count = read_count();
        in_.require(std::uint64_t{count} * (type == 9 ? 4 : 8));
        std::vector<double> values(count);
        for (double& value : values) {
            value = one();
        }
        return values;
    }
    if (type >= 21 && type <= 25) {
        // Types 21 to 25 hold 2 to 6 integers per tuple.
        const unsigned n = type - 19u;
        if (!array) {
            std::vector<long long> values(n);
            for (long long& value : values) {
                value = in_.read_i32();
            }
            return values;
        }
        const std::uint32_t count = read_count();
        in_.skip(std::uint64_t{count} * n * 4);
        return AfSkipped{};
    }
    if ((type >= 31 && type <= 35) || (type >= 36 && type <= 40)) {
        const bool doubles = type >= 36;
        // Both ranges map to tuples of 2 to 6 numbers: type 32 is three floats, 32 - 29, and type
        // 37 is three doubles, 37 - 34.
        const unsigned n = doubles ? type - 34u : type - 29u;
        const unsigned size = doubles ? 8 : 4;
        const auto one = [&] { return doubles ? read_f64() : read_f32(); };
        if (!array) {
            std::vector<double> values(n);
            for (double& value : values) {
                value = one();
            }
            return values;
        }
        // Tuples are stored flat, one after another. With n = 3, a count of 1365 gives 4095 values
        // and is kept, while 1366 gives 4098 and is skipped.
        const std::uint64_t total = std::uint64_t{read_count()} * n;
        if (total > kMaxTupleValues) {
            in_.skip(total * size);
            return AfSkipped{};
        }
        in_.require(total * size);
        std::vector<double> values(total);
        for (double& value : values) {
            value = one();
        }
        return values;
    }
    if (type == 41) {
        if (!array) {
            return in_.read_u8() != 0;
        }
        const std::uint32_t count = read_count();
        // Flags are packed eight to a byte, lowest bit first, and the size rounds up. Ten flags
        // take (10 + 7) / 8 = 2 bytes, and flag 9 is bit 1 of the second byte.
        const std::uint64_t bytes = (std::uint64_t{count} + 7) / 8;
        in_.require(bytes);
        std::vector<long long> values(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            values[i] = (in_.data[in_.offset + i / 8] >> (i % 8)) & 1;
        }
        in_.offset += bytes;
        return values;
    }
    if (type == 42) {
        if (!array) {
            AfEnum value;
            value.value = in_.read_u16();
            value.version = in_.read_u16();
            return value;
        }
        // An array carries one 16-bit word after the count, which is discarded, and then one
        // 16-bit value per element. The result is a plain integer list, not a list of AfEnum.
        const std::uint32_t count = read_count();
        (void)in_.read_u16();
        in_.require(std::uint64_t{count} * 2);
        std::vector<long long> values(count);
        for (long long& value : values) {
            value = in_.read_u16();
        }
        return values;
    }
    if (type == 43 || type == 46) {
        if (!array) {
            return read_one_string();
        }
        in_.skip(4);
        const std::uint32_t count = read_count();
        // Strings vary in length, so the only way past the array is to read each one.
        for (std::uint32_t i = 0; i < count; ++i) {
            (void)read_one_string();
        }
        return AfSkipped{};
    }
    if (type == 44) {
        if (!array) {
            const std::uint16_t element = in_.read_u16();
            if (element == 0) {
                return AfSkipped{};
            }
            in_.require(element);
            AfCurveArray curve{element,
                               std::vector<std::uint8_t>(in_.data + in_.offset, in_.data + in_.offset + element)};
            in_.offset += element;
            return curve;
        }
        const std::uint32_t count = read_count();
        const std::uint16_t element = in_.read_u16();
        const std::uint64_t total = std::uint64_t{count} * element;
        // An empty array and one above the limit both end as AfSkipped. Otherwise the records stay
        // as one block of bytes, with the element size kept beside it to split them again.
        if (total < 1 || total > kMaxCurveBytes) {
            in_.skip(total);
            return AfSkipped{};
        }
        in_.require(total);
        AfCurveArray curve{element, std::vector<std::uint8_t>(in_.data + in_.offset, in_.data + in_.offset + total)};
        in_.offset += total;
        return curve;
    }
    if (type == 45) {
        if (array) {
            fail("Affinity document tree has an invalid binary array");
        }
        const std::uint32_t length = read_length();
        in_.require(length);
        std::vector<std::uint8_t> bytes(in_.data + in_.offset, in_.data + in_.offset + length);
        in_.offset += length;
        return bytes;
    }
    if (type >= 48 && type <= 50) {
        if (!array) {
            return read_class_element(type, false, 0, depth);
        }
        const std::uint32_t count = read_count();
        std::uint32_t array_tag = 0;
        // Type 50 arrays store the class tag once, ahead of the elements, so it is passed down to
        // each of them.
        if (type == 50) {
            array_tag = in_.read_u32();
            in_.skip(2);
        }
        // read_class_element leaves the depth test to this point for array elements, so it runs
        // once per list. An empty list is allowed at the limit.
        if (count > 0 && depth >= kMaxDepth) {
            fail("Affinity document tree nests too deeply");
        }
        std::vector<AfClassPtr> list;
        list.reserve(std::min<std::size_t>(count, kListReserve));
        for (std::uint32_t i = 0; i < count; ++i) {
            list.push_back(read_class_element(type, true, array_tag, depth));
        }
        return list;
    }
    if (type == 51) {
        if (array) {
            fail("Affinity document tree has an invalid embedded array");
        }
        AfEmbedded embedded;
        embedded.kind = in_.read_u32();
        const std::uint32_t length = read_length();
        in_.require(length);
        embedded.stream_name.assign(reinterpret_cast<const char*>(in_.data + in_.offset), length);
        in_.offset += length;
        return embedded;
    }
    if (type >= 53 && type <= 116) {
        // The type number itself encodes the size, from 1 byte at type 53 to 64 at type 116.
        // Single values of up to 7 bytes are skipped; from type 60, 8 bytes, they are kept.
        const unsigned n = type - 52u;
        if (array) {
            const std::uint32_t count = read_count();
            in_.skip(std::uint64_t{count} * n);
            return AfSkipped{};
        }
        if (type <= 59) {
            in_.skip(n);
            return AfSkipped{};
        }
        in_.require(n);
        std::vector<std::uint8_t> bytes(in_.data + in_.offset, in_.data + in_.offset + n);
        in_.offset += n;
        return bytes;
    }
    // type 117
    if (array) {
        fail("Affinity document tree has an invalid flags array");
    }
    in_.skip(2);
    const std::uint8_t n = in_.read_u8();
    if (n > 8) {
        fail("Affinity document tree has an invalid flags count");
    }
    in_.require(n);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i) {
        // Assembles the value with the lowest byte first: n = 2 with bytes 0x34 0x12 gives 0x1234.
        // With n = 0 the result is 0.
        value |= std::uint64_t{in_.data[in_.offset + i]} << (8 * i);
    }
    in_.offset += n;
    return static_cast<long long>(value);
}

// Reads one class in one of three forms. Type 48 has no flag byte and untagged fields; type 50 has
// a presence flag and a tag; type 49 can be null, a definition with an id, or a reference to an
// earlier id. A null pointer is a valid result, so callers must expect it in fields and lists.
AfClassPtr TreeReader::read_class_element(std::uint8_t type, bool in_array, std::uint32_t array_tag, int depth) {
    if (!in_array && depth >= kMaxDepth) {
        fail("Affinity document tree nests too deeply");
    }
    if (type == 48) {
        AfClassPtr node = new_class();
        read_fields(*node, false, depth + 1);
        return node;
    }
    const std::uint8_t flag = in_.read_u8();
    if (type == 50) {
        if (flag == 0) {
            return nullptr;
        }
        if (flag != 1) {
            fail("Affinity document tree has an invalid class");
        }
        AfClassPtr node = new_class();
        if (in_array) {
            node->tag = array_tag;
        } else {
            node->tag = in_.read_u32();
            in_.skip(2);
        }
        read_fields(*node, true, depth + 1);
        return node;
    }
    // type 49: shared classes
    if (flag == 0) {
        return nullptr;
    }
    if (flag == 2) {
        const std::uint32_t id = in_.read_u32();
        // A class referring to itself while its body is read would make a cycle.
        if (shared_in_progress_.contains(id)) {
            fail("Affinity document tree has an invalid shared class");
        }
        const auto found = shared_.find(id);
        // An id that has not been defined yet gives null, just like an explicit null. A found id
        // returns the same node, so several parents may share it.
        return found != shared_.end() ? found->second : nullptr;
    }
    if (flag != 1) {
        fail("Affinity document tree has an invalid shared class");
    }
    const std::uint32_t id = in_.read_u32();
    AfClassPtr node = new_class();
    node->shared_id = id;
    // Defining an id again replaces the entry for later references; nodes already handed out stay
    // as they were.
    shared_[id] = node;
    shared_in_progress_.insert(id);
    bool tag_set = false;
    // The body is a run of blocks. Kind 0 may repeat and its fields are discarded; kind 1 or 2
    // supplies the kept fields and ends the run. The first tag met wins, so a kind 0 block with
    // tag 5 followed by a kind 1 block with tag 9 leaves the node tagged 5.
    for (;;) {
        const std::uint8_t kind = in_.read_u8();
        if (kind == 0) {
            const std::uint32_t block_tag = in_.read_u32();
            in_.skip(2);
            if (!tag_set) {
                node->tag = block_tag;
                tag_set = true;
            }
            AfClass dropped;
            // The block has no length prefix, so it must be parsed to find its end. Shared classes
            // defined inside it are still registered and can be referenced later.
            read_fields(dropped, true, depth + 1);
            continue;
        }
        if (kind == 1) {
            const std::uint32_t block_tag = in_.read_u32();
            if (!tag_set) {
                node->tag = block_tag;
            }
            read_fields(*node, true, depth + 1);
            break;
        }
        if (kind == 2) {
            read_fields(*node, true, depth + 1);
            break;
        }
        throw std::runtime_error("Affinity document tree has an invalid class type flag " + std::to_string(kind) +
                                 " at offset " + std::to_string(in_.position()));
    }
    shared_in_progress_.erase(id);
    return node;
}

// Reads the fixed header and then the root's fields at depth 0. The size test must come first
// because the signature bytes are indexed directly. Bytes after the root's closing zero are not
// examined.
AfDocument parse_tree(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        fail("Affinity document tree is truncated");
    }
    if (bytes[0] != 0x00 || bytes[1] != 0xFF || bytes[2] != 0x4B || bytes[3] != 0x53) {
        fail("Affinity document tree has a bad header");
    }
    TreeReader reader(bytes);
    LittleEndianReader& in = reader.in();
    in.skip(4);
    const std::uint16_t header_version = in.read_u16();
    AfDocument document;
    document.root_tag = in.read_u32();
    in.skip(2);
    // The extra word is present only for header versions above 1. Reading it for version 1 would
    // swallow the start of the root's fields.
    if (header_version > 1) {
        document.format_version = in.read_u32();
    }
    document.root = std::make_shared<AfClass>();
    document.root->tag = document.root_tag;
    reader.read_fields(*document.root, true, 0);
    return document;
}

// Linear search that returns the first match, so later duplicates of a tag are hidden from all the
// accessors below. The pointer refers into fields and stops being valid if that vector is changed.
const AfField* AfClass::field(std::uint32_t wanted) const noexcept {
    for (const AfField& entry : fields) {
        if (entry.tag == wanted) {
            return &entry;
        }
    }
    return nullptr;
}

// Null can mean a missing tag, a value of another type, such as a class list, or a class stored as
// null.
AfClassPtr AfClass::child_class(std::uint32_t wanted) const {
    const AfField* entry = field(wanted);
    if (entry == nullptr) {
        return nullptr;
    }
    const auto* value = std::get_if<AfClassPtr>(&entry->value);
    return value != nullptr ? *value : nullptr;
}

// Integers count as true when nonzero. Other types, including AfEnum, give the fallback.
bool AfClass::bool_field(std::uint32_t wanted, bool fallback) const noexcept {
    const AfField* entry = field(wanted);
    if (entry == nullptr) {
        return fallback;
    }
    if (const auto* value = std::get_if<bool>(&entry->value)) {
        return *value;
    }
    if (const auto* value = std::get_if<long long>(&entry->value)) {
        return *value != 0;
    }
    return fallback;
}

double AfClass::double_field(std::uint32_t wanted, double fallback) const noexcept {
    const AfField* entry = field(wanted);
    if (entry == nullptr) {
        return fallback;
    }
    if (const auto* value = std::get_if<double>(&entry->value)) {
        return *value;
    }
    if (const auto* value = std::get_if<long long>(&entry->value)) {
        return static_cast<double>(*value);
    }
    return fallback;
}

// Doubles are cut toward zero, so -2.7 gives -2. A stored bool is not converted and gives the
// fallback.
long long AfClass::int_field(std::uint32_t wanted, long long fallback) const noexcept {
    const AfField* entry = field(wanted);
    if (entry == nullptr) {
        return fallback;
    }
    if (const auto* value = std::get_if<long long>(&entry->value)) {
        return *value;
    }
    if (const auto* value = std::get_if<double>(&entry->value)) {
        // Out-of-range and NaN values would be undefined to convert.
        if (!std::isfinite(*value) || std::fabs(*value) >= 9.2e18) {
            return fallback;
        }
        return static_cast<long long>(std::trunc(*value));
    }
    return fallback;
}

std::string AfClass::string_field(std::uint32_t wanted) const {
    const AfField* entry = field(wanted);
    if (entry == nullptr) {
        return {};
    }
    const auto* value = std::get_if<std::string>(&entry->value);
    return value != nullptr ? *value : std::string{};
}

// Integer lists are widened to double, which is exact up to 2^53 in magnitude. Unpacked flag and
// enum arrays are integer lists too, so they also come through here. A single number gives an
// empty result, not a list of one.
std::vector<double> AfClass::vec_field(std::uint32_t wanted) const {
    const AfField* entry = field(wanted);
    if (entry == nullptr) {
        return {};
    }
    if (const auto* value = std::get_if<std::vector<double>>(&entry->value)) {
        return *value;
    }
    if (const auto* value = std::get_if<std::vector<long long>>(&entry->value)) {
        return std::vector<double>(value->begin(), value->end());
    }
    return {};
}

}  // namespace velmor::af
