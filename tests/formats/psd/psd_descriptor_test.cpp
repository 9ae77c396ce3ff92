/*
 * Tests the descriptor reader and writer against byte sequences that a small builder assembles
 * independently of the production writer. The main path reads one descriptor holding every value
 * kind, checks the parsed fields and writes it back, expecting identical bytes. Further tests
 * cover what is deliberately not kept byte for byte, such as repeated keys, and the limits on
 * nesting and item counts. Tables of malformed input and unwritable values then pin the exact
 * error messages.
 */
#include "formats/psd/descriptor.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = DescriptorValue::Kind;

// Returns the message of a std::runtime_error thrown by the call, so tests can compare exact
// texts. Other exception types are not caught and reach the test framework as failures.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Builds descriptor bytes by hand.
class Builder {
public:
    // Appends the characters with no length and no terminator, as type codes and units need.
    Builder& raw(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    Builder& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Builder& u32(std::uint32_t v) {
        // Takes the highest byte first: 0x01020304 is appended as 1, 2, 3, 4.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
        }
        return *this;
    }
    Builder& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v >> 32)).u32(static_cast<std::uint32_t>(v)); }
    // The bit pattern is copied, not converted, so 1.0 becomes 3F F0 followed by six zero bytes.
    Builder& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
    // A zero length tells the reader that exactly four characters follow, so the id passed here
    // must have four.
    Builder& code(std::string_view id) { return u32(0).raw(id); }
    // Writes the real length even for four characters, which gives the second valid form of an id
    // such as "Hrzn".
    Builder& text_id(std::string_view id) { return u32(static_cast<std::uint32_t>(id.size())).raw(id); }
    // ASCII only, with the terminator.
    Builder& ustr(std::string_view text) {
        // The count is in 16-bit units and includes the terminator: "Hello" is written with 6.
        u32(static_cast<std::uint32_t>(text.size() + 1));
        for (const char c : text) {
            u8(0).u8(static_cast<std::uint8_t>(c));
        }
        return u8(0).u8(0);
    }
    // Writes the units exactly as listed and adds no terminator, so a test can place surrogate
    // pairs and zeros where it wants them.
    Builder& units(std::initializer_list<std::uint16_t> list) {
        u32(static_cast<std::uint32_t>(list.size()));
        for (const std::uint16_t unit : list) {
            u8(static_cast<std::uint8_t>(unit >> 8)).u8(static_cast<std::uint8_t>(unit));
        }
        return *this;
    }
    // Writes the name, the class id and the item count. The count is not checked against what is
    // appended later, which lets tests declare counts that do not match.
    Builder& object_header(std::string_view name, std::string_view class_id, std::uint32_t count) {
        ustr(name);
        if (class_id.size() == 4) {
            code(class_id);
        } else {
            text_id(class_id);
        }
        return u32(count);
    }
    // Refers to storage inside the builder, so bytes taken from a temporary builder must be copied
    // in the same expression, as the case tables do.
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Also requires that the descriptor uses up the whole input. Callers pass temporary byte vectors,
// so the returned object must not refer back to them.
DescriptorObject read_all(const Bytes& bytes) {
    BigEndianReader reader(bytes);
    DescriptorObject object = read_descriptor(reader);
    EXPECT_EQ(reader.remaining(), 0u);
    return object;
}

Bytes written(const DescriptorObject& object) {
    BigEndianWriter writer;
    write_descriptor(writer, object);
    return writer.bytes();
}

// One item of every kind, ids in both forms.
Bytes every_kind_descriptor() {
    Builder b;
    // The 17 must match the number of keyed items below; change it whenever an item is added or
    // removed.
    b.object_header("Layer", "Lyr ", 17);
    b.code("Bool").raw("bool").u8(1);
    // The two's complement pattern of -2, which shows that the value is read as signed.
    b.code("Long").raw("long").u32(0xFFFFFFFE);
    // Needs more than 32 bits: 2^32 + 5 = 4294967301, with 5 in the low half.
    b.code("Comp").raw("comp").u64(0x100000005ull);
    b.code("Doub").raw("doub").f64(-0.25);
    b.code("Opct").raw("UntF").raw("#Prc").f64(75.0);
    b.text_id("Nm  ").raw("TEXT").ustr("Hello");
    b.code("Md  ").raw("enum").code("BlnM").text_id("linearBurn");
    b.text_id("classRef").raw("type").ustr("Point").code("Pnt ");
    b.code("Objc").raw("Objc").object_header("", "Pnt ", 2);
    b.code("Hrzn").raw("UntF").raw("#Pxl").f64(1.5);
    // A four-character key in text form, next to one in code form, so that a lost flag changes the
    // output bytes.
    b.text_id("Vrtc").raw("UntF").raw("#Pxl").f64(2.5);
    // The same layout as "Objc" under another type code. The value has to remember which of the
    // two it came from.
    b.code("Glob").raw("GlbO").object_header("Nm", "null", 0);
    b.code("List").raw("VlLs").u32(3);
    // List elements have no keys: each is just a type code and its value. The last element is
    // itself a list.
    b.raw("long").u32(7);
    b.raw("TEXT").ustr("");
    b.raw("VlLs").u32(1).raw("doub").f64(3.0);
    b.code("Data").raw("tdta").u32(3).u8(9).u8(8).u8(7);
    b.code("Alis").raw("alis").u32(0);
    b.code("Unfl").raw("UnFl").raw("#Pxl").u32(2).f64(1.0).f64(-1.0);
    b.code("ObAr").raw("ObAr").u32(16).object_header("", "classname", 0);
    // The seven elements below use seven different reference forms. Each starts with its form
    // code, and what follows the class depends on the form.
    b.code("Refr").raw("obj ").u32(7);
    b.raw("prop").ustr("").code("Lyr ").code("Opct");
    b.raw("Enmr").ustr("Layer").text_id("layerClass").code("Ordn").text_id("targetEnum");
    b.raw("rele").ustr("").code("Lyr ").u32(3);
    b.raw("Idnt").ustr("").code("Lyr ").u32(0xFFFFFFFF);
    b.raw("indx").ustr("").code("Lyr ").u32(2);
    b.raw("name").ustr("").code("Lyr ").ustr("Background");
    b.raw("Clss").ustr("").code("Dcmn");
    b.code("Uni ").raw("TEXT").units({0xD83D, 0xDE00, 0x00E9, 0x0000});
    return b.bytes();
}

TEST(PsdDescriptor, EveryKindRoundTripsByteForByte) {
    const Bytes bytes = every_kind_descriptor();
    // Parsed fields are checked one by one before the byte comparison, so a misread field is
    // reported by name and not only as a difference in bytes.
    const DescriptorObject object = read_all(bytes);
    EXPECT_EQ(object.class_name, "Layer");
    EXPECT_EQ(object.class_id, "Lyr ");
    ASSERT_EQ(object.entries.size(), 17u);
    EXPECT_EQ(object.entries[0].key, "Bool");
    EXPECT_TRUE(object.entries[5].key_is_text);

    EXPECT_TRUE(descriptor_bool(object, "Bool", false));
    EXPECT_EQ(descriptor_value(object, "Long")->integer, -2);
    EXPECT_EQ(descriptor_value(object, "Comp")->large_integer, 4294967301);
    // The 32-bit field keeps only the low half of a large integer, while the numeric lookup below
    // uses the full value.
    EXPECT_EQ(descriptor_value(object, "Comp")->integer, 5);
    EXPECT_EQ(descriptor_number(object, "Comp", 0), 4294967301.0);
    EXPECT_EQ(descriptor_number(object, "Doub", 0), -0.25);
    EXPECT_EQ(descriptor_number(object, "Opct", 0), 75.0);
    EXPECT_EQ(descriptor_number(object, "Long", 0), -2.0);
    EXPECT_EQ(descriptor_value(object, "Opct")->unit, "#Prc");
    EXPECT_EQ(descriptor_value(object, "Nm  ")->text, "Hello");

    const DescriptorValue* mode = descriptor_value(object, "Md  ");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->kind, Kind::enumerated);
    EXPECT_EQ(mode->enum_type, "BlnM");
    // The type was written as a code and the value as text. Each has its own flag, because one
    // item can mix the forms.
    EXPECT_FALSE(mode->enum_type_is_text);
    EXPECT_EQ(mode->enum_value, "linearBurn");
    EXPECT_TRUE(mode->enum_value_is_text);

    const DescriptorValue* class_ref = descriptor_value(object, "classRef");
    ASSERT_NE(class_ref, nullptr);
    EXPECT_EQ(class_ref->kind, Kind::class_ref);
    // A class reference reuses the enum fields: the class name goes into the type and the class id
    // into the value. The id is also available as text.
    EXPECT_EQ(class_ref->enum_type, "Point");
    EXPECT_EQ(class_ref->enum_value, "Pnt ");
    EXPECT_EQ(class_ref->text, "Pnt ");

    const DescriptorObject* nested = descriptor_object(object, "Objc");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(descriptor_number(*nested, "Vrtc", 0), 2.5);
    EXPECT_TRUE(nested->entries[1].key_is_text);
    EXPECT_TRUE(descriptor_value(object, "Glob")->global);
    // An object array is not returned as a plain object, although it contains one. Its leading
    // count is kept in the integer field.
    EXPECT_EQ(descriptor_object(object, "ObAr"), nullptr);
    EXPECT_EQ(descriptor_value(object, "ObAr")->integer, 16);
    EXPECT_EQ(descriptor_value(object, "List")->items.size(), 3u);
    EXPECT_EQ(descriptor_value(object, "Data")->data, (Bytes{9, 8, 7}));
    EXPECT_TRUE(descriptor_value(object, "Alis")->alias);
    EXPECT_EQ(descriptor_value(object, "Unfl")->numbers, (std::vector<double>{1.0, -1.0}));

    const DescriptorValue* reference = descriptor_value(object, "Refr");
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->reference.size(), 7u);
    EXPECT_EQ(reference->reference[0].key, "Opct");
    EXPECT_EQ(reference->reference[1].class_name, "Layer");
    EXPECT_EQ(reference->reference[1].value, "targetEnum");
    EXPECT_TRUE(reference->reference[1].value_is_text);
    // The all-ones identifier must stay unsigned here, unlike the "Long" item above.
    EXPECT_EQ(reference->reference[3].index, 0xFFFFFFFFu);
    EXPECT_EQ(reference->reference[5].name, "Background");

    // The pair D83D DE00 joins into the single code point U+1F600, four bytes in UTF-8, and 00E9
    // becomes two. The terminator is not part of the text.
    EXPECT_EQ(descriptor_value(object, "Uni ")->text, "\xF0\x9F\x98\x80\xC3\xA9");

    EXPECT_EQ(written(object), bytes);
    // Copies share nested objects and write the same bytes.
    const DescriptorObject copy = object;
    // The pointers are equal, so a change made through one copy's nested object would show in the
    // other.
    EXPECT_EQ(descriptor_object(copy, "Objc"), nested);
    EXPECT_EQ(written(copy), bytes);
}

// The last item ends on the final byte, so every shorter prefix cuts something the reader needs.
// Each one must end in a std::runtime_error, never in a partial result.
TEST(PsdDescriptor, EveryTruncationFailsCleanly) {
    const Bytes bytes = every_kind_descriptor();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        BigEndianReader reader(prefix);
        // The prefix length is printed on failure, which shows where in the descriptor the reader
        // went wrong.
        EXPECT_THROW((void)read_descriptor(reader), std::runtime_error) << size;
    }
}

TEST(PsdDescriptor, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    Builder b;
    b.object_header("", "null", 3);
    b.code("Frst").raw("long").u32(1);
    b.code("Scnd").raw("long").u32(2);
    // The same key in text form counts as a repeat, because only the characters are compared. The
    // entry keeps its first position and its code form but takes the value 3.
    b.text_id("Frst").raw("long").u32(3);
    const DescriptorObject object = read_all(b.bytes());
    ASSERT_EQ(object.entries.size(), 2u);
    EXPECT_EQ(object.entries[0].key, "Frst");
    EXPECT_FALSE(object.entries[0].key_is_text);
    EXPECT_EQ(descriptor_value(object, "Frst")->integer, 3);

    Builder expected;
    // Written back, the count is 2 and not the 3 that was read: the descriptor is normalised here,
    // not preserved.
    expected.object_header("", "null", 2);
    expected.code("Frst").raw("long").u32(3);
    expected.code("Scnd").raw("long").u32(2);
    EXPECT_EQ(written(object), expected.bytes());
}

// The entry list gives the order, but the values decide what is written. A value without an entry
// is still saved, after the listed ones.
TEST(PsdDescriptor, UnorderedValuesFollowInByteOrder) {
    DescriptorObject object;
    object.class_id = "Clr ";
    DescriptorValue one;
    one.kind = Kind::integer;
    one.integer = 1;
    object.values["Zed "] = one;
    object.values["Grn "] = one;
    object.values["abcdef"] = one;
    object.values["Rd  "] = one;
    object.entries.push_back({"Rd  ", false});
    object.entries.push_back({"Gone", false});  // no value: skipped

    Builder expected;
    // Four values are counted; the entry without a value is left out of the count as well. The
    // unlisted keys follow by byte value, so the upper-case "Grn " and "Zed " come before the
    // lower-case "abcdef".
    expected.object_header("", "Clr ", 4);
    expected.code("Rd  ").raw("long").u32(1);
    expected.code("Grn ").raw("long").u32(1);
    expected.code("Zed ").raw("long").u32(1);
    // This key has no entry to say which form to use, so its length of six selects the text form.
    expected.text_id("abcdef").raw("long").u32(1);
    EXPECT_EQ(written(object), expected.bytes());
}

// Both forms name the same key, so without the stored flag a file using the text form would change
// when saved again.
TEST(PsdDescriptor, KeyFormSurvives) {
    for (const bool text_form : {false, true}) {
        Builder b;
        b.object_header("", "null", 1);
        if (text_form) {
            b.text_id("Hrzn");
        } else {
            b.code("Hrzn");
        }
        b.raw("doub").f64(1.0);
        EXPECT_EQ(written(read_all(b.bytes())), b.bytes());
    }
}

// The depth counts the innermost integer too: depth 3 gives two lists, one inside the other,
// around 42.
Bytes nested_lists(int depth) {
    Builder b;
    b.object_header("", "null", 1).code("List");
    // Starts at 1 because the integer takes one level. Each list declares a single element.
    for (int i = 1; i < depth; ++i) {
        b.raw("VlLs").u32(1);
    }
    b.raw("long").u32(42);
    return b.bytes();
}

TEST(PsdDescriptor, NestingLimit) {
    const DescriptorObject object = read_all(nested_lists(64));
    const DescriptorValue* value = descriptor_value(object, "List");
    // Goes down through the 63 lists that surround the integer at depth 64. The assertion stops
    // the test before a wrong kind could lead to front() on an empty list.
    for (int i = 1; i < 64; ++i) {
        ASSERT_EQ(value->kind, Kind::list);
        value = &value->items.front();
    }
    EXPECT_EQ(value->integer, 42);

    // One level more than the deepest chain accepted, so the test fixes the limit at exactly 64.
    const Bytes too_deep = nested_lists(65);
    BigEndianReader reader(too_deep);
    EXPECT_EQ(error_of([&] { (void)read_descriptor(reader); }), "PSD descriptor nesting is too deep");
    // The counter is back where it was: the deepest legal chain still reads.
    EXPECT_NO_THROW(read_all(nested_lists(64)));
}

TEST(PsdDescriptor, ReadErrors) {
    struct Case {
        Bytes bytes;
        const char* message;
    };
    // Starts a descriptor with one item of the given type. The builder is returned by value, so
    // each case can append its own malformed remainder.
    const auto item = [](std::string_view type) {
        Builder b;
        b.object_header("", "null", 1).code("Item").raw(type);
        return b;
    };
    // Declares 1000 elements with only 100 bytes behind them. The count has to be rejected up
    // front, before space is set aside or elements are read.
    Bytes big_list = item("VlLs").u32(1000).bytes();
    big_list.resize(big_list.size() + 100);
    Bytes big_object;
    {
        Builder b;
        // Just over the limit: a key length and a type code take 8 bytes, so 13 items need at
        // least 104 of the 100 bytes that follow.
        b.object_header("", "null", 13);
        big_object = b.bytes();
        big_object.resize(big_object.size() + 100);
    }
    // At 8 bytes for each number, 13 numbers need 104 bytes; 12 would have fitted.
    Bytes big_unit_list = item("UnFl").raw("#Pxl").u32(13).bytes();
    big_unit_list.resize(big_unit_list.size() + 100);
    // The form codes alone take 4 bytes each, so 26 elements need 104 bytes.
    Bytes big_reference = item("obj ").u32(26).bytes();
    big_reference.resize(big_reference.size() + 100);
    Bytes big_string;
    {
        Builder b;
        // 51 units of 2 bytes need 102 bytes. Strings have a message of their own, separate from
        // the item counts.
        b.u32(51);
        big_string = b.bytes();
        big_string.resize(big_string.size() + 100);
    }
    const std::vector<Case> cases = {
        {big_list, "Invalid PSD descriptor item count"},
        {big_object, "Invalid PSD descriptor item count"},
        {big_unit_list, "Invalid PSD descriptor item count"},
        {big_reference, "Invalid PSD descriptor item count"},
        {big_string, "PSD descriptor string is truncated"},
        {item("Xyzw").u32(0).bytes(), "Unsupported PSD descriptor value type: Xyzw"},
        {item("obj ").u32(1).raw("bogs").ustr("").code("Lyr ").bytes(), "Unsupported PSD reference form: bogs"},
        {item("tdta").u32(5).u8(1).bytes(), "Unexpected end of PSD data"},
        {item("long").u8(1).bytes(), "Unexpected end of PSD data"},
        {Builder().object_header("", "null", 1).text_id("Long key").bytes(), "Unexpected end of PSD data"},
    };
    for (const Case& c : cases) {
        BigEndianReader reader(c.bytes);
        EXPECT_EQ(error_of([&] { (void)read_descriptor(reader); }), c.message);
    }
}

// Values built in code can be incomplete in ways a parsed value is not. These cases fix the
// defaults the writer fills in.
TEST(PsdDescriptor, ValueWriterForms) {
    struct Case {
        DescriptorValue value;
        Bytes expected;
    };
    DescriptorValue text;
    text.kind = Kind::text;
    DescriptorValue unit;
    unit.kind = Kind::unit_number;
    // Three characters cannot form a unit code, so the writer falls back to "#Nne" and still
    // writes the number.
    unit.unit = "#Px";
    unit.number = 1.0;
    DescriptorValue boolean;
    boolean.kind = Kind::boolean;
    boolean.boolean = true;
    // An object value without an object is written as class "null" with no items. The array form
    // below does the same but keeps its count of 3.
    DescriptorValue null_object;
    null_object.kind = Kind::object;
    DescriptorValue null_array;
    null_array.kind = Kind::object_array;
    null_array.integer = 3;
    DescriptorValue enum_text;
    enum_text.kind = Kind::enumerated;
    enum_text.enum_type = "BlnM";
    // The flag forces the text form although "BlnM" has four characters, while the value beside it
    // stays in code form.
    enum_text.enum_type_is_text = true;
    enum_text.enum_value = "Nrml";
    const std::vector<Case> cases = {
        {text, Builder().raw("TEXT").u32(1).u8(0).u8(0).bytes()},
        {unit, Builder().raw("UntF").raw("#Nne").f64(1.0).bytes()},
        {boolean, Builder().raw("bool").u8(1).bytes()},
        {null_object, Builder().raw("Objc").ustr("").code("null").u32(0).bytes()},
        {null_array, Builder().raw("ObAr").u32(3).ustr("").code("null").u32(0).bytes()},
        {enum_text, Builder().raw("enum").text_id("BlnM").code("Nrml").bytes()},
    };
    for (const Case& c : cases) {
        BigEndianWriter writer;
        write_descriptor_value(writer, c.value);
        EXPECT_EQ(writer.bytes(), c.expected);
    }
    // An object without a class id gets "null" too, since an id cannot be written empty.
    DescriptorObject empty_class;
    EXPECT_EQ(written(empty_class), Builder().ustr("").code("null").u32(0).bytes());
}

TEST(PsdDescriptor, ReadSideNormalisations) {
    // Non-zero booleans read as true and write as 1; "GlbC" writes as "type".
    Builder b;
    b.object_header("", "null", 2);
    b.code("Bool").raw("bool").u8(7);
    b.code("Clss").raw("GlbC").ustr("Name").code("Dcmn");
    const DescriptorObject object = read_all(b.bytes());
    EXPECT_TRUE(descriptor_bool(object, "Bool", false));
    Builder expected;
    expected.object_header("", "null", 2);
    expected.code("Bool").raw("bool").u8(1);
    expected.code("Clss").raw("type").ustr("Name").code("Dcmn");
    EXPECT_EQ(written(object), expected.bytes());
    // Zero units anywhere in a string are dropped.
    Builder zeros;
    // Three of the five units are zero, at the start, in the middle and at the end, so this is not
    // just the removal of a terminator.
    zeros.units({0, 0x41, 0, 0x42, 0});
    BigEndianReader reader(zeros.bytes());
    EXPECT_EQ(read_descriptor_unicode_string(reader), "AB");
}

TEST(PsdDescriptor, Lookups) {
    Builder b;
    b.object_header("", "null", 3);
    b.code("Long").raw("long").u32(5);
    b.code("Bool").raw("bool").u8(0);
    b.code("Text").raw("TEXT").ustr("x");
    const DescriptorObject object = read_all(b.bytes());
    EXPECT_TRUE(descriptor_bool(object, "Long", true));
    // A stored false wins over the default of true; the default is for a key that is absent, as in
    // the next check.
    EXPECT_FALSE(descriptor_bool(object, "Bool", true));
    EXPECT_TRUE(descriptor_bool(object, "None", true));
    // Text is not converted to a number, so the caller's default comes back, just as for a missing
    // key.
    EXPECT_EQ(descriptor_number(object, "Text", -1.0), -1.0);
    EXPECT_EQ(descriptor_number(object, "None", -1.0), -1.0);
    EXPECT_EQ(descriptor_value(object, "None"), nullptr);
    // Keys match in full: "Lon" does not find "Long".
    EXPECT_EQ(descriptor_value(object, "Lon"), nullptr);
    EXPECT_EQ(descriptor_object(object, "Long"), nullptr);
}

// Malformed UTF-8 never makes the writer fail. Bad parts become a question mark, 0x3F, and
// encoding goes on with the next usable byte.
TEST(PsdDescriptor, StrictEncoderTable) {
    struct Case {
        std::string utf8;
        std::vector<std::uint16_t> units;  // terminator excluded
    };
    // In the first case E2 expects a continuation byte but 28 follows, so E2 becomes 3F, 28 is
    // kept, and the stray A1 becomes another 3F. A sequence cut short gives one mark however many
    // bytes it has: E2 82 before "x" gives 3F, 78.
    const std::vector<Case> cases = {
        {"\x41\xE2\x28\xA1", {0x41, 0x3F, 0x28, 0x3F}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\x80x", {0x3F, 0x78}},
        {"\xFFx", {0x3F, 0x78}},
        {"a\xE2\x82", {0x61, 0x3F}},
        {"\xF0\x9F", {0x3F}},
        {"\xC3", {0x3F}},
        {"\xE2\x82x", {0x3F, 0x78}},
    };
    for (const Case& c : cases) {
        BigEndianWriter writer;
        write_descriptor_unicode_string(writer, c.utf8);
        Builder expected;
        std::vector<std::uint16_t> units = c.units;
        // The written count includes the terminator, so a single é gives a count of 2, then 00 E9
        // 00 00.
        units.push_back(0);
        expected.u32(static_cast<std::uint32_t>(units.size()));
        for (const std::uint16_t unit : units) {
            expected.u8(static_cast<std::uint8_t>(unit >> 8)).u8(static_cast<std::uint8_t>(unit));
        }
        EXPECT_EQ(writer.bytes(), expected.bytes()) << c.utf8;
    }
}

// The flag only matters for four-character ids. Any other length must use the text form, because
// the code form has no room for a length.
TEST(PsdDescriptor, IdForms) {
    struct Case {
        std::string id;
        bool is_text;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"Hrzn", false, Builder().code("Hrzn").bytes()},
        {"Hrzn", true, Builder().text_id("Hrzn").bytes()},
        {"bounds", false, Builder().text_id("bounds").bytes()},
        {"abc", false, Builder().text_id("abc").bytes()},
    };
    for (const Case& c : cases) {
        BigEndianWriter writer;
        write_descriptor_id(writer, c.id, c.is_text);
        EXPECT_EQ(writer.bytes(), c.expected);
        BigEndianReader reader(writer.bytes());
        bool is_text = false;
        EXPECT_EQ(read_descriptor_id(reader, is_text), c.id);
        // Read back, "bounds" and "abc" report the text form although they were written without
        // the flag.
        EXPECT_EQ(is_text, c.is_text || c.id.size() != 4);
    }
    BigEndianWriter writer;
    // Without the third argument a four-character id takes the code form.
    write_descriptor_id(writer, "Hrzn");
    EXPECT_EQ(writer.bytes(), Builder().code("Hrzn").bytes());
}

TEST(PsdDescriptor, WriteErrors) {
    struct Case {
        DescriptorValue value;
        const char* message;
    };
    DescriptorValue bad_form;
    bad_form.kind = Kind::reference;
    bad_form.reference.push_back({});
    // Three characters. A reference form has no default to fall back on, so this is an error.
    bad_form.reference.back().form = "pro";
    DescriptorValue bad_kind;
    // A kind outside the enumeration must reach the writer's final error and not be skipped
    // silently.
    bad_kind.kind = static_cast<Kind>(99);
    DescriptorValue empty_enum;
    empty_enum.kind = Kind::enumerated;
    // The type is filled in, so the error can only come from the empty value.
    empty_enum.enum_type = "Type";
    DescriptorValue bad_unit_list;
    bad_unit_list.kind = Kind::unit_list;
    // Stricter than a single unit number, which replaces a bad unit with "#Nne": a list with a bad
    // unit is refused.
    bad_unit_list.unit = "px";
    DescriptorValue nested_empty;
    nested_empty.kind = Kind::list;
    // Adds one default-made element, which shows that the check for empty values also applies
    // inside lists.
    nested_empty.items.resize(1);
    const std::vector<Case> cases = {
        {DescriptorValue{}, "Cannot serialize an empty PSD descriptor value"},
        {nested_empty, "Cannot serialize an empty PSD descriptor value"},
        {bad_form, "PSD reference form must be a 4-character key"},
        {bad_kind, "Unsupported PSD descriptor value type for writing"},
        {empty_enum, "PSD descriptor id cannot be empty"},
        {bad_unit_list, "PSD unit list unit must be a 4-character key"},
    };
    for (const Case& c : cases) {
        BigEndianWriter writer;
        EXPECT_EQ(error_of([&] { write_descriptor_value(writer, c.value); }), c.message);
    }
}

}  // namespace
}  // namespace velmor::psd
