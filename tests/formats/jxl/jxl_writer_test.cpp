/*
 * Tests the JPEG XL writer and the animation encoder mostly by round trip: synthetic pixels become
 * a document or frames, are encoded to bytes, and are read back through the codec's own reader.
 * Where that reader could hide what was really stored, stored_encoding asks libjxl directly.
 * Lossless cases compare bytes, while the lossy case allows a tolerance. Each test runs with the
 * deep editing override switched on, and failures are checked by their exact message through
 * error_of.
 */
#include "formats/jxl/jxl_codec.h"

#include "core/model/sample_access.h"
#include "formats/jxl/jxl_test_files.h"

#include <jxl/decode.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace velmor::jxl {
namespace {

// Sets the override before each test and clears it afterwards, so the setting does not leak into
// other tests in the same process. Both suites below are aliases of this fixture.
class DeepEditingOn : public ::testing::Test {
protected:
    void SetUp() override { set_deep_editing_override(true); }
    void TearDown() override { set_deep_editing_override(std::nullopt); }
};

using JxlWriterTest = DeepEditingOn;
using JxlAnimationEncoderTest = DeepEditingOn;

// Returns the message so that tests can compare it as text. Only std::runtime_error and types
// derived from it are caught; anything else escapes and fails the test.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Samples of type T, `channels` a pixel, from f(x, y, c).
template <typename T, typename F>
PixelBuffer make_buffer(int w, int h, BitDepth depth, std::uint16_t channels, F&& f) {
    PixelBuffer buffer(w, h, {ColorMode::rgb, depth, channels});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                // The value is converted to T first and then copied bytewise, so the offset counts
                // bytes: channel 2 of a 16-bit pixel starts at byte 4.
                const T v = static_cast<T>(f(x, y, c));
                std::memcpy(buffer.pixel(x, y) + static_cast<std::size_t>(c) * sizeof(T), &v, sizeof(T));
            }
        }
    }
    return buffer;
}

// The canvas takes its size and format from the buffer, so the single layer covers it exactly.
Document document_of(const PixelBuffer& pixels) {
    Document document(pixels.width(), pixels.height(), pixels.format());
    document.add_pixel_layer("Layer", pixels);
    return document;
}

// Quality keeps its default here; a later test sets it to 1 to show that lossless ignores it.
WriteOptions lossless() {
    WriteOptions options;
    options.lossless = true;
    options.effort = 3;
    return options;
}

// The reference points into `result` and is valid only as long as that lives. A temporary result
// works when the whole comparison is one expression. at(0) throws if the file gave no layer.
const PixelBuffer& pixels_of(const FormatReadResult& result) { return result.document.layers().at(0).pixels(); }

// The colour encoding stored in a file, read with libjxl directly.
JxlColorEncoding stored_encoding(const std::vector<std::uint8_t>& bytes, bool* available) {
    // `available` turns true only if libjxl can express the stored colour as an encoding. It stays
    // false for a file whose colour is known only as an ICC profile, and the returned encoding
    // then means nothing.
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    JxlDecoderSubscribeEvents(decoder, JXL_DEC_COLOR_ENCODING);
    JxlDecoderSetInput(decoder, bytes.data(), bytes.size());
    JxlColorEncoding encoding{};
    *available = false;
    // This is the only subscribed event, so the decoder stops here without decoding pixels. The
    // ORIGINAL target asks for the profile the file declares, not that of the decoded samples.
    if (JxlDecoderProcessInput(decoder) == JXL_DEC_COLOR_ENCODING) {
        *available = JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                        &encoding) == JXL_DEC_SUCCESS;
    }
    JxlDecoderDestroy(decoder);
    return encoding;
}

// Alpha runs from 40 to 160, so no pixel is opaque and the alpha channel has to survive. The
// largest colour sample is 6 * 30 + 4 * 7 + 2 = 210, which fits in 8 bits.
TEST_F(JxlWriterTest, LosslessRoundTripAtEveryDepth) {
    const auto translucent = [](int x, int y, int c) { return c == 3 ? 40 + x * 20 : x * 30 + y * 7 + c; };
    {
        const PixelBuffer pixels = make_buffer<std::uint8_t>(7, 5, BitDepth::u8, 4, translucent);
        const FormatReadResult result = read_jxl(write_jxl(document_of(pixels), lossless()));
        EXPECT_EQ(pixels_of(result).const_bytes(), pixels.const_bytes());
    }
    {
        // The largest sample is 210 * 257 + 3 = 53973. Multiplying by 257 alone would repeat one
        // byte twice, a value that 8 bits can restore; adding 3 exposes any loss of the low byte.
        const PixelBuffer pixels = make_buffer<std::uint16_t>(7, 5, BitDepth::u16, 4, [&](int x, int y, int c) {
            return translucent(x, y, c) * 257 + 3;
        });
        const FormatReadResult result = read_jxl(write_jxl(document_of(pixels), lossless()));
        EXPECT_EQ(result.document.format().depth, BitDepth::u16);
        EXPECT_EQ(pixels_of(result).const_bytes(), pixels.const_bytes());
    }
    {
        // Colours reach from -0.5 to 6.5, so clamping to 0..1 anywhere on the way would show.
        const PixelBuffer pixels = make_buffer<float>(7, 5, BitDepth::f32, 4, [](int x, int y, int c) {
            return c == 3 ? 1.0f : static_cast<float>(x) * 0.75f - static_cast<float>(y) * 0.125f + static_cast<float>(c);
        });
        const auto bytes = write_jxl(document_of(pixels), lossless());
        const FormatReadResult result = read_jxl(bytes);
        // Alpha is 1 everywhere and is dropped. The result has three channels, so its bytes cannot
        // be compared with the four-channel input and samples are checked instead.
        EXPECT_EQ(result.document.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 3}));
        for (int x = 0; x < 7; ++x) {
            float value;
            // Byte 8 is the third float of the pixel, blue. In row 4 the formula gives x * 0.75 -
            // 0.5 + 2, which is 6.0 at x = 6.
            std::memcpy(&value, pixels_of(result).pixel(x, 4) + 8, 4);
            EXPECT_FLOAT_EQ(value, static_cast<float>(x) * 0.75f - 0.5f + 2.0f);
        }
        bool available = false;
        const JxlColorEncoding encoding = stored_encoding(bytes, &available);
        ASSERT_TRUE(available);
        EXPECT_EQ(encoding.transfer_function, JXL_TRANSFER_FUNCTION_LINEAR);
    }
}

// Both inputs have four channels. Fully opaque alpha is left out of the file, yet a single 254 in
// the last pixel is enough to keep it, so the check for opacity must look at every pixel.
TEST_F(JxlWriterTest, AlphaOnlyWhenSomePixelIsTranslucent) {
    const PixelBuffer opaque = make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 4, [](int x, int, int c) { return c == 3 ? 255 : x * 60; });
    EXPECT_EQ(read_jxl(write_jxl(document_of(opaque), lossless())).document.format(), PixelFormat::rgb8());
    const PixelBuffer one = make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 4, [](int x, int y, int c) {
        return c == 3 ? (x == 3 && y == 3 ? 254 : 255) : x * 60;
    });
    EXPECT_EQ(read_jxl(write_jxl(document_of(one), lossless())).document.format(), PixelFormat::rgba8());
}

// Uses the default options, which are lossy here. Every fifth green sample of row 16 may differ by
// at most 8 from its source value, such as 40 + 10 * 5 = 90 at x = 10.
TEST_F(JxlWriterTest, LossyWriteKeepsTheLook) {
    const PixelBuffer pixels = make_buffer<std::uint8_t>(32, 32, BitDepth::u8, 4, [](int x, int, int c) { return c == 3 ? 255 : 40 + x * 5; });
    const FormatReadResult result = read_jxl(write_jxl(document_of(pixels)));
    for (int x = 0; x < 32; x += 5) {
        EXPECT_NEAR(pixels_of(result).pixel(x, 16)[1], 40 + x * 5, 8);
    }
}

TEST_F(JxlWriterTest, OptionsAreClampedAndLosslessIgnoresQuality) {
    const PixelBuffer pixels = make_buffer<std::uint8_t>(8, 8, BitDepth::u8, 3, [](int x, int y, int c) { return x * 30 + y + c; });
    const Document document = document_of(pixels);
    // The pairs go below and above the accepted ranges. Such values must still give a file that
    // reads back, not an error.
    for (const auto& [quality, effort] : {std::pair{0, 0}, std::pair{150, 12}, std::pair{-20, -3}, std::pair{1, 9}}) {
        WriteOptions options;
        options.quality = quality;
        options.effort = effort;
        EXPECT_NO_THROW((void)read_jxl(write_jxl(document, options))) << quality << " " << effort;
    }
    // Quality 1 would visibly change the pixels if it were applied, so equal bytes prove that
    // lossless wins.
    WriteOptions exact = lossless();
    exact.quality = 1;
    const FormatReadResult result = read_jxl(write_jxl(document, exact));
    EXPECT_EQ(pixels_of(result).const_bytes(), pixels.const_bytes());
    EXPECT_EQ(last_encoder_tool_settings(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

TEST_F(JxlWriterTest, OnlyRgbProfilesArePassedOn) {
    const PixelBuffer pixels = make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 3, [](int x, int, int) { return x * 60; });
    const std::vector<std::uint8_t> rgb = testing::custom_rgb_icc();
    std::vector<std::uint8_t> cmyk = rgb;
    // Bytes 16 to 19 of an ICC header name the colour space. Changing only these keeps the rest of
    // the profile as it was, so the name alone decides.
    std::memcpy(cmyk.data() + 16, "CMYK", 4);
    std::vector<std::uint8_t> gray = rgb;
    std::memcpy(gray.data() + 16, "GRAY", 4);

    Document document = document_of(pixels);
    document.color_state().icc_profile = rgb;
    EXPECT_EQ(read_metadata(write_jxl(document, lossless())).icc, rgb);
    // The last entry is cut to 19 bytes, one short of a complete colour space name, so it cannot
    // count as RGB.
    for (const auto& other : {cmyk, gray, std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 19)}) {
        document.color_state().icc_profile = other;
        const auto bytes = write_jxl(document, lossless());
        EXPECT_TRUE(read_metadata(bytes).icc.empty());  // plain sRGB
    }
    // A profile the encoder refuses falls back to sRGB.
    std::vector<std::uint8_t> broken(64, 0);
    // The name says RGB, so the profile gets past the colour space test, but 64 bytes are less
    // than an ICC header and libjxl rejects it.
    std::memcpy(broken.data() + 16, "RGB ", 4);
    document.color_state().icc_profile = broken;
    EXPECT_TRUE(read_metadata(write_jxl(document, lossless())).icc.empty());

    // Floats are always linear sRGB.
    const PixelBuffer deep = make_buffer<float>(4, 4, BitDepth::f32, 4, [](int, int, int) { return 1.0f; });
    Document linear = document_of(deep);
    // The same profile was kept for 8-bit pixels above; with float pixels it must be ignored.
    linear.color_state().icc_profile = rgb;
    bool available = false;
    EXPECT_EQ(stored_encoding(write_jxl(linear, lossless()), &available).transfer_function, JXL_TRANSFER_FUNCTION_LINEAR);
    EXPECT_TRUE(available);
}

TEST_F(JxlWriterTest, ExifAndXmpBoxes) {
    const PixelBuffer pixels = make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 3, [](int, int, int) { return 9; });
    WriteOptions options = lossless();
    // A minimal little-endian TIFF header: the byte order mark, 42, and offset 8. The reader must
    // return just these bytes, without the offset field that precedes them in a JPEG XL Exif box.
    options.exif = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    options.xmp.assign(xmp.begin(), xmp.end());
    const FileMetadata metadata = read_metadata(write_jxl(document_of(pixels), options));
    EXPECT_TRUE(metadata.container);
    EXPECT_EQ(metadata.exif, options.exif);
    EXPECT_EQ(metadata.xmp, options.xmp);
    // Without Exif or XMP the writer produces a bare codestream.
    EXPECT_FALSE(read_metadata(write_jxl(document_of(pixels), lossless())).container);
}

// Covers a default document and one whose width is 3 but whose height is 0: one empty side is
// enough to be refused.
TEST_F(JxlWriterTest, EmptyDocumentHasNoPixelsToSave) {
    EXPECT_EQ(error_of([] { (void)write_jxl(Document()); }), "The document has no pixels to save");
    EXPECT_EQ(error_of([] { (void)write_jxl(Document(3, 0, PixelFormat::rgb16())); }), "The document has no pixels to save");
}

TEST_F(JxlWriterTest, FileFormsWriteAndReadTheBytes) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor_jxl_writer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "picture.jxl";
    const PixelBuffer pixels = make_buffer<std::uint8_t>(5, 3, BitDepth::u8, 3, [](int x, int y, int c) { return x + y + c; });
    write_jxl_file(document_of(pixels), file, lossless());
    // Reads the bytes without read_jxl_file, so the write is checked apart from the file reader.
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pixels_of(read_jxl(bytes)).const_bytes(), pixels.const_bytes());
    const FormatReadResult opened = read_jxl_file(file);
    // The layer is named after the file without its extension; the source layer's name, "Layer",
    // is not what comes back.
    EXPECT_EQ(opened.document.layers().at(0).name(), "picture");
    EXPECT_EQ(pixels_of(opened).const_bytes(), pixels.const_bytes());
    EXPECT_EQ(error_of([&] { (void)read_jxl_file(folder / "missing.jxl"); }), "Could not open JPEG XL file");
    // Failed EXPECT checks do not end the test, so the folder is removed after them too.
    std::filesystem::remove_all(folder);
}

// The fourth constructor argument is the loop count, which comes back as the text entry "2".
// Delays are milliseconds, shown in seconds in the layer names.
TEST_F(JxlAnimationEncoderTest, FramesDelaysAndLoopsRoundTrip) {
    AnimationEncoder encoder(6, 4, BitDepth::u8, 2, lossless(), {});
    std::vector<PixelBuffer> frames;
    const std::uint32_t delays[] = {100, 250, 1500};
    for (int i = 0; i < 3; ++i) {
        // Each frame gets its own alpha (255, 205, 155) and a colour shift of 40, so swapped
        // frames could not compare equal. The largest colour sample is 185.
        frames.push_back(make_buffer<std::uint8_t>(6, 4, BitDepth::u8, 4, [&](int x, int y, int c) {
            return c == 3 ? 255 - i * 50 : x * 20 + y + i * 40 + c;
        }));
        encoder.add(frames.back(), delays[i]);
    }
    const ReadResult result = read_jxl_detailed(encoder.finish(), {});
    EXPECT_EQ(result.frame_count, 3);
    const Document& document = result.document;
    ASSERT_EQ(document.layers().size(), 3u);
    // Layers come back in reverse: the first frame is the last layer, and layer 2 - i holds frame
    // i.
    EXPECT_EQ(document.layers()[2].name(), "Frame 1 0.1s");
    EXPECT_EQ(document.layers()[1].name(), "Frame 2 0.25s");
    EXPECT_EQ(document.layers()[0].name(), "Frame 3 1.5s");
    EXPECT_EQ(document.metadata().text_entries.at("jxl.loop_count"), "2");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(document.layers()[static_cast<std::size_t>(2 - i)].pixels().const_bytes(), frames[static_cast<std::size_t>(i)].const_bytes());
    }
}

// The first frame is opaque and the second is not. Both must come back with four channels, because
// opaque alpha is not dropped from a single frame of an animation. A loop count of 0 is still
// recorded, as "0".
TEST_F(JxlAnimationEncoderTest, DeepFramesRoundTrip) {
    AnimationEncoder encoder(3, 2, BitDepth::u16, 0, lossless(), {});
    const PixelBuffer first = make_buffer<std::uint16_t>(3, 2, BitDepth::u16, 4, [](int x, int, int c) { return c == 3 ? 65535 : x * 20000 + c; });
    const PixelBuffer second = make_buffer<std::uint16_t>(3, 2, BitDepth::u16, 4, [](int, int y, int c) { return c == 3 ? 30000 : y * 999; });
    encoder.add(first, 40);
    encoder.add(second, 40);
    const FormatReadResult result = read_jxl(encoder.finish());
    ASSERT_EQ(result.document.layers().size(), 2u);
    EXPECT_EQ(result.document.layers()[1].pixels().const_bytes(), first.const_bytes());
    EXPECT_EQ(result.document.layers()[0].pixels().const_bytes(), second.const_bytes());
    EXPECT_EQ(result.document.metadata().text_entries.at("jxl.loop_count"), "0");
}

// Misuse in the constructor, in add and in finish gives the same message.
TEST_F(JxlAnimationEncoderTest, MisuseIsAnEncodeError) {
    const std::string message = "Could not encode the JPEG XL image";
    EXPECT_EQ(error_of([] { AnimationEncoder encoder(0, 4, BitDepth::u8, 0, {}, {}); }), message);
    EXPECT_EQ(error_of([] { AnimationEncoder encoder(4, -1, BitDepth::u8, 0, {}, {}); }), message);

    AnimationEncoder encoder(4, 4, BitDepth::u8, 0, lossless(), {});
    const auto fill = [](int, int, int) { return 200; };
    // Each of these calls breaks one rule: three channels instead of four, a width of 5, then
    // 16-bit samples. A refused frame must leave the encoder usable, which the valid add and
    // finish below confirm.
    EXPECT_EQ(error_of([&] { encoder.add(make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 3, fill), 10); }), message);
    EXPECT_EQ(error_of([&] { encoder.add(make_buffer<std::uint8_t>(5, 4, BitDepth::u8, 4, fill), 10); }), message);
    EXPECT_EQ(error_of([&] { encoder.add(make_buffer<std::uint16_t>(4, 4, BitDepth::u16, 4, fill), 10); }), message);
    encoder.add(make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 4, fill), 10);
    EXPECT_FALSE(encoder.finish().empty());
    // finish works once. After it, both another finish and an otherwise valid add are errors.
    EXPECT_EQ(error_of([&] { (void)encoder.finish(); }), message);
    EXPECT_EQ(error_of([&] { encoder.add(make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 4, fill), 10); }), message);
}

// Has no expectations: it passes if destroying an encoder that holds a frame but was never
// finished neither throws nor crashes.
TEST_F(JxlAnimationEncoderTest, UnfinishedEncoderIsDiscarded) {
    AnimationEncoder encoder(4, 4, BitDepth::u8, 0, {}, {});
    encoder.add(make_buffer<std::uint8_t>(4, 4, BitDepth::u8, 4, [](int, int, int) { return 1; }), 10);
}

}  // namespace
}  // namespace velmor::jxl
