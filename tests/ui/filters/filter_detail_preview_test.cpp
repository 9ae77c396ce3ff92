// The exact detail of a filter preview: the detail equals the whole render
// cut to the rectangle, with or without a bounded support, and the detail
// view on a real preview widget follows zoom and settings, keeps the old
// detail while a new one renders, and survives a worker that cannot start.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <cmath>
#include <memory>

#include "support/window_harness.h"
#include "ui/filters/filter_detail_preview.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/filter_proxy_preview.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Opaque test pixels in which a shift or a wrong blur shows up. Red changes by 7 per column and 3
// per row, green has hard stripes 9 px wide at 20 and 220, and blue depends on the row. The pixel
// at (10, 2) is 76, 220, 10.
PixelBuffer pattern(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
            p[1] = static_cast<std::uint8_t>(((x / 9) % 2) * 200 + 20);
            p[2] = static_cast<std::uint8_t>((y * 5) & 255);
            p[3] = 255;
        }
    }
    return pixels;
}

// Starts from the registry's defaults, with black and white as the colours, and replaces one
// parameter. Indexing adds a key that does not exist instead of failing, so a misspelt key would
// leave the filter at its defaults.
FilterInvocation invocation_of(const FilterRegistry& registry, const char* id, const char* key,
                               FilterParameterValue value) {
    FilterInvocation invocation = registry.default_invocation(id, {0, 0, 0}, {255, 255, 255});
    invocation.parameters[key] = value;
    return invocation;
}

// The whole layer filtered as the preview pixels would be, cut to `rect`.
QImage whole_render_cut(const PixelBuffer& source, Rect area, const FilterRegistry& registry,
                        const FilterInvocation& invocation, Rect rect) {
    FilterPreviewSettings settings;
    settings.invocation = invocation;
    // Passed by address, so the builder can report another rectangle than the layer's, as a blur
    // that spreads past the edges needs. The cut below must use this one, or the pixels would be
    // offset.
    Rect out = area;
    const PixelBuffer whole = build_filter_preview_pixels(source, FilterSelection{}, area, registry, settings, nullptr, &out);
    return crop_render_to_image(whole, out, rect);
}

// Covers both ways to get a detail. The Gaussian blur has a bounded support and returns no cached
// render; the radial blur has none, so its whole render comes back in exact for reuse. Both must
// match the cut of the whole render pixel for pixel.
TEST(FilterDetailPreview, TheDetailIsTheWholeRenderCutToItsRectangle) {
    WindowHarness harness(false);
    const FilterRegistry& registry = harness.window().filter_registry();
    const PixelBuffer source = pattern(300, 200);
    // The layer does not start at the origin, which exposes a mix-up of document and layer
    // coordinates: the detail's corner (100, 10) is pixel (60, 30) of the source.
    const Rect area{40, -20, 300, 200};
    const Rect detail{100, 10, 60, 50};
    struct Case {
        const char* id;
        const char* key;
        FilterParameterValue value;
        bool bounded;
    };
    for (const Case& c : {Case{"velmor.filters.gaussian_blur", "radius", 3.0, true},
                          Case{"velmor.filters.radial_blur", "amount", std::int64_t{20}, false}}) {
        SCOPED_TRACE(c.id);
        const FilterInvocation invocation = invocation_of(registry, c.id, c.key, c.value);
        EXPECT_EQ(registry.translation_invariant_support(invocation).has_value(), c.bounded);
        const FilterDetailRender render =
            render_filter_detail(source, area, FilterSelection{}, registry, invocation, detail, nullptr, nullptr);
        EXPECT_EQ(render.rect, detail);
        EXPECT_EQ(render.image.size(), QSize(60, 50));
        EXPECT_EQ(render.image, whole_render_cut(source, area, registry, invocation, detail));
        EXPECT_EQ(render.exact != nullptr, !c.bounded);
        if (render.exact) {
            // A pan of the same settings only cuts the cached render.
            const Rect panned{120, 30, 60, 50};
            const FilterDetailRender again =
                render_filter_detail(source, area, FilterSelection{}, registry, invocation, panned, render.exact, nullptr);
            // The same pointer comes back, which shows that the cached render was reused and not
            // computed again for the panned rectangle.
            EXPECT_EQ(again.exact, render.exact);
            EXPECT_EQ(again.image, whole_render_cut(source, area, registry, invocation, panned));
        }
    }
    // A detail beside the source is transparent.
    const FilterDetailRender outside = render_filter_detail(
        source, area, FilterSelection{}, registry, invocation_of(registry, "velmor.filters.gaussian_blur", "radius", 1.0),
        {1000, 1000, 10, 10}, nullptr, nullptr);
    // The image still has the requested size, although the rectangle at (1000, 1000) lies far from
    // the layer, which ends at (340, 180).
    ASSERT_EQ(outside.image.size(), QSize(10, 10));
    EXPECT_EQ(outside.image.pixelColor(5, 5).alpha(), 0);
}

TEST(FilterDetailPreview, CroppingReducesDepthAndLeavesTheRestTransparent) {
    PixelBuffer deep(2, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    auto* samples = reinterpret_cast<std::uint16_t*>(deep.pixel(0, 0));
    // Two pixels of four 16-bit samples each, hence eight. The full value 65535 has to come out as
    // 255.
    for (int i = 0; i < 8; ++i) {
        samples[i] = 65535;
    }
    // The render covers columns 10 and 11 and the cut asks for 9 to 11, so image column 0 lies
    // outside the render and stays transparent.
    const QImage image = crop_render_to_image(deep, {10, 10, 2, 1}, {9, 10, 3, 1});
    ASSERT_EQ(image.size(), QSize(3, 1));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1, 0), QColor(255, 255, 255, 255));
    EXPECT_EQ(image.pixelColor(2, 0), QColor(255, 255, 255, 255));
    PixelBuffer gray(1, 1, PixelFormat::gray8());
    gray.pixel(0, 0)[0] = 77;
    // A single grey channel is copied to red, green and blue, and the missing alpha counts as
    // opaque.
    EXPECT_EQ(crop_render_to_image(gray, {0, 0, 1, 1}, {0, 0, 1, 1}).pixelColor(0, 0), QColor(77, 77, 77, 255));
}

// A 1600 x 1200 layer shown through its 640 x 480 proxy.
struct DetailDialog {
    // The members depend on their order: detail is declared last and so is destroyed first, while
    // the preview it works on, a child of the dialog, still exists.
    explicit DetailDialog(MainWindow& window)
        : dialog(&window),
          source(std::make_shared<const PixelBuffer>(pattern(1600, 1200))),
          registry(std::make_shared<const FilterRegistry>(window.filter_registry())) {
        preview = new ZoomableImagePreview(&dialog);
        preview->setGeometry(0, 0, 600, 400);
        dialog.resize(600, 400);
        const FilterPreviewProxy proxy = make_filter_preview_proxy(*source, {0, 0, 1600, 1200}, {}, 640);
        // The 640 x 480 proxy is shown at a logical size of 1600 x 1200, so zoom 1.0 means one
        // source pixel per view pixel and not one proxy pixel.
        preview->set_image(image_from_pixels(proxy.pixels), QSize(1600, 1200));
        detail = std::make_unique<FilterDialogDetailPreview>(*preview, source, Rect{0, 0, 1600, 1200},
                                                             FilterSelection{}, registry);
        // Installed after detail has been created, because the callback dereferences it; a view
        // change before that would go through a null pointer.
        preview->set_view_changed_callback([this] { detail->view_changed(); });
        detail->set_frame({0, 0, 1600, 1200});
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    [[nodiscard]] bool ready() const { return preview->property("filterDialogDetailReady").toBool(); }
    [[nodiscard]] QRect rect() const { return preview->property("filterDialogDetailRect").toRect(); }

    QDialog dialog;
    std::shared_ptr<const PixelBuffer> source;
    std::shared_ptr<const FilterRegistry> registry;
    ZoomableImagePreview* preview = nullptr;
    std::unique_ptr<FilterDialogDetailPreview> detail;
};

// Follows one view through its states in order: fitted, 100 %, a small pan, new settings and back
// below 100 %. Each step starts from the state the previous one left, so the steps cannot be
// reordered.
TEST(FilterDetailPreview, RendersAtOneHundredPercentAndKeepsTheOldDetailUntilTheNewOne) {
    WindowHarness harness;
    DetailDialog probe(harness.window());
    const FilterRegistry& registry = *probe.registry;
    probe.detail->set_invocation(invocation_of(registry, "velmor.filters.gaussian_blur", "radius", 2.0));
    // Fitted, below 100 %: nothing is rendered.
    QTest::qWait(80);
    // Fitting 1600 x 1200 into 600 x 400 needs a zoom of at most a third, well below 100 %. The
    // wait before this gives an unwanted render time to appear.
    EXPECT_FALSE(probe.ready());
    EXPECT_TRUE(probe.rect().isNull());
    EXPECT_TRUE(probe.preview->detail_image().isNull());

    probe.preview->zoom_to(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.ready(); }, 10000));
    // The visible part around the centre, grown by a quarter on each side.
    const QRectF visible = probe.preview->visible_logical_rect();
    // Rounding outwards counts partly visible pixels as visible, so the detail has no gap at the
    // edges.
    const int x0 = static_cast<int>(std::floor(visible.x()));
    const int y0 = static_cast<int>(std::floor(visible.y()));
    const int w = static_cast<int>(std::ceil(visible.right())) - x0;
    const int h = static_cast<int>(std::ceil(visible.bottom())) - y0;
    EXPECT_NEAR(visible.width(), 600, 1);
    const QRect shown = probe.rect();
    // With x from 500 to 1100 and y from 400 to 800 visible, the margins are 150 and 100, giving
    // (350, 300) and 900 x 600. That lies inside the frame, so no clipping enters the expected
    // value.
    EXPECT_EQ(shown, QRect(x0 - w / 4, y0 - h / 4, w + 2 * (w / 4), h + 2 * (h / 4)));
    const QImage first = probe.preview->detail_image();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, whole_render_cut(*probe.source, {0, 0, 1600, 1200}, registry,
                                      invocation_of(registry, "velmor.filters.gaussian_blur", "radius", 2.0),
                                      {shown.x(), shown.y(), shown.width(), shown.height()}));

    // A small pan stays inside the rendered margin: nothing new.
    probe.preview->pan_by(QPointF(-20, 0));
    QTest::qWait(80);
    // The cache key identifies the image data itself. Equal keys show that the image was not
    // replaced, which equal pixels would not prove. The pan of 20 px is well within the margin of
    // about 150.
    EXPECT_EQ(probe.preview->detail_image().cacheKey(), first.cacheKey());

    // New settings: not ready at once, the old detail still shown, then replaced.
    probe.detail->set_invocation(invocation_of(registry, "velmor.filters.gaussian_blur", "radius", 6.0));
    // Checked without returning to the event loop: the ready flag drops as soon as the settings
    // change, while the image stays, so the view does not fall back to the coarse proxy in
    // between.
    EXPECT_FALSE(probe.ready());
    EXPECT_EQ(probe.preview->detail_image().cacheKey(), first.cacheKey());
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.ready(); }, 10000));
    EXPECT_NE(probe.preview->detail_image(), first);

    // Back below 100 %: the detail goes.
    probe.preview->zoom_to(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.rect().isNull(); }, 10000));
    EXPECT_FALSE(probe.ready());
    EXPECT_TRUE(probe.preview->detail_image().isNull());
}

// After a failed start the view must not go on believing that a render is under way, or it would
// hold back the following request for good. The second invocation shows that it recovers.
TEST(FilterDetailPreview, AWorkerThatCannotStartLeavesTheViewFreeForTheNextRequest) {
    WindowHarness harness;
    DetailDialog probe(harness.window());
    const FilterRegistry& registry = *probe.registry;
    probe.preview->zoom_to(1.0);
    fail_tracked_worker_starts_for_testing(1);
    probe.detail->set_invocation(invocation_of(registry, "velmor.filters.gaussian_blur", "radius", 2.0));
    // Makes the attempt now, while starts are set to fail, instead of leaving it to a later turn
    // of the event loop.
    probe.detail->request_now();
    // The switch lies outside this object, so it has to be reset before the next request, which
    // needs a worker that starts.
    fail_tracked_worker_starts_for_testing(0);
    EXPECT_FALSE(probe.ready());
    probe.detail->set_invocation(invocation_of(registry, "velmor.filters.gaussian_blur", "radius", 3.0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.ready(); }, 10000));
}

TEST(FilterDetailPreview, ClosingStopsEverything) {
    WindowHarness harness;
    DetailDialog probe(harness.window());
    probe.preview->zoom_to(1.0);
    // No bounded support: the whole source renders, and the close stops it.
    probe.detail->set_invocation(invocation_of(*probe.registry, "velmor.filters.radial_blur", "amount", std::int64_t{40}));
    // Starts the render at once, so that close() meets work in progress and not merely a pending
    // request.
    probe.detail->request_now();
    probe.detail->close();
    // close() need not wait for the worker, so the test waits until no tracked worker is left
    // before it looks at the result.
    EXPECT_TRUE(QTest::qWaitFor([] { return tracked_background_worker_count() == 0; }, 20000));
    // Delivers whatever the worker may have queued for this thread before it ended; a late result
    // that still reached the preview would be seen by the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(probe.ready());
    EXPECT_TRUE(probe.preview->detail_image().isNull());
}

}  // namespace
}  // namespace velmor::ui
