/*
 * Checks the small shared types that recognition results and pictures are passed in. Lines are
 * joined into one text, boxes and quads are converted into each other, and pixel layouts give the
 * byte count that a stride is built from. The last test covers the flag that lets a caller stop a
 * run.
 */
#include "ocr/recognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace velmor::ocr {
namespace {

TEST(OcrResult, TextJoinsLinesAfterTheFirstText) {
    struct Case {
        std::vector<std::string> lines;
        std::string text;
    };
    // Empty lines before the first text leave no line break, while a later one keeps its place:
    // "a", "", "b" gives two breaks in a row.
    const std::vector<Case> cases = {
        {{"a", "", "b"}, "a\n\nb"}, {{"", "b"}, "b"}, {{}, ""}, {{"", ""}, ""}, {{"one", "two"}, "one\ntwo"},
    };
    for (const Case& c : cases) {
        Result result;
        for (const std::string& text : c.lines) {
            Line line;
            line.text = text;
            result.lines.push_back(line);
        }
        EXPECT_EQ(result.text(), c.text);
    }
}

TEST(OcrGeometry, QuadAndBoxRoundTrip) {
    // The negative y checks that the sum is signed: -3 + 30.25 = 27.25 for the lower corners.
    const Box box{10.5, -3.0, 100.0, 30.25};
    const Quad quad = quad_from_box(box);
    EXPECT_DOUBLE_EQ(quad[1].x, 110.5);
    EXPECT_DOUBLE_EQ(quad[2].y, 27.25);
    EXPECT_DOUBLE_EQ(quad[3].x, 10.5);
    const Box back = box_from_quad(quad);
    EXPECT_DOUBLE_EQ(back.x, box.x);
    EXPECT_DOUBLE_EQ(back.y, box.y);
    EXPECT_DOUBLE_EQ(back.width, box.width);
    EXPECT_DOUBLE_EQ(back.height, box.height);
}

TEST(OcrGeometry, TurnedQuadGivesItsBoundingBox) {
    // The diamond is a square of side 10 turned by 45°, with h about 7.07. Its upright bounding
    // box is therefore 2h, about 14.14, on each side.
    const double h = 10.0 / std::numbers::sqrt2;
    const Quad diamond{Point{0.0, h}, Point{h, 0.0}, Point{2 * h, h}, Point{h, 2 * h}};
    const Box box = box_from_quad(diamond);
    EXPECT_DOUBLE_EQ(box.x, 0.0);
    EXPECT_DOUBLE_EQ(box.y, 0.0);
    EXPECT_DOUBLE_EQ(box.width, 2 * h);
    EXPECT_DOUBLE_EQ(box.height, 2 * h);
}

TEST(OcrGeometry, ChannelCounts) {
    EXPECT_EQ(channel_count(PixelLayout::gray8), 1);
    EXPECT_EQ(channel_count(PixelLayout::rgb8), 3);
    EXPECT_EQ(channel_count(PixelLayout::rgba8), 4);
    EXPECT_EQ(channel_count(PixelLayout::bgra8), 4);
    // A value outside the enum counts as four bytes per pixel.
    EXPECT_EQ(channel_count(static_cast<PixelLayout>(9)), 4);
}

TEST(OcrGeometry, BgraViewIsPacked) {
    BgraImage image;
    image.width = 3;
    image.height = 2;
    // 3 × 2 pixels of 4 bytes make 24, and a packed row takes 3 × 4 = 12 bytes. The view points
    // into this vector, so it must not outlive the image.
    image.pixels.assign(24, 7);
    const ImageView view = image.view();
    EXPECT_EQ(view.data, image.pixels.data());
    EXPECT_EQ(view.stride, 12);
    EXPECT_EQ(view.layout, PixelLayout::bgra8);
}

TEST(OcrCancel, CancelledSaysSo) {
    EXPECT_STREQ(RecognitionCancelled().what(), "text recognition was cancelled");
    Cancel cancel;
    // A flag that is not set and a null pointer both mean that the run goes on, so callers without
    // a way to cancel can pass nullptr.
    EXPECT_NO_THROW(throw_if_cancelled(&cancel));
    EXPECT_NO_THROW(throw_if_cancelled(nullptr));
    cancel.requested = true;
    EXPECT_THROW(throw_if_cancelled(&cancel), RecognitionCancelled);
}

}  // namespace
}  // namespace velmor::ocr
