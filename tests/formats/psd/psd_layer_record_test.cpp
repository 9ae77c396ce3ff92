/*
 * Checks the parser for a single layer record: fixed fields, channel list, mask data, name and
 * tagged blocks. Drafts are turned into bytes by the builder, and read_one or read_error passes
 * them to read_layer_record; some tests patch the bytes first to make lengths disagree. Two rules
 * recur. A length that breaks the record's outer structure throws, while unusable content inside a
 * bounded part is skipped. After either kind of skip the reader must stand at the end of the
 * record, because the next one starts there.
 */
#include "formats/psd/layer_record.h"

#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velmor::psd {
namespace {

using testing::BlockDraft;
using testing::Bytes;
using testing::Out;
using testing::RecordDraft;

// Also checks that the record was consumed to its last byte, so each test that uses it covers the
// reader's final position as well.
LayerRecord read_one(const RecordDraft& draft, bool psb = false) {
    const Bytes bytes = testing::record_bytes(draft, psb);
    BigEndianReader reader(bytes);
    LayerRecord record = read_layer_record(reader, psb, CmykColorConverter{}, {}, false, false);
    EXPECT_EQ(reader.remaining(), 0u);
    return record;
}

// Returns the message instead of throwing. "no error" means that the bytes were accepted.
std::string read_error(const Bytes& bytes, bool psb = false) {
    BigEndianReader reader(bytes);
    try {
        (void)read_layer_record(reader, psb, CmykColorConverter{}, {}, false, false);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(PsdLayerRecord, ReadsTheFixedFieldsAndChannelList) {
    RecordDraft draft;
    draft.top = 3;
    draft.left = -2;
    draft.bottom = 13;
    draft.right = 6;
    draft.channels = {testing::raw_channel(-1, 80, 0), testing::raw_channel(0, 80, 0)};
    // Blend keys have four characters, so the trailing space is part of the key.
    draft.blend = "mul ";
    draft.opacity = 128;
    draft.clipping = 1;
    draft.flags = 0x08 | 0x02 | 0x20;
    draft.name = "Pascal";
    const LayerRecord record = read_one(draft);
    EXPECT_EQ(record.bounds.x, -2);
    EXPECT_EQ(record.bounds.y, 3);
    EXPECT_EQ(record.bounds.width, 8);
    EXPECT_EQ(record.bounds.height, 10);
    ASSERT_EQ(record.channels.size(), 2u);
    EXPECT_EQ(record.channels[0].id, -1);
    // The length covers the two-byte compression code as well as the 80 samples of the 8 x 10
    // rectangle.
    EXPECT_EQ(record.channels[0].length, 82u);
    EXPECT_EQ(record.blend_mode, BlendMode::multiply);
    EXPECT_EQ(record.opacity, 128);
    EXPECT_TRUE(record.clipping);
    EXPECT_FALSE(record.visible);
    EXPECT_TRUE(record.fx_expanded);
    EXPECT_EQ(record.name, "Pascal");
    EXPECT_FALSE(record.mask.has_value());
}

TEST(PsdLayerRecord, RectangleLimits) {
    RecordDraft inverted;
    inverted.top = 10;
    inverted.left = 10;
    inverted.bottom = 5;
    inverted.right = 2;
    const LayerRecord record = read_one(inverted);
    // Right minus left would be -8. Such a rectangle counts as empty and is not an error.
    EXPECT_EQ(record.bounds.width, 0);
    EXPECT_EQ(record.bounds.height, 0);

    RecordDraft widest;
    // 300000 is the largest side that is accepted, and the first value above it is refused.
    widest.right = 300000;
    widest.bottom = 1;
    EXPECT_EQ(read_one(widest).bounds.width, 300000);

    RecordDraft too_wide = widest;
    too_wide.right = 300001;
    EXPECT_EQ(read_error(testing::record_bytes(too_wide, false)), "Invalid PSD layer rectangle");

    RecordDraft bad_mask;
    // From -300000 to 1 the mask is 300001 wide. Masks have the same limit as layers but their own
    // message.
    bad_mask.mask_data = testing::mask20(0, -300000, 1, 1, 0, 0);
    EXPECT_EQ(read_error(testing::record_bytes(bad_mask, false)), "Invalid PSD layer mask rectangle");
}

TEST(PsdLayerRecord, ShortExtraDataIsIgnoredAndTheNextRecordFollows) {
    // Eight bytes are the least that hold the two length fields for mask data and blending ranges.
    // With 4 to 7 bytes of 0xFF a mask length could be read and would be huge, yet the record must
    // not be refused.
    for (std::size_t size = 0; size < 8; ++size) {
        RecordDraft first;
        first.extra = Bytes(size, 0xFF);
        RecordDraft second;
        second.name = "Next";
        Bytes bytes = testing::record_bytes(first, false);
        const Bytes more = testing::record_bytes(second, false);
        bytes.insert(bytes.end(), more.begin(), more.end());
        BigEndianReader reader(bytes);
        const LayerRecord a = read_layer_record(reader, false, CmykColorConverter{}, {}, false, false);
        EXPECT_FALSE(a.mask.has_value());
        EXPECT_TRUE(a.name.empty());
        EXPECT_TRUE(a.blocks.empty());
        const LayerRecord b = read_layer_record(reader, false, CmykColorConverter{}, {}, false, false);
        EXPECT_EQ(b.name, "Next") << size;
    }
}

TEST(PsdLayerRecord, Errors) {
    Bytes bytes = testing::record_bytes(RecordDraft{}, false);
    Bytes bad_signature = bytes;
    // Without channels, 16 bytes of rectangle and 2 of channel count come first, so the signature
    // starts at 18. After it come the blend key and four single bytes, which puts the extra data
    // length at 30 to 33.
    bad_signature[18] = 'X';
    EXPECT_EQ(read_error(bad_signature), "Invalid PSD layer blend mode signature");

    Bytes long_extra = bytes;
    long_extra[33] = 0xF0;  // low byte of the extra data length
    EXPECT_EQ(read_error(long_extra), "Invalid PSD layer extra data length");

    RecordDraft overlong_mask;
    // The three words are the mask length, the ranges length and the start of the name. A mask of
    // 100 bytes cannot fit into 12.
    overlong_mask.extra = Out{}.u32(100).u32(0).u32(0).b;
    EXPECT_EQ(read_error(testing::record_bytes(overlong_mask, false)), "Invalid PSD layer mask data length");

    RecordDraft overlong_ranges;
    overlong_ranges.extra = Out{}.u32(0).u32(100).u32(0).b;
    EXPECT_EQ(read_error(testing::record_bytes(overlong_ranges, false)), "Invalid PSD layer blending ranges length");

    // Twenty bytes end in the middle of the signature.
    EXPECT_EQ(read_error(Bytes(bytes.begin(), bytes.begin() + 20)), "Unexpected end of PSD data");
}

TEST(PsdLayerRecord, MaskDataForms) {
    RecordDraft plain;
    // Bit 0x01 means unlinked, 0x02 disabled and 0x08 rendered from other data. The last one can
    // also announce a real mask, but 20 bytes have no room for it.
    plain.mask_data = testing::mask20(1, 2, 11, 22, 255, 0x03 | 0x08);
    const LayerRecord a = read_one(plain);
    ASSERT_TRUE(a.mask.has_value());
    EXPECT_EQ(a.mask->rect.x, 2);
    EXPECT_EQ(a.mask->rect.y, 1);
    EXPECT_EQ(a.mask->rect.width, 20);
    EXPECT_EQ(a.mask->rect.height, 10);
    EXPECT_EQ(a.mask->default_color, 255);
    EXPECT_TRUE(a.mask->disabled);
    EXPECT_FALSE(a.mask->linked);
    EXPECT_TRUE(a.mask->from_rendering);
    EXPECT_FALSE(a.mask->real.has_value());
    EXPECT_FALSE(a.mask->user_density.has_value());

    // Parameters without the rendered bit follow the flags directly.
    RecordDraft parameters;
    parameters.mask_data =
        Out{}.i32(0).i32(0).i32(4).i32(4).u8(0).u8(0x10).u8(0x01 | 0x02).u8(77).f64(12.5).bytes(Bytes(8, 0)).b;
    // 36 bytes would be just enough for a user mask and a real mask of 18 bytes each. The size
    // alone must therefore not decide; without bit 0x08 the bytes after the flags are parameters.
    ASSERT_EQ(parameters.mask_data.size(), 36u);
    const LayerRecord b = read_one(parameters);
    EXPECT_FALSE(b.mask->real.has_value());
    EXPECT_EQ(b.mask->user_density, std::optional<std::uint8_t>(77));
    EXPECT_EQ(b.mask->user_feather, std::optional<double>(12.5));

    // With the rendered bit too, the real mask comes first.
    RecordDraft real;
    real.mask_data = Out{}
                         .i32(0).i32(0).i32(4).i32(4).u8(0).u8(0x18)
                         .u8(0x01).u8(255).i32(5).i32(6).i32(15).i32(26)
                         .u8(0x04).u8(99)
                         .b;
    // The fields take 38 bytes, and two zero bytes pad them to 40.
    real.mask_data.resize(40, 0);
    const LayerRecord c = read_one(real);
    ASSERT_TRUE(c.mask->real.has_value());
    EXPECT_EQ(c.mask->real->rect.x, 6);
    EXPECT_EQ(c.mask->real->rect.y, 5);
    EXPECT_EQ(c.mask->real->rect.width, 20);
    EXPECT_EQ(c.mask->real->rect.height, 10);
    EXPECT_EQ(c.mask->real->default_color, 255);
    EXPECT_FALSE(c.mask->real->linked);
    EXPECT_EQ(c.mask->vector_density, std::optional<std::uint8_t>(99));

    // A feather that does not fit is skipped; a later density still counts.
    RecordDraft cut;
    // Both a feather and a vector density are announced, but only one byte follows. The feather
    // needs eight and takes nothing, so 42 is left for the density.
    cut.mask_data = Out{}.i32(0).i32(0).i32(4).i32(4).u8(0).u8(0x10).u8(0x02 | 0x04).u8(42).b;
    const LayerRecord d = read_one(cut);
    EXPECT_FALSE(d.mask->user_feather.has_value());
    EXPECT_EQ(d.mask->vector_density, std::optional<std::uint8_t>(42));

    RecordDraft tiny;
    // Too short for a rectangle and flags, so there is no mask, but the ten bytes are still passed
    // over; otherwise the name would be read from the wrong place.
    tiny.mask_data = Bytes(10, 0xAB);
    tiny.name = "After";
    const LayerRecord e = read_one(tiny);
    EXPECT_FALSE(e.mask.has_value());
    EXPECT_EQ(e.name, "After");
}

TEST(PsdLayerRecord, InterpretedBlocks) {
    RecordDraft draft;
    draft.name = "Pascal";
    draft.blocks = {
        {"iOpa", {128, 0, 0, 0}},
        {"luni", testing::unicode_name("Unicode")},
        {"lspf", {0x80, 0, 0, 0x08}},
        {"lclr", {0, 4, 0, 0}},
        {"lmgm", {1, 0, 0, 0}},
        {"vmgm", {1, 0, 0, 0}},
        {"infx", {1, 0, 0, 0}},
        {"clbl", {0, 0, 0, 0}},
        {"brst", {0, 0, 0, 0, 0, 0, 0, 2}},
        {"lsct", testing::divider(1, "mul ")},
        {"zzzz", {1, 2, 3}},
    };
    const LayerRecord record = read_one(draft);
    EXPECT_EQ(record.fill_opacity, std::optional<std::uint8_t>(128));
    // The Unicode name replaces the Pascal one.
    EXPECT_EQ(record.name, "Unicode");
    EXPECT_EQ(record.protection, 0x80000008u);
    EXPECT_EQ(record.color_label, 4);
    EXPECT_TRUE(record.layer_mask_hides_effects);
    EXPECT_TRUE(record.vector_mask_hides_effects);
    EXPECT_TRUE(record.blend_interior_elements);
    EXPECT_FALSE(record.blend_clipped_elements);
    ASSERT_TRUE(record.restricted_channels.has_value());
    EXPECT_EQ(*record.restricted_channels, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(record.section_type, 1u);
    // The blend key inside "lsct" sets the record's blend mode.
    EXPECT_EQ(record.blend_mode, BlendMode::multiply);
    // Every block is kept in file order, interpreted or not.
    ASSERT_EQ(record.blocks.size(), draft.blocks.size());
    for (std::size_t i = 0; i < draft.blocks.size(); ++i) {
        EXPECT_EQ(record.blocks[i].key, draft.blocks[i].key);
        EXPECT_EQ(record.blocks[i].payload, draft.blocks[i].payload);
        EXPECT_EQ(record.blocks[i].position, UINT64_MAX);
        EXPECT_FALSE(record.blocks[i].long_length);
    }
}

TEST(PsdLayerRecord, BlocksThatLeaveTheirFieldsAlone) {
    RecordDraft draft;
    draft.name = "Pascal";
    draft.blend = "scrn";
    // Each block has a form that gives no value: "iOpa" has the wrong size, "luni" no characters,
    // "brst" a broken index, and "lsct" a type but no blend key, so "scrn" from the fixed fields
    // stays.
    draft.blocks = {
        {"iOpa", Bytes(8, 9)},
        {"luni", {0, 0, 0, 0}},
        {"brst", Bytes(6, 0)},
        {"lsct", {0, 0, 0, 3}},
    };
    const LayerRecord record = read_one(draft);
    EXPECT_FALSE(record.fill_opacity.has_value());
    EXPECT_EQ(record.name, "Pascal");
    EXPECT_FALSE(record.restricted_channels.has_value());
    EXPECT_TRUE(record.restricted_channels_unreadable);
    EXPECT_EQ(record.section_type, 3u);
    EXPECT_EQ(record.blend_mode, BlendMode::screen);

    RecordDraft empty_brst;
    empty_brst.blocks = {{"brst", {}}};
    const LayerRecord empty = read_one(empty_brst);
    // An empty list is a value of its own: it restricts to no channel, while a missing block means
    // that there is no restriction.
    ASSERT_TRUE(empty.restricted_channels.has_value());
    EXPECT_TRUE(empty.restricted_channels->empty());
}

TEST(PsdLayerRecord, LengthFieldWidths) {
    RecordDraft draft;
    // The last field asks the builder for an 8-byte length. In PSB that width depends on the key
    // or on the "8B64" signature, so "luni" keeps 4 bytes between two long ones.
    draft.blocks = {
        {"Lr16", {1, 2, 3, 4}, "8BIM", true},
        {"luni", testing::unicode_name("Wide")},
        {"abcd", {5, 6}, "8B64", true},
    };
    const LayerRecord psb = read_one(draft, true);
    ASSERT_EQ(psb.blocks.size(), 3u);
    EXPECT_TRUE(psb.blocks[0].long_length);
    EXPECT_FALSE(psb.blocks[1].long_length);
    EXPECT_TRUE(psb.blocks[2].long_length);
    EXPECT_EQ(psb.name, "Wide");

    // In PSD only "8B64" takes 8 bytes: an 8-byte "Lr16" length reads as
    // 0 followed by garbage and ends the list.
    const LayerRecord psd = read_one(draft, false);
    ASSERT_EQ(psd.blocks.size(), 1u);
    // The high half of the length, 0, is taken as the whole of it. The low half, 4, then stands
    // where a signature should be, and reading stops.
    EXPECT_TRUE(psd.blocks[0].payload.empty());
}

TEST(PsdLayerRecord, OverrunningBlockEndsTheList) {
    RecordDraft draft;
    draft.blocks = {{"lclr", {0, 3}}};
    Bytes bytes = testing::record_bytes(draft, false);
    // A second block whose length claims more than is left.
    const Bytes extra = Out{}.key("8BIM").key("lyid").u32(1000).u32(7).b;
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    // The added bytes must count as extra data, or they would be taken for the next record. Only
    // the low 16 bits of the length are patched, which is enough for so small a record, and the
    // offsets hold because the draft has no channels.
    const std::uint32_t size = (std::uint32_t(bytes[32]) << 8 | bytes[33]) + std::uint32_t(extra.size());
    bytes[32] = std::uint8_t(size >> 8);
    bytes[33] = std::uint8_t(size);
    BigEndianReader reader(bytes);
    const LayerRecord record = read_layer_record(reader, false, CmykColorConverter{}, {}, false, false);
    EXPECT_EQ(reader.remaining(), 0u);
    // The block that claims 1000 bytes is dropped without an error, and the color label read
    // before it stays.
    ASSERT_EQ(record.blocks.size(), 1u);
    EXPECT_EQ(record.color_label, 3);
}

TEST(PsdLayerRecord, UnreadableSmartObjectBlockMarksTheRecord) {
    RecordDraft draft;
    draft.blocks = {{"PlLd", {1, 2, 3, 4}}, {"SoLd", {9, 9, 9, 9}}};
    const LayerRecord record = read_one(draft);
    // Neither payload can be parsed, so nothing is placed, but the flag records that a block was
    // there. Both blocks are still kept as raw bytes.
    EXPECT_FALSE(record.placed.has_value());
    EXPECT_TRUE(record.smart_object_block_unreadable);
    EXPECT_FALSE(record.placed_from_smart_object_block);
    EXPECT_EQ(record.blocks.size(), 2u);
}

}  // namespace
}  // namespace velmor::psd
