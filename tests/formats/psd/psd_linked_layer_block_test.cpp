// Linked-file records of the document-level "lnk2"/"lnkE" blocks: read from
// the independent writer's file, written back byte for byte while unchanged,
// rewritten as version 7 records when a source changed, and every length from
// the file checked against the payload.

#include "formats/psd/linked_layer_block.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <string>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns a copy of the raw block, since the document it comes from ends with this function. If
// the file has no such block the result is empty.
Bytes fixture_link_payload() {
    const Document document =
        DocumentIo::read_file(std::string(VELMOR_TEST_DATA_DIR) + "/psd/smart-object.psd", ReadOptions{});
    for (const SmartObjectLinkBlock& block : document.metadata().smart_object_store.blocks) {
        if (block.tag == "lnk2" && block.bytes) {
            return *block.bytes;
        }
    }
    return {};
}

// Writes the bare characters with no length or terminator; callers add a count where the format
// needs one.
void put_text(BigEndianWriter& w, std::string_view text) {
    w.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// One record body: type, version, id, name, file type and creator, data
// length, no open descriptor, then `rest`.
Bytes body(std::string_view type, std::uint32_t version, std::uint64_t data_length, const Bytes& rest) {
    BigEndianWriter w;
    put_text(w, type);
    w.write_u32(version);
    w.write_u8(2);
    put_text(w, "id");
    // The name is counted in UTF-16 units: a count of 1, then 'a' in two bytes.
    w.write_u32(1);
    w.write_u16('a');
    put_text(w, "png ");
    put_text(w, "8BIM");
    // Written as given and independent of `rest`, so a test can announce 50 bytes of data and
    // supply 10.
    w.write_u64(data_length);
    w.write_u8(0);
    w.write_bytes(rest);
    return std::move(w.bytes());
}

// Puts the eight-byte length in front of a body. Taking the length as a parameter lets a test
// write a wrong one; the overload below writes the true one.
Bytes record(const Bytes& body_bytes, std::uint64_t length_field) {
    BigEndianWriter w;
    w.write_u64(length_field);
    w.write_bytes(body_bytes);
    // Pads the whole record to a multiple of four, but the length field does not count the
    // padding. A body of 34 bytes plus the length makes 42, so two zeros follow and the record
    // takes 44.
    while (w.bytes().size() % 4 != 0) {
        w.write_u8(0);
    }
    return std::move(w.bytes());
}

Bytes record(const Bytes& body_bytes) { return record(body_bytes, body_bytes.size()); }

// Builds what follows the common fields of an external record: a version number and a descriptor
// with a full and a relative path.
Bytes linked_descriptor(bool full_path_as_long) {
    DescriptorObject link;
    link.class_id = "ExternalFileLink";
    link.class_id_is_text = true;
    DescriptorValue path;
    if (full_path_as_long) {
        // A number where text is expected, to show that a value of the wrong type leaves the path
        // empty and does not refuse the record.
        path.kind = DescriptorValue::Kind::integer;
        path.integer = 7;
    } else {
        path.kind = DescriptorValue::Kind::text;
        path.text = "file:///art/a.png";
    }
    // `entries` and `values` are filled separately, so each key must be added to both under the
    // same spelling.
    link.entries.push_back({"fullPath", false});
    link.values.emplace("fullPath", path);
    DescriptorValue rel;
    rel.kind = DescriptorValue::Kind::text;
    rel.text = "a.png";
    link.entries.push_back({"relPath", false});
    link.values.emplace("relPath", rel);
    BigEndianWriter w;
    // PSD files put the version number 16 in front of a descriptor. It is not what comes back in
    // `descriptor_version`, which the tests expect to be 2.
    w.write_u32(16);
    write_descriptor(w, link);
    return std::move(w.bytes());
}

TEST(PsdLinkedLayerBlock, ReadsTheEmbeddedPngOfTheIndependentWriterAndWritesItBackByteForByte) {
    const Bytes payload = fixture_link_payload();
    ASSERT_EQ(payload.size(), 184u);
    const std::optional<std::vector<SmartObjectSource>> sources = parse_linked_layer_block(payload);
    ASSERT_TRUE(sources);
    ASSERT_EQ(sources->size(), 1u);
    const SmartObjectSource& source = sources->front();
    EXPECT_EQ(source.kind, 0u);
    EXPECT_EQ(source.uuid, "7d1c7f2a-3b4e-4f5a-8c6d-0e1f2a3b4c5d");
    EXPECT_EQ(source.name, "quadrants.png");
    EXPECT_EQ(source.file_type, "png ");
    ASSERT_TRUE(source.bytes);
    ASSERT_EQ(source.bytes->size(), 82u);
    // The second byte of the PNG signature, so the data begins at the right offset and not merely
    // with the right length.
    EXPECT_EQ((*source.bytes)[1], 'P');
    ASSERT_TRUE(source.record_bytes);
    // The kept copy spans the whole payload, so it includes the length field and any padding as
    // well as the body.
    EXPECT_EQ(source.record_bytes->size(), payload.size());

    SmartObjectLinkBlock block;
    block.tag = "lnk2";
    block.sources = *sources;
    block.bytes = std::make_shared<const Bytes>(payload);
    EXPECT_EQ(serialize_linked_layer_block(block), payload);
    // Without the block's own bytes the serializer has only the copy held by each source, and must
    // still arrive at the same payload.
    block.bytes.reset();
    EXPECT_EQ(serialize_linked_layer_block(block), payload) << "each unchanged record is kept as read";
}

TEST(PsdLinkedLayerBlock, RefusesDamagedPayloadsWhole) {
    const Bytes good = record(body("liFD", 2, 0, {}));
    struct Case {
        const char* name;
        Bytes payload;
        bool readable;
    };
    Bytes past_end = record(body("liFD", 2, 0, {}), 1000);
    Bytes one_past = good;
    // Byte 7 is the lowest byte of the big-endian length. The record has 44 bytes, 36 of them
    // after the length field, so 37 is the smallest value that no longer fits.
    one_past[7] = static_cast<std::uint8_t>(good.size() - 8 + 1);
    Bytes huge = good;
    for (int i = 0; i < 8; ++i) {
        // Adding this length to a position would wrap round in 64 bits and could pass a careless
        // check, so it must be compared with the bytes that remain.
        huge[i] = 0xFF;
    }
    // One fault anywhere refuses the whole payload, even behind a good record. An empty payload is
    // readable, but three spare bytes at the end are not, being too few for another length field.
    const Case cases[] = {
        {"empty", {}, true},
        {"five bytes", Bytes(5, 0), false},
        {"version 0", record(body("liFD", 0, 0, {})), false},
        {"version 33", record(body("liFD", 33, 0, {})), false},
        {"unknown type", record(body("liFX", 2, 0, {})), false},
        {"length past the payload", past_end, false},
        {"length one past the payload", one_past, false},
        {"u64 length of all ones", huge, false},
        {"data longer than its record", record(body("liFD", 2, 50, Bytes(10, 1))), false},
        {"a good record, then a bad one", [&] {
             Bytes both = good;
             const Bytes bad = record(body("liFD", 40, 0, {}));
             both.insert(both.end(), bad.begin(), bad.end());
             return both;
         }(),
         false},
        {"three bytes left over", [&] {
             Bytes tail = good;
             tail.insert(tail.end(), {0, 0, 0});
             return tail;
         }(),
         false},
        {"one good record", good, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_linked_layer_block(c.payload).has_value(), c.readable) << c.name;
    }
}

TEST(PsdLinkedLayerBlock, ReadsTheTailFieldsOfExternalRecordsAsTheVersionAndRoomAllow) {
    BigEndianWriter date;
    // The date takes 16 bytes: a four-byte year, four single bytes and the seconds as a double.
    // The test below depends on this size.
    date.write_u32(2024);
    for (std::uint8_t v : {3, 4, 5, 6}) {
        date.write_u8(v);
    }
    write_f64(date, 7.0);
    BigEndianWriter size;
    size.write_u64(4096);

    Bytes v3 = linked_descriptor(false);
    // The date bytes are really there, so a reader that ignored the version would return 2024.
    v3.insert(v3.end(), date.bytes().begin(), date.bytes().end());
    const auto v3_sources = parse_linked_layer_block(record(body("liFE", 3, 0, v3)));
    ASSERT_TRUE(v3_sources);
    EXPECT_EQ(v3_sources->front().year, 0u) << "version 3 has no date";
    EXPECT_EQ(v3_sources->front().full_path, "file:///art/a.png");
    EXPECT_EQ(v3_sources->front().relative_path, "a.png");
    EXPECT_EQ(v3_sources->front().descriptor_version, 2u);

    Bytes v4 = linked_descriptor(false);
    v4.insert(v4.end(), size.bytes().begin(), size.bytes().end());
    // The file size and two more bytes make 10, fewer than the 16 of a date. The reader must leave
    // the date out and take the first eight as the size; reading a year here would swallow half of
    // it.
    v4.insert(v4.end(), {0, 0});
    const auto v4_sources = parse_linked_layer_block(record(body("liFE", 4, 0, v4)));
    ASSERT_TRUE(v4_sources);
    EXPECT_EQ(v4_sources->front().year, 0u) << "10 bytes left: no date";
    EXPECT_EQ(v4_sources->front().file_size, 4096u);

    // Nothing follows the descriptor, so this also shows that version 4 may lack both date and
    // size.
    const auto long_path = parse_linked_layer_block(record(body("liFE", 4, 0, linked_descriptor(true))));
    ASSERT_TRUE(long_path);
    EXPECT_EQ(long_path->front().full_path, "");

    Bytes cut = linked_descriptor(false);
    // The record's length is taken after the cut, so the record itself is consistent and only the
    // descriptor inside ends too early.
    cut.resize(cut.size() - 6);
    const auto cut_sources = parse_linked_layer_block(record(body("liFE", 7, 0, cut)));
    ASSERT_TRUE(cut_sources) << "a descriptor cut short is not fatal";
    EXPECT_EQ(cut_sources->front().descriptor_version, 2u);
}

TEST(PsdLinkedLayerBlock, RewritesOnlyTheChangedSourceAsAVersionSevenRecordThatReadsBack) {
    const Bytes payload = fixture_link_payload();
    std::vector<SmartObjectSource> sources = *parse_linked_layer_block(payload);
    SmartObjectSource external;
    external.kind = 1;
    // Longer than a one-byte length can express. The writer must cut it to 255, as the check on
    // the way back expects; otherwise the length would wrap to 44 and all later fields would be
    // misread.
    external.uuid = std::string(300, 'u');
    external.name = "";
    external.file_type = "SVG ";
    external.full_path = "file:///art/logo.svg";
    external.original_path = "/art/logo.svg";
    external.relative_path = "../art/logo.svg";
    external.descriptor_version = 2;
    external.year = 2025;
    external.month = 1;
    external.seconds = 9.0;
    external.file_size = 1234;
    // This source has no record bytes of its own and has to be built from its fields.
    external.modified = true;
    sources.push_back(external);
    SmartObjectLinkBlock block;
    block.sources = sources;
    // The old payload is still attached on purpose. It covers only the first source, so the
    // serializer must notice the change and not return it as it stands.
    block.bytes = std::make_shared<const Bytes>(payload);
    const Bytes written = serialize_linked_layer_block(block);
    ASSERT_GT(written.size(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), written.begin())) << "the kept record comes first, as read";
    const auto back = parse_linked_layer_block(written);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    const SmartObjectSource& read = (*back)[1];
    EXPECT_EQ(read.kind, 1u);
    EXPECT_EQ(read.uuid, std::string(255, 'u'));
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.full_path, external.full_path);
    EXPECT_EQ(read.original_path, external.original_path);
    EXPECT_EQ(read.relative_path, external.relative_path);
    EXPECT_EQ(read.year, 2025u);
    EXPECT_EQ(read.seconds, 9.0);
    EXPECT_EQ(read.file_size, 1234u);
    // The kept record starts with its length, so skipping 12 bytes passes the eight-byte length
    // and the four-byte type and lands on the version.
    BigEndianReader reader(*read.record_bytes);
    reader.skip(12);
    EXPECT_EQ(reader.read_u32(), 7u);
    // The empty name: one zero unit, counted.
    reader.skip(1 + 255);
    EXPECT_EQ(reader.read_u32(), 1u);
}

}  // namespace
}  // namespace velmor::psd
