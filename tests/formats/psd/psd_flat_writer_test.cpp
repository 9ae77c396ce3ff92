/*
 * Builds small documents in memory, writes them as flattened PSD or PSB bytes, and checks the
 * result in two ways. The file's sections and raw image planes are taken apart to check layout,
 * plane order and compression, and in several tests the bytes are also read back into a document
 * to compare pixels and channels. The helpers give repeatable pixel content, so expected bytes can
 * be taken from the source document. The later tests also cover size and channel limits, the
 * variant that writes to disk, and a write, read, write cycle that must reproduce its own output.
 */
#include "formats/psd/flat_writer.h"

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/psd_write_test_support.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace velmor::psd {
namespace {

using testing::read_back_flat;
using testing::read_flat_sections;
using testing::read_image_data;

// The same seed gives the same bytes on each run, so a failure can be repeated. The 32-bit state
// wraps on overflow, which unsigned arithmetic allows, and the top byte is taken because the low
// bits of such a generator repeat in short cycles. It fills bytes, not samples, so a 16-bit buffer
// gets two independent bytes per sample.
PixelBuffer patterned(int width, int height, PixelFormat format, std::uint32_t seed) {
    PixelBuffer buffer(width, height, format);
    std::uint32_t state = seed;
    for (std::uint8_t& v : buffer.data()) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(state >> 24);
    }
    return buffer;
}

// The whole message must match, so rewording one in the writer breaks the tests that use this. An
// exception that is not a std::runtime_error passes through and is reported by the test framework.
void expect_runtime_error(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        // FAIL returns from this helper only, which is why the helper must return void; the
        // calling test carries on.
        FAIL() << "expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// A flat document at `depth` whose one layer is opaque, or has alpha.
Document flat_document(int width, int height, BitDepth depth, bool alpha) {
    // The document format has three channels while the layer below has four, so transparency can
    // come only from the layer.
    const PixelFormat document_format = with_bit_depth(PixelFormat::rgb8(), depth);
    Document document(width, height, document_format);
    PixelBuffer pixels = patterned(width, height, with_bit_depth(PixelFormat::rgba8(), depth), 21);
    if (depth == BitDepth::f32) {
        // Values a 32-bit canvas holds: linear floats within 0..1.
        float* samples = reinterpret_cast<float*>(pixels.data().data());
        // The buffer size is in bytes, hence the division by 4. Sample 96 gives 96/96 = 1.0 and
        // sample 97 starts again at 0, so both ends of the range occur once the image has 97
        // samples.
        for (std::size_t i = 0; i < pixels.data().size() / 4; ++i) {
            samples[i] = static_cast<float>(i % 97) / 96.0f;
        }
    }
    // Overwrites the patterned alpha with full coverage, leaving the colour samples alone.
    if (!alpha) {
        const std::size_t sample = bytes_per_channel(depth);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Alpha is the fourth sample, so it starts 3, 6 or 12 bytes into the pixel at 8,
                // 16 or 32 bits.
                std::uint8_t* a = pixels.pixel(x, y) + 3 * sample;
                if (depth == BitDepth::f32) {
                    const float one = 1.0f;
                    // Filling a float with 0xFF bytes would give a NaN, not full opacity, so 1.0
                    // is copied in.
                    std::memcpy(a, &one, 4);
                } else {
                    std::memset(a, 0xFF, sample);
                }
            }
        }
    }
    document.add_pixel_layer("Background", std::move(pixels));
    return document;
}

// Adds an 8-bit gray channel of the canvas size, filled with one value except for the top left
// pixel. That pixel differs because XOR with 0x5A always changes the value: 0x12 becomes 0x48, and
// 90 becomes 0. A plane that is shifted or filled from the wrong place then shows up.
void add_saved_channel(Document& document, const char* name, std::uint8_t fill) {
    PixelBuffer pixels(document.width(), document.height(), PixelFormat::gray8());
    pixels.clear(fill);
    pixels.pixel(0, 0)[0] = static_cast<std::uint8_t>(fill ^ 0x5A);
    document.add_channel(DocumentChannel(document.allocate_channel_id(), name, DocumentChannelKind::alpha, pixels));
}

// With an opaque layer and no saved channels the file holds three planes and no alpha. The canvas
// is 5 wide and 4 high, and the header expectation lists the height first.
TEST(PsdFlatWriter, OpaqueDocumentLayout) {
    const Document document = flat_document(5, 4, BitDepth::u8, false);
    const std::vector<std::uint8_t> file = DocumentIo::write_flat_rgb8(document, {});
    const auto sections = read_flat_sections(file);
    EXPECT_EQ(sections.header, (Header{false, 3, 4, 5, 8, 3}));
    EXPECT_TRUE(sections.color_mode_data.empty());
    EXPECT_EQ(sections.layer_section_length, 0u);
    // The length field is still written when the layer section is empty: four bytes of zero here,
    // eight in a PSB.
    EXPECT_EQ(sections.layer_length_field_bytes, 4u);
    EXPECT_EQ(testing::resource_ids(sections.resources), (std::vector<std::uint16_t>{1005}));
    // The arguments after the bytes are plane count, rows, bytes per row and the PSB flag; a row
    // of five 8-bit samples is 5 bytes.
    const auto image = read_image_data(std::span(file).subspan(sections.image_data_offset), 3, 4, 5, false);
    EXPECT_EQ(image.planes.size(), 3u);
}

// Covers both depths in both containers, since the sample size and the PSB flag both change how
// the image data is laid out.
TEST(PsdFlatWriter, ReadBackGivesExactPixelsAt8And16Bits) {
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16}) {
        for (const bool psb : {false, true}) {
            // Large enough and flat enough for RLE in part of it.
            Document document = flat_document(37, 19, depth, false);
            PixelBuffer& pixels = document.layers()[0].pixels();
            for (int y = 0; y < 10; ++y) {
                // 0xFF in each byte is the full value at 8 and at 16 bits, alpha included, so
                // these ten rows stay opaque. The other nine keep the pattern, which hardly
                // compresses.
                std::memset(pixels.row(y).data(), 0xFF, pixels.row(y).size());  // opaque white
            }
            const PixelBuffer expected = document.layers()[0].pixels();
            WriteOptions options;
            options.psb = psb;
            const std::vector<std::uint8_t> file = DocumentIo::write_flat_rgb8(document, options);
            const auto sections = read_flat_sections(file);
            const auto image = read_image_data(std::span(file).subspan(sections.image_data_offset), 3, 19,
                                               37 * bytes_per_channel(depth), psb);
            EXPECT_EQ(image.compression, kCompressionRle);
            const Document back = read_back_flat(file, true);
            ASSERT_EQ(back.layers().size(), 1u);
            const PixelBuffer& read = back.layers()[0].pixels();
            // The source pixels have four channels and the ones read back have three. Whole rows
            // therefore cannot be compared; the loop goes pixel by pixel and compares the first
            // three samples only.
            ASSERT_EQ(read.format(), with_bit_depth(PixelFormat::rgb8(), depth));
            for (int y = 0; y < 19; ++y) {
                for (int x = 0; x < 37; ++x) {
                    const std::size_t sample = bytes_per_channel(depth);
                    ASSERT_EQ(std::memcmp(read.pixel(x, y), expected.pixel(x, y), 3 * sample), 0)
                        << static_cast<int>(depth) << " " << x << "," << y;
                }
            }
            // An opaque layer must not come back with an alpha channel.
            EXPECT_TRUE(back.channels().empty());
        }
    }
}

// A single transparent pixel is enough to add a fourth plane, which reads back as an ordinary
// channel with a default name and display settings.
TEST(PsdFlatWriter, TransparencyIsSavedAsAlphaOne) {
    Document document(3, 2, PixelFormat::rgb8());
    PixelBuffer pixels(3, 2, PixelFormat::rgba8());
    pixels.clear(255);
    pixels.pixel(2, 1)[3] = 0;
    document.add_pixel_layer("a", std::move(pixels));
    const std::vector<std::uint8_t> file = DocumentIo::write_flat_rgb8(document, {});
    const auto sections = read_flat_sections(file);
    EXPECT_EQ(sections.header.channels, 4);
    const Document back = read_back_flat(file, false);
    ASSERT_EQ(back.channels().size(), 1u);
    const DocumentChannel& alpha = back.channels()[0];
    EXPECT_EQ(alpha.name(), "Alpha 1");
    EXPECT_EQ(alpha.display_info().color, (RgbColor{255, 0, 0}));
    EXPECT_FLOAT_EQ(alpha.display_info().opacity, 0.5f);
    EXPECT_EQ(alpha.display_info().indicates, 0);
    // Alpha is stored as coverage: 0 where the layer is transparent, 255 where it is opaque.
    EXPECT_EQ(alpha.pixels().pixel(2, 1)[0], 0);
    EXPECT_EQ(alpha.pixels().pixel(0, 0)[0], 255);
}

// Fixes the plane order: three colour planes, then the mask marked as document alpha, then saved
// channels. The layer has no alpha of its own, so plane 3 can come only from the mask.
TEST(PsdFlatWriter, DocumentAlphaMaskAndSavedChannelsFollowTheColourPlanes) {
    Document document(4, 3, PixelFormat::rgb8());
    Layer* layer = document.add_pixel_layer("Background", patterned(4, 3, PixelFormat::rgb8(), 2));
    LayerMask mask;
    mask.bounds = Rect::from_size(4, 3);
    // A different seed from the layer's keeps the mask bytes distinct from the colour planes.
    mask.pixels = patterned(4, 3, PixelFormat::gray8(), 3);
    layer->set_mask(mask);
    set_layer_mask_is_document_alpha(*layer, true);
    // The non-ASCII letter checks that the channel name survives writing and reading.
    add_saved_channel(document, "Spot Ö", 90);
    const std::vector<std::uint8_t> file = DocumentIo::write_flat_rgb8(document, {});
    const auto sections = read_flat_sections(file);
    // 3 colour + 1 document alpha + 1 saved channel = 5. This is an ASSERT because planes 3 and 4
    // are indexed below.
    ASSERT_EQ(sections.header.channels, 5);
    const auto image = read_image_data(std::span(file).subspan(sections.image_data_offset), 5, 3, 4, false);
    EXPECT_EQ(image.planes[3], std::vector<std::uint8_t>(mask.pixels.data().begin(), mask.pixels.data().end()));
    const PixelBuffer& saved = document.channels()[0].pixels();
    EXPECT_EQ(image.planes[4], std::vector<std::uint8_t>(saved.data().begin(), saved.data().end()));
    const Document back = read_back_flat(file, false);
    ASSERT_EQ(back.channels().size(), 2u);
    EXPECT_EQ(back.channels()[0].name(), "Alpha 1");
    EXPECT_EQ(back.channels()[1].name(), "Spot Ö");
}

// Tests both sides of the limit. Three colour planes and 53 saved channels make exactly 56, which
// is accepted; a transparent layer adds one more, 57, and the write is refused.
TEST(PsdFlatWriter, ChannelLimit) {
    for (const bool transparent : {true, false}) {
        Document document = flat_document(2, 2, BitDepth::u8, transparent);
        for (int i = 0; i < 53; ++i) {
            add_saved_channel(document, "c", static_cast<std::uint8_t>(i));
        }
        if (transparent) {
            expect_runtime_error([&] { (void)DocumentIo::write_flat_rgb8(document, {}); },
                                 "PSD files support at most 56 total channels, including merged transparency");
        } else {
            const std::vector<std::uint8_t> file = DocumentIo::write_flat_rgb8(document, {});
            EXPECT_EQ(read_flat_sections(file).header.channels, 56);
        }
    }
}

// The channel is 3 wide on a canvas 4 wide, with the right height and format, so width alone must
// cause the refusal.
TEST(PsdFlatWriter, RefusesSavedChannelOfAnotherSize) {
    Document document = flat_document(4, 4, BitDepth::u8, false);
    document.channels().push_back(DocumentChannel(document.allocate_channel_id(), "narrow", DocumentChannelKind::alpha,
                                                  PixelBuffer(3, 4, PixelFormat::gray8())));
    expect_runtime_error([&] { (void)DocumentIo::write_flat_rgb8(document, {}); },
                         "PSD saved channels must be full-canvas 8-bit grayscale images");
}

// Only the 32-bit documents here get colour mode data: the default toning block, unless the
// document's metadata already carries bytes, which are then written unchanged. The 16-bit document
// gets an empty section.
TEST(PsdFlatWriter, ColorModeDataByDepth) {
    const Document deep32 = flat_document(2, 2, BitDepth::f32, false);
    const auto sections32 = read_flat_sections(DocumentIo::write_flat_rgb8(deep32, {}));
    EXPECT_EQ(sections32.header.depth, 32);
    EXPECT_EQ(sections32.color_mode_data,
              std::vector<std::uint8_t>(kDefaultHdrToning.begin(), kDefaultHdrToning.end()));

    Document kept = deep32;
    kept.metadata().raw_color_mode_data = {1, 2, 3};
    EXPECT_EQ(read_flat_sections(DocumentIo::write_flat_rgb8(kept, {})).color_mode_data,
              (std::vector<std::uint8_t>{1, 2, 3}));

    const Document deep16 = flat_document(2, 2, BitDepth::u16, false);
    EXPECT_TRUE(read_flat_sections(DocumentIo::write_flat_rgb8(deep16, {})).color_mode_data.empty());
}

TEST(PsdFlatWriter, ThirtyTwoBitImageIsRawAndReadsBack) {
    const Document document = flat_document(6, 3, BitDepth::f32, false);
    const std::vector<std::uint8_t> file = DocumentIo::write_flat_rgb8(document, {});
    const auto sections = read_flat_sections(file);
    // Six samples of four bytes make a row of 24 bytes.
    const auto image = read_image_data(std::span(file).subspan(sections.image_data_offset), 3, 3, 24, false);
    EXPECT_EQ(image.compression, kCompressionRaw);
    const Document back = read_back_flat(file, true);
    const PixelBuffer& read = back.layers()[0].pixels();
    ASSERT_EQ(read.format(), PixelFormat::rgbf32());
    const PixelBuffer& source = document.layers()[0].pixels();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            // 12 bytes are the three colour floats; the source's alpha float behind them is left
            // out. Comparing bytes demands bit-exact values, not merely close ones.
            EXPECT_EQ(std::memcmp(read.pixel(x, y), source.pixel(x, y), 12), 0);
        }
    }
}

TEST(PsdFlatWriter, PsbHasVersionTwoAndLongLayerLength) {
    WriteOptions options;
    options.psb = true;
    const auto sections =
        read_flat_sections(DocumentIo::write_flat_rgb8(flat_document(2, 2, BitDepth::u8, false), options));
    EXPECT_TRUE(sections.header.psb);
    EXPECT_EQ(sections.layer_length_field_bytes, 8u);
    EXPECT_EQ(sections.layer_section_length, 0u);
}

// Saved channels are held at 8 bits but must match the file's depth. Multiplying by 257 repeats
// the byte, so 0x48 becomes 0x4848 and 255 becomes 65535, keeping full scale exact.
TEST(PsdFlatWriter, SixteenBitSavedChannelIsScaled) {
    Document document = flat_document(3, 2, BitDepth::u16, false);
    add_saved_channel(document, "mask", 0x12);
    const std::vector<std::uint8_t> file = DocumentIo::write_flat_rgb8(document, {});
    const auto sections = read_flat_sections(file);
    ASSERT_EQ(sections.header.channels, 4);
    // Three samples of two bytes make the row 6 bytes long, so plane bytes 0 and 1 are pixel 0,
    // and bytes 2 and 3 are pixel 1.
    const auto image = read_image_data(std::span(file).subspan(sections.image_data_offset), 4, 2, 6, false);
    const std::vector<std::uint8_t>& plane = image.planes[3];
    // Pixel 0 holds 0x48, the others 0x12; each becomes v × 257.
    EXPECT_EQ(plane[0], 0x48);
    EXPECT_EQ(plane[1], 0x48);
    EXPECT_EQ(plane[2], 0x12);
    EXPECT_EQ(plane[3], 0x12);
    const Document back = read_back_flat(file, true);
    ASSERT_EQ(back.channels().size(), 1u);
    EXPECT_EQ(back.channels()[0].name(), "mask");
}

// A PSD side may be at most 30000 pixels, so 30001 is the first width refused. PSB allows far
// more, and the same canvas must then be written.
TEST(PsdFlatWriter, OversizedCanvasFailsBeforeComposition) {
    // No layer to flatten: only the size check can fail.
    const Document wide(30001, 1, PixelFormat::rgb8());
    EXPECT_THROW((void)DocumentIo::write_flat_rgb8(wide, {}), std::runtime_error);
    WriteOptions options;
    options.psb = true;
    EXPECT_NO_THROW((void)DocumentIo::write_flat_rgb8(Document(30001, 1, PixelFormat::rgb8()), options));
}

TEST(PsdFlatWriter, FileVariantWritesTheSameBytes) {
    const Document document = flat_document(4, 4, BitDepth::u8, true);
    const test::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path();
    const std::filesystem::path target = folder / "flat.psd";
    DocumentIo::write_flat_rgb8_file(document, target, {});
    EXPECT_EQ(read_file_bytes(target), DocumentIo::write_flat_rgb8(document, {}));

    // A failed write leaves the existing file as it was.
    Document broken = document;
    // A 1 by 1 channel on a 4 by 4 canvas makes the write fail on the channel size check.
    broken.channels().push_back(DocumentChannel(broken.allocate_channel_id(), "bad", DocumentChannelKind::alpha,
                                                PixelBuffer(1, 1, PixelFormat::gray8())));
    // Taken after the good write and before the failing one, so the last comparison shows whether
    // the target was touched.
    const std::vector<std::uint8_t> before = read_file_bytes(target);
    EXPECT_THROW(DocumentIo::write_flat_rgb8_file(broken, target, {}), std::runtime_error);
    EXPECT_EQ(read_file_bytes(target), before);
}

// The transparency written first comes back as a channel beside "Spot". The second write must put
// it in the same plane and not add another alpha, or the bytes would differ.
TEST(PsdFlatWriter, OpenedAndSavedAgainGivesTheSameBytes) {
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16}) {
        Document document = flat_document(9, 5, depth, true);
        add_saved_channel(document, "Spot", 3);
        const std::vector<std::uint8_t> first = DocumentIo::write_flat_rgb8(document, {});
        const Document opened = DocumentIo::read(first, ReadOptions{});
        ASSERT_EQ(opened.channels().size(), 2u);
        EXPECT_EQ(DocumentIo::write_flat_rgb8(opened, {}), first) << static_cast<int>(depth);
    }
}

}  // namespace
}  // namespace velmor::psd
