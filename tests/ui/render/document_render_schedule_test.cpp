/*
 * Tests how regions and large rectangles are cut into bands, when the bands are shared among
 * threads, and that the results equal a plain render. The first tests pass numbers to the planning
 * functions and check band sizes and thread counts. The later ones render noise documents through
 * the pool, region and banded paths and compare the images with direct(), the reference made by a
 * single call. Cutting the work differently may change the speed but not a pixel.
 */
#include "ui/render/document_render_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/render/document_rect_renderer.h"

namespace velmor::ui {
namespace {

// The same seed gives the same bytes, so a failing comparison can be repeated. Alpha is noise as
// well, so the layers are partly transparent.
PixelBuffer noise(int w, int h, std::uint32_t seed) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::uint8_t& b : p.data()) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return p;
}

// The three layers are two thirds of the canvas in size and step down to the right. For 300 x 200
// they are 200 x 133 at (37, 22), (75, 44) and (112, 66), so the third runs past the right edge,
// while the top rows and left columns stay bare.
Document layered_document(int w, int h) {
    Document document(w, h, PixelFormat::rgba8());
    for (std::uint64_t id = 1; id <= 3; ++id) {
        const int lw = w * 2 / 3;
        const int lh = h * 2 / 3;
        Layer layer(id, "layer", noise(lw, lh, static_cast<std::uint32_t>(id)));
        layer.set_bounds({static_cast<int>(id) * w / 8, static_cast<int>(id) * h / 9, lw, lh});
        layer.set_blend_mode(id == 2 ? BlendMode::screen : BlendMode::normal);
        document.add_layer(std::move(layer));
    }
    return document;
}

// Compares size, format and pixel bytes, leaving out the row padding. Resolution is not compared,
// and two null images count as equal.
bool same_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(a.width()) * (a.format() == QImage::Format_RGBA8888 ? 4 : 3);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0) {
            return false;
        }
    }
    return true;
}

QImage direct(const Document& document, const QRect& rect, bool alpha) {
    return render_document_rect(document, rect, alpha, nullptr, kNoStrokePatchWindows);
}

TEST(DocumentRenderSchedule, BandsAreCutFromTheTop) {
    // 10 rows in 3 bands round up to 4 rows each, and the last band gets the 2 that remain.
    const std::vector<QRect> bands = cut_into_bands(QRect(5, 7, 30, 10), 3);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0], QRect(5, 7, 30, 4));
    EXPECT_EQ(bands[1], QRect(5, 11, 30, 4));
    EXPECT_EQ(bands[2], QRect(5, 15, 30, 2));
    EXPECT_TRUE(cut_into_bands(QRect(), 4).empty());
    // A band needs at least one row, so 2 rows give 2 bands although 5 were asked for.
    EXPECT_EQ(cut_into_bands(QRect(0, 0, 3, 2), 5).size(), 2u);
}

TEST(DocumentRenderSchedule, BandCountsFollowTheirLimits) {
    EXPECT_EQ(region_render_band_count(600, 400, 8), 1);     // below 400,000 pixels
    EXPECT_EQ(region_render_band_count(2000, 1000, 2), 2);   // min(16, 1000 / 96 = 10, 2)
    // 4000 / 96 = 41 and 64 are both above the fixed limit of 16.
    EXPECT_EQ(region_render_band_count(4000, 4000, 64), 16);
    EXPECT_EQ(region_render_band_count(4000, 150, 8), 1);    // 150 / 96 = 1
    EXPECT_EQ(banded_region_band_count(640, 8), 8);
    // Too few rows for a full share still give one band or thread, never zero. The thread counts
    // fit a share of 32 rows: 100 / 32 = 3, and 31 rows give 1.
    EXPECT_EQ(banded_region_band_count(63, 8), 1);
    EXPECT_EQ(banded_rect_thread_count(31, 8), 1);
    EXPECT_EQ(banded_rect_thread_count(100, 8), 3);
    EXPECT_EQ(banded_rect_thread_count(10000, 64), 16);
}

TEST(DocumentRenderSchedule, RegionSchedules) {
    const QRect document(0, 0, 3000, 2000);
    // Wholly outside: nothing to render.
    const RegionRenderSchedule outside = schedule_document_region(QRegion(3000, 0, 50, 50), document, true, 1, 8);
    EXPECT_TRUE(outside.bands.empty());
    EXPECT_FALSE(outside.parallel);

    // Two 600 × 400 rectangles: one band each, too little to share.
    QRegion two(0, 0, 600, 400);
    two += QRect(1000, 1000, 600, 400);
    const RegionRenderSchedule small = schedule_document_region(two, document, true, 1, 8);
    ASSERT_EQ(small.bands.size(), 2u);
    EXPECT_EQ(small.total_area, 480000);
    EXPECT_FALSE(small.split);
    EXPECT_FALSE(small.parallel);

    // A brush stroke on 8 threads: F = 2, two bands of 500 rows.
    const RegionRenderSchedule stroke =
        schedule_document_region(QRegion(0, 0, 2000, 1000), document, true, 8 / 4, 8);
    ASSERT_EQ(stroke.bands.size(), 2u);
    EXPECT_EQ(stroke.bands[1], QRect(0, 500, 2000, 500));
    EXPECT_TRUE(stroke.split);
    EXPECT_EQ(stroke.threads, 2);
    EXPECT_TRUE(stroke.parallel);
    EXPECT_FALSE(schedule_document_region(QRegion(0, 0, 2000, 1000), document, false, 2, 8).parallel);

    // Enough pixels in separate rectangles share the pool.
    QRegion large(0, 0, 1000, 390);
    large += QRect(0, 1000, 1000, 390);
    large += QRect(1500, 0, 1000, 390);
    const RegionRenderSchedule shared = schedule_document_region(large, document, true, 1, 8);
    EXPECT_EQ(shared.bands.size(), 3u);
    EXPECT_EQ(shared.threads, 3);
    EXPECT_TRUE(shared.parallel);
    EXPECT_FALSE(schedule_document_region(large, document, true, 1, 1).parallel);
}

TEST(DocumentRenderSchedule, PoolResultsKeepTheirOrder) {
    const Document document = layered_document(300, 200);
    // The second rectangle lies outside the 300 x 200 document and the last one is clipped to 10 x
    // 10. A rectangle with nothing to render keeps its place as a null image, so the indices still
    // match the input.
    const std::vector<QRect> rects{QRect(0, 0, 300, 50), QRect(500, 500, 10, 10), QRect(40, 60, 100, 120),
                                   QRect(290, 190, 30, 30)};
    const std::vector<QImage> images =
        render_document_rects_parallel(document, rects, true, nullptr, 8, kNoStrokePatchWindows);
    ASSERT_EQ(images.size(), rects.size());
    EXPECT_TRUE(images[1].isNull());
    // Index 1 is left out because it was checked for null above.
    for (const std::size_t i : {0u, 2u, 3u}) {
        EXPECT_TRUE(same_pixels(images[i], direct(document, rects[i], true))) << i;
    }
    EXPECT_TRUE(render_document_rects_parallel(document, {}, true, nullptr, 8, kNoStrokePatchWindows).empty());
}

TEST(DocumentRenderSchedule, RegionPatchesMatchDirectRenders) {
    const Document document = layered_document(1200, 1100);
    // Clipped to the document, this rectangle is 1200 x 850 and the next one 300 x 100. The third
    // lies wholly outside and must not give a patch.
    QRegion region(QRect(-50, -50, 1300, 900));
    region += QRect(100, 1000, 300, 300);
    region += QRect(5000, 0, 10, 10);
    StrokePatchWindows stroke;
    stroke.layer_ids.push_back(2);
    // The second case names a layer as being under a stroke; its patches must still equal a render
    // without stroke windows.
    const StrokePatchWindows* const cases[] = {&kNoStrokePatchWindows, &stroke};
    for (const StrokePatchWindows* windows : cases) {
        const std::vector<RenderedDocumentPatch> patches =
            render_document_region(document, region, false, nullptr, *windows);
        ASSERT_FALSE(patches.empty());
        long long covered = 0;
        // Starts below the first possible row, 0. Patches may share a top row, so the order is
        // checked with "greater or equal".
        int previous_y = -1;
        for (const RenderedDocumentPatch& patch : patches) {
            EXPECT_TRUE(QRect(0, 0, 1200, 1100).contains(patch.rect));
            EXPECT_TRUE(same_pixels(patch.image, direct(document, patch.rect, false)));
            covered += static_cast<long long>(patch.rect.width()) * patch.rect.height();
            EXPECT_GE(patch.rect.y(), previous_y);
            previous_y = patch.rect.y();
        }
        // Since the patches stay inside the document, a sum equal to the clipped area shows that
        // rows were neither rendered twice nor left out.
        EXPECT_EQ(covered, 1200LL * 850 + 300LL * 100);
    }
    EXPECT_TRUE(render_document_region(document, QRegion(2000, 2000, 5, 5), true, nullptr, kNoStrokePatchWindows)
                    .empty());
    EXPECT_TRUE(render_document_region(document, QRegion(), true, nullptr, kNoStrokePatchWindows).empty());
}

TEST(DocumentRenderSchedule, BandedRendersMatchTheWholeRectangle) {
    Document document = layered_document(700, 900);
    document.print_settings().horizontal_resolution = 72.0;
    // 31 and 33 rows lie on either side of a 32-row share, so the split is tried both just below
    // and just above it.
    for (const QRect& rect : {QRect(0, 0, 700, 900), QRect(10, 20, 300, 31), QRect(0, 100, 700, 33)}) {
        for (const bool alpha : {false, true}) {
            const QImage banded = render_document_rect_banded(document, rect, alpha, {});
            EXPECT_TRUE(same_pixels(banded, direct(document, rect, alpha)));
            // same_pixels ignores the resolution, so it is checked here: the assembled image must
            // carry 72 ppi as 2835 dots per metre.
            EXPECT_EQ(banded.dotsPerMeterX(), 2835);
        }
    }
    const std::vector<RenderedDocumentPatch> patches =
        qimage_patches_from_document_region_banded(document, QRegion(0, 0, 700, 900), true);
    ASSERT_FALSE(patches.empty());
    int rows = 0;
    for (const RenderedDocumentPatch& patch : patches) {
        EXPECT_TRUE(same_pixels(patch.image, direct(document, patch.rect, true)));
        // Each patch must start where the one before ended, so there is no gap or overlap between
        // them, and the last one ends at row 900.
        EXPECT_EQ(patch.rect.y(), rows);
        rows += patch.rect.height();
    }
    EXPECT_EQ(rows, 900);
}

}  // namespace
}  // namespace velmor::ui
