/*
 * Checks AVIF reading end to end: fixtures are encoded in memory, sometimes altered in their
 * signalling, transforms or raw bytes, then read back and compared with the values that produced
 * them. The helpers turn exceptions into strings and samples of differing depth into doubles, so
 * one comparison style serves 8-bit, 16-bit and float documents. Tests whose result depends on the
 * deep-editing switch set it through a scoped object, because that override outlives a single
 * read. The last test needs no file and pins the mapping of encoder settings, default frame names
 * and thread count bounds.
 */
#include "formats/avif/avif_codec.h"
#include "formats/avif/avif_library_p.h"

#include "avif_fixture.h"

#include "core/model/sample_access.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::avif {
namespace {

using testing::encode;
using testing::make_image;

// Only std::runtime_error is turned into text; another exception type escapes and fails the test.
// A call that succeeds yields "no error", which matches none of the expected messages.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Restores the deep-editing switch when a test ends.
class DeepEditing {
public:
    // The override lasts as long as the object, so it needs a named variable in its own block; an
    // unnamed temporary would be undone at the end of its statement.
    explicit DeepEditing(bool enabled) { set_deep_editing_override(enabled); }
    // Clears the override instead of putting back an earlier one, so nested instances would not
    // return to the outer setting. The tests use them one after another.
    ~DeepEditing() { set_deep_editing_override(std::nullopt); }
    // A copy would clear the override a second time, possibly while another instance still relies
    // on it.
    DeepEditing(const DeepEditing&) = delete;
    DeepEditing& operator=(const DeepEditing&) = delete;
};

// Returns the stored numbers without normalising them: 0..255 for u8, 0..65535 for u16, and the
// float itself for f32. Doubles hold all of these exactly, so EXPECT_EQ is valid. Four interleaved
// channels are assumed; with fewer, the loop would read into the next pixel.
std::array<double, 4> pixel(const PixelBuffer& pixels, int x, int y) {
    std::array<double, 4> result{};
    const std::uint8_t* p = pixels.pixel(x, y);
    for (int c = 0; c < 4; ++c) {
        switch (pixels.format().depth) {
        case BitDepth::u8: result[std::size_t(c)] = p[c]; break;
        case BitDepth::u16: {
            std::uint16_t v;
            // The pointer is to bytes, so memcpy reads the wider sample without alignment or
            // aliasing trouble; channel c starts at byte 2 * c here and at 4 * c for floats.
            std::memcpy(&v, p + 2 * c, 2);
            result[std::size_t(c)] = v;
            break;
        }
        case BitDepth::f32: {
            float v;
            std::memcpy(&v, p + 4 * c, 4);
            result[std::size_t(c)] = v;
            break;
        }
        }
    }
    return result;
}

// Looks at layer 0 only, which is the whole picture for a still image but the last frame of a
// sequence.
std::array<double, 4> pixel(const Document& document, int x, int y) {
    return pixel(document.layers().at(0).pixels(), x, y);
}

// Distinct 8-bit values per pixel and channel.
std::array<std::uint16_t, 4> pattern(int x, int y) {
    // The first channel differs for each pixel as long as y stays below 20, so swapped axes or a
    // wrong row stride show up. In the largest use, 8 x 8, pixel (7, 7) gives 147, 130, 49 and
    // 241, all within 8 bits.
    return {static_cast<std::uint16_t>(x * 20 + y), static_cast<std::uint16_t>(200 - x * 3 - y * 7),
            static_cast<std::uint16_t>(x * y % 256), static_cast<std::uint16_t>(255 - x - y)};
}

// Builds an ftyp box whose declared size need not match its real length, which lets tests describe
// truncated or short boxes. brands holds the major brand, four minor version bytes and then the
// compatible brands.
std::vector<std::uint8_t> file_type_box(const std::string& brands, std::uint32_t declared_size) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Box sizes are big-endian: 20 becomes the bytes 0, 0, 0, 0x14.
        text[std::size_t(i)] = static_cast<char>((declared_size >> (24 - 8 * i)) & 0xFF);
    }
    text += "ftyp";
    text += brands;
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(AvifReadTest, ExtensionsAndSignature) {
    EXPECT_EQ(avif_extensions(), (std::vector<std::string>{"avif", "avifs"}));
    for (const char* yes : {"avif", ".AVIF", "avifs", ".Avifs"}) {
        EXPECT_TRUE(is_avif_extension(yes)) << yes;
    }
    for (const char* no : {"", "av", "heic", ".avi"}) {
        EXPECT_FALSE(is_avif_extension(no)) << no;
    }
    EXPECT_TRUE(is_available());
    // The declared size includes the 8 header bytes, so a major brand plus minor version makes 16,
    // and each compatible brand adds 4. Strings are built with an explicit length because their
    // zero bytes would otherwise end them early. The entries declaring 18 and 12 bytes, and the
    // one with a byte missing, must be refused although their major brand is "avif".
    const struct {
        std::vector<std::uint8_t> bytes;
        bool expected;
    } cases[] = {
        {file_type_box(std::string("avif\0\0\0\0", 8), 16), true},
        {file_type_box(std::string("avis\0\0\0\0", 8), 16), true},
        {file_type_box(std::string("mif1\0\0\0\0avif", 12), 20), true},
        {file_type_box(std::string("mif1\0\0\0\0miafavis", 16), 24), true},
        // The brand lies beyond the box.
        {file_type_box(std::string("mif1\0\0\0\0miafavif", 16), 20), false},
        {file_type_box(std::string("mif1\0\0\0\0heic", 12), 20), false},
        // The minor version is not a brand.
        {file_type_box(std::string("mif1avif", 8), 16), false},
        {file_type_box(std::string("avif\0\0\0\0", 8), 18), false},
        {file_type_box(std::string("avif\0\0\0\0", 8), 12), false},
        {file_type_box(std::string("avif\0\0\0", 7), 16), false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff(c.bytes), c.expected) << std::string(c.bytes.begin(), c.bytes.end());
    }
}

TEST(AvifReadTest, Errors) {
    // Forty zero bytes carry no ftyp box, so the signature check rejects them with its own
    // message.
    EXPECT_EQ(error_of([] { (void)read_avif(std::vector<std::uint8_t>(40, 0)); }), "This file is not an AVIF image");
    const auto bare = file_type_box(std::string("avif\0\0\0\0mif1", 12), 20);
    // This box passes the signature check but nothing follows it, so the failure comes from a
    // later stage. rfind with position 0 tests for a prefix, leaving the detail after the colon
    // open.
    EXPECT_EQ(error_of([&] { (void)read_avif(bare); }).rfind("The AVIF file is damaged or not supported: ", 0), 0u);

    // Truncation anywhere fails cleanly.
    const auto image = make_image(8, 8, 8, pattern, true);
    const std::vector<std::uint8_t> file = encode(*image);
    // The cuts keep little more than the start, a third, and all but the last 10 bytes. Depending
    // on where data runs out, either parsing or decoding reports the failure, so both prefixes are
    // accepted.
    for (std::size_t keep : {std::size_t{20}, file.size() / 3, file.size() - 10}) {
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
        const std::string error = error_of([&] { (void)read_avif(cut); });
        EXPECT_TRUE(error.rfind("The AVIF file is damaged or not supported", 0) == 0 ||
                    error.rfind("The AVIF image could not be decoded", 0) == 0)
            << keep << ": " << error;
    }
}

TEST(AvifReadTest, HugeHeaderSizesAreRefusedWithoutDecoding) {
    const auto image = make_image(4, 4, 8, pattern, false);
    std::vector<std::uint8_t> file = encode(*image);
    const std::string key = "ispe";
    const auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
    // Without a match the writes below would land past the end of the file buffer.
    ASSERT_NE(at, file.end());
    // Version and flags, then width and height: 20000 × 20000.
    const auto offset = static_cast<std::size_t>(at - file.begin()) + 8;
    // The match points at the box type; 4 bytes of type and 4 of version and flags put width at +8
    // and height at +12. Both are big-endian, and 0x4E20 is 20000, so the header claims 400
    // million pixels while the data still holds 4 x 4.
    for (std::size_t field : {offset, offset + 4}) {
        file[field] = 0;
        file[field + 1] = 0;
        file[field + 2] = 0x4E;
        file[field + 3] = 0x20;
    }
    const std::string error = error_of([&] { (void)read_avif(file); });
    // Either the reader's own size limit or the container parser may object first, so both
    // messages pass.
    EXPECT_TRUE(error == "The AVIF image is too large to open" ||
                error.rfind("The AVIF file is damaged or not supported", 0) == 0)
        << error;
}

// Equality is exact because the fixture is encoded losslessly. The unequal, odd sides 7 and 5
// expose swapped axes and row stride errors, and the image without alpha must come back with alpha
// 255.
TEST(AvifReadTest, EightBitRoundTripKeepsEveryPixel) {
    for (bool alpha : {false, true}) {
        const auto image = make_image(7, 5, 8, pattern, alpha);
        const ReadResult read = read_avif_detailed(encode(*image), {});
        const Document& document = read.document;
        ASSERT_EQ(document.layers().size(), 1u);
        EXPECT_EQ(document.layers()[0].name(), "Background");
        EXPECT_EQ(document.width(), 7);
        EXPECT_EQ(document.height(), 5);
        EXPECT_EQ(document.format(), PixelFormat::rgba8());
        EXPECT_EQ(document.color_state().depth, BitDepth::u8);
        EXPECT_TRUE(document.color_state().icc_profile.empty());
        EXPECT_EQ(document.print_settings().horizontal_resolution, 72.0);
        EXPECT_EQ(document.print_settings().vertical_resolution, 72.0);
        EXPECT_TRUE(read.warnings.empty());
        // This file has no ICC profile; the ICC case in the HDR test expects the opposite value.
        EXPECT_FALSE(read.pixels_in_file_space);
        EXPECT_TRUE(read.orientation_applied);
        EXPECT_EQ(read.frame_count, 1);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const auto expected = pattern(x, y);
                EXPECT_EQ(pixel(document, x, y), (std::array<double, 4>{double(expected[0]), double(expected[1]),
                                                                         double(expected[2]),
                                                                         alpha ? double(expected[3]) : 255.0}))
                    << x << "," << y;
            }
        }
    }
}

// The same file is read twice: with the switch on, samples widen to 16 bits, and with it off they
// are reduced to 8.
TEST(AvifReadTest, TenBitImagesFollowTheDeepEditingSwitch) {
    const auto ten_bit = [](int x, int) {
        const auto v = static_cast<std::uint16_t>(x * 341);  // 0, 341, 682, 1023
        return std::array<std::uint16_t, 4>{v, v, v, 1023};
    };
    const auto image = make_image(4, 1, 10, ten_bit, false);
    const std::vector<std::uint8_t> file = encode(*image);
    {
        DeepEditing deep(true);
        const Document document = read_avif(file).document;
        EXPECT_EQ(document.format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
        EXPECT_EQ(document.color_state().depth, BitDepth::u16);
        for (int x = 0; x < 4; ++x) {
            // Scaling runs from 0..1023 to 0..65535, so 341 becomes 21845. The tolerance of 1
            // leaves room for rounding.
            EXPECT_NEAR(pixel(document, x, 0)[0], x * 341 * 65535.0 / 1023.0, 1.0) << x;
        }
        // The fixture was built without alpha, so this is the opaque value filled in by the
        // reader.
        EXPECT_EQ(pixel(document, 3, 0)[3], 65535.0);
    }
    {
        DeepEditing deep(false);
        const Document document = read_avif(file).document;
        EXPECT_EQ(document.format(), PixelFormat::rgba8());
        // 682 * 255 / 1023 is 170.
        EXPECT_NEAR(pixel(document, 2, 0)[0], 682 * 255.0 / 1023.0, 1.0);
    }
}

// Makes a 2 x 1 12-bit file with a grey pixel of the given code on the left and black on the
// right. Equal channels keep the expected results independent of the conversion between colour
// primaries.
std::vector<std::uint8_t> hdr_file(avifTransferCharacteristics transfer, std::uint16_t signal,
                                   const std::vector<std::uint8_t>& icc = {}) {
    const auto image = make_image(
        2, 1, 12, [&](int x, int) {
            const std::uint16_t v = x == 0 ? signal : 0;
            return std::array<std::uint16_t, 4>{v, v, v, 4095};
        },
        false);
    // Retagging after make_image changes how the codes are interpreted, not the codes themselves,
    // so signal reaches the file unchanged. It has to happen before encode.
    image->transferCharacteristics = transfer;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT2020;
    if (!icc.empty()) {
        avifImageSetProfileICC(image.get(), icc.data(), icc.size());
    }
    return encode(*image);
}

TEST(AvifReadTest, HdrBecomesLinearFloatsOrToneMappedBytes) {
    // 12-bit PQ code 2376 is about 203 cd/m², the reference white.
    const std::vector<std::uint8_t> pq = hdr_file(AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084, 2376);
    {
        DeepEditing deep(true);
        const ReadResult read = read_avif_detailed(pq, {});
        EXPECT_EQ(read.document.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
        EXPECT_EQ(read.document.color_state().depth, BitDepth::f32);
        EXPECT_TRUE(read.warnings.empty());
        const auto white = pixel(read.document, 0, 0);
        for (int c = 0; c < 3; ++c) {
            // Linear floats are relative to the reference white, so 203 cd/m² must land at 1.0.
            EXPECT_NEAR(white[std::size_t(c)], 1.0, 0.01) << c;
        }
        EXPECT_EQ(white[3], 1.0);
        EXPECT_EQ(pixel(read.document, 1, 0)[0], 0.0);
    }
    {
        DeepEditing deep(false);
        const ReadResult read = read_avif_detailed(pq, {});
        EXPECT_EQ(read.document.format(), PixelFormat::rgba8());
        EXPECT_EQ(read.warnings,
                  (std::vector<std::string>{
                      "This HDR image was tone mapped to 8-bit sRGB; Velmor edits 8 bits per channel."}));
        // Only a lower bound is checked, so the tone curve may be adjusted without breaking the
        // test, while black must remain exactly 0.
        EXPECT_GT(pixel(read.document, 0, 0)[0], 150.0);
        EXPECT_EQ(pixel(read.document, 1, 0)[0], 0.0);
    }
    // HLG at full signal is 1000 cd/m²: 1000 / 203 of the reference white.
    {
        DeepEditing deep(true);
        const Document document = read_avif(hdr_file(AVIF_TRANSFER_CHARACTERISTICS_HLG, 4095)).document;
        // About 4.93, which also shows that highlights above 1.0 are not clipped in the float
        // document.
        EXPECT_NEAR(pixel(document, 0, 0)[1], 1000.0 / 203.0, 0.01);
    }
    // With an ICC profile the image counts as SDR and keeps it.
    {
        DeepEditing deep(true);
        // The smallest profile layout: a 128-byte header followed by a 4-byte tag count of zero.
        // The header needs its big-endian total size at offset 0, the colour space at 16 and the
        // "acsp" signature at 36.
        std::vector<std::uint8_t> icc(132, 0);
        icc[3] = 132;
        std::memcpy(icc.data() + 16, "RGB ", 4);
        std::memcpy(icc.data() + 36, "acsp", 4);
        const ReadResult read = read_avif_detailed(hdr_file(AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084, 2376, icc), {});
        EXPECT_EQ(read.document.format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
        EXPECT_EQ(read.document.color_state().icc_profile, icc);
        EXPECT_TRUE(read.pixels_in_file_space);
        EXPECT_TRUE(read.warnings.empty());
        // The code is merely rescaled, 2376 * 65535 / 4095 or about 38024.7. Decoding it as PQ
        // would give a different number.
        EXPECT_NEAR(pixel(read.document, 0, 0)[0], 2376 * 65535.0 / 4095.0, 1.0);
    }
}

TEST(AvifReadTest, RotationMirrorAndCrop) {
    const int w = 6;
    const int h = 4;
    const auto source = [&](int x, int y) { return pattern(x, y); };
    // Takes the document position first and the source position second. The sources have no alpha,
    // hence the fixed 255.
    const auto expect_pixel = [](const Document& document, int x, int y, int sx, int sy) {
        const auto e = pattern(sx, sy);
        EXPECT_EQ(pixel(document, x, y), (std::array<double, 4>{double(e[0]), double(e[1]), double(e[2]), 255.0}))
            << "at " << x << "," << y << " from " << sx << "," << sy;
    };
    // The angle counts quarter turns anticlockwise, so 1 and 3 exchange width and height while 2
    // keeps them.
    for (std::uint8_t angle : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
        auto image = make_image(w, h, 8, source, false);
        image->transformFlags |= AVIF_TRANSFORM_IROT;
        image->irot.angle = angle;
        const Document document = read_avif(encode(*image)).document;
        const bool swaps = angle != 2;
        // Fatal checks, because the loops below would otherwise read outside a document of the
        // wrong shape.
        ASSERT_EQ(document.width(), swaps ? h : w);
        ASSERT_EQ(document.height(), swaps ? w : h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The loops walk the source and compute where each pixel lands. With w = 6 and
                // angle 1, source (5, 0) goes to (0, 0) and source (0, 0) goes to (0, 5).
                if (angle == 1) expect_pixel(document, y, w - 1 - x, x, y);
                if (angle == 2) expect_pixel(document, w - 1 - x, h - 1 - y, x, y);
                if (angle == 3) expect_pixel(document, h - 1 - y, x, x, y);
            }
        }
        if (angle == 1) {
            // The top-right pixel becomes the top-left one.
            expect_pixel(document, 0, 0, w - 1, 0);
        }
    }
    // Mode 0 exchanges top and bottom, mode 1 left and right. Here x and y are document positions
    // and the source is computed, the reverse of the rotation loops.
    for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
        auto image = make_image(w, h, 8, source, false);
        image->transformFlags |= AVIF_TRANSFORM_IMIR;
        image->imir.mode = mode;
        const Document document = read_avif(encode(*image)).document;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                expect_pixel(document, x, y, mode == 0 ? x : w - 1 - x, mode == 0 ? h - 1 - y : y);
            }
        }
    }
    // A 2 × 2 clean aperture centred in the image.
    {
        auto image = make_image(w, h, 8, source, false);
        // Starts at (2, 1) and spans 2 x 2, leaving margins of 2 and 1 on both sides of the 6 x 4
        // image. libavif turns it into the fractions that the clap property stores.
        avifCropRect rect{2, 1, 2, 2};
        avifDiagnostics diagnostics{};
        ASSERT_TRUE(avifCleanApertureBoxConvertCropRect(&image->clap, &rect, w, h, AVIF_PIXEL_FORMAT_YUV444,
                                                        &diagnostics));
        image->transformFlags |= AVIF_TRANSFORM_CLAP;
        const ReadResult read = read_avif_detailed(encode(*image), {});
        ASSERT_EQ(read.document.width(), 2);
        ASSERT_EQ(read.document.height(), 2);
        EXPECT_TRUE(read.warnings.empty());
        // Opposite corners of the crop, (2, 1) and (3, 2) in the source, fix both its offset and
        // its direction.
        expect_pixel(read.document, 0, 0, 2, 1);
        expect_pixel(read.document, 1, 1, 3, 2);
    }
    // A clean aperture with a zero denominator is ignored with a warning.
    {
        auto image = make_image(w, h, 8, source, false);
        // The fields are numerator and denominator pairs for width, height and the two offsets, so
        // the width reads 2/0. The image must keep its full size.
        image->clap = avifCleanApertureBox{2, 0, 2, 1, 0, 1, 0, 1};
        image->transformFlags |= AVIF_TRANSFORM_CLAP;
        const ReadResult read = read_avif_detailed(encode(*image), {});
        EXPECT_EQ(read.document.width(), w);
        EXPECT_EQ(read.warnings,
                  (std::vector<std::string>{"AVIF: the clean aperture (crop) property was invalid and was ignored"}));
    }
}

TEST(AvifReadTest, SequencesBecomeOneLayerPerFrame) {
    // These pointers own the frames and must outlive the encode call, which receives only raw
    // pointers.
    std::vector<testing::ImagePtr> images;
    for (int frame = 0; frame < 3; ++frame) {
        images.push_back(make_image(
            4, 2, 8, [&](int, int) {
                // Frames are flat greys of 40, 80 and 120, so one sample identifies the frame a
                // layer came from.
                const auto v = static_cast<std::uint16_t>(40 * (frame + 1));
                return std::array<std::uint16_t, 4>{v, v, v, 255};
            },
            false));
    }
    const std::vector<std::uint8_t> file =
        encode({images[0].get(), images[1].get(), images[2].get()}, {100, 100, 1500});

    const ReadResult read = read_avif_detailed(file, {});
    const Document& document = read.document;
    EXPECT_EQ(read.frame_count, 3);
    EXPECT_TRUE(read.warnings.empty());
    ASSERT_EQ(document.layers().size(), 3u);
    // Bottom first: frame 3, frame 2, frame 1 on top.
    EXPECT_EQ(document.layers()[2].name(), "Frame 1 0.1s");
    EXPECT_EQ(document.layers()[1].name(), "Frame 2 0.1s");
    EXPECT_EQ(document.layers()[0].name(), "Frame 3 1.5s");
    // The active layer is the top one, which is the first frame.
    EXPECT_EQ(document.active_layer_id(), document.layers()[2].id());
    EXPECT_EQ(pixel(document.layers()[2].pixels(), 0, 0)[0], 40.0);
    EXPECT_EQ(pixel(document.layers()[0].pixels(), 3, 1)[0], 120.0);
    // The fixture sets no repetition count on the encoder, and the reader is expected to record
    // "0" for that.
    EXPECT_EQ(document.metadata().text_entries.at("avif.loop_count"), "0");

    ReadOptions options;
    // The callback replaces the default names. It receives a frame number starting at 1 and the
    // delay in milliseconds, so the last frame becomes "f3/1500" at layer 0.
    options.frame_name = [](int index, std::uint32_t delay_ms) {
        return "f" + std::to_string(index) + "/" + std::to_string(delay_ms);
    };
    const Document named = read_avif_detailed(file, options).document;
    EXPECT_EQ(named.layers()[0].name(), "f3/1500");
    EXPECT_EQ(named.layers()[2].name(), "f1/100");
}

TEST(AvifReadTest, DamagedLaterFrameKeepsTheFramesBefore) {
    std::vector<testing::ImagePtr> images;
    for (int frame = 0; frame < 4; ++frame) {
        images.push_back(make_image(
            16, 16, 8, [&](int x, int y) {
                // Multiplying y by the frame number makes each frame differ from the one before
                // it. The modulo keeps values in 8 bits: x = 15, y = 15 in the last frame gives
                // 285, stored as 29.
                return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>((x * 16 + y * frame) % 256),
                                                    static_cast<std::uint16_t>(y * 9), 7, 255};
            },
            false));
    }
    std::vector<std::uint8_t> file =
        encode({images[0].get(), images[1].get(), images[2].get(), images[3].get()}, {50, 50, 50, 50});
    // The last frame's data ends the file: overwrite it with garbage.
    for (std::size_t i = file.size() - 12; i < file.size(); ++i) {
        file[i] = 0xFF;
    }
    const ReadResult read = read_avif_detailed(file, {});
    // Whether these bytes count as an error is up to the AV1 decoder; if it accepts them there is
    // no failure to recover from, so the test is skipped.
    if (read.frame_count == 4) {
        GTEST_SKIP() << "the AV1 decoder accepted the damaged frame";
    }
    // One bad frame must neither discard the three good ones nor go unreported.
    EXPECT_EQ(read.frame_count, 3);
    EXPECT_EQ(read.document.layers().size(), 3u);
    EXPECT_EQ(read.warnings,
              (std::vector<std::string>{
                  "AVIF: a frame of the image sequence could not be decoded; the frames before it were imported"}));
}

TEST(AvifReadTest, EncoderSettingsAndNames) {
    // Lossless raises 80 to 100 for colour and alpha. Otherwise quality is clamped to 0..100 and
    // alpha never drops below 90, so 50 gives 50 and 90 while 95 gives 95 twice. Speed is clamped
    // to 0..10, turning 12 into 10 and -1 into 0.
    const struct {
        int quality;
        bool lossless;
        int speed;
        detail::EncoderSettings expected;
    } cases[] = {
        {80, true, 6, {100, 100, 6}},  {50, false, 6, {50, 90, 6}},  {95, false, 12, {95, 95, 10}},
        {-3, false, -1, {0, 90, 0}},   {140, false, 3, {100, 100, 3}},
    };
    for (const auto& c : cases) {
        const detail::EncoderSettings settings = detail::encoder_settings(c.quality, c.lossless, c.speed);
        EXPECT_EQ(settings.quality, c.expected.quality) << c.quality;
        EXPECT_EQ(settings.alpha_quality, c.expected.alpha_quality) << c.quality;
        EXPECT_EQ(settings.speed, c.expected.speed) << c.speed;
    }
    EXPECT_EQ(detail::quantizer_for_quality(100), AVIF_QUANTIZER_LOSSLESS);
    EXPECT_EQ(detail::quantizer_for_quality(0), AVIF_QUANTIZER_WORST_QUALITY);
    // Quantizers run the opposite way to quality, from 0 for lossless to 63 for worst. The
    // expected values fit (100 - quality) * 63 / 100 rounded to nearest: 12.6 gives 13 and 31.5
    // gives 32.
    EXPECT_EQ(detail::quantizer_for_quality(80), 13);
    EXPECT_EQ(detail::quantizer_for_quality(50), 32);
    EXPECT_EQ(detail::default_frame_name(1, 100), "Frame 1 0.1s");
    // A zero delay still gets a suffix, written without decimals.
    EXPECT_EQ(detail::default_frame_name(12, 0), "Frame 12 0s");
    // The count may vary with the machine, so only its limits are checked.
    EXPECT_GE(detail::codec_thread_count(), 1);
    EXPECT_LE(detail::codec_thread_count(), 16);
}

}  // namespace
}  // namespace velmor::avif
