/*
 * Checks how channel pixels become stored PSD bytes: PackBits packing and its strict and lenient
 * decoders, the row count tables, the compression picked at each bit depth, and the extraction of
 * big-endian planes from a pixel buffer. Small inputs are compared with hand-written bytes, while
 * generated rows are encoded and then read back through both decoders. The strict decoder reports
 * bad data by throwing, whereas the lenient one fills the row and sets a flag. Error cases compare
 * the exact message text, so rewording a message breaks them.
 */
#include "formats/psd/channel_compression.h"

#include "formats/psd/big_endian_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns an empty string when nothing is thrown, so "" in a table means success. Exceptions not
// derived from std::runtime_error escape and fail the test.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The buffer is exactly the expected size, so a stream holding more makes uncompress fail, and one
// holding less is caught by the length check.
Bytes inflate_all(const Bytes& stream, std::size_t size) {
    Bytes out(size);
    uLongf length = size;
    EXPECT_EQ(uncompress(out.data(), &length, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(length, size);
    return out;
}

// Rows mixing long runs, pairs and noise, so that every packet kind occurs.
Bytes mixed_rows(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        // Pick 0 repeats one value 1 to 200 times, which can exceed the 128 bytes one packet
        // covers. Pick 1 makes a pair, and picks 2 and 3 draw a fresh byte at each step. Run
        // values come from just 0 to 2, so neighbouring runs can merge.
        const unsigned pick = random() % 4;
        const std::size_t length = pick == 0 ? 1 + random() % 200 : pick == 1 ? 2 : 1 + random() % 5;
        const auto value = static_cast<std::uint8_t>(pick == 3 ? random() : random() % 3);
        for (std::size_t i = 0; i < length && out.size() < size; ++i) {
            out.push_back(pick >= 2 ? static_cast<std::uint8_t>(random()) : value);
        }
    }
    return out;
}

TEST(PsdPackBits, StrictDecoderTable) {
    struct Case {
        Bytes data;
        std::size_t expected;
        Bytes output;
        std::size_t consumed;
        const char* message;
    };
    // A header up to 0x7F copies header + 1 bytes, one above 0x80 repeats the next byte 257 -
    // header times, and 0x80 is skipped. So 0xFE, 0xAA gives 257 - 254 = 3 bytes. Input left after
    // the row is full is no error and is not counted as consumed, but a packet that runs past the
    // expected length is. The last row yields 2 + 128 = 130 bytes.
    const std::vector<Case> cases = {
        {{0xFE, 0xAA}, 3, {0xAA, 0xAA, 0xAA}, 2, ""},
        {{0xFE, 0xAA, 0x11}, 3, {0xAA, 0xAA, 0xAA}, 2, ""},
        {{0xFE, 0xAA}, 2, {}, 0, "PSD PackBits row decoded to the wrong length"},
        {{0xFE, 0xAA}, 4, {}, 0, "PSD PackBits row decoded to the wrong length"},
        {{0x02, 0x01, 0x02}, 3, {}, 0, "PSD PackBits literal run is truncated"},
        {{0xFF}, 2, {}, 0, "PSD PackBits repeat run is truncated"},
        {{0x80, 0x00, 0x05}, 1, {0x05}, 3, ""},
        {{}, 0, {}, 0, ""},
        {{0x00, 0x07}, 0, {}, 0, ""},
        {{}, 1, {}, 0, "PSD PackBits row decoded to the wrong length"},
        {{0x01, 0x01, 0x02, 0x81, 0x03}, 130, {}, 0, ""},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so the check shows that the decoder wrote it.
        std::size_t consumed = 99;
        Bytes output;
        const std::string message = error_of([&] { output = decode_packbits(c.data, c.expected, &consumed); });
        EXPECT_EQ(message, c.message);
        // Rows with neither output nor message check only that decoding succeeds.
        if (message.empty() && !c.output.empty()) {
            EXPECT_EQ(output, c.output);
            EXPECT_EQ(consumed, c.consumed);
        }
    }
    // A huge claimed length costs nothing before the data fails.
    EXPECT_EQ(error_of([] { (void)decode_packbits(Bytes{0x00, 0x01}, std::size_t{1} << 40); }),
              "PSD PackBits row decoded to the wrong length");
}

TEST(PsdPackBits, LenientDecoderTable) {
    struct Case {
        Bytes data;
        std::size_t row_length;
        Bytes output;
        bool damaged;
    };
    // Missing bytes become zeros and excess bytes are cut, and both count as damage. 0x05 promises
    // six literals but two are present, giving 1, 2, 0, 0; 0xFC repeats 257 - 252 = 5 times and is
    // cut to three. Unused input after a full row, such as the 0x44, is not damage.
    const std::vector<Case> cases = {
        {{0x05, 0x01, 0x02}, 4, {0x01, 0x02, 0x00, 0x00}, true},
        {{0xFC, 0x07}, 3, {0x07, 0x07, 0x07}, true},
        {{0x01, 0x09, 0x09}, 2, {0x09, 0x09}, false},
        {{0x01, 0x09, 0x09, 0x44}, 2, {0x09, 0x09}, false},
        {{0xFF}, 2, {0x00, 0x00}, true},
        {{0x80, 0xFF, 0x05}, 2, {0x05, 0x05}, false},
        {{0x00, 0x01}, 3, {0x01, 0x00, 0x00}, true},
        {{}, 2, {0x00, 0x00}, true},
        {{}, 0, {}, false},
        {{0x03, 1, 2, 3, 4}, 2, {1, 2}, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so the decoder has to write it for both
        // outcomes.
        bool damaged = !c.damaged;
        EXPECT_EQ(decode_packbits_scanline(c.data, c.row_length, &damaged), c.output);
        EXPECT_EQ(damaged, c.damaged);
        EXPECT_EQ(decode_packbits_scanline(c.data, c.row_length).size(), c.row_length);
    }
}

TEST(PsdPackBits, EncoderTable) {
    // One repeat packet covers at most 128 bytes, so 200 splits into 128 (0x81) and 72 (0xB9, as
    // 257 - 185 = 72).
    Bytes two_hundred(200, 0x5A);
    Bytes literal_130(130);
    for (std::size_t i = 0; i < literal_130.size(); ++i) {
        literal_130[i] = static_cast<std::uint8_t>(i);
    }
    // All 130 values differ, so there is nothing to repeat: a full literal of 128 bytes under 0x7F
    // is followed by one of two bytes under 0x01.
    Bytes literal_expected = {0x7F};
    literal_expected.insert(literal_expected.end(), literal_130.begin(), literal_130.begin() + 128);
    literal_expected.insert(literal_expected.end(), {0x01, 128, 129});
    // A pair that would overfill a literal is split across two packets.
    Bytes split_pair(127);
    for (std::size_t i = 0; i < split_pair.size(); ++i) {
        split_pair[i] = static_cast<std::uint8_t>(i);
    }
    // 127 distinct bytes plus the pair make 129, one more than a literal holds. The first 0xEE
    // closes the full packet and the second gets a packet of its own.
    split_pair.insert(split_pair.end(), {0xEE, 0xEE});
    Bytes split_expected = {0x7F};
    split_expected.insert(split_expected.end(), split_pair.begin(), split_pair.begin() + 128);
    split_expected.insert(split_expected.end(), {0x00, 0xEE});
    struct Case {
        Bytes row;
        Bytes encoded;
    };
    // Only runs of three or more become repeat packets. A pair stays inside the surrounding
    // literal, since breaking out of it would cost an extra header: 0, 1, 1, 2 is packed as a
    // single literal of four.
    const std::vector<Case> cases = {
        {two_hundred, {0x81, 0x5A, 0xB9, 0x5A}},
        {{0x00, 0x01, 0x01, 0x02}, {0x03, 0x00, 0x01, 0x01, 0x02}},
        {{0x00, 0x00, 0x00, 0x01}, {0xFE, 0x00, 0x00, 0x01}},
        {{0x42}, {0x00, 0x42}},
        {{}, {}},
        {{0x01, 0x02, 0x02}, {0x02, 0x01, 0x02, 0x02}},
        {{0x0A, 0x0B, 0x07, 0x07, 0x07}, {0x01, 0x0A, 0x0B, 0xFE, 0x07}},
        {literal_130, literal_expected},
        {split_pair, split_expected},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_packbits_row(c.row), c.encoded);
        EXPECT_EQ(decode_packbits(c.encoded, c.row.size()), c.row);
    }
}

TEST(PsdPackBits, EvenRows) {
    struct Case {
        Bytes row;
        Bytes encoded;
    };
    // With the last argument set, each packed row must have an even length. The second row would
    // normally pack to 01 0A 0B FE 07, which is five bytes; splitting its literal into two
    // single-byte packets makes six. Rows that already pack to an even length are unchanged.
    const std::vector<Case> cases = {
        {{0x0A, 0x0B, 0x0C}, {0x02, 0x0A, 0x0B, 0x0C}},
        {{0x0A, 0x0B, 0x07, 0x07, 0x07}, {0x00, 0x0A, 0x00, 0x0B, 0xFE, 0x07}},
        {{0x07, 0x07, 0x07, 0x0A, 0x0B}, {0xFE, 0x07, 0x00, 0x0A, 0x00, 0x0B}},
        {{0x42}, {0x00, 0x42}},
    };
    for (const Case& c : cases) {
        const Bytes rle = encode_packbits_rows(c.row, static_cast<int>(c.row.size()), 1, 1, false, true);
        ASSERT_GE(rle.size(), 2u);
        EXPECT_EQ(Bytes(rle.begin() + 2, rle.end()), c.encoded);
        // The count is a big-endian 16-bit value, and these rows are short enough for its low byte
        // to hold all of it.
        EXPECT_EQ(rle[1], c.encoded.size());
    }
}

TEST(PsdPackBits, RowsTablesAndErrors) {
    // Rows without width still get a count of zero each: three rows take 6 bytes with 16-bit
    // counts and 12 with the 32-bit counts of PSB. With no rows or no planes there is no table at
    // all.
    EXPECT_EQ(encode_packbits_rows({}, 0, 3, 1, false, false), Bytes(6, 0));
    EXPECT_EQ(encode_packbits_rows({}, 0, 3, 1, true, false), Bytes(12, 0));
    EXPECT_TRUE(encode_packbits_rows({}, 5, 0, 1, false, false).empty());
    EXPECT_TRUE(encode_packbits_rows({}, 5, 3, 0, false, false).empty());

    // Two planes of two rows: the whole table, then the rows in plane order.
    const Bytes data = {1, 1, 1, 2, 3, 4, 5, 5, 5, 6, 7, 8};
    const Bytes psd = encode_packbits_rows(data, 3, 2, 2, false, false);
    // Row 1, 1, 1 packs to two bytes and row 2, 3, 4 to four, hence the counts 2, 4, 2, 4 ahead of
    // the packed data.
    EXPECT_EQ(psd, (Bytes{0, 2, 0, 4, 0, 2, 0, 4, 0xFE, 1, 2, 2, 3, 4, 0xFE, 5, 2, 6, 7, 8}));
    const Bytes psb = encode_packbits_rows(data, 3, 2, 2, true, false);
    EXPECT_EQ(Bytes(psb.begin(), psb.begin() + 8), (Bytes{0, 0, 0, 2, 0, 0, 0, 4}));
    // PSB only widens the four counts to 16 bytes in total; the packed rows are the same.
    EXPECT_EQ(Bytes(psb.begin() + 16, psb.end()), Bytes(psd.begin() + 8, psd.end()));

    EXPECT_EQ(error_of([] { (void)encode_packbits_rows({}, -1, 1, 1, false, false); }),
              "PSD channel dimensions cannot be negative");
    // The length must match width * height * planes exactly. Here that is 6, so 5 bytes and 12
    // bytes are both refused.
    EXPECT_EQ(error_of([] { (void)encode_packbits_rows(Bytes(5), 3, 2, 1, false, false); }),
              "PSD channel data length does not match its dimensions");
    EXPECT_EQ(error_of([] { (void)encode_packbits_rows(Bytes(12), 3, 2, 1, false, false); }),
              "PSD channel data length does not match its dimensions");

    Bytes noise(70000);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // Neighbours differ by 7 or 8, so no runs form and packing makes the row longer: 70000
        // bytes plus 547 headers. That exceeds the 65535 a 16-bit count can hold but fits a 32-bit
        // one.
        noise[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    EXPECT_EQ(error_of([&] { (void)encode_packbits_rows(noise, 70000, 1, 1, false, false); }),
              "PSD PackBits row is too large");
    EXPECT_NO_THROW((void)encode_packbits_rows(noise, 70000, 1, 1, true, false));
}

TEST(PsdPackBits, RoundTripAcrossWidths) {
    for (const int width : {1, 2, 7, 15, 16, 17, 127, 128, 129, 301}) {
        for (const bool psb : {false, true}) {
            for (const bool even : {false, true}) {
                const int height = 3;
                const std::uint16_t planes = 2;
                const Bytes data = mixed_rows(static_cast<std::size_t>(width) * height * planes, width * 7 + psb);
                const Bytes rle = encode_packbits_rows(data, width, height, planes, psb, even);
                BigEndianReader reader(rle);
                std::vector<std::uint32_t> counts;
                // The counts for all planes come before the first packed row, so they have to be
                // read in full before any row can be located.
                for (int r = 0; r < height * planes; ++r) {
                    counts.push_back(psb ? reader.read_u32() : reader.read_u16());
                }
                for (int r = 0; r < height * planes; ++r) {
                    if (even) {
                        EXPECT_EQ(counts[r] % 2, 0u) << width;
                    }
                    const auto packed = reader.read_span(counts[r]);
                    const Bytes expected(data.begin() + r * width, data.begin() + (r + 1) * width);
                    std::size_t consumed = 0;
                    EXPECT_EQ(decode_packbits(packed, width, &consumed), expected) << width << " row " << r;
                    // The packets fill the counted bytes exactly, with no padding left behind
                    // them, even when rows are forced to even lengths.
                    EXPECT_EQ(consumed, counts[r]);
                    bool damaged = true;
                    EXPECT_EQ(decode_packbits_scanline(packed, width, &damaged), expected);
                    EXPECT_FALSE(damaged);
                }
                EXPECT_EQ(reader.remaining(), 0u);
            }
        }
    }
}

TEST(PsdChannelEncode, EightBitChoosesTheSmaller) {
    // RLE would need a 2-byte count plus a 2-byte packet for this single sample, so the raw byte
    // wins.
    const EncodedChannel tiny = encode_channel(65535, 1, 1, Bytes{7}, false);
    EXPECT_EQ(tiny.compression, kCompressionRaw);
    EXPECT_EQ(tiny.bytes, Bytes{7});
    EXPECT_EQ(tiny.id, 65535);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);

    const EncodedChannel flat = encode_channel(0, 17, 2, Bytes(34, 9), true);
    EXPECT_EQ(flat.compression, kCompressionRle);
    // 0xF0 repeats 257 - 240 = 17 times, one whole row. The result is 12 bytes against 34 raw,
    // even with the wide PSB counts.
    EXPECT_EQ(flat.bytes, (Bytes{0, 0, 0, 2, 0, 0, 0, 2, 0xF0, 9, 0xF0, 9}));

    Bytes noise(16 * 4);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // Steps of 37 leave no runs, so each 16-byte row would need 17 packed bytes and a 2-byte
        // count: 76 bytes in total against 64 raw.
        noise[i] = static_cast<std::uint8_t>(i * 37);
    }
    const EncodedChannel raw = encode_channel(1, 16, 4, noise, false);
    EXPECT_EQ(raw.compression, kCompressionRaw);
    EXPECT_EQ(raw.bytes, noise);

    const EncodedChannel empty = encode_channel(2, 0, 0, {}, false);
    EXPECT_EQ(empty.compression, kCompressionRaw);
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(encode_channel_at_depth(0, 17, 2, Bytes(34, 9), BitDepth::u8, true), flat);
}

TEST(PsdChannelEncode, SixteenBitRunsOverSampleBytes) {
    // 0x1234 repeated: no byte run of 3, so raw wins; a flat 0x0000 plane compresses.
    Bytes pattern;
    for (int i = 0; i < 16; ++i) {
        pattern.insert(pattern.end(), {0x12, 0x34});
    }
    EXPECT_EQ(encode_channel_at_depth(0, 16, 1, pattern, BitDepth::u16, false).compression, kCompressionRaw);
    const EncodedChannel flat = encode_channel_at_depth(0, 16, 1, Bytes(32, 0), BitDepth::u16, false);
    EXPECT_EQ(flat.compression, kCompressionRle);
    // PackBits runs over the bytes rather than the samples: 16 samples are 32 bytes, and 0xE1
    // repeats 257 - 225 = 32 times.
    EXPECT_EQ(flat.bytes, (Bytes{0, 2, 0xE1, 0}));
    EXPECT_EQ(error_of([] { (void)encode_channel_at_depth(0, 16, 1, Bytes(31), BitDepth::u16, false); }),
              "PSD channel data length does not match its dimensions");
}

TEST(PsdChannelEncode, ThirtyTwoBitPredictsAndDeflates) {
    const Bytes samples = {0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00};
    const EncodedChannel channel = encode_channel_at_depth(3, 2, 1, samples, BitDepth::f32, false);
    EXPECT_EQ(channel.compression, kCompressionZipPrediction);
    // The samples 3F800000 and 40000000 are regrouped by byte position into 3F 40 80 00 00 00 00
    // 00. Each byte then has its left neighbour subtracted modulo 256: 40 - 3F = 01, 80 - 40 = 40,
    // 00 - 80 = 80.
    EXPECT_EQ(inflate_all(channel.bytes, 8), (Bytes{0x3F, 0x01, 0x40, 0x80, 0x00, 0x00, 0x00, 0x00}));

    // Without samples the channel is stored raw and empty, as a deflate stream takes some bytes
    // even when it holds no data.
    const EncodedChannel empty = encode_channel_at_depth(3, 0, 5, {}, BitDepth::f32, true);
    EXPECT_EQ(empty.compression, kCompressionRaw);
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(error_of([] { (void)encode_channel_at_depth(0, 2, 2, Bytes(8), BitDepth::f32, false); }),
              "PSD channel data length does not match its dimensions");
    EXPECT_EQ(error_of([] { (void)encode_channel_at_depth(0, -2, 2, Bytes(8), BitDepth::f32, false); }),
              "PSD channel dimensions cannot be negative");
}

TEST(PsdChannelEncode, BigEndianPlanes) {
    PixelBuffer rgb16(2, 1, PixelFormat::rgb16());
    std::uint16_t samples[6] = {0x1234, 1, 2, 0xABCD, 3, 4};
    // Samples are copied in host byte order with the channels interleaved; the plane must come out
    // one channel at a time, high byte first.
    std::memcpy(rgb16.data().data(), samples, sizeof samples);
    EXPECT_EQ(big_endian_plane(rgb16, 0), (Bytes{0x12, 0x34, 0xAB, 0xCD}));
    EXPECT_EQ(big_endian_plane(rgb16, 2), (Bytes{0, 2, 0, 4}));
    // A channel the format does not have reads as full value, which at 16 bits is 0xFFFF for each
    // pixel.
    EXPECT_EQ(big_endian_plane(rgb16, 3), Bytes(4, 0xFF));

    PixelBuffer rgba8(3, 1, PixelFormat::rgba8());
    const std::uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::memcpy(rgba8.data().data(), pixels, sizeof pixels);
    EXPECT_EQ(big_endian_plane(rgba8, 3), (Bytes{4, 8, 12}));
    EXPECT_EQ(big_endian_plane(rgba8, 4), Bytes(3, 0xFF));

    PixelBuffer gray32(2, 1, PixelFormat{ColorMode::gray, BitDepth::f32, 1});
    const float values[2] = {0.5f, -2.0f};
    std::memcpy(gray32.data().data(), values, sizeof values);
    EXPECT_EQ(big_endian_plane(gray32, 0), (Bytes{0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00}));
    // At 32 bits full value is 1.0f, or 3F800000. Filling with 0xFF as at the integer depths would
    // give NaN.
    EXPECT_EQ(big_endian_plane(gray32, 1), (Bytes{0x3F, 0x80, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00}));

    EXPECT_TRUE(big_endian_plane(PixelBuffer{}, 0).empty());
}

}  // namespace
}  // namespace velmor::psd
