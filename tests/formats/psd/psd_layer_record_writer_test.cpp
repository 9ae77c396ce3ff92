// Layer records written from encoded layers, read back with the record reader.

#include "formats/psd/layer_record_writer.h"

#include "core/model/layer_locks.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/layer_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each record in these tests is written against this one canvas. The layer rectangle that
// pixel_layer sets, 2 × 2 at (1, 2), lies wholly inside it.
const Rect kCanvas{0, 0, 8, 8};

// A layer_id of 0 leaves the "lyid" block out, which is why the block lists expected below hold
// none except in GroupEndRecord, which passes 7. The bytes are moved out of the local writer,
// which ends with this call.
Bytes write_one(const EncodedLayer& encoded, bool psb = false, std::uint32_t layer_id = 0) {
    BigEndianWriter out;
    write_layer_record(out, encoded, false, psb, layer_id, kCanvas, GlobalLight{});
    return std::move(out.bytes());
}

// The psb flag must match the one given to write_one, because it sets the width of the length
// fields. The check that nothing remains catches a record whose stored lengths disagree with the
// bytes really written, even when its fields read back correctly.
LayerRecord read_back(const Bytes& bytes, bool psb = false) {
    BigEndianReader reader(bytes);
    LayerRecord record = read_layer_record(reader, psb, CmykColorConverter{}, {}, false, false);
    EXPECT_EQ(reader.remaining(), 0u);
    return record;
}

std::vector<std::string> block_keys(const LayerRecord& record) {
    std::vector<std::string> keys;
    for (const UnknownPsdBlock& block : record.blocks) {
        keys.push_back(block.key);
    }
    return keys;
}

// The flags byte: after the rectangle, the channel list, signature, key,
// opacity and clipping.
std::uint8_t flags_byte(const Bytes& bytes, std::size_t channels, bool psb = false) {
    // A channel entry is a 2-byte id and a length of 4 bytes, or 8 in PSB. With one PSD channel
    // the index is 16 + 2 + 6 + 8 + 2 = 34; with none it is 28.
    return bytes[16 + 2 + channels * (psb ? 10 : 6) + 8 + 2];
}

// The mask data section: its length and bytes, after the fixed part.
Bytes mask_data(const Bytes& bytes, std::size_t channels) {
    // The 12 covers signature, key, opacity, clipping, flags and filler, and the 4 is the length
    // of the record's extra data. Without channels the mask length therefore stands at byte 34 and
    // its data at 38. Channel entries are counted as 6 bytes, so this works for PSD records but
    // not for PSB ones.
    const std::size_t at = 16 + 2 + channels * 6 + 12 + 4;
    const std::uint32_t length = (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
}

Layer pixel_layer(const char* name) {
    Layer layer(1, name, PixelBuffer(2, 2, PixelFormat::rgba8()));
    layer.set_bounds(Rect{1, 2, 2, 2});
    return layer;
}

TEST(PsdLayerRecordWriter, GroupEndRecord) {
    EncodedLayer end;
    // No layer is attached to an end marker, so the name, blend mode and opacity checked below
    // come from the writer itself.
    end.kind = kEncodedGroupEnd;
    const Bytes bytes = write_one(end, false, 7);
    const LayerRecord record = read_back(bytes);
    EXPECT_EQ(record.name, "</Layer group>");
    EXPECT_EQ(record.blend_mode, BlendMode::normal);
    EXPECT_EQ(record.opacity, 255);
    EXPECT_FALSE(record.clipping);
    EXPECT_EQ(record.section_type, 3u);
    EXPECT_FALSE(record.mask.has_value());
    // Bit 3 alone is set. Bit 1 marks a hidden layer, so its absence means visible; the hidden
    // layer in the next test gives 8 + 2 = 0x0A.
    EXPECT_EQ(flags_byte(bytes, 0), 8);
    EXPECT_EQ(block_keys(record), (std::vector<std::string>{"luni", "lyid", "lsct"}));
    EXPECT_EQ(record.find_block("lsct")->payload, (Bytes{0, 0, 0, 3}));
}

TEST(PsdLayerRecordWriter, FixedFieldsFlagsAndName) {
    Layer layer = pixel_layer("Ünïcode name");
    layer.set_opacity(0.5f);
    layer.set_visible(false);
    layer.set_clipped(true);
    layer.set_blend_mode(BlendMode::multiply);
    EncodedLayer encoded;
    encoded.layer = &layer;
    encoded.bounds = layer.bounds();
    encoded.channels.push_back(EncodedChannel{0, 2, 2, 0, Bytes(4, 9)});
    const Bytes bytes = write_one(encoded);
    const LayerRecord record = read_back(bytes);
    EXPECT_EQ(record.bounds, (Rect{1, 2, 2, 2}));
    ASSERT_EQ(record.channels.size(), 1u);
    // The stored length counts the 2-byte compression code as well as the data: 2 + 4 = 6.
    EXPECT_EQ(record.channels[0].length, 6u);
    EXPECT_EQ(record.blend_mode, BlendMode::multiply);
    // 0.5 × 255 is 127.5, so this value pins rounding up rather than truncation to 127.
    EXPECT_EQ(record.opacity, 128);
    EXPECT_TRUE(record.clipping);
    EXPECT_FALSE(record.visible);
    EXPECT_EQ(flags_byte(bytes, 1), 0x0A);
    EXPECT_EQ(record.name, "Ünïcode name");
    EXPECT_EQ(block_keys(record).front(), "luni");
}

TEST(PsdLayerRecordWriter, UserMaskData) {
    struct Case {
        double feather;
        std::uint8_t density;
        std::size_t size;
    };
    // Rectangle, default colour and flags take 18 bytes. Two zero bytes make 20 without
    // parameters; a parameter byte and a density byte also make 20. A parameter byte and an 8-byte
    // feather make 27, padded to 28, and all three make exactly 28. Since size alone cannot tell
    // the cases apart, the values are read back too.
    for (const Case& c : {Case{0.0, 255, 20}, Case{2.5, 255, 28}, Case{0.0, 128, 20}, Case{1.0, 100, 28}}) {
        Layer layer = pixel_layer("masked");
        LayerMask mask;
        mask.bounds = Rect{0, 0, 2, 2};
        mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
        mask.feather = c.feather;
        mask.density = c.density;
        layer.set_mask(mask);
        EncodedLayer encoded;
        encoded.layer = &layer;
        const Bytes bytes = write_one(encoded);
        const Bytes data = mask_data(bytes, 0);
        EXPECT_EQ(data.size(), c.size) << c.feather << " " << int(c.density);
        const LayerRecord record = read_back(bytes);
        ASSERT_TRUE(record.mask.has_value());
        // Feather and density are compared just where they differ from their defaults, 0 and 255,
        // since a default is not stored as a parameter.
        if (c.feather > 0) {
            EXPECT_EQ(record.mask->user_feather, c.feather);
        }
        if (c.density != 255) {
            EXPECT_EQ(record.mask->user_density, c.density);
        }
    }
    // Without parameters the data ends in two zero bytes.
    Layer layer = pixel_layer("plain");
    LayerMask mask;
    mask.bounds = Rect{0, 0, 1, 1};
    mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
    layer.set_mask(mask);
    EncodedLayer encoded;
    encoded.layer = &layer;
    const Bytes data = mask_data(write_one(encoded), 0);
    // This has to stop the test on failure, because the lines after it index up to byte 19.
    ASSERT_EQ(data.size(), 20u);
    EXPECT_EQ(data[17], 0);  // flags: linked, enabled, no parameters
    EXPECT_EQ(data[18], 0);
    EXPECT_EQ(data[19], 0);
}

TEST(PsdLayerRecordWriter, FillOpacityAndKeptBlocks) {
    // 100 %: no "iOpa", a kept one dropped; 50 %: exactly one, in the kept one's place.
    for (const float fill : {1.0f, 0.5f}) {
        for (const bool kept : {false, true}) {
            Layer layer = pixel_layer("fill");
            layer.set_fill_opacity(fill);
            layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"abcd", {1, 2}, false});
            if (kept) {
                layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"iOpa", {255, 0, 0, 0}, false});
            }
            layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"wxyz", {3}, false});
            layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"abc", {4}, false});  // three characters
            layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"vlFX", {5}, false});  // never written
            EncodedLayer encoded;
            encoded.layer = &layer;
            const LayerRecord record = read_back(write_one(encoded));
            // For a fill of 0.5 the order is luni, abcd, iOpa, wxyz when a block was kept, and
            // luni, abcd, wxyz, iOpa when a new one is appended. The blocks "abc" and "vlFX" are
            // missing from each expected list.
            std::vector<std::string> expected{"luni", "abcd"};
            if (fill < 1.0f && kept) expected.push_back("iOpa");
            expected.push_back("wxyz");
            if (fill < 1.0f && !kept) expected.push_back("iOpa");
            EXPECT_EQ(block_keys(record), expected) << fill << " " << kept;
            if (fill < 1.0f) {
                // The kept block says 255, so reading 128 shows that its place is reused but its
                // payload is replaced by the layer's own fill opacity.
                EXPECT_EQ(record.fill_opacity, 128);
            }
            EXPECT_EQ(record.find_block("abcd")->payload, (Bytes{1, 2}));
        }
    }
}

TEST(PsdLayerRecordWriter, ColourLabelAndStyleFlags) {
    Layer layer = pixel_layer("label");
    layer.set_color_label(3);
    // The kept block agrees with label 3, so it is expected back byte for byte, including the
    // trailing nines that a newly made block would not have.
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"lclr", {0, 3, 0, 0, 9, 9, 9, 9}, false});
    layer.layer_style().layer_mask_hides_effects = true;
    layer.layer_style().blend_clipped_elements = false;
    EncodedLayer encoded;
    encoded.layer = &layer;
    LayerRecord record = read_back(write_one(encoded));
    EXPECT_EQ(record.find_block("lclr")->payload, (Bytes{0, 3, 0, 0, 9, 9, 9, 9}));
    EXPECT_NE(record.find_block("lmgm"), nullptr);
    EXPECT_NE(record.find_block("clbl"), nullptr);

    // The encoded layer points at this layer, so later writes see the changed label without being
    // set up again. Label 0 drops the kept block, and label 5, which disagrees with it, yields a
    // fresh block with zeros after the label.
    layer.set_color_label(0);
    record = read_back(write_one(encoded));
    EXPECT_EQ(record.find_block("lclr"), nullptr);
    layer.set_color_label(5);
    record = read_back(write_one(encoded));
    EXPECT_EQ(record.find_block("lclr")->payload, (Bytes{0, 5, 0, 0, 0, 0, 0, 0}));
}

TEST(PsdLayerRecordWriter, GroupRecordDividerAndKeptDividerDropped) {
    Layer group(3, "Folder", LayerKind::group);
    group.set_blend_mode(BlendMode::screen);
    // This stale divider would give the record two "lsct" blocks if it were copied through along
    // with the one made from the group.
    group.unknown_psd_blocks().push_back(UnknownPsdBlock{"lsct", {0, 0, 0, 1}, false});
    EncodedLayer encoded;
    encoded.layer = &group;
    encoded.kind = kEncodedGroupFolder;
    const LayerRecord record = read_back(write_one(encoded));
    EXPECT_EQ(record.name, "Folder");
    const std::vector<std::string> keys = block_keys(record);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "lsct"), 1);
    const Bytes& divider = record.find_block("lsct")->payload;
    // The divider is a 4-byte section type, a 4-byte signature and a 4-byte blend key. The size
    // must hold before the key is taken from offset 8.
    ASSERT_EQ(divider.size(), 12u);
    EXPECT_EQ(std::string(divider.begin() + 8, divider.end()), "scrn");
    EXPECT_EQ(record.blend_mode, BlendMode::screen);
}

TEST(PsdLayerRecordWriter, LengthWidthsInPsb) {
    Layer layer = pixel_layer("psb");
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"lnk2", {1, 2, 3, 4}, true});
    EncodedLayer encoded;
    encoded.layer = &layer;
    encoded.channels.push_back(EncodedChannel{0, 2, 2, 0, Bytes(4, 1)});
    const Bytes bytes = write_one(encoded, true);
    const LayerRecord record = read_back(bytes, true);
    ASSERT_NE(record.find_block("lnk2"), nullptr);
    EXPECT_EQ(record.find_block("lnk2")->payload, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(record.channels[0].length, 6u);
    const std::string text(bytes.begin(), bytes.end());
    // Block lengths are not all widened in PSB: "lnk2" goes under the 8B64 signature, which
    // announces an 8-byte length, while "luni" stays under 8BIM with 4 bytes. The raw bytes are
    // searched because the parsed record would not show which form was used.
    EXPECT_NE(text.find("8B64lnk2"), std::string::npos);
    EXPECT_NE(text.find("8BIMluni"), std::string::npos);
}

TEST(PsdLayerRecordWriter, KeyTests) {
    EXPECT_TRUE(is_native_adjustment_block_key("levl"));
    EXPECT_TRUE(is_native_adjustment_block_key("vibA"));
    // Being understood does not make a key a native adjustment: "CgEd" is accepted by the layer
    // test on the next line but refused here.
    EXPECT_FALSE(is_native_adjustment_block_key("CgEd"));
    EXPECT_TRUE(is_understood_layer_block_key("CgEd"));
    EXPECT_TRUE(is_understood_layer_block_key("vmsk"));
    EXPECT_TRUE(is_understood_layer_block_key("shpa"));
    EXPECT_FALSE(is_understood_layer_block_key("abcd"));
    EXPECT_TRUE(is_understood_global_block_key("Anno"));
    EXPECT_FALSE(is_understood_global_block_key("lnk2"));
}

}  // namespace
}  // namespace velmor::psd
