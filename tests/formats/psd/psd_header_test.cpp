/*
 * Checks the reading and writing of the 26-byte header that opens a PSD or PSB file, the rules
 * deciding which headers and document sizes are accepted, and the helpers for length-prefixed
 * sections. Inputs are built in memory and read through a BigEndianReader, so the position left
 * behind can be tested along with the values. Refusals are compared by their exact message, which
 * error_of turns into a plain string, with an empty string standing for success. Several tests
 * walk a table of cases, and no state passes from one test to another.
 */
#include "formats/psd/header.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the message of the std::runtime_error that fn throws, or an empty string when it returns
// normally, so one comparison covers both accepted and refused cases. An exception of another type
// is not caught here and fails the test.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Builds a header field by field, without any check, so that tests can also make ones the reader
// must refuse. The sizes add up to 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes. Height is stored
// before width, and the parameters keep that order.
Bytes header_bytes(std::uint16_t version, std::uint16_t channels, std::uint32_t height, std::uint32_t width,
                   std::uint16_t depth, std::uint16_t mode) {
    BigEndianWriter writer;
    writer.write_bytes(Bytes{'8', 'B', 'P', 'S'});
    writer.write_u16(version);
    writer.write_bytes(Bytes{1, 2, 3, 4, 5, 6});  // reserved, never examined
    writer.write_u16(channels);
    writer.write_u32(height);
    writer.write_u32(width);
    writer.write_u16(depth);
    writer.write_u16(mode);
    return writer.bytes();
}

TEST(PsdHeader, ReadsEveryField) {
    // The numeric fields all differ, so two fields read in the wrong order would show up. The
    // height of 300000 does not fit in 16 bits, which proves that the full 32-bit value is read.
    const Bytes bytes = header_bytes(2, 5, 300000, 12345, 16, 4);
    BigEndianReader reader(bytes);
    const Header header = read_header(reader);
    EXPECT_TRUE(header.psb);
    EXPECT_EQ(header.channels, 5);
    EXPECT_EQ(header.height, 300000u);
    EXPECT_EQ(header.width, 12345u);
    EXPECT_EQ(header.depth, 16);
    EXPECT_EQ(header.color_mode, 4);
    EXPECT_EQ(reader.position(), 26u);
}

TEST(PsdHeader, RefusedHeaders) {
    struct Case {
        Bytes bytes;
        const char* message;
    };
    Bytes not_psd = header_bytes(1, 3, 1, 1, 8, 3);
    // Copied before the signature is altered below, so its only fault is the missing 26th byte.
    Bytes short_header = not_psd;
    short_header.pop_back();
    // Turns the signature into "8BIM", which shares its first byte with "8BPS"; a check of the
    // first byte alone would let it pass.
    not_psd[1] = 'B';
    not_psd[2] = 'I';
    not_psd[3] = 'M';
    // Versions 0 and 3 sit on either side of the accepted 1 and 2. Three bytes of a correct
    // signature count as a short file and not as a wrong one.
    const std::vector<Case> cases = {
        {not_psd, "Not a PSD/PSB file"},
        {Bytes{'8', 'B', 'P'}, "Unexpected end of PSD data"},
        {header_bytes(0, 3, 1, 1, 8, 3), "Unsupported PSD/PSB version"},
        {header_bytes(3, 3, 1, 1, 8, 3), "Unsupported PSD/PSB version"},
        {short_header, "Unexpected end of PSD data"},
    };
    for (const Case& c : cases) {
        BigEndianReader reader(c.bytes);
        EXPECT_EQ(error_of([&] { (void)read_header(reader); }), c.message) << c.message;
    }
}

TEST(PsdHeader, WriteRoundTrips) {
    for (const bool psb : {false, true}) {
        const Header header{psb, 4, 7, 9, 32, 3};
        BigEndianWriter writer;
        write_header(writer, header);
        const Bytes& bytes = writer.bytes();
        ASSERT_EQ(bytes.size(), 26u);
        // The version is a big-endian 16-bit number: its high byte is 0 and its low byte is 1 for
        // PSD or 2 for PSB. The six reserved bytes after it have to be written as zeros.
        EXPECT_EQ(bytes[4], 0);
        EXPECT_EQ(bytes[5], psb ? 2 : 1);
        EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.begin() + 12), Bytes(6, 0));
        BigEndianReader reader(bytes);
        EXPECT_EQ(read_header(reader), header);
    }
}

// The rows also fix the order of the checks, since a header with two faults must report a
// particular one. With 57 channels and depth 1 in mode 0 the channel limit is named, and with 0
// channels and depth 24 in mode 3 the depth is named. Depth 1 passes in mode 0 but is refused in
// mode 3.
TEST(PsdHeader, FormatGateMessages) {
    const char* depth = "The starter PSD reader currently supports 8, 16, and 32-bit files only";
    const char* mode = "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only";
    const char* no_channel = "Grayscale PSD file must contain at least 1 channel";
    struct Case {
        std::uint16_t channels;
        std::uint16_t depth;
        std::uint16_t mode;
        const char* message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {3, 8, 3, ""},
        {3, 16, 9, ""},
        {2, 16, 9, "Lab PSD file must contain at least 3 channels"},
        {1, 1, 0, ""},
        {1, 8, 0, depth},
        {0, 1, 0, no_channel},
        {0, 8, 2, no_channel},
        {1, 8, 2, ""},
        {1, 16, 7, ""},
        {1, 8, 8, ""},
        {57, 8, 1, "PSD files cannot contain more than 56 channels"},
        {56, 8, 1, ""},
        {57, 1, 0, "PSD files cannot contain more than 56 channels"},
        {0, 24, 3, depth},
        {3, 1, 3, depth},
        {3, 8, 6, mode},
        {3, 8, 5, mode},
        {3, 8, 10, mode},
        {2, 8, 3, "RGB PSD file must contain at least 3 channels"},
        {3, 32, 4, "CMYK PSD file must contain at least 4 channels"},
        {4, 32, 4, ""},
    };
    for (const Case& c : cases) {
        const Header header{false, c.channels, 10, 10, c.depth, c.mode};
        // The inner expectation runs only when the header is accepted; the pixel format is rgb8
        // for each accepted row, including those with 16 or 32 bits. A refusal throws before the
        // comparison, and its message is compared below.
        const std::string message = error_of([&] { EXPECT_EQ(format_from_header(header), PixelFormat::rgb8()); });
        EXPECT_EQ(message, c.message) << c.channels << " channels, depth " << c.depth << ", mode " << c.mode;
    }
}

TEST(PsdHeader, ColorModeNames) {
    // The gaps in the numbering (5, 6 and 10) and the largest 16-bit value must give "Unknown"
    // instead of failing.
    const std::vector<std::pair<std::uint16_t, const char*>> cases = {
        {0, "Bitmap"}, {1, "Grayscale"}, {2, "Indexed"}, {3, "RGB"}, {4, "CMYK"}, {5, "Unknown"},
        {6, "Unknown"}, {7, "Multichannel"}, {8, "Duotone"}, {9, "Lab"}, {10, "Unknown"}, {65535, "Unknown"},
    };
    for (const auto& [mode, name] : cases) {
        EXPECT_EQ(color_mode_name(mode), name);
    }
}

TEST(PsdHeader, WriteDimensionLimits) {
    struct Case {
        int width;
        int height;
        bool psb;
        const char* message;
    };
    const char* psd_advice = "Documents over 30,000 pixels per side must be saved as PSB (.psb)";
    const char* psb_limit = "PSB documents are limited to 300,000 pixels per side";
    // Both limits are inclusive: 30000 passes and 30001 fails for PSD, 300000 passes and 300001
    // fails for PSB. Each side goes over the limit in a row of its own, so checking just one of
    // them would be noticed.
    const std::vector<Case> cases = {
        {30000, 30000, false, ""},
        {30001, 10, false, psd_advice},
        {10, 30001, false, psd_advice},
        {300000, 1, true, ""},
        {300001, 1, true, psb_limit},
        {1, 300001, true, psb_limit},
    };
    for (const Case& c : cases) {
        const Document document(c.width, c.height, PixelFormat::rgb8());
        EXPECT_EQ(error_of([&] { check_write_dimensions(document, c.psb); }), c.message)
            << c.width << " x " << c.height;
    }
}

TEST(PsdHeader, SectionLengths) {
    // A four-byte length of 3 followed by exactly three bytes. The first helper stops after the
    // length, at position 4, while the other two also consume the block.
    const Bytes bytes = {0, 0, 0, 3, 'a', 'b', 'c'};
    {
        BigEndianReader reader(bytes);
        EXPECT_EQ(read_section_length(reader, "image resources"), 3u);
        EXPECT_EQ(reader.position(), 4u);
    }
    {
        BigEndianReader reader(bytes);
        EXPECT_EQ(read_length_block(reader, "color mode data"), (Bytes{'a', 'b', 'c'}));
        EXPECT_EQ(reader.remaining(), 0u);
    }
    {
        BigEndianReader reader(bytes);
        skip_length_block(reader, "color mode data");
        EXPECT_EQ(reader.remaining(), 0u);
    }
    // The length claims four bytes where three follow, the smallest possible overshoot.
    const Bytes too_long = {0, 0, 0, 4, 'a', 'b', 'c'};
    struct Case {
        std::function<void(BigEndianReader&)> read;
        Bytes bytes;
        const char* message;
    };
    // A length larger than the bytes left gives an "Invalid PSD ... length" message containing the
    // caller's label, while a length field that is itself cut short gives the general end-of-data
    // message. The nine-byte row holds the 64-bit length 2^32 with one byte left; its low 32 bits
    // are zero, so a reader that dropped the high half would wrongly accept it.
    const std::vector<Case> cases = {
        {[](BigEndianReader& r) { (void)read_section_length(r, "image resources"); }, too_long,
         "Invalid PSD image resources length"},
        {[](BigEndianReader& r) { (void)read_length_block(r, "layer mask data"); }, too_long,
         "Invalid PSD layer mask data length"},
        {[](BigEndianReader& r) { skip_length_block(r, "layer extra data"); }, too_long,
         "Invalid PSD layer extra data length"},
        {[](BigEndianReader& r) { (void)read_section_length(r, "color mode data"); }, Bytes{0, 0, 0},
         "Unexpected end of PSD data"},
        {[](BigEndianReader& r) { (void)read_section_length_u64(r, "layer info"); },
         Bytes{0, 0, 0, 1, 0, 0, 0, 0, 1}, "Invalid PSD layer info length"},
        {[](BigEndianReader& r) { (void)read_section_length_u64(r, "layer info"); }, Bytes{0, 0, 0, 0, 0, 0, 0},
         "Unexpected end of PSD data"},
    };
    for (const Case& c : cases) {
        BigEndianReader reader(c.bytes);
        EXPECT_EQ(error_of([&] { c.read(reader); }), c.message);
    }
    const Bytes long_length = {0, 0, 0, 0, 0, 0, 0, 1, 9};
    BigEndianReader reader(long_length);
    EXPECT_EQ(read_section_length_u64(reader, "layer info"), 1u);
    EXPECT_EQ(reader.position(), 8u);
}

TEST(PsdHeader, LengthPrefixedBlock) {
    BigEndianWriter writer;
    write_length_prefixed_block(writer, Bytes{7, 8});
    write_length_prefixed_block(writer, Bytes{});
    // The length is followed directly by the data, without padding, and an empty block still
    // writes its four zero bytes.
    EXPECT_EQ(writer.bytes(), (Bytes{0, 0, 0, 2, 7, 8, 0, 0, 0, 0}));
}

TEST(PsdHeader, SourceColorChannels) {
    struct Case {
        std::uint16_t mode;
        std::uint16_t last_color_channel;
    };
    // The second number is the highest channel index that still counts as colour. For mode 4 it is
    // 3, so channels 0 to 3 must be accepted and 4 and 5 refused.
    const std::vector<Case> cases = {{0, 0}, {1, 0}, {2, 0}, {8, 0}, {3, 2}, {4, 3}, {7, 2}, {9, 2}};
    for (const Case& c : cases) {
        for (std::uint16_t channel = 0; channel < 6; ++channel) {
            EXPECT_EQ(is_source_color_channel(channel, c.mode), channel <= c.last_color_channel)
                << "mode " << c.mode << " channel " << channel;
        }
    }
}

}  // namespace
}  // namespace velmor::psd
