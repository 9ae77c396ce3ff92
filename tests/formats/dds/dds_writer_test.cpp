/*
 * Exercises the DDS encoder and writer from single blocks up to finished files. Small helpers
 * build RGBA images, wrap them as pixel buffers and pick fields out of the written bytes. The
 * encoder tests call the box filter, the block encoders and the banded level encoder directly; the
 * writer tests pass whole documents through write_dds and check header fields, notices and the
 * automatic choices. The last tests read files back through the project's own reader and, for
 * three encodings, through ImageMagick as an independent decoder. Most expected values are worked
 * out by hand, while the band test builds its reference by encoding block after block.
 */
#include "formats/dds/dds_blocks.h"
#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_encode.h"
#include "formats/dds/dds_writer.h"

#include "core/process/worker_threads.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace velmor::dds {
namespace {

using test::Bytes;

// Assembles the value from its lowest byte upwards, so the result doesn't depend on the byte order
// of the host. There is no bounds check: the caller must know that at + 4 bytes exist, which is
// why the header test asserts the file size before it reads any field.
std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Keeps zero bytes, because the string is built from a range and not from a C string. An
// uncompressed file therefore yields four NUL characters, not an empty string, and needs an
// expected value of the same length.
std::string fourcc_at(const Bytes& bytes) { return std::string(bytes.begin() + 84, bytes.begin() + 88); }

// Copies without a size check, so image.pixels must hold no more than width × height × 4 bytes.
PixelBuffer buffer_of(const test::Rgba& image) {
    PixelBuffer pixels(image.width, image.height, PixelFormat::rgba8());
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.data().begin());
    return pixels;
}

test::Rgba filled(int width, int height, std::array<std::uint8_t, 4> pixel) {
    test::Rgba image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
    }
    return image;
}

// Checks both halves of the filter: how an odd size is halved without losing the last row or
// column, and how alpha decides each pixel's share of the colour.
TEST(DdsEncode, BoxFilterFoldsOddEdgesAndWeightsByAlpha) {
    // 5 × 5 ramp: output (1, 1) is the mean of source (2..4, 2..4).
    test::Rgba ramp{5, 5, {}};
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            ramp.pixels.insert(ramp.pixels.end(), {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 20),
                                                   0, 255});
        }
    }
    const PixelBuffer half = box_downsample(buffer_of(ramp));
    ASSERT_EQ(half.width(), 2);
    ASSERT_EQ(half.height(), 2);
    // Byte 12 is the red of pixel 3, which is (1, 1) in a 2-wide image. The mean of x = 2, 3, 4
    // times 10 is 30, and the mean of y = 2, 3, 4 times 20 is 60.
    EXPECT_EQ(test::rgba_of(half).pixels[12], 30);
    EXPECT_EQ(test::rgba_of(half).pixels[13], 60);

    struct Case {
        test::Rgba in;
        test::Rgba out;
    };
    // Case one: the blue pixels have alpha 0 and add no colour, so red stays 255 while alpha
    // averages 510 / 4 = 127.5, rounded to 128. Case two: with no alpha at all there are no
    // weights to use, and the plain mean (100, 0, 50) is expected. Case three: a side of 1 stays 1
    // and three columns fold into one, (0 + 30 + 90) / 3 = 40. Case four: seven rows become three,
    // from rows 0-1, 2-3 and 4-6, giving 1, 15 and 60.
    const Case cases[] = {
        {{2, 2, {255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0}}, {1, 1, {255, 0, 0, 128}}},
        {{2, 2, {200, 0, 0, 0, 0, 0, 100, 0, 200, 0, 0, 0, 0, 0, 100, 0}}, {1, 1, {100, 0, 50, 0}}},
        {{3, 1, {0, 0, 0, 255, 30, 0, 0, 255, 90, 0, 0, 255}}, {1, 1, {40, 0, 0, 255}}},
        {{1, 7, {0, 0, 0, 255, 2, 0, 0, 255, 10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 60, 0, 0, 255, 90, 0, 0, 255}},
         {1, 3, {1, 0, 0, 255, 15, 0, 0, 255, 60, 0, 0, 255}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::rgba_of(box_downsample(buffer_of(c.in))), c.out) << c.in;
    }
    // The chain counts the full-size level. The longer side sets its length: 256 halves eight
    // times to reach 1, which makes nine levels, while the shorter side stays at 1 once it gets
    // there.
    EXPECT_EQ(generate_mip_chain(buffer_of(filled(256, 64, {1, 2, 3, 255}))).size(), 9u);
    EXPECT_EQ(generate_mip_chain(buffer_of(filled(1, 1, {1, 2, 3, 255}))).size(), 1u);
}

TEST(DdsEncode, Bc1CutOutBlocksDecodeInTheThreeColourMode) {
    // Alpha is 0 in all sixteen pixels. Two equal endpoints put a BC1 block in the three-colour
    // mode, where index 3 means transparent, so zero endpoints followed by index bytes of 0xFF are
    // a fully cut-out block.
    std::uint8_t block[64] = {};
    std::uint8_t out[8];
    encode_bc1_block(block, bc1_block_has_cutout(block), out);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Pins the cut-out threshold from both sides. Pixel 5 alone gets the tested alpha: at 127 it
    // must decode as transparent, at 128 the whole block must come back opaque.
    for (const int lowest : {127, 128}) {
        for (int i = 0; i < 16; ++i) {
            block[i * 4] = static_cast<std::uint8_t>(i * 16);
            block[i * 4 + 1] = 100;
            block[i * 4 + 2] = static_cast<std::uint8_t>(i * 8);
            block[i * 4 + 3] = i == 5 ? static_cast<std::uint8_t>(lowest) : 255;
        }
        encode_bc1_block(block, bc1_block_has_cutout(block), out);
        std::uint8_t decoded[64];
        decode_bc1_block(out, decoded);
        for (int i = 0; i < 16; ++i) {
            // BC1 has no alpha between 0 and 255, so both runs compare exactly. The colour of the
            // cut-out pixel is lost and is left out of the checks below.
            EXPECT_EQ(decoded[i * 4 + 3], lowest == 127 && i == 5 ? 0 : 255) << lowest << " " << i;
            if (!(lowest == 127 && i == 5)) {
                // A ramp over three or four palette colours.
                EXPECT_NEAR(decoded[i * 4], block[i * 4], 64) << lowest << " " << i;
                // Red spans 0 to 240 and blue 0 to 120. Three evenly spaced palette colours lie
                // 120 and 60 apart, so the nearest one is up to 60 and 30 away; the limits of 64
                // and 32 add a little room for endpoint rounding.
                EXPECT_NEAR(decoded[i * 4 + 2], block[i * 4 + 2], 32) << lowest << " " << i;
            }
        }
    }
    // White must reach 255 exactly, so the channel weights may not lose anything in sum.
    EXPECT_EQ(luminance8(255, 255, 255), 255);
    EXPECT_EQ(luminance8(255, 0, 0), 76);
}

// Splitting the work into bands must not show in the output. The first half checks the planned
// split, the second compares a banded level byte for byte with blocks encoded one at a time.
TEST(DdsEncode, BlockRowsAreBandedAndMatchTheBlockByBlockEncoding) {
    struct Plan {
        int blocks_per_row;
        int block_rows;
        int threads;
        int workers;
        int chunk;
    };
    // With two or more workers the chunk is the row count divided by the workers, rounded down:
    // 1024 / 3 = 341, 64 / 3 = 21, 3 / 2 = 1. The chunks can thus fall short of the row count, as
    // 3 × 341 = 1023 does. Plans with one worker or none have chunk 0, and small images get fewer
    // workers than the threads offered.
    for (const Plan& p : {Plan{1024, 1024, 8, 8, 128}, Plan{1024, 1024, 3, 3, 341}, Plan{2, 2, 8, 1, 0},
                          Plan{64, 64, 16, 3, 21}, Plan{4096, 3, 8, 2, 1}, Plan{4, 1, 8, 0, 0}}) {
        const detail::BandPlan plan = detail::plan_block_bands(p.blocks_per_row, p.block_rows, p.threads);
        EXPECT_EQ(plan.workers, p.workers) << p.blocks_per_row << "x" << p.block_rows;
        EXPECT_EQ(plan.chunk, p.chunk) << p.blocks_per_row << "x" << p.block_rows;
    }
    // 257 × 254 gives 65 × 64 blocks with edge blocks, split into bands.
    const test::Rgba picture = test::test_picture(257, 254, true);
    const PixelBuffer level = buffer_of(picture);
    for (const Compression compression :
         {Compression::bc1, Compression::bc3, Compression::bc4, Compression::bc5, Compression::bc7}) {
        // The two leading bytes stand for data already in the output. The level must be added
        // behind them, as later mip levels are added behind earlier ones.
        Bytes banded = {9, 9};
        append_block_level(banded, level, compression);
        // A BC1 or BC4 block takes 8 bytes, the other three formats 16.
        const std::size_t size = compression == Compression::bc1 || compression == Compression::bc4 ? 8 : 16;
        ASSERT_EQ(banded.size(), 2 + 65u * 64u * size);
        Bytes reference = {9, 9};
        for (int by = 0; by < 64; ++by) {
            for (int bx = 0; bx < 65; ++bx) {
                std::uint8_t block[64];
                for (int i = 0; i < 16; ++i) {
                    // Blocks that reach past the picture repeat its last column or row. Block
                    // column 64 covers x = 256 to 259, all clamped to 256; block row 63 covers y =
                    // 252 to 255, where the last two rows are clamped to 253.
                    const int x = std::min(bx * 4 + i % 4, 256);
                    const int y = std::min(by * 4 + i / 4, 253);
                    std::memcpy(block + i * 4, picture.pixels.data() + (static_cast<std::size_t>(y) * 257 + x) * 4, 4);
                }
                // Large enough for any of the formats; the 8-byte encoders fill the first half,
                // and just size bytes are copied to the reference.
                std::uint8_t out[16];
                switch (compression) {
                case Compression::bc1:
                    encode_bc1_block(block, bc1_block_has_cutout(block), out);
                    break;
                case Compression::bc3:
                    encode_bc3_block(block, out);
                    break;
                case Compression::bc4:
                    encode_bc4_block(block, out);
                    break;
                case Compression::bc7:
                    encode_bc7_block(block, out);
                    break;
                // BC5 is the one remaining format in the list above.
                default:
                    encode_bc5_block(block, out);
                }
                reference.insert(reference.end(), out, out + size);
            }
        }
        EXPECT_EQ(banded, reference) << static_cast<int>(compression);
    }
}

TEST(DdsWriter, HeadersFollowTheChosenEncodingAndMips) {
    struct Case {
        const char* label;
        test::Rgba image;
        Compression compression;
        bool mipmaps;
        std::string fourcc;
        std::uint32_t flags;
        std::uint32_t pitch;
        std::uint32_t mips;
        std::uint32_t caps;
        std::size_t size;
    };
    test::Rgba one_alpha = filled(4, 4, {10, 20, 30, 255});
    // Byte 7 is the alpha of the second pixel. A single step below opaque is enough to move the
    // automatic choice from DXT1 to DXT5.
    one_alpha.pixels[7] = 254;
    const std::string none(4, '\0');
    // For block formats the pitch field holds the byte size of the top level: 5x3 needs 2 × 1
    // blocks, so 16 or 32 bytes. Uncompressed files store the bytes of one row, 4 × 4 = 16. Data
    // starts at byte 128, or at 148 with the DX10 extension. A mip count above 0 goes with flag
    // 0x20000 and caps 0x401008. The 1x1 image asks for mipmaps but has a single level, so its
    // header equals that of a file without them.
    const Case cases[] = {
        {"auto opaque", filled(4, 4, {10, 20, 30, 255}), Compression::automatic, false, "DXT1", 0x81007, 8, 0, 0x1000,
         136},
        {"auto alpha", one_alpha, Compression::automatic, false, "DXT5", 0x81007, 16, 0, 0x1000, 144},
        {"bc1 5x3", filled(5, 3, {1, 2, 3, 255}), Compression::bc1, false, "DXT1", 0x81007, 16, 0, 0x1000, 144},
        {"bc4", filled(5, 3, {1, 2, 3, 255}), Compression::bc4, false, "ATI1", 0x81007, 16, 0, 0x1000, 144},
        {"bc5", filled(5, 3, {1, 2, 3, 255}), Compression::bc5, false, "ATI2", 0x81007, 32, 0, 0x1000, 160},
        {"bc7 5x3", filled(5, 3, {1, 2, 3, 255}), Compression::bc7, false, "DX10", 0x81007, 32, 0, 0x1000, 148 + 32},
        {"mips 256x64", filled(256, 64, {1, 2, 3, 255}), Compression::bc1, true, "DXT1", 0xA1007, 8192, 9, 0x401008,
         128 + 8 * (64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 + 2 + 1 + 1 + 1)},
        {"mips 1x1", filled(1, 1, {1, 2, 3, 255}), Compression::bc1, true, "DXT1", 0x81007, 8, 0, 0x1000, 136},
        {"uncompressed mips", filled(4, 2, {1, 2, 3, 4}), Compression::uncompressed, true, none, 0x2100F, 16, 3,
         0x401008, 128 + 4 * (8 + 2 + 1)},
    };
    for (const Case& c : cases) {
        // No notice list is passed here; a null pointer is accepted.
        const Bytes file = write_dds(test::document_of(c.image), WriteOptions{c.compression, c.mipmaps}, nullptr);
        ASSERT_EQ(file.size(), c.size) << c.label;
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ") << c.label;
        EXPECT_EQ(u32_at(file, 4), 124u) << c.label;
        EXPECT_EQ(u32_at(file, 8), c.flags) << c.label;
        EXPECT_EQ(u32_at(file, 12), static_cast<std::uint32_t>(c.image.height)) << c.label;
        EXPECT_EQ(u32_at(file, 16), static_cast<std::uint32_t>(c.image.width)) << c.label;
        EXPECT_EQ(u32_at(file, 20), c.pitch) << c.label;
        EXPECT_EQ(u32_at(file, 28), c.mips) << c.label;
        EXPECT_EQ(u32_at(file, 76), 32u) << c.label;
        EXPECT_EQ(fourcc_at(file), c.fourcc) << c.label;
        EXPECT_EQ(u32_at(file, 108), c.caps) << c.label;
        // A pixel format is described either by its fourcc or by a bit count and channel masks, so
        // the fields of the unused kind must be zero.
        const bool block = c.compression != Compression::uncompressed;
        EXPECT_EQ(u32_at(file, 80), block ? 0x4u : 0x41u) << c.label;
        EXPECT_EQ(u32_at(file, 88), block ? 0u : 32u) << c.label;
        EXPECT_EQ(u32_at(file, 104), block ? 0u : 0xFF000000u) << c.label;
    }
    // The BC7 extension: BC7_UNORM, a 2-D texture of one element.
    const Bytes bc7 = write_dds(test::document_of(filled(5, 3, {1, 2, 3, 255})), WriteOptions{Compression::bc7, false},
                                nullptr);
    EXPECT_EQ((std::vector<std::uint32_t>{u32_at(bc7, 128), u32_at(bc7, 132), u32_at(bc7, 136), u32_at(bc7, 140),
                                          u32_at(bc7, 144)}),
              (std::vector<std::uint32_t>{98, 3, 0, 1, 0}));
    // Straight B, G, R, A bytes after the header.
    const Bytes two = write_dds(test::document_of({2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}),
                                WriteOptions{Compression::uncompressed, false}, nullptr);
    // The first pixel, red (255, 0, 0, 255), is stored as 0, 0, 255, 255; the second, blue with
    // alpha 128, as 255, 0, 0, 128.
    EXPECT_EQ(Bytes(two.begin() + 128, two.end()), (Bytes{0, 0, 255, 255, 255, 0, 0, 128}));
    EXPECT_EQ(u32_at(two, 20), 8u);
}

TEST(DdsWriter, RefusalsAndNotices) {
    // One zero side is enough to make the document empty, even with a height of 10.
    EXPECT_EQ(test::error_of([] { (void)write_dds(Document(0, 10, PixelFormat::rgba8())); }),
              "Cannot write an empty document as a DDS texture");
    EXPECT_EQ(test::error_of([] { (void)write_dds(test::document_of(filled(16385, 1, {0, 0, 0, 255}))); }),
              "DDS texture would be 16385x1, larger than the supported size");

    // Three pixels with alpha 200 and one with alpha 0. The BC1 notice counts 3, since 1-bit
    // transparency can hold a fully transparent pixel without loss.
    test::Rgba partial = filled(4, 4, {9, 9, 9, 255});
    partial.pixels[3] = 200;
    partial.pixels[7] = 200;
    partial.pixels[11] = 200;
    partial.pixels[15] = 0;
    test::Rgba coloured = filled(4, 4, {9, 9, 9, 255});
    // Red of the second pixel becomes 10 beside green and blue of 9: the smallest step away from
    // gray must already bring the BC4 notice.
    coloured.pixels[4] = 10;
    test::Rgba blue = filled(4, 4, {9, 9, 0, 255});
    // Blue of the second pixel becomes 1, the smallest amount that BC5 can drop.
    blue.pixels[6] = 1;
    const std::string bc4 = "BC4 keeps one channel: the image was saved as its grayscale luminance without transparency";
    const std::string bc5 = "BC5 keeps the red and green channels only: blue and transparency were dropped";
    struct Case {
        const char* label;
        test::Rgba image;
        Compression compression;
        std::string notice;  // empty: none
    };
    const Case cases[] = {
        {"bc1 partial", partial, Compression::bc1,
         "BC1 keeps only 1-bit transparency: 3 partially transparent pixels were cut out at 50 percent"},
        {"bc1 opaque", filled(4, 4, {1, 2, 3, 255}), Compression::bc1, ""},
        {"bc4 gray", filled(4, 4, {9, 9, 9, 255}), Compression::bc4, ""},
        {"bc4 colour", coloured, Compression::bc4, bc4},
        {"bc4 alpha", partial, Compression::bc4, bc4},
        {"bc5 no blue", filled(4, 4, {9, 9, 0, 255}), Compression::bc5, ""},
        {"bc5 blue", blue, Compression::bc5, bc5},
        {"bc3 partial", partial, Compression::bc3, ""},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, compared as a whole, so a surplus notice fails the test just
        // as a missing one does.
        std::vector<std::string> notices;
        (void)write_dds(test::document_of(c.image), WriteOptions{c.compression, false}, &notices);
        EXPECT_EQ(notices, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice})
            << c.label;
    }
}

TEST(DdsWriter, SourceShapesResolveTheAutomaticChoices) {
    // Without metadata both fields stay unset, which differs from a recorded "no": unset mipmaps
    // resolve to on, a recorded "0" to off.
    const SourceShape none = source_shape_from_metadata({});
    EXPECT_FALSE(none.compression);
    EXPECT_FALSE(none.had_mipmaps);
    EXPECT_TRUE(resolve_mipmaps(MipmapChoice::automatic, none));
    EXPECT_EQ(resolve_compression(Compression::automatic, none), Compression::automatic);

    const SourceShape bc5 = source_shape_from_metadata({{"velmor.dds.compression", "bc5"}, {"velmor.dds.mipmaps", "1"}});
    EXPECT_EQ(bc5.compression, Compression::bc5);
    EXPECT_EQ(resolve_compression(Compression::automatic, bc5), Compression::bc5);
    // An explicit choice wins over what the source file used; the source counts for the automatic
    // choice alone.
    EXPECT_EQ(resolve_compression(Compression::bc1, bc5), Compression::bc1);
    EXPECT_TRUE(resolve_mipmaps(MipmapChoice::automatic, bc5));

    // The token "auto" names no concrete encoding, so compression stays unset although the key is
    // present.
    const SourceShape flat = source_shape_from_metadata({{"velmor.dds.compression", "auto"}, {"velmor.dds.mipmaps", "0"}});
    EXPECT_FALSE(flat.compression);
    // Compares with false instead of using EXPECT_FALSE, because the field must be set and hold
    // false, not be unset.
    EXPECT_EQ(flat.had_mipmaps, false);
    EXPECT_FALSE(resolve_mipmaps(MipmapChoice::automatic, flat));
    EXPECT_TRUE(resolve_mipmaps(MipmapChoice::on, flat));
    EXPECT_FALSE(resolve_mipmaps(MipmapChoice::off, bc5));
    // Any mipmaps value is taken as recorded, but "true" doesn't count as "1" and so reads as
    // false.
    EXPECT_EQ(source_shape_from_metadata({{"velmor.dds.mipmaps", "true"}}).had_mipmaps, false);

    for (const MipmapChoice choice : {MipmapChoice::automatic, MipmapChoice::on, MipmapChoice::off}) {
        EXPECT_EQ(mipmap_choice_from_token(mipmap_choice_token(choice)), choice);
    }
    // Tokens are case-sensitive, and an unknown one gives an empty result instead of a default.
    EXPECT_FALSE(mipmap_choice_from_token("On"));
}

TEST(DdsWriter, OurFilesReadBackInImageMagickAndOurReader) {
    const test::ScratchFolder folder("velmor-dds-write");
    // Neither 13 nor 6 is a multiple of four, so partly filled edge blocks go through both
    // decoders.
    const test::Rgba picture = test::test_picture(13, 6, true);
    const test::Rgba expected_opaque = test::opaque(picture);
    struct Case {
        const char* name;
        Compression compression;
        bool mipmaps;
        bool with_alpha;
        const char* source;
    };
    for (const Case& c : {Case{"dxt1", Compression::bc1, false, false, "DXT1"},
                          Case{"dxt5", Compression::bc3, true, true, "DXT5"},
                          Case{"none", Compression::uncompressed, true, true, "A8R8G8B8"}}) {
        // BC1 would cut partial alpha to one bit, so its case starts from an opaque picture and
        // the error below measures colour loss alone.
        const test::Rgba source = c.with_alpha ? test::flattened(picture) : expected_opaque;
        const auto file = folder / (std::string(c.name) + ".dds");
        write_dds_file(test::document_of(source), file, WriteOptions{c.compression, c.mipmaps}, nullptr);
        const FormatReadResult ours = read_dds_file(file);
        // Refers into ours, which must outlive it. The mipmaps entry uses the same key and the
        // same "1" or "0" that source_shape_from_metadata reads, so saving a loaded file again can
        // keep its shape.
        const auto& entries = ours.document.metadata().text_entries;
        EXPECT_EQ(entries.at("velmor.dds.sourceFormat"), c.source) << c.name;
        EXPECT_EQ(entries.at("velmor.dds.mipmaps"), c.mipmaps ? "1" : "0") << c.name;
        const test::Rgba decoded = test::rgba_of(ours.document.layers().front().pixels());
        const test::Rgba magick = test::magick_rgba(file);
        ASSERT_EQ(magick.width, 13) << c.name;
        ASSERT_EQ(magick.pixels.size(), decoded.pixels.size()) << c.name;
        int worst_magick = 0;
        long long error = 0;
        for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
            worst_magick = std::max(worst_magick, std::abs(int{decoded.pixels[i]} - int{magick.pixels[i]}));
            error += std::abs(int{decoded.pixels[i]} - int{source.pixels[i]});
        }
        // Two decoders may round interpolated palette colours differently, hence the tolerance of
        // one step.
        EXPECT_LE(worst_magick, 1) << c.name;
        if (c.compression == Compression::uncompressed) {
            EXPECT_EQ(decoded, source);
        } else {
            // Noise is the worst case for blocks; the mean error still stays bounded.
            EXPECT_LT(static_cast<double>(error) / static_cast<double>(decoded.pixels.size()), 48.0) << c.name;
        }
    }
}

// Lossy formats come back with a fixed layout: BC4 repeats its one channel as gray, BC5 returns
// red and green with blue at 0, and both read as opaque.
TEST(DdsWriter, SingleAndTwoChannelBlocksReadBackAsGrayAndRedGreen) {
    const test::Rgba picture = test::opaque(test::test_picture(9, 7, false));
    for (const Compression compression : {Compression::bc4, Compression::bc5}) {
        const Bytes file = write_dds(test::document_of(picture), WriteOptions{compression, false}, nullptr);
        const test::Rgba decoded = test::rgba_of(read_dds(file).document.layers().front().pixels());
        ASSERT_EQ(decoded.pixels.size(), picture.pixels.size());
        for (std::size_t i = 0; i < decoded.pixels.size(); i += 4) {
            const std::uint8_t* p = picture.pixels.data() + i;
            const std::uint8_t* d = decoded.pixels.data() + i;
            EXPECT_EQ(d[3], 255);
            if (compression == Compression::bc4) {
                // The writer reduces colour to luminance before BC4 encoding, so the decoded value
                // is compared with that and not with the source red.
                const int gray = luminance8(p[0], p[1], p[2]);
                EXPECT_NEAR(d[0], gray, 40) << i;
                EXPECT_EQ(d[0], d[1]);
                EXPECT_EQ(d[0], d[2]);
            } else {
                EXPECT_NEAR(d[0], p[0], 40) << i;
                EXPECT_NEAR(d[1], p[1], 40) << i;
                EXPECT_EQ(d[2], 0);
            }
        }
    }
    // A flat block is exact.
    const Bytes flat = write_dds(test::document_of(filled(4, 4, {120, 40, 7, 255})),
                                 WriteOptions{Compression::bc5, false}, nullptr);
    // BC5 endpoints are full 8-bit values, so 120 and 40 survive unchanged, while the blue of 7 is
    // dropped to 0.
    EXPECT_EQ(test::rgba_of(read_dds(flat).document.layers().front().pixels()), filled(4, 4, {120, 40, 0, 255}));
}

TEST(DdsWriter, RegisteredAsTheDdsWriter) {
    const FormatHandler* handler = builtin_format_registry().find_by_extension("dds");
    ASSERT_NE(handler, nullptr);
    // A handler may lack a write function, so this is checked before the call.
    ASSERT_TRUE(handler->write);
    // Called without options, the handler picks the encoding itself; the image is opaque, which
    // gives DXT1.
    const Bytes file = handler->write(test::document_of(filled(3, 3, {1, 2, 3, 255})));
    EXPECT_EQ(fourcc_at(file), "DXT1");
    // The 3x3 image fills one 4x4 block, yet the reader must return the stored width and not the
    // padded one.
    EXPECT_EQ(handler->read(file).document.width(), 3);
}

}  // namespace
}  // namespace velmor::dds
