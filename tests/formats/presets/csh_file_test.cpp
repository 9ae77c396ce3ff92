// The custom shape library reader over CSH bytes written from the layout:
// refused files, skipped shapes, damaged tails, names and the unit box.

#include "formats/presets/csh_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/csh_fixture.h"

namespace velmor::psd {
namespace {

using test::csh_box;
using test::CshFixture;

// Shortens the calls below. On refusal the result is empty and error holds the reason.
[[nodiscard]] std::optional<CshReadResult> read(const std::vector<std::uint8_t>& bytes, std::string& error) {
    return read_csh(bytes, error);
}

// The signature is case-sensitive and the version must be 2. A file whose only shape has no height
// is refused with the same message as one that declares no shapes.
TEST(CshFile, RefusedFiles) {
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{'c', 'u', 's', 'h', 0, 0, 0, 2}, "Not a Photoshop custom shapes file"},
        {{'C', 'U', 'S', 'H', 0, 0, 0, 2, 0, 0, 0, 0}, "Not a Photoshop custom shapes file"},
        {CshFixture(1, 3).add(csh_box("a", 10, 10)).bytes(), "Unsupported custom shapes file version"},
        {CshFixture(0).bytes(), "The file holds no usable shapes"},
        {CshFixture(1).add(csh_box("flat", 10, 0)).bytes(), "The file holds no usable shapes"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(read(c.bytes, error).has_value()) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CshFile, DamagedShapesAreSkippedAndADamagedTailEndsReading) {
    // Starts non-empty to show that a successful read leaves the caller's string alone.
    std::string error = "kept";
    const auto skipped =
        read(CshFixture(3).add(csh_box("one", 10, 10)).add(csh_box("zero", 0, 10)).add(csh_box("three", 5, 5)).bytes(),
             error);
    ASSERT_TRUE(skipped.has_value());
    ASSERT_EQ(skipped->shapes.size(), 2u);
    EXPECT_EQ(skipped->shapes[0].name, "one");
    EXPECT_EQ(skipped->shapes[1].name, "three");
    // One bad shape costs only itself: "three" is still found after it, and a note records the
    // gap.
    EXPECT_EQ(skipped->notes, std::vector<std::string>{"Skipped a shape with damaged or empty geometry"});
    EXPECT_EQ(error, "kept");

    // Declares ten shapes but holds four, so reading runs out of bytes at the fifth and keeps what
    // it has.
    CshFixture short_file(10);
    for (const char* name : {"a", "b", "c", "d"}) {
        short_file.add(csh_box(name, 8, 8));
    }
    const auto cut = read(short_file.bytes(), error);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->shapes.size(), 4u);
    EXPECT_EQ(cut->notes, std::vector<std::string>{"The file is damaged past the last decoded shape"});

    // A record cut inside its path records.
    std::vector<std::uint8_t> bytes = CshFixture(2).add(csh_box("a", 8, 8)).add(csh_box("b", 8, 8)).bytes();
    // Removes the end of the second shape only; the first is still whole and must be returned.
    bytes.resize(bytes.size() - 3);
    const auto truncated = read(bytes, error);
    ASSERT_TRUE(truncated.has_value());
    EXPECT_EQ(truncated->shapes.size(), 1u);
    EXPECT_EQ(truncated->notes, std::vector<std::string>{"The file is damaged past the last decoded shape"});
}

// The header declares 70000 shapes while the data stops exactly at the limit. All the shapes
// present are returned, and the note reports that the declared count was not reached.
TEST(CshFile, AtMostTheFirst65536ShapesAreRead) {
    CshFixture big(70000);
    for (std::uint32_t i = 0; i < kMaxCshShapes; ++i) {
        big.add(csh_box("s", 4, 2));
    }
    std::string error;
    const auto result = read(big.bytes(), error);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->shapes.size(), kMaxCshShapes);
    EXPECT_EQ(result->notes, std::vector<std::string>{"The file is damaged past the last decoded shape"});
}

TEST(CshFile, NamesStopAtAZeroUnitAndDecodeSurrogates) {
    // Names are UTF-16 units decoded to UTF-8. A lone high surrogate becomes U+FFFD, while the
    // pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8.
    const struct {
        std::vector<std::uint16_t> units;
        std::string name;
    } cases[] = {
        {{'a', 'b', 0, 'c', 'd'}, "ab"},
        {{0xD83D}, "\xEF\xBF\xBD"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{'x', 'y', 'z'}, "xyz"},
        {{}, ""},
    };
    CshFixture file(static_cast<std::uint32_t>(std::size(cases)));
    for (const auto& c : cases) {
        test::CshFixtureShape shape = csh_box("", 6, 6);
        // Replaces the units directly, since a zero unit or a lone surrogate could not be given
        // through the plain string above.
        shape.name = c.units;
        file.add(shape);
    }
    std::string error;
    const auto result = read(file.bytes(), error);
    ASSERT_TRUE(result.has_value()) << error;
    ASSERT_EQ(result->shapes.size(), std::size(cases));
    EXPECT_TRUE(result->notes.empty());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(result->shapes[i].name, cases[i].name) << i;
        EXPECT_EQ(result->shapes[i].id, (std::vector<std::uint8_t>{'i', 'd', '1'}));
    }
}

// Both axes share one scale, taken from the longer side, so proportions survive: the 200 by 100
// box becomes 1.0 by 0.5.
TEST(CshFile, OutlinesFillTheUnitBoxBulgesIncluded) {
    test::CshFixtureShape box = csh_box("box", 200, 100);
    // Moves the box off the origin; the result must still start at 0,0.
    box.left = 50;
    box.top = 20;
    // Two anchors on one line whose first segment bulges 75 units below them.
    test::CshFixtureShape bulge = csh_box("bulge", 100, 100);
    // With control points at y = 100, the curve's middle lies at 3/8 * 100 + 3/8 * 100 = 75.
    // Bounds taken from the anchors alone would have no height, and the shape would be skipped as
    // empty.
    bulge.path = VectorPath{{PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 100}, PathAnchor{100, 0, 100, 100, 100, 0}}}}};
    // Both anchors coincide, so the outline has no extent although the shape was made as a 10 by
    // 10 box. It is the one skipped.
    test::CshFixtureShape point = csh_box("point", 10, 10);
    point.path = VectorPath{{PathSubpath{{PathAnchor{5, 5, 5, 5, 5, 5}, PathAnchor{5, 5, 5, 5, 5, 5}}}}};
    std::string error;
    const auto result = read(CshFixture(3).add(box).add(bulge).add(point).bytes(), error);
    ASSERT_TRUE(result.has_value()) << error;
    ASSERT_EQ(result->shapes.size(), 2u);
    EXPECT_EQ(result->notes, std::vector<std::string>{"Skipped a shape with damaged or empty geometry"});
    const VectorPathBounds unit = *result->shapes[0].path.bounds();
    EXPECT_NEAR(unit.min_x, 0.0, 1e-6);
    EXPECT_NEAR(unit.min_y, 0.0, 1e-6);
    EXPECT_NEAR(unit.max_x, 1.0, 1e-6);
    EXPECT_NEAR(unit.max_y, 0.5, 1e-6);
    const PathSubpath& curved = result->shapes[1].path.subpaths.at(0);
    EXPECT_NEAR(curved.anchors[1].x, 1.0, 1e-6);
    // The handle is scaled like the anchors, 100 / 100 = 1.0, and so reaches beyond the curve's
    // own lowest point at 0.75.
    EXPECT_NEAR(curved.anchors[0].out_y, 1.0, 1e-6);
    EXPECT_NEAR(curved.anchors[0].y, 0.0, 1e-6);
}

}  // namespace
}  // namespace velmor::psd
