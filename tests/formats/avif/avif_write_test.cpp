/*
 * Encodes small documents to AVIF in memory and checks the result from two sides: libavif parses
 * the container for depth, colour signalling, alpha and metadata, and the project's own reader
 * gives the pixels back. Documents come from a per-pixel function, so the expected colours can be
 * computed again after the round trip instead of being stored. The override that lets deep files
 * open at 16 bits is shared state outside the document, so it is set through a scoped guard.
 */
#include "formats/avif/avif_codec.h"

#include "core/model/sample_access.h"
#include "support/scratch_folder.h"

#include <avif/avif.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::avif {
namespace {

// Turns the outcome of a call into text that can be compared directly. Only std::runtime_error is
// caught; another exception type leaves this helper and fails the test by itself.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Holds the override for one scope. The destructor clears it to nullopt and does not restore an
// earlier value, so guards must not be nested. Copying is deleted because a copy's destructor
// would clear the override early.
class DeepEditing {
public:
    explicit DeepEditing(bool enabled) { set_deep_editing_override(enabled); }
    ~DeepEditing() { set_deep_editing_override(std::nullopt); }
    DeepEditing(const DeepEditing&) = delete;
    DeepEditing& operator=(const DeepEditing&) = delete;
};

using PixelFunction = std::function<std::array<std::uint16_t, 4>(int x, int y)>;

// The pixel function returns values on the scale of the chosen depth: 0 to 255 for u8, 0 to 65535
// for u16. In the 8-bit case larger values are cut to their low byte, so 270 would become 14.
Document make_document(int width, int height, BitDepth depth, const PixelFunction& pixel) {
    const PixelFormat format = with_bit_depth(PixelFormat::rgba8(), depth);
    Document document(width, height, format);
    // The depth is kept in the colour state as well as in the pixel format; both are set to the
    // same value.
    document.color_state().depth = depth;
    PixelBuffer pixels(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto value = pixel(x, y);
            std::uint8_t* p = pixels.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                if (depth == BitDepth::u16) {
                    std::memcpy(p + 2 * c, &value[std::size_t(c)], 2);
                } else {
                    p[c] = static_cast<std::uint8_t>(value[std::size_t(c)]);
                }
            }
        }
    }
    document.add_pixel_layer("Background", std::move(pixels));
    return document;
}

// Reads the first layer only, and x and y count from that layer's own corner. Samples come back
// unscaled, so the caller must know which depth to expect.
std::array<int, 4> pixel_at(const Document& document, int x, int y) {
    const PixelBuffer& pixels = document.layers().at(0).pixels();
    std::array<int, 4> result{};
    for (int c = 0; c < 4; ++c) {
        if (pixels.format().depth == BitDepth::u16) {
            std::uint16_t v;
            std::memcpy(&v, pixels.pixel(x, y) + 2 * c, 2);
            result[std::size_t(c)] = v;
        } else {
            result[std::size_t(c)] = pixels.pixel(x, y)[c];
        }
    }
    return result;
}

// Stays within a byte for the sizes used here. At (8, 5), the last pixel of a 9 by 6 image, it
// gives 245, 209 and 280 % 256 = 24. A tenth column would push red to 270.
std::array<std::uint16_t, 4> pattern(int x, int y) {
    return {static_cast<std::uint16_t>(x * 30 + y), static_cast<std::uint16_t>(250 - x * 2 - y * 5),
            static_cast<std::uint16_t>((x * y * 7) % 256), 255};
}

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const noexcept { avifDecoderDestroy(decoder); }
};

// What libavif itself reads from the container, metadata included.
struct Parsed {
    bool alpha = false;
    int depth = 0;
    int primaries = 0;
    int transfer = 0;
    int matrix = 0;
    std::vector<std::uint8_t> icc;
    std::size_t exif_size = 0;
    std::size_t xmp_size = 0;
};

// Reads headers only; no pixels are decoded. The decoder reads straight from the caller's bytes
// and owns the image, so everything needed is copied out before it is destroyed. EXPECT is used
// because ASSERT cannot return from a function with a result.
Parsed parse(const std::vector<std::uint8_t>& file) {
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    EXPECT_EQ(avifDecoderSetIOMemory(decoder.get(), file.data(), file.size()), AVIF_RESULT_OK);
    EXPECT_EQ(avifDecoderParse(decoder.get()), AVIF_RESULT_OK);
    const avifImage& image = *decoder->image;
    Parsed parsed;
    parsed.alpha = decoder->alphaPresent;
    parsed.depth = static_cast<int>(image.depth);
    parsed.primaries = image.colorPrimaries;
    parsed.transfer = image.transferCharacteristics;
    parsed.matrix = image.matrixCoefficients;
    parsed.icc.assign(image.icc.data, image.icc.data + image.icc.size);
    parsed.exif_size = image.exif.size;
    parsed.xmp_size = image.xmp.size;
    return parsed;
}

// Builds a bare ICC profile: a 128-byte header and a tag count of zero. The size field is
// big-endian, so 132 goes into its last byte. The space must have four characters, hence the
// trailing blank in "RGB ".
std::vector<std::uint8_t> profile_of(const char* space) {
    std::vector<std::uint8_t> icc(132, 0);
    icc[3] = 132;
    std::memcpy(icc.data() + 12, "mntr", 4);
    std::memcpy(icc.data() + 16, space, 4);
    std::memcpy(icc.data() + 36, "acsp", 4);
    return icc;
}

TEST(AvifWriteTest, LosslessRoundTrip) {
    const Document document = make_document(9, 6, BitDepth::u8, pattern);
    WriteOptions options;
    options.lossless = true;
    options.speed = 10;
    const std::vector<std::uint8_t> file = write_avif(document, options);
    EXPECT_TRUE(sniff(file));
    const Parsed parsed = parse(file);
    EXPECT_FALSE(parsed.alpha);
    EXPECT_EQ(parsed.depth, 8);
    // The identity matrix stores RGB directly, which avoids the rounding of a YCbCr conversion and
    // makes the exact comparison below possible.
    EXPECT_EQ(parsed.matrix, AVIF_MATRIX_COEFFICIENTS_IDENTITY);
    EXPECT_EQ(parsed.primaries, AVIF_COLOR_PRIMARIES_BT709);
    EXPECT_EQ(parsed.transfer, AVIF_TRANSFER_CHARACTERISTICS_SRGB);
    EXPECT_TRUE(parsed.icc.empty());
    const Document back = read_avif(file).document;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            const auto e = pattern(x, y);
            EXPECT_EQ(pixel_at(back, x, y), (std::array<int, 4>{e[0], e[1], e[2], 255})) << x << "," << y;
        }
    }
}

TEST(AvifWriteTest, AlphaOnlyWhenSomePixelIsNotOpaque) {
    WriteOptions options;
    options.lossless = true;
    options.speed = 10;
    EXPECT_FALSE(parse(write_avif(make_document(4, 4, BitDepth::u8, pattern), options)).alpha);
    // A single pixel below 255 is enough to need an alpha plane; the other fifteen stay opaque.
    const Document translucent = make_document(4, 4, BitDepth::u8, [](int x, int y) {
        auto p = pattern(x, y);
        if (x == 3 && y == 0) p[3] = 200;
        return p;
    });
    const std::vector<std::uint8_t> file = write_avif(translucent, options);
    EXPECT_TRUE(parse(file).alpha);
    const Document back = read_avif(file).document;
    EXPECT_EQ(pixel_at(back, 3, 0)[3], 200);
    EXPECT_EQ(pixel_at(back, 0, 0)[3], 255);
}

TEST(AvifWriteTest, SixteenBitDocumentsAreWrittenAtTwelveBits) {
    const Document document = make_document(4, 2, BitDepth::u16, [](int x, int) {
        const auto v = static_cast<std::uint16_t>(x * 20000);
        return std::array<std::uint16_t, 4>{v, v, v, 65535};
    });
    WriteOptions options;
    options.lossless = true;
    options.speed = 10;
    const std::vector<std::uint8_t> file = write_avif(document, options);
    EXPECT_EQ(parse(file).depth, 12);
    DeepEditing deep(true);
    const Document back = read_avif(file).document;
    EXPECT_EQ(back.format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    // One 12-bit step is about 16 in 16-bit units. For x = 1, 20000 maps to 1249.7, is rounded to
    // 1250 and returns as about 20005, so 20 leaves room for a single step of error.
    for (int x = 0; x < 4; ++x) {
        EXPECT_NEAR(pixel_at(back, x, 1)[0], x * 20000, 20) << x;
    }
}

TEST(AvifWriteTest, ColourSignallingAndMetadata) {
    Document rgb = make_document(4, 4, BitDepth::u8, pattern);
    rgb.color_state().icc_profile = profile_of("RGB ");
    WriteOptions options;
    options.quality = 60;
    options.speed = 10;
    // The length is passed explicitly because the text contains zero bytes and would otherwise end
    // after "II*". The 14 bytes are a TIFF header and a directory with no entries.
    const std::string tiff("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    options.exif.assign(tiff.begin(), tiff.end());
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
    options.xmp.assign(xmp.begin(), xmp.end());
    const Parsed with_profile = parse(write_avif(rgb, options));
    EXPECT_EQ(with_profile.icc, profile_of("RGB "));
    // With an embedded profile the primaries and transfer are left unspecified, so the profile
    // alone describes the colours.
    EXPECT_EQ(with_profile.primaries, AVIF_COLOR_PRIMARIES_UNSPECIFIED);
    EXPECT_EQ(with_profile.transfer, AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED);
    EXPECT_EQ(with_profile.matrix, AVIF_MATRIX_COEFFICIENTS_BT601);
    EXPECT_GT(with_profile.exif_size, 0u);
    EXPECT_EQ(with_profile.xmp_size, xmp.size());

    // The pixels are RGB, so a CMYK or grey profile cannot describe them. It is dropped and the
    // file is signalled as sRGB, as if no profile had been set.
    for (const char* space : {"CMYK", "GRAY"}) {
        Document other = make_document(4, 4, BitDepth::u8, pattern);
        other.color_state().icc_profile = profile_of(space);
        const Parsed parsed = parse(write_avif(other, WriteOptions{}));
        EXPECT_TRUE(parsed.icc.empty()) << space;
        EXPECT_EQ(parsed.primaries, AVIF_COLOR_PRIMARIES_BT709) << space;
        EXPECT_EQ(parsed.transfer, AVIF_TRANSFER_CHARACTERISTICS_SRGB) << space;
        EXPECT_EQ(parsed.exif_size, 0u);
        EXPECT_EQ(parsed.xmp_size, 0u);
    }
}

TEST(AvifWriteTest, QualityAndErrors) {
    // Detail that changes from pixel to pixel costs many bytes at high quality, which keeps the
    // two file sizes clearly apart.
    const auto noisy = [](int x, int y) {
        return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>((x * 37 + y * 91) % 256),
                                            static_cast<std::uint16_t>((x * x + y * 13) % 256),
                                            static_cast<std::uint16_t>((x * 5 + y * y) % 256), 255};
    };
    const Document document = make_document(48, 48, BitDepth::u8, noisy);
    WriteOptions low;
    low.quality = 10;
    low.speed = 10;
    WriteOptions high = low;
    high.quality = 95;
    EXPECT_LT(write_avif(document, low).size(), write_avif(document, high).size());
    EXPECT_EQ(read_avif(write_avif(document)).document.width(), 48);

    EXPECT_EQ(error_of([] { (void)write_avif(Document()); }), "Cannot write an empty image as AVIF");
    EXPECT_EQ(error_of([] { (void)write_avif(Document(3, 0, PixelFormat::rgba8())); }),
              "Cannot write an empty image as AVIF");

    const test::ScratchFolder scratch;
    const std::filesystem::path file = scratch / "velmor_avif_write_test.avif";
    // The size check relies on the encoder giving the same length twice for the same document and
    // options.
    write_avif_file(document, file, low);
    EXPECT_EQ(std::filesystem::file_size(file), write_avif(document, low).size());
}

}  // namespace
}  // namespace velmor::avif
