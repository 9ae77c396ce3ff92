/*
 * Checks the Radiance HDR reader and writer against exact bytes, exact error sentences and two
 * other decoders. Small documents are built in memory, written with write_hdr and read back with
 * read_hdr, and the floats of the first layer are compared. Hand-made files cover what the writer
 * does not produce, such as flat repeats and bottom-up rows. The comparisons with libvips and
 * ImageMagick run command line tools and exchange files through a scratch folder, so those tools
 * must be installed.
 */
#include "formats/hdr/hdr_codec.h"

#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmor::hdr {
namespace {

using test::Bytes;

// Goes through std::string so that file contents may hold zero bytes, provided the string was
// built with an explicit length.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Gives the text of the error, or "(read)" when the bytes were accepted, so that an unexpected
// success shows up in the comparison. An exception of another type passes through and fails the
// test.
std::string message_of(const Bytes& bytes) {
    try {
        (void)read_hdr(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(read)";
}

// Reinterprets the layer's bytes as floats, so the layer must be 32-bit. Pixels are RGBA: pixel p
// starts at index p * 4 and its alpha is at p * 4 + 3.
std::vector<float> floats_of(const Document& document) {
    const auto data = document.layers().front().pixels().data();
    std::vector<float> out(data.size() / 4);
    std::memcpy(out.data(), data.data(), data.size());
    return out;
}

Document white_8bit(int width, int height) {
    Document document(width, height, {ColorMode::rgb, BitDepth::u8, 4});
    PixelBuffer pixels(width, height, {ColorMode::rgb, BitDepth::u8, 4});
    // 255 in every byte also makes alpha opaque, as the pixel buffer has four 8-bit channels.
    std::memset(pixels.data().data(), 255, pixels.data().size());
    document.add_pixel_layer("Layer", std::move(pixels));
    return document;
}

// Linear RGBA floats into a 32-bit document.
Document float_document(int width, int height, const std::vector<float>& rgba) {
    Document document(width, height, {ColorMode::rgb, BitDepth::f32, 4});
    PixelBuffer pixels(width, height, {ColorMode::rgb, BitDepth::f32, 4});
    // The length comes from the vector, so it must hold exactly width * height * 4 floats; more
    // would run past the pixel buffer.
    std::memcpy(pixels.data().data(), rgba.data(), rgba.size() * 4);
    document.add_pixel_layer("Layer", std::move(pixels));
    return document;
}

// RGB floats as libvips decodes the file.
std::vector<float> vips_floats(const test::ScratchFolder& folder, const std::filesystem::path& file) {
    const auto v = folder / "decoded.v";
    const auto raw = folder / "decoded.raw";
    // The second command needs the output of the first and is skipped when that fails. The empty
    // result then differs from the decoded pixels and fails the caller's comparison.
    if (test::run_command("vips rad2float " + test::shell_quoted(file) + " " + test::shell_quoted(v)).status != 0 ||
        test::run_command("vips rawsave " + test::shell_quoted(v) + " " + test::shell_quoted(raw)).status != 0) {
        return {};
    }
    const Bytes bytes = test::read_bytes(raw);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// RGB floats as ImageMagick decodes the file (m × 2^(e − 136), no half step).
std::vector<float> magick_floats(const std::filesystem::path& file) {
    // Setting the colour space only relabels the pixels, so the stored linear values come out
    // without a transfer curve. The raw floats arrive as the text of the command's output, four
    // bytes per sample.
    const auto output = test::run_command("/usr/bin/convert " + test::shell_quoted(file) +
                                          " -set colorspace sRGB -define quantum:format=floating-point -depth 32 rgb:-");
    std::vector<float> out(output.text.size() / 4);
    std::memcpy(out.data(), output.text.data(), out.size() * 4);
    return out;
}

// Within the half mantissa step that ImageMagick leaves out: at most 1/256
// of the pixel's largest channel.
void expect_near_magick(const std::vector<float>& ours, const std::vector<float>& magick, const std::string& label) {
    // The size check protects the indexing below. It leaves this helper only; the calling test
    // carries on.
    ASSERT_EQ(magick.size(), ours.size()) << label;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Rounds down to the first channel of the pixel: for i = 7 this gives 6, so channels 6, 7
        // and 8 share one tolerance.
        const std::size_t p = i / 3 * 3;
        const float largest = std::max({ours[p], ours[p + 1], ours[p + 2]});
        // For white, 128.5/128 against 1.0 differs by 0.0039 and 1.0039/250 allows 0.0040. The
        // tiny constant keeps the tolerance above zero for black pixels.
        EXPECT_NEAR(ours[i], magick[i], largest / 250 + 1e-30f) << label << " " << i;
    }
}

std::vector<float> rgb_only(const std::vector<float>& rgba) {
    std::vector<float> out;
    // Drops the alpha, which neither of the other decoders delivers here; an incomplete last pixel
    // would be left out.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return out;
}

TEST(HdrCodec, WhiteDocumentWritesTheExactFile) {
    const Bytes written = write_hdr(white_8bit(3, 2));
    Bytes expected = bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n");
    // 1.0 is 128 × 2^(129 − 136), hence mantissas 0x80 and exponent 0x81. Rows of three pixels are
    // stored flat, four bytes per pixel with no row marker.
    for (int i = 0; i < 6; ++i) {
        expected.insert(expected.end(), {0x80, 0x80, 0x80, 0x81});
    }
    EXPECT_EQ(written, expected);

    const FormatReadResult back = read_hdr(written);
    EXPECT_EQ(back.document.color_state().depth, BitDepth::f32);
    EXPECT_EQ(back.document.layers().front().pixels().format().depth, BitDepth::f32);
    EXPECT_EQ(back.document.layers().front().name(), "Background");
    EXPECT_TRUE(back.warnings.empty());
    // The counter runs over all channels, so every fourth value is the alpha, 1.0. The colours
    // come back as 128.5/128 because reading adds half a mantissa step.
    for (std::size_t i = 0; const float v : floats_of(back.document)) {
        EXPECT_FLOAT_EQ(v, i++ % 4 == 3 ? 1.0f : 128.5f / 128.0f);
    }
}

TEST(HdrCodec, RgbeConversionsFollowTheSharedExponent) {
    float rgb[3];
    // Exponent 0 means black whatever the mantissas hold.
    const std::uint8_t black[4] = {200, 100, 50, 0};
    rgbe_to_float(black, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
    // Exponent 129 scales by 2^(129 − 136) = 1/128, applied after 0.5 is added to each mantissa.
    const std::uint8_t mid[4] = {128, 64, 32, 129};
    rgbe_to_float(mid, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 128.5f / 128);
    EXPECT_FLOAT_EQ(rgb[1], 64.5f / 128);
    EXPECT_FLOAT_EQ(rgb[2], 32.5f / 128);

    struct Case {
        std::array<float, 3> in;
        std::array<std::uint8_t, 4> out;
    };
    const float inf = INFINITY;
    // Negative, NaN and infinite channels become 0 and have no say in the exponent: beside
    // infinity, 1.0 still gets 128 with exponent 129. Very small pixels become four zero bytes.
    // 1e38 divided by 2^119 is 150.46, which is cut to 150 at the highest exponent, 255.
    for (const Case& c : {Case{{1.0f, 0.5f, 0.25f}, {128, 64, 32, 129}}, Case{{1.0f, -2.0f, NAN}, {128, 0, 0, 129}},
                          Case{{inf, 1.0f, 0.0f}, {0, 128, 0, 129}}, Case{{1e-33f, 1e-34f, 0.0f}, {0, 0, 0, 0}},
                          Case{{1e38f, 0.0f, 0.0f}, {150, 0, 0, 255}}}) {
        std::array<std::uint8_t, 4> out{};
        float_to_rgbe(c.in.data(), out.data());
        EXPECT_EQ(out, c.out) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

TEST(HdrCodec, HeadersAreCheckedWithTheirSentences) {
    const std::string damaged = "The Radiance HDR file is damaged or truncated";
    const std::string orientation = "This Radiance HDR file uses an image orientation Velmor does not read";
    // Four zero bytes are one flat black pixel; the explicit length is needed because a literal
    // would end at the first zero.
    const std::string pixel = std::string(4, '\0');
    struct Case {
        std::string text;
        std::string message;
    };
    // The sentence tells which check refused the file. "#?RGBE" passes the signature check and
    // fails later, while a shortened "#?RADIANCE" does not pass it. A trailing space is enough to
    // make the format unknown. Sizes of 0, above 65535 or absent count as an unreadable
    // orientation line, and 8192 × 8192 passes the size limit but lacks its pixels.
    for (const Case& c : {
             Case{"#?RGBE\n\n", damaged},
             Case{"#?RADIANC", "This file is not a Radiance HDR image"},
             Case{"P6\n1 1\n255\n", "This file is not a Radiance HDR image"},
             Case{"#?RADIANCE\nFORMAT=32-bit_rle_rgbe \n\n-Y 1 +X 1\n" + pixel,
                  "This Radiance HDR file uses a pixel format Velmor does not read"},
             Case{"#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n" + pixel,
                  "XYZE Radiance HDR files are not supported; save the file as RGBE"},
             Case{"#?RADIANCE\n\n+X 3 -Y 2\n", orientation},
             Case{"#?RADIANCE\n\n-Y 2 -X 3\n", orientation},
             Case{"#?RADIANCE\n\n+Y 0 +X 3\n", orientation},
             Case{"#?RADIANCE\n\n-Y 2 +X 65536\n", orientation},
             Case{"#?RADIANCE\n\n-Y 2 +X\n", orientation},
             Case{"#?RADIANCE\n\n-Y 1 +X 2\n" + pixel, damaged},
             // 65535 × 65535 declared by a tiny file: refused before allocating.
             Case{"#?RADIANCE\n\n-Y 65535 +X 65535\n" + pixel, "The Radiance HDR image is too large to open"},
             Case{"#?RADIANCE\n\n-Y 8192 +X 8192\n" + pixel, damaged},
         }) {
        EXPECT_EQ(message_of(bytes_of(c.text)), c.message) << c.text;
    }
}

TEST(HdrCodec, FlatScanlinesRepeatAndOrientationsFlip) {
    // CR LF header lines, a 7-pixel flat row with repeats, "+Y" bottom-up.
    std::string text = "#?RADIANCE\r\nEXPOSURE=2\r\n\r\n+Y 2 +X 7\r\n";
    // The row adds up to seven pixels: one colour, 2 repeats, a repeat of 0 whose only effect is
    // to move the next repeat's shift on, one new colour, which resets the shift, and 3 repeats: 1
    // + 2 + 0 + 1 + 3 = 7.
    const std::string top = std::string("\x80\x40\x20\x81", 4) + std::string("\x01\x01\x01\x02", 4) +
                            std::string("\x01\x01\x01\x00", 4) + std::string("\x10\x10\x10\x80", 4) +
                            std::string("\x01\x01\x01\x03", 4);
    // Seven flat pixels of four bytes, black through exponent 0.
    const std::string bottom_row = std::string(28, '\0');
    const Bytes file = bytes_of(text + top + bottom_row);
    const FormatReadResult result = read_hdr(file);
    ASSERT_EQ(result.document.width(), 7);
    ASSERT_EQ(result.document.height(), 2);
    const std::vector<float> px = floats_of(result.document);
    // The first scanline is the bottom row.
    for (int x = 0; x < 3; ++x) {
        // Row 1 of the document starts at pixel 7. The first scanline must land there because "+Y"
        // counts upwards.
        EXPECT_FLOAT_EQ(px[(7 + x) * 4], 128.5f / 128) << x;
    }
    for (int x = 3; x < 7; ++x) {
        EXPECT_FLOAT_EQ(px[(7 + x) * 4], 16.5f / 256) << x;
    }
    EXPECT_EQ(px[0], 0.0f);

    // Repeats at the start of a row or past its width are damaged; five
    // repeats in a row (shift 32) must not wrap to a small count.
    const std::string damaged = "The Radiance HDR file is damaged or truncated";
    const std::string head = "#?RADIANCE\n\n-Y 1 +X 7\n";
    // The 24 zero bytes are six more pixels, so the row has enough data and the leading repeat,
    // with no pixel before it, is the sole reason to refuse it.
    EXPECT_EQ(message_of(bytes_of(head + std::string("\x01\x01\x01\x01", 4) + std::string(24, '\0'))), damaged);
    // One pixel and seven repeats make eight in a row of seven.
    EXPECT_EQ(message_of(bytes_of(head + std::string("\x05\x05\x05\x80", 4) + std::string("\x01\x01\x01\x07", 4))),
              damaged);
    std::string many = std::string("\x05\x05\x05\x80", 4);
    for (int i = 0; i < 4; ++i) {
        many += std::string("\x01\x01\x01\x00", 4);
    }
    // If the shifted count wrapped to 1, the row would come out exactly full: 1 pixel + 1 repeat +
    // 5 pixels = 7, and the file would be read.
    many += std::string("\x01\x01\x01\x01", 4) + std::string(20, '\0');
    EXPECT_EQ(message_of(bytes_of(head + many)), damaged);
}

TEST(HdrCodec, RunLengthScanlinesEncodeRunsAndLiterals) {
    // 200 equal pixels: each channel is a run of 127 and one of 73.
    std::vector<float> rgba(200 * 4, 1.0f);
    Bytes written = write_hdr(float_document(200, 1, rgba));
    // The single row takes 20 bytes at the end of the file: a four-byte marker (2, 2 and the
    // width, high byte first) and two run pairs for each of the four channels. A run's count byte
    // is 128 plus its length: 255 for 127, 201 for 73.
    const std::size_t start = written.size() - (4 + 4 * 4);
    EXPECT_EQ(Bytes(written.begin() + static_cast<long>(start), written.end()),
              (Bytes{2, 2, 0, 200, 255, 128, 201, 128, 255, 128, 201, 128, 255, 128, 201, 128, 255, 129, 201, 129}));

    // Alternating red: literals of at most 128 in red, runs in the others;
    // two equal values followed by others stay in a literal.
    std::vector<float> mixed(300 * 4, 1.0f);
    for (int x = 0; x < 300; ++x) {
        // Green and blue stay at 1.0, which holds the exponent at 129; red therefore alternates
        // between the mantissas 128 and 64.
        mixed[static_cast<std::size_t>(x) * 4] = x % 2 == 0 ? 1.0f : 0.5f;
    }
    mixed[0] = mixed[4] = 0.75f;
    written = write_hdr(float_document(300, 1, mixed));
    // The pixel data starts with the four-byte row marker, so the first count byte of red is at
    // header + 4 and its values start at header + 5.
    const std::size_t header = std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 300\n").size();
    EXPECT_EQ(written[header + 4], 128);  // a literal of 128
    EXPECT_EQ(written[header + 5], 96);  // 0.75 beside the exponent of 1.0
    EXPECT_EQ(written[header + 6], 96);
    EXPECT_EQ(written[header + 5 + 128], 128);  // the next literal of 128
    const std::vector<float> back = floats_of(read_hdr(written).document);
    for (int x = 0; x < 300; ++x) {
        const float expected = x < 2 ? 0.75f : (x % 2 == 0 ? 1.0f : 0.5f);
        // The half step added on reading is 0.5/128. For 0.5 that equals the tolerance exactly;
        // for larger values there is room to spare.
        EXPECT_NEAR(back[static_cast<std::size_t>(x) * 4], expected, expected / 128) << x;
    }
}

TEST(HdrCodec, FilesOfImageMagickReadAsItDecodesThem) {
    const test::ScratchFolder folder("velmor-hdr-magick");
    for (const std::string size : {"37x5", "5x3"}) {  // run-length coded, flat
        const auto file = folder / ("magick" + size + ".hdr");
        ASSERT_EQ(test::run_command("/usr/bin/convert -size " + size +
                                    " gradient:'#ff2000-#0030ff' -colorspace RGB -evaluate multiply 3.7 " +
                                    test::shell_quoted(file))
                      .status,
                  0);
        const std::vector<float> ours = rgb_only(floats_of(read_hdr(test::read_bytes(file)).document));
        // libvips has to agree exactly; ImageMagick only within the tolerance of
        // expect_near_magick.
        EXPECT_EQ(ours, vips_floats(folder, file)) << size;
        expect_near_magick(ours, magick_floats(file), size);
    }
}

TEST(HdrCodec, OurFilesReadBackInImageMagickAndLibvips) {
    const test::ScratchFolder folder("velmor-hdr-ours");
    // ImageMagick's build clamps at 1.0, so the brighter copies go to libvips only.
    for (const auto& [width, scale] : {std::pair{40, 1.0f}, std::pair{6, 1.0f}, std::pair{40, 37.0f}}) {
        std::vector<float> rgba;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                rgba.insert(rgba.end(), {0.02f * static_cast<float>(x) * scale, 0.9f * scale,
                                         static_cast<float>(y) * 0.125f * scale, 1.0f});
            }
        }
        const auto file = folder / "ours.hdr";
        test::write_bytes(file, write_hdr(float_document(width, 3, rgba)));
        const std::vector<float> ours = rgb_only(floats_of(read_hdr(test::read_bytes(file)).document));
        EXPECT_EQ(vips_floats(folder, file), ours) << width;
        if (scale == 1.0f) {
            expect_near_magick(ours, magick_floats(file), std::to_string(width));
        }
    }
}

TEST(HdrCodec, RegisteredForItsExtensions) {
    EXPECT_TRUE(is_hdr_extension(".HDR"));
    EXPECT_TRUE(is_hdr_extension("rgbe"));
    EXPECT_FALSE(is_hdr_extension("exr"));
    const Bytes file = write_hdr(white_8bit(9, 2));
    const FormatHandler* handler = builtin_format_registry().find_by_extension("hdr");
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->probe);
    EXPECT_TRUE(handler->probe(file));
    EXPECT_EQ(handler->read(file).document.width(), 9);
    // The registered handler must write the same bytes as a direct call of write_hdr.
    EXPECT_EQ(handler->write(white_8bit(9, 2)), file);
}

}  // namespace
}  // namespace velmor::hdr
