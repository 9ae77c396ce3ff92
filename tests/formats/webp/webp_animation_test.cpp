// Animated WebP both ways with libwebp's own tools: our files described by
// webpmux and decoded by Pillow, files from img2webp decoded by us; the size
// limits and refusals of the decoder and the encoder.

#include "formats/webp/webp_animation.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace velmor::webp {
namespace {

using test::Bytes;
using test::error_of;
using test::Rgba;
using test::run_command;
using test::shell_quoted;
using test::test_picture;

// Checks animated WebP through small helpers that bring both sides to comparable values. Reference
// pictures pass through buffer_of into an AnimationEncoder, which takes a run of add calls and
// then one finish that yields the file. In the other direction, decode gathers the two callbacks
// of decode_animation into one Decoded record, so a test compares complete frames and delays after
// the call. webpmux_summary reduces the tool's report to one string for the loop count, the delays
// and the compression. Refusals are compared by their exact message.
PixelBuffer buffer_of(const Rgba& image) {
    PixelBuffer pixels(image.width, image.height, PixelFormat::rgba8());
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.data().begin());
    return pixels;
}

// Frames and delays are filled in the same callback, so one index addresses the same frame in
// both. For a still picture the lists stay empty and info keeps its defaults, so look at animated
// first.
struct Decoded {
    AnimationInfo info;
    std::vector<Rgba> frames;
    std::vector<std::uint32_t> delays;
    bool animated = false;
};

// A limit of 0 does not refuse the small files here, yet the pixel count across the frames is
// still checked with it. An exception from the decoder passes through to the caller, where
// error_of turns it into text.
Decoded decode(const Bytes& bytes, std::uint64_t limit = 0) {
    Decoded decoded;
    decoded.animated = decode_animation(
        bytes, limit, [&](const AnimationInfo& info) { decoded.info = info; },
        [&](PixelBuffer pixels, std::uint32_t delay) {
            decoded.frames.push_back(test::rgba_of(pixels));
            decoded.delays.push_back(delay);
        });
    return decoded;
}

// webpmux's frame table: "count loop | duration compression, ..." of a file.
std::string webpmux_summary(const std::filesystem::path& path) {
    // Error output is merged in and the exit status is not looked at. If webpmux fails, the
    // summary lacks its parts and the comparison in the test fails.
    const std::string info = run_command("/usr/bin/webpmux -info " + shell_quoted(path) + " 2>&1").text;
    std::smatch match;
    std::string summary;
    if (std::regex_search(info, match, std::regex("Loop Count : (\\d+)"))) {
        summary += "loop " + match[1].str();
    }
    // After the frame number come ten columns, of which the sixth (duration) and the tenth
    // (compression) are captured. A match starts at the newline before its row and stops short of
    // the one after it, so that one is left to start the next row's match.
    const std::regex row("\\n\\s*\\d+:\\s+\\d+\\s+\\d+\\s+\\w+\\s+\\d+\\s+\\d+\\s+(\\d+)\\s+\\w+\\s+\\w+\\s+\\d+\\s+(\\w+)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), row); it != std::sregex_iterator(); ++it) {
        summary += " | " + (*it)[1].str() + " " + (*it)[2].str();
    }
    return summary;
}

TEST(AnimatedWebp, WebpmuxAndPillowReadOurFramesDelaysAndLoopCount) {
    const test::ScratchFolder folder("velmor-webp-out");
    const std::vector<Rgba> frames = {test_picture(13, 9, true, 1), test_picture(13, 9, true, 2),
                                      test_picture(13, 9, true, 3)};
    AnimationEncoder encoder(13, 9, 4, 100, false);
    const std::vector<std::uint32_t> delays = {100, 40, 250};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        encoder.add(buffer_of(frames[i]), delays[i]);
    }
    const std::filesystem::path path = folder / "anim.webp";
    test::write_bytes(path, encoder.finish());
    // Quality 100 is lossless.
    EXPECT_EQ(webpmux_summary(path), "loop 4 | 100 lossless | 40 lossless | 250 lossless");
    // The script writes the RGBA bytes of the frames one after another without any header, so
    // frame i starts at byte i × 468.
    const test::CommandOutput pillow = run_command(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1])\nfor i in "
        "range(im.n_frames):\n im.seek(i); sys.stdout.buffer.write(im.convert(\"RGBA\").tobytes())' " +
        shell_quoted(path));
    ASSERT_EQ(pillow.status, 0);
    const std::size_t frame_bytes = 13 * 9 * 4;
    // The size must be right before the slices are taken, since the iterators below would run past
    // the end of a shorter output.
    ASSERT_EQ(pillow.text.size(), frame_bytes * 3);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(Bytes(pillow.text.begin() + std::ptrdiff_t(i * frame_bytes),
                        pillow.text.begin() + std::ptrdiff_t((i + 1) * frame_bytes)),
                  frames[i].pixels)
            << i;
    }

    AnimationEncoder lossy(13, 9, 0, 60, false);
    // 16777215 is 2^24 − 1, the longest delay that the 24-bit duration field of a frame holds; the
    // next frame takes the other end, 0.
    lossy.add(buffer_of(frames[0]), 16777215);
    lossy.add(buffer_of(frames[1]), 0);
    test::write_bytes(path, lossy.finish());
    EXPECT_EQ(webpmux_summary(path), "loop 0 | 16777215 lossy | 0 lossy");
}

TEST(AnimatedWebp, Img2webpFilesDecodeWithEveryFrameAndDelay) {
    const test::ScratchFolder folder("velmor-webp-in");
    const std::vector<Rgba> frames = {test_picture(11, 6, false, 4), test_picture(11, 6, false, 5),
                                      test_picture(11, 6, false, 6)};
    std::string command = "/usr/bin/img2webp -loop 3 -lossless";
    const std::vector<int> delays = {100, 30, 250};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::filesystem::path pam = folder / ("f" + std::to_string(i) + ".pam");
        const std::filesystem::path png = folder / ("f" + std::to_string(i) + ".png");
        test::write_pam(pam, frames[i]);
        run_command("/usr/bin/convert " + shell_quoted(pam) + " " + shell_quoted(png));
        // img2webp applies -d to the images that follow it, so the delay has to stand before its
        // file name.
        command += " -d " + std::to_string(delays[i]) + " " + shell_quoted(png);
    }
    ASSERT_EQ(run_command(command + " -o " + shell_quoted(folder / "in.webp") + " >/dev/null 2>&1").status, 0);
    const Bytes bytes = test::read_bytes(folder / "in.webp");
    const Decoded decoded = decode(bytes);
    ASSERT_TRUE(decoded.animated);
    EXPECT_EQ(decoded.info.width, 11);
    EXPECT_EQ(decoded.info.height, 6);
    EXPECT_EQ(decoded.info.frame_count, 3u);
    EXPECT_EQ(decoded.info.loop_count, 3);
    EXPECT_EQ(decoded.delays, (std::vector<std::uint32_t>{100, 30, 250}));
    ASSERT_EQ(decoded.frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The file was made with -lossless, so equality is exact and needs no tolerance.
        EXPECT_EQ(decoded.frames[i], frames[i]) << i;
    }

    // The limit is one canvas of four bytes a pixel.
    EXPECT_TRUE(decode(bytes, 11 * 6 * 4).animated);
    // Both callbacks raise the same counter. One canvas is 11 × 6 × 4 = 264 bytes, so a limit of
    // 263 refuses the file, and a count of 0 shows that this happens before even the header is
    // handed out.
    std::size_t calls = 0;
    EXPECT_EQ(error_of([&] {
                  (void)decode_animation(
                      bytes, 11 * 6 * 4 - 1, [&](const AnimationInfo&) { ++calls; },
                      [&](PixelBuffer, std::uint32_t) { ++calls; });
              }),
              "Animated WebP exceeds the image allocation limit.");
    EXPECT_EQ(calls, 0u);

    // A still WebP is left to the still reader.
    ASSERT_EQ(run_command("/usr/bin/cwebp -quiet -lossless " + shell_quoted(folder / "f0.png") + " -o " +
                          shell_quoted(folder / "still.webp"))
                  .status,
              0);
    const Decoded still = decode(test::read_bytes(folder / "still.webp"));
    EXPECT_FALSE(still.animated);
    EXPECT_TRUE(still.frames.empty());
    EXPECT_EQ(error_of([] { (void)decode(Bytes{'R', 'I', 'F', 'F', 0, 0}); }), "Invalid or damaged animated WebP.");
}

TEST(AnimatedWebp, FramesTimesCanvasAreHeldToTwoToTheThirtyPixels) {
    AnimationEncoder encoder(2, 2, 0, 50, false);
    const Rgba a = test_picture(2, 2, false, 1);
    const Rgba b = test_picture(2, 2, false, 2);
    // Five frames are the fewest that pass the limit on the enlarged canvas: 16384 × 16384 is
    // 2^28, so four frames would make exactly 2^30.
    for (int i = 0; i < 5; ++i) {
        encoder.add(buffer_of(i % 2 == 0 ? a : b), 10);
    }
    Bytes bytes = encoder.finish();
    // The canvas of the VP8X chunk becomes 16384 × 16384: five such frames pass 2^30 pixels.
    ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8X");
    // VP8X stores width − 1 and height − 1 as 24-bit little-endian numbers at bytes 24 and 27. FF
    // 3F 00 reads as 16383, which means 16384. The frames themselves stay 2 × 2.
    for (const std::size_t at : {24u, 27u}) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0x3F;
        bytes[at + 2] = 0x00;
    }
    EXPECT_EQ(error_of([&] { (void)decode(bytes); }),
              "The animated WebP is too large to open: its frames would hold more than 1073741824 pixels.");
}

TEST(AnimatedWebp, TheEncoderRefusesWhatTheFormatCannotHold) {
    const std::string sizes = "Invalid animated WebP dimensions or quality.";
    const std::string frame = "Invalid animated WebP frame or duration.";
    // 16383 is the longest side a WebP picture can have, so this pair of lines tests both sides of
    // the border.
    EXPECT_EQ(error_of([] { AnimationEncoder(16383, 1, 0, 75, false); }), "(no error)");
    EXPECT_EQ(error_of([] { AnimationEncoder(16384, 1, 0, 75, false); }), sizes);
    EXPECT_EQ(error_of([] { AnimationEncoder(1, 0, 0, 75, false); }), sizes);
    EXPECT_EQ(error_of([] { AnimationEncoder(1, 1, 0, 101, false); }), sizes);
    EXPECT_EQ(error_of([] { AnimationEncoder(1, 1, 0, -1, false); }), sizes);

    AnimationEncoder encoder(3, 2, 0, 75, true);
    const PixelBuffer pixels = buffer_of(test_picture(3, 2, true));
    // A failed finish leaves the encoder usable, as the later add calls on the same object
    // succeed.
    EXPECT_EQ(error_of([&] { (void)encoder.finish(); }), "Animated WebP needs at least one frame.");
    // 16777216 is 2^24, one more than the duration field holds.
    EXPECT_EQ(error_of([&] { encoder.add(pixels, 16777216); }), frame);
    EXPECT_EQ(error_of([&] { encoder.add(PixelBuffer(3, 2, PixelFormat::rgb8()), 10); }), frame);
    EXPECT_EQ(error_of([&] { encoder.add(PixelBuffer(2, 2, PixelFormat::rgba8()), 10); }), frame);
    for (int i = 0; i < 128; ++i) {
        encoder.add(pixels, 16777215);
    }
    // 128 delays of 16777215 ms end at 2^31 − 128: 128 more ms would pass 2^31 − 1, 127 reach it.
    EXPECT_EQ(error_of([&] { encoder.add(pixels, 128); }), frame);
    // The refused frame has added nothing to the running total, so 127 ms still fit. It is not
    // counted either: 128 frames and this one give the 129 checked below.
    encoder.add(pixels, 127);
    const Bytes bytes = encoder.finish();
    // finish uses the encoder up: a second call reports no frames, and add refuses a frame it took
    // before.
    EXPECT_EQ(error_of([&] { (void)encoder.finish(); }), "Animated WebP needs at least one frame.");
    EXPECT_EQ(error_of([&] { encoder.add(pixels, 10); }), frame);
    const Decoded decoded = decode(bytes);
    EXPECT_EQ(decoded.info.frame_count, 129u);
    EXPECT_EQ(decoded.delays.back(), 127u);
}

}  // namespace
}  // namespace velmor::webp
