/*
 * Checks what read_metadata gathers from a JPEG XL file: the list of boxes, the Exif and XMP
 * payloads and the ICC profile. Most tests start from small_image, add boxes or colour settings to
 * the fixture, encode it and read the result back. Tests of the box walk append raw bytes to a
 * finished file, which lets them state sizes no encoder would write. Bad input is expected to end
 * the gathering and not to throw, so what came before it is still returned.
 */
#include "formats/jxl/jxl_codec.h"

#include "formats/jxl/jxl_test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velmor::jxl {
namespace {

using testing::custom_rgb_icc;
using testing::encode_fixture;
using testing::Fixture;
using testing::FixtureBox;
using testing::make_pixels;

// A big-endian TIFF header with its first directory at offset 8, where a count of zero entries
// follows. Its length of ten bytes is what the offset cases below are built around.
const std::vector<std::uint8_t> kTiff{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// An Exif box begins with a four-byte big-endian offset, counted from the byte after that field to
// the TIFF header.
std::vector<std::uint8_t> exif_payload(std::uint32_t offset, const std::vector<std::uint8_t>& after) {
    std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(offset >> 24), static_cast<std::uint8_t>(offset >> 16),
                                      static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
    payload.insert(payload.end(), after.begin(), after.end());
    return payload;
}

Fixture small_image() {
    Fixture f;
    f.frames.push_back({make_pixels<std::uint8_t>(f.width, f.height, 3, [](auto x, auto y, auto c) { return x + y + c; })});
    return f;
}

// Keeps file order, so tests can check which box comes first.
std::vector<std::string> box_types(const FileMetadata& metadata) {
    std::vector<std::string> types;
    for (const auto& box : metadata.boxes) {
        types.push_back(box.type);
    }
    return types;
}

TEST(JxlMetadataTest, ExifAndXmpBoxesOfAContainer) {
    Fixture f = small_image();
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    // Box types have exactly four characters, hence the space at the end of "xml ".
    f.boxes = {{"Exif", exif_payload(0, kTiff)}, {"xml ", bytes_of(xmp)}};
    const auto bytes = encode_fixture(f);
    const FileMetadata metadata = read_metadata(bytes);
    EXPECT_TRUE(metadata.container);
    // The payload comes back without its four offset bytes.
    EXPECT_EQ(metadata.exif, kTiff);
    EXPECT_EQ(metadata.xmp, bytes_of(xmp));
    EXPECT_TRUE(metadata.icc.empty());  // plain sRGB

    const std::vector<std::string> types = box_types(metadata);
    // The signature, the file type, the two metadata boxes and at least one box for the
    // codestream.
    ASSERT_GE(types.size(), 5u);
    EXPECT_EQ(types[0], "JXL ");
    EXPECT_EQ(types[1], "ftyp");
    EXPECT_NE(std::find(types.begin(), types.end(), "Exif"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "xml "), types.end());
    // Boxes must cover the file without a gap: each begins where the last one ended, and the final
    // end is the file size. This also shows that size includes the box header.
    std::uint64_t end = 0;
    for (const auto& box : metadata.boxes) {
        EXPECT_EQ(box.offset, end);
        end += box.size;
    }
    EXPECT_EQ(end, bytes.size());
}

TEST(JxlMetadataTest, ExifOffsetSkipsBytesAndIsChecked) {
    // The TIFF data has ten bytes. Offset 6 leaves the last four, 0 8 0 0, and offset 10 leaves
    // none. The largest offset would wrap round to 3 if the four bytes of the field were added to
    // it in 32 bits, so it guards the range check.
    const struct {
        std::uint32_t offset;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {0, kTiff},
        {6, std::vector<std::uint8_t>(kTiff.begin() + 6, kTiff.end())},
        {10, {}},  // the whole payload skipped
        {11, {}},  // beyond the payload: ignored
        {0xFFFFFFFF, {}},
    };
    for (const auto& c : cases) {
        Fixture f = small_image();
        f.boxes = {{"Exif", exif_payload(c.offset, kTiff)}};
        EXPECT_EQ(read_metadata(encode_fixture(f)).exif, c.expected) << c.offset;
    }
}

TEST(JxlMetadataTest, CompressedAndLargeBoxesArriveWhole) {
    Fixture f = small_image();
    std::string xmp(200000, 'x');
    // Changes each 97th byte, so that a piece that is lost, repeated or out of place shows up in
    // the comparison. A run of equal letters would hide it.
    for (std::size_t i = 0; i < xmp.size(); i += 97) {
        xmp[i] = static_cast<char>('a' + i % 26);
    }
    f.boxes = {{"Exif", exif_payload(0, kTiff), true}, {"xml ", bytes_of(xmp), true}};
    const FileMetadata metadata = read_metadata(encode_fixture(f));
    EXPECT_EQ(metadata.exif, kTiff);
    EXPECT_EQ(metadata.xmp, bytes_of(xmp));
}

TEST(JxlMetadataTest, LaterBoxReplacesEarlier) {
    Fixture f = small_image();
    f.boxes = {{"xml ", bytes_of("first")}, {"xml ", bytes_of("second")}};
    EXPECT_EQ(read_metadata(encode_fixture(f)).xmp, bytes_of("second"));
}

TEST(JxlMetadataTest, CodestreamHasNoBoxes) {
    // With neither boxes nor the container flag, the fixture encodes to a bare codestream.
    const FileMetadata metadata = read_metadata(encode_fixture(small_image()));
    EXPECT_FALSE(metadata.container);
    EXPECT_TRUE(metadata.boxes.empty());
    EXPECT_TRUE(metadata.exif.empty());
    EXPECT_TRUE(metadata.xmp.empty());
    EXPECT_TRUE(metadata.icc.empty());
}

TEST(JxlMetadataTest, AtMost256BoxesAreListed) {
    Fixture f = small_image();
    f.container = true;
    std::vector<std::uint8_t> bytes = encode_fixture(f);
    for (int i = 0; i < 300; ++i) {
        // Each box is only a header of 8 bytes, the smallest valid size. The 300 added boxes
        // exceed the cap by themselves, whatever the encoder wrote before them.
        bytes.insert(bytes.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
    }
    EXPECT_EQ(read_metadata(bytes).boxes.size(), 256u);
}

TEST(JxlMetadataTest, BoxWalkStopsAtBadSizes) {
    Fixture f = small_image();
    f.container = true;
    const std::vector<std::uint8_t> good = encode_fixture(f);
    // The count for the intact file. A bad tail must leave it unchanged: the boxes before it stay
    // and the tail is not listed.
    const std::size_t listed = read_metadata(good).boxes.size();
    // A size of 1 means that a 64-bit size follows the type, so the last two tails test that
    // second field, once cut short and once too small.
    const std::vector<std::vector<std::uint8_t>> tails = {
        {0, 0, 0, 4, 'f', 'r', 'e', 'e'},                    // size below 8
        {0, 0, 1, 0, 'f', 'r', 'e', 'e'},                    // larger than the rest
        {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0},              // 64-bit size does not fit
        {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 4},  // 64-bit size below 8
    };
    for (const auto& tail : tails) {
        std::vector<std::uint8_t> bytes = good;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        EXPECT_EQ(read_metadata(bytes).boxes.size(), listed);
    }
    std::vector<std::uint8_t> to_end = good;
    // A size of 0 means that the box runs to the end of the file, so its listed size is worked
    // out: 8 header bytes and 3 of content make 11.
    to_end.insert(to_end.end(), {0, 0, 0, 0, 'f', 'r', 'e', 'e', 1, 2, 3});
    const FileMetadata metadata = read_metadata(to_end);
    ASSERT_EQ(metadata.boxes.size(), listed + 1);
    EXPECT_EQ(metadata.boxes.back().size, 11u);
    std::vector<std::uint8_t> large = good;
    // The long form has a header of 16 bytes, and with one byte of content the stated size is 17.
    large.insert(large.end(), {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 17, 9});
    ASSERT_EQ(read_metadata(large).boxes.size(), listed + 1);
    EXPECT_EQ(read_metadata(large).boxes.back().size, 17u);
}

TEST(JxlMetadataTest, IccProfileOfTheFile) {
    Fixture p3 = small_image();
    // The encoding no longer is plain sRGB, for which the other tests expect an empty profile, so
    // here a profile has to come back.
    p3.encoding.primaries = JXL_PRIMARIES_P3;
    const FileMetadata from_encoding = read_metadata(encode_fixture(p3));
    ASSERT_GT(from_encoding.icc.size(), 40u);
    // Each ICC profile carries the signature "acsp" at bytes 36 to 39. The size check before this
    // keeps the range inside the vector.
    EXPECT_EQ(std::string(from_encoding.icc.begin() + 36, from_encoding.icc.begin() + 40), "acsp");

    Fixture custom = small_image();
    custom.use_encoding = false;
    custom.icc = custom_rgb_icc();
    // A profile embedded in the file must come back byte for byte.
    EXPECT_EQ(read_metadata(encode_fixture(custom)).icc, custom.icc);
}

TEST(JxlMetadataTest, BadInputGivesWhatWasGathered) {
    EXPECT_TRUE(read_metadata({}).boxes.empty());
    const std::vector<std::uint8_t> not_jxl{'R', 'I', 'F', 'F', 0, 0, 0, 0};
    const FileMetadata none = read_metadata(not_jxl);
    EXPECT_FALSE(none.container);
    EXPECT_TRUE(none.boxes.empty());
    Fixture f = small_image();
    f.boxes = {{"xml ", bytes_of("kept")}};
    std::vector<std::uint8_t> bytes = encode_fixture(f);
    // The xml box lies before the cut, so its content is complete even though the image can't be
    // decoded.
    bytes.resize(bytes.size() - 20);  // the codestream is cut short
    const FileMetadata partial = read_metadata(bytes);
    EXPECT_TRUE(partial.container);
    EXPECT_EQ(partial.xmp, bytes_of("kept"));
}

}  // namespace
}  // namespace velmor::jxl
