/*
 * Checks the steps that turn a wish for an animation into GIF frames by way of one sprite sheet. A
 * frame count picks a grid, the grid shapes the prompt and the size to request, and the same grid
 * later cuts the returned picture into frames that carry a delay, which also goes into the layer
 * names. The functions are called directly with fixed inputs and hold no state between calls. The
 * cutting test needs ImageMagick's `convert` on the path to make its sheet.
 */
#include "ui/openai/animation_sheets.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace openai = velmor::ui::openai;

// Counts are held to 2 to 16, so -5 and 1 get the grid of 2, and 40 that of 16. A grid may have
// more panels than frames asked for: 5 goes into 3 × 2 = 6, 7 into 4 × 2 = 8 and 13 into 5 × 3 =
// 15.
TEST(AnimationSheets, GridChoice) {
    const struct {
        int frames, columns, rows;
    } cases[] = {{-5, 2, 1}, {1, 2, 1},  {2, 2, 1},  {3, 3, 1},  {4, 2, 2},  {5, 3, 2},  {6, 3, 2},
                 {7, 4, 2},  {8, 4, 2},  {9, 3, 3},  {10, 5, 2}, {11, 4, 3}, {12, 4, 3}, {13, 5, 3},
                 {14, 5, 3}, {15, 5, 3}, {16, 4, 4}, {40, 4, 4}};
    for (const auto& c : cases) {
        const openai::SheetLayout layout = openai::sheet_layout(c.frames);
        EXPECT_EQ(layout.columns, c.columns) << c.frames;
        EXPECT_EQ(layout.rows, c.rows) << c.frames;
    }
}

// The prompt must name the same limited count as the grid, so 1 is written as 2 and 40 as 16. The
// user's text comes last, after "Motion: ".
TEST(AnimationSheets, Prompts) {
    EXPECT_TRUE(openai::animation_prompt(QStringLiteral("waves"), 1, false, 0)
                    .startsWith(QStringLiteral("Create a single animation sprite sheet for a seamless looping GIF with "
                                               "exactly 2 sequential frames.")));
    EXPECT_TRUE(openai::animation_prompt(QStringLiteral("waves"), 40, false, 0).contains(QStringLiteral("exactly 16 ")));
    EXPECT_TRUE(openai::animation_prompt(QStringLiteral("waves"), 40, false, 0).endsWith(QStringLiteral("Motion: waves")));
    const struct {
        bool start;
        int references;
        const char* begins;
    } leads[] = {{true, 2, "Animate the first provided image. Keep its subject"},
                 {true, 0, "Animate the provided image. Keep its subject"},
                 {false, 1, "Use the provided images as references for how things should look. Create"},
                 {false, 0, "Create a single animation sprite sheet"}};
    // Both prompt builders must open alike. A start image takes precedence over references, and it
    // is called the "first" image just when references follow it.
    for (const auto& c : leads) {
        EXPECT_TRUE(openai::animation_prompt(QStringLiteral("m"), 9, c.start, c.references)
                        .startsWith(QLatin1String(c.begins)))
            << c.begins;
        EXPECT_TRUE(openai::sheet_animation_prompt(QStringLiteral("m"), {3, 2}, c.start, c.references)
                        .startsWith(QLatin1String(c.begins)))
            << c.begins;
    }
    const QString sheet = openai::sheet_animation_prompt(QStringLiteral("a bird flaps"), {3, 2}, false, 0);
    EXPECT_TRUE(sheet.contains(QStringLiteral("exactly 6 sequential frames, arranged in a grid of 3 columns and 2 rows")));
    EXPECT_TRUE(sheet.endsWith(QStringLiteral("no added text. Motion: a bird flaps")));
}

// A sheet is columns × side by rows × side, enlarged when that is small: 2 × 2 at 256 is 512 × 512
// and becomes 816 × 816, while 2 × 2 at 512 stays 1024 × 1024. The expected sides are multiples of
// 16, so 768 × 512 becomes 992 × 672 and its ratio shifts slightly.
TEST(AnimationSheets, RequestSizes) {
    const struct {
        openai::SheetLayout layout;
        int side;
        QSize size;
    } cases[] = {{{2, 2}, 256, {816, 816}}, {{3, 2}, 256, {992, 672}}, {{2, 2}, 512, {1024, 1024}},
                 {{4, 4}, 1024, {4096, 4096}}};
    for (const auto& c : cases) {
        EXPECT_EQ(openai::sheet_request_size(c.layout, c.side), c.size) << c.layout.columns << " " << c.side;
    }
}

TEST(AnimationSheets, CuttingAnImageMagickSheet) {
    // A 2 x 1 sheet of 1001 x 500 from ImageMagick: red and blue panels and a stray last column.
    velmor::test::ScratchFolder folder("velmor-openai-sheet");
    const QString path = QString::fromStdString((folder / "sheet.png").string());
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {QStringLiteral("-size"), QStringLiteral("500x500"), QStringLiteral("xc:red"),
                                 QStringLiteral("-size"), QStringLiteral("501x500"), QStringLiteral("xc:blue"),
                                 QStringLiteral("+append"), path}),
              0);
    const QImage sheet(path);
    ASSERT_EQ(sheet.size(), QSize(1001, 500));
    // Panels are 1001 / 2 = 500 wide in whole pixels, and the odd column at the right is dropped.
    // Column 499 is the last red one and column 500 starts the second frame. The size (-1, -1)
    // means no scaling.
    const QList<velmor::ui::openai::GifFrame> frames = openai::sheet_frames(sheet, {2, 1}, 120, QSize(-1, -1));
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].image.size(), QSize(500, 500));
    EXPECT_EQ(frames[0].image.pixel(499, 250), qRgb(255, 0, 0));
    EXPECT_EQ(frames[1].image.pixel(0, 250), qRgb(0, 0, 255));
    EXPECT_EQ(frames[1].delay_ms, 120);
    EXPECT_EQ(frames[0].image.format(), QImage::Format_RGBA8888);

    const auto scaled = openai::sheet_frames(sheet, {2, 1}, 50, QSize(64, 32));
    ASSERT_EQ(scaled.size(), 2);
    EXPECT_EQ(scaled[1].image.size(), QSize(64, 32));
    // Every panel of the grid is a frame, also the ones beyond the count asked for.
    EXPECT_EQ(openai::sheet_frames(sheet, {3, 2}, 50, QSize(-1, -1)).size(), 6);
    // No columns, more columns than pixels (1001 / 2000 = 0) and a null sheet leave no panel to
    // cut, and the answer is an empty list.
    EXPECT_TRUE(openai::sheet_frames(sheet, {0, 2}, 50, {}).isEmpty());
    EXPECT_TRUE(openai::sheet_frames(sheet, {2000, 1}, 50, {}).isEmpty());
    EXPECT_TRUE(openai::sheet_frames(QImage(), {2, 1}, 50, {}).isEmpty());
}

// The delay in milliseconds is shown in seconds, in steps of a hundredth and without trailing
// zeros, so 3 ms becomes 0. Negative values become 0, and the top is 65535 hundredths, the largest
// delay a GIF can store: 655.35 s.
TEST(AnimationSheets, FrameLayerNamesCarryTheDelay) {
    const struct {
        int index, delay;
        const char* name;
    } cases[] = {{1, 100, "Frame 1 0.1s"}, {2, 3, "Frame 2 0s"},     {3, 1000000, "Frame 3 655.35s"},
                 {4, 50, "Frame 4 0.05s"}, {5, 2000, "Frame 5 2s"},  {6, -40, "Frame 6 0s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(openai::animation_frame_layer_name(c.index, c.delay), QLatin1String(c.name));
    }
}
