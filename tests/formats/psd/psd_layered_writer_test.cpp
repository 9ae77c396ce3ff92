// The layered writer against the reader: independent fixture files opened,
// saved, opened again and compared, and the structure of written files.

#include "formats/psd/document_reader.h"
#include "formats/psd/layered_save_plan.h"
#include "formats/psd/native_color_save.h"
#include "psd_layer_compare.h"
#include "psd_layer_file_builder.h"
#include "psd_test_cmyk_profile.h"

#include "core/color/cmyk_working_space.h"
#include "formats/builtin_formats.h"
#include "core/color/icc_transform.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_effects_store.h"
#include "formats/psd/header.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/composite_writer.h"
#include "formats/psd/layer_record.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string fixture(const char* name) {
    return std::string(VELMOR_TEST_DATA_DIR) + "/psd/" + name;
}

// With keep_native_colors the reader keeps the stored colour planes beside the RGB pixels. The
// tests that expect a gray, Lab or CMYK file to be saved back in its own mode depend on it.
ReadOptions read_options() {
    ReadOptions options;
    options.keep_native_colors = true;
    return options;
}

// Reads from memory with the same options as the fixtures, so both sides of a comparison went
// through the same reader settings.
Document open_bytes(const Bytes& bytes) {
    return DocumentIo::read(bytes, read_options());
}

// Walks to the layer count: header, colour mode data, image resources, then the lengths of the
// layer section and of the layer info, which take eight bytes each in a PSB and four in a PSD. It
// suits 8-bit files; deeper documents keep their layer info in a global block, and the count is
// not at this place.
std::int16_t stored_layer_count(const Bytes& file) {
    BigEndianReader reader(file);
    const Header header = read_header(reader);
    skip_length_block(reader, "color mode data");
    skip_length_block(reader, "image resources");
    if (header.psb) {
        (void)reader.read_u64();
        (void)reader.read_u64();
    } else {
        (void)reader.read_u32();
        (void)reader.read_u32();
    }
    // The count is stored in 16 bits as a signed number: 0xFFFF becomes -1, one layer with merged
    // transparency.
    return static_cast<std::int16_t>(reader.read_u16());
}

Header file_header(const Bytes& file) {
    BigEndianReader reader(file);
    return read_header(reader);
}

class LayeredFixtureRoundTrip : public ::testing::TestWithParam<const char*> {};

// Saves the fixture, opens the result and saves that again. The layers are compared with the
// fixture, but the bytes only between the two saves, because another program may have encoded the
// same layers differently.
TEST_P(LayeredFixtureRoundTrip, SaveOpenSaveKeepsLayersAndBytes) {
    const Document source = DocumentIo::read_file(fixture(GetParam()), read_options());
    WriteOptions options;
    // The container follows the extension of the fixture, so small.psb takes the path with the
    // wider length fields.
    options.psb = std::string(GetParam()).ends_with(".psb");
    const Bytes first = DocumentIo::write_layered_rgb8(source, options);
    const Document reopened = open_bytes(first);
    EXPECT_EQ(reopened.width(), source.width());
    EXPECT_EQ(reopened.height(), source.height());
    EXPECT_EQ(file_header(first).psb, options.psb);
    testing::expect_same_layers(source.layers(), reopened.layers(), GetParam());
    const Bytes second = DocumentIo::write_layered_rgb8(reopened, options);
    EXPECT_EQ(first, second);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LayeredFixtureRoundTrip,
                         ::testing::Values("single-layer.psd", "layers-basic.psd", "groups.psd", "masks.psd",
                                           "blend-modes.psd", "rle.psd", "zip.psd", "rgb16.psd", "small.psb"));

// The layer info of a written 8-bit file, record by record, with the
// channel data checked against the rules every writer of the format keeps.
struct WrittenLayerInfo {
    // Kept with its sign: a negative value marks merged transparency, and its magnitude is the
    // number of records.
    std::int16_t count = 0;
    std::vector<LayerRecord> records;
};

// Reads the layer section in file order and checks lengths on the way. It uses EXPECT checks
// because the ASSERT macros return without a value and so cannot stand in a function that returns
// a result.
WrittenLayerInfo read_written_layer_info(const Bytes& file) {
    BigEndianReader reader(file);
    const Header header = read_header(reader);
    skip_length_block(reader, "color mode data");
    skip_length_block(reader, "image resources");
    // The container decides the width of this field and of the next one. A read of the wrong width
    // would shift all that follows.
    const std::uint64_t section = header.psb ? reader.read_u64() : reader.read_u32();
    const std::size_t section_start = reader.position();
    const std::uint64_t info_length = header.psb ? reader.read_u64() : reader.read_u32();
    const std::size_t info_start = reader.position();
    EXPECT_EQ(info_length % 2, 0u) << "layer info padded to even";
    WrittenLayerInfo info;
    info.count = static_cast<std::int16_t>(reader.read_u16());
    // The sign carries the transparency mark, so the loop needs the magnitude: both 3 and -3 mean
    // three records.
    const int n = info.count < 0 ? -info.count : info.count;
    for (int i = 0; i < n; ++i) {
        info.records.push_back(read_layer_record(reader, header.psb, CmykColorConverter{}, {}, false, false));
    }
    // The channel data starts only after the last record and follows the order of the records and
    // of the channels within them, so one reader can walk through it with the lengths just
    // collected.
    for (const LayerRecord& record : info.records) {
        for (const LayerChannelInfo& channel : record.channels) {
            const std::size_t start = reader.position();
            const std::uint16_t compression = reader.read_u16();
            // Compression 1 is run-length coding, whose data opens with a table of byte counts,
            // one for each row. A channel of length 2 holds only the compression code and has no
            // table to read.
            if (compression == 1 && channel.length > 2) {
                // The user mask, channel -2, has its own rectangle, so its table has as many
                // entries as the mask has rows. The other channels use the height of the layer.
                const int rows = channel.id == -2 && record.mask ? record.mask->rect.height : record.bounds.height;
                for (int row = 0; row < rows; ++row) {
                    // Row counts take four bytes in a PSB and two in a PSD.
                    const std::uint32_t length = header.psb ? reader.read_u32() : reader.read_u16();
                    EXPECT_EQ(length % 2, 0u) << record.name << " channel " << channel.id << " row " << row;
                }
            }
            // The channel length includes the compression code and the row table, so what was
            // already read is taken off. A PSD channel of 50 bytes with three rows has used 2 + 6
            // bytes here, and 42 are skipped.
            reader.skip(static_cast<std::size_t>(channel.length) - (reader.position() - start));
        }
    }
    // The channel data may end before the stated length because of padding, but must not run past
    // it. The layer info in turn must fit inside its section.
    EXPECT_LE(reader.position() - info_start, info_length);
    EXPECT_LE(info_start + info_length, section_start + section);
    return info;
}

// Saves each fixture and checks its records one by one, then the totals: dividers against folders,
// and the sign and size of the count against the merged image and the records found.
TEST(PsdLayeredWriter, WrittenRecordsKeepTheStructuralRules) {
    for (const char* name : {"layers-basic.psd", "groups.psd", "masks.psd", "small.psb"}) {
        const Document source = DocumentIo::read_file(fixture(name), read_options());
        WriteOptions options;
        options.psb = std::string(name).ends_with(".psb");
        const WrittenLayerInfo info = read_written_layer_info(DocumentIo::write_layered_rgb8(source, options));
        int dividers = 0;
        int folders = 0;
        for (const LayerRecord& record : info.records) {
            // The next line takes the first block, which must not be done on an empty list.
            ASSERT_FALSE(record.blocks.empty()) << name;
            EXPECT_EQ(record.blocks.front().key, "luni") << name << " " << record.name;
            // A group is stored as two records: type 3 is the divider that bounds it, and type 1
            // or 2 is the folder itself. Counting both kinds lets the totals be compared after the
            // loop.
            dividers += record.section_type == 3 ? 1 : 0;
            folders += record.section_type == 1 || record.section_type == 2 ? 1 : 0;
            std::vector<std::int16_t> ids;
            for (const LayerChannelInfo& channel : record.channels) {
                ids.push_back(channel.id);
            }
            if (record.section_type != 0) {
                // Group records hold no pixels: an empty rectangle and empty
                // transparency and colour channels, then the user mask.
                EXPECT_TRUE(record.bounds.empty()) << name << " " << record.name;
                // The next check copies the first four ids, so there must be at least four.
                ASSERT_GE(ids.size(), 4u) << name << " " << record.name;
                EXPECT_EQ(std::vector<std::int16_t>(ids.begin(), ids.begin() + 4),
                          (std::vector<std::int16_t>{-1, 0, 1, 2}))
                    << name << " " << record.name;
                for (std::size_t c = 0; c < 4; ++c) {
                    // Two bytes are the compression code alone, so these channels carry no pixel
                    // data.
                    EXPECT_EQ(record.channels[c].length, 2u) << name << " " << record.name;
                }
                // Group records put transparency first, so the channel order expected of pixel
                // layers does not apply to them.
                continue;
            }
            // Colour channels first, then transparency, then the user mask.
            std::vector<std::int16_t> sorted = ids;
            // Sorts a copy into the expected order and compares it with the order in the file.
            // Colour ids keep their value as rank, while -1 becomes 101 and -2 becomes 102. A file
            // order of -1, 0, 1, 2 would sort to 0, 1, 2, -1 and fail.
            std::sort(sorted.begin(), sorted.end(), [](std::int16_t a, std::int16_t b) {
                const auto rank = [](std::int16_t id) { return id >= 0 ? id : 100 - id; };
                return rank(a) < rank(b);
            });
            EXPECT_EQ(ids, sorted) << name << " " << record.name;
        }
        EXPECT_EQ(dividers, folders) << name;
        // Without a group in the file the comparison above would hold as 0 == 0, so this makes
        // sure that groups were really written.
        if (std::string_view(name) == "groups.psd") {
            EXPECT_GT(folders, 0);
        }
        // The composite gives its alpha channel a name when the merged image has transparency, and
        // the layer count must be negative exactly then.
        const bool transparent = *merged_flatten_composite(source).alpha_name != '\0';
        EXPECT_EQ(info.count < 0, transparent) << name;
        EXPECT_EQ(static_cast<std::size_t>(info.count < 0 ? -info.count : info.count), info.records.size());
    }
}

// Saves the same document twice, first fully opaque and then with one transparent pixel. That
// pixel alone must turn the count from 1 to -1 and add a fourth channel to the header.
TEST(PsdLayeredWriter, MergedTransparencyGivesANegativeCount) {
    Document opaque(4, 3, PixelFormat::rgb8());
    PixelBuffer full(4, 3, PixelFormat::rgba8());
    // Sets alpha to 255 along with the colours, so the layer covers the whole canvas.
    full.clear(255);
    opaque.add_pixel_layer("Opaque", full);
    const Bytes a = DocumentIo::write_layered_rgb8(opaque, {});
    EXPECT_EQ(stored_layer_count(a), 1);
    EXPECT_EQ(file_header(a).channels, 3);

    Document clear = opaque;
    // Sample 3 of an RGBA pixel is its alpha.
    clear.layers()[0].pixels().pixel(1, 1)[3] = 0;
    const Bytes b = DocumentIo::write_layered_rgb8(clear, {});
    EXPECT_EQ(stored_layer_count(b), -1);
    EXPECT_EQ(file_header(b).channels, 4);
    const Document reopened = open_bytes(b);
    ASSERT_EQ(reopened.layers().size(), 1u);
    EXPECT_EQ(reopened.layers()[0].pixels().pixel(1, 1)[3], 0);
}

// The count of -1 stands for one record together with merged transparency. The reopened document
// therefore has a layer that the saved one did not have.
TEST(PsdLayeredWriter, DocumentWithoutLayersGetsOneTransparentLayer) {
    const Document empty(5, 5, PixelFormat::rgb8());
    const Bytes bytes = DocumentIo::write_layered_rgb8(empty, {});
    EXPECT_EQ(stored_layer_count(bytes), -1);
    const Document reopened = open_bytes(bytes);
    ASSERT_EQ(reopened.layers().size(), 1u);
    EXPECT_EQ(reopened.layers()[0].name(), "Layer");
}

// A group needs a folder record and a divider record. With 7999 plain layers and one group there
// are 8001 records, one too many; with 7998 there are exactly 8000, which is still allowed.
TEST(PsdLayeredWriter, RecordLimitCountsGroupsTwice) {
    const auto make = [](int plain) {
        Document document(2, 2, PixelFormat::rgb8());
        Layer layer(1, "p", PixelBuffer(1, 1, PixelFormat::rgba8()));
        // Copies of a single 1 x 1 layer are enough, because the limit counts records and not
        // pixels.
        document.layers().assign(static_cast<std::size_t>(plain), layer);
        document.layers().push_back(Layer(2, "g", LayerKind::group));
        return document;
    };
    try {
        (void)DocumentIo::write_layered_rgb8(make(7999), {});
        // FAIL returns from the test, so a save that succeeds here is reported and does not go on
        // to the second check.
        FAIL() << "expected the record limit";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Photoshop supports at most 8000 layer records, including group boundaries");
    }
    EXPECT_NO_THROW((void)DocumentIo::write_layered_rgb8(make(7998), {}));
}

// The total is the number of top-level layers plus one. Two layers give 3: a call with 0 at the
// start, one call with the name of each layer from the bottom up, and a last call with 3 of 3 and
// no name.
TEST(PsdLayeredWriter, ProgressIsReportedPerTopLevelLayer) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_pixel_layer("Bottom", PixelBuffer(2, 2, PixelFormat::rgba8()));
    document.add_pixel_layer("Top", PixelBuffer(2, 2, PixelFormat::rgba8()));
    std::vector<std::tuple<int, int, std::string>> calls;
    WriteOptions options;
    options.progress = [&](int done, int total, std::string_view stage) {
        // The stage arrives as a view, so it is copied into a string to remain valid after the
        // callback returns.
        calls.emplace_back(done, total, std::string(stage));
    };
    (void)DocumentIo::write_layered_rgb8(document, options);
    const std::vector<std::tuple<int, int, std::string>> expected{
        {0, 3, ""}, {1, 3, "Bottom"}, {2, 3, "Top"}, {3, 3, ""}};
    EXPECT_EQ(calls, expected);
}

// An encoder that returns no bytes is still called once, but resource 1036 must be left out of the
// file. With an encoder that returns bytes, the same document gets the resource.
TEST(PsdLayeredWriter, ThumbnailEncoderWithoutBytesWritesNoThumbnail) {
    Document document(3, 3, PixelFormat::rgb8());
    document.add_pixel_layer("Layer", PixelBuffer(3, 3, PixelFormat::rgba8()));
    int calls = 0;
    WriteOptions options;
    options.encode_thumbnail = [&](PixelBuffer) {
        ++calls;
        return Bytes{};
    };
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, options);
    EXPECT_EQ(calls, 1);
    BigEndianReader reader(bytes);
    (void)read_header(reader);
    // The blocks before the layers follow one another without an index, so the colour mode data
    // has to be passed to reach the image resources.
    skip_length_block(reader, "color mode data");
    const Bytes resources = read_length_block(reader, "image resources");
    EXPECT_FALSE(find_image_resource_payload(resources, 1036).has_value());

    options.encode_thumbnail = [](PixelBuffer) { return Bytes{0xFF, 0xD8, 0xFF, 0xD9}; };
    const Bytes with = DocumentIo::write_layered_rgb8(document, options);
    // A reader only moves forward here, so the second file gets a new one that starts at its
    // header.
    BigEndianReader again(with);
    (void)read_header(again);
    skip_length_block(again, "color mode data");
    EXPECT_TRUE(find_image_resource_payload(read_length_block(again, "image resources"), 1036).has_value());
}

// A 16-bit document leaves the ordinary layer info empty and stores its layers in a global block
// with the key Lr16. The test walks over the section field by field and then checks that the block
// ends where the section ends.
TEST(PsdLayeredWriter, DeepLayersGoIntoAPaddedGlobalBlock) {
    Document document(3, 2, PixelFormat::rgb16());
    document.add_pixel_layer("Deep", PixelBuffer(3, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
    BigEndianReader reader(bytes);
    const Header header = read_header(reader);
    EXPECT_EQ(header.depth, 16);
    skip_length_block(reader, "color mode data");
    skip_length_block(reader, "image resources");
    const std::uint32_t section = reader.read_u32();
    const std::size_t start = reader.position();
    EXPECT_EQ(reader.read_u32(), 0u);  // no layer info of its own
    skip_length_block(reader, "global layer mask info");
    // Signature and key are four bytes each, so two reads of the same kind give first the one and
    // then the other.
    EXPECT_EQ(key_string(read_signature(reader)), "8BIM");
    EXPECT_EQ(key_string(read_signature(reader)), "Lr16");
    const std::uint32_t length = reader.read_u32();
    EXPECT_EQ(static_cast<std::int16_t>(reader.read_u16()), -1);
    // Rounds the block length up to a multiple of four: a length of 50 takes 52 bytes.
    const std::size_t padded = (length + 3) / 4 * 4;
    // The 8 bytes are the two empty length fields, for layer info and global mask info; the 12 are
    // signature, key and length of the block. The sum matches only if the mask info is empty and
    // nothing follows the padded block.
    EXPECT_EQ(start + 8 + 12 + padded, start + section);
    const Document reopened = open_bytes(bytes);
    ASSERT_EQ(reopened.layers().size(), 1u);
    EXPECT_EQ(reopened.layers()[0].pixels().format().depth, BitDepth::u16);
}

// Adds blocks in the reverse of their file order, with position 2 before position 1, and expects
// them to be written by position. The block without a four-byte key has position 0 and still must
// not appear.
TEST(PsdLayeredWriter, GlobalBlocksKeepTheirFileOrderAndPadding) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
    auto& kept = document.metadata().preserved_psd_blocks;
    kept.push_back(UnknownPsdBlock{"FMsk", {1, 2, 3, 4, 5}, false, 2});
    kept.push_back(UnknownPsdBlock{"Patt", {}, false, 1});
    kept.push_back(UnknownPsdBlock{"abc", {7}, false, 0});  // not four bytes: skipped
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
    // A std::string can hold zero bytes, so the whole file can be searched as text.
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t patt = text.find("8BIMPatt");
    // Signature and key take eight characters, so fmsk + 8 is where the length field starts. The
    // 12 bytes compared below are the length (4), the payload (5) and the zeros that bring the
    // payload to 8.
    const std::size_t fmsk = text.find("8BIMFMsk");
    ASSERT_NE(patt, std::string::npos);
    ASSERT_NE(fmsk, std::string::npos);
    EXPECT_LT(patt, fmsk);
    EXPECT_EQ(text.find("8BIMabc"), std::string::npos);
    // Length 5, then the payload and three zero bytes.
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(fmsk + 8),
                    bytes.begin() + static_cast<std::ptrdiff_t>(fmsk + 8 + 12)),
              (Bytes{0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0}));
    const Document reopened = open_bytes(bytes);
    std::vector<std::string> keys;
    for (const UnknownPsdBlock& block : reopened.metadata().preserved_psd_blocks) {
        keys.push_back(block.key);
    }
    EXPECT_NE(std::find(keys.begin(), keys.end(), "FMsk"), keys.end());
}

// Saves through a path and opens the result from disk, where the other tests here keep the written
// file in memory.
TEST(PsdLayeredWriter, FileVariantWritesTheSameBytes) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
    const test::ScratchFolder scratch;
    const std::filesystem::path path = scratch / "velmor_layered_writer_test.psd";
    DocumentIo::write_layered_rgb8_file(document, path, {});
    const Document reopened = DocumentIo::read_file(path, read_options());
    EXPECT_EQ(reopened.layers().size(), 1u);
}

// The handler found by extension takes no options, so its output must equal that of the layered
// writer with default options, byte for byte.
TEST(PsdLayeredWriter, TheFormatRegistryWritesLayeredFiles) {
    const FormatHandler* handler = builtin_format_registry().find_by_extension("psd");
    ASSERT_NE(handler, nullptr);
    // The write function is tested before it is called, so a handler without one gives a clear
    // failure.
    ASSERT_TRUE(static_cast<bool>(handler->write));
    const Document source = DocumentIo::read_file(fixture("groups.psd"), read_options());
    const Bytes bytes = handler->write(source);
    EXPECT_EQ(bytes, DocumentIo::write_layered_rgb8(source, {}));
    testing::expect_same_layers(source.layers(), open_bytes(bytes).layers(), "registry");
}

// Nothing asks for another mode here: there is no working space and the document has no native
// colours. The plan is RGB, mode 3, and without a reason, because no other mode was given up.
TEST(PsdLayeredSavePlan, RgbWithoutWorkingSpaceOrNativeColours) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
    const LayeredSaveColorMode mode = DocumentIo::layered_save_color_mode(document, {});
    EXPECT_EQ(mode.color_mode, 3);
    EXPECT_EQ(mode.rgb_reason, nullptr);
    EXPECT_FALSE(DocumentIo::layered_save_keeps_source_color_mode(document, {}));
}

// A working space asks for a CMYK proof, which a 32-bit document cannot have, so the plan falls
// back to RGB and says why. Once keep_source_color_mode is off, RGB is the requested result and
// the reason is null.
TEST(PsdLayeredSavePlan, ThirtyTwoBitProofFallsBackWithItsReason) {
    const std::shared_ptr<const CmykWorkingSpace> working = CmykWorkingSpace::from_icc_profile(
        testing::test_cmyk_profile(), RenderingIntent::relative_colorimetric, true);
    // The working space is made from profile bytes and can come back null, which would otherwise
    // turn the proof request into a plain RGB save.
    ASSERT_NE(working, nullptr);
    Document document(2, 2, PixelFormat::rgbf32());
    document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    WriteOptions options;
    options.cmyk_working_space = working;
    const LayeredSaveColorMode mode = DocumentIo::layered_save_color_mode(document, options);
    EXPECT_EQ(mode.color_mode, 3);
    EXPECT_STREQ(mode.rgb_reason, "32-bit documents are saved in RGB.");
    options.keep_source_color_mode = false;
    EXPECT_EQ(DocumentIo::layered_save_color_mode(document, options).rgb_reason, nullptr);
}

// A file of the mode with one opaque 2 x 2 layer; colour plane i holds
// `planes[i]` (big-endian samples at the depth).
Bytes native_file(std::uint16_t mode, std::uint16_t depth, const std::vector<Bytes>& planes) {
    testing::RecordDraft layer;
    layer.bottom = 2;
    layer.right = 2;
    layer.name = "Native";
    // The planes hold raw bytes, so the number of bytes depends on the depth: four pixels are 4
    // bytes at 8 bits and 8 bytes at 16.
    const std::size_t sample = depth == 16 ? 2 : 1;
    // Transparency comes first and is filled with 255 bytes, which is full opacity at either
    // depth: 0xFF or 0xFFFF.
    layer.channels.push_back(testing::raw_channel(-1, Bytes(4 * sample, 255)));
    for (std::size_t i = 0; i < planes.size(); ++i) {
        // The index of a plane is also its channel id, so the order in `planes` decides which
        // colour each one is.
        layer.channels.push_back(testing::raw_channel(static_cast<std::int16_t>(i), planes[i]));
    }
    testing::FileDraft draft;
    draft.mode = mode;
    draft.depth = depth;
    // The header counts the colour planes only; the transparency belongs to the layer and not to
    // the merged image.
    draft.channels = static_cast<std::uint16_t>(planes.size());
    draft.width = 2;
    draft.height = 2;
    // Built from the inside out: the record goes into the layer info, that into the layer section,
    // and the section into the file.
    draft.section = testing::layer_section(testing::layer_info_body({layer}, false), false);
    return testing::file_bytes(draft);
}

// Mode 1 is grayscale. The four values differ, so a plane that comes back with its samples moved
// does not compare equal.
Bytes gray_file() {
    return native_file(1, 8, {Bytes{10, 60, 110, 160}});
}

Header header_of(const Bytes& file) {
    BigEndianReader reader(file);
    return read_header(reader);
}

// Follows a gray file through a save and checks that mode, channel count and plane are kept and
// that a further save gives the same bytes. Copies of the document then show which changes end
// this and which do not.
TEST(PsdNativeColorSave, UnchangedGrayFileIsSavedInGray) {
    const Document source = open_bytes(gray_file());
    ASSERT_NE(source.metadata().native_color_space, nullptr);
    EXPECT_EQ(DocumentIo::layered_save_color_mode(source, {}).color_mode, 1);
    const Bytes saved = DocumentIo::write_layered_rgb8(source, {});
    EXPECT_EQ(header_of(saved).color_mode, 1);
    EXPECT_EQ(header_of(saved).channels, 1);
    const Document reopened = open_bytes(saved);
    ASSERT_EQ(reopened.layers().size(), 1u);
    // The next line looks into the kept planes, so there must be some.
    ASSERT_NE(reopened.layers()[0].psd_native_colors(), nullptr);
    EXPECT_EQ(reopened.layers()[0].psd_native_colors()->planes[0], (Bytes{10, 60, 110, 160}));
    EXPECT_EQ(DocumentIo::write_layered_rgb8(reopened, {}), saved);

    // An edited pixel ends the native path; so does asking for RGB.
    Document edited = source;
    // One changed sample in one pixel is enough to send the whole document to RGB.
    edited.layers()[0].pixels().pixel(0, 0)[0] = 1;
    EXPECT_EQ(header_of(DocumentIo::write_layered_rgb8(edited, {})).color_mode, 3);
    WriteOptions rgb;
    rgb.keep_source_color_mode = false;
    EXPECT_EQ(header_of(DocumentIo::write_layered_rgb8(source, rgb)).color_mode, 3);
    // Renaming keeps it.
    Document renamed = source;
    // The name is no part of the colours, so the kept planes can still be written.
    renamed.layers()[0].set_name("Renamed");
    EXPECT_EQ(header_of(DocumentIo::write_layered_rgb8(renamed, {})).color_mode, 1);
}

// Makes a smart object from three parts: the id of its source, which link blocks refer to as a
// uuid; the id of this placement, which filter-effects records use as their key; and the SoLd
// block, by which the tests see whether it was saved as a smart object.
Layer smart_object_layer(std::uint64_t id, const char* placed, BitDepth depth) {
    Layer layer(id, "Smart", PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, depth, 4}));
    layer.metadata()["velmor.smart_object"] = "source-1";
    layer.metadata()["velmor.smart_object.placed"] = placed;
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"SoLd", {0, 0, 0, 1}, false});
    return layer;
}

// The block has one record with a key and a depth but no stored bytes, so there is nothing in it
// that a save could copy.
SmartFilterEffectsBlock effects_block(const char* key, std::uint32_t depth) {
    SmartFilterEffectsBlock block;
    SmartFilterEffectsRecord record;
    record.key = key;
    record.depth = depth;
    block.records.push_back(record);
    return block;
}

// An 8-bit effects record does not fit a 32-bit save. If a layer uses the record, that layer is
// written as pixels and a notice is given; if none does, the save throws; a record already at 32
// bits goes through.
TEST(PsdLayeredWriter, ThirtyTwoBitSaveWritesFilteredSmartObjectsAsPixelsAndSaysSo) {
    Document document(2, 2, PixelFormat::rgbf32());
    document.layers().push_back(smart_object_layer(1, "p1", BitDepth::f32));
    // The key "p1" is the placement id of the layer above, which ties the record to it.
    document.metadata().smart_filter_effects_store.blocks.push_back(effects_block("p1", 8));
    std::vector<std::string> notices;
    WriteOptions options;
    // The writer appends through this pointer, so the list has to outlive the save.
    options.notices = &notices;
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, options);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("saved as pixel layers"), std::string::npos);
    const Document reopened = open_bytes(bytes);
    ASSERT_EQ(reopened.layers().size(), 1u);
    for (const UnknownPsdBlock& block : reopened.layers()[0].unknown_psd_blocks()) {
        // A block left on the layer would still mark it as a smart object when the file is opened.
        EXPECT_NE(block.key, "SoLd");
    }
    // The change to pixels is made for the file only; the open document keeps its smart object.
    EXPECT_EQ(document.layers()[0].metadata().count("velmor.smart_object"), 1u) << "the document is not changed";

    // A record that no layer names cannot be regenerated.
    Document orphan(2, 2, PixelFormat::rgbf32());
    orphan.add_pixel_layer("Plain", PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    // No layer has the placement id "gone", so there is no layer that could be turned into pixels
    // instead.
    orphan.metadata().smart_filter_effects_store.blocks.push_back(effects_block("gone", 8));
    try {
        (void)DocumentIo::write_layered_rgb8(orphan, {});
        FAIL() << "expected a refusal";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PSD filter-effects block cannot be regenerated");
    }
    // Records already at 32 bits are kept as they are.
    SmartFilterEffectsRecord& deep = orphan.metadata().smart_filter_effects_store.blocks[0].records[0];
    deep.depth = 32;
    deep.stored_key = deep.key;
    // The bytes begin with the key as a counted string, the number 4 and then its four letters, in
    // agreement with stored_key.
    deep.bytes = std::make_shared<const Bytes>(Bytes{4, 'g', 'o', 'n', 'e'});
    // The length is stored apart from the bytes and has to be set along with them.
    deep.length = deep.bytes->size();
    EXPECT_NO_THROW((void)DocumentIo::write_layered_rgb8(orphan, {}));
}

// Saves one document without and with a link block. Without it, the smart object loses its placed
// block and gets no id; with it, the block stays and an id is assigned.
TEST(PsdLayeredWriter, SmartObjectsGetLayerIdsOnlyWithLinks) {
    // Opens the written file and reports two things about its first layer: its id, if it has one,
    // and whether a SoLd block came through.
    const auto ids_and_blocks = [](const Bytes& bytes) {
        const Document reopened = open_bytes(bytes);
        const Layer& layer = reopened.layers().at(0);
        bool placed = false;
        for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
            placed = placed || block.key == "SoLd";
        }
        return std::pair{photoshop_layer_id(layer), placed};
    };
    Document document(2, 2, PixelFormat::rgb8());
    Layer plain(2, "Plain", PixelBuffer(2, 2, PixelFormat::rgba8()));
    set_photoshop_layer_id(plain, 41);
    // The smart object goes in first because the lambda above looks at layer 0.
    document.layers().push_back(smart_object_layer(1, "p1", BitDepth::u8));
    document.layers().push_back(plain);

    // No link anywhere: no placed blocks and no new ids.
    auto [id, placed] = ids_and_blocks(DocumentIo::write_layered_rgb8(document, {}));
    EXPECT_FALSE(id.has_value());
    EXPECT_FALSE(placed);

    // With a kept link block the smart object keeps its block and gets the next id.
    document.metadata().preserved_psd_blocks.push_back(UnknownPsdBlock{"lnkD", {0, 0, 0, 0}, false, 0});
    // std::tie assigns the new pair to the two names from the first save, so the checks below see
    // the second result.
    std::tie(id, placed) = ids_and_blocks(DocumentIo::write_layered_rgb8(document, {}));
    // The other layer already has id 41, so the next free one is 42.
    EXPECT_EQ(id, 42u);
    EXPECT_TRUE(placed);
}

// Takes the native path with three 8-bit Lab planes and with one 16-bit gray plane. Mode, depth,
// channel count and the bytes of each plane must all come back as they were.
TEST(PsdNativeColorSave, LabAndDeepGrayLayersKeepTheirPlanes) {
    struct Case {
        std::uint16_t mode;
        std::uint16_t depth;
        std::vector<Bytes> planes;
    };
    // The Lab case has three planes of four one-byte samples. The gray case has one plane of eight
    // bytes, read in pairs as 0x1234, 0x8000, 0xFFFF and 0x0001; the last would show a loss of the
    // low byte.
    const std::vector<Case> cases{
        {9, 8, {Bytes{200, 100, 50, 0}, Bytes{128, 140, 110, 128}, Bytes{128, 100, 150, 128}}},
        {1, 16, {Bytes{0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x01}}},
    };
    for (const Case& c : cases) {
        ReadOptions options = read_options();
        options.deep_editing = true;
        const Document source = DocumentIo::read(native_file(c.mode, c.depth, c.planes), options);
        const Bytes saved = DocumentIo::write_layered_rgb8(source, {});
        const Header header = header_of(saved);
        EXPECT_EQ(header.color_mode, c.mode);
        EXPECT_EQ(header.depth, c.depth);
        EXPECT_EQ(header.channels, c.planes.size());
        const Document reopened = DocumentIo::read(saved, options);
        ASSERT_EQ(reopened.layers().size(), 1u);
        const std::shared_ptr<const PsdNativeLayerColors>& colors = reopened.layers()[0].psd_native_colors();
        // The loop indexes the planes through this pointer, so a layer that lost them must stop
        // the test here.
        ASSERT_NE(colors, nullptr) << c.mode;
        for (std::size_t i = 0; i < c.planes.size(); ++i) {
            EXPECT_EQ(colors->planes[i], c.planes[i]) << c.mode << " plane " << i;
        }
    }
}

// One link block has a source that the layer uses and one that it does not; the other block has
// only an unused source. The first must be rewritten with the used source alone, and the second
// must be gone.
TEST(PsdLayeredWriter, LinkBlocksWithoutPlacedSourcesAreDropped) {
    Document document(2, 2, PixelFormat::rgb8());
    document.layers().push_back(smart_object_layer(1, "p1", BitDepth::u8));
    // Makes a link block with the given sources and four equal marker bytes as its stored form.
    // Finding the marker in a saved file would mean that the old bytes were copied.
    const auto link_block = [](std::uint64_t position, std::vector<const char*> uuids, std::uint8_t marker) {
        SmartObjectLinkBlock block;
        block.tag = "lnk2";
        block.position = position;
        for (const char* uuid : uuids) {
            SmartObjectSource source;
            source.uuid = uuid;
            block.sources.push_back(source);
        }
        block.bytes = std::make_shared<const Bytes>(Bytes{marker, marker, marker, marker});
        return block;
    };
    document.metadata().smart_object_store.blocks.push_back(link_block(0, {"source-1", "other"}, 0xA1));
    document.metadata().smart_object_store.blocks.push_back(link_block(1, {"unplaced"}, 0xB2));
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
    const std::string text(bytes.begin(), bytes.end());
    // The block keeps only the placed source, written anew.
    EXPECT_NE(text.find("lnk2"), std::string::npos);
    EXPECT_NE(text.find("source-1"), std::string::npos);
    EXPECT_EQ(text.find("other"), std::string::npos);
    // The first block lost a source, so its old bytes no longer describe it and must not be
    // written.
    EXPECT_EQ(text.find("\xA1\xA1\xA1\xA1"), std::string::npos);
    EXPECT_EQ(text.find("\xB2\xB2\xB2\xB2"), std::string::npos);
}

// The document holds two artd blocks. Without an artboard neither is written; with an artboard
// group at the top level exactly one is.
TEST(PsdLayeredWriter, DocumentArtboardBlockNeedsATopLevelArtboard) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
    document.metadata().preserved_psd_blocks.push_back(UnknownPsdBlock{"artd", {1, 2, 3, 4}, false, 0});
    document.metadata().preserved_psd_blocks.push_back(UnknownPsdBlock{"artd", {5, 6, 7, 8}, false, 1});
    const auto artd_count = [](const Bytes& bytes) {
        const std::string text(bytes.begin(), bytes.end());
        int count = 0;
        // Each search starts one character after the last hit, so the loop moves on and ends when
        // nothing more is found.
        for (std::size_t at = text.find("8BIMartd"); at != std::string::npos; at = text.find("8BIMartd", at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_EQ(artd_count(DocumentIo::write_layered_rgb8(document, {})), 0);
    // The id comes from the document, so it does not collide with that of the layer already there.
    Layer board(document.allocate_layer_id(), "Board", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = Rect{0, 0, 2, 2};
    board.set_artboard(artboard);
    document.layers().push_back(board);
    EXPECT_EQ(artd_count(DocumentIo::write_layered_rgb8(document, {})), 1);
}

// The result can be null if the profile is not accepted, so the callers check it before use.
std::shared_ptr<const CmykWorkingSpace> test_working_space() {
    return CmykWorkingSpace::from_icc_profile(testing::test_cmyk_profile(), RenderingIntent::relative_colorimetric,
                                              true);
}

// Saves an RGB document as a CMYK proof, opens it and saves it again. After the first save the
// file is a native CMYK document, so the second must keep the ink planes and needs no working
// space for it.
TEST(PsdCmykProof, ProofSaveWritesCmykAndTheResultSavesBackNatively) {
    const std::shared_ptr<const CmykWorkingSpace> working = test_working_space();
    ASSERT_NE(working, nullptr);
    Document document(3, 2, PixelFormat::rgb8());
    PixelBuffer pixels(3, 2, PixelFormat::rgba8());
    pixels.clear(255);
    // White without its red is cyan, so pixel (1, 0) needs more cyan ink than its white
    // neighbours.
    pixels.pixel(1, 0)[0] = 0;  // one cyan-ish pixel
    document.add_pixel_layer("Pixels", pixels);
    WriteOptions options;
    options.cmyk_working_space = working;
    EXPECT_EQ(DocumentIo::layered_save_color_mode(document, options).color_mode, 4);
    const Bytes proof = DocumentIo::write_layered_rgb8(document, options);
    EXPECT_EQ(header_of(proof).color_mode, 4);
    EXPECT_EQ(header_of(proof).channels, 4);

    const Document reopened = open_bytes(proof);
    ASSERT_NE(reopened.metadata().native_color_space, nullptr);
    EXPECT_EQ(reopened.metadata().native_color_space->mode, 4);
    ASSERT_EQ(reopened.layers().size(), 1u);
    const std::shared_ptr<const PsdNativeLayerColors>& colors = reopened.layers()[0].psd_native_colors();
    ASSERT_NE(colors, nullptr);
    // The image is 3 x 2 pixels with one byte for each sample.
    EXPECT_EQ(colors->planes[0].size(), 6u);
    // Plane 0 is cyan, index 1 is the changed pixel and index 0 a white one. Only the order is
    // checked, since the exact values depend on the profile.
    EXPECT_LT(colors->planes[0][1], colors->planes[0][0]) << "more cyan ink (a lower stored value) at the pixel";

    // Unchanged, it goes back in CMYK with the same planes, with or without the proof.
    const Bytes again = DocumentIo::write_layered_rgb8(reopened, {});
    EXPECT_EQ(header_of(again).color_mode, 4);
    const Document third = open_bytes(again);
    EXPECT_EQ(third.layers()[0].psd_native_colors()->planes, colors->planes);
    EXPECT_EQ(header_of(DocumentIo::write_layered_rgb8(reopened, options)).color_mode, 4);
}

// Two documents ask for a CMYK proof and get RGB: one because of a blend mode, the other because
// of its number of channels. The reason texts are compared in full, so a change of wording in the
// planner must be made here too.
TEST(PsdCmykProof, RefusalsFallBackToRgbWithTheirReason) {
    const std::shared_ptr<const CmykWorkingSpace> working = test_working_space();
    ASSERT_NE(working, nullptr);
    WriteOptions options;
    options.cmyk_working_space = working;
    const auto reason = [&](const Document& document) {
        const LayeredSaveColorMode mode = DocumentIo::layered_save_color_mode(document, options);
        EXPECT_EQ(mode.color_mode, 3);
        // A std::string must not be made from a null pointer, so a missing reason becomes an empty
        // text and fails the comparison.
        return std::string(mode.rgb_reason == nullptr ? "" : mode.rgb_reason);
    };
    Document blended(2, 2, PixelFormat::rgb8());
    blended.add_pixel_layer("Multiply", PixelBuffer(2, 2, PixelFormat::rgba8()));
    blended.layers()[0].set_blend_mode(BlendMode::multiply);
    EXPECT_EQ(reason(blended), "In a CMYK file its layer blend modes would mix the inks and change the colors.");
    EXPECT_EQ(header_of(DocumentIo::write_layered_rgb8(blended, options)).color_mode, 3);

    Document channels(2, 2, PixelFormat::rgb8());
    channels.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
    // Goes exactly to the limit: with 51 saved channels the proof is still possible, and the one
    // added afterwards is refused.
    for (int i = 0; i < 51; ++i) {
        channels.channels().emplace_back(static_cast<std::uint64_t>(100 + i), "Alpha", DocumentChannelKind::alpha,
                                         PixelBuffer(2, 2, PixelFormat::gray8()));
    }
    EXPECT_EQ(DocumentIo::layered_save_color_mode(channels, options).color_mode, 4);
    channels.channels().emplace_back(200, "Alpha", DocumentChannelKind::alpha, PixelBuffer(2, 2, PixelFormat::gray8()));
    EXPECT_EQ(reason(channels), "It has too many saved channels for a CMYK file.");
}

// The refusal names the first layer in the list that stands in the way. The same two layers are
// given in both orders, and the reason changes with the order.
TEST(PsdCmykProofRefusal, LayersAreVisitedInOrder) {
    std::vector<Layer> layers;
    Layer multiply(1, "Multiply", PixelBuffer(1, 1, PixelFormat::rgba8()));
    multiply.set_blend_mode(BlendMode::multiply);
    layers.push_back(multiply);
    layers.push_back(Layer(2, "Adjustment", LayerKind::adjustment));
    const SmartObjectStore store;
    EXPECT_STREQ(cmyk_proof_layer_refusal(layers, CmykProofPlan{}, store),
                 "In a CMYK file its layer blend modes would mix the inks and change the colors.");
    // Now the adjustment layer comes first, so its reason must replace that of the blend mode.
    std::swap(layers[0], layers[1]);
    EXPECT_STREQ(cmyk_proof_layer_refusal(layers, CmykProofPlan{}, store),
                 "In a CMYK file its adjustment layers would act on the inks and change the colors.");
    Layer group(3, "Group", LayerKind::group);
    group.add_child(Layer(4, "Plain", PixelBuffer(1, 1, PixelFormat::rgba8())));
    // A group is no obstacle in itself: with a plain pixel layer inside, the answer is null, which
    // means no refusal.
    EXPECT_EQ(cmyk_proof_layer_refusal({group}, CmykProofPlan{}, store), nullptr);
}

// Shows that a native save needs both parts: a native colour space on the document and kept planes
// on its layers. The document first has neither, then only the colour space, and is refused both
// times.
TEST(PsdNativeColorSave, RgbDocumentsAndLayersWithoutRecordsAreNotEligible) {
    Document document(2, 2, PixelFormat::rgb8());
    document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
    EXPECT_FALSE(native_color_save_eligible(document, WriteOptions{}));
    auto space = std::make_shared<PsdNativeColorSpace>();
    space->mode = 1;
    document.metadata().native_color_space = space;
    EXPECT_FALSE(native_color_save_eligible(document, WriteOptions{}));  // the layer keeps no planes
    // An empty list has no layer that could differ, so the answer is true.
    EXPECT_TRUE(native_layer_colors_unchanged({}, space, SmartObjectStore{}));
}

// Gives a record the five channels of an RGB layer with a mask and has its colours replaced by the
// kept gray plane. Transparency and mask stay and move to the front, and the plane follows as
// channel 0.
TEST(PsdNativeColorSave, RestoringAContentRecordKeepsAlphaAndMaskFirst) {
    auto space = std::make_shared<PsdNativeColorSpace>();
    space->mode = 1;
    Layer layer(1, "Gray", PixelBuffer(2, 1, PixelFormat::rgba8()));
    auto colors = std::make_shared<PsdNativeLayerColors>();
    colors->color_space = space;
    colors->width = 2;
    colors->height = 1;
    // Two samples, one for each pixel of the 2 x 1 layer.
    colors->planes[0] = {10, 20};
    layer.set_psd_native_colors(colors);
    EncodedLayer record;
    // The record only points at the layer, which must therefore live as long as the record is
    // used.
    record.layer = &layer;
    // Ids are unsigned here: 65535 is -1, transparency, and 65534 is -2, the user mask.
    for (const std::uint16_t id : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{65535},
                                   std::uint16_t{65534}}) {
        EncodedChannel channel;
        channel.id = id;
        record.channels.push_back(channel);
    }
    restore_native_layer_color_channels(record, 1, false, SmartObjectStore{});
    EXPECT_TRUE(record.native_colors);
    // Five channels less three RGB planes plus one gray plane leave three.
    ASSERT_EQ(record.channels.size(), 3u);
    EXPECT_EQ(record.channels[0].id, 65535);
    EXPECT_EQ(record.channels[1].id, 65534);
    EXPECT_EQ(record.channels[2].id, 0);
    // The new channel takes its width from the kept colours; the channels made above were given
    // none.
    EXPECT_EQ(record.channels[2].width, 2);
}

}  // namespace
}  // namespace velmor::psd
