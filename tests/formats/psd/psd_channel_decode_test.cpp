/*
 * Checks the reading side of PSD channels: stored bytes in raw, RLE, zip and predicted zip form
 * become samples, which are then reduced to 8 bits or placed in a pixel buffer. Local helpers
 * build the streams with zlib and a separate forward predictor, so the decoder is tested against
 * more than the project's own encoder. Many tests append a marker byte after the channel and read
 * it back, which shows that the reader stops exactly at the channel's end. Damaged RLE rows are
 * repaired and counted, while corrupt zip data and short input throw. The last test compares the
 * two routines that interleave planes into RGBA.
 */
#include "formats/psd/channel_decode.h"

#include "formats/psd/channel_compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// std::invalid_argument derives from std::logic_error and not from std::runtime_error, so it needs
// its own handler. Callers get only the text and cannot tell which type was thrown.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

Bytes deflate(const Bytes& data) {
    // compressBound gives the worst-case size; compress2 then replaces length with the size really
    // used, and the buffer is cut to it.
    uLongf length = compressBound(data.size());
    Bytes out(length);
    EXPECT_EQ(compress2(out.data(), &length, data.data(), data.size(), Z_BEST_COMPRESSION), Z_OK);
    out.resize(length);
    return out;
}

// The data flushed but never finished: no last block, no checksum, as some
// writers leave a layer channel's stream.
Bytes deflate_unfinished(const Bytes& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_DEFAULT_COMPRESSION), Z_OK);
    // The extra 16 bytes leave room for the empty block a sync flush appends after the data.
    Bytes out(compressBound(data.size()) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The helper above hides zlib's function of the same name from ordinary lookup. This call
    // still reaches zlib because z_stream is a global type, so its namespace is searched for the
    // argument.
    EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - stream.avail_out);
    // Frees zlib's state. zlib reports a data error when a stream is ended before it is finished,
    // so the result is not compared with Z_OK.
    deflateEnd(&stream);
    return out;
}

// The reference forward prediction at each depth.
Bytes predict(const Bytes& samples, std::size_t width, std::size_t height, int depth) {
    Bytes out = samples;
    const std::size_t bytes = depth == 32 ? 4 : depth == 16 ? 2 : 1;
    const std::size_t row_bytes = width * bytes;
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = out.data() + y * row_bytes;
        const std::uint8_t* in = samples.data() + y * row_bytes;
        // At 16 bits the difference is taken between whole samples, so a borrow passes from the
        // low byte to the high one. The other depths work on single bytes.
        if (depth == 16) {
            // Runs from the last sample down to the second; the first keeps its value from the
            // initial copy. A width of 0 or 1 skips the loop.
            for (std::size_t x = width; x-- > 1;) {
                const unsigned value = (in[2 * x] << 8) | in[2 * x + 1];
                const unsigned before = (in[2 * x - 2] << 8) | in[2 * x - 1];
                // The difference wraps modulo 65536: going from 5 to 3 stores 0xFFFE.
                const auto diff = static_cast<std::uint16_t>(value - before);
                row[2 * x] = static_cast<std::uint8_t>(diff >> 8);
                row[2 * x + 1] = static_cast<std::uint8_t>(diff);
            }
        } else {
            // Groups the row by byte position, all high bytes first: 3F800000, 40000000 becomes 3F
            // 40 80 00 00 00 00 00. At 8 bits there is one byte per sample, so the order does not
            // change.
            Bytes planar(row_bytes);
            for (std::size_t x = 0; x < width; ++x) {
                for (std::size_t k = 0; k < bytes; ++k) {
                    planar[k * width + x] = in[x * bytes + k];
                }
            }
            // Differences run on across the byte groups and restart only at the next row, so the
            // first byte of a group depends on the last byte of the one before.
            for (std::size_t i = row_bytes; i-- > 1;) {
                row[i] = static_cast<std::uint8_t>(planar[i] - planar[i - 1]);
            }
            if (row_bytes > 0) {
                row[0] = planar[0];
            }
        }
    }
    return out;
}

Bytes random_bytes(std::size_t size, unsigned seed) {
    // The value is a ramp that climbs by one every three bytes, wrapping at 256, plus noise of 0
    // to 3. The same size and seed give the same bytes.
    std::mt19937 random(seed);
    Bytes out(size);
    for (std::uint8_t& b : out) {
        // Smooth enough that prediction matters, noisy enough to be real.
        b = static_cast<std::uint8_t>(random() % 4 + (&b - out.data()) / 3);
    }
    return out;
}

// The channel data after its compression code, then a marker byte.
struct Channel {
    Bytes data;
    // Leaves out the marker, because zip channels are decoded with this as their stored length.
    std::uint64_t length;
};

Channel with_marker(Bytes data) {
    // Taken before the marker is appended; counting it would make the marker part of the stream.
    const std::uint64_t length = data.size();
    data.push_back(0xEE);
    return {std::move(data), length};
}

TEST(PsdChannelDecode, RleRowsAndDamage) {
    struct Case {
        bool psb;
        Bytes data;
        Bytes samples;
        std::size_t damaged;
    };
    // Rows are three samples wide. In the last case the first row has a count of 0 and becomes
    // zeros, and the second repeats 9 five times, cut to three, with 0x44 skipped as part of that
    // row's count. Both rows count as damaged.
    const std::vector<Case> cases = {
        {false, {0, 2, 0, 4, 0xFE, 7, 2, 1, 2, 3}, {7, 7, 7, 1, 2, 3}, 0},
        {true, {0, 0, 0, 2, 0, 0, 0, 4, 0xFE, 7, 2, 1, 2, 3}, {7, 7, 7, 1, 2, 3}, 0},
        // A literal of two bytes with one present: repaired, counted, and the
        // read goes on after the row's own count.
        {false, {0, 2, 0, 2, 0xFE, 7, 1, 1}, {7, 7, 7, 1, 0, 0}, 1},
        {false, {0, 0, 0, 3, 0xFC, 9, 0x44}, {0, 0, 0, 9, 9, 9}, 2},
    };
    for (const Case& c : cases) {
        const Channel channel = with_marker(c.data);
        BigEndianReader reader(channel.data);
        // Starts at 10 to show that the reader adds to the caller's count and does not reset it,
        // so one counter can serve several channels.
        std::size_t damaged = 10;
        const ChannelDecodeInfo info{8, true, 0};
        EXPECT_EQ(read_channel_samples(reader, kCompressionRle, 3, 2, c.psb, info, &damaged), c.samples);
        EXPECT_EQ(damaged, 10 + c.damaged);
        EXPECT_EQ(reader.read_u8(), 0xEE);
    }
    // A table claiming more than the file holds is not repaired.
    const Bytes short_rows = {0, 2, 0, 9, 0xFE, 7, 0};
    BigEndianReader reader(short_rows);
    EXPECT_EQ(error_of([&] { (void)read_channel_samples(reader, kCompressionRle, 3, 2, false, {}, nullptr); }),
              "Unexpected end of PSD data");
    // Two rows need four bytes of counts, and the table ends inside the second one.
    const Bytes short_table = {0, 2, 0};
    BigEndianReader table_reader(short_table);
    EXPECT_EQ(error_of([&] { (void)read_channel_samples(table_reader, kCompressionRle, 3, 2, false, {}); }),
              "Unexpected end of PSD data");
}

TEST(PsdChannelDecode, RleFromCounts) {
    const Bytes rows = {0xFE, 5, 0x00};
    BigEndianReader reader(rows);
    // The counts come from the caller, one per row, and the reader holds packed rows only. Row one
    // repeats 5 three times and is cut to two, row two has no bytes, and row three is a literal
    // header without its data, so all three are damaged.
    const std::uint32_t counts[] = {2, 0, 1};
    std::size_t damaged = 0;
    EXPECT_EQ(read_rle_channel_from_counts(reader, counts, 2, &damaged), (Bytes{5, 5, 0, 0, 0, 0}));
    EXPECT_EQ(damaged, 3u);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(PsdChannelDecode, RawChannels) {
    const Channel channel = with_marker({0, 1, 0, 2, 0, 3, 0, 4});
    BigEndianReader reader(channel.data);
    // At 16 bits, 2 * 2 samples take 8 bytes, and they are returned in the file's big-endian
    // order.
    EXPECT_EQ(read_channel_samples(reader, kCompressionRaw, 2, 2, false, {16, false, 0}), (Bytes{0, 1, 0, 2, 0, 3, 0, 4}));
    EXPECT_EQ(reader.read_u8(), 0xEE);
    const Bytes short_raw(7);
    BigEndianReader short_reader(short_raw);
    EXPECT_EQ(error_of([&] { (void)read_channel_samples(short_reader, kCompressionRaw, 2, 2, false, {16, false, 0}); }),
              "Unexpected end of PSD data");
    // The failed read consumes nothing: the position is still at the start, although seven of the
    // eight bytes were there.
    EXPECT_EQ(short_reader.position(), 0u);
}

TEST(PsdChannelDecode, PredictionExamples) {
    {
        // Stored differences 1, 1, 1 add up to the samples 1, 2, 3.
        const Channel channel = with_marker(deflate({0, 1, 0, 1, 0, 1}));
        BigEndianReader reader(channel.data);
        EXPECT_EQ(read_channel_samples(reader, kCompressionZipPrediction, 3, 1, false, {16, false, channel.length}),
                  (Bytes{0, 1, 0, 2, 0, 3}));
        EXPECT_EQ(reader.read_u8(), 0xEE);
    }
    {
        // Undoing the byte differences gives 3F, 3F + 01 = 40, 40 + 40 = 80 and 80 + 80 = 00
        // modulo 256. Regrouping those bytes by sample yields 3F800000 and 40000000.
        const Channel channel = with_marker(deflate({0x3F, 0x01, 0x40, 0x80, 0, 0, 0, 0}));
        BigEndianReader reader(channel.data);
        EXPECT_EQ(read_channel_samples(reader, kCompressionZipPrediction, 2, 1, false, {32, true, channel.length}),
                  (Bytes{0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}));
    }
}

TEST(PsdChannelDecode, EveryZipFormAtEveryDepthAndWidth) {
    for (const int depth : {8, 16, 32}) {
        const std::size_t bytes = depth / 8;
        for (const std::size_t width : {1, 7, 15, 16, 17, 301}) {
            const std::size_t height = 3;
            const Bytes samples = random_bytes(width * height * bytes, static_cast<unsigned>(width * depth));
            for (const std::uint16_t code : {kCompressionZip, kCompressionZipPrediction}) {
                // Plain zip holds the samples as they are; only the predicted form stores
                // differences. Both have to decode to the same samples.
                const Bytes stored = code == kCompressionZip ? samples : predict(samples, width, height, depth);
                const Channel channel = with_marker(deflate(stored));
                // Zip data has no table of row counts, so the same bytes must decode alike for PSD
                // and PSB.
                for (const bool psb : {false, true}) {
                    BigEndianReader reader(channel.data);
                    const ChannelDecodeInfo info{static_cast<std::uint16_t>(depth), false, channel.length};
                    EXPECT_EQ(read_channel_samples(reader, code, static_cast<int>(width), static_cast<int>(height), psb,
                                                   info),
                              samples)
                        << "depth " << depth << " width " << width << " code " << code;
                    EXPECT_EQ(reader.read_u8(), 0xEE);
                }
            }
        }
    }
}

TEST(PsdChannelDecode, EncodersRoundTripThroughTheReader) {
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
        const std::size_t bytes = bytes_per_channel(depth);
        for (const int width : {1, 7, 15, 16, 17, 301}) {
            for (const bool psb : {false, true}) {
                const int height = 4;
                Bytes samples = random_bytes(width * height * bytes, static_cast<unsigned>(width + 3));
                // A flat stretch makes RLE win for some widths.
                std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), 0x40);
                const EncodedChannel channel = encode_channel_at_depth(7, width, height, samples, depth, psb);
                BigEndianReader reader(channel.bytes);
                std::size_t damaged = 0;
                // The enumerator's numeric value is passed as the depth in bits, so this relies on
                // BitDepth being numbered 8, 16 and 32.
                const ChannelDecodeInfo info{static_cast<std::uint16_t>(depth), false, channel.bytes.size()};
                EXPECT_EQ(read_channel_samples(reader, channel.compression, width, height, psb, info, &damaged),
                          samples)
                    << "depth " << static_cast<int>(depth) << " width " << width;
                EXPECT_EQ(damaged, 0u);
                // The encoded bytes must be used up completely, whichever compression the encoder
                // picked.
                EXPECT_EQ(reader.remaining(), 0u);
            }
        }
    }
}

TEST(PsdChannelDecode, CorruptAndUnsupported) {
    const Bytes six(6, 1);
    struct Case {
        Bytes data;
        std::uint16_t code;
        std::uint64_t length;
        const char* message;
    };
    // The channel read below is 3 x 2 at 8 bits, so it needs exactly six bytes. Seven are as
    // corrupt as five.
    const Bytes longer = deflate(Bytes(7, 1));
    const Bytes shorter = deflate(Bytes(5, 1));
    Bytes broken = deflate(six);
    // Changes a byte in the middle and the last byte, which belongs to the checksum that ends a
    // zlib stream.
    broken[broken.size() / 2] ^= 0x55;
    broken.back() ^= 0x01;
    // The length is separate from the data so that a row can claim more than it holds. Claiming
    // 1000 bytes is reported as an unexpected end, while a stream that is present but does not
    // inflate to six bytes is reported as corrupt.
    const std::vector<Case> cases = {
        {longer, kCompressionZip, longer.size(), "PSD zip-compressed channel data is corrupt"},
        {shorter, kCompressionZip, shorter.size(), "PSD zip-compressed channel data is corrupt"},
        {shorter, kCompressionZipPrediction, shorter.size(), "PSD zip-compressed channel data is corrupt"},
        {broken, kCompressionZip, broken.size(), "PSD zip-compressed channel data is corrupt"},
        {Bytes(4, 0), kCompressionZip, 4, "PSD zip-compressed channel data is corrupt"},
        {Bytes{}, kCompressionZip, 0, "PSD zip-compressed channel data is corrupt"},
        {deflate(six), kCompressionZip, 1000, "Unexpected end of PSD data"},
        {Bytes(6), 4, 0, "Unsupported PSD channel compression"},
        {Bytes(6), 65535, 0, "Unsupported PSD channel compression"},
    };
    for (const Case& c : cases) {
        BigEndianReader reader(c.data);
        EXPECT_EQ(error_of([&] { (void)read_channel_samples(reader, c.code, 3, 2, false, {8, false, c.length}); }),
                  c.message);
    }
    // An empty channel takes only an empty stream.
    const Bytes empty_stream = deflate({});
    BigEndianReader empty_reader(empty_stream);
    EXPECT_TRUE(read_channel_samples(empty_reader, kCompressionZip, 0, 0, false, {8, false, empty_stream.size()}).empty());
    // A channel with no width expects no output, so the single byte in this stream is left over.
    const Bytes one = deflate({9});
    BigEndianReader one_reader(one);
    EXPECT_EQ(error_of([&] { (void)read_channel_samples(one_reader, kCompressionZip, 0, 3, false, {8, false, one.size()}); }),
              "PSD zip-compressed channel data is corrupt");
}

TEST(PsdChannelDecode, AStreamThatStopsOnceItsRowsAreOutDecodes) {
    const Bytes samples{1, 2, 3, 4, 5, 6};
    // All six samples can be inflated from it even though the stream has no final block or
    // checksum.
    const Bytes unfinished = deflate_unfinished(samples);
    BigEndianReader reader(unfinished);
    std::size_t damaged = 0;
    EXPECT_EQ(read_channel_samples(reader, kCompressionZip, 3, 2, false, {8, false, unfinished.size()}, &damaged),
              samples);
    // Accepting such a stream does not count as a repair.
    EXPECT_EQ(damaged, 0u);
    // Stopping before the last row is out is still corrupt, as is data left over.
    for (const Bytes& stream : {deflate_unfinished(Bytes(5, 1)), deflate_unfinished(Bytes(7, 1))}) {
        // The channel needs six bytes; the first stream yields five and the second seven.
        BigEndianReader short_reader(stream);
        EXPECT_EQ(error_of([&] {
                      (void)read_channel_samples(short_reader, kCompressionZip, 3, 2, false, {8, false, stream.size()});
                  }),
                  "PSD zip-compressed channel data is corrupt");
    }
}

TEST(PsdChannelDecode, HugeClaimsFailBeforeAllocating) {
    // Far beyond what deflate can expand 20 bytes into.
    const Bytes stream = deflate(Bytes(10, 0));
    BigEndianReader reader(stream);
    // The claim is 300000 * 300000 * 4 = 360,000,000,000 bytes, which needs 64-bit arithmetic.
    // Deflate expands by roughly 1032 to 1 at best, so the stored length alone rules this size
    // out.
    EXPECT_EQ(error_of([&] {
                  (void)read_channel_samples(reader, kCompressionZip, 300000, 300000, true, {32, false, stream.size()});
              }),
              "PSD zip-compressed channel data is corrupt");
    BigEndianReader raw_reader(stream);
    EXPECT_EQ(error_of([&] { (void)read_channel_samples(raw_reader, kCompressionRaw, 300000, 300000, true, {32, false, 0}); }),
              "Unexpected end of PSD data");
    BigEndianReader rle_reader(stream);
    // The row table alone would take 300000 * 4 = 1,200,000 bytes, so the read ends before any row
    // is decoded.
    EXPECT_EQ(error_of([&] { (void)read_channel_samples(rle_reader, kCompressionRle, 300000, 300000, true, {32, false, 0}); }),
              "Unexpected end of PSD data");
    BigEndianReader negative(stream);
    EXPECT_EQ(error_of([&] { (void)read_channel_samples(negative, kCompressionRaw, -1, 1, false, {}); }),
              "PSD channel dimensions cannot be negative");
}

Bytes float_bytes(std::initializer_list<float> values) {
    Bytes out;
    for (const float value : values) {
        // The bits are shifted out from the top, which gives the file's big-endian order on any
        // host.
        const auto bits = std::bit_cast<std::uint32_t>(value);
        out.insert(out.end(), {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                               static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
    }
    return out;
}

TEST(PsdChannelDecode, ConvertTo8Bit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Bytes samples;
        std::uint16_t depth;
        bool srgb;
        Bytes expected;
    };
    // Floats are clamped to 0..1 and rounded: 0.5 * 255 = 127.5 gives 128, infinity gives 255 and
    // NaN gives 0. With the sRGB curve 0.5 becomes about 0.735, or 188. At 16 bits the value is
    // divided by 257 and rounded, so 0x0081 gives 1 and 0x0080 gives 0. At depths 8 and 1 the
    // bytes pass through unchanged, whatever the flag says.
    const std::vector<Case> cases = {
        {float_bytes({0.5f, -1.0f, 2.0f, 0.0f, 1.0f, nan, inf, -inf}), 32, false, {128, 0, 255, 0, 255, 0, 255, 0}},
        {float_bytes({0.5f, 0.001f, 1.0f, nan}), 32, true, {188, 3, 255, 0}},
        {{0, 0, 0xFF, 0xFF, 0x80, 0x80, 0x00, 0x81, 0x00, 0x80}, 16, false, {0, 255, 128, 1, 0}},
        {{1, 2, 3}, 8, true, {1, 2, 3}},
        {{1, 2, 3}, 1, false, {1, 2, 3}},
        {{}, 32, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_channel_to_8bit(c.samples, c.depth, c.srgb), c.expected) << c.depth;
    }
}

TEST(PsdChannelDecode, ReadChannelDataReduces) {
    const Bytes samples = float_bytes({0.5f, 0.5f});
    for (const bool color : {false, true}) {
        BigEndianReader reader(samples);
        // The second info field selects the sRGB curve, so 0.5 becomes 188 with it and 128
        // without. Unlike read_channel_samples, this call returns samples already reduced to 8
        // bits.
        EXPECT_EQ(read_channel_data(reader, kCompressionRaw, 2, 1, false, {32, color, 0}),
                  color ? (Bytes{188, 188}) : (Bytes{128, 128}));
    }
}

TEST(PsdChannelDecode, StoreNativePlanes) {
    PixelBuffer rgb16(2, 2, PixelFormat::rgb16());
    // Channel 1 of three-channel pixels lands at indexes 1, 4, 7 and 10, converted to host byte
    // order. Three samples are given for four pixels, so the last pixel keeps its zero.
    store_native_plane(rgb16, 1, Bytes{0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01}, 16);
    const auto* samples = reinterpret_cast<const std::uint16_t*>(rgb16.data().data());
    EXPECT_EQ(samples[1], 0x1234);
    EXPECT_EQ(samples[4], 0xABCD);
    EXPECT_EQ(samples[7], 0x0001);
    EXPECT_EQ(samples[10], 0);  // past the given samples
    EXPECT_EQ(samples[0], 0);

    PixelBuffer gray32(2, 1, PixelFormat{ColorMode::gray, BitDepth::f32, 1});
    // The buffer has two pixels, so the third sample is ignored.
    store_native_plane(gray32, 0, float_bytes({0.25f, 3.0f, 9.0f}), 32);
    const auto* floats = reinterpret_cast<const float*>(gray32.data().data());
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[1], 3.0f);

    PixelBuffer rgba8(1, 1, PixelFormat::rgba8());
    store_native_plane(rgba8, 3, Bytes{200}, 8);
    EXPECT_EQ(rgba8.data()[3], 200);

    // One message covers both refusals: a depth that differs from the buffer's, and a channel
    // index the format does not have, such as 4 in RGBA.
    const char* message = "PSD channel depth does not match the document";
    EXPECT_EQ(error_of([&] { store_native_plane(rgba8, 0, Bytes{0, 1}, 16); }), message);
    EXPECT_EQ(error_of([&] { store_native_plane(rgba8, 4, Bytes{1}, 8); }), message);
    EXPECT_EQ(error_of([&] { store_native_plane(rgb16, 0, Bytes{1}, 1); }), message);
    // Checks the exception type, which error_of hides by returning only the text.
    EXPECT_THROW(store_native_plane(rgba8, 4, Bytes{1}, 8), std::invalid_argument);
}

TEST(PsdChannelDecode, DamagedRowNotice) {
    std::vector<std::string> notices = {"first"};
    // A count of zero adds nothing, and a null list is accepted even when there are damaged rows
    // to report.
    append_damaged_row_notice(0, &notices);
    append_damaged_row_notice(5, nullptr);
    EXPECT_EQ(notices.size(), 1u);
    append_damaged_row_notice(1, &notices);
    append_damaged_row_notice(3, &notices);
    ASSERT_EQ(notices.size(), 3u);
    // The wording is compared literally. The count chooses between "row", "is", "was" and their
    // plural forms, and the rest of the text is the same for both.
    EXPECT_EQ(notices[1],
              "1 compressed image row in this file is damaged and was recovered as far as they decoded; "
              "those parts of the image may be wrong.");
    EXPECT_EQ(notices[2],
              "3 compressed image rows in this file are damaged and were recovered as far as they decoded; "
              "those parts of the image may be wrong.");
}

}  // namespace
}  // namespace velmor::psd

namespace velmor::psd {
namespace {

// The sixteen-pixel path against the scalar reference at widths around its
// step, from unaligned planes into an unaligned row, and the reference
// against the pixels it promises.
TEST(PsdRgbaInterleave, MatchesTheScalarReferenceAtEveryWidth) {
    std::mt19937 random(268);
    for (const std::size_t width : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 301u, 4096u}) {
        std::array<Bytes, 4> planes;
        for (Bytes& plane : planes) {
            // One spare byte in front lets the samples start at offset 1, which puts them off any
            // alignment the allocation has.
            plane.resize(width + 1);
            for (std::uint8_t& sample : plane) {
                sample = static_cast<std::uint8_t>(random());
            }
        }
        // The fill value makes a write before the start visible: byte 0 lies ahead of the row and
        // must still be 0xA5 afterwards. At width 0 it is the whole buffer.
        Bytes fast(width * 4 + 1, 0xA5);
        Bytes scalar(width * 4 + 1, 0xA5);
        interleave_rgba_planes(planes[0].data() + 1, planes[1].data() + 1, planes[2].data() + 1,
                               planes[3].data() + 1, fast.data() + 1, width);
        interleave_rgba_planes_scalar(planes[0].data() + 1, planes[1].data() + 1, planes[2].data() + 1,
                                      planes[3].data() + 1, scalar.data() + 1, width);
        EXPECT_EQ(fast, scalar) << width;
        EXPECT_EQ(fast[0], 0xA5) << width;
        for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                // Pixel x takes its channel c from sample x of plane c, so channel 1 of pixel 2 is
                // at 1 + 2 * 4 + 1 = 10. Asserting stops at the first mismatch, which avoids
                // thousands of repeated failures at width 4096.
                ASSERT_EQ(scalar[1 + x * 4 + c], planes[c][1 + x]) << width << " " << x << " " << c;
            }
        }
    }
}

}  // namespace
}  // namespace velmor::psd
