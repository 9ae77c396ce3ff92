/*
 * Turns small pixel buffers into PNG bytes and checks them from two sides. One side splits the
 * file into chunks, joins and inflates the image data with zlib, and looks at header fields,
 * filter bytes and chunk sizes. The other writes the bytes to a scratch folder and lets Pillow and
 * ImageMagick decode them, so that an error shared by encoder and helpers would still show. The
 * tests therefore need python3 with Pillow, and convert, under /usr/bin.
 */
#include "formats/ora/png_encoder.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmor::ora::detail {
namespace {

using test::Bytes;
using test::run_command;
using test::shell_quoted;

// Widening to 32 bits before the shift matters: a byte of 0x80 or more would otherwise be shifted
// as a signed int. Reading past the end throws through at(). The bytes 0, 0, 2, 8 give 520.
std::uint32_t be32(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
           (std::uint32_t{bytes.at(at + 2)} << 8) | bytes.at(at + 3);
}

struct Chunk {
    std::string type;
    Bytes data;
};

std::vector<Chunk> chunks_of(const Bytes& png) {
    std::vector<Chunk> chunks;
    // Starts behind the 8-byte signature. Each chunk costs 12 bytes beyond its data: length, type
    // and checksum, 4 bytes each. The checksum is skipped, not verified.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png, at);
        Chunk chunk{std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                    Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))};
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

Bytes inflated(const Bytes& stream, std::size_t expected) {
    // The 16 spare bytes let a slightly too long stream inflate fully, so the caller sees the
    // wrong size and not just a zlib error. zlib overwrites length with the real size, to which
    // the result is then cut.
    Bytes out(expected + 16);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, stream.data(), stream.size()), Z_OK);
    out.resize(length);
    return out;
}

// The IDAT chunks carry one zlib stream cut at arbitrary points, so they have to be joined in file
// order before inflating.
Bytes idat_stream(const std::vector<Chunk>& chunks) {
    Bytes stream;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    return stream;
}

// Samples are given row by row with the channels interleaved, and there must be no more of them
// than the buffer holds. 16-bit samples are copied in the machine's own byte order; for 8-bit
// formats only the low byte is kept.
PixelBuffer buffer_of(int width, int height, PixelFormat format, const std::vector<std::uint16_t>& samples) {
    PixelBuffer buffer(width, height, format);
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (format.depth == BitDepth::u16) {
            std::memcpy(bytes.data() + 2 * i, &samples[i], 2);
        } else {
            bytes[i] = static_cast<std::uint8_t>(samples[i]);
        }
    }
    return buffer;
}

TEST(OraPngEncoder, ProfileIsTheFixedSrgbDisplayProfile) {
    const Bytes& profile = srgb_icc_profile();
    ASSERT_EQ(profile.size(), 520U);
    // The first four bytes are the profile's own size, big-endian: 0x0208 is 520, in agreement
    // with the check above.
    EXPECT_EQ(Bytes(profile.begin(), profile.begin() + 10), (Bytes{0, 0, 2, 8, 0, 0, 0, 0, 4, 0x30}));
    EXPECT_EQ(std::string(profile.begin() + 36, profile.begin() + 40), "acsp");
    EXPECT_EQ(be32(profile, 128), 10U);
    // gTRC and bTRC point at rTRC's data.
    for (std::size_t entry = 7; entry < 10; ++entry) {
        EXPECT_EQ(be32(profile, 132 + 12 * entry + 4), 488U);
        EXPECT_EQ(be32(profile, 132 + 12 * entry + 8), 32U);
    }
    // LittleCMS, through Pillow, reads it as an sRGB RGB display profile.
    const test::ScratchFolder folder("velmor-ora-icc");
    test::write_bytes(folder / "p.icc", profile);
    const test::CommandOutput out = run_command(
        "/usr/bin/python3 -c 'import sys; from PIL import ImageCms\n"
        "p = ImageCms.getOpenProfile(sys.argv[1])\n"
        "print(ImageCms.getProfileDescription(p).strip(), p.profile.xcolor_space, p.profile.device_class)' " +
        shell_quoted(folder / "p.icc") + " 2>&1");
    // The colour space is a four-character code padded with a space, hence the two spaces after
    // RGB. Error output is merged into the text, so a missing module shows up in the failure
    // message.
    EXPECT_EQ(out.text, "sRGB RGB  mntr\n");
}

TEST(OraPngEncoder, EveryChannelLayoutDecodesAsRgbaInPillowAndImageMagick) {
    const test::ScratchFolder folder("velmor-ora-png");
    struct Case {
        PixelFormat format;
        std::vector<std::uint16_t> samples;  // of a 2 × 1 buffer
        Bytes rgba8;                         // as the independent decoders give it
    };
    // Gray is repeated into red, green and blue, and a missing alpha becomes 255. The 16-bit
    // samples are multiples of 257, such as 32896 = 128 × 257, so decoders that round and decoders
    // that take the high byte agree on the 8-bit value.
    const std::vector<Case> cases = {
        {PixelFormat::gray8(), {128, 7}, {128, 128, 128, 255, 7, 7, 7, 255}},
        {PixelFormat{ColorMode::gray, BitDepth::u8, 2}, {10, 20, 30, 40}, {10, 10, 10, 20, 30, 30, 30, 40}},
        {PixelFormat::rgb8(), {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {PixelFormat::rgba8(), {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, {257, 514, 65535, 32896, 0, 771, 1028, 65535},
         {1, 2, 255, 128, 0, 3, 4, 255}},
    };
    for (const Case& c : cases) {
        const Bytes png = encode_png(buffer_of(2, 1, c.format, c.samples));
        const std::vector<Chunk> chunks = chunks_of(png);
        // IHDR, iCCP, one IDAT and IEND; images this small never need a second data chunk.
        ASSERT_EQ(chunks.size(), 4U);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[0].data[8], c.format.depth == BitDepth::u16 ? 16 : 8);
        // Colour type 6 is RGB with alpha. It is expected for each layout, gray included.
        EXPECT_EQ(chunks[0].data[9], 6);
        EXPECT_EQ(chunks[1].type, "iCCP");
        EXPECT_EQ(Bytes(chunks[1].data.begin(), chunks[1].data.begin() + 6), (Bytes{'s', 'R', 'G', 'B', 0, 0}));
        // The six bytes checked above are the profile name, its terminating zero and the
        // compression method; the zlib stream begins right after them.
        EXPECT_EQ(inflated(Bytes(chunks[1].data.begin() + 6, chunks[1].data.end()), 520), srgb_icc_profile());
        EXPECT_EQ(chunks[3].type, "IEND");
        test::write_bytes(folder / "c.png", png);
        EXPECT_EQ(test::pillow_pixels(folder / "c.png", "RGBA"), c.rgba8) << c.format.channel_count;
        EXPECT_EQ(test::magick_rgba(folder / "c.png").pixels, c.rgba8) << c.format.channel_count;
    }
    // The 16-bit samples stay exact, big-endian in the file.
    const Bytes deep = encode_png(buffer_of(1, 1, PixelFormat{ColorMode::gray, BitDepth::u16, 2}, {0x1234, 0xABCD}));
    test::write_bytes(folder / "d.png", deep);
    const test::CommandOutput samples =
        run_command("/usr/bin/convert " + shell_quoted(folder / "d.png") + " -depth 16 -endian MSB rgba:- | od -An -tx1");
    EXPECT_EQ(samples.text, " 12 34 12 34 12 34 ab cd\n");
}

TEST(OraPngEncoder, RowsTakeTheFilterWithTheSmallestSum) {
    // Row 0 all zero: every sum is 0, None wins; row 1 equals row 0: None again;
    // rows 2 and 3 hold equal non-zero pixels: Sub for row 2, Up for row 3.
    const Bytes png = encode_png(buffer_of(3, 4, PixelFormat::rgba8(),
                                           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,  //
                                            9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    // Each row is 1 filter byte plus 3 pixels of 4 bytes, 13 in all, so the filter bytes lie at 0,
    // 13, 26 and 39. In row 2 None and Up sum to 108, Sub and Paeth to 36; in row 3 Up and Paeth
    // both reach 0. The lower-numbered filter wins a tie.
    const Bytes rows = inflated(idat_stream(chunks_of(png)), 4 * 13);
    ASSERT_EQ(rows.size(), 52U);
    EXPECT_EQ((Bytes{rows[0], rows[13], rows[26], rows[39]}), (Bytes{0, 0, 1, 2}));
}

TEST(OraPngEncoder, LargeStreamsSplitIntoMegabyteDataChunks) {
    // The raw rows take 700 × (1 + 4096) = 2867900 bytes, and the picture must compress badly
    // enough to leave more than one megabyte.
    const test::Rgba noise = test::test_picture(1024, 700, true);
    PixelBuffer buffer(noise.width, noise.height, PixelFormat::rgba8());
    std::copy(noise.pixels.begin(), noise.pixels.end(), buffer.mutable_bytes().begin());
    const Bytes png = encode_png(buffer);
    const std::vector<Chunk> chunks = chunks_of(png);
    std::vector<std::size_t> idat_sizes;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            idat_sizes.push_back(chunk.data.size());
        }
    }
    // With a single chunk the loop below would check nothing, so the test stops here in that case.
    ASSERT_GE(idat_sizes.size(), 2U);
    for (std::size_t i = 0; i + 1 < idat_sizes.size(); ++i) {
        EXPECT_EQ(idat_sizes[i], 1048576U);
    }
    EXPECT_LE(idat_sizes.back(), 1048576U);
    const test::ScratchFolder folder("velmor-ora-png-large");
    test::write_bytes(folder / "l.png", png);
    EXPECT_EQ(test::pillow_pixels(folder / "l.png", "RGBA"), noise.pixels);
}

TEST(OraPngEncoder, RefusesBuffersItCannotWrite) {
    // No width, floating-point samples and a default-constructed buffer all end in the same error,
    // raised before any bytes are returned.
    for (const PixelBuffer& buffer : {PixelBuffer(0, 3, PixelFormat::rgba8()), PixelBuffer(2, 2, PixelFormat::rgbf32()),
                                      PixelBuffer()}) {
        EXPECT_EQ(test::error_of([&] { (void)encode_png(buffer); }), "Could not write the OpenRaster file");
    }
}

}  // namespace
}  // namespace velmor::ora::detail
