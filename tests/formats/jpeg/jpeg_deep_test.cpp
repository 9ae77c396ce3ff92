/*
 * Checks the JPEG decoder for deep and lossless streams through its two entry points, and the
 * header test that picks the streams which need it. Streams come either from dicom_jpeg, which
 * also supplies reference samples to compare with, or from builders here that write the markers by
 * hand. The decode helper calls velmor_jpeg_deep_decode with an allocation callback and gathers
 * status, text, header and samples in one Decoded, while message_of goes through read_deep_jpeg
 * and keeps the text of the exception. The raw call yields samples at the frame's own precision;
 * read_deep_jpeg scales them to a depth of 8 or 16 bits, so the two need different expected
 * values.
 */
#include "formats/jpeg/jpeg_deep.h"

#include "formats/jpeg/dicom_jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace velmor::test {
namespace {

using jpeg_deep::needs_deep_decoder;
using jpeg_deep::read_deep_jpeg;

// Everything one decode call reports. The status starts at -1, so a test that wants 0 or a
// positive code can't pass on a value nobody set, and allocations counts how often the callback
// ran, which lets tests prove that a failure came before it.
struct Decoded {
    int status = -1;
    std::string text;
    VelmorJpegDeepHeader header{};
    std::vector<std::uint16_t> samples;
    int allocations = 0;
};

// Runs the decoder with a callback that sizes the sample vector from the header. With keep_ycc at
// 0 the caller doesn't ask for YCbCr samples to be left as they are.
Decoded decode(const Bytes& bytes, int keep_ycc = 0, std::uint64_t limit = jpeg_deep::kOpenPixelLimit) {
    Decoded out;
    char text[256];
    // The buffer starts full of 'x', so an empty text after success shows that the decoder wrote
    // the terminator itself. On a zeroed buffer that check would pass even if nothing had been
    // written.
    std::memset(text, 'x', sizeof text);
    out.status = velmor_jpeg_deep_decode(
        bytes.data(), bytes.size(), keep_ycc, limit,
        [](void* context, const VelmorJpegDeepHeader* header) -> std::uint16_t* {
            // The lambda captures nothing, because it has to convert to a plain function pointer;
            // the Decoded object travels through the context argument instead.
            auto* d = static_cast<Decoded*>(context);
            ++d->allocations;
            d->header = *header;
            // The width is widened before the first multiplication so that the product is formed
            // in size_t. The vector stays owned by the Decoded object, and the decoder writes into
            // it through the returned pointer during this call.
            d->samples.assign(std::size_t(header->width) * header->height * std::size_t(header->components), 0);
            return d->samples.data();
        },
        &out, text, sizeof text);
    out.text = text;
    return out;
}

// Gives the message of the runtime_error that the reader throws, or an empty string when it
// succeeds. An exception of another type passes through and fails the test.
std::string message_of(const Bytes& bytes, std::uint64_t limit = jpeg_deep::kOpenPixelLimit) {
    try {
        (void)read_deep_jpeg(bytes, limit);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// The frame header's marker and precision, as the stream holds them.
std::pair<int, int> frame_of(const Bytes& b) {
    // The walk starts behind the two bytes of the SOI marker. It expects a length in each segment
    // and no fill bytes between them, which is enough for the fixture streams it is used on.
    std::size_t i = 2;
    // The bound keeps b[i + 4], the furthest byte read in the loop, inside the stream.
    while (i + 4 < b.size()) {
        const int m = b[i + 1];
        // C4, C8 and CC lie in the range of the frame markers but are not frames: they are the
        // Huffman tables, a reserved code and the arithmetic conditioning.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            return {m, b[i + 4]};
        }
        // The stored length counts its own two bytes but not the marker, hence the extra 2. Length
        // bytes 00 10 move the position by 18.
        i += 2 + std::size_t((b[i + 2] << 8) | b[i + 3]);
    }
    // No frame was found; 0 is no frame marker, so a comparison with a real one fails.
    return {0, 0};
}

// Bits written most significant first, with the JPEG's byte stuffing.
class EntropyWriter {
public:
    // Appends the lowest count bits of value, highest first. Bits gather in byte_ across calls, so
    // a code may straddle two bytes; put(5, 3) adds 1, 0, 1.
    void put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>((byte_ << 1) | ((value >> i) & 1));
            if (++filled_ == 8) {
                flush_byte();
            }
        }
    }
    // Fills the last byte with 1 bits, as JPEG asks before a marker, and hands over the bytes. The
    // exchange leaves the writer empty and on a byte boundary, so the same writer can go on with
    // the next restart interval.
    Bytes finish() {
        while (filled_ != 0) {
            put(1, 1);
        }
        return std::exchange(bytes_, {});
    }

private:
    void flush_byte() {
        bytes_.push_back(byte_);
        // Inside entropy-coded data a plain 0xFF would read as the start of a marker, so a zero
        // byte follows it.
        if (byte_ == 0xFF) {
            bytes_.push_back(0x00);
        }
        byte_ = 0;
        filled_ = 0;
    }
    Bytes bytes_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

// A lossless gray frame at `bits` with predictor 1 and a restart marker every
// `restart` rows (0: none); categories 0..bits get 4-bit codes 0..bits. No
// program here writes lossless files below 8 bits or with restarts.
Bytes lossless_gray(int width, int height, int bits, const std::vector<std::uint16_t>& samples, int restart = 0) {
    Bytes out = {0xFF, 0xD8};
    // Writes one marker segment. The big-endian length includes its own two bytes, which is why 2
    // is added to the body size.
    const auto segment = [&out](std::uint8_t marker, const Bytes& body) {
        out.push_back(0xFF);
        out.push_back(marker);
        out.push_back(static_cast<std::uint8_t>((body.size() + 2) >> 8));
        out.push_back(static_cast<std::uint8_t>(body.size() + 2));
        out.insert(out.end(), body.begin(), body.end());
    };
    // The leading 0x00 selects table 0 of the class that lossless scans use; 16 counts follow, one
    // for each code length, and then the categories.
    Bytes dht = {0x00};
    for (int length = 1; length <= 16; ++length) {
        // All bits + 1 codes have length 4, so the canonical numbering gives category k the code
        // k, and the writer can emit the category itself as four bits. JPEG forbids a code of all
        // ones, so bits can be at most 14 here.
        dht.push_back(length == 4 ? static_cast<std::uint8_t>(bits + 1) : 0);
    }
    for (int category = 0; category <= bits; ++category) {
        dht.push_back(static_cast<std::uint8_t>(category));
    }
    segment(0xC4, dht);
    // A lossless Huffman frame header: precision, height, width, then one component with id 1 and
    // sampling 1x1. Height and width are each split into two bytes, high byte first.
    segment(0xC3, {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(height >> 8),
                   static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                   static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
    if (restart > 0) {
        // The interval counts coded units, and with one 1x1 component a unit is one sample. Rows
        // therefore have to be multiplied by the width: every 2 rows at width 9 gives 18. The
        // product has to fit in 16 bits.
        const int interval = restart * width;
        segment(0xDD, {static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)});
    }
    // In a lossless scan the byte after the component list is the predictor, 1 here, and the last
    // byte holds the point transform, 0 here.
    segment(0xDA, {1, 1, 0x00, 1, 0, 0});
    EntropyWriter writer;
    const int modulus = 1 << 16;
    int first_row = 0;
    for (int y = 0; y < height; ++y) {
        // No marker goes before the first row, since the scan header already starts the first
        // interval.
        if (restart > 0 && y > 0 && y % restart == 0) {
            // The interval has to be padded to a whole byte before the marker, because markers
            // stand on byte boundaries.
            const Bytes part = writer.finish();
            out.insert(out.end(), part.begin(), part.end());
            out.push_back(0xFF);
            // Restart markers run from D0 to D7 and then begin again. With a restart on each row,
            // rows 1 to 6 get D0 to D5.
            out.push_back(static_cast<std::uint8_t>(0xD0 + (y / restart - 1) % 8));
            // Remembering the first row of the interval makes the prediction below forget the rows
            // before the marker, as the decoder does.
            first_row = y;
        }
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            // Predictor 1 takes the left neighbour. The first column has none and takes the sample
            // above, and the first sample of an interval takes half the range, which is 512 at 10
            // bits.
            const int prediction = x > 0           ? samples[i - 1]
                                   : y > first_row ? samples[i - std::size_t(width)]
                                                   : 1 << (bits - 1);
            int difference = (int(samples[i]) - prediction) % modulus;
            int category = 0;
            // The category is the number of bits in the absolute difference: 0 gives 0, 5 gives 3
            // and 4095 gives 12. For samples of the stated precision it never exceeds bits, so the
            // table has a code for it.
            while ((std::abs(difference) >> category) != 0) {
                ++category;
            }
            writer.put(static_cast<std::uint32_t>(category), 4);
            if (category > 0) {
                // A negative difference is stored shifted so that its top bit is 0, which is how
                // the decoder knows the sign. For -5 the category is 3 and the extra bits are -5 +
                // 8 - 1 = 2, written 010. Category 0 has no extra bits.
                const int extra = difference < 0 ? difference + (1 << category) - 1 : difference;
                writer.put(static_cast<std::uint32_t>(extra), category);
            }
        }
    }
    const Bytes entropy = writer.finish();
    out.insert(out.end(), entropy.begin(), entropy.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

class DeepJpeg : public ::testing::Test {
protected:
    // Folder handed to dicom_jpeg for its work. GoogleTest builds a new fixture object for each
    // test, so tests don't share it.
    ScratchFolder folder{"velmor-deep-jpeg"};
};

// One run of the encoder and the frame it has to produce. The field bits is the depth of the
// source samples, while precision is what the frame header states; the two differ where 12-bit
// samples are stored in a 16-bit lossless frame.
struct DcmtkCase {
    const char* name;
    int channels;
    int bits;
    const char* options;
    int marker;
    int precision;
};

// dcmtk's streams decode to the samples dcmtk's own decoder gives, bit for bit.
TEST_F(DeepJpeg, DcmtkStreamsDecodeToDcmtksSamples) {
    // The table covers the extended, progressive and lossless frame types. Among the 12-bit
    // lossless cases, those without +pl state precision 16 and the one with it states 12, so both
    // forms of the header are decoded.
    const DcmtkCase cases[] = {
        {"gray12-extended", 1, 12, "+ee", 0xC1, 12},
        {"gray12-progressive", 1, 12, "+ep", 0xC2, 12},
        {"gray12-spectral", 1, 12, "+es", 0xC2, 12},
        {"rgb12-extended-422", 3, 12, "+ee", 0xC1, 12},
        {"rgb12-extended-444", 3, 12, "+ee +s4", 0xC1, 12},
        {"rgb12-progressive", 3, 12, "+ep", 0xC2, 12},
        {"rgb12-extended-rgb", 3, 12, "+ee +cr", 0xC1, 12},
        {"gray8-lossless", 1, 8, "+e1", 0xC3, 8},
        {"gray8-lossless-pt2", 1, 8, "+el +sv 5 +pt 2", 0xC3, 8},
        {"gray12-lossless", 1, 12, "+e1", 0xC3, 16},
        {"gray12-lossless-12bit", 1, 12, "+e1 +pl", 0xC3, 12},
        {"gray16-lossless", 1, 16, "+e1", 0xC3, 16},
        {"rgb12-lossless", 3, 12, "+e1", 0xC3, 16},
        {"rgb8-lossless-sv7", 3, 8, "+el +sv 7", 0xC3, 8},
    };
    for (const DcmtkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither side is a multiple of 8, so the lossy cases have partial blocks at the right and
        // bottom edges: 45 is five blocks and 5 samples.
        const int width = 45;
        const int height = 27;
        const DicomJpeg fixture = dicom_jpeg(folder.path, c.name, width, height, c.channels, c.bits,
                                             deep_test_samples(width, height, c.channels, c.bits), c.options);
        // Checks the fixture before the decoder. If the options produced another kind of frame,
        // the comparisons below could pass without touching the path the case is named for.
        ASSERT_EQ(frame_of(fixture.stream), std::make_pair(c.marker, c.precision));
        EXPECT_TRUE(needs_deep_decoder(fixture.stream));
        const Decoded decoded = decode(fixture.stream);
        ASSERT_EQ(decoded.status, 0) << decoded.text;
        // A successful call must leave an empty text, not the 'x' filling.
        EXPECT_EQ(decoded.text, "");
        EXPECT_EQ(decoded.header.width, 45u);
        EXPECT_EQ(decoded.header.height, 27u);
        EXPECT_EQ(decoded.header.components, c.channels);
        EXPECT_EQ(decoded.header.precision, c.precision);
        EXPECT_EQ(decoded.header.ycc_samples, 0);
        EXPECT_EQ(decoded.samples, fixture.reference);
    }
}

// 12-bit 4095 reads as 65535; 16-bit samples stay; 8-bit lossless keeps its values.
TEST_F(DeepJpeg, ReadScalesToTheImageDepth) {
    const auto gray12 = deep_test_samples(40, 24, 1, 12);
    const DicomJpeg lossy = dicom_jpeg(folder.path, "scale12", 40, 24, 1, 12, gray12, "+ee");
    const jpeg_deep::Image image = read_deep_jpeg(lossy.stream, jpeg_deep::kOpenPixelLimit);
    EXPECT_EQ(image.depth, 16);
    EXPECT_EQ(image.precision, 12);
    EXPECT_FALSE(image.lossless);
    ASSERT_EQ(image.samples.size(), lossy.reference.size());
    for (std::size_t i = 0; i < image.samples.size(); ++i) {
        // Scaling rounds to nearest by adding 2047, about half of the divisor 4095. A sample of
        // 4095 gives 65535, and 2048 gives 134217727 / 4095, which is 32776.
        ASSERT_EQ(image.samples[i], (std::uint32_t{lossy.reference[i]} * 65535 + 2047) / 4095) << i;
    }

    // The limit of 3 equals the number of pixels. The samples exercise both ends of the coding:
    // from the prediction 2048 the differences are 2047, then -4095, then 2048.
    const jpeg_deep::Image twelve = read_deep_jpeg(lossless_gray(3, 1, 12, {4095, 0, 2048}), 3);
    EXPECT_EQ(twelve.depth, 16);
    EXPECT_EQ(twelve.samples, (std::vector<std::uint16_t>{65535, 0, (2048 * 65535 + 2047) / 4095}));

    const auto gray16 = deep_test_samples(20, 10, 1, 16);
    const jpeg_deep::Image sixteen =
        read_deep_jpeg(dicom_jpeg(folder.path, "scale16", 20, 10, 1, 16, gray16, "+e1").stream, 1u << 20);
    EXPECT_TRUE(sixteen.lossless);
    EXPECT_EQ(sixteen.depth, 16);
    // At 16 bits the range is already full, so scaling must leave each sample as it was.
    EXPECT_EQ(sixteen.samples, gray16);

    const auto gray8 = deep_test_samples(20, 10, 1, 8);
    const jpeg_deep::Image eight =
        read_deep_jpeg(dicom_jpeg(folder.path, "scale8", 20, 10, 1, 8, gray8, "+e1").stream, 1u << 20);
    EXPECT_EQ(eight.depth, 8);
    EXPECT_EQ(eight.precision, 8);
    EXPECT_EQ(eight.samples, gray8);
}

// A lossless frame that says YCbCr (a JFIF marker) is converted by the reader
// with the offset of its precision.
TEST_F(DeepJpeg, LosslessYccIsConvertedWithThePrecisionsOffset) {
    const auto rgb = deep_test_samples(16, 8, 3, 12, 7);
    const DicomJpeg fixture = dicom_jpeg(folder.path, "ycc", 16, 8, 3, 12, rgb, "+e1 +pl");
    ASSERT_EQ(frame_of(fixture.stream).second, 12);
    // The JFIF segment goes directly behind SOI, so the stream is split after two bytes and put
    // together again around it.
    Bytes with_jfif(fixture.stream.begin(), fixture.stream.begin() + 2);
    // The length 0x10 covers itself and the 14 bytes after it, from the name to the two thumbnail
    // sizes of zero.
    const std::uint8_t jfif[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    with_jfif.insert(with_jfif.end(), std::begin(jfif), std::end(jfif));
    with_jfif.insert(with_jfif.end(), fixture.stream.begin() + 2, fixture.stream.end());

    // With keep_ycc set, the decoder reports YCbCr through ycc_samples and leaves the numbers
    // untouched, so they still equal the reference.
    const Decoded kept = decode(with_jfif, 1);
    ASSERT_EQ(kept.status, 0) << kept.text;
    EXPECT_EQ(kept.header.ycc_samples, 1);
    EXPECT_EQ(kept.samples, fixture.reference);

    const jpeg_deep::Image image = read_deep_jpeg(with_jfif, jpeg_deep::kOpenPixelLimit);
    ASSERT_EQ(image.samples.size(), fixture.reference.size());
    for (std::size_t i = 0; i < image.samples.size(); i += 3) {
        const double y = fixture.reference[i];
        // The chroma channels are centred on half of the range, which is 2048 at 12 bits. The
        // 8-bit offset of 128 would tint the whole image.
        const double cb = fixture.reference[i + 1] - 2048.0;
        const double cr = fixture.reference[i + 2] - 2048.0;
        // Rounds and clamps at 12 bits first and only then widens to 16. Doing it in one step
        // would give other values, because the first rounding is lost.
        const auto expect = [](double v) {
            const auto clamped = static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 4095.0));
            return static_cast<std::uint16_t>((clamped * 65535 + 2047) / 4095);
        };
        ASSERT_EQ(image.samples[i], expect(cr * 1.402 + y)) << i;
        // Floating-point sums depend on their grouping, and this comparison is exact, so
        // regrouping the terms could change a value that lies close to a rounding boundary.
        ASSERT_EQ(image.samples[i + 1], expect((cb * -0.344136 + y) + cr * -0.714136)) << i;
        ASSERT_EQ(image.samples[i + 2], expect(cb * 1.772 + y)) << i;
    }
}

TEST(DeepJpegLossless, RestartsStartThePredictionAgain) {
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < 9 * 7; ++i) {
        // The remainder keeps the samples within 10 bits, as lossless_gray needs.
        samples.push_back(static_cast<std::uint16_t>((i * 37 + (i % 5) * 11) % 1024));
    }
    // With seven rows, an interval of 3 puts markers before rows 3 and 6, so the last interval is
    // a short one; an interval of 1 makes each row start from the default prediction.
    for (const int rows : {1, 2, 3}) {
        const Decoded decoded = decode(lossless_gray(9, 7, 10, samples, rows));
        ASSERT_EQ(decoded.status, 0) << decoded.text;
        EXPECT_EQ(decoded.samples, samples) << "restart every " << rows << " rows";
    }
}

TEST(DeepJpegLossless, SixBitGrayReadsAtDepthEight) {
    const std::vector<std::uint16_t> samples = {63, 0, 31, 32, 1, 62, 40, 63, 7, 9, 10, 0};
    const Bytes stream = lossless_gray(4, 3, 6, samples);
    EXPECT_TRUE(needs_deep_decoder(stream));
    const Decoded decoded = decode(stream);
    ASSERT_EQ(decoded.status, 0) << decoded.text;
    EXPECT_EQ(decoded.samples, samples);
    // Below 8 bits the reader widens to the full 8-bit range, while precision still tells what the
    // file stated.
    const jpeg_deep::Image image = read_deep_jpeg(stream, 100);
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.precision, 6);
    ASSERT_EQ(image.samples.size(), samples.size());
    EXPECT_EQ(image.samples[0], 255);
    EXPECT_EQ(image.samples[1], 0);
    // Rounds to nearest in the same way with 63 as divisor: 7936 / 63 is 125.
    EXPECT_EQ(image.samples[2], (31 * 255 + 31) / 63);
}

// Frame headers written by hand: SOI, an optional segment, the frame, a scan, EOI.
Bytes frame_only(std::uint8_t marker, int precision, int components, int width = 16, int height = 8) {
    // The segment length is 8 fixed bytes plus 3 for each component, so three components give 17.
    // Each side is stored in two bytes.
    Bytes b = {0xFF, 0xD8, 0xFF, marker, 0x00, static_cast<std::uint8_t>(8 + 3 * components),
               static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(height >> 8),
               static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(components)};
    for (int i = 0; i < components; ++i) {
        b.insert(b.end(), {static_cast<std::uint8_t>(i + 1), 0x11, 0x00});
    }
    // The scan header is followed at once by EOI, with no tables and no coded data. That suffices
    // for tests of the headers, but a frame that passes the header checks still can't be decoded.
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0xFF, 0xD9});
    return b;
}

TEST(DeepJpegHeaders, WhichFilesNeedTheDeepDecoder) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool expected;
    };
    // Precision above 8 bits or lossless coding calls for the deep decoder, also with arithmetic
    // coding, while hierarchical frames don't. A scan before the frame and segments with
    // impossible lengths must give false: a length below two can't even cover itself.
    const Case cases[] = {
        {"baseline 8-bit", frame_only(0xC0, 8, 3), false},
        {"extended 8-bit", frame_only(0xC1, 8, 1), false},
        {"extended 12-bit", frame_only(0xC1, 12, 1), true},
        {"progressive 12-bit", frame_only(0xC2, 12, 3), true},
        {"arithmetic 12-bit", frame_only(0xC9, 12, 1), true},
        {"arithmetic progressive 12-bit", frame_only(0xCA, 12, 1), true},
        {"lossless 8-bit", frame_only(0xC3, 8, 1), true},
        {"arithmetic lossless 8-bit", frame_only(0xCB, 8, 1), true},
        {"hierarchical 12-bit", frame_only(0xC5, 12, 1), false},
        {"hierarchical lossless", frame_only(0xC7, 12, 1), false},
        {"scan before the frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0, 0xFF, 0xD9}, false},
        {"not a JPEG", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, false},
        {"three bytes", {0xFF, 0xD8, 0xFF}, false},
        {"length runs off", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, false},
        {"length below two", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0x00, 0x00}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(needs_deep_decoder(c.bytes), c.expected) << c.name;
    }
    Bytes filled = frame_only(0xC1, 12, 1);
    // The inserted bytes are two fill bytes and the marker FF 01, which carries no length. A walk
    // that read a length after it would jump past the frame header and miss it.
    filled.insert(filled.begin() + 2, {0xFF, 0xFF, 0xFF, 0x01});
    EXPECT_TRUE(needs_deep_decoder(filled)) << "fill bytes and a marker without a length";
}

TEST(DeepJpegHeaders, FailuresGiveTheirMessages) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
        // Status expected from the direct call; -1 means that only the reader's message is
        // checked.
        int status;
    };
    // The reader gives this one message for several causes, all of which have status 1 where the
    // table states one.
    const std::string damaged = "The JPEG file is damaged or truncated";
    const std::string cmyk = "This JPEG stores CMYK samples deeper than 8 bits, which Velmor cannot open";
    const Case cases[] = {
        {"12-bit CMYK", frame_only(0xC1, 12, 4), cmyk, 2},
        {"8-bit lossless CMYK", frame_only(0xC3, 8, 4), cmyk, 2},
        {"arithmetic 12-bit", frame_only(0xC9, 12, 1),
         "Velmor cannot open arithmetic-coded JPEG files that are lossless or not 8-bit", 5},
        {"arithmetic lossless", frame_only(0xCB, 8, 1),
         "Velmor cannot open arithmetic-coded JPEG files that are lossless or not 8-bit", 5},
        {"hierarchical", frame_only(0xC5, 12, 1), damaged, 1},
        {"no tables", frame_only(0xC1, 12, 1), damaged, 1},
        {"10-bit lossy", frame_only(0xC1, 10, 1), damaged, 1},
        {"two components", frame_only(0xC3, 12, 2), damaged, 1},
        {"zero height", frame_only(0xC3, 12, 1, 16, 0), damaged, 1},
        {"scan before the frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0, 0xFF, 0xD9}, damaged, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_of(c.bytes), c.message);
        if (c.status >= 0) {
            const Decoded decoded = decode(c.bytes);
            EXPECT_EQ(decoded.status, c.status);
            // These failures must come before the callback, so a caller has no sample memory to
            // release.
            EXPECT_EQ(decoded.allocations, 0);
        }
    }
}

// One pixel over the limit fails before the allocation function is called,
// in both roads (our decoder for 12-bit, libjpeg for 8-bit).
TEST_F(DeepJpeg, OnePixelOverTheLimitIsTooLargeBeforeAnyAllocation) {
    // 30 by 20 is 600 pixels, so a limit of 599 has to fail and 600 has to pass: the limit counts
    // pixels, not samples, and is inclusive.
    const auto samples = deep_test_samples(30, 20, 1, 12);
    const DicomJpeg deep = dicom_jpeg(folder.path, "limit12", 30, 20, 1, 12, samples, "+ee");
    const auto eight = deep_test_samples(30, 20, 1, 8);
    const DicomJpeg baseline = dicom_jpeg(folder.path, "limit8", 30, 20, 1, 8, eight, "+eb");
    // Makes sure that the second stream really is baseline; otherwise both turns of the loop could
    // take the same road.
    ASSERT_EQ(frame_of(baseline.stream).first, 0xC0);
    EXPECT_FALSE(needs_deep_decoder(baseline.stream));
    for (const Bytes* stream : {&deep.stream, &baseline.stream}) {
        const Decoded over = decode(*stream, 0, 599);
        EXPECT_EQ(over.status, 4);
        EXPECT_EQ(over.allocations, 0);
        EXPECT_EQ(message_of(*stream, 599), "The JPEG image is too large to open");
        const Decoded exact = decode(*stream, 0, 600);
        EXPECT_EQ(exact.status, 0) << exact.text;
        // On success the callback runs exactly once.
        EXPECT_EQ(exact.allocations, 1);
    }
    // The 8-bit road gives libjpeg's samples unscaled.
    EXPECT_EQ(decode(baseline.stream).samples, baseline.reference);
}

TEST(DeepJpegHeaders, TheTextBufferKeepsItsCapacity) {
    // A height of zero fails with the text "empty image", whose known length lets each capacity be
    // checked to the byte.
    const Bytes bad = frame_only(0xC1, 12, 1, 16, 0);
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{10}}) {
        char text[16];
        std::memset(text, 'x', sizeof text);
        // The allocation callback may be null here because the header is refused before it would
        // be called.
        const int status = velmor_jpeg_deep_decode(bad.data(), bad.size(), 0, 1000, nullptr, nullptr, text, capacity);
        EXPECT_EQ(status, 1);
        if (capacity == 0) {
            // With no capacity there is no room even for the terminator, so nothing may be
            // written.
            EXPECT_EQ(text[0], 'x');
        } else {
            EXPECT_EQ(std::strlen(text), capacity - 1);
            // The message is cut to leave room for the terminator: capacity 1 gives an empty text
            // and capacity 10 gives "empty ima".
            EXPECT_EQ(std::string(text), std::string("empty image").substr(0, capacity - 1));
            // The first byte behind the stated capacity must still hold its filling.
            EXPECT_EQ(text[capacity], 'x');
        }
    }
    // A null text pointer must be accepted even when the capacity says 10.
    EXPECT_EQ(velmor_jpeg_deep_decode(bad.data(), bad.size(), 0, 1000, nullptr, nullptr, nullptr, 10), 1);
}

// Every cut of a progressive and a lossless colour file, and bytes flipped in
// them, decode or fail cleanly.
TEST_F(DeepJpeg, CutFilesNeverCrash) {
    const auto samples = deep_test_samples(24, 16, 3, 12);
    const DicomJpeg fixture = dicom_jpeg(folder.path, "cut", 24, 16, 3, 12, samples, "+ep");
    const DicomJpeg lossless = dicom_jpeg(folder.path, "cutl", 24, 16, 3, 12, samples, "+e1");
    for (const Bytes* stream : {&fixture.stream, &lossless.stream}) {
        // Lengths go up in steps of 3 starting from an empty stream, so cuts fall in the headers,
        // the tables and the coded data.
        for (std::size_t size = 0; size < stream->size(); size += 3) {
            const Bytes cut(stream->begin(), stream->begin() + std::ptrdiff_t(size));
            const Decoded decoded = decode(cut);
            // A cut may still decode, so success is allowed; any failure has to be the general
            // damage status.
            EXPECT_TRUE(decoded.status == 0 || decoded.status == 1) << size;
        }
        // Flipped bytes in the tables and the entropy-coded data.
        for (std::size_t at = 2; at < stream->size(); at += 5) {
            Bytes flipped = *stream;
            // The mask runs from 0x5A to 0x60 and is never zero, so the chosen byte always
            // changes. At position 2 it is 0x5C.
            flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ (0x5A + at % 7));
            // A flip in the frame header can claim sides of up to 65535, so a limit of about four
            // million pixels bounds what the callback may allocate.
            const Decoded decoded = decode(flipped, 0, 1u << 22);
            // Any status will do, since a flipped marker can turn the file into another kind of
            // JPEG; the test asks that the call returns.
            EXPECT_GE(decoded.status, 0) << at;
        }
    }
}

}  // namespace
}  // namespace velmor::test
