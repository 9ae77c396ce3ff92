// Marker colours and the scan that replaces their fills by group invocations.

#include "formats/pdf/pdf_transparency_markers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>

namespace velmor::pdf {
namespace {

// The span only borrows the characters, so the text has to live until the call returns. Passing
// the size keeps the scan from needing a terminator.
RewrittenContent scan(std::string_view text) {
    return rewrite_markers({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(TransparencyMarkers, ColoursAndNamesEncodeTheGroupNumber) {
    // Red is the fixed tag, green the upper and blue the lower 16 bits of the number, so
    // 0x12345678 splits into 0x1234 and 0x5678.
    EXPECT_EQ(transparency_marker_color(1), (MarkerColor{23101, 0, 1}));
    EXPECT_EQ(transparency_marker_color(0x12345678), (MarkerColor{23101, 0x1234, 0x5678}));
    EXPECT_EQ(group_state_name(0), "PGS0");
    EXPECT_EQ(group_state_name(12), "PGS12");
    // The largest 32-bit number must come out unsigned.
    EXPECT_EQ(group_form_name(4294967295u), "PFm4294967295");
    EXPECT_EQ(matrix_text({2, 0, 0, 0.5, 10.25, -3}), "2 0 0 0.5 10.25 -3");
    // The determinant is 1 x 4 - 2 x 2 = 0. In the next line the matrix is regular, but its
    // determinant of 1e600 overflows a double, and that too gives no inverse.
    EXPECT_FALSE(inverted({1, 2, 2, 4, 0, 0}));
    EXPECT_FALSE(inverted({1e300, 0, 0, 1e300, 0, 0}));
    const auto inverse = inverted({2, 0, 0, 4, 10, 20});
    ASSERT_TRUE(inverse);
    // The shift is undone after the scale: -10 / 2 = -5 and -20 / 4 = -5.
    EXPECT_EQ(*inverse, (Matrix{0.5, 0, 0, 0.25, -5, -5}));
}

TEST(TransparencyMarkers, MarkerFillsBecomeGroupInvocations) {
    // With no cm in force the inverse is the identity, and it is written all the same. The
    // invocation ends with a newline and the rest of the input follows with its own leading space,
    // hence the newline and space in some outputs.
    const std::string invoke1 = "q 1 0 0 1 0 0 cm /PGS1 gs /PFm1 Do Q\n";
    // Colour components are matched as multiples of 1/65535. The four-decimal 0.3525 is 23101.09
    // steps, close enough to the tag. With 0.000015 in green and 0.000031 in blue the number is 1
    // x 65536 + 2 = 65538.
    const struct {
        const char* what;
        std::string input;
        std::string output;
        // Numbers in the order of the invocations, with repeats kept. A caller can therefore tell
        // that a group was invoked twice.
        std::vector<std::uint32_t> groups;
    } cases[] = {
        {"no marker", "q 1 0 0 rg 0 0 5 5 re f Q BT (x) Tj ET", "q 1 0 0 rg 0 0 5 5 re f Q BT (x) Tj ET", {}},
        {"marker fill", "0.352499 0 0.000015 rg 0 0 1 1 re f", "0.352499 0 0.000015 rg " + invoke1, {1}},
        {"four decimals name group 0",
         "0.3525 0 0.0000 rg 0 0 1 1 re f",
         "0.3525 0 0.0000 rg q 1 0 0 1 0 0 cm /PGS0 gs /PFm0 Do Q\n",
         {0}},
        {"scn after cs",
         "/CSp cs 0.352499 0 0.000015 scn 0 0 m 1 0 l 1 1 l h f* 9 9 m",
         "/CSp cs 0.352499 0 0.000015 scn " + invoke1 + " 9 9 m",
         {1}},
        {"stroked", "0.352499 0 0.000015 rg 0 0 1 1 re S", "0.352499 0 0.000015 rg 0 0 1 1 re S", {}},
        {"ended by n", "0.352499 0 0.000015 rg 0 0 1 1 re n", "0.352499 0 0.000015 rg 0 0 1 1 re n", {}},
        {"cancelled by g", "0.352499 0 0.000015 rg 0 g 0 0 1 1 re f", "0.352499 0 0.000015 rg 0 g 0 0 1 1 re f", {}},
        {"cancelled by k",
         "0.352499 0 0.000015 rg 0 0 0 1 k 0 0 1 1 re f",
         "0.352499 0 0.000015 rg 0 0 0 1 k 0 0 1 1 re f",
         {}},
        {"restored by Q",
         "0.352499 0 0.000015 rg q 0 g Q 0 0 1 1 re f",
         "0.352499 0 0.000015 rg q 0 g Q " + invoke1,
         {1}},
        {"inverse of the matrix",
         "q 2 0 0 2 10 10 cm 0.352499 0.000015 0.000031 rg 0 0 1 1 re f Q",
         "q 2 0 0 2 10 10 cm 0.352499 0.000015 0.000031 rg q 0.5 0 0 0.5 -5 -5 cm /PGS65538 gs /PFm65538 Do Q\n Q",
         {65538}},
        {"the marker stays for later fills",
         "0.352499 0 0.000015 rg 0 0 1 1 re f 0 0 1 1 re f",
         "0.352499 0 0.000015 rg " + invoke1 + " " + invoke1,
         {1, 1}},
        {"stroking colours leave the marker",
         "0.352499 0 0.000015 rg 1 0 0 RG 0 0 1 1 re f",
         "0.352499 0 0.000015 rg 1 0 0 RG " + invoke1,
         {1}},
    };
    for (const auto& c : cases) {
        const RewrittenContent result = scan(c.input);
        ASSERT_TRUE(result.ok) << c.what;
        EXPECT_EQ(result.content, c.output) << c.what;
        EXPECT_EQ(result.group_numbers, c.groups) << c.what;
    }
}

TEST(TransparencyMarkers, ComponentsMatchWithinAQuarterStep) {
    // Offsets are in steps of 1/65535. Rounding to six decimals moves a value by at most 0.033 of
    // a step, well inside the quarter that is allowed.
    const struct {
        double offset;
        bool matches;
    } cases[] = {{0.0, true}, {0.2499, true}, {-0.2499, true}, {0.26, false}, {-0.26, false}};
    for (const auto& c : cases) {
        char text[32];
        // to_chars writes the shortest text that reads back as the same double, so rounding in the
        // text does not blur the limit. It adds no terminator, hence the string is built from its
        // end pointer.
        const std::string red(text, std::to_chars(text, text + sizeof text, (23101 + c.offset) / 65535.0).ptr);
        const RewrittenContent result = scan(red + " 0 0.000015 rg 0 0 1 1 re f");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.group_numbers.size(), c.matches ? 1u : 0u) << c.offset;
    }
}

TEST(TransparencyMarkers, TheBaseMatrixIsTakenAtTheFirstSave) {
    // The flip stands before the first q and is the base. The scale inside the saves must not
    // enter it.
    const RewrittenContent result = scan("1 0 0 -1 0 50 cm q 2 0 0 2 0 0 cm q Q Q");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.base_matrix, (Matrix{1, 0, 0, -1, 0, 50}));
    // Without any save or cm the base is the identity.
    EXPECT_EQ(scan("0 g").base_matrix, kIdentityMatrix);
}

TEST(TransparencyMarkers, BrokenStreamsFailTheScan) {
    // In turn: a restore without a save, one restore too many, a name among the operands, five
    // operands for cm, an inline image, and a marker fill under a matrix that has no inverse to
    // write.
    for (const char* text : {"Q", "q Q Q", "/N 0 0 1 0 0 cm", "1 0 0 1 0 cm", "BI /W 1 ID x EI",
                             "0 0 0 0 0 0 cm 0.352499 0 0.000015 rg 0 0 1 1 re f"}) {
        EXPECT_FALSE(scan(text).ok) << text;
    }
    // Unbalanced saves, an open path and an unused marker are no errors.
    EXPECT_TRUE(scan("q q 0.352499 0 0.000015 rg 0 0 1 1 re").ok);
}

}  // namespace
}  // namespace velmor::pdf
