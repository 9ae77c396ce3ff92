/*
 * Holds the JPEG XR functions to what they promise on a build without the codec. Detection by
 * extension and signature and the tone map work there in full, while reading and writing must end
 * in a fixed error text. The tone map's expected bytes agree with the highlight curve followed by
 * sRGB encoding, so a change to the curve moves both tests. Error texts are compared whole through
 * one helper.
 */
#include "formats/jxr.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <limits>
#include <stdexcept>
#include <vector>

namespace velmor::jxr {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A call that succeeds yields "no error", which fails the comparison with the expected text. Only
// std::runtime_error is caught, so an exception of another type escapes and fails the test.
std::string error_of(const auto& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(JxrTest, ExtensionsAndSignature) {
    EXPECT_EQ(jxr_extensions(), (std::vector<std::string>{"jxr", "wdp", "hdp"}));
    for (const char* yes : {"wdp", "jxr", "JXR", ".HDP", ".wdp"}) {
        EXPECT_TRUE(is_jxr_extension(yes)) << yes;
    }
    for (const char* no : {"jxl", "", ".", "jxrx"}) {
        EXPECT_FALSE(is_jxr_extension(no)) << no;
    }
    // The fourth byte decides: 1 and 2 are accepted and 0 is refused. Three bytes are too short to
    // tell.
    const std::vector<std::uint8_t> one{0x49, 0x49, 0xBC, 0x01};
    const std::vector<std::uint8_t> two{0x49, 0x49, 0xBC, 0x02, 0x00};
    const std::vector<std::uint8_t> zero{0x49, 0x49, 0xBC, 0x00};
    const std::vector<std::uint8_t> shorter{0x49, 0x49, 0xBC};
    EXPECT_TRUE(sniff(one));
    EXPECT_TRUE(sniff(two));
    EXPECT_FALSE(sniff(zero));
    EXPECT_FALSE(sniff(shorter));
    EXPECT_FALSE(sniff({}));
    EXPECT_FALSE(is_available());
}

TEST(JxrTest, HighlightRolloff) {
    const struct {
        float in;
        // Values up to 0.5 pass through exactly, and 12.5 is the point where the curve has reached
        // 1. NaN and negatives become 0.
        float out;
    } cases[] = {{-1.0f, 0.0f}, {kNan, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {12.5f, 1.0f}, {100.0f, 1.0f},
                   {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(highlight_rolloff(c.in), c.out) << c.in;
    }
    EXPECT_NEAR(highlight_rolloff(1.0f), 0.7553f, 1e-4f);
    // Slope 1 at the knee.
    EXPECT_NEAR((highlight_rolloff(0.5001f) - 0.5f) / 0.0001f, 1.0f, 1e-2f);
}

TEST(JxrTest, ToneMapPixels) {
    // For 0.5 the curve changes nothing and sRGB encoding gives 0.7354, times 255 is 187.5, so
    // 188. Alpha is scaled without encoding: 0.5 gives 128, a negative gives 0 and NaN counts as
    // opaque.
    const struct {
        std::array<float, 4> in;
        std::array<std::uint8_t, 4> out;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 1.0f}, {188, 188, 188, 255}},
        {{1.0f, 1.0f, 1.0f, 1.0f}, {225, 225, 225, 255}},
        {{kNan, -1.0f, 0.0f, kNan}, {0, 0, 0, 255}},
        {{12.5f, 12.5f, 12.5f, 0.5f}, {255, 255, 255, 128}},
        {{0.001f, 0.0f, 0.0f, -2.0f}, {3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto bytes = tone_map_scrgb_to_rgba8(c.in, 1, 1);
        ASSERT_EQ(bytes.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(bytes[i], c.out[i]) << c.in[0] << " channel " << i;
        }
    }
}

TEST(JxrTest, ToneMapChecksItsInput) {
    // A 2 × 2 image needs 2 × 2 × 4 = 16 floats, so fifteen is one short.
    const std::vector<float> fifteen(15, 0.25f);
    const std::vector<float> sixteen(16, 0.25f);
    EXPECT_EQ(error_of([&] { (void)tone_map_scrgb_to_rgba8(fifteen, 2, 2); }),
              "JPEG XR tone map input buffer is too small");
    EXPECT_EQ(tone_map_scrgb_to_rgba8(sixteen, 2, 2).size(), 16u);
    EXPECT_EQ(error_of([&] { (void)tone_map_scrgb_to_rgba8(sixteen, 0, 2); }), "JPEG XR tone map input has no pixels");
    EXPECT_EQ(error_of([&] { (void)tone_map_scrgb_to_rgba8(sixteen, 2, -1); }),
              "JPEG XR tone map input has no pixels");
    // A huge claimed size is refused, not allocated.
    EXPECT_EQ(error_of([&] { (void)tone_map_scrgb_to_rgba8(sixteen, 1 << 30, 1 << 30); }),
              "JPEG XR tone map input buffer is too small");
}

TEST(JxrTest, ReadAndPixelWriteReportTheMissingCodec) {
    const std::vector<std::uint8_t> bytes{0x49, 0x49, 0xBC, 0x01};
    EXPECT_EQ(error_of([&] { (void)read_jxr(bytes); }), "JPEG XR images can only be opened on Windows.");
    const std::vector<std::uint8_t> pixels(16, 255);
    EXPECT_EQ(error_of([&] { (void)write_jxr(pixels, 2, 2, true, 72.0, 72.0, WriteOptions{}); }),
              "JPEG XR images can only be saved on Windows.");
}

TEST(JxrTest, DocumentWritesReportTheEmptyDocumentFirst) {
    EXPECT_EQ(error_of([] { (void)write_jxr(Document()); }), "Cannot write an empty document as JPEG XR");
    EXPECT_EQ(error_of([] { (void)write_jxr(Document(0, 4, PixelFormat::rgba8()), WriteOptions{}); }),
              "Cannot write an empty document as JPEG XR");
    // With pixels in the document the emptiness check passes and the missing codec is the error
    // left to report.
    Document document(2, 2, PixelFormat::rgba8());
    document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
    EXPECT_EQ(error_of([&] { (void)write_jxr(document); }), "JPEG XR images can only be saved on Windows.");

    // The process id keeps test runs in parallel from sharing a path, which would upset the check
    // that a failed write leaves no file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmor_jxr_" + std::to_string(::getpid()) + ".jxr");
    EXPECT_EQ(error_of([&] { write_jxr_file(document, file, WriteOptions{}); }),
              "JPEG XR images can only be saved on Windows.");
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace velmor::jxr
