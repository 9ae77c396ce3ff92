/*
 * Checks resampled images, masks and warped surfaces against answers worked out by hand or reached
 * by a second route: a plain copy, an explicitly chosen kernel, a translation, or the same work on
 * one thread. Whole-pixel moves may skip sampling, so tests read a copy counter before and after a
 * call to tell which path ran. The copy switch and the environment variable would outlast a test,
 * so they are changed only through scope objects that reset them on leaving.
 */
#include "ui/render/transform_resamplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "core/model/sample_access.h"

namespace velmor::ui {
namespace {

// Opaque noise with a few fully transparent pixels that still carry colour.
QImage noise_image(int width, int height, unsigned seed) {
    // Alpha follows x + y: multiples of 5 get 0, other even sums get 255, and odd sums keep their
    // random value, so partly covered pixels occur too. A sum of 10 ends at 0 because the test for
    // 5 comes first. A fixed seed gives the same picture on each run.
    QImage image(width, height, QImage::Format_RGBA8888);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                row[4 * x + c] = static_cast<uchar>(random() & 0xff);
            }
            if ((x + y) % 5 == 0) {
                row[4 * x + 3] = 0;
            } else if ((x + y) % 2 == 0) {
                row[4 * x + 3] = 255;
            }
        }
    }
    return image;
}

// The resamplers clear the colour of fully transparent pixels, so expected images pass through
// here before a comparison. The image is taken by value and detaches on the first write, which
// leaves the caller's source as it was.
QImage without_hidden_colour(QImage image) {
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[4 * x + 3] == 0) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
            }
        }
    }
    return image;
}

// The warp surface of a translated rectangle, `cells` cells a side.
WarpSurfaceGrid translated_grid(int width, int height, double dx, double dy, int cells) {
    // Nodes are listed row by row, so node (i, j) sits at j × columns + i, with one more node than
    // cells each way.
    WarpSurfaceGrid grid;
    grid.columns = cells + 1;
    grid.rows = cells + 1;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            // Multiplying before dividing puts the last node exactly on the far edge: 40 × 6 / 6
            // is 40.
            const double sx = static_cast<double>(width) * i / cells;
            const double sy = static_cast<double>(height) * j / cells;
            grid.source_x.push_back(sx);
            grid.source_y.push_back(sy);
            grid.target_x.push_back(sx + dx);
            grid.target_y.push_back(sy + dy);
        }
    }
    return grid;
}

// Sets the whole-pixel copy path for one scope. The end switches it on whatever it was before, so
// these scopes must not be nested.
class WholePixelCopyScope {
public:
    explicit WholePixelCopyScope(bool enabled) { set_transform_whole_pixel_move_copy_for_testing(enabled); }
    ~WholePixelCopyScope() { set_transform_whole_pixel_move_copy_for_testing(true); }
    WholePixelCopyScope(const WholePixelCopyScope&) = delete;
    WholePixelCopyScope& operator=(const WholePixelCopyScope&) = delete;
};

// Sets the variable for one scope and removes it at the end, even when an ASSERT returns early. A
// value set from outside is dropped, not restored.
class SingleThreadScope {
public:
    SingleThreadScope() { ::setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1); }
    ~SingleThreadScope() { ::unsetenv("VELMOR_RENDER_SINGLE_THREADED"); }
    SingleThreadScope(const SingleThreadScope&) = delete;
    SingleThreadScope& operator=(const SingleThreadScope&) = delete;
};

TEST(TransformResamplers, WholePixelTranslationsCopyAndOthersSample) {
    const QImage source = noise_image(17, 9, 1);
    struct Case {
        QTransform transform;
        TransformInterpolation mode;
        bool copies;
        Rect rect;
    };
    // A whole-pixel move is not enough for a copy: smoother samples even at (3, -2). The
    // half-pixel move spans 0.5..17.5, and its box rounds outward to 0..18.
    const Case cases[] = {
        {QTransform(), TransformInterpolation::nearest_neighbor, true, {0, 0, 17, 9}},
        {QTransform(), TransformInterpolation::bilinear, true, {0, 0, 17, 9}},
        {QTransform(), TransformInterpolation::bicubic, true, {0, 0, 17, 9}},
        {QTransform(), TransformInterpolation::bicubic_automatic, true, {0, 0, 17, 9}},
        {QTransform::fromTranslate(3, -2), TransformInterpolation::bicubic, true, {3, -2, 17, 9}},
        {QTransform::fromTranslate(3, -2), TransformInterpolation::bicubic_smoother, false, {3, -2, 17, 9}},
        {QTransform::fromTranslate(0.5, 0), TransformInterpolation::bilinear, false, {0, 0, 18, 9}},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = transform_whole_pixel_move_copies_for_testing();
        const TransformedImage result = resample_transformed_rgba8(source, c.transform, c.mode);
        const std::uint64_t after = transform_whole_pixel_move_copies_for_testing();
        EXPECT_EQ(after - before, c.copies ? 1U : 0U) << static_cast<int>(c.mode);
        EXPECT_EQ(result.rect, c.rect);
        EXPECT_EQ(result.image.format(), QImage::Format_RGBA8888);
        if (c.copies) {
            EXPECT_EQ(result.image, without_hidden_colour(source));
        } else {
            EXPECT_NE(result.image, without_hidden_colour(source));
        }
    }
}

TEST(TransformResamplers, SampledIdentityMatchesTheCopyForNearestAndBilinear) {
    const QImage source = noise_image(31, 12, 2);
    // Identity would otherwise be copied; with the switch off, the samplers have to reproduce it.
    // The unchanged counter below shows that they ran.
    const WholePixelCopyScope sampling(false);
    for (const TransformInterpolation mode :
         {TransformInterpolation::nearest_neighbor, TransformInterpolation::bilinear}) {
        const std::uint64_t before = transform_whole_pixel_move_copies_for_testing();
        const TransformedImage result = resample_transformed_rgba8(source, QTransform(), mode);
        EXPECT_EQ(transform_whole_pixel_move_copies_for_testing(), before);
        // Unpremultiplying after sampling rounds colours of partly covered pixels.
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QColor want = without_hidden_colour(source).pixelColor(x, y);
                const QColor got = result.image.pixelColor(x, y);
                ASSERT_EQ(got.alpha(), want.alpha());
                ASSERT_NEAR(got.red(), want.red(), want.alpha() == 0 ? 0 : 1);
            }
        }
    }
}

TEST(TransformResamplers, AutomaticPicksTheKernelByTheScale) {
    const QImage source = noise_image(24, 20, 3);
    struct Case {
        QTransform transform;
        TransformInterpolation same_as;
    };
    // Enlarging acts as smoother, shrinking as sharper, and a quarter turn, which changes no
    // lengths, as plain bicubic. The automatic and the chosen call must then agree to the byte.
    const Case cases[] = {
        {QTransform::fromScale(2, 2), TransformInterpolation::bicubic_smoother},
        {QTransform::fromScale(0.5, 0.5), TransformInterpolation::bicubic_sharper},
        {QTransform().rotate(90), TransformInterpolation::bicubic},
    };
    for (const Case& c : cases) {
        const TransformedImage automatic =
            resample_transformed_rgba8(source, c.transform, TransformInterpolation::bicubic_automatic);
        const TransformedImage chosen = resample_transformed_rgba8(source, c.transform, c.same_as);
        EXPECT_EQ(automatic.rect, chosen.rect);
        EXPECT_EQ(automatic.image, chosen.image) << static_cast<int>(c.same_as);
    }
}

TEST(TransformResamplers, SingularTransformsGiveTheClearedBox) {
    const QImage source = noise_image(8, 8, 4);
    // The determinant is 0, so there is no inverse to sample through. The box is 8 wide and 0
    // high, and its height is raised to 1.
    const QTransform line(1, 0, 0, 0, 0, 0);  // every point onto the x axis
    const TransformedImage result = resample_transformed_rgba8(source, line, TransformInterpolation::bilinear);
    EXPECT_EQ(result.rect, (Rect{0, 0, 8, 1}));
    ASSERT_FALSE(result.image.isNull());
    EXPECT_EQ(result.image.pixelColor(3, 0).alpha(), 0);
}

TEST(TransformResamplers, BilinearEdgesFadeOverHalfAPixel) {
    QImage source(4, 4, QImage::Format_RGBA8888);
    source.fill(QColor(200, 100, 50, 255));
    const TransformedImage result =
        resample_transformed_rgba8(source, QTransform::fromTranslate(0.5, 0), TransformInterpolation::bilinear);
    ASSERT_EQ(result.rect, (Rect{0, 0, 5, 4}));
    // Pixel 0 has its centre at 0.5, which maps back to 0, halfway between the transparent outside
    // at -0.5 and the first source pixel at 0.5: 255 / 2 = 127.5, rounded to 128. Pixel 4 does the
    // same at the right edge.
    EXPECT_EQ(result.image.pixelColor(0, 1).alpha(), 128);
    // Only alpha fades; red stays near 200 because the colour is divided by alpha again after
    // sampling.
    EXPECT_NEAR(result.image.pixelColor(0, 1).red(), 200, 1);
    EXPECT_EQ(result.image.pixelColor(2, 1).alpha(), 255);
    EXPECT_EQ(result.image.pixelColor(4, 1).alpha(), 128);
}

TEST(TransformResamplers, MasksFadeTowardTheirFillAndKeepTheirDepth) {
    PixelBuffer mask(4, 3, PixelFormat::gray8());
    mask.clear(0);
    const QTransform half = QTransform::fromTranslate(0.5, 0);
    // Outside the mask counts as 255 here, so the edge pixels mix 0 and 255 half and half while
    // the inner ones stay 0.
    const TransformedMask gray = resample_transformed_gray8(mask, 255, half, TransformInterpolation::bilinear);
    ASSERT_EQ(gray.rect, (Rect{0, 0, 5, 3}));
    ASSERT_EQ(gray.pixels.format(), PixelFormat::gray8());
    EXPECT_EQ(gray.pixels.pixel(0, 1)[0], 128);
    EXPECT_EQ(gray.pixels.pixel(2, 1)[0], 0);
    EXPECT_EQ(gray.pixels.pixel(4, 1)[0], 128);

    // A 16-bit mask stays 16-bit; what it does not cover reads the fill.
    PixelBuffer deep(4, 3, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    // The moved mask spans 2.25..6.25, so the box runs from 2 to 7. The last centre, 6.5, maps
    // back to 4.25, past the width of 4, and takes the fill.
    const TransformedMask moved = resample_transformed_gray8(deep, 255, QTransform::fromTranslate(2.25, 1),
                                                             TransformInterpolation::nearest_neighbor);
    ASSERT_EQ(moved.pixels.format(), deep.format());
    ASSERT_EQ(moved.rect, (Rect{2, 1, 5, 3}));
    std::vector<float> row(5);
    // Coverage rows use a 0..255 scale at this depth too, so the fill reads 255 here while the
    // stored sample is 65535.
    load_coverage_row(moved.pixels, 0, 0, 5, row);
    EXPECT_EQ(row[0], 0.0f);  // centre 0.25 inside the mask
    EXPECT_EQ(row[4], 255.0f);
    const auto* last = reinterpret_cast<const std::uint16_t*>(moved.pixels.pixel(4, 0));
    EXPECT_EQ(*last, 65535);

    // A singular transform gives the box at the fill.
    const TransformedMask flat =
        resample_transformed_gray8(mask, 7, QTransform(0, 0, 0, 0, 0, 0), TransformInterpolation::bicubic);
    // Every point falls on the origin, and the empty extent becomes one pixel.
    ASSERT_EQ(flat.rect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(flat.pixels.pixel(0, 0)[0], 7);
}

TEST(TransformResamplers, MaskWholePixelMovesCopyGray8Only) {
    PixelBuffer mask(5, 4, PixelFormat::gray8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The values run from 0 to 148, so none wraps, and all 20 differ, so a shifted row or
            // column would show.
            mask.pixel(x, y)[0] = static_cast<std::uint8_t>(40 * y + 7 * x);
        }
    }
    const QTransform move = QTransform::fromTranslate(-3, 6);
    const std::uint64_t before = transform_whole_pixel_move_copies_for_testing();
    const TransformedMask copied = resample_transformed_gray8(mask, 0, move, TransformInterpolation::bicubic);
    EXPECT_EQ(transform_whole_pixel_move_copies_for_testing() - before, 1U);
    EXPECT_EQ(copied.rect, (Rect{-3, 6, 5, 4}));
    EXPECT_EQ(copied.pixels.const_bytes(), mask.const_bytes());

    // The same move of a 16-bit mask samples, and nearest sampling keeps its values.
    PixelBuffer deep(5, 4, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    std::vector<float> values(5);
    for (int y = 0; y < 4; ++y) {
        load_coverage_row(mask, y, 0, 5, values);
        store_coverage_row(deep, y, 0, 5, values);
    }
    const std::uint64_t deep_before = transform_whole_pixel_move_copies_for_testing();
    const TransformedMask sampled = resample_transformed_gray8(deep, 0, move, TransformInterpolation::nearest_neighbor);
    EXPECT_EQ(transform_whole_pixel_move_copies_for_testing(), deep_before);
    EXPECT_EQ(sampled.pixels.const_bytes(), deep.const_bytes());
}

TEST(TransformResamplers, WarpOfATranslatedSurfaceMatchesTheTranslation) {
    const QImage source = noise_image(40, 30, 5);
    // Steps of 40 / 6, about 6.67, place cell borders inside pixels, where a gap between
    // neighbouring cells would show as a wrong pixel.
    const WarpSurfaceGrid grid = translated_grid(40, 30, 10, 5, 6);
    const TransformedImage warped = resample_warped_rgba8(source, grid, TransformInterpolation::nearest_neighbor);
    // The surface's box widened by a pixel on each side.
    ASSERT_EQ(warped.rect, (Rect{9, 4, 42, 32}));
    EXPECT_GT(warped.tested_pixels, 0U);
    const QImage expected = without_hidden_colour(source);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The added border shifts the picture by one: result pixel (x + 1, y + 1) lies at (x +
            // 10, y + 5) on the target.
            ASSERT_EQ(warped.image.pixel(x + 1, y + 1), expected.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(warped.image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(warped.image.pixelColor(41, 31).alpha(), 0);

    // A clip inside the surface becomes the box as it stands, with no added border. Its corner
    // (20, 10) less the move (10, 5) is source pixel (10, 5).
    const TransformedImage clipped =
        resample_warped_rgba8(source, grid, TransformInterpolation::nearest_neighbor, Rect{20, 10, 5, 4});
    ASSERT_EQ(clipped.rect, (Rect{20, 10, 5, 4}));
    EXPECT_EQ(clipped.image.pixel(0, 0), expected.pixel(10, 5));
}

TEST(TransformResamplers, WarpEmptyResults) {
    const QImage source = noise_image(8, 8, 6);
    // Three nodes a side make index 4 the middle one: a single bad node empties the whole result.
    WarpSurfaceGrid not_finite = translated_grid(8, 8, 0, 0, 2);
    not_finite.target_x[4] = std::numeric_limits<double>::quiet_NaN();
    // Nine nodes are declared but source_y holds eight values.
    WarpSurfaceGrid short_lists = translated_grid(8, 8, 0, 0, 2);
    short_lists.source_y.pop_back();
    struct Case {
        const char* name;
        WarpSurfaceGrid grid;
        std::optional<Rect> clip;
    };
    const Case cases[] = {
        {"empty grid", WarpSurfaceGrid{}, std::nullopt},
        {"clip outside", translated_grid(8, 8, 0, 0, 2), Rect{100, 100, 5, 5}},
        {"not finite", not_finite, std::nullopt},
        {"short lists", short_lists, std::nullopt},
    };
    for (const Case& c : cases) {
        const TransformedImage result = resample_warped_rgba8(source, c.grid, TransformInterpolation::bilinear, c.clip);
        EXPECT_TRUE(result.image.isNull()) << c.name;
        EXPECT_EQ(result.rect, Rect{}) << c.name;
        EXPECT_EQ(result.tested_pixels, 0U) << c.name;
        // The box query has to agree with the resampler: no value for the same grids and clips
        // that give a null image.
        EXPECT_FALSE(warped_target_rect(c.grid, c.clip)) << c.name;
    }
}

TEST(TransformResamplers, AFoldShowsTheEarlierCell) {
    // Left half red, right half blue; the second cell folds back over the first.
    QImage source(20, 10, QImage::Format_RGBA8888);
    source.fill(Qt::blue);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            source.setPixelColor(x, y, Qt::red);
        }
    }
    // Target x runs 0, 10, 0 while source x runs 0, 10, 20. The target pixel centred at 2.5 is
    // thus covered twice: by the first cell from source 2.5, red, and by the second from 17.5,
    // blue.
    WarpSurfaceGrid grid;
    grid.columns = 3;
    grid.rows = 2;
    grid.target_x = {0, 10, 0, 0, 10, 0};
    grid.target_y = {0, 0, 0, 10, 10, 10};
    grid.source_x = {0, 10, 20, 0, 10, 20};
    grid.source_y = {0, 0, 0, 10, 10, 10};
    const TransformedImage result = resample_warped_rgba8(source, grid, TransformInterpolation::nearest_neighbor);
    ASSERT_EQ(result.rect, (Rect{-1, -1, 12, 12}));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(result.image.pixelColor(x + 1, y + 1), QColor(Qt::red)) << x << "," << y;
        }
    }
}

TEST(TransformResamplers, BandsGiveTheSameBytesAsOneThread) {
    const QImage source = noise_image(300, 280, 7);
    WarpSurfaceGrid grid = translated_grid(300, 280, 2.25, -1.5, 12);
    // Bends the grid by up to 6 pixels across and 4 down, so the cells are no longer rectangles.
    // The second line reads target_x after the first has moved it, so swapping them gives another
    // surface.
    for (std::size_t n = 0; n < grid.target_x.size(); ++n) {
        grid.target_x[n] += 6.0 * std::sin(grid.target_y[n] / 17.0);
        grid.target_y[n] += 4.0 * std::cos(grid.target_x[n] / 23.0);
    }
    const QTransform rotation = QTransform().rotate(17).scale(1.1, 0.9);
    PixelBuffer mask(300, 280, PixelFormat::gray8());
    for (int y = 0; y < 280; ++y) {
        for (int x = 0; x < 300; ++x) {
            mask.pixel(x, y)[0] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xff);
        }
    }
    const auto run = [&] {
        return std::tuple{
            resample_warped_rgba8(source, grid, TransformInterpolation::bicubic_automatic),
            resample_transformed_rgba8(source, rotation, TransformInterpolation::bicubic),
            resample_transformed_gray8(mask, 255, rotation, TransformInterpolation::bicubic_sharper),
        };
    };
    // This run must come before the scope object, which keeps the variable set until the end of
    // the test.
    const auto [warp_bands, colour_bands, mask_bands] = run();
    const SingleThreadScope single;
    const auto [warp_one, colour_one, mask_one] = run();
    EXPECT_EQ(warp_bands.rect, warp_one.rect);
    EXPECT_EQ(warp_bands.image, warp_one.image);
    // The count of tested pixels has to match too, not just the picture.
    EXPECT_EQ(warp_bands.tested_pixels, warp_one.tested_pixels);
    EXPECT_EQ(colour_bands.image, colour_one.image);
    EXPECT_EQ(mask_bands.pixels.const_bytes(), mask_one.pixels.const_bytes());
}

}  // namespace
}  // namespace velmor::ui
