// The smart-filter cache blocks ("FEid"/"FXid"): parsing, decoding, writing
// back at the saved depth, and the records the editor authors or edits.

#include "formats/psd/filter_effects_block.h"

#include "formats/psd/big_endian_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fields stand in the order they are written, and bottom and right are exclusive, so the
// default is 2 by 2, or four samples per plane. This is not the order of Rect, which takes x, y,
// width and height; swapping the two forms silently gives another area.
struct Rectangle {
    std::int32_t top = 0, left = 0, bottom = 2, right = 2;
};

// Each edge takes four big-endian bytes, 16 in all. The cast keeps the bit pattern of a negative
// coordinate.
void put_rect(BigEndianWriter& out, const Rectangle& r) {
    out.write_u32(static_cast<std::uint32_t>(r.top));
    out.write_u32(static_cast<std::uint32_t>(r.left));
    out.write_u32(static_cast<std::uint32_t>(r.bottom));
    out.write_u32(static_cast<std::uint32_t>(r.right));
}

// Raw channel data: compression 0 and the samples.
Bytes raw_channel(const Bytes& samples) {
    // Braces make this a vector of two zero bytes. They count towards the entry's length, so four
    // 8-bit samples give an entry of 6 bytes.
    Bytes out{0, 0};
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

struct RecordLayout {
    std::string id = "uuid";
    std::uint32_t version = 1;
    Rectangle rect;
    std::uint32_t depth = 8;
    std::uint32_t channels = 3;
    // One per entry (channels + 2); empty means absent.
    std::vector<Bytes> entries;
    // Mask tail bytes, appended as they are.
    Bytes tail;
};

// The same byte fills both halves of a 16-bit sample: 10 becomes 0x0A0A, which is 10 times 257.
// That is why the tests can expect exactly 10 again after a reduction to 8 bits.
Bytes plane_of(std::uint8_t value, std::size_t samples, std::uint32_t depth) {
    return raw_channel(Bytes(samples * (depth / 8), value));
}

RecordLayout rgb_layout(std::uint32_t depth = 8) {
    RecordLayout layout;
    layout.depth = depth;
    // Three channels need five entries. The fourth is left absent and the last one holds the
    // transparency, which the decode returns as alpha 200.
    layout.entries = {
        plane_of(10, 4, depth), plane_of(20, 4, depth), plane_of(30, 4, depth), {}, plane_of(200, 4, depth)};
    return layout;
}

// The tail is a flag byte, 16 bytes of rectangle, an eight-byte length and the channel. The caller
// must supply as many samples as the rectangle covers; nothing here checks it.
Bytes mask_tail(const Rectangle& r, const Bytes& channel) {
    BigEndianWriter out;
    out.write_u8(1);
    put_rect(out, r);
    out.write_u64(channel.size());
    out.write_bytes(channel);
    return out.bytes();
}

// The data section is built in its own buffer because its length is written in front of it. For
// the default 8-bit layout it takes 24 header bytes, four present entries of 18 and one absent
// entry of 4, so 100. With 5 bytes of identifier, 4 of version and 8 of length, the body is 117
// bytes.
Bytes record_body(const RecordLayout& layout) {
    BigEndianWriter data;
    put_rect(data, layout.rect);
    data.write_u32(layout.depth);
    data.write_u32(layout.channels);
    for (const Bytes& entry : layout.entries) {
        // An absent entry is just a zero flag, with no length after it, so an empty vector cannot
        // stand for an entry that is present but has no data.
        if (entry.empty()) {
            data.write_u32(0);
        } else {
            data.write_u32(1);
            data.write_u64(entry.size());
            data.write_bytes(entry);
        }
    }
    BigEndianWriter body;
    // The identifier's length has a single byte, so layouts must keep it at 255 characters or
    // fewer.
    body.write_u8(static_cast<std::uint8_t>(layout.id.size()));
    body.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(layout.id.data()), layout.id.size()));
    body.write_u32(layout.version);
    body.write_u64(data.bytes().size());
    body.write_bytes(data.bytes());
    body.write_bytes(layout.tail);
    return body.bytes();
}

// Version, then each body with its u64 length and, when `pad`, zero padding.
Bytes block_payload(const std::vector<Bytes>& bodies, bool pad = true, std::uint32_t version = 3) {
    BigEndianWriter out;
    out.write_u32(version);
    for (const Bytes& body : bodies) {
        out.write_u64(body.size());
        out.write_bytes(body);
        // Padding is measured from the start of the payload, including the version and length
        // fields, and is not counted in the record's length. A body of 117 bytes ends at 4 + 8 +
        // 117 = 129 and gets three zeros, up to 132.
        while (pad && out.bytes().size() % 4 != 0) {
            out.write_u8(0);
        }
    }
    return out.bytes();
}

SmartFilterMask gray_mask(Rect bounds, std::uint8_t value, BitDepth depth = BitDepth::u8) {
    SmartFilterMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat{ColorMode::gray, depth, 1});
    for (std::size_t i = 0; i < mask.pixels.data().size(); ++i) {
        mask.pixels.data()[i] = value;
    }
    return mask;
}

// A block without records is still understood. The first comparison may be answered from the kept
// payload; after the reset, the serializer has only the version and an empty record list to work
// from.
TEST(PsdFilterEffectsBlock, VersionOnlyPayloadRoundTripsAsTheSameFourBytes) {
    const Bytes payload{0, 0, 0, 2};
    SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", payload);
    EXPECT_FALSE(block.opaque);
    EXPECT_TRUE(block.records.empty());
    EXPECT_EQ(block.version, 2u);
    EXPECT_EQ(serialize_filter_effects_block(block), payload);
    block.bytes.reset();
    EXPECT_EQ(serialize_filter_effects_block(block), payload) << "regenerated";
}

TEST(PsdFilterEffectsBlock, ParsedRecordDecodesToRgbaAndIsWrittenBackByteForByte) {
    RecordLayout layout = rgb_layout();
    // Top 5, left 7, bottom 7 and right 9 must come out as x 7, y 5 and a size of 2 by 2. Using
    // different values for the two axes exposes swapped coordinates.
    layout.rect = {5, 7, 7, 9};
    // The mask rectangle is one row of two columns, which matches the two samples. An 8-bit mask
    // is held in its bytes only, so its pixel buffer is expected to be empty.
    layout.tail = mask_tail({5, 7, 6, 9}, raw_channel({0, 255}));
    const Bytes payload = block_payload({record_body(layout)});
    SmartFilterEffectsBlock block = parse_filter_effects_block("FXid", payload, true, 4);
    ASSERT_FALSE(block.opaque);
    ASSERT_EQ(block.records.size(), 1u);
    const SmartFilterEffectsRecord& record = block.records[0];
    EXPECT_TRUE(record.decodable);
    EXPECT_TRUE(record.unique);
    EXPECT_EQ(record.key, "uuid");
    EXPECT_EQ(record.tag, "FXid");
    EXPECT_TRUE(record.long_length);
    EXPECT_EQ(record.bounds.x, 7);
    EXPECT_EQ(record.bounds.y, 5);
    EXPECT_EQ(record.bounds.width, 2);
    EXPECT_EQ(record.bounds.height, 2);
    ASSERT_TRUE(record.mask.has_value());
    EXPECT_TRUE(record.has_mask_data);
    EXPECT_EQ(*record.mask->bytes, (Bytes{0, 255}));
    EXPECT_TRUE(record.mask->pixels.empty());
    // Pointers are compared here, not contents: a record refers to its place inside the block's
    // payload and shares ownership of it.
    EXPECT_EQ(record.bytes.get(), block.bytes.get()) << "records share the payload";

    const std::optional<PixelBuffer> rgba = decode_rgb_filter_effects_cache(record);
    ASSERT_TRUE(rgba.has_value());
    EXPECT_EQ(rgba->format(), PixelFormat::rgba8());
    // The decode interleaves the separate planes, so the first pixel takes one sample from each
    // colour plane and its alpha from the last entry.
    EXPECT_EQ(rgba->data()[0], 10);
    EXPECT_EQ(rgba->data()[1], 20);
    EXPECT_EQ(rgba->data()[2], 30);
    EXPECT_EQ(rgba->data()[3], 200);

    EXPECT_EQ(serialize_filter_effects_block(block, BitDepth::u8), payload);
    // Dropping the kept payload forces a rebuild from the records, which must also restore the
    // padding: the body is 117 + 29 = 146 bytes, ends at 158 and is padded to 160.
    block.bytes.reset();
    EXPECT_EQ(serialize_filter_effects_block(block), payload) << "written from its records";
}

// Each case spoils one thing in the first record and puts an intact record behind it. Dividing the
// block relies on the length fields alone, so the second record must still be found and decodable,
// and the first must survive a rebuild unchanged.
TEST(PsdFilterEffectsBlock, RecordsThatAreNotUnderstoodAreKeptAndWrittenUnchanged) {
    struct Case {
        const char* name;
        std::function<void(RecordLayout&)> change;
    };
    const std::vector<Case> cases{
        {"record version 2", [](RecordLayout& s) { s.version = 2; }},
        {"65 channels",
         [](RecordLayout& s) {
             s.channels = 65;
             // 65 channels need 67 entries. The added ones are absent, so the record is complete
             // in itself and only the channel count sets it apart.
             s.entries.resize(67);
         }},
        {"width 0", [](RecordLayout& s) { s.rect.right = s.rect.left; }},
        {"width 300001", [](RecordLayout& s) { s.rect.right = s.rect.left + 300001; }},
        {"depth 32", [](RecordLayout& s) { s.depth = 32; }},
        {"mask flag 0 then a byte",
         [](RecordLayout& s) {
             s.tail = {0, 7};
         }},
        {"mask flag 2", [](RecordLayout& s) { s.tail = {2}; }},
        {"entry flag 3",
         [](RecordLayout& s) {
             s.entries[3] = Bytes{9};  // written as present, then patched below
         }},
    };
    for (const Case& c : cases) {
        RecordLayout layout = rgb_layout();
        c.change(layout);
        Bytes body = record_body(layout);
        if (std::string(c.name) == "entry flag 3") {
            // The fourth entry's flag follows three present entries of 14 bytes each.
            const std::size_t at = 1 + layout.id.size() + 12 + 24 + 3 * (4 + 8 + 6);
            // The layout can only express flags 0 and 1, so the finished bytes are patched. With a
            // four-letter identifier the flag starts at 1 + 4 + 12 + 24 + 54 = 95: length byte and
            // identifier, version and data length, rectangle with depth and channels, then three
            // entries of 18 bytes. The flag is a big-endian u32, so its low byte is the one at 98.
            body[at + 3] = 3;
        }
        const Bytes payload = block_payload({body, record_body(rgb_layout())});
        SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", payload);
        ASSERT_FALSE(block.opaque) << c.name;
        ASSERT_EQ(block.records.size(), 2u) << c.name;
        EXPECT_FALSE(block.records[0].decodable) << c.name;
        EXPECT_FALSE(decode_rgb_filter_effects_cache(block.records[0]).has_value()) << c.name;
        EXPECT_TRUE(block.records[1].decodable) << c.name;
        block.bytes.reset();
        EXPECT_EQ(serialize_filter_effects_block(block), payload) << c.name;
    }
}

TEST(PsdFilterEffectsBlock, TrailingBytesAndPaddingDecideWhetherTheBlockCanBeDivided) {
    const Bytes aligned = record_body(rgb_layout());  // a body whose end needs padding
    ASSERT_NE((4 + 8 + aligned.size()) % 4, 0u);
    RecordLayout four = rgb_layout();
    four.id = "uuid1234";  // makes the body end on a multiple of four
    Bytes even = record_body(four);
    // With the eight-letter identifier the body has 121 bytes and ends at 133, so the loop runs
    // three times and stops when the body ends at 136.
    while ((4 + 8 + even.size()) % 4 != 0) {
        four.id += "x";
        even = record_body(four);
    }
    struct Case {
        const char* name;
        Bytes payload;
        bool opaque;
        std::size_t records;
    };
    // The payload is taken by value, so appending a tail never alters the arrays that several
    // cases share.
    auto with = [](Bytes payload, const Bytes& tail) {
        payload.insert(payload.end(), tail.begin(), tail.end());
        return payload;
    };
    // The body ends at 129, one past a multiple of four, so three bytes are needed. The outer
    // remainder turns a result of 4 into 0 for a body that already ends aligned.
    const std::size_t pad = (4 - (4 + 8 + aligned.size()) % 4) % 4;
    ASSERT_EQ(pad, 3u);
    const Bytes unpadded = block_payload({aligned}, false);
    // Behind the last record the block may have no padding or the exact padding, and an aligned
    // end accepts three zeros. Two zeros where three are due, four zeros or a non-zero byte make
    // the whole block opaque with no records. In the unpadded chain the second length is written
    // by hand; 117 fits its lowest byte.
    const std::vector<Case> cases{
        {"aligned end, three zero bytes", with(block_payload({even}), {0, 0, 0}), false, 1},
        {"aligned end, four zero bytes", with(block_payload({even}), {0, 0, 0, 0}), true, 0},
        {"aligned end, a non-zero byte", with(block_payload({even}), {1}), true, 0},
        {"exact padding", block_payload({aligned}), false, 1},
        {"no padding at the end", unpadded, false, 1},
        {"one zero byte short of the padding", with(unpadded, Bytes(pad - 1, 0)), true, 0},
        {"padded chain behind", block_payload({aligned, aligned}), false, 2},
        {"unpadded chain behind",
         with(unpadded, with(Bytes{0, 0, 0, 0, 0, 0, 0, std::uint8_t(aligned.size())}, aligned)), false, 2},
        {"record longer than the payload", with(Bytes{0, 0, 0, 3}, {0, 0, 0, 0, 0, 0, 1, 0}), true, 0},
        {"version 4", Bytes{0, 0, 0, 4}, true, 0},
    };
    for (const Case& c : cases) {
        const SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", c.payload);
        EXPECT_EQ(block.opaque, c.opaque) << c.name;
        EXPECT_EQ(block.records.size(), c.records) << c.name;
        // The kept payload is still there, so opaque blocks can be written back too.
        EXPECT_EQ(serialize_filter_effects_block(block), c.payload) << c.name << ": kept bytes go back as read";
    }
    // The payload carries version 3, like the blocks built above, so it is the tag that makes this
    // one opaque. With no records to build from, dropping its bytes leaves nothing to write and
    // the serializer throws.
    SmartFilterEffectsBlock foreign = parse_filter_effects_block("Patt", Bytes{0, 0, 0, 3});
    EXPECT_TRUE(foreign.opaque);
    foreign.bytes.reset();
    EXPECT_THROW((void)serialize_filter_effects_block(foreign), std::runtime_error);
}

TEST(PsdFilterEffectsBlock, PaddingAfterARecordEndingAtOffsetEighteenIsDecidedByWhatFollows) {
    // The first record's six bytes end at payload offset 18: two bytes of
    // padding to decide.
    const Bytes first(6, 0);
    // The payload is built without padding, so the bytes of each case start right at offset 18,
    // after 4 of version, 8 of length and 6 of body.
    auto payload_with = [&](const Bytes& rest) {
        Bytes payload = block_payload({first}, false);
        payload.insert(payload.end(), rest.begin(), rest.end());
        return payload;
    };
    // Two zeros, then a padded link of four bytes at 20; read unpadded, the
    // link at 18 would be empty.
    const Bytes padded{0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4};
    // A link of two bytes right at 18; read from 20 its length is huge.
    const Bytes unpadded_only{0, 0, 0, 0, 0, 0, 0, 2, 9, 9};
    // Unpadded: links of 1 and 65529 bytes from 18; padded: one link of
    // 65536 bytes from 20. Both end at the end.
    Bytes both(65546, 0);
    // The byte at 7 serves both readings. Unpadded, the length at 0 to 7 is 1, and the next one at
    // 9 to 16 is 0xFFF9, or 65529, ending at 17 + 65529 = 65546. Padded, the length at 2 to 9 has
    // that byte in its third lowest place, so it is 65536 and ends at 10 + 65536 = 65546.
    both[7] = 1;
    both[15] = 0xFF;
    both[16] = 0xF9;
    struct Case {
        const char* name;
        Bytes rest;
        bool opaque;
        std::size_t second_offset;
    };
    // The expected offset is where the second body starts in the payload: 20 + 8 = 28 with padding
    // and 18 + 8 = 26 without. If both readings reach the end exactly, neither is preferred and
    // the block stays opaque.
    const std::vector<Case> cases{
        {"padded reading only", padded, false, 28},
        {"unpadded reading only", unpadded_only, false, 26},
        {"both readings", both, true, 0},
    };
    for (const Case& c : cases) {
        const SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", payload_with(c.rest));
        EXPECT_EQ(block.opaque, c.opaque) << c.name;
        if (!c.opaque) {
            ASSERT_EQ(block.records.size(), 2u) << c.name;
            EXPECT_EQ(block.records[1].offset, c.second_offset) << c.name;
        }
    }
}

// The serializer takes the raw body out of the shared payload and replaces only the identifier.
// Going from "abc" to "abcd" changes the length byte to 4 and makes the body one byte longer. The
// raw identifier must agree with stored_key, or the call throws.
TEST(PsdFilterEffectsBlock, RekeyedRecordsAreWrittenWithTheirNewIdentifier) {
    RecordLayout layout = rgb_layout();
    layout.id = "abc";
    SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", block_payload({record_body(layout)}));
    ASSERT_EQ(block.records.size(), 1u);
    SmartFilterEffectsRecord record = block.records[0];
    record.key = "abcd";
    const Bytes body = serialize_filter_effects_record_body(record);
    const Bytes raw = record_body(layout);
    ASSERT_EQ(body.size(), raw.size() + 1);
    EXPECT_EQ(body[0], 4);
    EXPECT_EQ(std::string(body.begin() + 1, body.begin() + 5), "abcd");

    Bytes damaged_bytes = *record.bytes;
    // The record's first byte is its identifier length. Changing 3 to 2 makes the raw body
    // disagree with the stored key in length. The payload is copied first because other records
    // may share it.
    damaged_bytes[record.offset] = 2;
    SmartFilterEffectsRecord damaged = record;
    damaged.bytes = std::make_shared<const Bytes>(damaged_bytes);
    try {
        (void)serialize_filter_effects_record_body(damaged);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PSD filter-effects record cannot be rekeyed safely");
    }
    SmartFilterEffectsRecord other = record;
    // This key has the right length but other letters, so a different check has to catch it, with
    // its own message.
    other.stored_key = "xyz";
    try {
        (void)serialize_filter_effects_record_body(other);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PSD filter-effects record id does not match its raw body");
    }
    SmartFilterEffectsRecord none;
    try {
        (void)serialize_filter_effects_record_body(none);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PSD filter-effects record has no raw body");
    }
}

TEST(PsdFilterEffectsBlock, TransparencyAndColourEntriesDecideTheDecode) {
    RecordLayout no_alpha = rgb_layout();
    // An empty entry is written as absent. Without transparency the decode still works and gives
    // alpha 255, while an absent colour plane, as in the other layout, leaves nothing to return.
    no_alpha.entries[4].clear();
    RecordLayout no_red = rgb_layout();
    no_red.entries[0].clear();
    const SmartFilterEffectsBlock block =
        parse_filter_effects_block("FEid", block_payload({record_body(no_alpha)}));
    const std::optional<PixelBuffer> opaque = decode_rgb_filter_effects_cache(block.records.at(0));
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(opaque->data()[3], 255);
    no_red.id = "other";
    const SmartFilterEffectsBlock red = parse_filter_effects_block("FEid", block_payload({record_body(no_red)}));
    EXPECT_FALSE(decode_rgb_filter_effects_cache(red.records.at(0)).has_value());
}

TEST(PsdFilterEffectsBlock, SixteenBitRecordsDecodeDeepAndKeepTheirMaskAtBothDepths) {
    RecordLayout layout = rgb_layout(16);
    // The rectangle is one row of two columns, so four bytes make two 16-bit samples, 0x1234 and
    // 0xFFFF. The record keeps them at 16 bits in the mask's pixels and also holds one 8-bit value
    // per sample in its bytes, where 0xFFFF becomes 255.
    layout.tail = mask_tail({0, 0, 1, 2}, raw_channel({0x12, 0x34, 0xFF, 0xFF}));
    const SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", block_payload({record_body(layout)}));
    const SmartFilterEffectsRecord& record = block.records.at(0);
    ASSERT_TRUE(record.decodable);
    const std::optional<PixelBuffer> rgba = decode_rgb_filter_effects_cache(record);
    ASSERT_TRUE(rgba.has_value());
    EXPECT_EQ(rgba->format().depth, BitDepth::u16);
    ASSERT_TRUE(record.mask.has_value());
    EXPECT_EQ(record.mask->pixels.format().depth, BitDepth::u16);
    EXPECT_EQ(record.mask->bytes->size(), 2u);
    EXPECT_EQ((*record.mask->bytes)[1], 255);
}

TEST(PsdFilterEffectsBlock, SavingAtAnotherDepthRebuildsTheRecordsOnACopy) {
    RecordLayout deep = rgb_layout(16);
    deep.tail = mask_tail({0, 0, 2, 2}, raw_channel(Bytes(8, 0x80)));
    SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", block_payload({record_body(deep)}));
    block.depth = 16;
    // This copies the contents rather than the pointer, so a change made in place during the save
    // would be noticed.
    const Bytes kept = *block.bytes;
    const Bytes eight = serialize_filter_effects_block(block, BitDepth::u8);
    EXPECT_EQ(*block.bytes, kept) << "the document's block is not changed";
    EXPECT_EQ(block.records[0].depth, 16u);
    const SmartFilterEffectsBlock reread = parse_filter_effects_block("FEid", eight);
    ASSERT_EQ(reread.records.size(), 1u);
    EXPECT_EQ(reread.records[0].depth, 8u);
    ASSERT_TRUE(reread.records[0].decodable);
    const std::optional<PixelBuffer> rgba = decode_rgb_filter_effects_cache(reread.records[0]);
    ASSERT_TRUE(rgba.has_value());
    // The 16-bit samples 0x0A0A and 0xC8C8 reduce to exactly 10 and 200, and the mask's 0x8080 to
    // 0x80.
    EXPECT_EQ(rgba->data()[0], 10);
    EXPECT_EQ(rgba->data()[3], 200);
    EXPECT_EQ((*reread.records[0].mask->bytes)[0], 0x80);

    // A record that is not understood cannot follow a change of depth, and
    // stays as it is when the depth does not change.
    RecordLayout broken = rgb_layout(16);
    broken.id = "broken";
    broken.version = 2;
    SmartFilterEffectsBlock mixed =
        parse_filter_effects_block("FEid", block_payload({record_body(deep), record_body(broken)}));
    mixed.depth = 16;
    // The first record could be converted, but one that cannot makes the whole save fail instead
    // of giving a block with mixed depths. At the unchanged depth of 16 the same block can be
    // rebuilt.
    EXPECT_THROW((void)serialize_filter_effects_block(mixed, BitDepth::u8), std::runtime_error);
    mixed.bytes.reset();
    EXPECT_EQ(serialize_filter_effects_block(mixed, BitDepth::u16), serialize_filter_effects_block(mixed));
}

TEST(PsdFilterEffectsBlock, ThirtyTwoBitSavesOnlyKeepBlocksReadAtThirtyTwoBits) {
    const Bytes payload = block_payload({record_body(rgb_layout())});
    SmartFilterEffectsBlock read8 = parse_filter_effects_block("FEid", payload);
    read8.depth = 8;
    try {
        (void)serialize_filter_effects_block(read8, BitDepth::f32);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PSD filter-effects block cannot be regenerated");
    }
    SmartFilterEffectsBlock read32 = parse_filter_effects_block("FEid", payload);
    // The block's depth tells at what depth it was read, separately from the depth of its records,
    // which are 8-bit here. When it matches a 32-bit save the payload passes through as it is; the
    // block marked 8 above cannot be turned into a 32-bit one.
    read32.depth = 32;
    EXPECT_EQ(serialize_filter_effects_block(read32, BitDepth::f32), payload);

    const std::optional<SmartFilterEffectsRecord> authored =
        author_filter_effects_record("made", Rect{0, 0, 2, 2}, PixelBuffer(2, 2, PixelFormat::rgba8()),
                                     Rect{0, 0, 2, 2}, SmartFilterMask{});
    ASSERT_TRUE(authored.has_value());
    SmartFilterEffectsStore store;
    // The store starts empty, so this creates the block used below. A new block has no payload
    // from a file to fall back on: it can be written at 8 bits, which is also the result when no
    // depth is given, and at 16, but not at 32.
    ASSERT_TRUE(store.upsert_authored(*authored));
    EXPECT_THROW((void)serialize_filter_effects_block(store.blocks[0], BitDepth::f32), std::runtime_error);
    const Bytes at8 = serialize_filter_effects_block(store.blocks[0], BitDepth::u8);
    EXPECT_EQ(at8, serialize_filter_effects_block(store.blocks[0]));
    const SmartFilterEffectsBlock at16 =
        parse_filter_effects_block("FEid", serialize_filter_effects_block(store.blocks[0], BitDepth::u16));
    ASSERT_EQ(at16.records.size(), 1u);
    EXPECT_EQ(at16.records[0].depth, 16u);
    EXPECT_TRUE(at16.records[0].decodable);
}

TEST(PsdFilterEffectsAuthoring, AuthoredRecordsHoldThePlacedPixelsAndTheMask) {
    PixelBuffer rgb(2, 1, PixelFormat::rgb8());
    for (std::size_t i = 0; i < 6; ++i) {
        // The two pixels hold 40, 41, 42 and 43, 44, 45. Placed at x 1, y 1 on the 3 by 2 canvas,
        // 40 must appear as red at (1, 1) and 45 as blue at (2, 1).
        rgb.data()[i] = static_cast<std::uint8_t>(40 + i);
    }
    // Neither mask has pixels, so every sample comes from the value outside the mask: 255 when it
    // extends with white, otherwise outside_value.
    SmartFilterMask white;
    white.extend_with_white = true;
    SmartFilterMask grey;
    grey.extend_with_white = false;
    grey.outside_value = 77;
    for (const SmartFilterMask& mask : {white, grey}) {
        const std::optional<SmartFilterEffectsRecord> record =
            author_filter_effects_record("id", Rect{0, 0, 3, 2}, rgb, Rect{1, 1, 2, 1}, mask);
        ASSERT_TRUE(record.has_value());
        const SmartFilterEffectsBlock block =
            parse_filter_effects_block("FEid", block_payload({serialize_filter_effects_record_body(*record)}));
        ASSERT_EQ(block.records.size(), 1u);
        const SmartFilterEffectsRecord& reread = block.records[0];
        ASSERT_TRUE(reread.decodable);
        EXPECT_EQ(reread.channel_count, 24u);
        const std::optional<PixelBuffer> rgba = decode_rgb_filter_effects_cache(reread);
        ASSERT_TRUE(rgba.has_value());
        // Pixels are interleaved by rows of three with four channels each, so (2, 1) in channel 2
        // is at (1 * 3 + 2) * 4 + 2 = 22.
        const auto at = [&](int x, int y, int c) { return rgba->data()[(std::size_t(y) * 3 + x) * 4 + c]; };
        EXPECT_EQ(at(1, 1, 0), 40);
        EXPECT_EQ(at(2, 1, 2), 45);
        EXPECT_EQ(at(1, 1, 3), 255) << "three channels read as opaque inside the placement";
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(at(0, 0, c), 0) << "outside the placement";
        }
        ASSERT_TRUE(reread.mask.has_value());
        EXPECT_EQ(reread.mask->bounds.width, 3);
        // The mask covers the whole 3 by 2 canvas, not just the placement, hence six samples.
        const Bytes expected(6, mask.extend_with_white ? 255 : 77);
        EXPECT_EQ(*reread.mask->bytes, expected);
        EXPECT_EQ(*record->mask->bytes, expected);
    }
}

TEST(PsdFilterEffectsAuthoring, InputsThatDoNotQualifyGiveNoRecord) {
    const PixelBuffer rgba(2, 2, PixelFormat::rgba8());
    struct Case {
        const char* name;
        std::string id;
        PixelBuffer pixels;
        Rect placement;
        SmartFilterMask mask;
    };
    // Each case departs from a valid call in one respect. The placement must have the size of the
    // pixel buffer, and the mask's bounds must have the size of its own pixels.
    const std::vector<Case> cases{
        {"256-byte identifier", std::string(256, 'a'), rgba, {0, 0, 2, 2}, {}},
        {"empty identifier", "", rgba, {0, 0, 2, 2}, {}},
        {"16-bit pixels", "a", PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}), {0, 0, 2, 2}, {}},
        {"two channels", "a", PixelBuffer(2, 2, PixelFormat{ColorMode::gray, BitDepth::u8, 2}), {0, 0, 2, 2}, {}},
        {"placement one pixel wider", "a", rgba, {0, 0, 3, 2}, {}},
        {"16-bit mask", "a", rgba, {0, 0, 2, 2}, gray_mask({0, 0, 2, 2}, 1, BitDepth::u16)},
        {"mask bounds not its size", "a", rgba, {0, 0, 2, 2}, [] {
             SmartFilterMask m = gray_mask({0, 0, 2, 2}, 1);
             m.bounds.width = 3;
             return m;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(author_filter_effects_record(c.id, Rect{0, 0, 2, 2}, c.pixels, c.placement, c.mask))
            << c.name;
    }
    // 255 characters is the longest identifier the one-byte length can hold, so this call marks
    // the accepted side of the limit tested with 256 above.
    EXPECT_TRUE(author_filter_effects_record(std::string(255, 'a'), Rect{0, 0, 2, 2}, rgba, {0, 0, 2, 2}, {}));
}

SmartFilterEffectsStore store_with(const std::vector<Bytes>& bodies) {
    SmartFilterEffectsStore store;
    store.add_block(parse_filter_effects_block("FEid", block_payload(bodies)));
    return store;
}

TEST(PsdFilterEffectsAuthoring, ReplacingAMaskKeepsThePlanesAndOnlyChangesWhatDiffers) {
    RecordLayout layout = rgb_layout();
    layout.tail = mask_tail({0, 0, 2, 2}, raw_channel({1, 2, 3, 4}));
    SmartFilterEffectsStore store = store_with({record_body(layout)});
    // Holding the shared pointer lets the test tell an untouched payload from a rebuilt one with
    // equal contents.
    const auto kept = store.blocks[0].bytes;

    SmartFilterMask same = gray_mask({0, 0, 2, 2}, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        same.pixels.data()[i] = static_cast<std::uint8_t>(i + 1);
    }
    // A mask equal to the stored one counts as success but must change nothing, so the payload
    // read from the file can still be written back as it was.
    EXPECT_TRUE(replace_filter_effects_mask(store, "uuid", same));
    EXPECT_EQ(store.blocks[0].bytes, kept) << "the payload stays in place";

    const SmartFilterMask deep = gray_mask({1, 0, 1, 2}, 0x40, BitDepth::u16);
    ASSERT_TRUE(replace_filter_effects_mask(store, "uuid", deep));
    // The kept payload no longer matches the records once a mask differs, so it has to go;
    // otherwise a save would write the old mask.
    EXPECT_EQ(store.blocks[0].bytes, nullptr);
    const SmartFilterEffectsRecord& record = store.blocks[0].records[0];
    EXPECT_EQ(record.depth, 16u) << "16-bit mask pixels make the whole record 16-bit";
    ASSERT_TRUE(record.mask.has_value());
    EXPECT_EQ(record.mask->pixels.format().depth, BitDepth::u16);
    const std::optional<PixelBuffer> rgba = decode_rgb_filter_effects_cache(record);
    ASSERT_TRUE(rgba.has_value());
    EXPECT_EQ(rgba->format().depth, BitDepth::u16);

    // A default mask removes the mask data altogether instead of storing an empty mask, while the
    // colour planes stay decodable.
    ASSERT_TRUE(replace_filter_effects_mask(store, "uuid", SmartFilterMask{}));
    EXPECT_FALSE(store.blocks[0].records[0].has_mask_data);
    const Bytes body = serialize_filter_effects_record_body(store.blocks[0].records[0]);
    const SmartFilterEffectsBlock reread = parse_filter_effects_block("FEid", block_payload({body}));
    EXPECT_TRUE(reread.records.at(0).decodable);
    EXPECT_FALSE(reread.records.at(0).mask.has_value()) << "the record ends after its data section";
}

TEST(PsdFilterEffectsAuthoring, ReplacingAMaskIsRefusedForAmbiguousOrLockedStores) {
    const SmartFilterMask mask = gray_mask({0, 0, 2, 2}, 9);
    // Both records carry the same identifier, so there is no single target and the call refuses
    // instead of picking one.
    SmartFilterEffectsStore twice = store_with({record_body(rgb_layout()), record_body(rgb_layout())});
    EXPECT_FALSE(replace_filter_effects_mask(twice, "uuid", mask));
    SmartFilterEffectsStore locked = store_with({record_body(rgb_layout())});
    // The second payload has version 9 and no records. Its presence in the store is enough to
    // refuse an edit to the readable record in the first block, which must keep its payload.
    locked.add_block(parse_filter_effects_block("FEid", Bytes{0, 0, 0, 9}));
    const SmartFilterEffectsRecord before = locked.blocks[0].records[0];
    EXPECT_FALSE(replace_filter_effects_mask(locked, "uuid", mask));
    EXPECT_EQ(locked.blocks[0].records[0].bytes, before.bytes);
    SmartFilterEffectsStore fine = store_with({record_body(rgb_layout())});
    EXPECT_FALSE(replace_filter_effects_mask(fine, "", mask));
    EXPECT_FALSE(replace_filter_effects_mask(fine, "missing", mask));
    // The same record and mask succeed in a store of their own, which shows that the refusals
    // above come from the store or the identifier and not from these inputs.
    EXPECT_TRUE(replace_filter_effects_mask(fine, "uuid", mask));
}

TEST(PsdFilterEffectsAuthoring, CmykFormOfARecordIsMadeOnceAndKeptForTheSameSpace) {
    const std::optional<SmartFilterEffectsRecord> authored =
        author_filter_effects_record("id", Rect{0, 0, 2, 2}, PixelBuffer(2, 2, PixelFormat::rgba8()),
                                     Rect{0, 0, 2, 2}, SmartFilterMask{});
    ASSERT_TRUE(authored.has_value());
    auto space = std::make_shared<PsdNativeColorSpace>();
    space->mode = 4;
    // Both pointers share one object, so the later check on native_color_space compares identity
    // with the space that was passed in.
    const std::shared_ptr<const PsdNativeColorSpace> cmyk = space;
    const std::optional<SmartFilterEffectsRecord> first = native_filter_effects_cache(*authored, cmyk);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->native_color_space, cmyk);
    const SmartFilterEffectsBlock reread =
        parse_filter_effects_block("FEid", block_payload({serialize_filter_effects_record_body(*first)}));
    ASSERT_TRUE(reread.records.at(0).decodable);
    EXPECT_EQ(reread.records[0].mask->bytes->size(), 4u) << "the mask tail is kept";
    const std::optional<SmartFilterEffectsRecord> again = native_filter_effects_cache(*first, cmyk);
    ASSERT_TRUE(again.has_value());
    // Equal pointers show that a record already converted for this space is returned without being
    // converted again. The copy below differs only in its profile, yet the converted record is
    // refused for it.
    EXPECT_EQ(again->bytes, first->bytes);
    auto other = std::make_shared<PsdNativeColorSpace>(*space);
    other->icc_profile = {1, 2, 3};
    EXPECT_FALSE(native_filter_effects_cache(*first, other).has_value());

    RecordLayout inked = rgb_layout();
    // This fills the fourth entry, which the RGB layout leaves absent. A record that has it is not
    // taken as RGB input, so no conversion is made.
    inked.entries[3] = plane_of(5, 4, 8);
    const SmartFilterEffectsBlock block = parse_filter_effects_block("FEid", block_payload({record_body(inked)}));
    EXPECT_FALSE(native_filter_effects_cache(block.records.at(0), cmyk).has_value());
}

}  // namespace
}  // namespace velmor::psd
