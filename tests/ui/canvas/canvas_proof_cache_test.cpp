/*
 * Checks the proofed copies of images that the canvas keeps while a proof transform is set.
 * Entries are found by QImage cache key, so an unchanged image is converted once and an edited one
 * gets an entry of its own. They are ordered from least to most recently used, with room for 24.
 * Removing the transform empties the list, and a patch to the render cache is carried into its
 * proofed copy instead of forcing a new conversion.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/color/icc_test_profiles.h"
#include "core/model/document.h"
#include "core/model/pixel_buffer.h"

namespace velmor::ui {
namespace {

[[nodiscard]] std::shared_ptr<const CmykProofTransform> proof_transform() {
    const auto space = CmykWorkingSpace::from_icc_profile(test::make_test_cmyk_profile("Proof CMYK"),
                                                          RenderingIntent::relative_colorimetric, true);
    return CmykProofTransform::create(space, true, false);
}

[[nodiscard]] QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

TEST(CanvasProofCache, ConvertsOncePerImageAndEvictsTheOldest) {
    CanvasWidget canvas;
    const QImage plain = solid(2, 2, QColor(255, 0, 0));
    // Comparing addresses shows that without a transform the argument itself comes back, not a
    // copy.
    EXPECT_EQ(&canvas.proof_display_image(plain), &plain);  // no transform
    const auto transform = proof_transform();
    ASSERT_NE(transform, nullptr);
    canvas.set_proof_display_transform(transform);

    const QImage& first = canvas.proof_display_image(plain);
    EXPECT_NE(first.pixelColor(0, 0), QColor(255, 0, 0));  // pure red prints duller
    // The key is copied out now, so the later comparisons do not depend on a reference that
    // further calls might affect.
    const qint64 proofed_key = first.cacheKey();
    EXPECT_EQ(canvas.proof_display_image(plain).cacheKey(), proofed_key);  // converted once
    QImage changed = plain;
    // Writing a pixel detaches this copy from `plain`, so `plain` keeps its key and its cached
    // conversion.
    changed.setPixelColor(0, 0, QColor(0, 0, 255));  // a new cache key
    EXPECT_NE(canvas.proof_display_image(changed).cacheKey(), proofed_key);
    EXPECT_EQ(canvas.proofed_images().size(), 2u);

    // 24 entries fit; the 25th drops the least recently used.
    std::vector<QImage> images;
    // With `plain` and `changed` already cached, 22 more images bring the count to exactly 24.
    for (int i = 0; i < 22; ++i) {
        images.push_back(solid(1, 1, QColor(i, i, i)));
        (void)canvas.proof_display_image(images.back());
    }
    EXPECT_EQ(canvas.proofed_images().size(), 24u);
    (void)canvas.proof_display_image(plain);  // now the most recent
    const QImage last = solid(1, 1, QColor(1, 2, 3));
    (void)canvas.proof_display_image(last);
    EXPECT_EQ(canvas.proofed_images().size(), 24u);
    // Using `plain` again left `changed` as the oldest entry. Once it is evicted, the first of the
    // 22 images is at the front.
    EXPECT_EQ(canvas.proofed_images().front().key, images.front().cacheKey());  // `changed` went
    EXPECT_EQ(canvas.proofed_images().back().key, last.cacheKey());

    canvas.set_proof_display_transform(transform);  // the same: the cache stays
    EXPECT_EQ(canvas.proofed_images().size(), 24u);
    canvas.set_proof_display_transform(nullptr);
    EXPECT_TRUE(canvas.proofed_images().empty());
}

// A patch written into the render cache is written, proofed, into its proofed copy too.
TEST(CanvasProofCache, PatchesReachTheProofedCopyOfTheCache) {
    Document document(8, 8, PixelFormat::rgba8());
    PixelBuffer pixels(8, 8, PixelFormat::rgba8());
    pixels.clear(255);
    document.add_pixel_layer("white", std::move(pixels));
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.ensure_render_cache();
    canvas.set_proof_display_transform(proof_transform());
    const QImage cache = canvas.current_composite();
    ASSERT_FALSE(cache.isNull());
    (void)canvas.proof_display_image(cache);

    const QImage patch = solid(2, 2, QColor(0, 0, 255));
    ASSERT_TRUE(canvas.patch_render_cache_rect(QRect(3, 3, 2, 2), patch));
    // The patched composite has a new key, and the one existing entry must have moved to it. A
    // second entry would mean that the old copy was left behind.
    const QImage patched = canvas.current_composite();
    ASSERT_EQ(canvas.proofed_images().size(), 1u);
    EXPECT_EQ(canvas.proofed_images().front().key, patched.cacheKey());
    const QColor patched_proof = canvas.proof_display_image(patched).pixelColor(3, 3);
    EXPECT_EQ(canvas.proofed_images().size(), 1u);  // no new conversion
    // A blue pixel converted the ordinary way gives the colour that the patched copy must match.
    const QImage expected = canvas.proof_display_image(solid(1, 1, QColor(0, 0, 255)));
    EXPECT_EQ(patched_proof, expected.pixelColor(0, 0));
}

}  // namespace
}  // namespace velmor::ui
