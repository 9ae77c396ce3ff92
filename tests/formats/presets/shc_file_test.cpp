/*
 * Checks read_shc and write_shc against contour files built in memory and one kept on disk. header
 * and put_contour lay out the bytes field by field without using write_shc, so the reading tests
 * do not depend on the writer. One test covers files refused as a whole, the next a file that
 * loses some contours and reports it in notes. The last two go through write_shc and back,
 * comparing contours after the reader has normalised them.
 */
#include "formats/presets/shc_file.h"

#include <gtest/gtest.h>

#include "formats/psd/big_endian_stream.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Output comes before input, as in the file, so {300, 10, 1} is y 300 at x 10. The flags are
// stored apart, in a run after the last pair.
struct RawPoint {
    std::uint16_t output;
    std::uint16_t input;
    std::uint8_t flag;
};

// One contour laid out as the file stores it, written field by field.
void put_contour(BigEndianWriter& w, const std::u16string& name, const std::vector<RawPoint>& points,
                 std::uint32_t marker = 2, std::uint16_t point_marker = 2) {
    w.write_u32(marker);
    // The stored length counts the terminating zero unit, so "One" is written as 4 and an empty
    // name as 1.
    w.write_u32(static_cast<std::uint32_t>(name.size() + 1));
    for (const char16_t unit : name) {
        w.write_u16(unit);
    }
    w.write_u16(0);
    w.write_u16(point_marker);
    w.write_u16(static_cast<std::uint16_t>(points.size()));
    for (const RawPoint& p : points) {
        w.write_u16(p.output);
        w.write_u16(p.input);
    }
    for (const RawPoint& p : points) {
        w.write_u8(p.flag);
    }
    for (int i = 0; i < 8; ++i) {
        w.write_u8(0);
    }
}

// Takes 10 bytes: 4 of signature, 2 of version, 4 of count. The count is written as given, so
// callers must match it to the contours they append.
BigEndianWriter header(std::uint32_t count, std::uint16_t version = 1) {
    BigEndianWriter w;
    for (const char c : std::string("8BFS")) {
        w.write_u8(static_cast<std::uint8_t>(c));
    }
    w.write_u16(version);
    w.write_u32(count);
    return w;
}

TEST(ShcFile, RefusedFilesGiveTheirMessages) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    Bytes bad_signature = header(0).bytes();
    bad_signature[0] = 'X';
    // The first file is one byte over 8388608. Its zeros also make a wrong signature, so the
    // expected message shows that size is checked first.
    const std::vector<Case> cases{
        {"too large", Bytes(8388609, 0), "The contour file is too large"},
        {"short", Bytes{'8', 'B', 'F', 'S', 0, 1}, "Not a Photoshop contour file"},
        {"signature", bad_signature, "Not a Photoshop contour file"},
        {"version", header(0, 2).bytes(), "Unsupported contour file version"},
        {"empty", header(0).bytes(), "The file holds no usable contours"},
    };
    for (const Case& c : cases) {
        // A non-empty start value shows that the message replaces old text instead of being
        // appended.
        std::string error = "stale";
        EXPECT_FALSE(read_shc(c.bytes, error).has_value()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ShcFile, ContoursAreReadNormalisedWithNotes) {
    BigEndianWriter w = header(5);
    put_contour(w, u"One", {{5, 5, 1}});
    put_contour(w, u"$$$/Contours/Cove=Deep Cove", {{0, 0, 0}, {300, 10, 1}, {255, 255, 2}});
    put_contour(w, u"$$$/Contours/Half", {{0, 0, 1}, {255, 255, 1}});
    put_contour(w, u"", {{0, 0, 1}, {255, 255, 1}});
    put_contour(w, u"Far", {{0, 0, 1}}, 2, 2);
    Bytes bytes = w.bytes();
    // The fifth contour's point count becomes 300.
    bytes[bytes.size() - 4 - 8 - 1 - 2] = 0x01;
    // Counting from the end, 8 closing bytes, 1 flag and 4 bytes of point data follow the two
    // count bytes. 0x012C is 300, whose points alone would need 1200 bytes.
    bytes[bytes.size() - 4 - 8 - 1 - 1] = 0x2C;
    std::string error;
    const std::optional<ShcReadResult> result = read_shc(bytes, error);
    ASSERT_TRUE(result) << error;
    ASSERT_EQ(result->contours.size(), 3u);
    const StyleContour& cove = result->contours[0];
    // Text after the equals sign wins; without one the last part of the path is the name, as for
    // "Half".
    EXPECT_EQ(cove.name, "Deep Cove");
    ASSERT_EQ(cove.points.size(), 3u);
    EXPECT_EQ(cove.points[1].x, 10.0f);
    // The stored output of 300 is clamped to 255.
    EXPECT_EQ(cove.points[1].y, 255.0f);
    EXPECT_TRUE(cove.points[0].corner);
    EXPECT_FALSE(cove.points[1].corner);
    EXPECT_FALSE(cove.points[2].corner);
    EXPECT_EQ(result->contours[1].name, "Half");
    EXPECT_EQ(result->contours[2].name, "Custom");
    const std::vector<std::string> notes{"Skipped a contour with fewer than two points",
                                         "The file is damaged past the last decoded contour"};
    EXPECT_EQ(result->notes, notes);
}

TEST(ShcFile, WrittenContoursReadBackRounded) {
    StyleContour curve{"Bumps", {{0, 0, false}, {63.6f, 200.4f, true}, {127.5f, 20, false}, {255, 255, false}}};
    // A contour without points is written with two, so the reader does not skip it.
    std::vector<StyleContour> contours{curve, StyleContour{"", {}}};
    StyleContour many{"Many", {}};
    for (int i = 0; i < 300; ++i) {
        many.points.push_back(StyleContourPoint{static_cast<float>(i % 256), static_cast<float>(i % 7), false});
    }
    contours.push_back(many);
    contours.push_back(StyleContour{std::string(5000, 'n'), {{0, 0, false}, {255, 255, false}}});
    const Bytes bytes = write_shc(contours);
    std::string error;
    const std::optional<ShcReadResult> back = read_shc(bytes, error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->notes.empty());
    ASSERT_EQ(back->contours.size(), 4u);
    const StyleContour& first = back->contours[0];
    EXPECT_EQ(first.name, "Bumps");
    ASSERT_EQ(first.points.size(), 4u);
    EXPECT_EQ(first.points[1].x, 64.0f);
    EXPECT_EQ(first.points[1].y, 200.0f);
    EXPECT_TRUE(first.points[1].corner);
    EXPECT_EQ(first.points[2].x, 128.0f);
    EXPECT_EQ(back->contours[1].name, "Custom");
    EXPECT_EQ(back->contours[1].points.size(), 2u);
    EXPECT_LE(back->contours[2].points.size(), 256u);
    EXPECT_EQ(back->contours[3].name.size(), 4095u);
    // Flag bytes: 0 for a corner, 1 for a smooth point.
    const std::size_t flags = 10 + 8 + 6 * 2 + 4 + 4 * 4;
    // The sum is 50: header, marker and length, "Bumps" with its terminator, point marker and
    // count, then four pairs. The second point is the corner.
    EXPECT_EQ((Bytes(bytes.begin() + flags, bytes.begin() + flags + 4)), (Bytes{1, 0, 1, 1}));
    EXPECT_EQ(write_shc({}), (Bytes{'8', 'B', 'F', 'S', 0, 1, 0, 0, 0, 0}));
}

// Contours read from a file are written and read back as the same contours.
TEST(ShcFile, ReadContoursWriteAndReadBackTheSame) {
    const std::string path = std::string(VELMOR_TEST_DATA_DIR) + "/shc/diagonal-ends-round-trip.shc";
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty()) << path;
    std::string error;
    const std::optional<ShcReadResult> first = read_shc(file, error);
    ASSERT_TRUE(first) << error;
    const Bytes written = write_shc(first->contours);
    std::string again_error;
    const std::optional<ShcReadResult> again = read_shc(written, again_error);
    ASSERT_TRUE(again) << again_error;
    ASSERT_EQ(again->contours.size(), first->contours.size());
    for (std::size_t i = 0; i < first->contours.size(); ++i) {
        const StyleContour& a = first->contours[i];
        const StyleContour& b = again->contours[i];
        // The first read has already normalised names and points, so a second pass must change
        // nothing, and exact float comparison is right.
        EXPECT_EQ(b.name, a.name);
        ASSERT_EQ(b.points.size(), a.points.size()) << i;
        for (std::size_t p = 0; p < a.points.size(); ++p) {
            EXPECT_EQ(b.points[p].x, a.points[p].x) << i << ' ' << p;
            EXPECT_EQ(b.points[p].y, a.points[p].y) << i << ' ' << p;
            EXPECT_EQ(b.points[p].corner, a.points[p].corner) << i << ' ' << p;
        }
    }
}

}  // namespace
}  // namespace velmor::psd
