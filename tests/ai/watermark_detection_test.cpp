// The known DWT-DCT watermarks: the table, what is refused, and the patterns
// found in images marked by the test's own writer, also after a JPEG round
// trip through ImageMagick.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ai/watermark_detection.h"
#include "support/dwt_dct_marks.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// Looks the entry up by id and returns a reference into the shared table, so nothing is copied.
// The throw makes a misspelt id fail the calling test at once, since there is no entry a reference
// could name.
const KnownInvisibleWatermark& known(std::string_view id) {
    for (const KnownInvisibleWatermark& mark : known_invisible_watermarks()) {
        if (mark.id == id) {
            return mark;
        }
    }
    throw std::runtime_error("no such watermark");
}

// The output of std::mt19937 is fixed by the C++ standard, so a given seed gives the same picture
// on every platform and a failure can be repeated. Each byte keeps the low eight bits of one draw.
PixelBuffer noise(int width, int height, std::uint32_t seed) {
    PixelBuffer pixels(width, height, PixelFormat::rgb8());
    std::mt19937 random(seed);
    for (std::uint8_t& byte : pixels.data()) {
        byte = static_cast<std::uint8_t>(random());
    }
    return pixels;
}

// Written as PPM, made a quality-90 JPEG by ImageMagick and read back through it.
PixelBuffer jpeg_round_trip(const PixelBuffer& rgb) {
    const test::ScratchFolder folder("velmor-dwtdct");
    const std::string in = (folder / "in.ppm").string();
    const std::string jpeg = (folder / "mark.jpg").string();
    const std::string out = (folder / "out.ppm").string();
    {
        // The inner scope closes the stream before the converter runs. Without it the last bytes
        // could still sit in the stream's buffer and the encoder would read a cut-off file.
        std::ofstream file(in, std::ios::binary);
        file << "P6\n" << rgb.width() << ' ' << rgb.height() << "\n255\n";
        // The whole buffer goes out in one write. PPM has no row padding, so this relies on the
        // rows lying in the buffer without gaps, at three bytes a pixel.
        file.write(reinterpret_cast<const char*>(rgb.data().data()), static_cast<std::streamsize>(rgb.byte_size()));
    }
    // The single quotes keep a path with spaces together as one shell word. In the second command,
    // -depth 8 keeps the samples at one byte each, which the raw read further down counts on.
    const std::string encode = "/usr/bin/convert '" + in + "' -quality 90 '" + jpeg + "'";
    const std::string decode = "/usr/bin/convert '" + jpeg + "' -depth 8 '" + out + "'";
    // EXPECT and not ASSERT, here and below: the fatal macros return without a value, so they
    // cannot be used in a function that returns a buffer.
    EXPECT_EQ(std::system(encode.c_str()), 0);
    EXPECT_EQ(std::system(decode.c_str()), 0);
    std::ifstream file(out, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    file >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the maximum from the pixels. The stream extraction
    // leaves it unread, and without this call every sample would move by one byte, turning red
    // into green and so on.
    file.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(width, rgb.width());
    EXPECT_EQ(height, rgb.height());
    PixelBuffer back(width, height, PixelFormat::rgb8());
    file.read(reinterpret_cast<char*>(back.data().data()), static_cast<std::streamsize>(back.byte_size()));
    // Reading exactly the bytes asked for does not set the end-of-file flag, while a short read
    // sets both the eof and fail flags. So good() proves that every pixel arrived.
    EXPECT_TRUE(file.good());
    return back;
}

TEST(KnownInvisibleWatermarks, TableAndTolerances) {
    // Each element of bits holds one bit, most significant first, so 136, 32 and 48 elements stand
    // for 17, 4 and 6 bytes. The prefixes and suffixes compared below would show a reversed bit
    // order within a byte.
    const std::vector<KnownInvisibleWatermark>& table = known_invisible_watermarks();
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(table[0].id, "stableDiffusion1");
    EXPECT_EQ(table[0].name, "Stable Diffusion 1.x");
    EXPECT_EQ(table[1].id, "stableDiffusion2");
    EXPECT_EQ(table[1].name, "Stable Diffusion 2.x");
    EXPECT_EQ(table[2].id, "stableDiffusionXL");
    EXPECT_EQ(table[2].name, "Stable Diffusion XL");
    EXPECT_EQ(table[0].bits.size(), 136U);
    EXPECT_EQ(table[1].bits.size(), 32U);
    EXPECT_EQ(table[2].bits.size(), 48U);
    // 'S' is 0x53; "SDV2" ends in '2' = 0x32; 0xB3EC907BB19E starts 1011 and ends 1110.
    EXPECT_EQ(std::vector<std::uint8_t>(table[0].bits.begin(), table[0].bits.begin() + 8),
              (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0, 1, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(table[1].bits.end() - 8, table[1].bits.end()),
              (std::vector<std::uint8_t>{0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(table[2].bits.begin(), table[2].bits.begin() + 4),
              (std::vector<std::uint8_t>{1, 0, 1, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(table[2].bits.end() - 4, table[2].bits.end()),
              (std::vector<std::uint8_t>{1, 1, 1, 0}));
    // Two calls must return the same object, not equal copies. The helper known() depends on that,
    // because it hands out references to entries after its own call has ended.
    EXPECT_EQ(&known_invisible_watermarks(), &table);

    // The pairs follow one bit in twelve, rounded down: 136 / 12 = 11.3 gives 11, 32 / 12 = 2.7
    // gives 2, and 11 bits allow no error at all while 12 allow one.
    const std::pair<int, int> tolerances[] = {{136, 11}, {32, 2}, {48, 4}, {11, 0}, {12, 1}, {0, 0}};
    for (const auto& [bits, tolerance] : tolerances) {
        EXPECT_EQ(invisible_watermark_tolerance(bits), tolerance) << bits;
    }
}

TEST(KnownInvisibleWatermarks, RefusesWhatCannotBeScanned) {
    // 360,000 bytes, enough for the largest layout below, 256 rows of 1,280 bytes = 327,680. A
    // refusal with the full span therefore comes from the sizes, stride or channels and not from a
    // lack of data.
    const std::vector<std::uint8_t> bytes(300 * 300 * 4, 128);
    const std::span<const std::uint8_t> all(bytes);
    struct Case {
        const char* what;
        std::span<const std::uint8_t> pixels;
        int width;
        int height;
        std::size_t stride;
        int channels;
        bool scanned;
    };
    // The last row needs only its pixels, not a full stride: at stride 900 that is 900 × 255 + 768
    // = 230,268 bytes, and one byte less is refused. The limit on size counts pixels and not
    // sides, so a single row of 65,536 is accepted although it is too low to hold an 8 × 8 block.
    const Case cases[] = {
        {"256 x 256", all, 256, 256, 768, 3, true},
        {"255 x 256 is under 65,536 pixels", all, 255, 256, 765, 3, false},
        {"65,536 pixels in one row", std::span<const std::uint8_t>(bytes.data(), 65536 * 3), 65536, 1, 65536 * 3, 3, true},
        {"four channels", all, 256, 256, 1024, 4, true},
        {"two channels", all, 256, 256, 512, 2, false},
        {"five channels", all, 256, 256, 1280, 5, false},
        {"stride under a row", all, 256, 256, 767, 3, false},
        {"wider stride", all, 256, 256, 900, 3, true},
        {"span one byte short", all.first(256 * 3 + 900 * 255 - 1), 256, 256, 900, 3, false},
        {"span exactly the rows", all.first(256 * 3 + 900 * 255), 256, 256, 900, 3, true},
        {"zero width", all, 0, 256, 768, 3, false},
        {"negative height", all, 256, -256, 768, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InvisibleWatermarkScan scan = scan_invisible_watermarks(c.pixels, c.width, c.height, c.stride, c.channels);
        EXPECT_EQ(scan.scanned, c.scanned);
        EXPECT_TRUE(scan.matches.empty());
        // The decoder has to refuse the same inputs as the scan, by returning no bits. For
        // accepted input it returns as many bits as were asked for, even for the one-row image
        // where no whole block can vote.
        const std::vector<std::uint8_t> bits =
            decode_dwt_dct_bits(c.pixels, c.width, c.height, c.stride, c.channels, 32, {});
        EXPECT_EQ(bits.size(), c.scanned ? 32U : 0U);
    }
    EXPECT_TRUE(decode_dwt_dct_bits(all, 256, 256, 768, 3, 0, {}).empty());

    // Buffers: only 8-bit RGB or RGBA.
    EXPECT_FALSE(scan_invisible_watermarks(PixelBuffer(256, 256, PixelFormat::gray8())).scanned);
    EXPECT_FALSE(scan_invisible_watermarks(PixelBuffer(256, 256, PixelFormat::rgb16())).scanned);
    EXPECT_FALSE(scan_invisible_watermarks(PixelBuffer()).scanned);
    EXPECT_TRUE(scan_invisible_watermarks(PixelBuffer(256, 256, PixelFormat::rgb8())).scanned);
}

// Three patterns, two block placements, two channel orders and two channel counts give 24 images.
// Each is first decoded with the matching options, which checks the writer against the decoder,
// and then scanned with no hint about how it was marked.
TEST(KnownInvisibleWatermarks, FindsEachPatternUnderEachReading) {
    for (const KnownInvisibleWatermark& mark : known_invisible_watermarks()) {
        for (const bool centered : {false, true}) {
            for (const bool swapped : {false, true}) {
                for (const int channels : {3, 4}) {
                    SCOPED_TRACE(std::string(mark.id) + (centered ? " centred" : " plain") +
                                 (swapped ? " swapped" : "") + " channels " + std::to_string(channels));
                    const PixelBuffer pixels =
                        test::dwt_dct_marked(256, 256, mark.bits, {centered, swapped, channels, 7});
                    // The decoder's options start with swapped and then centered, while the
                    // writer's start with centered and then swapped. All four are bools, so a
                    // mix-up would compile without a word and show only as wrong bits.
                    EXPECT_EQ(decode_dwt_dct_bits(pixels.data(), 256, 256, pixels.stride_bytes(), channels,
                                                  static_cast<int>(mark.bits.size()),
                                                  {swapped, centered, DwtDctBitRule::majority}),
                              mark.bits);
                    const InvisibleWatermarkScan scan = scan_invisible_watermarks(pixels);
                    EXPECT_TRUE(scan.scanned);
                    // ASSERT leaves the test when the count is wrong, which guards the matches[0]
                    // reads below. The count of one also shows that the other readings of the same
                    // image add no second entry and that no other pattern matches.
                    ASSERT_EQ(scan.matches.size(), 1U);
                    EXPECT_EQ(scan.matches[0].id, mark.id);
                    EXPECT_EQ(scan.matches[0].name, mark.name);
                    EXPECT_EQ(scan.matches[0].bits, static_cast<int>(mark.bits.size()));
                    EXPECT_EQ(scan.matches[0].differing_bits, 0);
                    EXPECT_EQ(scan.matches[0].red_blue_swapped, swapped);
                }
            }
        }
    }
}

TEST(KnownInvisibleWatermarks, AMarkFoundUnderTwoReadingsKeepsTheFirst) {
    // Red equal to blue: the swapped reading sees the same chroma, a tie.
    const KnownInvisibleWatermark& sd2 = known("stableDiffusion2");
    test::DwtDctMarkOptions options;
    options.red_equals_blue = true;
    const PixelBuffer pixels = test::dwt_dct_marked(256, 256, sd2.bits, options);
    // Proves the tie first: both channel orders decode the full pattern, so neither has fewer
    // differing bits and the scan cannot choose by quality.
    for (const bool swapped : {false, true}) {
        EXPECT_EQ(decode_dwt_dct_bits(pixels.data(), 256, 256, pixels.stride_bytes(), 3, 32,
                                      {swapped, false, DwtDctBitRule::majority}),
                  sd2.bits);
    }
    const InvisibleWatermarkScan scan = scan_invisible_watermarks(pixels);
    // The two equal readings are merged into one match, and the reading without the swap is the
    // one reported. A rule that replaced a match on equal counts would report the swapped reading
    // here.
    ASSERT_EQ(scan.matches.size(), 1U);
    EXPECT_EQ(scan.matches[0].differing_bits, 0);
    EXPECT_FALSE(scan.matches[0].red_blue_swapped);
}

TEST(KnownInvisibleWatermarks, SurvivesAQuality90JpegAndWithinTolerance) {
    for (const KnownInvisibleWatermark& mark : known_invisible_watermarks()) {
        SCOPED_TRACE(std::string(mark.id));
        // Three channels are needed because the PPM file holds RGB only. JPEG loss may turn some
        // bits, so the check below allows up to the tolerance where the lossless test demands
        // zero.
        const PixelBuffer jpeg = jpeg_round_trip(test::dwt_dct_marked(320, 256, mark.bits, {false, false, 3, 3}));
        const InvisibleWatermarkScan scan = scan_invisible_watermarks(jpeg);
        ASSERT_EQ(scan.matches.size(), 1U);
        EXPECT_EQ(scan.matches[0].id, mark.id);
        EXPECT_LE(scan.matches[0].differing_bits, invisible_watermark_tolerance(scan.matches[0].bits));
    }
    // Flipping bits in the pattern: up to the tolerance still matches, one more does not.
    for (const KnownInvisibleWatermark& mark : known_invisible_watermarks()) {
        const int tolerance = invisible_watermark_tolerance(static_cast<int>(mark.bits.size()));
        for (const int flips : {tolerance, tolerance + 1}) {
            SCOPED_TRACE(std::string(mark.id) + " flips " + std::to_string(flips));
            std::vector<std::uint8_t> bits = mark.bits;
            for (int i = 0; i < flips; ++i) {
                // Steps of five give each flip its own position, so no flip undoes another. The
                // highest index is 55 of 136, 10 of 32 and 20 of 48, always inside the pattern.
                bits[static_cast<std::size_t>(i * 5)] ^= 1;
            }
            const InvisibleWatermarkScan scan = scan_invisible_watermarks(test::dwt_dct_marked(256, 256, bits));
            // Searches by id and does not look at the number of matches, because only the altered
            // pattern's own fate matters here. When it is found, the reported distance must equal
            // the number of flips exactly.
            const bool found = std::any_of(scan.matches.begin(), scan.matches.end(),
                                           [&](const InvisibleWatermarkMatch& m) { return m.id == mark.id; });
            EXPECT_EQ(found, flips <= tolerance);
            for (const InvisibleWatermarkMatch& m : scan.matches) {
                if (m.id == mark.id) {
                    EXPECT_EQ(m.differing_bits, flips);
                }
            }
        }
    }
}

TEST(KnownInvisibleWatermarks, NothingInAnUnmarkedImage) {
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        const InvisibleWatermarkScan scan = scan_invisible_watermarks(noise(512, 384, seed));
        // Checks that the image was really scanned, since a refused one would have an empty match
        // list too. A random 32-bit reading is within two bits of a given pattern in 1 + 32 + 496
        // = 529 of 2^32 cases, so a chance match is very unlikely.
        EXPECT_TRUE(scan.scanned);
        EXPECT_TRUE(scan.matches.empty());
    }
}

TEST(KnownInvisibleWatermarks, ColumnsPastTheLastWholeBlockAreIgnored) {
    const KnownInvisibleWatermark& xl = known("stableDiffusionXL");
    // 261 wide: 32 blocks a row, the same numbering as 256.
    PixelBuffer pixels = test::dwt_dct_marked(261, 260, xl.bits);
    const auto bits = [&](const PixelBuffer& p, DwtDctBitRule rule) {
        return decode_dwt_dct_bits(p.data(), p.width(), p.height(), p.stride_bytes(), 3, 48, {false, false, rule});
    };
    // 261 / 8 leaves five columns over. If the partial block were counted, each row would have 33
    // blocks, and every row after the first would assign its votes to shifted bit positions.
    EXPECT_EQ(bits(pixels, DwtDctBitRule::majority), xl.bits);
    EXPECT_EQ(bits(pixels, DwtDctBitRule::two_cluster), xl.bits);
    // Random values replace channel 2 in the five right-hand columns and the four bottom rows, all
    // outside the 32 × 32 whole blocks. The bits must come out as before, which shows that these
    // strips have no vote.
    std::mt19937 random(5);
    for (int y = 0; y < 260; ++y) {
        for (int x = 256; x < 261; ++x) {
            pixels.pixel(x, y)[2] = static_cast<std::uint8_t>(random());
        }
    }
    for (int x = 0; x < 261; ++x) {
        for (int y = 256; y < 260; ++y) {
            pixels.pixel(x, y)[2] = static_cast<std::uint8_t>(random());
        }
    }
    EXPECT_EQ(bits(pixels, DwtDctBitRule::majority), xl.bits);
    const InvisibleWatermarkScan scan = scan_invisible_watermarks(pixels);
    ASSERT_EQ(scan.matches.size(), 1U);
    EXPECT_EQ(scan.matches[0].id, "stableDiffusionXL");
}

TEST(KnownInvisibleWatermarks, VotingRules) {
    // Pattern 1,0,0,0 read as 2 bits: position 0 gets exactly half ones.
    const std::vector<std::uint8_t> quarter{1, 0, 0, 0};
    const PixelBuffer half = test::dwt_dct_marked(256, 256, quarter);
    const auto decode = [](const PixelBuffer& p, int n, DwtDctBitRule rule) {
        return decode_dwt_dct_bits(p.data(), p.width(), p.height(), p.stride_bytes(), 3, n, {false, false, rule});
    };
    // Blocks take the pattern in turn, so reading two bits sends pattern entries 0 and 2 to
    // position 0 and entries 1 and 3 to position 1. The shares of ones are 1/2 and 0, and majority
    // counts the exact half as a 1.
    EXPECT_EQ(decode(half, 2, DwtDctBitRule::majority), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(decode(half, 2, DwtDctBitRule::two_cluster), (std::vector<std::uint8_t>{1, 0}));
    // Every position equal: majority says 1, two clusters find no split and say 0.
    const PixelBuffer ones = test::dwt_dct_marked(256, 256, std::vector<std::uint8_t>{1});
    EXPECT_EQ(decode(ones, 3, DwtDctBitRule::majority), (std::vector<std::uint8_t>{1, 1, 1}));
    EXPECT_EQ(decode(ones, 3, DwtDctBitRule::two_cluster), (std::vector<std::uint8_t>{0, 0, 0}));
    // With one position there is a single share and no second one to split it from, so the result
    // is 0 although every block says 1.
    EXPECT_EQ(decode(ones, 1, DwtDctBitRule::two_cluster), (std::vector<std::uint8_t>{0}));
    // Two clusters split weak votes that a majority misses: a 1 in a quarter
    // of a position's blocks still stands out against positions that never say 1.
    const std::vector<std::uint8_t> pattern{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const PixelBuffer weak = test::dwt_dct_marked(256, 256, pattern);
    EXPECT_EQ(decode(weak, 3, DwtDctBitRule::majority), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(decode(weak, 3, DwtDctBitRule::two_cluster), (std::vector<std::uint8_t>{1, 0, 1}));
}

TEST(KnownInvisibleWatermarks, BandsGiveTheBitsOfOnePass) {
    // 128 blocks a row do not divide by 136 bits, so each block row starts at another bit
    // position. A band that began counting from zero would credit the wrong bits. Noise keeps the
    // votes close to even, where a misplaced vote has the best chance to show.
    const PixelBuffer pixels = noise(1024, 1032, 11);
    const int n = 136;
    for (const bool swapped : {false, true}) {
        for (const bool centered : {false, true}) {
            for (const DwtDctBitRule rule : {DwtDctBitRule::majority, DwtDctBitRule::two_cluster}) {
                const DwtDctDecodeOptions options{swapped, centered, rule};
                const std::vector<std::uint8_t> banded =
                    decode_dwt_dct_bits(pixels.data(), 1024, 1032, pixels.stride_bytes(), 3, n, options);
                // Set only after the banded result has been taken, and scoped to the loop body, so
                // the next round decodes without this guard again before comparing.
                const test::ScopedEnv single("VELMOR_RENDER_SINGLE_THREADED", "1");
                EXPECT_EQ(decode_dwt_dct_bits(pixels.data(), 1024, 1032, pixels.stride_bytes(), 3, n, options),
                          banded);
            }
        }
    }
}

}  // namespace
}  // namespace velmor
