/*
 * Builds layer info sections in memory from record drafts, parses them and checks the layers,
 * error messages and damage counts that come out. The path is mostly draft to bytes to read_info,
 * which hands the bytes to the parser with a chosen colour mode, depth and canvas size; info_error
 * wraps it for input that must be refused. One budget test calls the channel decoder directly,
 * since it has to watch the allowance shrink between calls. The hierarchy tests at the end skip
 * the bytes and feed decoded layers with section types straight to build_group_hierarchy.
 */
#include "formats/psd/layer_info.h"

#include "core/model/layer_locks.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/layer_channels.h"
#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <zlib.h>

namespace velmor::psd {
namespace {

using testing::BlockDraft;
using testing::Bytes;
using testing::ChannelDraft;
using testing::Out;
using testing::RecordDraft;

// Joins the parser's return value with what it reports through its out parameters, so that one
// call gives a test the whole outcome.
struct InfoResult {
    std::vector<Layer> layers;
    bool merged_alpha = false;
    // Counts pixel rows, not channels: one undecodable channel of a record 3 rows high adds 3.
    std::size_t damaged = 0;
    std::vector<std::string> notices;
};

// The defaults describe an 8-bit RGB PSD on a 64 x 64 canvas, so a test sets just the fields it is
// about.
struct InfoOptions {
    // PSD colour mode number: 1 is grayscale, 3 RGB, 4 CMYK and 9 Lab.
    std::uint16_t mode = 3;
    std::uint16_t depth = 8;
    // With this set, a 16-bit RGB layer and its mask keep their depth; without it both are
    // narrowed to 8 bits.
    bool keep_deep = false;
    bool psb = false;
    int width = 64;
    int height = 64;
    bool merged_alpha = false;
};

// The options feed two sides: psb and merged_alpha shape the bytes that are written, while size,
// mode, depth and keep_deep reach only the parser. The drafts must therefore already hold samples
// of the chosen depth and channels that suit the mode; nothing here converts them.
InfoResult read_info(const std::vector<RecordDraft>& records, InfoOptions options = {}) {
    const Bytes bytes = testing::layer_info_body(records, options.psb, options.merged_alpha);
    BigEndianReader reader(bytes);
    InfoResult result;
    result.layers = read_layer_info_records(reader, options.width, options.height, options.mode, options.depth,
                                            options.psb, CmykColorConverter{}, result.merged_alpha,
                                            &result.notices, &result.damaged, options.keep_deep,
                                            ImportedTextFrames{});
    return result;
}

// Other exception types are not caught and fail the test. A read that succeeds gives "no error",
// which equals none of the expected messages, so a missing refusal shows up as a mismatch.
std::string info_error(const std::vector<RecordDraft>& records, InfoOptions options = {}) {
    try {
        (void)read_info(records, options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Takes a position and a size, but the record stores edges, so left 1 and width 3 become right 4.
// The channels are not checked against the size, which lets tests pass ones that are too short.
RecordDraft pixel_record(int left, int top, int width, int height, std::vector<ChannelDraft> channels,
                        std::string name = {}) {
    RecordDraft draft;
    draft.left = left;
    draft.top = top;
    draft.right = left + width;
    draft.bottom = top + height;
    draft.channels = std::move(channels);
    draft.name = std::move(name);
    return draft;
}

// Raw RGB(A) channels of one colour.
std::vector<ChannelDraft> solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::optional<std::uint8_t> a = std::nullopt) {
    const std::size_t n = std::size_t(width) * std::size_t(height);
    std::vector<ChannelDraft> channels;
    // The transparency channel has id -1 and goes before the colours. Leaving it out is not the
    // same as passing 255: both look opaque, but the first gives an rgb8 layer and the second
    // rgba8, and default names differ too.
    if (a) {
        channels.push_back(testing::raw_channel(-1, n, *a));
    }
    channels.push_back(testing::raw_channel(0, n, r));
    channels.push_back(testing::raw_channel(1, n, g));
    channels.push_back(testing::raw_channel(2, n, b));
    return channels;
}

// Makes a record that only marks structure. Type 3 is the divider that starts a group at its
// bottom, 1 an open folder and 2 a closed one. Records run from bottom to top, so the divider
// comes before the children and the folder record after them.
RecordDraft folder(std::uint32_t type, std::string name = {}) {
    RecordDraft draft;
    draft.name = std::move(name);
    draft.blocks = {{"lsct", testing::divider(type)}};
    return draft;
}

TEST(PsdLayerInfo, CountSignAndEmptyInfo) {
    InfoResult none = read_info({});
    EXPECT_TRUE(none.layers.empty());
    EXPECT_FALSE(none.merged_alpha);

    InfoOptions options;
    // The flag travels in the sign of the layer count: a negative count means the merged image has
    // a transparency channel. The reader must still use the absolute value, so one layer is
    // expected here.
    options.merged_alpha = true;
    InfoResult one = read_info({pixel_record(0, 0, 2, 2, solid(2, 2, 1, 2, 3))}, options);
    ASSERT_EQ(one.layers.size(), 1u);
    EXPECT_TRUE(one.merged_alpha);
}

// An unnamed bottom layer is called "Background" only if it has no transparency channel. It still
// uses up number 1, so the next layer is "Layer 2" in both cases.
TEST(PsdLayerInfo, DefaultNames) {
    struct Case {
        bool bottom_transparent;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{false, {"Background", "Layer 2", "Layer 3"}},
                          Case{true, {"Layer 1", "Layer 2", "Layer 3"}}}) {
        std::vector<RecordDraft> records;
        // The value 255 is fully opaque, so it is the presence of the channel, not any transparent
        // pixel, that turns "Background" into "Layer 1".
        records.push_back(pixel_record(0, 0, 1, 1, solid(1, 1, 0, 0, 0, c.bottom_transparent ? 255 : std::optional<std::uint8_t>())));
        records.push_back(pixel_record(0, 0, 1, 1, solid(1, 1, 0, 0, 0, 255)));
        records.push_back(pixel_record(0, 0, 1, 1, solid(1, 1, 0, 0, 0, 255)));
        const InfoResult result = read_info(records);
        ASSERT_EQ(result.layers.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(result.layers[i].name(), c.names[i]);
        }
    }

    // Dividers and folders are "Layer" and do not count.
    const InfoResult grouped = read_info({folder(3), pixel_record(0, 0, 1, 1, solid(1, 1, 0, 0, 0, 255)), folder(1),
                                          pixel_record(0, 0, 1, 1, solid(1, 1, 0, 0, 0, 255))});
    // Four records give two top-level layers: the divider disappears, and the folder takes the
    // pixel record between them as its child.
    ASSERT_EQ(grouped.layers.size(), 2u);
    EXPECT_EQ(grouped.layers[0].name(), "Layer");
    ASSERT_EQ(grouped.layers[0].children().size(), 1u);
    EXPECT_EQ(grouped.layers[0].children()[0].name(), "Layer 1");
    EXPECT_EQ(grouped.layers[1].name(), "Layer 2");
}

TEST(PsdLayerInfo, RgbAndRgbaPixels) {
    const InfoResult rgb = read_info({pixel_record(1, 2, 3, 2, solid(3, 2, 10, 20, 30), "A")});
    const Layer& a = rgb.layers[0];
    EXPECT_EQ(a.pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(a.bounds().x, 1);
    EXPECT_EQ(a.bounds().y, 2);
    // Pixel coordinates are relative to the layer, not the canvas: (2, 1) is the last pixel of the
    // 3 x 2 buffer although the layer starts at (1, 2).
    EXPECT_EQ(a.pixels().pixel(2, 1)[0], 10);
    EXPECT_EQ(a.pixels().pixel(2, 1)[2], 30);

    const InfoResult rgba = read_info({pixel_record(0, 0, 2, 2, solid(2, 2, 10, 20, 30, 77))});
    const PixelBuffer& pixels = rgba.layers[0].pixels();
    EXPECT_EQ(pixels.format(), PixelFormat::rgba8());
    EXPECT_EQ(pixels.pixel(1, 1)[3], 77);

    // A record without channels is transparent.
    const InfoResult empty = read_info({pixel_record(0, 0, 3, 3, {})});
    EXPECT_EQ(empty.layers[0].pixels().format(), PixelFormat::rgba8());
    EXPECT_EQ(empty.layers[0].pixels().pixel(1, 1)[3], 0);
    EXPECT_EQ(empty.layers[0].pixels().width(), 3);
}

TEST(PsdLayerInfo, ChannelLengthChecks) {
    // The fourth field overrides the declared length. A channel length includes the two-byte
    // compression code, so 1 cannot be valid.
    std::vector<ChannelDraft> one_byte = {ChannelDraft{0, 0, {}, 1}};
    EXPECT_EQ(info_error({pixel_record(0, 0, 2, 2, one_byte)}), "Invalid PSD layer channel length");

    // Here the length is possible in itself but runs past the end of the data: 5000 declared, 4
    // sample bytes present. That is reported as truncation and not as a bad length.
    std::vector<ChannelDraft> beyond = {ChannelDraft{0, 0, Bytes(4, 1), 5000}};
    EXPECT_EQ(info_error({pixel_record(0, 0, 2, 2, beyond)}), "PSD layer channel data is truncated");

    // A raw channel shorter than its pixels but plausible by the ratio test.
    std::vector<ChannelDraft> short_raw = {testing::raw_channel(0, 3, 1)};
    EXPECT_EQ(info_error({pixel_record(0, 0, 2, 2, short_raw)}), "PSD layer channel data is truncated");

    // 0 x 0 with empty channels is an empty layer.
    const InfoResult empty = read_info({pixel_record(0, 0, 0, 0, {ChannelDraft{0, 0, {}}, ChannelDraft{-1, 0, {}}})});
    ASSERT_EQ(empty.layers.size(), 1u);
    EXPECT_TRUE(empty.layers[0].pixels().empty());
}

TEST(PsdLayerInfo, ExpansionAllowanceCoversFourHugeRecords) {
    // 4096 x 4096 with a PackBits channel of a few bytes: implausible, paid
    // from the 64 MiB allowance (16 MiB each).
    const auto huge = [] {
        // Compression 1 needs a table of row lengths before its data, and for 4096 rows three
        // bytes cannot even hold that.
        RecordDraft draft = pixel_record(0, 0, 4096, 4096, {ChannelDraft{0, 1, {1, 2, 3}}});
        return draft;
    };
    InfoOptions options;
    options.width = 4096;
    options.height = 4096;
    // The channel itself is then not decoded and counts as damaged.
    const InfoResult four = read_info({huge(), huge(), huge(), huge()}, options);
    EXPECT_EQ(four.layers.size(), 4u);
    // A channel that is not decoded counts with its full height, so four records of 4096 rows add
    // 16384.
    EXPECT_EQ(four.damaged, 4u * 4096u);
    // The allowance is shared by the whole section: four records use up 4 x 16 MiB = 64 MiB, and
    // the fifth, no different from the others, is refused.
    EXPECT_EQ(info_error({huge(), huge(), huge(), huge(), huge()}, options), "PSD layer channel data is truncated");
}

TEST(PsdLayerInfo, OffCanvasRecordsAreBoundedByTheFileSize) {
    // 20000 x 20000 at deflate's best ratio needs about 390 KB; the buffer
    // would be 1.6 GB on a 100 x 100 canvas.
    const std::uint64_t n = 20000ull * 20000ull;
    // 400,000,000 / 1032 is 387,596 and a remainder, so the extra byte makes the data just long
    // enough to be plausible. A shorter channel would already fail as truncated, and the canvas
    // limit would not be reached.
    const Bytes data(n / 1032 + 1, 0);
    RecordDraft huge = pixel_record(0, 0, 20000, 20000, {ChannelDraft{0, 2, data}});
    InfoOptions options;
    options.width = 100;
    options.height = 100;
    // At four bytes a pixel the buffer exceeds the 1 GiB granted to small files, while the canvas
    // itself covers only 10,000 pixels of it.
    EXPECT_EQ(info_error({huge}, options), "There is not enough memory available to open this file.");
}

TEST(PsdLayerInfo, OffCanvasAllowanceIsSpentOnlyBeyondTheCanvas) {
    const LayerChannelPlan plan = make_layer_channel_plan(3, 8, false, false, CmykColorConverter{});
    // One budget serves the three decode calls below and is changed by them, so their order
    // matters: the call that must cost nothing has to come first.
    LayerDecodeBudget budget;
    budget.canvas_pixels = 16;
    budget.off_canvas_bytes_left = 1000;
    // Reads the record and its channel data from separate buffers, as the section stores all
    // records first and the channel data after them. Each channel is its compression code followed
    // by its bytes, in the order of the record's channel list.
    const auto decode = [&](int side) {
        RecordDraft draft = pixel_record(0, 0, side, side, solid(side, side, 1, 2, 3, 255));
        const Bytes bytes = testing::record_bytes(draft, false);
        BigEndianReader record_reader(bytes);
        const LayerRecord record = read_layer_record(record_reader, false, CmykColorConverter{}, {}, false, false);
        Out data;
        for (const ChannelDraft& c : draft.channels) data.u16(c.compression).bytes(c.data);
        BigEndianReader reader(data.b);
        return decode_layer_channels(reader, record, plan, CmykColorConverter{}, budget, nullptr);
    };
    // 4 x 4 is 16 pixels, exactly the canvas, so nothing is taken from the allowance.
    EXPECT_EQ(decode(4).pixels.width(), 4);
    EXPECT_EQ(budget.off_canvas_bytes_left, 1000u);
    EXPECT_EQ(decode(8).pixels.width(), 8);
    // 64 pixels against a canvas of 16 must cost something. The test leaves the exact amount open.
    EXPECT_LT(budget.off_canvas_bytes_left, 1000u);
    // 256 pixels lie far beyond the canvas, and the 8 x 8 layer has already spent part of the 1000
    // bytes.
    EXPECT_THROW(decode(16), std::runtime_error);

    // The allowance grows with the first argument but has a floor: 10 MiB gives 2560 MiB, a factor
    // of 256, while 10 bytes still gives 1 GiB.
    EXPECT_EQ(make_layer_decode_budget(10, 3, 5).off_canvas_bytes_left, 1ull << 30);
    EXPECT_EQ(make_layer_decode_budget(10ull << 20, 3, 5).off_canvas_bytes_left, 2560ull << 20);
    EXPECT_EQ(make_layer_decode_budget(0, 3, 5).canvas_pixels, 15u);
}

// Damage in one channel must not cost the user the rest of the file, so the reader counts it and
// goes on with the next channel.
TEST(PsdLayerInfo, DamagedChannelsAreCountedNotFatal) {
    // A corrupt ZIP stream adds its rows and leaves the channel at 0.
    RecordDraft draft = pixel_record(0, 0, 4, 3, {ChannelDraft{0, 2, Bytes(20, 0x55)}, testing::raw_channel(1, 12, 9),
                                                testing::raw_channel(2, 12, 8)});
    const InfoResult result = read_info({draft});
    EXPECT_EQ(result.damaged, 3u);
    ASSERT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(result.layers[0].pixels().pixel(0, 0)[0], 0);
    // The channel after the broken one still reads as 9, which shows that the reader moves on by
    // the declared length and not by how far the decoder got.
    EXPECT_EQ(result.layers[0].pixels().pixel(0, 0)[1], 9);

    // An undecodable transparency channel leaves the pixels opaque.
    RecordDraft alpha = pixel_record(0, 0, 4, 3, {ChannelDraft{-1, 2, Bytes(20, 0x55)}, testing::raw_channel(0, 12, 1),
                                                 testing::raw_channel(1, 12, 2), testing::raw_channel(2, 12, 3)});
    const InfoResult opaque = read_info({alpha});
    // Leaving transparency at 0, as is done for a colour channel, would make the whole layer
    // invisible.
    EXPECT_EQ(opaque.layers[0].pixels().pixel(3, 2)[3], 255);
}

TEST(PsdLayerInfo, PackBitsAndZipChannels) {
    // The first row is one run and the second has no repeats, so PackBits has to handle both of
    // its packet kinds. The same plane is stored in three ways, and the three colour channels must
    // come out equal.
    const Bytes plane = {1, 1, 1, 1, 5, 6, 7, 8};
    Bytes rle = encode_packbits_rows(plane, 4, 2, 1, false, false);
    // compressBound gives only an upper limit. compress then writes the real length into size, and
    // the buffer is cut to it so that no unused bytes enter the channel.
    uLongf size = compressBound(plane.size());
    Bytes zip(size);
    ASSERT_EQ(compress(zip.data(), &size, plane.data(), plane.size()), Z_OK);
    zip.resize(size);
    RecordDraft draft = pixel_record(0, 0, 4, 2, {ChannelDraft{0, 1, rle}, ChannelDraft{1, 2, zip},
                                                testing::raw_channel(2, plane)});
    const InfoResult result = read_info({draft});
    ASSERT_EQ(result.damaged, 0u);
    const PixelBuffer& pixels = result.layers[0].pixels();
    for (int i = 0; i < 8; ++i) {
        // Turns the plane index into coordinates: i = 6 is column 2 of row 1, where the plane
        // holds 7.
        const std::uint8_t* px = pixels.pixel(i % 4, i / 4);
        EXPECT_EQ(px[0], plane[std::size_t(i)]);
        EXPECT_EQ(px[1], plane[std::size_t(i)]);
        EXPECT_EQ(px[2], plane[std::size_t(i)]);
    }
}

TEST(PsdLayerInfo, GrayCmykAndLabLayers) {
    InfoOptions gray;
    gray.mode = 1;
    const InfoResult g = read_info({pixel_record(0, 0, 2, 1, {testing::raw_channel(0, {40, 200})})}, gray);
    const PixelBuffer& gp = g.layers[0].pixels();
    // A single gray channel is copied to red, green and blue, so 200 appears three times, while
    // the stored plane is kept beside the pixels.
    EXPECT_EQ(gp.pixel(1, 0)[0], 200);
    EXPECT_EQ(gp.pixel(1, 0)[1], 200);
    EXPECT_EQ(gp.pixel(1, 0)[2], 200);
    ASSERT_NE(g.layers[0].psd_native_colors(), nullptr);
    EXPECT_EQ(g.layers[0].psd_native_colors()->planes[0], (Bytes{40, 200}));

    // CMYK as stored (255 = no ink); the four planes are kept.
    InfoOptions cmyk;
    cmyk.mode = 4;
    const InfoResult c = read_info({pixel_record(0, 0, 1, 1,
                                                 {testing::raw_channel(0, {255}), testing::raw_channel(1, {0}),
                                                  testing::raw_channel(2, {255}), testing::raw_channel(3, {255})})},
                                   cmyk);
    const std::uint8_t* cp = c.layers[0].pixels().pixel(0, 0);
    // Only the magenta plane is 0, which is full ink, so green is removed and red and blue stay at
    // 255.
    EXPECT_EQ(cp[0], 255);
    EXPECT_EQ(cp[1], 0);
    EXPECT_EQ(cp[2], 255);
    const auto& native = c.layers[0].psd_native_colors();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->width, 1);
    // Native planes hold the values as stored, without inverting them.
    EXPECT_EQ(native->planes[1], (Bytes{0}));
    EXPECT_EQ(native->planes[3], (Bytes{255}));

    // RGB keeps no native planes.
    EXPECT_EQ(read_info({pixel_record(0, 0, 1, 1, solid(1, 1, 1, 2, 3))}).layers[0].psd_native_colors(), nullptr);

    // Lab: L 255, a and b 128 is white.
    InfoOptions lab;
    lab.mode = 9;
    const InfoResult l = read_info({pixel_record(0, 0, 1, 1, solid(1, 1, 255, 128, 128))}, lab);
    const std::uint8_t* lp = l.layers[0].pixels().pixel(0, 0);
    // One step below 255 is accepted, as the conversion from Lab goes through rounding.
    EXPECT_GE(lp[0], 254);
    EXPECT_GE(lp[1], 254);
    EXPECT_GE(lp[2], 254);
}

// Writes each sample as two bytes, high byte first, the order in which PSD stores 16-bit channels.
Bytes be16_plane(std::initializer_list<std::uint16_t> values) {
    Out out;
    for (std::uint16_t v : values) out.u16(v);
    return out.b;
}

TEST(PsdLayerInfo, DeepPixelsAndMasks) {
    RecordDraft draft = pixel_record(0, 0, 2, 1,
                                   {testing::raw_channel(-1, be16_plane({65535, 0})),
                                    testing::raw_channel(0, be16_plane({1000, 65535})),
                                    testing::raw_channel(1, be16_plane({2000, 0})),
                                    testing::raw_channel(2, be16_plane({3000, 32768})),
                                    testing::raw_channel(-2, be16_plane({4660, 65535}))});
    // The rectangle is given as top, left, bottom, right, so this mask is 2 wide and 1 high and
    // matches the two samples of channel -2.
    draft.mask_data = testing::mask20(0, 0, 1, 2, 0, 0);
    InfoOptions deep;
    deep.depth = 16;
    deep.keep_deep = true;
    const InfoResult kept = read_info({draft}, deep);
    const Layer& layer = kept.layers[0];
    ASSERT_EQ(layer.pixels().format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    // Decoded samples are in the byte order of the machine, so they can be read directly as 16-bit
    // numbers.
    const auto* px = reinterpret_cast<const std::uint16_t*>(layer.pixels().pixel(0, 0));
    EXPECT_EQ(px[0], 1000);
    EXPECT_EQ(px[1], 2000);
    EXPECT_EQ(px[2], 3000);
    EXPECT_EQ(px[3], 65535);
    ASSERT_TRUE(layer.mask().has_value());
    EXPECT_EQ(layer.mask()->pixels.format().depth, BitDepth::u16);
    // 4660 is 0x1234. Its two bytes differ, so a missing byte swap would give 13330 and be
    // noticed.
    EXPECT_EQ(*reinterpret_cast<const std::uint16_t*>(layer.mask()->pixels.pixel(0, 0)), 4660);

    deep.keep_deep = false;
    const InfoResult narrow = read_info({draft}, deep);
    EXPECT_EQ(narrow.layers[0].pixels().format(), PixelFormat::rgba8());
    EXPECT_EQ(narrow.layers[0].pixels().pixel(1, 0)[0], 255);
    // 32768 is half of the 16-bit range and becomes 128.
    EXPECT_EQ(narrow.layers[0].pixels().pixel(1, 0)[2], 128);
    EXPECT_EQ(narrow.layers[0].mask()->pixels.format(), PixelFormat::gray8());
}

TEST(PsdLayerInfo, CmykAt32BitsKeepsEightBitPixelsButDeepMasks) {
    Out one;
    // Copies the bits of the float into an integer so that they can be written as a big-endian
    // 32-bit sample.
    const auto f32 = [](float v) {
        std::uint32_t bits;
        __builtin_memcpy(&bits, &v, 4);
        return testing::u32_bytes(bits);
    };
    RecordDraft draft = pixel_record(0, 0, 1, 1,
                                   {testing::raw_channel(0, f32(1.0f)), testing::raw_channel(1, f32(1.0f)),
                                    testing::raw_channel(2, f32(1.0f)), testing::raw_channel(3, f32(1.0f)),
                                    testing::raw_channel(-2, f32(0.5f))});
    draft.mask_data = testing::mask20(0, 0, 1, 1, 255, 0);
    InfoOptions options;
    options.mode = 4;
    options.depth = 32;
    options.keep_deep = true;
    const InfoResult result = read_info({draft}, options);
    // CMYK colours are converted to 8-bit RGB even when deep pixels are asked for. The mask is not
    // a colour and keeps its 32-bit float samples.
    EXPECT_EQ(result.layers[0].pixels().format().depth, BitDepth::u8);
    ASSERT_TRUE(result.layers[0].mask().has_value());
    EXPECT_EQ(result.layers[0].mask()->pixels.format().depth, BitDepth::f32);
}

TEST(PsdLayerInfo, Properties) {
    RecordDraft draft = pixel_record(-20000000, 5, 2, 2, solid(2, 2, 1, 1, 1, 255), "Props");
    draft.opacity = 128;
    draft.blend = "scrn";
    draft.flags = 0x08 | 0x02;
    draft.clipping = 1;
    // The protection word has only its top bit set. The eight bytes of "brst" are two 32-bit
    // channel indices, 0 and 2.
    draft.blocks = {{"lspf", {0x80, 0, 0, 0}}, {"lclr", {0, 2}}, {"brst", {0, 0, 0, 0, 0, 0, 0, 2}}};
    const Layer layer = read_info({draft}).layers[0];
    // Positions are limited to -2^23, so -20000000 ends up at -8388608.
    EXPECT_EQ(layer.bounds().x, -8388608);
    EXPECT_FLOAT_EQ(layer.opacity(), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(layer.fill_opacity(), 1.0f);
    EXPECT_EQ(layer.blend_mode(), BlendMode::screen);
    EXPECT_FALSE(layer.visible());
    EXPECT_TRUE(layer.clipped());
    // The top protection bit alone stands for a full lock and is reported as the three lowest lock
    // bits. The original word is kept as a decimal string in the metadata.
    EXPECT_EQ(layer_lock_flags(layer), 7u);
    EXPECT_EQ(layer.metadata().at("velmor.psd.protection_flags"), "2147483648");
    EXPECT_EQ(layer.color_label(), 2);
    EXPECT_TRUE(layer.channel_restriction_supported());
    // Index 0 sets bit 0 and index 2 sets bit 2, which gives 0b101.
    EXPECT_EQ(layer.restricted_channels(), 0b101);
    EXPECT_EQ(layer.metadata().count("velmor.layer_fx_expanded"), 0u);

    // A clipped folder does not clip; brst in CMYK is unsupported; an empty
    // brst in RGB restricts to nothing.
    RecordDraft clipped_folder = folder(1, "F");
    clipped_folder.clipping = 1;
    const InfoResult grouped = read_info({folder(3), clipped_folder});
    EXPECT_FALSE(grouped.layers[0].clipped());

    RecordDraft restricted = pixel_record(0, 0, 1, 1, {});
    restricted.blocks = {{"brst", {0, 0, 0, 0, 0, 0, 0, 2}}};
    InfoOptions cmyk;
    cmyk.mode = 4;
    EXPECT_FALSE(read_info({restricted}, cmyk).layers[0].channel_restriction_supported());
    restricted.blocks = {{"brst", {}}};
    const Layer none = read_info({restricted}).layers[0];
    EXPECT_TRUE(none.channel_restriction_supported());
    EXPECT_EQ(none.restricted_channels(), 0);
    restricted.blocks = {{"brst", Bytes(6, 0)}};
    // Six bytes are not a whole number of 32-bit indices, so the restriction is unsupported. That
    // must stay distinct from the empty block above, which is valid and names no channel.
    EXPECT_FALSE(read_info({restricted}).layers[0].channel_restriction_supported());

    RecordDraft fill = pixel_record(0, 0, 1, 1, {});
    // Bit 0x20 marks the effects list as expanded. The key is written only when the bit is set, as
    // the count of 0 for the first layer shows.
    fill.flags = 0x08 | 0x20;
    fill.blocks = {{"iOpa", {51, 0, 0, 0}}};
    const Layer filled = read_info({fill}).layers[0];
    EXPECT_FLOAT_EQ(filled.fill_opacity(), 51.0f / 255.0f);
    EXPECT_EQ(filled.metadata().at("velmor.layer_fx_expanded"), "true");
}

TEST(PsdLayerInfo, MasksAndTheirParameters) {
    // Adds mask channels after the RGBA ones of a 4 x 4 record. The mask's own rectangle, not the
    // layer's, decides how many samples a mask channel needs.
    const auto masked = [](Bytes mask_data, std::vector<ChannelDraft> extra) {
        std::vector<ChannelDraft> channels = solid(4, 4, 1, 1, 1, 255);
        for (ChannelDraft& c : extra) channels.push_back(std::move(c));
        RecordDraft draft = pixel_record(0, 0, 4, 4, std::move(channels));
        draft.mask_data = std::move(mask_data);
        return draft;
    };
    // Unlinked user mask, default colour and rectangle kept.
    const Layer a = read_info({masked(testing::mask20(1, 1, 3, 3, 255, 0x01), {testing::raw_channel(-2, 4, 9)})})
                        .layers[0];
    ASSERT_TRUE(a.mask().has_value());
    EXPECT_EQ(a.mask()->bounds.x, 1);
    EXPECT_EQ(a.mask()->bounds.width, 2);
    EXPECT_EQ(a.mask()->default_color, 255);
    EXPECT_EQ(a.mask()->pixels.pixel(1, 1)[0], 9);
    EXPECT_FALSE(layer_mask_linked(a));

    // The real user mask wins, with its own link flag; density and feather
    // come from the parameters (a feather of 1500 is refused).
    const auto with_real = [&](double feather) {
        // The user mask is 2 x 2 and unlinked; its flags 0x18 announce a real mask and parameters.
        // The real mask follows with flags 0, default 255 and a 4 x 4 rectangle. Parameter byte
        // 0x03 then says that a density byte and a feather double follow. The order is fixed by
        // the format.
        Bytes data = Out{}
                         .i32(0).i32(0).i32(2).i32(2).u8(0).u8(0x18 | 0x01)
                         .u8(0x00).u8(255).i32(0).i32(0).i32(4).i32(4)
                         .u8(0x03).u8(100).f64(feather)
                         .b;
        // Channel -2 has 4 samples for the 2 x 2 rectangle and channel -3 has 16 for the 4 x 4
        // one. Different values, 10 and 20, show which one was taken.
        return masked(data, {testing::raw_channel(-2, 4, 10), testing::raw_channel(-3, 16, 20)});
    };
    const Layer b = read_info({with_real(12.5)}).layers[0];
    ASSERT_TRUE(b.mask().has_value());
    EXPECT_EQ(b.mask()->bounds.width, 4);
    EXPECT_EQ(b.mask()->pixels.pixel(3, 3)[0], 20);
    EXPECT_EQ(b.mask()->default_color, 255);
    EXPECT_EQ(b.mask()->density, 100);
    EXPECT_DOUBLE_EQ(b.mask()->feather, 12.5);
    EXPECT_TRUE(layer_mask_linked(b));
    // A refused feather falls back to 0, and the mask itself stays.
    EXPECT_DOUBLE_EQ(read_info({with_real(1500.0)}).layers[0].mask()->feather, 0.0);

    // A user mask channel without mask data is ignored.
    EXPECT_FALSE(read_info({masked({}, {testing::raw_channel(-2, 16, 9)})}).layers[0].mask().has_value());
}

TEST(PsdLayerInfo, KeptBlocksInFileOrder) {
    RecordDraft draft = pixel_record(0, 0, 1, 1, {});
    draft.blocks = {{"luni", testing::unicode_name("Kept")}, {"zzzz", {1, 2, 3, 4, 5}}, {"lyid", {0, 0, 0, 7}},
                   {"shmd", {9}}};
    const Layer layer = read_info({draft}).layers[0];
    // "luni" is kept although it also supplies the name. Payloads of 5 and 1 bytes must come back
    // at their exact length, without padding.
    ASSERT_EQ(layer.unknown_psd_blocks().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layer.unknown_psd_blocks()[i].key, draft.blocks[i].key);
        EXPECT_EQ(layer.unknown_psd_blocks()[i].payload, draft.blocks[i].payload);
    }
    EXPECT_EQ(layer.name(), "Kept");
}

// Pairs 1 x 1 layers with section types, so the hierarchy can be tested without bytes. Type 0 is
// an ordinary layer.
std::vector<DecodedLayer> flat(std::initializer_list<std::pair<std::string, int>> items) {
    std::vector<DecodedLayer> out;
    for (const auto& [name, type] : items) {
        out.push_back(DecodedLayer{Layer(0, name, PixelBuffer(1, 1, PixelFormat::rgba8())), type});
    }
    return out;
}

TEST(PsdGroupHierarchy, Brackets) {
    std::vector<DecodedLayer> open = flat({{"</Layer group>", 3}, {"A", 0}, {"B", 0}, {"F", 1}});
    // These bytes belong to the divider, which does not survive as a layer, so they must move to
    // the group as its boundary ranges.
    open[0].layer.raw_psd_blending_ranges() = {1, 2, 3, 4};
    const std::vector<Layer> tree = build_group_hierarchy(std::move(open));
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].kind(), LayerKind::group);
    EXPECT_EQ(tree[0].name(), "F");
    EXPECT_TRUE(layer_group_expanded(tree[0]));
    ASSERT_EQ(tree[0].children().size(), 2u);
    EXPECT_EQ(tree[0].children()[0].name(), "A");
    EXPECT_EQ(tree[0].children()[1].name(), "B");
    EXPECT_EQ(tree[0].raw_psd_group_boundary_blending_ranges(), (Bytes{1, 2, 3, 4}));

    const std::vector<Layer> closed = build_group_hierarchy(flat({{"d", 3}, {"A", 0}, {"F", 2}}));
    EXPECT_FALSE(layer_group_expanded(closed[0]));

    const std::vector<Layer> lonely = build_group_hierarchy(flat({{"A", 0}, {"F", 1}}));
    // Without a divider the folder has no known start, so it becomes an empty group and A stays
    // outside.
    ASSERT_EQ(lonely.size(), 2u);
    EXPECT_EQ(lonely[1].kind(), LayerKind::group);
    EXPECT_TRUE(lonely[1].children().empty());

    const std::vector<Layer> unclosed = build_group_hierarchy(flat({{"A", 0}, {"d", 3}, {"B", 0}, {"C", 0}}));
    // A divider that no folder closes is dropped, and the layers above it move to the top level so
    // that no content is lost.
    ASSERT_EQ(unclosed.size(), 3u);
    EXPECT_EQ(unclosed[1].name(), "B");
    EXPECT_EQ(unclosed[2].name(), "C");
}

TEST(PsdGroupHierarchy, NestingStopsAtSixtyFour) {
    std::vector<DecodedLayer> decoded;
    for (int i = 0; i < 70; ++i) {
        decoded.push_back(flat({{"d", 3}})[0]);
    }
    decoded.push_back(flat({{"leaf", 0}})[0]);
    // Folders close from the inside out, so G69 comes right after the leaf and G0, the outermost,
    // is last.
    for (int i = 69; i >= 0; --i) {
        decoded.push_back(flat({{"G" + std::to_string(i), 1}})[0]);
    }
    const std::vector<Layer> tree = build_group_hierarchy(std::move(decoded));
    ASSERT_EQ(tree.size(), 1u);
    // The outer 64 folders make groups; the 6 inner ones are dropped.
    const Layer* level = &tree[0];
    int depth = 1;
    while (!level->children().empty() && level->children()[0].kind() == LayerKind::group) {
        level = &level->children()[0];
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    EXPECT_EQ(tree[0].name(), "G0");
    // The leaf survives the loss of its six nearest folders and lands in the innermost group that
    // was kept.
    ASSERT_EQ(level->children().size(), 1u);
    EXPECT_EQ(level->children()[0].name(), "leaf");
}

}  // namespace
}  // namespace velmor::psd
