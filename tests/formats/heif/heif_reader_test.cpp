/*
 * Checks the HEIF reader from the outer bytes inwards: brand sniffing, the search for the nclx
 * transfer value, orientation and unpremultiplying work on hand-made arrays, then whole files go
 * through read_heif. Those files are made on the spot by encode_heic from a Fixture, so libheif
 * needs an HEVC encoder. The coding is lossy, which is why decoded pixels are compared with
 * tolerances. The deep editing override decides whether deeper images keep their depth or open at
 * 8 bits; tests that depend on it set it through a DeepEditing guard.
 */
#include "formats/heif/heif_reader.h"
#include "formats/heif/heif_reader_p.h"

#include "core/model/sample_access.h"

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// x265, which only the fixtures use, keeps a few allocations for the life of
// the process; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace velmor::heif {
namespace {

// The same sentence is expected for empty data, for a file with nothing but its first box and for
// bytes that are no HEIF at all.
constexpr const char* kDeclined = "Unable to decode this HEIC image with the system codec.";

// Runs the call and gives its error text, or "no error" if it returns. Exceptions not derived from
// std::runtime_error pass through and fail the test.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Holds the deep editing override for one scope, so that a failed ASSERT cannot leave it set for
// later tests. The destructor clears the override instead of restoring an earlier value, so guards
// must not be nested. Copying is deleted because the first copy to go would clear the override
// under the other.
class DeepEditing {
public:
    explicit DeepEditing(bool enabled) { set_deep_editing_override(enabled); }
    ~DeepEditing() { set_deep_editing_override(std::nullopt); }
    DeepEditing(const DeepEditing&) = delete;
    DeepEditing& operator=(const DeepEditing&) = delete;
};

// This deleter and those below pair a libheif object with its release function for
// std::unique_ptr, so encode_heic can throw at any step without leaking.
struct ContextDeleter {
    void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* encoder) const noexcept { heif_encoder_release(encoder); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};
struct EncodingOptionsDeleter {
    void operator()(heif_encoding_options* options) const noexcept { heif_encoding_options_free(options); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* nclx) const noexcept { heif_nclx_color_profile_free(nclx); }
};

// Describes one test image for encode_heic; the defaults give an opaque 8 × 8 image of 8 bits
// without a colour profile. Only the pixel function has no usable default: calling it while empty
// throws.
struct Fixture {
    int width = 8;
    int height = 8;
    // Above 8, samples are stored in two bytes and pixel values run to 2^bits − 1, so 1023 for 10
    // bits.
    int bits = 8;
    // When false, the fourth value from pixel is ignored and the file has three channels.
    bool alpha = false;
    // RGBA at the fixture's depth.
    std::function<std::array<std::uint16_t, 4>(int x, int y)> pixel;
    std::optional<std::uint16_t> transfer;  // nclx with BT.2020 primaries when set
    // Empty means that no ICC profile is written.
    std::vector<std::uint8_t> icc;
    int orientation = 1;  // EXIF numbering, written as rotation and mirror boxes
};

// Callback for heif_context_write: user is the pointer handed to that call, here the output
// vector. It appends, so the data may arrive in one piece or in several.
heif_error write_to_vector(heif_context*, const void* data, size_t size, void* user) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(user);
    bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A HEIC (HEVC through x265) file made with libheif's own encoder.
std::vector<std::uint8_t> encode_heic(const Fixture& fixture) {
    // Without an encoder the tests that need a file fail with this error; they are not skipped.
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) {
        throw std::runtime_error("no HEVC encoder");
    }
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    heif_encoder* raw_encoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &raw_encoder).code != heif_error_Ok) {
        throw std::runtime_error("encoder");
    }
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(raw_encoder);
    heif_encoder_set_logging_level(encoder.get(), 0);
    // Top quality and full chroma resolution keep decoded values within a few steps of the
    // fixture's. With subsampled chroma, colours would bleed across the edge between the two
    // halves.
    heif_encoder_set_lossy_quality(encoder.get(), 100);
    heif_encoder_set_parameter_string(encoder.get(), "chroma", "444");

    const bool deep = fixture.bits > 8;
    // Deep images use the little-endian layouts, which fixes the byte order of the loop below.
    const heif_chroma chroma = deep ? (fixture.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (fixture.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw_image = nullptr;
    heif_image_create(fixture.width, fixture.height, heif_colorspace_RGB, chroma, &raw_image);
    std::unique_ptr<heif_image, ImageDeleter> image(raw_image);
    heif_image_add_plane(image.get(), heif_channel_interleaved, fixture.width, fixture.height, fixture.bits);
    // The stride is chosen by libheif and may exceed the bytes of a row, so rows are addressed
    // through it and not through the width.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int channels = fixture.alpha ? 4 : 3;
    for (int y = 0; y < fixture.height; ++y) {
        for (int x = 0; x < fixture.width; ++x) {
            const auto value = fixture.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                std::uint8_t* at = plane + y * stride + (x * channels + c) * (deep ? 2 : 1);
                if (deep) {
                    // Low byte first: 900 is 0x0384 and is stored as 0x84, 0x03.
                    at[0] = static_cast<std::uint8_t>(value[std::size_t(c)] & 0xFF);
                    at[1] = static_cast<std::uint8_t>(value[std::size_t(c)] >> 8);
                } else {
                    at[0] = static_cast<std::uint8_t>(value[std::size_t(c)]);
                }
            }
        }
    }
    std::unique_ptr<heif_encoding_options, EncodingOptionsDeleter> options(heif_encoding_options_alloc());
    // With this workaround switched on, libheif leaves the nclx profile out of the file, and the
    // HDR tests would have no transfer value to find.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    options->image_orientation = static_cast<heif_orientation>(fixture.orientation);
    // Declared outside the branch because the options keep a bare pointer to the profile, which
    // has to live until the image is encoded.
    std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx;
    if (fixture.transfer) {
        nclx.reset(heif_nclx_color_profile_alloc());
        heif_nclx_color_profile_set_color_primaries(nclx.get(), 9);
        // 16 is PQ, 18 is HLG and 13 is the sRGB curve in the numbering that nclx uses.
        heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), *fixture.transfer);
        heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), 9);
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image.get(), nclx.get());
        // The profile is set on the image, to describe its pixels, and in the options, to choose
        // what the file declares.
        options->output_nclx_profile = nclx.get();
    }
    if (!fixture.icc.empty()) {
        heif_image_set_raw_color_profile(image.get(), "prof", fixture.icc.data(), fixture.icc.size());
    }
    heif_image_handle* raw_handle = nullptr;
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &raw_handle).code !=
        heif_error_Ok) {
        throw std::runtime_error("encode");
    }
    // The handle is not used any further; it is owned here just to be released.
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
    std::vector<std::uint8_t> bytes;
    heif_writer writer{1, write_to_vector};
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok) {
        throw std::runtime_error("write");
    }
    return bytes;
}

// Reads one pixel of the first layer in the units of its depth: 0 to 255, 0 to 65535 or linear
// float. Alpha stays −1 when the layer has three channels, which no real alpha value would be.
std::array<double, 4> pixel_at(const Document& document, int x, int y) {
    const PixelBuffer& pixels = document.layers().at(0).pixels();
    const int channels = pixels.format().channel_count;
    std::array<double, 4> result{0, 0, 0, -1};
    const std::uint8_t* p = pixels.pixel(x, y);
    for (int c = 0; c < channels; ++c) {
        switch (pixels.format().depth) {
        case BitDepth::u8: result[std::size_t(c)] = p[c]; break;
        case BitDepth::u16: {
            std::uint16_t v;
            // Copied byte by byte because a pointer to bytes does not promise the alignment of a
            // wider type.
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

// Builds an ftyp box whose declared size is independent of its real length, so that tests can make
// the two disagree. The size is written high byte first: 20 becomes 0, 0, 0, 20.
std::vector<std::uint8_t> file_type_box(const std::string& brands, std::uint32_t declared_size) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) {
        text[std::size_t(i)] = static_cast<char>((declared_size >> (24 - 8 * i)) & 0xFF);
    }
    text += "ftyp";
    text += brands;
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Borrows the eight header bytes from file_type_box, with a size that counts the header too, and
// then writes the type over "ftyp" at offset 4. The type must have four characters; a longer one
// would run past the header.
std::vector<std::uint8_t> box(const std::string& type, const std::vector<std::uint8_t>& content) {
    std::vector<std::uint8_t> bytes = file_type_box("", static_cast<std::uint32_t>(content.size() + 8));
    std::copy(type.begin(), type.end(), bytes.begin() + 4);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// Takes the left side by value and appends to that copy, so chains such as ftyp + meta leave their
// operands unchanged.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The text goes in without a length or a closing zero.
std::vector<std::uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HeifReaderTest, ExtensionsAndSignature) {
    EXPECT_EQ(heif_extensions(), (std::vector<std::string>{"heic", "heif", "hif"}));
    for (const char* yes : {"heic", ".HEIC", "Heif", ".hif"}) {
        EXPECT_TRUE(is_heif_extension(yes)) << yes;
    }
    for (const char* no : {"", "avif", ".he", "heics"}) {
        EXPECT_FALSE(is_heif_extension(no)) << no;
    }
    // After the eight header bytes come the major brand at 8, the minor version at 12 and the
    // compatible brands from 16. An AVIF major brand is refused even with mif1 or msf1 among the
    // compatible ones. "heic" at offset 12 is the minor version and does not count. A box that
    // claims more bytes than there are is refused, as with 18 of 16 and 16 of 15. The explicit
    // string lengths keep the zero bytes.
    const struct {
        std::vector<std::uint8_t> bytes;
        bool expected;
    } cases[] = {
        {file_type_box(std::string("mif1\0\0\0\0", 8), 16), true},
        {file_type_box(std::string("heic\0\0\0\0", 8), 16), true},
        {file_type_box(std::string("avif\0\0\0\0mif1", 12), 20), false},
        {file_type_box(std::string("avis\0\0\0\0msf1", 12), 20), false},
        {file_type_box(std::string("mif1\0\0\0\0", 8), 18), false},
        // A brand at offset 16 of a 20-byte file is found ...
        {file_type_box(std::string("isom\0\0\0\0heic", 12), 20), true},
        // ... one at offset 20 of a box that claims 20 bytes is not.
        {file_type_box(std::string("isom\0\0\0\0mp41heic", 16), 20), false},
        {file_type_box(std::string("isomheic", 8), 16), false},
        {file_type_box(std::string("isom\0\0\0\0mp41hevx", 16), 24), true},
        {file_type_box(std::string("mif1\0\0\0", 7), 16), false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff(c.bytes), c.expected) << std::string(c.bytes.begin(), c.bytes.end());
    }
}

TEST(HeifReaderTest, NclxTransferCharacteristics) {
    // colr nclx: primaries 9, transfer 16, matrix 9, full range.
    const std::vector<std::uint8_t> nclx = text_bytes("colrnclx") + std::vector<std::uint8_t>{0, 9, 0, 16, 0, 9, 0x80};
    // The four zero bytes are the version and flags with which a meta box begins. "colrnclx"
    // stands here without a box size before it, so it can only be found by searching the content
    // of meta for that text.
    const std::vector<std::uint8_t> meta = box("meta", std::vector<std::uint8_t>{0, 0, 0, 0} + box("iprp", nclx));
    const std::vector<std::uint8_t> ftyp = file_type_box(std::string("heic\0\0\0\0", 8), 16);
    EXPECT_EQ(nclx_transfer_characteristics(ftyp + meta), std::optional<std::uint16_t>(16));
    EXPECT_EQ(nclx_transfer_characteristics(ftyp), std::nullopt);
    EXPECT_EQ(nclx_transfer_characteristics({}), std::nullopt);
    // Outside the meta box it is not looked for.
    EXPECT_EQ(nclx_transfer_characteristics(ftyp + box("free", nclx)), std::nullopt);
    // A hit too close to the end of the content.
    const std::vector<std::uint8_t> short_meta = box("meta", text_bytes("colrnclx") + std::vector<std::uint8_t>{0, 9, 0});
    EXPECT_EQ(nclx_transfer_characteristics(ftyp + short_meta), std::nullopt);
    // Exactly four bytes after the hit are enough.
    const std::vector<std::uint8_t> tight = box("meta", text_bytes("colrnclx") + std::vector<std::uint8_t>{0, 9, 0, 18});
    EXPECT_EQ(nclx_transfer_characteristics(tight), std::optional<std::uint16_t>(18));
    // A box size running past the data ends the walk.
    std::vector<std::uint8_t> broken = ftyp + meta;
    // Changes the low byte of the first box's size from 16 to 240, while the data has 51 bytes.
    broken[3] = 0xF0;
    EXPECT_EQ(nclx_transfer_characteristics(broken), std::nullopt);
    // Size 0 runs to the end; size 1 takes a 64-bit size.
    std::vector<std::uint8_t> to_end = ftyp + meta;
    // Bytes 16 to 19 are the size of the meta box, which starts right after the 16-byte ftyp box.
    to_end[16] = to_end[17] = to_end[18] = to_end[19] = 0;
    EXPECT_EQ(nclx_transfer_characteristics(to_end), std::optional<std::uint16_t>(16));
    // Size 1 sends the reader to eight further size bytes after the type. They count the whole
    // box: 16 header bytes, 4 of version and flags and the 15 of the nclx text and values, 35 in
    // all.
    const std::vector<std::uint8_t> large = std::vector<std::uint8_t>{0, 0, 0, 1} + text_bytes("meta") +
                                            std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, std::uint8_t(16 + 4 + nclx.size())} +
                                            std::vector<std::uint8_t>{0, 0, 0, 0} + nclx;
    EXPECT_EQ(nclx_transfer_characteristics(large), std::optional<std::uint16_t>(16));
}

TEST(HeifReaderTest, ExifOrientation) {
    // 3 × 2 pixels of one byte, numbered by position.
    const std::vector<std::uint8_t> pixels{0, 1, 2, 10, 11, 12};
    // Values outside 1 to 8, here 0 and 9, leave the pixels as they are. From 5 on, width and
    // height change places. For 6, a quarter turn clockwise, each new row is an old column read
    // upwards: the first column 0, 10 becomes 10, 0.
    const struct {
        int orientation;
        int width;
        int height;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {1, 3, 2, {0, 1, 2, 10, 11, 12}},  {0, 3, 2, {0, 1, 2, 10, 11, 12}},  {9, 3, 2, {0, 1, 2, 10, 11, 12}},
        {2, 3, 2, {2, 1, 0, 12, 11, 10}},  {3, 3, 2, {12, 11, 10, 2, 1, 0}},  {4, 3, 2, {10, 11, 12, 0, 1, 2}},
        {5, 2, 3, {0, 10, 1, 11, 2, 12}},  {6, 2, 3, {10, 0, 11, 1, 12, 2}},  {7, 2, 3, {12, 2, 11, 1, 10, 0}},
        {8, 2, 3, {2, 12, 1, 11, 0, 10}},
    };
    for (const auto& c : cases) {
        const OrientedPixels result = apply_exif_orientation(pixels, 3, 2, c.orientation, 1);
        EXPECT_EQ(result.width, c.width) << c.orientation;
        EXPECT_EQ(result.height, c.height) << c.orientation;
        EXPECT_EQ(result.pixels, c.expected) << c.orientation;
    }
    // Wider pixels move as a whole; 4000 × 3000 turned by 6 stands 3000 × 4000.
    const std::vector<std::uint8_t> wide{1, 2, 3, 4};
    // Two pixels of two bytes, (1, 2) and (3, 4), change places while the bytes inside each keep
    // their order.
    EXPECT_EQ(apply_exif_orientation(wide, 2, 1, 2, 2).pixels, (std::vector<std::uint8_t>{3, 4, 1, 2}));
    const std::vector<std::uint8_t> large(std::size_t(4000) * 3000, 7);
    const OrientedPixels turned = apply_exif_orientation(large, 4000, 3000, 6, 1);
    EXPECT_EQ(turned.width, 3000);
    EXPECT_EQ(turned.height, 4000);

    // Each row breaks one condition: a width of 0, a negative height, no bytes per pixel, 5 bytes
    // where 6 are needed, 11 where 12 are needed, and a product that does not fit 64 bits. The
    // orientation is 1, so the checks apply even when no pixel has to move.
    for (const auto& [width, height, pixel_bytes, size] :
         std::vector<std::tuple<int, int, std::uint64_t, std::size_t>>{
             {0, 2, 1, 6}, {3, -1, 1, 6}, {3, 2, 0, 6}, {3, 2, 1, 5}, {3, 2, 2, 11},
             {3, 2, std::numeric_limits<std::uint64_t>::max() / 2, 6}}) {
        const std::vector<std::uint8_t> input(size, 0);
        EXPECT_EQ(error_of([&] { (void)apply_exif_orientation(input, width, height, 1, pixel_bytes); }),
                  "HEIF orientation input buffer is too small")
            << width << "x" << height << " " << pixel_bytes << " " << size;
    }
}

TEST(HeifReaderTest, Unpremultiply) {
    {
        // Four pixels. Half coverage divides with rounding: 16384 becomes 32768, and 100 becomes
        // 6569884 / 32768, cut to 200. Coverage 0 clears the colour, full coverage changes
        // nothing, and at coverage 1 the quotient is held at 65535.
        std::vector<std::uint16_t> rgba{16384, 100, 0, 32768, 1, 2, 3, 0, 500, 600, 700, 65535, 65535, 65535, 0, 1};
        EXPECT_TRUE(detail::unpremultiply_16(rgba));
        EXPECT_EQ(rgba, (std::vector<std::uint16_t>{32768, (100 * 65535 + 16384) / 32768, 0, 32768, 0, 0, 0, 0, 500,
                                                    600, 700, 65535, 65535, 65535, 0, 1}));
        std::vector<std::uint16_t> opaque{1, 2, 3, 65535};
        // The return value tells whether there was any transparency; false comes with untouched
        // samples.
        EXPECT_FALSE(detail::unpremultiply_16(opaque));
        EXPECT_EQ(opaque, (std::vector<std::uint16_t>{1, 2, 3, 65535}));
    }
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Floats are not limited to 1: 2.0 at half coverage gives 4.0, and negative colours stay
        // negative. An alpha that is negative, zero or NaN clears the whole pixel. An alpha of 1.5
        // becomes 1.0 and its finite colour stays at 3.0 undivided. Infinite and NaN colours
        // become 0, even in a pixel with alpha 1.
        std::vector<float> rgba{0.25f, 2.0f, -0.5f, 0.5f,   // divided
                                1.0f,  1.0f, 1.0f,  -0.5f,  // below 0
                                1.0f,  1.0f, 1.0f,  0.0f,   // zero
                                1.0f,  1.0f, 1.0f,  nan,    // not a number
                                3.0f,  inf,  nan,   1.5f,   // above 1
                                inf,   1.0f, 0.0f,  1.0f};
        EXPECT_TRUE(detail::unpremultiply_float(rgba));
        const std::vector<float> expected{0.5f, 4.0f, -1.0f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,     0,    3.0f, 0, 0, 1.0f, 0, 1.0f, 0, 1.0f};
        ASSERT_EQ(rgba.size(), expected.size());
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            // Compared one by one so that a failure names the index.
            EXPECT_EQ(rgba[i], expected[i]) << i;
        }
        std::vector<float> opaque{0.1f, 5.0f, 0.2f, 1.0f};
        EXPECT_FALSE(detail::unpremultiply_float(opaque));
        EXPECT_EQ(opaque[1], 5.0f);
    }
}

TEST(HeifReaderTest, Declines) {
    EXPECT_EQ(error_of([] { (void)read_heif({}); }), kDeclined);
    // The brands are right, but the file ends after its first box, so there is no image to decode.
    const std::vector<std::uint8_t> bare = file_type_box(std::string("heic\0\0\0\0mif1", 12), 20);
    EXPECT_EQ(error_of([&] { (void)read_heif(bare); }), kDeclined);
    EXPECT_EQ(error_of([] { (void)read_heif(std::vector<std::uint8_t>(64, 0xAB)); }), kDeclined);
}

// Grey with one value for x below 4 and another from 4 on. Large flat areas survive lossy coding
// almost unchanged, and the tests sample them away from the edge. The row is unused, hence the
// parameter without a name.
std::array<std::uint16_t, 4> flat_halves(int x, int, std::uint16_t left, std::uint16_t right, std::uint16_t alpha) {
    const std::uint16_t v = x < 4 ? left : right;
    return {v, v, v, alpha};
}

TEST(HeifReaderTest, EightBitImages) {
    Fixture opaque;
    opaque.pixel = [](int x, int y) { return flat_halves(x, y, 40, 200, 255); };
    const std::vector<std::uint8_t> file = encode_heic(opaque);
    ASSERT_TRUE(sniff(file));
    // An 8-bit file has to open the same way with deep editing on and off.
    for (bool deep : {true, false}) {
        DeepEditing switch_(deep);
        const FormatReadResult result = read_heif(file);
        // The reference points into result, which lives until the end of the loop body.
        const Document& document = result.document;
        EXPECT_TRUE(result.warnings.empty());
        EXPECT_FALSE(result.multiple_frames);
        ASSERT_EQ(document.layers().size(), 1u);
        EXPECT_EQ(document.layers()[0].name(), "Background");
        EXPECT_EQ(document.width(), 8);
        EXPECT_EQ(document.height(), 8);
        EXPECT_EQ(document.format(), PixelFormat::rgb8());
        EXPECT_EQ(document.color_state().depth, BitDepth::u8);
        EXPECT_EQ(document.print_settings().horizontal_resolution, 72.0);
        EXPECT_EQ(document.print_settings().vertical_resolution, 72.0);
        EXPECT_NEAR(pixel_at(document, 1, 1)[0], 40, 3);
        EXPECT_NEAR(pixel_at(document, 6, 6)[2], 200, 3);
    }

    Fixture transparent = opaque;
    transparent.alpha = true;
    // The right half is half covered. Its colour must still read 200, not about 100, so colours
    // come back without the coverage multiplied in.
    transparent.pixel = [](int x, int y) { return flat_halves(x, y, 40, 200, x < 4 ? 255 : 128); };
    const Document document = read_heif(encode_heic(transparent)).document;
    EXPECT_EQ(document.format(), PixelFormat::rgba8());
    EXPECT_NEAR(pixel_at(document, 1, 1)[3], 255, 2);
    EXPECT_NEAR(pixel_at(document, 6, 6)[3], 128, 2);
    EXPECT_NEAR(pixel_at(document, 6, 6)[0], 200, 4);
}

TEST(HeifReaderTest, TenBitImagesOpenAtSixteenBits) {
    Fixture fixture;
    fixture.bits = 10;
    fixture.pixel = [](int x, int y) { return flat_halves(x, y, 100, 900, 1023); };
    const std::vector<std::uint8_t> file = encode_heic(fixture);
    {
        DeepEditing deep(true);
        const Document document = read_heif(file).document;
        EXPECT_EQ(document.format(), PixelFormat::rgb16());
        EXPECT_EQ(document.color_state().depth, BitDepth::u16);
        // 100 of 1023 is about 6406 of 65535. One 10-bit step is 64 of these units, so the
        // tolerance allows between four and five steps.
        EXPECT_NEAR(pixel_at(document, 0, 0)[1], 100 * 65535.0 / 1023.0, 300);
        EXPECT_NEAR(pixel_at(document, 7, 7)[1], 900 * 65535.0 / 1023.0, 300);
    }
    {
        DeepEditing deep(false);
        const Document document = read_heif(file).document;
        EXPECT_EQ(document.format(), PixelFormat::rgb8());
        // The same file at 8 bits: 900 of 1023 is 224.3 of 255.
        EXPECT_NEAR(pixel_at(document, 7, 7)[1], 900 * 255.0 / 1023.0, 2);
    }
    // Transparency makes it RGBA.
    fixture.alpha = true;
    // The left half is opaque and the right half has no coverage, so alpha is checked at both
    // ends.
    fixture.pixel = [](int x, int y) { return flat_halves(x, y, 100, 900, x < 4 ? 1023 : 0); };
    DeepEditing deep(true);
    const Document document = read_heif(encode_heic(fixture)).document;
    EXPECT_EQ(document.format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    EXPECT_NEAR(pixel_at(document, 0, 0)[3], 65535, 300);
    // Lossy coding leaves a trace of coverage.
    EXPECT_LT(pixel_at(document, 7, 7)[3], 400);
}

TEST(HeifReaderTest, HdrImagesBecomeLinearFloats) {
    Fixture hlg;
    hlg.bits = 10;
    hlg.transfer = 18;
    hlg.pixel = [](int x, int y) { return flat_halves(x, y, 0, 1023, 1023); };
    const std::vector<std::uint8_t> hlg_file = encode_heic(hlg);
    // Makes sure that the file carries the transfer value; otherwise the checks below would be
    // testing an ordinary image.
    EXPECT_EQ(nclx_transfer_characteristics(hlg_file), std::optional<std::uint16_t>(18));
    {
        DeepEditing deep(true);
        const FormatReadResult result = read_heif(hlg_file);
        EXPECT_TRUE(result.warnings.empty());
        EXPECT_EQ(result.document.format(), PixelFormat::rgbf32());
        EXPECT_EQ(result.document.color_state().depth, BitDepth::f32);
        // Full HLG signal is 1000 cd/m², far above the 203 cd/m² reference white.
        EXPECT_NEAR(pixel_at(result.document, 7, 7)[0], 1000.0 / 203.0, 0.15);
        EXPECT_NEAR(pixel_at(result.document, 0, 0)[0], 0.0, 0.01);
    }
    {
        // With deep editing off the same file is tone mapped to 8 bits, and the warning is the one
        // sign of it in the result. Its wording is compared in full.
        DeepEditing deep(false);
        const FormatReadResult result = read_heif(hlg_file);
        EXPECT_EQ(result.document.format(), PixelFormat::rgb8());
        EXPECT_EQ(result.warnings,
                  (std::vector<std::string>{
                      "This HDR image was tone mapped to 8-bit sRGB; Velmor edits 8 bits per channel."}));
        EXPECT_GT(pixel_at(result.document, 7, 7)[0], 240);
    }

    // PQ code 594 of 1023 is about the reference white.
    Fixture pq = hlg;
    pq.transfer = 16;
    pq.pixel = [](int x, int y) { return flat_halves(x, y, 594, 1023, 1023); };
    const std::vector<std::uint8_t> pq_file = encode_heic(pq);
    EXPECT_EQ(nclx_transfer_characteristics(pq_file), std::optional<std::uint16_t>(16));
    DeepEditing deep(true);
    const Document document = read_heif(pq_file).document;
    // 594 / 1023 is 0.5806, about 203 cd/m². The right half is the PQ peak, 10000 / 203 or about
    // 49, which lossy coding may lower a little.
    EXPECT_NEAR(pixel_at(document, 0, 0)[1], 1.0, 0.05);
    EXPECT_GT(pixel_at(document, 7, 7)[1], 40.0);
}

// libheif refuses colour primaries it does not know after it has allocated
// the profile; the reader opens the image as plain sRGB and releases the
// profile (a sanitizer build's leak checker sees it otherwise).
TEST(HeifReaderTest, UnknownColourPrimariesOpenAsSrgb) {
    Fixture fixture;
    fixture.bits = 10;
    fixture.transfer = 13;  // sRGB, not HDR
    fixture.pixel = [](int x, int y) { return flat_halves(x, y, 100, 900, 1023); };
    std::vector<std::uint8_t> file = encode_heic(fixture);
    const std::string marker = "colrnclx";
    // The file is changed after encoding, in place, so that no box size or offset has to be
    // adjusted.
    const auto found = std::search(file.begin(), file.end(), marker.begin(), marker.end());
    ASSERT_NE(found, file.end());
    const auto primaries = static_cast<std::size_t>(found - file.begin()) + marker.size();
    // The primaries are the first 16-bit number after "colrnclx", high byte first.
    file[primaries] = 0;
    file[primaries + 1] = 3;  // a reserved value
    DeepEditing deep(true);
    const Document document = read_heif(file).document;
    EXPECT_EQ(document.width(), 8);
    // 16 bits and not 32-bit float: the image went down the ordinary path, not the HDR one.
    EXPECT_EQ(document.color_state().depth, BitDepth::u16);
}

TEST(HeifReaderTest, RotationAndMirrorBoxesAreApplied) {
    // 8 × 4, dark on the left half, light on the right.
    Fixture fixture;
    fixture.height = 4;
    fixture.pixel = [](int x, int y) { return flat_halves(x, y, 20, 230, 255); };
    for (int orientation : {1, 2, 3, 6, 8}) {
        fixture.orientation = orientation;
        const Document document = read_heif(encode_heic(fixture)).document;
        // Orientations 6 and 8 are quarter turns, so the 8 × 4 image comes out as 4 × 8.
        const bool swaps = orientation >= 5;
        ASSERT_EQ(document.width(), swaps ? 4 : 8) << orientation;
        ASSERT_EQ(document.height(), swaps ? 8 : 4) << orientation;
        // Where the dark half ends up.
        const auto [x, y] = std::array<std::pair<int, int>, 9>{
            {{0, 0}, {1, 1}, {6, 1}, {6, 1}, {0, 0}, {0, 0}, {1, 1}, {0, 0}, {1, 6}}}[std::size_t(orientation)];
        // The table above is indexed by the orientation, and its entries for 0, 4, 5 and 7 are
        // fillers that the loop does not use. After 6 the dark left half lies on top, so (1, 1) is
        // dark; after 8 it lies at the bottom, at (1, 6).
        EXPECT_NEAR(pixel_at(document, x, y)[0], 20, 4) << orientation;
        // The point opposite lies in the light half for each of the orientations: for 6 it is (2,
        // 6).
        const int far_x = document.width() - 1 - x;
        const int far_y = document.height() - 1 - y;
        EXPECT_NEAR(pixel_at(document, far_x, far_y)[0], 230, 4) << orientation;
    }
}

TEST(HeifReaderTest, KeepsAProfileItCannotConvertFrom) {
    // The smallest profile that still has its header: 128 header bytes and a tag count of 0. With
    // no tags it describes no colours, so there is nothing to convert with.
    std::vector<std::uint8_t> icc(132, 0);
    // Low byte of the size field that opens the profile, which must match its 132 bytes.
    icc[3] = 132;
    // The header names its colour space at offset 16 and carries the signature "acsp" at offset
    // 36.
    std::memcpy(icc.data() + 16, "RGB ", 4);
    std::memcpy(icc.data() + 36, "acsp", 4);
    Fixture fixture;
    fixture.pixel = [](int x, int y) { return flat_halves(x, y, 10, 250, 255); };
    fixture.icc = icc;
    const Document document = read_heif(encode_heic(fixture)).document;
    // The profile has to come back byte for byte, and the pixels keep their stored values, here
    // 250.
    EXPECT_EQ(document.color_state().icc_profile, icc);
    EXPECT_NEAR(pixel_at(document, 7, 0)[0], 250, 3);
}

}  // namespace
}  // namespace velmor::heif
