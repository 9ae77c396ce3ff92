/*
 * Checks the bytes write_vntex produces, mostly by looking at header fields and pixels at fixed
 * offsets, and then by reading the result back. filled() and ramp() make the source pictures,
 * inflated() checks and removes the VNPACK wrapper, and header_of() picks out the fields to
 * compare. The JPEG encoder is state shared by the whole process, so tests that install one hold
 * an EncoderGuard, which clears it when they end. The embedded JPEG test also has ImageMagick
 * decode the payload, as a second opinion beside the project's own reader.
 */
#include "formats/vntex/vntex_codec.h"

#include "core/edit/resample.h"
#include "formats/builtin_formats.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstring>
#include <string>

namespace velmor::vntex {
namespace {

using test::Bytes;
using test::Rgba;

// Reads four bytes lowest first. They are widened to unsigned before the shifts, because a byte of
// 128 or more shifted by 24 would not fit a signed int. The caller makes sure that offset + 3 is
// inside the buffer.
std::int32_t at(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
                                     std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24);
}

Rgba filled(int width, int height, std::array<std::uint8_t, 4> colour) {
    Rgba image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    }
    return image;
}

// Distinct colour per pixel, opaque.
Rgba ramp(int width, int height) {
    Rgba image{width, height, {}};
    // The axes have different factors, so swapped rows and columns show up as wrong colours. Red
    // wraps past 128 columns and green past 64 rows; the largest picture made here is 100x60.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 4),
                                                     static_cast<std::uint8_t>((x + y) % 256), 255});
        }
    }
    return image;
}

// Uses EXPECT throughout, since ASSERT needs a function returning void. The code therefore runs on
// after a failed check, and callers assert the size of what they get back.
Bytes inflated(const Bytes& file) {
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "VNPACK");
    EXPECT_EQ(file[16], 1);
    EXPECT_EQ(static_cast<std::size_t>(at(file, 8)), file.size() - 32);
    Bytes out(static_cast<std::size_t>(at(file, 12)));
    // In: the room in out, taken from the announced size. Out: the bytes really inflated, which
    // must be the same number.
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, file.data() + 32, static_cast<uLong>(file.size() - 32)), Z_OK);
    EXPECT_EQ(size, out.size());
    return out;
}

// The order here is width first, unlike in the file. The expected values in the tests are
// brace-initialised by position, so moving a field would silently change their meaning.
struct Header {
    std::int32_t width, height, format, original_width, original_height;
    int uses_alpha;
    std::int32_t data_size;
};

Header header_of(const Bytes& t) {
    // Width sits at 12 and height at 8, original width at 24 and original height at 20. The alpha
    // flag is a single byte, so it is not read with at().
    return {at(t, 12), at(t, 8), at(t, 16), at(t, 24), at(t, 20), t[28], at(t, 108)};
}

TEST(VntexWriter, DefaultsPadAndPackAnOpaquePicture) {
    const Rgba picture = ramp(100, 60);
    const Bytes file = write_vntex(test::document_of(picture));
    // The size before deflating: 100x60 is padded to 128x64, which makes 124 + 128 * 64 * 3 =
    // 24700 bytes.
    EXPECT_EQ(at(file, 12), 24700);
    const Bytes t = inflated(file);
    ASSERT_EQ(t.size(), 24700u);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 6), "VNTXTR");
    const Header h = header_of(t);
    EXPECT_EQ(h.height, 64);
    EXPECT_EQ(h.width, 128);
    EXPECT_EQ(h.format, 5121);
    EXPECT_EQ(h.original_height, 60);
    EXPECT_EQ(h.original_width, 100);
    EXPECT_EQ(h.uses_alpha, 0);
    EXPECT_EQ(h.data_size, 24576);
    // This byte is 0 for plain pixels and 1 in the embedded JPEG test below.
    EXPECT_EQ(t[29], 0);
    EXPECT_EQ(at(t, 32), 1);
    EXPECT_EQ(at(t, 100), 64);
    EXPECT_EQ(at(t, 104), 128);
    // These gaps and the two ranges below belong to no field and must be zero. Together with the
    // fields checked above they account for the whole 124-byte header.
    for (std::size_t i : {6u, 7u, 30u, 31u}) {
        EXPECT_EQ(t[i], 0) << i;
    }
    for (std::size_t i = 36; i < 100; ++i) {
        ASSERT_EQ(t[i], 0) << i;
    }
    for (std::size_t i = 112; i < 124; ++i) {
        ASSERT_EQ(t[i], 0) << i;
    }
    // Rows bottom-up: the last stored row is the picture's top row; the
    // padding (right columns, bottom rows of the picture area) is zero.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            // Picture row y is stored as row 63 - y. The top left pixel, x 0 and y 0, is thus at
            // 124 + 63 * 128 * 3 = 24316.
            const std::size_t o = 124 + (static_cast<std::size_t>(63 - y) * 128 + static_cast<std::size_t>(x)) * 3;
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t expected =
                    x < 100 && y < 60 ? picture.pixels[(static_cast<std::size_t>(y) * 100 + x) * 4 + c] : 0;
                ASSERT_EQ(t[o + c], expected) << x << "," << y << "," << c;
            }
        }
    }
    const FormatReadResult back = read_vntex(file);
    EXPECT_EQ(back.document.width(), 100);
    EXPECT_EQ(back.document.height(), 60);
    // Exact equality is possible because 8-bit RGB loses nothing, the recorded 100x60 cuts the
    // padding off again, and the picture was opaque.
    EXPECT_EQ(test::rgba_of(back.document.layers().front().pixels()), picture);
    EXPECT_EQ(back.document.metadata().text_entries.at("velmor.vntex.compressed"), "1");
}

TEST(VntexWriter, StoredSizeFormatAndAlphaFollowTheOptions) {
    struct Case {
        const char* label;
        Rgba picture;
        WriteOptions options;
        Header expected;
    };
    Rgba one_translucent = ramp(5, 3);
    // Index 3 is the first pixel's alpha. 254 is the smallest step away from opaque, and one such
    // pixel must be enough to store alpha for the whole texture.
    one_translucent.pixels[3] = 254;
    // The three flags that end the options are square, forced alpha and the VNPACK wrapper.
    // Stretch records the new 128x64 as the original size, because the picture itself was
    // resampled; none and pad record 100x60. Square takes the longer side: 100 without padding,
    // 128 with it. Under rgba4444 an opaque picture is stored as 33635 and a translucent one as
    // 32819, both with two bytes per pixel. A JPEG request with alpha ends up as 5121 with four
    // bytes per pixel, so it needs no encoder.
    const Case cases[] = {
        {"stretch", ramp(100, 60), {Encoding::rgba8, 90, PowerOfTwo::stretch, false, false, false},
         {128, 64, 5121, 128, 64, 0, 128 * 64 * 3}},
        {"none square", ramp(100, 60), {Encoding::rgba8, 90, PowerOfTwo::none, true, false, false},
         {100, 100, 5121, 100, 60, 0, 100 * 100 * 3}},
        {"pad square", ramp(100, 60), {Encoding::rgba8, 90, PowerOfTwo::pad, true, false, false},
         {128, 128, 5121, 100, 60, 0, 128 * 128 * 3}},
        {"1x1", ramp(1, 1), {Encoding::rgba8, 90, PowerOfTwo::pad, false, false, false}, {1, 1, 5121, 1, 1, 0, 3}},
        {"force alpha", ramp(5, 3), {Encoding::rgba8, 90, PowerOfTwo::pad, false, true, false},
         {8, 4, 5121, 5, 3, 1, 8 * 4 * 4}},
        {"rgba8 alpha", one_translucent, {Encoding::rgba8, 90, PowerOfTwo::pad, false, false, false},
         {8, 4, 5121, 5, 3, 1, 8 * 4 * 4}},
        {"565", ramp(5, 3), {Encoding::rgba4444, 90, PowerOfTwo::pad, false, false, false},
         {8, 4, 33635, 5, 3, 0, 8 * 4 * 2}},
        {"4444", one_translucent, {Encoding::rgba4444, 90, PowerOfTwo::pad, false, false, false},
         {8, 4, 32819, 5, 3, 1, 8 * 4 * 2}},
        {"jpeg with alpha", one_translucent, {Encoding::jpeg, 90, PowerOfTwo::pad, false, false, false},
         {8, 4, 5121, 5, 3, 1, 8 * 4 * 4}},
    };
    for (const Case& c : cases) {
        // Passing null for the notices is allowed, even in the jpeg case, which has one to give.
        const Bytes t = write_vntex(test::document_of(c.picture), c.options, nullptr);
        ASSERT_EQ(std::string(t.begin(), t.begin() + 6), "VNTXTR") << c.label;
        const Header h = header_of(t);
        EXPECT_EQ(h.width, c.expected.width) << c.label;
        EXPECT_EQ(h.height, c.expected.height) << c.label;
        EXPECT_EQ(h.format, c.expected.format) << c.label;
        EXPECT_EQ(h.original_width, c.expected.original_width) << c.label;
        EXPECT_EQ(h.original_height, c.expected.original_height) << c.label;
        EXPECT_EQ(h.uses_alpha, c.expected.uses_alpha) << c.label;
        EXPECT_EQ(h.data_size, c.expected.data_size) << c.label;
        EXPECT_EQ(t.size(), 124u + static_cast<std::size_t>(c.expected.data_size)) << c.label;

        const FormatReadResult back = read_vntex(t);
        EXPECT_EQ(back.document.width(), c.expected.original_width) << c.label;
        EXPECT_EQ(back.document.metadata().text_entries.at("velmor.vntex.compressed"), "0") << c.label;
        // Pixels are compared just where they survive unchanged: stretching resamples them, and
        // 16-bit words drop low bits.
        if (c.options.power_of_two == PowerOfTwo::pad && c.options.encoding == Encoding::rgba8) {
            EXPECT_EQ(test::rgba_of(back.document.layers().front().pixels()), c.picture) << c.label;
        }
    }
    // An opaque picture with forced alpha, sent through the wrapper too, must come back with the
    // option recorded so that it can be written the same way again.
    const FormatReadResult forced =
        read_vntex(write_vntex(test::document_of(ramp(2, 2)), {Encoding::rgba8, 90, PowerOfTwo::pad, false, true, true},
                               nullptr));
    EXPECT_EQ(forced.document.metadata().text_entries.at("velmor.vntex.forceAlpha"), "1");
}

TEST(VntexWriter, SixteenBitWordsAreRoundedAndLittleEndian) {
    struct Case {
        std::array<std::uint8_t, 4> colour;
        bool force_alpha;
        std::uint8_t low, high;
    };
    // Channels are rounded to the nearest step, not cut off. For 5 bits, 4 * 31 / 255 = 0.49 gives
    // 0 and 5 * 31 / 255 = 0.61 gives 1; for 6 bits, 2 gives 0.49 and 3 gives 0.74. The last case
    // is therefore 1 << 11 | 1 << 5 = 0x0820, stored as 20 08, where dropping the low bits would
    // have given 0.
    const Case cases[] = {
        {{255, 255, 255, 136}, false, 0xF8, 0xFF},   // 4:4:4:4, alpha 136 → 8
        {{0x11, 0x88, 0x08, 255}, true, 0x0F, 0x18},  // 1, 8, 0, 15
        {{255, 0, 0, 255}, false, 0x00, 0xF8},        // 5:6:5 red
        {{4, 2, 255, 255}, false, 0x1F, 0x00},        // 4 → 0, 2 → 0
        {{5, 3, 0, 255}, false, 0x20, 0x08},          // 5 → 1, 3 → 1
    };
    for (const Case& c : cases) {
        const Bytes t = write_vntex(test::document_of(filled(1, 1, c.colour)),
                                    {Encoding::rgba4444, 90, PowerOfTwo::pad, false, c.force_alpha, false}, nullptr);
        // The 124-byte header and one 16-bit word; the two reads below depend on it.
        ASSERT_EQ(t.size(), 126u);
        EXPECT_EQ(t[124], c.low) << int{c.colour[0]};
        EXPECT_EQ(t[125], c.high) << int{c.colour[0]};
    }
}

TEST(VntexWriter, StretchResamplesBilinearly) {
    const Rgba picture = ramp(3, 5);
    const Bytes t = write_vntex(test::document_of(picture),
                                {Encoding::rgba8, 90, PowerOfTwo::stretch, false, false, false}, nullptr);
    // The reference is made with the same resampler from an RGBA copy of the picture. 3x5 goes to
    // the next powers of two, 4x8, so both directions are enlarged by different ratios.
    PixelBuffer flat(3, 5, PixelFormat::rgba8());
    std::copy(picture.pixels.begin(), picture.pixels.end(), flat.data().begin());
    const Rgba expected = test::rgba_of(resample_pixels(flat, 4, 8, ResampleMethod::bilinear));
    EXPECT_EQ(test::rgba_of(read_vntex(t).document.layers().front().pixels()), expected);
}

TEST(VntexWriter, OversizedTexturesAndEmptyDocumentsAreRefused) {
    struct Case {
        int width;
        WriteOptions options;
        const char* size;
    };
    // Padding 270000 gives 524288, since 262144 is too small. 16385 is the first square side over
    // the pixel limit: 16385 * 16385 = 268468225, while 2^28 is 268435456. The message names the
    // size that would be stored, not the picture's.
    const Case cases[] = {
        {270000, {}, "524288x1"},
        {300001, {Encoding::rgba8, 90, PowerOfTwo::none, false, false, true}, "300001x1"},
        // Squaring keeps each side small but the pixel count above 2^28.
        {100000, {Encoding::rgba8, 90, PowerOfTwo::pad, true, false, true}, "131072x131072"},
        {16385, {Encoding::rgba8, 90, PowerOfTwo::none, true, false, true}, "16385x16385"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::error_of([&] {
                      (void)write_vntex(test::document_of(filled(c.width, 1, {1, 2, 3, 255})), c.options, nullptr);
                  }),
                  std::string("Vantor texture would be ") + c.size + ", larger than the supported size");
    }
    // Padded to 262144, this width is still accepted, so the limit on a side lies between that and
    // 300001.
    const Bytes accepted = write_vntex(test::document_of(filled(200000, 1, {1, 2, 3, 255})));
    EXPECT_EQ(header_of(inflated(accepted)).width, 262144);
    EXPECT_EQ(test::error_of([] { (void)write_vntex(Document(0, 4, PixelFormat::rgba8())); }),
              "Cannot write an empty document as a Vantor texture");
}

// Stands in for the application's encoder. It expects tightly packed RGB rows, three bytes per
// pixel, from the top down.
std::vector<std::uint8_t> stb_jpeg(const RgbImage& image, int quality) {
    std::vector<std::uint8_t> out;
    // The library hands over its output in pieces, so the callback appends. It takes a plain
    // function pointer, which is why the lambda captures nothing and gets the vector through
    // context.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, image.width, image.height, 3, image.pixels.data(), quality);
    return out;
}

// A global, because an installed encoder is a plain function with no argument to carry state of
// its own.
int g_quality_seen = 0;
std::vector<std::uint8_t> recording_encoder(const RgbImage& image, int quality) {
    g_quality_seen = quality;
    return stb_jpeg(image, quality);
}
// An empty result is how an encoder reports failure to the writer.
std::vector<std::uint8_t> failing_encoder(const RgbImage&, int) { return {}; }

// The destructor sets null rather than the encoder found before, so guards must not be nested. A
// test may swap the encoder while the guard lives; it is cleared all the same.
struct EncoderGuard {
    explicit EncoderGuard(JpegEncoder encoder) { set_jpeg_encoder(encoder); }
    ~EncoderGuard() { set_jpeg_encoder(nullptr); }
};

TEST(VntexWriter, JpegNeedsTheInstalledEncoderUnlessTransparencyForcesRgba) {
    const WriteOptions jpeg{Encoding::jpeg, 90, PowerOfTwo::pad, false, false, false};
    // Cleared first so that the outcome does not depend on what ran earlier in the process.
    set_jpeg_encoder(nullptr);
    EXPECT_FALSE(has_jpeg_encoder());
    EXPECT_EQ(test::error_of([&] { (void)write_vntex(test::document_of(ramp(4, 4)), jpeg, nullptr); }),
              "JPEG-encoded Vantor textures need the application's JPEG encoder, which is not installed");

    Rgba translucent = ramp(4, 4);
    // Index 7 is the second pixel's alpha.
    translucent.pixels[7] = 10;
    std::vector<std::string> notices{"earlier"};
    // Still no encoder installed: the check for transparency has to come before the one for the
    // encoder, or this write would throw. The notice is appended, and the entry already in the
    // list stays.
    const Bytes t = write_vntex(test::document_of(translucent), jpeg, &notices);
    EXPECT_EQ(header_of(t).format, 5121);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1],
              "Texture uses transparency, so it was written as lossless RGBA instead of JPEG (VNPack's rule)");

    const EncoderGuard guard(&failing_encoder);
    EXPECT_TRUE(has_jpeg_encoder());
    EXPECT_EQ(test::error_of([&] { (void)write_vntex(test::document_of(ramp(4, 4)), jpeg, nullptr); }),
              "The JPEG encoder produced no data for the Vantor texture");
    set_jpeg_encoder(&recording_encoder);
    // Quality is clamped to 1 to 100 before the encoder sees it; 55 passes through unchanged.
    for (const auto& [given, seen] : {std::pair{0, 1}, std::pair{150, 100}, std::pair{55, 55}}) {
        WriteOptions options = jpeg;
        options.jpeg_quality = given;
        (void)write_vntex(test::document_of(ramp(4, 4)), options, nullptr);
        EXPECT_EQ(g_quality_seen, seen) << given;
    }
}

TEST(VntexWriter, EmbeddedJpegIsReadByImageMagickAndByOurReader) {
    const EncoderGuard guard(&stb_jpeg);
    const Rgba picture = filled(100, 60, {200, 40, 90, 255});
    const Bytes file =
        write_vntex(test::document_of(picture), {Encoding::jpeg, 95, PowerOfTwo::pad, false, false, true}, nullptr);
    const Bytes t = inflated(file);
    const Header h = header_of(t);
    EXPECT_EQ(h.format, 20000000);
    EXPECT_EQ(h.uses_alpha, 0);
    EXPECT_EQ(t[29], 1);
    ASSERT_EQ(t.size(), 124u + static_cast<std::size_t>(h.data_size));
    // The payload is a complete JPEG file, so it can be cut out and given to other programs as it
    // is.
    const Bytes jpeg(t.begin() + 124, t.end());
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    const test::ScratchFolder folder("vntex-writer-jpeg");
    test::write_bytes(folder / "payload.jpg", jpeg);
    const test::CommandOutput identified =
        test::run_command("/usr/bin/identify -format '%m %w %h' " + test::shell_quoted(folder / "payload.jpg"));
    // The JPEG covers the padded 128x64, not the 100x60 picture.
    EXPECT_EQ(identified.text, "JPEG 128 64");
    const Rgba magick = test::magick_rgba(folder / "payload.jpg");
    ASSERT_EQ(magick.width, 128);
    // Top-down: the picture's corner keeps its colour, the padding is black.
    EXPECT_NEAR(magick.pixels[(10 * 128 + 10) * 4 + 0], 200, 6);
    // Up to 6 off is allowed because JPEG is lossy. The sample at 10, 10 would miss the picture's
    // edge effects, and unlike raw pixels these rows are not stored bottom-up.
    EXPECT_NEAR(magick.pixels[(10 * 128 + 10) * 4 + 1], 40, 6);
    // Column 120 and row 62 are both outside the 100x60 picture.
    EXPECT_NEAR(magick.pixels[(62 * 128 + 120) * 4 + 0], 0, 6);

    const FormatReadResult back = read_vntex(file);
    EXPECT_EQ(back.document.width(), 100);
    EXPECT_EQ(back.document.height(), 60);
    EXPECT_EQ(back.document.metadata().text_entries.at("velmor.vntex.encoding"), "jpeg");
    const Rgba ours = test::rgba_of(back.document.layers().front().pixels());
    // The reader has cropped to 100 columns, so the stride is 100 here and not 128. Offset 2 is
    // blue, 90 in the source.
    EXPECT_NEAR(ours.pixels[(30 * 100 + 50) * 4 + 2], 90, 6);
}

TEST(VntexWriter, FileWriteAndRegistryGiveTheSameBytes) {
    const Document document = test::document_of(ramp(9, 7));
    const test::ScratchFolder folder("vntex-writer-file");
    write_vntex_file(document, folder / "out.vntex", WriteOptions{}, nullptr);
    // Three ways of asking for the defaults, namely WriteOptions{} with a path, the short overload
    // and the registry's handler below, must agree byte for byte.
    EXPECT_EQ(test::read_bytes(folder / "out.vntex"), write_vntex(document));
    const FormatReadResult back = read_vntex_file(folder / "out.vntex");
    EXPECT_EQ(test::rgba_of(back.document.layers().front().pixels()), ramp(9, 7));
    const FormatHandler* handler = builtin_format_registry().find_by_extension("vntex");
    ASSERT_NE(handler, nullptr);
    // Stops the test before an unset write function would be called.
    ASSERT_TRUE(handler->write);
    EXPECT_EQ(handler->write(document), write_vntex(document));
}

TEST(VntexWriter, Tokens) {
    // Tokens are matched case-sensitively, and an unknown one gives no value instead of a default.
    // In the other direction, a value outside the enum falls back to the token of the default:
    // rgba8 or pad.
    EXPECT_EQ(encoding_from_token("rgba4444"), Encoding::rgba4444);
    EXPECT_EQ(encoding_from_token("jpeg"), Encoding::jpeg);
    EXPECT_EQ(encoding_from_token("RGBA8"), std::nullopt);
    EXPECT_EQ(encoding_token(static_cast<Encoding>(9)), "rgba8");
    EXPECT_EQ(power_of_two_from_token("stretch"), PowerOfTwo::stretch);
    EXPECT_EQ(power_of_two_from_token("Pad"), std::nullopt);
    EXPECT_EQ(power_of_two_token(static_cast<PowerOfTwo>(7)), "pad");
    for (const auto& [value, expected] : {std::pair{-3, 1}, std::pair{1, 1}, std::pair{3, 4}, std::pair{64, 64},
                                          std::pair{65, 128}}) {
        // Zero-or-less input is covered by -3, which gives 1. Exact powers stay as they are, so 64
        // is kept while 65 goes up to 128.
        EXPECT_EQ(next_power_of_two(value), expected) << value;
    }
}

}  // namespace
}  // namespace velmor::vntex
