/*
 * Checks the JPEG XL reader, from the signature test to finished documents. Tests describe a file
 * in a Fixture, encode it, read it with read_jxl or read_jxl_detailed, and compare layers,
 * formats, names and warnings. The depth of the result also depends on a global deep editing
 * switch, which tests set through a scoped override where it matters. Lossless fixtures are mostly
 * compared byte for byte, while colour conversions and lossy files get a tolerance. The last tests
 * use damaged or hand-written bytes and expect a runtime_error at worst.
 */
#include "formats/jxl/jxl_codec.h"

#include "core/model/sample_access.h"
#include "formats/jxl/jxl_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmor::jxl {
namespace {

using testing::as_bytes;
using testing::encode_fixture;
using testing::Fixture;
using testing::make_pixels;

// Sets the deep editing override for a scope. The destructor clears it and does not bring back an
// earlier value, so when a nested object ends, the outer one is no longer in force.
class DeepEditing {
public:
    explicit DeepEditing(bool on) { set_deep_editing_override(on); }
    ~DeepEditing() { set_deep_editing_override(std::nullopt); }
};

// Returns "no error" when the call succeeds, so a comparison with an expected message then fails
// with a readable text. Only runtime_error is caught; other exceptions fail the test.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Reads one channel, counted in samples and not in bytes. The copy through memcpy is valid at any
// alignment, which a cast of the byte pointer would not be. T has to match the depth of the
// buffer, since nothing here checks it.
template <typename T>
T sample(const PixelBuffer& buffer, int x, int y, int channel) {
    T value;
    std::memcpy(&value, buffer.pixel(x, y) + static_cast<std::size_t>(channel) * sizeof(T), sizeof(T));
    return value;
}

// The reference points into the document, so the caller has to keep the document in a variable
// while using the layer.
const Layer& only_layer(const Document& document) {
    // The ASSERT macros only work in functions that return void, so a wrong count is recorded here
    // and the function carries on.
    EXPECT_EQ(document.layers().size(), 1u);
    return document.layers().front();
}

// Gives neighbouring pixels and channels different values, so swapped channels or shifted rows
// show. The result stays within 0 to 255: x 3, y 2, c 2 gives 415, which wraps to 159.
int pattern(std::uint32_t x, std::uint32_t y, std::uint32_t c) { return static_cast<int>((x * 53 + y * 31 + c * 97) % 256); }

TEST(JxlReaderTest, SignatureAndExtensions) {
    Fixture f;
    f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, 3, pattern)});
    const auto codestream = encode_fixture(f);
    // The same image is encoded twice, so the container is the only difference between the two
    // inputs.
    f.container = true;
    const auto container = encode_fixture(f);
    EXPECT_TRUE(sniff(codestream));
    EXPECT_TRUE(sniff(container));
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(sniff(png));
    EXPECT_FALSE(sniff({}));
    EXPECT_EQ(jxl_extensions(), std::vector<std::string>{"jxl"});
    EXPECT_TRUE(is_jxl_extension(".JXL"));
    EXPECT_TRUE(is_jxl_extension("jxl"));
    EXPECT_FALSE(is_jxl_extension("jxr"));
}

TEST(JxlReaderTest, LosslessStillImagesRoundTripExactly) {
    // Deep editing is on, yet the format must remain 8-bit: the switch does not raise files that
    // have only 8 bits.
    DeepEditing deep(true);
    for (const std::uint32_t channels : {3u, 4u}) {
        for (const bool container : {false, true}) {
            Fixture f;
            f.channels = channels;
            f.container = container;
            f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, channels, pattern)});
            const ReadResult result = read_jxl_detailed(encode_fixture(f), {});
            const Document& document = result.document;
            ASSERT_EQ(document.width(), 4);
            ASSERT_EQ(document.height(), 3);
            EXPECT_EQ(document.format(), (PixelFormat{ColorMode::rgb, BitDepth::u8, static_cast<std::uint16_t>(channels)}));
            EXPECT_EQ(document.color_state().depth, BitDepth::u8);
            EXPECT_EQ(document.print_settings().horizontal_resolution, 72.0);
            EXPECT_EQ(document.print_settings().vertical_resolution, 72.0);
            EXPECT_EQ(result.frame_count, 1);
            EXPECT_TRUE(result.pixels_in_file_space);
            EXPECT_TRUE(result.orientation_applied);
            EXPECT_FALSE(result.multiple_frames);
            EXPECT_TRUE(result.warnings.empty());
            EXPECT_EQ(document.metadata().text_entries.count("jxl.loop_count"), 0u);
            const Layer& layer = only_layer(document);
            EXPECT_EQ(layer.name(), "Background");
            // The comparison covers the whole buffer, so the layer must hold its rows in the same
            // packing as the fixture.
            EXPECT_EQ(layer.pixels().const_bytes(), f.frames[0].pixels);
        }
    }
}

TEST(JxlReaderTest, LossyXybImageOpensInItsEncodedSpace) {
    Fixture f;
    f.width = 16;
    f.height = 16;
    f.lossless = false;
    // A smooth ramp whose largest value is 60 + 120 + 20 = 200, so no channel clips and the lossy
    // error stays small enough for the tolerance of 10.
    f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, 3, [](auto x, auto, auto c) { return 60 + x * 8 + c * 10; })});
    const ReadResult result = read_jxl_detailed(encode_fixture(f), {});
    EXPECT_TRUE(result.pixels_in_file_space);
    const PixelBuffer& pixels = only_layer(result.document).pixels();
    ASSERT_EQ(pixels.format(), PixelFormat::rgb8());
    for (int x = 0; x < 16; ++x) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pixels.pixel(x, 5)[c], 60 + x * 8 + c * 10, 10) << x << " " << c;
        }
    }
}

Fixture three_frame_animation() {
    Fixture f;
    f.channels = 4;
    f.animated = true;
    f.loops = 3;
    // The first two frames have the same duration and so the same pixels; only the third differs.
    // At the fixture's own tick rate, 100 ticks read back as 0.1 s.
    for (const std::uint32_t duration : {100u, 100u, 1500u}) {
        f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, 4,
                                                      [&](auto x, auto y, auto c) { return c == 3 ? 255 : (x + y + duration / 100) * 10 + c; }),
                            duration});
    }
    return f;
}

TEST(JxlReaderTest, AnimationBecomesOneLayerPerFrameFirstOnTop) {
    const Fixture f = three_frame_animation();
    const ReadResult result = read_jxl_detailed(encode_fixture(f), {});
    const Document& document = result.document;
    EXPECT_EQ(result.frame_count, 3);
    ASSERT_EQ(document.layers().size(), 3u);
    // Layers are listed in the reverse of the playing order: the last index holds the first frame,
    // which is also the active layer.
    EXPECT_EQ(document.layers()[2].name(), "Frame 1 0.1s");
    EXPECT_EQ(document.layers()[1].name(), "Frame 2 0.1s");
    EXPECT_EQ(document.layers()[0].name(), "Frame 3 1.5s");
    EXPECT_EQ(document.active_layer_id(), document.layers()[2].id());
    EXPECT_EQ(document.metadata().text_entries.at("jxl.loop_count"), "3");
    EXPECT_EQ(document.layers()[2].pixels().const_bytes(), f.frames[0].pixels);
    // The third frame is the one whose pixels differ, so this comparison and the one before it
    // together settle the order.
    EXPECT_EQ(document.layers()[0].pixels().const_bytes(), f.frames[2].pixels);

    ReadOptions options;
    std::vector<std::pair<int, std::uint32_t>> calls;
    // The callback gets a frame number that starts at 1 and a delay in milliseconds. Its return
    // value becomes the layer name.
    options.frame_name = [&](int index, std::uint32_t delay) {
        calls.emplace_back(index, delay);
        return "F" + std::to_string(index);
    };
    const ReadResult named = read_jxl_detailed(encode_fixture(f), options);
    // The calls come in playing order, although the layers end up the other way round.
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::uint32_t>>{{1, 100}, {2, 100}, {3, 1500}}));
    EXPECT_EQ(named.document.layers()[2].name(), "F1");
}

TEST(JxlReaderTest, AnimationDelaysFollowTicksPerSecond) {
    Fixture f = three_frame_animation();
    f.tps_numerator = 30;
    // At this rate 1500 ticks are exactly 50 seconds, and the name shows them without decimals.
    f.tps_denominator = 1;  // 100 ticks at 30 per second: 3333 ms
    const FormatReadResult result = read_jxl(encode_fixture(f));
    EXPECT_EQ(result.document.layers()[0].name(), "Frame 3 50s");
    EXPECT_EQ(result.document.layers()[2].name(), "Frame 1 3.333s");
}

TEST(JxlReaderTest, SingleFrameAnimationIsAStillImage) {
    Fixture f = three_frame_animation();
    // The animation flag stays set in the file; the reader has to go by the number of frames, so
    // neither a frame name nor a loop count appears.
    f.frames.resize(1);
    const ReadResult result = read_jxl_detailed(encode_fixture(f), {});
    EXPECT_EQ(result.frame_count, 1);
    EXPECT_EQ(only_layer(result.document).name(), "Background");
    EXPECT_EQ(result.document.metadata().text_entries.count("jxl.loop_count"), 0u);
}

TEST(JxlReaderTest, OrientationIsApplied) {
    Fixture f;
    f.width = 100;
    f.height = 50;
    f.orientation = JXL_ORIENT_ROTATE_90_CW;
    // Only the ten left columns are white. After a clockwise quarter turn they fill rows 0 to 9,
    // so row 5 is white and row 60 black; turned the other way, the white rows would be at the
    // bottom.
    f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, 3, [](auto x, auto, auto) { return x < 10 ? 255 : 0; })});
    const FormatReadResult result = read_jxl(encode_fixture(f));
    EXPECT_EQ(result.document.width(), 50);
    EXPECT_EQ(result.document.height(), 100);
    const PixelBuffer& pixels = only_layer(result.document).pixels();
    // The left columns of the stored image become the top rows.
    EXPECT_EQ(pixels.pixel(25, 5)[0], 255);
    EXPECT_EQ(pixels.pixel(25, 60)[0], 0);
}

TEST(JxlReaderTest, GrayOpensAsRgb) {
    for (const std::uint32_t channels : {1u, 2u}) {
        Fixture f;
        f.channels = channels;
        JxlColorEncodingSetToSRGB(&f.encoding, JXL_TRUE);
        f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, channels, pattern)});
        const FormatReadResult result = read_jxl(encode_fixture(f));
        const PixelBuffer& pixels = only_layer(result.document).pixels();
        // Gray is spread over three colour channels, and alpha, where present, moves from the
        // second channel to the fourth.
        ASSERT_EQ(pixels.format().channel_count, channels == 2 ? 4 : 3);
        for (std::uint32_t y = 0; y < f.height; ++y) {
            for (std::uint32_t x = 0; x < f.width; ++x) {
                const std::uint8_t* p = pixels.pixel(static_cast<int>(x), static_cast<int>(y));
                const auto gray = static_cast<std::uint8_t>(pattern(x, y, 0));
                EXPECT_EQ(p[0], gray);
                EXPECT_EQ(p[1], gray);
                EXPECT_EQ(p[2], gray);
                if (channels == 2) {
                    EXPECT_EQ(p[3], static_cast<std::uint8_t>(pattern(x, y, 1)));
                }
            }
        }
    }
}

TEST(JxlReaderTest, LinearGrayIsReencodedAsSrgb) {
    DeepEditing deep(true);
    Fixture f;
    f.channels = 1;
    f.type = JXL_TYPE_UINT16;
    f.bits_per_sample = 16;
    JxlColorEncodingSetToLinearSRGB(&f.encoding, JXL_TRUE);
    // Twelve samples fill the 4 by 3 image. The value 14027 / 65535 is 0.21404, which the sRGB
    // curve turns into 0.5 and so into about 32768.
    f.frames.push_back({as_bytes(std::vector<std::uint16_t>(12, 14027))});  // linear 0.21404
    const FormatReadResult result = read_jxl(encode_fixture(f));
    const PixelBuffer& pixels = only_layer(result.document).pixels();
    ASSERT_EQ(pixels.format().depth, BitDepth::u16);
    EXPECT_NEAR(sample<std::uint16_t>(pixels, 1, 1, 0), 32768, 8);  // sRGB 0.5
    EXPECT_EQ(sample<std::uint16_t>(pixels, 1, 1, 2), sample<std::uint16_t>(pixels, 1, 1, 0));
}

TEST(JxlReaderTest, DepthFollowsBitsAndDeepEditing) {
    Fixture f;
    f.type = JXL_TYPE_UINT16;
    // Samples are handed over in 16 bits but stored with 12, where one step is about 16 of the
    // 16-bit range. The check at 48000 therefore allows a difference of 20.
    f.bits_per_sample = 12;
    f.frames.push_back({make_pixels<std::uint16_t>(f.width, f.height, 3, [](auto x, auto, auto) { return x * 16000; })});
    const auto bytes = encode_fixture(f);
    {
        DeepEditing deep(true);
        const FormatReadResult result = read_jxl(bytes);
        EXPECT_EQ(result.document.format().depth, BitDepth::u16);
        EXPECT_EQ(result.document.color_state().depth, BitDepth::u16);
        EXPECT_NEAR(sample<std::uint16_t>(only_layer(result.document).pixels(), 3, 0, 0), 48000, 20);
    }
    {
        DeepEditing deep(false);
        const FormatReadResult result = read_jxl(bytes);
        EXPECT_EQ(result.document.format().depth, BitDepth::u8);
        // The same sample at 8 bits: 48000 / 65535 * 255 is 186.8.
        EXPECT_NEAR(only_layer(result.document).pixels().pixel(3, 0)[0], 187, 1);
    }
}

// A one-pixel float image, 32 bits with 8 exponent bits. Without the linear flag the fixture's own
// colour encoding is kept.
Fixture float_fixture(bool linear, std::vector<float> rgba) {
    Fixture f;
    f.width = 1;
    f.height = 1;
    f.channels = 4;
    f.type = JXL_TYPE_FLOAT;
    f.bits_per_sample = 32;
    f.exponent_bits = 8;
    if (linear) {
        JxlColorEncodingSetToLinearSRGB(&f.encoding, JXL_FALSE);
    }
    f.frames.push_back({as_bytes(rgba)});
    return f;
}

TEST(JxlReaderTest, FloatFilesOpenAsLinearSrgb) {
    DeepEditing deep(true);
    {
        // One value lies above 1 and one below 0, and both must come through unclipped, since
        // float layers can hold colours outside the normal range.
        const ReadResult result = read_jxl_detailed(encode_fixture(float_fixture(true, {2.5f, 0.25f, -0.125f, 0.5f})), {});
        const PixelBuffer& pixels = only_layer(result.document).pixels();
        ASSERT_EQ(pixels.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
        EXPECT_EQ(result.document.color_state().depth, BitDepth::f32);
        // False even though the file is linear too: float documents are delivered in the reader's
        // linear sRGB and not in the file's space.
        EXPECT_FALSE(result.pixels_in_file_space);
        EXPECT_FLOAT_EQ(sample<float>(pixels, 0, 0, 0), 2.5f);
        EXPECT_FLOAT_EQ(sample<float>(pixels, 0, 0, 1), 0.25f);
        EXPECT_FLOAT_EQ(sample<float>(pixels, 0, 0, 2), -0.125f);
        EXPECT_FLOAT_EQ(sample<float>(pixels, 0, 0, 3), 0.5f);
    }
    {
        // Stored with the sRGB curve: 0.5 is linear 0.214.
        const FormatReadResult result = read_jxl(encode_fixture(float_fixture(false, {0.5f, 1.0f, 0.0f, 1.0f})));
        const PixelBuffer& pixels = only_layer(result.document).pixels();
        EXPECT_NEAR(sample<float>(pixels, 0, 0, 0), 0.21404f, 1e-4f);
        EXPECT_NEAR(sample<float>(pixels, 0, 0, 1), 1.0f, 1e-5f);
    }
    {
        // Display P3 red lies outside sRGB.
        Fixture f = float_fixture(true, {1.0f, 0.0f, 0.0f, 1.0f});
        f.encoding.primaries = JXL_PRIMARIES_P3;
        const FormatReadResult result = read_jxl(encode_fixture(f));
        const PixelBuffer& pixels = only_layer(result.document).pixels();
        EXPECT_NEAR(sample<float>(pixels, 0, 0, 0), 1.2249f, 1e-3f);
        EXPECT_NEAR(sample<float>(pixels, 0, 0, 1), -0.0420f, 1e-3f);
        EXPECT_NEAR(sample<float>(pixels, 0, 0, 2), -0.0196f, 1e-3f);
    }
    {
        // This object ends the outer override as well when it is destroyed, so blocks that need
        // deep editing on have to come before it.
        DeepEditing off(false);
        const FormatReadResult result = read_jxl(encode_fixture(float_fixture(true, {0.5f, 0.5f, 0.5f, 1.0f})));
        EXPECT_EQ(result.document.format().depth, BitDepth::u8);
    }
}

// An even 8 by 8 image with the same signal in all channels, so any inner pixel can be checked,
// even after lossy coding.
Fixture hdr_fixture(JxlTransferFunction transfer, std::uint16_t signal, float intensity_target, bool lossless) {
    Fixture f;
    f.width = 8;
    f.height = 8;
    f.type = JXL_TYPE_UINT16;
    f.bits_per_sample = 16;
    f.lossless = lossless;
    f.intensity_target = intensity_target;
    // Clears the fixture's own encoding first, so that each field which matters is set below and
    // no setting from before remains.
    f.encoding = {};
    f.encoding.color_space = JXL_COLOR_SPACE_RGB;
    f.encoding.white_point = JXL_WHITE_POINT_D65;
    f.encoding.primaries = JXL_PRIMARIES_2100;
    f.encoding.transfer_function = transfer;
    f.encoding.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
    f.frames.push_back({as_bytes(std::vector<std::uint16_t>(8 * 8 * 3, signal))});
    return f;
}

TEST(JxlReaderTest, PqBecomesLinearWithReferenceWhiteAtOne) {
    // 38055 is the PQ signal of about 203 cd/m².
    for (const bool lossless : {true, false}) {
        // One encoded file is read under both settings, so the difference in the results comes
        // from the switch alone.
        const auto bytes = encode_fixture(hdr_fixture(JXL_TRANSFER_FUNCTION_PQ, 38055, 1000.0f, lossless));
        {
            DeepEditing deep(true);
            const ReadResult result = read_jxl_detailed(bytes, {});
            EXPECT_FALSE(result.pixels_in_file_space);
            const PixelBuffer& pixels = only_layer(result.document).pixels();
            ASSERT_EQ(pixels.format().depth, BitDepth::f32);
            for (int c = 0; c < 3; ++c) {
                // Reference white is 203 cd/m² and maps to 1.0, so a signal for that brightness
                // has to land there. Lossy coding gets a wider tolerance.
                EXPECT_NEAR(sample<float>(pixels, 4, 4, c), 1.0f, lossless ? 0.01f : 0.06f) << lossless;
            }
        }
        {
            DeepEditing deep(false);
            const ReadResult result = read_jxl_detailed(bytes, {});
            EXPECT_FALSE(result.pixels_in_file_space);
            EXPECT_EQ(result.document.format(), PixelFormat::rgb8());
            // Without deep editing the range above white has to fit into 8 bits, so bright values
            // are compressed and white itself ends below 255.
            EXPECT_EQ(result.document.color_state().depth, BitDepth::u8);
            // 1.0 rolls off to about 0.7553, sRGB-encoded 225.
            EXPECT_NEAR(only_layer(result.document).pixels().pixel(4, 4)[1], 225, lossless ? 1 : 4) << lossless;
        }
    }
}

TEST(JxlReaderTest, HlgPeakMapsToTheDisplayPeak) {
    DeepEditing deep(true);
    // The full signal of 65535 stands for the display peak, given as 1000 cd/m². In units of the
    // 203 cd/m² white that is about 4.93, so the result must not be clipped at 1.
    const FormatReadResult result = read_jxl(encode_fixture(hdr_fixture(JXL_TRANSFER_FUNCTION_HLG, 65535, 1000.0f, true)));
    const PixelBuffer& pixels = only_layer(result.document).pixels();
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(sample<float>(pixels, 0, 0, c), 1000.0f / 203.0f, 0.01f);
    }
}

TEST(JxlReaderTest, ExtraChannelsOtherThanAlphaWarnOnce) {
    Fixture f;
    f.channels = 4;
    // The third value holds the samples of one more channel besides the four of the image. It is
    // dropped with a single warning, and the colour and alpha samples must stay exact.
    f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, 4, pattern),
                        0,
                        make_pixels<std::uint8_t>(f.width, f.height, 1, [](auto, auto, auto) { return 7; })});
    const FormatReadResult result = read_jxl(encode_fixture(f));
    EXPECT_EQ(result.warnings, std::vector<std::string>{"JPEG XL: extra channels other than alpha were not imported"});
    EXPECT_EQ(only_layer(result.document).pixels().const_bytes(), f.frames[0].pixels);
}

TEST(JxlReaderTest, IccOnlyFiles) {
    // The largest value is 40 + 150 + 10 = 200, so nothing clips.
    const auto rows = [](auto x, auto, auto c) { return 40 + x * 50 + c * 5; };
    Fixture lossless;
    lossless.use_encoding = false;
    lossless.icc = testing::custom_rgb_icc();
    lossless.frames.push_back({make_pixels<std::uint8_t>(lossless.width, lossless.height, 3, rows)});
    const ReadResult kept = read_jxl_detailed(encode_fixture(lossless), {});
    EXPECT_TRUE(kept.pixels_in_file_space);
    // The lossless samples are kept as they are in the profile's space, with no conversion on the
    // way.
    EXPECT_EQ(only_layer(kept.document).pixels().const_bytes(), lossless.frames[0].pixels);

    // An XYB file whose ICC profile cannot be targeted decodes as sRGB.
    Fixture lossy = lossless;
    lossy.lossless = false;
    const ReadResult converted = read_jxl_detailed(encode_fixture(lossy), {});
    // The pixels were converted to sRGB, so a caller must not pair them with the file's profile.
    // The conversion raises no warning.
    EXPECT_FALSE(converted.pixels_in_file_space);
    EXPECT_EQ(converted.document.format(), PixelFormat::rgb8());
    EXPECT_TRUE(converted.warnings.empty());
}

// LSB-first bit writer for a hand-made codestream header.
struct BitWriter {
    // The two bytes are the signature of a bare codestream; bit counts from the byte behind them.
    std::vector<std::uint8_t> bytes{0xFF, 0x0A};
    int bit = 0;
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit % 8 == 0) {
                bytes.push_back(0);
            }
            // The lowest bit of value goes to the lowest free bit of the byte, as JPEG XL reads
            // it. For example, put(2, 2) writes a 0 and then a 1.
            bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << (bit % 8));
        }
    }
};

TEST(JxlReaderTest, HugeHeaderIsRefusedBeforeDecoding) {
    BitWriter w;
    w.put(0, 1);      // not a multiple of 8
    w.put(2, 2);      // 18-bit height
    // Sizes are stored minus one, so 19999 means 20000. With the same width that makes 400 million
    // pixels.
    w.put(19999, 18);
    w.put(0, 3);      // explicit width
    w.put(2, 2);
    w.put(19999, 18);
    w.put(1, 1);      // default metadata
    // Zero bytes after the header keep the parser from running out of input before it has the
    // size; otherwise the file could count as truncated.
    w.bytes.resize(w.bytes.size() + 16, 0);
    EXPECT_EQ(error_of([&] { (void)read_jxl(w.bytes); }), "The JPEG XL image is too large to open");
}

TEST(JxlReaderTest, BrokenFilesGiveTheirMessages) {
    Fixture f;
    f.width = 64;
    f.height = 64;
    f.frames.push_back({make_pixels<std::uint8_t>(64, 64, 3, pattern)});
    const auto bytes = encode_fixture(f);
    // The first half still has the signature and the header, so the reader accepts the file as
    // JPEG XL and only then runs out of data.
    const std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    EXPECT_EQ(error_of([&] { (void)read_jxl(truncated); }), "The JPEG XL file is truncated");
    const std::vector<std::uint8_t> not_jxl{'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_EQ(error_of([&] { (void)read_jxl(not_jxl); }), "The file is not a JPEG XL image");
    std::vector<std::uint8_t> garbage{0xFF, 0x0A};
    // Behind a correct signature all bits are ones, so the header parser is reached. Either
    // message is accepted, as the input may run out before the damage is noticed.
    garbage.resize(64, 0xFF);
    const std::string message = error_of([&] { (void)read_jxl(garbage); });
    EXPECT_TRUE(message == "The JPEG XL file is damaged or not supported" || message == "The JPEG XL file is truncated")
        << message;
}

TEST(JxlReaderTest, DamagedBytesFailCleanly) {
    Fixture f = three_frame_animation();
    f.frames.resize(2);
    f.boxes = {{"xml ", {'<', 'x', '/', '>'}}};
    const std::vector<std::uint8_t> file = encode_fixture(f);
    // Visits each byte of the file once, with the box headers and the metadata among them.
    for (std::size_t at = 0; at < file.size(); ++at) {
        std::vector<std::uint8_t> bytes = file;
        // Even positions become 0xFF, which makes sizes and counts large, and odd positions have
        // one bit flipped.
        bytes[at] = at % 2 == 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(bytes[at] ^ 0x10);
        // Reading may succeed or throw a runtime_error; an exception of another type fails the
        // test. The metadata call after it stands outside the try block, so it must not throw for
        // any of these inputs.
        try {
            (void)read_jxl(bytes);
        } catch (const std::runtime_error&) {
        }
        (void)read_metadata(bytes);
    }
}

}  // namespace
}  // namespace velmor::jxl
