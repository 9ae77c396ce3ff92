/*
 * Builds small PSD and PSB files in memory, opens them and checks the resulting document, its
 * preserved data and the notices given to the user. Drafts describe channels, layer records and
 * tagged blocks; layered packs records into a layer section, and read or read_error turns the
 * whole draft into bytes and opens it. Many tests alter one draft between reads, so each step
 * inherits what the earlier ones set. The builder's default merged image has the sample value 200
 * where the tests look, while layer records use other values, so a pixel tells which source was
 * opened.
 */
#include "formats/psd/document_reader.h"

#include "core/model/layer_locks.h"
#include "formats/psd/layer_section.h"
#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velmor::psd {
namespace {

using testing::BlockDraft;
using testing::Bytes;
using testing::ChannelDraft;
using testing::FileDraft;
using testing::Out;
using testing::RecordDraft;

// The initialiser is positional and lists prefer_composite before keep_composite, the reverse of
// this function's parameters. So options(nullptr, false, true) asks for the merged image in place
// of the layers.
ReadOptions options(std::vector<std::string>* notices = nullptr, bool keep_composite = false,
                    bool prefer_composite = false) {
    return ReadOptions{true, prefer_composite, keep_composite, notices, false};
}

Document read(const FileDraft& draft, ReadOptions read_options = options()) {
    const Bytes bytes = testing::file_bytes(draft);
    return DocumentIo::read(bytes, read_options);
}

// Gives the message of a runtime_error, or "no error" when the file opens, so that a missing
// failure shows up as a plain text mismatch. An exception of another kind passes through and fails
// the test.
std::string read_error(const FileDraft& draft, ReadOptions read_options = options()) {
    try {
        (void)read(draft, read_options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

RecordDraft record(int left, int top, int width, int height, bool alpha, std::uint8_t value,
                  std::string name = {}) {
    RecordDraft draft;
    draft.left = left;
    draft.top = top;
    draft.right = left + width;
    draft.bottom = top + height;
    draft.name = std::move(name);
    // A negative side counts as zero samples, while right and bottom above still hold the raw
    // sums. This avoids a huge size after the unsigned conversion.
    const std::size_t n = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    // The transparency channel, id -1, goes first when present and is fully opaque. Channel 0 is
    // then at index 1 of the list and no longer at index 0, which matters to tests that replace a
    // channel.
    if (alpha) {
        draft.channels.push_back(testing::raw_channel(-1, n, 255));
    }
    for (std::int16_t id = 0; id < 3; ++id) {
        draft.channels.push_back(testing::raw_channel(id, n, value));
    }
    return draft;
}

// Records are given in file order, which is normally bottom layer first. The canvas is 8 x 8
// unless told otherwise, so an 8 x 8 record at the origin covers it exactly.
FileDraft layered(std::vector<RecordDraft> records, std::uint32_t width = 8, std::uint32_t height = 8,
                 std::vector<BlockDraft> blocks = {}, Bytes global_mask = {}) {
    FileDraft draft;
    draft.width = width;
    draft.height = height;
    draft.section = testing::layer_section(testing::layer_info_body(records, false), false, global_mask, blocks);
    return draft;
}

// Four signature bytes are enough for a yes, with no version or header behind them. Shorter input
// gives a plain no.
TEST(PsdDocumentReader, CanRead) {
    EXPECT_TRUE(DocumentIo::can_read(Bytes{'8', 'B', 'P', 'S'}));
    EXPECT_FALSE(DocumentIo::can_read(Bytes{'8', 'B', 'P'}));
    EXPECT_FALSE(DocumentIo::can_read(Bytes{'8', 'B', 'P', 'T', 0, 1}));
}

// A PSD side may be at most 30000 pixels, and a PSB allows more. The same 30001 x 1 draft
// therefore fails first and opens once the psb flag is set, while a zero side fails in both, each
// with its own message.
TEST(PsdDocumentReader, CanvasLimits) {
    FileDraft wide;
    wide.width = 30001;
    wide.height = 1;
    EXPECT_EQ(read_error(wide), "Invalid PSD canvas size");
    wide.psb = true;
    const Document psb = read(wide);
    EXPECT_EQ(psb.width(), 30001);
    FileDraft zero;
    zero.height = 0;
    EXPECT_EQ(read_error(zero), "Invalid PSD canvas size");
    zero.psb = true;
    EXPECT_EQ(read_error(zero), "Invalid PSB canvas size");
}

TEST(PsdDocumentReader, ResolutionDefaultsTo72WithoutItsResource) {
    FileDraft draft;
    EXPECT_DOUBLE_EQ(read(draft).print_settings().horizontal_resolution, 72.0);
    // Resolutions are 16.16 fixed point, so 150 is stored as 150 * 65536. The full resource is 16
    // bytes: two groups of one 32-bit and two 16-bit numbers.
    draft.resources = testing::image_resource(1005, Out{}.u32(150u << 16).u16(1).u16(1).u32(150u << 16).u16(1).u16(1).b);
    EXPECT_DOUBLE_EQ(read(draft).print_settings().vertical_resolution, 150.0);
    // Present but short: the document default stays.
    draft.resources = testing::image_resource(1005, Bytes(4, 0));
    // A short resource is not treated like an absent one: it leaves 300, where absence gives 72.
    EXPECT_DOUBLE_EQ(read(draft).print_settings().horizontal_resolution, 300.0);
}

TEST(PsdDocumentReader, EmptyLayerSectionOpensFromTheMergedImage) {
    FileDraft draft;
    // Forty equal bytes are no usable colour profile, yet they must come back unchanged, so the
    // profile is carried as raw data.
    draft.resources = testing::image_resource(1039, Bytes(40, 7));
    // A grid and guides resource with one guide. Its position comes back as the stored 64, without
    // conversion to pixels.
    const Bytes grid = Out{}.u32(1).u32(576).u32(576).u32(1).i32(64).u8(1).b;
    const Bytes more = testing::image_resource(1032, grid);
    draft.resources.insert(draft.resources.end(), more.begin(), more.end());
    const Document document = read(draft);
    ASSERT_EQ(document.layers().size(), 1u);
    EXPECT_EQ(document.layers()[0].pixels().pixel(3, 3)[0], 200);
    ASSERT_EQ(document.guides().size(), 1u);
    EXPECT_EQ(document.guides()[0].position, 64);
    EXPECT_EQ(document.color_state().icc_profile, Bytes(40, 7));
    // Other resources are present here, so the 72 depends on the resolution resource alone being
    // absent.
    EXPECT_DOUBLE_EQ(document.print_settings().horizontal_resolution, 72.0);
    EXPECT_EQ(DocumentIo::source_icc_profile(document), Bytes(40, 7));
}

TEST(PsdDocumentReader, PreferCompositeSkipsTheLayersUnlessTheMergedImageIsNotReal) {
    FileDraft draft = layered({record(0, 0, 8, 8, false, 10, "Base"), record(1, 1, 2, 2, true, 20, "Top")});
    // With no resource 1057 the merged image is taken to be real, so the two layers are skipped
    // and one layer is made from it.
    const Document thumb = read(draft, options(nullptr, false, true));
    ASSERT_EQ(thumb.layers().size(), 1u);
    EXPECT_EQ(thumb.layers()[0].pixels().pixel(0, 0)[0], 200);

    // The fifth byte says whether the merged image is real. At 0 the preference is overruled and
    // both layers are read; at 1 it holds again.
    draft.resources = testing::image_resource(1057, {0, 0, 0, 1, 0, 0});
    EXPECT_EQ(read(draft, options(nullptr, false, true)).layers().size(), 2u);
    draft.resources = testing::image_resource(1057, {0, 0, 0, 1, 1, 0});
    EXPECT_EQ(read(draft, options(nullptr, false, true)).layers().size(), 1u);
}

TEST(PsdDocumentReader, MergedImageAndSavedChannels) {
    // Only the colour channels: the image data is never read.
    FileDraft draft = layered({record(0, 0, 8, 8, false, 10)});
    // Setting empty bytes gives a file that ends without image data, while reset brings back the
    // builder's default image. The two are not the same.
    draft.image_data = Bytes{};
    EXPECT_EQ(read(draft).layers().size(), 1u);

    // One saved channel and no image data.
    draft.channels = 4;
    // A single byte is less than the two-byte compression code, so it counts as missing just like
    // no bytes at all.
    for (const Bytes& data : {Bytes{}, Bytes{0}}) {
        draft.image_data = data;
        EXPECT_EQ(read_error(draft), "PSD composite image data is missing");
    }
    // With its data, the channel becomes a document channel.
    draft.image_data.reset();
    const Document with_channel = read(draft);
    ASSERT_EQ(with_channel.channels().size(), 1u);
    EXPECT_EQ(with_channel.channels()[0].pixels().pixel(0, 0)[0], 200);

    // A negative layer count needs a transparency channel in the header.
    FileDraft negative;
    negative.width = 8;
    negative.height = 8;
    // The last argument of layer_info_body makes the layer count negative, which in PSD says that
    // the merged image has its own transparency channel. This header has none to match it.
    negative.section = testing::layer_section(testing::layer_info_body({record(0, 0, 8, 8, true, 1)}, false, true),
                                              false);
    EXPECT_EQ(read_error(negative), "PSD merged transparency flag has no matching composite channel");

    // keep_composite: a broken merged image is ignored without extra channels.
    FileDraft broken = layered({record(0, 0, 8, 8, false, 10)});
    // The two bytes form compression code 9, which the format does not define. The layers must
    // still open, only without a kept composite.
    broken.image_data = Bytes{0, 9};
    const Document kept = read(broken, options(nullptr, true));
    EXPECT_EQ(kept.layers().size(), 1u);
    EXPECT_FALSE(kept.metadata().flat_composite.has_value());
    broken.image_data.reset();
    const Document composite = read(broken, options(nullptr, true));
    ASSERT_TRUE(composite.metadata().flat_composite.has_value());
    EXPECT_EQ(composite.metadata().flat_composite->pixel(0, 0)[0], 200);
}

TEST(PsdDocumentReader, DamagedRowsGiveOneNoticeAndNoticesAreOptional) {
    RecordDraft damaged = record(0, 0, 8, 8, true, 10);
    // With transparency at index 0, indices 1 and 2 are the first two colour channels. Compression
    // 2 is ZIP, and bytes of 0x77 are no valid zlib stream, so all 8 rows of both channels are
    // damaged.
    damaged.channels[1] = ChannelDraft(0, 2, Bytes(16, 0x77));
    damaged.channels[2] = ChannelDraft(1, 2, Bytes(16, 0x77));
    const FileDraft draft = layered({record(0, 0, 8, 8, false, 1), damaged});
    std::vector<std::string> notices;
    const Document noticed = read(draft, options(&notices));
    // Two channels of 8 rows are summed into one notice about 16 rows, not one notice per channel
    // or layer.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].substr(0, 35), "16 compressed image rows in this fi");
    const Document quiet = read(draft, options(nullptr));
    ASSERT_EQ(quiet.layers().size(), noticed.layers().size());
    // Passing no notice list only silences the report. The pixels must come out the same as in the
    // read that collected notices.
    EXPECT_EQ(quiet.layers()[1].pixels().pixel(0, 0)[2], noticed.layers()[1].pixels().pixel(0, 0)[2]);
}

TEST(PsdLayerSection, TopFirstFilesWithTheBackgroundLastAreReversed) {
    // The last record is opaque, canvas-sized and named "Background", which marks a file stored
    // top layer first. The reader turns the order round so that the background is at index 0 and
    // gets its locks.
    const Document reversed = read(layered({record(1, 1, 2, 2, true, 50, "Top"), record(0, 0, 8, 8, false, 10,
                                                                                          "Background")}));
    ASSERT_EQ(reversed.layers().size(), 2u);
    EXPECT_EQ(reversed.layers()[0].name(), "Background");
    EXPECT_EQ(layer_lock_flags(reversed.layers()[0]), 5u);

    // One pixel narrower than the canvas: kept as stored.
    const Document kept = read(layered({record(1, 1, 2, 2, true, 50, "Top"), record(0, 0, 7, 8, false, 10,
                                                                                     "BACKGROUND")}));
    EXPECT_EQ(kept.layers()[0].name(), "Top");
}

TEST(PsdLayerSection, AnOpaqueBottomLayerBecomesACanvasBackground) {
    // The first layer has no transparency channel but covers only the 4 x 4 area from (2, 2). It
    // is grown to the canvas with white around the old pixels, and it gets the same lock flags as
    // a named background.
    const Document document = read(layered({record(2, 2, 4, 4, false, 10, "Small"), record(0, 0, 1, 1, true, 0)}));
    const Layer& bottom = document.layers()[0];
    EXPECT_EQ(bottom.bounds().x, 0);
    EXPECT_EQ(bottom.bounds().width, 8);
    EXPECT_EQ(bottom.pixels().width(), 8);
    EXPECT_EQ(bottom.pixels().pixel(0, 0)[0], 255);
    EXPECT_EQ(bottom.pixels().pixel(2, 2)[0], 10);
    // The old pixels fill columns and rows 2 to 5, so (5, 5) is the last one inside and (6, 6) the
    // first filled one.
    EXPECT_EQ(bottom.pixels().pixel(5, 5)[1], 10);
    EXPECT_EQ(bottom.pixels().pixel(6, 6)[2], 255);
    EXPECT_EQ(layer_lock_flags(bottom), 5u);

    RecordDraft masked = record(2, 2, 4, 4, false, 10, "Masked");
    // A mask on the same layer prevents the growth: it stays 4 pixels wide and unlocked. The mask
    // covers one pixel, so channel -2 holds a single sample.
    masked.mask_data = testing::mask20(2, 2, 3, 3, 0, 0);
    masked.channels.push_back(testing::raw_channel(-2, 1, 255));
    const Document kept = read(layered({masked}));
    EXPECT_EQ(kept.layers()[0].pixels().width(), 4);
    EXPECT_EQ(layer_lock_flags(kept.layers()[0]), 0u);
}

TEST(PsdLayerSection, GlobalBlocks) {
    const Bytes text_engine = {'T', 'x', 't'};
    // The payload lengths of 3, 4, 5, 1 and 6 differ in how much padding they need, so a wrong
    // step from one block to the next would lose the following key.
    std::vector<BlockDraft> blocks = {
        {"Txt2", text_engine},
        {"FEid", {1, 2, 3, 4}, "8BIM"},
        {"lnk2", {5, 6, 7, 8, 9}},
        {"Mt16", {1}},
        {"zzzz", {4, 4, 4, 4, 4, 4}},
    };
    const Bytes global_mask = {0, 1, 2, 3, 4};
    const Document document = read(layered({record(0, 0, 8, 8, false, 1)}, 8, 8, blocks, global_mask));
    const DocumentMetadata& metadata = document.metadata();
    EXPECT_EQ(metadata.raw_global_layer_mask_info, global_mask);
    ASSERT_EQ(metadata.preserved_psd_blocks.size(), 3u);
    EXPECT_EQ(metadata.preserved_psd_blocks[0].key, "Txt2");
    EXPECT_EQ(metadata.preserved_psd_blocks[0].payload, text_engine);
    // Positions count all blocks of the section, not just those in one list. "FEid" and "lnk2" go
    // to their own stores with positions 1 and 2, which is why the preserved blocks have 0, 3 and
    // 4. The shared numbering allows the file order to be rebuilt.
    EXPECT_EQ(metadata.preserved_psd_blocks[0].position, 0u);
    // "Mt16" is kept at 8 bits; only a 16-bit file drops it.
    EXPECT_EQ(metadata.preserved_psd_blocks[1].key, "Mt16");
    EXPECT_EQ(metadata.preserved_psd_blocks[1].position, 3u);
    EXPECT_EQ(metadata.preserved_psd_blocks[2].key, "zzzz");
    EXPECT_EQ(metadata.preserved_psd_blocks[2].position, 4u);
    ASSERT_EQ(metadata.smart_filter_effects_store.blocks.size(), 1u);
    EXPECT_EQ(metadata.smart_filter_effects_store.blocks[0].position, 1u);
    ASSERT_EQ(metadata.smart_object_store.blocks.size(), 1u);
    EXPECT_EQ(metadata.smart_object_store.blocks[0].tag, "lnk2");
    EXPECT_EQ(*metadata.smart_object_store.blocks[0].bytes, (Bytes{5, 6, 7, 8, 9}));
}

TEST(PsdLayerSection, PaddingAtTheSectionEnd) {
    // The last block's padding is cut by the end of the section.
    FileDraft draft = layered({record(0, 0, 8, 8, false, 1)}, 8, 8, {{"abcd", {1, 2, 3, 4, 5}}});
    // Five payload bytes need three more to reach a multiple of four. Removing two leaves the
    // payload whole, so the reader must accept incomplete padding at the end and not reject or cut
    // the block.
    draft.section.resize(draft.section.size() - 2);
    const Document document = read(draft);
    ASSERT_EQ(document.metadata().preserved_psd_blocks.size(), 1u);
    EXPECT_EQ(document.metadata().preserved_psd_blocks[0].payload, (Bytes{1, 2, 3, 4, 5}));
}

TEST(PsdLayerSection, LayersFromAGlobalLayerBlock) {
    const Bytes nested =
        testing::layer_info_body({record(0, 0, 8, 8, false, 1, "First"), record(0, 0, 2, 2, true, 2, "Second")},
                                 false);
    FileDraft draft;
    draft.width = 8;
    draft.height = 8;
    // The ordinary layer info is empty, so the first "Layr" block supplies the layers. The second
    // has the same content but is kept as raw data and does not add its layers again.
    draft.section = testing::layer_section({}, false, {}, {{"Layr", nested}, {"Layr", nested}});
    const Document document = read(draft);
    ASSERT_EQ(document.layers().size(), 2u);
    EXPECT_EQ(document.layers()[0].name(), "First");
    // No background rules for such layers; the second block is kept.
    EXPECT_EQ(layer_lock_flags(document.layers()[0]), 0u);
    ASSERT_EQ(document.metadata().preserved_psd_blocks.size(), 1u);
    EXPECT_EQ(document.metadata().preserved_psd_blocks[0].key, "Layr");
    EXPECT_EQ(document.metadata().preserved_psd_blocks[0].position, 1u);
}

TEST(PsdLayerSection, PatternsAreAdoptedAndKept) {
    // One 1 x 1 gray pattern, raw.
    Out array;
    // The length 23 + 1 counts what follows it: 4 bytes of depth, 16 of rectangle, 2 of depth
    // again and 1 of compression make 23, plus the one sample of 77.
    array.u32(1).u32(23 + 1).u32(8).i32(0).i32(0).i32(1).i32(1).u16(8).u8(0).u8(77);
    Out list;
    list.u32(0).u32(0).i32(1).i32(1).u32(1).bytes(array.b);
    Out body;
    body.u32(1).u32(1).u16(1).u16(1).u32(1).u16('P').u8(2).key("id").u32(3).u32(std::uint32_t(list.b.size())).bytes(
        list.b);
    Out pattern;
    // The stored length covers the body alone. The zero bytes added afterwards to reach a multiple
    // of four are not counted in it.
    pattern.u32(std::uint32_t(body.b.size())).bytes(body.b);
    while (pattern.b.size() % 4 != 0) pattern.u8(0);
    const Document document = read(layered({record(0, 0, 8, 8, false, 1)}, 8, 8, {{"Patt", pattern.b}}));
    ASSERT_EQ(document.metadata().pattern_store.patterns.size(), 1u);
    const PatternResource& resource = document.metadata().pattern_store.patterns[0];
    EXPECT_EQ(resource.id, "id");
    EXPECT_EQ(resource.name, "P");
    // Index 1 is the second colour component, so this checks that the single gray sample was
    // spread over the colour channels.
    EXPECT_EQ(resource.pixels.pixel(0, 0)[1], 77);
    ASSERT_EQ(document.metadata().preserved_psd_blocks.size(), 1u);
    // Reading the pattern does not use up its block: the original bytes stay too, including the
    // padding that was part of the payload.
    EXPECT_EQ(document.metadata().preserved_psd_blocks[0].payload, pattern.b);
}

TEST(PsdLayerSection, TextEnginePreScan) {
    // The scan has to step over an empty layer info, a two-byte global mask and an unrelated block
    // before it reaches "Txt2". The payload is only a fragment, so present reports that the block
    // was found, not that its text could be parsed.
    const Bytes section = testing::layer_section({}, false, {1, 2}, {{"abcd", {1}}, {"Txt2", {'/', 'R', 'e'}}});
    const ImportedTextFrames frames = scan_text_engine_frames(section, false);
    EXPECT_TRUE(frames.present);
    // A length of 9 with nothing behind it gives a plain "not present" and no exception.
    EXPECT_FALSE(scan_text_engine_frames(Bytes{0, 0, 0, 9}, false).present);
    EXPECT_FALSE(scan_text_engine_frames(testing::layer_section({}, false, {}, {{"abcd", {1}}}), false).present);
}

TEST(PsdLayerSection, CloneAllocatesTheGroupIdFirst) {
    Document document(4, 4, PixelFormat::rgb8());
    Layer group(0, "G", LayerKind::group);
    group.add_child(Layer(0, "A", PixelBuffer(1, 1, PixelFormat::rgba8())));
    group.add_child(Layer(0, "B", PixelBuffer(1, 1, PixelFormat::rgba8())));
    group.set_opacity(0.5f);
    group.unknown_psd_blocks().push_back(UnknownPsdBlock{"lsct", {0, 0, 0, 1}, false, UINT64_MAX});
    // All source ids are 0, so the ordering below comes only from the clone. The group takes its
    // id before its children, and they follow in list order, which makes id order match a walk
    // from parent to child.
    const Layer clone = clone_layer_with_document_ids(document, group);
    EXPECT_LT(clone.id(), clone.children()[0].id());
    EXPECT_LT(clone.children()[0].id(), clone.children()[1].id());
    EXPECT_FLOAT_EQ(clone.opacity(), 0.5f);
    EXPECT_EQ(clone.unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(clone.children()[1].name(), "B");
}

}  // namespace
}  // namespace velmor::psd

namespace velmor::psd {
namespace {

// Unlike record, this gives each channel its own samples and places the layer at the origin. The
// caller must supply width * height samples per plane in the file's depth, since sizes are not
// checked here.
RecordDraft planes_record(int width, int height, std::vector<std::pair<std::int16_t, Bytes>> planes,
                         std::string name) {
    RecordDraft draft;
    draft.right = width;
    draft.bottom = height;
    draft.name = std::move(name);
    for (auto& [id, data] : planes) {
        draft.channels.push_back(testing::raw_channel(id, std::move(data)));
    }
    return draft;
}

TEST(PsdDocumentReader, CmykLayersKeepTheirPlanesForTheSourceMode) {
    FileDraft draft;
    draft.mode = 4;
    draft.channels = 4;
    draft.width = 2;
    draft.height = 1;
    // CMYK samples are stored inverted in PSD, so 255 means no ink. The first pixel is 255 in all
    // four planes and must come out white, while the second has differing values that reveal a
    // swapped plane.
    const RecordDraft bottom = planes_record(2, 1, {{0, {255, 0}}, {1, {255, 10}}, {2, {255, 20}}, {3, {255, 30}}},
                                            "Ink");
    draft.section = testing::layer_section(testing::layer_info_body({bottom}, false), false);
    std::vector<std::string> notices;
    const Document document = read(draft, options(&notices));
    ASSERT_EQ(document.layers().size(), 1u);
    const Layer& layer = document.layers()[0];
    ASSERT_NE(layer.psd_native_colors(), nullptr);
    // The native planes hold the file's bytes as stored, still inverted, next to the converted RGB
    // pixels.
    EXPECT_EQ(layer.psd_native_colors()->planes[0], (Bytes{255, 0}));
    EXPECT_EQ(layer.psd_native_colors()->planes[3], (Bytes{255, 30}));
    ASSERT_NE(document.metadata().native_color_space, nullptr);
    // This compares pointers: the layer and the document share one colour space object and do not
    // hold equal copies.
    EXPECT_EQ(layer.psd_native_colors()->color_space, document.metadata().native_color_space);
    ASSERT_NE(layer.psd_native_colors()->source_layer, nullptr);
    // The planes record the revision of the pixels they belong to, and right after reading it
    // equals the layer's own.
    EXPECT_EQ(layer.psd_native_colors()->content_revision, layer.content_revision());
    // No ink at all is white.
    EXPECT_GE(layer.pixels().pixel(0, 0)[0], 250);
    EXPECT_EQ(document.metadata().text_entries.at("psd.color_mode"), "CMYK");
    // The notice about editing in RGB belongs to modes whose native form is not the editing
    // target. CMYK must not raise it, though other notices are allowed.
    for (const std::string& notice : notices) {
        EXPECT_EQ(notice.find("Velmor edits this file in RGB"), std::string::npos);
    }
}

TEST(PsdDocumentReader, GrayAndLabFilesAreEditedInRgb) {
    for (const std::uint16_t mode : {std::uint16_t(1), std::uint16_t(9)}) {
        FileDraft draft;
        draft.mode = mode;
        draft.channels = mode == 1 ? 1 : 3;
        draft.width = 1;
        draft.height = 1;
        std::vector<std::pair<std::int16_t, Bytes>> planes = {{0, {255}}};
        if (mode == 9) {
            // In 8-bit Lab 128 is the neutral value of both colour axes. With lightness at 255 the
            // pixel is white, so the same check serves the gray file and the Lab file.
            planes.push_back({1, {128}});
            planes.push_back({2, {128}});
        }
        draft.section = testing::layer_section(testing::layer_info_body({planes_record(1, 1, planes, "L")}, false),
                                               false);
        std::vector<std::string> notices;
        const Document document = read(draft, options(&notices));
        const Layer& layer = document.layers()[0];
        EXPECT_GE(layer.pixels().pixel(0, 0)[1], 250) << mode;
        ASSERT_NE(layer.psd_native_colors(), nullptr) << mode;
        EXPECT_EQ(layer.psd_native_colors()->planes[0], (Bytes{255}));
        // Must stop the test here when the list is empty, because calling back on an empty vector
        // is undefined.
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().substr(0, 29), "Velmor edits this file in RGB");
    }
}

TEST(PsdDocumentReader, ThirtyTwoBitLayersStayLinearFloats) {
    // Copies the float's bits into an integer so that they can be written as a 32-bit number;
    // converting the value would give 2 instead of the pattern 0x40000000.
    const auto f32 = [](float v) {
        std::uint32_t bits;
        __builtin_memcpy(&bits, &v, 4);
        return testing::u32_bytes(bits);
    };
    FileDraft draft;
    draft.depth = 32;
    draft.width = 1;
    draft.height = 1;
    draft.section = testing::layer_section(
        testing::layer_info_body({planes_record(1, 1, {{0, f32(2.0f)}, {1, f32(0.5f)}, {2, f32(0.0f)}}, "HDR")},
                                 false),
        false);
    // The last option keeps the file's depth. The sample 2.0 lies above white and survives only if
    // nothing is clamped or gamma-encoded on the way.
    const Document deep = read(draft, ReadOptions{true, false, false, nullptr, true});
    const Layer& layer = deep.layers()[0];
    ASSERT_EQ(layer.pixels().format().depth, BitDepth::f32);
    // Pixel access is by byte, so the cast is valid only because the f32 depth was asserted just
    // before.
    const auto* px = reinterpret_cast<const float*>(layer.pixels().pixel(0, 0));
    EXPECT_FLOAT_EQ(px[0], 2.0f);
    EXPECT_FLOAT_EQ(px[1], 0.5f);

    std::vector<std::string> notices;
    const Document narrow = read(draft, ReadOptions{true, false, false, &notices, false});
    EXPECT_EQ(narrow.layers()[0].pixels().format().depth, BitDepth::u8);
    // At 8 bits the value 2.0 is beyond the range and ends at the maximum of 255. The loss is
    // announced in the first notice.
    EXPECT_EQ(narrow.layers()[0].pixels().pixel(0, 0)[0], 255);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].substr(0, 39), "This file is 32-bit per channel (HDR). ");
}

TEST(PsdDocumentReader, UnreadableSmartObjectsAndVectorsKeepTheirBlocks) {
    RecordDraft smart = record(0, 0, 8, 8, true, 5, "Smart");
    // Eight arbitrary bytes are no smart object data. The layer opens anyway, is marked
    // "unparsed", and keeps the block as it was.
    smart.blocks = {{"SoLd", {1, 2, 3, 4, 5, 6, 7, 8}}};
    RecordDraft shape = record(0, 0, 8, 8, true, 5, "Shape");
    // "vmsk" holds two 32-bit numbers and no path records, and "SoCo" stops after its first
    // number. Both blocks must stay on the layer, not just one of them.
    shape.blocks = {{"vmsk", {0, 0, 0, 3, 0, 0, 0, 0}}, {"SoCo", {0, 0, 0, 16}}};
    std::vector<std::string> notices;
    const Document document = read(layered({record(0, 0, 8, 8, false, 1), smart, shape}), options(&notices));
    ASSERT_EQ(document.layers().size(), 3u);
    const Layer& s = document.layers()[1];
    EXPECT_EQ(s.metadata().at("velmor.smart_object.lock"), "unparsed");
    ASSERT_EQ(s.unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(s.unknown_psd_blocks()[0].payload, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    const Layer& v = document.layers()[2];
    EXPECT_EQ(v.metadata().at("velmor.vector.lock"), "unparsed");
    EXPECT_EQ(v.unknown_psd_blocks().size(), 2u);
    // The notice may stand anywhere in the list, so all are searched. Calling rfind with position
    // 0 and comparing with 0 tests whether the text starts with the phrase.
    bool preview_notice = false;
    for (const std::string& notice : notices) {
        preview_notice = preview_notice || notice.rfind("1 smart object layer use warp", 0) == 0;
    }
    EXPECT_TRUE(preview_notice);
}

}  // namespace
}  // namespace velmor::psd
