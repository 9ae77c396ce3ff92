/*
 * Checks the parser against streams assembled with Writer: a table of malformed input with the
 * exact error text, one large graph read back through the lookup methods, and values at the edge
 * of the limits. Most streams come from stream(), which adds the header and the closing record
 * around a body. parse_error() turns the outcome into a string, so that refusals and successes can
 * be compared in the same way.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/nrbf/nrbf.h"
#include "formats/pdn/nrbf_builder.h"

namespace velmor::nrbf {
namespace {

using test::Bytes;
using test::Writer;

// The header, what `body` writes, and MessageEnd unless the body ends the stream itself.
Bytes stream(const std::function<void(Writer&)>& body, bool end = true) {
    // The root id is 1 even where the body writes no object 1. The parser accepts that: the nested
    // arrays in the limits test start at id 2 and still parse.
    Writer w;
    w.header(1);
    body(w);
    // The end record is one more input byte, and a short body could swallow it as data. The array
    // of ten Int32 with 39 data bytes needs end = false, or this byte would be its fortieth and
    // the array would look complete.
    if (end) {
        w.end();
    }
    return w.out;
}

// Catches ParseError only, so another exception type escapes and fails the test. The text is
// copied into the returned string while the exception is still alive.
std::string parse_error(const Bytes& bytes, const Limits& limits = {}, std::size_t offset = 0) {
    try {
        (void)parse(bytes, offset, limits);
    } catch (const ParseError& error) {
        return error.what();
    }
    return "parsed";
}

// A class "C" with one typed Int32 member "v" and one object member "o"; `o` writes the member record.
void class_c(Writer& w, std::int32_t id, const std::function<void(Writer&)>& o) {
    w.typed_class(id, "C", {test::prim("v", test::kInt32), test::obj("o")}, 0);
    // "v" is a typed primitive, so its four bytes stand alone without a record type; "o" is an
    // object member and needs a whole record. The order must match the member list above.
    w.i32(7);
    o(w);
}

TEST(NrbfParser, RefusesEveryMalformedStreamWithItsSentence) {
    Limits shallow;
    // Each Limits object changes one field, so that a case can trip only the limit it is about.
    // Here three arrays nest at depths 0, 1 and 2, and the null inside the last is at depth 3, one
    // past the limit.
    shallow.max_depth = 2;
    Limits few_objects;
    few_objects.max_objects = 2;
    Limits few_values;
    // The case fills four slots with a single null run, so the slots count as values, not the
    // records.
    few_values.max_values = 3;
    Limits few_members;
    few_members.max_members = 1;
    // The library record itself is complete; the error comes from looking for a next record where
    // the bytes end.
    Bytes library_last = stream([](Writer& w) { w.library(5, "Lib"); }, false);
    // The fifth group is shifted by 28 bits, so its value 8 sets bit 31 and the length becomes
    // 2^31, one more than a signed 32-bit integer holds.
    Bytes bad_length = stream([](Writer& w) { w.u8(6).i32(2).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x08); });
    // The prefix promises five bytes and only one follows.
    Bytes too_long = stream([](Writer& w) { w.u8(6).i32(2).u8(0x05).u8('a'); }, false);
    struct Case {
        const char* what;
        Bytes bytes;
        Limits limits;
        const char* message;
    };
    // Faults that Writer has no method for are spelled out with u8 and i32. In the case of 2^40
    // elements, each length fits in 32 bits but 1048576 * 1048577 is 2^40 + 2^20, so the product
    // has to be checked too. The 100 chars are refused because a UTF-8 character takes at least
    // one byte and only the end record is left. The null run past the slots puts 1 + 2 nulls into
    // an array of 2.
    const std::vector<Case> cases = {
        {"empty", {}, {}, "NRBF stream is truncated"},
        {"not a header", {1, 0, 0, 0}, {}, "NRBF stream does not start with a serialization header"},
        {"version 2.0", Writer().header(1, 2, 0).end().out, {}, "NRBF serialization header has an unknown version"},
        {"version 1.1", Writer().header(1, 1, 1).end().out, {}, "NRBF serialization header has an unknown version"},
        {"no message end", stream([](Writer&) {}, false), {}, "NRBF stream is truncated"},
        {"library as the last bytes", library_last, {}, "NRBF stream is truncated"},
        {"record type 0", stream([](Writer& w) { w.u8(0); }), {}, "NRBF record type is invalid"},
        {"record type 18", stream([](Writer& w) { w.u8(18); }), {}, "NRBF record type is invalid"},
        {"method call", stream([](Writer& w) { w.u8(21); }), {}, "NRBF remoting messages are not supported"},
        {"method return", stream([](Writer& w) { w.u8(22); }), {}, "NRBF remoting messages are not supported"},
        {"typed null", stream([](Writer& w) { w.u8(8).u8(17); }), {}, "NRBF typed primitive is invalid"},
        {"typed string", stream([](Writer& w) { w.u8(8).u8(18); }), {}, "NRBF typed primitive is invalid"},
        {"primitive type 4", stream([](Writer& w) { w.u8(8).u8(4); }), {}, "NRBF primitive type is invalid"},
        {"primitive type 19", stream([](Writer& w) { w.u8(8).u8(19); }), {}, "NRBF primitive type is invalid"},
        {"null run at top level", stream([](Writer& w) { w.nulls256(1); }), {}, "NRBF null run outside an array"},
        {"null run as a member",
         stream([](Writer& w) { class_c(w, 2, [](Writer& m) { m.nulls(1); }); }),
         {},
         "NRBF null run outside an array"},
        {"member that ends the message",
         stream([](Writer& w) { class_c(w, 2, [](Writer& m) { m.end(); }); }, false),
         {},
         "NRBF member value is invalid"},
        {"unknown metadata", stream([](Writer& w) { w.class_with_id(2, 99); }), {}, "NRBF class refers to unknown metadata"},
        {"members over the limit",
         stream([](Writer& w) { w.untyped_class(2, "C", {"a", "b"}, 0).null().null(); }),
         few_members,
         "NRBF class has too many members"},
        {"members past the bytes", stream([](Writer& w) { w.u8(2).i32(2).str("C").i32(1000); }), {},
         "NRBF class has too many members"},
        {"binary type 8", stream([](Writer& w) { w.u8(4).i32(2).str("C").i32(1).str("a").u8(8); }), {},
         "NRBF binary type is invalid"},
        {"primitive member of type String",
         stream([](Writer& w) { w.u8(4).i32(2).str("C").i32(1).str("a").u8(0).u8(18); }),
         {},
         "NRBF member type is invalid"},
        {"negative count", stream([](Writer& w) { w.object_array(2, -1); }), {}, "NRBF stream has a negative count"},
        {"string length fifth byte 8", bad_length, {}, "NRBF string length is malformed"},
        {"string past the end", too_long, {}, "NRBF stream is truncated"},
        {"array type 6", stream([](Writer& w) { w.u8(7).i32(2).u8(6); }), {}, "NRBF array type is invalid"},
        {"rank 0", stream([](Writer& w) { w.u8(7).i32(2).u8(0).i32(0); }), {}, "NRBF array rank is invalid"},
        {"rank 33", stream([](Writer& w) { w.u8(7).i32(2).u8(2).i32(33); }), {}, "NRBF array rank is invalid"},
        {"2^40 elements and more",
         stream([](Writer& w) { w.u8(7).i32(2).u8(2).i32(2).i32(1048576).i32(1048577); }),
         {},
         "NRBF array is too large"},
        {"primitive array of strings", stream([](Writer& w) { w.primitive_array_header(2, 1, 18); }), {},
         "NRBF primitive array type is invalid"},
        {"primitive array of nulls", stream([](Writer& w) { w.primitive_array_header(2, 1, 17); }), {},
         "NRBF primitive array is invalid"},
        {"ten Int32 in 39 bytes",
         stream([](Writer& w) { w.primitive_array_header(2, 10, test::kInt32).raw(Bytes(39, 0)); }, false),
         {},
         "NRBF primitive array is truncated"},
        {"more chars than bytes", stream([](Writer& w) { w.primitive_array_header(2, 100, test::kChar); }), {},
         "NRBF primitive array is invalid"},
        {"null run of 0", stream([](Writer& w) { w.object_array(2, 2).nulls256(0); }), {},
         "NRBF null run overruns its array"},
        {"null run past the slots", stream([](Writer& w) { w.object_array(2, 2).null().nulls(2); }), {},
         "NRBF null run overruns its array"},
        {"array that ends the message", stream([](Writer& w) { w.object_array(2, 2).null(); }), {},
         "NRBF array ends early"},
        {"id 0", stream([](Writer& w) { w.string_object(0, "a"); }), {}, "NRBF object id is missing or repeated"},
        {"repeated id", stream([](Writer& w) { w.string_object(2, "a").string_object(2, "b"); }), {},
         "NRBF object id is missing or repeated"},
        {"too many objects",
         stream([](Writer& w) { w.string_object(2, "a").string_object(3, "b").string_object(4, "c"); }),
         few_objects,
         "NRBF stream has too many objects"},
        {"too many values", stream([](Writer& w) { w.object_array(2, 4).nulls256(4); }), few_values,
         "NRBF stream has too many values"},
        {"nesting past the limit",
         stream([](Writer& w) { w.object_array(2, 1).object_array(3, 1).object_array(4, 1).null(); }),
         shallow,
         "NRBF records nest too deeply"},
    };
    for (const Case& c : cases) {
        // The whole sentence is compared, so rewording a parser message means changing this table.
        // The label names the failing case, and the loop goes on to the next one.
        EXPECT_EQ(parse_error(c.bytes, c.limits), c.message) << c.what;
    }
    // The stream has 18 bytes, a 17-byte header and the end record, so the offset lies far behind
    // it. That must give an error, not a read out of bounds.
    EXPECT_EQ(parse_error(stream([](Writer&) {}), {}, 10000), "NRBF stream is truncated");
}

TEST(NrbfParser, ReadsNestedRecordsIntoANavigableGraph) {
    Bytes bytes = stream([](Writer& w) {
        // Both records use id 3; the check on graph.libraries below expects the later name to win.
        w.library(3, "First").library(3, "Lib");
        // The name "count" appears first and last on purpose, to show which one a lookup by name
        // finds. The values below must follow this order of ten members.
        w.typed_class(1, "Root", {test::prim("count", test::kInt32), test::prim("flag", test::kBoolean),
                                  test::str_member("name"), test::obj("items"), test::obj("missing"),
                                  test::obj("child"), test::prim("big", test::kUInt64), test::prim("real", test::kDouble),
                                  test::prim("letter", test::kChar), test::prim("count", test::kInt32)},
                      3);
        w.i32(-5).u8(1);
        w.string_object(2, "hello");
        // Fills the five slots as 1 + 2 + 1 + 1: a string, a run of two nulls, a reference and a
        // typed integer. The reference points to object 1, which is still being read at this
        // point.
        w.object_array(4, 5).string_object(5, "x").nulls256(2).reference(1).typed_int32(42);
        // The value of "missing": no record with id 77 is ever written.
        w.reference(77);
        w.class_with_id(6, 1);  // the same layout again, as a nested member
        // Values of the nested instance in the order of the root's members. The four nulls are
        // "name", "items", "missing" and "child".
        w.i32(9).u8(0).null().null().null().null().le(1, 8).f64(0.5).u8('q').i32(10);
        // Back to the root, whose last four members come after the nested instance has ended.
        // "letter" is a single character of three UTF-8 bytes.
        w.le(std::uint64_t{1} << 63, 8).f64(2.25).raw(Bytes{0xE2, 0x82, 0xAC}).i32(11);
        w.primitive_array_header(7, 3, test::kByte).raw(Bytes{1, 2, 3});
    });
    bytes.push_back(0xAA);  // bytes after MessageEnd are the caller's
    const Graph graph = parse(bytes, 0, Limits{});
    EXPECT_EQ(graph.root_id, 1);
    // The offset is just past the end record, so the extra byte is left out.
    EXPECT_EQ(graph.end_offset, bytes.size() - 1);
    // Only id 77 counts; the reference to the root resolves, although it was read before the root
    // was complete.
    EXPECT_EQ(graph.dangling_references, 1u);
    EXPECT_EQ(graph.libraries.at(3), "Lib");
    // Pre-order: the root, its string, the array and its string, the nested class, then the top-level array.
    std::vector<int> ids;
    for (const Object& object : graph.objects) {
        ids.push_back(object.id);
        // An object's index is its position in graph.objects; the id has been pushed already,
        // hence the minus one.
        EXPECT_EQ(object.index, ids.size() - 1);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 5, 6, 7}));

    const Object& root = *graph.find(1);
    EXPECT_EQ(root.class_name(), "Root");
    EXPECT_EQ(root.class_info->library_id, 3);
    // The nested instance was written without a layout of its own and shares the one from object
    // 1.
    EXPECT_EQ(graph.find(6)->class_info, root.class_info);
    EXPECT_EQ(graph.member_integer(root, "count"), -5);  // the first of two members of that name
    // Member names are matched with their case; an unknown name gives a null pointer, not an
    // exception.
    EXPECT_EQ(graph.member(root, "Count"), nullptr);
    EXPECT_EQ(graph.member_bool(root, "flag"), true);
    // A Boolean can also be read as an integer, 0 or 1.
    EXPECT_EQ(graph.member_integer(root, "flag"), 1);
    EXPECT_EQ(graph.member_string(root, "name"), "hello");
    // A reference without a target looks the same as a null member here; only the dangling count
    // tells them apart.
    EXPECT_EQ(graph.member_object(root, "missing"), nullptr);
    EXPECT_FALSE(graph.member_string(root, "child"));  // a class instance is no string

    const Object* items = graph.member_object(root, "items");
    // ASSERT stops the test here, because the next lines dereference the pointer. The size check
    // below guards the indexing in the same way.
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->kind, ObjectKind::object_array);
    EXPECT_EQ(items->lengths, std::vector<std::int32_t>{5});
    const std::span<const Value> slots = graph.values_of(*items);
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_EQ(graph.string_value(&slots[0]), "x");
    // The run was one record but becomes two separate null slots, so slot numbers match array
    // positions.
    EXPECT_EQ(slots[1].kind, ValueKind::null);
    EXPECT_EQ(slots[2].kind, ValueKind::null);
    // The root holds the array and the array points back to the root. Graphs can contain cycles,
    // so code that walks them must not assume that it reaches an end.
    EXPECT_EQ(graph.object(&slots[3]), &root);
    EXPECT_EQ(Graph::integer_value(&slots[4]), 42);

    const Object& child = *graph.member_object(root, "child");
    EXPECT_EQ(graph.member_integer(child, "count"), 9);
    // A UInt64 is returned as an integer as long as it fits in a signed 64-bit value, whose
    // maximum is 2^63 - 1.
    EXPECT_EQ(graph.member_integer(child, "big"), 1);
    EXPECT_FALSE(graph.member_integer(root, "big"));  // 2^63 does not fit
    EXPECT_FALSE(graph.member_integer(child, "real"));  // reals are no integers
    // An Int32 works as a Boolean as well: 9 is not zero, so it reads as true.
    EXPECT_EQ(graph.member_bool(child, "count"), true);
    EXPECT_EQ(graph.member(child, "real")->real, 0.5);
    // A Char comes back as UTF-8 text, so it may be longer than one byte, as the root's "letter"
    // shows.
    EXPECT_EQ(graph.member_string(child, "letter"), "q");
    EXPECT_EQ(graph.member(root, "real")->real, 2.25);
    EXPECT_EQ(graph.member_string(root, "letter"), "\xE2\x82\xAC");

    const Object& array = *graph.find(7);
    EXPECT_EQ(array.kind, ObjectKind::primitive_array);
    EXPECT_EQ(array.element_type, PrimitiveType::byte);
    EXPECT_EQ(array.element_count, 3u);
    // A length in bytes; it equals the element count only because each element is one byte wide.
    EXPECT_EQ(array.data_length, 3u);
    // The offset counts from the start of the input buffer. The contents are read from there and
    // not from graph.values, so the input must be kept for as long as they are needed.
    EXPECT_EQ(bytes[array.data_offset], 1);
    EXPECT_EQ(bytes[array.data_offset + 2], 3);
    EXPECT_TRUE(graph.values_of(array).empty());
}

TEST(NrbfParser, DanglingReferencesParseAndResolveToNothing) {
    const Bytes bytes = stream([](Writer& w) { class_c(w, 1, [](Writer& m) { m.reference(9); }); });
    // An unresolved reference is counted and does not make parse throw; the lookups below then
    // find nothing.
    const Graph graph = parse(bytes, 0, Limits{});
    EXPECT_EQ(graph.dangling_references, 1u);
    EXPECT_EQ(graph.member_object(graph.objects[0], "o"), nullptr);
    EXPECT_FALSE(graph.member_string(graph.objects[0], "o"));
}

TEST(NrbfParser, AcceptsTheEdgesOfItsLimits) {
    // Depth: top level is 0, each member or element record one more.
    const auto nested = [](int levels) {
        // Each array has one slot, filled by the next array, so nothing needs closing. The ids
        // start at 2 and stay distinct, because a repeated id would be refused first.
        return stream([levels](Writer& w) {
            for (int i = 0; i < levels; ++i) {
                w.object_array(2 + i, 1);
            }
            // This null sits at a depth equal to levels: with 64 arrays at depths 0 to 63 it is at
            // 64, just within the limit set below.
            w.null();
        });
    };
    Limits limits;
    limits.max_depth = 64;
    EXPECT_EQ(parse_error(nested(64), limits), "parsed");
    EXPECT_EQ(parse_error(nested(65), limits), "NRBF records nest too deeply");

    // A null run that fills the array exactly; a string length whose fifth byte is 7 (2^31 - 1 bytes).
    const Graph filled = parse(stream([](Writer& w) { w.object_array(2, 3).null().nulls(2); }), 0, Limits{});
    // Two records, a null and a run of two, give three values, one for each slot.
    EXPECT_EQ(filled.values.size(), 3u);
    // The length is well formed, so the refusal is about missing bytes. With 8 as the fifth byte
    // the message is a different one, as the table of malformed streams shows.
    EXPECT_EQ(parse_error(stream([](Writer& w) { w.u8(6).i32(2).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x07); })),
              "NRBF stream is truncated");

    // A class without members; a library right before MessageEnd; a stream at an offset.
    Bytes bytes = {9, 9, 9};
    const Bytes body = stream([](Writer& w) { w.typed_class(5, "Empty", {}, 0).library(4, "L"); });
    bytes.insert(bytes.end(), body.begin(), body.end());
    const Graph graph = parse(bytes, 3, Limits{});
    // The end offset counts from the start of the buffer, not from the offset passed in.
    EXPECT_EQ(graph.end_offset, bytes.size());
    EXPECT_EQ(graph.objects[0].value_count, 0u);
    EXPECT_EQ(graph.member(graph.objects[0], "anything"), nullptr);
    EXPECT_TRUE(looks_like_stream(bytes, 3));
    EXPECT_FALSE(looks_like_stream(bytes, 0));
    // An offset past the end gives false instead of an error.
    EXPECT_FALSE(looks_like_stream(bytes, bytes.size() + 1));

    // A rectangular array with lower bounds, of jagged primitive arrays (records), and a multi-dimension primitive one.
    const Graph arrays = parse(stream([](Writer& w) {
                                   // In order: record type, id 2, array type 5, rank 2, lengths 1
                                   // and 2, lower bounds 0 and 0, then binary type 7 with its
                                   // primitive type. The lengths multiply to two elements, which
                                   // the next line writes as a byte array and a null.
                                   w.u8(7).i32(2).u8(5).i32(2).i32(1).i32(2).i32(0).i32(0).u8(7).u8(test::kByte);
                                   w.byte_array(3, Bytes{1}).null();
                                   // Array type 2 has no lower bounds, so the element type comes
                                   // right after the lengths 2 and 3. Six Int64 values take 6 * 8
                                   // = 48 bytes, written without record types.
                                   w.u8(7).i32(4).u8(2).i32(2).i32(2).i32(3).u8(0).u8(test::kInt64).raw(Bytes(48, 0));
                               }),
                               0, Limits{});
    // The elements are primitive arrays, but each is a record of its own, so the outer array
    // counts as an object array.
    EXPECT_EQ(arrays.find(2)->kind, ObjectKind::object_array);
    EXPECT_EQ(arrays.find(2)->lengths, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(arrays.find(4)->kind, ObjectKind::primitive_array);
    EXPECT_EQ(arrays.find(4)->element_count, 6u);
    EXPECT_EQ(arrays.find(4)->data_length, 48u);
}

TEST(NrbfParser, PrimitiveSizes) {
    // Pairs of type number and size in bytes. Size 0 means no fixed width: a Char (3) takes one
    // byte for "q" but three for the root's "letter" in the graph test. Numbers outside the list,
    // such as 0 and 200, must also give 0.
    const std::vector<std::pair<int, std::size_t>> cases = {{1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 8}, {7, 2},
                                                            {8, 4}, {9, 8}, {10, 1}, {11, 4}, {12, 8}, {13, 8},
                                                            {14, 2}, {15, 4}, {16, 8}, {17, 0}, {18, 0}, {0, 0}, {200, 0}};
    for (const auto& [type, size] : cases) {
        EXPECT_EQ(primitive_size(static_cast<PrimitiveType>(type)), size) << type;
    }
}

}  // namespace
}  // namespace velmor::nrbf
