// Where pages land in pixel space, and how page notices merge.

#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_page_execution.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmor::pdf {
namespace {

using formats::Affine;

// Maps a point as x' = a*x + c*y + e and y' = b*x + d*y + f. The tests compare where points land,
// so they don't depend on how a transform's coefficients are built.
std::pair<double, double> apply(const Affine& m, double x, double y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// Media box and crop box are set alike, so the expected sizes hold whichever of the two the page
// code reads.
Page page_of(std::array<double, 4> box, int rotate) {
    Page page;
    page.media_box = box;
    page.crop_box = box;
    page.rotate = rotate;
    return page;
}

TEST(PdfPageGeometry, RotatedPagesTurnClockwiseOntoTheirRaster) {
    // The box's top-left corner (10, 792) and bottom-right (602, 20) of a
    // 592 x 772 box at scale 2.
    const struct {
        int rotate;
        int width;
        int height;
        std::pair<double, double> top_left;
        std::pair<double, double> bottom_right;
    } cases[] = {
        {0, 1184, 1544, {0, 0}, {1184, 1544}},
        {90, 1544, 1184, {1544, 0}, {0, 1184}},
        {180, 1184, 1544, {1184, 1544}, {0, 0}},
        {270, 1544, 1184, {0, 1184}, {1544, 0}},
        {45, 1184, 1544, {0, 0}, {1184, 1544}},
    };
    // At 90 degrees the 1184 x 1544 raster becomes 1544 x 1184 and the box's top-left corner lands
    // at the raster's top right, (1544, 0). The 45 row expects the same numbers as 0: an angle
    // that is no quarter turn leaves the page upright.
    for (const auto& c : cases) {
        const Page page = page_of({10, 20, 602, 792}, c.rotate);
        const PixelSize size = page_pixel_size(page, 2);
        EXPECT_EQ(size.width, c.width) << c.rotate;
        EXPECT_EQ(size.height, c.height) << c.rotate;
        const Affine m = page_base_transform(page, 2);
        const auto [x0, y0] = apply(m, 10, 792);
        EXPECT_DOUBLE_EQ(x0, c.top_left.first) << c.rotate;
        EXPECT_DOUBLE_EQ(y0, c.top_left.second) << c.rotate;
        const auto [x1, y1] = apply(m, 602, 20);
        EXPECT_DOUBLE_EQ(x1, c.bottom_right.first) << c.rotate;
        EXPECT_DOUBLE_EQ(y1, c.bottom_right.second) << c.rotate;
    }
    const Page letter = page_of({0, 0, 612, 792}, 90);
    EXPECT_EQ(page_pixel_size(letter, 2).width, 1584);
    EXPECT_EQ(page_pixel_size(letter, 2).height, 1224);
    const auto [x, y] = apply(page_base_transform(letter, 2), 0, 792);
    EXPECT_DOUBLE_EQ(x, 1584);
    EXPECT_DOUBLE_EQ(y, 0);
}

// 10.5 must give 11 and 2.49 must give 2. The 12.5 from 100 at 0.125 must give 13, where rounding
// halves to even would give 12. Empty boxes and a zero scale still yield a 1 x 1 raster.
TEST(PdfPageGeometry, PixelSidesRoundHalvesUpAndNeverFallBelowOne) {
    const struct {
        std::array<double, 4> box;
        double scale;
        int width;
        int height;
    } cases[] = {
        {{0, 0, 0, 0}, 1, 1, 1},
        {{5, 5, 5.2, 5}, 3, 1, 1},
        {{0, 0, 10.5, 2.49}, 1, 11, 2},
        {{0, 0, 100, 100}, 0.125, 13, 13},
        {{0, 0, 100, 100}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        const PixelSize size = page_pixel_size(page_of(c.box, 0), c.scale);
        EXPECT_EQ(size.width, c.width) << c.box[2] << " at " << c.scale;
        EXPECT_EQ(size.height, c.height) << c.box[3] << " at " << c.scale;
    }
}

TEST(PdfAffine, ProductAppliesTheInnerTransformFirst) {
    // Six different values, so a swapped or dropped coefficient shows up in the identity checks.
    const Affine a{2, 0.5, -1, 3, 7, -4};
    EXPECT_EQ(formats::multiply(a, Affine{}), a);
    EXPECT_EQ(formats::multiply(Affine{}, a), a);
    // The second argument acts first: x = 1 is doubled to 2, then shifted to 12. The opposite
    // order would give (1 + 10) * 2 = 22.
    const Affine shifted_after_scaling = formats::multiply(Affine{1, 0, 0, 1, 10, 0}, Affine{2, 0, 0, 2, 0, 0});
    const auto [x, y] = apply(shifted_after_scaling, 1, 0);
    EXPECT_DOUBLE_EQ(x, 12);
    EXPECT_DOUBLE_EQ(y, 0);
}

TEST(PdfNotices, EqualNoticesOnceAndUnmappedFontsMergedInFirstSeenOrder) {
    // The prefix, the font list and the suffix together form the whole notice, so a change of
    // wording has to be matched here.
    EXPECT_EQ(std::string(unmapped_font_notice_prefix()).size(), 86u);
    EXPECT_EQ(std::string(unmapped_font_notice_suffix()), ").");
    EXPECT_EQ(unmapped_font_notice("A, B"),
              "Some PDF text used a font with no Unicode mapping and could not be recovered as text (A, B).");

    std::vector<std::string> notices;
    add_pdf_notice(notices, "first");
    add_pdf_notice(notices, unmapped_font_notice("A, B"));
    add_pdf_notice(notices, "first");
    add_pdf_notice(notices, "second");
    add_pdf_notice(notices, unmapped_font_notice("B, C"));
    // Names are split at a comma followed by a space, so "Odd,Name" stays one font, and the
    // repeated A adds nothing. The merged notice keeps the place of the first font notice, ahead
    // of "second".
    add_pdf_notice(notices, unmapped_font_notice("Odd,Name, A"));
    EXPECT_EQ(notices, (std::vector<std::string>{"first", unmapped_font_notice("A, B, C, Odd,Name"), "second"}));

    // The bare frame is too short to hold a font list and stays a plain notice.
    std::vector<std::string> frames;
    add_pdf_notice(frames, unmapped_font_notice("X"));
    add_pdf_notice(frames, unmapped_font_notice(""));
    EXPECT_EQ(frames, (std::vector<std::string>{unmapped_font_notice("X"), unmapped_font_notice("")}));
}

}  // namespace
}  // namespace velmor::pdf
