// The reduced copy a filter dialog previews on: its size and pixels, the
// selection mapped onto it, exact renders mapped back, and the worker on
// which the newest request wins.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QColor>
#include <QSize>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/filter_test_support.h"
#include "ui/filters/filter_proxy_preview.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

using test::catalogued_filter;
using test::filled_buffer;
using test::invocation_of;
using test::real_parameter;

constexpr PixelFormat rgb8{ColorMode::rgb, BitDepth::u8, 3};

TEST(FilterProxyPreview, ProxySizeAndScale) {
    struct Case {
        int width, height, limit;
        int proxy_width, proxy_height;
        double scale;
    };
    // The scale is the limit divided by the longer side, and never above 1: 640 / 4000 = 0.16 and
    // 3000 * 0.16 = 480. For 5000 x 2 the height would be 0.256, which is raised to 1 so that the
    // proxy is not empty. In 3000 x 4000 the height is the longer side, and 7 x 3 is not enlarged.
    const Case cases[] = {
        {4000, 3000, 640, 640, 480, 0.16},  {5000, 2, 640, 640, 1, 0.128}, {640, 200, 640, 640, 200, 1.0},
        {3000, 4000, 180, 135, 180, 0.045}, {2000, 1000, 1280, 1280, 640, 0.64}, {7, 3, 640, 7, 3, 1.0},
    };
    for (const Case& c : cases) {
        const PixelBuffer source(c.width, c.height, PixelFormat::rgba8());
        const FilterPreviewProxy proxy = make_filter_preview_proxy(source, {0, 0, c.width, c.height}, {}, c.limit);
        EXPECT_EQ(proxy.pixels.width(), c.proxy_width) << c.width << "x" << c.height;
        EXPECT_EQ(proxy.pixels.height(), c.proxy_height) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(proxy.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_FALSE(proxy.has_selection);
    }
    // Its own size shares the samples.
    const PixelBuffer source(640, 200, PixelFormat::rgba8());
    const FilterPreviewProxy same = make_filter_preview_proxy(source, {0, 0, 640, 200}, {}, 640);
    // Equal addresses prove that no pixels were copied; equal contents alone would not.
    EXPECT_EQ(same.pixels.data().data(), source.data().data());
}

TEST(FilterProxyPreview, DeepSourcesAreReducedAndGrayGivesNoProxy) {
    // Each sample takes two bytes, so this is red and alpha at 65535 with green and blue at 0.
    // Both bytes of a sample are equal, so the byte order does not affect the test.
    const PixelBuffer deep = filled_buffer(8, 8, PixelFormat{ColorMode::rgb, BitDepth::u16, 4},
                                           {0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff});
    const FilterPreviewProxy proxy = make_filter_preview_proxy(deep, {0, 0, 8, 8}, {}, 640);
    EXPECT_EQ(proxy.pixels.format(), PixelFormat::rgba8());
    EXPECT_EQ(proxy.pixels.pixel(3, 3)[0], 255);
    EXPECT_EQ(proxy.pixels.pixel(3, 3)[3], 255);

    const FilterPreviewProxy gray = make_filter_preview_proxy(PixelBuffer(10, 10, PixelFormat::gray8()),
                                                              {0, 0, 10, 10}, {}, 640);
    EXPECT_TRUE(gray.pixels.empty());
    EXPECT_DOUBLE_EQ(gray.scale, 1.0);
    FilterRegistry registry;
    // The registry is empty, so this also shows that an empty proxy is answered before the filter
    // is needed.
    const FilterProxyRender render = render_filter_proxy(gray, registry, invocation_of("none"), nullptr);
    EXPECT_TRUE(render.image.isNull());
    EXPECT_EQ(render.bounds, (Rect{0, 0, 0, 0}));
}

TEST(FilterProxyPreview, TransparentPixelsLendNoColour) {
    // Red transparent beside opaque blue, halved: blue with half the alpha.
    PixelBuffer source(2, 1, PixelFormat::rgba8());
    const std::uint8_t red[4] = {255, 0, 0, 0};
    const std::uint8_t blue[4] = {0, 0, 255, 255};
    std::copy(red, red + 4, source.pixel(0, 0));
    std::copy(blue, blue + 4, source.pixel(1, 0));
    // The alpha is the plain mean, 255 / 2 = 127.5, rounded to 128. Colours are weighted by alpha,
    // so the transparent red has weight 0 and blue stays at 255; a plain mean would have mixed red
    // in.
    const PixelBuffer half = make_proxy_pixels(source, 1, 1);
    const std::uint8_t* p = half.pixel(0, 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 128);
    // RGB samples are a plain weighted mean.
    const PixelBuffer rgb = filled_buffer(4, 4, rgb8, {10, 20, 30});
    // Four rows into three do not divide evenly, so source rows are shared between results. A
    // uniform source must still come out at 20, which holds only if the weights are normalised.
    const PixelBuffer reduced = make_proxy_pixels(rgb, 2, 3);
    EXPECT_EQ(reduced.pixel(1, 2)[1], 20);
    // A target without width gives an empty buffer instead of a division by zero.
    EXPECT_TRUE(make_proxy_pixels(rgb, 0, 3).empty());
}

TEST(FilterProxyPreview, SelectionRegionAndMaskMapOntoTheProxy) {
    const PixelBuffer source(4000, 100, PixelFormat::rgba8());  // proxy 640 x 16
    FilterSelection column;
    // Selections are in document coordinates. Less the area's origin the column spans 1234 to
    // 1235, times 0.16 is 197.44 to 197.6, and rounding outwards gives column 197 with width 1.
    // Ten rows become 1.6, so 2. Rounding to the nearest would lose a thin selection like this
    // one.
    column.region = QRegion(100 + 1234, 50, 1, 10);
    const FilterPreviewProxy thin = make_filter_preview_proxy(source, {100, 50, 4000, 100}, column, 640);
    ASSERT_TRUE(thin.has_selection);
    EXPECT_EQ(thin.selection.region.boundingRect(), QRect(197, 0, 1, 2));
    EXPECT_TRUE(thin.selection.mask.empty());

    // A mask covering the left half of each 2 x 2 block gives half coverage.
    const PixelBuffer small(8, 8, PixelFormat::rgba8());
    FilterSelection soft;
    soft.region = QRegion(0, 0, 8, 8);
    soft.mask_bounds = {0, 0, 8, 8};
    soft.mask = PixelBuffer(8, 8, PixelFormat::gray8());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            *soft.mask.pixel(x, y) = x % 2 == 0 ? 255 : 0;
        }
    }
    // A limit of 4 halves the layer, so each proxy pixel averages one 2 x 2 block of the mask.
    const FilterPreviewProxy mapped = make_filter_preview_proxy(small, {0, 0, 8, 8}, soft, 4);
    ASSERT_EQ(mapped.selection.mask.width(), 4);
    ASSERT_EQ(mapped.selection.mask.height(), 4);
    // The mask's bounds are now in the proxy's pixels, with the origin at the proxy's corner.
    EXPECT_EQ(mapped.selection.mask_bounds, (Rect{0, 0, 4, 4}));
    EXPECT_EQ(*mapped.selection.mask.pixel(1, 2), 128);  // (510 + 2) / 4

    // Wholly outside: a selection that reaches nothing shows the unfiltered proxy.
    FilterSelection outside;
    outside.region = QRegion(5000, 5000, 10, 10);
    const FilterPreviewProxy missing = make_filter_preview_proxy(small, {0, 0, 8, 8}, outside, 640);
    // The flag stays set although the region is empty. Without it, this case would look like
    // having no selection, and the whole proxy would be filtered.
    EXPECT_TRUE(missing.has_selection);
    EXPECT_TRUE(missing.selection.region.isEmpty());
    FilterRegistry registry;
    const FilterProxyRender render = render_filter_proxy(missing, registry, invocation_of("none"), nullptr);
    EXPECT_EQ(render.image.size(), QSize(8, 8));
    EXPECT_EQ(render.bounds, (Rect{0, 0, 8, 8}));
}

TEST(FilterProxyPreview, ASelectedProxyFiltersOnlyTheSelectionsBoxGrownByTheSupport) {
    auto sizes = std::make_shared<std::vector<QSize>>();
    FilterRegistry registry;
    registry.register_filter(catalogued_filter(
        "test.invert", {},
        [sizes](const FilterRegistry&, const FilterInvocation&, PixelBuffer& pixels, const FilterProgress*) {
            sizes->emplace_back(pixels.width(), pixels.height());
            // Inverts each byte of the buffer, which suits these three-byte pixels; an alpha byte
            // would be inverted along with the colours.
            for (std::uint8_t& byte : pixels.data()) {
                byte = static_cast<std::uint8_t>(255 - byte);
            }
        },
        {}, [](const FilterInvocation&) { return std::optional<int>{1}; }));
    // Smaller than the limit, so the scale is 1 and the positions below are the same in the layer
    // and the proxy.
    const PixelBuffer source = filled_buffer(12, 12, rgb8, {200, 100, 50});
    FilterSelection selection;
    selection.region = QRegion(4, 5, 2, 2);
    const FilterPreviewProxy proxy = make_filter_preview_proxy(source, {0, 0, 12, 12}, selection, 640);
    ASSERT_EQ(proxy.pixels.width(), 12);

    const FilterRecipe recipe{{FilterRecipeEntry{invocation_of("test.invert")}}};
    // Renders once through the overload for a single filter and once through the one for a recipe;
    // both must crop alike.
    const FilterProxyRender renders[] = {render_filter_proxy(proxy, registry, invocation_of("test.invert"), nullptr),
                                         render_filter_proxy(proxy, registry, recipe, nullptr)};
    ASSERT_EQ(*sizes, (std::vector<QSize>{QSize(4, 4), QSize(4, 4)}));  // not the whole 12 x 12 proxy
    for (const FilterProxyRender& render : renders) {
        EXPECT_EQ(render.bounds, (Rect{0, 0, 12, 12}));
        ASSERT_EQ(render.image.size(), QSize(12, 12));
        EXPECT_EQ(render.image.pixelColor(4, 5), QColor(55, 155, 205));
        // The filtered box covers x 3 to 6 and y 4 to 7. This pixel and the next are in it but not
        // selected, so they must show the source again.
        EXPECT_EQ(render.image.pixelColor(3, 5), QColor(200, 100, 50));  // grown by the support, then restored
        EXPECT_EQ(render.image.pixelColor(6, 6), QColor(200, 100, 50));
    }
}

TEST(FilterProxyPreview, ExactRenderMapsOntoTheProxy) {
    const PixelBuffer source(1000, 400, PixelFormat::rgba8());
    const FilterPreviewProxy proxy = make_filter_preview_proxy(source, {0, 0, 1000, 400}, {}, 500);
    ASSERT_EQ(proxy.pixels.width(), 500);
    // An exact result that has grown by 10 pixels to the left and right of the layer, as a filter
    // with a margin would give.
    auto result = std::make_shared<FilterRenderResult>(
        FilterRenderResult{filled_buffer(1020, 400, PixelFormat::rgba8(), {1, 2, 3, 255}), {-10, 0, 1020, 400}});
    const FilterProxyRender render = exact_render_to_proxy(result, {0, 0, 1000, 400}, proxy);
    // The scale is 0.5, so x goes from -10 to -5 and the width from 1020 to 510. The image is
    // larger than the proxy and is not cut to it.
    EXPECT_EQ(render.bounds, (Rect{-5, 0, 510, 200}));
    EXPECT_EQ(render.image.size(), QSize(510, 200));
    // The full-size result is passed along as the same object, not as a copy.
    EXPECT_EQ(render.exact, result);

    // The pixels are 10 wide and the bounds 11. Such a mismatch is refused just like a null
    // result.
    auto wrong = std::make_shared<FilterRenderResult>(
        FilterRenderResult{PixelBuffer(10, 10, PixelFormat::rgba8()), {0, 0, 11, 10}});
    const std::shared_ptr<const FilterRenderResult> cases[] = {nullptr, wrong};
    for (const auto& bad : cases) {
        try {
            (void)exact_render_to_proxy(bad, {0, 0, 1000, 400}, proxy);
            FAIL();
        } catch (const std::invalid_argument& error) {
            // The wording is checked because the same text reaches on_error, as the last test
            // shows.
            EXPECT_STREQ(error.what(), "Invalid exact visual-filter render result");
        }
    }
}

TEST(FilterProxyPreview, ImagesAndAlignment) {
    const QImage image = image_from_pixels(filled_buffer(3, 2, rgb8, {9, 8, 7}));
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888);
    // The source has no alpha channel, so the image must be given full opacity.
    EXPECT_EQ(image.pixel(2, 1), qRgba(9, 8, 7, 255));
    EXPECT_TRUE(image_from_pixels(PixelBuffer()).isNull());
    // The bounds start one pixel up and left of the image, so image pixel (0, 0) lands on (1, 1)
    // and the uncovered border stays transparent.
    const QImage aligned = align_original_to_bounds(image, {-1, -1, 5, 4});
    EXPECT_EQ(aligned.size(), QSize(5, 4));
    EXPECT_EQ(qAlpha(aligned.pixel(0, 0)), 0);
    EXPECT_EQ(aligned.pixel(1, 1), qRgba(9, 8, 7, 255));
    // Bounds without a width cannot be aligned to, so the image keeps its own size.
    EXPECT_EQ(align_original_to_bounds(image, {0, 0, 0, 4}).size(), image.size());
}

// A filter that reports progress until the test releases it, and records
// the radius it was asked for.
struct Gate {
    // Guards open and radii, which the worker and the test both use. The counter is atomic
    // instead, so the test can poll it without the lock.
    std::mutex mutex;
    std::condition_variable released;
    // Never set back to false: once the gate has been released, later runs go through without
    // waiting.
    bool open = false;
    std::atomic<int> started{0};
    std::vector<double> radii;
};

FilterRegistry gated_registry(const std::shared_ptr<Gate>& gate) {
    FilterParameterDefinition radius = real_parameter("radius", 1.0, 0.0, 1000.0);
    // Lets the radius shrink with the proxy: a request for 10 at scale 0.5 reaches the filter as
    // 5.
    radius.scales_with_image = true;
    FilterRegistry registry;
    registry.register_filter(catalogued_filter(
        "test.gate", {radius},
        [gate](const FilterRegistry&, const FilterInvocation& invocation, PixelBuffer& pixels,
               const FilterProgress* progress) {
            {
                // The radius is stored before the counter goes up, so a test that sees a run
                // counted will also find its radius. The inner scope gives the lock back before
                // the wait below takes it again.
                std::lock_guard lock(gate->mutex);
                gate->radii.push_back(std::get<double>(invocation.parameters.at("radius")));
            }
            ++gate->started;
            {
                std::unique_lock lock(gate->mutex);
                // The condition is tested before sleeping and after each wake-up, so an already
                // open gate and a spurious wake-up are both handled. While waiting the mutex is
                // free, which release needs.
                gate->released.wait(lock, [&] { return gate->open; });
            }
            // Progress is reported only after the gate opens and before the pixel is written. This
            // is where a run overtaken in the meantime can be stopped.
            report_filter_progress(progress, 1, 2, FilterProgressStage::Filtering);
            // The sources hold red 1, so 77 at the first pixel tells a filtered image from an
            // unfiltered one.
            pixels.pixel(0, 0)[0] = 77;
        }));
    return registry;
}

// The radius is in the full layer's pixels; the recorded one is half of it at the scale used here.
FilterRecipe gate_recipe(double radius) {
    return FilterRecipe{{FilterRecipeEntry{invocation_of("test.gate", {{"radius", radius}})}}};
}

// Sets up a preview on a 50 x 25 proxy of a 100 x 50 layer and collects what it delivers. The
// callbacks hold this, so the object must stay in place while results can still arrive.
struct Scheduler {
    explicit Scheduler(const std::shared_ptr<Gate>& gate) {
        registry = std::make_shared<const FilterRegistry>(gated_registry(gate));
        const PixelBuffer source = filled_buffer(100, 50, rgb8, {1, 1, 1});
        state = std::make_shared<FilterProxyPreviewState>();
        // The start function is made from the state that will hold it, so the state has to exist
        // first. Closing the preview empties it again.
        state->start = make_filter_proxy_render_start(state, registry,
                                                      make_filter_preview_proxy(source, {0, 0, 100, 50}, {}, 50),
                                                      {0, 0, 100, 50}, {});
        // The lists are filled without a lock, and the tests read them between waits, so delivery
        // has to happen on the test's own thread, whose events qWaitFor keeps processing.
        state->on_result = [this](FilterProxyRender render, FilterRecipe, std::vector<std::uint64_t>,
                                  std::uint64_t item, std::string label) {
            labels.push_back(label);
            items.push_back(item);
            last = std::move(render);
        };
        state->on_error = [this](QString message) { errors.push_back(message); };
    }
    std::shared_ptr<const FilterRegistry> registry;
    std::shared_ptr<FilterProxyPreviewState> state;
    std::vector<std::string> labels;
    std::vector<std::uint64_t> items;
    std::vector<QString> errors;
    FilterProxyRender last;
};

void release(Gate& gate) {
    {
        // The flag changes under the mutex, so a worker cannot test it as false and then miss the
        // notification before it falls asleep.
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.released.notify_all();
}

TEST(FilterProxyPreview, NewestRequestWinsAndStaleRendersStop) {
    auto gate = std::make_shared<Gate>();
    Scheduler scheduler(gate);
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(10.0), {0}, 1, "first");
    // Waits until the first render is held inside the filter. Otherwise the later requests could
    // replace it before it began, and the number of runs would not be fixed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->started.load() == 1; }, 10000));
    EXPECT_TRUE(scheduler.state->running);
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(20.0), {0}, 2, "second");
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(30.0), {0}, 3, "third");
    // Requests made during a render are not queued up: each replaces the one waiting, so the
    // second and third never run.
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(40.0), {0}, 4, "fourth");
    release(*gate);
    // The first label to arrive must already be the last request's, because the overtaken first
    // render is dropped without a delivery.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheduler.labels.empty(); }, 10000));
    EXPECT_EQ(scheduler.labels, std::vector<std::string>{"fourth"});
    EXPECT_EQ(scheduler.items, std::vector<std::uint64_t>{4});
    // Two ran: the overtaken first and the last; radii were scaled by 0.5.
    EXPECT_EQ(gate->started.load(), 2);
    // Recorded at proxy scale: 10 * 0.5 = 5 and 40 * 0.5 = 20. The requests for 20 and 30 would
    // have left 10 and 15.
    EXPECT_EQ(gate->radii, (std::vector<double>{5.0, 20.0}));
    EXPECT_EQ(scheduler.last.image.size(), QSize(50, 25));
    EXPECT_EQ(qRed(scheduler.last.image.pixel(0, 0)), 77);
    EXPECT_FALSE(scheduler.state->running);
    close_filter_proxy_preview(scheduler.state);
}

TEST(FilterProxyPreview, CancelAndCloseDeliverNothing) {
    auto gate = std::make_shared<Gate>();
    // Opened in advance, so the filter never blocks in this test.
    release(*gate);
    Scheduler scheduler(gate);
    cancel_filter_proxy_preview(scheduler.state);  // idle: only the counter moves
    EXPECT_EQ(scheduler.state->generation.load(), 1U);
    // A cancel only ends what came before it: a later request runs and is delivered as usual.
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(2.0), {0}, 0, "after cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheduler.labels.empty(); }, 10000));

    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(4.0), {0}, 0, "closed");
    // Closed right after the request, while its render may be at any stage. Whatever it has
    // reached, its result must not be delivered.
    close_filter_proxy_preview(scheduler.state);
    EXPECT_FALSE(scheduler.state->start);
    // The flag must clear even after closing, or the state would look busy for good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scheduler.state->running; }, 10000));
    // Handles any events still queued, so that a late delivery would show up in the labels before
    // they are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduler.labels, std::vector<std::string>{"after cancel"});
    // Closing is final: without a start function the request is dropped and nothing begins to run.
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(4.0), {0}, 0, "ignored");
    EXPECT_FALSE(scheduler.state->running);
}

TEST(FilterProxyPreview, FailuresReachOnErrorAndTheStateStaysUsable) {
    auto gate = std::make_shared<Gate>();
    release(*gate);
    Scheduler scheduler(gate);
    // An exact renderer whose result does not match its bounds.
    const PixelBuffer source = filled_buffer(100, 50, rgb8, {1, 1, 1});
    bool refuse = true;
    // Replaces the start function made by Scheduler, this time with an exact renderer, before any
    // request is sent.
    scheduler.state->start = make_filter_proxy_render_start(
        scheduler.state, scheduler.registry, make_filter_preview_proxy(source, {0, 0, 100, 50}, {}, 50),
        {0, 0, 100, 50}, [&refuse](const FilterRecipe&, const FilterProgress*) -> std::optional<FilterRenderResult> {
            if (refuse) {
                // Pixels 4 wide with bounds 5 wide make the mapping onto the proxy throw, and the
                // exception's text must arrive as the error.
                return FilterRenderResult{PixelBuffer(4, 4, PixelFormat::rgba8()), {0, 0, 5, 4}};
            }
            // No value means there is no exact render, so the proxy is filtered instead; the two
            // later requests take this path.
            return std::nullopt;
        });
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(2.0), {0}, 0, "bad");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheduler.errors.empty(); }, 10000));
    EXPECT_EQ(scheduler.errors.front(), QStringLiteral("Invalid exact visual-filter render result"));
    EXPECT_TRUE(scheduler.labels.empty());
    // The renderer holds this variable by reference. It is changed only after the error has
    // arrived and before the next request, so no render is using it.
    refuse = false;
    // A filter that cannot be scaled to the proxy shows the unfiltered proxy.
    enqueue_filter_proxy_preview(scheduler.state, FilterRecipe{{FilterRecipeEntry{invocation_of("test.unknown")}}},
                                 {0}, 0, "unknown");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheduler.labels.empty(); }, 10000));
    EXPECT_EQ(qRed(scheduler.last.image.pixel(0, 0)), 1);
    // One step gives one rectangle, here the whole 50 x 25 proxy.
    EXPECT_EQ(scheduler.last.step_bounds, (std::vector<Rect>{{0, 0, 50, 25}}));
    enqueue_filter_proxy_preview(scheduler.state, gate_recipe(2.0), {0}, 0, "good");
    // The unknown filter's label is already in the list, so the second one marks the arrival of
    // this result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.labels.size() == 2; }, 10000));
    EXPECT_EQ(scheduler.labels.back(), "good");
    EXPECT_EQ(qRed(scheduler.last.image.pixel(0, 0)), 77);
    // Still the one from the refused result: the unknown filter was shown unfiltered and not
    // reported as an error.
    EXPECT_EQ(scheduler.errors.size(), 1U);
    close_filter_proxy_preview(scheduler.state);
    // The start function refers to a local variable, so all workers must have finished before the
    // test returns and that variable goes away.
    EXPECT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(10000)));
}

}  // namespace
}  // namespace velmor::ui
