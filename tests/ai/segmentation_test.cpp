// The geometry around the selection and subject models: transforms, crops,
// prompts, input tensors, candidate choice and logits to masks.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "ai/segmentation.h"

namespace velmor::ai {
namespace {

// Writes four bytes a pixel and fetches the start of each row from the buffer, so it doesn't
// assume that rows follow each other without a gap. The colour is stored as given and not
// multiplied by the alpha, which the compositing test relies on.
PixelBuffer filled_rgba(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
    return pixels;
}

// The pixel buffer gets exactly the size of the bounds. That match is the rule at() depends on:
// bounds place the mask in the document, while pixel (0, 0) is its own top-left corner.
AiMask mask_of(Rect bounds, std::uint8_t value) {
    AiMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    mask.pixels.clear(value);
    return mask;
}

// Takes document coordinates and subtracts the origin of the bounds. The caller must stay inside
// them: an x left of the bounds would turn into a huge index in the unsigned cast.
std::uint8_t at(const AiMask& mask, int x, int y) {
    return mask.pixels.row(y - mask.bounds.y)[static_cast<std::size_t>(x - mask.bounds.x)];
}

TEST(SamTransform, TheLongerSideMapsTo1024) {
    struct Case {
        int width;
        int height;
        int frame_width;
        int frame_height;
        double scale;
        int resized_width;
        int resized_height;
    };
    // The scale is 1024 divided by the longer side, and both sides are then rounded: 4000 gives
    // 0.256, and 3000 × 0.256 = 768. Sides below 1 count as 1, so 0 × 5 is handled as 1 × 5 with
    // 1024 / 5 = 204.8 and a width of 205. The 1 × 2048 case would be half a pixel wide and must
    // still come out as 1.
    const Case cases[] = {
        {4000, 3000, 4000, 3000, 0.256, 1024, 768},
        {0, 5, 1, 5, 204.8, 205, 1024},
        {1, 1, 1, 1, 1024.0, 1024, 1024},
        {-3, 2048, 1, 2048, 0.5, 1, 1024},
        {1025, 3, 1025, 3, 1024.0 / 1025.0, 1024, 3},
    };
    for (const Case& c : cases) {
        const SamTransform t = sam_transform(c.width, c.height);
        EXPECT_EQ(t.width, c.frame_width) << c.width << "x" << c.height;
        EXPECT_EQ(t.height, c.frame_height) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(t.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(t.resized_width, c.resized_width) << c.width << "x" << c.height;
        EXPECT_EQ(t.resized_height, c.resized_height) << c.width << "x" << c.height;
        EXPECT_EQ(t.origin_x, 0);
        EXPECT_EQ(t.origin_y, 0);
    }
    // A region transform scales by the size of the region and keeps its corner as origin. For the
    // point below, (100.5 − 100) × 0.5 = 0.25, so the origin has to be subtracted before scaling.
    const SamTransform region = sam_region_transform(Rect{100, 50, 2048, 1024});
    EXPECT_EQ(region.origin_x, 100);
    EXPECT_EQ(region.origin_y, 50);
    EXPECT_DOUBLE_EQ(region.scale, 0.5);
    const auto [x, y] = to_sam_point(region, 100.5, 50.5);
    EXPECT_FLOAT_EQ(x, 0.25F);
    EXPECT_FLOAT_EQ(y, 0.25F);
}

TEST(SamBoxRegion, SmallBoxesGetAPaddedCropAndLargeOnesNone) {
    struct Case {
        Rect box;
        int image_width;
        int image_height;
        std::optional<Rect> region;
    };
    // Boxes are widened by the margin, grown to at least 384 a side, and clamped to the image
    // last, which is why a result can be smaller than 384. The box at −50 spans −114 to 34 with
    // its margin, grows by 118 on each side to −232 to 152, and keeps 0 to 152. An empty box, an
    // empty image and a box wholly off the image give no region.
    const Case cases[] = {
        // Margin 64, span 138 grows by 246 to 384, 123 on each side.
        {{500, 500, 10, 10}, 4000, 3000, Rect{313, 313, 384, 384}},
        // Clamped to 3900 × 3000: more than 80 %.
        {{500, 250, 3000, 2500}, 4000, 3000, std::nullopt},
        {{-50, -50, 20, 20}, 4000, 3000, Rect{0, 0, 152, 152}},
        // Margin 15 % of 1000; span 1300 needs no widening.
        {{1000, 1000, 1000, 10}, 4000, 3000, Rect{850, 813, 1300, 384}},
        // An odd shortfall puts the odd pixel right and down: span 139 grows by 245.
        {{500, 500, 11, 11}, 4000, 3000, Rect{314, 314, 384, 384}},
        {{0, 0, 0, 10}, 4000, 3000, std::nullopt},
        {{0, 0, 10, 10}, 0, 3000, std::nullopt},
        {{5000, 5000, 10, 10}, 4000, 3000, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sam_box_region(c.box, c.image_width, c.image_height), c.region)
            << c.box.x << "," << c.box.y << " " << c.box.width << "x" << c.box.height;
    }
}

TEST(SamCrop, KeepsThePartInsideAndRefusesTheRest) {
    PixelBuffer pixels(6, 4, PixelFormat::rgba8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Red holds ten times the row plus the column, so one byte tells which source pixel
            // was copied.
            pixels.row(y)[static_cast<std::size_t>(x) * 4] = static_cast<std::uint8_t>(10 * y + x);
        }
    }
    // Columns 4 to 13 are asked for, but the image ends at 5, so two columns remain. The first
    // byte is from row 1, column 4 (14); byte 4 of the second row is the next pixel, from row 2,
    // column 5 (25).
    const PixelBuffer crop = crop_rgba(pixels, Rect{4, 1, 10, 2});
    ASSERT_EQ(crop.width(), 2);
    ASSERT_EQ(crop.height(), 2);
    EXPECT_EQ(crop.row(0)[0], 14);
    EXPECT_EQ(crop.row(1)[4], 25);
    struct Bad {
        PixelBuffer pixels;
        Rect rect;
        const char* message;
    };
    // The two outside rectangles only touch the image: one starts at column 6, just past the last,
    // and the other ends at column 0, which it doesn't include. Sharing an edge is therefore not
    // an overlap.
    const Bad bad[] = {
        {pixels, Rect{6, 0, 3, 3}, "automatic selection: the region is outside the image"},
        {pixels, Rect{-5, 0, 5, 3}, "automatic selection: the region is outside the image"},
        {PixelBuffer(), Rect{0, 0, 1, 1}, "automatic selection needs a non-empty RGBA8 image"},
        {PixelBuffer(3, 3, PixelFormat::gray8()), Rect{0, 0, 1, 1},
         "automatic selection needs a non-empty RGBA8 image"},
    };
    for (const Bad& b : bad) {
        try {
            (void)crop_rgba(b.pixels, b.rect);
            // Reached only when nothing was thrown; without it a call that accepts bad input would
            // pass unnoticed.
            ADD_FAILURE() << b.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), b.message);
        }
    }
}

TEST(SamPrompts, PointsAndBoxesInModelSpace) {
    // 2048 maps to 1024, so the scale is 0.5. The origin is then moved by hand to show that
    // prompts subtract it: (12 − 10) × 0.5 = 1 and (24 − 20) × 0.5 = 2.
    SamTransform t = sam_transform(2048, 1024);
    t.origin_x = 10;
    t.origin_y = 20;
    const SamDecoderPrompt point = sam_point_prompt(t, 12.0, 24.0);
    EXPECT_TRUE(point.point_prompt);
    EXPECT_EQ(point.points, (std::array<float, 4>{1.0F, 2.0F, 0.0F, 0.0F}));
    // Both prompt kinds fill the same two point slots. A click uses the first, and the second is
    // padding at (0, 0) with label −1.
    EXPECT_EQ(point.labels, (std::array<float, 2>{1.0F, -1.0F}));
    const SamDecoderPrompt box = sam_box_prompt(t, Rect{10, 20, 100, 60});
    EXPECT_FALSE(box.point_prompt);
    // The second corner is origin plus size, (110, 80), which becomes (50, 30). Labels 2 and 3
    // tell the top-left corner from the bottom-right one.
    EXPECT_EQ(box.points, (std::array<float, 4>{0.0F, 0.0F, 50.0F, 30.0F}));
    EXPECT_EQ(box.labels, (std::array<float, 2>{2.0F, 3.0F}));
}

TEST(SamInputs, CompositeOverWhiteAndNormalise) {
    // Already at the resized size: no resampling, transparent reads white.
    const PixelBuffer clear = filled_rgba(1024, 512, 10, 20, 30, 0);
    const std::vector<float> plain = sam_encoder_input(clear, sam_transform(1024, 512));
    ASSERT_EQ(plain.size(), 1024u * 512u * 3u);
    // Alpha 0 must hide the stored 10, 20, 30 completely. This input keeps the 0 to 255 range,
    // with no mean or deviation applied.
    EXPECT_EQ(plain[0], 255.0F);
    EXPECT_EQ(plain[plain.size() - 1], 255.0F);
    const PixelBuffer half = filled_rgba(1024, 512, 0, 100, 200, 255);
    const std::vector<float> opaque = sam_encoder_input(half, sam_transform(1024, 512));
    // Three neighbouring values are the red, green and blue of one pixel, so this tensor is
    // interleaved, unlike the padded one below.
    EXPECT_EQ(opaque[0], 0.0F);
    EXPECT_EQ(opaque[1], 100.0F);
    EXPECT_EQ(opaque[2], 200.0F);

    // A resampled uniform image stays uniform; the padding stays 0.
    const PixelBuffer red = filled_rgba(200, 100, 255, 0, 0, 255);
    const std::vector<float> padded = padded_sam_encoder_input(red, sam_transform(200, 100));
    ASSERT_EQ(padded.size(), 3u * 1024u * 1024u);
    // The padded tensor holds one full 1024 × 1024 plane per channel, so an index is channel ×
    // plane + row × 1024 + column.
    const std::size_t plane = 1024u * 1024u;
    EXPECT_FLOAT_EQ(padded[0], (1.0F - 0.485F) / 0.229F);
    EXPECT_FLOAT_EQ(padded[plane], (0.0F - 0.456F) / 0.224F);
    // The 200 × 100 image becomes 1024 × 512, so row 511, column 1023 is its last pixel. Padding
    // is a plain 0 written after normalisation; a normalised black would be negative, as the green
    // and blue values here are.
    EXPECT_FLOAT_EQ(padded[2 * plane + 511 * 1024 + 1023], (0.0F - 0.406F) / 0.225F);
    EXPECT_EQ(padded[512 * 1024], 0.0F);  // below the 1024 × 512 image
    EXPECT_EQ(padded[2 * plane + 1023 * 1024 + 1023], 0.0F);

    // The subject model gets the image stretched over the whole square with no padding, so even
    // the last row holds normalised colour.
    const std::vector<float> subject = subject_model_input(red);
    ASSERT_EQ(subject.size(), 3u * plane);
    EXPECT_FLOAT_EQ(subject[1023 * 1024 + 1023], (1.0F - 0.485F) / 0.229F);
    EXPECT_FLOAT_EQ(subject[2 * plane + 1023 * 1024], (0.0F - 0.406F) / 0.225F);

    EXPECT_THROW((void)subject_model_input(PixelBuffer(4, 4, PixelFormat::gray8())), std::invalid_argument);
    EXPECT_THROW((void)sam_encoder_input(PixelBuffer(), sam_transform(4, 4)), std::invalid_argument);
}

TEST(SamCandidates, TheBestScoreFromTheFirstIndexTiesGoingLow) {
    // The second argument is the first index considered. From 0 or 1 the tie at 0.9 goes to index
    // 1; from 2 that candidate is out of reach and index 2 wins; from 3 only the last is left,
    // though its score is the lowest.
    const float scores[4] = {0.5F, 0.9F, 0.9F, 0.1F};
    EXPECT_EQ(best_sam_candidate(scores, 0), 1);
    EXPECT_EQ(best_sam_candidate(scores, 1), 1);
    EXPECT_EQ(best_sam_candidate(scores, 2), 2);
    EXPECT_EQ(best_sam_candidate(scores, 3), 3);
    const float rising[4] = {0.1F, 0.2F, 0.3F, 0.4F};
    EXPECT_EQ(best_sam_candidate(rising, 0), 3);
}

TEST(LogitCoverage, LinearIsSharpAndSigmoidSoft) {
    struct Case {
        float logit;
        LogitMapping mapping;
        int coverage;
    };
    // Both mappings put logit 0 at half of 255, 127.5, which becomes 128. Linear is at its ends by
    // ±0.5, while the sigmoid needs far larger logits: at −6.25 it is about 0.0019, or 0.49 of
    // 255, which rounds to 0.
    const Case cases[] = {
        {0.0F, LogitMapping::linear, 128},  {0.5F, LogitMapping::linear, 255},
        {-0.5F, LogitMapping::linear, 0},   {-0.498F, LogitMapping::linear, 0},
        {100.0F, LogitMapping::linear, 255}, {-100.0F, LogitMapping::linear, 0},
        {0.0F, LogitMapping::sigmoid, 128}, {10.0F, LogitMapping::sigmoid, 255},
        {-10.0F, LogitMapping::sigmoid, 0}, {-6.25F, LogitMapping::sigmoid, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logit_to_coverage(c.logit, c.mapping), c.coverage)
            << c.logit << " " << static_cast<int>(c.mapping);
    }
}

TEST(LogitMasks, OnlyTheCellsThatCarryCoverageAreInterpolated) {
    // The low-resolution call takes no grid size, so the vector has to hold the full 256 × 256
    // values. At −10 both mappings give 0 everywhere, and a mask without coverage comes back
    // empty.
    std::vector<float> logits(256 * 256, -10.0F);
    for (const LogitMapping mapping : {LogitMapping::linear, LogitMapping::sigmoid}) {
        EXPECT_TRUE(document_mask_from_logits(logits.data(), 256, 256, 100, 100, mapping).empty());
    }
    EXPECT_TRUE(document_mask_from_low_res_logits(logits.data(), sam_transform(1024, 1024)).empty());

    logits[100 * 256 + 100] = 10.0F;
    const AiMask mask = document_mask_from_low_res_logits(logits.data(), sam_transform(1024, 1024));
    // Each cell covers 4 × 4 document pixels, so cell 100 starts at 400. With bilinear sampling at
    // pixel centres, the corner pixel takes 0.625 × 0.625 = 0.39 of the cell: −10 + 20 × 0.39 is
    // about −2.2, no coverage. Its neighbour takes 0.875 × 0.625 = 0.55, about +0.9, full
    // coverage. The bounds still include the empty corners.
    ASSERT_EQ(mask.bounds, (Rect{400, 400, 4, 4}));
    for (int y = 400; y < 404; ++y) {
        for (int x = 400; x < 404; ++x) {
            const bool corner = (x == 400 || x == 403) && (y == 400 || y == 403);
            EXPECT_EQ(at(mask, x, y), corner ? 0 : 255) << x << "," << y;
        }
    }

    // A 2 × 2 grid stretched over 8 × 8: the sigmoid of a +10 cell at the top left.
    const float grid[4] = {10.0F, -10.0F, -10.0F, -10.0F};
    const AiMask stretched = document_mask_from_logits(grid, 2, 2, 8, 8, LogitMapping::sigmoid);
    ASSERT_FALSE(stretched.empty());
    EXPECT_EQ(stretched.bounds.x, 0);
    EXPECT_EQ(stretched.bounds.y, 0);
    EXPECT_EQ(at(stretched, 0, 0), 255);
    // A zero target size and a null grid give an empty mask instead of an error.
    EXPECT_TRUE(document_mask_from_logits(grid, 2, 2, 0, 8, LogitMapping::sigmoid).empty());
    EXPECT_TRUE(document_mask_from_logits(nullptr, 2, 2, 8, 8, LogitMapping::sigmoid).empty());

    // The image fills only the top-left of the low-resolution grid.
    std::vector<float> wide(256 * 256, -10.0F);
    wide[0] = 10.0F;
    const AiMask corner = document_mask_from_low_res_logits(wide.data(), sam_transform(4000, 3000));
    ASSERT_FALSE(corner.empty());
    EXPECT_EQ(corner.bounds.x, 0);
    EXPECT_EQ(corner.bounds.y, 0);
    // One cell is 4 model pixels, or 4 / 0.256 = 15.6 document pixels. The limit of 40 leaves room
    // for interpolation, yet fails if the cell is spread much wider.
    EXPECT_LT(corner.bounds.width, 4000 / 100);
}

TEST(MaskOperations, MoveClipAndCompare) {
    // Moving an empty mask leaves its bounds at zero, so it can't pick up a position.
    EXPECT_EQ(translated_mask(AiMask{}, 5, 7).bounds, (Rect{0, 0, 0, 0}));
    const AiMask square = mask_of(Rect{10, 10, 4, 4}, 255);
    EXPECT_EQ(translated_mask(square, 5, -7).bounds, (Rect{15, 3, 4, 4}));

    EXPECT_TRUE(clip_mask_to_rect(square, Rect{20, 20, 5, 5}).empty());
    EXPECT_TRUE(clip_mask_to_rect(mask_of(Rect{0, 0, 4, 4}, 0), Rect{0, 0, 4, 4}).empty());
    // Two faint pixels, at (4, 1) and (1, 4), show that clipping trims the result to non-zero
    // coverage. The 5 × 3 clip keeps only the first, so the bounds shrink to that pixel; a clip
    // larger than the mask still trims to the 4 × 4 square spanning both.
    AiMask ring = mask_of(Rect{0, 0, 6, 6}, 0);
    ring.pixels.row(1)[4] = 9;
    ring.pixels.row(4)[1] = 7;
    const AiMask clipped = clip_mask_to_rect(ring, Rect{0, 0, 5, 3});
    EXPECT_EQ(clipped.bounds, (Rect{4, 1, 1, 1}));
    EXPECT_EQ(at(clipped, 4, 1), 9);
    EXPECT_EQ(clip_mask_to_rect(ring, Rect{-10, -10, 100, 100}).bounds, (Rect{1, 1, 4, 4}));

    EXPECT_EQ(mask_iou(square, square), 1.0);
    EXPECT_EQ(mask_iou(square, mask_of(Rect{30, 30, 4, 4}, 255)), 0.0);
    EXPECT_EQ(mask_iou(AiMask{}, AiMask{}), 1.0);
    // Coverage of 127 counts as outside and 128 as inside, so this mask compares like an empty
    // one, and two empty masks are a perfect match. In the last case the squares share 2 × 4 = 8
    // pixels out of 16 + 16 − 8 = 24.
    EXPECT_EQ(mask_iou(mask_of(Rect{0, 0, 3, 3}, 127), AiMask{}), 1.0);
    EXPECT_DOUBLE_EQ(mask_iou(square, mask_of(Rect{12, 10, 4, 4}, 128)), 8.0 / 24.0);
}

}  // namespace
}  // namespace velmor::ai
