/*
 * Checks read_vntex against textures built byte by byte in memory, so that a header field can be
 * set wrong on its own. A Texture holds the header values, texture() lays them out in a 124-byte
 * header in front of the pixel data, and packed() can wrap the result behind a 32-byte VNPACK
 * header, deflated or stored. The tests hand these bytes to the reader and compare either the text
 * of the error it throws or the decoded pixels, metadata and warnings. The embedded JPEG test
 * works on real files and takes ImageMagick's decoding as its reference.
 */
#include "formats/vntex/vntex_codec.h"

#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace velmor::vntex {
namespace {

using test::Bytes;

// Writes the value lowest byte first on any host: 0x1234 becomes 34 12 00 00. Nothing checks the
// bounds, so four bytes must exist from this offset on.
void put(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The defaults form a valid opaque 2x2 texture with 2 * 2 * 3 = 12 bytes of pixels, so a test
// changes just the fields it is about.
struct Texture {
    std::int32_t width = 2;
    std::int32_t height = 2;
    // 5121 means 8-bit channels: three bytes per pixel, or four when alpha is set.
    std::int32_t format = 5121;
    std::int32_t original_width = 2;
    std::int32_t original_height = 2;
    bool alpha = false;
    std::int32_t mips = 1;
    std::int32_t mip_width = -1;  // the width when negative
    std::int32_t data_size = -1;  // the data's length when negative
};

// Nothing is validated, so contradictory headers can be built. Height comes before width in the
// pairs at 8/12, 20/24 and 100/104; a swapped pair would go unnoticed with a square texture.
Bytes texture(const Texture& t, const Bytes& data) {
    Bytes bytes(124, 0);
    std::memcpy(bytes.data(), "VNTXTR", 6);
    put(bytes, 8, static_cast<std::uint32_t>(t.height));
    put(bytes, 12, static_cast<std::uint32_t>(t.width));
    put(bytes, 16, static_cast<std::uint32_t>(t.format));
    put(bytes, 20, static_cast<std::uint32_t>(t.original_height));
    put(bytes, 24, static_cast<std::uint32_t>(t.original_width));
    bytes[28] = t.alpha ? 1 : 0;
    put(bytes, 32, static_cast<std::uint32_t>(t.mips));
    put(bytes, 100, static_cast<std::uint32_t>(t.height));
    put(bytes, 104, static_cast<std::uint32_t>(t.mip_width < 0 ? t.width : t.mip_width));
    // A data_size of zero or more is written as given: 13 over 12 bytes of data makes a header
    // that points one byte past the end of the file.
    put(bytes, 108, static_cast<std::uint32_t>(t.data_size < 0 ? static_cast<std::int32_t>(data.size()) : t.data_size));
    // Grown then copied: GCC 12 misreads insert after a fixed-size header as an overflow.
    bytes.resize(124 + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + 124);
    return bytes;
}

// Type 1 deflates the inner bytes; other types store them unchanged, which is how the unknown type
// 2 is built. An announced size of 0 stands for the real inner size.
Bytes packed(const Bytes& inner, std::uint8_t type, std::uint32_t announced = 0) {
    Bytes payload = inner;
    if (type == 1) {
        // compressBound gives the worst-case length. compress2 lowers size to what it used, and
        // the second resize cuts the rest so that the length field below is exact.
        uLongf size = compressBound(static_cast<uLong>(inner.size()));
        payload.resize(size);
        compress2(payload.data(), &size, inner.data(), static_cast<uLong>(inner.size()), 9);
        payload.resize(size);
    }
    Bytes bytes(32, 0);
    std::memcpy(bytes.data(), "VNPACK", 6);
    put(bytes, 8, static_cast<std::uint32_t>(payload.size()));
    put(bytes, 12, announced != 0 ? announced : static_cast<std::uint32_t>(inner.size()));
    bytes[16] = type;
    bytes.resize(32 + payload.size());
    std::copy(payload.begin(), payload.end(), bytes.begin() + 32);
    return bytes;
}

// Exceptions other than runtime_error are not caught here and make the calling test fail.
std::string failure_of(const Bytes& bytes) {
    try {
        (void)read_vntex(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // No expected message equals this text, so a damaged file that gets accepted shows up as a
    // mismatch.
    return "(read)";
}

Bytes pixels_of(const FormatReadResult& result) {
    const auto data = result.document.layers().front().pixels().data();
    return Bytes(data.begin(), data.end());
}

TEST(VntexReader, DamagedFilesAreRefusedWithTheirSentences) {
    const Bytes rgb(12, 7);
    Texture wide;
    wide.width = 0;
    Texture huge;
    huge.width = huge.height = 300000;
    Texture no_mips;
    no_mips.mips = 0;
    Texture mismatch;
    mismatch.mip_width = 3;
    Texture past;
    past.data_size = 13;
    Texture pvrtc;
    pvrtc.format = 35841;
    Texture unknown;
    unknown.format = 6408;
    Texture jpeg_size;
    jpeg_size.format = 20000000;
    Bytes short_header = texture({}, rgb);
    short_header.resize(110);
    Bytes packed_short = packed(texture({}, rgb), 0);
    packed_short.resize(20);
    // One byte is removed after the length was written: the wrapper promises 136 bytes and 135
    // follow.
    Bytes promises = packed(texture({}, rgb), 0);
    promises.pop_back();
    Bytes zlib_bad = packed(texture({}, rgb), 1);
    // Offset 40 is eight bytes into the deflated payload, so the wrapper's header stays valid and
    // only inflating fails.
    zlib_bad[40] ^= 0xFF;
    Bytes truncated_stream = packed(texture({}, rgb), 1);
    truncated_stream.resize(truncated_stream.size() - 6);
    // The length field is rewritten for the shortened file. Otherwise the length check would
    // refuse it first and the cut zlib stream would not be tried.
    put(truncated_stream, 8, static_cast<std::uint32_t>(truncated_stream.size() - 32));
    struct Case {
        Bytes bytes;
        std::string message;
    };
    // The messages also pin the order of checks: six bytes with a wrong marker count as a missing
    // header, not as truncation, and a size of 300000x300000 is refused before the far too short
    // data is noticed. Among the announced sizes, 100 is less than a texture header and 2^29 + 1
    // is over the limit. 2^29 and 130 pass that check but disagree with the stream, which inflates
    // to 124 + 12 = 136 bytes.
    const Case cases[] = {
        {Bytes{'V', 'N', 'T', 'X', 'T', 'R'}, "Vantor texture is truncated"},
        {Bytes{'V', 'N', 'T', 'X', 'T', 'Q'}, "Not a Vantor texture: the VNTXTR header is missing"},
        {texture(wide, rgb), "Vantor texture has an invalid size (0x2)"},
        {texture(huge, rgb), "Vantor texture has an invalid size (300000x300000)"},
        {texture(no_mips, rgb), "Vantor texture carries no mip levels"},
        {short_header, "Vantor texture is truncated"},
        {texture(mismatch, rgb), "Vantor texture's first mip level does not match the texture size"},
        {texture(past, rgb), "Vantor texture is truncated: the pixel data runs past the end of the file"},
        {texture({}, Bytes(11, 0)), "Vantor texture is truncated: the pixel data is shorter than the header promises"},
        {texture(pvrtc, rgb),
         "PVRTC-compressed Vantor textures cannot be opened; re-export the source image with VNPack -8888 first"},
        {texture(unknown, rgb), "Unsupported Vantor texture pixel format 6408"},
        {texture(jpeg_size, Bytes(11, 0)), "Vantor texture's embedded payload is neither a JPEG nor raw RGB pixels"},
        {texture(jpeg_size, Bytes{0xFF, 0xD8, 0, 0}), "Vantor texture's embedded JPEG could not be read"},
        {packed_short, "Vantor texture is truncated"},
        {promises, "Vantor texture is truncated: the VNPACK header promises more data than the file holds"},
        {packed(texture({}, rgb), 0, 100), "Vantor texture has an invalid VNPACK payload size"},
        {packed(texture({}, rgb), 0, (1u << 29) + 1), "Vantor texture has an invalid VNPACK payload size"},
        {packed(texture({}, rgb), 2), "Vantor texture uses an unknown VNPACK compression type"},
        {packed(Bytes{}, 0, 124),
         "This VNPACK file is not a Vantor texture (an .vnfont or .vnpak package cannot be opened as an image)"},
        {zlib_bad, "Vantor texture's zlib payload is damaged"},
        {truncated_stream, "Vantor texture's zlib payload is damaged"},
        // A few bytes announcing 512 MiB: refused once the stream ends, with
        // no buffer of the announced size behind it.
        {packed(texture({}, rgb), 1, 1u << 29), "Vantor texture's zlib payload is damaged"},
        {packed(texture({}, rgb), 1, 130), "Vantor texture's zlib payload is damaged"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure_of(c.bytes), c.message) << c.message;
    }
}

TEST(VntexReader, EncodingsDecodeBottomUp) {
    // Two rows: stored row 0 is the bottom row.
    Texture rgb;
    rgb.height = 2;
    rgb.width = 1;
    rgb.original_width = 1;
    FormatReadResult result = read_vntex(texture(rgb, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pixels_of(result), (Bytes{4, 5, 6, 1, 2, 3}));
    EXPECT_EQ(result.document.layers().front().name(), "Background");
    EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.encoding"), "rgba8");
    EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.powerOfTwo"), "pad");
    EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.compressed"), "0");

    Texture word;
    word.width = word.height = word.original_width = word.original_height = 1;
    word.format = 33635;
    // Bytes 1F F8 form the word 0xF81F: red 31 of 31, green 0 of 63, blue 31 of 31.
    EXPECT_EQ(pixels_of(read_vntex(texture(word, {0x1F, 0xF8}))), (Bytes{255, 0, 255}));
    word.format = 32819;
    word.alpha = true;
    result = read_vntex(texture(word, {0x34, 0x12}));
    // 0x1234 splits into the 4-bit channels 1, 2, 3 and 4; each times 17 gives the 8-bit value.
    EXPECT_EQ(pixels_of(result), (Bytes{17, 34, 51, 68}));
    EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.encoding"), "rgba4444");
    // Alpha 68 is reason enough for an alpha channel. The entry appears below, where the alpha
    // flag is still set but the pixel is opaque.
    EXPECT_FALSE(result.document.metadata().text_entries.contains("velmor.vntex.forceAlpha"));
    word.format = 5121;
    result = read_vntex(texture(word, {9, 9, 9, 255}));
    EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.forceAlpha"), "1");

    // Raw RGB in the embedded-file code reads like 8-bit RGB.
    Texture raw = rgb;
    raw.format = 20000000;
    result = read_vntex(texture(raw, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pixels_of(result), (Bytes{4, 5, 6, 1, 2, 3}));
    // The entry follows the format code, not the payload, so raw pixels under this code still
    // report jpeg.
    EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.encoding"), "jpeg");
    Texture three;
    three.width = three.original_width = 3;
    three.height = three.original_height = 1;
    result = read_vntex(texture(three, Bytes(9, 1)));
    // A side of 3 is not a power of two, hence none; the 1x2 texture above reports pad.
    EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.powerOfTwo"), "none");
}

TEST(VntexReader, PaddingIsCutAndPackedFilesInflate) {
    Texture padded;
    padded.width = padded.height = 256;
    padded.original_width = 200;
    padded.original_height = 100;
    // Three levels are claimed but the data holds just the first, 256 * 256 * 3 bytes. That is
    // enough for the reader, which adds a warning.
    padded.mips = 3;
    const Bytes data(256 * 256 * 3, 40);
    for (const std::uint8_t type : {std::uint8_t{0}, std::uint8_t{1}}) {
        const FormatReadResult result = read_vntex(packed(texture(padded, data), type));
        EXPECT_EQ(result.document.width(), 200);
        EXPECT_EQ(result.document.height(), 100);
        // The entry tells whether there was a VNPACK wrapper, so stored type 0 reports 1 as well.
        EXPECT_EQ(result.document.metadata().text_entries.at("velmor.vntex.compressed"), "1");
        EXPECT_EQ(result.warnings,
                  (std::vector<std::string>{"Only the first of 3 mip levels was read; Velmor writes a single level"}));
    }
    // 300 is wider than the stored 256, so it cannot be a crop width and the reader falls back to
    // 256.
    padded.original_width = 300;
    padded.mips = 1;
    const FormatReadResult result = read_vntex(texture(padded, data));
    EXPECT_EQ(result.document.width(), 256);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Recorded original width was invalid; using the texture width"}));
}

TEST(VntexReader, EmbeddedJpegOfImageMagickFillsTheTopLeft) {
    const test::ScratchFolder folder("velmor-vntex-jpeg");
    const auto jpeg = folder / "p.jpg";
    ASSERT_EQ(test::run_command("/usr/bin/convert -size 100x50 xc:'rgb(200,40,10)' -quality 95 " +
                                test::shell_quoted(jpeg))
                  .status,
              0);
    Texture t;
    t.width = 128;
    t.height = 64;
    t.original_width = 128;
    t.original_height = 64;
    t.format = 20000000;
    const auto file = folder / "tex.vntex";
    test::write_bytes(file, texture(t, test::read_bytes(jpeg)));
    const FormatReadResult result = read_vntex_file(file);
    // Reading by path names the layer after the file's stem; reading from bytes gives Background.
    EXPECT_EQ(result.document.layers().front().name(), "tex");
    EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                   "Embedded JPEG size (100x50) differs from the texture header (128x64)"}));
    const Bytes px = pixels_of(result);
    const test::Rgba magick = test::magick_rgba(jpeg);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{99, 49}, std::pair{50, 20}}) {
        // The strides differ: the texture has 128 pixels per row at 3 bytes, the reference 100 at
        // 4. The JPEG's last pixel, x 99 and y 49, is pixel 6371 in the first and 4999 in the
        // second.
        const std::size_t at = (static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)) * 3;
        const std::size_t m = (static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x)) * 4;
        for (std::size_t c = 0; c < 3; ++c) {
            // Two JPEG decoders may round differently, so each channel may be off by 2.
            EXPECT_NEAR(px[at + c], magick.pixels[m + c], 2) << x << "," << y;
        }
    }
    EXPECT_EQ(px[(10 * 128 + 110) * 3], 0);  // outside the picture: black
    // Row 60 lies below the JPEG's 50 rows, as column 110 above lies right of its 100 columns.
    EXPECT_EQ(px[(60 * 128 + 10) * 3], 0);
}

TEST(VntexReader, RegisteredForItsExtension) {
    // Matching ignores case and accepts a leading dot.
    EXPECT_TRUE(is_vntex_extension(".VNTEX"));
    EXPECT_FALSE(is_vntex_extension("vnpak"));
    const Bytes file = texture({}, Bytes(12, 7));
    const FormatHandler* handler = builtin_format_registry().find_by_extension("vntex");
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->probe);
    EXPECT_TRUE(handler->probe(file));
    EXPECT_EQ(handler->read(file).document.width(), 2);
}

}  // namespace
}  // namespace velmor::vntex
