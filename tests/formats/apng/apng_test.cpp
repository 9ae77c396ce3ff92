// Animated PNG both ways with independent programs: our files taken apart by
// apngdis and Pillow, files assembled by apngasm and Pillow (with blend and
// dispose operations) replayed by our reader; the delays, chunks and
// refusals of both sides.

#include "formats/apng/apng.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace velmor::apng {
namespace {

using test::Bytes;
using test::error_of;
using test::magick_rgba;
using test::Rgba;
using test::run_command;
using test::shell_quoted;
using test::test_picture;

// Copies the bytes in one run, so it relies on an rgba8 PixelBuffer storing its rows without
// padding, four bytes a pixel, just as Rgba does.
PixelBuffer buffer_of(const Rgba& image) {
    PixelBuffer pixels(image.width, image.height, PixelFormat::rgba8());
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.data().begin());
    return pixels;
}

// PNG integers are big-endian. Each byte is widened before its shift because it would otherwise
// promote to int, where 0x80 << 24 overflows. The caller must make sure that four bytes exist from
// `at` on.
std::uint32_t be32(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

struct ChunkAt {
    std::string type;
    std::size_t data = 0;  // offset of the chunk's data
    // As the file states it, without the 12 bytes of length, type and CRC; for fdAT it includes
    // the 4-byte sequence number.
    std::uint32_t length = 0;
};

std::vector<ChunkAt> chunks_of(const Bytes& bytes) {
    std::vector<ChunkAt> chunks;
    // Starts behind the 8-byte signature. A chunk costs 12 bytes besides its data (length, type,
    // CRC), so fewer remaining bytes end the walk. IHDR at 8 with 13 bytes of data has its data at
    // 16 and puts the next chunk at 8 + 12 + 13 = 33. Whether the data itself fits is not checked.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(bytes, at);
        chunks.push_back({std::string(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 8)),
                          at + 8, length});
        at += 12 + std::size_t{length};
    }
    return chunks;
}

// The three frames the writer tests share: noise, then a change in a corner, then the same again.
std::vector<Rgba> three_frames(int width, int height) {
    // Width must be at least 5 and height at least 3, or the patch written below falls outside the
    // picture.
    std::vector<Rgba> frames{test_picture(width, height, true, 3)};
    frames.push_back(frames[0]);
    for (int y = 1; y < 3; ++y) {
        for (int x = 2; x < 5; ++x) {
            std::uint8_t* p = frames[1].pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            // XOR with a nonzero value changes the red byte whatever it was, so all six pixels
            // differ and the bounding rectangle is exactly 3 × 2 at (2, 1). Alpha 255 keeps the
            // difference visible even where the picture was transparent.
            p[0] ^= 0x5A;
            p[3] = 255;
        }
    }
    frames.push_back(frames[1]);
    return frames;
}

// Needs at least one frame, since the first sets the canvas size, and a delay in milliseconds for
// every frame.
Bytes encode(const std::vector<Rgba>& frames, const std::vector<std::uint32_t>& delays, std::uint32_t loops = 0) {
    AnimationEncoder encoder(frames[0].width, frames[0].height, loops, 2835, 2835);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        encoder.add(buffer_of(frames[i]), delays[i]);
    }
    return encoder.finish();
}

TEST(AnimatedPng, ApngdisAndPillowReadBackEveryFrameDelayAndLoopCount) {
    const test::ScratchFolder folder("velmor-apng-out");
    const std::vector<Rgba> frames = three_frames(19, 7);
    const std::filesystem::path path = folder / "anim.png";
    test::write_bytes(path, encode(frames, {100, 40, 2500}, 3));

    // apngdis numbers its output from 1 and leaves frame1.png and frame1.txt beside the input,
    // hence the change of folder and the i + 1 below.
    ASSERT_EQ(run_command("cd " + shell_quoted(folder.path) + " && /usr/bin/apngdis anim.png frame >/dev/null 2>&1").status, 0);
    const std::vector<std::string> delays = {"delay=100/1000", "delay=40/1000", "delay=2500/1000"};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string stem = "frame" + std::to_string(i + 1);
        EXPECT_EQ(magick_rgba(folder / (stem + ".png")), frames[i]) << i;
        const Bytes text = test::read_bytes(folder / (stem + ".txt"));
        // Only the start of the text file is compared, so whatever apngdis writes after the delay
        // does not matter.
        EXPECT_EQ(std::string(text.begin(), text.end()).substr(0, delays[i].size()), delays[i]);
    }
    // Prints the frame count, the loop count and then one duration per frame, so the expected text
    // opens with 3 frames and 3 loops. Seeking comes before reading the duration because Pillow
    // keeps the info of the current frame only.
    const std::string pillow =
        run_command("/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                    "print(im.n_frames, im.info.get(\"loop\"), end=\" \")\nfor i in range(im.n_frames):\n"
                    " im.seek(i); print(int(im.info[\"duration\"]), end=\" \")' " +
                    shell_quoted(path))
            .text;
    EXPECT_EQ(pillow, "3 3 100 40 2500 ");
    EXPECT_EQ(test::pillow_pixels(path, "RGBA"), frames[0].pixels);
}

TEST(AnimatedPng, TheWriterStoresChangedRectanglesWithOneSequenceAndCutsLongStreams) {
    const std::vector<Rgba> frames = three_frames(19, 7);
    const Bytes bytes = encode(frames, {100, 100, 100});
    // Spells the file as one line of chunk types. fcTL and fdAT draw their sequence numbers from
    // one counter, so a correct file shows 0 to 4 without gaps while IDAT carries none. The
    // unchanged third frame still needs a rectangle, because PNG allows no empty one, and comes
    // out as 1 × 1 at the origin.
    std::ostringstream layout;
    for (const ChunkAt& chunk : chunks_of(bytes)) {
        layout << chunk.type;
        if (chunk.type == "fcTL" || chunk.type == "fdAT") {
            layout << be32(bytes, chunk.data);
        }
        if (chunk.type == "fcTL") {
            // fcTL data holds the sequence number at 0, width at 4, height at 8, x at 12 and y at
            // 16; the offset is printed before the size.
            layout << "(" << be32(bytes, chunk.data + 12) << "," << be32(bytes, chunk.data + 16) << " "
                   << be32(bytes, chunk.data + 4) << "x" << be32(bytes, chunk.data + 8) << ")";
        }
        layout << " ";
    }
    // The second frame changed columns 2..4 of rows 1..2; the third nothing.
    EXPECT_EQ(layout.str(), "IHDR pHYs acTL fcTL0(0,0 19x7) IDAT fcTL1(2,1 3x2) fdAT2 fcTL3(0,0 1x1) fdAT4 IEND ");

    // Noise hardly compresses: a 1024 × 500 frame takes more than 1 MiB.
    const Rgba noise = test_picture(1024, 500, true, 9);
    // A different seed makes nearly the whole second frame change, so its fdAT stream is long
    // enough to be cut as well.
    const Rgba other = test_picture(1024, 500, true, 10);
    const Bytes big = encode({noise, other}, {10, 10});
    std::vector<std::uint32_t> idat;
    std::vector<std::uint32_t> fdat;
    for (const ChunkAt& chunk : chunks_of(big)) {
        if (chunk.type == "IDAT") {
            idat.push_back(chunk.length);
        } else if (chunk.type == "fdAT") {
            fdat.push_back(chunk.length);
        }
    }
    ASSERT_EQ(idat.size(), 2u);
    ASSERT_EQ(fdat.size(), 2u);
    EXPECT_EQ(idat[0], 1048576u);
    // The cut is made at 1 MiB of compressed data in both cases; an fdAT chunk is 4 bytes longer
    // because its sequence number counts towards the length.
    EXPECT_EQ(fdat[0], 1048576u + 4);
    const Animation back = read_animated_png(big);
    ASSERT_EQ(back.frames.size(), 2u);
    // Equal pixels show that the reader joins the two fdAT pieces into one stream, leaving out the
    // sequence number of each.
    EXPECT_EQ(test::rgba_of(back.frames[1].image), other);
}

TEST(AnimatedPng, DelaysAreWrittenInTheFinestFractionThatFits) {
    // Numerator and denominator have 16 bits each, so the writer falls back from thousandths to
    // hundredths to whole seconds, rounding to nearest. 65536 ms is 6553.6 hundredths, stored as
    // 6554. 655354 ms gives 65535.4 and still fits as 65535, but 655355 ms gives 65535.5, which
    // rounds to 65536 and forces 655 seconds. 70000 seconds fit nowhere and are held at 65535.
    const struct {
        std::uint32_t ms;
        std::uint16_t numerator;
        std::uint16_t denominator;
    } cases[] = {{100, 100, 1000},        {65535, 65535, 1000}, {65536, 6554, 100}, {655360 - 6, 65535, 100},
                 {655360 - 5, 655, 1}, {70000000, 65535, 1}, {0, 0, 1000}};
    const Rgba pixel = test_picture(1, 1, false);
    for (const auto& c : cases) {
        const Bytes bytes = encode({pixel, pixel}, {c.ms, c.ms});
        for (const ChunkAt& chunk : chunks_of(bytes)) {
            if (chunk.type == "fcTL") {
                // Bytes 20 and 21 of fcTL are the delay's numerator, 22 and 23 its denominator.
                // The break below leaves after the first fcTL, so the second frame's delay is not
                // compared.
                EXPECT_EQ((bytes[chunk.data + 20] << 8) | bytes[chunk.data + 21], c.numerator) << c.ms;
                EXPECT_EQ((bytes[chunk.data + 22] << 8) | bytes[chunk.data + 23], c.denominator) << c.ms;
                break;
            }
        }
    }
}

TEST(AnimatedPng, FramesAssembledByApngasmReadBackWithTheirDelays) {
    const test::ScratchFolder folder("velmor-apng-in");
    const std::vector<Rgba> frames = {test_picture(9, 5, false, 1), test_picture(9, 5, false, 2),
                                      test_picture(9, 5, false, 3)};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // in.pam is overwritten on each round; only the numbered PNG files remain, and apngasm
        // finds the rest of the series from the name f001.png.
        test::write_pam(folder / "in.pam", frames[i]);
        run_command("/usr/bin/convert " + shell_quoted(folder / "in.pam") + " " +
                    shell_quoted(folder / ("f00" + std::to_string(i + 1) + ".png")));
    }
    // The arguments 3 20 mean a delay of 3/20 second, which the reader must report as 150 ms, and
    // -l2 asks for two plays.
    ASSERT_EQ(run_command("cd " + shell_quoted(folder.path) + " && /usr/bin/apngasm out.png f001.png 3 20 -l2 -z0 "
                          ">/dev/null 2>&1")
                  .status,
              0);
    const Bytes bytes = test::read_bytes(folder / "out.png");
    ASSERT_TRUE(is_animated_png(bytes));
    const Animation animation = read_animated_png(bytes);
    EXPECT_EQ(animation.width, 9);
    EXPECT_EQ(animation.plays, 2u);
    ASSERT_EQ(animation.frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(test::rgba_of(animation.frames[i].image), frames[i]) << i;
        EXPECT_EQ(animation.frames[i].delay_ms, 150u);
    }

    // With its first image skipped, the default image is no frame: the frames come from fdAT alone.
    ASSERT_EQ(run_command("cd " + shell_quoted(folder.path) + " && /usr/bin/apngasm skipped.png f001.png 3 20 -f -z0 "
                          ">/dev/null 2>&1")
                  .status,
              0);
    const Animation skipped = read_animated_png(test::read_bytes(folder / "skipped.png"));
    ASSERT_EQ(skipped.frames.size(), 2u);
    EXPECT_EQ(test::rgba_of(skipped.frames[0].image), frames[1]);
    EXPECT_EQ(test::rgba_of(skipped.frames[1].image), frames[2]);
}

TEST(AnimatedPng, PillowsBlendAndDisposeOperationsReplayAsApngdisShowsThem) {
    const test::ScratchFolder folder("velmor-apng-ops");
    // Half-transparent squares over each other: blend over, then disposal to background and to previous.
    // (Pillow's own replay of blend-over gets alpha wrong, so apngdis shows the frames.)
    const std::string script =
        "import sys\nfrom PIL import Image\n"
        "frames = [Image.new('RGBA', (6, 4), (200, 10, 10, 255))]\n"
        "f = Image.new('RGBA', (6, 4), (0, 0, 0, 0)); f.paste((10, 200, 10, 128), (1, 1, 4, 3)); frames.append(f)\n"
        "f = Image.new('RGBA', (6, 4), (0, 0, 0, 0)); f.paste((10, 10, 200, 255), (0, 0, 2, 2)); frames.append(f)\n"
        "frames.append(Image.new('RGBA', (6, 4), (0, 0, 0, 0)))\n"
        "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[10, 20, 30, 40], loop=0,"
        " blend=[0, 1, 1, 1], disposal=[0, 2, 1, 0])\n";
    test::write_bytes(folder / "make.py", Bytes(script.begin(), script.end()));
    ASSERT_EQ(run_command("/usr/bin/python3 " + shell_quoted(folder / "make.py") + " " + shell_quoted(folder / "ops.png"))
                  .status,
              0);
    ASSERT_EQ(run_command("cd " + shell_quoted(folder.path) + " && /usr/bin/apngdis ops.png shown >/dev/null 2>&1").status,
              0);
    const Animation animation = read_animated_png(test::read_bytes(folder / "ops.png"));
    ASSERT_EQ(animation.frames.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Rgba ours = test::rgba_of(animation.frames[i].image);
        const Rgba shown = magick_rgba(folder / ("shown" + std::to_string(i + 1) + ".png"));
        ASSERT_EQ(ours.pixels.size(), shown.pixels.size());
        // b | 3 is the alpha byte of the pixel that byte b belongs to: 4, 5, 6 and 7 all give 7. A
        // pixel is skipped only when both sides have alpha 0, so a pixel visible on one side alone
        // still fails. The tolerance of 1 allows for different rounding in the blend.
        for (std::size_t b = 0; b < ours.pixels.size(); ++b) {
            // Fully transparent pixels carry no colour.
            if (shown.pixels[b | 3] != 0 || ours.pixels[b | 3] != 0) {
                EXPECT_NEAR(ours.pixels[b], shown.pixels[b], 1) << "frame " << i << " byte " << b;
            }
        }
        EXPECT_EQ(animation.frames[i].delay_ms, 10u * (i + 1));
    }
}

TEST(AnimatedPng, DamagedFilesAreRefusedWithTheirReasons) {
    const std::vector<Rgba> frames = three_frames(19, 7);
    const Bytes good = encode(frames, {100, 100, 100});
    const std::vector<ChunkAt> chunks = chunks_of(good);
    // Finds the nth chunk of a type, counting from 0. nth drops only on a matching type, because
    // && stops before the decrement otherwise. An unknown chunk gives data offset 0, so a mistyped
    // name would patch the signature.
    const auto chunk = [&](const std::string& type, std::size_t nth) {
        for (const ChunkAt& c : chunks) {
            if (c.type == type && nth-- == 0) {
                return c;
            }
        }
        return ChunkAt{};
    };
    // Overwrites four bytes, big-endian, in a copy of the good file. The chunk's CRC keeps its old
    // value, so the expected messages depend on the reader not refusing the file for that first.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
        }
        return bytes;
    };
    Bytes still = good;
    still[chunk("acTL", 0).data + 3] = 1;  // num_frames 1
    Bytes no_signature = good;
    no_signature[1] = 'Q';
    // The frame number in a message is the sequence number of that frame's fcTL, which runs 0, 1,
    // 3 here, not its position. Width 100 exceeds the canvas of 19, and y = 7 plus 2 rows exceeds
    // its height of 7. The fdAT patch at + 4 passes over the sequence number and hits the zlib
    // header, where 0x12 names a method other than deflate.
    const struct {
        Bytes bytes;
        std::string error;
    } cases[] = {
        {no_signature, "not a PNG file"},
        {Bytes(good.begin(), good.begin() + 16), "no IHDR chunk"},
        {still, "not an animation"},
        {patched(chunk("fcTL", 2).data + 4, 100), "frame 3 lies outside the canvas"},
        {patched(chunk("fcTL", 1).data + 16, 7), "frame 1 lies outside the canvas"},
        {patched(chunk("fcTL", 1).data, 5), "frame control sequence numbers are out of order"},
        {patched(chunk("fdAT", 0).data, 9), "frame data sequence numbers are out of order"},
        {patched(chunk("fdAT", 0).data + 4, 0x12345678), "frame 1 does not decode"},
        {patched(chunk("IHDR", 0).data, 0x80000000u), "empty canvas"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { (void)read_animated_png(c.bytes); }), c.error);
    }
    EXPECT_FALSE(is_animated_png(still));
    EXPECT_TRUE(is_animated_png(good));

    // A truncated last chunk ends the walk: the frames before it stay.
    const ChunkAt last = chunk("fdAT", 1);
    // Keeps the last fdAT's length and type but just two bytes of its data, so the chunk is
    // dropped and the third fcTL stands alone.
    const Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(last.data + 2));
    EXPECT_EQ(error_of([&] { (void)read_animated_png(truncated); }), "frame 3 has no image data");
    // data - 8 is where the chunk's length field starts, so this cut falls on a chunk boundary.
    // acTL still announces three frames and IEND is gone, yet the two complete frames are
    // returned.
    Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(chunk("fcTL", 2).data - 8));
    EXPECT_EQ(read_animated_png(cut).frames.size(), 2u);
}

TEST(AnimatedPng, HundredthsWhenTheDenominatorIsZeroAndThirdsRounded) {
    const std::vector<Rgba> frames = three_frames(19, 7);
    Bytes bytes = encode(frames, {100, 100, 100});
    // A denominator of 0 counts as 100, so 7/0 is 70 ms; 1/3 second is 333.3 ms and rounds down,
    // 2/3 is 666.7 ms and rounds up.
    const struct {
        std::uint16_t numerator;
        std::uint16_t denominator;
        std::uint32_t ms;
    } delays[] = {{7, 0, 70}, {1, 3, 333}, {2, 3, 667}};
    std::size_t index = 0;
    // Patching in place is fine during the walk: the offsets were collected beforehand and no
    // chunk changes its length. The index stays within the three delays because the file has three
    // fcTL chunks.
    for (const ChunkAt& chunk : chunks_of(bytes)) {
        if (chunk.type == "fcTL") {
            const auto& d = delays[index++];
            bytes[chunk.data + 20] = std::uint8_t(d.numerator >> 8);
            bytes[chunk.data + 21] = std::uint8_t(d.numerator);
            bytes[chunk.data + 22] = std::uint8_t(d.denominator >> 8);
            bytes[chunk.data + 23] = std::uint8_t(d.denominator);
        }
    }
    const Animation animation = read_animated_png(bytes);
    ASSERT_EQ(animation.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(animation.frames[i].delay_ms, delays[i].ms);
        EXPECT_EQ(test::rgba_of(animation.frames[i].image), frames[i]) << i;
    }
}

TEST(AnimatedPng, FramesTimesCanvasAreHeldToTwoToTheThirtyPixels) {
    // 9 frames of 16384 × 8192 announce 2^30 + 2^27 pixels; nothing is decoded.
    AnimationEncoder encoder(1, 1, 0, 0, 0);
    // The frames' own rectangles stay 1 × 1, so a refusal shows that the limit counts the whole
    // canvas for every frame.
    const Rgba pixel = test_picture(1, 1, false);
    for (int i = 0; i < 9; ++i) {
        encoder.add(buffer_of(pixel), 10);
    }
    Bytes bytes = encoder.finish();
    for (const ChunkAt& chunk : chunks_of(bytes)) {
        if (chunk.type == "IHDR") {
            // Byte 2 of a big-endian width is worth 256 per step, and 0x40 × 256 is 16384. The
            // last byte keeps the 1 of the original canvas.
            bytes[chunk.data + 2] = 0x40;  // width 16384
            bytes[chunk.data + 6] = 0x20;  // height 8192
        }
    }
    EXPECT_EQ(error_of([&] { (void)read_animated_png(bytes); }),
              "The animated PNG is too large to open: its frames would hold more than 1073741824 pixels.");
}

TEST(AnimatedPng, TheEncoderRefusesWhatItCannotWrite) {
    EXPECT_EQ(error_of([] { AnimationEncoder(0, 3, 0, 0, 0); }), "Invalid animated PNG frame or duration.");
    // One encoder goes through all the refusals below and must stay usable: finish without frames,
    // a wrong height and a wrong pixel format each throw. The two frames read back at the end show
    // that no refused picture was kept.
    AnimationEncoder encoder(4, 3, 0, 0, 0);
    EXPECT_EQ(error_of([&] { (void)encoder.finish(); }), "Animated PNG needs at least one frame.");
    EXPECT_EQ(error_of([&] { encoder.add(PixelBuffer(4, 2, PixelFormat::rgba8()), 10); }),
              "Invalid animated PNG frame or duration.");
    EXPECT_EQ(error_of([&] { encoder.add(PixelBuffer(4, 3, PixelFormat::rgb8()), 10); }),
              "Invalid animated PNG frame or duration.");
    encoder.add(buffer_of(test_picture(4, 3, true)), 10);
    encoder.add(buffer_of(test_picture(4, 3, true, 5)), 10);
    EXPECT_EQ(read_animated_png(encoder.finish()).frames.size(), 2u);
}

}  // namespace
}  // namespace velmor::apng
