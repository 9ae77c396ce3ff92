/*
 * Checks read_exr and sniff against OpenEXR files that the tests build in memory with
 * write_fixture. The first half reads well-formed files and compares single pixels through
 * expect_rgba. The second half patches or cuts the bytes of a good file and compares the text of
 * the exception through error_of. Patches are placed by searching for an attribute's name in the
 * header or by following the chunk offset table, so they depend on the byte layout the fixture
 * writer produces.
 */
#include "formats/exr/exr_codec.h"

#include "formats/exr/exr_test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velmor::exr {
namespace {

using testing::constant_channel;
using testing::ExrFixture;
using testing::FixtureChannel;
using testing::write_fixture;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Turns a thrown runtime_error into its text, so refusals can be compared as strings. A call that
// returns normally gives "no error", which matches none of the expected messages. Exceptions of
// other types pass through and fail the test.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

std::array<float, 4> rgba_at(const Document& document, int x, int y) {
    const PixelBuffer& pixels = document.layers().at(0).pixels();
    std::array<float, 4> value;
    // The 16 bytes are four 32-bit floats, so this works only on an f32 layer with four channels.
    std::memcpy(value.data(), pixels.pixel(x, y), 16);
    return value;
}

void expect_rgba(const Document& document, int x, int y, std::array<float, 4> expected) {
    const auto value = rgba_at(document, x, y);
    for (std::size_t c = 0; c < 4; ++c) {
        // The comparison allows a few units in the last place. NaN equals nothing here, so a NaN
        // left in a pixel fails the check.
        EXPECT_FLOAT_EQ(value[c], expected[c]) << "(" << x << ", " << y << ") channel " << c;
    }
}

TEST(ExrReaderTest, ExtensionsAndSignature) {
    EXPECT_EQ(exr_extensions(), std::vector<std::string>{"exr"});
    EXPECT_TRUE(is_exr_extension(".EXR"));
    EXPECT_TRUE(is_exr_extension("exr"));
    EXPECT_FALSE(is_exr_extension("exrx"));
    const std::vector<std::uint8_t> magic{0x76, 0x2F, 0x31, 0x01};
    EXPECT_TRUE(sniff(magic));
    // Three matching bytes are not enough, and in the next check neither is a wrong fourth byte.
    EXPECT_FALSE(sniff(std::vector<std::uint8_t>{0x76, 0x2F, 0x31}));
    EXPECT_FALSE(sniff(std::vector<std::uint8_t>{0x76, 0x2F, 0x31, 0x02}));
}

TEST(ExrReaderTest, RgbWithoutAlphaIsOpaqueAndUnclamped) {
    // The fixture defaults to 3 × 2, so value i lands at (i % 3, i / 3). Pixel (0, 1) takes index
    // 3 of each list: R -0.5, G 2, B 3. The lists stand in B, G, R order while the expected pixels
    // are R, G, B, A.
    ExrFixture f;
    f.channels = {{"B", TINYEXR_PIXELTYPE_FLOAT, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {}},
                  {"G", TINYEXR_PIXELTYPE_HALF, {0.5f, 0.25f, -1.0f, 2.0f, 0.0f, 1.0f}, {}},
                  {"R", TINYEXR_PIXELTYPE_FLOAT, {50.0f, kInf, kNan, -0.5f, 1.0f, 0.125f}, {}}};
    const FormatReadResult result = read_exr(write_fixture(f));
    const Document& document = result.document;
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_FALSE(result.multiple_frames);
    ASSERT_EQ(document.width(), 3);
    ASSERT_EQ(document.height(), 2);
    // Half and float channels both end up as 32-bit floats, and the alpha channel is present
    // although the file stores none.
    EXPECT_EQ(document.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    EXPECT_EQ(document.color_state().depth, BitDepth::f32);
    EXPECT_TRUE(document.color_state().icc_profile.empty());
    ASSERT_EQ(document.layers().size(), 1u);
    EXPECT_EQ(document.layers()[0].name(), "Background");
    // 50 is far above 1 and must come through unclamped, as must the -1 of the next pixel.
    expect_rgba(document, 0, 0, {50.0f, 0.5f, 0.0f, 1.0f});
    expect_rgba(document, 1, 0, {0.0f, 0.25f, 1.0f, 1.0f});  // infinity reads as 0
    expect_rgba(document, 2, 0, {0.0f, -1.0f, 2.0f, 1.0f});  // NaN reads as 0
    expect_rgba(document, 0, 1, {-0.5f, 2.0f, 3.0f, 1.0f});
    expect_rgba(document, 2, 1, {0.125f, 1.0f, 5.0f, 1.0f});
}

TEST(ExrReaderTest, AlphaIsClampedAndGrayFillsRgb) {
    ExrFixture f;
    // Alpha is limited to 0..1: 2 becomes 1, -1 becomes 0 and NaN becomes 0. The gray value 7.5
    // has no such limit.
    f.channels = {{"A", TINYEXR_PIXELTYPE_HALF, {0.5f, 2.0f, -1.0f, kNan, 1.0f, 0.0f}, {}},
                  {"Y", TINYEXR_PIXELTYPE_FLOAT, {0.1f, 0.2f, 0.3f, 0.4f, 7.5f, 0.6f}, {}}};
    const FormatReadResult result = read_exr(write_fixture(f));
    expect_rgba(result.document, 0, 0, {0.1f, 0.1f, 0.1f, 0.5f});
    expect_rgba(result.document, 1, 0, {0.2f, 0.2f, 0.2f, 1.0f});
    expect_rgba(result.document, 2, 0, {0.3f, 0.3f, 0.3f, 0.0f});
    expect_rgba(result.document, 0, 1, {0.4f, 0.4f, 0.4f, 0.0f});
    expect_rgba(result.document, 1, 1, {7.5f, 7.5f, 7.5f, 1.0f});
}

TEST(ExrReaderTest, UnsignedChannelsScaleBy2ToTheMinus32) {
    ExrFixture f;
    f.width = 2;
    f.height = 1;
    // Stored integers are divided by 2^32, so 1 << 31 reads as 0.5 and 1 << 30 as 0.25.
    f.channels = {{"B", TINYEXR_PIXELTYPE_UINT, {}, {0, 0xFFFFFFFFu}},
                  {"G", TINYEXR_PIXELTYPE_UINT, {}, {1u << 30, 1u << 31}},
                  {"R", TINYEXR_PIXELTYPE_UINT, {}, {1u << 31, 0}}};
    const FormatReadResult result = read_exr(write_fixture(f));
    expect_rgba(result.document, 0, 0, {0.5f, 0.25f, 0.0f, 1.0f});
    const auto second = rgba_at(result.document, 1, 0);
    EXPECT_FLOAT_EQ(second[1], 0.5f);
    // 0xFFFFFFFF / 2^32 lies just below 1, hence the tolerance instead of an exact match.
    EXPECT_NEAR(second[2], 1.0f, 1e-6f);
}

TEST(ExrReaderTest, ChannelsNeedExactNames) {
    ExrFixture f;
    // A layer prefix makes it a different name: "diffuse.R" does not count as R.
    f.channels = {constant_channel("diffuse.B", TINYEXR_PIXELTYPE_HALF, 6, 1.0f),
                  constant_channel("diffuse.G", TINYEXR_PIXELTYPE_HALF, 6, 1.0f),
                  constant_channel("diffuse.R", TINYEXR_PIXELTYPE_HALF, 6, 1.0f)};
    EXPECT_EQ(error_of([&] { (void)read_exr(write_fixture(f)); }), "This OpenEXR file has no R, G, B or Y channels to show");
    // Two of the three colours are not enough, and there is no Y to use instead.
    f.channels = {constant_channel("G", TINYEXR_PIXELTYPE_HALF, 6, 1.0f), constant_channel("R", TINYEXR_PIXELTYPE_HALF, 6, 1.0f)};
    EXPECT_EQ(error_of([&] { (void)read_exr(write_fixture(f)); }), "This OpenEXR file has no R, G, B or Y channels to show");
    // Incomplete colour falls back to Y.
    f.channels.push_back(constant_channel("Y", TINYEXR_PIXELTYPE_HALF, 6, 0.25f));
    expect_rgba(read_exr(write_fixture(f)).document, 1, 1, {0.25f, 0.25f, 0.25f, 1.0f});
}

TEST(ExrReaderTest, CompressionsDecodeTheSamePixels) {
    for (const int compression : {TINYEXR_COMPRESSIONTYPE_NONE, TINYEXR_COMPRESSIONTYPE_RLE, TINYEXR_COMPRESSIONTYPE_ZIPS,
                                  TINYEXR_COMPRESSIONTYPE_ZIP, TINYEXR_COMPRESSIONTYPE_PIZ}) {
        ExrFixture f;
        // 40 rows need several blocks in the compressions that group rows: ZIP packs 16 rows to a
        // block, giving 16 + 16 + 8. The last, shorter block is therefore decoded too.
        f.width = 17;
        f.height = 40;
        f.compression = compression;
        for (const char* name : {"B", "G", "R"}) {
            FixtureChannel channel{name, TINYEXR_PIXELTYPE_HALF, {}, {}};
            for (int i = 0; i < f.width * f.height; ++i) {
                // Steps of 1/8 are exact in half precision, so no rounding blurs the comparison.
                // The letter adds an offset of 0 for B, 5 for G and 16 for R, which exposes
                // swapped channels.
                channel.values.push_back(static_cast<float>(i % 64) / 8.0f + static_cast<float>(name[0] - 'B'));
            }
            f.channels.push_back(std::move(channel));
        }
        const FormatReadResult result = read_exr(write_fixture(f));
        // Picks the first pixel, the end of row 0, the start of row 1, one inside at (10, 19) and
        // the last at (16, 39).
        for (const int i : {0, 16, 17, 333, 679}) {
            const float base = static_cast<float>(i % 64) / 8.0f;
            expect_rgba(result.document, i % 17, i / 17, {base + 16.0f, base + 5.0f, base, 1.0f});
        }
    }
}

TEST(ExrReaderTest, TiledFilesOpenFromTheFullResolutionLevel) {
    for (const bool mipmaps : {false, true}) {
        ExrFixture f;
        // Tiles of 2 on a 5 × 3 image make 3 × 2 tiles, with the last column 1 wide and the last
        // row 1 high. The mipmapped run also stores levels of 2 × 1 and 1 × 1, and the size checks
        // below prove that neither was the one opened.
        f.width = 5;
        f.height = 3;
        f.tile_size = 2;
        f.mipmaps = mipmaps;
        for (const char* name : {"A", "B", "G", "R"}) {
            FixtureChannel channel{name, TINYEXR_PIXELTYPE_FLOAT, {}, {}};
            for (int i = 0; i < 15; ++i) {
                // Every pixel has its own value and red is 100 higher, so a misplaced tile or a
                // swapped channel shows up.
                channel.values.push_back(name[0] == 'A' ? 0.5f : static_cast<float>(i) + (name[0] == 'R' ? 100.0f : 0.0f));
            }
            f.channels.push_back(std::move(channel));
        }
        const FormatReadResult result = read_exr(write_fixture(f));
        ASSERT_EQ(result.document.width(), 5);
        ASSERT_EQ(result.document.height(), 3);
        for (int i = 0; i < 15; ++i) {
            expect_rgba(result.document, i % 5, i / 5, {100.0f + static_cast<float>(i), static_cast<float>(i), static_cast<float>(i), 0.5f});
        }
    }
}

// A valid 3 × 2 file that the header tests below damage in one place at a time.
std::vector<std::uint8_t> small_file() {
    ExrFixture f;
    f.channels = {constant_channel("B", TINYEXR_PIXELTYPE_HALF, 6, 1.0f), constant_channel("G", TINYEXR_PIXELTYPE_HALF, 6, 1.0f),
                  constant_channel("R", TINYEXR_PIXELTYPE_HALF, 6, 1.0f)};
    return write_fixture(f);
}

TEST(ExrReaderTest, VersionFieldDecidesEarly) {
    std::vector<std::uint8_t> multipart_deep = small_file();
    // Bytes 0 to 3 are the signature, byte 4 is the version number and byte 5 holds flags: 0x08
    // for deep data, 0x10 for multi-part. With both set, the multi-part message must win.
    multipart_deep[5] |= 0x18;
    EXPECT_EQ(error_of([&] { (void)read_exr(multipart_deep); }), "Multi-part OpenEXR files are not supported");
    std::vector<std::uint8_t> deep = small_file();
    deep[5] |= 0x08;
    EXPECT_EQ(error_of([&] { (void)read_exr(deep); }), "Deep OpenEXR files are not supported");
    std::vector<std::uint8_t> version = small_file();
    // The signature still matches, so a wrong version number counts as damage and not as a foreign
    // file.
    version[4] = 1;
    EXPECT_EQ(error_of([&] { (void)read_exr(version); }), "The OpenEXR file is damaged or truncated");

    // Fewer than four bytes cannot hold the signature and are reported as another kind of file.
    // The full signature with nothing after it is reported as a truncated OpenEXR file.
    const std::vector<std::uint8_t> two{0x76, 0x2F};
    const std::vector<std::uint8_t> three{0x76, 0x2F, 0x31};
    const std::vector<std::uint8_t> magic_only{0x76, 0x2F, 0x31, 0x01};
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    EXPECT_EQ(error_of([&] { (void)read_exr(two); }), "This file is not an OpenEXR image");
    EXPECT_EQ(error_of([&] { (void)read_exr(three); }), "This file is not an OpenEXR image");
    EXPECT_EQ(error_of([&] { (void)read_exr(png); }), "This file is not an OpenEXR image");
    EXPECT_EQ(error_of([&] { (void)read_exr(magic_only); }), "The OpenEXR file is damaged or truncated");
}

// The file with its data window replaced.
std::vector<std::uint8_t> with_data_window(std::vector<std::uint8_t> bytes, std::array<std::int32_t, 4> box) {
    const std::string key = "dataWindow";
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    // This records a failure but does not stop, so callers must pass a file that has the
    // attribute; the copy below relies on it.
    EXPECT_NE(at, bytes.end());
    // name, NUL, "box2i", NUL, 4-byte size, then min x, min y, max x, max y.
    const std::size_t value = static_cast<std::size_t>(at - bytes.begin()) + key.size() + 1 + 6 + 4;
    // The integers are copied as they lie in memory, which matches the file's order on a
    // little-endian machine.
    std::memcpy(bytes.data() + value, box.data(), 16);
    return bytes;
}

TEST(ExrReaderTest, ImplausibleHeadersAreRefusedBeforeDecoding) {
    const std::vector<std::uint8_t> file = small_file();
    // The window's maximum is inclusive, so a side is max - min + 1. A maximum of -1 gives width
    // 0, and the full int range gives 2^32. 39999 gives 40000 × 40000, or 1.6 billion pixels,
    // against 2^30, about 1.07 billion. 99999 gives 100000 rows, or 6250 ZIP blocks of 16, whose
    // 8-byte offsets alone need 50000 bytes. The file itself still holds only 3 × 2 pixels.
    const struct {
        std::array<std::int32_t, 4> box;
        const char* message;
    } cases[] = {
        {{0, 0, -1, 1}, "The OpenEXR file is damaged or truncated"},                         // empty window
        {{std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 1},
         "The OpenEXR image is too large to open"},                                          // side beyond int
        {{0, 0, 39999, 39999}, "The OpenEXR image is too large to open"},                    // over 2^30 pixels
        {{0, 0, 7999, 7999}, "The OpenEXR file is damaged or truncated"},                    // far more than the file holds
        {{0, 0, 0, 99999}, "The OpenEXR file is damaged or truncated"},                      // offset table beyond the file
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { (void)read_exr(with_data_window(file, c.box)); }), c.message) << c.box[2] << " " << c.box[3];
    }
}

TEST(ExrReaderTest, StoredChunkCountMustMatch) {
    ExrFixture f;
    f.channels = {constant_channel("Y", TINYEXR_PIXELTYPE_HALF, 6, 1.0f)};
    // The two rows fit into one ZIP block, so the true count is 1. The attribute claims 5, stored
    // as a little-endian int.
    f.attributes = {{"chunkCount", "int", {5, 0, 0, 0}}};
    EXPECT_EQ(error_of([&] { (void)read_exr(write_fixture(f)); }), "The OpenEXR file is damaged or truncated");
}

TEST(ExrReaderTest, TruncatedPixelDataFailsToDecode) {
    ExrFixture f;
    f.width = 64;
    f.height = 64;
    // Without compression each row takes 256 bytes of samples plus 8 of chunk header. Cutting 3000
    // bytes therefore loses the last 11 rows and part of another, while the header and the offset
    // table stay whole.
    f.compression = TINYEXR_COMPRESSIONTYPE_NONE;
    f.channels = {constant_channel("Y", TINYEXR_PIXELTYPE_FLOAT, 64 * 64, 0.5f)};
    std::vector<std::uint8_t> bytes = write_fixture(f);
    bytes.resize(bytes.size() - 3000);
    const std::string message = error_of([&] { (void)read_exr(bytes); });
    // rfind with position 0 is a prefix test; the rest of the message is left open.
    EXPECT_EQ(message.rfind("The OpenEXR file could not be decoded", 0), 0u) << message;
}

// Offset of the value of the header attribute `name` of type `type`.
std::size_t attribute_value(const std::vector<std::uint8_t>& bytes, const std::string& name, const std::string& type) {
    // Both terminating NULs belong to the key, so a longer name or type cannot match by accident.
    // The 4 added at the end skip the size field: for "tiles" and "tiledesc" the value starts 15 +
    // 4 = 19 bytes after the match.
    std::string key = name;
    key.push_back('\0');
    key += type;
    key.push_back('\0');
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    EXPECT_NE(at, bytes.end()) << name;
    return static_cast<std::size_t>(at - bytes.begin()) + key.size() + 4;
}

// Level 0 has 3 × 2 tiles, since 9 / 4 and 7 / 4 round up. The smaller levels, 4 × 3, 2 × 1 and 1
// × 1, take one tile each.
ExrFixture tiled_fixture() {
    ExrFixture f;
    f.width = 9;
    f.height = 7;
    f.tile_size = 4;
    f.mipmaps = true;
    f.channels = {constant_channel("Y", TINYEXR_PIXELTYPE_HALF, 63, 0.5f)};
    return f;
}

// Faults that once crashed or misled the library; each must fail cleanly.
TEST(ExrReaderTest, LibraryTrapsAreRefused) {
    const std::string damaged = "The OpenEXR file is damaged or truncated";
    {
        // Chunks that no longer decode after the pixels were allocated.
        ExrFixture f;
        f.width = 8;
        f.height = 40;
        f.channels = {constant_channel("Y", TINYEXR_PIXELTYPE_FLOAT, 320, 0.5f)};
        std::vector<std::uint8_t> bytes = write_fixture(f);
        // Only the header changes. It now promises 40 uncompressed one-row chunks, while the file
        // still holds three ZIP blocks. Either the checks made up front or the decoder may notice,
        // so both messages are accepted below.
        bytes[attribute_value(bytes, "compression", "compression")] = TINYEXR_COMPRESSIONTYPE_NONE;
        const std::string message = error_of([&] { (void)read_exr(bytes); });
        EXPECT_TRUE(message.rfind("The OpenEXR file could not be decoded", 0) == 0 || message == damaged) << message;
    }
    const std::vector<std::uint8_t> tiled = write_fixture(tiled_fixture());
    // The undamaged file has to open first, or the refusals below would prove nothing.
    ASSERT_EQ(read_exr(tiled).document.width(), 9);
    const std::size_t tiles = attribute_value(tiled, "tiles", "tiledesc");
    {
        std::vector<std::uint8_t> bytes = tiled;
        // The 4 bytes before the value are its size. A tile description has 9 bytes: two 4-byte
        // sides and one mode byte.
        bytes[tiles - 4] = 10;  // a tile description of the wrong size
        EXPECT_EQ(error_of([&] { (void)read_exr(bytes); }), damaged);
    }
    {
        std::vector<std::uint8_t> bytes = tiled;
        // Byte 8 is the mode byte; its level modes run from 0 to 2.
        bytes[tiles + 8] = 3;  // no such level mode
        EXPECT_EQ(error_of([&] { (void)read_exr(bytes); }), damaged);
    }
    // The offset table follows the header's terminating NUL.
    const std::size_t table = tiles + 9 + 1;
    const auto first_chunk = [&](const std::vector<std::uint8_t>& bytes) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, bytes.data() + table, 8);
        return static_cast<std::size_t>(offset);
    };
    // A tile chunk starts with 20 bytes: column, row, two level numbers and the data size.
    ASSERT_LT(first_chunk(tiled) + 20, tiled.size());
    std::int32_t column = -1;
    std::memcpy(&column, tiled.data() + first_chunk(tiled), 4);
    // Reading column 0 here confirms that the table position worked out above leads to a real
    // tile.
    ASSERT_EQ(column, 0);
    // Columns run from 0 to 2, so 3 is the first one outside. 0x40000000 times the tile size of 4
    // is 2^32, which no longer fits into 32 bits.
    for (const std::int32_t bad : {0x40000000, -1, 3}) {
        std::vector<std::uint8_t> bytes = tiled;
        std::memcpy(bytes.data() + first_chunk(bytes), &bad, 4);  // tile column
        EXPECT_EQ(error_of([&] { (void)read_exr(bytes); }), damaged) << bad;
    }
    {
        std::vector<std::uint8_t> bytes = tiled;
        // Clears the second offset, so the first tile can still be found.
        std::memset(bytes.data() + table + 8, 0, 8);  // an empty table entry
        EXPECT_EQ(error_of([&] { (void)read_exr(bytes); }), damaged);
    }
}

TEST(ExrReaderTest, DamagedBytesFailCleanly) {
    ExrFixture f;
    f.width = 9;
    f.height = 20;
    f.channels = {constant_channel("A", TINYEXR_PIXELTYPE_HALF, 180, 0.5f), constant_channel("Y", TINYEXR_PIXELTYPE_FLOAT, 180, 2.0f)};
    const std::vector<std::uint8_t> scanline = write_fixture(f);
    // The same samples are written again as tiles, so both storage layouts go through the loop
    // below.
    f.tile_size = 4;
    const std::vector<std::uint8_t> tiled = write_fixture(f);
    for (const auto* file : {&scanline, &tiled}) {
        for (std::size_t at = 0; at < file->size(); ++at) {
            for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
                std::vector<std::uint8_t> bytes = *file;
                bytes[at] = value;
                // A changed byte may be harmless, so a normal return passes as well as a
                // runtime_error. Another exception type or a crash fails the test.
                try {
                    (void)read_exr(bytes);
                } catch (const std::runtime_error&) {
                }
            }
            // Takes the first `at` bytes, from an empty input up to one byte short of the whole
            // file.
            const std::vector<std::uint8_t> cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(at));
            try {
                (void)read_exr(cut);
            } catch (const std::runtime_error&) {
            }
        }
    }
}

}  // namespace
}  // namespace velmor::exr
