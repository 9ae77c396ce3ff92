/*
 * Checks the JPEG 2000 reader mainly against small files that OpenJPEG encodes during the test.
 * encode_fixture turns a list of Component values into file bytes, and with_colour_box or
 * with_header_size may then patch those bytes into something the encoder did not write itself. The
 * bytes go to read_jp2, and pixel or error_of reduces the outcome to a plain value that can be
 * compared. Each fixture passes through a temporary file named after the running test, so
 * encode_fixture has to be called from inside a test.
 */
#include "formats/jp2/jp2_codec.h"

#include "core/model/pixel_buffer.h"

#if __has_include(<openjpeg.h>)
#include <openjpeg.h>
#else
#include <openjpeg-2.5/openjpeg.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::jp2 {
namespace {

// Gives the message of a std::runtime_error, or "no error" when the call returns, so a missing
// failure shows up as a readable mismatch. Exceptions of other types pass through and fail the
// test.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

struct Component {
    // Subsampling steps on the image grid: 1 stores a sample for each pixel, 2 one for every
    // second column or row.
    int dx = 1;
    int dy = 1;
    int precision = 8;
    bool is_signed = false;
    // Row-major at the component's own (subsampled) size; missing values are 0.
    std::vector<std::int32_t> samples;
};

// The three deleters let unique_ptr release OpenJPEG's C objects on the throwing paths of
// encode_fixture too.
struct ImageDeleter {
    void operator()(opj_image_t* image) const noexcept { opj_image_destroy(image); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const noexcept { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const noexcept { opj_stream_destroy(stream); }
};

// A lossless file made with OpenJPEG itself, as a codestream or JP2 file.
std::vector<std::uint8_t> encode_fixture(int width, int height, const std::vector<Component>& components,
                                         OPJ_COLOR_SPACE space, OPJ_CODEC_FORMAT codec_format) {
    std::vector<opj_image_cmptparm_t> parameters(components.size());
    for (std::size_t k = 0; k < components.size(); ++k) {
        opj_image_cmptparm_t& p = parameters[k];
        // Fields not set below, such as the x0 and y0 offsets, stay zero, so each component starts
        // at the grid origin.
        std::memset(&p, 0, sizeof p);
        p.dx = static_cast<OPJ_UINT32>(components[k].dx);
        p.dy = static_cast<OPJ_UINT32>(components[k].dy);
        // Rounds up, so a partly covered last column still gets a sample: width 5 with dx 2 gives
        // (5 + 1) / 2 = 3.
        p.w = static_cast<OPJ_UINT32>((width + components[k].dx - 1) / components[k].dx);
        p.h = static_cast<OPJ_UINT32>((height + components[k].dy - 1) / components[k].dy);
        p.prec = static_cast<OPJ_UINT32>(components[k].precision);
        p.sgnd = components[k].is_signed ? 1 : 0;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(
        opj_image_create(static_cast<OPJ_UINT32>(components.size()), parameters.data(), space));
    if (!image) {
        throw std::runtime_error("fixture image");
    }
    // The image's extent on the reference grid is separate from the component sizes and has to be
    // set by hand before encoding.
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    for (std::size_t k = 0; k < components.size(); ++k) {
        const std::size_t count = std::size_t(parameters[k].w) * parameters[k].h;
        // Bounded by both sizes: surplus samples are ignored, and a short list leaves the rest of
        // the component untouched.
        for (std::size_t i = 0; i < count && i < components[k].samples.size(); ++i) {
            image->comps[k].data[i] = components[k].samples[i];
        }
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    // One quality layer with rate 0 tells OpenJPEG to discard nothing, which the exact pixel
    // comparisons in the tests depend on.
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // A single resolution means no wavelet decomposition, so images as small as 1 × 1 can be
    // encoded.
    settings.numresolution = 1;
    // Without the multi-component transform each component is coded on its own, which also allows
    // components of different sizes, as in the 4:2:0 fixture.
    settings.tcp_mct = 0;

    // The seed and test name keep fixtures of different tests apart in the shared temporary
    // directory. current_test_info() is null outside a running test.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("velmor_jp2_fixture_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
    {
        // This scope must end before the file is read back: destroying the stream flushes and
        // closes it. The stream, declared last, goes before the codec.
        std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(codec_format));
        if (!codec || !opj_setup_encoder(codec.get(), &settings, image.get())) {
            throw std::runtime_error("fixture encoder");
        }
        std::unique_ptr<opj_stream_t, StreamDeleter> stream(
            opj_stream_create_default_file_stream(file.c_str(), OPJ_FALSE));
        // OpenJPEG needs start, encode and end in this order, and the short-circuit stops at the
        // first step that fails.
        if (!stream || !opj_start_compress(codec.get(), image.get(), stream.get()) ||
            !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
            throw std::runtime_error("fixture encode");
        }
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before removal because some platforms refuse to delete an open file.
    in.close();
    std::filesystem::remove(file);
    return bytes;
}

// Box lengths and codestream fields are big-endian whatever the host. The caller must make sure
// that four bytes exist from `at` on.
std::uint32_t read_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8) |
           std::uint32_t(bytes[at + 3]);
}

void write_be32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

// Replaces the content of the colour box ("colr") of a JP2 file, which
// OpenJPEG writes only for the colour spaces it knows and never with a profile.
std::vector<std::uint8_t> with_colour_box(std::vector<std::uint8_t> file, const std::vector<std::uint8_t>& content) {
    // Each box starts with a 4-byte length, which counts its own header, and a 4-byte type. Adding
    // the length jumps to the next box: the 12-byte signature box moves the search from 0 to 12.
    std::size_t header = 0;
    while (header + 8 <= file.size() && std::memcmp(file.data() + header + 4, "jp2h", 4) != 0) {
        header += read_be32(file, header);
    }
    // The header box holds other boxes, so its first child starts right after its own 8 bytes.
    std::size_t colour = header + 8;
    // The search relies on a "colr" box being there, so the fixture must be a JP2 file with a
    // colour space that OpenJPEG writes.
    while (std::memcmp(file.data() + colour + 4, "colr", 4) != 0) {
        colour += read_be32(file, colour);
    }
    // Read before the content changes, since the old length is needed both for the erase and for
    // the enclosing box.
    const std::uint32_t old_size = read_be32(file, colour);
    const auto new_size = static_cast<std::uint32_t>(8 + content.size());
    // Only the content is swapped. The 8 bytes of length and type stay in place, so `colour`
    // remains valid for the length update.
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(colour + 8),
               file.begin() + static_cast<std::ptrdiff_t>(colour + old_size));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(colour + 8), content.begin(), content.end());
    write_be32(file, colour, new_size);
    // The enclosing box must grow or shrink by the same amount, or a reader would look for the
    // next box in the wrong place. Going from a 15-byte colour box to one of 143 bytes adds 128.
    write_be32(file, header, read_be32(file, header) - old_size + new_size);
    return file;
}

// An enumerated colour space (method 1).
std::vector<std::uint8_t> enumerated(std::uint32_t space) {
    // Method, precedence and approximation take a byte each, then the colour space takes four:
    // enumerated(12) gives 1, 0, 0, 0, 0, 0, 12.
    std::vector<std::uint8_t> content{1, 0, 0, 0, 0, 0, 0};
    write_be32(content, 3, space);
    return content;
}

// Widens the four channels of a pixel in the first layer to int, so 8-bit and 16-bit documents
// compare against the same array type.
std::array<int, 4> pixel(const Document& document, int x, int y) {
    const PixelBuffer& pixels = document.layers().at(0).pixels();
    std::array<int, 4> result{};
    if (pixels.format().depth == BitDepth::u16) {
        std::uint16_t samples[4];
        // Copied rather than cast, because a byte pointer need not be a valid or aligned uint16_t
        // pointer.
        std::memcpy(samples, pixels.pixel(x, y), sizeof samples);
        for (int c = 0; c < 4; ++c) result[c] = samples[c];
    } else {
        for (int c = 0; c < 4; ++c) result[c] = pixels.pixel(x, y)[c];
    }
    return result;
}

TEST(Jp2ReadTest, ExtensionsAndSignature) {
    EXPECT_EQ(jp2_extensions(), (std::vector<std::string>{"jp2", "j2k", "j2c", "jpc", "jpx", "jpf"}));
    // The leading dot is optional and case does not matter.
    for (const char* yes : {"jp2", ".JP2", "J2C", ".jpf", "jpx"}) {
        EXPECT_TRUE(is_jp2_extension(yes)) << yes;
    }
    for (const char* no : {"", ".", "jpg", "jp22", "jpeg2000"}) {
        EXPECT_FALSE(is_jp2_extension(no)) << no;
    }
    const std::vector<std::uint8_t> signature{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    // Eleven bytes are fewer than the 12 of the JP2 signature, so a codestream has to be
    // recognised by its own shorter start.
    std::vector<std::uint8_t> codestream(11, 0);
    codestream[0] = 0xFF;
    codestream[1] = 0x4F;
    codestream[2] = 0xFF;
    codestream[3] = 0x51;
    EXPECT_TRUE(sniff(signature));
    EXPECT_FALSE(sniff(std::span(signature).first(11)));
    EXPECT_TRUE(sniff(codestream));
    EXPECT_TRUE(sniff(std::span(codestream).first(4)));
    EXPECT_FALSE(sniff(std::span(codestream).first(3)));
    // The second marker counts as well: 0xFF52 in place of 0xFF51 is refused.
    EXPECT_FALSE(sniff(std::vector<std::uint8_t>{0xFF, 0x4F, 0xFF, 0x52}));
    EXPECT_FALSE(sniff({}));

    // Data without a known start gets its own message, while the two inputs below pass the
    // signature check and fail later as damaged.
    EXPECT_EQ(error_of([] { (void)read_jp2(std::vector<std::uint8_t>{0xFF, 0x4F, 0xFF}); }),
              "This file is not a JPEG 2000 image");
    // rfind with position 0 returns 0 only when the text starts with the prefix, so any detail
    // after it is accepted.
    EXPECT_EQ(error_of([&] { (void)read_jp2(codestream); }).rfind("The JPEG 2000 file is damaged or truncated", 0),
              0u);
    EXPECT_EQ(error_of([&] { (void)read_jp2(signature); }).rfind("The JPEG 2000 file is damaged or truncated", 0),
              0u);
}

TEST(Jp2ReadTest, GrayPrecisionsScaleToTheOutputRange) {
    // Expected values scale by the output maximum with rounding: 2048 at 12 bits gives (2048 *
    // 65535 + 2047) / 4095 = 32776. Signed samples are first shifted by half their range, so -1 at
    // 8 bits becomes 127. Precisions above 8 bits produce a 16-bit document.
    const struct {
        int precision;
        bool is_signed;
        std::vector<std::int32_t> samples;
        BitDepth depth;
        std::vector<int> expected;
    } cases[] = {
        {12, false, {0, 4095, 2048, 1}, BitDepth::u16, {0, 65535, (2048 * 65535 + 2047) / 4095, (65535 + 2047) / 4095}},
        {1, false, {0, 1, 1, 0}, BitDepth::u8, {0, 255, 255, 0}},
        {8, true, {-128, 127, 0, -1}, BitDepth::u8, {0, 255, 128, 127}},
        {16, false, {0, 65535, 1234, 40000}, BitDepth::u16, {0, 65535, 1234, 40000}},
        {9, false, {0, 511, 256, 3}, BitDepth::u16, {0, 65535, (256 * 65535 + 255) / 511, (3 * 65535 + 255) / 511}},
    };
    for (const auto& c : cases) {
        // The same samples must read alike from a bare codestream and from a JP2 file.
        for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
            const auto file = encode_fixture(4, 1, {{1, 1, c.precision, c.is_signed, c.samples}}, OPJ_CLRSPC_GRAY, format);
            const FormatReadResult result = read_jp2(file);
            const Document& document = result.document;
            ASSERT_EQ(document.layers().size(), 1u);
            EXPECT_EQ(document.layers()[0].name(), "Background");
            EXPECT_EQ(document.width(), 4);
            EXPECT_EQ(document.height(), 1);
            EXPECT_EQ(document.format(), with_bit_depth(PixelFormat::rgba8(), c.depth));
            EXPECT_EQ(document.color_state().depth, c.depth);
            EXPECT_TRUE(result.warnings.empty());
            EXPECT_FALSE(result.multiple_frames);
            const int opaque = c.depth == BitDepth::u16 ? 65535 : 255;
            for (int x = 0; x < 4; ++x) {
                // Gray is repeated in all three colour channels, and alpha is the maximum of the
                // depth.
                const int v = c.expected[static_cast<std::size_t>(x)];
                EXPECT_EQ(pixel(document, x, 0), (std::array<int, 4>{v, v, v, opaque}))
                    << "precision " << c.precision << " x " << x;
            }
        }
    }
}

TEST(Jp2ReadTest, ComponentLayouts) {
    // Two components: gray with alpha.
    {
        const auto file = encode_fixture(2, 1, {{1, 1, 8, false, {10, 200}}, {1, 1, 8, false, {0, 128}}},
                                         OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
        const Document document = read_jp2(file).document;
        // The gray value 10 survives under alpha 0, so colour is neither premultiplied nor
        // cleared.
        EXPECT_EQ(pixel(document, 0, 0), (std::array<int, 4>{10, 10, 10, 0}));
        EXPECT_EQ(pixel(document, 1, 0), (std::array<int, 4>{200, 200, 200, 128}));
    }
    // Four sRGB components: RGB with alpha.
    {
        const auto file = encode_fixture(
            1, 1, {{1, 1, 8, false, {1}}, {1, 1, 8, false, {2}}, {1, 1, 8, false, {3}}, {1, 1, 8, false, {4}}},
            OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2);
        // Four different values would expose swapped channels.
        EXPECT_EQ(pixel(read_jp2(file).document, 0, 0), (std::array<int, 4>{1, 2, 3, 4}));
    }
    // CMYK of all zeros is white and opaque, at 8 and 16 bits, with the warning.
    for (int precision : {8, 16}) {
        std::vector<Component> inks(4, Component{1, 1, precision, false, {0, 0}});
        // The second pixel has full black ink alone, which must give black with full alpha.
        inks[3].samples = {0, precision == 8 ? 255 : 65535};
        // Encoded as sRGB so that a colour box exists, then relabelled as CMYK. The samples
        // themselves do not change.
        const auto file = with_colour_box(encode_fixture(2, 1, inks, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2), enumerated(12));
        const FormatReadResult result = read_jp2(file);
        const int white = precision == 8 ? 255 : 65535;
        EXPECT_EQ(pixel(result.document, 0, 0), (std::array<int, 4>{white, white, white, white}));
        EXPECT_EQ(pixel(result.document, 1, 0), (std::array<int, 4>{0, 0, 0, white}));
        EXPECT_EQ(result.warnings,
                  (std::vector<std::string>{"CMYK JPEG 2000 image: converted to RGB with a plain ink mix"}));
    }
    // Five components are not read.
    {
        const auto file = encode_fixture(1, 1, std::vector<Component>(5, Component{1, 1, 8, false, {7}}),
                                         OPJ_CLRSPC_SRGB, OPJ_CODEC_J2K);
        EXPECT_EQ(error_of([&] { (void)read_jp2(file); }),
                  "This JPEG 2000 image has a channel layout Velmor does not read");
    }
}

TEST(Jp2ReadTest, SubsampledChromaIsReplicatedAndConvertedAsYcc) {
    // 4 × 2 luma, 2 × 1 chroma (4:2:0).
    const std::vector<Component> components{
        {1, 1, 8, false, {100, 100, 50, 50, 100, 100, 50, 50}},
        {2, 2, 8, false, {128, 200}},
        {2, 2, 8, false, {200, 128}},
    };
    // An enumerated colour space OpenJPEG does not know.
    const Document ycc =
        read_jp2(with_colour_box(encode_fixture(4, 2, components, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2), enumerated(20)))
            .document;
    // Works out the expected RGB from one luma and two chroma samples, with chroma centred on 128.
    // For (100, 128, 200), b is 0 and r is 72, which gives 201, 49, 100.
    const auto expect_ycc = [](int y, int cb, int cr) {
        const float luma = float(y);
        const float b = float(cb) - 128.0f;
        const float r = float(cr) - 128.0f;
        const auto channel = [](float v) { return std::clamp(static_cast<int>(std::round(v)), 0, 255); };
        return std::array<int, 4>{channel(r * 1.402f + luma), channel(r * -0.714136f + (b * -0.344136f + luma)),
                                  channel(b * 1.772f + luma), 255};
    };
    // Pixels (0, 0) and (1, 1) lie in the same 2 × 2 block, so both use the first chroma pair;
    // columns 2 and 3 use the second.
    EXPECT_EQ(pixel(ycc, 0, 0), expect_ycc(100, 128, 200));
    EXPECT_EQ(pixel(ycc, 1, 1), expect_ycc(100, 128, 200));
    EXPECT_EQ(pixel(ycc, 2, 0), expect_ycc(50, 200, 128));
    EXPECT_EQ(pixel(ycc, 3, 1), expect_ycc(50, 200, 128));

    // Marked sRGB, the same samples are copied as they are.
    const Document rgb = read_jp2(encode_fixture(4, 2, components, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2)).document;
    EXPECT_EQ(pixel(rgb, 0, 1), (std::array<int, 4>{100, 128, 200, 255}));
    EXPECT_EQ(pixel(rgb, 3, 0), (std::array<int, 4>{50, 200, 128, 255}));

    // A bare codestream leaves its colour space unspecified, which is not unknown.
    const Document bare = read_jp2(encode_fixture(4, 2, components, OPJ_CLRSPC_UNKNOWN, OPJ_CODEC_J2K)).document;
    // Subsampling alone does not trigger the conversion: the values stay 100, 128, 200 where YCC
    // would give 201, 49, 100.
    EXPECT_EQ(pixel(bare, 1, 0), (std::array<int, 4>{100, 128, 200, 255}));

    // Marked sYCC, converted whatever the sampling.
    const Document sycc = read_jp2(encode_fixture(4, 2, components, OPJ_CLRSPC_SYCC, OPJ_CODEC_JP2)).document;
    EXPECT_EQ(pixel(sycc, 2, 1), expect_ycc(50, 200, 128));
}

TEST(Jp2ReadTest, KeepsTheEmbeddedProfile) {
    // A profile header of 128 bytes and a tag count of zero. The big-endian size in the first four
    // bytes fits in the last of them.
    std::vector<std::uint8_t> icc(132, 0);
    icc[3] = 132;
    std::memcpy(icc.data() + 12, "mntrRGB XYZ ", 12);
    std::memcpy(icc.data() + 36, "acsp", 4);
    // Method 2 announces an ICC profile, which follows the three leading bytes directly.
    std::vector<std::uint8_t> content{2, 0, 0};
    content.insert(content.end(), icc.begin(), icc.end());
    const auto file = with_colour_box(
        encode_fixture(1, 1, {{1, 1, 8, false, {9}}, {1, 1, 8, false, {8}}, {1, 1, 8, false, {7}}}, OPJ_CLRSPC_SRGB,
                       OPJ_CODEC_JP2),
        content);
    const Document document = read_jp2(file).document;
    EXPECT_EQ(document.color_state().icc_profile, icc);
    // The profile is kept with the document but not applied, so the samples come back unchanged.
    EXPECT_EQ(pixel(document, 0, 0), (std::array<int, 4>{9, 8, 7, 255}));
}

// Patches the size fields of the SIZ marker of a bare codestream.
std::vector<std::uint8_t> with_header_size(std::vector<std::uint8_t> codestream, std::uint32_t width,
                                           std::uint32_t height) {
    // SOC, SIZ marker, Lsiz, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz.
    write_be32(codestream, 8, width);
    write_be32(codestream, 12, height);
    // The tile grows with the image so that there is still one tile. Left at 2 × 2, a 60000 ×
    // 60000 image would claim 30000 × 30000 tiles.
    write_be32(codestream, 24, width);
    write_be32(codestream, 28, height);
    return codestream;
}

TEST(Jp2ReadTest, HeaderSizesAreRefusedBeforeDecoding) {
    const auto small = encode_fixture(2, 2, {{1, 1, 8, false, {1, 2, 3, 4}}}, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K);
    // with_header_size writes at fixed offsets, which hold only if the SIZ marker directly follows
    // the two bytes of SOC.
    ASSERT_EQ(small[2], 0xFF);
    ASSERT_EQ(small[3], 0x51);
    // 60000 × 60000 samples would be 14 GB once decoded.
    EXPECT_EQ(error_of([&] { (void)read_jp2(with_header_size(small, 60000, 60000)); }),
              "The JPEG 2000 image is too large to open");
    // One row of 70000 samples needs little memory, yet it is refused, with the message for
    // layouts that are not read.
    EXPECT_EQ(error_of([&] { (void)read_jp2(with_header_size(small, 70000, 1)); }),
              "This JPEG 2000 image has a channel layout Velmor does not read");
}

TEST(Jp2ReadTest, TruncatedDataFailsCleanly) {
    const auto file = encode_fixture(16, 16, {{1, 1, 8, false, std::vector<std::int32_t>(256, 77)}},
                                     OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
    // Keeping 12 bytes leaves just the signature box, while the last cut drops only the final 3
    // bytes.
    for (std::size_t keep : {std::size_t{12}, std::size_t{40}, file.size() / 2, file.size() - 3}) {
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
        // Both outcomes are allowed, so error_of does not fit here: a successful read must report
        // the full width, and a failure must be a runtime_error with one of two known prefixes.
        try {
            const FormatReadResult result = read_jp2(cut);
            // OpenJPEG may decode what arrived of a truncated tile.
            EXPECT_EQ(result.document.width(), 16) << keep;
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_TRUE(text.rfind("The JPEG 2000 file is damaged or truncated", 0) == 0 ||
                        text.rfind("The JPEG 2000 image could not be decoded", 0) == 0)
                << keep << ": " << text;
        }
    }
}

}  // namespace
}  // namespace velmor::jp2
